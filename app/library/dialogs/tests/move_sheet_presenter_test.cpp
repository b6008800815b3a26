// The move sheets' presenter over the real store and a real data folder: the
// lists it offers, the rows, the locations and the two bindings it writes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

#include "library_files_rig.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "velkor/library/dialogs/move_track_sheet_presenter.hpp"
#include "velkor/library/dialogs/name_sheet_rules.hpp"

namespace velkor::library::dialogs {
namespace {

// A presenter over a store loaded from disk, with the caller's two bindings.
struct MoveRig {
    // The presenter is handed raw pointers to the store and both bindings, so it is declared last:
    // members are destroyed in reverse order, and it goes before the things it points to.
    library_files_rig::LibraryRig lib;
    foundation::TextBinding artist;
    foundation::TextBinding album;
    MoveTrackSheetPresenter p;
    // The names are in the bindings before the presenter gets them, and reset() runs once
    // everything is connected. A name left out is empty, which stands for nothing chosen.
    explicit MoveRig(const std::vector<Track>& tracks, const QString& a = {},
                     const QString& b = {}) {
        lib.start(tracks);
        artist.setText(a);
        album.setText(b);
        p.setSelectedArtist(&artist);
        p.setSelectedAlbum(&album);
        p.setLibrary(&lib.store);
        p.reset();
    }
};

// One library and one chosen artist, with what the sheet should then offer. The album is never
// set, so each preview ends in the fallback Singles.
struct ListCase {
    const char* name;
    std::vector<Track> tracks;
    // Empty means no artist is chosen: the album list then spans the albums of all artists and the
    // album picker is off. Any other text turns it on, even blanks or a name no track has.
    QString artist;  // the chosen artist
    QStringList artists;
    QStringList albums;
    QString preview;
    bool albumEnabled;
};

// Unknown Artist is put in front of the store's sorted artists only when the store has no such
// name itself; Singles leads each album list. Tracks without an artist are gathered under Working
// Files, and tracks without an album under Unsorted.
TEST(MoveSheetPresenter, ListsAndPreviewFollowTheLibraryAndTheChosenArtist) {
    // Track 2 has no album, which gives Nova the list Singles, Aria, Live, Unsorted. Track 5
    // carries Unknown Artist as a real name, so that entry moves from the front to its sorted
    // place after Nova.
    const std::vector<Track> many{library_files_rig::filedRecord("1", "Nova", "Live"),
                                  library_files_rig::filedRecord("2", "Nova", {}),
                                  library_files_rig::filedRecord("3", "Echo", "Dawn"),
                                  library_files_rig::filedRecord("4", "Nova", "Aria"),
                                  library_files_rig::filedRecord("5", "Unknown Artist", "Cellar")};
    // In the library with the empty artist name, that name stays an entry of its own, yet its
    // album E1 is found under Working Files. Blanks are not trimmed: two spaces followed by " /
    // Singles" give three spaces before the slash.
    const ListCase cases[] = {
        {"empty library",
         {},
         "",
         {"Unknown Artist"},
         {"Singles"},
         "Unknown Artist / Singles",
         false},
        {"Beta and Alpha",
         {library_files_rig::filedRecord("b", "Beta", "B1"),
          library_files_rig::filedRecord("a", "Alpha", "A1")},
         "",
         {"Unknown Artist", "Alpha", "Beta"},
         {"Singles", "A1", "B1"},
         "Unknown Artist / Singles",
         false},
        {"a track without artist",
         {library_files_rig::filedRecord("b", "Beta", {}),
          library_files_rig::filedRecord("x", {}, {}),
          library_files_rig::filedRecord("a", "Alpha", "A1")},
         "",
         {"Unknown Artist", "Alpha", "Beta", "Working Files"},
         {"Singles", "A1", "Unsorted"},
         "Unknown Artist / Singles",
         false},
        {"Unknown Artist chosen, none of its tracks",
         {library_files_rig::filedRecord("b", "Beta", "B1")},
         "Unknown Artist",
         {"Unknown Artist", "Beta"},
         {"Singles"},
         "Unknown Artist / Singles",
         true},
        {"the store lists Unknown Artist itself: its sorted place",
         many,
         "Unknown Artist",
         {"Echo", "Nova", "Unknown Artist"},
         {"Singles", "Cellar"},
         "Unknown Artist / Singles",
         true},
        {"Nova's albums, Singles first",
         many,
         "Nova",
         {"Echo", "Nova", "Unknown Artist"},
         {"Singles", "Aria", "Live", "Unsorted"},
         "Nova / Singles",
         true},
        {"an artist with an empty name is a name",
         {library_files_rig::filedRecord("e", "", "E1"),
          library_files_rig::filedRecord("b", "Beta", "B1")},
         "Working Files",
         {"Unknown Artist", "", "Beta", "Working Files"},
         {"Singles", "E1"},
         "Working Files / Singles",
         true},
        {"a newly typed artist has no albums",
         many,
         "Zed",
         {"Echo", "Nova", "Unknown Artist"},
         {"Singles"},
         "Zed / Singles",
         true},
        {"an artist of blanks",
         many,
         "  ",
         {"Echo", "Nova", "Unknown Artist"},
         {"Singles"},
         "   / Singles",
         true},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        MoveRig rig(c.tracks, c.artist);
        EXPECT_EQ(rig.p.availableArtists(), c.artists);
        EXPECT_EQ(rig.p.availableAlbumsForSelectedArtist(), c.albums);
        EXPECT_EQ(rig.p.newLocationText(), c.preview);
        EXPECT_EQ(rig.p.albumPickerEnabled(), c.albumEnabled);
    }
}

// The chosen names live in the bindings and the lists are derived from them, so a change of artist
// can leave an album that the new list lacks. It is kept, not replaced by Singles.
TEST(MoveSheetPresenter, ChoosingAnotherArtistKeepsTheAlbumAndTheListsFollowEveryChange) {
    MoveRig rig({library_files_rig::filedRecord("1", "Nova", "Live"),
                 library_files_rig::filedRecord("2", "Echo", "Dawn")},
                "Nova", "Live");
    EXPECT_EQ(rig.p.albumIndex(), 1);
    QSignalSpy albums(&rig.p, &MoveTrackSheetPresenter::availableAlbumsChanged);
    rig.p.chooseArtist("Echo");
    EXPECT_EQ(rig.artist.text(), "Echo");
    EXPECT_EQ(rig.album.text(), "Live") << "the album stays chosen";
    EXPECT_EQ(rig.p.availableAlbumsForSelectedArtist(), (QStringList{"Singles", "Dawn"}));
    EXPECT_EQ(rig.p.albumIndex(), -1) << "no entry carries it: the box shows the text";
    EXPECT_EQ(rig.p.albumText(), "Live");
    EXPECT_EQ(rig.p.newLocationText(), "Echo / Live");
    EXPECT_EQ(albums.count(), 1);
    // The caller's own write to a binding is followed too.
    rig.artist.setText("");
    EXPECT_FALSE(rig.p.albumPickerEnabled());
    // With no artist the list is drawn from the whole library: Dawn from Echo and Live from Nova,
    // sorted behind Singles.
    EXPECT_EQ(rig.p.availableAlbumsForSelectedArtist(), (QStringList{"Singles", "Dawn", "Live"}));
    EXPECT_EQ(rig.p.newLocationText(), "Unknown Artist / Live");
    // And so is a change of the library's tracks.
    rig.p.chooseArtist("Echo");
    Track t = library_files_rig::filedRecord("3", "Echo", "Zenith");
    rig.lib.store.addTrack(t);
    EXPECT_EQ(rig.p.availableAlbumsForSelectedArtist(), (QStringList{"Singles", "Dawn", "Zenith"}));
    rig.lib.store.addTrack(library_files_rig::filedRecord("4", "Ada", {}));
    EXPECT_EQ(rig.p.availableArtists(), (QStringList{"Unknown Artist", "Ada", "Echo", "Nova"}));
    // An unchanged refresh signals nothing.
    QSignalSpy artists(&rig.p, &MoveTrackSheetPresenter::availableArtistsChanged);
    QSignalSpy choice(&rig.p, &MoveTrackSheetPresenter::choiceChanged);
    // Reading again gives equal values here, and the signals are for changed values only.
    rig.p.refresh();
    EXPECT_EQ(artists.count(), 0);
    EXPECT_EQ(choice.count(), 0);
}

// The presenter starts active, which the other tests rely on without calling setActive(). While it
// is inactive, changes leave the lists as they were, and the next activation brings them up to
// date with one signal each, however many changes came in between.
TEST(MoveSheetPresenter, OffScreenTheListsWaitAndAreReadOnceWhenShown) {
    MoveRig rig({library_files_rig::filedRecord("1", "Nova", "Live")}, "Nova", "Live");
    rig.p.setActive(false);
    QSignalSpy artists(&rig.p, &MoveTrackSheetPresenter::availableArtistsChanged);
    QSignalSpy albums(&rig.p, &MoveTrackSheetPresenter::availableAlbumsChanged);
    rig.lib.store.addTrack(library_files_rig::filedRecord("2", "Echo", "Dawn"));
    rig.lib.store.addTrack(library_files_rig::filedRecord("3", "Nova", "Zenith"));
    rig.artist.setText("Echo");
    // Closed: nothing was read again.
    EXPECT_EQ(artists.count() + albums.count(), 0);
    EXPECT_EQ(rig.p.availableArtists(), (QStringList{"Unknown Artist", "Nova"}));
    // Shown: read once, as the library and the chosen artist stand now.
    rig.p.setActive(true);
    EXPECT_EQ(artists.count(), 1);
    EXPECT_EQ(albums.count(), 1);
    EXPECT_EQ(rig.p.availableArtists(), (QStringList{"Unknown Artist", "Echo", "Nova"}));
    // Zenith is missing because it is Nova's, and the artist chosen meanwhile is Echo.
    EXPECT_EQ(rig.p.availableAlbumsForSelectedArtist(), (QStringList{"Singles", "Dawn"}));
    // Hidden and shown again with no change between: nothing to read.
    rig.p.setActive(false);
    rig.p.setActive(true);
    EXPECT_EQ(artists.count() + albums.count(), 2);
}

// Typed text stays in newArtistName() or newAlbumName() until Create copies it, untrimmed, into
// the matching binding. Create and Cancel both close the artist line and empty its text. The store
// has no part in this path.
TEST(MoveSheetPresenter, NewNameLinesCreateAndCancelAsTyped) {
    MoveRig rig({library_files_rig::filedRecord("1", "Nova", "Live")}, "Nova", "Live");
    const std::vector<Track> before = rig.lib.store.tracks();
    EXPECT_FALSE(rig.p.showNewArtistField());
    rig.p.openNewArtist();
    EXPECT_TRUE(rig.p.showNewArtistField());
    EXPECT_FALSE(rig.p.showNewAlbumField()) << "the rows switch on their own";
    EXPECT_FALSE(rig.p.canCreateArtist()) << "empty";
    // Called directly, with no disabled button in between: the method itself has to refuse an
    // empty name.
    rig.p.createNewArtist();
    EXPECT_TRUE(rig.p.showNewArtistField()) << "Create does nothing while disabled";
    EXPECT_EQ(rig.artist.text(), "Nova");
    rig.p.newArtistName()->setText("Kai");
    rig.p.cancelNewArtist();
    EXPECT_FALSE(rig.p.showNewArtistField());
    EXPECT_EQ(rig.artist.text(), "Nova");
    rig.p.openNewArtist();
    EXPECT_EQ(rig.p.newArtistName()->text(), "") << "Cancel discarded the typed text";
    rig.p.newArtistName()->setText(" Kai ");
    EXPECT_TRUE(rig.p.canCreateArtist());
    rig.p.createNewArtist();
    EXPECT_EQ(rig.artist.text(), " Kai ") << "as typed";
    EXPECT_FALSE(rig.p.showNewArtistField());
    EXPECT_EQ(rig.p.newArtistName()->text(), "");
    EXPECT_EQ(rig.album.text(), "Live") << "the album choice stays";
    EXPECT_EQ(rig.p.newLocationText(), " Kai  / Live");
    EXPECT_EQ(rig.p.availableAlbumsForSelectedArtist(), QStringList{"Singles"});
    EXPECT_EQ(rig.p.artistIndex(), -1);

    rig.p.openNewAlbum();
    // One space is enough for Create: the rule asks for text that is not empty, not for a visible
    // name.
    rig.p.newAlbumName()->setText(" ");
    rig.p.createNewAlbum();
    EXPECT_EQ(rig.album.text(), " ");
    EXPECT_FALSE(rig.p.showNewAlbumField());
    // The album line opens also with no artist chosen.
    rig.artist.setText("");
    rig.p.openNewAlbum();
    EXPECT_TRUE(rig.p.showNewAlbumField());
    rig.p.newAlbumName()->setText("Tour");
    rig.p.openNewArtist();
    // Closes both open lines and drops "Tour", but leaves the bindings alone, since they belong to
    // the caller.
    rig.p.reset();
    EXPECT_FALSE(rig.p.showNewAlbumField());
    EXPECT_FALSE(rig.p.showNewArtistField());
    EXPECT_EQ(rig.p.newAlbumName()->text(), "") << "a new presentation starts empty";
    EXPECT_EQ(rig.album.text(), " ") << "the chosen names outlive it";
    // Nothing of this reached the library.
    EXPECT_EQ(rig.lib.store.tracks(), before);
    // Written out first, so that the tracks read back from disk reflect the store as it is now and
    // not just the initial load.
    rig.lib.store.saveNow();
    EXPECT_EQ(rig.lib.onDisk(), before);
}

// nullopt and "" differ here: a missing name gets a fallback, an empty one is shown as it is.
struct LocationCase {
    std::optional<std::string> artist, album;
    QString shown;
};

// The album counts only together with an artist: no artist and the album Live give Unknown Artist
// / Singles, not Unknown Artist / Live.
TEST(MoveSheetPresenter, TheCurrentLocationNamesTheFallbacks) {
    const LocationCase cases[] = {
        {"Nova", "Live", "Current Location: Nova / Live"},
        {"Nova", std::nullopt, "Current Location: Nova / Singles"},
        {std::nullopt, "Live", "Current Location: Unknown Artist / Singles"},
        {std::nullopt, std::nullopt, "Current Location: Unknown Artist / Singles"},
        {"", "", "Current Location:  / "},
        {"Nova", "", "Current Location: Nova / "},
    };
    for (const auto& c : cases) {
        MoveTrackSheetPresenter p;
        p.setTrack(library_files_rig::filedRecord("Song", c.artist, c.album));
        EXPECT_EQ(p.currentLocationText(), c.shown);
        EXPECT_EQ(p.trackTitle(), "Song");
        // The same from QML's fields: a missing or null entry is none.
        QVariantMap m{{"title", "Song"}};
        // Both ways of saying none are covered: a missing artist goes in as an explicit null, a
        // missing album is left out of the map.
        if (c.artist)
            m.insert("artist", QString::fromStdString(*c.artist));
        else
            m.insert("artist", QVariant::fromValue(nullptr));
        if (c.album) m.insert("album", QString::fromStdString(*c.album));
        MoveTrackSheetPresenter q;
        q.setTrackFields(m);
        EXPECT_EQ(q.currentLocationText(), c.shown);
    }
}

struct RuleCase {
    QString edited, original;
    bool create, rename;
};

// Create asks only whether the text is non-empty. Rename also needs it to differ exactly from the
// original, so "nova" or a trailing space counts as a change from Nova, while "" is refused
// although it differs.
TEST(NameSheetRulesTest, CreateNeedsAnyTextRenameAChangedOne) {
    const RuleCase cases[] = {
        {"", "", false, false},       {" ", "", true, true},         {"Nova", "Nova", true, false},
        {"nova", "Nova", true, true}, {"Nova ", "Nova", true, true}, {"", "Nova", false, false},
        {"Echo", "Nova", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameSheetCanCreate(c.edited), c.create) << c.edited.toStdString();
        EXPECT_EQ(nameSheetCanRename(c.edited, c.original), c.rename)
            << c.edited.toStdString() << " / " << c.original.toStdString();
    }
}

}  // namespace
}  // namespace velkor::library::dialogs
