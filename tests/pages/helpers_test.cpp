// The value helpers, the code-table combo box, the value lists and the logo.
#include <QBitmap>
#include <QImage>

#include "model/value_lists.h"
#include "page_rig.h"
#include "pages/code_table.h"
#include "pages/logo.h"
#include "pages/page_text.h"

namespace zbrv::testing {
namespace {

TEST(PageText, MacTextIsUpperHexWithHyphensUnlessItIsTheUnprogrammedAddress) {
    // Each byte prints as two upper-case hex digits joined by hyphens, so 0x0a becomes "0A".
    const uint8_t mac[6] = {0x00, 0x50, 0xc2, 0x0a, 0xbc, 0xde};
    EXPECT_EQ(MacText(mac), "00-50-C2-0A-BC-DE");
    // This one address is reported as wrong instead of being printed.
    const uint8_t unprogrammed[6] = {0x1E, 0x30, 0x6C, 0xA2, 0x45, 0x5E};
    EXPECT_EQ(MacText(unprogrammed), "(Wrong address!)");
}

TEST(PageText, IpTextPrintsTheMostSignificantByteFirst) {
    // 0xC0 is 192 and 0xA8 is 168, followed by 1 and 2, most significant byte first.
    EXPECT_EQ(IpText(0xC0A80102u), "192.168.1.2");
    EXPECT_EQ(IpText(0), "0.0.0.0");
}

// A value below the low bound comes back as that bound, one above the high bound as the high
// bound, and one inside unchanged.
TEST(PageText, ClampToRange) {
    EXPECT_EQ(ClampToRange(-4, 1, 7), 1);
    EXPECT_EQ(ClampToRange(9, 1, 7), 7);
    EXPECT_EQ(ClampToRange(5, 1, 7), 5);
}

TEST(CodeTableCombo, ShowsTheFirstEntryOfACodeElseTheFallbackAndReadsCodes) {
    TestApp();
    CComboBoxTab box;
    box.SetTable(lists::kAnalyzerKeys);
    box.ShowCode(0);
    EXPECT_EQ(box.currentText(), "No Operation");  // the separator carries 0 too
    box.ShowCode(117);
    EXPECT_EQ(box.currentText(), "Load Profile 3");
    // SelectedCode reads the shown entry's code back.
    EXPECT_EQ(box.SelectedCode(), 117);
    box.ShowCode(200);  // not listed: the fallback, here the first entry's code
    EXPECT_EQ(box.currentText(), "No Operation");
    // With an explicit fallback, an unlisted code selects the fallback. 14 is not in time source
    // 5's list, so the box shows code 8, "Real-Time", and SelectedCode reports 8, not 14.
    box.SetTable(lists::DisplayModeList(5, false), lists::DisplayModeFallback(5));
    box.ShowCode(14);
    EXPECT_EQ(box.SelectedCode(), 8);
    EXPECT_EQ(box.currentText(), "Real-Time");
}

// Expected code for a caption in one source's display mode list, with the local mode left out when
// omitLocal is set.
struct ModeCase {
    int source;
    bool omitLocal;
    const char* caption;
    int code;  // -1: not listed
};

class DisplayModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DisplayModes, CaptionStoresTheCodeOfItsSource) {
    const ModeCase& c = GetParam();
    const CodeTable list = lists::DisplayModeList(c.source, c.omitLocal);
    int code = -1;
    // When a caption occurs twice, the last entry wins. code stays -1 when no entry carries the
    // caption.
    for (const CodeEntry& entry : list) {
        if (std::string_view(entry.caption) == c.caption) code = entry.code;
    }
    EXPECT_EQ(code, c.code);
}

// "Main 1" has code 11 under source 5 but 8 under source 0, and omitLocal removes "Local" under
// source 3.
INSTANTIATE_TEST_SUITE_P(Lists, DisplayModes,
                         ::testing::Values(ModeCase{5, false, "Main 1", 11}, ModeCase{0, false, "Main 1", 8},
                                           ModeCase{3, false, "Local", 15}, ModeCase{3, true, "Local", -1},
                                           ModeCase{10, true, "KSB Master", 6},
                                           ModeCase{4, false, "(Opt16: LTC Time)", 8}, ModeCase{12, false, "Time", 6}));

TEST(ValueLists, OrderAndCodesThatAreEasyToGetWrong) {
    EXPECT_EQ(lists::DisplayModeList(10, true).size(), 1u);  // a single entry keeps itself
    EXPECT_EQ(lists::DisplayModeFallback(3), 6);
    EXPECT_EQ(lists::DisplayModeFallback(6), 8);
    EXPECT_EQ(lists::kHdmiFont[FindCode(lists::kHdmiFont, 25)].caption, std::string("Bitstream Vera"));
    // The font with code 25 sits at index 6, so index and code differ.
    EXPECT_EQ(FindCode(lists::kHdmiFont, 25), 6);
    EXPECT_EQ(lists::TimeFormatList(2, true)[2].code, 5);  // "HH:MM:SS:FF 24h" after the 12-hour entry
    EXPECT_EQ(lists::TimeFormatList(5, true).size(), 3u);
    const CodeTable gain = lists::GainList();
    // 19 entries with code 0 at both ends. Captions are padded with spaces to a fixed width, and
    // the check compares them exactly.
    ASSERT_EQ(gain.size(), 19u);
    EXPECT_EQ(gain.front().code, 0);
    EXPECT_EQ(gain.back().code, 0);
    EXPECT_EQ(gain[1].code, 17);
    EXPECT_EQ(std::string(gain[1].caption), "  9.3 dBu   6.4 Vpp");
    EXPECT_EQ(std::string(gain[17].caption), "-15.7 dBu   0.3 Vpp");
    EXPECT_EQ(std::string(lists::GainListAnalyzer()[1].caption), " 11.1 dBu     7.9 Vpp");
}

TEST(Logo, MagentaIsTransparentAndTheClockIsNot) {
    TestApp();
    CTransparentBitmapStatic logo;
    logo.SetBitmap(ProgramLogo());
    const QImage drawn = logo.Bitmap().toImage();
    // The logo's top-left pixel carries the key colour.
    ASSERT_EQ(drawn.pixel(0, 0), kTransparentKey);
    const QImage mask = logo.MaskedBitmap().mask().toImage();
    // The pixel at 32,32 is masked unlike the corner, so that part of the logo stays visible.
    EXPECT_EQ(mask.pixelIndex(0, 0) == mask.pixelIndex(32, 32), false);
    // Every pixel that is not magenta stays visible.
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const bool key = drawn.pixel(x, y) == kTransparentKey;
            // A pixel is masked like the corner exactly when it has the key colour.
            EXPECT_EQ(mask.pixelIndex(x, y) == mask.pixelIndex(0, 0), key) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace zbrv::testing
