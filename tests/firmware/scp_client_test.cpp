// The SCP copy against a real OpenSSH server on 127.0.0.1 (ssh_test_server.h). Skipped
// where sshd cannot run.
#include "firmware/scp_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "firmware/ssh_test_server.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "platform/unit_secrets.h"

namespace zbrv {
namespace {

namespace fs = std::filesystem;

using sshtest::FreeLoopbackPort;
using sshtest::ReadText;

// Each test copies one local file into the server's home by password. The server itself is shared
// by the whole suite and started once.
class ScpCopy : public sshtest::SshServerTest {
protected:
    void SetUp() override {
        SshServerTest::SetUp();
        // When the suite's server could not start, the base SetUp has already marked the test
        // skipped. Returning keeps the rest from reading a server that is not running.
        if (IsSkipped()) return;
        // Stores the server's SHA256 fingerprint as the expected host key, so the host check
        // passes unless a test overrides it.
        settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey, Server().sha256Base64);
        local = Server().dir / "local.bin";
        remoteDir = Server().Home();
    }

    bool Copy(const std::string& password, const std::string& remote) {
        log.clear();
        return ScpCopyFile("127.0.0.1", Server().port, Server().user, password, local.string(), remote, log);
    }

    // Permissions are set after writing because the copy carries them to the remote file, which
    // the first test checks.
    void WriteLocal(const std::string& data, fs::perms perms) {
        std::ofstream(local, std::ios::binary) << data;
        fs::permissions(local, perms);
    }

    // settings is declared before scopedSettings and ui before scopedUi, so each scoped object is
    // built after, and destroyed before, the object it refers to.
    platform::MemorySettings settings;
    platform::ScopedSettings scopedSettings{settings};
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    fs::path local;
    fs::path remoteDir;
    std::string log;
};

TEST_F(ScpCopy, CopiesAFileWithItsPermissions) {
    std::string data;
    // Since 31 is odd, i*31 wrapped to a char runs through every byte value, zero included, within
    // any 256 steps of the 5000.
    for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 31);
    WriteLocal(data, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path remote = remoteDir / "app.bin";
    ASSERT_TRUE(Copy(Server().password, remote.string())) << log;
    EXPECT_EQ(ReadText(remote), data);
    // Masking with perms::mask drops the non-permission bits, so only owner read/write and group
    // read are compared.
    EXPECT_EQ(fs::status(remote).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The progress lines of a successful send, captured by ui in this order.
    EXPECT_EQ(ui.LogLines(), (std::vector<std::string>{"SCP session waiting to send file\n", "Sending EOF\n",
                                                       "Waiting for EOF\n", "Waiting for channel to close\n"}));
}

TEST_F(ScpCopy, CopiesAnEmptyFileAndAcceptsTheSha1Fingerprint) {
    // The 40-digit SHA-1 hex form replaces the SHA256 one and must be accepted too.
    settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey, Server().Sha1Hex());
    WriteLocal("", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path remote = remoteDir / "empty.bin";
    ASSERT_TRUE(Copy(Server().password, remote.string())) << log;
    ASSERT_TRUE(fs::exists(remote));
    // An empty local file still creates the remote file, with size zero.
    EXPECT_EQ(fs::file_size(remote), 0u);
}

TEST_F(ScpCopy, RefusesAnUnknownHostBeforeAuthenticating) {
    // A well-formed fingerprint that matches no key of this server.
    settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey,
                       "00112233445566778899AABBCCDDEEFF00112233");
    WriteLocal("x", fs::perms::owner_read);
    const std::string before = Server().Log();
    EXPECT_FALSE(Copy(Server().password, (remoteDir / "no.bin").string()));
    // The only log line names the server's own SHA-1 fingerprint as spaced hex pairs, built by
    // UnknownFingerprintLine.
    EXPECT_EQ(log, Server().UnknownFingerprintLine());
    EXPECT_FALSE(fs::exists(remoteDir / "no.bin"));
    // Give sshd a moment to write its log of the closed connection.
    ::usleep(200'000);
    // Only what sshd logged during this test. With no "password" in it, the client broke off
    // before offering the password.
    const std::string after = Server().Log().substr(before.size());
    EXPECT_EQ(after.find("password"), std::string::npos) << after;
}

TEST_F(ScpCopy, RefusesToConnectWithoutAConfiguredFingerprint) {
    // An empty fingerprint refuses the copy with a message naming the setting and its section.
    settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey, "");
    WriteLocal("x", fs::perms::owner_read);
    EXPECT_FALSE(Copy(Server().password, (remoteDir / "no.bin").string()));
    EXPECT_EQ(log,
              "No valid SSH host key fingerprint is configured (setting \"SshHostKeyFingerprint\" in "
              "\"Unit Protocol\").\n");
}

TEST_F(ScpCopy, ReportsAWrongPasswordWithoutShowingIt) {
    WriteLocal("x", fs::perms::owner_read);
    EXPECT_FALSE(Copy("wrong-secret", (remoteDir / "no.bin").string()));
    // The log states the failure but not the password tried.
    EXPECT_EQ(log, "Authentication by password failed.\n");
    EXPECT_FALSE(fs::exists(remoteDir / "no.bin"));
}

TEST_F(ScpCopy, ReportsAMissingRemoteFolder) {
    WriteLocal("data", fs::perms::owner_read);
    EXPECT_FALSE(Copy(Server().password, (remoteDir / "missing" / "app.bin").string()));
    // The message is followed by a library text and a numeric code in parentheses, possibly
    // negative. The regex accepts any such text.
    EXPECT_TRUE(std::regex_match(log, std::regex("Unable to open a m_Session:\n.+ \\(-?[0-9]+\\)\n"))) << log;
    EXPECT_EQ(log.find(Server().password), std::string::npos);
}

TEST_F(ScpCopy, ReportsAMissingLocalFile) {
    local = Server().dir / "absent.bin";
    EXPECT_FALSE(Copy(Server().password, (remoteDir / "x.bin").string()));
    // The message quotes the missing file's full path.
    EXPECT_EQ(log, "Can't open local file " + local.string() + "\n");
}

// FreeLoopbackPort releases the port it found, so nothing listens there and Connect fails.
TEST(ScpConnect, ReportsAClosedPort) {
    platform::MemorySettings settings;
    platform::ScopedSettings scoped(settings);
    // A fingerprint is set because an empty one gets its own refusal message.
    settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey,
                       "00112233445566778899AABBCCDDEEFF00112233");
    CScpClient client;
    EXPECT_FALSE(client.Connect("127.0.0.1", "u", "p", FreeLoopbackPort()));
    EXPECT_EQ(client.LogText(), "Failed to connect!\n");
}

// Accepts 20 bytes as colon-separated hex, or "SHA256:" followed by unpadded base64. Empty, short,
// wrongly prefixed and non-hex input all give an empty result.
TEST(HostKeyFingerprint, ParsesHexAndBase64Forms) {
    const auto sha1 = ParseHostKeyFingerprint("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33");
    ASSERT_TRUE(sha1);
    EXPECT_FALSE(sha1->IsSha256());
    // Byte 10 is the eleventh pair, "aa", read as 0xAA regardless of case.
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
