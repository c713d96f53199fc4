// The reports of the diagnostic pages, made from sections of the Status image: what the
// unit's DCF receiver read and how its clock hands are found and kept. The layouts inside
// the sections are described here, once; the reports are pure functions of the bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "model/status_layout.h"

namespace zbrv {

// A time and date as the unit reports it: year (16 bits), month, day, hour, minute, second,
// one spare byte.
namespace unit_time {
inline constexpr std::size_t kYear = 0, kMonth = 2, kDay = 3, kHour = 4, kMinute = 5, kSecond = 6;
inline constexpr std::size_t kSize = 8;
}  // namespace unit_time

// m_Dcfr of the Status image.
namespace dcfr_status {
inline constexpr std::size_t kPulseLength = 1;  // u32
inline constexpr std::size_t kFlags = 5;
inline constexpr uint8_t kTimeValid = 1u << 1, kPulseValid = 1u << 2, kMinuteSync = 1u << 3, kHasReceiver = 1u << 4;
inline constexpr std::size_t kTime = 6;
inline constexpr std::size_t kHistory = kTime + unit_time::kSize;
inline constexpr std::size_t kHistoryCount = 10;
// One history entry: uptime in seconds (u32), timestamp, reason code (0 = empty).
inline constexpr std::size_t kEntryUptime = 0, kEntryTime = 4, kEntryReason = kEntryTime + unit_time::kSize;
inline constexpr std::size_t kEntrySize = kEntryReason + 1;
inline constexpr std::size_t kEnd = kHistory + kHistoryCount * kEntrySize;
static_assert(kEntrySize == 13 && kEnd == 144);
static_assert(kEnd <= Layout(StatusSection::Dcfr).capacity);
}  // namespace dcfr_status

// m_Hands of the Status image: the hands' state, search results and verify statistics.
namespace hands_status {
inline constexpr std::size_t kMode = 1;
inline constexpr std::size_t kDisplayed = 2;  // time and date the hands show
inline constexpr std::size_t kStrived = kDisplayed + unit_time::kSize;
inline constexpr std::size_t kSeekTime = kStrived + unit_time::kSize;  // u16 seconds
inline constexpr std::size_t kSetTime = kSeekTime + 2;                 // u16 seconds
inline constexpr std::size_t kSweepError = kSetTime + 2, kMinuteError = kSweepError + 1;
inline constexpr std::size_t kSweepQuality = kMinuteError + 1, kMinuteQuality = kSweepQuality + 1;
inline constexpr std::size_t kSweepDiff = kMinuteQuality + 1, kMinuteDiff = kSweepDiff + 4;  // s32
inline constexpr std::size_t kHourQuality = kMinuteDiff + 4;                                 // u16
inline constexpr std::size_t kSweepTries = kHourQuality + 2, kMinuteTries = kSweepTries + 1,
                             kHourTries = kMinuteTries + 1;
inline constexpr std::size_t kHourFound = kHourTries + 1;
// Verify statistics, the sweep hand's then the minute hand's.
inline constexpr std::size_t kSweepVerify = kHourFound + 1;
inline constexpr std::size_t kVerifyCount = 0, kVerifyFail = 4, kOccurrences = 8, kCorrections = 12;  // u32, s32
inline constexpr std::size_t kLastQuality = 16, kLastPosition = 17, kLastCorrection = 18, kCorrectionTime = 19;
inline constexpr std::size_t kVerifySize = kCorrectionTime + unit_time::kSize;
inline constexpr std::size_t kMinuteVerify = kSweepVerify + kVerifySize;
inline constexpr std::size_t kEnd = kMinuteVerify + kVerifySize;
static_assert(kSweepVerify == 40 && kVerifySize == 27 && kEnd == 94);
static_assert(kEnd <= Layout(StatusSection::Hands).capacity);
}  // namespace hands_status

// m_HandPos of the Status image: the sensor values at the 60 positions and the histograms.
namespace hand_positions {
inline constexpr std::size_t kPositions = 60, kHistogramSize = 12;
inline constexpr std::size_t kSweepSensor = 1, kMinuteSensor = kSweepSensor + kPositions;
inline constexpr std::size_t kSweepHistogram = kMinuteSensor + kPositions;
inline constexpr std::size_t kMinuteHistogram = kSweepHistogram + kHistogramSize;
inline constexpr std::size_t kEnd = kMinuteHistogram + kHistogramSize;
static_assert(kEnd == 145 && kEnd <= Layout(StatusSection::HandPos).capacity);
}  // namespace hand_positions

// The sections' bytes as the Status image holds them (size byte first).
std::string DcfReport(std::span<const uint8_t> dcfr);
std::string HandsDebugReport(std::span<const uint8_t> hands, std::span<const uint8_t> positions);
// The time the hands show and its date: "10:11:12 (Date: 13.12.2026)", or "(Date: n/a)" when
// the unit reports no date.
std::string HandsTimeText(std::span<const uint8_t> hands);

}  // namespace zbrv
