// What the pages and the main window say to each other: the dialog template ids that name
// the pages, and the main window's user messages, sent or posted to it by the pages and
// their workers. Portable (no <windows.h>): the hub's rules and the home page's rules are
// tested natively with these names.
#pragma once

namespace brisane::pages {

// Dialog template ids of the pages; the hub's messages name senders by them.
inline constexpr int kTemplateHome = 130;
inline constexpr int kTemplateUsb = 131;
inline constexpr int kTemplateImage = 132;
inline constexpr int kTemplateData = 133;
inline constexpr int kTemplateKeepData = 134;
inline constexpr int kTemplateOsSelect = 135;
inline constexpr int kTemplateDownload = 136;
inline constexpr int kTemplateReboot = 137;

}  // namespace brisane::pages

// User messages of the hub (sent or posted to the main window).
inline constexpr unsigned kMsgChainStep = 0x402;         // wParam sender template id, lParam step
inline constexpr unsigned kMsgEnableNavigation = 0x404;  // wParam 2 USB, 3 image, 4 data; lParam enable
inline constexpr unsigned kMsgUpdateCheck = 0x406;
inline constexpr unsigned kMsgWatchDevices = 0x407;
inline constexpr unsigned kMsgCatalogueLoaded = 0x408;
inline constexpr unsigned kMsgPrepareImageTarget = 0x409;
inline constexpr unsigned kMsgEnvironmentChoice = 0x40A;  // wParam sender / -1 / -2, lParam choice
inline constexpr unsigned kMsgEnvironmentEnable = 0x40B;  // wParam enable, lParam choice or -1
inline constexpr unsigned kMsgCollectionFinished = 0x40C;
inline constexpr unsigned kMsgImageChosen = 0x415;  // wParam position in m_arrOs (posted by the image list)
// A page's boot edits are made: restart now. Returns 1 when the restart is taken, 0 when the
// window is closing or asking whether to (the page must then take its edits back).
inline constexpr unsigned kMsgRestartNow = 0x416;
// The chain's last step failed and its page shows why: the home button leads to the home page.
inline constexpr unsigned kMsgChainFailed = 0x417;
