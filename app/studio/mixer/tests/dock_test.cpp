// The dock's presenters: the strip row's layout, the texts, the strips model,
// and every strip and master edit on the real engine.
#include <QSignalSpy>

#include <cmath>

#include "mixer_fixture.hpp"
#include "velkor/studio/mixer/mixer_text.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::testing {
namespace {

using namespace velkor::engine_client;

// One nudge moves 183 points and stops at either end of the row. The way back starts from where
// the row stands, so after the stop at 600 it passes 417, 234 and 51 instead of the offsets met
// going right.
TEST(StudioMixerStripLayoutTest, NudgesStepWholeStripsAndStopAtTheEnds) {
    StudioMixerStripLayout l{1000, 400, 0};
    // The farthest offset is the row's width less the visible width, 1000 - 400.
    EXPECT_DOUBLE_EQ(l.maxScroll(), 600);
    std::vector<double> right;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(l.canScrollRight());
        l.scrollX = l.nudged(1);
        right.push_back(l.scrollX);
    }
    // The fourth nudge would reach 549 + 183 = 732 and is held at 600.
    EXPECT_EQ(right, (std::vector<double>{183, 366, 549, 600}));
    EXPECT_FALSE(l.canScrollRight());
    std::vector<double> left;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(l.canScrollLeft());
        l.scrollX = l.nudged(-1);
        left.push_back(l.scrollX);
    }
    EXPECT_EQ(left, (std::vector<double>{417, 234, 51, 0}));
    EXPECT_FALSE(l.canScrollLeft());

    struct Row {
        StudioMixerStripLayout layout;
        double shown;
        bool left, right;
    };
    // An offset within half a point of an end counts as being there, so 599.6 of 600 offers no
    // further scroll right and 0.4 none left. The offset itself is not rounded.
    const Row rows[] = {
        {{1000, 400, 599.6}, 599.6, true, false},  // the 0.5-point slack
        {{1000, 400, 0.4}, 0.4, false, true},
        {{700, 400, 900}, 300, true, false},  // stored too far after tracks went
        {{0, 0, 0}, 0, false, false},         // before the first measurement
        {{300, 400, 50}, 0, false, false},    // a row narrower than the area
    };
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(r.layout.clamped(), r.shown);
        EXPECT_EQ(r.layout.canScrollLeft(), r.left);
        EXPECT_EQ(r.layout.canScrollRight(), r.right);
    }
    // The nudge starts from the clamped 300 and gives 117. Starting from the stored 900 would give
    // 717, which is limited to 300 again, and the button would seem dead.
    EXPECT_DOUBLE_EQ((StudioMixerStripLayout{700, 400, 900}).nudged(-1), 117);
    EXPECT_DOUBLE_EQ((StudioMixerStripLayout{0, 0, 0}).maxScroll(), 0);  // width 0 counts as 1
}

TEST(StudioMixerTextTest, KnobAndSummaryTexts) {
    // The centre is decided on the raw value, before rounding: 0.019 would round to 2 percent but
    // still reads C, while 0.02 is the first to show a side.
    const std::pair<double, const char*> pans[] = {{-1, "L100"},   {-0.5, "L50"}, {-0.015, "C"},
                                                   {0.019, "C"},   {-0.02, "L2"}, {0.02, "R2"},
                                                   {0.333, "R33"}, {1, "R100"},   {0.005, "C"}};
    for (auto [x, text] : pans)
        EXPECT_EQ(studio_pan_label(x), QString::fromLatin1(text)) << x;
    // Halves round up: 0.255 is 25.5 percent and reads 26%, and 0.005 becomes 1%.
    const std::pair<double, const char*> pcts[] = {
        {0, "0%"}, {0.255, "26%"}, {1, "100%"}, {0.004, "0%"}, {0.005, "1%"}};
    for (auto [x, text] : pcts)
        EXPECT_EQ(studio_pct_label(x), QString::fromLatin1(text)) << x;
    EXPECT_EQ(StudioMixerText::whole(49.5), QStringLiteral("50"));
    EXPECT_EQ(StudioMixerText::whole(49.4), QStringLiteral("49"));
    EXPECT_EQ(StudioMixerText::oneDecimal(-1.24), QStringLiteral("-1.2"));

    // The fallback master has no loudness measurement, so the readout says pending instead of
    // showing a number. A gain of zero carries a plus sign.
    EXPECT_EQ(studio_collapsed_volume_readout(studio_fallback_master()),
              QStringLiteral("+0.0 dB \u00B7 LUFS pending"));
    StudioMasterSnapshot m;
    m.volumeDB = -6;
    m.lufsIntegrated = -14.2;
    EXPECT_EQ(studio_collapsed_volume_readout(m), QStringLiteral("-6.0 dB \u00B7 -14.2 LUFS"));
}

TEST(StudioMasterStripTextsTest, LevelsCorrelationAndGainReduction) {
    // -120 dB and below counts as silence and shows as dashes, as do a missing value and NaN.
    // -119.9 is still printed.
    const std::pair<std::optional<double>, const char*> levels[] = {
        {-14.04, "-14.0"},    {-120.0, "--"},     {-130.0, "--"},
        {std::nullopt, "--"}, {-119.9, "-119.9"}, {NAN, "--"}};
    for (auto [v, text] : levels)
        EXPECT_EQ(studio_level_text(v, {}), QString::fromLatin1(text));
    // The unit is appended after a space; the empty unit above adds nothing.
    EXPECT_EQ(studio_level_text(-1.3, QStringLiteral("dBTP")), QStringLiteral("-1.3 dBTP"));

    struct Corr {
        std::optional<double> c;
        const char* color;
        const char* text;
        const char* spoken;
    };
    // Below zero is bad, 0.39 only a warning, and good starts at 0.4. The spoken form leaves out
    // the plus sign and says silent when there is no value.
    const Corr corrs[] = {{-0.01, "bad", "-0.01", "-0.01"},
                          {0.39, "warn", "+0.39", "0.39"},
                          {0.4, "good", "+0.40", "0.40"},
                          {0.85, "good", "+0.85", "0.85"},
                          {std::nullopt, "faint", "--", "silent"}};
    for (const auto& r : corrs) {
        StudioMasterSnapshot m;
        m.correlation = r.c;
        const auto t = StudioMasterStripTexts::of(m);
        EXPECT_EQ(t.correlationColor, QString::fromLatin1(r.color));
        EXPECT_EQ(t.correlation, QString::fromLatin1(r.text));
        EXPECT_EQ(t.correlationSpoken, QString::fromLatin1(r.spoken));
    }
    // The meter holds reduction as a positive amount and the text shows it negative. The limit is
    // tested before formatting: 0.05 still counts as none and reads 0.0, though printing it with
    // one decimal would give 0.1.
    const std::tuple<double, const char*, const char*> grs[] = {{0.05, "0.0", "dim"},
                                                                {0.06, "-0.1", "warn"},
                                                                {3.26, "-3.3", "warn"},
                                                                {3.2, "-3.2", "warn"}};
    for (auto [gr, text, color] : grs) {
        StudioMasterSnapshot m;
        m.meter.gainReductionDB = gr;
        const auto t = StudioMasterStripTexts::of(m);
        EXPECT_EQ(t.gainReduction, QString::fromLatin1(text)) << gr;
        EXPECT_EQ(t.gainReductionColor, QString::fromLatin1(color)) << gr;
    }
    StudioMasterSnapshot m;
    m.meter.truePeakDB = -1.3;
    m.limiterEnabled = true;
    auto t = StudioMasterStripTexts::of(m);
    EXPECT_EQ(t.truePeak, QStringLiteral("TP -1.3 dBTP"));
    // The RMS value for the true-peak bar is derived, not measured: 4 dB below the peak, so -1.3
    // gives -5.3.
    EXPECT_DOUBLE_EQ(t.truePeakRmsDB, -5.3);
    EXPECT_EQ(t.limiterHelp, QStringLiteral("mixer.master.limiter.on"));
    EXPECT_EQ(t.limiterLabel, QStringLiteral("Disable limiter"));
    m.meter.truePeakDB = -120;
    m.limiterEnabled = false;
    // The texts are computed once from the snapshot passed in, so a changed snapshot needs a new
    // call. The limiter label names what a press will do, not the present state.
    t = StudioMasterStripTexts::of(m);
    EXPECT_EQ(t.truePeak, QStringLiteral("TP --"));
    EXPECT_EQ(t.limiterLabel, QStringLiteral("Enable limiter"));
}

// Views keep their delegates only if the model reports small changes. Rows are matched across
// updates and only differing roles are announced, with no model reset.
TEST(StudioMixerStripsModelTest, UpdatesOnlyTheRolesThatMoved) {
    StudioMixerStripsModel model;
    StudioTrackSnapshot a, b, c;
    a.id = *Uuid::parse("00000000-0000-4000-8000-00000000000a");
    b.id = *Uuid::parse("00000000-0000-4000-8000-00000000000b");
    c.id = *Uuid::parse("00000000-0000-4000-8000-00000000000c");
    a.name = "A";
    b.name = "B";
    c.name = "C";
    model.update({a, b});
    ASSERT_EQ(model.rowCount(), 2);
    // The spies are attached after the first update, so filling the empty model is not counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    b.meter.peakDB = -12;
    b.meter.rmsDB = -18;
    model.update({a, b});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    // Peak and RMS were both changed, and they arrive in one signal with just these two roles, so
    // a view need not repaint the name or the knobs.
    EXPECT_EQ(qvariant_cast<QList<int>>(changed[0][2]),
              (QList<int>{StudioMixerStripsModel::PeakRole, StudioMixerStripsModel::RmsRole}));
    model.update({a, b});  // nothing moved: nothing said
    EXPECT_EQ(changed.count(), 1);
    model.update({c, a, b});
    EXPECT_EQ(inserted.count(), 1);
    // Track a goes and b moves ahead of c in a single update. The removal is signalled once, and
    // the reset count below shows that the reordering did not rebuild the model.
    model.update({b, c});
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), StudioMixerStripsModel::NameRole).toString(), "B");
    EXPECT_EQ(model.data(model.index(1), StudioMixerStripsModel::NameRole).toString(), "C");
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.data(model.index(0), StudioMixerStripsModel::TrackIdRole).toString(),
              QString::fromStdString(b.id.text()));
    // The stem colour is derived from the track's kind, so changing the kind alone must change
    // what the colour role returns.
    b.kind = StudioStemKind::imported;
    model.update({b, c});
    EXPECT_EQ(
        qvariant_cast<QColor>(model.data(model.index(0), StudioMixerStripsModel::StemColorRole)),
        theme::studio_token("stemImported"));
}

using StudioMixerDockTest = MixerFixture;

// Edits travel through the dock to the engine and are visible only once a newer snapshot is
// adopted, so each check follows a wait.
TEST_F(StudioMixerDockTest, StripEditsReachTheNextSnapshot) {
    makeProject({"Lead", "Bass"});
    const QString bass = idOf("Bass");
    dock->setPan(bass, 0.4);
    dock->setSend(bass, QStringLiteral("a"), 0.3);
    dock->setSend(bass, QStringLiteral("b"), 0.7);
    dock->setGain(bass, -6);
    dock->toggleMute(bass);
    dock->toggleSolo(bass);
    // All three values lie outside their limits, so the engine's snapshot should hold 20000 Hz,
    // -24 dB and a Q of 0.1.
    dock->commitEq(bass, 2, 25000, -30, 0.05);
    // The edits are sent in a row without waiting in between. This waits for the solo and for the
    // last one, the EQ, and tests the band count before indexing.
    ASSERT_TRUE(adoptUntil([](const StudioProjectSnapshot& s) {
        for (const auto& t : s.tracks)
            if (t.name == "Bass") return t.soloed && t.eq.size() == 4 && t.eq[2].freqHz == 20000;
        return false;
    }));
    const auto& t = trackNamed("Bass");
    EXPECT_NEAR(t.pan, 0.4, 1e-9);
    EXPECT_NEAR(t.sendA, 0.3, 1e-9);
    EXPECT_NEAR(t.sendB, 0.7, 1e-9);
    EXPECT_NEAR(t.volumeDB, -6, 1e-9);
    EXPECT_TRUE(t.muted);
    EXPECT_TRUE(t.soloed);
    EXPECT_DOUBLE_EQ(t.eq[2].freqHz, 20000);
    EXPECT_DOUBLE_EQ(t.eq[2].gainDB, -24);
    EXPECT_DOUBLE_EQ(t.eq[2].q, 0.1);
    // Editing one band yields a full set of four, and the bands not touched keep their default
    // values.
    EXPECT_EQ(t.eq[1], StudioEqBand::defaults()[1]);
    EXPECT_FALSE(trackNamed("Lead").muted);
    // The strips follow the snapshot.
    auto* strips = dock->strips();
    ASSERT_EQ(strips->rowCount(), 2);
    // Bass was created second, so its strip is row 1.
    const QModelIndex row = strips->index(1);
    EXPECT_TRUE(strips->data(row, StudioMixerStripsModel::MutedRole).toBool());
    EXPECT_TRUE(strips->data(row, StudioMixerStripsModel::SoloedRole).toBool());
    // Both chips lit; pressing M unmutes and leaves solo alone.
    dock->toggleMute(bass);
    ASSERT_TRUE(adoptUntil([](const StudioProjectSnapshot& s) { return !s.tracks[1].muted; }));
    EXPECT_TRUE(trackNamed("Bass").soloed);
    // An empty log passes; otherwise the last line must not tell of a refused command.
    EXPECT_TRUE(logs.empty() || logs.back().find("refused") == std::string::npos);
}

// Each limiter control changes one value while the engine must end up with the other two as they
// were.
TEST_F(StudioMixerDockTest, MasterEditsKeepTheOtherLimiterValues) {
    makeProject({"Lead"});
    ASSERT_FALSE(dock->limiterEnabled());
    dock->setCeiling(-3);
    // Waiting here matters: the next limiter edit carries the values currently shown, so sending
    // it before the new ceiling arrives could put the old one back.
    ASSERT_TRUE(adoptUntil([](const StudioProjectSnapshot& s) {
        return std::abs(s.master.limiterCeilingDBTP + 3) < 1e-9;
    }));
    dock->setRelease(120);
    ASSERT_TRUE(adoptUntil([](const StudioProjectSnapshot& s) {
        return std::abs(s.master.limiterReleaseMs - 120) < 1e-9;
    }));
    // Changing the ceiling and the release must not switch the limiter on.
    EXPECT_FALSE(vm->snapshot()->master.limiterEnabled);
    dock->toggleLimiter();
    ASSERT_TRUE(adoptUntil([](const StudioProjectSnapshot& s) { return s.master.limiterEnabled; }));
    dock->toggleLimiter();  // enabled false, ceiling and release as shown
    ASSERT_TRUE(
        adoptUntil([](const StudioProjectSnapshot& s) { return !s.master.limiterEnabled; }));
    EXPECT_NEAR(vm->snapshot()->master.limiterCeilingDBTP, -3, 1e-9);
    EXPECT_NEAR(vm->snapshot()->master.limiterReleaseMs, 120, 1e-9);
    dock->setMasterGain(-4.5);
    ASSERT_TRUE(adoptUntil(
        [](const StudioProjectSnapshot& s) { return std::abs(s.master.volumeDB + 4.5) < 1e-9; }));
    EXPECT_DOUBLE_EQ(dock->masterVolumeDB(), -4.5);
    // Only the gain part is compared, because the loudness text after it depends on what the
    // engine has measured.
    EXPECT_EQ(dock->collapsedVolumeReadout().left(7), QStringLiteral("-4.5 dB"));
}

TEST_F(StudioMixerDockTest, UndoAndRedoAGainChange) {
    makeProject({"Lead"});
    const QString lead = idOf("Lead");
    dock->setGain(lead, -9);
    ASSERT_TRUE(
        adoptUntil([](const StudioProjectSnapshot& s) { return s.tracks[0].volumeDB == -9; }));
    // Each step waits for its snapshot before the next is sent. The undo takes back the gain
    // alone, to the new track's 0 dB, and leaves the track itself in place.
    dock->undo();
    ASSERT_TRUE(
        adoptUntil([](const StudioProjectSnapshot& s) { return s.tracks[0].volumeDB == 0; }));
    dock->redo();
    ASSERT_TRUE(
        adoptUntil([](const StudioProjectSnapshot& s) { return s.tracks[0].volumeDB == -9; }));
}

TEST_F(StudioMixerDockTest, ARefusalIsCountedForTheControls) {
    makeProject({"Lead", "Gone"});
    const QString gone = idOf("Gone");
    // The engine loses the track before the dock sees a newer snapshot.
    ASSERT_TRUE(direct(cmd::TrackRemove{trackNamed("Gone").id}).ok);
    QSignalSpy refused(dock.get(), &StudioMixerDock::refusalsChanged);
    dock->setPan(gone, 0.5);
    // The refusal arrives asynchronously, so the event loop has to turn before the count moves.
    // Controls can use the change as their cue to drop a pending value.
    ASSERT_TRUE(mixer_turn_until([&] { return dock->refusals() == 1; }));
    EXPECT_EQ(refused.count(), 1);
}

TEST_F(StudioMixerDockTest, NoSnapshotShowsTheFallbackMaster) {
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    // A dock without a model must answer from defaults: folded, no strips and the fallback master.
    StudioMixerDock empty;
    EXPECT_TRUE(empty.collapsed());
    EXPECT_EQ(empty.strips()->rowCount(), 0);
    EXPECT_EQ(empty.master(), studio_fallback_master());
    EXPECT_EQ(empty.collapsedVolumeReadout(), QStringLiteral("+0.0 dB \u00B7 LUFS pending"));
    // Folding goes through the view model and keeps the offset.
    dock->setStripsWidth(1000);
    dock->setViewportWidth(400);
    // With 1000 points of strips in 400 visible, one nudge puts the offset at 183. It has to
    // survive the unfolding and folding that follow.
    dock->nudge(1);
    dock->toggleCollapsed();
    EXPECT_FALSE(dock->collapsed());
    EXPECT_FALSE(vm->mixerCollapsed());
    dock->toggleCollapsed();
    EXPECT_TRUE(dock->collapsed());
    EXPECT_DOUBLE_EQ(dock->scrollX(), 183);
}

}  // namespace
}  // namespace velkor::studio::testing
