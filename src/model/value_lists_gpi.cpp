// The GPI and key function lists, put together from fixed parts and from the entries that
// repeat per display (a second display's codes are the first one's + 16, a third one's + 143).
#include "model/value_lists_gpi.h"

#include <initializer_list>
#include <string>

namespace zbrv::lists {
namespace {

// Time sources the lists tell apart; every other code takes the default lists.
constexpr int kLtc = 1;
// Time source codes are compared with these constants. Codes not named here, such as 0, 8 or 9,
// fall to the default branches, and which branch that is differs from list to list. The GPI lists
// treat them as KSB sources, while the beeper list gives them the NTP or zone entries.
constexpr int kSerial = 2;
constexpr int kKsbSlave = 3;
constexpr int kNtp = 4;
constexpr int kKsb = 5;
constexpr int kKsbMaster = 6;
constexpr int kIrig = 7;
constexpr int kSerialKsbMaster = 10;
constexpr int kSt2110 = 11;
constexpr int kArtNet = 12;

// Linear scan of a short list; an empty list yields false.
bool IsOneOf(int value, std::initializer_list<int> values) {
    for (const int one : values) {
        if (one == value) return true;
    }
    return false;
}

// Sources whose display modes sit in the display section and read "Display Mode: ...".
bool HasSourceModes(int timeSource) {
    // Exactly these eight sources get their display modes in the display section. kKsb, kKsbMaster
    // and any unlisted code return false, and all of those except kKsbMaster count as KSB sources,
    // so the two predicates never both hold.
    return IsOneOf(timeSource, {kLtc, kSerial, kKsbSlave, kNtp, kIrig, kSerialKsbMaster, kSt2110, kArtNet});
}
// The KSB sources: main timers, mode select and the timers' outputs.
bool IsKsbSource(int timeSource) { return !HasSourceModes(timeSource) && timeSource != kKsbMaster; }

// A display's codes are the first display's codes plus its offset. For example, mode "Time" (23)
// becomes 39 on display 2 and 166 on display 3.
constexpr int kSecondDisplayOffset = 16;
constexpr int kThirdDisplayOffset = 143;
// Only 1 and 2 are tested, so any other number, including 0 or 4, gets the third display's offset.
constexpr int DisplayOffset(int display) {
    return display == 1 ? 0 : display == 2 ? kSecondDisplayOffset : kThirdDisplayOffset;
}

// The headings below reuse code 0, so a built list holds code 0 several times, and codes in a list
// are not unique.
constexpr CodeEntry kNoOperation[] = {{0, "No Operation"}};

constexpr CodeEntry kGpiInHeading[] = {{0, "======= GPI IN ======="}};
// What inputs and keys do to the timer they act on.
constexpr CodeEntry kTimerCommands[] = {{11, "Start"},
                                        {12, "Stop"},
                                        {13, "Reset"},
                                        {14, "Hold"},
                                        {49, "Start / Stop"},
                                        {183, "Start if Down"},
                                        {50, "Reset + Start"},
                                        {51, "Reset + Continue"},
                                        {134, "Reset if stopped"}};
// Carries its own heading entry, so adding this array also adds the separator.
constexpr CodeEntry kLocalRealTime[] = {{0, "---------- Local / Real-Time ----------"},
                                        {187, "Local + Start"},
                                        {188, "Local + Stop"},
                                        {189, "Reset + Real-Time"}};

constexpr CodeEntry kDisplayHeading[] = {{0, "---------- Display ----------"}};
// One display: the unnumbered captions use the same codes (106, 105, 111, 113) that mean "both/all
// displays" or display 1 in the larger lists.
constexpr CodeEntry kDisplaySwitch1[] = {
    {106, "Toggle Display"}, {105, "Switch Display Off"}, {111, "Next Display Mode"}, {113, "Previous Display Mode"}};
// Two displays: each display 2 entry has its own code, placed next to the matching display 1 code
// (108/110, 107/109, 111/112, 113/114).
constexpr CodeEntry kDisplaySwitch2[] = {{106, "Toggle Displays"},
                                         {105, "Switch Displays Off"},
                                         {108, "Toggle Display 1"},
                                         {107, "Switch Display 1 Off"},
                                         {110, "Toggle Display 2"},
                                         {109, "Switch Display 2 Off"},
                                         {111, "Display 1: Next Display Mode"},
                                         {113, "Display 1: Previous Display Mode"},
                                         {112, "Display 2: Next Display Mode"},
                                         {114, "Display 2: Previous Display Mode"}};
// Three displays: display 3 takes codes 176 to 179, outside the run used by the first two
// displays.
constexpr CodeEntry kDisplaySwitch3[] = {{106, "Toggle Displays"},
                                         {105, "Switch Displays Off"},
                                         {108, "Toggle Display 1"},
                                         {107, "Switch Display 1 Off"},
                                         {110, "Toggle Display 2"},
                                         {109, "Switch Display 2 Off"},
                                         {177, "Toggle Display 3"},
                                         {176, "Switch Display 3 Off"},
                                         {111, "Display 1: Next Display Mode"},
                                         {113, "Display 1: Previous Display Mode"},
                                         {112, "Display 2: Next Display Mode"},
                                         {114, "Display 2: Previous Display Mode"},
                                         {178, "Display 3: Next Display Mode"},
                                         {179, "Display 3: Previous Display Mode"}};
// Added only when the source is kSerial, right after the display switches.
constexpr CodeEntry kPpsInput[] = {{255, "PPS Input"}};

constexpr CodeEntry kMainTimerHeading[] = {{0, "---------- Main Timer ----------"}};
constexpr CodeEntry kModeSelectHeading[] = {{0, "---------- Mode Select ----------"}};

constexpr CodeEntry kColourHeading[] = {{0, "---------- Color ----------"}};
// The single-display colours share codes 146 to 148 with display 1 of the multi-display lists;
// only the captions differ.
constexpr CodeEntry kColourOneDisplay[] = {{146, "Display: Red"}, {147, "Display: Green"}, {148, "Display: Yellow"}};
constexpr CodeEntry kColourDisplay1[] = {
    {146, "Display 1: Red"}, {147, "Display 1: Green"}, {148, "Display 1: Yellow"}};
constexpr CodeEntry kColourDisplay2[] = {
    {149, "Display 2: Red"}, {150, "Display 2: Green"}, {151, "Display 2: Yellow"}};
constexpr CodeEntry kColourDisplay3[] = {
    {180, "Display 3: Red"}, {181, "Display 3: Green"}, {182, "Display 3: Yellow"}};

constexpr CodeEntry kLoadProfiles[] = {{115, "Load Profile 1"},
                                       {116, "Load Profile 2"},
                                       {117, "Load Profile 3"},
                                       {118, "Load Profile 4"},
                                       {119, "Load Profile 5"}};
constexpr CodeEntry kProfilesHeading[] = {{0, "---------- Profiles ----------"}};

constexpr CodeEntry kOptionsHeading[] = {{0, "---------- Options ----------"}};
// The functions of the option boards 4 and 9.
constexpr CodeEntry kOptionBoards[] = {{122, "Opt 4: Total (Raster)"}, {124, "Opt 4: Total (Taster)"},
                                       {123, "Opt 4: Total Start"},    {127, "Opt 4: Total Start / Off"},
                                       {128, "Opt 4: A+B Select"},     {132, "Opt 9: Start/Stop A/B"}};
// Code 133 also appears in kKeyOptions with a shorter caption.
constexpr CodeEntry kGpiToggleAB[] = {{133, "Opt 9: Toggle Display A/B"}};

constexpr CodeEntry kGpiOutHeading[] = {{0, "====== GPI OUT ======"}};
// The outputs that follow the unit's own times and timers.
constexpr CodeEntry kTimerOutputs[] = {
    {242, "GPI Out: Real-Time"}, {236, "GPI Out: Timer A"}, {237, "GPI Out: Timer B"},  {238, "GPI Out: Timer C"},
    {239, "GPI Out: Timer D"},   {240, "GPI Out: Timer E"}, {241, "GPI Out: Timer F"},  {244, "GPI Out: Main 1"},
    {245, "GPI Out: Main 2"},    {246, "GPI Out: Main 3"},  {247, "GPI Out: Time Code"}};
// Output codes are shared across lists: 251 reads "Local" or "KSB Master", and 242 reads
// "Real-Time", "Time" or "NTP Time" depending on the source.
constexpr CodeEntry kOutDisplay[] = {{252, "GPI Out: Display"}};
constexpr CodeEntry kOutDisplays2[] = {{252, "GPI Out: Display 1"}, {253, "GPI Out: Display 2"}};
constexpr CodeEntry kOutDisplays3[] = {
    {252, "GPI Out: Display 1"}, {253, "GPI Out: Display 2"}, {234, "GPI Out: Display 3"}};
constexpr CodeEntry kOutLocal[] = {{251, "GPI Out: Local"}};
constexpr CodeEntry kOutTimeZones[] = {
    {251, "GPI Out: Local"}, {242, "GPI Out: Time"}, {236, "GPI Out: Time Zone 1"}, {237, "GPI Out: Time Zone 2"}};
constexpr CodeEntry kOutTime[] = {{251, "GPI Out: Local"}, {242, "GPI Out: Time"}};
constexpr CodeEntry kOutNtpZones[] = {{251, "GPI Out: Local"},
                                      {242, "GPI Out: NTP Time UTC"},
                                      {236, "GPI Out: NTP Time Zone 1"},
                                      {237, "GPI Out: NTP Time Zone 2"}};
constexpr CodeEntry kOutNtp[] = {{251, "GPI Out: Local"}, {242, "GPI Out: NTP Time"}};
constexpr CodeEntry kOutKsbMaster[] = {{251, "GPI Out: KSB Master"}};

// Display modes of one display, by time source.
constexpr CodeEntry kModesLtc[] = {{32, "Local"}, {23, "Time"}, {24, "Date"}, {29, "User"}};
constexpr CodeEntry kModesSerial[] = {{32, "Local"}, {23, "Time"}, {24, "Date"}, {29, "Status"}};
constexpr CodeEntry kModesTime[] = {{32, "Local"}, {23, "Time"}};
constexpr CodeEntry kModesNtp[] = {{32, "Local"}, {23, "NTP Time"}, {24, "NTP Date"}};
constexpr CodeEntry kModesIrig[] = {{32, "Local"}, {23, "Time"}, {24, "Date"}};
constexpr CodeEntry kModesKsbMaster[] = {{32, "KSB Master"}};
// Default and KSB modes (below) have the same captions but different codes from Real-Time onward.
// For example, Real-Time is 23 here and 25 for kKsb, and Time Code is 28 here and 27 there.
constexpr CodeEntry kModesDefault[] = {{32, "Local"},    {23, "Real-Time"}, {24, "Date"},    {17, "Timer A"},
                                       {18, "Timer B"},  {19, "Timer C"},   {20, "Timer D"}, {21, "Timer E"},
                                       {22, "Timer F"},  {25, "Main 1"},    {26, "Main 2"},  {27, "Main 3"},
                                       {28, "Time Code"}};
constexpr CodeEntry kModesKsb[] = {{32, "Local"},    {25, "Real-Time"}, {26, "Date"},    {17, "Timer A"},
                                   {18, "Timer B"},  {19, "Timer C"},   {20, "Timer D"}, {21, "Timer E"},
                                   {22, "Timer F"},  {28, "Main 1"},    {29, "Main 2"},  {30, "Main 3"},
                                   {27, "Time Code"}};

// Maps a time source to its per-display mode table. LTC and ST2110 share one table, KSB slave and
// Art-Net share another, and kKsbMaster, 0 and unlisted codes get the default table.
CodeTable ModesOf(int timeSource) {
    switch (timeSource) {
        case kLtc:
        case kSt2110:
            return kModesLtc;
        case kSerial:
            return kModesSerial;
        case kKsbSlave:
        case kArtNet:
            return kModesTime;
        case kNtp:
            return kModesNtp;
        case kIrig:
            return kModesIrig;
        case kSerialKsbMaster:
            return kModesKsbMaster;
        case kKsb:
            return kModesKsb;
        default:
            return kModesDefault;
    }
}

// The mode entries of `displays` displays: "Local" alone for one display of a KSB source,
// "Display Mode: Local" for one display of another source, "Display 2: Local" and
// "Display 2 Mode: Local" with several.
void AddModeEntries(CodeList& list, int timeSource, int displays) {
    // Decides the caption style. Sources with their own modes say "Mode", while KSB sources do
    // not.
    const bool modeWord = HasSourceModes(timeSource);
    for (int display = 1; display <= displays; ++display) {
        // Examples: two displays of LTC give "Display 2 Mode: Time" with code 23+16=39. One
        // display of kKsb gives plain "Real-Time" with code 25, because display 1's offset is 0.
        const std::string prefix = displays == 1 ? (modeWord ? "Display Mode: " : "")
                                                 : "Display " + std::to_string(display) + (modeWord ? " Mode: " : ": ");
        for (const CodeEntry& mode : ModesOf(timeSource)) {
            list.Add(mode.code + DisplayOffset(display), prefix + mode.caption);
        }
    }
}

// "MAIN 1 = Real-Time" ... "MAIN 3 = Timer F", codes 60 to 83.
void AddMainTimers(CodeList& list) {
    // 3 mains × 8 contents = 24 consecutive codes. MAIN 1 = Real-Time is 60, MAIN 2 = Real-Time is
    // 68, and MAIN 3 = Timer F is 83.
    static constexpr const char* kContents[] = {"Real-Time", "Date",    "Timer A", "Timer B",
                                                "Timer C",   "Timer D", "Timer E", "Timer F"};
    int code = 60;
    for (int main = 1; main <= 3; ++main) {
        for (const char* content : kContents) list.Add(code++, "MAIN " + std::to_string(main) + " = " + content);
    }
}

// A class of 1 or less, including 0 and negatives, gets the one-display switches; 2 gets the
// two-display list; anything from 3 up gets the three-display list.
CodeTable DisplaySwitches(int displayClass) {
    return displayClass >= 3   ? CodeTable(kDisplaySwitch3)
           : displayClass == 2 ? CodeTable(kDisplaySwitch2)
                               : CodeTable(kDisplaySwitch1);
}

// Up to class 1 the colours are unnumbered. From 2 up they are numbered per display, and display
// 3's block is added only from class 3.
void AddColours(CodeList& list, int displayClass) {
    list.Add(kColourHeading);
    if (displayClass <= 1) {
        list.Add(kColourOneDisplay);
        return;
    }
    list.Add(kColourDisplay1);
    list.Add(kColourDisplay2);
    if (displayClass >= 3) list.Add(kColourDisplay3);
}

// Same class split as DisplaySwitches: class 3 or more gets three outputs, 2 gets two, and
// anything else gets one.
void AddDisplayOutputs(CodeList& list, int displayClass) {
    list.Add(displayClass >= 3   ? CodeTable(kOutDisplays3)
             : displayClass == 2 ? CodeTable(kOutDisplays2)
                                 : CodeTable(kOutDisplay));
}

// Order matters. Class 0 and kKsbMaster stop after the full timer outputs, with no display
// outputs. kSerialKsbMaster stops after its single "KSB Master" output. Every other case first
// gets the display outputs, then source-specific entries.
void AddGpiOutputs(CodeList& list, int timeSource, int displayClass) {
    list.Add(kGpiOutHeading);
    if (displayClass == 0 || timeSource == kKsbMaster) {
        list.Add(kTimerOutputs);
        return;
    }
    if (timeSource == kSerialKsbMaster) {
        list.Add(kOutKsbMaster);
        return;
    }
    AddDisplayOutputs(list, displayClass);
    // This branch covers kKsb, 0 and unlisted codes. The final else covers LTC, serial, IRIG,
    // ST2110 and Art-Net.
    if (IsKsbSource(timeSource)) {
        list.Add(kOutLocal);
        list.Add(kTimerOutputs);
    } else if (timeSource == kKsbSlave) {
        list.Add(kOutTime);
    } else if (timeSource == kNtp) {
        // Only a one-display unit lists the NTP time zones; two or more displays get just Local
        // and NTP Time.
        list.Add(displayClass == 1 ? CodeTable(kOutNtpZones) : kOutNtp);
    } else {
        list.Add(kOutTimeZones);
    }
}

// The table of the units without switchable displays, and of the KSB master source with the
// display colours added.
CodeList BaseGpiFunctionList(bool withColours) {
    // Leaves out the display heading, the switches and the mode entries. "Main Timer" is followed
    // directly by the profiles, or by the one-display colours when they are asked for.
    CodeList list;
    list.Add(kNoOperation);
    list.Add(kGpiInHeading);
    list.Add(kTimerCommands);
    list.Add(kLocalRealTime);
    list.Add(kMainTimerHeading);
    AddMainTimers(list);
    if (withColours) AddColours(list, 1);
    list.Add(kProfilesHeading);
    list.Add(kLoadProfiles);
    // Passing kKsbMaster with class 0 forces the first branch of AddGpiOutputs, so the outputs are
    // always the full timer set.
    AddGpiOutputs(list, kKsbMaster, 0);
    return list;
}

// Keys ----------------------------------------------------------------------------------------

constexpr CodeEntry kKeyCommands[] = {{52, "Up"},          {53, "Down"},        {104, "Down + Start"},
                                      {56, "Offset Time"}, {57, "Offset TC"},   {84, "Offset TC 0"},
                                      {58, "Diff Time"},   {59, "Diff TC"},     {15, "+"},
                                      {16, "-"},           {55, "All"},         {89, "Time Table"},
                                      {90, "Calc"},        {54, "DUE"},         {130, "DUE TC"},
                                      {85, "DUE Next"},    {87, "Set Next"},    {88, "Next DUE"},
                                      {92, "Beep On/Off"}, {100, "Automation"}, {101, "Automation Enable"},
                                      {102, "Offset +"},   {103, "Offset -"}};
// Added only when the caller asks for the Shift key.
constexpr CodeEntry kShiftKey[] = {{129, "Shift"}};
// Uses the KSB mode codes, plus NTP Time and NTP Date on 23 and 24, which the KSB table leaves
// free.
constexpr CodeEntry kKeyModes[] = {{32, "Local"},     {25, "Real-Time"}, {26, "Date"},    {17, "Timer A"},
                                   {18, "Timer B"},   {19, "Timer C"},   {20, "Timer D"}, {21, "Timer E"},
                                   {22, "Timer F"},   {28, "Main 1"},    {29, "Main 2"},  {30, "Main 3"},
                                   {27, "Time Code"}, {23, "NTP Time"},  {24, "NTP Date"}};
// Listed only in the two-display key list, after both displays' mode blocks.
constexpr CodeEntry kSwapDisplays[] = {{120, "Swap Display Modes"}, {121, "Operate Appended Display"}};
constexpr CodeEntry kDisplayFormat[] = {{0, "---------- Display Format ----------"},
                                        {93, "Frames"},
                                        {94, "Nulls"},
                                        {95, "Nulls Zero"},
                                        {96, "Down Overflow"},
                                        {97, "Neg Flash"}};
constexpr CodeEntry kGeneralHeading[] = {{0, "---------- General ----------"}};
// Option 9's toggle reuses code 133 from kGpiToggleAB.
constexpr CodeEntry kKeyOptions[] = {
    {133, "Opt 9: Toggle Disp. A/B"}, {135, "Opt 11: TD, 1 min Offset"},  {136, "Opt 11: TD, 31 min Offset"},
    {137, "Opt 11: TD, Any Offset"},  {138, "Opt 18: Md/M1 = Real-Time"}, {139, "Opt 18: Md/M1 = Date"},
    {140, "Opt 18: Md/M1 = Timer A"}, {141, "Opt 18: Md/M1 = Timer B"},   {142, "Opt 18: Md/M1 = Timer C"},
    {143, "Opt 18: Md/M1 = Timer D"}, {144, "Opt 18: Md/M1 = Timer E"},   {145, "Opt 18: Md/M1 = Timer F"}};

// Beeper outputs --------------------------------------------------------------------------------

constexpr CodeEntry kBeepDisplay[] = {{252, "Display"}};
constexpr CodeEntry kBeepDisplays[] = {{252, "Display 1"}, {253, "Display 2"}};
constexpr CodeEntry kBeepTimers[] = {{251, "Local"},   {242, "Real-Time"}, {236, "Timer A"}, {237, "Timer B"},
                                     {238, "Timer C"}, {239, "Timer D"},   {240, "Timer E"}, {241, "Timer F"},
                                     {244, "Main 1"},  {245, "Main 2"},    {246, "Main 3"},  {247, "Time Code"}};
// The beeper lists reuse the GPI output codes (251, 242, 236…) without the "GPI Out:" prefix.
constexpr CodeEntry kBeepTime[] = {{251, "Local"}, {242, "Time"}};
constexpr CodeEntry kBeepZones[] = {{251, "Local"}, {242, "Time UTC"}, {236, "Time Zone 1"}, {237, "Time Zone 2"}};
constexpr CodeEntry kBeepNtp[] = {{251, "Local"}, {242, "NTP Time"}};

// Time switch outputs -----------------------------------------------------------------------

constexpr CodeEntry kTimeSwitchHeading[] = {{0, "---------- GPI OUT ----------"}};
constexpr CodeEntry kSwitchTime[] = {{242, "GPI Out: Time"}};
constexpr CodeEntry kSwitchNtp[] = {
    {242, "GPI Out: NTP Time UTC"}, {236, "GPI Out: NTP Time Zone 1"}, {237, "GPI Out: NTP Time Zone 2"}};

// Analog clocks -----------------------------------------------------------------------------

constexpr CodeEntry kHandsIn[] = {
    {0, "No Operation"}, {0, "---------- GPI IN ----------"}, {125, "Backlight brighter"}, {126, "Backlight darker"}};
constexpr CodeEntry kHandsOut[] = {{0, "---------- GPI OUT ----------"}, {235, "GPI Out: Clock"}};

// Codes are zero-based: "GPI 1" is stored as 0.
constexpr CodeEntry kGpiSelectorData[] = {{0, "GPI 1"}, {1, "GPI 2"}, {2, "GPI 3"}, {3, "GPI 4"}};
// Each code is the caption's first number minus one, so page "9 - 16" is stored as 8.
constexpr CodeEntry kExceptionPagesData[] = {{0, "1 - 8"}, {8, "9 - 16"}};

}  // namespace

// The arrays have static storage duration, so they outlive these namespace-scope tables.
const CodeTable kGpiSelector = kGpiSelectorData;
const CodeTable kExceptionPages = kExceptionPagesData;

// kKsbMaster is checked first, so it gets the base list with one-display colours whatever the
// display class. Any class of 0 or less then gets the base list without colours.
CodeList GpiFunctionList(int timeSource, int displayClass) {
    if (timeSource == kKsbMaster) return BaseGpiFunctionList(true);
    if (displayClass <= 0) return BaseGpiFunctionList(false);
    // For every class that reaches this line (1 or more), this equals the class itself, so class 3
    // produces three blocks of mode entries.
    const int displays = displayClass == 1 ? 1 : displayClass;
    CodeList list;
    list.Add(kNoOperation);
    list.Add(kGpiInHeading);
    list.Add(kTimerCommands);
    list.Add(kLocalRealTime);
    list.Add(kDisplayHeading);
    list.Add(DisplaySwitches(displayClass));
    if (timeSource == kSerial) list.Add(kPpsInput);
    // At most one of the two mode blocks is added, because the predicates exclude each other.
    // Source-mode entries go under "Display", and KSB entries go under "Mode Select" after the
    // main timers.
    if (HasSourceModes(timeSource)) AddModeEntries(list, timeSource, displays);
    if (IsKsbSource(timeSource)) {
        list.Add(kMainTimerHeading);
        AddMainTimers(list);
        list.Add(kModeSelectHeading);
        AddModeEntries(list, timeSource, displays);
    }
    AddColours(list, displayClass);
    list.Add(kProfilesHeading);
    list.Add(kLoadProfiles);
    // The option-board entries appear only for KSB sources other than kKsb (that is, 0 and
    // unlisted codes) on units with two or more displays.
    if (IsKsbSource(timeSource) && timeSource != kKsb && displayClass >= 2) {
        list.Add(kOptionsHeading);
        list.Add(kOptionBoards);
        list.Add(kGpiToggleAB);
    }
    AddGpiOutputs(list, timeSource, displayClass);
    return list;
}

// Has no GPI IN heading, so the timer commands follow "No Operation" directly. Gpi4HxrList relies
// on "No Operation" being the first entry.
CodeList KeyFunctionList(bool twoDisplays, bool withShift) {
    CodeList list;
    list.Add(kNoOperation);
    list.Add(kTimerCommands);
    list.Add(kKeyCommands);
    if (withShift) list.Add(kShiftKey);
    if (twoDisplays) {
        for (int display = 1; display <= 2; ++display) {
            const std::string name = "Display " + std::to_string(display);
            // With two displays, each display gets a heading and all 15 key modes. Display 2's
            // codes are display 1's plus 16, so Timer A is 17 and 33 and Local is 32 and 48.
            list.Add(0, "---------- Mode " + name + " ----------");
            for (const CodeEntry& mode : kKeyModes) {
                // The first display's "Local" reads so on the units' own keys.
                const std::string caption =
                    display == 1 && mode.code == 32 ? name + " :Local" : name + ": " + mode.caption;
                list.Add(mode.code + DisplayOffset(display), caption);
            }
        }
        list.Add(kSwapDisplays);
    } else {
        list.Add(kModeSelectHeading);
        list.Add(kKeyModes);
    }
    list.Add(kMainTimerHeading);
    AddMainTimers(list);
    list.Add(kDisplayFormat);
    list.Add(kGeneralHeading);
    list.Add(kLoadProfiles);
    list.Add(kOptionsHeading);
    list.Add(kOptionBoards);
    list.Add(kKeyOptions);
    return list;
}

// True only for these three product codes.
bool KeysForTwoDisplays(int product) { return IsOneOf(product, {52, 55, 69}); }

// The entries after the display ones depend on the source. 0, kKsb and kKsbMaster get all timers.
// The time-only sources get Local and Time. kSerialKsbMaster gets nothing more. NTP, IRIG and
// unlisted codes get NTP Time with two displays, or the UTC and zone entries with one.
CodeList BeeperOutputList(int timeSource, bool twoDisplays) {
    CodeList list;
    list.Add(kNoOperation);
    list.Add(twoDisplays ? CodeTable(kBeepDisplays) : kBeepDisplay);
    if (IsOneOf(timeSource, {0, kKsb, kKsbMaster})) {
        list.Add(kBeepTimers);
    } else if (IsOneOf(timeSource, {kLtc, kSerial, kKsbSlave, kSt2110, kArtNet})) {
        list.Add(kBeepTime);
    } else if (timeSource != kSerialKsbMaster) {
        list.Add(twoDisplays ? CodeTable(kBeepNtp) : kBeepZones);
    }
    return list;
}

CodeList Gpi4HxrList(int timeSource, bool twoDisplays) {
    // Both lists begin with kNoOperation, so subspan(1) below removes exactly that entry, and "No
    // Operation" appears only once in the merged list.
    const CodeList keys = KeyFunctionList(twoDisplays, false);
    const CodeList outputs = BeeperOutputList(timeSource, twoDisplays);
    CodeList list;
    list.Add(kNoOperation);
    list.Add(kGpiInHeading);
    // The key functions, without their leading "No Operation", become the GPI IN part.
    for (const CodeEntry& entry : keys.Table().subspan(1)) list.Add(entry.code, entry.caption);
    list.Add(kGpiOutHeading);
    // The beeper outputs, including the display entries, become the GPI OUT part.
    for (const CodeEntry& entry : outputs.Table().subspan(1)) list.Add(entry.code, entry.caption);
    return list;
}

// Has no "No Operation" entry; the list starts with its heading. NTP gets its three time outputs.
// kKsbMaster, kSerialKsbMaster, IRIG, kKsb, 0 and unlisted codes all fall through to the full
// timer outputs.
CodeList TimeSwitchOutputList(int timeSource, bool twoDisplays) {
    CodeList list;
    list.Add(kTimeSwitchHeading);
    list.Add(twoDisplays ? CodeTable(kOutDisplays2) : kOutDisplay);
    if (IsOneOf(timeSource, {kLtc, kSerial, kKsbSlave, kSt2110, kArtNet})) {
        list.Add(kSwitchTime);
    } else if (timeSource == kNtp) {
        list.Add(kSwitchNtp);
    } else {
        list.Add(kTimerOutputs);
    }
    return list;
}

// Analog clocks get no display switches or display outputs. Their GPI IN part has only the
// backlight and profile entries, and the source decides only the outputs after "Clock".
CodeList GpiHandsList(int timeSource) {
    CodeList list;
    list.Add(kHandsIn);
    list.Add(kLoadProfiles);
    list.Add(kHandsOut);
    // Unlike AddGpiOutputs, kKsbMaster here gets Local plus the timers, the same as the KSB
    // sources.
    if (IsKsbSource(timeSource) || timeSource == kKsbMaster) {
        list.Add(kOutLocal);
        list.Add(kTimerOutputs);
    } else if (timeSource == kKsbSlave) {
        list.Add(kOutTime);
    } else if (timeSource == kNtp) {
        list.Add(kOutNtpZones);
    } else if (timeSource == kSerialKsbMaster) {
        list.Add(kOutKsbMaster);
    } else {
        list.Add(kOutTimeZones);
    }
    return list;
}

}  // namespace zbrv::lists
