// The desktop program's page writes, saves, loads, profile stores and flash updates on a
// poor LAN, driven through the main sheet offscreen against a simulated unit that loses
// and doubles exchanges: each is done exactly, or ends in a message with nothing written
// outside its target, and the sheet stays usable.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/connection_page.h"
#include "app/demo.h"
#include "app/main_sheet.h"
#include "discovery/scan_options.h"
#include "firmware/tcf_file.h"
#include "link/answer_wait.h"
#include "model/profiles.h"
#include "model/record_bytes.h"
#include "model/setup_layout.h"
#include "pages/cfg_general.h"
#include "pages/dialog_runner.h"
#include "pages/profile_dialogs.h"
#include "pages/property_page_cfg.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "sim/udp_server.h"
#include "support/sim_attach.h"

namespace zbrv::app {
namespace {

// Loopback answers at once: a short wait makes each lost exchange cheap.
constexpr uint32_t kShortAnswerWaitMs = 100;
// The flash update's unit: its application starts behind a small boot loader.
constexpr uint32_t kBootStart = 0x10000;

// The places where two records differ, as "@place:a->b" (empty when they are the same).
std::string Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::string text;
    for (size_t at = 0; at < std::max(a.size(), b.size()); ++at) {
        const int x = at < a.size() ? a[at] : -1;
        const int y = at < b.size() ? b[at] : -1;
        if (x != y) text += " @" + std::to_string(at) + ":" + std::to_string(x) + "->" + std::to_string(y);
    }
    return text;
}

struct LossCase {
    uint8_t lossPercent;
    uint8_t duplicatePercent;
    uint32_t seed;
};

// Case names as a reader wants them in the test list (and no padding bytes).
void PrintTo(const LossCase& c, std::ostream* out) {
    *out << "loss " << int{c.lossPercent} << "%, duplicates " << int{c.duplicatePercent} << "%, seed " << c.seed;
}

class SheetLossTest : public test::SimLinkEnvironment, public ::testing::TestWithParam<LossCase> {
protected:
    SheetLossTest() : test::SimLinkEnvironment(test::RigClock::System) {}

    // One LAN unit of product 64, listed as a host and selected on the Connection page.
    void List() {
        unitSpec_.label = "Foyer";
        unitSpec_.link = sim::Link::Lan;
        unitSpec_.product = 64;
        unitSpec_.mac = {0x02, 0x5A, 0x42, 0x10, 2, 1};
        unitSpec_.info = {{"SYSNAME", "Foyer"}};
        unitSpec_.preset = "moved";
        unit_ = std::make_shared<sim::Unit>(unitSpec_);
        LanServer().AddUnit(unit_);
        sim::UdpServerOptions options;
        options.port = 0;
        ASSERT_TRUE(LanServer().Start(options)) << LanServer().Error();
        OfferEveryFunction(UsbBus(), LanServer());
        ScanOptions scan;
        scan.doBroadcast = false;
        scan.useList = true;
        scan.hostText = LanServer().HostText(0);
        scan.scanUsb = false;
        StoreScanOptions(settings_, scan);
        sheet_ = std::make_unique<CMainSheet>();
        sheet_->show();
        sheet_->Start();
        SelectAfterRefresh();
    }

    // Waits for the Connection page's refresh and selects the unit it listed.
    void SelectAfterRefresh() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->Connection().ScanRunning(); }, 15000));
        QTreeWidget& list = *sheet_->Connection().UnitList();
        ASSERT_EQ(list.topLevelItemCount(), 1);
        list.setCurrentItem(list.topLevelItem(0));
    }

    // After the refresh that a flash update starts at its end: ten seconds later (on the
    // fake clock), when a unit that restarted is back, the list is refreshed again.
    void RefreshLater() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->Connection().ScanRunning(); }, 15000));
        clock.Advance(10'000);
        sheet_->Connection().Refresh();
        SelectAfterRefresh();
    }

    // The same unit, connected on a sound LAN.
    void Connect() {
        List();
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected());
    }

    // From now on the LAN loses and doubles the unit's exchanges, as the case draws them.
    void StartLoss() {
        sim::Faults faults = unit_->GetFaults();
        faults.lossPercent = GetParam().lossPercent;
        faults.duplicatePercent = GetParam().duplicatePercent;
        faults.seed = GetParam().seed;
        unit_->SetFaults(faults);
    }

    std::string MessageList() const {
        std::string text;
        for (const auto& message : ui.Messages()) text += message.text + "\n--\n";
        return text;
    }

    // The time source's button with `text` on the source page, made the active page.
    QRadioButton* SourceButton(const QString& text) {
        CPropertyPageCfg* source = sheet_->ConfigPage("CCfgSourceEthLtc");
        if (source == nullptr || sheet_->PageIndex(source) < 0) return nullptr;
        sheet_->SetActivePage(sheet_->PageIndex(source));
        QWidget* group = source->BoundWidget("m_System.timeSource");
        if (group == nullptr) return nullptr;
        for (QRadioButton* button : group->findChildren<QRadioButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }

    // m_System.timeSource as the unit keeps it: byte 19 of the section its table names.
    size_t TimeSourceAt() const {
        const std::vector<uint8_t> record = unit_->ConfigRecord();
        return (record.at(11) | (record.at(12) << 8)) + 19;
    }

    // Changes the first and the last data byte of `section` in the unit, as another
    // program would; returns where they lie in its record.
    std::vector<size_t> ChangeSection(SetupSection section) {
        const std::vector<uint8_t> record = unit_->ConfigRecord();
        const uint8_t entryOffset = Layout(section).entryOffset;
        const size_t at = le::Get16(record.data() + entryOffset);
        const size_t size = record.at(at);
        if (size < 3) return {};
        const size_t entry = SetupEntryIndex(entryOffset);
        for (const size_t offset : {size_t{1}, size - 1}) {
            if (!unit_->SetConfigBytes(entry, offset, {static_cast<uint8_t>(record[at + offset] ^ 0x5A)})) return {};
        }
        return {at + 1, at + size - 1};
    }

    // m_Head byte 7, the active profile: the unit sets its bit 7 itself when its
    // configuration changes after a profile was loaded.
    size_t ActiveProfileByte() const {
        const std::vector<uint8_t> record = unit_->ConfigRecord();
        return le::Get16(record.data() + Layout(SetupSection::Head).entryOffset) + 7u;
    }

    platform::MemorySettings settings_;
    platform::ScopedSettings scopedSettings_{settings_};
    sim::UnitSpec unitSpec_;
    std::shared_ptr<sim::Unit> unit_;
    std::unique_ptr<CMainSheet> sheet_;
};

TEST_P(SheetLossTest, PageWriteIsDoneOrReportedAndTheSheetStaysUsable) {
    Connect();
    QRadioButton* ntp = SourceButton("Ethernet: NTP");
    ASSERT_NE(ntp, nullptr);
    const size_t at = TimeSourceAt();
    const std::vector<uint8_t> before = unit_->ConfigRecord();
    ASSERT_EQ(before.at(at), 0);

    StartLoss();
    ntp->click();
    unit_->SetFaults(sim::Faults{});

    std::vector<uint8_t> after = unit_->ConfigRecord();
    ASSERT_EQ(after.size(), before.size());
    if (ui.Messages().empty()) {
        EXPECT_EQ(after.at(at), 4);
    } else {
        EXPECT_EQ(after.at(at), 0) << ui.Messages().back().text;
    }
    after[at] = before[at];
    EXPECT_EQ(after, before);

    // On a sound LAN again, the next write from the same sheet arrives.
    QRadioButton* ntpAgain = SourceButton("Ethernet: NTP");
    ASSERT_NE(ntpAgain, nullptr);
    if (unit_->ConfigRecord().at(at) != 4) ntpAgain->click();
    EXPECT_EQ(unit_->ConfigRecord().at(at), 4);
    EXPECT_TRUE(sheet_->UnitConnected());
}

TEST_P(SheetLossTest, SaveIsDoneOrReportedWithNoFileAndTheSheetStaysUsable) {
    Connect();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("foyer.tci").toStdString();
    sheet_->chooseFile = [&](bool, const std::string&) { return path; };

    StartLoss();
    const bool saved = sheet_->SaveConfigurationAs();
    unit_->SetFaults(sim::Faults{});

    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    if (saved) {
        EXPECT_TRUE(ui.Messages().empty()) << ui.Messages().back().text;
        EXPECT_EQ(files, QStringList{"foyer.tci"});
    } else {
        EXPECT_FALSE(ui.Messages().empty());
        EXPECT_TRUE(files.isEmpty()) << files.join(", ").toStdString();
    }

    // On a sound LAN again, the same sheet saves.
    EXPECT_TRUE(sheet_->SaveConfigurationAs());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    EXPECT_TRUE(sheet_->UnitConnected());
}

TEST_P(SheetLossTest, ProfileStoreIsDoneOrReportedAndTheSheetStaysUsable) {
    Connect();
    auto* page = dynamic_cast<CCfgGeneral*>(sheet_->ConfigPage("CCfgGeneral"));
    ASSERT_NE(page, nullptr);
    ASSERT_GE(sheet_->PageIndex(page), 0);
    sheet_->SetActivePage(sheet_->PageIndex(page));
    const ScopedDialogRunner runner([](QDialog& dialog) {
        auto& store = dynamic_cast<CStoreProfileDialog&>(dialog);
        store.ProfileBox()->setCurrentIndex(-1);
        store.ProfileBox()->setEditText("2");
        store.CommentEdit()->setText("Before the show");
        return static_cast<int>(QDialog::Accepted);
    });
    std::vector<std::vector<uint8_t>> before;
    for (uint8_t n = 1; n <= kMaxListedProfiles; ++n) before.push_back(unit_->StoredProfile(n));
    ASSERT_TRUE(before[1].empty());

    StartLoss();
    page->StoreProfile();
    unit_->SetFaults(sim::Faults{});

    // "Profile stored" only for a profile the unit holds; otherwise a message says what
    // failed (a lost answer may leave the profile stored all the same). A later read that
    // fails is reported on its own.
    const auto messages = ui.Messages();
    ASSERT_FALSE(messages.empty());
    bool reported = false;
    for (const auto& message : messages) reported = reported || message.text == "Profile stored\n";
    if (reported) EXPECT_FALSE(unit_->StoredProfile(2).empty());
    for (uint8_t n = 1; n <= kMaxListedProfiles; ++n)
        if (n != 2) EXPECT_EQ(unit_->StoredProfile(n), before[n - 1u]) << int{n};

    // On a sound LAN again, the same page stores.
    ui.Clear();
    page->StoreProfile();
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back().text, "Profile stored\n");
    EXPECT_FALSE(unit_->StoredProfile(2).empty());
    EXPECT_TRUE(sheet_->UnitConnected());
}

// A load puts back what a load of the same file left before: three sections changed since.
// It is done exactly, or a message says what was and was not written and each changed
// section holds its own bytes or the file's, whole.
// Loads and flash updates run on the fake clock; loads also where nearly everything is
// lost, so that some fail part way.
class SheetLoadLossTest : public SheetLossTest {};
class SheetFlashLossTest : public SheetLossTest {};

TEST_P(SheetLoadLossTest, LoadIsDoneOrReportedWithWholeSectionsAndTheSheetStaysUsable) {
    // A unit that stops answering is waited for; the wait passes at once.
    const platform::ScopedClock fakeClock(clock);
    const ScopedAnswerWait shortWait(kShortAnswerWaitMs);
    Connect();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("foyer.tci").toStdString();
    sheet_->chooseFile = [&](bool, const std::string&) { return path; };
    ASSERT_TRUE(sheet_->SaveConfigurationAs());
    ASSERT_TRUE(sheet_->OpenConfiguration()) << MessageList();
    const std::vector<uint8_t> saved = unit_->ConfigRecord();
    const SetupSection sections[] = {SetupSection::Gpi, SetupSection::Display, SetupSection::Realtime};
    std::vector<std::vector<size_t>> changed;
    for (const SetupSection section : sections) {
        changed.push_back(ChangeSection(section));
        ASSERT_FALSE(changed.back().empty()) << Layout(section).name;
    }
    const std::vector<uint8_t> before = unit_->ConfigRecord();
    const size_t profileByte = ActiveProfileByte();

    ui.Clear();
    StartLoss();
    const bool loaded = sheet_->OpenConfiguration();
    unit_->SetFaults(sim::Faults{});

    const std::vector<uint8_t> after = unit_->ConfigRecord();
    ASSERT_EQ(after.size(), before.size());
    // A failed load names the sections written and those not written.
    std::string written;
    std::string notWritten;
    if (!loaded) {
        const auto messages = ui.Messages();
        ASSERT_FALSE(messages.empty());
        const std::string& text = messages.back().text;
        ASSERT_EQ(text.rfind("Error: Not all config items were loaded.\n\nWritten: ", 0), 0u) << MessageList();
        const size_t notAt = text.find("\nNot written: ");
        ASSERT_NE(notAt, std::string::npos) << text;
        written = ", " + text.substr(text.find("Written: ") + 9, notAt - text.find("Written: ") - 9) + ",";
        notWritten = ", " + text.substr(notAt + 14) + ",";
    }
    std::vector<uint8_t> outside = after;
    for (size_t s = 0; s < changed.size(); ++s) {
        const std::vector<size_t>& places = changed[s];
        size_t putBack = 0;
        for (const size_t at : places) {
            putBack += after[at] == saved[at] ? 1 : 0;
            EXPECT_TRUE(after[at] == saved[at] || after[at] == before[at]) << at;
            outside[at] = before[at];
        }
        EXPECT_TRUE(putBack == 0 || putBack == places.size()) << "half-written section at " << places.front();
        // A section reported written holds the file's bytes; one not written may hold them
        // as well, when the unit took it and only its answer was lost.
        const std::string name = ", " + std::string(Layout(sections[s]).name) + ",";
        const bool reportedWritten = written.find(name) != std::string::npos;
        if (loaded || reportedWritten) {
            EXPECT_EQ(putBack, places.size()) << Layout(sections[s]).name;
        }
        if (!loaded) {
            EXPECT_NE(reportedWritten, notWritten.find(name) != std::string::npos) << name << written << notWritten;
        }
    }
    outside[profileByte] = before[profileByte];
    EXPECT_EQ(Differences(before, outside), "");
    if (loaded) {
        EXPECT_EQ(sheet_->FilePath(), path);
    }

    // On a sound LAN again, the same sheet loads the file and writes a page.
    ui.Clear();
    EXPECT_TRUE(sheet_->OpenConfiguration()) << MessageList();
    std::vector<uint8_t> again = unit_->ConfigRecord();
    again[profileByte] = saved[profileByte];
    EXPECT_EQ(Differences(saved, again), "");
    QRadioButton* ntp = SourceButton("Ethernet: NTP");
    ASSERT_NE(ntp, nullptr);
    ntp->click();
    EXPECT_EQ(unit_->ConfigRecord().at(TimeSourceAt()), 4) << MessageList();
    EXPECT_TRUE(sheet_->UnitConnected());
}

// A flash update from the Connection page: the unit runs the new image, or a message says
// why and the unit takes the update again on a sound LAN. Neither touches the boot loader
// nor the configuration, and afterwards the sheet connects and writes a page.
TEST_P(SheetFlashLossTest, FlashUpdateIsDoneOrCanBeRepeatedAndTheSheetStaysUsable) {
    // The update's waits and the unit's restarts pass at once.
    const platform::ScopedClock fakeClock(clock);
    const ScopedAnswerWait shortWait(kShortAnswerWaitMs);
    unitSpec_.bootApplicationStart = kBootStart;
    unitSpec_.restartDelayMs = 300;
    List();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TcfContents contents;
    contents.deviceType = 64;
    contents.version = 0x0C05;
    contents.appStart = kBootStart + 16;
    contents.flash1.resize(1000);
    for (size_t i = 0; i < contents.flash1.size(); ++i) contents.flash1[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string path = dir.filePath("update.tcf").toStdString();
    const std::vector<uint8_t> bytes = ComposeTcf(contents);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const ScopedDialogRunner runner([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (files == nullptr) return static_cast<int>(QDialog::Rejected);
        files->selectFile(QString::fromStdString(path));
        return static_cast<int>(QDialog::Accepted);
    });
    const auto runsNewImage = [&] {
        const sim::UnitState state = unit_->State();
        return !state.inBootLoader && state.firmwareVersion == contents.version &&
               unit_->ReadFlash(contents.appStart, contents.flash1.size()) == contents.flash1;
    };
    const std::vector<uint8_t> bootLoader = unit_->ReadFlash(0, kBootStart);
    const std::vector<uint8_t> configuration = unit_->ConfigRecord();
    QAction* update = sheet_->Action("FlashUpdate");
    ASSERT_TRUE(update->isEnabled());

    ui.Clear();
    StartLoss();
    update->trigger();
    unit_->SetFaults(sim::Faults{});

    const bool done = runsNewImage();
    if (!done) {
        EXPECT_FALSE(ui.Messages().empty());
    }
    EXPECT_TRUE(sheet_->isEnabled());
    EXPECT_FALSE(sheet_->UnitConnected());

    // A unit that restarted is back; the operator refreshes the list and tries again on a
    // sound LAN.
    ASSERT_NO_FATAL_FAILURE(RefreshLater());
    if (!done) {
        ui.Clear();
        ASSERT_TRUE(update->isEnabled());
        update->trigger();
        EXPECT_TRUE(runsNewImage()) << MessageList();
        ASSERT_NO_FATAL_FAILURE(RefreshLater());
    }
    EXPECT_EQ(unit_->ReadFlash(0, kBootStart), bootLoader);
    // The unit's record names the firmware that runs.
    std::vector<uint8_t> expected = configuration;
    le::Put16(
        expected.data() + le::Get16(expected.data() + Layout(SetupSection::Head).entryOffset) + kHeadVersionOffset,
        contents.version);
    EXPECT_EQ(Differences(expected, unit_->ConfigRecord()), "");

    ui.Clear();
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected()) << MessageList();
    QRadioButton* ntp = SourceButton("Ethernet: NTP");
    ASSERT_NE(ntp, nullptr);
    ntp->click();
    EXPECT_EQ(unit_->ConfigRecord().at(TimeSourceAt()), 4) << MessageList();
}

// Several draws per rate, so that requests and answers are lost in some of them.
std::vector<LossCase> LossCases() {
    std::vector<LossCase> cases;
    for (const uint8_t loss : {30, 50})
        for (const uint8_t duplicate : {0, 20})
            for (uint32_t seed = 1; seed <= 6; ++seed) cases.push_back({loss, duplicate, seed});
    return cases;
}

// Some loads fail at 90 %.
std::vector<LossCase> LoadCases() {
    std::vector<LossCase> cases = LossCases();
    for (uint32_t seed = 1; seed <= 3; ++seed) cases.push_back({90, 0, seed});
    return cases;
}

// A flash update takes a few seconds at 50 %: fewer draws, one of them where it fails.
std::vector<LossCase> FlashCases() {
    std::vector<LossCase> cases;
    for (const uint8_t loss : {30, 50})
        for (const uint8_t duplicate : {0, 20})
            for (uint32_t seed = 1; seed <= 3; ++seed) cases.push_back({loss, duplicate, seed});
    cases.push_back({90, 0, 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PoorLan, SheetLossTest, ::testing::ValuesIn(LossCases()));
INSTANTIATE_TEST_SUITE_P(PoorLan, SheetLoadLossTest, ::testing::ValuesIn(LoadCases()));
INSTANTIATE_TEST_SUITE_P(PoorLan, SheetFlashLossTest, ::testing::ValuesIn(FlashCases()));

}  // namespace
}  // namespace zbrv::app
