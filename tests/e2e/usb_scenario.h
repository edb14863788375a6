// Shared steps of the USB maker scenarios on the usb-boot machine: the page opened with what
// the start-up collection leaves (the download folder holding the demo catalogue's
// environments, the disk-list message), message boxes read, the tool log as short lines.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "resources/wide_text.h"

namespace brisane::e2e::usb {

using resources::WideToUtf8;  // for messages of failed checks

inline constexpr UINT kNavUsb = 10105;
inline constexpr UINT kUsbPage = 131;
inline constexpr UINT kIncludeFixed = 1020, kMakeDisk = 10601, kDiskList = 10604, kDiskTool = 10605,
                      kCheckVolume = 10606, kHotkeys = 10607, kLocalBoot = 10609, kScheme0 = 10610, kToolsMenu = 10614,
                      kMenuTool1 = 10615, kMenuTool2 = 10616, kSecondFlow = 10617, kBusy = 10622, kStatus1 = 10623,
                      kStatus2 = 10624;

inline bool Has(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// The message box's text (its window text) and its buttons; empty when none is shown.
inline std::wstring BoxText(const SimSession& sim) {
  std::wstring texts;
  for (HWND box : sim.OtherWindows()) {
    wchar_t title[1024] = {};
    ::GetWindowTextW(box, title, 1024);
    texts += std::wstring(title) + L"\n";
    for (const std::wstring& t : SimSession::TextsBelow(box)) texts += t + L"\n";
  }
  return texts;
}

inline int ListCount(const SimSession& sim) {
  return static_cast<int>(::SendMessageW(sim.Control(kDiskList), LB_GETCOUNT, 0, 0));
}

// Goes to the USB page once its navigation button is enabled; false when it did not show.
inline bool ShowUsbPage(const SimSession& sim) {
  return SimSession::WaitUntil([&] { return sim.Enabled(kNavUsb); }) && sim.Click(kNavUsb) &&
         SimSession::WaitUntil([&] { return sim.ShownPage() == static_cast<int>(kUsbPage); });
}

// Shows the USB page once the home page's start-up collection has ended; the demo
// catalogue's environments (the test environment) are put in the download folder and taken
// as checked, the first one `firstEnvironmentMiB` large when given (a copy long enough to be
// seen). The list must show `listed` disks; row `row` is chosen. Returns the download
// folder, empty on failure.
inline std::filesystem::path OpenUsbPage(SimSession& sim, std::uintmax_t firstEnvironmentMiB = 0, int listed = 1,
                                         int row = 0) {
  if (!sim.Started() || !WaitForStartupCollection(sim)) return {};
  const int place = sim.Field(sim::kFieldDownloadPlace);
  if (place != 1 && place != 3) return {};
  const std::filesystem::path downloads(place == 1 ? L"D:\\BrisaneDown" : L"C:\\BrisaneDown");
  std::filesystem::create_directories(downloads);
  for (const wchar_t* name : {L"brs7pe.wim", L"brs8pe.wim", L"brs10pe.wim"}) {
    std::filesystem::copy_file(std::filesystem::path(sim.RunFolder()) / L"demo" / L"files" / name, downloads / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  if (firstEnvironmentMiB) std::filesystem::resize_file(downloads / L"brs7pe.wim", firstEnvironmentMiB << 20);
  if (sim.SetEnvironmentsFound() != 3) return {};
  if (!ShowUsbPage(sim)) return {};
  if (!SimSession::WaitUntil([&] { return ListCount(sim) == listed; })) return {};  // the removable disks
  ::SendMessageW(sim.Control(kDiskList), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  return downloads;
}

// The disk tools' runs from `first` on as "<file name> <arguments>", with their exit codes
// (the start-up's own runs may fall in between).
inline std::vector<std::pair<std::string, int>> RunsFrom(const SimSession& sim, size_t first) {
  std::vector<std::pair<std::string, int>> runs;
  const std::vector<ToolRun> log = sim.ToolLog();
  for (size_t i = first; i < log.size(); ++i) {
    const size_t slash = log[i].program.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? log[i].program : log[i].program.substr(slash + 1);
    bool diskTool = false;
    for (const wchar_t* tool : {L"gdisk.exe", L"bootice.exe", L"imgtool.exe", L"packtool.exe", L"isotool.exe"})
      diskTool = diskTool || ::lstrcmpiW(name.c_str(), tool) == 0;
    if (diskTool) runs.emplace_back(WideToUtf8(name) + " " + WideToUtf8(log[i].arguments), log[i].exitCode);
  }
  return runs;
}

// Runs as lines "<run> -> <exit code>", for the messages of failed checks.
inline std::string RunsText(const std::vector<std::pair<std::string, int>>& runs) {
  std::string all;
  for (const auto& run : runs) all += run.first + " -> " + std::to_string(run.second) + "\n";
  return all;
}

// Clicks `button` and answers the question with yes; empty once the progress view shows,
// otherwise what went wrong.
inline std::wstring StartAndAnswer(const SimSession& sim, UINT button) {
  // The question names the stick (its text may come a moment after its window).
  if (!sim.Click(button) || !SimSession::WaitUntil([&] { return Has(BoxText(sim), L"SanDisk Ultra"); }))
    return L"no question naming the stick: " + BoxText(sim);
  sim.AnswerMessageBox();  // yes
  if (!SimSession::WaitUntil([&] { return sim.Visible(kBusy); }, 30000)) return L"no progress view";
  return {};
}

// The run's message once it shows (left unanswered); otherwise what the status line says.
inline std::wstring WaitForRunEnd(const SimSession& sim) {
  if (!SimSession::WaitUntil([&] { return !BoxText(sim).empty(); }, 400000)) return L"no end: " + sim.Text(kStatus1);
  return BoxText(sim);
}

// StartAndAnswer, then waits for the run's message, which it returns (answered). The
// progress view is photographed as `progressShot` when given, once the status line
// satisfies `showing`.
template <typename Showing>
std::wstring RunAndAnswer(const SimSession& sim, UINT button, const wchar_t* progressShot, Showing showing) {
  if (const std::wstring failed = StartAndAnswer(sim, button); !failed.empty()) return failed;
  if (progressShot) {
    EXPECT_TRUE(SimSession::WaitUntil([&] { return showing(sim.Text(kStatus1)); }, 60000))
        << WideToUtf8(sim.Text(kStatus1));
    sim.Screenshot(progressShot);
  }
  return WaitForRunEnd(sim);
}

}  // namespace brisane::e2e::usb
