// The built-in default records: frame (sizes, offset table, magic) and field defaults.
#include <gtest/gtest.h>

#include "model/default_record.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

TEST(DefaultSetupRecord, FrameMatchesTheLayout) {
  const SetupImageBytes& r = DefaultSetupRecord();
  EXPECT_EQ(le::Get32(r.data()), 0u);
  EXPECT_EQ(le::Get16(r.data() + kSetupSize1Offset), 2013);
  EXPECT_EQ(r[kSetupTableSizeOffset], 47);
  for (const SetupTableEntry& e : kSetupTable) {
    const uint16_t expected = e.section ? Layout(*e.section).imageOffset : 0;
    EXPECT_EQ(SetupEntryValue(r, e.offset), expected) << "entry " << int(e.offset);
  }
  for (std::size_t i = 0; i < kSetupSectionCount; ++i) {
    const auto s = static_cast<SetupSection>(i);
    EXPECT_EQ(SectionSize(r, s), Layout(s).capacity) << Layout(s).name;
  }
  EXPECT_EQ(SectionAddress(r, SetupSection::Display119), 514);
  EXPECT_EQ(le::Get32(r.data() + 54), kRecordMagic);
  EXPECT_EQ(le::Get32(r.data() + 1952), kRecordMagic);
  EXPECT_EQ(r[54], 0x4A);  // the magic travels as 4A 4C 4F 48
  EXPECT_EQ(r[57], 0x48);
  for (std::size_t i = 2007; i < kSetupImageSize; ++i) EXPECT_EQ(r[i], 0) << i;
}

TEST(DefaultStatusRecord, FrameMatchesTheLayout) {
  const StatusImageBytes& r = DefaultStatusRecord();
  EXPECT_EQ(le::Get16(r.data()), 960);
  EXPECT_EQ(r[2], 48);
  struct Entry { uint8_t offset; uint16_t value; uint8_t size; };
  const Entry used[] = {{4, 52, 12},    {6, 952, 8},   {8, 942, 8},    {16, 938, 4},  {18, 64, 68},
                        {20, 132, 8},   {22, 140, 122}, {24, 336, 20},  {26, 356, 108}, {28, 464, 157},
                        {32, 628, 136}, {36, 764, 172}, {44, 936, 1},   {48, 262, 74}};
  std::size_t checked = 0;
  for (uint8_t at = 4; at < 50; at += 2) {
    uint16_t expected = 0;
    for (const Entry& e : used)
      if (e.offset == at) {
        expected = e.value;
        EXPECT_EQ(r[e.value], e.size) << "section at " << e.value;
        ++checked;
      }
    EXPECT_EQ(le::Get16(r.data() + at), expected) << "entry " << int(at);
  }
  EXPECT_EQ(checked, std::size(used));
  EXPECT_EQ(le::Get32(r.data() + 56), kRecordMagic);
  EXPECT_EQ(le::Get32(r.data() + 956), kRecordMagic);
  EXPECT_EQ(r[141], 0xFF);
  EXPECT_EQ(r[142], 0xFF);
  EXPECT_EQ(r[143], 0x01);
  // Everything that is not frame, magic or the display bytes is zero.
  StatusImageBytes rest = r;
  for (std::size_t i = 0; i < 50; ++i) rest[i] = 0;
  for (const Entry& e : used) rest[e.value] = 0;
  for (std::size_t i : {56, 956}) le::Put32(rest.data() + i, 0);
  for (std::size_t i : {141, 142, 143}) rest[i] = 0;
  EXPECT_EQ(rest, StatusImageBytes{});
}

}  // namespace
}  // namespace zbrv
