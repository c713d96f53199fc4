// Where the SSH password comes from: the secret store, a password an older version left in
// the settings (moved into the store once), or the operator's answer at the time of use;
// never the settings file for a new one.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "platform/unit_secrets.h"

namespace zbrv::platform {
namespace {

// When running is false, reads report Unavailable and writes fail. When takesWrites is false, only
// writes fail. secrets is the store's content, keyed like the real store.
class FakeStore final : public SecretStore {
public:
    bool running = true;
    bool takesWrites = true;
    std::map<std::string, std::string> secrets;

    ReadResult Read(const std::string& key, std::string& secret) override {
        if (!running) return ReadResult::Unavailable;
        const auto found = secrets.find(key);
        if (found == secrets.end()) return ReadResult::Missing;
        secret = found->second;
        return ReadResult::Found;
    }
    bool Write(const std::string& key, const std::string& secret) override {
        if (!running || !takesWrites) return false;
        secrets[key] = secret;
        return true;
    }
};

// The first block sets the store, the settings and the operator's answer. The second gives the
// expected result, password, prompt and the store and settings entries left after the call; an
// empty optional means no entry.
struct Case {
    const char* name;
    bool storeRunning;
    bool storeTakesWrites;
    std::optional<std::string> inStore;
    std::optional<std::string> inSettings;
    std::optional<std::string> answer;  // the operator's, when asked
    // Expected:
    bool got;
    std::string password;
    bool asked;
    std::optional<std::string> storeAfter;
    std::optional<std::string> settingsAfter;
};

class SshPasswordSource : public ::testing::TestWithParam<Case> {};

// The store is filled before it is installed, and the settings entry and the queued answer are set
// before the call. Each case then runs SshPassword once against that state.
TEST_P(SshPasswordSource, ComesFromTheStoreOrTheOperatorNeverANewFileEntry) {
    const Case& c = GetParam();
    MemorySettings settings;
    ScopedSettings useSettings(settings);
    FakeStore store;
    store.running = c.storeRunning;
    store.takesWrites = c.storeTakesWrites;
    if (c.inStore) store.secrets[kSshPasswordKey] = *c.inStore;
    ScopedSecretStore useStore(store);
    if (c.inSettings) settings.SetString(kSecretsSection, kSshPasswordKey, *c.inSettings);
    ScriptedUiHooks ui;
    ScopedUi useUi(ui);
    if (c.answer) ui.QueuePassword(*c.answer);

    // Seeded with other text, and only compared when a password is expected.
    std::string password = "left over";
    EXPECT_EQ(SshPassword(password), c.got);
    if (c.got) {
        EXPECT_EQ(password, c.password);
    }
    EXPECT_EQ(ui.PasswordPrompts().size(), c.asked ? 1u : 0u);
    if (c.asked) {
        ASSERT_FALSE(ui.PasswordPrompts().empty());
        EXPECT_EQ(ui.PasswordPrompts()[0], "SSH password of user \"root\" on the unit:");
    }
    const auto stored = store.secrets.find(kSshPasswordKey);
    // The store entry after the call must match storeAfter, and the settings entry, read only if
    // its key exists, must match settingsAfter.
    EXPECT_EQ(stored == store.secrets.end() ? std::nullopt : std::optional<std::string>(stored->second), c.storeAfter);
    const std::vector<std::string> keys = settings.Keys(kSecretsSection);
    const bool inFile = std::find(keys.begin(), keys.end(), kSshPasswordKey) != keys.end();
    EXPECT_EQ(
        inFile ? std::optional<std::string>(settings.GetString(kSecretsSection, kSshPasswordKey, {})) : std::nullopt,
        c.settingsAfter);
}

// A settings entry is returned and moves into the store, replacing an older store entry. It stays
// in settings only when the store is down or refuses the write. A typed answer is kept only where
// a store runs, and a cancel returns false after one prompt.
INSTANTIATE_TEST_SUITE_P(
    Sources, SshPasswordSource,
    ::testing::Values(
        Case{"kept", true, true, "s3cret", {}, {}, true, "s3cret", false, "s3cret", {}},
        Case{"plainMovesIntoTheStore", true, true, {}, "old", {}, true, "old", false, "old", {}},
        Case{"plainWinsOverAnOlderStoreEntry", true, true, "older", "old", {}, true, "old", false, "old", {}},
        Case{"plainStaysWhileNoStoreRuns", false, true, {}, "old", {}, true, "old", false, {}, "old"},
        Case{"plainStaysWhenTheStoreRefuses", true, false, {}, "old", {}, true, "old", false, {}, "old"},
        Case{"askedAndKeptInTheStore", true, true, {}, {}, "typed", true, "typed", true, "typed", {}},
        Case{"askedWithoutAStoreAndNotWritten", false, true, {}, {}, "typed", true, "typed", true, {}, {}},
        Case{"cancelled", true, true, {}, {}, {}, false, "", true, {}, {}},
        Case{"cancelledWithoutAStore", false, true, {}, {}, {}, false, "", true, {}, {}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Without a store the operator is asked at every use: nothing remembers the answer.
TEST(SshPassword, WithoutAStoreIsAskedAtEveryUse) {
    // No secret store is installed here. Each call prompts, gets the next queued answer in order,
    // and the settings file never gains the key.
    MemorySettings settings;
    ScopedSettings useSettings(settings);
    ScriptedUiHooks ui;
    ScopedUi useUi(ui);
    ui.QueuePassword("first");
    ui.QueuePassword("second");
    std::string password;
    ASSERT_TRUE(SshPassword(password));
    EXPECT_EQ(password, "first");
    ASSERT_TRUE(SshPassword(password));
    EXPECT_EQ(password, "second");
    EXPECT_TRUE(settings.Keys(kSecretsSection).empty());
}

}  // namespace
}  // namespace zbrv::platform
