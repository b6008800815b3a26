// The inspector and the takes browser offscreen over the view model on the
// real engine: every change is made through the controls (clicks, typed
// text, menus, the purge dialog) and checked in what the engine received and
// in what the panels then show. Every Qt warning fails the test.
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

#include <fstream>

#include "studio_fixture.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/inspector/inspector_presenter.hpp"
#include "velkor/studio/inspector/takes_browser.hpp"
#include "velkor/studio/timeline/timeline_drops.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"

namespace velkor::studio::testing {
namespace {

// Holds the handler that was installed before the test. It is returned by reference, so SetUp can
// store into it and TearDown can read it back.
QtMessageHandler& inspector_previous_handler() {
    static QtMessageHandler h = nullptr;
    return h;
}

// Replaces Qt's message handler for the length of a test. Debug and info messages are dropped, and
// anything graver is recorded as a non-fatal failure, so the test runs on and can report several
// warnings.
void inspector_view_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Searches depth first through the visual children and returns the first match. A hidden item ends
// the search of its whole subtree, so nullptr means either absent or not shown; the tests rely on
// this when they expect an item to be missing.
QQuickItem* inspector_item(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = inspector_item(child, name)) return found;
    return nullptr;
}

// Puts both panels side by side over one view model: the inspector takes x 0 to 300 and the
// browser 320 to 620 of the 640 wide host. The inspector reads the view model through a wrapper
// object's viewModel property, while the browser is given it directly. vm is required, so it has
// to be passed when the host is created.
const QByteArray kInspectorHostQml = R"(
import QtQuick
import Velkor.Studio.Inspector
Item {
    id: host
    required property QtObject vm
    width: 640; height: 1000
    StudioInspectorView {
        objectName: "inspector"
        width: 300; height: host.height
        paneWidth: 300
        model: QtObject { readonly property QtObject viewModel: host.vm }
    }
    StudioTakesBrowser {
        objectName: "takes"
        x: 320; width: 300; height: host.height
        model: host.vm
    }
}
)";

// Holds the scene and the helpers that drive it. A test sets up tracks and polling as it needs,
// calls load() once, then acts through click() or the view model and calls settle() before it
// checks what the engine's answer changed.
class InspectorViewTest : public StudioFixture {
  protected:
    void SetUp() override {
        // Installed before the base SetUp, so that warnings raised while the fixture is being
        // built fail the test too.
        inspector_previous_handler() = qInstallMessageHandler(inspector_view_trap);
        StudioFixture::SetUp();
    }
    void TearDown() override {
        if (view) view->hide();
        // The scene goes before its window, popups and all.
        delete root;
        root = nullptr;
        // Deleting the scene can leave objects waiting in deleteLater(). They are destroyed here,
        // while the window and its QML engine still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.reset();
        StudioFixture::TearDown();
        // Restored last, so that warnings from tearing down the scene, the window and the base
        // fixture are still caught.
        qInstallMessageHandler(inspector_previous_handler());
    }

    // Compiles the host, shows it and finds the two presenters. A fatal assertion in here returns
    // from load() alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE; otherwise a test would go
    // on with null pointers.
    void load() {
        view = std::make_unique<QQuickView>();
        view->resize(640, 1000);
        QQmlComponent c(view->engine());
        // The URL gives the in-memory source a base address and a name for error messages; no file
        // is read from it.
        c.setData(kInspectorHostQml, QUrl::fromLocalFile(QDir::tempPath() + "/inspector_host.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(vm.get())}}));
        ASSERT_TRUE(root);
        view->setContent(QUrl(), nullptr, root);
        view->show();
        inspector = root->findChild<StudioInspectorPresenter*>();
        takes = root->findChild<StudioTakesBrowserPresenter*>();
        ASSERT_TRUE(inspector && takes);
        frame();
    }
    // Delivers pending events and then renders once, so that bindings, layout and visibility are
    // current when an item is looked up.
    void frame() {
        QCoreApplication::processEvents();
        if (view) QQuickWindowPrivateSync();
    }
    void QQuickWindowPrivateSync() {
        // Lays out and polishes before items are looked up or clicked.
        view->grabWindow();
    }
    QQuickItem* item(const QString& name) {
        frame();
        return inspector_item(root, name);
    }
    // Searches from the window's content item instead of the host. Popups such as the purge dialog
    // are shown in an overlay beside the host, where item() cannot find them.
    QQuickItem* overlayItem(const QString& name) {
        frame();
        return inspector_item(view->contentItem(), name);
    }
    // The assertion ends just this helper when the item is null; the test itself carries on with
    // the failure recorded.
    void click(QQuickItem* it, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(it);
        velkor::foundation_testing::click_where_shown(view.get(), it, button);
    }
    void click(const QString& name) {
        QQuickItem* it = item(name);
        ASSERT_TRUE(it) << "no visible " << name.toStdString();
        click(it);
    }
    std::string toastNow() {
        const auto& t = foundation::ToastManager::shared().currentToast();
        return t ? t->message.toStdString() : std::string();
    }
    // Filters the commands the engine has received since the last clear_crossed() and keeps their
    // order. The result is a copy, so later commands do not change it.
    std::vector<Crossed> named(const std::string& name) {
        std::vector<Crossed> out;
        for (const auto& c : crossed())
            if (c.name == name) out.push_back(c);
        return out;
    }
    std::string text(const QString& name, const char* property = "text") {
        QQuickItem* it = item(name);
        return it ? it->property(property).toString().toStdString() : std::string("<none>");
    }
    std::string spokenOf(QQuickItem* it) { return spoken(it, QAccessible::Description); }
    // What the desktop's screen reader is told of an item.
    std::string spoken(QQuickItem* it, QAccessible::Text what) {
        QAccessibleInterface* a = it ? QAccessible::queryAccessibleInterface(it) : nullptr;
        return a ? a->text(what).toStdString() : std::string("<none>");
    }
    // Selects a span of ticks and no clips. A bar is 3840 ticks here and the end is exclusive, so
    // 0 to 7680 is bars 1-2.
    void selectRegion(int64_t start, int64_t end) {
        vm->setSelection(StudioSelection{{}, StudioRegionSelection{start, end, {}}});
    }

    std::unique_ptr<QQuickView> view;
    // Owned by the fixture and deleted by hand in TearDown. Both presenters below belong to its
    // object tree, so they are dangling once it is gone.
    QQuickItem* root = nullptr;
    StudioInspectorPresenter* inspector = nullptr;
    StudioTakesBrowserPresenter* takes = nullptr;
};

TEST_F(InspectorViewTest, EveryPanelAndTheBrowserShowWithoutWarnings) {
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(item("projectPanel"));
    EXPECT_EQ(text("takesEmptyNote"), "Takes from Revise, Extend, and Add a Layer land here.");
    EXPECT_FALSE(item("purgeButton"));

    auto [t, c] = audioTrack("Drums", 4.0);
    startPolling();
    vm->setSelection(StudioSelection{{c}, std::nullopt});
    ASSERT_TRUE(item("lineagePanel"));
    EXPECT_FALSE(item("lineageTreeTitle"));  // an imported clip
    // Tick 4 * 3840 = 15360 is the start of the fifth bar, and 8 * 3840 is the end of the eighth,
    // hence "BARS 5-8" in the title.
    selectRegion(4 * 3840, 8 * 3840);
    ASSERT_TRUE(item("setupPanel"));
    QQuickItem* title = item("setupTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("shownTitle").toString(), "REVISE BARS 5-8");
    // "Advanced" opens, and is closed again the next time the form shows.
    EXPECT_FALSE(item("seedField"));
    click("advancedToggle");
    ASSERT_TRUE(item("seedField"));
    // Clearing the selection first takes the form away, so the next region shows it anew instead
    // of changing the bars of the open one.
    vm->setSelection(StudioSelection::empty);
    selectRegion(0, 3840);
    EXPECT_FALSE(item("seedField"));
}

TEST_F(InspectorViewTest, AReviseThroughTheControlsAuditionsPicksAndCommits) {
    audioTrack("Vocals", 4.0);
    audioTrack("Drums", 4.0);
    startPolling();
    ASSERT_NO_FATAL_FAILURE(load());
    selectRegion(0, 7680);
    // Vocals into scope: two stems under the bars.
    click("scope.vocals");
    EXPECT_TRUE(vm->reviseScope.contains(StudioStemKind::vocals));
    ASSERT_TRUE(item("keepLyricsSwitch"));
    // Empties the record, so that the count of "revise" commands below covers this one click.
    clear_crossed();
    click("generateButton");
    // Held until the engine answers.
    EXPECT_EQ(text("generateButton", "title"), "Generating...");
    EXPECT_FALSE(item("generateButton")->isEnabled());
    settle();
    ASSERT_TRUE(vm->audition()) << toastNow();
    ASSERT_EQ(named("revise").size(), 1u);
    // The seed field was never filled in, so the key is left out of the command altogether rather
    // than sent as a null or zero.
    EXPECT_FALSE(named("revise")[0].params.contains("seed"));
    ASSERT_TRUE(item("auditionPanel"));
    for (const char* key : {"take.A", "take.1", "take.2", "take.3"})
        EXPECT_TRUE(item(key)) << key;
    QQuickItem* take1 = item("take.1");
    EXPECT_TRUE(take1->property("picked").toBool());
    EXPECT_EQ(spoken(take1, QAccessible::Name), "Take 1, key 1");
    EXPECT_TRUE(spoken(take1, QAccessible::Description).starts_with("auditioning"));
    EXPECT_FALSE(spoken(item("take.2"), QAccessible::Description).starts_with("auditioning"));

    // The pick moves at once, before the engine answers the loop command.
    click("take.3");
    EXPECT_TRUE(item("take.3")->property("picked").toBool());
    EXPECT_FALSE(item("take.1")->property("picked").toBool());
    settle();

    // The original cannot be committed.
    click("take.A");
    clear_crossed();
    click("commitButton");
    settle();
    EXPECT_EQ(toastNow(), "Pick a take (1-9), or press A for the original.");
    EXPECT_TRUE(named("commit").empty());

    // The per-stem mix: drums from take 2 beside the vocals of take 1.
    click("take.1");
    settle();
    ASSERT_TRUE(item("perStemMix"));
    ASSERT_TRUE(item("stem.vocals"));
    ASSERT_TRUE(item("stem.drums"));
    EXPECT_TRUE(item("stem.vocals.1")->property("lit").toBool());
    EXPECT_TRUE(item("stem.drums.1")->property("lit").toBool());
    click("stem.drums.2");
    settle();
    EXPECT_TRUE(item("stem.drums.2")->property("lit").toBool());
    EXPECT_FALSE(item("stem.drums.1")->property("lit").toBool());
    EXPECT_TRUE(item("stem.vocals.1")->property("lit").toBool());
    // The variants' index counts from 0 while the buttons count from 1, so index 0 is take 1 (the
    // vocals) and index 1 is take 2 (the drums).
    std::string vocals1, drums2;
    for (const auto& v : vm->audition()->variants)
        for (const auto& p : v.promotions) {
            if (v.index == 0 && p.stem == StudioStemKind::vocals) vocals1 = p.takeID;
            if (v.index == 1 && p.stem == StudioStemKind::drums) drums2 = p.takeID;
        }
    clear_crossed();
    click("commitButton");
    settle();
    EXPECT_EQ(toastNow(), "Committed. Revised bars 1-2.");
    ASSERT_EQ(named("commit").size(), 1u);
    std::set<std::string> committed;
    for (const auto& p : named("commit")[0].params["promotions"])
        committed.insert(p["takeId"].get<std::string>());
    EXPECT_EQ(committed, (std::set<std::string>{vocals1, drums2}));
    EXPECT_TRUE(item("projectPanel"));
    EXPECT_FALSE(vm->audition());
}

TEST_F(InspectorViewTest, BadSeedsSendNoSeedAndAnyInstructionIsSentWhole) {
    audioTrack("Drums", 4.0);
    startPolling();
    ASSERT_NO_FATAL_FAILURE(load());
    selectRegion(0, 3840);
    click("advancedToggle");
    QQuickItem* seed = item("seedField");
    ASSERT_TRUE(seed);
    // Forty numbered lines in several scripts, each with its line break. That is far more than the
    // field shows at once, and any trimming, cutting or re-encoding on the way to the engine would
    // break the comparison below.
    QString instruction;
    for (int i = 0; i < 40; ++i)
        instruction += QString::fromUtf8("heavier drums, 더 무겁게, ثقيل, тяжелее %1\n").arg(i);
    QQuickItem* area = item("instructionField");
    ASSERT_TRUE(area);
    area->setProperty("text", instruction);  // as a paste would
    QQuickItem* box = item("instructionScroll");
    ASSERT_TRUE(box);
    // At most four lines show; the rest scrolls.
    EXPECT_LT(box->height(), area->property("contentHeight").toDouble());
    // "abc" and "4.2" are not whole numbers, so no seed is sent, yet the revise still goes out. "
    // 42 " is accepted with its blanks and sent as the number 42.
    for (const char* typed : {"abc", "4.2", " 42 "}) {
        SCOPED_TRACE(typed);
        // Key clicks go to the window and from there to the item with focus. The field is emptied
        // first because the text of the round before may still be in it.
        seed->forceActiveFocus();
        seed->setProperty("text", QString());
        for (const char* ch = typed; *ch; ++ch)
            QTest::keyClick(view.get(), *ch);
        EXPECT_EQ(seed->property("text").toString(), typed);  // the text stays in the field
        EXPECT_EQ(vm->reviseSeedText, typed);
        clear_crossed();
        click("generateButton");
        settle();
        // Kept in a local because p refers into it and is read several times.
        const auto revised = named("revise");
        ASSERT_EQ(revised.size(), 1u);
        const Json& p = revised[0].params;
        EXPECT_EQ(p["instruction"].get<std::string>(), instruction.toStdString());
        if (std::string(typed) == " 42 ")
            EXPECT_EQ(p["seed"], 42u);
        else
            EXPECT_FALSE(p.contains("seed"));
        // A finished revise replaces the form with the audition. Discarding it, selecting the bars
        // again and reopening "Advanced" brings the form back, and the seed field is looked up
        // again because the earlier pointer may belong to an item that is gone. The instruction is
        // not entered again, although the next round expects it in full.
        if (vm->audition()) {
            click("discardButton");
            settle();
            selectRegion(0, 3840);
            click("advancedToggle");
            seed = item("seedField");
            ASSERT_TRUE(seed);
        }
    }
}

TEST_F(InspectorViewTest, TheBrowserListsTakesPlacesThemAndPurgesAfterAsking) {
    auto [t, c] = audioTrack("Drums", 4.0);
    startPolling();
    ASSERT_NO_FATAL_FAILURE(load());
    selectRegion(0, 3840);
    vm->reviseVariantCount = 2;
    vm->generateRevise();
    settle();
    ASSERT_TRUE(vm->audition()) << toastNow();
    ASSERT_GE(takes->rows()->rowCount(), 2);
    ASSERT_TRUE(item("purgeButton"));
    // The id is kept because it names the row's item, is what the drag carries, and stays valid
    // after the audition is discarded.
    const std::string takeID = takes->rows()->rows()[0].takeID;
    QQuickItem* row = item(QString::fromStdString("take." + takeID));
    ASSERT_TRUE(row);
    EXPECT_EQ(spoken(row, QAccessible::Name), takes->rows()->rows()[0].accessibleName);
    EXPECT_EQ(spoken(row, QAccessible::Description),
              "candidate. Click to preview. Drag onto a clip to use it there.");
    // In a column as narrow as the studio's, the meta line wraps, seed and all.
    item("takes")->setWidth(160);
    settle();
    QQuickItem* meta = row->findChild<QQuickItem*>("takeMeta");
    ASSERT_TRUE(meta);
    EXPECT_FALSE(meta->property("truncated").toBool())
        << meta->property("text").toString().toStdString();
    EXPECT_GT(meta->property("lineCount").toInt(), 1);
    item("takes")->setWidth(300);
    settle();

    // The drag carries the id, which a drop on the timeline's clip places.
    const QVariantMap drag = row->property("dragData").toMap();
    ASSERT_EQ(drag.value("text/plain").toString().toStdString(), takeID);
    click("discardButton");
    settle();
    // The drop handler is called directly with a position in a 1000 by 600 viewport, in place of a
    // real drag with the mouse.
    StudioTimelineDrops drops;
    drops.setModel(vm.get());
    const QSizeF viewport(1000, 600);
    const QString id = drag.value("text/plain").toString();
    // On the ruler and past every clip: nothing placed.
    clear_crossed();
    // y = 10 lies on the ruler, which refuses the drop outright. The second point is below the
    // header band but at x = 990, beyond the clip; there the check is that no placeTake call
    // follows once things have settled.
    EXPECT_FALSE(drops.handleDrop({}, id, true, QPointF(20, 10), viewport));
    drops.handleDrop({}, id, true, QPointF(990, kTimelineHeaderBand + 10), viewport);
    settle();
    EXPECT_EQ(engine->calls("placeTake"), 0);
    // On the clip.
    EXPECT_TRUE(drops.handleDrop({}, id, true, QPointF(20, kTimelineHeaderBand + 10), viewport));
    settle();
    EXPECT_EQ(toastNow(), "Placed the take on the timeline.");

    // The purge dialog: Cancel sends nothing, the confirmation purges.
    click("purgeButton");
    EXPECT_TRUE(vm->purgeConfirmShown);
    ASSERT_TRUE(overlayItem("purgeCancel"));
    click(overlayItem("purgeCancel"));
    settle();
    EXPECT_FALSE(vm->purgeConfirmShown);
    EXPECT_EQ(engine->calls("purgeTakes"), 0);
    click("purgeButton");
    ASSERT_TRUE(overlayItem("purgeConfirm"));
    click(overlayItem("purgeConfirm"));
    settle();
    EXPECT_FALSE(vm->purgeConfirmShown);
    EXPECT_EQ(engine->calls("purgeTakes"), 1);
    // Accepts "Purged 1 take." as well as "Purged 3 takes (1.2 MB)."; the size is optional and has
    // one decimal. The count must start with 1 to 9, so a purge that removed nothing fails.
    EXPECT_TRUE(QRegularExpression("^Purged [1-9][0-9]* takes?( \\([0-9]+\\.[0-9] MB\\))?\\.$")
                    .match(QString::fromStdString(toastNow()))
                    .hasMatch())
        << toastNow();
}

TEST_F(InspectorViewTest, RowMenusOfferWhatTheTakeAllows) {
    auto [t, c] = audioTrack("Drums", 4.0);
    startPolling();
    ASSERT_NO_FATAL_FAILURE(load());
    selectRegion(0, 3840);
    vm->reviseVariantCount = 1;
    vm->generateRevise();
    settle();
    ASSERT_TRUE(vm->audition()) << toastNow();
    click("discardButton");
    settle();
    ASSERT_GE(takes->rows()->rowCount(), 1);
    const std::string takeID = takes->rows()->rows()[0].takeID;
    const QString rowName = QString::fromStdString("take." + takeID);
    QObject* menu = nullptr;
    // Right-clicks the row and finds its menu by object name. The menu is a popup, not a visual
    // child of the row, so the search runs over the object tree instead of using item(). The
    // pointer is cleared first, so that one from an earlier opening is not taken for a new find.
    auto openMenu = [&] {
        click(item(rowName), Qt::RightButton);
        frame();
        menu = nullptr;
        for (auto* o : root->findChildren<QObject*>())
            if (o->objectName() == "takeMenu") menu = o;
    };
    openMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_EQ(menu->property("count").toInt(), 4);  // preview, more like this, divider, purge
    QMetaObject::invokeMethod(menu, "close");
    // With a clip selected there is somewhere to put the take, and the menu grows by one entry,
    // from 4 to 5.
    vm->setSelection(StudioSelection{{c}, std::nullopt});
    openMenu();
    EXPECT_EQ(menu->property("count").toInt(), 5);
    QMetaObject::invokeMethod(menu, "close");

    // Placed through the menu's action on the selected clip.
    takes->act("place", QString::fromStdString(takeID));
    settle();
    EXPECT_EQ(toastNow(), "Placed the take on the timeline.");
    EXPECT_EQ(engine->calls("placeTake"), 1);
}

TEST_F(InspectorViewTest, RefusalsLeaveSelectionAuditionAndListAsTheyWere) {
    auto [t, c] = audioTrack("Drums", 4.0);
    startPolling();
    ASSERT_NO_FATAL_FAILURE(load());
    selectRegion(0, 3840);
    vm->reviseVariantCount = 1;
    click("generateButton");
    settle();
    ASSERT_TRUE(vm->audition()) << toastNow();
    click("discardButton");
    settle();
    // A snapshot of the list; after every refusal below it must still compare equal.
    const auto listed = vm->takesBrowserItems();
    ASSERT_FALSE(listed.empty());

    // A revise the engine refuses (a crossfade below its 5 ms, set past the
    // slider): its words, the form as it was.
    selectRegion(0, 3840);
    vm->reviseCrossfadeMs = 1;
    const auto selection = vm->selection();
    click("generateButton");
    settle();
    ASSERT_TRUE(foundation::ToastManager::shared().currentToast());
    EXPECT_EQ(foundation::ToastManager::shared().currentToast()->style,
              foundation::ToastStyle::Warning);
    EXPECT_FALSE(vm->audition());
    EXPECT_EQ(vm->selection(), selection);
    EXPECT_TRUE(item("setupPanel"));
    // The title is back from "Generating...", so a refusal also releases the held button.
    EXPECT_EQ(text("generateButton", "title"), "Generate 1 takes");
    EXPECT_EQ(vm->takesBrowserItems(), listed);
    // Back above the 5 ms floor, so that the crossfade plays no part in the refusals that follow.
    vm->reviseCrossfadeMs = 20;

    // A commit the engine refuses: the audition stays with its pick.
    StudioAuditionState a;
    a.variants = {
        StudioReviseVariant{0, 1, {StudioPromotion{"take_gone", c, StudioStemKind::drums}}}};
    a.loop = {0, 3840};
    a.region = {0, 3840, {}};
    a.auditioningVariant = 0;
    vm->setAudition(a);
    click("commitButton");
    settle();
    EXPECT_EQ(vm->audition(), a);
    EXPECT_EQ(vm->selection(), selection);
    EXPECT_TRUE(item("auditionPanel"));
    // Only the success text is ruled out; the wording of the engine's refusal is left open.
    EXPECT_NE(toastNow(), "Committed. Revised bars 1-1.");
    EXPECT_EQ(vm->takesBrowserItems(), listed);
    vm->setAudition(std::nullopt);

    // Placing onto a clip the engine does not know: its words as a warning.
    const Uuid stale = *Uuid::parse("00000000-0000-4000-8000-000000000077");
    vm->setSelection(StudioSelection{{stale}, std::nullopt});
    takes->act("place", QString::fromStdString(listed.front().takeID));
    settle();
    ASSERT_TRUE(foundation::ToastManager::shared().currentToast());
    EXPECT_EQ(foundation::ToastManager::shared().currentToast()->style,
              foundation::ToastStyle::Warning);
    EXPECT_EQ(toastNow(), "Unknown clip.");
    EXPECT_EQ(vm->takesBrowserItems(), listed);
}

#ifdef VELKOR_SEPARATOR_DOUBLE
// A landed song, separated by the engine's separator double: its source take
// is a provenance record, not auditionable.
class LandedTakesViewTest : public InspectorViewTest {
  protected:
    // The variables are set before the base SetUp, so that whatever it starts sees them. dir is
    // used before that call as well, so it has to be ready from construction.
    void SetUp() override {
        const std::filesystem::path backend = dir.path() / "backend";
        std::filesystem::create_directories(backend / "velkor_backend");
        std::ofstream(backend / "velkor_backend" / "rpc_server.py") << "";
        setenv("VELKORS_PYTHON", VELKOR_SEPARATOR_DOUBLE, 1);
        setenv("VELKORS_PYTHON_SRC", backend.c_str(), 1);
        InspectorViewTest::SetUp();
    }
    void TearDown() override {
        InspectorViewTest::TearDown();
        // Environment variables belong to the whole process; left in place they would reach the
        // tests that run after this one.
        unsetenv("VELKORS_PYTHON");
        unsetenv("VELKORS_PYTHON_SRC");
    }
};

TEST_F(LandedTakesViewTest, TheSourceOfALandedSongIsListedOnlyWithoutTheAuditionableChip) {
    startPolling();
    ASSERT_NO_FATAL_FAILURE(load());
    const std::string mix = (dir.path() / "clicks.wav").string();
    // Writes a 0.02 s beep followed by 0.48 s of silence, then repeats it 15 times: 16 clicks half
    // a second apart, 8 s in all. That is one click per beat at the 120 BPM declared below. The
    // test needs sox on the path.
    const std::string sox = "sox -n -r 48000 -c 2 -b 16 '" + mix +
                            "' synth 0.02 sine 1000 pad 0 0.48 repeat 15 2>/dev/null";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    StudioLandingRequest r;
    r.sourceAudioPath = mix;
    r.prompt = "clicks";
    r.declaredBPM = 120;
    vm->land(r);
    settle();
    // The message is evaluated only when the assertion fails, and then the error is present, so
    // dereferencing it is valid.
    ASSERT_EQ(vm->landingError(), std::nullopt) << *vm->landingError();
    vm->adoptFresh();
    settle();
    ASSERT_FALSE(vm->takesBrowserItems().empty());
    // Nothing auditionable: the starting filter shows none and no purge.
    EXPECT_EQ(text("takesEmptyNote"), "No takes match the filter.");
    EXPECT_FALSE(item("purgeButton"));
    click("chip.auditionable");
    EXPECT_FALSE(item("takesEmptyNote"));
    // Records that a SOURCE row was met. Without it the checks in the loop would pass unnoticed if
    // no such row were listed.
    bool source = false;
    for (const auto& row : takes->rows()->rows())
        if (row.badge.text == "SOURCE") {
            source = true;
            EXPECT_EQ(row.accessibleValue, "landed song");
            EXPECT_TRUE(row.meta.starts_with("Landed song")) << row.meta;
            QQuickItem* shown = item(QString::fromStdString("take." + row.takeID));
            ASSERT_TRUE(shown);
            EXPECT_EQ(spokenOf(shown),
                      "landed song. Click to preview. Drag onto a clip to use it there.");
        }
    EXPECT_TRUE(source);
}
#endif

}  // namespace
}  // namespace velkor::studio::testing
