// A real OpenSSH server on 127.0.0.1 for the SCP tests: a throwaway user with its own home,
// its own configuration and ed25519 host key, an ephemeral port. Started by absolute path
// and stopped by its PID; the machine's own sshd and accounts are left alone.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zbrv::sshtest {

namespace fs = std::filesystem;

inline std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    ::pclose(pipe);
    return out;
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The account tools fail while another test holds the password file's lock, and userdel
// while a session of the user is still ending.
inline bool RunUntilDone(const std::string& command) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (std::system(command.c_str()) == 0) return true;
        ::usleep(100'000);
    }
    return false;
}

inline uint16_t FreeLoopbackPort() {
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

inline bool Accepts(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
    ::close(s);
    return ok;
}

// One sshd and one user for a whole test suite. `skipReason` is set when it cannot run.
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

    // The user's home, owned by the user: where it may write.
    fs::path Home() const { return dir / "home"; }

    void Start() {
        if (::geteuid() != 0) return Skip("needs root to make a throwaway user");
        if (::access("/usr/sbin/sshd", X_OK) != 0) return Skip("/usr/sbin/sshd is not installed");
        dir = fs::temp_directory_path() / ("zbrv_sshd_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(Home());
        user = "zbrvscp" + std::to_string(::getpid() % 100000);
        const std::string key = (dir / "hostkey").string();
        if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key + " >/dev/null").c_str()) != 0) {
            return Skip("ssh-keygen failed");
        }
        sha1Base64 = Fingerprint(key, "sha1");
        sha256Base64 = Fingerprint(key, "sha256");
        if (!RunUntilDone("useradd -M -s /bin/sh -d " + Home().string() + " " + user + " 2>/dev/null")) {
            return Skip("useradd failed");
        }
        userMade = true;
        Run("chown " + user + " " + Home().string());
        if (!RunUntilDone("echo '" + user + ":" + password + "' | chpasswd 2>/dev/null")) {
            return Skip("chpasswd failed");
        }
        fs::create_directories("/run/sshd");
        port = FreeLoopbackPort();
        const fs::path config = dir / "sshd_config";
        std::ofstream(config) << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << key
                              << "\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                 "PubkeyAuthentication no\nPermitRootLogin no\nAllowUsers "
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

    void Stop() {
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

    static std::string Fingerprint(const std::string& key, const std::string& hash) {
        const std::string out = Run("ssh-keygen -l -E " + hash + " -f " + key + ".pub");
        const size_t begin = out.find(' ') + 1;
        return out.substr(begin, out.find(' ', begin) - begin);
    }

    // The SHA-1 fingerprint as 40 hex digits, decoded by the system's base64.
    std::string Sha1Hex() const {
        std::string b64 = sha1Base64.substr(5);
        while (b64.size() % 4) b64 += '=';
        std::string hex = Run("echo " + b64 + " | base64 -d | od -An -tx1 | tr -d ' \\n'");
        for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return hex;
    }

    // What sshd has logged so far.
    std::string Log() const { return ReadText(dir / "sshd.log"); }

    // The line the SCP client logs for this server's key when another one is expected.
    std::string UnknownFingerprintLine() const {
        std::string line = "Unknown fingerprint: ";
        const std::string hex = Sha1Hex();
        for (size_t i = 0; i + 1 < hex.size(); i += 2) line += hex.substr(i, 2) + " ";
        return line + "\n";
    }
};

// The fixture base of a test suite that talks to one server. A derived SetUp calls this
// one first and returns when IsSkipped().
class SshServerTest : public ::testing::Test {
public:
    static const SshServer& Server() { return *server_; }

protected:
    static void SetUpTestSuite() {
        server_ = new SshServer;
        server_->Start();
    }
    static void TearDownTestSuite() {
        server_->Stop();
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_->skipReason.empty()) GTEST_SKIP() << server_->skipReason;
    }

private:
    inline static SshServer* server_ = nullptr;
};

}  // namespace zbrv::sshtest
