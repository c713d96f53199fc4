// Default and scripted user-interface hooks.
#include "platform/ui_hooks.h"

#include <atomic>
#include <cstdio>

namespace zbrv::platform {

namespace {

// The word printed after the caption. None, and any value not listed, print "message".
const char* IconWord(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return "info";
        case MessageIcon::Warning:
            return "warning";
        case MessageIcon::Error:
            return "error";
        case MessageIcon::Question:
            return "question";
        case MessageIcon::None:
            break;
    }
    return "message";
}

// Yes for the yes/no boxes, Ok for the rest: an OkCancel box gives Ok.
MessageResult FirstChoice(MessageButtons buttons) {
    return (buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel) ? MessageResult::Yes
                                                                                        : MessageResult::Ok;
}

// The refusing answer of each box: Ok for an Ok-only box (its only button), Cancel for OkCancel
// and YesNoCancel, and No for YesNo.
MessageResult NoChoice(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageResult::Ok;
        case MessageButtons::OkCancel:
            return MessageResult::Cancel;
        case MessageButtons::YesNo:
            return MessageResult::No;
        case MessageButtons::YesNoCancel:
            return MessageResult::Cancel;
    }
    return MessageResult::Cancel;
}

StderrUiHooks g_stderrHooks;
// Null means the standard-error hooks, so CurrentUi always has an object to return.
std::atomic<UiHooks*> g_hooks{nullptr};

}  // namespace

MessageResult StderrUiHooks::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                                         const std::string& caption, std::optional<MessageResult>) {
    // Prints "Caption warning: text", or "warning: text" when the caption is empty. `preselected`
    // is ignored.
    std::fprintf(stderr, "%s%s%s: %s\n", caption.c_str(), caption.empty() ? "" : " ", IconWord(icon), text.c_str());
    return NoChoice(buttons);
}

MessageResult ScriptedUiHooks::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                                           const std::string& caption, std::optional<MessageResult> preselected) {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, icon, buttons, caption, preselected});
    // Queued answers are used first, whatever the buttons. After that an Ok-only box always gets
    // Ok, even when a default is set. Otherwise the default answers, or the first choice: a YesNo
    // box with an empty queue and no default gives Yes.
    if (!answers_.empty()) {
        MessageResult answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    if (buttons == MessageButtons::Ok) return MessageResult::Ok;
    return hasDefault_ ? default_ : FirstChoice(buttons);
}

void ScriptedUiHooks::Beep() {
    std::lock_guard lock(mutex_);
    // Stores how many messages were shown so far: 2 means the beep came after the second message.
    beeps_.push_back(messages_.size());
}

void ScriptedUiHooks::PumpPendingMessages() {
    std::lock_guard lock(mutex_);
    ++pumps_;
}

void ScriptedUiHooks::SetWaitCursor(bool on) {
    std::lock_guard lock(mutex_);
    // A depth counter, so nested WaitCursor objects balance out. The cursor counts as on while the
    // depth is above zero.
    waitCursorDepth_ += on ? 1 : -1;
}

void ScriptedUiHooks::BeginProgress(const std::string& caption, int, int) {
    std::lock_guard lock(mutex_);
    captions_.push_back(caption);
    // Resets the position for the new window. Captions accumulate across progress windows.
    progress_ = 0;
}

void ScriptedUiHooks::SetProgressCaption(const std::string& caption) {
    std::lock_guard lock(mutex_);
    captions_.push_back(caption);
}

void ScriptedUiHooks::SetProgressRange(int, int) {}

void ScriptedUiHooks::SetProgressPosition(int position) {
    std::lock_guard lock(mutex_);
    progress_ = position;
}

void ScriptedUiHooks::EndProgress() {}

void ScriptedUiHooks::LogLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
}

bool ScriptedUiHooks::AskPassword(const std::string& prompt, std::string& password) {
    std::lock_guard lock(mutex_);
    passwordPrompts_.push_back(prompt);
    if (passwords_.empty()) return false;
    password = passwords_.front();
    passwords_.pop_front();
    return true;
}

void ScriptedUiHooks::QueuePassword(const std::string& password) {
    std::lock_guard lock(mutex_);
    passwords_.push_back(password);
}

std::vector<std::string> ScriptedUiHooks::PasswordPrompts() const {
    std::lock_guard lock(mutex_);
    return passwordPrompts_;
}

void ScriptedUiHooks::QueueAnswer(MessageResult answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void ScriptedUiHooks::SetDefaultAnswer(MessageResult answer) {
    std::lock_guard lock(mutex_);
    hasDefault_ = true;
    default_ = answer;
}

std::vector<ScriptedUiHooks::Shown> ScriptedUiHooks::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<size_t> ScriptedUiHooks::Beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

std::vector<std::string> ScriptedUiHooks::Captions() const {
    std::lock_guard lock(mutex_);
    return captions_;
}

std::vector<std::string> ScriptedUiHooks::LogLines() const {
    std::lock_guard lock(mutex_);
    return log_;
}

int ScriptedUiHooks::PumpCount() const {
    std::lock_guard lock(mutex_);
    return pumps_;
}

int ScriptedUiHooks::LastProgressPosition() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

bool ScriptedUiHooks::WaitCursorOn() const {
    std::lock_guard lock(mutex_);
    return waitCursorDepth_ > 0;
}

// Leaves queued passwords, recorded password prompts, the default answer and the wait-cursor depth
// as they are.
void ScriptedUiHooks::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    answers_.clear();
    captions_.clear();
    log_.clear();
    beeps_.clear();
    pumps_ = 0;
    progress_ = 0;
}

UiHooks& CurrentUi() {
    // The pointer is not owned; the installed hooks must outlive their installation.
    UiHooks* hooks = g_hooks.load();
    return hooks ? *hooks : g_stderrHooks;
}

void SetUi(UiHooks* hooks) { g_hooks.store(hooks); }

MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons, const std::string& caption,
                          std::optional<MessageResult> preselected) {
    return CurrentUi().ShowMessage(text, icon, buttons, caption, preselected);
}

void Beep() { CurrentUi().Beep(); }

}  // namespace zbrv::platform
