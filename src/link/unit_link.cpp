// The two links a unit can be reached by.
#include "link/unit_link.h"

#include <algorithm>
#include <cctype>

#include "link/answer_wait.h"
#include "link/flash_commands.h"
#include "link/unit_commands.h"

namespace zbrv {

// ---- what a link cannot carry ----------------------------------------------------------------

bool UnitLink::Refuse() {
    // Gives the kNotOnThisLink error and false; the base versions below use it, so a link type
    // that does not override one of them refuses it this way.
    error_ = kNotOnThisLink;
    return false;
}

// UsbLink overrides the clock, function key and screenshot calls but none of the record and status
// reads nor SetReadWriteMode; EthernetLink overrides exactly these and not the three HID commands.
bool UnitLink::ReadWholeRecord(std::span<const uint8_t>, std::span<uint8_t>) { return Refuse(); }
bool UnitLink::RefreshInfo() { return Refuse(); }
// The result here is RecordReadResult rather than bool, so the refusal's false is dropped and
// Failed returned; the error text is still set.
RecordReadResult UnitLink::ReadStoredRecord(uint8_t, std::span<const uint8_t>, std::span<uint8_t>) {
    (void)Refuse();
    return RecordReadResult::Failed;
}
bool UnitLink::ReadWholeStatus(std::span<const uint8_t>, std::span<uint8_t>) { return Refuse(); }
bool UnitLink::ReadRawRecord(std::span<const uint8_t>, std::vector<uint8_t>&) { return Refuse(); }
bool UnitLink::DoSetUtc(uint8_t, uint8_t, uint16_t, uint8_t, uint8_t, uint8_t) { return Refuse(); }
bool UnitLink::DoFunctionKey(uint16_t) { return Refuse(); }
bool UnitLink::DoScreenshot(std::vector<uint8_t>&, const ScreenshotProgress&) { return Refuse(); }
bool UnitLink::SetReadWriteMode() { return Refuse(); }

namespace {

// ---- USB -------------------------------------------------------------------------------------

class UsbLink final : public UnitLink {
public:
    // The link's HidProtocol is built over `port`; its `identified` flag serves as the link's
    // Connected state in both directions.
    explicit UsbLink(HidPort& port) : hid_(&port) {}

    LinkType Type() const override { return LinkType::Hid; }
    bool Connected() const override { return hid_.identified; }
    void SetConnected(bool connected) override { hid_.identified = connected; }

    // Each USB call forwards to the free HID function of the same name and passes its result
    // through Take, which copies the protocol's error text after every call, whether it failed or
    // not.
    bool Identify() override { return Take(zbrv::Identify(hid_)); }
    bool GetFirmwareVersion(uint16_t& version) override { return Take(zbrv::GetFirmwareVersion(hid_, version)); }
    bool ReadProductCode(uint8_t& code) override { return Take(zbrv::ReadProductCode(hid_, code)); }

    bool GetRange(uint8_t* dst, uint16_t address, size_t end, size_t start) override {
        return Take(zbrv::GetRange(hid_, dst, address, end, start));
    }
    bool GetStoredRange(uint8_t* dst, uint16_t address, size_t end, size_t start, uint8_t selector) override {
        // The same range read as GetRange, with the extra selector argument.
        return Take(zbrv::GetRange(hid_, dst, address, end, start, selector));
    }
    bool SetRange(const uint8_t* src, uint16_t address, size_t end, size_t start) override {
        return Take(zbrv::SetRange(hid_, src, address, end, start));
    }
    bool GetStatRange(uint8_t* dst, uint16_t address, size_t end, size_t start) override {
        return Take(zbrv::GetStatRange(hid_, dst, address, end, start));
    }
    bool GetStatByte(uint16_t address, uint8_t& value) override { return Take(getStatB(hid_, address, value)); }
    bool SetParameter(uint32_t value, size_t size, const FieldTarget& target) override {
        // The USB write goes to target.place, while the Ethernet link writes the same field at
        // target.recordOffset.
        return Take(zbrv::SetParameter(hid_, value, static_cast<int>(size), target.place));
    }
    bool SetBlock(const uint8_t* data, size_t length, const FieldTarget& target) override {
        return Take(zbrv::SetBlock(hid_, data, length, target.place));
    }

    // The operation runs directly on the link's own HidProtocol.
    bool RunCommand(const std::function<bool(CommandProtocol&)>& operation) override { return Take(operation(hid_)); }
    // The HID boot ROM version is a 16-bit word, widened into the 32-bit result; on failure
    // `version` is left untouched.
    bool GetBootRomVersion(uint32_t& version) override {
        uint16_t word = 0;
        if (!Take(zbrv::GetBootRomVersion(hid_, word))) return false;
        version = word;
        return true;
    }
    bool StartApplication() override { return Take(zbrv::StartApplication(hid_)); }
    bool StartBootLoader() override { return Take(zbrv::StartBootLoader(hid_)); }
    bool Reboot() override { return Take(zbrv::Reboot(hid_)); }

    bool StoreProfile(uint8_t number) override { return Take(zbrv::StoreProfile(hid_, number)); }
    bool LoadProfile(uint8_t number) override { return Take(zbrv::LoadProfile(hid_, number)); }
    // The field target is ignored over USB: the profile number goes out through the HID
    // profile-number command.
    bool SetProfileNumber(uint8_t number, const FieldTarget&) override {
        return Take(zbrv::SetProfileNumber(hid_, number));
    }
    bool DoTestroutine(uint8_t test) override { return Take(zbrv::DoTestroutine(hid_, test)); }
    bool DoSetUtc(uint8_t day, uint8_t month, uint16_t year, uint8_t hour, uint8_t minute, uint8_t second) override {
        return Take(zbrv::DoSetUtc(hid_, day, month, year, hour, minute, second));
    }
    bool DoGpiTrigger(uint8_t input) override { return Take(zbrv::DoGpiTrigger(hid_, input)); }
    bool UpdateIndication(uint8_t on) override { return Take(zbrv::UpdateIndication(hid_, on)); }
    bool DoFunctionKey(uint16_t key) override { return Take(zbrv::DoFunctionKey(hid_, key)); }
    bool DoScreenshot(std::vector<uint8_t>& picture, const ScreenshotProgress& progress) override {
        return Take(zbrv::DoScreenshot(hid_, picture, progress));
    }

private:
    // Mirrors the protocol's error text into the link's error_ and passes the result through
    // unchanged.
    bool Take(bool ok) {
        error_ = hid_.Error();
        return ok;
    }

    HidProtocol hid_;
};

// ---- Ethernet --------------------------------------------------------------------------------

// The PRODUCT value of a LAN unit's record when it is a number.
int ProductFromInfo(const DeviceInfo& info) {
    // Only an all-digit value is read through ReadDecimal; an empty one or one such as "-1" or
    // "12a" gives -1, which ReadProductCode refuses.
    const std::string value = info.Info("PRODUCT");
    if (value.empty() || !std::all_of(value.begin(), value.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return -1;
    return ReadDecimal(value);
}

// SetProfileNumber over Ethernet accepts profile numbers 1 to this value.
constexpr uint8_t kHighestProfileNumber = 10;

class EthernetLink final : public UnitLink {
public:
    explicit EthernetLink(const DeviceInfo& info) {
        info_ = info;
        // Every receive of this link's exchanges waits the time AnswerWaitMs gives when the link
        // is made.
        channel_.timeoutMs = AnswerWaitMs();
    }

    LinkType Type() const override { return LinkType::Ethernet; }
    bool Connected() const override { return connected_; }
    void SetConnected(bool connected) override { connected_ = connected; }

    // There is no identify request on this link: a firmware-version command over the command port
    // stands in for it, and the version read is discarded.
    bool Identify() override {
        uint16_t version = 0;
        return RunCommand([&](CommandProtocol& p) { return zbrv::GetFirmwareVersion(p, version); });
    }
    bool GetFirmwareVersion(uint16_t& version) override {
        // Answered from the unit's info record without any traffic; the value is cut to 16 bits.
        version = static_cast<uint16_t>(info_.FirmwareVersion());
        return true;
    }
    bool ReadProductCode(uint8_t& code) override {
        // Taken from the PRODUCT field of the info record: a missing or non-numeric value, or one
        // above 255, is refused with kNotOnThisLink.
        const int product = ProductFromInfo(info_);
        if (product < 0 || product > 255) return Refuse();
        code = static_cast<uint8_t>(product);
        return true;
    }

    bool GetRange(uint8_t* dst, uint16_t address, size_t end, size_t start) override {
        return Take(zbrv::GetRange(channel_, info_, dst, address, end, start));
    }
    // Stored-configuration ranges and status bytes have no Ethernet form here; ReadStoredRecord
    // and ReadWholeStatus read whole records instead.
    bool GetStoredRange(uint8_t*, uint16_t, size_t, size_t, uint8_t) override { return Refuse(); }
    bool SetRange(const uint8_t* src, uint16_t address, size_t end, size_t start) override {
        return Take(WriteRange(channel_, info_, src, address, end, start));
    }
    bool GetStatRange(uint8_t*, uint16_t, size_t, size_t) override { return Refuse(); }
    bool GetStatByte(uint16_t, uint8_t&) override { return Refuse(); }
    // A section the unit lacks has no address of its own; the translation would aim the
    // write into a neighbouring section, so nothing is sent. A LAN unit takes a write at any
    // place of its record: a field beyond the size it reported for the section is refused
    // here, as a USB unit's write is, before it can land in the section behind.
    bool SetParameter(uint32_t value, size_t size, const FieldTarget& target) override {
        if (target.place.sectionAddress == 0) return true;
        // InReportedSection has already set kFieldNotInUnit, so false is returned without Take;
        // unlike USB, the write goes to the field's offset within the record.
        if (!InReportedSection(target.place, size)) return false;
        return Take(zbrv::SetParameter(channel_, info_, value, static_cast<int>(size), target.recordOffset));
    }
    bool SetBlock(const uint8_t* data, size_t length, const FieldTarget& target) override {
        if (target.place.sectionAddress == 0) return true;
        if (!InReportedSection(target.place, length)) return false;
        return Take(WriteParameter(channel_, info_, target.recordOffset, length, data));
    }

    void SendBeforeConnect() override {
        // A single zero byte goes out with kControlBeforeConnect; the result is discarded and
        // error_ is not touched.
        const uint8_t zero = 0;
        (void)SendControlRequest(channel_, info_, kControlBeforeConnect, &zero, 1);
    }
    bool ReadWholeRecord(std::span<const uint8_t> defaultRecord, std::span<uint8_t> image) override {
        return Take(zbrv::ReadWholeRecord(channel_, info_, defaultRecord, image));
    }
    bool RefreshInfo() override { return Take(zbrv::RefreshInfo(channel_, info_)); }
    // Record selector s + 1 names stored configuration s.
    RecordReadResult ReadStoredRecord(uint8_t selector, std::span<const uint8_t> defaultRecord,
                                      std::span<uint8_t> image) override {
        // Selector 0 asks for record 1, selector 2 for record 3; record 0 is the one ReadRawRecord
        // reads.
        const RecordReadResult result =
            ReadRecord(channel_, info_, defaultRecord, image, static_cast<uint8_t>(selector + 1));
        // The result has more states than success and failure, so Take does not fit; the channel's
        // error is copied directly.
        error_ = channel_.Error();
        return result;
    }
    bool ReadWholeStatus(std::span<const uint8_t> defaultStatus, std::span<uint8_t> image) override {
        return Take(zbrv::ReadWholeStatus(channel_, info_, defaultStatus, image));
    }
    bool ReadRawRecord(std::span<const uint8_t> defaultRecord, std::vector<uint8_t>& record) override {
        // `mapped` is only scratch sized like the default record; the bytes returned are those in
        // info_.rawRecord after the read, and any result but Complete, a partial read included,
        // fails.
        std::vector<uint8_t> mapped(defaultRecord.size(), 0);
        if (ReadRecord(channel_, info_, defaultRecord, mapped, 0) != RecordReadResult::Complete) return Take(false);
        record = info_.rawRecord;
        return Take(true);
    }

    bool RunCommand(const std::function<bool(CommandProtocol&)>& operation) override {
        // Command-protocol operations run on a temporary EthernetCommandPort over this link's
        // channel, through OnCommandPort.
        return OnCommandPort([&](EthernetCommandPort& port) { return operation(port); });
    }
    // Questions and settings that leave the unit as they found it are asked again on a poor
    // network; a reboot, a boot loader start or a trigger goes out at most twice.
    bool GetBootRomVersion(uint32_t& version) override {
        // `version` is filled by ControlRequest only when the exchange succeeds.
        return Take(ControlRequest(channel_, info_, kControlVersion, nullptr, 0, &version, kRepeatedAttempts));
    }
    bool StartApplication() override {
        return OnCommandPort([](EthernetCommandPort& port) { return zbrv::StartApplication(port); });
    }
    bool StartBootLoader() override {
        return Take(ControlRequest(channel_, info_, kControlStartBootLoader, nullptr, 0));
    }
    bool Reboot() override { return Take(ControlRequest(channel_, info_, kControlReboot, nullptr, 0)); }

    bool StoreProfile(uint8_t number) override { return Take(ProfileRequest(channel_, info_, kProfileStore, number)); }
    bool LoadProfile(uint8_t number) override { return Take(ProfileRequest(channel_, info_, kProfileLoad, number)); }
    // A LAN unit has no parameter commands on its command port; its own way to the active
    // profile byte is the parameter write into its record.
    bool SetProfileNumber(uint8_t number, const FieldTarget& profileField) override {
        // Numbers outside 1 to 10, such as 0 or 11, fail with kFieldNotInUnit before any traffic;
        // a valid one is written as a one-byte parameter into `profileField`, with that field's
        // own section checks.
        if (number < 1 || number > kHighestProfileNumber) {
            error_ = kFieldNotInUnit;
            return false;
        }
        return SetParameter(number, 1, profileField);
    }
    bool DoTestroutine(uint8_t test) override {
        return Take(ControlRequest(channel_, info_, kControlTestRoutine, &test, 1));
    }
    bool DoGpiTrigger(uint8_t input) override {
        return Take(ControlRequest(channel_, info_, kControlGpiTrigger, &input, 1));
    }
    bool UpdateIndication(uint8_t on) override {
        return Take(ControlRequest(channel_, info_, kControlUpdateIndication, &on, 1, nullptr, kRepeatedAttempts));
    }
    bool SetReadWriteMode() override { return Take(ControlRequest(channel_, info_, kControlReadWrite, nullptr, 0)); }

private:
    bool Take(bool ok) {
        // As with USB, the channel's error text is copied after every call, so a successful call
        // can still leave text from the channel.
        error_ = channel_.Error();
        return ok;
    }
    // One command transaction on the link's own sockets; the transaction's time-outs last
    // only as long as it does.
    bool OnCommandPort(const std::function<bool(EthernetCommandPort&)>& operation) {
        // The port may change the channel's timeoutMs during the transaction; the value is saved
        // here and put back afterwards, so later exchanges wait the link's own time.
        const uint32_t timeout = channel_.timeoutMs;
        EthernetCommandPort port(info_, channel_);
        const bool ok = operation(port);
        channel_.timeoutMs = timeout;
        // The error comes from the port rather than from the channel.
        error_ = port.Error();
        return ok;
    }
    bool InReportedSection(const FieldPlace& place, size_t length) {
        // The field must fit inside the section size the unit reported for its section; otherwise
        // the write is refused with kFieldNotInUnit.
        if (FieldInSection(place, length, StoredSectionSize(place))) return true;
        error_ = kFieldNotInUnit;
        return false;
    }

    // Each Ethernet link owns its channel, and with it its own sockets, which close when the link
    // is destroyed.
    UdpChannel channel_;
    bool connected_ = false;
};

// ---- no unit ---------------------------------------------------------------------------------

class NoUnitLink final : public UnitLink {
public:
    // Stands for no unit attached: reads and commands fail with kNoUnitAttached, while
    // RefreshInfo, which it does not override, gets the base kNotOnThisLink refusal.
    LinkType Type() const override { return LinkType::None; }
    bool Connected() const override { return false; }
    void SetConnected(bool) override {}

    bool Identify() override { return Fail(); }
    bool GetFirmwareVersion(uint16_t&) override { return Fail(); }
    bool ReadProductCode(uint8_t&) override { return Fail(); }

    bool GetRange(uint8_t*, uint16_t, size_t, size_t) override { return Fail(); }
    bool GetStoredRange(uint8_t*, uint16_t, size_t, size_t, uint8_t) override { return Fail(); }
    // The bytes stay where the caller keeps them: the image is all there is to change.
    bool SetRange(const uint8_t*, uint16_t, size_t, size_t) override { return Taken(); }
    bool GetStatRange(uint8_t*, uint16_t, size_t, size_t) override { return Fail(); }
    bool GetStatByte(uint16_t, uint8_t&) override { return Fail(); }
    // Writes succeed with an empty error text, so the image can be edited with no unit attached.
    bool SetParameter(uint32_t, size_t, const FieldTarget&) override { return Taken(); }
    bool SetBlock(const uint8_t*, size_t, const FieldTarget&) override { return Taken(); }

    bool ReadWholeRecord(std::span<const uint8_t>, std::span<uint8_t>) override { return Fail(); }
    RecordReadResult ReadStoredRecord(uint8_t, std::span<const uint8_t>, std::span<uint8_t>) override {
        (void)Fail();
        return RecordReadResult::Failed;
    }
    bool ReadWholeStatus(std::span<const uint8_t>, std::span<uint8_t>) override { return Fail(); }
    bool ReadRawRecord(std::span<const uint8_t>, std::vector<uint8_t>&) override { return Fail(); }

    bool RunCommand(const std::function<bool(CommandProtocol&)>&) override { return Fail(); }
    bool GetBootRomVersion(uint32_t&) override { return Fail(); }
    bool StartApplication() override { return Fail(); }
    bool StartBootLoader() override { return Fail(); }
    bool Reboot() override { return Fail(); }

    bool StoreProfile(uint8_t) override { return Fail(); }
    bool LoadProfile(uint8_t) override { return Fail(); }
    bool SetProfileNumber(uint8_t, const FieldTarget&) override { return Fail(); }
    bool DoTestroutine(uint8_t) override { return Fail(); }
    bool DoSetUtc(uint8_t, uint8_t, uint16_t, uint8_t, uint8_t, uint8_t) override { return Fail(); }
    bool DoGpiTrigger(uint8_t) override { return Fail(); }
    bool UpdateIndication(uint8_t) override { return Fail(); }
    bool DoFunctionKey(uint16_t) override { return Fail(); }
    bool DoScreenshot(std::vector<uint8_t>&, const ScreenshotProgress&) override { return Fail(); }
    bool SetReadWriteMode() override { return Fail(); }

private:
    bool Taken() {
        error_.clear();
        return true;
    }
    bool Fail() {
        error_ = kNoUnitAttached;
        return false;
    }
};

}  // namespace

// Each factory hands the caller sole ownership of a new link; the USB link builds its protocol
// over `port`, the Ethernet link starts from `info`.
std::unique_ptr<UnitLink> MakeUsbLink(HidPort& port) { return std::make_unique<UsbLink>(port); }
std::unique_ptr<UnitLink> MakeEthernetLink(const DeviceInfo& info) { return std::make_unique<EthernetLink>(info); }
std::unique_ptr<UnitLink> MakeNoUnitLink() { return std::make_unique<NoUnitLink>(); }

}  // namespace zbrv
