// The rows of the field catalogue: every section that the pages edit, field by field, with
// the bit groups under the captions the pages show.
#include "model/field_catalogue.h"

namespace zbrv {
namespace {

using K = FieldKind;

// Builds a catalogue describing, byte by byte, every section of the setup image that the pages
// edit, with the named bit groups inside each flag byte. Small constexpr helpers build FieldDef
// rows. Array, ReadOnly and InUnion take a row by value and return it with one property added, so
// they can be nested around Num, Flags, Text or Struct. Shared member tables such as the time-zone
// record, the colour triple and the switch time are reused as Struct members, and their offsets
// count from the start of the enclosing structure. kCatalogue pairs each SetupSection with its row
// array, and FieldCatalogue exposes that constant table.
constexpr FieldDef Num(std::string_view name, uint16_t offset, uint16_t width = 1, std::string_view note = {}) {
    return {.name = name, .offset = offset, .width = width, .kind = K::Number, .note = note};
}
// A Flags row always spans one byte, so its bit groups must lie within bits 0 to 7.
constexpr FieldDef Flags(std::string_view name, uint16_t offset, std::span<const BitGroup> bits,
                         std::string_view note = {}) {
    return {.name = name, .offset = offset, .width = 1, .kind = K::Flags, .bits = bits, .note = note};
}
// The width is the bytes the text occupies and the limit is the most characters allowed in them;
// for example, a profile name uses the same constant for both, while the system name allows 10
// characters in 11 bytes.
constexpr FieldDef Text(std::string_view name, uint16_t offset, uint16_t width, uint8_t limit,
                        std::string_view note = {}) {
    return {.name = name, .offset = offset, .width = width, .kind = K::Text, .textLimit = limit, .note = note};
}
// Defaults to a Group row; IpOctets, Colour and the time-zone records pass K::Ip or K::Block
// instead to mark structures the pages treat as one unit.
constexpr FieldDef Struct(std::string_view name, uint16_t offset, uint16_t width, std::span<const FieldDef> members,
                          std::string_view note = {}, K kind = K::Group) {
    return {.name = name, .offset = offset, .width = width, .kind = kind, .members = members, .note = note};
}
// Count is the number of elements and stride is the byte distance from one element's start to the
// next. The stride may exceed the width and leave bytes between elements, as in the 7-byte display
// entries spaced 8 apart.
constexpr FieldDef Array(FieldDef f, uint8_t count, uint16_t stride) {
    f.count = count;
    f.stride = stride;
    return f;
}
// Takes its row by value, so it can wrap any helper's result, including an Array.
constexpr FieldDef ReadOnly(FieldDef f) {
    f.readOnly = true;
    return f;
}
// Rows sharing a tag overlay the same bytes; which one applies is decided outside the row itself.
constexpr FieldDef InUnion(FieldDef f, std::string_view tag) {
    f.unionTag = tag;
    return f;
}

// Shared structures -----------------------------------------------------------------------

constexpr FieldDef kOctets[] = {Array(Num("b[n]", 0), 4, 1)};
// An IPv4 address as four one-byte members b[0]..b[3] at offsets 0 to 3, tagged K::Ip.
constexpr FieldDef IpOctets(std::string_view name, uint16_t offset, std::string_view note) {
    return Struct(name, offset, 4, kOctets, note, K::Ip);
}

// A colour: the unit takes its red, green and blue bytes as one block.
constexpr FieldDef kRgb[] = {Num("r", 0), Num("g", 1), Num("b", 2)};
// Three bytes r, g, b at offsets 0, 1 and 2 inside the colour.
constexpr FieldDef Colour(std::string_view name, uint16_t offset, std::string_view note) {
    return Struct(name, offset, 3, kRgb, note, K::Block);
}

// Time-zone record, used by m_Realtime and m_KsbMaster.
constexpr BitGroup kTzOffsetF1[] = {{0, 1, "Sign"}, {1, 6, "Minutes"}};
// Bit groups are written as first bit, bit count, caption and an optional group; the group is
// needed only where captions repeat inside one byte.
constexpr BitGroup kTzOffsetF2[] = {{0, 5, "Hours"}};
// Week in bits 0-2 and hour in bits 3-7 fill the byte exactly: 3 + 5 = 8.
constexpr BitGroup kTzRuleF1[] = {{0, 3, "Week"}, {3, 5, "Hour"}};
constexpr BitGroup kTzRuleF2[] = {{0, 3, "Day"}, {3, 4, "Month"}};
constexpr BitGroup kTzRuleF3[] = {{0, 6, "Minute"}};
// A one-bit flag, bit 0 of the record's last byte.
constexpr BitGroup kTzF1[] = {{0, 1, "Automatically set Daylight Saving Time"}};
// Eleven one-byte fields at offsets 0 to 10; this is the whole time-zone record.
constexpr FieldDef kTimeZone[] = {
    Flags("offsetFromUtc.f1.b", 0, kTzOffsetF1, "offset from UTC: sign (1 = \"+\") and minutes"),
    Flags("offsetFromUtc.f2.b", 1, kTzOffsetF2, "offset from UTC: hours"),
    Flags("dstOffset.f1.b", 2, kTzOffsetF1, "daylight-saving offset: sign and minutes"),
    Flags("dstOffset.f2.b", 3, kTzOffsetF2, "daylight-saving offset: hours"),
    Flags("dstStart.f1.b", 4, kTzRuleF1, "start: week of the month, local hour"),
    Flags("dstStart.f2.b", 5, kTzRuleF2, "start: day of the week, month"),
    Flags("dstStart.f3.b", 6, kTzRuleF3, "start: minute"),
    Flags("dstEnd.f1.b", 7, kTzRuleF1, "end: week of the month, local hour"),
    Flags("dstEnd.f2.b", 8, kTzRuleF2, "end: day of the week, month"),
    Flags("dstEnd.f3.b", 9, kTzRuleF3, "end: minute"),
    Flags("f1.b", 10, kTzF1),
};
// Must equal the record's byte count, because it is used as both the width and the stride of every
// time-zone Struct.
inline constexpr uint16_t kTimeZoneSize = 11;

// Switch time of the GPI time switch: BCD second, minute, hour.
constexpr FieldDef kSwitchTime[] = {Num("second", 0), Num("minute", 1), Num("hour", 2)};

// m_Head ------------------------------------------------------------------------------------

constexpr FieldDef kHead[] = {
    ReadOnly(Num("magic", kHeadMagicOffset, 4, "record magic 0x484F4C4A")),
    ReadOnly(Num("version", kHeadVersionOffset, 2, "firmware version of the record, major*256+minor")),
    ReadOnly(Num("profile.number", kHeadProfileNumberOffset, 1, "active profile 1..10")),
    Text("profile.name", kHeadProfileNameOffset, kHeadProfileNameLength, kHeadProfileNameLength,
         "profile name (CCfgGeneral)"),
    ReadOnly(Array(Num("mask[n].l", kHeadMaskOffset, 4, "load mask, function mask, function mask that gates the pages"),
                   3, 4)),
};

// m_Gpi ---------------------------------------------------------------------------------------

constexpr BitGroup kGpiF2[] = {{0, 1, "Beep on key press"}, {1, 3, "GPI Out: Pulse Duration"}};
// All four groups carry the caption "Mode", and the group tells them apart, so their names become
// gpi1Mode to gpi4Mode. Together, four 2-bit groups fill the byte.
constexpr BitGroup kGpiF1[] = {
    {0, 2, "Mode", "GPI 1"}, {2, 2, "Mode", "GPI 2"}, {4, 2, "Mode", "GPI 3"}, {6, 2, "Mode", "GPI 4"}};
// Layout: gpi[0..3] at bytes 1-4, f2 at 5, f1 at 6, four 4-byte times from 7 to 22, beep.key at
// 23, beep.time at 24-27, and mode at 33. Bytes 28 to 32 are not described.
constexpr FieldDef kGpi[] = {
    Array(Num("gpi[sel]", 1, 1, "function code of GPI 1-4 (CCfgKeybdWva: keys \"F1\", \"F2\")"), 4, 1),
    Flags("f2.b", 5, kGpiF2),
    Flags("f1.b", 6, kGpiF1, "polarity: 2 \"Active Low\", 3 \"Active High\""),
    Array(Num("gpiTime[n].l", 7, 4, "time of GPI 1-4, four BCD bytes"), 4, 4),
    Num("beep.key", 23, 1, "beeper function (group \"Beeper\")"),
    Num("beep.time.l", 24, 4, "beeper time, four BCD bytes"),
    Num("mode", 33, 1, "\"GPI In: Mode\""),
};

// m_Keybd -------------------------------------------------------------------------------------

constexpr BitGroup kKeybdTextF1[] = {{0, 4, "Text Mode"}};
constexpr BitGroup kKeybdScrF1[] = {{0, 1, "Screen Saver"}};
// LED takes bits 0-2 and Illumination bits 4-6; bits 3 and 7 belong to no group.
constexpr BitGroup kKeybdLeds[] = {{0, 3, "LED"}, {4, 3, "Illumination"}};
// Layout: keybd.f at bytes 1-3, single keys at 4-8, text settings at 9-12, right-hand selections
// at 13-25, leds at 29, shift.f at 30-32, shifted keys at 33-37, and shift.num[0..9] at 38-47.
// Bytes 26 to 28 are not described.
constexpr FieldDef kKeybd[] = {
    Array(Num("keybd.f[n]", 1, 1, "functions of keys \"F1\" ... \"F3\""), 3, 1),
    Num("keybd.start", 4),
    Num("keybd.stop", 5),
    Num("keybd.reset", 6),
    Num("keybd.plus", 7),
    Num("keybd.minus", 8),
    Flags("text.f1.b", 9, kKeybdTextF1, "CCfgDisplayHxr"),
    Num("text.scr.hours", 10, 1, "screen-saver delay (CCfgDisplayHxr)"),
    Num("text.scr.minutes", 11),
    Flags("text.scr.f1.b", 12, kKeybdScrF1, "CCfgDisplayHxr"),
    Num("right.s.local", 13, 1, "right-hand selection keys"),
    Num("right.s.time", 14),
    Num("right.s.date", 15),
    Array(Num("right.s.timer[n]", 16, 1, "timers A-F"), 6, 1),
    Array(Num("right.s.main[n]", 22, 1, "Main 1-3"), 3, 1),
    Num("right.s.tc", 25),
    Flags("leds.b", 29, kKeybdLeds, "\"Illumination\" (CCfgKeybd); LED setting (CCfgDisplayHxr)"),
    Array(Num("shift.f[n]", 30, 1, "second function F1-F3"), 3, 1),
    Num("shift.start", 33),
    Num("shift.stop", 34),
    Num("shift.reset", 35),
    Num("shift.plus", 36),
    Num("shift.minus", 37),
    Array(Num("shift.num[n]", 38, 1, "second function of digit keys \"0\" ... \"9\" (CCfgKeybdShift)"), 10, 1),
};

// m_Name ----------------------------------------------------------------------------------------

constexpr FieldDef kNameEntry[] = {Text("name", 0, 8, 7), Text("letter", 8, 2, 1)};
// Each name entry is 10 bytes: an 8-byte name of up to 7 characters, followed by a 2-byte letter
// of 1 character.
constexpr FieldDef NameEntry(std::string_view name, uint16_t offset) { return Struct(name, offset, 10, kNameEntry); }
// The entries are packed back to back: six timers take bytes 1-60, time, date and tc take 61, 71
// and 81, main[0..2] takes 91-120, and the last three entries start at 121, 131 and 141.
constexpr FieldDef kName[] = {
    Array(NameEntry("ksb.timer[n]", 1), 6, 10),
    NameEntry("ksb.time", 61),
    NameEntry("ksb.date", 71),
    NameEntry("ksb.tc", 81),
    Array(NameEntry("ksb.main[n]", 91), 3, 10),
    NameEntry("ntp.time", 121),
    NameEntry("ntp.date", 131),
    NameEntry("timer.local", 141),
};

// m_Serial --------------------------------------------------------------------------------------

constexpr BitGroup kSerialF1[] = {{0, 3, "Interface"}, {3, 2, "Stop Bits"}};
// Baudrate, Parity and Data Bits fill the byte: 4 + 2 + 2 bits.
constexpr BitGroup kSerialF2[] = {{0, 4, "Baudrate"}, {4, 2, "Parity"}, {6, 2, "Data Bits"}};
constexpr BitGroup kSerialF3[] = {{0, 1, "Use Timeout"}};
// The timeout is a 2-byte number at bytes 5-6, so its part maximum is 65535.
constexpr FieldDef kSerial[] = {
    Flags("f1.b", 1, kSerialF1),
    Flags("f2.b", 2, kSerialF2),
    Flags("f3.b", 3, kSerialF3),
    Num("protocol", 4, 1, "\"Protocol\" (serial time telegram)"),
    Num("timeout", 5, 2, "\"Timeout [ms]\""),
};

// m_Display -------------------------------------------------------------------------------------

constexpr BitGroup kDispF1[] = {{0, 4, "Digits"}, {4, 2, "Color"}, {6, 2, "Delimiter"}};
constexpr BitGroup kDispF2[] = {{0, 4, "Display"}, {4, 4, "Ring"}};
constexpr BitGroup kDispF3[] = {{0, 2, "Time Zone"}, {2, 3, "Time"}, {5, 3, "Date"}};
constexpr BitGroup kDispF4[] = {{0, 1, "Auto Brightness"}, {1, 3, "KSB Digits"}};
// Only bits 4-7 are named; bits 0-3 of this byte belong to no group.
constexpr BitGroup kDispF5[] = {{4, 4, "Color", "Tally"}};
constexpr BitGroup kDispF6[] = {{0, 4, "Mode", "Tally"}, {4, 4, "Second Setting", "Tally"}};
// Seven one-byte fields at offsets 0 to 6, giving the entry width of 7.
constexpr FieldDef kDisplayEntry[] = {
    Flags("f1.b", 0, kDispF1, "digits brightness 1-7 (\"Minimum Bright:\" with auto brightness)"),
    Flags("f2.b", 1, kDispF2, "display mode; ring brightness 1-7"),
    Flags("f3.b", 2, kDispF3),
    Num("address", 3, 1, "\"Address\" of the display on its bus"),
    Flags("f4.b", 4, kDispF4),
    Flags("f5.b", 5, kDispF5, "CCfgTally"),
    Flags("f6.b", 6, kDispF6, "CCfgTally"),
};
// Twenty entries starting at byte 1 with stride 8 occupy bytes 1 to 160; entry 19 starts at 1 +
// 19×8 = 153.
constexpr FieldDef kDisplay[] = {
    Array(Struct("disp[m_Idx]", 1, 7, kDisplayEntry, "display entries 0-19; the eighth byte is unused"), 20, 8),
};

// m_Hdmi ----------------------------------------------------------------------------------------

constexpr FieldDef kHdmiElement[] = {Num("f1.b", 0), Num("size", 1), Num("pos.x", 2), Num("pos.y", 3)};
// The four colours take bytes 2-4, 5-7, 8-10 and 11-13. Ten 4-byte elements from byte 22 occupy
// bytes 22 to 61.
constexpr FieldDef kHdmi[] = {
    Num("font", 1, 1, "font choice"),
    // The colours of the background and of what shows red, yellow and green.
    Colour("background", 2, "\"BG:\""),
    Colour("red", 5, "\"R:\""),
    Colour("yellow", 8, "\"Y:\""),
    Colour("green", 11, "\"G:\""),
    Array(Struct("disp[disp]", 22, 4, kHdmiElement, "on-screen element"), 10, 4),
};

// m_Read ----------------------------------------------------------------------------------------

constexpr BitGroup kReadLtcF1[] = {{0, 3, "Frame Rate"}, {3, 5, "User Mode"}};
constexpr BitGroup kReadIrigF1[] = {{0, 2, "Time Source"}, {2, 4, "Format"}};
constexpr BitGroup kReadRtprF1[] = {{0, 3, "Framerate"}, {3, 5, "User Mode"}};
// Bit 0 is not named; Timecode takes bits 1-2 and Use Payload Type takes bit 3.
constexpr BitGroup kReadRtprF2[] = {{1, 2, "Timecode"}, {3, 1, "Use Payload Type"}};
constexpr BitGroup kReadArtnetF1[] = {{0, 3, "Framerate"}, {3, 1, "Enable"}};
// The RTP reader's address takes bytes 5-8, its port 9-10 and its payload type 11. The Art-Net
// settings follow from 12 to 18.
constexpr FieldDef kRead[] = {
    Flags("ltc.f1.b", 1, kReadLtcF1, "LTC reader"),
    Flags("irig.f1.b", 2, kReadIrigF1, "IRIG reader"),
    Flags("rtpr.f1.b", 3, kReadRtprF1, "ST2110-40 reader"),
    Flags("rtpr.f2.b", 4, kReadRtprF2),
    IpOctets("rtpr.remoteIp", 5, "source IP address"),
    Num("rtpr.port", 9, 2, "UDP port"),
    Num("rtpr.pt", 11, 1, "RTP payload type"),
    Flags("artnet.f1.b", 12, kReadArtnetF1, "Art-Net reader; \"Enable\" is the remote control"),
    Num("artnet.port", 13, 2, "UDP port"),
    Num("artnet.universe", 15, 2, "\"Universe\""),
    Num("artnet.channel", 17, 2, "\"Base Channel\""),
};

// m_Hands ---------------------------------------------------------------------------------------

constexpr BitGroup kHandsF1[] = {{1, 1, "Auto"}, {2, 2, "Time Zone"}, {4, 4, "Backlight"}};
constexpr BitGroup kHandsF2[] = {{0, 4, "Mode"}};
// Bit 0 of f1 is not named. The Time Zone group at bits 2-3 is the one that gets a fixed list in
// field_values.cpp.
constexpr FieldDef kHands[] = {
    Flags("f1.b", 1, kHandsF1, "CCfgHands"),
    Flags("f2.b", 2, kHandsF2),
    Num("Address", 3, 1, "\"Address\""),
};

// m_Option: a union whose alternative follows the unit's software option ----------------------

constexpr BitGroup kOpt3F1[] = {{0, 1, "Time", "KSB"},    {1, 1, "Date", "KSB"},    {2, 1, "Timer A", "KSB"},
                                {3, 1, "Timer B", "KSB"}, {4, 1, "Timer C", "KSB"}, {5, 1, "Timer D", "KSB"},
                                {6, 1, "Timer E", "KSB"}, {7, 1, "Timer F", "KSB"}};
// The group prefixes repeated captions, so "Time" becomes ksbTime here and ltcTime in the next
// byte.
constexpr BitGroup kOpt3F2[] = {{0, 1, "TC", "KSB"},     {1, 1, "Main 1", "KSB"}, {2, 1, "Main 2", "KSB"},
                                {3, 1, "Main 3", "KSB"}, {4, 1, "Local", "KSB"},  {5, 1, "Time", "LTC"},
                                {6, 1, "Date", "LTC"},   {7, 1, "User", "LTC"}};
// Where caption and group are both "KSB Slave", the group is not repeated, and the name is
// ksbSlave. Bit 7 is unnamed.
constexpr BitGroup kOpt3F3[] = {{0, 1, "Local", "LTC"},      {1, 1, "Time", "Serial"},
                                {2, 1, "Date", "Serial"},    {3, 1, "Status", "Serial"},
                                {4, 1, "Local", "Serial"},   {5, 1, "KSB Slave", "KSB Slave"},
                                {6, 1, "Local", "KSB Slave"}};
// Three flag bytes, 3 bytes wide, the same width as the camera-ID alternative they overlay.
constexpr FieldDef kOpt3[] = {Flags("f1.b", 0, kOpt3F1), Flags("f2.b", 1, kOpt3F2), Flags("f3.b", 2, kOpt3F3)};

// Three one-byte fields, matching the 3-byte width given to u.cameraId.
constexpr FieldDef kCameraId[] = {
    Num("digitH10", 0, 1, "\"Hours Digit 10\""),
    Num("digitH1", 1, 1, "\"Hours Digit 1\""),
    Num("delimH", 2, 1, "\"Hours Delimiter\""),
};

// Six enable bits, one per weekly switch time: two each for Monday to Friday, Saturday and Sunday.
constexpr BitGroup kOpt2Enable[] = {{0, 1, "Time 1", "Mo-Fr"}, {1, 1, "Time 2", "Mo-Fr"}, {2, 1, "Time 1", "Sa"},
                                    {3, 1, "Time 2", "Sa"},    {4, 1, "Time 1", "Su"},    {5, 1, "Time 2", "Su"}};
constexpr BitGroup kOpt2ExceptEnable[] = {{0, 1, "Time 1"}, {1, 1, "Time 2"}};
// Layout: enable at 0, day at 1, month at 2, and two 3-byte times at 3-8, so 9 bytes per
// exception.
constexpr FieldDef kOpt2Except[] = {
    Flags("enable.b", 0, kOpt2ExceptEnable),
    Num("day", 1),
    Num("month", 2),
    Array(Struct("time[n]", 3, 3, kSwitchTime), 2, 3),
};
// Layout: enable at 0, Monday-Friday times at 1-6, Saturday at 7-12, Sunday at 13-18, and 16
// exceptions of 9 bytes at 19-162. That makes 163 bytes, the width and stride used for each GPI.
constexpr FieldDef kOpt2Gpi[] = {
    Flags("enable.b", 0, kOpt2Enable, "enables the six weekly switch times"),
    Array(Struct("mo[n]", 1, 3, kSwitchTime, "Monday to Friday"), 2, 3),
    Array(Struct("sa[n]", 7, 3, kSwitchTime, "Saturday"), 2, 3),
    Array(Struct("su[n]", 13, 3, kSwitchTime, "Sunday"), 2, 3),
    Array(Struct("except[ofs]", 19, 9, kOpt2Except, "exception days"), 16, 9),
};

// The same tag on all three alternatives marks them as overlays of one union.
constexpr std::string_view kOptionUnion = "m_Option.u";
// All three alternatives start at byte 3 and overlap: the camera ID and opt3 take bytes 3-5, and
// the four 163-byte GPI blocks take bytes 3 to 654. The kind byte at offset 2 is read-only and is
// read by the value-list choosers in field_values.cpp.
constexpr FieldDef kOption[] = {
    ReadOnly(Num("kind", 2, 1, "option kind: which alternative of the union the unit has")),
    InUnion(Struct("u.cameraId", 3, 3, kCameraId, "Camera ID (CCfgCameraId)"), kOptionUnion),
    InUnion(Struct("u.opt3", 3, 3, kOpt3, "mode switching (CCfgOpt3)"), kOptionUnion),
    InUnion(Array(Struct("u.opt2.gpi[sel]", 3, 163, kOpt2Gpi, "GPI time switch (CCfgOpt2)"), 4, 163), kOptionUnion),
};

// m_Ethernet ------------------------------------------------------------------------------------

constexpr BitGroup kEthNetF1[] = {{0, 1, "Use DHCP"}, {1, 2, "MDI"}};
constexpr BitGroup kEthKsboeFlags[] = {{0, 1, "Automatic KSB Master IP Address"}};
// A 4-byte address at offset 0, so each NTP host element is 4 bytes wide.
constexpr FieldDef kNtpHost[] = {IpOctets("remoteIp", 0, "NTP server")};
// The three IpWord rows are written out in full because no helper builds that kind. They cover
// bytes 5-16, and two NTP hosts take bytes 33-40.
constexpr FieldDef kEthernet[] = {
    Flags("ntwInterface.networkSetting.f1.b", 1, kEthNetF1,
          "MDI: \"Auto MDI-X\", \"MDI      (straight)\", \"MDI-X  (crossover)\""),
    ReadOnly({.name = "ntwInterface.networkSetting.ip.l",
              .offset = 5,
              .width = 4,
              .kind = K::IpWord,
              .note = "IP address (address block)"}),
    ReadOnly({.name = "ntwInterface.networkSetting.mask.l",
              .offset = 9,
              .width = 4,
              .kind = K::IpWord,
              .note = "subnet mask (address block)"}),
    ReadOnly({.name = "ntwInterface.networkSetting.gateway.l",
              .offset = 13,
              .width = 4,
              .kind = K::IpWord,
              .note = "gateway, 0.0.0.0 for none (address block)"}),
    Array(Struct("ntpClient.host[n]", 33, 4, kNtpHost), 2, 4),
    Num("ksboe.group", 41, 1, "KSB group of the unit"),
    Flags("ksboe.flags.b", 42, kEthKsboeFlags),
    IpOctets("logging.host", 46, "logging host"),
    Num("ntpcDelay", 50, 2, "\"Delay time by\" (NTP client delay, ms)"),
};

// m_Realtime ------------------------------------------------------------------------------------

constexpr BitGroup kRealtimeF1[] = {{0, 1, "Enable Real-Time"}};
// The reference zone takes bytes 1-11 and two local zones of 11 bytes take 12-22 and 23-33. That
// puts f1 at byte 34.
constexpr FieldDef kRealtime[] = {
    Struct("timezone.reference", 1, kTimeZoneSize, kTimeZone, "reference time zone", K::Block),
    Array(Struct("timezone.local[loc]", 12, kTimeZoneSize, kTimeZone, "local time zones 1 and 2", K::Block), 2,
          kTimeZoneSize),
    Flags("f1.b", 34, kRealtimeF1),
};

// m_KsbMaster -----------------------------------------------------------------------------------

constexpr BitGroup kKsbItemF1[] = {{0, 4, "Format"}, {4, 2, "Color"}, {6, 2, "Second Color"}};
// Bits 0-1 of mflags are not named.
constexpr BitGroup kKsbItemFlags[] = {{2, 2, "Delimiter"},
                                      {4, 1, "Flash if negative"},
                                      {5, 1, "Leading zeros at zero"},
                                      {6, 1, "Down counter overflow to negative"},
                                      {7, 1, "Leading zeros"}};
// "Mode:" is the colour change's label on the page, beside the item's "Mode".
constexpr BitGroup kKsbItemF2[] = {{0, 4, "Mode"}, {5, 3, "Mode:", "Color Change"}};
// Three flag bytes plus a 4-byte offset at bytes 3-6 make the 7-byte item.
constexpr FieldDef kKsbItem[] = {
    Flags("f1.b", 0, kKsbItemF1),
    Flags("mflags.b", 1, kKsbItemFlags),
    Flags("f2.b", 2, kKsbItemF2, "item function; colour change"),
    Num("offset.l", 3, 4, "\"Offset\": BCD frames, seconds, minutes, hours"),
};
// Layout: nine 7-byte items at bytes 1-63, then seven 11-byte zones from 64 to 140, main[0..2] at
// 141-143, rate at 144 and tc at 145.
constexpr FieldDef kKsbMaster[] = {
    Array(Struct("item[ksbgItem]", 1, 7, kKsbItem, "Timer A-F, Time, Date, Timecode"), 9, 7),
    // Only seven records: the Time, Date and Timecode items have none of their own.
    Array(Struct("tz[ksbgItem]", 64, kTimeZoneSize, kTimeZone, "time zone per item", K::Block), 7, kTimeZoneSize),
    Array(Num("main[n]", 141, 1, "source of \"Main 1\" ... \"Main 3\""), 3, 1),
    Num("rate", 144, 1, "\"Frame Rate\""),
    Num("tc", 145, 1, "\"Timecode\""),
};

// m_Gen -----------------------------------------------------------------------------------------

constexpr BitGroup kGenF1[] = {{0, 3, "Frame Rate"}};
constexpr BitGroup kGenChF1[] = {{0, 5, "Gain"}, {6, 1, "Mute"}, {7, 1, "PC Bit"}};
constexpr BitGroup kGenChF2[] = {{0, 6, "User"}};
// Bits 0-4 hold Time, and bits 5, 6 and 7 are single flags.
constexpr BitGroup kGenChF3[] = {{0, 5, "Time"}, {5, 1, "Down Reverse"}, {6, 1, "Digits"}, {7, 1, "Still -"}};
constexpr BitGroup kGenChF4[] = {{0, 3, "BGF"}};
// Three flag bytes and a 4-byte user field fill bytes 0-6, the channel width.
constexpr FieldDef kGenChannel[] = {
    Flags("f1.b", 0, kGenChF1),
    Flags("f2.b", 1, kGenChF2, "user-bit content"),
    Flags("f3.b", 2, kGenChF3, "time content"),
    Num("user.l", 3, 4, "fixed user bits"),
};
// Channel 0 starts at byte 2 and channel 1 at 2 + 13 = 15. Of the bytes between the channels, only
// channel 0's time at 9-12 and f4 at 13 are described, and only for channel 0.
constexpr FieldDef kGen[] = {
    Flags("ltc.f1.b", 1, kGenF1, "LTC generator (CCfgLtcg, CCfgAnalyzer)"),
    Array(Struct("ltc.channel[ch]", 2, 7, kGenChannel, "output channels 1 and 2"), 2, 13),
    Num("ltc.channel[0].time.l", 9, 4, "analyzer generator start time (\"Set Time\"), BCD"),
    Flags("ltc.channel[0].f4.b", 13, kGenChF4, "binary group flags"),
};

// m_System --------------------------------------------------------------------------------------

constexpr BitGroup kSystemF1[] = {{1, 3, "Brightness", "Show"},
                                  {4, 1, "Time", "Show"},
                                  {5, 1, "User (Binary Groups)", "Show"},
                                  {6, 1, "Framerate, Flags", "Show"},
                                  {7, 1, "Dropout Counter", "Show"}};
// Five one-bit flags and a 3-bit Beep field at bits 5-7 fill the byte.
constexpr BitGroup kSystemF2[] = {{0, 1, "Delay Measurement"}, {1, 1, "LTC Generator"}, {2, 1, "KSB"}, {3, 1, "Level"},
                                  {4, 1, "Waveform"},          {5, 3, "Beep"}};
constexpr BitGroup kSystemF3[] = {{0, 3, "PoE Compatibility"}};
// The name allows 10 characters in the 11 bytes from 1 to 11, and the three flag bytes follow at
// 12-14.
constexpr FieldDef kSystem[] = {
    Text("name", 1, 11, 10, "unit name (CCfgSystem, CCfgSystemPoe)"),
    Flags("f1.b", 12, kSystemF1, "analyzer display (CCfgDisplayWva)"),
    Flags("f2.b", 13, kSystemF2, "CCfgDisplayWva; \"Beep\" on CCfgKeybdWva"),
    Flags("f3.b", 14, kSystemF3, "CCfgSystemPoe"),
    Num("timeSource", kSystemTimeSourceOffset, 1, "selected time source"),
    Num("password", 20, 4, "password code"),
};

// m_Meta, m_Konst, Tail, m_Display119 -----------------------------------------------------------

constexpr FieldDef kMeta[] = {
    Num("tdz.date", 1, 4, "date of the description"),
    Num("tdz.bias", 5, 2, "time-zone bias at that date"),
    Text("Operator", 9, 50, 40, "operator name"),
    Text("comment", 59, 150, 150, "comment"),
};

// The product number read here is what the value-list choosers test when they pick lists per unit.
constexpr FieldDef kKonst[] = {
    ReadOnly(Num("product", kKonstProductOffset, 1, "product number (ProductTable row)")),
};

// The Tail section repeats the head's magic field at the same offset within its own section.
constexpr FieldDef kTail[] = {
    ReadOnly(Num("magic", kHeadMagicOffset, 4, "record magic 0x484F4C4A")),
};

constexpr BitGroup kDisp119F1[] = {{0, 4, "Bright"}, {4, 2, "Color"}, {6, 2, "Delimiter"}};
constexpr BitGroup kDisp119F2[] = {{0, 4, "Mode"}};
constexpr FieldDef kDisplay119Entry[] = {Flags("f1.b", 0, kDisp119F1), Flags("f2.b", 1, kDisp119F2)};
// Twenty 2-byte entries from byte 1 occupy bytes 1 to 40.
constexpr FieldDef kDisplay119[] = {
    Array(Struct("disp[n]", 1, 2, kDisplay119Entry, "display entries of firmware up to 1.19"), 20, 2),
};

// One row per section, pairing the section with its field array. The arrays are static constexpr
// storage, so the spans stay valid for the whole program.
constexpr SectionFields kCatalogue[] = {
    {SetupSection::Head, kHead},
    {SetupSection::Gpi, kGpi},
    {SetupSection::Keybd, kKeybd},
    {SetupSection::Name, kName},
    {SetupSection::Serial, kSerial},
    {SetupSection::Display, kDisplay},
    {SetupSection::Hdmi, kHdmi},
    {SetupSection::Read, kRead},
    {SetupSection::Hands, kHands},
    {SetupSection::Option, kOption},
    {SetupSection::Ethernet, kEthernet},
    {SetupSection::Realtime, kRealtime},
    {SetupSection::KsbMaster, kKsbMaster},
    {SetupSection::Gen, kGen},
    {SetupSection::System, kSystem},
    {SetupSection::Meta, kMeta},
    {SetupSection::Tail, kTail},
    {SetupSection::Konst, kKonst},
    {SetupSection::Display119, kDisplay119},
};

}  // namespace

// Returns a view of the constant table, so callers cannot change it and nothing needs to be freed.
std::span<const SectionFields> FieldCatalogue() { return kCatalogue; }

}  // namespace zbrv
