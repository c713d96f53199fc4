// A plain configuration page is a declaration: for each control, which kind it is, which
// Setup field it edits, which bits of that field and which value list it offers. The page
// framework (CPropertyPageCfg) builds the controls, fills them from the Setup image and
// writes every change to the unit.
#pragma once
#include <cstdint>
#include <span>

#include "model/field_catalogue.h"
#include "pages/code_table.h"

namespace zbrv {

class CPropertyPageCfg;

enum class ControlKind : uint8_t {
    Combo,    // CComboBoxTab with a code table
    Radio,    // a group of radio buttons, one per code-table entry, in table order
    Spin,     // a number in [low, high]
    Check,    // one bit
    Text,     // a text field (its capacity from the catalogue)
    Ip,       // an IPv4 address of four octet bytes, first octet first
    Hex,      // a number typed as hexadecimal digits, two per byte of the field
    Heading,  // a caption over the controls that follow; binds no field
};

// Bits `first` .. `last` of a flag byte (the catalogue's bit groups); a group of no bits
// stands for the whole field.
constexpr BitGroup Bits(uint8_t first, uint8_t last) { return {first, static_cast<uint8_t>(last - first + 1), {}}; }
constexpr BitGroup Bit(uint8_t bit) { return {bit, 1, {}}; }
constexpr bool SameBits(const BitGroup& a, const BitGroup& b) { return a.first == b.first && a.count == b.count; }

// A list that depends on the unit (for example the display modes of its time source).
using ListProvider = CodeTable (*)(const CPropertyPageCfg& page);
// Whether a control can be used, from what the image holds (for example "not while
// automatic brightness is on"); asked whenever the page shows or writes a value.
using EnableRule = bool (*)(const CPropertyPageCfg& page);

// One bound control. `field` is a member path of the field catalogue; index names in it
// ("m_Display.disp[m_Idx].f1.b") stand for the page's current selection and stay literal in
// the field name that goes with a write.
struct FieldBinding {
    ControlKind kind = ControlKind::Combo;
    const char* label = "";  // the caption beside the control, or the check box text
    const char* field = "";
    BitGroup bits = kWholeField;
    CodeTable list{};                     // Combo, Radio
    ListProvider listProvider = nullptr;  // Combo, Radio: used instead of `list` when set
    int fallbackCode = -1;                // Combo: shown when the stored code is not listed (-1: first entry)
    int low = 0;                          // Spin: range
    int high = 0;                         // Spin: range
    EnableRule enabledIf = nullptr;       // none: always usable
};

// Declaration helpers: one line per control.
constexpr FieldBinding Combo(const char* label, const char* field, BitGroup bits, CodeTable list,
                             int fallbackCode = -1) {
    return {ControlKind::Combo, label, field, bits, list, nullptr, fallbackCode, 0, 0};
}
constexpr FieldBinding Combo(const char* label, const char* field, BitGroup bits, ListProvider list,
                             int fallbackCode = -1) {
    return {ControlKind::Combo, label, field, bits, {}, list, fallbackCode, 0, 0};
}
constexpr FieldBinding Radio(const char* label, const char* field, CodeTable list) {
    return {ControlKind::Radio, label, field, kWholeField, list, nullptr, -1, 0, 0};
}
constexpr FieldBinding Spin(const char* label, const char* field, BitGroup bits, int low, int high) {
    return {ControlKind::Spin, label, field, bits, {}, nullptr, -1, low, high};
}
constexpr FieldBinding Check(const char* label, const char* field, uint8_t bit) {
    return {ControlKind::Check, label, field, Bit(bit), {}, nullptr, -1, 0, 1};
}
constexpr FieldBinding Text(const char* label, const char* field) {
    return {ControlKind::Text, label, field, kWholeField, {}, nullptr, -1, 0, 0};
}
constexpr FieldBinding Ip(const char* label, const char* field) {
    return {ControlKind::Ip, label, field, kWholeField, {}, nullptr, -1, 0, 0};
}
constexpr FieldBinding Hex(const char* label, const char* field) {
    return {ControlKind::Hex, label, field, kWholeField, {}, nullptr, -1, 0, 0};
}
constexpr FieldBinding Heading(const char* label) {
    return {ControlKind::Heading, label, "", kWholeField, {}, nullptr, -1, 0, 0};
}
// Adds an enable rule to a declared control: When(Spin(...), &AutoBrightnessOff).
constexpr FieldBinding When(FieldBinding binding, EnableRule rule) {
    binding.enabledIf = rule;
    return binding;
}

}  // namespace zbrv
