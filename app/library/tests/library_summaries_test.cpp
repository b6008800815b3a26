/*
 * The tests load tracks into a library store through a QueryRig and compare the store's artist and
 * album lists, counts, groups and view models with expected values. The first test is a table of
 * record sets, and after each one it also rebuilds the artist groups from the per-name calls and
 * expects getArtistGroups to agree. The rest cover how BPMs become whole-number ranges, when a
 * picture counts as present, equality and hashing of the view models, and the text order behind
 * the sorted names. A rig's records must be in place before its store is queried.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <limits>

#include "library_query_rig.hpp"
#include "velkor/library/summaries.hpp"
#include "velkor/library/text_order.hpp"

namespace summaries_test {

using namespace library_query_rig;
using Names = std::vector<std::string>;

// Takes the track by value, so it can wrap rec(...) inside a table and be nested with lasting.
// Passing std::nullopt gives a track without a BPM.
Track withBpm(Track t, std::optional<double> bpm) {
    t.bpm = bpm;
    return t;
}

Track lasting(Track t, double seconds) {
    t.duration = seconds;
    return t;
}

// The records are loaded before check runs. check receives the whole rig, not just the store, so a
// case can also set picture metadata.
struct SummaryCase {
    const char* name;
    std::vector<Track> tracks;
    std::function<void(QueryRig&)> check;
};

// The groups as the one-name calls give them, artist by artist.
std::vector<LibraryArtistGroup> groupsAskedOneByOne(const LibraryStore& store) {
    std::vector<LibraryArtistGroup> out;
    // Artists and albums are appended in the order the store lists them, so comparing the result
    // with getArtistGroups checks sorting as well as counts.
    for (const std::string& a : store.getAllArtists()) {
        // Counts of different groups can overlap: a track with an empty artist text is counted
        // under "" and again under Working Files, so the sum may exceed the number of tracks.
        LibraryArtistGroup g{a, store.getTracksCount(a), {}};
        for (const std::string& b : store.getAllAlbums(a))
            g.albums.emplace_back(b, store.getTracksCount(a, b));
        out.push_back(std::move(g));
    }
    return out;
}

TEST(ArtistAlbumSummaries, GroupsCountsAndSummaries) {
    const std::vector<SummaryCase> cases = {
        {"artists sorted, the ones without an artist under Working Files",
         {rec("a", "Nova"), rec("b", "Echo"), rec("c")},
         [](QueryRig& r) {
             EXPECT_EQ(r.store.getAllArtists(), (Names{"Echo", "Nova", "Working Files"}));
             EXPECT_EQ(r.store.getTracksCount("Working Files"), 1);
             EXPECT_EQ(r.store.getTracksCount("Nova"), 1);
         }},
        {"an empty artist text is a name of its own and also belongs to Working Files",
         {rec("a", ""), rec("b", ""), rec("c"), rec("d", "Nova")},
         [](QueryRig& r) {
             EXPECT_EQ(r.store.getAllArtists(), (Names{"", "Nova", "Working Files"}));
             EXPECT_EQ(r.store.getTracksCount(""), 2);
             // Tracks a and b have an empty artist and c has none, so all three fall under Working
             // Files, while the name "" matches only a and b.
             EXPECT_EQ(r.store.getTracksCount("Working Files"), 3);
             EXPECT_EQ(r.store.getArtistViewModel("").trackCount, 2);
         }},
        {"an artist really named Working Files joins the group",
         {lasting(rec("a", "Working Files"), 10), lasting(rec("b"), 20), rec("c", "Nova")},
         [](QueryRig& r) {
             // The real name and the fallback merge into one entry, not two. Its total is 10 + 20
             // = 30 seconds.
             EXPECT_EQ(r.store.getAllArtists(), (Names{"Nova", "Working Files"}));
             EXPECT_EQ(r.store.getTracksCount("Working Files"), 2);
             const ArtistViewModel m = r.store.getArtistViewModel("Working Files");
             EXPECT_EQ(m.trackCount, 2);
             EXPECT_EQ(m.totalDuration, 30);
         }},
        {"albums of no artist cover the library; an unknown artist has none",
         {rec("a", "Nova", "Live"), rec("b", "Echo", "Demos"), rec("c")},
         [](QueryRig& r) {
             // std::nullopt means no artist filter, so Echo's Demos appears beside Nova's Live,
             // and c, which has no album, adds Unsorted. An unknown artist gives an empty list,
             // without even Unsorted.
             EXPECT_EQ(r.store.getAllAlbums(std::nullopt), (Names{"Demos", "Live", "Unsorted"}));
             EXPECT_EQ(r.store.getAllAlbums("Nova"), (Names{"Live"}));
             EXPECT_EQ(r.store.getAllAlbums("Ghost"), Names{});
             EXPECT_EQ(r.store.getArtistViewModel("Ghost").albumCount, 0);
         }},
        {"albums Live, none and empty: the empty name, Live, Unsorted",
         {rec("a", "Nova", "Live"), rec("b", "Nova"), rec("c", "Nova", ""),
          rec("d", "Echo", "Other")},
         [](QueryRig& r) {
             EXPECT_EQ(r.store.getAllAlbums("Nova"), (Names{"", "Live", "Unsorted"}));
             EXPECT_EQ(r.store.getArtistViewModel("Nova").albumCount, 3);
             // Unsorted takes b, which has no album, and c, whose album is empty. The name ""
             // takes only c.
             EXPECT_EQ(r.store.getTracksCount("Nova", "Unsorted"), 2);
             EXPECT_EQ(r.store.getTracksCount("Nova", ""), 1);
             EXPECT_EQ(r.store.getTracksCount("Nova", "Live"), 1);
             // Artist and album must both match: Live exists, but only under Nova.
             EXPECT_EQ(r.store.getTracksCount("Echo", "Live"), 0);
         }},
        {"BPMs 120.9, 98 and none: 98 to 120",
         {withBpm(rec("a", "Nova", "X"), 120.9), withBpm(rec("b", "Nova", "X"), 98),
          rec("c", "Nova", "X"), rec("d", "Echo")},
         [](QueryRig& r) {
             // 120.9 is cut to 120, not rounded to 121. Track c has no BPM and is skipped;
             // counting it as zero would pull the lower end down to 0.
             EXPECT_EQ(r.store.getArtistViewModel("Nova").bpmRange, (BpmRange{98, 120}));
             EXPECT_EQ(r.store.getAlbumViewModel("Nova", "X").bpmRange, (BpmRange{98, 120}));
             EXPECT_EQ(r.store.getArtistViewModel("Echo").bpmRange, std::nullopt);
         }},
        {"a name without records: zeros, no range, the photo of its entry",
         {rec("a", "Nova")},
         [](QueryRig& r) {
             // Picture entries are looked up by name, independently of the records, so Ghost has a
             // photo with no tracks, and Nova has a track but no photo.
             r.setMetadata({{"Ghost", "artist-ghost.jpg"}}, {{"Ghost", "Live", "album-gl.jpg"}});
             EXPECT_EQ(r.store.getArtistViewModel("Ghost"),
                       (ArtistViewModel{"Ghost", 0, 0, 0, std::nullopt, "artist-ghost.jpg"}));
             EXPECT_EQ(r.store.getAlbumViewModel("Ghost", "Live"),
                       (AlbumViewModel{"Ghost", "Live", 0, 0, std::nullopt, "album-gl.jpg"}));
             EXPECT_EQ(r.store.getArtistViewModel("Nova").photoFileName, std::nullopt);
         }},
        {"Working Files and Unsorted cover the records with neither",
         {lasting(rec("a"), 5), lasting(rec("b", ""), 7), rec("c", std::nullopt, "Live"),
          rec("d", "Nova"), lasting(withBpm(rec("e", std::nullopt, ""), 90), 11)},
         [](QueryRig& r) {
             // Tracks a, b and e qualify: 5 + 7 + 11 = 23 seconds, with e's 90 as both ends of the
             // range. Track c drops out for its album Live and d for its artist Nova.
             const AlbumViewModel m = r.store.getAlbumViewModel("Working Files", "Unsorted");
             EXPECT_EQ(m, (AlbumViewModel{"Working Files", "Unsorted", 3, 23, BpmRange{90, 90},
                                          std::nullopt}));
             EXPECT_EQ(m.id(), "Working Files|Unsorted");
             EXPECT_EQ(r.store.getTracksCount("Working Files", "Unsorted"), 3);
             EXPECT_EQ(r.store.getAllAlbums("Working Files"), (Names{"", "Live", "Unsorted"}));
         }},
        {"a full artist summary",
         {lasting(withBpm(rec("a", "Nova", "Live"), 100.5), 61.5),
          lasting(withBpm(rec("b", "Nova"), 140), 30), rec("c", "Echo", "Live")},
         [](QueryRig& r) {
             r.setMetadata({{"Nova", "artist-nova.jpg"}}, {});
             // The track without an album still adds Unsorted to the album count, hence 2. The
             // duration is 61.5 + 30 = 91.5, and 100.5 is cut to 100.
             EXPECT_EQ(r.store.getArtistViewModel("Nova"),
                       (ArtistViewModel{"Nova", 2, 2, 91.5, BpmRange{100, 140}, "artist-nova.jpg"}));
             EXPECT_EQ(r.store.getAlbumViewModel("Nova", "Live").trackCount, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per case keeps the records and metadata of one case out of the next.
        QueryRig rig;
        rig.setTracks(c.tracks);
        c.check(rig);
        // The one walk groups every case's records as the calls per name do.
        EXPECT_EQ(rig.store.getArtistGroups(), groupsAskedOneByOne(rig.store));
    }
}

TEST(ArtistAlbumSummaries, BpmsWithoutAWholeNumberAreLeftOut) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The largest double below 2^63, so it still fits std::int64_t. 2^63 itself does not, and
    // converting it would be undefined behaviour. At the other end -2^63 is exactly the smallest
    // std::int64_t and must be kept.
    const double below2To63 = std::nextafter(9223372036854775808.0, 0.0);
    struct Case {
        std::vector<std::optional<double>> bpms;
        std::optional<BpmRange> range;
    };
    // NaN, infinities and values outside the std::int64_t range are skipped one by one, so 80
    // survives beside 1e300. Fractions are cut toward zero: -0.5 gives 0 and -2.7 gives -2, where
    // rounding down would give -1 and -3.
    const std::vector<Case> cases = {
        {{120.9, 98, std::nullopt}, BpmRange{98, 120}},
        {{std::nullopt, std::nullopt}, std::nullopt},
        {{nan, 100}, BpmRange{100, 100}},
        {{inf, -inf, nan}, std::nullopt},
        {{9223372036854775808.0, 1e300, -1e300, 80}, BpmRange{80, 80}},
        {{below2To63, -9223372036854775808.0},
         BpmRange{std::numeric_limits<std::int64_t>::min(), std::int64_t(below2To63)}},
        {{-0.5, 3.99}, BpmRange{0, 3}},
        {{-2.7}, BpmRange{-2, -2}},
    };
    for (const auto& c : cases) {
        QueryRig rig;
        std::vector<Track> tracks;
        for (const auto& b : c.bpms)
            tracks.push_back(withBpm(rec("t" + std::to_string(tracks.size()), "Nova", "X"), b));
        // Not finite values cannot be written to "library.json": the records go in directly.
        for (auto it = tracks.rbegin(); it != tracks.rend(); ++it)
            rig.store.addTrack(*it);
        // Tracks are added last to first, so this holds only if addTrack puts each new track at
        // the front. It confirms that the store has the table's order before anything is
        // summarised.
        ASSERT_EQ(titlesOf(rig.store.tracks()), titlesOf(tracks));
        SCOPED_TRACE(::testing::PrintToString(c.bpms));
        EXPECT_EQ(rig.store.getArtistViewModel("Nova").bpmRange, c.range);
        EXPECT_EQ(rig.store.getAlbumViewModel("Nova", "X").bpmRange, c.range);
        // A track whose BPM is left out of the range still counts as a track.
        EXPECT_EQ(rig.store.getArtistViewModel("Nova").trackCount, std::int64_t(c.bpms.size()));
    }
}

TEST(ArtistAlbumSummaries, PicturesAreAskedOfTheArtworkFolderAtEachCall) {
    QueryRig rig;
    rig.setTracks({rec("a", "Nova", "Live")});
    rig.setMetadata({{"Nova", "artist-1.jpg"}}, {{"Nova", "Live", "album-1.jpg"}});
    // Both models are fetched once, before the files exist, and reused below. Their answers must
    // follow the folder's current content, so a result stored inside the model would fail here.
    const ArtistViewModel artist = rig.store.getArtistViewModel("Nova");
    const AlbumViewModel album = rig.store.getAlbumViewModel("Nova", "Live");
    EXPECT_FALSE(artist.hasCustomPhoto(rig.files));
    EXPECT_FALSE(album.hasCustomArtwork(rig.files));

    const QString photo = rig.files.artworkDirectory() + "/artist-1.jpg";
    const QString cover = rig.files.artworkDirectory() + "/album-1.jpg";
    // The content is plain text, not an image: the presence of the file is enough for the answer.
    writeRigFile(photo, "jpeg");
    writeRigFile(cover, "jpeg");
    EXPECT_TRUE(artist.hasCustomPhoto(rig.files));
    EXPECT_TRUE(album.hasCustomArtwork(rig.files));

    ASSERT_TRUE(QFile::remove(photo));
    ASSERT_TRUE(QFile::remove(cover));
    EXPECT_FALSE(artist.hasCustomPhoto(rig.files));
    EXPECT_FALSE(album.hasCustomArtwork(rig.files));

    // No entry, or an entry naming the folder itself, is no picture.
    EXPECT_FALSE(rig.store.getArtistViewModel("Echo").hasCustomPhoto(rig.files));
    ArtistViewModel folder = artist;
    folder.photoFileName = "";
    EXPECT_FALSE(folder.hasCustomPhoto(rig.files));
}

TEST(ArtistAlbumSummaries, EqualityAndHashCoverEveryField) {
    const ArtistViewModel base{"Nova", 2, 1, 0.0, BpmRange{90, 120}, "p.jpg"};
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken over the raw bits would
    // break the rule that equal values hash alike.
    ArtistViewModel negativeZero = base;
    negativeZero.totalDuration = -0.0;
    EXPECT_EQ(base, negativeZero);
    EXPECT_EQ(qHash(base), qHash(negativeZero));
    EXPECT_EQ(qHash(base, 7), qHash(ArtistViewModel(base), 7));

    // Each change touches one field of a fresh copy of base. The swapped range 120 to 90 catches a
    // hash that ignores which end is which, and the last two changes keep an absent photo name
    // apart from an empty one.
    std::vector<std::function<void(ArtistViewModel&)>> changes = {
        [](ArtistViewModel& m) { m.name = "Echo"; },
        [](ArtistViewModel& m) { m.trackCount = 3; },
        [](ArtistViewModel& m) { m.albumCount = 2; },
        [](ArtistViewModel& m) { m.totalDuration = 1; },
        [](ArtistViewModel& m) { m.bpmRange = BpmRange{120, 90}; },
        [](ArtistViewModel& m) { m.bpmRange = std::nullopt; },
        [](ArtistViewModel& m) { m.photoFileName = std::nullopt; },
        [](ArtistViewModel& m) { m.photoFileName = ""; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ArtistViewModel m = base;
        changes[i](m);
        EXPECT_NE(m, base) << i;
        // Unequal values may legally share a hash, so this asks for more than the hash contract
        // does. A change to the hash or to these sample values could cause a collision here
        // without breaking equality.
        EXPECT_NE(qHash(m), qHash(base)) << i;
    }
    // An absent range is not the range 0 to 0, for equality and the hash alike.
    ArtistViewModel none = base, zero = base;
    none.bpmRange = std::nullopt;
    zero.bpmRange = BpmRange{0, 0};
    EXPECT_NE(none, zero);
    EXPECT_NE(qHash(none), qHash(zero));

    const AlbumViewModel album{"Nova", "Live", 1, 0.0, std::nullopt, std::nullopt};
    AlbumViewModel albumZero = album;
    albumZero.totalDuration = -0.0;
    EXPECT_EQ(album, albumZero);
    EXPECT_EQ(qHash(album), qHash(albumZero));
    // The two names are two fields, not one joined text.
    const AlbumViewModel moved{"Nova|Live", "", 1, 0.0, std::nullopt, std::nullopt};
    EXPECT_NE(moved, album);
    EXPECT_NE(qHash(moved), qHash(album));
    AlbumViewModel art = album;
    art.artworkFileName = "";
    EXPECT_NE(art, album);
    EXPECT_NE(qHash(art), qHash(album));
}

TEST(PlainTextOrder, CodePointsAfterComposition) {
    const std::string composed = "\u00e9", decomposed = "e\u0301";
    // Case is not folded: Z is U+005A and a is U+0061, so capitals come first.
    EXPECT_LT(comparePlainText("Zed", "apple"), 0);
    EXPECT_EQ(comparePlainText(composed, decomposed), 0);
    EXPECT_EQ(plainTextSortKey(decomposed), composed);
    EXPECT_LT(comparePlainText("e", decomposed), 0);
    // Composed, the right side is U+00E9, which follows f at U+0066. Compared without composition
    // it would start with a plain e and sort before f.
    EXPECT_LT(comparePlainText("f", decomposed), 0);
    // Above U+FFFF after U+FFEE, which a comparison of UTF-16 units would reverse.
    EXPECT_LT(comparePlainText("\uffee", "\U0001d49c"), 0);

    QueryRig rig;
    // The two spellings tie in the sort, and the expected list has the decomposed one first, which
    // agrees with both their order here and their byte order.
    rig.setTracks({rec("1", "apple"), rec("2", "\U0001d49c"), rec("3", "Zed"), rec("4", "\uffee"),
                   rec("5", decomposed), rec("6", composed), rec("7", "f")});
    // The two spellings of é are two names (their records differ) that sort alike.
    EXPECT_EQ(rig.store.getAllArtists(),
              (Names{"Zed", "apple", "f", decomposed, composed, "\uffee", "\U0001d49c"}));
    // Composition affects only the order. Counting matches the exact spelling, so the result is 1,
    // not 2.
    EXPECT_EQ(rig.store.getTracksCount(composed), 1);
}

}  // namespace summaries_test
