// Units in the PC's own subnet and in a routed one. The test's namespace gets veth0
// 10.77.1.1/24 (its first adapter); the peer end lies in a namespace of its own where the
// simulated units hold 10.77.1.2 (same subnet) and 10.77.2.x (reached through a route via
// 10.77.1.2). The peer end carries no IPv4 address, so the simulator there still sees
// nothing but loopback and agrees to serve those addresses and to answer broadcasts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "discovery/host_probe.h"
#include "discovery/unit_texts.h"
#include "link/udp_channel.h"
#include "platform/udp_socket.h"
#include "sim_units.h"

extern char** environ;

namespace zbrv {
namespace {

using test::LanUnit;
using test::MacOf;
using test::Received;

constexpr uint32_t kPcAddress = 0x0A4D0101u;          // 10.77.1.1/24 on veth0
constexpr uint32_t kNearUnitAddress = 0x0A4D0102u;    // 10.77.1.2
constexpr uint32_t kRoutedUnitAddress = 0x0A4D0202u;  // 10.77.2.2 and 10.77.2.3
const char* const kNobodyThere = "10.77.2.9";         // routed, but no unit holds it

// Runs a program without a shell and waits for it; true when it exits with 0. It starts in
// the network namespace of the calling thread.
bool RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A network namespace held by a descriptor. Work for it runs on a thread that joined it:
// the sockets that work opens, the threads it starts and the programs it runs belong there.
class PeerNamespace {
public:
    PeerNamespace() = default;
    ~PeerNamespace() {
        if (fd_ >= 0) close(fd_);
    }
    PeerNamespace(const PeerNamespace&) = delete;
    PeerNamespace& operator=(const PeerNamespace&) = delete;

    // Made on a thread of its own, so that the test's threads stay where they are.
    [[nodiscard]] bool Create(std::string& error) {
        std::thread([&] {
            if (unshare(CLONE_NEWNET) != 0) {
                error = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
                return;
            }
            fd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) error = std::string("/proc/thread-self/ns/net: ") + std::strerror(errno);
        }).join();
        return fd_ >= 0;
    }
    [[nodiscard]] bool Run(const std::function<bool()>& work) const {
        bool ok = false;
        std::thread([&] { ok = setns(fd_, CLONE_NEWNET) == 0 && work(); }).join();
        return ok;
    }
    // For "ip link ... netns PATH".
    std::string Path() const { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};

bool OnlyLoopbackHere() {
    const std::vector<platform::NetworkAdapter> adapters = platform::ListAdapters();
    for (const platform::NetworkAdapter& adapter : adapters)
        if (!adapter.loopback) return false;
    return !adapters.empty();
}

// The two namespaces, the veth pair between them and the units, for the whole suite.
class Topology {
public:
    Topology()
        : near_({LanUnit(0x31, kModeDisplay, {{"SYSNAME", "Near"}})}),
          routed_({LanUnit(0x32, kModeDisplay, {{"SYSNAME", "Routed"}}),
                   LanUnit(0x33, kModeClock, {{"SYSNAME", "Moved"}})}) {}
    ~Topology() {
        near_.Server().Stop();
        routed_.Server().Stop();
        // Deleting our end takes the peer end and the route with it, so the tests that run
        // after this suite find the namespace as they expect it: loopback only.
        if (vethMade_) (void)RunProgram({"ip", "link", "del", "veth0"});
    }

    // Empty when everything is in place; otherwise why not, and whether that is a failure
    // (rather than a host that cannot make namespaces or veth pairs).
    std::string Build(bool& fatal) {
        fatal = false;
        const char* inNamespace = std::getenv("ZBRV_IN_NETNS");
        if (inNamespace == nullptr || std::strcmp(inNamespace, "1") != 0)
            return "runs only inside the private network namespace of tests/netns-run.sh";
        if (!OnlyLoopbackHere())
            return "an adapter other than loopback is up here; this is not a fresh private namespace";
        std::string error;
        if (!peer_.Create(error)) return "no network namespace can be made here (" + error + ")";
        if (!RunProgram({"ip", "link", "add", "veth0", "type", "veth", "peer", "name", "veth1", "netns", peer_.Path()}))
            return "no veth pair can be made here (no CAP_NET_ADMIN, or no veth support)";
        vethMade_ = true;

        fatal = true;
        const std::vector<std::vector<std::string>> ours = {
            {"ip", "addr", "add", "10.77.1.1/24", "dev", "veth0"},
            {"ip", "link", "set", "veth0", "up"},
            {"ip", "route", "add", "10.77.2.0/24", "via", "10.77.1.2", "dev", "veth0"},
        };
        for (const std::vector<std::string>& command : ours)
            if (!RunProgram(command)) return "failed here: " + Joined(command);
        // The units' addresses sit on the peer's loopback (/32, so that no subnet route on
        // lo swallows the answers); the way back to 10.77.1.0/24 is veth1.
        const std::vector<std::vector<std::string>> theirs = {
            {"ip", "link", "set", "lo", "up"},
            {"ip", "addr", "add", "10.77.1.2/32", "dev", "lo"},
            {"ip", "addr", "add", "10.77.2.2/32", "dev", "lo"},
            {"ip", "addr", "add", "10.77.2.3/32", "dev", "lo"},
            {"ip", "link", "set", "veth1", "up"},
            {"ip", "route", "add", "10.77.1.0/24", "dev", "veth1"},
        };
        for (const std::vector<std::string>& command : theirs)
            if (!peer_.Run([&] { return RunProgram(command); }))
                return "failed in the peer namespace: " + Joined(command);

        // The near unit on an ephemeral port; the routed ones on 8051, where the PC's
        // broadcasts go, and answering them.
        if (!peer_.Run([&] { return near_.Start({.port = 0, .firstAddress = kNearUnitAddress}); }))
            return "near unit: " + near_.Server().Error();
        if (!peer_.Run([&] {
                return routed_.Start({.port = kUnitPort, .firstAddress = kRoutedUnitAddress, .broadcast = true});
            }))
            return "routed units: " + routed_.Server().Error();

        const std::vector<platform::NetworkAdapter> adapters = platform::ListAdapters();
        if (adapters.empty() || adapters.front().address != kPcAddress) return "veth0 is not the first adapter";
        return {};
    }

    sim::Unit& Near() { return near_[0]; }
    std::string NearHost() { return near_.Server().HostText(0); }
    sim::Unit& Routed() { return routed_[0]; }
    sim::Unit& Moved() { return routed_[1]; }

private:
    static std::string Joined(const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
        return text;
    }

    // Destroyed last: the units' sockets are gone before the namespace's descriptor.
    PeerNamespace peer_;
    bool vethMade_ = false;
    test::SimulatedLan near_;
    test::SimulatedLan routed_;
};

// The target bytes (10..16) of the setup requests that a unit received, oldest first.
std::vector<std::vector<uint8_t>> Targets(sim::Unit& unit) {
    std::vector<std::vector<uint8_t>> targets;
    for (const std::vector<uint8_t>& bytes : Received(unit, kPacketInfo))
        targets.emplace_back(bytes.begin() + kAddressingAt, bytes.begin() + kPacketTypeAt);
    return targets;
}

std::vector<uint8_t> AddressedTo(const test::Mac& mac) {
    std::vector<uint8_t> target{0x00};
    target.insert(target.end(), mac.begin(), mac.end());
    return target;
}

const std::vector<uint8_t> kToAnyUnit{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const std::vector<uint8_t> kToRecoveryTarget{0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

class OtherSubnetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        topology_ = new Topology;
        reason_ = topology_->Build(fatal_);
    }
    static void TearDownTestSuite() {
        delete topology_;
        topology_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(fatal_ && !reason_.empty()) << reason_;
        if (!reason_.empty()) GTEST_SKIP() << reason_;
        SetGlobalPasswordCode(0);
        Near().ClearRequests();
        Routed().ClearRequests();
        Moved().ClearRequests();
    }

    static sim::Unit& Near() { return topology_->Near(); }
    static sim::Unit& Routed() { return topology_->Routed(); }
    static sim::Unit& Moved() { return topology_->Moved(); }

    static DeviceInfo Probe(const std::string& host, bool recoverTarget) {
        DeviceInfo unit;
        std::string error;
        EXPECT_TRUE(ProbeHost(host, unit, recoverTarget, error)) << host << ": " << error;
        return unit;
    }

    // One setup request through the exchange, its header built for `unit`. Returns the
    // sender MAC of the accepted answer, or the exchange's error text.
    static std::string Exchange(const DeviceInfo& unit, uint32_t timeoutMs = 1000) {
        const std::vector<uint8_t> request = DatagramTo(&unit, kPacketInfo);
        UdpChannel channel;
        channel.timeoutMs = timeoutMs;
        uint8_t reply[kMaxAnswerBytes];
        if (channel.Exchange(unit, request.data(), request.size(), kAcceptAnyAnswer, reply, sizeof reply, 1) <= 0)
            return channel.Error();
        DeviceInfo answer;
        answer.ParseAnswer(channel.LastDatagram().data(), channel.LastDatagram().size());
        return answer.MacText();
    }

    static inline Topology* topology_ = nullptr;
    static inline std::string reason_;
    static inline bool fatal_ = false;
};

TEST_F(OtherSubnetTest, SameSubnetCountsFromTheFirstAdapter) {
    EXPECT_TRUE(SameSubnet("10.77.1.2"));
    EXPECT_TRUE(SameSubnet(topology_->NearHost()));
    EXPECT_FALSE(SameSubnet("10.77.2.2"));
    EXPECT_FALSE(SameSubnet("10.77.2.3:8051"));
    EXPECT_FALSE(SameSubnet(kNobodyThere));
}

// In the PC's subnet the unit is addressed by its MAC and reached by unicast whatever its
// broadcast flag says (the near unit listens on neither port 8051 nor 0.0.0.0, so no
// broadcast could reach it).
TEST_F(OtherSubnetTest, UnitInTheSameSubnetIsAddressedByMacOverUnicast) {
    for (const bool recoverTarget : {false, true}) {
        SCOPED_TRACE(recoverTarget ? "found by the recovery probe" : "found by the normal probe");
        Near().ClearRequests();
        DeviceInfo unit = Probe(topology_->NearHost(), recoverTarget);
        EXPECT_EQ(unit.ipText, "10.77.1.2");
        EXPECT_EQ(unit.reachByBroadcast, !recoverTarget);
        unit.hostText = topology_->NearHost();

        EXPECT_EQ(Exchange(unit), "00204A100031");
        const std::vector<std::vector<uint8_t>> targets = Targets(Near());
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_EQ(targets[0], recoverTarget ? kToRecoveryTarget : kToAnyUnit);
        EXPECT_EQ(targets[1], AddressedTo(MacOf(0x31)));
    }
}

// A routed unit that answers only the recovery probe keeps that target: the exchange goes
// by unicast to its address with target 01 FF FF FF FF FF. A broadcast would also have
// reached the other routed unit, which saw nothing.
TEST_F(OtherSubnetTest, RoutedUnitFoundByTheRecoveryProbeIsReachedByUnicastWithTheRecoveryTarget) {
    DeviceInfo unit = Probe("10.77.2.2", false);
    EXPECT_EQ(unit.ipText, "10.77.2.2");
    EXPECT_EQ(unit.MacText(), "00204A100032");
    EXPECT_TRUE(unit.reachByBroadcast);

    unit = Probe("10.77.2.2", true);
    EXPECT_EQ(unit.Info("SYSNAME"), "Routed");
    EXPECT_FALSE(unit.reachByBroadcast);
    EXPECT_EQ(Targets(Routed()), (std::vector<std::vector<uint8_t>>{kToAnyUnit, kToRecoveryTarget}));

    Routed().ClearRequests();
    EXPECT_EQ(Exchange(unit), "00204A100032");
    EXPECT_EQ(Exchange(unit), "00204A100032");
    EXPECT_EQ(Targets(Routed()), (std::vector<std::vector<uint8_t>>{kToRecoveryTarget, kToRecoveryTarget}));
    EXPECT_TRUE(Moved().Requests().empty());
}

// A routed unit that answered the normal probe is sent to by broadcast, addressed by its
// MAC. Its record may name an address that nobody holds any more: the broadcast still
// finds it, while unicast to that address (broadcast flag clear) gets no answer.
TEST_F(OtherSubnetTest, RoutedUnitReachableByBroadcastIsSentToByBroadcast) {
    DeviceInfo unit = Probe("10.77.2.3", false);
    ASSERT_TRUE(unit.reachByBroadcast);
    EXPECT_EQ(unit.Info("SYSNAME"), "Moved");
    Moved().ClearRequests();

    EXPECT_EQ(Exchange(unit), "00204A100033");
    unit.ipText = kNobodyThere;
    EXPECT_EQ(Exchange(unit), "00204A100033");
    EXPECT_EQ(Targets(Moved()),
              (std::vector<std::vector<uint8_t>>{AddressedTo(MacOf(0x33)), AddressedTo(MacOf(0x33))}));
    EXPECT_TRUE(Routed().Requests().empty());  // addressed to the other MAC

    Moved().ClearRequests();
    unit.reachByBroadcast = false;
    EXPECT_EQ(Exchange(unit, 300), "Timeout while waiting for acknowledge");
    EXPECT_TRUE(Moved().Requests().empty());
}

}  // namespace
}  // namespace zbrv
