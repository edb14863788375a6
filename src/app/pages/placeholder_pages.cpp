// Constructors of the placeholder pages: each names itself until its real page arrives.
#include "app/hub_rules.h"
#include "app/pages/os_download_dlg.h"
#include "app/pages/os_select_dlg.h"
#include "app/pages/osinfo_dlg.h"
#include "text/stored_text.h"

using namespace brisane::app;

COsinfoDlg::COsinfoDlg(CBrisaneApp& app) : CChoicePlaceholder(kTemplateHome, app) {
  SetPlaceholderTitle(LW("电脑信息"));
}
COsSelectDlg::COsSelectDlg(CBrisaneApp& app) : CChoicePlaceholder(kTemplateOsSelect, app) {
  SetPlaceholderTitle(LW("选择系统"));
}
COsDownloadDlg::COsDownloadDlg(CBrisaneApp& app) : CPageBase(kTemplateDownload, app) {
  SetPlaceholderTitle(LW("下载系统"));
}
