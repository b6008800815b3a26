/*
 * Makes the calling thread nicer, capped at 19.
 */
#include "velkor/foundation/thread_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velkor::foundation {

void lowerThisThreadPriority(int steps) {
    const auto self = static_cast<id_t>(::gettid());
    // -1 is also a valid nice value, so only errno tells a failure.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0) return;
    ::setpriority(PRIO_PROCESS, self, std::min(now + steps, 19));
}

}  // namespace velkor::foundation
