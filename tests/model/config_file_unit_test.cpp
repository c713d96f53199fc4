// Configuration files with simulated units: saving a unit's record, loading a file into a
// unit of another layout, the product checks, the load mask, the DCF reader bit, the active
// profile number, and damaged files that must leave unit and image untouched.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device_sim_fixture.h"
#include "link/answer_wait.h"
#include "model/config_file.h"
#include "model/field_catalogue.h"
#include "model/product_table.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

using platform::MessageIcon;
using platform::MessageResult;
using testing::SimUnitRig;
using testing::Via;

// The text of the question LoadConfiguration asks first; the load tests expect it as the first
// message.
const char* const kLoadQuestion =
    "WARNING!\n\nThe module's configuration will be replaced by\nthe configuration loaded from the selected "
    "file.\n\nTo ensure interoperability between different units\nthe pages \"System\" and \"Ethernet\" will not "
    "be loaded.\n\nContinue?";

// Builds a temporary file name from the process id, suite and test name. Parameterized names
// contain '/' (for example "Presets/ConfigFileSave"), so every '/' is replaced to keep the result
// a single file name in the temp folder.
std::string TempPath(const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = std::string(test->test_suite_name()) + "_" + test->name() + "_" + name;
    std::replace(file.begin(), file.end(), '/', '_');
    return (std::filesystem::temp_directory_path() / ("zbrv_" + std::to_string(getpid()) + "_" + file)).string();
}

// A file that cannot be opened reads as an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so a shorter write leaves no old bytes behind.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Looks up a section's address in a record's offset table. An entry that starts at or after the
// table's end, as given by the size byte at kSetupTableSizeOffset, gives 0. The check covers only
// the entry's first byte.
uint16_t UnitAddress(const std::vector<uint8_t>& record, SetupSection s) {
    const uint8_t entry = Layout(s).entryOffset;
    return entry < kSetupTableSizeOffset + record[kSetupTableSizeOffset] ? le::Get16(record.data() + entry) : 0;
}

// A file's record byte at `offset` within section `s` of the record it carries.
uint8_t& FileByte(std::vector<uint8_t>& file, SetupSection s, std::size_t offset) {
    // Copies the record out only to find the address; the returned reference points into `file`
    // itself, so callers can edit the file in place.
    const std::vector<uint8_t> record(file.begin() + kConfigFileHeadSize, file.end());
    return file[kConfigFileHeadSize + UnitAddress(record, s) + offset];
}

// Units leave the factory with an empty load mask; a file meant for loading names its sections.
void SetLoadMask(std::vector<uint8_t>& file, uint32_t mask) {
    // Writes the 32-bit mask little-endian at the load-mask offset of the file's m_Head.
    le::Put32(&FileByte(file, SetupSection::Head, kHeadLoadMaskOffset), mask);
}

// One parameter set: the link to the simulated unit and the layout preset it starts with.
struct Rigged {
    Via via;
    const char* preset;
};

// Test names such as the link name, an underscore, then the preset.
std::string RiggedName(const ::testing::TestParamInfo<Rigged>& info) {
    return std::string(testing::ViaName(info.param.via)) + "_" + info.param.preset;
}

// The product defaults to 64, which the product tests compare against.
sim::UnitSpec SpecOf(const char* preset, uint8_t product = 64) {
    sim::UnitSpec unitSpec;
    unitSpec.preset = preset;
    unitSpec.product = product;
    return unitSpec;
}

// Sets every byte after the size field of the unit's m_Gpi to a pattern.
void PatternGpi(SimUnitRig& rig, uint8_t seed) {
    // Reads the section into the image first, so the write sends current bytes apart from the
    // pattern. Byte i becomes seed + i, wrapping in 8 bits; with seed 0x30, byte 1 is 0x31. The
    // size byte at offset 0 is left alone.
    ASSERT_TRUE(rig.device.ReadSection(SetupSection::Gpi, true));
    const SectionLayout& l = Layout(SetupSection::Gpi);
    SetupImageBytes& image = rig.device.Setup();
    for (std::size_t i = 1; i < l.capacity; ++i) image[l.imageOffset + i] = static_cast<uint8_t>(seed + i);
    ASSERT_TRUE(rig.device.WriteSection(SetupSection::Gpi, true)) << rig.device.Error();
}

// The unit's m_Gpi bytes after its size byte; the size byte counts itself, so a size of 34 gives
// 33 bytes.
std::vector<uint8_t> UnitGpi(const SimUnitRig& rig) {
    const std::vector<uint8_t> record = rig.unit->ConfigRecord();
    const uint16_t at = UnitAddress(record, SetupSection::Gpi);
    return {record.begin() + at + 1, record.begin() + at + record[at]};
}

class ConfigFileSave : public ::testing::TestWithParam<Rigged> {};

// A saved file must be exactly the built file for the unit's current record, and saving shows no
// message.
TEST_P(ConfigFileSave, FileIsTheHeadAndTheUnitsRecord) {
    SimUnitRig rig(GetParam().via);
    ASSERT_TRUE(rig.StartAndConnect(SpecOf(GetParam().preset))) << rig.device.Error();
    PatternGpi(rig, 0x30);
    const std::string path = TempPath("saved.tci");
    ASSERT_TRUE(WriteConfiguration(rig.device, path)) << rig.device.Error();
    EXPECT_EQ(ReadFile(path), BuildConfigurationFile(rig.unit->ConfigRecord()));
    EXPECT_TRUE(rig.ui.Messages().empty());
    std::filesystem::remove(path);
}

// Covers both links and three layouts; each pair must be a preset the rig accepts.
INSTANTIATE_TEST_SUITE_P(Presets, ConfigFileSave,
                         ::testing::Values(Rigged{Via::Usb, "current"}, Rigged{Via::Usb, "old"},
                                           Rigged{Via::Lan, "moved"}, Rigged{Via::Lan, "old"}),
                         RiggedName);

// With every request dropped, the record cannot be read; the old file must still hold its three
// bytes.
TEST(ConfigFileSave, FailedReadLeavesAnExistingFileAlone) {
    SimUnitRig rig(Via::Lan);
    ASSERT_TRUE(rig.StartAndConnect(SpecOf("moved")));
    const std::string path = TempPath("kept.tci");
    WriteFile(path, {1, 2, 3});
    sim::Faults faults;
    faults.dropAll = true;
    rig.unit->SetFaults(faults);
    EXPECT_FALSE(WriteConfiguration(rig.device, path));
    EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));
    std::filesystem::remove(path);
}

// The file system refuses to let the file grow past a few bytes, as a full disk would:
// the save fails, and the file that was there keeps its contents.
TEST(ConfigFileSave, FailedWriteLeavesAnExistingFileAlone) {
    SimUnitRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect(SpecOf("current")));
    const std::string path = TempPath("full.tci");
    const std::vector<uint8_t> before(200, 0x5A);
    WriteFile(path, before);

    // Caps file size at 100 bytes for this process. SIGXFSZ is ignored so an oversized write fails
    // with an error instead of ending the test process.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both the limit and the signal handler are restored before any assertion can return early.
    const bool written = WriteConfiguration(rig.device, path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path), before);
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    // The single message names the path; a failed write uses the same text as a failed open.
    EXPECT_EQ(rig.ui.Messages()[0].text, "Failed to open file\n" + path);
    std::filesystem::remove(path);
}

// A file saved from a USB unit of the moved layout, loaded into units of other layouts.
class ConfigFileAcrossLayouts : public ::testing::TestWithParam<Rigged> {};

// Saves a file from a USB unit of the moved layout and loads it into each parameter's unit. The
// m_Gpi bytes must land at the target's own address, and only the first question may appear.
TEST_P(ConfigFileAcrossLayouts, SectionsLandAtTheTargetsOwnAddresses) {
    const std::string path = TempPath("moved.tci");
    std::vector<uint8_t> sourceGpi;
    {
        SimUnitRig source(Via::Usb);
        ASSERT_TRUE(source.StartAndConnect(SpecOf("moved")));
        PatternGpi(source, 0x40);
        sourceGpi = UnitGpi(source);
        ASSERT_TRUE(WriteConfiguration(source.device, path));
    }
    std::vector<uint8_t> file = ReadFile(path);
    // A saved file carries the unit's empty load mask; all bits are set so that every section is
    // loaded.
    SetLoadMask(file, 0xFFFFFFFFu);
    WriteFile(path, file);
    SimUnitRig target(GetParam().via);
    ASSERT_TRUE(target.StartAndConnect(SpecOf(GetParam().preset))) << target.device.Error();
    target.ui.QueueAnswer(MessageResult::Yes);
    // Clears the log so the count below sees only the load's requests.
    target.unit->ClearRequests();
    ASSERT_TRUE(LoadConfiguration(target.device, path)) << target.device.Error();
    if (GetParam().via == Via::Lan) {
        // A LAN unit's section sizes stand in the record the connect read: the load reads
        // no record again.
        size_t recordReads = 0;
        for (const sim::LoggedRequest& r : target.unit->Requests())
            if (r.packetType == kPacketRecord && r.bytes.size() > kPayloadCodeAt &&
                r.bytes[kPayloadCodeAt] == kRecordRead)
                ++recordReads;
        EXPECT_EQ(recordReads, 0u);
    }

    const std::vector<uint8_t> gpi = UnitGpi(target);
    // The target's m_Gpi can be shorter than the source's, so only its length of the source bytes
    // is compared.
    ASSERT_LE(gpi.size(), sourceGpi.size());
    EXPECT_TRUE(std::equal(gpi.begin(), gpi.end(), sourceGpi.begin()));
    // Identical products: only the warning before the load.
    const auto messages = target.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kLoadQuestion);
    // The image again carries the target's own table.
    EXPECT_EQ(SectionAddress(target.device.Setup(), SetupSection::Gpi) != 0, true);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Presets, ConfigFileAcrossLayouts,
                         ::testing::Values(Rigged{Via::Usb, "current"}, Rigged{Via::Usb, "old"},
                                           Rigged{Via::Lan, "moved"}, Rigged{Via::Lan, "old"}),
                         RiggedName);

// Loads into a USB unit of product 64 a file of its own record, after `edit`.
class ConfigFileLoad : public ::testing::TestWithParam<Via> {
protected:
    // Saves the unit's own record to the file, enables every section in the load mask and clears
    // the request log, so ConfigWrites shows only what the load sends.
    void SetUp() override {
        ASSERT_TRUE(rig.StartAndConnect(SpecOf("moved"))) << rig.device.Error();
        ASSERT_TRUE(WriteConfiguration(rig.device, path));
        file = ReadFile(path);
        SetLoadMask(file, 0xFFFFFFFFu);
        rig.unit->ClearRequests();
    }
    void TearDown() override { std::filesystem::remove(path); }

    // Rewrites the file from the edited bytes and queues the answers in the order the questions
    // come.
    bool Load(const std::vector<MessageResult>& answers) {
        WriteFile(path, file);
        for (MessageResult answer : answers) rig.ui.QueueAnswer(answer);
        return LoadConfiguration(rig.device, path);
    }

    // GetParam is usable during member initialisation of a parameterized test, so the rig starts
    // on the parameter's link.
    SimUnitRig rig{GetParam()};
    std::string path = TempPath("unit.tci");
    std::vector<uint8_t> file;
};

// Product 4 in m_Konst is accepted only after a second question, so two Yes answers are queued.
// The unit keeps product 64, and the load sends writes.
TEST_P(ConfigFileLoad, CompatibleProductLoadsAfterTheQuestion) {
    FileByte(file, SetupSection::Konst, kKonstProductOffset) = 4;
    ASSERT_TRUE(Load({MessageResult::Yes, MessageResult::Yes}));
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Unit is a " + ProductName(64, true) + " module, but\n" + path + "\nis a " +
                                    ProductName(4, true) + " config file.\n\nDo you want to load the config file?");
    EXPECT_EQ(messages[1].icon, MessageIcon::Warning);
    // Both questions offer No; the file of another product is announced with a beep.
    EXPECT_EQ(messages[0].preselected, MessageResult::No);
    EXPECT_EQ(messages[1].preselected, MessageResult::No);
    EXPECT_EQ(rig.ui.Beeps(), std::vector<size_t>{1});
    EXPECT_EQ(rig.device.ProductCode(), 64);
    EXPECT_FALSE(rig.ConfigWrites().empty());
}

// No at the product question ends the load before anything reaches the unit or the image.
TEST_P(ConfigFileLoad, CompatibleProductRefusedAtTheQuestionWritesNothing) {
    FileByte(file, SetupSection::Konst, kKonstProductOffset) = 4;
    const SetupImageBytes before = rig.device.Setup();
    EXPECT_FALSE(Load({MessageResult::Yes, MessageResult::No}));
    EXPECT_EQ(rig.device.Setup(), before);
    EXPECT_TRUE(rig.ConfigWrites().empty());
}

// Product 6 is refused outright with an error message. No product question is asked, so the one
// Yes answers only the first question.
TEST_P(ConfigFileLoad, IncompatibleProductIsRefused) {
    FileByte(file, SetupSection::Konst, kKonstProductOffset) = 6;
    const SetupImageBytes before = rig.device.Setup();
    EXPECT_FALSE(Load({MessageResult::Yes}));
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Incompatible config file!\n\nUnit is a " + ProductName(64, true) + " device, but\n" +
                                    path + "\nis a " + ProductName(6, true) + " config file.");
    EXPECT_EQ(messages[1].icon, MessageIcon::Error);
    EXPECT_EQ(rig.ui.Beeps(), std::vector<size_t>{1});
    EXPECT_EQ(rig.device.Setup(), before);
    EXPECT_TRUE(rig.ConfigWrites().empty());
}

// Cancel at the first question is treated like No.
TEST_P(ConfigFileLoad, AnswerOtherThanYesEndsBeforeReading) {
    EXPECT_FALSE(Load({MessageResult::Cancel}));
    EXPECT_TRUE(rig.ConfigWrites().empty());
}

TEST_P(ConfigFileLoad, SectionLeftOutByTheLoadMaskKeepsTheUnitsBytes) {
    // The unit's m_Gpi changes after the file was saved; over USB no page has read it since
    // the connect, so the image does not hold it.
    PatternGpi(rig, 0x60);
    const std::vector<uint8_t> unitGpi = UnitGpi(rig);
    // Over USB the image's m_Gpi is zeroed; if the load took bytes from the image for a masked-out
    // section, the unit's pattern would be lost.
    if (rig.IsUsb())
        std::fill_n(rig.device.Setup().begin() + Layout(SetupSection::Gpi).imageOffset,
                    Layout(SetupSection::Gpi).capacity, 0);
    uint8_t* mask = &FileByte(file, SetupSection::Head, kHeadLoadMaskOffset);
    // Clears only m_Gpi's load bit; m_Display stays enabled and gets a changed byte to show that
    // other sections are still written.
    le::Put32(mask, le::Get32(mask) & ~(1u << load_bit::kGpi));
    FileByte(file, SetupSection::Display, 3) ^= 0xFF;
    const uint8_t display = FileByte(file, SetupSection::Display, 3);

    ASSERT_TRUE(Load({MessageResult::Yes})) << rig.device.Error();
    EXPECT_EQ(UnitGpi(rig), unitGpi);
    const std::vector<uint8_t> record = rig.unit->ConfigRecord();
    EXPECT_EQ(record[UnitAddress(record, SetupSection::Display) + 3], display);
}

// The file's m_System, left out by the load mask, carries time source 2. The unit and image are
// set to 5, which must survive the load.
TEST_P(ConfigFileLoad, FileWithoutSystemLeavesTheTimeSourceAlone) {
    uint8_t* mask = &FileByte(file, SetupSection::Head, kHeadLoadMaskOffset);
    le::Put32(mask, le::Get32(mask) & ~(1u << load_bit::kSystem));
    FileByte(file, SetupSection::System, kSystemTimeSourceOffset) = 2;
    const auto timeSource = FindField("m_System.timeSource");
    ASSERT_TRUE(timeSource.has_value());
    WriteNumber(rig.device.Setup(), *timeSource, 5);
    ASSERT_TRUE(rig.device.SetParam(*timeSource, 5));
    ASSERT_TRUE(Load({MessageResult::Yes})) << rig.device.Error();
    const std::vector<uint8_t> after = rig.unit->ConfigRecord();
    EXPECT_EQ(after[UnitAddress(after, SetupSection::System) + kSystemTimeSourceOffset], 5);
}

// Sets the DCF reader bit in both function masks of the file; after the load neither mask in the
// unit's record may hold it.
TEST_P(ConfigFileLoad, DcfReaderFunctionIsTakenAway) {
    for (std::size_t offset : {kHeadFunctionMask1Offset, kHeadFunctionMaskOffset}) {
        uint8_t* mask = &FileByte(file, SetupSection::Head, offset);
        le::Put32(mask, le::Get32(mask) | 1u << load_bit::kDcfReader);
    }
    ASSERT_TRUE(Load({MessageResult::Yes}));
    const std::vector<uint8_t> record = rig.unit->ConfigRecord();
    const uint16_t head = UnitAddress(record, SetupSection::Head);
    for (std::size_t offset : {kHeadFunctionMask1Offset, kHeadFunctionMaskOffset})
        EXPECT_EQ(le::Get32(record.data() + head + offset) & 1u << load_bit::kDcfReader, 0u) << offset;
}

// The profile number in the file ends up in the unit's m_Head. Over USB the last config write has
// 23 at byte 2, so the profile number goes after the sections.
TEST_P(ConfigFileLoad, ActiveProfileNumberIsSetAfterTheSections) {
    FileByte(file, SetupSection::Head, kHeadProfileNumberOffset) = 3;
    ASSERT_TRUE(Load({MessageResult::Yes}));
    const std::vector<uint8_t> record = rig.unit->ConfigRecord();
    EXPECT_EQ(record[UnitAddress(record, SetupSection::Head) + kHeadProfileNumberOffset], 3);
    if (rig.IsUsb()) {
        const auto writes = rig.ConfigWrites();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back().bytes[2], 23);
    }
}

// A profile byte with bit 7 set, 0x83, must produce no USB write with 23 at byte 2.
TEST_P(ConfigFileLoad, ModifiedProfileSendsNoProfileNumber) {
    FileByte(file, SetupSection::Head, kHeadProfileNumberOffset) = 0x83;
    ASSERT_TRUE(Load({MessageResult::Yes}));
    for (const sim::LoggedRequest& r : rig.ConfigWrites())
        EXPECT_FALSE(r.transport == sim::Transport::Usb && r.bytes[2] == 23);
}

// `head` selects which error text the damage must produce: bad head or bad format.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& file);
    bool head;
};

// Each entry spoils one copy of the unit's own file: cutting the body or head (20 bytes is shorter
// than the 25-byte head), changing head bytes, flipping m_Tail's magic, or putting 0xF00 into the
// table at record offset 15.
const Damage kDamages[] = {
    {"truncated_body", [](std::vector<uint8_t>& f) { f.resize(f.size() - 40); }, false},
    {"truncated_head", [](std::vector<uint8_t>& f) { f.resize(20); }, true},
    {"wrong_eof_byte", [](std::vector<uint8_t>& f) { f[24] = 0; }, true},
    {"wrong_head_text", [](std::vector<uint8_t>& f) { f[3] = 'r'; }, true},
    {"tail_magic", [](std::vector<uint8_t>& f) { FileByte(f, SetupSection::Tail, kHeadMagicOffset) ^= 1; }, false},
    {"section_outside", [](std::vector<uint8_t>& f) { le::Put16(f.data() + kConfigFileHeadSize + 15, 0xF00); }, false},
};

// Reuses the load fixture, so each damage starts from the unit's own freshly saved file.
class ConfigFileDamaged : public ConfigFileLoad {};

TEST_P(ConfigFileDamaged, IsRefusedWithImageRestoredAndNothingWritten) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> damaged = file;
        damage.apply(damaged);
        // Load writes `file`, so the damaged copy is swapped in for one call and swapped back so
        // the next damage starts clean.
        std::swap(file, damaged);
        const SetupImageBytes before = rig.device.Setup();
        // Clears earlier messages so that each damage is expected to add exactly the question and
        // its error.
        rig.ui.Clear();
        EXPECT_FALSE(Load({MessageResult::Yes}));
        std::swap(file, damaged);
        const auto messages = rig.ui.Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, (damage.head ? "Invalid file head in\n" : "Invalid file format in\n") + path);
        EXPECT_EQ(rig.device.Setup(), before);
        EXPECT_TRUE(rig.ConfigWrites().empty());
    }
}

// A missing file gives only the open error; the question is never shown.
TEST_P(ConfigFileDamaged, MissingFileIsReported) {
    const std::string missing = TempPath("missing.tci");
    EXPECT_FALSE(LoadConfiguration(rig.device, missing));
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Failed to open file\n" + missing);
}

// Names each link case by its link name alone.
auto ViaCaseName = [](const auto& param) { return std::string(testing::ViaName(param.param)); };
// Loads into a LAN unit that restarts right after taking its fourth parameter write (the
// time source, m_Head, m_Option, m_Gpi), its acknowledge lost; `restartDelayMs` says when it
// is back.
class ConfigFileLoadRestart : public ::testing::TestWithParam<uint32_t> {
protected:
    // Changes m_Display and m_KsbMaster in the file so a section that arrived can be told from one
    // that did not. Keeps the unit's record from before, then arms the restart after the fourth
    // write.
    void SetUp() override {
        sim::UnitSpec unitSpec = SpecOf("moved");
        unitSpec.restartDelayMs = GetParam();
        ASSERT_TRUE(rig.StartAndConnect(unitSpec)) << rig.device.Error();
        ASSERT_TRUE(WriteConfiguration(rig.device, path));
        file = ReadFile(path);
        SetLoadMask(file, 0xFFFFFFFFu);
        FileByte(file, SetupSection::Display, 3) ^= 0xFF;
        FileByte(file, SetupSection::KsbMaster, 2) ^= 0xFF;
        WriteFile(path, file);
        before = rig.unit->ConfigRecord();
        sim::Faults faults;
        faults.rebootAfterWrites = 4;
        rig.unit->SetFaults(faults);
        rig.ui.QueueAnswer(MessageResult::Yes);
    }
    void TearDown() override { std::filesystem::remove(path); }

    // The unit's section as the file and as the unit held it before.
    std::vector<uint8_t> Section(const std::vector<uint8_t>& record, SetupSection s) const {
        // Includes the size byte: the section runs from its address for record[at] bytes.
        const uint16_t at = UnitAddress(record, s);
        return {record.begin() + at, record.begin() + at + record[at]};
    }
    // Drops the file head so that the file's record can be read with the same table lookup.
    std::vector<uint8_t> FileSection(SetupSection s) const {
        return Section(std::vector<uint8_t>(file.begin() + kConfigFileHeadSize, file.end()), s);
    }

    // Loopback answers at once: short waits keep the polls for a unit that is away short.
    ScopedAnswerWait shortWaits{50};
    // LAN only: this restart fault is tested over LAN.
    SimUnitRig rig{Via::Lan};
    std::string path = TempPath("unit.tci");
    std::vector<uint8_t> file;
    std::vector<uint8_t> before;
};

// Back within the retries: the load goes on from the section it was in.
TEST_P(ConfigFileLoadRestart, UnitBackInTimeGetsTheWholeFile) {
    // The restart costs one lost acknowledge; the load must go on and finish.
    ASSERT_TRUE(LoadConfiguration(rig.device, path)) << rig.device.Error();
    EXPECT_EQ(rig.unit->State().restarts, 1u);
    const std::vector<uint8_t> after = rig.unit->ConfigRecord();
    for (SetupSection s : {SetupSection::Gpi, SetupSection::Display, SetupSection::KsbMaster})
        EXPECT_EQ(Section(after, s), FileSection(s)) << Layout(s).name;
    // Only the first question: the restart is handled without a message.
    EXPECT_EQ(rig.ui.Messages().size(), 1u);
}

// One second away, within the time the load keeps retrying.
INSTANTIATE_TEST_SUITE_P(Delays, ConfigFileLoadRestart, ::testing::Values(1000u));

// Not back: the load says which sections it wrote; the others keep the unit's bytes.
class ConfigFileLoadLost : public ConfigFileLoadRestart {};

// The third and fourth writes, m_Option and m_Gpi, reach the unit, but m_Gpi's acknowledge is
// lost, so only m_Head and m_Option are reported as written. Sections after it keep the unit's
// bytes.
TEST_P(ConfigFileLoadLost, UnitGoneSaysWhichSectionsWereWritten) {
    EXPECT_FALSE(LoadConfiguration(rig.device, path));
    const auto messages = rig.ui.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text,
              "Error: Not all config items were loaded.\n\nWritten: m_Head, m_Option\nNot written: m_Gpi, m_Serial, "
              "m_Display, m_Read, m_Hands, m_Keybd, m_Realtime, m_Name, m_KsbMaster");
    EXPECT_EQ(messages.back().icon, MessageIcon::Error);
    const std::vector<uint8_t> after = rig.unit->ConfigRecord();
    for (SetupSection s : {SetupSection::Display, SetupSection::KsbMaster})
        EXPECT_EQ(Section(after, s), Section(before, s)) << Layout(s).name;
}

// An hour away, so the unit never comes back during the test.
INSTANTIATE_TEST_SUITE_P(Delays, ConfigFileLoadLost, ::testing::Values(3600'000u));

// Every load and damage case runs once over each link.
INSTANTIATE_TEST_SUITE_P(Links, ConfigFileLoad, ::testing::Values(Via::Usb, Via::Lan), ViaCaseName);
INSTANTIATE_TEST_SUITE_P(Links, ConfigFileDamaged, ::testing::Values(Via::Usb, Via::Lan), ViaCaseName);

}  // namespace
}  // namespace zbrv
