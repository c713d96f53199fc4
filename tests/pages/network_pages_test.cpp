// The Ethernet pages with their IP dialog against simulated units over both links: the
// checks of the address settings, the one-block write, DHCP and its restart, the
// disconnect after a LAN unit's address changed, and the unit's reported state.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "page_rig.h"
#include "pages/cfg_network.h"

namespace zbrv::testing {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Packs four octets with the first one highest. For example, Ip4(192, 168, 1, 10) = 0xC0A8010A.
constexpr uint32_t Ip4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

// Prefix placed before every refusal message the dialog shows.
constexpr const char* kInvalid = "The network configuration is not valid:\n\n";

// Index of the status entry that holds the Ethernet section.
size_t StatusEthernetEntry() { return StatusEntryIndex(Layout(StatusSection::Ethernet).entryOffset); }

// Texts of all messages shown so far, in the order they appeared.
std::vector<std::string> Texts(const platform::ScriptedUiHooks& ui) {
    std::vector<std::string> texts;
    for (const auto& shown : ui.Messages()) texts.push_back(shown.text);
    return texts;
}

// The unit's own address settings, read back from the simulator.
NetworkSettings UnitSettings(PageRig& rig) {
    // Each address is read from the unit's bytes as a little-endian 32-bit word. DHCP is bit 0 of
    // f1.b.
    const auto word = [&](const char* path) { return le::Get32(rig.UnitBytes(*FindField(path)).data()); };
    return {(rig.UnitByte("m_Ethernet.ntwInterface.networkSetting.f1.b") & 1) != 0,
            word("m_Ethernet.ntwInterface.networkSetting.ip.l"), word("m_Ethernet.ntwInterface.networkSetting.mask.l"),
            word("m_Ethernet.ntwInterface.networkSetting.gateway.l")};
}

bool operator==(const NetworkSettings& a, const NetworkSettings& b) {
    // Field-by-field equality, used by the EXPECT_TRUE checks that compare settings.
    return a.dhcp == b.dhcp && a.ip == b.ip && a.mask == b.mask && a.gateway == b.gateway;
}

// Answers the IP dialog with `settings` and presses OK (a refused OK is then cancelled, as
// an operator would after reading the message).
DialogRunner EnterAddress(NetworkSettings settings) {
    // The returned value is whatever result the dialog holds after OK. When the settings are
    // refused, the dialog stays open and is not accepted.
    return [settings](QDialog& dialog) {
        auto& ip = dynamic_cast<CCfgEthIp&>(dialog);
        ip.SetValues(settings);
        ip.OkButton()->click();
        return ip.result();
    };
}

// ---------------------------------------------------------------------------------------
// The checks of the address settings

struct BadSettings {
    const char* what;
    NetworkSettings settings;
    const char* message;
};

const BadSettings kBadSettings[] = {
    {"mask 0.0.0.0", {false, Ip4(192, 168, 1, 10), 0, 0}, "Subnet mask 0.0.0.0 is invalid"},
    {"mask /31", {false, Ip4(192, 168, 1, 10), Ip4(255, 255, 255, 254), 0}, "Subnet mask 255.255.255.254 is invalid"},
    {"mask with a hole", {false, Ip4(192, 168, 1, 10), Ip4(255, 0, 255, 0), 0}, "Subnet mask 255.0.255.0 is invalid"},
    {"network address",
     {false, Ip4(192, 168, 1, 0), Ip4(255, 255, 255, 0), 0},
     "IP 192.168.1.0 is broadcast or network address\n(Subnet mask is 255.255.255.0)."},
    {"broadcast address",
     {false, Ip4(192, 168, 1, 255), Ip4(255, 255, 255, 0), 0},
     "IP 192.168.1.255 is broadcast or network address\n(Subnet mask is 255.255.255.0)."},
    {"loopback",
     {false, Ip4(127, 0, 0, 1), Ip4(255, 0, 0, 0), 0},
     "IP 127.0.0.1 is loopback, multicast or broadcast address."},
    {"multicast",
     {false, Ip4(224, 0, 0, 1), Ip4(255, 255, 255, 0), 0},
     "IP 224.0.0.1 is loopback, multicast or broadcast address."},
    {"gateway elsewhere",
     {false, Ip4(192, 168, 1, 10), Ip4(255, 255, 255, 0), Ip4(10, 0, 0, 1)},
     "Gateway 10.0.0.1 does not fit to IP 192.168.1.10\n(Subnet mask is 255.255.255.0).\n\nEnter 0.0.0.0 to disable "
     "gateway."},
};

TEST(NetworkSettingsCheck, EachRefusalNamesItsReason) {
    // The exact message is compared, so the wording of each refusal is fixed by these cases.
    for (const BadSettings& bad : kBadSettings) EXPECT_EQ(CheckNetworkSettings(bad.settings), bad.message) << bad.what;
}

TEST(NetworkSettingsCheck, SoundSettingsAndDhcpPass) {
    const NetworkSettings good[] = {
        {false, Ip4(192, 168, 1, 1), Ip4(255, 255, 255, 0), 0},
        {false, Ip4(192, 168, 1, 10), Ip4(255, 255, 255, 0), Ip4(192, 168, 1, 254)},
        {false, Ip4(10, 1, 2, 3), Ip4(128, 0, 0, 0), 0},
        {false, Ip4(192, 168, 1, 1), Ip4(255, 255, 255, 252), 0},
        {true, 0, 0, Ip4(10, 0, 0, 1)},
    };
    // An empty text means accepted. The IP is streamed as a number to tell the cases apart.
    for (const NetworkSettings& settings : good) EXPECT_EQ(CheckNetworkSettings(settings), "") << settings.ip;
}

// ---------------------------------------------------------------------------------------
// The IP dialog on a unit

class EthernetPage : public ::testing::TestWithParam<Via> {
protected:
    EthernetPage() : rig(GetParam()) {}

    // Clears messages, recorded requests and the modified flag after connecting, so each test sees
    // only the effects of its own change.
    void Open(sim::UnitSpec unitSpec = {}) {
        ASSERT_TRUE(rig.StartAndConnect(std::move(unitSpec)));
        page = rig.Show<CCfgEth>("CCfgEth");
        ASSERT_NE(page, nullptr);
        rig.ui.Clear();
        rig.unit->ClearRequests();
        rig.sheet->SetModified(false);
    }

    void Change(const NetworkSettings& settings) {
        // The runner answers only the dialog that ChangeAddress opens during this call.
        const ScopedDialogRunner runner(EnterAddress(settings));
        page->ChangeAddress();
    }

    PageRig rig;
    CCfgEth* page = nullptr;
};

TEST_P(EthernetPage, RefusedSettingsNeverReachTheUnit) {
    Open();
    const NetworkSettings before = UnitSettings(rig);
    const SetupImageBytes image = rig.Device().Setup();
    for (const BadSettings& bad : kBadSettings) {
        rig.ui.Clear();
        Change(bad.settings);
        // Each bad case must give exactly one warning: the invalid prefix followed by its reason.
        EXPECT_EQ(Texts(rig.ui), std::vector<std::string>{std::string(kInvalid) + bad.message}) << bad.what;
        EXPECT_EQ(rig.ui.Messages().at(0).icon, MessageIcon::Warning);
    }
    // After all refusals, nothing was written and the unit, the image and the sheet are all
    // unchanged.
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    EXPECT_TRUE(UnitSettings(rig) == before);
    EXPECT_TRUE(rig.Device().Setup() == image);
    EXPECT_FALSE(rig.sheet->IsModified());
}

TEST_P(EthernetPage, NewAddressGoesAsOneBlockAndAnEthernetUnitIsLetGo) {
    Open();
    const NetworkSettings wanted{false, Ip4(192, 168, 7, 20), Ip4(255, 255, 255, 0), Ip4(192, 168, 7, 1)};
    Change(wanted);
    EXPECT_TRUE(UnitSettings(rig) == wanted);
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);
    // Over USB the page stays usable, marked modified, and the sheet is not reconfigured.
    if (rig.IsUsb()) {
        // The USB link still reaches the unit: the page shows the new settings.
        EXPECT_TRUE(Texts(rig.ui).empty());
        EXPECT_TRUE(rig.sheet->IsModified());
        EXPECT_EQ(rig.sheet->configures, 0);
    } else {
        // Over LAN the unit is no longer reachable at its old address. The user is told, and the
        // sheet is reconfigured once.
        EXPECT_EQ(Texts(rig.ui), std::vector<std::string>{"The device will now be disconnected.\n\nPlease re-connect "
                                                          "the device\nusing the new IP configuration."});
        EXPECT_EQ(rig.ui.Messages().at(0).icon, MessageIcon::Information);
        // Nothing can be saved from a unit that has moved: the sheet is not asked to.
        EXPECT_FALSE(rig.sheet->IsModified());
        EXPECT_EQ(rig.sheet->configures, 1);
    }
}

// A unit that refuses the address block: the refusal as a section write reports it, OK
// closes the dialog, and the image, the page and the connection stay as they were.
TEST_P(EthernetPage, RefusedAddressBlockIsReportedAndChangesNothing) {
    Open();
    const SetupImageBytes image = rig.Device().Setup();
    int result = -1;
    {
        const ScopedDialogRunner runner([&](QDialog& dialog) {
            auto& ip = dynamic_cast<CCfgEthIp&>(dialog);
            // The faults are set inside the runner, after the dialog has opened, so only the
            // address write is refused. errorStatus 3 is used as the refusal.
            sim::Faults refusing;
            refusing.errorStatus = 3;
            rig.unit->SetFaults(refusing);
            ip.SetValues({false, Ip4(192, 168, 7, 20), Ip4(255, 255, 255, 0), 0});
            ip.OkButton()->click();
            result = ip.result();
            return result;
        });
        page->ChangeAddress();
    }
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    EXPECT_EQ(rig.ui.Messages()[0].text, "Can't set setup.m_Ethernet:\n" + rig.Device().Error());
    EXPECT_NE(rig.Device().Error(), "");
    EXPECT_EQ(rig.ui.Messages()[0].icon, MessageIcon::Warning);
    // The dialog still closes as accepted, even though the write failed.
    EXPECT_EQ(result, int{QDialog::Accepted});
    EXPECT_TRUE(rig.Device().Setup() == image);
    EXPECT_EQ(rig.sheet->configures, 0);
}

TEST_P(EthernetPage, OkWithoutChangeSendsNothingAndKeepsTheConnection) {
    Open();
    // Entering the unit's own settings gives no write, no message and no reconfiguration.
    Change(UnitSettings(rig));
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    EXPECT_TRUE(Texts(rig.ui).empty());
    EXPECT_EQ(rig.sheet->configures, 0);
}

TEST_P(EthernetPage, DhcpOnForOlderFirmwareOffersTheRestart) {
    sim::UnitSpec unitSpec;
    // 0x01 is the major version and 0x3F (63) the minor.
    unitSpec.firmware = 0x013F;  // 1.63
    Open(unitSpec);
    const NetworkSettings fixed{false, Ip4(192, 168, 1, 10), Ip4(255, 255, 255, 0), 0};
    NetworkSettings dhcp = fixed;
    dhcp.dhcp = true;

    struct Case {
        MessageResult answer;
        const char* outcome;
        MessageIcon icon;
        uint32_t restarts;
    };
    // "No" leaves the restart count unchanged. "Yes" raises it by one and reports DHCP as active.
    const Case cases[] = {
        {MessageResult::No, "Please restart the unit manually to activate DHCP.", MessageIcon::Information, 0},
        {MessageResult::Yes, "Restart successfully completed.\n\nDHCP ist active.", MessageIcon::Information, 1},
    };
    // "Yes" last: a USB unit that restarted needs a new connection.
    for (const Case& c : cases) {
        // A static address first, on the unit and in the image.
        Change(fixed);
        ASSERT_FALSE(UnitSettings(rig).dhcp);
        const uint32_t restarts = rig.unit->State().restarts;
        rig.ui.Clear();
        // The queued answer replies to the restart question, which must be the first message
        // shown.
        rig.ui.QueueAnswer(c.answer);
        Change(dhcp);
        EXPECT_TRUE(UnitSettings(rig).dhcp);
        const auto shown = rig.ui.Messages();
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, "To activate DHCP, a restart of the unit is necessary.\n\nRestart the unit now?");
        EXPECT_EQ(shown[0].buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(shown[1].text, c.outcome);
        EXPECT_EQ(shown[1].icon, c.icon);
        EXPECT_EQ(rig.unit->State().restarts, restarts + c.restarts);
    }
}

TEST_P(EthernetPage, DhcpOnForNewerFirmwareAsksNothingAndFreesTheOctets) {
    Open();
    NetworkSettings dhcp = UnitSettings(rig);
    dhcp.dhcp = true;
    // With the default firmware, switching on DHCP must neither restart the unit nor ask about it.
    const uint32_t restarts = rig.unit->State().restarts;
    CCfgEthIp* seen = nullptr;
    bool octetsEnabled = true;
    {
        const ScopedDialogRunner runner([&](QDialog& dialog) {
            auto& ip = dynamic_cast<CCfgEthIp&>(dialog);
            seen = &ip;
            // Apply is enabled only over USB.
            EXPECT_EQ(ip.ApplyButton()->isEnabled(), rig.IsUsb());
            ip.SetValues(dhcp);
            // Read after SetValues: with DHCP on, the first IP octet must be disabled.
            octetsEnabled = ip.findChild<QSpinBox*>("IP Address 1")->isEnabled();
            ip.OkButton()->click();
            return ip.result();
        });
        page->ChangeAddress();
    }
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(octetsEnabled);
    EXPECT_TRUE(UnitSettings(rig).dhcp);
    EXPECT_EQ(rig.unit->State().restarts, restarts);
    // No message may mention DHCP.
    for (const std::string& text : Texts(rig.ui)) EXPECT_EQ(text.find("DHCP"), std::string::npos) << text;
}

TEST_P(EthernetPage, CurrentSettingsComeFromTheUnitsStatus) {
    sim::UnitSpec unitSpec;
    // 0x0B = 11 and 0x29 = 41.
    unitSpec.firmware = 0x0B29;  // 11.41: the cable mode can be switched
    Open(unitSpec);
    // The status is written at section offset 1, so the byte for section offset N sits at index N
    // - 1. The DHCP flag at offset 1 is therefore index 0.
    std::vector<uint8_t> status(64, 0);
    status[0] = 1;  // DHCP active (offset 1 of the section)
    const uint8_t ip[] = {192, 168, 1, 20}, mask[] = {255, 255, 255, 0}, gateway[] = {192, 168, 1, 1};
    const auto put = [&](size_t at, const uint8_t* octets) {
        // Addresses are stored little-endian at their section offsets, each minus one for the same
        // reason.
        le::Put32(status.data() + at - 1, Ip4(octets[0], octets[1], octets[2], octets[3]));
    };
    put(kEthStatusIp, ip);
    put(kEthStatusMask, mask);
    put(kEthStatusGateway, gateway);
    const uint8_t mac[] = {0x02, 0x5A, 0x42, 0x00, 0x01, 0x0F};
    std::copy(std::begin(mac), std::end(mac), status.begin() + kEthStatusMac - 1);
    const std::string host = "foyer-display";
    std::copy(host.begin(), host.end(), status.begin() + kEthStatusHostName - 1);
    ASSERT_TRUE(rig.unit->SetStatusBytes(StatusEthernetEntry(), 1, status));

    // The text follows every write on the page, read again from the unit.
    auto* mdi = qobject_cast<QComboBox*>(page->BoundWidget("m_Ethernet.ntwInterface.networkSetting.f1.b", Bits(1, 2)));
    ASSERT_NE(mdi, nullptr);
    EXPECT_TRUE(mdi->isEnabled());
    Pick(mdi, 2);
    // Picking entry 2 stores 2 in bits 1-2 of f1.b.
    EXPECT_EQ((rig.UnitByte("m_Ethernet.ntwInterface.networkSetting.f1.b") >> 1) & 3, 2);
    auto* text = qobject_cast<QLabel*>(page->BoundWidget("Current Settings"));
    ASSERT_NE(text, nullptr);
    // Lines in order: DHCP, IP, mask, gateway, an empty line, the MAC in dashed hex, and the host
    // name.
    EXPECT_EQ(text->text().toStdString(),
              "Yes\n192.168.1.20\n255.255.255.0\n192.168.1.1\n\n02-5A-42-00-01-0F\nfoyer-display\n");
}

TEST_P(EthernetPage, OlderFirmwareKeepsItsCableMode) {
    // The default firmware cannot switch the cable mode, so its control stays disabled.
    Open();  // firmware 3.17
    QWidget* mdi = page->BoundWidget("m_Ethernet.ntwInterface.networkSetting.f1.b", Bits(1, 2));
    ASSERT_NE(mdi, nullptr);
    EXPECT_FALSE(mdi->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Links, EthernetPage, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

TEST(EthernetKsbMasterPage, ShowsTheTimerRequestClient) {
    PageRig rig(Via::Lan);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    auto* page = rig.Show<CCfgEthKsbMaster>("CCfgEthKsbMaster");
    ASSERT_NE(page, nullptr);
    auto* client = qobject_cast<QLabel*>(page->BoundWidget("TimerRequest Client IP:"));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->text().toStdString(), "No client connected");
    // The client's bytes are stored lowest octet first: 1, 2, 168, 192 reads as 192.168.2.1.
    ASSERT_TRUE(rig.unit->SetStatusBytes(StatusEthernetEntry(), kEthStatusTimerRequestClient, {1, 2, 168, 192}));
    // The label changes only once the page is reloaded from the status.
    page->ReloadPage();
    EXPECT_EQ(client->text().toStdString(), "192.168.2.1");
}

}  // namespace
}  // namespace zbrv::testing
