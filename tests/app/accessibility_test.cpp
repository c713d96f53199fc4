// The program as screen readers and desktop test tools see it, through Qt's accessibility
// interfaces: every interactive control of every page a unit gets has a name, Tab follows the
// layout, and the Connection page takes a row chosen and a password typed through them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/connection_page.h"
#include "app/demo.h"
#include "app/main_sheet.h"
#include "discovery/scan_options.h"
#include "link/device_info.h"
#include "pages/cfg_network.h"
#include "pages/dialog_runner.h"
#include "platform/settings.h"
#include "sim/units_file.h"
#include "support/accessible_walk.h"
#include "support/sim_attach.h"

namespace zbrv::app {
namespace {

// The units file the picture run uses: one LAN unit of every product and configuration.
std::string EveryProductFile() {
    // The test data folder need not exist; the path is resolved as text.
    return QDir::cleanPath(QStringLiteral(ZBRV_TEST_DATA "/../../scripts/units/every-product.json")).toStdString();
}

// Reads the whole units file on every call. A missing label records a failure and returns a
// default spec, so the calling test keeps running with it.
sim::UnitSpec UnitOfFile(const std::string& label) {
    std::vector<sim::UnitSpec> units;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(sim::LoadUnitsFile(EveryProductFile(), units, error)) << error;
    for (const sim::UnitSpec& unit : units)
        if (unit.label == label) return unit;
    ADD_FAILURE() << "no unit " << label;
    return {};
}

// The sheet against LAN units on loopback, reached as listed hosts (no broadcast).
class AccessibleSheetTest : public test::SimLinkEnvironment, public ::testing::Test {
protected:
    // Uses the real clock, because the sheet's scan threads and Qt's event loop wait in real time
    // rather than on a rig clock that would have to be advanced.
    AccessibleSheetTest() : test::SimLinkEnvironment(test::RigClock::System) {}

    // The order matters: units are added before the server starts, and the scan options are stored
    // in the scoped settings before the sheet exists, so that the sheet's first scan finds exactly
    // these hosts.
    void Open(const std::vector<sim::UnitSpec>& units) {
        for (const sim::UnitSpec& unit : units) LanServer().AddUnit(std::make_shared<sim::Unit>(unit));
        sim::UdpServerOptions options;
        // Port 0 lets the system pick a free port, and HostText then carries the port that was
        // actually bound.
        options.port = 0;
        ASSERT_TRUE(LanServer().Start(options)) << LanServer().Error();
        OfferEveryFunction(UsbBus(), LanServer());
        ScanOptions scan;
        // USB and broadcast are both off, so the rows come only from the host list built below.
        scan.doBroadcast = false;
        scan.scanUsb = false;
        scan.useList = true;
        // One listed host per line, in the server's unit order.
        for (size_t i = 0; i < LanServer().UnitCount(); ++i) scan.hostText += LanServer().HostText(i) + "\n";
        StoreScanOptions(settings_, scan);
        sheet_ = std::make_unique<CMainSheet>();
        sheet_->resize(760, 520);
        sheet_->show();
        sheet_->Start();
        // Waits at most 15 s for the first scan to end before the rows are counted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->Connection().ScanRunning(); }, 15000));
        // One row per unit given; otherwise later lookups by row would check the wrong unit.
        ASSERT_EQ(List().topLevelItemCount(), static_cast<int>(units.size()));
    }

    QTreeWidget& List() { return *sheet_->Connection().UnitList(); }

    // Matches column 0, which holds the host text of a LAN row. Returns -1 after recording a
    // failure, and callers assert that the row is not negative.
    int RowOf(const std::string& host) {
        for (int row = 0; row < List().topLevelItemCount(); ++row)
            if (List().topLevelItem(row)->text(0).toStdString() == host) return row;
        ADD_FAILURE() << "no row " << host;
        return -1;
    }

    platform::MemorySettings settings_;
    // Declared after settings_, so it is built after the store it installs and destroyed before
    // it. sheet_ comes last, so the sheet is destroyed while the settings are still installed.
    platform::ScopedSettings scopedSettings_{settings_};
    std::unique_ptr<CMainSheet> sheet_;
};

// The parameter is a unit label from the units file.
class EveryPageTest : public AccessibleSheetTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryPageTest, EveryControlHasANameAndTabFollowsTheLayout) {
    // Only one unit is listed, so row 0 is that unit; connecting builds its configuration pages.
    Open({UnitOfFile(GetParam())});
    List().setCurrentItem(List().topLevelItem(0));
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected());
    // More than two pages ensures there are configuration pages beyond the Connection page to
    // walk.
    ASSERT_GT(sheet_->PageCount(), 2);
    for (int index = 0; index < sheet_->PageCount(); ++index) {
        sheet_->SetActivePage(index);
        // Lets the newly active page show and lay out its controls before they are walked.
        QApplication::processEvents();
        QWidget* page = sheet_->PageAt(index);
        // Names the page in any failure, since the loop checks every page with the same
        // assertions.
        SCOPED_TRACE(sheet_->PageCaption(index).toStdString());
        // Comparing with an empty vector makes gtest print the offending control names when the
        // check fails.
        EXPECT_EQ(test::NamelessControls(page), std::vector<std::string>{});
        EXPECT_EQ(test::TabOrderFaults(page), std::vector<std::string>{});
    }
    // The sheet around the pages: its buttons, tabs and menus.
    EXPECT_EQ(test::NamelessControls(sheet_.get()), std::vector<std::string>{});

    // The IP dialog of the Ethernet page.
    CCfgEthBase* ethernet = nullptr;
    // Starts at 1 to skip the Connection page and stops at the first page whose class derives from
    // the Ethernet base.
    for (int index = 1; index < sheet_->PageCount() && !ethernet; ++index)
        ethernet = dynamic_cast<CCfgEthBase*>(sheet_->PageAt(index));
    ASSERT_NE(ethernet, nullptr);
    sheet_->SetActivePage(sheet_->PageIndex(ethernet));
    bool walked = false;
    // The runner gets the dialog in place of a modal exec. Answering Rejected changes nothing on
    // the unit, and walked proves that the handler actually ran.
    const ScopedDialogRunner look([&](QDialog& dialog) {
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(test::NamelessControls(&dialog), std::vector<std::string>{});
        EXPECT_EQ(test::TabOrderFaults(&dialog), std::vector<std::string>{});
        // The octet field is found by its object name, and its spoken name must carry the octet
        // number.
        EXPECT_EQ(test::SpokenNameOf(dialog.findChild<QWidget*>("Subnet Mask 3")), "Subnet Mask, octet 3");
        walked = true;
        dialog.hide();
        return int{QDialog::Rejected};
    });
    // The click opens the IP dialog, which goes through the runner above.
    ethernet->ChangeButton()->click();
    EXPECT_TRUE(walked);
}

// Test names may hold only letters, digits and underscores, so the hyphens are dropped:
// "product-64" becomes "product64".
INSTANTIATE_TEST_SUITE_P(Units, EveryPageTest, ::testing::Values("product-64", "ksb-master-26"), [](const auto& unit) {
    std::string name = unit.param;
    std::erase(name, '-');
    return name;
});

// Checks the Connection page as it stands before any unit is configured.
TEST_F(AccessibleSheetTest, ConnectionPageIsNamedAndTabFollowsItsLayout) {
    Open({UnitOfFile("product-64")});
    QWidget& page = sheet_->Connection();
    EXPECT_EQ(test::NamelessControls(&page), std::vector<std::string>{});
    EXPECT_EQ(test::TabOrderFaults(&page), std::vector<std::string>{});
    EXPECT_EQ(test::SpokenNameOf(sheet_->Connection().PasswordEdit()), "Password");
}

// A row chosen through the list's table interface is the unit that Configure connects to.
TEST_F(AccessibleSheetTest, RowSelectedThroughTheTableInterfaceIsTheCurrentUnit) {
    // The info list is replaced so that the two units differ by SYSNAME alone, which the checks
    // below read back.
    sim::UnitSpec alpha = UnitOfFile("product-64");
    alpha.info = {{"SYSNAME", "Alpha"}};
    sim::UnitSpec beta = UnitOfFile("ksb-master-26");
    beta.info = {{"SYSNAME", "Beta"}};
    Open({alpha, beta});
    CConnection& connection = sheet_->Connection();
    // Beta was added second, so HostText(1) is its host. Its row is looked up by host rather than
    // assumed.
    const int row = RowOf(LanServer().HostText(1));
    ASSERT_GE(row, 0);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&List());
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    // Selects the row the way an accessibility tool would, with no setCurrentItem call from the
    // test.
    ASSERT_TRUE(table->selectRow(row));

    ASSERT_TRUE(connection.HasSelection());
    // Selecting through the interface must also move the current item, which the page reads as its
    // selection.
    EXPECT_EQ(List().currentItem(), List().topLevelItem(row));
    EXPECT_TRUE(connection.IsLanSelection());
    DeviceInfo unit;
    ASSERT_TRUE(connection.GetSelectedUnit(unit));
    EXPECT_EQ(unit.Info("SYSNAME"), "Beta");
    // The Configure action follows the selection made through the interface.
    EXPECT_TRUE(sheet_->Action("Configure")->isEnabled());
    sheet_->ToggleConnection();
    ASSERT_TRUE(sheet_->UnitConnected());
    // After connecting, the title name comes from the unit's SYSNAME, so "Beta" shows that the
    // selected row was the one configured.
    EXPECT_EQ(sheet_->TitleName(), "Beta");
}

// How a tool can put a text into the password field.
struct PasswordEntry {
    // Becomes the test name through the name generator given to INSTANTIATE_TEST_SUITE_P.
    const char* label;
    // A plain function pointer; the captureless lambdas in the table convert to it.
    void (*enter)(QAccessibleInterface& field, const QString& text);
};

// Three routes a tool may take to put text into the field. Each replaces the whole current text,
// so that entering "" clears it.
const PasswordEntry kPasswordEntries[] = {
    {"SetValue", [](QAccessibleInterface& field, const QString& text) { field.setText(QAccessible::Value, text); }},
    {"ReplaceText",
     [](QAccessibleInterface& field, const QString& text) {
         // Replaces from position 0 up to the current character count, which is the whole text.
         field.editableTextInterface()->replaceText(0, field.textInterface()->characterCount(), text);
     }},
    {"InsertText",
     [](QAccessibleInterface& field, const QString& text) {
         // Deletes the whole current text first, so that the insert at 0 does not keep any earlier
         // characters.
         field.editableTextInterface()->deleteText(0, field.textInterface()->characterCount());
         field.editableTextInterface()->insertText(0, text);
     }},
};

class PasswordEntryTest : public AccessibleSheetTest, public ::testing::WithParamInterface<PasswordEntry> {};

TEST_P(PasswordEntryTest, PasswordSetThroughTheAccessibilityInterfaceIsTaken) {
    Open({UnitOfFile("product-64")});
    CConnection& connection = sheet_->Connection();
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(connection.PasswordEdit());
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->editableTextInterface(), nullptr);
    // Entering text through the interface must reach both the line edit and the page's password
    // code.
    GetParam().enter(*field, "zbrv");
    EXPECT_EQ(connection.PasswordEdit()->text().toStdString(), "zbrv");
    EXPECT_EQ(connection.PasswordCode(), PasswordCode("zbrv"));
    // Entering an empty text must clear the code as well, not leave the code of the earlier text.
    GetParam().enter(*field, "");
    EXPECT_EQ(connection.PasswordCode(), PasswordCode(""));
    // Kept for the session only.
    const auto keys = settings_.Keys("Connection");
    // Counts the Password key among the Connection group's stored keys; zero means it was never
    // written.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Password"), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, PasswordEntryTest, ::testing::ValuesIn(kPasswordEntries),
                         [](const auto& entry) { return std::string(entry.param.label); });

}  // namespace
}  // namespace zbrv::app
