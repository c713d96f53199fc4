// Saving a unit's configuration to a file and loading a file into the connected unit.
#include <algorithm>

#include "model/config_file.h"
#include "model/default_record.h"
#include "model/device.h"
#include "model/product_table.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/ui_hooks.h"

namespace zbrv {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;
using platform::ShowMessage;

constexpr const char* kLoadQuestion =
    "WARNING!\n\nThe module's configuration will be replaced by\nthe configuration loaded from the selected "
    "file.\n\nTo ensure interoperability between different units\nthe pages \"System\" and \"Ethernet\" will not "
    "be loaded.\n\nContinue?";

std::string LongName(int product) { return ProductName(product, true); }

// Asks about a file of another product; true when the load may go on.
bool AcceptProduct(const std::string& path, int unitProduct, int fileProduct) {
    platform::Beep();
    if (ProductsCompatible(unitProduct, fileProduct)) {
        const std::string question = "Unit is a " + LongName(unitProduct) + " module, but\n" + path + "\nis a " +
                                     LongName(fileProduct) + " config file.\n\nDo you want to load the config file?";
        return ShowMessage(question, MessageIcon::Warning, MessageButtons::YesNoCancel, {}, MessageResult::No) ==
               MessageResult::Yes;
    }
    ShowMessage("Incompatible config file!\n\nUnit is a " + LongName(unitProduct) + " device, but\n" + path +
                    "\nis a " + LongName(fileProduct) + " config file.",
                MessageIcon::Error);
    return false;
}

// Sections that the file leaves out keep the unit's bytes, and the whole-setup write sends
// them back. Over USB the image holds only what the pages have read so far, so those
// sections are read from the unit first; otherwise the write would send whatever the image
// held in their place.
bool TakeKeptSectionsFromUnit(Device& device, ConfigFileContent& content) {
    if (device.IsEthernet()) return true;
    const SetupImageBytes before = device.Setup();
    for (std::size_t i = 0; i < kSetupSectionCount; ++i) {
        const auto section = static_cast<SetupSection>(i);
        const int bit = LoadBitOf(section);
        if (!Device::IsWritableSection(section) || bit < 0 || (content.loadMask >> bit & 1u) != 0) continue;
        if (!device.ReadSection(section, true)) {
            device.Setup() = before;
            return false;
        }
        const SectionLayout& l = Layout(section);
        std::copy_n(device.Setup().begin() + l.imageOffset, l.capacity, content.image.begin() + l.imageOffset);
    }
    device.Setup() = before;
    return true;
}

// Which sections a failed load wrote and which it did not, for the operator to judge the
// unit's state.
std::string SectionLists(const Device::SetupWriteReport& report) {
    const auto names = [](const std::vector<SetupSection>& sections) {
        std::string text;
        for (SetupSection section : sections) text += (text.empty() ? "" : ", ") + std::string(Layout(section).name);
        return text.empty() ? std::string("none") : text;
    };
    return "\n\nWritten: " + names(report.written) + "\nNot written: " + names(report.notWritten);
}

}  // namespace

std::string SaveChangesQuestion(const std::string& path) {
    return "The configuration was changed.\nDo you want to save it to file\n" + path + " ?";
}

std::string CannotReadText(const std::string& path, const std::string& reason) {
    return "cannot read " + path + ": " + reason;
}

std::string CannotWriteText(const std::string& path, const std::string& reason) {
    return "cannot write " + path + ": " + reason;
}

bool ReadConfigurationFileBytes(Device& device, std::vector<uint8_t>& file) {
    std::vector<uint8_t> record;
    {
        platform::WaitCursor busy;
        if (!device.ReadUnitRecord(record)) {
            ShowMessage("Can't get setup:\n" + device.Error(), MessageIcon::Warning);
            return false;
        }
    }
    file = BuildConfigurationFile(record);
    return true;
}

bool WriteConfiguration(Device& device, const std::string& path, std::string* fileError) {
    // Nothing is created before the record is in hand: a failed read leaves no file.
    std::vector<uint8_t> file;
    if (!ReadConfigurationFileBytes(device, file)) return false;
    // The file is replaced whole: a write that fails half way keeps the file as it was.
    std::string reason;
    if (!platform::ReplaceFile(path, file, reason)) {
        if (fileError)
            *fileError = CannotWriteText(path, reason);
        else
            ShowMessage("Failed to open file\n" + path, MessageIcon::Warning);
        return false;
    }
    return true;
}

bool LoadConfiguration(Device& device, const std::string& path, std::string* fileError, bool* writeStarted) {
    if (writeStarted) *writeStarted = false;
    std::vector<uint8_t> file;
    std::string reason;
    if (platform::ReadWholeFile(path, file, reason) != platform::FileRead::Ok) {
        if (fileError)
            *fileError = CannotReadText(path, reason);
        else
            ShowMessage("Failed to open file\n" + path, MessageIcon::Warning);
        return false;
    }
    if (ShowMessage(kLoadQuestion, MessageIcon::Warning, MessageButtons::YesNoCancel, {}, MessageResult::No) !=
        MessageResult::Yes)
        return false;

    const int unitProduct = device.ProductCode();
    ConfigFileContent content = ParseConfigurationFile(file, device.Setup(), DefaultSetupRecord());
    if (content.error == ConfigFileError::InvalidHead) {
        ShowMessage("Invalid file head in\n" + path, MessageIcon::Warning);
        return false;
    }
    if (content.error == ConfigFileError::InvalidFormat) {
        ShowMessage("Invalid file format in\n" + path, MessageIcon::Warning);
        return false;
    }
    if (content.fileProduct != unitProduct) {
        if (!AcceptProduct(path, unitProduct, content.fileProduct)) return false;
        content.image[Layout(SetupSection::Konst).imageOffset + kKonstProductOffset] =
            static_cast<uint8_t>(unitProduct);
    }
    if (!TakeKeptSectionsFromUnit(device, content)) return false;

    platform::WaitCursor busy;
    if (writeStarted) *writeStarted = true;
    device.Setup() = content.image;
    Device::SetupWriteReport report;
    if (!device.WriteWholeSetup(&report)) {
        ShowMessage("Error: Not all config items were loaded." + SectionLists(report), MessageIcon::Error);
        return false;
    }
    const auto profile =
        static_cast<int8_t>(content.image[Layout(SetupSection::Head).imageOffset + kHeadProfileNumberOffset]);
    if (profile >= 1 && profile <= 10 && !device.SetProfileNumber(static_cast<uint8_t>(profile))) {
        ShowMessage("Error while loading config.", MessageIcon::Error);
        return false;
    }
    return true;
}

}  // namespace zbrv
