// The identity text.
#include "pages/unit_info_text.h"

#include <cstdio>

#include "model/device.h"
#include "model/product_table.h"
#include "model/record_bytes.h"
#include "model/setup_layout.h"

namespace zbrv {
namespace {

struct OptionName {
    int kind;
    const char* line;
};
constexpr OptionName kOptionNames[] = {
    {7, "Option\t\t\tTimer Request (R1)\n"}, {10, "Option\t\t\tTimer Request 10 (R10)\n"},
    {12, "Option\t\t\tNTP Server\n"},        {14, "Option\t\t\tCamera ID\n"},
    {15, "Option\t\t\tST2110-40\n"},         {19, "Option\t\t\tTimer Request 3 (R3)\n"},
    {20, "Option\t\t\tArt-Net\n"},
};

// The byte after m_Option's 16-bit size names the unit's software option.
constexpr size_t kOptionKindOffset = 2;

// The build number of the running firmware; -1 when the unit cannot tell it. No unit
// command reports it, so it is never known.
int ReadBuildNumber(Device& /*device*/) { return -1; }

}  // namespace

std::string OptionLine(int optionKind) {
    if (optionKind == 0) return {};
    for (const OptionName& name : kOptionNames) {
        if (name.kind == optionKind) return name.line;
    }
    char line[40];
    std::snprintf(line, sizeof line, "Option\t\t\t%d\n", optionKind);
    return line;
}

bool UnitInfoText(Device& device, std::string& text) {
    const SetupImageBytes& image = device.Setup();
    std::string option;
    if (SectionAddress(image, SetupSection::Option) != 0) {
        option = OptionLine(image[Layout(SetupSection::Option).imageOffset + kOptionKindOffset]);
    }
    char buffer[200];
    uint16_t version = 0;
    if (device.IsConnected() && device.GetFirmwareVersion(version)) {
        const int build = ReadBuildNumber(device);
        const std::string product = ProductName(device.ProductCode(), true);
        // A build number the unit did not tell is left out rather than shown as -1.
        if (build >= 0)
            std::snprintf(buffer, sizeof buffer, "Device Type\t\t%s\nFirmware Version\t%d.%d.%d\n", product.c_str(),
                          version >> 8, static_cast<int8_t>(version & 0xFF), build);
        else
            std::snprintf(buffer, sizeof buffer, "Device Type\t\t%s\nFirmware Version\t%d.%d\n", product.c_str(),
                          version >> 8, static_cast<int8_t>(version & 0xFF));
        text = buffer + option;
        return build >= 0;
    }
    const int product = image[Layout(SetupSection::Konst).imageOffset + kKonstProductOffset];
    const uint16_t headVersion = le::Get16(image.data() + Layout(SetupSection::Head).imageOffset + kHeadVersionOffset);
    std::snprintf(buffer, sizeof buffer, "Device Type\t\t%s\nFirmware Version\t%d.%d\n%s\n",
                  ProductName(product, true).c_str(), headVersion >> 8, headVersion & 0xFF, option.c_str());
    text = buffer;
    return true;
}

}  // namespace zbrv
