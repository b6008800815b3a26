// The "Library Organization" sheet's presenter over a real data folder and
// the real store, without Quick: its lists and preview texts, the two create
// operations and their forms, the organise run and the folder opening.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

#include <set>

#include "library_files_rig.hpp"
#include "velkor/library/view/artist_album_manager_presenter.hpp"

namespace velkor::library::view {
namespace {

using library_files_rig::LibraryRig;

// Shared by the preview texts expected below, which are compared character for character.
const QString folderSign = QString::fromUtf8("\xF0\x9F\x93\x81");

// No artist or album and an empty text are different inputs: nullopt is a missing name, "" is a
// name of its own. Callers have to pass the one they mean.
Track organizerRecord(const std::string& title, std::optional<std::string> artist,
                      std::optional<std::string> album, const std::string& file) {
    Track t = library_files_rig::record(title, file);
    t.artist = std::move(artist);
    t.album = std::move(album);
    return t;
}

// Every folder and file under `root`, relative to it.
std::set<QString> organizerTree(const QString& root) {
    // A set, so two trees compare equal whatever order the file system lists them in.
    std::set<QString> out;
    // Hidden and system entries are included, so a stray one shows up as a difference. A link is
    // listed but not entered, as the iterator is not told to follow links.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(QDir(root).relativeFilePath(it.next()));
    return out;
}

// Adds the presenter to the library rig and swaps its two ways out for recorders: printed lines go
// to managerLines, URLs to opened. What the store prints is kept apart, in the base's lines. A
// test has to start the rig before it gives the store to the presenter.
struct OrganizerRig : LibraryRig {
    OrganizerRig() {
        presenter.setPrint([this](const std::string& l) { managerLines.push_back(l); });
        presenter.setOpenURL([this](const QUrl& u) {
            opened.push_back(u);
            // Reports success to the presenter although nothing is opened.
            return true;
        });
    }
    // Nova with the albums Live, none and the empty text; Echo with none.
    void startWithNovaAndEcho() {
        start({organizerRecord("One", "Nova", "Live", "one.wav"),
               organizerRecord("Two", "Nova", std::nullopt, "two.wav"),
               organizerRecord("Three", "Nova", "", "three.wav"),
               organizerRecord("Four", "Echo", std::nullopt, "four.wav")});
        presenter.setLibrary(&store);
    }
    // Joins each row into one text, so a test compares name, detail and order in one go. A row
    // with an empty name begins with the separator: " | 1 track(s)".
    std::vector<QString> names(const OrganizerRowsModel& m) const {
        std::vector<QString> out;
        for (const auto& r : m.rows())
            out.push_back(r.name + " | " + r.detail);
        return out;
    }
    // Writes a line's text, its secondary mark and its gap as one string; an artist's line ends in
    // "+4", an album's in "(secondary) +2".
    std::vector<QString> preview() {
        std::vector<QString> out;
        for (const auto& l : presenter.preview()->lines())
            out.push_back(l.text + (l.secondary ? " (secondary)" : "") +
                          QString(" +%1").arg(l.gap));
        return out;
    }
    // The path is relative to the audio folder, as for the rig's at.
    bool isDir(const QString& rel) const { return QFileInfo(at(rel)).isDir(); }

    // As a member of the derived struct the presenter is destroyed before the base's store, which
    // it has been given.
    ArtistAlbumManagerPresenter presenter;
    std::vector<std::string> managerLines;
    std::vector<QUrl> opened;
};

TEST(ArtistAlbumManager, AnEmptyLibraryShowsEmptyListsAndOnlyTheAudioLine) {
    OrganizerRig rig;
    rig.start({});
    rig.presenter.setLibrary(&rig.store);
    EXPECT_TRUE(rig.presenter.artists()->rows().empty());
    EXPECT_TRUE(rig.presenter.albums()->rows().empty());
    // The root line does not depend on any track, so even an empty library has a preview of one
    // line.
    EXPECT_EQ(rig.preview(), std::vector<QString>{folderSign + " Audio/ +0"});
    EXPECT_FALSE(rig.presenter.hasSelectedArtist());
    EXPECT_EQ(rig.presenter.noArtistText(), "Select an artist to see albums");

    // Organising an empty library moves nothing and leaves the sheet as it was.
    const auto before = organizerTree(rig.audio());
    rig.presenter.organizeAllFiles();
    EXPECT_EQ(organizerTree(rig.audio()), before);
    // The store prints both lines even when there is no track to move.
    EXPECT_EQ(rig.lines, (std::vector<std::string>{
                             "[LibraryStore] Organizing all tracks into folder structure...",
                             "[LibraryStore] Organization complete!"}));
    // Organising is announced by the store; the presenter adds no line of its own.
    EXPECT_TRUE(rig.managerLines.empty());
}

// Pins the texts a user reads, character for character, and the selection rules that go with them.
// The records hold the three kinds of album a track can have: a name, none and the empty text.
TEST(ArtistAlbumManager, RowsAndPreviewCarryTheirExactTexts) {
    OrganizerRig rig;
    rig.startWithNovaAndEcho();
    // Sorted by name: Echo comes first although its track was added last.
    EXPECT_EQ(rig.names(*rig.presenter.artists()),
              (std::vector<QString>{"Echo | 1 track(s)", "Nova | 3 track(s)"}));
    // Each level indents by two spaces. A missing album appears as Unsorted, while the empty album
    // keeps its own line with nothing before the slash and sorts ahead of Live.
    EXPECT_EQ(rig.preview(), (std::vector<QString>{
                                 folderSign + " Audio/ +0",
                                 "  " + folderSign + " Echo/ +4",
                                 "    " + folderSign + " Unsorted/ (secondary) +2",
                                 "  " + folderSign + " Nova/ +4",
                                 "    " + folderSign + " / (secondary) +2",
                                 "    " + folderSign + " Live/ (secondary) +2",
                                 "    " + folderSign + " Unsorted/ (secondary) +2",
                             }));

    QSignalSpy selection(&rig.presenter, &ArtistAlbumManagerPresenter::selectionChanged);
    rig.presenter.selectArtist("Nova");
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(rig.presenter.albumsTitle(), "Albums by Nova");
    // Rows count from 0, and Echo is row 0.
    EXPECT_EQ(rig.presenter.selectedArtistRow(), 1);
    // The counts add up to 4 for Nova's 3 tracks: the one with the empty album has its own row and
    // is counted under Unsorted too.
    EXPECT_EQ(rig.names(*rig.presenter.albums()),
              (std::vector<QString>{" | 1 track(s)", "Live | 1 track(s)", "Unsorted | 2 track(s)"}));
    rig.presenter.selectArtist("Nova");
    EXPECT_EQ(selection.count(), 1) << "the same choice again is no change";

    // An empty artist text is a name of its own, not "none".
    rig.presenter.selectArtist("");
    EXPECT_TRUE(rig.presenter.hasSelectedArtist());
    EXPECT_EQ(rig.presenter.albumsTitle(), "Albums by ");

    rig.presenter.clearSelection();
    EXPECT_FALSE(rig.presenter.hasSelectedArtist());
    EXPECT_EQ(rig.presenter.selectedArtistRow(), -1);
    EXPECT_TRUE(rig.presenter.albums()->rows().empty());
    // No choice gives an empty title, unlike the empty artist name above, which still gives
    // "Albums by ".
    EXPECT_EQ(rig.presenter.albumsTitle(), "");
}

// Separates the two ways a list can follow the store: a changed count is reported for its row
// alone, a changed set of names resets the model.
TEST(ArtistAlbumManager, TheListsFollowTheStoresChanges) {
    OrganizerRig rig;
    rig.startWithNovaAndEcho();
    rig.presenter.selectArtist("Nova");
    QSignalSpy resets(rig.presenter.artists(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(rig.presenter.artists(), &QAbstractItemModel::dataChanged);
    QSignalSpy row(&rig.presenter, &ArtistAlbumManagerPresenter::selectedRowChanged);
    // One more Nova track: the same names, one row's count changes.
    rig.store.addTrack(organizerRecord("Five", "Nova", "Live", "five.wav"));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rig.names(*rig.presenter.artists())[1], "Nova | 4 track(s)");
    // Index 1 is Live, because the album with the empty name holds index 0.
    EXPECT_EQ(rig.names(*rig.presenter.albums())[1], "Live | 2 track(s)");
    // A new artist before Nova: the list is read again and the chosen row moves.
    rig.store.addTrack(organizerRecord("Six", "Kai", std::nullopt, "six.wav"));
    EXPECT_EQ(rig.names(*rig.presenter.artists()),
              (std::vector<QString>{"Echo | 1 track(s)", "Kai | 1 track(s)", "Nova | 4 track(s)"}));
    EXPECT_EQ(rig.presenter.selectedArtistRow(), 2);
    // One signal for two added tracks: the first left Nova at row 1, the second moved it to row 2.
    EXPECT_EQ(row.count(), 1);
}

// Store changes made while the sheet is inactive must cost no reading, and one reading on the way
// back must cover them all.
TEST(ArtistAlbumManager, OffScreenTheListsWaitAndAreReadOnceWhenShown) {
    OrganizerRig rig;
    rig.startWithNovaAndEcho();
    rig.presenter.selectArtist("Nova");
    QSignalSpy active(&rig.presenter, &ArtistAlbumManagerPresenter::activeChanged);
    rig.presenter.setActive(false);
    EXPECT_EQ(active.count(), 1);
    // The spies start after the sheet was hidden, so they count nothing from the setup.
    QSignalSpy resets(rig.presenter.artists(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(rig.presenter.artists(), &QAbstractItemModel::dataChanged);
    QSignalSpy preview(rig.presenter.preview(), &QAbstractItemModel::modelReset);
    for (const char* title : {"Five", "Six", "Seven"})
        rig.store.addTrack(organizerRecord(title, "Nova", "Live", std::string(title) + ".wav"));
    // A new artist changes the set of names, which makes the later reading a reset and not a
    // change of single rows.
    rig.store.addTrack(organizerRecord("Eight", "Kai", std::nullopt, "eight.wav"));
    // Closed: nothing was read again.
    EXPECT_EQ(resets.count() + changed.count() + preview.count(), 0);
    // The old count is expected here, although the store already holds 6 tracks by Nova.
    EXPECT_EQ(rig.names(*rig.presenter.artists())[1], "Nova | 3 track(s)");
    // Shown: read once, as it stands now.
    rig.presenter.setActive(true);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(preview.count(), 1);
    EXPECT_EQ(rig.names(*rig.presenter.artists()),
              (std::vector<QString>{"Echo | 1 track(s)", "Kai | 1 track(s)", "Nova | 6 track(s)"}));
    // One Live track from the start and three added while hidden make 4.
    EXPECT_EQ(rig.names(*rig.presenter.albums())[1], "Live | 4 track(s)");
    EXPECT_EQ(rig.presenter.selectedArtistRow(), 2);
    // Hidden and shown again with no change between: nothing to read.
    rig.presenter.setActive(false);
    rig.presenter.setActive(true);
    // The counts stay at 1, so showing the sheet is no reason to read by itself; a change in
    // between is needed.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(preview.count(), 1);
}

// One typed name with what it should leave on disk and in the log. Only the deepest folder is
// listed; the test works out the parents.
struct ArtistCase {
    const char* typed;
    std::vector<QString> madeUnderData;  // folders there afterwards, relative to Data
    std::string line;                    // "" for no line
};

TEST(ArtistAlbumManager, CreatingAnArtistMakesItsSinglesFolderInsideTheAudioFolderOnly) {
    // The name is used as typed: spaces stay, a single space is a name, and a slash makes nested
    // folders. The empty text does nothing and prints nothing. Names that lead out of Audio are
    // refused with a line, even when they start inside: "a/../../b" enters a, leaves it, and then
    // leaves Audio.
    const std::vector<ArtistCase> cases = {
        {"Nova", {"Audio/Nova/Singles"}, "[LibraryManager] Created artist: Nova"},
        {" Nova ", {"Audio/ Nova /Singles"}, "[LibraryManager] Created artist:  Nova "},
        {" ", {"Audio/ /Singles"}, "[LibraryManager] Created artist:  "},
        {"Day/Night", {"Audio/Day/Night/Singles"}, "[LibraryManager] Created artist: Day/Night"},
        {"", {}, ""},
        {"../x", {}, "[LibraryManager] Not created: ../x"},
        {"a/../../b", {}, "[LibraryManager] Not created: a/../../b"},
        {"../../../escape", {}, "[LibraryManager] Not created: ../../../escape"},
    };
    for (const auto& c : cases) {
        // A new rig for each case, so no folder or printed line carries over to the next.
        OrganizerRig rig;
        rig.start({});
        rig.presenter.setLibrary(&rig.store);
        const QString data = rig.files.baseDirectory();
        // Taken over the whole temporary folder and not just Audio, so a folder made beside Audio
        // would be noticed as well.
        const auto before = organizerTree(rig.tmp.path());
        rig.presenter.newArtistName()->setText(QString::fromUtf8(c.typed));
        rig.presenter.createNewArtist();
        // The field is emptied after a refusal too, not only after a success.
        EXPECT_EQ(rig.presenter.newArtistName()->text(), "") << c.typed;
        auto after = organizerTree(rig.tmp.path());
        std::set<QString> added;
        for (const QString& p : after)
            if (!before.count(p)) added.insert(p);
        std::set<QString> expected;
        for (const QString& m : c.madeUnderData) {
            // The folder and every parent it needed.
            QString p = QDir(rig.tmp.path()).relativeFilePath(data + "/" + m);
            // Climbs from the deepest folder to the first one that was there before. For Nova this
            // collects Nova/Singles and Nova and stops at Audio if that already existed.
            while (!before.count(p) && !p.isEmpty() && p != ".") {
                expected.insert(p);
                p = QFileInfo(p).path();
            }
        }
        EXPECT_EQ(added, expected) << c.typed;
        EXPECT_EQ(rig.managerLines,
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.typed;
        EXPECT_TRUE(rig.presenter.artists()->rows().empty()) << "no track names it";
        // Only the Audio line: the preview is built from the tracks' records, so a new folder on
        // disk does not appear in it.
        EXPECT_EQ(rig.presenter.preview()->lines().size(), 1u);
    }
}

TEST(ArtistAlbumManager, TheSameArtistOrAlbumTwiceSucceedsQuietlyAndKeepsTheFolder) {
    OrganizerRig rig;
    rig.startWithNovaAndEcho();
    rig.presenter.newArtistName()->setText("Nova");
    rig.presenter.createNewArtist();
    // A file put in between the two calls shows whether the second one replaces the folder or
    // leaves it alone.
    library_files_rig::writeText(rig.at("Nova/Singles/keep.txt"), "mine");
    rig.presenter.newArtistName()->setText("Nova");
    rig.presenter.createNewArtist();
    rig.presenter.newAlbumName()->setText("Live");
    rig.presenter.createNewAlbum("Nova");
    // The name has to be set again, because each create empties the field.
    rig.presenter.newAlbumName()->setText("Live");
    rig.presenter.createNewAlbum("Nova");
    EXPECT_EQ(library_files_rig::readAll(rig.at("Nova/Singles/keep.txt")), "mine");
    // An existing folder counts as created: the second call prints the same line as the first,
    // with no word of a failure.
    EXPECT_EQ(rig.managerLines, (std::vector<std::string>{
                                    "[LibraryManager] Created artist: Nova",
                                    "[LibraryManager] Created artist: Nova",
                                    "[LibraryManager] Created album: Live for Nova",
                                    "[LibraryManager] Created album: Live for Nova"}));
}

// An album makes its own folder and the artist's if that is missing. Unlike a new artist it makes
// no Singles folder.
TEST(ArtistAlbumManager, AnAlbumOfTheChosenArtistIsThatOneFolderAndNothingElse) {
    OrganizerRig rig;
    rig.startWithNovaAndEcho();
    rig.presenter.selectArtist("Nova");
    const auto before = organizerTree(rig.tmp.path());
    // Opening the form fixes its artist. The save goes by that one and not by the selection at the
    // time.
    rig.presenter.setShowNewAlbumSheet(true);
    EXPECT_EQ(rig.presenter.albumSheetArtist(), "Nova");
    // The form keeps its artist even if the choice moves meanwhile.
    rig.presenter.selectArtist("Echo");
    rig.presenter.newAlbumName()->setText("Live");
    rig.presenter.saveNewAlbum();
    EXPECT_FALSE(rig.presenter.showNewAlbumSheet());
    EXPECT_EQ(rig.presenter.newAlbumName()->text(), "");
    std::set<QString> added;
    for (const QString& p : organizerTree(rig.tmp.path()))
        if (!before.count(p)) added.insert(p);
    const QString rel = QDir(rig.tmp.path()).relativeFilePath(rig.audio());
    // Nova itself is new on disk as well: the records name the artist, but no folder had been made
    // for it.
    EXPECT_EQ(added, (std::set<QString>{rel + "/Nova", rel + "/Nova/Live"}));
    EXPECT_EQ(rig.managerLines,
              std::vector<std::string>{"[LibraryManager] Created album: Live for Nova"});
    EXPECT_EQ(rig.names(*rig.presenter.albums()), std::vector<QString>{"Unsorted | 1 track(s)"})
        << "Echo's albums, unchanged";
}

TEST(ArtistAlbumManager, AnAlbumNameThatClimbsOutOfTheAudioFolderMakesNothingThere) {
    // The limit is the audio folder, not the artist's. Starting in Audio/Nova, "../x" ends at
    // Audio/x and is allowed, while "../../x" leaves Audio and is refused. Likewise "a/../../b"
    // ends at Audio/b, and one more step up ends outside.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"../../x", false}, {"a/../../../b", false}, {"../x", true}, {"a/../../b", true}};
    for (const auto& [typed, inside] : cases) {
        OrganizerRig rig;
        rig.startWithNovaAndEcho();
        const auto before = organizerTree(rig.tmp.path());
        rig.presenter.newAlbumName()->setText(typed);
        rig.presenter.createNewAlbum("Nova");
        std::set<QString> added;
        for (const QString& p : organizerTree(rig.tmp.path()))
            if (!before.count(p)) added.insert(p);
        const QString rel = QDir(rig.tmp.path()).relativeFilePath(rig.audio());
        // The slash after the folder's path matters: without it a sibling whose name merely begins
        // like the audio folder's would pass.
        for (const QString& p : added)
            EXPECT_TRUE(p.startsWith(rel + "/")) << typed << ": " << p.toStdString();
        EXPECT_EQ(added.empty(), !inside) << typed;
        // The line repeats the name as typed, with its dots, not the path it leads to.
        EXPECT_EQ(rig.managerLines.at(0),
                  std::string(inside ? "[LibraryManager] Created album: "
                                     : "[LibraryManager] Not created: ") +
                      typed + " for Nova");
    }
}

// Two ways to make no folder, told apart by their lines: "Failed to create" with a reason when the
// disk says no, "Not created" when the place itself is refused.
TEST(ArtistAlbumManager, AFileInTheWayOrALinkOutsideMakesNoFolderAndNoCreatedLine) {
    {
        OrganizerRig rig;
        rig.start({});
        rig.presenter.setLibrary(&rig.store);
        library_files_rig::writeText(rig.at("Nova"), "a plain file");
        rig.presenter.newArtistName()->setText("Nova");
        rig.presenter.createNewArtist();
        // An assertion that ends the test, since the next checks read element 0.
        ASSERT_EQ(rig.managerLines.size(), 1u);
        EXPECT_TRUE(rig.managerLines[0].starts_with("[LibraryManager] Failed to create artist: Nova: "))
            << rig.managerLines[0];
        // Only the presence of a reason is checked, not its wording.
        EXPECT_GT(rig.managerLines[0].size(), std::string("[LibraryManager] Failed to create artist: Nova: ").size())
            << "with its reason";
        // The file in the way must survive the attempt.
        EXPECT_TRUE(QFileInfo(rig.at("Nova")).isFile());
        EXPECT_EQ(rig.presenter.newArtistName()->text(), "");

        // The same for an album: the file has the album's name inside the artist's folder.
        library_files_rig::writeText(rig.at("Echo/Live"), "a plain file");
        rig.presenter.newAlbumName()->setText("Live");
        rig.presenter.createNewAlbum("Echo");
        ASSERT_EQ(rig.managerLines.size(), 2u);
        EXPECT_TRUE(
            rig.managerLines[1].starts_with("[LibraryManager] Failed to create album: Live for Echo: "))
            << rig.managerLines[1];
    }
    {
        OrganizerRig rig;
        rig.start({});
        rig.presenter.setLibrary(&rig.store);
        const QString outside = rig.tmp.path() + "/outside";
        ASSERT_TRUE(QDir().mkpath(outside));
        // The name "Out" has no dots in it, so the refusal has to come from where the link leads
        // and not from the text.
        ASSERT_TRUE(QFile::link(outside, rig.at("Out")));
        rig.presenter.newArtistName()->setText("Out");
        rig.presenter.createNewArtist();
        EXPECT_TRUE(QDir(outside).isEmpty()) << "nothing made through the link";
        EXPECT_EQ(rig.managerLines, std::vector<std::string>{"[LibraryManager] Not created: Out"});
    }
}

// Save and cancel both close the form and empty its field; the difference is on the disk and in
// the log.
TEST(ArtistAlbumManager, TheFormsCreateOnSaveAndForgetTheNameOnCancel) {
    OrganizerRig rig;
    rig.startWithNovaAndEcho();
    rig.presenter.setShowNewArtistSheet(true);
    rig.presenter.newArtistName()->setText("Kai");
    rig.presenter.cancelNewArtist();
    EXPECT_FALSE(rig.presenter.showNewArtistSheet());
    EXPECT_EQ(rig.presenter.newArtistName()->text(), "");
    EXPECT_FALSE(rig.isDir("Kai"));
    EXPECT_TRUE(rig.managerLines.empty());

    // Opened again after the cancel, with the same name, to show that the cancel leaves nothing
    // behind that hinders a later save.
    rig.presenter.setShowNewArtistSheet(true);
    rig.presenter.newArtistName()->setText("Kai");
    rig.presenter.saveNewArtist();
    EXPECT_FALSE(rig.presenter.showNewArtistSheet());
    EXPECT_TRUE(rig.isDir("Kai/Singles"));
    EXPECT_EQ(rig.presenter.newArtistName()->text(), "") << "the next form starts empty";

    rig.presenter.selectArtist("Nova");
    rig.presenter.setShowNewAlbumSheet(true);
    rig.presenter.newAlbumName()->setText("Tour");
    rig.presenter.cancelNewAlbum();
    EXPECT_FALSE(rig.presenter.showNewAlbumSheet());
    EXPECT_EQ(rig.presenter.newAlbumName()->text(), "");
    EXPECT_FALSE(rig.isDir("Nova/Tour"));
    // A save with no name closes the form and makes nothing.
    rig.presenter.setShowNewAlbumSheet(true);
    // The field is empty here because the cancel above cleared it; no name is typed in between.
    rig.presenter.saveNewAlbum();
    EXPECT_FALSE(rig.presenter.showNewAlbumSheet());
    // Not even the artist's folder exists, so neither the cancelled form nor the empty save got as
    // far as the disk.
    EXPECT_FALSE(rig.isDir("Nova"));
    EXPECT_EQ(rig.managerLines, std::vector<std::string>{"[LibraryManager] Created artist: Kai"});
}

// Goes through the real move from start to end, with audio files on disk for one track with an
// album and one without.
TEST(ArtistAlbumManager, OrganisingMovesTheFilesAndShowInFilesOpensTheAudioFolder) {
    OrganizerRig rig;
    library_files_rig::makeAudio(rig.at("one.wav"));
    library_files_rig::makeAudio(rig.at("four.wav"));
    rig.startWithNovaAndEcho();
    rig.presenter.organizeAllFiles();
    // The files move on the store's worker.
    ASSERT_TRUE(library_files_rig::spinUntil([&] { return !rig.store.fileWork().running; }));
    // Delivers whatever the worker's end has still left in the event queue.
    QCoreApplication::processEvents();
    // The file takes its name from the track's title: one.wav becomes One.wav in the folder of its
    // artist and album.
    EXPECT_TRUE(QFileInfo::exists(rig.at("Nova/Live/One.wav")));
    // A track without an album is filed under Singles on disk, while the lists show it under
    // Unsorted.
    EXPECT_TRUE(QFileInfo::exists(rig.at("Echo/Singles/Four.wav")));
    // The lists come from the records, which kept their names.
    EXPECT_EQ(rig.names(*rig.presenter.artists()),
              (std::vector<QString>{"Echo | 1 track(s)", "Nova | 3 track(s)"}));

    rig.presenter.showInFiles();
    // Exactly one URL, and it must exist before element 0 is read.
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0], QUrl::fromLocalFile(rig.audio()));
    EXPECT_TRUE(rig.opened[0].isLocalFile());
}

}  // namespace
}  // namespace velkor::library::view
