// Field writes from the image to the unit.
#include "model/field_write.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zbrv {
namespace {

// Only number and flag fields whose write form is SetParam or SetParam16 pass, so texts, addresses
// and blocks get NoField from WriteFieldBits instead of a numeric send.
bool IsScalar(const FieldRef& field) {
    return (field.kind == FieldKind::Number || field.kind == FieldKind::Flags) &&
           (field.writeForm == WriteForm::SetParam || field.writeForm == WriteForm::SetParam16);
}

// The unit write of a scalar field, by its section's size form.
bool SendNumber(Device& device, const FieldRef& field, uint32_t value, RefusalMessage message) {
    // With Caller the value goes through SetParameter with the field's raw width, section and
    // image offset, leaving the refusal text to the caller; otherwise the write form picks
    // SetParam16 or SetParam.
    if (message == RefusalMessage::Caller)
        return device.SetParameter(value, field.width, field.section, field.imageOffset);
    return field.writeForm == WriteForm::SetParam16 ? device.SetParam16(field, value) : device.SetParam(field, value);
}

}  // namespace

WriteOutcome WriteFieldBits(Device& device, const FieldRef& field, const BitGroup& bits, uint32_t value,
                            RefusalMessage message) {
    if (!IsScalar(field)) return WriteOutcome::NoField;
    SetupImageBytes& image = device.Setup();
    // The whole field is read before the bit group is stored, so it can be put back if the unit
    // refuses.
    const uint32_t old = ReadNumber(image, field);
    // What did not fit stays cut in the image and is not sent.
    if (!WriteBits(image, field, bits, value)) return WriteOutcome::DoesNotFit;
    // The whole stored field is compared, not the bit group alone: writing 3 into a group that
    // already holds 3 leaves the number equal and nothing is sent.
    const uint32_t stored = ReadNumber(image, field);
    if (stored == old) return WriteOutcome::Unchanged;
    // The unit gets the whole stored number, other bit groups included, not just value.
    if (SendNumber(device, field, stored, message)) return WriteOutcome::Written;
    WriteNumber(image, field, old);
    return WriteOutcome::Refused;
}

WriteOutcome WriteFieldText(Device& device, const FieldRef& field, std::string_view text) {
    if (field.kind != FieldKind::Text || field.textCapacity == 0) return WriteOutcome::NoField;
    SetupImageBytes& image = device.Setup();
    // find gives npos when there is no NUL, and min turns that into the full size; "AB\0C" is cut
    // to "AB".
    const std::string_view cut = text.substr(0, std::min(text.find('\0'), text.size()));
    const size_t size = BoundedTextSize(cut, field.textCapacity);
    std::string bytes(cut.substr(0, size));
    // Padding to size makes the comparison below cover the terminator as well as the characters.
    bytes.resize(size, '\0');  // the terminator when it fits
    if (std::memcmp(image.data() + field.imageOffset, bytes.data(), size) == 0) return WriteOutcome::Unchanged;
    const size_t length = WriteText(image, field, cut);
    // The length WriteText reports is what gets sent.
    return device.SetParamText(field, length, 0) ? WriteOutcome::Written : WriteOutcome::Refused;
}

WriteOutcome WriteFieldBlock(Device& device, const FieldRef& field, std::span<const uint8_t> bytes) {
    // A block must match the field's width exactly; a shorter or longer span is NoField, not cut
    // or padded.
    if (field.writeForm != WriteForm::SetParamBytes || bytes.size() != field.width) return WriteOutcome::NoField;
    uint8_t* place = device.Setup().data() + field.imageOffset;
    if (std::equal(bytes.begin(), bytes.end(), place)) return WriteOutcome::Unchanged;
    const std::vector<uint8_t> old(place, place + field.width);
    std::copy(bytes.begin(), bytes.end(), place);
    if (device.SetParamBytes(field)) return WriteOutcome::Written;
    std::copy(old.begin(), old.end(), place);
    return WriteOutcome::Refused;
}

WriteOutcome WriteFieldAddress(Device& device, const FieldRef& field, uint32_t address) {
    if (field.kind != FieldKind::Ip) return WriteOutcome::NoField;
    WriteOutcome result = WriteOutcome::Unchanged;
    for (int octet = 0; octet < 4; ++octet) {
        const std::string suffix = ".b[" + std::to_string(octet) + "]";
        const std::optional<FieldRef> part = FindField(field.path + suffix);
        if (!part) return WriteOutcome::NoField;
        FieldRef named = *part;
        named.pattern = field.pattern + suffix;
        const WriteOutcome outcome = WriteFieldBits(device, named, kWholeField, (address >> (24 - 8 * octet)) & 0xFFu);
        // Octets the unit already took stay written; later ones are not tried.
        if (outcome == WriteOutcome::Refused) return outcome;
        // One changed octet makes the whole address Written.
        if (outcome == WriteOutcome::Written) result = outcome;
    }
    return result;
}

bool SendStoredField(Device& device, const FieldRef& field) {
    const SetupImageBytes& image = device.Setup();
    switch (field.writeForm) {
        case WriteForm::SetParam:
            return device.SetParam(field, ReadNumber(image, field));
        case WriteForm::SetParam16:
            return device.SetParam16(field, ReadNumber(image, field));
        case WriteForm::SetParamBytes:
            return device.SetParamBytes(field);
        case WriteForm::SetParamText:
            return device.SetParamText(field, BoundedTextSize(ReadText(image, field), field.textCapacity));
        case WriteForm::None:
            // An address field with no write form is sent as its stored bytes.
            if (field.kind == FieldKind::Ip) return device.SetParamBytes(field);
            break;
    }
    device.SetError(field.path + " is not written on its own");
    return false;
}

}  // namespace zbrv
