// Which controls each view of the USB maker page shows.
#include <gtest/gtest.h>

#include "usbmaker/usb_view_rules.h"

using namespace brisane::usbmaker;

namespace {
bool Shows(const ViewFacts& f, int id) {
  return ControlsShown(f).count(id) != 0;
}
}  // namespace

TEST(UsbViewRules, DiskView) {
  ViewFacts f{kDiskView, 0, false, true};
  EXPECT_TRUE(Shows(f, kIdDiskList));
  EXPECT_TRUE(Shows(f, kIdListCaption));
  EXPECT_FALSE(Shows(f, kIdEmptyPicture));
  EXPECT_TRUE(Shows(f, kIdLocalBoot));
  EXPECT_FALSE(Shows(f, kIdBusyAnimation));
  for (int scheme : {0, 1, 2}) {
    f.scheme = scheme;
    for (int id : {kIdImagePath, kIdBrowseImage, kIdBuildImage}) EXPECT_FALSE(Shows(f, id)) << scheme;
  }
  f.scheme = 3;
  for (int id : {kIdImagePath, kIdBrowseImage, kIdBuildImage}) EXPECT_TRUE(Shows(f, id));
}

TEST(UsbViewRules, EmptyListShowsThePictureInstead) {
  const ViewFacts f{kDiskView, 0, true, true};
  EXPECT_TRUE(Shows(f, kIdEmptyPicture));
  EXPECT_FALSE(Shows(f, kIdDiskList));
  EXPECT_FALSE(Shows(f, kIdListCaption));
}

TEST(UsbViewRules, LocalBootButtonNeedsTheSystemPartition) {
  EXPECT_FALSE(Shows({kDiskView, 0, false, false}, kIdLocalBoot));
}

TEST(UsbViewRules, ProgressViewShowsOnlyTheBusyControls) {
  const std::set<int> shown = ControlsShown({kProgressView, 3, false, true});
  EXPECT_EQ(shown, (std::set<int>{kIdBusyAnimation, kIdStatusLine1, kIdStatusLine2}));
  for (int id : DiskActionButtons()) EXPECT_TRUE(GovernedControls().count(id)) << id;
}
