// The built-in default records. Section readers take missing sections and missing tails of
// short sections from the Setup default; a status record received over Ethernet is mapped
// onto the Status default.
#pragma once
#include <span>
#include <string_view>

#include "model/setup_layout.h"
#include "model/status_layout.h"

namespace zbrv {

// One default value: a field (a concrete path, or a pattern with index names that stands for
// every element) or one of its bit groups.
struct FieldDefault {
    std::string_view field;
    std::string_view bits;  // caption of the bit group; empty: the whole field
    uint32_t value;
};

// The field defaults the default record carries, applied in order; a field not listed is 0.
std::span<const FieldDefault> SetupFieldDefaults();
// True when the default names at least one field (and bit group) and its value fits there.
bool SetupFieldDefaultApplies(const FieldDefault& d);

// 2013 bytes: m_Size1 2013, m_Offset.size 47, every table entry at its section's place, every
// size field at its capacity, the magic in m_Head and Tail, and each field's default value.
const SetupImageBytes& DefaultSetupRecord();

// 960 bytes: m_Size1 960, m_Offset.size 48, the used table entries, the size bytes, the
// magic in Head and Tail, and m_Display bytes 1..3 FF FF 01; all else 0.
const StatusImageBytes& DefaultStatusRecord();

}  // namespace zbrv
