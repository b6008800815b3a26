#pragma once
// The album view's blocks: the sorted, filtered tracks grouped by album name
// across artists, one row per album keyed by its name, each with its header
// values and its compact track rows, brought to each change of the
// derivations or of the collapse set by removals, moves and insertions,
// never a reset. The collapse set is the presenter's, so it outlives the
// view.

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/publisher/catalogue/catalogue_faces.hpp"
#include "velkor/publisher/catalogue/catalogue_list_model.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"

namespace velkor::publisher::catalogue {


// What one compact album row shows of its track. The texts stay UTF-8 as the
// store holds them, so a redraw over thousands of tracks copies short strings
// and converts nothing; the model converts a block's texts when it is drawn.
struct AlbumTrackFaces {
    std::string trackId;
    std::string title;
    std::string genre;         // capsule, empty for none
    std::string durationText;  // empty without a duration
    std::string bpm;
    std::string musicalKey;
    bool isPublished = false;
    std::optional<QDate> day;  // the publish day in the zone
    QString dateText;          // its medium date (albumTrackFaces; the model makes it when drawn)
    std::string playCount;     // always shown, also "0"
    std::string audioUrl;      // no play button when empty
    std::string artworkUrl;
    std::string thumbUrl;
    bool operator==(const AlbumTrackFaces&) const = default;
};
AlbumTrackFaces albumTrackFaces(const CatalogueTrack& t, const QTimeZone& zone,
                                const QLocale& locale);

struct CatalogueAlbumRow {
    std::string key;  // "-" for the tracks without album, "n:" + the name otherwise
    QString collapseKey;
    AlbumHeaderValues header;
    QString headerTrackId;  // the first track's, for the artwork
    QString artworkUrl;
    QString thumbUrl;
    bool collapsed = false;
    std::vector<AlbumTrackFaces> tracks;
    bool operator==(const CatalogueAlbumRow&) const = default;
};

// The rows of these groups with this collapse set; dates as days, their texts
// made only when a block is drawn.
std::vector<CatalogueAlbumRow> catalogueAlbumRows(const std::vector<AlbumViewGroup>& groups,
                                                  const std::set<QString>& collapsed,
                                                  const QTimeZone& zone);

class CatalogueAlbumModel : public CatalogueKeyedRows<CatalogueAlbumRow> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::publisher::catalogue::CataloguePresenter* presenter READ presenter WRITE
                   setPresenter NOTIFY presenterChanged FINAL)
    // It follows the presenter only while its view mode is the one shown.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
  public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        CollapseKeyRole,
        CountTextRole,
        TotalPlaysRole,  // "" when 0
        GenreRole,
        DateSpanRole,
        HeaderTrackIdRole,
        ArtworkUrlRole,
        ThumbUrlRole,
        CollapsedRole,
        TracksRole,  // a list of {trackId, title, genre, durationText, ...}
    };
    explicit CatalogueAlbumModel(QObject* parent = nullptr)
        : CatalogueKeyedRows<CatalogueAlbumRow>(parent) {}
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    CataloguePresenter* presenter() const { return presenter_; }
    void setPresenter(CataloguePresenter* p);
    bool active() const { return active_; }
    // The chevron: the key in or out of the presenter's collapse set.
    Q_INVOKABLE void toggleCollapsed(const QString& collapseKey);
    // Brings the rows to the presenter's groups and collapse set now.
    void refresh();

  signals:
    void presenterChanged();
    void activeChanged();

  private:
    void followMode();
    QLocale locale_;  // the dates' texts, as of the last refresh
    QPointer<CataloguePresenter> presenter_;
    std::vector<QMetaObject::Connection> watches_;
    bool active_ = false;
};

}  // namespace velkor::publisher::catalogue
