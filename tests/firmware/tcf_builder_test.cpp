// Building flash update files from HEX images written by objcopy and from hand-made
// fixtures; every file written must pass the reader.
#include "firmware/tcf_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "firmware/tcf_file.h"
#include "model/record_bytes.h"
#include "platform/ui_hooks.h"

namespace zbrv {
namespace {

namespace fs = std::filesystem;
// The fixtures of this folder (ZBRV_TEST_DATA names the shared data folder).
const std::string kData = (std::filesystem::path(ZBRV_TEST_DATA).parent_path() / "firmware" / "data").string();

// Reads a whole file as bytes. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the bytes unchanged; the stream is a temporary, closed at the end of the statement.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A FLASH1 image as the units expect it: vectors in the first 0x100 bytes, the boot
// loader's room up to 0x2FFF left erased, the application from 0x3000. No byte is 0xFF
// outside the room.
std::vector<uint8_t> Flash1Image(size_t size) {
    std::vector<uint8_t> v(size);
    // Outside the room, i & 0x7F keeps each byte at or below 0x7F, so only the room holds 0xFF.
    for (size_t i = 0; i < size; ++i) v[i] = (i >= 0x100 && i < 0x3000) ? 0xFF : static_cast<uint8_t>(i & 0x7F);
    return v;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // The % 0xFF keeps values in 0 to 254, so no byte is 0xFF. seed shifts the start: seed 3 gives
    // 3, 16, 29.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((seed + i * 13) % 0xFF);
    return v;
}

// Each test builds in its own temporary folder. args starts with an output path there, device type
// 12 and version 0x0C05, and each test fills in the inputs.
class Builder : public ::testing::Test {
public:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterized test names contain '/', which would make a nested path. The PID keeps
        // concurrent runs apart, and remove_all clears a leftover folder.
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("zbrv_fw_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        args.outputPath = (dir / "out.tcf").string();
        args.deviceType = 12;
        args.version = 0x0C05;
    }
    void TearDown() override { fs::remove_all(dir); }

    // objcopy writes the HEX text: an independent writer of the format.
    std::string Hex(const std::string& name, const std::vector<uint8_t>& data, uint32_t address) {
        // Writes data to a .bin file and has objcopy turn it into Intel HEX starting at address.
        // It uses EXPECT because gtest's ASSERT macros work only in functions returning void.
        const fs::path bin = dir / (name + ".bin");
        const fs::path hex = dir / (name + ".hex");
        WriteFile(bin, data);
        const std::string command = "objcopy -I binary -O ihex --change-addresses " + std::to_string(address) + " " +
                                    bin.string() + " " + hex.string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return hex.string();
    }

    // Two objcopy outputs in one file (the first one's end record dropped).
    std::string JoinedHex(const std::string& first, const std::string& second) {
        std::vector<uint8_t> a = ReadFile(first);
        const std::string text(a.begin(), a.end());
        // Cuts the first text at its end record, so the joined file keeps only the second's end
        // record. With no end record, npos keeps the whole text.
        const size_t end = text.find(":00000001FF");
        std::vector<uint8_t> b = ReadFile(second);
        const std::string joined = text.substr(0, end) + std::string(b.begin(), b.end());
        const fs::path path = dir / "joined.hex";
        WriteFile(path, std::vector<uint8_t>(joined.begin(), joined.end()));
        return path.string();
    }

    // Builds; on success reads the file back with the reader.
    std::string Build() {
        // An empty string means success. The header, the FLASH1 head and, when FLASH1 is not
        // empty, the blocks are each checked. A single-board file has an empty FLASH1, so its
        // blocks are not read.
        const std::string error = ComposeFlashUpdateFile(args);
        if (error.empty()) {
            file = ReadFile(args.outputPath);
            std::string readError;
            auto h = ValidateTcfHeader(file, nullptr, readError);
            EXPECT_TRUE(h) << readError;
            if (h) header = *h;
            image = TTcfFile::Create();
            EXPECT_TRUE(ReadTcfFlash1Head(file, *image, readError)) << readError;
            if (image->Flash1Head().size != 0) {
                EXPECT_TRUE(ReadTcfFlashBlocks(file, header, *image, readError)) << readError;
            }
        }
        return error;
    }

    // Sorted so the listing compares against a fixed vector.
    std::vector<std::string> DirectoryListing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A failed build must leave neither the output nor any temporary file with ".tmp" in its name.
    void ExpectNoOutput() {
        EXPECT_FALSE(fs::exists(args.outputPath));
        for (const std::string& name : DirectoryListing()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }

    fs::path dir;
    CompileArguments args;
    // These fields are filled by the last successful Build: the file's bytes, its validated header
    // and the image read back.
    std::vector<uint8_t> file;
    TcfHeader header;
    std::unique_ptr<TTcfFile> image;
};

// A 0x8000-byte FLASH1 image at 0x100000 with the default start. The application begins at
// 0x100000 + 0x3010 = 0x103010, and only the bytes from there are stored.
TEST_F(Builder, BuildsAFlash1FileFromObjcopyHex) {
    const std::vector<uint8_t> flash1 = Flash1Image(0x8000);
    args.mainImage = Hex("main", flash1, 0x100000);
    args.options = "opt7";
    args.altDeviceType = 40;
    ASSERT_EQ(Build(), "");
    EXPECT_EQ(header.deviceType, 12);
    EXPECT_EQ(header.altDeviceType, 40);
    // Options are stored uppercased.
    EXPECT_EQ(header.options, "OPT7");
    EXPECT_EQ(header.appStart, 0x103010u);
    // The input has no FLASH2, so its start is 0 and the single block has kind 1.
    EXPECT_EQ(header.flash2Start, 0u);
    const TTcfBlockHead head = image->Flash1Head();
    EXPECT_EQ(head.kind, 1);
    EXPECT_EQ(head.version, 0x0C05);
    EXPECT_EQ(head.deviceType, 12);
    EXPECT_EQ(head.address, 0u);
    EXPECT_EQ(std::vector<uint8_t>(image->Flash1Data().begin(), image->Flash1Data().end()),
              std::vector<uint8_t>(flash1.begin() + 0x3010, flash1.end()));
    // 0x110 bytes of header plus 0x8000 - 0x3010 = 0x4FF0 data bytes. Besides the output, the
    // folder holds only the test's own inputs.
    EXPECT_EQ(file.size(), 0x110u + 0x8000 - 0x3010);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"main.bin", "main.hex", "out.tcf"}));
}

TEST_F(Builder, TakesFlash1AndFlash2FromOneHexFile) {
    const std::vector<uint8_t> flash1 = Flash1Image(0x10000);
    const std::vector<uint8_t> flash2 = Pattern(0x10000, 3);
    // FLASH1 of 0x10000 bytes at 0x100000 and FLASH2 at 0x140000, in one file.
    args.mainImage = JoinedHex(Hex("f1", flash1, 0x100000), Hex("f2", flash2, 0x140000));
    ASSERT_EQ(Build(), "");
    // With both present, the blocks have kinds 2 and 3.
    EXPECT_EQ(image->Flash1Head().kind, 2);
    EXPECT_EQ(image->Flash2Head().kind, 3);
    EXPECT_EQ(header.flash2Start, 0x140000u);
    // FLASH2's head follows the header and FLASH1's data: 0x110 + 0xCFF0 = 0xD100. FLASH2 is
    // stored whole.
    EXPECT_EQ(header.flash2HeadOffset, 0x110u + 0x10000 - 0x3010);
    EXPECT_EQ(std::vector<uint8_t>(image->Flash2Data().begin(), image->Flash2Data().end()), flash2);
}

TEST_F(Builder, StartsTheApplicationBehindTheEthernetBootLoaderOrAtTheLowestAddress) {
    args.mainImage = Hex("main", Flash1Image(0x8000), 0x100000);
    // This selector moves the start to 0x100000 + 0x6010 = 0x106010, which leaves 0x8000 - 0x6010
    // = 0x1FF0 bytes.
    args.appStartSelector = "boot_eth_x";
    ASSERT_EQ(Build(), "");
    EXPECT_EQ(header.appStart, 0x106010u);
    EXPECT_EQ(image->Flash1Head().size, 0x8000u - 0x6010);

    // An image beginning at 0x104000 starts its application at that lowest address, and all 0x100
    // bytes are stored. This build overwrites the first build's output.
    args.mainImage = Hex("high", Pattern(0x100, 1), 0x104000);
    args.appStartSelector = "anything";
    ASSERT_EQ(Build(), "");
    EXPECT_EQ(header.appStart, 0x104000u);
    EXPECT_EQ(image->Flash1Head().size, 0x100u);
}

TEST_F(Builder, AppendsTheUsbBootLoaderBehindTheFlash1Image) {
    // A 0x800-byte boot loader, given at 0x100000 with version "1.2".
    const std::vector<uint8_t> boot = Pattern(0x800, 5);
    args.mainImage = Hex("main", Flash1Image(0x8000), 0x100000);
    args.usbBootHex = Hex("boot", boot, 0x100000);
    args.usbBootVersion = "1.2";
    ASSERT_EQ(Build(), "");
    const TTcfBlockHead head = image->Flash1Head();
    // The loader goes right behind the FLASH1 image, which ends at 0x100000 + 0x8000 = 0x108000.
    EXPECT_EQ(head.address, 0x108000u);
    // FLASH1's data grows by a 16-byte block head plus the loader: 0x4FF0 + 16 + 0x800.
    EXPECT_EQ(head.size, 0x8000u - 0x3010 + 16 + 0x800);
    const auto data = image->Flash1Data();
    // 0x108000 - 0x103010 = 0x4FF0, the distance into FLASH1's data where the loader's head sits.
    const size_t at = 0x108000 - 0x103010;
    const TTcfBlockHead bootHead = TTcfBlockHead::Decode(data.subspan(at).first<16>());
    // The expected head holds the loader's checksum, 0x800, 0x100000, kind 4, 0xFF, and version
    // "1.2" as 0x0102.
    EXPECT_EQ(bootHead, (TTcfBlockHead{TcfChecksum(boot), 0x800, 0x100000, 4, 0xFF, 0x0102}));
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + at + 16, data.end()), boot);
}

TEST_F(Builder, CarriesTheWholeSecondaryImage) {
    // 301 bytes at 0x08000000.
    const std::vector<uint8_t> secondary = Pattern(301, 9);
    args.mainImage = Hex("main", Flash1Image(0x4000), 0x100000);
    args.secondaryHex = Hex("id", secondary, 0x08000000);
    ASSERT_EQ(Build(), "");
    EXPECT_EQ(header.secondaryStart, 0x08000000u);
    // Stored after FLASH1's data, at 0x110 + 0x4000 - 0x3010 = 0x1100, and read back whole.
    EXPECT_EQ(header.secondaryOffset, 0x110u + 0x4000 - 0x3010);
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(ReadTcfSecondary(file, header, data, error)) << error;
    EXPECT_EQ(data, secondary);
}

TEST_F(Builder, BuildsASingleBoardFileWithSecondaryImage) {
    const std::vector<uint8_t> application = Pattern(5000, 2);
    const fs::path app = dir / "application_v12.bin";
    WriteFile(app, application);
    args.mainImage = app.string();
    // With this selector the main image is a raw binary application, not HEX. The selector matches
    // regardless of case, as "raspi" does in the fault cases.
    args.appStartSelector = "RASPI";
    args.secondaryHex = Hex("id", Pattern(64, 4), 0x08000000);
    ASSERT_EQ(Build(), "");
    // There is no FLASH1: its head is all default and the start is 0.
    EXPECT_EQ(image->Flash1Head(), TTcfBlockHead{});
    EXPECT_EQ(header.appStart, 0u);
    // The 64-byte secondary image follows the header at 0x110, and the application follows it at
    // 0x150.
    EXPECT_EQ(header.secondaryOffset, 0x110u);
    EXPECT_EQ(header.applicationOffset, 0x110u + 64);
    // The stored name is the file name without its .bin extension.
    EXPECT_EQ(header.applicationName, "application_v12");
    EXPECT_EQ(header.applicationChecksum, TcfChecksum(application));
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(ReadTcfApplication(file, header, data, error)) << error;
    EXPECT_EQ(data, application);
}

TEST_F(Builder, SecondFlash1FileMayChangeOnlyTheUnprotectedBytes) {
    args.mainImage = Hex("main", Flash1Image(0x8000), 0x100000);
    // merge_low is accepted, so this build succeeds.
    args.flash1MergeHex = kData + "/merge_low.hex";
    ASSERT_EQ(Build(), "");
    // 0x100005 lies below the application: the merge is accepted and the file written.
    args.flash1MergeHex = kData + "/merge_high.hex";
    // Removing the first output lets ExpectNoOutput check that the failing build writes nothing.
    fs::remove(args.outputPath);
    // merge_high changes 0x106010, above the start 0x103010, so the merge is refused. The builder
    // adds its own "Can't load" line after the loader's message.
    EXPECT_EQ(Build(), "Die HEX-Dateien enthält unterschiedliche Daten:\n\t" + args.flash1MergeHex +
                           " 0x00106010 0x10 -> 0x66\nCan't load " + args.flash1MergeHex + "\n");
    ExpectNoOutput();
}

TEST_F(Builder, OptionStringsOfFifteenCharactersFit) {
    args.mainImage = Hex("main", Flash1Image(0x4000), 0x100000);
    // Fifteen characters fit and are stored uppercased; sixteen are refused.
    args.options = "abcdefghijklmno";
    ASSERT_EQ(Build(), "");
    EXPECT_EQ(header.options, "ABCDEFGHIJKLMNO");
    fs::remove(args.outputPath);
    args.options = "abcdefghijklmnop";
    EXPECT_EQ(Build(), "Option string 'abcdefghijklmnop' has 16 characters but only 15 are allowed\n");
    ExpectNoOutput();
}

// Faults of the inputs: each gives its message and leaves no file.
struct BuildFault {
    const char* name;
    // setup gets the fixture so it can call its helpers, and writes the inputs into args. message
    // reads args back, so paths made during setup appear in the expected text.
    void (*setup)(Builder& b, CompileArguments& a);
    std::string (*message)(const CompileArguments& a);
};

// Holds the helpers the fault cases cast the fixture to; the cast is valid because these cases run
// only in this suite.
class BuilderFault : public Builder, public ::testing::WithParamInterface<BuildFault> {
public:
    // The usual 0x8000-byte FLASH1 image at 0x100000.
    std::string MainHex() { return Hex("main", Flash1Image(0x8000), 0x100000); }
    std::string AnyHex(const std::string& name, size_t n, uint32_t address) {
        return Hex(name, Pattern(n, 1), address);
    }
};

// Where the loader has a message of its own, it comes first, followed by the builder's line naming
// what failed to load.
const BuildFault kBuildFaults[] = {
    {"MissingMain", [](Builder&, CompileArguments& a) { a.mainImage = "/nonexistent/m.hex"; },
     [](const CompileArguments&) {
         return std::string(
             "HEX Datei kann nicht geöffnet werden: /nonexistent/m.hex\nCan't load FLASH1 from "
             "/nonexistent/m.hex\n");
     }},
    {"MainChecksum", [](Builder&, CompileArguments& a) { a.mainImage = kData + "/bad_checksum.hex"; },
     [](const CompileArguments& a) {
         return "Prüfsummenfehler in der HEX-Datei " + a.mainImage + "\nCan't load FLASH1 from " + a.mainImage + "\n";
     }},
    {"MainType2", [](Builder&, CompileArguments& a) { a.mainImage = kData + "/type2.hex"; },
     [](const CompileArguments& a) {
         return "Unbekanntes Typ-Feld in der HEX-Datei 2\nCan't load FLASH1 from " + a.mainImage + "\n";
     }},
    {"BootRoomUsed", [](Builder&, CompileArguments& a) { a.mainImage = kData + "/boot_room_used.hex"; },
     [](const CompileArguments&) { return std::string("Fehler im Speicherlayout: Kein Platz für USB-Bootloader\n"); }},
    {"EndsEarly", [](Builder&, CompileArguments& a) { a.mainImage = kData + "/ends_early.hex"; },
     [](const CompileArguments&) { return std::string("Fehler im Speicherlayout: Image endet zu früh\n"); }},
    {"EndsBeforeEthernetStart",
     [](Builder& b, CompileArguments& a) {
         // 0x5000 bytes end at 0x105000, before the Ethernet start 0x106010.
         a.mainImage = static_cast<BuilderFault&>(b).Hex("main", Flash1Image(0x5000), 0x100000);
         a.appStartSelector = "Boot_Eth_X";
     },
     [](const CompileArguments&) { return std::string("Fehler im Speicherlayout: Image endet zu früh\n"); }},
    {"UnknownSelector",
     [](Builder& b, CompileArguments& a) {
         a.mainImage = static_cast<BuilderFault&>(b).MainHex();
         // This selector is refused by name.
         a.appStartSelector = "Boot_Usb";
     },
     [](const CompileArguments&) { return std::string("Unbekannter AppStart-Parameter: Boot_Usb\n"); }},
    {"MissingColon",
     [](Builder& b, CompileArguments& a) {
         a.mainImage = static_cast<BuilderFault&>(b).MainHex();
         a.flash1MergeHex = kData + "/no_colon.hex";
     },
     [](const CompileArguments&) { return std::string("Doppelpunkt am Zeilenanfang fehlt: ;0400000001020304F2\n"); }},
    {"SkippedWithoutFlash2",
     [](Builder& b, CompileArguments& a) {
         auto& f = static_cast<BuilderFault&>(b);
         // outside.hex, appended to FLASH1, holds data the loader skips, and the skip fails the
         // build.
         a.mainImage = f.JoinedHex(f.MainHex(), kData + "/outside.hex");
     },
     [](const CompileArguments& a) { return "Daten übersprungen beim Laden von FLASH1 aus " + a.mainImage + "\n"; }},
    {"SkippedInMergeFile",
     [](Builder& b, CompileArguments& a) {
         a.mainImage = static_cast<BuilderFault&>(b).MainHex();
         a.flash1MergeHex = kData + "/outside.hex";
     },
     [](const CompileArguments& a) { return "Daten übersprungen beim Laden von " + a.flash1MergeHex + "\n"; }},
    {"MissingMergeFile",
     [](Builder& b, CompileArguments& a) {
         a.mainImage = static_cast<BuilderFault&>(b).MainHex();
         a.flash1MergeHex = "/nonexistent/x.hex";
     },
     [](const CompileArguments&) {
         return std::string(
             "HEX Datei kann nicht geöffnet werden: /nonexistent/x.hex\nCan't load /nonexistent/x.hex\n");
     }},
    {"UsbBootVersion",
     [](Builder& b, CompileArguments& a) {
         auto& f = static_cast<BuilderFault&>(b);
         a.mainImage = f.MainHex();
         a.usbBootHex = f.AnyHex("boot", 0x100, 0x100000);
         a.usbBootVersion = "1";
     },
     [](const CompileArguments&) { return std::string("Versionsnummer des USB Bootloaders ungültig: 1\n"); }},
    {"UsbBootTooLarge",
     [](Builder& b, CompileArguments& a) {
         auto& f = static_cast<BuilderFault&>(b);
         // FLASH1 of 0x30000 bytes puts the loader at 0x30000. The message shows 0x30000 + 0xC600
         // = 0x3C600 as where it would end.
         a.mainImage = f.Hex("main", Flash1Image(0x30000), 0x100000);
         a.usbBootHex = f.AnyHex("boot", 0xC600, 0x100000);
         a.usbBootVersion = "2.0";
     },
     [](const CompileArguments&) {
         return std::string(
             "USB Bootloader passt nicht ins Flash:\nusbInFlash1Start = 00030000\nusbInFlash1End = "
             "0003C600\nusbSize = 0000C600\n");
     }},
    {"UsbBootSkipped",
     [](Builder& b, CompileArguments& a) {
         auto& f = static_cast<BuilderFault&>(b);
         a.mainImage = f.MainHex();
         a.usbBootHex = kData + "/outside.hex";
         a.usbBootVersion = "1.0";
     },
     [](const CompileArguments& a) { return "Daten übersprungen beim Laden von " + a.usbBootHex + "\n"; }},
    {"SecondaryMissing",
     [](Builder& b, CompileArguments& a) {
         a.mainImage = static_cast<BuilderFault&>(b).MainHex();
         a.secondaryHex = "/nonexistent/id.hex";
     },
     [](const CompileArguments&) {
         return std::string(
             "HEX Datei kann nicht geöffnet werden: /nonexistent/id.hex\nCan't load /nonexistent/id.hex\n");
     }},
    {"SecondarySkipped",
     [](Builder& b, CompileArguments& a) {
         auto& f = static_cast<BuilderFault&>(b);
         a.mainImage = f.MainHex();
         // Sixteen bytes from 0x07FFFFF8: the first eight lie below 0x08000000, the secondary
         // start seen in the other tests, so they are skipped.
         a.secondaryHex = f.AnyHex("id", 0x10, 0x07FFFFF8);
     },
     [](const CompileArguments& a) { return "Daten übersprungen beim Laden von " + a.secondaryHex + "\n"; }},
    {"MissingApplication",
     [](Builder&, CompileArguments& a) {
         a.mainImage = "/nonexistent/app";
         // The BIN open message ends without a newline, so "Can't load" follows the path directly.
         a.appStartSelector = "raspi";
     },
     [](const CompileArguments&) {
         return std::string(
             "BIN Datei kann nicht geöffnet werden:\n/nonexistent/appCan't load application from "
             "/nonexistent/app\n");
     }},
    {"OutputFolderMissing",
     [](Builder& b, CompileArguments& a) {
         a.mainImage = static_cast<BuilderFault&>(b).MainHex();
         // The folder does not exist, so the output cannot be created.
         a.outputPath = "/nonexistent/out.tcf";
     },
     [](const CompileArguments&) {
         return std::string("TCF-Datei konnte nicht erzeugt werden: /nonexistent/out.tcf\n");
     }},
};

TEST_P(BuilderFault, GivesItsMessageAndNoFile) {
    // setup runs first because message reads the paths it chose.
    GetParam().setup(*this, args);
    EXPECT_EQ(Build(), GetParam().message(args));
    ExpectNoOutput();
}

INSTANTIATE_TEST_SUITE_P(All, BuilderFault, ::testing::ValuesIn(kBuildFaults),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(CompileArguments, ReadsPositionsTwoToEleven) {
    // Position 4 holds the device type and alternate type joined by '+', and position 5 the
    // version in decimal: 3077 = 0x0C05.
    const CompileArguments a = ParseCompileArguments({"prog", "/compile", "out.tcf", "main.hex", "12+40", "3077", "opt",
                                                      "m.hex", "raspi", "id.hex", "boot.hex", "1.2"});
    EXPECT_EQ(a.outputPath, "out.tcf");
    EXPECT_EQ(a.mainImage, "main.hex");
    EXPECT_EQ(a.deviceType, 12);
    EXPECT_EQ(a.altDeviceType, 40);
    EXPECT_EQ(a.version, 3077);
    EXPECT_EQ(a.options, "opt");
    EXPECT_EQ(a.flash1MergeHex, "m.hex");
    EXPECT_EQ(a.appStartSelector, "raspi");
    EXPECT_EQ(a.secondaryHex, "id.hex");
    EXPECT_EQ(a.usbBootHex, "boot.hex");
    EXPECT_EQ(a.usbBootVersion, "1.2");
    // Without '+' the alternate type is 0. "12x" reads as 12 with the trailing letter ignored, and
    // missing trailing positions stay empty.
    const CompileArguments b = ParseCompileArguments({"prog", "/compile", "o", "m", "7", "12x"});
    EXPECT_EQ(b.deviceType, 7);
    EXPECT_EQ(b.altDeviceType, 0);
    EXPECT_EQ(b.version, 12);
    EXPECT_EQ(b.usbBootVersion, "");
}

class CompileCommand : public Builder {
protected:
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scoped{ui};
};

TEST_F(CompileCommand, BuildsQuietlyOrShowsTheArgumentsAndErrors) {
    // The command word matches regardless of case. A successful build shows nothing and writes the
    // output.
    const std::string main = Hex("main", Flash1Image(0x4000), 0x100000);
    EXPECT_EQ(RunCompileCommand({"zbrv", "/Compile", args.outputPath, main, "12+0", "3077"}), kCompileOk);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_TRUE(fs::exists(args.outputPath));

    // A 16-character option string fails with one warning. Its caption repeats the command as
    // given; its text lists positions two onward, each followed by a space, then a blank line and
    // the builder's error.
    EXPECT_EQ(RunCompileCommand({"zbrv", "/COMPILE", args.outputPath, main, "12", "3077", "abcdefghijklmnop"}),
              kCompileFailed);
    ASSERT_EQ(ui.Messages().size(), 1u);
    const auto shown = ui.Messages()[0];
    EXPECT_EQ(shown.caption, "ZB/RV Config /COMPILE");
    EXPECT_EQ(shown.icon, platform::MessageIcon::Warning);
    EXPECT_EQ(shown.text, args.outputPath + " " + main +
                              " 12 3077 abcdefghijklmnop \n\nOption string 'abcdefghijklmnop' has 16 characters but "
                              "only 15 are allowed\n");
}

TEST_F(CompileCommand, RefusesOtherCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* caption;
        std::string text;
    };
    // Five positions are too few for /compile, and /mkparfile alone or any other command is
    // refused, each argument shown on its own line. /MkParFile with an argument gets its own
    // caption and text.
    const Case cases[] = {
        {{"zbrv", "/compile", "a", "b", "c"}, "Invalid command line", "zbrv\n/compile\na\nb\nc\n"},
        {{"zbrv", "/mkparfile"}, "Invalid command line", "zbrv\n/mkparfile\n"},
        {{"zbrv", "/MkParFile", "x"}, "Invalid command", "Parfile generation not possible."},
        {{"zbrv", "/other", "x", "y", "z", "w"}, "Invalid command line", "zbrv\n/other\nx\ny\nz\nw\n"},
        {{"zbrv"}, "Invalid command line", "zbrv\n"},
    };
    for (const Case& c : cases) {
        ui.Clear();
        EXPECT_EQ(RunCompileCommand(c.args), kCompileInvalidCommand);
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_EQ(ui.Messages()[0].caption, c.caption);
        EXPECT_EQ(ui.Messages()[0].text, c.text);
        EXPECT_EQ(ui.Messages()[0].icon, platform::MessageIcon::Error);
    }
    // None of the refused commands writes the output.
    ExpectNoOutput();
}

}  // namespace
}  // namespace zbrv
