#include "velkor/foundation/url_opener.hpp"

#include <QDesktopServices>

namespace velkor::foundation {

namespace {

class DesktopUrlOpener final : public UrlOpener {
  public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener* g_installed = nullptr;

}  // namespace

UrlOpener& app_url_opener() {
    if (g_installed) return *g_installed;
    static DesktopUrlOpener desktop;
    return desktop;
}

void install_url_opener(UrlOpener* opener) {
    g_installed = opener;
}

}  // namespace velkor::foundation
