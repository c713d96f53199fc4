// The page of one display (CCfgDisplay, CCfgDisplay8), the displays of firmware up to 1.19, and
// the grouped layout the display pages share.
#include "pages/cfg_display.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "model/value_lists.h"
#include "pages/display_rules.h"
#include "pages/page_text.h"

namespace zbrv {

// ---------------------------------------------------------------------------------------
// Grouped layout

CDisplayPageBase::CDisplayPageBase(const char* caption, std::span<const SetupSection> reads,
                                   std::span<const StatusSection> statusReads, QWidget* parent)
    : CPropertyPageCfg(QString::fromUtf8(caption), parent), m_Reads(reads), m_StatusReads(statusReads) {
    // The groups sit in a grid at the top, and the stretch below keeps them there when the page is
    // taller than they need.
    auto* column = new QVBoxLayout(this);
    m_Groups = new QGridLayout;
    column->addLayout(m_Groups);
    column->addStretch(1);
}

// Setup sections are read first. The status sections are read only when that succeeded, because &&
// stops at the first failure.
bool CDisplayPageBase::ReadFromUnit() { return ReadSections(m_Reads) && ReadStatusSections(m_StatusReads, true); }

// The form belongs to the group box. The box fills one grid row and `columnSpan` columns.
QFormLayout* CDisplayPageBase::AddGroup(int row, int column, const char* title, std::span<const FieldBinding> controls,
                                        int columnSpan) {
    auto* box = new QGroupBox(QString::fromUtf8(title), this);
    auto* form = new QFormLayout(box);
    AddBindings(form, controls);
    m_Groups->addWidget(box, row, column, 1, columnSpan);
    return form;
}

// Row 0 holds the headings from column 1 on, because column 0 holds the entries' names. Entry e
// takes controls[e * columns + c]: with 4 headings, entry 1 gets controls 4 to 7. A shorter list
// leaves the trailing cells empty.
void CDisplayPageBase::AddTable(int row, int column, const char* title, std::span<const char* const> headings,
                                std::span<const char* const> entryNames, std::span<const FieldBinding> controls,
                                int columnSpan) {
    auto* box = new QGroupBox(QString::fromUtf8(title), this);
    auto* table = new QGridLayout(box);
    for (size_t c = 0; c < headings.size(); ++c)
        table->addWidget(new QLabel(QString::fromUtf8(headings[c]), box), 0, static_cast<int>(c) + 1);
    const size_t columns = headings.size();
    for (size_t entry = 0; entry < entryNames.size(); ++entry) {
        const int gridRow = static_cast<int>(entry) + 1;
        table->addWidget(new QLabel(QString::fromUtf8(entryNames[entry]), box), gridRow, 0);
        for (size_t c = 0; c < columns && entry * columns + c < controls.size(); ++c) {
            QWidget* control = CreateBoundControl(controls[entry * columns + c], QString::fromUtf8(entryNames[entry]));
            // The control is created without a parent, so it is reparented into the group box
            // here.
            control->setParent(box);
            table->addWidget(control, gridRow, static_cast<int>(c) + 1);
        }
    }
    m_Groups->addWidget(box, row, column, 1, columnSpan);
}

// ---------------------------------------------------------------------------------------
// One display

namespace {

// The paths select the shown display through m_Idx. kF1 holds the digits brightness (bits 0-3),
// colour (4-5) and delimiter (6-7). kF2 holds the mode (0-3) and ring brightness (4-7). kF3 holds
// the time zone (0-1), time (2-4) and date (5-7). kF4 holds auto brightness (bit 0) and KSB digits
// (1-3).
constexpr const char* kF1 = "m_Display.disp[m_Idx].f1.b";
constexpr const char* kF2 = "m_Display.disp[m_Idx].f2.b";
constexpr const char* kF3 = "m_Display.disp[m_Idx].f3.b";
constexpr const char* kF4 = "m_Display.disp[m_Idx].f4.b";
constexpr const char* kAddress = "m_Display.disp[m_Idx].address";
constexpr BitGroup kDigitsBits = Bits(0, 3);
constexpr BitGroup kRingBits = Bits(4, 7);
// The range shared by the brightness spins and the copy into the ring. It is also the value used
// when a field holds nothing.
constexpr int kBrightnessLow = 1;
constexpr int kBrightnessHigh = 7;

// Four Setup sections and the Display status are read before the page shows values.
constexpr SetupSection kEntryReads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Display,
                                        SetupSection::Realtime};
constexpr StatusSection kEntryStatus[] = {StatusSection::Display};

// Pages that are not display entry pages count as unlocked, because the cast yields null.
bool Locked(const CPropertyPageCfg& page) {
    const auto* entry = dynamic_cast<const CDisplayEntryPage*>(&page);
    return entry && entry->Locked();
}

// The ring follows the digits while locked, and the unit's own regulation while automatic.
bool RingEditable(const CPropertyPageCfg& page) {
    return display::RingUsed(page) && !display::AutoBrightness(page) && !Locked(page);
}

// The mode list stands below the display's caption; the caption names it.
constexpr FieldBinding ModeControl() {
    // A function, so both content lists build the same mode control.
    return Fallback(Labelled(Combo("Display", kF2, Bits(0, 3), &display::ModeList), &display::DisplayCaption),
                    &display::ModeFallback);
}

// Time, date and zone are enabled only when the chosen mode uses them.
const FieldBinding kContent[] = {
    ModeControl(),
    When(Combo("Time", kF3, Bits(2, 4), &display::TimeList), &display::TimeUsed),
    When(Combo("Date", kF3, Bits(5, 7), lists::kDateFormat), &display::DateUsed),
    When(Combo("Time Zone", kF3, Bits(0, 1), lists::kTimeZone), &display::TimeZoneUsed),
};
// The same as kContent, but with the 8-digit time and date lists.
const FieldBinding kContent8[] = {
    ModeControl(),
    When(Combo("Time", kF3, Bits(2, 4), &display::TimeList8), &display::TimeUsed),
    When(Combo("Date", kF3, Bits(5, 7), lists::kDateFormat8), &display::DateUsed),
    When(Combo("Time Zone", kF3, Bits(0, 1), lists::kTimeZone), &display::TimeZoneUsed),
};
// The ring spin is shown only where a ring exists, and can be changed only when RingEditable
// allows it.
const FieldBinding kBrightness[] = {
    Labelled(Spin("Digits", kF1, kDigitsBits, kBrightnessLow, kBrightnessHigh), &display::BrightnessLabel),
    ShownIf(When(Spin("Ring", kF2, kRingBits, kBrightnessLow, kBrightnessHigh), &RingEditable), &display::RingShown),
};
// The unit or a loaded configuration sets automatic brightness; the page shows it only
// through the label and the ring controls it disables.
const FieldBinding kAutoBrightness[] = {
    ShownIf(When(Check("Auto Brightness", kF4, 0), &display::ColourChoosable), &display::Never),
};
const FieldBinding kAppearance[] = {
    When(Combo("Color", kF1, Bits(4, 5), lists::kColour), &display::ColourChoosable),
    Combo("Delimiter", kF1, Bits(6, 7), lists::kDelimiter),
};
// Adds "KSB Digits" from kF4 bits 1-3.
const FieldBinding kAppearance8[] = {
    When(Combo("Color", kF1, Bits(4, 5), lists::kColour), &display::ColourChoosable),
    Combo("Delimiter", kF1, Bits(6, 7), lists::kDelimiter),
    Combo("KSB Digits", kF4, Bits(1, 3), lists::kKsbDigits),
};
const FieldBinding kBus[] = {
    Spin("Address", kAddress, kWholeField, 0, 255),
};
const FieldBinding kTest[] = {
    CommandCheck("Test Displays", "DoTestroutine(test)", &display::TestDisplays, &display::DisplaysInTest),
};

}  // namespace

// Row 0 holds Content and Brightness, row 1 holds Appearance and Bus, and Test spans both columns
// of row 2. "Lock" goes into the brightness group's box after the bound spins. It reacts to
// `clicked`, which only the operator triggers, so the setChecked in ShowValues writes nothing.
CDisplayEntryPage::CDisplayEntryPage(bool display8, QWidget* parent)
    : CDisplayPageBase("Display", kEntryReads, kEntryStatus, parent) {
    AddGroup(0, 0, "Content", display8 ? std::span<const FieldBinding>(kContent8) : kContent);
    QFormLayout* brightness = AddGroup(0, 1, "Brightness", kBrightness);
    m_Lock = new QCheckBox(tr("Lock"), brightness->parentWidget());
    m_Lock->setObjectName(QStringLiteral("Lock"));
    brightness->addRow(m_Lock);
    AddBindings(brightness, kAutoBrightness);
    AddGroup(1, 0, "Appearance", display8 ? std::span<const FieldBinding>(kAppearance8) : kAppearance);
    AddGroup(1, 1, "Bus", kBus);
    AddGroup(2, 0, "Test", kTest, 2);
    connect(m_Lock, &QCheckBox::clicked, this, &CDisplayEntryPage::OnLockClicked);
}

bool CDisplayEntryPage::Locked() const { return m_Lock->isChecked(); }

void CDisplayEntryPage::ShowValues() {
    ShowBoundValues();
    // A ring product whose two brightness values agree opens tied.
    const auto digits = FieldBits(kF1, kDigitsBits);
    const auto ring = FieldBits(kF2, kRingBits);
    // Digits 5 and ring 5 on a ring product open locked. If either value is missing or they
    // differ, the box opens unchecked.
    m_Lock->setChecked(display::RingUsed(*this) && digits && ring && *digits == *ring);
    UpdateLock();
    UpdateBoundEnables();
}

void CDisplayEntryPage::OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome) {
    // The field is compared by its text, because binding.field is a C string. Only a write of the
    // digits nibble that the unit accepted, while locked, is copied into the ring. Every write
    // still refreshes the lock and the enables.
    const bool digits = std::string_view(binding.field) == kF1 && SameBits(binding.bits, kDigitsBits);
    if (digits && outcome == WriteOutcome::Written && Locked()) WriteRingFromDigits();
    UpdateLock();
    UpdateBoundEnables();
}

void CDisplayEntryPage::OnLockClicked(bool checked) {
    // Checking copies the digits into the ring at once. Unchecking leaves both values as they are.
    if (checked) WriteRingFromDigits();
    UpdateLock();
    UpdateBoundEnables();
}

void CDisplayEntryPage::WriteRingFromDigits() {
    // The ring takes the digits value as the operator sees it.
    const int digits = ClampToRange(static_cast<int>(FieldBits(kF1, kDigitsBits).value_or(kBrightnessLow)),
                                    kBrightnessLow, kBrightnessHigh);
    const WriteOutcome outcome = WriteField(kF2, kRingBits, static_cast<uint32_t>(digits));
    // A unit that refused holds two different values: they are not tied.
    if (outcome == WriteOutcome::Refused) m_Lock->setChecked(false);
    ShowRing();
}

void CDisplayEntryPage::ShowRing() {
    // Returns when the page created no ring spin.
    auto* ring = qobject_cast<QSpinBox*>(BoundWidget(kF2, kRingBits));
    if (!ring) return;
    // Signals are blocked so that showing the new value starts no second write.
    const QSignalBlocker blocker(ring);
    ring->setValue(static_cast<int>(FieldBits(kF2, kRingBits).value_or(kBrightnessLow)));
}

void CDisplayEntryPage::UpdateLock() {
    // The back of a double-sided unit has no ring; automatic brightness drives the ring itself.
    m_Lock->setVisible(display::RingShown(*this));
    m_Lock->setEnabled(display::RingUsed(*this) && !display::AutoBrightness(*this));
}

CCfgDisplay::CCfgDisplay(QWidget* parent) : CDisplayEntryPage(false, parent) {}
CCfgDisplay8::CCfgDisplay8(QWidget* parent) : CDisplayEntryPage(true, parent) {}

// ---------------------------------------------------------------------------------------
// Firmware up to 1.19

namespace {

// No status is read for these old displays.
constexpr SetupSection k119Reads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Display119};

// Expands to the four bindings of display n in the order of k119Headings, because AddTable takes
// the controls in groups of the headings' count; #n puts the index into the field path.
#define ZBRV_DISPLAY119(n)                                                                                             \
    Fallback(Combo("Mode", "m_Display119.disp[" #n "].f2.b", Bits(0, 3), &display::ModeList), &display::ModeFallback), \
        Spin("Bright", "m_Display119.disp[" #n "].f1.b", Bits(0, 3), kBrightnessLow, kBrightnessHigh),                 \
        When(Combo("Color", "m_Display119.disp[" #n "].f1.b", Bits(4, 5), lists::kColour), &display::ColourChoosable), \
        Combo("Delimiter", "m_Display119.disp[" #n "].f1.b", Bits(6, 7), lists::kDelimiter)
// Eight controls: two displays of four columns each.
const FieldBinding k119Controls[] = {ZBRV_DISPLAY119(0), ZBRV_DISPLAY119(1)};
#undef ZBRV_DISPLAY119
constexpr const char* k119Headings[] = {"Mode", "Bright", "Color", "Delimiter"};
constexpr const char* k119Displays[] = {"Display 1", "Display 2"};

}  // namespace

// The note takes row 0 and the table row 1 of the grid.
CCfgDisplay119::CCfgDisplay119(QWidget* parent) : CDisplayPageBase("Display", k119Reads, {}, parent) {
    auto* note = new QLabel(tr("This page is only for firmware versions up to 1.19."), this);
    Groups()->addWidget(note, 0, 0);
    AddTable(1, 0, "Displays", k119Headings, k119Displays, k119Controls);
}

}  // namespace zbrv
