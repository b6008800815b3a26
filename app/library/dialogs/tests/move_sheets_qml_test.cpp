// The two move sheets offscreen over the real store: what they show, the
// pickers, the new-name lines by mouse and keys, and that a sheet changes
// nothing in the library.
#include "library_files_rig.hpp"
#include "sheets_qml_rig.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "velkor/library/dialogs/move_track_sheet_presenter.hpp"

namespace velkor::library::dialogs {
namespace {

using sheets_qml_rig::SheetsQml;

// Each test presents a sheet in a QML window through present() and then drives it mostly with
// mouse and key events, while the store, the two bindings and the presenter are read from C++ to
// see what the sheet did.
class MoveSheetsQml : public SheetsQml {
  protected:
    library_files_rig::LibraryRig rig;
    foundation::TextBinding artist, album;
    QObject* sheet = nullptr;
    MoveTrackSheetPresenter* p = nullptr;

    // The QML passed in must give the sheet the id s, since the completion handler calls s.open().
    // The store and the bindings enter as required properties of the window, so the sheet works on
    // the fixture's own objects. The result is false when show() fails, the object name is not
    // found, the sheet has no presenter or it does not open in time, so callers assert on it.
    bool present(const QByteArray& sheetQml, const char* objectName) {
        if (!show("required property LibraryStore library\n"
                  "required property TextBinding artist\nrequired property TextBinding album\n" +
                      sheetQml + "\nComponent.onCompleted: s.open()\n",
                  {{"library", QVariant::fromValue(&rig.store)},
                   {"artist", QVariant::fromValue(&artist)},
                   {"album", QVariant::fromValue(&album)}}))
            return false;
        sheet = window->findChild<QObject*>(objectName);
        if (!sheet) return false;
        p = qobject_cast<MoveTrackSheetPresenter*>(sheet->property("p").value<QObject*>());
        // Waits for opened and not just for visible, so that the tests do not act on a sheet still
        // in its opening transition.
        return p && sheets_qml_rig::spinUntil([&] { return sheet->property("opened").toBool(); });
    }
    // Picks the entry of a picker by mouse: open, then the row.
    void pick(const char* picker, const QString& entry) {
        // The ASSERT macros need a function returning void, and on failure they leave only this
        // helper: the calling test goes on after it.
        QQuickItem* box = item(picker);
        ASSERT_TRUE(box);
        click(box);
        QObject* popup = box->property("popup").value<QObject*>();
        ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return popup->property("opened").toBool(); }));
        const int index = box->property("model").toStringList().indexOf(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        // The popup's list shows every entry of these short lists.
        QQuickItem* row = nullptr;
        // Goes depth first through the visible items until the first button with the entry's text.
        // The class is matched by name, which needs no private Qt header. It is a std::function
        // because the lambda calls itself.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (!at->isVisible() || row) return;
            if (at->inherits("QQuickAbstractButton") && at->property("text").toString() == entry)
                row = at;
            for (QQuickItem* c : at->childItems())
                walk(c);
        };
        walk(qobject_cast<QQuickItem*>(popup->property("contentItem").value<QObject*>()));
        ASSERT_TRUE(row) << entry.toStdString();
        click(row);
        // Waits until the popup is gone, as the next click could otherwise land on it and not on
        // the sheet.
        ASSERT_TRUE(
            sheets_qml_rig::spinUntil([&] { return !popup->property("visible").toBool(); }));
    }
    // Reads displayText and not the current entry: with index -1 the box still shows a name that
    // no entry carries.
    QString shownText(const char* picker) {
        return item(picker)->property("displayText").toString();
    }
};

// The steps build on each other: each starts from the names and the open line that the one before
// left behind, so moving a step changes what the later ones must expect.
TEST_F(MoveSheetsQml, TheSingleSheetPicksCreatesAndTellsItsCaller) {
    // "Three" has an album but no artist, which puts Working Files in the picker and Loose among
    // its albums.
    rig.start({library_files_rig::filedRecord("Song", "Nova", std::nullopt),
               library_files_rig::filedRecord("Two", "Beta", "B1"),
               library_files_rig::filedRecord("Three", std::nullopt, "Loose"),
               library_files_rig::filedRecord("Four", "Alpha", "A1")});
    const std::vector<Track> before = rig.store.tracks();
    artist.setText("Nova");  // the caller seeds the track's names
    album.setText("");
    // The track object has no album field, hence Singles in the current location, while the empty
    // album binding gives Singles in the new one.
    ASSERT_TRUE(
        present("MoveTrackSheet { id: s; library: win.library; selectedArtist: win.artist;"
                " selectedAlbum: win.album; track: ({ title: \"Song\", artist: \"Nova\" });"
                " onSave: win.saves++; onCancel: win.cancels++ }",
                "moveTrackSheet"));
    EXPECT_EQ(sheet->property("width").toDouble(), 500);
    EXPECT_EQ(sheet->property("height").toDouble(), 500);
    EXPECT_EQ(item("sheetTitle")->property("text").toString(), "Move Track");
    EXPECT_EQ(item("trackLine")->property("text").toString(), "Track: Song");
    EXPECT_EQ(item("currentLocation")->property("text").toString(),
              "Current Location: Nova / Singles");
    EXPECT_FALSE(item("subtitleLine"));
    EXPECT_EQ(item("moveButton")->property("text").toString(), "Move Track");
    EXPECT_EQ(item("artistPicker")->property("model").toStringList(),
              (QStringList{"Unknown Artist", "Alpha", "Beta", "Nova", "Working Files"}));
    EXPECT_EQ(item("artistPicker")->width(), 250);
    EXPECT_EQ(shownText("artistPicker"), "Nova");
    EXPECT_EQ(shownText("albumPicker"), "") << "an empty album shows as it is";
    EXPECT_EQ(item("newLocation")->property("text").toString(), "Nova / Singles");
    for (const char* n :
         {"sheetTitle", "trackLine", "currentLocation", "artistPicker", "newArtistButton",
          "albumPicker", "newAlbumButton", "newLocation", "cancelButton", "moveButton"})
        expectInside(sheet, n);

    // Pickers by mouse: another artist keeps the album, which no entry carries.
    pick("albumPicker", "Singles");
    EXPECT_EQ(album.text(), "Singles");
    pick("artistPicker", "Beta");
    EXPECT_EQ(artist.text(), "Beta");
    EXPECT_EQ(item("albumPicker")->property("model").toStringList(),
              (QStringList{"Singles", "B1"}));
    // Singles is in Beta's list too, so the earlier switch kept a listed album. B1 is Beta's
    // alone: after the change to Alpha no entry matches and the index is -1.
    pick("albumPicker", "B1");
    pick("artistPicker", "Alpha");
    EXPECT_EQ(album.text(), "B1");
    EXPECT_EQ(shownText("albumPicker"), "B1") << "kept and shown";
    EXPECT_EQ(item("albumPicker")->property("currentIndex").toInt(), -1);
    EXPECT_EQ(item("newLocation")->property("text").toString(), "Alpha / B1");
    pick("artistPicker", "Working Files");
    EXPECT_EQ(artist.text(), "Working Files");
    EXPECT_EQ(item("albumPicker")->property("model").toStringList(),
              (QStringList{"Singles", "Loose"}));

    // A new artist typed and created: in the preview, the picker back, the album kept.
    click(item("newArtistButton"));
    // The row swaps the picker for a text field, so items are looked up again after each switch
    // rather than kept.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("newNameField") != nullptr; }));
    EXPECT_FALSE(item("artistPicker"));
    QQuickItem* field = item("newNameField");
    EXPECT_EQ(field->property("placeholderText").toString(), "New Artist Name");
    // Key events go to the item with focus, so typing has to wait for it.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return field->hasActiveFocus(); }));
    EXPECT_FALSE(item("newNameCreate")->isEnabled());
    type("Kai");
    EXPECT_TRUE(item("newNameCreate")->isEnabled());
    EXPECT_EQ(artist.text(), "Working Files") << "typing chooses nothing yet";
    click(item("newNameCreate"));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("artistPicker") != nullptr; }));
    EXPECT_EQ(artist.text(), "Kai");
    EXPECT_EQ(shownText("artistPicker"), "Kai");
    EXPECT_EQ(album.text(), "B1");
    EXPECT_EQ(item("newLocation")->property("text").toString(), "Kai / B1");
    EXPECT_EQ(item("albumPicker")->property("model").toStringList(), QStringList{"Singles"});

    // Cancel after typing discards it; the next line starts empty.
    click(item("newArtistButton"));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("newNameField") != nullptr; }));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("newNameField")->hasActiveFocus(); }));
    type("Zed");
    click(item("newNameCancel"));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("artistPicker") != nullptr; }));
    EXPECT_EQ(artist.text(), "Kai");
    click(item("newArtistButton"));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("newNameField") != nullptr; }));
    EXPECT_EQ(item("newNameField")->property("text").toString(), "");
    // Return in the field is the sheet's Move, never the line's Create.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("newNameField")->hasActiveFocus(); }));
    type("Q");
    // With "Q" typed, Create has a valid name and would turn the artist into Q. That it remains
    // Kai while saves() rises to 1 shows where Return went.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(artist.text(), "Kai");
    EXPECT_TRUE(item("newNameField")) << "the line stays open";
    click(item("newNameCancel"));

    // The album line: open also without an artist.
    artist.setText("");
    EXPECT_FALSE(item("albumPicker")->isEnabled());
    EXPECT_FALSE(item("newAlbumButton")->isEnabled());
    EXPECT_EQ(item("newLocation")->property("text").toString(), "Unknown Artist / B1");
    // Opened through the presenter because the button is disabled without an artist; the line
    // itself does not depend on one.
    p->openNewAlbum();
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("newNameField") != nullptr; }));
    EXPECT_TRUE(item("newNameField")->isEnabled());
    EXPECT_EQ(item("newNameField")->property("placeholderText").toString(), "New Album Name");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("newNameField")->hasActiveFocus(); }));
    type(" ");
    click(item("newNameCreate"));
    EXPECT_EQ(album.text(), " ") << "a blank name as typed";

    // Move with both names empty, then Escape and Cancel.
    album.setText("");
    EXPECT_EQ(item("newLocation")->property("text").toString(), "Unknown Artist / Singles");
    // Empty names do not hold Move back: saves() goes from 1 to 2.
    click(item("moveButton"));
    EXPECT_EQ(saves(), 2);
    // Neither the key nor the button closes the sheet; it only tells the caller, which is why
    // Cancel can still be clicked after Escape.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels(), 1);
    click(item("cancelButton"));
    EXPECT_EQ(cancels(), 2);
    EXPECT_TRUE(sheet->property("visible").toBool()) << "closes nothing itself";
    EXPECT_EQ(rig.store.tracks(), before) << "the sheet moved nothing";

    // Presented again: the pickers, empty lines.
    p->openNewArtist();
    p->newArtistName()->setText("left over");
    // close and open are invoked by name, since the sheet is known here only as a QObject. Waiting
    // for visible to turn false lets the closing finish before the sheet is opened again.
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !sheet->property("visible").toBool(); }));
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_TRUE(item("artistPicker"));
    EXPECT_EQ(p->newArtistName()->text(), "");
}

struct BatchCase {
    int count;
    const char* title;
};

// The count goes into title and button as plain digits: 1 still reads Track(s), and 1200 gets no
// group separator.
TEST_F(MoveSheetsQml, TheBatchSheetCountsInTitleAndButton) {
    rig.start({});
    // Each round presents the sheet anew, and saves() and cancels() are expected to be 1 in each,
    // so the counts must not carry over from the round before.
    for (const BatchCase c : {BatchCase{3, "Move 3 Track(s)"}, BatchCase{1, "Move 1 Track(s)"},
                              BatchCase{1200, "Move 1200 Track(s)"}}) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(present(
            "BatchMoveTracksSheet { id: s; library: win.library;"
            " selectedArtist: win.artist; selectedAlbum: win.album; trackCount: " +
                QByteArray::number(c.count) + "; onSave: win.saves++; onCancel: win.cancels++ }",
            "batchMoveTracksSheet"));
        EXPECT_EQ(sheet->property("width").toDouble(), 500);
        EXPECT_EQ(sheet->property("height").toDouble(), 450);
        EXPECT_EQ(item("sheetTitle")->property("text").toString(), c.title);
        EXPECT_EQ(item("moveButton")->property("text").toString(), c.title);
        EXPECT_EQ(item("subtitleLine")->property("text").toString(),
                  "All selected tracks will be moved to the same artist and album.");
        EXPECT_FALSE(item("currentLocation"));
        EXPECT_FALSE(item("trackLine"));
        EXPECT_EQ(item("artistPicker")->property("model").toStringList(),
                  QStringList{"Unknown Artist"});
        EXPECT_EQ(item("albumPicker")->property("model").toStringList(), QStringList{"Singles"});
        EXPECT_FALSE(item("albumPicker")->isEnabled());
        for (const char* n : {"sheetTitle", "subtitleLine", "artistPicker", "albumPicker",
                              "newLocation", "cancelButton", "moveButton"})
            expectInside(sheet, n);
        // The keypad's Enter is a key of its own in Qt, apart from the Return pressed in the other
        // test, and must trigger Move as well.
        QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(saves(), 1);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_EQ(cancels(), 1);
    }
}

}  // namespace
}  // namespace velkor::library::dialogs
