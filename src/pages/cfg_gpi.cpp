// The GPI pages as declarations: a group per GPI with its function, polarity and time.
#include "pages/cfg_gpi.h"

#include <string>

#include "model/device.h"
#include "model/value_lists.h"
#include "model/value_lists_gpi.h"
#include "pages/gpi_rules.h"

namespace zbrv {
namespace {

using gpi::GpiDrivesOutput;
using gpi::GpiHasPolarity;

constexpr SetupSection kGpiReads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Gpi};
constexpr SetupSection kOpt2Reads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Option,
                                       SetupSection::Gpi};

// A stored code that no entry carries shows as "No Operation" (or the list's first heading);
// a polarity of 0 or 1 as "Active Low".
constexpr int kNoFunction = 0;
constexpr int kActiveLow = 2;

CodeList GpiFunctions(const CPropertyPageCfg& page) {
    return lists::GpiFunctionList(gpi::TimeSource(page), gpi::DisplayClass(page));
}
CodeList InputFunctions(const CPropertyPageCfg& page) {
    return lists::KeyFunctionList(lists::KeysForTwoDisplays(gpi::Product(page)), false);
}
CodeList OutputFunctions(const CPropertyPageCfg& page) {
    return lists::BeeperOutputList(gpi::TimeSource(page), gpi::TwoDisplays(page));
}
CodeList Gpi4HxrFunctions(const CPropertyPageCfg& page) {
    return lists::Gpi4HxrList(gpi::TimeSource(page), gpi::TwoDisplays(page));
}
CodeList HandsFunctions(const CPropertyPageCfg& page) { return lists::GpiHandsList(gpi::TimeSource(page)); }
CodeList TimeSwitchFunctions(const CPropertyPageCfg& page) {
    return lists::TimeSwitchOutputList(gpi::TimeSource(page), gpi::TwoDisplays(page));
}

// The timer the inputs act on exists only where there are displays to show it.
bool HasDisplays(const CPropertyPageCfg& page) { return gpi::DisplayClass(page) != 0; }

// One GPI: its function from `list`, its polarity in bits 2k and 2k+1 of m_Gpi.f1.b and, for
// an output, its time.
#define ZBRV_GPI_FUNCTION(k, list) Combo("Function", "m_Gpi.gpi[" #k "]", kWholeField, list, kNoFunction)
#define ZBRV_GPI_POLARITY(k) \
    When(Combo("Mode", "m_Gpi.f1.b", Bits(2 * (k), 2 * (k) + 1), lists::kGpiInputMode, kActiveLow), &GpiHasPolarity<k>)
#define ZBRV_GPI_TIME(k) When(Bcd("Time", "m_Gpi.gpiTime[" #k "].l"), &GpiDrivesOutput<k>)
#define ZBRV_GPI(k, list) ZBRV_GPI_FUNCTION(k, list), ZBRV_GPI_POLARITY(k), ZBRV_GPI_TIME(k)

const FieldBinding kPulseDuration[] = {
    Combo("GPI Out: Pulse Duration", "m_Gpi.f2.b", Bits(1, 3), lists::kGpiPulseDuration),
};
const FieldBinding kGpiOwn[] = {
    ShownIf(When(Combo("GPI In: Mode", "m_Gpi.mode", kWholeField, lists::kGpiInMode, 0), &HasDisplays), &HasDisplays),
    kPulseDuration[0],
};

// The four GPIs in two rows of two.
#define ZBRV_GPI_GROUPS(name, gpi1, gpi2, gpi3, gpi4) \
    const FieldBinding name##1 [] = {gpi1};           \
    const FieldBinding name##2 [] = {gpi2};           \
    const FieldBinding name##3 [] = {gpi3};           \
    const FieldBinding name##4 [] = {gpi4};           \
    const ControlGroup name##Groups[] = {             \
        {"GPI 1", name##1, 0, 0}, {"GPI 2", name##2, 0, 1}, {"GPI 3", name##3, 1, 0}, {"GPI 4", name##4, 1, 1}};
#define ZBRV_FOUR_GPIS(name, list) \
    ZBRV_GPI_GROUPS(name, ZBRV_GPI(0, list), ZBRV_GPI(1, list), ZBRV_GPI(2, list), ZBRV_GPI(3, list))

ZBRV_FOUR_GPIS(kGpi, &GpiFunctions)
ZBRV_FOUR_GPIS(k4Hxr, &Gpi4HxrFunctions)
ZBRV_FOUR_GPIS(kHands, &HandsFunctions)
// Timer units: GPI 1 and 2 are inputs with the keys' functions, GPI 3 and 4 outputs.
#define ZBRV_HXR_INPUT(k) ZBRV_GPI_FUNCTION(k, &InputFunctions), ZBRV_GPI_POLARITY(k)
ZBRV_GPI_GROUPS(kHxr, ZBRV_HXR_INPUT(0), ZBRV_HXR_INPUT(1), ZBRV_GPI(2, &OutputFunctions),
                ZBRV_GPI(3, &OutputFunctions))

// The time switch ------------------------------------------------------------------------

template <int K>
bool Selected(const CPropertyPageCfg& page) {
    return page.Index("sel").value_or(0) == K;
}
bool SelectedHasPolarity(const CPropertyPageCfg& page) {
    return gpi::HasPolarity(page, gpi::FunctionCode(page, "m_Gpi.gpi[sel]"));
}
#define ZBRV_SELECTED_POLARITY(k)                                                                           \
    ShownIf(When(Combo("Mode", "m_Gpi.f1.b", Bits(2 * (k), 2 * (k) + 1), lists::kGpiInputMode, kActiveLow), \
                 &SelectedHasPolarity),                                                                     \
            &Selected<k>)

bool TriggerGpi(CPropertyPageCfg& page, int /*value*/) {
    Device* device = page.GetDevice();
    return device && device->DoGpiTrigger(static_cast<uint8_t>(page.Index("sel").value_or(0)));
}

const FieldBinding kOpt2Own[] = {
    Selector("GPI", "sel", lists::kGpiSelector),
    Combo("Function", "m_Gpi.gpi[sel]", kWholeField, &TimeSwitchFunctions, kNoFunction),
    ZBRV_SELECTED_POLARITY(0),
    ZBRV_SELECTED_POLARITY(1),
    ZBRV_SELECTED_POLARITY(2),
    ZBRV_SELECTED_POLARITY(3),
    kPulseDuration[0],
    Command("Test", "DoGpiTrigger(sel)", &TriggerGpi),
};

// A switch time: BCD second, minute and hour, shown hour first.
#define ZBRV_SWITCH_TIME(path) Bcd("Hour", path ".hour"), Bcd("Minute", path ".minute"), Bcd("Second", path ".second")
#define ZBRV_OPT2 "m_Option.u.opt2.gpi[sel]"
// A line of the week: both times of a day with their enable bits.
#define ZBRV_WEEK_LINE(day, bit)                                                            \
    Check("Time 1", ZBRV_OPT2 ".enable.b", bit), ZBRV_SWITCH_TIME(ZBRV_OPT2 "." day "[0]"), \
        Check("Time 2", ZBRV_OPT2 ".enable.b", (bit) + 1), ZBRV_SWITCH_TIME(ZBRV_OPT2 "." day "[1]")
// A line of exception days; `n` counts from 1 within the eight in view.
#define ZBRV_EXCEPT(n) ZBRV_OPT2 ".except[" #n " - 1 + ofs]"
#define ZBRV_EXCEPTION_LINE(n)                                                                                      \
    Labelled(Heading(#n), &ExceptionNumber<n>), Spin("Day", ZBRV_EXCEPT(n) ".day", kWholeField, 0, 31),             \
        Spin("Month", ZBRV_EXCEPT(n) ".month", kWholeField, 0, 12), Check("Time 1", ZBRV_EXCEPT(n) ".enable.b", 0), \
        ZBRV_SWITCH_TIME(ZBRV_EXCEPT(n) ".time[0]"), Check("Time 2", ZBRV_EXCEPT(n) ".enable.b", 1),                \
        ZBRV_SWITCH_TIME(ZBRV_EXCEPT(n) ".time[1]")

// The number of the exception day on line `n` of the eight in view.
template <int N>
std::string ExceptionNumber(const CPropertyPageCfg& page) {
    return std::to_string(N + page.Index("ofs").value_or(0));
}

constexpr int kWeekLine = 9;  // heading, two enable bits and two times of three numbers
const FieldBinding kWeek[] = {
    Heading("Monday - Friday"), ZBRV_WEEK_LINE("mo", 0), Heading("Saturday"),
    ZBRV_WEEK_LINE("sa", 2),    Heading("Sunday"),       ZBRV_WEEK_LINE("su", 4),
};
constexpr int kExceptionLine = 11;  // number, day, month, two enable bits and two times
const FieldBinding kExceptionPage[] = {Selector("Days", "ofs", lists::kExceptionPages)};
const FieldBinding kExceptions[] = {
    ZBRV_EXCEPTION_LINE(1), ZBRV_EXCEPTION_LINE(2), ZBRV_EXCEPTION_LINE(3), ZBRV_EXCEPTION_LINE(4),
    ZBRV_EXCEPTION_LINE(5), ZBRV_EXCEPTION_LINE(6), ZBRV_EXCEPTION_LINE(7), ZBRV_EXCEPTION_LINE(8),
};
constexpr const char* kExceptionHeaders[] = {"", "Day", "Month"};
const ControlGroup kOpt2Groups[] = {
    {"Weekly", kWeek, 0, 0, kWeekLine},
    {"Exception Days", kExceptions, 1, 0, kExceptionLine, kExceptionHeaders, kExceptionPage},
};

const PageDeclaration kGpi{"GPI", kGpiReads, kGpiOwn};
const PageDeclaration kGpiHxr{"GPI", kGpiReads, kPulseDuration};
const PageDeclaration kOpt2{"GPI", kOpt2Reads, kOpt2Own};

}  // namespace

CCfgGpi::CCfgGpi(QWidget* parent) : CGroupedPage(kGpi, kGpiGroups, parent) {}
CCfgGpiHxr::CCfgGpiHxr(QWidget* parent) : CGroupedPage(kGpiHxr, kHxrGroups, parent) {}
CCfgGpi4Hxr::CCfgGpi4Hxr(QWidget* parent) : CGroupedPage(kGpiHxr, k4HxrGroups, parent) {}
CCfgGpiHands::CCfgGpiHands(QWidget* parent) : CGroupedPage(kGpiHxr, kHandsGroups, parent) {}
CCfgOpt2::CCfgOpt2(QWidget* parent) : CGroupedPage(kOpt2, kOpt2Groups, parent) {}

}  // namespace zbrv
