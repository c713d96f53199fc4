// A sheet whose device is attached to one simulated unit, over USB (in-process units behind
// the HID backend) or over Ethernet (a UDP unit on 127.0.0.2 with an ephemeral port), with
// the Qt application the widgets need (offscreen).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "model/device.h"
#include "model/field_catalogue.h"
#include "model/record_bytes.h"
#include "pages/dialog_runner.h"
#include "pages/property_page_cfg.h"
#include "pages/property_sheet_cfg.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "platform/ui_hooks.h"
#include "sim/hid_backend.h"
#include "sim/udp_server.h"
#include "sim/unit.h"
#include "support/sim_attach.h"

namespace zbrv::testing {

// The one QApplication of the test program, on the offscreen platform.
QApplication& TestApp();

enum class Via { Usb, Lan };

inline const char* ViaName(Via via) { return via == Via::Usb ? "Usb" : "Lan"; }

// Picks entry `index` of a list as the operator does: in the opened list, so that picking the
// entry already shown is a pick as well (setCurrentIndex is no pick: it writes nothing).
inline void Pick(QComboBox* combo, int index) {
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(index >= 0 && index < combo->count()) << index;
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    view->setCurrentIndex(view->model()->index(index, combo->modelColumn()));
    QTest::keyClick(view, Qt::Key_Return);
}
inline void Pick(QComboBox* combo, const QString& text) {
    ASSERT_NE(combo, nullptr);
    Pick(combo, combo->findText(text));
}

// Records what the sheet is asked to do instead of doing it.
class TestSheet final : public CPropertySheetCfg {
public:
    void RebuildPagesAfterActive() override { ++rebuilds; }
    void OnUnitNameChanged() override { ++nameChanges; }
    void OnConfigure() override { ++configures; }
    bool IsOffline() const override { return offline; }
    int rebuilds = 0;
    int nameChanges = 0;
    int configures = 0;  // the main sheet disconnects here
    bool offline = false;
};

class PageRig : public zbrv::test::SimLinkEnvironment {
public:
    explicit PageRig(Via via) : via_(via) { TestApp(); }

    // Makes the unit and attaches the sheet's device to it.
    bool Start(sim::UnitSpec unitSpec) {
        unitSpec.link = via_ == Via::Usb ? sim::Link::Usb : sim::Link::Lan;
        // The configurator's own layout is too large for one LAN answer; LAN units of the
        // field keep their sections elsewhere, which also tries the address translation.
        if (via_ == Via::Lan && unitSpec.preset == "current") unitSpec.preset = "moved";
        if (unitSpec.mac == std::array<uint8_t, 6>{}) unitSpec.mac = {0x00, 0x50, 0xC2, 0x10, 0x20, 0x30};
        unit = std::make_shared<sim::Unit>(unitSpec);
        sheet = std::make_unique<TestSheet>();
        zbrv::Device& device = sheet->GetDevice();
        return Attach(via_ == Via::Usb, unit, device);
    }

    bool StartAndConnect(sim::UnitSpec unitSpec) {
        if (!Start(std::move(unitSpec))) return false;
        if (Device().Connect()) return true;
        for (const auto& shown : ui.Messages()) ADD_FAILURE() << shown.text;
        return false;
    }

    zbrv::Device& Device() { return sheet->GetDevice(); }

    // Adds the page of `pageClass` and makes it the active (shown) one.
    template <class Page = CPropertyPageCfg>
    Page* Show(std::string_view pageClass, int displayIndex = 0) {
        sheet->AddConfigPage(pageClass, displayIndex);
        CPropertyPageCfg* page = sheet->ConfigPage(pageClass, displayIndex);
        if (!page) return nullptr;
        sheet->SetActivePage(sheet->PageIndex(page));
        return dynamic_cast<Page*>(page);
    }

    // The unit's own configuration bytes of a field (read back from the simulator), found
    // through the unit's own offset table.
    std::vector<uint8_t> UnitBytes(const FieldRef& field) const { return zbrv::test::UnitFieldBytes(*unit, field); }
    uint8_t UnitByte(std::string_view path) const { return UnitBytes(*FindField(path)).at(0); }

    // Requests that changed the unit's configuration.
    size_t ConfigWriteCount() const {
        size_t writes = 0;
        for (const sim::LoggedRequest& r : unit->Requests()) {
            const std::vector<uint8_t>& b = r.bytes;
            const bool usbWrite = r.transport == sim::Transport::Usb && b.size() > 2 && b[1] == 'F' &&
                                  (b[2] == 6 || b[2] == 7 || b[2] == 8 || b[2] == 19);
            const bool lanWrite = r.transport == sim::Transport::Udp && r.packetType == kPacketRecord &&
                                  b.size() > kPayloadCodeAt && b[kPayloadCodeAt] != kRecordRead;
            if (usbWrite || lanWrite) ++writes;
        }
        return writes;
    }

    bool IsUsb() const { return via_ == Via::Usb; }

    std::shared_ptr<sim::Unit> unit;

private:
    Via via_;

public:
    // Declared last: the sheet (and its device) go before the backend and the server.
    std::unique_ptr<TestSheet> sheet;
};

}  // namespace zbrv::testing
