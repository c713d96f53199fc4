// Editing a configuration file without a unit: the file's record shown as the Setup image,
// edits put back into the record at the file's own addresses, and the file replaced whole.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/config_file_target.h"
#include "model/default_record.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

// data/config_file_old_unit.tci: a 29-byte table; m_Head at 38, Tail 68, m_System 75
// (18 bytes), m_Konst 93, m_Gpi 101 (34 bytes), m_Display 135 (60 bytes); nothing else.
constexpr std::size_t kFileHead = 25;
// Record addresses of three of the file's sections; the record starts after the kFileHead bytes of
// file head, so the m_Gpi byte at offset 3 sits at file index 25 + 101 + 3 = 129.
constexpr uint16_t kSystemAt = 75, kGpiAt = 101, kDisplayAt = 135;

// Reads the whole file as raw bytes; if the file cannot be opened, the stream yields nothing and
// the vector comes back empty.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture sits in model/data beside ZBRV_TEST_DATA, which names another folder, so the path
// goes through its parent.
std::vector<uint8_t> OldUnitFile() {
    return ReadBytes(std::filesystem::path(ZBRV_TEST_DATA).parent_path() / "model" / "data" /
                     "config_file_old_unit.tci");
}

// A path the catalogue does not know records a test failure and gives offset 0, so the caller goes
// on instead of dereferencing an empty optional.
std::size_t At(const char* path) {
    const auto field = FindField(path);
    EXPECT_TRUE(field) << path;
    return field ? field->imageOffset : 0;
}

// Builds the editable image from the file's record alone and checks that the image keeps the
// file's own addresses and sizes: a section whose table entry lies past the 29-byte table reads as
// address 0, and a field lies outside its section when the file's section size ends before it.
TEST(ConfigFileTarget, ImageShowsTheFileAsItsUnitWould) {
    const std::vector<uint8_t> file = OldUnitFile();
    // Drops the file head so that indexes into `record` are record addresses, the same numbers the
    // file's table holds.
    const std::span<const uint8_t> record = std::span<const uint8_t>(file).subspan(kFileHead);
    SetupImageBytes image{};
    ASSERT_TRUE(MapEditableRecord(record, DefaultSetupRecord(), image));
    EXPECT_EQ(SectionAddress(image, SetupSection::Gpi), kGpiAt);  // the file's own addresses
    EXPECT_EQ(SectionAddress(image, SetupSection::Ethernet), 0);  // beyond the 29-byte table
    EXPECT_EQ(SectionSize(image, SetupSection::System), 18);
    EXPECT_EQ(image[At("m_Gpi.gpi[2]")], record[kGpiAt + 3]);
    EXPECT_EQ(image[At("m_Display119.disp[3].f2.b")], record[kDisplayAt + 8]);
    EXPECT_EQ(SectionSize(image, SetupSection::Display119), 41);
    EXPECT_FALSE(FieldPresent(image, *FindField("m_System.timeSource")));
    EXPECT_TRUE(FieldPresent(image, *FindField("m_System.f3.b")));
}

// Each case flips one image byte by 0x5A. PutImageChanges must either apply the same flip at
// exactly one record address and report success, or refuse and leave the record byte for byte as
// it was.
TEST(ConfigFileTarget, ChangedBytesGoBackToTheirPlaceOrNowhere) {
    const std::vector<uint8_t> file = OldUnitFile();
    const std::vector<uint8_t> record(file.begin() + kFileHead, file.end());
    SetupImageBytes original{};
    ASSERT_TRUE(MapEditableRecord(record, DefaultSetupRecord(), original));
    struct Case {
        const char* what;
        std::size_t imageOffset;
        int recordAddress;  // -1: refused, the record stays as it was
    };
    // Worked case: m_System is 18 bytes at 75, so its last byte is 75 + 17 = 92, just before
    // m_Konst at 93; the field byte three past f3.b maps there.
    const Case cases[] = {
        {"a field of a section the file has", At("m_Gpi.gpi[1]"), kGpiAt + 2},
        {"m_Display119 is the file's m_Display", At("m_Display119.disp[2].f1.b"), kDisplayAt + 5},
        {"the last byte of a short section", At("m_System.f3.b") + 3, kSystemAt + 17},
        {"beyond the file's section size", At("m_System.timeSource"), -1},
        {"a section the file lacks", At("m_Hdmi.font"), -1},
        {"a size field", Layout(SetupSection::Gpi).imageOffset, -1},
        {"the offset table", Layout(SetupSection::Gpi).entryOffset, -1},
        {"the bytes behind the last section", kSetupImageSize - 1, -1},
    };
    for (const Case& c : cases) {
        // Each case starts from the unedited image and record, so one case's flip cannot leak into
        // the next.
        SetupImageBytes edited = original;
        edited[c.imageOffset] ^= 0x5A;
        std::vector<uint8_t> out = record;
        const bool put = PutImageChanges(original, edited, out);
        std::vector<uint8_t> expected = record;
        // The expected record gets the same XOR, so a correct put makes `out` equal to it.
        if (c.recordAddress >= 0) expected[static_cast<std::size_t>(c.recordAddress)] ^= 0x5A;
        EXPECT_EQ(put, c.recordAddress >= 0) << c.what;
        EXPECT_EQ(out, expected) << c.what;
    }
}

// Rewrites m_Gpi's table entry so that its fields overlap structural bytes. The image still shows
// the field, yet writing it back must be refused with the record untouched.
TEST(ConfigFileTarget, ADamagedTableNeverLetsAFieldWriteChangeTheRecordsStructure) {
    struct Case {
        const char* what;
        uint16_t gpiAddress;
    };
    // For the second case the address is 135 - 2 = 133, so gpi[1] at section offset 2 lands on
    // 135, m_Display's size byte.
    const Case cases[] = {
        // m_Gpi onto its own table entry, which then reads as a size of 21.
        {"m_Gpi over the offset table", Layout(SetupSection::Gpi).entryOffset},
        // m_Gpi.gpi[1] (offset 2) on m_Display's size byte.
        {"m_Gpi over m_Display's size", kDisplayAt - 2},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = OldUnitFile();
        std::vector<uint8_t> record(file.begin() + kFileHead, file.end());
        // The table entry is a 16-bit little-endian address at m_Gpi's fixed entry offset.
        le::Put16(record.data() + Layout(SetupSection::Gpi).entryOffset, c.gpiAddress);
        SetupImageBytes original{};
        ASSERT_TRUE(MapEditableRecord(record, DefaultSetupRecord(), original)) << c.what;
        // The field must still look present, so the refusal below comes from the write check and
        // not from the field being absent.
        ASSERT_TRUE(FieldPresent(original, *FindField("m_Gpi.gpi[1]"))) << c.what;
        SetupImageBytes edited = original;
        edited[At("m_Gpi.gpi[1]")] ^= 0x5A;
        const std::vector<uint8_t> before = record;
        EXPECT_FALSE(PutImageChanges(original, edited, record)) << c.what;
        EXPECT_EQ(record, before) << c.what;
    }
}

// Gives each test a scratch folder that is removed with its contents afterwards.
class ConfigFileTargetOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time apart.
        dir_ = std::filesystem::temp_directory_path() / ("zbrv-target-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the bytes whole and returns the path as text; the write is not checked, so a failure
    // shows up later in the test that reads the file.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    std::filesystem::path dir_;
};

// Opens, edits two fields, refuses a third and saves. The saved file must differ from the original
// only in the edited bytes, including the byte after the record.
TEST_F(ConfigFileTargetOnDisk, SetAndSaveChangeOnlyTheFieldsBytes) {
    std::vector<uint8_t> bytes = OldUnitFile();
    bytes.push_back(0xEE);  // whatever follows the record stays too
    const std::string path = Write("old.tci", bytes);
    ConfigFileTarget target;
    ASSERT_TRUE(target.Open(path)) << target.Error();
    ASSERT_TRUE(target.SetField(*FindField("m_System.name"), "Hall")) << target.Error();
    ASSERT_TRUE(target.SetField(*FindField("m_Display.disp[0].f1.b"), "0x37")) << target.Error();
    // The same byte is seen through m_Display119 and shown in decimal: 0x37 is 55.
    EXPECT_EQ(FieldValueText(target.Image(), *FindField("m_Display119.disp[0].f1.b")), "55");
    EXPECT_FALSE(target.SetField(*FindField("m_Hdmi.font"), "1"));
    // A refused edit names the field, the file path and the missing section.
    EXPECT_EQ(target.Error(), "m_Hdmi.font: " + path + " has no m_Hdmi section");
    ASSERT_TRUE(target.Save()) << target.Error();

    // The expected file: "Hall" and its terminator at 25 + 75 + 1 = 101, and the display byte at
    // 25 + 135 + 1 = 161.
    std::vector<uint8_t> expected = bytes;
    const char name[] = "Hall";  // with its terminator
    std::copy(name, name + 5, expected.begin() + kFileHead + kSystemAt + 1);
    expected[kFileHead + kDisplayAt + 1] = 0x37;
    EXPECT_EQ(ReadBytes(path), expected);
}

// Each failure to open leaves an error made of a fixed first line followed by the path.
TEST_F(ConfigFileTargetOnDisk, FilesThatCannotBeEditedSayWhy) {
    std::vector<uint8_t> badHead = OldUnitFile();
    // Spoils one byte of the 25-byte head, which must be reported as a bad head rather than a bad
    // format.
    badHead[3] = 'x';
    std::vector<uint8_t> cut = OldUnitFile();
    cut.resize(cut.size() - 10);  // the record states a size the file does not hold
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {(dir_ / "missing.tci").string(), "Failed to open file\n"},
        {Write("head.tci", badHead), "Invalid file head in\n"},
        {Write("cut.tci", cut), "Invalid file format in\n"},
    };
    // A fresh target per case, so no error text is carried over from an earlier case.
    for (const Case& c : cases) {
        ConfigFileTarget target;
        EXPECT_FALSE(target.Open(c.path));
        EXPECT_EQ(target.Error(), c.message + c.path);
    }
}

}  // namespace
}  // namespace zbrv
