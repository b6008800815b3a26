#pragma once
// The help the routing pane's presenters read: catalogue texts by help id and
// the help id of an effect parameter.

#include <optional>
#include <string>

namespace velkor::studio {

struct RoutingHelpTexts {
    std::string terse, teaching;
};
// The catalogue's entry for a help id, or none.
std::optional<RoutingHelpTexts> routing_help_entry(const std::string& id);
// "fx.param.bandFreq" … for the EQ's band keys, else "fx.param." + key.
std::string routing_fx_param_help_id(const std::string& key);

}  // namespace velkor::studio
