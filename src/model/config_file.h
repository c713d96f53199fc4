// Configuration files (".tci"): a 24-character head text, byte 0x1A, then the unit's
// Setup record exactly as it lies in the unit. Reading a file is a pure function that maps
// the file's record (in the layout of the unit that wrote it) onto the Setup image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/setup_layout.h"

namespace zbrv {

class Device;

inline constexpr std::string_view kConfigFileHeadText = "ZB/RV Configuration File";
inline constexpr uint8_t kConfigFileHeadEnd = 0x1A;
inline constexpr std::size_t kConfigFileHeadSize = 25;
inline constexpr std::string_view kConfigFileExtension = "tci";
// File dialog filter, filled with the type name, the extension twice and "All files".
inline constexpr std::string_view kConfigFileFilter = "ZB/RV config files (*.tci)|*.tci|All files (*.*)|*.*||";

// Bits of the load mask (m_Head bytes 18..21) and of the two function masks (bytes 22..25
// and 26..29) that name sections.
namespace load_bit {
inline constexpr int kSystem = 2, kOption = 6, kGpi = 7, kSerial = 8, kDisplay = 9, kRead = 10, kHands = 11,
                     kKeybd = 13, kEthernet = 14, kRealtime = 15, kDcfReader = 16, kName = 18, kKsbMaster = 19,
                     kGen = 20, kEntry49 = 21, kHdmi = 22;
}  // namespace load_bit
inline constexpr std::size_t kHeadLoadMaskOffset = 18;
inline constexpr std::size_t kHeadFunctionMask1Offset = 22;

// The load-mask bit that lets `section` in from a file; -1 when it is always taken (or never).
int LoadBitOf(SetupSection section);

// The whole file for a unit record read from address 0.
std::vector<uint8_t> BuildConfigurationFile(std::span<const uint8_t> record);

// True when the first 25 bytes are the head text and 0x1A.
bool HasConfigurationFileHead(std::span<const uint8_t> file);

enum class ConfigFileError { None, InvalidHead, InvalidFormat };

struct ConfigFileContent {
    ConfigFileError error = ConfigFileError::None;
    // The image to write into the unit: the file's sections over `current`, completed from
    // the default record, with the offset table of `current` (the connected unit's).
    SetupImageBytes image{};
    uint32_t loadMask = 0;
    uint8_t fileProduct = 0;  // m_Konst byte 5 as the file carries it
};

// Maps the record after the file head onto a copy of `current` (the image of the unit the
// file is loaded into). Steps: record size and offset table, m_Head and Tail with their
// magic, then every section in load order, each filtered by the load mask. Any read that
// leaves the record fails the whole body. The result keeps the file's table entries
// replaced by the image's own section places.
bool ReadConfigurationBody(std::span<const uint8_t> record, const SetupImageBytes& current,
                           const SetupImageBytes& defaults, SetupImageBytes& out);

// Head check, body reading, and the offset table put back from `current`.
ConfigFileContent ParseConfigurationFile(std::span<const uint8_t> file, const SetupImageBytes& current,
                                         const SetupImageBytes& defaults);

// Products whose configurations may be loaded into each other: equal, or in one group.
bool ProductsCompatible(int a, int b);
// The group a product belongs to (the product itself when it is in none).
int CompatibilityGroup(int product);

// The proposed file title: the title name with \ / : * ? " < > | replaced by '-'.
std::string FileTitleFromName(std::string_view titleName);

// "%s (%s) - %s": title name, product name, application title.
std::string ConfigurationWindowTitle(std::string_view titleName, std::string_view productName,
                                     std::string_view applicationTitle);

// ---- with the connected unit ----------------------------------------------------------
// Messages and questions go through platform::CurrentUi().

// Reads the unit's whole record and gives the bytes of its configuration file, as
// WriteConfiguration writes them. "Can't get setup:\n<reason>" when the read fails.
[[nodiscard]] bool ReadConfigurationFileBytes(Device& device, std::vector<uint8_t>& file);

// Reads the unit's whole record and writes it as a configuration file. The file is
// replaced only when the record was read: a failed read leaves an existing file as it was.
// "Failed to open file\n<path>" when the file cannot be written; with `fileError` given,
// that is not shown but described there ("cannot write <path>: <system's reason>") for
// the caller to report.
[[nodiscard]] bool WriteConfiguration(Device& device, const std::string& path, std::string* fileError = nullptr);

// Loads a configuration file into the connected unit: asks first, checks the head and the
// body, checks the products (asks for a compatible one, refuses an incompatible one), then
// writes the whole Setup image and the active profile number. A file that cannot be used
// leaves the image as it was and sends nothing to the unit. True when everything was written.
// A file that cannot be read: as WriteConfiguration ("cannot read <path>: <reason>").
// `writeStarted` (when given) tells whether writing into the unit began: the unit and the
// image may then hold the file's values, whatever the result.
[[nodiscard]] bool LoadConfiguration(Device& device, const std::string& path, std::string* fileError = nullptr,
                                     bool* writeStarted = nullptr);

// How a caller that words its own messages names a file the system refused.
std::string CannotReadText(const std::string& path, const std::string& reason);
std::string CannotWriteText(const std::string& path, const std::string& reason);

// "The configuration was changed.\nDo you want to save it to file\n<path> ?"
std::string SaveChangesQuestion(const std::string& path);

}  // namespace zbrv
