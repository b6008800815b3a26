#include "velkor/foundation/file_chooser.hpp"

#include <QFileInfo>

#include <utility>

namespace velkor::foundation {

FileChooser::FileChooser(QObject* parent) : QObject(parent) {}

// A question still open when the view goes is answered with nothing, so the
// asker never waits on a chooser that is gone.
FileChooser::~FileChooser() {
    if (answer_) std::exchange(answer_, {})(std::nullopt);
}

bool FileChooser::ask(const QString& title, const QStringList& nameFilters, Answer answer) {
    return open(title, nameFilters, std::nullopt, std::move(answer));
}

bool FileChooser::askToSave(const QString& title, const QStringList& nameFilters,
                            const QString& proposedName, Answer answer) {
    return open(title, nameFilters, proposedName, std::move(answer));
}

bool FileChooser::open(const QString& title, const QStringList& nameFilters,
                       const std::optional<QString>& saveAs, Answer answer) {
    if (answer_ || !answer) return false;
    answer_ = std::move(answer);
    title_ = title;
    nameFilters_ = nameFilters;
    saving_ = saveAs.has_value();
    proposedName_ = saveAs.value_or(QString());
    emit askingChanged();
    return true;
}

void FileChooser::accept(const QUrl& file) {
    if (!answer_) return;
    const QFileInfo info(file.isLocalFile() ? file.toLocalFile() : QString());
    const bool usable = saving_ ? !info.isDir() && info.absoluteDir().exists() : info.isFile();
    finish(file.isLocalFile() && usable ? std::optional(info.absoluteFilePath()) : std::nullopt);
}

void FileChooser::cancel() {
    if (answer_) finish(std::nullopt);
}

void FileChooser::finish(const std::optional<QString>& file) {
    Answer a = std::exchange(answer_, {});
    emit askingChanged();
    a(file);
}

}  // namespace velkor::foundation
