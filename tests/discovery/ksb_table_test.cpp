// The KSB table: column texts, export lines, the table fill by ID and the selection rules.
#include "discovery/ksb_table.h"

#include <gtest/gtest.h>

#include "answers.h"
#include "discovery/unit_texts.h"

namespace zbrv {
namespace {

using test::MacOf;
using test::Unit;

TEST(KsbTable, HeaderLineAndColumns) {
    EXPECT_STREQ(kKsbExportHeader,
                 "ID\tIP\tType\tProduct\tDevice Name\tHost Name\tKSB Prio\tKSB Groups\tAssigned to\tDisplay Mode\t"
                 "Display Mode 2\tFirmware\tOption");
    // On-screen titles differ from the export header: column 9 is titled "Display 1" there.
    EXPECT_STREQ(kKsbColumns[9].title, "Display 1");
    EXPECT_EQ(kKsbColumns[6].align, ColumnAlign::Centre);
    EXPECT_EQ(kKsbColumns[4].width, 80);
}

TEST(KsbTable, DisplayRowTextsAndExportLine) {
    const DeviceInfo unit =
        Unit({0x00, 0x20, 0x4A, 0xAB, 0x0C, 0xDE}, 2,
             "PRODUCT:Wallclock;MODE:B;GROUP:12,3,5,3;IGROUPS:5;SYSNAME:Hall;DNSNAME:hall-1;"
             "KSBMASTERIP:10.1.2.3;TIMER1:11;TIMER2:6;FIRMWARE:3.17;OPTION:PoE;IP:10.1.2.44;PRIO:A");
    const KsbRow row = KsbRowTexts(unit);
    // GROUP "12,3,5,3" with IGROUPS 5 gives "3,(5),12": sorted, the repeated 3 shown once and 5 in
    // parentheses. The ID is the last three MAC bytes, and KSB Prio stays empty for this display
    // although PRIO is set.
    const KsbRow expected{"AB 0C DE", "10.1.2.44", "Display",   "Wallclock", "Hall", "hall-1", "",
                          "3,(5),12", "10.1.2.3",  "Time Code", "Real-Time", "3.17", "PoE"};
    EXPECT_EQ(row, expected);
    // Only the export line puts "V " before the firmware; the row text holds the bare version.
    EXPECT_EQ(KsbExportLine(row),
              "AB 0C DE\t10.1.2.44\tDisplay\tWallclock\tHall\thall-1\t\t3,(5),12\t10.1.2.3\tTime Code\tReal-Time\t"
              "V 3.17\tPoE");
}

TEST(KsbTable, MasterPrioIsHexadecimalWithDefaultFive) {
    // PRIO is read as hexadecimal: "A" gives 10, "1f" 31 and "0x10" 16; an unreadable "zz" gives
    // 0, and a missing key gives 5.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PRIO:A;", "10"}, {"PRIO:1f;", "31"}, {"", "5"}, {"PRIO:0x10;", "16"}, {"PRIO:zz;", "0"}};
    for (const auto& [prio, text] : cases) {
        const KsbRow row = KsbRowTexts(Unit(MacOf(1), kModeMaster, prio + "MODE:T;KSBMASTERIP:10.0.0.1"));
        EXPECT_EQ(row[6], text) << prio;
        EXPECT_EQ(row[8], "") << "a master is assigned to nobody";
    }
}

TEST(KsbTable, NtpProtectedAndUnparsableAddresses) {
    const KsbRow ntp = KsbRowTexts(Unit(MacOf(2), kModeClock, "MODE:N;GROUP:4;NTP1:10.9.8.7;KSBMASTERIP:1.1.1.1"));
    // In mode N the groups column shows "NTP", and the assigned column shows the NTP1 address
    // instead of KSBMASTERIP.
    EXPECT_EQ(ntp[7], "NTP");
    EXPECT_EQ(ntp[8], "10.9.8.7");
    EXPECT_EQ(ntp[1], "") << "no IP key";

    const KsbRow locked = KsbRowTexts(
        Unit(MacOf(3), kModeDisplay, "PRODUCT:abc;KSBMASTERIP:1.1.1.1;IP:1.2.3.4", "10.0.0.1", kPacketProtected));
    // A protected answer shows "Protected" in the IP column and hides the product and the master
    // address.
    EXPECT_EQ(locked[1], "Protected");
    EXPECT_EQ(locked[3], "");
    EXPECT_EQ(locked[8], "");

    // A DMQ unit is assigned to nobody, and 300 is out of range for an address byte.
    const KsbRow dmq = KsbRowTexts(Unit(MacOf(4), kModeDmq, "KSBMASTERIP:1.1.1.1;IP:300.1.1.1"));
    EXPECT_EQ(dmq[8], "");
    EXPECT_EQ(dmq[1], "") << "an unparsable address is shown empty, never as 255.255.255.255";

    const KsbRow noFirmware = KsbRowTexts(Unit(MacOf(5), kModeDisplay, "MODE:B"));
    // Without FIRMWARE, no "V " appears anywhere in the line.
    EXPECT_EQ(KsbExportLine(noFirmware).find("V "), std::string::npos);
}

TEST(KsbTable, FillUpdatesRowsByIdAndDropsMastersWhenAsked) {
    KsbTable table;
    const DeviceInfo display = Unit(MacOf(1), kModeDisplay, "SYSNAME:one");
    const DeviceInfo master = Unit(MacOf(2), kModeMaster, "SYSNAME:master");
    const DeviceInfo dmq = Unit(MacOf(3), kModeDmq, "SYSNAME:dmq");
    // With true, all three units get rows, the master included.
    table.Fill({display, master, dmq}, true);
    ASSERT_EQ(table.Rows().size(), 3u);

    const DeviceInfo renamed = Unit(MacOf(1), kModeDisplay, "SYSNAME:renamed");
    // With false, the master and DMQ rows go, and the display row, matched by ID, takes the new
    // name in column 4.
    table.Fill({master, renamed, dmq}, false);
    ASSERT_EQ(table.Rows().size(), 1u);
    EXPECT_EQ(table.Rows()[0].texts[4], "renamed");

    const std::vector<std::string> lines = table.ExportLines();
    ASSERT_EQ(lines.size(), 2u);
    // Export lines are the header followed by one line per row.
    EXPECT_EQ(lines[0], kKsbExportHeader);
    EXPECT_EQ(lines[1], KsbExportLine(table.Rows()[0].texts));

    table.Clear();
    // After Clear only the header is left.
    EXPECT_EQ(table.ExportLines(), std::vector<std::string>{kKsbExportHeader});
}

TEST(KsbTable, SelectionRulesAndMessages) {
    std::vector<DeviceInfo> all;
    // One unit for each mode from 0 to 9, plus a protected display at the end.
    for (uint8_t mode = 0; mode <= 9; ++mode) all.push_back(Unit(MacOf(mode), mode, "MODE:B"));
    const DeviceInfo lockedDisplay = Unit(MacOf(20), kModeDisplay, "MODE:B", "10.0.0.1", kPacketProtected);
    all.push_back(lockedDisplay);

    // Protected units appear as negative modes, so -2 is the protected display.
    auto modes = [](const UnitSelection& selection) {
        std::vector<int> result;
        for (const DeviceInfo& unit : selection.units)
            result.push_back(unit.isProtected ? -unit.ModeByte() : unit.ModeByte());
        return result;
    };
    EXPECT_EQ(modes(SelectUnits(UnitOperation::IdentStart, all)), (std::vector<int>{2, 5, 6, 9, -2}));
    EXPECT_EQ(modes(SelectUnits(UnitOperation::IdentStop, all)), (std::vector<int>{2, 5, 6, 9, -2}));
    EXPECT_EQ(modes(SelectUnits(UnitOperation::Reboot, all)), (std::vector<int>{2, 3, 5, 6, 8, 9, -2}));
    const UnitSelection group = SelectUnits(UnitOperation::AssignGroup, all);
    // AssignGroup leaves out modes 1 and 6 and the protected display, and excluded counts those
    // three.
    EXPECT_EQ(modes(group), (std::vector<int>{0, 2, 3, 4, 5, 7, 8, 9}));
    EXPECT_EQ(group.excluded, 3u);
    EXPECT_EQ(modes(SelectUnits(UnitOperation::SetPassword, all)), (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9}));

    EXPECT_TRUE(SelectUnits(UnitOperation::AssignGroup, {Unit(MacOf(1), kModeMaster, "")}).units.empty());
    EXPECT_EQ(NoUnitMessage(UnitOperation::AssignGroup), "Please select at least one KSB display.");
    EXPECT_EQ(NoUnitMessage(UnitOperation::IdentStart), "Please select at least one KSB display.");
    EXPECT_EQ(NoUnitMessage(UnitOperation::IdentStop), "Please select at least one KSB display.");
    EXPECT_EQ(NoUnitMessage(UnitOperation::SetPassword), "Please select at least one KSB Display.");
    EXPECT_EQ(NoUnitMessage(UnitOperation::Reboot), "No capable device selected.");
    EXPECT_EQ(GroupQuestion(12), "Set Group 12 for selected Devices?");
    EXPECT_EQ(OperationErrorMessage("Send failed"), "Error:\nSend failed");
    EXPECT_STREQ(kGroupExclusionNote,
                 "Note: Some of the selected devices are excluded\nfrom this request, because "
                 "they are either master\ndevices or they are password protected.");
}

}  // namespace
}  // namespace zbrv
