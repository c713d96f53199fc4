// The demo environment and the screenshot run.
#include "app/demo.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRegularExpression>
#include <QTreeWidget>
#include <cstdio>

#include "app/connection_page.h"
#include "app/ksb_setup_dialog.h"
#include "app/main_sheet.h"
#include "app/qt_ui_hooks.h"
#include "app/scan_options_dialog.h"
#include "discovery/host_probe.h"
#include "discovery/scan_options.h"
#include "model/device.h"
#include "platform/hid_backend.h"
#include "platform/settings.h"
#include "platform/udp_socket.h"
#include "sim/units_file.h"

namespace zbrv::app {

// The application name holds a "/", so the folder gets a template of its own.
DemoEnvironment::DemoEnvironment() : folder_(QDir::tempPath() + "/zbrv-demo-XXXXXX") {}

DemoEnvironment::~DemoEnvironment() {
    if (installed_) {
        platform::SetHidBackend(nullptr);
        platform::SetSettings(nullptr);
    }
    server_.Stop();
}

std::string DemoEnvironment::SettingsPath() const { return folder_.filePath("zbrv-demo.ini").toStdString(); }

namespace {

void OfferEveryFunctionOn(Device& device) {
    if (!device.Connect(false)) return;
    for (size_t offset : {kHeadMaskOffset + 4, kHeadFunctionMaskOffset})
        (void)device.SetParameter(0xFFFFFFFFu, 4, SetupSection::Head, Layout(SetupSection::Head).imageOffset + offset);
    device.Disconnect();
}

}  // namespace

void OfferEveryFunction(sim::SimHidBackend& usb, sim::UdpUnitServer& lan) {
    platform::ScriptedUiHooks quiet;  // a unit that refuses stays as it is
    platform::ScopedUi scopedUi(quiet);
    for (size_t index = 0; index < usb.Units().size(); ++index) {
        Device device(&usb);
        device.Port().Enumerate();
        if (device.AttachHid(static_cast<int>(index))) OfferEveryFunctionOn(device);
        device.Port().CloseIfOpen();
    }
    for (size_t index = 0; index < lan.UnitCount(); ++index) {
        DeviceInfo unit;
        std::string error;
        // Probed the way a refresh probes listed hosts: the answer is then reached by unicast.
        if (!ProbeHost(lan.HostText(index), unit, true, error, 500)) continue;
        unit.hostText = lan.HostText(index);  // the unit's port is not 8051
        Device device(&usb);
        device.AttachEthernet(unit);
        OfferEveryFunctionOn(device);
    }
}

bool DemoEnvironment::Start(std::string& error) {
    if (!folder_.isValid()) {
        error = "Can't create a folder for the demo settings";
        return false;
    }
    // Nothing the demo does may leave this computer.
    platform::SetBroadcastAllowed(false);
    for (const sim::UnitSpec& unitSpec : sim::DefaultUnits()) {
        auto unit = std::make_shared<sim::Unit>(unitSpec);
        if (unitSpec.link == sim::Link::Usb)
            usb_.AddUnit(unit);
        else
            server_.AddUnit(unit);
    }
    sim::UdpServerOptions options;
    options.port = 0;
    if (!server_.Start(options)) {
        error = server_.Error();
        return false;
    }
    OfferEveryFunction(usb_, server_);
    settings_ = std::make_unique<platform::QtSettings>(SettingsPath());
    ScanOptions scan;
    scan.scanUsb = true;
    scan.doBroadcast = false;
    scan.useList = true;
    for (size_t index = 0; index < server_.UnitCount(); ++index) scan.hostText += server_.HostText(index) + "\n";
    StoreScanOptions(*settings_, scan);
    settings_->Sync();
    platform::SetSettings(settings_.get());
    platform::SetHidBackend(&usb_);
    installed_ = true;
    return true;
}

namespace {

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

}  // namespace

int RunScreenshots(const std::string& folderPath) {
    QDir folder(QString::fromStdString(folderPath));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "Can't create %s\n", folderPath.c_str());
        return 1;
    }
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
    sheet.resize(760, 520);
    sheet.show();
    sheet.Start();
    if (!WaitFor([&] { return !sheet.Connection().ScanRunning(); }, 30000)) {
        std::fprintf(stderr, "The refresh did not end\n");
        return 1;
    }
    WaitFor([] { return false; }, 1500);  // the indicator's rising ramp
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
    for (int page = 1; page < sheet.PageCount(); ++page) {
        sheet.SetActivePage(page);
        WaitFor([] { return false; }, 100);
        failures += !Save(sheet, folder, FileName(page, sheet.PageCaption(page)));
    }
    for (const auto& shown : ui.Messages()) std::fprintf(stderr, "message: %s\n", shown.text.c_str());
    sheet.Disconnect();
    sheet.CloseProgram(false);
    return failures == 0 ? 0 : 1;
}

}  // namespace zbrv::app
