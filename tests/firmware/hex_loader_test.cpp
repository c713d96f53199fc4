// The Intel HEX loader: records, windows, merging and every message.
#include "firmware/hex_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zbrv {
namespace {

// The fixtures of this folder (ZBRV_TEST_DATA names the shared data folder).
const std::string kData = (std::filesystem::path(ZBRV_TEST_DATA).parent_path() / "firmware" / "data").string();

// Each test gets its own fixture object, so image starts empty and error starts blank. Both
// persist across Load calls within one test, which is how the merge tests load a second file onto
// the first.
class HexLoad : public ::testing::Test {
protected:
    // Loads the text under the name "p.hex", which the checksum, end-of-file and differing-data
    // messages quote. Options default to no merge.
    bool Load(const std::string& text, HexLoadOptions options = {}) {
        return LoadHexText(text, "p.hex", *image, options, error);
    }
    // The tests below show the stored window beginning at 0x100000, and bytes no record wrote
    // reading back as 0xFF.
    std::unique_ptr<HexImage> image = HexImage::Create(0x100000);
    std::string error;
};

TEST_F(HexLoad, StoresDataRecordsBehindTheExtendedAddress) {
    // The type 04 record sets the upper address half to 0x0010, so the four data bytes at offset
    // 0x0010 land at 0x100010 to 0x100013. The type 05 start record is accepted and stores
    // nothing.
    ASSERT_TRUE(Load(":020000040010EA\n:0400100001020304E2\n:0400000508000000EF\n:00000001FF\n")) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(image->lowest, 0x100010u);
    EXPECT_EQ(image->highest, 0x100013u);
    EXPECT_EQ(image->At(0x100010), 1);
    EXPECT_EQ(image->At(0x100013), 4);
    // Nothing wrote 0x100014, so it reads as 0xFF.
    EXPECT_EQ(image->At(0x100014), 0xFF);
    EXPECT_FALSE(image->skipped);
}

TEST_F(HexLoad, AcceptsCarriageReturnLineEnds) {
    EXPECT_TRUE(Load(":020000040010EA\r\n:0400100001020304E2\r\n:00000001FF\r\n")) << error;
    EXPECT_EQ(error, "");
}

TEST_F(HexLoad, StoresTheInsideBytesOfARecordThatStartsBelowTheWindow) {
    // Four bytes from 0x0FFFFE: two below the window, two inside.
    ASSERT_TRUE(Load(":02000004000FEB\n:04FFFE00AABBCCDDF1\n:00000001FF\n")) << error;
    // The 04 record sets base 0x0F0000. The dropped pair sets skipped, while lowest reflects only
    // the bytes actually stored.
    EXPECT_TRUE(image->skipped);
    EXPECT_EQ(image->lowest, 0x100000u);
    EXPECT_EQ(image->At(0x100000), 0xCC);
    EXPECT_EQ(image->At(0x100001), 0xDD);
}

TEST_F(HexLoad, EndsTheWindowBelowItsLastSixteenBytes) {
    // Base 0x130000 puts the two bytes at 0x13FFEF and 0x13FFF0. The first is stored; the second
    // falls past the window's end and is skipped, so highest stays at 0x13FFEF.
    ASSERT_TRUE(Load(":020000040013E7\n:02FFEF001122DD\n:00000001FF\n")) << error;
    EXPECT_EQ(image->highest, 0x13FFEFu);
    EXPECT_TRUE(image->skipped);
}

struct TextFault {
    const char* name;
    const char* text;
    const char* message;
};

// Type messages quote the type number, or -1 when the field is not hex, but not the file; checksum
// and end-of-file messages quote the file name. In LongLine the record holds 0x24 = 36 data bytes,
// 83 characters in all, so it reaches the checksum check broken up and fails there.
const TextFault kTextFaults[] = {
    {"Type2", ":020000021000EC\n:00000001FF\n", "Unbekanntes Typ-Feld in der HEX-Datei 2\n"},
    {"Type3", ":0400000300001000E9\n:00000001FF\n", "Unbekanntes Typ-Feld in der HEX-Datei 3\n"},
    {"TypeNotHex", ":000000ZZ00\n", "Unbekanntes Typ-Feld in der HEX-Datei -1\n"},
    {"Checksum", ":020000040010EA\n:0400100001020304E3\n:00000001FF\n", "Prüfsummenfehler in der HEX-Datei p.hex\n"},
    {"ChecksumOfStartRecord", ":0400000508000000EE\n:00000001FF\n", "Prüfsummenfehler in der HEX-Datei p.hex\n"},
    {"Empty", "", "Unerwartetes Ende der HEX Datei p.hex\n"},
    {"NoEndRecord", ":020000040010EA\n", "Unerwartetes Ende der HEX Datei p.hex\n"},
    // Intel HEX allows 255 bytes in a record; lines are taken 79 characters at a time.
    {"LongLine", ":24000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222366\n:00000001FF\n",
     "Prüfsummenfehler in der HEX-Datei p.hex\n"},
};

class HexLoadFault : public HexLoad, public ::testing::WithParamInterface<TextFault> {};

TEST_P(HexLoadFault, FailsWithItsMessage) {
    // Load returns false, and error holds exactly the one expected message with its trailing
    // newline.
    EXPECT_FALSE(Load(GetParam().text));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, HexLoadFault, ::testing::ValuesIn(kTextFaults),
                         [](const auto& c) { return std::string(c.param.name); });

// The colonless line is reported in error, yet the call returns true and the other records are
// stored, as byte 0x100003 shows.
TEST_F(HexLoad, ALineWithoutColonIsReportedButLoadingGoesOn) {
    EXPECT_TRUE(LoadHexFile(kData + "/no_colon.hex", *image, {}, error));
    EXPECT_EQ(error, "Doppelpunkt am Zeilenanfang fehlt: ;0400000001020304F2\n");
    EXPECT_EQ(image->At(0x100003), 4);
}

TEST_F(HexLoad, DifferingDataIsRefusedWithoutMerge) {
    ASSERT_TRUE(Load(":020000040010EA\n:0400100001020304E2\n:00000001FF\n"));
    // Without merge, a second file over the same image is compared byte by byte. The first three
    // bytes match; the one at 0x100013 differs and is listed with file, eight-digit address, old
    // and new value.
    EXPECT_FALSE(Load(":020000040010EA\n:0400100001020305E1\n:00000001FF\n"));
    EXPECT_EQ(error, "Die HEX-Dateien enthält unterschiedliche Daten:\n\tp.hex 0x00100013 0x04 -> 0x05\n");
}

TEST_F(HexLoad, MergeChangesBytesOnlyBelowTheProtectionLimit) {
    ASSERT_TRUE(Load(":020000040010EA\n:0400100001020304E2\n:00000001FF\n"));
    // Merge with limit 0x100013: bytes below the limit may be overwritten, as 0x100010 becomes 9.
    // A byte at the limit still counts as differing, and the message prints it in lowercase hex.
    const HexLoadOptions merge{true, 0x100013};
    EXPECT_TRUE(Load(":020000040010EA\n:03001000090807D5\n:00000001FF\n", merge)) << error;
    EXPECT_EQ(image->At(0x100010), 9);
    EXPECT_FALSE(Load(":020000040010EA\n:01001300AA42\n:00000001FF\n", merge));
    EXPECT_EQ(error, "Die HEX-Dateien enthält unterschiedliche Daten:\n\tp.hex 0x00100013 0x04 -> 0xaa\n");
}

TEST_F(HexLoad, FixtureFilesGiveTheirMessages) {
    const std::pair<const char*, std::string> cases[] = {
        {"type2.hex", "Unbekanntes Typ-Feld in der HEX-Datei 2\n"},
        {"bad_checksum.hex", "Prüfsummenfehler in der HEX-Datei " + kData + "/bad_checksum.hex\n"},
        {"no_eof.hex", "Unerwartetes Ende der HEX Datei " + kData + "/no_eof.hex\n"},
        {"missing.hex", "HEX Datei kann nicht geöffnet werden: " + kData + "/missing.hex\n"},
    };
    for (const auto& [file, message] : cases) {
        // Clearing first makes the comparison see only this file's message. Messages quote the
        // full path given, except the type message, which quotes only the number.
        error.clear();
        EXPECT_FALSE(LoadHexFile(kData + "/" + file, *image, {}, error)) << file;
        EXPECT_EQ(error, message);
    }
}

// LoadBinFile returns the file's bytes unparsed, even from a HEX file. Its open error puts the
// path after a newline and ends without one.
TEST(BinLoad, ReadsTheWholeFileOrSaysWhy) {
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(LoadBinFile(kData + "/type2.hex", data, error));
    EXPECT_EQ(std::string(data.begin(), data.end()), ":020000021000EC\n:00000001FF\n");
    EXPECT_FALSE(LoadBinFile(kData + "/missing.bin", data, error));
    EXPECT_EQ(error, "BIN Datei kann nicht geöffnet werden:\n" + kData + "/missing.bin");
}

}  // namespace
}  // namespace zbrv
