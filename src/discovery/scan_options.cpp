// Scan options: stored values, the chunked host list and the port rule.
#include "discovery/scan_options.h"

#include <cctype>
#include <string_view>

#include "platform/settings.h"

namespace zbrv {
namespace {

// Same section name as kManualHostsSection of the refresh, so the dialog and the refresh read and
// write the same values.
constexpr const char* kSection = "Manual Hosts";
// A registry value of the original store held at most this many characters per chunk.
constexpr size_t kChunkLimit = 259;
// Bounds reading only: ReadHostListForDialog reads at most "Hosts0".."Hosts9", and ReadHostText in
// the refresh also stops after ten values.
constexpr int kMaxChunks = 10;

std::string ChunkKey(int index) { return "Hosts" + std::to_string(index); }

// The cast to unsigned char keeps std::isspace defined for bytes above 127; a text of white space
// alone gives an empty string.
std::string TrimRight(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(0, end));
}

std::string TrimBoth(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    return TrimRight(text.substr(begin));
}

// Always yields at least one part: empty text gives one empty part, and "a\n\nb;" split at '\n'
// gives "a", "" and "b;", so callers drop empty parts themselves.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

// Linear search of the section's key list; StoreHostList asks it once per stale chunk.
bool KeyExists(platform::Settings& settings, const std::string& key) {
    for (const std::string& present : settings.Keys(kSection))
        if (present == key) return true;
    return false;
}

}  // namespace

// The defaults 1, 1, 0 match the ScanOptions member defaults, so a missing value reads as an unset
// dialog would show it. The stored ";"-joined chunks come back as one "\n"-joined edit text.
ScanOptions LoadScanOptions(platform::Settings& settings, bool recover) {
    ScanOptions options;
    options.scanUsb = settings.GetInt(kSection, "ScanUsb", 1) != 0;
    options.doBroadcast = settings.GetInt(kSection, "DoBroadcast", 1) != 0;
    options.useList = settings.GetInt(kSection, "UseList", 0) != 0;
    options.recover = recover;
    std::string text;
    for (const std::string& line : ReadHostListForDialog(settings)) {
        if (!text.empty()) text += "\n";
        text += line;
    }
    options.hostText = text;
    return options;
}

void StoreScanOptions(platform::Settings& settings, const ScanOptions& options) {
    settings.SetInt(kSection, "ScanUsb", options.scanUsb ? 1 : 0);
    settings.SetInt(kSection, "DoBroadcast", options.doBroadcast ? 1 : 0);
    settings.SetInt(kSection, "UseList", options.useList ? 1 : 0);
    StoreHostList(settings, CleanHostLines(options.hostText));
}

// Nothing changes while any box is still checked. Example: with USB just cleared and Broadcast and
// List both off, doBroadcast is set and Broadcast is returned; clearing Broadcast or List last
// sets scanUsb instead.
ScanBox KeepOneScanChecked(ScanOptions& options, ScanBox unchecked) {
    if (options.scanUsb || options.doBroadcast || options.useList) return unchecked;
    if (unchecked == ScanBox::Usb) {
        options.doBroadcast = true;
        return ScanBox::Broadcast;
    }
    options.scanUsb = true;
    return ScanBox::Usb;
}

// Only lines whose first character is '#' count as comments; a line without a colon has no port to
// check. The first colon is taken, so "host:80" gives port text "80".
bool CheckHostPorts(const std::string& hostText, std::string& error) {
    for (const std::string& raw : Split(hostText, '\n')) {
        const std::string line = TrimRight(raw);
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string port = TrimBoth(std::string_view(line).substr(colon + 1));
        if (port.empty()) continue;
        // The number as far as it reads, for the message; anything but digits is refused.
        long long number = 0;
        bool digitsOnly = true;
        // A sign makes the port invalid, but the digits after it still give the number shown:
        // "+80" yields "Port 80 is invalid", "-5" yields "Port -5 is invalid".
        size_t i = port[0] == '+' || port[0] == '-' ? 1 : 0;
        const bool negative = port[0] == '-';
        if (i == 1) digitsOnly = false;
        for (; i < port.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(port[i]))) {
                digitsOnly = false;
                break;
            }
            // Accumulation stops once the value reaches 10^10, so it stays below about 10^11 and
            // cannot overflow; "80a" stops at 'a' with 80 and is refused.
            if (number < 10'000'000'000LL) number = number * 10 + (port[i] - '0');
        }
        if (negative) number = -number;
        if (!digitsOnly || number < 1 || number > 65535) {
            error = "Port " + std::to_string(number) + " is invalid";
            return false;
        }
    }
    error.clear();
    return true;
}

std::vector<std::string> CleanHostLines(const std::string& hostText) {
    std::vector<std::string> lines;
    for (const std::string& raw : Split(hostText, '\n')) {
        std::string line = TrimRight(raw);
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// Both host texts are trimmed at both ends, so an added trailing newline is no change, while any
// edit inside the text is one. `recover` is compared too though it is never stored.
bool ScanOptionsChanged(const ScanOptions& before, const ScanOptions& after) {
    return before.scanUsb != after.scanUsb || before.doBroadcast != after.doBroadcast ||
           before.useList != after.useList || before.recover != after.recover ||
           TrimBoth(before.hostText) != TrimBoth(after.hostText);
}

// With an empty list one empty "Hosts0" is written and every later chunk is removed.
void StoreHostList(platform::Settings& settings, const std::vector<std::string>& lines) {
    int index = 0;
    std::string chunk;
    for (size_t i = 0; i < lines.size(); ++i) {
        // A chunk is written before the line that would carry it past the limit; a chunk
        // never stays empty, so a very long line gets one of its own.
        if (!chunk.empty() && chunk.size() + lines[i].size() > kChunkLimit) {
            settings.SetString(kSection, ChunkKey(index++), chunk);
            chunk.clear();
        }
        chunk += lines[i];
        // Every line but the last is followed by ";", so a chunk that ends in ";" marks that
        // another chunk follows; ReadHostListForDialog relies on this.
        if (i + 1 < lines.size()) chunk += ";";
    }
    settings.SetString(kSection, ChunkKey(index++), chunk);
    while (KeyExists(settings, ChunkKey(index))) settings.Remove(kSection, ChunkKey(index++));
}

std::vector<std::string> ReadHostListForDialog(platform::Settings& settings) {
    std::string text = settings.GetString(kSection, ChunkKey(0), "");
    // Reading continues only while the text so far ends in ";", unlike ReadHostText, which
    // continues until it meets an empty value.
    for (int read = 1; read < kMaxChunks && !text.empty() && text.back() == ';'; ++read)
        text += settings.GetString(kSection, ChunkKey(read), "");
    std::vector<std::string> lines;
    for (std::string& line : Split(text, ';'))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

const std::string& ScanInstructionsText() {
    // Built once on first call; C++ guarantees the static is initialised only once even when
    // called from several threads.
    static const std::string text = [] {
        const std::string rule(61, '-');
        const std::string indent(5, ' ');
        const std::vector<std::string> lines{
            "Instructions",
            "",
            "Option \"Scan for local devices\":",
            indent + "Scan for devices in the local subnet",
            indent + "via UDP broadcast on port 8051",
            rule,
            "Option \"Scan for these devices\":",
            indent + "Poll devices from the list via UDP",
            indent + "on port 8051 or on the given port",
            "",
            "Rules:",
            indent + "One host per line",
            indent + "Optional port numbers allowed",
            indent + "DNS names allowed",
            indent + "#Use '#' at line start for comments.",
            "",
            "Examples:",
            indent + "192.168.1.50",
            indent + "192.168.1.51:8052",
            indent + "# Examples with DNS names:",
            indent + "clock-studio1.example.com",
            indent + "clock-studio2.example.com:8052",
            rule,
            "Option \"Recover misconfigured modules\":",
            indent + "Enable this checkbox if you ran into",
            indent + "an invalid Ethernet configuration.",
            indent + "Upon refresh, the config program will",
            indent + "attempt to regain access by sending",
            indent + "special scan commands.",
        };
        std::string joined;
        for (const std::string& line : lines) joined += line + "\r\n";
        return joined;
    }();
    return text;
}

}  // namespace zbrv
