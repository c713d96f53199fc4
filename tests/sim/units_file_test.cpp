// The units file: a full description read back into unit specs, every kind of mistake
// refused with a text that names the unit and the key, and the default set.
#include <gtest/gtest.h>

#include <set>

#include "sim/units_file.h"

namespace zbrv::sim {
namespace {

// Three units together use every key. The first sets each scalar, the info pairs and every fault.
// The second gives explicit setup and status layouts over USB. The third adds a section to the
// "moved" preset and drops another one.
TEST(UnitsFile, ReadsEveryField) {
    const std::string text = R"({"units": [
      {"label": "Foyer", "link": "lan", "preset": "old", "mac": "02:5A:42:00:02:01", "mode": 1,
       "product": 26, "firmware": "4.2", "bootRom": "0x8C3A",
       "info": {"MODE": "T", "GROUP": "3", "SYSNAME": "Master", "PRIO": "A"},
       "password": "pw", "scrambled": true, "restartDelayMs": 500, "bootLoader": true, "profiles": false,
       "usbProductId": "0x08CC", "usbProduct": "Clock", "bootApplicationStart": "0x20000",
       "chipId": 2560, "secondary": {"version": "4.1", "deviceId": "0x1234"},
       "faults": {"dropAll": true, "dropEveryNth": 3, "dropNext": 2, "delayMs": 40, "wrongEcho": true,
                  "errorStatus": 7, "unknownCommand": true, "shortAnswer": true, "longAnswer": true,
                  "wrongAnswerType": true, "valueHighBits": 4, "lossPercent": 30, "duplicatePercent": 10,
                  "stalePercent": 5, "seed": "0x1234", "rebootAfterWrites": 3}},
      {"mac": "025A42000202", "link": "usb",
       "setupLayout": {"tableSize": 5, "recordSize": 100, "sections": [{"entry": 0, "address": 20, "size": 30},
                                                                        {"entry": 1, "address": 60, "size": 7}]},
       "statusLayout": {"tableSize": 5, "recordSize": 40, "sections": [{"entry": 0, "address": 10, "size": 12}]}},
      {"mac": "02:5A:42:00:02:03", "preset": "moved", "addSections": [{"entry": 16, "size": 12}], "dropSections": [14]}
    ]})";
    // The vector starts empty here; a successful parse fills it with one spec per unit, in the
    // file's order.
    std::vector<UnitSpec> units;
    std::string error;
    ASSERT_TRUE(ParseUnitsFile(text, units, error)) << error;
    ASSERT_EQ(units.size(), 3u);
    const UnitSpec& u = units[0];
    EXPECT_EQ(u.label, "Foyer");
    EXPECT_EQ(u.link, Link::Lan);
    EXPECT_EQ(u.preset, "old");
    EXPECT_EQ(u.mac, (std::array<uint8_t, 6>{0x02, 0x5A, 0x42, 0x00, 0x02, 0x01}));
    EXPECT_EQ(u.mode, 1);
    EXPECT_EQ(u.product, 26);
    // A "major.minor" text packs major into the high byte and minor into the low byte: "4.2"
    // becomes 0x0402.
    EXPECT_EQ(u.firmware, 0x0402);
    EXPECT_EQ(u.bootRom, 0x8C3A);
    const std::vector<std::pair<std::string, std::string>> info{
        {"MODE", "T"}, {"GROUP", "3"}, {"SYSNAME", "Master"}, {"PRIO", "A"}};
    // The info pairs are kept as a vector in the file's order, not sorted by key, so the pairs
    // must match in sequence.
    EXPECT_EQ(u.info, info) << "in the file's order";
    EXPECT_EQ(u.password, "pw");
    EXPECT_TRUE(u.scrambled);
    EXPECT_EQ(u.restartDelayMs, 500u);
    EXPECT_TRUE(u.startInBootLoader);
    EXPECT_FALSE(u.profiles);
    // Numbers may be given as "0x" text, as here, or as JSON numbers, as with chipId 2560.
    EXPECT_EQ(u.usbProductId, 0x08CC);
    EXPECT_EQ(u.usbProductString, "Clock");
    EXPECT_EQ(u.bootApplicationStart, 0x20000u);
    EXPECT_EQ(u.chipId, 2560u);
    EXPECT_TRUE(u.secondary.present);
    // The secondary version follows the same "major.minor" packing: "4.1" becomes 0x0401.
    EXPECT_EQ(u.secondary.version, 0x0401);
    // The device ID text "0x1234" is split high byte first: {0x12, 0x34}.
    EXPECT_EQ(u.secondary.deviceId, (std::array<uint8_t, 2>{0x12, 0x34}));
    EXPECT_TRUE(u.faults.dropAll && u.faults.wrongEcho && u.faults.unknownCommand && u.faults.shortAnswer &&
                u.faults.longAnswer && u.faults.wrongAnswerType);
    EXPECT_EQ(u.faults.dropEveryNth, 3u);
    EXPECT_EQ(u.faults.dropNext, 2u);
    EXPECT_EQ(u.faults.delayMs, 40u);
    EXPECT_EQ(u.faults.errorStatus, 7);
    EXPECT_EQ(u.faults.valueHighBits, 4);
    EXPECT_EQ(u.faults.lossPercent, 30);
    EXPECT_EQ(u.faults.duplicatePercent, 10);
    EXPECT_EQ(u.faults.stalePercent, 5);
    EXPECT_EQ(u.faults.seed, 0x1234u);
    EXPECT_EQ(u.faults.rebootAfterWrites, 3u);

    // This unit's MAC is written without colons ("025A42000202") and is still accepted.
    EXPECT_EQ(units[1].link, Link::Usb);
    ASSERT_TRUE(units[1].setupLayout.has_value());
    EXPECT_EQ(units[1].setupLayout->sections.size(), 2u);
    EXPECT_EQ(units[1].setupLayout->sections[1].address, 60);
    ASSERT_TRUE(units[1].statusLayout.has_value());
    // The parser sets the layout's kind from the key: a "statusLayout" becomes a Status layout.
    EXPECT_EQ(units[1].statusLayout->kind, RecordKind::Status);

    ASSERT_EQ(units[2].addSections.size(), 1u);
    EXPECT_EQ(units[2].addSections[0].entry, 16);
    EXPECT_EQ(units[2].addSections[0].size, 12);
    EXPECT_EQ(units[2].dropSections, (std::vector<uint8_t>{14}));
    // The record built from the third spec shows the layout changes themselves, not just the
    // parsed lists.
    const Unit unit(units[2]);
    const std::vector<uint8_t> record = unit.ConfigRecord();
    // SectionAddressIn gives 0 for an entry with no section, so the dropped entry 14 (m_Ethernet)
    // has address 0.
    EXPECT_EQ(SectionAddressIn(record, RecordKind::Setup, 14), 0) << "no m_Ethernet";
    const uint16_t dcf = SectionAddressIn(record, RecordKind::Setup, 16);
    ASSERT_NE(dcf, 0);
    // The added section goes behind the preset's record: its address plus its 12 bytes equals the
    // record's length.
    EXPECT_EQ(dcf + 12u, record.size()) << "appended behind the record";
    // A section's first byte holds its own size, here 12.
    EXPECT_EQ(record.at(dcf), 12);
}

// One bad units file and the exact error text it must produce.
struct BadFile {
    const char* name;
    const char* text;
    const char* error;
};

class UnitsFileRefuses : public ::testing::TestWithParam<BadFile> {};

// The units vector starts with one element. A refused file must leave it at one element, neither
// cleared nor extended.
TEST_P(UnitsFileRefuses, WithoutTouchingTheUnits) {
    std::vector<UnitSpec> units(1);
    std::string error;
    EXPECT_FALSE(ParseUnitsFile(GetParam().text, units, error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(units.size(), 1u);
}

// Units are counted from 1, and a unit's label is added in quotes when it has one ("A"). badLayout
// fails because 90 + 30 = 120 runs past the 100-byte record. addBeyondTable adds entry 16 to the
// "old" preset, whose table has 14 entries. Both boot starts are refused: 0x90000 lies between the
// map at 0, which ends at 0x80000, and the map at 0x100000; 0x17FF00 is in the upper map, 256
// bytes short of its end at 0x180000. In sameMac, the MACs differ only in colons and letter case
// and are still equal.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, UnitsFileRefuses,
    ::testing::Values(
        BadFile{"notAnObject", R"([1, 2])", "units file must be an object with a list \"units\""},
        BadFile{"strayKey", R"({"units": [], "unit": []})", "units file: unknown key \"unit\""},
        BadFile{"missingMac", R"({"units": [{"label": "A"}]})", "units file: unit 1 (\"A\"): \"mac\" is missing"},
        BadFile{"typo", R"({"units": [{"mac": "02:5A:42:00:00:01", "presett": "old"}]})",
                "units file: unit 1: unknown key \"presett\""},
        BadFile{"notAUnit", R"({"units": [5]})", "units file: unit 1: a unit must be an object"},
        BadFile{"badMac", R"({"units": [{"mac": "02:5A:42"}]})",
                "units file: unit 1: \"mac\" must be six hexadecimal bytes, as 02:5A:42:00:00:01"},
        BadFile{"badPreset", R"({"units": [{"mac": "02:5A:42:00:00:01", "preset": "newest"}]})",
                "units file: unit 1: unknown preset \"newest\""},
        BadFile{"badLink", R"({"units": [{"mac": "02:5A:42:00:00:01", "link": "serial"}]})",
                "units file: unit 1: \"link\" must be \"lan\" or \"usb\", not \"serial\""},
        BadFile{"bigMode", R"({"units": [{"mac": "02:5A:42:00:00:01", "mode": 256}]})",
                "units file: unit 1: \"mode\" must be at most 255"},
        BadFile{"negative", R"({"units": [{"mac": "02:5A:42:00:00:01", "product": -1}]})",
                "units file: unit 1: \"product\" must be a non-negative number"},
        BadFile{"textNumber", R"({"units": [{"mac": "02:5A:42:00:00:01", "bootRom": "0xZZ"}]})",
                "units file: unit 1: \"bootRom\" must be a number (decimal or 0x hexadecimal), not \"0xZZ\""},
        BadFile{"badVersion", R"({"units": [{"mac": "02:5A:42:00:00:01", "firmware": "3.x"}]})",
                "units file: unit 1: \"firmware\" must read major.minor (major 0..127, minor 0..255), not \"3.x\""},
        BadFile{"badFlag", R"({"units": [{"mac": "02:5A:42:00:00:01", "scrambled": "yes"}]})",
                "units file: unit 1: \"scrambled\" must be true or false"},
        BadFile{"infoColon", R"({"units": [{"mac": "02:5A:42:00:00:01", "info": {"IP": "1:2"}}]})",
                "units file: unit 1: info pair \"IP:1:2\": keys must be non-empty and neither may hold ':' or ';'"},
        BadFile{"badLayout",
                R"({"units": [{"mac": "02:5A:42:00:00:01", "setupLayout": {"tableSize": 47, "recordSize": 100,
                    "sections": [{"entry": 0, "address": 90, "size": 30}]}}]})",
                "units file: unit 1: \"setupLayout\": section of entry 0 at 90 lies outside the record's sections"},
        BadFile{
            "addBeyondTable",
            R"({"units": [{"mac": "02:5A:42:00:00:01", "preset": "old", "addSections": [{"entry": 16, "size": 4}]}]})",
            "units file: unit 1: configuration layout: section of entry 16 lies beyond the table's 14 entries"},
        BadFile{"badFault", R"({"units": [{"mac": "02:5A:42:00:00:01", "faults": {"dropSome": 1}}]})",
                "units file: unit 1: \"faults\": unknown key \"dropSome\""},
        BadFile{"startBetweenMaps", R"({"units": [{"mac": "02:5A:42:00:00:01", "bootApplicationStart": "0x90000"}]})",
                "units file: unit 1: boot application start must lie inside the 512 KiB flash (at 0 or at 0x100000)"},
        BadFile{"startAtFlashEnd", R"({"units": [{"mac": "02:5A:42:00:00:01", "bootApplicationStart": "0x17FF00"}]})",
                "units file: unit 1: boot application start must lie inside the 512 KiB flash (at 0 or at 0x100000)"},
        BadFile{"sameMac", R"({"units": [{"mac": "02:5A:42:00:00:01"}, {"mac": "025a42000001"}]})",
                "units file: units 1 and 2 have the same MAC"}),
    [](const ::testing::TestParamInfo<BadFile>& param) { return std::string(param.param.name); });

// Update files place the application behind the USB boot loader, at 0x103010; units files
// written for the flash mapped at 0 keep working.
TEST(UnitsFile, TakesTheFlashAtEitherMap) {
    // One start in each map: 0x103000 above 0x100000 and 0x10000 in the map at 0. Both must parse.
    for (const char* start : {"0x103000", "0x10000"}) {
        std::vector<UnitSpec> units;
        std::string error;
        const std::string text =
            std::string(R"({"units": [{"mac": "02:5A:42:00:00:01", "bootApplicationStart": ")") + start + "\"}]}";
        EXPECT_TRUE(ParseUnitsFile(text, units, error)) << start << ": " << error;
    }
    // A spec that sets no bootApplicationStart uses 0x103000, the upper-map value.
    EXPECT_EQ(UnitSpec{}.bootApplicationStart, 0x103000u) << "where an update file built from a HEX image starts";
}

TEST(UnitsFile, SyntaxErrorsSayWhere) {
    std::vector<UnitSpec> units;
    std::string error;
    EXPECT_FALSE(ParseUnitsFile("{\"units\": [\n  {\"mac\": }\n]}", units, error));
    EXPECT_EQ(error.rfind("units file is not valid JSON: ", 0), 0u) << error;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // A number beyond every range is a JSON error too, not a crash.
    EXPECT_FALSE(ParseUnitsFile("1e3788", units, error));
    EXPECT_EQ(error.rfind("units file is not valid JSON: ", 0), 0u) << error;
}

// LoadUnitsFile reports an unopenable path with its own text, without the "units file:" prefix
// that ParseUnitsFile uses.
TEST(UnitsFile, MissingFileIsNamed) {
    std::vector<UnitSpec> units;
    std::string error;
    EXPECT_FALSE(LoadUnitsFile("/nonexistent/units.json", units, error));
    EXPECT_EQ(error, "Can't open units file /nonexistent/units.json");
}

// The default units must each pass CheckUnitSpec. Their LAN units must cover exactly the preset
// names, since set equality rules out both a missing preset and an unknown one. There must be at
// least two USB units. No MAC may repeat: the set of MACs must be as large as the list.
TEST(DefaultUnits, HaveOneLanUnitOfEveryPresetAndUsbUnits) {
    const std::vector<UnitSpec> units = DefaultUnits();
    std::set<std::string> lanPresets;
    std::set<std::array<uint8_t, 6>> macs;
    size_t usb = 0;
    for (const UnitSpec& u : units) {
        std::string error;
        EXPECT_TRUE(CheckUnitSpec(u, error)) << u.label << ": " << error;
        macs.insert(u.mac);
        if (u.link == Link::Lan)
            lanPresets.insert(u.preset);
        else
            ++usb;
    }
    std::set<std::string> all;
    for (const LayoutPreset& preset : Presets()) all.insert(std::string(preset.name));
    EXPECT_EQ(lanPresets, all);
    EXPECT_GE(usb, 2u);
    EXPECT_EQ(macs.size(), units.size());
}

}  // namespace
}  // namespace zbrv::sim
