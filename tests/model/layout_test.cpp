// Section tables of the Setup and Status images: lookups by name and entry, and the
// accessors that read a section's address and size out of an image.
#include <gtest/gtest.h>

#include "model/setup_layout.h"
#include "model/status_layout.h"

namespace zbrv {
namespace {

// Each name in kSetupSections must lead back to its own index. Unknown and empty names find
// nothing.
TEST(SetupLayout, FindsEverySectionByItsName) {
    for (std::size_t i = 0; i < kSetupSectionCount; ++i) {
        auto found = FindSetupSection(kSetupSections[i].name);
        ASSERT_TRUE(found.has_value()) << kSetupSections[i].name;
        EXPECT_EQ(static_cast<std::size_t>(*found), i);
    }
    EXPECT_FALSE(FindSetupSection("m_Nothing").has_value());
    EXPECT_FALSE(FindSetupSection("").has_value());
}

// Display119 has no entry of its own, so both it and Display read their address from entry 25,
// which belongs to Display.
TEST(SetupLayout, Display119GoesThroughTheDisplayEntry) {
    SetupImageBytes image{};
    le::Put16(image.data() + 25, 0x0123);
    EXPECT_EQ(SectionAddress(image, SetupSection::Display119), 0x0123);
    EXPECT_EQ(SectionAddress(image, SetupSection::Display), 0x0123);
    EXPECT_FALSE(Layout(SetupSection::Display119).ownsEntry);
    EXPECT_EQ(kSetupTable[SetupEntryIndex(25)].section, SetupSection::Display);
}

// Option's size is a 16-bit word, which is why 600 comes back intact. System reads only its first
// byte, 40, and ignores the 7 after it.
TEST(SetupLayout, SizeFieldIsAWordOnlyForOption) {
    SetupImageBytes image{};
    le::Put16(image.data() + Layout(SetupSection::Option).imageOffset, 600);
    image[Layout(SetupSection::System).imageOffset] = 40;
    image[Layout(SetupSection::System).imageOffset + 1] = 7;
    EXPECT_EQ(SectionSize(image, SetupSection::Option), 600);
    EXPECT_EQ(SectionSize(image, SetupSection::System), 40);
}

// These entries carry no section in the table, so none of them locates an address.
TEST(SetupLayout, PresenceOnlyEntriesLocateNoSection) {
    for (uint8_t entry : {kSetupEntryHandPos, kSetupEntryDcfReader, kSetupEntryUnused})
        EXPECT_FALSE(kSetupTable[SetupEntryIndex(entry)].section.has_value()) << int(entry);
}

// The offsets and capacities checked here agree with the default status record's table, for
// example Head at 52 with 12 bytes. Entry44's defaultSize of 1 matches the size byte 1 at 936
// there.
TEST(StatusLayout, EntriesAndNames) {
    struct Case {
        std::string_view name;
        uint16_t offset, capacity;
        uint8_t entry;
    };
    const Case cases[] = {
        {"Head", 52, 12, 4},       {"m_System", 942, 8, 8},     {"m_Display", 140, 122, 22},
        {"m_Hands", 356, 108, 26}, {"m_HandPos", 464, 157, 28}, {"m_Ethernet", 628, 136, 32},
        {"m_Dcfr", 764, 172, 36},  {"Tail", 952, 8, 6},
    };
    for (const Case& c : cases) {
        auto s = FindStatusSection(c.name);
        ASSERT_TRUE(s.has_value()) << c.name;
        EXPECT_EQ(Layout(*s).imageOffset, c.offset) << c.name;
        EXPECT_EQ(Layout(*s).capacity, c.capacity) << c.name;
        EXPECT_EQ(Layout(*s).entryOffset, c.entry) << c.name;
        EXPECT_TRUE(Layout(*s).read) << c.name;
    }
    EXPECT_EQ(Layout(StatusSection::Entry44).defaultSize, 1);
}

}  // namespace
}  // namespace zbrv
