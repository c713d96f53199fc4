// The settings store on QSettings: organisation "KORVA", application "ZB/RV Configuration"
// (on Windows that is the registry; on Linux an INI file under ~/.config), or a given
// INI file (command line --settings FILE, the demo's own store).
#pragma once
#include <memory>
#include <string>

#include "platform/settings.h"

class QSettings;

namespace zbrv::platform {

class QtSettings final : public Settings {
public:
    // The user's store.
    QtSettings();
    // An INI file of its own.
    explicit QtSettings(const std::string& iniPath);
    ~QtSettings() override;

    int GetInt(const std::string& section, const std::string& key, int defaultValue) override;
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    void SetString(const std::string& section, const std::string& key, const std::string& value) override;
    void Remove(const std::string& section, const std::string& key) override;
    std::vector<std::string> Keys(const std::string& section) override;
    // Writes pending changes to permanent storage.
    void Sync();

private:
    std::unique_ptr<QSettings> settings_;
};

inline constexpr const char* kOrganisation = "KORVA";
inline constexpr const char* kApplication = "ZB/RV Configuration";

}  // namespace zbrv::platform
