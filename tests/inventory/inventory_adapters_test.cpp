// The Windows side of the inventories: VARIANT texts, the WMI session, installed memory and
// the storage adapter. Under Wine the services answer from the host or not at all; the tests
// ask only for a sensible answer or a clean failure, never for particular values.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>

#include "framework/thread.h"
#include "inventory/disk_manager.h"
#include "inventory/disk_texts.h"
#include "inventory/usb_disk_manager.h"
#include "inventory/variant_text.h"
#include "inventory/win_storage_system.h"
#include "inventory/wmi_session.h"

using namespace brisane::inventory;

namespace {

// A VARIANT owned for a test.
struct Variant {
  // The wrapped value. VariantInit leaves it as VT_EMPTY, and VariantClear in the destructor frees
  // any BSTR or SAFEARRAY the test stored in it, so arrays built below need no separate cleanup.
  VARIANT v;
  Variant() { ::VariantInit(&v); }
  ~Variant() { ::VariantClear(&v); }
};

// Builds a one-dimensional VT_BSTR SAFEARRAY whose first index is lowerBound. For example,
// {L"one", L"two"} with lowerBound 5 fills indices 5 and 6. Each item goes in as a temporary BSTR
// that is freed right away, because SafeArrayPutElement stores its own copy of a BSTR. The caller
// owns the array until a Variant takes it.
SAFEARRAY* StringArray(std::initializer_list<const wchar_t*> items, LONG lowerBound = 0) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(items.size()), lowerBound};
  SAFEARRAY* array = ::SafeArrayCreate(VT_BSTR, 1, &bound);
  LONG i = lowerBound;
  for (const wchar_t* item : items) {
    BSTR b = ::SysAllocString(item);
    ::SafeArrayPutElement(array, &i, b);
    ::SysFreeString(b);
    ++i;
  }
  return array;
}

// Same as StringArray, but for VT_I4 values, always starting at index 0; each value is copied in
// from the loop variable.
SAFEARRAY* IntArray(std::initializer_list<LONG> items) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(items.size()), 0};
  SAFEARRAY* array = ::SafeArrayCreate(VT_I4, 1, &bound);
  LONG i = 0;
  for (LONG item : items) {
    ::SafeArrayPutElement(array, &i, &item);
    ++i;
  }
  return array;
}

// Pre-fills the output with `before` and then converts, so a test can tell an untouched text
// (still "unchanged") from one the conversion wrote.
std::wstring TextOf(Variant& value, const std::wstring& before = L"unchanged") {
  std::wstring text = before;
  VariantToText(value.v, text);
  return text;
}

}  // namespace

TEST(VariantText, EachTypeItsText) {
  Variant s;
  V_VT(&s.v) = VT_BSTR;
  V_BSTR(&s.v) = ::SysAllocString(L"Intel(R) 处理器");
  EXPECT_EQ(TextOf(s), L"Intel(R) 处理器");

  Variant i4, ui1, ui4, yes, no;
  V_VT(&i4.v) = VT_I4;
  V_I4(&i4.v) = -42;
  V_VT(&ui1.v) = VT_UI1;
  V_UI1(&ui1.v) = 200;
  V_VT(&ui4.v) = VT_UI4;
  V_UI4(&ui4.v) = 4000000000u;
  V_VT(&yes.v) = VT_BOOL;
  V_BOOL(&yes.v) = VARIANT_TRUE;
  V_VT(&no.v) = VT_BOOL;
  // The expected "否" shows that only VARIANT_TRUE (-1) counts as true; another nonzero value such
  // as 1 does not.
  V_BOOL(&no.v) = 1;  // not VARIANT_TRUE
  EXPECT_EQ(TextOf(i4), L"-42");
  EXPECT_EQ(TextOf(ui1), L"200");
  EXPECT_EQ(TextOf(ui4), L"4000000000");
  EXPECT_EQ(TextOf(yes), L"是");
  EXPECT_EQ(TextOf(no), L"否");

  // A string array yields only its first element, counted from the array's own lower bound (index
  // 5 for `lowered`). An empty string array leaves the text alone. An integer array is joined with
  // commas and no spaces.
  Variant strings, lowered, emptyStrings, ints;
  V_VT(&strings.v) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&strings.v) = StringArray({L"first", L"second"});
  V_VT(&lowered.v) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&lowered.v) = StringArray({L"one", L"two"}, 5);
  V_VT(&emptyStrings.v) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&emptyStrings.v) = StringArray({});
  V_VT(&ints.v) = VT_ARRAY | VT_I4;
  V_ARRAY(&ints.v) = IntArray({1, 300, -2});
  EXPECT_EQ(TextOf(strings), L"first");
  EXPECT_EQ(TextOf(lowered), L"one");
  EXPECT_EQ(TextOf(emptyStrings), L"unchanged");
  EXPECT_EQ(TextOf(ints), L"1,300,-2");

  // `empty` keeps the VT_EMPTY set by VariantInit. It, VT_NULL and a type the conversion does not
  // handle, such as VT_R8, all leave the text as it was.
  Variant null, empty, real;
  V_VT(&null.v) = VT_NULL;
  V_VT(&real.v) = VT_R8;
  V_R8(&real.v) = 1.5;
  EXPECT_EQ(TextOf(null), L"unchanged");
  EXPECT_EQ(TextOf(empty), L"unchanged");
  EXPECT_EQ(TextOf(real), L"unchanged");
}

// The session lives entirely on a worker thread that is waited on for up to 60000 ms. `finished`
// proves the body ran to its end, which the ASSERT on the wait's result alone does not.
TEST(WmiSession, AnswersOrFailsCleanlyOnAWorkerThread) {
  bool finished = false;
  ASSERT_TRUE(brisane::fw::RunThreadAndWait(
      [&] {
        CWmiSession wmi;
        std::wstring caption = L"placeholder";
        // A result of 1 means an answer arrived, and it must not be empty. Any other result must
        // leave the text as it was, which covers hosts without WMI.
        const int got = wmi.Query(L"Win32_OperatingSystem", L"Caption", caption);
        if (got == 1) {
          EXPECT_FALSE(caption.empty());
        } else {
          EXPECT_EQ(caption, L"placeholder");
        }
        std::wstring missing = L"placeholder";
        // An unknown class must report 0 answers and must not touch the output.
        EXPECT_EQ(wmi.Query(L"Win32_NoSuchClassAnywhere", L"Name", missing), 0);
        EXPECT_EQ(missing, L"placeholder");

        std::wstring system = L"placeholder";
        wmi.GetSystemText(system, false);
        if (system != L"placeholder") {
          EXPECT_NE(system.find(L"64位"), std::wstring::npos) << "a 64-bit program runs on 64-bit Windows";
        }
        std::wstring form = L"placeholder";
        wmi.GetPartitionFormText(form);
        // Only emptiness is checked: the text may stay "placeholder" on failure or be replaced by
        // any non-empty text.
        EXPECT_FALSE(form.empty());
        // Prints what the host answered so the run can be inspected; nothing is asserted about
        // these values.
        std::printf("connected %d; system line \"%ls\"; partition form \"%ls\"\n", wmi.IsConnected(), system.c_str(),
                    form.c_str());
        finished = true;
      },
      60000));
  EXPECT_TRUE(finished);
}

// The thread enters a single-threaded apartment before the session exists, and the session must
// not end that initialisation when destroyed. The later CoInitializeEx returning S_FALSE shows COM
// is still up. The two CoUninitialize calls balance both initialisations, since S_FALSE also
// counts.
TEST(WmiSession, LeavesAnApartmentOfTheThreadAsItFoundIt) {
  bool stillInitialised = false;
  ASSERT_TRUE(brisane::fw::RunThreadAndWait(
      [&] {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        {
          CWmiSession wmi;  // cannot enter the multithreaded apartment here
          std::wstring text;
          wmi.Query(L"Win32_OperatingSystem", L"Caption", text);
        }
        // COM is still initialised on this thread: a second initialisation only counts up.
        stillInitialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_FALSE;
        ::CoUninitialize();
        ::CoUninitialize();
      },
      60000));
  EXPECT_TRUE(stillInitialised);
}

TEST(InstalledMemory, BothSourcesGiveASize) {
  // Both start at 1 so that a call which writes nothing is caught: an untouched 1 fails the
  // multiple-of-1024 check.
  std::uint64_t installed = 1, managed = 1;
  GetInstalledMemory(installed, false);
  GetInstalledMemory(managed, true);
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
  // The `true` source must equal the total physical memory reported by GlobalMemoryStatusEx
  // exactly. The `false` source only has to be a positive whole number of KiB.
  EXPECT_EQ(managed, status.ullTotalPhys);
  EXPECT_GT(installed, 0u);
  EXPECT_EQ(installed % 1024, 0u);
}

// Runs on the machine's real devices, so only consistency is required. The interface count is at
// most 64 and equals the interface list's length, and there are no more disks than interfaces.
// Disks are in ascending number order, partitions are numbered from 1 with paths from
// PartitionPath, and letters have two characters, such as "C:".
TEST(WinStorage, RealInventoriesGiveConsistentResultsOrNone) {
  StorageSystem& storage = MachineStorage();
  CDiskManager disks(storage);
  disks.Refresh();
  EXPECT_LE(disks.m_nInterfaceCount, 64);
  EXPECT_EQ(static_cast<std::size_t>(disks.m_nInterfaceCount), disks.m_arrInterfaces.size());
  EXPECT_LE(disks.m_arrDisks.size(), disks.m_arrInterfaces.size());
  for (std::size_t i = 1; i < disks.m_arrDisks.size(); ++i)
    EXPECT_LE(disks.m_arrDisks[i - 1].m_nNumber, disks.m_arrDisks[i].m_nNumber);
  for (const auto& part : disks.m_arrPartitions) {
    EXPECT_NE(part.m_nPartitionNumber, 0u);
    EXPECT_EQ(part.m_strPartitionPath, PartitionPath(part.m_nDiskNumber, part.m_nPartitionNumber));
  }
  for (const auto& letter : disks.m_arrLetters) EXPECT_EQ(letter.m_strLetter.size(), 2u);

  CUsbDiskManager usb(storage);
  usb.RefreshUsb();
  // The USB inventory over the same storage may hold only disks on the USB bus.
  for (const auto& disk : usb.m_arrDisks) EXPECT_EQ(disk.m_nBusType, kBusTypeUsb);
  std::printf("disks %zu, letters %zu, partitions %zu, USB disks %zu\n", disks.m_arrDisks.size(),
              disks.m_arrLetters.size(), disks.m_arrPartitions.size(), usb.m_arrDisks.size());
}

// Assumes the host has a fixed C: drive and no Q: drive, so Q: reports no root directory and has
// no free space to read.
TEST(WinStorage, VolumeAndFileQueries) {
  WinStorageSystem storage;
  const auto roots = storage.LogicalDriveRoots();
  ASSERT_FALSE(roots.empty());
  EXPECT_NE(std::find(roots.begin(), roots.end(), L"C:\\"), roots.end());
  EXPECT_EQ(storage.DriveType(L"C:\\"), kDriveFixed);
  EXPECT_EQ(storage.DriveType(L"Q:\\"), kDriveNoRootDir);

  std::wstring label = L"keep", fs = L"keep";
  // VolumeNames may fail on some hosts; only when it succeeds must a file system name be filled
  // in.
  if (storage.VolumeNames(L"C:\\", label, fs)) {
    EXPECT_FALSE(fs.empty());
  }
  std::uint64_t free = 0;
  EXPECT_TRUE(storage.FreeBytesAvailable(L"C:\\", free));
  EXPECT_FALSE(storage.FreeBytesAvailable(L"Q:\\", free));

  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  // kernel32.dll in the system folder serves as a file sure to exist and to carry a version
  // resource. Its product version must start with a digit and contain exactly three dots.
  const std::wstring kernel32 = std::wstring(system) + L"\\kernel32.dll";
  EXPECT_TRUE(storage.FileExists(kernel32));
  EXPECT_FALSE(storage.FileExists(system));  // a folder is not a file
  const auto version = storage.ProductVersion(kernel32);
  ASSERT_TRUE(version);
  EXPECT_TRUE(std::iswdigit((*version)[0]));
  EXPECT_EQ(std::count(version->begin(), version->end(), L'.'), 3);
  EXPECT_FALSE(storage.ProductVersion(std::wstring(system) + L"\\no-such-file.dll"));

  // A whole disk that does not exist cannot be read.
  std::uint8_t sector[kSectorSize];
  EXPECT_FALSE(storage.ReadFirstSector(99, sector));
}

// With -1 and drive "C:", the chooser falls back to a folder named `name` in the root of that
// drive. It reports kStorageSystemDrive and creates the folder, which the test then removes. The
// process id in the name keeps concurrent runs apart.
TEST(WinStorage, StorageFolderFallsBackToTheSystemDrive) {
  WinStorageSystem storage;
  CDiskManager disks(storage);
  const std::wstring name = L"BrisaneInventoryTest" + std::to_wstring(::GetCurrentProcessId());
  int outcome = -1;
  const std::wstring folder = disks.ChooseStorageFolder(name, -1, 8192.0, L"C:", outcome);
  EXPECT_EQ(outcome, kStorageSystemDrive);
  EXPECT_EQ(folder, L"C:\\" + name);
  EXPECT_TRUE(storage.PathExists(folder));
  EXPECT_TRUE(::RemoveDirectoryW(folder.c_str()));

  // A drive that does not exist: not even the fallback can be made.
  const std::wstring none = disks.ChooseStorageFolder(name, -1, 8192.0, L"Q:", outcome);
  // On a missing drive nothing can be created: the outcome is kStorageNone and the returned path
  // does not exist.
  EXPECT_EQ(outcome, kStorageNone);
  EXPECT_FALSE(storage.PathExists(none));
}
