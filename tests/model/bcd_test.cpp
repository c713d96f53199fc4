// BCD bytes of unit times and counters: every number round-trips, out-of-range numbers and
// bytes stay within what the unit takes.
#include <gtest/gtest.h>

#include "model/bcd.h"

namespace zbrv {
namespace {

TEST(Bcd, EveryNumberRoundTripsAndLargerOnesStopAt99) {
    for (unsigned n = 0; n <= 99; ++n) EXPECT_EQ(FromBcdByte(ToBcdByte(n)), n) << n;
    struct Case {
        unsigned number;
        uint8_t byte;
    };
    const Case cases[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {47, 0x47}, {99, 0x99}, {100, 0x99}, {255, 0x99}};
    for (const Case& c : cases) EXPECT_EQ(ToBcdByte(c.number), c.byte) << c.number;
}

TEST(Bcd, BytesBeyondTheDigitsShowAsTheNearestNumber) {
    EXPECT_EQ(FromBcdByte(0x9A), 99u);
    EXPECT_EQ(FromBcdByte(0xA5), 95u);
    EXPECT_EQ(FromBcdByte(0xFF), 99u);
}

TEST(Bcd, OneByteIsReplacedAndTheOthersKept) {
    // hh:mm:ss:ff = 01:02:03:04 lies frames first.
    const uint32_t offset = 0x01020304;
    EXPECT_EQ(BcdByteAt(offset, 0), 0x04);
    EXPECT_EQ(BcdByteAt(offset, 3), 0x01);
    EXPECT_EQ(WithBcdByte(offset, 3, 23), 0x23020304u);
    EXPECT_EQ(WithBcdByte(offset, 0, 150), 0x01020399u);
}

}  // namespace
}  // namespace zbrv
