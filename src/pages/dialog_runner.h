// How the pages run their modal dialogs: exec() in the program; tests install a runner
// that fills the dialog's controls and closes it, so nothing waits for a person.
#pragma once
#include <functional>

class QDialog;

namespace zbrv {

// Returns the dialog's result (QDialog::Accepted or QDialog::Rejected).
using DialogRunner = std::function<int(QDialog&)>;

int RunDialog(QDialog& dialog);
// An empty runner restores exec().
void SetDialogRunner(DialogRunner runner);

class ScopedDialogRunner {
public:
    explicit ScopedDialogRunner(DialogRunner runner) { SetDialogRunner(std::move(runner)); }
    ~ScopedDialogRunner() { SetDialogRunner({}); }
    ScopedDialogRunner(const ScopedDialogRunner&) = delete;
    ScopedDialogRunner& operator=(const ScopedDialogRunner&) = delete;
};

}  // namespace zbrv
