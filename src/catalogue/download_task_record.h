// The two binary records exchanged with the download engine: the task parameter block the
// caller fills for CreateTask, and the task information record the engine fills on every
// QueryTaskInfo. Both are plain byte layouts; this header owns their offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace brisane::catalogue {

// Task parameter block: UTF-16 texts, zero-terminated, at fixed offsets; all else zero.
namespace task_params {
inline constexpr std::size_t kUrlOffset = 4;
inline constexpr std::size_t kUrlBytes = 0x4090;
inline constexpr std::size_t kFileNameOffset = 0x4094;
inline constexpr std::size_t kFileNameBytes = 0x410;
inline constexpr std::size_t kFolderOffset = 0x44A4;
inline constexpr std::size_t kFolderBytes = 0x208;
inline constexpr std::size_t kSize = kFolderOffset + kFolderBytes;  // 0x46AC
}  // namespace task_params

// Task information record, 0x595 bytes, byte-packed.
namespace task_info {
inline constexpr std::size_t kStateOffset = 0;
inline constexpr std::size_t kErrorOffset = 4;
inline constexpr std::size_t kFileNameOffset = 8;
inline constexpr std::size_t kFileNameBytes = 0x410;
inline constexpr std::size_t kTotalOffset = 0x418;
inline constexpr std::size_t kDoneOffset = 0x420;
inline constexpr std::size_t kFractionOffset = 0x428;
inline constexpr std::size_t kSourcesOffset = 0x430;   // connections transferring now
inline constexpr std::size_t kSources2Offset = 0x434;  // connections the server allows
inline constexpr std::size_t kSpeedOffset = 0x480;
inline constexpr std::size_t kFirstPollByteOffset = 0x48C;
inline constexpr std::size_t kFirstPollIntOffset = 0x48D;
inline constexpr std::size_t kSize = 0x595;
}  // namespace task_info

enum class TaskState : std::int32_t {
  kFailed = 1,       // the engine gave up; see the error code
  kEnded = 2,        // stopped before the end (by StopTask, or not started yet)
  kDownloading = 3,  // data is flowing
  kComplete = 4,     // the file is under its final name
  kWaiting = 5,      // running, but no data is flowing (connecting, retrying)
};

// Engine error codes (offset 4). HTTP statuses of 400 and above are reported as themselves.
enum EngineError : std::int32_t {
  kErrNone = 0,
  kErrDiskFull = 1,           // the disk is full: no other address can help
  kErrNetwork = 2,            // the host cannot be reached or the connection keeps failing
  kErrRangesRefused = 3,      // the server stopped honouring range requests mid-way
  kErrShortBody = 4,          // the server keeps closing the connection before the end
  kErrWrongLength = 5,        // sizes in the answer do not match the request or the file
  kErrBadAddress = 7,         // the address cannot be parsed or is not HTTP(S)
  kErrStopped = 8,            // StopTask was called
  kErrLocalFile = 10,         // the partial or final file cannot be created, written or renamed
  kErrBadTask = 11,           // an unknown task handle or an empty parameter text
  kErrNotSafe = 12,           // the server's certificate was refused: the connection is not safe
  kErrTooManyRedirects = 13,  // the address kept redirecting (more than kMaxRedirects times): a loop
};

// Redirects one request follows before it gives up, about as many as browsers follow.
inline constexpr int kMaxRedirects = 20;

// Everything the engine reports about one task; encoded into the record by Encode.
struct TaskSnapshot {
  TaskState state = TaskState::kEnded;
  std::int32_t error = kErrNone;
  std::u16string fileName;  // relative to the save folder
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  std::int32_t activeSources = 0;
  std::int32_t allowedSources = 0;
  std::int32_t speed = 0;  // bytes per second
};

// Writes `snap` into a record of task_info::kSize bytes. Only the listed fields are touched.
void EncodeTaskInfo(const TaskSnapshot& snap, unsigned char* record);
TaskSnapshot DecodeTaskInfo(const unsigned char* record);

// Reads a zero-terminated UTF-16 text of at most `bytes` bytes (the last slot stays a terminator).
std::u16string ReadUtf16Field(const unsigned char* block, std::size_t offset, std::size_t bytes);
// Writes `text` cut to fit with its terminator; returns false when it had to be cut.
bool WriteUtf16Field(unsigned char* block, std::size_t offset, std::size_t bytes, std::u16string_view text);

struct TaskParams {
  std::u16string url;
  std::u16string fileName;
  std::u16string folder;
};
TaskParams DecodeTaskParams(const unsigned char* block);
// Zeroes the block (task_params::kSize bytes) and writes the three texts; false when one was cut.
bool EncodeTaskParams(const TaskParams& params, unsigned char* block);

}  // namespace brisane::catalogue
