// Readers over the embedded payloads: an in-memory file over a heap buffer, and its
// deciphering variant. Heap blocks handed out (Detach, CopyData) are freed with std::free.
#pragma once

#include <cstdint>

class CResourceFile {
 public:
  CResourceFile() = default;
  CResourceFile(const CResourceFile&) = delete;
  CResourceFile& operator=(const CResourceFile&) = delete;
  virtual ~CResourceFile();

  // Frees the buffer unless it is not owned; clears data, length, position and the open flag.
  virtual void Close();
  // When open: the caller takes the buffer (it is no longer freed here). Else null.
  virtual std::uint8_t* Detach();
  // When open: a new zero-filled block of length + 2 bytes holding a copy. Else null.
  virtual std::uint8_t* CopyData();
  // Loads resource `id` of `type` from `module` into a new buffer (16 spare zero bytes). 1 or 0.
  virtual int OpenResource(void* module, std::uintptr_t id, const wchar_t* type);
  // Copies at most `capacity` bytes from the position on and returns how many bytes were
  // left from the position. The position ends at the end of the data; with a null
  // destination it stays where it was, so the call only counts.
  virtual std::uint32_t Read(void* destination, std::uint32_t capacity);
  // origin 0: from the start, 1: from the position, 2: to the end (offset ignored).
  // Returns the new position, or -1 when not open or outside 0..length.
  virtual long Seek(long offset, int origin);
  virtual long SeekToBegin() { return Seek(0, 0); }
  virtual long SeekToEnd() { return Seek(0, 2); }
  // Takes `data` (length bytes) as this file's data; ignored for null data or length 0.
  virtual void Attach(std::uint8_t* data, std::uint32_t length, bool notOwned);

  const std::uint8_t* Data() const { return m_pData; }
  std::uint32_t Length() const { return m_nLength; }
  std::uint32_t Position() const { return m_nPosition; }
  bool IsOpen() const { return m_bOpen; }

 protected:
  std::uint8_t* m_pData = nullptr;
  std::uint32_t m_nLength = 0;
  std::uint32_t m_nPosition = 0;
  bool m_bOpen = false;
  bool m_bNotOwned = false;
};

class CResourceDecrypt : public CResourceFile {
 public:
  // Replaces this file's buffer with the XTEA decipherment of data/length under the 128-bit
  // key (zero-padded final block); the length stays `length`. 1, or 0 when not open, an
  // argument is missing or memory runs out.
  virtual int Decrypt(const std::uint8_t* data, std::uint32_t length, const std::uint32_t* key);
  virtual int OpenAndDecrypt(void* module, std::uintptr_t id, const wchar_t* type, const std::uint32_t* key);
};
