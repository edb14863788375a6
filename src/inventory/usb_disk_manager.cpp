#include "inventory/usb_disk_manager.h"

#include "inventory/disk_manager.h"
#include "text/stored_text.h"

namespace brisane::inventory {

const wchar_t* DefaultLetterText() {
  return LW("NoLetter");
}

CUsbDiskManager::CUsbDiskManager(StorageSystem& storage) : m_storage(storage) {}

void CUsbDiskManager::RefreshUsb() {
  m_arrDisks.clear();
  m_arrLetters.clear();
  m_arrInterfaces.clear();
  m_nInterfaceCount = 0;
  EnumUsbDisks();
  EnumUsbDriveLetters();
}

void CUsbDiskManager::EnumUsbDisks() {
  m_arrDisks.clear();
  m_arrInterfaces = ListDiskInterfaces(m_storage);
  m_nInterfaceCount = static_cast<int>(m_arrInterfaces.size());
  for (const std::wstring& path : m_arrInterfaces) {
    auto device = m_storage.OpenDevice(path, DeviceAccess::ReadOnly);
    if (!device) continue;
    usb_disk_info disk;
    disk.m_strInterfacePath = path;
    if (!QueryDiskDescriptor(*device, disk) || disk.m_nBusType != kBusTypeUsb) continue;  // USB disks only
    QueryDiskSizeAndNumber(*device, disk);
    m_arrDisks.push_back(std::move(disk));
  }
  SortDisksByNumber(m_arrDisks);
}

void CUsbDiskManager::EnumUsbDriveLetters() {
  m_arrLetters = ListDriveLetters(m_storage, DeviceAccess::ReadOnly);
}

std::int64_t CUsbDiskManager::DiskNumberOfInterface(const std::wstring& interfacePath) const {
  for (const usb_disk_info& disk : m_arrDisks) {
    if (disk.m_strInterfacePath == interfacePath) return disk.m_nNumber;
  }
  return -1;
}

int CUsbDiskManager::LettersOfDisk(std::uint32_t diskNumber, int& count, std::wstring& letter) {
  EnumUsbDriveLetters();
  letter = DefaultLetterText();
  count = 0;
  for (const usb_driver_letter_info& l : m_arrLetters) {
    if (l.m_nDiskNumber != diskNumber) continue;
    letter = l.m_strLetter;
    ++count;
  }
  return count;
}

int CUsbDiskManager::AppendLettersOfDisk(const std::wstring& interfacePath, std::wstring& text) const {
  const std::int64_t number = DiskNumberOfInterface(interfacePath);
  if (number < 0) return 0;
  for (const usb_driver_letter_info& l : m_arrLetters) {
    if (l.m_nDiskNumber == static_cast<std::uint32_t>(number)) text += l.m_strLetter;
  }
  return 1;
}

int CUsbDiskManager::LetterOfPartitionPath(const std::wstring& partitionPath, std::wstring& letter, bool refresh) {
  if (refresh) EnumUsbDriveLetters();
  letter = DefaultLetterText();
  for (const usb_driver_letter_info& l : m_arrLetters) {
    if (l.m_strPartitionPath == partitionPath) {
      letter = l.m_strLetter;
      return 1;
    }
  }
  return 0;
}

int CUsbDiskManager::FirstLetterOfDisk(std::uint32_t diskNumber, std::wstring& letter) const {
  letter = DefaultLetterText();
  for (const usb_driver_letter_info& l : m_arrLetters) {
    if (l.m_nDiskNumber == diskNumber) {
      letter = l.m_strLetter;
      break;
    }
  }
  return 1;
}

bool CUsbDiskManager::IsFixedMediaDisk(std::uint32_t diskNumber) const {
  for (const usb_disk_info& disk : m_arrDisks) {
    if (disk.m_nNumber == diskNumber) return disk.m_nRemovable == 0;
  }
  return false;
}

}  // namespace brisane::inventory
