// The scanner's unit list: order, identity, seeds, groups, and the merge of answers.
#include "discovery/device_scanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "answers.h"

namespace zbrv {
namespace {

using test::MacOf;
using test::Unit;

// Stands for a unit without a MAC: the tests below show HasMac false for it and MacText "0".
const test::Mac kNoMac{};

// One sort key per unit: the MAC text when the unit has one, otherwise its address text, so a
// single expectation covers both kinds.
std::vector<std::string> Keys(const std::vector<DeviceInfo>& units) {
    std::vector<std::string> keys;
    for (const DeviceInfo& unit : units) keys.push_back(unit.HasMac() ? unit.MacText() : unit.AddressText());
    return keys;
}

TEST(DeviceScanner, ListIsOrderedByMacThenAddress) {
    DeviceScanner scanner;
    scanner.AddOrUpdate(Unit(MacOf(0x30), 2, "A:1"));
    scanner.AddOrUpdate(Unit(MacOf(0x10), 2, "A:1"));
    scanner.AddOrUpdate(Unit(MacOf(0xA0), 2, "A:1"));
    scanner.AddOrUpdate(Unit(MacOf(0x20), 2, "A:1"));
    // Added in the order 30, 10, A0, 20, the units come out sorted by MAC.
    EXPECT_EQ(Keys(scanner.CopyUnits()),
              (std::vector<std::string>{"00204A100010", "00204A100020", "00204A100030", "00204A1000A0"}));

    DeviceScanner byAddress;
    byAddress.AddOrUpdate(Unit(kNoMac, 2, "A:1", "10.0.0.9"));
    byAddress.AddOrUpdate(Unit(kNoMac, 2, "A:1", "10.0.0.10"));
    byAddress.AddOrUpdate(Unit(kNoMac, 2, "A:1", "10.0.0.1"));
    EXPECT_EQ(Keys(byAddress.CopyUnits()), (std::vector<std::string>{"10.0.0.1", "10.0.0.10", "10.0.0.9"}));
}

TEST(DeviceScanner, TwoAnswersFromOneMacLeaveTheLaterOne) {
    DeviceScanner scanner;
    scanner.HandleDatagram(test::InfoAnswer(MacOf(1), 2, "SYSNAME:first").data(), 34, "10.0.0.1");
    const std::vector<uint8_t> later = test::InfoAnswer(MacOf(1), 3, "SYSNAME:later");
    scanner.HandleDatagram(later.data(), later.size(), "10.0.0.2");
    const std::vector<DeviceInfo> units = scanner.CopyUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].Info("SYSNAME"), "later");
    EXPECT_EQ(units[0].ipText, "10.0.0.2");
    EXPECT_EQ(units[0].ModeByte(), 3);
}

TEST(DeviceScanner, AllZeroMacsAreTellApartByAddress) {
    DeviceScanner scanner;
    scanner.AddOrUpdate(Unit(kNoMac, 2, "SYSNAME:a", "10.0.0.5"));
    scanner.AddOrUpdate(Unit(kNoMac, 2, "SYSNAME:b", "10.0.0.6"));
    EXPECT_EQ(scanner.CopyUnits().size(), 2u);
    scanner.AddOrUpdate(Unit(kNoMac, 2, "SYSNAME:c", "10.0.0.5"));
    const std::vector<DeviceInfo> units = scanner.CopyUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].Info("SYSNAME"), "c");
    EXPECT_EQ(units[0].MacText(), "0");

    // A unit without MAC matches a listed unit with a MAC at the same address.
    scanner.AddOrUpdate(Unit(MacOf(9), 2, "SYSNAME:mac", "10.0.0.7"));
    scanner.AddOrUpdate(Unit(kNoMac, 2, "SYSNAME:nomac", "10.0.0.7"));
    // The third key is an address, not MAC text, so the no-MAC answer replaced the record with MAC
    // 9 rather than being added beside it.
    EXPECT_EQ(Keys(scanner.CopyUnits()), (std::vector<std::string>{"10.0.0.5", "10.0.0.6", "10.0.0.7"}));
}

TEST(DeviceScanner, EqualKeysKeepArrivalOrder) {
    // A unit with a MAC and one without at the same address compare equal: the newcomer
    // goes behind.
    DeviceScanner scanner;
    scanner.AddOrUpdate(Unit(kNoMac, 2, "SYSNAME:first", "10.0.0.5"));
    // A newcomer with a MAC matches only by MAC, so it is added next to the no-MAC unit; the two
    // compare as equal, so the newcomer goes behind.
    scanner.AddOrUpdate(Unit(MacOf(1), 2, "SYSNAME:second", "10.0.0.5"));
    const std::vector<DeviceInfo> units = scanner.CopyUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].Info("SYSNAME"), "first");
    EXPECT_EQ(units[1].Info("SYSNAME"), "second");
}

TEST(DeviceScanner, SeedOverwrittenByAnswerKeepsItsPlace) {
    DeviceScanner scanner;
    DeviceInfo seed = Unit(MacOf(0x20), 2, "SYSNAME:seed", "10.0.0.20");
    seed.hostText = "clock-20:8051";
    // Seeds are listed like answers; with MACs 20 and 40 they frame the new unit 30.
    scanner.SetSeeds({seed, Unit(MacOf(0x40), 2, "SYSNAME:other", "10.0.0.40")});
    scanner.AddOrUpdate(Unit(MacOf(0x30), 2, "SYSNAME:new", "10.0.0.30"));
    // The answer for MAC 20 replaces the seed record, so the seed's hostText is lost while the
    // unit stays first.
    scanner.AddOrUpdate(Unit(MacOf(0x20), 2, "SYSNAME:answer", "10.0.0.20"));
    const std::vector<DeviceInfo> units = scanner.CopyUnits();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].Info("SYSNAME"), "answer");
    EXPECT_EQ(units[0].hostText, "");

    // Seeds survive: setting them again clears everything else.
    scanner.SetSeeds({seed});
    // The replaced seed comes back as given, with its hostText, and the other seed and the
    // answered units are gone.
    const std::vector<DeviceInfo> seeded = scanner.CopyUnits();
    ASSERT_EQ(seeded.size(), 1u);
    EXPECT_EQ(seeded[0].hostText, "clock-20:8051");
}

TEST(DeviceScanner, GroupCopiesAndGroupSet) {
    DeviceScanner scanner;
    scanner.AddOrUpdate(Unit(MacOf(1), 2, "GROUP:1,5,12"));
    scanner.AddOrUpdate(Unit(MacOf(2), 2, "GROUP:15"));
    scanner.AddOrUpdate(Unit(MacOf(3), 2, "MODE:B"));
    scanner.AddOrUpdate(Unit(MacOf(4), 2, "GROUP:3,1"));
    scanner.AddOrUpdate(Unit(MacOf(5), 2, "GROUP:1,0,7"));

    // CopyUnits with a group keeps only units whose GROUP lists it: 5 appears only in "1,5,12".
    const std::vector<DeviceInfo> five = scanner.CopyUnits(5);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].MacText(), "00204A100001");
    // Group 0 returns all five units, including the one with no GROUP key; group 1 matches units
    // 1, 4 and 5.
    EXPECT_EQ(scanner.CopyUnits(0).size(), 5u);
    EXPECT_EQ(scanner.CopyUnits(1).size(), 3u);

    DeviceScanner small;
    small.AddOrUpdate(Unit(MacOf(4), 2, "GROUP:3,1"));
    small.AddOrUpdate(Unit(MacOf(5), 2, "GROUP:1,0,7"));
    // GroupSet is the sorted set of listed groups without 0: "3,1" and "1,0,7" give 1, 3, 7.
    EXPECT_EQ(small.GroupSet(), (std::vector<uint8_t>{1, 3, 7}));
    EXPECT_EQ(scanner.GroupSet(), (std::vector<uint8_t>{1, 3, 5, 7, 12, 15}));
    EXPECT_TRUE(small.HasUnits());
    small.ClearUnits();
    EXPECT_FALSE(small.HasUnits());
    EXPECT_TRUE(small.GroupSet().empty());
}

TEST(DeviceScanner, ProtectedAnswersAreDroppedOrListed) {
    const std::vector<uint8_t> open = test::InfoAnswer(MacOf(1), 2, "PRODUCT:abc");
    const std::vector<uint8_t> locked = test::InfoAnswer(MacOf(1), 2, "PRODUCT:abc", kPacketProtected);

    DeviceScanner dropping;
    EXPECT_TRUE(dropping.DropProtected());
    dropping.HandleDatagram(open.data(), open.size(), "10.0.0.1");
    dropping.HandleDatagram(locked.data(), locked.size(), "10.0.0.1");
    // After the protected answer from the same MAC, no record is listed, not even the open one
    // before it.
    EXPECT_FALSE(dropping.HasUnits());

    DeviceScanner listing;
    listing.SetDropProtected(false);
    listing.HandleDatagram(locked.data(), locked.size(), "10.0.0.1");
    const std::vector<DeviceInfo> units = listing.CopyUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_TRUE(units[0].isProtected);
}

TEST(DeviceScanner, ForeignDatagramsAreSkipped) {
    DeviceScanner scanner;
    // A full answer of type 10, and below it a bare header cut to 17 bytes, under the 18 that
    // IsInfoPacket requires; both count as datagrams, but neither counts as an info packet.
    std::vector<uint8_t> command = test::InfoAnswer(MacOf(1), 2, "PRODUCT:abc", 10);
    scanner.HandleDatagram(command.data(), command.size(), "10.0.0.1");
    std::vector<uint8_t> shortAnswer = test::InfoAnswer(MacOf(2), 2, "");
    scanner.HandleDatagram(shortAnswer.data(), 17, "10.0.0.2");
    EXPECT_FALSE(scanner.HasUnits());
    EXPECT_EQ(scanner.LastPassStatistics().datagrams, 2u);
    EXPECT_EQ(scanner.LastPassStatistics().infoPackets, 0u);
}

// The list rules written the plain way: linear match, insertion before the first greater.
class ReferenceList {
public:
    // A unit with a MAC matches a listed unit only by MAC text; a unit without one ("0") matches
    // the first listed unit at its address, whatever that unit's MAC. A match is replaced in place
    // and keeps its position; otherwise the unit goes before the first listed unit it is Less
    // than, behind any equal ones.
    void AddOrUpdate(const DeviceInfo& unit) {
        for (DeviceInfo& listed : units_) {
            const bool same =
                unit.MacText() != "0" ? listed.MacText() == unit.MacText() : listed.AddressText() == unit.AddressText();
            if (same) {
                listed = unit;
                return;
            }
        }
        auto place = std::find_if(units_.begin(), units_.end(), [&](const DeviceInfo& r) { return unit.Less(r); });
        units_.insert(place, unit);
    }
    // Removes only the first listed unit that SameUnit matches, and nothing if none does.
    void RemoveUnit(const DeviceInfo& unit) {
        auto at = std::find_if(units_.begin(), units_.end(), [&](const DeviceInfo& r) { return r.SameUnit(unit); });
        if (at != units_.end()) units_.erase(at);
    }
    const std::vector<DeviceInfo>& Units() const { return units_; }

private:
    std::vector<DeviceInfo> units_;
};

// Puts MAC, address and info text in one string, so a wrong match, order or replacement shows up
// in the failing comparison.
std::vector<std::string> Identities(const std::vector<DeviceInfo>& units) {
    std::vector<std::string> texts;
    for (const DeviceInfo& unit : units)
        texts.push_back(unit.MacText() + "@" + unit.AddressText() + "/" + unit.infoText);
    return texts;
}

TEST(DeviceScanner, MergeMatchesThePlainRulesOnRandomSequences) {
    // A fixed seed makes any failing sequence repeat on every run.
    std::mt19937 random(20261213);
    for (int round = 0; round < 24; ++round) {
        DeviceScanner scanner;
        ReferenceList reference;
        // Early rounds: MAC-only lists (the fast path); later rounds mix in units without MAC.
        const int noMacPercent = round < 12 ? 0 : 25;
        for (int step = 0; step < 300; ++step) {
            const bool noMac = static_cast<int>(random() % 100) < noMacPercent;
            // Only 60 MACs and 40 addresses over 300 steps, so steps often hit a listed unit and
            // exercise replacement rather than insertion.
            const test::Mac mac = noMac ? kNoMac : MacOf(static_cast<uint8_t>(random() % 60));
            const std::string sender = "10.0.0." + std::to_string(random() % 40);
            // The step number in the info text tells which answer a replaced record came from.
            const DeviceInfo unit = Unit(mac, 2, "N:" + std::to_string(step), sender);
            // About one step in ten removes a unit instead of adding one.
            if (random() % 10 == 0) {
                scanner.RemoveUnit(unit);
                reference.RemoveUnit(unit);
            } else {
                scanner.AddOrUpdate(unit);
                reference.AddOrUpdate(unit);
            }
            if (step % 10 == 9) {
                // Compared every tenth step; the message names the round and step of the first
                // divergence.
                ASSERT_EQ(Identities(scanner.CopyUnits()), Identities(reference.Units())) << round << " " << step;
            }
        }
    }
}

TEST(DeviceScanner, ScanThatCannotSendEndsWithItsErrorAndCallsBack) {
    // Outside a private namespace broadcasting is switched off, so the pass fails to send.
    DeviceScanner scanner;
    scanner.SetSeeds({Unit(MacOf(1), 2, "SYSNAME:seed", "10.0.0.1")});
    scanner.AddOrUpdate(Unit(MacOf(2), 2, "SYSNAME:stale", "10.0.0.2"));
    std::atomic<int> calls{0};
    scanner.SetCallback([&] { ++calls; });
    // Starting succeeds even though sending will fail; the failure is reported through LastError.
    ASSERT_TRUE(scanner.StartScan({2}));
    scanner.WaitIdle();
    EXPECT_FALSE(scanner.IsBusy());
    // The callback runs exactly once for the failed pass.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scanner.LastError(), "Send failed with socket error 10013 (Permission denied)");
    // After the failed pass only the seed remains; the unit added through AddOrUpdate is gone.
    EXPECT_EQ(Keys(scanner.CopyUnits()), std::vector<std::string>{"00204A100001"});
}

}  // namespace
}  // namespace zbrv
