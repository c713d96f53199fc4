// The main sheet and its Connection page, driven offscreen against simulated units: USB
// units in-process, LAN units on loopback reached as listed hosts (no broadcast).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connection_page.h"
#include "app/demo.h"
#include "app/ksb_setup_dialog.h"
#include "app/main_sheet.h"
#include "app/page_plan.h"
#include "app/scan_options_dialog.h"
#include "discovery/scan_options.h"
#include "link/device_info.h"
#include "link/udp_channel.h"
#include "model/device.h"
#include "model/field_catalogue.h"
#include "model/product_table.h"
#include "pages/cfg_network.h"
#include "pages/cfg_system.h"
#include "pages/dialog_runner.h"
#include "pages/page_registry.h"
#include "pages/password_dialog.h"
#include "pages/property_page_cfg.h"
#include "platform/frame_trace.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "sim/hid_backend.h"
#include "sim/udp_server.h"
#include "support/sim_attach.h"

namespace zbrv::app {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// m_System.timeSource as the unit keeps it: byte 19 of the section its table names.
int StoredTimeSource(const sim::Unit& unit) {
    // ConfigRecord returns the record by value. at() makes a short record fail the test instead of
    // reading past its end.
    const std::vector<uint8_t> record = unit.ConfigRecord();
    // Bytes 11 and 12 are a little-endian offset: 0x40 and 0x01 give 320, so the time source is
    // read at byte 339.
    const size_t system = record.at(11) | (record.at(12) << 8);
    return record.at(system + 19);
}

// Builds a unit spec whose SYSNAME is the given name, which is the text the list shows in column 3
// and Select matches on.
sim::UnitSpec Spec(sim::Link link, uint8_t product, const std::string& name, uint8_t macByte) {
    sim::UnitSpec unitSpec;
    unitSpec.label = name;
    unitSpec.link = link;
    unitSpec.product = product;
    // The fifth MAC byte is 1 for USB and 2 for LAN, so a USB unit and a LAN unit with the same
    // macByte still differ. LAN with macByte 2 gives 02 5A 42 10 02 02, which later appears as
    // "025A42100202".
    unitSpec.mac = {0x02, 0x5A, 0x42, 0x10, static_cast<uint8_t>(link == sim::Link::Usb ? 1 : 2), macByte};
    unitSpec.info = {{"SYSNAME", name}};
    // A record of the current layout is larger than one answer datagram; the LAN units here
    // keep theirs in the smaller "moved" layout, as the demo's LAN units do.
    if (link == sim::Link::Lan) unitSpec.preset = "moved";
    return unitSpec;
}

// The sheet's refresh threads and event loop wait in real time.
class SheetTest : public test::SimLinkEnvironment, public ::testing::Test {
protected:
    // The real clock, for the reason given on the class.
    SheetTest() : test::SimLinkEnvironment(test::RigClock::System) {}

    // The shared pointer lets the test read the unit's state and requests after the sheet has
    // talked to it.
    std::shared_ptr<sim::Unit> AddUsb(sim::UnitSpec unitSpec) {
        auto unit = std::make_shared<sim::Unit>(std::move(unitSpec));
        UsbBus().AddUnit(unit);
        return unit;
    }
    std::shared_ptr<sim::Unit> AddLan(sim::UnitSpec unitSpec) {
        auto unit = std::make_shared<sim::Unit>(std::move(unitSpec));
        LanServer().AddUnit(unit);
        return unit;
    }

    // Starts the LAN units, lists them as hosts, and opens the sheet.
    CMainSheet& Open(bool broadcast = false) {
        // The order is required: the server and the stored scan options must exist before Start,
        // which begins the first scan.
        OpenUnstarted(broadcast);
        sheet_->Start();
        WaitForRefresh();
        return *sheet_;
    }
    // Split from Open so that a test can start the sheet in another way, such as StartWhenPainted.
    void OpenUnstarted(bool broadcast = false) {
        sim::UdpServerOptions options;
        // Port 0 lets the system pick a free port; HostText reports the bound one.
        options.port = 0;
        EXPECT_TRUE(LanServer().Start(options)) << LanServer().Error();
        OfferEveryFunction(UsbBus(), LanServer());
        ScanOptions scan;
        scan.doBroadcast = broadcast;
        // The host list is used only when there are LAN units; with none, the text stays empty and
        // the list is left off.
        scan.useList = LanServer().UnitCount() > 0;
        for (size_t i = 0; i < LanServer().UnitCount(); ++i) scan.hostText += LanServer().HostText(i) + "\n";
        StoreScanOptions(settings_, scan);
        // The sheet is built only after the options are stored in the scoped settings it reads.
        sheet_ = std::make_unique<CMainSheet>();
        sheet_->show();
    }

    // One LAN unit "Foyer" of product 64, listed and configured.
    void ConnectFoyer() {
        // Contains fatal assertions in a void helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
        Open();
        Select("Foyer");
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected());
    }

    // The Foyer unit connected, its configuration saved to `path` (so the sheet is tied to
    // that file), and its Ethernet page.
    void ConnectFoyerSavedTo(const std::string& path, CCfgEthBase*& page) {
        ASSERT_NO_FATAL_FAILURE(ConnectFoyer());
        // Replaces the file dialog. Whatever name is proposed, the same path comes back.
        sheet_->chooseFile = [path](bool, const std::string&) { return path; };
        ASSERT_TRUE(sheet_->SaveConfigurationAs());
        // Skips the Connection page at index 0 and takes the first page that derives from the
        // Ethernet base. page stays null if there is none, and the assertion after the loop stops.
        for (int i = 1; i < sheet_->PageCount() && !page; ++i) page = dynamic_cast<CCfgEthBase*>(sheet_->PageAt(i));
        ASSERT_NE(page, nullptr) << "no Ethernet page";
    }

    void WaitForRefresh() {
        // Bounded at 15 s, so a scan that never ends fails the test instead of hanging it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->Connection().ScanRunning(); }, 15000));
    }

    QTreeWidget& List() { return *sheet_->Connection().UnitList(); }

    // The four columns are the host text (or "USB"), the product text, the time source and the
    // device name.
    std::vector<std::string> Row(int row) {
        std::vector<std::string> cells;
        for (int column = 0; column < 4; ++column)
            cells.push_back(List().topLevelItem(row)->text(column).toStdString());
        return cells;
    }

    // Selects the row whose "Device Name" is `name`.
    void Select(const std::string& name) {
        // Matches column 3, the device name. FAIL returns from this helper only, so callers that
        // must stop use ASSERT_NO_FATAL_FAILURE.
        for (int row = 0; row < List().topLevelItemCount(); ++row) {
            if (List().topLevelItem(row)->text(3).toStdString() == name) {
                List().setCurrentItem(List().topLevelItem(row));
                return;
            }
        }
        FAIL() << "no row " << name;
    }

    std::vector<std::string> Tabs() {
        std::vector<std::string> tabs;
        for (int i = 0; i < sheet_->PageCount(); ++i) tabs.push_back(sheet_->PageCaption(i).toStdString());
        return tabs;
    }

    // The page objects the plan names and this build has, in plan order, after the
    // Connection page; and their captions where the plan gives one.
    void ExpectPlannedPages() {
        // The plan is computed from the facts the sheet gathered from its unit and from the
        // switches in the same settings, so it can be set against the sheet's own tabs.
        const auto plan = PlanPages(sheet_->GatherFacts(), PageSwitches::FromSettings(settings_));
        int tab = 1;
        for (const PlannedPage& page : plan) {
            // Classes the plan names but this build lacks take no tab, so tab does not advance for
            // them.
            if (!PageClassExists(page.page)) continue;
            ASSERT_LT(tab, sheet_->PageCount()) << page.page;
            // Each planned page must sit at the next tab, in plan order, and be the page object
            // kept for its class and display index.
            EXPECT_EQ(sheet_->PageAt(tab), sheet_->ConfigPage(page.page, page.displayIndex)) << page.page;
            if (!page.caption.empty()) {
                EXPECT_EQ(sheet_->PageCaption(tab).toStdString(), page.caption);
            }
            ++tab;
        }
        // No tabs may follow the planned ones: a plan with five existing classes leaves tab at 6,
        // the Connection page plus five.
        EXPECT_EQ(sheet_->PageCount(), tab);
    }

    std::vector<std::string> MessageTexts() {
        std::vector<std::string> texts;
        // ui records each message the sheet would show, together with the answers queued for it.
        for (const auto& shown : ui.Messages()) texts.push_back(shown.text);
        return texts;
    }

    platform::MemorySettings settings_;
    platform::ScopedSettings scopedSettings_{settings_};
    std::unique_ptr<CMainSheet> sheet_;
};

TEST_F(SheetTest, RefreshListsUsbUnitsThenTheListedHosts) {
    // Two USB units, one of them in its boot loader, then two LAN units, to check that USB rows
    // come before listed hosts.
    sim::UnitSpec display = Spec(sim::Link::Usb, 64, "Desk", 1);
    display.usbProductString = "ZB/RV Display";
    AddUsb(display);
    sim::UnitSpec loader = Spec(sim::Link::Usb, 26, "Loader", 2);
    loader.usbProductString = "ZB/RV Timer";
    loader.startInBootLoader = true;
    AddUsb(loader);
    sim::UnitSpec foyer = Spec(sim::Link::Lan, 64, "Foyer", 3);
    foyer.info.push_back({"MODE", "N"});
    AddLan(foyer);
    AddLan(Spec(sim::Link::Lan, 77, "Control", 4));
    Open();

    ASSERT_EQ(List().topLevelItemCount(), 4);
    // USB rows show "USB" as host and the USB product string as product; "LTC (KSB)" is what
    // UsbSourceText gives for source 0 of product 64.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"USB", "ZB/RV Display", "LTC (KSB)", "Desk"}));
    // A unit in its boot loader is listed by its product text alone.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"USB", "ZB/RV Timer", "", ""}));
    // A LAN row shows its host text and the program's own product name. Foyer carries the info
    // entry MODE N, and its source column reads NTP.
    EXPECT_EQ(Row(2), (std::vector<std::string>{LanServer().HostText(0), ProductName(64, false), "NTP", "Foyer"}));
    EXPECT_EQ(Row(3)[0], LanServer().HostText(1));
    EXPECT_EQ(Row(3)[3], "Control");
    // Once the scan ends, Refresh is enabled again, and a plain listing shows no message.
    EXPECT_TRUE(sheet_->Connection().RefreshButton()->isEnabled());
    EXPECT_TRUE(MessageTexts().empty());
}

// The program shows its window first and looks for units once it has painted.
TEST_F(SheetTest, StartWhenPaintedRefreshesAfterTheFirstPaint) {
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    OpenUnstarted();
    // Returns without scanning; the scan waits for the first paint, which only the event loop
    // delivers.
    sheet_->StartWhenPainted();
    EXPECT_FALSE(sheet_->Connection().ScanRunning());
    EXPECT_EQ(List().topLevelItemCount(), 0);
    // Waits for the row instead of WaitForRefresh, because right after the call no scan is running
    // yet and WaitForRefresh would return at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return List().topLevelItemCount() == 1; }, 15000));
    WaitForRefresh();
    EXPECT_EQ(Row(0)[3], "Foyer");
}

// A configuration file given on the command line (a double click in the file manager) is
// open offline once the window has started, as File > Open opens it without a unit.
TEST_F(SheetTest, AFileFromTheCommandLineIsOpenedOfflineAtStart) {
    // The file must be saved from a connected unit, so that it holds a real configuration and the
    // tabs it gives can be compared.
    ASSERT_NO_FATAL_FAILURE(ConnectFoyer());
    QTemporaryDir folder;
    const std::string path = folder.filePath("foyer.tci").toStdString();
    sheet_->chooseFile = [&](bool, const std::string&) { return path; };
    ASSERT_TRUE(sheet_->SaveConfigurationAs());
    const std::vector<std::string> unitTabs = Tabs();
    sheet_->ToggleConnection();
    WaitForRefresh();

    // make_unique builds the new sheet before the assignment destroys the old one, so both exist
    // briefly under the same scoped settings.
    sheet_ = std::make_unique<CMainSheet>();
    sheet_->show();
    sheet_->StartWhenPainted(path);
    // IsOffline becomes true once the file given at start has been opened without a unit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet_->IsOffline(); }, 15000));
    EXPECT_EQ(sheet_->FilePath(), path);
    // The offline file gives the same tabs as the unit it was saved from.
    EXPECT_EQ(Tabs(), unitTabs);
    EXPECT_FALSE(sheet_->UnitConnected());
    // The scan also runs at start and must end before the fixture tears down.
    WaitForRefresh();
}

TEST_F(SheetTest, SelectionSurvivesARefreshAndTheGroupFilterFallsBackToAll) {
    sim::UnitSpec a = Spec(sim::Link::Lan, 64, "Alpha", 1);
    a.info.push_back({"GROUP", "5"});
    AddLan(a);
    sim::UnitSpec b = Spec(sim::Link::Lan, 64, "Beta", 2);
    b.info.push_back({"GROUP", "7"});
    AddLan(b);
    Open();
    Select("Beta");
    // The refresh rebuilds the rows; Beta must still be the current item afterwards, and Configure
    // stays enabled.
    sheet_->Connection().Refresh();
    WaitForRefresh();
    ASSERT_TRUE(sheet_->Connection().HasSelection());
    EXPECT_EQ(List().currentItem()->text(3).toStdString(), "Beta");
    EXPECT_TRUE(sheet_->Action("Configure")->isEnabled());

    QComboBox* group = sheet_->Connection().GroupBox();
    EXPECT_GE(group->findText("5"), 0);
    EXPECT_GE(group->findText("7"), 0);
    // Choosing a group filters the rows at once, with no refresh.
    group->setCurrentText("5");
    ASSERT_EQ(List().topLevelItemCount(), 1);
    EXPECT_EQ(Row(0)[3], "Alpha");
    // A text that is no listed group sets the box back to "<all>", and every row shows again.
    group->setCurrentText("abc");
    EXPECT_EQ(group->currentText().toStdString(), "<all>");
    EXPECT_EQ(List().topLevelItemCount(), 2);
}

TEST_F(SheetTest, ConfigureWithoutSelectionAsksForADevice) {
    // With no row selected, Configure is disabled, yet ToggleConnection still runs and answers
    // with a warning instead of connecting.
    Open();
    EXPECT_FALSE(sheet_->Action("Configure")->isEnabled());
    sheet_->ToggleConnection();
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Please select a device.");
    EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Warning);
}

// label becomes the test name; link, product and name build the one unit the case adds.
struct ConnectCase {
    const char* label;
    sim::Link link;
    uint8_t product;
    const char* name;
};

class SheetConnectTest : public SheetTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(SheetConnectTest, ConfigureBuildsThePlannedPagesAndDisconnectRemovesThem) {
    const ConnectCase& c = GetParam();
    (c.link == sim::Link::Usb ? AddUsb(Spec(c.link, c.product, c.name, 1))
                              : AddLan(Spec(c.link, c.product, c.name, 1)));
    Open();
    Select(c.name);
    EXPECT_TRUE(sheet_->Action("Configure")->isEnabled());
    sheet_->ToggleConnection();
    // Shows the first message on failure, since a refused connect explains itself in one.
    ASSERT_TRUE(sheet_->UnitConnected()) << (MessageTexts().empty() ? "" : MessageTexts()[0]);
    EXPECT_TRUE(MessageTexts().empty());
    ExpectPlannedPages();
    EXPECT_GT(sheet_->PageCount(), 1);
    // The Connection page stays active after connecting; the new pages are added behind it.
    EXPECT_EQ(sheet_->ActiveIndex(), 0);
    EXPECT_EQ(sheet_->ConfigureButton()->text().toStdString(), "&Disconnect");
    EXPECT_TRUE(sheet_->ReloadButton()->isEnabled());
    // The unit list is locked while a unit is connected, so the selection cannot change under the
    // connection.
    EXPECT_FALSE(sheet_->Connection().UnitList()->isEnabled());
    EXPECT_EQ(sheet_->windowTitle().toStdString(),
              ProductName(c.product, false) + " (" + c.name + ") - ZB/RV Configuration");
    EXPECT_EQ(sheet_->TitleName(), c.name);
    EXPECT_TRUE(sheet_->Action("Disconnect")->isEnabled());
    EXPECT_FALSE(sheet_->Action("Configure")->isEnabled());

    sheet_->ToggleConnection();
    EXPECT_FALSE(sheet_->UnitConnected());
    // Disconnecting removes every configuration page, leaving only the Connection tab.
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"Connection"}));
    EXPECT_EQ(sheet_->ConfigureButton()->text().toStdString(), "&Configure");
    EXPECT_FALSE(sheet_->ReloadButton()->isEnabled());
    EXPECT_EQ(sheet_->windowTitle().toStdString(), "ZB/RV Configuration");
    EXPECT_TRUE(sheet_->TitleName().empty());
    // The list is enabled again only after the scan that follows a disconnect, so the test waits
    // before checking.
    WaitForRefresh();
    EXPECT_TRUE(sheet_->Connection().UnitList()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Products, SheetConnectTest,
                         ::testing::Values(ConnectCase{"LanDisplay", sim::Link::Lan, 64, "Foyer"},
                                           ConnectCase{"UsbPoeTimer", sim::Link::Usb, 26, "Timer"},
                                           ConnectCase{"LanThreeDisplays", sim::Link::Lan, 97, "Triple"},
                                           ConnectCase{"UsbAnalogClock", sim::Link::Usb, 13, "Wall"}),
                         [](const ::testing::TestParamInfo<ConnectCase>& param) { return param.param.label; });

// The DCF reader's section has no place in the program's record: the page follows the table
// the unit reported, over USB and over the LAN alike.
TEST_F(SheetTest, UnitWithADcfReaderGetsItsPageOnEitherLink) {
    // A USB unit "Desk" and a LAN unit "Foyer", each given the same extra section.
    for (const sim::Link link : {sim::Link::Usb, sim::Link::Lan}) {
        sim::UnitSpec reader = Spec(link, 64, link == sim::Link::Usb ? "Desk" : "Foyer", 1);
        reader.addSections.push_back({16, 0, 12});
        if (link == sim::Link::Usb)
            AddUsb(reader);
        else
            AddLan(reader);
    }
    Open();
    for (const char* name : {"Desk", "Foyer"}) {
        SCOPED_TRACE(name);
        Select(name);
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected()) << ::testing::PrintToString(MessageTexts());
        // The page exists on either link and is among the tabs, placed as the plan orders it.
        CPropertyPageCfg* dcf = sheet_->ConfigPage("CCfgDcfr");
        ASSERT_NE(dcf, nullptr);
        EXPECT_GE(sheet_->PageIndex(dcf), 0);
        ExpectPlannedPages();
        // Disconnects and waits for the refresh, so that the list is enabled again for the next
        // Select.
        sheet_->ToggleConnection();
        ASSERT_FALSE(sheet_->UnitConnected());
        WaitForRefresh();
    }
    EXPECT_TRUE(MessageTexts().empty()) << ::testing::PrintToString(MessageTexts());
}

TEST_F(SheetTest, SwitchOffHidesItsPage) {
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    // A Functions value of 0 turns the System switch off; ExpectPlannedPages reads the same
    // settings, so its plan also leaves the page out.
    settings_.SetInt("Functions", "System", 0);
    Open();
    Select("Foyer");
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected()) << ::testing::PrintToString(MessageTexts());
    ExpectPlannedPages();
    // The System page object may exist, but it must be on no tab.
    for (int i = 1; i < sheet_->PageCount(); ++i) EXPECT_NE(sheet_->PageAt(i), sheet_->ConfigPage("CCfgSystem")) << i;
}

TEST_F(SheetTest, TimeSourceChangeReachesTheUnitAndRebuildsTheLaterPages) {
    auto unit = AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    Open();
    Select("Foyer");
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected());
    CPropertyPageCfg* source = sheet_->ConfigPage("CCfgSourceEthLtc");
    ASSERT_NE(source, nullptr);
    ASSERT_GE(sheet_->PageIndex(source), 0);
    sheet_->SetActivePage(sheet_->PageIndex(source));
    // BoundWidget returns the control bound to the field path; for the time source that is the
    // group holding its radio buttons.
    QWidget* group = source->BoundWidget("m_System.timeSource");
    ASSERT_NE(group, nullptr);
    QRadioButton* ntp = nullptr;
    // Picked by its visible text, since the group holds one button per time source.
    for (QRadioButton* button : group->findChildren<QRadioButton*>())
        if (button->text() == "Ethernet: NTP") ntp = button;
    ASSERT_NE(ntp, nullptr);
    EXPECT_EQ(StoredTimeSource(*unit), 0);
    // The click alone writes the unit: the stored value is 4 at once, with no Save, the sheet is
    // marked modified, and the pages after the source page are rebuilt to fit.
    ntp->click();

    EXPECT_EQ(StoredTimeSource(*unit), 4);
    EXPECT_TRUE(sheet_->IsModified());
    // The rebuild keeps the source page active instead of jumping to another tab.
    EXPECT_EQ(sheet_->ActivePage(), source);
    EXPECT_EQ(sheet_->GatherFacts().source, 4);
    ExpectPlannedPages();
}

TEST_F(SheetTest, UsbUnitInItsBootLoaderOffersAFlashUpdate) {
    sim::UnitSpec loader = Spec(sim::Link::Usb, 26, "Loader", 1);
    loader.startInBootLoader = true;
    AddUsb(loader);
    Open();
    List().setCurrentItem(List().topLevelItem(0));
    int updates = 0;
    // Replaces the flash update with a counter, so the test sees the call without a real update.
    sheet_->flashUpdate = [&](CMainSheet&) { ++updates; };
    // The Ok answer to the question below is what starts the update.
    ui.QueueAnswer(MessageResult::Ok);
    sheet_->ToggleConnection();
    EXPECT_FALSE(sheet_->UnitConnected());
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Not configurable.\nClick Ok to start a flash update.");
    EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Information);
    EXPECT_EQ(ui.Messages()[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(updates, 1);
}

TEST_F(SheetTest, UnknownProductIsDisconnectedWithItsMessage) {
    // Product 120 is not in the program's table, so connecting is refused with its own message.
    AddUsb(Spec(sim::Link::Usb, 120, "Future", 1));
    Open();
    List().setCurrentItem(List().topLevelItem(0));
    sheet_->ToggleConnection();
    EXPECT_FALSE(sheet_->UnitConnected());
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"Connection"}));
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back().text,
              "Can't connect to unknown device.\n\nPlease update the ZB/RV Configuration software.");
    // The window title returns to the bare program title.
    EXPECT_EQ(sheet_->windowTitle().toStdString(), "ZB/RV Configuration");
}

TEST_F(SheetTest, ChangedConfigurationTiedToAFileAsksBeforeDisconnecting) {
    ASSERT_NO_FATAL_FAILURE(ConnectFoyer());
    QTemporaryDir folder;
    const std::string path = folder.filePath("foyer.tci").toStdString();
    std::string proposed;
    // Checks that the dialog is a save dialog and records the proposed name, which is the unit's
    // name.
    sheet_->chooseFile = [&](bool save, const std::string& name) {
        EXPECT_TRUE(save);
        proposed = name;
        return path;
    };
    ASSERT_TRUE(sheet_->SaveConfigurationAs());
    EXPECT_EQ(proposed, "Foyer");
    EXPECT_EQ(sheet_->FilePath(), path);
    EXPECT_FALSE(sheet_->IsModified());
    // Once the configuration is tied to a file, the title leads with the file's base name,
    // "foyer", then the product name.
    EXPECT_EQ(sheet_->windowTitle().toStdString(), "foyer (" + ProductName(64, false) + ") - ZB/RV Configuration");

    sheet_->SetModified(true);
    // Cancel on the save question keeps the unit connected.
    ui.QueueAnswer(MessageResult::Cancel);
    sheet_->ToggleConnection();
    EXPECT_TRUE(sheet_->UnitConnected());
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back().text,
              "The configuration was changed.\nDo you want to save it to file\n" + path + " ?");
    EXPECT_EQ(ui.Messages().back().buttons, MessageButtons::YesNoCancel);

    // No disconnects without saving; the sheet also lets go of the file and clears the modified
    // flag.
    ui.QueueAnswer(MessageResult::No);
    sheet_->ToggleConnection();
    EXPECT_FALSE(sheet_->UnitConnected());
    EXPECT_TRUE(sheet_->FilePath().empty());
    EXPECT_FALSE(sheet_->IsModified());
}

// A LAN unit whose address settings were changed no longer answers where the link sends:
// the sheet lets it go at once, without offering to save what can no longer be read from it.
TEST_F(SheetTest, NewAddressOfALanUnitEndsTheConnection) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("foyer.tci").toStdString();
    CCfgEthBase* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectFoyerSavedTo(path, page));
    // Drops the messages of connecting and saving, so that only the address message is counted
    // below.
    ui.Clear();
    {
        // The runner stays in force only within this block, so the IP dialog is answered here and
        // no later dialog reaches it.
        const ScopedDialogRunner runner([](QDialog& dialog) {
            auto& ip = dynamic_cast<CCfgEthIp&>(dialog);
            ip.SetValues({false, 0xC0A80714u, 0xFFFFFF00u, 0});  // 192.168.7.20/24
            ip.OkButton()->click();
            // Returns the result the Ok click set on the dialog.
            return ip.result();
        });
        page->ChangeAddress();
    }
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The device will now be disconnected.\n\nPlease re-connect "
                                                       "the device\nusing the new IP configuration."});
    EXPECT_FALSE(sheet_->UnitConnected());
    // The device object itself is disconnected, not only the sheet's state.
    EXPECT_FALSE(sheet_->GetDevice().IsConnected());
    EXPECT_EQ(sheet_->PageCount(), 1);
    EXPECT_EQ(sheet_->ConfigureButton()->text().toStdString(), "&Configure");
    // The sheet no longer claims the file, so nothing later offers to save into it.
    EXPECT_TRUE(sheet_->FilePath().empty());
    EXPECT_FALSE(sheet_->IsModified());
    WaitForRefresh();
}

// A load that is refused leaves the sheet without a file: nothing later offers to overwrite
// the refused file with this unit's configuration.
TEST_F(SheetTest, RefusedLoadLeavesTheFileUnclaimed) {
    ASSERT_NO_FATAL_FAILURE(ConnectFoyer());
    QTemporaryDir folder;
    const std::string path = folder.filePath("other.tci").toStdString();
    // The head alone with no body: it passes the head check and fails the format check, which
    // gives the second message.
    const std::string head = std::string("ZB/RV Configuration File") + '\x1A';
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"not a configuration file", "Invalid file head in\n" + path},
        {head, "Invalid file format in\n" + path},
    };
    sheet_->chooseFile = [&](bool, const std::string&) { return path; };
    for (const Case& c : cases) {
        QFile file(QString::fromStdString(path));
        // Truncate makes the second case replace the first case's bytes.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        file.close();
        ui.Clear();
        // Yes is queued for a question the sheet may ask before loading; the refused file must
        // still leave the sheet without a file.
        ui.QueueAnswer(MessageResult::Yes);
        EXPECT_FALSE(sheet_->OpenConfiguration());
        // The last message is the refusal, with the path on its own line.
        EXPECT_EQ(MessageTexts().back(), c.message);
        EXPECT_TRUE(sheet_->FilePath().empty());
    }
    sheet_->SetModified(true);
    ui.Clear();
    // No save question appears even though the sheet is modified, because no file is tied to it.
    sheet_->ToggleConnection();
    EXPECT_FALSE(sheet_->UnitConnected());
    EXPECT_TRUE(ui.Messages().empty());
}

// Returns an empty vector when the file cannot be opened; the chars of QByteArray are converted to
// bytes.
std::vector<uint8_t> FileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// The file offset of m_System.timeSource: behind the 25-byte head, at byte 19 of the section
// the file's own table names.
size_t TimeSourceInFile(const std::vector<uint8_t>& file) {
    constexpr size_t kHead = 25;
    // Bytes 11 and 12 after the head are a little-endian section offset: 0x40 0x01 give 320, so
    // the field sits at 25 + 320 + 19 = 364.
    return kHead + (file.at(kHead + 11) | (file.at(kHead + 12) << 8)) + 19;
}

// File > Open with no unit: the file's pages, edited alone, saved back with only the field's
// bytes changed, compared with another file; connecting leaves it after asking to save.
TEST_F(SheetTest, FileOpenedWithoutAUnitIsEditedOffline) {
    ASSERT_NO_FATAL_FAILURE(ConnectFoyer());
    QTemporaryDir folder;
    const std::string path = folder.filePath("foyer.tci").toStdString();
    const std::string original = folder.filePath("original.tci").toStdString();
    std::string chosen = path;
    // Captures chosen by reference, so changing chosen later redirects what Open and Compare pick.
    sheet_->chooseFile = [&](bool, const std::string&) { return chosen; };
    ASSERT_TRUE(sheet_->SaveConfigurationAs());
    // Keeps a copy of the file as the unit saved it, to compare with after the offline edit.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), QString::fromStdString(original)));
    const std::vector<std::string> unitTabs = Tabs();
    sheet_->ToggleConnection();
    ASSERT_FALSE(sheet_->UnitConnected());
    WaitForRefresh();
    // Read after the disconnect, so it is the file exactly as saved.
    const std::vector<uint8_t> before = FileBytes(path);

    ASSERT_TRUE(sheet_->Action("Open")->isEnabled());
    // With no unit connected, Open loads the file offline; chooseFile supplies its path.
    sheet_->Action("Open")->trigger();
    ASSERT_TRUE(sheet_->IsOffline());
    EXPECT_EQ(Tabs(), unitTabs);
    EXPECT_EQ(sheet_->windowTitle().toStdString(), "foyer (" + ProductName(64, false) + ") - ZB/RV Configuration");
    // The button still offers Configure, because no unit is connected.
    EXPECT_EQ(sheet_->ConfigureButton()->text().toStdString(), "&Configure");
    EXPECT_FALSE(sheet_->ReloadButton()->isEnabled());
    for (const char* command : {"Save", "SaveAs", "Compare"}) EXPECT_TRUE(sheet_->Action(command)->isEnabled());
    EXPECT_FALSE(sheet_->IsModified());
    // Unit commands are not offered, and the tooltip says why.
    CPropertyPageCfg* system = sheet_->ConfigPage("CCfgSystem");
    ASSERT_GE(sheet_->PageIndex(system), 0);
    sheet_->SetActivePage(sheet_->PageIndex(system));
    QPushButton* reboot = nullptr;
    for (QPushButton* button : system->findChildren<QPushButton*>())
        if (button->text() == "&Reboot") reboot = button;
    ASSERT_NE(reboot, nullptr);
    EXPECT_FALSE(reboot->isEnabled());
    // The unit command stays visible but disabled, and its tooltip gives the offline reason.
    EXPECT_EQ(reboot->toolTip().toStdString(), kOfflineCommandTip);

    // The time source chosen on the source page: the image changes, the later pages follow.
    CPropertyPageCfg* source = sheet_->ConfigPage("CCfgSourceEthLtc");
    ASSERT_GE(sheet_->PageIndex(source), 0);
    sheet_->SetActivePage(sheet_->PageIndex(source));
    QRadioButton* ntp = nullptr;
    for (QRadioButton* button : source->BoundWidget("m_System.timeSource")->findChildren<QRadioButton*>())
        if (button->text() == "Ethernet: NTP") ntp = button;
    ASSERT_NE(ntp, nullptr);
    // Offline, the click changes only the in-memory image; the file on disk is checked next.
    ntp->click();
    EXPECT_TRUE(sheet_->IsModified());
    EXPECT_EQ(sheet_->GatherFacts().source, 4);
    ExpectPlannedPages();
    EXPECT_EQ(FileBytes(path), before);  // nothing on disk before Save

    ui.Clear();
    sheet_->Action("Save")->trigger();
    // gtest evaluates the streamed message only when the check fails, so front() is called only
    // when there is a message.
    EXPECT_TRUE(ui.Messages().empty()) << MessageTexts().front();
    EXPECT_FALSE(sheet_->IsModified());
    std::vector<uint8_t> after = FileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // The only byte Save may change is the time source; putting back its old value must make both
    // files equal.
    const size_t at = TimeSourceInFile(before);
    EXPECT_EQ(after[at], 4);
    after[at] = before[at];
    EXPECT_EQ(after, before);  // no other byte changed

    // Compared with the file as the unit saved it.
    chosen = original;
    std::string shown;
    {
        ScopedDialogRunner runner([&](QDialog& dialog) {
            // Reads the text of the dialog's "differences" control before answering, so that the
            // shown text can be checked as well as the returned lines.
            shown = dialog.findChild<QPlainTextEdit*>("differences")->toPlainText().toStdString();
            return int{QDialog::Accepted};
        });
        const std::vector<std::string> lines = sheet_->CompareWithFile();
        // One line per differing field: the path, this sheet's value with its caption, an arrow,
        // then the file's value with its caption.
        EXPECT_EQ(lines, std::vector<std::string>{"m_System.timeSource: 4 (Ethernet: NTP) -> 0 (LTC: KSB)"});
    }
    EXPECT_EQ(shown, "m_System.timeSource: 4 (Ethernet: NTP) -> 0 (LTC: KSB)");

    // A change, then Configure: the save question first; No leaves the file as saved.
    ntp->setChecked(false);
    sheet_->SetModified(true);
    // The list can be used offline, so the unit can be selected without disconnecting first.
    Select("Foyer");
    ui.QueueAnswer(MessageResult::No);
    sheet_->ToggleConnection();
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().front().text,
              "The configuration was changed.\nDo you want to save it to file\n" + path + " ?");
    EXPECT_FALSE(sheet_->IsOffline());
    EXPECT_TRUE(sheet_->UnitConnected());
    // No was answered, so the file still holds the 4 written by the earlier Save.
    EXPECT_EQ(FileBytes(path)[at], 4);
    sheet_->SetActivePage(sheet_->PageIndex(system));
    // The same button object is enabled again once a unit is connected.
    EXPECT_TRUE(reboot->isEnabled());
}

// Tools > Frame Trace: the exchanges of a connect in the chosen file, the choice kept.
TEST_F(SheetTest, FrameTraceFromTheMenu) {
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    Open();
    QTemporaryDir folder;
    const std::string path = folder.filePath("trace.txt").toStdString();
    // Replaces the trace file dialog, so the first trigger takes this path.
    sheet_->chooseTraceFile = [&](const std::string&) { return path; };
    QAction* trace = sheet_->Action("FrameTrace");
    ASSERT_TRUE(trace->isCheckable());
    trace->trigger();
    EXPECT_TRUE(platform::FrameTraceOn());
    EXPECT_TRUE(trace->isChecked());
    // Both the on state and the file are kept in the Diagnostics settings.
    EXPECT_EQ(settings_.GetInt("Diagnostics", "FrameTrace", 0), 1);
    EXPECT_EQ(settings_.GetString("Diagnostics", "FrameTraceFile", ""), path);
    Select("Foyer");
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected());
    // The second trigger turns the trace off, and the kept flag changes to 0.
    trace->trigger();
    EXPECT_FALSE(platform::FrameTraceOn());
    EXPECT_EQ(settings_.GetInt("Diagnostics", "FrameTrace", 1), 0);
    const std::vector<uint8_t> bytes = FileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    // Outgoing and incoming datagrams are both written with the unit's host text; "in" is padded
    // to the width of "out".
    EXPECT_NE(text.find(" out udp " + LanServer().HostText(0) + " "), std::string::npos) << text;
    EXPECT_NE(text.find(" in  udp " + LanServer().HostText(0) + " "), std::string::npos) << text;
}

TEST_F(SheetTest, ScanOptionsFromTheMenuRefreshWithTheNewValues) {
    AddUsb(Spec(sim::Link::Usb, 64, "Desk", 1));
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 2));
    Open();
    ASSERT_EQ(List().topLevelItemCount(), 2);
    // Not scoped: the runner stays in force for the rest of the test.
    ScopedDialogRunner runner([](QDialog& dialog) {
        // Unchecks USB scanning and sets recover, then applies.
        dialog.findChild<QCheckBox*>("scanUsb")->click();
        dialog.findChild<QCheckBox*>("recover")->click();
        dialog.findChild<QPushButton*>("apply")->click();
        return dialog.result();
    });
    sheet_->Action("ScanOptions")->trigger();
    EXPECT_TRUE(sheet_->RecoverFlag());
    // The new scan option is stored under the "Manual Hosts" group.
    EXPECT_EQ(settings_.GetInt("Manual Hosts", "ScanUsb", 1), 0);
    WaitForRefresh();
    // The refresh with USB off leaves only the LAN unit.
    ASSERT_EQ(List().topLevelItemCount(), 1);
    EXPECT_EQ(Row(0)[3], "Foyer");
}

TEST_F(SheetTest, ClosingStopsTheScanAndDisconnects) {
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    Open();
    Select("Foyer");
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected());
    sheet_->Connection().Refresh();  // refused while connected? it still must end before the close
    // Escape on the sheet closes it the way the close box does.
    QTest::keyClick(sheet_.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet_->isVisible());
    EXPECT_FALSE(sheet_->UnitConnected());
    // Closing must also end the scan that the Refresh above started.
    EXPECT_FALSE(sheet_->Connection().ScanRunning());
}

TEST_F(SheetTest, MenuEntriesFollowTheConnectionState) {
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    Open();
    // With nothing selected or connected, only the file-independent commands and Open are enabled.
    sheet_->UpdateMenuStates();
    for (const char* command : {"New", "Close", "Save", "SaveAs", "Compare", "Disconnect", "Configure"})
        EXPECT_FALSE(sheet_->Action(command)->isEnabled()) << command;
    // Open with no unit edits a configuration file alone.
    for (const char* command : {"Open", "Exit", "ScanOptions", "About", "FrameTrace"})
        EXPECT_TRUE(sheet_->Action(command)->isEnabled()) << command;
    EXPECT_EQ(sheet_->Action("Open")->text().toStdString(), "&Open...\tCtrl+O");
    // The menu texts must match exactly, the tab and the shortcut spelling included.
    EXPECT_EQ(sheet_->Action("ScanOptions")->text().toStdString(), "Scan O&ptions... \tCtrl-P");
    Select("Foyer");
    EXPECT_TRUE(sheet_->Action("Configure")->isEnabled());
    sheet_->ToggleConnection();
    for (const char* command : {"Open", "Save", "SaveAs", "Disconnect"})
        EXPECT_TRUE(sheet_->Action(command)->isEnabled()) << command;
    // New stays disabled while a unit is connected.
    EXPECT_FALSE(sheet_->Action("New")->isEnabled());
}

TEST_F(SheetTest, UsbRowShowsTheKsbNumberOfAKsbSource) {
    sim::UnitSpec unitSpec = Spec(sim::Link::Usb, 64, "Ksb", 1);
    unitSpec.usbProductString = "ZB/RV Display";
    AddUsb(unitSpec);
    {
        // The unit is set to "Ethernet: KSB" in group 9 before the program sees it.
        Device device(&UsbBus());
        // Enumerates the bus and opens the HID unit at index 0, outside any sheet.
        device.Port().Enumerate();
        ASSERT_TRUE(device.AttachHid(0));
        ASSERT_TRUE(device.Connect(false));
        const size_t system = Layout(SetupSection::System).imageOffset;
        const size_t ethernet = Layout(SetupSection::Ethernet).imageOffset;
        // Writes 5 at byte 19 of the System section, the time source, and 9 at byte 41 of the
        // Ethernet section.
        ASSERT_TRUE(device.SetParameter(5, 1, SetupSection::System, system + 19));
        ASSERT_TRUE(device.SetParameter(9, 1, SetupSection::Ethernet, ethernet + 41));
        // The test's device is let go and its port closed before the sheet is opened and scans the
        // bus.
        device.Disconnect();
        device.Port().CloseIfOpen();
    }
    Open();
    ASSERT_EQ(List().topLevelItemCount(), 1);
    // The row reads "KSB.9", which is UsbSourceText for source 5 with the 9 written above.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"USB", "ZB/RV Display", "KSB.9", "Ksb"}));
}

TEST_F(SheetTest, PasswordIsUsedButNeverStored) {
    settings_.SetString("Connection", "Password", "old secret");
    settings_.SetInt("Connection", "Group", 4);
    Open();
    CConnection& page = sheet_->Connection();
    // A clear-text password left by an older version is taken over and removed.
    EXPECT_EQ(page.PasswordEdit()->text().toStdString(), "old secret");
    // The code is derived from the migrated text as it would be from typed text.
    EXPECT_EQ(page.PasswordCode(), PasswordCode("old secret"));
    // The old key is gone, so reading it falls back to the default "none".
    EXPECT_EQ(settings_.GetString("Connection", "Password", "none"), "none");
    EXPECT_EQ(page.GroupBox()->currentText().toStdString(), "4");

    page.PasswordEdit()->clear();
    // Typing updates the code at once, and the key is not written back.
    QTest::keyClicks(page.PasswordEdit(), "zbrv");
    EXPECT_EQ(page.PasswordCode(), PasswordCode("zbrv"));
    const auto keys = settings_.Keys("Connection");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Password"), 0);

    page.GroupBox()->setCurrentText("12");
    // setCurrentText alone does not emit editingFinished, and the group is stored only when that
    // signal comes.
    emit page.GroupBox()->lineEdit()->editingFinished();
    EXPECT_EQ(settings_.GetInt("Connection", "Group", 0), 12);
    // The stored group is also added to the box's choices.
    EXPECT_GE(page.GroupBox()->findText("12"), 0);
}

TEST_F(SheetTest, StoredSentinelMeansNoPassword) {
    settings_.SetString("Connection", "Password", "DL Twvwjau Ecrzxttodn");
    Open();
    // This stored value gives an empty field and a code of 0, the same as no password.
    EXPECT_TRUE(sheet_->Connection().PasswordEdit()->text().isEmpty());
    EXPECT_EQ(sheet_->Connection().PasswordCode(), 0u);
}

// A protected unit listed with its right password, then configured after another password
// was typed: a unit that ignores wrong codes is asked only for its info answer, and the
// connect ends at once with the password message. With the right password it connects.
TEST_F(SheetTest, PasswordChangedAfterTheListingIsCheckedBeforeConnecting) {
    sim::UnitSpec unitSpec = Spec(sim::Link::Lan, 64, "Foyer", 1);
    unitSpec.password = "secret";
    // The unit ignores requests that carry a wrong code instead of answering them.
    unitSpec.faults.ignoreWrongPassword = true;
    const std::shared_ptr<sim::Unit> unit = AddLan(unitSpec);
    // The stored password is taken over at start, so the listing runs with the right code.
    settings_.SetString("Connection", "Password", "secret");
    Open();
    Select("Foyer");
    CConnection& page = sheet_->Connection();
    page.PasswordEdit()->clear();
    QTest::keyClicks(page.PasswordEdit(), "guess");
    // Clears the requests of the listing, so only the connect's requests are checked.
    unit->ClearRequests();
    ui.Clear();
    sheet_->ToggleConnection();
    EXPECT_FALSE(sheet_->UnitConnected());
    ASSERT_FALSE(MessageTexts().empty());
    EXPECT_NE(MessageTexts()[0].find(kProtectedUnitText), std::string::npos) << MessageTexts()[0];
    const std::vector<sim::LoggedRequest> requests = unit->Requests();
    EXPECT_FALSE(requests.empty());
    // Every request the connect sent is an info request; nothing beyond it reaches the unit.
    for (const sim::LoggedRequest& request : requests) EXPECT_EQ(request.packetType, kPacketInfo);
    // A failed connect is followed by a scan, which must end before the list is used again.
    WaitForRefresh();

    page.PasswordEdit()->clear();
    QTest::keyClicks(page.PasswordEdit(), "secret");
    // The refresh puts the new code in force for the list before connecting.
    page.Refresh();
    WaitForRefresh();
    ui.Clear();
    Select("Foyer");
    sheet_->ToggleConnection();
    EXPECT_TRUE(sheet_->UnitConnected()) << (MessageTexts().empty() ? "" : MessageTexts()[0]);
}

// A protected unit answers requests with a wrong password code with the protected packet
// type, or (true) ignores them.
class SheetPasswordTest : public SheetTest, public ::testing::WithParamInterface<bool> {};

// The unit's password changed from the System page; then a refresh of the Connection page
// put the code typed there back in force, which the unit no longer takes. Going back to the
// page asks only for the unit's info answer and ends at once with the password message;
// Reload Page then sends nothing. The operator types the new password and connects again.
TEST_P(SheetPasswordTest, ReloadWithACodeTheUnitNoLongerTakesFailsAtOnce) {
    sim::UnitSpec unitSpec = Spec(sim::Link::Lan, 64, "Foyer", 1);
    unitSpec.password = "secret";
    unitSpec.faults.ignoreWrongPassword = GetParam();
    const std::shared_ptr<sim::Unit> unit = AddLan(unitSpec);
    settings_.SetString("Connection", "Password", "secret");
    // The rig opens every page of the unit only with its own code.
    struct RestoredCode {
        uint32_t code = GlobalPasswordCode();
        ~RestoredCode() { SetGlobalPasswordCode(code); }
    } restored;
    SetGlobalPasswordCode(PasswordCode("secret"));
    Open();
    Select("Foyer");
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected()) << (MessageTexts().empty() ? "" : MessageTexts()[0]);
    auto* system = dynamic_cast<CCfgSystem*>(sheet_->ConfigPage("CCfgSystem"));
    ASSERT_NE(system, nullptr);
    sheet_->SetActivePage(sheet_->PageIndex(system));
    {
        // Types the same new password twice and accepts, as the operator would.
        const ScopedDialogRunner runner([](QDialog& dialog) {
            auto& enter = dynamic_cast<CEnterPasswordDialog&>(dialog);
            enter.PasswordEdit()->setText("other");
            enter.RepeatEdit()->setText("other");
            return static_cast<int>(QDialog::Accepted);
        });
        system->ChangePasswordButton()->click();
    }
    ASSERT_TRUE(MessageTexts().empty()) << MessageTexts()[0];
    // The unit now holds the code of "other".
    ASSERT_EQ(unit->State().passwordCode, PasswordCode("other"));
    // The new code reaches the unit.
    sheet_->ReloadButton()->click();
    EXPECT_TRUE(MessageTexts().empty()) << MessageTexts()[0];
    EXPECT_TRUE(system->isEnabled());

    // Back on the Connection page, F5 refreshes; the refresh puts the typed "secret" code back in
    // force, which the unit no longer takes.
    sheet_->SetActivePage(0);
    QTest::keyClick(sheet_.get(), Qt::Key_F5);
    WaitForRefresh();
    ASSERT_EQ(GlobalPasswordCode(), PasswordCode("secret"));
    // Waiting out a unit that ignores the code would take six answer waits (3 s).
    const auto refusedAtOnce = [&](const std::function<void()>& action, bool infoAsked) {
        ui.Clear();
        unit->ClearRequests();
        QElapsedTimer timer;
        timer.start();
        action();
        EXPECT_LT(timer.elapsed(), 1500);
        ASSERT_EQ(MessageTexts().size(), 1u) << ::testing::PrintToString(MessageTexts());
        EXPECT_NE(MessageTexts()[0].find(kProtectedUnitText), std::string::npos) << MessageTexts()[0];
        const std::vector<sim::LoggedRequest> requests = unit->Requests();
        EXPECT_EQ(requests.empty(), !infoAsked);
        for (const sim::LoggedRequest& request : requests) EXPECT_EQ(request.packetType, kPacketInfo);
        EXPECT_FALSE(system->isEnabled());
        EXPECT_TRUE(sheet_->UnitConnected());
    };
    {
        SCOPED_TRACE("page shown again");
        // Showing the page again asks the unit for its info answer first.
        refusedAtOnce([&] { sheet_->SetActivePage(sheet_->PageIndex(system)); }, true);
    }
    {
        SCOPED_TRACE("Reload Page");
        // Reload Page then sends nothing, so no request is logged.
        refusedAtOnce([&] { sheet_->ReloadButton()->click(); }, false);
    }

    ui.Clear();
    sheet_->ToggleConnection();
    ASSERT_FALSE(sheet_->UnitConnected());
    WaitForRefresh();
    CConnection& page = sheet_->Connection();
    page.PasswordEdit()->clear();
    // Types the unit's new password; the refresh puts it in force before the connect.
    QTest::keyClicks(page.PasswordEdit(), "other");
    page.Refresh();
    WaitForRefresh();
    Select("Foyer");
    sheet_->ToggleConnection();
    EXPECT_TRUE(sheet_->UnitConnected()) << (MessageTexts().empty() ? "" : MessageTexts()[0]);
}

// Names the two cases by how the unit treats a wrong code.
INSTANTIATE_TEST_SUITE_P(ProtectedUnit, SheetPasswordTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "IgnoresWrongCode" : "AnswersProtected";
                         });

TEST_F(SheetTest, IndicatorFallsOnRefreshAndRisesWhenTheListIsComplete) {
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    Open();
    QProgressBar* indicator = sheet_->Connection().Indicator();
    sheet_->Connection().Refresh();
    // The button is disabled as soon as a refresh starts.
    EXPECT_FALSE(sheet_->Connection().RefreshButton()->isEnabled());
    WaitForRefresh();
    // The indicator fills to 20 of 20 only once the list is complete, which may come just after
    // the scan ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->maximum() == 20 && indicator->value() == 20; }, 5000));
    EXPECT_TRUE(sheet_->Connection().RefreshButton()->isEnabled());
}

TEST_F(SheetTest, RebuildFromTheActivePageNeverAddsAPageTwice) {
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    // With the System page off, the source page is the third tab, at index 2.
    settings_.SetInt("Functions", "System", 0);
    Open();
    Select("Foyer");
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected());
    CPropertyPageCfg* source = sheet_->ConfigPage("CCfgSourceEthLtc");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(sheet_->PageIndex(source), 2);
    const std::vector<std::string> before = Tabs();
    sheet_->SetActivePage(2);
    // Rebuilding from the active page must not add the active page again; the tabs and the active
    // page stay the same.
    sheet_->RebuildPagesAfterActive();
    EXPECT_EQ(Tabs(), before);
    EXPECT_EQ(sheet_->ActivePage(), source);
}

TEST_F(SheetTest, F5RefreshesOnlyOnTheConnectionPage) {
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 1));
    Open();
    // FillCount rises with each fill of the list, so a higher count shows that the key did
    // refresh.
    const int fills = sheet_->Connection().FillCount();
    QTest::keyClick(sheet_.get(), Qt::Key_F5);
    // F5 on the Connection page starts the scan at once.
    EXPECT_TRUE(sheet_->Connection().ScanRunning());
    WaitForRefresh();
    EXPECT_GT(sheet_->Connection().FillCount(), fills);

    Select("Foyer");
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected());
    sheet_->SetActivePage(1);
    QTest::keyClick(sheet_.get(), Qt::Key_F5);
    // On a configuration page F5 starts no scan.
    EXPECT_FALSE(sheet_->Connection().ScanRunning());
}

TEST_F(SheetTest, FlashUpdateNeedsAUsbRowOrAnEthernetUnitFrom207On) {
    sim::UnitSpec older = Spec(sim::Link::Lan, 64, "Older", 1);
    // Older firmware leaves the action disabled for its row; Newer uses the spec's default
    // firmware.
    older.firmware = 0x0128;  // 1.40
    AddLan(older);
    AddLan(Spec(sim::Link::Lan, 64, "Newer", 2));  // 3.17
    AddUsb(Spec(sim::Link::Usb, 64, "Desk", 3));
    Open();
    QAction* update = sheet_->Action("FlashUpdate");
    Select("Older");
    EXPECT_FALSE(update->isEnabled());
    Select("Newer");
    EXPECT_TRUE(update->isEnabled());
    Select("Desk");
    EXPECT_TRUE(update->isEnabled());

    // The update asks for its file through the dialog runner; cancelled, nothing is sent.
    int dialogs = 0;
    // The update asks for its file through this runner; Rejected cancels it.
    ScopedDialogRunner runner([&](QDialog&) {
        ++dialogs;
        return static_cast<int>(QDialog::Rejected);
    });
    update->trigger();
    EXPECT_EQ(dialogs, 1);
    // The sheet is enabled again after the cancelled update.
    EXPECT_TRUE(sheet_->isEnabled());
    EXPECT_FALSE(sheet_->UnitConnected());
}

TEST_F(SheetTest, KsbSetupAssignsAGroupToTheSelectedDisplays) {
    sim::UnitSpec display = Spec(sim::Link::Lan, 64, "Foyer", 1);
    display.info.push_back({"GROUP", "2"});
    auto foyer = AddLan(display);
    sim::UnitSpec master = Spec(sim::Link::Lan, 26, "Master", 2);
    // mode 1 makes this unit the master, which assign operations skip.
    master.mode = 1;
    auto masterUnit = AddLan(master);
    Open();
    sheet_->Action("KsbSetup")->trigger();
    auto* window = sheet_->findChild<CKsbSystemDialog*>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->ScanRunning() && window->Table()->topLevelItemCount() == 2; }, 10000));
    EXPECT_TRUE(window->isVisible());

    // Only the master selected: nothing to send.
    for (int i = 0; i < 2; ++i)
        window->Table()->topLevelItem(i)->setSelected(window->Rows().Rows()[static_cast<size_t>(i)].unit.ModeByte() ==
                                                      1);
    window->Run(UnitOperation::AssignGroup);
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back().text, "Please select at least one KSB display.");

    window->Table()->selectAll();
    // Answers only the group picker with 9; any other dialog is rejected.
    ScopedDialogRunner runner([](QDialog& dialog) {
        auto* pick = qobject_cast<CPickGroupDialog*>(&dialog);
        if (!pick) return static_cast<int>(QDialog::Rejected);
        pick->GroupEdit()->setText("9");
        return static_cast<int>(QDialog::Accepted);
    });
    ui.Clear();
    window->Run(UnitOperation::AssignGroup);
    // The note about excluded units comes first, then the confirmation naming the group.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "Note: Some of the selected devices are excluded\nfrom this request, because they "
                                  "are either master\ndevices or they are password protected.",
                                  "Set Group 9 for selected Devices?"}));
    // The group reaches the display unit without blocking the test, so the test polls for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return foyer->State().group == "9"; }, 5000));
    // The master keeps its group.
    EXPECT_NE(masterUnit->State().group, "9");
}

TEST_F(SheetTest, ConnectionListSortsByAnyColumnAndKeepsEachRowsUnit) {
    // These names sort differently by plain text and by numbers within text, so the order shows
    // which one the column uses.
    for (const auto& [name, macByte] : {std::pair{"Lobby", 1}, {"Atrium", 2}, {"Studio 10", 3}, {"Studio 9", 4}})
        AddLan(Spec(sim::Link::Lan, 64, name, static_cast<uint8_t>(macByte)));
    Open();
    ASSERT_EQ(List().topLevelItemCount(), 4);
    const auto names = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < List().topLevelItemCount(); ++row) shown.push_back(Row(row)[3]);
        return shown;
    };
    const std::vector<std::string> listOrder = names();
    QHeaderView* header = List().header();
    // The middle of column 3's header section, in header viewport coordinates.
    const QPoint at(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    // The names sort with number parts taken as numbers: "Studio 9" comes before "Studio 10".
    EXPECT_EQ(names(), (std::vector<std::string>{"Atrium", "Lobby", "Studio 9", "Studio 10"}));
    Select("Studio 9");
    DeviceInfo unit;
    // The selected row still gives its own unit after sorting.
    ASSERT_TRUE(sheet_->Connection().GetSelectedUnit(unit));
    EXPECT_EQ(unit.Info("SYSNAME"), "Studio 9");
    // A refresh keeps the chosen order and the selection.
    sheet_->Connection().Refresh();
    WaitForRefresh();
    EXPECT_EQ(names(), (std::vector<std::string>{"Atrium", "Lobby", "Studio 9", "Studio 10"}));
    ASSERT_TRUE(sheet_->Connection().GetSelectedUnit(unit));
    EXPECT_EQ(unit.Info("SYSNAME"), "Studio 9");
    // Two clicks apart, so that they are no double click.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    // The third click restores the order in which the list was filled.
    EXPECT_EQ(names(), listOrder) << "a third click gives the list's own order back";
    ASSERT_TRUE(sheet_->Connection().GetSelectedUnit(unit));
    EXPECT_EQ(unit.Info("SYSNAME"), "Studio 9");
}

// The KSB window with display units 1..count (group 2 for odd, 3 for even MAC bytes),
// filled from one refresh.
class KsbWindowTest : public SheetTest {
protected:
    CKsbSystemDialog& OpenWindow(int count) {
        for (int i = 1; i <= count; ++i) {
            // units_[i - 1] holds the unit with MAC byte i.
            sim::UnitSpec display = Spec(sim::Link::Lan, 64, "Display " + std::to_string(i), static_cast<uint8_t>(i));
            display.info.push_back({"GROUP", i % 2 ? "2" : "3"});
            units_.push_back(AddLan(display));
        }
        Open();
        sheet_->Action("KsbSetup")->trigger();
        window_ = sheet_->findChild<CKsbSystemDialog*>();
        EXPECT_NE(window_, nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !window_->ScanRunning() && window_->Table()->topLevelItemCount() == count; }, 10000));
        return *window_;
    }

    // The MAC's last byte of each row the table shows, top to bottom.
    std::vector<int> Shown() {
        std::vector<int> bytes;
        QTreeWidget* table = window_->Table();
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            if (table->topLevelItem(i)->isHidden()) continue;
            // The third space-separated field of the ID column, read as hex: "0B" gives 11.
            bytes.push_back(table->topLevelItem(i)->text(0).section(' ', 2).toInt(nullptr, 16));
        }
        return bytes;
    }

    // The MAC's last byte of each selected row the table shows, top to bottom.
    std::vector<int> Selected() {
        std::vector<int> bytes;
        QTreeWidget* table = window_->Table();
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = table->topLevelItem(i);
            // Hidden rows are skipped, so filtered-out rows count as not shown even when selected.
            if (!item->isHidden() && item->isSelected())
                bytes.push_back(item->text(0).section(' ', 2).toInt(nullptr, 16));
        }
        return bytes;
    }

    void ClickHeader(int column) {
        QHeaderView* header = window_->Table()->header();
        // The middle of the column's header section.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    void WaitForOperation() {
        // Allows up to 20 s, since an operation walks the units one by one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->OperationRunning(); }, 20000));
    }

    std::vector<std::shared_ptr<sim::Unit>> units_;
    CKsbSystemDialog* window_ = nullptr;
};

TEST_F(KsbWindowTest, HeadersSortAndTheGroupFilterNarrowsAtOnce) {
    CKsbSystemDialog& window = OpenWindow(11);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << "MAC order by default";

    // "IP" holds 127.0.0.2 ... 127.0.0.12: numbers sort as numbers.
    int ipColumn = -1;
    for (int column = 0; column < window.Table()->columnCount(); ++column)
        if (window.Table()->headerItem()->text(column) == "IP") ipColumn = column;
    ASSERT_GE(ipColumn, 0);
    ClickHeader(ipColumn);
    // The first click sorts the IP column ascending, which here equals the MAC order.
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // Waits out the double-click interval so the second click counts as a separate click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ClickHeader(ipColumn);
    // The second click reverses the order.
    EXPECT_EQ(Shown(), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    // The filter narrows the table without a refresh, and an operation takes only what it shows.
    window.GroupBox()->setCurrentText("3");
    // Group 3 holds the even MAC bytes, shown in the current descending order.
    EXPECT_EQ(Shown(), (std::vector<int>{10, 8, 6, 4, 2}));
    window.Table()->selectAll();
    window.Run(UnitOperation::IdentStart);
    WaitForOperation();
    // units_[i] has MAC byte i + 1, so odd i are the group 3 units the filter showed.
    for (size_t i = 0; i < units_.size(); ++i)
        EXPECT_EQ(units_[i]->State().identifying, i % 2 == 1) << "unit " << i + 1;
    window.GroupBox()->setCurrentText("<all>");
    EXPECT_EQ(Shown().size(), 11u);

    // The operations are on a button as well, named for screen readers.
    QPushButton* options = window.OptionsButton();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->accessibleName(), "Options");
    ASSERT_NE(options->menu(), nullptr);
    QStringList names;
    // The menu actions are found by object name, and those with none are skipped.
    for (QAction* action : options->menu()->findChildren<QAction*>())
        if (!action->objectName().isEmpty()) names << action->objectName();
    for (const char* name : {"ksbIdentStart", "ksbIdentStop", "ksbReboot", "ksbAssignGroup", "ksbSetPassword"})
        EXPECT_TRUE(names.contains(name)) << name;
}

// The table is filled again on every filter change and after the scan that follows an
// operation; the rows keep their selection by unit, and the operations reach exactly the
// selected units. A row the filter hides leaves the selection: widening the filter again
// selects nothing the operator cannot see now.
TEST_F(KsbWindowTest, RefillsKeepTheSelectedUnits) {
    CKsbSystemDialog& window = OpenWindow(6);
    QTreeWidget* table = window.Table();
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        const int byte = table->topLevelItem(i)->text(0).section(' ', 2).toInt(nullptr, 16);
        table->topLevelItem(i)->setSelected(byte == 2 || byte == 3 || byte == 5);
    }
    // The click refills the table; both the row count and the selection must hold.
    QTest::mouseClick(window.MasterBox(), Qt::LeftButton);
    ASSERT_EQ(table->topLevelItemCount(), 6);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 5}));
    ClickHeader(0);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ClickHeader(0);
    // Sorting descending keeps the same units selected, listed in the new order.
    EXPECT_EQ(Selected(), (std::vector<int>{5, 3, 2}));

    ScopedDialogRunner runner([](QDialog& dialog) {
        auto* pick = qobject_cast<CPickGroupDialog*>(&dialog);
        if (!pick) return static_cast<int>(QDialog::Rejected);
        pick->GroupEdit()->setText("7");
        return static_cast<int>(QDialog::Accepted);
    });
    window.Run(UnitOperation::AssignGroup);
    WaitForOperation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.ScanRunning(); }, 10000));
    // A short wait after the scan ends, before the selection is read.
    QTest::qWait(50);
    for (size_t i = 0; i < units_.size(); ++i)
        EXPECT_EQ(units_[i]->State().group == "7", i == 1 || i == 2 || i == 4) << "unit " << i + 1;
    EXPECT_EQ(Selected(), (std::vector<int>{5, 3, 2})) << "after the scan that follows the operation";

    window.GroupBox()->setCurrentText("3");
    // Of the selected rows, only byte 2 remains shown under filter 3.
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    window.GroupBox()->setCurrentText("<all>");
    // Widening the filter again does not reselect 3 and 5.
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    window.Run(UnitOperation::IdentStart);
    WaitForOperation();
    // Only the unit with byte 2, index 1, is reached.
    for (size_t i = 0; i < units_.size(); ++i) EXPECT_EQ(units_[i]->State().identifying, i == 1) << "unit " << i + 1;
}

TEST_F(KsbWindowTest, ASilentUnitStopsTheOperationNamingItAndTheRestMayFollow) {
    CKsbSystemDialog& window = OpenWindow(5);
    sim::Faults mute;
    mute.dropAll = true;
    // units_[1] is the LAN unit with MAC byte 2, the "025A42100202" named in the message.
    units_[1]->SetFaults(mute);
    window.Table()->selectAll();

    ui.Clear();
    // No to the go-on question stops after the silent unit.
    ui.QueueAnswer(MessageResult::No);
    window.Run(UnitOperation::IdentStart);
    // Checked right after Run returns, which shows that Run returned before the operation
    // finished.
    EXPECT_TRUE(window.OperationRunning()) << "the operation runs off the window's thread";
    WaitForOperation();
    ASSERT_EQ(ui.Messages().size(), 1u);
    const std::string text = ui.Messages()[0].text;
    // rfind at position 0 is a starts-with test.
    EXPECT_EQ(text.rfind("Error:\n", 0), 0u) << text;
    EXPECT_NE(text.find("Unit 025A42100202 (" + LanServer().HostText(1) +
                        ") did not take the command.\n"
                        "3 selected units were not reached.\n\nGo on with the remaining units?"),
              std::string::npos)
        << text;
    // The unit before the silent one was already reached.
    EXPECT_TRUE(units_[0]->State().identifying);
    for (size_t i = 2; i < 5; ++i) EXPECT_FALSE(units_[i]->State().identifying) << i;

    ui.Clear();
    ui.QueueAnswer(MessageResult::Yes);
    // The second run meets the same silent unit; Yes goes on with the units after it.
    window.Run(UnitOperation::IdentStart);
    WaitForOperation();
    // The second run also shows exactly one message.
    EXPECT_EQ(ui.Messages().size(), 1u);
    for (size_t i = 2; i < 5; ++i) EXPECT_TRUE(units_[i]->State().identifying) << i;
}

TEST_F(KsbWindowTest, CancelLeavesTheRemainingUnitsAlone) {
    CKsbSystemDialog& window = OpenWindow(6);
    sim::Faults slow;
    // 150 ms per answer keeps the operation running long enough to cancel it.
    slow.delayMs = 150;
    for (auto& unit : units_) unit->SetFaults(slow);
    window.Table()->selectAll();
    ui.Clear();
    window.Run(UnitOperation::IdentStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return units_[0]->State().identifying; }, 5000));
    EXPECT_TRUE(window.Progress()->isVisible());
    EXPECT_EQ(window.Progress()->maximum(), 6);
    // The progress dialog's only push button is its cancel button.
    QPushButton* cancel = window.Progress()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    WaitForOperation();
    EXPECT_FALSE(window.Progress()->isVisible());
    // A cancel shows no error message.
    EXPECT_TRUE(ui.Messages().empty());
    // The last two units were not reached before the cancel.
    EXPECT_FALSE(units_[5]->State().identifying);
    EXPECT_FALSE(units_[4]->State().identifying);
}

// The file offset of a field: behind the 25-byte head, in the section the file's own table
// names.
size_t FieldInFile(const std::vector<uint8_t>& file, const std::string& path) {
    constexpr size_t kHead = 25;
    const std::optional<FieldRef> field = FindField(path);
    EXPECT_TRUE(field) << path;
    if (!field) return 0;
    // tableEntry is the byte of the head's table that holds the section's little-endian offset:
    // entry bytes 0x40 0x01 and offset 19 give 25 + 320 + 19 = 364.
    return kHead + (file.at(kHead + field->tableEntry) | (file.at(kHead + field->tableEntry + 1) << 8)) +
           field->offsetInSection;
}

// After a USB and a LAN unit were connected and let go, the sheet reaches no unit: a file
// edited alone on several pages sends nothing to either, and Save changes only the edited
// fields' bytes.
TEST_F(SheetTest, FileEditedAfterDisconnectReachesNoUnit) {
    auto desk = AddUsb(Spec(sim::Link::Usb, 64, "Desk", 1));
    auto foyer = AddLan(Spec(sim::Link::Lan, 64, "Foyer", 2));
    Open();
    QTemporaryDir folder;
    const std::string path = folder.filePath("foyer.tci").toStdString();
    sheet_->chooseFile = [&](bool, const std::string&) { return path; };
    // Connects each unit in turn; only Foyer's configuration is saved.
    for (const std::string name : {"Desk", "Foyer"}) {
        Select(name);
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected()) << name;
        if (name == "Foyer") {
            ASSERT_TRUE(sheet_->SaveConfigurationAs());
            // The scan after the disconnect asks no unit either.
            ScanOptions quiet;
            quiet.scanUsb = false;
            // Stored before Foyer's disconnect, so the scan after it asks no unit.
            quiet.doBroadcast = false;
            StoreScanOptions(settings_, quiet);
            // Cleared after the last connected requests, so any later request shows traffic from
            // the offline edit.
            desk->ClearRequests();
            foyer->ClearRequests();
        }
        sheet_->ToggleConnection();
        ASSERT_FALSE(sheet_->UnitConnected()) << name;
        WaitForRefresh();
    }
    const std::vector<uint8_t> before = FileBytes(path);

    ui.Clear();
    sheet_->Action("Open")->trigger();
    ASSERT_TRUE(sheet_->IsOffline());
    // Activates the page of the given class and returns it.
    const auto show = [&](const char* pageClass) {
        CPropertyPageCfg* page = sheet_->ConfigPage(pageClass);
        EXPECT_GE(sheet_->PageIndex(page), 0) << pageClass;
        sheet_->SetActivePage(sheet_->PageIndex(page));
        return page;
    };
    CPropertyPageCfg* source = show("CCfgSourceEthLtc");
    QRadioButton* ntp = nullptr;
    for (QRadioButton* button : source->BoundWidget("m_System.timeSource")->findChildren<QRadioButton*>())
        if (button->text() == "Ethernet: NTP") ntp = button;
    ASSERT_NE(ntp, nullptr);
    ntp->click();
    auto* name = qobject_cast<QLineEdit*>(show("CCfgSystem")->BoundWidget("m_System.name"));
    ASSERT_NE(name, nullptr);
    name->setText("Lobby");
    // setText alone does not emit editingFinished, which is the signal that stores the name.
    emit name->editingFinished();
    // Bits(0, 3) selects the spin box bound to the low four bits of the byte.
    auto* digits = qobject_cast<QSpinBox*>(show("CCfgDisplay")->BoundWidget("m_Display.disp[m_Idx].f1.b", Bits(0, 3)));
    ASSERT_NE(digits, nullptr);
    // Picks a value different from the current one: 3, or 4 when it is already 3.
    const int brightness = digits->value() == 3 ? 4 : 3;
    digits->setValue(brightness);
    EXPECT_TRUE(sheet_->IsModified());
    sheet_->Action("Save")->trigger();
    EXPECT_TRUE(ui.Messages().empty()) << MessageTexts().front();

    EXPECT_TRUE(desk->Requests().empty());
    EXPECT_TRUE(foyer->Requests().empty());
    std::vector<uint8_t> expected = before;
    expected.at(FieldInFile(before, "m_System.timeSource")) = 4;
    size_t nameAt = FieldInFile(before, "m_System.name");
    // The name's bytes followed by its terminating zero.
    for (char c : std::string("Lobby")) expected.at(nameAt++) = static_cast<uint8_t>(c);
    expected.at(nameAt) = 0;
    uint8_t& f1 = expected.at(FieldInFile(before, "m_Display.disp[0].f1.b"));
    // Only the low four bits change: 0xA2 with brightness 4 gives 0xA4.
    f1 = static_cast<uint8_t>((f1 & 0xF0) | brightness);
    EXPECT_EQ(FileBytes(path), expected);
}

// The digits brightness control of the first display page, shown.
QSpinBox* ShowDigits(CMainSheet& sheet) {
    // The page stays in the sheet between connections, so the same control is returned each time.
    CPropertyPageCfg* display = sheet.ConfigPage("CCfgDisplay");
    EXPECT_GE(sheet.PageIndex(display), 0);
    sheet.SetActivePage(sheet.PageIndex(display));
    // Null when the bound control is not a spin box.
    return qobject_cast<QSpinBox*>(display->BoundWidget("m_Display.disp[m_Idx].f1.b", Bits(0, 3)));
}

// File > Open into a connected unit: the page in view shows what the unit holds afterwards,
// over either link.
TEST_F(SheetTest, FileLoadedIntoTheUnitShowsOnTheVisiblePage) {
    AddUsb(Spec(sim::Link::Usb, 64, "Desk", 1));
    AddLan(Spec(sim::Link::Lan, 64, "Foyer", 2));
    Open();
    QTemporaryDir folder;
    for (const std::string name : {"Desk", "Foyer"}) {
        const std::string path = folder.filePath(QString::fromStdString(name + ".tci")).toStdString();
        // Each unit saves to its own file, Desk.tci or Foyer.tci.
        sheet_->chooseFile = [&](bool, const std::string&) { return path; };
        Select(name);
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected()) << name;
        CPropertyPageCfg* general = sheet_->ConfigPage("CCfgGeneral");
        sheet_->SetActivePage(sheet_->PageIndex(general));
        auto* profile = qobject_cast<QLineEdit*>(general->BoundWidget("m_Head.profile.name"));
        ASSERT_NE(profile, nullptr);
        profile->setText("Saved");
        emit profile->editingFinished();
        ASSERT_TRUE(sheet_->SaveConfigurationAs());
        // The change after the save makes the unit differ from the file.
        profile->setText("Later");
        emit profile->editingFinished();

        ui.Clear();
        ui.QueueAnswer(MessageResult::No);   // the change is not saved to the file
        ui.QueueAnswer(MessageResult::Yes);  // the file replaces the unit's configuration
        // The unit takes the file's configuration, and the active page shows the saved name.
        ASSERT_TRUE(sheet_->OpenConfiguration()) << MessageTexts().back();
        EXPECT_EQ(sheet_->ActivePage(), general) << name;
        EXPECT_EQ(profile->text().toStdString(), "Saved") << name;
        sheet_->ToggleConnection();
        ASSERT_FALSE(sheet_->UnitConnected()) << name;
        WaitForRefresh();
    }
}

// A page whose read fails shows nothing of the unit shown before it: its controls are off
// and empty until a read succeeds.
TEST_F(SheetTest, PageWhoseReadFailedShowsNoEarlierValues) {
    auto desk = AddUsb(Spec(sim::Link::Usb, 64, "Desk", 1));
    auto foyer = AddLan(Spec(sim::Link::Lan, 64, "Foyer", 2));
    Open();
    struct Case {
        const char* shown;
        const char* failing;
        sim::Unit* unit;
    };
    // Each unit is shown first, then the other one goes silent.
    const Case cases[] = {{"Desk", "Foyer", foyer.get()}, {"Foyer", "Desk", desk.get()}};
    int brightness = 2;
    for (const Case& c : cases) {
        Select(c.shown);
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected()) << c.shown;
        QSpinBox* digits = ShowDigits(*sheet_);
        ASSERT_NE(digits, nullptr);
        // Sets 3 in the first case and 4 in the second, so that values left from the earlier unit
        // are visible.
        digits->setValue(++brightness);
        sheet_->ToggleConnection();
        WaitForRefresh();

        Select(c.failing);
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected()) << c.failing;
        sim::Faults silent;
        silent.dropAll = true;
        c.unit->SetFaults(silent);
        // The same spin box object serves both connections, so old values could remain in it.
        ASSERT_EQ(ShowDigits(*sheet_), digits);
        EXPECT_FALSE(digits->isEnabled()) << c.failing;
        // The failed read leaves the control disabled and blank.
        EXPECT_EQ(digits->text().toStdString(), "") << c.failing;

        // Once the unit answers again, Reload Page shows its values.
        c.unit->SetFaults({});
        sheet_->ReloadButton()->click();
        EXPECT_TRUE(digits->isEnabled()) << c.failing;
        const std::vector<uint8_t> f1 = test::UnitFieldBytes(*c.unit, *FindField("m_Display.disp[0].f1.b"));
        ASSERT_EQ(f1.size(), 1u);
        // The control shows the low four bits of the unit's byte: 0x23 gives 3.
        EXPECT_EQ(digits->value(), f1[0] & 0x0F) << c.failing;
        EXPECT_EQ(digits->text().toStdString(), std::to_string(digits->value()));
        sheet_->ToggleConnection();
        WaitForRefresh();
    }
}

// Compare with File reads the unit first (with progress), names both sides and shows the
// captions of a listed value beside its number.
TEST_F(SheetTest, CompareReadsTheUnitFirstAndNamesBothSides) {
    auto desk = AddUsb(Spec(sim::Link::Usb, 64, "Desk", 1));
    auto foyer = AddLan(Spec(sim::Link::Lan, 64, "Foyer", 2));
    Open();
    QTemporaryDir folder;
    struct Case {
        const char* name;
        sim::Unit* unit;
        std::string side;
    };
    // Both files hold time source 0.
    const Case cases[] = {{"Desk", desk.get(), "Desk (USB)"},
                          {"Foyer", foyer.get(), "Foyer (" + LanServer().HostText(0) + ")"}};
    for (const Case& c : cases) {
        const std::string path = folder.filePath(QString(c.name) + ".tci").toStdString();
        sheet_->chooseFile = [&](bool, const std::string&) { return path; };
        Select(c.name);
        sheet_->ToggleConnection();
        ASSERT_TRUE(sheet_->UnitConnected()) << c.name;
        ASSERT_TRUE(sheet_->SaveConfigurationAs());
        // The unit changes behind the sheet's back (its own keys, another program).
        const size_t systemEntry = 2;
        // Writes 1 at byte 19 of section entry 2 on the unit itself, while the saved file keeps 0.
        ASSERT_TRUE(c.unit->SetConfigBytes(systemEntry, 19, {1}));

        ui.Clear();
        std::string heading;
        {
            ScopedDialogRunner runner([&](QDialog& dialog) {
                // Collects every label's text from the compare dialog.
                for (QLabel* label : dialog.findChildren<QLabel*>()) heading += label->text().toStdString();
                return int{QDialog::Accepted};
            });
            EXPECT_EQ(sheet_->CompareWithFile(),
                      std::vector<std::string>{"m_System.timeSource: 1 (LTC) -> 0 (LTC: KSB)"})
                << c.name;
        }
        // A names the unit, by link or host; B names the file.
        EXPECT_EQ(heading, "A: " + c.side + "\nB: " + c.name + ".tci");
        // The progress captions recorded while the unit was read.
        const std::vector<std::string> captions = ui.Captions();
        EXPECT_NE(std::find(captions.begin(), captions.end(), "Reading the unit's configuration..."), captions.end())
            << c.name;
        sheet_->ToggleConnection();
        WaitForRefresh();
    }
}

// Escape on an open drop-down list closes the list only; on the sheet it closes the program
// the way the close box does, asking to save a changed configuration first.
TEST_F(SheetTest, EscapeOnAnOpenListClosesOnlyTheList) {
    ASSERT_NO_FATAL_FAILURE(ConnectFoyer());
    CPropertyPageCfg* display = sheet_->ConfigPage("CCfgDisplay");
    sheet_->SetActivePage(sheet_->PageIndex(display));
    // Bits(6, 7) selects the drop-down bound to the top two bits of the byte.
    auto* delimiter = qobject_cast<QComboBox*>(display->BoundWidget("m_Display.disp[m_Idx].f1.b", Bits(6, 7)));
    ASSERT_NE(delimiter, nullptr);
    delimiter->setFocus();
    delimiter->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // Escape goes to the open popup, which closes only itself.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(sheet_->isVisible());
    EXPECT_TRUE(sheet_->UnitConnected());
    EXPECT_TRUE(ui.Messages().empty());

    QTemporaryDir folder;
    const std::string path = folder.filePath("foyer.tci").toStdString();
    sheet_->chooseFile = [&](bool, const std::string&) { return path; };
    ASSERT_TRUE(sheet_->SaveConfigurationAs());
    sheet_->SetModified(true);
    ui.QueueAnswer(MessageResult::Cancel);
    // The popup is closed, so Escape now reaches the sheet and asks the save question; Cancel
    // keeps it open.
    QTest::keyClick(delimiter, Qt::Key_Escape);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{
                                  "The configuration was changed.\nDo you want to save it to file\n" + path + " ?"});
    EXPECT_TRUE(sheet_->isVisible());
    EXPECT_TRUE(sheet_->UnitConnected());
}

// A new address for a LAN unit of a changed configuration tied to a file: the save question
// comes before the address is sent, and Cancel sends nothing.
TEST_F(SheetTest, NewAddressOfALanUnitAsksToSaveFirst) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("foyer.tci").toStdString();
    CCfgEthBase* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectFoyerSavedTo(path, page));
    const std::string question = "The configuration was changed.\nDo you want to save it to file\n" + path + " ?";
    const FieldRef ipField = *FindField("m_Ethernet.ntwInterface.networkSetting.ip.l");
    // The unit's address bytes before any change.
    const std::vector<uint8_t> address = test::UnitFieldBytes(*LanServer().UnitAt(0), ipField);
    // Stays -1 if the dialog never opens.
    int result = -1;
    const ScopedDialogRunner runner([&](QDialog& dialog) {
        auto& ip = dynamic_cast<CCfgEthIp&>(dialog);
        ip.SetValues({false, 0xC0A80714u, 0xFFFFFF00u, 0});  // 192.168.7.20/24
        ip.OkButton()->click();
        result = ip.result();
        return result;
    });

    sheet_->SetModified(true);
    ui.Clear();
    ui.QueueAnswer(MessageResult::Cancel);
    // Cancel on the save question: the dialog is never accepted, and the unit keeps its address.
    page->ChangeAddress();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{question});
    EXPECT_NE(result, int{QDialog::Accepted});
    EXPECT_EQ(test::UnitFieldBytes(*LanServer().UnitAt(0), ipField), address);
    EXPECT_TRUE(sheet_->UnitConnected());
    EXPECT_TRUE(sheet_->IsModified());

    ui.Clear();
    ui.QueueAnswer(MessageResult::Yes);
    const size_t savedBefore = FileBytes(path).size();
    // The file is removed, so a file of the same size afterwards shows that Yes saved it again.
    QFile::remove(QString::fromStdString(path));
    page->ChangeAddress();
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{question,
                                                        "The device will now be disconnected.\n\nPlease "
                                                        "re-connect the device\nusing the new IP "
                                                        "configuration."}));
    EXPECT_EQ(result, int{QDialog::Accepted});
    EXPECT_EQ(FileBytes(path).size(), savedBefore);  // saved while the unit still answered
    EXPECT_NE(test::UnitFieldBytes(*LanServer().UnitAt(0), ipField), address);
    EXPECT_FALSE(sheet_->UnitConnected());
    WaitForRefresh();
}

TEST(ExportList, WritesTheLinesWithTheChosenSeparator) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("list.csv").toStdString();
    // Tab-separated lines; the saved file uses ';' instead.
    CExportListDialog dialog({"ID\tIP", "01 02 03\t127.0.0.2"});
    std::string proposed;
    dialog.chooseFile = [&](const std::string& name) {
        proposed = name;
        return path;
    };
    dialog.Save();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The proposed name is checked as it stands.
    EXPECT_EQ(proposed, "Korva KSB-Devicelist.csv");
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each tab becomes ';', and each line ends with a newline.
    EXPECT_EQ(file.readAll().toStdString(), "ID;IP\n01 02 03;127.0.0.2\n");
}

TEST(AboutBox, ShowsTheVersionLine) {
    CAboutDlg about;
    // The version label, found by its object name "version".
    EXPECT_EQ(about.findChild<QLabel*>("version")->text().toStdString(), "ZB/RV Configuration Version 12.97");
}

}  // namespace
}  // namespace zbrv::app
