// The Ethernet pages: the unit's network state as it reports it, the cable mode, the
// time-source servers and the KSB-over-Ethernet settings, and the IP dialog in which DHCP,
// address, mask and gateway are edited together and written to the unit as one block.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <QDialog>

#include "pages/declared_page.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace zbrv {

// The address settings of m_Ethernet that the IP dialog edits. Addresses in host order,
// the first octet of the dotted form most significant.
struct NetworkSettings {
    bool dhcp = false;
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
};

// Why a unit cannot run with these settings (the text after "The network configuration is
// not valid:\n\n"); empty when it can. With DHCP every configuration is accepted.
std::string CheckNetworkSettings(const NetworkSettings& settings);

// The unit's network state in its status record (m_Ethernet of the Status image).
inline constexpr size_t kEthStatusFlags = 1;  // bit 0: DHCP active
inline constexpr size_t kEthStatusIp = 2;     // u32 each, first octet most significant
inline constexpr size_t kEthStatusMask = 6;
inline constexpr size_t kEthStatusGateway = 10;
inline constexpr size_t kEthStatusMac = 14;       // six bytes, memory order
inline constexpr size_t kEthStatusHostName = 20;  // text, zero-terminated
inline constexpr size_t kEthStatusHostNameLength = 32;
inline constexpr size_t kEthStatusNtpServer0 = 52;  // the NTP servers in use
inline constexpr size_t kEthStatusNtpServer1 = 56;
inline constexpr size_t kEthStatusTimerRequestClient = 60;  // 0.0.0.0: none connected
static_assert(kEthStatusTimerRequestClient + 4 <= 136, "the status m_Ethernet section holds 136 bytes");

class CCfgEthIp;

// The common part of the Ethernet pages: the declared controls, the "Current Settings"
// the unit reports and the "&Change..." button of the IP dialog.
class CCfgEthBase : public CDeclaredPage {
    Q_OBJECT
public:
    // "&Change...": the IP dialog; for an Ethernet unit whose settings changed the sheet
    // ends the connection.
    void ChangeAddress();
    QPushButton* ChangeButton() const { return m_Change; }

protected:
    CCfgEthBase(const PageDeclaration& declaration, bool ntpServersShown, QWidget* parent);
    // The unit's state is read again after every write on the page.
    void OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome) override;

private:
    QPushButton* m_Change = nullptr;
};

class CCfgEth final : public CCfgEthBase {
    Q_OBJECT
public:
    explicit CCfgEth(QWidget* parent = nullptr);
};

class CCfgEthNtp final : public CCfgEthBase {
    Q_OBJECT
public:
    explicit CCfgEthNtp(QWidget* parent = nullptr);
};

class CCfgEthKsb final : public CCfgEthBase {
    Q_OBJECT
public:
    explicit CCfgEthKsb(QWidget* parent = nullptr);
};

class CCfgEthKsbMaster final : public CCfgEthBase {
    Q_OBJECT
public:
    explicit CCfgEthKsbMaster(QWidget* parent = nullptr);
};

// The "Ethernet" dialog of the "&Change..." button.
class CCfgEthIp final : public QDialog {
    Q_OBJECT
public:
    CCfgEthIp(CPropertyPageCfg& page, QWidget* parent = nullptr);

    // Reads m_Ethernet (connected units) and fills the controls from the Setup image.
    void Load();
    // Puts the values into the image, checks them, offers to save a changed configuration
    // before a LAN unit's address changes, writes the address block and, when DHCP was
    // switched on for older firmware, offers the restart. False: nothing reached the unit
    // (message shown, or the save question cancelled) and the dialog stays open. A block
    // the unit refused is reported and leaves the image as it was; Apply is then done.
    bool Apply();
    // Something was written to the unit while the dialog was open.
    bool Changed() const { return m_Changed; }

    NetworkSettings Values() const;
    void SetValues(const NetworkSettings& settings);
    QCheckBox* DhcpBox() const { return m_Dhcp; }
    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* ApplyButton() const { return m_Apply; }

    void accept() override;

private:
    void UpdateOctetEnables();
    void OfferRestart();

    CPropertyPageCfg& m_Page;
    QCheckBox* m_Dhcp = nullptr;
    std::array<std::array<QSpinBox*, 4>, 3> m_Octets{};  // address, mask, gateway
    QPushButton* m_Ok = nullptr;
    QPushButton* m_Apply = nullptr;
    bool m_DhcpAtOpen = false;
    bool m_Changed = false;
};

}  // namespace zbrv
