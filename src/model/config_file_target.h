// A configuration file as an editable target without a unit. The file's record stays in
// the layout of the unit that wrote it; the Setup image shows it as that unit would, field
// writes go through the same write path as for a unit (a device with no unit attached), and
// the changed bytes are put back into the file's own record, so a file of an older layout
// keeps every byte that was not set.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/device.h"
#include "model/field_catalogue.h"
#include "model/setup_layout.h"

namespace zbrv {

// Maps a file's record (from record address 0, already checked by the body reading of a
// load) onto a copy of `defaults` as the unit that wrote it presents it: the file's own
// record size, offset table and section sizes; each section's bytes at its image place, cut
// to the capacity; m_Display119 from the m_Display section. Sections the file lacks keep
// the default bytes and a table entry of 0. False when a section lies outside the record.
[[nodiscard]] bool MapEditableRecord(std::span<const uint8_t> record, const SetupImageBytes& defaults,
                                     SetupImageBytes& image);

// Puts every byte in which `edited` differs from `original` (an image made by
// MapEditableRecord from `record`) back at its place in the record. False, with `record`
// unchanged, when a changed byte has no place there: the header or offset table, a size
// field, a section the record lacks, bytes beyond the record's own section size, or a
// record byte that a damaged table also uses for the record's size, table or a size field.
[[nodiscard]] bool PutImageChanges(const SetupImageBytes& original, const SetupImageBytes& edited,
                                   std::span<uint8_t> record);

class ConfigFileTarget {
public:
    // Reads and checks the file: "Failed to open file\n<path>", "Invalid file head in\n<path>"
    // or "Invalid file format in\n<path>" in Error().
    [[nodiscard]] bool Open(const std::string& path);
    // The same for a file's bytes already in hand (`path` names it in messages and Save()).
    [[nodiscard]] bool Take(std::vector<uint8_t> file, const std::string& path);

    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }
    // When the last Open or Save failed because the system refused to read or write the
    // file: "cannot read <path>: <reason>" or "cannot write <path>: <reason>"; else empty.
    const std::string& FileError() const { return fileError_; }
    const SetupImageBytes& Image() const { return device_.Setup(); }

    // True when the file's layout has the field; otherwise Error() says why not.
    [[nodiscard]] bool HasField(const FieldRef& field);
    // Stores the value (text as the command line takes it) through the field write path and
    // puts it into the file's record. Nothing reaches the disk before Save().
    [[nodiscard]] bool SetField(const FieldRef& field, std::string_view valueText);
    // Stores a number into one bit group of a field (kWholeField: the whole number) through
    // the field write path, keeping the field's other bits; Save() writes it.
    [[nodiscard]] bool SetFieldBits(const FieldRef& field, const BitGroup& bits, uint32_t value);
    // Takes an image edited from Image() by writes into it alone (the pages of a sheet with no
    // unit): every changed byte goes into the file's record. False, with the record as it was,
    // when a change has no place there.
    [[nodiscard]] bool TakeImage(const SetupImageBytes& edited);
    // Replaces the file whole with the edited record; the old file stays when this fails.
    [[nodiscard]] bool Save();
    // Save() under another path, which is the file's path from then on.
    [[nodiscard]] bool SaveAs(const std::string& path);

private:
    std::span<uint8_t> Record();
    // Puts the changes of `edited` into the record and the image made from it.
    bool PutChanges(const SetupImageBytes& edited);

    std::string path_;
    std::vector<uint8_t> file_;  // the whole file: head, record, and whatever follows it
    std::size_t recordSize_ = 0;
    SetupImageBytes mapped_{};  // the image as the record gives it
    Device device_;             // no unit attached: writes reach its image only
    std::string error_;
    std::string fileError_;
};

}  // namespace zbrv
