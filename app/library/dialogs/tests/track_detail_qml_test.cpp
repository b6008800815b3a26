// The track detail sheet offscreen, every Qt warning a failure: its blocks
// and dividers counted, Save with and without the sync prompt, the delete
// confirmation, the closing buttons, the artwork header's buttons and labels.
#include <gtest/gtest.h>

#include <algorithm>

#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QQmlContext>
#include <QQmlProperty>

#include "library_files_rig.hpp"
#include "push_bridge.hpp"
#include "sheets_qml_rig.hpp"
#include "url_open_recorder.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::library::dialogs {
namespace {

// Fixture for the real sheet in an offscreen window over a real library and presenter. A test
// calls showSheet, acts on items found by object name, then checks the presenter's working copy or
// the window's `calls` string, where the sheet's signals are logged in order. The helpers wait by
// spinning the event loop, since opening, closing and popups take more than one turn.
class TrackDetailQml : public sheets_qml_rig::SheetsQml {
  protected:
    library_files_rig::LibraryRig rig;
    publisher::PublisherStore site;
    TrackDetailPresenter presenter;
    // Has to be set before showSheet, which hands it to the presenter. Left null, the sheet works
    // without a back end.
    backend::BackendViewModel* bridge = nullptr;  // the pushes' back end, when a test gives one
    Track track = library_files_rig::filedRecord("Night Drive", "Nova", "Live");
    // Found again by each showSheet, so a pointer kept from an earlier call must not be used after
    // the next one.
    QObject* sheet = nullptr;

    // Starts the library with `t` first and the `more` tracks behind it, and presents `t` before
    // the QML opens the sheet. It may be called several times in one test, and `calls` begins
    // empty each time. False means that the QML did not load, the sheet was not found or it never
    // reported itself open.
    bool showSheet(const Track& t, std::vector<Track> more = {}) {
        more.insert(more.begin(), t);
        rig.start(more);
        presenter.setStores(&rig.store, bridge, &site);
        presenter.present(t);
        // Each handler appends its name and a semicolon, so one string shows which signals came,
        // how often and in what order: "save;closed;" is one save followed by one close.
        if (!show("property string calls: \"\"\n"
                  "required property TrackDetailPresenter presenter\n"
                  "TrackDetailView { id: s; presenter: win.presenter\n"
                  " onSave: win.calls += \"save;\"\n"
                  " onExportRequested: win.calls += \"export;\"\n"
                  " onDeleteRequested: win.calls += \"delete;\"\n"
                  " onSendToStudio: win.calls += \"sendToStudio;\"\n"
                  " onClosed: win.calls += \"closed;\" }\n"
                  "Component.onCompleted: s.open()\n",
                  {{"presenter", QVariant::fromValue(&presenter)}}))
            return false;
        sheet = window->findChild<QObject*>("trackDetailView");
        return sheet && sheet_opened();
    }
    // `opened` is waited for because the sheet may still be on its way in when the window is first
    // shown.
    bool sheet_opened() {
        return sheets_qml_rig::spinUntil([&] { return sheet->property("opened").toBool(); });
    }
    QString calls() const { return window->property("calls").toString(); }
    // Looks for the close anywhere in the log; callers then compare the whole string to catch
    // signals that were missing, doubled or out of order.
    bool closedSoon() {
        return sheets_qml_rig::spinUntil([&] { return calls().contains("closed;"); });
    }
    // `n` suggestion rows on the overlay, laid out (their list as tall as they are).
    bool suggestionsShown(std::size_t n) {
        // Having the right number of rows is not enough, as they can exist before their popup has
        // a size and a click would then miss. The loop climbs from the first row to the popup
        // holding it and asks for at least one row's height. With `n` at 0 and no rows the loop is
        // skipped and the result is true.
        return sheets_qml_rig::spinUntil([&] {
            const auto rows = items("suggestionRow");
            if (rows.size() != n) return false;
            for (QQuickItem* at = rows.empty() ? nullptr : rows[0]; at; at = at->parentItem())
                if (at->inherits("QQuickPopupItem")) return at->height() >= rows[0]->height();
            return n == 0;
        });
    }
    QString accessibleName(QQuickItem* it) {
        return QQmlProperty(it, "Accessible.name", qmlContext(it)).read().toString();
    }
    // Scrolls the sheet until `it` is on screen, then clicks it.
    void press(const char* name) {
        QQuickItem* it = item(name);
        // A failed assertion here leaves press alone; the calling test records the failure and
        // carries on.
        ASSERT_TRUE(it) << name;
        QQuickItem* scroll = item("detailScroll");
        // Items outside the scrolling part are clicked where they stand.
        if (scroll && scroll->isAncestorOf(it)) {
            // The first child is a fallback; a child that really is a Flickable takes its place,
            // since `contentY` belongs to that type.
            auto* flick = scroll->childItems().isEmpty() ? nullptr : scroll->childItems().front();
            for (QQuickItem* c : scroll->childItems())
                if (c->inherits("QQuickFlickable")) flick = c;
            if (flick) {
                // Measured against the scrolled content and not the window, so the result does not
                // depend on how far the sheet is scrolled already. The item ends up 100 below the
                // top edge: y = 500 scrolls to 400, while y = 60 would give -40 and is held at 0.
                const double y = it->mapToItem(flick->property("contentItem").value<QQuickItem*>(),
                                               QPointF(0, 0)).y();
                flick->setProperty("contentY", std::max(0.0, y - 100));
                // Lets the new scroll position take effect before the click works out where the
                // item is.
                QCoreApplication::processEvents();
            }
        }
        click(it);
    }
};

// Dividers stand between blocks, so there is one fewer of them: 8 blocks give 7, and the extra
// block makes 9 and 8.
TEST_F(TrackDetailQml, TheSheetShowsItsBlocksWithDividersAndTheExtraSectionWhenGenerated) {
    struct Case {
        bool generated;
        std::size_t blocks, dividers;
    };
    for (const Case& c : std::vector<Case>{{false, 8, 7}, {true, 9, 8}}) {
        Track t = track;
        // Empty parameters are enough, as their presence and not their content brings in the extra
        // section.
        if (c.generated) t.generationParams = GenerationParams{};
        ASSERT_TRUE(showSheet(t));
        EXPECT_EQ(items("detailBlock").size(), c.blocks);
        EXPECT_EQ(items("sectionDivider").size(), c.dividers);
        EXPECT_EQ(sheet->property("width").toDouble(), 600);
        // 800 high where the window has room, else clear of its top and bottom by 40.
        auto* overlay = sheet->property("parent").value<QQuickItem*>();
        ASSERT_TRUE(overlay);
        // An overlay 700 high gives 620, and one 1000 high gives 800, because the cap applies from
        // 880 upwards.
        EXPECT_EQ(sheet->property("height").toDouble(), std::min(800.0, overlay->height() - 80));
        EXPECT_GE(sheet->property("height").toDouble(), 400);
        QObject* bar = item("detailScroll");
        ASSERT_TRUE(bar);
        // The facts: four generation rows when generated, five file rows.
        EXPECT_EQ(items("infoRow").size(), c.generated ? 9u : 5u);
    }
}

// Saves three times: once with nothing to ask about, then with each of the prompt's two answers.
// All three end in the same signals, and the answers differ in whether anything is pushed.
TEST_F(TrackDetailQml, SaveClosesOrAsksAndTheSyncPromptClosesTheSheet) {
    push_rig::PushBridge push;
    bridge = push.vm.get();
    site.signInForTesting({"kc-1", "tok"});
    for (const char* answer : {"", "notNowButton", "updateServerButton"}) {
        // Emptied at the start of each round, so that the entry set for one answer does not bring
        // up the prompt in another.
        site.setCatalogueForTesting({});
        // An empty answer stands for the round without a prompt. For the others, a catalogue entry
        // carrying this track's id is what makes Save ask.
        if (*answer)
            site.setCatalogueForTesting(
                {{.trackId = "s1", .trackSlug = "x", .studioTrackId = publisher::studioTrackIdText(track.id)}});
        ASSERT_TRUE(showSheet(track));
        click(item("saveButton"));
        if (*answer) {
            ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item(answer) != nullptr; })) << answer;
            // The save is signalled before the prompt is answered, and the sheet stays open until
            // then.
            EXPECT_EQ(calls(), "save;");
            click(item(answer));
        }
        ASSERT_TRUE(closedSoon()) << answer;
        EXPECT_EQ(calls(), "save;closed;") << answer;
    }
    // The wait proves that a push came. Draining before the count lets any further ones arrive, so
    // a push from the first save or from "not now" would show up as a second.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !push.pushes().empty(); }));
    push.drain();
    EXPECT_EQ(push.pushes().size(), 1u);
    push.release();
}

// Covers the ways out of the sheet other than Save, and checks the complete signal log after each,
// so a signal sent twice would fail.
TEST_F(TrackDetailQml, DeleteAsksAndTheActionButtonsSignalOnceAndClose) {
    ASSERT_TRUE(showSheet(track));
    press("deleteTrackButton");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("cancelDeleteButton") != nullptr; }));
    click(item("cancelDeleteButton"));
    // The confirmation must be gone before the sheet is checked, otherwise `opened` might be read
    // too early to notice the sheet closing along with it.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("cancelDeleteButton") == nullptr; }));
    EXPECT_TRUE(sheet->property("opened").toBool());
    EXPECT_EQ(calls(), "");
    press("deleteTrackButton");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("confirmDeleteButton") != nullptr; }));
    click(item("confirmDeleteButton"));
    ASSERT_TRUE(closedSoon());
    EXPECT_EQ(calls(), "delete;closed;");

    // Both buttons send their own signal first and the close after it.
    for (auto [button, signal] : std::vector<std::pair<const char*, QString>>{
             {"sendToStudioButton", "sendToStudio;closed;"}, {"exportButton", "export;closed;"}}) {
        ASSERT_TRUE(showSheet(track));
        press(button);
        ASSERT_TRUE(closedSoon()) << button;
        EXPECT_EQ(calls(), signal);
    }
    // Show in Files leaves the sheet open; with no file browser on the bus
    // the audio folder opens.
    UrlOpenRecorder desktop({"file"});
    ASSERT_TRUE(showSheet(track));
    library_files_rig::makeAudio(rig.at("Night Drive.wav"));
    press("showInFilesButton");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !desktop.opened.empty(); }));
    // Exactly one URL is expected, and it is the folder, not the audio file inside it.
    EXPECT_EQ(desktop.opened, std::vector<QUrl>{QUrl::fromLocalFile(rig.audio())});
    EXPECT_TRUE(sheet->property("opened").toBool());
    EXPECT_EQ(calls(), "");
    // Cancel and Escape close without saving.
    ASSERT_TRUE(showSheet(track));
    click(item("cancelButton"));
    ASSERT_TRUE(closedSoon());
    EXPECT_EQ(calls(), "closed;");
    ASSERT_TRUE(showSheet(track));
    // The key goes to the window and not to a particular item, as it would from a keyboard.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(closedSoon());
    EXPECT_EQ(calls(), "closed;");
}

// Follows the header through its states on one sheet: generated art, a dismissed dialog, then a
// chosen picture. Two further sheets open on tracks that already name a custom file.
TEST_F(TrackDetailQml, TheArtworkHeaderNamesItsPictureAndOffersItsButtons) {
    ASSERT_TRUE(showSheet(track));
    QQuickItem* art = item("detailArtwork");
    ASSERT_TRUE(art);
    EXPECT_EQ(accessibleName(art), "Generated artwork for Night Drive");
    ASSERT_TRUE(item("regenerateButton"));
    EXPECT_FALSE(item("removeArtworkButton"));
    EXPECT_EQ(accessibleName(item("regenerateButton")), "Regenerate album art");
    // Kept to show that the press changes the seed; the picture item must then follow the
    // presenter's new value.
    const QString seed = presenter.albumArtSeed();
    click(item("regenerateButton"));
    EXPECT_NE(presenter.albumArtSeed(), seed);
    EXPECT_EQ(art->property("seed").toString(), presenter.albumArtSeed());
    // Lumbrel not running: disabled, with its tooltip text.
    EXPECT_FALSE(item("lumbrelButton")->isEnabled());
    EXPECT_EQ(presenter.lumbrelTooltip(), "Lumbrel not running");
    // The picture and its buttons stand on the sheet's centre line.
    const double middle = window->width() / 2.0;
    // Maps the midpoint of an item's top edge into the scene, which makes items with different
    // parents comparable.
    const auto centreX = [](QQuickItem* it) {
        return it->mapToScene(QPointF(it->width() / 2, 0)).x();
    };
    EXPECT_NEAR(centreX(art), middle, 1.0);
    // The row holding the buttons is what gets centred, so its parent is measured and not the
    // single button.
    EXPECT_NEAR(centreX(item("chooseArtworkButton")->parentItem()), middle, 1.0);

    // Choose Artwork opens the desktop's dialog; dismissing it stores nothing.
    click(item("chooseArtworkButton"));
    foundation::FileChooser* chooser = presenter.artworkChooser();
    ASSERT_TRUE(chooser->asking());
    // The named object is a wrapper; the dialog itself sits in its `dialog` property.
    QObject* dialog = window->findChild<QObject*>("artworkChooserDialog")
                          ->property("dialog").value<QObject*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), "Choose custom artwork for this track");
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), TrackDetailPresenter::imageNameFilters());
    // Rejects the dialog by its own method, as its buttons may not be items in this window.
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !chooser->asking(); }));
    EXPECT_FALSE(item("removeArtworkButton"));
    // A chosen picture shows at once, with "Remove" in place of "Regenerate".
    const QString chosen = rig.tmp.path() + "/chosen.png";
    QImage pick(24, 24, QImage::Format_RGB32);
    pick.fill(Qt::green);
    ASSERT_TRUE(pick.save(chosen, "PNG"));
    click(item("chooseArtworkButton"));
    ASSERT_TRUE(chooser->asking());
    // Answers the chooser directly with a file, in place of a user's pick. The dialog's own
    // closing is therefore checked separately below.
    chooser->accept(QUrl::fromLocalFile(chosen));
    // The Remove button appears on the working copy's change alone, with no Save in between.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("removeArtworkButton") != nullptr; }));
    EXPECT_FALSE(chooser->asking());
    EXPECT_FALSE(item("regenerateButton"));
    EXPECT_EQ(accessibleName(item("detailArtwork")), "Custom artwork for Night Drive");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !dialog->property("visible").toBool(); }));

    // A custom picture that decodes, and one that does not.
    QDir().mkpath(rig.files.artworkDirectory());
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(rig.files.artworkDirectory() + "/mine.jpg", "JPEG"));
    // The second name has no file behind it. The header then falls back to the generated picture
    // and its label, yet still offers Remove, so that the dead name can be cleared.
    for (auto [name, custom] : std::vector<std::pair<std::string, bool>>{{"mine.jpg", true},
                                                                         {"gone.jpg", false}}) {
        Track t = track;
        t.customArtworkFileName = name;
        ASSERT_TRUE(showSheet(t));
        EXPECT_EQ(accessibleName(item("detailArtwork")),
                  custom ? "Custom artwork for Night Drive" : "Generated artwork for Night Drive");
        EXPECT_EQ(item("detailArtwork")->property("showsImage").toBool(), custom);
        // "Remove" follows the name alone.
        ASSERT_TRUE(item("removeArtworkButton")) << name;
        EXPECT_EQ(accessibleName(item("removeArtworkButton")), "Remove custom artwork");
        EXPECT_FALSE(item("regenerateButton"));
    }
}

}  // namespace
}  // namespace velkor::library::dialogs

namespace velkor::library::dialogs {
namespace {

// All edits pile up in one working copy, and each is checked right after typing, with no Save.
TEST_F(TrackDetailQml, TypingIntoEachFieldReachesTheWorkingCopy) {
    ASSERT_TRUE(showSheet(track));
    struct Case {
        const char* field;
        const char* typed;
        // Tests one field of the working copy, so a text that landed in the wrong field fails its
        // own row.
        std::function<bool(const Track&)> stored;
    };
    // The first three fields hold text already, so the typed letter is appended: "Nova" and "Y"
    // make "NovaY". The others start empty and end up with just what was typed.
    const std::vector<Case> table{
        {"titleField", "X", [](const Track& t) { return t.title == "Night DriveX"; }},
        {"artistField", "Y", [](const Track& t) { return t.artist == "NovaY"; }},
        {"albumField", "Z", [](const Track& t) { return t.album == "LiveZ"; }},
        {"genreField", "Pop", [](const Track& t) { return t.genre == "Pop"; }},
        {"keyField", "Am", [](const Track& t) { return t.key == "Am"; }},
        {"descriptionEditor", "calm", [](const Track& t) { return t.caption == "calm"; }},
        {"lyricsEditor", "la", [](const Track& t) { return t.lyrics == "la"; }},
    };
    for (const Case& c : table) {
        press(c.field);
        QQuickItem* f = item(c.field);
        ASSERT_TRUE(f) << c.field;
        // A suggestion field types into its line.
        if (auto* line = f->property("field").value<QQuickItem*>()) f = line;
        // Focus is set outright, because the click from press may have landed on a part of the
        // control that does not take keys.
        f->forceActiveFocus();
        // To the end of what the field holds, then the typed text.
        QTest::keyClick(window.get(), Qt::Key_End, Qt::ControlModifier);
        type(c.typed);
        EXPECT_TRUE(c.stored(presenter.editedTrack())) << c.field;
    }
    // The tempo commits on Return: "abc" shows the stored value again.
    press("bpmField");
    QQuickItem* bpm = item("bpmField");
    bpm->forceActiveFocus();
    // Selects the old value, so that the typed digits replace it and are not added to it.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    type("96");
    QTest::keyClick(window.get(), Qt::Key_Return);
    // The text is turned into a number on Return, so "96" is stored as 96.0.
    EXPECT_EQ(presenter.editedTrack().bpm, 96.0);
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    type("abc");
    QTest::keyClick(window.get(), Qt::Key_Return);
    // Text that is no number leaves the stored tempo alone, and the field goes back to showing it.
    EXPECT_EQ(presenter.editedTrack().bpm, 96.0);
    EXPECT_EQ(bpm->property("text").toString(), presenter.bpmShown());
    // "Key" stands 20 after "BPM"; the row's free space comes after both.
    const auto left = [](QQuickItem* it) { return it->mapToScene(QPointF(0, 0)).x(); };
    // The gap runs from BPM's right edge to Key's left edge: with BPM at 40 and 80 wide, Key has
    // to start at 140.
    EXPECT_NEAR(left(item("keyField")) - (left(bpm) + bpm->width()), 20, 0.5);
    EXPECT_EQ(bpm->width(), 80);
    EXPECT_EQ(item("keyField")->width(), 120);
    // The rating control, its hint and the editors' names.
    press("star4");
    // The fourth star sets the rating to 4, so the stars count from one.
    EXPECT_EQ(presenter.editedTrack().rating, 4);
    QQuickItem* rating = item("detailRating");
    EXPECT_EQ(QQmlProperty(rating, "Accessible.description", qmlContext(rating)).read().toString(),
              "Tap to change rating");
    EXPECT_EQ(accessibleName(item("lyricsEditor")), "Lyrics");
    EXPECT_EQ(accessibleName(item("descriptionEditor")), "Track description");
}

}  // namespace
}  // namespace velkor::library::dialogs

namespace velkor::library::dialogs {
namespace {

// Takes the credits from none to two rows, edits them, removes both and then presents another
// track in the same window.
TEST_F(TrackDetailQml, TheCreditsGroupOpensThenAddsEditsAndRemovesRows) {
    ASSERT_TRUE(showSheet(track));
    EXPECT_FALSE(item("creditRows")) << "collapsed when the sheet opens";
    EXPECT_EQ(accessibleName(item("creditsToggle")), "Credits");
    press("creditsToggle");
    ASSERT_TRUE(item("creditRows"));
    EXPECT_TRUE(items("creditRow").empty());
    press("addCollaboratorButton");
    press("addCollaboratorButton");
    // One row for each press, and neither needs a name before the next can be added.
    ASSERT_EQ(items("creditRow").size(), 2u);

    // Typing into a row keeps that row's field: the row is told, not rebuilt.
    QQuickItem* name = items("creditNameField").at(0);
    press("creditNameField");
    name->forceActiveFocus();
    type("Ann");
    // The name reaches the working copy while the field still has focus, without waiting for
    // Return.
    EXPECT_EQ(presenter.editedTrack().credits->at(0).name, "Ann");
    EXPECT_EQ(items("creditNameField").at(0), name);
    EXPECT_TRUE(name->hasActiveFocus());
    QQuickItem* shownAs = items("creditDisplayNameField").at(0);
    EXPECT_EQ(QQmlProperty(shownAs, "ToolTip.text", qmlContext(shownAs)).read().toString(),
              "Public display name (optional)");
    EXPECT_EQ(shownAs->property("placeholderText").toString(), "Display Name");

    // The second row's picker, two keys down: "co-creator", shown "Co-Creator".
    QQuickItem* picker = items("creditRolePicker").at(1);
    EXPECT_EQ(picker->property("displayText").toString(), "Producer");
    EXPECT_EQ(picker->width(), 150);
    EXPECT_EQ(accessibleName(picker), "Role");
    picker->forceActiveFocus();
    // Down moves the choice while the picker's list stays closed. A new row starts on "Producer",
    // and two steps from there reach the stored value "co-creator", which differs in case from the
    // text shown.
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(presenter.editedTrack().credits->at(1).role, "co-creator");
    EXPECT_EQ(picker->property("displayText").toString(), "Co-Creator");

    // Removing the first leaves the second, with its empty name; then none.
    click(items("removeCreditButton").at(0));
    // The rows move up by one, so the second credit is now at index 0 with the role chosen above.
    // This tells removal of the right row from removal of the last.
    ASSERT_EQ(items("creditRow").size(), 1u);
    ASSERT_TRUE(presenter.editedTrack().credits);
    EXPECT_EQ(presenter.editedTrack().credits->at(0).name, "");
    EXPECT_EQ(presenter.editedTrack().credits->at(0).role, "co-creator");
    click(items("removeCreditButton").at(0));
    EXPECT_TRUE(items("creditRow").empty());
    // Removing the last credit leaves the field absent and not an empty list, the same as for a
    // track that never had credits.
    EXPECT_EQ(presenter.editedTrack().credits, std::nullopt);

    // Opened again, for a track with credits: collapsed.
    Track credited = track;
    credited.credits = std::vector<Credit>{{QUuid::createUuid(), "Zed", "mixing", "Z"}};
    // Presented again in the same window, so the collapse must come from the new track and not
    // from a newly built sheet.
    presenter.present(credited);
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !item("creditRows"); }));
    press("creditsToggle");
    ASSERT_EQ(items("creditRow").size(), 1u);
    EXPECT_EQ(items("creditNameField").at(0)->property("text").toString(), "Zed");
    // The stored role "mixing" is matched to its entry, so a saved credit shows its label when
    // read back.
    EXPECT_EQ(items("creditRolePicker").at(0)->property("displayText").toString(), "Mixing");
}

// Three tracks supply the suggestions: the presented one without artist or album, one by Nova and
// one by Echo. Picking an artist has to narrow what the album field offers.
TEST_F(TrackDetailQml, TheArtistSuggestionsCoverTheAlbumFieldAndAPickFiltersTheAlbums) {
    Track loose = track;
    // Both are cleared so that the fields start empty, with no text of their own to narrow the
    // lists.
    loose.artist.reset();
    loose.album.reset();
    ASSERT_TRUE(showSheet(loose, {library_files_rig::filedRecord("Two", "Nova", "Live"),
                                  library_files_rig::filedRecord("Echo", "Echo", "Dawn")}));
    // Both fields wrap an inner text line in their `field` property; that line takes the click and
    // holds the placeholder.
    QQuickItem* artist = item("artistField")->property("field").value<QQuickItem*>();
    QQuickItem* album = item("albumField")->property("field").value<QQuickItem*>();
    ASSERT_TRUE(artist && album);
    EXPECT_EQ(artist->property("placeholderText").toString(), "Artist name");
    EXPECT_EQ(album->property("placeholderText").toString(), "Album name");
    click(artist);
    ASSERT_TRUE(suggestionsShown(2));
    // "Working Files" (this track has no artist) is not offered.
    EXPECT_EQ(items("suggestionRow")[0]->property("text").toString(), "Echo");
    EXPECT_EQ(items("suggestionRow")[1]->property("text").toString(), "Nova");
    // Covers the first two rows as one rectangle: the first row's width and twice its height, in
    // scene coordinates. It is taken before the pick, which removes the rows.
    const QRectF rows = items("suggestionRow")[0]->mapRectToScene(
        QRectF(0, 0, items("suggestionRow")[0]->width(), 2 * items("suggestionRow")[0]->height()));
    EXPECT_TRUE(rows.intersects(album->mapRectToScene(QRectF(0, 0, album->width(), album->height()))))
        << "the list stands over the album field";
    click(items("suggestionRow")[0]);
    EXPECT_EQ(presenter.editedTrack().artist, "Echo");
    // The list has to be gone as soon as the click returns, as there is no wait here; the next
    // click needs the album field uncovered.
    EXPECT_TRUE(items("suggestionRow").empty());
    // The album field offers Echo's albums now, without "Unsorted".
    click(album);
    // Nova's "Live" drops out, so one row is left of the two albums in the library.
    ASSERT_TRUE(suggestionsShown(1));
    EXPECT_EQ(items("suggestionRow")[0]->property("text").toString(), "Dawn");
    click(items("suggestionRow")[0]);
    EXPECT_EQ(presenter.editedTrack().album, "Dawn");
}

// Checks the same code in two forms, grouped for reading and plain for copying, and then a track
// without one.
TEST_F(TrackDetailQml, TheIsrcRowShowsTheCodeInTheFixedFontAndCopiesItAsStored) {
    Track coded = track;
    coded.isrc = "USABC2400001";
    ASSERT_TRUE(showSheet(coded));
    QQuickItem* code = item("isrcText");
    ASSERT_TRUE(code);
    // The twelve characters are split 2-3-2-5: US, ABC, 24 and 00001.
    EXPECT_EQ(code->property("text").toString(), "US-ABC-24-00001");
    EXPECT_TRUE(code->property("readOnly").toBool());
    EXPECT_TRUE(code->property("selectByMouse").toBool());
    EXPECT_EQ(code->property("font").value<QFont>().family(),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // The code has its own row, so the general facts must not list it a second time.
    for (QQuickItem* row : items("infoRow"))
        EXPECT_NE(row->property("label").toString(), "ISRC") << "no second ISRC row";
    EXPECT_EQ(accessibleName(item("copyIsrcButton")), "Copy ISRC to clipboard");
    // Fills the clipboard with other text first, so that a copy that did nothing cannot pass on an
    // old value.
    QGuiApplication::clipboard()->setText("before", QClipboard::Clipboard);
    press("copyIsrcButton");
    // Copied without the dashes that the row shows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), "USABC2400001");

    ASSERT_TRUE(showSheet(track));
    EXPECT_FALSE(item("isrcRow"));
    // Label and value must match in one and the same row; matching them in separate rows would not
    // count.
    bool fallback = false;
    for (QQuickItem* row : items("infoRow"))
        fallback |= row->property("label").toString() == "ISRC" &&
                    row->property("value").toString() == "(assigned on publish)";
    EXPECT_TRUE(fallback);
}

// Opens the save dialog twice on one sheet, first dismissed and then answered, to show that a
// dismissal leaves the button usable.
TEST_F(TrackDetailQml, ExportMetadataOpensTheSaveDialogUnderTheEditedTitle) {
    ASSERT_TRUE(showSheet(track));
    // Set through the presenter and never saved, so the old title in the file name or in the file
    // would show that the stored record was used.
    presenter.setTitleText("Night Drive 2");
    press("exportMetadataButton");
    foundation::FileChooser* chooser = presenter.metadataChooser();
    ASSERT_TRUE(chooser->asking());
    QObject* dialog = window->findChild<QObject*>("metadataChooserDialog")
                          ->property("dialog").value<QObject*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), "Export track metadata to JSON file");
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{"JSON (*.json)"});
    EXPECT_EQ(dialog->property("fileMode").toInt(), 2) << "a save dialog";
    // Only the ending is compared, as the folder offered depends on the machine.
    EXPECT_TRUE(dialog->property("selectedFile").toUrl().toLocalFile().endsWith(
        "/Night Drive 2_metadata.json"));
    // Dismissed: nothing shown.
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !chooser->asking(); }));
    // Dismissing is not a failure, so no error may be raised for it.
    EXPECT_FALSE(presenter.showExportError());
    // A chosen file gets the working copy's metadata, and the sheet stays.
    press("exportMetadataButton");
    ASSERT_TRUE(chooser->asking());
    const QString file = rig.tmp.path() + "/chosen.json";
    chooser->accept(QUrl::fromLocalFile(file));
    // The file is read straight after accept, so it has to be written before that call returns.
    EXPECT_TRUE(library_files_rig::readAll(file).contains("Night Drive 2"));
    EXPECT_FALSE(presenter.showExportError());
    EXPECT_TRUE(sheet->property("opened").toBool());
    // accept was called on the chooser and not on the dialog, so the dialog has to follow the
    // chooser's state and hide by itself.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !dialog->property("visible").toBool(); }));
}

}  // namespace
}  // namespace velkor::library::dialogs
