// What the GPI and keyboard pages read from the unit to choose their lists and to enable
// the controls that go with a function.
#pragma once
#include <string>

#include "pages/property_page_cfg.h"

namespace zbrv::gpi {

// The polarity of an input counts from this firmware on (version 1.62); before, only outputs have one.
inline constexpr int kFirmwareInputPolarity = 318;

int TimeSource(const CPropertyPageCfg& page);
// The unit's product number; -1 when it cannot be had.
int Product(const CPropertyPageCfg& page);
// Separately switchable displays the GPI lists offer (0 to 3).
int DisplayClass(const CPropertyPageCfg& page);
bool TwoDisplays(const CPropertyPageCfg& page);
// The function code stored in a field ("m_Gpi.gpi[2]", "m_Gpi.beep.key").
int FunctionCode(const CPropertyPageCfg& page, const std::string& path);
// A function of this code drives an output, whose time then applies.
bool DrivesOutput(int code);
// Whether a GPI with this function has a polarity to set.
bool HasPolarity(const CPropertyPageCfg& page, int code);

inline std::string GpiPath(int gpi) { return "m_Gpi.gpi[" + std::to_string(gpi) + "]"; }

// Enable rules of GPI `k` (0 to 3).
template <int K>
bool GpiDrivesOutput(const CPropertyPageCfg& page) {
    return DrivesOutput(FunctionCode(page, GpiPath(K)));
}
template <int K>
bool GpiHasPolarity(const CPropertyPageCfg& page) {
    return HasPolarity(page, FunctionCode(page, GpiPath(K)));
}

}  // namespace zbrv::gpi
