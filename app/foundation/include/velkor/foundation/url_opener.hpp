#pragma once
// Opening a URL with the desktop's handler for it (the default browser for
// http and https) behind one seam, so that tests record what would open and
// play the browser themselves.

#include <QUrl>

#include <functional>

namespace velkor::foundation {

// Whether the desktop took the URL.
using UrlOpener = std::function<bool(const QUrl&)>;

// Through the installed opener, else `QDesktopServices::openUrl`.
bool openUrl(const QUrl& url);
// Installs `opener` for the whole process; an empty one restores the desktop's.
void install_url_opener(UrlOpener opener);

}  // namespace velkor::foundation
