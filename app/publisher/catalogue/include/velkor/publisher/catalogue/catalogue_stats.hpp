#pragma once
// The statistics of the sorted, filtered catalogue: the four figures, the
// twenty most-played tracks, the tracks per genre and per publishing month;
// one pure function, and the object the statistics view reads, which
// recomputes it at each change of the derivations while it is active.

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

#include "velkor/publisher/catalogue/catalogue_model.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"

namespace velkor::publisher::catalogue {


struct CatalogueStatsCount {
    QString label;
    int count = 0;
    bool operator==(const CatalogueStatsCount&) const = default;
};

struct CatalogueStats {
    int trackCount = 0;
    std::int64_t totalPlays = 0;  // saturating at the 64-bit limits
    double totalDuration = 0;     // a duration without whole 64-bit seconds counts 0
    // "Total Tracks", "Total Plays", "Avg Duration", "Total Duration".
    QString trackCountText;
    QString totalPlaysText;
    QString averageDurationText;  // "%d:%02d", "--:--" when not finite
    QString totalDurationText;    // "42m", "2h 3m", "--" when not finite
    TrackRefs topTracks;          // by play count, highest first, ties in list order; 20 at most
    std::vector<CatalogueStatsCount> genres;  // "Unknown" for none; ties in first appearance
    int largestGenreCount = 1;
    std::vector<CatalogueStatsCount> months;  // "MMM yyyy" in `zone`, first appearance
    int largestMonthCount = 1;
};

CatalogueStats catalogueStats(const TrackRefs& tracks, const QTimeZone& zone,
                              const QLocale& locale);

// A bar's width in `available` points for `count` of `largest`: never under 4.
double catalogueBarWidth(double available, int count, int largest);

class CatalogueStatsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::publisher::catalogue::CataloguePresenter* presenter READ presenter WRITE
                   setPresenter NOTIFY presenterChanged FINAL)
    // It follows the presenter only while its view mode is the one shown.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
    // The four cards: {title, value, icon}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY statsChanged FINAL)
    // {trackId, position, title, artist, playCount, artworkUrl, thumbUrl}.
    Q_PROPERTY(QVariantList topTracks READ topTracks NOTIFY statsChanged FINAL)
    // {label, count}.
    Q_PROPERTY(QVariantList genres READ genres NOTIFY statsChanged FINAL)
    Q_PROPERTY(QVariantList months READ months NOTIFY statsChanged FINAL)
    Q_PROPERTY(int largestGenreCount READ largestGenreCount NOTIFY statsChanged FINAL)
    Q_PROPERTY(int largestMonthCount READ largestMonthCount NOTIFY statsChanged FINAL)

  public:
    explicit CatalogueStatsModel(QObject* parent = nullptr);
    CataloguePresenter* presenter() const { return presenter_; }
    void setPresenter(CataloguePresenter* p);
    bool active() const { return active_; }
    const CatalogueStats& stats() const { return stats_; }
    QVariantList cards() const { return cards_; }
    QVariantList topTracks() const { return top_; }
    QVariantList genres() const { return genres_; }
    QVariantList months() const { return months_; }
    int largestGenreCount() const { return stats_.largestGenreCount; }
    int largestMonthCount() const { return stats_.largestMonthCount; }
    Q_INVOKABLE double barWidth(double available, int count, int largest) const {
        return catalogueBarWidth(available, count, largest);
    }
    // A tap on a top row: the selection only.
    Q_INVOKABLE void selectTrack(const QString& trackId);

  signals:
    void presenterChanged();
    void activeChanged();
    void statsChanged();

  private:
    void recompute();
    void followMode();
    QPointer<CataloguePresenter> presenter_;
    std::vector<QMetaObject::Connection> watches_;
    bool active_ = false;
    CatalogueStats stats_;
    QVariantList cards_, top_, genres_, months_;
};

}  // namespace velkor::publisher::catalogue
