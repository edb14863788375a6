// Reboot page (position 4 of the home chain): hands the machine over to the installer
// environment. Its worker records the chosen environment, redirects the next start-up,
// leaves the marker and instruction files and asks the main window to restart; when the
// boot could not be redirected it says so and does not restart.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "app/pages/page_base.h"
#include "app/pages/page_roles.h"
#include "ui/labels.h"
#include "ui/picture_controls.h"

class CRebootDlg : public CPageBase, public IRebootPage {
 public:
  // Private messages: the download page's start request, and the worker's reports.
  static constexpr UINT kMsgStart = WM_USER + 199;
  static constexpr UINT kMsgWorkerReport = WM_USER + 200;  // wParam: a Report
  enum Report : WPARAM { kAnimationStart = 1, kAnimationStop = 2, kBootNotRedirected = 3 };
  static constexpr UINT kIdStatus = 10110;

  explicit CRebootDlg(CBrisaneApp& app);
  ~CRebootDlg() override;

  // Starts RebootWorker on the page's worker group, once. False when it ran already or
  // could not start.
  bool StartRebootWorker();
  // The worker's steps (runs on the page's worker thread).
  void RebootWorker();

  std::wstring StatusText() const { return m_textStatus.GetText(); }
  bool WorkerStarted() const { return m_started.load(); }

 protected:
  BOOL OnInitDialog() override;

 private:
  LRESULT OnPaint();
  LRESULT OnWorkerReport(WPARAM report);
  void WriteInstructions();  // the marker and the instruction file

  brisane::ui::CGIFControl m_animation;
  brisane::ui::CColorText_Static m_textStatus;
  std::atomic<bool> m_started{false};
};

// What the download page's install-now does once the main window shows this page: asks the
// reboot page (a child of the main window) to start its worker.
void StartRebootPage(HWND mainWindow);
