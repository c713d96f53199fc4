// USB units behind the simulated HID backend, driven with raw 65-byte reports: answer
// layouts, records, profiles, flash and the boot loader, restarts on a fake clock, faults.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/hid_backend.h"
#include "sim_requests.h"

namespace zbrv::sim {
namespace {

using namespace testing;

// The time-out for every Write and Read on a handle. On the fake clock, a lost answer advances
// time by exactly this much.
constexpr uint32_t kTimeoutMs = 1000;
// The restart delay given to each test unit. Restart checks that the unit is missing for exactly
// this many milliseconds.
constexpr uint32_t kRestartMs = 2500;

// The values set here are checked later. Product 64 and firmware 0x0311 show up in 'E' 10 and in
// the flash head. SYSNAME "Desk" is why loading the factory settings leaves 'D' at the name.
UnitSpec UsbSpec(const char* preset = "current") {
    UnitSpec unitSpec;
    unitSpec.label = "usb";
    unitSpec.link = Link::Usb;
    unitSpec.preset = preset;
    unitSpec.mac = {2, 0x5A, 0x42, 0, 1, 9};
    unitSpec.product = 64;
    unitSpec.firmware = 0x0311;
    unitSpec.restartDelayMs = kRestartMs;
    unitSpec.info = {{"SYSNAME", "Desk"}};
    return unitSpec;
}

// The fake clock is installed for the fixture's lifetime, so time-outs, delays and restarts move
// it forward instead of waiting. The clock is declared before the bus and the handle.
class UsbUnit : public ::testing::Test {
protected:
    // Plug adds the unit to the bus and opens it. Reopen is also needed after each restart,
    // because handles opened before a restart no longer work.
    void Plug(UnitSpec unitSpec) {
        unit = std::make_shared<Unit>(std::move(unitSpec));
        bus.AddUnit(unit);
        Reopen();
    }
    void Reopen() { handle = bus.Open(bus.PathOf(unit)); }

    // Writes one report holding `frame`; returns the bytes Read gave (report ID first).
    Bytes Ask(const Bytes& frame) {
        // Byte 0 of the 65-byte report is the report ID, left at 0, and the frame follows it. The
        // write must take all 65 bytes.
        uint8_t report[65]{};
        std::copy(frame.begin(), frame.end(), report + 1);
        EXPECT_EQ(handle->Write(report, sizeof report, kTimeoutMs), 65);
        return Read();
    }
    Bytes Read() {
        uint8_t report[65]{};
        // A failed or timed-out read gives a negative count, which becomes an empty Bytes.
        const int n = handle->Read(report, sizeof report, kTimeoutMs);
        return Bytes(report, report + std::max(n, 0));
    }
    // The answer frame of a full report (bytes after the report ID).
    Bytes Answer(const Bytes& frame) {
        // A short or missing report gives an empty frame after the failed size check, so tests
        // that then index into the answer depend on that check passing.
        const Bytes report = Ask(frame);
        EXPECT_EQ(report.size(), 65u);
        return report.size() > 1 ? Bytes(report.begin() + 1, report.end()) : Bytes{};
    }

    platform::FakeClock clock;
    platform::ScopedClock useClock{clock};
    SimHidBackend bus;
    std::shared_ptr<Unit> unit;
    std::unique_ptr<platform::HidDeviceHandle> handle;
};

// Units are listed in the order they were added, followed by the decoys. A decoy on the path
// "sim-usb:0" with usage 2 is a separate entry from unit 0's usage-1 entry. A decoy opens, but
// writes to it fail with -1, and an unknown path opens as nullptr. After RemoveUnit, the list
// shrinks by one and the handle still held for that unit fails.
TEST_F(UsbUnit, ListsUnitsAsUnitInterfacesAndDecoysAsTheyAre) {
    Plug(UsbSpec());
    UnitSpec second = UsbSpec("old");
    second.usbProductId = 0x08CD;
    second.usbProductString = "ZB/RV Clock";
    auto other = std::make_shared<Unit>(second);
    bus.AddUnit(other);
    bus.AddDecoy({"sim-usb:0", 0x16C0, 0x08CA, 0xFF00, 2});  // a second collection of unit 0
    bus.AddDecoy({"decoy:keyboard", 0x046D, 0xC31C, 0x0001, 6});

    const auto entries = bus.Enumerate();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, "sim-usb:0");
    EXPECT_EQ(entries[0].vendorId, 0x16C0);
    EXPECT_EQ(entries[0].productId, 0x08CA);
    EXPECT_EQ(entries[0].usagePage, 0xFF00);
    EXPECT_EQ(entries[0].usage, 1);
    EXPECT_EQ(entries[1].productId, 0x08CD);
    EXPECT_EQ(entries[2].usage, 2);
    EXPECT_EQ(entries[3].vendorId, 0x046D);

    auto clockHandle = bus.Open(bus.PathOf(other));
    std::string product;
    ASSERT_TRUE(clockHandle->GetProductString(product));
    EXPECT_EQ(product, "ZB/RV Clock");
    // A decoy opens but never answers.
    auto decoy = bus.Open("decoy:keyboard");
    ASSERT_NE(decoy, nullptr);
    uint8_t report[65]{};
    EXPECT_EQ(decoy->Write(report, sizeof report, kTimeoutMs), -1);
    EXPECT_EQ(bus.Open("nowhere"), nullptr);

    bus.RemoveUnit(other);
    EXPECT_EQ(bus.Enumerate().size(), 3u);
    EXPECT_EQ(clockHandle->Write(report, sizeof report, kTimeoutMs), -1);
}

// An 'E' answer starts with a length byte, the lower-case letter, the sub-command and a status
// byte, followed by results from byte 4. Values are little-endian: version 0x0311 comes back as
// 0x11, 0x03. 'E' 36 reads memory at a 4-byte little-endian address for a count given in its fifth
// byte.
TEST_F(UsbUnit, AnswersTheEFamilyWithEchoStatusAndResults) {
    UnitSpec unitSpec = UsbSpec();
    unitSpec.bootRom = 0x8C4E;
    Plug(unitSpec);
    const Bytes version = Answer(Frame('E', 10));
    EXPECT_EQ(Bytes(version.begin(), version.begin() + 6), (Bytes{6, 'e', 10, 0, 0x11, 0x03}));
    const Bytes boot = Answer(Frame('E', 22));
    EXPECT_EQ(Bytes(boot.begin(), boot.begin() + 6), (Bytes{6, 'e', 22, 0, 0x4E, 0x8C}));
    const Bytes delay = Answer(Frame('E', 39));
    EXPECT_EQ(Get32(delay, 4), kRestartMs);
    const Bytes start = Answer(Frame('E', 38));
    EXPECT_EQ(Get32(start, 4), 0x00103000u);
    EXPECT_EQ(Answer(Frame('E', 17))[4], 0) << "the application runs";
    const Bytes chip = Answer(Frame('E', 36, {0x40, 0xF2, 0xFF, 0xFF, 4}));
    EXPECT_EQ(Get32(chip, 4), unitSpec.chipId);
    // The flash head: product code at byte 13, version at 14.
    const Bytes head = Answer(Frame('E', 36, {0x00, 0x30, 0x10, 0x00, 16}));
    EXPECT_EQ(head[4 + 13], 64);
    EXPECT_EQ(Get16(head, 4 + 14), 0x0311);
    // 'u' carries the request's length byte, letter and sub-command.
    const Bytes unknown = Answer(Frame('E', 99));
    EXPECT_EQ(Bytes(unknown.begin(), unknown.begin() + 5), (Bytes{5, 'u', 2, 'E', 99}));
    EXPECT_EQ(Answer(Frame('E', 36, {0, 0, 1, 0, 61}))[3], 3) << "more than a report holds";
    EXPECT_EQ(Answer(Frame('E', 48))[1], 'u') << "no secondary processor";
}

TEST_F(UsbUnit, ReadsAndWritesTheConfigurationByAddress) {
    Plug(UsbSpec());
    const Bytes size = Answer(Frame('F', 3, {53, 0}));
    EXPECT_EQ(Bytes(size.begin(), size.begin() + 5), (Bytes{5, 'f', 3, 30, 0})) << "m_Head size byte";
    EXPECT_EQ(Get16(Answer(Frame('F', 3, {0xFF, 0x0F})), 3), 0x100) << "outside the record";
    EXPECT_EQ(Get16(Answer(Frame('F', 4, {4, 0})), 3), 2013) << "m_Size1 as a word";
    EXPECT_EQ(Answer(Frame('F', 4, {4, 0}))[0], 6) << "u24 answer";

    // m_System.name at 1716 + 1: block write, then block read.
    const Bytes name{'L', 'o', 'b', 'b', 'y', 0};
    // 'F' 19 writes the data after the address. The name lands in the record at 1717, and the
    // unit's info text follows the record, so SYSNAME becomes "Lobby".
    EXPECT_EQ(Answer(WithData(Frame('F', 19, {Lo(1717), Hi(1717)}), name))[3], 0);
    const Bytes read = Answer(Frame('F', 12, {Lo(1717), Hi(1717), 6, 0}));
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 4), (Bytes{10, 'f', 12, 0}));
    EXPECT_EQ(Bytes(read.begin() + 4, read.begin() + 10), name);
    EXPECT_EQ(unit->ConfigRecord()[1717], 'L');
    EXPECT_NE(unit->InfoText().find("SYSNAME:Lobby"), std::string::npos);

    // The byte, word and long writes ('F' 6, 7, 8) store their values little-endian, as the record
    // reads below show.
    EXPECT_EQ(Answer(Frame('F', 6, {Lo(800 + 3), Hi(800 + 3), 0x5A}))[3], 0);
    EXPECT_EQ(Answer(Frame('F', 7, {Lo(1456), Hi(1456), 0x34, 0x12}))[3], 0);
    EXPECT_EQ(Answer(Frame('F', 8, {Lo(1460), Hi(1460), 1, 2, 3, 4}))[3], 0);
    EXPECT_EQ(unit->ConfigRecord()[803], 0x5A);
    EXPECT_EQ(Get16(unit->ConfigRecord(), 1456), 0x1234);
    EXPECT_EQ(Get32(unit->ConfigRecord(), 1460), 0x04030201u);

    // Status 2 refuses a write into the offset table. Status 1 refuses an address at or past the
    // end of the 2013-byte record, including a block read where 2000 + 20 runs past it. Status 3
    // refuses a block of more than 57 bytes.
    EXPECT_EQ(Answer(Frame('F', 6, {10, 0, 0}))[3], 2) << "the offset table is not writable";
    EXPECT_EQ(Answer(Frame('F', 6, {Lo(2013), Hi(2013), 0}))[3], 1) << "past the record";
    EXPECT_EQ(Answer(Frame('F', 12, {53, 0, 58, 0}))[3], 3) << "more than 57 bytes";
    EXPECT_EQ(Answer(Frame('F', 12, {Lo(2000), Hi(2000), 20, 0}))[3], 1);
    // Status memory: the head's magic.
    const Bytes status = Answer(Frame('F', 20, {52, 0, 12, 0}));
    EXPECT_EQ(status[3], 0);
    EXPECT_EQ(Get32(status, 4 + 4), 0x484F4C4Au);
    // 'F' 9 reads one status byte and, like 'F' 3, puts a 16-bit value at byte 3.
    EXPECT_EQ(Get16(Answer(Frame('F', 9, {Lo(140), Hi(140)})), 3), 122);
}

// SetStatusBytes and SetConfigBytes take an entry number, an offset within that entry's section
// and the bytes to write. Status entry 10's section is 20 bytes long, so offset 19 with 2 bytes
// (19 + 2 = 21) is refused, as is an entry with no section.
TEST_F(UsbUnit, FirmwareSideChangesShowInTheRecords) {
    Plug(UsbSpec());
    // Status entry 10 (record offset 24) at 336, 20 bytes: display-update fields from byte 1.
    EXPECT_TRUE(unit->SetStatusBytes(10, 1, {6, 0, 3, 3, 0, 4, 4, 0}));
    const Bytes read = Answer(Frame('F', 20, {Lo(336), Hi(336), 9, 0}));
    EXPECT_EQ(Bytes(read.begin() + 4, read.begin() + 13), (Bytes{20, 6, 0, 3, 3, 0, 4, 4, 0}));
    EXPECT_FALSE(unit->SetStatusBytes(10, 19, {1, 2})) << "past the section's size";
    EXPECT_FALSE(unit->SetStatusBytes(3, 0, {1})) << "no section at entry 3";
    // Config entry 2 is the m_System section, where the name sits at offset 1. Writing it changes
    // SYSNAME in the info text just as a USB write does.
    EXPECT_TRUE(unit->SetConfigBytes(2, 1, {'N', 'e', 'w', 0}));
    EXPECT_NE(unit->InfoText().find("SYSNAME:New"), std::string::npos);
}

// Clone copies the record, the flash and the request log. Afterwards, changes and requests on the
// copy leave the original untouched.
TEST_F(UsbUnit, ACloneStartsInTheSameStateAndGoesItsOwnWay) {
    Plug(UsbSpec());
    EXPECT_TRUE(unit->SetConfigBytes(2, 1, {'O', 'l', 'd', 0}));
    const std::unique_ptr<Unit> copy = unit->Clone();
    EXPECT_EQ(copy->ConfigRecord(), unit->ConfigRecord());
    EXPECT_EQ(copy->ReadFlash(0x103000, 600), unit->ReadFlash(0x103000, 600));
    EXPECT_NE(copy->ReadFlash(0x103000, 16), Bytes(16, 0xFF)) << "the image head is there";
    EXPECT_EQ(copy->Requests().size(), unit->Requests().size());

    EXPECT_TRUE(copy->SetConfigBytes(2, 1, {'N', 'e', 'w', 0}));
    const Bytes frame = Frame('E', 10);
    (void)copy->HandleReport(frame.data(), frame.size());
    EXPECT_NE(copy->InfoText().find("SYSNAME:New"), std::string::npos);
    EXPECT_NE(unit->InfoText().find("SYSNAME:Old"), std::string::npos) << "the original keeps its record";
    EXPECT_EQ(copy->Requests().size(), unit->Requests().size() + 1) << "and its own request log";
}

// 'G' 3 stores the live record as a profile and makes it active. Any later record write sets bit 7
// of the active profile (2 becomes 0x82). 'F' 22 reads from a stored profile: the address, a
// 16-bit count, then the profile number, with profile 0 meaning the factory settings. 'G' 4 loads
// a profile into the live record, and 'F' 23 sets the active profile number, where 7 is taken and
// 11 is refused.
TEST_F(UsbUnit, StoresLoadsAndReadsProfiles) {
    Plug(UsbSpec());
    const unsigned nameAt = 1717;
    EXPECT_EQ(Answer(WithData(Frame('F', 19, {Lo(nameAt), Hi(nameAt)}), {'O', 'n', 'e', 0}))[3], 0);
    EXPECT_EQ(Answer(Frame('G', 3, {2}))[3], 0) << "store as profile 2";
    EXPECT_EQ(unit->State().activeProfile, 2);
    EXPECT_EQ(Answer(WithData(Frame('F', 19, {Lo(nameAt), Hi(nameAt)}), {'T', 'w', 'o', 0}))[3], 0);
    EXPECT_EQ(unit->State().activeProfile, 0x82) << "a change marks the active profile as modified";

    EXPECT_EQ(Answer(Frame('F', 22, {Lo(nameAt), Hi(nameAt), 3, 0, 2}))[4], 'O') << "stored copy";
    EXPECT_EQ(Answer(Frame('F', 12, {Lo(nameAt), Hi(nameAt), 3, 0}))[4], 'T') << "live record";
    const Bytes never = Answer(Frame('F', 22, {7, 0, 2, 0, 5}));
    EXPECT_EQ(Bytes(never.begin() + 3, never.begin() + 6), (Bytes{0, 0, 0})) << "unstored profile reads empty";
    EXPECT_EQ(Answer(Frame('F', 22, {7, 0, 2, 0, 0}))[4], 53) << "factory settings: the head entry";

    EXPECT_EQ(Answer(Frame('G', 4, {2}))[3], 0);
    EXPECT_EQ(unit->ConfigRecord()[nameAt], 'O');
    EXPECT_EQ(Answer(Frame('G', 4, {5}))[3], 3) << "nothing stored there";
    EXPECT_EQ(Answer(Frame('G', 4, {0}))[3], 0) << "factory settings";
    EXPECT_EQ(unit->ConfigRecord()[nameAt], 'D');
    EXPECT_EQ(Answer(Frame('F', 23, {7}))[3], 0);
    EXPECT_EQ(unit->State().activeProfile, 7);
    EXPECT_EQ(Answer(Frame('F', 23, {11}))[3], 3);
}

// With profiles turned off, 'F' 22 is an unknown command: the 'u' answer carries the request's
// length 7. 'G' 3 fails with status 3.
TEST_F(UsbUnit, OldFirmwareKnowsNoStoredProfiles) {
    UnitSpec unitSpec = UsbSpec("old");
    unitSpec.profiles = false;
    Plug(unitSpec);
    const Bytes answer = Answer(Frame('F', 22, {7, 0, 2, 0, 0}));
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 5), (Bytes{5, 'u', 7, 'F', 22}));
    EXPECT_EQ(Answer(Frame('G', 3, {1}))[3], 3);
}

// 'G' 30 takes day, month, a little-endian year, then hour, minute and second; day 32 is refused
// with status 3. 'G' 33 takes a little-endian 16-bit key, so 0x34, 0x12 becomes 0x1234.
TEST_F(UsbUnit, GCommandsChangeTheUnitsState) {
    Plug(UsbSpec());
    EXPECT_EQ(Answer(Frame('G', 20, {1}))[3], 0);
    EXPECT_EQ(Answer(Frame('G', 30, {24, 12, Lo(2026), Hi(2026), 23, 59, 58}))[3], 0);
    EXPECT_EQ(Answer(Frame('G', 30, {32, 12, Lo(2026), Hi(2026), 0, 0, 0}))[3], 3);
    EXPECT_EQ(Answer(Frame('G', 31, {3}))[3], 0);
    EXPECT_EQ(Answer(Frame('G', 32, {1}))[3], 0);
    EXPECT_EQ(Answer(Frame('G', 33, {0x34, 0x12}))[3], 0);
    const UnitState state = unit->State();
    EXPECT_TRUE(state.testRoutine);
    EXPECT_EQ(state.utc, (std::array<int, 6>{24, 12, 2026, 23, 59, 58}));
    EXPECT_EQ(state.lastGpiTrigger, 3);
    EXPECT_TRUE(state.updateIndication);
    EXPECT_EQ(state.lastFunctionKey, 0x1234);
}

// One request produces several reports. Byte 2 of each report is its chunk length, at most 56, and
// the data follows from byte 3. A zero length ends the picture. At most 10 reports are read. The
// result must be a BMP: "BM", then the file size at offset 2 equal to the bytes received, and at
// least the 54 bytes of its headers.
TEST_F(UsbUnit, ScreenshotComesAsChunksEndedByAnEmptyOne) {
    Plug(UsbSpec());
    uint8_t request[65]{};
    const Bytes frame = Frame('G', 34);
    std::copy(frame.begin(), frame.end(), request + 1);
    ASSERT_EQ(handle->Write(request, sizeof request, kTimeoutMs), 65);
    Bytes picture;
    for (int i = 0; i < 10; ++i) {
        const Bytes report = Read();
        ASSERT_EQ(report.size(), 65u);
        const uint8_t n = report[2];
        ASSERT_LE(n, 56);
        if (n == 0) break;
        picture.insert(picture.end(), report.begin() + 3, report.begin() + 3 + n);
    }
    ASSERT_GE(picture.size(), 54u);
    EXPECT_EQ(picture[0], 'B');
    EXPECT_EQ(picture[1], 'M');
    EXPECT_EQ(Get32(picture, 2), picture.size());
    EXPECT_EQ(Read().size(), 0u) << "nothing after the end chunk";
}

class UsbFlash : public UsbUnit {
protected:
    // The page is a 16-byte head followed by 240 data bytes, 256 bytes in all. The head holds a
    // CRC-32 of the data at bytes 0..3 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, no
    // final inversion), the data length at 4, a 1 at 12, product 64 at 13 and the version at
    // 14..15, all little-endian.
    Bytes Image(uint16_t version) {
        Bytes data(240);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x30 + i);
        uint32_t crc = 0xFFFFFFFFu;
        for (uint8_t b : data) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        Bytes page{B(crc, 0), B(crc, 1), B(crc, 2), B(crc, 3), 240, 0,  0,           0,
                   0,         0,         0,         0,         1,   64, Lo(version), Hi(version)};
        page.insert(page.end(), data.begin(), data.end());
        return page;
    }
    // One page the way the configurator sends it: 'E' 8 blocks of 52, then 'E' 9.
    void Program(uint32_t address, const Bytes& page) {
        // A 256-byte page goes out as blocks at offsets 0, 52, 104, 156 and 208, with the last
        // block holding 48 bytes. 'E' 9 then writes the collected buffer to flash at the given
        // 32-bit address.
        for (unsigned offset = 0; offset < page.size(); offset += 52) {
            const size_t n = std::min<size_t>(52, page.size() - offset);
            Bytes block(page.begin() + offset, page.begin() + offset + n);
            EXPECT_EQ(Answer(WithData(Frame('E', 8, {Lo(offset), Hi(offset)}), block))[3], 0) << offset;
        }
        EXPECT_EQ(Answer(Frame('E', 9, {B(address, 0), B(address, 1), B(address, 2), B(address, 3)}))[3], 0);
    }
    // Sends a start command, checks that the unit is gone for its restart delay and back after.
    void Restart(uint8_t sub) {
        // A start command is answered before the unit goes away. For kRestartMs - 1 ms it is
        // missing from the list and old handles fail. At exactly kRestartMs it is listed again,
        // but a handle from before the restart still fails until Reopen.
        const Bytes answer = Answer(Frame('E', sub));
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), (Bytes{4, 'e', sub, 0}));
        EXPECT_TRUE(bus.Enumerate().empty());
        uint8_t report[65]{};
        EXPECT_EQ(handle->Write(report, sizeof report, kTimeoutMs), -1);
        EXPECT_EQ(handle->Read(report, sizeof report, kTimeoutMs), -1) << "a vanished device";
        clock.Advance(kRestartMs - 1);
        EXPECT_TRUE(bus.Enumerate().empty());
        clock.Advance(1);
        ASSERT_EQ(bus.Enumerate().size(), 1u);
        EXPECT_EQ(handle->Write(report, sizeof report, kTimeoutMs), -1) << "a handle from before the restart";
        Reopen();
    }
};

TEST_F(UsbFlash, ProgramsANewApplicationThroughTheBootLoader) {
    Plug(UsbSpec());
    const Bytes page = Image(0x0C05);
    // Status 2: blocks can only be programmed while the unit is in its boot loader.
    EXPECT_EQ(Answer(WithData(Frame('E', 8, {0, 0}), {1, 2, 3}))[3], 2) << "no programming while the application runs";

    Restart(20);
    // 'E' 20 enters the boot loader, which reports the version with bit 15 set: 0x0311 | 0x8000 =
    // 0x8311. There is no record there either, so 'F' 3 gives the 0x100 miss.
    EXPECT_EQ(Get16(Answer(Frame('E', 10)), 4), 0x8311) << "bit 15: boot loader";
    EXPECT_TRUE(unit->State().inBootLoader);
    EXPECT_EQ(Answer(Frame('F', 3, {53, 0}))[4], 1) << "no configuration record in the boot loader";

    Program(0x00103000, page);
    EXPECT_EQ(unit->ReadFlash(0x00103000, 256), page);
    // 0x103034 is 0x103000 + 52, so this 52-byte read must match page bytes 52..103.
    const Bytes back = Answer(Frame('E', 36, {0x34, 0x30, 0x10, 0x00, 52}));
    EXPECT_EQ(Bytes(back.begin() + 4, back.begin() + 56), Bytes(page.begin() + 52, page.begin() + 104));
    EXPECT_EQ(Answer(Frame('E', 17))[4], 1) << "checksum of the new application is right";
    EXPECT_EQ(Answer(Frame('E', 9, {0x00, 0x00, 0x10, 0x00}))[3], 1) << "the boot loader's own area";
    // A block at offset 250 with 10 bytes ends at 260, past the programming buffer, and gets
    // status 3.
    EXPECT_EQ(Answer(WithData(Frame('E', 8, {Lo(250), Hi(250)}), Bytes(10, 0)))[3], 3) << "past the buffer";

    // 'E' 19 starts the checked application. It now reports the version from the programmed head,
    // and m_Head at 53 holds that version at byte 5.
    Restart(19);
    EXPECT_EQ(Get16(Answer(Frame('E', 10)), 4), 0x0C05);
    EXPECT_EQ(Get16(unit->ConfigRecord(), 53 + 5), 0x0C05) << "m_Head carries the running version";
    EXPECT_EQ(unit->State().restarts, 2u);
}

// Flipping data byte 4 (page byte 20) breaks the CRC in the head. 'E' 17 then reports 0, and 'E'
// 19 leaves the unit in its boot loader, with bit 15 still set in the version.
TEST_F(UsbFlash, ABrokenApplicationKeepsTheUnitInItsBootLoader) {
    Plug(UsbSpec());
    Restart(20);
    Bytes page = Image(0x0C05);
    page[20] ^= 0xFF;  // data no longer matches the head's checksum
    Program(0x00103000, page);
    EXPECT_EQ(Answer(Frame('E', 17))[4], 0);
    Restart(19);
    EXPECT_TRUE(unit->State().inBootLoader);
    EXPECT_EQ(Get16(Answer(Frame('E', 10)), 4) & 0x8000, 0x8000);
}

// 'E' 23 restarts into the application with the version it had before.
TEST_F(UsbFlash, RebootComesBackInTheApplication) {
    Plug(UsbSpec());
    Restart(23);
    EXPECT_FALSE(unit->State().inBootLoader);
    EXPECT_EQ(Get16(Answer(Frame('E', 10)), 4), 0x0311);
}

// 'E' 41 fails with status 4 until 'E' 46 has put the secondary processor into update mode. 'E' 44
// takes a 32-bit address, a 16-bit count and exactly that many data bytes; a count that does not
// match the data gets status 3. After 'E' 47, the written bytes can be read back with
// ReadSecondary.
TEST_F(UsbFlash, SecondaryProcessorNeedsItsUpdateMode) {
    UnitSpec unitSpec = UsbSpec();
    unitSpec.secondary = {true, 0x0300, {0x23, 0x41}};
    Plug(unitSpec);
    EXPECT_EQ(Get16(Answer(Frame('E', 48)), 4), 0x0300);
    EXPECT_EQ(Answer(Frame('E', 41))[3], 4) << "not in update mode";
    EXPECT_EQ(Answer(Frame('E', 46))[3], 0);
    const Bytes id = Answer(Frame('E', 41));
    EXPECT_EQ(Bytes(id.begin(), id.begin() + 6), (Bytes{6, 'e', 41, 0, 0x23, 0x41}));
    EXPECT_EQ(Answer(Frame('E', 45, {0xFF, 0xFF}))[3], 0) << "mass erase";
    EXPECT_EQ(Answer(Frame('E', 44, {0x00, 0x10, 0, 0, 3, 0, 7, 8, 9}))[3], 0);
    EXPECT_EQ(Answer(Frame('E', 44, {0x00, 0x10, 0, 0, 3, 0, 7}))[3], 3) << "count and data differ";
    EXPECT_EQ(Answer(Frame('E', 47))[3], 0);
    EXPECT_EQ(unit->ReadSecondary(0x1000, 3), (Bytes{7, 8, 9}));
    EXPECT_EQ(Get16(Answer(Frame('E', 48)), 4), 0x0311) << "the written image belongs to the application";
}

// One fault setting and the first bytes of the answer to 'E' 39 it must produce.
struct UsbFaultCase {
    const char* name;
    Faults faults;
    Bytes expected;  // the first five answer bytes to 'E' 39; empty: no answer
};

class UsbFaults : public UsbUnit, public ::testing::WithParamInterface<UsbFaultCase> {};

// An expected answer that is empty means no report at all, and the read must cost exactly the
// time-out on the fake clock.
TEST_P(UsbFaults, ShowInTheAnswerToOneRequest) {
    Plug(UsbSpec());
    unit->SetFaults(GetParam().faults);
    const uint64_t before = clock.NowMs();
    const Bytes report = Ask(Frame('E', 39));
    if (GetParam().expected.empty()) {
        EXPECT_TRUE(report.empty());
        EXPECT_EQ(clock.NowMs() - before, kTimeoutMs) << "a lost answer costs the time-out";
        return;
    }
    ASSERT_EQ(report.size(), 65u);
    EXPECT_EQ(Bytes(report.begin() + 1, report.begin() + 1 + GetParam().expected.size()), GetParam().expected);
}

// A normal 'E' 39 answer is 8 bytes long: the 4-byte head plus the 32-bit delay. wrongEcho changes
// the sub-command to 40. errorStatus keeps only the 4-byte head, with status 5. wrongAnswerType
// answers with 'f' in place of 'e'.
INSTANTIATE_TEST_SUITE_P(
    Knobs, UsbFaults,
    ::testing::Values(UsbFaultCase{"dropAll", {.dropAll = true}, {}}, UsbFaultCase{"dropNext", {.dropNext = 1}, {}},
                      UsbFaultCase{"wrongEcho", {.wrongEcho = true}, {8, 'e', 40, 0}},
                      UsbFaultCase{"errorStatus", {.errorStatus = 5}, {4, 'e', 39, 5}},
                      UsbFaultCase{"unknownCommand", {.unknownCommand = true}, {5, 'u', 2, 'E', 39}},
                      UsbFaultCase{"wrongAnswerType", {.wrongAnswerType = true}, {8, 'f', 39, 0}}),
    [](const ::testing::TestParamInfo<UsbFaultCase>& param) { return std::string(param.param.name); });

// Counting starts when the fault is set, so with a setting of 2 the second of three requests is
// dropped. The log still records every request, including the dropped one, and stores the frame
// without the report ID: 2, 'E', 10.
TEST_F(UsbUnit, DropEveryNthCountsFromWhenItWasSet) {
    Plug(UsbSpec());
    unit->SetFaults({.dropEveryNth = 2});
    EXPECT_EQ(Ask(Frame('E', 10)).size(), 65u);
    EXPECT_EQ(Ask(Frame('E', 10)).size(), 0u);
    EXPECT_EQ(Ask(Frame('E', 10)).size(), 65u);
    const auto log = unit->Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].transport, Transport::Usb);
    EXPECT_EQ(log[1].packetType, kPacketCommand);
    EXPECT_TRUE(log[1].dropped);
    EXPECT_EQ(Bytes(log[1].bytes.begin(), log[1].bytes.begin() + 3), (Bytes{2, 'E', 10}));
}

// valueHighBits = 1 sets the bit just above the value's width. The byte 30 becomes 0x011E, the
// status byte 12 becomes 0x010C, and the 24-bit word 2013 (0x7DD) becomes 0x107DD.
TEST_F(UsbUnit, HighBitsMakeByteAndWordReadsOutOfRange) {
    Plug(UsbSpec());
    unit->SetFaults({.valueHighBits = 1});
    EXPECT_EQ(Get16(Answer(Frame('F', 3, {53, 0})), 3), 0x011E) << "m_Head size 30 with bit 8";
    EXPECT_EQ(Get16(Answer(Frame('F', 9, {52, 0})), 3), 0x010C);
    const Bytes word = Answer(Frame('F', 4, {4, 0}));
    EXPECT_EQ(Get32(Bytes{word[3], word[4], word[5], 0}, 0), 0x107DDu) << "2013 with bit 16";
}

TEST_F(UsbUnit, ShortAnswersAreOneByteShortOfAReport) {
    Plug(UsbSpec());
    unit->SetFaults({.shortAnswer = true});
    // The short answer is 64 bytes including the report ID, one byte less than a full report.
    EXPECT_EQ(Ask(Frame('E', 10)).size(), 64u);
}

// A 300 ms delay is shorter than the time-out: the answer still comes and the clock moves 300 ms.
// A 1500 ms delay is longer: the read times out after 1000 ms and the answer stays queued. The
// next Read returns it, with sub-command 39 at report byte 3.
TEST_F(UsbUnit, LateAnswersCostTheirDelayOrStayQueuedPastTheTimeOut) {
    Plug(UsbSpec());
    unit->SetFaults({.delayMs = 300});
    uint64_t before = clock.NowMs();
    EXPECT_EQ(Ask(Frame('E', 10)).size(), 65u);
    EXPECT_EQ(clock.NowMs() - before, 300u);

    unit->SetFaults({.delayMs = 1500});
    before = clock.NowMs();
    EXPECT_EQ(Ask(Frame('E', 39)).size(), 0u);
    EXPECT_EQ(clock.NowMs() - before, kTimeoutMs);
    const Bytes late = Read();
    ASSERT_EQ(late.size(), 65u);
    EXPECT_EQ(late[3], 39) << "the stale answer is the next one read";
}

}  // namespace
}  // namespace zbrv::sim
