// The SCP copy against a real OpenSSH server on 127.0.0.1: a throwaway user, its own
// configuration and ed25519 host key, an ephemeral port. Skipped where sshd cannot run.
#include "firmware/scp_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "platform/unit_secrets.h"

namespace zbrv {
namespace {

namespace fs = std::filesystem;

std::string Run(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    ::pclose(pipe);
    return out;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The account tools fail while another test holds the password file's lock, and userdel
// while a session of the user is still ending.
bool RunUntilDone(const std::string& command)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (std::system(command.c_str()) == 0) return true;
        ::usleep(100'000);
    }
    return false;
}

uint16_t FreeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sin), &len) == 0) {
        port = ntohs(sin.sin_port);
    }
    ::close(s);
    return port;
}

bool Accepts(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
    ::close(s);
    return ok;
}

// One sshd and one user for the whole suite.
struct SshServer {
    fs::path dir;
    std::string user;
    const std::string password = "Pw-4sc9-test";
    uint16_t port = 0;
    pid_t pid = -1;
    bool userMade = false;
    std::string skipReason;
    std::string sha1Base64;  // "SHA1:..." as ssh-keygen prints it
    std::string sha256Base64;

    void Start()
    {
        if (::geteuid() != 0) return Skip("needs root to make a throwaway user");
        if (::access("/usr/sbin/sshd", X_OK) != 0) return Skip("/usr/sbin/sshd is not installed");
        dir = fs::temp_directory_path() / ("zbrv_sshd_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        user = "zbrvscp" + std::to_string(::getpid() % 100000);
        const std::string key = (dir / "hostkey").string();
        if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key + " >/dev/null").c_str()) != 0) {
            return Skip("ssh-keygen failed");
        }
        sha1Base64 = Fingerprint(key, "sha1");
        sha256Base64 = Fingerprint(key, "sha256");
        if (!RunUntilDone("useradd -M -s /bin/sh -d " + (dir / "home").string() + " " + user + " 2>/dev/null")) {
            return Skip("useradd failed");
        }
        userMade = true;
        Run("chown " + user + " " + (dir / "home").string());
        if (!RunUntilDone("echo '" + user + ":" + password + "' | chpasswd 2>/dev/null")) {
            return Skip("chpasswd failed");
        }
        fs::create_directories("/run/sshd");
        port = FreeLoopbackPort();
        const fs::path config = dir / "sshd_config";
        std::ofstream(config) << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << key
                              << "\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                 "PubkeyAuthentication no\nAllowUsers "
                              << user << "\nPidFile none\nStrictModes no\nLogLevel VERBOSE\nMaxAuthTries 3\n";
        pid = ::fork();
        if (pid == 0) {
            const std::string log = (dir / "sshd.log").string();
            // sshd re-executes itself and wants its absolute path as argument 0.
            ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-f", config.c_str(), "-E", log.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100 && !Accepts(port); ++i) ::usleep(50'000);
        if (!Accepts(port)) return Skip("sshd did not start: " + ReadText(dir / "sshd.log"));
    }

    void Stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (userMade) RunUntilDone("userdel " + user + " 2>/dev/null");
        userMade = false;
        if (!dir.empty()) fs::remove_all(dir);
    }

    void Skip(const std::string& reason) { skipReason = reason; }

    static std::string Fingerprint(const std::string& key, const std::string& hash)
    {
        const std::string out = Run("ssh-keygen -l -E " + hash + " -f " + key + ".pub");
        const size_t begin = out.find(' ') + 1;
        return out.substr(begin, out.find(' ', begin) - begin);
    }

    // The SHA-1 fingerprint as 40 hex digits, decoded by the system's base64.
    std::string Sha1Hex() const
    {
        std::string b64 = sha1Base64.substr(5);
        while (b64.size() % 4) b64 += '=';
        std::string hex = Run("echo " + b64 + " | base64 -d | od -An -tx1 | tr -d ' \\n'");
        for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return hex;
    }

    std::string Log() const { return ReadText(dir / "sshd.log"); }
};

SshServer* g_server = nullptr;

class ScpCopy : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_server = new SshServer;
        g_server->Start();
    }
    static void TearDownTestSuite()
    {
        g_server->Stop();
        delete g_server;
        g_server = nullptr;
    }
    void SetUp() override
    {
        if (!g_server->skipReason.empty()) GTEST_SKIP() << g_server->skipReason;
        settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey, g_server->sha256Base64);
        local = g_server->dir / "local.bin";
        remoteDir = g_server->dir / "home";
    }

    bool Copy(const std::string& password, const std::string& remote)
    {
        log.clear();
        return ScpCopyFile("127.0.0.1", g_server->port, g_server->user, password, local.string(), remote, log);
    }

    void WriteLocal(const std::string& data, fs::perms perms)
    {
        std::ofstream(local, std::ios::binary) << data;
        fs::permissions(local, perms);
    }

    platform::MemorySettings settings;
    platform::ScopedSettings scopedSettings{settings};
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    fs::path local;
    fs::path remoteDir;
    std::string log;
};

TEST_F(ScpCopy, CopiesAFileWithItsPermissions)
{
    std::string data;
    for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 31);
    WriteLocal(data, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path remote = remoteDir / "app.bin";
    ASSERT_TRUE(Copy(g_server->password, remote.string())) << log;
    EXPECT_EQ(ReadText(remote), data);
    EXPECT_EQ(fs::status(remote).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ui.LogLines(), (std::vector<std::string>{"SCP session waiting to send file\n", "Sending EOF\n",
                                                       "Waiting for EOF\n", "Waiting for channel to close\n"}));
}

TEST_F(ScpCopy, CopiesAnEmptyFileAndAcceptsTheSha1Fingerprint)
{
    settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey, g_server->Sha1Hex());
    WriteLocal("", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path remote = remoteDir / "empty.bin";
    ASSERT_TRUE(Copy(g_server->password, remote.string())) << log;
    ASSERT_TRUE(fs::exists(remote));
    EXPECT_EQ(fs::file_size(remote), 0u);
}

TEST_F(ScpCopy, RefusesAnUnknownHostBeforeAuthenticating)
{
    settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey,
                       "00112233445566778899AABBCCDDEEFF00112233");
    WriteLocal("x", fs::perms::owner_read);
    const std::string before = g_server->Log();
    EXPECT_FALSE(Copy(g_server->password, (remoteDir / "no.bin").string()));
    std::string expected = "Unknown fingerprint: ";
    const std::string hex = g_server->Sha1Hex();
    for (size_t i = 0; i < hex.size(); i += 2) expected += hex.substr(i, 2) + " ";
    EXPECT_EQ(log, expected + "\n");
    EXPECT_FALSE(fs::exists(remoteDir / "no.bin"));
    // Give sshd a moment to write its log of the closed connection.
    ::usleep(200'000);
    const std::string after = g_server->Log().substr(before.size());
    EXPECT_EQ(after.find("password"), std::string::npos) << after;
}

TEST_F(ScpCopy, RefusesToConnectWithoutAConfiguredFingerprint)
{
    settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey, "");
    WriteLocal("x", fs::perms::owner_read);
    EXPECT_FALSE(Copy(g_server->password, (remoteDir / "no.bin").string()));
    EXPECT_EQ(log, "No valid SSH host key fingerprint is configured (setting \"SshHostKeyFingerprint\" in "
                   "\"Unit Protocol\").\n");
}

TEST_F(ScpCopy, ReportsAWrongPasswordWithoutShowingIt)
{
    WriteLocal("x", fs::perms::owner_read);
    EXPECT_FALSE(Copy("wrong-secret", (remoteDir / "no.bin").string()));
    EXPECT_EQ(log, "Authentication by password failed.\n");
    EXPECT_FALSE(fs::exists(remoteDir / "no.bin"));
}

TEST_F(ScpCopy, ReportsAMissingRemoteFolder)
{
    WriteLocal("data", fs::perms::owner_read);
    EXPECT_FALSE(Copy(g_server->password, (remoteDir / "missing" / "app.bin").string()));
    EXPECT_TRUE(std::regex_match(log, std::regex("Unable to open a m_Session:\n.+ \\(-?[0-9]+\\)\n"))) << log;
    EXPECT_EQ(log.find(g_server->password), std::string::npos);
}

TEST_F(ScpCopy, ReportsAMissingLocalFile)
{
    local = g_server->dir / "absent.bin";
    EXPECT_FALSE(Copy(g_server->password, (remoteDir / "x.bin").string()));
    EXPECT_EQ(log, "Can't open local file " + local.string() + "\n");
}

TEST(ScpConnect, ReportsAClosedPort)
{
    platform::MemorySettings settings;
    platform::ScopedSettings scoped(settings);
    settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey,
                       "00112233445566778899AABBCCDDEEFF00112233");
    CScpClient client;
    EXPECT_FALSE(client.Connect("127.0.0.1", "u", "p", FreeLoopbackPort()));
    EXPECT_EQ(client.LogText(), "Failed to connect!\n");
}

TEST(HostKeyFingerprint, ParsesHexAndBase64Forms)
{
    const auto sha1 = ParseHostKeyFingerprint("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33");
    ASSERT_TRUE(sha1);
    EXPECT_FALSE(sha1->IsSha256());
    EXPECT_EQ(sha1->bytes[10], 0xAA);
    const auto sha256 = ParseHostKeyFingerprint("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
    ASSERT_TRUE(sha256);
    EXPECT_TRUE(sha256->IsSha256());
    EXPECT_EQ(sha256->bytes[0], 0xE3);  // SHA-256 of nothing
    EXPECT_FALSE(ParseHostKeyFingerprint(""));
    EXPECT_FALSE(ParseHostKeyFingerprint("0011"));
    EXPECT_FALSE(ParseHostKeyFingerprint("SHA1:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"));
    EXPECT_FALSE(ParseHostKeyFingerprint("zz112233445566778899AABBCCDDEEFF00112233"));
}

}  // namespace
}  // namespace zbrv
