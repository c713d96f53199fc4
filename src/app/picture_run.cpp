// The screenshot runs: the demo's main views, and every page of every unit of a units file.
#include "app/picture_run.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRegularExpression>
#include <QTreeWidget>
#include <cstdio>
#include <set>

#include "app/connection_page.h"
#include "app/demo.h"
#include "app/ksb_setup_dialog.h"
#include "app/main_sheet.h"
#include "app/scan_options_dialog.h"
#include "pages/page_registry.h"
#include "pages/property_page_cfg.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "sim/units_file.h"

namespace zbrv::app {

namespace {

constexpr size_t kLabelLength = 40;

// Lets the event loop run until `done` holds or `ms` have passed.
template <typename Done>
bool WaitFor(Done done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool Save(QWidget& widget, const QDir& folder, const QString& name) {
    widget.repaint();
    const bool ok = widget.grab().save(folder.filePath(name));
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write",
                 folder.filePath(name).toStdString().c_str());
    return ok;
}

QString FileName(int index, const QString& caption) {
    QString clean = caption;
    clean.remove('&');
    clean.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
    return QString("%1-%2.png").arg(index, 2, 10, QChar('0')).arg(clean.toLower());
}

// The sheet started, its first refresh over and the indicator's rising ramp shown.
bool StartSheet(CMainSheet& sheet) {
    sheet.resize(760, 520);
    sheet.show();
    sheet.Start();
    if (!WaitFor([&] { return !sheet.Connection().ScanRunning(); }, 30000)) {
        std::fprintf(stderr, "The refresh did not end\n");
        return false;
    }
    WaitFor([] { return false; }, 1500);
    return true;
}

// Every page after the Connection page, into `folder`; the number of pictures not written.
int SavePages(CMainSheet& sheet, const QDir& folder) {
    int failures = 0;
    for (int page = 1; page < sheet.PageCount(); ++page) {
        sheet.SetActivePage(page);
        WaitFor([] { return false; }, 100);
        failures += !Save(sheet, folder, FileName(page, sheet.PageCaption(page)));
    }
    return failures;
}

void PrintMessages(platform::ScriptedUiHooks& ui) {
    for (const auto& shown : ui.Messages()) std::fprintf(stderr, "message: %s\n", shown.text.c_str());
    ui.Clear();
}

std::string MacDigits(const std::array<uint8_t, 6>& mac) {
    char text[13];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::string Slug(const std::string& label) {
    std::string slug;
    for (char c : label) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const bool keep = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (keep)
            slug.push_back(lower);
        else if (!slug.empty() && slug.back() != '-')
            slug.push_back('-');
    }
    if (slug.size() > kLabelLength) slug.resize(kLabelLength);
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

// Page classes in plan order, each once: all of them, or those the sheet holds no page of
// (a class this build lacks, or a page the connect did not add).
std::vector<std::string_view> Classes(CMainSheet& sheet, const std::vector<PlannedPage>& plan, bool onlyMissing) {
    std::vector<std::string_view> classes;
    for (const PlannedPage& page : plan) {
        if (onlyMissing && sheet.PageIndex(sheet.ConfigPage(page.page, page.displayIndex)) > 0) continue;
        if (std::find(classes.begin(), classes.end(), page.page) == classes.end()) classes.push_back(page.page);
    }
    return classes;
}

std::string Joined(const std::vector<std::string_view>& words) {
    std::string text;
    for (std::string_view word : words) text += (text.empty() ? "" : " ") + std::string(word);
    return text;
}

// Selects the row of a USB unit (by its place on the bus) or of a LAN unit (by the address
// it is served on); false when the list has no such row.
bool SelectRow(CConnection& connection, bool usb, int usbIndex, const std::string& lanHost) {
    QTreeWidget* list = connection.UnitList();
    int usbRows = 0;
    // A listed host shows as it was listed ("127.0.0.2:PORT"), a unit found otherwise by its address.
    const QString host = QString::fromStdString(lanHost);
    const QString address = host.section(':', 0, 0);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        const bool usbRow = item->text(0) == "USB";
        const bool match =
            usb ? usbRow && usbRows == usbIndex : !usbRow && (item->text(0) == host || item->text(0) == address);
        usbRows += usbRow;
        if (match) {
            list->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

// Connects to one unit, reports its plan and pictures its pages. False when the unit could
// not be connected or a planned page is missing.
bool PictureUnit(CMainSheet& sheet, DemoEnvironment& demo, platform::ScriptedUiHooks& ui, const sim::UnitSpec& unit,
                 const std::string& label, int linkIndex, const QDir& folder, int& pictureFailures) {
    const bool usb = unit.link == sim::Link::Usb;
    CConnection& connection = sheet.Connection();
    // A failed connect starts a refresh; it refills the list and holds the USB units.
    WaitFor([&] { return !connection.ScanRunning(); }, 30000);
    if (connection.Scanner().ScanPasswordCode() != PasswordCode(unit.password)) {
        // A protected unit answers only requests that carry its password.
        connection.Scanner().SetPassword(unit.password);
        connection.Refresh();
        WaitFor([&] { return !connection.ScanRunning(); }, 30000);
    }
    const std::string host = usb ? std::string() : demo.LanUnits().HostText(static_cast<size_t>(linkIndex));
    if (SelectRow(connection, usb, linkIndex, host)) sheet.ToggleConnection();
    if (!sheet.UnitConnected()) {
        std::fprintf(stdout, "unit %s: cannot be connected\n", label.c_str());
        PrintMessages(ui);
        return false;
    }
    const UnitFacts facts = sheet.GatherFacts();
    const std::vector<PlannedPage> plan = PlanPages(facts, PageSwitches::FromSettings(demo.Settings()));
    const std::vector<std::string_view> missing = Classes(sheet, plan, true);
    std::fprintf(stdout, "unit %s: product %d, firmware %d.%d, source %d; planned: %s\n", label.c_str(), facts.product,
                 facts.firmware >> 8, facts.firmware & 0xFF, facts.source, Joined(Classes(sheet, plan, false)).c_str());
    std::fprintf(stdout, "missing: %s\n", Joined(missing).c_str());
    QDir unitFolder(folder.filePath(QString::fromStdString(label)));
    if (!unitFolder.mkpath("."))
        ++pictureFailures;
    else
        pictureFailures += SavePages(sheet, unitFolder);
    PrintMessages(ui);
    sheet.Disconnect();
    return missing.empty();
}

int RunUnitPictures(const QDir& folder, const std::string& unitsPath) {
    std::vector<sim::UnitSpec> units;
    std::string error;
    if (!sim::LoadUnitsFile(unitsPath, units, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> labels = PictureLabels(units);
    DemoEnvironment demo;
    if (!demo.Start(units, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Nobody answers message boxes here: record them and take the first choice. A unit in
    // its boot loader is reported, never updated.
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi(ui);
    CMainSheet sheet;
    sheet.flashUpdate = nullptr;
    if (!StartSheet(sheet)) return 1;
    PrintMessages(ui);
    bool allPlanned = true;
    int pictureFailures = 0;
    int usbIndex = 0, lanIndex = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const bool usb = units[i].link == sim::Link::Usb;
        allPlanned &=
            PictureUnit(sheet, demo, ui, units[i], labels[i], usb ? usbIndex++ : lanIndex++, folder, pictureFailures);
    }
    sheet.CloseProgram(false);
    return allPlanned && pictureFailures == 0 ? 0 : 1;
}

int RunMainViews(const QDir& folder) {
    DemoEnvironment demo;
    std::string error;
    if (!demo.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Nobody answers message boxes here: record them and take the first choice.
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi(ui);

    CMainSheet sheet;
    if (!StartSheet(sheet)) return 1;
    int failures = 0;
    failures += !Save(sheet, folder, "00-connection.png");

    ScanOptionsDialog options(demo.Settings(), false, &sheet);
    options.show();
    failures += !Save(options, folder, "00-scan-options.png");
    options.findChild<QWidget*>("instructions")->setFocus();
    QMetaObject::invokeMethod(options.findChild<QObject*>("instructions"), "click");
    WaitFor([] { return false; }, 100);
    failures += !Save(options, folder, "00-scan-options-instructions.png");
    options.hide();

    CAboutDlg about(&sheet);
    about.show();
    failures += !Save(about, folder, "00-about.png");
    about.hide();

    sheet.Action("KsbSetup")->trigger();
    if (auto* ksb = sheet.findChild<CKsbSystemDialog*>()) {
        WaitFor([&] { return !ksb->ScanRunning() && ksb->Table()->topLevelItemCount() > 0; }, 10000);
        failures += !Save(*ksb, folder, "00-ksb-setup.png");
        ksb->hide();
    }

    // Connect to the first LAN unit and picture every page it gets.
    QTreeWidget* list = sheet.Connection().UnitList();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(0) != "USB") {
            list->setCurrentItem(list->topLevelItem(row));
            break;
        }
    }
    sheet.ToggleConnection();
    if (!sheet.UnitConnected()) {
        std::fprintf(stderr, "Could not connect to a simulated unit\n");
        for (const auto& shown : ui.Messages()) std::fprintf(stderr, "  message: %s\n", shown.text.c_str());
        return 1;
    }
    const UnitFacts facts = sheet.GatherFacts();
    std::fprintf(stdout, "unit: product %d, firmware %d.%d, source %d, functions %08X; planned:", facts.product,
                 facts.firmware >> 8, facts.firmware & 0xFF, facts.source, static_cast<unsigned>(facts.functionMask));
    for (const PlannedPage& page : PlanPages(facts, PageSwitches::FromSettings(demo.Settings())))
        std::fprintf(stdout, " %.*s", static_cast<int>(page.page.size()), page.page.data());
    std::fprintf(stdout, "\n");
    failures += SavePages(sheet, folder);
    for (const auto& shown : ui.Messages()) std::fprintf(stderr, "message: %s\n", shown.text.c_str());
    sheet.Disconnect();
    sheet.CloseProgram(false);
    return failures == 0 ? 0 : 1;
}

}  // namespace

std::vector<std::string> PictureLabels(const std::vector<sim::UnitSpec>& units) {
    std::vector<std::string> labels;
    std::set<std::string> taken;
    for (const sim::UnitSpec& unit : units) {
        std::string label = Slug(unit.label);
        if (label.empty())
            label = MacDigits(unit.mac);
        else if (taken.count(label))
            label += "-" + MacDigits(unit.mac);
        taken.insert(label);
        labels.push_back(label);
    }
    return labels;
}

int RunScreenshots(const std::string& folderPath, const std::string& unitsPath) {
    QDir folder(QString::fromStdString(folderPath));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "Can't create %s\n", folderPath.c_str());
        return 1;
    }
    return unitsPath.empty() ? RunMainViews(folder) : RunUnitPictures(folder, unitsPath);
}

}  // namespace zbrv::app
