// The track detail sheet as the tab presents it, over the real store and
// files: what it opens on, Save filing the sheet's copy, and Export, Delete
// and Recreate acting on the library's current record when it changed while
// the sheet was open (a Save in the sheet, the other window's tab).
#include <gtest/gtest.h>

#include <QFile>

#include <functional>

#include "browser_rig.hpp"

using namespace browser_rig;

namespace {

// The tab with a second one over the same stores (the pop-out window's).
struct SheetRig {
    BrowserRig rig;
    LibraryViewPresenter& p = rig.p;
    LibraryViewPresenter other;
    SheetRig() {
        other.setStores(&rig.store, &rig.audio.player, &rig.queue, nullptr, &rig.coordinator,
                        &rig.publisher);
    }
    bool exists(const std::string& rel) const {
        return QFile::exists(rig.audio.audio(QString::fromStdString(rel)));
    }
    // Tracks filed as artist / album / title.wav with their audio made.
    std::vector<Track> filed(std::vector<Track> ts) {
        for (Track& t : ts) {
            t.audioFileName = *t.artist + "/" + *t.album + "/" + t.title + ".wav";
            rig.makeAudio(t.audioFileName);
        }
        rig.setTracks(ts);
        return ts;
    }
    // The other tab moves the track to this artist and album.
    void moveElsewhere(const QUuid& id, const QString& artist, const QString& album) {
        other.trackMoveSheets()->setMoveToArtist(artist);
        other.trackMoveSheets()->setMoveToAlbum(album);
        other.trackMoveSheets()->moveTrack(*rig.stored(id));
        rig.settle();
    }
    void publish(const Track& t) {
        rig.publisher.setCatalogueForTesting(
            {{.trackId = "site-1", .trackSlug = "one", .studioTrackId = publisher::studioTrackIdText(t.id)}});
    }
};

}  // namespace

TEST(LibraryDetailSheet, ItOpensOnTheRecordAsTheLibraryHoldsItNow) {
    SheetRig s;
    const auto ts = s.filed({song("One", "Nova", "Blue"), song("Two", "Nova", "Blue")});
    auto* sheet = s.p.detailSheet()->trackDetail();
    s.p.trackList()->edit(s.rig.idOf(ts[0]));
    EXPECT_TRUE(s.p.detailSheet()->hasTrackToEdit());
    EXPECT_TRUE(s.p.detailSheet()->showEditSheet());
    EXPECT_EQ(sheet->editedTrack(), ts[0]);
    // Keyed by the id: the same track again keeps the sheet's edits, another
    // track is a new presentation.
    sheet->setTitleText("Typed");
    Track rated = ts[0];
    rated.rating = 4;
    s.p.detailSheet()->setTrackToEdit(rated);
    EXPECT_EQ(sheet->title(), "Typed");
    s.p.trackList()->edit(s.rig.idOf(ts[1]));
    EXPECT_EQ(sheet->editedTrack(), ts[1]);
    // Its own closing ends the presentation.
    sheet->cancel();
    EXPECT_FALSE(s.p.detailSheet()->hasTrackToEdit());
    EXPECT_FALSE(s.p.detailSheet()->showEditSheet());

    // The Return key: the current track was renamed after it was selected
    // (an auto-name answer), and another was deleted after it was.
    s.p.setSelectedTrack(ts[0]);
    Track renamed = ts[0];
    renamed.title = "Renamed";
    s.rig.store.updateTrack(renamed);
    s.p.openCurrentTrack();
    ASSERT_TRUE(s.p.detailSheet()->trackToEdit());
    EXPECT_EQ(s.p.detailSheet()->trackToEdit()->title, "Renamed");
    EXPECT_EQ(sheet->title(), "Renamed");
    s.p.detailSheet()->closeTrackDetail();
    s.p.setSelectedTrack(ts[1]);
    s.other.trackList()->deleteTrack(s.rig.idOf(ts[1]));
    s.rig.settle();
    s.p.openCurrentTrack();
    EXPECT_FALSE(s.p.detailSheet()->hasTrackToEdit()) << "no sheet for a track that has gone";
    EXPECT_FALSE(s.p.detailSheet()->showEditSheet());
}

TEST(LibraryDetailSheet, SaveStoresTheSheetsCopyAndTheFileFollowsItWhereverItWent) {
    SheetRig s;
    Track t = song("One", "Nova", "Blue");
    t.rating = 2;
    const Track one = s.filed({t})[0];
    auto* sheet = s.p.detailSheet()->trackDetail();
    s.p.trackList()->edit(s.rig.idOf(one));
    sheet->setArtistText("Kai");
    sheet->setTitleText("Uno");
    sheet->save();
    s.rig.settle();
    auto now = s.rig.stored(one.id);
    EXPECT_EQ(now->title, "Uno");
    EXPECT_EQ(now->artist, std::optional<std::string>("Kai"));
    EXPECT_EQ(now->rating, 2);
    EXPECT_EQ(now->audioFileName, "Kai/Blue/Uno.wav");
    EXPECT_TRUE(s.exists("Kai/Blue/Uno.wav"));
    EXPECT_FALSE(s.exists("Nova/Blue/One.wav"));
    EXPECT_FALSE(s.p.detailSheet()->hasTrackToEdit()) << "an unpublished track's sheet closes on Save";

    // Moved by the other window's tab while the sheet was open: the sheet's
    // values win and the file comes along from where it is now.
    s.p.trackList()->edit(s.rig.idOf(*now));
    s.moveElsewhere(one.id, "Mara", "Live");
    ASSERT_TRUE(s.exists("Mara/Live/Uno.wav"));
    sheet->setTitleText("Dos");
    sheet->save();
    s.rig.settle();
    now = s.rig.stored(one.id);
    EXPECT_EQ(now->artist, std::optional<std::string>("Kai"));
    EXPECT_EQ(now->audioFileName, "Kai/Blue/Dos.wav");
    EXPECT_TRUE(s.exists("Kai/Blue/Dos.wav"));
    EXPECT_FALSE(s.exists("Mara/Live/Uno.wav"));

    // Deleted meanwhile: a Save brings nothing back and files nothing.
    s.p.trackList()->edit(s.rig.idOf(*now));
    s.other.trackList()->deleteTrack(s.rig.idOf(*now));
    s.rig.settle();
    sheet->setArtistText("Zed");
    sheet->save();
    EXPECT_TRUE(s.rig.store.tracks().empty());
    EXPECT_FALSE(s.exists("Zed"));
}

// Export, Delete and Recreate after the record changed under the open sheet.
TEST(LibraryDetailSheet, ItsActionsTakeTheCurrentRecordOrTheTrackAsOpenedOnceItIsGone) {
    enum Action { exportIt, deleteIt, recreateIt };
    struct Change {
        const char* what;
        // Changes the open sheet's track; its expected record (the current
        // one, or the track as opened once it is gone).
        std::function<Track(SheetRig&, const Track& opened, const Track& bystander)> apply;
    };
    const std::vector<Change> changes{
        {"saved in the same sheet, its file moved",
         [](SheetRig& s, const Track& opened, const Track&) {
             // Published: Save asks about the site and the sheet stays open.
             s.publish(opened);
             s.p.detailSheet()->trackDetail()->setArtistText("Kai");
             s.p.detailSheet()->trackDetail()->setCaptionText("Night drive");
             s.p.detailSheet()->trackDetail()->save();
             s.rig.settle();
             EXPECT_TRUE(s.p.detailSheet()->trackDetail()->showSyncPrompt());
             EXPECT_TRUE(s.exists("Kai/Blue/One.wav"));
             return *s.rig.stored(opened.id);
         }},
        {"moved by the other window's tab",
         [](SheetRig& s, const Track& opened, const Track&) {
             s.moveElsewhere(opened.id, "Mara", "Live");
             EXPECT_TRUE(s.exists("Mara/Live/One.wav"));
             return *s.rig.stored(opened.id);
         }},
        {"deleted by the other window's tab, its file name now another's",
         [](SheetRig& s, const Track& opened, const Track& bystander) {
             s.other.trackList()->deleteTrack(s.rig.idOf(opened));
             s.rig.settle();
             s.moveElsewhere(bystander.id, "Nova", "Blue");
             EXPECT_EQ(s.rig.stored(bystander.id)->audioFileName, opened.audioFileName);
             return opened;
         }},
    };
    for (const Change& c : changes)
        for (Action action : {exportIt, deleteIt, recreateIt}) {
            SCOPED_TRACE(std::string(c.what) + ", action " + std::to_string(action));
            SheetRig s;
            Track one = song("One", "Nova", "Blue");
            one.duration = 183.9;
            const auto ts = s.filed({one, song("One", "Kai", "Red")});
            s.p.trackList()->edit(s.rig.idOf(ts[0]));
            const Track expected = c.apply(s, ts[0], ts[1]);
            ASSERT_TRUE(s.p.detailSheet()->hasTrackToEdit());
            switch (action) {
                case exportIt:
                    s.p.detailSheet()->trackDetail()->exportAudio();
                    EXPECT_EQ(s.p.exportSheets()->exportTracks(), std::vector<Track>{expected});
                    EXPECT_TRUE(s.p.exportSheets()->showExportSheet());
                    break;
                case deleteIt:
                    s.p.detailSheet()->trackDetail()->requestDelete();
                    s.p.detailSheet()->trackDetail()->confirmDelete();
                    s.rig.settle();
                    EXPECT_FALSE(s.rig.stored(ts[0].id));
                    EXPECT_TRUE(s.rig.stored(ts[1].id));
                    if (s.rig.stored(ts[1].id)->audioFileName == expected.audioFileName)
                        EXPECT_TRUE(s.exists(expected.audioFileName)) << "another track's file";
                    else
                        EXPECT_FALSE(s.exists(expected.audioFileName)) << "no file left behind";
                    break;
                case recreateIt: {
                    s.rig.coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
                    s.p.detailSheet()->trackDetail()->sendToStudio();
                    const auto sent = s.rig.coordinator.pendingParameters();
                    ASSERT_TRUE(sent);
                    EXPECT_EQ(*sent, LibraryViewPresenter::createParameters(expected));
                    EXPECT_EQ(sent->caption,
                              expected.caption.empty() ? "Recreate this track" : expected.caption);
                    EXPECT_EQ(sent->duration, 183);
                    EXPECT_EQ(sent->variantCount, 1);
                    EXPECT_EQ(s.rig.coordinator.selectedTab(),
                              int(velkor::foundation::AppTab::Create));
                    break;
                }
            }
            EXPECT_FALSE(s.p.detailSheet()->hasTrackToEdit()) << "the sheet closed";
        }
}
