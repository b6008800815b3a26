#pragma once
// Shows a file or folder in the desktop's file browser: selected in its parent
// folder through the FileManager1 service on the session bus, else by opening
// the parent folder. A path that no longer exists opens its nearest existing
// ancestor instead (at worst "/"). GUI thread.

#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <functional>

namespace velkor::foundation {

struct FileRevealSeam {
    // Asks the file browser to show `uris` selected; `done(false)` when no
    // browser took the request. Unset: FileManager1.ShowItems(uris, "") on the
    // session bus.
    std::function<void(const QStringList& uris, std::function<void(bool shown)> done)> showItems;
    // Opens a folder. Unset: QDesktopServices::openUrl.
    std::function<void(const QUrl& folder)> openUrl;
};

class FileReveal {
  public:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kObjectPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kInterface = "org.freedesktop.FileManager1";

    // Reveals `path` (absolute) as described above; returns at once.
    static void reveal(const std::filesystem::path& path, const FileRevealSeam& seam = {});
    // The path itself when it exists, else the first ancestor that does, else "/".
    static std::filesystem::path nearestExisting(const std::filesystem::path& path);
    // The URL the desktop is handed for a local path.
    static QUrl urlOf(const std::filesystem::path& path);
};

}  // namespace velkor::foundation
