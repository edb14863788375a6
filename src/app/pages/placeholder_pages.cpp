// Constructors of the placeholder pages: each names itself until its real page arrives.
#include "app/hub_rules.h"
#include "app/pages/osinfo_dlg.h"
#include "text/stored_text.h"

using namespace brisane::app;

COsinfoDlg::COsinfoDlg(CBrisaneApp& app) : CChoicePlaceholder(kTemplateHome, app) {
  SetPlaceholderTitle(LW("电脑信息"));
}
