// The device-list export: bytes for each separator and quote choice, the proposed name,
// and a file that is written completely or not at all.
#include "discovery/export_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zbrv {
namespace {

// Tab-separated rows; the last one has two empty fields, which must keep their separators ("01 02
// 03;;").
const std::vector<std::string> kLines = {"ID\tIP\tFirmware", "AB 0C DE\t10.0.0.5\tV 3.17", "01 02 03\t\t"};

TEST(ExportText, BytesForEachSeparatorAndQuote) {
    struct Case {
        ExportSeparatorChoice choice;
        std::string other;
        ExportQuote quote;
        std::string text;
    };
    // The fifth case, Other with an empty text, falls back to the semicolon; quote styles wrap
    // every field, empty ones included, and every line ends in "\n".
    const Case cases[] = {
        {ExportSeparatorChoice::Semicolon, "", ExportQuote::None,
         "ID;IP;Firmware\nAB 0C DE;10.0.0.5;V 3.17\n01 02 03;;\n"},
        {ExportSeparatorChoice::Comma, "", ExportQuote::None, "ID,IP,Firmware\nAB 0C DE,10.0.0.5,V 3.17\n01 02 03,,\n"},
        {ExportSeparatorChoice::Tab, "", ExportQuote::None,
         "ID\tIP\tFirmware\nAB 0C DE\t10.0.0.5\tV 3.17\n01 02 03\t\t\n"},
        {ExportSeparatorChoice::Other, "|", ExportQuote::None,
         "ID|IP|Firmware\nAB 0C DE|10.0.0.5|V 3.17\n01 02 03||\n"},
        {ExportSeparatorChoice::Other, "", ExportQuote::None, "ID;IP;Firmware\nAB 0C DE;10.0.0.5;V 3.17\n01 02 03;;\n"},
        {ExportSeparatorChoice::Semicolon, "", ExportQuote::Double,
         "\"ID\";\"IP\";\"Firmware\"\n\"AB 0C DE\";\"10.0.0.5\";\"V 3.17\"\n\"01 02 03\";\"\";\"\"\n"},
        {ExportSeparatorChoice::Comma, "", ExportQuote::Single,
         "'ID','IP','Firmware'\n'AB 0C DE','10.0.0.5','V 3.17'\n'01 02 03','',''\n"},
    };
    for (const Case& c : cases) {
        const ExportFormat format{ExportSeparator(c.choice, c.other), c.quote};
        // The choice is printed as a number to tell the failing case apart.
        EXPECT_EQ(BuildExportText(kLines, format), c.text) << static_cast<int>(c.choice);
    }
}

TEST(ExportText, FieldsAreWrittenUnchanged) {
    const ExportFormat format{',', ExportQuote::Double};
    // Fields are split on tabs only, and quotes inside them are not doubled: "a\"b\tc,d" becomes
    // a"b and c,d, with the comma kept inside its quotes.
    EXPECT_EQ(BuildExportText({"a\"b\tc,d"}, format), "\"a\"b\",\"c,d\"\n");
    // No lines give empty text; one empty line gives one empty quoted field.
    EXPECT_EQ(BuildExportText({}, format), "");
    EXPECT_EQ(BuildExportText({""}, format), "\"\"\n");
}

TEST(ExportText, ProposedNameFollowsSemicolonChoice) {
    // Only the semicolon choice proposes a .csv name; every other choice proposes .txt.
    EXPECT_EQ(ProposedExportName(ExportSeparatorChoice::Semicolon), "Korva KSB-Devicelist.csv");
    EXPECT_EQ(ProposedExportName(ExportSeparatorChoice::Comma), "Korva KSB-Devicelist.txt");
    EXPECT_EQ(ProposedExportName(ExportSeparatorChoice::Tab), "Korva KSB-Devicelist.txt");
    EXPECT_EQ(ProposedExportName(ExportSeparatorChoice::Other), "Korva KSB-Devicelist.txt");
}

class ExportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named by process and test, so parallel runs and other tests never share files; TearDown
        // removes it with all its contents.
        directory_ =
            std::filesystem::temp_directory_path() / ("zbrv-export-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path directory_;
};

TEST_F(ExportFileTest, WritesTheWholeTextAndReplacesAnOldFile) {
    const std::filesystem::path path = directory_ / "list.csv";
    // The old text is longer than the export, so leftover bytes would show if the file were not
    // truncated.
    std::ofstream(path) << "old contents that are longer than the new export, to see truncation\n";
    std::string error;
    // A default ExportFormat gives the semicolon text checked below.
    ASSERT_TRUE(WriteExportFile(path.string(), kLines, ExportFormat{}, error)) << error;
    EXPECT_EQ(Read(path), "ID;IP;Firmware\nAB 0C DE;10.0.0.5;V 3.17\n01 02 03;;\n");
    // The directory holds only list.csv afterwards.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1) << "no temporary file left";
}

TEST_F(ExportFileTest, UncreatableFileLeavesNothing) {
    std::string error;
    // The parent directory does not exist, so the file cannot be opened.
    EXPECT_FALSE(WriteExportFile((directory_ / "missing" / "list.csv").string(), kLines, ExportFormat{}, error));
    EXPECT_EQ(error, "Could not open file.");

    // A directory in the way: the export cannot replace it and nothing else is written.
    const std::filesystem::path blocked = directory_ / "blocked.csv";
    std::filesystem::create_directory(blocked);
    // The directory is given contents, so it is not empty.
    std::filesystem::create_directory(blocked / "inside");
    EXPECT_FALSE(WriteExportFile(blocked.string(), kLines, ExportFormat{}, error));
    EXPECT_EQ(error, "Could not open file.");
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    // The one entry is blocked.csv itself: the first failed call created no "missing" directory,
    // and neither call left a file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1);
}

}  // namespace
}  // namespace zbrv
