// QSettings behind the settings interface.
#include "platform/qt/qt_settings.h"

#include <QSettings>
#include <QString>

namespace zbrv::platform {

namespace {
// Joins section and key with '/', which QSettings treats as a group separator. ("net", "port")
// becomes "net/port", the same group that Keys opens with beginGroup.
QString Key(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}
}  // namespace

// The user's store in the platform's native format, under the organisation and application names.
QtSettings::QtSettings()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication))) {}

// Every value goes to the given INI file instead of the user's store.
QtSettings::QtSettings(const std::string& iniPath)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat)) {}

// Syncs on destruction, so changes not yet written reach storage.
QtSettings::~QtSettings() { settings_->sync(); }

int QtSettings::GetInt(const std::string& section, const std::string& key, int defaultValue) {
    bool ok = false;
    // A stored value that is not an integer, e.g. "abc", makes `ok` false, and the default is
    // returned instead of 0.
    const int value = settings_->value(Key(section, key), defaultValue).toInt(&ok);
    return ok ? value : defaultValue;
}

std::string QtSettings::GetString(const std::string& section, const std::string& key, const std::string& defaultValue) {
    return settings_->value(Key(section, key), QString::fromStdString(defaultValue)).toString().toStdString();
}

void QtSettings::SetInt(const std::string& section, const std::string& key, int value) {
    settings_->setValue(Key(section, key), value);
}

void QtSettings::SetString(const std::string& section, const std::string& key, const std::string& value) {
    settings_->setValue(Key(section, key), QString::fromStdString(value));
}

void QtSettings::Remove(const std::string& section, const std::string& key) { settings_->remove(Key(section, key)); }

std::vector<std::string> QtSettings::Keys(const std::string& section) {
    std::vector<std::string> keys;
    // The group brackets childKeys, so only the section's own keys are listed, not keys of its
    // subgroups.
    settings_->beginGroup(QString::fromStdString(section));
    for (const QString& key : settings_->childKeys()) keys.push_back(key.toStdString());
    settings_->endGroup();
    return keys;
}

void QtSettings::Sync() { settings_->sync(); }

}  // namespace zbrv::platform
