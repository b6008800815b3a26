/*
 * Turns the track menu built for the current publishing host into a list of string-keyed maps,
 * which QML can read without knowing the C++ entry type. The list is built anew on each call and
 * keeps the menu's order.
 */
#include "velkor/publisher/catalogue/catalogue_track_menu.hpp"

#include <QVariantMap>

#include "velkor/foundation/publishing_host.hpp"
#include "velkor/publisher/catalogue/catalogue_faces.hpp"

namespace velkor::publisher::catalogue {

QVariantList CatalogueTrackMenuTable::entries() const {
    QVariantList out;
    // The action crosses as a plain int, so whoever handles a click must map it back to the same
    // enum.
    for (const CatalogueMenuEntry& e : catalogueTrackMenu(foundation::publishingHost()))
        out.push_back(QVariantMap{{QStringLiteral("text"), e.text},
                                  {QStringLiteral("symbol"), e.symbol},
                                  {QStringLiteral("action"), int(e.action)},
                                  {QStringLiteral("enabled"), e.enabled},
                                  {QStringLiteral("destructive"), e.destructive},
                                  {QStringLiteral("isDivider"), e.isDivider}});
    return out;
}

}  // namespace velkor::publisher::catalogue
