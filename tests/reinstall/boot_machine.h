// A machine for the boot-redirection tests: partitions whose files live in memory, drive
// letters that can be given and taken back, and the boot-configuration tool played by the
// store simulator's core on those files. Tests look at the stores' text afterwards.
#pragma once

#include <cwctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bcd_edit.h"
#include "bcd_store.h"
#include "inventory/disk_manager.h"
#include "inventory/disk_texts.h"
#include "reinstall/boot_actions.h"
#include "resources/wide_text.h"

namespace brisane::reinstall::testing {

// UTF-8 conversions between the reinstall code's wide paths and the store simulator's narrow ones.
inline std::string Utf8(const std::wstring& text) {
  return brisane::resources::WideToUtf8(text);
}

inline std::wstring Wide(const std::string& text) {
  std::wstring out;
  brisane::resources::Utf8ToWide(text, out);
  return out;
}

// Turns forward slashes into backslashes and lower-cases the rest, so "/EFI/Boot" and "\efi\boot"
// give the same key.
inline std::wstring LowerPath(std::wstring path) {
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  return path;
}

// Volumes (by partition path) with their files, and the drive letters naming them.
struct Volumes {
  // Files are keyed per volume by lower-case path with its leading backslash, for example
  // "\efi\boot\x.efi". `letters` keys are upper-case.
  std::map<std::wstring, std::map<std::wstring, std::string>> files;  // volume -> lower-case path -> bytes
  std::map<std::wstring, std::wstring> letters;                       // "E:" -> volume

  // Volume and lower-case path of "E:\x\y"; false for an unknown letter.
  bool Resolve(const std::wstring& path, std::wstring& volume, std::wstring& rel) const {
    if (path.size() < 2 || path[1] != L':') return false;
    std::wstring letter = path.substr(0, 2);
    letter[0] = static_cast<wchar_t>(std::towupper(letter[0]));
    auto it = letters.find(letter);
    if (it == letters.end()) return false;
    volume = it->second;
    rel = LowerPath(path.substr(2));
    while (rel.size() > 1 && rel.back() == L'\\') rel.pop_back();
    return true;
  }
  // Returns a pointer into the map that stays valid until that entry is erased. Looking up a known
  // letter adds an empty file map for its volume.
  std::string* File(const std::wstring& path) {
    std::wstring volume, rel;
    if (!Resolve(path, volume, rel)) return nullptr;
    auto& volumeFiles = files[volume];
    auto it = volumeFiles.find(rel);
    return it == volumeFiles.end() ? nullptr : &it->second;
  }
  // Overwrites any existing file; fails only for an unknown letter.
  bool Put(const std::wstring& path, const std::string& bytes) {
    std::wstring volume, rel;
    if (!Resolve(path, volume, rel)) return false;
    files[volume][rel] = bytes;
    return true;
  }
  // The root always exists. A folder exists only through a file somewhere under it, so "E:\efi"
  // exists once "\efi\boot\x" is stored.
  bool Exists(const std::wstring& path) const {
    std::wstring volume, rel;
    if (!Resolve(path, volume, rel)) return false;
    if (rel.empty() || rel == L"\\") return true;  // the root
    auto v = files.find(volume);
    if (v == files.end()) return false;
    if (v->second.count(rel)) return true;
    const std::wstring folder = rel + L"\\";
    for (const auto& [name, bytes] : v->second) {
      if (name.rfind(folder, 0) == 0) return true;
    }
    return false;
  }
};

// The storage the disk inventory sees: drive letters come from Volumes.
class LetterStorage : public inventory::StorageSystem {
 public:
  explicit LetterStorage(Volumes& volumes) : m_volumes(volumes) {}
  std::vector<std::wstring> DiskInterfacePaths(std::size_t) override { return {}; }
  std::vector<std::wstring> LogicalDriveRoots() override { return {}; }
  // No disks or devices are visible. A letter that Volumes knows is a fixed drive; any other root
  // has no root directory.
  unsigned DriveType(const std::wstring& root) override {
    return m_volumes.letters.count(root.substr(0, 2)) ? inventory::kDriveFixed : inventory::kDriveNoRootDir;
  }
  std::unique_ptr<inventory::StorageDevice> OpenDevice(const std::wstring&, inventory::DeviceAccess) override {
    return nullptr;
  }
  bool VolumeNames(const std::wstring&, std::wstring& label, std::wstring& fileSystem) override {
    label = L"";
    fileSystem = L"FAT32";
    return true;
  }
  bool FreeBytesAvailable(const std::wstring&, std::uint64_t& bytes) override {
    // 64 << 20 is 67108864 bytes, 64 MiB.
    bytes = 64ull << 20;
    return true;
  }
  bool FileExists(const std::wstring& path) override { return m_volumes.Exists(path); }
  std::optional<std::wstring> ProductVersion(const std::wstring&) override { return std::nullopt; }
  bool PathExists(const std::wstring& path) override { return m_volumes.Exists(path); }
  bool CreateFolder(const std::wstring&) override { return false; }
  // Each call is recorded. The removal flag drops the letter, and anything else maps it to the
  // target, so Volumes sees a letter as soon as it is given.
  bool DefineDosName(unsigned flags, const std::wstring& name, const std::wstring& target) override {
    defines.push_back({flags, name, target});
    if (flags & inventory::kDddRemoveDefinition) {
      m_volumes.letters.erase(name);
    } else {
      m_volumes.letters[name] = target;
    }
    return true;
  }
  bool ReadFirstSector(std::uint32_t, std::uint8_t (&)[inventory::kSectorSize]) override { return false; }

  struct Define {
    unsigned flags;
    std::wstring name, target;
  };
  std::vector<Define> defines;

 private:
  Volumes& m_volumes;
};

// The redirection's actions on the Volumes; the tool is the store simulator.
class MachineActions : public BootActions, public bcdsim::StoreFiles {
 public:
  explicit MachineActions(Volumes& volumes) : m_volumes(volumes) {}

  bool PathExists(const std::wstring& path) override { return m_volumes.Exists(path); }
  // Fails on a missing source, and on an existing target when failIfExists is set. The bytes are
  // copied first, so the source's entry is not read while Put writes the target.
  bool CopyOneFile(const std::wstring& from, const std::wstring& to, bool failIfExists) override {
    const std::string* bytes = m_volumes.File(from);
    if (!bytes) return false;
    if (failIfExists && m_volumes.File(to)) return false;
    const std::string copy = *bytes;
    return m_volumes.Put(to, copy);
  }
  // Records the path even when nothing is deleted; returns true only if a file was erased.
  bool RemoveFile(const std::wstring& path) override {
    std::wstring volume, rel;
    if (!m_volumes.Resolve(path, volume, rel)) return false;
    deleted.push_back(path);
    return m_volumes.files[volume].erase(rel) > 0;
  }
  // Records the lower-case path and attributes; succeeds only for paths that exist in Volumes.
  bool SetAttributes(const std::wstring& path, unsigned attributes) override {
    attributeCalls.emplace_back(LowerPath(path), attributes);
    return m_volumes.Exists(path);
  }
  // Records "section|key=value", or "<removed>" for a null value, but leaves the file's bytes
  // unchanged. It fails unless the file exists.
  bool WriteIniValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                     const wchar_t* value) override {
    profileWrites.push_back(section + L"|" + key + L"=" + (value ? value : L"<removed>"));
    return m_volumes.File(file) != nullptr;
  }
  // Text is stored as UTF-8.
  bool WriteTextFile(const std::wstring& path, const std::wstring& text) override {
    return m_volumes.Put(path, Utf8(text));
  }
  // Records the program and arguments. A failRun that accepts the arguments makes the tool exit
  // with 1 before the simulator runs. Otherwise the simulator runs with this object as its file
  // store, so it edits the same Volumes.
  int RunTool(const std::wstring& program, const std::wstring& arguments) override {
    runs.push_back(arguments);
    programs.push_back(program);
    if (failRun && failRun(arguments)) return 1;
    return bcdsim::RunBcdEdit(Utf8(arguments), std::string(), *this).exitCode;
  }
  // Like RunTool but returns the simulator's printed output, converted to wide text; failRun is
  // not consulted.
  std::wstring CaptureTool(const std::wstring&, const std::wstring& arguments) override {
    captures.push_back(arguments);
    return Wide(bcdsim::RunBcdEdit(Utf8(arguments), std::string(), *this).output);
  }
  // A fixed clock keeps time-based names in the outputs the same on every run.
  LocalTime Now() override { return LocalTime{2026, 12, 15, 10, 30}; }
  void ShowDebugMessage(const std::wstring& text) override { debugMessages.push_back(text); }

  // The simulator's view of the same files.
  bool Read(const std::string& path, std::string& text) override {
    const std::string* bytes = m_volumes.File(Wide(path));
    if (!bytes) return false;
    text = *bytes;
    return true;
  }
  bool Write(const std::string& path, const std::string& text) override { return m_volumes.Put(Wide(path), text); }

  std::function<bool(const std::wstring&)> failRun;  // scripted refusals of the tool
  std::vector<std::wstring> runs, programs, deleted, profileWrites, debugMessages;
  std::vector<std::wstring> captures;  // runs whose print was read
  std::vector<std::pair<std::wstring, unsigned>> attributeCalls;

 private:
  Volumes& m_volumes;
};

// The parsed store of a volume's file.
inline bcdsim::BcdStore StoreOf(Volumes& volumes, const std::wstring& volume, const std::wstring& rel) {
  bcdsim::BcdStore store;
  std::string error;
  const auto& files = volumes.files[volume];
  auto it = files.find(LowerPath(rel));
  if (it != files.end()) bcdsim::ParseStore(it->second, store, error);
  return store;
}

// Returns "<unset>" when either the object or the element is missing.
inline std::string Element(const bcdsim::BcdStore& store, const std::string& id, const std::string& element) {
  const bcdsim::BcdObject* object = store.Find(id);
  const std::string* value = object ? object->Find(element) : nullptr;
  return value ? *value : std::string("<unset>");
}

}  // namespace brisane::reinstall::testing
