// The keychain store where no secret service runs (a machine without a desktop session):
// it says so, and nothing lands in a file instead.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

#include "platform/qt/qt_secret_store.h"

namespace zbrv::platform {
namespace {

TEST(QtSecretStore, WithoutASecretServiceIsUnavailableAndWritesNothing) {
    // No session bus: the keychain services are out of reach, whatever this machine runs.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zbrv-test-bus");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());

    QtSecretStore store("ZB/RV Configuration Test");
    std::string secret = "unchanged";
    EXPECT_EQ(store.Read("SshPassword", secret), SecretStore::ReadResult::Unavailable);
    EXPECT_EQ(secret, "unchanged");
    EXPECT_FALSE(store.Write("SshPassword", "s3cret"));
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "no fallback file";

    for (const auto& [name, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", bus}, std::pair{"XDG_CONFIG_HOME", config}})
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
}

}  // namespace
}  // namespace zbrv::platform
