// Field lookup by path, index resolution and the value accessors over an image.
#include <gtest/gtest.h>

#include <cstring>

#include "model/default_record.h"
#include "model/field_catalogue.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

// One row of expectations for a lookup: the path as written, the values bound to index names in
// it, the path with every index worked out, and the place, width, write form and text capacity the
// catalogue must report for it.
struct LookupCase {
    std::string_view path;
    std::initializer_list<IndexBinding> bindings;
    std::string_view concrete;
    uint16_t imageOffset;
    uint16_t width;
    WriteForm form;
    uint8_t textCapacity;
};

// Index expressions are worked out with the bindings and written back as plain numbers. For
// example, "except[3 - 1 + ofs]" with ofs = 8 becomes except[10], "time[2 - 1]" becomes time[1],
// and sel = 1 gives gpi[1]. The expected image offset of that row is written as a sum that comes
// to 1083. Every m_Option row expects SetParam16, where other numbers expect SetParam. A text's
// capacity can be smaller than its width: the timer name is 8 wide with capacity 7, and
// m_Meta.Operator is 50 wide with capacity 40.
TEST(CatalogueLookup, ResolvesPathsToPlacesAndWriteForms) {
    const LookupCase cases[] = {
        {"m_System.timeSource", {}, "m_System.timeSource", 1735, 1, WriteForm::SetParam, 0},
        {"m_Display.disp[m_Idx].f1.b", {{"m_Idx", 1}}, "m_Display.disp[1].f1.b", 523, 1, WriteForm::SetParam, 0},
        {"m_Display.disp[19].f6.b", {}, "m_Display.disp[19].f6.b", 673, 1, WriteForm::SetParam, 0},
        {"m_Option.u.opt2.gpi[sel].except[3 - 1 + ofs].time[2 - 1].hour",
         {{"sel", 1}, {"ofs", 8}},
         "m_Option.u.opt2.gpi[1].except[10].time[1].hour",
         800 + 3 + 163 + 19 + 90 + 3 + 3 + 2,
         1,
         WriteForm::SetParam16,
         0},
        {"m_Option.u.cameraId.delimH", {}, "m_Option.u.cameraId.delimH", 805, 1, WriteForm::SetParam16, 0},
        {"m_KsbMaster.item[ksbgItem].offset.l",
         {{"ksbgItem", 2}},
         "m_KsbMaster.item[2].offset.l",
         1560,
         4,
         WriteForm::SetParam,
         0},
        {"m_KsbMaster.tz[ksbgItem]", {{"ksbgItem", 6}}, "m_KsbMaster.tz[6]", 1672, 11, WriteForm::SetParamBytes, 0},
        {"m_Realtime.timezone.local[loc].dstStart.f2.b",
         {{"loc", 1}},
         "m_Realtime.timezone.local[1].dstStart.f2.b",
         1535,
         1,
         WriteForm::SetParam,
         0},
        {"m_Realtime.timezone.reference", {}, "m_Realtime.timezone.reference", 1508, 11, WriteForm::SetParamBytes, 0},
        {"m_Name.ksb.timer[0].name", {}, "m_Name.ksb.timer[0].name", 166, 8, WriteForm::SetParamText, 7},
        {"m_Name.timer.local.letter", {}, "m_Name.timer.local.letter", 314, 2, WriteForm::SetParamText, 1},
        {"m_Gen.ltc.channel[1].user.l", {}, "m_Gen.ltc.channel[1].user.l", 1706, 4, WriteForm::SetParam, 0},
        {"m_Gen.ltc.channel[0].time.l", {}, "m_Gen.ltc.channel[0].time.l", 1697, 4, WriteForm::SetParam, 0},
        {"m_Ethernet.ntpClient.host[1].remoteIp.b[3]",
         {},
         "m_Ethernet.ntpClient.host[1].remoteIp.b[3]",
         1495,
         1,
         WriteForm::SetParam,
         0},
        {"m_Display119.disp[1].f2.b", {}, "m_Display119.disp[1].f2.b", 1970, 1, WriteForm::SetParam, 0},
        {"m_Head.profile.name", {}, "m_Head.profile.name", 61, 10, WriteForm::SetParamText, 10},
        {"m_Meta.comment", {}, "m_Meta.comment", 1801, 150, WriteForm::SetParamText, 150},
        {"m_Meta.Operator", {}, "m_Meta.Operator", 1751, 50, WriteForm::SetParamText, 40},
        {"m_System.password", {}, "m_System.password", 1736, 4, WriteForm::SetParam, 0},
        {"m_Head.magic", {}, "m_Head.magic", 54, 4, WriteForm::None, 0},
        {"m_Konst.product", {}, "m_Konst.product", 1963, 1, WriteForm::None, 0},
        // A colour goes to the unit as one block of its three bytes.
        {"m_Hdmi.red", {}, "m_Hdmi.red", 680, 3, WriteForm::SetParamBytes, 0},
        {"m_Hdmi.red.g", {}, "m_Hdmi.red.g", 681, 1, WriteForm::SetParam, 0},
    };
    // ASSERT rather than EXPECT, because the checks that follow dereference the optional and would
    // be undefined on a failed lookup.
    for (const LookupCase& c : cases) {
        const auto f = FindField(c.path, c.bindings);
        ASSERT_TRUE(f.has_value()) << c.path;
        EXPECT_EQ(f->path, c.concrete) << c.path;
        EXPECT_EQ(f->imageOffset, c.imageOffset) << c.path;
        EXPECT_EQ(f->width, c.width) << c.path;
        EXPECT_EQ(f->writeForm, c.form) << c.path;
        EXPECT_EQ(f->textCapacity, c.textCapacity) << c.path;
    }
}

// Looking up a concrete index still reports the catalogue's own pattern with its index name m_Idx.
// tableEntry 25 is the same image offset the UnitAddress test below writes m_Display's entry to.
// The flag byte names three bit groups, and an unknown caption gives nullptr.
TEST(CatalogueLookup, PatternKeepsTheCataloguesIndexNames) {
    const auto f = FindField("m_Display.disp[4].f3.b");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->pattern, "m_Display.disp[m_Idx].f3.b");
    EXPECT_EQ(f->sectionName, "m_Display");
    EXPECT_EQ(f->tableEntry, 25);
    ASSERT_EQ(f->bits.size(), 3u);
    EXPECT_NE(FindBitGroup(*f, "Time"), nullptr);
    EXPECT_EQ(FindBitGroup(*f, "Nothing"), nullptr);
}

// Each path must fail for a different reason. Indexes at or past the array length fail: disp has
// 20 entries and gpi has 4. So do names with no binding, negative results such as "0 - 1",
// malformed expressions, an index too large for 32 bits, trailing characters, a bare or dangling
// section name, a member below a leaf, and a section name the catalogue does not know.
// channel[1].time.l is refused, although channel[1].user.l and channel[0].time.l both resolve.
TEST(CatalogueLookup, RefusesUnknownPathsAndIndexesOutsideTheirArray) {
    const std::string_view bad[] = {
        "m_KsbMaster.tz[7]",  // only seven time-zone records
        "m_Display.disp[20].f1.b",
        "m_Display.disp[m_Idx].f1.b",  // unbound name
        "m_System.nothing",
        "m_Nothing.name",
        "m_System",
        "m_System.",
        "m_Display.disp[0].f1.bx",
        "m_Display.disp[0]x",
        "m_Gpi.gpi[-1]",
        "m_Gpi.gpi[0 - 1]",
        "m_Gpi.gpi[]",
        "m_Gpi.gpi[1 +]",
        "m_Gpi.gpi[1 1]",
        "m_Gpi.gpi[4]",
        "m_Gpi.gpi[99999999999]",
        "m_Gen.ltc.channel[1].time.l",
        "entry49.x",
        "m_Head.profile.name.x",
    };
    // The binding for "ofs" is passed with every path, to show that an extra binding never turns a
    // bad path into a good one.
    for (std::string_view path : bad) EXPECT_FALSE(FindField(path, {{"ofs", 8}}).has_value()) << path;
}

// Each test starts from its own copy of the default setup record, so writes made in one test never
// reach another.
class CatalogueValues : public ::testing::Test {
protected:
    // A failed lookup is recorded as a test failure, but an empty FieldRef is returned so the test
    // can go on and report further failures.
    FieldRef Field(std::string_view path) {
        auto f = FindField(path);
        EXPECT_TRUE(f.has_value()) << path;
        return f.value_or(FieldRef{});
    }
    SetupImageBytes image = DefaultSetupRecord();
};

// The flag byte is split into date in the top three bits, time in the middle three and zone in the
// low two. Writing 6 into time changes only bits 2 to 4, and date still reads 5.
TEST_F(CatalogueValues, BitGroupWriteKeepsTheOtherBits) {
    const FieldRef f3 = Field("m_Display.disp[2].f3.b");
    image[f3.imageOffset] = 0b101'000'10;  // date 5, time 0, zone 2
    const BitGroup* time = FindBitGroup(f3, "Time");
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(WriteBits(image, f3, *time, 6));
    EXPECT_EQ(image[f3.imageOffset], 0b101'110'10);
    EXPECT_EQ(ReadBits(image, f3, *time), 6u);
    EXPECT_EQ(ReadBits(image, f3, *FindBitGroup(f3, "Date")), 5u);
    // A value too wide for the group is stored cut and reported.
    EXPECT_FALSE(WriteBits(image, f3, *time, 9));
    EXPECT_EQ(image[f3.imageOffset], 0b101'001'10);
}

// A two-byte port is stored low byte first (0x36, then 0x19), and a four-byte field the same way.
// A value wider than a one-byte field is cut to its low byte, and the write returns false.
TEST_F(CatalogueValues, NumbersAreLittleEndianAndCutToTheirWidth) {
    const FieldRef port = Field("m_Read.artnet.port");
    EXPECT_TRUE(WriteNumber(image, port, 0x1936));
    EXPECT_EQ(image[port.imageOffset], 0x36);
    EXPECT_EQ(image[port.imageOffset + 1], 0x19);
    EXPECT_EQ(ReadNumber(image, port), 0x1936u);
    const FieldRef offset = Field("m_KsbMaster.item[2].offset.l");
    EXPECT_TRUE(WriteNumber(image, offset, 0x01020304));
    EXPECT_EQ(image[offset.imageOffset], 0x04);
    EXPECT_EQ(image[offset.imageOffset + 3], 0x01);
    const FieldRef source = Field("m_System.timeSource");
    // The byte after the one-byte field is saved first, to prove that the cut write never spills
    // into it.
    const uint8_t next = image[source.imageOffset + 1];
    EXPECT_FALSE(WriteNumber(image, source, 0x1FF));
    EXPECT_EQ(image[source.imageOffset], 0xFF);
    EXPECT_EQ(image[source.imageOffset + 1], next);
}

// WriteText returns how many bytes it wrote. That is the text up to its first zero byte, cut to
// the capacity, plus one ending byte when the text is shorter than the capacity. "ABC" in a
// capacity-7 name takes 4 bytes, "ABCDEFG" fills all 7 with no ending byte, and "ab\0cd" stops at
// the zero byte and takes 3.
TEST_F(CatalogueValues, TextWritesTakeBoundedBlocks) {
    struct Case {
        std::string_view path, text;
        std::size_t size;
        std::string_view stored;
    };
    const Case cases[] = {
        {"m_Name.ksb.timer[0].name", "ABCDEFG", 7, "ABCDEFG"},
        {"m_Name.ksb.timer[0].name", "ABC", 4, "ABC"},
        {"m_Name.ksb.timer[0].name", "", 1, ""},
        {"m_Name.ksb.timer[0].name", "ABCDEFGHIJ", 7, "ABCDEFG"},
        {"m_Name.ksb.timer[0].letter", "X", 1, "X"},
        {"m_Name.ksb.timer[0].letter", "", 1, ""},
        {"m_Head.profile.name", "0123456789", 10, "0123456789"},
        {"m_Head.profile.name", "abc", 4, "abc"},
        {"m_System.name", std::string_view("ab\0cd", 5), 3, "ab"},
    };
    for (const Case& c : cases) {
        const FieldRef f = Field(c.path);
        // The whole field is first filled with 'z', so any byte written past the returned size
        // would show up in the loop below.
        std::memset(image.data() + f.imageOffset, 'z', f.width);
        EXPECT_EQ(WriteText(image, f, c.text), c.size) << c.path << " '" << c.text << "'";
        EXPECT_EQ(ReadText(image, f), c.stored) << c.path;
        // Bytes past the block keep their value.
        for (std::size_t i = c.size; i < f.width; ++i) EXPECT_EQ(image[f.imageOffset + i], 'z') << c.path << " " << i;
    }
}

// Two storage forms give the same dotted text. The NTP host keeps its four octets in address
// order. The interface IP is a little-endian word whose most significant byte is the first octet:
// 0xC0A8010A reads as 192.168.1.10. A field that is not an address reads as an empty string.
TEST_F(CatalogueValues, IpTextsReadBothByteOrders) {
    const FieldRef ntp = Field("m_Ethernet.ntpClient.host[0].remoteIp");
    const uint8_t octets[] = {192, 168, 1, 20};
    std::memcpy(image.data() + ntp.imageOffset, octets, 4);
    EXPECT_EQ(ReadIpText(image, ntp), "192.168.1.20");
    const FieldRef ip = Field("m_Ethernet.ntwInterface.networkSetting.ip.l");
    le::Put32(image.data() + ip.imageOffset, 0xC0A8010A);
    EXPECT_EQ(ReadIpText(image, ip), "192.168.1.10");
    EXPECT_EQ(ReadIpText(image, Field("m_System.password")), "");
}

// The unit address is the 16-bit section entry read from the image's table, plus the field's
// offset in its section. m_Display's entry is at 25, m_Option's at 19 and m_Ethernet's at 35.
// m_Display119 is reached through m_Display's entry 25. A zero entry gives 0, whatever the offset.
TEST_F(CatalogueValues, UnitAddressGoesThroughTheSectionEntry) {
    // A unit whose sections sit elsewhere than in the image.
    le::Put16(image.data() + 25, 0x300);
    le::Put16(image.data() + 19, 0x400);
    EXPECT_EQ(UnitAddress(image, Field("m_Display.disp[1].f2.b")), 0x300 + 10);
    EXPECT_EQ(UnitAddress(image, Field("m_Display119.disp[1].f2.b")), 0x300 + 4);
    EXPECT_EQ(UnitAddress(image, Field("m_Option.u.cameraId.digitH10")), 0x400 + 3);
    le::Put16(image.data() + 35, 0);  // no m_Ethernet
    EXPECT_EQ(UnitAddress(image, Field("m_Ethernet.ntpcDelay")), 0);
}

// Numbers take decimal or 0x-hex text within the field's width, so 65536 fails for a two-byte port
// and 4294967296 fails for four bytes. Text must fit the capacity. An IP needs exactly four octets
// of at most 255. A block needs exactly its width in two-digit hex bytes. Fields with write form
// None and word-stored IPs are refused. A refusal leaves the image unchanged, and its error names
// the concrete path.
TEST_F(CatalogueValues, ValueTextsRoundTripOrAreRefusedWithoutAChange) {
    struct Case {
        std::string_view path, text;
        bool ok;
        std::string_view shown;
    };
    const Case cases[] = {
        {"m_Read.artnet.port", "6454", true, "6454"},
        {"m_Read.artnet.port", "0x1936", true, "6454"},
        {"m_Read.artnet.port", "65536", false, ""},
        {"m_Read.artnet.port", "12ab", false, ""},
        {"m_Read.artnet.port", "", false, ""},
        {"m_Read.artnet.port", "-1", false, ""},
        {"m_Gpi.beep.time.l", "4294967295", true, "4294967295"},
        {"m_Gpi.beep.time.l", "4294967296", false, ""},
        {"m_System.name", "Studio 1", true, "Studio 1"},
        {"m_System.name", "Studio 1234", false, ""},
        {"m_Read.rtpr.remoteIp", "239.1.2.3", true, "239.1.2.3"},
        {"m_Read.rtpr.remoteIp", "239.1.2", false, ""},
        {"m_Read.rtpr.remoteIp", "239.1.2.256", false, ""},
        {"m_Read.rtpr.remoteIp", "239.1.2.3.4", false, ""},
        {"m_Realtime.timezone.reference", "01 00 01 00 00 00 00 00 00 00 01", true, "01 00 01 00 00 00 00 00 00 00 01"},
        {"m_Realtime.timezone.reference", "01 00", false, ""},
        {"m_Realtime.timezone.reference", "01 00 01 00 00 00 00 00 00 00 0G", false, ""},
        {"m_Head.magic", "1", false, ""},
        {"m_Hdmi.red", "0A 14 1E", true, "0A 14 1E"},
        {"m_Hdmi.red", "00 00", false, ""},
        {"m_Hdmi.red", "red", false, ""},
        {"m_Ethernet.ntwInterface.networkSetting.ip.l", "10.0.0.1", false, ""},
    };
    for (const Case& c : cases) {
        const FieldRef f = Field(c.path);
        // Snapshot taken before the write, so a refused write can be checked to change no byte.
        const SetupImageBytes before = image;
        std::string error;
        EXPECT_EQ(WriteFieldValueText(image, f, c.text, error), c.ok) << c.path << " = " << c.text;
        if (c.ok) {
            EXPECT_EQ(FieldValueText(image, f), c.shown) << c.path;
        } else {
            EXPECT_EQ(image, before) << c.path << " = " << c.text;
            EXPECT_NE(error.find(f.path), std::string::npos) << error;
        }
    }
}

// Expansion walks every index in ascending order: 20 display entries with 7 fields each give 140
// refs. With true, a structure row is listed before its members, so the reference time comes
// before its offsetFromUtc flag byte. A section with no rows expands to nothing.
TEST(CatalogueExpansion, ListsEveryIndexInOrder) {
    const std::vector<FieldRef> display = ExpandFields(SetupSection::Display);
    ASSERT_EQ(display.size(), 20u * 7u);
    EXPECT_EQ(display.front().path, "m_Display.disp[0].f1.b");
    EXPECT_EQ(display.back().path, "m_Display.disp[19].f6.b");
    const std::vector<FieldRef> realtime = ExpandFields(SetupSection::Realtime, true);
    ASSERT_FALSE(realtime.empty());
    EXPECT_EQ(realtime.front().path, "m_Realtime.timezone.reference");
    EXPECT_EQ(realtime[1].path, "m_Realtime.timezone.reference.offsetFromUtc.f1.b");
    EXPECT_EQ(realtime.back().path, "m_Realtime.f1.b");
    EXPECT_TRUE(ExpandFields(SetupSection::Entry49).empty());
}

}  // namespace
}  // namespace zbrv
