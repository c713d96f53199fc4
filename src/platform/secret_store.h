// The desktop's secret store, where a password that must not lie in the settings file is
// kept. The store itself (a keychain service of the desktop session) is reached from the
// Qt layer; the core sees it through this interface, and tests through a fake.
#pragma once
#include <string>

namespace zbrv::platform {

class SecretStore {
public:
    enum class ReadResult {
        Found,
        Missing,      // the store runs but holds nothing under the key
        Unavailable,  // no store is running (no desktop session, no secret service)
    };
    virtual ~SecretStore() = default;
    virtual ReadResult Read(const std::string& key, std::string& secret) = 0;
    [[nodiscard]] virtual bool Write(const std::string& key, const std::string& secret) = 0;
};

// The store in use; until a front end installs one, no store is available.
SecretStore& CurrentSecretStore();
// nullptr restores "no store". The caller keeps ownership.
void SetSecretStore(SecretStore* store);

class ScopedSecretStore {
public:
    explicit ScopedSecretStore(SecretStore& store) : previous_(&CurrentSecretStore()) { SetSecretStore(&store); }
    ~ScopedSecretStore() { SetSecretStore(previous_); }
    ScopedSecretStore(const ScopedSecretStore&) = delete;
    ScopedSecretStore& operator=(const ScopedSecretStore&) = delete;

private:
    SecretStore* previous_;
};

}  // namespace zbrv::platform
