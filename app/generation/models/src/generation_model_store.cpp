/*
 * Finds, downloads, measures and removes model folders and cached stem weights, working from the
 * file system on each call. A download is marked as started on the caller's thread, runs a child
 * process on a pool thread, and posts its progress and outcome back to the GUI thread. Both
 * removals list or locate first, then pass every path through `isDeletionSafe`, and only then
 * delete; the size they return is read before the deletion, since nothing is left to measure
 * afterwards.
 */
#include "velkor/generation/models/generation_model_store.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/utf8_check.hpp"

#ifndef VELKOR_PROTECTED_VOLUME
#define VELKOR_PROTECTED_VOLUME ""
#endif

namespace velkor::generation::models {

namespace fs = std::filesystem;

// The constructor is private, so errors are made by these factories, which keep each kind together
// with its payload and its text.
ModelStoreError ModelStoreError::pathUnsafe(const std::string& path) {
    return {Kind::pathUnsafe, path,
            "Refused to remove a path outside the model directory: " + path};
}
ModelStoreError ModelStoreError::notInstalled(const std::string& id) {
    return {Kind::notInstalled, id, id + " is not installed."};
}
ModelStoreError ModelStoreError::aceStepNotConfigured() {
    return {Kind::aceStepNotConfigured,
            {},
            "ACE-Step is not installed. Install it from the LLM and Models tab first."};
}
ModelStoreError ModelStoreError::nothingToRemove() {
    return {Kind::nothingToRemove, {}, "There is nothing to remove."};
}

namespace GenerationModelStore {

const char* const kNoInterpreterMessage =
    "No usable Python was found to download with. The app's bundled interpreter "
    "(Contents/Frameworks/Python.framework/Versions/3.12/bin/python3.12) is missing or not "
    "executable \u2014 reinstall Velkor Music Studio.";

namespace {

// Asks about the entry itself, so a link whose target is gone still counts as something there and
// can be found and removed. A status that can't be read counts as nothing.
bool something_at(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The regular-file test follows links, so a "python" that links to a real interpreter passes. It
// is needed beside X_OK because a folder one may enter passes X_OK too.
bool executable_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The cast matters: `tolower` is undefined for negative values, which bytes of non-ASCII names can
// be where `char` is signed.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The path as text: absolute, with "." and ".." removed first when
// `standardise` (so "link/.." names the folder holding the link), then the
// links of what exists resolved (so "link/.." names the link target's parent,
// as the system does when the path is used); no trailing separator but for
// "/" itself. Empty for an empty path.
std::string resolved_text(const fs::path& p, bool standardise) {
    if (p.empty()) return {};
    std::error_code ec;
    fs::path path = p.is_absolute() ? p : fs::absolute(p, ec);
    if (ec) return {};
    if (standardise) path = path.lexically_normal();
    // Accepts a path whose last parts don't exist: the existing front is resolved and the rest is
    // appended. If resolving fails, the tidied text is used instead.
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) resolved = path.lexically_normal();
    // The callers compare by adding "/" to a base, so a trailing separator left here would make
    // "/a/b/" miss its own children.
    std::string s = resolved.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The added "/" keeps the match on whole names: with base "/mnt/keep", "/mnt/keep/a" matches and
// "/mnt/keeper" does not.
bool is_or_under(const std::string& path, const std::string& base) {
    return path == base || path.starts_with(base + "/");
}

fs::path home_of(const ModelStoreSeam& seam) {
    return seam.home ? *seam.home : fs::path(QDir::homePath().toStdString());
}

fs::path protected_volume_of(const ModelStoreSeam& seam) {
    return seam.protectedVolume ? *seam.protectedVolume : fs::path(VELKOR_PROTECTED_VOLUME);
}

// Runs `f` on the GUI thread later, in posting order.
template <class F>
void post_to_gui(F&& f) {
    // Queued even when the caller is already on the GUI thread, so `f` never runs inside this
    // call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f),
                              Qt::QueuedConnection);
}

// Holds copies of the model, path and callback, because the job outlives the call to `download`.
// The `QPointer` turns null if the manager is destroyed while the child still runs.
struct DownloadJob {
    ai_settings::LLMSettingsView::DiTModelInfo model;
    std::string aceStepPath;
    std::function<void()> onComplete;
    ModelStoreSeam seam;
    QPointer<backend::DownloadManager> downloads;

    void report(bool success, std::optional<std::string> error) const {
        // Captures values rather than `this`, since the job may be gone by the time the GUI thread
        // gets here. The pointer is tested there, just before use; with the manager gone,
        // `onComplete` is not called either.
        post_to_gui([downloads = downloads, id = model.id, success, error = std::move(error),
                     onComplete = onComplete] {
            if (!downloads) return;
            downloads->completeDiTDownload(id, success, error);
            if (onComplete) onComplete();
        });
    }

    // On a pool thread: the child is waited for here, never on the GUI thread.
    void run() const {
        if (aceStepPath.empty()) return report(false, "ACE-Step path not configured");
        const auto base = modelsBaseDir(aceStepPath);
        if (!base) return report(false, "Could not resolve the model directory");
        // This is one of the two places `installedModelDir` looks, whether or not "checkpoints"
        // exists, so the downloaded model is found there later.
        const fs::path target = *base / model.id;
        // Posted before any outcome, and posts keep their order, so this text cannot arrive after
        // the completion and overwrite it.
        post_to_gui([downloads = downloads, text = "Downloading " + model.displayName + "..."] {
            if (downloads) downloads->setDitDownloadProgress(text);
        });
        const auto command = huggingFaceDownloadCommand(aceStepPath, seam);
        if (!command) return report(false, kNoInterpreterMessage);

        QStringList args;
        for (const auto& a : command->argPrefix)
            args << QString::fromStdString(a);
        // The arguments follow the prefix, which already ends in "download". The last pair asks
        // for real files in the target folder; links into a cache would be measured as links by
        // `directorySize`.
        args << QString::fromStdString(model.huggingFaceRepo) << "--local-dir"
             << QString::fromStdString(target.string()) << "--local-dir-use-symlinks"
             << "False";
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Keeps Python from leaving compiled module files beside the sources it imports.
        env.insert("PYTHONDONTWRITEBYTECODE", "1");
        // The downloader runs from the engine's own folder with the working
        // folder off the module path (Python 3.11 and later): no module where
        // the application was started runs in its place.
        env.insert("PYTHONSAFEPATH", "1");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(aceStepPath));
        // Standard output is thrown away by the system; standard error is read
        // into the process's buffer while it is waited for, so neither fills.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QString::fromStdString(command->executable), args);
        // -1 means no time limit, here and for the finish: a large model may take as long as it
        // needs. A program that can't be started is reported with the process's own error text.
        if (!process.waitForStarted(-1)) return report(false, process.errorString().toStdString());
        process.waitForFinished(-1);
        const QByteArray standardError = process.readAllStandardError();
        // Both tests are needed, as the exit code means nothing after a crash.
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return report(true, std::nullopt);
        report(false, downloaderFailureMessage(standardError.toStdString()));
    }
};

}  // namespace

// With "/ace" the result is "/ace/checkpoints" if that entry exists, even as a broken link,
// otherwise "/ace".
std::optional<fs::path> modelsBaseDir(const std::string& aceStepPath) {
    if (aceStepPath.empty()) return std::nullopt;
    const fs::path root(aceStepPath);
    const fs::path checkpoints = root / "checkpoints";
    return something_at(checkpoints) ? checkpoints : root;
}

std::optional<fs::path> installedModelDir(const std::string& id, const std::string& aceStepPath) {
    if (aceStepPath.empty()) return std::nullopt;
    const fs::path root(aceStepPath);
    for (const fs::path& candidate : {root / "checkpoints" / id, root / id})
        if (something_at(candidate)) return candidate;
    return std::nullopt;
}

// The state is set to started before the job is queued, so no outcome can be reported ahead of it.
void download(const ai_settings::LLMSettingsView::DiTModelInfo& model,
              const std::string& aceStepPath, std::function<void()> onComplete,
              const ModelStoreSeam& seam) {
    backend::DownloadManager& downloads =
        seam.downloads ? *seam.downloads : backend::DownloadManager::shared();
    downloads.startDiTDownload(model.id);
    DownloadJob job{model, aceStepPath, std::move(onComplete), seam, &downloads};
    QThreadPool::globalInstance()->start([job = std::move(job)] { job.run(); });
}

std::optional<std::string> bundledInterpreter(const ModelStoreSeam& seam) {
    if (!seam.applicationPackage) return std::nullopt;
    const fs::path& package = *seam.applicationPackage;
    if (lower(package.extension().string()) != ".app") return std::nullopt;
    const fs::path interpreter = package / kBundledInterpreterPath;
    if (!executable_file(interpreter)) return std::nullopt;
    return interpreter.string();
}

// An interpreter needs the "-m" module form, while "huggingface-cli" is itself the program and
// takes just "download". The bundled interpreter is tried before the path is tested, so it is
// found even with no installation.
std::optional<DownloadCommand> huggingFaceDownloadCommand(const std::string& aceStepPath,
                                                          const ModelStoreSeam& seam) {
    const std::vector<std::string> moduleForm = {"-m", "huggingface_hub.commands.huggingface_cli",
                                                 "download"};
    if (auto bundled = bundledInterpreter(seam)) return DownloadCommand{*bundled, moduleForm};
    if (aceStepPath.empty()) return std::nullopt;
    const fs::path venv = fs::path(aceStepPath) / ".venv/bin";
    if (executable_file(venv / "huggingface-cli"))
        return DownloadCommand{(venv / "huggingface-cli").string(), {"download"}};
    if (executable_file(venv / "python"))
        return DownloadCommand{(venv / "python").string(), moduleForm};
    return std::nullopt;
}

// An id that is really a path is refused: "a/b" ends in "b", which differs from the id. A link
// leading out of the installation is refused by `isDeletionSafe`; one staying inside is removed as
// a link, leaving its target alone.
int64_t removeGenerationModel(const std::string& id, const std::string& aceStepPath,
                              const ModelStoreSeam& seam) {
    if (aceStepPath.empty()) throw ModelStoreError::aceStepNotConfigured();
    const auto folder = installedModelDir(id, aceStepPath);
    if (!folder) throw ModelStoreError::notInstalled(id);
    // The root is the installation itself, not the models base folder.
    if (folder->filename().string() != id || !isDeletionSafe(*folder, aceStepPath, seam))
        throw ModelStoreError::pathUnsafe(folder->string());
    const int64_t size = directorySize(*folder);
    fs::remove_all(*folder);
    return size;
}

namespace {

// The confinement rules over one reading of the paths, in their order.
bool confined(const fs::path& target, const fs::path& root, const ModelStoreSeam& seam,
              bool standardise) {
    const std::string t = resolved_text(target, standardise);
    const std::string r = resolved_text(root, standardise);
    // With no protected volume configured its two tests never match.
    const std::string volume = resolved_text(protected_volume_of(seam), standardise);
    if (!volume.empty() && (is_or_under(t, volume) || is_or_under(r, volume))) return false;
    // Only the home folder itself is refused here. Paths below it may pass, as the weight cache
    // lies there.
    if (t == resolved_text(home_of(seam), standardise)) return false;
    if (t == "/" || t.empty()) return false;
    if (!t.starts_with(r + "/")) return false;
    return t != r;
}

}  // namespace

// Example with root "/ace", target "/ace/link/../m" and "link" leading to "/vol/x": the first
// reading gives "/ace/m" and passes, the second gives "/vol/m" and fails, so the removal is
// refused.
bool isDeletionSafe(const fs::path& target, const fs::path& root, const ModelStoreSeam& seam) {
    // Standardised before resolving, the paths are judged by their text; the
    // removal itself goes where the system resolves them, so that reading
    // must pass as well (a ".." after a link can lead elsewhere, such as onto
    // the protected volume).
    return confined(target, root, seam, true) && confined(target, root, seam, false);
}

namespace {

// The bytes of every non-folder entry below the open folder `fd` (taken over),
// each read relative to its folder without following a link, as `du` does.
int64_t folder_bytes(int fd) {
    // From here the stream owns `fd` and closes it at the end; when `fdopendir` fails, ownership
    // stays here and it must be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int64_t total = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry that vanished or can't be read is skipped, so the total covers what could be
        // read. A link adds the length of its target's text: 11 bytes for "/data/model".
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            total += int64_t(st.st_size);
            continue;
        }
        // O_NOFOLLOW covers a folder replaced by a link since the test above: the open fails and
        // adds nothing. One descriptor stays open per level of depth.
        const int sub =
            ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) total += folder_bytes(sub);
    }
    ::closedir(dir);
    return total;
}

}  // namespace

// `lstat` makes a link to a folder count as the link, not as what it leads to. A folder that can't
// be opened gives 0.
int64_t directorySize(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return int64_t(st.st_size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? 0 : folder_bytes(fd);
}

fs::path stemWeightDirectory(const ModelStoreSeam& seam) {
    return home_of(seam) / ".cache/torch/hub/checkpoints";
}

std::vector<StemWeightFile> stemWeightFiles(const ModelStoreSeam& seam) {
    std::vector<StemWeightFile> files;
    std::error_code ec;
    fs::directory_iterator it(stemWeightDirectory(seam), ec);
    // A missing or unreadable cache folder means an empty list, not an error.
    if (ec) return files;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        if (p.filename().string().starts_with('.')) continue;
        if (lower(p.extension().string()) != ".th") continue;
        struct stat st {};
        files.push_back({p, ::lstat(p.c_str(), &st) == 0 ? int64_t(st.st_size) : 0});
    }
    // Compares bytes, so "B.th" comes before "a.th".
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.url.filename().string() < b.url.filename().string();
    });
    return files;
}

// Each file is checked just before its own removal, not all beforehand. If "a.th" is plain and
// "b.th" links out of the folder, "a.th" is gone when `pathUnsafe` is thrown for "b.th".
int64_t removeStemWeights(const ModelStoreSeam& seam) {
    const auto files = stemWeightFiles(seam);
    if (files.empty()) throw ModelStoreError::nothingToRemove();
    const fs::path folder = stemWeightDirectory(seam);
    int64_t total = 0;
    for (const auto& f : files) {
        if (lower(f.url.extension().string()) != ".th" || !isDeletionSafe(f.url, folder, seam))
            throw ModelStoreError::pathUnsafe(f.url.string());
        fs::remove_all(f.url);
        total += f.size;
    }
    return total;
}

std::string downloaderFailureMessage(const std::string& standardError) {
    if (!foundation::isValidUtf8(standardError)) return "Unknown error";
    std::string last;
    std::size_t start = 0;
    while (start <= standardError.size()) {
        std::size_t end = standardError.find('\n', start);
        // Without this, `end + 1` would wrap from `npos` to 0 and the loop would start over for
        // ever.
        if (end == std::string::npos) end = standardError.size();
        if (end > start) last = standardError.substr(start, end - start);
        start = end + 1;
    }
    // "a\nb\n\n" gives "b", as empty lines never replace `last`. Text made only of line breaks
    // comes back unchanged.
    return last.empty() ? standardError : last;
}

}  // namespace GenerationModelStore

}  // namespace velkor::generation::models
