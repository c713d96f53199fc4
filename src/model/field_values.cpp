// Bit-group names and the table of which value list names which field's codes.
#include "model/field_values.h"

#include <cctype>
#include <charconv>
#include <set>

#include "model/product_table.h"
#include "model/value_lists.h"
#include "model/value_lists_gpi.h"
#include "model/value_lists_ksb.h"
#include "model/value_lists_time.h"

namespace zbrv {
namespace {

// What the lists that follow the unit are chosen by: the image's time source, product,
// option kind and keyboard section, and the field's array index.
struct UnitView {
    // Maps catalogue fields, or single bit groups in them, to the code lists that name their
    // values, and converts between stored numbers and the text shown or typed. kValueLists holds
    // the mapping. Each row gives a fixed table or a chooser function, and FindRow matches a
    // FieldPart against it by pattern and exact bit range. For chooser rows, ValueList reads the
    // unit's time source, product and option kind from the image into a UnitView on every call;
    // lists can therefore change when those fields change. PartValueText and ParsePartValue use
    // that list to show a value with its caption, and to accept either a number or a caption.
    int timeSource = 0;
    int product = 0;
    int optionKind = 0;
    // Set by ValueList when the keyboard section's stored size reaches its layout capacity.
    bool fullKeyboard = false;
    int index = 0;        // the field's first array index ("disp[1]" -> 1)
    uint32_t stored = 0;  // what the part holds now
};

// Returns 0 when the path is not in the catalogue or the image does not hold the field, so an
// image without m_Konst is treated as product 0.
int NumberAt(const SetupImageBytes& image, std::string_view path) {
    const auto field = FindField(path);
    return field && FieldPresent(image, *field) ? static_cast<int>(ReadNumber(image, *field)) : 0;
}

// Parses the digits after the first '['. For a pattern such as "keybd.f[n]", from_chars fails and
// index stays 0, and a path with no bracket also gives 0.
int FirstIndex(std::string_view path) {
    const std::size_t open = path.find('[');
    if (open == std::string_view::npos) return 0;
    int index = 0;
    std::from_chars(path.data() + open + 1, path.data() + path.size(), index);
    return index;
}

bool Is(const UnitView& u, ProductClass c) { return InProductClass(u.product, c); }
// True when the product's display class is 2 or more.
bool TwoDisplays(const UnitView& u) { return DisplayClass(u.product) >= 2; }
// The timer units, and product 62, take their first display's lists from CCfgDisplayHxr.
bool HxrDisplay(const UnitView& u) { return (Is(u, ProductClass::TimerUnit) || u.product == 62) && u.index == 0; }
// The units whose display page is CCfgDisplay8 (the first display of three-display units).
bool Display8(const UnitView& u) {
    // Like HxrDisplay, this holds only for the first display entry; every other index falls
    // through to the general lists.
    return u.index == 0 &&
           (u.product == 91 || u.product == 93 || u.product == 98 || Is(u, ProductClass::ThreeDisplays));
}
constexpr int kAnalyzer = 96;
constexpr int kHdmiController = 90;

// Wraps one code table in a CodeList, so fixed tables and choosers return the same type.
CodeList Of(CodeTable table) {
    CodeList list;
    list.Add(table);
    return list;
}

// The choosers: the same rules the pages use to pick their lists.
CodeList DisplayModes(const UnitView& u) {
    // HxrDisplay takes precedence; otherwise the general list varies with the time source and with
    // whether the unit is an analog clock.
    if (HxrDisplay(u)) return Of(lists::DisplayModeListHxr(u.timeSource));
    return Of(lists::DisplayModeList(u.timeSource, Is(u, ProductClass::AnalogClock)));
}
// The pre-1.19 display layout always uses the general list, whatever the product.
CodeList DisplayModes119(const UnitView& u) {
    return Of(lists::DisplayModeList(u.timeSource, Is(u, ProductClass::AnalogClock)));
}
CodeList TimeFormats(const UnitView& u) {
    if (HxrDisplay(u)) return Of(lists::TimeFormatListHxr(u.timeSource));
    return Of(lists::TimeFormatList(u.timeSource, Display8(u)));
}
CodeList DateFormats(const UnitView& u) { return Of(Display8(u) ? lists::kDateFormat8 : lists::kDateFormat); }
CodeList DisplayDelimiters(const UnitView& u) {
    return Of(u.product == kHdmiController ? lists::kHdmiDelimiter : lists::kDelimiter);
}
CodeList GeneratorRates(const UnitView& u) {
    return Of(u.product == kAnalyzer ? lists::kFrameRateAnalyzer : lists::kFrameRate);
}
// The analyzer's gain levels are a separate list; ParsePartValue's second, blank-trimmed pass
// exists for these captions.
CodeList Gains(const UnitView& u) { return Of(u.product == kAnalyzer ? lists::GainListAnalyzer() : lists::GainList()); }
CodeList UserBits(const UnitView& u) {
    // The analyzer's list applies to both channels. Other products use the time list for channel 0
    // and the KSB list for any other channel.
    if (u.product == kAnalyzer) return Of(lists::kAnalyzerUserBits);
    return Of(u.index == 0 ? lists::kUserBitsTime : lists::kUserBitsKsb);
}
CodeList TimeContents(const UnitView& u) {
    return Of(u.product == kAnalyzer ? lists::kAnalyzerTimeSource : lists::kTimeContent);
}
// The item index chooses the format list, so each KSB item can have its own formats.
CodeList KsbFormats(const UnitView& u) { return Of(lists::KsbFormatList(u.index)); }
// "LTC" is offered to units that take LTC in or make it; a unit that holds it keeps it.
constexpr uint32_t kKsbTimecodeLtc = 3;
CodeList KsbTimecodes(const UnitView& u) {
    // A stored value of 3 keeps the LTC list even on a unit not in either class, so the current
    // setting still shows a caption and can still be entered again.
    const bool ltc = Is(u, ProductClass::LtcInput) || Is(u, ProductClass::Generator) || u.stored == kKsbTimecodeLtc;
    return Of(ltc ? lists::kKsbTimecode : lists::kKsbTimecodeNoLtc);
}
// The GPI functions of the page the unit gets.
CodeList GpiFunctions(const UnitView& u) {
    // On the analyzer only GPI 1 and 2 get a list. For GPI 3 and 4 the list is empty, so a number
    // up to the part's maximum is accepted and the value is shown without a caption.
    if (u.product == kAnalyzer) return u.index < 2 ? Of(lists::kAnalyzerKeys) : CodeList{};
    if (Is(u, ProductClass::AnalogClock)) return lists::GpiHandsList(u.timeSource);
    if (Is(u, ProductClass::TimerUnit)) {
        // These four product numbers get the combined GPI list; the rest of the timer units split
        // by index below.
        if (u.product == 54 || u.product == 55 || u.product == 68 || u.product == 69)
            return lists::Gpi4HxrList(u.timeSource, TwoDisplays(u));
        // GPI 1 and 2 are inputs with the keys' functions, GPI 3 and 4 outputs.
        if (u.index < 2) return lists::KeyFunctionList(lists::KeysForTwoDisplays(u.product), false);
        return lists::BeeperOutputList(u.timeSource, TwoDisplays(u));
    }
    constexpr int kTimeSwitchOption = 2;
    // Option kind 2 is the time-switch alternative of m_Option, and it makes the GPIs time-switch
    // outputs; any other kind gets the general GPI list.
    if (u.optionKind == kTimeSwitchOption) return lists::TimeSwitchOutputList(u.timeSource, TwoDisplays(u));
    return lists::GpiFunctionList(u.timeSource, DisplayClass(u.product));
}
// Only the unshifted keys depend on whether the keyboard section is full; ShiftedKeys always
// passes false.
CodeList Keys(const UnitView& u) {
    return lists::KeyFunctionList(lists::KeysForTwoDisplays(u.product), u.fullKeyboard);
}
CodeList ShiftedKeys(const UnitView& u) { return lists::KeyFunctionList(lists::KeysForTwoDisplays(u.product), false); }
CodeList BeeperFunctions(const UnitView& u) { return lists::BeeperOutputList(u.timeSource, TwoDisplays(u)); }

using ListChooser = CodeList (*)(const UnitView& unit);

// One row: the field (its catalogue pattern, or a suffix beginning with '.' for the fields
// of every time-zone record), the bit group (count 0: the whole field), and either a fixed
// list or a chooser with what it reads.
struct ValueListRow {
    // This is matched against FieldPart's pattern, not its concrete path. A leading '.' makes it a
    // suffix match.
    std::string_view field;
    uint8_t first;
    // Must equal the part's bit count exactly. A row with count 0 only matches the whole-field
    // part.
    uint8_t count;
    CodeTable list;
    // When this is set, the fixed list is ignored, and the row counts as ByUnit in ValueListOf.
    ListChooser choose = nullptr;
    // Free text returned by ValueListDependency for display; nothing parses it.
    std::string_view dependsOn = {};
};

// Shared labels for the dependsOn column, so rows with the same dependency use the same text.
constexpr std::string_view kBySource = "time source";
constexpr std::string_view kByProduct = "product";
constexpr std::string_view kByProductSource = "product, time source";

// Rows are searched in order and the first match wins. The suffix rows are meant for the fields of
// the time-zone records, so a new full pattern ending in one of those suffixes would also match
// them.
const ValueListRow kValueLists[] = {
    {"m_System.timeSource", 0, 0, lists::kTimeSource},
    {"m_System.f2.b", 5, 3, lists::kAnalyzerBeep},
    {"m_System.f3.b", 0, 3, lists::kPoeCompatibility},
    {"m_Gpi.gpi[sel]", 0, 0, {}, &GpiFunctions, "product, time source, option"},
    {"m_Gpi.f1.b", 0, 2, lists::kGpiInputMode},
    {"m_Gpi.f1.b", 2, 2, lists::kGpiInputMode},
    {"m_Gpi.f1.b", 4, 2, lists::kGpiInputMode},
    {"m_Gpi.f1.b", 6, 2, lists::kGpiInputMode},
    {"m_Gpi.f2.b", 1, 3, lists::kGpiPulseDuration},
    {"m_Gpi.beep.key", 0, 0, {}, &BeeperFunctions, kByProductSource},
    {"m_Gpi.mode", 0, 0, lists::kGpiInMode},
    {"m_Keybd.keybd.f[n]", 0, 0, {}, &Keys, "product, keyboard section"},
    {"m_Keybd.keybd.start", 0, 0, {}, &Keys, "product, keyboard section"},
    {"m_Keybd.keybd.stop", 0, 0, {}, &Keys, "product, keyboard section"},
    {"m_Keybd.keybd.reset", 0, 0, {}, &Keys, "product, keyboard section"},
    {"m_Keybd.keybd.plus", 0, 0, {}, &Keys, "product, keyboard section"},
    {"m_Keybd.keybd.minus", 0, 0, {}, &Keys, "product, keyboard section"},
    {"m_Keybd.shift.f[n]", 0, 0, {}, &ShiftedKeys, kByProduct},
    {"m_Keybd.shift.start", 0, 0, {}, &ShiftedKeys, kByProduct},
    {"m_Keybd.shift.stop", 0, 0, {}, &ShiftedKeys, kByProduct},
    {"m_Keybd.shift.reset", 0, 0, {}, &ShiftedKeys, kByProduct},
    {"m_Keybd.shift.plus", 0, 0, {}, &ShiftedKeys, kByProduct},
    {"m_Keybd.shift.minus", 0, 0, {}, &ShiftedKeys, kByProduct},
    {"m_Keybd.shift.num[n]", 0, 0, {}, &ShiftedKeys, kByProduct},
    {"m_Keybd.leds.b", 4, 3, lists::kKeyIllumination},
    {"m_Serial.f1.b", 3, 2, lists::kStopBits},
    {"m_Serial.f2.b", 0, 4, lists::kBaudRate},
    {"m_Serial.f2.b", 4, 2, lists::kParity},
    {"m_Serial.f2.b", 6, 2, lists::kDataBits},
    {"m_Serial.protocol", 0, 0, lists::kSerialProtocol},
    {"m_Display.disp[m_Idx].f1.b", 4, 2, lists::kColour},
    {"m_Display.disp[m_Idx].f1.b", 6, 2, {}, &DisplayDelimiters, kByProduct},
    {"m_Display.disp[m_Idx].f2.b", 0, 4, {}, &DisplayModes, kByProductSource},
    {"m_Display.disp[m_Idx].f3.b", 0, 2, lists::kTimeZone},
    {"m_Display.disp[m_Idx].f3.b", 2, 3, {}, &TimeFormats, kByProductSource},
    {"m_Display.disp[m_Idx].f3.b", 5, 3, {}, &DateFormats, kByProduct},
    {"m_Display.disp[m_Idx].f4.b", 1, 3, lists::kKsbDigits},
    {"m_Display.disp[m_Idx].f5.b", 4, 4, lists::kTallyColour},
    {"m_Display.disp[m_Idx].f6.b", 0, 4, lists::kTallyOff},
    {"m_Display119.disp[n].f1.b", 4, 2, lists::kColour},
    {"m_Display119.disp[n].f1.b", 6, 2, lists::kDelimiter},
    {"m_Display119.disp[n].f2.b", 0, 4, {}, &DisplayModes119, kByProductSource},
    {"m_Hdmi.font", 0, 0, lists::kHdmiFont},
    {"m_Read.ltc.f1.b", 0, 3, lists::kFrameRate},
    {"m_Read.ltc.f1.b", 3, 5, lists::kReaderUserMode},
    {"m_Read.irig.f1.b", 0, 2, lists::kIrigTimeSource},
    {"m_Read.irig.f1.b", 2, 4, lists::kIrigFormat},
    {"m_Read.rtpr.f1.b", 0, 3, lists::kFrameRate},
    {"m_Read.rtpr.f1.b", 3, 5, lists::kReaderUserMode},
    {"m_Read.rtpr.f2.b", 1, 2, lists::kRtprTimecode},
    {"m_Read.artnet.f1.b", 0, 3, lists::kFrameRate},
    {"m_Hands.f1.b", 2, 2, lists::kTimeZone},
    {"m_Option.u.cameraId.digitH10", 0, 0, lists::kCameraIdDigit},
    {"m_Option.u.cameraId.digitH1", 0, 0, lists::kCameraIdDigit},
    {"m_Option.u.cameraId.delimH", 0, 0, lists::kCameraIdDelimiter},
    {"m_Ethernet.ntwInterface.networkSetting.f1.b", 1, 2, lists::kCableMode},
    {".offsetFromUtc.f1.b", 0, 1, lists::kZoneSign},
    {".dstOffset.f1.b", 0, 1, lists::kZoneSign},
    {".dstStart.f1.b", 0, 3, lists::kZoneWeek},
    {".dstEnd.f1.b", 0, 3, lists::kZoneWeek},
    {".dstStart.f2.b", 0, 3, lists::kZoneDay},
    {".dstEnd.f2.b", 0, 3, lists::kZoneDay},
    {".dstStart.f2.b", 3, 4, lists::kZoneMonth},
    {".dstEnd.f2.b", 3, 4, lists::kZoneMonth},
    {"m_KsbMaster.item[ksbgItem].f1.b", 0, 4, {}, &KsbFormats, "item"},
    {"m_KsbMaster.item[ksbgItem].f1.b", 4, 2, lists::kKsbColour},
    {"m_KsbMaster.item[ksbgItem].f1.b", 6, 2, lists::kKsbColour},
    {"m_KsbMaster.item[ksbgItem].mflags.b", 2, 2, lists::kKsbDelimiter},
    {"m_KsbMaster.item[ksbgItem].f2.b", 0, 4, lists::kKsbFunction},
    {"m_KsbMaster.item[ksbgItem].f2.b", 5, 3, lists::kKsbColourChange},
    {"m_KsbMaster.main[n]", 0, 0, lists::kKsbMainSource},
    {"m_KsbMaster.rate", 0, 0, lists::kKsbRate},
    {"m_KsbMaster.tc", 0, 0, {}, &KsbTimecodes, kByProduct},
    {"m_Gen.ltc.f1.b", 0, 3, {}, &GeneratorRates, kByProduct},
    {"m_Gen.ltc.channel[ch].f1.b", 0, 5, {}, &Gains, kByProduct},
    {"m_Gen.ltc.channel[ch].f2.b", 0, 6, {}, &UserBits, kByProduct},
    {"m_Gen.ltc.channel[ch].f3.b", 0, 5, {}, &TimeContents, kByProduct},
    {"m_Gen.ltc.channel[ch].f3.b", 6, 1, lists::kDigits},
    {"m_Gen.ltc.channel[0].f4.b", 0, 3, lists::kBinaryGroupFlags},
};

// A linear scan over the table. It returns null when no row matches, which callers treat as having
// no list.
const ValueListRow* FindRow(const FieldPart& part) {
    const std::string& pattern = part.field.pattern;
    for (const ValueListRow& row : kValueLists) {
        // Every row's field is non-empty, so front() is always valid.
        const bool matches = row.field.front() == '.' ? std::string_view(pattern).ends_with(row.field)
                                                      : std::string_view(pattern) == row.field;
        // Both the bit position and the count must agree, so two groups in the same byte can map
        // to different lists.
        if (matches && row.first == part.bits.first && row.count == part.bits.count) return &row;
    }
    return nullptr;
}

// Any character that is not alphanumeric ends a word, so "Framerate, Flags" gives the words
// "Framerate" and "Flags".
std::vector<std::string> CaptionWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Removes only space characters; tabs and other blanks stay.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

// Lowercases every word, then capitalises the first letter of each word after the first. For
// example, group "Show" with caption "Time" gives "showTime", and caption "Frame Rate" with no
// group gives "frameRate".
std::string BitGroupName(const BitGroup& bits) {
    std::vector<std::string> words = CaptionWords(bits.caption);
    // The group is left out when it equals the caption, so "KSB Slave"/"KSB Slave" becomes
    // "ksbSlave" rather than "ksbSlaveKsbSlave".
    if (!bits.group.empty() && bits.group != bits.caption) {
        std::vector<std::string> lead = CaptionWords(bits.group);
        words.insert(words.begin(), lead.begin(), lead.end());
    }
    std::string name;
    for (std::string& word : words) {
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // word[0] exists because CaptionWords never returns empty words; toupper leaves a leading
        // digit unchanged, as in "gpi1Mode".
        if (!name.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        name += word;
    }
    return name;
}

// A bit group is addressed as the field path, a colon and its generated name, such as
// "m_Gpi.f1.b:gpi1Mode"; FindFieldPart parses the same form.
std::string FieldPart::Path() const { return IsBitGroup() ? field.path + ":" + BitGroupName(bits) : field.path; }

// Flag bytes count as numbers, so both the whole byte and its bit groups can be read and parsed as
// numbers.
bool FieldPart::IsNumber() const { return field.kind == FieldKind::Number || field.kind == FieldKind::Flags; }

uint32_t FieldPart::Maximum() const {
    // A 3-bit group gives (1<<3)-1 = 7.
    if (IsBitGroup()) return (1u << bits.count) - 1u;
    // Widths of 4 bytes or more return the full 32-bit maximum directly. This avoids shifting by
    // 32, which is undefined for a 32-bit value; a 2-byte field gives 65535.
    return field.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * field.width)) - 1u;
}

std::optional<FieldPart> FindFieldPart(std::string_view path) {
    const std::size_t colon = path.find(':');
    const auto field = FindField(path.substr(0, colon));
    if (!field) return std::nullopt;
    // With no colon, substr(0, npos) is the whole path, and the result is the whole field.
    if (colon == std::string_view::npos) return FieldPart{*field};
    const std::string_view name = path.substr(colon + 1);
    // The name must match BitGroupName exactly. If two groups would give the same name, the first
    // one wins.
    for (const BitGroup& bits : field->bits)
        if (BitGroupName(bits) == name) return FieldPart{*field, bits};
    return std::nullopt;
}

// The whole field comes first, followed by one part per bit group in catalogue order.
std::vector<FieldPart> FieldParts(const FieldRef& field) {
    std::vector<FieldPart> parts{FieldPart{field}};
    for (const BitGroup& bits : field.bits) parts.push_back(FieldPart{field, bits});
    return parts;
}

uint32_t ReadPart(const SetupImageBytes& image, const FieldPart& part) {
    return ReadBits(image, part.field, part.bits);
}

ValueListKind ValueListOf(const FieldPart& part) {
    const ValueListRow* row = FindRow(part);
    if (!row) return ValueListKind::None;
    return row->choose ? ValueListKind::ByUnit : ValueListKind::Fixed;
}

std::string_view ValueListDependency(const FieldPart& part) {
    const ValueListRow* row = FindRow(part);
    return row ? row->dependsOn : std::string_view();
}

// Fixed rows ignore the image. Chooser rows re-read the unit's fields on each call, so a caller
// must call again after changing the time source, product or option kind.
CodeList ValueList(const SetupImageBytes& image, const FieldPart& part) {
    const ValueListRow* row = FindRow(part);
    if (!row) return {};
    if (!row->choose) return Of(row->list);
    UnitView unit;
    unit.timeSource = NumberAt(image, "m_System.timeSource");
    unit.product = NumberAt(image, "m_Konst.product");
    unit.optionKind = NumberAt(image, "m_Option.kind");
    // The keyboard counts as full when the stored section has reached the size its layout allows.
    unit.fullKeyboard = SectionSize(image, SetupSection::Keybd) >= Layout(SetupSection::Keybd).capacity;
    // Uses the concrete path, not the pattern, so "m_Gen.ltc.channel[1].f2.b" gives index 1.
    unit.index = FirstIndex(part.field.path);
    // Only KsbTimecodes reads this, to keep the LTC list when LTC is the stored value.
    unit.stored = ReadPart(image, part);
    return row->choose(unit);
}

std::optional<std::string> CodeCaption(CodeTable list, uint32_t code) {
    // Codes above 0x7FFFFFFF would turn negative when cast to int, so they are reported as having
    // no caption.
    if (code > 0x7FFFFFFFu) return std::nullopt;
    const int at = FindCode(list, static_cast<int>(code));
    if (at < 0) return std::nullopt;
    return std::string(list[static_cast<std::size_t>(at)].caption);
}

// Non-number fields, such as text, are formatted by FieldValueText.
std::string PartValueText(const SetupImageBytes& image, const FieldPart& part) {
    if (!part.IsNumber()) return FieldValueText(image, part.field);
    const uint32_t value = ReadPart(image, part);
    const CodeList list = ValueList(image, part);
    const auto caption = CodeCaption(list.Table(), value);
    // A listed value shows as "5 (caption)" and an unlisted one as the bare number, so a value
    // missing from its list is still shown.
    return caption ? std::to_string(value) + " (" + *caption + ")" : std::to_string(value);
}

// Only the match keys are exported, not the lists, since chooser results depend on an image.
std::vector<ValueListBinding> ValueListBindings() {
    std::vector<ValueListBinding> bindings;
    for (const ValueListRow& row : kValueLists) bindings.push_back({row.field, row.first, row.count});
    return bindings;
}

std::string AllowedValuesText(CodeTable list) {
    std::string text;
    std::set<int> named;
    for (const CodeEntry& entry : list) {
        // When a code appears more than once, only its first caption is listed, and later entries
        // with that code are skipped.
        if (!named.insert(entry.code).second) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(entry.code) + " (" + entry.caption + ")";
    }
    return text;
}

// On success, only value is written; on failure, only error is written.
bool ParsePartValue(const SetupImageBytes& image, const FieldPart& part, std::string_view text, uint32_t& value,
                    std::string& error) {
    if (!part.IsNumber()) {
        error = part.Path() + " is not a number";
        return false;
    }
    const CodeList list = ValueList(image, part);
    const CodeTable entries = list.Table();
    // Text that parses as a number is never compared with captions, so a caption made only of
    // digits can be reached only through its code.
    if (const auto number = ParseFieldNumber(text)) {
        // Without a list, any number up to the part's maximum is accepted; with a list, the number
        // must be one of its codes.
        if (entries.empty() ? *number <= part.Maximum() : CodeCaption(entries, *number).has_value()) {
            value = *number;
            return true;
        }
    } else {
        // The caption as listed; blanks that only line a list's columns up (the gain
        // levels' leading ones) need not be typed.
        for (const bool trimmed : {false, true}) {
            // The first pass compares exact captions and the second pass trimmed ones, so an exact
            // match wins over a trimmed one.
            for (const CodeEntry& entry : entries) {
                if (text == (trimmed ? TrimBlanks(entry.caption) : std::string_view(entry.caption))) {
                    value = static_cast<uint32_t>(entry.code);
                    return true;
                }
            }
        }
    }
    // The error names the accepted range when there is no list, or every distinct code with its
    // caption when there is one.
    error = "\"" + std::string(text) + "\" is not a value of " + part.Path() + "; it takes ";
    error += entries.empty() ? "a number from 0 to " + std::to_string(part.Maximum())
                             : "one of " + AllowedValuesText(entries);
    return false;
}

}  // namespace zbrv
