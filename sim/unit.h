// One emulated unit: its identity, configuration and status records in its own layout,
// stored profiles, flash memory with boot loader and application, and the answers it gives
// to every request of the USB and LAN links.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/datagram.h"
#include "sim/layouts.h"

namespace zbrv::sim {

enum class Link : uint8_t { Usb, Lan };
enum class Transport : uint8_t { Usb, Udp };

// The code a unit stores for "no password" (and that clears a password when sent).
inline constexpr uint32_t kEmptyPasswordCode = 0x5C3E91A7u;

// Misbehaviour to emulate, per unit. Counts apply to every request that reaches the unit.
struct Faults {
    bool dropAll = false;          // no request is answered
    uint32_t dropEveryNth = 0;     // requests n, 2n, 3n, ... (counted from SetFaults) are not answered
    uint32_t dropNext = 0;         // the next N requests are not answered
    uint32_t delayMs = 0;          // answers leave this much later
    bool wrongEcho = false;        // command answers echo sub-command + 1
    uint8_t errorStatus = 0;       // command answers with a status, and LAN acknowledges, report
                                   // this one (the request itself still takes effect)
    bool unknownCommand = false;   // every command frame is answered 'u'
    bool shortAnswer = false;      // answers lose their last byte (USB: 64-byte reads)
    bool longAnswer = false;       // datagram answers carry one byte more than their frame says
    bool wrongAnswerType = false;  // UDP: a foreign packet type; USB: another family's answer letter
    uint8_t valueHighBits = 0;     // set into bits 8..11 of byte reads ('F' 3, 9), 16..19 of word reads ('F' 4)
    // A poor LAN, drawn from `seed` so that a failing run can be repeated (LAN requests only).
    // Of the exchanges that `lossPercent` loses, half lose the request (the unit never sees
    // it) and half the answer (the unit acted on the request).
    uint8_t lossPercent = 0;
    uint8_t duplicatePercent = 0;  // the answer goes out twice
    // The answer is held back and goes out, to the sender of the unit's next request, just
    // before the answer to that request (a late datagram that arrives while the next
    // exchange waits).
    uint8_t stalePercent = 0;
    uint32_t seed = 1;
    // The unit restarts (as after a reboot command) right after taking this many parameter
    // writes, counted from the start or from SetFaults; 0: never.
    uint32_t rebootAfterWrites = 0;
    // A protected unit ignores requests with another password code instead of answering them
    // with the protected packet type (info requests still get their protected answer).
    bool ignoreWrongPassword = false;
};

struct LoggedRequest {
    Transport transport = Transport::Usb;
    uint8_t packetType = 0;      // the datagram's packet type; kPacketCommand for USB reports (the same frame)
    std::vector<uint8_t> bytes;  // the whole datagram, or the 64-byte frame of a report
    bool dropped = false;        // a fault knob swallowed it
};

struct SecondaryProcessor {
    bool present = false;
    uint16_t version = 0;
    std::array<uint8_t, 2> deviceId{0x23, 0x41};
};

// One entry of a unit's "setup": bytes put into a section of its configuration record
// before it starts, or the size the unit reports for a section ("m_Option.size").
struct SetupWrite {
    std::string path;     // as the units file names it, for messages
    uint8_t entry = 0;    // table entry index of the section
    uint16_t offset = 0;  // from the section's start (its size field is offset 0)
    std::vector<uint8_t> bytes;
    std::optional<uint16_t> sectionSize;  // set: the section's size instead of bytes
};

// Everything that describes a unit before it starts (the units file holds the same).
struct UnitSpec {
    std::string label;  // shown by the executable and in errors
    Link link = Link::Lan;
    std::string preset = "current";            // layout preset (layouts.h)
    std::optional<RecordLayout> setupLayout;   // replaces the preset's configuration layout
    std::optional<RecordLayout> statusLayout;  // replaces the preset's status layout
    // Changes to the configuration layout after that: sections appended behind the record
    // (entry and size; presence-only sections such as the DCF reader, entry 16) and entries
    // left out (a unit without m_Ethernet, entry 14).
    std::vector<SectionPlacement> addSections;
    std::vector<uint8_t> dropSections;
    // Field values and section sizes set before the unit starts, in order (after the
    // layout changes above; the stored factory settings hold them too).
    std::vector<SetupWrite> setup;
    std::array<uint8_t, 6> mac{};
    uint8_t mode = 2;            // mode byte of the info header (2 = display)
    uint8_t product = 64;        // m_Konst byte 5, flash head byte 13, PRODUCT
    uint16_t firmware = 0x0311;  // major * 256 + minor
    uint16_t bootRom = 0x8C4E;
    // Info-text pairs (MODE, GROUP, SYSNAME, DNSNAME, TIMER1, ...). The text goes out as
    // PRODUCT, MODE, GROUP, FIRMWARE, SYSNAME, DNSNAME, IP, then the other pairs in order;
    // PRODUCT and FIRMWARE come from the unit, IP from its address unless given, SYSNAME from
    // m_System's name (set from this pair), GROUP from the last group text command.
    std::vector<std::pair<std::string, std::string>> info;
    std::string password;    // empty: not protected
    bool scrambled = false;  // the info text goes out scrambled
    uint32_t restartDelayMs = 3000;
    bool startInBootLoader = false;
    bool profiles = true;  // stores profiles (older firmware does not)
    uint16_t usbProductId = 0x08CA;
    std::string usbProductString = "ZB/RV Unit";
    // false: opening the unit's HID device is refused with EACCES, as for a user the udev
    // rule does not cover.
    bool usbPermission = true;
    uint32_t bootApplicationStart = 0x00103000;  // the head of the application at 0x103010
    // false: only the boot loader answers 'E' 38 (the application does not know it)
    bool applicationTellsBootStart = true;
    uint32_t chipId = 0x05000A3Cu;  // bits 8..11 = 0xA: 512 KiB in one bank
    SecondaryProcessor secondary;
    Faults faults;
};

// What the unit did, apart from its records.
struct UnitState {
    bool present = true;  // false while it restarts
    bool inBootLoader = false;
    uint16_t firmwareVersion = 0;  // as 'E' 10 answers (bit 15 in the boot loader)
    std::string group;             // the GROUP value of the info text
    uint32_t passwordCode = 0;     // 0: not protected
    bool identifying = false;
    bool testRoutine = false;
    bool updateIndication = false;
    bool readWrite = false;  // file system set to read/write
    int lastGpiTrigger = -1;
    int lastFunctionKey = -1;
    std::array<int, 6> utc{};  // day, month, year, hour, minute, second of the last 'G' 30
    uint32_t restarts = 0;
    uint8_t activeProfile = 0;  // m_Head byte 7
    bool secondaryUpdateMode = false;
    uint16_t secondaryVersion = 0;
};

// Answers to one request: what goes back (several reports for the screenshot stream) and
// how long after the request.
struct Reply {
    std::vector<std::vector<uint8_t>> packets;
    uint32_t delayMs = 0;
};

// Checks a unit description (preset known, layouts valid, values in range); the text says what is wrong.
[[nodiscard]] bool CheckUnitSpec(const UnitSpec& unitSpec, std::string& error);

// Thread-safe: the USB backend and the UDP server call it from their own threads.
class Unit {
public:
    // A unit description that fails CheckUnitSpec still makes a working unit: an unknown preset falls
    // back to "current", a broken layout to its preset's.
    explicit Unit(UnitSpec unitSpec);
    ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;
    // A unit in the same state as this one (records, flash, faults, log), with a lock of its
    // own; cheaper than building a unit from its description.
    std::unique_ptr<Unit> Clone() const;

    // A USB output report's frame (the bytes after the report ID).
    Reply HandleReport(const uint8_t* frame, size_t length);
    // A datagram that arrived on the unit's port.
    Reply HandleDatagram(const uint8_t* datagram, size_t length);

    // Present on its link (false while it restarts; a finished restart takes effect here).
    bool Present();
    // Counts restarts; a USB handle opened before a restart is dead after it.
    uint32_t Generation();

    const UnitSpec& Spec() const;
    std::array<uint8_t, 6> Mac() const;
    // Host order: the IP value of the info text and the address settings in m_Ethernet.
    void SetAddress(uint32_t ipv4);
    uint32_t Address() const;
    std::string InfoText() const;  // as sent, before scrambling

    UnitState State();
    std::vector<uint8_t> ConfigRecord() const;
    std::vector<uint8_t> StatusRecord() const;
    // A stored profile's record (0: factory settings); empty when none is stored.
    std::vector<uint8_t> StoredProfile(uint8_t number) const;
    // Puts bytes into the section of table entry `entry`, from `offset` within it (the size
    // field is offset 0), as the unit's firmware would while it runs (the display-update
    // fields of the status m_System section, firmware/display_update_status.h); false, and
    // nothing written, when the unit has no such section or the bytes do not fit its
    // reported size.
    bool SetConfigBytes(size_t entry, size_t offset, const std::vector<uint8_t>& bytes);
    bool SetStatusBytes(size_t entry, size_t offset, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> ReadFlash(uint32_t address, size_t length) const;
    std::vector<uint8_t> ReadSecondary(uint32_t address, size_t length) const;

    Faults GetFaults() const;
    void SetFaults(const Faults& faults);
    // The latest requests that reached the unit (at most a few thousand are kept).
    std::vector<LoggedRequest> Requests() const;
    void ClearRequests();

    struct Impl;

private:
    explicit Unit(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zbrv::sim
