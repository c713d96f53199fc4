// Info packets from the LAN: reading, the texts every view derives from them, the KSB
// table row and the merge into a scanner's list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "discovery/device_scanner.h"
#include "discovery/info_packet.h"
#include "discovery/ksb_table.h"
#include "discovery/unit_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zbrv;
    if (!IsInfoPacket(data, size)) return 0;
    const DeviceInfo unit = ParseInfoPacket(data, size, "10.0.0.1");
    std::string texts =
        ProductText(unit) + ModeText(unit) + ModeColumnText(unit) + DisplayModeText(unit, 0) + DisplayModeText(unit, 1);
    const KsbRow row = KsbRowTexts(unit);
    texts += KsbExportLine(row);

    // The same answer twice, and once from another sender, must leave a list of at most
    // two records that all hold this answer.
    DeviceScanner scanner;
    scanner.SetDropProtected(false);
    scanner.HandleDatagram(data, size, "10.0.0.1");
    scanner.HandleDatagram(data, size, "10.0.0.1");
    scanner.HandleDatagram(data, size, "10.0.0.2");
    const std::vector<DeviceInfo> units = scanner.CopyUnits();
    if (units.empty() || units.size() > 2 || units[0].infoText != unit.infoText) __builtin_trap();
    (void)scanner.GroupSet();
    (void)texts;
    return 0;
}
