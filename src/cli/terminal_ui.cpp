// Terminal user-interface hooks.
#include "cli/terminal_ui.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>

namespace zbrv::cli {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

// The answer given when nobody can answer the question: Ok for a lone Ok, No for yes/no, and
// Cancel wherever a cancel button exists. The return after the switch covers a value none of the
// cases name.
MessageResult Refusal(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageResult::Ok;
        case MessageButtons::YesNo:
            return MessageResult::No;
        case MessageButtons::OkCancel:
        case MessageButtons::YesNoCancel:
            return MessageResult::Cancel;
    }
    return MessageResult::Cancel;
}

// The answer --yes gives: Yes where the buttons offer it, otherwise Ok, so an ok/cancel question
// is answered Ok.
MessageResult Acceptance(MessageButtons buttons) {
    return (buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel) ? MessageResult::Yes
                                                                                        : MessageResult::Ok;
}

// The prompt names the keys that the loop in ShowMessage accepts for these buttons. A lone Ok gets
// no prompt, because ShowMessage returns before asking.
const char* Choices(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::OkCancel:
            return "[o]k/[c]ancel";
        case MessageButtons::YesNo:
            return "[y]es/[n]o";
        case MessageButtons::YesNoCancel:
            return "[y]es/[n]o/[c]ancel";
        case MessageButtons::Ok:
            break;
    }
    return "";
}

}  // namespace

// Both terminal checks are made once, here. Questions depend on the input stream being a terminal;
// the bar depends on the error stream being one.
TerminalUi::TerminalUi(bool assumeYes, std::FILE* in, std::FILE* out, std::FILE* err)
    : assumeYes_(assumeYes),
      in_(in),
      out_(out),
      err_(err),
      interactive_(isatty(fileno(in)) != 0),
      progressOnTerminal_(isatty(fileno(err)) != 0) {}

MessageResult TerminalUi::ShowMessage(const std::string& shownText, MessageIcon icon, MessageButtons buttons,
                                      const std::string& caption, std::optional<MessageResult>) {
    EndBarLine();
    const std::string text = filter_ ? filter_(shownText) : shownText;
    // Only information with a lone Ok button goes to standard output. Warnings, errors and every
    // question go to standard error.
    std::FILE* stream = (icon == MessageIcon::Information && buttons == MessageButtons::Ok) ? out_ : err_;
    lastMessage_ = text;
    // Once set, this flag stays set for the rest of the run.
    messageOnError_ = messageOnError_ || stream == err_;
    if (!caption.empty()) std::fprintf(stream, "%s: ", caption.c_str());
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
    // A lone Ok needs no answer, so neither --yes nor a missing terminal changes it.
    if (buttons == MessageButtons::Ok) return MessageResult::Ok;
    if (assumeYes_) {
        std::fprintf(err_, "(answered yes: --yes)\n");
        return Acceptance(buttons);
    }
    if (!interactive_) {
        std::fprintf(err_,
                     "Refused: this question needs an answer and standard input is not a terminal "
                     "(use --yes to accept).\n");
        refused_ = true;
        return Refusal(buttons);
    }
    // Asks again until the first letter of a line fits the buttons, in either case. For example,
    // "Yes" gives 'y', and 'o' under yes/no is asked again.
    for (;;) {
        std::fprintf(err_, "%s? ", Choices(buttons));
        std::fflush(err_);
        char line[64] = {};
        // End of input or a read failure counts as a refusal, the same as having no terminal.
        if (!std::fgets(line, sizeof line, in_)) {
            refused_ = true;
            return Refusal(buttons);
        }
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        // y and n work for both yes/no forms, o only for ok/cancel, and c for both forms that have
        // a cancel button.
        if (c == 'y' && buttons != MessageButtons::OkCancel) return MessageResult::Yes;
        if (c == 'n' && buttons != MessageButtons::OkCancel) return MessageResult::No;
        if (c == 'o' && buttons == MessageButtons::OkCancel) return MessageResult::Ok;
        if (c == 'c' && buttons != MessageButtons::YesNo) return MessageResult::Cancel;
    }
}

void TerminalUi::BeginProgress(const std::string& caption, int minimum, int maximum) {
    caption_ = caption;
    minimum_ = minimum;
    maximum_ = maximum;
    position_ = minimum;
    // Cleared so that the first plain line of a new progress is always printed.
    lastPercentShown_ = -1;
    DrawProgress();
}

void TerminalUi::SetProgressCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    // A new caption forces a plain line even within the same tenth; the same caption draws
    // nothing.
    lastPercentShown_ = -1;
    DrawProgress();
}

void TerminalUi::SetProgressRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // The range changes without clearing the last tenth shown, so plain output goes on where it
    // was.
    DrawProgress();
}

void TerminalUi::SetProgressPosition(int position) {
    position_ = position;
    DrawProgress();
}

void TerminalUi::EndProgress() {
    EndBarLine();
    lastPercentShown_ = -1;
}

void TerminalUi::EndBarLine() {
    if (!barOnLine_) return;
    std::fprintf(err_, "\n");
    std::fflush(err_);
    barOnLine_ = false;
}

void TerminalUi::LogLine(const std::string& line) {
    EndBarLine();
    std::fprintf(err_, "%s\n", line.c_str());
    std::fflush(err_);
}

bool TerminalUi::AskPassword(const std::string& prompt, std::string& password) {
    if (!interactive_) {
        refused_ = true;
        return false;
    }
    std::fprintf(err_, "%s ", prompt.c_str());
    std::fflush(err_);
    // The typed text is not shown; the terminal gets its echo back whatever happens.
    termios saved{};
    const int fd = fileno(in_);
    // When the terminal settings cannot be read, the password is read with its echo left on.
    const bool quiet = tcgetattr(fd, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        // TCSAFLUSH also drops input typed but not yet read, so earlier keystrokes do not become
        // part of the password.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        (void)tcsetattr(fd, TCSAFLUSH, &silent);
    }
    std::string line;
    int c = 0;
    while ((c = std::fgetc(in_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (quiet) (void)tcsetattr(fd, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line is ended here.
    std::fputc('\n', err_);
    // End of input with nothing read gives false. An empty line gives true with an empty password,
    // and text before end of input is kept.
    if (c == EOF && line.empty()) return false;
    password = line;
    return true;
}

void TerminalUi::DrawProgress() {
    // A range with maximum not above minimum divides by 1 instead of zero. For example, minimum 0,
    // maximum 200 and position 50 give 25%, and 25*30/100 fills 7 of the 30 cells.
    const int span = maximum_ > minimum_ ? maximum_ - minimum_ : 1;
    int percent = (position_ - minimum_) * 100 / span;
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    if (progressOnTerminal_) {
        const int filled = percent * 30 / 100;
        std::fprintf(err_, "\r[%s%s] %3d%% %s", std::string(filled, '#').c_str(), std::string(30 - filled, ' ').c_str(),
                     percent, caption_.c_str());
        std::fflush(err_);
        barOnLine_ = true;
        return;
    }
    // Plain lines, one per tenth, so logs stay readable.
    if (lastPercentShown_ >= 0 && percent / 10 == lastPercentShown_ / 10) return;
    lastPercentShown_ = percent;
    std::fprintf(err_, "%s: %d%%\n", caption_.c_str(), percent);
    std::fflush(err_);
}

}  // namespace zbrv::cli
