// The catalogue's derivations as tables over small catalogues, at a fixed
// moment, zone and locale: search, the five filters, the five orders with
// their ties, artist sections with albums and variations, albums across
// artists, the choice lists, the pickers' texts and the page link.

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>
#include <string>
#include <vector>

#include "velkor/publisher/catalogue/catalogue_model.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;

namespace {

// Passed to the derivations explicitly, so collation and case rules come from this locale and not
// from the default of the machine that runs the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QDateTime kNoon(QDate(2024, 3, 10), QTime(12, 0), QTimeZone::utc());

// The locale is fixed to English; a test varies only the moment and the zone. Both arrive by value
// and are moved into the clock, so the shared kNoon default is copied on each call and stays
// intact.
CatalogueClock clockAt(QDateTime now = kNoon, QTimeZone zone = QTimeZone::utc()) {
    return {std::move(now), std::move(zone), kEnglish};
}

// A track with only what the derivations read.
struct Mk {
    CatalogueTrack t;
    // The id is the one required value, because each expectation names tracks by id. A field whose
    // setter is not called keeps the default that CatalogueTrack gives it, which is how a row says
    // "no date" or "no parent".
    explicit Mk(std::string id) { t.trackId = std::move(id); }
    // Each setter returns a reference to the same builder so that calls can be chained on a
    // temporary. That temporary lives until the end of the full expression, long enough for the
    // conversion below to copy the track out.
    Mk& title(std::string v) { t.title = std::move(v); return *this; }
    Mk& artist(std::string v) { t.artist = std::move(v); return *this; }
    Mk& album(std::string v) { t.album = std::move(v); return *this; }
    Mk& genre(std::string v) { t.genre = std::move(v); return *this; }
    Mk& plays(std::int64_t v) { t.playCount = v; return *this; }
    Mk& at(QDateTime v) { t.publishedAt = std::move(v); return *this; }
    // Calling this with an empty text differs from not calling it: in the filter table, the empty
    // id finds "e", which was given one, and none of the tracks that were left without a profile.
    Mk& profile(std::string v) { t.artistProfileId = std::move(v); return *this; }
    Mk& parent(std::string v) { t.parentTrackId = std::move(v); return *this; }
    Mk& lossless() { t.hasLossless = true; return *this; }
    Mk& mood(std::string v) { t.mood = std::move(v); return *this; }
    Mk& tags(std::string v) { t.tags = std::move(v); return *this; }
    // Implicit on purpose: it lets a braced list of builders initialise a vector of CatalogueTrack
    // without a cast on each row. The result is a copy, so nothing refers back to the temporary
    // builder.
    operator CatalogueTrack() const { return t; }
};

// TrackRefs holds pointers to tracks, so the vector they were derived from must still be alive and
// unmoved when this runs. The ids are copied out, which makes the comparison one of values and a
// failure message readable.
std::vector<std::string> ids(const TrackRefs& refs) {
    std::vector<std::string> out;
    for (const CatalogueTrack* t : refs)
        out.push_back(t->trackId);
    return out;
}

using Ids = std::vector<std::string>;

// "é" composed and decomposed.
const std::string kComposedE = "\xC3\xA9";
// The letter e followed by U+0301, three bytes, where the composed form is U+00E9 in two bytes.
// The texts are canonically equivalent but unequal as std::string, so a plain byte comparison
// would keep them apart.
const std::string kDecomposedE = "e\xCC\x81";

}  // namespace

// Each derivation must accept an empty input and return an empty result. The last check also sets
// a search text, so that an active filter over no tracks is covered as well as a default one.
TEST(CatalogueModel, AnEmptyStoreYieldsNothingAnywhere) {
    const std::vector<CatalogueTrack> none;
    CatalogueFilter f;
    f.searchText = "x";
    EXPECT_TRUE(filteredTracks(none, {}, clockAt()).empty());
    EXPECT_TRUE(catalogueSections(none, {}, {}, clockAt()).empty());
    EXPECT_TRUE(groupTracksByAlbum({}, kEnglish).empty());
    EXPECT_TRUE(availableGenres(none, kEnglish).empty());
    EXPECT_TRUE(availableAlbums(none, kEnglish).empty());
    EXPECT_TRUE(sortedFilteredTracks(none, f, clockAt()).empty());
}

TEST(CatalogueModel, SearchAndFilters) {
    // Each row carries a trap for one of the cases: "b" has a double space in its title and
    // "drive" only in mood and tags, "c" starts with U+0130 and spells its album with a combining
    // accent, "d" repeats the album and genre of "a" in another case, and "e" has an empty profile
    // id.
    const std::vector<CatalogueTrack> tracks = {
        Mk("a").title("Midnight Drive").artist("Ada").album("Roads").genre("Synthwave").profile("p1"),
        Mk("b").title("two  spaces").artist("Vale").genre("Pop").mood("drive").tags("drive"),
        Mk("c").title("\xC4\xB0STANBUL").artist("Mira").album("Caf" + kDecomposedE).genre(
            "Caf" + kDecomposedE),
        Mk("d").title("Plain").artist("Ada").album("roads").genre("SYNTHWAVE").lossless(),
        Mk("e").title("Other").artist("Ada").profile(""),
    };
    struct Case {
        const char* name;
        // Changes only the fields the case is about; the rest of the filter stays at its defaults,
        // which let each track through, as the first row shows.
        std::function<void(CatalogueFilter&)> set;
        Ids want;
    };
    const std::vector<Case> cases = {
        {"no filter: store order", [](auto&) {}, {"a", "b", "c", "d", "e"}},
        {"middle of a title, any case", [](auto& f) { f.searchText = "NIGHT"; }, {"a"}},
        {"artist, album or genre too", [](auto& f) { f.searchText = "ada"; }, {"a", "d", "e"}},
        {"never mood or tags", [](auto& f) { f.searchText = "drive"; }, {"a"}},
        {"spaces are not trimmed", [](auto& f) { f.searchText = "  "; }, {"b"}},
        {"one space matches any gap", [](auto& f) { f.searchText = " "; }, {"a", "b"}},
        {"dotted capital I found by its lower-case form",
         [](auto& f) { f.searchText = QString::fromUtf8("i\xCC\x87stanbul"); }, {"c"}},
        {"a composed search finds a decomposed album",
         [](auto& f) { f.searchText = QString::fromStdString("caf" + kComposedE); }, {"c"}},
        {"artist filter: exact profile id only", [](auto& f) { f.catalogueArtistFilter = "p1"; },
         {"a"}},
        {"artist filter: an empty id is an id", [](auto& f) { f.catalogueArtistFilter = ""; },
         {"e"}},
        {"artist filter is case-sensitive", [](auto& f) { f.catalogueArtistFilter = "P1"; }, {}},
        {"genre filter ignores case", [](auto& f) { f.genreFilter = "synthWAVE"; }, {"a", "d"}},
        {"a decomposed genre passes a composed filter",
         [](auto& f) { f.genreFilter = QString::fromStdString("CAF" + kComposedE); }, {"c"}},
        {"genre filter is the whole text", [](auto& f) { f.genreFilter = "Synth"; }, {}},
        {"album filter ignores case", [](auto& f) { f.albumFilter = "ROADS"; }, {"a", "d"}},
        {"lossless only", [](auto& f) { f.losslessOnly = true; }, {"d"}},
        {"every step must pass",
         [](auto& f) {
             // The three conditions narrow in turn. The letter "a" occurs in the title, artist,
             // album or genre of all five tracks, the genre leaves "a" and "d", and of those only
             // "d" is lossless. Dropping the genre step would go unnoticed here, but dropping the
             // lossless step would let "a" through.
             f.searchText = "a";
             f.genreFilter = "synthwave";
             f.losslessOnly = true;
         },
         {"d"}},
    };
    for (const Case& c : cases) {
        // A fresh filter for each row, so that a setting made by one case cannot narrow the next.
        CatalogueFilter f;
        c.set(f);
        EXPECT_EQ(ids(filteredTracks(tracks, f, clockAt())), c.want) << c.name;
    }
}

// Each row states the moment and the expected cutoff in UTC, while the zone decides what a day,
// week or month back means. The cutoff is checked twice: as a value from dateCutoff, and by its
// effect on tracks placed around it.
TEST(CatalogueModel, DateWindowsCountBackFromTheMoment) {
    // The constructor takes the offset in seconds, hence hours times 3600. A fixed offset has no
    // clock changes, which keeps the two "today" rows about midnight alone.
    const QTimeZone plus12(12 * 3600);
    const QTimeZone berlin("Europe/Berlin");
    // The named zone depends on the time zone data available to Qt. Stopping here reports that
    // data as absent, where going on would show up as a puzzling wrong cutoff.
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        const char* name;
        CatalogueDateRange range;
        QDateTime now;
        QTimeZone zone;
        QDateTime cutoff;
    };
    const auto utc = [](int y, int m, int d, int h = 12, int min = 0, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::utc());
    };
    // Worked through: a month back from 31 March has no 31st to land on, so it becomes the last
    // day of February. At 05:00 UTC the zone twelve hours east reads 17:00 on 10 March, whose
    // midnight is 12:00 UTC on 9 March; at 13:00 UTC it already reads 01:00 on 11 March, so the
    // cutoff is a day later.
    const std::vector<Case> cases = {
        {"this month on 31 March", CatalogueDateRange::thisMonth, utc(2023, 3, 31), QTimeZone::utc(),
         utc(2023, 2, 28)},
        {"this month on 31 March of a leap year", CatalogueDateRange::thisMonth, utc(2024, 3, 31),
         QTimeZone::utc(), utc(2024, 2, 29)},
        {"this week", CatalogueDateRange::thisWeek, utc(2024, 3, 10, 5), QTimeZone::utc(),
         utc(2024, 3, 3, 5)},
        {"today, twelve hours east of UTC", CatalogueDateRange::today, utc(2024, 3, 10, 5), plus12,
         utc(2024, 3, 9, 12)},
        {"today, twelve hours east, past local midnight", CatalogueDateRange::today,
         utc(2024, 3, 10, 13), plus12, utc(2024, 3, 10, 12)},
        // Over the change to summer time the wall time stays 12:00.
        {"this week across a clock change", CatalogueDateRange::thisWeek, utc(2024, 4, 2, 10),
         berlin, utc(2024, 3, 26, 11)},
    };
    for (const Case& c : cases) {
        // The result is optional because one range has no cutoff. The check that follows is fatal,
        // since the lines after it dereference the value.
        const auto cut = dateCutoff(c.range, c.now, c.zone);
        ASSERT_TRUE(cut.has_value()) << c.name;
        EXPECT_EQ(cut->toUTC(), c.cutoff) << c.name << ": " << cut->toString(Qt::ISODate).toStdString();
        // At the cutoff passes, a second before does not; the future and no date as said.
        const std::vector<CatalogueTrack> tracks = {
            Mk("at").at(c.cutoff), Mk("before").at(c.cutoff.addSecs(-1)),
            Mk("future").at(c.now.addYears(1)), Mk("undated")};
        CatalogueFilter f;
        f.dateRangeFilter = c.range;
        EXPECT_EQ(ids(filteredTracks(tracks, f, clockAt(c.now, c.zone))), (Ids{"at", "future"}))
            << c.name;
        // With no window in force the missing date stops mattering, so all four tracks return, the
        // undated one included.
        f.dateRangeFilter = CatalogueDateRange::allTime;
        EXPECT_EQ(filteredTracks(tracks, f, clockAt(c.now, c.zone)).size(), 4u) << c.name;
    }
    EXPECT_FALSE(dateCutoff(CatalogueDateRange::allTime, kNoon, QTimeZone::utc()).has_value());
}

// Each order is checked against tracks that tie on its key, because an unstable sort could swap
// those between runs. Ids starting with "u" mark the two tracks without a date.
TEST(CatalogueModel, EveryOrderIsStable) {
    // d1 is the earlier date and d2 the later, so newest first begins with the d2 tracks "b" and
    // "d", and oldest first with the d1 tracks "a" and "c".
    const QDateTime d1 = kNoon.addDays(-3), d2 = kNoon.addDays(-1);
    const std::vector<CatalogueTrack> tracks = {
        Mk("u1").title("beta").album("Zed").plays(5),
        Mk("a").title("Beta").album("alpha").plays(9).at(d1),
        Mk("b").title("alpha").album("Alpha").plays(5).at(d2),
        Mk("u2").title("").album("").plays(9),
        Mk("c").title("BETA").album("").plays(5).at(d1),
        Mk("d").title("\xC3\xA9t\xC3\xA9").album("Zed").plays(1).at(d2),
    };
    struct Case {
        CatalogueSortOrder order;
        Ids want;
    };
    // Ties can be read off the rows above. For plays, "a" and "u2" share 9, then "u1", "b" and "c"
    // share 5, and "d" has 1; inside each group the order is that of the store. For album, "Alpha"
    // and "alpha" count as one name, so "b" precedes "a" by title although "a" comes first in the
    // store.
    const std::vector<Case> cases = {
        // Equal dates keep store order; undated after every dated, in store order.
        {CatalogueSortOrder::publishDate, {"b", "d", "a", "c", "u1", "u2"}},
        {CatalogueSortOrder::publishDateAsc, {"a", "c", "b", "d", "u1", "u2"}},
        // An empty title first; "Beta", "beta", "BETA" keep store order; é among the e's.
        {CatalogueSortOrder::title, {"u2", "b", "u1", "a", "c", "d"}},
        {CatalogueSortOrder::playCount, {"a", "u2", "u1", "b", "c", "d"}},
        // No album first (by title), then albums by name ("alpha" = "Alpha"), each by title.
        {CatalogueSortOrder::album, {"u2", "c", "b", "a", "u1", "d"}},
    };
    for (const Case& c : cases) {
        CatalogueFilter f;
        f.catalogueSortOrder = c.order;
        EXPECT_EQ(ids(sortedFilteredTracks(tracks, f, clockAt())), c.want)
            << rawValue(c.order).toStdString();
    }
}

// A section is keyed by profile id when the track has one, otherwise by the artist text. The same
// artist name therefore yields two sections here, and a track with neither falls into a section
// with an empty key.
TEST(CatalogueModel, ArtistSectionsWithAlbumsAndVariations) {
    const std::vector<ArtistProfile> profiles = {{"p1", "Ada (profile)", {}, {}}};
    const std::vector<CatalogueTrack> tracks = {
        // Ada by profile: two roots in "Roads", one in a literal "Singles", one without album.
        Mk("r1").title("A").artist("Ada").album("Roads").profile("p1"),
        Mk("r2").title("B").artist("Ada").album("Roads").profile("p1"),
        Mk("s1").title("C").artist("Ada").album("Singles").profile("p1"),
        Mk("n1").title("D").artist("Ada").profile("p1"),
        // Variations: two of r1 (attached), one of a variation, one of a track elsewhere.
        Mk("v1").title("E").artist("Ada").album("Roads").profile("p1").parent("r1"),
        Mk("v2").title("F").artist("Ada").album("Other").profile("p1").parent("r1"),
        Mk("vv").title("G").artist("Ada").album("Roads").profile("p1").parent("v1"),
        Mk("vx").title("H").artist("Ada").album("Roads").profile("p1").parent("x1"),
        // Ada by text only: a section of its own with the same name as text.
        Mk("t1").title("I").artist("Ada").album("Caf" + kComposedE),
        Mk("t2").title("J").artist("Ada").album("Caf" + kDecomposedE),
        // Neither a profile nor an artist.
        Mk("x1").title("K"),
    };
    CatalogueFilter f;
    // The titles run from A to K in store order, so this sort keeps the rows as written, and each
    // expected list below follows the order of the table.
    f.catalogueSortOrder = CatalogueSortOrder::title;
    const auto sections = catalogueSections(tracks, profiles, f, clockAt());
    // Sections come by falling track count: eight tracks with the profile, two with only the
    // artist text, one with neither. The check is fatal because the three are indexed below.
    ASSERT_EQ(sections.size(), 3u);

    const CatalogueSection& ada = sections[0];
    EXPECT_EQ(ada.id, "p1");
    EXPECT_EQ(ada.artistName, "Ada (profile)");
    EXPECT_EQ(ada.trackCount, 8) << "every variation counted";
    std::vector<std::string> names, groupIds;
    int listed = 0;
    for (const AlbumGroup& g : ada.albums) {
        names.push_back(g.name);
        groupIds.push_back(g.id);
        // Adds up the tracks the groups list themselves: four in "Roads" and one in each of the
        // other two, six in all. The two variations attached to "r1" make up the difference to the
        // track count of eight.
        listed += int(g.tracks.size());
    }
    // An attached variation's own album ("Other") makes no group; a literal "Singles"
    // and no album read alike but are two groups.
    EXPECT_EQ(names, (std::vector<std::string>{"Roads", "Singles", "Singles"}));
    // A group id joins the section id and the album text. Tracks without an album get the ending
    // "uncategorized" in place of the display name, which keeps the two groups that both read
    // "Singles" distinct.
    EXPECT_EQ(groupIds, (std::vector<std::string>{"p1-Roads", "p1-Singles", "p1-uncategorized"}));
    EXPECT_EQ(listed, 6) << "attached variations are not album tracks";
    // Roads: roots first, then its detached variations (of a variation, of another section).
    EXPECT_EQ(ids(ada.albums[0].tracks), (Ids{"r1", "r2", "vv", "vx"}));
    for (const AlbumGroup& g : ada.albums) {
        ASSERT_EQ(g.variations, ada.albums[0].variations) << g.id << ": every group shares the map";
        // Only "r1" has an entry. "v1" is the parent of "vv", but being a variation itself it gets
        // none, and "x1" belongs to another section; that is why "vv" and "vx" appear as ordinary
        // tracks in "Roads".
        ASSERT_EQ(g.variations->size(), 1u) << g.id;
        EXPECT_EQ(ids(*g.variationsOf("r1")), (Ids{"v1", "v2"})) << g.id;
    }
    // The count covers a group's tracks and the variations attached to them: four plus the two of
    // "r1" is six. The next group shares the same map yet counts one, because its only track,
    // "s1", has no variations.
    EXPECT_EQ(ada.albums[0].listedCount(), 6);
    EXPECT_EQ(ada.albums[1].listedCount(), 1);

    const CatalogueSection& byText = sections[1];
    EXPECT_EQ(byText.id, "Ada");
    EXPECT_EQ(byText.artistName, "Ada");
    ASSERT_EQ(byText.albums.size(), 1u) << "composed and decomposed album texts are one album";
    EXPECT_EQ(ids(byText.albums[0].tracks), (Ids{"t1", "t2"}));

    const CatalogueSection& nobody = sections[2];
    EXPECT_EQ(nobody.id, "");
    EXPECT_EQ(nobody.artistName, "");
    ASSERT_EQ(nobody.albums.size(), 1u);
    // The id keeps the usual pattern with an empty section key in front, which is why it begins
    // with the hyphen.
    EXPECT_EQ(nobody.albums[0].id, "-uncategorized");
}

// Both tracks carry the profile id "p9", but the list of profiles passed in is empty, so the
// section has no profile name to use and takes the artist text of the track that the current order
// puts first.
TEST(CatalogueModel, ASectionNamesItselfAfterItsFirstSortedTrackWithoutAProfile) {
    const std::vector<CatalogueTrack> tracks = {
        Mk("a").title("Zulu").artist("First Name").profile("p9").plays(1),
        Mk("b").title("Alpha").artist("Second Name").profile("p9").plays(2),
    };
    CatalogueFilter f;
    f.catalogueSortOrder = CatalogueSortOrder::title;
    // By title, "Alpha" precedes "Zulu", so track "b" gives the name. By date neither track has
    // one, the store order stands, and "a" gives it.
    EXPECT_EQ(catalogueSections(tracks, {}, f, clockAt())[0].artistName, "Second Name");
    f.catalogueSortOrder = CatalogueSortOrder::publishDate;
    EXPECT_EQ(catalogueSections(tracks, {}, f, clockAt())[0].artistName, "First Name");
    // A variation whose parent the filter hides is listed like a root track.
    const std::vector<CatalogueTrack> family = {
        Mk("p").title("Parent").artist("Ada").genre("Rock"),
        Mk("v").title("Variation").artist("Ada").genre("Pop").parent("p"),
    };
    // The filter runs before the grouping, so the parent "p" with the genre "Rock" is already gone
    // when variations look for theirs. "v" has nothing to attach to and must still be shown; the
    // map exists but is empty.
    f.genreFilter = "pop";
    const auto s = catalogueSections(family, {}, f, clockAt());
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(ids(s[0].albums[0].tracks), (Ids{"v"}));
    EXPECT_TRUE(s[0].albums[0].variations->empty());
}

// "Two" leads with two tracks although it appears second in the store. The other four sections
// hold one track each and follow in the order in which their first track appears.
TEST(CatalogueModel, SectionsOrderByCountAndTiesKeepFirstAppearance) {
    const std::vector<CatalogueTrack> tracks = {
        Mk("1").artist("One"), Mk("2").artist("Two"), Mk("3").artist("Two"),
        Mk("4").artist("Three"), Mk("5").artist("four"), Mk("6").artist("Four"),
    };
    std::vector<std::string> order;
    for (const auto& s : catalogueSections(tracks, {}, {}, clockAt()))
        order.push_back(s.id);
    // "four" and "Four" are two sections (keys compare exactly).
    EXPECT_EQ(order, (std::vector<std::string>{"Two", "One", "Three", "four", "Four"}));
}

TEST(CatalogueModel, AlbumsAcrossArtists) {
    const std::vector<CatalogueTrack> tracks = {
        Mk("a").album("beta").artist("X"), Mk("b").album(""), Mk("c").album("Alpha").artist("Y"),
        Mk("d").album("beta").artist("Z").parent("a"), Mk("e").album("Caf" + kDecomposedE),
        Mk("f").album("Caf" + kComposedE),
    };
    CatalogueFilter f;
    const auto sorted = sortedFilteredTracks(tracks, f, clockAt());
    // Unlike artist sections, this grouping does not attach variations: "d" names "a" as its
    // parent and is still listed beside it under "beta". Each group keeps the order of the sorted
    // list it is given.
    const auto groups = groupTracksByAlbum(sorted, kEnglish);
    std::vector<std::pair<std::string, Ids>> got;
    for (const auto& g : groups)
        got.push_back({g.name, ids(g.tracks)});
    // Groups are ordered by name regardless of case, with the tracks without an album last. A
    // merged group takes the spelling of its first track, here the decomposed form of "e", and the
    // group without an album keeps an empty name instead of reading "Singles".
    const std::vector<std::pair<std::string, Ids>> want = {
        {"Alpha", {"c"}}, {"beta", {"a", "d"}}, {"Caf" + kDecomposedE, {"e", "f"}}, {"", {"b"}}};
    EXPECT_EQ(got, want);
}

// The two lists treat spelling differently. Genres that differ in case stay separate choices, with
// ties in store order, so "rock" from "a" precedes "Rock" from "b". Albums that differ only in how
// the accent is encoded become one choice, spelled as first met. Exact repeats and empty texts are
// dropped from both.
TEST(CatalogueModel, ChoicesIgnoreEveryFilter) {
    const std::vector<CatalogueTrack> tracks = {
        Mk("a").genre("rock").album("Zed"), Mk("b").genre("Rock").album(""),
        Mk("c").genre("").album("alpha"), Mk("d").genre("rock").album("Zed"),
        Mk("e").genre("Ambient").album("Caf" + kComposedE),
        Mk("f").genre("ambient").album("Caf" + kDecomposedE),
    };
    EXPECT_EQ(availableGenres(tracks, kEnglish),
              (std::vector<std::string>{"Ambient", "ambient", "rock", "Rock"}));
    EXPECT_EQ(availableAlbums(tracks, kEnglish),
              (std::vector<std::string>{"alpha", "Caf" + kComposedE, "Zed"}));
}

TEST(CatalogueModel, PickerTextsReadBackExactly) {
    // Walking over allCases means that a newly added value is tested for its way back from text
    // without a change here. The literal lists further down then fix the wording and the order.
    for (CatalogueSortOrder v : allCases<CatalogueSortOrder>())
        EXPECT_EQ(fromRawValue<CatalogueSortOrder>(rawValue(v)), v);
    for (CatalogueViewMode v : allCases<CatalogueViewMode>())
        EXPECT_EQ(fromRawValue<CatalogueViewMode>(rawValue(v)), v);
    for (CatalogueDateRange v : allCases<CatalogueDateRange>())
        EXPECT_EQ(fromRawValue<CatalogueDateRange>(rawValue(v)), v);
    QStringList sorts, modes, ranges, symbols;
    for (auto v : allCases<CatalogueSortOrder>()) sorts << rawValue(v);
    for (auto v : allCases<CatalogueViewMode>()) modes << rawValue(v), symbols << symbolName(v);
    for (auto v : allCases<CatalogueDateRange>()) ranges << rawValue(v);
    EXPECT_EQ(sorts, (QStringList{"Date", "Oldest", "Title", "Plays", "Album"}));
    EXPECT_EQ(modes, (QStringList{"List", "Grid", "Album", "Stats"}));
    EXPECT_EQ(symbols, (QStringList{"list.bullet", "square.grid.2x2", "opticaldisc", "chart.bar"}));
    EXPECT_EQ(ranges, (QStringList{"All Time", "This Month", "This Week", "Today"}));
    // Reading back is an exact match: another case, a leading space or an empty text gives no
    // value, and no default is put in its place.
    for (const char* other : {"date", "list", "all time", " Today", ""}) {
        EXPECT_FALSE(fromRawValue<CatalogueSortOrder>(other).has_value()) << other;
        EXPECT_FALSE(fromRawValue<CatalogueViewMode>(other).has_value()) << other;
        EXPECT_FALSE(fromRawValue<CatalogueDateRange>(other).has_value()) << other;
    }
}

TEST(CatalogueModel, PageLinks) {
    const QString base = "https://site.example";
    struct Case {
        const char* name;
        std::string pageUrl, slug;
        QString link;
        bool opens;
    };
    // The page address wins whenever it is not empty, and is handed back unchanged even if it is
    // no usable address. Otherwise the link is the base, "/track/" and the slug, so an empty slug
    // leaves a link that ends in the slash.
    const std::vector<Case> cases = {
        {"the page address", "https://site.example/t/night", "night",
         "https://site.example/t/night", true},
        {"no page address: the slug", "", "abc", "https://site.example/track/abc", true},
        {"neither", "", "", "https://site.example/track/", true},
        {"not an address", "not a url at all", "abc", "not a url at all", false},
        {"a local file", "file:///etc/passwd", "", "file:///etc/passwd", false},
        {"another scheme", "velkorstudio://auth/callback?code=1", "", "velkorstudio://auth/callback?code=1",
         false},
        {"plain http", "http://site.example/t/x", "", "http://site.example/t/x", true},
    };
    for (const Case& c : cases) {
        CatalogueTrack t;
        t.pageUrl = c.pageUrl;
        t.trackSlug = c.slug;
        const QString link = trackPageLink(t, base);
        EXPECT_EQ(link, c.link) << c.name;
        // Building the link and deciding whether it may be opened are separate steps. Only http
        // and https links yield a URL here; a text without a scheme, a file address and an
        // application's own scheme yield none.
        const auto url = openablePageLink(link);
        EXPECT_EQ(url.has_value(), c.opens) << c.name;
        if (url) EXPECT_EQ(url->toString(), c.link) << c.name;
    }
}

// The same three tracks are sorted under two locales in one process, to show that the result
// depends on the locale passed in and not on the one used before it.
TEST(CatalogueModel, EachLocaleOrdersByItsOwnCollation) {
    const std::vector<CatalogueTrack> tracks = {Mk("1").title("b"), Mk("2").title("B"),
                                                Mk("3").title("a")};
    const TrackRefs all = filteredTracks(tracks, {}, clockAt());
    // The C locale orders by code point; asked first, it must not answer for English after.
    EXPECT_EQ(ids(sortedTracks(all, CatalogueSortOrder::title, QLocale::c())),
              (Ids{"2", "3", "1"}));
    // English puts "a" first and treats "b" and "B" as equal, so "1" and "2" keep store order. By
    // code point, the capital B precedes both small letters, which gives the other result above.
    EXPECT_EQ(ids(sortedTracks(all, CatalogueSortOrder::title, kEnglish)), (Ids{"3", "1", "2"}));
}
