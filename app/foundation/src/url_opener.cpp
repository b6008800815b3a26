/*
 * Opens a URL through the installed opener, or through the desktop when none is set; installing an
 * empty opener restores the desktop.
 */
#include "velkor/foundation/url_opener.hpp"

#include <QDesktopServices>

namespace velkor::foundation {

namespace {

UrlOpener& installed() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

bool openUrl(const QUrl& url) {
    if (const UrlOpener& opener = installed()) return opener(url);
    return QDesktopServices::openUrl(url);
}

void install_url_opener(UrlOpener opener) {
    installed() = std::move(opener);
}

}  // namespace velkor::foundation
