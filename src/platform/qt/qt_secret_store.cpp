// Keychain jobs run to their end in a local event loop, so that callers get an answer as
// from any other store.
#include "platform/qt/qt_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>

namespace zbrv::platform {
namespace {

// The command line has no application object; the keychain's jobs need one for their
// event loop and their connection to the session bus.
void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "zbrv";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> application = std::make_unique<QCoreApplication>(argc, argv);
}

void RunToEnd(QKeychain::Job& job) {
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished) loop.exec();
}

}  // namespace

QtSecretStore::QtSecretStore(std::string service) : service_(std::move(service)) {}

SecretStore::ReadResult QtSecretStore::Read(const std::string& key, std::string& secret) {
    EnsureApplication();
    QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(key));
    RunToEnd(job);
    switch (job.error()) {
        case QKeychain::NoError:
            secret = job.textData().toStdString();
            return ReadResult::Found;
        case QKeychain::EntryNotFound:
            return ReadResult::Missing;
        default:
            return ReadResult::Unavailable;
    }
}

bool QtSecretStore::Write(const std::string& key, const std::string& secret) {
    EnsureApplication();
    QKeychain::WritePasswordJob job(QString::fromStdString(service_));
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(key));
    job.setTextData(QString::fromStdString(secret));
    RunToEnd(job);
    return job.error() == QKeychain::NoError;
}

}  // namespace zbrv::platform
