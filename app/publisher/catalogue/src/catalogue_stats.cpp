/*
 * Counts up the filtered tracks for the statistics view: totals, the most played tracks, and
 * tracks per genre and per month. catalogueStats does the arithmetic on a plain list, and
 * CatalogueStatsModel turns its result into variant lists and announces them. The model follows
 * one presenter and recounts on its changes only while the stats mode is showing; entering that
 * mode recounts at once. The top list holds pointers into the presenter's tracks, so it must be
 * rebuilt or cleared whenever those change.
 */
#include "velkor/publisher/catalogue/catalogue_stats.hpp"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "velkor/publisher/catalogue/catalogue_faces.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"

namespace velkor::publisher::catalogue {

namespace {

// A sum of durations counting only those with whole 64-bit seconds.
double statsDurationOf(const CatalogueTrack& t) {
    // A duration without whole seconds counts as 0, so a single NaN or infinity cannot spoil the
    // sum.
    return catalogueWholeSeconds(t.duration) ? t.duration : 0.0;
}

// Minutes are not split into hours, and seconds are padded to two digits: 185 seconds give "3:05"
// and 3725 give "62:05".
QString statsAverageText(double average) {
    const std::optional<std::int64_t> s = catalogueWholeSeconds(average);
    if (!s) return QStringLiteral("--:--");
    return QString::number(*s / 60) + u':' +
           QStringLiteral("%1").arg(*s % 60, 2, 10, QLatin1Char('0'));
}

QString statsTotalText(double total) {
    const std::optional<std::int64_t> s = catalogueWholeSeconds(total);
    if (!s) return QStringLiteral("--");
    // Minutes left over after the full hours. For 3725 seconds, 125 remain, which is 2 minutes,
    // and the text is "1h 2m". Below an hour only the minutes appear, so 59 seconds give "0m".
    const std::int64_t m = (*s % 3600) / 60;
    if (*s < 3600) return QString::number(m) + u'm';
    return QString::number(*s / 3600) + QStringLiteral("h ") + QString::number(m) + u'm';
}

}  // namespace

CatalogueStats catalogueStats(const TrackRefs& tracks, const QTimeZone& zone,
                              const QLocale& locale) {
    CatalogueStats s;
    s.trackCount = int(tracks.size());

    // Both maps give the position of a row in its vector. An index stays right when the vector
    // grows, where a pointer to the row would not. The genre keys are views into the tracks' own
    // strings, which must outlive this loop.
    std::unordered_map<std::string_view, std::size_t> genreAt;
    std::unordered_map<std::int64_t, std::size_t> monthAt;  // year * 12 + month - 1
    for (const CatalogueTrack* t : tracks) {
        // Stops at the limit instead of overflowing on very large play counts.
        s.totalPlays = catalogueSaturatingAdd(s.totalPlays, t->playCount);
        s.totalDuration += statsDurationOf(*t);

        // Tracks without a genre share one row with those whose genre is literally "Unknown".
        const std::string_view genre = t->genre.empty() ? std::string_view("Unknown") : t->genre;
        auto [g, newGenre] = genreAt.try_emplace(genre, s.genres.size());
        if (newGenre) s.genres.push_back({QString::fromUtf8(genre.data(), qsizetype(genre.size())), 0});
        ++s.genres[g->second].count;

        // An undated track is left out of the months but is already part of every other figure.
        if (!t->publishedAt) continue;
        const QDate day = catalogueDayIn(*t->publishedAt, zone);
        // One number per calendar month: March 2024 gives 2024 * 12 + 3 - 1 = 24290, and April the
        // next one. The same month in another year therefore gets a row of its own.
        auto [m, newMonth] = monthAt.try_emplace(std::int64_t(day.year()) * 12 + day.month() - 1,
                                                 s.months.size());
        // Rows are added as their months first turn up, so they follow the order of the tracks.
        if (newMonth) s.months.push_back({locale.toString(day, QStringLiteral("MMM yyyy")), 0});
        ++s.months[m->second].count;
    }
    // An empty list would otherwise divide by zero.
    const double average = s.trackCount ? s.totalDuration / s.trackCount : 0.0;
    s.trackCountText = QString::number(s.trackCount);
    s.totalPlaysText = QString::number(s.totalPlays);
    s.averageDurationText = statsAverageText(average);
    s.totalDurationText = statsTotalText(s.totalDuration);

    s.topTracks = tracks;
    // Stable, so tracks with equal plays keep the order of the list passed in.
    std::stable_sort(s.topTracks.begin(), s.topTracks.end(),
                     [](const CatalogueTrack* a, const CatalogueTrack* b) {
                         return a->playCount > b->playCount;
                     });
    // Cut only after sorting, so the 20 kept are the most played.
    if (s.topTracks.size() > 20) s.topTracks.resize(20);

    std::stable_sort(s.genres.begin(), s.genres.end(),
                     [](const CatalogueStatsCount& a, const CatalogueStatsCount& b) {
                         return a.count > b.count;
                     });
    // The genres are sorted by now, so the first has the largest count. With no genres it is 1,
    // which keeps the divisor for the bars above zero.
    s.largestGenreCount = s.genres.empty() ? 1 : s.genres.front().count;
    s.largestMonthCount = 1;
    for (const CatalogueStatsCount& m : s.months)
        s.largestMonthCount = std::max(s.largestMonthCount, m.count);
    return s;
}

// Scales a bar against the largest count: 5 of 20 in a width of 200 gives 50. The result is at
// least 4, so a count of zero or a negative width still leaves a thin bar.
double catalogueBarWidth(double available, int count, int largest) {
    const double w = largest > 0 ? std::max(0.0, available) * double(count) / double(largest) : 0.0;
    return std::max(4.0, w);
}

// Counts once without a presenter, so the cards exist from the start.
CatalogueStatsModel::CatalogueStatsModel(QObject* parent) : QObject(parent) { recompute(); }

void CatalogueStatsModel::setPresenter(CataloguePresenter* p) {
    if (p == presenter_) return;
    // The old presenter's signals are cut first, or it would go on driving this model.
    for (const auto& c : watches_)
        QObject::disconnect(c);
    watches_.clear();
    presenter_ = p;
    if (p) {
        watches_.push_back(connect(p, &CataloguePresenter::derivedChanged, this, [this] {
            // The top list points into the presenter's tracks, which just moved.
            if (active_) recompute();
            else stats_.topTracks.clear();
        }));
        watches_.push_back(
            connect(p, &CataloguePresenter::viewModeChanged, this, [this] { followMode(); }));
    }
    // followMode recounts only when the mode turns active. The call after it covers the other
    // cases, such as two presenters both in stats mode, or none at all.
    followMode();
    recompute();
    emit presenterChanged();
}

void CatalogueStatsModel::followMode() {
    const bool active = presenter_ && presenter_->viewMode() == CatalogueViewMode::stats;
    if (active == active_) return;
    active_ = active;
    if (active_) recompute();
    emit activeChanged();
}

void CatalogueStatsModel::selectTrack(const QString& trackId) {
    if (presenter_) presenter_->setSelectedTrackId(trackId);
}

void CatalogueStatsModel::recompute() {
    // The empty list used when there is no presenter.
    static const TrackRefs none;
    const CatalogueClock clock = presenter_ ? presenter_->clock() : CatalogueClock{};
    stats_ = catalogueStats(presenter_ ? presenter_->sortedFilteredTracks() : none, clock.zone,
                            clock.locale);
    auto card = [](const char* title, const QString& value, const char* icon) {
        return QVariantMap{{QStringLiteral("title"), QString::fromLatin1(title)},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    };
    cards_ = {card("Total Tracks", stats_.trackCountText, "music.note.list"),
              card("Total Plays", stats_.totalPlaysText, "play.fill"),
              card("Avg Duration", stats_.averageDurationText, "clock"),
              card("Total Duration", stats_.totalDurationText, "timer")};
    // Built from nothing each time, with every text copied out of the track, so the maps do not
    // depend on the track pointers.
    top_.clear();
    int position = 0;
    for (const CatalogueTrack* t : stats_.topTracks)
        top_.push_back(QVariantMap{
            {QStringLiteral("trackId"), QString::fromStdString(t->trackId)},
            {QStringLiteral("position"), QStringLiteral("#") + QString::number(++position)},
            {QStringLiteral("title"), QString::fromStdString(t->title)},
            {QStringLiteral("artist"), QString::fromStdString(t->artist)},
            {QStringLiteral("playCount"), QString::number(t->playCount)},
            {QStringLiteral("artworkUrl"), QString::fromStdString(t->artworkUrl)},
            {QStringLiteral("thumbUrl"), QString::fromStdString(t->artworkThumbUrl)}});
    auto counts = [](const std::vector<CatalogueStatsCount>& rows) {
        QVariantList out;
        for (const CatalogueStatsCount& r : rows)
            out.push_back(QVariantMap{{QStringLiteral("label"), r.label},
                                      {QStringLiteral("count"), r.count}});
        return out;
    };
    genres_ = counts(stats_.genres);
    months_ = counts(stats_.months);
    // Sent last, when cards, top list, genres and months all belong to the same count.
    emit statsChanged();
}

}  // namespace velkor::publisher::catalogue
