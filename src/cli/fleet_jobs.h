// Running one job per unit on a few worker threads: each job talks to its own unit through
// its own link, and what the core would show it (messages, questions, progress) goes to
// that job alone instead of the terminal.
#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui_hooks.h"

namespace zbrv::cli {

inline constexpr unsigned kDefaultJobs = 8;
inline constexpr unsigned kMostJobs = 256;

// Parses --jobs: 1 to kMostJobs. False for anything else.
[[nodiscard]] bool ParseJobs(const std::string& text, unsigned& jobs);

// Runs `job(i)` for every i below `count` on at most `workers` threads and returns once all
// have ended. While it runs, the core's messages on a worker thread reach the hooks that
// thread installed with ScopedUnitUi, and the settings store is read under a lock.
void RunPerUnit(size_t count, unsigned workers, const std::function<void(size_t index)>& job);

// What one unit's job was told: the messages in order, questions answered with
// `answerYes` (an answer the operator gave once for every unit) or refused, and the
// progress as a percentage.
class UnitMessages final : public platform::UiHooks {
public:
    explicit UnitMessages(bool answerYes) : answerYes_(answerYes) {}

    platform::MessageResult ShowMessage(const std::string& text, platform::MessageIcon icon,
                                        platform::MessageButtons buttons, const std::string& caption,
                                        std::optional<platform::MessageResult> preselected = {}) override;
    void BeginProgress(const std::string& caption, int minimum, int maximum) override;
    void SetProgressCaption(const std::string& caption) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;

    // Called with the step's caption and the percentage whenever either changes.
    std::function<void(const std::string& caption, int percent)> onProgress;

    // The text of the last warning or error, else of the last message; empty when none.
    std::string Reason() const;
    // Every message in order, one per line.
    std::string Text() const;

private:
    void Report();

    bool answerYes_;
    std::vector<std::pair<platform::MessageIcon, std::string>> shown_;
    std::string caption_;
    int minimum_ = 0;
    int maximum_ = 0;
    int position_ = 0;
    int lastPercent_ = -1;
    std::string lastCaption_;
};

// Routes the core's messages on this thread to `hooks` while it lives (inside RunPerUnit).
class ScopedUnitUi {
public:
    explicit ScopedUnitUi(platform::UiHooks& hooks);
    ~ScopedUnitUi();
    ScopedUnitUi(const ScopedUnitUi&) = delete;
    ScopedUnitUi& operator=(const ScopedUnitUi&) = delete;

private:
    platform::UiHooks* previous_;
};

// A message on one line: line breaks become "; " (blank lines are dropped).
std::string OneLine(const std::string& text);

}  // namespace zbrv::cli
