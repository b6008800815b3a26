// The lane row, the lane waveform and the level meter offscreen, every Qt
// warning a failure: the waveform's load and cache, the row in each state
// with its enabled controls, Alt on SOLO, the menu's actions, the lane's seek
// and the help texts its tips attach.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "stem_views_qml_rig.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/waveform_data.hpp"
#include "velkor/stem_sessions/views/stem_lane_canvases.hpp"
#include "velkor/stem_sessions/views/stem_lane_row_presenter.hpp"
#include "velkor/studio/view_model/waveform_tile_store.hpp"

#include <QPainter>
#include <cmath>


namespace velkor::stem_sessions::views {
namespace {

using views_testing::stemSpinUntil;

class LaneRowQml : public views_testing::StemViewsQml {
  protected:
    store::StemSessionDocument doc;
    // One row a stem, from the editor's lanes.
    bool showRows(const store::StemSessionDocument& d) {
        doc = d;
        const bool shown = show(
            "property int opened: 0\n"
            "StemSessionEditorPresenter { id: ed; document: win.doc; engine: win.stemEngine\n"
            " store: win.stemStore; undoManager: win.undo }\n"
            "Column { x: 20; y: 20; width: 1200; spacing: 4\n"
            " Repeater { model: ed.lanes\n"
            "  delegate: StemLaneRow { width: 1200\n"
            "   sessionId: ed.sessionId; allStems: ed.allStems; anySolo: ed.anySolo\n"
            "   engine: win.stemEngine; store: win.stemStore; undoManager: win.undo\n"
            "   seekState: ed.seekState; onOpenInStudioRequested: win.opened += 1 } } }\n",
            {{"doc", QVariant::fromValue(StemSessionDocumentValue(d))}});
        if (shown)
            QObject::connect(rig.store.get(), &store::StemSessionStore::sessionsChanged,
                             window.get(), [this] { setDocument(rig.current(doc.id)); });
        return shown;
    }
    StemLaneRowPresenter* presenterOf(QQuickItem* row) {
        return row->property("presenter").value<StemLaneRowPresenter*>();
    }
};

TEST_F(LaneRowQml, EachStateLoadsWithItsControlsEnabledAsTheStemAllows) {
    const store::StemSessionDocument d =
        rig.session({{"Vocals", 2}, {"Drums", 1}, {"Bass", -2}, {"Keys", 2}});
    rig.store->applySoloPlan({{d.stems[0].id, true}}, d.id, "Solo Vocals", &rig.undo);
    rig.store->setStemMuted(d.stems[3].id, d.id, true, &rig.undo);
    ASSERT_TRUE(showRows(rig.current(d.id)));
    const auto rows = items("stemLaneRow");
    ASSERT_EQ(rows.size(), 4u);
    const auto solos = items("soloButton"), mutes = items("muteButton");
    ASSERT_EQ(solos.size(), 4u);
    EXPECT_TRUE(solos[0]->isEnabled());
    EXPECT_FALSE(solos[2]->isEnabled()) << "missing audio";
    EXPECT_FALSE(mutes[2]->isEnabled());
    EXPECT_TRUE(mutes[3]->isEnabled());
    EXPECT_EQ(attached(solos[0], "Accessible.name").toString(), "Stop soloing Vocals");
    EXPECT_EQ(attached(mutes[3], "Accessible.name").toString(), "Unmute Keys");
    // The missing stem: its message instead of its waveform, the rest usable.
    const auto messages = items("missingMessage");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(rows[2]->isAncestorOf(messages[0]));
    EXPECT_EQ(items("laneWaveform").size(), 3u);
    EXPECT_EQ(items("missingMark").size(), 1u);
    for (const char* name : {"gainSlider", "panSlider", "rowMenuButton", "laneSeekArea"}) {
        const auto all = items(name);
        ASSERT_EQ(all.size(), 4u) << name;
        EXPECT_TRUE(all[2]->isEnabled()) << name;
    }
    // Drums is silenced by the solo: drawn dimmed.
    EXPECT_DOUBLE_EQ(items("colorBar")[1]->opacity(), 0.35);
    EXPECT_TRUE(items("laneWaveform")[1]->property("dimmed").toBool());
    EXPECT_FALSE(items("laneWaveform")[0]->property("dimmed").toBool());
    EXPECT_DOUBLE_EQ(items("colorBar")[0]->opacity(), 1.0);
    // The short stem's waveform covers half its lane.
    EXPECT_DOUBLE_EQ(items("laneWaveform")[1]->property("widthFraction").toDouble(), 0.5);
}

TEST_F(LaneRowQml, AltOnSoloAddsAndAPlainClickReplaces) {
    const store::StemSessionDocument d = rig.session({{"Vocals", 1}, {"Drums", 1}, {"Bass", 1}});
    ASSERT_TRUE(showRows(d));
    click(items("soloButton")[0]);
    EXPECT_TRUE(rig.current(d.id).stems[0].solo);
    click(items("soloButton")[1], Qt::AltModifier);
    EXPECT_TRUE(rig.current(d.id).stems[0].solo) << "Alt leaves the first soloed";
    EXPECT_TRUE(rig.current(d.id).stems[1].solo);
    click(items("soloButton")[2]);
    EXPECT_FALSE(rig.current(d.id).stems[0].solo);
    EXPECT_FALSE(rig.current(d.id).stems[1].solo);
    EXPECT_TRUE(rig.current(d.id).stems[2].solo);
    EXPECT_EQ(rig.undo.undoActionName(), "Solo Bass");
    click(items("muteButton")[0]);
    EXPECT_TRUE(rig.current(d.id).stems[0].muted);
    EXPECT_TRUE(rig.current(d.id).stems[2].solo) << "mute leaves solo alone";
}

TEST_F(LaneRowQml, TheMenusFourActionsReachTheStoreAndTheEditor) {
    const store::StemSessionDocument d = rig.session({{"Vocals", 1}, {"Drums", 1}});
    rig.store->setStemGain(d.stems[1].id, d.id, -9, &rig.undo);
    rig.store->setStemPan(d.stems[1].id, d.id, 0.4, &rig.undo);
    ASSERT_TRUE(showRows(rig.current(d.id)));
    auto choose = [&](const char* entry) {
        click(items("rowMenuButton")[1]);
        QQuickItem* it = nullptr;
        ASSERT_TRUE(stemSpinUntil([&] { return (it = item(entry)) != nullptr; })) << entry;
        ASSERT_TRUE(stemSpinUntil([&] { return it->isVisible() && it->opacity() == 1; }));
        click(it);
        ASSERT_TRUE(stemSpinUntil([&] { return item("rowMenu") == nullptr || !item(entry); }));
    };
    choose("openInStudioItem");
    EXPECT_EQ(window->property("opened").toInt(), 1);
    choose("resetLevelItem");
    EXPECT_EQ(rig.current(d.id).stems[1].gainDB, 0);
    choose("centrePanItem");
    EXPECT_EQ(rig.current(d.id).stems[1].pan, 0);
    EXPECT_EQ(items("panText")[1]->property("text").toString(), "C");
    choose("removeItem");
    EXPECT_EQ(rig.current(d.id).stems.size(), 1u);
    EXPECT_EQ(items("stemLaneRow").size(), 1u);
}

TEST_F(LaneRowQml, ALaneClickSeeksAndTheReadoutsDoubleClicksReset) {
    const store::StemSessionDocument d = rig.session({{"Vocals", 200}});
    rig.store->setStemGain(d.stems[0].id, d.id, -6, &rig.undo);
    ASSERT_TRUE(showRows(rig.current(d.id)));
    QQuickItem* lane = item("waveformLane");
    ASSERT_TRUE(lane);
    click(item("laneSeekArea"), {}, QPointF(lane->width() * 0.25, lane->height() / 2));
    EXPECT_NEAR(rig.engine->currentTime(), 50, 200 / lane->width());
    EXPECT_NEAR(item("lanePlayhead")->x(), lane->width() * 0.25, 1.0);
    EXPECT_EQ(items("gainText")[0]->property("text").toString(), "-6.0 dB");
    QTest::mouseDClick(
        window.get(), Qt::LeftButton, {},
        velkor::foundation_testing::in_window_where_placed(item("gainReadout"), QPointF(28, 8)));
    ASSERT_TRUE(stemSpinUntil([&] { return rig.current(d.id).stems[0].gainDB == 0; }));
    EXPECT_EQ(items("gainText")[0]->property("text").toString(), "0.0 dB");
}

TEST_F(LaneRowQml, EveryHelpIdOfTheRowAttachesItsCatalogueText) {
    const store::StemSessionDocument d = rig.session({{"Vocals", 1}});
    ASSERT_TRUE(showRows(d));
    const auto tips = helpTips(item("stemLaneRow"));
    QStringList ids;
    for (const auto& [id, text] : tips) {
        ids << id;
        EXPECT_FALSE(text.isEmpty()) << id.toStdString();
    }
    for (const char* id : {"stems.solo", "stems.mute", "stems.row.menu", "stems.lane", "stems.gain",
                           "stems.gain.reset", "stems.meter", "stems.pan", "stems.pan.center"})
        EXPECT_TRUE(ids.contains(id)) << id;
    // The soloed and muted ids.
    click(item("soloButton"));
    click(item("muteButton"));
    QStringList after;
    for (const auto& [id, text] : helpTips(item("stemLaneRow"))) {
        after << id;
        EXPECT_FALSE(text.isEmpty()) << id.toStdString();
    }
    EXPECT_TRUE(after.contains("stems.solo.off"));
    EXPECT_TRUE(after.contains("stems.mute.off"));
}

TEST_F(LaneRowQml, TheWaveformAppearsWhenItsPeaksArriveAndASecondLaneReadsTheCache) {
    library::WaveformData::clearCacheForTesting();
    const QUrl first = rig.tone("first", 2), second = rig.tone("second", 3.5);
    ASSERT_TRUE(
        show("StemLaneWaveform { objectName: \"one\"; x: 10; y: 10; width: 400; "
             "height: 60; color: \"#FF5FA2\"; progress: 0.5; url: win.firstUrl }\n"
             "property url firstUrl\n",
             {{"firstUrl", first}}));
    auto* one = qobject_cast<StemLaneWaveform*>(item("one"));
    ASSERT_TRUE(one);
    // Nothing asked of the test: the outline shows once the peaks are in.
    ASSERT_TRUE(stemSpinUntil([&] { return one->binCount() > 0; }));
    EXPECT_EQ(one->binCount(), StemLaneWaveform::sampleCount);
    EXPECT_EQ(one->outlineBuilds(), 1);
    ASSERT_TRUE(stemSpinUntil([&] {
        const QImage shot = window->grabWindow();
        return QColor::fromRgb(shot.pixel(10 + 100, 40)) != QColor(0x0F, 0x0F, 0x17);
    }));
    const QImage bright = window->grabWindow();
    const int extractions = library::WaveformData::extractionsStarted();
    const int rasters = one->rasterBuilds();

    // Dimmed: fainter, nothing read again, the outline kept.
    one->setDimmed(true);
    const QImage dim = window->grabWindow();
    EXPECT_LT(QColor::fromRgb(dim.pixel(110, 40)).red(),
              QColor::fromRgb(bright.pixel(110, 40)).red());
    EXPECT_EQ(library::WaveformData::extractionsStarted(), extractions);
    EXPECT_EQ(one->outlineBuilds(), 1);
    one->setProgress(0.9);
    window->grabWindow();
    EXPECT_EQ(one->rasterBuilds(), rasters) << "progress and dimming only blit";

    // A second lane on the same file: from the cache at once.
    QQmlComponent c(&engine);
    c.setData("import Velkor.StemSessions.Views\nStemLaneWaveform { width: 400; height: 60 }", QUrl());
    std::unique_ptr<QObject> made(c.beginCreate(engine.rootContext()));
    auto* two = qobject_cast<StemLaneWaveform*>(made.get());
    ASSERT_TRUE(two);
    two->setUrl(first);
    two->setParentItem(window->contentItem());
    c.completeCreate();
    EXPECT_EQ(two->binCount(), StemLaneWaveform::sampleCount) << "no wait";
    EXPECT_EQ(library::WaveformData::extractionsStarted(), extractions);

    // Another file for the first: read and shown.
    one->setUrl(second);
    ASSERT_TRUE(stemSpinUntil([&] { return one->outlineBuilds() == 2; }));
    EXPECT_EQ(library::WaveformData::extractionsStarted(), extractions + 1);
    made.reset();
}

// The lane painted as one picture over the window's colour: what the
// columns, each repainted only when its pixels change, must add up to.
QImage wholeLanePicture(const StemLaneWaveform& lane) {
    const QList<float>& samples = lane.waveform().samples();
    StemLaneWaveformFrame f;
    f.outline = studio::StudioWaveformTileStore::buildPathFromHeights(
        std::span<const float>(samples.constData(), size_t(samples.size())));
    f.binCount = int(samples.size());
    f.color = lane.color();
    f.widthFraction = lane.widthFraction();
    f.progress = lane.progress();
    f.dimmed = lane.dimmed();
    f.size = lane.size();
    QImage out(lane.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(0x0F, 0x0F, 0x17));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawStemLaneWaveformRaster(p, rasterStemLaneOutline(f), f);
    return out;
}

// The largest difference of one channel between the window's lane and the
// whole picture.
int laneDifference(const QImage& shot, const QImage& whole, QPoint at) {
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QColor a = QColor::fromRgb(shot.pixel(at.x() + x, at.y() + y));
            const QColor b = QColor::fromRgb(whole.pixel(x, y));
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    return worst;
}

TEST_F(LaneRowQml, APlayheadStepRepaintsOnlyTheColumnsItCrossesAndTheLaneStaysWhole) {
    library::WaveformData::clearCacheForTesting();
    const QUrl url = rig.tone("columns", 3);
    ASSERT_TRUE(
        show("StemLaneWaveform { objectName: \"lane\"; x: 10; y: 10; width: 452; "
             "height: 60; color: \"#FF5FA2\"; progress: 0.3; url: win.laneUrl }\n"
             "property url laneUrl\n",
             {{"laneUrl", url}}));
    auto* lane = qobject_cast<StemLaneWaveform*>(item("lane"));
    ASSERT_TRUE(lane);
    ASSERT_TRUE(stemSpinUntil([&] { return lane->binCount() > 0; }));
    const int columns = lane->columnCount();
    ASSERT_EQ(columns, 8) << "452 pixels in columns of 64, the last one narrower";
    ASSERT_LT(laneDifference(window->grabWindow(), wholeLanePicture(*lane), {10, 10}), 3);

    struct Step {
        const char* what;
        double progress;
        bool dimmed;
        double widthFraction;
        int mostPaints;  // -1: every column
    };
    const Step steps[] = {
        {"a playhead step inside a column", 0.301, false, 1, 1},
        {"a step back across a column's edge", 0.28, false, 1, 2},
        {"a seek forward", 0.9, false, 1, 6},
        {"a seek back to the start", 0, false, 1, 7},
        {"a step from the start", 0.004, false, 1, 1},
        {"dimmed", 0.004, true, 1, -1},
        {"half the lane drawn", 0.5, true, 0.5, -1},
        {"a step on the shortened lane", 0.52, true, 0.5, 1},
        {"to the end", 1, true, 0.5, 3},
    };
    for (const Step& s : steps) {
        const int before = lane->columnPaints();
        lane->setProgress(s.progress);
        lane->setDimmed(s.dimmed);
        lane->setWidthFraction(s.widthFraction);
        const QImage shot = window->grabWindow();
        const int painted = lane->columnPaints() - before;
        if (s.mostPaints < 0)
            EXPECT_EQ(painted, columns) << s.what;
        else
            EXPECT_LE(painted, s.mostPaints) << s.what;
        EXPECT_GE(painted, 1) << s.what;
        EXPECT_LT(laneDifference(shot, wholeLanePicture(*lane), {10, 10}), 3) << s.what;
    }
    // A wider lane: laid out again and repainted whole.
    lane->setWidth(600);
    const QImage wider = window->grabWindow();
    EXPECT_EQ(lane->columnCount(), 10);
    EXPECT_LT(laneDifference(wider, wholeLanePicture(*lane), {10, 10}), 3);
}

TEST_F(LaneRowQml, TheMeterFollowsItsLevels) {
    ASSERT_TRUE(
        show("LevelMeterBar { objectName: \"meter\"; x: 10; y: 10; width: 200; height: 6;"
             " levels: win.meterLevels }\n"
             "property var meterLevels: ({})\n"));
    auto* meter = qobject_cast<LevelMeterBar*>(item("meter"));
    ASSERT_TRUE(meter);
    EXPECT_TRUE(attached(meter, "Accessible.ignored").toBool());
    window->setProperty("meterLevels", QVariantMap{{"peak", 1.0}, {"rms", 1.0}});
    ASSERT_TRUE(stemSpinUntil([&] {
        const QColor c = QColor::fromRgb(window->grabWindow().pixel(110, 13));
        return c.red() > 0x40 || c.blue() > 0x40;
    }));
    window->setProperty("meterLevels", QVariantMap{{"peak", 0.0}, {"rms", 0.0}});
    ASSERT_TRUE(stemSpinUntil([&] {
        const QColor c = QColor::fromRgb(window->grabWindow().pixel(110, 13));
        return c.red() < 0x40 && c.blue() < 0x40;
    }));
}

}  // namespace
}  // namespace velkor::stem_sessions::views
