// Inside of an emulated unit, shared by the files that answer its requests (not a public
// header of the simulator).
#pragma once
#include <array>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "sim/unit.h"

namespace zbrv::sim {

// Flash or secondary memory: erased bytes read 0xFF; only written pages take room.
class SparseMemory {
public:
    uint8_t Get(uint32_t address) const;
    std::vector<uint8_t> Read(uint32_t address, size_t length) const;
    // Stores a run of bytes, one page at a time.
    void Write(uint32_t address, const uint8_t* data, size_t length);
    void Clear() { pages_.clear(); }

private:
    std::map<uint32_t, std::array<uint8_t, 256>> pages_;
};

// The checksum of flash images: reflected CRC-32 (0xEDB88320), register 0xFFFFFFFF, no
// final inversion.
uint32_t ImageChecksum(const uint8_t* data, size_t length);

// The 512 KiB main flash lies at 0x100000, where the boot loader and the flash update
// files place it (the application of a USB unit starts at 0x103010, behind the boot
// loader). A units file whose boot-application start lies below 512 KiB keeps the older
// map of the flash at 0.
inline constexpr uint32_t kFlashBase = 0x100000;
inline constexpr uint32_t kFlashSize = 0x80000;
inline constexpr uint32_t FlashBaseFor(uint32_t bootApplicationStart) {
    return bootApplicationStart < kFlashSize ? 0 : kFlashBase;
}
inline constexpr uint32_t kChipIdAddress = 0xFFFFF240u;
inline constexpr size_t kProgramBufferSize = 256;  // 'E' 8 buffer, one page
inline constexpr size_t kFlashHeadSize = 16;
inline constexpr uint8_t kModeBootLoader = 7;  // info mode byte while the boot loader runs
inline constexpr uint8_t kHighestProfile = 10;

// Status values a unit reports in its 6-bit status field.
enum UnitStatus : uint8_t {
    kStatusOk = 0,
    kStatusOutOfRange = 1,   // address or length outside the record or memory
    kStatusProtected = 2,    // refused in the current state (application running, table bytes)
    kStatusBadArgument = 3,  // length or value not accepted
    kStatusNotReady = 4,     // secondary processor not in its update mode
};

// One command answer before framing: letter, echo, optional status, results.
struct CommandAnswer {
    bool unknown = false;  // answer 'u'
    bool hasStatus = true;
    uint8_t status = kStatusOk;
    std::vector<uint8_t> results;
    bool restartAfter = false;
    bool intoBootLoader = false;
    std::vector<std::vector<uint8_t>> stream;  // extra reports ('G' 34)
};

// The unit's lock; a copy of the unit's state (Unit::Clone) gets a lock of its own.
struct UnitMutex : std::mutex {
    UnitMutex() = default;
    UnitMutex(const UnitMutex&) : std::mutex() {}
    UnitMutex& operator=(const UnitMutex&) = delete;
};

struct Unit::Impl {
    mutable UnitMutex mutex;
    UnitSpec unitSpec;
    RecordLayout setupLayout;
    RecordLayout statusLayout;
    std::vector<uint8_t> config;
    std::vector<uint8_t> status;
    std::map<uint8_t, std::vector<uint8_t>> profiles;  // 0 = factory settings
    uint32_t address = 0;
    std::string group;
    uint32_t passwordFallback = 0;  // where m_System has no password field
    UnitState state;

    SparseMemory flash;
    uint32_t FlashBase() const { return FlashBaseFor(unitSpec.bootApplicationStart); }
    uint32_t FlashEnd() const { return FlashBase() + kFlashSize; }
    bool InFlash(uint32_t address) const { return address >= FlashBase() && address < FlashEnd(); }
    std::array<uint8_t, kProgramBufferSize> programBuffer{};
    size_t programFill = 0;
    SparseMemory secondaryMemory;
    bool secondaryWritten = false;

    bool restarting = false;
    bool restartIntoBootLoader = false;
    uint64_t backAtMs = 0;
    uint32_t generation = 0;

    Faults faults;
    uint64_t requestCount = 0;
    std::mt19937 random;                            // draws of the loss, duplicate and stale rates
    std::vector<std::vector<uint8_t>> heldAnswers;  // stale answers waiting for the next request
    uint32_t parameterWrites = 0;                   // towards faults.rebootAfterWrites
    bool answerLost = false;                        // the current request's answer is lost
    std::vector<LoggedRequest> log;

    explicit Impl(UnitSpec given);

    // Every entry point: finish a restart whose delay has passed.
    void Settle();
    void BeginRestart(bool intoBootLoader);
    bool ApplicationValid() const;
    uint16_t HeadVersion() const;
    uint16_t VersionWord() const;

    uint32_t PasswordCode() const;
    void SetPasswordCode(uint32_t code);
    void SetGroup(const std::string& text);
    std::string InfoText() const;

    // Records and profiles.
    uint16_t ConfigSection(size_t entry) const;  // address, 0 when absent
    size_t WritableFrom() const;                 // first byte after the table
    uint8_t WriteConfig(uint32_t address, const uint8_t* data, size_t length);
    uint8_t StoreProfile(uint8_t number);
    uint8_t LoadProfile(uint8_t number);
    const std::vector<uint8_t>* ProfileRecord(uint8_t selector) const;

    // Logs a request and applies the drop knobs; true when it is to be answered.
    bool Admit(Transport transport, uint8_t packetType, const uint8_t* bytes, size_t length);
    // Starts counting and drawing afresh for `given`.
    void UseFaults(const Faults& given);
    // True with a chance of `percent` in 100.
    bool Draw(uint8_t percent);
    // Loses, doubles or holds back the answers of one LAN request, and puts the answers held
    // back before in front.
    void DisturbAnswers(Reply& reply);

    // Command frames ('E', 'F', 'G'): answer frames, each starting with its length byte.
    std::vector<std::vector<uint8_t>> CommandFrame(const uint8_t* frame, size_t length, Transport transport);
    CommandAnswer CommandE(uint8_t sub, const uint8_t* args, size_t length, Transport transport);
    CommandAnswer CommandF(uint8_t sub, const uint8_t* args, size_t length);
    CommandAnswer CommandG(uint8_t sub, const uint8_t* args, size_t length);

    Reply Datagram(const uint8_t* datagram, size_t length);
};

}  // namespace zbrv::sim
