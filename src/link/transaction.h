// Internal: one command transaction with an 'E' or 'G' style answer (echo and status).
#pragma once
#include "link/command_protocol.h"
#include "link/datagram.h"

namespace zbrv::detail {

inline bool NoArguments() { return true; }
inline bool NoResults() { return true; }

// sendHead, sendK(sub), `arguments`, sendTail, receiveSubKk, `results`, receiveEnd.
template <typename Arguments, typename Results>
bool RunCommand(CommandProtocol& protocol, char letter, uint8_t sub, Arguments&& arguments, Results&& results) {
    if (!protocol.sendHead(letter) || !protocol.sendK(sub) || !arguments()) {
        protocol.SetError("Can't send command");
        return false;
    }
    const char answer = static_cast<char>(AnswerLetter(static_cast<uint8_t>(letter)));
    return protocol.sendTail() && protocol.receiveSubKk(answer, sub) && results() && protocol.receiveEnd();
}

inline bool RunSimple(CommandProtocol& protocol, char letter, uint8_t sub) {
    return RunCommand(protocol, letter, sub, NoArguments, NoResults);
}

}  // namespace zbrv::detail
