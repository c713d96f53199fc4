// Runs the built zbrv-config without a display (offscreen platform) and collects what it
// printed and its exit status.
#pragma once
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>

namespace zbrv::app {

struct ProgramResult {
    int status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = QString(ZBRV_BINARY_DIR) + "/src/app/zbrv-config";
        if (!QFileInfo(program_).isExecutable()) GTEST_SKIP() << "zbrv-config is not built";
    }

    ProgramResult Run(const QStringList& args, int timeoutMs = 20000) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start(program_, args);
        EXPECT_TRUE(process.waitForFinished(timeoutMs));
        ProgramResult result;
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = process.readAllStandardOutput().toStdString();
        result.errors = process.readAllStandardError().toStdString();
        return result;
    }

    // The older form: exit status, standard error in `errors`.
    int Run(const QStringList& args, std::string& errors) {
        const ProgramResult result = Run(args);
        errors = result.errors;
        return result.status;
    }

    QString program_;
};

}  // namespace zbrv::app
