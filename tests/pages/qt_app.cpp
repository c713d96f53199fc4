// The Qt application of the page tests: offscreen, made on first use, gone when the tests end.
#include <cstdlib>
#include <memory>

#include "page_rig.h"

namespace zbrv::testing {
namespace {

std::unique_ptr<QApplication>& App() {
    static std::unique_ptr<QApplication> app;
    return app;
}

// The application goes when the tests end, before the exit handlers take Qt's own globals: a
// window that was shown leaves input devices that need them when they go.
class ApplicationTeardown final : public ::testing::Environment {
public:
    void TearDown() override { App().reset(); }
};

[[maybe_unused]] ::testing::Environment* const g_teardown =
    ::testing::AddGlobalTestEnvironment(new ApplicationTeardown);

}  // namespace

QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "test_pages";
    static char* argv[] = {name, nullptr};
    if (!App()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // no display in the tests
        App() = std::make_unique<QApplication>(argc, argv);
    }
    return *App();
}

}  // namespace zbrv::testing
