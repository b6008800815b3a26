/*
 * Asks for one folder at a time and reports the outcome to a stored callback. ask() stores the
 * question and emits askingChanged; accept, cancel or fail builds a FolderChoice, and finish()
 * delivers it. Replies that come while no question is open are ignored.
 */
#include "velkor/foundation/folder_chooser.hpp"

#include <QFileInfo>

#include <utility>

namespace velkor::foundation {

FolderChooser::FolderChooser(QObject* parent) : QObject(parent) {}

// A question still open when the view goes is answered as cancelled, so the
// asker never waits on a chooser that is gone.
FolderChooser::~FolderChooser() {
    if (answer_) {
        Answer a = std::exchange(answer_, {});
        a(FolderChoice{});
    }
}

bool FolderChooser::ask(const QString& title, const QString& startFolder, Answer answer) {
    if (answer_ || !answer) return false;
    answer_ = std::move(answer);
    title_ = title;
    startFolder_ = startFolder.isEmpty() ? QUrl() : QUrl::fromLocalFile(startFolder);
    emit askingChanged();
    return true;
}

void FolderChooser::accept(const QList<QUrl>& folders) {
    if (!answer_) return;
    FolderChoice c;
    // An empty list is still an outcome of chosen, with folder left unset, which keeps it apart
    // from a cancel.
    if (folders.isEmpty()) {
        c.outcome = FolderChoice::Outcome::chosen;
    } else if (!folders.front().isLocalFile()) {
        c.outcome = FolderChoice::Outcome::failed;
        c.error = "not a local folder: " + folders.front().toString();
    } else {
        // Only the first folder counts, and it is checked on disk because it may be missing or be
        // a file.
        const QFileInfo info(folders.front().toLocalFile());
        if (info.isDir()) {
            c.outcome = FolderChoice::Outcome::chosen;
            c.folder = info.absoluteFilePath();
        } else {
            c.outcome = FolderChoice::Outcome::failed;
            c.error = "no folder at " + info.absoluteFilePath();
        }
    }
    finish(std::move(c));
}

void FolderChooser::cancel() {
    if (answer_) finish(FolderChoice{});
}

void FolderChooser::fail(const QString& error) {
    if (answer_) finish(FolderChoice{FolderChoice::Outcome::failed, std::nullopt, error});
}

void FolderChooser::finish(FolderChoice choice) {
    // Taken out of the member first, so the callback can ask the next question without finish()
    // wiping it.
    Answer a = std::exchange(answer_, {});
    emit askingChanged();
    a(choice);
}

}  // namespace velkor::foundation
