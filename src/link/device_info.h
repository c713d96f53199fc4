// The record of one LAN unit (its last info answer, address texts and flags), the password
// code that every datagram carries, and the scrambling of info texts and text commands.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/datagram.h"

namespace zbrv {

// One unit found on the LAN, or the LAN unit chosen for a connection. A value type.
struct DeviceInfo {
    std::string infoText;          // decoded KEY:VALUE pairs
    std::string hostText;          // the listed host it was probed from ("name[:port]"), empty if found by broadcast
    std::string ipText;            // sender address of the answer, dotted
    bool reachByBroadcast = true;  // false when it answered only the 01-FF recovery probe
    bool scrambled = false;        // the info text arrived scrambled; text commands must be scrambled too
    DatagramHeader header{};       // the answer's header: sender MAC, mode, packet type
    bool isProtected = false;      // the answer's packet type was 8
    uint32_t refusedCode = 0;      // when protected: the password code the info request carried
    uint32_t infoCode = 0;         // the password code the info request of this record carried

    // Filled by the whole-record reads of the Ethernet link: the Setup image built from the
    // last configuration record, the Status image, and the raw record as the unit sent it.
    std::vector<uint8_t> setupImage;
    std::vector<uint8_t> statusImage;
    std::vector<uint8_t> rawRecord;

    void Reset();
    // Fills the record from one received datagram; shorter than kShortestAnswer leaves it reset.
    void ParseAnswer(const uint8_t* bytes, size_t length);

    // Sets infoText and reads its pairs once, for the lookups that follow.
    void SetInfoText(std::string text);
    // Value of `key` (case-insensitive) in the info text, or empty. The first pair of
    // exactly KEY:VALUE with that key counts.
    std::string Info(std::string_view key) const;
    // "%02X" x 6, or "0" for an all-zero MAC.
    std::string MacText() const;
    bool HasMac() const;
    // hostText, else ipText, else the info key IP as a dotted address.
    std::string AddressText() const;
    void CopyMac(uint8_t out[6]) const;
    MacAddress Mac() const;
    uint8_t ModeByte() const { return header[kSenderModeAt]; }
    uint8_t PacketType() const { return PacketTypeOf(header.data()); }

    bool SameUnit(const DeviceInfo& other) const;
    // List order: by MAC text when both have one, else by address text.
    bool Less(const DeviceInfo& other) const;
    // FIRMWARE "major.minor" as major * 256 + minor; 0 when it is not two numbers.
    int FirmwareVersion() const;
    // GROUP as a list of numbers.
    std::vector<int> GroupList() const;

private:
    // One KEY:VALUE pair of indexedText_, by positions, so that a copied record keeps a
    // valid index.
    struct InfoPair {
        size_t keyAt;
        size_t keyLength;
        size_t valueAt;
        size_t valueLength;
    };
    // The text the pairs were read from. infoText is assigned directly in places; while it
    // differs from this text, lookups read infoText itself.
    std::string indexedText_;
    // The first pair of every key, ordered by the key in lower case.
    std::vector<InfoPair> infoPairs_;
};

// The 32-bit hash of a password text that datagrams carry; 0 for an empty text.
uint32_t PasswordCode(std::string_view text);

// Running-key substitution over the units' 69-character alphabet. An empty key means the
// units' own key (platform::ScrambleKey()).
std::string Scramble(std::string_view text, std::string_view key = {});
std::string Unscramble(std::string_view text, std::string_view key = {});

// The password code sent in bytes 18..21 of every datagram; 0 while no password is set.
uint32_t GlobalPasswordCode();
void SetGlobalPasswordCode(uint32_t code);

// Reads a decimal number the way the units' texts are read: leading blanks, an optional
// sign, then digits up to the first other character; 0 when there are none.
int ReadDecimal(std::string_view text);
// Splits at every `separator`, keeping empty parts ("a;;b" gives three parts).
std::vector<std::string_view> SplitText(std::string_view text, char separator);

}  // namespace zbrv
