// Texts derived from a unit's answer: mode byte, mode letter, display modes, product.
#include "discovery/unit_texts.h"

#include <gtest/gtest.h>

#include "answers.h"
#include "model/product_table.h"

namespace zbrv {
namespace {

// Mode bytes 0 to 9 each have their own text except 7. Byte 7 and the tested bytes past 9 (10 and
// 255) all give "Unknown Device".
TEST(UnitTexts, ModeTextByModeByte) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Undefined"},
        {1, "Master"},
        {2, "Display"},
        {3, "Clock"},
        {4, "PC"},
        {5, "HXR"},
        {6, "DMQ"},
        {7, "Unknown Device"},
        {8, "Converter"},
        {9, "Overlay"},
        {10, "Unknown Device"},
        {255, "Unknown Device"},
    };
    // The mode byte is streamed into the failure message, so a mismatch names the byte that
    // failed.
    for (const auto& [mode, text] : cases) EXPECT_EQ(ModeText(static_cast<uint8_t>(mode)), text) << mode;
}

// Letters without a listed text come back unchanged, including lower-case "n" and multi-letter
// "XYZ". An empty MODE value gives "n/a" and "?" gives "unknown". The M and A texts end in "1,5",
// the GROUP value put into the same answer.
TEST(UnitTexts, ModeColumnTextByModeLetter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"N", "NTP"}, {"M", "KSB.1,5"}, {"A", "DMQ.1,5"},   {"H", "Converter"},  {"B", "LTC (KSB)"},
        {"L", "LTC"}, {"S", "Serial"},  {"C", "KSB Slave"}, {"T", "KSB Master"}, {"I", "IRIG"},
        {"P", "PTP"}, {"D", "2-Wire"},  {"R", "ST2110-40"}, {"U", "Art-Net"},    {"?", "unknown"},
        {"", "n/a"},  {"n", "n"},       {"XYZ", "XYZ"},
    };
    for (const auto& [mode, text] : cases) {
        // Each case puts its letter into a full answer string of the form MODE:<letter>;GROUP:1,5.
        const DeviceInfo unit = test::Unit(test::MacOf(1), 2, "MODE:" + mode + ";GROUP:1,5");
        EXPECT_EQ(ModeColumnText(unit), text) << mode;
    }
}

// TIMER1 and TIMER2 carry the same number, so displays 0 and 1 must agree, while display 2 has no
// field and gives "". Numbers count up from Timer A (0 gives A, 5 gives F, " 3" gives D). The same
// number reads differently per mode: 6 gives "Time", "Slave" or "Real-Time". Values 14, 16, -1 and
// an empty value give "", and "abc" reads as 0.
TEST(UnitTexts, DisplayModeTextByModeLetterAndNumber) {
    struct Case {
        const char* mode;
        const char* timer;
        const char* text;
    };
    const Case cases[] = {
        {"B", "0", "Timer A"},   {"B", "5", "Timer F"},    {"B", "8", "Main 1"}, {"B", "11", "Time Code"},
        {"B", "12", "Main 2"},   {"L", "6", "Time"},       {"L", "12", "User"},  {"L", "8", "Real-Time"},
        {"S", "12", "Status"},   {"C", "6", "Slave"},      {"C", "7", "Date"},   {"T", "15", "Master"},
        {"T", "6", "Real-Time"}, {"I", "7", "Date"},       {"R", "12", "User"},  {"U", "6", "Time"},
        {"U", "7", "Date"},      {"N", "10", "Time Code"}, {"", "13", "Main 3"}, {"", "15", "Local"},
        {"", "14", ""},          {"", "16", ""},           {"", "-1", ""},       {"", "", ""},
        {"X", " 3", "Timer D"},  {"", "abc", "Timer A"},
    };
    for (const Case& c : cases) {
        const DeviceInfo unit =
            test::Unit(test::MacOf(1), 2, std::string("MODE:") + c.mode + ";TIMER1:" + c.timer + ";TIMER2:" + c.timer);
        EXPECT_EQ(DisplayModeText(unit, 0), c.text) << c.mode << " " << c.timer;
        EXPECT_EQ(DisplayModeText(unit, 1), c.text) << c.mode << " " << c.timer;
        EXPECT_EQ(DisplayModeText(unit, 2), "");
    }
}

// The protected packet flag wins over the PRODUCT field. An answer with no PRODUCT field gives
// "unknown". A non-numeric name, spaces included, is shown as given.
TEST(UnitTexts, ProductTextOfProtectedEmptyAndNamedProducts) {
    EXPECT_EQ(ProductText(test::Unit(test::MacOf(1), 2, "PRODUCT:abc", "10.0.0.1", kPacketProtected)), "Protected");
    EXPECT_EQ(ProductText(test::Unit(test::MacOf(1), 2, "MODE:B")), "unknown");
    EXPECT_EQ(ProductText(test::Unit(test::MacOf(1), 2, "PRODUCT:abc")), "abc");
    EXPECT_EQ(ProductText(test::Unit(test::MacOf(1), 2, "PRODUCT:Zeta 9")), "Zeta 9");
}

TEST(UnitTexts, NumericProductNamesAProductRow) {
    // Only leading decimal digits count: " 5" gives 5, "7abc" gives 7 and "0x12" stops at its 0.
    // 64 and 97 keep their own rows, while 98, 150 and -3 fall back to row 0.
    const std::vector<std::pair<std::string, int>> cases = {{"64", 64}, {"97", 97}, {"0x12", 0}, {"150", 0},
                                                            {"98", 0},  {"-3", 0},  {" 5", 5},   {"7abc", 7}};
    for (const auto& [product, row] : cases)
        EXPECT_EQ(ProductText(test::Unit(test::MacOf(1), 2, "PRODUCT:" + product)), ProductName(row, false)) << product;
    EXPECT_EQ(ProductName(0, false), "Unknown");
}

// FIRMWARE:3.17 becomes 785, which is 3 * 256 + 17. Only TIMER1 is present, so display 1 has no
// text.
TEST(UnitTexts, FullAnswerGivesProductDisplayModeAndFirmware) {
    const DeviceInfo unit = test::Unit(test::MacOf(1), 2, "PRODUCT:64;MODE:B;TIMER1:11;FIRMWARE:3.17");
    EXPECT_EQ(ProductText(unit), ProductName(64, false));
    EXPECT_EQ(DisplayModeText(unit, 0), "Time Code");
    EXPECT_EQ(DisplayModeText(unit, 1), "");
    EXPECT_EQ(unit.FirmwareVersion(), 785);
}

// An answer cut to 18 bytes is still parsed. The product and mode fall back to their empty-answer
// texts, and the IP text passed to the parser is kept.
TEST(UnitTexts, EighteenByteAnswerHasUnknownProductAndNoMode) {
    std::vector<uint8_t> bytes = test::InfoAnswer(test::MacOf(1), 2, "");
    bytes.resize(18);
    const DeviceInfo unit = ParseInfoPacket(bytes.data(), bytes.size(), "10.0.0.9");
    EXPECT_EQ(ProductText(unit), "unknown");
    EXPECT_EQ(ModeColumnText(unit), "n/a");
    EXPECT_EQ(unit.ipText, "10.0.0.9");
}

}  // namespace
}  // namespace zbrv
