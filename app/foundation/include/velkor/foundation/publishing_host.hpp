#pragma once
// The publishing site's display name, one for the whole application: the
// setting "velkor_publishing_host", "velkor.studio" when it is unset or
// blank. Every text that names the site ends with it. Header-only, so that
// the engine client reads the same one without the interface's libraries.

#include <QSettings>
#include <QString>

namespace velkor::foundation {

inline QString publishingHost() {
    const QString host =
        QSettings().value(QStringLiteral("velkor_publishing_host")).toString().trimmed();
    return host.isEmpty() ? QStringLiteral("velkor.studio") : host;
}

}  // namespace velkor::foundation
