// Where extraction gets a folder's unpacked bytes from: decoded on the calling thread, or
// decoded ahead on a second thread (every other folder of the extraction, so that two
// folders decode at once on two processors).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "resources/sevenzip_archive.h"
#include "resources/sevenzip_inflate.h"

namespace brisane::sevenzip {

// Bytes are handed on in pieces of at most this size.
constexpr std::size_t kFolderPiece = 1u << 20;

class FolderStream {
 public:
  virtual ~FolderStream() = default;
  // The folder's next bytes, at most `max` (> 0) of them, valid until the next call. False
  // when the data is damaged or ends before the folder's size.
  virtual bool Next(std::size_t max, const std::uint8_t** data, std::size_t* size) = 0;
};

class FolderDecoder : public FolderStream {
 public:
  FolderDecoder(ByteSource& source, const Archive::Folder& folder);
  bool Next(std::size_t max, const std::uint8_t** data, std::size_t* size) override;

 private:
  ByteSource& source_;
  Archive::Folder folder_;
  std::unique_ptr<Inflater> inflater_;
  std::vector<std::uint8_t> buffer_;
  bool ok_ = true;
  std::uint64_t produced_ = 0;
};

// Decodes the folders at odd positions of an extraction's plan on its own thread into a
// bounded queue; the caller reads them through Stream() when it reaches them, in order.
class FolderAhead : private FolderStream {
 public:
  struct Planned {
    const Archive::Folder* folder;
    std::uint64_t bytes;  // how much of it the extraction reads
  };
  FolderAhead(ByteSource& source, std::vector<Planned> plan);
  ~FolderAhead() override;  // stops the thread and waits for it
  FolderAhead(const FolderAhead&) = delete;
  FolderAhead& operator=(const FolderAhead&) = delete;

  bool Start();  // false when no thread could be started (the caller decodes everything)
  static bool Owns(std::size_t position) { return position % 2 == 1; }
  FolderStream& Stream() { return *this; }

 private:
  struct Piece {
    std::vector<std::uint8_t> bytes;
    bool broken = false;  // the folder's data is damaged here
  };
  bool Next(std::size_t max, const std::uint8_t** data, std::size_t* size) override;
  void Run();
  void DecodeFolder(const Planned& planned);
  bool Push(Piece piece);  // waits for room; false once stopping
  std::vector<std::uint8_t> SpareBuffer();

  ByteSource& source_;
  std::vector<Planned> plan_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Piece> queue_;
  std::size_t queuedBytes_ = 0;
  bool stopping_ = false;
  bool finished_ = false;
  std::vector<std::vector<std::uint8_t>> spare_;
  Piece current_;  // the piece the caller reads from
  std::size_t offset_ = 0;
};

}  // namespace brisane::sevenzip
