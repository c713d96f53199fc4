// Values by name: bit groups addressed after their field ("m_Display.disp[0].f1.b:color"),
// and the value list that names the codes of a field or bit group on the unit whose image
// it is (the list the pages offer for it). The command line reads and writes values by
// these; the pages fill their lists from the same tables (value_lists*.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/code_table.h"
#include "model/field_catalogue.h"
#include "model/setup_layout.h"

namespace zbrv {

// The name of a bit group after its field's path and ':': the caption in camelCase (words
// split at blanks and punctuation, the first lower-case), led by the control group where
// captions repeat: "Digits" -> "digits", "Beep on key press" -> "beepOnKeyPress", "Mode"
// of group "GPI 2" -> "gpi2Mode", "Time" of group "KSB" -> "ksbTime".
std::string BitGroupName(const BitGroup& bits);

// A field, or one bit group of it.
struct FieldPart {
    FieldRef field;
    BitGroup bits = kWholeField;

    bool IsBitGroup() const { return !IsWholeField(bits); }
    // "m_System.timeSource", "m_Display.disp[0].f1.b:digits".
    std::string Path() const;
    // Number fields and bit groups; texts, addresses and blocks are not.
    bool IsNumber() const;
    // The largest number the part holds.
    uint32_t Maximum() const;
};

// Finds "FIELD" or "FIELD:name" with concrete indexes.
std::optional<FieldPart> FindFieldPart(std::string_view path);
// A field followed by each of its bit groups.
std::vector<FieldPart> FieldParts(const FieldRef& field);

// The stored number of a number part.
uint32_t ReadPart(const SetupImageBytes& image, const FieldPart& part);

// Whether a value list names the part's codes, and whether that list is the same for every
// unit or is chosen by what the unit's image holds (time source, product, sections).
enum class ValueListKind { None, Fixed, ByUnit };
ValueListKind ValueListOf(const FieldPart& part);
// What a list chosen by the unit depends on ("time source", "product, time source").
std::string_view ValueListDependency(const FieldPart& part);

// The part's list for the unit whose image this is; empty when it has none.
CodeList ValueList(const SetupImageBytes& image, const FieldPart& part);
// The caption of the first entry carrying `code`; none when no entry does.
std::optional<std::string> CodeCaption(CodeTable list, uint32_t code);

// The value as the command line and the comparisons show it: "3 (Serial: KSB Slave)" for a
// number its list names, "3" for one it does not, else the field's text (FieldValueText).
std::string PartValueText(const SetupImageBytes& image, const FieldPart& part);

// Reads a number typed for a part: decimal, 0x-hexadecimal, or a caption of its list as
// listed (leading and trailing blanks may be left out). A part with a list takes only listed codes; one without takes 0
// to its maximum. False with a message that names the allowed values.
[[nodiscard]] bool ParsePartValue(const SetupImageBytes& image, const FieldPart& part, std::string_view text,
                                  uint32_t& value, std::string& error);

// The fields and bit groups the value-list table names (a field pattern of the catalogue,
// or a suffix beginning with '.' that every time-zone record's field ends in), for checks.
struct ValueListBinding {
    std::string_view field;
    uint8_t first;
    uint8_t count;
};
std::vector<ValueListBinding> ValueListBindings();

// "0 (LTC: KSB), 1 (LTC), ..." for a message or a listing; a code that repeats is named once.
std::string AllowedValuesText(CodeTable list);

}  // namespace zbrv
