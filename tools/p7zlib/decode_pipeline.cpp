/*
 * Runs an archive extraction on a worker thread that decodes into a queue of start, data and end
 * events, while Run, on the calling thread, drains that queue into the caller's handler. The
 * pipeline is itself the handler the archive calls on the worker. Its StartItem, Write and EndItem
 * turn those calls into events, with Write gathering bytes into 1 MiB blocks. Push blocks while
 * the queue holds too many bytes or events. The consumer takes whole batches and hands emptied
 * blocks back through spare_. When the consumer gives up, it sets stopping_ so the worker's next
 * Push returns nonzero.
 */
#include "decode_pipeline.h"

#include <utility>

namespace p7z {

using brisane::sevenzip::ExtractHandler;
using brisane::sevenzip::ItemResult;

namespace {

// A file's bytes travel in blocks of up to this size: one WriteFile call each.
constexpr std::size_t kBlock = 1u << 20;
// Smaller pieces are copied into a buffer of their own size; the block buffer is kept.
constexpr std::size_t kSmallPiece = 64u << 10;
// How far decoding may run ahead of writing.
constexpr std::size_t kMaxQueuedBytes = 8u << 20;
// Keeps many small items (starts, ends, short tails) from queuing without bound while the byte cap
// is still far off.
constexpr std::size_t kMaxQueuedEvents = 4096;
// Emptied blocks beyond this count are freed with their batch instead of being kept for reuse.
constexpr std::size_t kMaxSpareBlocks = 24;
constexpr long kStopped = -2;  // the worker's code once the consumer has stopped (not seen)

}  // namespace

DecodePipeline::DecodePipeline(brisane::sevenzip::Archive& archive, const std::vector<bool>* wanted)
    : archive_(archive), wanted_(wanted) {}

DecodePipeline::~DecodePipeline() = default;

long DecodePipeline::Run(ExtractHandler& sink) {
  HANDLE worker = ::CreateThread(nullptr, 0, &WorkerMain, this, 0, nullptr);
  // Without a worker the handler gets the same calls, made directly by the archive on this thread.
  if (!worker) return RunInline(sink);
  long code = 0;
  bool writeData = false;
  bool finished = false;
  std::uint64_t done = 0;
  std::deque<Event> batch;
  // Every event queued so far is taken at once: one lock and at most one wake-up per batch.
  while (!finished && !code) {
    ::AcquireSRWLockExclusive(&lock_);
    // The loop absorbs spurious wake-ups, and consumerWaiting_ tells Push whether it needs to wake
    // this thread.
    while (queue_.empty()) {
      consumerWaiting_ = true;
      ::SleepConditionVariableSRW(&filled_, &lock_, INFINITE, 0);
    }
    consumerWaiting_ = false;
    // The swap leaves the queue empty (batch was cleared last pass), so the worker refills it
    // while this batch is delivered outside the lock.
    batch.swap(queue_);
    // The whole byte budget is freed at once, so a worker blocked in Push can go on right away.
    queuedBytes_ = 0;
    const bool wakeWorker = workerWaiting_;
    ::ReleaseSRWLockExclusive(&lock_);
    if (wakeWorker) ::WakeConditionVariable(&drained_);

    for (Event& event : batch) {
      if (event.kind == Kind::kFinish) {
        code = event.code;
        finished = true;
        break;
      }
      code = Deliver(event, sink, &writeData, &done);
      if (code) break;
      // Only block-size buffers are worth keeping; tails shorter than kSmallPiece arrive in
      // buffers of their own size.
      if (event.data.capacity() >= kBlock) {
        event.data.clear();
        ::AcquireSRWLockExclusive(&lock_);
        if (spare_.size() < kMaxSpareBlocks) spare_.push_back(std::move(event.data));
        ::ReleaseSRWLockExclusive(&lock_);
      }
    }
    batch.clear();
  }
  // Reached only after the sink returned nonzero: the remaining events are dropped, and stopping_
  // makes the worker's waiting or next Push return kStopped, so Extract unwinds and pushes its
  // finish before the join.
  if (!finished) {
    ::AcquireSRWLockExclusive(&lock_);
    stopping_ = true;
    ::ReleaseSRWLockExclusive(&lock_);
    ::WakeConditionVariable(&drained_);
  }
  ::WaitForSingleObject(worker, INFINITE);
  ::CloseHandle(worker);
  return code;
}

long DecodePipeline::RunInline(ExtractHandler& sink) {
  return archive_.Extract(wanted_, sink);
}

long DecodePipeline::Deliver(Event& event, ExtractHandler& sink, bool* writeData, std::uint64_t* done) {
  switch (event.kind) {
    case Kind::kStart:
      *writeData = false;
      return sink.StartItem(event.index, event.wanted, writeData);
    case Kind::kData:
      if (*writeData) {
        if (long rc = sink.Write(event.data.data(), event.data.size())) return rc;
      }
      *done += event.data.size();
      sink.Progress(*done);
      return 0;
    case Kind::kEnd:
      *writeData = false;
      return sink.EndItem(event.index, event.wanted, event.result);
    default:
      return 0;
  }
}

DWORD WINAPI DecodePipeline::WorkerMain(void* self) {
  auto* pipeline = static_cast<DecodePipeline*>(self);
  Event finish{Kind::kFinish};
  finish.code = pipeline->archive_.Extract(pipeline->wanted_, *pipeline);
  pipeline->Push(std::move(finish));
  return 0;
}

long DecodePipeline::StartItem(std::uint32_t index, bool wanted, bool* writeData) {
  *writeData = wanted;  // bytes of items decoded only to reach later ones are not queued
  pending_.clear();
  Event event{Kind::kStart};
  event.index = index;
  event.wanted = wanted;
  return Push(std::move(event));
}

long DecodePipeline::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // A spare or fresh buffer gets block capacity first; a 2.5 MiB write queues two full blocks
    // and leaves 0.5 MiB here.
    if (pending_.capacity() < kBlock) pending_.reserve(kBlock);
    const std::size_t room = kBlock - pending_.size();
    const std::size_t piece = size < room ? size : room;
    pending_.insert(pending_.end(), data, data + piece);
    data += piece, size -= piece;
    if (pending_.size() == kBlock) {
      Event event{Kind::kData};
      event.data = std::move(pending_);
      ::AcquireSRWLockExclusive(&lock_);
      // Taken under the lock because the consumer returns buffers to spare_ concurrently.
      pending_ = TakeBuffer();
      ::ReleaseSRWLockExclusive(&lock_);
      if (long rc = Push(std::move(event))) return rc;
    }
  }
  return 0;
}

long DecodePipeline::EndItem(std::uint32_t index, bool wanted, ItemResult result) {
  if (!pending_.empty()) {
    Event event{Kind::kData};
    // A tail of 64 KiB or more travels in the block buffer itself. A 10 KiB tail is copied into a
    // 10 KiB buffer, so the 1 MiB block stays here for the next item.
    if (pending_.size() >= kSmallPiece) {
      event.data = std::move(pending_);
      ::AcquireSRWLockExclusive(&lock_);
      pending_ = TakeBuffer();
      ::ReleaseSRWLockExclusive(&lock_);
    } else {
      event.data.assign(pending_.begin(), pending_.end());
      pending_.clear();
    }
    if (long rc = Push(std::move(event))) return rc;
  }
  Event event{Kind::kEnd};
  event.index = index;
  event.wanted = wanted;
  event.result = result;
  return Push(std::move(event));
}

long DecodePipeline::Push(Event&& event) {
  const std::size_t bytes = event.data.size();
  ::AcquireSRWLockExclusive(&lock_);
  // The finish always goes in: the consumer waits for it.
  while (event.kind != Kind::kFinish && !stopping_ && !queue_.empty() &&
         (queuedBytes_ + bytes > kMaxQueuedBytes || queue_.size() >= kMaxQueuedEvents)) {
    // The wait is skipped while the queue is empty, so any single event gets in. With 7.5 MiB
    // queued, a 1 MiB block waits until the consumer's swap empties the queue and wakes it.
    workerWaiting_ = true;
    ::SleepConditionVariableSRW(&drained_, &lock_, INFINITE, 0);
  }
  workerWaiting_ = false;
  const bool stopped = stopping_;
  // After stopping_ is set, events are dropped and kStopped is returned, but the finish is still
  // queued.
  if (!stopped || event.kind == Kind::kFinish) {
    queuedBytes_ += bytes;
    queue_.push_back(std::move(event));
  }
  const bool wakeConsumer = consumerWaiting_;
  ::ReleaseSRWLockExclusive(&lock_);
  if (wakeConsumer) ::WakeConditionVariable(&filled_);
  return stopped ? kStopped : 0;
}

std::vector<std::uint8_t> DecodePipeline::TakeBuffer() {
  // An empty vector comes back when nothing is spare; Write's reserve then allocates the block.
  if (spare_.empty()) return {};
  std::vector<std::uint8_t> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

}  // namespace p7z
