// Scan Options: the stored host list in chunks, the port rule, the one-box rule and the
// dialog's Apply / Cancel behaviour driven through its widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/scan_options_dialog.h"
#include "discovery/scan_options.h"
#include "discovery/unit_list_refresh.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"

namespace zbrv::app {
namespace {

using platform::MessageResult;

// Each line is "host-" (5) + two digits (2) + ".example" (8) + ":" (1) + four digits (4) = 20
// characters, so 12 lines make 240 and a 13th would pass 259.
std::vector<std::string> FortyHosts() {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "host-%02d.example:8%03d", i, i);  // 20 characters
        lines.push_back(line);
    }
    return lines;
}

TEST(HostList, FortyLinesAreStoredInChunksAndReadBackUnchanged) {
    platform::MemorySettings settings;
    const auto lines = FortyHosts();
    ASSERT_EQ(lines[0].size(), 20u);
    StoreHostList(settings, lines);

    std::string joined;
    int chunks = 0;
    // Chunks are keys Hosts0, Hosts1, … read until the first empty one, with at most 10 read.
    for (; chunks < 10; ++chunks) {
        const std::string chunk = settings.GetString("Manual Hosts", "Hosts" + std::to_string(chunks), "");
        if (chunk.empty()) break;
        // A chunk holds whole lines: at most 259 characters of hosts plus their separators.
        EXPECT_LE(chunk.size(), 259u + 13u);
        // `joined` holds the earlier chunks here, so this checks that every chunk but the last
        // ends with its separator and that plain concatenation rebuilds the list.
        if (chunks > 0) {
            EXPECT_EQ(joined.back(), ';');
        }
        joined += chunk;
    }
    EXPECT_GE(chunks, 3);
    // The dialog form gives one entry per line; ReadHostText gives the same lines as one
    // ';'-joined string.
    EXPECT_EQ(ReadHostListForDialog(settings), lines);

    std::string expected;
    for (const auto& line : lines) expected += (expected.empty() ? "" : ";") + line;
    EXPECT_EQ(ReadHostText(settings), expected);
}

TEST(HostList, ShorterListRemovesStaleChunks) {
    platform::MemorySettings settings;
    StoreHostList(settings, FortyHosts());
    // Hosts1 onward from the 40-line list must be removed, not just left unread; a '#' line is
    // stored as an ordinary line.
    StoreHostList(settings, {"127.0.0.2:4000", "# lab"});
    EXPECT_EQ(settings.GetString("Manual Hosts", "Hosts0", "?"), "127.0.0.2:4000;# lab");
    const auto keys = settings.Keys("Manual Hosts");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Hosts1"), 0);
    EXPECT_EQ(ReadHostListForDialog(settings), (std::vector<std::string>{"127.0.0.2:4000", "# lab"}));
}

// At 300 characters the middle line exceeds 259, so it cannot share a chunk: Hosts0 holds only "a"
// and its separator.
TEST(HostList, OverlongLineGetsAChunkOfItsOwn) {
    platform::MemorySettings settings;
    const std::string longLine(300, 'h');
    StoreHostList(settings, {"a", longLine, "b"});
    EXPECT_EQ(settings.GetString("Manual Hosts", "Hosts0", ""), "a;");
    EXPECT_EQ(ReadHostListForDialog(settings), (std::vector<std::string>{"a", longLine, "b"}));
}

// A port is read from the digits after the ':' up to the first non-digit ("12ab" gives 12) and
// must lie in 1..65535; an empty port, a line without a port, blank lines, trailing spaces and the
// '#' line are accepted.
TEST(HostPorts, PortsOutsideTheRangeAreRefused) {
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {"127.0.0.2:0", "Port 0 is invalid"},
        {"clock.example:70000", "Port 70000 is invalid"},
        {"a\n\nb:65536\n", "Port 65536 is invalid"},
        {"b:12ab", "Port 12 is invalid"},
        {"b:-5", "Port -5 is invalid"},
        {"127.0.0.2:", ""},
        {"127.0.0.2:1\nhost:65535  ", ""},
        {"# Examples with DNS names: host:x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that an accepted text clears the error rather than leaving
        // it as it was.
        std::string error = "stale";
        EXPECT_EQ(CheckHostPorts(c.text, error), std::string(c.error).empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Fields are given in scanUsb, doBroadcast, useList order. Clearing the only checked box checks
// another and returns it (USB gives Broadcast, List gives Usb); with another box still checked,
// the cleared box is returned and stays cleared.
TEST(ScanBoxes, TheLastCheckedBoxCannotBeCleared) {
    ScanOptions usbOnly{true, false, false};
    usbOnly.scanUsb = false;
    EXPECT_EQ(KeepOneScanChecked(usbOnly, ScanBox::Usb), ScanBox::Broadcast);
    EXPECT_TRUE(usbOnly.doBroadcast);

    ScanOptions listOnly{false, false, true};
    listOnly.useList = false;
    EXPECT_EQ(KeepOneScanChecked(listOnly, ScanBox::List), ScanBox::Usb);
    EXPECT_TRUE(listOnly.scanUsb);

    ScanOptions two{true, true, false};
    two.scanUsb = false;
    EXPECT_EQ(KeepOneScanChecked(two, ScanBox::Usb), ScanBox::Usb);
    EXPECT_FALSE(two.scanUsb);
}

TEST(ScanInstructions, TextHasItsRulesAndCrLfLines) {
    const std::string& text = ScanInstructionsText();
    EXPECT_EQ(text.rfind("Instructions\r\n\r\nOption \"Scan for local devices\":\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\n" + std::string(61, '-') + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("     #Use '#' at line start for comments.\r\n"), std::string::npos);
    // The last 29 characters are five spaces, "special scan commands." and CR LF.
    EXPECT_EQ(text.substr(text.size() - 29), "     special scan commands.\r\n");
}

class ScanOptionsDialogTest : public ::testing::Test {
protected:
    // Looks a widget up by object name; a missing one fails the test and returns null.
    template <typename W>
    W* Child(ScanOptionsDialog& dialog, const char* name) {
        W* widget = dialog.findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    platform::MemorySettings settings_;
    platform::ScriptedUiHooks ui_;
    // Routes the program's messages to `ui_`, which records them and answers from its queue; it is
    // declared after `ui_` so that it is built after it.
    platform::ScopedUi scopedUi_{ui_};
};

// With broadcast and list stored as off, only USB is checked, so clicking it moves the check to
// broadcast, and the host editor is enabled only once the list box is on.
TEST_F(ScanOptionsDialogTest, ShowsStoredValuesAndKeepsOneBoxChecked) {
    settings_.SetInt("Manual Hosts", "DoBroadcast", 0);
    settings_.SetInt("Manual Hosts", "UseList", 0);
    StoreHostList(settings_, {"127.0.0.2:4000", "unit.example"});
    ScanOptionsDialog dialog(settings_, false);
    EXPECT_EQ(Child<QPlainTextEdit>(dialog, "hosts")->toPlainText().toStdString(), "127.0.0.2:4000\nunit.example");
    EXPECT_FALSE(Child<QPlainTextEdit>(dialog, "hosts")->isEnabled());

    Child<QCheckBox>(dialog, "scanUsb")->click();
    EXPECT_FALSE(Child<QCheckBox>(dialog, "scanUsb")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "doBroadcast")->isChecked());

    Child<QCheckBox>(dialog, "useList")->click();
    EXPECT_TRUE(Child<QPlainTextEdit>(dialog, "hosts")->isEnabled());
}

// A bad port raises one message, keeps the dialog open and stores nothing: UseList still reads 0.
TEST_F(ScanOptionsDialogTest, ApplyRefusesABadPortAndStaysOpen) {
    ScanOptionsDialog dialog(settings_, false);
    dialog.show();
    Child<QCheckBox>(dialog, "useList")->click();
    Child<QPlainTextEdit>(dialog, "hosts")->setPlainText("127.0.0.2:70000");
    Child<QPushButton>(dialog, "apply")->click();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Port 70000 is invalid");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(settings_.GetInt("Manual Hosts", "UseList", 0), 0);
}

// Apply trims trailing spaces and drops blank lines but keeps "unit.example:" with its empty port,
// then stores the lines joined by ';'.
TEST_F(ScanOptionsDialogTest, ApplyStoresCleanedLinesAndAccepts) {
    ScanOptionsDialog dialog(settings_, false);
    Child<QCheckBox>(dialog, "useList")->click();
    Child<QCheckBox>(dialog, "recover")->click();
    Child<QPlainTextEdit>(dialog, "hosts")->setPlainText("127.0.0.2:4000   \n\n  \nunit.example:\n");
    Child<QPushButton>(dialog, "apply")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Recover());
    EXPECT_EQ(settings_.GetInt("Manual Hosts", "UseList", 0), 1);
    EXPECT_EQ(settings_.GetString("Manual Hosts", "Hosts0", ""), "127.0.0.2:4000;unit.example:");
    EXPECT_TRUE(ui_.Messages().empty());
}

// Clicking broadcast clears it; Yes stores 0, No closes and stores nothing (the read default 1
// comes back), and Cancel keeps the dialog open. Each case uses fresh settings so an earlier Yes
// cannot leak.
TEST_F(ScanOptionsDialogTest, CancelWithChangesAsksAndFollowsTheAnswer) {
    struct Case {
        MessageResult answer;
        bool stays;
        int storedBroadcast;
    };
    for (const Case& c : {Case{MessageResult::Yes, false, 0}, Case{MessageResult::No, false, 1},
                          Case{MessageResult::Cancel, true, 1}}) {
        platform::MemorySettings settings;
        ui_.Clear();
        ui_.QueueAnswer(c.answer);
        ScanOptionsDialog dialog(settings, false);
        dialog.show();
        Child<QCheckBox>(dialog, "doBroadcast")->click();
        Child<QPushButton>(dialog, "cancel")->click();
        ASSERT_EQ(ui_.Messages().size(), 1u);
        EXPECT_EQ(ui_.Messages()[0].text, "Apply changes?");
        EXPECT_EQ(ui_.Messages()[0].buttons, platform::MessageButtons::YesNoCancel);
        EXPECT_EQ(dialog.isVisible(), c.stays);
        EXPECT_EQ(settings.GetInt("Manual Hosts", "DoBroadcast", 1), c.storedBroadcast);
    }
}

TEST_F(ScanOptionsDialogTest, CancelWithoutChangesClosesQuietly) {
    ScanOptionsDialog dialog(settings_, false);
    dialog.show();
    Child<QPushButton>(dialog, "cancel")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(ScanOptionsDialogTest, InstructionsButtonOpensAndClosesThePanel) {
    ScanOptionsDialog dialog(settings_, false);
    dialog.show();
    auto* button = Child<QPushButton>(dialog, "instructions");
    EXPECT_FALSE(dialog.InstructionsOpen());
    const int narrow = dialog.sizeHint().width();
    button->click();
    EXPECT_TRUE(dialog.InstructionsOpen());
    EXPECT_EQ(button->text(), "Instructions <-");
    // Opening the panel has to widen the dialog by more than 16 pixels, and the button's arrow
    // flips each way.
    EXPECT_GT(dialog.sizeHint().width(), narrow + 16);
    button->click();
    EXPECT_FALSE(dialog.InstructionsOpen());
    EXPECT_EQ(button->text(), "Instructions ->");
}

}  // namespace
}  // namespace zbrv::app
