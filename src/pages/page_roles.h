// What the main window asks of each page, one small interface per role. A page is a
// CPageBase (its window and its workers) that also implements its role; the main window
// holds each page in a PageSlot and sees nothing else of it, so the hub's tests use plain
// doubles instead of the real pages.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "pages/page_base.h"

// The three pages that offer the installer-environment choice (radio buttons 0, 1, 2).
class IEnvironmentChoice {
 public:
  // Ticks the button of `choice` and clears the other two.
  virtual void SetPeChoice(int choice) = 0;
  virtual void EnablePeRadio(int choice, bool enable) = 0;
  // Why the button of `choice` cannot be chosen, shown over it while it is disabled (empty:
  // no reason to give). Pages without such tips ignore it.
  virtual void SetPeRadioTip(int /*choice*/, const std::wstring& /*why*/) {}

 protected:
  ~IEnvironmentChoice() = default;
};

// Home page (PC summary), position 0 of the home chain, template 130.
class IHomePage : public IEnvironmentChoice {
 public:
  // Shows the catalogue's notice linked to the update address.
  virtual void ShowNotice() = 0;

 protected:
  ~IHomePage() = default;
};

// Data-keeping step, position 1, template 134.
class IKeepDataPage {
 public:
  // The download folder is known: prepare the backup folder below it.
  virtual void RefreshDataFolder() = 0;

 protected:
  ~IKeepDataPage() = default;
};

// OS selection page, position 2, template 135.
class IOsSelectPage : public IEnvironmentChoice {
 public:
  // The catalogue is loaded: rebuild tabs and rows.
  virtual void FillImageList() = 0;
  // A download starts: copy the option boxes into the application's reinstall options.
  virtual void CollectInstallOptions() = 0;
  // Category tab shown (1 to 4), or -1 before the first fill.
  virtual int CurrentTab() const = 0;
  // The page was reached through the chain: the image list takes the focus.
  virtual void FocusImageList() = 0;

 protected:
  ~IOsSelectPage() = default;
};

// Download page, position 3, template 136.
class IDownloadPage {
 public:
  // 0 idle, 1 while a download (or the check before it) runs, 2 while it is paused.
  virtual int RunState() const = 0;
  // Shows the download folder in the folder link.
  virtual void ShowDownloadFolder(const std::wstring& folder) = 0;
  // Starts the preparation (the local copies' check, then the run) on one of the page's own
  // workers. Refused (false) while a preparation or a run is going: one start, one run.
  virtual bool StartPreparation() = 0;
  // The user quits while downloading: stop and remove the running task.
  virtual void StopDownload() = 0;

 protected:
  ~IDownloadPage() = default;
};

// Reboot page, position 4, template 137.
class IRebootPage {
 public:
  // True while its worker prepares the restart: leaving the page is refused meanwhile.
  virtual bool IsWorking() const = 0;

 protected:
  ~IRebootPage() = default;
};

// USB maker page, template 131.
class IUsbPage {
 public:
  // True while a run is in progress.
  virtual bool IsRunInProgress() const = 0;
  // Re-reads the removable disks (device arrivals and removals).
  virtual void RefreshDiskList() = 0;
  // The navigation button was enabled: default image path and local boot entry state.
  virtual void SetDefaultImagePath() = 0;
  // The user quits during a run: stop its downloads.
  virtual void StopDownloadTask() = 0;
  // The user quits while a worker runs tools on the disk: it is asked to stop after the tool
  // that runs (never killed mid-write), and `then` runs on the window thread once the run
  // has ended and its message was shown. False when no such worker runs.
  virtual bool StopRunThen(std::function<void()> then) = 0;

 protected:
  ~IUsbPage() = default;
};

// System image backup and restore page, template 132.
class IImagePage : public IEnvironmentChoice {
 public:
  virtual bool IsWorking() const = 0;
  // The download place is known: default image folder and file name.
  virtual void RefreshDefaultTarget() = 0;
  // The user quits while it works.
  virtual void CancelWork() = 0;

 protected:
  ~IImagePage() = default;
};

// Personal data backup and restore page, template 133.
class IDataPage {
 public:
  virtual bool IsWorking() const = 0;
  // The download folder is known: prepare the default backup folder.
  virtual void RefreshDefaultFolder() = 0;

 protected:
  ~IDataPage() = default;
};

// Owns one page and shows it to the main window as its window (Page) and its role (->).
// Filled from any page class that is both a CPageBase and a Role:
//   slot = std::make_unique<COsDownloadDlg>(app);
template <typename Role>
class PageSlot {
 public:
  PageSlot() = default;
  template <typename P, typename = std::enable_if_t<std::is_base_of_v<CPageBase, P> && std::is_base_of_v<Role, P>>>
  PageSlot(std::unique_ptr<P> page) : m_role(page.get()), m_page(std::move(page)) {}  // NOLINT: implicit by design

  CPageBase* Page() const { return m_page.get(); }
  Role* operator->() const { return m_role; }
  Role& operator*() const { return *m_role; }
  explicit operator bool() const { return m_page != nullptr; }
  void reset() {
    m_role = nullptr;
    m_page.reset();
  }

 private:
  Role* m_role = nullptr;
  std::unique_ptr<CPageBase> m_page;
};
