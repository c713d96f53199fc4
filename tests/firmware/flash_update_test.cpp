// The flash update against simulated units over USB and over Ethernet: clean update,
// retries, refusals, display update, secondary processor, single-board path.
#include "firmware/flash_update.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "firmware/display_update_status.h"
#include "firmware/tcf_file.h"
#include "link/record_transfer.h"
#include "model/device.h"
#include "model/product_table.h"
#include "model/record_bytes.h"
#include "model/status_layout.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "sim/unit.h"
#include "support/sim_attach.h"

namespace zbrv {
namespace {

namespace fs = std::filesystem;
using platform::MessageIcon;
using platform::MessageResult;

// The same number serves as the simulated unit's product and the file's device type, so the type
// check passes unless a test changes one of them.
constexpr uint8_t kProduct = 64;
constexpr uint32_t kBootStart = 0x10000;
// The file's application start sits 16 bytes after the unit's boot application start. That is also
// where FlashedImage reads the programmed image back.
constexpr uint32_t kAppStart = kBootStart + 16;
// Success prints this as high byte "." low byte, so 0x0C05 shows as "12.5".
constexpr uint16_t kNewVersion = 0x0C05;

// Records like ScriptedUiHooks and lets a test act when the progress bar moves.
class WatchedUi final : public platform::UiHooks {
public:
    // Every hook is passed on to recorded, so tests read messages, captions, beeps and progress
    // from one place. Only the progress position and the pump add callbacks.
    MessageResult ShowMessage(const std::string& text, MessageIcon icon, platform::MessageButtons buttons,
                              const std::string& caption, std::optional<MessageResult> preselected) override {
        return recorded.ShowMessage(text, icon, buttons, caption, preselected);
    }
    void Beep() override { recorded.Beep(); }
    void SetProgressCaption(const std::string& caption) override { recorded.SetProgressCaption(caption); }
    // The last maximum is kept so tests can check that the bar ended full and how long a display
    // wait was announced.
    void SetProgressRange(int minimum, int maximum) override {
        rangeMax = maximum;
        recorded.SetProgressRange(minimum, maximum);
    }
    void SetProgressPosition(int position) override {
        // The position is recorded before onProgress runs, so a callback that injects faults acts
        // on a position the record already holds.
        recorded.SetProgressPosition(position);
        if (onProgress) onProgress(position);
    }
    void BeginProgress(const std::string& caption, int minimum, int maximum) override {
        recorded.BeginProgress(caption, minimum, maximum);
    }
    void EndProgress() override { recorded.EndProgress(); }
    // Pumps are not recorded. onPump is how DisplayUpdate moves the simulated unit on while the
    // update waits.
    void PumpPendingMessages() override {
        if (onPump) onPump();
    }

    platform::ScriptedUiHooks recorded;
    std::function<void(int)> onProgress;
    std::function<void()> onPump;
    int rangeMax = 0;
};

// Gives deterministic filler where byte i is seed + 29 * i, wrapped to 8 bits. For example, seed 1
// gives 1, 30, 59. Different seeds keep the flash1, flash2, secondary and application images
// apart.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 29);
    return v;
}

enum class Via { Usb, Lan };

// Lets gtest print the parameter as Usb or Lan in failure output.
void PrintTo(Via via, std::ostream* out) { *out << (via == Via::Usb ? "Usb" : "Lan"); }

// Each test adjusts unitSpec and contents, then calls StartUnit and Update in that order. The unit
// is built from unitSpec and the file from contents.
class FlashUpdate : public test::SimLinkEnvironmentWith<WatchedUi>, public ::testing::TestWithParam<Via> {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes running in parallel from sharing
        // files.
        dir = fs::temp_directory_path() / ("zbrv_update_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        unitSpec.preset = "moved";  // fits into one LAN answer
        unitSpec.product = kProduct;
        unitSpec.firmware = 0x0311;
        unitSpec.bootApplicationStart = kBootStart;
        // The Ethernet boot loader must be back within the update's 2000 ms wait.
        unitSpec.restartDelayMs = 1000;
        unitSpec.mac = {0x00, 0x50, 0xC2, 0x10, 0x20, 0x30};
        // The file matches the unit's product and carries a version other than the unit's 0x0311,
        // so an unchanged test sees the update accepted.
        contents.deviceType = kProduct;
        contents.version = kNewVersion;
        contents.appStart = kAppStart;
        contents.flash1 = Pattern(3000, 1);
    }
    void TearDown() override {
        // The LAN server is stopped before the folder is removed.
        LanServer().Stop();
        fs::remove_all(dir);
    }

    bool Usb() const { return GetParam() == Via::Usb; }

    // unitSpec is read here, so any change to it must come first. A failed ASSERT inside this
    // helper only returns from the helper, not from the calling test.
    void StartUnit() {
        unitSpec.link = Usb() ? sim::Link::Usb : sim::Link::Lan;
        unit = std::make_shared<sim::Unit>(unitSpec);
        ASSERT_TRUE(Plug(Usb(), unit, lanUnit));
    }

    // The file is composed afresh on every call and editFile may damage it before it is written.
    // The request points at USB unit 0 or at lanUnit. chooseFile records the filter it is offered
    // and answers with the file's path.
    bool Update() {
        const fs::path path = dir / "update.tcf";
        std::vector<uint8_t> bytes = ComposeTcf(contents);
        if (editFile) editFile(bytes);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before RunFlashUpdate opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        FlashUpdateRequest request;
        if (Usb()) {
            request.selection = FlashUpdateRequest::Selection::Usb;
            request.usbUnitNumber = 0;
        } else {
            request.selection = FlashUpdateRequest::Selection::Ethernet;
            request.ethernetUnit = lanUnit;
        }
        request.chooseFile = [&](const std::string& filter) {
            lastFilter = filter;
            return path.string();
        };
        // Counts how often the update asks for a new device scan.
        request.startDeviceScan = [&] { ++scans; };
        request.copyToUnit = copyToUnit;
        return RunFlashUpdate(device, request);
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : ui.recorded.Messages()) texts.push_back(m.text);
        return texts;
    }

    // Reads back exactly as many bytes as flash1 holds, starting 16 bytes after the boot start.
    std::vector<uint8_t> FlashedImage() const { return unit->ReadFlash(kBootStart + 16, contents.flash1.size()); }

    // Builds the expected success text. For example, version 0x0C05 with generation 8 gives
    // "Firmware Version: 12.5.8".
    static std::string Success(uint16_t version, int generation) {
        return "Programming Flash-ROM was successful.\n\nFirmware Version: " + std::to_string(version >> 8) + "." +
               std::to_string(version & 0xFF) + "." + std::to_string(generation) + "\n";
    }

    // The file's start becomes 0x10010 + 0x100 = 0x10110, which the message sets against the boot
    // start 0x10000. The caller passes the restart count it expects. The first 4096 bytes at the
    // boot start must come out unchanged.
    void ExpectRefusedStartLeavesTheApplicationRunning(uint32_t restarts) {
        StartUnit();
        const std::vector<uint8_t> before = unit->ReadFlash(kBootStart, 4096);
        // Moving the start by 0x100 is what makes the file's start address disagree with the unit.
        contents.appStart = kAppStart + 0x100;
        EXPECT_FALSE(Update());
        EXPECT_EQ(Texts(),
                  (std::vector<std::string>{kWarning, "Application start address is wrong (0x10000 != 0x10110)\n"}));
        EXPECT_EQ(ui.recorded.Messages().back().icon, MessageIcon::Error);
        const sim::UnitState state = unit->State();
        EXPECT_FALSE(state.inBootLoader);
        EXPECT_FALSE(state.updateIndication);
        EXPECT_EQ(state.firmwareVersion, unitSpec.firmware);
        EXPECT_EQ(state.restarts, restarts);
        EXPECT_EQ(unit->ReadFlash(kBootStart, 4096), before);
    }

    static constexpr const char* kWarning =
        "WARNING!\n\nThe module will stop working while updating its flash memory.\n\nDo you want to continue?";

    fs::path dir;
    sim::UnitSpec unitSpec;
    TcfContents contents;
    std::shared_ptr<sim::Unit> unit;
    DeviceInfo lanUnit;
    std::string lastFilter;
    int scans = 0;
    CopyToUnitFn copyToUnit;
    std::function<void(std::vector<uint8_t>&)> editFile;

    platform::MemorySettings settings;
    // Members are built in declaration order, so settings exists before scopedSettings is built
    // from it and is destroyed after it.
    platform::ScopedSettings scopedSettings{settings};
    Device device;
};

TEST_P(FlashUpdate, ProgramsStartsAndReportsTheNewVersion) {
    StartUnit();
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    // Generation 8 in the text and two restarts are what a clean update on the default simulated
    // unit gives.
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, Success(kNewVersion, 8)}));
    // The warning offers No; nothing was refused.
    EXPECT_EQ(ui.recorded.Messages()[0].preselected, MessageResult::No);
    EXPECT_TRUE(ui.recorded.Beeps().empty());
    EXPECT_EQ(FlashedImage(), contents.flash1);
    const sim::UnitState state = unit->State();
    EXPECT_FALSE(state.inBootLoader);
    EXPECT_EQ(state.firmwareVersion, kNewVersion);
    EXPECT_FALSE(state.updateIndication);
    EXPECT_EQ(state.restarts, 2u);  // into the boot loader and back
    EXPECT_EQ(scans, 1);
    const std::string name(ProductRow(kProduct).identifier);
    // The filter lists a pattern for this product's identifier first, then the generic .tcf entry
    // and all files.
    EXPECT_EQ(lastFilter,
              name + " - Flash update files|*" + name + "*.tcf|Flash update files (*.tcf)|*.tcf|All files (*.*)|*.*||");
    // No page failed, so no caption may mention a retry.
    for (const std::string& caption : ui.recorded.Captions()) EXPECT_EQ(caption.find("Retry"), std::string::npos);
    // The bar must end at the maximum of its last range.
    EXPECT_EQ(ui.recorded.LastProgressPosition(), ui.rangeMax);
}

TEST_P(FlashUpdate, RetriesAPageThatFailedOnce) {
    StartUnit();
    bool injected = false;
    // The error status goes in when the bar first reaches 3 and is cleared once the bar is set
    // back to 0 after that. So exactly one retry happens and the image still comes out complete.
    ui.onProgress = [&](int position) {
        if (position == 3 && !injected) {
            injected = true;
            sim::Faults faults;
            faults.errorStatus = 3;
            unit->SetFaults(faults);
        } else if (position == 0 && injected) {
            unit->SetFaults({});
        }
    };
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(injected);
    const std::vector<std::string> captions = ui.recorded.Captions();
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Flash Update - Retry 1 of 10"), captions.end());
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "Flash Update - Retry 2 of 10"), captions.end());
    EXPECT_EQ(Texts().back(), Success(kNewVersion, 8));
    EXPECT_EQ(FlashedImage(), contents.flash1);
}

TEST_P(FlashUpdate, GivesUpAfterTenFailedAttempts) {
    StartUnit();
    // From the second page of the first attempt on, every request is refused.
    sim::Faults always;
    // The faults are never cleared during the update, so all ten retries fail.
    ui.onProgress = [&](int position) {
        if (position == 2) {
            always.errorStatus = 3;
            unit->SetFaults(always);
        }
    };
    EXPECT_FALSE(Update());
    EXPECT_EQ(ui.recorded.Captions().back(), "Flash Update - Retry 10 of 10");
    const auto messages = ui.recorded.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // rfind with position 0 checks that the text starts with this prefix.
    EXPECT_EQ(messages[1].text.rfind("Can't program FLASH1:\n", 0), 0u) << messages[1].text;
    EXPECT_EQ(messages[1].icon, MessageIcon::Warning);
    unit->SetFaults({});
    // After giving up, the unit is expected to stay in its boot loader rather than restart its
    // application.
    EXPECT_TRUE(unit->State().inBootLoader);
}

// A file for another application start is refused with the unit left running its
// application and showing time, and nothing programmed: before the boot loader is started
// where the application tells the start address, or with the application started again
// where only the boot loader tells it. The refusal is told once the application runs.
TEST_P(FlashUpdate, RefusesAnotherApplicationStartBeforeTheBootLoader) {
    // Here the application tells the start address, so the refusal comes before any restart.
    ExpectRefusedStartLeavesTheApplicationRunning(0u);
}

TEST_P(FlashUpdate, StartsTheApplicationAgainAfterRefusingAnotherApplicationStart) {
    // The start address is known only once the boot loader runs, so the unit goes into it and
    // back, which makes two restarts.
    unitSpec.applicationTellsBootStart = false;
    ExpectRefusedStartLeavesTheApplicationRunning(2u);  // into the boot loader and back
}

TEST_P(FlashUpdate, RefusesAFlash2FileOnAUnitWithoutOneBankOf512KiB) {
    // With this chip id, the simulated unit is expected to refuse a FLASH2 image. The update stops
    // after the warning, with no restart.
    unitSpec.chipId = 0x05000B3Cu;
    StartUnit();
    contents.flash2Start = 0x50010;
    contents.flash2 = Pattern(700, 4);
    EXPECT_FALSE(Update());
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, "Can't do flash update\n(need 512k flash)"}));
    EXPECT_EQ(unit->State().restarts, 0u);
}

TEST_P(FlashUpdate, ProgramsFlash2WhenTheChipHasRoom) {
    // The default chip id leaves room, so the 700 FLASH2 bytes must land at 0x50010.
    StartUnit();
    contents.flash2Start = 0x50010;
    contents.flash2 = Pattern(700, 4);
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(unit->ReadFlash(0x50010, 700), contents.flash2);
}

TEST_P(FlashUpdate, RefusesAFileForAnotherType) {
    StartUnit();
    // The refusal comes before the warning, with one beep recorded and no restart.
    contents.deviceType = kProduct + 1;
    EXPECT_FALSE(Update());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Incompatible flash update file!\n\nUnit is a " + std::string(ProductRow(kProduct).longName) +
                              " device, but\n" + (dir / "update.tcf").string() + "\nis designed for a " +
                              std::string(ProductRow(kProduct + 1).longName) + " device.");
    EXPECT_EQ(ui.recorded.Beeps(), std::vector<size_t>{0});
    EXPECT_EQ(unit->State().restarts, 0u);
}

TEST_P(FlashUpdate, RefusesADamagedFileHeaderWithABeep) {
    StartUnit();
    // Flipping every bit of the first byte spoils the header's magic word.
    editFile = [](std::vector<uint8_t>& bytes) { bytes[0] ^= 0xFF; };
    EXPECT_FALSE(Update());
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"This is no valid ZB/RV flash update file!\n\n(Magic word is unknown in "
                                       "flash update file header)"});
    EXPECT_EQ(ui.recorded.Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(ui.recorded.Beeps(), std::vector<size_t>{0});
    EXPECT_EQ(unit->State().restarts, 0u);
}

// The secondary version must move from 0x0311 to kNewVersion, and its image must read back at
// 0x08000000.
TEST_P(FlashUpdate, UpdatesTheSecondaryProcessor) {
    unitSpec.secondary.present = true;
    unitSpec.secondary.version = 0x0311;
    StartUnit();
    contents.secondaryStart = 0x08000000;
    contents.secondary = Pattern(600, 7);
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(unit->ReadSecondary(0x08000000, 600), contents.secondary);
    EXPECT_EQ(unit->State().secondaryVersion, kNewVersion);
    EXPECT_EQ(Texts().back(), Success(kNewVersion, 8));
}

TEST_P(FlashUpdate, AFileWithOnlyASecondaryImageSkipsTheMainFlash) {
    unitSpec.secondary.present = true;
    // The unit already runs kNewVersion and flash1 is empty, so only the secondary is written and
    // the unit never restarts.
    unitSpec.firmware = kNewVersion;
    StartUnit();
    contents.flash1.clear();
    contents.secondaryStart = 0x08000000;
    contents.secondary = Pattern(300, 2);
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(unit->ReadSecondary(0x08000000, 300), contents.secondary);
    EXPECT_EQ(unit->State().restarts, 0u);
    EXPECT_EQ(Texts().back(), Success(kNewVersion, 8));
}

// The unit's display-update fields after the application started; `finishAfterMs` after
// the notice the current versions reach their targets (0: never).
class DisplayUpdate : public FlashUpdate {
protected:
    // The eight fields are trimmed to kRoom and written at the format offset of the System entry.
    // The pump callback sets noticeAt on the first pump after a "Display Update" caption appears.
    // Once finishAfterMs has passed since then, it sets the current versions to the targets.
    void Report(uint8_t format, uint8_t legacyTarget, std::array<uint8_t, 3> current, std::array<uint8_t, 3> target,
                uint64_t finishAfterMs) {
        std::vector<uint8_t> fields{format,     legacyTarget, current[0], current[1],
                                    current[2], target[0],    target[1],  target[2]};
        // The unit's m_System holds what fits into its size; the rest reads as 0.
        fields.resize(std::min(fields.size(), kRoom));
        ASSERT_TRUE(unit->SetStatusBytes(kEntry, kDisplayUpdateFormat, fields));
        // target and finishAfterMs are copied because the callback outlives this call. this gives
        // it access to noticeAt, ui, clock and unit.
        ui.onPump = [=, this] {
            const std::vector<std::string> captions = ui.recorded.Captions();
            if (noticeAt == 0 && std::find(captions.begin(), captions.end(), "Display Update") != captions.end())
                noticeAt = clock.NowMs();
            if (noticeAt != 0 && finishAfterMs != 0 && clock.NowMs() >= noticeAt + finishAfterMs)
                unit->SetStatusBytes(kEntry, kDisplayUpdateCurrent, {target[0], target[1], target[2]});
        };
    }
    static std::string Notice(int minutes) {
        return "The unit is updating its display hardware.  This will take about " + std::to_string(minutes) +
               " minutes.\nThe display will stay dark during this time.\n\nDo not power off the unit!";
    }

    // The status m_System section, and its room from the format byte on.
    static constexpr size_t kEntry = StatusEntryIndex(Layout(StatusSection::System).entryOffset);
    // Counts the bytes from the format byte to the section's default end. Fields past that point
    // are dropped.
    static constexpr size_t kRoom = Layout(StatusSection::System).defaultSize - kDisplayUpdateFormat;
    uint64_t noticeAt = 0;
};

TEST_P(DisplayUpdate, FollowsTheDisplaysUntilTheyAreDone) {
    StartUnit();
    // Displays 1 and 2 each go from 3 to 4, and display 3 reports 0. That gives 12 minutes, or 6
    // per display; the bar's range of 720 is 12 * 60.
    Report(6, 0, {3, 3, 0}, {4, 4, 0}, 4 * 60 * 1000);
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, Notice(12), Success(kNewVersion, 8)}));
    EXPECT_EQ(ui.rangeMax, 720);
    // Done after four minutes, then twenty more rounds of at least 500 ms.
    EXPECT_GE(clock.NowMs() - noticeAt, 4 * 60 * 1000u + 20 * 500u);
    EXPECT_LT(clock.NowMs() - noticeAt, 6 * 60 * 1000u);
}

TEST_P(DisplayUpdate, AsksForAPowerCycleWhenTheAllowanceIsUsedUp) {
    StartUnit();
    // Only display 1 needs an update, so the notice says 6 minutes. With finishAfterMs 0 the
    // displays never finish and the wait runs out.
    Report(6, 0, {3, 0, 0}, {4, 4, 4}, 0);
    EXPECT_FALSE(Update());
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, Notice(6),
                                                 "Display update did not finish.\n\nPlease power cycle the unit and "
                                                 "wait up to 18 minutes until all displays light up again."}));
    // The allowance counts from the application start, the USB wait of 5 s included.
    EXPECT_GE(clock.NowMs() - noticeAt, 6 * 60 * 1000u - 6000);
    EXPECT_LT(clock.NowMs() - noticeAt, 6 * 60 * 1000u + 2000);
}

TEST_P(DisplayUpdate, IgnoresDisplaysThatNeedNothing) {
    StartUnit();
    // Legacy format: one target for all; display 2 reports an unknown version, 3 none.
    Report(5, 4, {4, 0xFF, 0}, {9, 9, 9}, 0);
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, Success(kNewVersion, 8)}));
    EXPECT_EQ(noticeAt, 0u);
}

TEST_P(DisplayUpdate, LeavesTheSectionsItDoesNotReadAlone) {
    StartUnit();
    // Whatever the unit keeps in its other status sections, even bytes that would read as
    // displays updating, means nothing to the update.
    for (const StatusSection section : {StatusSection::Entry18, StatusSection::Entry20, StatusSection::Entry48,
                                        StatusSection::Entry24, StatusSection::Option}) {
        // Display-looking fields go at offset 1 of each other section, and filler 0xA5 reaches one
        // byte short of its default size.
        std::vector<uint8_t> bytes{6, 0, 3, 3, 3, 4, 4, 4};
        bytes.resize(Layout(section).defaultSize - 1, 0xA5);
        ASSERT_TRUE(unit->SetStatusBytes(StatusEntryIndex(Layout(section).entryOffset), 1, bytes));
    }
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, Success(kNewVersion, 8)}));
    const std::vector<std::string> captions = ui.recorded.Captions();
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "Display Update"), captions.end());
}

INSTANTIATE_TEST_SUITE_P(BothLinks, DisplayUpdate, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& c) { return std::string(c.param == Via::Usb ? "Usb" : "Lan"); });

INSTANTIATE_TEST_SUITE_P(BothLinks, FlashUpdate, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& c) { return std::string(c.param == Via::Usb ? "Usb" : "Lan"); });

// These tests run only with the USB parameter.
class FlashUpdateUsb : public FlashUpdate {};

TEST_P(FlashUpdateUsb, AsksBeforeReprogrammingTheRunningImage) {
    StartUnit();
    // The file carries exactly what the unit runs.
    const std::vector<uint8_t> head = unit->ReadFlash(kBootStart, 16);
    // The running image's size is read from bytes 4 to 7 of the 16-byte head and its version from
    // bytes 14 and 15, both little-endian.
    const uint32_t size = le::Get32(head.data() + 4);
    contents.flash1 = unit->ReadFlash(kAppStart, size);
    contents.version = le::Get16(head.data() + 14);
    // Yes answers the warning and No answers the question about the running image, so nothing
    // restarts.
    ui.recorded.QueueAnswer(MessageResult::Yes);
    ui.recorded.QueueAnswer(MessageResult::No);
    EXPECT_FALSE(Update());
    const std::string question = "Flash image is already running on device.\nContinue with flash update?";
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, question}));
    EXPECT_EQ(unit->State().restarts, 0u);
}

TEST_P(FlashUpdateUsb, WantsASingleUsbUnit) {
    StartUnit();
    for (int i = 0; i < 2; ++i) {
        sim::UnitSpec other = unitSpec;
        other.link = sim::Link::Usb;
        // Two more USB units make three. The message names all three and asks for two to be
        // removed.
        UsbBus().AddUnit(std::make_shared<sim::Unit>(other));
    }
    EXPECT_FALSE(Update());
    EXPECT_EQ(Texts(), std::vector<std::string>{"Only a single KORVA USB device is allowed to be connected\nfor USB "
                                                "firmware updates but 3 were found.\nPlease disconnect 2 other "
                                                "devices and retry."});
    EXPECT_EQ(ui.recorded.Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(scans, 1);
}

TEST_P(FlashUpdateUsb, WantsASelectedUnit) {
    FlashUpdateRequest request;
    // A default request selects no unit and is refused with this text alone.
    EXPECT_FALSE(RunFlashUpdate(device, request));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Please select the device"});
}

INSTANTIATE_TEST_SUITE_P(Usb, FlashUpdateUsb, ::testing::Values(Via::Usb));

// Single-board units: no FLASH1 image, an application file for the SCP copy.
class FlashUpdateLan : public FlashUpdate {
protected:
    // Must be called instead of StartUnit. It starts the unit and then turns the file into a
    // single-board one.
    void StartSingleBoard(const std::string& applicationName) {
        StartUnit();
        contents.flash1.clear();
        contents.applicationName = applicationName;
        contents.application = Pattern(2000, 3);
    }
};

TEST_P(FlashUpdateLan, SingleBoardCopyNeedsAConfiguredHostKey) {
    StartSingleBoard("app.bin");
    // The update's temporary file goes to this test's own folder, so tests running in
    // parallel cannot leave one there.
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_FALSE(Update());
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(Texts().back(),
              "Can't copy new firmware:\n\nNo valid SSH host key fingerprint is configured (setting "
              "\"SshHostKeyFingerprint\" in \"Unit Protocol\").\n");
    EXPECT_TRUE(unit->State().readWrite);
    // No file whose name starts with "tcf" may be left in the folder after the failed copy.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().filename().string().rfind("tcf", 0), 0u) << entry.path();
    }
}

TEST_P(FlashUpdateLan, CopiesTheApplicationRebootsAndReportsTheVersion) {
    StartSingleBoard("app.bin");
    std::string copiedFrom, copiedTo, address;
    std::vector<uint8_t> copied;
    // The stub records the address, the local path and the remote path. It reads the local file
    // before returning true, because the update is expected to delete that file afterwards.
    copyToUnit = [&](const std::string& to, const std::string& local, const std::string& remote, std::string&) {
        address = to;
        copiedFrom = local;
        copiedTo = remote;
        std::ifstream in(local, std::ios::binary);
        copied.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    };
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(address, "127.0.0.2");
    EXPECT_EQ(copiedTo, "/root/app.bin");
    EXPECT_EQ(copied, contents.application);
    EXPECT_EQ(fs::path(copiedFrom).filename().string().rfind("tcf", 0), 0u);
    EXPECT_FALSE(fs::exists(copiedFrom));
    EXPECT_TRUE(unit->State().readWrite);
    EXPECT_EQ(unit->State().restarts, 1u);
    // The single-board path writes no FLASH1 image, so the reported version stays the unit's own,
    // after a single restart.
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, Success(unitSpec.firmware, 8)}));
}

TEST_P(FlashUpdateLan, RefusesAnApplicationNameThatIsNoPlainFileName) {
    // A name with a directory part is refused before the unit is made read-write.
    StartSingleBoard("../etc/x");
    EXPECT_FALSE(Update());
    EXPECT_EQ(Texts().back(),
              "Can't copy new firmware:\n\nInvalid application file name in flash update file: ../etc/x\n");
    EXPECT_FALSE(unit->State().readWrite);
}

TEST_P(FlashUpdateLan, AsksAboutTheTypeOfAUnitInItsBootLoader) {
    unitSpec.startInBootLoader = true;
    StartUnit();
    // A unit in its boot loader answers with mode byte 7, which ModeText shows as "Unknown
    // Device".
    ASSERT_EQ(lanUnit.ModeByte(), 7);
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    // The unknown type turns the warning into a question about the product, with one beep
    // recorded.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"The device type is unknown.  Be sure to\nload a compatible flash "
                                                 "update file to the unit!\n\nIs this a " +
                                                     std::string(ProductRow(kProduct).longName) + " device?",
                                                 Success(kNewVersion, 8)}));
    EXPECT_EQ(ui.recorded.Beeps(), std::vector<size_t>{0});
    EXPECT_EQ(unit->State().restarts, 1u);  // only the application start
    EXPECT_EQ(FlashedImage(), contents.flash1);
}

TEST_P(FlashUpdateLan, RefusesAnUnlistedUnit) {
    StartUnit();
    FlashUpdateRequest request;
    request.selection = FlashUpdateRequest::Selection::Ethernet;
    request.ethernetUnit = lanUnit;
    // An Ethernet unit not marked as listed is refused before anything is sent.
    request.ethernetUnitListed = false;
    EXPECT_FALSE(RunFlashUpdate(device, request));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Don't know the device."});
}

INSTANTIATE_TEST_SUITE_P(Lan, FlashUpdateLan, ::testing::Values(Via::Lan));

TEST(FlashUpdateRules, TypeAliasesWorkBothWays) {
    // Accepted pairs work with file and unit types either way round. 12 and 40 fit only when the
    // third argument is 12.
    EXPECT_TRUE(FileFitsUnit(6, 84, 0));
    EXPECT_TRUE(FileFitsUnit(84, 6, 0));
    EXPECT_TRUE(FileFitsUnit(70, 85, 0));
    EXPECT_TRUE(FileFitsUnit(12, 40, 12));
    EXPECT_FALSE(FileFitsUnit(12, 40, 0));
    EXPECT_FALSE(FileFitsUnit(84, 86, 0));
    // DeviceTypeAlias maps 26 to 86 and 56 to 94 and returns 7 unchanged.
    EXPECT_EQ(DeviceTypeAlias(26), 86);
    EXPECT_EQ(DeviceTypeAlias(56), 94);
    EXPECT_EQ(DeviceTypeAlias(7), 7);
}

TEST(FlashUpdateRules, BootGenerationFollowsTheTable) {
    const std::pair<uint32_t, int> rows[] = {{0x0000, 1}, {0x8000, 2}, {0x8122, 3}, {0x8210, 4}, {0x870B, 5},
                                             {0x8916, 6}, {0x8C29, 7}, {0x8C3A, 9}, {0x8C4E, 8}, {0x1234, 99}};
    // A word not in the table, such as 0x1234, gives 99.
    for (const auto& [word, generation] : rows) EXPECT_EQ(BootGeneration(word), generation) << word;
}

TEST(FlashUpdateRules, DisplayFieldsBeyondTheReportedSizeReadAsZero) {
    struct Case {
        std::vector<uint8_t> section;  // size byte first, as far as the unit reports it
        int count;
    };
    // A size byte of 9 covers all three targets and 8 covers two. Legacy format 5 has one shared
    // target. A size of 2, or an empty section, gives none.
    const Case cases[] = {
        {{9, 6, 0, 3, 3, 3, 4, 4, 4}, 3},
        {{8, 6, 0, 3, 3, 3, 4, 4}, 2},  // the Status image's room: no target for display 3
        {{6, 6, 0, 3, 3, 3}, 0},        // no targets at all
        {{4, 5, 4, 3}, 1},              // legacy format: one target for all
        {{2, 5}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeDisplayUpdate(c.section).Count(), c.count) << c.section.size();
}

TEST(FlashUpdateRules, UnknownUnitsGetThePlainFilter) {
    // Products 0 and 98 get no product-specific pattern, only the generic entries.
    EXPECT_EQ(FlashFileFilter(0), "Flash update files (*.tcf)|*.tcf|All files (*.*)|*.*||");
    EXPECT_EQ(FlashFileFilter(98), "Flash update files (*.tcf)|*.tcf|All files (*.*)|*.*||");
}

}  // namespace
}  // namespace zbrv
