#pragma once
// The publishing site's display name, one for the whole application: the
// setting "velkor_publishing_host", "velkor.studio" when it is unset or
// blank. Every text that names the site ends with it. Beside it the cloud
// generation service's name. Header-only over the settings store, so that
// the engine client reads the same one without the interface's libraries.

#include <QString>

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::foundation {

inline QString publishingHost() {
    const QString host =
        app_defaults().value(QStringLiteral("velkor_publishing_host")).toString().trimmed();
    return host.isEmpty() ? QStringLiteral("velkor.studio") : host;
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
