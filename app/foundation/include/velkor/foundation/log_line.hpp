#pragma once
// The interface's one log: a line to the standard error (in one write), or to
// the sink a test installed. Safe from any thread.

#include <functional>
#include <string>

namespace velkor::foundation {

void log_line(const std::string& line);
void install_log_sink(std::function<void(const std::string&)> sink);

}  // namespace velkor::foundation
