// The program's persistent settings: integer and text values by section and key, with a
// default at every read. The desktop program and the command line share one store
// (organisation "KORVA", application "ZB/RV Configuration"); tests use memory.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zbrv::platform {

class Settings {
public:
    virtual ~Settings() = default;
    virtual int GetInt(const std::string& section, const std::string& key, int defaultValue) = 0;
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) = 0;
    virtual void SetInt(const std::string& section, const std::string& key, int value) = 0;
    virtual void SetString(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual void Remove(const std::string& section, const std::string& key) = 0;
    // Keys present in a section, in no particular order.
    virtual std::vector<std::string> Keys(const std::string& section) = 0;
};

class MemorySettings final : public Settings {
public:
    int GetInt(const std::string& section, const std::string& key, int defaultValue) override;
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    void SetString(const std::string& section, const std::string& key, const std::string& value) override;
    void Remove(const std::string& section, const std::string& key) override;
    std::vector<std::string> Keys(const std::string& section) override;

private:
    std::mutex mutex_;
    std::map<std::string, std::map<std::string, std::string>> values_;
};

// The store in use; a process-wide memory store until a front end installs its own.
Settings& CurrentSettings();
// nullptr restores the memory store. The caller keeps ownership.
void SetSettings(Settings* settings);

class ScopedSettings {
public:
    explicit ScopedSettings(Settings& settings) : previous_(&CurrentSettings()) { SetSettings(&settings); }
    ~ScopedSettings() { SetSettings(previous_); }
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    Settings* previous_;
};

}  // namespace zbrv::platform
