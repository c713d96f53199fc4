// KSB system table texts, export lines and the selection rules of the many-unit operations.
#include "discovery/ksb_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>

#include "discovery/unit_texts.h"
#include "platform/udp_socket.h"

namespace zbrv {

// Title, width and alignment of each of the 13 columns, in the index order that KsbRowTexts fills
// a row.
const std::array<KsbColumn, kKsbColumnCount> kKsbColumns{{
    {"ID", 55, ColumnAlign::Left},
    {"IP", 75, ColumnAlign::Left},
    {"Type", 65, ColumnAlign::Left},
    {"Product", 65, ColumnAlign::Left},
    {"Device Name", 80, ColumnAlign::Left},
    {"Host Name", 70, ColumnAlign::Left},
    {"KSB Prio", 70, ColumnAlign::Centre},
    {"KSB Groups", 75, ColumnAlign::Centre},
    {"Assigned to", 75, ColumnAlign::Left},
    {"Display 1", 75, ColumnAlign::Left},
    {"Display 2", 75, ColumnAlign::Left},
    {"Firmware", 65, ColumnAlign::Left},
    {"Option", 55, ColumnAlign::Left},
}};

// The same 13 fields, tab-separated, but columns 9 and 10 are titled Display Mode and Display Mode
// 2 here instead of Display 1 and 2.
const char* const kKsbExportHeader =
    "ID\tIP\tType\tProduct\tDevice Name\tHost Name\tKSB Prio\tKSB Groups\tAssigned to\tDisplay Mode\t"
    "Display Mode 2\tFirmware\tOption";

const char* const kGroupExclusionNote =
    "Note: Some of the selected devices are excluded\nfrom this request, because they are either master\n"
    "devices or they are password protected.";
const char* const kPasswordSetMessage = "Password set.";

namespace {

// Index of "Firmware" in kKsbColumns, the only column that KsbExportLine changes.
constexpr size_t kFirmwareColumn = 11;

// An address value of the info text as four decimal numbers; empty when it is not a
// dotted IPv4 address (never the broadcast address an unparsable text would give).
std::string AddressValue(const std::string& text) {
    uint32_t address = 0;
    // The text is parsed and written back, so the cell shows the address as Ipv4Text formats it,
    // not as the unit sent it.
    if (!platform::ParseIpv4(text, address)) return {};
    return platform::Ipv4Text(address);
}

// PRIO is written in hexadecimal: leading blanks, an optional sign and "0x", digits up to
// the first other character.
int ReadHex(const std::string& text) {
    // strtoll reads base 16, so "1A" gives 26, "0x10" gives 16 and text with no hexadecimal digit
    // gives 0; the result is clamped into int range.
    const long long value = std::strtoll(text.c_str(), nullptr, 16);
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::set<int> NumberSet(const std::string& text) {
    std::set<int> numbers;
    size_t begin = 0;
    while (begin < text.size()) {
        // std::min turns npos into the text's end, so the last piece is read too; empty pieces are
        // skipped, so "1,,3" gives {1, 3}.
        const size_t end = std::min(text.find(',', begin), text.size());
        if (end > begin) numbers.insert(ReadDecimal(std::string_view(text).substr(begin, end - begin)));
        begin = end + 1;
    }
    return numbers;
}

bool IsOneOf(uint8_t mode, std::initializer_list<uint8_t> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

}  // namespace

std::string KsbIdText(const DeviceInfo& unit) {
    const std::array<uint8_t, 6> mac = unit.Mac();
    char text[16];
    // The ID is the MAC's last three bytes, for example "0A 1B 2C"; eight characters fit the
    // buffer.
    std::snprintf(text, sizeof text, "%02X %02X %02X", mac[3], mac[4], mac[5]);
    return text;
}

std::string KsbGroupText(const DeviceInfo& unit) {
    const std::vector<int> list = unit.GroupList();
    // The set sorts the GROUP numbers and drops repeats; a group also listed in IGROUPS is
    // bracketed, so GROUP 3,1,3 with IGROUPS "3" reads "1,(3)".
    const std::set<int> groups(list.begin(), list.end());
    const std::set<int> inherited = NumberSet(unit.Info("IGROUPS"));
    std::string text;
    for (int group : groups) {
        if (!text.empty()) text += ',';
        const bool inheritedGroup = inherited.count(group) != 0;
        if (inheritedGroup) text += '(';
        text += std::to_string(group);
        if (inheritedGroup) text += ')';
    }
    return text;
}

KsbRow KsbRowTexts(const DeviceInfo& unit) {
    const uint8_t mode = unit.ModeByte();
    const std::string modeLetter = unit.Info("MODE");
    KsbRow row;
    row[0] = KsbIdText(unit);
    // Protected units show "Protected" instead of an address and leave the product column empty.
    row[1] = unit.isProtected ? "Protected" : AddressValue(unit.Info("IP"));
    row[2] = ModeText(mode);
    row[3] = unit.isProtected ? std::string() : ProductText(unit);
    row[4] = unit.Info("SYSNAME");
    row[5] = unit.Info("DNSNAME");
    // Only masters fill the priority column; an empty PRIO counts as "5", and a PRIO of "A" shows
    // as 10.
    if (mode == kModeMaster) {
        const std::string prio = unit.Info("PRIO");
        row[6] = std::to_string(ReadHex(prio.empty() ? std::string("5") : prio));
    }
    // MODE "N" shows NTP in the group column instead of group numbers.
    row[7] = modeLetter == "N" ? "NTP" : KsbGroupText(unit);
    // Assigned to is left empty for protected units, masters and DMQ units; MODE "N" units show
    // their NTP1 address, the rest KSBMASTERIP.
    if (!unit.isProtected && mode != kModeMaster && mode != kModeDmq)
        row[8] = AddressValue(unit.Info(modeLetter == "N" ? "NTP1" : "KSBMASTERIP"));
    row[9] = DisplayModeText(unit, 0);
    row[10] = DisplayModeText(unit, 1);
    row[kFirmwareColumn] = unit.Info("FIRMWARE");
    row[12] = unit.Info("OPTION");
    return row;
}

std::string KsbExportLine(const KsbRow& row) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) line += '\t';
        // Only a non-empty firmware text gets the prefix in the export, so "1.2" is written as "V
        // 1.2".
        if (i == kFirmwareColumn && !row[i].empty()) line += "V ";
        line += row[i];
    }
    return line;
}

// Rows are matched by ID text, the MAC's last three bytes, so an update keeps its row's place and
// new units are appended; two units sharing those bytes share one row.
void KsbTable::Fill(const std::vector<DeviceInfo>& units, bool includeMasters) {
    for (const DeviceInfo& unit : units) {
        const std::string id = KsbIdText(unit);
        auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.texts[0] == id; });
        // With masters excluded, a master or DMQ unit also removes a row already listed under its
        // ID.
        if (!includeMasters && IsOneOf(unit.ModeByte(), {kModeMaster, kModeDmq})) {
            if (row != rows_.end()) rows_.erase(row);
            continue;
        }
        if (row == rows_.end())
            rows_.push_back({KsbRowTexts(unit), unit});
        else
            *row = {KsbRowTexts(unit), unit};
    }
}

std::vector<std::string> KsbTable::ExportLines() const {
    std::vector<std::string> lines{kKsbExportHeader};
    for (const Row& row : rows_) lines.push_back(KsbExportLine(row.texts));
    return lines;
}

UnitSelection SelectUnits(UnitOperation operation, const std::vector<DeviceInfo>& selected) {
    UnitSelection selection;
    // Each selected unit is either taken or counted in excluded, never both.
    for (const DeviceInfo& unit : selected) {
        const uint8_t mode = unit.ModeByte();
        bool take = false;
        switch (operation) {
            case UnitOperation::IdentStart:
            case UnitOperation::IdentStop:
                take = IsOneOf(mode, {kModeDisplay, kModeHxr, kModeDmq, kModeOverlay});
                break;
            case UnitOperation::Reboot:
                take = IsOneOf(mode, {kModeDisplay, kModeClock, kModeHxr, kModeDmq, kModeConverter, kModeOverlay});
                break;
            case UnitOperation::AssignGroup:
                // Excludes protected units, masters and DMQ units, the cases kGroupExclusionNote
                // names.
                take = !unit.isProtected && mode != kModeMaster && mode != kModeDmq;
                break;
            case UnitOperation::SetPassword:
                take = !unit.isProtected && mode != kModeMaster;
                break;
        }
        if (take)
            selection.units.push_back(unit);
        else
            ++selection.excluded;
    }
    return selection;
}

std::string NoUnitMessage(UnitOperation operation) {
    switch (operation) {
        case UnitOperation::Reboot:
            return "No capable device selected.";
        case UnitOperation::SetPassword:
            return "Please select at least one KSB Display.";
        case UnitOperation::IdentStart:
        case UnitOperation::IdentStop:
        case UnitOperation::AssignGroup:
            break;
    }
    // IdentStart, IdentStop and AssignGroup share this text, which differs from the SetPassword
    // text only in the case of "display".
    return "Please select at least one KSB display.";
}

// Group 4 gives "Set Group 4 for selected Devices?".
std::string GroupQuestion(int group) { return "Set Group " + std::to_string(group) + " for selected Devices?"; }

std::string OperationErrorMessage(const std::string& error) { return "Error:\n" + error; }

}  // namespace zbrv
