// The command line's face for the core's messages, questions and progress: information on
// standard output, warnings and errors on standard error, questions on the terminal (or
// answered by --yes), a progress bar on a terminal and plain lines otherwise.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "platform/ui_hooks.h"

namespace zbrv::cli {

class TerminalUi final : public platform::UiHooks {
public:
    TerminalUi(bool assumeYes, std::FILE* in = stdin, std::FILE* out = stdout, std::FILE* err = stderr);

    platform::MessageResult ShowMessage(const std::string& text, platform::MessageIcon icon,
                                        platform::MessageButtons buttons, const std::string& caption,
                                        std::optional<platform::MessageResult> preselected = {}) override;
    void BeginProgress(const std::string& caption, int minimum, int maximum) override;
    void SetProgressCaption(const std::string& caption) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void EndProgress() override;
    void LogLine(const std::string& line) override;
    // Asks on the terminal with echo off; refused (false) without a terminal.
    bool AskPassword(const std::string& prompt, std::string& password) override;

    // Rewrites every message before it is shown (the desktop program's advice in the
    // command line's words).
    void SetTextFilter(std::function<std::string(const std::string&)> filter) { filter_ = std::move(filter); }

    // True once a question was refused because nobody could answer it.
    bool RefusedQuestion() const { return refused_; }
    // Whether a message went to standard error, and the text of the last message shown.
    bool ShowedMessageOnError() const { return messageOnError_; }
    const std::string& LastMessage() const { return lastMessage_; }

private:
    void DrawProgress();
    // Ends the progress bar's line on the terminal, so that what follows starts a line.
    void EndBarLine();

    bool assumeYes_;
    std::FILE* in_;
    std::FILE* out_;
    std::FILE* err_;
    bool interactive_;
    bool progressOnTerminal_;
    bool refused_ = false;
    bool messageOnError_ = false;
    std::string lastMessage_;
    std::function<std::string(const std::string&)> filter_;
    bool barOnLine_ = false;  // the bar was drawn and its line not ended
    std::string caption_;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
    int lastPercentShown_ = -1;
};

}  // namespace zbrv::cli
