// The desktop program's page writes, saves and profile stores on a poor LAN, driven
// through the main sheet offscreen against a simulated unit that loses and doubles
// exchanges: each is done exactly, or ends in a message with nothing written outside its
// target, and the sheet stays usable.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/connection_page.h"
#include "app/demo.h"
#include "app/main_sheet.h"
#include "discovery/scan_options.h"
#include "model/profiles.h"
#include "pages/cfg_general.h"
#include "pages/dialog_runner.h"
#include "pages/profile_dialogs.h"
#include "pages/property_page_cfg.h"
#include "platform/settings.h"
#include "sim/udp_server.h"
#include "support/sim_attach.h"

namespace zbrv::app {
namespace {

struct LossCase {
    uint8_t lossPercent;
    uint8_t duplicatePercent;
    uint32_t seed;
};

class SheetLossTest : public test::SimLinkEnvironment, public ::testing::TestWithParam<LossCase> {
protected:
    SheetLossTest() : test::SimLinkEnvironment(test::RigClock::System) {}

    // One LAN unit of product 64, listed as a host and connected on a sound LAN.
    void Connect() {
        sim::UnitSpec unitSpec;
        unitSpec.label = "Foyer";
        unitSpec.link = sim::Link::Lan;
        unitSpec.product = 64;
        unitSpec.mac = {0x02, 0x5A, 0x42, 0x10, 2, 1};
        unitSpec.info = {{"SYSNAME", "Foyer"}};
        unitSpec.preset = "moved";
        unit_ = std::make_shared<sim::Unit>(unitSpec);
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->Connection().ScanRunning(); }, 15000));
        QTreeWidget& list = *sheet_->Connection().UnitList();
        ASSERT_EQ(list.topLevelItemCount(), 1);
        list.setCurrentItem(list.topLevelItem(0));
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected());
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

    platform::MemorySettings settings_;
    platform::ScopedSettings scopedSettings_{settings_};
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

    sim::Faults faults = unit_->GetFaults();
    faults.lossPercent = GetParam().lossPercent;
    faults.duplicatePercent = GetParam().duplicatePercent;
    faults.seed = GetParam().seed;
    unit_->SetFaults(faults);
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

    sim::Faults faults = unit_->GetFaults();
    faults.lossPercent = GetParam().lossPercent;
    faults.duplicatePercent = GetParam().duplicatePercent;
    faults.seed = GetParam().seed;
    unit_->SetFaults(faults);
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

    sim::Faults faults = unit_->GetFaults();
    faults.lossPercent = GetParam().lossPercent;
    faults.duplicatePercent = GetParam().duplicatePercent;
    faults.seed = GetParam().seed;
    unit_->SetFaults(faults);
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

// Several draws per rate, so that requests and answers are lost in some of them.
std::vector<LossCase> LossCases() {
    std::vector<LossCase> cases;
    for (const uint8_t loss : {30, 50})
        for (const uint8_t duplicate : {0, 20})
            for (uint32_t seed = 1; seed <= 6; ++seed) cases.push_back({loss, duplicate, seed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PoorLan, SheetLossTest, ::testing::ValuesIn(LossCases()));

}  // namespace
}  // namespace zbrv::app
