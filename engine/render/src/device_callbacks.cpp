/*
 * Records an output stream failure in a counter and a flag, then prints the text by explicit
 * length, since a string_view need not be null-terminated.
 */
#include "velkor/render/device_callbacks.hpp"

#include <cstdio>

namespace velkor::render {

void report_output_stream_error(EngineStats& stats, std::atomic<bool>& output_failed,
                                std::string_view text) noexcept {
    stats.stream_errors.fetch_add(1, std::memory_order_relaxed);
    output_failed.store(true, std::memory_order_release);
    std::fprintf(stderr, "audio output stream error: %.*s\n", int(text.size()), text.data());
}

}  // namespace velkor::render
