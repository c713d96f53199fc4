// The product rows and product classes as constant data.
#include "model/product_table.h"

#include <array>
#include <utility>

namespace zbrv {
namespace {

// Lines: AC analog clocks, DC digital clocks, RC clocks with a ring, TM timers, KT timers that
// are KSB masters, KM KSB masters, TG/TA generator and analyzer, NX Ethernet clocks, IR and SR
// IRIG and serial clocks. The remaining rows are pseudo-types for test, boot and demo.
constexpr std::array<ProductEntry, kProductCount> kProducts{{
    {"Unknown", "Unknown", "UNKNOWN"},              // 0
    {"HW Test", "HW Test", "HWTEST"},               // 1: hardware test
    {"AC 300", "AC 300", "AC300"},                  // 2
    {"AC 2-Wire", "AC 2-Wire", "AC2_WIRE"},         // 3
    {"DC 210", "DC 210", "DC210"},                  // 4
    {"DC 110", "DC 110 (v2)", "DC110"},             // 5
    {"TM 10", "TM 10", "TM10"},                     // 6
    {"DC 120", "DC 120", "DC120"},                  // 7
    {"RC 300", "RC 300", "RC300"},                  // 8
    {"DC 130", "DC 130", "DC130"},                  // 9
    {"DC 230", "DC 230", "DC230"},                  // 10
    {"DC 140", "DC 140", "DC140"},                  // 11
    {"RC 310", "RC 310", "RC310"},                  // 12
    {"AC 310", "AC 310", "AC310"},                  // 13
    {"AC 310 S", "AC 310 S", "AC310_S"},            // 14
    {"AC 400", "AC 400", "AC400"},                  // 15
    {"AC 400 S", "AC 400 S", "AC400_S"},            // 16
    {"AC 600", "AC 600", "AC600"},                  // 17
    {"RC 320", "RC 320", "RC320"},                  // 18
    {"RC 320 S", "RC 320 S", "RC320_S"},            // 19
    {"RC 330", "RC 330", "RC330"},                  // 20
    {"RC 330 S", "RC 330 S", "RC330_S"},            // 21
    {"RC 400", "RC 400", "RC400"},                  // 22
    {"RC 400 S", "RC 400 S", "RC400_S"},            // 23
    {"RC 410", "RC 410", "RC410"},                  // 24
    {"RC 410 S", "RC 410 S", "RC410_S"},            // 25
    {"KT 10-PoE", "KT 10-PoE", "KT10_P"},           // 26
    {"DC 150", "DC 150", "DC150"},                  // 27
    {"DC 250", "DC 250", "DC250"},                  // 28
    {"DC 160", "DC 160", "DC160"},                  // 29
    {"RC 340", "RC 340", "RC340"},                  // 30
    {"AC 420", "AC 420", "AC420"},                  // 31
    {"AC 420 S", "AC 420 S", "AC420_S"},            // 32
    {"AC 620", "AC 620", "AC620"},                  // 33
    {"RC 350", "RC 350", "RC350"},                  // 34
    {"RC 350 S", "RC 350 S", "RC350_S"},            // 35
    {"RC 420", "RC 420", "RC420"},                  // 36
    {"RC 420 S", "RC 420 S", "RC420_S"},            // 37
    {"DC 170", "DC 170", "DC170"},                  // 38
    {"DC 180", "DC 180", "DC180"},                  // 39
    {"Test Jig", "Test Jig", "TESTJIG"},            // 40: test fixture
    {"AC 450 D", "AC 450 D", "AC450_D"},            // 41
    {"AC 460 D", "AC 460 D", "AC460_D"},            // 42
    {"AC 650 D", "AC 650 D", "AC650_D"},            // 43
    {"AC 470 D", "AC 470 D", "AC470_D"},            // 44
    {"AC 670 D", "AC 670 D", "AC670_D"},            // 45
    {"AC 480 D", "AC 480 D", "AC480_D"},            // 46
    {"AC 680 D", "AC 680 D", "AC680_D"},            // 47
    {"AC 490 D", "AC 490 D", "AC490_D"},            // 48
    {"AC 690 D", "AC 690 D", "AC690_D"},            // 49
    {"RC 500", "RC 500", "RC500"},                  // 50
    {"TM 20", "TM 20", "TM20"},                     // 51
    {"TM 20 D", "TM 20 D", "TM20_D"},               // 52
    {"IR 100", "IR 100", "IR100"},                  // 53
    {"KT 20", "KT 20", "KT20"},                     // 54
    {"KT 20 D", "KT 20 D", "KT20_D"},               // 55
    {"TG 100", "TG 100", "TG100"},                  // 56
    {"KSB-ID", "KSB-ID", "KSB_ID"},                 // 57: KSB identification module
    {"Test Jig 2", "Test Jig 2", "TESTJIG2"},       // 58: test fixture
    {"DC 190", "DC 190", "DC190"},                  // 59
    {"DC 190 S", "DC 190 S", "DC190_S"},            // 60
    {"KM 100", "KM 100", "KM100"},                  // 61
    {"KM 200", "KM 200", "KM200"},                  // 62
    {"KM 110", "KM 110", "KM110"},                  // 63
    {"DC 500", "DC 500 (v2)", "DC500"},             // 64
    {"SR 100", "SR 100", "SR100"},                  // 65
    {"DC 510", "DC 510", "DC510"},                  // 66
    {"RC 510", "RC 510", "RC510"},                  // 67
    {"TM 30", "TM 30", "TM30"},                     // 68
    {"TM 35", "TM 35", "TM35"},                     // 69
    {"TM 30 D-PoE", "TM 30 D-PoE", "TM30_DP"},      // 70
    {"RC 360", "RC 360", "RC360"},                  // 71
    {"DC 520", "DC 520", "DC520"},                  // 72
    {"RC 520", "RC 520", "RC520"},                  // 73
    {"DC 530", "DC 530", "DC530"},                  // 74
    {"DC 530 S", "DC 530 S", "DC530_S"},            // 75
    {"KM 300", "KM 300", "KM300"},                  // 76
    {"AC 700", "AC 700 (v2)", "AC700"},             // 77
    {"AC 700 D", "AC 700 D", "AC700_D"},            // 78
    {"AC 710", "AC 710", "AC710"},                  // 79
    {"AC 710 D", "AC 710 D", "AC710_D"},            // 80
    {"AC 720", "AC 720", "AC720"},                  // 81
    {"AC 720 D", "AC 720 D", "AC720_D"},            // 82
    {"Boot Loader", "Boot Loader", "BOOTLOADER"},   // 83: a unit running its Ethernet boot loader
    {"TM20 + KSB-ID", "TM20 + KSB-ID", "TM20_ID"},  // 84
    {"TM30 + KSB-ID", "TM30 + KSB-ID", "TM30_ID"},  // 85
    {"KT10 + KSB-ID", "KT10 + KSB-ID", "KT10_ID"},  // 86
    {"Display Test", "Display Test", "DISPTEST"},   // 87: display test
    {"Dual Test", "Dual Test", "DUALTEST"},         // 88: display test, two displays
    {"LED Test", "LED Test", "LEDTEST"},            // 89: display test
    {"KSB HDMI", "KSB HDMI", "HDMICTRL"},           // 90: KSB HDMI display controller
    {"NX 100-8", "NX 100-8", "NX100_8"},            // 91
    {"NX 200", "NX 200", "NX200"},                  // 92
    {"NX 110-8", "NX 110-8", "NX110_8"},            // 93
    {"TG 200", "TG 200", "TG200"},                  // 94
    {"Demo App", "Demo App", "DEMOAPP"},            // 95: first demonstration application
    {"TA 100", "TA 100", "TA100"},                  // 96: time-code analyzer
    {"NX 300", "NX 300", "NX300"},                  // 97
}};

// Product classes as lists of inclusive ranges. Some lists name 98, a number beyond the
// table that the page rules test all the same.
using Range = std::pair<int, int>;
// One flag per number 0 to 98, so the 98 that some lists name has a place in the membership table.
constexpr int kClassRoom = 99;

// Pairs are inclusive: {85, 86} makes both 85 and 86 members.
constexpr Range kPoeSystem[] = {{26, 26}, {70, 70}, {85, 86}};
// Ends at {97, 98}, one of the lists that name 98.
constexpr Range kPlainEthernetPage[] = {{50, 50}, {64, 64}, {66, 70}, {72, 75}, {77, 82}, {85, 85}, {91, 93}, {97, 98}};
// {66, 75} covers ten numbers, 66 through 75; 53 and 65 are left out, unlike in kSerialCapable.
constexpr Range kLtcInput[] = {{2, 2},   {4, 5},   {7, 8},   {13, 14}, {18, 19}, {22, 23}, {38, 38}, {41, 43},
                               {50, 50}, {59, 59}, {64, 64}, {66, 75}, {77, 82}, {85, 85}, {91, 93}, {97, 98}};
// Differs from kLtcInput only by 53 and by 65, which joins {64, 75}; the static_assert below holds
// the two lists to that.
constexpr Range kSerialCapable[] = {{2, 2},   {4, 5},   {7, 8},   {13, 14}, {18, 19}, {22, 23}, {38, 38}, {41, 43},
                                    {50, 50}, {53, 53}, {59, 59}, {64, 75}, {77, 82}, {85, 85}, {91, 93}, {97, 98}};
// {66, 67} and {72, 75} leave out 68 to 71, which kLtcInput and kSerialCapable include.
constexpr Range kIrigInput[] = {{50, 50}, {53, 53}, {64, 64}, {66, 67}, {72, 75}, {77, 82}, {91, 93}, {97, 98}};
// 94 is also in kKsbMasterCapable.
constexpr Range kGenerator[] = {{56, 56}, {94, 94}, {96, 96}};
constexpr Range kAnalogClock[] = {{2, 3}, {13, 17}, {31, 33}, {41, 49}, {77, 82}};
// 26 and 86 also belong to kKsbMasterCapable and kPoeSystem.
constexpr Range kTimerUnit[] = {{6, 6}, {26, 26}, {51, 52}, {54, 55}, {68, 70}, {84, 86}};
constexpr Range kKsbMasterCapable[] = {{26, 26}, {54, 55}, {61, 63}, {76, 76}, {86, 86}, {94, 94}};
// A number may also appear in kTwoDisplays or kThreeDisplays (10 and 97 do); DisplayClass settles
// that by testing the larger counts first.
constexpr Range kSingleDisplay[] = {{5, 12},  {18, 21}, {26, 30}, {34, 35}, {38, 39}, {41, 51}, {53, 54},
                                    {57, 57}, {59, 60}, {62, 62}, {64, 68}, {70, 72}, {74, 75}, {78, 78},
                                    {80, 80}, {82, 82}, {84, 89}, {91, 93}, {97, 98}};
constexpr Range kTwoDisplays[] = {{4, 4},   {10, 10}, {22, 25}, {28, 28}, {36, 37}, {50, 50}, {52, 52},
                                  {55, 55}, {69, 69}, {72, 73}, {88, 88}, {92, 92}, {97, 97}};
// Each range here lies inside a range of kTwoDisplays: 22 to 25, 36 to 37, 50 and 73.
constexpr Range kDoubleSided[] = {{22, 25}, {36, 37}, {50, 50}, {73, 73}};
constexpr Range kThreeDisplays[] = {{97, 97}};
constexpr Range kRingDisplay[] = {{8, 8},   {12, 12}, {18, 25}, {30, 30}, {34, 37},
                                  {50, 50}, {67, 67}, {71, 71}, {73, 73}};
// No number here is also in kRingDisplay.
constexpr Range kFixedColor[] = {{6, 6},   {26, 26}, {38, 39}, {51, 52}, {54, 55},
                                 {59, 60}, {68, 70}, {74, 75}, {84, 86}};

// Indexed by the ProductClass value, so the order here must follow the enumeration; the
// static_assert below checks only the count.
constexpr std::span<const Range> kClasses[] = {
    kPoeSystem,   kPlainEthernetPage, kLtcInput,      kSerialCapable,    kIrigInput,
    kGenerator,   kAnalogClock,       kTimerUnit,     kKsbMasterCapable, kSingleDisplay,
    kTwoDisplays, kDoubleSided,       kThreeDisplays, kRingDisplay,      kFixedColor,
};
// A class added to ProductClass without a list here, or a list without a class, stops the build.
static_assert(std::size(kClasses) == static_cast<std::size_t>(ProductClass::Count));

using Membership = std::array<std::array<bool, kClassRoom>, std::size(kClasses)>;

// Expands every range into flags at compile time, so InProductClass is one array lookup.
constexpr Membership BuildMembership() {
    Membership m{};
    // c follows kClasses, so the first index of m is the class and the second the product number.
    for (std::size_t c = 0; c < std::size(kClasses); ++c)
        for (const Range& r : kClasses[c])
            for (int n = r.first; n <= r.second; ++n) m[c][static_cast<std::size_t>(n)] = true;
    return m;
}
// Computed once as a constant; only this table is read at run time, not the range lists.
constexpr Membership kMembership = BuildMembership();

// The serial-capable class is the LTC input class plus 53 and 65.
constexpr bool SerialIsLtcPlusTwo() {
    // Walks all 99 numbers and requires serial membership exactly when the number is an LTC input
    // or is 53 or 65; any other difference fails the build through the static_assert.
    const auto& serial = kMembership[static_cast<std::size_t>(ProductClass::SerialCapable)];
    const auto& ltc = kMembership[static_cast<std::size_t>(ProductClass::LtcInput)];
    for (int n = 0; n < kClassRoom; ++n)
        if (serial[n] != (ltc[n] || n == 53 || n == 65)) return false;
    return true;
}
static_assert(SerialIsLtcPlusTwo());

// The text given for numbers with no row or with an empty name.
constexpr std::string_view kUnknown = "Unknown";

}  // namespace

// A view over all rows, in product-number order.
std::span<const ProductEntry> ProductTable() { return kProducts; }

const ProductEntry& ProductRow(int number) {
    // Any number outside the table, -1 or 200 for example, falls back to row 0, "Unknown".
    if (number < 0 || number >= static_cast<int>(kProductCount)) number = 0;
    return kProducts[static_cast<std::size_t>(number)];
}

std::string ProductName(int number, bool longName) {
    // Out-of-range numbers and rows with an empty name both give "Unknown"; for 5 the short name
    // is "DC 110" and the long one "DC 110 (v2)".
    if (number < 0 || number >= static_cast<int>(kProductCount) || ProductRow(number).name.empty())
        return std::string(kUnknown);
    const ProductEntry& row = ProductRow(number);
    return std::string(longName ? row.longName : row.name);
}

// Through ProductRow's fallback an unknown number gives "UNKNOWN".
std::string ProductIdentifier(int number) { return std::string(ProductRow(number).identifier); }

bool InProductClass(int number, ProductClass productClass) {
    // Bounded by kClassRoom, not the table, so 98 still answers from the lists that name it;
    // ProductClass::Count and beyond answer false.
    if (number < 0 || number >= kClassRoom || productClass >= ProductClass::Count) return false;
    return kMembership[static_cast<std::size_t>(productClass)][static_cast<std::size_t>(number)];
}

int DisplayClass(int number) {
    // Three is tested first, then two, then one: 97 gives 3, 10 gives 2 though it is also a
    // single-display number, 98 gives 1, and 0 gives 0.
    if (InProductClass(number, ProductClass::ThreeDisplays)) return 3;
    if (InProductClass(number, ProductClass::TwoDisplays)) return 2;
    if (InProductClass(number, ProductClass::SingleDisplay)) return 1;
    return 0;
}

}  // namespace zbrv
