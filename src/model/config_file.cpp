// Configuration file format and the mapping of a file's record onto the Setup image.
#include "model/config_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "model/record_bytes.h"

namespace zbrv {
namespace {

// The order in which a file's sections are taken over, and the mask bit that lets each
// one in (-1: always taken). m_Option's bit only gates the read; it is not a function.
struct LoadStep {
    SetupSection section;
    int bit;
    bool setsFunctionBit;
};

constexpr std::array<LoadStep, 18> kLoadOrder{{
    {SetupSection::System, load_bit::kSystem, true},
    {SetupSection::Konst, -1, false},
    {SetupSection::Meta, -1, false},
    {SetupSection::Entry17, -1, false},
    {SetupSection::Option, load_bit::kOption, false},
    {SetupSection::Gpi, load_bit::kGpi, true},
    {SetupSection::Serial, load_bit::kSerial, true},
    {SetupSection::Display, load_bit::kDisplay, true},
    {SetupSection::Hdmi, load_bit::kHdmi, true},
    {SetupSection::Read, load_bit::kRead, true},
    {SetupSection::Hands, load_bit::kHands, true},
    {SetupSection::Keybd, load_bit::kKeybd, true},
    {SetupSection::Ethernet, load_bit::kEthernet, true},
    {SetupSection::Realtime, load_bit::kRealtime, true},
    {SetupSection::Name, load_bit::kName, true},
    {SetupSection::KsbMaster, load_bit::kKsbMaster, true},
    {SetupSection::Gen, load_bit::kGen, true},
    {SetupSection::Entry49, load_bit::kEntry49, true},
}};

// Files of units without an m_Konst entry still carry the product where the current layout
// has it.
constexpr uint16_t kKonstFallbackAddress = 1958;

constexpr std::size_t kHeadSize = 30;
constexpr std::size_t kTailSize = 7;

// The record bytes of a file; every read must lie inside them.
class RecordView {
public:
    explicit RecordView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Read(std::size_t address, std::size_t length, uint8_t* dst) const {
        if (address > bytes_.size() || length > bytes_.size() - address) return false;
        std::memcpy(dst, bytes_.data() + address, length);
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
};

void CopySection(const SetupImageBytes& from, SetupImageBytes& to, SetupSection s) {
    const SectionLayout& l = Layout(s);
    std::copy_n(from.begin() + l.imageOffset, l.capacity, to.begin() + l.imageOffset);
}

void SetMaskBit(SetupImageBytes& image, std::size_t maskOffset, int bit, bool on) {
    uint8_t* p = image.data() + Layout(SetupSection::Head).imageOffset + maskOffset;
    uint32_t mask = le::Get32(p);
    mask = on ? (mask | (1u << bit)) : (mask & ~(1u << bit));
    le::Put32(p, mask);
}

void SetFunctionBit(SetupImageBytes& image, int bit, bool on) {
    SetMaskBit(image, kHeadFunctionMask1Offset, bit, on);
    SetMaskBit(image, kHeadFunctionMaskOffset, bit, on);
}

// One section from the file at `address` (0: the file has none; the default record's
// section is used). A shorter section is completed from the default record.
bool TakeSection(const RecordView& record, uint16_t address, SetupSection s, const SetupImageBytes& defaults,
                 SetupImageBytes& out) {
    const SectionLayout& l = Layout(s);
    CopySection(defaults, out, s);
    if (address != 0) {
        uint8_t sizeBytes[2] = {};
        const std::size_t width = l.sizeField == SizeField::Word ? 2 : 1;
        if (!record.Read(address, width, sizeBytes)) return false;
        const std::size_t size = width == 2 ? le::Get16(sizeBytes) : sizeBytes[0];
        const std::size_t length = std::min<std::size_t>(size, l.capacity);
        if (!record.Read(address, length, out.data() + l.imageOffset)) return false;
        le::PutN(out.data() + l.imageOffset, width, l.capacity);
    }
    le::Put16(out.data() + l.entryOffset, l.imageOffset);
    return true;
}

bool HasMagic(const SetupImageBytes& image, SetupSection s) {
    return le::Get32(image.data() + Layout(s).imageOffset + kHeadMagicOffset) == kRecordMagic;
}

}  // namespace

int LoadBitOf(SetupSection section) {
    for (const LoadStep& step : kLoadOrder)
        if (step.section == section) return step.bit;
    return -1;
}

std::vector<uint8_t> BuildConfigurationFile(std::span<const uint8_t> record) {
    std::vector<uint8_t> file(kConfigFileHeadText.begin(), kConfigFileHeadText.end());
    file.push_back(kConfigFileHeadEnd);
    file.insert(file.end(), record.begin(), record.end());
    return file;
}

bool HasConfigurationFileHead(std::span<const uint8_t> file) {
    return file.size() >= kConfigFileHeadSize && file[kConfigFileHeadSize - 1] == kConfigFileHeadEnd &&
           std::equal(kConfigFileHeadText.begin(), kConfigFileHeadText.end(), file.begin());
}

bool ReadConfigurationBody(std::span<const uint8_t> record, const SetupImageBytes& current,
                           const SetupImageBytes& defaults, SetupImageBytes& out) {
    // The record states its own size; a file that ends before it is cut off.
    if (record.size() < kSetupTableSizeOffset + 1) return false;
    const std::size_t recordSize = le::Get16(record.data() + kSetupSize1Offset);
    if (recordSize <= kSetupTableSizeOffset || recordSize > record.size()) return false;
    const RecordView view(record.first(recordSize));

    SetupImageBytes image = current;
    le::Put16(image.data() + kSetupSize1Offset, static_cast<uint16_t>(kSetupImageSize));
    const std::size_t tableSize = std::min<std::size_t>(record[kSetupTableSizeOffset], kSetupTableSize);
    if (!view.Read(kSetupTableSizeOffset, tableSize, image.data() + kSetupTableSizeOffset)) return false;
    std::fill(image.begin() + kSetupTableSizeOffset + tableSize, image.begin() + kSetupTableEnd, 0);
    // The file's own addresses; the image's entries are rewritten as sections come in.
    const SetupImageBytes fileTable = image;

    const SectionLayout& head = Layout(SetupSection::Head);
    const SectionLayout& tail = Layout(SetupSection::Tail);
    const uint16_t headAddress = SetupEntryValue(fileTable, head.entryOffset);
    const uint16_t tailAddress = SetupEntryValue(fileTable, tail.entryOffset);
    if (headAddress == 0 || !view.Read(headAddress, kHeadSize, image.data() + head.imageOffset) ||
        !HasMagic(image, SetupSection::Head))
        return false;
    if (tailAddress == 0 || !view.Read(tailAddress, kTailSize, image.data() + tail.imageOffset) ||
        !HasMagic(image, SetupSection::Tail))
        return false;

    const uint32_t loadMask = le::Get32(image.data() + head.imageOffset + kHeadLoadMaskOffset);
    for (const LoadStep& step : kLoadOrder) {
        const bool wanted = step.bit < 0 || (loadMask >> step.bit & 1u) != 0;
        // A section the file leaves out keeps the unit's own bytes in the image.
        if (wanted) {
            uint16_t address = SetupEntryValue(fileTable, Layout(step.section).entryOffset);
            if (step.section == SetupSection::Konst && address == 0) address = kKonstFallbackAddress;
            if (!TakeSection(view, address, step.section, defaults, image)) return false;
            if (step.setsFunctionBit) SetFunctionBit(image, step.bit, true);
        }
        if (step.section == SetupSection::Realtime) {
            // Nothing in a file describes the DCF reader; its page is not offered after a load.
            SetFunctionBit(image, load_bit::kDcfReader, false);
            le::Put16(image.data() + kSetupEntryDcfReader, 0);
        }
    }
    out = image;
    return true;
}

ConfigFileContent ParseConfigurationFile(std::span<const uint8_t> file, const SetupImageBytes& current,
                                         const SetupImageBytes& defaults) {
    ConfigFileContent content;
    content.image = current;
    if (!HasConfigurationFileHead(file)) {
        content.error = ConfigFileError::InvalidHead;
        return content;
    }
    SetupImageBytes image{};
    if (!ReadConfigurationBody(file.subspan(kConfigFileHeadSize), current, defaults, image)) {
        content.error = ConfigFileError::InvalidFormat;
        return content;
    }
    // Writes go to the connected unit's addresses, not to those of the unit that wrote the file.
    std::copy(current.begin() + kSetupTableSizeOffset, current.begin() + kSetupTableEnd,
              image.begin() + kSetupTableSizeOffset);
    content.image = image;
    content.loadMask = le::Get32(image.data() + Layout(SetupSection::Head).imageOffset + kHeadLoadMaskOffset);
    content.fileProduct = image[Layout(SetupSection::Konst).imageOffset + kKonstProductOffset];
    return content;
}

namespace {

struct GroupRange {
    int first;
    int last;
    int group;
};

// Product ranges -> compatibility group (named after one of its members); a product in
// none is a group of its own.
constexpr std::array<GroupRange, 23> kCompatibilityGroups{{
    {26, 26, 26}, {54, 55, 26}, {62, 62, 26}, {86, 86, 26}, {4, 5, 64},   {7, 12, 64},  {18, 25, 64}, {27, 30, 64},
    {34, 39, 64}, {50, 50, 64}, {59, 60, 64}, {64, 64, 64}, {66, 67, 64}, {71, 75, 64}, {6, 6, 70},   {51, 52, 70},
    {68, 70, 70}, {84, 85, 70}, {2, 2, 77},   {13, 17, 77}, {31, 33, 77}, {41, 49, 77}, {77, 82, 77},
}};

}  // namespace

int CompatibilityGroup(int product) {
    for (const GroupRange& r : kCompatibilityGroups)
        if (product >= r.first && product <= r.last) return r.group;
    return product;
}

bool ProductsCompatible(int a, int b) { return a == b || CompatibilityGroup(a) == CompatibilityGroup(b); }

std::string FileTitleFromName(std::string_view titleName) {
    std::string title(titleName);
    for (char& c : title)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '-';
    return title;
}

std::string ConfigurationWindowTitle(std::string_view titleName, std::string_view productName,
                                     std::string_view applicationTitle) {
    std::string title(titleName);
    title += " (";
    title += productName;
    title += ") - ";
    title += applicationTitle;
    return title;
}

}  // namespace zbrv
