// The LAN unit record: answer parsing, info lookups, ordering, password code, scrambling.
#include "link/device_info.h"

#include <gtest/gtest.h>

#include "platform/settings.h"
#include "platform/unit_secrets.h"

namespace zbrv {
namespace {

// Builds a unit answer: a header with sender mode 3 and a zero password code, the text right after
// the 22 header bytes, then the header length field overwritten low byte first so tests can claim
// any length.
std::vector<uint8_t> Answer(const std::array<uint8_t, 6>& mac, std::string_view text, uint8_t type = kPacketInfo,
                            uint16_t headerLength = 22) {
    const DatagramHeader header = BuildHeader(type, mac, 0, UnitTarget({}), 3);
    std::vector<uint8_t> bytes(header.size() + text.size());
    std::copy(header.begin(), header.end(), bytes.begin());
    std::copy(text.begin(), text.end(), bytes.begin() + kDatagramHeaderSize);
    bytes[kHeaderLengthAt] = static_cast<uint8_t>(headerLength);
    bytes[kHeaderLengthAt + 1] = static_cast<uint8_t>(headerLength >> 8);
    return bytes;
}

// Parses into a fresh record so nothing left from an earlier answer can show.
DeviceInfo Parsed(const std::vector<uint8_t>& bytes) {
    DeviceInfo info;
    info.ParseAnswer(bytes.data(), bytes.size());
    return info;
}

// kShortestAnswer is the least length that parses; header bytes from there up to 22 stay zero and
// no text is read. The MAC, which lies within the first 18 bytes, is still taken.
TEST(DeviceInfo, EighteenByteAnswerFillsHeaderPartlyAndNoText) {
    std::vector<uint8_t> bytes = Answer({1, 2, 3, 4, 5, 6}, "");
    bytes.resize(kShortestAnswer);
    const DeviceInfo info = Parsed(bytes);
    EXPECT_EQ(info.header[kHeaderLengthAt], 22);
    EXPECT_EQ(info.header[kSenderModeAt], 3);
    for (size_t i = kShortestAnswer; i < kDatagramHeaderSize; ++i) EXPECT_EQ(info.header[i], 0);
    EXPECT_EQ(info.infoText, "");
    EXPECT_EQ(info.Info("PRODUCT"), "");
    EXPECT_EQ(info.MacText(), "010203040506");
}

TEST(DeviceInfo, ShortAnswerLeavesRecordReset) {
    DeviceInfo info;
    info.ipText = "1.2.3.4";
    const std::vector<uint8_t> bytes = Answer({1, 2, 3, 4, 5, 6}, "PRODUCT:3");
    // One byte short of the shortest answer: parsing resets the record, which clears ipText and
    // restores reachByBroadcast to true.
    info.ParseAnswer(bytes.data(), 17);
    EXPECT_EQ(info.ipText, "");
    EXPECT_FALSE(info.HasMac());
    EXPECT_TRUE(info.reachByBroadcast);
}

TEST(DeviceInfo, HeaderLengthBeyondTheAnswerKeepsWhatArrived) {
    // H = 300 is larger than both the header and the datagram: no text, 22 bytes copied.
    const DeviceInfo info = Parsed(Answer({9, 9, 9, 9, 9, 9}, "PRODUCT:3", 0, 300));
    // With the header length past the end, the text is taken as empty rather than read from beyond
    // the datagram.
    EXPECT_EQ(info.infoText, "");
    EXPECT_EQ(info.MacText(), "090909090909");
}

TEST(DeviceInfo, TextEndsAtNul) {
    std::vector<uint8_t> bytes = Answer({1, 0, 0, 0, 0, 0}, "MODE:T");
    bytes.push_back(0);
    bytes.push_back('X');
    // The text stops at the first zero byte; the 'X' after it is dropped.
    EXPECT_EQ(Parsed(bytes).infoText, "MODE:T");
}

TEST(DeviceInfo, InfoLookupRules) {
    DeviceInfo info;
    // Pairs are split on ';' and keys compare without regard to case. A pair counts only if it
    // splits into exactly two parts on ':'.
    info.infoText = "product:64;BAD:a:b;MODE:B;mode:L;EMPTY:;NOCOLON;TIMER1:11";
    EXPECT_EQ(info.Info("PRODUCT"), "64");
    EXPECT_EQ(info.Info("BAD"), "");    // three parts: ignored
    EXPECT_EQ(info.Info("Mode"), "B");  // the first matching pair wins
    EXPECT_EQ(info.Info("EMPTY"), "");
    EXPECT_EQ(info.Info("NOCOLON"), "");
    EXPECT_EQ(info.Info("TIMER1"), "11");
    EXPECT_EQ(info.Info("MISSING"), "");
}

// The same lookups on a record whose text was read once (from an answer) and on one
// whose text was assigned afterwards.
TEST(DeviceInfo, InfoLookupRulesHoldForAReadAnswer) {
    // Here "BAD" resolves to "c", because the three-part pair is skipped and the later "bad:c"
    // matches. The empty key matches ":blank". Keys must match whole, with no trimming, so
    // "PRODUCT " and "TIMER" find nothing.
    const std::string text = "product:64;BAD:a:b;MODE:B;mode:L;EMPTY:;NOCOLON;TIMER1:11;:blank;bad:c";
    const DeviceInfo parsed = Parsed(Answer({1, 2, 3, 4, 5, 6}, text));
    ASSERT_EQ(parsed.infoText, text);
    DeviceInfo assigned;
    assigned.infoText = text;
    const std::pair<const char*, const char*> cases[] = {
        {"PRODUCT", "64"}, {"BAD", "c"},     {"Mode", "B"},   {"mode", "B"},    {"EMPTY", ""},
        {"NOCOLON", ""},   {"TIMER1", "11"}, {"MISSING", ""}, {"", "blank"},    {"BAD:a", ""},
        {"MODE:B", ""},    {"TIMER", ""},    {"TIMER11", ""}, {"product;", ""}, {"PRODUCT ", ""},
    };
    // Both records have to give the same value, so a parsed record cannot keep a lookup index that
    // the assigned text would miss.
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(parsed.Info(key), value) << key;
        EXPECT_EQ(assigned.Info(key), value) << key;
    }
}

// Lookups must follow infoText however it changes: by assignment, by an edit in place of the same
// length, through SetInfoText, or by assigning back earlier text. A copy keeps its own text.
TEST(DeviceInfo, LookupAfterAChangeOfTheTextSeesTheNewText) {
    DeviceInfo info = Parsed(Answer({1, 2, 3, 4, 5, 6}, "PRODUCT:3;FIRMWARE:1.2;GROUP:4"));
    ASSERT_EQ(info.Info("PRODUCT"), "3");
    const DeviceInfo copy = info;

    info.infoText = "PRODUCT:7;FIRMWARE:2.1";
    EXPECT_EQ(info.Info("PRODUCT"), "7");
    // "2.1" gives 2·256 + 1 = 0x201.
    EXPECT_EQ(info.FirmwareVersion(), 0x201);
    EXPECT_TRUE(info.GroupList().empty());

    info.infoText.replace(info.infoText.find('7'), 1, "9");  // same length, changed in place
    EXPECT_EQ(info.Info("PRODUCT"), "9");

    info.SetInfoText("product:12");
    EXPECT_EQ(info.Info("PRODUCT"), "12");
    EXPECT_EQ(info.Info("FIRMWARE"), "");

    info.infoText = "PRODUCT:3;FIRMWARE:1.2;GROUP:4";  // the text read last time, assigned back
    EXPECT_EQ(info.Info("GROUP"), "4");

    EXPECT_EQ(copy.Info("PRODUCT"), "3");
    // The copy still answers from the text it had when copied, after the original was changed.
    EXPECT_EQ(copy.GroupList(), (std::vector<int>{4}));
    info.Reset();
    // Reset clears the text as well, so every key is then missing.
    EXPECT_EQ(info.Info("PRODUCT"), "");
}

struct FirmwareCase {
    const char* value;
    int version;
};

class FirmwareVersionTest : public ::testing::TestWithParam<FirmwareCase> {};

// The version is major·256 + minor, read from the FIRMWARE entry.
TEST_P(FirmwareVersionTest, ReadsMajorDotMinor) {
    DeviceInfo info;
    info.infoText = std::string("PRODUCT:1;FIRMWARE:") + GetParam().value;
    EXPECT_EQ(info.FirmwareVersion(), GetParam().version);
}

// "3.17" gives 3·256 + 17 = 785 and "2.x" gives 2·256 = 512, so a minor that is not a number
// counts as zero. No dot or two dots gives 0.
INSTANTIATE_TEST_SUITE_P(Values, FirmwareVersionTest,
                         ::testing::Values(FirmwareCase{"3.17", 785}, FirmwareCase{"12", 0}, FirmwareCase{"1.2.3", 0},
                                           FirmwareCase{"0.5", 5}, FirmwareCase{"2.x", 512}, FirmwareCase{"", 0}));

TEST(DeviceInfo, GroupList) {
    DeviceInfo info;
    // The GROUP value is a comma list of numbers; an empty value gives an empty list.
    info.infoText = "GROUP:1,12,300";
    EXPECT_EQ(info.GroupList(), (std::vector<int>{1, 12, 300}));
    info.infoText = "GROUP:";
    EXPECT_TRUE(info.GroupList().empty());
}

// The IP entry is used only when it is a plain dotted address; a part with a leading zero such as
// "010" makes it unusable. ipText overrides it, and hostText overrides both.
TEST(DeviceInfo, AddressTextPrefersHostThenSenderThenInfoIp) {
    DeviceInfo info;
    info.infoText = "IP:010.1.2.3";
    EXPECT_EQ(info.AddressText(), "");  // not a dotted address: no address at all
    info.infoText = "IP:10.1.2.3";
    EXPECT_EQ(info.AddressText(), "10.1.2.3");
    info.ipText = "192.168.1.5";
    EXPECT_EQ(info.AddressText(), "192.168.1.5");
    info.hostText = "clock.local:9000";
    EXPECT_EQ(info.AddressText(), "clock.local:9000");
}

TEST(DeviceInfo, ZeroMacMatchesAndOrdersByAddress) {
    // Records without a MAC are told apart by ipText alone.
    DeviceInfo a;
    DeviceInfo b;
    a.ipText = "10.0.0.2";
    b.ipText = "10.0.0.10";
    EXPECT_EQ(a.MacText(), "0");
    EXPECT_FALSE(a.SameUnit(b));
    EXPECT_TRUE(b.Less(a));  // text order, not numeric
    b.ipText = "10.0.0.2";
    EXPECT_TRUE(a.SameUnit(b));

    // With MACs on both sides, the address no longer matters.
    a.header[kSenderMacAt + 5] = 1;
    // Once both sides have a nonzero MAC, SameUnit and Less compare MACs only. Here 0x00 against
    // 0xAB in the first byte orders a before b.
    b.header[kSenderMacAt + 5] = 1;
    b.ipText = "10.9.9.9";
    EXPECT_TRUE(a.SameUnit(b));
    b.header[kSenderMacAt] = 0xAB;
    EXPECT_FALSE(a.SameUnit(b));
    EXPECT_TRUE(a.Less(b));
    EXPECT_FALSE(b.Less(a));
}

TEST(PasswordCode, KnownValues) {
    // The empty password gives code 0, and "ab" gives 0x611841, the code seen in the datagram
    // header test.
    EXPECT_EQ(PasswordCode(""), 0u);
    EXPECT_EQ(PasswordCode("a"), 97u);
    EXPECT_EQ(PasswordCode("ab"), 6363201u);
    // Bytes above 0x7F count as negative numbers.
    EXPECT_EQ(PasswordCode("\xFF"), 0xFFFFFFFFu);
}

TEST(PasswordCode, GlobalCodeIsKept) {
    // The setting is global, so the test puts it back to 0 for the tests that follow.
    SetGlobalPasswordCode(1234);
    EXPECT_EQ(GlobalPasswordCode(), 1234u);
    SetGlobalPasswordCode(0);
}

TEST(Scrambling, RoundTripAndShape) {
    // Scrambling keeps the length and Unscramble undoes it, including for texts with spaces, '=',
    // '&' and '#'.
    for (std::string_view text : {"PRODUCT:64;MODE:B;FIRMWARE:3.17", "ab", "x=1 & y=2 #", "SETGROUP 1,2,3"}) {
        const std::string scrambled = Scramble(text);
        EXPECT_EQ(scrambled.size(), text.size());
        EXPECT_EQ(Unscramble(scrambled), text) << text;
    }
    // Characters outside the alphabet pass unchanged.
    EXPECT_EQ(Scramble("a=b")[1], '=');
    // Empty text scrambles to empty text.
    EXPECT_EQ(Scramble(""), "");
}

TEST(Scrambling, KnownValueWithExplicitKey) {
    // Worked by hand: key "AB", text "A " -> out[0] = Shift('A', 0, 'A') = (1 + 65) mod 69 = 66 = ',';
    // out[1] = Shift(' ', ',', 'B') = (44 + 66) mod 69 = 41 = 'o'; first-character step:
    // Shift(',', 'o', 'B') = (66 + (111 + 66) mod 69) mod 69 = 36 = 'j'.
    EXPECT_EQ(Scramble("A ", "AB"), "jo");
    // Unscramble with the same key gives the original back.
    EXPECT_EQ(Unscramble("jo", "AB"), "A ");
}

// With no key given, Scramble reads the key from the secrets section of the settings and falls
// back to kDefaultScrambleKey. ScopedSettings makes the in-memory settings the ones it reads.
TEST(Scrambling, EmptyKeyUsesTheUnitsKeySetting) {
    platform::MemorySettings settings;
    platform::ScopedSettings scoped(settings);
    const std::string text = "PRODUCT:5;MODE:T";
    EXPECT_EQ(Scramble(text), Scramble(text, platform::kDefaultScrambleKey));
    settings.SetString(platform::kSecretsSection, platform::kScrambleKeyKey, "OTHERKEY0123456789OTHERKEY0123");
    EXPECT_EQ(Scramble(text), Scramble(text, "OTHERKEY0123456789OTHERKEY0123"));
    EXPECT_NE(Scramble(text), Scramble(text, platform::kDefaultScrambleKey));
}

TEST(DeviceInfo, ScrambledAnswerIsUnscrambledEitherCase) {
    const std::string plain = "PRODUCT:64;MODE:B";
    // A text starting "E;" or "e;" in a protected answer is unscrambled on parsing and the record
    // is marked scrambled. The prefix is dropped, since infoText equals the plain text.
    for (const char* prefix : {"E;", "e;"}) {
        const DeviceInfo info = Parsed(Answer({1, 2, 3, 4, 5, 6}, prefix + Scramble(plain), kPacketProtected));
        EXPECT_TRUE(info.scrambled);
        EXPECT_EQ(info.infoText, plain);
        EXPECT_EQ(info.Info("MODE"), "B");
        EXPECT_EQ(info.PacketType(), kPacketProtected);
    }
}

}  // namespace
}  // namespace zbrv
