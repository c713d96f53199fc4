// The identity text of the System pages: product, firmware version and software option.
#pragma once
#include <string>

namespace zbrv {

class Device;

// The option line for an option kind ("Option\t\t\tNTP Server\n"); empty for kind 0.
std::string OptionLine(int optionKind);

// With a connected unit whose firmware version can be read: "Device Type\t\t<longName>\n
// Firmware Version\t<major>.<minor>.<build>\n" and the option line; false when the build
// number cannot be read (it is shown as -1). Otherwise the version from m_Head:
// "Device Type\t\t<longName>\nFirmware Version\t<major>.<minor>\n<option line>\n".
bool UnitInfoText(Device& device, std::string& text);

}  // namespace zbrv
