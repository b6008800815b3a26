#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "fake_engine.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/timeline/timeline_drops.hpp"
#include "velkor/studio/timeline/timeline_menus.hpp"
#include "velkor/studio/timeline/timeline_pointer_area.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Studio_PalettePlugin)

using namespace velkor::studio;
namespace cmd = velkor::engine_client::cmd;
using velkor::engine_client::StudioClipSnapshot;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioTrackSnapshot;
using velkor::engine_client::Uuid;

namespace {

QStringList& pv_warnings() {
    static QStringList w;
    return w;
}
void pv_collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) pv_warnings() << msg;
}

Uuid pv_id(int n) {
    Uuid u;
    u.bytes[15] = static_cast<uint8_t>(n);
    return u;
}

// The whole arrangement pane (canvas, pointer layer, menus and alerts) over
// a view model on the fake engine: two tracks, one clip on the first from
// bar 2 to bar 3 (x 96 to 192 at 0.025 points per tick, y 57 to 137), a
// volume lane with one point under the first track (y 142 to 182).
class PointerView : public ::testing::Test {
  protected:
    void SetUp() override {
        pv_warnings().clear();
        previous_ = qInstallMessageHandler(pv_collect);
        StudioViewModelSeams seams;
        seams.scheduler = &sched_;
        model_ = std::make_unique<StudioViewModel>(engine_, seams);
        model_->setFollowPlayhead(false);
        StudioProjectSnapshot s;
        s.revision = 1;
        s.lengthBars = 8;
        StudioTrackSnapshot a, b;
        a.id = pv_id(1);
        b.id = pv_id(2);
        StudioClipSnapshot c;
        c.id = pv_id(10);
        c.startTicks = 3840;
        c.lengthTicks = 3840;
        a.clips = {c};
        a.volumeAutomation = {{"ap1", 7680, -9}};
        s.tracks = {a, b};
        model_->setSnapshot(s);
        engine_->sent.clear();
        qml_ = std::make_unique<QQmlEngine>();
        QQmlComponent comp(qml_.get());
        comp.setData(R"(
import QtQuick
import Velkor.Studio.Timeline
Window {
    id: w
    width: 800; height: 400; visible: true
    required property QtObject vm
    StudioTimelineCanvas { anchors.fill: parent; model: ({ viewModel: w.vm }) }
}
)",
                     QUrl("qrc:/pointer_view.qml"));
        ASSERT_TRUE(comp.isReady()) << comp.errorString().toStdString();
        window_.reset(qobject_cast<QQuickWindow*>(comp.createWithInitialProperties(
            {{"vm", QVariant::fromValue<QObject*>(model_.get())}})));
        ASSERT_NE(window_, nullptr);
        layer_ = window_->findChild<StudioTimelinePointerArea*>("timelinePointerLayer");
        ASSERT_NE(layer_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 30000));
    }
    void TearDown() override {
        // An open menu goes first, as a click elsewhere would close it.
        if (auto* menu = window_ ? window_->findChild<QObject*>("timelineContextMenu") : nullptr) {
            QMetaObject::invokeMethod(menu, "close");
            QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 30000);
        }
        if (window_) {
            window_->hide();
            window_->releaseResources();
            QCoreApplication::processEvents();
        }
        window_.reset();
        qml_.reset();
        qInstallMessageHandler(previous_);
        EXPECT_TRUE(pv_warnings().isEmpty()) << pv_warnings().join("\n").toStdString();
    }
    void press(QPoint p, Qt::KeyboardModifiers m = {}) {
        QTest::mousePress(window_.get(), Qt::LeftButton, m, p);
    }
    void move(QPoint p, Qt::KeyboardModifiers m = {}) {
        QMouseEvent e(QEvent::MouseMove, p, window_->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                      m);
        QCoreApplication::sendEvent(window_.get(), &e);
    }
    void release(QPoint p, Qt::KeyboardModifiers m = {}) {
        QTest::mouseRelease(window_.get(), Qt::LeftButton, m, p);
    }
    template <class C>
    std::vector<C> sent() {
        std::vector<C> out;
        for (const auto& c : engine_->sent)
            if (const auto* x = std::get_if<C>(&c)) out.push_back(*x);
        return out;
    }

    std::shared_ptr<timeline_testing::TileEngine> engine_ =
        std::make_shared<timeline_testing::TileEngine>();
    velkor::foundation::VirtualScheduler sched_;
    std::unique_ptr<StudioViewModel> model_;
    std::unique_ptr<QQmlEngine> qml_;
    std::unique_ptr<QQuickWindow> window_;
    StudioTimelinePointerArea* layer_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace

TEST_F(PointerView, AClipMovedToTheOtherTrackShowsThereAtOnceAndLandsSnapped) {
    press({144, 100});
    move({150, 150});
    move({250, 220});  // 106 points right: unsnapped start 3840 + 4240 ticks
    ASSERT_TRUE(model_->overrides.contains(pv_id(10)));
    EXPECT_EQ(model_->drag().targetTrackID, pv_id(2));
    EXPECT_EQ(model_->overrides[pv_id(10)].startTicks, 3840 + 4240);
    move({243, 220});  // 99 points: 3 from bar 3's line, which pulls it in
    EXPECT_EQ(model_->overrides[pv_id(10)].startTicks, 7680);
    release({243, 220});
    const auto moves = sent<cmd::ClipMove>();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (cmd::ClipMove{pv_id(10), pv_id(2), 7680}));
    EXPECT_EQ(model_->drag().kind, StudioDragKind::none);
    EXPECT_EQ(model_->selection().clipIDs, std::set<Uuid>{pv_id(10)});
}

TEST_F(PointerView, AShortPressSelectsAndSendsNothingAndEmptyRowsClear) {
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, {144, 100});
    EXPECT_EQ(model_->selection().clipIDs, std::set<Uuid>{pv_id(10)});
    EXPECT_TRUE(engine_->sent.empty());
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::ShiftModifier, {500, 250});
    EXPECT_EQ(model_->selection().clipIDs.size(), 1u);
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, {500, 250});
    EXPECT_TRUE(model_->selection().clipIDs.empty());
}

TEST_F(PointerView, OptionRemovesAPointOnceForTheWholePress) {
    press({192, 162}, Qt::AltModifier);
    move({200, 165}, Qt::AltModifier);
    move({260, 170}, Qt::AltModifier);
    release({260, 170}, Qt::AltModifier);
    EXPECT_EQ(sent<cmd::AutopointRemove>().size(), 1u);
    EXPECT_TRUE(sent<cmd::AutopointAdd>().empty());
    EXPECT_TRUE(sent<cmd::AutopointMove>().empty());
}

TEST_F(PointerView, ANewPointIsAddedWhereTheDragEnds) {
    press({40, 150});
    move({48, 162});
    release({48, 162});
    const auto adds = sent<cmd::AutopointAdd>();
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].trackID, pv_id(1));
    EXPECT_DOUBLE_EQ(adds[0].value, -9);
    EXPECT_FALSE(adds[0].pointID.empty());
}

TEST_F(PointerView, DoubleClickOnTheSectionStripTakesTheSection) {
    auto s = *model_->snapshot();
    s.sections = {{"sec1", "VERSE", 2, 2}};
    s.revision = 2;
    model_->setSnapshot(s);
    QTest::mouseDClick(window_.get(), Qt::LeftButton, {}, {250, 10});
    ASSERT_TRUE(model_->selection().region);
    EXPECT_EQ(model_->selection().region->startTicks, 7680);
    EXPECT_EQ(model_->selection().region->endTicks, 15360);
}

// The presenter over the view model as the secondary click leaves it (a
// popped menu is left out: an offscreen Controls menu keeps scene-graph
// textures past its window under the leak checker).
TEST_F(PointerView, TheMenuPresenterBuildsAndActsForTheClickedPlace) {
    StudioTimelineMenuPresenter menus;
    menus.setModel(model_.get());
    EXPECT_FALSE(menus.prepare(100, true, 1));  // rows, nothing selected: no menu
    model_->setSelection({{pv_id(10)}, std::nullopt});
    ASSERT_TRUE(menus.prepare(100, true, 1));
    ASSERT_EQ(menus.built().size(), 5u);
    EXPECT_EQ(menus.built()[0].title, "Rename Clip");
    EXPECT_EQ(menus.entries().size(), 5);
    // The header band opens the ruler menu even with a clip selected.
    ASSERT_TRUE(menus.prepare(30, true, 1));
    EXPECT_EQ(menus.built()[0].title, "Add Section Here");
    menus.choose(0);
    const auto catalog = sent<cmd::Catalog>();
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].name, "section.set");
    EXPECT_EQ(catalog[0].params.value("startTicks", -1), 3840);
    EXPECT_EQ(catalog[0].params.value("name", ""), "SECTION");
    // Clip Gain's "0 dB" sends 0.
    ASSERT_TRUE(menus.prepare(100, true, 1));
    menus.choose(1, 3);
    const auto gain = sent<cmd::Catalog>();
    ASSERT_EQ(gain.size(), 2u);
    EXPECT_EQ(gain[1].name, "clip.setGain");
    EXPECT_EQ(gain[1].params.value("gainDb", -99.0), 0.0);
    // Rename opens the alert for that clip and renames it.
    bool asked = false;
    QObject::connect(&menus, &StudioTimelineMenuPresenter::renameRequested, [&] { asked = true; });
    menus.choose(0);
    EXPECT_TRUE(asked);
    menus.commitRename("Lead");
    EXPECT_EQ(sent<cmd::Catalog>().back().name, "clip.rename");
}

TEST_F(PointerView, TempoBadgesShowAndSetTempoFillsTheAlert) {
    auto* badges = window_->findChild<QObject*>("tempoBadges");
    ASSERT_NE(badges, nullptr);
    EXPECT_FALSE(badges->property("visible").toBool());
    auto s = *model_->snapshot();
    s.revision = 2;
    s.tempoConfidence = 0;
    s.tempoBPM = 95.5;
    model_->setSnapshot(s);
    EXPECT_TRUE(badges->property("visible").toBool());
    auto* button = window_->findChild<QObject*>("setTempoButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("helpTip").toString(),
              "Enter the song's tempo when automatic detection is unavailable.");
    QMetaObject::invokeMethod(button, "clicked");
    auto* field = window_->findChild<QObject*>("tempoField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), "95.5");
    auto* alert = window_->findChild<QObject*>("tempoAlert");
    QMetaObject::invokeMethod(alert, "close");
    QTest::qWaitFor([&] { return !alert->property("visible").toBool(); }, 30000);
}

TEST_F(PointerView, ADroppedTakeReachesTheClipUnderThePointer) {
    QMimeData mime;
    mime.setText("take-42");
    const QPoint at(144, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window_.get(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window_.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // On the second track there is no clip to take it.
    const QPoint empty(144, 220);
    QDragEnterEvent enter2(empty, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window_.get(), &enter2);
    QDropEvent drop2(empty, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window_.get(), &drop2);
    EXPECT_TRUE(drop2.isAccepted());
    EXPECT_EQ(velkor::foundation::ToastManager::shared().currentMessage(),
              "Drop a take onto a clip to use it there.");
    // Under the rows a text drop is refused.
    const QPoint below(144, 380);
    QDragEnterEvent enter3(below, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window_.get(), &enter3);
    QDropEvent drop3(below, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window_.get(), &drop3);
    EXPECT_FALSE(drop3.isAccepted());
}
