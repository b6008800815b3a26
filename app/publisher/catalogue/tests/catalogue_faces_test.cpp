// What the grid's cards, the album headers and the album rows show, and the
// statistics of the filtered list, as tables over small catalogues at a
// fixed zone and locale.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "velkor/publisher/catalogue/catalogue_album_model.hpp"
#include "velkor/publisher/catalogue/catalogue_faces.hpp"
#include "velkor/publisher/catalogue/catalogue_stats.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;

namespace {

// Computes the texts and figures of cards, album headers, album rows and statistics from small
// hand-built catalogues, and compares them with tables. Everything uses this fixed English locale
// and a fixed zone two hours west of UTC, so the results do not follow the machine. A small
// builder makes the tracks, and helpers turn a vector of them into the lists of pointers that the
// tested functions take. The tracks must therefore stay in place while those lists or anything
// made from them are in use.
const QLocale kFacesEnglish(QLocale::English, QLocale::UnitedStates);
// Two hours behind UTC: an early-morning UTC moment is the day before here.
const QTimeZone kFacesZone(-2 * 3600);
// The largest 64-bit count, used to bring play sums to the point where plain addition would
// overflow.
constexpr std::int64_t kMaxPlays = std::numeric_limits<std::int64_t>::max();

// Builds a track in one expression: each setter returns the builder itself, so calls can be
// chained, and the conversion at the end lets the chain stand directly in a list of
// CatalogueTrack. Fields that are not set keep the track's own defaults.
struct FacesTrack {
    CatalogueTrack t;
    // The title is copied from trackId and not from id, whose text has just been moved away.
    // Swapping the two statements would leave the title right but the id's text copied first.
    explicit FacesTrack(std::string id) { t.trackId = std::move(id); t.title = t.trackId; }
    FacesTrack& album(std::string v) { t.album = std::move(v); return *this; }
    FacesTrack& artist(std::string v) { t.artist = std::move(v); return *this; }
    FacesTrack& genre(std::string v) { t.genre = std::move(v); return *this; }
    FacesTrack& plays(std::int64_t v) { t.playCount = v; return *this; }
    FacesTrack& seconds(double v) { t.duration = v; return *this; }
    FacesTrack& bpm(std::string v) { t.bpm = std::move(v); return *this; }
    FacesTrack& key(std::string v) { t.musicalKey = std::move(v); return *this; }
    FacesTrack& art(std::string v) { t.artworkUrl = std::move(v); return *this; }
    // Noon by default, which is 10:00 in the test zone and so the same day. An hour of 1 becomes
    // 23:00 on the day before, which is how the tables below reach across a day or month border.
    FacesTrack& utc(int y, int m, int d, int h = 12) {
        t.publishedAt = QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc());
        return *this;
    }
    operator CatalogueTrack() const { return t; }
};

// Stores pointers to the vector's elements. The vector must outlive the result and must not grow
// meanwhile, since growing may move the tracks; a temporary vector may be passed only within a
// single full expression.
TrackRefs facesRefs(const std::vector<CatalogueTrack>& tracks) {
    TrackRefs out;
    for (const CatalogueTrack& t : tracks)
        out.push_back(&t);
    return out;
}

std::vector<std::string> facesIds(const TrackRefs& refs) {
    std::vector<std::string> out;
    for (const CatalogueTrack* t : refs)
        out.push_back(t->trackId);
    return out;
}

AlbumViewGroup facesGroup(const std::vector<CatalogueTrack>& tracks, std::string name = "A") {
    // The group points into the caller's tracks in the same way, so it must not be kept longer
    // than they are.
    return {std::move(name), facesRefs(tracks)};
}

}  // namespace

TEST(CatalogueCardFaces, BadgeDotGenreAndTempoKeyLine) {
    struct Case {
        const char* name;
        CatalogueTrack track;
        QString plays, duration;
        bool badge;
        QString genre, bpm, key;
        bool tempoKeyLine;
    };
    // The badge shows as soon as there are plays or a usable duration. Zero plays give an empty
    // text and no badge. NaN, infinity, negative values and anything past 64-bit seconds also give
    // an empty duration, unlike the detail panel, which writes dashes for infinity and very large
    // values. 59.9 is cut to 0:59, not rounded to 1:00. A key alone is enough for the tempo and
    // key line.
    const std::vector<Case> cases = {
        {"plays and duration", FacesTrack("a").plays(12).seconds(245), "12", "4:05", true, "", "",
         "", false},
        {"no plays", FacesTrack("a").plays(0).seconds(245), "", "4:05", true, "", "", "", false},
        {"just under a minute", FacesTrack("a").seconds(59.9), "", "0:59", true, "", "", "", false},
        {"an hour is not wrapped", FacesTrack("a").seconds(3600), "", "60:00", true, "", "", "",
         false},
        {"neither", FacesTrack("a"), "", "", false, "", "", "", false},
        {"plays only", FacesTrack("a").plays(1), "1", "", true, "", "", "", false},
        {"not finite", FacesTrack("a").seconds(std::nan("")), "", "", false, "", "", "", false},
        {"infinite", FacesTrack("a").seconds(INFINITY), "", "", false, "", "", "", false},
        {"beyond 64-bit seconds", FacesTrack("a").seconds(1e19), "", "", false, "", "", "",
         false},
        {"negative", FacesTrack("a").seconds(-5), "", "", false, "", "", "", false},
        {"key without tempo", FacesTrack("a").key("C#m"), "", "", false, "", "", "C#m", true},
        {"tempo and key", FacesTrack("a").genre("Rock").bpm("120").key("Am"), "", "", false,
         "Rock", "120", "Am", true},
    };
    for (const Case& c : cases) {
        const CatalogueCardFaces f = catalogueCardFaces(c.track);
        EXPECT_EQ(f.playText, c.plays) << c.name;
        EXPECT_EQ(f.durationText, c.duration) << c.name;
        EXPECT_EQ(f.showsBadge, c.badge) << c.name;
        EXPECT_EQ(f.genre, c.genre) << c.name;
        EXPECT_EQ(f.bpm, c.bpm) << c.name;
        EXPECT_EQ(f.musicalKey, c.key) << c.name;
        EXPECT_EQ(f.showsTempoKeyLine, c.tempoKeyLine) << c.name;
        // No case has a date, so none may count as published; the dated counterpart follows after
        // the loop.
        EXPECT_FALSE(f.isPublished) << c.name;
    }
    EXPECT_TRUE(catalogueCardFaces(FacesTrack("a").utc(2024, 1, 1)).isPublished);
}

TEST(CatalogueCardFaces, PlaySumsHoldAtTheLimits) {
    // The sum stops at the limit instead of wrapping, as signed overflow is undefined in C++. One
    // step below the maximum plus 5 is held at the maximum, and the minimum minus 1 stays at the
    // minimum. The opposite signs in the fourth check show that a maximum is not sticky.
    EXPECT_EQ(catalogueSaturatingAdd(kMaxPlays - 1, 5), kMaxPlays);
    EXPECT_EQ(catalogueSaturatingAdd(kMaxPlays, kMaxPlays), kMaxPlays);
    EXPECT_EQ(catalogueSaturatingAdd(std::numeric_limits<std::int64_t>::min(), -1),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(catalogueSaturatingAdd(kMaxPlays, -1), kMaxPlays - 1);
    EXPECT_EQ(catalogueSaturatingAdd(3, 5), 8);
}

TEST(CatalogueCardFaces, TheTrackMenuTable) {
    // The site name is passed in and appears in the second entry's text, so the test uses a
    // made-up one.
    const auto menu = catalogueTrackMenu("site.example");
    // Each entry becomes one string of text and symbol, and a divider becomes two dashes. One
    // comparison then fixes wording, symbols and order together.
    std::vector<QString> texts;
    for (const auto& e : menu)
        texts.push_back(e.isDivider ? QString("--") : e.text + "|" + e.symbol);
    EXPECT_EQ(texts, (std::vector<QString>{"Edit Metadata|pencil", "Open on site.example|safari",
                                           "Copy Link|link",
                                           "Share to ZAR Odozu (Coming Soon)|music.note.house",
                                           "--", "Unpublish|trash"}));
    for (const auto& e : menu) {
        // The sharing entry is listed but cannot be chosen, and neither can the divider. Writing
        // the rule over the whole menu means that a new entry must be enabled or be added to the
        // exceptions here.
        EXPECT_EQ(e.enabled, e.action != CatalogueMenuEntry::Action::share && !e.isDivider)
            << e.text.toStdString();
        // Unpublish is the only entry marked as destructive. The divider goes through this check
        // too, so it must not carry that action.
        EXPECT_EQ(e.destructive, e.action == CatalogueMenuEntry::Action::unpublish)
            << e.text.toStdString();
    }
}

TEST(CatalogueAlbumFaces, HeaderValues) {
    struct Case {
        const char* name;
        std::vector<CatalogueTrack> tracks;
        std::string groupName;
        QString title, count;
        std::int64_t plays;
        QString genre, dates;
    };
    // An empty group name becomes "Singles". The genre is the first non-empty one in list order,
    // so a leading track without genre is skipped. The dates run from the earliest to the latest
    // day whatever the order of the tracks, undated ones are left out, and a single day is written
    // once. The sum near the limit, maximum minus 2 plus half the maximum, is held at the maximum.
    const std::vector<Case> cases = {
        {"one track", {FacesTrack("a")}, "Blue", "Blue", "1 track", 0, "", ""},
        {"plays summed", {FacesTrack("a").plays(3), FacesTrack("b"), FacesTrack("c").plays(5)},
         "Blue", "Blue", "3 tracks", 8, "", ""},
        {"singles", {FacesTrack("a")}, "", "Singles", "1 track", 0, "", ""},
        {"genre from the second track", {FacesTrack("a"), FacesTrack("b").genre("Ambient"),
                                         FacesTrack("c").genre("Rock")},
         "Blue", "Blue", "3 tracks", 0, "Ambient", ""},
        {"one day", {FacesTrack("a").utc(2024, 3, 9, 15), FacesTrack("b").utc(2024, 3, 9, 20)},
         "Blue", "Blue", "2 tracks", 0, "", "Mar 9, 2024"},
        {"two days, latest first",
         {FacesTrack("a").utc(2024, 5, 2), FacesTrack("b"), FacesTrack("c").utc(2024, 3, 9)},
         "Blue", "Blue", "3 tracks", 0, "", "Mar 9, 2024 - May 2, 2024"},
        {"two days, earliest first", {FacesTrack("a").utc(2024, 3, 9), FacesTrack("c").utc(2024, 5, 2)},
         "Blue", "Blue", "2 tracks", 0, "", "Mar 9, 2024 - May 2, 2024"},
        // 01:00 UTC on the 10th is the 9th two hours west: one day in the zone.
        {"one day in the zone", {FacesTrack("a").utc(2024, 3, 9, 20), FacesTrack("b").utc(2024, 3, 10, 1)},
         "Blue", "Blue", "2 tracks", 0, "", "Mar 9, 2024"},
        {"two days in the zone", {FacesTrack("a").utc(2024, 3, 10, 1), FacesTrack("b").utc(2024, 3, 10, 3)},
         "Blue", "Blue", "2 tracks", 0, "", "Mar 9, 2024 - Mar 10, 2024"},
        {"plays near the limit", {FacesTrack("a").plays(kMaxPlays - 2), FacesTrack("b").plays(kMaxPlays / 2)},
         "Blue", "Blue", "2 tracks", kMaxPlays, "", ""},
    };
    for (const Case& c : cases) {
        // The group made here is a temporary, but it points at tracks owned by the case, which
        // live as long as the table.
        const AlbumHeaderValues v = albumHeaderValues(facesGroup(c.tracks, c.groupName), kFacesZone,
                                                      kFacesEnglish);
        EXPECT_EQ(v.title, c.title) << c.name;
        EXPECT_EQ(v.countText, c.count) << c.name;
        EXPECT_EQ(v.totalPlays, c.plays) << c.name;
        EXPECT_EQ(v.genre, c.genre) << c.name;
        EXPECT_EQ(v.dateSpan, c.dates) << c.name;
    }
    // A two-digit count, to show that the number is written out in full with the plural.
    std::vector<CatalogueTrack> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(FacesTrack("t" + std::to_string(i)));
    EXPECT_EQ(albumHeaderValues(facesGroup(twelve), kFacesZone, kFacesEnglish).countText,
              "12 tracks");
}

// The day a moment falls on in a zone, as the converted moment has it: both
// sides of midnight, zones far east and west, a half-hour offset, both sides
// of a summer-time change, and days before 1970.
TEST(CatalogueAlbumFaces, TheDayInAZoneIsTheConvertedMomentsDay) {
    // Includes the extreme offsets of plus 14 and minus 12 hours, offsets with a half hour, and
    // named zones with summer time. Apia is there because it skipped 30 December 2011 when it
    // moved across the date line.
    const std::vector<QTimeZone> zones = {
        QTimeZone::utc(), kFacesZone, QTimeZone(14 * 3600), QTimeZone(-12 * 3600),
        QTimeZone("Europe/Berlin"), QTimeZone("America/St_Johns"), QTimeZone("Asia/Kolkata"),
        QTimeZone("Pacific/Apia")};
    // Chosen where the day is easy to miss by one. 10:00 UTC on 30 December 2011 is midnight on
    // the 31st in Apia, and 22:30 UTC on 26 October is already the 27th in Berlin. Moments before
    // 1970 have negative epoch times: one hour before the epoch must give 31 December, while a
    // division that cuts toward zero would give 1 January. One moment carries an offset of its
    // own, so the function may not assume UTC input.
    const std::vector<QDateTime> moments = {
        QDateTime(QDate(2024, 3, 9), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QDateTime(QDate(2024, 3, 10), QTime(0, 0), QTimeZone::utc()),
        QDateTime(QDate(2024, 3, 31), QTime(0, 59), QTimeZone::utc()),
        QDateTime(QDate(2024, 3, 31), QTime(1, 0), QTimeZone::utc()),
        QDateTime(QDate(2024, 10, 26), QTime(22, 30), QTimeZone::utc()),
        QDateTime(QDate(2011, 12, 30), QTime(10, 0), QTimeZone::utc()),
        QDateTime(QDate(1969, 12, 31), QTime(23, 0), QTimeZone::utc()),
        QDateTime(QDate(1969, 12, 31), QTime(23, 0), QTimeZone(5 * 3600)),
        QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0, 1), QTimeZone::utc()),
        QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
    };
    for (const QTimeZone& zone : zones) {
        // A named zone is invalid where the system's zone data lacks it. Stopping here reports
        // that by name, before the comparisons could fail for the wrong reason.
        ASSERT_TRUE(zone.isValid()) << zone.id().toStdString();
        for (const QDateTime& m : moments)
            EXPECT_EQ(catalogueDayIn(m, zone), m.toTimeZone(zone).date())
                << zone.id().toStdString() << " " << m.toString(Qt::ISODateWithMs).toStdString();
    }
    // A moment that is not valid has no day, and the result is an invalid date and not some
    // default one.
    EXPECT_FALSE(catalogueDayIn(QDateTime(), QTimeZone::utc()).isValid());
}

TEST(CatalogueAlbumFaces, RowsKeyedByNameWithCollapseKeys) {
    // The indexes matter further down: 2 and 3 are the two "Blue" tracks. The second track's album
    // is deliberately named like the key used for tracks without an album.
    const std::vector<CatalogueTrack> tracks = {
        FacesTrack("s1"), FacesTrack("u1").album("__singles__"),
        FacesTrack("x1").album("Blue").artist("Ada").art("https://a.example/1.jpg").plays(0),
        FacesTrack("x2").album("Blue").artist("Bea").art("https://a.example/2.jpg").utc(2024, 3, 9)
            .seconds(59.9)};
    // The groups point at the tracks declared above, not at the temporary list of pointers, so
    // they stay valid for the rest of the test.
    const auto groups = groupTracksByAlbum(facesRefs(tracks), kFacesEnglish);
    // One collapsed key is passed in, and two of the three rows answer to it. The prefix "n:"
    // keeps row keys apart even so: an album really named "-" would be "n:-" and not clash with
    // the row for tracks without album.
    const auto rows = catalogueAlbumRows(groups, {"__singles__"}, kFacesZone);
    std::vector<std::string> keys;
    for (const auto& r : rows)
        keys.push_back(r.key);
    // Named albums in collation order, the tracks without album last.
    ASSERT_EQ(keys, (std::vector<std::string>{"n:__singles__", "n:Blue", "-"}));
    // Two artists' "Blue" are one block with the first track's artwork.
    const CatalogueAlbumRow& blue = rows[1];
    EXPECT_EQ(blue.header.countText, "2 tracks");
    EXPECT_EQ(blue.headerTrackId, "x1");
    EXPECT_EQ(blue.artworkUrl, "https://a.example/1.jpg");
    EXPECT_EQ(blue.collapseKey, "Blue");
    EXPECT_FALSE(blue.collapsed);
    // An album named "__singles__" and the tracks without album share the key.
    EXPECT_EQ(rows[2].header.title, "Singles");
    // The row key differs but the collapse key is the same, so folding one of these two blocks
    // folds the other as well.
    for (int i : {0, 2}) {
        EXPECT_EQ(rows[std::size_t(i)].collapseKey, "__singles__");
        EXPECT_TRUE(rows[std::size_t(i)].collapsed);
    }
    // The compact rows' faces.
    ASSERT_EQ(blue.tracks.size(), 2u);
    const AlbumTrackFaces& plain = blue.tracks[0];
    // Here a count of 0 is written out, whereas a card leaves it empty.
    EXPECT_EQ(plain.playCount, "0");
    EXPECT_EQ(plain.durationText, "");
    // The optional is empty for an undated track; it does not hold an invalid date.
    EXPECT_FALSE(plain.day);
    EXPECT_FALSE(plain.isPublished);
    const AlbumTrackFaces& dated = blue.tracks[1];
    EXPECT_EQ(dated.durationText, "0:59");
    EXPECT_EQ(dated.day, QDate(2024, 3, 9));
    EXPECT_TRUE(dated.isPublished);
    // The row keeps the day as a date, and the text is produced separately with a locale. Both
    // calls use the tracks by index: 3 is the dated one, 2 the undated one.
    EXPECT_EQ(albumTrackFaces(tracks[3], kFacesZone, kFacesEnglish).dateText, "Mar 9, 2024");
    EXPECT_EQ(albumTrackFaces(tracks[2], kFacesZone, kFacesEnglish).dateText, "");
    EXPECT_EQ(albumTrackFaces(FacesTrack("h").seconds(3600), kFacesZone, kFacesEnglish).durationText,
              "60:00");
    // No groups give no rows, not even one for tracks without album.
    EXPECT_TRUE(catalogueAlbumRows({}, {}, kFacesZone).empty());
}

TEST(CatalogueStats, FiguresAndDurationTexts) {
    struct Case {
        const char* name;
        std::vector<CatalogueTrack> tracks;
        QString count, plays, average, total;
    };
    // The average divides by all tracks, including those whose duration counts as 0: 120 seconds
    // over two tracks is 1:00. For the three tracks, 381 seconds make 127 on average, shown as
    // 2:07, and 6 whole minutes in total. The total is cut down to minutes, so 3599 seconds read
    // 59m. Two durations of 9e18 seconds sum to 1.8e19, past the 64-bit range, so the total shows
    // dashes while their average still fits.
    const std::vector<Case> cases = {
        {"empty", {}, "0", "0", "0:00", "0m"},
        {"three", {FacesTrack("a").seconds(200).plays(2), FacesTrack("b").seconds(100),
                   FacesTrack("c").seconds(81).plays(7)},
         "3", "9", "2:07", "6m"},
        {"an hour", {FacesTrack("a").seconds(3600)}, "1", "0", "60:00", "1h 0m"},
        {"under an hour", {FacesTrack("a").seconds(3599)}, "1", "0", "59:59", "59m"},
        {"two hours three", {FacesTrack("a").seconds(7380)}, "1", "0", "123:00", "2h 3m"},
        {"not finite counts 0", {FacesTrack("a").seconds(std::nan("")), FacesTrack("b").seconds(120)},
         "2", "0", "1:00", "2m"},
        {"beyond 64-bit seconds counts 0", {FacesTrack("a").seconds(1e300), FacesTrack("b").seconds(60)},
         "2", "0", "0:30", "1m"},
        // Each within 64-bit seconds, their sum is not.
        {"a total beyond", {FacesTrack("a").seconds(9e18), FacesTrack("b").seconds(9e18)}, "2", "0",
         "150000000000000000:00", "--"},
        {"plays near the limit", {FacesTrack("a").plays(kMaxPlays), FacesTrack("b").plays(kMaxPlays)},
         "2", QString::number(kMaxPlays), "0:00", "0m"},
    };
    for (const Case& c : cases) {
        // The pointers lead into the case's own tracks, which outlive the result.
        const CatalogueStats s = catalogueStats(facesRefs(c.tracks), kFacesZone, kFacesEnglish);
        EXPECT_EQ(s.trackCountText, c.count) << c.name;
        EXPECT_EQ(s.totalPlaysText, c.plays) << c.name;
        EXPECT_EQ(s.averageDurationText, c.average) << c.name;
        EXPECT_EQ(s.totalDurationText, c.total) << c.name;
    }
}

TEST(CatalogueStats, TopTracksTwentyWithTiesInListOrder) {
    // Tracks whose number is a multiple of 5 get 100 plays and the others get their own number.
    // That makes five equal leaders to test ties, and 20 tracks with distinct counts from 1 to 24
    // below them.
    std::vector<CatalogueTrack> tracks;
    for (int i = 0; i < 25; ++i)
        tracks.push_back(FacesTrack("t" + std::to_string(i)).plays(i % 5 == 0 ? 100 : i));
    const CatalogueStats s = catalogueStats(facesRefs(tracks), kFacesZone, kFacesEnglish);
    const std::vector<std::string> top = facesIds(s.topTracks);
    // Asserted before the comparison, so a wrong limit is reported as such. Five leaders leave
    // room for 15 others, from t24 down to t7; t6, t4, t3, t2 and t1 fall off.
    ASSERT_EQ(top.size(), 20u);
    // Five of 100 in list order, then 24 down to 11, dropping the last five.
    const std::vector<std::string> want = {"t0",  "t5",  "t10", "t15", "t20", "t24", "t23",
                                           "t22", "t21", "t19", "t18", "t17", "t16", "t14",
                                           "t13", "t12", "t11", "t9",  "t8",  "t7"};
    EXPECT_EQ(top, want);
    const CatalogueStats none = catalogueStats({}, kFacesZone, kFacesEnglish);
    EXPECT_TRUE(none.topTracks.empty());
    EXPECT_TRUE(none.genres.empty());
    EXPECT_TRUE(none.months.empty());
    // The largest count is 1 and not 0 for an empty list, so a bar width can be divided by it
    // without a special case.
    EXPECT_EQ(none.largestGenreCount, 1);
    EXPECT_EQ(none.largestMonthCount, 1);
}

TEST(CatalogueStats, GenresAndTimeline) {
    // The order of this list is part of the test, since ties and months are both settled by first
    // appearance. Track e lies at 23:00 on 31 March in the test zone, so it belongs to March and
    // not to April.
    const std::vector<CatalogueTrack> tracks = {
        FacesTrack("a").genre("rock").utc(2024, 5, 3),
        FacesTrack("b").genre("Rock").utc(2024, 3, 9),
        FacesTrack("c").utc(2024, 5, 20),
        FacesTrack("d").genre("Rock"),
        // 01:00 UTC on the 1st of April is still March two hours west.
        FacesTrack("e").genre("Jazz").utc(2024, 4, 1, 1),
        FacesTrack("f").genre("rock")};
    // The zone passed here decides the month. With UTC the timeline would gain a third entry for
    // April.
    const CatalogueStats s = catalogueStats(facesRefs(tracks), kFacesZone, kFacesEnglish);
    // Equal counts keep their first appearance; "Rock" and "rock" are two rows.
    EXPECT_EQ(s.genres, (std::vector<CatalogueStatsCount>{
                            {"rock", 2}, {"Rock", 2}, {"Unknown", 1}, {"Jazz", 1}}));
    EXPECT_EQ(s.largestGenreCount, 2);
    // Months in order of first appearance; undated tracks only outside the timeline.
    EXPECT_EQ(s.months, (std::vector<CatalogueStatsCount>{{"May 2024", 2}, {"Mar 2024", 2}}));
    EXPECT_EQ(s.largestMonthCount, 2);
    // Tracks without a date are missing from the months but still counted here: two and two in the
    // timeline, six in all.
    EXPECT_EQ(s.trackCount, 6);
    // With no dated track at all the timeline is empty, rather than holding an entry for undated
    // ones.
    const std::vector<CatalogueTrack> undated = {FacesTrack("a"), FacesTrack("b")};
    EXPECT_TRUE(catalogueStats(facesRefs(undated), kFacesZone, kFacesEnglish).months.empty());
}

TEST(CatalogueStats, BarWidths) {
    struct Case {
        double available;
        int count, largest;
        double want;
    };
    // The width is the available space times the count over the largest count, but at least 4. 50
    // of 200 in 400 gives 100, while 1 of 200 would give 2 and is raised to 4. The minimum also
    // holds for a count of 0 and when there is no space at all, so a bar never disappears.
    for (const Case& c : std::vector<Case>{{400, 1, 200, 4}, {400, 200, 200, 400},
                                          {400, 50, 200, 100}, {0, 3, 3, 4}, {300, 0, 1, 4}})
        EXPECT_DOUBLE_EQ(catalogueBarWidth(c.available, c.count, c.largest), c.want)
            << c.available << " " << c.count << "/" << c.largest;
}
