// The unit facts of the GPI and keyboard pages.
#include "pages/gpi_rules.h"

#include "model/device.h"
#include "model/product_table.h"
#include "model/value_lists_gpi.h"

namespace zbrv::gpi {

int TimeSource(const CPropertyPageCfg& page) {
    return static_cast<int>(page.FieldBits("m_System.timeSource").value_or(0));
}

// The pages read m_Konst with their own sections, so the number comes from the image.
int Product(const CPropertyPageCfg& page) {
    Device* device = page.GetDevice();
    return device ? device->ProductCode() : -1;
}

int DisplayClass(const CPropertyPageCfg& page) { return zbrv::DisplayClass(Product(page)); }

bool TwoDisplays(const CPropertyPageCfg& page) { return DisplayClass(page) >= 2; }

int FunctionCode(const CPropertyPageCfg& page, const std::string& path) {
    return static_cast<int>(page.FieldBits(path).value_or(0));
}

bool DrivesOutput(int code) { return code >= lists::kFirstOutputFunction; }

bool HasPolarity(const CPropertyPageCfg& page, int code) {
    const auto version = static_cast<int>(page.FieldBits("m_Head.version").value_or(0));
    return version >= kFirmwareInputPolarity ? code != 0 : DrivesOutput(code);
}

}  // namespace zbrv::gpi
