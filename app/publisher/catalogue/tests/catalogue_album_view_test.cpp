// The album view, the grid's cards and the statistics over the real store,
// bridge and player: the album rows' preview (shared with the list rows), the
// album blocks kept by name through filters, view switches and collapses, and
// the card, album and statistics views offscreen, every Qt warning a failure.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "preview_rig.hpp"
#include "velkor/publisher/catalogue/catalogue_album_model.hpp"
#include "velkor/publisher/catalogue/catalogue_album_row.hpp"
#include "velkor/publisher/catalogue/catalogue_row.hpp"
#include "velkor/publisher/catalogue/catalogue_stats.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::foundation_testing::spin_until;
namespace vt = velkor::testing;

namespace {

const std::string kAlbumRowFailed = "[ERROR] [CatalogueAlbumTrackRow] Stream download failed: ";

struct AlbumRig : PreviewRig {
    std::vector<std::unique_ptr<QObject>> rows;
    void hold(std::vector<CatalogueTrack> tracks) { store->setCatalogueForTesting(std::move(tracks)); }
    CatalogueAlbumRowPresenter& albumRow(const QString& id) {
        auto* r = new CatalogueAlbumRowPresenter;
        rows.emplace_back(r);
        r->setCatalogue(presenter.get());
        r->setTrackId(id);
        return *r;
    }
    CatalogueRowPresenter& listRow(const QString& id) {
        auto* r = new CatalogueRowPresenter;
        rows.emplace_back(r);
        r->setCatalogue(presenter.get());
        r->setTrackId(id);
        return *r;
    }
};

CatalogueTrack albumTrack(const std::string& id, const std::string& album,
                          std::int64_t plays = 0) {
    CatalogueTrack t;
    t.trackId = id;
    t.title = "Song " + id;
    t.artist = "Ada";
    t.album = album;
    t.playCount = plays;
    t.duration = 125;
    return t;
}

std::vector<std::string> albumKeys(const CatalogueAlbumModel& m) {
    std::vector<std::string> out;
    for (const auto& r : m.rows())
        out.push_back(r.key);
    return out;
}

}  // namespace

// Download, play, pause and play again through the album row; the list row
// of the same track shows the same state, since both read one record.
TEST(CatalogueAlbumRow, PreviewSharedWithTheListRow) {
    AlbumRig rig;
    vt::Reply held = previewAudio();
    held.held = true;
    rig.site.script("/a/t1.m4a", {held});
    rig.hold({previewTrack("t1", rig.url("/a/t1.m4a")), previewTrack("t2", "")});
    CatalogueAlbumRowPresenter& album = rig.albumRow("t1");
    CatalogueRowPresenter& list = rig.listRow("t1");
    EXPECT_TRUE(album.hasPreview());
    EXPECT_FALSE(rig.albumRow("t2").hasPreview()) << "no audio address, no button";
    EXPECT_EQ(album.previewSymbol(), "play.circle.fill");
    EXPECT_EQ(album.previewHelp(), "Play preview");

    auto task = album.togglePlaybackTask();
    rig.site.wait_requests(1);
    EXPECT_TRUE(album.isStreaming());
    EXPECT_TRUE(list.isStreaming());
    EXPECT_FALSE(album.togglePlaybackTask()) << "disabled while it downloads";
    EXPECT_FALSE(list.togglePlaybackTask());
    rig.site.release();
    ASSERT_TRUE(PreviewRig::settle(task));
    EXPECT_FALSE(album.isStreaming());
    EXPECT_TRUE(album.isPlayingThis());
    EXPECT_TRUE(list.isPlayingThis());
    EXPECT_EQ(album.previewSymbol(), "pause.circle.fill");
    EXPECT_EQ(album.previewHelp(), "Pause");
    ASSERT_TRUE(rig.player.nowPlaying());
    EXPECT_EQ(rig.player.nowPlaying()->title, "Song t1");
    EXPECT_EQ(rig.player.nowPlaying()->album, "First Light");

    // The list row pauses what the album row started.
    ASSERT_TRUE(PreviewRig::settle(list.togglePlaybackTask()));
    EXPECT_FALSE(album.isPlayingThis());
    EXPECT_EQ(album.previewSymbol(), "play.circle.fill");
    // Again from the album row: the file is there, no second request.
    ASSERT_TRUE(PreviewRig::settle(album.togglePlaybackTask()));
    EXPECT_TRUE(album.isPlayingThis());
    EXPECT_DOUBLE_EQ(rig.player.currentTime(), 0);
    EXPECT_EQ(rig.site.requests().size(), 1u);
}

// Failed downloads write the album row's own line, keep nothing, leave the
// button as it was and ask again on the next click.
TEST(CatalogueAlbumRow, FailedDownloadsWriteTheAlbumRowsLine) {
    struct Case {
        const char* name;
        vt::Reply reply;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"not found", vt::status_reply(404, "Not Found", "<html>gone</html>", "text/html"),
         "HTTP 404"},
        {"unavailable", vt::status_reply(503, "Service Unavailable", "busy"), "HTTP 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlbumRig rig;
        rig.site.set_fallback(c.reply);
        rig.hold({previewTrack("t3", rig.url("/a/x.m4a"))});
        CatalogueAlbumRowPresenter& row = rig.albumRow("t3");
        for (int click = 1; click <= 2; ++click) {
            ASSERT_TRUE(PreviewRig::settle(row.togglePlaybackTask()));
            EXPECT_FALSE(row.isStreaming());
            EXPECT_EQ(row.previewSymbol(), "play.circle.fill");
            EXPECT_TRUE(rig.logged(kAlbumRowFailed + c.why)) << rig.log.lines().back();
            EXPECT_EQ(rig.site.requests().size(), std::size_t(click));
        }
        EXPECT_TRUE(rig.files().isEmpty());
        EXPECT_FALSE(rig.player.isPlaying());
    }
}

// The blocks follow the derivations by name with moves, insertions and
// removals, never a reset; the collapse set outlives view switches and a
// filter that hides the album, and a block that returns is collapsed again.
TEST(CatalogueAlbumModel, BlocksKeptByNameAndCollapseKept) {
    AlbumRig rig;
    rig.hold({albumTrack("a1", "Blue", 3), albumTrack("a2", "Blue"), albumTrack("b1", "Red", 5),
              albumTrack("s1", "")});
    CatalogueAlbumModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setPresenter(rig.presenter.get());
    EXPECT_FALSE(model.active());
    EXPECT_EQ(model.rowCount(), 0) << "nothing made while another view is shown";
    rig.presenter->setViewMode(CatalogueViewMode::album);
    EXPECT_TRUE(model.active());
    EXPECT_EQ(albumKeys(model), (std::vector<std::string>{"n:Blue", "n:Red", "-"}));
    EXPECT_EQ(model.row(0).header.totalPlays, 3);

    model.toggleCollapsed("Blue");
    model.toggleCollapsed("__singles__");
    EXPECT_EQ(rig.presenter->collapsedAlbums(), (std::set<QString>{"Blue", "__singles__"}));
    EXPECT_TRUE(model.row(0).collapsed);
    EXPECT_FALSE(model.row(1).collapsed);
    EXPECT_TRUE(model.row(2).collapsed);

    rig.presenter->setViewMode(CatalogueViewMode::grid);
    rig.presenter->setViewMode(CatalogueViewMode::album);
    EXPECT_TRUE(model.row(0).collapsed);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    rig.presenter->setSearchText("b1");
    EXPECT_EQ(albumKeys(model), (std::vector<std::string>{"n:Red"}));
    rig.presenter->setSearchText("");
    EXPECT_EQ(albumKeys(model), (std::vector<std::string>{"n:Blue", "n:Red", "-"}));
    EXPECT_TRUE(model.row(0).collapsed) << "the returning album is still collapsed";
    EXPECT_FALSE(removed.isEmpty());
    EXPECT_FALSE(inserted.isEmpty());

    // A store change reaches the header values in place.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    rig.hold({albumTrack("a1", "Blue", 3), albumTrack("a2", "Blue", 4), albumTrack("b1", "Red", 5),
              albumTrack("s1", "")});
    EXPECT_EQ(model.row(0).header.totalPlays, 7);
    EXPECT_FALSE(changed.isEmpty());
    model.toggleCollapsed("Blue");
    EXPECT_FALSE(model.row(0).collapsed);
    EXPECT_TRUE(resets.isEmpty());

    // No passing track: no block.
    rig.presenter->setSearchText("nothing like this");
    EXPECT_EQ(model.rowCount(), 0);
}

// The statistics follow the filter while shown; a tap selects only.
TEST(CatalogueStatsModel, FollowsTheFilterWhileShown) {
    AlbumRig rig;
    rig.hold({albumTrack("a1", "Blue", 3), albumTrack("b1", "Red", 5)});
    CatalogueStatsModel stats;
    stats.setPresenter(rig.presenter.get());
    rig.presenter->setViewMode(CatalogueViewMode::stats);
    ASSERT_EQ(stats.cards().size(), 4);
    EXPECT_EQ(stats.cards()[0].toMap()["value"].toString(), "2");
    EXPECT_EQ(stats.cards()[1].toMap()["value"].toString(), "8");
    EXPECT_EQ(stats.topTracks()[0].toMap()["trackId"].toString(), "b1");
    EXPECT_EQ(stats.topTracks()[0].toMap()["position"].toString(), "#1");
    rig.presenter->setSearchText("a1");
    EXPECT_EQ(stats.cards()[0].toMap()["value"].toString(), "1");
    stats.selectTrack("a1");
    EXPECT_EQ(rig.presenter->selectedTrackId(), QString("a1"));
    EXPECT_EQ(rig.presenter->viewMode(), CatalogueViewMode::stats);
}

// The timeline follows the list's order: oldest month first by date
// ascending, newest first by date descending, by first appearance in titles.
TEST(CatalogueStatsModel, TheTimelineFollowsTheSortOrder) {
    AlbumRig rig;
    auto dated = [](const std::string& id, const std::string& title, int month) {
        CatalogueTrack t = albumTrack(id, "");
        t.title = title;
        t.publishedAt = QDateTime(QDate(2024, month, 10), QTime(12, 0), QTimeZone::utc());
        return t;
    };
    rig.hold({dated("a", "Cedar", 1), dated("b", "Aspen", 3), dated("c", "Birch", 2),
              dated("d", "Alder", 2), albumTrack("e", "")});
    CatalogueStatsModel stats;
    stats.setPresenter(rig.presenter.get());
    rig.presenter->setViewMode(CatalogueViewMode::stats);
    auto months = [&] {
        std::vector<std::string> out;
        for (const QVariant& m : stats.months())
            out.push_back(m.toMap()["label"].toString().toStdString() + "=" +
                          std::to_string(m.toMap()["count"].toInt()));
        return out;
    };
    using Months = std::vector<std::string>;
    rig.presenter->setCatalogueSortOrder(CatalogueSortOrder::publishDateAsc);
    EXPECT_EQ(months(), (Months{"Jan 2024=1", "Feb 2024=2", "Mar 2024=1"}));
    rig.presenter->setCatalogueSortOrder(CatalogueSortOrder::publishDate);
    EXPECT_EQ(months(), (Months{"Mar 2024=1", "Feb 2024=2", "Jan 2024=1"}));
    // Alder (Feb), Aspen (Mar), Birch (Feb), Cedar (Jan).
    rig.presenter->setCatalogueSortOrder(CatalogueSortOrder::title);
    EXPECT_EQ(months(), (Months{"Feb 2024=2", "Mar 2024=1", "Jan 2024=1"}));
    EXPECT_EQ(stats.stats().trackCount, 5) << "the undated track counts outside the timeline";
    EXPECT_EQ(stats.largestMonthCount(), 2);
}

// A page the back end sends: 25 tracks of set play counts, two artists
// sharing an album name, tracks without album, dates on one and on two days,
// genres "Rock" and "rock"; the album blocks and the statistics over it.
TEST(CatalogueAlbumModel, ThePageTheSiteSends) {
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < 25; ++i) {
        nlohmann::json more = {{"play_count", 1000 - i * 10}, {"duration", 100},
                               {"genre", i % 2 ? "Rock" : "rock"}};
        if (i < 4) {
            more["album"] = "Shared";
            more["artist"] = i % 2 ? "Bea" : "Ada";
            more["published_at"] = i < 2 ? "2024-03-09T10:00:00Z" : "2024-03-12T10:00:00Z";
        } else if (i < 6) {
            more["album"] = "Same Day";
            more["published_at"] = "2024-02-01T0" + std::to_string(i) + ":00:00Z";
        }
        entries.push_back(siteEntry("p" + std::to_string(i), "Track " + std::to_string(i), more));
    }
    AlbumRig rig;
    {
        // The page through the store and the bridge, as the site sends it.
        CatalogueRig site(catalogueAnswer(entries, 25) + kNoProfiles);
        site.fetch();
        ASSERT_EQ(site.store->catalogueTracks().size(), 25u);
        rig.hold(site.store->catalogueTracks());
    }
    rig.presenter->setCatalogueSortOrder(CatalogueSortOrder::title);
    CatalogueAlbumModel albums;
    albums.setPresenter(rig.presenter.get());
    rig.presenter->setViewMode(CatalogueViewMode::album);
    EXPECT_EQ(albumKeys(albums), (std::vector<std::string>{"n:Same Day", "n:Shared", "-"}));
    const CatalogueAlbumRow& shared = albums.row(1);
    EXPECT_EQ(shared.header.countText, "4 tracks");
    EXPECT_EQ(shared.header.totalPlays, 1000 + 990 + 980 + 970);
    EXPECT_EQ(shared.headerTrackId, "p0") << "the first track in title order";
    EXPECT_EQ(shared.header.genre, "rock");
    const QModelIndex sharedAt = albums.index(1);
    EXPECT_EQ(albums.data(sharedAt, CatalogueAlbumModel::DateSpanRole).toString(),
              "Mar 9, 2024 - Mar 12, 2024");
    EXPECT_EQ(albums.data(albums.index(0), CatalogueAlbumModel::DateSpanRole).toString(),
              "Feb 1, 2024");
    EXPECT_EQ(albums.data(albums.index(2), CatalogueAlbumModel::DateSpanRole).toString(), "");
    EXPECT_EQ(albums.row(2).header.countText, "19 tracks");
    const QVariantList rows = albums.data(sharedAt, CatalogueAlbumModel::TracksRole).toList();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toMap()["dateText"].toString(), "Mar 9, 2024");
    EXPECT_EQ(rows[0].toMap()["durationText"].toString(), "1:40");

    CatalogueStatsModel stats;
    stats.setPresenter(rig.presenter.get());
    rig.presenter->setViewMode(CatalogueViewMode::stats);
    ASSERT_EQ(stats.topTracks().size(), 20);
    EXPECT_EQ(stats.topTracks()[0].toMap()["trackId"].toString(), "p0");
    EXPECT_EQ(stats.topTracks()[19].toMap()["position"].toString(), "#20");
    EXPECT_EQ(stats.topTracks()[19].toMap()["trackId"].toString(), "p19");
    std::vector<std::string> genres;
    for (const QVariant& g : stats.genres())
        genres.push_back(g.toMap()["label"].toString().toStdString() + "=" +
                         std::to_string(g.toMap()["count"].toInt()));
    EXPECT_EQ(genres, (std::vector<std::string>{"rock=13", "Rock=12"}));
    ASSERT_EQ(stats.months().size(), 2);
    EXPECT_EQ(stats.largestMonthCount(), 4);
}
