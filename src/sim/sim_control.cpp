#include "sim/sim_control.h"

#include <cstdint>
#include <string>

#include "app/main_window.h"
#include "pages/page_base.h"
#include "state/app_state.h"

namespace brisane::sim {
namespace {

struct PageSearch {
  UINT templateId;
  HWND found;
};

BOOL CALLBACK FindPage(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<PageSearch*>(data);
  auto* dialog = dynamic_cast<fw::Dialog*>(fw::Window::FromHandle(child));
  if (dialog && dialog->TemplateId() == search->templateId && ::GetParent(child) == theApp.m_pMainWnd->Hwnd()) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

LRESULT Field(WPARAM which) {
  switch (static_cast<int>(which)) {
    case kFieldDownloadPlace:
      return theApp.m_nDownloadPlace;
    case kFieldCatalogueOk:
      return theApp.m_bCatalogueOk;
    case kFieldPeIndex:
      return theApp.m_nPeIndex;
    case kFieldSysPartIndex:
      return theApp.m_nSysPartIndex;
    case kFieldSysGpt:
      return theApp.m_bSysGpt;
    case kFieldDirectDownload:
      return theApp.m_bDirectDownload;
    case kFieldRebootOnExit:
      return theApp.m_bRebootOnExit;
    case kFieldUsbPeIndex:
      return theApp.m_nUsbPeIndex;
    default:
      return -1;
  }
}

LRESULT SetEnvironmentsFound() {
  if (theApp.m_arrPe.empty()) theApp.BuildPeList();
  LRESULT found = 0;
  for (COnlinefileinfo& pe : theApp.m_arrPe) {
    if (!pe.folder.empty()) continue;  // the unpacked tools, not a package
    pe.folder = theApp.m_strDownloadDir;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring path = pe.folder + L"\\" + pe.fileName;
    if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      pe.state = 2;
      // Its size as the check of a downloaded file records it (the USB flows size partitions by it).
      pe.fileSize = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      ++found;
    }
  }
  return found;
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CBrisaneDlg* main = theApp.m_pMainWnd;
  switch (message) {
    case kQueryShownPage:
      return main && main->ShownPage() ? static_cast<LRESULT>(main->ShownPage()->TemplateId()) : 0;
    case kQueryPageWindow: {
      if (!main || !main->Hwnd()) return 0;
      PageSearch search{static_cast<UINT>(wParam), nullptr};
      ::EnumChildWindows(main->Hwnd(), &FindPage, reinterpret_cast<LPARAM>(&search));
      return reinterpret_cast<LRESULT>(search.found);
    }
    case kQueryMainWindow:
      return main ? reinterpret_cast<LRESULT>(main->Hwnd()) : 0;
    case kQueryField:
      return Field(wParam);
    case kSetEnvironmentsFound:
      return SetEnvironmentsFound();
    default:
      return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

bool CreateControlWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &ControlProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kControlWindowClass;
  ::RegisterClassW(&wc);
  // A hidden top-level window (not message-only, so that FindWindow sees it).
  return ::CreateWindowExW(WS_EX_TOOLWINDOW, kControlWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           wc.hInstance, nullptr) != nullptr;
}

}  // namespace brisane::sim
