// The site's addresses as the build gives them. In a file of their own: the
// walk's test program links its own loopback addresses in their place and
// takes everything else of the publisher unchanged.

#include "velkor/foundation/publishing_host.hpp"
#include "velkor/publisher/publisher_store.hpp"

// VELKOR_PUBLISHER_SITE_URL and VELKOR_PUBLISHER_IDENTITY_URL: the library's build settings
// (app/publisher/CMakeLists.txt), always given, empty when not set.

namespace velkor::publisher {

namespace {

QUrl withoutTrailingSlash(QString address) {
    while (address.endsWith('/'))
        address.chop(1);
    return QUrl(address, QUrl::StrictMode);
}

}  // namespace

QString configuredSiteAddress() {
    return QStringLiteral(VELKOR_PUBLISHER_SITE_URL);
}

PublisherConfig PublisherConfig::fromBuild() {
    PublisherConfig c;
    const QString site = configuredSiteAddress();
    c.siteURL = withoutTrailingSlash(site.isEmpty()
                                         ? QStringLiteral("https://") + foundation::publishingHost()
                                         : site);
    const QString identity = QStringLiteral(VELKOR_PUBLISHER_IDENTITY_URL);
    c.identityURL = identity.isEmpty() ? c.siteURL : withoutTrailingSlash(identity);
    return c;
}

}  // namespace velkor::publisher
