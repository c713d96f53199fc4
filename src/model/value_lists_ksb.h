// The value lists of the KSB master, generator, analyzer, clock-hand, diagnostic and
// reception pages, and the texts of the diagnostic reports: which caption stands for which
// stored code.
#pragma once
#include <string_view>

#include "model/code_table.h"
#include "model/value_lists_time.h"

namespace zbrv::lists {

// CCfgKsbMaster: the items a KSB master distributes, in record order (Timer A .. Timecode).
extern const CodeTable kKsbItems;
inline constexpr int kKsbItemTime = 6;
inline constexpr int kKsbItemDate = 7;
inline constexpr int kKsbItemTimecode = 8;
// Only the timers and the time item own a time-zone record.
inline constexpr int kKsbItemsWithZone = 7;
extern const CodeTable kKsbFunction;      // item f2.b bits 0-3 ("Mode")
extern const CodeTable kKsbColour;        // item f1.b bits 4-5 and 6-7
extern const CodeTable kKsbDelimiter;     // item mflags.b bits 2-3
extern const CodeTable kKsbColourChange;  // item f2.b bits 5-7 ("Mode:")
// Item f1.b bits 0-3: the formats the item offers.
CodeTable KsbFormatList(int item);

// Time-zone record controls: the real-time clock page's lists (value_lists_time.h).

// Analyzer generator (CCfgAnalyzer).
extern const CodeTable kAnalyzerUserBits;    // channel[0].f2.b bits 0-5
extern const CodeTable kAnalyzerTimeSource;  // channel[0].f3.b bits 0-4

// Diagnostic reports.
std::string_view DcfReasonText(int reason);  // 1..13; others: empty
std::string_view HandModeText(int mode);
std::string_view HandErrorText(int error);

}  // namespace zbrv::lists
