// Configuration files without a unit: the head, the mapping of a file's record onto the
// Setup image (layouts, completion from the default record, the load mask) and the
// refusal of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/config_file.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

constexpr std::size_t kHead = 53;  // m_Head's place in the image

struct Placement {
    SetupSection section;
    uint16_t address;
    uint16_t size;
};

// Section bytes of a test record: recognisable per section and per seed.
uint8_t Pattern(SetupSection s, std::size_t i, uint8_t seed) {
    return static_cast<uint8_t>(seed + 7 * static_cast<int>(s) + i);
}

// A unit record laid out as `placements` say, with a table of `tableSize` bytes.
std::vector<uint8_t> BuildRecord(uint8_t tableSize, const std::vector<Placement>& placements, uint8_t seed,
                                 uint32_t loadMask = 0xFFFFFFFFu) {
    std::size_t end = kSetupTableEnd;
    for (const Placement& p : placements) end = std::max<std::size_t>(end, p.address + p.size);
    std::vector<uint8_t> record(end, 0);
    le::Put16(record.data() + kSetupSize1Offset, static_cast<uint16_t>(end));
    record[kSetupTableSizeOffset] = tableSize;
    for (const Placement& p : placements) {
        const SectionLayout& l = Layout(p.section);
        if (l.entryOffset < kSetupTableSizeOffset + tableSize) le::Put16(record.data() + l.entryOffset, p.address);
        for (std::size_t i = 0; i < p.size; ++i) record[p.address + i] = Pattern(p.section, i, seed);
        le::PutN(record.data() + p.address, l.sizeField == SizeField::Word ? 2 : 1, p.size);
        if (p.section == SetupSection::Head || p.section == SetupSection::Tail)
            le::Put32(record.data() + p.address + kHeadMagicOffset, kRecordMagic);
        if (p.section == SetupSection::Head) {
            le::Put32(record.data() + p.address + kHeadLoadMaskOffset, loadMask);
            // Both function masks: only the DCF reader, which a load always takes away.
            le::Put32(record.data() + p.address + 22, 1u << load_bit::kDcfReader);
            le::Put32(record.data() + p.address + 26, 1u << load_bit::kDcfReader);
        }
    }
    return record;
}

// Every section at its image place with its full capacity: the current layout.
std::vector<Placement> CurrentLayout() {
    std::vector<Placement> placements;
    for (std::size_t i = 0; i < kSetupSectionCount; ++i) {
        const SectionLayout& l = kSetupSections[i];
        if (l.ownsEntry) placements.push_back({static_cast<SetupSection>(i), l.imageOffset, l.capacity});
    }
    return placements;
}

// An older unit: a 29-byte table (no m_Ethernet and later entries), other addresses,
// shorter m_System and m_Display, a longer m_Gpi than the image holds.
std::vector<Placement> OldLayout() {
    return {
        {SetupSection::Head, 60, 30},  {SetupSection::Tail, 90, 7},    {SetupSection::System, 97, 18},
        {SetupSection::Konst, 115, 8}, {SetupSection::Meta, 123, 209}, {SetupSection::Option, 332, 40},
        {SetupSection::Gpi, 372, 40},  {SetupSection::Serial, 412, 7}, {SetupSection::Display, 419, 100},
        {SetupSection::Read, 519, 19}, {SetupSection::Hands, 538, 4},  {SetupSection::Keybd, 542, 30},
    };
}

// The function bits of every section that has one, except m_Option (its bit only lets it in).
constexpr uint32_t kAllFunctionBits = 1u << load_bit::kSystem | 1u << load_bit::kGpi | 1u << load_bit::kSerial |
                                      1u << load_bit::kDisplay | 1u << load_bit::kRead | 1u << load_bit::kHands |
                                      1u << load_bit::kKeybd | 1u << load_bit::kEthernet | 1u << load_bit::kRealtime |
                                      1u << load_bit::kName | 1u << load_bit::kKsbMaster | 1u << load_bit::kGen |
                                      1u << load_bit::kEntry49 | 1u << load_bit::kHdmi;

SetupImageBytes Filled(uint8_t value) {
    SetupImageBytes image;
    image.fill(value);
    return image;
}

std::vector<uint8_t> FileOf(const std::vector<uint8_t>& record) { return BuildConfigurationFile(record); }

std::vector<uint8_t> SectionBytes(const SetupImageBytes& image, SetupSection s) {
    const SectionLayout& l = Layout(s);
    return {image.begin() + l.imageOffset, image.begin() + l.imageOffset + l.capacity};
}

uint32_t Mask(const SetupImageBytes& image, std::size_t offset) { return le::Get32(image.data() + kHead + offset); }

TEST(ConfigFileHead, FileIsHeadTextEofByteAndTheRecord) {
    const std::vector<uint8_t> record{1, 2, 3};
    const std::vector<uint8_t> file = BuildConfigurationFile(record);
    const std::string expected = std::string("ZB/RV Configuration File") + '\x1A' + "\x01\x02\x03";
    EXPECT_EQ(std::string(file.begin(), file.end()), expected);
    EXPECT_TRUE(HasConfigurationFileHead(file));
}

TEST(ConfigFileHead, AnyWrongHeadByteOrAShortFileIsRefused) {
    const std::vector<uint8_t> good = FileOf(BuildRecord(kSetupTableSize, CurrentLayout(), 1));
    for (std::size_t i = 0; i < kConfigFileHeadSize; ++i) {
        std::vector<uint8_t> bad = good;
        bad[i] ^= 0x20;
        EXPECT_FALSE(HasConfigurationFileHead(bad)) << i;
        EXPECT_EQ(ParseConfigurationFile(bad, Filled(0), Filled(0)).error, ConfigFileError::InvalidHead) << i;
    }
    EXPECT_FALSE(HasConfigurationFileHead(std::span(good).first(24)));
}

TEST(ConfigFileBody, FileOfTheCurrentLayoutLoadsEverySectionItCarries) {
    const auto record = BuildRecord(kSetupTableSize, CurrentLayout(), 3);
    const SetupImageBytes current = Filled(0x11);
    const ConfigFileContent content = ParseConfigurationFile(FileOf(record), current, Filled(0xDD));
    ASSERT_EQ(content.error, ConfigFileError::None);
    for (SetupSection s : {SetupSection::Head, SetupSection::System, SetupSection::Konst, SetupSection::Meta,
                           SetupSection::Option, SetupSection::Gpi, SetupSection::Display, SetupSection::Hdmi,
                           SetupSection::Ethernet, SetupSection::Name, SetupSection::Entry49, SetupSection::Tail}) {
        const SectionLayout& l = Layout(s);
        auto expected =
            std::vector<uint8_t>(record.begin() + l.imageOffset, record.begin() + l.imageOffset + l.capacity);
        if (s == SetupSection::Head) {
            // The two function masks gain the bits of the sections taken over and lose the DCF reader.
            le::Put32(expected.data() + 22, kAllFunctionBits);
            le::Put32(expected.data() + 26, kAllFunctionBits);
        }
        EXPECT_EQ(SectionBytes(content.image, s), expected) << l.name;
    }
    // The offset table and m_Display119 stay the connected unit's.
    EXPECT_TRUE(std::all_of(content.image.begin() + 6, content.image.begin() + kSetupTableEnd,
                            [](uint8_t b) { return b == 0x11; }));
    EXPECT_EQ(SectionBytes(content.image, SetupSection::Display119), SectionBytes(current, SetupSection::Display119));
    EXPECT_EQ(le::Get16(content.image.data() + kSetupSize1Offset), kSetupImageSize);
    EXPECT_EQ(content.fileProduct, record[1958 + kKonstProductOffset]);
}

TEST(ConfigFileBody, OlderLayoutIsMappedByItsOwnTableAndCompletedFromTheDefaults) {
    const auto record = BuildRecord(29, OldLayout(), 5);
    const SetupImageBytes defaults = Filled(0xDD);
    SetupImageBytes image{};
    ASSERT_TRUE(ReadConfigurationBody(record, Filled(0x11), defaults, image));

    // m_System: 18 bytes from the file, the rest from the defaults, size set to the capacity.
    const auto system = SectionBytes(image, SetupSection::System);
    EXPECT_EQ(system[0], 24);
    for (std::size_t i = 1; i < 18; ++i) EXPECT_EQ(system[i], Pattern(SetupSection::System, i, 5)) << i;
    for (std::size_t i = 18; i < 24; ++i) EXPECT_EQ(system[i], 0xDD) << i;
    // m_Gpi: 40 bytes in the file, 34 fit.
    const auto gpi = SectionBytes(image, SetupSection::Gpi);
    EXPECT_EQ(gpi[0], 34);
    EXPECT_EQ(gpi[33], Pattern(SetupSection::Gpi, 33, 5));
    // m_Option's size is a word.
    EXPECT_EQ(le::Get16(image.data() + 800), 655);
    EXPECT_EQ(image[800 + 39], Pattern(SetupSection::Option, 39, 5));
    EXPECT_EQ(image[800 + 40], 0xDD);
    // Entries beyond the file's 29-byte table come from the default record.
    for (SetupSection s : {SetupSection::Ethernet, SetupSection::Realtime, SetupSection::Name, SetupSection::KsbMaster,
                           SetupSection::Gen, SetupSection::Hdmi, SetupSection::Entry49})
        EXPECT_EQ(SectionBytes(image, s), SectionBytes(defaults, s)) << Layout(s).name;
    // Every section taken over now stands at its image place in the table.
    EXPECT_EQ(SectionAddress(image, SetupSection::Gpi), 83);
    EXPECT_EQ(SectionAddress(image, SetupSection::Ethernet), 1455);
    EXPECT_EQ(SectionAddress(image, SetupSection::Hdmi), 675);
    EXPECT_EQ(le::Get16(image.data() + kSetupEntryDcfReader), 0);
}

TEST(ConfigFileBody, LoadMaskKeepsTheUnitsOwnSections) {
    // A mask without m_System, m_Ethernet and m_Gpi: those keep the connected unit's bytes.
    const uint32_t mask = ~((1u << load_bit::kSystem) | (1u << load_bit::kEthernet) | (1u << load_bit::kGpi));
    const auto record = BuildRecord(kSetupTableSize, CurrentLayout(), 9, mask);
    SetupImageBytes current = Filled(0x11);
    le::Put32(current.data() + kHead + 22, 0);
    const ConfigFileContent content = ParseConfigurationFile(FileOf(record), current, Filled(0xDD));
    ASSERT_EQ(content.error, ConfigFileError::None);
    EXPECT_EQ(content.loadMask, mask);
    for (SetupSection s : {SetupSection::System, SetupSection::Ethernet, SetupSection::Gpi})
        EXPECT_EQ(SectionBytes(content.image, s), SectionBytes(current, s)) << Layout(s).name;
    EXPECT_EQ(content.image[Layout(SetupSection::Serial).imageOffset + 1], Pattern(SetupSection::Serial, 1, 9));

    // The function masks: the file's, with the bits of the sections taken over set and the
    // DCF reader's cleared; a section left out keeps the file's bit as it was.
    const uint32_t taken = kAllFunctionBits & mask;
    EXPECT_EQ(Mask(content.image, 22), taken);
    EXPECT_EQ(Mask(content.image, 26), taken);
}

TEST(ConfigFileBody, SectionsWithoutMaskBitAreAlwaysTaken) {
    const auto record = BuildRecord(kSetupTableSize, CurrentLayout(), 4, 0);
    SetupImageBytes image{};
    ASSERT_TRUE(ReadConfigurationBody(record, Filled(0x11), Filled(0xDD), image));
    for (SetupSection s : {SetupSection::Konst, SetupSection::Meta, SetupSection::Entry17})
        EXPECT_EQ(image[Layout(s).imageOffset + 1], Pattern(s, 1, 4)) << Layout(s).name;
    for (SetupSection s : {SetupSection::Option, SetupSection::Display, SetupSection::Hdmi, SetupSection::Entry49})
        EXPECT_EQ(SectionBytes(image, s), SectionBytes(Filled(0x11), s)) << Layout(s).name;
}

TEST(ConfigFileBody, FileWithoutKonstEntryCarriesItsProductAtTheCurrentPlace) {
    auto placements = OldLayout();
    std::erase_if(placements, [](const Placement& p) { return p.section == SetupSection::Konst; });
    placements.push_back({SetupSection::Entry17, 1958, 8});  // bytes at 1958, but not as m_Konst
    auto record = BuildRecord(29, placements, 6);
    record[1958 + kKonstProductOffset] = 77;
    const ConfigFileContent content = ParseConfigurationFile(FileOf(record), Filled(0), Filled(0xDD));
    ASSERT_EQ(content.error, ConfigFileError::None);
    EXPECT_EQ(content.fileProduct, 77);
}

struct DamageCase {
    const char* what;
    void (*damage)(std::vector<uint8_t>& record);
};

const DamageCase kDamage[] = {
    {"head magic", [](std::vector<uint8_t>& r) { r[53 + 2] ^= 1; }},
    {"tail magic", [](std::vector<uint8_t>& r) { r[1951 + 4] ^= 1; }},
    {"no head entry", [](std::vector<uint8_t>& r) { le::Put16(r.data() + 7, 0); }},
    {"no tail entry", [](std::vector<uint8_t>& r) { le::Put16(r.data() + 9, 0); }},
    {"section beyond the record", [](std::vector<uint8_t>& r) { le::Put16(r.data() + 21, 0xFFF0); }},
    {"section size beyond the record",
     [](std::vector<uint8_t>& r) {
         // m_Gpi moved near the record's end, its 34 bytes reaching past it.
         const std::size_t at = r.size() - 10;
         le::Put16(r.data() + 21, static_cast<uint16_t>(at));
         r[at] = 34;
     }},
    {"record size beyond the file", [](std::vector<uint8_t>& r) { le::Put16(r.data() + 4, 2014); }},
    {"record size zero", [](std::vector<uint8_t>& r) { le::Put16(r.data() + 4, 0); }},
};

class ConfigFileDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ConfigFileDamage, IsRefusedAndTheImageStaysAsItWas) {
    auto record = BuildRecord(kSetupTableSize, CurrentLayout(), 2);
    GetParam().damage(record);
    const SetupImageBytes current = Filled(0x5A);
    const ConfigFileContent content = ParseConfigurationFile(FileOf(record), current, Filled(0xDD));
    EXPECT_EQ(content.error, ConfigFileError::InvalidFormat);
    EXPECT_EQ(content.image, current);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFileDamage, ::testing::ValuesIn(kDamage), [](const auto& param) {
    std::string name = param.param.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST(ConfigFileDamage, EveryTruncationIsRefused) {
    const auto file = FileOf(BuildRecord(29, OldLayout(), 8));
    ASSERT_EQ(ParseConfigurationFile(file, Filled(0), Filled(0)).error, ConfigFileError::None);
    for (std::size_t length = 0; length < file.size(); ++length) {
        const ConfigFileContent content = ParseConfigurationFile(std::span(file).first(length), Filled(0), Filled(0));
        EXPECT_NE(content.error, ConfigFileError::None) << length;
    }
}

TEST(ProductCompatibility, GroupsAndLoneProducts) {
    struct Case {
        int a, b;
        bool compatible;
    };
    const Case cases[] = {
        {26, 26, true}, {26, 86, true}, {54, 62, true}, {4, 75, true},   {12, 59, true},  {6, 85, true},
        {51, 70, true}, {2, 82, true},  {45, 31, true}, {26, 64, false}, {4, 6, false},   {2, 26, false},
        {3, 3, true},   {3, 90, false}, {90, 90, true}, {97, 64, false}, {61, 26, false}, {76, 77, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProductsCompatible(c.a, c.b), c.compatible) << c.a << " " << c.b;
        EXPECT_EQ(ProductsCompatible(c.b, c.a), c.compatible) << c.b << " " << c.a;
    }
}

TEST(ConfigFileTitles, FileTitleAndWindowTitle) {
    EXPECT_EQ(FileTitleFromName(R"(a\b/c:d*e?f"g<h>i|j k)"), "a-b-c-d-e-f-g-h-i-j k");
    EXPECT_EQ(ConfigurationWindowTitle("studio", "Clock 7", "ZB/RV Configuration"),
              "studio (Clock 7) - ZB/RV Configuration");
}

}  // namespace
}  // namespace zbrv
