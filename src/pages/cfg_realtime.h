// The real-time clock page: whether the unit keeps its own clock, its reference time zone
// and two local zones (offset and daylight-saving rule each, or a named zone from the list),
// and setting the unit's clock from the PC's.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "pages/property_page_cfg.h"

class QComboBox;
class QGridLayout;
class QPushButton;

namespace zbrv {

// The tooltip of "Set Clock..." for a unit reached over Ethernet: the unit takes the command
// over USB only.
inline constexpr const char* kSetClockNeedsUsbTip = "Setting the unit's clock needs a USB connection.";

class CCfgRealtime final : public CPropertyPageCfg {
    Q_OBJECT
public:
    explicit CCfgRealtime(QWidget* parent = nullptr);

    bool ReadFromUnit() override;
    void ShowValues() override;

    // "Set Clock...": asks, waits for the start of a second of the PC's UTC clock and sends
    // "DoSetUtc(D,M,Y,h,m,s)".
    void SetClock();
    // A named zone was chosen in the reference (`local` false) or the selected local zone's
    // list: its record goes to the unit as one block.
    void ChooseZone(bool local, int listIndex);

    QComboBox* ReferenceZones() const { return m_Zones[0]; }
    QComboBox* LocalZones() const { return m_Zones[1]; }
    QPushButton* SetClockButton() const { return m_SetClock; }

protected:
    void OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome) override;

private:
    QWidget* MakeZoneGroup(bool local);
    void MatchZoneLists();
    void UpdateZoneEnables();

    // The field paths of the bound zone controls, kept for the bindings that point into them.
    std::deque<std::string> m_Paths;
    QComboBox* m_Zones[2] = {nullptr, nullptr};
    QPushButton* m_SetClock = nullptr;
};

}  // namespace zbrv
