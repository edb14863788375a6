/*
 * Checks the OS-list rules through their public functions: where tabs sit given an order string
 * and a visibility mask, which icon a family name gets, which images are listed, a scrolling row
 * model, and the install flags read from option boxes. The model tests each select a tab before
 * they scroll or ask for buttons, because the scroll range, the scroll position and the row
 * positions all belong to the selected tab.
 */
#include "catalogue/os_list_rules.h"

#include <gtest/gtest.h>

namespace brisane::catalogue {
namespace {

// The letters z, g, p and m are tabs 1 to 4, as the first row shows. Each mask digit belongs to
// the letter at the same place in the order string. Visible tabs take x = 15, 123, 231 and 339 in
// turn, 108 apart.
struct TabCase {
  const wchar_t* order;
  const wchar_t* mask;
  bool hideSingle;
  std::array<int, 4> x;  // -1 hidden, per tab 1..4
  int selected;
};

TEST(OsListRulesTest, TabsFollowTheCataloguesOrderAndMask) {
  for (const TabCase& c : {
           // Here p is masked, so m (tab 4) sits at 15, g (tab 2) at 123 and z (tab 1) at 231.
           TabCase{L"zgpm", L"1111", false, {15, 123, 231, 339}, 1},
           TabCase{L"gzpm", L"0110", false, {15, -1, 123, -1}, 1},  // g and m hidden, z first
           TabCase{L"mpgz", L"1011", false, {231, 123, -1, 15}, 4},
           TabCase{L"zgpm", L"0100", false, {-1, 15, -1, -1}, 2},
           TabCase{L"zgpm", L"0100", true, {-1, -1, -1, -1}, 2},  // the single tab hides too
           TabCase{L"zgpm", L"1100", true, {15, 123, -1, -1}, 1},
       }) {
    const TabLayout layout = LayOutTabs(c.order, c.mask, c.hideSingle);
    for (int tab = 1; tab <= 4; ++tab) {
      const TabPlacement& p = layout.tabs[tab - 1];
      EXPECT_EQ(p.visible ? p.x : -1, c.x[tab - 1]) << c.order << " " << c.mask << " tab " << tab;
    }
    // The selected tab is the tab of the first visible letter: m, tab 4, for "mpgz" with "1011".
    // With hideSingle, a single tab hides but is still selected.
    EXPECT_EQ(layout.selected, c.selected) << c.order << " " << c.mask;
  }
}

TEST(OsListRulesTest, FamilyIconsAndTheGptFilter) {
  // FamilyIcon matches a whole name regardless of letter case and returns its index. No match, and
  // a prefix such as "win1" is not a match, gives names.size(), which is 5 here.
  const std::array<std::wstring, 5> names{L"win7", L"win8", L"win10", L"win11", L"xp"};
  EXPECT_EQ(FamilyIcon(L"WIN7", names), 0);
  EXPECT_EQ(FamilyIcon(L"win8", names), 1);
  EXPECT_EQ(FamilyIcon(L"win10", names), 2);
  EXPECT_EQ(FamilyIcon(L"Win11", names), 3);  // its own tile, not the one of 10
  EXPECT_EQ(FamilyIcon(L"xp", names), 4);
  EXPECT_EQ(FamilyIcon(L"linux", names), 5);
  EXPECT_EQ(FamilyIcon(L"win1", names), 5);
  // Only the variant is set. With the second argument false the x86 image is listed; with it true
  // and "x64" as the third argument it is not.
  COnlinefileinfo x86;
  x86.variant = L"x86";
  EXPECT_TRUE(ListsImage(x86, false, L"x64"));
  EXPECT_FALSE(ListsImage(x86, true, L"x64"));
}

class OsListModelTest : public ::testing::Test {
 protected:
  // Rows 0, 3, 6 and 9 also carry 0x08 and so appear in tab 2. Rows 0 to 9 appear in tab 1. Row 10
  // has only 0x80 and appears under no tab.
  void SetUp() override {
    // Ten rows in tab 1, three of them also in tab 2, one in no tab.
    for (int i = 0; i < 10; ++i) model_.AddRow(i, static_cast<std::uint8_t>(0x80 | 0x10 | (i % 3 == 0 ? 0x08 : 0)));
    model_.AddRow(10, 0x80);
  }
  // A position of -1 marks a row outside the selected tab.
  int Visible() {
    int n = 0;
    for (const auto& r : model_.Rows()) n += r.position >= 0;
    return n;
  }
  OsListModel model_;
  // Rows are 80 high, so ten rows give a scroll range of 800 against this client height.
  static constexpr int kClient = 300;
};

TEST_F(OsListModelTest, ATabListsTheRowsOfItsCategory) {
  ASSERT_TRUE(model_.SelectTab(1, kClient));
  EXPECT_EQ(Visible(), 10);
  EXPECT_EQ(model_.ScrollRange(), 800);
  ASSERT_TRUE(model_.SelectTab(2, kClient));
  EXPECT_EQ(Visible(), 4);  // rows 0, 3, 6, 9
  EXPECT_EQ(model_.Rows()[3].position, 1);
  EXPECT_EQ(model_.Rows()[10].position, -1);  // no category: under no tab
  // Selecting the tab that is already selected returns false.
  EXPECT_FALSE(model_.SelectTab(2, kClient));
  ASSERT_TRUE(model_.SelectTab(4, kClient));
  EXPECT_EQ(Visible(), 0);
}

// The scroll position is stored per tab and restored when the tab is selected again; a tab not
// visited before starts at 0.
TEST_F(OsListModelTest, EachTabKeepsItsScrollPosition) {
  model_.SelectTab(1, kClient);
  model_.ScrollBy(250, kClient);
  EXPECT_EQ(model_.ScrollPos(), 250);
  model_.SelectTab(2, kClient);
  EXPECT_EQ(model_.ScrollPos(), 0);  // first visit
  model_.ScrollBy(20, kClient);
  EXPECT_EQ(model_.ScrollPos(), 20);
  model_.SelectTab(1, kClient);
  EXPECT_EQ(model_.ScrollPos(), 250);
  model_.SelectTab(2, kClient);
  EXPECT_EQ(model_.ScrollPos(), 20);
}

// ScrollBy clamps the position to the span from 0 to range minus client: 800 - 300 = 500 in tab 1,
// and 320 - 300 = 20 in tab 2.
TEST_F(OsListModelTest, ScrollingStaysWithinTheContent) {
  model_.SelectTab(1, kClient);
  model_.ScrollBy(10000, kClient);
  EXPECT_EQ(model_.ScrollPos(), 800 - kClient);
  model_.ScrollBy(-10000, kClient);
  EXPECT_EQ(model_.ScrollPos(), 0);
  model_.SelectTab(2, kClient);  // 320 of content in 300 of client
  model_.ScrollBy(500, kClient);
  EXPECT_EQ(model_.ScrollPos(), 20);
}

TEST_F(OsListModelTest, ButtonsFollowTheirRowsAndHideOutsideTheList) {
  model_.SelectTab(1, kClient);
  // At scroll 100, row r has its top at 80 * r - 100. A button sits 25 below its row's top (-20
  // gives 5, 220 gives 245). It hides when its row lies wholly above 0, or starts at or below the
  // client height.
  model_.ScrollTo(100, kClient);
  const auto& rows = model_.Rows();
  const auto first = model_.ButtonFor(rows[0], 5, kClient);  // top -100: out of sight
  EXPECT_FALSE(first.visible);
  const auto second = model_.ButtonFor(rows[1], 5, kClient);  // top -20: partly visible
  EXPECT_TRUE(second.visible);
  EXPECT_EQ(second.left, 685);
  EXPECT_EQ(second.top, 5);
  const auto fifth = model_.ButtonFor(rows[4], 5, kClient);  // top 220
  EXPECT_TRUE(fifth.visible);
  EXPECT_EQ(fifth.top, 245);
  EXPECT_FALSE(model_.ButtonFor(rows[5], 5, kClient).visible);  // top 300: below
  // RowAt adds the scroll before dividing by the row height: (0 + 100) / 80 = 1 and (299 + 100) /
  // 80 = 4.
  EXPECT_EQ(model_.RowAt(0), 1);
  EXPECT_EQ(model_.RowAt(299), 4);
}

TEST(OsListRulesTest, InstallFlagsFromTheOptionBoxes) {
  // The same array goes through both calls. After the first call, with box512 and radio523
  // cleared, flags 2 and 6 are 0 and 2. The second call, with 521 and 522 also cleared, zeroes
  // flags 4 and 5.
  std::array<int, 6> flags{1, 1, 1, 1, 1, 1};
  InstallOptionBoxes boxes;
  boxes.box512 = false;
  boxes.radio523 = false;
  CollectInstallFlags(boxes, flags);
  EXPECT_EQ(flags, (std::array<int, 6>{1, 0, 1, 1, 1, 2}));
  boxes.box521 = false;
  boxes.radio523 = true;
  boxes.box522 = false;
  CollectInstallFlags(boxes, flags);
  EXPECT_EQ(flags, (std::array<int, 6>{1, 0, 1, 0, 0, 2}));  // flag 6 kept while 521 is clear
}

}  // namespace
}  // namespace brisane::catalogue
