#pragma once
// The publishing site's display name, one for the whole application: the
// setting "velkor_publishing_host"; when it is unset or blank, the host of
// the site's address as the program was built to reach it, and
// "velkor.studio" when the build names no address. Every text that names
// the site ends with it. Beside it the cloud generation service's name.
// Header-only over the settings store, so that the engine client reads the
// same one without the interface's libraries.

#include <QString>

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::foundation {

namespace detail {
inline QString& configuredSiteHost() {
    static QString host;
    return host;
}
}  // namespace detail

// The host of the publishing site's configured address (the publisher's
// `configuredSiteAddress()`). The program sets it once at start-up, before
// any text names the site and before other threads read it; empty: none.
inline void setConfiguredSiteHost(const QString& host) {
    detail::configuredSiteHost() = host.trimmed();
}

inline QString publishingHost() {
    const QString host =
        app_defaults().value(QStringLiteral("velkor_publishing_host")).toString().trimmed();
    if (!host.isEmpty()) return host;
    const QString& configured = detail::configuredSiteHost();
    return configured.isEmpty() ? QStringLiteral("velkor.studio") : configured;
}

// The cloud generation service's site name, as texts that name that service
// show it: the setting "velkor_cloud_site_name", "ZAR Odozu Cloud" when it is
// unset or blank.
inline QString cloudSiteName() {
    const QString name =
        app_defaults().value(QStringLiteral("velkor_cloud_site_name")).toString().trimmed();
    return name.isEmpty() ? QStringLiteral("ZAR Odozu Cloud") : name;
}

}  // namespace velkor::foundation
