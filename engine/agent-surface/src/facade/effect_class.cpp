// The effect class of a tool follows its tier, which the registry already sets
// for exactly that purpose: reads are read-only, the confirm-guarded Manage
// tools are destructive, everything else writes.
#include "velkor/agent_surface/facade/tools.hpp"

namespace velkor::agent_surface {

EffectClass effect_class(const ToolDef& def) noexcept {
    switch (def.tier) {
        case ToolTier::Read:
            return EffectClass::ReadOnly;
        case ToolTier::Manage:
            return EffectClass::Destructive;
        case ToolTier::Perform:
            return EffectClass::Write;
    }
    return EffectClass::Write;
}

}  // namespace velkor::agent_surface
