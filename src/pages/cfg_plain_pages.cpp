// The plain pages' declarations.
#include "pages/cfg_plain_pages.h"

#include "model/value_lists.h"

namespace zbrv {
namespace {

// Each list names the Setup section its page reads. It matches the prefix of every field that page
// binds: m_Read for the reader pages, m_Option for the option pages, m_System for the display
// page.
constexpr SetupSection kReadReads[] = {SetupSection::Read};
constexpr SetupSection kOptionReads[] = {SetupSection::Option};
constexpr SetupSection kSystemReads[] = {SetupSection::System};

// Both combos bind the same byte m_Read.irig.f1.b. The format takes bits 2–5 and the time source
// bits 0–1, so writing one never touches the other's bits.
const FieldBinding kIrigrControls[] = {
    Combo("Format", "m_Read.irig.f1.b", Bits(2, 5), lists::kIrigFormat),
    Combo("Time Source", "m_Read.irig.f1.b", Bits(0, 1), lists::kIrigTimeSource),
};

// The frame rate takes bits 0–2 and the user mode bits 3–7 of one flag byte, so the two combos
// cover all eight bits between them.
const FieldBinding kLtcrControls[] = {
    Combo("Frame Rate", "m_Read.ltc.f1.b", Bits(0, 2), lists::kFrameRate),
    Combo("User Mode", "m_Read.ltc.f1.b", Bits(3, 7), lists::kReaderUserMode),
};

// Unlike the bit-group pages, each digit and delimiter here is a whole field of the cameraId
// member, bound with kWholeField.
const FieldBinding kCameraIdControls[] = {
    Combo("Hours Digit 10", "m_Option.u.cameraId.digitH10", kWholeField, lists::kCameraIdDigit),
    Combo("Hours Digit 1", "m_Option.u.cameraId.digitH1", kWholeField, lists::kCameraIdDigit),
    Combo("Hours Delimiter", "m_Option.u.cameraId.delimH", kWholeField, lists::kCameraIdDelimiter),
};

// The switches run through three flag bytes in bit order. KSB takes f1 bits 0–7 and f2 bits 0–4,
// LTC takes f2 bits 5–7 and f3 bit 0, Serial takes f3 bits 1–4 and KSB Slave f3 bits 5–6. The
// headings only caption the groups.
constexpr const char* kOpt3F1 = "m_Option.u.opt3.f1.b";
constexpr const char* kOpt3F2 = "m_Option.u.opt3.f2.b";
constexpr const char* kOpt3F3 = "m_Option.u.opt3.f3.b";
const FieldBinding kOpt3Controls[] = {
    Heading("KSB"),
    Check("Time", kOpt3F1, 0),
    Check("Date", kOpt3F1, 1),
    Check("Timer A", kOpt3F1, 2),
    Check("Timer B", kOpt3F1, 3),
    Check("Timer C", kOpt3F1, 4),
    Check("Timer D", kOpt3F1, 5),
    Check("Timer E", kOpt3F1, 6),
    Check("Timer F", kOpt3F1, 7),
    Check("TC", kOpt3F2, 0),
    Check("Main 1", kOpt3F2, 1),
    Check("Main 2", kOpt3F2, 2),
    Check("Main 3", kOpt3F2, 3),
    Check("Local", kOpt3F2, 4),
    Heading("LTC"),
    Check("Time", kOpt3F2, 5),
    Check("Date", kOpt3F2, 6),
    Check("User", kOpt3F2, 7),
    Check("Local", kOpt3F3, 0),
    Heading("Serial"),
    Check("Time", kOpt3F3, 1),
    Check("Date", kOpt3F3, 2),
    Check("Status", kOpt3F3, 3),
    Check("Local", kOpt3F3, 4),
    Heading("KSB Slave"),
    Check("KSB Slave", kOpt3F3, 5),
    Check("Local", kOpt3F3, 6),
};

// The brightness is the three-bit group 1–3 of f1, so the spin range 0–7 covers every value it can
// hold. The "Show" checks take the rest of f1 and bits 0–4 of f2.
constexpr const char* kWvaF1 = "m_System.f1.b";
constexpr const char* kWvaF2 = "m_System.f2.b";
const FieldBinding kDisplayWvaControls[] = {
    Spin("Brightness", kWvaF1, Bits(1, 3), 0, 7),
    Heading("Show"),
    Check("Time", kWvaF1, 4),
    Check("User (Binary Groups)", kWvaF1, 5),
    Check("Framerate, Flags", kWvaF1, 6),
    Check("Dropout Counter", kWvaF1, 7),
    Check("Delay Measurement", kWvaF2, 0),
    Check("LTC Generator", kWvaF2, 1),
    Check("KSB", kWvaF2, 2),
    Check("Level", kWvaF2, 3),
    Check("Waveform", kWvaF2, 4),
};

// Enables the timeout spin only while bit 0 of m_Serial.f3.b is set, the bit the "Use Timeout"
// check writes. When FieldBits yields no value, it counts as 0 and the spin stays disabled.
bool UsesTimeout(const CPropertyPageCfg& page) { return page.FieldBits("m_Serial.f3.b", Bit(0)).value_or(0) != 0; }

constexpr SetupSection kSerialReads[] = {SetupSection::Serial};
// The framing is split over two bytes. f1 holds the interface in bits 0–2 and the stop bits in
// 3–4; f2 holds the baud rate in 0–3, the parity in 4–5 and the data bits in 6–7.
const FieldBinding kSerialControls[] = {
    // The interface codes have no captions of their own; the number is shown as it is.
    Spin("Interface", "m_Serial.f1.b", Bits(0, 2), 0, 7),
    Combo("Protocol", "m_Serial.protocol", kWholeField, lists::kSerialProtocol),
    Combo("Baudrate", "m_Serial.f2.b", Bits(0, 3), lists::kBaudRate),
    Combo("Data Bits", "m_Serial.f2.b", Bits(6, 7), lists::kDataBits),
    Combo("Parity", "m_Serial.f2.b", Bits(4, 5), lists::kParity),
    Combo("Stop Bits", "m_Serial.f1.b", Bits(3, 4), lists::kStopBits),
    Check("Use Timeout", "m_Serial.f3.b", 0),
    When(Spin("Timeout [ms]", "m_Serial.timeout", kWholeField, 0, 65535), &UsesTimeout),
};

// Each declaration joins a page caption, the sections read before showing and the control list.
// Two of them, IRIG and LTC, share one read list.
const PageDeclaration kIrigr{"IRIG", kReadReads, kIrigrControls};
const PageDeclaration kLtcr{"LTC", kReadReads, kLtcrControls};
const PageDeclaration kCameraId{"Camera ID", kOptionReads, kCameraIdControls};
const PageDeclaration kOpt3{"Modes", kOptionReads, kOpt3Controls};
const PageDeclaration kDisplayWva{"Display", kSystemReads, kDisplayWvaControls};
const PageDeclaration kSerial{"Serial", kSerialReads, kSerialControls};

}  // namespace

// Each constructor only hands its declaration to CDeclaredPage, which builds and binds every
// control from it.
CCfgIrigr::CCfgIrigr(QWidget* parent) : CDeclaredPage(kIrigr, parent) {}
CCfgLtcr::CCfgLtcr(QWidget* parent) : CDeclaredPage(kLtcr, parent) {}
CCfgCameraId::CCfgCameraId(QWidget* parent) : CDeclaredPage(kCameraId, parent) {}
CCfgOpt3::CCfgOpt3(QWidget* parent) : CDeclaredPage(kOpt3, parent) {}
CCfgDisplayWva::CCfgDisplayWva(QWidget* parent) : CDeclaredPage(kDisplayWva, parent) {}
CCfgSerial::CCfgSerial(QWidget* parent) : CDeclaredPage(kSerial, parent) {}

}  // namespace zbrv
