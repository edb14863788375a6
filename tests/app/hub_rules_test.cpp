#include "app/hub_rules.h"

#include <gtest/gtest.h>

#include "util/versions.h"

using namespace brisane::app;
using namespace brisane::pages;

TEST(Navigator, StartsOnHomeAndIgnoresTheActiveButton) {
  Navigator nav;
  EXPECT_EQ(nav.CurrentNav(), kNavHome);
  EXPECT_EQ(nav.ShownPage(), PageId::Home);
  EXPECT_EQ(nav.Navigate(kNavHome, false), Navigator::Outcome::Unchanged);
  EXPECT_EQ(nav.Navigate(kNavHome, true), Navigator::Outcome::Unchanged);
}

TEST(Navigator, BusyPageKeepsTheUserThere) {
  Navigator nav;
  ASSERT_TRUE(nav.StepChain(kTemplateHome, 3));  // the download page
  EXPECT_EQ(nav.Navigate(kNavUsb, true), Navigator::Outcome::Refused);
  EXPECT_EQ(nav.CurrentNav(), kNavHome);
  EXPECT_EQ(nav.ShownPage(), PageId::Download);
}

TEST(Navigator, HomeButtonReturnsToWhereTheChainStands) {
  Navigator nav;
  ASSERT_TRUE(nav.StepChain(kTemplateHome, 2));
  EXPECT_EQ(nav.Navigate(kNavData, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.ShownPage(), PageId::Data);
  EXPECT_EQ(nav.Navigate(kNavImage, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.ShownPage(), PageId::Image);
  EXPECT_EQ(nav.Navigate(kNavHome, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.ShownPage(), PageId::OsSelect);
  EXPECT_EQ(nav.ChainPage(), PageId::OsSelect);
}

// A failed last step: the home button leads to the home page, from the failed page itself
// and from any other page; a new step of the chain (retry) takes it back there.
TEST(Navigator, AfterAFailedStepHomeLeadsHome) {
  Navigator nav;
  ASSERT_TRUE(nav.StepChain(kTemplateHome, 4));  // the reboot page
  nav.RestartChain();
  EXPECT_EQ(nav.ShownPage(), PageId::Reboot) << "the failure stays on screen";
  EXPECT_EQ(nav.Navigate(kNavHome, true), Navigator::Outcome::Unchanged) << "not while the page works";
  EXPECT_EQ(nav.Navigate(kNavHome, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.ShownPage(), PageId::Home);
  EXPECT_EQ(nav.Navigate(kNavHome, false), Navigator::Outcome::Unchanged);

  ASSERT_TRUE(nav.StepChain(kTemplateHome, 4));
  nav.RestartChain();
  EXPECT_EQ(nav.Navigate(kNavUsb, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.Navigate(kNavHome, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.ShownPage(), PageId::Home);

  ASSERT_TRUE(nav.StepChain(kTemplateHome, 4));
  nav.RestartChain();
  ASSERT_TRUE(nav.StepChain(kTemplateReboot, 0));  // 重试
  EXPECT_EQ(nav.Navigate(kNavData, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.Navigate(kNavHome, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.ShownPage(), PageId::Reboot);
}

TEST(Navigator, ChainStepsTable) {
  struct Case {
    long long sender, step;
    std::optional<PageId> target;
  };
  const Case cases[] = {
      {kTemplateHome, 1, PageId::KeepData},
      {kTemplateHome, 2, PageId::OsSelect},
      {kTemplateHome, 3, PageId::Download},
      {kTemplateKeepData, 1, PageId::OsSelect},
      {kTemplateOsSelect, 1, PageId::Download},
      {kTemplateOsSelect, -2, PageId::Home},
      {kTemplateDownload, 1, PageId::Reboot},
      {kTemplateReboot, -4, PageId::Home},
      {kTemplateHome, 0, PageId::Home},
      {kTemplateReboot, 1, std::nullopt},  // beyond the reboot page
      {kTemplateHome, -1, std::nullopt},   // before the home page
      {kTemplateHome, 5, std::nullopt},
      {kTemplateHome, 1LL << 40, std::nullopt},
      {kTemplateUsb, 1, std::nullopt},  // not a chain page
      {kTemplateImage, -1, std::nullopt},
      {0, 1, std::nullopt},
      {-1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    Navigator nav;
    ASSERT_TRUE(nav.StepChain(kTemplateHome, 1));  // somewhere else than the start
    const PageId before = nav.ShownPage();
    EXPECT_EQ(nav.StepChain(c.sender, c.step), c.target) << c.sender << " " << c.step;
    EXPECT_EQ(nav.ShownPage(), c.target.value_or(before)) << c.sender << " " << c.step;
  }
}

TEST(Navigator, ChainStepWhileAnotherButtonIsActiveHandsTheScreenToTheHomeButton) {
  Navigator nav;
  ASSERT_EQ(nav.Navigate(kNavUsb, false), Navigator::Outcome::Switched);
  ASSERT_TRUE(nav.StepChain(kTemplateDownload, 1));
  EXPECT_EQ(nav.ShownPage(), PageId::Reboot);
  EXPECT_EQ(nav.CurrentNav(), kNavHome);
  // ...so the USB button works again.
  EXPECT_EQ(nav.Navigate(kNavUsb, false), Navigator::Outcome::Switched);
  EXPECT_EQ(nav.ShownPage(), PageId::Usb);
}

TEST(RadioEnabling, Table) {
  using R = RadioEnabling;
  struct Case {
    bool enable;
    long long which;
    bool gpt;
    R expected;
  };
  const Case cases[] = {
      {true, -1, false, R{true, true, true}},
      {false, -1, false, R{false, false, false}},
      {true, -1, true, R{false, true, true}},
      {true, 0, false, R{true, std::nullopt, std::nullopt}},
      {true, 0, true, R{false, std::nullopt, std::nullopt}},
      {false, 1, false, R{std::nullopt, false, std::nullopt}},
      {true, 2, true, R{false, std::nullopt, true}},
      {true, 7, false, R{std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanRadioEnabling(c.enable, c.which, c.gpt), c.expected) << c.enable << " " << c.which << " " << c.gpt;
  }
}

// A button that cannot be chosen says why; the GPT rule comes first.
TEST(RadioEnabling, BlockedButtonsAndTheirReasons) {
  struct Case {
    int choice;
    bool gpt, catalogueOk, offered;
    RadioBlock block;
  };
  const Case cases[] = {
      {0, true, true, true, RadioBlock::kGptSystem},  {0, true, true, false, RadioBlock::kGptSystem},
      {1, true, true, false, RadioBlock::kNoAddress}, {0, false, true, false, RadioBlock::kNoAddress},
      {2, false, true, true, RadioBlock::kNone},      {2, false, false, false, RadioBlock::kNone},  // offline
  };
  for (const Case& c : cases)
    EXPECT_EQ(EnvironmentBlock(c.choice, c.gpt, c.catalogueOk, c.offered), c.block)
        << c.choice << c.gpt << c.catalogueOk << c.offered;
  EXPECT_EQ(RadioBlockText(RadioBlock::kNone), L"");
  EXPECT_NE(RadioBlockText(RadioBlock::kNoAddress).find(L"没有提供这个安装环境的下载地址"), std::wstring::npos);
  EXPECT_NE(RadioBlockText(RadioBlock::kGptSystem).find(L"GPT"), std::wstring::npos);
}

TEST(EnvironmentChoice, IgnoredCases) {
  EXPECT_TRUE(PlanEnvironmentChoice(kTemplateHome, 3, 2).ignored);
  EXPECT_TRUE(PlanEnvironmentChoice(kTemplateHome, -1, 2).ignored);
  EXPECT_TRUE(PlanEnvironmentChoice(-1, 3, 2).ignored);
  // The current choice from a page changes nothing.
  EXPECT_TRUE(PlanEnvironmentChoice(kTemplateHome, 2, 2).ignored);
  EXPECT_TRUE(PlanEnvironmentChoice(kTemplateOsSelect, 0, 0).ignored);
}

TEST(EnvironmentChoice, PageSenderIsNotSetBackAndChoiceIsStored) {
  struct Case {
    long long sender;
    bool home, osSelect, image;
  };
  const Case cases[] = {
      {kTemplateHome, false, true, true},
      {kTemplateOsSelect, true, false, true},
      {kTemplateImage, true, true, false},
  };
  for (const Case& c : cases) {
    const auto plan = PlanEnvironmentChoice(c.sender, 1, 2);
    ASSERT_FALSE(plan.ignored);
    EXPECT_EQ(plan.choice, 1);
    EXPECT_FALSE(plan.enableRadios);
    EXPECT_EQ(plan.setHome, c.home) << c.sender;
    EXPECT_EQ(plan.setOsSelect, c.osSelect) << c.sender;
    EXPECT_EQ(plan.setImage, c.image) << c.sender;
    EXPECT_TRUE(plan.store);
  }
}

TEST(EnvironmentChoice, WorkerSendersApplyToAllPages) {
  // -2: applied everywhere and stored, even when it equals the current choice.
  auto plan = PlanEnvironmentChoice(-2, 2, 2);
  ASSERT_FALSE(plan.ignored);
  EXPECT_TRUE(plan.setHome && plan.setOsSelect && plan.setImage);
  EXPECT_TRUE(plan.store);
  EXPECT_FALSE(plan.enableRadios);
  // -1: enables the buttons, shows the choice everywhere, leaves the stored choice.
  plan = PlanEnvironmentChoice(-1, 0, 2);
  ASSERT_FALSE(plan.ignored);
  EXPECT_TRUE(plan.enableRadios);
  EXPECT_TRUE(plan.setHome && plan.setOsSelect && plan.setImage);
  EXPECT_FALSE(plan.store);
  EXPECT_EQ(plan.choice, 0);
}

TEST(QuitQuestion, ChosenByTheActiveButtonAndItsPage) {
  EXPECT_EQ(ChooseQuitQuestion(kNavHome, true, true, true), QuitQuestion::Download);
  EXPECT_EQ(ChooseQuitQuestion(kNavHome, false, true, true), QuitQuestion::Plain);
  EXPECT_EQ(ChooseQuitQuestion(kNavUsb, true, true, false), QuitQuestion::Usb);
  EXPECT_EQ(ChooseQuitQuestion(kNavUsb, true, false, true), QuitQuestion::Plain);
  EXPECT_EQ(ChooseQuitQuestion(kNavImage, false, false, true), QuitQuestion::Restore);
  EXPECT_EQ(ChooseQuitQuestion(kNavData, true, true, true), QuitQuestion::Plain);
}

TEST(UpdateCheck, Table) {
  struct Case {
    const wchar_t *latest, *minimum, *force;
    bool notice, forced;
  };
  const Case cases[] = {
      {L"", L"", L"", false, false},                     // no catalogue values
      {L"1.0.0.0", L"1.0.0.0", L"", false, false},       // up to date
      {L"1.0.0.1", L"", L"", true, false},               // newer: notice only
      {L"1.0.0.1", L"", L"|0.9|1.0.0.0|", false, true},  // this version must update
      {L"1.0.0.1", L"", L"|1.0.0.00|", true, false},     // a different entry
      {L"1.0.0.1", L"1.0.0.1", L"", true, true},         // notice, then below the minimum
      {L"1.0.0.0", L"1.2", L"", false, true},            // below the minimum alone
      {L"0.9", L"0.5", L"|1.0.0.0|", false, false},      // the list counts only with a newer version
  };
  for (const Case& c : cases) {
    const UpdatePlan plan = PlanUpdateCheck(L"1.0.0.0", c.latest, c.minimum, c.force, L"|1.0.0.0|", &CompareVersions);
    EXPECT_EQ(plan.showNotice, c.notice) << c.latest << " " << c.minimum << " " << c.force;
    EXPECT_EQ(plan.forced, c.forced) << c.latest << " " << c.minimum << " " << c.force;
  }
}

TEST(DeviceChange, OnlyVolumeAndInterfaceArrivalsAndRemovalsOnceWatching) {
  EXPECT_FALSE(DeviceChangeRefreshesDisks(false, 0x8000, 2));
  EXPECT_TRUE(DeviceChangeRefreshesDisks(true, 0x8000, 2));
  EXPECT_TRUE(DeviceChangeRefreshesDisks(true, 0x8004, 5));
  EXPECT_FALSE(DeviceChangeRefreshesDisks(true, 0x8000, 3));  // a port
  EXPECT_FALSE(DeviceChangeRefreshesDisks(true, 0x0007, 2));  // DBT_DEVNODES_CHANGED
}

TEST(DebugSwitch, Area) {
  EXPECT_TRUE(InDebugSwitchArea(850, 40));
  EXPECT_TRUE(InDebugSwitchArea(899, 99));
  EXPECT_FALSE(InDebugSwitchArea(849, 60));
  EXPECT_FALSE(InDebugSwitchArea(870, 100));
  EXPECT_FALSE(InDebugSwitchArea(870, 39));
}
