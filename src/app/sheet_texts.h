// Texts of the main sheet that follow from a unit's values alone: the USB list's source
// column, the window title and the "unknown device" message.
#pragma once
#include <string>

namespace zbrv::app {

// The time source as the USB rows show it; `ksbNumber` is the unit's KSB group
// (m_Ethernet.ksboe.group), used by the KSB sources.
std::string UsbSourceText(int source, int product, int ksbNumber);

// One USB row's text: product, tab, source text, tab, unit name.
std::string UsbUnitLine(const std::string& productText, const std::string& sourceText, const std::string& unitName);

// "Device %d" for a unit without a product string.
std::string UnnamedUsbUnitText(int index);

// The window title: "<product> (<name>) - ZB/RV Configuration", without the parentheses
// when the unit has no name; the application title when no unit is connected.
std::string ConnectedTitle(const std::string& productName, const std::string& unitName);
// The title name: the unit's name or "unnamed".
std::string TitleName(const std::string& unitName);

// The unit name from m_System.name: at most 12 characters, up to the first zero byte.
std::string UnitNameText(const unsigned char* field, size_t capacity);

std::string UnknownDeviceMessage();

}  // namespace zbrv::app
