// Subcommands on one unit: info, get, set, dump, save, load, profile; get, set and dump
// also on a configuration file in place of a unit, and diff between two of either.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/cli_app.h"
#include "cli/common_options.h"
#include "cli/context.h"
#include "cli/named_values.h"
#include "model/config_file.h"
#include "model/config_file_target.h"
#include "model/device.h"
#include "model/field_catalogue.h"
#include "model/field_write.h"
#include "model/product_table.h"
#include "model/profiles.h"
#include "model/record_bytes.h"
#include "model/setup_diff.h"
#include "model/setup_layout.h"

namespace zbrv::cli {

namespace {

using nlohmann::json;

std::string VersionText(uint16_t version) {
    return std::to_string((version >> 8) & 0x7F) + "." + std::to_string(version & 0xFF);
}

// The unit's section size as the image holds it after the connect (0: not read yet).
unsigned SectionSize(const SetupImageBytes& image, const SectionLayout& layout) {
    const uint8_t* at = image.data() + layout.imageOffset;
    return layout.sizeField == SizeField::Word ? le::Get16(at) : at[0];
}

// Reads the section of a field from the unit unless the connect already brought it: a LAN
// unit sent its whole record then, and asking again only adds a chance to fail.
bool EnsureSection(Device& device, SetupSection section) {
    if (!Device::IsReadableSection(section) || device.IsEthernet()) return true;
    return device.ReadSection(section, true);
}

// The sections a value list is chosen by (time source, product, option, keyboard), where
// the unit has them.
bool EnsureListSections(Device& device) {
    for (const SetupSection section :
         {SetupSection::System, SetupSection::Konst, SetupSection::Option, SetupSection::Keybd})
        if (SectionAddress(device.Setup(), section) != 0 && !EnsureSection(device, section)) return false;
    return true;
}

// Opens the unit named by the first positional; prints why not.
bool OpenFirst(const std::string& command, const Args& args, Device& device, int& status) {
    if (args.Positionals().empty()) {
        status = Fail(command, "missing UNIT (usb:N, udp:HOST[:PORT] or a MAC)", kExitUsage);
        return false;
    }
    std::string error;
    if (!OpenUnit(args.Positionals()[0], device, error)) {
        status = Fail(command, error, kExitFailed);
        return false;
    }
    return true;
}

// A file the system refused is named with the system's reason.
std::string FileErrorOf(const ConfigFileTarget& file) {
    return file.FileError().empty() ? file.Error() : file.FileError();
}

// What get, dump and diff read: a unit, or a configuration file standing in its place.
class SetupSource {
public:
    // Opens the unit or the file named `name`; false with the reason in `error`.
    bool Open(const std::string& name, std::string& error) {
        std::string path;
        if (!NamesConfigurationFile(name, path)) return OpenUnit(name, device_, error);
        file_ = std::make_unique<ConfigFileTarget>();
        if (file_->Open(path)) return true;
        error = FileErrorOf(*file_);
        return false;
    }

    const SetupImageBytes& Image() const { return file_ ? file_->Image() : device_.Setup(); }

    // Reads the field's section from a unit; a file refuses a field its layout lacks.
    bool Prepare(const FieldRef& field, std::string& error) {
        if (!file_) return EnsureSection(device_, field.section);
        if (file_->HasField(field)) return true;
        error = file_->Error();
        return false;
    }

    // The sections a value list is chosen by (time source, product, option, keyboard).
    bool PrepareListSections() { return file_ || EnsureListSections(device_); }

    // Every section a USB unit has, read (a LAN unit gave its whole record at the connect,
    // a file is read whole).
    bool ReadAll() { return file_ || device_.ReadEverySection(true); }

private:
    Device device_;
    std::unique_ptr<ConfigFileTarget> file_;
};

// Opens the unit or file named by the first positional; prints why not.
bool OpenSource(const std::string& command, const Args& args, SetupSource& source, int& status) {
    std::string error;
    if (source.Open(args.Positionals()[0], error)) return true;
    status = Fail(command, error.empty() ? "cannot open " + args.Positionals()[0] : error, kExitFailed);
    return false;
}

}  // namespace

int CmdInfo(const Args& args) {
    int status = kExitOk;
    UsePassword(args);
    Device device;
    if (!OpenFirst("info", args, device, status)) return status;

    uint16_t version = 0;
    if (!device.GetFirmwareVersion(version)) return Fail("info", device.Error(), kExitFailed);
    const int product = device.ProductCode();
    const bool bootLoader = (version & 0x8000) != 0;
    const SetupImageBytes& image = device.Setup();

    // Over the LAN the image holds every section at its own fixed place; the unit's own
    // addresses and sizes are those of the record as it arrived.
    const std::vector<uint8_t>& raw = device.Info().rawRecord;
    const bool fromRaw = device.IsEthernet() && raw.size() >= kSetupTableEnd;
    json sections = json::array();
    for (const SectionLayout& layout : kSetupSections) {
        if (!layout.ownsEntry || layout.entryOffset == 0) continue;
        uint16_t address = le::Get16(image.data() + layout.entryOffset);
        unsigned size = SectionSize(image, layout);
        if (fromRaw) {
            address = le::Get16(raw.data() + layout.entryOffset);
            const size_t width = layout.sizeField == SizeField::Word ? 2 : 1;
            size = address + width <= raw.size() ? le::GetN(raw.data() + address, width) : 0;
        }
        if (address == 0) continue;
        // Two sections have no name: the record says nothing of them and no field lies in them.
        sections.push_back({{"name", layout.name}, {"address", address}, {"size", size}, {"read", layout.read}});
    }
    const uint32_t functionMask =
        le::Get32(image.data() + Layout(SetupSection::Head).imageOffset + kHeadFunctionMaskOffset);

    json out = {
        {"link", device.IsEthernet() ? "udp" : "usb"},
        {"product",
         {{"number", product}, {"name", ProductName(product, false)}, {"long_name", ProductName(product, true)}}},
        {"firmware", {{"word", version}, {"text", VersionText(version)}}},
        {"boot_loader", bootLoader},
        {"sections", sections},
        {"function_mask", functionMask}};
    if (args.Has("--json")) {
        std::cout << out.dump(2) << "\n";
        return kExitOk;
    }
    std::printf("product:       %d %s (%s)\n", product, ProductName(product, false).c_str(),
                ProductName(product, true).c_str());
    std::printf("firmware:      0x%04X %s%s\n", version, VersionText(version).c_str(),
                bootLoader ? " (boot loader running)" : "");
    std::printf("function mask: 0x%08X\n", functionMask);
    std::printf("sections:\n");
    for (const json& s : sections)
        std::printf("  %-12s address 0x%03X size %u%s\n", s["name"].get<std::string>().c_str(),
                    s["address"].get<unsigned>(), s["size"].get<unsigned>(),
                    s["read"].get<bool>() ? "" : " (no named fields; carried, not read)");
    return kExitOk;
}

int CmdGet(const Args& args) {
    int status = kExitOk;
    UsePassword(args);
    if (args.Positionals().size() < 2) return Fail("get", UsageOf("get"), kExitUsage);
    std::vector<FieldPart> parts;
    for (size_t i = 1; i < args.Positionals().size(); ++i) {
        auto part = FindFieldPart(args.Positionals()[i]);
        if (!part)
            return Fail("get", "unknown field " + args.Positionals()[i] + " (zbrv fields PATTERN lists the names)",
                        kExitUsage);
        parts.push_back(*part);
    }
    SetupSource source;
    if (!OpenSource("get", args, source, status)) return status;
    // Every value is read before any is printed: a failure prints no half answer. The
    // sections that choose a value list come with the field's own.
    for (const FieldPart& part : parts) {
        std::string error;
        if (!source.Prepare(part.field, error)) return error.empty() ? kExitFailed : Fail("get", error, kExitFailed);
        if (ValueListOf(part) == ValueListKind::ByUnit && !source.PrepareListSections())
            return Fail("get", "cannot read the sections that choose the value list of " + part.Path(), kExitFailed);
    }
    json out = json::object();
    for (const FieldPart& part : parts) {
        if (args.Has("--json"))
            out[part.Path()] = PartValueJson(source.Image(), part);
        else
            std::printf("%s=%s\n", part.Path().c_str(), PartValueText(source.Image(), part).c_str());
    }
    if (args.Has("--json")) std::cout << out.dump(2) << "\n";
    return kExitOk;
}

int CmdSet(const Args& args) {
    int status = kExitOk;
    UsePassword(args);
    if (args.Positionals().size() < 2) return Fail("set", UsageOf("set"), kExitUsage);

    // Every assignment is checked before anything is sent: what needs no unit before it is
    // opened, the value lists against its image once the sections are read.
    std::vector<Assignment> assignments;
    std::string error;
    const std::vector<std::string> typed(args.Positionals().begin() + 1, args.Positionals().end());
    if (!ParseAssignments(typed, assignments, error)) return Fail("set", error, kExitUsage);

    std::string path;
    if (NamesConfigurationFile(args.Positionals()[0], path)) {
        // The file is replaced only once every field was taken.
        ConfigFileTarget file;
        if (!file.Open(path)) return Fail("set", FileErrorOf(file), kExitFailed);
        if (!CheckAssignments(file.Image(), assignments, error)) return Fail("set", error, kExitUsage);
        for (const Assignment& a : assignments)
            if (!WriteAssignment(file, a)) return Fail("set", file.Error(), kExitFailed);
        return file.Save() ? kExitOk : Fail("set", FileErrorOf(file), kExitFailed);
    }

    Device device;
    if (!OpenFirst("set", args, device, status)) return status;
    for (const Assignment& a : assignments)
        if (!EnsureSection(device, a.part.field.section)) return kExitFailed;
    if (!EnsureListSections(device)) return kExitFailed;
    if (!CheckAssignments(device.Setup(), assignments, error)) return Fail("set", error, kExitUsage);
    for (const Assignment& a : assignments)
        if (!WriteAssignment(device, a)) return kExitFailed;
    return kExitOk;
}

int CmdDump(const Args& args) {
    int status = kExitOk;
    UsePassword(args);
    if (args.Positionals().size() != 1) return Fail("dump", UsageOf("dump"), kExitUsage);
    SetupSource source;
    if (!OpenSource("dump", args, source, status)) return status;
    if (!source.ReadAll()) return kExitFailed;
    json out = json::object();
    for (size_t s = 0; s < kSetupSectionCount; ++s) {
        const auto section = static_cast<SetupSection>(s);
        if (!Device::IsReadableSection(section) || SectionAddress(source.Image(), section) == 0) continue;
        json fields = json::object();
        for (const FieldRef& field : ExpandFields(section)) {
            // Fields beyond the unit's own section size do not exist in this unit.
            if (!FieldPresent(source.Image(), field)) continue;
            for (const FieldPart& part : FieldParts(field)) {
                if (args.Has("--json"))
                    fields[part.Path()] = PartValueJson(source.Image(), part);
                else
                    std::printf("%s=%s\n", part.Path().c_str(), PartValueText(source.Image(), part).c_str());
            }
        }
        if (args.Has("--json")) out[std::string(Layout(section).name)] = fields;
    }
    if (args.Has("--json")) std::cout << out.dump(2) << "\n";
    return kExitOk;
}

// Exit statuses as diff(1) has them: equal, different, trouble.
int CmdDiff(const Args& args) {
    constexpr int kSame = 0, kDifferent = 1, kTrouble = 2;
    UsePassword(args);
    const auto& names = args.Positionals();
    if (names.size() != 2) return Fail("diff", UsageOf("diff"), kExitUsage);
    SetupSource a, b;
    for (auto [source, name] : {std::pair{&a, names[0]}, std::pair{&b, names[1]}}) {
        std::string error;
        if (!source->Open(name, error)) return Fail("diff", error.empty() ? "cannot open " + name : error, kTrouble);
        if (!source->ReadAll()) return kTrouble;
    }
    const std::vector<SetupDifference> differences =
        CompareSetups(a.Image(), PresentSections(a.Image()), b.Image(), PresentSections(b.Image()));

    // Each side's value as get shows it: numbers with their captions, read from that side
    // (a list chosen by the time source may name a code differently on each side).
    const auto shown = [](const SetupImageBytes& image, const std::string& path, const std::optional<std::string>& v) {
        const auto part = FindFieldPart(path);
        return !v ? std::optional<std::string>() : part ? PartValueText(image, *part) : *v;
    };
    const auto shownJson = [](const SetupImageBytes& image, const std::string& path,
                              const std::optional<std::string>& v) {
        const auto part = FindFieldPart(path);
        return !v ? json(nullptr) : part ? PartValueJson(image, *part) : json(*v);
    };
    if (args.Has("--json")) {
        json list = json::array();
        for (const SetupDifference& d : differences) {
            if (d.IsSection())
                list.push_back({{"section", d.section}, {"only_in", d.a ? "a" : "b"}});
            else
                list.push_back({{"field", d.field},
                                {"a", shownJson(a.Image(), d.field, d.a)},
                                {"b", shownJson(b.Image(), d.field, d.b)}});
        }
        std::cout << json{{"a", names[0]}, {"b", names[1]}, {"differences", list}}.dump(2) << "\n";
    } else {
        for (const SetupDifference& d : differences) {
            if (d.IsSection())
                std::printf("%s: only in %s\n", d.section.c_str(), (d.a ? names[0] : names[1]).c_str());
            else
                std::printf("%s: %s -> %s\n", d.field.c_str(),
                            shown(a.Image(), d.field, d.a).value_or("(absent)").c_str(),
                            shown(b.Image(), d.field, d.b).value_or("(absent)").c_str());
        }
    }
    return differences.empty() ? kSame : kDifferent;
}

int CmdSave(const Args& args) {
    int status = kExitOk;
    UsePassword(args);
    if (args.Positionals().size() != 2) return Fail("save", UsageOf("save"), kExitUsage);
    Device device;
    if (!OpenFirst("save", args, device, status)) return status;
    std::string fileError;
    if (WriteConfiguration(device, args.Positionals()[1], &fileError)) return kExitOk;
    return fileError.empty() ? kExitFailed : Fail("save", fileError, kExitFailed);
}

int CmdLoad(const Args& args) {
    int status = kExitOk;
    UsePassword(args);
    if (args.Positionals().size() != 2) return Fail("load", UsageOf("load"), kExitUsage);
    Device device;
    if (!OpenFirst("load", args, device, status)) return status;
    std::string fileError;
    if (LoadConfiguration(device, args.Positionals()[1], &fileError)) return kExitOk;
    return fileError.empty() ? kExitFailed : Fail("load", fileError, kExitFailed);
}

int CmdProfile(const Args& args) {
    int status = kExitOk;
    UsePassword(args);
    const auto& pos = args.Positionals();
    if (pos.size() < 2) return Fail("profile", UsageOf("profile"), kExitUsage);
    const std::string& action = pos[1];
    unsigned long long number = 0;
    if (action == "list") {
        if (pos.size() != 2) return Fail("profile", "usage: zbrv profile UNIT list", kExitUsage);
    } else if (action == "store" || action == "load") {
        const unsigned long long lowest = action == "store" ? 1 : 0;
        if (pos.size() != 3 || !ParseNumber(pos[2], number) || number < lowest || number > 10)
            return Fail("profile", "profile number " + std::to_string(lowest) + " to 10 expected", kExitUsage);
    } else {
        return Fail("profile", "unknown action " + action + " (list, store, load)", kExitUsage);
    }

    Device device;
    if (!OpenFirst("profile", args, device, status)) return status;
    if (action == "list") {
        json out = json::array();
        for (const StoredProfile& profile : ListStoredProfiles(device)) {
            if (args.Has("--json"))
                out.push_back({{"number", profile.number}, {"name", profile.name}});
            else
                std::printf("%s\n", profile.Text().c_str());
        }
        if (args.Has("--json")) std::cout << out.dump(2) << "\n";
        return kExitOk;
    }
    if (action == "store") {
        if (!CheckProfileSupport(device)) return kExitFailed;
        ProfileDescription description = CurrentProfileDescription(device);
        description.operatorName = CurrentUserName();
        description.stamp = CurrentTimeStamp();
        description.comment = args.Value("--comment").value_or("");
        return StoreProfile(device, static_cast<int>(number), description) ? kExitOk : kExitFailed;
    }
    return LoadProfile(device, static_cast<int>(number)) ? kExitOk : kExitFailed;
}

}  // namespace zbrv::cli
