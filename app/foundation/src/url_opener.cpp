#include "velkor/foundation/url_opener.hpp"

#include <QDesktopServices>

namespace velkor::foundation {

namespace {

class DesktopUrlOpener final : public UrlOpener {
  public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener* g_installed_opener = nullptr;

}  // namespace

UrlOpener& app_url_opener() {
    if (g_installed_opener) return *g_installed_opener;
    static DesktopUrlOpener desktop;
    return desktop;
}

void install_url_opener(UrlOpener* opener) {
    g_installed_opener = opener;
}

}  // namespace velkor::foundation
