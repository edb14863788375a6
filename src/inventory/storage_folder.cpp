// Where large downloads go: a roomy NTFS partition with a letter of its own, preferably on the
// system disk but never the system partition, never on a USB disk other than the system disk;
// the system drive otherwise.
// The boot manager loads the installer environment from this volume after the restart, so a
// data volume with BitLocker protection on comes only when no other has room: its protection
// must then be suspended for the restart (the caller asks the user), which beats the system
// drive, where only a direct download is possible.
#include "inventory/disk_manager.h"
#include "inventory/disk_texts.h"
#include "text/stored_text.h"

namespace brisane::inventory {

std::wstring CDiskManager::ChooseStorageFolder(const std::wstring& subfolder, int sysPartIndex, double requiredMB,
                                               const std::wstring& sysDrive, int& outcome) {
  const int count = static_cast<int>(m_arrPartitions.size());
  const bool sysKnown = sysPartIndex >= 0 && sysPartIndex < count;

  // A USB disk may be gone when the installer environment starts, so its partitions are not
  // used; but when Windows itself runs from a USB disk, that disk is as much there as the
  // system drive (the fallback): its other partitions serve.
  auto onSystemDisk = [&](const total_partition_info& p) {
    return sysKnown && p.m_nDiskNumber == m_arrPartitions[static_cast<std::size_t>(sysPartIndex)].m_nDiskNumber;
  };
  auto usable = [&](const total_partition_info& p) {
    return (p.m_nBusType != kBusTypeUsb || onSystemDisk(p)) && p.m_strDriveLetter != NoLetterText() &&
           p.m_strTempLetter == NoTempLetterText() && p.m_strFileSystem == LW("NTFS") && p.m_dFreeMB >= requiredMB;
  };
  auto ensureFolder = [&](const std::wstring& path) {
    if (m_storage.PathExists(path)) return true;
    m_storage.CreateFolder(path);
    return m_storage.PathExists(path);
  };
  auto scan = [&](bool sameDiskOnly, bool protectedOnly) -> std::wstring {
    for (int i = count - 1; i >= 0; --i) {
      if (i == sysPartIndex) continue;
      const total_partition_info& p = m_arrPartitions[static_cast<std::size_t>(i)];
      if (!usable(p) || BootManagerCanRead(p, false) == protectedOnly) continue;
      if (sameDiskOnly && !onSystemDisk(p)) continue;
      const std::wstring path = p.m_strDriveLetter + LW("\\") + subfolder;
      if (ensureFolder(path)) return path;
    }
    return {};
  };

  for (const bool protectedOnly : {false, true}) {
    if (count == 0) break;
    outcome = kStorageSystemDisk;
    if (std::wstring path = scan(true, protectedOnly); !path.empty()) return path;
    outcome = kStorageOtherDisk;
    if (std::wstring path = scan(false, protectedOnly); !path.empty()) return path;
  }
  outcome = kStorageSystemDrive;
  const std::wstring fallback = sysDrive + LW("\\") + subfolder;
  if (ensureFolder(fallback)) return fallback;
  outcome = kStorageNone;
  return LW("NoStorageFolder");
}

}  // namespace brisane::inventory
