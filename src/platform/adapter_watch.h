// The host's adapters as the link keeps them: listed once, and again only after the system
// reports an address change or a caller saw a send fail. A test can put its own list in place.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/udp_socket.h"

namespace zbrv::platform {

struct AdapterSnapshot {
    std::vector<NetworkAdapter> adapters;
    // Changes whenever the list may have changed; equal generations hold equal lists.
    uint64_t generation = 0;
};

// The current list (ListAdapters() order). Lists again only when an address or link change
// was reported since the last listing (the reports are looked at every 100 ms at most),
// after ForgetAdapters(), or, where the system cannot report changes, once a second.
AdapterSnapshot CurrentAdapters();
// The first adapter of that list, without copying the rest (asked on every datagram). Each
// thread keeps a copy for up to 100 ms while the list stays, so a reported change shows
// here within about 200 ms; a new listing or ForgetAdapters() shows at once.
std::optional<NetworkAdapter> CurrentFirstAdapter();
// The next CurrentAdapters() lists again (a send failed: an adapter may have gone).
void ForgetAdapters();

// Replaces the host's adapters with a list of the test's own while it lives; Set() changes
// it as an address change would.
class ScopedAdapterList {
public:
    explicit ScopedAdapterList(std::vector<NetworkAdapter> adapters);
    ~ScopedAdapterList();
    ScopedAdapterList(const ScopedAdapterList&) = delete;
    ScopedAdapterList& operator=(const ScopedAdapterList&) = delete;
    void Set(std::vector<NetworkAdapter> adapters);
};

}  // namespace zbrv::platform
