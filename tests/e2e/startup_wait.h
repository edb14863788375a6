// Helpers for scenarios that meet the program's start-up: waiting for the home page's collection
// to end, the way from the home page to the chosen image, putting installer environments on
// disk before it starts, and reading its message boxes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "app/hub_rules.h"
#include "app/main_window.h"
#include "app/pages/osinfo_dlg.h"
#include "app/pages/osinfo_rules.h"
#include "catalogue/os_list_ctrl.h"
#include "e2e/driver/sim_driver.h"
#include "state/app_state.h"
#include "util/file_digest.h"
#include "util/ini_file.h"

namespace brisane::e2e {

// The home page's collection has ended: its status line is shown (the offer is made) and
// personal data is offered (the offer's last message). False when it did not end in time.
inline bool WaitForStartupCollection(const SimSession& sim, DWORD timeoutMs = 90000) {
  return SimSession::WaitUntil(
      [&] {
        return ::IsWindowVisible(sim.Control(pages::kTemplateHome, COsinfoDlg::kIdStatus)) &&
               ::IsWindowEnabled(sim.Control(app::kNavData));
      },
      timeoutMs);
}

// The home page's reinstall button (立即重装系统) is enabled once the start-up collection has
// ended with a catalogue; it is clicked, and the selection page shows. Fails naming the step
// that did not come.
inline ::testing::AssertionResult OpenTheSelection(const SimSession& sim) {
  if (!SimSession::WaitUntil([&] { return sim.Enabled(COsinfoDlg::kIdOnline); }, 90000))
    return ::testing::AssertionFailure() << "the reinstall button is not enabled after the start-up collection"
                                         << " (catalogue " << sim.Field(sim::kFieldCatalogueOk) << ")";
  if (!sim.Click(COsinfoDlg::kIdOnline)) return ::testing::AssertionFailure() << "the reinstall button takes no click";
  if (!SimSession::WaitUntil([&] { return sim.ShownPage() == pages::kTemplateOsSelect; }))
    return ::testing::AssertionFailure() << "no selection page after the reinstall button, page " << sim.ShownPage();
  return ::testing::AssertionSuccess();
}

// Clicks the install button of the selection list's first row, as the mouse would. The rows
// are made a moment after the page shows.
inline ::testing::AssertionResult ChooseFirstRow(const SimSession& sim) {
  const UINT id = CMyOsListCtrl::kButtonBaseId + 1;
  HWND list = nullptr, row = nullptr;
  if (!SimSession::WaitUntil([&] {
        list = sim.Control(pages::kTemplateOsSelect, CMyOsListCtrl::kListId);
        row = list ? ::GetDlgItem(list, static_cast<int>(id)) : nullptr;
        return row != nullptr;
      }))
    return ::testing::AssertionFailure() << "the selection list has no rows (catalogue "
                                         << sim.Field(sim::kFieldCatalogueOk) << ")";
  ::PostMessageW(list, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(row));
  return ::testing::AssertionSuccess();
}

// Waits for the download page; fails naming the page shown instead.
inline ::testing::AssertionResult WaitForTheDownloadPage(const SimSession& sim) {
  if (!SimSession::WaitUntil([&] { return sim.ShownPage() == pages::kTemplateDownload; }))
    return ::testing::AssertionFailure() << "no download page after the choice, page " << sim.ShownPage();
  return ::testing::AssertionSuccess();
}

// The user's way to a download from the start: the reinstall button, the first row of the
// selection as it opens, and the download page.
inline ::testing::AssertionResult ChooseTheFirstImage(const SimSession& sim) {
  if (auto opened = OpenTheSelection(sim); !opened) return opened;
  if (auto chosen = ChooseFirstRow(sim); !chosen) return chosen;
  return WaitForTheDownloadPage(sim);
}

// Installer environments in the download folder with their digests recorded, as a finished
// download leaves them (for runs without a catalogue, whose start-up looks for them there):
// `suffixes` after the program's name prefix, e.g. L"10pe". False when one could not be put.
inline bool PutEnvironmentsOnDisk(const std::wstring& folder, std::initializer_list<const wchar_t*> suffixes) {
  CBrisaneApp app;  // the program's own names and keys
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring records = folder + L"\\" + app::DigestFileName(app.m_strNamePrefix);
  for (const wchar_t* suffix : suffixes) {
    const std::wstring key = app.m_strNamePrefix + suffix;
    const std::wstring file = folder + L"\\" + key + L".wim";
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring body = L"installer environment " + key;
    DWORD written = 0;
    const BOOL wrote =
        ::WriteFile(h, body.data(), static_cast<DWORD>(body.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(h);
    const std::wstring digest = FileMd5Hex(file.c_str());
    if (!wrote || digest.empty()) return false;
    if (!::WritePrivateProfileStringW(app::DigestSection(app.m_strNamePrefix).c_str(), key.c_str(),
                                      EncryptText(digest, app.m_strIniPassword).c_str(), records.c_str()))
      return false;
  }
  return true;
}

// The texts of the program's message boxes shown now, one per line.
inline std::wstring MessageBoxTexts(const SimSession& sim) {
  std::wstring text;
  for (HWND box : sim.OtherWindows()) {
    for (const std::wstring& line : SimSession::TextsBelow(box)) text += line + L"\n";
  }
  return text;
}

// Waits for a message box of the program that says `words` (its texts may come a moment
// after its window); `seen` gets the boxes' texts at the end, what showed instead when none did.
inline bool BoxSays(const SimSession& sim, const wchar_t* words, DWORD timeoutMs = 30000,
                    std::wstring* seen = nullptr) {
  std::wstring text;
  const bool found = SimSession::WaitUntil(
      [&] {
        text = MessageBoxTexts(sim);
        return text.find(words) != std::wstring::npos;
      },
      timeoutMs);
  if (seen) *seen = text;
  return found;
}

// Waits for one of the program's message boxes with its message filled in and gives the texts
// of the boxes then shown; empty when none came in time. A window that comes and goes on the
// way (a tool tip) is not taken for it.
inline std::wstring WaitForMessageBox(const SimSession& sim, DWORD timeoutMs = 60000) {
  std::wstring texts;
  SimSession::WaitUntil(
      [&] {
        for (HWND box : sim.OtherWindows()) {
          wchar_t message[2] = {};
          if (::GetDlgItem(box, static_cast<int>(SimSession::kMessageBoxFirstButton)) &&
              ::GetWindowTextW(box, message, 2) > 0) {
            texts = MessageBoxTexts(sim);
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return texts;
}

}  // namespace brisane::e2e
