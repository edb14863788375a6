// Extraction in two threads: a worker decodes the archive (inflate and checksums) into a
// bounded queue of events while the calling thread hands them to the extract handler (file
// creation and writing). The handler sees the same calls in the same order as a plain
// Archive::Extract, all on the calling thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "resources/sevenzip_archive.h"

namespace p7z {

class DecodePipeline : private brisane::sevenzip::ExtractHandler {
 public:
  DecodePipeline(brisane::sevenzip::Archive& archive, const std::vector<bool>* wanted);
  ~DecodePipeline() override;
  DecodePipeline(const DecodePipeline&) = delete;
  DecodePipeline& operator=(const DecodePipeline&) = delete;

  // Runs the extraction into `sink`; 0, or the first nonzero code the sink or the archive
  // returned. The worker has stopped and been joined when this returns.
  long Run(brisane::sevenzip::ExtractHandler& sink);

 private:
  enum class Kind { kStart, kData, kEnd, kFinish };
  struct Event {
    Kind kind;
    std::uint32_t index = 0;
    bool wanted = false;
    brisane::sevenzip::ItemResult result = brisane::sevenzip::kItemOk;
    long code = 0;  // kFinish: the archive's result
    std::vector<std::uint8_t> data;
  };

  static DWORD WINAPI WorkerMain(void* self);
  long RunInline(brisane::sevenzip::ExtractHandler& sink);
  long Deliver(Event& event, brisane::sevenzip::ExtractHandler& sink, bool* writeData, std::uint64_t* done);
  // Worker side (the archive calls these).
  long StartItem(std::uint32_t index, bool wanted, bool* writeData) override;
  long Write(const std::uint8_t* data, std::size_t size) override;
  long EndItem(std::uint32_t index, bool wanted, brisane::sevenzip::ItemResult result) override;
  long Push(Event&& event);  // waits for room; nonzero once the consumer has stopped
  std::vector<std::uint8_t> TakeBuffer();  // under the lock

  brisane::sevenzip::Archive& archive_;
  const std::vector<bool>* wanted_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE filled_ = CONDITION_VARIABLE_INIT;   // the consumer waits for events
  CONDITION_VARIABLE drained_ = CONDITION_VARIABLE_INIT;  // the worker waits for room
  bool consumerWaiting_ = false;
  bool workerWaiting_ = false;
  std::deque<Event> queue_;
  std::vector<std::vector<std::uint8_t>> spare_;  // data buffers handed back for reuse
  std::size_t queuedBytes_ = 0;
  bool stopping_ = false;  // the consumer gave up: the worker ends at its next call
  std::vector<std::uint8_t> pending_;  // the current item's bytes not yet queued (worker)
};

}  // namespace p7z
