// The Songs section's presenter over the real library store in a temporary
// data folder, sox-made songs in its audio folder, and the view model on the
// real engine.
#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>

#include "studio_fixture.hpp"
#include "test_support.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/studio/timeline/timeline_drops.hpp"
#include "velkor/studio/browser/view/songs_browser.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;
using library::Track;
using studio::testing::clear_crossed;
using studio::testing::crossed;
using studio::testing::StudioFixture;

// A track with a fresh id whose file name is built from its title: Rock 1 gives Rock 1.wav, no
// title gives untitled.wav. It makes no file; a test that needs the audio calls sox().
Track song(const std::string& title, std::optional<std::string> artist = {},
           std::optional<std::string> album = {}, std::optional<std::string> genre = {}) {
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.audioFileName = title.empty() ? "untitled.wav" : title + ".wav";
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.genre = std::move(genre);
    return t;
}

std::vector<std::string> titles(const std::vector<const Track*>& ts) {
    std::vector<std::string> out;
    for (const Track* t : ts)
        out.push_back(t->title);
    return out;
}

// Songs matched by each search, in library order.
TEST(LibrarySearch, MatchesTitleArtistAlbumAndGenreAsOneString) {
    // Holds the searched words in its caption and lyrics only, so a search that read those fields
    // would find it and fail the caption and lyric cases.
    Track lyricsOnly = song("Plain");
    lyricsOnly.caption = "a caption word";
    lyricsOnly.lyrics = "[Verse] a lyric word";
    const std::vector<Track> tracks = {
        song("Night Drive Home"),
        song("Morning", "The Night Owls"),
        song("Echo", std::nullopt, "Drive Time Vol. 2"),
        song("Sunset", std::nullopt, std::nullopt, "indie rock"),
        song("ÉTÉ"),
        lyricsOnly,
    };
    // The titles wanted for each query. Blank text counts as no query, and outer spaces and case
    // are ignored, but inner text must match as one run: night drive finds a song, while drive
    // night and the one with two spaces find none. Echo is found by its album and Sunset by its
    // genre.
    const struct {
        const char* query;
        std::vector<std::string> want;
    } cases[] = {
        {"", {"Night Drive Home", "Morning", "Echo", "Sunset", "ÉTÉ", "Plain"}},
        {"  \n\t ", {"Night Drive Home", "Morning", "Echo", "Sunset", "ÉTÉ", "Plain"}},
        {"  ROCK  ", {"Sunset"}},
        {"night", {"Night Drive Home", "Morning"}},
        {"drive", {"Night Drive Home", "Echo"}},
        {"night drive", {"Night Drive Home"}},
        {"drive night", {}},
        {"night  drive", {}},
        {"été", {"ÉTÉ"}},
        {"caption", {}},
        {"lyric", {}},
        {"vol. 2", {"Echo"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(StudioLibrarySearch::filter(tracks, c.query)), c.want)
            << "query '" << c.query << "'";
        // Checks that matches() agrees with filter() track by track. Looking tracks up by title
        // works because the titles above are all different.
        for (const auto& t : tracks)
            EXPECT_EQ(StudioLibrarySearch::matches(t, c.query),
                      std::find(c.want.begin(), c.want.end(), t.title) != c.want.end())
                << "query '" << c.query << "', " << t.title;
    }
}

// Gives each test a library store on files in the fixture's folder, joined to the view model from
// StudioFixture. library() fills the store and sox() makes audio files; a test that wants a row
// with audio needs both, with the file first so that the row has it from its first rebuild.
class SongsBrowserTest : public StudioFixture {
  protected:
    void SetUp() override {
        StudioFixture::SetUp();
        // The settings file lies in the test's own folder. The three objects are made in this
        // order because each is built from the one before.
        defaults = std::make_unique<foundation::SettingsDefaults>(
            QString::fromStdString((dir.path() / "library.ini").string()));
        files = std::make_unique<library::FileStore>(
            *defaults, QString::fromStdString((dir.path() / "Data").string()),
            [](const std::string&) {});
        store = std::make_unique<library::LibraryStore>(*files, clock, [](const std::string&) {});
        songs.setViewModel(vm.get());
        songs.setLibrary(store.get());
    }
    void TearDown() override {
        // songs is a member and lives on after this, so it lets go of the store before the store
        // goes. The rest come down in the reverse of their making, the shared fixture last.
        songs.setLibrary(nullptr);
        store.reset();
        files.reset();
        defaults.reset();
        StudioFixture::TearDown();
    }
    fs::path audioFolder() const { return files->audioDirectory().toStdString(); }
    // Writes a real 0.2 second mono tone, so an import has something to decode. The folder may be
    // missing on the first call. A failed ASSERT leaves this helper but not the test that called
    // it.
    void sox(const Track& t) {
        const fs::path p = audioFolder() / t.audioFileName;
        fs::create_directories(p.parent_path());
        const std::string cmd = "sox -n -r 44100 -c 1 -b 16 '" + p.string() +
                                "' synth 0.2 sine 220 vol 0.3 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // The library as stored, read back by the store.
    void library(const std::vector<Track>& tracks) {
        // Goes through the file and load() rather than adding tracks one by one, so rows are built
        // from decoded tracks. The count check catches a track lost on the way.
        const QString path = files->libraryURL();
        fs::create_directories(fs::path(path.toStdString()).parent_path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        f.close();
        store->load();
        ASSERT_EQ(store->tracks().size(), tracks.size());
    }
    std::vector<std::string> rowTitles() const {
        std::vector<std::string> out;
        for (int i = 0; i < songs.rowCount(); ++i)
            out.push_back(
                songs.data(songs.index(i), StudioSongsBrowser::TitleRole).toString().toStdString());
        return out;
    }
    bool rowExists(int row) const {
        return songs.data(songs.index(row), StudioSongsBrowser::AudioExistsRole).toBool();
    }
    std::string role(int row, int r) const {
        return songs.data(songs.index(row), r).toString().toStdString();
    }

    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    std::unique_ptr<library::FileStore> files;
    std::unique_ptr<library::LibraryStore> store;
    StudioSongsBrowser songs;
};

// The query is set while there are no tracks, to show that the empty library's note wins over the
// no-match one.
TEST_F(SongsBrowserTest, AnEmptyLibraryShowsItsNoteAndNoSearchWhateverWasTyped) {
    songs.setQuery("rock");
    EXPECT_FALSE(songs.searchShown());
    EXPECT_EQ(songs.note().toStdString(), "No library songs yet. Generate one in Create.");
    EXPECT_EQ(songs.rowCount(), 0);
    // Filled through the store's own edit, the list follows.
    store->addTrack(song("First"));
    // The query is still in force: First doesn't contain rock, so the search box appears with no
    // rows.
    EXPECT_TRUE(songs.searchShown());
    EXPECT_EQ(songs.note().toStdString(), "No songs match “rock”.");
    songs.clearQuery();
    EXPECT_EQ(rowTitles(), std::vector<std::string>{"First"});
    EXPECT_TRUE(songs.note().isEmpty());
}

TEST_F(SongsBrowserTest, AtMostSixtyRowsInLibraryOrderAndTheNoResultNoteAsTyped) {
    std::vector<Track> tracks;
    // Songs 0 to 74 are Rock and 75 to 79 Jazz, so the search matches 75, more than the 60 rows
    // allowed.
    for (int i = 0; i < 80; ++i)
        tracks.push_back(i < 75 ? song("Rock " + std::to_string(i))
                                : song("Jazz " + std::to_string(i)));
    library(tracks);
    songs.setQuery(" ROCK ");
    ASSERT_EQ(songs.rowCount(), StudioSongsBrowser::maxRows);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(rowTitles()[size_t(i)], "Rock " + std::to_string(i));
    EXPECT_TRUE(songs.note().isEmpty()) << "nothing says more exist";
    EXPECT_EQ(role(0, StudioSongsBrowser::IdRole),
              tracks[0].id.toString(QUuid::WithoutBraces).toStdString());

    songs.setQuery("  blues\t");
    EXPECT_EQ(songs.rowCount(), 0);
    // The note quotes the spaces and tab as typed, though the search itself ran on blues.
    EXPECT_EQ(songs.note().toStdString(), "No songs match “  blues\t”.");
    EXPECT_TRUE(songs.clearShown());
    songs.clearQuery();
    EXPECT_FALSE(songs.clearShown());
    EXPECT_EQ(songs.rowCount(), 60);
}

TEST_F(SongsBrowserTest, TheProjectRowFollowsTheSnapshot) {
    EXPECT_FALSE(songs.hasProject());
    EXPECT_TRUE(songs.projectName().isEmpty());
    startPolling();
    ASSERT_TRUE(vm->snapshot());
    EXPECT_TRUE(songs.hasProject());
    EXPECT_EQ(songs.projectName().toStdString(), vm->snapshot()->name);
}

// No audio is made for these songs, as landingRequest() doesn't look for the file. The cases show
// where the prompt comes from: the caption if there is one, then the original prompt even when
// empty, then the title.
TEST_F(SongsBrowserTest, TheLandingRequestOfARow) {
    Track full = song("Full");
    full.caption = "warm synth pop";
    full.originalPrompt = "ignored";
    full.bpm = 118.5;
    full.key = "A minor";
    // Bracketed lines become section tags with the spaces trimmed and each word capitalised:
    // [verse one] gives Verse One. The empty and the overlong one are dropped, as is the plain
    // line.
    full.lyrics = "[verse one]\nla\n[ chorus ]\n[]\n[a tag that is far too long to keep]";
    Track prompt = song("Prompt");
    prompt.originalPrompt = "";  // present though empty: used as it is
    Track bare = song("Bare");
    Track untitled = song("");
    untitled.caption = "no title";
    library({full, prompt, bare, untitled});
    const std::string folder = audioFolder().string();
    const struct {
        int row;
        std::string path, prompt;
        std::optional<double> bpm;
        std::optional<std::string> key;
        std::vector<std::string> tags;
        std::optional<std::string> projectName;
    } cases[] = {
        {0,
         folder + "/Full.wav",
         "warm synth pop",
         118.5,
         "A minor",
         {"Verse One", "Chorus"},
         "Full"},
        {1, folder + "/Prompt.wav", "", std::nullopt, std::nullopt, {}, "Prompt"},
        {2, folder + "/Bare.wav", "Bare", std::nullopt, std::nullopt, {}, "Bare"},
        {3, folder + "/untitled.wav", "no title", std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = songs.landingRequest(c.row);
        ASSERT_TRUE(r) << c.row;
        EXPECT_EQ(r->sourceAudioPath, c.path) << c.row;
        EXPECT_EQ(r->prompt, c.prompt) << c.row;
        EXPECT_EQ(r->declaredBPM, c.bpm) << c.row;
        EXPECT_EQ(r->key, c.key) << c.row;
        EXPECT_EQ(r->sectionTags, c.tags) << c.row;
        EXPECT_FALSE(r->seed) << c.row;
        EXPECT_FALSE(r->genModel) << c.row;
        EXPECT_EQ(r->projectName, c.projectName) << c.row;
    }
    EXPECT_FALSE(songs.landingRequest(4));
}

TEST_F(SongsBrowserTest, ADoubleClickImportsOntoANewTrackOrWithCtrlOntoTheCurrentOne) {
    const Track a = song("Anthem");
    sox(a);
    library({a});
    // No project: the view model says so and nothing is imported.
    clear_crossed();
    // True although nothing gets imported: the file is there and a view model is set, which is all
    // doubleClick() answers for.
    EXPECT_TRUE(songs.doubleClick(0, false));
    settle();
    EXPECT_EQ(vm->importStatus().value_or(""), "Create or open a project before importing audio.");
    EXPECT_EQ(engine->calls("importAudio"), 0);

    // Imports land at tick 0: the track's own clip starts later.
    midiTrack("Keys", 7680, 3840);
    startPolling();
    ASSERT_EQ(current().tracks.size(), 1u);
    // Tracks and Keys clips expected after each step, counted from one track with one clip. The
    // plain double-click adds a second track; the one with Ctrl leaves two tracks and puts a
    // second clip on Keys.
    const struct {
        bool ctrl;
        size_t tracks, keysClips;
    } steps[] = {{false, 2, 1}, {true, 2, 2}};
    for (const auto& s : steps) {
        EXPECT_TRUE(songs.doubleClick(0, s.ctrl));
        settle();
        QCoreApplication::processEvents();
        settle();
        // Polled after the work has been let finish, so the snapshot read next includes the
        // import.
        poll();
        const auto snap = current();
        ASSERT_EQ(snap.tracks.size(), s.tracks) << "ctrl " << s.ctrl;
        EXPECT_EQ(snap.tracks[0].clips.size(), s.keysClips) << "ctrl " << s.ctrl;
    }
    // Only the path is passed to the import, so the name comes from the file Anthem.wav.
    EXPECT_EQ(current().tracks[1].name, "Anthem");
}

TEST_F(SongsBrowserTest, MissingAudioDimsTheRowAndRefusesEveryAction) {
    const Track here = song("Here");
    const Track gone = song("Gone");
    sox(here);
    sox(gone);
    // Never is in the library without a file from the start, while Gone loses its file later.
    library({here, gone, song("Never")});
    audioTrack("Drums", 1.0);
    startPolling();
    EXPECT_TRUE(rowExists(0));
    EXPECT_TRUE(rowExists(1));
    EXPECT_FALSE(rowExists(2));
    EXPECT_EQ(role(2, StudioSongsBrowser::ToolTipRole),
              "No local audio for this song yet — nothing to load.");
    EXPECT_EQ(role(2, StudioSongsBrowser::HintRole), "No local audio; this song can't be loaded");
    EXPECT_EQ(role(0, StudioSongsBrowser::HintRole),
              "Double-click to load this song onto a new track");
    EXPECT_EQ(role(0, StudioSongsBrowser::ToolTipRole),
              "Double-click to add this song on a new track (Ctrl-double-click to overdub onto "
              "the current track), drag it onto the timeline, or right-click to open in Studio "
              "(analyze + split into stems).");
    EXPECT_EQ(role(0, StudioSongsBrowser::FileUrlRole),
              QUrl::fromLocalFile(QString::fromStdString((audioFolder() / "Here.wav").string()))
                  .toString()
                  .toStdString());

    // Deleted while shown: the row dims once the folder reports it.
    std::vector<std::pair<int, QList<int>>> changed;
    QObject::connect(&songs, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                         changed.push_back({from.row(), roles});
                     });
    fs::remove(audioFolder() / gone.audioFileName);
    // AudioExistsRole reads a stored flag, so this turns false only after the watcher's signal has
    // run refreshFiles().
    spin_until([&] { return !rowExists(1); });
    EXPECT_FALSE(rowExists(1));
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.front().first, 1);
    EXPECT_TRUE(changed.front().second.contains(StudioSongsBrowser::AudioExistsRole));

    const size_t tracksBefore = current().tracks.size();
    for (int row : {1, 2}) {
        EXPECT_FALSE(songs.doubleClick(row, false)) << row;
        EXPECT_FALSE(songs.doubleClick(row, true)) << row;
        EXPECT_FALSE(songs.openInStudio(row)) << row;
    }
    settle();
    // The refusal comes before the view model is asked, so neither call reaches the engine.
    EXPECT_EQ(engine->calls("importAudio"), 0);
    EXPECT_EQ(engine->calls("openInStudio"), 0);
    poll();
    EXPECT_EQ(current().tracks.size(), tracksBefore);

    // Back again: the row lights up.
    sox(gone);
    // The folder itself stayed, so it is still watched and the new file is noticed.
    spin_until([&] { return rowExists(1); });
    EXPECT_TRUE(rowExists(1));
}

TEST_F(SongsBrowserTest, TheRowsFileUrlDroppedOnTheTimelineImportsOntoANewTrack) {
    const Track a = song("Anthem");
    sox(a);
    library({a});
    midiTrack("Keys", 7680, 3840);
    startPolling();
    studio::StudioTimelineDrops drops;
    drops.setModel(vm.get());
    // The role gives text, so it is parsed back into a URL, which must still count as a local
    // file.
    const QUrl url(QString::fromStdString(role(0, StudioSongsBrowser::FileUrlRole)));
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_TRUE(drops.handleDrop({url}, QString(), false, QPointF(400, 72), QSizeF(800, 600)));
    settle();
    QCoreApplication::processEvents();
    settle();
    poll();
    const auto snap = current();
    ASSERT_EQ(snap.tracks.size(), 2u);
    EXPECT_EQ(snap.tracks[1].name, "Anthem");
    // Keys still has one clip, so the drop didn't land on the track already there.
    EXPECT_EQ(snap.tracks[0].clips.size(), 1u);
}

TEST_F(SongsBrowserTest, OpenInStudioLandsTheRowsRequest) {
    const Track a = song("Anthem");
    sox(a);
    library({a});
    startPolling();
    EXPECT_TRUE(songs.openInStudio(0));
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->calls("openInStudio"), 1);
    // The landing has ended by now, not just begun.
    EXPECT_FALSE(vm->landing());
}

}  // namespace
}  // namespace velkor::studio::browser
