// Intel HEX loader and binary file loader of the flash update file builder.
#include "firmware/hex_loader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "platform/file_read.h"

namespace zbrv {

namespace {

// Lines are taken as a C library would with an 80-byte buffer: at most 79 characters,
// up to and including the line feed.
constexpr size_t kMaxLine = 79;
constexpr size_t kMaxRecordBytes = 255;

// The value of every character as a hex digit; -1 for a character that is none.
constexpr std::array<int8_t, 256> kHexValue = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
    return table;
}();

// One line: its characters without the line feed, and whether it ended with one. Fields
// that reach the line feed or beyond read as -1 alike, so the parser needs no terminator.
struct Line {
    std::string_view content;
    bool newline = false;
};

// Two hex digits from `pos`; -1 when they do not both parse or the line ends first.
int HexByte(std::string_view line, size_t pos) {
    if (pos + 2 > line.size()) return -1;
    const int high = kHexValue[static_cast<unsigned char>(line[pos])];
    const int low = kHexValue[static_cast<unsigned char>(line[pos + 1])];
    return (high | low) < 0 ? -1 : high * 16 + low;
}

int HexWord(std::string_view line, size_t pos) {
    const int high = HexByte(line, pos);
    const int low = HexByte(line, pos + 2);
    return (high | low) < 0 ? -1 : high * 256 + low;
}

std::string Format(const char* format, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Walks the text line by line without copying; only a line with a lone carriage return or
// one longer than the line buffer is assembled character by character.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // False at the end of the text. The line stays valid until the next call.
    bool Next(Line& line) {
        if (pos_ >= text_.size()) return false;
        const char* at = text_.data() + pos_;
        const size_t window = std::min(text_.size() - pos_, kMaxLine + 1);
        if (const void* found = std::memchr(at, '\n', window)) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(found) - at);
            // Text mode: a carriage return before the line feed is not part of the line.
            const size_t content = length > 0 && at[length - 1] == '\r' ? length - 1 : length;
            if (content < kMaxLine && std::memchr(at, '\r', content) == nullptr) {
                line = {std::string_view(at, content), true};
                pos_ += length + 1;
                return true;
            }
        }
        return Assemble(line);
    }

private:
    bool Assemble(Line& line) {
        size_t count = 0;
        bool newline = false;
        while (pos_ < text_.size() && count < kMaxLine) {
            const char c = text_[pos_++];
            if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') continue;
            if (c == '\n') {
                newline = true;
                break;
            }
            scratch_[count++] = c;
        }
        line = {std::string_view(scratch_.data(), count), newline};
        return count > 0 || newline;
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::array<char, kMaxLine> scratch_{};
};

// Stores one data record's bytes from `address` on; false with the message on a byte that
// differs from one already stored.
bool StoreData(const uint8_t* bytes, uint32_t count, uint32_t& address, const std::string& path, HexImage& image,
               const HexLoadOptions& options, std::string& error) {
    auto refuse = [&](uint32_t at, uint8_t stored, uint8_t byte) {
        error += Format("Die HEX-Dateien enthält unterschiedliche Daten:\n\t%s 0x%08x 0x%02x -> 0x%02x\n", path.c_str(),
                        at, stored, byte);
        return false;
    };
    auto mayReplace = [&](uint32_t at, uint8_t stored, uint8_t byte) {
        return stored == 0xFF || stored == byte || (options.merge && at < options.protectLimit);
    };
    if (count == 0) return true;
    const uint32_t last = address + (count - 1);
    if (last >= address && image.InWindow(address) && image.InWindow(last)) {
        // The whole record lies inside the window.
        uint8_t* stored = &image.At(address);
        image.lowest = std::min(image.lowest, address);
        for (uint32_t i = 0; i < count; ++i) {
            if (!mayReplace(address + i, stored[i], bytes[i])) {
                image.highest = std::max(image.highest, address + i);
                return refuse(address + i, stored[i], bytes[i]);
            }
            stored[i] = bytes[i];
        }
        image.highest = std::max(image.highest, last);
        address += count;
        return true;
    }
    for (uint32_t i = 0; i < count; ++i, ++address) {
        if (!image.InWindow(address)) {
            image.skipped = true;
            continue;
        }
        image.lowest = std::min(image.lowest, address);
        image.highest = std::max(image.highest, address);
        uint8_t& stored = image.At(address);
        if (!mayReplace(address, stored, bytes[i])) return refuse(address, stored, bytes[i]);
        stored = bytes[i];
    }
    return true;
}

}  // namespace

std::unique_ptr<HexImage> HexImage::Create(uint32_t base) {
    std::unique_ptr<HexImage> image(new (std::nothrow) HexImage(base));
    if (!image) return nullptr;
    image->bytes_.reset(new (std::nothrow) uint8_t[kHexBufferSize]);
    if (!image->bytes_) return nullptr;
    std::fill_n(image->bytes_.get(), kHexBufferSize, uint8_t{0xFF});
    return image;
}

bool LoadHexText(std::string_view text, const std::string& path, HexImage& image, const HexLoadOptions& options,
                 std::string& error) {
    LineCursor cursor(text);
    Line line;
    uint32_t address = 0;
    std::array<uint8_t, kMaxRecordBytes> bytes{};
    for (;;) {
        if (!cursor.Next(line)) {
            error += Format("Unerwartetes Ende der HEX Datei %s\n", path.c_str());
            return false;
        }
        const std::string_view content = line.content;
        if (content.empty() || content[0] != ':') {
            error += "Doppelpunkt am Zeilenanfang fehlt: ";
            error += content;
            if (line.newline) error += '\n';
        }
        const int count = HexByte(content, 1);
        const int offset = HexWord(content, 3);
        const int type = HexByte(content, 7);
        if (type == 1) return true;  // the end record's checksum is not checked
        if (type != 0 && type != 4 && type != 5) {
            error += Format("Unbekanntes Typ-Feld in der HEX-Datei %d\n", type);
            return false;
        }
        // A field that does not parse reads as -1, in the sum too.
        int sum = count + ((offset >> 8) & 0xFF) + (offset & 0xFF) + type;
        const uint32_t dataBytes = count > 0 ? static_cast<uint32_t>(count) : 0;
        size_t pos = 9;
        for (uint32_t i = 0; i < dataBytes; ++i, pos += 2) {
            const int value = HexByte(content, pos);
            sum += value;
            bytes[i] = static_cast<uint8_t>(value);
        }
        if (type == 0) {
            address = (address & 0xFFFF0000u) | (static_cast<uint32_t>(offset) & 0xFFFFu);
            if (!StoreData(bytes.data(), dataBytes, address, path, image, options, error)) return false;
        } else if (type == 4) {
            uint32_t upper = 0;
            for (uint32_t i = 0; i < dataBytes; ++i) upper = (upper << 8) | bytes[i];
            address = ((upper & 0xFFFFu) << 16) | (address & 0xFFFFu);
        }
        if (((sum + HexByte(content, pos)) & 0xFF) != 0) {
            error += Format("Prüfsummenfehler in der HEX-Datei %s\n", path.c_str());
            return false;
        }
    }
}

bool ReadHexFile(const std::string& path, std::string& text, std::string& error) {
    // A read that fails ends the text, as a stream would.
    if (platform::ReadWholeFile(path, text) == platform::FileRead::NotOpened) {
        error += "HEX Datei kann nicht geöffnet werden: " + path + "\n";
        return false;
    }
    return true;
}

bool LoadHexFile(const std::string& path, HexImage& image, const HexLoadOptions& options, std::string& error) {
    std::string text;
    return ReadHexFile(path, text, error) && LoadHexText(text, path, image, options, error);
}

bool LoadBinFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error += "BIN Datei kann nicht geöffnet werden:\n" + path;
        return false;
    }
    const std::streamoff size = in.tellg();
    in.seekg(0);
    data.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
    if (size < 0 || !in.read(reinterpret_cast<char*>(data.data()), size) || in.gcount() != size) {
        error += "BIN Datei kann nicht vollständig gelesen werden:\n" + path;
        return false;
    }
    return true;
}

}  // namespace zbrv
