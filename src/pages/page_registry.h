// The configuration page classes by name: the main sheet asks for the pages that its page
// plan names ("CCfgGeneral", display index 0 ...) and skips names that are not here.
#pragma once
#include <memory>
#include <string_view>
#include <vector>

namespace zbrv {

class CPropertyPageCfg;

// A new page object of `pageClass`, told its display index; nullptr for an unknown class.
std::unique_ptr<CPropertyPageCfg> CreatePage(std::string_view pageClass, int displayIndex = 0);
bool PageClassExists(std::string_view pageClass);
// Every class the registry can make, in registry order.
std::vector<std::string_view> PageClasses();

}  // namespace zbrv
