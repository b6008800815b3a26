// The four name sheets offscreen: what each shows, and a table of typed
// texts and key presses with the confirm button's state and the callbacks.
#include <QSignalSpy>

#include "sheets_qml_rig.hpp"
#include "velkor/foundation/text_binding.hpp"

namespace velkor::library::dialogs {
namespace {

using sheets_qml_rig::SheetsQml;

// A row holds all that the two tests need to build one sheet and judge it. The three optional
// lines must be "" and not null, because the layout test reads their first character to choose
// between expecting a text and expecting no shown item.
struct NameSheetKind {
    const char* qml;  // as the caller writes it; `win.name` is the binding
    const char* objectName;
    const char* title;
    const char* placeholder;
    const char* confirm;
    int height;
    const char* artistLine;   // "" for none
    const char* currentLine;  // "" for none
    const char* note;         // "" for none
    const char* seed;         // the name the caller puts in first
};

// KeyCase picks rows by position, so inserting or moving one shifts the meaning of its `sheet`
// numbers. Each snippet has to use the id `s`, since both tests append `s.open()`, and to count
// into `win.saves` and `win.cancels`, which the rig's window declares. The album sheet is given an
// empty artist name and is still expected to show its line, as "Artist: ".
const NameSheetKind kNameSheets[] = {
    {"NewArtistSheet { id: s; artistName: win.name; onSave: win.saves++; onCancel: win.cancels++ }",
     "newArtistSheet", "Create New Artist", "Artist Name", "Create", 200, "", "", "", ""},
    {"NewAlbumSheet { id: s; albumName: win.name; artistName: \"\"; onSave: win.saves++;"
     " onCancel: win.cancels++ }",
     "newAlbumSheet", "Create New Album", "Album Name", "Create", 250, "Artist: ", "", "", ""},
    {"EditArtistSheet { id: s; originalName: \"Nova\"; editedName: win.name;"
     " onSave: win.saves++; onCancel: win.cancels++ }",
     "editArtistSheet", "Rename Artist", "New Artist Name", "Rename", 250, "", "Current name: Nova",
     "All tracks by this artist will be updated and files will be moved.", "Nova"},
    {"EditAlbumSheet { id: s; artistName: \"Nova\"; originalAlbumName: \"Live\";"
     " editedName: win.name; onSave: win.saves++; onCancel: win.cancels++ }",
     "editAlbumSheet", "Rename Album", "New Album Name", "Rename", 280, "Artist: Nova",
     "Current album: Live", "All tracks in this album will be updated and files will be moved.",
     "Live"},
};

TEST_F(SheetsQml, EachNameSheetShowsItsLinesInsideItsFixedSize) {
    for (const NameSheetKind& k : kNameSheets) {
        SCOPED_TRACE(k.objectName);
        foundation::TextBinding name(k.seed);
        // `name` is a required property, so the window can be created only if the binding is among
        // the initial properties. The sheet is opened by the completed window, not by the test.
        ASSERT_TRUE(show(QByteArray("required property TextBinding name\n") + k.qml +
                             "\nComponent.onCompleted: s.open()\n",
                         {{"name", QVariant::fromValue(&name)}}));
        // Looked up as a QObject because `item()` walks visual items only, and the sheet is an
        // object with `opened` and `open()` rather than a node of that tree.
        QObject* s = window->findChild<QObject*>(k.objectName);
        ASSERT_TRUE(s);
        // Sizes and positions are read only after `opened` is true, as a running enter transition
        // could still be changing them.
        ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return s->property("opened").toBool(); }));
        EXPECT_EQ(s->property("width").toDouble(), 400);
        EXPECT_EQ(s->property("height").toDouble(), k.height);
        EXPECT_EQ(item("sheetTitle")->property("text").toString(), k.title);
        EXPECT_EQ(item("nameField")->width(), 300);
        EXPECT_EQ(item("nameField")->property("placeholderText").toString(), k.placeholder);
        EXPECT_EQ(item("nameField")->property("text").toString(), k.seed);
        EXPECT_EQ(item("createButton")->property("text").toString(), k.confirm);
        const std::pair<const char*, const char*> lines[] = {
            {"artistLine", k.artistLine}, {"currentLine", k.currentLine}, {"noteLine", k.note}};
        for (auto [objectName, text] : lines) {
            if (*text) {
                ASSERT_TRUE(item(objectName)) << objectName;
                EXPECT_EQ(item(objectName)->property("text").toString(), text);
                expectInside(s, objectName);
            } else {
                // `item()` returns shown items only, so a line that exists but is hidden passes
                // here just like one that was never created.
                EXPECT_FALSE(item(objectName)) << objectName;
            }
        }
        for (const char* n : {"sheetTitle", "nameField", "cancelButton", "createButton"})
            expectInside(s, n);
    }
}

// One step: keys (a text typed, or a named key) and what follows.
struct Step {
    const char* keys;  // typed text, or "<BS>" (Backspace), "<AllBS>" (the field emptied),
                       // "<Ret>", "<Ent>", "<Esc>", "<Shift+A>" (one capital typed)
    bool enabled;      // the confirm button after the step
    // Running totals since the window was shown, not what this step added: two confirming keys in
    // a row are written as 1 and then 2.
    int saves, cancels;
    const char* bound;  // the caller's text after the step
};

struct KeyCase {
    // An index outside the table is not checked before use.
    int sheet;  // index into kNameSheets
    const char* what;
    std::vector<Step> steps;
};

// Each case gets a fresh window and binding, and its steps then build on each other: text, focus
// and counters carry over from one step to the next. A confirming key must count as a save only
// while the button is enabled, so every row checks key handling and button state together.
TEST_F(SheetsQml, TypedTextsAndKeysDecideTheConfirmButtonAndTheCallbacks) {
    // The two create sheets accept any text that is not empty, a single space included. The rename
    // sheets also refuse the original name, compared exactly: from "Nova", Backspace gives "Nov"
    // (enabled), a capital gives "NovA" (enabled), and going back to "Nova" disables the button
    // again, while "Nova " with a trailing space enables it.
    const KeyCase cases[] = {
        {0,
         "create: empty, one space, Return",
         {{"<Ret>", false, 0, 0, ""},
          {"<Ent>", false, 0, 0, ""},
          {" ", true, 0, 0, " "},
          {"<Ret>", true, 1, 0, " "},
          {"<Ent>", true, 2, 0, " "},
          {"<Esc>", true, 2, 1, " "}}},
        {1,
         "create album: typed, emptied, Escape",
         {{"Tour", true, 0, 0, "Tour"},
          {"<AllBS>", false, 0, 0, ""},
          {"<Ret>", false, 0, 0, ""},
          {"<Esc>", false, 0, 1, ""},
          {"<Esc>", false, 0, 2, ""}}},
        {2,
         "rename artist: seeded, case change, back, emptied",
         {{"<Ret>", false, 0, 0, "Nova"},
          {"<BS>", true, 0, 0, "Nov"},
          {"<Shift+A>", true, 0, 0, "NovA"},
          {"<Ret>", true, 1, 0, "NovA"},
          {"<BS>", true, 1, 0, "Nov"},
          {"a", false, 1, 0, "Nova"},
          {"<Ret>", false, 1, 0, "Nova"},
          {" ", true, 1, 0, "Nova "},
          {"<AllBS>", false, 1, 0, ""},
          {"<Esc>", false, 1, 1, ""}}},
        {3,
         "rename album: seeded, a new name, Escape while enabled",
         {{"<Esc>", false, 0, 1, "Live"},
          {"<AllBS>", false, 0, 1, ""},
          {"Dawn", true, 0, 1, "Dawn"},
          {"<Esc>", true, 0, 2, "Dawn"},
          {"<Ent>", true, 1, 2, "Dawn"}}},
    };
    for (const KeyCase& c : cases) {
        const NameSheetKind& k = kNameSheets[c.sheet];
        SCOPED_TRACE(c.what);
        foundation::TextBinding name(k.seed);
        ASSERT_TRUE(show(QByteArray("required property TextBinding name\n") + k.qml +
                             "\nComponent.onCompleted: s.open()\n",
                         {{"name", QVariant::fromValue(&name)}}));
        QObject* s = window->findChild<QObject*>(k.objectName);
        ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return s->property("opened").toBool(); }));
        QQuickItem* field = item("nameField");
        // Key events go to whatever has the focus in the window, so a key sent before the field
        // has it would be lost and shift all later steps.
        ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return field->hasActiveFocus(); }));
        // Holds for both kinds of sheet: the create sheets start with empty text, the rename
        // sheets with the unchanged original name.
        EXPECT_FALSE(item("createButton")->isEnabled()) << "starts disabled";
        for (const Step& st : c.steps) {
            const QString keys = st.keys;
            SCOPED_TRACE(keys.toStdString());
            // Named keys are matched as whole strings and anything else is typed character by
            // character. Return and the keypad's Enter are different Qt keys, so both are sent.
            // "<AllBS>" repeats Backspace until the field is empty, which ends only if the cursor
            // stands behind the text.
            if (keys == "<Ret>")
                QTest::keyClick(window.get(), Qt::Key_Return);
            else if (keys == "<Ent>")
                QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
            else if (keys == "<Esc>")
                QTest::keyClick(window.get(), Qt::Key_Escape);
            else if (keys == "<BS>")
                QTest::keyClick(window.get(), Qt::Key_Backspace);
            else if (keys == "<Shift+A>")
                QTest::keyClick(window.get(), 'A', Qt::ShiftModifier);
            else if (keys == "<AllBS>")
                while (!field->property("text").toString().isEmpty())
                    QTest::keyClick(window.get(), Qt::Key_Backspace);
            else
                type(keys);
            EXPECT_EQ(item("createButton")->isEnabled(), st.enabled);
            EXPECT_EQ(saves(), st.saves);
            EXPECT_EQ(cancels(), st.cancels);
            // Checked after each step, so the caller's text must follow every edit at once and not
            // wait for a save.
            EXPECT_EQ(name.text(), st.bound);
        }
        EXPECT_TRUE(s->property("visible").toBool()) << "the sheet closes nothing itself";
        // The buttons by mouse tell the same.
        const int savesBefore = saves();
        // Cancel is clicked first, which works because the sheet stays open afterwards and the
        // confirm button can still be reached.
        click(item("cancelButton"));
        EXPECT_EQ(cancels(), c.steps.back().cancels + 1);
        click(item("createButton"));
        // A click on a disabled button must not count. The "Nova" case ends emptied and stays at 1
        // save, while the "Dawn" case ends enabled and goes from 1 to 2.
        EXPECT_EQ(saves(), savesBefore + (c.steps.back().enabled ? 1 : 0));
    }
}

}  // namespace
}  // namespace velkor::library::dialogs
