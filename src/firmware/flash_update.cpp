// The flash update procedure: unit and file checks, boot loader, programming attempts,
// application start, display update, secondary processor and the single-board copy.
#include "firmware/flash_update.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "firmware/display_update_status.h"
#include "firmware/scp_client.h"
#include "firmware/tcf_file.h"
#include "link/flash_commands.h"
#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "model/device.h"
#include "model/product_table.h"
#include "model/record_bytes.h"
#include "model/status_image.h"
#include "platform/clock.h"
#include "platform/file_read.h"
#include "platform/ui_hooks.h"
#include "platform/unit_secrets.h"
#include "platform/wait.h"

namespace zbrv {

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Flash is programmed, read back and compared in units of this many bytes. Step moves the progress
// bar once per page.
constexpr uint32_t kPage = 256;
// The progress range is the byte count divided by this. For example, 0x40000 bytes give 1129
// steps.
constexpr uint32_t kProgressDivisor = 232;
// Secondary flash is written in chunks of this many bytes over USB. The next constant is the chunk
// size over Ethernet.
constexpr size_t kSecondaryChunkUsb = 55;
constexpr size_t kSecondaryChunkEthernet = 131;
constexpr uint32_t kSecondaryWriteTimeoutMs = 1000;
// A mass erase of the secondary memory may take up to 32 s before the write call gives up.
constexpr uint32_t kMassEraseTimeoutMs = 32000;
constexpr uint16_t kMassEraseAll = 0xFFFF;
// The time allowed per display: 360000 ms is 6 minutes. This matches the 360 progress seconds per
// display and the "count * 6" minutes in the notice.
constexpr uint32_t kDisplayAllowanceMs = 360000;
constexpr int kDisplaySecondsPerDisplay = 360;
// The display loop ends after this many consecutive 500 ms rounds in which no display still needs
// an update.
constexpr int kDisplayRoundsAfterDone = 20;
// Rounds of asking a LAN unit which program runs after a start command went unanswered.
constexpr unsigned kStartConfirmRounds = 3;
constexpr int kPowerCycleMinutes = 18;
// After a reboot the routine waits 5 s, then polls every 100 ms for up to another 20 s.
constexpr uint32_t kRebootWaitMs = 5000;
constexpr uint32_t kRebootReconnectMs = 20000;
// A listed Ethernet unit with this mode byte is treated as already in its Ethernet boot loader.
// Connect, the type check and the first Boot-ROM query are then skipped.
constexpr uint8_t kEthernetBootLoaderMode = 7;

constexpr const char* kEthernetHint =
    "\n\nThe firewall is blocking essential ports or\nthe unit's firmware doesn't support updates via "
    "Ethernet.\n\nPlease try a direct connection to the PC or\ndo the firmware update via USB.";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text is formatted into a 1024-byte buffer. Longer results are cut to 1023 characters.
std::string Format(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Show always returns false, so an error path can end with "return Show(...)".
bool Show(const std::string& text, MessageIcon icon) {
    platform::ShowMessage(text, icon);
    return false;
}

// The result is true only for Yes; No and Cancel both count as a refusal. `preselected` picks the
// default button.
bool Ask(const std::string& text, MessageIcon icon, std::optional<MessageResult> preselected = {}) {
    return platform::ShowMessage(text, icon, MessageButtons::YesNoCancel, {}, preselected) == MessageResult::Yes;
}

// Refusals of the file and of the unit come with the error beep.
bool Refuse(const std::string& text) {
    platform::Beep();
    return Show(text, MessageIcon::Error);
}

std::string DisplayName(int type) {
    if (type < 0 || type >= static_cast<int>(kProductCount)) return "unknown";
    return std::string(ProductRow(type).longName);
}

// A type counts as known only if its product row has a non-empty name. The same check is passed to
// ValidateTcfHeader.
bool TypeKnown(int type) {
    return type >= 0 && type < static_cast<int>(kProductCount) && !ProductRow(type).name.empty();
}

struct BootGenerationRow {
    uint32_t bootRom;
    int generation;
};

// Lookup is by exact Boot-ROM value. BootGeneration returns 99 for any value not listed, and the
// success message prints the result as the third part of the version.
constexpr BootGenerationRow kBootGenerations[] = {
    {0x0000, 1}, {0x8000, 2}, {0x8122, 3}, {0x8210, 4}, {0x870B, 5}, {0x8916, 6}, {0x8C29, 7}, {0x8C3A, 9}, {0x8C4E, 8},
};

struct TypeAlias {
    int from;
    int to;
};

// The table maps in one direction only. FileFitsUnit applies it to both the unit and the file, so
// unit 6 accepts file 84 and unit 84 accepts file 6.
constexpr TypeAlias kTypeAliases[] = {{6, 84}, {26, 86}, {56, 94}, {70, 85}};

// Removes the temporary copy of a single-board application on every path.
class TempFile {
public:
    // The file is unlinked only when Create succeeded. The descriptor is closed by the caller, not
    // here.
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // "" when no name can be made; otherwise an open descriptor in `fd`.
    bool Create(int& fd) {
        // mkstemp replaces the trailing XXXXXX in place. That is why the pattern is a writable
        // string, and why path_ takes the name mkstemp actually created.
        std::string pattern = (std::filesystem::temp_directory_path() / "tcfXXXXXX").string();
        fd = ::mkstemp(pattern.data());
        if (fd < 0) return false;
        path_ = pattern;
        return true;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// One update run. Messages are shown where they arise; the result says whether the update
// succeeded.
class Updater {
public:
    // The device and file references must outlive the Updater; the context pointers are
    // dereferenced without a null check.
    explicit Updater(const FlashUpdateContext& context)
        : device_(*context.device),
          file_(*context.fileBytes),
          ethernetBootLoader_(context.ethernetBootLoader),
          copyToUnit_(context.copyToUnit) {
        // When no copier is given, SCP to the configured port is used. The lambda captures the
        // port by value so it never refers back to `context`.
        if (!copyToUnit_) {
            const uint16_t port = context.sshPort;
            copyToUnit_ = [port](const std::string& address, const std::string& local, const std::string& remote,
                                 std::string& log) {
                // Without a configured host key the copy is refused before anyone is asked
                // for a password.
                std::string password;
                // A password is asked for only when the stored host-key fingerprint parses.
                // Otherwise ScpCopyFile is called with an empty password.
                if (ParseHostKeyFingerprint(platform::SshHostKeyFingerprint()) && !platform::SshPassword(password)) {
                    log = "No SSH password was given.\n";
                    return false;
                }
                return ScpCopyFile(address, port, platform::SshUser(), password, local, remote, log);
            };
        }
    }

    // Update mode is switched off here whenever it is still on, whether the routine succeeded or
    // failed.
    bool Run() {
        const bool ok = Routine();
        if (updateModeOn_) (void)device_.UpdateIndication(0);
        if (ok) {
            // The version prints as the high byte without its top bit, then the low byte, then the
            // boot generation. For example, version 0x0203 with Boot-ROM 0x8916 shows 2.3.6.
            platform::ShowMessage(Format("Programming Flash-ROM was successful.\n\nFirmware Version: %d.%d.%d\n",
                                         (version_ >> 8) & 0x7F, version_ & 0xFF, BootGeneration(bootRom_)),
                                  MessageIcon::Information);
        }
        return ok;
    }

private:
    bool Ethernet() const { return device_.IsEthernet(); }
    // A set kBootLoaderVersionBit in the version word means the boot loader is running. A clear
    // bit means the application is.
    bool ApplicationRunning() const { return (version_ & kBootLoaderVersionBit) == 0; }
    std::string LinkError() const { return device_.Error(); }

    // The range and position are mirrored in members so that Step, the saved progress and
    // FinalSteps can work from the current values.
    void SetRange(int maximum) {
        progressMax_ = maximum;
        platform::CurrentUi().SetProgressRange(0, maximum);
    }
    void SetPosition(int position) {
        progress_ = position;
        platform::CurrentUi().SetProgressPosition(position);
    }
    void Step() { SetPosition(progress_ + 1); }

    // The order is: allocate the image, validate the header, read the Boot-ROM version and the
    // FLASH1 head, then branch. An empty FLASH1 means a single-board copy or only the final steps;
    // otherwise the flash is programmed.
    bool Routine() {
        image_ = TTcfFile::Create();
        if (!image_) return Show("Can't allocate memory for struct TTcfSmall", MessageIcon::Error);
        std::string error;
        const std::optional<TcfHeader> header = ValidateTcfHeader(file_, nullptr, error);
        if (!header) return Refuse(error);
        header_ = *header;

        // With the Ethernet boot loader, bootRom_ stays 0 until it is read again after
        // programming.
        if (!ethernetBootLoader_ && !device_.GetBootRomVersion(bootRom_)) {
            return Show("Can't get Boot-ROM version number:\n" + LinkError(), MessageIcon::Error);
        }
        if (!ReadTcfFlash1Head(file_, *image_, error)) return Show(error, MessageIcon::Error);
        const uint32_t flash1Size = image_->Flash1Head().size;
        if (flash1Size == 0) {
            // A file with no FLASH1 content but an application part goes to the single-board copy.
            // With neither, only the final steps run.
            if (header_.applicationSize != 0) return SingleBoard() && FinalSteps();
            return FinalSteps();
        }
        if (!ReadTcfFlashBlocks(file_, header_, *image_, error)) return Show(error, MessageIcon::Error);
        const uint32_t flash2Size = image_->Flash2Head().size;

        uint32_t secondaryCounted = 0;
        uint16_t probe = 0;
        // The secondary part counts towards the progress range only when the unit answers a
        // secondary version query.
        if (header_.secondarySize != 0 && device_.GetSecondaryVersion(probe)) secondaryCounted = header_.secondarySize;
        SetRange(static_cast<int>((flash1Size + flash2Size + secondaryCounted) / kProgressDivisor));
        SetPosition(0);

        if (!device_.QueryFirmwareVersion(version_)) {
            return Show("Can't get firmware version number:\n" + LinkError(), MessageIcon::Error);
        }
        // The "already running" question is asked over USB only. Returning false here means the
        // user declined or the read failed.
        if (!Ethernet() && !AskWhenAlreadyRunning()) return false;
        // The chip must have 512 KiB in one bank only when the file has a second flash bank.
        if (flash2Size != 0 && !CheckChip()) return false;
        // An application that knows where its boot loader puts it lets a file for another
        // start be refused while the unit still shows time.
        uint32_t bootStart = 0;
        // If the running application can report its boot application start, a file for another
        // start is refused before the boot loader starts. The unit then keeps showing time.
        if (ApplicationRunning() && !ethernetBootLoader_ && device_.GetBootApplicationStart(bootStart) &&
            !StartFits(bootStart))
            return RefuseStart(bootStart);
        if (!StartBootLoader()) return false;

        // The start is checked again in the boot loader. This covers the Ethernet boot loader case
        // and applications that could not report it.
        if (!device_.GetBootApplicationStart(bootStart)) {
            return Abandon("Can't get boot application start address:\n" + LinkError(), MessageIcon::Error);
        }
        if (!StartFits(bootStart)) return RefuseStart(bootStart);

        if (!ProgramWithRetries()) return false;

        // intoBootLoader is false: a lost answer counts as success once the version word shows the
        // application running.
        if (!StartConfirmed([this] { return device_.StartApplication(); }, false)) {
            return Show("Can't start Application:\n" + LinkError(), MessageIcon::Warning);
        }
        // The version and Boot-ROM are read again so the success message shows the new firmware.
        if (!device_.QueryFirmwareVersion(version_)) {
            return Show("Can't get firmware version number:\n" + LinkError(), MessageIcon::Error);
        }
        if (!device_.GetBootRomVersion(bootRom_)) {
            return Show("Can't get Boot-ROM version number:\n" + LinkError(), MessageIcon::Error);
        }
        // The progress is saved before DisplayUpdate replaces the range, so the secondary update
        // can continue from this position.
        savedMax_ = progressMax_;
        savedPosition_ = progress_;
        if (ApplicationRunning() && !DisplayUpdate()) return false;
        return FinalSteps();
    }

    // The file's application start must lie one block head above the boot loader's start. With a
    // 16-byte head, boot start 0x8000 needs appStart 0x8010.
    bool StartFits(uint32_t bootStart) const { return header_.appStart == bootStart + kTcfBlockHeadSize; }

    bool RefuseStart(uint32_t bootStart) {
        return Abandon(Format("Application start address is wrong (0x%X != 0x%X)\n", bootStart, header_.appStart),
                       MessageIcon::Error);
    }

    // Ends the routine with `text`. A unit that this routine took into its boot loader, and
    // whose flash it has not touched yet, is given its application back first (and update
    // mode is switched off), so that a refusal does not leave it dark.
    bool Abandon(const std::string& text, MessageIcon icon) {
        // The application is restarted only if this routine started the boot loader and no flash
        // page has been sent yet. A half-written flash is left in the boot loader.
        if (bootLoaderStarted_ && !programmingBegun_) {
            bootLoaderStarted_ = false;
            if (!StartConfirmed([this] { return device_.StartApplication(); }, false)) {
                // If the restart fails, both the original reason and the start failure are shown,
                // in that order.
                Show(text, icon);
                return Show("Can't start Application:\n" + LinkError(), MessageIcon::Warning);
            }
            if (updateModeOn_) {
                (void)device_.UpdateIndication(0);
                updateModeOn_ = false;
            }
        }
        return Show(text, icon);
    }

    // USB: a unit that already runs this very image may be left alone.
    bool AskWhenAlreadyRunning() {
        uint8_t head[kTcfBlockHeadSize];
        // The 16 bytes just below appStart hold the block head of the image the unit has now. It
        // is compared with the file's FLASH1 head.
        if (!device_.ReadFlash(header_.appStart - kTcfBlockHeadSize, head, sizeof head)) {
            return Show("Can't read flash head:\n" + LinkError(), MessageIcon::Error);
        }
        uint8_t valid = 0;
        // In the boot loader, the flash image counts as running only when the unit reports its
        // checksum as valid.
        if (!ApplicationRunning() && !device_.IsBootLoaderRunning(valid)) {
            return Show("Can't check Flash-ROM checksum:\n" + LinkError(), MessageIcon::Error);
        }
        const auto fileHead = image_->Flash1HeadBytes();
        if ((ApplicationRunning() || valid != 0) && std::equal(fileHead.begin(), fileHead.end(), head)) {
            return Ask("Flash image is already running on device.\nContinue with flash update?", MessageIcon::Question);
        }
        return true;
    }

    bool CheckChip() {
        uint8_t id[4];
        if (!device_.ReadChipId(id)) {
            return Show("Can't read chip ID\n(need 512k flash):\n\n" + LinkError(), MessageIcon::Error);
        }
        // The chip ID is read as a little-endian word. For example, 0x00000A00 passes, while
        // 0x00001A00 fails because bits 12..15 are 1.
        const uint32_t word = le::Get32(id);
        // 512 KiB in one bank: size code 0xA in bits 8..11, no second bank in bits 12..15.
        if (((word >> 8) & 0xF) != 0xA || ((word >> 12) & 0xF) != 0) {
            return Show("Can't do flash update\n(need 512k flash)", MessageIcon::Error);
        }
        return true;
    }

    // A LAN unit may have taken a start command and lost only its answer: it then restarts
    // into the program asked for, which its version word tells after the usual wait. While
    // it still runs the other program the command never arrived, and it is sent again. On
    // failure the link's error of the start command stays for the message.
    template <typename Start>
    bool StartConfirmed(Start&& start, bool intoBootLoader) {
        if (start()) return true;
        // Over USB a failed start is final. The retry rounds below are for LAN units only.
        if (!Ethernet()) return false;
        std::string error = device_.Error();
        // Each round waits 2 s, then asks for the version word. If the unit runs the program asked
        // for, the start is confirmed; otherwise the command is sent again. A round whose query
        // fails just waits again.
        for (unsigned round = 0; round < kStartConfirmRounds; ++round) {
            platform::WaitPumping(2000);
            uint16_t version = 0;
            if (!device_.QueryFirmwareVersion(version)) continue;
            if (((version & kBootLoaderVersionBit) != 0) == intoBootLoader) return true;
            if (start()) return true;
            error = device_.Error();
        }
        // The error of the last failed start command is put back, so messages show that error
        // rather than a failed query's.
        device_.SetError(error);
        return false;
    }

    bool StartBootLoader() {
        // Update mode is switched on only when leaving a running application, and a 500 ms pause
        // follows before the boot loader command.
        if (!ethernetBootLoader_ && ApplicationRunning()) {
            (void)device_.UpdateIndication(1);
            platform::WaitPumping(500);
            updateModeOn_ = true;
        }
        if (ApplicationRunning() && !ethernetBootLoader_) {
            if (!StartConfirmed([this] { return device_.StartBootLoader(); }, true)) {
                return Show("Can't start boot loader:\n" + LinkError() + (Ethernet() ? kEthernetHint : ""),
                            MessageIcon::Warning);
            }
            bootLoaderStarted_ = true;
        }
        // The unit gets 2 s to restart before its version word is read. Its boot-loader bit must
        // then be set.
        platform::WaitPumping(2000);
        if (!device_.QueryFirmwareVersion(version_)) {
            if (Ethernet()) {
                return Abandon(std::string("The Ethernet boot loader isn't running.") + (kEthernetHint + 1),
                               MessageIcon::Error);
            }
            return Abandon("Can't get firmware version number:\n" + LinkError(), MessageIcon::Error);
        }
        // The unit still reports its application after the start command.
        if (ApplicationRunning()) {
            return Show(Ethernet() ? std::string("Boot loader isn't running.") + kEthernetHint
                                   : std::string("Boot loader isn't running"),
                        MessageIcon::Warning);
        }
        return true;
    }

    // ---- programming -------------------------------------------------------------------

    struct Bank {
        const char* name;
        uint32_t start;  // image start; the head lies 16 bytes lower
        std::span<const uint8_t> slot;
        uint32_t size;
        // The page count includes the block head. Size 0x1F0 plus 16 gives 2 pages, and size 0x1F1
        // gives 3.
        uint32_t Pages() const { return (size + kTcfBlockHeadSize + kPage - 1) / kPage; }
        // Page 0 starts at the head, 16 bytes below the image start, and later pages follow every
        // 256 bytes.
        uint32_t PageAddress(uint32_t k) const { return start - kTcfBlockHeadSize + kPage * k; }
        // Each page sends 256 bytes from the slot at the same offset, including the last page.
        const uint8_t* PageData(uint32_t k) const { return slot.data() + kPage * k; }
    };

    std::vector<Bank> Banks() const {
        // FLASH1 is always programmed first. FLASH2 is added only when its head gives a non-zero
        // size.
        std::vector<Bank> banks{{"FLASH1", header_.appStart, image_->Flash1Slot(), image_->Flash1Head().size}};
        if (image_->Flash2Head().size != 0) {
            banks.push_back({"FLASH2", header_.flash2Start, image_->Flash2Slot(), image_->Flash2Head().size});
        }
        return banks;
    }

    // Each attempt starts with a cleared error and log. After a failure the caption shows the
    // retry, the progress returns to 0 and, after kProgrammingAttempts failures, the last error is
    // shown.
    bool ProgramWithRetries() {
        for (int attempt = 1;; ++attempt) {
            error_.clear();
            log_.clear();
            if (ProgramAttempt()) return true;
            platform::CurrentUi().SetProgressCaption(std::string(kFlashUpdateCaption) +
                                                     Format(" - Retry %d of %d", attempt, kProgrammingAttempts));
            platform::WaitPumping(1000);
            SetPosition(0);
            if (attempt >= kProgrammingAttempts) return Show(error_, MessageIcon::Warning);
        }
    }

    bool Fail(const std::string& text) {
        error_ = text;
        return false;
    }

    // Three passes: program every page of every bank, read back and compare each block head, then
    // ask the unit whether it accepts the image.
    bool ProgramAttempt() {
        const std::vector<Bank> banks = Banks();
        for (const Bank& bank : banks) {
            log_ += Format("Start: 0x%08X, Size: 0x%08X\n", bank.start, bank.size);
            for (uint32_t k = 0; k < bank.Pages(); ++k) {
                // From the first block sent on, the flash may hold part of the new image.
                programmingBegun_ = true;
                if (!device_.ProgramFlash(bank.PageAddress(k), bank.PageData(k), kPage)) {
                    return Fail(std::string("Can't program ") + bank.name + ":\n" + LinkError());
                }
                Step();
            }
        }
        for (const Bank& bank : banks) {
            uint8_t head[kTcfBlockHeadSize];
            if (!device_.ReadFlash(bank.PageAddress(0), head, sizeof head)) {
                return Fail(std::string("Can't read ") + bank.name + " head:\n" + LinkError());
            }
            // Only the first 16 bytes of each bank are compared at this stage.
            if (!std::equal(head, head + sizeof head, bank.slot.begin())) {
                return Fail(std::string(bank.name) + " head in device is wrong");
            }
        }
        uint8_t valid = 0;
        if (!device_.IsBootLoaderRunning(valid)) return Fail("Can't check Flash-ROM checksum:\n" + LinkError());
        // A non-zero `valid` means the unit accepts the checksum of the new image.
        if (valid != 0) return true;

        // The unit does not accept the image yet: compare page by page and program again
        // only what differs.
        for (const Bank& bank : banks) {
            // Each page is read back. Only pages that differ are programmed again, and the pass
            // ends as soon as the unit reports the image valid. The attempt also returns true when
            // no page differs.
            for (uint32_t k = 0; k < bank.Pages(); ++k) {
                uint8_t page[kPage];
                if (!device_.ReadFlash(bank.PageAddress(k), page, kPage)) {
                    return Fail(std::string("Can't verify ") + bank.name + ":\n" + LinkError());
                }
                if (std::equal(page, page + kPage, bank.PageData(k))) continue;
                if (!device_.ProgramFlash(bank.PageAddress(k), bank.PageData(k), kPage)) {
                    return Fail(std::string("Can't program ") + bank.name + ":\n" + LinkError());
                }
                if (device_.IsBootLoaderRunning(valid) && valid != 0) return true;
            }
        }
        return true;
    }

    // ---- display update ----------------------------------------------------------------

    // The unit reports its display update in its status m_System section.
    bool ReadDisplayStatus(StatusImage& status) {
        // Over Ethernet the whole status record is read directly. USB needs the section offset
        // table first.
        if (Ethernet()) return status.ReadSection(StatusSection::System, false);
        return status.ReadOffsetTable(false) && status.ReadSection(StatusSection::System, false);
    }

    static DisplayUpdateState DisplayStateOf(const StatusImage& status) {
        const SectionLayout& system = Layout(StatusSection::System);
        const auto section = std::span<const uint8_t>(status.Bytes()).subspan(system.imageOffset, system.capacity);
        // The section is cut to its reported size byte and to the image's capacity. With size byte
        // 5, display 3's current byte (index 5) reads 0 and never counts.
        return DecodeDisplayUpdate(section.first(std::min<size_t>(section[0], system.capacity)));
    }

    // Any failure to open or read the status is treated as no display update, and the routine goes
    // on.
    bool DisplayUpdate() {
        platform::Clock& clock = platform::CurrentClock();
        const uint64_t start = clock.NowMs();
        // Over USB the unit gets 5 s after its application starts before the first status read.
        if (!Ethernet()) platform::WaitPumping(5000);
        StatusImage status;
        if (!status.Open(device_)) return true;

        int count = -1;
        bool announced = false;
        for (int rounds = 0; rounds < kDisplayRoundsAfterDone; ++rounds) {
            platform::WaitPumping(500);
            bool read = false;
            // Up to 10 reads are made, 100 ms apart, per round.
            for (int attempt = 0; attempt < 10 && !read; ++attempt) {
                if (attempt > 0) platform::WaitPumping(100);
                read = ReadDisplayStatus(status);
            }
            if (!read) return true;
            const DisplayUpdateState state = DisplayStateOf(status);
            // The count from the first successful reading fixes the progress range and the time
            // allowed. Zero ends the display update at once.
            if (count < 0) {
                count = state.Count();
                if (count == 0) return true;
            }
            // A round in which no display still updates does not reset the countdown, so 20 such
            // rounds in a row end the loop.
            if (state.Count() == 0) continue;
            const uint64_t elapsed = clock.NowMs() - start;
            if (!announced) {
                announced = true;
                SetRange(count * kDisplaySecondsPerDisplay);
                SetPosition(0);
                platform::CurrentUi().SetProgressCaption("Display Update");
                // The notice is shown once, at the first round that finds a display updating.
                // Later rounds only move the bar to the elapsed seconds.
                platform::ShowMessage(Format("The unit is updating its display hardware.  This will take about %d "
                                             "minutes.\nThe display will stay dark during this time.\n\nDo not "
                                             "power off the unit!",
                                             count * 6),
                                      MessageIcon::Information);
            } else {
                SetPosition(static_cast<int>(elapsed / 1000));
            }
            // Set to -1 so the loop's increment gives 0. The quiet-round countdown restarts while
            // any display is updating.
            rounds = -1;
            // The time allowed grows with the count. For example, 2 displays give 720000 ms, which
            // is 12 minutes.
            if (elapsed > static_cast<uint64_t>(count) * kDisplayAllowanceMs) {
                return Show(Format("Display update did not finish.\n\nPlease power cycle the unit and wait up to %d "
                                   "minutes until all displays light up again.",
                                   kPowerCycleMinutes),
                            MessageIcon::Warning);
            }
        }
        return true;
    }

    // ---- secondary processor and final steps -------------------------------------------

    bool SecondaryUpdate(bool& entered) {
        std::vector<uint8_t> data;
        std::string error;
        if (!ReadTcfSecondary(file_, header_, data, error)) return Show(error, MessageIcon::Error);
        log_ += Format("Secondary start: 0x%08X, Size: 0x%08X\n", header_.secondaryStart, header_.secondarySize);

        // A first failure is retried once after 1 s. If that also fails, false is returned with no
        // message and `entered` stays false, so the caller ignores the result.
        if (!device_.SecondaryCommandA()) {
            platform::WaitPumping(1000);
            if (!device_.SecondaryCommandA()) return false;
        }
        // From here on the unit is in secondary update mode, and every failure shows a message.
        entered = true;
        platform::WaitPumping(500);
        uint8_t id[2];
        // If the ID query fails, it is retried once after another CommandA.
        if (!device_.SecondaryQuery(id[0], id[1]) &&
            (!device_.SecondaryCommandA() || !device_.SecondaryQuery(id[0], id[1]))) {
            return Show("Can't get secondary device ID:\n" + LinkError(), MessageIcon::Error);
        }
        // Word count 0xFFFF with no data asks for a mass erase, with a 32 s timeout.
        if (!device_.SecondaryWriteWords(kMassEraseAll, nullptr, kMassEraseTimeoutMs)) {
            return Show("Can't mass erase secondary memory:\n" + LinkError(), MessageIcon::Error);
        }
        const size_t chunk = Ethernet() ? kSecondaryChunkEthernet : kSecondaryChunkUsb;
        size_t sinceStep = 0;
        for (size_t done = 0; done < data.size();) {
            const size_t n = std::min(chunk, data.size() - done);
            if (!device_.SecondaryWrite(header_.secondaryStart + static_cast<uint32_t>(done), data.data() + done,
                                        static_cast<uint16_t>(n), kSecondaryWriteTimeoutMs)) {
                return Show("Can't write secondary flash memory:\n" + LinkError(), MessageIcon::Error);
            }
            done += n;
            // Steps follow whole 256-byte pages across chunks. With 55-byte USB chunks, the fifth
            // chunk reaches 275 bytes, gives one step and carries 19.
            for (sinceStep += n; sinceStep >= kPage; sinceStep -= kPage) Step();
            platform::PumpPendingMessages();
        }
        if (!device_.SecondaryCommandB()) {
            return Show("Can't exit secondary update mode:\n" + LinkError(), MessageIcon::Error);
        }
        return true;
    }

    bool FinalSteps() {
        // LAN units refresh their listed info on a new channel before the version query.
        if (Ethernet()) {
            UdpChannel channel;
            if (!RefreshInfo(channel, device_.Info())) {
                return Show("Can't get firmware version number:\n" + channel.Error(), MessageIcon::Error);
            }
        }
        if (!device_.QueryFirmwareVersion(version_)) {
            return Show("Can't get firmware version number:\n" + LinkError(), MessageIcon::Error);
        }
        if (header_.secondarySize != 0) {
            // The range and position saved before the display update are restored, so the
            // secondary writes continue the programming bar.
            SetRange(savedMax_);
            SetPosition(savedPosition_);
            platform::WaitPumping(2000);
            (void)device_.UpdateIndication(1);
            bool entered = false;
            const bool ok = SecondaryUpdate(entered);
            (void)device_.UpdateIndication(0);
            // The version check runs only if the unit entered secondary mode. A unit that refused
            // to enter passes without one.
            if (entered) {
                if (!ok) return false;
                uint16_t secondary = 0;
                bool read = false;
                for (int attempt = 0; attempt < 10 && !read; ++attempt) {
                    if (attempt > 0) platform::WaitPumping(1000);
                    read = device_.GetSecondaryVersion(secondary);
                }
                if (!read) {
                    return Show("Can't get secondary firmware version number:\n" + LinkError(), MessageIcon::Error);
                }
                // The secondary version word must equal the main version word exactly.
                if (secondary != version_) {
                    return Show(Format("Firmware version and secondary firmware\nversion numbers are different:\n\n"
                                       "%d.%d != %d.%d\n\nPlease repeat the update.",
                                       version_ >> 8, version_ & 0xFF, secondary >> 8, secondary & 0xFF),
                                MessageIcon::Error);
                }
            }
        }
        // The bar is filled before the disconnect. Its failure is only a warning but still fails
        // the update.
        SetPosition(progressMax_);
        if (!device_.Disconnect()) return Show("Can't disconnect from device:\n" + LinkError(), MessageIcon::Warning);
        platform::WaitPumping(300);
        return true;
    }

    // Single-board units: the application file goes over SCP and the unit reboots.
    bool SingleBoard() {
        std::vector<uint8_t> application;
        std::string error;
        if (!ReadTcfApplication(file_, header_, application, error)) return Show(error, MessageIcon::Error);
        // The name becomes part of a path on the unit.
        if (!IsPlainApplicationName(header_.applicationName)) {
            return Show("Can't copy new firmware:\n\nInvalid application file name in flash update file: " +
                            header_.applicationName + "\n",
                        MessageIcon::Error);
        }
        TempFile temp;
        int fd = -1;
        if (!temp.Create(fd)) return Show("Can't create TEMP file for application", MessageIcon::Error);
        bool written = true;
        // Partial writes are resumed. A write that returns 0 or -1 ends the loop with `written`
        // false.
        for (size_t done = 0; written && done < application.size();) {
            const ssize_t n = ::write(fd, application.data() + done, application.size() - done);
            written = n > 0;
            if (written) done += static_cast<size_t>(n);
        }
        // The descriptor is closed even after a failed write, and either failure ends the copy.
        if (::close(fd) != 0 || !written) return Show("Can't create application on TEMP", MessageIcon::Error);

        if (!device_.SetReadWriteMode()) return Show("Can't set device to r/w.", MessageIcon::Warning);
        // The listed IP text is preferred. The IP info key is the fallback.
        std::string address = device_.Info().ipText;
        if (address.empty()) address = device_.Info().Info("IP");
        std::string log;
        if (!copyToUnit_(address, temp.Path(), platform::SshRemoteDirectory() + header_.applicationName, log)) {
            return Show("Can't copy new firmware:\n\n" + log, MessageIcon::Error);
        }
        SetRange(100);
        SetPosition(50);
        if (!device_.Reboot()) return Show("Can't reboot device.", MessageIcon::Warning);
        platform::WaitPumping(kRebootWaitMs);
        // Polls every 100 ms until the Boot-ROM query answers or 20 s have passed after the first
        // 5 s wait.
        for (uint32_t waited = 0;; waited += 100) {
            if (device_.GetBootRomVersion(bootRom_)) return true;
            if (waited >= kRebootReconnectMs) {
                return Show("After reboot, can't re-connect to device.", MessageIcon::Warning);
            }
            platform::WaitPumping(100);
        }
    }

    Device& device_;
    const std::vector<uint8_t>& file_;
    bool ethernetBootLoader_;
    CopyToUnitFn copyToUnit_;
    std::unique_ptr<TTcfFile> image_;
    TcfHeader header_;
    uint16_t version_ = 0;
    uint32_t bootRom_ = 0;
    bool updateModeOn_ = false;
    bool bootLoaderStarted_ = false;  // by this routine, from the running application
    // Stays true once set, for every later attempt and for Abandon.
    bool programmingBegun_ = false;
    std::string error_;
    std::string log_;
    int progressMax_ = 0;
    int progress_ = 0;
    // The range and position saved after programming, for FinalSteps.
    int savedMax_ = 0;
    int savedPosition_ = 0;
};

// Releases what the command opened, whatever happens.
class CommandCleanup {
public:
    CommandCleanup(Device& device, const FlashUpdateRequest& request) : device_(device), request_(request) {}
    // Runs on every return from RunFlashUpdate. It disconnects, closes the HID port if it was
    // opened, then restarts the device scan if a callback was given.
    ~CommandCleanup() {
        if (connected) device_.Disconnect();
        if (portOpened) (void)device_.Port().CloseIfOpen();
        if (request_.startDeviceScan) request_.startDeviceScan();
    }
    bool connected = false;
    bool portOpened = false;

private:
    Device& device_;
    const FlashUpdateRequest& request_;
};

}  // namespace

int DeviceTypeAlias(int type) {
    for (const TypeAlias& alias : kTypeAliases) {
        if (alias.from == type) return alias.to;
    }
    return type;
}

// altType 0 means the file names no alternative. For example, unit 26 accepts file 86, and unit 86
// accepts file 26 through the reversed alias.
bool FileFitsUnit(int unitType, int fileType, int altType) {
    return unitType == fileType || (altType != 0 && unitType == altType) || DeviceTypeAlias(unitType) == fileType ||
           unitType == DeviceTypeAlias(fileType);
}

int BootGeneration(uint32_t bootRomVersion) {
    for (const BootGenerationRow& row : kBootGenerations) {
        if (row.bootRom == bootRomVersion) return row.generation;
    }
    return 99;
}

// The filter is a list of description|pattern pairs ending in "||". For a known type with
// identifier N and extension E, it starts with "N - Flash update files|*N*.E|" before the general
// pairs.
std::string FlashFileFilter(int unitType) {
    const std::string files = "Flash update files";
    const std::string ext = kTcfExtension;
    const std::string tail = files + " (*." + ext + ")|*." + ext + "|All files (*.*)|*.*||";
    if (unitType >= 1 && unitType < static_cast<int>(kProductCount) && TypeKnown(unitType)) {
        const std::string name(ProductRow(unitType).identifier);
        return name + " - " + files + "|*" + name + "*." + ext + "|" + tail;
    }
    return tail;
}

// The name must be non-empty, must not start with '.', and may hold only ASCII letters, digits,
// '.', '_' and '-'. "app-1.2" passes; ".x", "a/b" and "a b" fail.
bool IsPlainApplicationName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

bool RunUpdateRoutine(const FlashUpdateContext& context) {
    Updater updater(context);
    return updater.Run();
}

bool RunFlashUpdate(Device& device, const FlashUpdateRequest& request) {
    using Selection = FlashUpdateRequest::Selection;
    // Declared first so its destructor runs on every path below.
    CommandCleanup cleanup(device, request);
    bool ethernetBootLoader = false;

    if (request.selection == Selection::Ethernet) {
        if (!request.ethernetUnitListed) return Show("Don't know the device.", MessageIcon::Warning);
        device.AttachEthernet(request.ethernetUnit);
        // Only this case skips connecting and the unit-type check later on.
        ethernetBootLoader = request.ethernetUnit.ModeByte() == kEthernetBootLoaderMode;
    } else {
        if (request.selection != Selection::Usb || request.usbUnitNumber < 0) {
            return Show("Please select the device", MessageIcon::Warning);
        }
        const bool wasEthernet = device.IsEthernet();
        const int count = device.Port().Enumerate();
        // The single-device rule holds only when the device was not already attached over
        // Ethernet. For example, 3 devices give "Please disconnect 2 other devices".
        if (!wasEthernet) {
            if (count > 1) {
                return Show(Format("Only a single KORVA USB device is allowed to be connected\nfor USB firmware "
                                   "updates but %d were found.\nPlease disconnect %d other device%s and retry.",
                                   count, count - 1, count > 2 ? "s" : ""),
                            MessageIcon::Error);
            }
        }
        if (!device.AttachHid(request.usbUnitNumber)) return Show(device.Error(), MessageIcon::Warning);
        // Set only after AttachHid succeeds, so the cleanup closes only a port this command
        // opened.
        cleanup.portOpened = true;
    }

    int unitType = 0;
    if (!ethernetBootLoader) {
        (void)device.Connect();
        cleanup.connected = true;
        if (!device.IsConnected()) return false;
        uint16_t version = 0;
        if (!device.GetFirmwareVersion(version)) {
            return Show("Can't get firmware version from unit", MessageIcon::Warning);
        }
        // A negative product code becomes 0, which is handled as an unknown type below.
        unitType = std::max(device.ProductCode(), 0);
    }

    // Without a chooser, or when the user cancels, the path is empty and the command ends quietly.
    const std::string path = request.chooseFile ? request.chooseFile(FlashFileFilter(unitType)) : std::string();
    if (path.empty()) return false;
    std::vector<uint8_t> file;
    if (platform::ReadWholeFile(path, file) != platform::FileRead::Ok)
        return Refuse("Can't open flash update file\n" + path);
    std::string error;
    const std::optional<TcfHeader> header = ValidateTcfHeader(file, TypeKnown, error);
    if (!header) return Refuse(error);

    const int fileType = header->deviceType;
    const int altType = header->AlternativeType().value_or(0);
    const std::string altName = altType != 0 ? DisplayName(altType) : "";
    if (!FileFitsUnit(unitType, fileType, altType)) {
        // A unit of type 0, or one with an in-range row that has no name, gets a question. Any
        // other mismatch, including a type at or past kProductCount, is refused.
        if (unitType == 0 || (unitType < static_cast<int>(kProductCount) && !TypeKnown(unitType))) {
            platform::Beep();
            if (!Ask(Format("The device type is unknown.  Be sure to\nload a compatible flash update file to the "
                            "unit!\n\nIs this a %s%s%s device?",
                            altName.c_str(), altType != 0 ? " or " : "", DisplayName(fileType).c_str()),
                     MessageIcon::Question)) {
                return false;
            }
        } else {
            return Refuse(
                Format("Incompatible flash update file!\n\nUnit is a %s device, but\n%s\nis designed for a "
                       "%s%s%s device.",
                       DisplayName(unitType).c_str(), path.c_str(), altName.c_str(), altType != 0 ? " or a " : "",
                       DisplayName(fileType).c_str()));
        }
    }
    // The warning is asked only when the unit type is known, with No as the default button.
    if (unitType != 0 &&
        !Ask("WARNING!\n\nThe module will stop working while updating its flash memory.\n\nDo you want to continue?",
             MessageIcon::Warning, MessageResult::No)) {
        return false;
    }

    platform::UiHooks& ui = platform::CurrentUi();
    ui.BeginProgress(kFlashUpdateCaption, 0, 0);
    // The main window stays disabled for the whole routine and is enabled again before the
    // progress closes.
    if (request.enableMainWindow) request.enableMainWindow(false);
    const bool ok = RunUpdateRoutine({&device, &file, ethernetBootLoader, request.sshPort, request.copyToUnit});
    if (request.enableMainWindow) request.enableMainWindow(true);
    ui.EndProgress();
    return ok;
}

}  // namespace zbrv
