// The fabricated snapshot: track, master and node meters, loudness,
// correlation, the input meter and the tempo map.
#include <cmath>
#include <set>

#include "preview_world.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::PreviewWorld;

// Snapshots at `count` host times a little apart (never a whole period of the swing).
std::vector<StudioProjectSnapshot> playing_snapshots(PreviewWorld& w, int count) {
    // Does not start the transport, so the caller must do that first. The clock moves before each
    // reading: the first snapshot is 0.05 s after the call, and 200 of them span ten seconds.
    std::vector<StudioProjectSnapshot> out;
    for (int i = 0; i < count; ++i) {
        w.advance(0.05);
        out.push_back(w.engine.currentSnapshot());
    }
    return out;
}

TEST(PreviewMeters, StoppedIsSilent) {
    PreviewWorld w;
    // The graph is there so that the empty nodeMeters below comes from the stopped transport and
    // not from a lack of nodes.
    StudioRoutingState routing;
    routing.nodes.push_back({"bus1", StudioRouteNodeKind::bus, "Bus", 0, {}});
    routing.edges.push_back(
        {"e1", StudioNodeRefs::track("t1"), StudioNodeRefs::bus("bus1"), 1, StudioTap::post});
    w.engine.setRoutingForTesting(routing);
    auto snap = w.engine.currentSnapshot();
    for (const auto& t : snap.tracks)
        EXPECT_EQ(t.meter, (StudioChannelMeter{-120, -120})) << t.name;
    // The four values are peak, RMS, true peak and gain reduction. Silence is the floor of -120
    // for the levels but 0 for the reduction. Loudness, correlation and the input meter are absent
    // instead, so a reader must test them before use.
    EXPECT_EQ(snap.master.meter, (StudioMasterMeter{-120, -120, -120, 0}));
    EXPECT_FALSE(snap.master.lufsShortTerm);
    EXPECT_FALSE(snap.master.correlation);
    EXPECT_TRUE(snap.nodeMeters.empty());
    EXPECT_FALSE(snap.inputMeter);
    // Playing, the same graph reads.
    ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
    EXPECT_EQ(w.engine.currentSnapshot().nodeMeters.count("bus1"), 1u);
}

TEST(PreviewMeters, PlayingTracksSwingBelowTheirVolume) {
    PreviewWorld w;
    // One case per track: 0 is muted, 1 has a plain volume, 2 is loud enough to hit the ceiling, 3
    // is soloed and 4 is left alone.
    ASSERT_TRUE(w.accepted(cmd::TrackMute{w.trackID(0), true}));
    ASSERT_TRUE(w.accepted(cmd::MixGain{w.trackID(1), -3}));
    ASSERT_TRUE(w.accepted(cmd::MixGain{w.trackID(2), 10}));
    ASSERT_TRUE(w.accepted(cmd::TrackSolo{w.trackID(3), true}));  // solo does not matter
    ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
    // Start values outside the expected range of -15 to -9, so the first reading replaces both.
    double lo = 0, hi = -200;
    std::set<double> neighbour;
    for (const auto& s : playing_snapshots(w, 200)) {
        EXPECT_EQ(s.tracks[0].meter, (StudioChannelMeter{-120, -120}));
        const auto& m = s.tracks[1].meter;
        // The peak swings 3 dB either way around 9 dB below the volume: at -3 that is -12, hence
        // -15 to -9.
        EXPECT_GE(m.peakDB, -15.0);
        EXPECT_LE(m.peakDB, -9.0);
        EXPECT_DOUBLE_EQ(m.rmsDB, m.peakDB - 5);
        lo = std::min(lo, m.peakDB);
        hi = std::max(hi, m.peakDB);
        // At a volume of 10 the swing would run from -2 to 4, so the peak is capped at 0. The RMS
        // follows the capped peak, which keeps it at -5 or below.
        EXPECT_LE(s.tracks[2].meter.peakDB, 0.0);
        EXPECT_LE(s.tracks[2].meter.rmsDB, -5.0);
        EXPECT_GT(s.tracks[3].meter.peakDB, -120);
        neighbour.insert(s.tracks[4].meter.peakDB);
    }
    EXPECT_LT(lo, -14.5);  // ten seconds reach both ends of the swing
    EXPECT_GT(hi, -9.5);
    EXPECT_GT(neighbour.size(), 100u);  // it moves
}

TEST(PreviewMeters, MasterMeterTable) {
    PreviewWorld w;
    ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
    auto tracks = w.engine.tracks();
    // Builds tracks with fixed peaks from copies of a real one, so the master meter can be checked
    // without the swing. An empty list of peaks gives an empty list of tracks. Both vectors must
    // have the same length, as muted is indexed by the position in peaks.
    auto with_peaks = [&](std::vector<double> peaks, std::vector<bool> muted) {
        std::vector<StudioTrackSnapshot> out(peaks.size(), tracks[0]);
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            out[i].meter = {peaks[i], peaks[i] - 5};
            out[i].muted = muted[i];
        }
        return out;
    };
    // The expected level is the loudest unmuted peak plus 3 plus the master gain, capped at 0,
    // with RMS 5 below. A peak of -6 at gain -10 gives -13. The limiter leaves peak and RMS alone
    // and lowers the true peak: from -5 the level is -2, a ceiling of -6 makes the true peak -6,
    // and the reduction is 4.
    struct Case {
        const char* label;
        StudioEngineCommand master;
        std::vector<double> peaks;
        std::vector<bool> muted;
        StudioMasterMeter want;
    } cases[] = {
        {"limiter at -1, loudest -2",
         cmd::MixLimiterSet{true, -1, 50},
         {-2, -8},
         {false, false},
         {0, -5, -1, 1}},
        {"limiter below the level",
         cmd::MixLimiterSet{true, -6, 50},
         {-5, -20},
         {false, false},
         {-2, -7, -6, 4}},
        {"limiter above the level",
         cmd::MixLimiterSet{true, 0, 50},
         {-12},
         {false},
         {-9, -14, -9, 0}},
        {"limiter off", cmd::MixLimiterSet{false, -1, 50}, {-2}, {false}, {0, -5, 0, 0}},
        {"the master gain", cmd::MixMasterGain{-10}, {-6, -30}, {false, false}, {-13, -18, -13, 0}},
        {"a muted loudest track",
         cmd::MixMasterGain{0},
         {-1, -20},
         {true, false},
         {-17, -22, -17, 0}},
        {"all muted", cmd::MixMasterGain{0}, {-1}, {true}, {-120, -120, -120, 0}},
        {"no tracks", cmd::MixMasterGain{0}, {}, {}, {-120, -120, -120, 0}},
    };
    for (const auto& c : cases) {
        // The rows share one engine, so limiter and gain are reset first. Otherwise a row that
        // sends a gain alone would inherit the limiter of an earlier row.
        ASSERT_TRUE(w.accepted(cmd::MixLimiterSet{false, -1, 50}));
        ASSERT_TRUE(w.accepted(cmd::MixMasterGain{0}));
        ASSERT_TRUE(w.accepted(c.master));
        EXPECT_EQ(w.engine.previewMasterMeter(with_peaks(c.peaks, c.muted)), c.want) << c.label;
    }
}

TEST(PreviewMeters, LoudTracksAndTheLimiterThroughTheSnapshot) {
    PreviewWorld w;
    // At a volume of 12 the swing runs from 0 to 6 before the cap, so the peak stays at 0
    // throughout. That makes an exact comparison possible at any host time.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(w.accepted(cmd::MixGain{w.trackID(i), 12}));  // every peak at 0
    ASSERT_TRUE(w.accepted(cmd::MixLimiterSet{true, -1, 50}));
    ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
    // The loudest peak 0 plus 3 is capped at 0, and the limiter at -1 takes off 1, the same result
    // as the first row of the table above.
    for (const auto& s : playing_snapshots(w, 20))
        EXPECT_EQ(s.master.meter, (StudioMasterMeter{0, -5, -1, 1}));
}

TEST(PreviewMeters, LoudnessCorrelationAndTruePeakWhilePlaying) {
    PreviewWorld w;
    ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
    for (const auto& s : playing_snapshots(w, 200)) {
        // ASSERT, because the optional is dereferenced on the next line.
        ASSERT_TRUE(s.master.lufsShortTerm);
        // Short-term loudness swings 1.5 around -14.2 and correlation 0.22 around 0.72. The slack
        // of 1e-9 allows for rounding at the ends of the swing.
        EXPECT_GE(*s.master.lufsShortTerm, -15.7 - 1e-9);
        EXPECT_LE(*s.master.lufsShortTerm, -12.7 + 1e-9);
        ASSERT_TRUE(s.master.correlation);
        EXPECT_GE(*s.master.correlation, 0.5 - 1e-9);
        EXPECT_LE(*s.master.correlation, 0.94 + 1e-9);
        // No limiter cuts in with this set-up, so true peak equals peak. The integrated loudness
        // is constant and compared exactly, while the short-term value moves.
        EXPECT_EQ(s.master.meter.truePeakDB, s.master.meter.peakDB);
        EXPECT_EQ(s.master.meter.gainReductionDB, 0);
        EXPECT_EQ(s.master.lufsIntegrated, -14.2);
    }
}

TEST(PreviewMeters, TheTempoMapSaysOneHundredTwenty) {
    PreviewWorld w;
    auto snap = w.engine.currentSnapshot();
    EXPECT_EQ(snap.tempoBPM, 92.0);
    // The map is one segment of 120 from the very start and does not follow tempoBPM, which reads
    // 92 in the same snapshot. Code that needs the project tempo cannot take it from this map.
    EXPECT_EQ(snap.tempoMap, StudioTempoMap({StudioTempoSegment{0, 0, 120.0}}));
    EXPECT_EQ(snap.tempoConfidence, 1.0);
    EXPECT_EQ(snap.stats, (StudioEngineStats{0, 0, "mock", 0, 0}));
}

TEST(PreviewMeters, EqualStateAndHostTimeGiveEqualSnapshots) {
    PreviewWorld a;
    PreviewWorld b;
    // Both worlds get the same steps in the same order, so a difference could come only from
    // something besides state and host time, such as a random source or a counter that moves on
    // each read.
    for (auto* w : {&a, &b}) {
        ASSERT_TRUE(w->accepted(cmd::RecordInputListen{true, std::nullopt}));
        ASSERT_TRUE(w->accepted(cmd::TransportPlay{}));
        w->advance(3.25);
    }
    const auto first = a.engine.currentSnapshot();
    // Reading twice without advancing gives the same snapshot, so a read must leave nothing behind
    // that shows in the next one.
    EXPECT_EQ(first, a.engine.currentSnapshot());
    EXPECT_EQ(first, b.engine.currentSnapshot());
    a.advance(0.1);
    EXPECT_NE(first, a.engine.currentSnapshot());
}

TEST(PreviewMeters, InputMeterWhileTheInputIsOpen) {
    PreviewWorld w;
    ASSERT_TRUE(w.accepted(cmd::TrackArm{w.trackID(0), true}));
    ASSERT_TRUE(w.accepted(cmd::RecordStart{w.trackID(0), {}, {}, {}}));
    // These two seconds count as captured too, which is why the expected frame count starts from
    // 2.0.
    w.advance(2.0);
    for (int i = 0; i < 50; ++i) {
        w.advance(0.07);
        auto s = w.engine.currentSnapshot();
        ASSERT_TRUE(s.inputMeter);
        // The input swings between -18 and -4, and its RMS lies 6 below the peak, not 5 as on the
        // tracks.
        EXPECT_GE(s.inputMeter->peakDB, -18.0);
        EXPECT_LE(s.inputMeter->peakDB, -4.0);
        EXPECT_DOUBLE_EQ(s.inputMeter->rmsDB, s.inputMeter->peakDB - 6);
        EXPECT_FALSE(s.inputMeter->clipLatched);
        EXPECT_EQ(s.inputMeter->sampleRate, 48000);
        // Frames are host time since the start of recording times 48000: the first pass expects
        // 2.07 * 48000 = 99360. The tolerance of one frame covers rounding to a whole count and
        // the error from adding 0.07 repeatedly.
        EXPECT_NEAR(static_cast<double>(s.inputMeter->capturedFrames),
                    (2.0 + 0.07 * (i + 1)) * 48000.0, 1.0)
            << i;
    }
}

TEST(PreviewMeters, NodeMetersFollowTheGraph) {
    PreviewWorld w({3, 30});
    ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
    StudioRoutingState routing;
    routing.nodes = {{"mix", StudioRouteNodeKind::bus, "Mix", 0, {}},
                     {"loop", StudioRouteNodeKind::group, "Loop", 0, {}},
                     {"quiet", StudioRouteNodeKind::bus, "Quiet", -6, {}}};
    auto edge = [](std::string id, StudioNodeRef from, StudioNodeRef to, double level) {
        return StudioRouteEdge{std::move(id), std::move(from), std::move(to), level,
                               StudioTap::post};
    };
    // The levels are linear factors, so 0.5 means -6.02 dB. Edges b, c and f are there to add
    // nothing: they come from t9, from the node itself and from the master.
    routing.edges = {
        edge("a", StudioNodeRefs::track("t2"), StudioNodeRefs::bus("mix"), 0.5),
        edge("b", StudioNodeRefs::track("t9"), StudioNodeRefs::bus("mix"), 1.0),
        edge("c", StudioNodeRefs::bus("loop"), StudioNodeRefs::bus("loop"), 1.0),
        edge("d", StudioNodeRefs::track("t2"), StudioNodeRefs::bus("loop"), 1.0),
        edge("e", StudioNodeRefs::bus("mix"), StudioNodeRefs::bus("quiet"), 1.0),
        edge("f", StudioNodeRefs::master(), StudioNodeRefs::bus("quiet"), 1.0),
    };
    w.engine.setRoutingForTesting(routing);
    auto tracks = w.engine.tracks();
    // Silences the whole list so that the one track set below, t2, is the only source, and the
    // results can be worked out by hand.
    for (auto& t : tracks)
        t.meter = {-120, -120};
    tracks[1].meter = {-6, -11};
    const auto meters = w.engine.previewNodeMeters(tracks);
    ASSERT_EQ(meters.size(), 3u);
    // t2 at -6 through a level of 0.5 gives -6 - 6.02 = -12.02, and its RMS of -11 becomes -17.02.
    EXPECT_NEAR(meters.at("mix").peakDB, -12.02, 0.01);
    EXPECT_NEAR(meters.at("mix").rmsDB, -17.02, 0.01);
    EXPECT_NEAR(meters.at("loop").peakDB, -6.0, 1e-9);  // the edge into itself adds nothing
    // Fed by another node: mix at -12.02 plus this node's own gain of -6 gives -18.02. A
    // contribution from the master edge would raise it.
    EXPECT_NEAR(meters.at("quiet").peakDB, -18.02, 0.01);
    tracks[1].meter = {-120, -120};
    // The floor holds after the edge level is applied: -120 through 0.5 stays at -120 and does not
    // drop to -126.02.
    EXPECT_EQ(w.engine.previewNodeMeters(tracks).at("mix"), (StudioChannelMeter{-120, -120}));
}

}  // namespace
}  // namespace velkor::engine_client
