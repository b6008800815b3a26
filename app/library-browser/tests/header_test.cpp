// The Library tab's header bar without Quick: its texts, shown and enabled
// states and pickers as the presenter works them out, over the real library
// store, playback queue and player (silent output), the publisher stand-in;
// Refresh end to end over files made by sox and ffmpeg; Auto-Organize on disk.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <functional>

#include "browser_rig.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library_browser/library_rescan.hpp"

using namespace browser_rig;
using publisher::AuthState;
using publisher::CatalogueLoadState;

namespace {

// The three songs differ so that filters can tell them apart: two artists, two albums with Gamma
// in none, and ratings set here on Alpha (5) and Beta (2) alone. All three titles hold an "a",
// while "et" is found only in Beta. Tests below count on these facts, so a new song or title
// changes their expected numbers.
std::vector<Track> header_songs() {
    Track a = song("Alpha", "Nova", "Blue"), b = song("Beta", "Nova", "Red"),
          c = song("Gamma", "Kai Lumen");
    a.genre = "Synthwave";
    a.rating = 5;
    b.rating = 2;
    return {a, b, c};
}

// A file made by sox (or ffmpeg for MP3) at `name` under `folder`.
bool make_audio_file(const QString& folder, const QString& name) {
    // The name may hold subfolders, as in "Nova/Blue/two.flac", so the parent folder is made
    // first; neither tool below creates it.
    const QString path = folder + "/" + name;
    QDir().mkpath(QFileInfo(path).path());
    if (name.endsWith(".mp3")) {
        // The -y flag overwrites without asking and the empty standard input keeps ffmpeg from
        // waiting on the terminal, so an unattended run can't hang here. A zero exit status is
        // taken as success.
        const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 '" +
                                path.toStdString() + "' </dev/null";
        return std::system(cmd.c_str()) == 0;
    }
    return player::player_testing::sox_tone(path, 8000, 1, 1.0);
}

std::vector<std::string> file_names(const std::vector<Track>& ts) {
    std::vector<std::string> out;
    for (const Track& t : ts)
        out.push_back(t.audioFileName);
    // Sorted by bytes, so a comparison doesn't depend on the order in which tracks were imported.
    // Capitals come before small letters: "Nova/one.wav" stands ahead of "known.wav" in the
    // expected lists.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Track> header_tracks_on_disk(BrowserRig& r) {
    // Pending writes must finish first, or the file read next could still hold the previous
    // library. A file that won't open and one that won't decode both give an empty list, which
    // fails any comparison with expected names.
    r.store.waitForSaves();
    QFile f(r.audio.files.libraryURL());
    if (!f.open(QIODevice::ReadOnly)) return {};
    auto read = library::decodeLibrary(f.readAll().toStdString());
    return read ? read->values : std::vector<Track>{};
}

// The rescan object is shared by the whole process and its counter runs on from test to test, so
// the caller reads it before pressing Refresh and passes it as `before`. Reaching the count isn't
// enough: a further scan may still be running, hence the second condition. More scans than asked
// for also pass, so an exact number has to be checked separately.
bool rescans_done(int before, int scans) {
    return bt::wait_until([&] {
        return library_browser::LibraryRescan::shared().scansFinished() >= before + scans &&
               !library_browser::LibraryRescan::shared().running();
    });
}

}  // namespace

// Count and Play go by the rows shown, Export by the current track. With the search "zzz" nothing
// is shown, so the count is "0 of 3" and Play is off, yet Export stays on if a track was selected.
TEST(LibraryHeader, TheCountPlayAndExportFollowTheirOwnLists) {
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::string search;
        bool selectFirst;
        QString count;
        bool canPlay, canExport;
    };
    const std::vector<Case> table{
        {"empty library", {}, "", false, "0 of 0 track(s)", false, false},
        {"all shown", header_songs(), "", false, "3 of 3 track(s)", true, false},
        {"some shown", header_songs(), "a", true, "3 of 3 track(s)", true, true},
        {"nothing matches, a current track", header_songs(), "zzz", true, "0 of 3 track(s)",
         false, true},
        {"nothing matches, nothing current", header_songs(), "zzz", false, "0 of 3 track(s)",
         false, false},
    };
    for (const Case& c : table) {
        BrowserRig r;
        r.setTracks(c.tracks);
        // Selected before the search is typed, so the cases also check that a search hiding the
        // current track doesn't deselect it. Taking the first track is valid only for rows with a
        // non-empty library.
        if (c.selectFirst) r.p.setSelectedTrack(r.store.tracks()[0]);
        r.p.setSearchText(QString::fromStdString(c.search));
        EXPECT_EQ(r.p.header()->headerCountText(), c.count) << c.name;
        EXPECT_EQ(r.p.header()->canPlayAll(), c.canPlay) << c.name;
        EXPECT_EQ(r.p.header()->canExport(), c.canExport) << c.name;
    }
}

TEST(LibraryHeader, ExportTakesTheTickedInLibraryOrderElseTheCurrentTrack) {
    BrowserRig r;
    r.setTracks(header_songs());
    // A reference into the store, not a copy; the indexes below hold because this test doesn't
    // change the library after this point. 0 is Alpha, 1 is Beta and 2 is Gamma, whatever the
    // list's sort.
    const auto& ts = r.store.tracks();
    r.p.setSortByRaw("Name (Z-A)");
    r.p.setSelectedTrack(ts[1]);
    r.p.setSelectionMode(true);
    EXPECT_EQ(titles(r.p.exportCandidates()), std::vector<std::string>{"Beta"})
        << "ticking with nothing ticked: the current track";
    // Gamma is ticked before Alpha and the list is sorted Z to A, so both the tick order and the
    // shown order would give Gamma first. The expected Alpha, Gamma can come only from the
    // library's order. Beta, still the current track, drops out once something is ticked.
    r.p.trackList()->toggleSelection(r.idOf(ts[2]));
    r.p.trackList()->toggleSelection(r.idOf(ts[0]));
    EXPECT_EQ(titles(r.p.exportCandidates()), (std::vector<std::string>{"Alpha", "Gamma"}));
    BrowserLog log;
    r.p.header()->exportFromHeader();
    EXPECT_TRUE(r.p.exportSheets()->showExportSheet());
    EXPECT_EQ(titles(r.p.exportSheets()->exportTracks()), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(titles(r.p.exportSheets()->exportDialog()->tracks()), (std::vector<std::string>{"Alpha", "Gamma"}))
        << "the dialog is made for them";
    r.p.setSelectionMode(false);
    r.p.setSelectedTrack(std::nullopt);
    EXPECT_FALSE(r.p.header()->canExport()) << "the ticks count only while ticking";
    // Closed by hand first; otherwise the sheet left open by the earlier export would hide whether
    // the next call opens one.
    r.p.exportSheets()->setShowExportSheet(false);
    r.p.header()->exportFromHeader();
    EXPECT_FALSE(r.p.exportSheets()->showExportSheet()) << "nothing to export opens nothing";
}

TEST(LibraryHeader, SyncShowsOnlyWhileSignedIn) {
    BrowserRig r;
    QSignalSpy changed(r.p.header(), &LibraryHeaderPresenter::headerChanged);
    EXPECT_FALSE(r.p.header()->showSync());
    r.publisher.signInForTesting({"kc-1", "tok"});
    EXPECT_TRUE(r.p.header()->showSync());
    EXPECT_EQ(changed.count(), 1);
    r.publisher.setAuthStateForTesting(AuthState::failed("token refused"));
    EXPECT_FALSE(r.p.header()->showSync()) << "a failed sign-in shows no Sync";
    // Sync is already hidden after the failed sign-in, so this step changes the state but not what
    // the header shows. The two signals counted below are the sign-in and the failure.
    r.publisher.setAuthStateForTesting(AuthState::notAuthenticated());
    EXPECT_FALSE(r.p.header()->showSync());
    EXPECT_EQ(changed.count(), 2) << "signalled on a real change only";
    EXPECT_TRUE(LibraryHeaderPresenter::syncHelp().startsWith(
        "Sync metadata between library and "));
}

TEST(LibraryHeader, TheSecondPickerAndClearFollowTheCategory) {
    BrowserRig r;
    r.setTracks(header_songs());
    using P = LibraryHeaderPresenter;
    EXPECT_EQ(r.p.header()->secondPicker(), P::NoPicker) << "first shown: All Tracks";
    EXPECT_FALSE(r.p.header()->showClear());

    r.p.setFilterTypeRaw("By Artist");
    ASSERT_EQ(r.p.header()->secondPicker(), P::ValuePicker);
    EXPECT_EQ(r.p.header()->valuePickerItems(), (QStringList{"All By Artist", "Kai Lumen", "Nova"}));
    // Index 0 is the "All By Artist" entry, so the artists start at 1: Kai Lumen is 1 and Nova is
    // 2. Nova has Alpha and Beta, which gives the filtered count of 2.
    r.p.header()->chooseFilterValue(2);
    EXPECT_EQ(r.p.selectedFilterValue(), "Nova");
    EXPECT_EQ(r.p.header()->valuePickerIndex(), 2);
    EXPECT_EQ(r.p.filteredCount(), 2);

    r.p.setFilterTypeRaw("By Album");
    EXPECT_EQ(r.p.header()->secondPicker(), P::ValuePicker);
    EXPECT_EQ(r.p.selectedFilterValue(), "") << "the artist's value was reset";
    EXPECT_EQ(r.p.header()->valuePickerIndex(), 0);
    EXPECT_EQ(r.p.header()->valuePickerItems().front(), "All By Album");

    r.p.setFilterTypeRaw("By Rating");
    EXPECT_EQ(r.p.header()->secondPicker(), P::RatingPicker);
    EXPECT_EQ(r.p.ratingFilterRaw(), "All");
    // Index 0 is "All" and 1 is five stars, which Alpha alone has. Clear goes by the category and
    // not by the picker, as the untagged library at the end shows.
    r.p.header()->chooseRating(1);
    EXPECT_EQ(r.p.ratingFilterRaw(), QString::fromUtf8("5\u2605"));
    EXPECT_EQ(r.p.filteredCount(), 1);
    EXPECT_TRUE(r.p.header()->showClear());

    r.p.setFilterTypeRaw("All Tracks");
    EXPECT_EQ(r.p.header()->secondPicker(), P::NoPicker);
    EXPECT_FALSE(r.p.header()->showClear());
    EXPECT_EQ(r.p.ratingFilterRaw(), "All") << "the rating was reset";

    // A category that yields no value: no value picker, but Clear.
    BrowserRig plain;
    plain.setTracks({song("Untagged")});
    plain.p.setFilterTypeRaw("By Genre");
    EXPECT_EQ(plain.p.header()->secondPicker(), P::NoPicker);
    EXPECT_TRUE(plain.p.header()->showClear());
}

TEST(LibraryHeader, ClearResetsTheFilterInOrderAndKeepsSearchAndSort) {
    BrowserRig r;
    r.setTracks(header_songs());
    r.p.setSearchText("a");
    r.p.setSortByRaw("Name (A-Z)");
    // The category is chosen before the rating because a change of category can reset the rating,
    // as the previous test shows. The other way round could leave nothing for Clear to reset.
    r.p.setFilterTypeRaw("By Rating");
    r.p.setRatingFilterRaw(QString::fromUtf8("3\u2605+"));
    std::vector<std::string> order;
    // The three signals write to one list, so it records their order as well as their number.
    // "value" is listened for but not expected: no filter value was chosen, so resetting it
    // changes nothing and sends no signal. The name is copied into each lambda because the loop
    // variable is gone when the signal arrives.
    for (auto [sig, name] : std::vector<std::pair<void (LibraryViewPresenter::*)(), const char*>>{
             {&LibraryViewPresenter::filterTypeChanged, "type"},
             {&LibraryViewPresenter::selectedFilterValueChanged, "value"},
             {&LibraryViewPresenter::ratingFilterChanged, "rating"}})
        QObject::connect(&r.p, sig, &r.p, [&order, name = name] { order.push_back(name); });
    r.p.header()->clearFilter();
    EXPECT_EQ(order, (std::vector<std::string>{"type", "rating"}));
    EXPECT_EQ(r.p.filterTypeRaw(), "All Tracks");
    EXPECT_EQ(r.p.ratingFilterRaw(), "All");
    EXPECT_EQ(r.p.selectedFilterValue(), "");
    EXPECT_EQ(r.p.searchText(), "a");
    EXPECT_EQ(r.p.sortByRaw(), "Name (A-Z)");
}

TEST(LibraryHeader, TheSearchClearsDoneEmptiesTheTicksAndAnySearchOnlyNarrows) {
    BrowserRig r;
    r.setTracks(header_songs());
    r.p.setSearchText(" ");
    EXPECT_TRUE(r.p.header()->showSearchClear()) << "one space is a search";
    r.p.setSearchText("");
    EXPECT_FALSE(r.p.header()->showSearchClear());

    r.p.header()->beginSelecting();
    EXPECT_TRUE(r.p.selectionMode());
    r.p.trackList()->toggleSelection(r.idOf(r.store.tracks()[0]));
    r.p.trackList()->toggleSelection(r.idOf(r.store.tracks()[1]));
    r.p.header()->endSelecting();
    EXPECT_FALSE(r.p.selectionMode());
    EXPECT_TRUE(r.p.selectedTrackIds().empty());
    r.p.header()->beginSelecting();
    EXPECT_TRUE(r.p.selectedTrackIds().empty()) << "a later Select starts empty";

    std::set<QUuid> all;
    for (const Track& t : r.store.tracks())
        all.insert(t.id);
    // Wildcards, regular expression characters, quotes, a line break and text beyond ASCII,
    // including a character that takes two UTF-16 units. What each one matches is left open;
    // required is only that the result is part of the library, no longer than it, and that the
    // store keeps its three tracks.
    for (const char* s : {"*", ".*", "(", "\\", "%", "\"", "'", "a|b", "\u00e9", "\U0001F3B5",
                          "ALPHA", "  alpha", "\n", "Nova Blue", "[a-z]"}) {
        r.p.setSearchText(QString::fromUtf8(s));
        const auto shown = r.p.filteredTracks();
        EXPECT_LE(shown.size(), all.size()) << s;
        for (const Track& t : shown)
            EXPECT_TRUE(all.contains(t.id)) << s;
        EXPECT_EQ(r.store.tracks().size(), 3u) << s;
    }
}

TEST(LibraryHeader, PlayAllAndShuffleQueueWhatIsShown) {
    BrowserRig r;
    std::vector<Track> ts = header_songs();
    for (Track& t : ts) {
        // Each track gets a file of its own, so the player's current URL tells which one was
        // started.
        t.audioFileName = t.title + ".wav";
        r.makeAudio(t.audioFileName);
    }
    r.setTracks(ts);
    r.p.setSortByRaw("Name (Z-A)");
    r.p.setSearchText("a");  // all three hold an "a"
    r.p.header()->playAll();
    ASSERT_TRUE(bt::wait_until([&] { return r.audio.player.isPlaying(); }));
    EXPECT_EQ(titles(r.queue.queue()), (std::vector<std::string>{"Gamma", "Beta", "Alpha"}));
    EXPECT_EQ(r.audio.player.currentURL(), r.audio.url("Gamma.wav"));
    // Narrowed to one match so that the shuffled queue has a single possible order and can be
    // compared exactly.
    r.p.setSearchText("et");
    r.p.header()->shuffleAll();
    EXPECT_TRUE(r.queue.shuffleEnabled());
    EXPECT_EQ(titles(r.queue.queue()), std::vector<std::string>{"Beta"});
    EXPECT_EQ(r.audio.player.currentURL(), r.audio.url("Beta.wav"));
    // Beta is still loaded from the shuffle; without this stop the last check couldn't tell old
    // playback from something newly started.
    r.audio.player.stop();
    r.p.setSearchText("zzz");
    r.p.header()->playAll();
    r.p.header()->shuffleAll();
    EXPECT_FALSE(r.audio.player.isPlaying()) << "nothing shown: nothing played";
}

TEST(LibraryHeader, SyncLoadsOnlyFromIdleAndThenOpensTheReview) {
    struct Case {
        // `state` brings the publisher into the case's starting state before Sync is pressed.
        // `openAtOnce` is what holds directly after the press, with no waiting. `fetches` is the
        // total for the whole case, including a request made by `state` itself: the loading and
        // failed cases expect 1 because their setup sent it, so Sync added none.
        const char* name;
        std::string scenario;
        std::function<void(BridgeRig&)> state;
        bool openAtOnce;
        std::size_t fetches;
    };
    const std::string loads = "on fetch_catalogue result {\"data\":{\"tracks\":[],\"total\":0}}\n";
    const auto state = [](BridgeRig& n) { return n.rig->publisher.catalogueState().kind; };
    const std::vector<Case> table{
        {"idle: after the load", loads, [](auto&) {}, false, 1},
        {"loaded: at once, no load", loads,
         [](auto& n) { n.rig->publisher.setCatalogueForTesting({}); }, true, 0},
        {"loading: at once, no second load", "on fetch_catalogue hold\n" + loads,
         [&](auto& n) {
             n.rig->publisher.fetchCatalogue(n.vm.get(), nullptr);
             // The request must have arrived before Sync is pressed, or the case wouldn't be
             // testing a load under way. A failed ASSERT here leaves only this lambda; the test
             // body goes on.
             ASSERT_TRUE(bt::wait_until([&] { return n.requestsOf("fetch_catalogue") == 1; }));
             EXPECT_EQ(state(n), CatalogueLoadState::Kind::loading);
         },
         true, 1},
        {"failed: at once, no load",
         "on fetch_catalogue error {\"code\":-1,\"message\":\"unreachable\"}\n",
         [&](auto& n) {
             n.rig->publisher.fetchCatalogue(n.vm.get(), nullptr);
             ASSERT_TRUE(bt::wait_until(
                 [&] { return state(n) == CatalogueLoadState::Kind::failed; }));
         },
         true, 1},
    };
    for (const Case& c : table) {
        BridgeRig n(c.scenario);
        BrowserRig& r = *n.rig;
        r.publisher.signInForTesting({"kc-1", "tok"});
        c.state(n);
        r.p.header()->sync();
        // Read straight after the press, with no wait between: in the idle case the review must
        // still be closed here, and the wait below then sees it open after the load.
        EXPECT_EQ(r.p.dialogs()->showSyncReview(), c.openAtOnce) << c.name;
        ASSERT_TRUE(bt::wait_until([&] { return r.p.dialogs()->showSyncReview(); })) << c.name;
        EXPECT_NE(r.publisher.catalogueState().kind, CatalogueLoadState::Kind::idle) << c.name;
        // A request sent after any it made follows them.
        auto probe = n.vm->call("probe", std::nullopt, 10);
        // Waiting for the probe's answer makes the count final. Without it, an expected 0 could
        // pass merely because a stray request hadn't been counted yet.
        bt::wait_for(probe);
        EXPECT_EQ(n.requestsOf("fetch_catalogue"), c.fetches) << c.name;
    }
    // Signed out since the button was drawn: no load, the review opens.
    BridgeRig out("");
    out.rig->p.header()->sync();
    EXPECT_TRUE(bt::wait_until([&] { return out.rig->p.dialogs()->showSyncReview(); }));
    auto probe = out.vm->call("probe", std::nullopt, 10);
    bt::wait_for(probe);
    EXPECT_EQ(out.requestsOf("fetch_catalogue"), 0u);
}

TEST(LibraryHeader, RefreshImportsNewFilesOnceAndSkipsStagingAndUnreadableOnes) {
    BrowserRig r;
    Track known = song("Known");
    // This file is both on disk and in the library, so the first Refresh has to recognise it;
    // importing it again would change the track list.
    known.audioFileName = "known.wav";
    r.makeAudio(known.audioFileName);
    r.setTracks({known});
    auto& rescan = library_browser::LibraryRescan::shared();

    // No new file: nothing changes.
    const std::vector<Track> before = r.store.tracks();
    int scans = rescan.scansFinished();
    r.p.header()->rescanLibrary();
    ASSERT_TRUE(rescans_done(scans, 1));
    EXPECT_EQ(r.store.tracks(), before);

    // Three new files in two folders, one in the staging folder, one unreadable.
    const QString audio = r.audio.files.audioDirectory();
    ASSERT_TRUE(make_audio_file(audio, "Nova/one.wav"));
    ASSERT_TRUE(make_audio_file(audio, "Nova/Blue/two.flac"));
    ASSERT_TRUE(make_audio_file(audio, "Kai/three.mp3"));
    ASSERT_TRUE(make_audio_file(r.audio.files.stagingDirectory(), "staged.wav"));
    {
        // The inner block ends the QFile's life, which flushes and closes the file before any scan
        // reads it.
        QFile bad(audio + "/Kai/broken.wav");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not audio at all");
    }
    // A second window's tab presses too, and this one twice.
    LibraryViewPresenter popOut;
    popOut.setStores(&r.store, &r.audio.player, &r.queue, nullptr, &r.coordinator, &r.publisher);
    // Read afresh, as the first Refresh has already raised the counter. Three presses follow: the
    // first starts a scan, and the other two, one from each tab, share a single queued scan. That
    // makes two scans and not three.
    scans = rescan.scansFinished();
    r.p.header()->rescanLibrary();
    EXPECT_TRUE(rescan.running());
    r.p.header()->rescanLibrary();
    popOut.header()->rescanLibrary();
    // Copied in during the first scan: the queued scan finds it.
    ASSERT_TRUE(make_audio_file(audio, "late.wav"));
    ASSERT_TRUE(rescans_done(scans, 2));
    EXPECT_EQ(rescan.scansFinished(), scans + 2) << "one queued behind the running scan";
    const std::vector<std::string> want{"Kai/three.mp3", "Nova/Blue/two.flac", "Nova/one.wav",
                                        "known.wav", "late.wav"};
    EXPECT_EQ(file_names(r.store.tracks()), want);
    EXPECT_EQ(file_names(header_tracks_on_disk(r)), want) << "the library file shows them";
    // The broken file never enters the library, so the second scan finds it as new again and logs
    // a second failure. The prefix and the file name are both matched, so other log lines don't
    // count.
    EXPECT_EQ(std::count_if(r.storeLog.begin(), r.storeLog.end(),
                            [](const std::string& l) {
                                return l.rfind("[LibraryStore] Failed to import ", 0) == 0 &&
                                       l.find("broken.wav") != std::string::npos;
                            }),
              2)
        << "the unreadable file is skipped, once by each scan";
}

TEST(LibraryHeader, AutoOrganizeFilesEveryTrackUnderArtistAndAlbum) {
    BrowserRig r;
    // One track has artist and album, one has neither and one has only an artist. A missing album
    // gives "Singles" and a missing artist "Unknown Artist". In the title "Night: Drive?" the
    // colon becomes a dash and the question mark is dropped, giving "Night- Drive.wav".
    Track a = song("Night: Drive?", "Nova", "Blue"), b = song("Alone"), c = song("Pads", "Kai");
    a.audioFileName = "a.wav";
    b.audioFileName = "loose/b.wav";
    c.audioFileName = "c.wav";
    for (const Track& t : {a, b, c})
        r.makeAudio(t.audioFileName);
    r.setTracks({a, b, c});
    const Evaluations computed;
    // The spy and the counter above are made after the library is filled, so they see the
    // organizing run alone and not the setup.
    QSignalSpy announced(&r.store, &library::LibraryStore::tracksChanged);
    r.p.header()->autoOrganize();
    r.settle();
    EXPECT_EQ(announced.count(), 1) << "the store announces the whole run once";
    EXPECT_LE(computed.count(), 1) << "the tab reads the library once at most, after the last move";
    EXPECT_EQ(r.store.trackModifiedDates().size(), 3u) << "every moved record dated";
    r.store.waitForSaves();
    QFile dates(r.audio.files.baseDirectory() + "/track_modified_dates.json");
    ASSERT_TRUE(dates.open(QIODevice::ReadOnly));
    EXPECT_EQ(nlohmann::json::parse(dates.readAll().toStdString()).size(), 3u) << "and on disk";
    const std::vector<std::string> want{"Kai/Singles/Pads.wav", "Nova/Blue/Night- Drive.wav",
                                        "Unknown Artist/Singles/Alone.wav"};
    EXPECT_EQ(file_names(r.store.tracks()), want);
    for (const std::string& f : want)
        EXPECT_TRUE(QFile::exists(r.audio.audio(QString::fromStdString(f)))) << f;
    // The old paths must be empty too, which shows that the files were moved and not copied, also
    // out of the subfolder "loose".
    for (const char* gone : {"a.wav", "loose/b.wav", "c.wav"})
        EXPECT_FALSE(QFile::exists(r.audio.audio(gone))) << gone;
    r.audio.clock.advance(1.0);  // the store's delayed save
    EXPECT_EQ(file_names(header_tracks_on_disk(r)), want);
}
