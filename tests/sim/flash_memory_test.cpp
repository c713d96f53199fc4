// The simulated flash: reads across pages and gaps, and the image checksum the boot
// loader compares with an image's head.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/unit_impl.h"

namespace zbrv::sim {
namespace {

TEST(SimFlash, ReadsAcrossPagesWithUnwrittenGapsAsErased) {
    SparseMemory memory;
    const uint8_t run[4] = {1, 2, 3, 4};
    memory.Write(0x10FE, run, sizeof run);  // spans the pages at 0x1000 and 0x1100
    memory.Write(0x1300, run, 1);           // the page at 0x1200 stays unwritten

    const std::vector<uint8_t> bytes = memory.Read(0x10FC, 0x206);
    ASSERT_EQ(bytes.size(), 0x206u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint32_t at = 0x10FC + static_cast<uint32_t>(i);
        uint8_t expected = 0xFF;
        if (at >= 0x10FE && at < 0x1102) expected = run[at - 0x10FE];
        if (at == 0x1300) expected = 1;
        ASSERT_EQ(bytes[i], expected) << std::hex << at;
        ASSERT_EQ(memory.Get(at), expected) << std::hex << at;
    }
    EXPECT_TRUE(memory.Read(0x7FFF0, 0).empty());
}

TEST(SimFlash, ImageChecksumIsTheReflectedCrcWithoutFinalInversion) {
    const char* text = "123456789";
    // The standard CRC-32 check value 0xCBF43926, before its final inversion.
    EXPECT_EQ(ImageChecksum(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), 0x340BC6D9u);
    EXPECT_EQ(ImageChecksum(nullptr, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace zbrv::sim
