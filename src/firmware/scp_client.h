// Copies one file to a single-board unit over SSH/SCP (libssh2). Only a host whose key
// matches the configured fingerprint is given the password; every step is a log line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _LIBSSH2_SESSION;

namespace zbrv {

inline constexpr uint16_t kScpPort = 22;

// A parsed host-key fingerprint: 20 bytes (SHA-1) or 32 bytes (SHA-256).
struct HostKeyFingerprint {
    std::vector<uint8_t> bytes;
    bool IsSha256() const { return bytes.size() == 32; }
};

// Accepts 40 or 64 hex digits (blanks and colons between them are ignored), or the
// "SHA1:" / "SHA256:" base64 forms that ssh-keygen -l prints. Nothing for other text.
std::optional<HostKeyFingerprint> ParseHostKeyFingerprint(const std::string& text);

class CScpClient {
public:
    CScpClient() = default;
    ~CScpClient();
    CScpClient(const CScpClient&) = delete;
    CScpClient& operator=(const CScpClient&) = delete;

    // Connects to a dotted IPv4 address, checks the host key against the fingerprint
    // setting (platform::SshHostKeyFingerprint) and only then authenticates by password.
    // Shuts down again on every failure after the library was initialised.
    [[nodiscard]] bool Connect(const std::string& address, const std::string& user, const std::string& password,
                               uint16_t port = kScpPort);
    // Requires a successful Connect.
    [[nodiscard]] bool SendFile(const std::string& localPath, const std::string& remotePath);
    // Ends the session if there is one, closes the socket and releases the library.
    void ShutDown();

    const std::string& LogText() const { return log_; }
    // Appends one formatted line (at most 1024 characters; longer ones are dropped) and
    // hands it to platform::CurrentUi().LogLine.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string log_;
    int socket_ = -1;
    _LIBSSH2_SESSION* session_ = nullptr;
    bool libraryInitialised_ = false;
};

// Connect, send and shut down in one; on failure `log` holds the client's log.
[[nodiscard]] bool ScpCopyFile(const std::string& address, uint16_t port, const std::string& user,
                               const std::string& password, const std::string& localPath, const std::string& remotePath,
                               std::string& log);

}  // namespace zbrv
