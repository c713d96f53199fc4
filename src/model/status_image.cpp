// Reading the unit's status record into the Status image.
#include "model/status_image.h"

#include <algorithm>
#include <iterator>

#include "model/default_record.h"
#include "model/record_bytes.h"
#include "platform/ui_hooks.h"

namespace zbrv {
namespace {

// Bytes read for the head and the tail sections; the magic number is checked inside them.
constexpr std::size_t kHeadSize = 12;
constexpr std::size_t kTailSize = 8;

// The only sections ReadSection accepts; any other section fails with kNotOnThisLink.
constexpr StatusSection kReadable[] = {
    StatusSection::Display, StatusSection::System,   StatusSection::Hands,
    StatusSection::HandPos, StatusSection::Ethernet, StatusSection::Dcfr,
};

bool HasMagicAt(const uint8_t* section) { return le::Get32(section + kStatusMagicOffset) == kRecordMagic; }

}  // namespace

bool StatusImage::IsReadableSection(StatusSection section) {
    return std::find(std::begin(kReadable), std::end(kReadable), section) != std::end(kReadable);
}

// On links that read whole records the device is only remembered, with no connection check and no
// unit access; otherwise the offset table must be read, and if that fails the device is dropped
// again.
bool StatusImage::Open(Device& device) {
    link_ = device.Link().Type();
    if (ReadsWholeRecords()) {
        device_ = &device;
        return true;
    }
    if (!device.IsConnected()) {
        error_ = kNotOnThisLink;
        return false;
    }
    device_ = &device;
    Clear();
    if (!ReadOffsetTable(true)) {
        Close();
        return false;
    }
    return true;
}

void StatusImage::Close() { device_ = nullptr; }

// Always returns false, so each failing step in ReadOffsetTable can return its result directly.
bool StatusImage::Fail(bool showMessages, const std::string& text) {
    if (showMessages) platform::ShowMessage(text, platform::MessageIcon::Warning);
    return false;
}

// Copies the device's error text after every range read, whether or not the read failed, so
// callers can use error_ in their messages.
bool StatusImage::GetStatRange(uint8_t* dst, uint16_t address, size_t end, size_t start) {
    const bool ok = device_->GetStatRange(dst, address, end, start);
    error_ = device_->Error();
    return ok;
}

bool StatusImage::ReadWholeStatus() {
    if (device_ == nullptr) {
        error_ = kNotOnThisLink;
        return false;
    }
    UnitLink& link = device_->Link();
    const bool ok = link.ReadWholeStatus(DefaultStatusRecord(), image_);
    error_ = link.Error();
    return ok;
}

bool StatusImage::ReadOffsetTable(bool showMessages) {
    if (ReadsWholeRecords()) return ReadWholeStatus();
    if (device_ == nullptr) return false;

    uint8_t work[kStatusTableReadLength] = {};
    if (!GetStatRange(work, kStatusSize1Offset, sizeof work, 0))
        return Fail(showMessages, "Can't get status.m_Offset:\n" + error_);
    const uint16_t size1 = le::Get16(work);
    const uint8_t tableSize = work[kStatusTableSizeOffset];
    if (size1 == 0) return Fail(showMessages, "Status.m_Size1 is zero:\n" + error_);
    if (tableSize == 0) return Fail(showMessages, "Status.m_Offset.size is zero:\n" + error_);
    // When the unit reports a shorter table than the image holds, the entries it lacks are zeroed,
    // so their sections read as address 0, that is, absent.
    if (kStatusTableSizeOffset + tableSize < kStatusTableEnd)
        std::fill(image_.begin() + kStatusTableSizeOffset + tableSize, image_.begin() + kStatusTableEnd, 0);
    le::Put16(image_.data() + kStatusSize1Offset, size1);
    // A longer table is cut to kStatusTableSize bytes, so the offsets that follow in the image are
    // not overwritten.
    std::copy_n(work + kStatusTableSizeOffset, std::min<std::size_t>(tableSize, kStatusTableSize),
                image_.begin() + kStatusTableSizeOffset);

    const uint16_t head = SectionAddress(image_, StatusSection::Head);
    if (head == 0) return Fail(showMessages, "Status.m_Offset.u.s.Head is zero:\n" + error_);
    uint8_t* headPlace = image_.data() + Layout(StatusSection::Head).imageOffset;
    if (!GetStatRange(headPlace, head, kHeadSize, 0)) return Fail(showMessages, "Can't get status.Head:\n" + error_);
    // The read succeeded here, so error_ is not appended to this message.
    if (!HasMagicAt(headPlace)) return Fail(showMessages, "Parameter m_Head.magic has to be 0x484F4C4AL:\n");

    const uint16_t tail = SectionAddress(image_, StatusSection::Tail);
    if (tail == 0) return Fail(showMessages, "Status.m_Offset.u.s.Tail is zero:\n" + error_);
    uint8_t* tailPlace = image_.data() + Layout(StatusSection::Tail).imageOffset;
    if (!GetStatRange(tailPlace, tail, kTailSize, 0)) return Fail(showMessages, "Can't get status.Tail:\n" + error_);
    if (!HasMagicAt(tailPlace)) return Fail(showMessages, "Parameter Tail.magic has to be 0x484F4C4AL:\n");
    return true;
}

bool StatusImage::ReadSection(StatusSection section, bool showMessages) {
    if (!IsReadableSection(section) || device_ == nullptr) {
        error_ = kNotOnThisLink;
        return false;
    }
    // On whole-record links, asking for one section rereads the entire status record.
    if (ReadsWholeRecords()) return ReadWholeStatus();
    return ReadSectionBySection(section, showMessages);
}

bool StatusImage::ReadSectionBySection(StatusSection section, bool showMessages) {
    const SectionLayout& l = Layout(section);
    uint8_t* place = image_.data() + l.imageOffset;
    const std::string name(l.name);
    const uint16_t address = SectionAddress(image_, section);
    // A section the unit lacks is zeroed and counts as read.
    if (address == 0) {
        std::fill_n(place, l.capacity, 0);
        return true;
    }
    // The size byte is fetched only when the image holds none; a size kept from an earlier read is
    // used again without asking the unit.
    if (place[0] == 0) {
        const bool ok = device_->GetStatByte(address, place[0]);
        error_ = device_->Error();
        if (!ok) return Fail(showMessages, "Can't read parameter *this." + name + ".size:\n" + error_);
    }
    // The size is cut to the capacity and written back into place, so a reported 40 with capacity
    // 24 reads 24 bytes and stores 24 as the size.
    const std::size_t size = std::min<std::size_t>(place[0], l.capacity);
    place[0] = static_cast<uint8_t>(size);
    if (!GetStatRange(place, address, size, 1)) return Fail(showMessages, "Can't get status." + name + ":\n" + error_);
    // Zeroes what lies past the size, so bytes from an earlier, longer read of the section do not
    // stay behind.
    std::fill(place + size, place + l.capacity, 0);
    return true;
}

}  // namespace zbrv
