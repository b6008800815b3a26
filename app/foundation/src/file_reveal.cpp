/*
 * Shows a file or folder in the desktop's file browser. A path that exists is sent over the
 * session bus to be shown selected in its folder; if that fails, the parent folder is opened
 * instead, and a path that is gone opens its nearest existing ancestor. FileRevealSeam can replace
 * both the bus call and the opening of a folder.
 */
#include "velkor/foundation/file_reveal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>

#include <memory>

namespace velkor::foundation {

namespace fs = std::filesystem;

namespace {

void show_items_on_session_bus(const QStringList& uris, std::function<void(bool)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The callback runs at once when there is no bus, otherwise later from the event loop; after
    // 10 seconds without a reply the call counts as failed.
    if (!bus.isConnected()) return done(false);
    QDBusMessage call = QDBusMessage::createMethodCall(
        FileReveal::kService, FileReveal::kObjectPath, FileReveal::kInterface, "ShowItems");
    call << uris << QString();
    // Asynchronous: a browser that is slow to start never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10'000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, done = std::move(done)] {
                         // The watcher is emitting this very signal, so it is deleted later, not
                         // here.
                         watcher->deleteLater();
                         done(!watcher->isError());
                     });
}

void reveal_open_folder(const FileRevealSeam& seam, const fs::path& folder) {
    const QUrl url = FileReveal::urlOf(folder);
    if (seam.openUrl)
        seam.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

bool reveal_path_exists(const fs::path& p) {
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

QUrl FileReveal::urlOf(const fs::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

fs::path FileReveal::nearestExisting(const fs::path& path) {
    fs::path p = path.lexically_normal();
    // With only /a present, /a/b/c climbs to /a/b, then /a. A relative x/y runs out at an empty
    // path and ends as "/".
    while (!p.empty() && p != p.root_path() && !reveal_path_exists(p)) {
        fs::path parent = p.parent_path();
        if (parent == p) break;
        p = parent;
    }
    return p.empty() || !reveal_path_exists(p) ? fs::path("/") : p;
}

void FileReveal::reveal(const fs::path& path, const FileRevealSeam& seam) {
    fs::path target = path.lexically_normal();
    // "a/b/" names the folder b: its parent is a.
    if (!target.has_filename() && target.has_parent_path() && target != target.root_path())
        target = target.parent_path();
    if (!reveal_path_exists(target)) return reveal_open_folder(seam, nearestExisting(target));
    const fs::path parent = target == target.root_path() ? target : target.parent_path();
    // Holds copies of the seam and the folder, because the bus reply can arrive after reveal() has
    // returned.
    auto fallback = [seam, parent](bool shown) {
        if (!shown) reveal_open_folder(seam, parent);
    };
    // A URI as the desktop reads one: a space or "#" in a name percent-encoded.
    const QStringList uris{urlOf(target).toString(QUrl::FullyEncoded)};
    if (seam.showItems)
        seam.showItems(uris, fallback);
    else
        show_items_on_session_bus(uris, fallback);
}

}  // namespace velkor::foundation
