// In-memory settings and the process-wide store selection.
#include "platform/settings.h"

#include <atomic>
#include <cstdlib>

namespace zbrv::platform {

// Values are held as text. A number is accepted only when the whole non-empty text parses in base
// 10: "42" gives 42, while "12x" or "" gives the default.
int MemorySettings::GetInt(const std::string& section, const std::string& key, int defaultValue) {
    std::lock_guard lock(mutex_);
    auto s = values_.find(section);
    if (s == values_.end()) return defaultValue;
    auto v = s->second.find(key);
    if (v == s->second.end()) return defaultValue;
    char* end = nullptr;
    const long value = std::strtol(v->second.c_str(), &end, 10);
    return (end && *end == '\0' && !v->second.empty()) ? static_cast<int>(value) : defaultValue;
}

std::string MemorySettings::GetString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) {
    std::lock_guard lock(mutex_);
    auto s = values_.find(section);
    if (s == values_.end()) return defaultValue;
    auto v = s->second.find(key);
    return v == s->second.end() ? defaultValue : v->second;
}

void MemorySettings::SetInt(const std::string& section, const std::string& key, int value) {
    std::lock_guard lock(mutex_);
    // Stored as decimal text, so GetString on the same key returns e.g. "42".
    values_[section][key] = std::to_string(value);
}

void MemorySettings::SetString(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[section][key] = value;
}

void MemorySettings::Remove(const std::string& section, const std::string& key) {
    std::lock_guard lock(mutex_);
    auto s = values_.find(section);
    // Removing from a missing section or a missing key does nothing. The section's map stays even
    // when it becomes empty.
    if (s != values_.end()) s->second.erase(key);
}

std::vector<std::string> MemorySettings::Keys(const std::string& section) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    auto s = values_.find(section);
    if (s != values_.end())
        for (const auto& [k, v] : s->second) keys.push_back(k);
    return keys;
}

namespace {
MemorySettings g_memorySettings;
// nullptr means the memory store above is in use. SetSettings(nullptr) therefore restores it.
std::atomic<Settings*> g_settings{nullptr};
}  // namespace

Settings& CurrentSettings() {
    Settings* settings = g_settings.load();
    return settings ? *settings : g_memorySettings;
}

void SetSettings(Settings* settings) { g_settings.store(settings); }

}  // namespace zbrv::platform
