#pragma once
// Shared between the registry's files; not part of the module's interface.
#include <vector>

#include "velkor/agent_surface/facade/tools.hpp"

namespace velkor::agent_surface::registry {

// Appends the thirty hand-written tools in their fixed order.
void append_hand_written_tools(std::vector<ToolDef>& out);

}  // namespace velkor::agent_surface::registry
