// Worker threads for operations on many units, and the per-thread face of the core's
// messages they need.
#include "cli/fleet_jobs.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "cli/command_line.h"
#include "platform/settings.h"

namespace zbrv::cli {

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Each worker's own hooks, set by ScopedUnitUi; null on any thread that installed none, which
// sends PerThreadUi's calls to the outer hooks.
thread_local platform::UiHooks* t_unitUi = nullptr;

// The hooks installed for the whole program while workers run: a worker's calls go to its
// own hooks, the main thread's to the hooks that were in place.
class PerThreadUi final : public platform::UiHooks {
public:
    // Holds a reference to the hooks that were current when RunPerUnit began, so those hooks must
    // outlive this router.
    explicit PerThreadUi(platform::UiHooks& outer) : outer_(outer) {}

    MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                              const std::string& caption, std::optional<MessageResult> preselected = {}) override {
        return Hooks().ShowMessage(text, icon, buttons, caption, preselected);
    }
    void Beep() override { Hooks().Beep(); }
    void PumpPendingMessages() override { Hooks().PumpPendingMessages(); }
    void SetWaitCursor(bool on) override { Hooks().SetWaitCursor(on); }
    void BeginProgress(const std::string& caption, int minimum, int maximum) override {
        Hooks().BeginProgress(caption, minimum, maximum);
    }
    void SetProgressCaption(const std::string& caption) override { Hooks().SetProgressCaption(caption); }
    void SetProgressRange(int minimum, int maximum) override { Hooks().SetProgressRange(minimum, maximum); }
    void SetProgressPosition(int position) override { Hooks().SetProgressPosition(position); }
    void EndProgress() override { Hooks().EndProgress(); }
    void LogLine(const std::string& line) override { Hooks().LogLine(line); }

private:
    // The choice is made on every call from the calling thread, so one router serves the main
    // thread and every worker at once.
    platform::UiHooks& Hooks() { return t_unitUi ? *t_unitUi : outer_; }

    platform::UiHooks& outer_;
};

// The settings store is made for one thread; the workers take turns reading it.
class LockedSettings final : public platform::Settings {
public:
    // Every call, writes included, goes through one mutex, so only one thread touches the base
    // store at a time.
    explicit LockedSettings(platform::Settings& base) : base_(base) {}

    int GetInt(const std::string& section, const std::string& key, int defaultValue) override {
        std::lock_guard lock(mutex_);
        return base_.GetInt(section, key, defaultValue);
    }
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) override {
        std::lock_guard lock(mutex_);
        return base_.GetString(section, key, defaultValue);
    }
    void SetInt(const std::string& section, const std::string& key, int value) override {
        std::lock_guard lock(mutex_);
        base_.SetInt(section, key, value);
    }
    void SetString(const std::string& section, const std::string& key, const std::string& value) override {
        std::lock_guard lock(mutex_);
        base_.SetString(section, key, value);
    }
    void Remove(const std::string& section, const std::string& key) override {
        std::lock_guard lock(mutex_);
        base_.Remove(section, key);
    }
    std::vector<std::string> Keys(const std::string& section) override {
        std::lock_guard lock(mutex_);
        return base_.Keys(section);
    }

private:
    platform::Settings& base_;
    std::mutex mutex_;
};

}  // namespace

bool ParseJobs(const std::string& text, unsigned& jobs) {
    unsigned long long value = 0;
    // "0" and "300" are refused, "8" is taken. On failure `jobs` keeps its old value.
    if (!ParseNumber(text, value) || value < 1 || value > kMostJobs) return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

void RunPerUnit(size_t count, unsigned workers, const std::function<void(size_t index)>& job) {
    // The router and the locked settings are installed before any thread starts. Their scopes end
    // only after every join below, because workers reach them through the program-wide current
    // hooks and settings.
    PerThreadUi router(platform::CurrentUi());
    platform::ScopedUi useRouter(router);
    LockedSettings settings(platform::CurrentSettings());
    platform::ScopedSettings useSettings(settings);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // The atomic post-increment hands each index to exactly one thread. A thread stops once it
        // draws an index at or past `count`. With count 3 and two threads, the indices 0, 1 and 2
        // are each run once, and both threads then draw 3 or 4 and stop.
        for (size_t i = next++; i < count; i = next++) job(i);
    };
    std::vector<std::thread> threads;
    // At least one thread and never more than `count`. With count 0 no thread starts and the call
    // returns at once.
    const size_t threadCount = std::min<size_t>(std::max(1u, workers), count);
    for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
}

// Every message is recorded. An Ok-only box gets Ok. With answerYes, OkCancel gets Ok and any
// other set gets Yes. Without it, YesNo gets No and any other set gets Cancel.
MessageResult UnitMessages::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                                        const std::string& /*caption*/, std::optional<MessageResult> /*preselected*/) {
    shown_.emplace_back(icon, text);
    if (buttons == MessageButtons::Ok) return MessageResult::Ok;
    if (answerYes_) return buttons == MessageButtons::OkCancel ? MessageResult::Ok : MessageResult::Yes;
    return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Cancel;
}

void UnitMessages::BeginProgress(const std::string& caption, int minimum, int maximum) {
    caption_ = caption;
    minimum_ = minimum;
    maximum_ = maximum;
    // The position restarts at the minimum, so a new step reports from 0%.
    position_ = minimum;
    Report();
}

void UnitMessages::SetProgressCaption(const std::string& caption) {
    caption_ = caption;
    Report();
}

void UnitMessages::SetProgressRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    Report();
}

void UnitMessages::SetProgressPosition(int position) {
    position_ = position;
    Report();
}

void UnitMessages::Report() {
    const int span = maximum_ - minimum_;
    // For the range 0..200 at position 50, (50 - 0) * 100 / 200 = 25. An empty or inverted range
    // gives 0, and the clamp keeps positions outside the range within 0..100.
    const int percent = span > 0 ? std::clamp((position_ - minimum_) * 100 / span, 0, 100) : 0;
    // Only a change is passed on. lastPercent_ starts at -1, so the first report always goes out.
    if (percent == lastPercent_ && caption_ == lastCaption_) return;
    lastPercent_ = percent;
    lastCaption_ = caption_;
    // onProgress may be left unset; the change is still recorded as reported.
    if (onProgress) onProgress(caption_, percent);
}

std::string UnitMessages::Reason() const {
    // Walks from the newest message back, so the latest warning or error wins over any later plain
    // message.
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
        if (it->first == MessageIcon::Error || it->first == MessageIcon::Warning) return it->second;
    return shown_.empty() ? std::string() : shown_.back().second;
}

std::string UnitMessages::Text() const {
    std::string text;
    // Messages are separated by "\n", with no trailing line break.
    for (const auto& [icon, message] : shown_) text += (text.empty() ? "" : "\n") + message;
    return text;
}

// The previous pointer is saved and restored on destruction, so scopes can nest on one thread.
ScopedUnitUi::ScopedUnitUi(platform::UiHooks& hooks) : previous_(t_unitUi) { t_unitUi = &hooks; }
ScopedUnitUi::~ScopedUnitUi() { t_unitUi = previous_; }

std::string OneLine(const std::string& text) {
    std::string line;
    size_t start = 0;
    // `<=` also handles the piece after the last line break. Tracing "a\n\nb " gives the pieces
    // "a", "" and "b ", and the result "a; b". Empty text gives "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\r')) part.pop_back();
        if (!part.empty()) line += (line.empty() ? "" : "; ") + part;
        start = end + 1;
    }
    return line;
}

}  // namespace zbrv::cli
