// The process-wide secret store, and the stand-in used while none is installed.
#include "platform/secret_store.h"

#include <atomic>

namespace zbrv::platform {
namespace {

class NoSecretStore final : public SecretStore {
public:
    ReadResult Read(const std::string&, std::string&) override { return ReadResult::Unavailable; }
    bool Write(const std::string&, const std::string&) override { return false; }
};

NoSecretStore g_none;
std::atomic<SecretStore*> g_current{&g_none};

}  // namespace

SecretStore& CurrentSecretStore() { return *g_current.load(); }

void SetSecretStore(SecretStore* store) { g_current.store(store ? store : &g_none); }

}  // namespace zbrv::platform
