/*
 * Turns the build's configured strings into addresses the desktop can open. fromBuild gathers the
 * settings; webAddress and mailAddress each check one text and give none when it fails.
 * thirdPartyNoticesUrl builds on webAddress and prefers a local file.
 */
#include "velkor/help/help_links.hpp"

#include <QFileInfo>
#include <QRegularExpression>

#ifndef VELKOR_MAKER_NAME
#define VELKOR_MAKER_NAME ""
#endif
#ifndef VELKOR_NOTICES_URL
#define VELKOR_NOTICES_URL ""
#endif
#ifndef VELKOR_DONATION_URL
#define VELKOR_DONATION_URL ""
#endif
#ifndef VELKOR_CODE_HOSTING_URL
#define VELKOR_CODE_HOSTING_URL ""
#endif
#ifndef VELKOR_SUPPORT_EMAIL
#define VELKOR_SUPPORT_EMAIL ""
#endif

namespace velkor::help {

HelpLinks HelpLinks::fromBuild() {
    // Decoded as UTF-8, so a maker's name may hold characters outside ASCII.
    return {.makerName = QString::fromUtf8(VELKOR_MAKER_NAME),
            .noticesPage = QStringLiteral(VELKOR_NOTICES_URL),
            .donationPage = QStringLiteral(VELKOR_DONATION_URL),
            .codeHostingPage = QStringLiteral(VELKOR_CODE_HOSTING_URL),
            .supportEmail = QStringLiteral(VELKOR_SUPPORT_EMAIL)};
}

std::optional<QUrl> webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> mailAddress(const QString& email) {
    // One "@" with text on both sides; barring "?" and "#" keeps a query or fragment out of the
    // address.
    static const QRegularExpression plain(QStringLiteral("^[^@\\s:/?#]+@[^@\\s:/?#]+$"));
    if (!plain.match(email).hasMatch()) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(email);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QUrl> thirdPartyNoticesUrl(const std::optional<QString>& resourceFolder,
                                         const QString& noticesPage) {
    const auto page = webAddress(noticesPage);
    if (!page) return std::nullopt;
    if (resourceFolder) {
        // isFile is false for a folder of that name, which then leads to the page.
        const QFileInfo file(*resourceFolder + "/" + kNoticesFileName);
        if (file.isFile()) return QUrl::fromLocalFile(file.absoluteFilePath());
    }
    return page;
}

}  // namespace velkor::help
