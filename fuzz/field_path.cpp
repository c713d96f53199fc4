// Field paths and values typed on the command line: any text must either name a field inside
// its section or be refused, and a value write must touch only the field's own bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/default_record.h"
#include "model/field_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('=');
    const std::string_view path = input.substr(0, split);
    const std::string_view value = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);
    const auto field = zbrv::FindField(path, {{"m_Idx", 2}, {"sel", 1}, {"ofs", 8}, {"loc", 1}, {"ksbgItem", 5}});
    if (!field) return 0;
    const zbrv::SectionLayout& section = zbrv::Layout(field->section);
    if (field->offsetInSection + field->width > section.capacity ||
        field->imageOffset != section.imageOffset + field->offsetInSection)
        __builtin_trap();
    zbrv::SetupImageBytes image = zbrv::DefaultSetupRecord();
    const zbrv::SetupImageBytes before = image;
    std::string error;
    const bool written = zbrv::WriteFieldValueText(image, *field, value, error);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const bool inside = i >= field->imageOffset && i < field->imageOffset + field->width;
        if (image[i] != before[i] && (!written || !inside)) __builtin_trap();
    }
    (void)zbrv::FieldValueText(image, *field);
    return 0;
}
