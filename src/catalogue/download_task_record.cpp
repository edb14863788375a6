#include "catalogue/download_task_record.h"

namespace brisane::catalogue {
namespace {

template <typename T>
void Put(unsigned char* record, std::size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);  // little-endian on every target
}

template <typename T>
T Take(const unsigned char* record, std::size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

}  // namespace

std::u16string ReadUtf16Field(const unsigned char* block, std::size_t offset, std::size_t bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes / 2; ++i) {  // the last slot is never read as text
    const char16_t c = Take<char16_t>(block, offset + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

bool WriteUtf16Field(unsigned char* block, std::size_t offset, std::size_t bytes, std::u16string_view text) {
  const std::size_t slots = bytes / 2;
  const std::size_t n = text.size() < slots ? text.size() : slots - 1;
  for (std::size_t i = 0; i < n; ++i) Put<char16_t>(block, offset + 2 * i, text[i]);
  Put<char16_t>(block, offset + 2 * n, 0);
  return n == text.size();
}

void EncodeTaskInfo(const TaskSnapshot& snap, unsigned char* record) {
  using namespace task_info;
  Put<std::int32_t>(record, kStateOffset, static_cast<std::int32_t>(snap.state));
  Put<std::int32_t>(record, kErrorOffset, snap.error);
  std::memset(record + kFileNameOffset, 0, kFileNameBytes);
  WriteUtf16Field(record, kFileNameOffset, kFileNameBytes, snap.fileName);
  Put<std::uint64_t>(record, kTotalOffset, snap.total);
  Put<std::uint64_t>(record, kDoneOffset, snap.done);
  float fraction = 0.0f;
  if (snap.total > 0) fraction = static_cast<float>(static_cast<double>(snap.done) / static_cast<double>(snap.total));
  if (fraction > 1.0f) fraction = 1.0f;
  if (snap.state == TaskState::kComplete) fraction = 1.0f;
  Put<float>(record, kFractionOffset, fraction);
  Put<std::int32_t>(record, kSourcesOffset, snap.activeSources);
  Put<std::int32_t>(record, kSources2Offset, snap.allowedSources);
  Put<std::int32_t>(record, kSpeedOffset, snap.speed);
  Put<unsigned char>(record, kFirstPollByteOffset, 1);
  Put<std::int32_t>(record, kFirstPollIntOffset, 1);
}

TaskSnapshot DecodeTaskInfo(const unsigned char* record) {
  using namespace task_info;
  TaskSnapshot snap;
  snap.state = static_cast<TaskState>(Take<std::int32_t>(record, kStateOffset));
  snap.error = Take<std::int32_t>(record, kErrorOffset);
  snap.fileName = ReadUtf16Field(record, kFileNameOffset, kFileNameBytes);
  snap.total = Take<std::uint64_t>(record, kTotalOffset);
  snap.done = Take<std::uint64_t>(record, kDoneOffset);
  snap.activeSources = Take<std::int32_t>(record, kSourcesOffset);
  snap.allowedSources = Take<std::int32_t>(record, kSources2Offset);
  snap.speed = Take<std::int32_t>(record, kSpeedOffset);
  return snap;
}

TaskParams DecodeTaskParams(const unsigned char* block) {
  using namespace task_params;
  return {ReadUtf16Field(block, kUrlOffset, kUrlBytes), ReadUtf16Field(block, kFileNameOffset, kFileNameBytes),
          ReadUtf16Field(block, kFolderOffset, kFolderBytes)};
}

bool EncodeTaskParams(const TaskParams& params, unsigned char* block) {
  using namespace task_params;
  std::memset(block, 0, kSize);
  bool whole = WriteUtf16Field(block, kUrlOffset, kUrlBytes, params.url);
  whole &= WriteUtf16Field(block, kFileNameOffset, kFileNameBytes, params.fileName);
  whole &= WriteUtf16Field(block, kFolderOffset, kFolderBytes, params.folder);
  return whole;
}

}  // namespace brisane::catalogue
