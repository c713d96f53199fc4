// 'E' commands: versions, flash, start commands and reconnection.
#include "link/flash_commands.h"

#include <algorithm>

#include "link/record_transfer.h"
#include "link/transaction.h"
#include "platform/wait.h"

namespace zbrv {

using detail::NoArguments;
using detail::RunCommand;
using detail::RunSimple;

namespace {

// Sends 'E' with `sub` and no arguments and reads one 16-bit result; it is used for subs 10, 22
// and 48.
bool ReadWordResult(CommandProtocol& protocol, uint8_t sub, uint16_t& value) {
    return RunCommand(protocol, 'E', sub, NoArguments, [&] { return protocol.receiveBaseW(value); });
}

// The same with a 32-bit result; it is used for subs 38 (application start) and 39 (restart
// delay).
bool ReadLongResult(CommandProtocol& protocol, uint8_t sub, uint32_t& value) {
    return RunCommand(protocol, 'E', sub, NoArguments, [&] { return protocol.receiveBaseS(value); });
}

}  // namespace

bool GetFirmwareVersion(CommandProtocol& protocol, uint16_t& version) { return ReadWordResult(protocol, 10, version); }

bool Identify(HidProtocol& protocol, uint16_t* version) {
    uint16_t value = 0;
    // On failure the frame is reset and `identified` keeps its earlier value.
    if (!GetFirmwareVersion(protocol, value)) {
        protocol.ResetFrame();
        return false;
    }
    protocol.identified = true;
    // `version` is optional; a nullptr only skips the copy.
    if (version) *version = value;
    return true;
}

bool IsBootLoaderRunning(CommandProtocol& protocol, uint8_t& running) {
    // The answer is one byte; ReadProductCode treats a zero answer as failure.
    return RunCommand(protocol, 'E', 17, NoArguments, [&] { return protocol.receiveBaseK(&running); });
}

bool GetBootApplicationStart(CommandProtocol& protocol, uint32_t& address) {
    return ReadLongResult(protocol, 38, address);
}

bool GetRestartDelay(CommandProtocol& protocol, uint32_t& delayMs) { return ReadLongResult(protocol, 39, delayMs); }

bool GetBootRomVersion(HidProtocol& protocol, uint16_t& version) { return ReadWordResult(protocol, 22, version); }

bool GetSecondaryVersion(CommandProtocol& protocol, uint16_t& version) { return ReadWordResult(protocol, 48, version); }

bool ReadFlash(CommandProtocol& protocol, uint32_t address, uint8_t* dst, size_t length) {
    size_t done = 0;
    while (done < length) {
        // The data is read in chunks of at most kFlashReadBlock bytes: 120 bytes go as 52, 52 and
        // 16, from address, address + 52 and address + 104. Each count fits the one-byte argument.
        const size_t n = std::min(length - done, kFlashReadBlock);
        if (!protocol.sendHead('E') || !protocol.sendK(36) || !protocol.sendL(address + static_cast<uint32_t>(done)) ||
            !protocol.sendB(static_cast<uint8_t>(n))) {
            protocol.SetError("Can't initiate flash reading:\nCan't send command");
            return false;
        }
        // The answer must echo 'e' with sub 36 before the data bytes, and each error message wraps
        // the link's own text.
        if (!protocol.sendTail() || !protocol.receiveSubKk('e', 36)) {
            protocol.SetError("Can't initiate flash reading:\n" + protocol.Error());
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!protocol.receiveBaseB(dst + done + i)) {
                protocol.SetError("Can't read flash:\n" + protocol.Error());
                return false;
            }
        }
        if (!protocol.receiveEnd()) {
            protocol.SetError("Can't finish flash reading:\n" + protocol.Error());
            return false;
        }
        done += n;
    }
    // Messages are pumped once after the whole read, and not at all for a zero length.
    if (length > 0) platform::PumpPendingMessages();
    return true;
}

namespace {

// Attempts of one page on Ethernet, each with its blocks and one execute command.
constexpr unsigned kProgramPageAttempts = 10;

// Puts `length` bytes into the unit's program buffer, block by block.
bool FillProgramBuffer(CommandProtocol& protocol, const uint8_t* src, size_t length) {
    // Each block carries its offset inside the program buffer as a 16-bit word: with a block size
    // of 64, 150 bytes go as 64, 64 and 22 at offsets 0, 64 and 128.
    const size_t blockSize = protocol.FlashBlockSize();
    size_t done = 0;
    while (done < length) {
        if (!protocol.sendHead('E') || !protocol.sendK(8) || !protocol.sendW(static_cast<uint16_t>(done))) {
            protocol.SetError("Can't send command");
            protocol.SetError("Can't initiate flash programming:\n" + protocol.Error());
            return false;
        }
        const size_t n = std::min(length - done, blockSize);
        // A block that does not fit still goes out as far as it was built.
        if (protocol.sendBytes(src + done, n) < n) protocol.SetError("Can't send flash data:\n" + protocol.Error());
        // Every block must be answered with 'e' 8 and an end before the next one is sent.
        if (!protocol.sendTail() || !protocol.receiveSubKk('e', 8) || !protocol.receiveEnd()) {
            protocol.SetError("Can't finish flash programming:\n" + protocol.Error());
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

bool ProgramFlash(CommandProtocol& protocol, uint32_t address, const uint8_t* src, size_t length) {
    // The unit empties its program buffer when it programs it: an execute command sent
    // again after its answer was lost would program the emptied buffer. So the execute
    // command goes out once per attempt, and every attempt fills the buffer first.
    for (unsigned attempt = 0; attempt < kProgramPageAttempts; ++attempt) {
        if (attempt > 0) platform::PumpPendingMessages();
        if (!FillProgramBuffer(protocol, src, length)) return false;
        platform::PumpPendingMessages();
        // Limits the protocol to one attempt, so the execute command is never resent within one
        // fill of the buffer; the earlier count is restored whatever the outcome.
        const unsigned previous = protocol.SetAttempts(1);
        const bool programmed = RunCommand(
            protocol, 'E', 9, [&] { return protocol.sendL(address); }, detail::NoResults);
        protocol.SetAttempts(previous);
        if (programmed) return true;
        protocol.SetError("Can't execute flash programming:\n" + protocol.Error());
        // A lost or late answer is worth another attempt; the unit's refusal is final.
        if (!protocol.IsEthernet() || protocol.Error().find("Device reports error") != std::string::npos) return false;
    }
    return false;
}

// The chip ID is four bytes of flash at a fixed address, read like any other flash.
bool ReadChipId(CommandProtocol& protocol, uint8_t id[4]) { return ReadFlash(protocol, kChipIdAddress, id, 4); }

bool SendStartCommand(CommandProtocol& protocol, uint8_t sub) { return RunSimple(protocol, 'E', sub); }

namespace {

bool StartWithReconnect(HidProtocol& protocol, uint8_t sub) {
    // A reboot clears `identified` before the command; Identify sets it again once the unit
    // answers after reconnection.
    if (sub == kReboot) protocol.identified = false;
    uint32_t delay = 0;
    // The delay is read before the start command, because the unit cannot be asked once it has
    // restarted.
    if (!GetRestartDelay(protocol, delay) || !SendStartCommand(protocol, sub)) return false;
    platform::WaitPumping(delay);
    HidPort* port = protocol.Port();
    if (port == nullptr) return false;
    // The old handle is closed because the unit has to be found again by enumeration.
    port->Close();
    // A zero time-out must not turn the poll into an endless loop.
    const uint32_t interval = std::max<uint32_t>(port->timeoutMs, 1);
    uint32_t elapsed = 0;
    for (;;) {
        // Only a single enumerated unit counts, and it is opened as unit 0, so while two units are
        // attached the poll runs until the limit.
        if (port->Enumerate() == 1 && port->EnsureOpen(0)) {
            if (Identify(protocol)) return true;
            // After a failed identify, the boot loader case closes the port so the next round
            // reopens it; the other cases keep it open.
            if (sub == kStartBootLoader) port->Close();
        }
        platform::WaitPumping(interval);
        // `elapsed` counts only the waits, not the time spent enumerating and identifying: with a
        // 500 ms time-out, at most 120 rounds run.
        elapsed += interval;
        if (elapsed >= kReconnectLimitMs) {
            protocol.SetError(protocol.Error() + "\nAfter several retries");
            return false;
        }
    }
}

}  // namespace

bool StartApplication(HidProtocol& protocol) { return StartWithReconnect(protocol, kStartApplication); }
bool StartBootLoader(HidProtocol& protocol) { return StartWithReconnect(protocol, kStartBootLoader); }
bool Reboot(HidProtocol& protocol) { return StartWithReconnect(protocol, kReboot); }

namespace {

bool Control(EthernetCommandPort& port, uint8_t code, uint32_t* result) {
    // `result` is nullptr when the answer's value is not needed; on failure the channel's error
    // text is copied to the port.
    if (ControlRequest(port.Channel(), port.Info(), code, nullptr, 0, result)) return true;
    port.SetError(port.Channel().Error());
    return false;
}

}  // namespace

bool StartBootLoader(EthernetCommandPort& port) { return Control(port, kControlStartBootLoader, nullptr); }
bool Reboot(EthernetCommandPort& port) { return Control(port, kControlReboot, nullptr); }
bool GetBootRomVersion(EthernetCommandPort& port, uint32_t& version) {
    return Control(port, kControlVersion, &version);
}

bool StartApplication(EthernetCommandPort& port) {
    uint32_t delay = 0;
    if (!GetRestartDelay(port, delay) || !SendStartCommand(port, kStartApplication)) return false;
    platform::WaitPumping(delay);
    // Up to 20 version probes, 100 ms apart, follow the restart delay, and the first answer ends
    // the wait.
    for (int probe = 0; probe < 20; ++probe) {
        uint32_t version = 0;
        if (GetBootRomVersion(port, version)) return true;
        platform::WaitPumping(100);
    }
    port.SetError(port.Error() + ".\nAfter several retries");
    return false;
}

bool ReadProductCode(HidProtocol& protocol, uint8_t& code) {
    uint16_t version = 0;
    if (!GetFirmwareVersion(protocol, version)) return false;
    // When the version has the boot loader bit set, the unit must report a nonzero running state,
    // otherwise the product code is not read.
    if (version & kBootLoaderVersionBit) {
        uint8_t running = 0;
        if (!IsBootLoaderRunning(protocol, running) || running == 0) return false;
    }
    uint32_t start = 0;
    uint8_t head[16] = {};
    // The first 16 bytes at the application start are read, and byte 13 of them is the code.
    if (!GetBootApplicationStart(protocol, start) || !ReadFlash(protocol, start, head, sizeof head)) return false;
    code = head[13];
    return true;
}

bool SecondaryQuery(CommandProtocol& protocol, uint8_t& first, uint8_t& second) {
    // Reads two one-byte results, in order.
    return RunCommand(protocol, 'E', 41, NoArguments,
                      [&] { return protocol.receiveBaseB(&first) && protocol.receiveBaseB(&second); });
}

namespace {

// Runs `command` with the caller's time-out in place of the link's.
template <typename Command>
bool WithTimeout(CommandProtocol& protocol, uint32_t timeoutMs, Command&& command) {
    // The previous time-out is restored after the command, whether it succeeded or not.
    const uint32_t previous = protocol.SetTimeout(timeoutMs);
    const bool ok = command();
    protocol.SetTimeout(previous);
    return ok;
}

// Sends one byte at a time through sendB and stops at the first send that fails.
bool SendBytes(CommandProtocol& protocol, const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!protocol.sendB(data[i])) return false;
    return true;
}

}  // namespace

bool SecondaryWrite(CommandProtocol& protocol, uint32_t address, const uint8_t* data, uint16_t count,
                    uint32_t timeoutMs) {
    return WithTimeout(protocol, timeoutMs, [&] {
        // The arguments are a 32-bit address, a 16-bit count, then `count` data bytes.
        return RunCommand(
            protocol, 'E', 44,
            [&] { return protocol.sendL(address) && protocol.sendW(count) && SendBytes(protocol, data, count); },
            detail::NoResults);
    });
}

bool SecondaryWriteWords(CommandProtocol& protocol, uint16_t count, const uint16_t* words, uint32_t timeoutMs) {
    return WithTimeout(protocol, timeoutMs, [&] {
        return RunCommand(
            protocol, 'E', 45,
            [&] {
                // The count always goes out, and the words follow only for counts 1 to 0xFFEF; a
                // count of 0 or of 0xFFF0 and above sends the count alone.
                if (!protocol.sendW(count)) return false;
                if (count == 0 || count >= 0xFFF0) return true;
                for (uint16_t i = 0; i < count; ++i)
                    if (!protocol.sendW(words[i])) return false;
                return true;
            },
            detail::NoResults);
    });
}

// Subs 46 and 47 go through RunSimple, like SendStartCommand.
bool SecondaryCommandA(CommandProtocol& protocol) { return RunSimple(protocol, 'E', 46); }
bool SecondaryCommandB(CommandProtocol& protocol) { return RunSimple(protocol, 'E', 47); }

}  // namespace zbrv
