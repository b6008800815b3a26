// Artists, albums and the placement of tracks over the real store and files:
// every operation checked on disk, in the library file and in its log lines.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

#include <functional>

#include "browser_rig.hpp"
#include "held_worker.hpp"
#include "velkor/library_browser/library_folders.hpp"

using namespace browser_rig;
namespace lb = velkor::library_browser;

namespace {

// Bundles the presenter's rig with its log and disk helpers, so a test drives the sheets and then
// compares three things: the store's records, the files and the log lines. Paths given to the
// helpers are relative to the audio folder.
struct Managed {
    BrowserRig rig;
    BrowserLog log;
    // A reference into rig, so rig must stay declared above it: members are initialised in
    // declaration order, whatever order an initialiser list gives.
    LibraryViewPresenter& p = rig.p;

    QString audio() const { return rig.audio.files.audioDirectory(); }
    bool exists(const QString& rel) const { return QFileInfo::exists(audio() + "/" + rel); }
    // mkpath makes missing parents and succeeds when the folder is already there, so folder("")
    // makes the audio folder itself. A failed ASSERT here records the failure but returns only
    // from this helper; the calling test goes on.
    void folder(const QString& rel) { ASSERT_TRUE(QDir().mkpath(audio() + "/" + rel)); }
    void touch(const QString& rel) {
        // QFile::open does not make folders, so the parents come first. The result is not looked
        // at because a failure here shows up as the failed open below.
        QDir().mkpath(QFileInfo(audio() + "/" + rel).path());
        QFile f(audio() + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Tracks filed as artist / album / title.wav with their audio made.
    std::vector<Track> filed(const std::vector<Track>& ts) {
        // Works on copies of the tracks and returns them in the order given, so ts[0] in a test is
        // the first song it listed. The copies are a snapshot from before the operation; what a
        // rename or move did is read back through rig.stored with their ids.
        std::vector<Track> out;
        for (Track t : ts) {
            // The placeholders fill in for missing fields in the path only, not in the record:
            // song("Else", "Kai") is filed as Kai/Singles/Else.wav and still has no album.
            t.audioFileName = (t.artist.value_or("Unknown Artist") + "/" + t.album.value_or("Singles") +
                               "/" + t.title + ".wav");
            rig.makeAudio(t.audioFileName);
            out.push_back(t);
        }
        rig.setTracks(out);
        return out;
    }
    std::vector<std::string> lines() const { return log.lines(); }
    // Every file and folder under the data folder, by path.
    QStringList everything() const {
        // Starts at the parent of the audio folder, so a change beside that folder shows up too.
        // It lists paths, not contents: a file rewritten in place would compare as unchanged.
        QStringList all;
        QDirIterator it(QFileInfo(audio()).path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) all << it.next();
        // QDirIterator promises no order, so two listings compare equal only once sorted.
        all.sort();
        return all;
    }
};

}  // namespace

// Checks names against a made-up parent path. "a/.." resolves to the parent itself and is refused
// because the folder has to lie strictly inside. "../Audio2" resolves to /m/Audio2, which begins
// with the text /m/Audio without being inside it, so a bare prefix comparison would wrongly accept
// it. "..." is an ordinary name.
TEST(LibraryFolders, ANameAddressesAFolderOnlyStrictlyInsideItsParent) {
    // A null folder means that the name must be refused.
    const struct { const char* name; const char* folder; } cases[] = {
        {"Nova", "/m/Audio/Nova"},   {"AC/DC", "/m/Audio/AC/DC"}, {"a b", "/m/Audio/a b"},
        {"", nullptr},               {".", nullptr},              {"..", nullptr},
        {"../x", nullptr},           {"a/../..", nullptr},        {"a/..", nullptr},
        {"./Nova", "/m/Audio/Nova"}, {"../Audio2", nullptr},      {"...", "/m/Audio/..."},
    };
    for (const auto& c : cases) {
        const auto got = lb::childFolder("/m/Audio", QString::fromUtf8(c.name));
        if (c.folder)
            EXPECT_EQ(got, std::optional<QString>(c.folder)) << c.name;
        else
            EXPECT_FALSE(got) << c.name << " -> " << got.value_or("").toStdString();
    }
    // Canonical equivalence, case and spaces counting.
    EXPECT_TRUE(lb::sameName(QString::fromUtf8("Caf\u00e9"), QString::fromUtf8("Cafe\u0301")));
    EXPECT_FALSE(lb::sameName("nova", "Nova"));
    EXPECT_FALSE(lb::sameName("Nova ", "Nova"));
}

TEST(LibraryManagement, CreatingAnArtistMakesItsSinglesFolderAndAnAlbumFallsUnderUnknownArtist) {
    Managed m;
    m.p.artistAlbumSheets()->setNewArtistName("Kai Lumen");
    m.p.artistAlbumSheets()->saveNewArtist();
    EXPECT_TRUE(m.exists("Kai Lumen/Singles"));
    EXPECT_EQ(m.p.artistAlbumSheets()->newArtistName(), "");
    EXPECT_FALSE(m.p.artistAlbumSheets()->showNewArtist());
    // No artist is typed at this point, since the save above emptied that field; this is what
    // sends the album to Unknown Artist.
    m.p.artistAlbumSheets()->setNewAlbumName("Tapes");
    m.p.artistAlbumSheets()->saveNewAlbum();
    EXPECT_TRUE(m.exists("Unknown Artist/Tapes"));
    EXPECT_EQ(m.lines(), (std::vector<std::string>{"[INFO] Created artist: Kai Lumen",
                                                   "[INFO] Created album: Tapes for Unknown Artist"}));
    EXPECT_TRUE(m.rig.store.tracks().empty()) << "no record is made";
    // An empty name does nothing; a cancelled sheet empties the typed name.
    m.p.artistAlbumSheets()->setNewArtistName("");
    // Neither this call nor the cancel below may log, which the unchanged count of two lines
    // confirms at the end.
    m.p.artistAlbumSheets()->createNewArtist();
    m.p.artistAlbumSheets()->setNewArtistName("Typed");
    m.p.artistAlbumSheets()->cancelNewArtist();
    EXPECT_EQ(m.p.artistAlbumSheets()->newArtistName(), "");
    EXPECT_EQ(m.lines().size(), 2u);
}

TEST(LibraryManagement, AnArtistFolderThatCannotBeMadeLogsBothLinesAndClearsTheName) {
    Managed m;
    // mkpath cannot make a folder where a regular file already has the name, which gives a failure
    // that does not depend on permissions.
    m.touch("Blocked");  // a file where the folder would go
    m.p.artistAlbumSheets()->setNewArtistName("Blocked");
    m.p.artistAlbumSheets()->createNewArtist();
    const auto lines = m.lines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a "starts with" test. The
    // reason after the colon is left open.
    EXPECT_EQ(lines[0].rfind("[ERROR] Failed to create artist directory for 'Blocked': ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "[INFO] Created artist: Blocked");
    EXPECT_EQ(m.p.artistAlbumSheets()->newArtistName(), "");
}

// A link inside the audio folder leads nowhere outside it: the new artist's
// or album's folder through it is not made (it once was, by the path alone).
TEST(LibraryManagement, NewFoldersAreNotMadeThroughALinkLeadingOutside) {
    Managed m;
    QTemporaryDir outside;
    // Makes the audio folder itself, because QFile::link does not create the folder that is to
    // hold the link.
    m.folder("");
    // The first argument is the target, the second the link's own path: Out inside the audio
    // folder points at the temporary folder.
    ASSERT_TRUE(QFile::link(outside.path(), m.audio() + "/Out"));
    m.p.artistAlbumSheets()->setNewArtistName("Out");
    m.p.artistAlbumSheets()->createNewArtist();
    // Typed again because creating an artist empties the name, even after a failure; without it
    // the album would go under Unknown Artist and never meet the link.
    m.p.artistAlbumSheets()->setNewArtistName("Out");
    m.p.artistAlbumSheets()->setNewAlbumName("Tapes");
    m.p.artistAlbumSheets()->createNewAlbum();
    EXPECT_TRUE(QDir(outside.path()).isEmpty()) << "nothing made through the link";
    const auto lines = m.lines();
    ASSERT_FALSE(lines.empty());
    // Only the first line, from the artist attempt, is pinned; what the album attempt logs is left
    // open.
    EXPECT_EQ(lines[0].rfind("[ERROR] Failed to create artist directory for 'Out': ", 0), 0u)
        << lines[0];
    // A plain name inside still gets its folders.
    m.p.artistAlbumSheets()->setNewArtistName("Kai");
    // The counterpart to the link case: the same two calls must still work for a real folder, so a
    // check that refused everything would not pass.
    m.p.artistAlbumSheets()->createNewArtist();
    m.p.artistAlbumSheets()->setNewArtistName("Kai");
    m.p.artistAlbumSheets()->setNewAlbumName("Tapes");
    m.p.artistAlbumSheets()->createNewAlbum();
    EXPECT_TRUE(QFileInfo(m.audio() + "/Kai/Singles").isDir());
    EXPECT_TRUE(QFileInfo(m.audio() + "/Kai/Tapes").isDir());
}

TEST(LibraryManagement, DeletingAnArtistRemovesItsTracksAndWholeFolder) {
    Managed m;
    const auto ts = m.filed({song("One", "Nova", "Blue"), song("Two", "Nova", "Red"), song("Else", "Kai")});
    // No record names this file or the empty album below, so they tell removing the whole folder
    // from removing just the files of the tracks.
    m.touch("Nova/cover.txt");
    m.folder("Nova/Empty Album");
    m.p.artistAlbumSheets()->setArtistToDelete("Nova");
    m.p.artistAlbumSheets()->setShowDeleteArtistConfirmation(true);
    EXPECT_EQ(m.p.artistAlbumSheets()->deleteArtistMessage(),
              "This will permanently delete the artist \"Nova\" and all associated tracks.");
    // Attached after filed has set the tracks, so only changes made by the delete are counted.
    QSignalSpy changed(&m.rig.store, &velkor::library::LibraryStore::tracksChanged);
    m.p.artistAlbumSheets()->confirmDeleteArtist();
    // File work may still be running when the call returns, as the progress test at the end shows,
    // so the disk, records and log are checked only after settling.
    m.rig.settle();
    EXPECT_EQ(changed.count(), 1) << "one change for both tracks";
    EXPECT_FALSE(m.exists("Nova"));
    EXPECT_TRUE(m.exists("Kai/Singles/Else.wav"));
    ASSERT_EQ(m.rig.store.tracks().size(), 1u);
    EXPECT_EQ(m.lines(), std::vector<std::string>{"[INFO] Deleted artist 'Nova' and 2 track(s)"});
    EXPECT_FALSE(m.p.artistAlbumSheets()->artistToDelete());
    EXPECT_FALSE(m.p.artistAlbumSheets()->showDeleteArtistConfirmation());
}

TEST(LibraryManagement, DeletingAnArtistNoTrackCarriesRemovesOnlyItsFolder) {
    Managed m;
    // Has no artist, so its file goes to Unknown Artist/Singles while the record names nobody. It
    // must survive the deletion of an artist that exists only as a folder.
    m.filed({song("Loose", std::nullopt)});
    m.folder("Working Files/Old");
    m.p.artistAlbumSheets()->deleteArtist("Working Files");
    m.rig.settle();
    EXPECT_FALSE(m.exists("Working Files"));
    EXPECT_EQ(m.rig.store.tracks().size(), 1u) << "the placeholder names no track";
    EXPECT_EQ(m.lines(), std::vector<std::string>{"[INFO] Deleted artist 'Working Files' and 0 track(s)"});
    // The alert with no artist: an empty name, and its Delete does nothing.
    m.p.artistAlbumSheets()->setShowDeleteArtistConfirmation(true);
    EXPECT_EQ(m.p.artistAlbumSheets()->deleteArtistMessage(),
              "This will permanently delete the artist \"\" and all associated tracks.");
    // Taken after the first delete, so the comparison covers only the confirmation that has no
    // artist set.
    const QStringList before = m.everything();
    m.p.artistAlbumSheets()->confirmDeleteArtist();
    m.rig.settle();
    EXPECT_EQ(m.everything(), before);
    EXPECT_EQ(m.lines().size(), 1u);
}

TEST(LibraryManagement, DeletingAnAlbumKeepsTheArtistsOtherAlbums) {
    Managed m;
    m.filed({song("One", "Nova", "Blue"), song("Two", "Nova", "Red")});
    m.touch("Nova/Blue/notes.txt");
    // The artist goes along with the album because an album name alone is not unique; the merge
    // test has a Blue under two artists.
    m.p.artistAlbumSheets()->setAlbumToDelete(LibraryViewPresenter::AlbumRef{"Nova", "Blue"});
    EXPECT_EQ(m.p.artistAlbumSheets()->deleteAlbumMessage(),
              "This will permanently delete the album \"Blue\" and all its tracks.");
    m.p.artistAlbumSheets()->confirmDeleteAlbum();
    m.rig.settle();
    EXPECT_FALSE(m.exists("Nova/Blue"));
    EXPECT_TRUE(m.exists("Nova/Red/Two.wav"));
    EXPECT_EQ(m.lines(), std::vector<std::string>{"[INFO] Deleted album 'Blue' by 'Nova' and 1 track(s)"});
}

TEST(LibraryManagement, RemovingAFolderSparesEveryFileThatIsStillATracksAudio) {
    Managed m;
    // An artist-less track whose file a refresh found inside Nova's folder,
    // and one of Nova's tracks whose file cannot move (a file stands where
    // its new album folder would go; root ignores read-only folders).
    Track loose = song("Loose", std::nullopt);
    // Record and place disagree on purpose: no artist in the record, yet the file lies in the
    // folder that is about to go. Removal has to look at which files the records use, not only at
    // the tracks of the artist.
    loose.audioFileName = "Nova/Stray/Loose.wav";
    m.rig.makeAudio(loose.audioFileName);
    Track stuck = song("Stuck", "Nova", "Locked");
    stuck.audioFileName = "Nova/Locked/Stuck.wav";
    m.rig.makeAudio(stuck.audioFileName);
    // A record must already name Kai, or the rename below would be a plain rename and not a merge.
    // Its audio is not needed and not made.
    Track other = song("Other", "Kai", "Live");
    m.rig.setTracks({loose, stuck, other});
    m.touch("Nova/Locked/readme.txt");
    // A regular file named Locked keeps the folder Kai/Locked from being made, so Stuck.wav has
    // nowhere to go.
    m.touch("Kai/Locked");
    m.p.artistAlbumSheets()->renameArtist("Nova", "Kai");  // a merge: Nova's folder goes
    m.rig.settle();
    // The stuck file kept its record as it was and its file; the loose track its audio.
    const auto kept = m.rig.stored(stuck.id);
    // An ASSERT, because the lines below dereference the optional and must not run when it is
    // empty.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->artist, std::optional<std::string>("Nova")) << "its file did not move";
    EXPECT_EQ(kept->audioFileName, "Nova/Locked/Stuck.wav") << "the organise step failed";
    EXPECT_TRUE(m.exists("Nova/Locked/Stuck.wav"));
    EXPECT_TRUE(m.exists("Nova/Stray/Loose.wav"));
    EXPECT_FALSE(m.exists("Nova/Locked/readme.txt")) << "everything else goes";
    // Only the last line is compared, which leaves room for lines about the file that failed to
    // move.
    EXPECT_TRUE(m.lines().back() == "[INFO] Merged artist 'Nova' into existing artist 'Kai'");
    // Deleting the artist later spares the loose track's file as well.
    m.p.artistAlbumSheets()->deleteArtist("Nova");
    m.rig.settle();
    EXPECT_TRUE(m.exists("Nova/Stray/Loose.wav"));
    EXPECT_TRUE(m.rig.stored(loose.id));
}

TEST(LibraryManagement, RenamingToTheSameNameOrNothingChangesNothing) {
    Managed m;
    m.filed({song("One", "Nova", "Blue")});
    // Set beforehand so that a reset by one of the renames below would be visible in the last two
    // checks.
    m.p.artistAlbumSheets()->setArtistToEdit("Nova");
    m.p.artistAlbumSheets()->setEditedArtistName("Nova");
    const QStringList before = m.everything();
    // Each name is tried unchanged and then empty, for the artist and for the album, settling in
    // between so that the calls do not overlap.
    m.p.artistAlbumSheets()->renameArtist("Nova", "Nova");
    m.rig.settle();
    m.p.artistAlbumSheets()->renameArtist("Nova", "");
    m.rig.settle();
    m.p.artistAlbumSheets()->renameAlbum("Nova", "Blue", "Blue");
    m.rig.settle();
    m.p.artistAlbumSheets()->renameAlbum("Nova", "Blue", "");
    m.rig.settle();
    EXPECT_EQ(m.everything(), before);
    EXPECT_TRUE(m.lines().empty());
    EXPECT_EQ(m.p.artistAlbumSheets()->artistToEdit(), std::optional<std::string>("Nova"))
        << "no state is reset";
    EXPECT_EQ(m.p.artistAlbumSheets()->editedArtistName(), "Nova");
}

TEST(LibraryManagement, AMergeMovesTheFilesKeepsCollidingTracksAndLogsOnlyTheMerge) {
    Managed m;
    const auto ts = m.filed({song("Same", "Old", "Blue"), song("Solo", "Old", "Red"), song("Same", "New", "Blue")});
    // A record already names New, which makes this a merge. The moved "Same" from Old/Blue then
    // wants New/Blue/Same.wav, which the third track holds.
    m.p.artistAlbumSheets()->renameArtist("Old", "New");
    m.rig.settle();
    EXPECT_FALSE(m.exists("Old"));
    ASSERT_EQ(m.rig.store.tracks().size(), 3u) << "never joined";
    const auto moved = m.rig.stored(ts[0].id);
    EXPECT_EQ(moved->artist, std::optional<std::string>("New"));
    // The moved file must get another name within New/Blue, and both files must exist afterwards.
    // The form of the number is not pinned here.
    EXPECT_NE(moved->audioFileName, "New/Blue/Same.wav") << "the store's numbered name";
    EXPECT_TRUE(QString::fromStdString(moved->audioFileName).startsWith("New/Blue/"));
    EXPECT_TRUE(m.exists(QString::fromStdString(moved->audioFileName)));
    EXPECT_TRUE(m.exists("New/Blue/Same.wav"));
    EXPECT_TRUE(m.exists("New/Red/Solo.wav"));
    EXPECT_EQ(m.lines(), std::vector<std::string>{"[INFO] Merged artist 'Old' into existing artist 'New'"});
    EXPECT_FALSE(m.p.artistAlbumSheets()->artistToEdit());
}

TEST(LibraryManagement, RenamingAnArtistWithTracksMovesItsWholeFolderAndLogsOnlyTheRename) {
    Managed m;
    // A loose track whose file a refresh found inside the folder follows it too.
    Track loose = song("Loose", std::nullopt);
    loose.audioFileName = "Old/Stray/Loose.wav";
    m.rig.makeAudio(loose.audioFileName);
    Track one = song("One", "Old", "Blue");
    one.audioFileName = "Old/Blue/One.wav";
    m.rig.makeAudio(one.audioFileName);
    Track elsewhere = song("Far", "Old", "Red");
    // Lies at the top of the audio folder although its artist is Old, so moving the folder Old
    // does not carry it along; it has to be filed separately.
    elsewhere.audioFileName = "Far.wav";
    m.rig.makeAudio(elsewhere.audioFileName);
    m.rig.setTracks({loose, one, elsewhere});
    m.touch("Old/cover.txt");
    QSignalSpy changed(&m.rig.store, &velkor::library::LibraryStore::tracksChanged);
    // Neither a record nor a folder is called Fresh yet, so the folder can move in one piece.
    m.p.artistAlbumSheets()->renameArtist("Old", "Fresh");
    m.rig.settle();
    EXPECT_EQ(changed.count(), 1) << "one change for the whole rename";
    EXPECT_EQ(m.lines(), std::vector<std::string>{"[INFO] Renamed artist 'Old' to 'Fresh'"});
    EXPECT_FALSE(m.exists("Old"));
    EXPECT_TRUE(m.exists("Fresh/cover.txt")) << "the folder moved whole";
    // Every record names its file where it now is.
    const struct { QUuid id; const char* file; const char* artist; } table[] = {
        {one.id, "Fresh/Blue/One.wav", "Fresh"},
        {elsewhere.id, "Fresh/Red/Far.wav", "Fresh"},
        {loose.id, "Fresh/Stray/Loose.wav", nullptr},
    };
    // The rows show two ways to a new path. Loose keeps its subfolder Stray, since only the
    // leading Old became Fresh. Far comes from outside the folder, and its path is built from
    // artist and album: Fresh/Red/Far.wav. A null artist means the record still has none.
    for (const auto& row : table) {
        const auto now = m.rig.stored(row.id);
        ASSERT_TRUE(now) << row.file;
        EXPECT_EQ(now->audioFileName, row.file);
        EXPECT_EQ(now->artist, row.artist ? std::optional<std::string>(row.artist) : std::nullopt);
        EXPECT_TRUE(m.exists(row.file)) << row.file;
    }
}

TEST(LibraryManagement, RenamingOntoAFolderAlreadyThereMovesTheTracksAndLogsTheLeftFolder) {
    Managed m;
    const auto ts = m.filed({song("One", "Old", "Blue")});
    m.touch("Old/cover.txt");
    // The folder blocks moving Old as a whole, yet with no record naming Fresh the operation still
    // counts as a rename, not a merge.
    m.folder("Fresh/Singles");  // made empty, no record names the artist
    m.p.artistAlbumSheets()->renameArtist("Old", "Fresh");
    m.rig.settle();
    // With the folder move refused, the track was filed on its own under the new artist, keeping
    // its album.
    EXPECT_EQ(m.rig.stored(ts[0].id)->audioFileName, "Fresh/Blue/One.wav");
    EXPECT_TRUE(m.exists("Fresh/Blue/One.wav"));
    const auto lines = m.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("[ERROR] Failed to rename artist folder from 'Old' to 'Fresh': ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "[INFO] Renamed artist 'Old' to 'Fresh'");
    EXPECT_TRUE(m.exists("Old/cover.txt")) << "what was not a track's stays where it was";
}

TEST(LibraryManagement, AFolderOnlyArtistIsMovedWithOnlyTheRenameLine) {
    Managed m;
    // No track at all is set up, so the rename has only a folder to act on and must still succeed.
    m.folder("Made/Singles");
    m.p.artistAlbumSheets()->renameArtist("Made", "Remade");
    m.rig.settle();
    EXPECT_FALSE(m.exists("Made"));
    EXPECT_TRUE(m.exists("Remade/Singles"));
    EXPECT_EQ(m.lines(), std::vector<std::string>{"[INFO] Renamed artist 'Made' to 'Remade'"});
}

TEST(LibraryManagement, AlbumRenamesAndThePlaceholderMerge) {
    Managed m;
    // The second track has no album: its file lies in Nova/Singles, but its album counts under the
    // name Unsorted. Renaming Blue to Unsorted is therefore a merge even though no record holds
    // that word.
    const auto ts = m.filed({song("One", "Nova", "Blue"), song("Loose", "Nova", std::nullopt)});
    m.p.artistAlbumSheets()->renameAlbum("Nova", "Blue",
                                         "Unsorted");  // one of Nova's tracks has no album
    m.rig.settle();
    EXPECT_EQ(m.lines().back(), "[INFO] Merged album 'Blue' into existing album 'Unsorted' for artist 'Nova'");
    EXPECT_FALSE(m.exists("Nova/Blue"));
    // The merge writes the word into the record as a real album name, where before it only stood
    // for having none.
    EXPECT_EQ(m.rig.stored(ts[0].id)->album, std::optional<std::string>("Unsorted"));
    m.p.artistAlbumSheets()->renameAlbum("Nova", "Unsorted", "Sky");
    m.rig.settle();
    EXPECT_EQ(m.lines().back(), "[INFO] Renamed album 'Unsorted' to 'Sky' for artist 'Nova'");
    // One line per rename. The artist rename onto an existing folder differs here, as it logs an
    // error line before its own.
    EXPECT_EQ(m.lines().size(), 2u) << "a failed album folder move logs nothing";
    EXPECT_EQ(m.rig.stored(ts[0].id)->audioFileName, "Nova/Sky/One.wav");
}

TEST(LibraryManagement, MovingATrackKeepsWhatChangedMeanwhileAndEmptyFieldsClearIt) {
    Managed m;
    const auto ts = m.filed({song("One", "Nova", "Blue")});
    // The sheet is given the track as it was before the rating below, so saving that copy whole
    // would lose the rating.
    m.p.trackMoveSheets()->setTrackToMove(ts[0]);
    m.p.trackMoveSheets()->setMoveToArtist("Kai");
    m.p.trackMoveSheets()->setMoveToAlbum("Live");
    m.p.trackMoveSheets()->setShowMoveTrack(true);
    // Rated while the sheet was open.
    Track rated = *m.rig.stored(ts[0].id);
    rated.rating = 5;
    m.rig.store.updateTrack(rated);
    m.p.trackMoveSheets()->saveMoveTrack();
    m.rig.settle();
    auto now = m.rig.stored(ts[0].id);
    EXPECT_EQ(now->rating, 5) << "the sheet's copy does not overwrite the rating";
    EXPECT_EQ(now->artist, std::optional<std::string>("Kai"));
    EXPECT_EQ(now->audioFileName, "Kai/Live/One.wav");
    EXPECT_TRUE(m.exists("Kai/Live/One.wav"));
    EXPECT_FALSE(m.p.trackMoveSheets()->showMoveTrack());
    EXPECT_FALSE(m.p.trackMoveSheets()->trackToMove());
    // Saving emptied the artist and album fields, so this second move has no destination and
    // clears both in the record.
    m.p.trackMoveSheets()->moveTrack(*now);  // both fields empty now
    m.rig.settle();
    now = m.rig.stored(ts[0].id);
    EXPECT_FALSE(now->artist);
    EXPECT_FALSE(now->album);
    // The destination is logged as artist, slash, album; with both empty only the slash remains.
    EXPECT_EQ(m.lines(), (std::vector<std::string>{"[INFO] Moved track 'One' to Kai/Live",
                                                   "[INFO] Moved track 'One' to /"}));
    // A track gone meanwhile: nothing changes but the line.
    Track gone = song("Gone", "X");
    // This track was never put in the store, which stands in for one removed while the sheet was
    // open. The move must not add it: the count stays at one.
    m.p.trackMoveSheets()->moveTrack(gone);
    m.rig.settle();
    EXPECT_EQ(m.rig.store.tracks().size(), 1u);
}

TEST(LibraryManagement, BatchMoveAndDeleteActOnTheTickedTracks) {
    Managed m;
    const auto ts = m.filed({song("One", "Nova", "Blue"), song("Two", "Nova", "Red"), song("Three", "Kai")});
    m.p.setSelectionMode(true);
    m.p.setSelectedTrackIds({ts[0].id});
    m.p.batchToolbar()->deselectAll();
    EXPECT_EQ(m.p.batchToolbar()->selectedTrackCount(), 0);
    EXPECT_TRUE(m.p.selectionMode()) << "Deselect All keeps the mode";
    m.p.setSelectedTrackIds({ts[0].id, ts[2].id});
    m.p.trackMoveSheets()->setMoveToArtist("Sky");
    m.p.trackMoveSheets()->setShowBatchMoveDialog(true);
    // Cancelling empties the typed artist but leaves the ticks, so the dialog can be opened again
    // for the same tracks. The artist is typed anew below for that reason.
    m.p.trackMoveSheets()->cancelBatchMove();
    EXPECT_EQ(m.p.batchToolbar()->selectedTrackCount(), 2) << "a cancel keeps the selection";
    EXPECT_EQ(m.p.trackMoveSheets()->moveToArtist(), "");
    m.p.trackMoveSheets()->setMoveToArtist("Sky");
    m.p.trackMoveSheets()->setMoveToAlbum("High");
    m.p.trackMoveSheets()->saveBatchMove();
    m.rig.settle();
    EXPECT_EQ(m.p.batchToolbar()->selectedTrackCount(), 0);
    EXPECT_TRUE(m.p.selectionMode());
    EXPECT_EQ(m.rig.stored(ts[0].id)->audioFileName, "Sky/High/One.wav");
    // Both ticked tracks end up in one folder although they came from different artists. The
    // unticked second track stays in Nova/Red and is used for the delete below.
    EXPECT_EQ(m.rig.stored(ts[2].id)->audioFileName, "Sky/High/Three.wav");
    EXPECT_EQ(m.lines().back(), "[INFO] Batch moved 2 track(s) to Sky/High");
    // An empty batch delete removes nothing; a ticked one removes records and files.
    m.p.trackMoveSheets()->batchDelete();
    m.rig.settle();
    // The batch move cleared the ticks, so the delete had nothing selected and all three records
    // remain.
    EXPECT_EQ(m.rig.store.tracks().size(), 3u);
    m.p.setSelectedTrackIds({ts[1].id});
    m.p.trackMoveSheets()->batchDelete();
    m.rig.settle();
    EXPECT_FALSE(m.rig.stored(ts[1].id));
    EXPECT_FALSE(m.exists("Nova/Red/Two.wav"));
    EXPECT_EQ(m.p.batchToolbar()->selectedTrackCount(), 0);
    EXPECT_TRUE(m.p.selectionMode());
}

TEST(LibraryManagement, NamesThatClimbOutSkipOnlyTheFolderStep) {
    for (const char* bad : {"", ".", "..", "../x"}) {
        // Built anew for each name, so damage done by one cannot hide or cause a failure in the
        // next.
        Managed m;
        const auto ts = m.filed({song("One", "Nova", "Blue")});
        // This is where "../x" leads from the audio folder. It has to exist, or a delete that
        // climbed out would have nothing to remove and would go unnoticed.
        QDir().mkpath(QFileInfo(m.audio()).path() + "/x/keep");
        const QStringList before = m.everything();
        m.p.artistAlbumSheets()->setNewArtistName(bad);
        m.p.artistAlbumSheets()->createNewArtist();
        // A good artist here, so that only the album name is at fault in the next call.
        m.p.artistAlbumSheets()->setNewArtistName("Nova");
        m.p.artistAlbumSheets()->setNewAlbumName(bad);
        m.p.artistAlbumSheets()->createNewAlbum();
        m.p.artistAlbumSheets()->deleteArtist(bad);
        m.rig.settle();
        // Joined as plain text, Nova and ".." give the audio folder itself, and Nova and "." give
        // all of Nova; deleting either would take far more than an album.
        m.p.artistAlbumSheets()->deleteAlbum("Nova", bad);
        m.rig.settle();
        m.p.artistAlbumSheets()->deleteAlbum(bad, "Blue");
        m.rig.settle();
        m.p.artistAlbumSheets()->renameArtist(bad, "Elsewhere");
        m.rig.settle();
        m.p.artistAlbumSheets()->renameAlbum("Nova", bad, "Elsewhere");
        m.rig.settle();
        // Holds for the empty name as well: no call in the round may add, move or remove a single
        // path, inside the audio folder or beside it.
        EXPECT_EQ(m.everything(), before) << bad;
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(m.audio()).path() + "/x/keep")) << bad;
        EXPECT_TRUE(m.rig.stored(ts[0].id)) << bad;
    }
}

TEST(LibrarySelection, TheThreeStatesOfSelectionModeAndTheirToolbar) {
    Managed m;
    const auto ts = m.filed({song("One", "Nova", "Blue"), song("Two", "Nova", "Red"), song("Three", "Kai")});
    LibraryViewPresenter& p = m.p;
    const QString one = m.rig.idOf(ts[0]), two = m.rig.idOf(ts[1]);
    enum State { off, onEmpty, onTicked };
    // Besides naming the state, each call checks that the toolbar shows exactly when the mode is
    // on and at least one track is ticked. That rule is thus tested after each step of the table.
    auto state = [&] {
        EXPECT_EQ(p.batchToolbar()->showBatchToolbar(), p.selectionMode() && p.batchToolbar()->selectedTrackCount() > 0);
        return !p.selectionMode() ? off : p.batchToolbar()->selectedTrackCount() ? onTicked : onEmpty;
    };
    const struct { const char* step; std::function<void()> act; State then; int count;
    } table[] = {
        {"start", [] {}, off, 0},
        {"Select", [&] { p.header()->beginSelecting(); }, onEmpty, 0},
        {"tick a row", [&] { p.trackList()->toggleSelection(one); }, onTicked, 1},
        {"untick the last row", [&] { p.trackList()->toggleSelection(one); }, onEmpty, 0},
        {"Select All", [&] { p.batchToolbar()->selectAll(); }, onTicked, 3},
        {"Deselect All", [&] { p.batchToolbar()->deselectAll(); }, onEmpty, 0},
        {"Select All over an empty list",
         [&] {
             // The search matches none of the three titles, so Select All has nothing to tick. It
             // is cleared again so that the following steps see the full list.
             p.setSearchText("zzz");
             p.batchToolbar()->selectAll();
             p.setSearchText("");
         },
         onEmpty, 0},
        {"tick, then Auto-name All",
         [&] {
             // The selection is empty before this step, so the toggle ticks the row. The steps
             // rely on that: with a tick left over, the same call would untick it.
             p.trackList()->toggleSelection(one);
             p.batchToolbar()->autoNameAll();
         },
         onEmpty, 0},
        {"tick, then a batch move",
         [&] {
             p.trackList()->toggleSelection(one);
             p.trackMoveSheets()->setMoveToArtist("Sky");
             // Not settled here: the selection must already be empty when the call returns, not
             // only once the files have moved.
             p.trackMoveSheets()->saveBatchMove();
         },
         onEmpty, 0},
        {"tick, then a batch delete",
         [&] {
             // Uses the second track, so the first is still there to be ticked for the export
             // step.
             p.trackList()->toggleSelection(two);
             p.trackMoveSheets()->batchDelete();
         },
         onEmpty, 0},
        {"tick, then export",
         [&] {
             // Exporting keeps the tick, unlike the move and the delete. The Done step after it
             // therefore starts with one track ticked and has to drop it along with the mode.
             p.trackList()->toggleSelection(one);
             p.batchToolbar()->exportAll();
         },
         onTicked, 1},
        {"Done", [&] { p.header()->endSelecting(); }, off, 0},
    };
    // The rows run in order on one presenter, each starting from the state the last one left, so
    // they cannot be reordered or run alone.
    for (const auto& row : table) {
        row.act();
        EXPECT_EQ(state(), row.then) << row.step;
        EXPECT_EQ(p.batchToolbar()->selectedTrackCount(), row.count) << row.step;
    }
}

TEST(LibraryManagement, FilesStillMovingShowTheirProgressAfterHalfASecondAndCancelStopsThem) {
    Managed m;
    const auto ts = m.filed({song("One", "Old", "Blue"), song("Two", "Old", "Red")});
    // Holds the file work back until release, so the progress stays at 0 of 2 however fast the
    // machine is.
    HeldWorker held(m.rig.store, m.audio());
    QSignalSpy progressed(m.p.fileProgress(), &FileProgressPresenter::fileProgressChanged);
    m.p.artistAlbumSheets()->renameArtist("Old", "Fresh");
    EXPECT_FALSE(m.p.fileProgress()->showFileProgress())
        << "nothing shows for the first half second";
    // The rig's own clock is advanced, not real time: 0.4 stays below the half second and the
    // further 0.1 reaches it.
    m.rig.audio.clock.advance(0.4);
    EXPECT_FALSE(m.p.fileProgress()->showFileProgress());
    // Counted only now because earlier signals do not matter; there must be a new one when the
    // half second passes, or a bound view would not learn that the progress became visible.
    const int before = int(progressed.count());
    m.rig.audio.clock.advance(0.1);
    EXPECT_GT(progressed.count(), before) << "told when the half second passes";
    EXPECT_TRUE(m.p.fileProgress()->showFileProgress());
    EXPECT_EQ(m.p.fileProgress()->fileProgressText(), "Moving audio files... 0 of 2");
    EXPECT_TRUE(m.p.fileProgress()->fileProgressCancellable()) << "nothing done in half a second";
    // Cancelled before the worker is released, so neither file has moved and the whole rename is
    // dropped. The records keep Old and the folder Fresh is not left behind.
    m.p.fileProgress()->cancelFileWork();
    held.release();
    m.rig.settle();
    EXPECT_FALSE(m.p.fileProgress()->showFileProgress());
    EXPECT_EQ(m.p.fileProgress()->fileProgressText(), "");
    // The snapshot from before the rename still holds the old paths, which are the ones that must
    // exist.
    for (const Track& t : ts) {
        EXPECT_EQ(m.rig.stored(t.id)->artist, std::optional<std::string>("Old"));
        EXPECT_TRUE(m.exists(QString::fromStdString(t.audioFileName))) << t.audioFileName;
    }
    EXPECT_FALSE(m.exists("Fresh"));
    EXPECT_EQ(m.lines(), std::vector<std::string>{"[INFO] Cancelled: 0 of 2 file(s) moved"});

    // A delete says so while it runs.
    HeldWorker again(m.rig.store, m.audio());
    m.p.artistAlbumSheets()->deleteArtist("Old");
    // One step of half a second is enough for the text to appear. The total of 2 also shows that
    // both tracks still belong to Old after the cancelled rename.
    m.rig.audio.clock.advance(0.5);
    EXPECT_EQ(m.p.fileProgress()->fileProgressText(), "Deleting audio files... 0 of 2");
    again.release();
    m.rig.settle();
    EXPECT_TRUE(m.rig.store.tracks().empty());
    EXPECT_FALSE(m.exists("Old"));
}
