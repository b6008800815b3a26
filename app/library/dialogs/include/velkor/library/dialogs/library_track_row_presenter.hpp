#pragma once
// One library track row's faces (one presenter per list delegate): the texts,
// chips, artwork choice, menu entries and popover values of the track and
// publishing record the browser hands in. It does no library work: its
// actions reveal the audio file, open the track's page or post the browser's
// notifications with the track's id; everything else is the row's signals.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "velkor/library/dialogs/track_row_faces.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library::dialogs {

// What the browser's list hands a row as `track`: the shown record under
// "record" (a `Track`), and its id as upper-case text under "id".
QVariantMap rowTrackMap(const Track& track);
// The row's `publishedTrack`: the popover's values of a catalogue track.
QVariantMap rowPublishedTrackMap(const std::optional<QDateTime>& publishedAt, qint64 playCount,
                                 const QString& pageUrl, const QString& trackSlug);

struct TrackRowFaces {
    QString idText;  // upper-case canonical UUID text
    QString title;
    int rating = 0;
    bool hasArtistAlbumLine = false;
    QStringList artistAlbumItems;
    bool hasTempoChip = false;
    QString tempoText;
    bool hasKeyChip = false;
    QString keyText;
    QString durationText;
    QString dateText;
    QString artworkPath;  // the decoded custom picture, else empty (placeholder)
    QUrl audioFileUrl;
    QString host;
    bool isPublished = false;  // which menu group
    bool hasPublishedTrack = false;
    bool hasPublishedAt = false;
    QString publishedAtText;
    QString playCountText;
    QUrl pageAddress;  // empty when it would open nothing
    bool operator==(const TrackRowFaces&) const = default;
};

class LibraryTrackRowPresenter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantMap track READ track WRITE setTrack NOTIFY trackChanged FINAL)
    Q_PROPERTY(bool isPublished READ isPublished WRITE setIsPublished NOTIFY isPublishedChanged FINAL)
    Q_PROPERTY(QVariant publishedTrack READ publishedTrack WRITE setPublishedTrack NOTIFY
                   publishedTrackChanged FINAL)
    // The library whose folders the row reads; none: the process's data folder.
    // (An object: the browser hands its own store on as one.)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged FINAL)

    Q_PROPERTY(QString idText READ idText NOTIFY idTextChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(int rating READ rating NOTIFY ratingChanged FINAL)
    Q_PROPERTY(bool hasArtistAlbumLine READ hasArtistAlbumLine NOTIFY artistAlbumChanged FINAL)
    Q_PROPERTY(QStringList artistAlbumItems READ artistAlbumItems NOTIFY artistAlbumChanged FINAL)
    Q_PROPERTY(bool hasTempoChip READ hasTempoChip NOTIFY tempoChanged FINAL)
    Q_PROPERTY(QString tempoText READ tempoText NOTIFY tempoChanged FINAL)
    Q_PROPERTY(bool hasKeyChip READ hasKeyChip NOTIFY keyChanged FINAL)
    Q_PROPERTY(QString keyText READ keyText NOTIFY keyChanged FINAL)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationTextChanged FINAL)
    Q_PROPERTY(QString dateText READ dateText NOTIFY dateTextChanged FINAL)
    Q_PROPERTY(QString artworkPath READ artworkPath NOTIFY artworkPathChanged FINAL)
    Q_PROPERTY(QUrl audioFileUrl READ audioFileUrl NOTIFY audioFileChanged FINAL)
    // The audio file's URL as text, as a drag hands it out.
    Q_PROPERTY(QString audioFileUri READ audioFileUri NOTIFY audioFileChanged FINAL)
    Q_PROPERTY(QString host READ host NOTIFY hostChanged FINAL)
    Q_PROPERTY(QVariantList menuEntries READ menuEntries NOTIFY menuEntriesChanged FINAL)
    Q_PROPERTY(bool hasPublishedTrack READ hasPublishedTrack NOTIFY publishedChanged FINAL)
    Q_PROPERTY(bool hasPublishedAt READ hasPublishedAt NOTIFY publishedChanged FINAL)
    Q_PROPERTY(QString publishedAtText READ publishedAtText NOTIFY publishedChanged FINAL)
    Q_PROPERTY(QString playCountText READ playCountText NOTIFY publishedChanged FINAL)
    Q_PROPERTY(QUrl pageAddress READ pageAddress NOTIFY publishedChanged FINAL)

  public:
    explicit LibraryTrackRowPresenter(QObject* parent = nullptr);

    QVariantMap track() const { return trackMap_; }
    void setTrack(const QVariantMap& map);
    bool isPublished() const { return isPublished_; }
    void setIsPublished(bool v);
    QVariant publishedTrack() const { return publishedTrack_; }
    void setPublishedTrack(const QVariant& v);
    LibraryStore* library() const { return library_; }
    void setLibrary(LibraryStore* store);
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* store) { setLibrary(qobject_cast<LibraryStore*>(store)); }

    const TrackRowFaces& faces() const { return faces_; }
    QString idText() const { return faces_.idText; }
    QString title() const { return faces_.title; }
    int rating() const { return faces_.rating; }
    bool hasArtistAlbumLine() const { return faces_.hasArtistAlbumLine; }
    QStringList artistAlbumItems() const { return faces_.artistAlbumItems; }
    bool hasTempoChip() const { return faces_.hasTempoChip; }
    QString tempoText() const { return faces_.tempoText; }
    bool hasKeyChip() const { return faces_.hasKeyChip; }
    QString keyText() const { return faces_.keyText; }
    QString durationText() const { return faces_.durationText; }
    QString dateText() const { return faces_.dateText; }
    QString artworkPath() const { return faces_.artworkPath; }
    QUrl audioFileUrl() const { return faces_.audioFileUrl; }
    QString audioFileUri() const { return faces_.audioFileUrl.toString(QUrl::FullyEncoded); }
    QString host() const { return faces_.host; }
    // Built when read (the menu reads it as it opens), not at every row build.
    QVariantList menuEntries() const;
    bool hasPublishedTrack() const { return faces_.hasPublishedTrack; }
    bool hasPublishedAt() const { return faces_.hasPublishedAt; }
    QString publishedAtText() const { return faces_.publishedAtText; }
    QString playCountText() const { return faces_.playCountText; }
    QUrl pageAddress() const { return faces_.pageAddress; }

    // Shows the audio file in the file browser; a missing file shows nothing.
    Q_INVOKABLE void revealAudioFile() const;
    // Opens the track's page in the browser; nothing when there is no
    // usable address.
    Q_INVOKABLE void openTrackPage() const;

    void classBegin() override { building_ = true; }
    void componentComplete() override {
        building_ = false;
        rebuild(true);
    }

  signals:
    void trackChanged();
    void isPublishedChanged();
    void publishedTrackChanged();
    void libraryChanged();
    // Each face's own signal, so that a rebuilt row re-reads only the faces
    // that changed (a reused row's stars, say, when only the rating did).
    void idTextChanged();
    void titleChanged();
    void ratingChanged();
    void artistAlbumChanged();
    void tempoChanged();
    void keyChanged();
    void durationTextChanged();
    void dateTextChanged();
    void artworkPathChanged();
    void audioFileChanged();
    void hostChanged();
    // The published state or the host.
    void menuEntriesChanged();
    // The popover's values.
    void publishedChanged();

  private:
    // `artwork`: look the custom picture up again (the track or folders changed).
    void rebuild(bool artwork);

    bool building_ = false;
    QVariantMap trackMap_;
    Track track_;
    bool hasTrack_ = false;
    bool isPublished_ = false;
    QVariant publishedTrack_;
    QPointer<LibraryStore> library_;
    TrackRowFaces faces_;
};

// The star rating's texts for QML.
class StarRatingTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    explicit StarRatingTexts(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString starTooltip(int star) const { return dialogs::starTooltip(star); }
    Q_INVOKABLE QString ratingDescription(int rating) const {
        return dialogs::ratingDescription(rating);
    }
};

}  // namespace velkor::library::dialogs
