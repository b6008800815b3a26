#pragma once
// The library's own threads (the start-up's read with its decoding helpers,
// the import's file work) give way to the GUI and render threads.

#include "velkor/foundation/thread_priority.hpp"

namespace velkor::library {

// Nice steps the calling thread moves down; threads it starts keep them.
inline constexpr int kBackgroundNice = 10;

inline void lowerThisThreadPriority() {
    foundation::lowerThisThreadPriority(kBackgroundNice);
}

}  // namespace velkor::library
