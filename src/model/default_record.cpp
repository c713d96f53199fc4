// Builds the default records from the layout tables.
#include "model/default_record.h"

#include <algorithm>

#include "model/field_catalogue.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

// What a unit fresh from the factory shows on the pages. Where a control's range or list has
// no 0, its default is the first entry or the list's fallback; everything else stays 0.
constexpr FieldDefault kSetupFieldDefaults[] = {
    {"m_Head.profile.number", "", 1},       // profiles count from 1
    {"m_Keybd.leds.b", "Illumination", 2},  // "Pressed Keys"
    // Brightness runs 1-7; the mode 6 is "Real-Time" with the default time source.
    {"m_Display.disp[m_Idx].f1.b", "Digits", 4},
    {"m_Display.disp[m_Idx].f2.b", "Ring", 4},
    {"m_Display.disp[m_Idx].f2.b", "Display", 6},
    {"m_Display119.disp[n].f1.b", "Bright", 4},
    {"m_Hdmi.font", "", 11},  // "Liberation"
    {"m_Hdmi.red.r", "", 255},
    {"m_Hdmi.yellow.r", "", 255},
    {"m_Hdmi.yellow.g", "", 255},
    {"m_Hdmi.green.g", "", 255},
    // Every time-zone record is UTC: sign "+" for the offset and for the (unused) DST offset.
    {"m_Realtime.timezone.reference.offsetFromUtc.f1.b", "Sign", 1},
    {"m_Realtime.timezone.reference.dstOffset.f1.b", "Sign", 1},
    {"m_Realtime.timezone.local[loc].offsetFromUtc.f1.b", "Sign", 1},
    {"m_Realtime.timezone.local[loc].dstOffset.f1.b", "Sign", 1},
    {"m_KsbMaster.tz[ksbgItem].offsetFromUtc.f1.b", "Sign", 1},
    {"m_KsbMaster.tz[ksbgItem].dstOffset.f1.b", "Sign", 1},
    // The first format of each item's list: "HH:MM:SS" for the timers, "HH:MM:SS (24h)" for
    // Time and Timecode, "DD.MM.YY" for Date.
    {"m_KsbMaster.item[ksbgItem].f1.b", "Format", 10},
    {"m_KsbMaster.item[6].f1.b", "Format", 14},
    {"m_KsbMaster.item[7].f1.b", "Format", 4},
    {"m_KsbMaster.item[8].f1.b", "Format", 14},
    {"m_Gen.ltc.channel[ch].f2.b", "User", 13},  // "Set": the fixed user bits
    {"m_Gen.ltc.channel[ch].f3.b", "Time", 8},   // "Real-Time"
};

// Applies one default to every field it names; false when it names none.
bool ApplyDefault(SetupImageBytes& image, const FieldDefault& d) {
    const auto section = FindSetupSection(d.field.substr(0, d.field.find('.')));
    if (!section) return false;
    bool applied = false;
    for (const FieldRef& f : ExpandFields(*section)) {
        if (f.path != d.field && f.pattern != d.field) continue;
        if (d.bits.empty()) {
            applied = WriteNumber(image, f, d.value);
        } else if (const BitGroup* bits = FindBitGroup(f, d.bits)) {
            applied = WriteBits(image, f, *bits, d.value);
        }
        if (!applied) return false;
    }
    return applied;
}

template <typename Image, std::size_t N>
void PutSectionFrames(Image& image, const std::array<SectionLayout, N>& sections) {
    for (const SectionLayout& s : sections) {
        uint8_t* at = image.data() + s.imageOffset;
        if (s.sizeField == SizeField::Word) {
            le::Put16(at, s.defaultSize);
        } else {
            at[0] = static_cast<uint8_t>(s.defaultSize);
        }
        if (s.ownsEntry) le::Put16(image.data() + s.entryOffset, s.imageOffset);
    }
}

SetupImageBytes BuildDefaultSetup() {
    SetupImageBytes image{};
    le::Put16(image.data() + kSetupSize1Offset, kSetupImageSize);
    image[kSetupTableSizeOffset] = kSetupTableSize;
    PutSectionFrames(image, kSetupSections);
    for (SetupSection s : {SetupSection::Head, SetupSection::Tail})
        le::Put32(image.data() + Layout(s).imageOffset + kHeadMagicOffset, kRecordMagic);
    for (const FieldDefault& d : kSetupFieldDefaults) {
        (void)ApplyDefault(image, d);  // every row is checked by a test
    }
    return image;
}

StatusImageBytes BuildDefaultStatus() {
    StatusImageBytes image{};
    le::Put16(image.data() + kStatusSize1Offset, kStatusImageSize);
    image[kStatusTableSizeOffset] = kStatusTableSize;
    PutSectionFrames(image, kStatusSections);
    for (StatusSection s : {StatusSection::Head, StatusSection::Tail})
        le::Put32(image.data() + Layout(s).imageOffset + kStatusMagicOffset, kRecordMagic);
    std::copy(kStatusDisplayDefault.begin(), kStatusDisplayDefault.end(),
              image.begin() + Layout(StatusSection::Display).imageOffset + 1);
    return image;
}

}  // namespace

std::span<const FieldDefault> SetupFieldDefaults() { return kSetupFieldDefaults; }

bool SetupFieldDefaultApplies(const FieldDefault& d) {
    SetupImageBytes scratch{};
    return ApplyDefault(scratch, d);
}

const SetupImageBytes& DefaultSetupRecord() {
    static const SetupImageBytes record = BuildDefaultSetup();
    return record;
}

const StatusImageBytes& DefaultStatusRecord() {
    static const StatusImageBytes record = BuildDefaultStatus();
    return record;
}

}  // namespace zbrv
