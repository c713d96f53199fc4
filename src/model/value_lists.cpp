// The value lists as data. Captions are the units' documented texts, byte for byte.
#include "model/value_lists.h"

#include <array>
#include <cstdio>
#include <string>

namespace zbrv::lists {
namespace {

// Codes run 0..12 in array order. The switches in DisplayModeList and DisplayModeListHxr and the
// 4..6 range in TimeFormatList use these numbers: 4 and 5 are the two Ethernet sources, and 6 is
// the one reserved for KSB Master.
constexpr CodeEntry kTimeSourceData[] = {
    {0, "LTC: KSB"},
    {1, "LTC"},
    {2, "Serial"},
    {3, "Serial: KSB Slave"},
    {4, "Ethernet: NTP"},
    {5, "Ethernet: KSB"},
    {6, "(reserved for KSB Master)"},
    {7, "IRIG-B"},
    {8, "(reserved for PTP)"},
    {9, "(reserved for DCFR)"},
    {10, "(reserved for SERIAL_KSB)"},
    {11, "Ethernet: ST2110-40"},
    {12, "Ethernet: Art-Net"},
};

// Each entry pairs a stored code with its caption; entry order is list order, which need not be
// code order.
constexpr CodeEntry kColourData[] = {{0, "Auto"}, {1, "Red"}, {2, "Yellow"}, {3, "Green"}};
constexpr CodeEntry kDelimiterData[] = {{0, "Auto"}, {1, "Off"}, {2, ". (Decimal Point)"}, {3, ": (Colon)"}};
constexpr CodeEntry kTimeZoneData[] = {{0, "Off"}, {1, "Time Zone 1"}, {2, "Time Zone 2"}};
// Codes are not ascending here: "DD MM YY" comes first with code 2 and "YY MM DD" third with code
// 0, so an entry's position and its code are different numbers.
constexpr CodeEntry kDateFormatData[] = {
    {2, "DD MM YY"}, {1, "MM DD YY"}, {0, "YY MM DD"}, {3, "MM YYYY"}, {4, "Day of Year"}};
// Adds codes 5..7, with four-digit years, ahead of the two-digit forms, and leaves out code 3 "MM
// YYYY".
constexpr CodeEntry kDateFormat8Data[] = {{7, "DD MM YYYY"}, {6, "MM DD YYYY"}, {5, "YYYY MM DD"}, {2, "DD MM YY"},
                                          {1, "MM DD YY"},   {0, "YY MM DD"},   {4, "Day of Year"}};
// Code 1 is listed before code 0.
constexpr CodeEntry kKsbDigitsData[] = {
    {1, "6 Digits"}, {0, "6 Digits with Timer ID"}, {2, "8 Digits"}, {3, "8 Digits with Frames"}};
constexpr CodeEntry kTallyColourData[] = {{0, "Auto"}, {1, "Red"}, {2, "Yellow"}, {3, "Green"}, {4, "Blue"}};
// A one-entry list holding only code 0.
constexpr CodeEntry kTallyOffData[] = {{0, "Off"}};

// Display modes by time source.
constexpr CodeEntry kModeLtc[] = {{15, "Local"}, {6, "Time"}, {7, "Date"}, {12, "User"}};
// Every display-mode list with two or more entries starts with code 15 "Local", which the
// omitLocal branch of DisplayModeList depends on.
constexpr CodeEntry kModeSerial[] = {{15, "Local"}, {6, "Time"}, {7, "Date"}, {12, "Status"}};
constexpr CodeEntry kModeKsbSlave[] = {{15, "Local"}, {6, "KSB Slave"}};
constexpr CodeEntry kModeNtp[] = {{15, "Local"}, {6, "NTP Time"}, {7, "NTP Date"}, {8, "(Opt16: LTC Time)"}};
// Same captions as kModeOther but with other codes: here Real-Time is 8, Date 9, Main 1..3 are
// 11..13 and Time Code is 10, whereas kModeOther uses 6, 7, 8..10 and 11. A stored code therefore
// names a different mode depending on which list the time source selects.
constexpr CodeEntry kModeKsb[] = {{15, "Local"},  {8, "Real-Time"}, {9, "Date"},      {0, "Timer A"}, {1, "Timer B"},
                                  {2, "Timer C"}, {3, "Timer D"},   {4, "Timer E"},   {5, "Timer F"}, {11, "Main 1"},
                                  {12, "Main 2"}, {13, "Main 3"},   {10, "Time Code"}};
constexpr CodeEntry kModeIrig[] = {{15, "Local"}, {6, "Time"}, {7, "Date"}};
// Its only entry is code 6, which DisplayModeList keeps even with omitLocal, because of its size
// guard.
constexpr CodeEntry kModeKsbMaster[] = {{6, "KSB Master"}};
constexpr CodeEntry kModeArtnet[] = {{15, "Local"}, {6, "Time"}};
constexpr CodeEntry kModeOther[] = {{15, "Local"},  {6, "Real-Time"}, {7, "Date"},      {0, "Timer A"}, {1, "Timer B"},
                                    {2, "Timer C"}, {3, "Timer D"},   {4, "Timer E"},   {5, "Timer F"}, {8, "Main 1"},
                                    {9, "Main 2"},  {10, "Main 3"},   {11, "Time Code"}};
constexpr CodeEntry kModeHxrNtp[] = {{15, "Local"}, {6, "NTP Time"}, {7, "NTP Date"}};
// Unlike kModeKsbMaster, this list carries code 15.
constexpr CodeEntry kModeHxrKsbMaster[] = {{15, "KSB Master"}};
// kModeOther without Time Code.
constexpr CodeEntry kModeHxrOther[] = {{15, "Local"},  {6, "Real-Time"}, {7, "Date"},    {0, "Timer A"},
                                       {1, "Timer B"}, {2, "Timer C"},   {3, "Timer D"}, {4, "Timer E"},
                                       {5, "Timer F"}, {8, "Main 1"},    {9, "Main 2"},  {10, "Main 3"}};

// Ethernet sources get no frame or minutes-only format.
constexpr CodeEntry kTimeFormatEth[] = {{0, "HH:MM:SS 24h"}, {1, "HH:MM:SS 12h"}, {6, "HH:MM 24h"}};
constexpr CodeEntry kTimeFormatOther[] = {
    {0, "HH:MM:SS 24h"}, {1, "HH:MM:SS 12h"}, {6, "HH:MM 24h"}, {4, "MM:SS"}, {2, "MM:SS:FF"}};
// kTimeFormatOther plus code 5, the one format with both hours and frames.
constexpr CodeEntry kTimeFormatOther8[] = {{0, "HH:MM:SS 24h"}, {1, "HH:MM:SS 12h"}, {5, "HH:MM:SS:FF 24h"},
                                           {6, "HH:MM 24h"},    {4, "MM:SS"},        {2, "MM:SS:FF"}};
constexpr CodeEntry kTimeFormatHxrEth[] = {{0, "HH:MM:SS 24h"}, {1, "HH:MM:SS 12h"}};
// The hxr lists have no HH:MM 24h entry (code 6).
constexpr CodeEntry kTimeFormatHxrOther[] = {{0, "HH:MM:SS 24h"}, {1, "HH:MM:SS 12h"}, {4, "MM:SS"}, {2, "MM:SS:FF"}};

// 24 is code 4 but is shown first after Auto; the analyzer list is the same without Auto (code 0).
constexpr CodeEntry kFrameRateData[] = {{0, "Auto"}, {4, "24"}, {1, "25"}, {2, "30"}, {3, "30 df / 29.97"}};
constexpr CodeEntry kFrameRateAnalyzerData[] = {{4, "24"}, {1, "25"}, {2, "30"}, {3, "30 df / 29.97"}};

// Output levels of the gain codes 17 down to 1: dBu and Vpp.
struct Level {
    // Used only to build captions, never as a code.
    double dbu;
    double vpp;
};
// Row 0 belongs to gain code 17 and row 16 to code 1, so the levels fall as the index rises.
constexpr Level kGeneratorLevels[17] = {{9.3, 6.4},  {8.7, 6.0},  {8.2, 5.7},  {7.6, 5.3},  {6.9, 4.9},  {6.3, 4.5},
                                        {5.4, 4.2},  {4.7, 3.8},  {3.7, 3.4},  {2.8, 3.0},  {1.6, 2.6},  {0.2, 2.2},
                                        {-1.5, 1.9}, {-3.4, 1.5}, {-6.0, 1.1}, {-9.5, 0.7}, {-15.7, 0.3}};
constexpr Level kAnalyzerLevels[17] = {{11.1, 7.9}, {10.5, 7.4}, {10.0, 6.9}, {9.4, 6.5},  {8.7, 6.0},  {8.0, 5.5},
                                       {7.3, 5.1},  {6.5, 4.6},  {5.5, 4.2},  {4.5, 3.7},  {3.4, 3.3},  {2.0, 2.8},
                                       {0.5, 2.3},  {-1.5, 1.9}, {-3.9, 1.4}, {-7.5, 0.9}, {-13.6, 0.5}};

// "Off", codes 17 down to 1 with their levels, "Off" once more. The captions line up in
// columns: the dBu value right-aligned in five places, the Vpp value in three, with the run
// of blanks between them that each unit's own list has (three on the generator page, five
// on the analyzer's).
struct GainTable {
    // Owns the caption text that entries refers to, so entries is usable only while this object
    // lives.
    std::array<std::string, 17> captions;
    // Nineteen entries: "Off", codes 17 down to 1, and "Off" again, so code 0 appears twice.
    std::array<CodeEntry, 19> entries;

    GainTable(const Level (&levels)[17], int blanks) {
        entries[0] = {0, "Off"};
        for (int i = 0; i < 17; ++i) {
            char text[40];
            // With blanks = 3, row 0 {9.3, 6.4} prints "  9.3 dBu   6.4 Vpp", and -15.7 fills the
            // five places exactly. The longest caption, with five blanks, is 21 characters, inside
            // the 40-byte buffer.
            std::snprintf(text, sizeof text, "%5.1f dBu%*s%3.1f Vpp", levels[i].dbu, blanks, "", levels[i].vpp);
            captions[static_cast<size_t>(i)] = text;
            // Row i gets code 17 - i. The caption refers to the string just stored, which is not
            // resized or reassigned after this loop.
            entries[static_cast<size_t>(i) + 1] = {17 - i, captions[static_cast<size_t>(i)].c_str()};
        }
        entries[18] = {0, "Off"};
    }
    // A copy's entries would refer to the source's captions. Deleting the copy also leaves no
    // implicit move.
    GainTable(const GainTable&) = delete;
    GainTable& operator=(const GainTable&) = delete;
};

// Same codes as kModeKsb for these captions (Real-Time 8, Main 1..3 11..13, Time Code 10), without
// Local and Date.
constexpr CodeEntry kTimeContentData[] = {{8, "Real-Time"}, {0, "Timer A"}, {1, "Timer B"},   {2, "Timer C"},
                                          {3, "Timer D"},   {4, "Timer E"}, {5, "Timer F"},   {11, "Main 1"},
                                          {12, "Main 2"},   {13, "Main 3"}, {10, "Time Code"}};

// Thirteen leading entries shared by both user-bits lists. Code 13 marks the "Set" entry and every
// heading line, so code alone does not tell them apart. The macro is undefined again after its two
// uses.
#define ZBRV_USER_BITS_DATE                                                                          \
    {13, "Set"}, {13, "------------- Date -------------"}, {10, "309M: YYMMDD"}, {11, "309M: MJD"},  \
        {2, "UU.DD.MM.YY"}, {12, "BBC"}, {3, "DD.MM.YY.YY"}, {4, "YY.MM.DD.UU"}, {5, "UU.YY.MM.DD"}, \
        {6, "UY.YM.MD.DU"}, {7, "DD.MM.YY.UU"}, {8, "MM.DD.YY.UU"}, {                                \
        9, "UU.MM.DD.YY"                                                                             \
    }
// Times use codes 26..28 here, and the KSB list uses 15..25 and 29, so the two lists share no code
// outside the date part.
constexpr CodeEntry kUserBitsTimeData[] = {ZBRV_USER_BITS_DATE,
                                           {13, "------------- Time -------------"},
                                           {26, "UTC"},
                                           {27, "Time Zone 1"},
                                           {28, "Time Zone 2"}};
constexpr CodeEntry kUserBitsKsbData[] = {ZBRV_USER_BITS_DATE, {13, "-------------- KSB --------------"},
                                          {15, "Timer A"},     {16, "Timer B"},
                                          {17, "Timer C"},     {18, "Timer D"},
                                          {19, "Timer E"},     {20, "Timer F"},
                                          {21, "Real-Time"},   {22, "Main 1"},
                                          {23, "Main 2"},      {24, "Main 3"},
                                          {25, "Time Code"},   {29, "LTC: KSB"}};
#undef ZBRV_USER_BITS_DATE

constexpr CodeEntry kDigitsData[] = {{0, "6 Digits"}, {1, "8 Digits"}};
// Codes 0..7 in order; each caption begins with its own code.
constexpr CodeEntry kBinaryGroupFlagsData[] = {{0, "0: Character set not specified and unspecified clock time"},
                                               {1, "1: Eight-bit character set and unspecified clock time"},
                                               {2, "2: Character set not specified and clock time specified"},
                                               {3, "3: Reserved binary group usage and reserved clock time"},
                                               {4, "4: Date/time zone and unspecified clock time"},
                                               {5, "5: Page/line multiplex system and unspecified clock time"},
                                               {6, "6: Date/time zone and clock time"},
                                               {7, "7: Page/line multiplex system and clock time specified"}};
// Codes 2..9, 10 and 12 name the same date layouts as in the user-bits lists; code 1 exists only
// here, and 11 only there.
constexpr CodeEntry kReaderUserModeData[] = {{0, "None"},
                                             {10, "SMPTE 309M: YYMMDD"},
                                             {1, "GT Date + Status"},
                                             {2, "Date: UU.DD.MM.YY"},
                                             {3, "Date: DD.MM.YY.YY"},
                                             {4, "Date: YY.MM.DD.UU"},
                                             {5, "Date: UU.YY.MM.DD"},
                                             {6, "Date: UY.YM.MD.DU"},
                                             {7, "Date: DD.MM.YY.UU"},
                                             {8, "Date: MM.DD.YY.UU"},
                                             {9, "Date: UU.MM.DD.YY"},
                                             {12, "BBC"}};
constexpr CodeEntry kRtprTimecodeData[] = {{0, "Auto"}, {1, "LTC"}, {2, "VITC"}};
constexpr CodeEntry kIrigFormatData[] = {{0, "IRIG-B 12x, 1kHz AM"}, {1, "AFNOR NF S 87-500"}};
constexpr CodeEntry kIrigTimeSourceData[] = {{0, "HH:MM:SS (BCD)"}, {1, "Straight Binary Seconds (SBS)"}};

constexpr CodeEntry kSerialProtocolData[] = {{0, "Meinberg Std."},
                                             {1, "NMEA 0183 (GPRMC)"},
                                             {2, "NMEA 0183 (GPGGA)"},
                                             {3, "NMEA 0183 (GPZDA)"},
                                             {4, "Omnibus/TSL"},
                                             {5, "Omnibus/TSL + Color"},
                                             {6, "Wharton Format 1"},
                                             {7, "Wharton Format 1 + Status"},
                                             {8, "Wharton Format 2"},
                                             {9, "ASCII"},
                                             {10, "BFE"},
                                             {11, "Louth"},
                                             {12, "DIS-6"},
                                             {13, "DIS-11"},
                                             {14, "Newport"},
                                             {15, "MaMu"}};
// The codes are positions in the list, not the rates themselves.
constexpr CodeEntry kBaudRateData[] = {{0, "2400"},  {1, "4800"},  {2, "9600"},  {3, "19200"},
                                       {4, "38400"}, {5, "57600"}, {6, "115200"}};
constexpr CodeEntry kDataBitsData[] = {{0, "7"}, {1, "8"}};
constexpr CodeEntry kParityData[] = {{0, "None"}, {1, "Even"}, {2, "Odd"}};
constexpr CodeEntry kStopBitsData[] = {{0, "1"}, {1, "2"}};

// Here Real-Time is 7 and Date 8, unlike in the display-mode lists.
constexpr CodeEntry kKsbMainSourceData[] = {{0, "Timer A"}, {1, "Timer B"}, {2, "Timer C"},   {3, "Timer D"},
                                            {4, "Timer E"}, {5, "Timer F"}, {7, "Real-Time"}, {8, "Date"}};
// 25 is code 0 and 24 is code 1.
constexpr CodeEntry kKsbRateData[] = {{1, "24"}, {0, "25"}, {2, "30"}, {3, "30 df"}};
constexpr CodeEntry kKsbTimecodeData[] = {{0, "UTC"}, {3, "LTC"}, {1, "(OPT15: 2110-40)"}, {2, "(OPT20: ArtTimeCode)"}};
// kKsbTimecodeData without LTC (code 3); the remaining entries keep their codes.
constexpr CodeEntry kKsbTimecodeNoLtcData[] = {{0, "UTC"}, {1, "(OPT15: 2110-40)"}, {2, "(OPT20: ArtTimeCode)"}};
// Codes 7..14 in display order; kKsbFormatTime and kKsbFormatTimecode reuse 14, 7 and 9 with the
// same captions.
constexpr CodeEntry kKsbFormatTimerData[] = {{10, "HH:MM:SS"},       {11, "MM MM:SS"},       {8, "SS SS SS"},
                                             {9, "MM:SS:FF"},        {12, "MM:SS.T"},        {13, "SS SS.T"},
                                             {14, "HH:MM:SS (24h)"}, {7, "HH:MM:SS (AM/PM)"}};
constexpr CodeEntry kKsbFormatTimeData[] = {{14, "HH:MM:SS (24h)"}, {7, "HH:MM:SS (AM/PM)"}};
// Date formats use 4..6, codes no timer format uses.
constexpr CodeEntry kKsbFormatDateData[] = {{4, "DD.MM.YY"}, {5, "MM.DD.YY"}, {6, "YY.MM.DD"}};
constexpr CodeEntry kKsbFormatTimecodeData[] = {{14, "HH:MM:SS (24h)"}, {7, "HH:MM:SS (AM/PM)"}, {9, "MM:SS:FF"}};

// Codes are neither ordered nor contiguous.
constexpr CodeEntry kHdmiFontData[] = {{11, "Liberation"},           {5, "Liberation Bold"},
                                       {10, "Liberation Narrow"},    {8, "Liberation Narrow Bold"},
                                       {15, "Liberation Serif"},     {13, "Liberation Serif Bold"},
                                       {25, "Bitstream Vera"},       {16, "Bitstream Vera Bold"},
                                       {24, "Bitstream Vera Serif"}, {23, "Bitstream Vera Serif Bold"}};
// The same codes as kDelimiter (Auto 0, Off 1, '.' 2, ':' 3), shown in another order.
constexpr CodeEntry kHdmiDelimiterData[] = {{0, "Auto"}, {3, "':' (Colon)"}, {2, "'.' (Dot)"}, {1, "Off"}};
// Codes are the character codes of what they show ('0' is 48, 'A' 65, '-' 45, '_' 95), with 32, a
// space, for Off, and 0 for the entry that leaves the character as it is.
constexpr CodeEntry kCameraIdDigitData[] = {{0, "(Unchagend)"},
                                            {48, "0"},
                                            {49, "1"},
                                            {50, "2"},
                                            {51, "3"},
                                            {52, "4"},
                                            {53, "5"},
                                            {54, "6"},
                                            {55, "7"},
                                            {56, "8"},
                                            {57, "9"},
                                            {65, "A"},
                                            {66, "B"},
                                            {67, "C"},
                                            {68, "D"},
                                            {69, "E"},
                                            {70, "F"},
                                            {45, "'-' (Dash)"},
                                            {95, "'_' (Underscore)"},
                                            {32, "Off"}};
// Likewise, ':' is 58 and '.' is 46.
constexpr CodeEntry kCameraIdDelimiterData[] = {
    {0, "(Unchagend)"}, {58, "':' (Colon)"}, {46, "'.' (Dot)"}, {32, "Off"}};
constexpr CodeEntry kPoeCompatibilityData[] = {
    {0, "Auto"}, {1, "Off"}, {2, "0.3 Watts"}, {3, "0.6 Watts"}, {4, "0.9 Watts"}};
// Codes start at 1; there is no code 0 entry.
constexpr CodeEntry kKeyIlluminationData[] = {{1, "Off"}, {2, "Pressed Keys"}, {3, "Num Block"}, {4, "Labeled Keys"}};
constexpr CodeEntry kGpiInputModeData[] = {{2, "Active Low"}, {3, "Active High"}};
// Timer and Main codes as in kModeKsb.
constexpr CodeEntry kGpiInModeData[] = {{0, "Timer A"}, {1, "Timer B"}, {2, "Timer C"}, {3, "Timer D"}, {4, "Timer E"},
                                        {5, "Timer F"}, {11, "Main 1"}, {12, "Main 2"}, {13, "Main 3"}};
constexpr CodeEntry kGpiPulseDurationData[] = {{0, "100ms"}, {1, "200ms"}, {2, "500ms"}, {3, "1s"}, {4, "2s"}};
// Code 0 is both "No Operation" and the Profiles heading; the key codes are not contiguous.
constexpr CodeEntry kAnalyzerKeysData[] = {{0, "No Operation"},
                                           {152, "Center Waveform"},
                                           {153, "Reset Dropout"},
                                           {158, "Start Generator"},
                                           {159, "Jam"},
                                           {156, "Freeze"},
                                           {0, "---------- Profiles ----------"},
                                           {115, "Load Profile 1"},
                                           {116, "Load Profile 2"},
                                           {117, "Load Profile 3"},
                                           {118, "Load Profile 4"},
                                           {119, "Load Profile 5"}};
constexpr CodeEntry kAnalyzerBeepData[] = {{0, "off"}, {1, "on dropout"}};
constexpr CodeEntry kCableModeData[] = {{0, "Auto MDI-X"}, {1, "MDI      (straight)"}, {2, "MDI-X  (crossover)"}};

}  // namespace

// The arrays above have internal linkage, so these tables are how other files reach them; each
// list takes its length from its array.
const CodeTable kTimeSource = kTimeSourceData;
const CodeTable kColour = kColourData;
const CodeTable kDelimiter = kDelimiterData;
const CodeTable kTimeZone = kTimeZoneData;
const CodeTable kDateFormat = kDateFormatData;
const CodeTable kDateFormat8 = kDateFormat8Data;
const CodeTable kKsbDigits = kKsbDigitsData;
const CodeTable kTallyColour = kTallyColourData;
const CodeTable kTallyOff = kTallyOffData;
const CodeTable kFrameRate = kFrameRateData;
const CodeTable kFrameRateAnalyzer = kFrameRateAnalyzerData;
const CodeTable kTimeContent = kTimeContentData;
const CodeTable kUserBitsTime = kUserBitsTimeData;
const CodeTable kUserBitsKsb = kUserBitsKsbData;
const CodeTable kDigits = kDigitsData;
const CodeTable kBinaryGroupFlags = kBinaryGroupFlagsData;
const CodeTable kReaderUserMode = kReaderUserModeData;
const CodeTable kRtprTimecode = kRtprTimecodeData;
const CodeTable kIrigFormat = kIrigFormatData;
const CodeTable kIrigTimeSource = kIrigTimeSourceData;
const CodeTable kSerialProtocol = kSerialProtocolData;
const CodeTable kBaudRate = kBaudRateData;
const CodeTable kDataBits = kDataBitsData;
const CodeTable kParity = kParityData;
const CodeTable kStopBits = kStopBitsData;
const CodeTable kKsbMainSource = kKsbMainSourceData;
const CodeTable kKsbRate = kKsbRateData;
const CodeTable kKsbTimecode = kKsbTimecodeData;
const CodeTable kKsbTimecodeNoLtc = kKsbTimecodeNoLtcData;
const CodeTable kKsbFormatTimer = kKsbFormatTimerData;
const CodeTable kKsbFormatTime = kKsbFormatTimeData;
const CodeTable kKsbFormatDate = kKsbFormatDateData;
const CodeTable kKsbFormatTimecode = kKsbFormatTimecodeData;
const CodeTable kHdmiFont = kHdmiFontData;
const CodeTable kHdmiDelimiter = kHdmiDelimiterData;
const CodeTable kCameraIdDigit = kCameraIdDigitData;
const CodeTable kCameraIdDelimiter = kCameraIdDelimiterData;
const CodeTable kPoeCompatibility = kPoeCompatibilityData;
const CodeTable kKeyIllumination = kKeyIlluminationData;
const CodeTable kGpiInputMode = kGpiInputModeData;
const CodeTable kGpiInMode = kGpiInModeData;
const CodeTable kGpiPulseDuration = kGpiPulseDurationData;
const CodeTable kAnalyzerKeys = kAnalyzerKeysData;
const CodeTable kAnalyzerBeep = kAnalyzerBeepData;
const CodeTable kCableMode = kCableModeData;

// Sources 5 and 6 share kModeKsb, and 1 and 11 share kModeLtc, while 0, 8, 9 and any other value
// fall to kModeOther.
CodeTable DisplayModeList(int timeSource, bool omitLocal) {
    CodeTable list;
    switch (timeSource) {
        case 1:
            list = kModeLtc;
            break;
        case 2:
            list = kModeSerial;
            break;
        case 3:
            list = kModeKsbSlave;
            break;
        case 4:
            list = kModeNtp;
            break;
        case 5:
        case 6:
            list = kModeKsb;
            break;
        case 7:
            list = kModeIrig;
            break;
        case 10:
            list = kModeKsbMaster;
            break;
        case 11:
            list = kModeLtc;
            break;
        case 12:
            list = kModeArtnet;
            break;
        default:
            list = kModeOther;
            break;
    }
    // Drops the first entry, "Local" in every list that has two or more entries; kModeKsbMaster
    // has one entry and comes back whole.
    if (omitLocal && list.size() >= 2) list = list.subspan(1);
    return list;
}

// Takes no omitLocal. Sources 2 and 7 fall to kModeHxrOther along with unknown codes, and 10 gives
// the list whose only code is 15.
CodeTable DisplayModeListHxr(int timeSource) {
    switch (timeSource) {
        case 1:
        case 11:
            return kModeLtc;
        case 3:
            return kModeKsbSlave;
        case 4:
            return kModeHxrNtp;
        case 5:
        case 6:
            return kModeKsb;
        case 10:
            return kModeHxrKsbMaster;
        case 12:
            return kModeArtnet;
        default:
            return kModeHxrOther;
    }
}

// Code 8 is Real-Time in kModeKsb, and code 6 is in every other list DisplayModeList returns, with
// or without omitLocal. Source 4, for example, falls back to 6, "NTP Time".
int DisplayModeFallback(int timeSource) { return (timeSource == 5 || timeSource == 6) ? 8 : 6; }

// Sources 4..6 ignore display8; any other value, unknown ones included, gets the five-entry list
// or, with display8, the six-entry one.
CodeTable TimeFormatList(int timeSource, bool display8) {
    if (timeSource >= 4 && timeSource <= 6) return kTimeFormatEth;
    return display8 ? CodeTable(kTimeFormatOther8) : CodeTable(kTimeFormatOther);
}

// The same split for the hxr lists, without a display8 choice.
CodeTable TimeFormatListHxr(int timeSource) {
    if (timeSource >= 4 && timeSource <= 6) return kTimeFormatHxrEth;
    return kTimeFormatHxrOther;
}

// Built on the first call and kept for the rest of the run, so the returned entries and their
// captions stay usable after the call.
CodeTable GainList() {
    static const GainTable table(kGeneratorLevels, 3);
    return table.entries;
}

// The same, with the analyzer levels and five blanks.
CodeTable GainListAnalyzer() {
    static const GainTable table(kAnalyzerLevels, 5);
    return table.entries;
}

}  // namespace zbrv::lists
