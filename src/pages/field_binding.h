// A plain configuration page is a declaration: for each control, which kind it is, which
// Setup field it edits, which bits of that field and which value list it offers. The page
// framework (CPropertyPageCfg) builds the controls, fills them from the Setup image and
// writes every change to the unit.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "model/field_catalogue.h"
#include "pages/code_table.h"

namespace zbrv {

class CPropertyPageCfg;

enum class ControlKind : uint8_t {
    Combo,         // CComboBoxTab with a code table
    Radio,         // a group of radio buttons, one per code-table entry, in table order
    Spin,          // a number in [low, high]
    Check,         // one bit, or a whole byte (no bits): checked when not 0, writes 1 or 0
    Text,          // a text field (its capacity from the catalogue)
    Ip,            // an IPv4 address of four octet bytes, first octet first
    Hex,           // a number typed as hexadecimal digits, two per byte of the field
    Heading,       // a caption over the controls that follow; binds no field
    Bcd,           // a time or counter of BCD bytes, one two-digit number per byte, highest byte first
    Status,        // a read-only text made from the images (status values, reports); binds no field
    Selector,      // chooses the value of an index name ("ksbgItem") and shows the page again
    Command,       // a push button that sends a unit command
    CommandCheck,  // a check box that sends a unit command with its state; not stored
    Colour,        // a swatch button for a colour block (red, green, blue bytes)
    Dialog,        // a push button that opens a dialog of several fields, written on OK only
};

// Whether a kind edits the field its binding names (the others bind no field, or an index name).
constexpr bool BindsField(ControlKind kind) {
    return kind != ControlKind::Heading && kind != ControlKind::Status && kind != ControlKind::Selector &&
           kind != ControlKind::Command && kind != ControlKind::CommandCheck && kind != ControlKind::Dialog;
}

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
// Whether a control (and its label) is shown at all.
using VisibleRule = bool (*)(const CPropertyPageCfg& page);
// A text that follows the image: a label ("Minimum Bright:"), a caption ("Display %d"), a
// status value.
using TextRule = std::string (*)(const CPropertyPageCfg& page);
// A list built when the page shows and owned by its control (function tables of 30 to 140
// entries that depend on the time source and the display class).
using ListBuilder = CodeList (*)(const CPropertyPageCfg& page);
// The code shown when the stored code is not in the list, when it depends on the unit.
using FallbackRule = int (*)(const CPropertyPageCfg& page);
// Sends a unit command through the page's device; `value` is 1 for a button, the box's new
// state for a command check box. Returns whether the unit took it (its error in the device).
using CommandAction = bool (*)(CPropertyPageCfg& page, int value);

struct DialogDeclaration;

// One bound control. `field` is a member path of the field catalogue; index names in it
// ("m_Display.disp[m_Idx].f1.b") stand for the page's current selection; a write names the
// field with their values ("m_Display.disp[1].f1.b").
struct FieldBinding {
    ControlKind kind = ControlKind::Combo;
    const char* label = "";  // the caption beside the control, or the check box text
    const char* field = "";
    BitGroup bits = kWholeField;
    CodeTable list{};                           // Combo, Radio
    ListProvider listProvider = nullptr;        // Combo, Radio: used instead of `list` when set
    int fallbackCode = -1;                      // Combo: shown when the stored code is not listed (-1: first entry)
    int low = 0;                                // Spin: range
    int high = 0;                               // Spin: range
    EnableRule enabledIf = nullptr;             // none: always usable
    VisibleRule visibleIf = nullptr;            // none: always shown
    TextRule labelRule = nullptr;               // none: `label` as declared
    TextRule textRule = nullptr;                // Status: the text shown
    ListBuilder listBuilder = nullptr;          // Combo: a list built at run time, used before the others
    FallbackRule fallbackRule = nullptr;        // Combo: used instead of `fallbackCode` when set
    std::span<const uint8_t> caps{};            // Bcd: highest number per byte, highest byte first (none: 99)
    const char* commandText = "";               // Command, CommandCheck: the command as a refusal names it
    CommandAction command = nullptr;            // Command, CommandCheck
    EnableRule checkedIf = nullptr;             // CommandCheck: the state shown when the page shows
    const DialogDeclaration* dialog = nullptr;  // Dialog
};

// The name a control is found by (BoundWidget, the widget's object name): its field path, a
// selector's index name, else its label.
constexpr const char* ControlName(const FieldBinding& binding) {
    return BindsField(binding.kind) || binding.kind == ControlKind::Selector ? binding.field : binding.label;
}

// Checks the values of a dialog together; returns the message to show, empty when they fit.
// `values` hold the dialog's numbers in declaration order (texts and headings give 0).
using DialogCheck = std::string (*)(const CPropertyPageCfg& page, std::span<const uint32_t> values);

// A dialog of several bound fields: filled from the image when it opens, checked together on
// OK and only then written, field by field (the first refusal stops the rest).
struct DialogDeclaration {
    const char* caption;
    std::span<const FieldBinding> controls;  // Combo, Spin, Check, Text, Ip, Hex, Bcd, Heading
    DialogCheck check = nullptr;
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
constexpr FieldBinding Combo(const char* label, const char* field, BitGroup bits, ListBuilder list,
                             int fallbackCode = -1) {
    FieldBinding binding{ControlKind::Combo, label, field, bits, {}, nullptr, fallbackCode, 0, 0};
    binding.listBuilder = list;
    return binding;
}
// A time or counter of BCD bytes: Bcd("Time", "m_Gpi.gpiTime[0].l") edits hh:mm:ss:ff up to 99
// each; `caps` (highest byte first) narrows the numbers, for example {23, 59, 59, 29}.
constexpr FieldBinding Bcd(const char* label, const char* field, std::span<const uint8_t> caps = {}) {
    FieldBinding binding{ControlKind::Bcd, label, field, kWholeField, {}, nullptr, -1, 0, 0};
    binding.caps = caps;
    return binding;
}
// A read-only text: StatusText("Hands", &HandsTime).
constexpr FieldBinding StatusText(const char* label, TextRule text) {
    FieldBinding binding{ControlKind::Status, label, "", kWholeField, {}, nullptr, -1, 0, 0};
    binding.textRule = text;
    return binding;
}
// Chooses the entry of an index name, not stored: Selector("Timer", "ksbgItem", lists::kKsbItems).
constexpr FieldBinding Selector(const char* label, const char* indexName, CodeTable list) {
    return {ControlKind::Selector, label, indexName, kWholeField, list, nullptr, -1, 0, 0};
}
// A button that sends a command: Command("Trigger", "DoGpiTrigger(sel)", &TriggerGpi).
constexpr FieldBinding Command(const char* label, const char* commandText, CommandAction action) {
    FieldBinding binding{ControlKind::Command, label, "", kWholeField, {}, nullptr, -1, 0, 0};
    binding.commandText = commandText;
    binding.command = action;
    return binding;
}
// A check box that sends a command with its state and keeps it whatever the unit says;
// `checkedIf` gives the state it starts from when the page shows (the unit's own, from status).
constexpr FieldBinding CommandCheck(const char* label, const char* commandText, CommandAction action,
                                    EnableRule checkedIf = nullptr) {
    FieldBinding binding = Command(label, commandText, action);
    binding.kind = ControlKind::CommandCheck;
    binding.checkedIf = checkedIf;
    return binding;
}
// A colour swatch for a colour block (red, green, blue): Colour("R:", "m_Hdmi.red").
constexpr FieldBinding Colour(const char* label, const char* field) {
    return {ControlKind::Colour, label, field, kWholeField, {}, nullptr, -1, 0, 0};
}
// A button that opens a dialog of several fields: EditDialog("Change...", kAddressDialog).
constexpr FieldBinding EditDialog(const char* label, const DialogDeclaration& dialog) {
    FieldBinding binding{ControlKind::Dialog, label, "", kWholeField, {}, nullptr, -1, 0, 0};
    binding.dialog = &dialog;
    return binding;
}
// Adds an enable rule to a declared control: When(Spin(...), &AutoBrightnessOff).
constexpr FieldBinding When(FieldBinding binding, EnableRule rule) {
    binding.enabledIf = rule;
    return binding;
}
// Adds a visibility rule: ShownIf(Spin("Ring", ...), &HasRing).
constexpr FieldBinding ShownIf(FieldBinding binding, VisibleRule rule) {
    binding.visibleIf = rule;
    return binding;
}
// Gives a control a label that follows the image: Labelled(Spin("Digits", ...), &BrightLabel).
constexpr FieldBinding Labelled(FieldBinding binding, TextRule rule) {
    binding.labelRule = rule;
    return binding;
}
// Gives a list a fallback that depends on the unit: Fallback(Combo(...), &ModeFallback).
constexpr FieldBinding Fallback(FieldBinding binding, FallbackRule rule) {
    binding.fallbackRule = rule;
    return binding;
}

}  // namespace zbrv
