#pragma once
// The Library tab's track detail sheet: shown while a track is to edit, over
// the sheet's own presenter, whose answers come here. Made by the tab's
// presenter, whose rows and keys open it, over its stores. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

#include "velkor/library/dialogs/track_detail_presenter.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library_browser {

class LibraryViewPresenter;

class TrackDetailSheetPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    Q_PROPERTY(bool showEditSheet READ showEditSheet WRITE setShowEditSheet NOTIFY showEditSheetChanged FINAL)
    Q_PROPERTY(QString trackToEditTitle READ trackToEditTitle NOTIFY trackToEditChanged FINAL)
    Q_PROPERTY(bool hasTrackToEdit READ hasTrackToEdit NOTIFY trackToEditChanged FINAL)
    Q_PROPERTY(velkor::library::dialogs::TrackDetailPresenter* trackDetail READ trackDetail
                   CONSTANT FINAL)

  public:
    using Track = library::Track;

    explicit TrackDetailSheetPresenter(LibraryViewPresenter& tab);

    bool showEditSheet() const { return showEditSheet_; }
    void setShowEditSheet(bool v);
    const std::optional<Track>& trackToEdit() const { return trackToEdit_; }
    void setTrackToEdit(std::optional<Track> t);
    QString trackToEditTitle() const;
    bool hasTrackToEdit() const { return trackToEdit_.has_value(); }
    // The sheet's presenter: a new track to edit (another id) is a new
    // presentation of it. Its answers come here (track_detail_sheet.cpp):
    // Save stores the sheet's copy and files it; Export, Delete and Recreate
    // act on the library's current record with the sheet's track id (the
    // track as opened once it has left the library); Delete, Recreate and the
    // sheet's own closing end the presentation.
    library::dialogs::TrackDetailPresenter* trackDetail() { return &trackDetail_; }
    void saveTrackDetail(const Track& edited);
    void exportTrackDetail();
    void deleteTrackDetail();
    void recreateTrackDetail();
    Q_INVOKABLE void closeTrackDetail();

  signals:
    void showEditSheetChanged();
    void trackToEditChanged();

  private:
    Track trackToEditNow() const;

    LibraryViewPresenter& tab_;
    bool showEditSheet_{false};
    std::optional<Track> trackToEdit_;
    library::dialogs::TrackDetailPresenter trackDetail_;
};

}  // namespace velkor::library_browser
