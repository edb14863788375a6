#include "backup/image_rules.h"

#include "text/stored_text.h"
#include "util/ascii_case.h"

namespace {

wchar_t UpperAscii(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool EndsWithExtension(std::wstring_view path, std::wstring_view extension) {
  return path.size() >= extension.size() && EqualsNoCase(path.substr(path.size() - extension.size()), extension);
}

}  // namespace

std::wstring ImageExtension(int format) {
  return format == kImageFormatSecond ? LW(".WIM") : LW(".GHO");
}

const wchar_t* ImageFolderName() {
  return LW("SystemImage");
}

std::wstring DefaultImageName(std::wstring_view nameTag, std::wstring_view osLabel, bool wow64, int format) {
  std::wstring name(nameTag);
  name += LW("_");
  name += osLabel;
  name += wow64 ? LW("_X64") : LW("_X86");
  name += ImageExtension(format);
  return name;
}

std::wstring DefaultImageTarget(std::wstring_view folder, std::wstring_view nameTag, std::wstring_view osLabel,
                                bool wow64, int format) {
  std::wstring path(folder);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += DefaultImageName(nameTag, osLabel, wow64, format);
  for (wchar_t& c : path) c = UpperAscii(c);
  return path;
}

std::wstring SwitchImageFormat(std::wstring_view target, int from, int to) {
  const std::wstring old = ImageExtension(from);
  std::wstring path(target);
  if (EndsWithExtension(path, old)) path.resize(path.size() - old.size());
  path += ImageExtension(to);
  return path;
}

std::wstring WithImageExtension(std::wstring_view target, int format) {
  const std::wstring extension = ImageExtension(format);
  std::wstring path(target);
  if (!EndsWithExtension(path, extension)) path += extension;
  return path;
}

bool IsOnSystemDrive(std::wstring_view path, std::wstring_view systemDrive) {
  if (path.starts_with(LW("\\\\?\\"))) path.remove_prefix(4);
  if (systemDrive.size() < 2 || path.size() < 2) return false;
  return EqualsNoCase(path.substr(0, 2), systemDrive.substr(0, 2));
}

std::wstring PathWithoutDrive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' ? std::wstring(path.substr(2)) : std::wstring(path);
}

std::wstring CompanionPathFor(std::wstring_view target) {
  std::wstring path(target.substr(0, target.size() >= 4 ? target.size() - 4 : 0));
  path += LW("_BRISANE.TAG");
  return path;
}

const wchar_t* ImageInstructionSection() {
  return LW("BrisaneImage");
}

const wchar_t* ImageMarkerName() {
  return LW("\\BrisaneImage.mark");
}

std::vector<std::pair<std::wstring, std::wstring>> ImageInstructionEntries(ImageOperation operation,
                                                                           bool restartWhenDone,
                                                                           std::wstring_view imagePath) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  if (operation == ImageOperation::kRestore) {
    entries.emplace_back(LW("ImageTask"), LW("ImageRestore"));
    entries.emplace_back(LW("ImageTarget"), LW("SystemPartition"));
  } else {
    entries.emplace_back(LW("ImageTask"), LW("ImageBackup"));
  }
  entries.emplace_back(LW("ImageFinish"), restartWhenDone ? LW("RestartWhenDone") : LW("ShutDownWhenDone"));
  entries.emplace_back(LW("ImageFile"), std::wstring(imagePath));
  entries.emplace_back(LW("ImageCheck"), LW("VerifyImage"));
  return entries;
}

std::wstring RestartQuestionText(ImageOperation operation, std::wstring_view systemDrive, std::wstring_view imageFile) {
  // "C:" is said as "C 盘".
  const std::wstring drive(
      systemDrive.substr(0, systemDrive.size() >= 2 && systemDrive[1] == L':' ? 1 : systemDrive.size()));
  std::wstring text;
  if (operation == ImageOperation::kRestore) {
    text = std::wstring(LW("电脑将重启并把备份还原到 ")) + drive + LW(" 盘，") + drive + LW(" 盘现有内容会被覆盖。\n");
    text += std::wstring(LW("还原所用的镜像：")) + std::wstring(imageFile) + LW("\n");
  } else {
    text = std::wstring(LW("电脑将重启并把 ")) + drive + LW(" 盘备份到：\n") + std::wstring(imageFile) + LW("\n");
  }
  text += LW("其他程序中未保存的内容会丢失，请先保存。现在重启吗？");
  return text;
}
