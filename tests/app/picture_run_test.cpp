// The picture run over a units file: every unit connected in turn over its own link, its
// plan and the page classes without a page reported, one PNG per page that is not blank,
// and the exit status saying whether every unit got every planned page.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <set>
#include <sstream>

#include "app/picture_run.h"
#include "pages/page_registry.h"
#include "program_runner.h"
#include "sim/units_file.h"

namespace zbrv::app {
namespace {

// A display over USB with every function, a KSB master on the LAN whose setup chooses the
// DMQ source, and an LTC reader on the LAN whose setup offers only the system and reader
// functions (so that its plan holds classes the program has).
constexpr const char* kUnits = R"({"units": [
  {"label": "Desk display", "link": "usb", "mac": "02:5A:42:00:01:01", "product": 64, "firmware": "3.17",
   "info": {"SYSNAME": "Desk"}},
  {"label": "Studio master", "mac": "02:5A:42:00:02:02", "preset": "moved", "product": 26, "firmware": "4.2",
   "info": {"MODE": "T", "SYSNAME": "Master"}, "setup": {"m_System.timeSource": 6}},
  {"label": "Reader/LTC", "mac": "02:5A:42:00:02:03", "preset": "moved", "product": 70, "firmware": "3.17",
   "setup": {"m_System.timeSource": 1, "m_Head.mask[2].l": "0x00000404"}}
]})";

struct ExpectedUnit {
    const char* label;
    const char* facts;  // product, firmware, source
    std::vector<std::string> planned;
};

const ExpectedUnit kExpected[] = {
    {"desk-display",
     "product 64, firmware 3.17, source 0",
     {"CCfgGeneral", "CCfgSystem", "CCfgSourceEthLtc", "CCfgEth", "CCfgDisplay", "CCfgGpi"}},
    {"studio-master",
     "product 26, firmware 4.2, source 6",
     {"CCfgGeneral", "CCfgSystemPoe", "CCfgSourceEthMaster", "CCfgKeybd", "CCfgKeybdShift", "CCfgName",
      "CCfgEthKsbMaster", "CCfgKsb", "CCfgKsbMaster", "CCfgDisplayHxr", "CCfgGpiHxr"}},
    {"reader-ltc",
     "product 70, firmware 3.17, source 1",
     {"CCfgGeneral", "CCfgSystemPoe", "CCfgSourceEthLtcHxr", "CCfgLtcr"}},
};

std::string Joined(const std::vector<std::string>& words, bool onlyMissing) {
    std::string text;
    for (const std::string& word : words)
        if (!onlyMissing || !PageClassExists(word)) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The lines of the run's report (the "wrote" lines left out).
std::vector<std::string> ReportLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("wrote ", 0) != 0) lines.push_back(line);
    return lines;
}

// A picture with something drawn on it: more than a handful of colours.
bool Drawn(const QString& path) {
    const QImage image(path);
    if (image.isNull() || image.width() < 100 || image.height() < 100) return false;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return colours.size() > 8;
}

class PictureRunTest : public ProgramTest {
protected:
    QString WriteUnits(const std::string& text) {
        const QString path = dir_.filePath("units.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }
    QString Out() const { return dir_.filePath("out"); }

    QTemporaryDir dir_;
};

TEST_F(PictureRunTest, PicturesEveryPageOfEveryUnitOverBothLinks) {
    const ProgramResult run = Run({"--screenshots", Out(), "--units", WriteUnits(kUnits)}, 120000);
    std::vector<std::string> expectedLines;
    bool anyMissing = false;
    for (const ExpectedUnit& unit : kExpected) {
        expectedLines.push_back(std::string("unit ") + unit.label + ": " + unit.facts +
                                "; planned: " + Joined(unit.planned, false));
        expectedLines.push_back("missing: " + Joined(unit.planned, true));
        anyMissing |= !Joined(unit.planned, true).empty();
    }
    EXPECT_EQ(ReportLines(run.output), expectedLines) << run.errors;
    EXPECT_EQ(run.status, anyMissing ? 1 : 0) << run.output << run.errors;

    for (const ExpectedUnit& unit : kExpected) {
        const QDir folder(Out() + "/" + unit.label);
        const QStringList pictures = folder.entryList({"*.png"}, QDir::Files, QDir::Name);
        size_t pages = 0;
        for (const std::string& page : unit.planned) pages += PageClassExists(page);
        EXPECT_EQ(static_cast<size_t>(pictures.size()), pages) << unit.label;
        ASSERT_FALSE(pictures.isEmpty()) << unit.label;
        EXPECT_EQ(pictures.front(), "01-profile.png") << unit.label;
        for (const QString& picture : pictures)
            EXPECT_TRUE(Drawn(folder.filePath(picture))) << unit.label << "/" << picture.toStdString();
    }
}

TEST_F(PictureRunTest, EveryPlannedPageThereSucceeds) {
    // The reader alone: the four classes of its plan all exist.
    const std::string units = R"({"units": [{"label": "Reader/LTC", "mac": "02:5A:42:00:02:03", "preset": "moved",
        "product": 70, "firmware": "3.17", "setup": {"m_System.timeSource": 1, "m_Head.mask[2].l": "0x00000404"}}]})";
    const ProgramResult run = Run({"--screenshots", Out(), "--units", WriteUnits(units)}, 60000);
    EXPECT_EQ(ReportLines(run.output),
              (std::vector<std::string>{"unit reader-ltc: product 70, firmware 3.17, source 1; planned: CCfgGeneral "
                                        "CCfgSystemPoe CCfgSourceEthLtcHxr CCfgLtcr",
                                        "missing: "}));
    EXPECT_EQ(run.status, 0) << run.errors;
}

TEST_F(PictureRunTest, AUnitThatCannotBeConnectedFailsTheRunAndTheNextOneIsPictured) {
    // The first unit never answers; the second answers its info but keeps a record too large
    // for one answer datagram, so its connect fails and starts a refresh of the list; the USB
    // unit after it is still found and pictured.
    const std::string units = R"({"units": [
        {"label": "Silent", "mac": "02:5A:42:00:02:04", "preset": "moved", "faults": {"dropAll": true}},
        {"label": "Control room", "mac": "02:5A:42:00:02:05", "preset": "current", "product": 77},
        {"label": "Desk display", "link": "usb", "mac": "02:5A:42:00:01:01", "product": 64, "firmware": "3.17"}]})";
    const ProgramResult run = Run({"--screenshots", Out(), "--units", WriteUnits(units)}, 60000);
    const std::vector<std::string> lines = ReportLines(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[0], "unit silent: cannot be connected");
    EXPECT_EQ(lines[1], "unit control-room: cannot be connected");
    EXPECT_EQ(lines[2].rfind("unit desk-display: product 64, firmware 3.17, source 0; planned: CCfgGeneral", 0), 0u)
        << lines[2];
    EXPECT_EQ(lines[3].rfind("missing: ", 0), 0u);
    EXPECT_TRUE(QDir(Out() + "/desk-display").exists("01-profile.png"));
    EXPECT_FALSE(QDir(Out()).exists("silent"));
    EXPECT_EQ(run.status, 1);
}

TEST_F(PictureRunTest, ABadUnitsFileNamesThePath) {
    const ProgramResult run =
        Run({"--screenshots", Out(), "--units",
             WriteUnits(R"({"units": [{"mac": "02:5A:42:00:02:03", "setup": {"m_System.timeSorce": 1}}]})")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("setup \"m_System.timeSorce\": no such field"), std::string::npos) << run.errors;
    EXPECT_TRUE(QDir(Out()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << "nothing pictured";
}

TEST(PictureLabels, AreFileNamesAndUnique) {
    std::vector<sim::UnitSpec> units(5);
    units[0].label = "Foyer display";
    units[1].label = "../Hall: Clock #2";
    units[2].label = "";
    units[2].mac = {0x02, 0x5A, 0x42, 0x00, 0x00, 0x0C};
    units[3].label = "foyer DISPLAY";
    units[3].mac = {0x02, 0x5A, 0x42, 0x00, 0x00, 0x0D};
    units[4].label = std::string(60, 'x') + "!";
    EXPECT_EQ(PictureLabels(units), (std::vector<std::string>{"foyer-display", "hall-clock-2", "025a4200000c",
                                                              "foyer-display-025a4200000d", std::string(40, 'x')}));
}

}  // namespace
}  // namespace zbrv::app
