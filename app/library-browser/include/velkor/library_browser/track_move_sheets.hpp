#pragma once
// The Library tab's sheets and alert over tracks' places: Move Track (one
// track to an artist and album), the batch move of the ticked tracks, and the
// batch delete alert, with the names the two sheets share and the operations
// they end in (through the library store, on its worker; the log lines follow
// once the files are done). Made by the tab's presenter, whose ticked tracks
// they act on and whose rows and batch toolbar open them. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

#include "velkor/library/track.hpp"

namespace velkor::library_browser {

class LibraryViewPresenter;

class TrackMoveSheetsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    Q_PROPERTY(bool showMoveTrack READ showMoveTrack WRITE setShowMoveTrack NOTIFY showMoveTrackChanged FINAL)
    Q_PROPERTY(QString moveToArtist READ moveToArtist WRITE setMoveToArtist NOTIFY moveToArtistChanged FINAL)
    Q_PROPERTY(QString moveToAlbum READ moveToAlbum WRITE setMoveToAlbum NOTIFY moveToAlbumChanged FINAL)
    Q_PROPERTY(bool showBatchMoveDialog READ showBatchMoveDialog WRITE setShowBatchMoveDialog NOTIFY showBatchMoveDialogChanged FINAL)
    Q_PROPERTY(bool showBatchDeleteConfirmation READ showBatchDeleteConfirmation WRITE setShowBatchDeleteConfirmation NOTIFY showBatchDeleteConfirmationChanged FINAL)
    Q_PROPERTY(QString trackToMoveTitle READ trackToMoveTitle NOTIFY trackToMoveChanged FINAL)
    // What the move sheet is built from.
    Q_PROPERTY(QVariant trackToMoveFields READ trackToMoveFields NOTIFY trackToMoveChanged FINAL)

  public:
    using Track = library::Track;

    explicit TrackMoveSheetsPresenter(LibraryViewPresenter& tab);

    bool showMoveTrack() const { return showMoveTrack_; }
    void setShowMoveTrack(bool v);
    QString moveToArtist() const { return moveToArtist_; }
    void setMoveToArtist(const QString& v);
    QString moveToAlbum() const { return moveToAlbum_; }
    void setMoveToAlbum(const QString& v);
    bool showBatchMoveDialog() const { return showBatchMoveDialog_; }
    void setShowBatchMoveDialog(bool v);
    bool showBatchDeleteConfirmation() const { return showBatchDeleteConfirmation_; }
    void setShowBatchDeleteConfirmation(bool v);
    const std::optional<Track>& trackToMove() const { return trackToMove_; }
    void setTrackToMove(std::optional<Track> t);
    QString trackToMoveTitle() const;
    // {title, artist, album} of the track to move (a missing field left
    // out), or null without one.
    QVariant trackToMoveFields() const;

    // The moves and removals of files run on the store's worker; the log
    // lines follow once they have ended. Failures are log lines only.
    // The batch-delete alert's "Delete": the ticked tracks, in library order.
    Q_INVOKABLE void batchDelete();
    // Applies `moveToArtist`/`moveToAlbum` to the library's current record
    // with the track's id (nothing when it is gone), then files it.
    void moveTrack(const Track& track);
    Q_INVOKABLE void batchMoveTracks();
    // The sheets' callbacks.
    Q_INVOKABLE void saveMoveTrack();
    Q_INVOKABLE void cancelMoveTrack();
    Q_INVOKABLE void saveBatchMove();
    Q_INVOKABLE void cancelBatchMove();

  signals:
    void showMoveTrackChanged();
    void moveToArtistChanged();
    void moveToAlbumChanged();
    void showBatchMoveDialogChanged();
    void showBatchDeleteConfirmationChanged();
    void trackToMoveChanged();

  private:
    LibraryViewPresenter& tab_;
    bool showMoveTrack_{false};
    QString moveToArtist_;
    QString moveToAlbum_;
    bool showBatchMoveDialog_{false};
    bool showBatchDeleteConfirmation_{false};
    std::optional<Track> trackToMove_;
};

}  // namespace velkor::library_browser
