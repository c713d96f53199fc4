// Finding units for the command line: one refresh as the Connection page makes it, and
// opening a unit named by "usb:N", "udp:HOST[:PORT]" or its MAC.
#include <algorithm>
#include <cctype>

#include "cli/common_options.h"
#include "cli/context.h"
#include "discovery/device_scanner.h"
#include "discovery/host_probe.h"
#include "discovery/scan_options.h"
#include "discovery/unit_list_refresh.h"
#include "link/answer_wait.h"
#include "link/hid_port.h"
#include "link/record_transfer.h"
#include "model/config_file.h"
#include "model/device.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"

namespace zbrv::cli {

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Rounds of the two probes (plain and recovering) before a host counts as silent.
constexpr int kProbeRounds = 3;

// Connecting shows its own messages; the command reports a failed connect once, as its
// error, so they are kept here instead of being printed. Questions still reach the user.
class ConnectMessages final : public platform::UiHooks {
public:
    // The outer hooks are held by reference and must outlive this object.
    explicit ConnectMessages(platform::UiHooks& outer) : outer_(outer) {}

    MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                              const std::string& caption, std::optional<MessageResult> preselected = {}) override {
        // Questions go to the real hooks, with their preselected answer. Messages with a lone Ok
        // are joined with newlines and kept for the caller.
        if (buttons != MessageButtons::Ok) return outer_.ShowMessage(text, icon, buttons, caption, preselected);
        text_ += (text_.empty() ? "" : "\n") + text;
        return MessageResult::Ok;
    }
    // Event pumping, the wait cursor and beeps need no capturing, so they go straight to the outer
    // hooks.
    void PumpPendingMessages() override { outer_.PumpPendingMessages(); }
    void SetWaitCursor(bool on) override { outer_.SetWaitCursor(on); }
    void Beep() override { outer_.Beep(); }

    const std::string& Text() const { return text_; }

private:
    platform::UiHooks& outer_;
    std::string text_;
};

// The refresh reads the store in use; the command line's options override a few keys of a
// copy so the user's settings stay as they are.
class ScanSettings final : public platform::Settings {
public:
    explicit ScanSettings(platform::Settings& base) : base_(base) {}

    // Each overridden key is recorded as section, newline, key. Overriding a key again stores the
    // new value and leaves a duplicate entry, which the lookup tolerates.
    void Override(const std::string& section, const std::string& key, const std::string& value) {
        overrides_.SetString(section, key, value);
        overridden_.push_back(section + "\n" + key);
    }

    // Reads of overridden keys come from the in-memory copy; every other key is read from the
    // user's store.
    int GetInt(const std::string& section, const std::string& key, int defaultValue) override {
        return IsOverridden(section, key) ? overrides_.GetInt(section, key, defaultValue)
                                          : base_.GetInt(section, key, defaultValue);
    }
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) override {
        return IsOverridden(section, key) ? overrides_.GetString(section, key, defaultValue)
                                          : base_.GetString(section, key, defaultValue);
    }
    // A scan never writes settings; keep it that way for the user's store.
    void SetInt(const std::string& section, const std::string& key, int value) override {
        Override(section, key, std::to_string(value));
    }
    void SetString(const std::string& section, const std::string& key, const std::string& value) override {
        Override(section, key, value);
    }
    // Removing is also kept in the copy, as an empty value, so the user's store never sees it.
    void Remove(const std::string& section, const std::string& key) override { Override(section, key, ""); }
    // Keys are listed from the user's store only, so a key that only an override added is not
    // listed.
    std::vector<std::string> Keys(const std::string& section) override { return base_.Keys(section); }

private:
    bool IsOverridden(const std::string& section, const std::string& key) const {
        return std::find(overridden_.begin(), overridden_.end(), section + "\n" + key) != overridden_.end();
    }

    platform::Settings& base_;
    platform::MemorySettings overrides_;
    std::vector<std::string> overridden_;
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Exactly 12 hex digits in either case, with no separators. For example, "0011aabbccdd" passes and
// "00:11:AA:BB:CC:DD" does not.
bool IsMacText(const std::string& text) {
    return text.size() == 12 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The command line lists every unit but a PC running a configurator, masters included.
std::vector<uint8_t> EveryModeButPc() {
    // Every one of the 256 mode bytes except kModePc, which leaves 255 entries.
    std::vector<uint8_t> modes;
    for (int mode = 0; mode < 256; ++mode)
        if (mode != kModePc) modes.push_back(static_cast<uint8_t>(mode));
    return modes;
}

}  // namespace

std::string InCommandLineWords(const std::string& text) {
    // Only the first occurrence of the advice is rewritten. Which advice is used depends on
    // whether a password was given at all.
    const size_t at = text.find(kProtectedUnitAdvice);
    if (at == std::string::npos) return text;
    const std::string advice =
        UnitPassword().empty()
            ? "Give its password with --password TEXT or in the environment variable " +
                  std::string(kPasswordVariable) + "."
            : "The password given (--password or " + std::string(kPasswordVariable) + ") is not this unit's.";
    return text.substr(0, at) + advice + text.substr(at + kProtectedUnitAdvice.size());
}

bool ScanUnits(const ScanRequest& request, std::vector<ListedUnit>& units, std::string& error,
               std::vector<std::string>* silentHosts) {
    platform::Settings& base = platform::CurrentSettings();
    ScanSettings settings(base);
    // USB and broadcast are always set from the request, whatever the user's store says.
    settings.Override(kManualHostsSection, "ScanUsb", request.usb ? "1" : "0");
    settings.Override(kManualHostsSection, "DoBroadcast", request.broadcast ? "1" : "0");
    if (!request.hosts.empty()) {
        // The requested hosts are added to the user's list only when that list is switched on,
        // joined with ';'. For example, "a;b" with UseList 1 plus host c gives "a;b;c". Hosts1 to
        // Hosts9 are emptied so that only Hosts0 counts.
        std::string hosts = ReadHostText(base);
        if (base.GetInt(kManualHostsSection, "UseList", 0) == 0) hosts.clear();
        for (const std::string& host : request.hosts) hosts += (hosts.empty() ? "" : ";") + host;
        settings.Override(kManualHostsSection, "UseList", "1");
        settings.Override(kManualHostsSection, "Hosts0", hosts);
        for (int i = 1; i < 10; ++i) settings.Override(kManualHostsSection, "Hosts" + std::to_string(i), "");
    }

    DeviceScanner scanner;
    if (!request.password.empty()) {
        scanner.SetPassword(request.password);
        // The password code is also set globally, and that setting remains after the scan.
        SetGlobalPasswordCode(PasswordCode(request.password));
    }

    std::vector<ListedUnit> usbUnits;
    UnitListRefresh refresh(scanner);
    refresh.dropProtected = !request.keepProtected;
    refresh.modeFilter = request.modes.empty() ? EveryModeButPc() : request.modes;
    // Enumerates HID units at refresh time. Each unit is recorded in usbUnits, and its product
    // text (or "USB unit") is returned for the refresh's list.
    refresh.listUsbUnits = [&usbUnits]() {
        HidPort port;
        std::vector<std::string> texts;
        const int count = port.Enumerate();
        for (int i = 0; i < count; ++i) {
            std::string product;
            if (!port.GetProductString(i, product, 64)) product = "USB unit";
            ListedUnit unit;
            unit.usb = true;
            unit.usbNumber = i;
            unit.usbText = product;
            usbUnits.push_back(unit);
            texts.push_back(product);
        }
        return texts;
    };
    {
        // The copy is the current settings only while the refresh runs.
        platform::ScopedSettings useScanSettings(settings);
        refresh.RunAndWait();
    }
    // A failure to start the scan is an error only when broadcast was asked for; otherwise the
    // results are still used.
    if (!refresh.ScanStartError().empty() && request.broadcast) {
        error = refresh.ScanStartError();
        return false;
    }
    if (silentHosts) *silentHosts = refresh.SilentHosts();
    // USB units come first, then LAN units in the scanner's order.
    units = usbUnits;
    for (const DeviceInfo& info : scanner.CopyUnits()) {
        // Listed hosts answer whatever their mode; the list keeps the modes asked for.
        if (std::find(refresh.modeFilter.begin(), refresh.modeFilter.end(), info.ModeByte()) ==
            refresh.modeFilter.end())
            continue;
        ListedUnit unit;
        unit.info = info;
        units.push_back(unit);
    }
    return true;
}

bool NamesConfigurationFile(const std::string& name, std::string& path) {
    constexpr std::string_view kPrefix = "file:";
    // After "file:", the rest of the name is taken as the path exactly as typed.
    if (name.rfind(kPrefix, 0) == 0) {
        path = name.substr(kPrefix.size());
        return true;
    }
    const std::string extension = "." + std::string(kConfigFileExtension);
    const auto sameLetter = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    // Otherwise the name must end in the configuration extension, compared without case, and be
    // longer than the extension alone.
    if (name.size() > extension.size() && std::equal(extension.rbegin(), extension.rend(), name.rbegin(), sameLetter)) {
        path = name;
        return true;
    }
    return false;
}

bool ResolveUnit(const std::string& unitName, UnitTarget& target, std::string& error) {
    if (unitName.rfind("usb:", 0) == 0) {
        const std::string number = unitName.substr(4);
        // One or two digits, so usb:0 to usb:99. The count is checked only when the unit is
        // opened.
        if (number.empty() || number.size() > 2 || !std::all_of(number.begin(), number.end(), ::isdigit)) {
            error = "bad unit \"" + unitName + "\": usb:N takes a unit number";
            return false;
        }
        target.usb = true;
        target.usbNumber = std::stoi(number);
        return true;
    }
    if (unitName.rfind("udp:", 0) == 0) {
        const std::string host = unitName.substr(4);
        if (host.empty()) {
            error = "bad unit \"" + unitName + "\": udp:HOST[:PORT] needs a host";
            return false;
        }
        std::string portError;
        if (!CheckHostPorts(host, portError)) {
            error = "bad unit \"" + unitName + "\": " + portError;
            return false;
        }
        // A probe changes nothing in the unit: on a poor network it is sent again.
        std::string probeError;
        bool answered = false;
        // Each round tries the plain probe, then the recovering one, so at most six probes are
        // sent. probeError keeps the last failure.
        for (int round = 0; round < kProbeRounds && !answered; ++round)
            answered = ProbeHost(host, target.info, false, probeError, AnswerWaitMs()) ||
                       ProbeHost(host, target.info, true, probeError, AnswerWaitMs());
        if (!answered) {
            error = "no answer from " + host + (probeError.empty() ? "" : ": " + probeError);
            return false;
        }
        // The host is kept as typed, with its port if one was given.
        target.info.hostText = host;
        return true;
    }
    if (IsMacText(unitName)) {
        // A protected unit is listed too: its connect then says what the password needs.
        ScanRequest request;
        // USB is left out of the scan, because a MAC names a LAN unit.
        request.usb = false;
        request.password = UnitPassword();
        request.keepProtected = true;
        std::vector<ListedUnit> units;
        if (!ScanUnits(request, units, error)) return false;
        // The typed MAC is upper-cased before it is compared with each listed unit's MAC text.
        const std::string wanted = Upper(unitName);
        auto found = std::find_if(units.begin(), units.end(),
                                  [&](const ListedUnit& unit) { return !unit.usb && unit.info.MacText() == wanted; });
        if (found == units.end()) {
            error = "no unit with MAC " + wanted + " answered the scan";
            return false;
        }
        target.info = found->info;
        return true;
    }
    error = "bad unit \"" + unitName + "\": use usb:N, udp:HOST[:PORT] or a MAC of 12 hex digits";
    return false;
}

bool OpenUnit(const std::string& unitName, Device& device, std::string& error) {
    UnitTarget target;
    if (!ResolveUnit(unitName, target, error)) return false;
    if (target.usb) {
        // A fresh enumeration gives the number of USB units present now, and the requested number
        // must be below it.
        const int count = device.Port().Enumerate();
        if (target.usbNumber >= count) {
            error = "no USB unit " + std::to_string(target.usbNumber) + " (" + std::to_string(count) + " found)";
            return false;
        }
        if (!device.AttachHid(target.usbNumber)) {
            error = device.Error();
            return false;
        }
    } else {
        // Attaching over Ethernet reports nothing here; any failure shows up in Connect.
        device.AttachEthernet(target.info);
    }
    platform::UiHooks& outer = platform::CurrentUi();
    ConnectMessages messages(outer);
    bool connected = false;
    {
        // The collecting hooks replace the current ones only for the duration of Connect.
        platform::ScopedUi keep(messages);
        connected = device.Connect();
    }
    if (!connected) {
        // The error comes from the kept messages first, then from the device's error, then from a
        // plain cannot-connect text.
        error = !messages.Text().empty() ? messages.Text()
                : device.Error().empty() ? "cannot connect to " + unitName
                                         : device.Error();
        return false;
    }
    // After a successful connect, kept messages are shown once, as information.
    if (!messages.Text().empty()) outer.ShowMessage(messages.Text(), MessageIcon::Information);
    return true;
}

}  // namespace zbrv::cli
