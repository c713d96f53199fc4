// The device object: connect, the Setup image's section readers and writers, and the
// parameter, flash and command operations, carried by the unit's link object.
#include "model/device.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

#include "link/flash_commands.h"
#include "link/trace_secrets.h"
#include "model/default_record.h"
#include "model/record_bytes.h"
#include "platform/clock.h"
#include "platform/frame_trace.h"
#include "platform/ui_hooks.h"
#include "platform/wait.h"

namespace zbrv {
namespace {

using platform::MessageIcon;

constexpr const char* kHeadMagicText = "Parameter m_Head.magic has to be 0x484F4C4AL:\n";
constexpr const char* kTailMagicText = "Parameter Tail.magic has to be 0x484F4C4AL:\n";
constexpr const char* kMissingParameter = kFieldNotInUnit;

constexpr std::size_t kHeadSize = 30;
constexpr std::size_t kTailSize = 7;
// m_Ethernet bytes 1..16: addresses, mask, gateway and the flags that go with them.
constexpr std::size_t kEthernetAddressBlockEnd = 17;
// The highest configuration address plus one: records never reach past it.
constexpr std::size_t kAddressSpace = 0x1000;
// A stored record's head entry beyond this does not name a real head.
constexpr uint16_t kStoredHeadLimit = 2014;

constexpr SetupSection kReadable[] = {
    SetupSection::Head,       SetupSection::System,   SetupSection::Konst,  SetupSection::Meta,
    SetupSection::Option,     SetupSection::Gpi,      SetupSection::Serial, SetupSection::Display,
    SetupSection::Display119, SetupSection::Read,     SetupSection::Hands,  SetupSection::Keybd,
    SetupSection::Ethernet,   SetupSection::Realtime, SetupSection::Name,   SetupSection::KsbMaster,
    SetupSection::Gen,        SetupSection::Hdmi,
};

// Written as whole sections, in this order, by a whole-configuration write.
// How long a whole-setup write waits for a LAN unit that stopped answering (a restart
// takes a few seconds), and how often it asks whether the unit is back.
constexpr uint64_t kLanReturnMs = 15000;
constexpr uint32_t kLanReturnPollMs = 1000;

constexpr SetupSection kWritable[] = {
    SetupSection::Head,     SetupSection::Option, SetupSection::Gpi,       SetupSection::Serial,
    SetupSection::Display,  SetupSection::Read,   SetupSection::Hands,     SetupSection::Keybd,
    SetupSection::Realtime, SetupSection::Name,   SetupSection::KsbMaster,
};

std::string Name(SetupSection section) { return std::string(Layout(section).name); }

std::span<uint8_t> SizeFieldOf(SetupImageBytes& image, SetupSection section) {
    const SectionLayout& l = Layout(section);
    return {image.data() + l.imageOffset, l.sizeField == SizeField::Word ? 2u : 1u};
}

void StoreSize(SetupImageBytes& image, SetupSection section, std::size_t size) {
    le::PutN(image.data() + Layout(section).imageOffset, SizeFieldOf(image, section).size(),
             static_cast<uint32_t>(size));
}

void CopyFromDefault(SetupImageBytes& image, SetupSection section, std::size_t from) {
    const SectionLayout& l = Layout(section);
    const SetupImageBytes& defaults = DefaultSetupRecord();
    if (from < l.capacity)
        std::copy(defaults.begin() + l.imageOffset + from, defaults.begin() + l.imageOffset + l.capacity,
                  image.begin() + l.imageOffset + from);
}

bool HasMagicAt(const uint8_t* section) { return le::Get32(section + kHeadMagicOffset) == kRecordMagic; }

// m_System bytes 20..23 hold the unit's password code. Frames that carry them (a whole
// record, the m_System section, a write of the code) are traced with those bytes masked.
static_assert(kPasswordCodeInSystem + kPasswordCodeSize <= 24);
static_assert(kSystemEntryInRecord == kSetupTable[2].offset && kSetupTable[2].section == SetupSection::System);

bool TouchesPasswordCode(SetupSection section, std::size_t fieldOffset, std::size_t length) {
    if (section != SetupSection::System) return false;
    const std::size_t code = Layout(SetupSection::System).imageOffset + kPasswordCodeInSystem;
    return fieldOffset < code + kPasswordCodeSize && code < fieldOffset + length;
}

// The code's place in an m_System section at `address` of `size` bytes (0: not known).
PasswordCodePlace CodeInSystemAt(uint16_t address, std::size_t size) {
    const std::size_t room = size == 0                      ? kPasswordCodeSize
                             : size > kPasswordCodeInSystem ? std::min(size - kPasswordCodeInSystem, kPasswordCodeSize)
                                                            : 0;
    return {static_cast<uint16_t>(address + kPasswordCodeInSystem), static_cast<uint8_t>(room)};
}

}  // namespace

// Until a unit is attached the device has a link that reaches none: writes then only
// change the image.
Device::Device(platform::HidBackend* hidBackend) : port_(hidBackend), link_(MakeNoUnitLink()) {}

// ---- link ------------------------------------------------------------------------------

bool Device::AttachHid(int unitNumber) {
    link_ = MakeNoUnitLink();
    port_.CloseIfOpen();
    if (!port_.Open(unitNumber)) {
        error_ = "Can't open USB connection";
        if (!port_.OpenProblem().empty()) error_ += ":\n" + port_.OpenProblem();
        return false;
    }
    link_ = MakeUsbLink(port_);
    return true;
}

void Device::AttachEthernet(const DeviceInfo& info) { link_ = MakeEthernetLink(info); }

// Where the unit keeps its password code, as far as this side knows: a LAN unit's record
// names it; a USB unit's table gives m_System's address, and the section its size once read.
// Unknown (nothing read yet): the trace masks every configuration byte of a read or write.
platform::SecretFinder Device::PasswordCodeFinder() const {
    std::optional<PasswordCodePlace> place;
    if (IsEthernet()) {
        const std::vector<uint8_t>& raw = link_->Info().rawRecord;
        if (!raw.empty()) place = PasswordCodeInRecord(raw).value_or(PasswordCodePlace{0, 0});
    } else if (const uint16_t address = SectionAddress(setup_, SetupSection::System); address != 0) {
        place = CodeInSystemAt(address, SectionSize(setup_, SetupSection::System));
    }
    return zbrv::PasswordCodeFinder(place);
}

bool Device::FromLink(bool ok) {
    error_ = link_->Error();
    return ok;
}

bool Device::Warn(bool showMessages, const std::string& text) {
    if (showMessages) platform::ShowMessage(text, MessageIcon::Warning);
    return false;
}

bool Device::ReadEverySection(bool showMessages) {
    if (IsEthernet()) return true;
    for (size_t s = 0; s < kSetupSectionCount; ++s) {
        const auto section = static_cast<SetupSection>(s);
        if (!IsReadableSection(section) || SectionAddress(setup_, section) == 0) continue;
        if (!ReadSection(section, showMessages)) return false;
    }
    return true;
}

// The unit's info answer was given to another password code than the one requests carry
// now: another password was typed after the listing, or a refresh of the unit list put
// the Connection page's code back in force after the unit's own password was changed. A
// protected unit may ignore requests with a code it does not take, so its info answer says
// first whether it takes this one; a refusal there ends every request with this code
// before it is sent.
bool Device::AskInfoWhenCodeChanged() {
    if (!ReadsWholeRecords() || Info().infoCode == GlobalPasswordCode()) return true;
    return FromLink(link_->RefreshInfo());
}

bool Device::ReadWholeRecord() {
    const platform::ScopedSecretFrames secret(PasswordCodeFinder());
    if (!AskInfoWhenCodeChanged()) return false;
    if (!FromLink(link_->ReadWholeRecord(DefaultSetupRecord(), setup_))) return false;
    FillDisplay119FromDisplay();
    // The record read maps sections as they are; a short m_System gets its time source
    // byte the way the USB reader completes it.
    const SectionLayout& system = Layout(SetupSection::System);
    if (SectionAddress(setup_, SetupSection::System) != 0 && setup_[system.imageOffset] <= kSystemShortSize)
        setup_[system.imageOffset + kSystemTimeSourceOffset] = HasEthernetSection() ? 4 : 1;
    return true;
}

// The record read maps every section that has a table entry; m_Display119 has none, so it
// is taken from the unit's m_Display section as the USB reader would read it.
void Device::FillDisplay119FromDisplay() {
    const SectionLayout& display = Layout(SetupSection::Display);
    const SectionLayout& old = Layout(SetupSection::Display119);
    std::copy_n(DefaultSetupRecord().begin() + old.imageOffset, old.capacity, setup_.begin() + old.imageOffset);
    if (SectionAddress(setup_, SetupSection::Display) == 0) return;
    const std::size_t size = std::min<std::size_t>(setup_[display.imageOffset], old.capacity);
    std::copy_n(setup_.begin() + display.imageOffset, size, setup_.begin() + old.imageOffset);
    setup_[old.imageOffset] = static_cast<uint8_t>(size);
}

bool Device::Connect(bool sendRecoverRequest) {
    if (ReadsWholeRecords()) {
        if (sendRecoverRequest) link_->SendBeforeConnect();
        if (!ReadWholeRecord()) {
            platform::ShowMessage("Could not connect to device\n" + Info().AddressText() + "\n" + error_,
                                  MessageIcon::Information);
            return false;
        }
        link_->SetConnected(true);
        return true;
    }

    if (!Identify()) {
        platform::ShowMessage("Can't connect to device:\n\n" + error_, MessageIcon::Information);
        return false;
    }
    setup_.fill(0);
    uint16_t version = 0;
    if (!GetFirmwareVersion(version)) {
        platform::ShowMessage("Can't get firmware version from unit", MessageIcon::Warning);
        Disconnect();
        return false;
    }
    if ((version & kBootLoaderVersionBit) != 0) return true;
    if (!ReadOffsetTable() || !ReadSection(SetupSection::Konst, false) || !ReadSection(SetupSection::System, false)) {
        Disconnect();
        return false;
    }
    return true;
}

// Neither link holds anything open that could refuse to close: a USB port stays open for
// the next connect, a LAN unit has no session.
bool Device::Disconnect() {
    link_->SetConnected(false);
    return true;
}

// Whatever the device is asked from now on (a file edited alone, a page left open) cannot
// reach the unit it was attached to.
void Device::Detach() {
    link_->SetConnected(false);
    link_ = MakeNoUnitLink();
}

bool Device::Reconnect() {
    if (!ReadsWholeRecords()) return Identify();
    if (!ReadWholeRecord()) {
        platform::ShowMessage("Unable to connect to device\n" + Info().AddressText() + "\n" + error_,
                              MessageIcon::Information);
        return false;
    }
    link_->SetConnected(true);
    return true;
}

bool Device::IsConnected() const { return link_->Connected(); }

// ---- Setup image -----------------------------------------------------------------------

bool Device::IsReadableSection(SetupSection section) {
    return std::find(std::begin(kReadable), std::end(kReadable), section) != std::end(kReadable);
}

bool Device::IsWritableSection(SetupSection section) {
    return std::find(std::begin(kWritable), std::end(kWritable), section) != std::end(kWritable);
}

bool Device::ReadOffsetTable() {
    if (ReadsWholeRecords()) return ReadWholeRecord();

    uint8_t work[kSetupTableReadLength] = {};
    if (!GetRange(work, kSetupSize1Offset, sizeof work, 0)) return Warn(true, "Can't get setup.m_Offset:\n" + error_);
    const uint16_t size1 = le::Get16(work);
    const uint8_t tableSize = work[2];
    if (size1 == 0) return Warn(true, "Setup.m_Size1 is zero:\n" + error_);
    if (tableSize == 0) return Warn(true, "Setup.m_Offset.size is zero:\n" + error_);
    if (kSetupTableSizeOffset + tableSize < kSetupTableEnd)
        std::fill(setup_.begin() + kSetupTableSizeOffset + tableSize, setup_.begin() + kSetupTableEnd, 0);
    le::Put16(setup_.data() + kSetupSize1Offset, size1);
    std::copy_n(work + 2, std::min<std::size_t>(tableSize, kSetupTableSize), setup_.begin() + kSetupTableSizeOffset);

    const uint16_t head = SectionAddress(setup_, SetupSection::Head);
    if (head == 0) return Warn(true, "Setup.m_Offset.u.s.head is zero:\n" + error_);
    uint8_t* headPlace = setup_.data() + Layout(SetupSection::Head).imageOffset;
    if (!GetRange(headPlace, head, kHeadSize, 0)) return Warn(true, "Can't get setup.head:\n" + error_);
    if (!HasMagicAt(headPlace)) return Warn(true, kHeadMagicText);

    const uint16_t tail = SectionAddress(setup_, SetupSection::Tail);
    if (tail == 0) return Warn(true, "Setup.m_Offset.u.s.Tail is zero:\n" + error_);
    uint8_t* tailPlace = setup_.data() + Layout(SetupSection::Tail).imageOffset;
    if (!GetRange(tailPlace, tail, kTailSize, 0)) return Warn(true, "Can't get setup.Tail:\n" + error_);
    if (!HasMagicAt(tailPlace)) return Warn(true, kTailMagicText);
    return true;
}

bool Device::ReadSection(SetupSection section, bool showMessages) {
    if (!IsReadableSection(section)) {
        error_ = kMissingParameter;
        return false;
    }
    if (ReadsWholeRecords())
        return ReadWholeRecord() || Warn(showMessages, "Can't get setup." + Name(section) + ":\n" + error_);
    return ReadSectionBySection(section, showMessages);
}

bool Device::ReadSectionBySection(SetupSection section, bool showMessages) {
    std::optional<platform::ScopedSecretFrames> secret;
    if (section == SetupSection::System) secret.emplace(PasswordCodeFinder());
    const SectionLayout& l = Layout(section);
    const uint16_t address = SectionAddress(setup_, section);
    if (address == 0) {
        CopyFromDefault(setup_, section, 0);
        return true;
    }
    if (SectionSize(setup_, section) == 0) {
        bool ok = false;
        if (l.sizeField == SizeField::Word) {
            uint16_t size = 0;
            ok = GetWord(address, size);
            le::Put16(setup_.data() + l.imageOffset, size);
        } else {
            uint8_t size = 0;
            ok = GetByte(address, size);
            setup_[l.imageOffset] = size;
        }
        if (!ok) return Warn(showMessages, "Can't read parameter *this." + Name(section) + ".size:\n" + error_);
    }
    const std::size_t size = std::min<std::size_t>(SectionSize(setup_, section), l.capacity);
    StoreSize(setup_, section, size);
    if (!GetRange(setup_.data() + l.imageOffset, address, size, 1))
        return Warn(showMessages, "Can't get setup." + Name(section) + ":\n" + error_);
    CopyFromDefault(setup_, section, size);
    if (section == SetupSection::System && size <= kSystemShortSize)
        setup_[l.imageOffset + kSystemTimeSourceOffset] = HasEthernetSection() ? 4 : 1;
    return true;
}

bool Device::WriteSection(SetupSection section, bool showMessages) {
    if (!IsWritableSection(section)) {
        error_ = kMissingParameter;
        return false;
    }
    std::optional<platform::ScopedSecretFrames> secret;
    if (section == SetupSection::System) secret.emplace(PasswordCodeFinder());
    const SectionLayout& l = Layout(section);
    const uint16_t address = SectionAddress(setup_, section);
    if (address == 0) return true;
    std::size_t size = 0;
    if (!UnitSectionSize(section, address, size))
        return Warn(showMessages, "Can't read parameter *this." + Name(section) + ".size:\n" + error_);
    size = std::min<std::size_t>(size, l.capacity);
    StoreSize(setup_, section, size);
    if (size == 0) return true;
    if (!SetRange(setup_.data() + l.imageOffset, address, size, 1))
        return Warn(showMessages, "Can't set setup." + Name(section) + ":\n" + error_);
    return true;
}

// The size the unit gives its section at `address`. A LAN unit's sizes stand in the record
// the connect read (they change only with its firmware): asking again would fetch the whole
// record once per section, and on a poor network each fetch is another chance to fail.
bool Device::UnitSectionSize(SetupSection section, uint16_t address, std::size_t& size) {
    const bool word = Layout(section).sizeField == SizeField::Word;
    if (ReadsWholeRecords()) {
        const std::vector<uint8_t>& raw = link_->Info().rawRecord;
        const std::size_t at = TranslateOffset(link_->Info(), address);
        if (at + (word ? 2 : 1) <= raw.size()) {
            size = word ? le::Get16(raw.data() + at) : raw[at];
            return true;
        }
    }
    if (word) {
        uint16_t value = 0;
        if (!GetWord(address, value)) return false;
        size = value;
        return true;
    }
    uint8_t value = 0;
    if (!GetByte(address, value)) return false;
    size = value;
    return true;
}

// The time source goes first so that the unit switches before the sections that depend on
// it arrive. A unit whose m_System ends before byte 19 has no time source to set: the image
// completes that byte for the pages, but the unit's next section starts there.
bool Device::WriteTimeSource() {
    const uint16_t address = SectionAddress(setup_, SetupSection::System);
    if (address == 0) return true;
    std::size_t unitSize = 0;
    if (!UnitSectionSize(SetupSection::System, address, unitSize)) return false;
    if (unitSize <= kSystemTimeSourceOffset) return true;
    const std::size_t field = Layout(SetupSection::System).imageOffset + kSystemTimeSourceOffset;
    return SetParameter(setup_[field], 1, SetupSection::System, field);
}

// Polls a LAN unit until it answers again: after a restart it is back within a few
// seconds. True when it answered.
bool Device::AwaitLanUnit() {
    platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = clock.NowMs();
    while (clock.NowMs() - start < kLanReturnMs) {
        uint32_t version = 0;
        if (GetBootRomVersion(version)) return true;
        if (error_ == kProtectedUnitText) return false;
        platform::WaitPumping(kLanReturnPollMs);
    }
    return false;
}

bool Device::WriteWholeSetup(SetupWriteReport* report) {
    SetupWriteReport own;
    SetupWriteReport& done = report ? *report : own;
    done = {};
    const auto leaveFrom = [&](std::size_t first) {
        for (std::size_t i = first; i < std::size(kWritable); ++i) done.notWritten.push_back(kWritable[i]);
        return false;
    };
    // Writing a section again sets the same bytes: a section whose request or answer was
    // lost is simply sent once more when the unit answers again.
    const auto retried = [&](const auto& write) {
        if (!ReadsWholeRecords()) return write(true);
        if (write(false)) return true;
        if (error_ != kProtectedUnitText) (void)AwaitLanUnit();
        return write(true);
    };
    if (!retried([&](bool) { return WriteTimeSource(); })) return leaveFrom(0);
    for (std::size_t i = 0; i < std::size(kWritable); ++i) {
        if (!retried([&](bool showMessages) { return WriteSection(kWritable[i], showMessages); })) return leaveFrom(i);
        done.written.push_back(kWritable[i]);
    }
    return true;
}

bool Device::WriteEthernetAddressBlock() {
    const SectionLayout& l = Layout(SetupSection::Ethernet);
    // Without the section the addresses would land in whatever the unit keeps there.
    if (!HasEthernetSection()) {
        error_ = kMissingParameter;
        return false;
    }
    return SetRange(setup_.data() + l.imageOffset, SectionAddress(setup_, SetupSection::Ethernet),
                    kEthernetAddressBlockEnd, 1);
}

// A stored configuration of a LAN unit comes as a whole record. A record that does not fit
// its size is a configuration the unit does not have.
RecordReadResult Device::ReadStoredRecord(uint8_t selector, SetupImageBytes& stored) {
    const platform::ScopedSecretFrames secret(PasswordCodeFinder());
    const RecordReadResult result = link_->ReadStoredRecord(selector, DefaultSetupRecord(), stored);
    error_ = link_->Error();
    return result;
}

bool Device::ReadStoredProfileName(uint8_t selector, uint8_t* dst, size_t length) {
    std::fill_n(dst, length, 0);
    if (ReadsWholeRecords()) {
        SetupImageBytes stored{};
        const RecordReadResult result = ReadStoredRecord(selector, stored);
        if (result == RecordReadResult::Complete)
            std::copy_n(stored.begin() + Layout(SetupSection::Head).imageOffset + kHeadProfileNameOffset,
                        std::min(length, kHeadProfileNameLength), dst);
        return result != RecordReadResult::Failed;
    }
    uint8_t entry[2] = {};
    const uint8_t headEntry = Layout(SetupSection::Head).entryOffset;
    if (!GetRange(entry, headEntry, sizeof entry, 0, selector)) return false;
    const uint16_t head = le::Get16(entry);
    if (head == 0 || head >= kStoredHeadLimit || length == 0) return true;
    return GetRange(dst, static_cast<uint16_t>(head + kHeadProfileNameOffset), length, 0, selector);
}

bool Device::ReadStoredSection(uint8_t selector, SetupSection section, uint8_t* dst, size_t length) {
    const SectionLayout& l = Layout(section);
    std::fill_n(dst, length, 0);
    if (ReadsWholeRecords()) {
        SetupImageBytes stored{};
        const RecordReadResult result = ReadStoredRecord(selector, stored);
        if (result == RecordReadResult::Complete)
            std::copy_n(stored.begin() + l.imageOffset, std::min<std::size_t>(length, l.capacity), dst);
        return result != RecordReadResult::Failed;
    }
    uint8_t entry[2] = {};
    if (!GetRange(entry, l.entryOffset, sizeof entry, 0, selector)) return false;
    const uint16_t address = le::Get16(entry);
    if (address == 0 || address >= kAddressSpace) return true;
    uint8_t size = 0;
    if (!GetRange(&size, address, 1, 0, selector)) return false;
    const std::size_t count = std::min<std::size_t>({size, length, l.capacity, kAddressSpace - address});
    // A stored configuration keeps its m_System where its own table says.
    std::optional<platform::ScopedSecretFrames> secret;
    if (section == SetupSection::System) secret.emplace(zbrv::PasswordCodeFinder(CodeInSystemAt(address, size)));
    return count == 0 || GetRange(dst, address, count, 0, selector);
}

int Device::ProductCode() {
    const SectionLayout& konst = Layout(SetupSection::Konst);
    if (SectionAddress(setup_, SetupSection::Konst) != 0) {
        if ((SectionSize(setup_, SetupSection::Konst) == 0 || setup_[konst.imageOffset + kKonstProductOffset] == 0) &&
            !ReadSection(SetupSection::Konst, false))
            return -1;
        if (SectionSize(setup_, SetupSection::Konst) >= kKonstProductOffset)
            return setup_[konst.imageOffset + kKonstProductOffset];
    }
    uint8_t code = 0;
    return ReadProductCode(code) ? code : -1;
}

bool Device::HasEthernetSection() const { return SectionAddress(setup_, SetupSection::Ethernet) != 0; }

bool Device::HasFullKeyboardSection() {
    if (SectionSize(setup_, SetupSection::Keybd) == 0 && !ReadSection(SetupSection::Keybd, false)) return false;
    return SectionSize(setup_, SetupSection::Keybd) >= Layout(SetupSection::Keybd).capacity;
}

// ---- parameter access ------------------------------------------------------------------

bool Device::GetRange(uint8_t* dst, uint16_t address, size_t end, size_t start) {
    // A LAN unit answers every range read with its whole record, password code included.
    std::optional<platform::ScopedSecretFrames> secret;
    if (ReadsWholeRecords()) secret.emplace(PasswordCodeFinder());
    return FromLink(link_->GetRange(dst, address, end, start));
}

bool Device::GetRange(uint8_t* dst, uint16_t address, size_t end, size_t start, uint8_t selector) {
    return FromLink(link_->GetStoredRange(dst, address, end, start, selector));
}

bool Device::GetStatRange(uint8_t* dst, uint16_t address, size_t end, size_t start) {
    return FromLink(link_->GetStatRange(dst, address, end, start));
}

bool Device::SetRange(const uint8_t* src, uint16_t address, size_t end, size_t start) {
    return FromLink(link_->SetRange(src, address, end, start));
}

bool Device::GetByte(uint16_t address, uint8_t& value) { return GetRange(&value, address, 1, 0); }

bool Device::GetWord(uint16_t address, uint16_t& value) {
    uint8_t bytes[2] = {};
    if (!GetRange(bytes, address, 2, 0)) return false;
    value = le::Get16(bytes);
    return true;
}

bool Device::GetStatByte(uint16_t address, uint8_t& value) { return FromLink(link_->GetStatByte(address, value)); }

// A LAN unit names a field by its place in the record and translates it through the table
// entry of the section it lies in. m_Display119 has no entry of its own: its bytes are the
// unit's m_Display section, so its fields are named by their place in m_Display.
FieldTarget Device::TargetOf(SetupSection section, size_t fieldOffset) {
    const SectionLayout& l = Layout(section);
    FieldTarget target{{SectionAddress(setup_, section), SizeFieldOf(setup_, section), l.imageOffset, fieldOffset},
                       static_cast<uint16_t>(fieldOffset)};
    if (section == SetupSection::Display119)
        target.recordOffset =
            static_cast<uint16_t>(fieldOffset - l.imageOffset + Layout(SetupSection::Display).imageOffset);
    return target;
}

bool Device::SetParameter(uint32_t value, size_t size, SetupSection section, size_t fieldOffset) {
    std::optional<platform::ScopedSecretFrames> secret;
    if (TouchesPasswordCode(section, fieldOffset, size)) secret.emplace(PasswordCodeFinder());
    return FromLink(link_->SetParameter(value, size, TargetOf(section, fieldOffset)));
}

bool Device::SetBlock(const uint8_t* data, size_t length, SetupSection section, size_t fieldOffset) {
    std::optional<platform::ScopedSecretFrames> secret;
    if (TouchesPasswordCode(section, fieldOffset, length)) secret.emplace(PasswordCodeFinder());
    return FromLink(link_->SetBlock(data, length, TargetOf(section, fieldOffset)));
}

namespace {

// The field is named as it was written, every index a number ("m_Gpi.gpi[2]",
// "m_Option.u.opt2.gpi[1].except[10].day"), so the operator sees which one the unit refused.
bool ReportRefusal(bool ok, const FieldRef& field, const std::string& error) {
    if (!ok) platform::ShowMessage("Can't set parameter " + field.path + ":\n" + error, MessageIcon::Warning);
    return ok;
}

}  // namespace

bool Device::SetParam(const FieldRef& field, uint32_t value) {
    return ReportRefusal(SetParameter(value, field.width, field.section, field.imageOffset), field, error_);
}

bool Device::SetParam16(const FieldRef& field, uint32_t value) {
    // The section's 16-bit size field is what sets this form apart; SetParameter reads it
    // with the word command because the layout says so.
    return SetParam(field, value);
}

bool Device::SetParamBytes(const FieldRef& field) {
    return ReportRefusal(SetBlock(setup_.data() + field.imageOffset, field.width, field.section, field.imageOffset),
                         field, error_);
}

bool Device::SetParamText(const FieldRef& field, size_t length, size_t dataOffset) {
    if (dataOffset >= length) return true;
    const size_t at = field.imageOffset + dataOffset;
    return ReportRefusal(SetBlock(setup_.data() + at, length - dataOffset, field.section, at), field, error_);
}

// ---- flash and start commands ----------------------------------------------------------

bool Device::Identify() { return FromLink(link_->Identify()); }

bool Device::GetFirmwareVersion(uint16_t& version) { return FromLink(link_->GetFirmwareVersion(version)); }

bool Device::QueryFirmwareVersion(uint16_t& version) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::GetFirmwareVersion(p, version); }));
}

bool Device::IsBootLoaderRunning(uint8_t& running) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::IsBootLoaderRunning(p, running); }));
}

bool Device::GetBootApplicationStart(uint32_t& address) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::GetBootApplicationStart(p, address); }));
}

bool Device::GetRestartDelay(uint32_t& ms) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::GetRestartDelay(p, ms); }));
}

bool Device::GetBootRomVersion(uint32_t& version) { return FromLink(link_->GetBootRomVersion(version)); }

bool Device::GetSecondaryVersion(uint16_t& version) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::GetSecondaryVersion(p, version); }));
}

bool Device::ReadFlash(uint32_t address, uint8_t* dst, size_t length) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::ReadFlash(p, address, dst, length); }));
}

bool Device::ProgramFlash(uint32_t address, const uint8_t* src, size_t length) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::ProgramFlash(p, address, src, length); }));
}

bool Device::ReadChipId(uint8_t id[4]) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::ReadChipId(p, id); }));
}

bool Device::StartApplication() { return FromLink(link_->StartApplication()); }

bool Device::StartBootLoader() { return FromLink(link_->StartBootLoader()); }

bool Device::Reboot() { return FromLink(link_->Reboot()); }

bool Device::ReadProductCode(uint8_t& code) { return FromLink(link_->ReadProductCode(code)); }

bool Device::SecondaryQuery(uint8_t& a, uint8_t& b) {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::SecondaryQuery(p, a, b); }));
}

bool Device::SecondaryWrite(uint32_t address, const uint8_t* data, uint16_t count, uint32_t timeoutMs) {
    return FromLink(link_->RunCommand(
        [&](CommandProtocol& p) { return zbrv::SecondaryWrite(p, address, data, count, timeoutMs); }));
}

bool Device::SecondaryWriteWords(uint16_t count, const uint16_t* words, uint32_t timeoutMs) {
    return FromLink(
        link_->RunCommand([&](CommandProtocol& p) { return zbrv::SecondaryWriteWords(p, count, words, timeoutMs); }));
}

bool Device::SecondaryCommandA() {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::SecondaryCommandA(p); }));
}

bool Device::SecondaryCommandB() {
    return FromLink(link_->RunCommand([&](CommandProtocol& p) { return zbrv::SecondaryCommandB(p); }));
}

// ---- unit commands ---------------------------------------------------------------------

bool Device::StoreProfile(uint8_t number) { return FromLink(link_->StoreProfile(number)); }

bool Device::LoadProfile(uint8_t number) { return FromLink(link_->LoadProfile(number)); }

bool Device::SetProfileNumber(uint8_t number) {
    const std::size_t field = Layout(SetupSection::Head).imageOffset + kHeadProfileNumberOffset;
    return FromLink(link_->SetProfileNumber(number, TargetOf(SetupSection::Head, field)));
}

bool Device::DoTestroutine(uint8_t test) { return FromLink(link_->DoTestroutine(test)); }

bool Device::DoSetUtc(uint8_t day, uint8_t month, uint16_t year, uint8_t hour, uint8_t minute, uint8_t second) {
    return FromLink(link_->DoSetUtc(day, month, year, hour, minute, second));
}

bool Device::DoGpiTrigger(uint8_t input) { return FromLink(link_->DoGpiTrigger(input)); }

bool Device::UpdateIndication(uint8_t on) { return FromLink(link_->UpdateIndication(on)); }

bool Device::DoFunctionKey(uint16_t key) { return FromLink(link_->DoFunctionKey(key)); }

bool Device::DoScreenshot(const std::string& path, const ScreenshotProgress& progress) {
    std::vector<uint8_t> picture;
    if (!FromLink(link_->DoScreenshot(picture, progress))) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    if (!out.flush()) {
        error_ = "Failed to open file\n" + path;
        return false;
    }
    return true;
}

bool Device::SetReadWriteMode() { return FromLink(link_->SetReadWriteMode()); }

bool Device::ReadUnitRecord(std::vector<uint8_t>& record) {
    const platform::ScopedSecretFrames secret(PasswordCodeFinder());
    if (ReadsWholeRecords())
        return AskInfoWhenCodeChanged() && FromLink(link_->ReadRawRecord(DefaultSetupRecord(), record));
    uint16_t size = 0;
    if (!GetWord(kSetupSize1Offset, size)) return false;
    if (size <= kSetupTableSizeOffset || size > kAddressSpace) {
        error_ = "Setup.m_Size1 is zero:\n" + error_;
        return false;
    }
    std::vector<uint8_t> bytes(size, 0);
    if (!GetRange(bytes.data(), 0, size, 0)) return false;
    record = std::move(bytes);
    return true;
}

}  // namespace zbrv
