// The Ethernet pages and the IP dialog.
#include "pages/cfg_network.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "model/device.h"
#include "model/record_bytes.h"
#include "model/value_lists.h"
#include "pages/dialog_runner.h"
#include "pages/page_text.h"
#include "pages/property_sheet_cfg.h"
#include "pages/spoken_name.h"
#include "platform/ui_hooks.h"
#include "platform/wait.h"

namespace zbrv {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// The four paths of the unit's network setting. The flags byte carries DHCP in bit 0 and, on the
// Ethernet page, the cable mode in bits 1 to 2.
constexpr const char* kNetworkFlags = "m_Ethernet.ntwInterface.networkSetting.f1.b";
constexpr const char* kIpField = "m_Ethernet.ntwInterface.networkSetting.ip.l";
constexpr const char* kMaskField = "m_Ethernet.ntwInterface.networkSetting.mask.l";
constexpr const char* kGatewayField = "m_Ethernet.ntwInterface.networkSetting.gateway.l";
constexpr BitGroup kDhcpBit = Bit(0);
// Firmware from 11.41 on switches the port's cable mode.
constexpr uint32_t kFirstMdiFirmware = 2857;
// Firmware before 1.64 takes DHCP only after a restart.
constexpr uint16_t kFirstLiveDhcpFirmware = 320;
// The address block: m_Ethernet bytes 1 to 32 are kept to put back a refused edit.
constexpr size_t kKeptFirst = 1;
constexpr size_t kKeptEnd = 33;

// Every Ethernet page reads the Ethernet setup section and shows the Ethernet status section. The
// status section is what the unit currently runs with, not what the setup holds.
constexpr SetupSection kEthernetReads[] = {SetupSection::Ethernet};
constexpr StatusSection kEthernetStatus[] = {StatusSection::Ethernet};

// Assembles the four status bytes starting at `offset` as a little-endian word. Bytes 01 02 03 04
// give 0x04030201.
uint32_t StatusWord(const CPropertyPageCfg& page, size_t offset) {
    uint8_t bytes[4];
    for (size_t i = 0; i < 4; ++i) bytes[i] = page.StatusByte(StatusSection::Ethernet, offset + i);
    return le::Get32(bytes);
}

std::string StatusIp(const CPropertyPageCfg& page, size_t offset) { return IpText(StatusWord(page, offset)); }

// Takes status bytes up to the first NUL. A name that fills all kEthStatusHostNameLength bytes has
// no terminator and is taken whole.
std::string HostName(const CPropertyPageCfg& page) {
    std::string name;
    for (size_t i = 0; i < kEthStatusHostNameLength; ++i) {
        const char c = static_cast<char>(page.StatusByte(StatusSection::Ethernet, kEthStatusHostName + i));
        if (c == '\0') break;
        name += c;
    }
    return name;
}

// Replaces each "%s" in turn with the next value. Once the values run out, any further "%s" is
// copied as text, and no other escape is known. For example, Format("%s-%s", {"a"}) gives "a-%s".
std::string Format(const char* format, std::initializer_list<std::string> values) {
    std::string out;
    auto value = values.begin();
    for (const char* c = format; *c; ++c) {
        if (c[0] == '%' && c[1] == 's' && value != values.end()) {
            out += *value++;
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

// Bit 0 of the status flags is the DHCP state the unit reports, which can differ from the setup's
// DHCP bit until a restart.
std::string Dhcp(const CPropertyPageCfg& page) {
    return (page.StatusByte(StatusSection::Ethernet, kEthStatusFlags) & 1) ? "Yes" : "No";
}

std::string Mac(const CPropertyPageCfg& page) {
    uint8_t mac[6];
    for (size_t i = 0; i < 6; ++i) mac[i] = page.StatusByte(StatusSection::Ethernet, kEthStatusMac + i);
    return MacText(mac);
}

// Each value takes one line, with the blank lines in the same places as kSettingsCaptions. The
// captions label and this text sit side by side, so the two formats must change together.
std::string CurrentSettings(const CPropertyPageCfg& page) {
    return Format("%s\n%s\n%s\n%s\n\n%s\n%s\n",
                  {Dhcp(page), StatusIp(page, kEthStatusIp), StatusIp(page, kEthStatusMask),
                   StatusIp(page, kEthStatusGateway), Mac(page), HostName(page)});
}

// Same layout as CurrentSettings, with the two NTP server addresses added after a further blank
// line, matching kSettingsCaptionsNtp.
std::string CurrentSettingsNtp(const CPropertyPageCfg& page) {
    return Format(
        "%s\n%s\n%s\n%s\n\n%s\n%s\n\n%s\n%s\n",
        {Dhcp(page), StatusIp(page, kEthStatusIp), StatusIp(page, kEthStatusMask), StatusIp(page, kEthStatusGateway),
         Mac(page), HostName(page), StatusIp(page, kEthStatusNtpServer0), StatusIp(page, kEthStatusNtpServer1)});
}

constexpr const char* kSettingsCaptions = "DHCP:\nIP Address:\nSubnet Mask:\nGateway:\n\nMAC Address:\nHost Name:\n";
constexpr const char* kSettingsCaptionsNtp =
    "DHCP:\nIP Address:\nSubnet Mask:\nGateway:\n\nMAC Address:\nHost Name:\n\nNTP Server 1:\nNTP Server 2:\n";

// The unit reports address 0 when no client is connected.
std::string TimerRequestClient(const CPropertyPageCfg& page) {
    const uint32_t client = StatusWord(page, kEthStatusTimerRequestClient);
    return client == 0 ? "No client connected" : IpText(client);
}

// The whole m_Head.version field. An image without it counts as 0, which is older than any
// threshold.
uint32_t FirmwareWord(const CPropertyPageCfg& page) { return page.FieldBits("m_Head.version").value_or(0); }

// A connected unit with older firmware keeps its cable mode.
bool MdiUsable(const CPropertyPageCfg& page) {
    // A page with no unit connected always offers the cable mode, whatever version the image
    // holds.
    return !page.UnitConnected() || FirmwareWord(page) >= kFirstMdiFirmware;
}

// The master addresses are typed only while the unit does not find its master itself.
bool MasterTyped(const CPropertyPageCfg& page) {
    // Uses the same bit as the "Automatic KSB Master IP Address" check box, so ticking it hides
    // the two master addresses.
    return page.FieldBits("m_Ethernet.ksboe.flags.b", Bit(0)).value_or(0) == 0;
}

const FieldBinding kEthControls[] = {
    When(Combo("MDI:", kNetworkFlags, Bits(1, 2), lists::kCableMode), &MdiUsable),
};

// The NTP servers here and the KSB masters on the KSB page are the same two host[] fields.
const FieldBinding kEthNtpControls[] = {
    Ip("NTP Server 1:", "m_Ethernet.ntpClient.host[0].remoteIp"),
    Ip("NTP Server 2:", "m_Ethernet.ntpClient.host[1].remoteIp"),
    Spin("Delay time by (ms):", "m_Ethernet.ntpcDelay", kWholeField, 0, 65535),
};

// The masters are bound to the same two host[] fields as the NTP servers on the other pages.
const FieldBinding kEthKsbControls[] = {
    Spin("KSB Group:", "m_Ethernet.ksboe.group", kWholeField, 0, 255),
    Check("Automatic KSB Master IP Address", "m_Ethernet.ksboe.flags.b", 0),
    When(Ip("KSB Master 1:", "m_Ethernet.ntpClient.host[0].remoteIp"), &MasterTyped),
    When(Ip("KSB Master 2:", "m_Ethernet.ntpClient.host[1].remoteIp"), &MasterTyped),
    Ip("Logging Host:", "m_Ethernet.logging.host"),
};

const FieldBinding kEthKsbMasterControls[] = {
    Spin("KSB Group:", "m_Ethernet.ksboe.group", kWholeField, 0, 255),
    Ip("NTP Server 1:", "m_Ethernet.ntpClient.host[0].remoteIp"),
    Ip("NTP Server 2:", "m_Ethernet.ntpClient.host[1].remoteIp"),
    StatusText("TimerRequest Client IP:", &TimerRequestClient),
};

// The four variants share the reads and status and differ only in their bound controls. The
// current-settings box and the Change button are added by CCfgEthBase.
const PageDeclaration kEth{"Ethernet", kEthernetReads, kEthControls, kEthernetStatus};
const PageDeclaration kEthNtp{"Ethernet", kEthernetReads, kEthNtpControls, kEthernetStatus};
const PageDeclaration kEthKsb{"Ethernet", kEthernetReads, kEthKsbControls, kEthernetStatus};
const PageDeclaration kEthKsbMaster{"Ethernet", kEthernetReads, kEthKsbMasterControls, kEthernetStatus};

bool ValidMask(uint32_t mask) {
    // One of /1 to /30: ones from the top, then zeros, at least two host bits.
    const uint32_t hosts = ~mask;
    return mask != 0 && (hosts & (hosts + 1)) == 0 && hosts >= 3;
}

// The most significant byte comes first: 0xC0A80001 gives {192, 168, 0, 1}.
std::array<int, 4> Octets(uint32_t address) {
    return {static_cast<int>(address >> 24), static_cast<int>((address >> 16) & 0xFF),
            static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF)};
}

}  // namespace

// Returns an empty text when the settings pass, and with DHCP nothing is checked. Otherwise it
// returns the message of the first failing check, tried in this order: mask, host part, address
// range, gateway.
std::string CheckNetworkSettings(const NetworkSettings& s) {
    if (s.dhcp) return {};
    char text[256];
    const auto ip = Octets(s.ip);
    const auto mask = Octets(s.mask);
    const auto gateway = Octets(s.gateway);
    if (!ValidMask(s.mask)) {
        std::snprintf(text, sizeof text, "Subnet mask %i.%i.%i.%i is invalid", mask[0], mask[1], mask[2], mask[3]);
        return text;
    }
    const uint32_t host = s.ip & ~s.mask;
    if (host == 0 || host == ~s.mask) {
        std::snprintf(text, sizeof text,
                      "IP %i.%i.%i.%i is broadcast or network address\n(Subnet mask is %i.%i.%i.%i).", ip[0], ip[1],
                      ip[2], ip[3], mask[0], mask[1], mask[2], mask[3]);
        return text;
    }
    // Refuses a first octet of 0, 127, or 224 and above.
    if (ip[0] == 0 || ip[0] == 127 || ip[0] >= 224) {
        std::snprintf(text, sizeof text, "IP %i.%i.%i.%i is loopback, multicast or broadcast address.", ip[0], ip[1],
                      ip[2], ip[3]);
        return text;
    }
    // A gateway of 0 means none. Any other gateway must lie in the same network as the IP address
    // under the mask.
    if (s.gateway != 0 && (s.ip & s.mask) != (s.gateway & s.mask)) {
        std::snprintf(text, sizeof text,
                      "Gateway %d.%d.%d.%d does not fit to IP %d.%d.%d.%d\n(Subnet mask is %i.%i.%i.%i).\n\n"
                      "Enter 0.0.0.0 to disable gateway.",
                      gateway[0], gateway[1], gateway[2], gateway[3], ip[0], ip[1], ip[2], ip[3], mask[0], mask[1],
                      mask[2], mask[3]);
        return text;
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// The pages

CCfgEthBase::CCfgEthBase(const PageDeclaration& declaration, bool ntpServersShown, QWidget* parent)
    : CDeclaredPage(declaration, parent) {
    // The captions are one label and the values one bound status control beside it. The values
    // line up with the captions line by line.
    auto* group = new QGroupBox(tr("Current Settings"), this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(new QLabel(QString::fromUtf8(ntpServersShown ? kSettingsCaptionsNtp : kSettingsCaptions), group));
    QWidget* values =
        CreateBoundControl(StatusText("Current Settings", ntpServersShown ? &CurrentSettingsNtp : &CurrentSettings));
    // The control is created by the page's binding and moved into the group so it sits beside the
    // captions.
    values->setParent(group);
    row->addWidget(values, 1);
    Form()->addRow(group);

    m_Change = new QPushButton(tr("&Change..."), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_Change);
    buttons->addStretch(1);
    Form()->addRow(buttons);
    connect(m_Change, &QPushButton::clicked, this, [this] { ChangeAddress(); });
}

// Only a write that changed a field rereads the unit's status. An unchanged value, or a binding
// without a field, leaves the shown settings alone.
void CCfgEthBase::OnBoundFieldWritten(const FieldBinding& /*binding*/, WriteOutcome outcome) {
    if (outcome == WriteOutcome::Unchanged || outcome == WriteOutcome::NoField) return;
    // What the unit now runs with; a failed read keeps the text as it was.
    if (UnitConnected() && ReadStatusSections(kEthernetStatus, false)) ShowStatusValues();
}

// Nothing follows when the dialog changed nothing on the unit. A USB unit, or a page with no
// connection, reloads the page after a short wait under a wait cursor. A connected Ethernet unit
// is told it will be disconnected, and the sheet reconfigures without asking to save.
void CCfgEthBase::ChangeAddress() {
    Device* device = GetDevice();
    if (!device) return;
    CCfgEthIp dialog(*this, this);
    dialog.Load();
    (void)RunDialog(dialog);
    if (!dialog.Changed()) return;
    if (!device->IsEthernet() || !UnitConnected()) {
        {
            const platform::WaitCursor wait;
            platform::WaitPumping(500);
        }
        ReloadPage();
        return;
    }
    platform::ShowMessage(
        "The device will now be disconnected.\n\nPlease re-connect the device\nusing the new IP configuration.",
        MessageIcon::Information);
    CPropertySheetCfg* sheet = Sheet();
    if (!sheet) return;
    // The unit no longer answers at the address the link uses. The dialog offered to save
    // a changed configuration before it sent the address; the address itself is nothing a
    // configuration file keeps, so the sheet lets the unit go without asking again.
    sheet->SetModified(false);
    sheet->OnConfigure();
}

// Only the NTP variant lists the NTP servers among the current settings.
CCfgEth::CCfgEth(QWidget* parent) : CCfgEthBase(kEth, false, parent) {}
CCfgEthNtp::CCfgEthNtp(QWidget* parent) : CCfgEthBase(kEthNtp, true, parent) {}
CCfgEthKsb::CCfgEthKsb(QWidget* parent) : CCfgEthBase(kEthKsb, false, parent) {}
CCfgEthKsbMaster::CCfgEthKsbMaster(QWidget* parent) : CCfgEthBase(kEthKsbMaster, false, parent) {}

// ---------------------------------------------------------------------------------------
// The IP dialog

CCfgEthIp::CCfgEthIp(CPropertyPageCfg& page, QWidget* parent) : QDialog(parent), m_Page(page) {
    setWindowTitle(tr("Ethernet"));
    auto* column = new QVBoxLayout(this);
    m_Dhcp = new QCheckBox(tr("Use DHCP"), this);
    column->addWidget(m_Dhcp);
    auto* form = new QFormLayout;
    const char* captions[] = {"IP Address", "Subnet Mask", "Gateway"};
    for (size_t a = 0; a < m_Octets.size(); ++a) {
        auto* octets = new QHBoxLayout;
        for (size_t o = 0; o < 4; ++o) {
            auto* spin = new QSpinBox(this);
            spin->setRange(0, 255);
            spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
            spin->setAlignment(Qt::AlignRight);
            spin->setObjectName(QStringLiteral("%1 %2").arg(QString::fromUtf8(captions[a])).arg(o + 1));
            // The row's label names the address; each box is said with its place in it.
            SetSpokenName(spin, SpokenName({QString::fromUtf8(captions[a]), QStringLiteral("octet %1").arg(o + 1)}));
            m_Octets[a][o] = spin;
            if (o > 0) octets->addWidget(new QLabel(QStringLiteral("."), this));
            octets->addWidget(spin);
        }
        form->addRow(QString::fromUtf8(captions[a]), octets);
    }
    column->addLayout(form);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    m_Apply = buttons->button(QDialogButtonBox::Apply);
    m_Apply->setText(tr("Apply"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCfgEthIp::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_Apply, &QPushButton::clicked, this, [this] { (void)Apply(); });
    connect(m_Dhcp, &QCheckBox::toggled, this, [this] { UpdateOctetEnables(); });
}

// A connected unit's Ethernet section is read again first, so the dialog starts from what the unit
// holds rather than from the page's earlier copy.
void CCfgEthIp::Load() {
    Device* device = m_Page.GetDevice();
    {
        const platform::WaitCursor wait;
        if (device && m_Page.UnitConnected()) (void)device->ReadSection(SetupSection::Ethernet, true);
    }
    NetworkSettings settings;
    settings.dhcp = m_Page.FieldBits(kNetworkFlags, kDhcpBit).value_or(0) != 0;
    settings.ip = m_Page.FieldBits(kIpField).value_or(0);
    settings.mask = m_Page.FieldBits(kMaskField).value_or(0);
    settings.gateway = m_Page.FieldBits(kGatewayField).value_or(0);
    SetValues(settings);
    // Kept so Apply can tell whether this dialog turned DHCP on, which is the case that may need a
    // restart.
    m_DhcpAtOpen = settings.dhcp;
    // An Ethernet unit is let go after its settings changed, so only a USB unit may try them.
    m_Apply->setEnabled(device && !device->IsEthernet());
}

// Shifts the octets in from the left, so {192, 168, 0, 1} becomes 0xC0A80001. The rows follow the
// order DHCP, IP, mask, gateway.
NetworkSettings CCfgEthIp::Values() const {
    const auto address = [this](size_t a) {
        uint32_t value = 0;
        for (QSpinBox* spin : m_Octets[a]) value = (value << 8) | static_cast<uint32_t>(spin->value());
        return value;
    };
    return {m_Dhcp->isChecked(), address(0), address(1), address(2)};
}

void CCfgEthIp::SetValues(const NetworkSettings& settings) {
    m_Dhcp->setChecked(settings.dhcp);
    const uint32_t addresses[] = {settings.ip, settings.mask, settings.gateway};
    for (size_t a = 0; a < m_Octets.size(); ++a) {
        const auto octets = Octets(addresses[a]);
        for (size_t o = 0; o < 4; ++o) m_Octets[a][o]->setValue(octets[o]);
    }
    // Called directly because setChecked emits toggled only when the state changes, and the boxes
    // must follow the loaded state either way.
    UpdateOctetEnables();
}

void CCfgEthIp::UpdateOctetEnables() {
    for (auto& octets : m_Octets)
        for (QSpinBox* spin : octets) spin->setEnabled(!m_Dhcp->isChecked());
}

// Returns false to keep the dialog open: a missing device or field, invalid settings, or a
// declined save. The new values are written into the image before they are checked. The copy of
// bytes kKeptFirst to kKeptEnd of the section is what puts a refused edit back.
bool CCfgEthIp::Apply() {
    Device* device = m_Page.GetDevice();
    SetupImageBytes* image = m_Page.Image();
    const std::optional<FieldRef> flags = m_Page.Field(kNetworkFlags);
    const std::optional<FieldRef> ip = m_Page.Field(kIpField);
    const std::optional<FieldRef> mask = m_Page.Field(kMaskField);
    const std::optional<FieldRef> gateway = m_Page.Field(kGatewayField);
    if (!device || !image || !flags || !ip || !mask || !gateway) return false;

    const NetworkSettings values = Values();
    const size_t section = Layout(SetupSection::Ethernet).imageOffset;
    std::array<uint8_t, kKeptEnd - kKeptFirst> kept{};
    std::copy_n(image->begin() + section + kKeptFirst, kept.size(), kept.begin());

    bool pending = false;
    if ((ReadBits(*image, *flags, kDhcpBit) != 0) != values.dhcp) {
        (void)WriteBits(*image, *flags, kDhcpBit, values.dhcp ? 1 : 0);
        pending = true;
    }
    const std::pair<const FieldRef*, uint32_t> addresses[] = {
        {&*ip, values.ip}, {&*mask, values.mask}, {&*gateway, values.gateway}};
    for (const auto& [field, value] : addresses) {
        if (ReadNumber(*image, *field) != value) {
            (void)WriteNumber(*image, *field, value);
            pending = true;
        }
    }
    // When the values already match the image, nothing is sent and OK simply closes.
    if (!pending) return true;

    const auto putBack = [&] { std::copy(kept.begin(), kept.end(), image->begin() + section + kKeptFirst); };
    const std::string problem = CheckNetworkSettings(values);
    if (!problem.empty()) {
        platform::ShowMessage("The network configuration is not valid:\n\n" + problem, MessageIcon::Warning);
        putBack();
        return false;
    }
    // A LAN unit is let go once its address changed, and nothing can be read from it at the
    // new one: a changed configuration tied to a file is offered for saving while the unit
    // still answers. Cancel (or a save that failed) sends nothing.
    CPropertySheetCfg* sheet = m_Page.Sheet();
    if (device->IsEthernet() && m_Page.UnitConnected() && sheet && !sheet->AskSaveChanges()) {
        putBack();
        return false;
    }
    // Sends the address block from the image just edited. The page is told of the write whether or
    // not it succeeded.
    const bool written = device->WriteEthernetAddressBlock();
    m_Page.OnFieldWritten();
    if (!written) {
        // Reported as a failed section write is. The unit keeps its old settings, and so
        // does the image: nothing changed that the page or the connection must follow, and
        // no restart could bring DHCP. The dialog's work is done all the same.
        platform::ShowMessage(
            "Can't set setup." + std::string(Layout(SetupSection::Ethernet).name) + ":\n" + device->Error(),
            MessageIcon::Warning);
        putBack();
        return true;
    }
    // Only a successful send marks the dialog as changed, which ChangeAddress then acts on.
    m_Changed = true;
    // A restart is offered only when DHCP was off when the dialog opened and is now on.
    if (values.dhcp && !m_DhcpAtOpen) OfferRestart();
    return true;
}

// Returns without asking when the firmware version reads as new enough. After Yes, success is
// reported only when the reboot call succeeded and the image's DHCP bit is set.
void CCfgEthIp::OfferRestart() {
    Device* device = m_Page.GetDevice();
    uint16_t version = 0;
    // A version that cannot be read counts as old: the question does no harm.
    if (device->GetFirmwareVersion(version) && version >= kFirstLiveDhcpFirmware) return;
    const MessageResult answer =
        platform::ShowMessage("To activate DHCP, a restart of the unit is necessary.\n\nRestart the unit now?",
                              MessageIcon::Warning, MessageButtons::YesNoCancel);
    if (answer != MessageResult::Yes) {
        platform::ShowMessage("Please restart the unit manually to activate DHCP.", MessageIcon::Information);
        return;
    }
    bool rebooted = false;
    {
        const platform::WaitCursor wait;
        rebooted = device->Reboot();
    }
    if (rebooted && m_Page.FieldBits(kNetworkFlags, kDhcpBit).value_or(0) != 0) {
        platform::ShowMessage("Restart successfully completed.\n\nDHCP ist active.", MessageIcon::Information);
    } else {
        platform::ShowMessage("Can't restart the unit.\n\nPlease restart it manually.", MessageIcon::Error);
    }
}

// The dialog closes only when Apply returns true. This includes a failed send, which has already
// been reported and undone in the image.
void CCfgEthIp::accept() {
    if (Apply()) QDialog::accept();
}

}  // namespace zbrv
