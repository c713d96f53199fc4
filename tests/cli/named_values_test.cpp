// Values by name through the built zbrv against a simulated LAN unit: captions beside the
// numbers, bit groups read and written by name, captions taken by set, values outside a
// list refused with nothing written, and the field list.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/zbrv_runner.h"
#include "model/field_catalogue.h"
#include "model/setup_layout.h"
#include "sim/udp_server.h"
#include "sim/units_file.h"

namespace zbrv {
namespace {

using nlohmann::json;
using test::RunZbrv;

// One default simulated unit served on loopback, with a display byte and the time source preset by
// the fixture so that every test starts from known values.
class NamedValues : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("zbrv-names-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        settings_ = (dir_ / "settings.ini").string();
        unit_ = std::make_shared<sim::Unit>(sim::DefaultUnits().front());  // a display unit without password
        server_.AddUnit(unit_);
        sim::UdpServerOptions options;
        options.port = 0;
        ASSERT_TRUE(server_.Start(options)) << server_.Error();
        unitName_ = "udp:" + server_.HostText(0);
        // Digits 5, colour 2 ("Yellow"), delimiter 2; time source 3.
        Put("m_Display.disp[0].f1.b", 0xA5);
        Put("m_System.timeSource", 3);
    }
    void TearDown() override {
        server_.Stop();
        std::filesystem::remove_all(dir_);
    }

    test::RunResult Zbrv(std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", settings_});
        return RunZbrv(args);
    }
    // Where a field's byte lies in the unit's record, by the record's own offset table.
    size_t RecordOffset(const std::string& path) const {
        const auto field = FindField(path);
        EXPECT_TRUE(field) << path;
        const std::vector<uint8_t> record = unit_->ConfigRecord();
        return (record[field->tableEntry] | (record[field->tableEntry + 1] << 8)) + field->offsetInSection;
    }
    // Writes straight into the simulated unit without going through zbrv, so a test's starting
    // values do not depend on the set command under test.
    void Put(const std::string& path, uint8_t value) {
        const auto field = FindField(path);
        ASSERT_TRUE(field) << path;
        ASSERT_TRUE(unit_->SetConfigBytes(SetupEntryIndex(field->tableEntry), field->offsetInSection, {value}));
    }
    uint8_t Byte(const std::string& path) const { return unit_->ConfigRecord()[RecordOffset(path)]; }

    std::filesystem::path dir_;
    std::string settings_;
    std::shared_ptr<sim::Unit> unit_;
    sim::UdpUnitServer server_;
    std::string unitName_;
};

TEST_F(NamedValues, GetShowsTheCaptionBesideEveryListedNumber) {
    const auto text = Zbrv({"get", unitName_, "m_System.timeSource", "m_Display.disp[0].f1.b",
                            "m_Display.disp[0].f1.b:digits", "m_Display.disp[0].f1.b:color", "m_System.name"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The time source and the colour group carry list captions; the whole byte and the digits
    // group are plain numbers, so they have none.
    EXPECT_EQ(text.out,
              "m_System.timeSource=3 (Serial: KSB Slave)\n"
              "m_Display.disp[0].f1.b=165\n"
              "m_Display.disp[0].f1.b:digits=5\n"
              "m_Display.disp[0].f1.b:color=2 (Yellow)\n"
              "m_System.name=Foyer\n");

    // 13 has no entry in the time-source list: JSON must give a null caption and the text form
    // must show the bare number.
    Put("m_System.timeSource", 13);  // a code no entry of the list carries
    const auto asJson = Zbrv({"get", unitName_, "m_System.timeSource", "m_Display.disp[0].f1.b",
                              "m_Display.disp[0].f1.b:delimiter", "m_System.name", "--json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    // Listed values become objects with value and caption; plain numbers and strings stay bare.
    const json expected = {{"m_System.timeSource", {{"value", 13}, {"caption", nullptr}}},
                           {"m_Display.disp[0].f1.b", 165},
                           {"m_Display.disp[0].f1.b:delimiter", {{"value", 2}, {"caption", ". (Decimal Point)"}}},
                           {"m_System.name", "Foyer"}};
    EXPECT_EQ(json::parse(asJson.out), expected);
    const auto plain = Zbrv({"get", unitName_, "m_System.timeSource"});
    EXPECT_EQ(plain.out, "m_System.timeSource=13\n");  // no caption made up
}

TEST_F(NamedValues, DumpShowsBitGroupsAndCaptions) {
    const auto text = Zbrv({"dump", unitName_});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line : {"\nm_System.timeSource=3 (Serial: KSB Slave)\n", "\nm_Display.disp[0].f1.b=165\n",
                             "\nm_Display.disp[0].f1.b:digits=5\n", "\nm_Display.disp[0].f1.b:color=2 (Yellow)\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line;
    const auto asJson = Zbrv({"dump", unitName_, "--json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const json dump = json::parse(asJson.out);
    // The JSON dump groups fields by section name.
    EXPECT_EQ(dump["m_System"]["m_System.timeSource"], json({{"value", 3}, {"caption", "Serial: KSB Slave"}}));
    EXPECT_EQ(dump["m_Display"]["m_Display.disp[0].f1.b:digits"], 5);
}

TEST_F(NamedValues, BitGroupSetChangesOnlyItsBitsOnUnitAndFile) {
    const std::vector<uint8_t> before = unit_->ConfigRecord();
    const size_t at = RecordOffset("m_Display.disp[0].f1.b");
    const auto set = Zbrv({"set", unitName_, "m_Display.disp[0].f1.b:digits=7"});
    ASSERT_EQ(set.status, 0) << set.err;
    std::vector<uint8_t> expected = before;
    // Setting digits to 7 changes only bits 0-3: 0xA5 becomes 0xA7.
    expected[at] = 0xA7;  // colour and delimiter stay
    // A change marks the unit's active profile as modified; that byte is the unit's own.
    const size_t profile = RecordOffset("m_Head.profile.number");
    // Bit 7 of the active profile byte marks the profile as modified.
    expected[profile] |= 0x80;
    EXPECT_EQ(unit_->ConfigRecord(), expected);

    const std::string file = (dir_ / "foyer.tci").string();
    ASSERT_EQ(Zbrv({"save", unitName_, file}).status, 0);
    std::ifstream in(file, std::ios::binary);
    // The saved file already carries the unit's changes, the 0xA7 byte and the profile mark
    // included.
    std::vector<uint8_t> saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const auto onFile = Zbrv({"set", file, "m_Display.disp[0].f1.b:color=Red"});
    ASSERT_EQ(onFile.status, 0) << onFile.err;
    std::ifstream again(file, std::ios::binary);
    const std::vector<uint8_t> after{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()};
    constexpr size_t kFileHead = 25;
    // The file holds a 25-byte head before the record. Red is colour 1: 0xA7 with bits 4-5 cleared
    // is 0x87, and with 0x10 added it is 0x97. Only that byte changes; editing a file does not
    // mark the profile.
    saved[kFileHead + at] = 0x97;  // digits 7 and delimiter 2 stay, colour 1
    EXPECT_EQ(after, saved);
}

TEST_F(NamedValues, SetTakesCaptionsAndListsThatFollowEarlierAssignments) {
    const auto set = Zbrv({"set", unitName_, "m_System.timeSource=Ethernet: KSB", "m_Display.disp[0].f1.b:color=Green",
                           // The KSB sources' list: "Main 1" is 11 there (8 with the other sources).
                           "m_Display.disp[0].f2.b:display=Main 1"});
    ASSERT_EQ(set.status, 0) << set.err;
    // The captions map to numbers: "Ethernet: KSB" is 5, and Green (3) in bits 4-5 turns 0xA5 into
    // 0xB5.
    EXPECT_EQ(Byte("m_System.timeSource"), 5);
    EXPECT_EQ(Byte("m_Display.disp[0].f1.b"), 0xB5);
    // The display mode sits in the low four bits of f2.b; it reads 11 because the list is chosen
    // by the time source set earlier in the same command.
    EXPECT_EQ(Byte("m_Display.disp[0].f2.b") & 0x0F, 11);
}

TEST_F(NamedValues, ValueOutsideItsListOrRangeIsRefusedAndNothingIsWritten) {
    struct Case {
        std::string assignment;
        std::string message;
    };
    // Each message is a substring of the error: the time-source list, the 0..15 range of a
    // four-bit group, the four colours, and the display modes of time source 3.
    const Case cases[] = {
        {"m_System.timeSource=13",
         "\"13\" is not a value of m_System.timeSource; it takes one of 0 (LTC: KSB), 1 (LTC), 2 (Serial), "
         "3 (Serial: KSB Slave),"},
        {"m_System.timeSource=Serial: KSB", "12 (Ethernet: Art-Net)"},
        {"m_Display.disp[0].f1.b:digits=16", "it takes a number from 0 to 15"},
        {"m_Display.disp[0].f1.b:color=Blue", "0 (Auto), 1 (Red), 2 (Yellow), 3 (Green)"},
        // Chosen by the unit's time source (3): "Main 1" is not a display mode of it.
        {"m_Display.disp[0].f2.b:display=Main 1", "15 (Local), 6 (KSB Slave)"},
    };
    const std::vector<uint8_t> before = unit_->ConfigRecord();
    for (const Case& c : cases) {
        // A valid field comes first: it must not be written either.
        const auto set =
            Zbrv({"set", unitName_, "m_System.name=Lobby", "m_Display.disp[0].f1.b:delimiter=3", c.assignment});
        // Status 2, and the record must equal the snapshot, so the valid assignments before the
        // bad one are not written either.
        EXPECT_EQ(set.status, 2) << c.assignment;
        EXPECT_NE(set.err.find(c.message), std::string::npos) << set.err;
        EXPECT_EQ(unit_->ConfigRecord(), before) << c.assignment;
    }
}

TEST_F(NamedValues, FieldsFindsNamesByPartOfThem) {
    // The lower-case pattern still finds the m_Ethernet fields, so matching ignores case, and no
    // m_System field may appear.
    const auto ethernet = Zbrv({"fields", "m_ethernet"});
    ASSERT_EQ(ethernet.status, 0) << ethernet.err;
    for (const char* line : {"m_Ethernet.ntwInterface.networkSetting.ip.l  m_Ethernet+5  4 bytes  ip (read only)\n",
                             "m_Ethernet.ntpClient.host[1].remoteIp  m_Ethernet+37  4 bytes  ip\n",
                             "m_Ethernet.ntwInterface.networkSetting.f1.b:mdi  m_Ethernet+1  bits 1-2 \"MDI\"  "
                             "number 0..3  values: 0 (Auto MDI-X), 1 (MDI      (straight)), 2 (MDI-X  (crossover))\n",
                             "m_Ethernet.ntpcDelay  m_Ethernet+50  2 bytes  number 0..65535\n"})
        EXPECT_NE(ethernet.out.find(line), std::string::npos) << line << "\n" << ethernet.out;
    EXPECT_EQ(ethernet.out.find("m_System"), std::string::npos);

    const auto asJson = Zbrv({"fields", "networkSetting.ip", "--json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const json rows = json::parse(asJson.out);
    // "networkSetting.ip" matches exactly one field: read only, four bytes at m_Ethernet+5.
    ASSERT_EQ(rows.size(), 1u) << asJson.out;
    EXPECT_EQ(rows[0]["path"], "m_Ethernet.ntwInterface.networkSetting.ip.l");
    EXPECT_EQ(rows[0]["section"], "m_Ethernet");
    EXPECT_EQ(rows[0]["offset"], 5);
    EXPECT_EQ(rows[0]["width"], 4);
    EXPECT_FALSE(rows[0]["writable"].get<bool>());

    const auto colour = Zbrv({"fields", "disp[0].f1.b", "--json"});
    ASSERT_EQ(colour.status, 0) << colour.err;
    const json display = json::parse(colour.out);
    ASSERT_FALSE(display.empty());
    const json& groups = display[0]["bit_groups"];
    // The f1.b byte has three bit groups (digits, color, delimiter); color starts at bit 4 and its
    // fourth value is 3 "Green".
    ASSERT_EQ(groups.size(), 3u) << colour.out;
    EXPECT_EQ(groups[1]["path"], "m_Display.disp[0].f1.b:color");
    EXPECT_EQ(groups[1]["first_bit"], 4);
    EXPECT_EQ(groups[1]["values"][3], json({{"value", 3}, {"caption", "Green"}}));

    // The name fields found reads the unit; the short name says where to look.
    const auto get = Zbrv({"get", unitName_, "m_Ethernet.ntwInterface.networkSetting.ip.l"});
    EXPECT_EQ(get.status, 0) << get.err;
    // A name that is only part of a field's full path is refused as unknown (status 2), with a
    // pointer to zbrv fields.
    const auto unknown = Zbrv({"get", unitName_, "m_Ethernet.ip"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown field m_Ethernet.ip (zbrv fields PATTERN lists the names)"), std::string::npos)
        << unknown.err;
    // A pattern that matches no field exits with 1, not with the usage status 2.
    EXPECT_EQ(Zbrv({"fields", "no.such.field"}).status, 1);
}

// Sections go by their member names; the two the record does not name keep their table
// entry's and say that no field lies in them.
TEST_F(NamedValues, InfoNamesTheSections) {
    const auto text = Zbrv({"info", unitName_});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\n  m_Ethernet "), std::string::npos) << text.out;
    const auto asJson = Zbrv({"info", unitName_, "--json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const json info = json::parse(asJson.out);
    for (const json& section : info["sections"]) {
        const std::string name = section["name"];
        // Sections whose names start with "m_", and Tail, are the named ones; JSON must show those
        // as read and no others.
        const bool named = name.rfind("m_", 0) == 0 || name == "Tail";
        EXPECT_EQ(section["read"].get<bool>(), named) << name;
        if (!named) {
            const size_t line = text.out.find("\n  " + name + " ");
            ASSERT_NE(line, std::string::npos) << text.out;
            // Finds the section's own line in the text output and requires it to contain the "no
            // named fields" note: the comparison with false asserts that the note was found.
            EXPECT_EQ(text.out.substr(line + 1, text.out.find('\n', line + 1) - line - 1)
                              .find("(no named fields; carried, not read)") == std::string::npos,
                      false)
                << text.out;
        }
    }
}

}  // namespace
}  // namespace zbrv
