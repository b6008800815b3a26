// The workspace view offscreen over the real stores, every QML warning a
// failure: the column's views, the queue panel and versions grid shown only
// while they have something, the grid's cards (one version, a moved one
// keeping its open title field, a deleted one, 1,000 scrolled through, a
// step drawn on the next turn while a flick keeps its pace), the
// availability refresh on appearance, the width handed to the presenter, and
// the "Generation Failed" alert with its one OK.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "qml_view_support.hpp"
#include "velkor/create/project_header_presenter.hpp"
#include "velkor/create/variant_card_presenter.hpp"
#include "velkor/create/variants_grid_layout.hpp"
#include "velkor/foundation/frame_requests.hpp"
#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;

namespace {

class CreateViewQml : public CreateQmlWindowTest {
  protected:
    EnhancedStudioPresenter* show(WorkspaceRig& rig) {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\n"
                  "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
                  " required property QtObject backend\n required property QtObject coordinator\n"
                  " required property QtObject sessions\n required property QtObject queue\n"
                  " required property QtObject settings\n required property QtObject availability\n"
                  " EnhancedStudioView { objectName: \"tab\"; anchors.fill: parent\n"
                  "  library: null; player: null; backend: win.backend\n"
                  "  studioCoordinator: win.coordinator; sessionStore: win.sessions\n"
                  "  generationQueue: win.queue; llmSettings: win.settings; serverPool: null\n"
                  "  modelAvailability: win.availability }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/create_view_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        QObject* made = c.createWithInitialProperties(
            {{"backend", QVariant::fromValue<QObject*>(rig.bridge.get())},
             {"coordinator", QVariant::fromValue<QObject*>(&rig.coordinator)},
             {"sessions", QVariant::fromValue<QObject*>(rig.store.get())},
             {"queue", QVariant::fromValue<QObject*>(&rig.queue)},
             {"settings", QVariant::fromValue<QObject*>(&rig.settings)},
             {"availability", QVariant::fromValue<QObject*>(&rig.availability)}});
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem* tab = create_view_item(window->contentItem(), "tab");
        EXPECT_NE(tab, nullptr);
        auto* p = tab ? tab->property("p").value<EnhancedStudioPresenter*>() : nullptr;
        EXPECT_NE(p, nullptr);
        if (p) {
            // The view's presenter takes the rig's clock and doubles.
            WorkspaceSeams seams;
            seams.scheduler = &rig.clock;
            seams.cloudBaseURL = rig.cloudURL();
            seams.useBuildCloudOptions = false;
            seams.cloudOptions.scheduler = &rig.clock;
            p->setSeams(seams);
        }
        return p;
    }

    // The view goes before the rig's stores and clock: its refreshes end first.
    void finish(WorkspaceRig& rig, EnhancedStudioPresenter* p) {
        if (p) EXPECT_TRUE(rig.drive([&] { return !p->refreshing(); }, 20000));
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QQuickItem* item(const char* name) const {
        return create_view_item(window->contentItem(), QString::fromLatin1(name));
    }
    QObject* popup(const char* name) const {
        return window->findChild<QObject*>(QString::fromLatin1(name));
    }

    QQmlEngine engine;
};

}  // namespace

TEST_F(CreateViewQml, ColumnShowsItsStandInsAndFollowsTheQueueAndTheCards) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->availableWidth(), 1280 - 48);
    // The volume control floats 16 from the top and 24 from the right edge.
    QQuickItem* volume = item("volumeControl");
    ASSERT_NE(volume, nullptr);
    QQuickItem* workspace = volume->parentItem();  // the workspace it is anchored in
    ASSERT_NE(workspace, nullptr);
    const QPointF corner = volume->mapToItem(workspace, QPointF(volume->width(), 0));
    EXPECT_DOUBLE_EQ(corner.y(), 16);
    EXPECT_DOUBLE_EQ(workspace->width() - corner.x(), 24);
    EXPECT_FALSE(item("generationQueueView")->isVisible());
    EXPECT_FALSE(item("variantsGrid")->isVisible());
    // The form's cards are made against the column's scrolling area; the strip follows the form.
    EXPECT_NE(item("parameterForm")->property("viewport").value<QObject*>(), nullptr);
    QQuickItem* strip = item("interactiveWaveform");
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    QTRY_VERIFY(strip->mapToScene({0, 0}).y() > item("parameterForm")->mapToScene({0, 0}).y());
    // The stem-session row only in extract mode with a ready version that has a file.
    EXPECT_FALSE(item("stemSessionRow")->isVisible());
    p->parametersModel()->setGenerationMode("extract");
    p->variantModel()->append({Variant{"v", "A", "Version A", "", 3, 88, "C", 60,
                                       VariantStatus{VariantStatus::ready{}}, "/a.wav", "local"}});
    EXPECT_TRUE(item("stemSessionRow")->isVisible());
    p->variantModel()->clear();
    p->parametersModel()->setGenerationMode("text2music");
    EXPECT_FALSE(item("stemSessionRow")->isVisible());
    // The header comes first in the column.
    QQuickItem* header = item("projectHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_LT(header->mapToScene({0, 0}).y(), item("parameterForm")->mapToScene({0, 0}).y());

    rig.holdQueueProcessing();
    EXPECT_TRUE(item("generationQueueView")->isVisible());
    EXPECT_FALSE(item("variantsGrid")->isVisible());
    p->proceedWithGeneration();
    EXPECT_TRUE(item("variantsGrid")->isVisible());
    // The queue panel goes when the queue's list empties.
    rig.queue.stopProcessing();
    rig.queue.clearCompleted();
    EXPECT_FALSE(item("generationQueueView")->isVisible());

    window->resize(900, 700);
    QTRY_COMPARE(p->availableWidth(), 852.0);
    finish(rig, p);
}

TEST_F(CreateViewQml, AppearanceRefreshesTheAvailability) {
    WorkspaceRig rig;
    rig.settings.setGenerationMode(GenerationMode::cloudOnly);
    rig.settings.setAceCloudAPIKey("sk-view");
    rig.drive([&] { return false; }, 200);
    const std::size_t before = rig.cloudService.requests().size();
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    // The refresh on appearance ran with the view's first seams; the new ones take
    // the next appearance, as when the tab is brought forward again.
    QQuickItem* tab = item("tab");
    tab->setVisible(false);
    EXPECT_EQ(rig.cloudService.requests().size(), before);
    tab->setVisible(true);
    EXPECT_TRUE(rig.drive([&] { return rig.cloudService.requests().size() > before; }, 10000));
    // A window hidden and shown again is an appearance too.
    const std::size_t second = rig.cloudService.requests().size();
    rig.availability.forgetCloudModels();
    window->hide();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(rig.drive([&] { return rig.cloudService.requests().size() > second; }, 10000));
    finish(rig, p);
}

TEST_F(CreateViewQml, GenerationFailedAlertShowsTheMessageAndOkDismissesIt) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    p->parametersModel()->setStyle("");
    p->generateVariants();
    QObject* alert = popup("generationFailedAlert");
    ASSERT_NE(alert, nullptr);
    QTRY_VERIFY(alert->property("opened").toBool());
    EXPECT_EQ(alert->property("title").toString(), "Generation Failed");
    EXPECT_EQ(alert->property("message").toString(),
              "Please enter a style description before generating.");
    auto* ok = window->findChild<QQuickItem*>("generationFailedAlertOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->property("text").toString(), "OK");
    create_view_click(window.get(), ok);
    QTRY_VERIFY(!alert->property("visible").toBool());
    EXPECT_FALSE(p->showGenerationError());
    EXPECT_EQ(p->generationErrorMessage(), "Please enter a style description before generating.");
    // A second failure opens it again.
    p->generateVariants();
    QTRY_VERIFY(alert->property("opened").toBool());
    finish(rig, p);
}

TEST_F(CreateViewQml, HeaderShowsTheAvatarAndTheRunAndDiscardAllTracksClears) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    QQuickItem* logo = item("engineerLogoSymbol");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->property("symbol").toString(), "gearshape.2.fill");
    EXPECT_EQ(logo->width(), 40 * 0.55);
    EXPECT_TRUE(logo->property("known").toBool());
    EXPECT_EQ(item("engineerLogoBackground")->property("radius").toDouble(), 8.0);
    EXPECT_EQ(item("generateLead")->property("text").toString(), "Generate");
    EXPECT_EQ(item("generateTrail")->property("text").toString(), "Version");
    EXPECT_FALSE(item("stopAllButton")->isVisible());
    EXPECT_FALSE(item("clearStudioButton")->isEnabled());
    // The versions picker names itself and gives the count as its value.
    p->parametersModel()->setVariantCount(3);
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(item("versionsPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->text(QAccessible::Name), "Number of versions");
    // Qt 6.4's ComboBox publishes no value text of its own: the count reaches
    // the tree as the text of its one child.
    ASSERT_EQ(picker->childCount(), 1);
    EXPECT_EQ(picker->child(0)->text(QAccessible::Name), "3");
    EXPECT_EQ(item("generateTrail")->property("text").toString(), "Versions");
    p->parametersModel()->setVariantCount(1);

    // Processing: "Add", the count, "to Queue" on orange, Stop All shown.
    rig.holdQueueProcessing();
    EXPECT_EQ(item("generateLead")->property("text").toString(), "Add");
    EXPECT_EQ(item("generateTrail")->property("text").toString(), "to Queue");
    EXPECT_EQ(item("generateBackground")->property("color").value<QColor>(), QColor("#FF9500"));
    EXPECT_TRUE(item("stopAllButton")->isVisible());
    create_view_click(window.get(), item("stopAllButton"));
    EXPECT_FALSE(rig.queue.isProcessing());
    QTRY_VERIFY(!item("stopAllButton")->isVisible());

    // Cards of a session; Clear Studio asks, Cancel keeps them, Discard All Tracks clears.
    rig.store->createNewSession(p->parameters());
    p->variantModel()->append(
        {Variant{"c1", "A", "Version A", "", 3, 88, "C major", 60, VariantStatus{VariantStatus::ready{}},
                 std::nullopt, "local"},
         Variant{"c2", "B", "Version B", "", 3, 88, "C major", 60, VariantStatus{VariantStatus::ready{}},
                 std::nullopt, "local"}});
    QObject* dialog = popup("clearConfirmation");
    ASSERT_NE(dialog, nullptr);
    create_view_click(window.get(), item("clearStudioButton"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    EXPECT_EQ(dialog->property("title").toString(), "Clear Studio Workspace?");
    create_view_click(window.get(), window->findChild<QQuickItem*>("clearCancelButton"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    EXPECT_EQ(p->variants().size(), 2u);
    create_view_click(window.get(), item("clearStudioButton"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    create_view_click(window.get(), window->findChild<QQuickItem*>("discardAllTracksButton"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    EXPECT_TRUE(p->variants().empty());
    EXPECT_FALSE(rig.store->currentSession());
    finish(rig, p);
}

TEST_F(CreateViewQml, DitMenuShowsTheDotsAndChoosesAModel) {
    WorkspaceRig rig;
    const QString engine = rig.tmp.path() + "/ACE-Step";
    ASSERT_TRUE(QDir().mkpath(engine + "/checkpoints/acestep-v15-turbo"));
    rig.settings.setAceStepPath(engine);
    rig.settings.setGenerationMode(GenerationMode::localOnly);
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    create_view_click(window.get(), item("ditMenuButton"));
    QObject* menu = popup("ditMenu");
    ASSERT_NE(menu, nullptr);
    QTRY_VERIFY(menu->property("opened").toBool());
    EXPECT_EQ(menu->property("count").toInt(), 6);
    auto* sft = window->findChild<QQuickItem*>("ditItem_acestep-v15-sft");
    ASSERT_NE(sft, nullptr);
    EXPECT_FALSE(sft->isEnabled());
    auto* turbo = window->findChild<QQuickItem*>("ditItem_acestep-v15-turbo");
    ASSERT_NE(turbo, nullptr);
    EXPECT_TRUE(turbo->isEnabled());
    // The LM menu chooses by click.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    create_view_click(window.get(), item("lmMenuButton"));
    QObject* lm = popup("lmMenu");
    QTRY_VERIFY(lm->property("opened").toBool());
    create_view_click(window.get(), window->findChild<QQuickItem*>("lmItem_acestep-5Hz-lm-4B"));
    QTRY_COMPARE(p->parameters().lmModel, std::string("acestep-5Hz-lm-4B"));
    finish(rig, p);
}

TEST_F(CreateViewQml, ImportOpensTheAudioPickerAndItsCloseEndsThePickerState) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    QObject* dialog = window->findChild<QObject*>("importFileDialog");
    ASSERT_NE(dialog, nullptr);
    const QStringList filters = dialog->property("nameFilters").toStringList();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[1], "WAV (*.wav)");
    create_view_click(window.get(), item("importButton"));
    QTRY_VERIFY(dialog->property("visible").toBool());
    auto* header = window->findChild<create::ProjectHeaderPresenter*>();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->showingImportPicker());
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(!header->showingImportPicker());
    finish(rig, p);
}

TEST_F(CreateViewQml, NarrowHeaderFoldsItsLowerPriorityButtonsIntoTheOverflowMenu) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(item("headerOverflowButton")->isVisible());
    window->resize(900, 700);
    QTRY_VERIFY(item("headerOverflowButton")->isVisible());
    EXPECT_FALSE(item("newSongButton")->isVisible());
    EXPECT_TRUE(item("saveSelectedButton")->isVisible());
    EXPECT_TRUE(item("generateButton")->isVisible());
    // What stays in the row lies inside the header and over nothing else; the header in the window.
    QQuickItem* header = item("projectHeader");
    QTRY_VERIFY(header->mapToScene(QPointF(header->width(), 0)).x() <= window->width());
    const QRectF bounds = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
    std::vector<QRectF> shown;
    for (const char* name : {"newSongButton", "importButton", "clearStudioButton", "saveSelectedButton",
                             "headerOverflowButton", "generateButton"}) {
        QQuickItem* b = item(name);
        if (!b->isVisible()) continue;
        const QRectF r = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
        EXPECT_TRUE(bounds.contains(r)) << name;
        for (const QRectF& o : shown) EXPECT_FALSE(o.intersects(r)) << name;
        shown.push_back(r);
    }
    // The folded New Song works from the menu.
    p->parametersModel()->setStyle("Lo-fi");
    create_view_click(window.get(), item("headerOverflowButton"));
    QObject* menu = popup("headerOverflowMenu");
    ASSERT_NE(menu, nullptr);
    QTRY_VERIFY(menu->property("opened").toBool());
    create_view_click(window.get(), window->findChild<QQuickItem*>("overflowNewSong"));
    QTRY_COMPARE(p->parameters().style, std::string("Aggressive battle rap"));
    // Wide again: everything back in the row.
    window->resize(1280, 800);
    QTRY_VERIFY(!item("headerOverflowButton")->isVisible());
    EXPECT_TRUE(item("newSongButton")->isVisible());
    finish(rig, p);
}

TEST_F(CreateViewQml, FormShowsItsSectionsInEveryTaskMode) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    const char* always[] = {"generationModeCard", "primaryParameterGrid", "bpmCard", "keyCard",
                            "seedCard", "durationCard", "styleCard", "modelSelectionGrid",
                            "lyricsCard", "cfgGuidanceCard", "advancedParametersSection",
                            "libraryOrganizationGrid", "artistCard", "albumCard"};
    for (const auto mode :
         generation::params::allCases<generation::params::StudioGenerationMode>()) {
        const QString raw = QString::fromUtf8(generation::params::rawValue(mode));
        SCOPED_TRACE(raw.toStdString());
        p->parametersModel()->setGenerationMode(raw);
        QCoreApplication::processEvents();
        for (const char* name : always) {
            QQuickItem* i = item(name);
            ASSERT_NE(i, nullptr) << name;
            EXPECT_TRUE(i->isVisible()) << name;
        }
        // Only the mode's slot follows the mode; it sits between the mode card and the grid.
        QQuickItem* slot = item("taskModeControls");
        EXPECT_EQ(slot->isVisible(), mode != generation::params::StudioGenerationMode::textToMusic);
        if (slot->isVisible()) {
            // Laid out at the next polish.
            QTRY_VERIFY(slot->mapToScene({0, 0}).y() > item("generationModeCard")->mapToScene({0, 0}).y());
            QTRY_VERIFY(slot->mapToScene({0, 0}).y() < item("primaryParameterGrid")->mapToScene({0, 0}).y());
        }
    }
    finish(rig, p);
}

TEST_F(CreateViewQml, ModePickerFollowsTheWidthAndTheStyleCardFollowsTheEnhancement) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    // 1280 wide: the workspace gives the form 1232, the segmented control.
    EXPECT_FALSE(item("taskModeMenu")->isVisible());
    EXPECT_TRUE(item("taskModeSegments")->isVisible());
    create_view_click(window.get(), item("segment_cover"));
    EXPECT_EQ(p->parameters().generationMode, generation::params::StudioGenerationMode::cover);
    EXPECT_EQ(item("taskModeDescription")->property("text").toString(),
              "Create a new version using a reference track's style.");
    window->resize(1040, 700);  // 992 for the form: the menu
    QTRY_VERIFY(item("taskModeMenu")->isVisible());
    EXPECT_FALSE(item("taskModeSegments")->isVisible());
    EXPECT_EQ(item("taskModeMenu")->property("displayText").toString(), "Cover / Style Transfer");

    // An empty style disables the enhance button, one space enables it.
    p->parametersModel()->setStyle("");
    EXPECT_FALSE(item("enhanceButton")->isEnabled());
    p->parametersModel()->setStyle(" ");
    EXPECT_TRUE(item("enhanceButton")->isEnabled());
    EXPECT_EQ(item("styleHint")->property("text").toString(),
              "Describe genre, mood, instruments, vocals. More detail = better results.");
    finish(rig, p);
}

TEST_F(CreateViewQml, PrimaryCardsShowStoredValuesAndWriteOnEdits) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WorkspaceRig rig("on enhance_caption silent\n");
    rig.settings.setAceStepServerURL("");
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    auto* m = p->parametersModel();

    // A tempo set elsewhere shows truncated and stays as stored.
    m->setBpm(88.7);
    QQuickItem* bpm = item("bpmSlider");
    QAccessibleInterface* bpmA11y = QAccessible::queryAccessibleInterface(bpm);
    ASSERT_NE(bpmA11y, nullptr);
    EXPECT_EQ(bpmA11y->text(QAccessible::Description), "88 beats per minute");
    EXPECT_EQ(p->parameters().bpm, 88.7);

    // A key not among the 24 shows in the readout with no item chosen.
    m->setKey("H major");
    EXPECT_EQ(item("keyReadout")->property("text").toString(), "H major");
    EXPECT_EQ(item("keyPicker")->property("currentIndex").toInt(), -1);

    // The seed: 42 and Return, the dice button, the locale's grouping.
    QQuickItem* seed = item("seedField");
    EXPECT_FALSE(item("randomSeedButton")->isVisible());
    seed->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_4);
    QTest::keyClick(window.get(), Qt::Key_2);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(p->parameters().seed, 42);
    QTRY_VERIFY(item("randomSeedButton")->isVisible());
    create_view_click(window.get(), item("randomSeedButton"));
    EXPECT_FALSE(p->parameters().seed);
    EXPECT_EQ(seed->property("text").toString(), "");
    m->setSeed(QVariant::fromValue(qlonglong(12345)));
    EXPECT_EQ(seed->property("text").toString(), "12,345");
    // Text that is no integer is not committed: the stored seed shows again.
    seed->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_End);
    QTest::keyClick(window.get(), Qt::Key_X);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(p->parameters().seed, 12345);
    EXPECT_EQ(seed->property("text").toString(), "12,345");

    // The duration: a stored 0 shows "0:00"; a server address raises the end.
    m->setDuration(0);
    EXPECT_EQ(item("durationReadout")->property("text").toString(), "0:00");
    EXPECT_EQ(item("durationSlider")->property("to").toDouble(), 180);
    EXPECT_FALSE(item("remoteServerNote")->isVisible());
    rig.settings.setAceStepServerURL("http://gen.local");
    EXPECT_EQ(item("durationSlider")->property("to").toDouble(), 480);
    EXPECT_TRUE(item("remoteServerNote")->isVisible());
    EXPECT_EQ(p->parameters().duration, 0);

    // While an enhancement runs: the spinner, the button disabled, the purple hint.
    m->setStyle("rap");
    create_view_click(window.get(), item("enhanceButton"));
    EXPECT_TRUE(p->isEnhancingCaption());
    QTRY_VERIFY(item("enhanceSpinner")->isVisible());
    EXPECT_FALSE(item("enhanceButton")->isEnabled());
    EXPECT_EQ(item("styleHint")->property("text").toString(), "Enhancing with AI...");
    ASSERT_TRUE(rig.drive(
        [&] {
            if (rig.sent("enhance_caption") > 0 && rig.clock.hasTimerWithin(61)) rig.clock.advance(1);
            return !p->enhancing();
        },
        60000));
    EXPECT_FALSE(item("enhanceSpinner")->isVisible());
    QLocale::setDefault(QLocale::system());
    finish(rig, p);
}

// ---- the versions grid ----

namespace {

// The version cards alive in the window once deferred deletions ran.
void grid_collect(QQuickItem* from, std::vector<QQuickItem*>& out) {
    for (QQuickItem* i : from->childItems()) {
        if (i->objectName().startsWith("variantCard-")) out.push_back(i);
        grid_collect(i, out);
    }
}
std::vector<QQuickItem*> grid_cards(QQuickWindow* w) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QQuickItem*> out;
    grid_collect(w->contentItem(), out);
    return out;
}

// A drawn frame: the layouts have placed what changed.
bool grid_frame(QQuickWindow* w) {
    bool swapped = false;
    auto c = QObject::connect(w, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    w->update();
    QElapsedTimer t;
    t.start();
    while (!swapped && t.elapsed() < 20000) QTest::qWait(5);
    QObject::disconnect(c);
    return swapped;
}

// `n` ready versions appended to the view's own list, as a run leaves them.
void grid_add(EnhancedStudioPresenter* p, int n) {
    std::vector<Variant> cards;
    for (int i = 0; i < n; ++i)
        cards.push_back(Variant{"g" + std::to_string(i), versionLabel(i),
                                versionTitle(versionLabel(i)), "", 3, 88, "C major", 60,
                                VariantStatus{VariantStatus::ready{}}, std::nullopt, "local"});
    p->variantModel()->append(std::move(cards));
}

// The workspace's scrolling area inside its scroll view.
QQuickItem* grid_flick(QQuickItem* scroll) {
    return scroll->property("contentItem").value<QQuickItem*>();
}

// Scrolls the workspace so that `item` lies in the middle of its view.
void grid_scroll_to(QQuickItem* scroll, QQuickItem* item) {
    auto* flick = grid_flick(scroll);
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    const double most = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    const double y = item->mapToItem(content, QPointF(0, 0)).y();
    flick->setProperty("contentY", std::clamp(y - flick->height() / 3, 0.0, most));
}

// The card scrolled into view and its title double-clicked: its title field
// once it has the focus, else null.
QQuickItem* grid_open_title(QQuickWindow* w, QQuickItem* scroll, QQuickItem* card) {
    grid_scroll_to(scroll, card);
    if (!grid_frame(w)) return nullptr;
    QQuickItem* title = create_view_item(card, "titleText");
    if (!velkor::foundation_testing::wait_until_placed(w, title)) return nullptr;
    QTest::mouseDClick(w, Qt::LeftButton, {},
                       title->mapToScene({title->width() / 2, title->height() / 2}).toPoint());
    QQuickItem* field = nullptr;
    QTest::qWaitFor([&] {
        return (field = create_view_item(card, "titleField")) && field->hasActiveFocus();
    });
    return field && field->hasActiveFocus() ? field : nullptr;
}

}  // namespace

TEST_F(CreateViewQml, OneVersionShowsTheResultsHeaderAndOneCardWhoseDeleteRemovesIt) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(grid_cards(window.get()).empty());
    p->variantModel()->append({Variant{"v1", "A", "Version A", "", 3, 88, "C", 60,
                                       VariantStatus{VariantStatus::ready{}}, std::nullopt,
                                       "local"}});
    QQuickItem* grid = item("variantsGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(item("resultsTitle")->property("text").toString(), "Results");
    EXPECT_EQ(item("resultsSymbol")->property("symbol").toString(), "square.grid.2x2");
    EXPECT_TRUE(item("resultsSymbol")->property("known").toBool());
    // The header sits above the grid's one card, both below the strip.
    const std::vector<QQuickItem*> cards = grid_cards(window.get());
    ASSERT_EQ(cards.size(), 1u);
    QQuickItem* card = cards.front();
    ASSERT_TRUE(grid_frame(window.get()));
    EXPECT_LT(item("resultsTitle")->mapToScene({0, 0}).y() + 13, card->mapToScene({0, 0}).y());
    EXPECT_GT(grid->mapToScene({0, 0}).y(), item("interactiveWaveform")->mapToScene({0, 0}).y());
    // 1,232 of workspace: three columns, the card in the first; the grid as tall as its card.
    auto* layout = grid->property("layout").value<VariantsGridLayout*>();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->columnCount(), 3);
    EXPECT_DOUBLE_EQ(card->width(), layout->cellWidth());
    EXPECT_DOUBLE_EQ(layout->contentHeight(), card->implicitHeight());
    // The card's delete reaches the workspace's action: the card and its row go.
    grid_scroll_to(item("workspaceScroll"), card);
    ASSERT_TRUE(grid_frame(window.get()));
    create_view_click(window.get(), create_view_item(card, "deleteButton"));
    QTRY_COMPARE(p->variantModel()->count(), 0);
    QTRY_VERIFY(grid_cards(window.get()).empty());
    EXPECT_FALSE(grid->isVisible());
    finish(rig, p);
}

TEST_F(CreateViewQml, MovedVersionKeepsItsCardWithItsTitleFieldOpen) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    grid_add(p, 5);
    ASSERT_TRUE(grid_frame(window.get()));
    auto byLabel = [&](const char* label) {
        return item((std::string("variantCard-") + label).c_str());
    };
    QQuickItem* c = byLabel("C");
    ASSERT_NE(c, nullptr);
    grid_scroll_to(item("workspaceScroll"), c);
    ASSERT_TRUE(grid_frame(window.get()));
    auto* cp = c->property("p").value<VariantCardPresenter*>();
    ASSERT_NE(cp, nullptr);
    // The title opened for editing by a double click, a few letters typed.
    QQuickItem* title = create_view_item(c, "titleText");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(velkor::foundation_testing::wait_until_placed(window.get(), title));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {},
                       title->mapToScene({title->width() / 2, title->height() / 2}).toPoint());
    QTRY_VERIFY(cp->isEditingTitle());
    QQuickItem* field = create_view_item(c, "titleField");
    ASSERT_NE(field, nullptr);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(window.get(), 'x');
    QTest::keyClick(window.get(), 'y');
    const QString typed = field->property("text").toString();
    EXPECT_TRUE(typed.endsWith("xy")) << typed.toStdString();
    // C (row 2) moves to the front and A to the end: the same card, in its new place, still open.
    // Places are read without the card's own transform: the card under the pointer grows
    // a little while its hover animation runs.
    const auto placeOf = [](QQuickItem* card) {
        return card->parentItem()->mapToScene(card->position());
    };
    const QPointF firstCell = placeOf(byLabel("A"));
    p->variantModel()->move(2, 0);
    p->variantModel()->move(1, 4);
    ASSERT_TRUE(grid_frame(window.get()));
    EXPECT_EQ(p->variantModel()->at(0).displayLabel, "C");
    EXPECT_EQ(p->variantModel()->at(4).displayLabel, "A");
    EXPECT_EQ(byLabel("C"), c);
    EXPECT_EQ(placeOf(c), firstCell);
    EXPECT_TRUE(cp->isEditingTitle());
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->property("text").toString(), typed);
    // A, now fifth, stands second in the second row of three.
    auto* layout = item("variantsGrid")->property("layout").value<VariantsGridLayout*>();
    ASSERT_NE(layout, nullptr);
    QQuickItem* a = byLabel("A");
    ASSERT_NE(a, nullptr);
    const QPointF aAt = a->mapToItem(item("variantsGridCells"), {0, 0});
    EXPECT_DOUBLE_EQ(aAt.x(), layout->cellWidth() + 12);
    EXPECT_DOUBLE_EQ(aAt.y(), layout->rowHeight(0) + 12);
    // Return stores the edited title on the moved row.
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTRY_VERIFY(!cp->isEditingTitle());
    EXPECT_EQ(QString::fromStdString(p->variantModel()->at(0).title), typed);
    finish(rig, p);
}

// A card whose title is being edited keeps the field and its focus while its
// row is scrolled out of the view and back: the keys still reach the field.
TEST_F(CreateViewQml, AnEditedTitleKeepsItsFocusWhileScrolledOutOfView) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    grid_add(p, 60);
    ASSERT_TRUE(grid_frame(window.get()));
    QQuickItem* b = item("variantCard-B");
    ASSERT_NE(b, nullptr);
    QQuickItem* field = grid_open_title(window.get(), item("workspaceScroll"), b);
    ASSERT_NE(field, nullptr);
    QQuickItem* cellB = b->parentItem();
    ASSERT_TRUE(cellB->objectName().startsWith("variantCell-"));
    QQuickItem* cellA = item("variantCard-A")->parentItem();
    QQuickItem* flick = grid_flick(item("workspaceScroll"));
    // B's row just above the view's top (within the band of made cards).
    const double rowTop = cellB->mapToItem(flick->property("contentItem").value<QQuickItem*>(), {0, 0}).y();
    flick->setProperty("contentY", rowTop + cellB->height() + 40);
    ASSERT_TRUE(grid_frame(window.get()));
    EXPECT_EQ(item("variantCard-B"), b);  // still made
    const QRectF view = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
    ASSERT_FALSE(cellB->mapRectToScene(QRectF(0, 0, cellB->width(), cellB->height())).intersects(view));
    EXPECT_FALSE(cellA->isVisible());  // A, out of view too, hidden
    EXPECT_TRUE(cellB->isVisible());   // the card with the focus stays
    EXPECT_TRUE(field->hasActiveFocus());
    QTest::keyClick(window.get(), 'q');
    EXPECT_TRUE(field->property("text").toString().endsWith("q"));
    // Back in view: still editing, Return stores the title.
    grid_scroll_to(item("workspaceScroll"), b);
    ASSERT_TRUE(grid_frame(window.get()));
    EXPECT_TRUE(cellA->isVisible());
    EXPECT_TRUE(field->hasActiveFocus());
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTRY_COMPARE(QString::fromStdString(p->variantModel()->at(1).title),
                 QString::fromStdString(versionTitle("B") + "q"));
    finish(rig, p);
}

TEST_F(CreateViewQml, ThousandVersionsKeepFewerThanSixtyCardsWhileScrolledTopToBottom) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    grid_add(p, 1000);
    ASSERT_TRUE(grid_frame(window.get()));
    QQuickItem* flick = grid_flick(item("workspaceScroll"));
    ASSERT_NE(flick, nullptr);
    ASSERT_TRUE(flick->inherits("QQuickFlickable"));
    QQuickItem* cells = item("variantsGridCells");
    ASSERT_NE(cells, nullptr);
    std::size_t most = 0;
    double contentY = 0;
    const double step = flick->height();
    for (;;) {
        SCOPED_TRACE(contentY);
        flick->setProperty("contentY", contentY);
        ASSERT_TRUE(grid_frame(window.get()));
        const std::vector<QQuickItem*> cards = grid_cards(window.get());
        most = std::max(most, cards.size());
        ASSERT_LT(cards.size(), 60u);
        // Every cell in view shows its card: no row is seen empty. A made card
        // wholly outside the view is hidden, so the frame does not draw it.
        const QRectF view = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
        int hidden = 0;
        for (QQuickItem* cell : cells->childItems()) {
            if (!cell->objectName().startsWith("variantCell-")) continue;
            const QRectF at = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
            const bool made = cell->property("item").value<QObject*>() != nullptr;
            if (!at.intersects(view)) {
                // A row's spacing is in no row: a cell just past the view's edge by less may show.
                if (made && !at.adjusted(0, -12, 0, 12).intersects(view)) {
                    EXPECT_FALSE(cell->isVisible()) << cell->objectName().toStdString();
                    hidden += !cell->isVisible();
                }
                continue;
            }
            ASSERT_TRUE(made) << cell->objectName().toStdString();
            EXPECT_TRUE(cell->isVisible()) << cell->objectName().toStdString();
        }
        // Past the first screen the band above and below holds made, hidden cards.
        if (contentY > 2 * step) EXPECT_GT(hidden, 0);
        const double end = flick->property("contentHeight").toDouble() - flick->height();
        if (contentY >= end) break;
        contentY = std::min(end, contentY + step);
    }
    // Scrolled to the end: the last version's card is there, the first one's gone.
    EXPECT_NE(item("variantCard-1000"), nullptr);
    EXPECT_EQ(item("variantCard-A"), nullptr);
    EXPECT_GT(most, 10u);
    finish(rig, p);
}

// A card whose row left the band of made cards is handed to a row coming in:
// every card shows its own row (title, status section, message, names), not
// the row it showed before, and a card that made its title field is not handed
// on to another version at all.
TEST_F(CreateViewQml, CardsHandedToRowsComingIntoViewShowThoseRowsOnly) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    // Every third version failed with its own message, the others ready.
    std::vector<Variant> rows;
    for (int i = 0; i < 300; ++i) {
        const std::string label = versionLabel(i);
        VariantStatus status{VariantStatus::ready{}};
        if (i % 3 == 1) status = {VariantStatus::failed{"Server error " + std::to_string(i)}};
        rows.push_back(Variant{"h" + std::to_string(i), label, versionTitle(label), "", 3, 88,
                               "C major", 60, std::move(status), std::nullopt, "local"});
    }
    p->variantModel()->append(std::move(rows));
    ASSERT_TRUE(grid_frame(window.get()));
    QQuickItem* flick = grid_flick(item("workspaceScroll"));
    ASSERT_NE(flick, nullptr);

    // A's title edited and stored: its card has made its title field.
    QQuickItem* a = item("variantCard-A");
    ASSERT_NE(a, nullptr);
    QQuickItem* field = grid_open_title(window.get(), item("workspaceScroll"), a);
    ASSERT_NE(field, nullptr);
    QTest::keyClick(window.get(), 'z');
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTRY_COMPARE(QString::fromStdString(p->variantModel()->at(0).title),
                 QString::fromStdString(versionTitle("A") + "z"));
    flick->forceActiveFocus();  // the focus elsewhere: only the field made holds the card back
    ASSERT_FALSE(field->hasActiveFocus());
    const QPointer<QQuickItem> edited = a;

    // The first screen's cards, by the label each shows now.
    std::map<QQuickItem*, QString> first;
    for (QQuickItem* c : grid_cards(window.get())) first[c] = c->objectName();

    // Down a screen at a time, each row checked against the list on the way.
    const double end = flick->property("contentHeight").toDouble() - flick->height();
    int handedOn = 0;
    for (double y = 0; y < std::min(end, 12 * flick->height()); y += flick->height() / 2) {
        SCOPED_TRACE(y);
        flick->setProperty("contentY", y);
        ASSERT_TRUE(grid_frame(window.get()));
        for (QQuickItem* c : grid_cards(window.get())) {
            const QString name = c->objectName();
            SCOPED_TRACE(name.toStdString());
            if (c == edited.data()) EXPECT_EQ(name, "variantCard-A");
            const auto row = p->variantModel()->rowOf(
                c->parentItem()->property("variantId").toString().toStdString());
            ASSERT_TRUE(row.has_value());
            const Variant v = p->variantModel()->at(*row);
            EXPECT_EQ(name, QString::fromStdString("variantCard-" + v.displayLabel));
            EXPECT_EQ(create_view_item(c, "titleText")->property("text").toString(),
                      QString::fromStdString(v.title));
            const bool failed = *row % 3 == 1;
            EXPECT_EQ(create_view_item(c, "failedSection") != nullptr, failed);
            EXPECT_EQ(create_view_item(c, "readySection") != nullptr, !failed);
            if (failed)
                EXPECT_EQ(create_view_item(c, "failureText")->property("text").toString(),
                          QString::fromStdString("Server error " + std::to_string(*row)));
            // The section's button is named after the version shown.
            QQuickItem* button = create_view_item(c, failed ? "removeFailedButton" : "playButton");
            ASSERT_NE(button, nullptr);
            QAccessibleInterface* named = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(named->text(QAccessible::Name),
                      QString::fromStdString((failed ? "Remove failed variant " : "Play ") + v.title));
            const auto was = first.find(c);
            if (was != first.end() && was->second != name) ++handedOn;
        }
    }
    // Cards of the first screen came back for rows further down; the edited one went.
    EXPECT_GT(handedOn, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(edited.isNull());
    finish(rig, p);
}

// Step by step, down in notches and flings and back up, every cell is told
// of the ranges its row enters and leaves: a cell holds its card exactly
// while its row is in the band of made cards, and shows it exactly while the
// row meets the view, though a step visits only the cells at the ranges' edges.
TEST_F(CreateViewQml, EveryCellFollowsTheRangesItsRowEntersAndLeavesStepByStep) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    grid_add(p, 150);
    ASSERT_TRUE(grid_frame(window.get()));
    QQuickItem* flick = grid_flick(item("workspaceScroll"));
    QQuickItem* cells = item("variantsGridCells");
    ASSERT_TRUE(flick && cells);
    auto* layout = item("variantsGrid")->property("layout").value<VariantsGridLayout*>();
    ASSERT_NE(layout, nullptr);
    struct Leg {
        double step;
        int count;
    };
    // Notches down past where rows leave the band, flings, notches back up.
    const Leg legs[] = {{40, 90}, {400, 8}, {-40, 60}, {-400, 4}};
    double y = 0;
    int checked = 0;
    for (const Leg& leg : legs) {
        for (int n = 0; n < leg.count; ++n) {
            const double end = flick->property("contentHeight").toDouble() - flick->height();
            y = std::clamp(y + leg.step, 0.0, end);
            SCOPED_TRACE(::testing::Message() << "y " << y);
            flick->setProperty("contentY", y);
            ASSERT_TRUE(grid_frame(window.get()));
            for (QQuickItem* cell : cells->childItems()) {
                if (!cell->objectName().startsWith("variantCell-")) continue;
                const int index = cell->property("index").toInt();
                SCOPED_TRACE(cell->objectName().toStdString());
                const bool shown = layout->firstShown() <= index && index <= layout->lastShown();
                ASSERT_EQ(cell->property("item").value<QObject*>() != nullptr, layout->isActive(index));
                ASSERT_EQ(cell->isVisible(), shown);
                checked += shown;
            }
        }
    }
    EXPECT_GT(checked, 100);
    finish(rig, p);
}

// A scroll step made between frames (here by the program, as the scroll bar
// and keys make theirs) is drawn when the event loop takes its posted events,
// without the platform's wait. A flick of the workspace ticks on the animation
// timer, each tick asking too: still about one frame per tick, not more.
TEST_F(CreateViewQml, AScrollStepIsDrawnOnTheNextTurnAndAFlickKeepsItsFrameRate) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    grid_add(p, 200);
    ASSERT_TRUE(grid_frame(window.get()));
    QQuickItem* flick = grid_flick(item("workspaceScroll"));
    ASSERT_NE(flick, nullptr);
    int frames = 0;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, flick, [&] { ++frames; });
    QTest::qWait(100);  // the first frames' follow-ups drawn
    ASSERT_FALSE(foundation::FrameRequests::drawing(window.get()));

    for (double y : {400.0, 440.0, 2000.0}) {
        SCOPED_TRACE(y);
        const int before = frames;
        flick->setProperty("contentY", y);
        QCoreApplication::sendPostedEvents(window.get(), QEvent::UpdateRequest);
        EXPECT_EQ(frames, before + 1);
        QTest::qWait(30);  // the platform's own request, now finding nothing new
    }

    QSignalSpy steps(flick, SIGNAL(contentYChanged()));
    const int before = frames;
    QMetaObject::invokeMethod(flick, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -3000));
    ASSERT_TRUE(rig.drive([&] { return !flick->property("moving").toBool(); }, 20000));
    QTest::qWait(30);
    // How many ticks a flick takes depends on how busy the machine is (a loaded one drops
    // animation ticks): only that it moved in several steps is asked, then one frame per step.
    EXPECT_GE(steps.count(), 3);
    EXPECT_LE(frames - before, steps.count() + 3);
    finish(rig, p);
}

// What a scroll step leaves on the screen, drawn only where the step
// repainted, is what a whole fresh drawing of the grid shows without the
// rectangle that spans its cells for the repaint's sake: the cards, the gaps
// and the page behind them, in steps that bring rows into view and hand
// cards on.
TEST_F(CreateViewQml, ScrollStepsLeaveOnScreenWhatAFreshDrawingOfTheGridShows) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    grid_add(p, 60);
    ASSERT_TRUE(grid_frame(window.get()));
    QQuickItem* flick = grid_flick(item("workspaceScroll"));
    QQuickItem* cells = item("variantsGridCells");
    QQuickItem* area = item("variantsGridRepaintArea");
    ASSERT_TRUE(flick && cells && area);
    ASSERT_NE(item("variantCard-A"), nullptr);
    grid_scroll_to(item("workspaceScroll"), item("variantCard-A"));
    ASSERT_TRUE(grid_frame(window.get()));
    (void)window->grabWindow();  // one whole drawing to start from
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const double start = flick->property("contentY").toDouble();
    // Eighteen 40-point steps down: more than two rows come into view.
    for (int step = 1; step <= 18; ++step) {
        SCOPED_TRACE(step);
        flick->setProperty("contentY", start + 40 * step);
        ASSERT_TRUE(grid_frame(window.get()));
        const QImage shown = screen->grabWindow(window->winId()).toImage();
        ASSERT_FALSE(shown.isNull());
        area->setVisible(false);
        const QImage fresh = window->grabWindow();
        area->setVisible(true);
        // The cells' part of the view, in the window's pixels.
        const QRect view = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()))
                               .intersected(cells->mapRectToScene(cells->boundingRect()))
                               .toAlignedRect();
        ASSERT_FALSE(view.isEmpty());
        const QImage a = shown.convertToFormat(QImage::Format_ARGB32).copy(view);
        const QImage b = fresh.convertToFormat(QImage::Format_ARGB32).copy(view);
        ASSERT_EQ(a.size(), b.size());
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(differing, 0) << "of " << a.width() << "x" << a.height();
    }
    finish(rig, p);
}

// The regions the software renderer hands each node in a scroll step, as it
// reports them on its own logging category ("addDirtyRegion: <region> old ...").
std::vector<QRegion>* g_handedRegions = nullptr;
QtMessageHandler g_beforeRegions = nullptr;
void grid_region_trap(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_handedRegions && type == QtDebugMsg &&
        QLatin1String(context.category) == QLatin1String("qt.scenegraph.softwarecontext.renderable") &&
        text.startsWith(QLatin1String("addDirtyRegion:"))) {
        QString region = text.section(QLatin1String(" old dirtyRegion:"), 0, 0);
        // A region of several rectangles names its bounds first, then the rectangles.
        if (region.contains(QLatin1String("size="))) region = region.section(QLatin1String(" - ["), 1);
        static const QRegularExpression rect(QStringLiteral("\\((-?\\d+),(-?\\d+) (\\d+)x(\\d+)\\)"));
        QRegion r;
        for (const auto& m : rect.globalMatch(region))
            r += QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                       m.captured(4).toInt());
        g_handedRegions->push_back(r);
        return;
    }
    if (g_beforeRegions) g_beforeRegions(type, context, text);
}

// The trap installed for one scope: a failed assertion that leaves the test
// early must not leave the next tests logging into a vector that is gone.
struct GridRegionTrap {
    explicit GridRegionTrap(std::vector<QRegion>& into) {
        g_handedRegions = &into;
        g_beforeRegions = qInstallMessageHandler(grid_region_trap);
        QLoggingCategory::setFilterRules(
            QStringLiteral("qt.scenegraph.softwarecontext.renderable.debug=true"));
    }
    ~GridRegionTrap() {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(g_beforeRegions);
        g_handedRegions = nullptr;
    }
    GridRegionTrap(const GridRegionTrap&) = delete;
    GridRegionTrap& operator=(const GridRegionTrap&) = delete;
};

// Over the cells in view (and a point around them) the region a scroll step
// repaints reaches every node as one rectangle: nothing in a card counts as
// covering what lies beneath it (an opaque line would be cut out of the
// region every node behind it then gets), and what a card's pieces cover
// past its cell's edge lies inside the repaint area. A region in pieces makes
// the renderer's region arithmetic and each node's clipping the slow kind.
TEST_F(CreateViewQml, AScrollStepHandsEveryNodeOverTheCellsOneRectangle) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    grid_add(p, 60);
    ASSERT_TRUE(grid_frame(window.get()));
    QQuickItem* flick = grid_flick(item("workspaceScroll"));
    QQuickItem* cells = item("variantsGridCells");
    ASSERT_TRUE(flick && cells);
    ASSERT_NE(item("variantCard-A"), nullptr);
    grid_scroll_to(item("workspaceScroll"), item("variantCard-A"));
    ASSERT_TRUE(grid_frame(window.get()));
    std::vector<QRegion> handed;
    std::optional<GridRegionTrap> trap(std::in_place, handed);
    const double start = flick->property("contentY").toDouble();
    int checked = 0;
    // Twelve 40-point steps down: rows come into view, cards are made and handed on.
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        handed.clear();
        flick->setProperty("contentY", start + 40 * step);
        ASSERT_TRUE(grid_frame(window.get()));
        const QRect view = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()))
                               .intersected(cells->mapRectToScene(cells->boundingRect()))
                               .toAlignedRect()
                               .adjusted(-1, -1, 1, 1);
        ASSERT_FALSE(view.isEmpty());
        for (const QRegion& region : handed) {
            const QRegion over = region.intersected(view);
            checked += !over.isEmpty();
            EXPECT_LE(over.rectCount(), 1) << QDebug::toString(over).toStdString();
        }
    }
    trap.reset();
    // The renderer did report the regions it handed on.
    EXPECT_GT(checked, 12);
    finish(rig, p);
}

TEST_F(CreateViewQml, TheColumnFitsItsViewWithNoSideScrollBarFromTheMinimumWidthUp) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    // A full column: the queue panel, versions and the Advanced Parameters open.
    rig.holdQueueProcessing();
    p->proceedWithGeneration();
    grid_add(p, 3);
    p->parametersModel()->setGenerationMode("extract");
    QQuickItem* scroll = item("workspaceScroll");
    QQuickItem* flick = grid_flick(scroll);
    QQuickItem* column = item("workspaceColumn");
    for (const QSize size : {QSize(1280, 800), QSize(900, 700), QSize(1920, 1080)}) {
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return p->availableWidth() == size.width() - 48.0; }, 60000))
            << size.width();
        ASSERT_TRUE(grid_frame(window.get()));
        const std::string at = std::to_string(size.width());
        EXPECT_LE(flick->property("contentWidth").toDouble(), flick->width()) << at;
        // No side scroll bar over the column's foot: one shown, even with nothing to
        // scroll, takes the presses meant for what lies under it.
        for (QQuickItem* bar : scroll->childItems())
            if (bar->property("orientation").toInt() == Qt::Horizontal)
                EXPECT_FALSE(bar->isVisible()) << at;
        // Nothing shown reaches past the view's right edge; what an item clips (the
        // waveform's sections past the song's end) is not shown.
        const double right = flick->mapToScene({flick->width(), 0}).x();
        std::function<void(QQuickItem*)> within = [&](QQuickItem* i) {
            if (!i->isVisible()) return;
            const double r = i->mapToScene({i->width(), 0}).x();
            EXPECT_LE(r, right + 0.5) << at << ": " << i->metaObject()->className() << " "
                                      << i->objectName().toStdString();
            if (i->clip()) return;
            for (QQuickItem* child : i->childItems()) within(child);
        };
        within(column);
    }
    finish(rig, p);
}
