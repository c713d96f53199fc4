// Field-by-field comparison of two Setup images.
#include "model/setup_diff.h"

#include "model/field_catalogue.h"

namespace zbrv {

// A section counts as present when its offset table entry is non-zero; m_Display119 reads
// m_Display's entry, so the two are always present or absent together.
SetupSections PresentSections(const SetupImageBytes& image) {
    SetupSections present;
    for (std::size_t s = 0; s < kSetupSectionCount; ++s)
        present[s] = SectionAddress(image, static_cast<SetupSection>(s)) != 0;
    return present;
}

std::vector<SetupDifference> CompareSetups(const SetupImageBytes& a, const SetupSections& aSections,
                                           const SetupImageBytes& b, const SetupSections& bSections) {
    std::vector<SetupDifference> out;
    for (const SectionFields& fields : FieldCatalogue()) {
        const auto s = static_cast<std::size_t>(fields.section);
        const std::string name(Layout(fields.section).name);
        // When both sides lack a section, nothing is reported.
        if (!aSections[s] && !bSections[s]) continue;
        if (aSections[s] != bSections[s]) {
            SetupDifference only{name, {}, {}, {}};
            (aSections[s] ? only.a : only.b) = std::string();
            out.push_back(only);
            continue;
        }
        for (const FieldRef& field : ExpandFields(fields.section)) {
            std::optional<std::string> va, vb;
            // A field beyond a side's section stays without a value on that side; two missing
            // values compare equal and give no difference.
            if (FieldPresent(a, field)) va = FieldValueText(a, field);
            if (FieldPresent(b, field)) vb = FieldValueText(b, field);
            if (va != vb) out.push_back({name, field.path, va, vb});
        }
    }
    return out;
}

}  // namespace zbrv
