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
    if (answer_ || !answer) return false;
    answer_ = std::move(answer);
    title_ = title;
    nameFilters_ = nameFilters;
    emit askingChanged();
    return true;
}

void FileChooser::accept(const QUrl& file) {
    if (!answer_) return;
    const QFileInfo info(file.isLocalFile() ? file.toLocalFile() : QString());
    finish(file.isLocalFile() && info.isFile() ? std::optional(info.absoluteFilePath())
                                               : std::nullopt);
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
