// Reading and validating flash update files: checksum, header rules, block reading.
#include "firmware/tcf_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/record_bytes.h"

namespace zbrv {
namespace {

// Copies each character of the string into a byte, so checksum tests can use known ASCII inputs.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Builds n bytes where byte i is seed + 7*i truncated to 8 bits, e.g. seed 1 gives 1, 8, 15, 22,
// …; different seeds keep the FLASH1, FLASH2, secondary and application images distinguishable.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Minimal contents: device type 12, a 1000-byte FLASH1 image and nothing else, so no option text,
// FLASH2, secondary or application is present.
TcfContents SimpleContents() {
    TcfContents c;
    c.deviceType = 12;
    c.version = 0x0C05;
    c.appStart = 0x103010;
    c.flash1 = Pattern(1000, 1);
    return c;
}

// The empty input yields all ones because standard CRC-32 of nothing is zero; "123456789" is
// compared with the complement of the well-known CRC-32 check value.
TEST(TcfChecksum, IsTheComplementOfStandardCrc32) {
    EXPECT_EQ(TcfChecksum(Bytes("abc")), 0xCADBBE3Du);
    EXPECT_EQ(TcfChecksum({}), 0xFFFFFFFFu);
    EXPECT_EQ(TcfChecksum(Bytes("123456789")), ~0xCBF43926u);
    EXPECT_TRUE(TcfChecksumMatches(Bytes("abc"), 0xCADBBE3D));
    EXPECT_FALSE(TcfChecksumMatches(Bytes("abd"), 0xCADBBE3D));
}

// Layout traced from the bytes: checksum at 0, size at 4 (0x3FFF0 becomes F0 FF 03 00), the third
// 32-bit field at 8, kind at 12, one byte at 13, and the 16-bit version at 14, all little-endian;
// Decode must restore an equal head.
TEST(TcfBlockHead, EncodesLittleEndianAtItsOffsets) {
    TTcfBlockHead head{0x11223344, 0x3FFF0, 0x100000, 4, 0xFF, 0x0102};
    uint8_t raw[16];
    head.Encode(raw);
    const uint8_t expected[16] = {0x44, 0x33, 0x22, 0x11, 0xF0, 0xFF, 0x03, 0x00,
                                  0x00, 0x00, 0x10, 0x00, 0x04, 0xFF, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(raw, expected, 16), 0);
    EXPECT_EQ(TTcfBlockHead::Decode(raw), head);
}

// The header fills 0x100 bytes, the FLASH1 block head sits at 0x100 with its data from 0x110, and
// the FLASH2 head and data follow, then the secondary data.
TEST(TcfCompose, LaysOutHeaderAndBlocks) {
    TcfContents c = SimpleContents();
    c.altDeviceType = 40;
    c.options = "OPT3";
    c.flash2Start = 0x140000;
    c.flash2 = Pattern(300, 9);
    c.secondaryStart = 0x08000000;
    c.secondary = Pattern(77, 3);
    const std::vector<uint8_t> file = ComposeTcf(c);
    // 0x110 for header and FLASH1 head, 1000 FLASH1 bytes, 16 for the FLASH2 head, 300 FLASH2
    // bytes and 77 secondary bytes; the secondary image has no block head.
    ASSERT_EQ(file.size(), 0x110u + 1000 + 16 + 300 + 77);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "ZBRV");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[4])), " Flash Update File\x1A");
    EXPECT_EQ(file[0x18], 12);
    EXPECT_EQ(file[0x68], 40);
    EXPECT_EQ(le::Get32(&file[0x1C]), 0x103010u);
    EXPECT_EQ(le::Get32(&file[0x44]), 0x140000u);
    // Offset of the FLASH2 block head, which is the end of the FLASH1 data: 0x110 + 1000 = 0x4F8.
    EXPECT_EQ(le::Get32(&file[0x48]), 0x110u + 1000);
    EXPECT_EQ(le::Get32(&file[0x30]), 0x08000000u);
    EXPECT_EQ(le::Get32(&file[0x34]), 77u);
    EXPECT_EQ(le::Get32(&file[0x38]), 0x110u + 1000 + 16 + 300);
    EXPECT_EQ(le::Get32(&file[0x3C]), 0x08000004u);
    // The stored header checksum covers bytes 0..0xFB; with option text OPT3 and a FLASH2 image,
    // the composer XORs it with 0x7A.
    const uint32_t plain = TcfChecksum(std::span(file).first(0xFC));
    EXPECT_EQ(le::Get32(&file[0xFC]), plain ^ 0x7A);
    const TTcfBlockHead head1 = TTcfBlockHead::Decode(std::span(file).subspan<0x100, 16>());
    // FLASH1 blocks carry kind 2 and take the version from the contents.
    EXPECT_EQ(head1.kind, 2);
    EXPECT_EQ(head1.size, 1000u);
    EXPECT_EQ(head1.version, 0x0C05);
    EXPECT_EQ(head1.checksum, TcfChecksum(c.flash1));
}

// The stored header checksum variants a reader accepts, by option text and FLASH2.
struct ChecksumCase {
    // Option text written into the header.
    const char* options;
    bool flash2;
    // Value XORed onto the plain header checksum before the file is read.
    uint32_t storedXor;
    // Whether the reader should take the header.
    bool accepted;
};

class TcfHeaderChecksum : public ::testing::TestWithParam<ChecksumCase> {};

// The composed checksum is overwritten, so only the stored variant decides the outcome, and a
// refusal must give the checksum message.
TEST_P(TcfHeaderChecksum, AcceptsOnlyTheVariantsOfItsKind) {
    const ChecksumCase& k = GetParam();
    TcfContents c = SimpleContents();
    c.options = k.options;
    if (k.flash2) {
        c.flash2Start = 0x140000;
        c.flash2 = Pattern(16, 5);
    }
    std::vector<uint8_t> file = ComposeTcf(c);
    le::Put32(&file[0xFC], TcfChecksum(std::span(file).first(0xFC)) ^ k.storedXor);
    std::string error;
    const auto header = ValidateTcfHeader(file, nullptr, error);
    EXPECT_EQ(header.has_value(), k.accepted);
    EXPECT_EQ(error, k.accepted ? "" : "Checksum is wrong in flash update file header");
}

// Without options, XOR 0 and 0x35 pass; OPT3 alone takes 0 and 0x4F, and OPT3 with FLASH2 takes
// 0x7A but not 1; OPTX takes 0x35 but refuses 0x4F, and also refuses 0x7A with FLASH2.
INSTANTIATE_TEST_SUITE_P(Variants, TcfHeaderChecksum,
                         ::testing::Values(ChecksumCase{"", false, 0, true}, ChecksumCase{"", false, 0x4F, false},
                                           ChecksumCase{"", false, 0x35, true}, ChecksumCase{"", false, 0x7A, false},
                                           ChecksumCase{"OPT3", false, 0, true},
                                           ChecksumCase{"OPT3", false, 0x4F, true},
                                           ChecksumCase{"OPT3", true, 0x7A, true}, ChecksumCase{"OPT3", true, 1, false},
                                           ChecksumCase{"OPTX", false, 0x4F, false},
                                           ChecksumCase{"OPTX", false, 0x35, true},
                                           ChecksumCase{"OPTX", true, 0x7A, false}));

// Whatever variant the composer picks for each option text and FLASH2 combination, the reader must
// accept it.
TEST(TcfHeaderChecksum, ComposedFilesPassInEveryKind) {
    for (const char* options : {"", "OPT12", "OPTX", "LOGO"}) {
        for (bool flash2 : {false, true}) {
            TcfContents c = SimpleContents();
            c.options = options;
            if (flash2) {
                c.flash2Start = 0x140000;
                c.flash2 = Pattern(20, 1);
            }
            std::string error;
            EXPECT_TRUE(ValidateTcfHeader(ComposeTcf(c), nullptr, error)) << options << " " << flash2 << error;
        }
    }
}

// Header faults in the order the reader checks them.
struct HeaderFault {
    const char* name;
    // Damages a freshly composed file in place.
    void (*spoil)(std::vector<uint8_t>&);
    const char* message;
};

// Stores the plain checksum with no XOR, which the no-option table rows accept, so faults behind
// the checksum check reach the device type check.
void Reseal(std::vector<uint8_t>& f) { le::Put32(&f[0xFC], TcfChecksum(std::span(f).first(0xFC))); }

// Each damage gets past the earlier checks: a 10-byte file keeps the magic but fails the intro,
// byte 0x17 is the 0x1A that ends the intro, and byte 0x90 changes without resealing.
const HeaderFault kHeaderFaults[] = {
    {"Empty", [](std::vector<uint8_t>& f) { f.clear(); }, "Can't read flash update file header"},
    {"Magic", [](std::vector<uint8_t>& f) { f[3] = 'X'; },
     "This is no valid ZB/RV flash update file!\n\n(Magic word is unknown in flash update file header)"},
    {"ShortFile", [](std::vector<uint8_t>& f) { f.resize(10); }, "Intro is wrong in flash update file header"},
    {"IntroText", [](std::vector<uint8_t>& f) { f[5] = 'f'; }, "Intro is wrong in flash update file header"},
    {"IntroTerminator", [](std::vector<uint8_t>& f) { f[0x17] = 'x'; }, "Intro is wrong in flash update file header"},
    {"Checksum", [](std::vector<uint8_t>& f) { f[0x90] = 1; }, "Checksum is wrong in flash update file header"},
    {"Type98",
     [](std::vector<uint8_t>& f) {
         // Type 98 is refused as a field value, like 255, while 97 passes in the decoding test.
         f[0x18] = 98;
         Reseal(f);
     },
     "Device type field is wrong in flash update file header"},
    {"Type255",
     [](std::vector<uint8_t>& f) {
         f[0x18] = 255;
         Reseal(f);
     },
     "Device type field is wrong in flash update file header"},
    {"TypeWithoutEntry",
     [](std::vector<uint8_t>& f) {
         // 50 is a valid field value that the test's lookup rejects, so the message says unknown
         // rather than wrong.
         f[0x18] = 50;
         Reseal(f);
     },
     "Device type field is unknown in flash update file header"},
};

class TcfHeaderFault : public ::testing::TestWithParam<HeaderFault> {};

TEST_P(TcfHeaderFault, IsRefusedWithItsMessage) {
    std::vector<uint8_t> file = ComposeTcf(SimpleContents());
    GetParam().spoil(file);
    std::string error;
    // The lambda stands in for a device type lookup; tests passing nullptr accept types 12, 97 and
    // 3.
    EXPECT_FALSE(ValidateTcfHeader(
        file, [](uint8_t type) { return type != 50; }, error));
    EXPECT_EQ(error, GetParam().message);
}

// Names each instance after the fault, so a failure shows which damage was refused wrongly.
INSTANTIATE_TEST_SUITE_P(All, TcfHeaderFault, ::testing::ValuesIn(kHeaderFaults),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(TcfHeader, DecodesTypesAndAlternative) {
    // Each pair is a stored alternative type and the expected AlternativeType, or -1 for none: 0,
    // 98 and 255 give none, while 1 and 97 come back unchanged.
    for (auto [alt, expected] : {std::pair<int, int>{0, -1}, {1, 1}, {97, 97}, {98, -1}, {255, -1}}) {
        TcfContents c = SimpleContents();
        c.deviceType = 97;
        c.altDeviceType = static_cast<uint8_t>(alt);
        std::string error;
        const auto header = ValidateTcfHeader(ComposeTcf(c), nullptr, error);
        ASSERT_TRUE(header) << error;
        EXPECT_EQ(header->deviceType, 97);
        const auto type = header->AlternativeType();
        EXPECT_EQ(type ? int{*type} : -1, expected) << alt;
    }
}

// Read stops at the first failing step and leaves that step's message in error; one image serves
// every Read call within a test.
class TcfBlocks : public ::testing::Test {
protected:
    bool Read(const std::vector<uint8_t>& file) {
        auto header = ValidateTcfHeader(file, nullptr, error);
        if (!header) return false;
        header_ = *header;
        // The FLASH1 head is read before the blocks, which also handle FLASH2.
        return ReadTcfFlash1Head(file, *image, error) && ReadTcfFlashBlocks(file, header_, *image, error);
    }

    std::unique_ptr<TTcfFile> image = TTcfFile::Create();
    TcfHeader header_;
    std::string error;
};

TEST_F(TcfBlocks, ReadsBothImagesIntoTheirSlots) {
    TcfContents c = SimpleContents();
    c.flash2Start = 0x140000;
    c.flash2 = Pattern(513, 4);
    ASSERT_TRUE(Read(ComposeTcf(c))) << error;
    EXPECT_EQ(std::vector<uint8_t>(image->Flash1Data().begin(), image->Flash1Data().end()), c.flash1);
    EXPECT_EQ(std::vector<uint8_t>(image->Flash2Data().begin(), image->Flash2Data().end()), c.flash2);
    // FLASH2 blocks carry kind 3, unlike FLASH1's kind 2.
    EXPECT_EQ(image->Flash2Head().kind, 3);
    // Behind the data the slot stays zero-filled: the last page is padded with zeros.
    EXPECT_EQ(image->Flash1Slot()[16 + 1000], 0);
}

TEST_F(TcfBlocks, ClearsTheFlash2SlotWhenNoneIsAnnounced) {
    // Dirties a byte of the FLASH2 head's size field in the slot first, so the test proves a file
    // without FLASH2 resets that head to size 0.
    image->Bytes()[kTcfFlash2HeadOffset + 4] = 0x55;
    ASSERT_TRUE(Read(ComposeTcf(SimpleContents()))) << error;
    EXPECT_EQ(image->Flash2Head().size, 0u);
}

// kTcfMaxImageSize is an inclusive limit: an image of exactly that size reads, and one more byte
// gives the size message.
TEST_F(TcfBlocks, AcceptsTheLargestImageAndRefusesOneByteMore) {
    TcfContents c = SimpleContents();
    c.flash1 = Pattern(kTcfMaxImageSize, 2);
    EXPECT_TRUE(Read(ComposeTcf(c))) << error;
    c.flash1.push_back(0);
    EXPECT_FALSE(Read(ComposeTcf(c)));
    EXPECT_EQ(error, "Size of FLASH1 image in file doesn't fit");
}

struct BlockFault {
    const char* name;
    size_t cutTo;   // 0: keep the length
    size_t flipAt;  // 0: no change
    const char* message;
};

// SimpleContents with a 300-byte FLASH2 image: FLASH1 data 0x110..0x4F7, FLASH2 head at 0x4F8.
const BlockFault kBlockFaults[] = {
    {"NoFlash1Head", 0x100, 0, "Can't read FLASH1 update header"},
    {"NoFlash1Data", 0x110, 0, "Can't read FLASH1 update data"},
    {"ShortFlash1Data", 0x200, 0, "Checksum is wrong in FLASH1 update data"},
    {"Flash1Data", 0, 0x300, "Checksum is wrong in FLASH1 update data"},
    {"NoFlash2Head", 0x4F8, 0, "Can't read FLASH2 update header"},
    {"NoFlash2Data", 0x508, 0, "Can't read FLASH2 update data"},
    {"Flash2Data", 0, 0x510, "Checksum is wrong in FLASH2 update data"},
    {"Flash2Size", 0, 0x4F8 + 6, "Size of FLASH2 image in file doesn't fit"},
};

// Reuses the Read fixture, with one block fault as its parameter.
class TcfBlockFault : public TcfBlocks, public ::testing::WithParamInterface<BlockFault> {};

// Cuts stop short of the FLASH1 head (0x100), FLASH1 data (0x110) or FLASH2 pieces; a partial
// FLASH1 read (0x200) fails on checksum, not on reading. Flipping bit 0x40 at 0x4F8 + 6 turns the
// FLASH2 size 300 = 0x12C into 0x40012C, which does not fit.
TEST_P(TcfBlockFault, IsRefusedWithItsMessage) {
    TcfContents c = SimpleContents();
    c.flash2Start = 0x140000;
    c.flash2 = Pattern(300, 4);
    std::vector<uint8_t> file = ComposeTcf(c);
    if (GetParam().cutTo) file.resize(GetParam().cutTo);
    if (GetParam().flipAt) file[GetParam().flipAt] ^= 0x40;
    EXPECT_FALSE(Read(file));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, TcfBlockFault, ::testing::ValuesIn(kBlockFaults),
                         [](const auto& c) { return std::string(c.param.name); });

// No FLASH1 image is given, yet the secondary data still starts at 0x110 and the application
// follows it at 0x110 + 99, while the FLASH1 head reads back as an empty head.
TEST(TcfSecondaryAndApplication, ReadWhatTheHeaderNames) {
    TcfContents c;
    c.deviceType = 3;
    c.secondaryStart = 0x08000000;
    c.secondary = Pattern(99, 1);
    c.applicationName = "application-with-long-name.bin";
    c.application = Pattern(4000, 8);
    const std::vector<uint8_t> file = ComposeTcf(c);
    std::string error;
    const auto header = ValidateTcfHeader(file, nullptr, error);
    ASSERT_TRUE(header) << error;
    EXPECT_EQ(header->secondaryOffset, 0x110u);
    EXPECT_EQ(header->applicationOffset, 0x110u + 99);
    // The header keeps only the first 15 characters of the application name.
    EXPECT_EQ(header->applicationName, "application-wit");
    EXPECT_EQ(header->appStart, 0u);
    std::unique_ptr<TTcfFile> image = TTcfFile::Create();
    ASSERT_TRUE(ReadTcfFlash1Head(file, *image, error));
    EXPECT_EQ(image->Flash1Head(), TTcfBlockHead{});
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadTcfSecondary(file, *header, data, error)) << error;
    EXPECT_EQ(data, c.secondary);
    ASSERT_TRUE(ReadTcfApplication(file, *header, data, error)) << error;
    EXPECT_EQ(data, c.application);
}

// Without FLASH2, secondary data fills 0x110..0x172 and the 50-byte application follows.
TEST(TcfSecondaryAndApplication, FaultsGiveTheirMessages) {
    TcfContents c;
    c.deviceType = 3;
    c.secondary = Pattern(99, 1);
    c.application = Pattern(50, 8);
    const std::vector<uint8_t> file = ComposeTcf(c);
    std::string error;
    TcfHeader header = *ValidateTcfHeader(file, nullptr, error);
    std::vector<uint8_t> data;
    const std::vector<uint8_t> shortFile(file.begin(), file.end() - 20);

    // Clears error before each call, so every message check sees only the latest failure.
    auto secondary = [&](const std::vector<uint8_t>& f, const TcfHeader& h) {
        error.clear();
        return ReadTcfSecondary(f, h, data, error);
    };
    auto application = [&](const std::vector<uint8_t>& f, const TcfHeader& h) {
        error.clear();
        return ReadTcfApplication(f, h, data, error);
    };
    TcfHeader farOff = header;
    // One byte past the end, so seeking fails before any reading.
    farOff.secondaryOffset = farOff.applicationOffset = static_cast<uint32_t>(file.size() + 1);
    EXPECT_FALSE(secondary(file, farOff));
    EXPECT_EQ(error, "Can't seek to secondary flash update data");
    // Cutting at 0x150 leaves only 0x40 of the 99 secondary bytes.
    EXPECT_FALSE(secondary(std::vector<uint8_t>(file.begin(), file.begin() + 0x150), header));
    EXPECT_EQ(error, "Can't read secondary flash update data");
    TcfHeader badSum = header;
    // The expected secondary checksum comes from the header struct, so flipping it fails an
    // otherwise intact read.
    badSum.secondaryChecksum ^= 1;
    EXPECT_FALSE(secondary(file, badSum));
    EXPECT_EQ(error, "Checksum is wrong in secondary flash update data");
    EXPECT_FALSE(application(file, farOff));
    EXPECT_EQ(error, "Application not found in TCF file");
    // Dropping the last 20 bytes leaves the application offset inside the file but its data
    // incomplete.
    EXPECT_FALSE(application(shortFile, header));
    EXPECT_EQ(error, "Can't read application from TCF file");
}

}  // namespace
}  // namespace zbrv
