// What a unit offers over the link it is reached by: parameter ranges, field and block
// writes, whole records, flash and start commands, and the unit commands. One object per
// attached unit, chosen when the unit is attached: USB (command frames in HID reports) or
// Ethernet (UDP datagrams to port 8051); with no unit attached, a link that reaches none.
// Every operation leaves its text in Error().
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/command_protocol.h"
#include "link/device_info.h"
#include "link/hid_port.h"
#include "link/parameter_access.h"
#include "link/record_transfer.h"
#include "link/unit_commands.h"

namespace zbrv {

enum class LinkType : uint8_t { Hid = 0, Ethernet = 1, None = 2 };

// Left by an operation that the link cannot carry (the unit is never asked).
inline constexpr const char* kNotOnThisLink = "(unknown)";
// Left by every question and command while no unit is attached.
inline constexpr const char* kNoUnitAttached = "No unit is connected.";

// Where one field write lands. A USB unit is addressed through its section's address and
// size field; a LAN unit by the field's place in the program's record, which the link
// translates through the unit's own table.
struct FieldTarget {
    FieldPlace place;
    uint16_t recordOffset = 0;
};

class UnitLink {
public:
    virtual ~UnitLink() = default;
    UnitLink(const UnitLink&) = delete;
    UnitLink& operator=(const UnitLink&) = delete;

    virtual LinkType Type() const = 0;
    const std::string& Error() const { return error_; }
    void SetError(std::string text) { error_ = std::move(text); }
    // The LAN unit's record; empty on USB.
    DeviceInfo& Info() { return info_; }
    const DeviceInfo& Info() const { return info_; }

    // USB: the unit answered its identification; Ethernet: its record was read.
    virtual bool Connected() const = 0;
    virtual void SetConnected(bool connected) = 0;

    // ---- identity -------------------------------------------------------------------------
    [[nodiscard]] virtual bool Identify() = 0;
    // USB: 'E' 10. Ethernet: the FIRMWARE value of the unit's record.
    [[nodiscard]] virtual bool GetFirmwareVersion(uint16_t& version) = 0;
    // USB: from the flash head. Ethernet: the PRODUCT value of the unit's record.
    [[nodiscard]] virtual bool ReadProductCode(uint8_t& code) = 0;

    // ---- configuration and status memory --------------------------------------------------
    // Bytes start..end-1 between `dst`/`src` and unit address `address` + start. On Ethernet
    // the address is a place in the program's record, translated by the unit's table.
    [[nodiscard]] virtual bool GetRange(uint8_t* dst, uint16_t address, size_t end, size_t start) = 0;
    // The same from stored configuration `selector` (USB only).
    [[nodiscard]] virtual bool GetStoredRange(uint8_t* dst, uint16_t address, size_t end, size_t start,
                                              uint8_t selector) = 0;
    [[nodiscard]] virtual bool SetRange(const uint8_t* src, uint16_t address, size_t end, size_t start) = 0;
    // Status memory (USB only; a LAN unit gives its status as a whole record).
    [[nodiscard]] virtual bool GetStatRange(uint8_t* dst, uint16_t address, size_t end, size_t start) = 0;
    [[nodiscard]] virtual bool GetStatByte(uint16_t address, uint8_t& value) = 0;
    // One field: `size` (1, 2 or 4) low bytes of `value`; a run of bytes.
    [[nodiscard]] virtual bool SetParameter(uint32_t value, size_t size, const FieldTarget& target) = 0;
    [[nodiscard]] virtual bool SetBlock(const uint8_t* data, size_t length, const FieldTarget& target) = 0;

    // ---- whole records (Ethernet only) ----------------------------------------------------
    // The control request a LAN unit expects before a connection; no answer is awaited.
    virtual void SendBeforeConnect() {}
    // Asks the unit for its info answer again and keeps it in Info().
    [[nodiscard]] virtual bool RefreshInfo();
    [[nodiscard]] virtual bool ReadWholeRecord(std::span<const uint8_t> defaultRecord, std::span<uint8_t> image);
    virtual RecordReadResult ReadStoredRecord(uint8_t selector, std::span<const uint8_t> defaultRecord,
                                              std::span<uint8_t> image);
    [[nodiscard]] virtual bool ReadWholeStatus(std::span<const uint8_t> defaultStatus, std::span<uint8_t> image);
    // The unit's record as it sent it.
    [[nodiscard]] virtual bool ReadRawRecord(std::span<const uint8_t> defaultRecord, std::vector<uint8_t>& record);

    // ---- command frames --------------------------------------------------------------------
    // Runs one command transaction on the link's command protocol (USB: the HID protocol;
    // Ethernet: a command port made for this transaction).
    [[nodiscard]] virtual bool RunCommand(const std::function<bool(CommandProtocol&)>& operation) = 0;
    [[nodiscard]] virtual bool GetBootRomVersion(uint32_t& version) = 0;
    [[nodiscard]] virtual bool StartApplication() = 0;
    [[nodiscard]] virtual bool StartBootLoader() = 0;
    [[nodiscard]] virtual bool Reboot() = 0;

    // ---- unit commands ---------------------------------------------------------------------
    [[nodiscard]] virtual bool StoreProfile(uint8_t number) = 0;
    [[nodiscard]] virtual bool LoadProfile(uint8_t number) = 0;
    // Makes profile 1..10 the active one. A LAN unit has no command for it: `profileField`
    // names the active-profile byte of its record, which is written instead.
    [[nodiscard]] virtual bool SetProfileNumber(uint8_t number, const FieldTarget& profileField) = 0;
    [[nodiscard]] virtual bool DoTestroutine(uint8_t test) = 0;
    [[nodiscard]] virtual bool DoSetUtc(uint8_t day, uint8_t month, uint16_t year, uint8_t hour, uint8_t minute,
                                        uint8_t second);
    [[nodiscard]] virtual bool DoGpiTrigger(uint8_t input) = 0;
    [[nodiscard]] virtual bool UpdateIndication(uint8_t on) = 0;
    [[nodiscard]] virtual bool DoFunctionKey(uint16_t key);
    [[nodiscard]] virtual bool DoScreenshot(std::vector<uint8_t>& picture, const ScreenshotProgress& progress);
    // File system read/write mode before a single-board update (Ethernet only).
    [[nodiscard]] virtual bool SetReadWriteMode();

protected:
    UnitLink() = default;
    bool Refuse();

    std::string error_;
    DeviceInfo info_;
};

// Makes the link to USB unit of `port` (opened by the caller) or to the LAN unit `info`.
std::unique_ptr<UnitLink> MakeUsbLink(HidPort& port);
std::unique_ptr<UnitLink> MakeEthernetLink(const DeviceInfo& info);
// The link of a device with no unit attached (before the first attach, once the unit
// was let go, while a configuration file is edited alone). It holds no port, socket or
// address, so nothing it is asked can reach a unit: writes succeed and change only the
// image their caller keeps; questions and commands fail with kNoUnitAttached.
std::unique_ptr<UnitLink> MakeNoUnitLink();

}  // namespace zbrv
