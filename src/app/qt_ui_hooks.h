// The desktop program's answer to the core's UI hooks: message boxes, the wait cursor,
// the progress window and the event pump on Qt Widgets.
#pragma once
#include <memory>
#include <string>

#include "platform/ui_hooks.h"

class QProgressBar;
class QWidget;

namespace zbrv::app {

class QtUiHooks final : public platform::UiHooks {
public:
    QtUiHooks();
    ~QtUiHooks() override;

    // The window that owns message boxes (the main sheet once it exists).
    void SetOwner(QWidget* owner) { owner_ = owner; }

    // Safe from any thread: a call from a worker is carried out on the user-interface
    // thread, and the worker waits for the answer.
    platform::MessageResult ShowMessage(const std::string& text, platform::MessageIcon icon,
                                        platform::MessageButtons buttons, const std::string& caption,
                                        std::optional<platform::MessageResult> preselected = {}) override;
    void Beep() override;
    void PumpPendingMessages() override;
    void SetWaitCursor(bool on) override;
    void BeginProgress(const std::string& caption, int minimum, int maximum) override;
    void SetProgressCaption(const std::string& caption) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void EndProgress() override;
    // A password box (the text not shown), owned like the message boxes; safe from any
    // thread.
    bool AskPassword(const std::string& prompt, std::string& password) override;

    // The progress window while it is shown (a window of its own whose caption names the
    // step, with one progress bar), else nullptr.
    QWidget* ProgressWindow() const { return progressWindow_.get(); }
    QProgressBar* ProgressBar() const { return progressBar_; }

private:
    platform::MessageResult ShowMessageHere(const std::string& text, platform::MessageIcon icon,
                                            platform::MessageButtons buttons, const std::string& caption,
                                            std::optional<platform::MessageResult> preselected);

    QWidget* owner_ = nullptr;
    std::unique_ptr<QWidget> progressWindow_;
    QProgressBar* progressBar_ = nullptr;
};

// The application title: the caption of every message box that names none.
inline constexpr const char* kApplicationTitle = "ZB/RV Configuration";

}  // namespace zbrv::app
