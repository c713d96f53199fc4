// Main sheet texts.
#include "app/sheet_texts.h"

#include "app/qt_ui_hooks.h"

namespace zbrv::app {

std::string UsbSourceText(int source, int product, int ksbNumber) {
    // Source 5 with ksbNumber 3 gives "KSB.3"; product matters only for source 1, and codes not
    // listed, such as 8, give "unknown".
    switch (source) {
        case 0:
            return "LTC (KSB)";
        case 1:
            return product == 3 ? "2-Wire" : "LTC";
        case 2:
            return "Serial";
        case 3:
            return "KSB Slave";
        case 4:
            return "NTP";
        case 5:
            return "KSB." + std::to_string(ksbNumber);
        case 6:
            return "DMQ." + std::to_string(ksbNumber);
        case 7:
            return "IRIG";
        case 9:
            return "2-Wire";
        case 10:
            return "KSB Master";
        case 11:
            return "ST2110-40";
        case 12:
            return "Art-Net";
        default:
            return "unknown";
    }
}

std::string UsbUnitLine(const std::string& productText, const std::string& sourceText, const std::string& unitName) {
    return productText + "\t" + sourceText + "\t" + unitName;
}

std::string UnnamedUsbUnitText(int index) { return "Device " + std::to_string(index); }

std::string ConnectedTitle(const std::string& productName, const std::string& unitName) {
    // With product "P", an empty name gives "P - " plus the title, and name "A" gives "P (A) - "
    // plus the title.
    return productName + (unitName.empty() ? "" : " (" + unitName + ")") + " - " + kApplicationTitle;
}

std::string TitleName(const std::string& unitName) { return unitName.empty() ? "unnamed" : unitName; }

std::string UnitNameText(const unsigned char* field, size_t capacity) {
    std::string name;
    // Stops at capacity, at 12 characters or at the first zero byte, whichever comes first: with
    // capacity 8 the name is at most 8 characters, and a full field needs no terminator.
    for (size_t i = 0; i < capacity && i < 12 && field[i] != 0; ++i) name += static_cast<char>(field[i]);
    return name;
}

std::string UnknownDeviceMessage() {
    return std::string("Can't connect to unknown device.\n\nPlease update the ") + kApplicationTitle + " software.";
}

}  // namespace zbrv::app
