/*
 * Holds a module resource as a heap copy with a length, a read position, an open flag and an
 * ownership flag. OpenResource fills it, Read and Seek move over it, Detach and Attach hand
 * buffers out and in, and Close frees what is owned. CResourceDecrypt swaps the loaded buffer for
 * its XTEA decipherment.
 */
#include "resources/resource_file.h"

#include <cstdlib>
#include <cstring>

#include "resources/resource_locator.h"
#include "resources/xtea.h"

namespace {
// OpenResource and Decrypt both allocate these extra bytes with calloc, so the bytes just past
// Length() read as zeros.
constexpr std::uint32_t kSpareBytes = 16;  // zero bytes behind every loaded payload
}

CResourceFile::~CResourceFile() {
  // The call is qualified because a destructor cannot reach derived overrides; CResourceZip runs
  // its own Close from its own destructor.
  CResourceFile::Close();
}

void CResourceFile::Close() {
  // A not-owned buffer came through Detach or through Attach with notOwned set, so someone else
  // frees it.
  if (!m_bNotOwned) std::free(m_pData);
  m_pData = nullptr;
  m_nLength = 0;
  m_nPosition = 0;
  m_bOpen = false;
  // Reset so that the next loaded buffer is owned by default.
  m_bNotOwned = false;
}

std::uint8_t* CResourceFile::Detach() {
  if (!m_bOpen) return nullptr;
  // The data stays readable and the file stays open until Close, which then skips the free. The
  // caller releases the block with std::free.
  m_bNotOwned = true;
  return m_pData;
}

std::uint8_t* CResourceFile::CopyData() {
  if (!m_bOpen) return nullptr;
  // The copy is followed by two zero bytes; an open file of length 0 yields a 2-byte zero block.
  auto* copy = static_cast<std::uint8_t*>(std::calloc(std::size_t(m_nLength) + 2, 1));
  if (copy && m_nLength) std::memcpy(copy, m_pData, m_nLength);
  return copy;
}

int CResourceFile::OpenResource(void* module, std::uintptr_t id, const wchar_t* type) {
  Close();
  // Close already ran, so a refused id or type leaves the file closed.
  if (id == 0 || !type) return 0;
  const void* bytes = nullptr;
  std::uint32_t size = 0;
  if (!brisane::resources::LocateModuleResource(module, id, type, &bytes, &size)) return 0;
  // The widening to size_t keeps size + 16 from wrapping for sizes near the 32-bit limit.
  auto* buffer = static_cast<std::uint8_t*>(std::calloc(std::size_t(size) + kSpareBytes, 1));
  if (!buffer) return 0;
  std::memcpy(buffer, bytes, size);
  m_pData = buffer;
  m_nLength = size;
  m_nPosition = 0;
  m_bOpen = true;
  m_bNotOwned = false;
  return 1;
}

std::uint32_t CResourceFile::Read(void* destination, std::uint32_t capacity) {
  if (!m_bOpen || m_nPosition >= m_nLength) return 0;
  // left counts from the position to the end: length 10 and position 4 give 6.
  const std::uint32_t left = m_nLength - m_nPosition;
  if (destination) {
    std::memcpy(destination, m_pData + m_nPosition, capacity < left ? capacity : left);
    m_nPosition = m_nLength;
  }
  return left;
}

// The target is computed in long long, so a negative offset from the position cannot wrap. With
// length 100 and position 40, Seek(-50, 1) gives -10 and returns -1.
long CResourceFile::Seek(long offset, int origin) {
  if (!m_bOpen) return -1;
  long long target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = static_cast<long long>(m_nPosition) + offset;
      break;
    case 2:
      target = m_nLength;
      break;
    default:
      return -1;
  }
  // An out-of-range target leaves the position unchanged; seeking to exactly the length is
  // allowed.
  if (target < 0 || target > static_cast<long long>(m_nLength)) return -1;
  m_nPosition = static_cast<std::uint32_t>(target);
  return static_cast<long>(target);
}

void CResourceFile::Attach(std::uint8_t* data, std::uint32_t length, bool notOwned) {
  // For null data or length 0 the current buffer, length and flags stay as they were.
  if (!data || length == 0) return;
  // Re-attaching the current pointer does not free it. The position is not reset here.
  if (m_pData != data && !m_bNotOwned) std::free(m_pData);  // never leak a buffer we own
  m_pData = data;
  m_nLength = length;
  m_bNotOwned = notOwned;
  m_bOpen = true;
}

int CResourceDecrypt::Decrypt(const std::uint8_t* data, std::uint32_t length, const std::uint32_t* key) {
  // Decrypt needs an open file, so it follows OpenResource.
  if (!m_bOpen || !data || length == 0 || !key) return 0;
  // The work and output buffers cover whole cipher blocks, with the tail past `length` zero-filled
  // by calloc.
  const std::size_t padded = brisane::resources::XteaPaddedLength(length);
  auto* work = static_cast<std::uint8_t*>(std::calloc(padded + kSpareBytes, 1));
  if (!work) return 0;
  // The old buffer is freed below before deciphering, so the input must be copied out first.
  std::memcpy(work, data, length);  // `data` may be this file's own buffer
  auto* plain = static_cast<std::uint8_t*>(std::calloc(padded + kSpareBytes, 1));
  if (!plain) {
    std::free(work);
    return 0;
  }
  // The old buffer is freed only after both allocations succeeded, so a memory failure leaves the
  // file unchanged.
  if (!m_bNotOwned) std::free(m_pData);
  const brisane::resources::XteaKey k = {key[0], key[1], key[2], key[3]};
  brisane::resources::XteaDecipherBuffer(work, plain, padded, k);
  std::free(work);
  m_pData = plain;
  // The length stays the caller's length, not the padded one; the padded tail stays in the buffer
  // behind it.
  m_nLength = length;
  m_nPosition = 0;
  m_bNotOwned = false;
  return 1;
}

int CResourceDecrypt::OpenAndDecrypt(void* module, std::uintptr_t id, const wchar_t* type, const std::uint32_t* key) {
  Close();
  if (!OpenResource(module, id, type)) return 0;
  // Passes the file's own buffer, which Decrypt copies before replacing it.
  return Decrypt(m_pData, m_nLength, key);
}
