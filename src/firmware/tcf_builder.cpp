// The flash update file builder: loads the images, checks the memory layout and writes
// the file only when everything fits.
#include "firmware/tcf_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "firmware/hex_loader.h"
#include "firmware/tcf_file.h"
#include "platform/ui_hooks.h"

namespace zbrv {

namespace {

constexpr uint32_t kFlash1Base = 0x100000;
constexpr uint32_t kFlash2Base = 0x140000;
constexpr uint32_t kSecondaryBase = 0x08000000;
// Bytes below this address may be changed by the second FLASH1 file.
constexpr uint32_t kMergeProtectLimit = 0x106010;
// The first 0x100 bytes hold the vectors; up to 0x102FFF lies the USB boot loader's room.
constexpr uint32_t kBootRoomStart = 0x100100;
constexpr uint32_t kBootRoomEnd = 0x103000;
constexpr uint32_t kAppStartUsb = 0x103010;
constexpr uint32_t kAppStartEthernet = 0x106010;
constexpr uint32_t kUsbBootLimit = 0x3C600;
constexpr uint32_t kUsbBootHeadAddress = 0x100000;

// True only for texts of equal length that match character by character after tolower, so "RASPI"
// equals kSingleBoardAppStart but "raspi " does not.
bool EqualsNoCase(const std::string& a, const char* b) {
    const std::string_view v(b);
    return a.size() == v.size() && std::equal(a.begin(), a.end(), v.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One "%d" conversion from `pos`: blanks, a sign, digits.
bool ScanInt(const std::string& s, size_t& pos, int& value) {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    size_t p = pos;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return false;
    long long v = 0;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
        // The magnitude saturates at 0x7FFFFFFF instead of overflowing: "99999999999" gives
        // 2147483647 and "-99999999999" gives -2147483647.
        v = std::min<long long>(v * 10 + (s[p++] - '0'), 0x7FFFFFFF);
    }
    // value is written only on success, so a caller's default survives a failed scan.
    value = static_cast<int>(negative ? -v : v);
    pos = p;
    return true;
}

// Scans "%d<separator>%d"; returns how many numbers were converted.
int ScanPair(const std::string& s, char separator, int& first, int& second) {
    // Examples: "3+7" gives 2 with 3 and 7; "3" or "3+x" gives 1 and leaves second untouched; "x"
    // gives 0. No blanks are allowed before the separator.
    size_t pos = 0;
    if (!ScanInt(s, pos, first)) return 0;
    if (pos >= s.size() || s[pos] != separator) return 1;
    ++pos;
    return ScanInt(s, pos, second) ? 2 : 1;
}

std::string Hex8(const char* format, uint32_t a, uint32_t b, uint32_t c) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// Says how one HEX load reports failure. failure is the text put in front of the path, and
// reportSkipped turns the image's skipped flag into an error.
struct LoadStep {
    const char* failure;  // prefix of the path on failure
    bool reportSkipped;
};

// Loads HEX text that was read from `path`.
bool LoadTextInto(std::string_view text, const std::string& path, HexImage& image, const HexLoadOptions& options,
                  const LoadStep& step, std::string& error) {
    // On failure the line "<failure><path>" is appended after whatever LoadHexText left in error.
    if (!LoadHexText(text, path, image, options, error)) {
        error += step.failure + path + "\n";
        return false;
    }
    // The load itself succeeded here. With reportSkipped, the skipped flag alone still fails the
    // step, with its own line naming the path.
    if (step.reportSkipped && image.skipped) {
        error += "Daten übersprungen beim Laden von " + path + "\n";
        return false;
    }
    return true;
}

bool LoadInto(const std::string& path, HexImage& image, const HexLoadOptions& options, const LoadStep& step,
              std::string& error) {
    std::string text;
    if (!ReadHexFile(path, text, error)) {
        error += step.failure + path + "\n";
        return false;
    }
    return LoadTextInto(text, path, image, options, step, error);
}

std::unique_ptr<HexImage> Allocate(uint32_t base, const char* name, std::string& error) {
    std::unique_ptr<HexImage> image = HexImage::Create(base);
    if (!image) error += std::string("Speicher für ") + name + "-Struktur konnte nicht reserviert werden\n";
    return image;
}

// The bytes of an image's window from `from`, `size` long.
std::vector<uint8_t> WindowBytes(const HexImage& image, uint32_t from, uint32_t size) {
    // Buffer() holds kHexHeadRoom bytes before the byte at Base(), so address `from` maps to this
    // offset. `from` must not be below Base(), and from + size must stay inside the buffer.
    const uint8_t* begin = image.Buffer() + kHexHeadRoom + (from - image.Base());
    return std::vector<uint8_t>(begin, begin + size);
}

bool WriteAll(int fd, const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked. The loop continues from where it stopped, retries
        // on EINTR, and fails on a zero return or any other error.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes through a new file beside the target and renames it, so that a reader never
// sees a half-written flash update file. The data is not forced to the disk before the
// rename: the command ends as soon as the file is complete for every reader.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A name such as "<path>.tmp<pid>-<random>" keeps the temporary file in the target's
        // directory, so the rename replaces the target in one step.
        const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000);
        // O_EXCL refuses an existing name, so a file that is already there is never written into.
        // EEXIST tries another name, up to 16 times; any other open error fails at once.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = WriteAll(fd, data);
        // close runs even after a failed write, and its own failure also fails the whole write.
        const bool closed = ::close(fd) == 0;
        if (written && closed && std::rename(temp.c_str(), path.c_str()) == 0) return true;
        // Every failure after the open removes the temporary file, so the target either stays as
        // it was or is fully replaced.
        std::remove(temp.c_str());
        return false;
    }
    return false;
}

}  // namespace

CompileArguments ParseCompileArguments(const std::vector<std::string>& args) {
    // Positions past the end read as empty, so a short command line yields empty paths and zero
    // numbers rather than an error.
    auto at = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
    CompileArguments a;
    a.outputPath = at(2);
    a.mainImage = at(3);
    int type = 0, alt = 0;
    // The count is ignored. "5" gives type 5 and alt 0, "5+2" gives 5 and 2, and text without a
    // leading number keeps both at 0.
    ScanPair(at(4), '+', type, alt);
    a.deviceType = type;
    a.altDeviceType = alt;
    // As atoi: a number at the start, 0 when there is none.
    size_t pos = 0;
    const std::string version = at(5);
    // "258" gives 258, while "1.2" gives 1 because the scan stops at the dot.
    if (!ScanInt(version, pos, a.version)) a.version = 0;
    a.options = at(6);
    a.flash1MergeHex = at(7);
    a.appStartSelector = at(8);
    a.secondaryHex = at(9);
    a.usbBootHex = at(10);
    a.usbBootVersion = at(11);
    return a;
}

std::string ComposeFlashUpdateFile(const CompileArguments& a) {
    std::string error;
    // This is checked before anything is loaded; a too-long option string returns only this
    // message and writes no file.
    if (a.options.size() > kMaxCompileOptions) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "Option string '%s' has %d characters but only %d are allowed\n",
                      a.options.c_str(), static_cast<int>(a.options.size()), static_cast<int>(kMaxCompileOptions));
        return buffer;
    }
    TcfContents file;
    // The casts keep only the low 8 or 16 bits, so a device type of 300 is stored as 44 and a
    // version of 70000 as 4464.
    file.deviceType = static_cast<uint8_t>(a.deviceType);
    file.altDeviceType = static_cast<uint8_t>(a.altDeviceType);
    file.version = static_cast<uint16_t>(a.version);
    file.options = a.options;
    // Upper-casing matters for the header checksum: ComposeTcf tests for "OPT<number>"
    // case-sensitively, so "opt3" counts as numbered only after this step.
    for (char& c : file.options) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    std::unique_ptr<HexImage> hex1 = Allocate(kFlash1Base, "THex1", error);
    if (!hex1) return error;

    // The single-board selector skips all HEX handling. The main image is a binary carried whole
    // as the application, with no FLASH1 or FLASH2 block.
    if (EqualsNoCase(a.appStartSelector, kSingleBoardAppStart)) {
        if (!LoadBinFile(a.mainImage, file.application, error)) {
            error += "Can't load application from " + a.mainImage + "\n";
            return error;
        }
        // Only the file name is kept, e.g. "/build/app.bin" becomes "app.bin".
        file.applicationName = std::filesystem::path(a.mainImage).filename().string();
    } else {
        // The main image is loaded once per flash bank; its text is read once.
        std::string mainText;
        if (!ReadHexFile(a.mainImage, mainText, error)) {
            error += "Can't load FLASH1 from " + a.mainImage + "\n";
            return error;
        }
        // Neither loading of the main text reports skipped data by itself; that case is judged
        // only after both banks are loaded.
        if (!LoadTextInto(mainText, a.mainImage, *hex1, {}, {"Can't load FLASH1 from ", false}, error)) return error;
        // The merge file goes into the same hex1, with kMergeProtectLimit in its load options;
        // here skipped data is an error.
        if (!a.flash1MergeHex.empty() &&
            !LoadInto(a.flash1MergeHex, *hex1, {true, kMergeProtectLimit}, {"Can't load ", true}, error)) {
            return error;
        }

        if (!a.usbBootHex.empty()) {
            std::unique_ptr<HexImage> boot = Allocate(kFlash1Base, "THexUsbBoot", error);
            if (!boot) return error;
            if (!LoadInto(a.usbBootHex, *boot, {}, {"Can't load ", true}, error)) return error;
            int major = 0, minor = 0;
            if (ScanPair(a.usbBootVersion, '.', major, minor) != 2) {
                error += "Versionsnummer des USB Bootloaders ungültig: " + a.usbBootVersion + "\n";
                return error;
            }
            const uint32_t usbSize = boot->Empty() ? 0 : boot->highest - boot->lowest + 1;
            // The start is an offset from kFlash1Base just past FLASH1's highest byte. Example:
            // FLASH1 ends at 0x12FFFF, giving usbStart 0x30000; a 0x8000-byte boot loader gives
            // usbEnd 0x38000, below 0x3C600, so it fits.
            const uint32_t usbStart = (hex1->highest + 1) - kFlash1Base;
            const uint32_t usbEnd = usbStart + usbSize;
            if (hex1->Empty() || usbEnd >= kUsbBootLimit) {
                error += Hex8(
                    "USB Bootloader passt nicht ins Flash:\nusbInFlash1Start = %08X\nusbInFlash1End = "
                    "%08X\nusbSize = %08X\n",
                    usbStart, usbEnd, usbSize);
                return error;
            }
            // The boot loader is programmed at the start of flash; its head says so.
            TTcfBlockHead head;
            // The checksum covers usbSize bytes starting at the boot image's base address.
            head.checksum = TcfChecksum(std::span<const uint8_t>(boot->Buffer() + kHexHeadRoom, usbSize));
            head.size = usbSize;
            head.address = kUsbBootHeadAddress;
            head.kind = static_cast<uint8_t>(TcfBlockKind::UsbBootLoader);
            head.deviceType = 0xFF;
            // "2.5" gives 2 * 256 + 5 = 517, with the major number in the high byte.
            head.version = static_cast<uint16_t>(major * 256 + minor);
            // The head is encoded into the head room just before the boot image's base, so head
            // and data lie in one run for the copy below.
            head.Encode(std::span<uint8_t, kTcfBlockHeadSize>(boot->Buffer(), kTcfBlockHeadSize));
            const uint32_t at = hex1->highest + 1;
            // Head and boot loader are appended right after FLASH1's highest byte. highest then
            // moves past them, so they fall inside the FLASH1 window, and their address becomes
            // the FLASH1 block head's address in ComposeTcf.
            std::copy_n(boot->Buffer(), kTcfBlockHeadSize + usbSize, &hex1->At(at));
            file.usbBootLoaderAddress = at;
            hex1->highest += usbSize + kTcfBlockHeadSize;
        }

        // An image that starts at or above kAppStartUsb keeps its lowest address as the
        // application start, and the selector is not checked.
        uint32_t appStart = hex1->lowest;
        if (hex1->lowest < kAppStartUsb) {
            for (uint32_t address = kBootRoomStart; address < kBootRoomEnd; ++address) {
                if (hex1->At(address) != 0xFF) {
                    error += "Fehler im Speicherlayout: Kein Platz für USB-Bootloader\n";
                    return error;
                }
            }
            // An image starting below kAppStartUsb must start exactly at kFlash1Base and reach at
            // least kBootRoomEnd.
            if (hex1->lowest != kFlash1Base || hex1->highest < kBootRoomEnd) {
                error += "Fehler im Speicherlayout: Image endet zu früh\n";
                return error;
            }
            if (a.appStartSelector.empty()) {
                appStart = kAppStartUsb;
            } else if (EqualsNoCase(a.appStartSelector, kBootEthAppStart)) {
                appStart = kAppStartEthernet;
            } else {
                error += "Unbekannter AppStart-Parameter: " + a.appStartSelector + "\n";
                return error;
            }
            // An image that ends before its application start has nothing to carry.
            if (hex1->highest < appStart) {
                error += "Fehler im Speicherlayout: Image endet zu früh\n";
                return error;
            }
        }

        std::unique_ptr<HexImage> hex2 = Allocate(kFlash2Base, "THex2", error);
        if (!hex2) return error;
        if (!LoadTextInto(mainText, a.mainImage, *hex2, {}, {"Can't load FLASH2 from ", false}, error)) return error;

        if (!hex1->Empty()) {
            file.appStart = appStart;
            // FLASH1 carries only appStart to highest, so bytes below appStart are left out.
            // Example: appStart 0x103010 and highest 0x120000 give 0x1CFF1 bytes.
            file.flash1 = WindowBytes(*hex1, appStart, hex1->highest - appStart + 1);
        }
        if (!hex2->Empty()) {
            file.flash2Start = hex2->lowest;
            file.flash2 = WindowBytes(*hex2, hex2->lowest, hex2->highest - hex2->lowest + 1);
        } else if (hex1->skipped) {
            error += "Daten übersprungen beim Laden von FLASH1 aus " + a.mainImage + "\n";
            return error;
        }
    }

    if (!a.secondaryHex.empty()) {
        std::unique_ptr<HexImage> id = Allocate(kSecondaryBase, "THexId", error);
        if (!id) return error;
        if (!LoadInto(a.secondaryHex, *id, {}, {"Can't load ", true}, error)) return error;
        // Carries every loaded byte, from the lowest address the header names.
        if (!id->Empty()) {
            file.secondaryStart = id->lowest;
            file.secondary = WindowBytes(*id, id->lowest, id->highest - id->lowest + 1);
        }
    }

    // Messages that did not stop a load (a line without its colon) still keep the file
    // from being written.
    if (!error.empty()) return error;
    if (!WriteFileAtomically(a.outputPath, ComposeTcf(file))) {
        error += "TCF-Datei konnte nicht erzeugt werden: " + a.outputPath + "\n";
    }
    return error;
}

int BuildAndReport(const CompileArguments& arguments, const std::vector<std::string>& args) {
    const std::string error = ComposeFlashUpdateFile(arguments);
    if (error.empty()) return kCompileOk;
    std::string text;
    for (size_t i = 2; i < args.size(); ++i) text += args[i] + " ";
    text += "\n\n" + error;
    platform::ShowMessage(text, platform::MessageIcon::Warning, platform::MessageButtons::Ok,
                          "ZB/RV Config " + (args.size() > 1 ? args[1] : std::string()));
    return kCompileFailed;
}

int RunCompileCommand(const std::vector<std::string>& args) {
    using platform::MessageIcon;
    const std::string word = args.size() > 1 ? args[1] : std::string();
    // Six entries are the program name, the command word and at least positions 2 to 5; fewer fall
    // through to "Invalid command line".
    if (args.size() >= 6 && EqualsNoCase(word, "/compile")) return BuildAndReport(ParseCompileArguments(args), args);
    if (args.size() >= 3 && EqualsNoCase(word, "/mkparfile")) {
        platform::ShowMessage("Parfile generation not possible.", MessageIcon::Error, platform::MessageButtons::Ok,
                              "Invalid command");
        return kCompileInvalidCommand;
    }
    std::string text;
    for (const std::string& arg : args) text += arg + "\n";
    platform::ShowMessage(text, MessageIcon::Error, platform::MessageButtons::Ok, "Invalid command line");
    return kCompileInvalidCommand;
}

}  // namespace zbrv
