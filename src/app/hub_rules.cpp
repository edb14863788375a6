#include "app/hub_rules.h"

#include "text/stored_text.h"

namespace brisane::app {

using namespace brisane::pages;

namespace {

constexpr std::array<PageId, 5> kChain = {PageId::Home, PageId::KeepData, PageId::OsSelect, PageId::Download,
                                          PageId::Reboot};

}  // namespace

int TemplateIdOf(PageId page) {
  switch (page) {
    case PageId::Home:
      return kTemplateHome;
    case PageId::KeepData:
      return kTemplateKeepData;
    case PageId::OsSelect:
      return kTemplateOsSelect;
    case PageId::Download:
      return kTemplateDownload;
    case PageId::Reboot:
      return kTemplateReboot;
    case PageId::Usb:
      return kTemplateUsb;
    case PageId::Image:
      return kTemplateImage;
    case PageId::Data:
      return kTemplateData;
  }
  return 0;
}

int ChainPositionOf(long long templateId) {
  for (int i = 0; i < static_cast<int>(kChain.size()); ++i) {
    if (TemplateIdOf(kChain[i]) == templateId) return i;
  }
  return -1;
}

PageId ChainPageAt(int position) {
  return kChain.at(static_cast<size_t>(position));
}

PageId PageOfNav(int nav, PageId chainPage) {
  switch (nav) {
    case kNavUsb:
      return PageId::Usb;
    case kNavImage:
      return PageId::Image;
    case kNavData:
      return PageId::Data;
    default:
      return chainPage;
  }
}

Navigator::Outcome Navigator::Navigate(int pressedNav, bool leavingBusy) {
  if (pressedNav == m_currentNav) {
    // Home pressed on a page the chain has left behind (RestartChain): to the chain's page.
    if (pressedNav != kNavHome || m_shownPage == m_chainPage || leavingBusy) return Outcome::Unchanged;
    m_shownPage = m_chainPage;
    return Outcome::Switched;
  }
  if (pressedNav < kNavHome || pressedNav > kNavData) return Outcome::Unchanged;
  if (leavingBusy) return Outcome::Refused;
  m_shownPage = PageOfNav(pressedNav, m_chainPage);
  m_currentNav = pressedNav;
  return Outcome::Switched;
}

void Navigator::RestartChain() {
  m_chainPage = PageId::Home;
}

std::optional<PageId> Navigator::StepChain(long long senderTemplateId, long long step) {
  const int position = ChainPositionOf(senderTemplateId);
  if (position < 0) return std::nullopt;
  if (step < -static_cast<long long>(kChain.size()) || step > static_cast<long long>(kChain.size())) {
    return std::nullopt;
  }
  const long long target = position + step;
  if (target < 0 || target >= static_cast<long long>(kChain.size())) return std::nullopt;
  m_chainPage = ChainPageAt(static_cast<int>(target));
  m_shownPage = m_chainPage;
  // The page on screen now belongs to the home button, whichever button was active, so
  // that the user can go back to the other page with its button.
  m_currentNav = kNavHome;
  return m_chainPage;
}

RadioEnabling PlanRadioEnabling(bool enable, long long which, bool systemGpt) {
  RadioEnabling plan;
  if (systemGpt)
    plan[0] = false;
  else if (which == -1 || which == 0)
    plan[0] = enable;
  if (which == -1 || which == 1) plan[1] = enable;
  if (which == -1 || which == 2) plan[2] = enable;
  return plan;
}

RadioBlock EnvironmentBlock(int choice, bool systemGpt, bool catalogueOk, bool offered) {
  if (choice == 0 && systemGpt) return RadioBlock::kGptSystem;
  if (catalogueOk && !offered) return RadioBlock::kNoAddress;
  return RadioBlock::kNone;
}

std::wstring RadioBlockText(RadioBlock block) {
  switch (block) {
    case RadioBlock::kGptSystem:
      return LW("系统盘是 GPT 分区（UEFI 启动），这台电脑不能使用 Win7PE");
    case RadioBlock::kNoAddress:
      return LW("系统目录没有提供这个安装环境的下载地址，本机也没有它的文件，不能选择");
    case RadioBlock::kNone:
    default:
      return {};
  }
}

EnvironmentChoicePlan PlanEnvironmentChoice(long long sender, long long choice, int currentChoice) {
  EnvironmentChoicePlan plan;
  const bool fromWorker = sender == -1 || sender == -2;
  if (static_cast<unsigned long long>(choice) > 2) return plan;
  if (choice == currentChoice && !fromWorker) return plan;
  plan.ignored = false;
  plan.choice = static_cast<int>(choice);
  plan.enableRadios = sender == -1;
  plan.setHome = sender != kTemplateHome;
  plan.setOsSelect = sender != kTemplateOsSelect;
  plan.setImage = sender != kTemplateImage;
  plan.store = sender != -1;
  return plan;
}

QuitQuestion ChooseQuitQuestion(int currentNav, bool downloading, bool usbWorking, bool imageWorking) {
  if (currentNav == kNavHome && downloading) return QuitQuestion::Download;
  if (currentNav == kNavUsb && usbWorking) return QuitQuestion::Usb;
  if (currentNav == kNavImage && imageWorking) return QuitQuestion::Restore;
  return QuitQuestion::Plain;
}

UpdatePlan PlanUpdateCheck(const std::wstring& current, const std::wstring& latest, const std::wstring& minimum,
                           const std::wstring& forceList, const std::wstring& forceTag, VersionCompare compare) {
  UpdatePlan plan;
  const bool belowMinimum = compare(minimum.c_str(), current.c_str()) == 1;
  if (compare(latest.c_str(), current.c_str()) == 1) {
    if (!forceTag.empty() && forceList.find(forceTag) != std::wstring::npos) {
      plan.forced = true;
      return plan;
    }
    plan.showNotice = true;
  }
  plan.forced = belowMinimum;
  return plan;
}

bool DeviceChangeRefreshesDisks(bool watching, unsigned long event, unsigned long deviceType) {
  constexpr unsigned long kArrival = 0x8000, kRemoveComplete = 0x8004;
  constexpr unsigned long kVolume = 2, kDeviceInterface = 5;
  if (!watching) return false;
  if (event != kArrival && event != kRemoveComplete) return false;
  return deviceType == kVolume || deviceType == kDeviceInterface;
}

bool InDebugSwitchArea(int x, int y) {
  return x >= 850 && x < 910 && y >= 40 && y < 100;
}

}  // namespace brisane::app
