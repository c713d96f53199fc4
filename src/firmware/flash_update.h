// The flash update of one unit from a flash update file: checks of unit and file, boot
// loader start, programming with verification and retries, application start, display
// update, secondary processor, or the SCP copy of single-board units. Questions, messages
// and the progress bar go through platform::CurrentUi().
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/device_info.h"

namespace zbrv {

class Device;

// Copies a single-board unit's application file to it; on failure `log` says why.
using CopyToUnitFn = std::function<bool(const std::string& address, const std::string& localPath,
                                        const std::string& remotePath, std::string& log)>;

inline constexpr const char* kFlashUpdateCaption = "Flash Update";
inline constexpr int kProgrammingAttempts = 10;

// What the front end knows about the selected unit and what it lets the update do.
struct FlashUpdateRequest {
    enum class Selection { None, Usb, Ethernet };
    Selection selection = Selection::None;
    // USB: the unit's place in the HID list.
    int usbUnitNumber = -1;
    // Ethernet: the unit's entry, and whether it was still found in the device list.
    DeviceInfo ethernetUnit;
    bool ethernetUnitListed = true;

    // Shows the open-file dialog with this filter ("text|pattern|...||"); empty: cancelled.
    std::function<std::string(const std::string& filter)> chooseFile;
    // Disables (false) and enables (true) the main window around the update.
    std::function<void(bool enabled)> enableMainWindow;
    // Starts a device scan once everything is released.
    std::function<void()> startDeviceScan;
    // The SSH port of single-board units.
    uint16_t sshPort = 22;
    // Empty: SCP with the unit secrets (user, password, host-key fingerprint settings).
    CopyToUnitFn copyToUnit;
};

// The whole command: preparation, file choice and checks, the update, clean-up. Returns
// true when the update succeeded (the operator has been told either way).
bool RunFlashUpdate(Device& device, const FlashUpdateRequest& request);

// The update routine on an attached and prepared unit, for a file already read and
// validated by the caller (`fileBytes` the whole file). `ethernetBootLoader`: an Ethernet
// unit that reported mode 7.
struct FlashUpdateContext {
    Device* device = nullptr;
    const std::vector<uint8_t>* fileBytes = nullptr;
    bool ethernetBootLoader = false;
    uint16_t sshPort = 22;
    CopyToUnitFn copyToUnit;
};
bool RunUpdateRoutine(const FlashUpdateContext& context);

// Pieces with rules of their own.
// The type aliases: 6 -> 84, 26 -> 86, 56 -> 94, 70 -> 85, others unchanged.
int DeviceTypeAlias(int type);
bool FileFitsUnit(int unitType, int fileType, int altType);
// The third number of the success message, from the Boot-ROM version word (99 if unknown).
int BootGeneration(uint32_t bootRomVersion);
// The open-file filter for a unit of `unitType` (0: unknown).
std::string FlashFileFilter(int unitType);
// The name must be a plain file name (letters, digits, '.', '_', '-'; not starting with
// '.') before it is used in the unit's path.
bool IsPlainApplicationName(const std::string& name);

}  // namespace zbrv
