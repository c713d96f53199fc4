// The DCF and hands reports, line by line as the unit's documentation gives them.
#include "pages/diagnostic_reports.h"

#include <cstdarg>
#include <cstdio>

#include "model/value_lists_ksb.h"

namespace zbrv {
namespace {

// Every report line ends with CR LF.
constexpr const char* kLineEnd = "\r\n";

// Bytes past the section read as 0, as the image fills them.
struct Bytes {
    std::span<const uint8_t> data;
    // Any offset past the span reads 0, so a short section shows zeros rather than failing.
    uint8_t U8(std::size_t at) const { return at < data.size() ? data[at] : 0; }
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    uint32_t U16(std::size_t at) const { return U8(at) | uint32_t{U8(at + 1)} << 8; }
    uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
    // Reinterprets the unsigned 32 bits as signed, so 0xFFFFFFFF prints as -1.
    int S32(std::size_t at) const { return static_cast<int>(static_cast<int32_t>(U32(at))); }
};

// The printf attribute lets the compiler check each call's arguments against its format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length the text needed, which can exceed the buffer.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A negative result gives an empty string; longer text is cut to 255 characters, the buffer
    // less its terminator.
    return n < 0 ? std::string()
                 : std::string(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

struct UnitTime {
    int year, month, day, hour, minute, second;
};
UnitTime TimeAt(const Bytes& bytes, std::size_t at) {
    using namespace unit_time;
    // The year is a 16-bit little-endian value at the record's start; each other field is one
    // byte.
    return {static_cast<int>(bytes.U16(at + kYear)),
            bytes.U8(at + kMonth),
            bytes.U8(at + kDay),
            bytes.U8(at + kHour),
            bytes.U8(at + kMinute),
            bytes.U8(at + kSecond)};
}
// "%02i:%02i:%02i %02i.%02i.%04i"
std::string TimeDateText(const UnitTime& t) {
    return Format("%02i:%02i:%02i %02i.%02i.%04i", t.hour, t.minute, t.second, t.day, t.month, t.year);
}

const char* YesNo(bool yes) { return yes ? "yes" : "no"; }

void Line(std::string& out, const std::string& text) {
    out += text;
    out += kLineEnd;
}

// The rule under each heading: 62 dashes.
const std::string kSeparator(62, '-');

}  // namespace

std::string DcfReport(std::span<const uint8_t> dcfr) {
    using namespace dcfr_status;
    // The span includes the leading size byte, which is why the dcfr_status offsets start at 1.
    const Bytes bytes{dcfr};
    const uint8_t flags = bytes.U8(kFlags);
    std::string out;
    Line(out, "Seconds Pulse");
    Line(out, kSeparator);
    Line(out, Format("Length of seconds pulse:\t%u", bytes.U32(kPulseLength)));
    Line(out, Format("Minute sync:\t\t%s", YesNo(flags & kMinuteSync)));
    Line(out, Format("Second pulse valid:\t\t%s", YesNo(flags & kPulseValid)));
    Line(out, "");
    Line(out, "DCF Read");
    Line(out, kSeparator);
    Line(out, "Time and Date:\t\t" + TimeDateText(TimeAt(bytes, kTime)));
    Line(out, Format("Has dcfr:\t\t\t%s", YesNo(flags & kHasReceiver)));
    Line(out, Format("Time valid:\t\t%s", YesNo(flags & kTimeValid)));
    Line(out, "");
    Line(out, "Last results from reading the dcfr signal (newest first):");
    Line(out, "[uptime; timestamp]\tDescription");
    Line(out, kSeparator);
    bool any = false;
    // Walks the slots from the last (index kHistoryCount - 1) down to 0; the test i-- > 0 stops
    // after 0 without unsigned wrap. The offset of slot 9 is 14 + 9 * 13 = 131.
    for (std::size_t i = kHistoryCount; i-- > 0;) {
        const std::size_t entry = kHistory + i * kEntrySize;
        const int reason = bytes.U8(entry + kEntryReason);
        // Reason 0 marks an empty slot; any other reason, unknown ones included, counts toward
        // suppressing "N/A".
        if (reason == 0) continue;
        any = true;
        const std::string_view text = lists::DcfReasonText(reason);
        if (text.empty()) {
            Line(out, Format("Reason %i unknown", reason));
            continue;
        }
        const uint32_t uptime = bytes.U32(entry + kEntryUptime);
        // Hours are not wrapped at 24: 90061 s gives 25:01:01.
        const std::string up = Format("%02i:%02i:%02i", static_cast<int>(uptime / 3600),
                                      static_cast<int>(uptime / 60 % 60), static_cast<int>(uptime % 60));
        const UnitTime t = TimeAt(bytes, entry + kEntryTime);
        Line(out, Format("[%s; %02i:%02i:%02i %02i.%02i.%02i]\t%.*s", up.c_str(), t.hour, t.minute, t.second, t.day,
                         t.month, t.year, static_cast<int>(text.size()), text.data()));
    }
    if (!any) Line(out, "N/A");
    return out;
}

std::string HandsDebugReport(std::span<const uint8_t> hands, std::span<const uint8_t> positions) {
    using namespace hands_status;
    const Bytes h{hands};
    const Bytes p{positions};
    // Converts a list's string_view so it can be concatenated with a std::string.
    const auto text = [](std::string_view s) { return std::string(s); };
    std::string out;
    Line(out, "Current hand mode:\t" + text(lists::HandModeText(h.U8(kMode))));
    Line(out, "displayed time/date:\t" + TimeDateText(TimeAt(h, kDisplayed)));
    Line(out, "strived time/date:\t" + TimeDateText(TimeAt(h, kStrived)));
    Line(out, Format("seek time:\t%u s", h.U16(kSeekTime)));
    Line(out, Format("set time:\t\t%u s", h.U16(kSetTime)));
    Line(out, "Sweep last error :\t" + text(lists::HandErrorText(h.U8(kSweepError))));
    Line(out, "Minute last error :\t" + text(lists::HandErrorText(h.U8(kMinuteError))));

    out += "\r\nRecognition Quality during search (bigger is better)\r\n";
    Line(out, Format("\tSweep hand: \t%i \t( > 2\t) Diff: %i", h.U8(kSweepQuality), h.S32(kSweepDiff)));
    Line(out, Format("\tMinute hand:\t%i \t( > 2\t) Diff: %i", h.U8(kMinuteQuality), h.S32(kMinuteDiff)));
    Line(out, Format("\tHour hand:\t%i \t( > 40\t)", static_cast<int>(h.U16(kHourQuality))));

    out += "\r\nStatistics\r\n";
    Line(out, Format("\tSweep seek tries:\t%i", h.U8(kSweepTries)));
    Line(out, Format("\tMinute seek tries:\t%i", h.U8(kMinuteTries)));
    Line(out, Format("\tHour seek tries:\t%i \t( < 12\t)", h.U8(kHourTries)));
    Line(out, Format("\tHour hand found at:\t%i \t( 6 or 7\t)", h.U8(kHourFound)));
    Line(out, "");

    using namespace hand_positions;
    // Appends `count` consecutive bytes from the positions section, each as a zero-padded number
    // followed by a space.
    const auto row = [&](std::string label, std::size_t at, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) label += Format("%02i ", p.U8(at + i));
        return label;
    };
    std::string numbers = "Position:\t";
    // The header row numbers the columns 00 to 59 to match the sensor rows below it.
    for (int i = 0; i < static_cast<int>(kPositions); ++i) numbers += Format("%02i ", i);
    Line(out, numbers);
    Line(out, row("Sweep:\t", kSweepSensor, kPositions));
    Line(out, row("Minute:\t", kMinuteSensor, kPositions));
    out += kLineEnd;
    std::string labels;
    // The histogram columns are labelled 20 to 31, printed under each histogram row.
    for (int i = 20; i < 20 + static_cast<int>(kHistogramSize); ++i) labels += Format("%02i ", i);
    // Both hands' histograms share one layout; only the caption and start offset differ.
    for (const auto& [caption, at] : {std::pair{"Sweep Histogram:\t\r\n", kSweepHistogram},
                                      std::pair{"Minute Histogram:\t\r\n", kMinuteHistogram}}) {
        out += caption;
        Line(out, row("", at, kHistogramSize));
        Line(out, labels);
    }

    out += "\r\nVerify Statistics\r\n";
    // Each hand's verify block sits at its own base, and the kVerify* offsets are relative to that
    // base.
    for (const auto& [caption, at] :
         {std::pair{" Sweep hand\r\n", kSweepVerify}, std::pair{" Minute hand\r\n", kMinuteVerify}}) {
        out += caption;
        Line(out, Format("\tVerify Count:\t%i", static_cast<int>(h.U32(at + kVerifyCount))));
        Line(out, Format("\tVerify Fail:\t%i", static_cast<int>(h.U32(at + kVerifyFail))));
        Line(out, Format("\tLast Quality:\t%i", h.U8(at + kLastQuality)));
        Line(out, Format("\tLast Position:\t%i", h.U8(at + kLastPosition)));
        Line(out, Format("\tOccurence cnt:\t%i", static_cast<int>(h.U32(at + kOccurrences))));
        Line(out, Format("\tCorrections:\t%i", h.S32(at + kCorrections)));
        const UnitTime t = TimeAt(h, at + kCorrectionTime);
        // The last correction and its time go on one line, so only the second part ends with CR
        // LF.
        out += Format("\tLastCorrection:\t%i ", h.U8(at + kLastCorrection));
        out += Format("\t(%02i:%02i:%02i %02i.%02i.%04i)\r\n", t.hour, t.minute, t.second, t.day, t.month, t.year);
    }
    return out;
}

std::string HandsTimeText(std::span<const uint8_t> hands) {
    // Uses only the hands section: the time the hands show, at kDisplayed.
    const UnitTime t = TimeAt(Bytes{hands}, hands_status::kDisplayed);
    const std::string time = Format("%02i:%02i:%02i", t.hour, t.minute, t.second);
    // A unit whose hands know no date reports day and month 0.
    const bool hasDate = t.day >= 1 && t.day <= 31 && t.month >= 1 && t.month <= 12;
    // Example: day 0 and month 0 give "10:11:12 (Date: n/a)"; the year is not checked.
    return time + (hasDate ? Format(" (Date: %02i.%02i.%04i)", t.day, t.month, t.year) : std::string(" (Date: n/a)"));
}

}  // namespace zbrv
