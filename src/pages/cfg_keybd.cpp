// The keyboard pages as declarations.
#include "pages/cfg_keybd.h"

#include "model/device.h"
#include "model/value_lists.h"
#include "model/value_lists_gpi.h"
#include "pages/gpi_rules.h"

namespace zbrv {
namespace {

// The keyboard page also reads Gpi because the beeper and "Beep on key press" live in m_Gpi; the
// shifted keys need no Gpi, and the names need only Name.
constexpr SetupSection kKeybdReads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Keybd,
                                        SetupSection::Gpi};
constexpr SetupSection kShiftReads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Keybd};
constexpr SetupSection kNameReads[] = {SetupSection::Name};

// kNoFunction is what a key shows for a code that is not in its list; kPressedKeys is the
// illumination's counterpart.
constexpr int kNoFunction = 0;
constexpr int kPressedKeys = 2;

// A check box for a whole byte: checked for any value but 0; writes 1 or 0.
constexpr FieldBinding CheckByte(const char* label, const char* field) {
    // Starts as a check on bit 0, then widens the field to the whole byte.
    FieldBinding binding = Check(label, field, 0);
    binding.bits = kWholeField;
    return binding;
}

// A full keyboard (a 48-byte section) has a shift key of its own.
CodeList Keys(const CPropertyPageCfg& page) {
    Device* device = page.GetDevice();
    // Without a device the keyboard counts as not full, so the list offers no shift key.
    const bool full = device && device->HasFullKeyboardSection();
    return lists::KeyFunctionList(lists::KeysForTwoDisplays(gpi::Product(page)), full);
}
CodeList ShiftedKeys(const CPropertyPageCfg& page) {
    // Always built without the shift key, since these are the functions of keys that are already
    // shifted.
    return lists::KeyFunctionList(lists::KeysForTwoDisplays(gpi::Product(page)), false);
}
CodeList BeeperFunctions(const CPropertyPageCfg& page) {
    return lists::BeeperOutputList(gpi::TimeSource(page), gpi::TwoDisplays(page));
}
bool BeeperDrivesOutput(const CPropertyPageCfg& page) {
    // The beeper's time applies only when its whole-byte function code drives an output.
    return gpi::DrivesOutput(gpi::FunctionCode(page, "m_Gpi.beep.key"));
}

// A whole-byte key combo that shows kNoFunction for unknown codes; ZBRV_KEY_SET makes the eight
// keys of the "keybd" or "shift" part.
#define ZBRV_KEY(label, field, list) Combo(label, field, kWholeField, list, kNoFunction)
#define ZBRV_KEY_SET(part, list)                                                                            \
    ZBRV_KEY("F1", "m_Keybd." part ".f[0]", list), ZBRV_KEY("F2", "m_Keybd." part ".f[1]", list),           \
        ZBRV_KEY("F3", "m_Keybd." part ".f[2]", list), ZBRV_KEY("Start", "m_Keybd." part ".start", list),   \
        ZBRV_KEY("Stop", "m_Keybd." part ".stop", list), ZBRV_KEY("Reset", "m_Keybd." part ".reset", list), \
        ZBRV_KEY("Plus", "m_Keybd." part ".plus", list), ZBRV_KEY("Minus", "m_Keybd." part ".minus", list)

// Illumination uses bits 4–6 of the same byte whose bits 0–2 the timer display page shows as
// "LED".
const FieldBinding kKeybdOwn[] = {
    Combo("Illumination", "m_Keybd.leds.b", Bits(4, 6), lists::kKeyIllumination, kPressedKeys),
    Check("Beep on key press", "m_Gpi.f2.b", 0),
};
// The unshifted keys use Keys, so a full keyboard may assign a shift key.
const FieldBinding kKeys[] = {ZBRV_KEY_SET("keybd", &Keys)};
// The beeper's function and its BCD time, which is gated by BeeperDrivesOutput.
const FieldBinding kBeeper[] = {
    Combo("Function", "m_Gpi.beep.key", kWholeField, &BeeperFunctions, kNoFunction),
    When(Bcd("Time", "m_Gpi.beep.time.l"), &BeeperDrivesOutput),
};
// Which values the keyboard may change: one byte each, 1 (may) or 0; a unit may hold any
// other value, which reads as "may".
const FieldBinding kRights[] = {
    CheckByte("Local", "m_Keybd.right.s.local"),      CheckByte("Time", "m_Keybd.right.s.time"),
    CheckByte("Date", "m_Keybd.right.s.date"),        CheckByte("Timer A", "m_Keybd.right.s.timer[0]"),
    CheckByte("Timer B", "m_Keybd.right.s.timer[1]"), CheckByte("Timer C", "m_Keybd.right.s.timer[2]"),
    CheckByte("Timer D", "m_Keybd.right.s.timer[3]"), CheckByte("Timer E", "m_Keybd.right.s.timer[4]"),
    CheckByte("Timer F", "m_Keybd.right.s.timer[5]"), CheckByte("Main 1", "m_Keybd.right.s.main[0]"),
    CheckByte("Main 2", "m_Keybd.right.s.main[1]"),   CheckByte("Main 3", "m_Keybd.right.s.main[2]"),
    CheckByte("Time Code", "m_Keybd.right.s.tc"),
};
// Keys and Beeper are stacked in the first column, and access rights sit in the second.
const ControlGroup kKeybdGroups[] = {
    {"Keys", kKeys, 0, 0},
    {"Beeper", kBeeper, 1, 0},
    {"Access Rights", kRights, 0, 1, 0, {}, {}, 2},
};

// The shifted set uses the same eight positions under "shift", with the list that has no shift
// key.
const FieldBinding kShiftKeys[] = {ZBRV_KEY_SET("shift", &ShiftedKeys)};
// Shifted digits 0 to 9, each a whole byte in m_Keybd.shift.num.
const FieldBinding kDigitKeys[] = {
    ZBRV_KEY("0", "m_Keybd.shift.num[0]", &ShiftedKeys), ZBRV_KEY("1", "m_Keybd.shift.num[1]", &ShiftedKeys),
    ZBRV_KEY("2", "m_Keybd.shift.num[2]", &ShiftedKeys), ZBRV_KEY("3", "m_Keybd.shift.num[3]", &ShiftedKeys),
    ZBRV_KEY("4", "m_Keybd.shift.num[4]", &ShiftedKeys), ZBRV_KEY("5", "m_Keybd.shift.num[5]", &ShiftedKeys),
    ZBRV_KEY("6", "m_Keybd.shift.num[6]", &ShiftedKeys), ZBRV_KEY("7", "m_Keybd.shift.num[7]", &ShiftedKeys),
    ZBRV_KEY("8", "m_Keybd.shift.num[8]", &ShiftedKeys), ZBRV_KEY("9", "m_Keybd.shift.num[9]", &ShiftedKeys),
};
const ControlGroup kShiftGroups[] = {
    {"Keys", kShiftKeys, 0, 0},
    {"Digit Keys", kDigitKeys, 0, 1},
};

// A timer's name (at most seven characters) and its letter.
#define ZBRV_NAME(caption, entry) \
    Heading(caption), Text("Name", "m_Name." entry ".name"), Text("Letter", "m_Name." entry ".letter")
// Three bindings per line (heading, name, letter), matching the three entries of kNameHeaders.
constexpr int kNameLine = 3;
// Twelve KSB entries: six timers, time, date, time code and three mains.
const FieldBinding kKsbNames[] = {
    ZBRV_NAME("Timer A", "ksb.timer[0]"), ZBRV_NAME("Timer B", "ksb.timer[1]"), ZBRV_NAME("Timer C", "ksb.timer[2]"),
    ZBRV_NAME("Timer D", "ksb.timer[3]"), ZBRV_NAME("Timer E", "ksb.timer[4]"), ZBRV_NAME("Timer F", "ksb.timer[5]"),
    ZBRV_NAME("Time", "ksb.time"),        ZBRV_NAME("Date", "ksb.date"),        ZBRV_NAME("Time Code", "ksb.tc"),
    ZBRV_NAME("Main 1", "ksb.main[0]"),   ZBRV_NAME("Main 2", "ksb.main[1]"),   ZBRV_NAME("Main 3", "ksb.main[2]"),
};
// Three further entries: NTP time and date, and the local timer.
const FieldBinding kOtherNames[] = {
    ZBRV_NAME("NTP Time", "ntp.time"),
    ZBRV_NAME("NTP Date", "ntp.date"),
    ZBRV_NAME("Local", "timer.local"),
};
constexpr const char* kNameHeaders[] = {"", "Name", "Letter"};
const ControlGroup kNameGroups[] = {
    {"KSB", kKsbNames, 0, 0, kNameLine, kNameHeaders},
    {"Other", kOtherNames, 0, 1, kNameLine, kNameHeaders},
};

// The shifted keys and timer names pages declare no bindings of their own; all their controls come
// from their groups.
const PageDeclaration kKeybd{"Keyboard", kKeybdReads, kKeybdOwn};
const PageDeclaration kKeybdShift{"Shifted Keys", kShiftReads, {}};
const PageDeclaration kName{"Timer Names", kNameReads, {}};

}  // namespace

// Each page joins its declaration to its control groups.
CCfgKeybd::CCfgKeybd(QWidget* parent) : CGroupedPage(kKeybd, kKeybdGroups, parent) {}
CCfgKeybdShift::CCfgKeybdShift(QWidget* parent) : CGroupedPage(kKeybdShift, kShiftGroups, parent) {}
CCfgName::CCfgName(QWidget* parent) : CGroupedPage(kName, kNameGroups, parent) {}

}  // namespace zbrv
