// The track detail sheet's presenter over the real library store (its file
// read back from disk) and the publisher store (its pushes over the bridge and
// the back-end double): the frame's blocks, Save
// and the sync prompt, the closing actions, the delete confirmation, and the
// artwork choices; Lumbrel's destination names.
#include <gtest/gtest.h>

#include <QImage>

#include "library_files_rig.hpp"
#include "push_bridge.hpp"
#include "sheets_qml_rig.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::library::dialogs {
namespace {

// Every signal of one presentation, in order.
struct SheetEvents {
    // Short names in the order the signals came, so a test compares the whole sequence with one
    // list; an extra or repeated signal then fails as plainly as one that did not come.
    std::vector<std::string> events;
    std::vector<Track> saved;
    // The connections have no context object and write through `this`, so they last as long as the
    // presenter does. The recorder must stay at its address, neither copied nor moved, while the
    // presenter can still signal.
    explicit SheetEvents(TrackDetailPresenter& p) {
        QObject::connect(&p, &TrackDetailPresenter::saved, [this](const Track& t) {
            saved.push_back(t);
            events.push_back("save");
        });
        QObject::connect(&p, &TrackDetailPresenter::exportRequested,
                         [this] { events.push_back("export"); });
        QObject::connect(&p, &TrackDetailPresenter::deleteRequested,
                         [this] { events.push_back("delete"); });
        QObject::connect(&p, &TrackDetailPresenter::sendToStudioRequested,
                         [this] { events.push_back("sendToStudio"); });
        QObject::connect(&p, &TrackDetailPresenter::closeRequested,
                         [this] { events.push_back("close"); });
    }
};

// The rig's library starts with this one track, and a test adds the published entry itself with
// publish(). The library, the publisher and the sheet are matched by the track's id, so a test
// edits copies and leaves `track` as it is.
struct TrackDetail : ::testing::Test {
    library_files_rig::LibraryRig rig;
    publisher::PublisherStore publisher;
    Track track = [] {
        Track t = library_files_rig::filedRecord("Night Drive", "Nova", "Live");
        t.genre = "Synthwave";
        return t;
    }();
    void SetUp() override { rig.start({track}); }
    // The library's record of the track on disk, after the debounced save.
    std::optional<Track> onDisk() {
        // The rig's clock is moved on, not real time, so the pending save falls due without a
        // sleep. Reading the file any earlier could show the state before the change.
        rig.clock.advance(1.0);
        for (const Track& t : rig.onDisk())
            if (t.id == track.id) return t;
        // Empty when no record on disk has the track's id; callers assert on the result before
        // they read through it.
        return std::nullopt;
    }
    void publish() {
        // Only the ids and the play count are filled in. Title and genre stay unset, so a test
        // that later finds them in the catalogue knows that a push put them there.
        publisher.setCatalogueForTesting(
            {{.trackId = "site-7", .trackSlug = "night", .studioTrackId = publisher::studioTrackIdText(track.id), .playCount = 3}});
    }
};

TEST_F(TrackDetail, TheFrameHasItsBlocksAndDividersInOrder) {
    TrackDetailPresenter p;
    p.present(track);
    const QStringList plain{"artwork", "divider", "Track Information", "divider", "Music Details",
                            "divider", "Credits", "divider", "Description", "divider", "Lyrics",
                            "divider", "File Information", "divider", "actions"};
    // Eight blocks with a divider between neighbours make seven dividers; the list is compared
    // whole, so order counts too.
    EXPECT_EQ(p.blocks(), plain);
    EXPECT_EQ(p.blocks().count("divider"), 7);
    Track generated = track;
    // Empty parameters are enough: the extra block depends on their being present, not on what
    // they hold.
    generated.generationParams = GenerationParams{};
    p.setEditedTrack(generated);
    QStringList withSettings = plain;
    // Both inserts use the index from `plain`, which is 12. The divider goes in at 12, then the
    // heading goes in at 12 and pushes the divider to 13 and "File Information" to 14. Taking the
    // index from `withSettings` the second time would put the heading after the new divider.
    withSettings.insert(plain.indexOf("File Information"), "divider");
    withSettings.insert(plain.indexOf("File Information"), "Generation Settings");
    EXPECT_EQ(p.blocks(), withSettings);
    EXPECT_EQ(p.blocks().count("divider"), 8);
    EXPECT_EQ(p.albumArtSeed(), track.id.toString(QUuid::WithoutBraces).toUpper());
}

// With an unpublished track save() signals `save` and `close` in one go. With a published one it
// signals `save`, raises the prompt, and `close` waits for the answer.
TEST_F(TrackDetail, SaveHandsTheCopyOverThenClosesOrAsksAboutTheSite) {
    struct Case {
        const char* what;
        bool published;
        const char* answer;  // "", "notNow", "update", "updateGone"
        std::vector<std::string> events;
        bool pushed;
    };
    const std::vector<Case> table{
        {"not published", false, "", {"save", "close"}, false},
        {"published, not now", true, "notNow", {"save", "close"}, false},
        {"published, update", true, "update", {"save", "close"}, true},
        {"published, counterpart gone", true, "updateGone", {"save", "close"}, false},
    };
    for (const Case& c : table) {
        // A fresh bridge and a fresh publisher for each case, so that pushes are counted from zero
        // and no catalogue entry carries over from the case before.
        push_rig::PushBridge bridge;
        publisher::PublisherStore site;
        // Signed in for every case, so the catalogue entry alone decides whether the prompt
        // appears.
        site.signInForTesting({"kc-1", "tok"});
        if (c.published)
            site.setCatalogueForTesting(
                {{.trackId = "site-7", .trackSlug = "n", .studioTrackId = publisher::studioTrackIdText(track.id), .playCount = 3}});
        TrackDetailPresenter p;
        p.setStores(&rig.store, bridge.vm.get(), &site);
        p.present(track);
        SheetEvents e(p);
        Track edited = track;
        edited.title = "";  // an empty title is handed over as typed
        edited.lyrics = "new words";
        p.setEditedTrack(edited);
        p.save();
        ASSERT_EQ(e.saved.size(), 1u) << c.what;
        EXPECT_EQ(e.saved[0], edited) << c.what;
        // The prompt follows the catalogue: it is up exactly when an entry carries this track's
        // id.
        EXPECT_EQ(p.showSyncPrompt(), c.published) << c.what;
        if (c.published) {
            // Saved before the prompt: "Not Now" leaves the edits with the browser.
            EXPECT_EQ(e.events, std::vector<std::string>{"save"}) << c.what;
            if (std::string(c.answer) == "notNow") p.notNow();
            // The entry disappears while the prompt is open. updateServer() below must then find
            // no counterpart, push nothing and still close the sheet.
            if (std::string(c.answer) == "updateGone") site.setCatalogueForTesting({});
            // The prefix matches both "update" and "updateGone", so the second presses the same
            // button after its entry was taken away.
            if (std::string(c.answer).starts_with("update")) p.updateServer();
            EXPECT_FALSE(p.showSyncPrompt()) << c.what;
        }
        EXPECT_EQ(e.events, c.events) << c.what;
        if (c.pushed)
            ASSERT_TRUE(velkor::backend::testing::wait_until([&] { return !bridge.pushes().empty(); }))
                << c.what;
        // The pushes are read after the drain and counted exactly: one for "published, update" and
        // none for the other three cases.
        bridge.drain();
        const auto pushes = bridge.pushes();
        ASSERT_EQ(pushes.size(), c.pushed ? 1u : 0u) << c.what;
        if (c.pushed) {
            // Started with the working copy, and the sheet closed while it is held.
            EXPECT_EQ(pushes[0].value("track_id", ""), "site-7");
            // The fallback is "?" because the edited title is empty: with "" as fallback a push
            // without any title field would pass as well.
            EXPECT_EQ(pushes[0].value("title", "?"), "");
            EXPECT_EQ(pushes[0].value("lyrics", ""), "new words");
            EXPECT_EQ(pushes[0].value("artist", ""), "Nova");
            // The bridge holds the push until this call, so the checks above, `close` among them,
            // ran before it was answered.
            bridge.release();
        }
    }
    TrackDetailPresenter p;
    EXPECT_EQ(p.syncPromptTitle(), "Update on velkor.studio?");
    EXPECT_EQ(p.syncPromptMessage(),
              "This track is published. Would you like to push your changes to velkor.studio?");
}

TEST_F(TrackDetail, ThePushRunsOnAfterTheSheetIsGone) {
    push_rig::PushBridge bridge;
    publisher.signInForTesting({"kc-1", "tok"});
    publish();
    // Held by pointer so that the test can destroy the presenter in the middle of a push; the
    // bridge and the publisher live on until the test ends.
    auto p = std::make_unique<TrackDetailPresenter>();
    p->setStores(&rig.store, bridge.vm.get(), &publisher);
    p->present(track);
    // Nothing was edited, so the working copy equals the presented track. save() has to come
    // first, since it raises the prompt that updateServer() answers.
    p->save();
    p->updateServer();
    p.reset();
    ASSERT_TRUE(velkor::backend::testing::wait_until([&] { return bridge.pushes().size() == 1; }));
    bridge.release();
    // Answered with the sheet gone: the published entry now carries the sheet's copy.
    ASSERT_TRUE(velkor::backend::testing::wait_until([&] {
        // The size is tested before the element is read, as the catalogue may change while the
        // loop waits. publish() set no title, so "Night Drive" can only come from the push.
        return publisher.catalogueTracks().size() == 1 &&
               publisher.catalogueTracks()[0].title == "Night Drive";
    }));
    EXPECT_EQ(publisher.catalogueTracks()[0].genre, "Synthwave");
    bridge.drain();
    // Counted again after the answer: the finished push must not have set off a second one.
    EXPECT_EQ(bridge.pushes().size(), 1u);
}

TEST_F(TrackDetail, TheClosingActionsSignalOnceAndDeleteAsksFirst) {
    struct Case {
        const char* what;
        std::function<void(TrackDetailPresenter&)> act;
        std::vector<std::string> events;
        bool confirmation;
    };
    // requestDelete() on its own signals nothing and only raises the confirmation. `delete` and
    // then `close` come from confirmDelete(), while cancelDelete() takes the confirmation down and
    // leaves the sheet open.
    const std::vector<Case> table{
        {"send to studio", [](auto& p) { p.sendToStudio(); }, {"sendToStudio", "close"}, false},
        {"export", [](auto& p) { p.exportAudio(); }, {"export", "close"}, false},
        {"cancel", [](auto& p) { p.cancel(); }, {"close"}, false},
        {"delete asked", [](auto& p) { p.requestDelete(); }, {}, true},
        {"delete then cancel", [](auto& p) { p.requestDelete(); p.cancelDelete(); }, {}, false},
        {"delete confirmed", [](auto& p) { p.requestDelete(); p.confirmDelete(); },
         {"delete", "close"}, false},
    };
    for (const Case& c : table) {
        TrackDetailPresenter p;
        p.setStores(&rig.store, nullptr, &publisher);
        p.present(track);
        Track edited = track;
        edited.genre = "Darkwave";
        p.setEditedTrack(edited);
        // Connected after the edit was set, so the list holds only what the action itself signals.
        SheetEvents e(p);
        c.act(p);
        EXPECT_EQ(e.events, c.events) << c.what;
        EXPECT_EQ(p.showDeleteConfirmation(), c.confirmation) << c.what;
        // An open sheet keeps its edits.
        EXPECT_EQ(p.editedTrack(), edited) << c.what;
    }
    EXPECT_EQ(TrackDetailPresenter::deleteMessage(),
              "This action cannot be undone. The audio file will be permanently deleted.");
}

TEST_F(TrackDetail, ArtworkChoicesReachTheLibraryAtOnceAndSurviveCancel) {
    const QString png = rig.tmp.path() + "/cover.png";
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(png, "PNG"));

    TrackDetailPresenter p;
    p.setStores(&rig.store, nullptr, &publisher);
    p.present(track);
    SheetEvents e(p);
    // This edit is never saved. It separates the two ways into the library: artwork is stored when
    // chosen, other fields only through Save.
    Track edited = track;
    edited.title = "Dropped edit";
    p.setEditedTrack(edited);
    // A dismissed dialog changes nothing.
    p.askForArtwork();
    p.artworkChooser()->cancel();
    EXPECT_FALSE(p.hasCustomArtwork());
    // A PNG is stored under a ".jpg" name, in the library at once.
    p.askForArtwork();
    p.artworkChooser()->accept(QUrl::fromLocalFile(png));
    ASSERT_TRUE(p.hasCustomArtwork());
    const std::string name = *p.editedTrack().customArtworkFileName;
    EXPECT_TRUE(name.starts_with("track-") && name.ends_with(".jpg")) << name;
    EXPECT_TRUE(QFileInfo::exists(rig.files.artworkDirectory() + "/" + QString::fromStdString(name)));
    EXPECT_EQ(p.editedTrack().title, "Dropped edit");  // the other fields left alone
    p.cancel();
    auto stored = onDisk();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->customArtworkFileName, name);
    EXPECT_EQ(stored->title, "Night Drive");  // Cancel dropped the other edits
    // No `saved` signal was sent, so the file name reached the library without the browser's help.
    EXPECT_TRUE(e.saved.empty());

    // Remove, then Cancel: no custom artwork in the library.
    Track withArt = track;
    // The fixture's track names no artwork, so the second presentation gets a copy that does;
    // otherwise there would be nothing to remove.
    withArt.customArtworkFileName = name;
    p.present(withArt);
    p.removeArtwork();
    EXPECT_FALSE(p.hasCustomArtwork());
    p.cancel();
    stored = onDisk();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->customArtworkFileName, std::nullopt);
}

TEST_F(TrackDetail, ChooseArtworkAsksForOneImageAndStoresOnlyAnExistingLocalFile) {
    const QString png = rig.tmp.path() + "/cover.png";
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(png, "PNG"));
    const struct {
        const char* what;
        std::function<void(foundation::FileChooser&)> answer;
        bool stored;
    } answers[] = {
        {"a chosen PNG", [&](auto& c) { c.accept(QUrl::fromLocalFile(png)); }, true},
        {"cancelled", [](auto& c) { c.cancel(); }, false},
        {"no URL", [](auto& c) { c.accept(QUrl()); }, false},
        {"a missing file", [&](auto& c) { c.accept(QUrl::fromLocalFile(png + ".gone")); }, false},
        {"not a local file", [](auto& c) { c.accept(QUrl("https://example.org/a.png")); }, false},
    };
    for (const auto& a : answers) {
        // The library is started anew for each answer. The first case stores artwork, and without
        // this the later ones would find its file name on disk.
        rig.start({track});
        TrackDetailPresenter p;
        p.setStores(&rig.store, nullptr, &publisher);
        p.present(track);
        foundation::FileChooser& chooser = *p.artworkChooser();
        p.askForArtwork();
        ASSERT_TRUE(chooser.asking()) << a.what;
        EXPECT_EQ(chooser.title(), "Choose custom artwork for this track");
        EXPECT_EQ(chooser.nameFilters(), TrackDetailPresenter::imageNameFilters());
        // A second press while the dialog is up asks nothing more.
        p.askForArtwork();
        a.answer(chooser);
        // One answer ends the asking, although the button was pressed twice.
        EXPECT_FALSE(chooser.asking()) << a.what;
        EXPECT_EQ(p.hasCustomArtwork(), a.stored) << a.what;
        const auto stored = onDisk();
        ASSERT_TRUE(stored) << a.what;
        EXPECT_EQ(stored->customArtworkFileName.has_value(), a.stored) << a.what;
        if (a.stored) EXPECT_EQ(stored->customArtworkFileName, p.editedTrack().customArtworkFileName);
    }
    // A sheet that goes with its question open stores nothing and answers safely.
    rig.start({track});
    {
        // The block ends with the dialog unanswered, which destroys the presenter while its
        // question is open.
        TrackDetailPresenter p;
        p.setStores(&rig.store, nullptr, &publisher);
        p.present(track);
        p.askForArtwork();
    }
    const auto last = onDisk();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->customArtworkFileName, std::nullopt);
}

TEST_F(TrackDetail, APictureThatDoesNotDecodeIsStoredAndShowsThePlaceholderWithRemove) {
    // Debian's Qt reads no HEIC: such a picture is stored all the same.
    const QString heic = rig.tmp.path() + "/photo.heic";
    // The literal is split because `\x18` followed by `f` would be read as one longer hex escape.
    // The length 12 is given since the text begins with zero bytes and would otherwise count as
    // empty.
    library_files_rig::writeText(heic, QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(200, 'x'));
    TrackDetailPresenter p;
    p.setStores(&rig.store, nullptr, &publisher);
    p.present(track);
    p.chooseArtwork(QUrl::fromLocalFile(heic));
    ASSERT_TRUE(p.hasCustomArtwork());  // "Remove" is offered
    EXPECT_TRUE(p.editedTrack().customArtworkFileName->ends_with(".jpg"));
    // hasCustomArtwork() and artworkPath() differ here: the first reports a stored file, the
    // second stays empty when the picture cannot be shown.
    EXPECT_EQ(p.artworkPath(), "");  // the placeholder is shown
    // The dialog offers the three kinds by their MIME names.
    const QStringList filters = TrackDetailPresenter::imageNameFilters();
    ASSERT_EQ(filters.size(), 3) << filters.join("|").toStdString();
    EXPECT_TRUE(filters[0].contains("*.jpg"));
    EXPECT_TRUE(filters[1].contains("*.png"));
    EXPECT_TRUE(filters[2].contains("*.heic"));
}

TEST_F(TrackDetail, RegenerateDrawsANewSeedEachPress) {
    TrackDetailPresenter p;
    p.present(track);
    // The set starts with the seed taken from the id. Five presses that each draw an unused seed
    // bring it to six, and one repeat would leave it smaller.
    std::set<QString> seeds{p.albumArtSeed()};
    for (int i = 0; i < 5; ++i) {
        p.regenerate();
        // Parsing the seed and printing it again must give the same text. An invalid seed parses
        // to the null UUID and prints as zeros, so it fails here.
        EXPECT_EQ(QUuid::fromString(p.albumArtSeed()).toString(QUuid::WithoutBraces).toUpper(),
                  p.albumArtSeed());
        seeds.insert(p.albumArtSeed());
    }
    EXPECT_EQ(seeds.size(), 6u);
    // A new presentation starts from the track's id again.
    p.present(track);
    EXPECT_EQ(p.albumArtSeed(), track.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(TrackDetailLumbrel, ThePicturesNameTakesTheLastComponentsExtensionOrPng) {
    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c0a3e-9b2d-4c1e-8f00-0123456789ab}"));
    const QString base = "track-6F1C0A3E-9B2D-4C1E-8F00-0123456789AB";
    // Only a dot inside the last component counts: "/tmp/a.b/pic" has its dot in a folder and gets
    // ".png". A leading dot, as in ".hidden", and a trailing one, as in "pic.", also give ".png".
    const std::vector<std::pair<QString, QString>> table{
        {"/tmp/out/pic.png", base + ".png"},     {"/tmp/out/pic.jpeg", base + ".jpeg"},
        {"/tmp/out/pic", base + ".png"},         {"/tmp/a.b/pic", base + ".png"},
        {"/tmp/out/.hidden", base + ".png"},     {"/tmp/out/pic.", base + ".png"},
        {"/tmp/x.jpg/picture.webp", base + ".webp"},
    };
    for (const auto& [path, name] : table)
        EXPECT_EQ(TrackDetailPresenter::lumbrelDestinationName(id, path), name) << path.toStdString();
}

TEST(TrackDetailLumbrel, WithoutABackEndLumbrelIsNotRunning) {
    TrackDetailPresenter p;
    Track t = library_files_rig::record("x", "x.wav");
    p.present(t);
    // A few rounds of event handling give a queued answer the chance to arrive before availability
    // is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(p.lumbrelAvailable());
    // The button is disabled: a press starts nothing.
    p.generateWithLumbrel();
    EXPECT_FALSE(p.isGeneratingArtwork());
}

}  // namespace
}  // namespace velkor::library::dialogs
