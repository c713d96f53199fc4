// Reading the units file (JSON) and the default units.
#include "sim/units_file.h"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim/unit_setup.h"

namespace zbrv::sim {

namespace {

using Json = nlohmann::ordered_json;

// A value that does not fit: the reader stops with this text.
struct BadValue {
    std::string text;
};

// Takes an unsigned JSON number, or a text that std::stoull must read to its end with base 0:
// "0x1F" gives 31, "017" is read as octal and gives 15, and "12ab" or "" is refused. Negative or
// fractional JSON numbers and other types get the "non-negative" message.
uint64_t Number(const Json& value, const std::string& key, uint64_t max) {
    uint64_t n = 0;
    if (value.is_number_unsigned()) {
        n = value.get<uint64_t>();
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        size_t used = 0;
        try {
            n = std::stoull(text, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        // A failed conversion sets `used` to 0, so one test covers exceptions, trailing characters
        // and a leading minus sign, which stoull would otherwise accept.
        if (used == 0 || used != text.size() || text[0] == '-')
            throw BadValue{"\"" + key + "\" must be a number (decimal or 0x hexadecimal), not \"" + text + "\""};
    } else {
        throw BadValue{"\"" + key + "\" must be a non-negative number"};
    }
    if (n > max) throw BadValue{"\"" + key + "\" must be at most " + std::to_string(max)};
    return n;
}

bool Flag(const Json& value, const std::string& key) {
    if (!value.is_boolean()) throw BadValue{"\"" + key + "\" must be true or false"};
    return value.get<bool>();
}

std::string Text(const Json& value, const std::string& key) {
    if (!value.is_string()) throw BadValue{"\"" + key + "\" must be a text"};
    return value.get<std::string>();
}

// "3.17" or a number major * 256 + minor.
uint16_t Version(const Json& value, const std::string& key) {
    // A text with a dot needs one to three decimal digits on each side: "3.17" gives 3 * 256 + 17
    // = 785 (0x0311). Any other value, a dotless text such as "0x0311" included, goes through
    // Number with the bound 0x7FFF, the same range as major 127 and minor 255.
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        const size_t dot = text.find('.');
        if (dot != std::string::npos) {
            const std::string major = text.substr(0, dot), minor = text.substr(dot + 1);
            const auto digits = [](const std::string& s) {
                return !s.empty() && s.size() <= 3 && s.find_first_not_of("0123456789") == std::string::npos;
            };
            if (!digits(major) || !digits(minor) || std::stoi(major) > 127 || std::stoi(minor) > 255)
                throw BadValue{"\"" + key + "\" must read major.minor (major 0..127, minor 0..255), not \"" + text +
                               "\""};
            return static_cast<uint16_t>(std::stoi(major) * 256 + std::stoi(minor));
        }
    }
    return static_cast<uint16_t>(Number(value, key, 0x7FFF));
}

// Colons and dashes are dropped wherever they stand, then exactly twelve hexadecimal digits must
// remain, each pair giving one byte in order; "02:5A:42:00:00:01" and "025A42000001" give the same
// address.
std::array<uint8_t, 6> Mac(const Json& value) {
    std::string hex;
    for (char c : Text(value, "mac"))
        if (c != ':' && c != '-') hex.push_back(c);
    if (hex.size() != 12 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw BadValue{"\"mac\" must be six hexadecimal bytes, as 02:5A:42:00:00:01"};
    std::array<uint8_t, 6> mac{};
    for (size_t i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return mac;
}

// Calls `handle` for every key of an object; a key without handler is an error, so a typo
// never goes unnoticed.
void Fields(const Json& object, const std::string& what,
            const std::map<std::string, std::function<void(const Json&)>>& handlers) {
    // Handlers run in the object's key order, and keys that are absent leave their target at its
    // default, so every key in the units file is optional unless a caller checks for it
    // afterwards.
    if (!object.is_object()) throw BadValue{what + " must be an object"};
    for (const auto& [key, value] : object.items()) {
        const auto it = handlers.find(key);
        if (it == handlers.end())
            throw BadValue{(what.empty() ? std::string() : what + ": ") + "unknown key \"" + key + "\""};
        it->second(value);
    }
}

// A list of {"entry", "size"} objects, with "address" where the layout places them itself.
std::vector<SectionPlacement> Placements(const Json& list, const std::string& key, bool withAddress) {
    if (!list.is_array()) throw BadValue{"\"" + key + "\" must be a list"};
    std::vector<SectionPlacement> placements;
    // Each item gets a fresh placement and its own handler map whose lambdas write into it;
    // without `withAddress` an "address" key is refused as unknown, as in "addSections".
    for (const Json& item : list) {
        SectionPlacement s;
        std::map<std::string, std::function<void(const Json&)>> fields{
            {"entry", [&](const Json& e) { s.entry = static_cast<uint8_t>(Number(e, "entry", kTableEntries - 1)); }},
            {"size", [&](const Json& e) { s.size = static_cast<uint16_t>(Number(e, "size", 0xFFFF)); }}};
        if (withAddress)
            fields["address"] = [&](const Json& e) { s.address = static_cast<uint16_t>(Number(e, "address", 0xFFF)); };
        Fields(item, "a section of \"" + key + "\"", fields);
        placements.push_back(s);
    }
    return placements;
}

RecordLayout ReadLayout(const Json& object, RecordKind kind, const std::string& key) {
    RecordLayout layout;
    layout.kind = kind;
    Fields(
        object, "\"" + key + "\"",
        {{"tableSize", [&](const Json& v) { layout.tableSize = static_cast<uint8_t>(Number(v, "tableSize", 0xFF)); }},
         {"recordSize",
          [&](const Json& v) { layout.recordSize = static_cast<uint16_t>(Number(v, "recordSize", 0xFFF)); }},
         {"sections", [&](const Json& v) { layout.sections = Placements(v, "sections", true); }}});
    std::string why;
    // The keys are only range-checked one by one; CheckLayout then judges the layout as a whole,
    // and its reason is prefixed with the key.
    if (!CheckLayout(layout, why)) throw BadValue{"\"" + key + "\": " + why};
    return layout;
}

Faults ReadFaults(const Json& object) {
    Faults f;
    // Bounds follow each knob's range: the percentages at most 100, "errorStatus" within the
    // six-bit status field (0x3F), "valueHighBits" at most 15, and "delayMs" at most 600000.
    Fields(
        object, "\"faults\"",
        {{"dropAll", [&](const Json& v) { f.dropAll = Flag(v, "dropAll"); }},
         {"dropEveryNth",
          [&](const Json& v) { f.dropEveryNth = static_cast<uint32_t>(Number(v, "dropEveryNth", 0xFFFFFFFF)); }},
         {"dropNext", [&](const Json& v) { f.dropNext = static_cast<uint32_t>(Number(v, "dropNext", 0xFFFFFFFF)); }},
         {"delayMs", [&](const Json& v) { f.delayMs = static_cast<uint32_t>(Number(v, "delayMs", 600000)); }},
         {"wrongEcho", [&](const Json& v) { f.wrongEcho = Flag(v, "wrongEcho"); }},
         {"errorStatus", [&](const Json& v) { f.errorStatus = static_cast<uint8_t>(Number(v, "errorStatus", 0x3F)); }},
         {"unknownCommand", [&](const Json& v) { f.unknownCommand = Flag(v, "unknownCommand"); }},
         {"shortAnswer", [&](const Json& v) { f.shortAnswer = Flag(v, "shortAnswer"); }},
         {"longAnswer", [&](const Json& v) { f.longAnswer = Flag(v, "longAnswer"); }},
         {"wrongAnswerType", [&](const Json& v) { f.wrongAnswerType = Flag(v, "wrongAnswerType"); }},
         {"valueHighBits",
          [&](const Json& v) { f.valueHighBits = static_cast<uint8_t>(Number(v, "valueHighBits", 0xF)); }},
         {"lossPercent", [&](const Json& v) { f.lossPercent = static_cast<uint8_t>(Number(v, "lossPercent", 100)); }},
         {"duplicatePercent",
          [&](const Json& v) { f.duplicatePercent = static_cast<uint8_t>(Number(v, "duplicatePercent", 100)); }},
         {"stalePercent",
          [&](const Json& v) { f.stalePercent = static_cast<uint8_t>(Number(v, "stalePercent", 100)); }},
         {"seed", [&](const Json& v) { f.seed = static_cast<uint32_t>(Number(v, "seed", 0xFFFFFFFF)); }},
         {"rebootAfterWrites",
          [&](const Json& v) {
              f.rebootAfterWrites = static_cast<uint32_t>(Number(v, "rebootAfterWrites", 0xFFFFFFFF));
          }},
         {"ignoreWrongPassword", [&](const Json& v) { f.ignoreWrongPassword = Flag(v, "ignoreWrongPassword"); }}});
    return f;
}

// {"m_System.timeSource": 6, "m_System.name": "Foyer", ...}: numbers as JSON numbers or
// texts, the other values as texts.
std::vector<SetupWrite> ReadSetup(const Json& object) {
    // Each value becomes the text the command line's `set` would take, so JSON numbers pass
    // through std::to_string; the ordered JSON type keeps the file's key order, and the writes
    // keep that order.
    if (!object.is_object()) throw BadValue{"\"setup\" must be an object of \"FIELD\": VALUE pairs"};
    std::vector<SetupWrite> writes;
    for (const auto& [path, value] : object.items()) {
        std::string text;
        if (value.is_number_unsigned())
            text = std::to_string(value.get<uint64_t>());
        else if (value.is_string())
            text = value.get<std::string>();
        else
            throw BadValue{"setup \"" + path + "\": the value must be a non-negative number or a text"};
        SetupWrite write;
        std::string error;
        // The resolver's error already names the path, so it is passed on unchanged.
        if (!ResolveSetupWrite(path, text, write, error)) throw BadValue{error};
        writes.push_back(std::move(write));
    }
    return writes;
}

UnitSpec ReadUnit(const Json& object) {
    UnitSpec u;
    // The MAC has no usable default and must be unique, so its presence is tracked separately;
    // every other key keeps the UnitSpec default when absent.
    bool hasMac = false;
    if (!object.is_object()) throw BadValue{"a unit must be an object"};
    Fields(
        object, "",
        {{"label", [&](const Json& v) { u.label = Text(v, "label"); }},
         {"link",
          [&](const Json& v) {
              const std::string link = Text(v, "link");
              if (link != "lan" && link != "usb")
                  throw BadValue{"\"link\" must be \"lan\" or \"usb\", not \"" + link + "\""};
              u.link = link == "usb" ? Link::Usb : Link::Lan;
          }},
         {"preset", [&](const Json& v) { u.preset = Text(v, "preset"); }},
         {"mac",
          [&](const Json& v) {
              u.mac = Mac(v);
              hasMac = true;
          }},
         {"mode", [&](const Json& v) { u.mode = static_cast<uint8_t>(Number(v, "mode", 0xFF)); }},
         {"product", [&](const Json& v) { u.product = static_cast<uint8_t>(Number(v, "product", 0xFF)); }},
         {"firmware", [&](const Json& v) { u.firmware = Version(v, "firmware"); }},
         {"bootRom", [&](const Json& v) { u.bootRom = static_cast<uint16_t>(Number(v, "bootRom", 0xFFFF)); }},
         {"info",
          [&](const Json& v) {
              if (!v.is_object()) throw BadValue{"\"info\" must be an object of KEY: \"VALUE\" pairs"};
              // Pairs are appended in file order, and each value must be a text.
              for (const auto& [key, value] : v.items()) u.info.emplace_back(key, Text(value, "info." + key));
          }},
         {"password", [&](const Json& v) { u.password = Text(v, "password"); }},
         {"scrambled", [&](const Json& v) { u.scrambled = Flag(v, "scrambled"); }},
         {"restartDelayMs",
          [&](const Json& v) { u.restartDelayMs = static_cast<uint32_t>(Number(v, "restartDelayMs", 600000)); }},
         {"bootLoader", [&](const Json& v) { u.startInBootLoader = Flag(v, "bootLoader"); }},
         {"profiles", [&](const Json& v) { u.profiles = Flag(v, "profiles"); }},
         {"usbProductId",
          [&](const Json& v) { u.usbProductId = static_cast<uint16_t>(Number(v, "usbProductId", 0xFFFF)); }},
         {"usbProduct", [&](const Json& v) { u.usbProductString = Text(v, "usbProduct"); }},
         {"usbPermission", [&](const Json& v) { u.usbPermission = Flag(v, "usbPermission"); }},
         {"bootApplicationStart",
          [&](const Json& v) {
              u.bootApplicationStart = static_cast<uint32_t>(Number(v, "bootApplicationStart", 0xFFFFFFFF));
          }},
         {"applicationTellsBootStart",
          [&](const Json& v) { u.applicationTellsBootStart = Flag(v, "applicationTellsBootStart"); }},
         {"chipId", [&](const Json& v) { u.chipId = static_cast<uint32_t>(Number(v, "chipId", 0xFFFFFFFF)); }},
         {"secondary",
          [&](const Json& v) {
              // Any "secondary" object, even an empty one, marks the processor present; "deviceId"
              // is split high byte first, so 9025 (0x2341) gives the bytes 0x23 and 0x41.
              u.secondary.present = true;
              Fields(v, "\"secondary\"",
                     {{"version", [&](const Json& e) { u.secondary.version = Version(e, "secondary.version"); }},
                      {"deviceId", [&](const Json& e) {
                           const uint64_t id = Number(e, "secondary.deviceId", 0xFFFF);
                           u.secondary.deviceId = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
                       }}});
          }},
         {"faults", [&](const Json& v) { u.faults = ReadFaults(v); }},
         {"setupLayout", [&](const Json& v) { u.setupLayout = ReadLayout(v, RecordKind::Setup, "setupLayout"); }},
         {"addSections", [&](const Json& v) { u.addSections = Placements(v, "addSections", false); }},
         {"dropSections",
          [&](const Json& v) {
              if (!v.is_array()) throw BadValue{"\"dropSections\" must be a list of table entries"};
              for (const Json& item : v)
                  u.dropSections.push_back(static_cast<uint8_t>(Number(item, "dropSections", kTableEntries - 1)));
          }},
         {"statusLayout", [&](const Json& v) { u.statusLayout = ReadLayout(v, RecordKind::Status, "statusLayout"); }},
         {"setup", [&](const Json& v) { u.setup = ReadSetup(v); }}});
    // CheckUnitSpec runs only after all keys are read, because it judges the combination of
    // values.
    if (!hasMac) throw BadValue{"\"mac\" is missing"};
    std::string why;
    if (!CheckUnitSpec(u, why)) throw BadValue{why};
    return u;
}

}  // namespace

bool ParseUnitsFile(const std::string& text, std::vector<UnitSpec>& units, std::string& error) {
    Json root;
    try {
        // Numbers the parser cannot hold land here as well, before any unit is read.
        root = Json::parse(text);
    } catch (const Json::exception& e) {
        // Syntax errors and numbers beyond any range alike.
        error = std::string("units file is not valid JSON: ") + e.what();
        return false;
    }
    if (!root.is_object() || !root.contains("units") || !root["units"].is_array()) {
        error = "units file must be an object with a list \"units\"";
        return false;
    }
    // With a "units" list present, any other top-level key fails the file; the loop ends on the
    // last unknown key, so that one is the key reported.
    if (root.size() != 1) {
        for (const auto& [key, value] : root.items())
            if (key != "units") error = "units file: unknown key \"" + key + "\"";
        return false;
    }
    std::vector<UnitSpec> read;
    const Json& list = root["units"];
    // Units are read into a local list and the first failure stops the read; errors name the unit
    // by its position from 1, and a BadValue error adds the unit's label when the item has a text
    // "label".
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            read.push_back(ReadUnit(list[i]));
        } catch (const Json::exception& e) {
            error = "units file: unit " + std::to_string(i + 1) + ": " + e.what();
            return false;
        } catch (const BadValue& bad) {
            std::string which = "unit " + std::to_string(i + 1);
            if (list[i].is_object() && list[i].contains("label") && list[i]["label"].is_string())
                which += " (\"" + list[i]["label"].get<std::string>() + "\")";
            error = "units file: " + which + ": " + bad.text;
            return false;
        }
    }
    // Every pair is compared once, so a repeated MAC is reported with the positions of the first
    // such pair found, e.g. "units 2 and 5".
    for (size_t i = 0; i < read.size(); ++i)
        for (size_t j = i + 1; j < read.size(); ++j)
            if (read[i].mac == read[j].mac) {
                error = "units file: units " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                        " have the same MAC";
                return false;
            }
    // The caller's list is replaced only when every unit is read and all MACs differ; on any
    // failure it keeps its old contents.
    units = std::move(read);
    return true;
}

bool LoadUnitsFile(const std::string& path, std::vector<UnitSpec>& units, std::string& error) {
    // Binary mode passes the file to the parser byte for byte, whatever the platform's line
    // endings.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "Can't open units file " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseUnitsFile(text.str(), units, error);
}

const char* UnitsFileHelp() {
    // The text lists the keys ReadUnit accepts, and the bounds it gives agree with those ReadUnit
    // enforces.
    return R"(Units file (JSON): {"units": [ UNIT, ... ]}, every UNIT an object with
  "mac"            required: "02:5A:42:00:00:01" (six hexadecimal bytes, unique)
  "label"          a name for listings and messages
  "link"           "lan" (default: served on 127.0.0.x) or "usb" (in-process only)
  "preset"         record layouts: "current" (2013-byte record, too large for one LAN
                   answer), "moved" (same sections elsewhere), "old" (29-byte table,
                   shorter sections), "oversize" (moved, full m_Option, too large)
  "setupLayout", "statusLayout"
                   replace the preset's layout: {"tableSize": 47, "recordSize": N,
                   "sections": [{"entry": 0..22, "address": A, "size": S}, ...]}
  "addSections"    sections appended behind the record: [{"entry": 16, "size": 12}]
                   (e.g. 12 the clock-hand positions, 16 the DCF reader)
  "dropSections"   table entries the unit lacks: [14] (no m_Ethernet)
  "mode"           mode byte of the info answers (1 master, 2 display, 3 clock, ...)
  "product"        product number (default 64)
  "firmware"       "3.17" or major*256+minor; "bootRom" 16-bit Boot-ROM version
  "info"           further info-text pairs in order, e.g. {"MODE": "B", "GROUP": "1,2",
                   "SYSNAME": "Foyer", "DNSNAME": "foyer", "TIMER1": "11"}
  "password"       protects the unit (requests with another code get type-8 answers)
  "scrambled"      true: the info text goes out scrambled
  "restartDelayMs" how long the unit is gone after a start or reboot command
  "bootLoader"     true: the unit starts in its boot loader
  "profiles"       false: the firmware stores no profiles
  "usbProductId", "usbProduct"   USB product id (0x08CA..0x08CD) and product string
  "usbPermission"  false: opening the USB unit is refused ("Permission denied"), as for
                   a user without the udev rule
  "bootApplicationStart", "chipId"   flash layout and chip identification word; the
                   512 KiB flash lies at 0x100000 (default start 0x103000, the head of an
                   application at 0x103010), or at 0 for a start below 0x80000
  "applicationTellsBootStart"  false: only the boot loader answers 'E' 38
  "secondary"      a secondary processor: {"version": "3.17", "deviceId": 9025}
  "faults"         {"dropAll", "dropEveryNth", "dropNext", "delayMs", "wrongEcho",
                    "errorStatus", "unknownCommand", "shortAnswer", "longAnswer",
                    "wrongAnswerType", "valueHighBits"}; a poor LAN, drawn from "seed"
                   so that a run can be repeated: "lossPercent" (half of the losses
                   hit the request, half the answer after the unit acted),
                   "duplicatePercent" (the answer goes out twice), "stalePercent"
                   (the answer is held back and sent just before the answer to the
                   next request); "rebootAfterWrites": N restarts the unit right
                   after its Nth parameter write (that write's acknowledge is lost);
                   "ignoreWrongPassword": a protected unit leaves requests with
                   another password code unanswered (info requests excepted)
  "setup"          configuration the unit starts with, by field path as `zbrv dump` and
                   `zbrv set` name them: {"m_System.timeSource": 6, "m_System.name":
                   "Foyer", "m_Option.kind": 15, "m_Head.mask[2].l": "0x0000FFFF"};
                   "SECTION.size" sets the size a section reports ("m_Option.size": 20,
                   within the room the layout gives it). Indexes are numbers; a path the
                   catalogue lacks, a value that does not fit, or a section the unit lacks
                   is an error naming the path. Sizes apply first, then values in order.
Numbers may be written as decimal or as "0x..." texts.
)";
}

std::vector<UnitSpec> DefaultUnits() {
    // Builds a spec from the values that differ between the default units. The fifth MAC byte is
    // 0x01 for USB and 0x02 for LAN, so a USB and a LAN unit with the same last byte still get
    // distinct addresses, as the unique-MAC rule of the units file requires.
    auto unit = [](std::string label, Link link, std::string preset, uint8_t lastMacByte, uint8_t mode, uint8_t product,
                   uint16_t firmware, std::vector<std::pair<std::string, std::string>> info) {
        UnitSpec u;
        u.label = std::move(label);
        u.link = link;
        u.preset = std::move(preset);
        // Locally administered addresses: no maker's range.
        u.mac = {0x02, 0x5A, 0x42, 0x00, static_cast<uint8_t>(link == Link::Usb ? 0x01 : 0x02), lastMacByte};
        u.mode = mode;
        u.product = product;
        u.firmware = firmware;
        u.info = std::move(info);
        return u;
    };
    std::vector<UnitSpec> units;
    // Firmware words are major * 256 + minor: 0x0311 is 3.17, 0x0402 is 4.2, 0x0C05 is 12.5.
    units.push_back(unit("Foyer display", Link::Lan, "moved", 1, 2, 64, 0x0311,
                         {{"MODE", "B"},
                          {"GROUP", "1,2"},
                          {"SYSNAME", "Foyer"},
                          {"DNSNAME", "foyer-display"},
                          {"TIMER1", "11"},
                          {"TIMER2", "6"},
                          {"IGROUPS", "2"}}));
    units.push_back(unit("Studio master", Link::Lan, "moved", 2, 1, 26, 0x0402,
                         {{"MODE", "T"},
                          {"GROUP", "3"},
                          {"PRIO", "A"},
                          {"SYSNAME", "Master"},
                          {"DNSNAME", "studio-master"},
                          {"TIMER1", "15"}}));
    // The same password and scrambling a units file sets with "password" and "scrambled".
    UnitSpec protectedUnit =
        unit("Protected display", Link::Lan, "moved", 3, 2, 64, 0x0311,
             {{"MODE", "M"}, {"GROUP", "2"}, {"SYSNAME", "Gallery"}, {"KSBMASTERIP", "127.0.0.3"}});
    protectedUnit.password = "zbrv";
    protectedUnit.scrambled = true;
    units.push_back(protectedUnit);
    // Profiles are switched off for the old layouts, as "profiles": false does in a units file.
    UnitSpec old = unit("Hall clock", Link::Lan, "old", 4, 3, 70, 0x0128, {{"MODE", "N"}, {"NTP1", "127.0.0.1"}});
    old.profiles = false;
    old.addSections = {{12, 0, 24}};  // an analog clock: its hand positions
    units.push_back(old);
    units.push_back(unit("Control room display", Link::Lan, "current", 5, 2, 77, 0x0C05,
                         {{"MODE", "L"}, {"SYSNAME", "Control"}, {"TIMER1", "6"}}));
    units.push_back(
        unit("Analyzer", Link::Lan, "oversize", 6, 8, 86, 0x0C05, {{"MODE", "H"}, {"SYSNAME", "Analyzer"}}));

    UnitSpec usbDisplay = unit("USB display", Link::Usb, "current", 1, 2, 64, 0x0311, {{"SYSNAME", "Desk"}});
    usbDisplay.usbProductString = "ZB/RV Display";
    units.push_back(usbDisplay);
    UnitSpec usbTimer = unit("USB timer", Link::Usb, "moved", 2, 2, 26, 0x0402, {{"SYSNAME", "Timer"}});
    usbTimer.usbProductId = 0x08CB;
    usbTimer.usbProductString = "ZB/RV Timer";
    // Present, version 0x0402 (4.2) and device id bytes 0x23 0x41, which a units file writes as
    // "deviceId": 9025.
    usbTimer.secondary = {true, 0x0402, {0x23, 0x41}};
    units.push_back(usbTimer);
    UnitSpec usbOld = unit("USB clock", Link::Usb, "old", 3, 3, 70, 0x0128, {{"SYSNAME", "Wall"}});
    usbOld.profiles = false;
    usbOld.addSections = {{12, 0, 24}};
    usbOld.usbProductString = "ZB/RV Clock";
    units.push_back(usbOld);
    return units;
}

}  // namespace zbrv::sim
