// Reading the unit secrets from the settings store.
#include "platform/unit_secrets.h"

#include "platform/settings.h"

namespace zbrv::platform {

std::string ScrambleKey() {
    std::string key = CurrentSettings().GetString(kSecretsSection, kScrambleKeyKey, kDefaultScrambleKey);
    return key.empty() ? std::string(kDefaultScrambleKey) : key;
}

std::string SshHostKeyFingerprint() {
    return CurrentSettings().GetString(kSecretsSection, kSshFingerprintKey, kDefaultSshFingerprint);
}

std::string SshUser() { return CurrentSettings().GetString(kSecretsSection, kSshUserKey, kDefaultSshUser); }

std::string SshPassword() { return CurrentSettings().GetString(kSecretsSection, kSshPasswordKey, kDefaultSshPassword); }

std::string SshRemoteDirectory() {
    std::string directory =
        CurrentSettings().GetString(kSecretsSection, kSshRemoteDirectoryKey, kDefaultSshRemoteDirectory);
    if (directory.empty()) return kDefaultSshRemoteDirectory;
    if (directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace zbrv::platform
