// The wait for a LAN unit's answer, shared by the links' own channels.
#include "link/answer_wait.h"

#include <atomic>

namespace zbrv {

namespace {
std::atomic<uint32_t> answerWaitMs{kDefaultAnswerWaitMs};
}

uint32_t AnswerWaitMs() { return answerWaitMs.load(); }
void SetAnswerWaitMs(uint32_t ms) { answerWaitMs = ms; }

}  // namespace zbrv
