// Intel HEX loader and binary file loader of the flash update file builder.
#include "firmware/hex_loader.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>

namespace zbrv {

namespace {

// Lines are taken as a C library would with an 80-byte buffer: at most 79 characters,
// up to and including the line feed.
constexpr size_t kMaxLine = 79;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `digits` hex digits from `pos`; -1 when they do not all parse.
int HexField(std::string_view line, size_t pos, size_t digits) {
    if (pos + digits > line.size()) return -1;
    int value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = HexDigit(line[pos + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

std::string Format(const char* format, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    // False at the end of the text.
    bool Next(std::string& line) {
        line.clear();
        while (pos_ < text_.size() && line.size() < kMaxLine) {
            char c = text_[pos_++];
            // Text mode: a carriage return before a line feed is not part of the line.
            if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') continue;
            line.push_back(c);
            if (c == '\n') break;
        }
        return !line.empty();
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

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
    LineReader reader(text);
    std::string line;
    uint32_t address = 0;
    for (;;) {
        if (!reader.Next(line)) {
            error += Format("Unerwartetes Ende der HEX Datei %s\n", path.c_str());
            return false;
        }
        if (line[0] != ':') error += "Doppelpunkt am Zeilenanfang fehlt: " + line;
        const int count = HexField(line, 1, 2);
        const int offset = HexField(line, 3, 4);
        const int type = HexField(line, 7, 2);
        int sum = count + ((offset >> 8) & 0xFF) + (offset & 0xFF) + type;
        const int dataBytes = count > 0 ? count : 0;
        size_t pos = 9;
        switch (type) {
            case 0:
                address = (address & 0xFFFF0000u) | (static_cast<uint32_t>(offset) & 0xFFFFu);
                for (int i = 0; i < dataBytes; ++i, pos += 2, ++address) {
                    const int value = HexField(line, pos, 2);
                    sum += value;
                    if (!image.InWindow(address)) {
                        image.skipped = true;
                        continue;
                    }
                    if (address < image.lowest) image.lowest = address;
                    if (address > image.highest) image.highest = address;
                    uint8_t& stored = image.At(address);
                    const auto byte = static_cast<uint8_t>(value);
                    if (stored == 0xFF || stored == byte) {
                        stored = byte;
                    } else if (options.merge && address < options.protectLimit) {
                        stored = byte;
                    } else {
                        error +=
                            Format("Die HEX-Dateien enthält unterschiedliche Daten:\n\t%s 0x%08x 0x%02x -> 0x%02x\n",
                                   path.c_str(), address, stored, byte);
                        return false;
                    }
                }
                break;
            case 1:
                return true;
            case 4: {
                uint32_t upper = 0;
                for (int i = 0; i < dataBytes; ++i, pos += 2) {
                    const int value = HexField(line, pos, 2);
                    sum += value;
                    upper = (upper << 8) | static_cast<uint8_t>(value);
                }
                address = ((upper & 0xFFFFu) << 16) | (address & 0xFFFFu);
                break;
            }
            case 5:
                for (int i = 0; i < dataBytes; ++i, pos += 2) sum += HexField(line, pos, 2);
                break;
            default:
                error += Format("Unbekanntes Typ-Feld in der HEX-Datei %d\n", type);
                return false;
        }
        if (((sum + HexField(line, pos, 2)) & 0xFF) != 0) {
            error += Format("Prüfsummenfehler in der HEX-Datei %s\n", path.c_str());
            return false;
        }
    }
}

bool LoadHexFile(const std::string& path, HexImage& image, const HexLoadOptions& options, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error += "HEX Datei kann nicht geöffnet werden: " + path + "\n";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadHexText(text, path, image, options, error);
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
