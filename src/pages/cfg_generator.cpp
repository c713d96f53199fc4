// The generator and analyzer pages as declarations, with the analyzer's remote keys and its
// screenshot.
#include "pages/cfg_generator.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "model/device.h"
#include "model/value_lists.h"
#include "model/value_lists_ksb.h"
#include "pages/dialog_runner.h"
#include "platform/ui_hooks.h"

namespace zbrv {
namespace {

// The output page needs only Gen; the analyzer also reads Read for the reader's frame rate; the
// keys page reads Gpi for F1 and F2 and System for the beep.
constexpr SetupSection kGenReads[] = {SetupSection::Gen};
constexpr SetupSection kAnalyzerReads[] = {SetupSection::Gen, SetupSection::Read};
constexpr SetupSection kKeysReads[] = {SetupSection::Gpi, SetupSection::System};

// Adapters that fit the gain lists to the list-callback shape; the page argument is ignored.
CodeTable Gain(const CPropertyPageCfg&) { return lists::GainList(); }
CodeTable AnalyzerGain(const CPropertyPageCfg&) { return lists::GainListAnalyzer(); }

// The fixed user bits count only while the channel sends "Set" (13).
constexpr uint32_t kUserBitsSet = 13;
// Reads bits 0–5 of the channel's f2, the same bits the "User" combo writes; Channel must be 0 or
// 1. For example, f2 = 0x4D gives low bits 13, so the hex field applies; an unreadable field
// counts as 0.
template <int Channel>
bool SendsFixedUserBits(const CPropertyPageCfg& page) {
    static constexpr const char* kField[] = {"m_Gen.ltc.channel[0].f2.b", "m_Gen.ltc.channel[1].f2.b"};
    return page.FieldBits(kField[Channel], Bits(0, 5)).value_or(0) == kUserBitsSet;
}

// One output channel; the first offers the time-zone user bits, the second the KSB ones.
#define ZBRV_LTC_CHANNEL(n, caption, userBits)                                                                    \
    Heading(caption), Combo("Level", "m_Gen.ltc.channel[" #n "].f1.b", Bits(0, 4), &Gain),                        \
        Check("Mute", "m_Gen.ltc.channel[" #n "].f1.b", 6), Check("PC Bit", "m_Gen.ltc.channel[" #n "].f1.b", 7), \
        Combo("Time", "m_Gen.ltc.channel[" #n "].f3.b", Bits(0, 4), lists::kTimeContent),                         \
        Combo("Digits", "m_Gen.ltc.channel[" #n "].f3.b", Bit(6), lists::kDigits),                                \
        Check("Down Reverse", "m_Gen.ltc.channel[" #n "].f3.b", 5),                                               \
        Check("Still -", "m_Gen.ltc.channel[" #n "].f3.b", 7),                                                    \
        Combo("User", "m_Gen.ltc.channel[" #n "].f2.b", Bits(0, 5), userBits),                                    \
        When(Hex("User Bits", "m_Gen.ltc.channel[" #n "].user.l"), &SendsFixedUserBits<n>)
// The frame rate is shared, followed by two channels of ten bindings each. In f1, level takes bits
// 0–4, mute 6 and PC bit 7; in f3, time takes 0–4, down reverse 5, digits 6 and still 7.
const FieldBinding kLtcgControls[] = {
    Combo("Frame Rate", "m_Gen.ltc.f1.b", Bits(0, 2), lists::kFrameRate),
    ZBRV_LTC_CHANNEL(0, "Output 1", lists::kUserBitsTime),
    ZBRV_LTC_CHANNEL(1, "Output 2", lists::kUserBitsKsb),
};
#undef ZBRV_LTC_CHANNEL

// Sends the key fixed by Key; the value is ignored. It returns false without a device, otherwise
// the result of DoFunctionKey.
template <uint16_t Key>
bool SendFunctionKey(CPropertyPageCfg& page, int /*value*/) {
    Device* device = page.GetDevice();
    return device && device->DoFunctionKey(Key);
}
// Codes of the remote keys passed to DoFunctionKey.
constexpr uint16_t kKeyStoreMean = 152, kKeyDropoutReset = 153, kKeyFreeze = 156, kKeyStartGenerator = 158,
                   kKeyJam = 159;
// Shared by the two "Start Generator" commands, on the analyzer page and the keys page.
constexpr const char* kStartGenerator = "DoFunctionKey(KBD_WVA_START_GEN)";

// Hours, minutes, seconds, frames.
constexpr uint8_t kStartTimeCaps[] = {23, 59, 59, 29};
// Channel 0 only. The trailing numbers give what the combo shows for a stored code that no entry
// carries, as kNoFunction does on the GPI pages.
const FieldBinding kAnalyzerControls[] = {
    Heading("Generator"),
    Combo("Frame Rate", "m_Gen.ltc.f1.b", Bits(0, 2), lists::kFrameRateAnalyzer, 0),
    Combo("Level", "m_Gen.ltc.channel[0].f1.b", Bits(0, 4), &AnalyzerGain, 0),
    Check("Mute", "m_Gen.ltc.channel[0].f1.b", 6),
    Check("PC Bit", "m_Gen.ltc.channel[0].f1.b", 7),
    Combo("Time", "m_Gen.ltc.channel[0].f3.b", Bits(0, 4), lists::kAnalyzerTimeSource, 6),
    Bcd("Set Time", "m_Gen.ltc.channel[0].time.l", kStartTimeCaps),
    Combo("User", "m_Gen.ltc.channel[0].f2.b", Bits(0, 5), lists::kAnalyzerUserBits, 13),
    When(Hex("User Bits", "m_Gen.ltc.channel[0].user.l"), &SendsFixedUserBits<0>),
    Combo("BGF", "m_Gen.ltc.channel[0].f4.b", Bits(0, 2), lists::kBinaryGroupFlags, 0),
    Command("Start Generator", kStartGenerator, &SendFunctionKey<kKeyStartGenerator>),
    Heading("Reader"),
    Combo("Frame Rate", "m_Read.ltc.f1.b", Bits(0, 2), lists::kFrameRate, 0),
};

// Where a screenshot goes unless the operator picks another place.
QString DefaultScreenshotPath() {
    // Falls back to the home folder when there is no pictures location or it does not exist.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("screenshot.bmp"));
}

// Asks where to keep the picture, streams it from the unit with a progress bar, and says where
// it went. Leaving the file dialog sends nothing.
bool TakeScreenshot(CPropertyPageCfg& page, int /*value*/) {
    Device* device = page.GetDevice();
    if (!device) return false;
    QFileDialog dialog(&page, QStringLiteral("Save Screenshot"), DefaultScreenshotPath(),
                       QStringLiteral("Bitmap (*.bmp)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(DefaultScreenshotPath());
    // Returns true rather than false when the operator leaves the dialog without a file.
    if (RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return true;
    const std::string path = QDir::toNativeSeparators(dialog.selectedFiles().front()).toStdString();

    platform::UiHooks& ui = platform::CurrentUi();
    // The wait cursor lasts until the function returns; progress is measured in percent, from 0 to
    // 100.
    const platform::WaitCursor wait;
    ui.BeginProgress("Screenshot", 0, 100);
    // Called with the bytes received so far. Progress starts once the header gives the size, and a
    // size of 0 is skipped so there is no division by zero. For example, 30000 of 120054 bytes
    // gives 24; the 64-bit product cannot overflow, and the result is capped at 100. Pending
    // messages are pumped so the UI keeps responding.
    const bool taken = device->DoScreenshot(path, [&ui](std::span<const uint8_t> received) {
        const std::optional<uint32_t> size = AnnouncedPictureSize(received);
        if (size && *size > 0) {
            ui.SetProgressPosition(static_cast<int>(std::min<uint64_t>(100, uint64_t{received.size()} * 100 / *size)));
        }
        ui.PumpPendingMessages();
    });
    // Ends the progress display whether or not the screenshot was taken.
    ui.EndProgress();
    if (taken) platform::ShowMessage("Screenshot saved to:\n" + path, platform::MessageIcon::Information);
    return taken;
}

// F1 and F2 take whole GPI bytes and the beep uses bits 5–7 of m_System.f2.b; the commands act at
// once, without writing any field.
const FieldBinding kKeysControls[] = {
    Combo("F1", "m_Gpi.gpi[0]", kWholeField, lists::kAnalyzerKeys),
    Combo("F2", "m_Gpi.gpi[1]", kWholeField, lists::kAnalyzerKeys),
    Combo("Beep", "m_System.f2.b", Bits(5, 7), lists::kAnalyzerBeep),
    Heading("Remote Keys (USB)"),
    Command("Store Mean", "DoFunctionKey(KBD_WVA_STORE_MEAN)", &SendFunctionKey<kKeyStoreMean>),
    Command("Freeze", "DoFunctionKey(KBD_WVA_FREEZE)", &SendFunctionKey<kKeyFreeze>),
    Command("Reset Dropout", "DoFunctionKey(KBD_WVA_DROPOUT_RESET)", &SendFunctionKey<kKeyDropoutReset>),
    Command("Jam", "DoFunctionKey(KBD_WVA_JAM)", &SendFunctionKey<kKeyJam>),
    Command("Start Generator", kStartGenerator, &SendFunctionKey<kKeyStartGenerator>),
    Command("Screenshot...", "DoScreenshot(file)", &TakeScreenshot),
};

// Each declaration gives the page title, the sections to read and the bindings.
const PageDeclaration kLtcg{"Output", kGenReads, kLtcgControls};
const PageDeclaration kAnalyzer{"LTC", kAnalyzerReads, kAnalyzerControls};
const PageDeclaration kKeybdWva{"Keys", kKeysReads, kKeysControls};

}  // namespace

// For example, 'B','M',0x36,0x10,0x0E,0x00 gives 0x000E1036 = 921654. With fewer than six bytes,
// or a different start, there is no size.
std::optional<uint32_t> AnnouncedPictureSize(std::span<const uint8_t> received) {
    // "BM", then the file size (32 bits, little-endian).
    if (received.size() < 6 || received[0] != 'B' || received[1] != 'M') return std::nullopt;
    return uint32_t{received[2]} | uint32_t{received[3]} << 8 | uint32_t{received[4]} << 16 |
           uint32_t{received[5]} << 24;
}

// Each page is built from its declaration alone.
CCfgLtcg::CCfgLtcg(QWidget* parent) : CDeclaredPage(kLtcg, parent) {}
CCfgAnalyzer::CCfgAnalyzer(QWidget* parent) : CDeclaredPage(kAnalyzer, parent) {}
CCfgKeybdWva::CCfgKeybdWva(QWidget* parent) : CDeclaredPage(kKeybdWva, parent) {}

}  // namespace zbrv
