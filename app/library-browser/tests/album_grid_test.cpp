// The grid mode: grouping and order, the cell texts, the artwork sources in
// order over real files, the duration text, and the grid presenter's
// selection, hover, play and listed rows over the real store, player and queue.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

#include "browser_rig.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/view/artwork_image_view.hpp"
#include "velkor/library_browser/album_cell_artwork.hpp"
#include "velkor/library_browser/album_grid.hpp"
#include "velkor/library_browser/album_grid_presenter.hpp"
#include "velkor/library_browser/album_grid_rows.hpp"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>

namespace {

using namespace browser_rig;
namespace AlbumGrid = velkor::library_browser::AlbumGrid;
using velkor::library_browser::AlbumGridPresenter;
using velkor::library_browser::AlbumGridRows;

// The result points into the caller's vector, so that vector must outlive the result and must not
// grow while it is in use. The groups made from it hold the same pointers, so the tests below keep
// their tracks in a named vector.
std::vector<const Track*> grid_refs(const std::vector<Track>& ts) {
    std::vector<const Track*> out;
    for (const Track& t : ts) out.push_back(&t);
    return out;
}

QString grid_single_key(const Track& t) {
    // The expected key is written out by hand, so a change of format in the grid shows up here.
    // The leading null character keeps a single's key apart from an album whose text happens to
    // start with "__single__".
    return QChar(u'\0') + QStringLiteral("__single__") + t.id.toString(QUuid::WithoutBraces).toUpper();
}

TEST(AlbumGridGroups, GroupsAndOrdersAsTheCasesSay) {
    // Each case: tracks as (title, artist, album) in the tab's order; the
    // groups' keys, and the titles of each group, expected.
    struct In {
        const char* title;
        // For the album text, nullopt and "" are different inputs: a track without an album
        // becomes a group of its own, while "" is an album like the others and sorts first.
        std::optional<std::string> artist;
        std::optional<std::string> album;
    };
    struct Case {
        const char* name;
        std::vector<In> tracks;
        std::vector<std::vector<const char*>> groups;  // titles, in group order
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one album by two artists keeps the tab's order",
         {{"c", "Bo", "Blue"}, {"a", "Ann", "Blue"}, {"b", "Bo", "Blue"}},
         {{"c", "a", "b"}}},
        {"the empty album text sorts before every album",
         {{"x", "Ann", "Zed"}, {"y", "Ann", ""}, {"z", "Ann", "alpha"}},
         {{"y"}, {"z"}, {"x"}}},
        {"letter case makes two groups, next to each other",
         {{"1", "A", "Live"}, {"2", "A", "Mars"}, {"3", "A", "live"}, {"4", "A", "Apex"}},
         {{"4"}, {"1"}, {"3"}, {"2"}}},
        {"the other case first keeps grouping order too",
         {{"3", "A", "live"}, {"1", "A", "Live"}},
         {{"3"}, {"1"}}},
        {"singles follow every album, whatever their titles",
         {{"aaa single", "A", std::nullopt}, {"t", "A", "zzz"}},
         {{"t"}, {"aaa single"}}},
    };
    // The groups point at the tracks in this iteration's vector, so the titles are copied out as
    // strings before anything is compared.
    for (const Case& c : cases) {
        std::vector<Track> tracks;
        for (const In& i : c.tracks) tracks.push_back(song(i.title, i.artist, i.album));
        const auto groups = AlbumGrid::albumGroups(grid_refs(tracks));
        std::vector<std::vector<std::string>> got;
        for (const auto& g : groups) got.push_back(titles(g.tracks));
        std::vector<std::vector<std::string>> want;
        // The expected titles are turned into std::string, so the comparison is of text. Two const
        // char* would be compared by address.
        for (const auto& g : c.groups) want.emplace_back(g.begin(), g.end());
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(AlbumGridGroups, SinglesAreKeyedByThePrefixAndTheirIdAndOrderedByIt) {
    std::vector<Track> tracks;
    // Six singles go in before the one album track, so the album can come first in the result only
    // if the grouping puts it there.
    for (int i = 0; i < 6; ++i) tracks.push_back(song("s" + std::to_string(i)));
    tracks.push_back(song("album track", "A", "Rock"));
    const auto groups = AlbumGrid::albumGroups(grid_refs(tracks));
    // Six singles make six groups and the album one more. The assertion stops the test here,
    // because the lines below index the groups.
    ASSERT_EQ(groups.size(), 7u);
    EXPECT_EQ(groups[0].key, "Rock");
    std::vector<QString> singles;
    for (std::size_t i = 1; i < groups.size(); ++i) {
        ASSERT_EQ(groups[i].tracks.size(), 1u);
        EXPECT_EQ(groups[i].key, grid_single_key(*groups[i].tracks[0]));
        // The null character and the ten characters of "__single__" make 11. A UUID without braces
        // is 32 hex digits and 4 hyphens, which is 36.
        EXPECT_EQ(groups[i].key.size(), 11 + 36);
        EXPECT_TRUE(AlbumGrid::isSingleKey(groups[i].key));
        singles.push_back(groups[i].key);
    }
    // QString's own comparison goes by code unit, so this sort gives the plain order that the
    // groups' order has to match.
    auto sorted = singles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(singles, sorted);  // upper-case hex with hyphens: the collator's order is plain
    // The same visible text without the null character in front is an ordinary album name and must
    // not be taken for a single.
    EXPECT_FALSE(AlbumGrid::isSingleKey(QStringLiteral("__single__x")));
}

TEST(AlbumGridCells, TextsOfAlbumsAndSingles) {
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        // The four values are the name line, the artist line, the count line and whether the cell
        // is a single. The struct is compared whole, so a case cannot pass with one of them wrong.
        AlbumGrid::CellTexts want;
    };
    // An album takes its artist from its first track: Bo's track leads in the second case, so the
    // cell says "Bo" although Ann has a track there too. An empty album text stays empty on the
    // cell and gets no substitute, unlike a missing artist.
    const std::vector<Case> cases = {
        {"album of one", {song("t", "Ann", "Blue")}, {"Blue", "Ann", "1 track", false}},
        {"album of two, artist of the first",
         {song("t", "Bo", "Blue"), song("u", "Ann", "Blue")},
         {"Blue", "Bo", "2 tracks", false}},
        {"album without an artist", {song("t", std::nullopt, "Blue")},
         {"Blue", "Unknown Artist", "1 track", false}},
        {"empty album text", {song("t", "Ann", "")}, {"", "Ann", "1 track", false}},
        {"single: title, no count line", {song("My Song", "Ann")}, {"My Song", "Ann", "", true}},
        {"single without an artist", {song("Solo")}, {"Solo", "Unknown Artist", "", true}},
    };
    for (const Case& c : cases) {
        const auto groups = AlbumGrid::albumGroups(grid_refs(c.tracks));
        // Each case is one cell, so its tracks have to fall into one group. The check also guards
        // the access to groups[0].
        ASSERT_EQ(groups.size(), 1u) << c.name;
        EXPECT_EQ(AlbumGrid::cellTexts(groups[0]), c.want) << c.name;
    }
    // The count text by itself: 1 is "1 track" in the cases above, and a larger count takes the
    // plural.
    EXPECT_EQ(AlbumGrid::trackCountText(12), "12 tracks");
}

// Durations are minutes and seconds with no hours part, cut down to whole seconds: 185.7 is 3 * 60
// + 5, so "3:05", and 3725 is 62 * 60 + 5, so "62:05". Negative and non-finite values give "0:00".
// 1e300 is held at the largest 64-bit integer, 9223372036854775807, which is 153722867280912930 *
// 60 + 7.
TEST(AlbumGridCells, DurationTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0:00"},          {59.9, "0:59"},
        {185.7, "3:05"},      {3600, "60:00"},
        {3725, "62:05"},      {std::nan(""), "0:00"},
        {inf, "0:00"},        {-inf, "0:00"},
        {-61, "0:00"},        {-0.5, "0:00"},
        {1e300, "153722867280912930:07"},
    };
    for (const auto& [seconds, want] : cases)
        EXPECT_EQ(AlbumGrid::formatDuration(seconds), want) << seconds;
}

// ---- artwork over real files ----

bool grid_magick(const QStringList& args) {
    // Runs ImageMagick's convert as a child process, so the pictures are real files that go
    // through the real decoders.
    QProcess p;
    p.start("convert", args);
    // The wait comes first, because the exit status and code mean something only once the process
    // has ended. The wait is false when the program cannot be started or takes over a minute, so
    // the result is then false too.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct GridArtworkRig : BrowserRig {
    // The directory comes from the rig's own files object, so what the tests write lands where the
    // code under test looks for artwork.
    QString dir() const { return audio.files.artworkDirectory(); }
    // Writes a 12 by 12 picture of one colour and returns its path. The result of convert is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value, so a
    // failed convert is reported and the path still returned.
    QString picture(const QString& name, const QString& colour) {
        QDir().mkpath(dir());
        const QString path = dir() + "/" + name;
        EXPECT_TRUE(grid_magick({"-size", "12x12", "xc:" + colour, path})) << name.toStdString();
        return path;
    }
    // Leaves a file that exists and opens but does not decode, which tells the decode check apart
    // from the check for a missing file. The file is closed when the function returns, so its
    // bytes are on disk before a decode thread can read it.
    void corrupt(const QString& name) {
        QDir().mkpath(dir());
        QFile f(dir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xff\xd8\xff\xe0 this is no picture");
    }
    // The album picture set through the store, then left, removed or spoilt.
    void albumPicture(const std::string& artist, const std::string& album, const char* how) {
        // The source picture is named after the album, and it is the store that decides the name
        // of the file it keeps. That name is read back from the view model below and not assumed.
        const QString src = picture("source-" + QString::fromStdString(album) + ".png", "blue");
        store.setAlbumArtwork(artist, album, QUrl::fromLocalFile(src));
        const auto name = store.getAlbumViewModel(artist, album).artworkFileName;
        // A missing name ends this helper before it is dereferenced. ASSERT returns from the
        // helper alone, so the calling test goes on with the failure recorded.
        ASSERT_TRUE(name);
        const QString stored = dir() + "/" + QString::fromStdString(*name);
        // The argument is wrapped in a string_view because == on two const char* compares
        // addresses. "ok" matches neither branch and leaves the stored picture as it is.
        if (std::string_view(how) == "missing") QFile::remove(stored);
        if (std::string_view(how) == "corrupt") {
            QFile::remove(stored);
            // The unreadable bytes go under the very name the store recorded, so the store still
            // names a picture for the album and only decoding it can fail.
            corrupt(QString::fromStdString(*name));
        }
    }
};

TEST(AlbumGridArtwork, SourcesInOrderEachOnlyWhenItExistsAndDecodes) {
    // The three possible outcomes, in the order they are tried: the album's picture set in the
    // store, the first track's own file, and the generated art, which is the absence of a path.
    enum Expect { AlbumPicture, OwnPicture, Generated };
    struct Case {
        const char* name;
        std::optional<std::string> artist;
        std::optional<std::string> album;
        const char* albumPicture;  // nullptr: none set; "ok", "missing", "corrupt"
        const char* own;           // nullptr: none; "jpg", "missing", "corrupt"
        Expect want;
    };
    // The cases take the sources away one at a time. A source is passed over when its file is
    // missing as well as when it does not decode, and an album without an artist has no album
    // picture set, because the store's lookup needs both texts.
    const std::vector<Case> cases = {
        {"album picture first", "Ann", "Blue", "ok", "jpg", AlbumPicture},
        {"missing album picture: the track's own", "Ann", "Blue", "missing", "jpg", OwnPicture},
        {"corrupt album picture: the track's own", "Ann", "Blue", "corrupt", "jpg", OwnPicture},
        {"no album picture: the track's own", "Ann", "Blue", nullptr, "jpg", OwnPicture},
        {"nothing usable: generated", "Ann", "Blue", "corrupt", "missing", Generated},
        {"corrupt own picture: generated", "Ann", "Blue", nullptr, "corrupt", Generated},
        {"album without artist: own picture", std::nullopt, "Blue", nullptr, "jpg", OwnPicture},
        {"album without artist: generated from the id", std::nullopt, "Blue", nullptr, nullptr,
         Generated},
        {"single: own picture", "Ann", std::nullopt, nullptr, "jpg", OwnPicture},
        {"single: generated from the id", "Ann", std::nullopt, nullptr, "missing", Generated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own rig, so no file or stored picture is carried over from the case
        // before.
        GridArtworkRig rig;
        // The decode cache is shared by the whole process, so it is emptied to keep a decode from
        // an earlier case from answering for this one.
        velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
        Track t = song("t", c.artist, c.album);
        if (c.own) {
            // The name is set for "missing" too, without a file being written, so the track then
            // names a file that is not there.
            t.customArtworkFileName = "own.jpg";
            if (std::string_view(c.own) == "jpg") rig.picture("own.jpg", "red");
            if (std::string_view(c.own) == "corrupt") rig.corrupt("own.jpg");
        }
        rig.setTracks({t});
        // The artist and album are dereferenced here, so a case may set an album picture only when
        // it gives both texts. The table keeps to that.
        if (c.albumPicture) rig.albumPicture(*c.artist, *c.album, c.albumPicture);
        const auto groups = AlbumGrid::albumGroups(rig.p.shownTracks());
        ASSERT_EQ(groups.size(), 1u);
        // Asks the plain rule directly, on this thread. The model's tests below compare their
        // answers, which arrive from other threads, with this same function.
        const auto choice = AlbumGrid::artworkChoice(groups[0], rig.store);
        switch (c.want) {
            case AlbumPicture: {
                ASSERT_TRUE(choice.imagePath);
                const auto name = rig.store.getAlbumViewModel(*c.artist, *c.album).artworkFileName;
                EXPECT_EQ(*choice.imagePath, rig.dir() + "/" + QString::fromStdString(*name));
                break;
            }
            case OwnPicture:
                // Both sides are optionals, so a missing path fails the comparison instead of
                // being dereferenced.
                EXPECT_EQ(choice.imagePath, std::optional(rig.dir() + "/own.jpg"));
                break;
            // No path means the cell falls back on the generated art of the placeholder, which is
            // checked next.
            case Generated: EXPECT_FALSE(choice.imagePath); break;
        }
        // The placeholder does not depend on which picture was chosen. It is made from artist and
        // album when both are present, and otherwise from the first track's id, for an album
        // without an artist as much as for a single.
        if (c.artist && c.album)
            EXPECT_EQ(choice.placeholder,
                      velkor::library::artwork::ArtworkType(velkor::library::artwork::AlbumArtwork{
                          QString::fromStdString(*c.artist), QString::fromStdString(*c.album)}));
        else
            EXPECT_EQ(choice.placeholder,
                      velkor::library::artwork::ArtworkType(velkor::library::artwork::TrackArtwork{t.id}));
    }
}

TEST(AlbumGridArtwork, TheLookupFollowsTheFirstTrackInTheTabsSort) {
    GridArtworkRig rig;
    velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
    // One album text by two artists; only Bo's album has a picture.
    rig.setTracks({song("third", "Bo", "Blue"), song("second", "Ann", "Blue"),
                   song("first", "Ann", "Blue")});
    // Ann's album of the same name is left without a picture, so the answer depends on whose track
    // leads the group.
    rig.albumPicture("Bo", "Blue", "ok");
    // In the list's own order Bo's "third" comes first, so the lookup uses Bo and "Blue" and finds
    // the picture.
    auto groups = AlbumGrid::albumGroups(rig.p.shownTracks());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(AlbumGrid::artworkChoice(groups[0], rig.store).imagePath);
    EXPECT_EQ(AlbumGrid::cellTexts(groups[0]).artistName, "Bo");
    // By name: Ann's "first" leads, and her album has no picture.
    rig.p.setSortBy(LibraryView::SortOption::nameAZ);
    // The groups are made again because their track order is that of the list at the time of
    // grouping. Sorting the list changes nothing in groups already made.
    groups = AlbumGrid::albumGroups(rig.p.shownTracks());
    EXPECT_EQ(titles(groups[0].tracks), (std::vector<std::string>{"first", "second", "third"}));
    // The lookup is now for Ann and "Blue", which has no picture, and it does not go on to the
    // album picture of Bo's track further down the group.
    EXPECT_FALSE(AlbumGrid::artworkChoice(groups[0], rig.store).imagePath);
    EXPECT_EQ(AlbumGrid::cellTexts(groups[0]).artistName, "Ann");
}

// ---- the grid presenter ----

struct AlbumGridRig : BrowserRig {
    // As a member of the derived rig, the presenter is destroyed before the library, player and
    // queue of the base, which it reads.
    AlbumGridPresenter grid;
    AlbumGridRig() {
        // The tab is put in grid mode before the presenter is given it, so the presenter's first
        // groups are made in the mode under test.
        p.setViewMode(LibraryView::LibraryViewMode::grid);
    }
    // Kept apart from the constructor so that a test can first fill the library and write its
    // audio files, and then let the presenter take in the finished list.
    void start() { grid.setBrowser(&p); }
    // Turns a group's key into its row in the model, or -1 when there is no such group. The number
    // holds only until the groups change, so a test that changes them has to ask again.
    int rowOf(const QString& key) const {
        const auto& g = grid.groups();
        for (std::size_t i = 0; i < g.size(); ++i)
            if (g[i].key == key) return int(i);
        return -1;
    }
    QVariant role(int row, int role) const {
        // The model's getter is not const, so the presenter's constness is cast away here. The
        // model is only read.
        auto* m = const_cast<AlbumGridPresenter&>(grid).groupModel();
        return m->data(m->index(row), role);
    }
    // The titles in the list under the grid, in row order. It is empty when no list is shown,
    // which lets the tests compare one value for both situations.
    std::vector<std::string> listedTitles() {
        std::vector<std::string> out;
        for (const auto& r : grid.rowModel()->rows()) out.push_back(r.track->title);
        return out;
    }
};

using GroupRole = velkor::library_browser::AlbumGroupListModel::Role;

// The model checks a cell's files on the decode threads: the generated art
// first, then the picture the plain rule picks, announced for that row.
TEST(AlbumGridPresenter, CellPicturesArriveFromTheDecodeThreadsWithThePlainRulesChoice) {
    struct Case {
        const char* name;
        const char* albumPicture;  // nullptr: none set; "ok", "corrupt"
        const char* own;           // nullptr: none; "jpg", "corrupt"
        bool wantAlbumPicture, wantOwn;
    };
    const std::vector<Case> cases = {
        {"album picture", "ok", "jpg", true, false},
        {"corrupt album picture: the track's own", "corrupt", "jpg", false, true},
        {"nothing decodes: generated", "corrupt", "corrupt", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the first read of the picture cannot be answered from an earlier case's
        // decode and has to wait for the check.
        velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
        struct Rig : GridArtworkRig {
            AlbumGridPresenter grid;
        } rig;
        rig.p.setViewMode(LibraryView::LibraryViewMode::grid);
        Track t = song("t", "Ann", "Blue");
        t.customArtworkFileName = "own.jpg";
        // The track names "own.jpg" in all cases, and only the contents of the file differ between
        // them.
        if (std::string_view(c.own) == "jpg") rig.picture("own.jpg", "red");
        else rig.corrupt("own.jpg");
        rig.setTracks({t});
        rig.albumPicture("Ann", "Blue", c.albumPicture);
        // The presenter is connected last, once the files and the stored album picture are in
        // place, so its first check already sees them.
        rig.grid.setBrowser(&rig.p);
        auto* m = rig.grid.groupModel();
        ASSERT_EQ(m->rowCount(), 1);
        // The spy has to be there before the first read of the picture, because that read starts
        // the check whose answer is announced.
        QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
        // The first read returns at once with no picture and has the check done in the background.
        // The placeholder is there from the start, so the cell has something to draw meanwhile.
        EXPECT_EQ(m->data(m->index(0), GroupRole::ImageURLRole).toUrl(), QUrl());
        EXPECT_EQ(m->data(m->index(0), GroupRole::ArtworkTypeRole).toMap().value("album"), "Blue");
        // The wait runs the event loop, which the answers from the decode threads need in order to
        // reach the model. A blocking sleep here would never see the count go down.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->artworkChecksUnderWay() == 0; }, 20000));
        QCoreApplication::processEvents();
        const auto groups = AlbumGrid::albumGroups(rig.p.shownTracks());
        // The rule asked directly is the reference: the model's answer must be the same choice,
        // only made on other threads.
        const auto plain = AlbumGrid::artworkChoice(groups[0], rig.store);
        const QUrl url = m->data(m->index(0), GroupRole::ImageURLRole).toUrl();
        EXPECT_EQ(url, plain.imagePath ? QUrl::fromLocalFile(*plain.imagePath) : QUrl());
        // The two flags of the case are checked against the result as well, so an error shared by
        // the rule and the model would still be seen.
        EXPECT_EQ(url.isEmpty(), !c.wantAlbumPicture && !c.wantOwn);
        EXPECT_EQ(url == QUrl::fromLocalFile(rig.dir() + "/own.jpg"), c.wantOwn);
        // Only a found picture is announced, for its row and role.
        ASSERT_EQ(changed.size(), url.isEmpty() ? 0 : 1);
        if (!url.isEmpty()) {
            // dataChanged carries the first index, the last index and the list of roles. Naming
            // the one role lets a view reread the picture without the cell's texts.
            EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
            EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{GroupRole::ImageURLRole});
        }
        if (c.wantAlbumPicture) {
            // Decoded now: a second model answers at once. (A corrupt first
            // file is tried again, so the track's own waits for the check.)
            AlbumGridPresenter again;
            // A second presenter shares no state with the first except the process-wide decode
            // cache, so an answer without a check must come from there.
            again.setBrowser(&rig.p);
            auto* m2 = again.groupModel();
            EXPECT_EQ(m2->data(m2->index(0), GroupRole::ImageURLRole).toUrl(), url);
            EXPECT_EQ(m2->artworkChecksUnderWay(), 0);
        }
    }
}

// New groups outdate a check under way: its answer is not applied to them.
TEST(AlbumGridPresenter, ACheckUnderWayWhenTheGroupsChangeIsDropped) {
    velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
    struct Rig : GridArtworkRig {
        AlbumGridPresenter grid;
    } rig;
    rig.p.setViewMode(LibraryView::LibraryViewMode::grid);
    Track a = song("a", "Ann", "Blue"), b = song("b", "Bo", "Red");
    a.customArtworkFileName = "a.png";
    b.customArtworkFileName = "b.png";
    rig.picture("a.png", "red");
    rig.corrupt("b.png");
    rig.setTracks({a, b});
    rig.grid.setBrowser(&rig.p);
    auto* m = rig.grid.groupModel();
    ASSERT_EQ(m->data(m->index(0), GroupRole::KeyRole).toString(), "Blue");
    // Only row 0 is read, so only Blue's check is started. Red's starts when Red has become row 0.
    EXPECT_EQ(m->data(m->index(0), GroupRole::ImageURLRole).toUrl(), QUrl());
    // Blue filtered out before the check's answer lands: row 0 is Red now,
    // its own check held until Blue's answer has landed.
    QSemaphore redMayEnd;
    // The replacement decoder stops at Red's file until the semaphore is released and passes other
    // files straight to the real decoding. This fixes the order in which the two answers arrive.
    velkor::library::artwork::ArtworkDecodeCache::setDecoderForTesting([&](const QString& path) {
        if (path.endsWith("/b.png")) redMayEnd.acquire();
        return velkor::library::artwork::ArtworkDecodeCache::decodeFile(path);
    });
    rig.p.setSearchText("Red");
    ASSERT_EQ(m->rowCount(), 1);
    // Red is at row 0 now, and reading it starts its check. Together with Blue's, which is
    // outdated, two checks may be counted.
    EXPECT_EQ(m->data(m->index(0), GroupRole::ImageURLRole).toUrl(), QUrl());
    // A count of 1 means that Blue's check has ended and Red's is still held. The result is kept
    // in a variable and not asserted at once, because a return here would leave the decode thread
    // waiting for ever.
    const bool blueLanded = QTest::qWaitFor([&] { return m->artworkChecksUnderWay() == 1; }, 20000);
    redMayEnd.release();
    ASSERT_TRUE(blueLanded);
    // Blue's answer was found for row 0 of the old groups. Applied by row number alone, it would
    // now show Blue's picture on Red.
    EXPECT_EQ(m->data(m->index(0), GroupRole::ImageURLRole).toUrl(), QUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->artworkChecksUnderWay() == 0; }, 20000));
    // The decoder refers to this test's semaphore, so it is taken out again before the semaphore
    // goes.
    velkor::library::artwork::ArtworkDecodeCache::setDecoderForTesting({});
    EXPECT_EQ(m->data(m->index(0), GroupRole::KeyRole).toString(), "Red");
    // Red's own file does not decode, so its cell ends without a picture. Any picture found here
    // could only have come from Blue's check.
    EXPECT_EQ(m->data(m->index(0), GroupRole::ImageURLRole).toUrl(), QUrl());
}

// A group's check runs only while a cell still shows it: one shown for a
// moment and then given another group (a fast scroll) leaves no decode
// behind, and shows its picture when a cell takes it again.
TEST(AlbumGridPresenter, AGroupNoCellShowsAnyMoreIsNotCheckedAndIsCheckedWhenShownAgain) {
    using velkor::library_browser::AlbumGridCell;
    using velkor::library_browser::ArtworkJobs;
    struct Case {
        const char* name;
        // Cells on Blue besides the one that moves on to Red.
        int othersOnBlue;
    };
    const std::vector<Case> cases = {{"its only cell moved on", 0}, {"another cell still on it", 1}};
    for (const Case& c : cases) {
        velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
        struct Rig : GridArtworkRig {
            AlbumGridPresenter grid;
        } rig;
        rig.p.setViewMode(LibraryView::LibraryViewMode::grid);
        Track a = song("a", "Ann", "Blue"), b = song("b", "Bo", "Red");
        a.customArtworkFileName = "a.png";
        b.customArtworkFileName = "b.png";
        // The variables are named after the albums and not after the colours: the picture of Blue
        // is filled with red and that of Red with green.
        const QUrl blue = QUrl::fromLocalFile(rig.picture("a.png", "red"));
        const QUrl red = QUrl::fromLocalFile(rig.picture("b.png", "green"));
        rig.setTracks({a, b});
        rig.grid.setBrowser(&rig.p);
        auto* m = rig.grid.groupModel();
        ASSERT_EQ(m->rowCount(), 2);
        ASSERT_EQ(m->data(m->index(0), GroupRole::KeyRole).toString(), "Blue");
        // The decoder runs on several threads at once, so the list of decoded names is read and
        // written under this lock.
        std::mutex lock;
        QStringList decoded;
        // Puts the real decoder back on every way out of the iteration, a failed assertion
        // included. It is declared after the lock and the list, so it is destroyed before them and
        // the decoder does not keep references to them.
        struct PlainDecoderAfter {
            ~PlainDecoderAfter() { velkor::library::artwork::ArtworkDecodeCache::setDecoderForTesting({}); }
        } plainAfter;
        velkor::library::artwork::ArtworkDecodeCache::setDecoderForTesting([&](const QString& path) {
            {
                // The lock covers the note of the name and not the decode itself, so the threads
                // can still decode side by side.
                std::lock_guard guard(lock);
                decoded << QFileInfo(path).fileName();
            }
            return velkor::library::artwork::ArtworkDecodeCache::decodeFile(path);
        });
        // Every decode thread held, so the checks wait in the queue meanwhile.
        const int threads = velkor::library::view::artworkDecodePool().maxThreadCount();
        QSemaphore started, go;
        // One job per thread of the pool, each reporting that it has started and then waiting.
        // They return an empty delivery because they have nothing to hand back.
        for (int i = 0; i < threads; ++i)
            ArtworkJobs::shared().post([&]() -> ArtworkJobs::Delivery {
                started.release();
                go.acquire();
                return {};
            });
        // Taking one permit per thread proves that all of them are occupied. With a single one
        // free, Blue's check could run before the cell has moved on, and the test would depend on
        // timing.
        ASSERT_TRUE(started.tryAcquire(threads, 20000)) << c.name;
        auto cell = std::make_unique<AlbumGridCell>();
        cell->setSource(m);
        cell->setIndex(0);
        std::vector<std::unique_ptr<AlbumGridCell>> others;
        for (int i = 0; i < c.othersOnBlue; ++i) {
            others.push_back(std::make_unique<AlbumGridCell>());
            others.back()->setSource(m);
            others.back()->setIndex(0);
        }
        // The move comes while both checks are still queued, so whether Blue's runs is decided by
        // who shows the group when a thread gets to it.
        cell->setIndex(1);
        // Releases as many permits as there are waiting jobs. With fewer, some decode threads
        // would stay blocked.
        go.release(threads);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->artworkChecksUnderWay() == 0; }, 20000)) << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(cell->imageURL(), red) << c.name;
        {
            std::lock_guard guard(lock);
            // Blue's file was decoded exactly when another cell stayed on it. The list of names is
            // printed on failure to show what ran.
            EXPECT_EQ(decoded.contains("a.png"), c.othersOnBlue > 0) << c.name << ": " << decoded.join(",").toStdString();
            EXPECT_TRUE(decoded.contains("b.png")) << c.name;
        }
        // The cell that stayed on Blue gets its picture, so moving one cell away did not cancel
        // the check for the other.
        for (auto& o : others)
            EXPECT_EQ(o->imageURL(), blue) << c.name;
        // Shown again: checked then, and its picture found.
        cell->setIndex(0);
        // A dropped check must not count as a finished one: if Blue were remembered as having no
        // picture, this cell would stay on the generated art.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cell->imageURL() == blue; }, 20000)) << c.name;
    }
}

namespace AlbumCellPictures = velkor::library_browser::AlbumCellPictures;
using velkor::library_browser::AlbumCellArtwork;

// The cell's picture: filled and cropped evenly, cut to the rounded square,
// over its shadow strip, at the pixel size asked for.
TEST(AlbumCellPictures, FillsCropsAndRoundsTheSquareOverItsShadow) {
    // Red in the middle, green in the part that overflows the square.
    auto banded = [](int w, int h) {
        // For 60 by 20 the side is 20, so the red square covers x from 20 to 39 and a green band
        // of 20 pixels is left on either side. A square image has no band.
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::green);
        QPainter p(&img);
        const int side = std::min(w, h);
        p.fillRect(QRect((w - side) / 2, (h - side) / 2, side, side), Qt::red);
        return img;
    };
    struct Case {
        const char* name;
        QImage image;
        int pixels;
    };
    const std::vector<Case> cases = {
        {"wide, at one pixel a point", banded(60, 20), 160},
        {"tall, at two pixels a point", banded(20, 60), 320},
        {"square and small", banded(12, 12), 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments after the image are the placeholder, the side in points and the side in
        // pixels. 320 pixels for 160 points is a screen of two pixels to a point.
        const QImage pic = AlbumCellPictures::make(c.image, velkor::library::artwork::AlbumArtwork{"A", "B"}, 160, c.pixels);
        // The strip is given in points, so it is scaled like the square and rounded up to whole
        // pixels. The picture is taller than the square by just that much.
        const int shadow = int(std::ceil(AlbumCellPictures::shadowOffset * c.pixels / 160.0));
        ASSERT_EQ(pic.size(), QSize(c.pixels, c.pixels + shadow));
        // The crop is even: near each edge of the square the middle shows,
        // not the overflow (past the smoothing of the band's border).
        const int in = c.pixels / 10, mid = c.pixels / 2, far = c.pixels - 1 - c.pixels / 10;
        for (QPoint at : {QPoint(mid, mid), QPoint(mid, in), QPoint(in, mid), QPoint(far, mid),
                          QPoint(mid, far)}) {
            const QColor px = pic.pixelColor(at);
            // The bounds leave room for the smoothing of scaling, while a green pixel fails both.
            // Full opacity shows that the points lie inside the rounded outline.
            EXPECT_GT(px.red(), 200) << at.x() << "," << at.y();
            EXPECT_LT(px.green(), 60) << at.x() << "," << at.y();
            EXPECT_EQ(px.alpha(), 255) << at.x() << "," << at.y();
        }
        // Rounded corners, and under the square a faint black strip.
        EXPECT_EQ(pic.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(pic.pixelColor(c.pixels - 1, 0).alpha(), 0);
        // The lowest row of the picture, in the middle: it is below the square, so only the shadow
        // is there.
        const QColor strip = pic.pixelColor(c.pixels / 2, c.pixels + shadow - 1);
        // 51 of 255 is one fifth opaque. The tolerance of 3 allows for rounding when the edge is
        // drawn.
        EXPECT_NEAR(strip.alpha(), 51, 3);
        EXPECT_LT(strip.red() + strip.green() + strip.blue(), 10);
    }
    // No image: the generated art of the placeholder, the same each time.
    const velkor::library::artwork::ArtworkType type = velkor::library::artwork::AlbumArtwork{"Ann", "Blue"};
    const QImage art = AlbumCellPictures::make(std::nullopt, type, 160, 160);
    // Made twice from the same placeholder, the art must match in every pixel, because cells are
    // made and dropped as the grid scrolls. Another album must give other art.
    EXPECT_EQ(art, AlbumCellPictures::make(std::nullopt, type, 160, 160));
    EXPECT_NE(art, AlbumCellPictures::make(std::nullopt, velkor::library::artwork::AlbumArtwork{"Bo", "Red"}, 160, 160));
    EXPECT_EQ(art.pixelColor(80, 80).alpha(), 255);
}

// The grid's decode work runs below the GUI thread's priority, so on a
// shared core a frame is not held by the pictures of the cells scrolling in.
TEST(ArtworkJobs, TheDecodeThreadsGiveWayToTheGuiThread) {
    // On Linux the nice value belongs to the thread, so passing the thread id reads this thread's
    // own value.
    const int gui = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    // Atomic because a decode thread writes it. The start value lies outside the nice range of -20
    // to 19, so a job that never ran cannot look like a reading.
    std::atomic<int> seen{-100};
    bool delivered = false;
    velkor::library_browser::ArtworkJobs::shared().post([&]() -> velkor::library_browser::ArtworkJobs::Delivery {
        seen = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        // The job's result is a function that is run after the job, and it is this that ends the
        // wait. The wait therefore covers the whole way there and back.
        return [&] { delivered = true; };
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered; }, 60000));
    // A higher nice value is a lower priority, and 19 is the highest there is. From 0 the threads
    // go to 10, and from 12 they go to 19, not 22.
    EXPECT_EQ(seen.load(), std::min(19, gui + 10));
}

// The cell item: its picture made on the decode threads, kept for the next
// cell of that file, and a file that does not decode shows the generated art.
TEST(AlbumCellArtwork, ShowsThePictureMadeAwayFromTheGuiThreadAndKeepsIt) {
    // Two caches are emptied: the decoded files and the finished cell pictures. If either still
    // held this file's result, the first cell might be ready at once.
    velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
    AlbumCellPictures::clearForTesting();
    GridArtworkRig rig;
    const QString red = rig.picture("red.png", "red");
    rig.corrupt("bad.png");
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData("import Velkor.LibraryBrowser\nAlbumCellArtwork { size: 160; width: 160; height: 160 }",
              QUrl());
    auto make = [&](const QString& path) {
        // The properties are handed over with the creation, so the item comes up with its file and
        // placeholder already set and does not begin with an empty state.
        std::unique_ptr<QObject> o(c.createWithInitialProperties(
            {{"imageURL", QUrl::fromLocalFile(path)}, {"type", QVariantMap{{"artist", "Ann"}, {"album", "Blue"}}}}));
        EXPECT_TRUE(o) << c.errorString().toStdString();
        // Ownership passes from the QObject pointer to the typed one. If creation failed, the
        // result is null, which the assertion after the first call catches.
        return std::unique_ptr<AlbumCellArtwork>(qobject_cast<AlbumCellArtwork*>(o.release()));
    };
    auto first = make(red);
    ASSERT_TRUE(first);
    // The event loop has not run since the cell was made, so the finished picture cannot have been
    // delivered yet.
    EXPECT_FALSE(first->ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->ready(); }, 20000));
    // A square of 160 with a shadow strip of 2 rows below it.
    ASSERT_EQ(first->picture().size(), QSize(160, 162));
    EXPECT_EQ(first->picture().pixelColor(80, 80), QColor(Qt::red));
    // A second cell of the same file has it at once, the same picture.
    auto second = make(red);
    // Checked without a wait: a cell scrolled back into view should not show an empty frame first.
    EXPECT_TRUE(second->ready());
    // Equal cache keys mean that both cells share the same image data. A second picture made alike
    // would have another key.
    EXPECT_EQ(second->picture().cacheKey(), first->picture().cacheKey());
    // A file that does not decode: the generated art, once the check is done.
    auto bad = make(rig.dir() + "/bad.png");
    // Ready means that the check has ended, not that the file was good, so a bad file must come to
    // an end too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bad->ready(); }, 20000));
    EXPECT_EQ(bad->picture(),
              AlbumCellPictures::make(std::nullopt, velkor::library::artwork::AlbumArtwork{"Ann", "Blue"}, 160, 160));
}

// A large file is decoded for the cell's square: nothing at the file's size
// is kept. A cell gone before its turn on the decode threads costs no decode.
TEST(AlbumCellArtwork, DecodesForItsSquareAndSkipsTheWorkOfACellThatWent) {
    namespace cache = velkor::library::artwork::ArtworkDecodeCache;
    cache::clearForTesting();
    AlbumCellPictures::clearForTesting();
    GridArtworkRig rig;
    QDir().mkpath(rig.dir());
    const QString big = rig.dir() + "/big.png";
    // Much larger than the cell's square and not square itself, so a decode at the file's full
    // size would leave a trace in the byte count below.
    ASSERT_TRUE(grid_magick({"-size", "1200x900", "xc:red", big}));
    const QString held = rig.picture("held.png", "blue"), gone = rig.picture("gone.png", "green"),
                  kept = rig.picture("kept.png", "yellow");
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData(
        "import Velkor.LibraryBrowser\nAlbumCellArtwork { size: 160; width: 160; height: 160 }",
        QUrl());
    auto make = [&](const QString& path) {
        std::unique_ptr<QObject> o(c.createWithInitialProperties(
            {{"imageURL", QUrl::fromLocalFile(path)},
             {"type", QVariantMap{{"artist", "Ann"}, {"album", "Blue"}}}}));
        EXPECT_TRUE(o) << c.errorString().toStdString();
        return std::unique_ptr<AlbumCellArtwork>(qobject_cast<AlbumCellArtwork*>(o.release()));
    };
    auto cell = make(big);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->ready(); }, 20000));
    ASSERT_EQ(cell->picture().size(), QSize(160, 162));
    EXPECT_EQ(cell->picture().pixelColor(80, 80), QColor(Qt::red));
    // The finished picture is kept in the cells' own cache. The cache of decoded files must hold
    // neither this file nor any bytes at all.
    EXPECT_FALSE(cache::cached(big));
    EXPECT_EQ(cache::byteCount(), 0);

    // One decode thread, held at the first file while the second cell goes.
    QThreadPool& pool = velkor::library::view::artworkDecodePool();
    // The pool and the decoder belong to the whole process, so both are restored on each way out,
    // a failed assertion included. Other tests would otherwise run with one thread.
    struct Restore {
        QThreadPool& pool;
        int threads;
        ~Restore() {
            pool.setMaxThreadCount(threads);
            cache::setDecoderForTesting({});
        }
    } restore{pool, pool.maxThreadCount()};
    // Work left from the first part has to be finished before the pool is narrowed, so that the
    // single thread takes this part's files in order.
    ASSERT_TRUE(pool.waitForDone(20000));
    pool.setMaxThreadCount(1);
    QSemaphore mayDecode;
    std::mutex lock;
    std::vector<QString> decoded;
    cache::setDecoderForTesting([&](const QString& path) {
        // The first file keeps the only thread busy, which leaves the other two cells' work in the
        // queue while the second cell is destroyed.
        if (path == held) mayDecode.acquire();
        {
            std::lock_guard g(lock);
            decoded.push_back(path);
        }
        return cache::decodeFile(path);
    });
    auto first = make(held);
    auto second = make(gone);
    auto third = make(kept);
    // Destroyed after its work was queued and before the thread could reach it. That is what
    // happens to a cell scrolled past quickly.
    second.reset();
    mayDecode.release();
    // The second cell can no longer be waited for. The third was queued after it, so once the
    // third is ready the second one's turn has passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->ready() && third->ready(); }, 20000));
    std::lock_guard g(lock);
    // The order is part of the check: the held file first, then the third, and the second cell's
    // file not at all.
    EXPECT_EQ(decoded, (std::vector<QString>{held, kept}));
    // The key is made of the file, the placeholder and the pixel size. No picture may be kept for
    // the lost cell either, not even generated art.
    EXPECT_FALSE(AlbumCellPictures::cached(
        AlbumCellPictures::keyOf(gone, velkor::library::artwork::AlbumArtwork{"Ann", "Blue"}, 160)));
}

TEST(AlbumGridPresenter, AnEmptyListShowsNoCellsAndNoListWithASelectionSet) {
    AlbumGridRig rig;
    rig.setTracks({song("a", "Ann", "Blue"), song("b", "Ann", "Red")});
    rig.start();
    rig.grid.select(rig.rowOf("Blue"));
    ASSERT_TRUE(rig.grid.showsList());
    rig.p.setSearchText("no such text anywhere");
    EXPECT_EQ(rig.grid.groupModel()->rowCount(), 0);
    EXPECT_FALSE(rig.grid.showsList());
    EXPECT_EQ(rig.grid.rowModel()->rowCount(), 0);
    // The selection is a key and not a row, so it outlives the time when no group carries that
    // key. Dropping it here would lose the list when the search is cleared.
    EXPECT_EQ(rig.grid.selectedAlbum(), std::optional<QString>("Blue"));
    // The list comes back with its group.
    rig.p.setSearchText("");
    EXPECT_TRUE(rig.grid.showsList());
    EXPECT_EQ(rig.listedTitles(), (std::vector<std::string>{"a"}));
}

TEST(AlbumGridPresenter, ClickingTheSelectedArtworkClearsItAndAnotherMovesIt) {
    AlbumGridRig rig;
    rig.setTracks({song("a", "Ann", "Blue"), song("b", "Ann", "Red"), song("c", "Ann", "Blue")});
    rig.start();
    // Selecting does not change the groups, so the two row numbers stay right for all the steps.
    const int blue = rig.rowOf("Blue"), red = rig.rowOf("Red");
    // (click on row, selection after, list after)
    struct Step {
        int row;
        std::optional<QString> selected;
        std::vector<std::string> listed;
    };
    // The steps build on each other: a click on an unselected group selects it, wherever the
    // selection was, and a second click on the same group clears it.
    const std::vector<Step> steps = {{blue, "Blue", {"a", "c"}},
                                     {red, "Red", {"b"}},
                                     {red, std::nullopt, {}},
                                     {blue, "Blue", {"a", "c"}},
                                     {blue, std::nullopt, {}}};
    for (const Step& s : steps) {
        rig.grid.select(s.row);
        EXPECT_EQ(rig.grid.selectedAlbum(), s.selected);
        EXPECT_EQ(rig.listedTitles(), s.listed);
        EXPECT_EQ(rig.grid.showsList(), !s.listed.empty());
        // The selection is an optional, and an empty one compares unequal to any text, so with
        // nothing selected neither cell is marked.
        EXPECT_EQ(rig.role(blue, GroupRole::IsSelectedRole).toBool(), s.selected == "Blue");
        EXPECT_EQ(rig.role(red, GroupRole::IsSelectedRole).toBool(), s.selected == "Red");
    }
}

TEST(AlbumGridPresenter, AnEmptyAlbumKeyCanBeSelectedApartFromNoSelection) {
    AlbumGridRig rig;
    rig.setTracks({song("a", "Ann", ""), song("b", "Ann", "Red")});
    rig.start();
    // The empty text sorts before all other albums, so this group stands at row 0.
    ASSERT_EQ(rig.rowOf(""), 0);
    // Before any click the selection is nullopt. If "no selection" were stored as an empty key,
    // this cell would be marked and its list shown from the start.
    EXPECT_FALSE(rig.role(0, GroupRole::IsSelectedRole).toBool());
    EXPECT_FALSE(rig.grid.showsList());
    rig.grid.select(0);
    EXPECT_TRUE(rig.role(0, GroupRole::IsSelectedRole).toBool());
    EXPECT_EQ(rig.listedTitles(), (std::vector<std::string>{"a"}));
}

TEST(AlbumGridPresenter, HoverMarksOnlyTheCellUnderThePointer) {
    AlbumGridRig rig;
    rig.setTracks({song("a", "Ann", "Blue"), song("b", "Ann", "Red")});
    rig.start();
    const int blue = rig.rowOf("Blue"), red = rig.rowOf("Red");
    rig.grid.hover(blue);
    EXPECT_TRUE(rig.role(blue, GroupRole::IsHoveredRole).toBool());
    EXPECT_FALSE(rig.role(red, GroupRole::IsHoveredRole).toBool());
    // The pointer goes straight from one cell to the next without unhover in between, so the new
    // hover must clear the old mark by itself.
    rig.grid.hover(red);
    EXPECT_FALSE(rig.role(blue, GroupRole::IsHoveredRole).toBool());
    EXPECT_TRUE(rig.role(red, GroupRole::IsHoveredRole).toBool());
    rig.grid.unhover();
    EXPECT_FALSE(rig.grid.hoveredAlbum());
}

TEST(AlbumGridPresenter, PlayPlaysTheGroupFromItsFirstTrackWhateverTheSelection) {
    AlbumGridRig rig;
    rig.setTracks({song("a1", "Ann", "Blue"), song("r", "Ann", "Red"), song("a2", "Bo", "Blue")});
    // The files are made before playing because the player opens them for real. Their names are
    // the tracks' titles with ".wav" added.
    for (const char* n : {"a1.wav", "r.wav", "a2.wav"}) rig.makeAudio(n);
    rig.start();
    // Another group is selected first, so playing cannot take its tracks from the selection
    // without failing the next check.
    rig.grid.select(rig.rowOf("Red"));
    rig.grid.playGroup(rig.rowOf("Blue"));
    // The queue holds the whole group in list order. The second track is by another artist and
    // belongs to it all the same, because albums are grouped by their text alone.
    EXPECT_EQ(titles(rig.queue.queue()), (std::vector<std::string>{"a1", "a2"}));
    // Blue sorts before Red, so it is groups()[0], and its first track must be the one loaded.
    EXPECT_EQ(rig.audio.player.currentURL(), rig.p.audioURL(*rig.stored(rig.grid.groups()[0].tracks[0]->id)));
    EXPECT_TRUE(rig.audio.player.isPlaying());
    EXPECT_EQ(rig.grid.selectedAlbum(), std::optional<QString>("Red"));
}

TEST(AlbumGridPresenter, TheLoadedRowIsMarkedWhilePausedAndPlayRestartsItThroughTheQueue) {
    AlbumGridRig rig;
    rig.setTracks({song("one", "Ann", "Blue"), song("two", "Ann", "Blue"),
                   song("three", "Ann", "Blue")});
    for (const char* n : {"one.wav", "two.wav", "three.wav"}) rig.makeAudio(n);
    rig.start();
    rig.grid.select(rig.rowOf("Blue"));
    auto* rows = rig.grid.rowModel();
    // A row is addressed by its track's id as text without braces, and not by its position, so the
    // address stays right when the list changes.
    const QString two = rows->rows()[1].track->id.toString(QUuid::WithoutBraces);
    rig.grid.playRow(two);
    ASSERT_TRUE(rig.audio.player.isPlaying());
    // Playing the second row queues the whole album with that row as the current one, so the
    // tracks before it can still be reached.
    EXPECT_EQ(titles(rig.queue.queue()), (std::vector<std::string>{"one", "two", "three"}));
    // Two separate marks: isCurrent says that the row's track is loaded, and isPlaying that it is
    // sounding. Pausing below changes only the second.
    EXPECT_TRUE(rows->rows()[1].isCurrent);
    EXPECT_TRUE(rows->rows()[1].isPlaying);
    EXPECT_FALSE(rows->rows()[0].isCurrent);
    // Pressing the playing row pauses; the row stays marked, its button plays.
    rig.grid.playRow(two);
    EXPECT_FALSE(rig.audio.player.isPlaying());
    EXPECT_TRUE(rows->rows()[1].isCurrent);
    EXPECT_FALSE(rows->rows()[1].isPlaying);
    // Play on the paused row starts it again from the queue, not a resume.
    rig.audio.player.seek(0.5);
    rig.grid.playRow(two);
    EXPECT_TRUE(rig.audio.player.isPlaying());
    // A resume would go on from 0.5 or later, so a smaller time shows that the track began again.
    EXPECT_LT(rig.audio.player.currentTime(), 0.5);
    EXPECT_EQ(rig.queue.currentIndex(), 1);
}

// What a view holds of the grid's cells (or of any model's rows, read by
// `reader`), kept by the model's signals alone.
class CellMirror : public QObject {
  public:
    using Reader = std::string (*)(QAbstractItemModel*, int);
    // The rows are read once at the start and afterwards changed by the signals alone. A signal
    // that is missing or has wrong numbers therefore leaves the mirror different from the model,
    // which is what the tests look for.
    explicit CellMirror(QAbstractItemModel* m, Reader reader = &CellMirror::read)
        : m_(m), reader_(reader) {
        connect(m, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int a, int b) {
            // Both row numbers of the signal are inclusive, while erase takes an end past the
            // last, hence the + 1.
            rows.erase(rows.begin() + a, rows.begin() + b + 1);
        });
        connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int a, int b) {
            // Rows are put in from the lowest up, so each index is already right when its turn
            // comes. The signal is sent after the insertion, so the model can be read for the new
            // rows.
            for (int i = a; i <= b; ++i) rows.insert(rows.begin() + i, reader_(m_, i));
        });
        connect(m, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int a, int b, const QModelIndex&, int to) {
                    std::vector<std::string> moved(rows.begin() + a, rows.begin() + b + 1);
                    rows.erase(rows.begin() + a, rows.begin() + b + 1);
                    // The destination is counted before the rows are taken out. Moving row 0 of
                    // seven to 7 gives 7 - 1 = 6, the last place, while moving row 6 to 0 needs no
                    // correction. The texts are carried along and not read again, so a move that
                    // also changes a row needs its own dataChanged.
                    const int at = to > b ? to - (b - a + 1) : to;
                    rows.insert(rows.begin() + at, moved.begin(), moved.end());
                });
        connect(m, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& a, const QModelIndex& b) {
                    // The whole row is read again whatever roles the signal names, so the mirror
                    // checks which rows are announced and not which roles.
                    for (int i = a.row(); i <= b.row(); ++i) rows[std::size_t(i)] = reader_(m_, i);
                });
        connect(m, &QAbstractItemModel::modelReset, this, [this] {
            // Counted because after a reset the mirror is right by definition: it reads everything
            // again. Tests that demand following by row signals have to check that this number did
            // not move.
            ++resets;
            rows = of(m_, reader_);
        });
        rows = of(m, reader);
    }
    // A cell as everything it shows (the marks aside).
    static std::string read(QAbstractItemModel* m, int i) {
        QJsonObject o;
        const QModelIndex at = m->index(i, 0);
        // Selection and hover are left out because they belong to one presenter and not to the
        // library, so a fresh one would differ. Reading the picture role also starts the group's
        // check, as a visible cell would.
        for (int role : {GroupRole::KeyRole, GroupRole::DisplayNameRole, GroupRole::ArtistNameRole,
                         GroupRole::CountLineRole, GroupRole::IsSingleRole, GroupRole::ImageURLRole,
                         GroupRole::ArtworkTypeRole})
            o.insert(QString::number(role), QJsonValue::fromVariant(m->data(at, role)));
        // A JSON object is written with its keys in sorted order, so equal cells give equal text
        // and a failure prints something readable.
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
    // A row of cells as its first group and every cell's map.
    static std::string readRow(QAbstractItemModel* m, int i) {
        const QModelIndex at = m->index(i, 0);
        QJsonObject o;
        // The first group's number is read along with the cells, because a row can keep its texts
        // and still be wrong about where it starts.
        o.insert("first", QJsonValue::fromVariant(m->data(at, AlbumGridRows::FirstRole)));
        o.insert("cells", QJsonValue::fromVariant(m->data(at, AlbumGridRows::CellsRole)));
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
    // Reads a model from scratch with the same reader as the mirror, so the two lists can be
    // compared directly.
    static std::vector<std::string> of(QAbstractItemModel* m, Reader reader = &CellMirror::read) {
        std::vector<std::string> out;
        for (int i = 0; i < m->rowCount(); ++i) out.push_back(reader(m, i));
        return out;
    }
    std::vector<std::string> rows;
    int resets = 0;

  private:
    // Not owned: the model has to live as long as rows are read through the mirror.
    QAbstractItemModel* m_;
    Reader reader_;
};

// The groups laid out by rows of cells and followed across the groups'
// changes: the rows a view holds by the signals alone are those a fresh
// layout reads, and each row holds the groups of its places in order (a
// group come, gone or moved shifts every cell after it), the last row the
// rest; rows come and go at the end, and only a new column count resets.
TEST(AlbumGridRows, RowsFollowedAcrossChangesAreTheRowsOfAFreshLayout) {
    QStringListModel groups;
    AlbumGridRows rows;
    rows.setColumns(3);
    rows.setSource(&groups);
    // Checks the model's signals and indexes against Qt's rules at each change, and ends the
    // program at the first breach.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    CellMirror mirror(&rows, &CellMirror::readRow);
    auto insert = [&](int at, QStringList names) {
        // insertRows adds blank rows and the texts follow one by one, so each insertion here also
        // tests changes of data in rows that are already laid out.
        groups.insertRows(at, int(names.size()));
        for (int i = 0; i < names.size(); ++i) groups.setData(groups.index(at + i), names[i]);
    };
    struct Change {
        const char* what;
        std::function<void()> act;
        // The number of rows is the groups divided by the columns, rounded up. Resets are allowed
        // where the flag is set and are not demanded there.
        int rows;
        bool resets = false;
    };
    // The changes build on each other. With three columns, 7 groups make 3 rows, 8 still 3, 10
    // make 4, 9 make 3 and 7 again 3. The same 7 groups make 4 rows of two and 7 rows of one, and
    // setting 0 columns counts as one.
    const std::vector<Change> changes = {
        {"seven groups", [&] { groups.setStringList({"a", "b", "c", "d", "e", "f", "g"}); }, 3, true},
        {"one inserted in the first row", [&] { insert(1, {"x"}); }, 3},
        {"the last row filled and one more", [&] { insert(8, {"y", "z"}); }, 4},
        {"one removed from the middle", [&] { groups.removeRows(4, 1); }, 3},
        {"two removed from the first row", [&] { groups.removeRows(0, 2); }, 3},
        {"a group's text changed", [&] { groups.setData(groups.index(5), "f2"); }, 3},
        {"the last moved first", [&] { groups.moveRows({}, 6, 1, {}, 0); }, 3},
        {"the first moved into the last row", [&] { groups.moveRows({}, 0, 1, {}, 7); }, 3},
        {"the column count changed", [&] { rows.setColumns(2); }, 4, true},
        {"a column count under one is one", [&] { rows.setColumns(0); }, 7, true},
        {"back to three", [&] { rows.setColumns(3); }, 3, true},
        {"all removed", [&] { groups.removeRows(0, groups.rowCount()); }, 0},
        {"one group", [&] { insert(0, {"solo"}); }, 1},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int resets = mirror.resets;
        c.act();
        // A new layout over the same groups has followed no changes, so it gives the rows that the
        // followed layout should have reached.
        AlbumGridRows fresh;
        fresh.setColumns(rows.columns());
        fresh.setSource(&groups);
        EXPECT_EQ(mirror.rows, CellMirror::of(&fresh, &CellMirror::readRow));
        EXPECT_EQ(rows.rowCount(), c.rows);
        if (!c.resets) EXPECT_EQ(mirror.resets, resets);
        // Each row's cells are the groups of its places, in order.
        const QStringList names = groups.stringList();
        // Counts the groups across all rows, so a group that is left out or shown twice at a row's
        // border puts every later comparison off.
        int next = 0;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QModelIndex at = rows.index(r);
            EXPECT_EQ(rows.data(at, AlbumGridRows::FirstRole).toInt(), next);
            for (const QVariant& cell : rows.data(at, AlbumGridRows::CellsRole).toList()) {
                const QVariantMap m = cell.toMap();
                EXPECT_EQ(m.value("index").toInt(), next);
                EXPECT_EQ(m.value("display").toString(), names.value(next));
                ++next;
            }
            // All rows but the last must be full. For three columns, the count after row 0 is 3
            // and after row 1 it is 6.
            if (r + 1 < rows.rowCount()) EXPECT_EQ(next, (r + 1) * rows.columns()) << "row " << r;
        }
        // Together with the running count this shows that each group was laid out once.
        EXPECT_EQ(next, names.size());
    }
    // The source gone: no rows.
    {
        auto gone = std::make_unique<QStringListModel>(QStringList{"a", "b"});
        AlbumGridRows held;
        held.setSource(gone.get());
        // No column count was set here, and two groups make two rows, so the layout starts with
        // one column.
        EXPECT_EQ(held.rowCount(), 2);
        // The source is destroyed while the layout still points to it. The layout must notice this
        // and let go, or the next read would use freed memory.
        gone.reset();
        EXPECT_EQ(held.rowCount(), 0);
        EXPECT_FALSE(held.source());
    }
}

// Cells read by their place follow the groups' changes on their own: after
// each change every cell shows the group now at its place (nothing past the
// end), and a cell announces a change only when what it shows differs.
TEST(AlbumGridCell, CellsShowTheGroupAtTheirPlaceAcrossChanges) {
    // The list's text as the group model's name role.
    struct Groups : QStringListModel {
        QHash<int, QByteArray> roleNames() const override { return {{Qt::DisplayRole, "displayName"}}; }
    } groups;
    // Four texts for six cells, so the last two cells begin past the end, where a cell is not
    // valid and has an empty text.
    groups.setStringList({"a", "b", "c", "d"});
    std::vector<std::unique_ptr<velkor::library_browser::AlbumGridCell>> cells;
    std::vector<int> announced;
    for (int i = 0; i < 6; ++i) {
        auto cell = std::make_unique<velkor::library_browser::AlbumGridCell>();
        // The cells get their place before their source, and further down the single cell gets
        // them the other way round, so both orders are covered.
        cell->setIndex(i);
        cell->setSource(&groups);
        announced.push_back(0);
        // Connected after the source is set, so the first filling of the cell is not counted as an
        // announcement.
        QObject::connect(cell.get(), &velkor::library_browser::AlbumGridCell::changed,
                         [&announced, i] { ++announced[std::size_t(i)]; });
        cells.push_back(std::move(cell));
    }
    auto insert = [&](int at, QStringList names) {
        groups.insertRows(at, int(names.size()));
        for (int i = 0; i < names.size(); ++i) groups.setData(groups.index(at + i), names[i]);
    };
    struct Change {
        const char* what;
        std::function<void()> act;
        // The cells whose text differs afterwards.
        std::vector<int> differ;
    };
    // Traced from a b c d: inserting x gives a b x c d, so cells 2, 3 and 4 differ. Removing the
    // first gives b x c d2, so cells 0 to 3 move up one and cell 4 becomes empty. Groups appended
    // from place 4 reach cells 4 and 5, and the third one lies past the cells.
    const std::vector<Change> changes = {
        {"one inserted before the third", [&] { insert(2, {"x"}); }, {2, 3, 4}},
        {"the last one's text changed", [&] { groups.setData(groups.index(4), "d2"); }, {4}},
        {"the first removed", [&] { groups.removeRows(0, 1); }, {0, 1, 2, 3, 4}},
        {"the last moved first", [&] { groups.moveRows({}, 3, 1, {}, 0); }, {0, 1, 2, 3}},
        {"appended past the cells", [&] { insert(4, {"e", "f", "g"}); }, {4, 5}},
        {"a group past the cells changed", [&] { groups.setData(groups.index(6), "g2"); }, {}},
        {"all replaced", [&] { groups.setStringList({"solo"}); }, {0, 1, 2, 3, 4, 5}},
        {"the cell at 3 moved to 0", [&] { cells[3]->setIndex(0); }, {3}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        std::vector<QString> before;
        for (auto& cell : cells) before.push_back(cell->displayName());
        // The counters are cleared just before the change, so they count only what this change
        // announced.
        std::fill(announced.begin(), announced.end(), 0);
        c.act();
        const QStringList names = groups.stringList();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            // The cell's own index is used and not the loop's number, because the last change
            // gives one cell another place.
            const int at = cells[i]->index();
            EXPECT_EQ(cells[i]->valid(), at < names.size());
            // value() gives an empty string past the end of the list, which is also what a cell
            // without a group shows.
            EXPECT_EQ(cells[i]->displayName(), names.value(at));
            const bool differs = std::find(c.differ.begin(), c.differ.end(), int(i)) != c.differ.end();
            EXPECT_EQ(cells[i]->displayName() != before[i], differs);
            // (An insertion here is a blank row and then its text: two changes.)
            if (differs) EXPECT_GE(announced[i], 1);
            else EXPECT_EQ(announced[i], 0);
        }
    }
    // The source gone: every cell empty.
    auto gone = std::make_unique<Groups>();
    gone->setStringList({"a"});
    velkor::library_browser::AlbumGridCell held;
    held.setSource(gone.get());
    held.setIndex(0);
    EXPECT_EQ(held.displayName(), "a");
    // The cell has to follow its source's end by itself, since nobody sets another source on it
    // here.
    gone.reset();
    EXPECT_FALSE(held.valid());
    EXPECT_EQ(held.displayName(), "");
}

// Each group as its key, its tracks' titles and their places in the list.
std::vector<std::string> members(const std::vector<AlbumGrid::AlbumGroup>& groups) {
    // Written as in "Blue: a1@0 b1@1", so one comparison covers the key, the order of the tracks
    // and their places in the list.
    std::vector<std::string> out;
    for (const auto& g : groups) {
        std::string line = g.key.toStdString() + ":";
        // The places are checked against their own length, so a group whose two lists do not match
        // gives a "?" in the text and not a read past the end.
        for (std::size_t k = 0; k < g.tracks.size(); ++k)
            line += " " + g.tracks[k]->title + "@" +
                    (k < g.positions.size() ? std::to_string(g.positions[k]) : "?");
        out.push_back(line);
    }
    return out;
}

// The cells kept across edits by the model's row signals are the cells of a
// grid made afresh over the same library: texts, counts, and artwork whose
// source follows the group's first track; rows go and come, never reset.
TEST(AlbumGridPresenter, CellsFollowedAcrossEditsAreTheCellsOfAFreshGrid) {
    velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
    struct Rig : GridArtworkRig {
        AlbumGridPresenter grid;
    } rig;
    rig.p.setViewMode(LibraryView::LibraryViewMode::grid);
    std::vector<Track> ts = {song("b1", "Ann", "Blue"), song("b2", "Ann", "Blue"),
                             song("r1", "Bo", "Red"),   song("s1", "Cy"),
                             song("s2"),                song("g1", "Di", "Green"),
                             song("g2", "Di", "Green"), song("y1", "Ed", "Yellow")};
    for (Track& t : ts) {
        t.customArtworkFileName = t.title + ".png";
        // Each track has a picture file named after it, so the cell's picture address tells which
        // track the group takes for its first.
        rig.picture(QString::fromStdString(t.title) + ".png", t.title == "b2" ? "green" : "red");
    }
    rig.setTracks(ts);
    rig.grid.setBrowser(&rig.p);
    auto* m = rig.grid.groupModel();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The two mirrors stay connected through all the edits below, while the fresh grids are made
    // anew after each.
    CellMirror mirror(m);
    // The grid's rows of three cells over the same groups, as the view holds them.
    AlbumGridRows rows;
    rows.setColumns(3);
    rows.setSource(m);
    CellMirror rowMirror(&rows, &CellMirror::readRow);
    auto edited = [&](const char* title, const std::function<void(Track&)>& change) {
        for (const Track& t : rig.store.tracks())
            if (t.title == title) {
                // The track is copied, changed and handed to the store as a whole. The loop ends
                // right after the update, because the list it walks over may have been changed by
                // it.
                Track copy = t;
                change(copy);
                rig.store.updateTrack(copy);
                return;
            }
        // A title that is not found is a failure, since otherwise an edit that did nothing would
        // pass as correctly followed.
        ADD_FAILURE() << title;
    };
    auto idOfTitle = [&](const char* title) {
        for (const Track& t : rig.store.tracks())
            if (t.title == title) return t.id;
        // A null id stands for a title that is not there. Nothing reports it at this point, so the
        // edits that use it depend on the titles left by the earlier ones.
        return QUuid();
    };
    struct Edit {
        const char* what;
        std::function<void()> act;
        bool mayReset = false;
    };
    // Each edit starts from the library the earlier ones left, so their order matters. For
    // example, s3 is added as a single and then joins Green, and that is why Green still exists
    // once g1 becomes a single.
    const std::vector<Edit> edits = {
        {"a rating", [&] { rig.store.setRating(idOfTitle("r1"), 4); }},
        {"a single's title", [&] { edited("s1", [](Track& t) { t.title = "s1 renamed"; }); }},
        {"an album's first track given another artist",
         [&] { edited("g1", [](Track& t) { t.artist = "Flo"; }); }},
        {"the album's other track made its first, with its own picture",
         [&] { edited("b2", [](Track& t) { t.createdAt = {1e9}; }); }},
        {"a track moved to an album of its own",
         [&] { edited("g2", [](Track& t) { t.album = "Amber"; }); }},
        {"a single added", [&] {
             Track t = song("s3", "Gus");
             t.customArtworkFileName = "s2.png";
             rig.store.addTrack(t);
         }},
        {"a single given an album there already",
         [&] { edited("s3", [](Track& t) { t.album = "Green"; }); }},
        {"an album's first track made a single, the album kept by another",
         [&] { edited("g1", [](Track& t) { t.album.reset(); }); }},
        {"a track added to an album only its letter case tells from another", [&] {
             // "blue" and "Blue" are two groups that the order treats as equal, so the one met
             // first in the list comes first. The next edit moves this track to the front of the
             // list, and the two groups must then change places.
             Track t = song("l1", "Hal", "blue");
             t.customArtworkFileName = "b2.png";
             rig.store.addTrack(t);
         }},
        {"that track moved first in the list, before the album of the other case",
         [&] { edited("l1", [](Track& t) { t.createdAt = {2e9}; }); }},
        {"a track added as its album's first",
         [&] {
             // The newest date of all puts this track first in the list and so first in Amber,
             // which until now held g2 alone. The cell's artist and picture have to follow it.
             Track t = song("a0", "Ann", "Amber");
             t.createdAt = {3e9};
             rig.store.addTrack(t);
         }},
        {"an album's only track removed", [&] {
             rig.store.removeTrack(*rig.stored(idOfTitle("y1")));
             rig.settle();
         }},
        {"two tracks of two groups removed", [&] {
             // Removes r1, the whole of Red, and b1, one of the tracks of Blue, in one step, so
             // one group has to go while another only shrinks.
             rig.store.removeTracks({idOfTitle("r1"), idOfTitle("b1")});
             rig.settle();
         }},
        {"a search", [&] { rig.p.setSearchText("Ann"); }, true},
        {"under the search, a found track's album changed",
         [&] { edited("b2", [](Track& t) { t.album = "Amber"; }); }},
        {"under the search, a found track edited out of it",
         [&] { edited("a0", [](Track& t) { t.artist = "Ivo"; }); }},
        {"under the search, a track edited into it",
         [&] { edited("g2", [](Track& t) { t.artist = "Ann"; }); }},
        {"the search cleared", [&] { rig.p.setSearchText(""); }, true},
    };
    // Every cell read once, as a view scrolled over the grid would.
    mirror.rows = CellMirror::of(m);
    rowMirror.rows = CellMirror::of(&rows, &CellMirror::readRow);
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const int resets = mirror.resets;
        e.act();
        // The pictures found after an edit are announced too, so the mirror is complete only when
        // the checks have ended and their answers are delivered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->artworkChecksUnderWay() == 0; }, 20000));
        QCoreApplication::processEvents();
        AlbumGridPresenter fresh;
        fresh.setBrowser(&rig.p);
        auto* f = fresh.groupModel();
        // The result is thrown away: this first read only starts the fresh grid's picture checks.
        // Without it the comparison below would meet cells whose pictures had not been looked for.
        CellMirror::of(f);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->artworkChecksUnderWay() == 0; }, 20000));
        QCoreApplication::processEvents();
        EXPECT_EQ(mirror.rows, CellMirror::of(f));
        AlbumGridRows freshRows;
        freshRows.setColumns(3);
        // The fresh rows are laid out over the fresh groups, so an error in following the groups
        // cannot appear on both sides of the comparison.
        freshRows.setSource(f);
        EXPECT_EQ(rowMirror.rows, CellMirror::of(&freshRows, &CellMirror::readRow));
        // The groups behind the cells too: their tracks and where they stand
        // in the list (what the selected group lists and the next edit reads).
        EXPECT_EQ(members(rig.grid.groups()), members(fresh.groups()));
        // Comparing the rows would not show a reset, because the mirror reads everything again
        // then. This check makes sure the edit arrived as row changes, which keep a view's cells
        // and scroll position.
        if (!e.mayReset) EXPECT_EQ(mirror.resets, resets);
    }
}

// An edit is followed only over the list it starts from: a grid that did
// not hear of the list before it (here an album changed) groups the list
// afresh instead of moving its groups by the edit.
TEST(AlbumGridPresenter, AnEditAfterAListTheGridMissedIsGroupedAfresh) {
    AlbumGridRig rig;
    rig.setTracks({song("a1", "Ann", "Blue"), song("b1", "Bo", "Red"), song("a2", "Ann", "Blue"),
                   song("c1", "Cy"), song("b2", "Bo", "Red")});
    rig.start();
    auto edit = [&](const char* title, const std::function<void(Track&)>& change) {
        for (const Track& t : rig.store.tracks())
            if (t.title == title) {
                Track copy = t;
                change(copy);
                rig.store.updateTrack(copy);
                return;
            }
    };
    {
        // The tab goes on to its new list, but its signals are held back, so the grid still has
        // the groups from before b1 became part of Blue.
        const QSignalBlocker unheard(&rig.p);
        edit("b1", [](Track& t) { t.album = "Blue"; });
    }
    // A rating changes no group by itself. A grid that only applied this edit to what it had would
    // leave b1 under Red.
    edit("c1", [](Track& t) { t.rating = 3; });
    AlbumGridPresenter fresh;
    fresh.setBrowser(&rig.p);
    EXPECT_EQ(members(rig.grid.groups()), members(fresh.groups()));
    const auto groups = members(fresh.groups());
    // Blue, Red and the single c1. The assertion guards the accesses below.
    ASSERT_EQ(groups.size(), 3u);
    // The places are those in the list a1, b1, a2, c1, b2. Blue now has the first three, and Red
    // is left with b2 at place 4.
    EXPECT_EQ(groups[0], "Blue: a1@0 b1@1 a2@2");
    EXPECT_EQ(groups[1], "Red: b2@4");
}

TEST(AlbumGridPresenter, UnchangedGroupsResetNeitherModel) {
    AlbumGridRig rig;
    rig.setTracks({song("a", "Ann", "Blue"), song("b", "Ann", "Red"), song("c", "Ann", "Blue")});
    rig.start();
    // A group is selected so that the list under the grid has rows, and a needless reset of its
    // model would be counted as well.
    rig.grid.select(rig.rowOf("Blue"));
    const int groupResets = rig.grid.groupModel()->resets(),
              rowResets = rig.grid.rowModel()->resets();
    // A search every track matches gives another list with the same groups.
    rig.p.setSearchText("Ann");
    // The list is replaced twice and comes out the same each time, as all three tracks are by Ann.
    // Resetting the models for that would make the views build their cells again for nothing.
    rig.p.setSearchText("");
    EXPECT_EQ(rig.grid.groupModel()->resets(), groupResets);
    EXPECT_EQ(rig.grid.rowModel()->resets(), rowResets);
    // One group gone: its row goes, the other stays.
    QSignalSpy removed(rig.grid.groupModel(), &QAbstractItemModel::rowsRemoved);
    rig.p.setSearchText("Red");
    EXPECT_EQ(rig.grid.groupModel()->rowCount(), 1);
    // One signal for the one group that went. Red's row is neither removed nor put in again.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(rig.grid.groupModel()->resets(), groupResets);
}

}  // namespace
