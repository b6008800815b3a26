// The Library tab's seventeen commands, the menu's posted on the real
// notification centre and the rows' sent by the tab's own column browser, to
// a presenter over the real library store (a data folder of its
// own, sox-made files in artist and album folders, the library file read back
// from disk), the bridge over the back-end double, the publisher stand-in and
// the coordinator; then the content frame's count line and keys.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <functional>

#include "browser_rig.hpp"
#include "velkor/library_browser/column_browser.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/library/track_json.hpp"

using namespace browser_rig;
using publisher::AuthContext;
using publisher::CatalogueLoadState;
using publisher::CatalogueTrack;

namespace {

// Goes out on the shared centre with no tab named, so each presenter that listens there gets it.
// Tests that want one particular tab to act go through sendTo with a row command instead.
void post(const char* name, const QVariantMap& info = {}) {
    foundation::NotificationCenter::shared().post(QString::fromLatin1(name), info);
}

// A command as it reaches `tab`: the rows' from the tab's own column
// browser, the menu's four on the default centre.
void sendTo(LibraryViewPresenter& tab, const char* name, const QVariantMap& info = {}) {
    // The name alone picks the road. The last branch takes whatever the first three do not list,
    // so a misspelt or new name goes out as a track command and shows up as a command that did
    // nothing.
    const QString n = QString::fromLatin1(name);
    if (n == "ShowNewArtist" || n == "ShowNewAlbum" || n == "ImportAudioToLibrary" ||
        n == "FocusLibrarySearch") {
        // `tab` plays no part here: the post reaches the other open tabs as well.
        post(name, info);
    } else if (n == "RenameArtist" || n == "DeleteArtist" || n == "SetArtistPhoto") {
        // A column browser made for this one send and gone when the block ends. Tests read the
        // outcome straight after sendTo returns, for instance the queue after StageForPublish, so
        // the handler has to run inside the emit, while the browser still lives.
        velkor::library_browser::ColumnBrowserPresenter columns;
        columns.setBrowser(&tab);
        emit columns.artistCommand(n, info);
    } else if (n == "RenameAlbum" || n == "DeleteAlbum" || n == "SetAlbumArtwork") {
        velkor::library_browser::ColumnBrowserPresenter columns;
        columns.setBrowser(&tab);
        emit columns.albumCommand(n, info);
    } else {
        velkor::library_browser::ColumnBrowserPresenter columns;
        columns.setBrowser(&tab);
        emit columns.trackCommand(n, info);
    }
}

// Everything a command could change, taken whole.
struct TabSnapshot {
    // The members are values, not references, so a snapshot keeps the state of its moment while
    // the stores go on changing. That is what makes a before and after comparison mean anything.
    std::vector<Track> tracks;
    std::map<std::string, library::ArtistMetadata> artists;
    std::map<std::string, library::AlbumMetadata> albums;
    std::vector<publisher::PublishCandidate> queue;
    std::vector<CatalogueTrack> catalogue;
    CatalogueLoadState catalogueState;
    int tab = 0;
    // Compared by position, so the order matters only in that snapshot() fills it the same way
    // each time; a new flag can go anywhere in that list.
    std::vector<bool> flags;
    std::vector<QString> texts;
    std::optional<std::string> artistToEdit, artistToDelete;
    std::optional<LibraryViewPresenter::AlbumRef> albumToEdit, albumToDelete;
    std::optional<QUuid> analyzing;
    // Only the number of requests is kept, which is enough to notice that a command sent
    // something, though not what it sent.
    std::size_t requests = 0;
    std::size_t logLines = 0;
    // The defaulted comparison takes in each member, so a field added here is compared at once,
    // provided its type has an == of its own. A field that snapshot() does not fill compares equal
    // and checks nothing.
    bool operator==(const TabSnapshot&) const = default;
};

// `log` has to be the one that was listening before the command went out, and the same one for
// both snapshots, or the line counts cannot be compared.
TabSnapshot snapshot(BridgeRig& n, const BrowserLog& log) {
    BrowserRig& r = *n.rig;
    const LibraryViewPresenter& p = r.p;
    TabSnapshot s;
    s.tracks = r.store.tracks();
    s.artists = r.store.artistMetadata();
    s.albums = r.store.albumMetadata();
    s.queue = r.publisher.candidates();
    s.catalogue = r.publisher.catalogueTracks();
    s.catalogueState = r.publisher.catalogueState();
    s.tab = r.coordinator.selectedTab();
    // Sheets, confirmations, search focus and the import panel, read as plain booleans. A command
    // that opens something new needs its flag here, or a bad payload that opens it would go
    // unnoticed.
    s.flags = {p.artistAlbumSheets()->showNewArtist(),
               p.artistAlbumSheets()->showNewAlbum(),
               p.header()->isSearchFocused(),
               p.artistAlbumSheets()->showEditArtist(),
               p.artistAlbumSheets()->showEditAlbum(),
               p.artistAlbumSheets()->showDeleteArtistConfirmation(),
               p.artistAlbumSheets()->showDeleteAlbumConfirmation(),
               p.detailSheet()->showEditSheet(),
               p.trackMoveSheets()->showBatchDeleteConfirmation(),
               r.p.dialogs()->importChooser()->asking()};
    s.texts = {p.artistAlbumSheets()->editedArtistName(), p.artistAlbumSheets()->editedAlbumName()};
    s.artistToEdit = p.artistAlbumSheets()->artistToEdit();
    s.artistToDelete = p.artistAlbumSheets()->artistToDelete();
    s.albumToEdit = p.artistAlbumSheets()->albumToEdit();
    s.albumToDelete = p.artistAlbumSheets()->albumToDelete();
    s.analyzing = p.analyzingTrackId();
    s.requests = n.fake.input().size();
    s.logLines = log.lines().size();
    return s;
}

// A few turns of the event loop: what a handler starts begins within them.
void turn_loop() {
    // A fixed number of turns rather than a wait, because callers use it where nothing should
    // happen and there is no condition to wait for. Where a result is expected the tests wait on
    // the result itself.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool has_line(const BrowserLog& log, const std::string& line) {
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One scenario line for the back-end double: the two raw strings join without a break, and the
// newline comes from the ordinary string after them. It has to end in that newline, since tests
// append further lines. The 128 and "F minor" are what they look for in the stored track and the
// log.
const char* const kAnalysisAnswer =
    R"(on analyze_audio_file result {"parameters":{"caption":"warm pads","duration":215,)"
    R"("bpm":128,"key":"F minor","lyrics":"la la la"}})"
    "\n";

// Two songs by Nova on the album "Blue", their files in its folder, and a
// picture to set as artwork.
struct CommandSongs {
    Track a = song("Night Drive", "Nova", "Blue");
    // The second song is there for the commands that need a published track after the first has
    // been unpublished, and it shares artist and album so both names stand for more than one file.
    Track b = song("Day Drive", "Nova", "Blue");
    QString picture;

    // The files are made before the tracks are handed to the store, so the library does not hold a
    // track whose audio is missing.
    explicit CommandSongs(BrowserRig& r) {
        a.audioFileName = "Nova/Blue/Night Drive.wav";
        b.audioFileName = "Nova/Blue/Day Drive.wav";
        r.makeAudio(a.audioFileName);
        r.makeAudio(b.audioFileName);
        r.setTracks({a, b});
        picture = r.audio.tmp.path() + "/cover.png";
        QImage img(4, 4, QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so it is filled before it is saved.
        img.fill(Qt::red);
        // EXPECT and not ASSERT: a fatal assertion returns from its function, which GoogleTest
        // does not allow in a constructor.
        EXPECT_TRUE(img.save(picture));
    }
};

// The library file as written (no save forced).
std::vector<Track> tracks_on_disk(BrowserRig& r) {
    // This waits for saves but asks for none. A change whose save is delayed needs the clock moved
    // on first, as the drop test does with its one second.
    r.store.waitForSaves();
    QFile f(r.audio.files.libraryURL());
    // The non-fatal form again, since ASSERT needs a function returning void. A file that cannot
    // be opened reads as empty text and fails at the decode below.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    auto read = library::decodeLibrary(f.readAll().toStdString());
    EXPECT_TRUE(read.has_value());
    // A failed decode gives an empty list, so a caller's check of the size fails cleanly instead
    // of reading through a missing value.
    return read ? read->values : std::vector<Track>{};
}

}  // namespace

// One rig serves all the rows, so the table's order is part of the test: each row starts from what
// the rows above left. The renames and deletes only open sheets, so Nova and her songs are still
// there for later rows; unpublishing song a makes it a bad payload for the update; the two moves
// undo one another's artist.
TEST(LibraryTabCommands, EveryNameActsOnItsPayloadAndABadPayloadChangesNothing) {
    BridgeRig n(std::string(kAnalysisAnswer) +
                "on update_published_track result {\"ok\":true}\n");
    BrowserRig& r = *n.rig;
    CommandSongs songs(r);
    // Needed by the update row: signed out, that command sends nothing.
    r.publisher.signInForTesting({"kc-1", "tok-1"});
    // Each entry is tied to its song by the text of the song's id. Two of them, because the
    // unpublish row uses up the first and the update row needs one left.
    r.publisher.setCatalogueForTesting({{.trackId = "site-a", .studioTrackId = publisher::studioTrackIdText(songs.a.id)},
                                        {.trackId = "site-b", .studioTrackId = publisher::studioTrackIdText(songs.b.id)}});
    // The StageForPublish row is judged by the switch to the Publisher tab, so the test must start
    // on another one.
    r.coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    BrowserLog log;
    const QUuid a = songs.a.id;
    // The commands differ in the form of id they take: publish, stage, unpublish, update and
    // analyze want a QUuid, the two moves want its text. Each form therefore serves as the wrong
    // type for the other group.
    const QString aText = r.idOf(songs.a);
    const QUrl pictureURL = QUrl::fromLocalFile(songs.picture);
    // Well formed and of the right type, but no track has it, so it gets past the type checks and
    // tests the lookup.
    const QUuid nobody = QUuid::createUuid();

    struct Case {
        const char* name;
        QVariantMap valid;
        // Sent before the valid payload, while the command still has something left to do;
        // afterwards a wrongly accepted payload could go unseen because the state was already as
        // asked.
        std::vector<QVariantMap> bad;  // missing keys, wrong types, no such track
        // Must be false before the valid payload and become true after it. It is polled, so it
        // reads the stores afresh on each call and changes nothing.
        std::function<bool()> acted;
    };
    // The lambdas hold references to the rig and the songs and run later, in the loop, so they see
    // the state of that moment and not the one in which the table was built.
    const std::vector<Case> table{
        {"ShowNewArtist", {}, {}, [&] { return r.p.artistAlbumSheets()->showNewArtist(); }},
        {"ShowNewAlbum", {}, {}, [&] { return r.p.artistAlbumSheets()->showNewAlbum(); }},
        {"ImportAudioToLibrary", {}, {}, [&] { return r.p.dialogs()->importChooser()->asking(); }},
        {"FocusLibrarySearch", {}, {}, [&] { return r.p.header()->isSearchFocused(); }},
        {"SetArtistPhoto",
         {{"artist", "Nova"}, {"url", pictureURL}},
         {{{"url", pictureURL}},
          {{"artist", pictureURL}, {"url", pictureURL}},
          {{"artist", 7}, {"url", pictureURL}}},
         [&] {
             // contains() comes first because at() throws on a missing key, and before the command
             // Nova may have no metadata entry. A payload without "url" is not among the bad ones:
             // it is a valid way to clear the picture, checked at the end.
             const auto& m = r.store.artistMetadata();
             return m.contains("Nova") && m.at("Nova").photoFileName.has_value();
         }},
        {"SetAlbumArtwork",
         {{"artist", "Nova"}, {"album", "Blue"}, {"url", pictureURL}},
         {{{"artist", "Nova"}, {"url", pictureURL}},
          {{"album", "Blue"}, {"url", pictureURL}},
          {{"artist", "Nova"}, {"album", 3}, {"url", pictureURL}}},
         [&] {
             const auto& m = r.store.albumMetadata();
             // Album metadata is kept under a key built from artist and album together, so an
             // album title alone cannot find it.
             const std::string key = library::LibraryStore::albumKey("Nova", "Blue");
             return m.contains(key) && m.at(key).artworkFileName.has_value();
         }},
        {"RenameArtist",
         {{"artist", "Nova"}},
         {{}, {{"artist", QUuid::createUuid()}}},
         [&] {
             // The sheet opens with the current name already in its field. Nothing is renamed yet,
             // which the rows below depend on.
             return r.p.artistAlbumSheets()->showEditArtist() &&
                    r.p.artistAlbumSheets()->artistToEdit() == "Nova" &&
                    r.p.artistAlbumSheets()->editedArtistName() == "Nova";
         }},
        {"DeleteArtist",
         {{"artist", "Nova"}},
         {{}, {{"artist", QByteArray("Nova")}}},
         [&] {
             // QVariant would turn the QByteArray payload above into the string "Nova" if asked
             // for one, and the confirmation would open. That row holds only if the handler looks
             // at the stored type and does not convert.
             return r.p.artistAlbumSheets()->showDeleteArtistConfirmation() &&
                    r.p.artistAlbumSheets()->artistToDelete() == "Nova";
         }},
        {"RenameAlbum",
         {{"artist", "Nova"}, {"album", "Blue"}},
         {{{"artist", "Nova"}}, {{"album", "Blue"}}, {{"artist", 1}, {"album", "Blue"}}},
         [&] {
             // Both halves of the reference are compared, since an album is known by its artist as
             // well as its title.
             return r.p.artistAlbumSheets()->showEditAlbum() &&
                    r.p.artistAlbumSheets()->editedAlbumName() == "Blue" &&
                    r.p.artistAlbumSheets()->albumToEdit() ==
                        LibraryViewPresenter::AlbumRef{"Nova", "Blue"};
         }},
        {"DeleteAlbum",
         {{"artist", "Nova"}, {"album", "Blue"}},
         {{{"artist", "Nova"}}, {{"artist", "Nova"}, {"album", QUrl("Blue")}}},
         [&] {
             // Asks and removes nothing, so the songs on "Blue" remain for the publish rows that
             // follow.
             return r.p.artistAlbumSheets()->showDeleteAlbumConfirmation() &&
                    r.p.artistAlbumSheets()->albumToDelete() ==
                        LibraryViewPresenter::AlbumRef{"Nova", "Blue"};
         }},
        {"PublishTrack",
         {{"trackId", a}},
         {{}, {{"trackId", aText}}, {{"trackId", nobody}}},
         // The pipeline ran on the queued candidate (the double converts nothing).
         [&] {
             // The size is checked before element 0 is read, as the queue is empty until the
             // command arrives. Waiting for the final Failed status, and not just for the entry,
             // also keeps the pipeline from changing the queue between two snapshots of a later
             // row.
             return r.publisher.candidates().size() == 1 &&
                    std::holds_alternative<publisher::PublishStatus::Failed>(
                        r.publisher.candidates()[0].status.value);
         }},
        {"StageForPublish",
         {{"trackId", a}},
         {{}, {{"trackId", aText}}, {{"trackId", nobody}}},
         [&] { return r.coordinator.selectedTab() == int(velkor::foundation::AppTab::Publisher); }},
        {"UnpublishTrack",
         {{"trackId", a}},
         {{}, {{"trackId", aText}}, {{"trackId", nobody}}},
         [&] { return !r.publisher.catalogueTrackForLibraryTrack(a); }},
        {"UpdatePublishedTrack",
         {{"trackId", songs.b.id}},
         {{},
          {{"trackId", r.idOf(songs.b)}},
          {{"trackId", nobody}},
          // The track exists, its catalogue entry is gone (unpublished above).
          {{"trackId", a}}},
         // The update sent, then the catalogue fetched again (the double's answer holds none).
         [&] { return r.publisher.catalogueState().kind == CatalogueLoadState::Kind::failed; }},
        {"MoveTrackToArtist",
         {{"trackId", aText}, {"artist", "Kai Lumen"}},
         {{{"artist", "Kai Lumen"}},
          {{"trackId", a}, {"artist", "Kai Lumen"}},
          {{"trackId", "not-a-uuid"}, {"artist", "Kai Lumen"}},
          {{"trackId", aText}},
          {{"trackId", aText}, {"artist", 4}},
          {{"trackId", nobody.toString()}, {"artist", "Kai Lumen"}}},
         [&] {
             // A move to an artist drops the album, as the old one belonged to Nova. The lookup
             // result is tested first because it is empty when no track has the id.
             const auto t = r.stored(a);
             return t && t->artist == "Kai Lumen" && !t->album;
         }},
        {"MoveTrackToAlbum",
         {{"trackId", aText}, {"artist", "Nova"}, {"album", "Red"}},
         {{{"trackId", aText}, {"artist", "Nova"}},
          {{"trackId", aText}, {"album", "Red"}},
          {{"trackId", a}, {"artist", "Nova"}, {"album", "Red"}},
          {{"trackId", "{123}"}, {"artist", "Nova"}, {"album", "Red"}},
          {{"trackId", aText}, {"artist", "Nova"}, {"album", QStringList{"Red"}}}},
         [&] {
             // Starts from the row above: the song is now Kai Lumen's with no album, and this
             // takes it back to Nova on "Red". Among the bad ids, "{123}" has the braces of a uuid
             // but does not parse as one.
             const auto t = r.stored(a);
             return t && t->artist == "Nova" && t->album == "Red";
         }},
        {"AnalyzeWithEngineer",
         {{"trackId", a}},
         {{}, {{"trackId", aText}}, {{"trackId", nobody}}},
         [&] { return r.stored(a) && r.stored(a)->bpm == 128.0; }},
    };
    // Guards the count of commands: a row lost in an edit fails here instead of silently leaving a
    // command untested.
    ASSERT_EQ(table.size(), 17u);
    for (const Case& c : table) {
        for (std::size_t i = 0; i < c.bad.size(); ++i) {
            // Taken anew for each payload, so a failure names the payload that caused it and does
            // not spill over to the next.
            const TabSnapshot before = snapshot(n, log);
            sendTo(r.p, c.name, c.bad[i]);
            // Work a handler starts through the event loop would show up only after a few turns,
            // so they come before the second snapshot.
            turn_loop();
            EXPECT_TRUE(snapshot(n, log) == before) << c.name << ": bad payload " << i;
        }
        const TabSnapshot before = snapshot(n, log);
        // Without this a row whose condition already held would pass though its command did
        // nothing. It is also what catches rows put in an order that does not work.
        EXPECT_FALSE(c.acted()) << c.name << ": already so before it was posted";
        sendTo(r.p, c.name, c.valid);
        EXPECT_TRUE(bt::wait_until(c.acted, 30000)) << c.name;
        // Checks the snapshot as much as the command: if a valid payload left it equal, it would
        // not cover what this command changes, and the bad payload checks of this row would prove
        // nothing.
        EXPECT_FALSE(snapshot(n, log) == before) << c.name;
    }
    // The back end heard one publish, one unpublish, one update with its reload and one
    // analysis: no bad payload sent anything.
    ASSERT_TRUE(bt::wait_until([&] { return !r.p.analyzingTrackId(); }));
    // 1 for the publish, which stops when its conversion fails, 1 for the unpublish, 2 for the
    // update and its reload, 1 for the analysis: 5. The order below is the order of the table's
    // rows.
    EXPECT_EQ(n.fake.input().size(), 5u);
    EXPECT_EQ(n.method(0), "convert_audio_for_publish");
    EXPECT_EQ(n.method(1), "unpublish_track");
    EXPECT_EQ(n.method(2), "update_published_track");
    EXPECT_EQ(n.method(3), "fetch_catalogue");
    EXPECT_EQ(n.method(4), "analyze_audio_file");

    // A "url" that is no URL clears the picture.
    sendTo(r.p, "SetArtistPhoto", {{"artist", "Nova"}, {"url", songs.picture}});
    // at() throws if the entry is gone, so this also requires that clearing the picture leaves the
    // artist's metadata entry in place.
    EXPECT_FALSE(r.store.artistMetadata().at("Nova").photoFileName);
    // The other way to clear: here "url" is left out altogether, where the artist's was a plain
    // string.
    sendTo(r.p, "SetAlbumArtwork", {{"artist", "Nova"}, {"album", "Blue"}});
    EXPECT_FALSE(r.store.albumMetadata()
                     .at(library::LibraryStore::albumKey("Nova", "Blue"))
                     .artworkFileName);
}

TEST(LibraryTabCommands, PublishingAQueuedTrackKeepsOneEntryAndPublishesTheQueuedCandidate) {
    // Answers for the whole pipeline in the order it runs: conversion, fingerprint, publish, then
    // the catalogue reload. An unavailable fingerprint does not stop the publish.
    BridgeRig n(
        R"(on convert_audio_for_publish result {"flac_path":"/c/a.flac","m4a_path":"/c/a.m4a","m4a_low_path":"/c/l.m4a","source_size_mb":1,"flac_size_mb":1,"m4a_size_mb":1,"m4a_low_size_mb":1})"
        "\n"
        R"(on compute_fingerprint result {"available":false})"
        "\n"
        R"(on publish_track result {"track_id":"t-1","track_slug":"night-drive","url":"https://site/t/night-drive"})"
        "\n"
        R"(on fetch_catalogue result {"data":{"tracks":[],"total":0}})"
        "\n");
    BrowserRig& r = *n.rig;
    Track t = song("Night Drive", "Nova");
    t.audioFileName = "Night Drive.wav";
    r.makeAudio(t.audioFileName);
    r.setTracks({t});
    r.publisher.signInForTesting({"kc-1", "tok"});
    sendTo(r.p, "StageForPublish", {{"trackId", t.id}});
    // Checked with no wait between: staging queues the candidate before the command returns.
    ASSERT_EQ(r.publisher.candidates().size(), 1u);
    EXPECT_EQ(r.coordinator.selectedTab(), int(velkor::foundation::AppTab::Publisher));
    // Edited after staging: the queued candidate, as it was staged, is what goes out.
    Track edited = t;
    edited.title = "Night Drive (Radio Edit)";
    // Changes the library's track and not the queued candidate, which took its values when it was
    // staged.
    r.store.updateTrack(edited);
    r.coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    sendTo(r.p, "PublishTrack", {{"trackId", t.id}});
    // The reload follows a publish that succeeded, so once it has been asked for the upload is
    // over and the status below can be read without a further wait.
    ASSERT_TRUE(bt::wait_until([&] { return n.requestsOf("fetch_catalogue") == 1; }));
    ASSERT_EQ(r.publisher.candidates().size(), 1u) << "already queued: one entry";
    EXPECT_EQ(r.publisher.candidates()[0].title, "Night Drive");
    EXPECT_TRUE(std::holds_alternative<publisher::PublishStatus::Published>(
        r.publisher.candidates()[0].status.value));
    ASSERT_EQ(n.requestsOf("publish_track"), 1u);
    nlohmann::json sent;
    // Other requests come before the publish, so it is found by name. The count asserted above
    // makes the match the only one.
    for (std::size_t i = 0; i < n.fake.input().size(); ++i)
        if (n.method(i) == "publish_track") sent = n.params(i);
    EXPECT_EQ(sent.value("title", ""), "Night Drive");
    // The same id text by which a catalogue entry is later matched to its library track.
    EXPECT_EQ(sent.value("studio_track_id", ""), publisher::studioTrackIdText(t.id));
    EXPECT_EQ(r.coordinator.selectedTab(), int(velkor::foundation::AppTab::Library))
        << "publishing does not switch tabs";
    // Staging again, already queued: still to the Publisher tab, still one entry.
    sendTo(r.p, "StageForPublish", {{"trackId", t.id}});
    EXPECT_EQ(r.coordinator.selectedTab(), int(velkor::foundation::AppTab::Publisher));
    EXPECT_EQ(r.publisher.candidates().size(), 1u);
    // Proving that nothing was sent needs an end point. The probe goes down the same channel, so a
    // request sent by the staging would have arrived ahead of it, and once it is answered the
    // counts can be trusted.
    auto probe = n.vm->call("probe", std::nullopt, 10);
    bt::wait_for(probe);
    EXPECT_EQ(n.requestsOf("publish_track"), 1u) << "staging publishes nothing";
}

TEST(LibraryTabCommands, PublishingATrackWhoseUploadIsUnderWaySendsItOnce) {
    // With "hold" the answer to publish_track is kept back until __release, which leaves the
    // upload under way for as long as the test needs.
    BridgeRig n(
        R"(on convert_audio_for_publish result {"flac_path":"/c/a.flac","m4a_path":"/c/a.m4a","m4a_low_path":"/c/l.m4a","source_size_mb":1,"flac_size_mb":1,"m4a_size_mb":1,"m4a_low_size_mb":1})"
        "\n"
        R"(on compute_fingerprint result {"available":false})"
        "\n"
        "on publish_track hold\n"
        R"(on publish_track result {"track_id":"t-1","track_slug":"night-drive","url":"https://site/t/night-drive"})"
        "\n"
        R"(on fetch_catalogue result {"data":{"tracks":[],"total":0}})"
        "\n");
    BrowserRig& r = *n.rig;
    Track t = song("Night Drive", "Nova");
    r.setTracks({t});
    r.publisher.signInForTesting({"kc-1", "tok"});
    sendTo(r.p, "PublishTrack", {{"trackId", t.id}});
    ASSERT_TRUE(bt::wait_until([&] { return n.requestsOf("publish_track") == 1; }));
    // Taken in mid-upload, status included, so the comparison further down also fails if the
    // second command restarts or resets the entry.
    const auto queued = r.publisher.candidates();
    sendTo(r.p, "PublishTrack", {{"trackId", t.id}});
    auto probe = n.vm->call("probe", std::nullopt, 10);
    bt::wait_for(probe);
    turn_loop();
    // Conversion is the first step of a publish, so a second run would show up here even while the
    // upload itself is held.
    EXPECT_EQ(n.requestsOf("convert_audio_for_publish"), 1u);
    EXPECT_EQ(r.publisher.candidates(), queued) << "the upload under way goes on alone";
    (void)n.vm->call("__release", std::nullopt, 10);
    // The held answer is now out. The counts after it show that the second command was not merely
    // postponed until the first had ended.
    ASSERT_TRUE(bt::wait_until([&] { return n.requestsOf("fetch_catalogue") == 1; }));
    EXPECT_EQ(n.requestsOf("publish_track"), 1u);
    EXPECT_EQ(n.requestsOf("convert_audio_for_publish"), 1u);
    EXPECT_TRUE(std::holds_alternative<publisher::PublishStatus::Published>(
        r.publisher.candidates()[0].status.value));
}

TEST(LibraryTabCommands, AnUpdateSendsStringsAndLeavesOutOnlyWhatIsAbsent) {
    struct Case {
        const char* name;
        std::function<void(Track&)> shape;
        std::string token;
        // Compared as a whole object, so a key too many fails as surely as a missing or a wrong
        // one.
        nlohmann::json sent;
    };
    // Tempo goes out as text of a whole number: 120.7 becomes "120", cut and not rounded. 1e300
    // fits no 64-bit integer, and converting such a double directly is undefined in C++, so it has
    // to be limited first and goes out as 9223372036854775807. NaN has no nearest integer, and the
    // key is dropped.
    const std::vector<Case> table{
        {"tempo truncated, empty genre sent, empty token left out",
         [](Track& t) {
             t.bpm = 120.7;
             // An empty genre is a value and is sent as "", while the empty token of this row is
             // treated as no token. Only a field that is not set at all is left out.
             t.genre = "";
             t.key = "A minor";
             t.lyrics = "neon";
         },
         "",
         {{"track_id", "site-1"}, {"keycloak_id", "kc-1"}, {"title", "Night Drive"},
          {"artist", "Nova"}, {"genre", ""}, {"bpm", "120"}, {"musical_key", "A minor"},
          {"lyrics", "neon"}}},
        {"absent values left out, the token sent",
         [](Track& t) { t.artist.reset(); },
         "tok-1",
         {{"track_id", "site-1"}, {"keycloak_id", "kc-1"}, {"title", "Night Drive"},
          {"access_token", "tok-1"}}},
        {"a tempo beyond the 64-bit range clamped",
         [](Track& t) { t.bpm = 1e300; },
         "",
         {{"track_id", "site-1"}, {"keycloak_id", "kc-1"}, {"title", "Night Drive"},
          {"artist", "Nova"}, {"bpm", "9223372036854775807"}}},
        {"a tempo that is not finite left out",
         [](Track& t) { t.bpm = std::numeric_limits<double>::quiet_NaN(); },
         "",
         {{"track_id", "site-1"}, {"keycloak_id", "kc-1"}, {"title", "Night Drive"},
          {"artist", "Nova"}}},
    };
    for (const Case& c : table) {
        BridgeRig n("on update_published_track result {}\n"
                    "on fetch_catalogue result {\"data\":{\"tracks\":[],\"total\":0}}\n");
        Track t = song("Night Drive", "Nova", "Blue");
        // Rating and album are set here and appear in none of the expected objects, so the
        // comparison also shows that an update does not carry them.
        t.rating = 4;
        // After the common values and before the track is stored, so a row can overwrite or reset
        // what all the rows share.
        c.shape(t);
        n.rig->setTracks({t});
        // An empty token still counts as signed in: the rows without one expect the request to go
        // out with the account id alone.
        n.rig->publisher.signInForTesting({"kc-1", c.token});
        n.rig->publisher.setCatalogueForTesting({{.trackId = "site-1", .studioTrackId = publisher::studioTrackIdText(t.id)}});
        BrowserLog log;
        sendTo(n.rig->p, "UpdatePublishedTrack", {{"trackId", t.id}});
        EXPECT_EQ(n.method(0), "update_published_track") << c.name;
        EXPECT_EQ(n.params(0), c.sent) << c.name;
        // Success reloads the catalogue; nothing is written.
        EXPECT_TRUE(bt::wait_until([&] {
            // Kind, count and message are compared together: loaded, with the 0 tracks of the
            // scripted answer and no error text.
            return n.rig->publisher.catalogueState() ==
                       CatalogueLoadState{CatalogueLoadState::Kind::loaded, 0, {}} &&
                   n.requestsOf("fetch_catalogue") == 1;
        })) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

TEST(LibraryTabCommands, AnUpdateSignedOutSendsNothingAndAFailedOneWritesItsLine) {
    {
        BridgeRig n("on update_published_track result {}\n");
        Track t = song("Night Drive", "Nova");
        n.rig->setTracks({t});
        // The entry is in place, so being signed out is the one thing left that can hold the
        // update back.
        n.rig->publisher.setCatalogueForTesting({{.trackId = "site-1", .studioTrackId = publisher::studioTrackIdText(t.id)}});
        BrowserLog log;
        sendTo(n.rig->p, "UpdatePublishedTrack", {{"trackId", t.id}});
        // A request sent after it would follow any it sent.
        auto probe = n.vm->call("probe", std::nullopt, 10);
        bt::wait_for(probe);
        // The first request the back end saw is the probe itself, so the command sent none before
        // it.
        EXPECT_EQ(n.method(0), "probe") << "signed out: nothing sent";
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(n.requestsOf("fetch_catalogue"), 0u);
    }
    struct Case {
        const char* name;
        std::string scenario;
        // Stops the back end before the command, so the call fails without an answer from the
        // script.
        bool stopFirst;
        std::string line;
    };
    const std::vector<Case> table{
        {"an error reply",
         R"(on update_published_track error {"code":-32000,"message":"not your track"})", false,
         "[ERROR] Failed to update published track: Server error (-32000): not your track"},
        {"the back end stopped", "", true,
         "[ERROR] Failed to update published track: Python backend is not running."},
    };
    for (const Case& c : table) {
        BridgeRig n(c.scenario + "\n");
        Track t = song("Night Drive", "Nova");
        n.rig->setTracks({t});
        n.rig->publisher.signInForTesting({"kc-1", "tok"});
        n.rig->publisher.setCatalogueForTesting({{.trackId = "site-1", .studioTrackId = publisher::studioTrackIdText(t.id)}});
        if (c.stopFirst) n.vm->stop();
        const std::vector<Track> before = n.rig->store.tracks();
        BrowserLog log;
        sendTo(n.rig->p, "UpdatePublishedTrack", {{"trackId", t.id}});
        // The log line is the only outward sign of a failure here, so it is what the test waits
        // for.
        ASSERT_TRUE(bt::wait_until([&] { return !log.lines().empty(); })) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line}) << c.name;
        // A failed update concerns the site's copy; the library's tracks stay as they were.
        EXPECT_EQ(n.rig->store.tracks(), before) << c.name;
        auto probe = n.vm->call("probe", std::nullopt, 10);
        bt::wait_for(probe);
        EXPECT_EQ(n.requestsOf("fetch_catalogue"), 0u) << c.name << ": no reload";
    }
}

TEST(LibraryTabCommands, ADroppedTrackMovesWithItsFileAndThePlaceholdersClearFields) {
    struct Case {
        const char* name;
        const char* notification;
        QVariantMap info;  // "trackId" added
        // Not set means the field is cleared, which is not the same as an empty string.
        std::optional<std::string> artist, album;
        std::string file;  // under the audio folder afterwards
    };
    // The folder follows from the fields after the move: no artist gives "Unknown Artist", no
    // album gives "Singles". So Kai Lumen with "Unsorted" ends in "Kai Lumen/Singles", and
    // "Working Files" with "Red" in "Unknown Artist/Red". The placeholder names themselves are not
    // stored and name no folder.
    const std::vector<Case> table{
        {"to Working Files: no artist, no album", "MoveTrackToArtist",
         {{"artist", "Working Files"}}, std::nullopt, std::nullopt,
         "Unknown Artist/Singles/Night Drive.wav"},
        {"to an artist: the album cleared", "MoveTrackToArtist", {{"artist", "Kai Lumen"}},
         "Kai Lumen", std::nullopt, "Kai Lumen/Singles/Night Drive.wav"},
        {"to Unsorted of a real artist: the artist kept", "MoveTrackToAlbum",
         {{"artist", "Kai Lumen"}, {"album", "Unsorted"}}, "Kai Lumen", std::nullopt,
         "Kai Lumen/Singles/Night Drive.wav"},
        {"to an album", "MoveTrackToAlbum", {{"artist", "Kai Lumen"}, {"album", "Red"}},
         "Kai Lumen", "Red", "Kai Lumen/Red/Night Drive.wav"},
        {"to an album of Working Files", "MoveTrackToAlbum",
         {{"artist", "Working Files"}, {"album", "Red"}}, std::nullopt, "Red",
         "Unknown Artist/Red/Night Drive.wav"},
    };
    for (const Case& c : table) {
        // A new rig for each row, since every row starts from the same file in "Nova/Blue". No
        // bridge is needed, as a move does not involve the back end.
        BrowserRig r;
        Track t = song("Night Drive", "Nova", "Blue");
        t.audioFileName = "Nova/Blue/Night Drive.wav";
        r.makeAudio(t.audioFileName);
        r.setTracks({t});
        QVariantMap info = c.info;
        // The id's text as a drag carries it, in either case.
        info["trackId"] = r.idOf(t).toLower();
        sendTo(r.p, c.notification, info);
        r.settle();
        const auto moved = r.stored(t.id);
        ASSERT_TRUE(moved) << c.name;
        EXPECT_EQ(moved->artist, c.artist) << c.name;
        EXPECT_EQ(moved->album, c.album) << c.name;
        EXPECT_EQ(moved->audioFileName, c.file) << c.name;
        EXPECT_TRUE(QFile::exists(r.audio.audio(QString::fromStdString(c.file)))) << c.name;
        // Together with the check above this tells a move from a copy.
        EXPECT_FALSE(QFile::exists(r.audio.audio("Nova/Blue/Night Drive.wav"))) << c.name;
        r.audio.clock.advance(1.0);  // the store's delayed save
        const std::vector<Track> disk = tracks_on_disk(r);
        ASSERT_EQ(disk.size(), 1u) << c.name;
        // Read back from disk because the file has already moved: a library file still naming the
        // old place would lose the audio at the next start.
        EXPECT_EQ(disk[0].audioFileName, c.file) << c.name;
        EXPECT_EQ(disk[0].artist, c.artist) << c.name;
        EXPECT_EQ(disk[0].album, c.album) << c.name;
    }
}

TEST(LibraryTabCommands, AnAnalysisFillsWhatItFoundAndWritesItsLine) {
    struct Case {
        const char* name;
        std::string answer;  // the "parameters" object
        // Applied to a copy of the track as it was before, so a row lists only what should change
        // and all other fields are compared as unchanged.
        std::function<void(Track&)> expect;
        std::string line;
    };
    const std::vector<Case> table{
        {"everything found",
         R"({"caption":"warm pads","duration":215,"bpm":128,"key":"F minor","lyrics":"la"})",
         [](Track& t) {
             t.caption = "warm pads";
             t.duration = 215;
             t.bpm = 128;
             t.key = "F minor";
             t.lyrics = "la";
         },
         "[INFO] Engineer analysis complete for 'Night Drive': BPM=128, key=F minor"},
        {"empty caption and no key keep the old ones; no duration is 90 s",
         R"({"caption":"","bpm":100,"lyrics":""})",
         [](Track& t) {
             // The track starts at 61 s. With no "duration" in the answer it becomes 90, whereas
             // the 0 in the next row leaves the 61 alone: absent and zero are different cases.
             t.bpm = 100;
             t.duration = 90;
         },
         "[INFO] Engineer analysis complete for 'Night Drive': BPM=100, key=D minor"},
        {"nothing found and no tempo before: nil", R"({"duration":0,"key":""})",
         [](Track& t) { t.bpm.reset(); }, "[INFO] Engineer analysis complete for 'Night Drive': BPM=nil, key=D minor"},
    };
    for (const Case& c : table) {
        BridgeRig n("on analyze_audio_file result {\"parameters\":" + c.answer + "}\n");
        Track t = song("Night Drive", "Nova");
        t.caption = "old caption";
        t.key = "D minor";
        t.duration = 61;
        t.audioFileName = "Nova/Night Drive.wav";
        // The setup hangs on the row's name: the one beginning with "nothing" starts without a
        // tempo, so that the log can say BPM=nil. Renaming that row changes what it tests.
        if (std::string(c.name).starts_with("nothing")) t.bpm.reset();
        else t.bpm = 90;
        n.rig->setTracks({t});
        BrowserLog log;
        sendTo(n.rig->p, "AnalyzeWithEngineer", {{"trackId", t.id}});
        // Set before the answer comes, as the rows show it while the analysis runs.
        EXPECT_EQ(n.rig->p.analyzingTrackIdText(), n.rig->idOf(t)) << c.name;
        // The back end gets the full path of the file, not the name relative to the audio folder
        // that the track holds, and the caption as it was before the analysis.
        EXPECT_EQ(n.params(0),
                  (nlohmann::json{{"file_path", n.rig->audio.audio("Nova/Night Drive.wav").toStdString()},
                                  {"caption", "old caption"},
                                  {"title", "Night Drive"}}))
            << c.name;
        ASSERT_TRUE(bt::wait_until([&] { return !n.rig->p.analyzingTrackId(); })) << c.name;
        Track want = t;
        c.expect(want);
        // Read as soon as the marker has cleared, so the result has to be in the store by then.
        // The log line gives the key the track ends with, "D minor" where none was found.
        EXPECT_EQ(*n.rig->stored(t.id), want) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line}) << c.name;
    }
}

TEST(LibraryTabCommands, AFailedAnalysisWritesItsLineKeepsTheTrackAndClearsTheMarker) {
    struct Case {
        const char* name;
        std::string scenario;
        std::string reason;  // after "failed for track <ID>: "
        // `stall` moves the rig's clock past the time limit instead of really waiting; `stop` ends
        // the child while the request is open.
        bool stall = false, stop = false;
    };
    const std::vector<Case> table{
        {"no parameters", R"(on analyze_audio_file result {"bpm":120})",
         "Invalid response from backend."},
        {"an error reply",
         R"(on analyze_audio_file error {"code":-32001,"message":"cannot read file"})",
         "Server error (-32001): cannot read file"},
        {"a stall past 120 s", "on analyze_audio_file silent", "Backend request timed out.",
         true},
        {"the child stopped", "on analyze_audio_file silent", "Python backend is not running.",
         false, true},
    };
    for (const Case& c : table) {
        BridgeRig n(c.scenario + "\n");
        Track t = song("Night Drive", "Nova");
        t.bpm = 90;
        n.rig->setTracks({t});
        const std::vector<Track> before = n.rig->store.tracks();
        BrowserLog log;
        sendTo(n.rig->p, "AnalyzeWithEngineer", {{"trackId", t.id}});
        n.params(0);
        if (c.stall) {
            // 119.9 s is just short of the limit, and the added 0.2 makes 120.1. The events are
            // processed in between so that a timeout firing too early would be seen.
            n.clock.advance(119.9);
            QCoreApplication::processEvents();
            EXPECT_TRUE(n.rig->p.analyzingTrackId()) << c.name << ": still running before 120 s";
            n.clock.advance(0.2);
        }
        if (c.stop) n.vm->stop();
        ASSERT_TRUE(bt::wait_until([&] { return !n.rig->p.analyzingTrackId(); })) << c.name;
        const std::string want = "[ERROR] Engineer analysis failed for track " +
                                 n.rig->idOf(t).toStdString() + ": ";
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        // rfind from position 0 matches at the very start or not at all, so this is a test for the
        // prefix. The reason after it is compared separately, except in the row that stops the
        // child.
        EXPECT_EQ(log.lines()[0].rfind(want, 0), 0u) << c.name << ": " << log.lines()[0];
        if (!c.stop) EXPECT_EQ(log.lines()[0], want + c.reason) << c.name;
        EXPECT_EQ(n.rig->store.tracks(), before) << c.name;
    }
}

TEST(LibraryTabCommands, TwoAnalysesShareOneMarkerAndADeletedTrackIsNotMadeAgain) {
    // Both requests are held until __release. The hold line may stand after the answer, as here,
    // or before it, as in the publish test.
    BridgeRig n(std::string(kAnalysisAnswer) + "on analyze_audio_file hold\n");
    Track first = song("First", "Nova"), second = song("Second", "Nova");
    n.rig->setTracks({first, second});
    BrowserLog log;
    sendTo(n.rig->p, "AnalyzeWithEngineer", {{"trackId", first.id}});
    EXPECT_EQ(n.rig->p.analyzingTrackId(), first.id);
    sendTo(n.rig->p, "AnalyzeWithEngineer", {{"trackId", second.id}});
    // There is one marker, not one for each track, so the first analysis goes on without being
    // shown.
    EXPECT_EQ(n.rig->p.analyzingTrackId(), second.id) << "the marker moves to the second";
    n.params(1);
    // While both wait: the second track deleted, the first edited.
    n.rig->store.removeTrack(second);
    n.rig->settle();
    // Taken from the store and then changed, so the genre is the only difference the analysis
    // could overwrite.
    Track edited = *n.rig->stored(first.id);
    edited.genre = "Synthwave";
    n.rig->store.updateTrack(edited);
    auto released = n.vm->call("__release", std::nullopt, 10);
    ASSERT_TRUE(bt::wait_until([&] { return !n.rig->p.analyzingTrackId(); }))
        << "whichever ends first clears it";
    bt::wait_for(released);
    // A wait of its own, because the marker may have been cleared by the second analysis before
    // the first had written its result.
    ASSERT_TRUE(bt::wait_until([&] { return n.rig->stored(first.id)->bpm == 128.0; }));
    // Holds only if the result is laid over the track as the store has it when the answer comes;
    // writing back the copy from when the command was sent would lose the genre.
    EXPECT_EQ(n.rig->stored(first.id)->genre, "Synthwave") << "an edit made meanwhile stays";
    EXPECT_FALSE(n.rig->stored(second.id)) << "a track deleted meanwhile is not made again";
    EXPECT_EQ(n.rig->store.tracks().size(), 1u);
    // One line for two analyses: the one whose track was deleted writes none.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "[INFO] Engineer analysis complete for 'First': BPM=128, key=F minor"});
}

TEST(LibraryTabCommands, AnAnalysisRunsOnWhenItsTabGoes) {
    BridgeRig n(std::string(kAnalysisAnswer) + "on analyze_audio_file hold\n");
    Track t = song("Night Drive", "Nova");
    n.rig->setTracks({t});
    // On the heap so that it can be destroyed in the middle of the request. It works on the rig's
    // own stores, which outlive it.
    auto popOut = std::make_unique<LibraryViewPresenter>();
    popOut->setStores(&n.rig->store, &n.rig->audio.player, &n.rig->queue, n.vm.get(),
                      &n.rig->coordinator, &n.rig->publisher);
    // The pop-out's own rows ask it alone; the rig's tab has no library.
    n.rig->p.setLibraryObject(nullptr);
    sendTo(*popOut, "AnalyzeWithEngineer", {{"trackId", t.id}});
    n.params(0);
    // Before the release, so the answer arrives when the presenter that asked no longer exists.
    popOut.reset();
    post("ShowNewArtist");  // a tab gone no longer listens (the sanitizer would see it)
    EXPECT_TRUE(n.rig->p.artistAlbumSheets()->showNewArtist());
    auto released = n.vm->call("__release", std::nullopt, 10);
    // Looked up in the store, as the tab that asked cannot be questioned any more. Whatever
    // finishes the analysis must therefore not reach back into that presenter.
    ASSERT_TRUE(bt::wait_until([&] { return n.rig->stored(t.id)->bpm == 128.0; }))
        << "the analysis ended with its tab gone";
    bt::wait_for(released);
}

TEST(LibraryTabCommands, AppearingLoadsThePublishedCatalogueOnlyFromIdleWhenSignedIn) {
    Track t = song("Night Drive", "Nova");
    // One published track whose id text matches the library's, so that the row can be marked once
    // the page is in.
    const std::string page = "{\"data\":{\"tracks\":[{\"track_id\":\"site-1\",\"studio_track_id\":\"" +
                             publisher::studioTrackIdText(t.id) + "\"}],\"total\":1}}";
    // Held, so that the loading state lasts long enough for a second appearance to fall into it.
    BridgeRig n("on fetch_catalogue hold\non fetch_catalogue result " + page + "\n");
    BrowserRig& r = *n.rig;
    r.setTracks({t});
    // The flat list puts the one track at row 0, which is read further down.
    r.p.setViewModeValue(LibraryViewPresenter::Flat);
    r.p.appeared();
    turn_loop();
    EXPECT_EQ(n.requestsOf("fetch_catalogue"), 0u) << "signed out";
    EXPECT_EQ(r.publisher.catalogueState().kind, CatalogueLoadState::Kind::idle);

    r.publisher.signInForTesting({"kc-1", "tok"});
    r.p.appeared();
    ASSERT_TRUE(bt::wait_until([&] {
        // Waited for so that the next appearance surely meets a load in progress.
        return r.publisher.catalogueState().kind == CatalogueLoadState::Kind::loading;
    }));
    r.p.appeared();  // loading: not again
    turn_loop();
    (void)n.vm->call("__release", std::nullopt, 10);
    ASSERT_TRUE(bt::wait_until([&] {
        return r.publisher.catalogueState().kind == CatalogueLoadState::Kind::loaded;
    }));
    EXPECT_TRUE(r.p.trackList()->trackModel()->rows()[0].isPublished) << "the rows mark what is published";
    r.p.appeared();  // loaded: not again
    turn_loop();
    auto probe = n.vm->call("probe", std::nullopt, 10);
    bt::wait_for(probe);
    // Four appearances on this rig, signed out, idle, loading and loaded, and one request: only
    // the idle one while signed in asks.
    EXPECT_EQ(n.requestsOf("fetch_catalogue"), 1u);

    // A rig of its own, because the state has to go from idle to failed and the first rig has
    // already loaded.
    BridgeRig failing("on fetch_catalogue error {\"code\":-1,\"message\":\"site unreachable\"}\n");
    failing.rig->publisher.signInForTesting({"kc-1", "tok"});
    failing.rig->p.appeared();
    ASSERT_TRUE(bt::wait_until([&] {
        return failing.rig->publisher.catalogueState().kind == CatalogueLoadState::Kind::failed;
    }));
    failing.rig->p.appeared();  // reopened: a failed load is not tried again
    turn_loop();
    auto probed = failing.vm->call("probe", std::nullopt, 10);
    bt::wait_for(probed);
    EXPECT_EQ(failing.requestsOf("fetch_catalogue"), 1u);
    EXPECT_EQ(failing.rig->publisher.catalogueState().kind, CatalogueLoadState::Kind::failed);
}

TEST(LibraryContentFrame, TheCountLineFollowsTheLibrarysCount) {
    struct Case {
        int tracks;
        std::string search;
        QString text;
    };
    // "of" appears when the search hides something: of 12 tracks the first 3 are named "keep",
    // giving "3 of 12 tracks", while with 2 tracks both match and the line is plain "2 tracks".
    // Singular or plural goes by the total, hence "0 of 1 track". An empty library shows no text.
    const std::vector<Case> table{
        {0, "", ""},
        {1, "", "1 track"},
        {1, "nothing like it", "0 of 1 track"},
        {12, "", "12 tracks"},
        {12, "keep", "3 of 12 tracks"},
        {2, "keep", "2 tracks"},
    };
    for (const Case& c : table) {
        BrowserRig r;
        std::vector<Track> ts;
        for (int i = 0; i < c.tracks; ++i)
            ts.push_back(song(i < 3 ? "keep " + std::to_string(i) : "other " + std::to_string(i)));
        r.setTracks(ts);
        r.p.setSearchText(QString::fromStdString(c.search));
        EXPECT_EQ(r.p.countText(), c.text) << c.tracks << " / " << c.search;
    }
}

TEST(LibraryContentFrame, ReturnOpensTheCurrentTrackAndDeleteRemovesItOrAsks) {
    BrowserRig r;
    Track a = song("Alpha"), b = song("Beta");
    a.audioFileName = "alpha.wav";
    b.audioFileName = "beta.wav";
    r.makeAudio(a.audioFileName);
    r.makeAudio(b.audioFileName);
    r.setTracks({a, b});

    // Nothing current, nothing ticked: nothing happens.
    r.p.openCurrentTrack();
    r.p.deleteCurrentTrack();
    EXPECT_FALSE(r.p.detailSheet()->showEditSheet());
    EXPECT_FALSE(r.p.trackMoveSheets()->showBatchDeleteConfirmation());
    EXPECT_EQ(r.store.tracks().size(), 2u);

    // With nothing current, a step down lands on the first row, Alpha.
    r.p.moveSelection(LibraryViewPresenter::Down);
    r.p.openCurrentTrack();
    EXPECT_TRUE(r.p.detailSheet()->showEditSheet());
    EXPECT_EQ(r.p.detailSheet()->trackToEditTitle(), "Alpha");

    // Ticks in selection mode: a confirmation, nothing removed.
    r.p.setSelectionMode(true);
    // Beta is ticked while Alpha stays current, so the next delete has both to choose from. The
    // ticks win, and they ask first.
    r.p.trackList()->toggleSelection(r.idOf(b));
    r.p.deleteCurrentTrack();
    EXPECT_TRUE(r.p.trackMoveSheets()->showBatchDeleteConfirmation());
    EXPECT_EQ(r.store.tracks().size(), 2u);

    // Selection mode with no ticks but a current track: removed at once with its file.
    r.p.trackMoveSheets()->setShowBatchDeleteConfirmation(false);
    // The second toggle takes the tick off again. Selection mode stays on, so it is the lack of
    // ticks, not the mode, that sends the delete to the current track.
    r.p.trackList()->toggleSelection(r.idOf(b));
    r.p.deleteCurrentTrack();
    // The removal and the file's deletion have to be finished before the store and the disk are
    // looked at.
    r.settle();
    EXPECT_FALSE(r.p.trackMoveSheets()->showBatchDeleteConfirmation());
    EXPECT_FALSE(r.stored(a.id));
    // The selection is emptied and does not pass to Beta, so a second press would not delete the
    // next track.
    EXPECT_FALSE(r.p.selectedTrack());
    EXPECT_FALSE(QFile::exists(r.audio.audio("alpha.wav")));
    EXPECT_TRUE(QFile::exists(r.audio.audio("beta.wav")));
    const std::vector<Track> disk = tracks_on_disk(r);
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0].id, b.id);
}

TEST(LibraryTabCommands, TwoOpenTabsCarryOutAPostOnceAndBothShowTheirOwnSheets) {
    BridgeRig n(kAnalysisAnswer);
    BrowserRig& r = *n.rig;
    CommandSongs songs(r);
    // Declared after the rig, so it is destroyed first, while the stores it points to still exist.
    LibraryViewPresenter popOut;
    popOut.setStores(&r.store, &r.audio.player, &r.queue, n.vm.get(), &r.coordinator,
                     &r.publisher);
    r.publisher.signInForTesting({"kc-1", "tok"});
    BrowserLog log;
    sendTo(r.p, "PublishTrack", {{"trackId", songs.a.id}});
    sendTo(r.p, "AnalyzeWithEngineer", {{"trackId", songs.a.id}});
    post("ImportAudioToLibrary");
    sendTo(r.p, "SetArtistPhoto", {{"artist", "Nova"}, {"url", QUrl::fromLocalFile(songs.picture)}});
    ASSERT_TRUE(bt::wait_until([&] { return r.stored(songs.a.id)->bpm == 128.0; }));
    // Only the first analysis's result has been waited for; the probe makes sure that a second
    // request, had there been one, would be counted below.
    auto probe = n.vm->call("probe", std::nullopt, 10);
    bt::wait_for(probe);
    ASSERT_TRUE(bt::wait_until([&] {
        return !r.publisher.candidates().empty() &&
               std::holds_alternative<publisher::PublishStatus::Failed>(
                   r.publisher.candidates()[0].status.value);
    }));
    EXPECT_EQ(n.requestsOf("analyze_audio_file"), 1u) << "one analysis asked for";
    EXPECT_EQ(r.publisher.candidates().size(), 1u) << "one queued";
    EXPECT_EQ(n.requestsOf("convert_audio_for_publish"), 1u) << "one publish";
    // Both tabs hear the post, but only one may open the panel. Unequal flags mean exactly one is
    // asking, and the test does not say which.
    EXPECT_NE(r.p.dialogs()->importChooser()->asking(), popOut.dialogs()->importChooser()->asking())
        << "one open panel";
    const QDir artwork(r.audio.files.artworkDirectory());
    // The picture set is a PNG and the stored copy has a .jpg name. Had both tabs carried out the
    // command, there could be two copies.
    EXPECT_EQ(artwork.entryList({"artist-*.jpg"}, QDir::Files).size(), 1) << "one copy";
    post("ShowNewArtist");
    sendTo(r.p, "RenameArtist", {{"artist", "Nova"}});
    EXPECT_FALSE(popOut.artistAlbumSheets()->showEditArtist())
        << "one tab's browser asks only its own tab";
    sendTo(popOut, "RenameArtist", {{"artist", "Nova"}});
    // A post that opens a sheet differs from one that does work: each tab shows its own, so both
    // flags are set by the single post above.
    EXPECT_TRUE(r.p.artistAlbumSheets()->showNewArtist() &&
                popOut.artistAlbumSheets()->showNewArtist());
    EXPECT_TRUE(r.p.artistAlbumSheets()->showEditArtist() &&
                popOut.artistAlbumSheets()->showEditArtist());
}
