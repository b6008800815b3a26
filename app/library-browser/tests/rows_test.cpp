// The flat list's rows and their actions over the real store, player, queue
// and coordinator: the keyboard, play and stop, duplicate, delete, ticks,
// the hand-off to the Create tab, and what the model signals per change.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

#include "browser_rig.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_json.hpp"

using namespace browser_rig;
using Model = library_browser::FilteredTrackListModel;

namespace {

// Returns the library as it was written to the file, so a test can tell saved records from those
// merely held in memory. Pending saves are waited for before the read, since an earlier read could
// see the file as it was before the change.
std::vector<Track> rows_library_on_disk(BrowserRig& rig) {
    rig.store.waitForSaves();
    QFile f(rig.audio.files.libraryURL());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    auto decoded = library::decodeLibrary(std::string(bytes.constData(), std::size_t(bytes.size())));
    EXPECT_TRUE(decoded.has_value());
    // A failed decode has already been recorded as a test failure above, so the empty vector only
    // keeps the caller from dereferencing an empty optional.
    return decoded ? decoded->values : std::vector<Track>{};
}

// Builds four tracks by one artist whose order is deliberately not alphabetical: Gamma stands
// before Delta. A test that sorts by name therefore gets positions that differ from the positions
// in this vector.
std::vector<Track> rows_four() {
    std::vector<Track> ts;
    for (const char* t : {"Alpha", "Beta", "Gamma", "Delta"})
        ts.push_back(song(t, "Nova"));
    return ts;
}

}  // namespace

TEST(LibraryBrowserRows, UpAndDownAtBothEndsAndWithTheSelectionHidden) {
    BrowserRig rig;
    rig.setTracks(rows_four());
    rig.p.setViewMode(LibraryView::LibraryViewMode::flat);
    using P = LibraryViewPresenter;
    // One key press and the title expected to be selected after it. The steps share one rig, so
    // each starts from the selection the step before left, and their order matters.
    struct Step {
        P::SelectionDirection d;
        std::string selected;
    };
    // Nothing selected: Down takes the first row; then to the end and past it.
    for (const Step& s : std::vector<Step>{{P::Down, "Alpha"}, {P::Down, "Beta"},
                                           {P::Down, "Gamma"}, {P::Down, "Delta"},
                                           {P::Down, "Delta"}, {P::Up, "Gamma"}}) {
        rig.p.moveSelection(s.d);
        // The optional must hold a track before the next line reads through it, so this check ends
        // the test instead of only recording a failure.
        ASSERT_TRUE(rig.p.selectedTrack());
        EXPECT_EQ(rig.p.selectedTrack()->title, s.selected);
    }
    // Clearing the selection leaves Up without a row to start from, which is the case the next
    // move checks.
    rig.p.setSelectedTrack(std::nullopt);
    rig.p.moveSelection(P::Up);
    EXPECT_EQ(rig.p.selectedTrack()->title, "Delta") << "nothing selected: Up takes the last row";
    // The store still holds the tracks in the order they were set, so index 0 is Alpha, which is
    // also the first row shown.
    rig.p.setSelectedTrack(rig.store.tracks()[0]);
    rig.p.moveSelection(P::Up);
    EXPECT_EQ(rig.p.selectedTrack()->title, "Alpha") << "the first row stays";
    // A search hides the selected track: Down takes the first row shown.
    rig.p.setSelectedTrack(rig.store.tracks()[0]);
    rig.p.setSearchText("ta");  // Beta, Delta
    rig.p.moveSelection(P::Down);
    EXPECT_EQ(rig.p.selectedTrack()->title, "Beta");
    // The search now matches no title, so there is no first row to fall back on. Beta was selected
    // before and has to stay selected although it is hidden too.
    rig.p.setSearchText("nothing like it");
    rig.p.moveSelection(P::Down);
    EXPECT_EQ(rig.p.selectedTrack()->title, "Beta") << "an empty list moves nothing";
}

TEST(LibraryBrowserRows, PlayQueuesTheFilteredListAndStopClearsTheSelection) {
    BrowserRig rig;
    std::vector<Track> ts = rows_four();
    // Each track gets a real file before the library is set, because the test goes on to check
    // that the player has opened Beta's file and is playing it.
    for (Track& t : ts)
        rig.makeAudio(t.audioFileName);
    rig.setTracks(ts);
    rig.p.setViewMode(LibraryView::LibraryViewMode::flat);
    // Sorting backwards by name makes the shown order differ from the stored one, so the checks
    // below can tell which of the two orders the queue was filled from.
    rig.p.setSortBy(LibraryView::SortOption::nameZA);
    rig.p.setSearchText("a");  // all four, in the order Gamma, Delta, Beta, Alpha
    const std::vector<std::string> shown{"Gamma", "Delta", "Beta", "Alpha"};
    ASSERT_EQ(titles(rig.p.shownTracks()), shown);
    // Beta is at index 1 in the stored order but at index 2 in the shown order. A current index of
    // 2 therefore shows that the queue took the list as displayed, with the position of the track
    // in that list.
    rig.p.trackList()->play(rig.idOf(ts[1]));  // Beta
    EXPECT_EQ(titles(rig.queue.queue()), shown);
    EXPECT_EQ(rig.queue.currentIndex(), 2);
    EXPECT_TRUE(rig.audio.player.isPlaying());
    EXPECT_EQ(rig.audio.player.currentURL(), rig.audio.url("Beta.wav"));
    ASSERT_TRUE(rig.p.selectedTrack());
    EXPECT_EQ(rig.p.selectedTrack()->title, "Beta");
    // The row marks follow: Beta is playing and selected, no other.
    const auto& rows = rig.p.trackList()->trackModel()->rows();
    // Going through all four rows, not just Beta's, also catches a mark wrongly set on another
    // row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].isPlaying, i == 2) << i;
        EXPECT_EQ(rows[i].isSelected, i == 2) << i;
    }
    rig.p.trackList()->pause();
    EXPECT_FALSE(rig.audio.player.isPlaying());
    // The rows are fetched again after the pause, since the mark has to follow the player's state
    // and not merely the track that is loaded.
    EXPECT_FALSE(rig.p.trackList()->trackModel()->rows()[2].isPlaying) << "a paused file is not playing";
    rig.p.trackList()->stop();
    // Stop does more than pause: the player lets go of its file, and the selection goes with it,
    // both in the presenter and in the row's mark.
    EXPECT_FALSE(rig.audio.player.currentURL());
    EXPECT_FALSE(rig.p.selectedTrack());
    EXPECT_FALSE(rig.p.trackList()->trackModel()->rows()[2].isSelected);
}

// The source is filled with both kinds of field: those a copy takes over and those it must drop. A
// dropped field proves something only if the source had a value for it, so a new field under test
// should be set on the source too.
TEST(LibraryBrowserRows, DuplicateKeepsTheListedFieldsAndCopiesTheFileToTheTop) {
    BrowserRig rig;
    Track src = song("Night Drive", "Nova", "Neon");
    // The source lies two folders deep, which lets the test see that the copy's name has no folder
    // part while the original stays in its place.
    src.audioFileName = "Nova/Neon/Night Drive.wav";
    src.caption = "synthwave at dusk";
    src.rating = 4;
    src.bpm = 118.5;
    src.key = "A minor";
    src.genre = "Synthwave";
    src.lyrics = "[Verse] lights";
    src.isrc = "USABC2400001";
    src.credits = std::vector<library::Credit>{{QUuid::createUuid(), "Mara", "writer", "Mara V"}};
    src.generationParams = library::GenerationParams{};
    src.generationParams->bpm = 118;
    src.mood = "calm";
    src.trackNumber = 3;
    src.topicTags = std::vector<std::string>{"night"};
    src.extendedMetadata = library::TextMap{{"a", "b"}};
    src.customArtworkFileName = "art.jpg";
    src.sessionId = QUuid::createUuid();
    // A very early creation time, so that the copy's own time is certain to be later. The copy
    // would sort behind newer records if it inherited this value.
    src.createdAt.secondsSinceReferenceDate = 1000;
    Track other = song("Older");
    rig.makeAudio(src.audioFileName);
    rig.setTracks({src, other});
    rig.p.setViewMode(LibraryView::LibraryViewMode::flat);
    // The spies are made after the library and the view mode are set, so signals from that setup
    // are not counted.
    QSignalSpy inserted(rig.p.trackList()->trackModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(rig.p.trackList()->trackModel(), &QAbstractItemModel::modelReset);

    rig.p.trackList()->duplicate(rig.idOf(src));

    ASSERT_EQ(rig.store.tracks().size(), 3u);
    // The record is taken by value, so the later comparisons, including the one with the file on
    // disk, do not depend on the store's own storage.
    const Track copy = *rig.p.shownTracks().front();
    EXPECT_EQ(copy.title, "Night Drive (Copy)") << "first under the newest-first order";
    EXPECT_NE(copy.id, src.id);
    EXPECT_EQ(copy.caption, src.caption);
    EXPECT_EQ(copy.duration, src.duration);
    EXPECT_EQ(copy.rating, 4);
    EXPECT_EQ(copy.bpm, src.bpm);
    EXPECT_EQ(copy.key, src.key);
    EXPECT_EQ(copy.artist, src.artist);
    EXPECT_EQ(copy.album, src.album);
    EXPECT_EQ(copy.genre, src.genre);
    EXPECT_EQ(copy.lyrics, src.lyrics);
    // These optional fields must all be empty in the copy. A single joined condition covers them,
    // so a failure here does not say which field was carried over.
    EXPECT_FALSE(copy.isrc || copy.credits || copy.generationParams || copy.mood ||
                 copy.trackNumber || copy.topicTags || copy.extendedMetadata ||
                 copy.customArtworkFileName || copy.sessionId || copy.conversationId ||
                 copy.contentType || copy.inspiredBy || copy.sourceURLs || copy.dateRelevance ||
                 copy.shelfLife || copy.topic || copy.internalMetadata || copy.lrcFileName ||
                 copy.originalPrompt);
    EXPECT_GT(copy.createdAt.secondsSinceReferenceDate, 1000);
    // A new file at the top of the audio folder, the source left where it was.
    EXPECT_EQ(copy.audioFileName.find('/'), std::string::npos) << copy.audioFileName;
    // Calling rfind with position 0 can match only at the very start, so a result of 0 means the
    // name begins with this prefix. What follows the prefix is left open.
    EXPECT_EQ(copy.audioFileName.rfind("Night Drive_copy_", 0), 0u) << copy.audioFileName;
    EXPECT_TRUE(QFile::exists(rig.audio.audio(QString::fromStdString(copy.audioFileName))));
    EXPECT_TRUE(QFile::exists(rig.audio.audio("Nova/Neon/Night Drive.wav")));
    // Written at once.
    const std::vector<Track> onDisk = rows_library_on_disk(rig);
    ASSERT_EQ(onDisk.size(), 3u);
    // Compares the whole record, not just its title, and also shows that the new record is stored
    // in front of the older ones.
    EXPECT_EQ(onDisk.front(), copy);
    EXPECT_EQ(inserted.count(), 1) << "one new row is one insertion";
    EXPECT_EQ(reset.count(), 0);
}

// The file copy decides whether a record is added: when the copy fails, the store has to stay
// exactly as it was, with no record pointing at a file that does not exist.
TEST(LibraryBrowserRows, ADuplicateWhoseFileIsGoneWritesItsLineAndAddsNothing) {
    BrowserRig rig;
    // The log has to exist before the action, so that the line written by the failed copy is
    // caught in it.
    BrowserLog log;
    Track src = song("Lost", "Nova");
    rig.setTracks({src});  // no file made
    const std::vector<Track> before = rig.store.tracks();
    rig.p.trackList()->duplicate(rig.idOf(src));
    EXPECT_EQ(rig.store.tracks(), before);
    const auto lines = log.lines();
    // Exactly one line is expected, and this check ends the test before the first line is read
    // from an empty list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[ERROR] Failed to copy audio file: ", 0), 0u) << lines[0];
    // The text must be longer than the fixed prefix, which holds for any description, so the test
    // does not depend on the wording of the system's message.
    EXPECT_GT(lines[0].size(), std::string("[ERROR] Failed to copy audio file: ").size())
        << "with the error's description";
}

TEST(LibraryBrowserRows, TheListsDeleteRemovesExactlyThePositionsGiven) {
    BrowserRig rig;
    std::vector<Track> ts = rows_four();
    for (Track& t : ts)
        rig.makeAudio(t.audioFileName);
    rig.setTracks(ts);
    rig.p.setSortBy(LibraryView::SortOption::nameAZ);  // Alpha, Beta, Delta, Gamma
    // Positions count in the sorted list: 3 is Gamma and 1 is Beta, while 7 and -1 lie outside the
    // four rows and are ignored. Counted in the stored order, 3 would have been Delta. The
    // positions are also out of order, so removing one must not shift the meaning of the next.
    rig.p.trackList()->deleteRows(std::vector<int>{3, 1, 7, -1});
    rig.settle();
    EXPECT_EQ(titles(rig.store.tracks()), (std::vector<std::string>{"Alpha", "Delta"}));
    EXPECT_EQ(titles(rows_library_on_disk(rig)), (std::vector<std::string>{"Alpha", "Delta"}));
    EXPECT_FALSE(QFile::exists(rig.audio.audio("Beta.wav")));
    EXPECT_FALSE(QFile::exists(rig.audio.audio("Gamma.wav")));
    EXPECT_TRUE(QFile::exists(rig.audio.audio("Alpha.wav")));
    EXPECT_TRUE(QFile::exists(rig.audio.audio("Delta.wav")));
    // The row's own delete: its file with it.
    rig.p.trackList()->deleteTrack(rig.idOf(ts[0]));
    rig.settle();
    EXPECT_EQ(titles(rig.store.tracks()), (std::vector<std::string>{"Delta"}));
    EXPECT_FALSE(QFile::exists(rig.audio.audio("Alpha.wav")));
}

// Follows the set of ticked ids through four toggles: {Alpha}, then {Alpha, Gamma}, back to
// {Alpha}, and at last empty.
TEST(LibraryBrowserRows, TickingTwiceLeavesTheSetAsItWas) {
    BrowserRig rig;
    const std::vector<Track> ts = rows_four();
    rig.setTracks(ts);
    rig.p.setSelectionMode(true);
    rig.p.trackList()->toggleSelection(rig.idOf(ts[0]));
    // This is a copy of the set, so it keeps the state after the first tick while later toggles
    // change the presenter's own.
    const std::set<QUuid> once = rig.p.selectedTrackIds();
    EXPECT_EQ(once, (std::set<QUuid>{ts[0].id}));
    rig.p.trackList()->toggleSelection(rig.idOf(ts[2]));
    rig.p.trackList()->toggleSelection(rig.idOf(ts[2]));
    EXPECT_EQ(rig.p.selectedTrackIds(), once);
    rig.p.trackList()->toggleSelection(rig.idOf(ts[0]));
    EXPECT_TRUE(rig.p.selectedTrackIds().empty());
}

// Each row action is given only an id, and the sheet it raises has to hold the full record
// belonging to that id.
TEST(LibraryBrowserRows, EditExportAndMoveRaiseTheirSheets) {
    BrowserRig rig;
    Track withAll = song("Full", "Nova", "Neon");
    Track bare = song("Bare");
    rig.setTracks({withAll, bare});
    rig.p.trackList()->edit(rig.idOf(withAll));
    EXPECT_EQ(rig.p.detailSheet()->trackToEdit(), withAll);
    EXPECT_TRUE(rig.p.detailSheet()->showEditSheet());
    rig.p.trackList()->exportTrack(rig.idOf(bare));
    EXPECT_EQ(rig.p.exportSheets()->exportTracks(), std::vector<Track>{bare});
    EXPECT_TRUE(rig.p.exportSheets()->showExportSheet());
    rig.p.trackList()->moveTrack(rig.idOf(withAll));
    EXPECT_EQ(rig.p.trackMoveSheets()->trackToMove(), withAll);
    EXPECT_EQ(rig.p.trackMoveSheets()->moveToArtist(), "Nova");
    EXPECT_EQ(rig.p.trackMoveSheets()->moveToAlbum(), "Neon");
    EXPECT_TRUE(rig.p.trackMoveSheets()->showMoveTrack());
    // The move sheet still holds Nova and Neon from the track before. A track with no artist or
    // album must overwrite both with empty strings, or the previous track's destination would be
    // offered for this one.
    rig.p.trackList()->moveTrack(rig.idOf(bare));
    EXPECT_EQ(rig.p.trackMoveSheets()->moveToArtist(), "");
    EXPECT_EQ(rig.p.trackMoveSheets()->moveToAlbum(), "");
}

// Listeners of the tab change read the pending parameters, so those must be in place before the
// signal goes out. Checking them only after the call could not tell the two orders apart.
TEST(LibraryBrowserRows, SendToCreateWritesTheParametersBeforeTheTab) {
    BrowserRig rig;
    Track t = song("Plain");
    t.duration = 187.9;
    t.bpm = 127.9;
    t.key = "C major";
    t.lyrics = "la";
    rig.setTracks({t});
    std::optional<backend::BackendViewModel::MusicParameters> seenWhenSwitched;
    // A connection to a lambda without a receiver object runs directly inside the emit, so this
    // records what was pending at the moment of the switch. If the signal never came, the optional
    // would stay empty and the check below would fail.
    QObject::connect(&rig.coordinator, &handoff::StudioCoordinator::selectedTabChanged, [&] {
        seenWhenSwitched = rig.coordinator.pendingParameters();
    });
    rig.p.trackList()->sendToCreate(rig.idOf(t));
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Create));
    ASSERT_TRUE(seenWhenSwitched) << "the parameters were there when the tab changed";
    // The track has no caption, so the parameters carry a fixed sentence in its place.
    EXPECT_EQ(seenWhenSwitched->caption, "Recreate this track");
    // Fractions are cut off, not rounded: 187.9 seconds become 187, and the tempo of 127.9 becomes
    // 127.
    EXPECT_EQ(seenWhenSwitched->duration, 187);
    EXPECT_EQ(seenWhenSwitched->variantCount, 1);
    EXPECT_EQ(seenWhenSwitched->bpm, 127);
    EXPECT_EQ(seenWhenSwitched->key, "C major");
    EXPECT_EQ(seenWhenSwitched->lyrics, "la");
}

TEST(LibraryBrowserRows, CreateParametersOfOddNumbers) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // One input pair with its expected whole numbers. The tempo is optional on both sides, because
    // a tempo that cannot be used is left out, whereas a duration always yields a number.
    struct Case {
        double duration;
        std::optional<double> bpm;
        std::int64_t seconds;
        std::optional<std::int64_t> tempo;
    };
    // Values are cut towards zero, so -2.5 gives -2 and -0.5 gives 0. A duration that is not
    // finite becomes 0, and such a tempo becomes no value. Finite values too large for 64 bits are
    // held at the limits, as converting them directly is undefined in C++.
    const std::vector<Case> table{
        {59.99, 90.5, 59, 90},
        {nan, 120, 0, 120},
        {inf, std::nullopt, 0, std::nullopt},
        {30, nan, 30, std::nullopt},
        {30, -inf, 30, std::nullopt},
        {-2.5, -0.5, -2, 0},
        {1e300, -1e300, std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& k : table) {
        Track t = song("x");
        t.caption = "kept";
        t.duration = k.duration;
        t.bpm = k.bpm;
        const auto p = LibraryViewPresenter::createParameters(t);
        EXPECT_EQ(p.caption, "kept");
        EXPECT_EQ(p.duration, k.seconds) << k.duration;
        // The -1 is only printed in the failure message when the case has no tempo, and plays no
        // part in the comparison.
        EXPECT_EQ(p.bpm, k.tempo) << (k.bpm ? *k.bpm : -1);
    }
}

TEST(LibraryBrowserRows, OpenInStudioAndTheEmptyLibrarysButtons) {
    BrowserRig rig;
    BrowserLog log;
    Track t = song("Landing");
    t.lyrics = "[Verse]\nla\n[Chorus]";
    rig.setTracks({t});
    rig.p.trackList()->openInStudio(rig.idOf(t));
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Studio));
    ASSERT_TRUE(rig.coordinator.pendingLanding());
    // Going back to the Library tab first makes sure the next check sees a switch made by the next
    // action.
    rig.coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    // Despite the name, this action leads to the Create tab, unlike openInStudio, which takes one
    // track to the Studio tab.
    rig.p.openStudio();
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Create));
    // The split's own cases are in the stem split tests.
    rig.p.trackList()->separateIntoStems(rig.idOf(t));
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Stems));
    // Covers all the actions above at once: none of them may have written a line to the log.
    EXPECT_TRUE(log.lines().empty());
}

// Views react differently to each kind of signal, so the test checks both the model's own record
// of its last change and the Qt signals sent. The spies live through the whole test, and their
// counts add up unless cleared.
TEST(LibraryBrowserRows, ModelSignalsWhatChanged) {
    BrowserRig rig;
    std::vector<Track> ts;
    for (int i = 0; i < 50; ++i)
        ts.push_back(song("Song " + std::to_string(i)));
    rig.setTracks(ts);
    rig.p.setViewMode(LibraryView::LibraryViewMode::flat);
    Model* m = rig.p.trackList()->trackModel();
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(m, &QAbstractItemModel::modelReset);
    QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
    // A rating: one row changes, the rest and the scroll position stay.
    rig.p.trackList()->setRating(rig.idOf(ts[25]), 4);
    EXPECT_EQ(m->lastChange(), Model::Change::rowsChanged);
    ASSERT_EQ(changed.count(), 1);
    // The first argument of dataChanged is the top left index of the changed range. With no search
    // and the default order, row 25 is the track at index 25.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 25);
    EXPECT_EQ(m->data(m->index(25), Model::TrackRole).toMap()["rating"].toInt(), 4);
    EXPECT_EQ(reset.count(), 0);
    // One track less: one removal.
    rig.store.removeTrack(ts[10]);
    rig.settle();
    EXPECT_EQ(m->lastChange(), Model::Change::removed);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(m->rowCount(), 49);
    // A new search or order: a reset.
    rig.p.setSearchText("song 1");
    // The rows now answer a different query, so the model starts over instead of reporting single
    // removals. The lower-case search text also has to match titles that begin with a capital.
    EXPECT_EQ(m->lastChange(), Model::Change::reset);
    rig.p.setSearchText("");
    rig.p.setSortBy(LibraryView::SortOption::nameZA);
    EXPECT_EQ(m->lastChange(), Model::Change::reset);
    EXPECT_EQ(m->rowCount(), 49);
    // Published marks come from the catalogue.
    changed.clear();
    // Row 3 is looked up again, as the removal and the new order mean it is no longer the track at
    // index 3 of the vector.
    const Track& shown = *rig.p.shownTracks()[3];
    // The first entry is tied to row 3 by the text of that track's id. The second names no studio
    // track, so it must mark no row, and only one row is signalled.
    rig.publisher.setCatalogueForTesting(
        {{.trackId = "site-1", .studioTrackId = publisher::studioTrackIdText(shown.id)}, {.trackId = "site-2"}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(m->rows()[3].isPublished);
    ASSERT_TRUE(m->rows()[3].publishedTrack);
    EXPECT_EQ(m->rows()[3].publishedTrack->trackId, "site-1");
    EXPECT_EQ(m->data(m->index(3), Model::PublishedTrackRole).toMap()["trackId"], "site-1");
    EXPECT_FALSE(m->rows()[4].isPublished);
}

// The rows read the store's own records: after a change in place, a new
// record in front (the store's records move) and a removal, every row reads
// its record as it is now, and only what changed is signalled.
TEST(LibraryBrowserRows, RowsReadTheirRecordsAsTheyAreAfterEachChange) {
    BrowserRig rig;
    std::vector<Track> ts;
    for (int i = 0; i < 30; ++i) {
        ts.push_back(song("Song " + std::to_string(i)));
        // Creation times fall from 1000 downwards, so the newest-first order equals the order of
        // the vector and each row number below can be worked out from it.
        ts.back().createdAt.secondsSinceReferenceDate = 1000 - i;
    }
    rig.setTracks(ts);
    rig.p.setViewMode(LibraryView::LibraryViewMode::flat);
    rig.p.setSearchText("song");
    Model* m = rig.p.trackList()->trackModel();
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    // Reads the titles through the model's roles, as a view would, and checks on the way that the
    // title role and the track map agree for each row.
    auto shownTitles = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < m->rowCount(); ++i) {
            const QString title = m->data(m->index(i), Model::TitleRole).toString();
            EXPECT_EQ(m->data(m->index(i), Model::TrackRole).toMap()["title"].toString(), title);
            out.push_back(title.toStdString());
        }
        return out;
    };
    // The expected titles come from the presenter's filtered list and do not pass through the
    // model, so a row reading an outdated record shows up as a difference.
    auto storeTitles = [&] { return titles(rig.p.filteredTracks()); };
    ASSERT_EQ(shownTitles(), storeTitles());

    // The steps run in order on one library, and each looks up its row only when it runs, so a row
    // number means the list as the earlier steps left it.
    struct Step {
        const char* name;
        std::function<void()> change;
        Model::Change expected;
        std::vector<int> changedRows;
    };
    const std::vector<Step> steps{
        {"a title edited in place",
         [&] {
             Track t = *rig.p.shownTracks()[7];
             // The new title still contains the search word, so the track stays in the list and
             // keeps its row. Without that word it would leave the list.
             t.title = "Song 7 (Live)";
             rig.store.updateTrack(t);
         },
         Model::Change::rowsChanged, {7}},
        {"a caption edited in place",
         [&] {
             Track t = *rig.p.shownTracks()[2];
             t.caption = "a new caption";
             rig.store.updateTrack(t);
         },
         Model::Change::rowsChanged, {2}},
        {"the same record written again", [&] { rig.store.updateTrack(*rig.p.shownTracks()[3]); },
         Model::Change::none, {}},
        {"a new record in front",
         [&] {
             Track t = song("Song New");
             // The time of 2000 is later than the 1000 of the first track, which puts the new
             // record at row 0, and its title matches the search.
             t.createdAt.secondsSinceReferenceDate = 2000;
             rig.store.addTrack(t);
         },
         Model::Change::inserted, {}},
        {"the first record removed", [&] {
             rig.store.removeTrack(*rig.p.shownTracks()[0]);
             rig.settle();
         },
         Model::Change::removed, {}},
        {"a record in the middle removed", [&] {
             rig.store.removeTrack(*rig.p.shownTracks()[12]);
             rig.settle();
         },
         Model::Change::removed, {}},
    };
    for (const Step& step : steps) {
        changed.clear();
        step.change();
        EXPECT_EQ(m->lastChange(), step.expected) << step.name;
        std::vector<int> rows;
        for (const auto& signal : changed)
            rows.push_back(signal[0].value<QModelIndex>().row());
        // For insertions and removals the expected list is empty: rows that merely shift must not
        // be reported as changed.
        EXPECT_EQ(rows, step.changedRows) << step.name;
        EXPECT_EQ(shownTitles(), storeTitles()) << step.name;
    }
    // 30 tracks, plus one added, less two removed, leave 29. The renamed track went from row 7 to
    // 8 and back to 7 as the record in front came and went, and the removal at row 12 lay below
    // it.
    EXPECT_EQ(m->rowCount(), 29);
    EXPECT_EQ(shownTitles()[7], "Song 7 (Live)");
    EXPECT_EQ(m->data(m->index(2), Model::TrackRole).toMap()["caption"].toString(), "a new caption");
}

TEST(LibraryBrowserRows, DurationTexts) {
    // Seconds are cut, so 59.9 shows 0:59. Minutes run on past the hour: 3725 is 62 times 60 plus
    // 5, shown as 62:05. Negative and non-finite lengths show 0:00.
    const std::vector<std::pair<double, QString>> table{
        {0, "0:00"},     {59.9, "0:59"},   {61, "1:01"},
        {600, "10:00"},  {3725, "62:05"},  {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {-4, "0:00"},    {std::numeric_limits<double>::infinity(), "0:00"}};
    for (const auto& [s, text] : table)
        EXPECT_EQ(Model::durationText(s), text) << s;
}

// A change of the store's records under the same choices reaches the list as
// the rows that went and came, wherever they lie, so the view keeps its place;
// a record whose change moves it in the order goes from its row and comes in
// at its new one. After each, every row shows the record the query puts there
// (the model tester checks the signals).
TEST(LibraryBrowserRows, StoreChangesReachTheListRowByRow) {
    struct Case {
        const char* name;
        std::function<void(BrowserRig&, const std::vector<Track>&)> change;
        Model::Change expected;
        int removals, insertions;  // signals, one per range
    };
    // Turns positions in the original vector into track ids, which stay valid for the store
    // whatever the current row order is.
    auto ids = [](const std::vector<Track>& ts, std::initializer_list<int> at) {
        std::vector<QUuid> out;
        for (int i : at)
            out.push_back(ts[std::size_t(i)].id);
        return out;
    };
    const std::vector<Case> cases = {
        {"three scattered records removed",
         [&](BrowserRig& r, const auto& ts) {
             r.store.removeTracks(ids(ts, {3, 17, 40}));
             r.settle();
         },
         Model::Change::moved, 3, 0},
        {"a block removed at once (an artist's delete)",
         [&](BrowserRig& r, const auto& ts) {
             // The six records are neighbours in the newest-first order, so their rows form one
             // range and cause one signal, not six.
             r.store.removeTracks(ids(ts, {10, 11, 12, 13, 14, 15}));
             r.settle();
         },
         Model::Change::moved, 1, 0},
        {"renamed into the search and out of it in one batch",
         [&](BrowserRig& r, const auto& ts) {
             std::vector<Track> edits = {ts[2], ts[30], ts[31], ts[45]};
             edits[0].title = "Other 2";   // leaves the search
             // Only the caption changes here and the title keeps the search word, so this track
             // counts neither as a removal nor as an insertion. The other three leave from
             // separate rows, giving three removals.
             edits[1].caption = "song x";  // still in
             edits[2].title = "Other 31";
             edits[3].title = "Other 45";
             r.store.updateTracks(edits);
         },
         Model::Change::moved, 3, 0},
        {"ratings that reorder a list sorted by rating",
         [&](BrowserRig& r, const auto& ts) {
             std::vector<Track> edits = {ts[5], ts[44]};
             // No track had a rating before, so the two rated ones move from rows 5 and 44 to rows
             // 0 and 1. That is two separate ranges going out and one joined range coming in.
             edits[0].rating = 5;
             edits[1].rating = 3;
             r.store.updateTracks(edits);
         },
         Model::Change::moved, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own rig and library, so its row numbers and signal counts do not
        // depend on the cases before it.
        BrowserRig rig;
        std::vector<Track> ts;
        for (int i = 0; i < 50; ++i) {
            ts.push_back(song("Song " + std::to_string(i)));
            ts.back().createdAt = {1000.0 - i};
        }
        rig.setTracks(ts);
        rig.p.setViewMode(LibraryView::LibraryViewMode::flat);
        Model* m = rig.p.trackList()->trackModel();
        // In this mode the tester aborts the run as soon as the model's signals and its contents
        // disagree. It is attached before the search or sort is set, so it watches that change as
        // well.
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The case's name picks its setup: a name containing the word sorted gets the order by
        // rating, the others get the search. Rewording a name can therefore change what its case
        // tests.
        if (std::string(c.name).find("sorted") == std::string::npos)
            rig.p.setSearchText("song");
        else
            rig.p.setSortBy(LibraryView::SortOption::ratingHigh);
        // The spies come after the search or sort, whose own reset would otherwise break the
        // expected count of zero.
        QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(m, &QAbstractItemModel::modelReset);
        c.change(rig, ts);
        EXPECT_EQ(m->lastChange(), c.expected);
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(removed.count(), c.removals);
        EXPECT_EQ(inserted.count(), c.insertions);
        const auto& shown = rig.p.shownTracks();
        // Ends the test on a difference in length, since the loop below uses the model's row count
        // to index the presenter's list.
        ASSERT_EQ(m->rowCount(), int(shown.size()));
        for (int i = 0; i < m->rowCount(); ++i) {
            EXPECT_EQ(m->data(m->index(i), Model::TrackIdRole).toString(),
                      rig.idOf(*shown[std::size_t(i)]))
                << "row " << i;
            EXPECT_EQ(m->data(m->index(i), Model::TitleRole).toString().toStdString(),
                      shown[std::size_t(i)]->title);
        }
    }
}

// Records coming back into the search land as insertions where the query puts them.
TEST(LibraryBrowserRows, RecordsEnteringTheListAreInsertedWhereTheyBelong) {
    BrowserRig rig;
    std::vector<Track> ts;
    for (int i = 0; i < 30; ++i) {
        // Each third title begins with Other and does not match the search, so 10 of the 30 tracks
        // are hidden and 20 are shown.
        ts.push_back(song((i % 3 == 0 ? "Other " : "Song ") + std::to_string(i)));
        ts.back().createdAt = {1000.0 - i};
    }
    rig.setTracks(ts);
    rig.p.setViewMode(LibraryView::LibraryViewMode::flat);
    rig.p.setSearchText("song");
    Model* m = rig.p.trackList()->trackModel();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(m->rowCount(), 20);
    QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(m, &QAbstractItemModel::modelReset);
    // The three hidden tracks keep their creation times, so they return at rows 0, 3 and 20. These
    // rows do not touch, which makes three insertions and 23 rows in all.
    std::vector<Track> edits = {ts[0], ts[3], ts[27]};
    for (Track& t : edits)
        t.title = "Song back " + t.title;
    rig.store.updateTracks(edits);
    EXPECT_EQ(m->lastChange(), Model::Change::moved);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 3);
    ASSERT_EQ(m->rowCount(), 23);
    const auto& shown = rig.p.shownTracks();
    for (int i = 0; i < m->rowCount(); ++i)
        EXPECT_EQ(m->data(m->index(i), Model::TrackIdRole).toString(),
                  rig.idOf(*shown[std::size_t(i)]))
            << "row " << i;
}
