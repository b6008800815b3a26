#include "velkor/engine_client/uuid.hpp"

#include <chrono>

namespace velkor::engine_client {

UptimeClock system_uptime_clock() {
    return [] {
        // The monotonic clock counts from boot on Linux, as the host's uptime does.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

}  // namespace velkor::engine_client
