#pragma once
// libjack does not bear two threads opening, scanning or closing clients at the same time (it
// was seen to hang when the MIDI backend probed the server while the audio host scanned its
// devices). Both take this one process-wide lock around every such call; nothing real-time
// takes it.

#include <mutex>

namespace velkor {

inline std::mutex& jack_client_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace velkor
