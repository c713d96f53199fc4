// The base of every configuration page: reads the page's sections when it is shown, fills
// its controls from the Setup image, and writes each changed field to the unit at once,
// putting the old value back when the unit refuses.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QWidget>

#include "model/field_catalogue.h"
#include "model/field_write.h"
#include "model/setup_layout.h"
#include "model/status_layout.h"
#include "pages/field_binding.h"

class QFormLayout;
class QLayout;
class QTimer;

namespace zbrv {

class CPropertySheetCfg;
class Device;
class StatusImage;

// A label that shows a value of the unit (not a caption) carries this property set to true:
// a page whose read failed empties it with its controls.
inline constexpr const char* kUnitValueProperty = "unitValue";

// The tooltip of a command control while the sheet edits a file with no unit.
inline constexpr const char* kOfflineCommandTip = "No unit is connected: the configuration file is edited alone.";

class CPropertyPageCfg : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPageCfg(const QString& caption, QWidget* parent = nullptr);
    ~CPropertyPageCfg() override;

    // The dialog caption, used as the tab text unless the sheet is given another.
    const QString& Caption() const { return m_Caption; }

    CPropertySheetCfg* Sheet() const { return m_Sheet; }
    void SetSheet(CPropertySheetCfg* sheet) { m_Sheet = sheet; }
    // The sheet's device; nullptr while the page belongs to no sheet.
    Device* GetDevice() const;
    bool UnitConnected() const;

    // The display this page edits (the `m_Idx` of its field paths) and whether it is the first.
    int DisplayIndex() const { return m_Idx; }
    void SetDisplayIndex(int index) { m_Idx = index; }
    bool IsFirstDisplay() const { return m_Idx == 0; }

    // Fetches the sections that the page shows; true when no unit is connected.
    virtual bool ReadFromUnit();
    // Copies the image fields into the controls. The default fills the bound controls.
    virtual void ShowValues();

    // The page became the visible one: ReadFromUnit and, when that succeeded, ShowValues;
    // when it failed the page shows its controls off and empty.
    void OnSetActive();
    // The same for "Reload Page".
    void ReloadPage();
    // Whether the last read of the page failed (its controls then show nothing).
    bool NotRead() const { return m_NotRead; }
    // After every write attempt that followed a real change.
    void OnFieldWritten();
    bool IsPageModified() const { return m_Modified; }

    // A catalogue field with this page's index values ("m_Idx" ...); empty when unknown.
    std::optional<FieldRef> Field(std::string_view path) const;
    // Image access for pages and tests (0 or empty without a device).
    uint32_t FieldValue(const FieldRef& field) const;
    uint32_t FieldBits(const FieldRef& field, const BitGroup& bits) const;
    std::optional<uint32_t> FieldBits(std::string_view path, const BitGroup& bits = kWholeField) const;
    std::string FieldText(const FieldRef& field) const;
    // The Setup image; nullptr without a device.
    SetupImageBytes* Image() const;

    // The Status image as last read by this page; nullptr before the first read.
    const StatusImageBytes* StatusBytes() const;
    // A byte of a status section (0 when nothing was read or it lies outside the section).
    uint8_t StatusByte(StatusSection section, size_t offsetInSection) const;

    // A live page re-reads its status sections on a timer while it is visible and the unit
    // is connected; one tick (the timer's work, callable by tests).
    void PollStatus();
    QTimer* PollTimer() const { return m_PollTimer; }
    // Refreshes what shows status values (status texts, labels and visibility); after each
    // status read of a poll. Pages with reports of their own extend it.
    virtual void ShowStatusValues();

    // The value of an index name ("ksbgItem"); empty when the page has no such selection.
    std::optional<int> Index(std::string_view indexName) const { return IndexValue(indexName); }
    // A selector chose another entry: the page shows its values for it.
    void SelectIndex(std::string_view indexName, int value);

    // The declared controls of the page, in declaration order.
    std::vector<FieldBinding> Bindings() const;
    // The control bound to `path` (and `bits`), or nullptr; controls without a field by their
    // selector's index name or their label (ControlName).
    QWidget* BoundWidget(std::string_view path, const BitGroup& bits = kWholeField) const;

protected:
    // The value of an index name of this page's field paths ("m_Idx", "sel", "loc",
    // "ksbgItem", "disp", "ofs"); empty when the page has no such selection. The default
    // knows "m_Idx".
    virtual std::optional<int> IndexValue(std::string_view indexName) const;

    // Reads the status sections into the page's Status image; no unit: nothing read, true.
    // With messages (the page is shown) the image is opened again first; without (a poll)
    // only an image that is open is read.
    bool ReadStatusSections(std::span<const StatusSection> sections, bool showMessages);
    // Makes the page live: these sections are read every `periodMs` while it is visible.
    void SetStatusPolling(std::span<const StatusSection> sections, int periodMs);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Reads each section in order (no unit: nothing read, true).
    bool ReadSections(std::initializer_list<SetupSection> sections);
    bool ReadSections(std::span<const SetupSection> sections);

    // The four write forms, each bound to a catalogue field. On refusal the message
    // "Can't set parameter <field>:\n<error>" is shown and the result is false.
    bool SetParam(const FieldRef& field, uint32_t value);    // sections with an 8-bit size
    bool SetParam16(const FieldRef& field, uint32_t value);  // m_Option (16-bit size)
    bool SetParamBytes(const FieldRef& field);               // the field's bytes in the image
    bool SetParamText(const FieldRef& field, size_t length, size_t start = 0);

    // The model's field writes (field_write.h) on the sheet's device; a write that reached
    // the unit or was refused marks the page.
    // A number or a bit group of a flag byte: store, check it fits, send when changed,
    // put the old value back on refusal.
    WriteOutcome WriteField(const FieldRef& field, const BitGroup& bits, uint32_t value);
    WriteOutcome WriteField(std::string_view path, const BitGroup& bits, uint32_t value);
    // A text field (capacity from the catalogue). A refused text stays in the image.
    WriteOutcome WriteText(const FieldRef& field, const std::string& text);
    WriteOutcome WriteText(std::string_view path, const std::string& text);
    // A block field (a time-zone record ...): the bytes go to the unit as one block when they
    // differ from the image; a refused block is put back.
    WriteOutcome WriteBlock(const FieldRef& field, std::span<const uint8_t> bytes);
    // An IPv4 address field of four octets (host order, first octet most significant):
    // each changed octet is written alone.
    WriteOutcome WriteAddress(const FieldRef& field, uint32_t address);

    // Builds the declared controls as rows of `form` (labels beside combo boxes, spins,
    // texts and addresses; check boxes, radio groups, headings and buttons span the row) and
    // binds them.
    void AddBindings(QFormLayout* form, std::span<const FieldBinding> bindings);
    // Builds one declared control without placing it; the page lays it out itself (a label
    // rule then changes only the text the control carries itself: check box, button, heading).
    // A control placed where no label of its own stands beside it is named for screen readers
    // by the caption of `heading` (a bound heading that starts its line), then `context` (the
    // caption of its row or table line), then its own caption.
    QWidget* CreateBoundControl(const FieldBinding& binding, const QString& context = {},
                                const QWidget* heading = nullptr);
    // Fills every bound control from the image (lists that depend on the unit are refilled)
    // and applies the enable rules.
    void ShowBoundValues();
    // Applies the enable, visibility and label rules of the declared controls.
    void UpdateBoundEnables();
    // Follow-up after a bound control wrote its field (enable states, dependent lists).
    virtual void OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome);
    // Follow-up after a declared command was sent (or refused, message shown).
    virtual void OnCommandSent(const FieldBinding& binding, bool sent);

    // A hand-written control that sends a unit command: off, with kOfflineCommandTip, while
    // the sheet edits a file with no unit; on otherwise. (Declared commands get this alone.)
    void OfferUnitCommand(QWidget* control) const;

    // Message owned by the page (through the program's UI hooks).
    void Warn(const std::string& text) const;
    // The outcome of a unit command that is not a field write ("DoGpiTrigger(sel)" ...): a
    // refusal shows "Can't send command '<text>':\n<error>". Returns `sent`.
    bool CommandSent(std::string_view commandText, bool sent) const;

private:
    struct Bound;
    void ShowReadResult(bool read);
    void MakeControl(Bound& bound, QWidget* parent);
    void ConnectControl(Bound& bound);
    void ShowBound(Bound& bound);
    void ShowUnbound(Bound& bound);
    void ApplyRules(Bound& bound);
    // The caption the control shows now (its label rule applied).
    QString BoundCaption(const Bound& bound) const;
    // The names screen readers read for the parts of a control that no shown label names.
    void NameForScreenReaders(Bound& bound);
    // The number a control holds for its field; empty when it holds none (an address that
    // does not parse, an empty hex field) or the kind is not a number.
    std::optional<uint32_t> BoundValue(const Bound& bound, const FieldRef& field) const;
    WriteOutcome WriteBound(Bound& bound, const FieldRef& field);
    void OnBoundChanged(Bound& bound);
    WriteOutcome Marked(WriteOutcome outcome);
    void RunCommand(Bound& bound, int value);
    void PickColour(Bound& bound);
    void RunFieldDialog(Bound& bound);
    uint32_t AddressValue(const FieldRef& field) const;

    QString m_Caption;
    CPropertySheetCfg* m_Sheet = nullptr;
    int m_Idx = 0;
    bool m_Modified = false;
    bool m_NotRead = false;
    std::vector<std::unique_ptr<Bound>> m_Bound;
    std::vector<std::pair<std::string, int>> m_Selections;  // index names set by selectors
    std::unique_ptr<StatusImage> m_Status;
    std::vector<StatusSection> m_PollSections;
    QTimer* m_PollTimer = nullptr;
};

}  // namespace zbrv
