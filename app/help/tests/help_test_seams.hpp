#pragma once
// What the help tests give the presenter in place of the world: a recording
// opener and seams over a folder of the test's own.
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

#include "velkor/foundation/url_opener.hpp"
#include "velkor/help/help_view_presenter.hpp"

namespace help_test {

// Records every address the presenter hands to the desktop.
struct RecordingOpener {
    std::vector<QUrl> opened;
    velkor::foundation::UrlOpener opener() {
        return [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
    }
};

// A data folder under `home`, not installed (no resource folder), the given opener.
inline velkor::help::HelpViewSeams seams(const QString& home, RecordingOpener* opener = nullptr) {
    velkor::help::HelpViewSeams s;
    if (opener) s.urlOpener = opener->opener();
    s.resourceFolder = std::optional<QString>();
    s.dataFolder = home + "/VelkorMusicStudio";
    s.home = home;
    return s;
}

}  // namespace help_test
