// The value lists of the configuration pages: which caption stands for which stored code.
// Lists that depend on the unit (time source, product) are chosen by the functions below.
#pragma once
#include "model/code_table.h"

namespace zbrv::lists {

// m_System.timeSource, as the full source page lists it.
extern const CodeTable kTimeSource;

// Display pages (m_Display.disp[m_Idx]).
extern const CodeTable kColour;       // f1.b bits 4-5
extern const CodeTable kDelimiter;    // f1.b bits 6-7
extern const CodeTable kTimeZone;     // f3.b bits 0-1
extern const CodeTable kDateFormat;   // f3.b bits 5-7
extern const CodeTable kDateFormat8;  // CCfgDisplay8
extern const CodeTable kKsbDigits;    // f4.b bits 1-3 (CCfgDisplay8)
extern const CodeTable kTallyColour;
extern const CodeTable kTallyOff;  // the first tally list

// Display mode (f2.b bits 0-3) for a time source. `omitLocal`: the analog-clock products
// leave out "Local" whenever the list has two or more entries.
CodeTable DisplayModeList(int timeSource, bool omitLocal);
CodeTable DisplayModeListHxr(int timeSource);
// The code shown when the stored display mode is not in the list.
int DisplayModeFallback(int timeSource);
// Time format (f3.b bits 2-4).
CodeTable TimeFormatList(int timeSource, bool display8);
CodeTable TimeFormatListHxr(int timeSource);

// LTC generator and readers.
extern const CodeTable kFrameRate;          // also the LTC, ST2110-40 and Art-Net readers
extern const CodeTable kFrameRateAnalyzer;  // without "Auto"
CodeTable GainList();                       // generator levels
CodeTable GainListAnalyzer();               // the analyzer's levels
extern const CodeTable kTimeContent;        // channel f3.b bits 0-4
extern const CodeTable kUserBitsTime;       // channel f2.b bits 0-5, the list ending in the time entries
extern const CodeTable kUserBitsKsb;        // the list ending in the KSB entries
extern const CodeTable kDigits;             // channel f3.b bit 6
extern const CodeTable kBinaryGroupFlags;   // channel[0].f4.b bits 0-2
extern const CodeTable kReaderUserMode;     // m_Read.ltc.f1.b / m_Read.rtpr.f1.b bits 3-7
extern const CodeTable kRtprTimecode;       // m_Read.rtpr.f2.b bits 1-2
extern const CodeTable kIrigFormat;         // m_Read.irig.f1.b "Format"
extern const CodeTable kIrigTimeSource;     // m_Read.irig.f1.b "Time Source"

// Serial interface.
extern const CodeTable kSerialProtocol;
extern const CodeTable kBaudRate;
extern const CodeTable kDataBits;
extern const CodeTable kParity;
extern const CodeTable kStopBits;

// KSB master pages.
extern const CodeTable kKsbMainSource;
extern const CodeTable kKsbRate;
extern const CodeTable kKsbTimecode;  // with "LTC"
extern const CodeTable kKsbTimecodeNoLtc;
extern const CodeTable kKsbFormatTimer;
extern const CodeTable kKsbFormatTime;
extern const CodeTable kKsbFormatDate;
extern const CodeTable kKsbFormatTimecode;

// Other pages.
extern const CodeTable kHdmiFont;
extern const CodeTable kHdmiDelimiter;
extern const CodeTable kCameraIdDigit;
extern const CodeTable kCameraIdDelimiter;
extern const CodeTable kPoeCompatibility;  // m_System.f3.b bits 0-2
extern const CodeTable kKeyIllumination;   // m_Keybd.leds.b bits 4-6
extern const CodeTable kGpiInputMode;      // m_Gpi.f1.b groups
extern const CodeTable kGpiInMode;         // m_Gpi.mode
extern const CodeTable kGpiPulseDuration;  // m_Gpi.f2.b bits 1-3
extern const CodeTable kAnalyzerKeys;      // m_Gpi.gpi[0], gpi[1] on CCfgKeybdWva
extern const CodeTable kAnalyzerBeep;      // m_System.f2.b bits 5-7
extern const CodeTable kCableMode;         // m_Ethernet.ntwInterface.networkSetting.f1.b bits 1-2

}  // namespace zbrv::lists
