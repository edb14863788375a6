// The main window's switching rules, kept free of windows so they can be tested alone:
// which page a navigation click or a chain step shows, how the installer-environment
// choice is mirrored onto the pages, which quit question applies, and what the update
// check decides.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "pages/hub_messages.h"

namespace brisane::app {

// The eight pages of the main window.
enum class PageId { Home, KeepData, OsSelect, Download, Reboot, Usb, Image, Data };

// Navigation button command ids.
inline constexpr int kNavHome = 10104;
inline constexpr int kNavUsb = 10105;
inline constexpr int kNavImage = 10106;
inline constexpr int kNavData = 10107;

int TemplateIdOf(PageId page);

// Position 0..4 of a page's template id in the home chain, or -1 when it is not a chain page.
int ChainPositionOf(long long templateId);
PageId ChainPageAt(int position);

// Where the user is: the navigation button whose page is shown, the page the home button
// stands for (a step of the chain), and the page on screen.
class Navigator {
 public:
  enum class Outcome { Unchanged, Refused, Switched };

  int CurrentNav() const { return m_currentNav; }
  PageId ChainPage() const { return m_chainPage; }
  PageId ShownPage() const { return m_shownPage; }

  // A navigation button was pressed. `leavingBusy`: the current button's page is working.
  Outcome Navigate(int pressedNav, bool leavingBusy);

  // Message 0x402: the chain page at position(sender) + step, or nothing for an unknown
  // sender or a target outside the chain. A shown chain page belongs to the home button.
  std::optional<PageId> StepChain(long long senderTemplateId, long long step);

  // The chain's last step failed: the home button stands for the home page again (also
  // when pressed while the failed page is on screen). The shown page stays.
  void RestartChain();

 private:
  int m_currentNav = kNavHome;
  PageId m_chainPage = PageId::Home;
  PageId m_shownPage = PageId::Home;
};

// The page a navigation button shows, given where the home chain stands.
PageId PageOfNav(int nav, PageId chainPage);

// Enabling of the three environment radio buttons (choices 0, 1, 2) on a page; an empty
// entry leaves that button as it is.
using RadioEnabling = std::array<std::optional<bool>, 3>;

// Message 0x40B: which buttons to set for `enable` and `which` (0, 1, 2 or -1 for all).
// Choice 0 is always disabled on a GPT system disk.
RadioEnabling PlanRadioEnabling(bool enable, long long which, bool systemGpt);

// Why an environment button stays disabled whatever a message asks.
enum class RadioBlock {
  kNone,
  kGptSystem,  // choice 0 (Win7PE) on a GPT system disk
  kNoAddress,  // the catalogue gives no address for it and no valid copy is on disk
};
// `catalogueOk`: a catalogue was read (only then can it lack an address); `offered`: the
// environment has an address or a copy on disk.
RadioBlock EnvironmentBlock(int choice, bool systemGpt, bool catalogueOk, bool offered);
// The button's tip for a block (empty for none).
std::wstring RadioBlockText(RadioBlock block);

// Message 0x40A: how a new environment choice is mirrored.
struct EnvironmentChoicePlan {
  bool ignored = true;
  bool enableRadios = false;  // sender -1: enable the buttons first (as 0x40B 1, -1)
  bool setHome = false;
  bool setOsSelect = false;
  bool setImage = false;
  bool store = false;  // becomes the run's choice
  int choice = 0;
};
// `sender`: template id of the sending page, or -1 / -2 from the home worker.
EnvironmentChoicePlan PlanEnvironmentChoice(long long sender, long long choice, int currentChoice);

// Which question the quit command asks.
enum class QuitQuestion { Plain, Download, Usb, Restore };
QuitQuestion ChooseQuitQuestion(int currentNav, bool downloading, bool usbWorking, bool imageWorking);

// Message 0x406: the update check.
struct UpdatePlan {
  bool showNotice = false;  // the version line becomes the update link
  bool forced = false;      // this version must update: ask, open the address, close
};
// `compare(a, b)` returns 1 when version a is newer than b. `forceTag` is the text searched
// for in `forceList` (the current version between the catalogue's delimiters).
using VersionCompare = int (*)(const wchar_t* first, const wchar_t* second);
UpdatePlan PlanUpdateCheck(const std::wstring& current, const std::wstring& latest, const std::wstring& minimum,
                           const std::wstring& forceList, const std::wstring& forceTag, VersionCompare compare);

// WM_DEVICECHANGE: whether an event refreshes the removable-disk list.
bool DeviceChangeRefreshesDisks(bool watching, unsigned long event, unsigned long deviceType);

// The hidden debug switch: right double-click in this area of the main window.
bool InDebugSwitchArea(int x, int y);

}  // namespace brisane::app
