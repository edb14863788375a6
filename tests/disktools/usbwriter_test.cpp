// The windowed writing tool, steered the way the USB page steers it: find its window, read its
// children by class, pick the method and disk, press start, confirm, watch the status line.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/block_device.h"
#include "core/fat.h"
#include "core/iso9660.h"
#include "core/mbr.h"
#include "core/mbr_code.h"
#include "support/test_paths.h"

namespace brisane::disktools {
namespace {

namespace fs = std::filesystem;

// Found carries the search key into the EnumWindows callback through its LPARAM and brings the
// match back in hwnd, which stays null until a window of that process, class and title is seen.
struct Found {
  DWORD pid;
  const wchar_t* cls;
  const wchar_t* title;
  HWND hwnd = nullptr;
};

// A top-level window of the process with that class and title, as the USB page looks for it.
HWND FindWindowOf(DWORD pid, const wchar_t* cls, const wchar_t* title) {
  Found f{pid, cls, title};
  // Up to 100 passes with a 200 ms sleep after each miss, so a window that appears within about 20
  // seconds is found; otherwise nullptr is returned.
  for (int i = 0; i < 100 && !f.hwnd; ++i) {
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
          auto* f = reinterpret_cast<Found*>(lp);
          DWORD pid = 0;
          wchar_t cls[64] = {}, title[128] = {};
          GetWindowThreadProcessId(h, &pid);
          GetClassNameW(h, cls, 64);
          GetWindowTextW(h, title, 128);
          // Class and title compare without case; a title longer than 127 characters is cut by the
          // buffer and cannot match.
          if (pid == f->pid && _wcsicmp(cls, f->cls) == 0 && _wcsicmp(title, f->title) == 0) {
            f->hwnd = h;
            // FALSE stops enumeration at the first match; EnumWindows then returns failure, which
            // is ignored because only f.hwnd is checked.
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    if (!f.hwnd) Sleep(200);
  }
  return f.hwnd;
}

// Each list keeps controls in the order EnumChildWindows visits them, and RunSteered picks
// controls by that index.
struct Children {
  std::vector<HWND> combos, buttons, statics;
};

Children ChildrenOf(HWND parent) {
  Children c;
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Children*>(lp);
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        // Controls of other classes are dropped; EnumChildWindows also visits nested descendants,
        // so they are counted too.
        if (_wcsicmp(cls, L"ComboBox") == 0) c->combos.push_back(h);
        if (_wcsicmp(cls, L"Button") == 0) c->buttons.push_back(h);
        if (_wcsicmp(cls, L"Static") == 0) c->statics.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&c));
  return c;
}

std::wstring TextOf(HWND h) {
  wchar_t text[256] = {};
  GetWindowTextW(h, text, 256);
  return text;
}

class UsbWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(brisane::test::MakeScratchFolder(L"usbwriter"));
    fs::create_directories(dir_ / "stage" / "EFI" / "BOOT");
    fs::create_directories(dir_ / "stage" / "boot");
    // The 7000-byte loader is later read back from the stick's FAT volume and compared byte for
    // byte.
    loader_.assign(7000, 'L');
    std::ofstream(dir_ / "stage" / "EFI" / "BOOT" / "BOOTX64.EFI", std::ios::binary) << loader_;
    // A 512-byte sector of 0x90 with a jump at the start and the 0x55 0xAA signature at the end
    // becomes the ISO's BIOS boot file; the stick test expects byte 100 of the written boot sector
    // to still be 0x90.
    std::string sector(512, '\x90');
    sector[0] = '\xEB';
    sector[1] = '\x58';
    sector[510] = '\x55';
    sector[511] = '\xAA';
    std::ofstream(dir_ / "stage" / "boot" / "bsect.bin", std::ios::binary) << sector;
    std::string error;
    IsoOptions options;
    options.volumeLabel = "TEST";
    options.biosBootFile = "boot/bsect.bin";
    ASSERT_TRUE(WriteIsoImage(dir_ / "stage", options, dir_ / "image.iso", error)) << error;
    // stick.img is created empty and grown to 64 MiB (64 << 20 bytes), so its first sector reads
    // as zeros until something writes it.
    std::ofstream(dir_ / "stick.img", std::ios::binary).close();
    fs::resize_file(dir_ / "stick.img", 64ull << 20);
  }
  void TearDown() override {
    // nullptr deletes the variable so one test's map does not reach the next test.
    SetEnvironmentVariableW(L"BRISANE_DISK_MAP", nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the tool on the image with this map and steers it; returns the final status text.
  std::wstring RunSteered(const std::string& map) {
    std::ofstream(dir_ / "disks.map", std::ios::binary) << map;
    // CreateProcessW is given a null environment, so the child inherits this variable and reads
    // the map written just above.
    SetEnvironmentVariableW(L"BRISANE_DISK_MAP", (dir_ / "disks.map").wstring().c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path tool = fs::path(self).parent_path() / "usbwriter.exe";
    // Both paths are quoted so spaces in the scratch folder do not split arguments; command.data()
    // is passed because CreateProcessW needs a writable buffer.
    std::wstring command = L"\"" + tool.wstring() + L"\" \"" + (dir_ / "image.iso").wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return L"not started";
    std::wstring status = L"no window";
    HWND main = FindWindowOf(pi.dwProcessId, L"BrisaneUsbWriter", L"Brisane 启动盘写入工具");
    if (main) {
      const Children c = ChildrenOf(main);
      EXPECT_EQ(c.combos.size(), 4u);
      EXPECT_EQ(c.buttons.size(), 6u);
      if (c.combos.size() == 4 && c.buttons.size() == 6) {
        wchar_t item[64] = {};
        SendMessageW(c.combos[3], WM_GETTEXT, 64, reinterpret_cast<LPARAM>(item));
        EXPECT_EQ(std::wstring(item).substr(0, 3), L"E:\\");
        // Selects index 4 in the third combo and index 0 in the first, then clicks the fourth
        // button to start.
        SendMessageW(c.combos[2], CB_SETCURSEL, 4, 0);
        SendMessageW(c.combos[0], CB_SETCURSEL, 0, 0);
        SendMessageW(c.buttons[3], BM_CLICK, 0, 0);
        HWND confirm = FindWindowOf(pi.dwProcessId, L"BrisaneUsbWriterConfirm", L"确认写入");
        EXPECT_NE(confirm, nullptr);
        // at() throws if the confirmation window has no button.
        if (confirm) SendMessageW(ChildrenOf(confirm).buttons.at(0), BM_CLICK, 0, 0);
        HWND line = c.statics.back();
        // Polls about a minute (600 × 100 ms), stopping on the success text or once the fifth
        // button is disabled; the status is read again afterwards so the last text is returned.
        for (int i = 0; i < 600; ++i) {
          status = TextOf(line);
          if (status == L"写入成功" || !IsWindowEnabled(c.buttons[4])) break;
          Sleep(100);
        }
        status = TextOf(line);
      }
      PostMessageW(main, WM_CLOSE, 0, 0);
    }
    // After WM_CLOSE the tool gets 20 seconds to exit before it is terminated.
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return status;
  }

  fs::path dir_;
  std::string loader_;
};

TEST_F(UsbWriterTest, MakesABootableStickFromTheIsoImage) {
  // The removable stick.img gets letter E:, which RunSteered expects at the start of the fourth
  // combo's text.
  const std::wstring status = RunSteered("0 fixed system system.img\n1 removable stick.img\nletter E: 1 1\n");
  ASSERT_EQ(status, L"写入成功");
  std::string error;
  auto disk = OpenImageFile(dir_ / "stick.img", false, error);
  ASSERT_TRUE(disk) << error;
  Mbr mbr;
  ASSERT_TRUE(ReadMbr(*disk, mbr));
  EXPECT_EQ(mbr.entries[0].status, kActive);
  EXPECT_EQ(mbr.entries[0].first, 2048u);
  EXPECT_EQ(std::memcmp(mbr.code.data(), kSyslinuxMbr, sizeof kSyslinuxMbr), 0);
  // The FAT volume is opened over the first partition's start and length only.
  RegionDevice volume(*disk, mbr.entries[0].first, mbr.entries[0].sectors);
  FatVolume fat;
  ASSERT_TRUE(fat.Open(volume, error)) << error;
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(fat.ReadFile("EFI/BOOT/BOOTX64.EFI", data, error)) << error;
  EXPECT_EQ(std::string(data.begin(), data.end()), loader_);
  std::uint8_t boot[512];
  ASSERT_TRUE(volume.Read(0, 1, boot));
  EXPECT_EQ(boot[100], 0x90);  // the image's boot code, past the kept BPB
}

TEST_F(UsbWriterTest, RefusesTheSystemDiskAndSaysSo) {
  // Here the stick itself is marked as system, so the run must fail with a message naming the
  // running system.
  const std::wstring status = RunSteered("1 removable system stick.img\nletter E: 1 1\n");
  EXPECT_EQ(status.rfind(L"写入失败", 0), 0u) << std::string(status.begin(), status.end());
  EXPECT_NE(status.find(L"running system"), std::wstring::npos);
  std::ifstream in(dir_ / "stick.img", std::ios::binary);
  std::vector<char> first(512);
  in.read(first.data(), 512);
  // All 512 bytes still zero shows the first sector was never written.
  EXPECT_EQ(std::count(first.begin(), first.end(), 0), 512);  // untouched
}

}  // namespace
}  // namespace brisane::disktools
