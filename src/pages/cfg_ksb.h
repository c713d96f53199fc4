// The KSB master pages: what feeds the main timers and the time code (CCfgKsb), and the nine
// items the master distributes, each with its format, colours, function, offset and time
// zone (CCfgKsbMaster).
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "pages/declared_page.h"

class QGroupBox;
class QSpinBox;

namespace zbrv {

class CComboBoxTab;

class CCfgKsb final : public CDeclaredPage {
    Q_OBJECT
public:
    explicit CCfgKsb(QWidget* parent = nullptr);
};

class CCfgKsbMaster final : public CDeclaredPage {
    Q_OBJECT
public:
    explicit CCfgKsbMaster(QWidget* parent = nullptr);

    void ShowValues() override;

    // The item's time-zone controls (none for the items that own no record): the named zone,
    // and the record's fields by their suffix ("offsetFromUtc.f2.b") and bits.
    CComboBoxTab* ZoneList() const { return m_ZoneList; }
    QWidget* ZoneControl(std::string_view suffix, const BitGroup& bits) const;

    // One control of the time-zone record (the table is in cfg_ksb.cpp).
    struct ZoneField;

private:
    void AddZoneGroup();
    void ShowZone();
    void OnZoneChosen();
    void OnZoneFieldChanged(const ZoneField& field);
    void SelectMatchingZone();
    bool ItemHasZone() const;

    QGroupBox* m_ZoneGroup = nullptr;
    CComboBoxTab* m_ZoneList = nullptr;
    std::vector<std::pair<const ZoneField*, QWidget*>> m_ZoneFields;
    std::vector<QWidget*> m_DaylightControls;
    std::deque<std::string> m_ZoneCaptions;  // the zone list points into them
};

}  // namespace zbrv
