#pragma once
// The library's own threads (the start-up's read with its decoding helpers,
// the import's file work) give way to the GUI and render threads: on a
// machine with few free cores they would otherwise take the window's first
// frame's share while it waits. What they do is unchanged, only when.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velkor::library {

// Nice steps the calling thread moves down; threads it starts keep them.
inline constexpr int kBackgroundNice = 10;

// Lowers the calling thread alone (Linux's nice is a thread's own), never the
// process, and never below the lowest a thread can be.
inline void lowerThisThreadPriority() {
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0) return;
    ::setpriority(PRIO_PROCESS, self, std::min(now + kBackgroundNice, 19));
}

}  // namespace velkor::library
