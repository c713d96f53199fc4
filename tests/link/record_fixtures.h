// Default records in the program's layout and unit records of other shapes, for the
// record mapping tests. Built here so that the link tests need nothing from the model.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace zbrv::test {

struct SectionPlace {
    uint16_t entryAt;   // offset of the table entry
    uint16_t offset;    // place in the record
    uint16_t capacity;  // size field value
    bool wide = false;
};

// The 2013-byte configuration layout (entries without a section are 0).
inline const std::vector<SectionPlace>& SetupPlaces() {
    static const std::vector<SectionPlace> places{
        {7, 53, 30},    {9, 1951, 7},         {11, 1716, 24}, {13, 1958, 8},  {15, 1742, 209},
        {17, 1740, 2},  {19, 800, 655, true}, {21, 83, 34},   {23, 507, 7},   {25, 514, 161},
        {27, 777, 19},  {29, 796, 4},         {33, 117, 48},  {35, 1455, 52}, {37, 1507, 35},
        {43, 165, 151}, {45, 1542, 146},      {47, 1688, 28}, {49, 316, 191}, {51, 675, 102}};
    return places;
}

inline const std::vector<SectionPlace>& StatusPlaces() {
    static const std::vector<SectionPlace> places{
        {4, 52, 12},   {6, 952, 8},    {8, 942, 8},    {16, 938, 4},   {18, 64, 68},   {20, 132, 8}, {22, 140, 122},
        {24, 336, 20}, {26, 356, 108}, {28, 464, 157}, {32, 628, 136}, {36, 764, 172}, {44, 936, 1}, {48, 262, 74}};
    return places;
}

inline void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// A default record: sizes at their places, every other byte `fill`.
inline std::vector<uint8_t> DefaultRecord(bool status, uint8_t fill = 0xD0) {
    std::vector<uint8_t> record(status ? 960 : 2013, fill);
    const size_t size1 = status ? 0 : 4;
    const size_t table = status ? 2 : 6;
    PutU16(record, size1, static_cast<uint16_t>(record.size()));
    record[table] = status ? 48 : 47;
    for (size_t at = table + 1; at < (status ? 50u : 53u); ++at) record[at] = 0;
    for (const SectionPlace& place : status ? StatusPlaces() : SetupPlaces()) {
        PutU16(record, place.entryAt, place.offset);
        if (place.wide)
            PutU16(record, place.offset, place.capacity);
        else
            record[place.offset] = static_cast<uint8_t>(place.capacity);
    }
    return record;
}

// A unit's configuration record: `tableSize` table bytes, then the sections listed as
// (entry offset, reported size) packed one after another, each filled with its entry
// offset as the byte value.
inline std::vector<uint8_t> UnitRecord(uint8_t tableSize, const std::vector<std::pair<uint16_t, uint16_t>>& sections,
                                       bool status = false) {
    const size_t size1 = status ? 0 : 4;
    const size_t table = status ? 2 : 6;
    std::vector<uint8_t> record(status ? 50 : 53, 0);
    record[table] = tableSize;
    for (const auto& [entryAt, size] : sections) {
        const uint16_t address = static_cast<uint16_t>(record.size());
        PutU16(record, entryAt, address);
        const bool wide = !status && entryAt == 19;
        record.resize(record.size() + size, static_cast<uint8_t>(entryAt));
        if (wide)
            PutU16(record, address, size);
        else
            record[address] = static_cast<uint8_t>(size);
    }
    PutU16(record, size1, static_cast<uint16_t>(record.size()));
    return record;
}

// The answer datagram around a record: 22-byte header, kind byte, record.
inline std::vector<uint8_t> RecordAnswer(const std::vector<uint8_t>& record, uint8_t kind = 1) {
    std::vector<uint8_t> datagram(kDatagramHeaderSize, 0);
    datagram[kHeaderLengthAt] = kDatagramHeaderSize;
    datagram[kPacketTypeAt] = kPacketInfo;
    datagram.push_back(kind);
    datagram.insert(datagram.end(), record.begin(), record.end());
    return datagram;
}

}  // namespace zbrv::test
