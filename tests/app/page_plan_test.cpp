// The page table: which pages a unit gets, in which order, for representative products.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/page_plan.h"
#include "pages/page_registry.h"
#include "platform/settings.h"

namespace zbrv::app {
namespace {

using S = UnitSection;

// A unit with every section, every function bit and current firmware.
UnitFacts FullUnit(int product, int source) {
    // Fields not set here (optionKind, statusHasOption, statusHasHands) keep their UnitFacts
    // defaults, so table rows that need them set them through With.
    UnitFacts unit;
    unit.product = product;
    unit.source = source;
    unit.firmware = 0x0205;
    // With every bit set, no row is dropped by a function bit; FunctionBitGatesItsRow clears
    // single bits from this mask to show which row each bit gates.
    unit.functionMask = 0xFFFFFFFFu;
    // Table rows remove one of these sections by value (Ethernet, KsbMaster, Option) to show which
    // pages depend on it.
    unit.sections = {S::System, S::Option,   S::Gpi,      S::Serial, S::Display,   S::Read, S::Hands,
                     S::Keybd,  S::Ethernet, S::Realtime, S::Name,   S::KsbMaster, S::Gen,  S::Dcfr};
    unit.fullKeyboard = true;
    return unit;
}

// "Class", "Class#index" for the second and third display objects, "...=Caption".
std::vector<std::string> Names(const std::vector<PlannedPage>& plan) {
    std::vector<std::string> names;
    for (const PlannedPage& page : plan) {
        std::string name(page.page);
        // Index 0 adds no suffix, so the first display page shows as its bare class; for example,
        // displayIndex 2 with caption "Right Display" becomes "CCfgDisplay#2=Right Display".
        if (page.displayIndex != 0) name += "#" + std::to_string(page.displayIndex);
        if (!page.caption.empty()) name += "=" + std::string(page.caption);
        names.push_back(name);
    }
    return names;
}

// label becomes the suffix of the generated test name through the name generator below, so each
// label must be unique and made of letters, digits or underscores only.
struct PlanCase {
    const char* label;
    UnitFacts unit;
    std::vector<std::string> pages;
};

// The unit is taken by value, so the change edits a copy of the FullUnit result; the lambdas in
// the table capture nothing, which lets them convert to this plain function pointer.
UnitFacts With(UnitFacts unit, void (*change)(UnitFacts&)) {
    change(unit);
    return unit;
}

class PagePlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PagePlanTable, GivesThePagesInTableOrder) {
    // Comparing whole vectors checks both which pages appear and their order, using
    // default-constructed switches and no keep argument.
    EXPECT_EQ(Names(PlanPages(GetParam().unit, PageSwitches{})), GetParam().pages);
}

// Each row gives product and source to FullUnit, then the expected names. CCfgGeneral always comes
// first, and a source page, when present, follows CCfgSystem. CCfgDcfr comes near the end, with
// CCfgCameraId and CCfgOpt3 listed after it. The last row shows that an empty UnitFacts still
// yields CCfgGeneral.
const PlanCase kPlanCases[] = {
    {"ThreeDisplayReaderOnLtc",
     FullUnit(97, 1),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgEth", "CCfgLtcr", "CCfgRealtime",
      "CCfgDisplay8=Bottom Display", "CCfgDisplay#1=Left Display", "CCfgDisplay#2=Right Display", "CCfgGpi",
      "CCfgDcfr"}},
    {"AnalyzerOnNtp",
     FullUnit(96, 4),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEth", "CCfgEthNtp", "CCfgAnalyzer", "CCfgDisplayWva", "CCfgRealtime",
      "CCfgKeybdWva", "CCfgDcfr"}},
    {"PoeTimerAsKsbMaster",
     FullUnit(86, 6),
     {"CCfgGeneral", "CCfgSystemPoe", "CCfgSourceEthMaster", "CCfgKeybd", "CCfgKeybdShift", "CCfgName",
      "CCfgEthKsbMaster", "CCfgKsb", "CCfgKsbMaster", "CCfgDisplayHxr", "CCfgDisplayId", "CCfgGpiHxr", "CCfgDcfr"}},
    {"TwoDisplayTimerOnLtcKsb",
     With(FullUnit(69, 0), [](UnitFacts& u) { u.fullKeyboard = false; }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtcHxr", "CCfgKeybd", "CCfgName", "CCfgEth",
      "CCfgDisplayHxr=Main Display", "CCfgDisplay#1=Appended Display", "CCfgGpi4Hxr", "CCfgDcfr"}},
    {"DoubleSidedOnSerial",
     FullUnit(23, 2),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgSerial", "CCfgRealtime", "CCfgDisplay=Main Display",
      "CCfgDisplay#1=Appended Display", "CCfgGpi", "CCfgDcfr"}},
    {"TwoDisplaysSideBySide",
     FullUnit(4, 7),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgRealtime", "CCfgDisplay=Left Display",
      "CCfgDisplay#1=Right Display", "CCfgGpi", "CCfgDcfr"}},
    {"AnalogClockWithFirmware119",
     With(FullUnit(13, 1),
          [](UnitFacts& u) {
              // This row differs from the next only by statusHasHands, and that flag alone removes
              // CCfgRealtime from the list.
              u.firmware = 275;
              // Without the Ethernet section, neither of these two analog-clock rows gets a source
              // page.
              u.sections.erase(S::Ethernet);
              u.statusHasHands = true;
          }),
     {"CCfgGeneral", "CCfgSystem", "CCfgDisplay119", "CCfgGpiHands", "CCfgHands", "CCfgDcfr"}},
    {"AnalogClockWithFirmware119NoStatusHands",
     With(FullUnit(13, 1),
          [](UnitFacts& u) {
              u.firmware = 275;
              u.sections.erase(S::Ethernet);
          }),
     {"CCfgGeneral", "CCfgSystem", "CCfgRealtime", "CCfgDisplay119", "CCfgGpiHands", "CCfgHands", "CCfgDcfr"}},
    {"LtcClockWithoutEthernet",
     With(FullUnit(5, 1), [](UnitFacts& u) { u.sections.erase(S::Ethernet); }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceLtc", "CCfgLtcr", "CCfgRealtime", "CCfgDisplay", "CCfgGpi", "CCfgDcfr"}},
    {"IrigReaderWithoutEthernet",
     With(FullUnit(53, 7), [](UnitFacts& u) { u.sections.erase(S::Ethernet); }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceIrig", "CCfgIrigr", "CCfgRealtime", "CCfgDisplay", "CCfgGpi",
      "CCfgDcfr"}},
    {"LtcAndIrigWithoutEthernet",
     With(FullUnit(97, 7), [](UnitFacts& u) { u.sections.erase(S::Ethernet); }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceLtcIrig", "CCfgIrigr", "CCfgRealtime", "CCfgDisplay8=Bottom Display",
      "CCfgDisplay#1=Left Display", "CCfgDisplay#2=Right Display", "CCfgGpi", "CCfgDcfr"}},
    {"GeneratorAtFirmware124GetsNoSourcePage",
     With(FullUnit(94, 5), [](UnitFacts& u) { u.firmware = 280; }),
     {"CCfgGeneral", "CCfgSystem", "CCfgEthKsb", "CCfgLtcg", "CCfgGpi", "CCfgDcfr"}},
    {"GeneratorAtFirmware125",
     With(FullUnit(94, 5), [](UnitFacts& u) { u.firmware = 281; }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthMaster", "CCfgEthKsb", "CCfgLtcg", "CCfgGpi", "CCfgDcfr"}},
    {"KsbCapableWithoutKsbMasterSection",
     With(FullUnit(94, 5), [](UnitFacts& u) { u.sections.erase(S::KsbMaster); }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEth", "CCfgEthKsb", "CCfgLtcg", "CCfgGpi", "CCfgDcfr"}},
    {"St2110OptionFromStatusOnly",
     With(FullUnit(66, 11),
          [](UnitFacts& u) {
              // The Option section is erased, yet CCfgRtpr still appears, because statusHasOption
              // together with optionKind 15 supplies the option.
              u.sections.erase(S::Option);
              u.statusHasOption = true;
              u.optionKind = 15;
          }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgRtpr", "CCfgEth", "CCfgRealtime", "CCfgDisplay", "CCfgGpi",
      "CCfgDcfr"}},
    {"ArtNetOption",
     With(FullUnit(66, 12), [](UnitFacts& u) { u.optionKind = 20; }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgArtnet", "CCfgEth", "CCfgRealtime", "CCfgDisplay",
      "CCfgGpi", "CCfgDcfr"}},
    {"CameraIdOption",
     With(FullUnit(66, 1), [](UnitFacts& u) { u.optionKind = 14; }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgEth", "CCfgLtcr", "CCfgRealtime", "CCfgDisplay", "CCfgGpi",
      "CCfgDcfr", "CCfgCameraId"}},
    {"OptionBoardTwoReplacesGpi",
     With(FullUnit(5, 1), [](UnitFacts& u) { u.optionKind = 2; }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgLtcr", "CCfgRealtime", "CCfgDisplay", "CCfgOpt2",
      "CCfgDcfr"}},
    {"ModeSwitchingOption",
     With(FullUnit(7, 1), [](UnitFacts& u) { u.optionKind = 6; }),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgLtcr", "CCfgRealtime", "CCfgDisplay", "CCfgGpi", "CCfgDcfr",
      "CCfgOpt3"}},
    {"HdmiController",
     FullUnit(90, 5),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEth", "CCfgEthKsb", "CCfgDisplayHdmi", "CCfgGpi", "CCfgDcfr"}},
    {"TallyProductDisplay",
     FullUnit(98, 4),
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgEthNtp", "CCfgRealtime", "CCfgDisplay8", "CCfgTally",
      "CCfgGpi", "CCfgDcfr"}},
    {"TwoWireClockGetsNoHandsPage",
     With(FullUnit(3, 9), [](UnitFacts& u) { u.sections.erase(S::Ethernet); }),
     {"CCfgGeneral", "CCfgSystem", "CCfgRealtime", "CCfgGpiHands", "CCfgDcfr"}},
    {"NothingButTheProfilePage", UnitFacts{}, {"CCfgGeneral"}},
};

// The fourth argument names each instance after its label, for example
// Products/PagePlanTable.GivesThePagesInTableOrder/AnalyzerOnNtp.
INSTANTIATE_TEST_SUITE_P(Products, PagePlanTable, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<PlanCase>& param) { return param.param.label; });

TEST(PagePlan, EthernetSwitchOffHidesEveryEthernetPage) {
    PageSwitches switches;
    switches.Set("Ethernet", false);
    // The four product and source pairs are the table rows whose full-unit lists contain CCfgEth,
    // CCfgEthNtp, CCfgEthKsb and CCfgEthKsbMaster respectively, so each variant is checked where
    // it would otherwise appear.
    for (const auto& [product, source] : {std::pair{97, 1}, {96, 4}, {94, 5}, {86, 6}}) {
        const auto names = Names(PlanPages(FullUnit(product, source), switches));
        for (const char* page : {"CCfgEthNtp", "CCfgEthKsb", "CCfgEthKsbMaster", "CCfgEth"})
            EXPECT_EQ(std::count(names.begin(), names.end(), page), 0) << product << " " << page;
    }
}

TEST(PagePlan, SwitchesAreReadFromFunctionsAndDefaultOn) {
    platform::MemorySettings settings;
    // A stored 0 turns Display off, the stored 2 for Gpi still reads as on, and Hands, which is
    // never stored, falls back to on.
    settings.SetInt("Functions", "Display", 0);
    settings.SetInt("Functions", "Gpi", 2);
    const PageSwitches switches = PageSwitches::FromSettings(settings);
    EXPECT_FALSE(switches.On("Display"));
    EXPECT_TRUE(switches.On("Gpi"));
    EXPECT_TRUE(switches.On("Hands"));
    // With Display off, the list for this product and source keeps only the front pages, CCfgGpi
    // and CCfgDcfr.
    EXPECT_EQ(Names(PlanPages(FullUnit(5, 3), switches)),
              (std::vector<std::string>{"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgGpi", "CCfgDcfr"}));
}

TEST(PagePlan, FunctionBitGatesItsRow) {
    UnitFacts unit = FullUnit(5, 1);
    // Against the same unit with the full mask, clearing these two bits removes exactly
    // CCfgDisplay and CCfgDcfr and leaves every other page in place.
    unit.functionMask &= ~(1u << 9);   // display
    unit.functionMask &= ~(1u << 16);  // DCF reader
    EXPECT_EQ(Names(PlanPages(unit, PageSwitches{})),
              (std::vector<std::string>{"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgLtcr", "CCfgRealtime",
                                        "CCfgGpi"}));
}

TEST(PagePlan, KeepLeavesOutTheFrontPagesUpToTheActiveOne) {
    UnitFacts unit = FullUnit(66, 1);
    unit.optionKind = 15;
    // These pages follow the four front pages (CCfgGeneral, CCfgSystem, CCfgSourceEthLtc,
    // CCfgRtpr) and are expected for every keep value.
    const std::vector<std::string> tail{"CCfgEth", "CCfgLtcr", "CCfgRealtime", "CCfgDisplay", "CCfgGpi", "CCfgDcfr"};
    auto expect = [&](std::vector<std::string> front) {
        front.insert(front.end(), tail.begin(), tail.end());
        return front;
    };
    // With a keep of 1, only CCfgGeneral is dropped; a keep of 2 also drops CCfgSystem, and so on,
    // one front page per step.
    EXPECT_EQ(Names(PlanPages(unit, {}, 1)), expect({"CCfgSystem", "CCfgSourceEthLtc", "CCfgRtpr"}));
    EXPECT_EQ(Names(PlanPages(unit, {}, 2)), expect({"CCfgSourceEthLtc", "CCfgRtpr"}));
    EXPECT_EQ(Names(PlanPages(unit, {}, 3)), expect({"CCfgRtpr"}));
    EXPECT_EQ(Names(PlanPages(unit, {}, 4)), expect({}));
    // A keep of 7 gives the same result as 4, so no page of the tail is dropped no matter how
    // large keep is.
    EXPECT_EQ(Names(PlanPages(unit, {}, 7)), expect({}));
}

// Whatever a unit of any product reports, every page the plan names exists.
TEST(PagePlan, EveryPlannedClassHasAPage) {
    // A set collects the missing class names, so each is reported once however many units name it.
    std::set<std::string> missing;
    // The sweep covers 97 products × 13 sources × 7 option kinds × 2 firmware values × Ethernet on
    // or off, which is 35308 plans.
    for (int product = 1; product < 98; ++product) {
        for (int source = 0; source <= 12; ++source) {
            for (const int optionKind : {0, 2, 3, 6, 14, 15, 20}) {
                for (const int firmware : {0x0113, 0x0205}) {
                    for (const bool ethernet : {true, false}) {
                        UnitFacts unit = FullUnit(product, source);
                        unit.optionKind = optionKind;
                        unit.firmware = firmware;
                        // Both status flags are forced on so that rows gated on them are reached
                        // too.
                        unit.statusHasOption = unit.statusHasHands = true;
                        if (!ethernet) unit.sections.erase(S::Ethernet);
                        for (const PlannedPage& page : PlanPages(unit, PageSwitches{}))
                            if (!PageClassExists(page.page)) missing.insert(std::string(page.page));
                    }
                }
            }
        }
    }
    // The failure message prints the whole set of missing classes.
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace zbrv::app
