// Stored time stamps: their bytes and their text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "model/format_stamp.h"

namespace zbrv {
namespace {

// Runs a test in UTC so that the local calendar time is predictable.
class StampText : public ::testing::Test {
protected:
    // Records whether TZ was set at all, so TearDown can unset it rather than leave it empty;
    // tzset makes the C time functions use the change.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) oldTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Without this, later tests in the same process would keep running in UTC.
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(StampText, DateTimeAndBias) {
    // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(FormatStamp({1700000000, 60}), "11/14/23, 22:13 (+1:00)");
    // The bias is in minutes and does not move the shown time: -90 prints as -1:30 next to the
    // same 22:13.
    EXPECT_EQ(FormatStamp({1700000000, -90}), "11/14/23, 22:13 (-1:30)");
    EXPECT_EQ(FormatStamp({1, 0}), "01/01/70, 00:00 (+0:00)");
}

TEST_F(StampText, NoStampGivesNoText) {
    // Zero and negative seconds give empty text whatever the bias, which is why the earliest stamp
    // above uses 1.
    EXPECT_EQ(FormatStamp({0, 60}), "");
    EXPECT_EQ(FormatStamp({-5, 60}), "");
}

TEST(StampBias, SignBelongsToTheWholeBias) {
    EXPECT_EQ(FormatBias(-90), "-1:30");
    // The sign belongs to the whole bias, so -30 prints "-0:30" although its hour part is zero;
    // 345 is 5 h 45 min.
    EXPECT_EQ(FormatBias(-30), "-0:30");
    EXPECT_EQ(FormatBias(30), "+0:30");
    EXPECT_EQ(FormatBias(0), "+0:00");
    EXPECT_EQ(FormatBias(345), "+5:45");
    EXPECT_EQ(FormatBias(-600), "-10:00");
}

TEST(StampBytes, LittleEndianSecondsThenBias) {
    // The first four bytes, low byte first, form 0x6553F100; the last two form the signed bias
    // -90.
    const uint8_t bytes[kTimeStampBytes] = {0x00, 0xF1, 0x53, 0x65, 0xA6, 0xFF};
    const TimeStamp stamp = ReadTimeStamp(bytes);
    EXPECT_EQ(stamp.seconds, 0x6553F100);
    EXPECT_EQ(stamp.bias, -90);
    uint8_t back[kTimeStampBytes] = {};
    WriteTimeStamp(stamp, back);
    EXPECT_EQ(std::string(back, back + 6), std::string(bytes, bytes + 6));
}

}  // namespace
}  // namespace zbrv
