// The one unit being configured: its link (USB HID or Ethernet, one link object chosen when
// the unit is attached), the Setup image with the readers and writers of its sections, and
// every unit operation. Operations return false and leave their text in Error(); the connect
// and section operations also show their messages through platform::CurrentUi().
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/device_info.h"
#include "link/hid_port.h"
#include "link/unit_link.h"
#include "model/field_catalogue.h"
#include "model/setup_layout.h"
#include "platform/frame_trace.h"

namespace zbrv {

class Device {
public:
    // `hidBackend` null: the platform's current backend.
    explicit Device(platform::HidBackend* hidBackend = nullptr);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // ---- link --------------------------------------------------------------------------
    // Opens USB unit `unitNumber` of the port's last enumeration and makes HID the link.
    // False with "Can't open USB connection" in Error(), followed by the system's reason
    // when it gave one.
    [[nodiscard]] bool AttachHid(int unitNumber);
    // Makes Ethernet the link to the unit described by `info` (copied).
    void AttachEthernet(const DeviceInfo& info);
    UnitLink& Link() { return *link_; }
    bool IsEthernet() const { return link_->Type() == LinkType::Ethernet; }
    // The USB enumerator, and the port of a USB unit once attached.
    HidPort& Port() { return port_; }
    DeviceInfo& Info() { return link_->Info(); }
    const DeviceInfo& Info() const { return link_->Info(); }

    // Ethernet: optionally the recovery request first, then the whole record. HID: identify,
    // clear the image, read the firmware version, and unless the boot loader runs the offset
    // table, m_Konst and m_System. Shows its messages.
    [[nodiscard]] bool Connect(bool sendRecoverRequest = false);
    // Lets the unit go; false, with the error text, when the link cannot let it go (the
    // links of today always can). The link stays attached (a procedure may still end its
    // work on it, as the flash update switches the unit's update mode off).
    bool Disconnect();
    // Lets the unit go and drops its link: from then on the device reaches no unit until
    // one is attached again, and writes change only the image.
    void Detach();
    // HID: identify again; Ethernet: read the whole record again. Every whole-record read
    // of a LAN unit (connect, reconnect, section reads) asks first for the unit's info
    // answer when the password code in force is not the one that answer was given to.
    [[nodiscard]] bool Reconnect();
    bool IsConnected() const;

    const std::string& Error() const { return error_; }
    void SetError(std::string text) { error_ = std::move(text); }

    // ---- Setup image -------------------------------------------------------------------
    SetupImageBytes& Setup() { return setup_; }
    const SetupImageBytes& Setup() const { return setup_; }

    [[nodiscard]] bool ReadOffsetTable();
    // Readable: every section but Tail, entry17 and entry49. Over Ethernet every read
    // refreshes the whole image from the unit.
    [[nodiscard]] bool ReadSection(SetupSection section, bool showMessages);
    // Every readable section the offset table names, so the image holds the whole
    // configuration (Ethernet: already so since the connect).
    [[nodiscard]] bool ReadEverySection(bool showMessages);
    // Writable: m_Head, m_Option, m_Gpi, m_Serial, m_Display, m_Read, m_Hands, m_Keybd,
    // m_Realtime, m_Name, m_KsbMaster.
    [[nodiscard]] bool WriteSection(SetupSection section, bool showMessages);
    static bool IsReadableSection(SetupSection section);
    static bool IsWritableSection(SetupSection section);
    // What a whole-setup write got into the unit, section by section, in write order. Each
    // section goes out whole (over the LAN in one request): a section not written keeps the
    // unit's bytes, or holds the new ones whole where the unit took it but its answer was lost.
    struct SetupWriteReport {
        std::vector<SetupSection> written;
        std::vector<SetupSection> notWritten;
    };
    // The time source, then the writable sections in order; stops at the first failure. A
    // LAN unit that stops answering in between (it restarted, or the network lost the
    // answers) is waited for, and the section it was in is written again.
    [[nodiscard]] bool WriteWholeSetup(SetupWriteReport* report = nullptr);
    // m_Ethernet bytes 1..16 (the address settings).
    [[nodiscard]] bool WriteEthernetAddressBlock();
    // The profile name of stored configuration `selector` (profile n is selector n).
    [[nodiscard]] bool ReadStoredProfileName(uint8_t selector, uint8_t* dst, size_t length);
    // Reads `length` bytes of section `section` of stored configuration `selector` (its
    // first byte is the size field). HID: through the stored record's own table.
    [[nodiscard]] bool ReadStoredSection(uint8_t selector, SetupSection section, uint8_t* dst, size_t length);

    // The unit's product number (m_Konst byte 5, else asked of the unit); -1 when it cannot
    // be had.
    int ProductCode();
    bool HasEthernetSection() const;
    bool HasFullKeyboardSection();

    // ---- parameter access --------------------------------------------------------------
    [[nodiscard]] bool GetRange(uint8_t* dst, uint16_t address, size_t end, size_t start);
    [[nodiscard]] bool GetRange(uint8_t* dst, uint16_t address, size_t end, size_t start, uint8_t selector);
    [[nodiscard]] bool GetStatRange(uint8_t* dst, uint16_t address, size_t end, size_t start);
    [[nodiscard]] bool SetRange(const uint8_t* src, uint16_t address, size_t end, size_t start);
    [[nodiscard]] bool GetByte(uint16_t address, uint8_t& value);
    [[nodiscard]] bool GetWord(uint16_t address, uint16_t& value);
    [[nodiscard]] bool GetStatByte(uint16_t address, uint8_t& value);

    // One field of `section` at image offset `fieldOffset`: `size` (1, 2 or 4) low bytes of
    // `value`. The section's size field is read from the unit when still unknown.
    [[nodiscard]] bool SetParameter(uint32_t value, size_t size, SetupSection section, size_t fieldOffset);
    // A run of bytes of one section (texts, arrays).
    [[nodiscard]] bool SetBlock(const uint8_t* data, size_t length, SetupSection section, size_t fieldOffset);

    // The page writes, bound to a catalogue field: the value, or the field's bytes as the
    // image holds them, go to the unit. A refusal shows "Can't set parameter <field>:\n<error>"
    // (warning) with the field's member path.
    [[nodiscard]] bool SetParam(const FieldRef& field, uint32_t value);
    [[nodiscard]] bool SetParam16(const FieldRef& field, uint32_t value);
    [[nodiscard]] bool SetParamBytes(const FieldRef& field);
    // `length` bytes of the text in the image, sent from `dataOffset` on.
    [[nodiscard]] bool SetParamText(const FieldRef& field, size_t length, size_t dataOffset = 0);

    // ---- flash and start commands ------------------------------------------------------
    [[nodiscard]] bool Identify();
    // HID: 'E' 10. Ethernet: the FIRMWARE value of the unit's record.
    [[nodiscard]] bool GetFirmwareVersion(uint16_t& version);
    // 'E' 10 over the link on both (the firmware update's form).
    [[nodiscard]] bool QueryFirmwareVersion(uint16_t& version);
    [[nodiscard]] bool IsBootLoaderRunning(uint8_t& running);
    [[nodiscard]] bool GetBootApplicationStart(uint32_t& address);
    [[nodiscard]] bool GetRestartDelay(uint32_t& ms);
    [[nodiscard]] bool GetBootRomVersion(uint32_t& version);
    [[nodiscard]] bool GetSecondaryVersion(uint16_t& version);
    [[nodiscard]] bool ReadFlash(uint32_t address, uint8_t* dst, size_t length);
    [[nodiscard]] bool ProgramFlash(uint32_t address, const uint8_t* src, size_t length);
    [[nodiscard]] bool ReadChipId(uint8_t id[4]);
    [[nodiscard]] bool StartApplication();
    [[nodiscard]] bool StartBootLoader();
    [[nodiscard]] bool Reboot();
    // HID: from the flash head; Ethernet: the PRODUCT value of the unit's record.
    [[nodiscard]] bool ReadProductCode(uint8_t& code);
    [[nodiscard]] bool SecondaryQuery(uint8_t& a, uint8_t& b);
    [[nodiscard]] bool SecondaryWrite(uint32_t address, const uint8_t* data, uint16_t count, uint32_t timeoutMs);
    [[nodiscard]] bool SecondaryWriteWords(uint16_t count, const uint16_t* words, uint32_t timeoutMs);
    [[nodiscard]] bool SecondaryCommandA();
    [[nodiscard]] bool SecondaryCommandB();

    // ---- unit commands -----------------------------------------------------------------
    [[nodiscard]] bool StoreProfile(uint8_t number);
    // 0 loads the factory settings.
    [[nodiscard]] bool LoadProfile(uint8_t number);
    // 'F' 23 on the unit's own link.
    [[nodiscard]] bool SetProfileNumber(uint8_t number);
    [[nodiscard]] bool DoTestroutine(uint8_t test);
    [[nodiscard]] bool DoSetUtc(uint8_t day, uint8_t month, uint16_t year, uint8_t hour, uint8_t minute,
                                uint8_t second);
    [[nodiscard]] bool DoGpiTrigger(uint8_t input);
    [[nodiscard]] bool UpdateIndication(uint8_t on);
    [[nodiscard]] bool DoFunctionKey(uint16_t key);
    // Streams the unit's screen picture into `path` (written only once the whole picture came).
    [[nodiscard]] bool DoScreenshot(const std::string& path, const ScreenshotProgress& progress = {});
    // Ethernet control request 10 (file system read/write, before an SSH update).
    [[nodiscard]] bool SetReadWriteMode();

    // The whole configuration record as it lies in the unit, from address 0.
    [[nodiscard]] bool ReadUnitRecord(std::vector<uint8_t>& record);

private:
    // A LAN unit gives its configuration only as a whole record; a USB unit gives it section
    // by section. This is the one place where the device's procedures follow the link.
    bool ReadsWholeRecords() const { return IsEthernet(); }
    [[nodiscard]] bool ReadWholeRecord();
    [[nodiscard]] bool AskInfoWhenCodeChanged();
    RecordReadResult ReadStoredRecord(uint8_t selector, SetupImageBytes& stored);
    void FillDisplay119FromDisplay();
    [[nodiscard]] bool ReadSectionBySection(SetupSection section, bool showMessages);
    [[nodiscard]] bool WriteTimeSource();
    [[nodiscard]] bool UnitSectionSize(SetupSection section, uint16_t address, size_t& size);
    [[nodiscard]] bool AwaitLanUnit();
    FieldTarget TargetOf(SetupSection section, size_t fieldOffset);
    platform::SecretFinder PasswordCodeFinder() const;
    // Takes the link's error text as the device's; returns `ok`.
    bool FromLink(bool ok);
    bool Warn(bool showMessages, const std::string& text);

    SetupImageBytes setup_{};
    HidPort port_;
    std::unique_ptr<UnitLink> link_;
    std::string error_;
};

}  // namespace zbrv
