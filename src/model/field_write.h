// The one way a field of the Setup image reaches the unit: store the new value in the image,
// send the field by its write form when it changed and fits, put the old value back when the
// unit refuses, and show the refusal ("Can't set parameter <field>:\n<error>"). Pages,
// profiles and the command line all write through here. A device with no unit attached
// takes every write into its image only.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "model/device.h"
#include "model/field_catalogue.h"

namespace zbrv {

// What a write did.
enum class WriteOutcome {
    Unchanged,   // the value was already stored: nothing sent
    Written,     // the unit took it
    Refused,     // the unit refused: message shown; a number or block is back as it was
    DoesNotFit,  // too wide for its bits: the image holds it cut to the field, nothing sent
    NoField,     // the field cannot be written this way
};

// Whether a refusal is shown as the field's message, or left to the caller's own message.
enum class RefusalMessage { Field, Caller };

// A number field or a bit group of it (kWholeField: the whole number).
[[nodiscard]] WriteOutcome WriteFieldBits(Device& device, const FieldRef& field, const BitGroup& bits, uint32_t value,
                                          RefusalMessage message = RefusalMessage::Field);
// A text field, cut at its capacity; only a changed text is sent. A refused text stays in
// the image.
[[nodiscard]] WriteOutcome WriteFieldText(Device& device, const FieldRef& field, std::string_view text);
// A block field (a time-zone record, RGB bytes ...), sent as one block; a refused block is put back.
[[nodiscard]] WriteOutcome WriteFieldBlock(Device& device, const FieldRef& field, std::span<const uint8_t> bytes);
// An IPv4 address of four octets (first octet most significant): each changed octet is
// written alone; a refusal leaves the later octets as they were.
[[nodiscard]] WriteOutcome WriteFieldAddress(Device& device, const FieldRef& field, uint32_t address);
// Sends a field whose new value the image already holds, by its write form. False with the
// device's error text when the unit refuses (message shown) or the field has no write form.
[[nodiscard]] bool SendStoredField(Device& device, const FieldRef& field);

}  // namespace zbrv
