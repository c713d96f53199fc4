// The KSB master, generator, analyzer and diagnostic lists as data. Captions are the units'
// documented texts, byte for byte.
#include "model/value_lists_ksb.h"

#include <array>

#include "model/value_lists.h"

namespace zbrv::lists {
namespace {

// Codes 0 to 8 follow the record order, so the last three codes agree with kKsbItemTime,
// kKsbItemDate and kKsbItemTimecode (6, 7, 8).
constexpr CodeEntry kKsbItemsData[] = {{0, "Timer A"}, {1, "Timer B"}, {2, "Timer C"}, {3, "Timer D"}, {4, "Timer E"},
                                       {5, "Timer F"}, {6, "Time"},    {7, "Date"},    {8, "Timecode"}};
// Entries stand in the order the captions are listed, not in code order: 8 and 11 come before 6.
// The dashed divider also carries code 0, so code 0 has two captions in this list.
constexpr CodeEntry kKsbFunctionData[] = {
    {0, "Stop Timer"},        {1, "Offset Time"},     {2, "Offset TC"},
    {3, "Difference Time"},   {4, "Difference TC"},   {8, "DUE"},
    {11, "DUE TC"},           {6, "Time Zone"},       {0, "------ Not configurable ------"},
    {7, "(DUE: Up)"},         {5, "(DUE: End Time)"}, {10, "(DUE TC: Up)"},
    {9, "(DUE TC: End Time)"}};
constexpr CodeEntry kKsbColourData[] = {{0, "Red"}, {1, "Yellow"}, {2, "Green"}};
constexpr CodeEntry kKsbDelimiterData[] = {{0, "Off"}, {1, ". (Decimal Point)"}, {2, ": (Colon)"}};
constexpr CodeEntry kKsbColourChangeData[] = {
    {0, "No color change"}, {1, "If negative, switch color to"}, {2, "If p.m., switch color to"}};

// The stored codes are the values themselves, not positions: a stored 13 shows "Set" and 30 shows
// "Jam".
constexpr CodeEntry kAnalyzerUserBitsData[] = {{13, "Set"}, {30, "Jam"}};
// As above, the codes are stored values: 8 shows "Set" and 6 shows "Realtime".
constexpr CodeEntry kAnalyzerTimeSourceData[] = {{8, "Set"}, {6, "Realtime"}};

// Indexed by the reason code. Entry 0 ("N/A") is never returned, because DcfReasonText accepts
// only 1 to 13.
constexpr std::array<std::string_view, 14> kDcfReasons{"N/A",
                                                       "Date parity invalid",
                                                       "Minute parity invalid",
                                                       "Hour parity invalid",
                                                       "Fixed bits (minute mark, startbit) wrong",
                                                       "Minute range",
                                                       "Hour range",
                                                       "Day or month range or (year < 1)",
                                                       "SetTime() failed",
                                                       "SetDate() failed",
                                                       "Time zone bits equal",
                                                       "Time and Date not expected, hence rejected",
                                                       "First Telegram",
                                                       "Telegram ok"};
// Indexed by the mode code 0 to 7, so mode 4 reads "RUN".
constexpr std::array<std::string_view, 8> kHandModes{"SEEK_SECOND", "SEEK_MINUTE", "SEEK_HOUR", "FREE_SENSOR",
                                                     "RUN",         "SET",         "STOP",      "SECPULSE"};
// Indexed by the error code 0 to 5; each text ends in a period.
constexpr std::array<std::string_view, 6> kHandErrors{"none.",         "ambiguous signal.",    "odd position.",
                                                      "no min value.", "min value not found.", "general error."};

}  // namespace

// Each table wraps its file-local array; the header declares these tables extern.
const CodeTable kKsbItems = kKsbItemsData;
const CodeTable kKsbFunction = kKsbFunctionData;
const CodeTable kKsbColour = kKsbColourData;
const CodeTable kKsbDelimiter = kKsbDelimiterData;
const CodeTable kKsbColourChange = kKsbColourChangeData;
const CodeTable kAnalyzerUserBits = kAnalyzerUserBitsData;
const CodeTable kAnalyzerTimeSource = kAnalyzerTimeSourceData;

// Only Time, Date and Timecode have their own formats. Every other value, including timers 0 to 5
// and any code out of range, gets the timer formats: item 3 (Timer D) returns kKsbFormatTimer.
CodeTable KsbFormatList(int item) {
    switch (item) {
        case kKsbItemTime:
            return kKsbFormatTime;
        case kKsbItemDate:
            return kKsbFormatDate;
        case kKsbItemTimecode:
            return kKsbFormatTimecode;
        default:
            return kKsbFormatTimer;
    }
}

// Accepts 1 to 13. Reason 13 gives "Telegram ok", while 0, 14 or a negative code give an empty
// view. The size is cast to int so the comparison stays signed.
std::string_view DcfReasonText(int reason) {
    return reason >= 1 && reason < static_cast<int>(kDcfReasons.size()) ? kDcfReasons[static_cast<size_t>(reason)]
                                                                        : std::string_view();
}

// Codes outside 0 to 7 give "unknown" instead of reading past the array.
std::string_view HandModeText(int mode) {
    return mode >= 0 && mode < static_cast<int>(kHandModes.size()) ? kHandModes[static_cast<size_t>(mode)] : "unknown";
}

// Codes outside 0 to 5 give "unknown".
std::string_view HandErrorText(int error) {
    return error >= 0 && error < static_cast<int>(kHandErrors.size()) ? kHandErrors[static_cast<size_t>(error)]
                                                                      : "unknown";
}

}  // namespace zbrv::lists
