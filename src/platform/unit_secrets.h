// Values that belong to the units' firmware and are not ours to publish. Each lives in
// one setting (the SSH password in the secret store); the defaults are placeholders that an installation replaces with
// the values obtained from the equipment's maker.
#pragma once
#include <string>

namespace zbrv::platform {

// Section and keys of the settings store.
inline constexpr const char* kSecretsSection = "Unit Protocol";
inline constexpr const char* kScrambleKeyKey = "ScrambleKey";
inline constexpr const char* kSshFingerprintKey = "SshHostKeyFingerprint";
inline constexpr const char* kSshUserKey = "SshUser";
inline constexpr const char* kSshPasswordKey = "SshPassword";
inline constexpr const char* kSshRemoteDirectoryKey = "SshRemoteDirectory";

// Placeholder defaults. The scrambling key is 30 letters and digits like the real one, so
// scrambled texts keep their shape; units of the field use another key.
inline constexpr const char* kDefaultScrambleKey = "ZBRV0PLACEHOLDER0KEY0123456789";
// Empty: an SSH copy is refused until a fingerprint is configured.
inline constexpr const char* kDefaultSshFingerprint = "";
inline constexpr const char* kDefaultSshUser = "root";
// Where a single-board unit keeps its application file.
inline constexpr const char* kDefaultSshRemoteDirectory = "/root/";

// The key used when a caller passes an empty one.
std::string ScrambleKey();
std::string SshHostKeyFingerprint();
std::string SshUser();
// The SSH password: from the desktop's secret store, else asked of the operator at the time
// of use (UiHooks::AskPassword). Never written to the settings; a password an older version
// left there moves into the store the first time a store takes it. False when no password
// could be had (no store holds one and nobody gave one).
[[nodiscard]] bool SshPassword(std::string& password);
// Always ends in '/'; an empty setting gives the default.
std::string SshRemoteDirectory();

}  // namespace zbrv::platform
