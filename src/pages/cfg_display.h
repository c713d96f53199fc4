// The display pages: one display of a unit (CCfgDisplay, and CCfgDisplay8 for the 8-digit and
// three-display products), the displays of firmware up to 1.19, the timer units' display with
// its keyboard text and LEDs, the HDMI controller's windows, the KSB identification display
// and the tally lamp.
#pragma once
#include <span>

#include "model/setup_layout.h"
#include "model/status_layout.h"
#include "pages/property_page_cfg.h"

class QCheckBox;
class QFormLayout;
class QGridLayout;

namespace zbrv {

// A page of bound controls in titled groups, read like a declared page: the Setup sections,
// then the status sections.
class CDisplayPageBase : public CPropertyPageCfg {
    Q_OBJECT
public:
    CDisplayPageBase(const char* caption, std::span<const SetupSection> reads,
                     std::span<const StatusSection> statusReads = {}, QWidget* parent = nullptr);

    bool ReadFromUnit() override;

protected:
    // The grid of groups that makes up the page.
    QGridLayout* Groups() const { return m_Groups; }
    // A titled group at (row, column) holding the controls as a form; returns the form.
    QFormLayout* AddGroup(int row, int column, const char* title, std::span<const FieldBinding> controls,
                          int columnSpan = 1);
    // A titled group of a table: one row per entry, the controls of an entry side by side
    // under the column headings (`columns` controls per entry, the entry's name in front).
    void AddTable(int row, int column, const char* title, std::span<const char* const> headings,
                  std::span<const char* const> entryNames, std::span<const FieldBinding> controls, int columnSpan = 1);

private:
    std::span<const SetupSection> m_Reads;
    std::span<const StatusSection> m_StatusReads;
    QGridLayout* m_Groups = nullptr;
};

// One display: what it shows, its formats, brightness, colour, delimiter and bus address, and
// the display test. "Lock" ties the ring brightness to the digits brightness.
class CDisplayEntryPage : public CDisplayPageBase {
    Q_OBJECT
public:
    // Whether the ring controls follow the digits brightness.
    bool Locked() const;
    QCheckBox* LockBox() const { return m_Lock; }

    void ShowValues() override;

protected:
    CDisplayEntryPage(bool display8, QWidget* parent);
    void OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome) override;

private:
    void OnLockClicked(bool checked);
    // Writes the digits brightness into the ring nibble (the tie "Lock" makes).
    void WriteRingFromDigits();
    void ShowRing();
    void UpdateLock();

    QCheckBox* m_Lock = nullptr;
};

#define ZBRV_DISPLAY_PAGE(name, base)             \
    class name final : public base {              \
    public:                                       \
        explicit name(QWidget* parent = nullptr); \
    };

ZBRV_DISPLAY_PAGE(CCfgDisplay, CDisplayEntryPage)     // "Display": one display of the unit
ZBRV_DISPLAY_PAGE(CCfgDisplay8, CDisplayEntryPage)    // the same with the 8-digit lists and "KSB Digits"
ZBRV_DISPLAY_PAGE(CCfgDisplay119, CDisplayPageBase)   // the first two displays of firmware up to 1.19
ZBRV_DISPLAY_PAGE(CCfgDisplayHxr, CDisplayPageBase)   // timer units, with keyboard text, screen saver, LEDs
ZBRV_DISPLAY_PAGE(CCfgDisplayHdmi, CDisplayPageBase)  // HDMI controller: font, colours, ten windows
ZBRV_DISPLAY_PAGE(CCfgDisplayId, CDisplayPageBase)    // "KSB-ID": the KSB identification display
ZBRV_DISPLAY_PAGE(CCfgTally, CDisplayPageBase)        // "Tally": the tally lamp
#undef ZBRV_DISPLAY_PAGE

}  // namespace zbrv
