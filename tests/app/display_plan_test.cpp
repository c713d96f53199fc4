// The display pages a unit gets: for every product number, which display classes, with
// which display index and which tab caption; written out per product rather than derived
// from the product classes, so that a wrong class or a wrong branch shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/page_plan.h"

namespace zbrv::app {
namespace {

using S = UnitSection;

UnitFacts DisplayUnit(int product, int firmware) {
    UnitFacts unit;
    unit.product = product;
    unit.firmware = firmware;
    unit.source = 1;
    unit.functionMask = 0xFFFFFFFFu;
    unit.sections = {S::System, S::Gpi, S::Display, S::Ethernet, S::Realtime, S::Gen, S::Keybd, S::Name};
    return unit;
}

bool IsDisplayClass(std::string_view page) {
    static const std::set<std::string_view> kDisplayClasses{"CCfgDisplay",    "CCfgDisplay8",    "CCfgDisplay119",
                                                            "CCfgDisplayHxr", "CCfgDisplayHdmi", "CCfgDisplayId",
                                                            "CCfgTally"};
    return kDisplayClasses.count(page) != 0;
}

// "Class", "Class#index" for another display object, "...=Caption".
std::vector<std::string> DisplayPages(const UnitFacts& unit, const PageSwitches& switches = {}) {
    std::vector<std::string> names;
    for (const PlannedPage& page : PlanPages(unit, switches)) {
        if (!IsDisplayClass(page.page)) continue;
        std::string name(page.page);
        if (page.displayIndex != 0) name += "#" + std::to_string(page.displayIndex);
        if (!page.caption.empty()) name += "=" + std::string(page.caption);
        names.push_back(name);
    }
    return names;
}

struct DisplayRow {
    const char* label;
    std::vector<int> products;
    std::vector<std::string> pages;
};

const DisplayRow kDisplayRows[] = {
    {"TimerUnitsAndProduct62", {6, 26, 51, 54, 62, 68, 70}, {"CCfgDisplayHxr"}},
    {"TimerUnitsWithIdDisplay", {84, 85, 86}, {"CCfgDisplayHxr", "CCfgDisplayId"}},
    {"TimerUnitsWithAppendedDisplay", {52, 55, 69}, {"CCfgDisplayHxr=Main Display", "CCfgDisplay#1=Appended Display"}},
    {"HdmiController", {90}, {"CCfgDisplayHdmi"}},
    {"EightDigitProducts", {91, 93}, {"CCfgDisplay8"}},
    {"TallyProduct", {98}, {"CCfgDisplay8", "CCfgTally"}},
    {"ThreeDisplays",
     {97},
     {"CCfgDisplay8=Bottom Display", "CCfgDisplay#1=Left Display", "CCfgDisplay#2=Right Display"}},
    {"DoubleSided", {22, 23, 24, 25, 36, 37, 50, 73}, {"CCfgDisplay=Main Display", "CCfgDisplay#1=Appended Display"}},
    {"TwoDisplaysSideBySide", {4, 10, 28, 72, 88, 92}, {"CCfgDisplay=Left Display", "CCfgDisplay#1=Right Display"}},
    {"SingleDisplay",
     {5,  7,  8,  9,  11, 12, 18, 19, 20, 21, 27, 29, 30, 34, 35, 38, 39, 41, 42, 43, 44,
      45, 46, 47, 48, 49, 53, 57, 59, 60, 64, 65, 66, 67, 71, 74, 75, 78, 80, 82, 87, 89},
     {"CCfgDisplay"}},
    {"NoDisplay", {0, 1, 2, 3, 13, 14, 15, 16, 17, 31, 32, 33, 40, 56, 58, 61, 63, 76, 77, 79, 81, 83, 94, 95, 96}, {}},
};

class DisplayPlan : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(DisplayPlan, GivesTheClassesIndicesAndCaptionsOfTheProduct) {
    for (const int product : GetParam().products) {
        SCOPED_TRACE("product " + std::to_string(product));
        EXPECT_EQ(DisplayPages(DisplayUnit(product, 276)), GetParam().pages);
    }
}

INSTANTIATE_TEST_SUITE_P(Products, DisplayPlan, ::testing::ValuesIn(kDisplayRows),
                         [](const auto& tested) { return std::string(tested.param.label); });

// The rows above name every product number of the table, and 98, once.
TEST(DisplayPlanRows, CoverEveryProductOnce) {
    std::vector<int> all;
    for (const DisplayRow& row : kDisplayRows) all.insert(all.end(), row.products.begin(), row.products.end());
    std::sort(all.begin(), all.end());
    std::vector<int> expected(99);
    for (int i = 0; i < 99; ++i) expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(all, expected);
}

// Up to version 1.19 every display product gets the old page only, the identification
// display and the tally lamp included; the analyzer keeps its own display page.
TEST(DisplayPlan, FirmwareUpTo119GetsTheOldPageOnly) {
    for (const int product : {4, 5, 22, 52, 85, 90, 91, 96, 97, 98, 0}) {
        SCOPED_TRACE("product " + std::to_string(product));
        EXPECT_EQ(DisplayPages(DisplayUnit(product, 275)), std::vector<std::string>{"CCfgDisplay119"});
    }
}

TEST(DisplayPlan, NeedsTheSectionTheSwitchAndTheFunctionBit) {
    UnitFacts unit = DisplayUnit(22, 0x0205);
    ASSERT_EQ(DisplayPages(unit).size(), 2u);

    PageSwitches off;
    off.Set("Display", false);
    EXPECT_TRUE(DisplayPages(unit, off).empty());

    UnitFacts noBit = unit;
    noBit.functionMask &= ~(1u << 9);
    EXPECT_TRUE(DisplayPages(noBit).empty());

    UnitFacts noSection = unit;
    noSection.sections.erase(S::Display);
    EXPECT_TRUE(DisplayPages(noSection).empty());
    noSection.firmware = 275;
    EXPECT_TRUE(DisplayPages(noSection).empty());
}

}  // namespace
}  // namespace zbrv::app
