// Which configuration pages a connected unit gets, decided from the unit's facts alone:
// product, firmware, time source, function mask, the sections present and the
// "Functions" switches. The main sheet adds what this plan names, in this order.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zbrv::platform {
class Settings;
}

namespace zbrv::app {

// Sections whose presence gates pages: the Setup image's offset table entries (and the
// two Status image entries the rules look at).
enum class UnitSection : uint8_t {
    System,
    Option,
    Gpi,
    Serial,
    Display,
    Read,
    Hands,
    Keybd,
    Ethernet,
    Realtime,
    Name,
    KsbMaster,
    Gen,
    Dcfr,
};

struct UnitFacts {
    int product = 0;            // 0..97; 98 and above never reach the plan
    int firmware = 0;           // major * 256 + minor
    int source = 0;             // m_System.timeSource
    uint32_t functionMask = 0;  // m_Head bytes 26..29
    std::set<UnitSection> sections;
    bool statusHasOption = false;
    bool statusHasHands = false;
    int optionKind = 0;         // first byte of m_Option after its size
    bool fullKeyboard = false;  // m_Keybd is at least 48 bytes long

    bool Has(UnitSection section) const { return sections.count(section) != 0; }
    bool FunctionBit(int bit) const { return (functionMask >> bit) & 1u; }
};

// The "Functions" switches: every switch is on unless set to 0.
class PageSwitches {
public:
    static PageSwitches FromSettings(platform::Settings& settings);
    void Set(std::string_view name, bool on);
    bool On(std::string_view name) const;

    // Every switch the page rules consult, in the settings' spelling.
    static const std::vector<std::string_view>& Names();

private:
    std::set<std::string, std::less<>> off_;
};

// One page to add: its class, the display index (0 for every page but the display pages)
// and the tab caption that replaces the page's own (empty: keep it).
struct PlannedPage {
    std::string_view page;
    int displayIndex = 0;
    std::string_view caption;

    bool operator==(const PlannedPage&) const = default;
};

// The pages after the Connection page. `keep` is the active page's index when a rebuild
// keeps it (0 otherwise): the fixed front pages at positions up to `keep` are not planned.
std::vector<PlannedPage> PlanPages(const UnitFacts& unit, const PageSwitches& switches, int keep = 0);

}  // namespace zbrv::app
