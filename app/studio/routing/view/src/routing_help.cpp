/*
 * Bridges the help catalog's QString interface to std::string, copying an entry's terse and
 * teaching texts out and reporting an id the catalog lacks as nullopt.
 */
#include "routing_help.hpp"

#include "velkor/studio/palette/studio_help_inline.hpp"

namespace velkor::studio {

namespace help = studio::StudioHelpCatalog;

std::optional<RoutingHelpTexts> routing_help_entry(const std::string& id) {
    const auto* e = help::entry(QString::fromStdString(id));
    if (!e) return std::nullopt;
    return RoutingHelpTexts{e->terse.toStdString(), e->teaching.toStdString()};
}

std::string routing_fx_param_help_id(const std::string& key) {
    return help::fxParamHelpID(QString::fromStdString(key)).toStdString();
}

}  // namespace velkor::studio
