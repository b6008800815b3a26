// The metadata form offscreen in a host's scroll view, every Qt warning a
// failure, driven by keys as a person would: the marks and the tempo warning
// following each keystroke, the texts of out-of-range values, the pickers
// keeping a value outside their lists, the credit rows, and each action
// writing exactly its own value once (showing the form writes nothing).

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/publisher/screens/track_metadata_draft.hpp"

using namespace velkor::publisher::screens;
using velkor::foundation_testing::spin_until;
using velkor::library::Credit;

namespace {

// Depth first over the visual tree, parent before children. Where rows repeat a name, this gives
// the first row's item.
QQuickItem* metadataItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = metadataItemNamed(child, name)) return hit;
    return nullptr;
}

// Appends matches in the order of the child items and keeps searching below a match. The tests
// depend on that order when they take entry 0 or 1 as the first or second credit row.
void metadataItemsNamed(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
    if (!from) return;
    if (from->objectName() == name) out.push_back(from);
    for (QQuickItem* child : from->childItems())
        metadataItemsNamed(child, name, out);
}

// Every value the form edits: the draft's writable properties and its credits.
QStringList editedNames() {
    QStringList out;
    const QMetaObject& mo = TrackMetadataDraft::staticMetaObject;
    // Starting at propertyOffset skips what QObject itself declares, such as the writable
    // objectName.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        // Properties without a setter are left out. Credits are asked for by name because the form
        // edits them through row actions instead of assigning the property. A property that
        // becomes writable also needs an action in the test that compares against this list.
        if (p.isWritable() || QByteArray(p.name()) == "credits") out << p.name();
    }
    return out;
}

// How often each edited value announced a change.
struct WriteLog {
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    explicit WriteLog(TrackMetadataDraft* d) {
        const QMetaObject& mo = TrackMetadataDraft::staticMetaObject;
        for (const QString& name : editedNames()) {
            // The spy listens to the property's own notify signal, so each listed property must
            // have one.
            const QMetaProperty p = mo.property(mo.indexOfProperty(name.toLatin1()));
            spies[name] = std::make_unique<QSignalSpy>(d, p.notifySignal());
        }
    }
    // Holds only the values that announced something. Comparing the whole map therefore checks two
    // things at once: the expected count, and silence from the rest.
    std::map<QString, int> counts() const {
        std::map<QString, int> out;
        for (const auto& [name, spy] : spies)
            if (spy->count() > 0) out[name] = int(spy->count());
        return out;
    }
    // Forgets the recorded signals but leaves the spies connected, so one log can serve a series
    // of actions.
    void clear() {
        for (auto& [name, spy] : spies)
            spy->clear();
    }
};

// The draft and the engine are members declared before the window, and the destructor drops the
// window first, since its items are bound to the draft.
struct FormHost {
    QQmlEngine engine;
    TrackMetadataDraft draft;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous;

    explicit FormHost(const TrackMetadata& values, WriteLog** log = nullptr) {
        previous = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
        draft.load(values);
        // Created after the load and before the QML: loading is not counted, while a write made by
        // building or showing the form is. The caller receives the log and owns it.
        if (log) *log = new WriteLog(&draft);
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Layouts
            import Velkor.Publisher.Screens
            ApplicationWindow {
                width: 600; height: 1800
                required property TrackMetadataDraft edited
                ScrollView {
                    id: scroll
                    objectName: "hostScroll"
                    anchors.fill: parent
                    contentWidth: availableWidth
                    ColumnLayout {
                        width: scroll.availableWidth
                        TrackMetadataFormSections {
                            Layout.fillWidth: true
                            draft: edited
                        }
                    }
                }
            })",
                          QUrl("qrc:/track_metadata_form_test.qml"));
        QObject* made = component.createWithInitialProperties(
            {{"edited", QVariant::fromValue<QObject*>(&draft)}});
        // Constructors cannot use ASSERT, so a failed load is reported here and leaves `window`
        // null for the test to assert on.
        EXPECT_TRUE(made) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(made));
        if (!window) return;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~FormHost() {
        // Destroyed while the trap is still in place, so that warnings from teardown are caught.
        window.reset();
        qInstallMessageHandler(previous);
    }
    QQuickItem* find(const QString& name) const {
        return window ? metadataItemNamed(window->contentItem(), name) : nullptr;
    }
    std::vector<QQuickItem*> all(const QString& name) const {
        std::vector<QQuickItem*> out;
        if (window) metadataItemsNamed(window->contentItem(), name, out);
        return out;
    }
    bool shows(const QString& name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // Key events sent to a window go to the item with active focus, so the wait must succeed
    // before any key is sent. A failed ASSERT ends only this method, not the test that called it.
    void focus(QQuickItem* item) const {
        ASSERT_TRUE(item);
        item->forceActiveFocus();
        ASSERT_TRUE(spin_until([&] { return item->hasActiveFocus(); }));
    }
    // Sends one key click per character, so the form sees each step as it would with a person
    // typing. A line break goes as Return, and other characters pass through Latin-1, which limits
    // the texts to that set. Nothing is cleared first: new text joins what the field already
    // holds.
    void type(QQuickItem* item, const QString& text) const {
        focus(item);
        for (QChar ch : text) {
            if (ch == '\n')
                QTest::keyClick(window.get(), Qt::Key_Return);
            else
                QTest::keyClick(window.get(), ch.toLatin1());
        }
    }
    void type(const QString& name, const QString& text) const { type(find(name), text); }
    // Focuses the first item of that name, then sends a single key; with several credit rows this
    // means the first row.
    void key(const QString& name, Qt::Key k) const {
        focus(find(name));
        QTest::keyClick(window.get(), k);
    }
};

}  // namespace

TEST(TrackMetadataForm, TheMarksFollowEachKeystroke) {
    FormHost f({});
    ASSERT_TRUE(f.window);
    // An empty draft: title and artist required, genre recommended.
    for (const auto& [mark, tip] : {std::pair{"titleMark", "Required"},
                                    {"artistMark", "Required"},
                                    {"genreMark", "Recommended"}}) {
        SCOPED_TRACE(mark);
        ASSERT_TRUE(f.shows(mark));
        EXPECT_EQ(f.find(mark)->property("tip").toString(), tip);
    }
    // The two levels differ in symbol as well as in tip: a cross for required, a triangle for
    // recommended.
    EXPECT_EQ(f.find("titleMark")->property("symbol").toString(), "xmark.circle.fill");
    EXPECT_EQ(f.find("genreMark")->property("symbol").toString(), "exclamationmark.triangle.fill");
    // Spaces keep the cross; one visible character removes it; taking it back returns it.
    f.type("titleField", "  ");
    // The spaces are stored as typed; only the mark treats them as blank.
    EXPECT_EQ(f.draft.title(), "  ");
    EXPECT_TRUE(f.shows("titleMark"));
    f.type("titleField", "x");
    EXPECT_FALSE(f.shows("titleMark"));
    // Sent without focusing again, since the title field still has focus. It deletes the x and
    // leaves the two spaces, which are blank again.
    QTest::keyClick(f.window.get(), Qt::Key_Backspace);
    EXPECT_TRUE(f.shows("titleMark"));
    f.type("artistField", "N");
    EXPECT_FALSE(f.shows("artistMark"));
    EXPECT_TRUE(f.shows("titleMark"));
    f.type("genreField", "g");
    EXPECT_FALSE(f.shows("genreMark"));
    // The album has no mark at all.
    EXPECT_EQ(f.find("albumMark"), nullptr);
    // The tempo warning appears and goes with the keys; the text stays as typed.
    EXPECT_FALSE(f.shows("bpmWarning"));
    // The calls add to one text. 19 is below 20 and warns, 190 is in range, 1900 is above 300 and
    // warns again, and 1900b is not a number, so the warning goes.
    f.type("bpmField", "19");
    EXPECT_TRUE(f.shows("bpmWarning"));
    EXPECT_EQ(f.find("bpmWarning")->property("tip").toString(),
              "BPM outside typical range (20-300)");
    f.type("bpmField", "0");
    EXPECT_FALSE(f.shows("bpmWarning"));
    f.type("bpmField", "0");
    EXPECT_TRUE(f.shows("bpmWarning"));
    f.type("bpmField", "b");
    EXPECT_FALSE(f.shows("bpmWarning"));
    EXPECT_EQ(f.draft.bpmString(), "1900b");
    // The tag count, shown only above zero.
    EXPECT_FALSE(f.shows("tagCount"));
    // Two commas around a space hold no tag, so the count is zero and hidden. With "a,b" added the
    // text is ", ,a,b", which has two.
    f.type("tagsField", ", ,");
    EXPECT_FALSE(f.shows("tagCount"));
    f.type("tagsField", "a,b");
    ASSERT_TRUE(f.shows("tagCount"));
    EXPECT_EQ(f.find("tagCount")->property("text").toString(), "2");
    EXPECT_EQ(f.draft.tags(), ", ,a,b");
}

TEST(TrackMetadataForm, OutOfRangeValuesShowAsTheyAreAndStayUntilMoved) {
    // Each value lies outside what its control can show: energy above the slider's end, and a
    // visibility and a role that are in neither menu.
    TrackMetadata v;
    v.energy = 1.7;
    v.duration = 245.9;
    v.backstoryVisibility = "friends";
    v.credits = {{QUuid::createUuid(), "Bo", "drummer", "B"}};
    FormHost f(v);
    ASSERT_TRUE(f.window);
    EXPECT_EQ(f.find("energyText")->property("text").toString(), "170%");
    // The slider can only stand at its end, 1.0. The draft must still hold 1.7, so the clamped
    // position may not be written back.
    EXPECT_DOUBLE_EQ(f.find("energySlider")->property("value").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(f.draft.energy(), 1.7);
    ASSERT_TRUE(f.shows("durationField"));
    EXPECT_EQ(f.find("durationText")->property("text").toString(), "4:05");
    // Neither picker selects anything, and neither rewrites its value.
    QQuickItem* visibility = f.find("backstoryVisibilityPicker");
    // An index of -1 means no selection. Showing that must not replace the stored text with a menu
    // entry.
    EXPECT_EQ(visibility->property("currentIndex").toInt(), -1);
    EXPECT_EQ(f.draft.backstoryVisibility(), "friends");
    QQuickItem* role = f.find("creditRolePicker");
    ASSERT_TRUE(role);
    EXPECT_EQ(role->property("currentIndex").toInt(), -1);
    EXPECT_EQ(f.draft.creditList()[0].role, "drummer");
    // The role menu lists the 13 labels in order.
    EXPECT_EQ(role->property("model").toStringList(),
              QStringList({"Producer", "Lyricist", "Co-Creator", "Inspiration", "Engineer",
                           "Writer", "Composer", "Arranger", "Vocalist", "Mixing", "Mastering",
                           "Instrumentalist", "Featuring"}));
    // Moving the slider writes its own value.
    f.key("energySlider", Qt::Key_Left);
    EXPECT_NEAR(f.draft.energy(), 0.9, 1e-9);
    EXPECT_EQ(f.find("energyText")->property("text").toString(), "90%");
    // A pick stores the raw value.
    f.key("backstoryVisibilityPicker", Qt::Key_Down);
    EXPECT_EQ(f.draft.backstoryVisibility(), "public");
    f.key("creditRolePicker", Qt::Key_Down);
    EXPECT_EQ(f.draft.creditList()[0].role, "producer");
    // The duration field follows the host's value.
    for (double hidden : {0.0, std::numeric_limits<double>::infinity(), -1.0}) {
        // Zero, infinite and negative lengths have nothing sensible to show, so the field hides. A
        // usable length brings it back.
        f.draft.setDuration(hidden);
        EXPECT_FALSE(f.shows("durationField")) << hidden;
    }
    f.draft.setDuration(3600);
    ASSERT_TRUE(f.shows("durationField"));
    EXPECT_EQ(f.find("durationText")->property("text").toString(), "60:00");
}

TEST(TrackMetadataForm, CreditRowsAddEditAndRemoveById) {
    FormHost f({});
    ASSERT_TRUE(f.window);
    // No credits: the header and the button only.
    EXPECT_TRUE(f.all("creditRow").empty());
    EXPECT_TRUE(f.shows("addCollaboratorButton"));
    // Space presses the button that has focus, so adding goes through the keyboard like the rest
    // of the form.
    f.key("addCollaboratorButton", Qt::Key_Space);
    f.key("addCollaboratorButton", Qt::Key_Space);
    ASSERT_EQ(f.draft.creditList().size(), 2u);
    // The draft has both credits at once, but the rows are made by the view, so the test waits for
    // them before reading their fields.
    ASSERT_TRUE(spin_until([&] { return f.all("creditRow").size() == 2; }));
    for (QQuickItem* picker : f.all("creditRolePicker"))
        EXPECT_EQ(picker->property("currentText").toString(), "Producer");
    for (QQuickItem* name : f.all("creditNameField"))
        EXPECT_EQ(name->property("text").toString(), "");
    // Typing a name in the second row reaches the draft at once.
    f.type(f.all("creditNameField")[1], "Ada");
    EXPECT_EQ(f.draft.creditList()[1].name, "Ada");
    f.type(f.all("creditDisplayNameField")[1], "A");
    EXPECT_EQ(f.draft.creditList()[1].displayName, "A");
    // Noted before the removal, since afterwards the same credit sits at index 0 and only its id
    // tells it apart.
    const QUuid kept = f.draft.creditList()[1].id;
    // Removing the first leaves the second with what was typed.
    f.focus(f.all("removeCreditButton")[0]);
    QTest::keyClick(f.window.get(), Qt::Key_Space);
    ASSERT_EQ(f.draft.creditList().size(), 1u);
    EXPECT_EQ(f.draft.creditList()[0].id, kept);
    ASSERT_TRUE(spin_until([&] { return f.all("creditRow").size() == 1; }));
    // The remaining row must still show what was typed, so the removal has to take out the first
    // row and not just the last one on screen.
    EXPECT_EQ(f.all("creditNameField")[0]->property("text").toString(), "Ada");
    EXPECT_EQ(f.all("creditDisplayNameField")[0]->property("text").toString(), "A");
}

TEST(TrackMetadataForm, EachActionWritesItsOwnValueOnceAndShowingWritesNothing) {
    // Starting values are chosen so that each action makes a real change: energy at 0.5 has room
    // to move, and the visibility and role are outside their menus, so Down selects the first
    // entry.
    TrackMetadata v;
    v.title = "T";
    v.backstoryVisibility = "friends";
    v.energy = 0.5;
    v.duration = 10;
    v.credits = {{QUuid::createUuid(), "Bo", "drummer", ""}};
    WriteLog* raw = nullptr;
    FormHost f(v, &raw);
    // Declared after the host, so the spies are gone before the draft they watch.
    std::unique_ptr<WriteLog> log(raw);
    ASSERT_TRUE(f.window);
    // The log has been running since before the window was built, so an empty map covers creating,
    // binding and showing the form.
    EXPECT_EQ(log->counts(), (std::map<QString, int>{}));
    EXPECT_EQ(f.draft.values(), v);

    // `property` names the one value that the action may announce; `what` only labels a failure.
    struct Action {
        const char* what;
        std::function<void()> act;
        const char* property;
    };
    // The actions run in order on the same form, so their effects add up: the two on lyrics leave
    // "a" and then a line break. Each sends a single key, which is why one signal is expected. The
    // three credit actions all report under "credits", since the log does not tell the fields of a
    // credit apart.
    const Action actions[] = {
        {"title", [&] { f.type("titleField", "a"); }, "title"},
        {"artist", [&] { f.type("artistField", "a"); }, "artist"},
        {"album", [&] { f.type("albumField", "a"); }, "album"},
        {"genre", [&] { f.type("genreField", "a"); }, "genre"},
        {"subgenre", [&] { f.type("subgenreField", "a"); }, "subgenre"},
        {"description", [&] { f.type("descriptionEditorText", "a"); }, "description"},
        {"backstory", [&] { f.type("backstoryEditorText", "a"); }, "backstory"},
        {"visibility", [&] { f.key("backstoryVisibilityPicker", Qt::Key_Down); },
         "backstoryVisibility"},
        {"mood", [&] { f.type("moodField", "a"); }, "mood"},
        {"energy", [&] { f.key("energySlider", Qt::Key_Right); }, "energy"},
        {"tags", [&] { f.type("tagsField", "a"); }, "tags"},
        {"language", [&] { f.type("languageField", "a"); }, "language"},
        {"explicit", [&] { f.key("explicitToggle", Qt::Key_Space); }, "isExplicit"},
        {"credit name", [&] { f.type("creditNameField", "a"); }, "credits"},
        {"credit display name", [&] { f.type("creditDisplayNameField", "a"); }, "credits"},
        {"credit role", [&] { f.key("creditRolePicker", Qt::Key_Down); }, "credits"},
        {"bpm", [&] { f.type("bpmField", "1"); }, "bpmString"},
        {"key", [&] { f.type("keyField", "a"); }, "musicalKey"},
        {"lyrics", [&] { f.type("lyricsEditorText", "a"); }, "lyrics"},
        {"lyrics line", [&] { f.type("lyricsEditorText", "\n"); }, "lyrics"},
    };
    QStringList covered;
    for (const Action& a : actions) {
        SCOPED_TRACE(a.what);
        log->clear();
        a.act();
        // The whole map is compared, so a second signal or a change to some other value fails just
        // as a missing one does.
        EXPECT_EQ(log->counts(), (std::map<QString, int>{{a.property, 1}}));
        covered << a.property;
    }
    // Every value the form edits was among them.
    for (const QString& name : editedNames())
        EXPECT_TRUE(covered.contains(name)) << name.toStdString();
    EXPECT_EQ(f.draft.title(), "Ta");
    EXPECT_EQ(f.draft.description(), "a");
    EXPECT_EQ(f.draft.lyrics(), "a\n");
    EXPECT_TRUE(f.draft.isExplicit());
    // One step of 0.1 up from 0.5. The tolerance allows for rounding in the slider's arithmetic.
    EXPECT_NEAR(f.draft.energy(), 0.6, 1e-9);
    EXPECT_EQ(f.draft.backstoryVisibility(), "public");
    // "Bo" with the typed a is "Boa", the empty display name becomes "a", and the role moved from
    // no selection to the first entry. The id must stay the same, because rows are edited by it.
    EXPECT_EQ(f.draft.creditList()[0], (Credit{v.credits[0].id, "Boa", "producer", "a"}));
    // No action touches the duration; it is the host's value and must come through unchanged.
    EXPECT_DOUBLE_EQ(f.draft.duration(), 10);
}

TEST(TrackMetadataForm, ANewValueFromTheHostIsShownAndNotWrittenBack) {
    WriteLog* raw = nullptr;
    FormHost f({}, &raw);
    std::unique_ptr<WriteLog> log(raw);
    ASSERT_TRUE(f.window);
    // The user is in the description while the host loads another track.
    f.focus(f.find("descriptionEditorText"));
    TrackMetadata other;
    other.title = "Other";
    other.description = "from the host";
    other.lyrics = "words";
    other.energy = 0.25;
    other.isExplicit = true;
    f.draft.load(other);
    // The load announces its own changes, so they are dropped here. Anything counted from now on
    // comes from the form writing back.
    log->clear();
    EXPECT_EQ(f.find("descriptionEditorText")->property("text").toString(), "from the host");
    EXPECT_EQ(f.find("titleField")->property("text").toString(), "Other");
    EXPECT_TRUE(f.find("explicitToggle")->property("checked").toBool());
    EXPECT_EQ(f.find("energyText")->property("text").toString(), "25%");
    // Lets queued events run first, so that a delayed write from a control would be seen by the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(log->counts(), (std::map<QString, int>{}));
    // Comparing all values also catches a control that rounded or replaced something on the way.
    EXPECT_EQ(f.draft.values(), other);
}
