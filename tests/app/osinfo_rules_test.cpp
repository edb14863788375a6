#include "app/pages/osinfo_rules.h"

#include <gtest/gtest.h>

#include <tuple>

namespace brisane::app {
namespace {

using Msg = std::tuple<unsigned, std::intptr_t, std::intptr_t, bool>;

std::vector<Msg> Messages(const HomeOffer& offer) {
  std::vector<Msg> out;
  for (const HubMessage& m : offer.messages) out.emplace_back(m.message, m.wParam, m.lParam, m.post);
  return out;
}

// The common end: personal data backup, then the two posts.
void AppendEnd(std::vector<Msg>& m) {
  m.emplace_back(0x404, 4, 1, false);
  m.emplace_back(0x40C, 0, 0, true);
  m.emplace_back(0x406, 0, 0, true);
}

TEST(HomeOffer, CatalogueAndADataPartitionOfferEverything) {
  const int none[3] = {0, 0, 0};
  for (int place : {1, 2}) {
    const HomeOffer offer = DecideHomeOffer(true, place, 2, none);
    EXPECT_EQ(offer.branch, HomeBranch::Online);
    EXPECT_TRUE(offer.enableOnline);
    EXPECT_TRUE(offer.enableDirect);
    std::vector<Msg> expected = {{0x40A, -1, 2, false}, {0x404, 2, 1, false}, {0x404, 3, 1, false},
                                 {0x407, 0, 0, false},  {0x408, 0, 0, false}, {0x409, 0, 0, false}};
    AppendEnd(expected);
    EXPECT_EQ(Messages(offer), expected);
  }
}

TEST(HomeOffer, DownloadPlaceOnTheSystemDriveOffersOnlyTheDirectDownload) {
  const int none[3] = {0, 0, 0};
  const HomeOffer offer = DecideHomeOffer(true, 3, 0, none);
  EXPECT_EQ(offer.branch, HomeBranch::SystemDrive);
  EXPECT_FALSE(offer.enableOnline);
  EXPECT_TRUE(offer.enableDirect);
  std::vector<Msg> expected = {{0x40A, -1, 0, false}, {0x404, 2, 1, false}, {0x407, 0, 0, false}, {0x404, 3, 1, false}};
  AppendEnd(expected);
  EXPECT_EQ(Messages(offer), expected);
}

TEST(HomeOffer, NoDownloadPlaceOffersOnlyPersonalData) {
  const int all[3] = {2, 3, 2};
  for (bool catalogue : {true, false}) {
    const HomeOffer offer = DecideHomeOffer(catalogue, 0, 2, all);
    EXPECT_EQ(offer.branch, HomeBranch::NoDownloadPlace);
    EXPECT_FALSE(offer.enableOnline);
    EXPECT_FALSE(offer.enableDirect);
    std::vector<Msg> expected;
    AppendEnd(expected);
    EXPECT_EQ(Messages(offer), expected);
  }
}

TEST(HomeOffer, OfflineUsesTheLastEnvironmentOnDiskAsDefault) {
  struct Case {
    int states[3];
    int place;
    HomeBranch branch;
    int peIndex;
    std::vector<Msg> messages;
  } cases[] = {
      // Packages 0 and 2 present: both enabled, 2 the default; not on the system drive: 0x409.
      {{2, 0, 3},
       1,
       HomeBranch::Offline,
       2,
       {{0x40B, 1, 0, false},
        {0x40B, 1, 2, false},
        {0x40A, -2, 2, false},
        {0x404, 2, 1, false},
        {0x407, 0, 0, false},
        {0x404, 3, 1, false},
        {0x409, 0, 0, false}}},
      // On the system drive no 0x409.
      {{0, 2, 0},
       3,
       HomeBranch::Offline,
       1,
       {{0x40B, 1, 1, false}, {0x40A, -2, 1, false}, {0x404, 2, 1, false}, {0x407, 0, 0, false}, {0x404, 3, 1, false}}},
      // Only package 0: its button is enabled, but no default and the failure text.
      {{3, 1, 0}, 2, HomeBranch::Nothing, -1, {{0x40B, 1, 0, false}}},
      // Nothing on disk (state 1: still needs a download).
      {{1, 1, 1}, 1, HomeBranch::Nothing, -1, {}},
  };
  for (Case& c : cases) {
    const HomeOffer offer = DecideHomeOffer(false, c.place, 0, c.states);
    EXPECT_EQ(offer.branch, c.branch);
    EXPECT_EQ(offer.peIndex, c.peIndex);
    EXPECT_FALSE(offer.enableOnline);
    EXPECT_EQ(offer.enableDirect, c.branch == HomeBranch::Offline);
    AppendEnd(c.messages);
    EXPECT_EQ(Messages(offer), c.messages);
  }
}

// Packages are hashed only where their outcome matters: offline, with somewhere to keep them.
TEST(HomeOffer, EnvironmentsAreLookedForOnlyOffline) {
  for (int place : {0, 1, 2, 3}) {
    EXPECT_FALSE(LooksForEnvironmentsOnDisk(true, place)) << place;
    EXPECT_EQ(LooksForEnvironmentsOnDisk(false, place), place != 0) << place;
  }
}

// Once the catalogue is read, the default environment is one that can be chosen.
TEST(HomeOffer, DefaultEnvironmentIsOneTheCatalogueOffers) {
  struct Case {
    int recommended;
    bool offered[3];
    bool gpt;
    int chosen;
  };
  const Case cases[] = {
      {2, {true, true, true}, false, 2},     // the recommendation stands
      {0, {true, false, false}, false, 0},   // Win7PE recommended and offered
      {2, {true, true, false}, false, 1},    // no Win10PE: the newest offered
      {2, {true, false, false}, false, 0},   // only Win7PE, on an MBR disk
      {2, {true, false, false}, true, 2},    // only Win7PE, which a GPT disk cannot use: unchanged
      {0, {false, false, true}, false, 2},   // Win7PE recommended but not offered
      {2, {false, false, false}, false, 2},  // nothing offered: unchanged
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseOfferedEnvironment(c.recommended, c.offered, c.gpt), c.chosen)
        << c.recommended << " " << c.offered[0] << c.offered[1] << c.offered[2] << " " << c.gpt;
}

}  // namespace
}  // namespace brisane::app
