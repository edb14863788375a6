// Reboot page (position 4 of the home chain): hands the machine over to the installer
// environment. Its worker records the chosen environment, leaves the marker and instruction
// files, redirects the next start-up and asks the main window to restart. When a step
// fails or the data-keeping step is stopped, nothing stays redirected, the page says what
// happened and offers 重试 and 返回 (to the OS selection page).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "catalogue/online_file_info.h"
#include "pages/page_base.h"
#include "pages/page_roles.h"
#include "reinstall/reinstall_instructions.h"
#include "ui/color_button.h"
#include "ui/labels.h"
#include "ui/picture_controls.h"

class CRebootDlg : public CPageBase, public IRebootPage {
 public:
  // Private messages: the download page's start request, and the worker's reports.
  static constexpr UINT kMsgStart = WM_USER + 199;
  static constexpr UINT kMsgWorkerReport = WM_USER + 200;  // wParam: a Report
  enum Report : WPARAM { kAnimationStart = 1, kAnimationStop = 2, kFailed = 3 };
  static constexpr UINT kIdStatus = 10110;
  static constexpr UINT kIdAnimation = 10111;
  static constexpr UINT kIdRetry = 10115;
  static constexpr UINT kIdBack = 10116;

  explicit CRebootDlg(CBrisaneApp& app);
  ~CRebootDlg() override;

  // Starts RebootWorker on the page's worker group, once. False when it ran already or
  // could not start.
  bool StartRebootWorker();
  // The worker's steps (runs on the page's worker thread).
  void RebootWorker();

  std::wstring StatusText() const { return m_textStatus.GetText(); }
  bool WorkerStarted() const { return m_started.load(); }
  // True from the start of the worker until it ends; leaving the page is refused meanwhile.
  bool IsWorking() const override { return m_started.load(); }
  // The failure view: what happened, with 重试 and 返回.
  bool FailureShown() const;
  bool AnimationPlaying() const { return m_animation.Playing(); }

 protected:
  BOOL OnInitDialog() override;

 private:
  LRESULT OnWorkerReport(WPARAM report);
  // The choices the worker acts on, taken when it starts: later changes elsewhere do not
  // reach a running preparation.
  struct Job {
    bool peKnown = false;
    COnlinefileinfo pe;
    bool writeInstructions = false;  // an image was chosen (not the environment alone)
    bool imageKnown = false;
    brisane::reinstall::InstructionInputs inputs;
  };
  Job TakeJob() const;
  // Marker and instruction file; false with `failure` naming the file that could not be written.
  bool WriteInstructions(const Job& job, std::wstring& failure);
  std::wstring InstructionPath() const;
  void Fail(const std::wstring& what);  // worker side: report and end
  void ShowFailureView(bool show);
  void Retry();
  void Back();

  brisane::ui::CGIFControl m_animation;
  brisane::ui::CColorText_Static m_textStatus;
  brisane::ui::CColorButton m_btnRetry, m_btnBack;
  std::atomic<bool> m_started{false};
  Job m_job;
  std::wstring m_strFailure;  // written by the worker before it reports kFailed
};

// What the download page's install-now does once the main window shows this page: asks the
// reboot page (a child of the main window) to start its worker.
void StartRebootPage(HWND mainWindow);
