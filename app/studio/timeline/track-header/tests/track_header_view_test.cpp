// The header column's QML offscreen over the view model on the real engine:
// every change is made through the controls (clicks, double clicks, keys,
// menus and the sound picker's answer) and seen in the next snapshot. Every
// Qt warning fails the test.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <set>

#include "studio_fixture.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"
#include "velkor/studio/timeline/timeline_math.hpp"
#include "velkor/studio/timeline/track_header/track_header_column_model.hpp"

namespace velkor::studio::testing {
namespace {

// A Qt message handler is a plain function pointer and can carry no state of its own, so the list
// lives in a function-local static that both the handler and SetUp reach through this call. It
// outlasts a single test, which is why SetUp has to clear it.
QStringList& header_view_warnings() {
    static QStringList list;
    return list;
}

// Debug and info output is let through silently; a warning or anything graver is stored and fails
// the running test. ADD_FAILURE doesn't stop the test, so one run can report several messages.
// Nothing is passed on to the previous handler.
void header_view_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    header_view_warnings().append(text);
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Depth-first search in child order, so the first visible match wins. A null start gives null,
// which lets lookups be chained through a header that isn't there. Because hidden items don't
// match, a null result in the tests means "not shown", whether the item is hidden or doesn't
// exist.
QQuickItem* header_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name && from->isVisible()) return from;
    for (auto* child : from->childItems())
        if (auto* found = header_item_named(child, name)) return found;
    return nullptr;
}

// vm is a required property, so the host can't be created without it and it must be passed in as
// an initial property.
const QByteArray kColumnQml = R"(
import QtQuick
import Velkor.Studio.Timeline.TrackHeader
Item {
    id: host
    required property QtObject vm
    width: 400; height: 900
    StudioTrackHeaderColumn { objectName: "column"; height: host.height; model: host.vm }
}
)";

// The usual order in a test is: build tracks with direct commands, load() the view, act through
// click(), choose() or keys, call next(), then compare the snapshot with the items. Items are
// looked up again after each change, because a lookup also tells whether the control is still
// shown.
class HeaderViewTest : public StudioFixture {
  protected:
    void SetUp() override {
        header_view_warnings().clear();
        // The trap goes in before the base fixture is set up and comes out after it is torn down,
        // so warnings from either of those steps count against the test too.
        previous_ = qInstallMessageHandler(header_view_trap);
        StudioFixture::SetUp();
    }
    void TearDown() override {
        // The view goes before the base teardown, while the view model its bindings read still
        // exists.
        if (view) view->hide();
        view.reset();
        StudioFixture::TearDown();
        qInstallMessageHandler(previous_);
    }

    // Builds the host around the fixture's current vm, so a test that replaces vm must do so
    // before calling this.
    void load() {
        view = std::make_unique<QQuickView>();
        view->resize(400, 900);
        QQmlComponent c(view->engine());
        // The QML comes from the byte array; the URL merely gives it a base and a name for error
        // messages, and no such file has to exist.
        c.setData(kColumnQml, QUrl::fromLocalFile(QDir::tempPath() + "/header_view_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The pointer is wrapped as a plain QObject* to match the QtObject type of the host's
        // property.
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(vm.get())}}));
        ASSERT_TRUE(root);
        view->setContent(QUrl(), nullptr, root);
        view->show();
        // Both are found by object name anywhere below the root. A renamed object in the QML shows
        // up here as a null pointer.
        rows = root->findChild<StudioTrackHeaderColumnModel*>("headerRows");
        picker = root->findChild<StudioSoundPicker*>("soundPicker");
        ASSERT_TRUE(rows && picker);
        // Polling starts once the column is built, so the tree has also lived through the state
        // before the snapshot. The snapshot is expected as soon as startPolling() returns, for
        // nothing waits between the two lines.
        startPolling();
        ASSERT_TRUE(vm->snapshot());
        drain();
    }
    // Turns the event loop until the condition holds (bounded, generously).
    static void until(const std::function<bool()>& done) {
        // The condition is tested before the first event pass, so one that already holds costs
        // nothing. After ten seconds the loop gives up, and the check below reports the failure
        // without ending the test.
        QElapsedTimer bound;
        bound.start();
        while (!done() && bound.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(done()) << "the view did not settle";
    }
    static void drain() {
        // Several passes are made because handling one event can queue another, as when a model
        // change creates items that then need laying out. No time is waited for; use until() for
        // anything animated.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // One poll and its rendering.
    void next() {
        // A click alone ends in drain(), which is enough for state held in the view or the view
        // model. Whatever has to come back from the engine needs this poll before it can be
        // checked.
        poll(2);
        drain();
    }
    QQuickItem* find(const QString& name) { return header_item_named(view->contentItem(), name); }
    // Control names repeat in each header, so the row's header is found first and the search goes
    // on inside it. The index counts the column's rows, lanes included, and isn't a track index:
    // with an automation lane under the first track, row 1 is that lane while track(1) is the
    // second track.
    QQuickItem* inRow(int row, const QString& name) {
        return header_item_named(find("header:" + QString::number(row)), name);
    }
    QPoint centre(QQuickItem* item) {
        return velkor::foundation_testing::in_window_where_placed(item);
    }
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(item);
        // The click is sent to a position in the window, not to the item, so whatever lies on top
        // at that point receives it. The item must be in view and uncovered.
        QTest::mouseClick(view.get(), button, {}, centre(item));
        drain();
    }
    void doubleClick(QQuickItem* item) {
        ASSERT_TRUE(item);
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, centre(item));
        drain();
    }
    // Opens a menu with a click and picks one of its entries by title with
    // the keys a menu answers to: Down to the entry, then Return.
    void choose(QQuickItem* opener, const QString& entry, Qt::MouseButton b = Qt::LeftButton) {
        click(opener, b);
        QQuickItem* item = find("menuEntry:" + entry);
        ASSERT_TRUE(item) << "no menu entry " << entry.toStdString();
        auto* menu = item->property("menu").value<QObject*>();
        ASSERT_TRUE(menu);
        // A popup reports opened once its enter transition is over; keys sent earlier could miss
        // it.
        until([&] { return menu->property("opened").toBool(); });
        int index = -1;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count && index < 0; ++i) {
            QQuickItem* at = nullptr;
            // The menu is handled as a bare QObject, so its itemAt is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, at), Q_ARG(int, i));
            if (at && at->property("text").toString() == entry) index = i;
        }
        ASSERT_GE(index, 0) << entry.toStdString();
        // A freshly opened menu has no entry highlighted, so the first Down lands on entry 0 and
        // index + 1 presses are needed: entry 0 takes one press, entry 2 takes three.
        for (int i = 0; i <= index; ++i)
            QTest::keyClick(view.get(), Qt::Key_Down);
        QTest::keyClick(view.get(), Qt::Key_Return);
        drain();
        // Waiting until the menu is gone keeps the test's next click from landing on it while it
        // closes.
        until([&] { return !menu->property("visible").toBool(); });
    }
    // The picker's next question is answered with these files.
    void answerWith(std::vector<std::string> files) {
        // The lambda has to drop its own connection, but the handle exists only after connect()
        // returns. The shared pointer lets the lambda capture the place where the handle will be
        // stored.
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = QObject::connect(
            picker, &StudioSoundPicker::askingChanged, picker, [this, files, conn] {
                // The signal also fires when the asking ends; that change is ignored.
                if (!picker->asking()) return;
                QObject::disconnect(*conn);
                // The answer is given from the event loop, after the signal's emission has
                // returned, so accept() doesn't run inside the picker's own change. With the
                // picker as context, the call is dropped if the picker is destroyed first.
                QTimer::singleShot(0, picker, [this, files] {
                    QList<QUrl> urls;
                    for (const auto& f : files)
                        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
                    picker->accept(urls);
                });
            });
    }
    // Writes a tenth of a second of mono sine into the fixture's directory. The sox tool must be
    // on the path; if it fails the test is marked failed, but the path is still returned.
    std::string sound(const std::string& name) {
        const std::string wav = (dir.path() / name).string();
        const std::string sox =
            "sox -n -r 48000 -c 1 -b 16 '" + wav + "' synth 0.1 sine 330 vol 0.5 2>/dev/null";
        EXPECT_EQ(std::system(sox.c_str()), 0);
        return wav;
    }
    // The counter gives both the command's id and the position: starting from 0, the first call
    // sends "e1" at 0 and the second "e2" at 1, so tracks stand in the order of the calls. The
    // returned id is looked up by name, and the first match wins, so names within a test must
    // differ.
    Uuid emptyTrack(const std::string& name) {
        const std::string tid = "e" + std::to_string(++midiClips);
        EXPECT_TRUE(direct(cmd::TrackAdd{tid, name, midiClips - 1}).ok);
        for (const auto& t : current().tracks)
            if (t.name == name) return t.id;
        ADD_FAILURE() << "no track " << name;
        return {};
    }
    // Reads the latest snapshot on each call, so call it again after next() and don't keep the
    // reference. The index counts tracks, not column rows.
    const StudioTrackSnapshot& track(int i) {
        return vm->snapshot()->tracks.at(static_cast<size_t>(i));
    }
    // Collects the names from the rename commands recorded since the last clear_crossed(), in
    // order. A command without a name yields an empty string, which still shows up as one sent
    // command.
    std::vector<std::string> renames() {
        std::vector<std::string> out;
        for (const auto& c : crossed())
            if (c.name == "track.rename") out.push_back(c.params.value("name", ""));
        return out;
    }
    // Keys go to the window and from there to the item with focus, so a field must already be open
    // for the text to arrive.
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(view.get(), *c);
        drain();
    }
    // A missing item reads as an empty string, so a comparison fails instead of dereferencing
    // null.
    QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

    std::unique_ptr<QQuickView> view;
    // These three are borrowed from the item tree the view shows and are invalid once the view is
    // reset.
    QQuickItem* root = nullptr;
    StudioTrackHeaderColumnModel* rows = nullptr;
    StudioSoundPicker* picker = nullptr;

  private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(HeaderViewTest, RenameOpensWithTheNameEscapeSendsNothingReturnSendsTheText) {
    midiTrack("Keys", 0, 3840);
    load();
    ASSERT_EQ(text(inRow(0, "trackName")), u"Keys"_qs);

    doubleClick(inRow(0, "trackName"));
    QQuickItem* field = inRow(0, "trackNameField");
    ASSERT_TRUE(field);
    EXPECT_EQ(text(field), u"Keys"_qs);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    drain();
    EXPECT_FALSE(inRow(0, "trackNameField"));
    EXPECT_TRUE(renames().empty());

    struct Case {
        const char* typed;  // after the field's text is cleared
        std::vector<std::string> sent;
        std::string after;
    };
    // The cases run in order on the same track and build on each other: the empty case expects
    // "Lead" because the first case has set it.
    const Case cases[] = {
        {"Lead", {"Lead"}, "Lead"},
        {"", {}, "Lead"},         // an emptied field sends nothing
        {"   ", {"   "}, "   "},  // spaces are a name
    };
    for (const auto& c : cases) {
        clear_crossed();
        doubleClick(inRow(0, "trackName"));
        ASSERT_TRUE(inRow(0, "trackNameField")) << c.typed;
        // Select all and Backspace empty the field first; otherwise the typed text would be mixed
        // with the old name.
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_Backspace);
        type(c.typed);
        QTest::keyClick(view.get(), Qt::Key_Return);
        next();
        EXPECT_FALSE(inRow(0, "trackNameField")) << c.typed;
        EXPECT_EQ(renames(), c.sent) << c.typed;
        EXPECT_EQ(track(0).name, c.after) << c.typed;
        EXPECT_EQ(text(inRow(0, "trackName")).toStdString(), c.after) << c.typed;
    }
}

TEST_F(HeaderViewTest, ARenameEndsUnsentWhenAnotherTrackMovesIntoItsRow) {
    midiTrack("Vox", 0, 3840);
    midiTrack("Bass", 0, 3840);
    load();
    doubleClick(inRow(1, "trackName"));
    ASSERT_TRUE(inRow(1, "trackNameField"));
    // The field isn't cleared here, so a rename that slipped through would be called "BassLow",
    // the name the last loop looks for.
    type("Low");
    // An MCP client adds a track at the top: row 1 now shows Vox.
    ASSERT_TRUE(direct(cmd::TrackAdd{"above", "Intro", 0}).ok);
    next();
    ASSERT_EQ(text(inRow(1, "trackName")), u"Vox"_qs);
    EXPECT_FALSE(inRow(1, "trackNameField"));
    clear_crossed();
    // Return is pressed once more to show that no hidden field still holds the edit and sends it
    // to the track now in this row.
    QTest::keyClick(view.get(), Qt::Key_Return);
    next();
    EXPECT_TRUE(renames().empty());
    for (const auto& t : vm->snapshot()->tracks)
        EXPECT_NE(t.name, "BassLow");
}

TEST_F(HeaderViewTest, MuteSoloAndArmFollowTheSnapshot) {
    midiTrack("Keys", 0, 3840);
    load();
    struct Case {
        const char* button;
        std::function<bool(const StudioTrackSnapshot&)> state;
        const char* onName;
        const char* offName;
    };
    const Case cases[] = {
        {"muteButton", [](const StudioTrackSnapshot& t) { return t.muted; }, "Unmute Keys",
         "Mute Keys"},
        {"soloButton", [](const StudioTrackSnapshot& t) { return t.soloed; }, "Unsolo Keys",
         "Solo Keys"},
        {"armButton", [](const StudioTrackSnapshot& t) { return t.armed; }, "Disarm Keys",
         "Arm Keys for recording"},
    };
    for (const auto& c : cases) {
        // Each button is clicked twice, on and then off, so the next button starts with the others
        // off.
        for (bool want : {true, false}) {
            click(inRow(0, c.button));
            next();
            EXPECT_EQ(c.state(track(0)), want) << c.button;
            QQuickItem* b = inRow(0, c.button);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->property("on").toBool(), want) << c.button;
            // The accessible name tells what the next click will do, not the current state: a
            // muted track's button reads "Unmute Keys".
            EXPECT_EQ(b->property("accessibleName").toString().toStdString(),
                      want ? c.onName : c.offName);
        }
    }
    // A muted track's M sends false and carries the unmute help.
    click(inRow(0, "muteButton"));
    next();
    EXPECT_EQ(inRow(0, "muteButton")->property("helpId").toString(), u"mixer.unmute"_qs);
    clear_crossed();
    click(inRow(0, "muteButton"));
    next();
    EXPECT_FALSE(track(0).muted);
}

TEST_F(HeaderViewTest, ColourAndHeightMenus) {
    midiTrack("Keys", 0, 3840);
    load();
    choose(inRow(0, "colorButton"), "Teal");
    next();
    EXPECT_EQ(track(0).color, "#40C8E0");
    EXPECT_EQ(inRow(0, "colorSwatch")->property("color").value<QColor>(), QColor("#40C8E0"));
    choose(inRow(0, "heightButton"), "X-Large");
    next();
    EXPECT_EQ(track(0).height, 240);
    // The track's height is used as the header's height one to one.
    EXPECT_DOUBLE_EQ(find("header:0")->height(), 240);
    choose(inRow(0, "heightButton"), "Small");
    next();
    EXPECT_EQ(track(0).height, 40);
    // All three lines still stand from the top; the next header covers the rest.
    QQuickItem* origin = inRow(0, "muteButton");
    ASSERT_TRUE(origin);
    EXPECT_LT(origin->mapToItem(find("header:0"), QPointF(0, 0)).y(), 40);
}

// The name and the instrument chip share the first line: a short name is
// read whole beside the add-instrument label, a long one keeps at least half
// the line and the chip is cut in its turn (the names were cut to a letter).
TEST_F(HeaderViewTest, TheNameKeepsItsShareOfTheLineBesideTheChip) {
    emptyTrack("Vocals");
    emptyTrack("Lead Vocals Double Take");
    load();
    QQuickItem* shortName = inRow(0, "trackName");
    QQuickItem* longName = inRow(1, "trackName");
    ASSERT_TRUE(shortName && longName);
    ASSERT_EQ(text(inRow(0, "instrumentSlotText")), u"Instrument"_qs);
    EXPECT_FALSE(shortName->property("truncated").toBool()) << shortName->width();
    // The implicit width is what the whole text needs, so a width at least as large means nothing
    // was cut.
    EXPECT_GE(shortName->width(), shortName->implicitWidth());
    QQuickItem* line = longName->parentItem();
    EXPECT_TRUE(longName->property("truncated").toBool());
    EXPECT_GE(longName->width(), (line->width() - 8 - 6 * 3 - 4) / 2 - 1) << longName->width();
    // The chip stays inside the line, beside the name.
    for (int row : {0, 1}) {
        QQuickItem* name = inRow(row, "trackName");
        QQuickItem* chip = inRow(row, "instrumentSlot");
        const QRectF n = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()));
        const QRectF c = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
        // This is the second row's line for both rows. Only its right edge is compared, which
        // works because the headers end at the same x.
        const QRectF l = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
        EXPECT_LE(n.right(), c.left()) << row;
        EXPECT_LE(c.right(), l.right() + 1) << row;
    }
}

TEST_F(HeaderViewTest, AddASynthThenRemoveIt) {
    emptyTrack("Idea");
    load();
    // Without a device the slot shows the word "Instrument"; with one it shows the kind of device.
    ASSERT_EQ(text(inRow(0, "instrumentSlotText")), u"Instrument"_qs);
    choose(inRow(0, "instrumentSlot"), "Synth — make a sound from nothing");
    next();
    ASSERT_EQ(track(0).devices.size(), 1u);
    EXPECT_EQ(track(0).devices[0].kind, "synth");
    EXPECT_EQ(text(inRow(0, "instrumentSlotText")), u"Synth"_qs);
    // The right button opens the row's own menu, whose remove entry names the device that is
    // loaded.
    choose(find("header:0"), "Remove Instrument (Synth)", Qt::RightButton);
    next();
    EXPECT_TRUE(track(0).devices.empty());
    EXPECT_EQ(text(inRow(0, "instrumentSlotText")), u"Instrument"_qs);
}

TEST_F(HeaderViewTest, ASamplerFromOneFileAndADrumRackFromTwenty) {
    emptyTrack("Keys");
    emptyTrack("Beat");
    const std::string snare = sound("snare.wav");
    std::vector<std::string> kit;
    for (int i = 0; i < 20; ++i)
        kit.push_back(sound("pad" + std::to_string(i) + ".wav"));
    load();

    // The answer is armed first because the question comes up, and is answered, inside choose().
    answerWith({snare});
    choose(find("header:0"), "Add Sampler (pick a sound)…", Qt::RightButton);
    next();
    ASSERT_EQ(track(0).devices.size(), 1u);
    EXPECT_EQ(track(0).devices[0].kind, "sampler");
    EXPECT_EQ(track(0).devices[0].zones.size(), 1u);
    EXPECT_EQ(text(inRow(0, "instrumentSlotText")), u"Sampler"_qs);
    // The slot's accessible value is read from the model, not from an item: the file name without
    // its directory for a sampler, a count of pads for a drum rack.
    EXPECT_EQ(rows->index(0)
                  .data(StudioTrackHeaderColumnModel::HeaderRole)
                  .toMap()
                  .value("slot")
                  .toMap()
                  .value("accessibleValue")
                  .toString(),
              u"snare.wav"_qs);

    answerWith(kit);
    choose(inRow(1, "instrumentSlot"), "Drum Rack — one sound per pad…");
    next();
    ASSERT_EQ(track(1).devices.size(), 1u);
    EXPECT_EQ(track(1).devices[0].kind, "drum");
    // Twenty files were picked but the rack ends up with 16 zones, and the text below counts the
    // loaded pads, not the picked files.
    EXPECT_EQ(track(1).devices[0].zones.size(), 16u);
    EXPECT_EQ(rows->index(1)
                  .data(StudioTrackHeaderColumnModel::HeaderRole)
                  .toMap()
                  .value("slot")
                  .toMap()
                  .value("accessibleValue")
                  .toString(),
              u"16 pads loaded"_qs);
}

TEST_F(HeaderViewTest, ACancelledPickerSendsNothing) {
    emptyTrack("Keys");
    load();
    // Unlike answerWith(), this connection stays, so every question the picker asks in this test
    // is cancelled.
    QObject::connect(picker, &StudioSoundPicker::askingChanged, picker, [this] {
        if (picker->asking()) QTimer::singleShot(0, picker, [this] { picker->cancel(); });
    });
    // The setup's own commands are cleared away, so the loop below sees just what the menu and the
    // cancelled picker caused.
    clear_crossed();
    choose(find("header:0"), "Add Sampler (pick a sound)…", Qt::RightButton);
    next();
    EXPECT_TRUE(track(0).devices.empty());
    for (const auto& c : crossed())
        EXPECT_EQ(c.name.find("sample"), std::string::npos) << c.name;
}

TEST_F(HeaderViewTest, ClearAndHideAutomationLanes) {
    auto [keys, clip] = midiTrack("Keys", 0, 3840);
    ASSERT_TRUE(direct(cmd::AutopointAdd{keys, StudioAutoTarget::volume, "p1", 0, 0.5}).ok);
    load();
    // The volume lane with points: clear shown, hide held at 35 %.
    ASSERT_EQ(rows->rowCount(), 2);
    QQuickItem* hide = inRow(1, "hideButton");
    ASSERT_TRUE(hide);
    EXPECT_FALSE(hide->isEnabled());
    EXPECT_DOUBLE_EQ(hide->opacity(), 0.35);
    EXPECT_TRUE(inRow(1, "automationButton") || inRow(0, "automationButton"));
    EXPECT_TRUE(inRow(0, "automationButton")->property("on").toBool());
    click(inRow(1, "clearButton"));
    next();
    EXPECT_TRUE(track(0).volumeAutomation.empty());
    // The lane had nothing but its point to keep it, so clearing the automation removes the row as
    // well.
    EXPECT_EQ(rows->rowCount(), 1);

    // Show the pan lane from the automation menu, then hide it from its header.
    choose(inRow(0, "automationButton"), "Pan automation");
    next();
    ASSERT_EQ(rows->rowCount(), 2);
    // A pan lane without points is the opposite case: there is nothing to clear, so that button is
    // absent, and hiding is allowed.
    EXPECT_FALSE(inRow(1, "clearButton"));
    ASSERT_TRUE(inRow(1, "hideButton"));
    EXPECT_TRUE(inRow(1, "hideButton")->isEnabled());
    EXPECT_DOUBLE_EQ(inRow(1, "hideButton")->opacity(), 1.0);
    click(inRow(1, "hideButton"));
    next();
    EXPECT_EQ(rows->rowCount(), 1);
    EXPECT_FALSE(vm->visibleAutomationLanes().contains({keys, StudioAutoTarget::pan}));
}

TEST_F(HeaderViewTest, DeleteTrackFromTheRowMenu) {
    midiTrack("Keys", 0, 3840);
    midiTrack("Bass", 0, 3840);
    load();
    choose(find("header:0"), "Delete Track", Qt::RightButton);
    next();
    ASSERT_EQ(vm->snapshot()->tracks.size(), 1u);
    EXPECT_EQ(track(0).name, "Bass");
    EXPECT_EQ(rows->rowCount(), 1);
    // Row 0 existed before the deletion too; its header must now show the track that moved up.
    EXPECT_EQ(text(inRow(0, "trackName")), u"Bass"_qs);
}

TEST_F(HeaderViewTest, HeadersStandLevelWithTheCanvasRows) {
    for (int i = 0; i < 6; ++i)
        midiTrack("T" + std::to_string(i), 0, 3840);
    load();
    // The extra lane under the third track makes seven rows of unequal kinds, so the rows below it
    // line up only if the lane is counted on both sides.
    ASSERT_TRUE(direct(cmd::AutopointAdd{track(2).id, StudioAutoTarget::volume, "p1", 0, 0.5}).ok);
    next();
    QQuickItem* content = find("headerContent");
    ASSERT_TRUE(content);
    // Clipping keeps headers that are scrolled past the top from painting outside the content.
    EXPECT_TRUE(content->clip());
    for (double scroll : {0.0, 120.0}) {
        vm->setScrollY(scroll);
        drain();
        // The expected rows come from the layout builder, given the same snapshot and lane sets as
        // the view model holds. A row at y 0 must stand at 52 unscrolled and at 52 + 0 − 120 = −68
        // when scrolled by 120.
        const auto canvasRows = StudioRowLayoutBuilder::rows(
            &*vm->snapshot(), vm->expandedTakeLanes(), vm->visibleAutomationLanes());
        ASSERT_EQ(static_cast<size_t>(rows->rowCount()), canvasRows.size());
        for (size_t i = 0; i < canvasRows.size(); ++i) {
            QQuickItem* h = find("header:" + QString::number(i));
            ASSERT_TRUE(h);
            // The canvas draws a row at 52 + y − scrollY.
            EXPECT_DOUBLE_EQ(h->mapToScene(QPointF(0, 0)).y(), 52 + canvasRows[i].y - scroll)
                << i << " at " << scroll;
            EXPECT_DOUBLE_EQ(h->height(), canvasRows[i].height);
        }
        // Scrolled, the first header starts above the content's top edge.
        const double top = find("header:0")->mapToScene(QPointF(0, 0)).y();
        // Both sides are booleans: at scroll 0 the header must not start above the content, at 120
        // it must.
        EXPECT_EQ(top<content->mapToScene(QPointF(0, 0)).y(), scroll> 0);
    }
}

TEST_F(HeaderViewTest, TheTakeLaneCollapsesFromItsHeaderAndOpensFromTheRow) {
    // A promoted take on the first track's clip gives that track a take lane.
    midiTrack("Vox", 0, 3840);
    midiTrack("Bass", 0, 3840);
    // Saving puts the project on disk so that the take can be written into its file below.
    ASSERT_TRUE(direct(cmd::Catalog{"project.save", Json::object()}).ok);
    reopenEngine();
    {
        const auto path = std::filesystem::path(dir.package()) / "project.json";
        std::ifstream in(path);
        Json doc = Json::parse(in);
        doc["engineTakes"] = Json::array({{{"takeId", "tk1"},
                                           {"requestId", "r1"},
                                           {"sourceCommand", "gen.revise"},
                                           {"assetHashes", Json::object()},
                                           {"engineIdentity", nullptr},
                                           {"status", "promoted"},
                                           {"promotedInto", "m1"}}});
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the engine below opens the package.
        std::ofstream(path) << doc.dump();
    }
    RealStudioEngineSeams seams;
    seams.library = &recording_library();
    // The engine reads its uptime from the test's scheduler, the same one the new view model is
    // given.
    seams.uptime = [this] { return scheduler.uptime(); };
    seams.log = [](const std::string&) {};
    auto made = RealStudioEngine::create(dir.package(), false, seams);
    ASSERT_TRUE(made) << made.error().description();
    engine = std::make_shared<CountingEngine>(std::move(*made));
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    // Replaces the fixture's own view model, so load() and the helpers work on the reopened
    // project.
    vm = std::make_unique<StudioViewModel>(engine, vs);
    load();
    ASSERT_TRUE(track(0).takeLane);
    // The first adoption expands the lane: its header stands under the row.
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_FALSE(inRow(0, "takeExpander"));
    ASSERT_TRUE(inRow(1, "takesButton"));
    EXPECT_EQ(rows->index(1)
                  .data(StudioTrackHeaderColumnModel::HeaderRole)
                  .toMap()
                  .value("accessibleValue")
                  .toString(),
              u"1 takes, expanded"_qs);
    click(inRow(1, "takesButton"));
    // No next() is needed here: which lanes are expanded is the view model's own state and changes
    // without a poll.
    EXPECT_FALSE(vm->expandedTakeLanes().contains(track(0).id));
    EXPECT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(text(inRow(1, "trackName")), u"Bass"_qs);
    // Collapsed, the row offers the expander; the track without a lane never does.
    ASSERT_TRUE(inRow(0, "takeExpander"));
    EXPECT_FALSE(inRow(1, "takeExpander"));
    click(inRow(0, "takeExpander"));
    EXPECT_TRUE(vm->expandedTakeLanes().contains(track(0).id));
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_TRUE(inRow(1, "takesButton"));
}

// Every help id a header control asks for is in the help catalogue, so each
// shows its tooltip (or, with tooltips off, its hint): also in the other
// state of the arm, mute and solo buttons.
TEST_F(HeaderViewTest, EveryControlsHelpIsInTheCatalogue) {
    auto [keys, clip] = midiTrack("Keys", 0, 3840);
    // The point brings up a lane header with its clear and hide buttons, and the empty track below
    // brings the add-instrument slot, so their help ids can be met in the sweep.
    ASSERT_TRUE(direct(cmd::AutopointAdd{keys, StudioAutoTarget::volume, "p1", 0, 0.5}).ok);
    emptyTrack("Empty");
    load();
    std::set<QString> seen;
    // Walks the whole item tree with a stack, hidden items included, and adds the ids it meets to
    // seen, which gathers them over both sweeps.
    auto sweep = [&] {
        std::vector<QQuickItem*> stack{find("headerContent")};
        ASSERT_TRUE(stack.back());
        while (!stack.empty()) {
            QQuickItem* item = stack.back();
            stack.pop_back();
            for (auto* child : item->childItems())
                stack.push_back(child);
            // QML types get a generated suffix on their class name, so only the beginning is
            // compared.
            if (!QString::fromLatin1(item->metaObject()->className()).startsWith("StudioHelpTip"))
                continue;
            const QString id = item->property("helpId").toString();
            // The parent's visibility is checked, not the tip's, so a tip counts when the control
            // it belongs to is shown.
            if (id.isEmpty() || !item->parentItem() || !item->parentItem()->isVisible()) continue;
            seen.insert(id);
            EXPECT_FALSE(item->property("tooltip").toString().isEmpty() &&
                         item->property("hint").toString().isEmpty())
                << id.toStdString();
        }
    };
    sweep();
    // One click on each turns all three on, and the second sweep then meets the disarm, unmute and
    // unsolo ids.
    for (const char* button : {"armButton", "muteButton", "soloButton"})
        click(inRow(0, button));
    next();
    ASSERT_TRUE(track(0).armed && track(0).muted && track(0).soloed);
    sweep();
    // Without this list a sweep that found no tips at all would pass.
    for (const char* id :
         {"trackHeader.row", "trackHeader.arm", "trackHeader.disarm", "mixer.mute", "mixer.unmute",
          "mixer.solo", "mixer.unsolo", "trackHeader.automation", "trackHeader.volume",
          "trackHeader.color", "trackHeader.height", "trackHeader.instrument.add",
          "trackHeader.automation.clear", "trackHeader.automation.hide"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(id))) << id;
}

// load() can't be used here, as it starts polling and demands a snapshot. Rows and picker stay
// null in this test.
TEST_F(HeaderViewTest, OnlyTheCornerWithoutASnapshot) {
    view = std::make_unique<QQuickView>();
    QQmlComponent c(view->engine());
    c.setData(kColumnQml, QUrl::fromLocalFile(QDir::tempPath() + "/header_view_empty.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    root = qobject_cast<QQuickItem*>(
        c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(vm.get())}}));
    ASSERT_TRUE(root);
    view->setContent(QUrl(), nullptr, root);
    view->show();
    drain();
    EXPECT_TRUE(find("corner"));
    EXPECT_FALSE(find("header:0"));
}

}  // namespace
}  // namespace velkor::studio::testing
