/*
 * Checks that a TaskSnapshot encodes to a fixed byte record, with each field at a set offset and
 * nothing written past kSize, and that it decodes back. Checks that the task parameter block
 * round-trips, cuts overlong texts, and stays within its fields when no terminator is present.
 */
#include "catalogue/download_task_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisane::catalogue {
namespace {

TEST(TaskRecordTest, InfoFieldsLandAtTheirOffsets) {
  // The 0xAB fill past kSize lets the last loop catch any write beyond the record's end.
  std::vector<unsigned char> record(task_info::kSize + 8, 0xAB);  // guard bytes after the end
  TaskSnapshot snap;
  snap.state = TaskState::kDownloading;
  snap.error = 404;
  snap.fileName = u"win10.iso";
  snap.total = 0x1122334455667788ull;
  // done is a quarter of total, so the float at 0x428 must read 0.25.
  snap.done = snap.total / 4;
  snap.activeSources = 3;
  snap.allowedSources = 4;
  snap.speed = 123456;
  EncodeTaskInfo(snap, record.data());
  auto i32 = [&](std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, &record[at], 4);
    return v;
  };
  EXPECT_EQ(i32(0), 3);
  EXPECT_EQ(i32(4), 404);
  // The name is stored as 16-bit characters: 'w' and then a zero byte.
  EXPECT_EQ(record[8], 'w');
  EXPECT_EQ(record[9], 0);
  std::uint64_t total;
  std::memcpy(&total, &record[0x418], 8);
  EXPECT_EQ(total, snap.total);
  float fraction;
  std::memcpy(&fraction, &record[0x428], 4);
  EXPECT_FLOAT_EQ(fraction, 0.25f);
  EXPECT_EQ(i32(0x430), 3);
  EXPECT_EQ(i32(0x434), 4);
  EXPECT_EQ(i32(0x480), 123456);
  for (std::size_t i = task_info::kSize; i < record.size(); ++i) EXPECT_EQ(record[i], 0xAB) << i;

  TaskSnapshot back = DecodeTaskInfo(record.data());
  EXPECT_EQ(back.fileName, snap.fileName);
  EXPECT_EQ(back.done, snap.done);
  EXPECT_EQ(back.state, TaskState::kDownloading);
}

TEST(TaskRecordTest, ParameterBlockRoundTripsAndCutsOverlongTexts) {
  // The 0xCD fill means decoding can only succeed if the encoder writes its own terminators.
  std::vector<unsigned char> block(task_params::kSize, 0xCD);
  TaskParams p{u"http://127.0.0.1/x", u"x.iso", u"C:\\dl"};
  EXPECT_TRUE(EncodeTaskParams(p, block.data()));
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[4], 'h');
  EXPECT_EQ(block[0x4094], 'x');
  EXPECT_EQ(block[0x44A4], 'C');
  TaskParams back = DecodeTaskParams(block.data());
  EXPECT_EQ(back.url, p.url);
  EXPECT_EQ(back.fileName, p.fileName);
  EXPECT_EQ(back.folder, p.folder);

  TaskParams longFolder{u"u", u"f", std::u16string(1000, u'a')};
  // The encoder reports false but still stores the folder, cut to kFolderBytes/2 - 1 characters so
  // there is room for a terminator.
  EXPECT_FALSE(EncodeTaskParams(longFolder, block.data()));
  EXPECT_EQ(DecodeTaskParams(block.data()).folder.size(), task_params::kFolderBytes / 2 - 1);
  // A block with no terminator anywhere is still read safely.
  std::vector<unsigned char> junk(task_params::kSize, 'a');
  EXPECT_EQ(DecodeTaskParams(junk.data()).url.size(), task_params::kUrlBytes / 2 - 1);
}

}  // namespace
}  // namespace brisane::catalogue
