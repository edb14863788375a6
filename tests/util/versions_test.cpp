#include <gtest/gtest.h>

#include "util/versions.h"

TEST(CompareVersions, OrdersFieldByFieldMostSignificantFirst) {
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
    int expected;
  };
  const Case cases[] = {
      {L"1.2.3.4", L"1.2.10.0", -1},  // numeric, not textual, comparison
      {L"1.2.10.0", L"1.2.3.4", 1},
      {L"2", L"1.9.9.9", 1},  // missing fields read as 0
      {L"1", L"1.0.0.1", -1},
      {L"1.0", L"1.0.0.0", 0},
      {L"3.1.4.1", L"3.1.4.1", 0},
      {L"10.0.19041.1", L"6.1.7601.0", 1},
      {L"", L"", 0},  // nothing readable: all fields 0
      {L"abc", L"0.0", 0},
      {L"1.2.x.4", L"1.2", 0},        // the scan stops at the first field it cannot read
      {L"1.2.3.4.5", L"1.2.3.4", 0},  // only four fields count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.first, c.second), c.expected) << c.first << L" vs " << c.second;
  }
}

TEST(CompareVersions, MissingTextGivesMinusTwo) {
  EXPECT_EQ(CompareVersions(nullptr, L"1.0"), -2);
  EXPECT_EQ(CompareVersions(L"1.0", nullptr), -2);
  EXPECT_EQ(CompareVersions(nullptr, nullptr), -2);
}
