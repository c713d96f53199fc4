// Adapter listing on demand, with the system's address-change reports (rtnetlink) deciding
// when the list is read again.
#include "platform/adapter_watch.h"

#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>

#if defined(__linux__)
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#endif

namespace zbrv::platform {

namespace {

constexpr auto kUnwatchedLifetime = std::chrono::seconds(1);
// The change reports wait in the watch socket; looking at them at this pace is soon enough
// and keeps a system call off every datagram.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);

struct AdapterCache {
    std::mutex mutex;
    bool watchTried = false;
    int watch = -1;  // the change-report socket, -1 when the system gives none
    bool valid = false;
    std::chrono::steady_clock::time_point listedAt{};
    std::chrono::steady_clock::time_point watchedAt{};
    AdapterSnapshot snapshot;
    std::optional<std::vector<NetworkAdapter>> fake;
};

AdapterCache& Cache() {
    static AdapterCache cache;
    return cache;
}

// Counts the times the cached list may have changed; a thread's copy of the first adapter
// holds while the count stays.
std::atomic<uint64_t> g_listChanges{0};

void ListMayHaveChanged() { g_listChanges.fetch_add(1, std::memory_order_release); }

int OpenWatch() {
#if defined(__linux__)
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    CountSocketOpened();
    return fd;
#else
    return -1;
#endif
}

// True when the system reported a change (or lost reports) since the last call.
bool ChangeReported(int watch) {
    bool changed = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(watch, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            changed = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // ENOBUFS: reports were dropped; anything may have changed.
        if (got < 0 && errno == ENOBUFS) changed = true;
        return changed;
    }
}

}  // namespace

namespace {

// Monotonic time at the kernel tick's resolution: enough for the pace above, and cheaper
// to read than the precise clock on every datagram.
std::chrono::steady_clock::time_point CoarseNow() {
#if defined(CLOCK_MONOTONIC_COARSE)
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                     std::chrono::nanoseconds(now.tv_nsec));
#endif
    return std::chrono::steady_clock::now();
}

// Brings the cached list up to date; the cache's mutex is held.
void Refresh(AdapterCache& cache) {
    if (cache.fake) return;
    if (!cache.watchTried) {
        cache.watchTried = true;
        cache.watch = OpenWatch();
    }
    const auto now = CoarseNow();
    bool stale = !cache.valid;
    if (cache.watch >= 0) {
        if (now - cache.watchedAt >= kWatchInterval) {
            cache.watchedAt = now;
            if (ChangeReported(cache.watch)) stale = true;
        }
    } else if (now - cache.listedAt >= kUnwatchedLifetime) {
        stale = true;
    }
    if (stale) {
        cache.snapshot.adapters = ListAdapters();
        ++cache.snapshot.generation;
        ListMayHaveChanged();
        cache.valid = true;
        cache.listedAt = now;
    }
}

}  // namespace

AdapterSnapshot CurrentAdapters() {
    AdapterCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    Refresh(cache);
    return cache.snapshot;
}

std::optional<NetworkAdapter> CurrentFirstAdapter() {
    // Asked on every datagram: each thread keeps its own copy and goes to the shared list
    // only when that list may have changed, or when the change reports are due a look.
    struct Kept {
        uint64_t changes = 0;
        bool taken = false;
        std::chrono::steady_clock::time_point takenAt{};
        std::optional<NetworkAdapter> first;
    };
    thread_local Kept kept;
    const auto now = CoarseNow();
    if (kept.taken && kept.changes == g_listChanges.load(std::memory_order_acquire) &&
        now - kept.takenAt < kWatchInterval)
        return kept.first;
    AdapterCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    Refresh(cache);
    kept.changes = g_listChanges.load(std::memory_order_acquire);
    kept.taken = true;
    kept.takenAt = now;
    kept.first =
        cache.snapshot.adapters.empty() ? std::nullopt : std::optional<NetworkAdapter>(cache.snapshot.adapters.front());
    return kept.first;
}

void ForgetAdapters() {
    AdapterCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.fake) cache.valid = false;
    ListMayHaveChanged();
}

ScopedAdapterList::ScopedAdapterList(std::vector<NetworkAdapter> adapters) { Set(std::move(adapters)); }

ScopedAdapterList::~ScopedAdapterList() {
    AdapterCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.fake.reset();
    cache.valid = false;
    ListMayHaveChanged();
}

void ScopedAdapterList::Set(std::vector<NetworkAdapter> adapters) {
    AdapterCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.fake = adapters;
    cache.snapshot.adapters = std::move(adapters);
    ++cache.snapshot.generation;
    cache.valid = false;
    ListMayHaveChanged();
}

}  // namespace zbrv::platform
