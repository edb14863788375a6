/*
 * Builds the disk inventory from StorageSystem queries. Refresh lists the disk interface paths
 * first, then the drive letters of fixed and removable volumes, then the disks opened through
 * those paths, and last the partitions of each disk. The order matters: EnumDisks walks
 * m_arrInterfaces, and EnumPartitions walks m_arrDisks and joins letters to partitions by equal
 * partition path texts. Only partitions that have a letter get volume facts. The destructor takes
 * back the temporary letters recorded in the partition records.
 */
#include "inventory/disk_manager.h"

#include <algorithm>

#include "inventory/device_buffers.h"
#include "inventory/disk_texts.h"
#include "inventory/partition_labels.h"
#include "text/stored_text.h"

namespace brisane::inventory {
namespace {

// A device answers with at most the bytes our buffer holds; longer answers would not fit.
void CutTo(std::vector<std::uint8_t>& answer, std::size_t capacity) {
  // Emptying instead of truncating means an oversized answer reaches the decoder as zero bytes,
  // never as a cut-off record.
  if (answer.size() > capacity) answer.clear();
}

std::wstring RootOf(const std::wstring& letter) {
  // "D:" becomes "D:\", the root form that the volume-name and free-space queries are given.
  return letter + LW("\\");
}

}  // namespace

std::wstring VolumeDevicePath(const std::wstring& letter) {
  return LW("\\\\.\\") + letter;
}

std::vector<driver_letter_info> ListDriveLetters(StorageSystem& storage, DeviceAccess access) {
  std::vector<driver_letter_info> letters;
  for (const std::wstring& root : storage.LogicalDriveRoots()) {
    if (root.size() < 2) continue;
    const unsigned type = storage.DriveType(root);
    if (type != kDriveFixed && type != kDriveRemovable) continue;
    // The letter is the root without its last character, so "C:\" gives "C:". Roots shorter than
    // two characters are skipped above.
    const std::wstring letter = root.substr(0, root.size() - 1);
    auto volume = storage.OpenDevice(VolumeDevicePath(letter), access);
    if (!volume) continue;
    StorageDeviceNumber number;
    // A volume that cannot be opened or reports no device number is left out, so no partition can
    // ever be matched to it.
    if (!volume->QueryDeviceNumber(number)) continue;
    // The path is built with PartitionPath, the same way EnumPartitions builds it, which lets
    // FindDriveLetter join the two by string equality.
    letters.push_back({letter, number.deviceNumber, number.partitionNumber,
                       PartitionPath(number.deviceNumber, number.partitionNumber)});
  }
  return letters;
}

std::vector<std::wstring> ListDiskInterfaces(StorageSystem& storage) {
  std::vector<std::wstring> paths = storage.DiskInterfacePaths(kMaxDiskInterfaces);
  // The limit is passed to the query and also enforced here, in case more paths come back.
  if (paths.size() > kMaxDiskInterfaces) paths.resize(kMaxDiskInterfaces);
  return paths;
}

bool QueryDiskDescriptor(StorageDevice& device, disk_info& disk) {
  std::vector<std::uint8_t> answer;
  // On any failure the disk keeps its earlier fields. All three are written only after a
  // successful decode.
  if (!device.QueryDescriptor(answer)) return false;
  CutTo(answer, kDescriptorBufferSize);
  const std::optional<DeviceDescriptor> descriptor = DecodeDeviceDescriptor(answer);
  if (!descriptor) return false;
  disk.m_nBusType = descriptor->busType;
  disk.m_nRemovable = descriptor->removable;
  disk.m_strModel = descriptor->model;
  return true;
}

void QueryDiskSizeAndNumber(StorageDevice& device, disk_info& disk) {
  std::vector<std::uint8_t> answer;
  // The two queries are independent: a failed one leaves its field as it was, which is 0 for a
  // fresh record.
  if (device.QueryMediaTypes(answer)) {
    CutTo(answer, kMediaTypesBufferSize);
    disk.m_nSize = DecodeMediaCapacity(answer);
  }
  StorageDeviceNumber number;
  if (device.QueryDeviceNumber(number)) disk.m_nNumber = number.deviceNumber;
}

void SortDisksByNumber(std::vector<disk_info>& disks) {
  // A stable sort keeps interface order among equal numbers. For example, two disks whose number
  // query failed both stay at 0, in enumeration order, ahead of disk 1.
  std::stable_sort(disks.begin(), disks.end(),
                   [](const disk_info& a, const disk_info& b) { return a.m_nNumber < b.m_nNumber; });
}

CDiskManager::CDiskManager(StorageSystem& storage) : m_storage(storage) {}

CDiskManager::~CDiskManager() {
  RemoveTemporaryLetters();
}

void CDiskManager::Refresh() {
  m_arrDisks.clear();
  m_arrLetters.clear();
  m_arrPartitions.clear();
  m_arrInterfaces.clear();
  m_nInterfaceCount = 0;
  EnumDiskInterfaces();
  EnumDriveLetters();
  EnumDisks();
  EnumPartitions();
}

void CDiskManager::EnumDiskInterfaces() {
  m_arrInterfaces = ListDiskInterfaces(m_storage);
  m_nInterfaceCount = static_cast<int>(m_arrInterfaces.size());
}

void CDiskManager::EnumDriveLetters() {
  m_arrLetters = ListDriveLetters(m_storage, DeviceAccess::ReadWrite);
}

void CDiskManager::EnumDisks() {
  // Every interface that opens yields a record, even when both queries fail; it then holds only
  // its path, number 0 and size 0.
  m_arrDisks.clear();
  for (const std::wstring& path : m_arrInterfaces) {
    auto device = m_storage.OpenDevice(path, DeviceAccess::ReadWrite);
    if (!device) continue;
    disk_info disk;
    disk.m_strInterfacePath = path;
    QueryDiskDescriptor(*device, disk);
    QueryDiskSizeAndNumber(*device, disk);
    m_arrDisks.push_back(std::move(disk));
  }
  SortDisksByNumber(m_arrDisks);
}

void CDiskManager::EnumPartitions() {
  m_arrPartitions.clear();
  for (disk_info& disk : m_arrDisks) {
    // A disk that fails to open, to return its layout or to decode keeps an empty style label and
    // adds no partitions.
    auto device = m_storage.OpenDevice(disk.m_strInterfacePath, DeviceAccess::ReadWrite);
    if (!device) continue;
    std::vector<std::uint8_t> answer;
    if (!device->ReadDriveLayout(answer)) continue;
    CutTo(answer, kLayoutBufferSize);
    const std::optional<DriveLayout> layout = DecodeDriveLayout(answer);
    if (!layout) continue;
    device.reset();  // the layout is all this pass reads from the disk
    // Any style other than GPT or MBR is labelled RAW. A RAW disk gets its label but no partition
    // records.
    disk.m_strStyleLabel = layout->style == kStyleGpt   ? GptStyleLabel()
                           : layout->style == kStyleMbr ? MbrStyleLabel()
                                                        : RawStyleLabel();
    if (layout->style == kStyleRaw) continue;
    for (const LayoutEntry& entry : layout->entries) {
      if (entry.number == 0) continue;  // unused slot or the container of logical partitions
      total_partition_info part;
      part.m_nDiskNumber = disk.m_nNumber;
      part.m_strDiskInterfacePath = disk.m_strInterfacePath;
      part.m_strDiskModel = disk.m_strModel;
      part.m_nBusType = disk.m_nBusType;
      part.m_nPartitionStyle = layout->style;
      part.m_nPartitionNumber = entry.number;
      part.m_strPartitionPath = PartitionPath(disk.m_nNumber, entry.number);
      part.m_nStartingOffset = entry.startingOffset;
      part.m_strTempLetter = NoTempLetterText();
      // This needs EnumDriveLetters to have run first; with m_arrLetters empty, every partition
      // gets NoLetterText().
      part.m_strDriveLetter = FindDriveLetter(part.m_strPartitionPath);
      part.m_strVolumeLabel = DefaultVolumeLabelText();
      part.m_strFileSystem = DefaultFileSystemText();
      part.m_strInstalledOs = DefaultInstalledOsText();
      // A letterless partition keeps the default texts, a free space of 0 and encryption kNone.
      if (part.m_strDriveLetter != NoLetterText()) {
        ReadVolumeNames(part.m_strDriveLetter, part.m_strVolumeLabel, part.m_strFileSystem);
        ReadFreeSpaceMB(part.m_strDriveLetter, part.m_dFreeMB);
        part.m_strInstalledOs = DetectInstalledOs(part.m_strDriveLetter);
        part.m_encryption = EncryptionOf(m_storage.EncryptionStatus(part.m_strDriveLetter));
      }
      // Binary MB: a length of 536,870,912 bytes gives 512.0.
      part.m_dSizeMB = static_cast<double>(entry.length) / 1024.0 / 1024.0;
      // GPT entries show the type GUID's label and the partition GUID. MBR entries show the type
      // byte's label and the active text taken from the boot flag.
      if (layout->style == kStyleGpt) {
        part.m_strTypeLabel = GptTypeLabel(GuidToText(entry.gptType));
        part.m_strBootOrId = GuidToText(entry.gptId);
      } else {
        part.m_strTypeLabel = MbrTypeLabel(entry.mbrType);
        part.m_strBootOrId = entry.mbrBoot ? ActiveLabel() : NotActiveLabel();
      }
      m_arrPartitions.push_back(std::move(part));
    }
  }
}

std::wstring CDiskManager::FindDriveLetter(const std::wstring& partitionPath) const {
  for (const driver_letter_info& letter : m_arrLetters) {
    // The first match wins, so if two letters map to one partition, the earlier one in
    // m_arrLetters is reported.
    if (letter.m_strPartitionPath == partitionPath) return letter.m_strLetter;
  }
  return NoLetterText();
}

bool CDiskManager::ReadVolumeNames(const std::wstring& letter, std::wstring& label, std::wstring& fileSystem) {
  std::wstring newLabel, newFileSystem;
  if (!m_storage.VolumeNames(RootOf(letter), newLabel, newFileSystem)) return false;
  label = newLabel;
  fileSystem = newFileSystem;
  return true;
}

bool CDiskManager::ReadFreeSpaceMB(const std::wstring& letter, double& freeMB) {
  std::uint64_t bytes = 0;
  if (!m_storage.FreeBytesAvailable(RootOf(letter), bytes)) return false;
  freeMB = static_cast<double>(bytes) / 1024.0 / 1024.0;
  return true;
}

void CDiskManager::RemoveTemporaryLetters() {
  if (!m_bTempLetters) return;
  for (total_partition_info& part : m_arrPartitions) {
    if (part.m_strTempLetter == NoTempLetterText()) continue;
    // The flags name both the letter and this partition path as a raw target, so removal is asked
    // for that exact mapping only.
    m_storage.DefineDosName(kDddRawTargetPath | kDddRemoveDefinition | kDddExactMatchOnRemove, part.m_strTempLetter,
                            part.m_strPartitionPath);
    // The partition becomes letterless only when its shown letter was the temporary one; a
    // permanent letter stays.
    if (part.m_strDriveLetter == part.m_strTempLetter) part.m_strDriveLetter = NoLetterText();
    part.m_strTempLetter = NoTempLetterText();
  }
  // The flag is cleared even if a removal fails, so a later call, such as the one from the
  // destructor, does nothing.
  m_bTempLetters = false;
}

}  // namespace brisane::inventory
