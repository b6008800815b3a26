#pragma once
// The Library tab's track rows: the flat list's model and the rows' actions,
// each for the track of that id in the list as shown (the column browser's
// track column shares those it does not have of its own). Made by the tab's
// presenter, whose filtered list, selection and stores they act on. GUI
// thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <vector>

#include "velkor/library/track.hpp"
#include "velkor/library_browser/filtered_track_list_model.hpp"

namespace velkor::library_browser {

class LibraryViewPresenter;

class TrackListPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    Q_PROPERTY(velkor::library_browser::FilteredTrackListModel* tracks READ trackModel CONSTANT FINAL)

  public:
    using Track = library::Track;

    explicit TrackListPresenter(LibraryViewPresenter& tab);

    FilteredTrackListModel* trackModel() { return &model_; }
    const FilteredTrackListModel* trackModel() const { return &model_; }

    // The row actions.
    Q_INVOKABLE void toggleSelection(const QString& trackId);
    Q_INVOKABLE void play(const QString& trackId);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void edit(const QString& trackId);
    Q_INVOKABLE void exportTrack(const QString& trackId);
    Q_INVOKABLE void duplicate(const QString& trackId);
    Q_INVOKABLE void deleteTrack(const QString& trackId);
    Q_INVOKABLE void setRating(const QString& trackId, int rating);
    Q_INVOKABLE void autoName(const QString& trackId);
    Q_INVOKABLE void sendToCreate(const QString& trackId);
    Q_INVOKABLE void moveTrack(const QString& trackId);
    Q_INVOKABLE void openInStudio(const QString& trackId);
    Q_INVOKABLE void separateIntoStems(const QString& trackId);
    // The flat list row's menu command for the track of that id, to the
    // tab's `takeTrackCommand`.
    Q_INVOKABLE void rowCommand(const QString& name, const QString& trackId);
    // The list's delete action: positions in the list as shown, each resolved
    // before anything is removed; positions outside it are ignored.
    void deleteRows(const std::vector<int>& positions);

  private:
    LibraryViewPresenter& tab_;
    FilteredTrackListModel model_;
};

}  // namespace velkor::library_browser
