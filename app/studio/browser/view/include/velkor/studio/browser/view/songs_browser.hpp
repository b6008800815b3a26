#pragma once
// The Songs section's presenter: the open project's row, the library's songs
// narrowed by the search text (at most 60 rows, keyed by track id), the notes
// for an empty library and for a search without results, and the row actions
// (double-click to import, the drag's file URL, "Open in Studio"). A row's
// audio is looked for again whenever its folder changes. QML only lays it out.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QFileSystemWatcher>
#include <QPointer>

#include <optional>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library {
class LibraryStore;
}
namespace velkor::studio {
class StudioViewModel;
}

namespace velkor::studio::browser {

// The song search: a linear pass in library order, no index, no ranking.
namespace StudioLibrarySearch {
// Trimmed of white space and line breaks, lower-cased.
QString normalized(const QString& query);
bool matches(const library::Track& track, const QString& query);
std::vector<const library::Track*> filter(const std::vector<library::Track>& tracks,
                                          const QString& query);
}  // namespace StudioLibrarySearch

class StudioSongsBrowser : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* viewModel READ viewModelObject WRITE setViewModel NOTIFY viewModelChanged)
    // The music library; none reads as an empty one.
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool clearShown READ clearShown NOTIFY queryChanged)
    Q_PROPERTY(bool hasProject READ hasProject NOTIFY projectChanged)
    Q_PROPERTY(QString projectName READ projectName NOTIFY projectChanged)
    Q_PROPERTY(bool searchShown READ searchShown NOTIFY songsChanged)
    // The empty library's note or the search's no-result note; empty when rows show.
    Q_PROPERTY(QString note READ note NOTIFY songsChanged)

  public:
    static constexpr int maxRows = 60;
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        AudioExistsRole,
        FileUrlRole,
        ToolTipRole,
        HintRole
    };

    explicit StudioSongsBrowser(QObject* parent = nullptr);

    int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QObject* viewModelObject() const;
    void setViewModel(QObject* vm);
    QObject* libraryObject() const;
    void setLibrary(QObject* library);
    QString query() const { return query_; }
    void setQuery(const QString& q);
    bool clearShown() const { return !query_.isEmpty(); }
    bool hasProject() const;
    QString projectName() const;
    bool searchShown() const;
    QString note() const;

    // The song's audio file: the library's audio folder and its file name.
    QString audioPath(const library::Track& track) const;
    // What "Open in Studio" asks for the row's song; none for a row not shown.
    std::optional<engine_client::StudioLandingRequest> landingRequest(int row) const;
    const library::Track* track(int row) const;

    Q_INVOKABLE void clearQuery() { setQuery(QString()); }
    // Imports the song: onto a new track, or with Command (Ctrl) held onto
    // the track the view model picks. False when its audio is missing.
    Q_INVOKABLE bool doubleClick(int row, bool commandHeld);
    // Lands the song as a new project; false when its audio is missing.
    Q_INVOKABLE bool openInStudio(int row);
    // Looks for every shown row's audio again.
    Q_INVOKABLE void refreshFiles();

  signals:
    void viewModelChanged();
    void libraryChanged();
    void queryChanged();
    void projectChanged();
    void songsChanged();

  private:
    struct Row {
        library::Track track;
        bool exists = false;
    };
    const std::vector<library::Track>& tracks() const;
    bool audioExists(const library::Track& track) const;
    void rebuild();
    void watchFolders();

    QPointer<studio::StudioViewModel> vm_;
    QPointer<library::LibraryStore> library_;
    QMetaObject::Connection snapshotConnection_;
    QMetaObject::Connection tracksConnection_;
    QString query_;
    std::vector<Row> rows_;
    bool anyMatch_ = false;
    QFileSystemWatcher watcher_;
};

}  // namespace velkor::studio::browser
