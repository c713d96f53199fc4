// The dialog runner in use.
#include "pages/dialog_runner.h"

#include <QDialog>

namespace zbrv {
namespace {
DialogRunner& Runner() {
    static DialogRunner runner;
    return runner;
}
}  // namespace

int RunDialog(QDialog& dialog) {
    if (Runner()) return Runner()(dialog);
    return dialog.exec();
}

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

}  // namespace zbrv
