// Reading the unit secrets from the settings store.
#include "platform/unit_secrets.h"

#include <algorithm>
#include <vector>

#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"

namespace zbrv::platform {

std::string ScrambleKey() {
    std::string key = CurrentSettings().GetString(kSecretsSection, kScrambleKeyKey, kDefaultScrambleKey);
    return key.empty() ? std::string(kDefaultScrambleKey) : key;
}

std::string SshHostKeyFingerprint() {
    return CurrentSettings().GetString(kSecretsSection, kSshFingerprintKey, kDefaultSshFingerprint);
}

std::string SshUser() { return CurrentSettings().GetString(kSecretsSection, kSshUserKey, kDefaultSshUser); }

bool SshPassword(std::string& password) {
    Settings& settings = CurrentSettings();
    SecretStore& store = CurrentSecretStore();
    const std::vector<std::string> keys = settings.Keys(kSecretsSection);
    if (std::find(keys.begin(), keys.end(), kSshPasswordKey) != keys.end()) {
        // Written in clear by an older version: it leaves the file once the store holds it,
        // and stays where it is (still working) while no store runs.
        password = settings.GetString(kSecretsSection, kSshPasswordKey, {});
        if (store.Write(kSshPasswordKey, password)) settings.Remove(kSecretsSection, kSshPasswordKey);
        return true;
    }
    const SecretStore::ReadResult read = store.Read(kSshPasswordKey, password);
    if (read == SecretStore::ReadResult::Found) return true;
    password.clear();
    if (!CurrentUi().AskPassword("SSH password of user \"" + SshUser() + "\" on the unit:", password)) {
        password.clear();
        return false;
    }
    // Kept where the desktop keeps secrets; with no store it lives for this use only.
    if (read == SecretStore::ReadResult::Missing) (void)store.Write(kSshPasswordKey, password);
    return true;
}

std::string SshRemoteDirectory() {
    std::string directory =
        CurrentSettings().GetString(kSecretsSection, kSshRemoteDirectoryKey, kDefaultSshRemoteDirectory);
    if (directory.empty()) return kDefaultSshRemoteDirectory;
    if (directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace zbrv::platform
