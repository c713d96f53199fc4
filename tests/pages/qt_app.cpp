// The Qt application of the page tests: offscreen, made on first use.
#include <cstdlib>

#include "page_rig.h"

namespace zbrv::testing {

QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "test_pages";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no display in the tests
    static QApplication app(argc, argv);
    return app;
}

}  // namespace zbrv::testing
