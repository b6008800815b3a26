#pragma once
// Interface-side identity of tracks and clips (the foundation's ids, under
// the names the engine client's callers use), and the seam that reads the
// host's uptime.

#include <functional>

#include "velkor/foundation/ids.hpp"

namespace velkor::engine_client {

using foundation::random_uuid_source;
using foundation::Uuid;
using foundation::UuidHash;
using foundation::UuidSource;

// Host uptime in seconds.
using UptimeClock = std::function<double()>;
UptimeClock system_uptime_clock();

}  // namespace velkor::engine_client
