// The demo song, its take records and bindings, and the drawn tiles.
#include <algorithm>
#include <limits>

#include "preview_world.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::PreviewWorld;

// A SplitMix64 generator started at state 0 first adds its increment and then mixes, so mixing the
// increment alone must give its first output for seed 0. A changed shift or multiplier in the
// mixer breaks this value.
TEST(DemoGenerator, SplitMixOutputOfTheIncrement) {
    EXPECT_EQ(StudioSplitMix::mix(StudioSplitMix::kGamma), 0xE220A8397B1DCDAFull);
}

// Pins the default world to exact values. Positions are in ticks: 3840 make one 4/4 bar and 960 a
// quarter note, so the 92-bar song is 353280 ticks long.
TEST(DemoProject, TracksSectionsAndClipCounts) {
    PreviewWorld w;
    auto snap = w.engine.currentSnapshot();
    EXPECT_EQ(snap.name, "Neon Getaway");
    EXPECT_EQ(snap.tempoBPM, 92.0);
    EXPECT_EQ(snap.timeSignature, (StudioTimeSignature{4, 4}));
    EXPECT_EQ(snap.key, "A min");
    EXPECT_EQ(snap.lengthBars, 92);
    EXPECT_EQ(snap.provenanceSummary, "71% generated, 29% imported");

    ASSERT_EQ(snap.sections.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(snap.sections[i].id, "sec_" + std::to_string(i + 1));
    EXPECT_EQ(snap.sections.back().name, "OUTRO");
    EXPECT_EQ(snap.sections.back().startBar, 80);
    // The last section has to end exactly where the song does: it starts at bar 80, counted from
    // 0, so it must be 12 bars long.
    EXPECT_EQ(snap.sections.back().startBar + snap.sections.back().lengthBars, 92);
    EXPECT_EQ(snap.sections[5].name, "BRIDGE");
    EXPECT_EQ(snap.sections[5].role, StudioSectionRole::bridge);

    const std::vector<std::string> names{"Vocals", "Backing Vox",   "Drums", "Percussion",
                                         "Bass",   "Synths + Keys", "Pads",  "VO (imported)"};
    // These add up to 100, the clip total that the buildProject calls further down pass for a full
    // song.
    const std::vector<std::size_t> counts{12, 12, 8, 16, 12, 14, 10, 16};
    const std::vector<double> volumes{-2.0, -4.5, -1.0, -6.0, -3.0, -4.0, -8.0, -5.0};
    ASSERT_EQ(snap.tracks.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const auto& t = snap.tracks[i];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.name, names[i]);
        EXPECT_EQ(t.clips.size(), counts[i]);
        EXPECT_EQ(t.volumeDB, volumes[i]);
        EXPECT_EQ(t.eq, StudioEqBand::defaults());
        // The comparison is strict, so two clips with the same start still count as sorted; only a
        // later clip that starts earlier fails.
        EXPECT_TRUE(std::is_sorted(t.clips.begin(), t.clips.end(),
                                   [](auto& a, auto& b) { return a.startTicks < b.startTicks; }));
        // The imported track is the exception in each check that uses this flag: it alone has
        // volume automation, its clips carry a file name instead of the track's name, and they are
        // not generative.
        const bool imported = t.name == "VO (imported)";
        EXPECT_EQ(t.hasVolumeAutomation, imported);
        EXPECT_EQ(t.volumeAutomation.empty(), !imported);
        for (const auto& c : t.clips) {
            // Both arms of the conditional have to be a std::string, so the lambda is called on
            // the spot to yield the lower-cased track name: "Backing Vox" gives "backing vox".
            EXPECT_EQ(
                c.name, imported ? std::string("vo_read_final.wav") : [&] {
                    std::string n = t.name;
                    std::transform(n.begin(), n.end(), n.begin(), ::tolower);
                    return n;
                }());
            EXPECT_EQ(c.generative, !imported);
            EXPECT_EQ(c.waveformSeed % 2, 1u);
            EXPECT_EQ(c.fadeInTicks, 120);
            EXPECT_EQ(c.fadeOutTicks, 120);
            // A clip lasts between 1 and 12 bars, 3840 to 46080 ticks, and must end no later than
            // bar 92, so none hangs over the end of the song.
            EXPECT_GE(c.lengthTicks, 3840);
            EXPECT_LE(c.lengthTicks, 12 * 3840);
            EXPECT_LE(c.startTicks + c.lengthTicks, 92 * 3840);
        }
    }
    EXPECT_EQ(snap.tracks[5].clips[0].name, "synths + keys");
    EXPECT_EQ(snap.tracks[7].kind, StudioStemKind::imported);
    // In bars the points sit at 0, 8, 12, 22 and 26, since 30720 / 3840 = 8 and 99840 / 3840 = 26.
    // The ids are fixed strings, unlike the generated clip and track ids.
    EXPECT_EQ(snap.tracks[7].volumeAutomation,
              (std::vector<StudioAutoPoint>{{"seed-v0", 0, -3.0},
                                            {"seed-v1", 30720, -3.0},
                                            {"seed-v2", 46080, 2.0},
                                            {"seed-v3", 84480, 2.0},
                                            {"seed-v4", 99840, -6.0}}));
}

// Exact placements guard the generator's sequence of draws: an extra or reordered draw ahead of
// these clips would move them even where the looser range checks above still pass.
TEST(DemoProject, TheGeneratorPlacesTheVocalsClips) {
    PreviewWorld w;
    const auto& clips = w.track(0).clips;
    EXPECT_EQ(clips[0].startTicks, 1 * 3840);
    EXPECT_EQ(clips[0].lengthTicks, 7 * 3840);
    EXPECT_EQ(clips[0].waveformSeed, 10995957467878957721ull);
    // The first clip covers bars 1 to 8, so a 2-bar gap precedes this one. It runs to bar 22 and
    // has the longest length a demo clip may have.
    EXPECT_EQ(clips[1].startTicks, 10 * 3840);
    EXPECT_EQ(clips[1].lengthTicks, 12 * 3840);
}

// Both lanes cover bars 32 to 48: 122880 / 3840 = 32, and 61440 ticks are 16 bars. The seeded
// revise records further down name the same region by its ends, 122880 and 184320.
TEST(DemoProject, TakeLanes) {
    PreviewWorld w;
    // Each pair says whether a take is rendered and whether it is picked. In both lanes exactly
    // one take is picked, and it is a rendered one; the drums lane also holds a take that is not
    // rendered yet.
    struct Want {
        int track;
        std::vector<std::pair<bool, bool>> renderedPicked;
    } cases[] = {
        {2, {{true, false}, {true, true}, {false, false}}},
        {5, {{true, false}, {true, true}}},
    };
    for (const auto& c : cases) {
        const auto& lane = w.track(c.track).takeLane;
        ASSERT_TRUE(lane);
        EXPECT_EQ(lane->regionStartTicks, 122880);
        EXPECT_EQ(lane->regionLengthTicks, 61440);
        ASSERT_EQ(lane->takes.size(), c.renderedPicked.size());
        for (std::size_t k = 0; k < lane->takes.size(); ++k) {
            const auto& take = lane->takes[k];
            EXPECT_EQ(take.name, "Take " + std::to_string(k + 1));
            // The state is a variant, so get_if yields null for a take in another state. The seed
            // may be read only after that check.
            const auto* rendered = std::get_if<StudioTakeRendered>(&take.state);
            EXPECT_EQ(rendered != nullptr, c.renderedPicked[k].first);
            if (rendered) EXPECT_EQ(rendered->seed % 2, 1u);
            EXPECT_EQ(take.picked, c.renderedPicked[k].second);
        }
    }
    // Counting over all tracks proves that no track besides the two above has a lane.
    int lanes = 0;
    for (const auto& t : w.engine.tracks())
        lanes += t.takeLane ? 1 : 0;
    EXPECT_EQ(lanes, 2);
}

// The last track built gets what the tracks before it leave of the clip total, but at least one
// clip. With {2, 30} that is 30 - 12 = 18; with {3, 10} the first two already use 24, so the third
// gets 1.
TEST(DemoProject, FewerPlansTakeTheRemainderOnTheLast) {
    struct Case {
        // Twelve tracks are asked for in the last case, yet only the eight planned ones are built.
        // The first seven hold 84 clips, which leaves 16 of the 100 for the eighth.
        StudioMockEngine::SyntheticProject project;
        std::vector<std::size_t> counts;
    } cases[] = {
        {{3, 10}, {12, 12, 1}},
        {{2, 30}, {12, 18}},
        {{0, 10}, {}},
        {{12, 100}, {12, 12, 8, 16, 12, 14, 10, 16}},
    };
    for (const auto& c : cases) {
        auto built = StudioMockEngine::buildProject(c.project, random_uuid_source());
        std::vector<std::size_t> counts;
        for (const auto& t : built.tracks)
            counts.push_back(t.clips.size());
        EXPECT_EQ(counts, c.counts) << c.project.trackCount << "/" << c.project.totalClips;
    }
    auto three = StudioMockEngine::buildProject({3, 10}, random_uuid_source());
    EXPECT_EQ(three.tracks[2].name, "Drums");
}

// Content depends on the project size alone, while the ids come from the random source handed in.
// Two builds must therefore differ in each track id and agree in each clip once its id is set
// aside.
TEST(DemoProject, SameInputSameSongButTheIds) {
    auto a = StudioMockEngine::buildProject({8, 100}, random_uuid_source());
    auto b = StudioMockEngine::buildProject({8, 100}, random_uuid_source());
    ASSERT_EQ(a.tracks.size(), b.tracks.size());
    for (std::size_t i = 0; i < a.tracks.size(); ++i) {
        EXPECT_NE(a.tracks[i].id, b.tracks[i].id);
        for (std::size_t k = 0; k < a.tracks[i].clips.size(); ++k) {
            auto ca = a.tracks[i].clips[k];
            auto cb = b.tracks[i].clips[k];
            // Taking over the id lets the whole-struct comparison cover the remaining fields,
            // including any added to the clip later.
            cb.id = ca.id;
            EXPECT_EQ(ca, cb);
        }
    }
}

// Expects one landing record followed by five revise candidates, in creation order. Whole records
// are compared, so a field not set in an expected record must hold its default in the engine's
// record too.
TEST(DemoProject, TakeRecordsFieldByField) {
    PreviewWorld w;
    const auto& r = w.engine.takeRecords();
    ASSERT_EQ(r.size(), 6u);
    StudioTakeBrowserItem landing;
    landing.takeID = "landed_neon_getaway";
    landing.requestID = "req_landing";
    landing.kind = StudioTakeKind::landing;
    landing.stemName = "mix";
    landing.status = StudioTakeStatusKind::candidate;
    landing.assetHash = "mock_landed_neon_getaway";
    landing.auditionable = false;
    landing.provenance = true;
    landing.offline = false;
    landing.createdSeq = 0;
    // The two trailing optionals stay empty because the landed mix has no region; the revise
    // records below fill them with the start and end tick.
    landing.lineage = {"neon-soaked synthwave getaway, driving beat, 92 bpm",
                       40452,
                       "acestep-v15",
                       60,
                       "cpu",
                       std::nullopt,
                       std::nullopt};
    EXPECT_EQ(r[0], landing);

    struct Revise {
        const char* id;
        const char* request;
        const char* stem;
        int64_t seq;
        const char* prompt;
        uint64_t seed;
    } revises[] = {
        {"seed_drums_v0", "req_drums", "drums", 1, "strip to half-time, darker", 53261},
        {"seed_drums_v1", "req_drums", "drums", 2, "strip to half-time, darker", 53262},
        {"seed_drums_v2", "req_drums", "drums", 3, "strip to half-time, darker", 53263},
        {"seed_other_v0", "req_other", "other", 4, "warmer analog pads", 3501},
        {"seed_other_v1", "req_other", "other", 5, "warmer analog pads", 3502},
    };
    // The landing occupies index 0, so revise i is found at r[i + 1]. Takes of one request share
    // its prompt and have consecutive seeds, such as 53261, 53262 and 53263.
    for (std::size_t i = 0; i < 5; ++i) {
        StudioTakeBrowserItem want;
        want.takeID = revises[i].id;
        want.requestID = revises[i].request;
        want.kind = StudioTakeKind::revise;
        want.stemName = revises[i].stem;
        want.status = StudioTakeStatusKind::candidate;
        want.assetHash = std::string("mock_") + revises[i].id;
        want.auditionable = true;
        want.provenance = false;
        want.createdSeq = revises[i].seq;
        want.lineage = {
            revises[i].prompt, revises[i].seed, "acestep-v15-turbo", 8, "cpu", 122880, 184320};
        EXPECT_EQ(r[i + 1], want) << revises[i].id;
    }
}

TEST(DemoProject, SeededBindingsFieldByField) {
    PreviewWorld w;
    const auto& b = w.engine.midiBindings();
    ASSERT_EQ(b.size(), 9u);
    using K = StudioMidiTargetKind;
    // Fills in what the nine bindings have in common, so the table below shows only their
    // differences: id, label, message type, number, target and summary.
    auto binding = [](std::string id, std::string label, std::string type, int number,
                      StudioMidiTarget target, std::string summary) {
        StudioMidiBinding out;
        out.id = std::move(id);
        out.label = std::move(label);
        out.match = {std::move(type), 0, number};
        out.target = std::move(target);
        out.targetSummary = std::move(summary);
        out.enabled = true;
        out.port = "";
        out.suppressedByRole = false;
        return out;
    };
    // Order counts, as the vectors are compared element by element. Builtin targets need only a
    // name, commands may add JSON parameters, and the prompt target leaves both empty and carries
    // its text in the last member.
    const std::vector<StudioMidiBinding> want{
        binding("b1", "Play / Stop", "controlChange", 20,
                {K::builtin, "transport.togglePlay", std::nullopt, std::nullopt},
                "transport.togglePlay"),
        binding("b2", "Tap Tempo", "controlChange", 21,
                {K::builtin, "transport.tapTempo", std::nullopt, std::nullopt},
                "transport.tapTempo"),
        binding("b3", "Quantize Strength", "controlChange", 22,
                {K::command, "tools.quantize", nlohmann::json{{"strength", 1}}, std::nullopt},
                "tools.quantize"),
        binding("b4", "Undo", "controlChange", 23, {K::builtin, "undo", std::nullopt, std::nullopt},
                "undo"),
        binding("b5", "Redo", "controlChange", 24, {K::builtin, "redo", std::nullopt, std::nullopt},
                "redo"),
        binding("b6", "Kick Mute", "noteOn", 36,
                {K::command, "track.mute", nlohmann::json{{"trackName", "Kick"}}, std::nullopt},
                "track.mute Kick"),
        binding("b7", "Snare Mute", "noteOn", 37,
                {K::command, "track.mute", nlohmann::json{{"trackName", "Snare"}}, std::nullopt},
                "track.mute Snare"),
        binding("b8", "Hi-Hat Mute", "noteOn", 38,
                {K::command, "track.mute", nlohmann::json{{"trackName", "Hi-Hat"}}, std::nullopt},
                "track.mute Hi-Hat"),
        binding("vantorel-tighten", "Tighten Groove", "noteOn", 60,
                {K::vantorel, std::nullopt, std::nullopt,
                 "Tighten the groove on the drums in the selected region."},
                "Vantorel: Tighten the groove"),
    };
    EXPECT_EQ(b, want);
    // nlohmann::json treats 1 and 1.0 as equal, so the comparison above would accept a
    // floating-point strength. This line insists on the integer.
    EXPECT_TRUE(b[2].target.params->at("strength").is_number_integer());
}

// Tiles are a pure function of their key: two calls must agree bin for bin. The seeds include the
// largest 64-bit value, where careless arithmetic would wrap.
TEST(DemoTiles, OneKeyAlwaysTheSamePeaksWithinTheirRange) {
    for (uint64_t seed : {1ull, 10995957467878957721ull, 0xFFFFFFFFFFFFFFFFull}) {
        for (int bucket : {0, 5, 12}) {
            const StudioTileKey key{seed, bucket, 3};
            const auto a = StudioMockEngine::generateTile(key);
            EXPECT_EQ(a, StudioMockEngine::generateTile(key));
            EXPECT_EQ(a.key, key);
            // Each bucket doubles the width of a bin: 120 ticks at bucket 0, 3840 (one bar) at
            // bucket 5 and 491520 at bucket 12. A tile has 256 bins at each of them.
            EXPECT_EQ(a.ticksPerBin, int64_t{120} << bucket);
            ASSERT_EQ(a.peaks.size(), 256u);
            for (float p : a.peaks) {
                EXPECT_GE(p, 0.098f - 1e-6f);
                EXPECT_LE(p, 0.9f + 1e-6f);
            }
        }
    }
    EXPECT_NE(StudioMockEngine::generateTile({3, 0, 0}).peaks,
              StudioMockEngine::generateTile({5, 0, 0}).peaks);
}

TEST(DemoTiles, ATickHasOneValueAtEveryBucket) {
    const uint64_t seed = 10995957467878957721ull;
    // Bin 0 of tile 1 at bucket 0 is tick 256 × 120 = 30720 ...
    const auto fine = StudioMockEngine::generateTile({seed, 0, 1});
    // ... which is bin 128 of tile 0 at bucket 1, and bin 1 of tile 0 at bucket 8.
    EXPECT_EQ(StudioMockEngine::generateTile({seed, 1, 0}).peaks[128], fine.peaks[0]);
    EXPECT_EQ(StudioMockEngine::generateTile({seed, 8, 0}).peaks[1], fine.peaks[0]);
    // Every bin of a coarser tile is the finest tile's bin at the same tick.
    const auto coarse = StudioMockEngine::generateTile({seed, 2, 0});
    // Bin i of bucket 2 starts at tick 480 × i, which is fine bin 4 × i. Bin 70, for example, is
    // tick 33600: fine tile 70 / 64 = 1, bin 280 % 256 = 24, and (256 + 24) × 120 = 33600.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(coarse.peaks[i],
                  StudioMockEngine::generateTile({seed, 0, i / 64}).peaks[(i * 4) % 256])
            << i;
}

// Bucket 48 is the last whose first tile fits in 64 signed bits: bin 255 lies at 30600 × 2^48,
// below 2^63 = 32768 × 2^48, while one more doubling passes it. Keys beyond that get a full tile
// of zeros with the key echoed back.
TEST(DemoTiles, KeysOutsideTheSchemeDrawZeros) {
    const StudioTileKey keys[] = {
        {7, -1, 0},
        {7, 49, 0},
        {7, 48, std::numeric_limits<int>::max()},
        {7, 40, std::numeric_limits<int>::min()},
    };
    for (const auto& key : keys) {
        const auto tile = StudioMockEngine::generateTile(key);
        EXPECT_EQ(tile.key, key);
        ASSERT_EQ(tile.peaks.size(), 256u);
        EXPECT_TRUE(
            std::all_of(tile.peaks.begin(), tile.peaks.end(), [](float p) { return p == 0; }))
            << key.bucket << "/" << key.tileIndex;
    }
    // The widest defined bucket still draws its first tile.
    const auto widest = StudioMockEngine::generateTile({7, 48, 0});
    EXPECT_GT(widest.peaks[0], 0.0f);
}

}  // namespace
}  // namespace velkor::engine_client
