// The walk's program (velkor-studio-walk) finds the publishing site and its
// identity service at the walk's TLS site double on this machine. It stands in
// for the build's addresses (publisher_config.cpp) in this program alone: the
// host is always the loopback one, the port is the one the double took (handed
// over at start, as the double cannot know it before), and beside the system's
// authorities only the certificate made with this build is trusted.

#include <QSslCertificate>

#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher {

namespace {

QString walkSiteAddress() {
    bool given = false;
    const int port = qEnvironmentVariableIntValue("VELKOR_WALK_SITE_PORT", &given);
    QString address = QStringLiteral("https://127.0.0.1");
    if (given && port > 0 && port < 65536) address += ':' + QString::number(port);
    return address;
}

}  // namespace

QString configuredSiteAddress() {
    return walkSiteAddress();
}

PublisherConfig PublisherConfig::fromBuild() {
    PublisherConfig c;
    c.siteURL = QUrl(walkSiteAddress(), QUrl::StrictMode);
    c.identityURL = c.siteURL;
    c.extraCaCertificates = QSslCertificate::fromPath(QStringLiteral(VELKOR_WALK_SITE_CERT));
    return c;
}

}  // namespace velkor::publisher
