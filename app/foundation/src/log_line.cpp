/*
 * Sends each log line to an installed sink or, without one, to stderr, with one mutex guarding
 * both the choice and the output.
 */
#include "velkor/foundation/log_line.hpp"

#include <cstdio>
#include <mutex>

namespace velkor::foundation {

namespace {
std::mutex g_log_mutex;
std::function<void(const std::string&)> g_log_sink;
}  // namespace

void log_line(const std::string& line) {
    std::lock_guard lock(g_log_mutex);
    if (g_log_sink) {
        // The sink runs with the lock held, so it must not call log_line or install_log_sink
        // itself.
        g_log_sink(line);
        return;
    }
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void install_log_sink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(g_log_mutex);
    g_log_sink = std::move(sink);
}

}  // namespace velkor::foundation
