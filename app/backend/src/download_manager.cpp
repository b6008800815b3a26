/*
 * Keeps the download state of three model families (ACE, DiT and MLX) and tells listeners about
 * each change through one signal, `changed`. It transfers nothing itself: callers report a start,
 * progress texts and an outcome, and these methods record them. A start sets the current model and
 * clears the last error; a completion clears the current model, stores the result and arms a timer
 * that later removes the message. The sets of downloaded models outlive that clean-up.
 */
#include "velkor/backend/download_manager.hpp"

#include <QDir>
#include <QPointer>
#include <QQmlEngine>

#include <filesystem>

namespace velkor::backend {

namespace {

// Both marks also serve as flags: `cleanUpLater` searches the progress text for them to tell a
// finished message from a running one.
constexpr const char* kCheck = "\u2705";
constexpr const char* kCross = "\u274C";

bool contains(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

}  // namespace

DownloadManager::DownloadManager(std::string home, foundation::Scheduler* scheduler,
                                 QObject* parent)
    : QObject(parent), home_(std::move(home)), scheduler_(scheduler) {
    checkExistingDownloads();
}

// Built on first use and never deleted, so no destructor runs at exit.
DownloadManager& DownloadManager::shared() {
    static DownloadManager* manager = new DownloadManager(QDir::homePath().toStdString(), nullptr);
    return *manager;
}

DownloadManager* DownloadManager::create(QQmlEngine*, QJSEngine*) {
    DownloadManager* m = &shared();
    // Without this the QML engine could take ownership and delete an object that C++ callers still
    // use.
    QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
    return m;
}

// The set is ordered, so the list comes out sorted and without duplicates.
QStringList DownloadManager::q(const std::set<std::string>& s) {
    QStringList out;
    for (const auto& e : s)
        out << QString::fromStdString(e);
    return out;
}

std::string DownloadManager::modelDisplayName(const std::string& id) {
    std::string s = id;
    const std::string prefix = "mlx-community/";
    // Each pass shortens the string, so the loop ends once no prefix is left.
    for (std::size_t at; (at = s.find(prefix)) != std::string::npos;)
        s.erase(at, prefix.size());
    // Matching is case-sensitive and by substring: "mlx-community/GLM-4.7-x" gives "GLM 4.7
    // Flash". An id that matches nothing is returned without its prefix.
    if (contains(s, "gpt-oss-20b")) return "GPT OSS 20B";
    if (contains(s, "granite-3.3-8b")) return "Granite 3.3 8B";
    if (contains(s, "granite-4.0-h-micro")) return "Granite 4.0 Micro";
    if (contains(s, "GLM-4.7")) return "GLM 4.7 Flash";
    return s;
}

// Fills the MLX set only, and emits nothing because it runs inside the constructor, before anyone
// can connect.
void DownloadManager::checkExistingDownloads() {
    namespace fs = std::filesystem;
    const fs::path cache = fs::path(home_) / ".cache/huggingface/hub";
    for (const char* id : kKnownMLXModels) {
        // Builds the cache's folder name: "a/b" becomes "models--a--b".
        std::string folder = std::string("models--") + id;
        for (std::size_t at; (at = folder.find('/')) != std::string::npos;)
            folder.replace(at, 1, "--");
        // With an error code, a path that cannot be examined counts as absent instead of throwing
        // out of the constructor.
        std::error_code ec;
        if (fs::exists(cache / folder, ec)) mlx_.downloaded.insert(id);
    }
}

void DownloadManager::startACEDownload(const std::string& modelId) {
    ace_.downloading = modelId;
    ace_.error.reset();
    ace_.progress = "Starting download...";
    emit changed();
}

void DownloadManager::startDiTDownload(const std::string& modelId) {
    dit_.downloading = modelId;
    dit_.error.reset();
    dit_.progress = "Starting download...";
    emit changed();
}

void DownloadManager::startMLXDownload(const std::string& model) {
    mlx_.downloading = model;
    mlx_.error.reset();
    mlx_.progress = "Downloading " + modelDisplayName(model) + "...";
    emit changed();
}

void DownloadManager::completeACEDownload(const std::string& modelId, bool success, Text error) {
    if (success) {
        ace_.downloaded.insert(modelId);
        ace_.progress = std::string(kCheck) + " " + modelId + " downloaded successfully!";
    } else {
        // The text is built before `error` is moved away below; the other order would read a
        // moved-from string.
        ace_.progress =
            std::string(kCross) + " Download failed: " + error.value_or("Unknown error");
        ace_.error = std::move(error);
    }
    ace_.downloading.reset();
    emit changed();
    cleanUpLater(&DownloadManager::ace_, 3, true);
}

void DownloadManager::completeDiTDownload(const std::string& modelId, bool success, Text error) {
    if (success) {
        dit_.downloaded.insert(modelId);
        // This text carries no mark, so the clean-up below must pass false, or the message would
        // never be removed.
        dit_.progress = modelId + " downloaded successfully!";
    } else {
        dit_.progress = "Download failed: " + error.value_or("Unknown error");
        dit_.error = std::move(error);
    }
    dit_.downloading.reset();
    emit changed();
    cleanUpLater(&DownloadManager::dit_, 5, false);
}

void DownloadManager::insertDownloadedMLXModels(const std::vector<std::string>& ids) {
    bool added = false;
    // The insert stands left of `||` so that it runs for every id, even after one was new.
    for (const std::string& id : ids)
        added = mlx_.downloaded.insert(id).second || added;
    if (added) emit changed();
}

void DownloadManager::completeMLXDownload(const std::string& model, bool success, Text error) {
    if (success) {
        mlx_.downloaded.insert(model);
        mlx_.progress =
            std::string(kCheck) + " " + modelDisplayName(model) + " downloaded successfully!";
    } else {
        mlx_.progress =
            std::string(kCross) + " Download failed: " + error.value_or("Unknown error");
        mlx_.error = std::move(error);
    }
    mlx_.downloading.reset();
    emit changed();
    cleanUpLater(&DownloadManager::mlx_, 3, true);
}

void DownloadManager::setProgress(Family& family, Text progress) {
    // Repeated reports of the same text, or of none twice, cause no signal.
    if (family.progress == progress) return;
    family.progress = std::move(progress);
    emit changed();
}

void DownloadManager::setMlxDownloadProgress(Text progress) {
    setProgress(mlx_, std::move(progress));
}

void DownloadManager::setDitDownloadProgress(Text progress) {
    setProgress(dit_, std::move(progress));
}

void DownloadManager::removeDownloadedDiTModel(const std::string& modelId) {
    if (dit_.downloaded.erase(modelId) > 0) emit changed();
}

void DownloadManager::cleanUpLater(Family DownloadManager::*family, double seconds,
                                   bool onlyFinishedText) {
    // The timer may fire after the manager is gone; the guarded pointer then reads null. The
    // family travels as a member pointer, resolved only once the object is known to live.
    QPointer<DownloadManager> self = this;
    sched().after(seconds, [self, family, onlyFinishedText] {
        if (!self) return;
        Family& f = self->*family;
        if (!f.progress) return;
        // A download started meanwhile keeps its own line (ACE and MLX).
        if (onlyFinishedText && !contains(*f.progress, kCheck) && !contains(*f.progress, kCross))
            return;
        f.progress.reset();
        f.error.reset();
        emit self->changed();
    });
}

}  // namespace velkor::backend
