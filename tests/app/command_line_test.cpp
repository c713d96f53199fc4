// Start-up: which mode a command line selects, and the batch paths of the real program,
// which end without a window and report on standard error where there is no display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/sheet_texts.h"
#include "program_runner.h"

namespace zbrv::app {
namespace {

// Table driven. Anything the parser does not take as one whole known form falls back to Batch: a
// missing value after --units or --screenshots, two mode options, unknown words, or a file name
// with extra arguments.
TEST(CommandLine, SelectsTheStartMode) {
    struct Case {
        std::vector<std::string> args;
        StartMode mode;
        std::string folder;
        // Defaulted, so rows that select no units file or given file can leave these two fields
        // out.
        std::string units = {};
        std::string file = {};
    };
    // Toolkit options such as -platform and -style are skipped together with their value, and
    // -platform with no value is Batch. A single file is taken only with the .tci or .tcf ending,
    // in either case of letters.
    const Case cases[] = {
        {{"zbrv-config"}, StartMode::Interactive, ""},
        {{"zbrv-config", "--demo"}, StartMode::Demo, ""},
        {{"zbrv-config", "--screenshots", "/tmp/x"}, StartMode::Screenshots, "/tmp/x"},
        {{"zbrv-config", "--screenshots", "/tmp/x", "--units", "u.json"}, StartMode::Screenshots, "/tmp/x", "u.json"},
        {{"zbrv-config", "--units", "u.json", "--screenshots", "/tmp/x"}, StartMode::Screenshots, "/tmp/x", "u.json"},
        {{"zbrv-config", "--screenshots", "/tmp/x", "--units"}, StartMode::Batch, ""},
        {{"zbrv-config", "--units", "u.json"}, StartMode::Batch, ""},
        {{"zbrv-config", "--help"}, StartMode::Help, ""},
        {{"zbrv-config", "-h"}, StartMode::Help, ""},
        {{"zbrv-config", "--version"}, StartMode::Version, ""},
        {{"zbrv-config", "--version", "--help"}, StartMode::Batch, ""},
        {{"zbrv-config", "--demo", "extra"}, StartMode::Batch, ""},
        {{"zbrv-config", "/COMPILE", "a", "b", "1+2", "3"}, StartMode::Batch, ""},
        {{"zbrv-config", "/mkparfile"}, StartMode::Batch, ""},
        {{"zbrv-config", "anything"}, StartMode::Batch, ""},
        // A file handed over by a file manager, and the toolkit's own options.
        {{"zbrv-config", "/home/op/Foyer.TCI"}, StartMode::Interactive, "", "", "/home/op/Foyer.TCI"},
        {{"zbrv-config", "foyer.tci"}, StartMode::Interactive, "", "", "foyer.tci"},
        {{"zbrv-config", "/media/usb/update.tcf"}, StartMode::Interactive, "", "", "/media/usb/update.tcf"},
        {{"zbrv-config", "-platform", "offscreen", "foyer.tci"}, StartMode::Interactive, "", "", "foyer.tci"},
        {{"zbrv-config", "/srv/foyer.tci", "-style", "fusion"}, StartMode::Interactive, "", "", "/srv/foyer.tci"},
        {{"zbrv-config", "-style=fusion", "-reverse"}, StartMode::Interactive, ""},
        {{"zbrv-config", "--demo", "-platform", "xcb"}, StartMode::Demo, ""},
        {{"zbrv-config", "-style", "fusion", "--screenshots", "/tmp/x"}, StartMode::Screenshots, "/tmp/x"},
        {{"zbrv-config", "-platform"}, StartMode::Batch, ""},
        {{"zbrv-config", "--bogus"}, StartMode::Batch, ""},
        {{"zbrv-config", "--demo", "--demo"}, StartMode::Batch, ""},
        {{"zbrv-config", "a.tci", "b.tci"}, StartMode::Batch, ""},
        {{"zbrv-config", "--demo", "a.tci"}, StartMode::Batch, ""},
        {{"zbrv-config", "notes.txt"}, StartMode::Batch, ""},
        {{"zbrv-config", "/compile", "x.tci"}, StartMode::Batch, ""},
        {{"zbrv-config", "/compile.tci", "a", "b", "1+2", "3"}, StartMode::Batch, ""},
    };
    // Each failure is labelled with the case's last argument; for the first case that is the
    // program name itself.
    for (const Case& c : cases) {
        const StartCommand command = ParseCommandLine(c.args);
        EXPECT_EQ(command.mode, c.mode) << c.args.back();
        EXPECT_EQ(command.folder, c.folder) << c.args.back();
        EXPECT_EQ(command.units, c.units) << c.args.back();
        EXPECT_EQ(command.file, c.file) << c.args.back();
    }
}

// Runs the real program. This overload returns the exit status and fills errors with its standard
// error.
TEST_F(ProgramTest, RefusedCommandsReportOnStandardErrorAndFail) {
    std::string errors;
    EXPECT_NE(Run({"/mkparfile", "x.par"}, errors), 0);
    EXPECT_NE(errors.find("Parfile generation not possible."), std::string::npos) << errors;

    EXPECT_NE(Run({"/compile", "a", "b"}, errors), 0);
    EXPECT_NE(errors.find("Invalid command line"), std::string::npos) << errors;
    // The refusal echoes the arguments it was given, one per line.
    EXPECT_NE(errors.find("/compile\na\nb\n"), std::string::npos) << errors;
}

// This overload returns status, standard output and standard error together.
TEST_F(ProgramTest, HelpAndVersionPrintAndSucceed) {
    const ProgramResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Each option must appear in the help text, and the whole text must equal UsageText exactly.
    for (const char* option : {"--demo", "--screenshots DIR", "--units FILE", "--help", "--version", "/compile"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << " in\n" << help.output;
    EXPECT_EQ(help.output, UsageText());

    const ProgramResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The exact text, trailing newline included, and nothing written to standard error.
    EXPECT_EQ(version.output, "ZB/RV Configuration Version 12.97\n");
    EXPECT_EQ(version.errors, "");
}

TEST_F(ProgramTest, CompileErrorIsReportedWithoutAWindow) {
    std::string errors;
    // Both paths are missing, so the compile fails. The report names the command and goes to
    // standard error, since no window is opened.
    EXPECT_NE(Run({"/Compile", "/nonexistent/out.tcf", "/nonexistent/in.hex", "64", "773"}, errors), 0);
    EXPECT_NE(errors.find("ZB/RV Config /Compile"), std::string::npos) << errors;
}

// UsbSourceText depends on all three inputs. Source 1 reads LTC for product 64 but 2-Wire for
// product 3. Sources 5 and 6 append the KSB number: 5 with 7 gives "KSB.7". Sources 8 and 13 and
// above read "unknown".
TEST(SheetTexts, UsbSourceColumn) {
    struct Case {
        int source;
        int product;
        int ksb;
        const char* text;
    };
    const Case cases[] = {
        {0, 64, 0, "LTC (KSB)"},  {1, 64, 0, "LTC"},      {1, 3, 0, "2-Wire"},    {2, 64, 0, "Serial"},
        {3, 64, 0, "KSB Slave"},  {4, 64, 0, "NTP"},      {5, 64, 7, "KSB.7"},    {6, 26, 12, "DMQ.12"},
        {7, 64, 0, "IRIG"},       {8, 64, 0, "unknown"},  {9, 64, 0, "2-Wire"},   {10, 26, 0, "KSB Master"},
        {11, 64, 0, "ST2110-40"}, {12, 64, 0, "Art-Net"}, {13, 64, 0, "unknown"}, {255, 64, 0, "unknown"},
    };
    // Each failure is labelled with the source number of its case.
    for (const Case& c : cases) EXPECT_EQ(UsbSourceText(c.source, c.product, c.ksb), c.text) << c.source;
}

TEST(SheetTexts, TitleAndUnitName) {
    // The name in parentheses is left out when it is empty.
    EXPECT_EQ(ConnectedTitle("DC 500", "Foyer"), "DC 500 (Foyer) - ZB/RV Configuration");
    EXPECT_EQ(ConnectedTitle("DC 500", ""), "DC 500 - ZB/RV Configuration");
    EXPECT_EQ(TitleName(""), "unnamed");
    // Fourteen letters in a 16-byte field give only the first twelve back, so the text is cut at
    // 12 characters even when the letters run on.
    const unsigned char field[16] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 0, 0};
    EXPECT_EQ(UnitNameText(field, sizeof field), "ABCDEFGHIJKL");
    // The text ends at the first zero byte; the 'x' after it is ignored.
    const unsigned char shortName[4] = {'H', 'i', 0, 'x'};
    EXPECT_EQ(UnitNameText(shortName, sizeof shortName), "Hi");
}

}  // namespace
}  // namespace zbrv::app
