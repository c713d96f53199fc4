// What the core asks of whoever shows it: message boxes, questions, the wait cursor, a
// progress bar and the event pump. The desktop program, the command line and the tests
// each install their own; the core never includes a GUI header.
#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zbrv::platform {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

class UiHooks {
public:
    virtual ~UiHooks() = default;

    // A message box. `preselected` names the answer that Enter gives, by its role (the
    // platform orders the buttons); none: the box's first button. Returns the button pressed.
    virtual MessageResult ShowMessage(const std::string& text, MessageIcon icon,
                                      MessageButtons buttons = MessageButtons::Ok, const std::string& caption = {},
                                      std::optional<MessageResult> preselected = {}) = 0;
    // The error beep that goes with a refusal.
    virtual void Beep() {}
    // Dispatches whatever waits in the user-interface queue, then returns.
    virtual void PumpPendingMessages() {}
    virtual void SetWaitCursor(bool /*on*/) {}

    // A progress window for long work (firmware updates): a window of its own whose
    // caption names the step, with one progress bar on the caller's scale.
    virtual void BeginProgress(const std::string& /*caption*/, int /*minimum*/, int /*maximum*/) {}
    virtual void SetProgressCaption(const std::string& /*caption*/) {}
    virtual void SetProgressRange(int /*minimum*/, int /*maximum*/) {}
    virtual void SetProgressPosition(int /*position*/) {}
    virtual void EndProgress() {}
    // Lines for a log view (for example the SCP copy); default: dropped.
    virtual void LogLine(const std::string& /*line*/) {}
    // Asks for a password, not echoed; false when cancelled or when nobody can answer
    // (the default).
    virtual bool AskPassword(const std::string& /*prompt*/, std::string& /*password*/) { return false; }
};

// Writes messages to standard error and answers every question with its "no" choice
// (No, or Cancel). The default until a front end installs its own.
class StderrUiHooks final : public UiHooks {
public:
    MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                              const std::string& caption, std::optional<MessageResult> preselected = {}) override;
};

// For tests: records every message and answers from a script (Ok / the first choice when
// the script is empty, unless a default answer is set).
class ScriptedUiHooks final : public UiHooks {
public:
    struct Shown {
        std::string text;
        MessageIcon icon;
        MessageButtons buttons;
        std::string caption;
        std::optional<MessageResult> preselected;
    };

    MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                              const std::string& caption, std::optional<MessageResult> preselected = {}) override;
    void Beep() override;
    void PumpPendingMessages() override;
    void SetWaitCursor(bool on) override;
    void BeginProgress(const std::string& caption, int minimum, int maximum) override;
    void SetProgressCaption(const std::string& caption) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void EndProgress() override;
    void LogLine(const std::string& line) override;
    // Answers with the queued passwords in turn; false (cancelled) when none is left.
    bool AskPassword(const std::string& prompt, std::string& password) override;

    void QueueAnswer(MessageResult answer);
    void QueuePassword(const std::string& password);
    std::vector<std::string> PasswordPrompts() const;
    void SetDefaultAnswer(MessageResult answer);

    std::vector<Shown> Messages() const;
    // Per beep, the number of messages shown before it.
    std::vector<size_t> Beeps() const;
    std::vector<std::string> Captions() const;
    std::vector<std::string> LogLines() const;
    int PumpCount() const;
    int LastProgressPosition() const;
    bool WaitCursorOn() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Shown> messages_;
    std::deque<MessageResult> answers_;
    bool hasDefault_ = false;
    MessageResult default_ = MessageResult::Ok;
    std::vector<std::string> captions_;
    std::vector<std::string> log_;
    std::deque<std::string> passwords_;
    std::vector<std::string> passwordPrompts_;
    std::vector<size_t> beeps_;
    int pumps_ = 0;
    int progress_ = 0;
    int waitCursorDepth_ = 0;
};

UiHooks& CurrentUi();
// nullptr restores the standard-error hooks. The caller keeps ownership.
void SetUi(UiHooks* hooks);

class ScopedUi {
public:
    explicit ScopedUi(UiHooks& hooks) : previous_(&CurrentUi()) { SetUi(&hooks); }
    ~ScopedUi() { SetUi(previous_); }
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;

private:
    UiHooks* previous_;
};

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor() { CurrentUi().SetWaitCursor(true); }
    ~WaitCursor() { CurrentUi().SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Convenience: CurrentUi().ShowMessage(...).
MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                          const std::string& caption = {}, std::optional<MessageResult> preselected = {});
// Convenience: CurrentUi().Beep().
void Beep();

}  // namespace zbrv::platform
