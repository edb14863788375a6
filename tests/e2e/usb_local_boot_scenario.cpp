// The USB maker's local boot entry on the simulated UEFI laptop: the button fetches the USB
// installer environment from the demo catalogue, copies it to the system drive and adds it to
// the boot menu of the ESP's store (edited through the letter the ESP gets for the while);
// the same button then takes the entry and the copy away again.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bcd_store.h"
#include "e2e/boot_files.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "e2e/usb_scenario.h"

namespace {

using brisane::e2e::ReadBytes;
using brisane::e2e::SimSession;
using brisane::e2e::StoreAt;
using namespace brisane::e2e::usb;

const std::string kWindows = brisane::e2e::kEspWindowsEntry;

std::wstring EspStore() {
  return brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI\\Microsoft\\Boot\\BCD";
}

void WriteEspStore() {
  std::error_code ignored;
  std::filesystem::remove_all(brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI", ignored);
  brisane::e2e::WriteBytes(EspStore(), brisane::e2e::EspStoreOfWindows10());
}

// The loader entries of the store that start an environment copied to the system drive.
std::vector<std::string> LocalEntries(const bcdsim::BcdStore& store) {
  std::vector<std::string> ids;
  for (const bcdsim::BcdObject& object : store.objects) {
    const std::string* device = object.Find("device");
    if (object.type == bcdsim::kTypeOsLoader && device && device->rfind("ramdisk=[C:]", 0) == 0)
      ids.push_back(object.id);
  }
  return ids;
}

// Clicks the local-boot button and returns the message that ends the run (answered).
std::wstring ToggleAndWait(const SimSession& sim, const wchar_t* shot) {
  EXPECT_TRUE(sim.Click(kLocalBoot));
  std::wstring seen;
  SimSession::WaitUntil(
      [&] {
        seen = BoxText(sim);
        return seen.find(L"本地启动") != std::wstring::npos;
      },
      180000);
  sim.Screenshot(shot, true);
  sim.AnswerMessageBox();
  SimSession::WaitUntil([&] { return sim.OtherWindows().empty(); });
  return seen;
}

TEST(UsbLocalBoot, InstalledThenRemovedOnTheEspStore) {
  WriteEspStore();
  std::error_code ignored;
  for (const wchar_t* name :
       {L"D:\\BrisaneDown\\brs7pe.wim", L"D:\\BrisaneDown\\brs8pe.wim", L"D:\\BrisaneDown\\brs10pe.wim"})
    std::filesystem::remove(name, ignored);

  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  ASSERT_TRUE(ShowUsbPage(sim));

  // Installed: the environment fetched, copied to C: and in the boot menu, not started by default.
  const std::wstring installed = ToggleAndWait(sim, L"usb-local-boot-installed");
  ASSERT_NE(installed.find(L"本地启动已安装"), std::wstring::npos) << WideToUtf8(installed);
  std::string error;
  const bcdsim::BcdStore store = StoreAt(EspStore(), &error);
  ASSERT_TRUE(error.empty()) << error;
  const std::vector<std::string> entries = LocalEntries(store);
  ASSERT_EQ(entries.size(), 1u) << bcdsim::FormatStore(store);
  const bcdsim::BcdObject* manager = store.Find("{bootmgr}");
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->Find("displayorder"), nullptr);
  EXPECT_NE(manager->Find("displayorder")->find(entries[0]), std::string::npos) << "in the boot menu";
  EXPECT_EQ(*manager->Find("default"), kWindows) << "Windows stays the default";
  const std::string* device = store.Find(entries[0])->Find("device");
  const std::string copy = device->substr(std::string("ramdisk=[C:]").size(), device->find(',') - 12);
  std::wstring wideCopy(copy.begin(), copy.end());
  const std::string environment = ReadBytes(L"C:" + wideCopy);
  EXPECT_GT(environment.size(), 1000000u) << copy;
  bool downloaded = false;
  for (const wchar_t* name : {L"brs7pe.wim", L"brs8pe.wim", L"brs10pe.wim"}) {
    const std::wstring served = sim.RunFolder() + L"\\demo\\files\\" + name;
    if (std::filesystem::exists(std::wstring(L"D:\\BrisaneDown\\") + name))
      downloaded = downloaded || ReadBytes(served) == environment;
  }
  EXPECT_TRUE(downloaded) << "the copy is the environment the catalogue offers";

  // Removed: the store is as it was, the copy gone.
  const std::wstring removed = ToggleAndWait(sim, L"usb-local-boot-removed");
  EXPECT_NE(removed.find(L"本地启动已卸载"), std::wstring::npos) << WideToUtf8(removed);
  const bcdsim::BcdStore after = StoreAt(EspStore(), &error);
  EXPECT_TRUE(LocalEntries(after).empty()) << bcdsim::FormatStore(after);
  EXPECT_FALSE(std::filesystem::exists(L"C:" + wideCopy));
  EXPECT_EQ(*after.Find("{bootmgr}")->Find("displayorder"), kWindows);

  // Every boot-configuration run refused: the user is told, nothing stays, the button still
  // offers the installation.
  const std::string storeBefore = ReadBytes(EspStore());
  const std::wstring caption = sim.Text(kLocalBoot);
  sim.ScriptTool(L"bcdedit.exe", L"*", 1);
  const std::wstring refused = ToggleAndWait(sim, L"usb-local-boot-refused");
  EXPECT_NE(refused.find(L"本地启动安装失败"), std::wstring::npos) << WideToUtf8(refused);
  EXPECT_EQ(refused.find(L"本地启动已安装"), std::wstring::npos) << WideToUtf8(refused);
  EXPECT_EQ(sim.Text(kLocalBoot), caption) << "the button still offers the installation";
  EXPECT_FALSE(std::filesystem::exists(L"C:\\brs")) << "no local boot marker";
  EXPECT_FALSE(std::filesystem::exists(L"C:" + wideCopy)) << "no copy on the system drive";
  EXPECT_EQ(ReadBytes(EspStore()), storeBefore) << "the store as it was";
  EXPECT_TRUE(sim.Close());
}

}  // namespace
