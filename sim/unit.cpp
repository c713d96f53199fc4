// An emulated unit's state: records, profiles, flash, restarts, identity and info text.
#include "sim/unit.h"

#include <algorithm>
#include <cstdio>

#include <zlib.h>

#include "link/device_info.h"
#include "model/record_bytes.h"
#include "platform/clock.h"
#include "platform/udp_socket.h"
#include "sim/unit_impl.h"

namespace zbrv::sim {

namespace {

// Table entries of the configuration record that the unit itself looks into.
constexpr size_t kEntryHead = 0;
// Entry numbers index the record's section table through SectionAddressIn. Each section starts
// with its size byte, so the offsets below count from that byte: offset 0 is the size, and the
// first field is at 1.
constexpr size_t kEntrySystem = 2;
constexpr size_t kEntryKonst = 3;
constexpr size_t kEntryEthernet = 14;
// Places inside those sections.
constexpr size_t kHeadVersion = 5;
// Byte 7 of the head holds the active profile number in its low seven bits. WriteConfig sets bit 7
// when the loaded profile has been changed since.
constexpr size_t kHeadProfile = 7;
constexpr size_t kKonstProduct = 5;
constexpr size_t kSystemName = 1;
// The name field covers bytes 1 to 11 of the system section. The constructor copies at most 10
// characters, so the last byte can stay a terminator.
constexpr size_t kSystemNameLength = 11;  // 10 characters and the terminator
constexpr size_t kSystemPassword = 20;
constexpr size_t kEthernetAddress = 5;  // u32, first octet in the top byte
constexpr size_t kEthernetMask = 9;
// SetAddress asks for kEthernetGateway + 4 bytes, which covers the address, mask and gateway words
// together.
constexpr size_t kEthernetGateway = 13;
// A single byte that takes the first number of the group text, reduced modulo 256 by the cast.
constexpr size_t kEthernetGroup = 41;
// Flash head fields.
constexpr size_t kHeadChecksum = 0;
// Flash head fields, counted from the application start: checksum u32 at 0, image size u32 at 4,
// kind byte at 12, product byte at 13 and version word at 14. All multi-byte fields are
// little-endian through le::.
constexpr size_t kHeadImageSize = 4;
constexpr size_t kHeadKind = 12;
constexpr size_t kHeadProduct = 13;
constexpr size_t kHeadVersionWord = 14;
// ApplicationValid refuses a head that claims an image larger than this.
constexpr uint32_t kMaxImageSize = 0x3FFF0;
// The factory image is 512 bytes placed right behind the head, and its checksum covers only those
// bytes.
constexpr size_t kInitialImageSize = 512;
// Admit drops the older half once the log reaches this size. From then on the log swings between
// 2049 and 4096 entries.
constexpr size_t kMaxLoggedRequests = 4096;

// The section of `entry` in `record` when it holds `needed` bytes; else nullptr.
uint8_t* SectionBytes(std::vector<uint8_t>& record, size_t entry, size_t needed) {
    // Address 0 from the table means the section is absent. The size byte must also cover
    // `needed`. For example, needed = 24 (kSystemPassword + 4) requires a size byte of at least 24
    // and 24 bytes inside the record.
    const uint16_t address = SectionAddressIn(record, RecordKind::Setup, entry);
    if (address == 0 || address >= record.size() || record[address] < needed || address + needed > record.size())
        return nullptr;
    return record.data() + address;
}

// This overload only reads through the non-const one, which writes nothing itself.
const uint8_t* SectionBytes(const std::vector<uint8_t>& record, size_t entry, size_t needed) {
    return SectionBytes(const_cast<std::vector<uint8_t>&>(record), entry, needed);
}

// High byte major, low byte minor, both in decimal: 0x0311 gives "3.17".
std::string VersionText(uint16_t version) {
    return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

// The configuration layout a unit description asks for: its own or its preset's, with the sections it
// adds and leaves out, and without the section sizes its setup sets.
RecordLayout BaseSetupLayoutOf(const UnitSpec& unitSpec, const LayoutPreset& preset) {
    // The spec's own layout replaces the preset's whole. Added sections are applied before dropped
    // ones.
    RecordLayout layout = unitSpec.setupLayout.value_or(preset.setup);
    for (const SectionPlacement& s : unitSpec.addSections) AppendSection(layout, s.entry, s.size);
    for (uint8_t entry : unitSpec.dropSections) DropSection(layout, entry);
    return layout;
}

// Returns the first placement with this entry. The pointer lives inside layout.sections and must
// not be kept across changes to that vector.
SectionPlacement* FindPlacement(RecordLayout& layout, uint8_t entry) {
    for (SectionPlacement& s : layout.sections)
        if (s.entry == entry) return &s;
    return nullptr;
}

// Callers must have checked write.sectionSize, since it is dereferenced here. An entry that is not
// in the layout is ignored without notice.
void ResizeSection(RecordLayout& layout, const SetupWrite& write) {
    if (SectionPlacement* placement = FindPlacement(layout, write.entry)) placement->size = *write.sectionSize;
}

// Size writes are applied in setup order, so a later size for the same entry wins.
RecordLayout SetupLayoutOf(const UnitSpec& unitSpec, const LayoutPreset& preset) {
    RecordLayout layout = BaseSetupLayoutOf(unitSpec, preset);
    for (const SetupWrite& write : unitSpec.setup)
        if (write.sectionSize) ResizeSection(layout, write);
    return layout;
}

// "m_Option.size" gives "m_Option". A path without a dot is returned whole.
std::string SectionOfPath(const std::string& path) { return path.substr(0, path.find('.')); }

// Whether the setup fits the unit's configuration layout: every section it names is there
// and holds what is put into it. Section sizes take effect before any bytes are put in.
bool CheckSetup(const UnitSpec& unitSpec, const LayoutPreset& preset, std::string& error) {
    // Starts from the layout before any size writes, then replays them, so each failure can name
    // the write that caused it.
    RecordLayout layout = BaseSetupLayoutOf(unitSpec, preset);
    std::string why;
    // CheckUnitSpec checks the same layout right after this and reports it with its own message.
    if (!CheckLayout(layout, why)) return true;  // the layout's own fault, reported by the caller
    // Pass one applies every size write, pass two checks every byte write. A byte write is
    // therefore measured against the final section size wherever it stands in the list.
    for (bool sizes : {true, false}) {
        for (const SetupWrite& write : unitSpec.setup) {
            if (write.sectionSize.has_value() != sizes) continue;
            const std::string where = "setup \"" + write.path + "\": ";
            const SectionPlacement* placement = FindPlacement(layout, write.entry);
            if (!placement) {
                error = where + "the unit has no " + SectionOfPath(write.path) + " section";
                return false;
            }
            // The layout is re-checked after each resize, so the message points at the first size
            // that breaks it.
            if (sizes) {
                ResizeSection(layout, write);
                if (!CheckLayout(layout, why)) {
                    error = where + why;
                    return false;
                }
            } else if (write.offset + write.bytes.size() > placement->size) {
                error = where + "the unit's " + SectionOfPath(write.path) + " section holds " +
                        std::to_string(placement->size) + " bytes, the field ends at byte " +
                        std::to_string(write.offset + write.bytes.size());
                return false;
            }
        }
    }
    return true;
}

// Nothing is written unless the section exists and the bytes fit inside both its reported size and
// the record. Offset 0 is the size field itself, so a write there changes the reported size.
bool PutIntoSection(std::vector<uint8_t>& record, RecordKind kind, size_t entry, size_t offset,
                    const std::vector<uint8_t>& bytes) {
    const uint16_t address = SectionAddressIn(record, kind, entry);
    if (address == 0 || address >= record.size()) return false;
    const size_t width = SizeFieldWidth(kind, entry);
    // A two-byte size field is read little-endian. When only one byte is left in the record, only
    // that byte is read.
    const size_t size =
        width == 2 && address + 1u < record.size() ? le::Get16(record.data() + address) : record[address];
    if (offset + bytes.size() > size || address + size > record.size()) return false;
    std::copy(bytes.begin(), bytes.end(), record.begin() + address + offset);
    return true;
}

// "12,5" gives "12". Text without a comma is returned whole.
std::string FirstNumber(const std::string& list) { return list.substr(0, list.find(',')); }

}  // namespace

// Pages are keyed by the address with its low 8 bits cleared. Bytes never written read as 0xFF.
uint8_t SparseMemory::Get(uint32_t address) const {
    const auto it = pages_.find(address & ~0xFFu);
    return it == pages_.end() ? 0xFF : it->second[address & 0xFF];
}

// Example: address 0x1030F0 with length 0x20 is read as 0x10 bytes from page 0x103000, then 0x10
// bytes from page 0x103100.
std::vector<uint8_t> SparseMemory::Read(uint32_t address, size_t length) const {
    std::vector<uint8_t> out(length, 0xFF);
    // A page at a time: a whole image is read on every check of its checksum.
    for (size_t done = 0; done < length;) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        // This is the smaller of what is left to read and what is left in the current page.
        const size_t n = std::min<size_t>(length - done, 0x100 - (at & 0xFF));
        const auto it = pages_.find(at & ~0xFFu);
        if (it != pages_.end()) std::copy_n(it->second.begin() + (at & 0xFF), n, out.begin() + done);
        done += n;
    }
    return out;
}

// A write crossing a page boundary is split per page, the same way Read splits.
void SparseMemory::Write(uint32_t address, const uint8_t* data, size_t length) {
    while (length > 0) {
        auto [it, added] = pages_.try_emplace(address & ~0xFFu);
        // A new page is filled with 0xFF first, so its bytes outside this write still read as
        // erased.
        if (added) it->second.fill(0xFF);
        const size_t n = std::min<size_t>(length, 0x100 - (address & 0xFF));
        std::copy_n(data, n, it->second.begin() + (address & 0xFF));
        address += static_cast<uint32_t>(n);
        data += n;
        length -= n;
    }
}

// With length 0 the result is 0xFFFFFFFF, because zlib returns 0 for no data.
uint32_t ImageChecksum(const uint8_t* data, size_t length) {
    // zlib's CRC-32 is the same register with the final inversion; take it back.
    return static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), data, length)) ^ 0xFFFFFFFFu;
}

Unit::Impl::Impl(UnitSpec given) : unitSpec(std::move(given)) {
    LayoutPreset preset;
    // An unknown preset falls back to "current". The result of that second lookup is not checked.
    if (!FindPreset(unitSpec.preset, preset)) (void)FindPreset("current", preset);
    setupLayout = SetupLayoutOf(unitSpec, preset);
    statusLayout = unitSpec.statusLayout.value_or(preset.status);
    // A unit description that skipped CheckUnitSpec gets the preset's layouts rather than broken records.
    std::string unused;
    if (setupLayout.kind != RecordKind::Setup || !CheckLayout(setupLayout, unused)) setupLayout = preset.setup;
    if (statusLayout.kind != RecordKind::Status || !CheckLayout(statusLayout, unused)) statusLayout = preset.status;

    // Firmware, product, name and group go into the default contents before BuildRecord. They then
    // land wherever the chosen layout places their sections.
    SectionContents setup = DefaultSetupContents();
    auto& head = setup.entries[kEntryHead];
    le::Put16(head.data() + kHeadVersion, unitSpec.firmware);
    setup.entries[kEntryKonst][kKonstProduct] = unitSpec.product;
    for (const auto& [key, value] : unitSpec.info) {
        if (key == "SYSNAME") {
            auto& system = setup.entries[kEntrySystem];
            // A longer SYSNAME is cut to 10 characters. Bytes after the copied name keep their
            // default contents.
            const size_t n = std::min(value.size(), kSystemNameLength - 1);
            std::copy_n(value.begin(), n, system.begin() + kSystemName);
        } else if (key == "GROUP") {
            group = value;
            // The whole text is kept in `group` for the info text. Only the first number goes into
            // the ethernet section: "12,5" stores 12.
            setup.entries[kEntryEthernet][kEthernetGroup] = static_cast<uint8_t>(ReadDecimal(FirstNumber(value)));
        }
    }
    // Size writes are already part of setupLayout. Only the byte writes remain to be applied to
    // the built record.
    config = BuildRecord(setupLayout, setup);
    // A setup that does not fit was refused by CheckUnitSpec; here its writes are skipped.
    for (const SetupWrite& write : unitSpec.setup)
        if (!write.sectionSize) (void)PutIntoSection(config, RecordKind::Setup, write.entry, write.offset, write.bytes);
    status = BuildRecord(statusLayout, DefaultStatusContents());
    // An empty password becomes code 0, which SetPasswordCode stores as kEmptyPasswordCode.
    SetPasswordCode(unitSpec.password.empty() ? 0 : zbrv::PasswordCode(unitSpec.password));
    // Profile 0 is the factory settings: the built record with setup writes and password.
    // SetAddress keeps its ethernet fields up to date as well.
    profiles[0] = config;

    // The application the unit leaves the factory with: a valid head and a short image.
    std::vector<uint8_t> image(kFlashHeadSize + kInitialImageSize);
    // A fill that differs per product: byte i holds (i * 7 + product) modulo 256.
    for (size_t i = kFlashHeadSize; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + unitSpec.product);
    // The checksum and size cover only the image behind the head, which is what ApplicationValid
    // recomputes.
    le::Put32(image.data() + kHeadChecksum, ImageChecksum(image.data() + kFlashHeadSize, kInitialImageSize));
    le::Put32(image.data() + kHeadImageSize, kInitialImageSize);
    image[kHeadKind] = 1;
    image[kHeadProduct] = unitSpec.product;
    le::Put16(image.data() + kHeadVersionWord, unitSpec.firmware);
    flash.Write(unitSpec.bootApplicationStart, image.data(), image.size());

    state.firmwareVersion = unitSpec.firmware;
    state.inBootLoader = unitSpec.startInBootLoader;
    state.secondaryVersion = unitSpec.secondary.version;
    // UseFaults also zeroes the request and write counters and seeds the random draws.
    UseFaults(unitSpec.faults);
}

// No timer ends a restart. Every locked entry point calls this, so the restart completes at the
// first call after backAtMs.
void Unit::Impl::Settle() {
    if (!restarting || platform::CurrentClock().NowMs() < backAtMs) return;
    restarting = false;
    // The unit stays in the boot loader when asked to, or when the flashed application fails its
    // checksum.
    state.inBootLoader = restartIntoBootLoader || !ApplicationValid();
    if (!state.inBootLoader) {
        // After a successful restart, the version comes from the flash head and is copied into the
        // config head. A newly flashed image thus shows its version in records and info text.
        state.firmwareVersion = HeadVersion();
        if (uint8_t* head = SectionBytes(config, kEntryHead, kHeadVersion + 2))
            le::Put16(head + kHeadVersion, state.firmwareVersion);
    }
}

// Each restart raises generation, which ends USB handles opened before it. It also clears
// identify, secondary update mode and any partly filled program buffer.
void Unit::Impl::BeginRestart(bool intoBootLoader) {
    restarting = true;
    restartIntoBootLoader = intoBootLoader;
    backAtMs = platform::CurrentClock().NowMs() + unitSpec.restartDelayMs;
    ++generation;
    ++state.restarts;
    programFill = 0;
    state.identifying = false;
    state.secondaryUpdateMode = false;
    // With restartDelayMs 0 the restart completes here, before this call returns.
    Settle();
}

bool Unit::Impl::ApplicationValid() const {
    const uint32_t start = unitSpec.bootApplicationStart;
    const std::vector<uint8_t> head = flash.Read(start, kFlashHeadSize);
    const uint32_t size = le::Get32(head.data() + kHeadImageSize);
    // This refuses a size of 0, a size above kMaxImageSize, or an image that would run past the
    // end of the flash.
    if (size == 0 || size > kMaxImageSize || start + kFlashHeadSize + size > FlashEnd()) return false;
    const std::vector<uint8_t> data = flash.Read(start + static_cast<uint32_t>(kFlashHeadSize), size);
    return ImageChecksum(data.data(), data.size()) == le::Get32(head.data() + kHeadChecksum);
}

// Two bytes, little-endian. Unwritten flash gives 0xFFFF.
uint16_t Unit::Impl::HeadVersion() const {
    const uint32_t at = unitSpec.bootApplicationStart + static_cast<uint32_t>(kHeadVersionWord);
    return static_cast<uint16_t>(flash.Get(at) | (flash.Get(at + 1) << 8));
}

// In the boot loader, bit 15 is set over the version: 0x0311 becomes 0x8311.
uint16_t Unit::Impl::VersionWord() const {
    return state.inBootLoader ? static_cast<uint16_t>(0x8000u | (state.firmwareVersion & 0x7FFFu))
                              : state.firmwareVersion;
}

// When the system section is too small to hold the code, the copy kept in passwordFallback is
// used. The stored empty code reads as 0.
uint32_t Unit::Impl::PasswordCode() const {
    const uint8_t* system = SectionBytes(config, kEntrySystem, kSystemPassword + 4);
    const uint32_t code = system ? le::Get32(system + kSystemPassword) : passwordFallback;
    return code == kEmptyPasswordCode ? 0 : code;
}

// Code 0 is stored as kEmptyPasswordCode. The fallback is updated even when the record has room,
// so both copies stay equal.
void Unit::Impl::SetPasswordCode(uint32_t code) {
    const uint32_t stored = code == 0 ? kEmptyPasswordCode : code;
    if (uint8_t* system = SectionBytes(config, kEntrySystem, kSystemPassword + 4))
        le::Put32(system + kSystemPassword, stored);
    passwordFallback = stored;
}

// Keeps the full text for the info text and writes its first number into the ethernet section when
// that byte exists.
void Unit::Impl::SetGroup(const std::string& text) {
    group = text;
    if (uint8_t* ethernet = SectionBytes(config, kEntryEthernet, kEthernetGroup + 1))
        ethernet[kEthernetGroup] = static_cast<uint8_t>(ReadDecimal(FirstNumber(text)));
}

std::string Unit::Impl::InfoText() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Returns the first pair with this key, or nullptr.
    auto given = [&](const char* key) -> const std::string* {
        for (const auto& [k, v] : unitSpec.info)
            if (k == key) return &v;
        return nullptr;
    };
    pairs.emplace_back("PRODUCT", std::to_string(unitSpec.product));
    if (const std::string* mode = given("MODE")) pairs.emplace_back("MODE", *mode);
    // GROUP appears when the spec names it, even with an empty value, or when a group text has
    // been set since.
    if (given("GROUP") || !group.empty()) pairs.emplace_back("GROUP", group);
    pairs.emplace_back("FIRMWARE", VersionText(state.firmwareVersion));
    std::string name;
    if (const uint8_t* system = SectionBytes(config, kEntrySystem, kSystemName + 1)) {
        // The name is bounded by the section's size byte minus the one size byte and by the
        // 11-byte field. It stops at the first 0: a size byte of 30 gives room 11.
        const size_t room = std::min<size_t>(system[0] - kSystemName, kSystemNameLength);
        for (size_t i = 0; i < room && system[kSystemName + i] != 0; ++i)
            name.push_back(static_cast<char>(system[kSystemName + i]));
    } else if (const std::string* sysname = given("SYSNAME")) {
        name = *sysname;
    }
    // An empty SYSNAME pair is still sent when the spec names it.
    if (!name.empty() || given("SYSNAME")) pairs.emplace_back("SYSNAME", name);
    if (const std::string* dns = given("DNSNAME")) pairs.emplace_back("DNSNAME", *dns);
    // An IP from the spec wins over the assigned address. Without either, no IP pair is sent.
    if (const std::string* ip = given("IP"))
        pairs.emplace_back("IP", *ip);
    else if (address != 0)
        pairs.emplace_back("IP", platform::Ipv4Text(address));
    // Spec pairs with these keys are not repeated. PRODUCT and FIRMWARE given in the spec are
    // never sent, since those values come from the unit.
    static const char* const kPlaced[] = {"PRODUCT", "MODE", "GROUP", "FIRMWARE", "SYSNAME", "DNSNAME", "IP"};
    for (const auto& pair : unitSpec.info)
        if (std::none_of(std::begin(kPlaced), std::end(kPlaced), [&](const char* k) { return pair.first == k; }))
            pairs.push_back(pair);

    // Pairs are joined as key:value with ';' between them, for example "PRODUCT:64;FIRMWARE:3.17".
    // CheckUnitSpec refuses these separators inside pairs.
    std::string text;
    for (const auto& [key, value] : pairs) {
        if (!text.empty()) text += ';';
        text += key + ':' + value;
    }
    return text;
}

// Gives 0 when the configuration record has no such section.
uint16_t Unit::Impl::ConfigSection(size_t entry) const { return SectionAddressIn(config, RecordKind::Setup, entry); }

// Everything before the end of the section table is refused by WriteConfig, so a client cannot
// move or resize sections.
size_t Unit::Impl::WritableFrom() const { return TableSizeOffset(RecordKind::Setup) + setupLayout.tableSize; }

uint8_t Unit::Impl::WriteConfig(uint32_t address, const uint8_t* data, size_t length) {
    // The boot loader and writes into the table are refused before anything is copied.
    if (state.inBootLoader || address < WritableFrom()) return kStatusProtected;
    if (address + length > config.size()) return kStatusOutOfRange;
    std::copy_n(data, length, config.begin() + address);
    // A change after a profile was loaded marks that profile as modified, unless the write
    // sets the profile number itself.
    const uint16_t head = ConfigSection(kEntryHead);
    const uint32_t profileByte = head + static_cast<uint32_t>(kHeadProfile);
    const bool touchesProfileByte = address <= profileByte && profileByte < address + length;
    // Example: head byte 7 is 2, and a write elsewhere makes it 0x82. A write covering that byte
    // keeps what was written, and profile 0 is never marked.
    if (head != 0 && profileByte < config.size() && !touchesProfileByte) {
        const uint8_t active = config[profileByte] & 0x7F;
        if (active >= 1 && active <= kHighestProfile) config[profileByte] |= 0x80;
    }
    return kStatusOk;
}

uint8_t Unit::Impl::StoreProfile(uint8_t number) {
    // Profile numbers run from 1 to kHighestProfile. Profile 0 holds the factory settings and
    // cannot be overwritten here.
    if (!unitSpec.profiles || number < 1 || number > kHighestProfile) return kStatusBadArgument;
    if (state.inBootLoader) return kStatusProtected;
    // The number is set before the copy, so the stored record names itself and has no modified
    // bit.
    if (uint8_t* head = SectionBytes(config, kEntryHead, kHeadProfile + 1)) head[kHeadProfile] = number;
    profiles[number] = config;
    return kStatusOk;
}

uint8_t Unit::Impl::LoadProfile(uint8_t number) {
    // Unlike StoreProfile, this accepts 0 and restores the factory settings. Only numbers already
    // stored load.
    if (!unitSpec.profiles || number > kHighestProfile) return kStatusBadArgument;
    if (state.inBootLoader) return kStatusProtected;
    const auto it = profiles.find(number);
    if (it == profiles.end()) return kStatusBadArgument;
    // The password belongs to the unit, not to a profile.
    const uint32_t code = PasswordCode();
    config = it->second;
    SetPasswordCode(code);
    // The head byte is set to the loaded number, which clears any modified bit that the stored
    // copy carried.
    if (uint8_t* head = SectionBytes(config, kEntryHead, kHeadProfile + 1)) head[kHeadProfile] = number;
    return kStatusOk;
}

// The pointer stays inside `profiles` and is valid only while the map is not changed. Callers hold
// the mutex.
const std::vector<uint8_t>* Unit::Impl::ProfileRecord(uint8_t selector) const {
    const auto it = profiles.find(selector);
    return it == profiles.end() ? nullptr : &it->second;
}

bool Unit::Impl::Admit(Transport transport, uint8_t packetType, const uint8_t* bytes, size_t length) {
    // Every request is counted, dropped ones too. dropEveryNth 3 therefore drops requests 3, 6, 9
    // counted from UseFaults.
    ++requestCount;
    bool drop = faults.dropAll;
    // dropNext is used up only by requests that nothing else has dropped already.
    if (!drop && faults.dropNext > 0) {
        --faults.dropNext;
        drop = true;
    }
    if (!drop && faults.dropEveryNth != 0 && requestCount % faults.dropEveryNth == 0) drop = true;
    answerLost = false;
    // Draw consumes no random number at 0 percent. The sequence for a given seed therefore depends
    // only on the knobs that are set.
    if (!drop && transport == Transport::Udp && Draw(faults.lossPercent)) {
        // Half of the losses drop the request. The other half let the unit act and discard only
        // its answer in DisturbAnswers.
        if (Draw(50))
            drop = true;
        else
            answerLost = true;
    }
    // Dropped requests are logged too, with `dropped` set. HandleDatagram reads that flag to
    // decide whether held answers go out.
    if (log.size() >= kMaxLoggedRequests)
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(kMaxLoggedRequests / 2));
    log.push_back({transport, packetType, std::vector<uint8_t>(bytes, bytes + length), drop});
    return !drop;
}

// Starts every fault count over and drops any held answer. The same seed then repeats the same
// run.
void Unit::Impl::UseFaults(const Faults& given) {
    faults = given;
    requestCount = 0;
    parameterWrites = 0;
    random.seed(given.seed);
    heldAnswers.clear();
    answerLost = false;
}

// Uniform over 0..99, so 100 always hits and 0 never draws.
bool Unit::Impl::Draw(uint8_t percent) {
    if (percent == 0) return false;
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
}

void Unit::Impl::DisturbAnswers(Reply& reply) {
    std::vector<std::vector<uint8_t>> answers = std::move(reply.packets);
    // Answers held from an earlier request go out first, even when this request's own answer is
    // lost or empty.
    reply.packets = std::move(heldAnswers);
    heldAnswers.clear();
    if (answerLost || answers.empty()) return;
    // A stale answer is held back whole and sent before the answer to the next request that
    // reaches the unit.
    if (Draw(faults.stalePercent)) {
        heldAnswers = std::move(answers);
        return;
    }
    // One draw decides for all packets of this answer. Duplicates keep their order: a, a, b, b.
    const bool twice = Draw(faults.duplicatePercent);
    for (std::vector<uint8_t>& answer : answers) {
        if (twice) reply.packets.push_back(answer);
        reply.packets.push_back(std::move(answer));
    }
}

// ---------------------------------------------------------------------------------------

bool CheckUnitSpec(const UnitSpec& unitSpec, std::string& error) {
    // An unknown preset is accepted only when the spec brings both layouts of its own.
    LayoutPreset preset;
    const bool known = FindPreset(unitSpec.preset, preset);
    if (!known && !(unitSpec.setupLayout && unitSpec.statusLayout)) {
        error = "unknown preset \"" + unitSpec.preset + "\"";
        return false;
    }
    // Setup is checked first, so a size write that breaks the layout is reported against that
    // write.
    if (!CheckSetup(unitSpec, preset, error)) return false;
    const RecordLayout setup = SetupLayoutOf(unitSpec, preset);
    const RecordLayout& status = unitSpec.statusLayout ? *unitSpec.statusLayout : preset.status;
    std::string why;
    // CheckLayout is not reached when the kind is wrong, which leaves `why` empty. That is what
    // the fallback text is for.
    if (setup.kind != RecordKind::Setup || !CheckLayout(setup, why)) {
        error = "configuration layout: " + (why.empty() ? std::string("not a configuration layout") : why);
        return false;
    }
    if (status.kind != RecordKind::Status || !CheckLayout(status, why)) {
        error = "status layout: " + (why.empty() ? std::string("not a status layout") : why);
        return false;
    }
    if (unitSpec.firmware & 0x8000) {
        error = "firmware version must be below 0x8000 (bit 15 marks the boot loader)";
        return false;
    }
    const uint32_t start = unitSpec.bootApplicationStart;
    // The subtraction is unsigned: a start below its flash base wraps to a large value and is
    // refused. The limit leaves room for the head and the factory image.
    if (start - FlashBaseFor(start) >= kFlashSize - kFlashHeadSize - kInitialImageSize) {
        error = "boot application start must lie inside the 512 KiB flash (at 0 or at 0x100000)";
        return false;
    }
    for (const auto& [key, value] : unitSpec.info) {
        // ':' and ';' separate keys, values and pairs in InfoText, so they cannot appear inside a
        // pair.
        if (key.empty() || key.find_first_of(":;") != std::string::npos ||
            value.find_first_of(":;") != std::string::npos) {
            error = "info pair \"" + key + ":" + value + "\": keys must be non-empty and neither may hold ':' or ';'";
            return false;
        }
    }
    return true;
}

Unit::Unit(UnitSpec unitSpec) : impl_(std::make_unique<Impl>(std::move(unitSpec))) {}
// Used by Clone to wrap a copied Impl.
Unit::Unit(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Unit::~Unit() = default;

std::unique_ptr<Unit> Unit::Clone() const {
    // The copy is taken under the source's lock, so a concurrent request cannot change it halfway
    // through.
    std::lock_guard lock(impl_->mutex);
    return std::unique_ptr<Unit>(new Unit(std::make_unique<Impl>(*impl_)));
}

Reply Unit::HandleReport(const uint8_t* frame, size_t length) {
    std::lock_guard lock(impl_->mutex);
    impl_->Settle();
    Reply reply;
    // While restarting, a report is neither counted nor logged and gets no answer. USB answers get
    // the delay but no loss, duplicate or stale answers.
    if (impl_->restarting || !impl_->Admit(Transport::Usb, kPacketCommand, frame, length)) return reply;
    reply.packets = impl_->CommandFrame(frame, length, Transport::Usb);
    reply.delayMs = impl_->faults.delayMs;
    return reply;
}

Reply Unit::HandleDatagram(const uint8_t* datagram, size_t length) {
    std::lock_guard lock(impl_->mutex);
    impl_->Settle();
    if (impl_->restarting) return {};
    const uint64_t before = impl_->requestCount;
    // Whether the request passed Admit shows only in the change of requestCount, which is why it
    // was read before the call.
    Reply reply = impl_->Datagram(datagram, length);
    // Only a request that reached the unit (and was not lost on its way) sends what is held.
    const bool reached = impl_->requestCount != before && !impl_->log.empty() && !impl_->log.back().dropped;
    if (reached) impl_->DisturbAnswers(reply);
    return reply;
}

bool Unit::Present() {
    std::lock_guard lock(impl_->mutex);
    impl_->Settle();
    return !impl_->restarting;
}

uint32_t Unit::Generation() {
    std::lock_guard lock(impl_->mutex);
    impl_->Settle();
    return impl_->generation;
}

const UnitSpec& Unit::Spec() const { return impl_->unitSpec; }
std::array<uint8_t, 6> Unit::Mac() const { return impl_->unitSpec.mac; }

// Only the live record and the factory profile get the new address. Profiles 1 and up keep what
// they stored.
void Unit::SetAddress(uint32_t ipv4) {
    std::lock_guard lock(impl_->mutex);
    impl_->address = ipv4;
    // The unit's own address settings: static address, an 8-bit mask (loopback), no gateway.
    for (std::vector<uint8_t>* record : {&impl_->config, &impl_->profiles[0]}) {
        if (uint8_t* ethernet = SectionBytes(*record, kEntryEthernet, kEthernetGateway + 4)) {
            le::Put32(ethernet + kEthernetAddress, ipv4);
            le::Put32(ethernet + kEthernetMask, 0xFF000000u);
            le::Put32(ethernet + kEthernetGateway, 0);
        }
    }
}

uint32_t Unit::Address() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->address;
}

std::string Unit::InfoText() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->InfoText();
}

// This is a copy with derived fields filled in. firmwareVersion carries bit 15 in the boot loader.
UnitState Unit::State() {
    std::lock_guard lock(impl_->mutex);
    impl_->Settle();
    UnitState state = impl_->state;
    state.present = !impl_->restarting;
    state.firmwareVersion = impl_->VersionWord();
    state.group = impl_->group;
    state.passwordCode = impl_->PasswordCode();
    const uint16_t head = impl_->ConfigSection(0);
    // Reads head byte 7 raw, so a modified profile reports with bit 7 set, for example 0x82.
    state.activeProfile = head != 0 && head + 7u < impl_->config.size() ? impl_->config[head + 7u] : 0;
    return state;
}

std::vector<uint8_t> Unit::ConfigRecord() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->config;
}

std::vector<uint8_t> Unit::StatusRecord() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->status;
}

std::vector<uint8_t> Unit::StoredProfile(uint8_t number) const {
    std::lock_guard lock(impl_->mutex);
    const std::vector<uint8_t>* record = impl_->ProfileRecord(number);
    // An empty vector for a profile that was never stored.
    return record ? *record : std::vector<uint8_t>{};
}

// Unlike WriteConfig, this ignores the boot loader, the table protection and the profile modified
// bit.
bool Unit::SetConfigBytes(size_t entry, size_t offset, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(impl_->mutex);
    return PutIntoSection(impl_->config, RecordKind::Setup, entry, offset, bytes);
}

bool Unit::SetStatusBytes(size_t entry, size_t offset, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(impl_->mutex);
    return PutIntoSection(impl_->status, RecordKind::Status, entry, offset, bytes);
}

// Bytes never written read as 0xFF.
std::vector<uint8_t> Unit::ReadFlash(uint32_t address, size_t length) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->flash.Read(address, length);
}

std::vector<uint8_t> Unit::ReadSecondary(uint32_t address, size_t length) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->secondaryMemory.Read(address, length);
}

Faults Unit::GetFaults() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->faults;
}

// Restarts every fault count and the random sequence, and drops held answers.
void Unit::SetFaults(const Faults& faults) {
    std::lock_guard lock(impl_->mutex);
    impl_->UseFaults(faults);
}

// A copy of the log, including requests that a fault dropped.
std::vector<LoggedRequest> Unit::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void Unit::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

}  // namespace zbrv::sim
