// Differences between two configurations (a unit's or a file's Setup image each): field by
// field in catalogue order, and the sections only one side has.
#pragma once
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "model/setup_layout.h"

namespace zbrv {

using SetupSections = std::bitset<kSetupSectionCount>;

// The sections the image's offset table names (m_Display119 goes with m_Display).
SetupSections PresentSections(const SetupImageBytes& image);

// One difference. A field carries each side's value as the field catalogue shows it, none
// where that side's section ends before the field. A section only one side has comes alone
// (`field` empty); the side that has it carries an empty value, the other none.
struct SetupDifference {
    std::string section;
    std::string field;
    std::optional<std::string> a;
    std::optional<std::string> b;

    bool IsSection() const { return field.empty(); }
};

// Compares every catalogue field of the sections both sides have; a field either side's
// section is too short for counts only when the other side has it. Texts compare as texts
// (bytes after the terminator do not count).
std::vector<SetupDifference> CompareSetups(const SetupImageBytes& a, const SetupSections& aSections,
                                           const SetupImageBytes& b, const SetupSections& bSections);

}  // namespace zbrv
