// The HID link: unit listing, command frames and their error texts, 'F' parameter access,
// 'E' flash commands and the reconnection after a start command.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <numeric>

#include "link/flash_commands.h"
#include "link/hid_port.h"
#include "link/parameter_access.h"
#include "link/unit_commands.h"
#include "link_fakes.h"
#include "platform/clock.h"
#include "platform/ui_hooks.h"

namespace zbrv {
namespace {

using test::AnswerFrame;
using test::Bytes;

// Only interfaces with the expected vendor, usage page and usage and a product from 0x08CA to
// 0x08CD count, each path once, capped at ten. Here that leaves "dup" and unit0 to unit8, so the
// last is unit8. The "vendor", "usage-page", "usage" and out-of-range product entries are all
// dropped.
TEST(HidPortEnumerate, ListsOnlyUnitsEachPathOnceAtMostTen) {
    test::FakeHidBackend backend;
    backend.AddUnit("dup");
    backend.AddUnit("dup", 0x08CA, 0xFF00, 1);  // a second collection of the same interface
    backend.AddUnit("usage-page", 0x08CB, 0xFF01, 1);
    backend.AddUnit("usage", 0x08CB, 0xFF00, 2);
    backend.interfaces.push_back({"vendor", 0x16C1, 0x08CA, 0xFF00, 1});
    backend.AddUnit("product-low", 0x08C9);
    backend.AddUnit("product-high", 0x08CE);
    for (int i = 0; i < 12; ++i) backend.AddUnit("unit" + std::to_string(i), static_cast<uint16_t>(0x08CA + i % 4));
    HidPort port(&backend);
    ASSERT_EQ(port.Enumerate(), 10);
    EXPECT_EQ(port.Paths().front(), "dup");
    EXPECT_EQ(port.Paths().back(), "unit8");
    std::string product;
    // The third argument is a length limit, and the fake's product string comes back in full as
    // "ZB/RV". Index 10 lies past the ten listed units.
    EXPECT_TRUE(port.GetProductString(1, product, 5));
    EXPECT_EQ(product, "ZB/RV");
    EXPECT_FALSE(port.GetProductString(10, product, 5));
    EXPECT_FALSE(port.Open(10));
    EXPECT_TRUE(port.EnsureOpen(0));
    EXPECT_TRUE(port.EnsureOpen(3));  // already open: no new open
    // The count shows that reading the product string opened the device once on its own.
    EXPECT_EQ(backend.opens, 2);      // one for the product string, one for the unit
    EXPECT_TRUE(port.CloseIfOpen());
    // The second close reports false because nothing was open.
    EXPECT_FALSE(port.CloseIfOpen());
}

class HidLink : public ::testing::Test {
protected:
    void SetUp() override {
        backend.AddUnit("unit0");
        ASSERT_EQ(port.Enumerate(), 1);
        ASSERT_TRUE(port.Open(0));
        // Marks the unit as identified without running an identification exchange first.
        protocol.identified = true;
    }

    // Answers every request with the same frames.
    void AnswerAlways(std::vector<Bytes> frames) {
        // The frames are captured by value, so the handler keeps them after the argument is gone.
        backend.handler = [frames](const Bytes&) { return frames; };
    }

    Bytes Request(size_t i) const {
        const Bytes& frame = backend.written.at(i);
        // Byte 0 of a written frame counts the bytes after it, so this cuts away the report's
        // trailing padding.
        return Bytes(frame.begin(), frame.begin() + frame[0] + 1);
    }

    test::FakeHidBackend backend;
    HidPort port{&backend};
    HidProtocol protocol{&port};
};

struct AnswerErrorCase {
    const char* name;
    Bytes frame;
    const char* error;
};

class HidAnswerErrors : public HidLink, public ::testing::WithParamInterface<AnswerErrorCase> {};

TEST_P(HidAnswerErrors, FailWithExactText) {
    // An empty frame list leaves the backend with nothing to answer, which gives the time-out
    // case.
    if (!GetParam().frame.empty()) AnswerAlways({GetParam().frame});
    uint16_t version = 0;
    EXPECT_FALSE(GetFirmwareVersion(protocol, version));
    EXPECT_EQ(protocol.Error(), GetParam().error);
}

// The firmware query expects 'e' with sub-command 10. Answer bytes are printed as signed numbers
// (0xFE as -2), and a high letter is sign-extended (0x85 as 0xFFFFFF85). Echo and status are
// compared on their low six bits, so 10|0x40 is accepted and status 0xC1 shows as 0x01.
INSTANTIATE_TEST_SUITE_P(
    Texts, HidAnswerErrors,
    ::testing::Values(AnswerErrorCase{"unknown", {5, 'u', 5, 'E', 99}, "Unknown CMD in receiveCmd(5'E'99)"},
                      AnswerErrorCase{
                          "unknownNegative", {5, 'u', 0xFE, 'E', 0x80}, "Unknown CMD in receiveCmd(-2'E'-128)"},
                      AnswerErrorCase{"wrongLetter", AnswerFrame('f', 10, {0, 0, 0}), "Cmd wrong (0x66 != 0x65)"},
                      AnswerErrorCase{"wrongLetterHigh", AnswerFrame(char(0x85), 10), "Cmd wrong (0xFFFFFF85 != 0x65)"},
                      AnswerErrorCase{"wrongEcho", AnswerFrame('e', 38, {0, 0, 0}),
                                      "Returned sub-command wrong in receiveSubKk('e', 10), 38 != 10"},
                      AnswerErrorCase{"status", AnswerFrame('e', 10, {3, 0, 0}),
                                      "Device reports error in receiveSubKk('e', 10), 0x03"},
                      AnswerErrorCase{"statusSixBits", AnswerFrame('e', 10 | 0x40, {0xC1, 0, 0}),
                                      "Device reports error in receiveSubKk('e', 10), 0x01"},
                      AnswerErrorCase{"noAnswer", {}, "Timeout error"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HidLink, FrameRunsOutAtSixtyFourBytes) {
    // A frame ending right at the payload end reads fine; one more byte is a time-out.
    Bytes rest(60, 0);  // status + 59 bytes: the frame is 64 bytes long
    // With the length byte, letter, sub-command and 60 further bytes the answer fills the 64-byte
    // frame exactly.
    AnswerAlways({AnswerFrame('e', 36, rest)});
    uint8_t flash[52];
    EXPECT_TRUE(ReadFlash(protocol, 0x1000, flash, 52));
    // receiveBaseS past the end: four bytes where only two are left
    ASSERT_TRUE(protocol.sendHead('E') && protocol.sendK(36) && protocol.sendTail());
    ASSERT_TRUE(protocol.receiveCmd('e'));
    uint8_t skip[3];
    // receiveCmd leaves the reader after the length and letter; twenty three-byte reads then take
    // 60 bytes, leaving two of the 64.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(protocol.receiveBaseT(skip));
    uint32_t value = 0;
    EXPECT_FALSE(protocol.receiveBaseS(value));
    EXPECT_EQ(protocol.Error(), "Timeout error in receiveBaseS()");
}

TEST_F(HidLink, SixtyFifthFrameByteFails) {
    ASSERT_TRUE(protocol.sendHead('E'));
    // sendHead puts two bytes in place, and 62 more bytes fill the frame to 64, so the next byte
    // cannot fit.
    for (int i = 2; i < 64; ++i) ASSERT_TRUE(protocol.sendB(0));
    EXPECT_FALSE(protocol.sendB(0));
}

TEST_F(HidLink, RequestFrameLayout) {
    AnswerAlways({AnswerFrame('f', 22, {0, 1, 2, 3, 4, 5})});
    uint8_t data[5];
    ASSERT_TRUE(getCfgTlimited(protocol, 0xABC, 5, data, 7));
    // Layout: byte count, 'F', sub-command 22, address 0xABC low byte first, count 5 as two bytes,
    // then the limit 7.
    EXPECT_EQ(Request(0), (Bytes{7, 'F', 22, 0xBC, 0x0A, 5, 0, 7}));
    // The leading status byte 0 of the answer is not copied into data.
    EXPECT_EQ(Bytes(data, data + 5), (Bytes{1, 2, 3, 4, 5}));
    // The port's own outgoing report starts with 0, before the frame that the backend received.
    EXPECT_EQ(port.OutgoingReport()[0], 0);
}

TEST_F(HidLink, WriteFailureText) {
    // A failed backend write gives the generic USB error text rather than a time-out.
    backend.failWrites = true;
    uint16_t version = 0;
    EXPECT_FALSE(GetFirmwareVersion(protocol, version));
    EXPECT_EQ(protocol.Error(), "USB HID communication error");
}

TEST_F(HidLink, ByteAndWordReadsCheckTheirRange) {
    // The answer holds a two-byte value; 0x0123 does not fit in a byte, so getCfgB fails and
    // quotes it.
    AnswerAlways({AnswerFrame('f', 3, {0x23, 0x01})});
    uint8_t byte = 0;
    EXPECT_FALSE(getCfgB(protocol, 0x010, byte));
    EXPECT_EQ(protocol.Error(), "Config result out of byte range in getCfgB(0x010): 0x123");

    // getStatB refuses 0x400 with no error text of its own, leaving "(unknown)".
    AnswerAlways({AnswerFrame('f', 9, {0x00, 0x04})});  // 0x400: refused by the reader itself
    EXPECT_FALSE(getStatB(protocol, 0x020, byte));
    EXPECT_EQ(protocol.Error(), "(unknown)");

    AnswerAlways({AnswerFrame('f', 9, {0x7F, 0x00})});
    EXPECT_TRUE(getStatB(protocol, 0x020, byte));
    EXPECT_EQ(byte, 0x7F);

    // Word reads take a three-byte value; 0x011234 fails and 0x001234 passes.
    AnswerAlways({AnswerFrame('f', 4, {0x34, 0x12, 0x01})});
    uint16_t word = 0;
    EXPECT_FALSE(getCfgW(protocol, 0x123, word));
    EXPECT_EQ(protocol.Error(), "Config result out of word range in getCfgW(0x123): 0x11234");
    AnswerAlways({AnswerFrame('f', 4, {0x34, 0x12, 0x00})});
    EXPECT_TRUE(getCfgW(protocol, 0x123, word));
    EXPECT_EQ(word, 0x1234);
}

TEST_F(HidLink, SetValueStatusTexts) {
    AnswerAlways({AnswerFrame('f', 7, {5})});
    EXPECT_FALSE(setCfgW(protocol, 0x0AB, 0x1234));
    EXPECT_EQ(protocol.Error(), "Config result out of range in setCfgW(0x0AB, 0x1234): 0x05");
    // The write request carries the address and then the value, each low byte first, after
    // sub-command 7.
    EXPECT_EQ(Request(0), (Bytes{6, 'F', 7, 0xAB, 0x00, 0x34, 0x12}));

    AnswerAlways({AnswerFrame('f', 19, {2})});
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_FALSE(setCfgTlimited(protocol, 0x100, data, 3));
    // The first value is where the source stands after the last byte sent, as bare
    // upper-case hex digits of the pointer's full width after the one "0x".
    char position[2 * sizeof(void*) + 1];
    // The expected text shows the source pointer three bytes on, printed as zero-padded upper-case
    // hex of pointer width, so the test builds that string the same way.
    std::snprintf(position, sizeof position, "%0*" PRIXPTR, static_cast<int>(2 * sizeof(void*)),
                  reinterpret_cast<uintptr_t>(data + 3));
    EXPECT_EQ(protocol.Error(),
              std::string("Config result out of range in setCfgTlimited(0x") + position + ", 0x100, 0x0003): 0x02");

    AnswerAlways({AnswerFrame('f', 12, {4})});
    uint8_t block[10];
    EXPECT_FALSE(getCfgTlimited(protocol, 0x010, 10, block));
    // A status error on a block read prints the address and count in three hex digits and the
    // status as 0x004.
    EXPECT_EQ(protocol.Error(), "Config result error in getCfgTlimited(0x010, 0x00A): 0x004");
}

// A unit whose configuration memory is `memory`, answering 'F' 12 and 19.
class HidMemory : public HidLink {
protected:
    // Memory starts as 0, 1, 2 … wrapping at 256, so every byte read back shows where it came
    // from.
    void SetUp() override {
        HidLink::SetUp();
        memory.resize(0x1000);
        std::iota(memory.begin(), memory.end(), uint8_t{0});
        backend.handler = [this](const Bytes& f) -> std::vector<Bytes> {
            const uint16_t address = static_cast<uint16_t>(f[3] | (f[4] << 8));
            // Sub-command 12 reads count bytes at the address and 19 writes the frame's bytes from
            // position 5 to its end. 3 is a byte read answered with a zero high byte, and 6 writes
            // one byte; anything else is answered 'u'.
            if (f[2] == 12) {
                const uint16_t count = static_cast<uint16_t>(f[5] | (f[6] << 8));
                Bytes rest{0};
                rest.insert(rest.end(), memory.begin() + address, memory.begin() + address + count);
                return {AnswerFrame('f', 12, rest)};
            }
            if (f[2] == 19) {
                std::copy(f.begin() + 5, f.begin() + f[0] + 1, memory.begin() + address);
                return {AnswerFrame('f', 19, {0})};
            }
            if (f[2] == 3) return {AnswerFrame('f', 3, {memory[address], 0})};
            if (f[2] == 6) {
                memory[address] = f[5];
                return {AnswerFrame('f', 6, {0})};
            }
            return {AnswerFrame('u', 0, {0, 0})};
        };
    }

    std::vector<uint8_t> memory;
};

struct ChunkCase {
    size_t length;
    std::vector<size_t> blocks;
};

class HidChunks : public HidMemory, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(HidChunks, RangeGoesInBlocksOf57) {
    std::vector<uint8_t> dst(200 + GetParam().length, 0);
    // The source covers offsets 3 up to 3 + length, so reading starts at address 0x100 + 3 and
    // fills dst from index 3. Each block carries its own address and a count of at most 57.
    ASSERT_TRUE(GetRange(protocol, dst.data(), 0x100, 3 + GetParam().length, 3));
    ASSERT_EQ(backend.written.size(), GetParam().blocks.size());
    size_t address = 0x103;
    for (size_t i = 0; i < GetParam().blocks.size(); ++i) {
        const Bytes& f = backend.written[i];
        EXPECT_EQ(f[3] | (f[4] << 8), static_cast<int>(address));
        EXPECT_EQ(f[5], GetParam().blocks[i]);
        address += GetParam().blocks[i];
    }
    for (size_t i = 0; i < GetParam().length; ++i) ASSERT_EQ(dst[3 + i], memory[0x103 + i]);
    // dst[2] lies before the start offset and must stay untouched.
    EXPECT_EQ(dst[2], 0);
}

// 115 bytes go as 57, 57 and 1; 114 goes as exactly two full blocks.
INSTANTIATE_TEST_SUITE_P(Lengths, HidChunks,
                         ::testing::Values(ChunkCase{1, {1}}, ChunkCase{2, {2}}, ChunkCase{57, {57}},
                                           ChunkCase{114, {57, 57}}, ChunkCase{115, {57, 57, 1}}));

TEST_F(HidMemory, EmptyRangeFailsWithoutSending) {
    uint8_t dst[4];
    // An end equal to the start, or before it, fails before any frame is sent.
    EXPECT_FALSE(GetRange(protocol, dst, 0x10, 2, 2));
    EXPECT_FALSE(SetRange(protocol, dst, 0x10, 1, 2));
    EXPECT_TRUE(backend.written.empty());
}

TEST_F(HidMemory, SetRangeWritesBlocksAndStopsAtTheFirstFailure) {
    std::vector<uint8_t> src(120, 0xA5);
    // 120 bytes take three write blocks (57, 57, 6). The byte after the range must keep its old
    // value.
    ASSERT_TRUE(SetRange(protocol, src.data(), 0x200, 120, 0));
    EXPECT_EQ(backend.written.size(), 3u);
    EXPECT_TRUE(std::all_of(memory.begin() + 0x200, memory.begin() + 0x200 + 120, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_NE(memory[0x200 + 120], 0xA5);

    backend.written.clear();
    AnswerAlways({AnswerFrame('f', 19, {1})});
    // A nonzero status on the first block stops the transfer, so only one frame is sent.
    EXPECT_FALSE(SetRange(protocol, src.data(), 0x200, 120, 0));
    EXPECT_EQ(backend.written.size(), 1u);
}

TEST_F(HidMemory, SetParameterFollowsTheSectionSize) {
    uint8_t sizeField = 0;
    memory[0x300] = 10;  // the unit's section size
    // The section size lives at the place's address, and the field sits at that address plus its
    // distance from the first number. Here 509 − 500 = 9, so the field is written at 0x309.
    FieldPlace place{0x300, std::span<uint8_t>(&sizeField, 1), 500, 509};
    // A 1-byte field at the section's last byte fits; the size is read once.
    ASSERT_TRUE(SetParameter(protocol, 0x77, 1, place));
    EXPECT_EQ(sizeField, 10);
    EXPECT_EQ(memory[0x309], 0x77);
    EXPECT_EQ(backend.written.size(), 2u);
    // A 2-byte field there does not.
    EXPECT_FALSE(SetParameter(protocol, 0x1234, 2, place));
    EXPECT_EQ(protocol.Error(), "Parameter does not exist in device");
    EXPECT_EQ(backend.written.size(), 2u);
}

TEST_F(HidMemory, SetParameterSendsNothingWithoutUnitOrSection) {
    uint8_t sizeField = 10;
    protocol.identified = false;
    // Each of these calls returns true and sends nothing: an unidentified unit, a place address of
    // 0, or a width of 3.
    EXPECT_TRUE(SetParameter(protocol, 1, 1, {0x300, std::span<uint8_t>(&sizeField, 1), 500, 501}));
    protocol.identified = true;
    EXPECT_TRUE(SetParameter(protocol, 1, 1, {0, std::span<uint8_t>(&sizeField, 1), 500, 501}));
    EXPECT_TRUE(SetParameter(protocol, 1, 3, {0x300, std::span<uint8_t>(&sizeField, 1), 500, 501}));
    EXPECT_TRUE(backend.written.empty());
}

TEST_F(HidMemory, SetBlockWritesTheRunAtTheFieldAddress) {
    uint8_t sizeField = 100;
    const std::vector<uint8_t> text(60, 'x');
    // 170 − 165 puts the run at 0x405, and 5 + 60 = 65 stays within size 100. The run goes in two
    // blocks, 57 and 3.
    ASSERT_TRUE(SetBlock(protocol, text.data(), text.size(), {0x400, std::span<uint8_t>(&sizeField, 1), 165, 170}));
    EXPECT_EQ(backend.written.size(), 2u);
    EXPECT_EQ(memory[0x405], 'x');
    EXPECT_EQ(memory[0x405 + 59], 'x');
    // 5 + 96 = 101 is more than 100, so nothing is written.
    EXPECT_FALSE(SetBlock(protocol, text.data(), 96, {0x400, std::span<uint8_t>(&sizeField, 1), 165, 170}));
    EXPECT_EQ(protocol.Error(), "Parameter does not exist in device");
}

TEST_F(HidLink, WideSectionSizeIsReadAsWord) {
    AnswerAlways({AnswerFrame('f', 4, {0x8F, 0x02, 0x00}), AnswerFrame('f', 7, {0})});
    // This handler replaces the one set just above; a 4 is answered with the size and anything
    // else with status 0.
    backend.handler = [](const Bytes& f) -> std::vector<Bytes> {
        if (f[2] == 4) return {AnswerFrame('f', 4, {0x8F, 0x02, 0x00})};
        return {AnswerFrame('f', f[2], {0})};
    };
    uint8_t sizeField[2] = {0, 0};
    // A two-byte sizeField makes the size be read as a word, 0x028F = 655. The field at 0x500 +
    // 653 = 0x78D with two bytes ends exactly at 655, so it fits and goes out as a word write.
    ASSERT_TRUE(SetParameter(protocol, 0xBEEF, 2, {0x500, std::span<uint8_t>(sizeField, 2), 800, 800 + 653}));
    EXPECT_EQ(sizeField[0] | (sizeField[1] << 8), 655);
    EXPECT_EQ(Request(1), (Bytes{6, 'F', 7, 0x8D, 0x07, 0xEF, 0xBE}));
}

TEST_F(HidLink, ReadFlashGoesInBlocksOf52) {
    // The fake fills each block with the low address byte plus the index, so the data shows which
    // address was read.
    backend.handler = [](const Bytes& f) -> std::vector<Bytes> {
        Bytes rest{0};
        for (int i = 0; i < f[7]; ++i) rest.push_back(static_cast<uint8_t>(f[3] + i));
        return {AnswerFrame('e', 36, rest)};
    };
    uint8_t flash[53];
    // 53 bytes go as 52 from 0x1000 and then 1 from 0x1034. The address takes four bytes, low
    // first, followed by the count.
    ASSERT_TRUE(ReadFlash(protocol, 0x1000, flash, 53));
    ASSERT_EQ(backend.written.size(), 2u);
    EXPECT_EQ(Request(0), (Bytes{7, 'E', 36, 0x00, 0x10, 0, 0, 52}));
    EXPECT_EQ(Request(1), (Bytes{7, 'E', 36, 0x34, 0x10, 0, 0, 1}));
    EXPECT_EQ(flash[51], 51);
    // The second block's only byte is the low address byte 0x34.
    EXPECT_EQ(flash[52], 0x34);

    AnswerAlways({AnswerFrame('e', 36, {2})});
    EXPECT_FALSE(ReadFlash(protocol, 0, flash, 4));
    // A failing start status is reported with a prefix line saying the read could not be started.
    EXPECT_EQ(protocol.Error(), "Can't initiate flash reading:\nDevice reports error in receiveSubKk('e', 36), 0x02");
    AnswerAlways({AnswerFrame('e', 36, {0})});
    uint8_t big[64];
    // A short answer on HID reads on into whatever the report holds; the frame limit
    // decides, so only a block past byte 64 runs out.
    EXPECT_TRUE(ReadFlash(protocol, 0, big, 52));
    EXPECT_TRUE(ReadFlash(protocol, 0, big, 0));
}

// Pages go as blocks of at most 52 under sub-command 8, each tagged with its two-byte offset in
// the page. A final sub-command 9 carries the page address 0x12300 in four bytes, low first.
TEST_F(HidLink, ProgramFlashPageOfBlocksThenExecute) {
    AnswerAlways({});
    backend.handler = [](const Bytes& f) -> std::vector<Bytes> { return {AnswerFrame('e', f[2], {0})}; };
    std::vector<uint8_t> page(256);
    std::iota(page.begin(), page.end(), uint8_t{0});
    ASSERT_TRUE(ProgramFlash(protocol, 0x12300, page.data(), page.size()));
    ASSERT_EQ(backend.written.size(), 6u);
    const size_t offsets[5] = {0, 52, 104, 156, 208};
    for (size_t i = 0; i < 5; ++i) {
        const Bytes request = Request(i);
        EXPECT_EQ(request[2], 8);
        EXPECT_EQ(request[3] | (request[4] << 8), static_cast<int>(offsets[i]));
        // A block request has five bytes before its data, and 256 = 4·52 + 48 makes the last block
        // 48 bytes.
        EXPECT_EQ(request.size(), 5 + (i < 4 ? 52u : 48u));
        EXPECT_EQ(request[5], offsets[i]);
    }
    EXPECT_EQ(Request(5), (Bytes{6, 'E', 9, 0x00, 0x23, 0x01, 0x00}));

    backend.written.clear();
    // An empty page sends only the execute request.
    ASSERT_TRUE(ProgramFlash(protocol, 0x400, page.data(), 0));
    EXPECT_EQ(backend.written.size(), 1u);

    // A failing execute and a failing block each get their own prefix line before the device
    // error.
    backend.handler = [](const Bytes& f) -> std::vector<Bytes> {
        return {AnswerFrame('e', f[2], {static_cast<uint8_t>(f[2] == 9 ? 1 : 0)})};
    };
    EXPECT_FALSE(ProgramFlash(protocol, 0x400, page.data(), 10));
    EXPECT_EQ(protocol.Error(), "Can't execute flash programming:\nDevice reports error in receiveSubKk('e', 9), 0x01");
    backend.handler = [](const Bytes& f) -> std::vector<Bytes> { return {AnswerFrame('e', f[2], {4})}; };
    EXPECT_FALSE(ProgramFlash(protocol, 0x400, page.data(), 10));
    EXPECT_EQ(protocol.Error(), "Can't finish flash programming:\nDevice reports error in receiveSubKk('e', 8), 0x04");
}

TEST_F(HidLink, ProductCodeFromTheFlashHead) {
    // The fake answers each sub-command in order: 10 for identification, 17, 38 giving the address
    // 0x4000, then a 16-byte read with 42 at byte 13.
    backend.handler = [](const Bytes& f) -> std::vector<Bytes> {
        switch (f[2]) {
            case 10:
                return {AnswerFrame('e', 10, {0, 0x05, 0x80})};  // boot loader running
            case 17:
                return {AnswerFrame('e', 17, {0, 1})};
            case 38:
                return {AnswerFrame('e', 38, {0, 0x00, 0x40, 0, 0})};
            case 36: {
                Bytes rest{0};
                for (int i = 0; i < 16; ++i) rest.push_back(static_cast<uint8_t>(i == 13 ? 42 : 0));
                return {AnswerFrame('e', 36, rest)};
            }
            default:
                return {};
        }
    };
    uint8_t code = 0;
    ASSERT_TRUE(ReadProductCode(protocol, code));
    EXPECT_EQ(code, 42);
    // The fourth request reads 16 bytes at the address from the 38 answer.
    EXPECT_EQ(Request(3), (Bytes{7, 'E', 36, 0x00, 0x40, 0, 0, 16}));
}

TEST_F(HidLink, SecondaryWordWriteSendsNoWordsForSpecialCounts) {
    backend.handler = [](const Bytes& f) -> std::vector<Bytes> { return {AnswerFrame('e', f[2], {0})}; };
    const uint16_t words[2] = {0x1122, 0x3344};
    // The count goes low byte first and the words follow low byte first. Count 0xFFF0 sends no
    // words.
    ASSERT_TRUE(SecondaryWriteWords(protocol, 2, words, 5000));
    EXPECT_EQ(Request(0), (Bytes{8, 'E', 45, 2, 0, 0x22, 0x11, 0x44, 0x33}));
    ASSERT_TRUE(SecondaryWriteWords(protocol, 0xFFF0, words, 5000));
    EXPECT_EQ(Request(1), (Bytes{4, 'E', 45, 0xF0, 0xFF}));
    // The 5000 passed in is used only for this call; the port's time-out is back at 1000
    // afterwards.
    EXPECT_EQ(port.timeoutMs, 1000u);  // restored after the call
}

TEST_F(HidLink, ScreenshotCollectsChunksUntilEmpty) {
    backend.handler = [](const Bytes&) -> std::vector<Bytes> {
        // Each chunk is a zero byte, a length, then that many data bytes; a zero length ends the
        // picture.
        return {Bytes{0, 3, 'B', 'M', 1}, Bytes{0, 2, 7, 8}, Bytes{0, 0}};
    };
    std::vector<uint8_t> picture;
    ASSERT_TRUE(DoScreenshot(protocol, picture));
    EXPECT_EQ(picture, (Bytes{'B', 'M', 1, 7, 8}));
    backend.handler = [](const Bytes&) -> std::vector<Bytes> { return {Bytes{0, 3, 1, 2, 3}}; };
    // If the answers stop before a zero-length chunk, the screenshot fails.
    EXPECT_FALSE(DoScreenshot(protocol, picture));
}

TEST_F(HidLink, SetUtcFrame) {
    AnswerAlways({AnswerFrame('g', 30, {0})});
    ASSERT_TRUE(DoSetUtc(protocol, 31, 12, 2026, 23, 59, 58));
    // Day and month go as single bytes, the year as 0x07EA low byte first, then hour, minute and
    // second.
    EXPECT_EQ(Request(0), (Bytes{9, 'G', 30, 31, 12, 0xEA, 0x07, 23, 59, 58}));
}

// The unit comes back after a start command with `unitsAfter` units on the bus.
class HidRestart : public HidLink {
protected:
    void SetUp() override {
        HidLink::SetUp();
        backend.handler = [this](const Bytes& f) -> std::vector<Bytes> {
            // The 39 answer carries the wait before the unit comes back, two bytes low first; 10
            // answers identification.
            if (f[2] == 39)
                return {AnswerFrame('e', 39, {0, static_cast<uint8_t>(delay), static_cast<uint8_t>(delay >> 8), 0, 0})};
            if (f[2] == 10) return {AnswerFrame('e', 10, {0, 0x11, 0x03})};
            return {AnswerFrame('e', f[2], {0})};
        };
    }

    platform::FakeClock clock;
    platform::ScopedClock scopedClock{clock};
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    uint32_t delay = 2500;
};

TEST_F(HidRestart, WaitsTheDelayThenReopensTheOnlyUnit) {
    int enumerations = 0;
    // The first poll removes the unit and the third brings it back, so two one-second polls pass
    // after the wait.
    backend.onEnumerate = [&](test::FakeHidBackend& b) {
        // The unit is away for the first two polls.
        if (++enumerations == 1) b.interfaces.clear();
        if (enumerations == 3) b.AddUnit("unit0-again");
    };
    protocol.identified = true;
    ASSERT_TRUE(Reboot(protocol));
    EXPECT_TRUE(protocol.identified);
    EXPECT_EQ(clock.TotalSleptMs(), 2500u + 2 * 1000u);
    // The second request sent is the start command, sub-command 23.
    EXPECT_EQ(Request(1), (Bytes{2, 'E', 23}));
    // The UI is pumped while waiting so the program does not freeze.
    EXPECT_GT(ui.PumpCount(), 0);
}

TEST_F(HidRestart, TwoUnitsRunIntoTheLimit) {
    delay = 0;
    backend.AddUnit("other");
    // The fake adds units but never removes them, so no poll finds exactly one unit. After 60
    // polls of one second the start gives up and leaves the port closed.
    EXPECT_FALSE(StartApplication(protocol));
    EXPECT_EQ(clock.TotalSleptMs(), 60000u);
    EXPECT_EQ(protocol.Error(), "(unknown)\nAfter several retries");
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(HidRestart, BootLoaderStartClosesAfterFailedIdentification) {
    delay = 0;
    // The unit comes back at once but never answers identification, so every one of the 60
    // attempts opens and closes the port.
    backend.handler = [](const Bytes& f) -> std::vector<Bytes> {
        if (f[2] == 39) return {AnswerFrame('e', 39, {0, 0, 0, 0, 0})};
        if (f[2] == 10) return {};  // never identifies
        return {AnswerFrame('e', f[2], {0})};
    };
    EXPECT_FALSE(StartBootLoader(protocol));
    EXPECT_EQ(protocol.Error(), "Timeout error\nAfter several retries");
    EXPECT_FALSE(port.IsOpen());
    // One open is from SetUp, and each retry opens once more.
    EXPECT_EQ(backend.opens, 1 + 60);
}

}  // namespace
}  // namespace zbrv
