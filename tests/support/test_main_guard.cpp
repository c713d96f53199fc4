// Linked into every test program: outside a private network namespace (made by
// tests/netns-run.sh) nothing a test does may broadcast.
#include <cstdlib>
#include <cstring>

#include "platform/udp_socket.h"

namespace {
struct BroadcastGuard {
    BroadcastGuard() {
        const char* inNamespace = std::getenv("ZBRV_IN_NETNS");
        zbrv::platform::SetBroadcastAllowed(inNamespace && std::strcmp(inNamespace, "1") == 0);
    }
} g_guard;
}  // namespace
