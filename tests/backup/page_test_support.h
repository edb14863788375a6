// What the page tests share: a host window standing in for the main window, a message
// loop to wait in, files, and a fixture with the application object, the user's folders
// and the download folder under a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/data_copy.h"
#include "framework/dialog.h"
#include "framework/handles.h"
#include "pages/hub_messages.h"
#include "state/app_state.h"
#include "support/message_pump.h"
#include "support/screen_picture.h"
#include "support/test_paths.h"
#include "util/file_helpers.h"

namespace backup_test {

using brisane::fw::UniqueFile;

// The main window's stand-in: a popup that records the hub messages the pages send it.
class Host : public brisane::fw::Dialog {
 public:
  Host() : Dialog(900, Frame()) {
    for (UINT message : {kMsgChainStep, kMsgEnvironmentChoice, kMsgRestartNow}) {
      OnMessage(message, [this, message](WPARAM w, LPARAM l) {
        received.push_back({message, w, l});
        // The main window takes a restart unless it is closing.
        return LRESULT{message == kMsgRestartNow && restartTaken ? 1 : 0};
      });
    }
  }
  struct Received {
    UINT message;
    WPARAM w;
    LPARAM l;
  };
  std::vector<Received> received;
  bool restartTaken = true;

 private:
  static brisane::fw::DialogFrame Frame() {
    brisane::fw::DialogFrame frame;
    frame.style = WS_POPUP | WS_VISIBLE;
    frame.cxDlu = 540;
    frame.cyDlu = 330;
    return frame;
  }
};

using brisane::test::PumpFor;
using brisane::test::PumpUntil;

inline std::string Read(const std::wstring& path) {
  return brisane::test::ReadFileBytes(path);
}

inline bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void Write(const std::wstring& path, const std::string& bytes, DWORD attributes = 0) {
  ASSERT_TRUE(brisane::test::WriteFileBytes(path, bytes, attributes)) << path;
}

inline std::wstring g_userRoot;
inline std::wstring TestUserFolder(int kind) {
  return JoinPath(g_userRoot, DataKindOf(kind).subfolder);
}

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of its own each time: a page's worker may still hold a file of the last test.
    root_ = brisane::test::MakeScratchFolder(L"backup-pages-" + MakeRandomName());
    ASSERT_TRUE(Exists(root_));
    g_userRoot = JoinPath(root_, L"用户");
    SetUserFolderLookup(&TestUserFolder);
    app_.m_strDownloadDir = JoinPath(root_, L"BrisaneDown");
    app_.m_nDownloadPlace = 1;
    MakeFolderTree(app_.m_strDownloadDir);
    ASSERT_TRUE(host_.Create(nullptr));
  }
  void TearDown() override {
    SetUserFolderLookup(nullptr);
    DeleteDirectoryTree(root_.c_str());
  }

  void Click(HWND page, UINT id) {
    ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
  }
  void Check(HWND page, UINT id, bool checked) {
    ::SendDlgItemMessageW(page, static_cast<int>(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  bool IsTicked(HWND page, UINT id) {
    return ::SendDlgItemMessageW(page, static_cast<int>(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  // Message boxes answered at once; each text recorded with its type.
  struct Asked {
    UINT type;
    std::wstring text;
  };
  std::function<int(UINT, const std::wstring&)> Recorder(int answer = IDOK) {
    return [this, answer](UINT type, const std::wstring& text) {
      asked_.push_back({type, text});
      return answer;
    };
  }

  CBrisaneApp app_;
  Host host_;
  std::wstring root_;
  std::vector<Asked> asked_;
};

}  // namespace backup_test

namespace backup_test {

// Saves what the screen shows of `window` as a 24-bit BMP file (for the page screenshots);
// false, with the test failed and the page named, when the shot shows nothing.
inline bool SaveWindowPicture(HWND window, const std::wstring& path) {
  PumpFor(1500);  // let the page paint
  RECT rc;
  ::GetWindowRect(window, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
  ::SelectObject(memory, old);
  const std::string whyBlank =
      brisane::shots::WhyBlank(brisane::shots::ReadPicture(memory, bitmap, w, h), {0, 0, w, h}, {0, 0, w, h});
  const DWORD rowBytes = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + rowBytes * h;
  bool ok = false;
  {
    UniqueFile out(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ok = out && ::WriteFile(out.Get(), &file, sizeof file, &written, nullptr) &&
         ::WriteFile(out.Get(), &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr) &&
         ::WriteFile(out.Get(), bits, rowBytes * h, &written, nullptr);
  }
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  if (!whyBlank.empty()) ADD_FAILURE() << "the screenshot " << path << " is blank: " << whyBlank;
  return ok && whyBlank.empty();
}

// The folder named by BRISANE_PAGE_SHOTS, or empty: screenshots are taken only on request.
inline std::wstring ShotFolder() {
  wchar_t folder[MAX_PATH] = {};
  return ::GetEnvironmentVariableW(L"BRISANE_PAGE_SHOTS", folder, MAX_PATH) ? std::wstring(folder) : std::wstring();
}

}  // namespace backup_test
