#include "usbmaker/disk_guard.h"

#include <cwctype>

#include "inventory/disk_manager.h"
#include "inventory/disk_texts.h"
#include "text/stored_text.h"

namespace brisane::usbmaker {

using inventory::usb_driver_letter_info;

namespace {

std::wstring UpperLetter(std::wstring_view letter) {
  std::wstring out(letter);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(c));
  return out;
}

// Number of the disk that holds the letter, when a letter record names it.
std::optional<std::uint32_t> DiskOfLetter(const std::vector<usb_driver_letter_info>& letters,
                                          const std::wstring& letter) {
  if (letter.empty()) return std::nullopt;
  for (const usb_driver_letter_info& l : letters) {
    if (UpperLetter(l.m_strLetter) == letter) return l.m_nDiskNumber;
  }
  return std::nullopt;
}

bool HoldsPageFile(inventory::StorageSystem& storage, const std::wstring& letter) {
  return storage.FileExists(letter + LW("\\pagefile.sys")) || storage.FileExists(letter + LW("\\swapfile.sys"));
}

}  // namespace

std::wstring DriveLetterOf(std::wstring_view path) {
  const std::wstring_view longPrefix = LW("\\\\?\\");
  if (path.substr(0, longPrefix.size()) == longPrefix) path.remove_prefix(longPrefix.size());
  if (path.size() < 2 || path[1] != L':' || !std::iswalpha(path[0])) return {};
  return UpperLetter(path.substr(0, 2));
}

std::optional<DiskIdentity> DescribeDisk(const inventory::CUsbDiskManager& disks, const std::wstring& interfacePath) {
  for (const inventory::usb_disk_info& d : disks.m_arrDisks) {
    if (d.m_strInterfacePath != interfacePath) continue;
    DiskIdentity id;
    id.interfacePath = d.m_strInterfacePath;
    id.number = d.m_nNumber;
    id.model = d.m_strModel;
    id.size = d.m_nSize;
    id.removable = d.m_nRemovable != 0;
    for (const usb_driver_letter_info& l : disks.m_arrLetters) {
      if (l.m_nDiskNumber == d.m_nNumber) id.letters.push_back(l.m_strLetter);
    }
    return id;
  }
  return std::nullopt;
}

bool StrictCheckFor(const DiskIdentity& disk, bool includeFixedDisks) {
  return includeFixedDisks && !disk.removable;
}

DiskVerdict JudgeDisk(const DiskIdentity& disk, const ProtectedPlaces& places,
                      const std::vector<usb_driver_letter_info>& machineLetters, bool strict,
                      inventory::StorageSystem& storage) {
  // The running Windows first: when the program runs from the same disk, that is not the
  // reason the user must hear (moving the program would not make the disk erasable).
  for (const std::wstring& systemPlace : {places.systemDrive, places.windowsDir}) {
    const std::wstring letter = DriveLetterOf(systemPlace);
    if (DiskOfLetter(machineLetters, letter) == disk.number) return {DiskRefusal::kHoldsSystem, letter};
  }
  const std::wstring programLetter = DriveLetterOf(places.programPath);
  if (DiskOfLetter(machineLetters, programLetter) == disk.number) return {DiskRefusal::kHoldsProgram, programLetter};
  if (!strict) return {};
  inventory::CDiskManager volumes(storage);
  for (const std::wstring& letter : disk.letters) {
    if (volumes.DetectInstalledOs(letter) != inventory::NoSystemLabel()) {
      return {DiskRefusal::kHoldsInstalledSystem, UpperLetter(letter)};
    }
  }
  for (const std::wstring& letter : disk.letters) {
    if (HoldsPageFile(storage, letter)) return {DiskRefusal::kHoldsPageFile, UpperLetter(letter)};
  }
  return {};
}

int FirstAllowedDisk(const std::vector<DiskIdentity>& listed, const ProtectedPlaces& places,
                     const std::vector<usb_driver_letter_info>& machineLetters, bool includeFixedDisks,
                     inventory::StorageSystem& storage) {
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const DiskIdentity& disk = listed[i];
    if (disk.interfacePath.empty()) continue;  // a row the inventory no longer knows
    if (JudgeDisk(disk, places, machineLetters, StrictCheckFor(disk, includeFixedDisks), storage).Allowed())
      return static_cast<int>(i);
  }
  return -1;
}

DiskVerdict RecheckDisk(const DiskIdentity& chosen, const ProtectedPlaces& places, bool includeFixedDisks,
                        inventory::StorageSystem& storage, DiskIdentity* current) {
  if (chosen.interfacePath.empty()) return {DiskRefusal::kNotSelected, {}};
  // A fresh inventory of its own: the page's list may be drawn from the other one meanwhile.
  inventory::CUsbDiskManager fresh(storage);
  fresh.RefreshUsb();
  const std::optional<DiskIdentity> now = DescribeDisk(fresh, chosen.interfacePath);
  if (!now || !storage.OpenDevice(chosen.interfacePath, inventory::DeviceAccess::ReadWrite)) {
    return {DiskRefusal::kGone, {}};
  }
  if (current) *current = *now;
  if (now->number != chosen.number || now->model != chosen.model || now->size != chosen.size) {
    return {DiskRefusal::kChanged, {}};
  }
  return JudgeDisk(*now, places, fresh.m_arrLetters, StrictCheckFor(*now, includeFixedDisks), storage);
}

std::wstring DiskTitle(const DiskIdentity& disk) {
  std::wstring title = disk.model.empty() ? std::wstring(LW("未知型号")) : disk.model;
  title += L' ';
  title += inventory::FormatDiskSize(disk.size);
  title += LW("（");
  if (disk.letters.empty()) title += LW("无盘符");
  for (std::size_t i = 0; i < disk.letters.size(); ++i) {
    if (i) title += L' ';
    title += disk.letters[i];
  }
  title += LW("）");
  return title;
}

std::wstring RefusalMessage(const DiskVerdict& verdict, const DiskIdentity& disk, DiskAction action) {
  const std::wstring title = DiskTitle(disk);
  const bool erase = action == DiskAction::kErase;
  switch (verdict.refusal) {
    case DiskRefusal::kNone:
      return {};
    case DiskRefusal::kNotSelected:
      return LW("请先在列表中选择要操作的磁盘。");
    case DiskRefusal::kGone:
      return LW("所选磁盘已被拔出或无法打开，请重新插入后再选择。");
    case DiskRefusal::kChanged:
      return std::wstring(LW("所选磁盘已经更换，现在是：")) + title +
             LW("。\r\n为防止清除错误的磁盘，操作已停止，请重新选择。");
    case DiskRefusal::kHoldsSystem:
      return std::wstring(LW("磁盘 ")) + title + LW("：\r\n") +
             (erase ? LW("这个磁盘上有正在运行的 Windows，不能清除。")
                    : LW("这个磁盘上有正在运行的 Windows，不能对它进行此操作。"));
    case DiskRefusal::kHoldsProgram:
      if (!erase) {
        return std::wstring(LW("本程序正在从 ")) + verdict.letter + LW(" 运行，不能对它所在的磁盘 ") + title +
               LW(" 进行此操作。");
      }
      return std::wstring(LW("本程序正在从 ")) + verdict.letter + LW(" 运行，它所在的磁盘 ") + title +
             LW(" 不能被清除。\r\n请把程序复制到其他磁盘后再试。");
    case DiskRefusal::kHoldsInstalledSystem:
      return std::wstring(LW("磁盘 ")) + title + LW(" 的分区 ") + verdict.letter +
             LW(" 装有 Windows 系统。为防止误删，不能对它进行此操作。");
    case DiskRefusal::kHoldsPageFile:
      return std::wstring(LW("磁盘 ")) + title + LW(" 的分区 ") + verdict.letter +
             LW(" 上有系统正在使用的页面文件，不能对它进行此操作。");
  }
  return {};
}

std::wstring EraseQuestion(const DiskIdentity& disk) {
  return std::wstring(LW("将清除磁盘 ")) + DiskTitle(disk) +
         LW(" 上的全部分区和数据，清除后无法恢复。\r\n请确认这是要制作的 U 盘，继续吗？");
}

}  // namespace brisane::usbmaker
