// SSH/SCP copy of a single-board unit's application file.
#include "firmware/scp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh2.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ui_hooks.h"
#include "platform/unit_secrets.h"

namespace zbrv {

namespace {

// A formatted line longer than this is not shortened; Log drops it entirely.
constexpr size_t kMaxLogLine = 1024;
constexpr size_t kReadBlock = 1024;
// Blocking calls give up when the unit stops answering.
constexpr long kSessionTimeoutMs = 30000;
constexpr const char* kShutdownDescription = "Normal Shutdown, Thank you for playing";

// The standard Base64 alphabet, mapped to 0..63; -1 for any other character.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Collects 6 bits per character and emits a byte whenever 8 or more bits are pending. Fewer than 8
// leftover bits are dropped, so padding is optional. Example: 27 unpadded characters give 162
// bits, which is 20 bytes with 2 bits left over. Decoding stops at the first '='; any other
// foreign character fails the decode.
std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const int v = Base64Value(c);
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// Closes the local file on every path.
class LocalFile {
public:
    // O_CLOEXEC keeps the descriptor out of child processes. On failure fd_ is -1, and callers
    // test Fd() before use.
    explicit LocalFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LocalFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// Two forms are accepted. "SHA1:" or "SHA256:" followed by Base64 must decode to exactly 20 or 32
// bytes. Otherwise the text may hold only hex digits, ':' and ' ', and exactly 40 or 64 digits
// give 20 or 32 bytes. Anything else yields no fingerprint, and Connect then refuses to start.
std::optional<HostKeyFingerprint> ParseHostKeyFingerprint(const std::string& text) {
    HostKeyFingerprint fingerprint;
    for (const auto& [prefix, size] : {std::pair<std::string, size_t>{"SHA1:", 20}, {"SHA256:", 32}}) {
        if (text.rfind(prefix, 0) == 0) {
            auto bytes = DecodeBase64(text.substr(prefix.size()));
            if (!bytes || bytes->size() != size) return std::nullopt;
            fingerprint.bytes = std::move(*bytes);
            return fingerprint;
        }
    }
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        } else if (c != ':' && c != ' ') {
            return std::nullopt;
        }
    }
    if (digits.size() != 40 && digits.size() != 64) return std::nullopt;
    // Every digit was checked as hex above, so each pair converts without error.
    for (size_t i = 0; i < digits.size(); i += 2) {
        fingerprint.bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return fingerprint;
}

CScpClient::~CScpClient() { ShutDown(); }

// On an encoding error or a line that would be truncated, nothing is recorded. Otherwise the line
// goes both to log_, which ScpCopyFile hands back on failure, and to the UI log.
void CScpClient::Log(const char* format, ...) {
    char line[kMaxLogLine + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) > kMaxLogLine) return;
    log_ += line;
    platform::CurrentUi().LogLine(line);
}

// The steps run in order: fingerprint setting, library init, socket, TCP connect, session,
// handshake, host-key comparison, then password. The password is sent only after the key matched.
// Every failure after init calls ShutDown, which releases just what was acquired so far.
bool CScpClient::Connect(const std::string& address, const std::string& user, const std::string& password,
                         uint16_t port) {
    // Without a configured key there is no way to tell the unit from an impostor, so the
    // password is not sent anywhere.
    const std::optional<HostKeyFingerprint> expected = ParseHostKeyFingerprint(platform::SshHostKeyFingerprint());
    if (!expected) {
        Log("No valid SSH host key fingerprint is configured (setting \"%s\" in \"%s\").\n",
            platform::kSshFingerprintKey, platform::kSecretsSection);
        return false;
    }

    const int rc = libssh2_init(0);
    if (rc != 0) {
        Log("libssh2 initialization failed (%d)\n", rc);
        return false;
    }
    libraryInitialised_ = true;

    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        Log("Failed to create socket!\n");
        ShutDown();
        return false;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    // inet_pton takes only a numeric IPv4 address; a host name is reported as "Failed to connect".
    if (::inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1 ||
        ::connect(socket_, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
        Log("Failed to connect!\n");
        ShutDown();
        return false;
    }

    session_ = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    if (!session_) {
        ShutDown();
        return false;
    }
    // The timeout applies to every blocking libssh2 call on this session that follows, handshake
    // and SCP transfer included.
    libssh2_session_set_timeout(session_, kSessionTimeoutMs);
    const int handshake = libssh2_session_handshake(session_, socket_);
    if (handshake != 0) {
        Log("Failure establishing SSH session: %d\n", handshake);
        ShutDown();
        return false;
    }

    // The number of bytes compared comes from the configured fingerprint, 20 or 32.
    const size_t hashSize = expected->bytes.size();
    const char* hash =
        libssh2_hostkey_hash(session_, expected->IsSha256() ? LIBSSH2_HOSTKEY_HASH_SHA256 : LIBSSH2_HOSTKEY_HASH_SHA1);
    if (!hash || std::memcmp(hash, expected->bytes.data(), hashSize) != 0) {
        std::string text = "Unknown fingerprint: ";
        // Prints the unit's actual hash in hex so the operator can compare it with the setting;
        // nothing is printed when libssh2 returned no hash.
        for (size_t i = 0; hash && i < hashSize; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(hash[i]));
            text += byte;
        }
        Log("%s\n", text.c_str());
        ShutDown();
        return false;
    }

    if (libssh2_userauth_password_ex(session_, user.c_str(), static_cast<unsigned>(user.size()), password.c_str(),
                                     static_cast<unsigned>(password.size()), nullptr) != 0) {
        Log("Authentication by password failed.\n");
        ShutDown();
        return false;
    }
    return true;
}

// Needs a successful Connect. The local file's permission bits and size go into the SCP header, so
// the byte count written below must match st_size.
bool CScpClient::SendFile(const std::string& localPath, const std::string& remotePath) {
    if (!session_) return false;
    LocalFile file(localPath);
    struct stat info {};
    if (file.Fd() < 0 || ::fstat(file.Fd(), &info) != 0) {
        Log("Can't open local file %s\n", localPath.c_str());
        return false;
    }
    LIBSSH2_CHANNEL* channel =
        libssh2_scp_send64(session_, remotePath.c_str(), static_cast<int>(info.st_mode & 0777), info.st_size, 0, 0);
    if (!channel) {
        char* message = nullptr;
        int length = 0;
        const int code = libssh2_session_last_error(session_, &message, &length, 0);
        Log("Unable to open a m_Session:\n%s (%d)\n", message ? message : "", code);
        return false;
    }
    Log("SCP session waiting to send file\n");

    bool ok = true;
    char block[kReadBlock];
    for (;;) {
        const ssize_t n = ::read(file.Fd(), block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            Log("Can't read local file %s\n", localPath.c_str());
            ok = false;
            break;
        }
        // A channel write may accept fewer bytes than offered, so the rest of the block is retried
        // until it is all sent or an error occurs.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t written = libssh2_channel_write_ex(channel, 0, block + done, static_cast<size_t>(n - done));
            if (written < 0) {
                Log("ERROR %d\n", static_cast<int>(written));
                ok = false;
            } else {
                done += written;
            }
        }
        if (!ok) break;
    }
    // The receiving scp waits for one zero byte after the data before it writes the file;
    // libssh2 leaves that byte to us.
    if (ok) {
        const char zero = 0;
        const ssize_t written = libssh2_channel_write_ex(channel, 0, &zero, 1);
        if (written != 1) {
            Log("ERROR %d\n", static_cast<int>(written));
            ok = false;
        }
    }
    // EOF, the wait for the remote EOF and the wait for close also run after a failed transfer.
    // This shuts the channel down before it is freed.
    Log("Sending EOF\n");
    libssh2_channel_send_eof(channel);
    Log("Waiting for EOF\n");
    libssh2_channel_wait_eof(channel);
    Log("Waiting for channel to close\n");
    libssh2_channel_wait_closed(channel);
    // A unit that could not store the file says so in scp's exit status.
    const int status = libssh2_channel_get_exit_status(channel);
    if (ok && status != 0) {
        Log("Remote copy failed (exit status %d)\n", status);
        ok = false;
    }
    libssh2_channel_free(channel);
    return ok;
}

// Each resource is reset after release, so a second call does nothing more. ScpCopyFile's explicit
// call followed by the destructor's call is therefore harmless. The session is freed before its
// socket is closed, and libssh2_exit comes last.
void CScpClient::ShutDown() {
    if (session_) {
        libssh2_session_disconnect_ex(session_, SSH_DISCONNECT_BY_APPLICATION, kShutdownDescription, "");
        libssh2_session_free(session_);
        session_ = nullptr;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    if (libraryInitialised_) {
        libssh2_exit();
        libraryInitialised_ = false;
    }
}

// Connects, sends one file and shuts down. `log` is written only on failure, with everything Log
// recorded. On success it is left as the caller passed it.
bool ScpCopyFile(const std::string& address, uint16_t port, const std::string& user, const std::string& password,
                 const std::string& localPath, const std::string& remotePath, std::string& log) {
    CScpClient client;
    bool ok = client.Connect(address, user, password, port);
    if (ok) {
        ok = client.SendFile(localPath, remotePath);
        client.ShutDown();
    }
    if (!ok) log = client.LogText();
    return ok;
}

}  // namespace zbrv
