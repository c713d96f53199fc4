// The table of page classes. A page is added here once it exists; the main sheet skips
// the classes its plan names that are not (yet) in the table.
#include "pages/page_registry.h"

#include <array>

#include "pages/cfg_diagnostics.h"
#include "pages/cfg_display.h"
#include "pages/cfg_general.h"
#include "pages/cfg_generator.h"
#include "pages/cfg_gpi.h"
#include "pages/cfg_keybd.h"
#include "pages/cfg_ksb.h"
#include "pages/cfg_network.h"
#include "pages/cfg_plain_pages.h"
#include "pages/cfg_realtime.h"
#include "pages/cfg_reception.h"
#include "pages/cfg_source.h"
#include "pages/cfg_system.h"
#include "pages/property_page_cfg.h"

namespace zbrv {
namespace {

using PageFactory = std::unique_ptr<CPropertyPageCfg> (*)();

// One instantiation per page class gives a plain function pointer, so the table below can be
// constexpr.
template <class Page>
std::unique_ptr<CPropertyPageCfg> Make() {
    return std::make_unique<Page>();
}

struct PageClass {
    std::string_view name;
    PageFactory make;
};

// Table order is the order PageClasses() returns. Find stops at the first match, so a repeated
// name would hide the later entry.
constexpr PageClass kPageClasses[] = {
    {"CCfgGeneral", &Make<CCfgGeneral>},
    {"CCfgSystem", &Make<CCfgSystem>},
    {"CCfgSystemPoe", &Make<CCfgSystemPoe>},
    {"CCfgSourceEth", &Make<CCfgSourceEth>},
    {"CCfgSourceEthLtc", &Make<CCfgSourceEthLtc>},
    {"CCfgSourceEthLtcRv", &Make<CCfgSourceEthLtcRv>},
    {"CCfgSourceEthLtcHxr", &Make<CCfgSourceEthLtcHxr>},
    {"CCfgSourceEthMaster", &Make<CCfgSourceEthMaster>},
    {"CCfgSourceLtc", &Make<CCfgSourceLtc>},
    {"CCfgSourceIrig", &Make<CCfgSourceIrig>},
    {"CCfgSourceLtcIrig", &Make<CCfgSourceLtcIrig>},
    {"CCfgIrigr", &Make<CCfgIrigr>},
    {"CCfgLtcr", &Make<CCfgLtcr>},
    {"CCfgCameraId", &Make<CCfgCameraId>},
    {"CCfgOpt3", &Make<CCfgOpt3>},
    {"CCfgDisplayWva", &Make<CCfgDisplayWva>},
    {"CCfgSerial", &Make<CCfgSerial>},
    // Display pages
    {"CCfgDisplay", &Make<CCfgDisplay>},
    {"CCfgDisplay8", &Make<CCfgDisplay8>},
    {"CCfgDisplay119", &Make<CCfgDisplay119>},
    {"CCfgDisplayHxr", &Make<CCfgDisplayHxr>},
    {"CCfgDisplayHdmi", &Make<CCfgDisplayHdmi>},
    {"CCfgDisplayId", &Make<CCfgDisplayId>},
    {"CCfgTally", &Make<CCfgTally>},
    // GPI inputs, keyboards, schedules and timer names
    {"CCfgGpi", &Make<CCfgGpi>},
    {"CCfgGpiHxr", &Make<CCfgGpiHxr>},
    {"CCfgGpi4Hxr", &Make<CCfgGpi4Hxr>},
    {"CCfgGpiHands", &Make<CCfgGpiHands>},
    {"CCfgOpt2", &Make<CCfgOpt2>},
    {"CCfgKeybd", &Make<CCfgKeybd>},
    {"CCfgKeybdShift", &Make<CCfgKeybdShift>},
    {"CCfgName", &Make<CCfgName>},
    // Ethernet, IP and time
    {"CCfgEth", &Make<CCfgEth>},
    {"CCfgEthNtp", &Make<CCfgEthNtp>},
    {"CCfgEthKsb", &Make<CCfgEthKsb>},
    {"CCfgEthKsbMaster", &Make<CCfgEthKsbMaster>},
    {"CCfgRealtime", &Make<CCfgRealtime>},
    // KSB master, generator, analyzer, clock hands, diagnostics and the receiver options
    {"CCfgKsb", &Make<CCfgKsb>},
    {"CCfgKsbMaster", &Make<CCfgKsbMaster>},
    {"CCfgLtcg", &Make<CCfgLtcg>},
    {"CCfgAnalyzer", &Make<CCfgAnalyzer>},
    {"CCfgKeybdWva", &Make<CCfgKeybdWva>},
    {"CCfgHands", &Make<CCfgHands>},
    {"CCfgHandsDebug", &Make<CCfgHandsDebug>},
    {"CCfgDcfr", &Make<CCfgDcfr>},
    {"CCfgRtpr", &Make<CCfgRtpr>},
    {"CCfgArtnet", &Make<CCfgArtnet>},
};

// A linear, case-sensitive comparison of the whole name; "ccfggeneral" does not match
// "CCfgGeneral".
const PageClass* Find(std::string_view name) {
    for (const PageClass& entry : kPageClasses) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace

// An unknown name returns nullptr before anything is built. Otherwise the new page is told its
// display index at once, before the caller gets it.
std::unique_ptr<CPropertyPageCfg> CreatePage(std::string_view pageClass, int displayIndex) {
    const PageClass* entry = Find(pageClass);
    if (!entry) return nullptr;
    std::unique_ptr<CPropertyPageCfg> page = entry->make();
    page->SetDisplayIndex(displayIndex);
    return page;
}

// The same lookup as CreatePage, without building a page.
bool PageClassExists(std::string_view pageClass) { return Find(pageClass) != nullptr; }

// The views point at the table's string literals, which have static storage, so they stay valid
// after the vector is returned.
std::vector<std::string_view> PageClasses() {
    std::vector<std::string_view> names;
    for (const PageClass& entry : kPageClasses) names.push_back(entry.name);
    return names;
}

}  // namespace zbrv
