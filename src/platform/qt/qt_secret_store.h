// The secret store on the desktop session's keychain service (qtkeychain: the Secret
// Service or KWallet). Without a running service every read reports the store unavailable;
// nothing ever falls back to a file.
#pragma once
#include <string>

#include "platform/secret_store.h"

namespace zbrv::platform {

class QtSecretStore final : public SecretStore {
public:
    // `service`: the name the entries are filed under (the application's name).
    explicit QtSecretStore(std::string service);
    ReadResult Read(const std::string& key, std::string& secret) override;
    bool Write(const std::string& key, const std::string& secret) override;

private:
    std::string service_;
};

}  // namespace zbrv::platform
