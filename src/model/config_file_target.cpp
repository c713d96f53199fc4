// Editing a configuration file without a unit: the record's mapping onto the Setup image,
// the way back for changed bytes, and the file replaced whole.
#include "model/config_file_target.h"

#include <algorithm>
#include <iterator>

#include "model/config_file.h"
#include "model/default_record.h"
#include "model/field_write.h"
#include "model/record_bytes.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace zbrv {
namespace {

std::size_t SizeFieldWidth(const SectionLayout& l) { return l.sizeField == SizeField::Word ? 2 : 1; }

// The section at `address` of the record onto its image place: at most the capacity, and
// the record's own size field, also when that is larger than the place.
bool MapSection(std::span<const uint8_t> record, uint16_t address, const SectionLayout& l, SetupImageBytes& image) {
    const std::size_t width = SizeFieldWidth(l);
    if (address + width > record.size()) return false;
    const uint32_t size = le::GetN(record.data() + address, width);
    const std::size_t length = std::min<std::size_t>(size, l.capacity);
    if (address + length > record.size()) return false;
    std::copy_n(record.begin() + address, length, image.begin() + l.imageOffset);
    le::PutN(image.data() + l.imageOffset, width, size);
    return true;
}

// The section whose image place holds image offset `at`.
const SectionLayout* SectionAt(std::size_t at) {
    for (const SectionLayout& l : kSetupSections)
        if (at >= l.imageOffset && at < std::size_t{l.imageOffset} + l.capacity) return &l;
    return nullptr;
}

// Whether a record byte holds the record's size, its offset table or the size field of a
// section the table names. A damaged table may place one section over another's size or
// over the table; a field write never changes the record's structure that way.
bool IsRecordStructure(std::span<const uint8_t> record, std::size_t at) {
    const std::size_t tableEnd =
        kSetupTableSizeOffset + std::min<std::size_t>(record[kSetupTableSizeOffset], kSetupTableSize);
    if (at < tableEnd || tableEnd > record.size()) return true;
    for (const SetupTableEntry& entry : kSetupTable) {
        // An entry the table cuts in two keeps its low byte, as the mapping reads it.
        if (entry.offset >= tableEnd) break;
        const std::size_t address =
            record[entry.offset] + (entry.offset + 1u < tableEnd ? record[entry.offset + 1] << 8 : 0);
        const std::size_t width = entry.section ? SizeFieldWidth(Layout(*entry.section)) : 1;
        if (address != 0 && at >= address && at < address + width) return true;
    }
    return false;
}

}  // namespace

bool MapEditableRecord(std::span<const uint8_t> record, const SetupImageBytes& defaults, SetupImageBytes& image) {
    if (record.size() <= kSetupTableSizeOffset) return false;
    SetupImageBytes out = defaults;
    const std::size_t tableSize = std::min<std::size_t>(record[kSetupTableSizeOffset], kSetupTableSize);
    if (kSetupTableSizeOffset + tableSize > record.size()) return false;
    std::copy_n(record.begin() + kSetupSize1Offset, 2, out.begin() + kSetupSize1Offset);
    std::copy_n(record.begin() + kSetupTableSizeOffset, tableSize, out.begin() + kSetupTableSizeOffset);
    std::fill(out.begin() + kSetupTableSizeOffset + tableSize, out.begin() + kSetupTableEnd, 0);
    for (const SectionLayout& l : kSetupSections) {
        // The sections this program does not read are carried in the file, never shown.
        if (!l.ownsEntry || !l.read) continue;
        const uint16_t address = SetupEntryValue(out, l.entryOffset);
        if (address != 0 && !MapSection(record, address, l, out)) return false;
    }
    // m_Display119 is the unit's m_Display section as firmware up to 1.19 lays it out.
    const SectionLayout& display = Layout(SetupSection::Display);
    const SectionLayout& old = Layout(SetupSection::Display119);
    if (SectionAddress(out, SetupSection::Display) != 0) {
        const std::size_t size = std::min<std::size_t>(out[display.imageOffset], old.capacity);
        std::copy_n(out.begin() + display.imageOffset, size, out.begin() + old.imageOffset);
        out[old.imageOffset] = static_cast<uint8_t>(size);
    }
    image = out;
    return true;
}

bool PutImageChanges(const SetupImageBytes& original, const SetupImageBytes& edited, std::span<uint8_t> record) {
    if (record.size() <= kSetupTableSizeOffset) return false;
    std::vector<uint8_t> out(record.begin(), record.end());
    for (std::size_t at = 0; at < kSetupImageSize; ++at) {
        if (original[at] == edited[at]) continue;
        const SectionLayout* l = SectionAt(at);
        if (!l || !l->read) return false;
        const auto section = static_cast<SetupSection>(l - kSetupSections.data());
        const uint16_t address = SectionAddress(original, section);
        const std::size_t offset = at - l->imageOffset;
        const std::size_t size = std::min<std::size_t>(SectionSize(original, section), l->capacity);
        if (address == 0 || offset < SizeFieldWidth(*l) || offset >= size || address + offset >= out.size() ||
            IsRecordStructure(record, address + offset))
            return false;
        out[address + offset] = edited[at];
    }
    std::copy(out.begin(), out.end(), record.begin());
    return true;
}

bool ConfigFileTarget::Open(const std::string& path) {
    path_ = path;
    fileError_.clear();
    std::string reason;
    if (platform::ReadWholeFile(path, file_, reason) != platform::FileRead::Ok) {
        error_ = "Failed to open file\n" + path;
        fileError_ = CannotReadText(path, reason);
        return false;
    }
    return Take(std::move(file_), path);
}

bool ConfigFileTarget::Take(std::vector<uint8_t> file, const std::string& path) {
    path_ = path;
    file_ = std::move(file);
    if (!HasConfigurationFileHead(file_)) {
        error_ = "Invalid file head in\n" + path;
        return false;
    }
    // The checks of a load (record size, head and tail with their magic, sections inside
    // the record) decide what counts as a configuration file here too.
    const std::span<const uint8_t> body = std::span<const uint8_t>(file_).subspan(kConfigFileHeadSize);
    const SetupImageBytes& defaults = DefaultSetupRecord();
    SetupImageBytes loaded{};
    if (!ReadConfigurationBody(body, defaults, defaults, loaded)) {
        error_ = "Invalid file format in\n" + path;
        return false;
    }
    recordSize_ = le::Get16(body.data() + kSetupSize1Offset);
    if (!MapEditableRecord(Record(), defaults, mapped_)) {
        error_ = "Invalid file format in\n" + path;
        return false;
    }
    device_.Setup() = mapped_;
    return true;
}

std::span<uint8_t> ConfigFileTarget::Record() {
    return std::span<uint8_t>(file_).subspan(kConfigFileHeadSize, recordSize_);
}

bool ConfigFileTarget::HasField(const FieldRef& field) {
    if (FieldPresent(mapped_, field)) return true;
    const std::string section(field.sectionName);
    if (SetupEntryValue(mapped_, field.tableEntry) == 0)
        error_ = field.path + ": " + path_ + " has no " + section + " section";
    else
        error_ =
            field.path + ": the " + section + " section of " + path_ + " has only " +
            std::to_string(std::min<std::size_t>(SectionSize(mapped_, field.section), Layout(field.section).capacity)) +
            " bytes";
    return false;
}

bool ConfigFileTarget::SetField(const FieldRef& field, std::string_view valueText) {
    if (!HasField(field)) return false;
    SetupImageBytes& image = device_.Setup();
    bool ok = WriteFieldValueText(image, field, valueText, error_);
    // With no unit attached the write path takes the value into the image only.
    if (ok && !SendStoredField(device_, field)) {
        error_ = device_.Error();
        ok = false;
    }
    if (ok && !PutChanges(image)) {
        error_ = field.path + " has no place in the record of " + path_;
        ok = false;
    }
    image = mapped_;
    return ok;
}

bool ConfigFileTarget::SetFieldBits(const FieldRef& field, const BitGroup& bits, uint32_t value) {
    if (!HasField(field)) return false;
    SetupImageBytes& image = device_.Setup();
    const WriteOutcome outcome = WriteFieldBits(device_, field, bits, value);
    bool ok = outcome == WriteOutcome::Written || outcome == WriteOutcome::Unchanged;
    if (!ok) error_ = "\"" + std::to_string(value) + "\" does not fit " + field.path;
    if (ok && !PutChanges(image)) {
        error_ = field.path + " has no place in the record of " + path_;
        ok = false;
    }
    image = mapped_;
    return ok;
}

bool ConfigFileTarget::PutChanges(const SetupImageBytes& edited) {
    // The record is what the file holds; the image is shown from it again. Both change
    // together or not at all.
    std::vector<uint8_t> record(Record().begin(), Record().end());
    SetupImageBytes remapped{};
    if (!PutImageChanges(mapped_, edited, record) || !MapEditableRecord(record, DefaultSetupRecord(), remapped))
        return false;
    std::copy(record.begin(), record.end(), Record().begin());
    mapped_ = remapped;
    return true;
}

bool ConfigFileTarget::TakeImage(const SetupImageBytes& edited) {
    const bool ok = PutChanges(edited);
    if (!ok) error_ = "The changes have no place in the record of\n" + path_;
    device_.Setup() = mapped_;
    return ok;
}

bool ConfigFileTarget::SaveAs(const std::string& path) {
    path_ = path;
    return Save();
}

bool ConfigFileTarget::Save() {
    std::string reason;
    fileError_.clear();
    if (platform::ReplaceFile(path_, file_, reason)) return true;
    error_ = "Failed to open file\n" + path_;
    fileError_ = CannotWriteText(path_, reason);
    return false;
}

}  // namespace zbrv
