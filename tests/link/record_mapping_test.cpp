// Mapping configuration and status records received over Ethernet onto the program's
// fixed images, and translating image offsets back to the unit's record addresses.
#include <gtest/gtest.h>

#include "link/record_transfer.h"
#include "record_fixtures.h"

namespace zbrv {
namespace {

using test::DefaultRecord;
using test::GetU16;
using test::RecordAnswer;
using test::UnitRecord;

struct Mapped {
    RecordReadResult result;
    std::vector<uint8_t> image;
    std::vector<uint8_t> raw;
    std::string error;
};

Mapped MapSetup(const std::vector<uint8_t>& datagram) {
    static const std::vector<uint8_t> kDefault = DefaultRecord(false);
    Mapped m{RecordReadResult::Failed, {1, 2, 3}, {4}, {}};
    m.result = MapRecordAnswer(datagram.data(), datagram.size(), kDefault, m.image, m.raw, m.error);
    return m;
}

TEST(RecordMapping, SizeMustMatchTheDatagramExactly) {
    std::vector<uint8_t> record = UnitRecord(47, {{7, 30}});
    record.resize(1200, 0x55);
    test::PutU16(record, 4, 1200);
    std::vector<uint8_t> datagram = RecordAnswer(record);
    ASSERT_EQ(datagram.size(), 1223u);
    EXPECT_EQ(MapSetup(datagram).result, RecordReadResult::Complete);

    for (int delta : {-1, +1}) {
        std::vector<uint8_t> other = datagram;
        other.resize(other.size() + delta, 0);
        const Mapped m = MapSetup(other);
        EXPECT_EQ(m.result, RecordReadResult::SizeMismatch);
        EXPECT_EQ(m.error, "Setup: Received size does not fit reported size.");
        EXPECT_EQ(m.image, (std::vector<uint8_t>{1, 2, 3}));  // untouched
        EXPECT_EQ(m.raw, (std::vector<uint8_t>{4}));
    }
}

TEST(RecordMapping, ShortAnswersFail) {
    std::vector<uint8_t> datagram = RecordAnswer(UnitRecord(47, {}));
    datagram.resize(kDatagramHeaderSize);
    EXPECT_EQ(MapSetup(datagram).error, "Not enough data received.");
    datagram.resize(76, 0);
    const Mapped m = MapSetup(datagram);
    EXPECT_EQ(m.result, RecordReadResult::Failed);
    EXPECT_EQ(m.error, "Setup: Received not enough bytes to create setup structure.");
    datagram[kPayloadCodeAt] = 0;  // another kind byte is no way around the check
    EXPECT_EQ(MapSetup(datagram).result, RecordReadResult::Failed);
}

TEST(RecordMapping, SectionsLandAtTheirPlacesCutToCapacity) {
    // m_Head as 30 bytes, m_System larger than its place (40 > 24), m_Gpi smaller (20 < 34),
    // m_Option with a 16-bit size, m_Serial absent (0).
    const std::vector<uint8_t> record = UnitRecord(47, {{7, 30}, {11, 40}, {21, 20}, {19, 700}});
    const Mapped m = MapSetup(RecordAnswer(record));
    ASSERT_EQ(m.result, RecordReadResult::Complete);
    ASSERT_EQ(m.image.size(), 2013u);
    EXPECT_EQ(m.raw, record);
    const std::vector<uint8_t> def = DefaultRecord(false);

    EXPECT_EQ(m.image[53], 30);
    EXPECT_EQ(m.image[53 + 29], 7);
    // m_System: 24 bytes copied; the size field keeps the unit's value
    EXPECT_EQ(m.image[1716], 40);
    EXPECT_EQ(m.image[1716 + 23], 11);
    EXPECT_EQ(m.image[1740], def[1740]);
    // m_Gpi: 20 bytes, the rest of its place from the default
    EXPECT_EQ(m.image[83 + 19], 21);
    EXPECT_EQ(m.image[83 + 20], def[83 + 20]);
    // m_Option: 655 of 700
    EXPECT_EQ(GetU16(m.image, 800), 700);
    EXPECT_EQ(m.image[800 + 654], 19);
    EXPECT_EQ(m.image[800 + 655], def[800 + 655]);
    // The unit has no m_Serial: entry 0, place keeps the default bytes
    EXPECT_EQ(GetU16(m.image, 23), 0);
    EXPECT_EQ(m.image[507], def[507]);
    // Entries the unit has keep the image's own places
    EXPECT_EQ(GetU16(m.image, 11), 1716);
    EXPECT_EQ(GetU16(m.image, 4), 2013);
}

TEST(RecordMapping, ShortTableClearsTheRestOfTheImageTable) {
    const std::vector<uint8_t> record = UnitRecord(29, {{7, 30}, {33, 48}, {35, 52}});
    const Mapped m = MapSetup(RecordAnswer(record));
    ASSERT_EQ(m.result, RecordReadResult::Complete);
    const std::vector<uint8_t> def = DefaultRecord(false);
    EXPECT_EQ(GetU16(m.image, 33), 117);  // last entry inside the unit's table
    for (size_t at = 35; at < 53; ++at) EXPECT_EQ(m.image[at], 0) << at;
    // m_Ethernet lies beyond the unit's table: not copied even though an address is there
    EXPECT_EQ(m.image[1455], def[1455]);
    EXPECT_EQ(m.image[1455 + 1], def[1455 + 1]);
}

TEST(RecordMapping, SectionsReachingPastTheRecordAreCut) {
    std::vector<uint8_t> record = UnitRecord(47, {{7, 30}});
    test::PutU16(record, 9, static_cast<uint16_t>(record.size() - 2));  // Tail says 7 bytes, 2 remain
    test::PutU16(record, 11, 60000);                                    // far outside
    record[record.size() - 2] = 7;
    const Mapped m = MapSetup(RecordAnswer(record));
    ASSERT_EQ(m.result, RecordReadResult::Complete);
    const std::vector<uint8_t> def = DefaultRecord(false);
    EXPECT_EQ(m.image[1951], 7);
    EXPECT_EQ(m.image[1951 + 2], def[1951 + 2]);
    EXPECT_EQ(m.image[1716], def[1716]);
}

TEST(StatusMapping, MapsSectionsAndKeepsTheDefaultTableBeyondTheUnits) {
    static const std::vector<uint8_t> kDefault = DefaultRecord(true);
    const std::vector<uint8_t> record = UnitRecord(10, {{4, 12}, {6, 8}, {8, 20}, {10, 5}}, true);
    const std::vector<uint8_t> datagram = RecordAnswer(record);
    std::vector<uint8_t> image;
    bool mapped = false;
    std::string error;
    ASSERT_TRUE(MapStatusAnswer(datagram.data(), datagram.size(), kDefault, image, mapped, error));
    ASSERT_TRUE(mapped);
    ASSERT_EQ(image.size(), 960u);
    EXPECT_EQ(image[52 + 11], 4);
    EXPECT_EQ(image[942], 20);     // m_System: the unit's size byte
    EXPECT_EQ(image[942 + 7], 8);  // 8 of 20 bytes
    EXPECT_EQ(image[950], kDefault[950]);
    EXPECT_EQ(GetU16(image, 22), 140);  // beyond the unit's table: default entry
}

TEST(StatusMapping, AnswerChecks) {
    static const std::vector<uint8_t> kDefault = DefaultRecord(true);
    std::vector<uint8_t> image{9};
    bool mapped = true;
    std::string error;
    std::vector<uint8_t> datagram = RecordAnswer(UnitRecord(10, {{4, 12}}, true), 0);
    EXPECT_TRUE(MapStatusAnswer(datagram.data(), datagram.size(), kDefault, image, mapped, error));
    EXPECT_FALSE(mapped);
    EXPECT_EQ(image, std::vector<uint8_t>{9});

    datagram[kPayloadCodeAt] = kKindRecord;
    datagram.resize(75);
    EXPECT_FALSE(MapStatusAnswer(datagram.data(), datagram.size(), kDefault, image, mapped, error));
    EXPECT_EQ(error, "Status: Received not enough bytes to create status structure.");
    datagram = RecordAnswer(UnitRecord(10, {{4, 12}}, true));
    datagram.push_back(0);
    EXPECT_FALSE(MapStatusAnswer(datagram.data(), datagram.size(), kDefault, image, mapped, error));
    EXPECT_EQ(error, "Status: Received size does not fit reported size.");
    datagram.resize(22);
    EXPECT_FALSE(MapStatusAnswer(datagram.data(), datagram.size(), kDefault, image, mapped, error));
    EXPECT_EQ(error, "Not enough data received.");
    EXPECT_EQ(image, std::vector<uint8_t>{9});
}

TEST(OffsetTranslation, UsesTheSectionThatHoldsTheOffset) {
    DeviceInfo info;
    EXPECT_EQ(TranslateOffset(info, 1735), 1735);  // nothing read yet
    const std::vector<uint8_t> record = UnitRecord(47, {{7, 30}, {11, 24}});
    const Mapped m = MapSetup(RecordAnswer(record));
    info.setupImage = m.image;
    info.rawRecord = m.raw;
    const uint16_t unitSystem = GetU16(record, 11);
    EXPECT_EQ(TranslateOffset(info, 1716 + 19), unitSystem + 19);
    EXPECT_EQ(TranslateOffset(info, 53 + 7), GetU16(record, 7) + 7);
    EXPECT_EQ(TranslateOffset(info, 10), 10);  // before every section
    // The unit has only m_Head and m_System: the other image entries are 0, so an offset in
    // m_Serial's place counts from m_Head, the nearest present section below it.
    EXPECT_EQ(TranslateOffset(info, 508), GetU16(record, 7) + (508 - 53));
}

}  // namespace
}  // namespace zbrv
