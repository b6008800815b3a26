// The "Library Organization" sheet, its two create forms and the text field
// with suggestions, offscreen in QML over the real store and a real data
// folder, every Qt warning a failure: what they show, and mouse and keys.
#include <gtest/gtest.h>
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include "library_files_rig.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "velkor/library/view/artist_album_manager_presenter.hpp"

namespace velkor::library::view {
namespace {

// These two names are references to shared helpers, so the fixture and the tests use the same
// warning trap and the same waiting loop as other test files that bind them.
constexpr auto& organizer_warning_trap = velkor::foundation_testing::qml_warning_trap;
constexpr auto& organizer_spin_until = velkor::foundation_testing::spin_until;

// Each character as a key press and release on the window's focus item.
void organizerType(QWindow* w, const QString& text) {
    // The keys go to whatever item has focus, so a caller first waits for active focus on its
    // field. toLatin1() turns a character outside Latin-1 into 0, so pass only plain text here.
    for (QChar ch : text)
        QTest::keyClick(w, ch.toLatin1());
}

// A missing artist or album (no value) and an empty text are different inputs, and the sheet's
// test relies on both. The title also names the file, so titles within one rig should differ.
Track organizerQmlRecord(const std::string& title, std::optional<std::string> artist,
                         std::optional<std::string> album) {
    Track t = library_files_rig::record(title, title + ".wav");
    t.artist = std::move(artist);
    t.album = std::move(album);
    return t;
}

// Holds the engine, one window and the message handler that was installed before. A test builds
// its rig, calls show(), then finds items by objectName and drives them with real mouse and key
// events.
class OrganizerQml : public ::testing::Test {
  protected:
    // The trap goes in before any QML is loaded, so warnings from compiling and creating the
    // component reach it too.
    void SetUp() override { previous = qInstallMessageHandler(organizer_warning_trap); }
    void TearDown() override {
        // The order matters: the window goes first and the handler last, so warnings raised while
        // bindings and items are torn down still reach the trap.
        window.reset();
        // No event loop runs after the test body, so objects handed to deleteLater() would linger
        // past the trap. This deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }
    // `body` inside a 1280 × 800 window, given the initial properties.
    bool show(const QByteArray& body, const QVariantMap& properties) {
        // The component is needed only while creating. The window it makes belongs to the fixture
        // afterwards, while the engine has to stay alive as long as the window does.
        QQmlComponent c(&engine);
        // The body is pasted inside the window, so it can declare required properties there and
        // reach them as win.something. The URL only gives the source a base and a name for
        // messages; nothing is written to that path.
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Foundation\n"
                  "import Velkor.Library.View\nimport Velkor.Library.Dialogs\n"
                  "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n" +
                      body + "\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/organizer_test.qml"));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns bool. Callers wrap show() in ASSERT_TRUE to stop there.
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        // Required properties must be given at creation, since setting them later would already be
        // an error. The cast yields null when creation failed or the root is no window.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(properties)));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return false;
        // Mouse and key events need a window that is really exposed, so this waits up to 30
        // seconds for a slow machine.
        return QTest::qWaitForWindowExposed(window.get(), 30000);
    }
    // Follows QObject parents and ignores visibility: a hidden item is found as well, and with two
    // items of one name only one of them comes back. Null when there is none.
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    // The shown items of that name in the visual tree (list and repeater
    // rows have no QObject parent to find them by), in tree order.
    std::vector<QQuickItem*> items(const char* name) {
        std::vector<QQuickItem*> out;
        // A std::function, because the lambda has to call itself. An invisible item ends its
        // branch, so whatever lies in a closed form is left out.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (!at->isVisible()) return;
            if (at->objectName() == QLatin1String(name)) out.push_back(at);
            // Child items come in the list's own order, which for delegates need not be their
            // order on screen. The stable sort by y puts rows top to bottom and leaves items at
            // equal height as they were.
            auto children = at->childItems();
            // Rows in the order they stand.
            std::stable_sort(children.begin(), children.end(),
                             [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
            for (QQuickItem* c : children)
                walk(c);
        };
        // The walk begins at the window's root item, above the page content, so items inside open
        // popups are reached too.
        walk(window->contentItem());
        return out;
    }
    void click(QQuickItem* target) { foundation_testing::click_where_shown(window.get(), target); }
    // Inside the window and seen.
    void expectShown(const char* name) {
        QQuickItem* it = item(name);
        // This ASSERT leaves only the helper, not the calling test. It keeps the lines below from
        // using a null item.
        ASSERT_TRUE(it) << name;
        EXPECT_TRUE(it->isVisible()) << name;
        // The item's own rectangle is turned into window coordinates and must lie wholly inside
        // 1280 × 800, the size show() gives the window. A partly cut off item fails.
        const QRectF r = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        EXPECT_TRUE(QRectF(0, 0, 1280, 800).contains(r)) << name;
    }

    // Declared before the window, so it is destroyed after it even if TearDown() has not emptied
    // the pointer.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

// One long walk through the sheet: lists and preview first, then selection, both forms, and the
// buttons that leave the sheet. Later steps build on the selection and folders left by earlier
// ones.
TEST_F(OrganizerQml, TheSheetShowsTheListsAndMakesFoldersThroughItsForms) {
    library_files_rig::LibraryRig rig;
    // Nova gets three albums out of three tracks: "Live", no album and an empty album name. Echo
    // has one track without an album.
    rig.start({organizerQmlRecord("One", "Nova", "Live"), organizerQmlRecord("Two", "Nova", {}),
               organizerQmlRecord("Three", "Nova", ""), organizerQmlRecord("Four", "Echo", {})});
    ASSERT_TRUE(show("required property LibraryStore library\n"
                     "ArtistAlbumManagerView { id: sheet; objectName: \"sheet\"; library: win.library }\n"
                     "Component.onCompleted: sheet.open()\n",
                     {{"library", QVariant::fromValue(&rig.store)}}));
    // Looked up as a plain QObject, because a popup is not itself a QQuickItem and item() would
    // not find it.
    QObject* sheet = window->findChild<QObject*>("sheet");
    ASSERT_TRUE(sheet);
    // "opened" turns true only once the opening has finished, so sizes and positions read after
    // this are the final ones.
    ASSERT_TRUE(organizer_spin_until([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(sheet->property("width").toDouble(), 800);
    EXPECT_EQ(sheet->property("height").toDouble(), 500);
    // The view exposes its presenter as property "p". The test needs the C++ object to read the
    // selection and to replace its hooks.
    auto* p = qobject_cast<ArtistAlbumManagerPresenter*>(sheet->property("p").value<QObject*>());
    ASSERT_TRUE(p);
    // The presenter's print hook is replaced with one that drops the text.
    p->setPrint([](const std::string&) {});
    for (const char* name : {"closeButton", "organizeButton", "sheetTitle", "newArtistButton",
                             "artistList", "noArtistLabel", "showInFilesButton", "previewScroll"})
        expectShown(name);
    EXPECT_EQ(item("sheetTitle")->property("text").toString(), "Library Organization");
    EXPECT_EQ(item("noArtistLabel")->property("text").toString(), "Select an artist to see albums");
    // The three least widths add up to 750, which fits the sheet's 800.
    EXPECT_GE(item("artistsPane")->width(), 200);
    EXPECT_GE(item("albumsPane")->width(), 250);
    EXPECT_GE(item("folderPane")->width(), 300);
    // List rows are created during layout, so their number is waited for rather than read at once.
    ASSERT_TRUE(organizer_spin_until([&] { return items("artistRow").size() == 2; }));
    // One line for Audio, one for each of the two artists, one album line under Echo and three
    // under Nova: 1 + 2 + 1 + 3 = 7.
    EXPECT_EQ(items("previewLine").size(), 7u);
    {
        // The tree's lines as drawn: album lines in the secondary colour, monospaced.
        const QString sign = QString::fromUtf8("\xF0\x9F\x93\x81");
        // The colour is read from the sheet itself, so the check holds under another palette.
        const QColor secondary = sheet->property("secondary").value<QColor>();
        std::vector<std::pair<QString, bool>> drawn;
        for (auto* l : items("previewLine"))
            drawn.push_back({l->property("text").toString(),
                             l->property("color").value<QColor>() == secondary});
        // Artists stand in name order whatever the order of the tracks. A track with no album goes
        // under "Unsorted", while an empty album name stays a folder of its own with nothing
        // before the slash, sorted ahead of "Live".
        const std::vector<std::pair<QString, bool>> expected = {
            {sign + " Audio/", false},         {"  " + sign + " Echo/", false},
            {"    " + sign + " Unsorted/", true}, {"  " + sign + " Nova/", false},
            {"    " + sign + " /", true},      {"    " + sign + " Live/", true},
            {"    " + sign + " Unsorted/", true}};
        EXPECT_EQ(drawn, expected);
        EXPECT_NE(secondary, items("previewLine")[0]->property("color").value<QColor>());
        // QFontInfo describes the font actually matched, not the one asked for, so this fails if a
        // proportional font was substituted.
        EXPECT_TRUE(QFontInfo(items("previewLine")[0]->property("font").value<QFont>()).fixedPitch());
    }

    // Nova chosen with the mouse: her albums with their counts.
    QQuickItem* nova = items("artistRow")[1];
    // Index 1, because Echo sorts before Nova.
    EXPECT_EQ(nova->property("text").toString(), "Nova");
    click(nova);
    EXPECT_EQ(p->selectedArtist(), "Nova");
    expectShown("newAlbumButton");
    // item() finds hidden items too, so the label can be asked whether it is hidden.
    EXPECT_FALSE(item("noArtistLabel")->isVisible());
    ASSERT_TRUE(organizer_spin_until([&] { return items("albumRow").size() == 3; }));
    // Nova owns three of the four tracks. The loop accepts the text on any visible detail line, so
    // it does not tie the count to a particular row.
    bool sawCount = false;
    for (auto* d : items("rowDetail"))
        sawCount = sawCount || d->property("text").toString() == "3 track(s)";
    EXPECT_TRUE(sawCount);
    // A click under the rows clears the choice again.
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      item("artistList")->mapToScene({50, item("artistList")->height() - 10}).toPoint());
    // The click landed 10 pixels above the list's lower edge, which two short rows do not reach.
    EXPECT_FALSE(p->hasSelectedArtist());
    EXPECT_TRUE(item("noArtistLabel")->isVisible());
    // Nova is chosen again, because the album form further down is opened for the selected artist.
    click(items("artistRow")[1]);

    // The artist form: typed, cancelled with Escape, then made with Return.
    click(item("newArtistButton"));
    QObject* artistSheet = window->findChild<QObject*>("newArtistSheet");
    ASSERT_TRUE(artistSheet);
    ASSERT_TRUE(organizer_spin_until([&] { return artistSheet->property("opened").toBool(); }));
    // Being open and having focus are waited for separately: keys sent before the field has focus
    // would go to another item.
    ASSERT_TRUE(organizer_spin_until([&] { return item("nameField")->hasActiveFocus(); }));
    organizerType(window.get(), "Kai");
    EXPECT_EQ(p->newArtistName()->text(), "Kai");
    // Escape has to reach the form on top only; the sheet underneath must survive it.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(organizer_spin_until([&] { return !artistSheet->property("visible").toBool(); }));
    EXPECT_TRUE(sheet->property("visible").toBool()) << "Escape closed only the form";
    // Cancelling empties the shared name, which is why the form opened next starts with an empty
    // field.
    EXPECT_EQ(p->newArtistName()->text(), "");
    EXPECT_FALSE(QFileInfo::exists(rig.at("Kai")));
    click(item("newArtistButton"));
    ASSERT_TRUE(organizer_spin_until([&] { return artistSheet->property("opened").toBool(); }));
    ASSERT_TRUE(organizer_spin_until([&] { return item("nameField")->hasActiveFocus(); }));
    EXPECT_EQ(item("nameField")->property("text").toString(), "") << "the next form starts empty";
    organizerType(window.get(), "Kai");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(organizer_spin_until([&] { return !artistSheet->property("visible").toBool(); }));
    // The new artist gets a "Singles" folder inside the artist's own, so this one check proves
    // both levels.
    EXPECT_TRUE(QFileInfo(rig.at("Kai/Singles")).isDir());

    // The album form for Nova, with the mouse.
    click(item("newAlbumButton"));
    QObject* albumSheet = window->findChild<QObject*>("newAlbumSheet");
    ASSERT_TRUE(albumSheet);
    ASSERT_TRUE(organizer_spin_until([&] { return albumSheet->property("opened").toBool(); }));
    // Nova is still selected after another artist was made, and the form takes her name from that
    // selection.
    EXPECT_EQ(item("artistLine")->property("text").toString(), "Artist: Nova");
    // Both forms have an item called "nameField", and item() could return the one in the closed
    // artist form. items() skips hidden branches, so it finds the field on show.
    ASSERT_TRUE(organizer_spin_until([&] {
        for (auto* f : items("nameField"))
            if (f->hasActiveFocus()) return true;
        return false;
    }));
    organizerType(window.get(), "Tour");
    // The same doubling applies to "createButton": only the button of the open form is visible and
    // gets picked.
    QQuickItem* create = nullptr;
    for (auto* b : items("createButton"))
        if (b->parentItem() && b->window() && b->isVisible()) create = b;
    ASSERT_TRUE(create);
    click(create);
    ASSERT_TRUE(organizer_spin_until([&] { return !albumSheet->property("visible").toBool(); }));
    EXPECT_TRUE(QFileInfo(rig.at("Nova/Tour")).isDir());

    // Show in Files and Close.
    std::vector<QUrl> opened;
    // The opener is replaced by one that notes the URL and reports success, so no file manager
    // starts during the test.
    p->setOpenURL([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    click(item("showInFilesButton"));
    // Comparing whole vectors proves a single request, and that it names the audio folder.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(rig.audio())});
    click(item("organizeButton"));
    EXPECT_TRUE(sheet->property("visible").toBool()) << "the sheet stays after organising";
    click(item("closeButton"));
    ASSERT_TRUE(organizer_spin_until([&] { return !sheet->property("visible").toBool(); }));
}

// One row of the table below: a form's source and what it should show. With the artist line the
// form is 50 taller, 250 against 200.
struct StandInForm {
    const char* qml;         // the form as its caller writes it
    const char* objectName;
    const char* title;
    const char* placeholder;
    int height;
    const char* artistLine;  // "" for none
};

// The forms are shown without the sheet. Their handlers merely count in the window's saves and
// cancels, so whatever else happened would have to be the form's own doing.
TEST_F(OrganizerQml, TheStandInFormsOnlyTellTheirCaller) {
    const StandInForm forms[] = {
        {"NewArtistSheet { id: s; artistName: win.name; onSave: win.saves++;"
         " onCancel: win.cancels++ }",
         "newArtistSheet", "Create New Artist", "Artist Name", 200, ""},
        {"NewAlbumSheet { id: s; albumName: win.name; artistName: \"Nova\";"
         " onSave: win.saves++; onCancel: win.cancels++ }",
         "newAlbumSheet", "Create New Album", "Album Name", 250, "Artist: Nova"},
    };
    for (const StandInForm& f : forms) {
        SCOPED_TRACE(f.objectName);
        library_files_rig::LibraryRig rig;
        rig.start({});
        // Listed before the form opens, to compare with the same listing at the end.
        const QStringList before =
            QDir(rig.audio()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // QML gets a pointer to this object, so what is typed in the form can be read back here in
        // C++.
        foundation::TextBinding name;
        ASSERT_TRUE(show(QByteArray("required property TextBinding name\n"
                                    "property int saves: 0\nproperty int cancels: 0\n") +
                             f.qml + "\nComponent.onCompleted: s.open()\n",
                         {{"name", QVariant::fromValue(&name)}}));
        QObject* s = window->findChild<QObject*>(f.objectName);
        ASSERT_TRUE(s);
        ASSERT_TRUE(organizer_spin_until([&] { return s->property("opened").toBool(); }));
        EXPECT_EQ(s->property("width").toDouble(), 400);
        EXPECT_EQ(s->property("height").toDouble(), f.height);
        EXPECT_EQ(item("sheetTitle")->property("text").toString(), f.title);
        // Tests the first character, so "" means no line is expected. The artist form has no such
        // item at all, hence null rather than hidden.
        if (*f.artistLine)
            EXPECT_EQ(item("artistLine")->property("text").toString(), f.artistLine);
        else
            EXPECT_FALSE(item("artistLine"));
        QQuickItem* field = item("nameField");
        EXPECT_EQ(field->width(), 300);
        EXPECT_EQ(field->property("placeholderText").toString(), f.placeholder);
        QQuickItem* create = item("createButton");
        EXPECT_FALSE(create->isEnabled()) << "disabled for the empty text";
        // Return with nothing typed does nothing either.
        ASSERT_TRUE(organizer_spin_until([&] { return field->hasActiveFocus(); }));
        // The key must not get round the disabled button: with an empty name, Return may not count
        // as a save.
        QTest::keyClick(window.get(), Qt::Key_Return);
        EXPECT_EQ(window->property("saves").toInt(), 0);
        QTest::keyClick(window.get(), Qt::Key_Space);
        EXPECT_EQ(name.text(), " ");
        EXPECT_TRUE(create->isEnabled()) << "a blank is a name, not trimmed";
        QTest::keyClick(window.get(), Qt::Key_Return);
        EXPECT_EQ(window->property("saves").toInt(), 1);
        click(create);
        // The first save left the name as it was, so the button is still enabled and a second save
        // is counted.
        EXPECT_EQ(window->property("saves").toInt(), 2);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // Escape is passed on as a cancel while the form stays open, so the Cancel button can
        // still be clicked for the second count.
        EXPECT_EQ(window->property("cancels").toInt(), 1);
        click(item("cancelButton"));
        EXPECT_EQ(window->property("cancels").toInt(), 2);
        EXPECT_TRUE(s->property("visible").toBool()) << "the form closes nothing itself";
        EXPECT_EQ(name.text(), " ") << "nor does it empty the name";
        // Every control inside the form.
        const QRectF form(s->property("x").toDouble(), s->property("y").toDouble(), 400, f.height);
        for (const char* n : {"sheetTitle", "artistLine", "nameField", "cancelButton", "createButton"}) {
            QQuickItem* it = item(n);
            // The artist form has no "artistLine", so a missing item is passed over here; the
            // check further up covers that case.
            if (!it) continue;
            EXPECT_TRUE(form.contains(it->mapRectToScene(QRectF(0, 0, it->width(), it->height()))))
                << n;
        }
        EXPECT_EQ(QDir(rig.audio()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before)
            << "the form made no folder";
    }
}

// One field taken through its states in turn: opened by focus, narrowed by typing, closed by
// Return, by a pick and by Escape, then reopened. Each step starts from the text the one before
// left.
TEST_F(OrganizerQml, TheFieldOffersMatchesAndAPickWritesAndUnfocuses) {
    foundation::TextBinding text;
    QStringList twelve{"Rock", "Rockabilly", "Punk Rock"};
    // Together with the three names above this makes fifteen, more than the list shows at once.
    for (int i = 1; i <= 12; ++i)
        twelve << QString("Rock Band %1").arg(i);
    // The button under the field is there to show whether the open list pushes the layout down or
    // merely covers it.
    ASSERT_TRUE(show("required property TextBinding text\nrequired property list<string> names\n"
                     "Column { width: 300; x: 20; y: 20\n"
                     " AutocompleteTextField { id: f; width: 300; placeholder: \"Artist\";"
                     " text: win.text; suggestions: win.names }\n"
                     " Button { objectName: \"below\"; text: \"Below\" } }\n",
                     {{"text", QVariant::fromValue(&text)}, {"names", twelve}}));
    QQuickItem* control = item("autocompleteTextField");
    QQuickItem* field = item("autocompleteField");
    QQuickItem* dropdown = item("autocompleteDropdown");
    ASSERT_TRUE(control && field && dropdown);
    // Measured while the list is closed, as the base for the growth checked below.
    const double closedHeight = control->height();
    EXPECT_FALSE(dropdown->isVisible());
    click(field);
    ASSERT_TRUE(organizer_spin_until([&] { return dropdown->isVisible(); }));
    // An empty text matches each of the fifteen names, and the list stops at eight rows.
    EXPECT_EQ(items("suggestionRow").size(), 8u) << "fifteen matches, eight rows";
    EXPECT_LE(dropdown->height(), 200);
    // The column lays itself out again at the next polish.
    EXPECT_TRUE(organizer_spin_until([&] { return control->height() > closedHeight; }))
        << "the list takes its height in the column";
    EXPECT_GT(item("below")->y(), field->height() + dropdown->height() - 1)
        << "what follows moves down";

    organizerType(window.get(), "rock");
    EXPECT_EQ(text.text(), "rock");
    ASSERT_TRUE(organizer_spin_until([&] { return items("suggestionRow").size() == 8; }));
    // "rock" finds names regardless of case, but "Rock" itself, equal apart from case, is not
    // offered although it stands first in the list. The next name leads instead.
    EXPECT_EQ(items("suggestionRow")[0]->property("text").toString(), "Rockabilly");
    // Return closes the list without taking its first row: the text stays "rock" and the field
    // keeps the focus.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(dropdown->isVisible());
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(text.text(), "rock");
    organizerType(window.get(), "ab");
    ASSERT_TRUE(organizer_spin_until([&] { return dropdown->isVisible(); }));
    // The text is now "rockab", which a single name contains.
    ASSERT_EQ(items("suggestionRow").size(), 1u);
    click(items("suggestionRow")[0]);
    // The pick replaces the typed text with the name as spelled in the list, capital included.
    EXPECT_EQ(text.text(), "Rockabilly");
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_FALSE(dropdown->isVisible());
    // Back in the field: nothing else holds "Rockabilly".
    click(field);
    ASSERT_TRUE(field->hasActiveFocus());
    EXPECT_FALSE(dropdown->isVisible());
    // Removing one letter leaves "Rockabill", which "Rockabilly" matches again without being equal
    // to it.
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    ASSERT_TRUE(organizer_spin_until([&] { return dropdown->isVisible(); }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(dropdown->isVisible());
    // Unlike Return, Escape also gives up the focus; both leave the text alone.
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_EQ(text.text(), "Rockabill");
    // Typing after a click opens it again; a text nothing holds shows none and stays.
    click(field);
    ASSERT_TRUE(field->hasActiveFocus());
    EXPECT_TRUE(organizer_spin_until([&] { return dropdown->isVisible(); })) << "focus asks again";
    // Closes the list with the focus kept, so that the next key shows typing alone can reopen it.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(dropdown->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    ASSERT_TRUE(organizer_spin_until([&] { return dropdown->isVisible(); })) << "typing reopens";
    ASSERT_EQ(items("suggestionRow").size(), 1u);
    EXPECT_EQ(items("suggestionRow")[0]->property("text").toString(), "Rockabilly");
    organizerType(window.get(), "zz");
    EXPECT_FALSE(dropdown->isVisible());
    // "Rockabill" lost one letter to Backspace and gained "zz". A text without a match stays as
    // typed.
    EXPECT_EQ(text.text(), "Rockabilzz");
}

}  // namespace
}  // namespace velkor::library::view
