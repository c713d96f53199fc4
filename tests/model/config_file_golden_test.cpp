// A configuration file of an older unit, written by hand outside this program
// (data/config_file_old_unit.tci: 29-byte table, sections at its own addresses, load mask 0x0000FFFF),
// read onto the default record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/config_file.h"
#include "model/default_record.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

// The fixtures of this folder (ZBRV_TEST_DATA names the shared data folder).
std::vector<uint8_t> Golden(const char* name) {
    const auto path = std::filesystem::path(ZBRV_TEST_DATA).parent_path() / "model" / "data" / name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Text(const SetupImageBytes& image, std::size_t at, std::size_t length) {
    std::string text(image.begin() + at, image.begin() + at + length);
    return text.substr(0, text.find('\0'));
}

TEST(ConfigFileGolden, OlderUnitsFileMapsOntoTheImage) {
    const std::vector<uint8_t> file = Golden("config_file_old_unit.tci");
    ASSERT_EQ(file.size(), 25u + 195u);
    SetupImageBytes current = DefaultSetupRecord();
    const SectionLayout& name = Layout(SetupSection::Name);
    current[name.imageOffset + 1] = 'Q';  // the unit's own m_Name, left out by the load mask
    const ConfigFileContent content = ParseConfigurationFile(file, current, DefaultSetupRecord());
    ASSERT_EQ(content.error, ConfigFileError::None);
    const SetupImageBytes& image = content.image;

    EXPECT_EQ(content.fileProduct, 13);
    EXPECT_EQ(content.loadMask, 0x0000FFFFu);
    const std::size_t head = Layout(SetupSection::Head).imageOffset;
    EXPECT_EQ(Text(image, head + kHeadProfileNameOffset, 10), "Studio");
    EXPECT_EQ(image[head + kHeadProfileNumberOffset], 2);
    EXPECT_EQ(le::Get16(image.data() + head + kHeadVersionOffset), 0x0113);
    const uint32_t functions =
        1u << 2 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 13 | 1u << 14 | 1u << 15;
    EXPECT_EQ(le::Get32(image.data() + head + 22), functions);
    EXPECT_EQ(le::Get32(image.data() + head + 26), functions);

    const std::size_t system = Layout(SetupSection::System).imageOffset;
    EXPECT_EQ(image[system], 24);
    EXPECT_EQ(Text(image, system + 1, 12), "Desk7");
    for (std::size_t i = 18; i < 24; ++i) EXPECT_EQ(image[system + i], DefaultSetupRecord()[system + i]) << i;

    const std::size_t gpi = Layout(SetupSection::Gpi).imageOffset;
    for (std::size_t i = 1; i < 34; ++i) EXPECT_EQ(image[gpi + i], 0x10 + i) << i;
    const std::size_t display = Layout(SetupSection::Display).imageOffset;
    for (std::size_t i = 1; i < 161; ++i)
        EXPECT_EQ(image[display + i], i < 60 ? 0x80 + i : DefaultSetupRecord()[display + i]) << i;

    // No m_Option in the file but its bit set: the default record's. m_Name's bit clear: the unit's.
    const SectionLayout& option = Layout(SetupSection::Option);
    EXPECT_TRUE(std::equal(image.begin() + option.imageOffset, image.begin() + option.imageOffset + option.capacity,
                           DefaultSetupRecord().begin() + option.imageOffset));
    EXPECT_EQ(image[name.imageOffset + 1], 'Q');
    // The table stays the unit's.
    EXPECT_TRUE(std::equal(image.begin() + kSetupTableSizeOffset, image.begin() + kSetupTableEnd,
                           current.begin() + kSetupTableSizeOffset));
}

}  // namespace
}  // namespace zbrv
