#pragma once
// Hands a web page, a document or a mail address to the desktop, which opens
// it in its default application. One process-wide opener; tests install one
// that records what it is given. GUI thread.

#include <QUrl>

namespace velkor::foundation {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // False when the desktop took nothing.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The installed opener, else the desktop's (QDesktopServices::openUrl).
UrlOpener& app_url_opener();
// Installs `opener` (not owned) for the whole process; null restores the desktop's.
void install_url_opener(UrlOpener* opener);

}  // namespace velkor::foundation
