// The page table of the main sheet: one row per rule, evaluated in order.
#include "app/page_plan.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include "model/product_table.h"
#include "platform/settings.h"

namespace zbrv::app {
namespace {

// Firmware values are major * 256 + minor, so 1.19 is 1 * 256 + 19 = 275 and 1.25 is 1 * 256 + 25
// = 281; the rules compare against these with <=, > and >=.
constexpr int kFirmware119 = 275;  // version 1.19
constexpr int kFirmware125 = 281;  // version 1.25

using Plan = std::vector<PlannedPage>;
using Facts = UnitFacts;

// Shorthands for the rule conditions; SourceIn and ProductIn search the short literal list and are
// false when the value is not listed.
bool Is(const Facts& u, ProductClass c) { return InProductClass(u.product, c); }
bool SourceIn(const Facts& u, std::initializer_list<int> sources) {
    return std::find(sources.begin(), sources.end(), u.source) != sources.end();
}
bool ProductIn(const Facts& u, std::initializer_list<int> products) {
    return std::find(products.begin(), products.end(), u.product) != products.end();
}

// With Ethernet present, an LTC-input unit gets one LTC source page chosen by class, timer unit
// checked before analog clock; any other unit gets a source page only from firmware 281 (1.25) on,
// so earlier firmware adds nothing here.
void AddSourcePageWithEthernet(const Facts& u, Plan& plan) {
    if (Is(u, ProductClass::LtcInput)) {
        if (Is(u, ProductClass::TimerUnit))
            plan.push_back({"CCfgSourceEthLtcHxr"});
        else if (Is(u, ProductClass::AnalogClock))
            plan.push_back({"CCfgSourceEthLtcRv"});
        else
            plan.push_back({"CCfgSourceEthLtc"});
    } else if (u.firmware >= kFirmware125) {
        // The master variant needs both the class and the KsbMaster section; either alone falls
        // back to the plain Ethernet source page.
        if (Is(u, ProductClass::KsbMasterCapable) && u.Has(UnitSection::KsbMaster))
            plan.push_back({"CCfgSourceEthMaster"});
        else
            plan.push_back({"CCfgSourceEth"});
    }
}

// The combined page wins when both inputs exist; plain LTC needs firmware above 1.19, so 275 adds
// nothing while 276 adds CCfgSourceLtc. A unit with neither input gets no source page.
void AddSourcePageWithoutEthernet(const Facts& u, Plan& plan) {
    const bool ltc = Is(u, ProductClass::LtcInput);
    const bool irig = Is(u, ProductClass::IrigInput);
    if (ltc && irig)
        plan.push_back({"CCfgSourceLtcIrig"});
    else if (irig)
        plan.push_back({"CCfgSourceIrig"});
    else if (ltc && u.firmware > kFirmware119)
        plan.push_back({"CCfgSourceLtc"});
}

void AddKeyboardPages(const Facts& u, Plan& plan) {
    plan.push_back({"CCfgKeybd"});
    // fullKeyboard means the keyboard section is at least 48 bytes long; only then is the shift
    // page added after the base keyboard page.
    if (u.fullKeyboard) plan.push_back({"CCfgKeybdShift"});
}

void AddGeneratorPages(const Facts& u, Plan& plan) {
    // Product 96 gets its display page here, which is why AddDisplayPages adds nothing for it;
    // every other generator gets the single page below.
    if (u.product == 96) {
        plan.push_back({"CCfgAnalyzer"});
        plan.push_back({"CCfgDisplayWva"});
    } else {
        plan.push_back({"CCfgLtcg"});
    }
}

void AddDisplayPages(const Facts& u, Plan& plan) {
    // Firmware up to 1.19 gets the one legacy display page whatever the product, and the early
    // return also skips the ID page check at the end.
    if (u.firmware <= kFirmware119) {
        plan.push_back({"CCfgDisplay119"});
        return;
    }
    // Branch order matters: the product tests come before the class tests, so a product caught
    // here never reaches the ThreeDisplays, TwoDisplays or SingleDisplay branches. A unit in none
    // of these gets no display page but can still get the ID page.
    if (Is(u, ProductClass::TimerUnit) || u.product == 62) {
        if (Is(u, ProductClass::TwoDisplays)) {
            plan.push_back({"CCfgDisplayHxr", 0, "Main Display"});
            plan.push_back({"CCfgDisplay", 1, "Appended Display"});
        } else {
            plan.push_back({"CCfgDisplayHxr"});
        }
    } else if (u.product == 90) {
        plan.push_back({"CCfgDisplayHdmi"});
    } else if (u.product == 91 || u.product == 93) {
        plan.push_back({"CCfgDisplay8", 0});
    } else if (u.product == 98) {
        plan.push_back({"CCfgDisplay8", 0});
        plan.push_back({"CCfgTally"});
    } else if (u.product == 96) {
        // The analyzer's display page comes with the generator rule.
    } else if (Is(u, ProductClass::ThreeDisplays)) {
        plan.push_back({"CCfgDisplay8", 0, "Bottom Display"});
        plan.push_back({"CCfgDisplay", 1, "Left Display"});
        plan.push_back({"CCfgDisplay", 2, "Right Display"});
    } else if (Is(u, ProductClass::TwoDisplays)) {
        const bool doubleSided = Is(u, ProductClass::DoubleSided);
        plan.push_back({"CCfgDisplay", 0, doubleSided ? "Main Display" : "Left Display"});
        plan.push_back({"CCfgDisplay", 1, doubleSided ? "Appended Display" : "Right Display"});
    } else if (Is(u, ProductClass::SingleDisplay)) {
        plan.push_back({"CCfgDisplay", 0});
    }
    // The ID page follows whatever display pages were added, for products 84 to 86 with firmware
    // above 1.19.
    if (ProductIn(u, {84, 85, 86})) plan.push_back({"CCfgDisplayId"});
}

void AddGpiPage(const Facts& u, Plan& plan) {
    // Exactly one page is added on every path; the option-2 page replaces the plain GPI page only
    // when the Setup image has an Option section whose kind is 2.
    if (u.product == 96)
        plan.push_back({"CCfgKeybdWva"});
    else if (Is(u, ProductClass::AnalogClock))
        plan.push_back({"CCfgGpiHands"});
    else if (Is(u, ProductClass::TimerUnit))
        plan.push_back({ProductIn(u, {54, 55, 68, 69}) ? "CCfgGpi4Hxr" : "CCfgGpiHxr"});
    else if (u.Has(UnitSection::Option) && u.optionKind == 2)
        plan.push_back({"CCfgOpt2"});
    else
        plan.push_back({"CCfgGpi"});
}

// One row of the page table. A row applies when its section is present (in the Setup
// image, or also in the Status image when `orStatus`), its switch is on, its function bit
// is set and its own condition holds; it then adds its fixed pages or runs its chooser.
struct PageRule {
    // The rule is skipped when keep >= keepBelow: with keep 2, rows with 1 and 2 are skipped and
    // rows with 3 and 4 still planned, so the kept front pages are not planned twice.
    int keepBelow;  // 0: no guard
    std::optional<UnitSection> section;
    // When set, a section missing from the Setup image can still count through the Status image
    // flag, which exists only for Option and Hands.
    bool orStatus;
    std::string_view switchName;
    // Tested as (functionMask >> bit) & 1, so bit 2 of mask 0x4 passes and of mask 0x3 fails.
    int functionBit;  // -1: none
    // A null condition always holds; fixed pages are added in order with empty slots skipped, then
    // the chooser runs.
    bool (*when)(const Facts&);
    std::array<std::string_view, 2> pages;
    void (*choose)(const Facts&, Plan&);
};

using S = UnitSection;
using C = ProductClass;
constexpr std::nullopt_t kAny = std::nullopt;

// Rows run top to bottom and the plan keeps that order, so moving a row moves its pages on the
// sheet. The two TimeSource rows exclude each other by their Ethernet test, so product 76 with
// Ethernet gets neither. The array size must match the row count.
const std::array<PageRule, 24> kPageRules{{
    {1, kAny, false, {}, -1, nullptr, {"CCfgGeneral"}, nullptr},
    {2,
     S::System,
     false,
     "System",
     2,
     nullptr,
     {},
     [](const Facts& u, Plan& p) { p.push_back({Is(u, C::PoeSystem) ? "CCfgSystemPoe" : "CCfgSystem"}); }},
    {3,
     S::System,
     false,
     "TimeSource",
     2,
     [](const Facts& u) { return u.Has(S::Ethernet) && u.product != 76; },
     {},
     AddSourcePageWithEthernet},
    {3,
     S::System,
     false,
     "TimeSource",
     2,
     [](const Facts& u) { return !u.Has(S::Ethernet); },
     {},
     AddSourcePageWithoutEthernet},
    {4, S::Option, true, {}, -1, [](const Facts& u) { return u.optionKind == 15; }, {"CCfgRtpr"}, nullptr},
    {4, S::Option, true, {}, -1, [](const Facts& u) { return u.optionKind == 20; }, {"CCfgArtnet"}, nullptr},
    {0, S::Keybd, false, "Keybd", 13, [](const Facts& u) { return Is(u, C::TimerUnit); }, {}, AddKeyboardPages},
    {0, S::Name, false, "Name", 18, [](const Facts& u) { return Is(u, C::TimerUnit); }, {"CCfgName"}, nullptr},
    {0, S::Ethernet, false, "Ethernet", 14, [](const Facts& u) { return u.source == 4; }, {"CCfgEthNtp"}, nullptr},
    {0, S::Ethernet, false, "Ethernet", 14, [](const Facts& u) { return u.source == 5; }, {"CCfgEthKsb"}, nullptr},
    {0,
     S::Ethernet,
     false,
     "Ethernet",
     14,
     [](const Facts& u) { return Is(u, C::KsbMasterCapable) && u.source == 6; },
     {"CCfgEthKsbMaster"},
     nullptr},
    {0,
     S::Ethernet,
     false,
     "Ethernet",
     14,
     [](const Facts& u) {
         // Sources 4, 5 and 6 have their own Ethernet rows and are left out of this list, so these
         // four rows add at most one Ethernet page.
         return Is(u, C::PlainEthernetPage) && SourceIn(u, {0, 1, 2, 3, 7, 11, 12}) &&
                (Is(u, C::LtcInput) || Is(u, C::IrigInput));
     },
     {"CCfgEth"},
     nullptr},
    {0,
     S::KsbMaster,
     false,
     "KsbMaster",
     19,
     [](const Facts& u) { return Is(u, C::KsbMasterCapable) && u.source == 6; },
     {"CCfgKsb", "CCfgKsbMaster"},
     nullptr},
    {0,
     S::Read,
     false,
     "Read",
     10,
     [](const Facts& u) { return Is(u, C::IrigInput) && u.firmware > kFirmware119 && u.source == 7; },
     {"CCfgIrigr"},
     nullptr},
    {0,
     S::Read,
     false,
     "Read",
     10,
     [](const Facts& u) { return Is(u, C::LtcInput) && u.firmware > kFirmware119 && u.source == 1; },
     {"CCfgLtcr"},
     nullptr},
    {0, S::Gen, false, "Gen", 20, [](const Facts& u) { return Is(u, C::Generator); }, {}, AddGeneratorPages},
    {0,
     S::Serial,
     false,
     "Serial",
     8,
     [](const Facts& u) { return Is(u, C::SerialCapable) && u.source == 2; },
     {"CCfgSerial"},
     nullptr},
    {0,
     S::Realtime,
     false,
     "Realtime",
     15,
     [](const Facts& u) {
         // Firmware above 1.19 or a Status image without hands allows the page; sources 0, 3, 5, 6
         // and 10 never get it.
         return (u.firmware > kFirmware119 || !u.statusHasHands) && !SourceIn(u, {0, 3, 5, 6, 10});
     },
     {"CCfgRealtime"},
     nullptr},
    {0, S::Display, false, "Display", 9, nullptr, {}, AddDisplayPages},
    {0, S::Gpi, false, "Gpi", 7, nullptr, {}, AddGpiPage},
    {0,
     S::Hands,
     true,
     "Hands",
     11,
     [](const Facts& u) { return Is(u, C::AnalogClock) && u.product != 3; },
     {"CCfgHands"},
     nullptr},
    {0, S::Dcfr, false, "Dcfr", 16, nullptr, {"CCfgDcfr"}, nullptr},
    {0,
     S::Option,
     true,
     {},
     -1,
     [](const Facts& u) {
         return (u.optionKind == 3 || u.optionKind == 6) && ProductIn(u, {5, 7, 8, 66, 71});
     },
     {"CCfgOpt3"},
     nullptr},
    {0,
     S::Option,
     true,
     {},
     -1,
     [](const Facts& u) { return u.optionKind == 14 && u.product == 66; },
     {"CCfgCameraId"},
     nullptr},
}};

bool SectionPresent(const PageRule& rule, const Facts& u) {
    if (!rule.section) return true;
    if (u.Has(*rule.section)) return true;
    if (!rule.orStatus) return false;
    // An orStatus rule whose section is neither Option nor Hands still fails here.
    return *rule.section == S::Option ? u.statusHasOption : *rule.section == S::Hands && u.statusHasHands;
}

}  // namespace

const std::vector<std::string_view>& PageSwitches::Names() {
    // Built once on the first call; the spelling must match the switchName of the rules, or the
    // setting is never read for them.
    static const std::vector<std::string_view> names{"System",    "TimeSource", "Keybd", "Name",   "Ethernet",
                                                     "KsbMaster", "Read",       "Gen",   "Serial", "Realtime",
                                                     "Display",   "Gpi",        "Hands", "Dcfr"};
    return names;
}

PageSwitches PageSwitches::FromSettings(platform::Settings& settings) {
    PageSwitches switches;
    // Read from "Functions" with default 1, so a missing key counts as on and only a stored 0
    // turns a page group off.
    for (std::string_view name : Names()) switches.Set(name, settings.GetInt("Functions", std::string(name), 1) != 0);
    return switches;
}

void PageSwitches::Set(std::string_view name, bool on) {
    // Only off switches are stored; turning one on erases it, and emplacing a name already off
    // changes nothing, so repeated calls keep one entry.
    if (on) {
        auto it = off_.find(name);
        if (it != off_.end()) off_.erase(it);
    } else {
        off_.emplace(name);
    }
}

// A name never set, including one outside Names(), reads as on.
bool PageSwitches::On(std::string_view name) const { return off_.find(name) == off_.end(); }

std::vector<PlannedPage> PlanPages(const UnitFacts& unit, const PageSwitches& switches, int keep) {
    Plan plan;
    // Each rule passes the keep, section, switch, function bit and condition gates in that order;
    // a failed gate skips only that rule. With keep 0 the General row has no gates, so CCfgGeneral
    // always comes first.
    for (const PageRule& rule : kPageRules) {
        if (rule.keepBelow != 0 && keep >= rule.keepBelow) continue;
        if (!SectionPresent(rule, unit)) continue;
        if (!rule.switchName.empty() && !switches.On(rule.switchName)) continue;
        if (rule.functionBit >= 0 && !unit.FunctionBit(rule.functionBit)) continue;
        if (rule.when && !rule.when(unit)) continue;
        for (std::string_view page : rule.pages)
            if (!page.empty()) plan.push_back({page});
        if (rule.choose) rule.choose(unit, plan);
    }
    return plan;
}

}  // namespace zbrv::app
