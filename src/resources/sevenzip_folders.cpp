/*
 * Supplies a folder's unpacked bytes in bounded pieces, either decoded on the caller's thread or
 * taken from a second thread. FolderDecoder inflates a Deflate folder or reads a Copy folder
 * straight from the archive. FolderAhead's thread decodes the plan's odd positions, in order, into
 * a queue of pieces capped near 8 MiB. It recycles the piece buffers the caller has finished with.
 * The caller reads those folders through Next; a broken piece ends a folder that is damaged.
 */
#include "resources/sevenzip_folders.h"

#include <algorithm>
#include <utility>

namespace brisane::sevenzip {
namespace {

// How far the second thread may decode ahead of the caller: enough to hold a typical
// folder while the caller still decodes and writes the one before it.
constexpr std::size_t kMaxQueuedBytes = 8u << 20;
// Pieces stay below the size the Windows heap hands to the system for each allocation, and
// are reused: fresh pages cost more than the decoding they would save.
constexpr std::size_t kAheadPiece = 256u << 10;
// With these sizes this is 8 MiB / 256 KiB + 2 = 34 kept buffers.
constexpr std::size_t kMaxSpare = kMaxQueuedBytes / kAheadPiece + 2;

}  // namespace

FolderDecoder::FolderDecoder(ByteSource& source, const Archive::Folder& folder) : source_(source), folder_(folder) {
  if (folder_.method == Archive::Method::kDeflate) {
    inflater_ = std::make_unique<Inflater>(source, folder_.packOffset, folder_.packSize);
  } else {
    // Copy folders read at most this much per call, so a 300-byte folder allocates only 300 bytes.
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kFolderPiece, folder_.unpackSize)));
  }
}

bool FolderDecoder::Next(std::size_t max, const std::uint8_t** data, std::size_t* size) {
  *size = 0;
  if (!ok_) return false;
  // Clamped to what remains of the folder, so once unpackSize bytes have been produced every later
  // call fails.
  max = static_cast<std::size_t>(std::min<std::uint64_t>(max, folder_.unpackSize - produced_));
  if (max == 0) return ok_ = false;
  if (inflater_) {
    // An inflater that yields nothing before the folder's size is reached counts as damaged data.
    ok_ = inflater_->Next(max, data, size) && *size > 0;
  } else {
    *size = std::min(max, buffer_.size());
    *data = buffer_.data();
    ok_ = source_.ReadAt(folder_.packOffset + produced_, buffer_.data(), *size);
  }
  produced_ += *size;
  return ok_;
}

FolderAhead::FolderAhead(ByteSource& source, std::vector<Planned> plan) : source_(source), plan_(std::move(plan)) {}

// Setting stopping_ makes a waiting Push return false and ends Run's loop, so the join cannot
// block on a full queue.
FolderAhead::~FolderAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool FolderAhead::Start() {
  try {
    thread_ = std::thread(&FolderAhead::Run, this);
    return true;
  } catch (...) {
    return false;
  }
}

void FolderAhead::Run() {
  // Positions 1, 3, 5 and so on, matching Owns; the caller decodes the even positions itself.
  for (std::size_t position = 1; position < plan_.size(); position += 2) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_) break;
    }
    try {
      DecodeFolder(plan_[position]);
    } catch (...) {  // out of memory: the folder shows as damaged
      Piece broken;
      broken.broken = true;
      Push(std::move(broken));
    }
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
  }
  changed_.notify_all();
}

void FolderAhead::DecodeFolder(const Planned& planned) {
  FolderDecoder decoder(source_, *planned.folder);
  Piece piece;
  piece.bytes = SpareBuffer();
  for (std::uint64_t left = planned.bytes; left > 0;) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const std::size_t room = kAheadPiece - piece.bytes.size();
    if (!decoder.Next(static_cast<std::size_t>(std::min<std::uint64_t>(left, room)), &data, &size)) {
      // Bytes decoded before the damage are queued first, then a broken marker, so the caller
      // receives the good prefix before the failure.
      if (!piece.bytes.empty() && !Push(std::move(piece))) return;
      Piece broken;
      broken.broken = true;
      Push(std::move(broken));
      return;
    }
    piece.bytes.insert(piece.bytes.end(), data, data + size);
    left -= size;
    if (piece.bytes.size() == kAheadPiece || left == 0) {  // a piece never spans two folders
      if (!Push(std::move(piece))) return;
      piece = Piece();
      if (left > 0) piece.bytes = SpareBuffer();
    }
  }
}

bool FolderAhead::Push(Piece piece) {
  std::unique_lock<std::mutex> hold(lock_);
  const std::size_t bytes = piece.bytes.size();
  // An empty queue accepts a piece of any size, so a piece larger than the free room cannot wait
  // forever.
  changed_.wait(hold, [&] { return stopping_ || queue_.empty() || queuedBytes_ + bytes <= kMaxQueuedBytes; });
  if (stopping_) return false;
  queuedBytes_ += bytes;
  queue_.push_back(std::move(piece));
  hold.unlock();
  changed_.notify_all();
  return true;
}

std::vector<std::uint8_t> FolderAhead::SpareBuffer() {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  buffer.clear();
  buffer.reserve(kAheadPiece);
  return buffer;
}

bool FolderAhead::Next(std::size_t max, const std::uint8_t** data, std::size_t* size) {
  *size = 0;
  // A broken current piece is not replaced here; it is reported below first.
  if (offset_ == current_.bytes.size() && !current_.broken) {
    std::unique_lock<std::mutex> hold(lock_);
    // Only full-size buffers are kept, and at most kMaxSpare of them, for SpareBuffer to reuse.
    if (current_.bytes.capacity() >= kAheadPiece && spare_.size() < kMaxSpare) {
      spare_.push_back(std::move(current_.bytes));
    }
    changed_.wait(hold, [&] { return !queue_.empty() || finished_; });
    if (queue_.empty()) return false;  // the thread ended early; cannot happen while the plan is followed
    current_ = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= current_.bytes.size();
    offset_ = 0;
    hold.unlock();
    changed_.notify_all();
  }
  if (current_.broken) {
    // Clearing the marker lets the next call pull the first piece of the following folder.
    current_ = Piece();  // the next folder's pieces follow
    offset_ = 0;
    return false;
  }
  *data = current_.bytes.data() + offset_;
  *size = std::min(max, current_.bytes.size() - offset_);
  offset_ += *size;
  return true;
}

}  // namespace brisane::sevenzip
