// The USB maker page: lists the USB disks, lets the user choose one and a scheme, and runs
// the work on workers: first the preparation that fetches the packages the run needs, then
// the flows (UsbFlows). Every action that writes to a disk is checked against the disks
// that must never be erased (disk_guard.h), before its question and again before its first
// write.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/fetch_runner.h"
#include "inventory/usb_disk_manager.h"
#include "inventory/usb_listbox.h"
#include "pages/page_roles.h"
#include "ui/labels.h"
#include "ui/picture_controls.h"
#include "ui/skin_button.h"
#include "usbmaker/disk_guard.h"
#include "usbmaker/run_entries.h"
#include "usbmaker/usb_flows.h"
#include "usbmaker/usb_view_rules.h"

class CUsbMaker : public CPageBase, public IUsbPage {
 public:
  // The page's private messages: the preparation (the fetcher's two), the end of the
  // collecting step, the end of a run and of a tools-menu command.
  static constexpr UINT kPrepMessage = brisane::catalogue::kFetchMessage;  // 0x4C8
  static constexpr UINT kPrepNoticeMessage = brisane::catalogue::kFetchNoticeMessage;
  static constexpr UINT kCollectedMessage = WM_USER + 202;
  static constexpr UINT kRunFinishedMessage = WM_USER + 203;
  static constexpr UINT kToolFinishedMessage = WM_USER + 204;
  static constexpr UINT kShowViewMessage = WM_USER + 205;  // ShowView asked for by a worker
  static constexpr UINT_PTR kCheckingTimer = 1;

  explicit CUsbMaker(CBrisaneApp& app);
  ~CUsbMaker() override;

  // --- the main window's calls ---
  bool IsRunInProgress() const override { return runInProgress.load() != 0; }
  void RefreshDiskList() override;
  void SetDefaultImagePath() override;
  void StopDownloadTask() override;
  bool StopRunThen(std::function<void()> then) override;

  // --- operations for the flows (worker threads unless noted) ---
  // Switches views (window thread; from a worker it is posted to the window thread).
  void ShowView(int newView, bool refresh);
  // The re-check before the first write: the chosen disk must still be there, unchanged,
  // and pass the disk checks. Sets diskNumber; on refusal `reason` gets the message.
  bool CheckSelectedDisk(std::wstring* reason = nullptr,
                         brisane::usbmaker::DiskAction action = brisane::usbmaker::DiskAction::kErase);
  // Ends a run: shows `text` (unless empty) with `type`, busy = 0, back to the disk view
  // (refilling the list with `refresh`). Any thread.
  void FinishRun(const std::wstring& text, UINT type, bool refresh);
  // Ends a tools-menu command (no view change). Any thread.
  void FinishTool(const std::wstring& text, UINT type);
  void SetStatusLine1(const std::wstring& text);
  void SetStatusLine2(const std::wstring& text);
  const brisane::usbmaker::DiskIdentity& ChosenDisk() const { return m_chosenDisk; }
  CBrisaneApp& App() { return m_app; }
  // The local-boot-entry button's caption and skin from m_bLocalBootEntry.
  void UpdateLocalBootCaption();

  // --- seams for tests ---
  void SetFlows(std::unique_ptr<brisane::usbmaker::UsbFlows> flows) { m_flows = std::move(flows); }
  brisane::inventory::CUsbDiskManager& Disks() { return *m_disks; }
  brisane::catalogue::FetchRunner& Fetch() { return m_fetch; }
  // The catalogue entries the last preparation queued for fetching.
  std::vector<const COnlinefileinfo*> QueuedEntries() const;

  // --- state (the Part's names) ---
  int view = brisane::usbmaker::kDiskView;
  int includeFixedDisks = 0;
  int scheme = 0;
  int runKind = brisane::usbmaker::kRunMakeDisk;
  int secondFlow = 0;
  std::atomic<int> runInProgress{0};
  std::atomic<int> busy{0};
  std::atomic<int> downloadActive{0};
  std::atomic<int> checking{0};
  std::atomic<int> toolRunning{0};  // a tools-menu command runs
  int diskNumber = -1;
  std::wstring targetRoot;
  std::wstring imagePath;
  std::wstring selectedDiskText;

 protected:
  BOOL OnInitDialog() override;

 private:
  void CreateControls();
  void CreateSkinButton(brisane::ui::CxSkinButton& button, UINT id, const wchar_t* caption, const RECT& rc, DWORD style,
                        const wchar_t* skin);
  LRESULT Paint();
  void ApplyView();
  void ShowControl(int id, bool show);

  // Command handlers.
  void OnIncludeFixed();
  void OnMakeDisk();
  void OnSecondFlow();
  void OnDiskTool();
  void OnCheckVolume();
  void OnLocalBoot();
  void OnScheme(int newScheme);
  void OnToolsMenu();
  void OnMenuTool(bool variant);
  void OnBrowseImage();
  void OnBuildImage();

  // The selected disk, judged for writing: refusals are shown and give nothing.
  std::optional<brisane::usbmaker::DiskIdentity> ChooseDiskForWriting(
      brisane::usbmaker::DiskAction action = brisane::usbmaker::DiskAction::kErase);
  std::optional<brisane::usbmaker::DiskIdentity> SelectedDisk();
  std::optional<brisane::usbmaker::DiskIdentity> RowDisk(int row);
  brisane::usbmaker::ProtectedPlaces Places() const;

  // Runs.
  enum class Work { kPrepare, kDiskTool, kCheckVolume, kLocalBoot };
  void StartRun(Work work);
  void StartFlowByRunKind();

  // The preparation phase.
  void PrepareRun();
  bool NeedsDownload(COnlinefileinfo& entry);
  bool VerifyDownloadedFile(COnlinefileinfo& entry, const std::wstring& written, DigestProgress& calculator);
  void OnCollected();
  void OnPrepStep(WPARAM wParam, LPARAM lParam);
  void OnPrepNotices();
  void OnCheckingTimer();
  void StartFetch(std::vector<COnlinefileinfo*> items);
  void EndPreparation(const std::wstring& message);

  // Made when the window is: the storage the inventory asks is the application's by then.
  std::unique_ptr<brisane::inventory::CUsbDiskManager> m_disks;
  std::unique_ptr<brisane::inventory::CMyusbListbox> m_list;
  brisane::ui::CPicStaticCtrl m_emptyPicture;
  brisane::ui::CColorText_Static m_listCaption;
  brisane::ui::CxSkinButton m_includeFixed, m_toolsMenu, m_scheme[4], m_browseImage, m_buildImage, m_makeDisk,
      m_secondFlow, m_diskTool, m_localBoot, m_checkVolume, m_hotkeys;
  brisane::ui::CAdvancedEdit m_imagePathEdit;
  brisane::ui::CGIFControl m_busy;
  brisane::ui::CColorText_Static m_status1, m_status2;

  std::function<void()> m_afterRun;  // the main window's close, once a stopped run has ended
  std::unique_ptr<brisane::usbmaker::UsbFlows> m_flows;
  brisane::usbmaker::DiskIdentity m_chosenDisk;

  // The preparation: entries chosen and found missing by PrepareRun (handed to the window
  // thread through kCollectedMessage), the optional ones among them, and the fetcher.
  std::mutex m_prepLock;
  std::vector<COnlinefileinfo*> m_collected;
  std::vector<COnlinefileinfo*> m_optional;
  std::vector<COnlinefileinfo*> m_queued;
  const COnlinefileinfo* m_checkingEntry = nullptr;
  DigestProgress m_checkCalculator;
  brisane::catalogue::FetchRunner m_fetch;

  // A run's end handed to the window thread.
  struct Ending {
    std::wstring text;
    UINT type = 0;
    bool refresh = false;
  };
  std::mutex m_endLock;
  std::vector<Ending> m_runEndings, m_toolEndings;
};
