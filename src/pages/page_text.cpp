// Address texts of the pages.
#include "pages/page_text.h"

#include <cstdio>
#include <cstring>

#include "platform/udp_socket.h"

namespace zbrv {

std::string IpText(uint32_t address) { return platform::Ipv4Text(address); }

// The fixed pattern is compared byte for byte before any formatting is done.
std::string MacText(const uint8_t mac[6]) {
    static constexpr uint8_t kFactoryPlaceholder[6] = {0x1E, 0x30, 0x6C, 0xA2, 0x45, 0x5E};
    if (std::memcmp(mac, kFactoryPlaceholder, 6) == 0) return "(Wrong address!)";
    // Six two-digit pairs and five dashes make 17 characters, 18 bytes with the terminator, inside
    // the 20 given.
    char text[20];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace zbrv
