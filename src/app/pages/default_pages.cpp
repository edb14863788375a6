// The program's eight pages. A real page replaces its placeholder here: include its header
// instead of the placeholder's and keep the one line that makes it.
#include "app/main_window.h"
#include "app/pages/osinfo_dlg.h"
#include "backup/backup_dlg.h"
#include "backup/ghost_dlg.h"
#include "backup/sbackup_dlg.h"
#include "catalogue/os_download_dlg.h"
#include "catalogue/os_select_dlg.h"
#include "reinstall/reboot_dlg.h"
#include "usbmaker/usb_maker.h"

MainWindowPages MainWindowPages::CreateDefault(CBrisaneApp& app) {
  MainWindowPages pages;
  pages.home = std::make_unique<COsinfoDlg>(app);
  pages.usb = std::make_unique<CUsbMaker>(app);
  pages.image = std::make_unique<CGhostDlg>(app);
  pages.data = std::make_unique<CSBackupDlg>(app);
  pages.keepData = std::make_unique<CbackupDlg>(app);
  pages.osSelect = std::make_unique<COsSelectDlg>(app);
  pages.download = std::make_unique<COsDownloadDlg>(app);
  pages.reboot = std::make_unique<CRebootDlg>(app);
  return pages;
}
