/*
 * Turns the library's running file work into a progress line and decides when to show it and when
 * to offer a cancel, asking fileWork() afresh for each answer.
 */
#include "velkor/library_browser/file_progress.hpp"

#include "velkor/library/library_store.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

FileProgressPresenter::FileProgressPresenter(const LibraryViewPresenter& tab) : tab_(tab) {}

bool FileProgressPresenter::showFileProgress() const {
    if (!tab_.library_) return false;
    const auto work = tab_.library_->fileWork();
    return work.running && work.seconds >= fileProgressDelay;
}

QString FileProgressPresenter::fileProgressText() const {
    if (!tab_.library_) return {};
    const auto work = tab_.library_->fileWork();
    if (!work.running) return {};
    return QString(work.removing ? "Deleting audio files... " : "Moving audio files... ") +
           QString::number(work.done) + " of " + QString::number(work.total);
}

bool FileProgressPresenter::fileProgressCancellable() const {
    if (!showFileProgress()) return false;
    const auto work = tab_.library_->fileWork();
    // With nothing done yet there is no pace to divide by, so cancel is offered. Below the limit,
    // 4 seconds for 10 of 50 files projects to 4 * 50 / 10 = 20 seconds, and that total is held
    // against fileCancelAfter.
    if (work.seconds >= fileCancelAfter || work.done == 0) return true;
    // What the whole will take at the pace so far.
    return work.seconds * double(work.total) / double(work.done) > fileCancelAfter;
}

void FileProgressPresenter::cancelFileWork() {
    if (tab_.library_) tab_.library_->cancelFileWork();
}

}  // namespace velkor::library_browser
