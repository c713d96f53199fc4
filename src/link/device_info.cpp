// The LAN unit record: reading info answers and texts, password code and scrambling.
#include "link/device_info.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/udp_socket.h"
#include "platform/unit_secrets.h"

namespace zbrv {

namespace {

// Shared password code, read through GlobalPasswordCode and written through SetGlobalPasswordCode;
// it is atomic so that a reader on another thread always sees a whole value.
std::atomic<uint32_t> g_passwordCode{0};

// The units' scrambling alphabet; index 0 is the blank.
constexpr std::string_view kAlphabet = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.:;,+-";
// Mod and the index table both depend on this size, so adding or removing a character changes the
// result of every shift.
static_assert(kAlphabet.size() == 69);
constexpr int kAlphabetSize = static_cast<int>(kAlphabet.size());

// Every byte's place in the alphabet, or -1; looked up once per character of every
// scrambled text.
constexpr std::array<int8_t, 256> kAlphabetIndex = [] {
    // The table starts at -1 for every byte, so any byte outside the alphabet reads -1, and
    // Scramble and Unscramble leave that byte unchanged.
    std::array<int8_t, 256> index{};
    index.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        index[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return index;
}();

// The cast to unsigned char makes bytes above 127 look up entries 128..255 instead of a negative
// position.
int AlphabetIndex(char c) { return kAlphabetIndex[static_cast<unsigned char>(c)]; }

// The result is always in 0..68, even for a negative value, because C++ % keeps the dividend's
// sign: Mod(-3) is -3 + 69 = 66.
int Mod(int value) {
    const int r = value % kAlphabetSize;
    return r < 0 ? r + kAlphabetSize : r;
}

// Bytes above 127 count as negative whether plain char is signed or not; PasswordCode reads bytes
// the same way.
int Signed8(char c) { return static_cast<int>(static_cast<signed char>(c)); }

// Shift moves alphabet position `index` forward by the wrapped signed sum of a and b, and Unshift
// moves it back by the same amount, so Unshift undoes Shift when both get the same a and b.
char Shift(int index, char a, char b) { return kAlphabet[Mod(index + Mod(Signed8(a) + Signed8(b)))]; }
char Unshift(int index, char a, char b) { return kAlphabet[Mod(index - Mod(Signed8(a) + Signed8(b)))]; }

// An explicit key wins; otherwise the platform's key is used, and the built-in default only when
// that is empty too.
std::string KeyOrDefault(std::string_view key) {
    if (!key.empty()) return std::string(key);
    std::string units = platform::ScrambleKey();
    return units.empty() ? std::string(platform::kDefaultScrambleKey) : units;
}

}  // namespace

// The parts are views into `text` and stay valid only while it lives; an empty text gives one
// empty part, and "a;" gives "a" and an empty last part.
std::vector<std::string_view> SplitText(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (;;) {
        const size_t at = text.find(separator, begin);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(begin));
            return parts;
        }
        parts.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
}

namespace {

int LowerCase(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// The sizes are compared first because std::equal with three iterators reads b only as far as a's
// length.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerCase(x) == LowerCase(y); });
}

// Orders keys by their lower-case spelling; equal under it exactly when EqualNoCase holds.
bool LessNoCase(std::string_view a, std::string_view b) {
    // It folds case the same way as EqualNoCase, so the sorted index and its lookups agree on
    // which keys match.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerCase(x) < LowerCase(y); });
}

// Calls `visit(key, value, keyAt, valueAt)` for every pair of `text` that is exactly
// KEY:VALUE (no second colon), in order.
template <typename Visit>
void ForEachInfoPair(std::string_view text, Visit&& visit) {
    // Pieces are split at every semicolon, and a piece with no colon or with two, such as "A:1:2",
    // is skipped. keyAt and valueAt are offsets into `text`, and a visit that returns true stops
    // the walk.
    size_t begin = 0;
    for (;;) {
        const size_t semicolon = text.find(';', begin);
        const size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
        const std::string_view pair = text.substr(begin, end - begin);
        const size_t colon = pair.find(':');
        if (colon != std::string_view::npos && pair.find(':', colon + 1) == std::string_view::npos) {
            if (visit(pair.substr(0, colon), pair.substr(colon + 1), begin, begin + colon + 1)) return;
        }
        // The last piece has no semicolon after it, so the walk ends once that piece has been
        // visited.
        if (semicolon == std::string_view::npos) return;
        begin = semicolon + 1;
    }
}

}  // namespace

// Example: " -42x" skips the blank, takes the sign, reads 42, stops at 'x' and gives -42; "" or
// "-" gives 0.
int ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // The value is clamped after each digit in a long long, so a long run of digits cannot
        // overflow; a clamped negative value becomes -INT_MAX.
        if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

// Assigning a fresh record clears every field, including the private index and the image vectors.
void DeviceInfo::Reset() { *this = DeviceInfo{}; }

void DeviceInfo::ParseAnswer(const uint8_t* bytes, size_t length) {
    Reset();
    // A null pointer or a datagram shorter than kShortestAnswer leaves the record reset.
    if (bytes == nullptr || length < kShortestAnswer) return;
    // The header length is a little-endian 16-bit value: the bytes 0x20 0x00 give 32.
    const size_t headerLength =
        static_cast<size_t>(bytes[kHeaderLengthAt]) | (static_cast<size_t>(bytes[kHeaderLengthAt + 1]) << 8);
    // The copy is clipped both to the header field and to the datagram, so a declared length
    // larger than either cannot read or write past them.
    std::memcpy(header.data(), bytes, std::min({headerLength, header.size(), length}));
    // A datagram that ends inside the header carries no text, and infoText stays empty.
    if (length <= headerLength) return;
    // The text ends at the datagram's end or at a NUL, whichever comes first.
    const char* text = reinterpret_cast<const char*>(bytes + headerLength);
    const size_t textLength = strnlen(text, length - headerLength);
    const std::string_view body(text, textLength);
    // An "E;" or "e;" prefix marks a scrambled body; the rest is unscrambled with the units' key
    // before it is indexed.
    if (body.size() >= 2 && (body[0] == 'E' || body[0] == 'e') && body[1] == ';') {
        scrambled = true;
        SetInfoText(Unscramble(body.substr(2)));
    } else {
        SetInfoText(std::string(body));
    }
}

void DeviceInfo::SetInfoText(std::string text) {
    infoText = std::move(text);
    // The index is built over this copy rather than over infoText, so Info can tell, by comparing
    // the two, whether infoText was assigned after indexing.
    indexedText_ = infoText;
    infoPairs_.clear();
    const std::string_view indexed = indexedText_;
    ForEachInfoPair(indexed, [&](std::string_view key, std::string_view value, size_t keyAt, size_t valueAt) {
        // Only offsets and lengths are stored; views into the text would dangle once the record is
        // copied or moved.
        infoPairs_.push_back({keyAt, key.size(), valueAt, value.size()});
        return false;
    });
    const auto keyOf = [&](const InfoPair& pair) { return indexed.substr(pair.keyAt, pair.keyLength); };
    // Stable, so that of equal keys the first pair stays in front and is the one kept.
    std::stable_sort(infoPairs_.begin(), infoPairs_.end(),
                     [&](const InfoPair& a, const InfoPair& b) { return LessNoCase(keyOf(a), keyOf(b)); });
    infoPairs_.erase(std::unique(infoPairs_.begin(), infoPairs_.end(),
                                 [&](const InfoPair& a, const InfoPair& b) { return EqualNoCase(keyOf(a), keyOf(b)); }),
                     infoPairs_.end());
}

std::string DeviceInfo::Info(std::string_view key) const {
    // A binary search over the index is used while infoText still equals the indexed text;
    // otherwise a linear walk over infoText stops at the first matching pair.
    if (infoText == indexedText_) {
        const std::string_view indexed = indexedText_;
        const auto at = std::lower_bound(infoPairs_.begin(), infoPairs_.end(), key, [&](const InfoPair& pair, auto k) {
            return LessNoCase(indexed.substr(pair.keyAt, pair.keyLength), k);
        });
        // lower_bound gives the first key not below `key`; it is a match only if it is equal under
        // case folding, otherwise the key is absent.
        if (at == infoPairs_.end() || !EqualNoCase(indexed.substr(at->keyAt, at->keyLength), key)) return {};
        return std::string(indexed.substr(at->valueAt, at->valueLength));
    }
    std::string found;
    ForEachInfoPair(infoText, [&](std::string_view pairKey, std::string_view value, size_t, size_t) {
        if (!EqualNoCase(pairKey, key)) return false;
        found = std::string(value);
        return true;
    });
    return found;
}

std::string DeviceInfo::MacText() const {
    // An all-zero MAC counts as no MAC.
    if (!HasMac()) return "0";
    const MacAddress mac = Mac();
    // The buffer holds twelve hex digits plus the terminating NUL.
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

bool DeviceInfo::HasMac() const {
    const MacAddress mac = Mac();
    return std::any_of(mac.begin(), mac.end(), [](uint8_t b) { return b != 0; });
}

std::string DeviceInfo::AddressText() const {
    if (!hostText.empty()) return hostText;
    if (!ipText.empty()) return ipText;
    // A unit that names no valid own address has no address text: an unparsable IP value
    // must never turn into the limited broadcast address.
    uint32_t address = 0;
    if (!platform::ParseIpv4(Info("IP"), address)) return {};
    return platform::Ipv4Text(address);
}

void DeviceInfo::CopyMac(uint8_t out[6]) const { std::memcpy(out, header.data() + kSenderMacAt, kMacSize); }

MacAddress DeviceInfo::Mac() const { return SenderMacOf(header.data()); }

bool DeviceInfo::SameUnit(const DeviceInfo& other) const {
    // MACs decide only when both records have one; otherwise the address texts are compared.
    if (HasMac() && other.HasMac()) return Mac() == other.Mac();
    return AddressText() == other.AddressText();
}

bool DeviceInfo::Less(const DeviceInfo& other) const {
    // Both texts are twelve upper-case hex digits here, so string order equals numeric MAC order.
    if (HasMac() && other.HasMac()) return MacText() < other.MacText();
    return AddressText() < other.AddressText();
}

int DeviceInfo::FirmwareVersion() const {
    const std::string value = Info("FIRMWARE");
    // Example: "2.15" gives 2 * 256 + 15 = 527; "2", "2.15.1" or an empty value gives 0.
    const std::vector<std::string_view> parts = SplitText(value, '.');
    if (parts.size() != 2) return 0;
    return ReadDecimal(parts[0]) * 256 + ReadDecimal(parts[1]);
}

std::vector<int> DeviceInfo::GroupList() const {
    std::vector<int> groups;
    const std::string value = Info("GROUP");
    if (value.empty()) return groups;
    // Empty parts are skipped, so "1,,3" gives {1, 3}; the other parts go through ReadDecimal, so
    // " 7x" gives 7.
    for (std::string_view part : SplitText(value, ','))
        if (!part.empty()) groups.push_back(ReadDecimal(part));
    return groups;
}

uint32_t PasswordCode(std::string_view text) {
    uint32_t code = 0;
    // A multiply-and-add over the signed bytes that wraps modulo 2^32: "A" gives 65, and "AB"
    // gives 65 * 65599 + 66 = 4264001.
    for (char c : text) code = code * 65599u + static_cast<uint32_t>(Signed8(c));
    return code;
}

std::string Scramble(std::string_view text, std::string_view key) {
    const std::string k = KeyOrDefault(key);
    std::string out(text);
    // Each character is shifted by the previous scrambled character and by the key character at
    // its own position; the chain starts from 0.
    char previous = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const int index = AlphabetIndex(out[i]);
        // A character outside the alphabet stays as it is and leaves `previous` untouched, but it
        // still advances the key position.
        if (index < 0) continue;
        out[i] = Shift(index, previous, k[i % k.size()]);
        previous = out[i];
    }
    // A second pass shifts the first character again by the last scrambled character, so the first
    // character depends on the end of the text too.
    if (!out.empty()) {
        const int first = AlphabetIndex(out[0]);
        if (first >= 0) out[0] = Shift(first, out.back(), k[(out.size() - 1) % k.size()]);
    }
    return out;
}

std::string Unscramble(std::string_view text, std::string_view key) {
    const std::string k = KeyOrDefault(key);
    std::string in(text);
    // The wrap-around step is undone first because it used the last scrambled character, which is
    // still intact at this point.
    if (!in.empty()) {
        const int first = AlphabetIndex(in[0]);
        if (first >= 0) in[0] = Unshift(first, in.back(), k[(in.size() - 1) % k.size()]);
    }
    // The results go to `out` while `in` keeps the scrambled characters, because each step needs
    // the previous scrambled character, not the restored one.
    std::string out = in;
    char previous = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const int index = AlphabetIndex(in[i]);
        if (index < 0) continue;
        out[i] = Unshift(index, previous, k[i % k.size()]);
        previous = in[i];
    }
    return out;
}

uint32_t GlobalPasswordCode() { return g_passwordCode.load(); }
void SetGlobalPasswordCode(uint32_t code) { g_passwordCode.store(code); }

}  // namespace zbrv
