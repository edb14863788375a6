// Rules of the system image page that need no window or file system: the image file's
// name and extension, the refusal of the system drive, the companion file, and the entries
// of the instruction file left for the installer environment.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Image formats 1 and 2 (the page's radio pair).
inline constexpr int kImageFormatFirst = 1;
inline constexpr int kImageFormatSecond = 2;
// The format's file extension: a dot and three letters.
std::wstring ImageExtension(int format);

// The subfolder of the download folder that holds images.
const wchar_t* ImageFolderName();

// The default file name of a backup (no folder): name tag, OS label, 32/64-bit label and the
// format's extension.
std::wstring DefaultImageName(std::wstring_view nameTag, std::wstring_view osLabel, bool wow64, int format);
// The default backup target in `folder`, upper-cased as a whole.
std::wstring DefaultImageTarget(std::wstring_view folder, std::wstring_view nameTag, std::wstring_view osLabel,
                                bool wow64, int format);

// The target after a switch from format `from` to `to`: the old extension goes when the
// target ends in it (any case), and the new one is appended.
std::wstring SwitchImageFormat(std::wstring_view target, int from, int to);
// A target the user chose, with the format's extension appended when it does not end in it.
std::wstring WithImageExtension(std::wstring_view target, int format);

// True when `path` lies on the system drive ("C:"), in any letter case.
bool IsOnSystemDrive(std::wstring_view path, std::wstring_view systemDrive);
// The path without its drive ("D:\a\b.gho" -> "\a\b.gho"), as the installer environment
// finds the partition itself.
std::wstring PathWithoutDrive(std::wstring_view path);
// The empty file made next to a backup target: its extension replaced by a fixed suffix.
std::wstring CompanionPathFor(std::wstring_view target);

// What the installer environment is asked to do.
enum class ImageOperation { kBackup = 1, kRestore = 2 };

// The entries of the instruction file, in the order written, with their plain values (the
// caller protects each value). `restartWhenDone` is the second radio pair's choice (first
// checked: restart when done; second: shut down).
std::vector<std::pair<std::wstring, std::wstring>> ImageInstructionEntries(ImageOperation operation,
                                                                           bool restartWhenDone,
                                                                           std::wstring_view imagePath);
// The question asked before the restart that lets the installer environment do the job: what
// will happen, with the system drive ("C:") and the image file named.
std::wstring RestartQuestionText(ImageOperation operation, std::wstring_view systemDrive, std::wstring_view imageFile);
// How long the question waits before it answers yes by itself.
inline constexpr int kRestartQuestionSeconds = 10;

// The section of the instruction file.
const wchar_t* ImageInstructionSection();
// The marker file on the system drive, relative to the drive ("C:" + this).
const wchar_t* ImageMarkerName();
