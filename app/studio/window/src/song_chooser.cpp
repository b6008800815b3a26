/*
 * Asks for one song and hands the answer back as a plain return value. choose() waits in a nested
 * event loop while the interface, told by askingChanged, calls accept() or cancel(); both go
 * through finish(), which stores the answer and ends the loop.
 */
#include "velkor/studio/window/song_chooser.hpp"

#include <QEventLoop>

#include "velkor/foundation/file_chooser.hpp"

namespace velkor::studio {

StudioSongChooser::StudioSongChooser(QObject* parent) : QObject(parent) {}

StudioSongChooser::~StudioSongChooser() {
    // A question still open ends unanswered rather than outliving us.
    if (loop_) loop_->quit();
}

QString StudioSongChooser::title() {
    return QStringLiteral("Choose a song to split into vocals, drums, bass and everything else");
}

QString StudioSongChooser::acceptLabel() {
    return QStringLiteral("Split");
}

QStringList StudioSongChooser::nameFilters() {
    return foundation::FileChooser::audioNameFilters();
}

std::optional<std::filesystem::path> StudioSongChooser::choose() {
    // One question at a time: a nested call returns empty at once.
    if (loop_) return std::nullopt;
    QPointer<StudioSongChooser> self = this;
    QEventLoop loop;
    answer_.reset();
    loop_ = &loop;
    emit askingChanged();
    loop.exec();
    // The presenter may have been deleted while the loop ran, so no member may be touched before
    // this test.
    if (!self) return std::nullopt;
    loop_ = nullptr;
    emit askingChanged();
    // Taking the answer out leaves answer_ empty.
    return std::exchange(answer_, std::nullopt);
}

void StudioSongChooser::accept(const QUrl& file) {
    if (!file.isLocalFile() || file.toLocalFile().isEmpty()) {
        finish(std::nullopt);
        return;
    }
    finish(std::filesystem::path(file.toLocalFile().toStdString()));
}

void StudioSongChooser::cancel() {
    finish(std::nullopt);
}

void StudioSongChooser::finish(std::optional<std::filesystem::path> answer) {
    if (!loop_) return;
    answer_ = std::move(answer);
    loop_->quit();
}

}  // namespace velkor::studio
