// Texts derived from a unit's mode byte and info keys; the rules are tables.
#include "discovery/unit_texts.h"

#include <array>
#include <cctype>
#include <iterator>

#include "link/udp_channel.h"

#include "model/product_table.h"

namespace zbrv {

namespace {

// Each entry pairs one mode byte with its name. ModeText scans the table in order and returns the
// first match.
struct ModeName {
    uint8_t mode;
    const char* text;
};

// The table holds the eight UnitMode values plus kModePc from link, so byte 4 gives "PC". A byte
// with no entry, such as 7, falls through to "Unknown Device".
constexpr std::array<ModeName, 9> kModeNames{{
    {kModeUndefined, "Undefined"},
    {kModeMaster, "Master"},
    {kModeDisplay, "Display"},
    {kModeClock, "Clock"},
    {kModePc, "PC"},
    {kModeHxr, "HXR"},
    {kModeDmq, "DMQ"},
    {kModeConverter, "Converter"},
    {kModeOverlay, "Overlay"},
}};

// The MODE info value is matched by exact string equality against this letter, so "n" does not
// match "N".
struct ModeLetter {
    const char* letter;
    const char* text;
    // With this flag set, MODE "M" and GROUP "3" give "KSB.3". The GROUP text is appended as it
    // stands.
    bool withGroup;  // the text is followed by the GROUP value
};

// The entry with the empty letter catches an empty MODE value and gives "n/a". A letter with no
// entry, such as "X", is returned unchanged by ModeColumnText.
constexpr std::array<ModeLetter, 16> kModeLetters{{
    {"N", "NTP", false},
    {"M", "KSB.", true},
    {"A", "DMQ.", true},
    {"H", "Converter", false},
    {"B", "LTC (KSB)", false},
    {"L", "LTC", false},
    {"S", "Serial", false},
    {"C", "KSB Slave", false},
    {"T", "KSB Master", false},
    {"I", "IRIG", false},
    {"P", "PTP", false},
    {"D", "2-Wire", false},
    {"R", "ST2110-40", false},
    {"U", "Art-Net", false},
    {"?", "unknown", false},
    {"", "n/a", false},
}};

// What a display-mode number means under one MODE letter.
struct DisplayRule {
    const char* mode;
    int number;
    const char* text;
};

// These rules are searched before the general table. MODE "L" with timer "12" gives "User". MODE
// "L" with timer "3" matches no rule and falls back to kGeneralDisplayModes[3], which is "Timer
// D".
constexpr DisplayRule kDisplayRules[] = {
    {"B", 0, "Timer A"}, {"B", 1, "Timer B"},    {"B", 2, "Timer C"}, {"B", 3, "Timer D"}, {"B", 4, "Timer E"},
    {"B", 5, "Timer F"}, {"B", 6, "Real-Time"},  {"B", 7, "Date"},    {"B", 8, "Main 1"},  {"B", 9, "Main 2"},
    {"B", 10, "Main 3"}, {"B", 11, "Time Code"}, {"L", 6, "Time"},    {"L", 7, "Date"},    {"L", 12, "User"},
    {"S", 6, "Time"},    {"S", 7, "Date"},       {"S", 12, "Status"}, {"C", 6, "Slave"},   {"T", 15, "Master"},
    {"I", 6, "Time"},    {"I", 7, "Date"},       {"R", 6, "Time"},    {"R", 7, "Date"},    {"R", 12, "User"},
    {"U", 6, "Time"},
};

// Used for every MODE letter whose own rules do not name the number.
constexpr const char* kGeneralDisplayModes[16] = {
    "Timer A",   "Timer B", "Timer C",   "Timer D", "Timer E", "Timer F", "Real-Time", "Date",
    "Real-Time", "Date",    "Time Code", "Main 1",  "Main 2",  "Main 3",  "",          "Local",
};

}  // namespace

std::string ModeText(uint8_t modeByte) {
    for (const ModeName& name : kModeNames)
        if (name.mode == modeByte) return name.text;
    return "Unknown Device";
}

std::string ModeColumnText(std::string_view mode, std::string_view group) {
    for (const ModeLetter& letter : kModeLetters)
        if (mode == letter.letter)
            return letter.withGroup ? std::string(letter.text) + std::string(group) : std::string(letter.text);
    return std::string(mode);
}

// An empty TIMER value gives an empty text before any parsing. Otherwise the text comes from the
// first matching rule, or else from the general table by number.
std::string DisplayModeText(std::string_view timer, std::string_view mode) {
    if (timer.empty()) return {};
    const int number = ReadDecimal(timer);
    for (const DisplayRule& rule : kDisplayRules)
        if (rule.mode == mode && rule.number == number) return rule.text;
    // A number outside 0..15 with no rule of its own gives an empty text. Entry 14 of the general
    // table is empty as well, so timer "14" shows nothing under any letter.
    if (number < 0 || number >= static_cast<int>(std::size(kGeneralDisplayModes))) return {};
    return kGeneralDisplayModes[number];
}

// Protection outranks everything else. A value that starts with a letter is shown as the unit sent
// it.
std::string ProductText(bool isProtected, std::string_view product) {
    if (isProtected) return "Protected";
    if (product.empty()) return "unknown";
    if (std::isalpha(static_cast<unsigned char>(product[0]))) return std::string(product);
    int number = ReadDecimal(product);
    // A negative number, or one at or past kProductCount, is replaced by row 0, so the product
    // table always gets a valid index.
    if (number < 0 || number >= static_cast<int>(kProductCount)) number = 0;
    return ProductName(number, false);
}

std::string ProductText(const DeviceInfo& unit) { return ProductText(unit.isProtected, unit.Info("PRODUCT")); }
std::string ModeText(const DeviceInfo& unit) { return ModeText(unit.ModeByte()); }
std::string ModeColumnText(const DeviceInfo& unit) { return ModeColumnText(unit.Info("MODE"), unit.Info("GROUP")); }

// Display 0 reads TIMER1 and display 1 reads TIMER2. Both use the same MODE letter.
std::string DisplayModeText(const DeviceInfo& unit, int display) {
    if (display != 0 && display != 1) return {};
    return DisplayModeText(unit.Info(display == 0 ? "TIMER1" : "TIMER2"), unit.Info("MODE"));
}

}  // namespace zbrv
