// Start-up: which mode a command line selects, and the batch paths of the real program,
// which end without a window and report on standard error where there is no display.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/sheet_texts.h"

namespace zbrv::app {
namespace {

TEST(CommandLine, SelectsTheStartMode) {
    struct Case {
        std::vector<std::string> args;
        StartMode mode;
        std::string folder;
    };
    const Case cases[] = {
        {{"zbrv-config"}, StartMode::Interactive, ""},
        {{"zbrv-config", "--demo"}, StartMode::Demo, ""},
        {{"zbrv-config", "--screenshots", "/tmp/x"}, StartMode::Screenshots, "/tmp/x"},
        {{"zbrv-config", "--demo", "extra"}, StartMode::Batch, ""},
        {{"zbrv-config", "/COMPILE", "a", "b", "1+2", "3"}, StartMode::Batch, ""},
        {{"zbrv-config", "/mkparfile"}, StartMode::Batch, ""},
        {{"zbrv-config", "anything"}, StartMode::Batch, ""},
    };
    for (const Case& c : cases) {
        const StartCommand command = ParseCommandLine(c.args);
        EXPECT_EQ(command.mode, c.mode) << c.args.back();
        EXPECT_EQ(command.folder, c.folder) << c.args.back();
    }
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = QString(ZBRV_BINARY_DIR) + "/src/app/zbrv-config";
        if (!QFileInfo(program_).isExecutable()) GTEST_SKIP() << "zbrv-config is not built";
    }

    // Runs the program without a display; returns its exit status.
    int Run(const QStringList& args, std::string& errors) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start(program_, args);
        EXPECT_TRUE(process.waitForFinished(20000));
        errors = process.readAllStandardError().toStdString();
        return process.exitCode();
    }

    QString program_;
};

TEST_F(ProgramTest, RefusedCommandsReportOnStandardErrorAndFail) {
    std::string errors;
    EXPECT_NE(Run({"/mkparfile", "x.par"}, errors), 0);
    EXPECT_NE(errors.find("Parfile generation not possible."), std::string::npos) << errors;

    EXPECT_NE(Run({"/compile", "a", "b"}, errors), 0);
    EXPECT_NE(errors.find("Invalid command line"), std::string::npos) << errors;
    EXPECT_NE(errors.find("/compile\na\nb\n"), std::string::npos) << errors;
}

TEST_F(ProgramTest, CompileErrorIsReportedWithoutAWindow) {
    std::string errors;
    EXPECT_NE(Run({"/Compile", "/nonexistent/out.tcf", "/nonexistent/in.hex", "64", "773"}, errors), 0);
    EXPECT_NE(errors.find("ZB/RV Config /Compile"), std::string::npos) << errors;
}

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
    for (const Case& c : cases) EXPECT_EQ(UsbSourceText(c.source, c.product, c.ksb), c.text) << c.source;
}

TEST(SheetTexts, TitleAndUnitName) {
    EXPECT_EQ(ConnectedTitle("DC 500", "Foyer"), "DC 500 (Foyer) - ZB/RV Configuration");
    EXPECT_EQ(ConnectedTitle("DC 500", ""), "DC 500 - ZB/RV Configuration");
    EXPECT_EQ(TitleName(""), "unnamed");
    const unsigned char field[16] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 0, 0};
    EXPECT_EQ(UnitNameText(field, sizeof field), "ABCDEFGHIJKL");
    const unsigned char shortName[4] = {'H', 'i', 0, 'x'};
    EXPECT_EQ(UnitNameText(shortName, sizeof shortName), "Hi");
}

}  // namespace
}  // namespace zbrv::app
