/*
 * Keeps one question about files open at a time: a file to read, a place to save, or several
 * files. An ask method stores the question with its callback and emits askingChanged; accept,
 * acceptFiles or cancel then turns the reply into checked absolute paths and passes them to that
 * callback. Which of the two callback members is set tells the kind of question, and saving_ tells
 * opening from saving.
 */
#include "velkor/foundation/file_chooser.hpp"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace velkor::foundation {

FileChooser::FileChooser(QObject* parent) : QObject(parent) {}

// A question still open when the view goes is answered with nothing, so the
// asker never waits on a chooser that is gone.
FileChooser::~FileChooser() {
    // The callback is moved out before it runs, so the member is already empty meanwhile; no
    // askingChanged is emitted on this path.
    if (answer_) std::exchange(answer_, {})(std::nullopt);
    if (filesAnswer_) std::exchange(filesAnswer_, {})({});
}

namespace {
// The local file an answer names, if any. Qt Quick's own file dialog gives a
// name typed into its save field as a bare absolute path, without "file:".
std::optional<QString> chosenLocalPath(const QUrl& file) {
    if (file.isLocalFile()) return file.toLocalFile();
    if (file.scheme().isEmpty() && QDir::isAbsolutePath(file.path())) return file.path();
    return std::nullopt;
}
// A folder or a missing path yields nothing, so callers get only what was a file when checked.
std::optional<QString> existingLocalFile(const QUrl& file) {
    const std::optional<QString> path = chosenLocalPath(file);
    if (!path || !QFileInfo(*path).isFile()) return std::nullopt;
    return QFileInfo(*path).absoluteFilePath();
}
}  // namespace

bool FileChooser::ask(const QString& title, const QStringList& nameFilters, Answer answer) {
    return ask(title, nameFilters, QString(), std::move(answer));
}

bool FileChooser::ask(const QString& title, const QStringList& nameFilters,
                      const QString& acceptLabel, Answer answer) {
    // A second question is refused, not queued: false means this callback will not be called.
    if (asking() || !answer) return false;
    answer_ = std::move(answer);
    title_ = title;
    nameFilters_ = nameFilters;
    acceptLabel_ = acceptLabel;
    saving_ = false;
    proposedName_.clear();
    // Emitted last, so a listener that reads the question finds all of it in place.
    emit askingChanged();
    return true;
}

QStringList FileChooser::audioNameFilters() {
    return {
        QStringLiteral("Audio files (*.wav *.wave *.aif *.aiff *.aifc *.caf *.flac *.mp3 "
                       "*.m4a *.aac *.ogg *.oga *.opus *.wma)")};
}

bool FileChooser::askToSave(const QString& title, const QStringList& nameFilters,
                            const QString& proposedName, Answer answer) {
    if (asking() || !answer) return false;
    answer_ = std::move(answer);
    title_ = title;
    nameFilters_ = nameFilters;
    // Without a label of its own, Qt 6.4's dialog calls its accept button "Open" when saving too.
    acceptLabel_ = QStringLiteral("Save");
    saving_ = true;
    proposedName_ = proposedName;
    emit askingChanged();
    return true;
}

std::optional<QString> FileChooser::answerFor(const QUrl& file) const {
    if (!saving_) return existingLocalFile(file);
    const std::optional<QString> path = chosenLocalPath(file);
    if (!path) return std::nullopt;
    const QFileInfo info(*path);
    // A file to save need not exist yet, but its folder must: /tmp/new.txt passes when /tmp is
    // there, while /tmp itself is refused as a folder.
    if (info.isDir() || !info.absoluteDir().exists()) return std::nullopt;
    return info.absoluteFilePath();
}

bool FileChooser::askFiles(const QString& title, const QStringList& nameFilters,
                           const QString& acceptLabel, FilesAnswer answer) {
    if (asking() || !answer) return false;
    filesAnswer_ = std::move(answer);
    title_ = title;
    nameFilters_ = nameFilters;
    acceptLabel_ = acceptLabel;
    saving_ = false;
    proposedName_.clear();
    emit askingChanged();
    return true;
}

void FileChooser::accept(const QUrl& file) {
    if (filesAnswer_) {
        acceptFiles({file});
        return;
    }
    if (answer_) finish(answerFor(file));
}

void FileChooser::acceptFiles(const QList<QUrl>& files) {
    if (answer_) {
        finish(files.isEmpty() ? std::nullopt : answerFor(files.first()));
        return;
    }
    if (!filesAnswer_) return;
    QStringList chosen;
    // Entries that are not existing local files are dropped without notice; if none is left, the
    // asker gets an empty list, as after cancel.
    for (const QUrl& f : files)
        if (auto path = existingLocalFile(f)) chosen << *path;
    finishFiles(chosen);
}

void FileChooser::cancel() {
    if (answer_) finish(std::nullopt);
    if (filesAnswer_) finishFiles({});
}

void FileChooser::finishFiles(const QStringList& files) {
    FilesAnswer a = std::exchange(filesAnswer_, {});
    emit askingChanged();
    a(files);
}

void FileChooser::finish(const std::optional<QString>& file) {
    // The member is emptied before the signal and the call, so a question asked from inside either
    // one is stored without being overwritten here.
    Answer a = std::exchange(answer_, {});
    emit askingChanged();
    a(file);
}

}  // namespace velkor::foundation
