// A document's mix written into the graph, and the ramps that carry it.
#include <gtest/gtest.h>

#include <cmath>

#include "velkor/stem_sessions/store/stem_mix_apply.hpp"

namespace velkor::stem_sessions::store {
namespace {

// Gives the graph a stem to hold with no audio behind it: read leaves the buffer untouched and
// reports 0 frames, which is enough because the tests look only at parameters.
class SilenceInput final : public StemMixInput {
  public:
    std::int64_t read(float*, std::int64_t) override { return 0; }
    std::uint16_t channels() const override { return 1; }
};

// ids[i] and graph stem i stand for the same stem, and apply_stem_mix gets both so that it can
// find a document's stem in the graph. ramps is declared after graph, so it is destroyed before
// the parameters it was given.
struct Mix {
    std::vector<QUuid> ids;
    StemMixGraph graph;
    StemParamRamps ramps;
    explicit Mix(size_t n) : ids(make_ids(n)), graph(inputs(n)) {}
    static std::vector<QUuid> make_ids(size_t n) {
        std::vector<QUuid> v;
        for (size_t i = 0; i < n; ++i)
            v.push_back(QUuid::createUuid());
        return v;
    }
    static std::vector<std::shared_ptr<StemMixInput>> inputs(size_t n) {
        std::vector<std::shared_ptr<StemMixInput>> v;
        for (size_t i = 0; i < n; ++i)
            v.push_back(std::make_shared<SilenceInput>());
        return v;
    }
    // Lists the loaded stems in graph order with every field but the id at its default, so a test
    // sets just the fields it is about.
    StemSessionDocument document() const {
        StemSessionDocument d;
        for (const QUuid& id : ids) {
            SessionStem s;
            s.id = id;
            d.stems.push_back(s);
        }
        return d;
    }
    // Solo and mute show up here as 0 or 1; a stem's gain in dB is a separate parameter.
    float volume(size_t i) { return graph.stem(i).volume; }
};

TEST(StemMixApply, SoloMuteAndUnsoloFollowTheMixRule) {
    Mix mix(3);
    StemSessionDocument doc = mix.document();
    doc.stems[1].solo = true;
    // With false as the last argument the values are in the graph when the call returns, so they
    // can be checked without advancing the ramps.
    apply_stem_mix(mix.graph, mix.ids, doc, mix.ramps, false);
    EXPECT_EQ(mix.volume(0), 0.0f) << "one solo silences every unsoloed stem";
    EXPECT_EQ(mix.volume(1), 1.0f);
    EXPECT_EQ(mix.volume(2), 0.0f);

    doc.stems[1].muted = true;
    apply_stem_mix(mix.graph, mix.ids, doc, mix.ramps, false);
    EXPECT_EQ(mix.volume(1), 0.0f) << "a muted soloed stem is silent";

    // Volumes are worked out from the whole document on every call: stem 0 returns to 1 although
    // none of its own fields changed.
    doc.stems[1].solo = false;
    doc.stems[1].muted = false;
    doc.stems[2].muted = true;
    apply_stem_mix(mix.graph, mix.ids, doc, mix.ramps, false);
    EXPECT_EQ(mix.volume(0), 1.0f) << "unsoloing all restores the unmuted stems";
    EXPECT_EQ(mix.volume(1), 1.0f);
    EXPECT_EQ(mix.volume(2), 0.0f);
}

TEST(StemMixApply, StemsNotLoadedAreSkippedAndStemsTheDocumentLacksKeepTheirSettings) {
    Mix mix(2);
    // Distinct values, so that an unwanted write to this stem would show in the checks below.
    mix.graph.stem(1).gainDB = -7.0f;
    mix.graph.stem(1).pan = 0.25f;
    StemSessionDocument doc = mix.document();
    doc.stems.pop_back();  // the second loaded stem is not in the document
    SessionStem absent;
    absent.id = QUuid::createUuid();
    absent.solo = true;  // counts for the solo rule though not loaded
    // The document again has two stems, but stems[1] is now the absent one and not graph stem 1,
    // so matching by position instead of by id would fail here.
    doc.stems.push_back(absent);
    // The gain is held back while stem 0 is cut and reaches the graph as 3 dB only at the second
    // apply; the pan is written at once, with 5.0 limited to 1.0.
    doc.stems[0].gainDB = 3.0;
    doc.stems[0].pan = 5.0;
    doc.masterGainDB = -70.0;
    apply_stem_mix(mix.graph, mix.ids, doc, mix.ramps, false);
    EXPECT_EQ(mix.volume(0), 0.0f) << "silenced by the solo of a stem that is not loaded";
    EXPECT_FLOAT_EQ(mix.graph.stem(0).gainDB, 0.0f) << "a cut stem keeps its gain";
    EXPECT_FLOAT_EQ(mix.graph.stem(0).pan, 1.0f) << "pan clamped to full right";
    EXPECT_FLOAT_EQ(mix.graph.stem(1).gainDB, -7.0f);
    EXPECT_FLOAT_EQ(mix.graph.stem(1).pan, 0.25f);
    // Even with a solo active, a loaded stem that the document lacks is not silenced.
    EXPECT_EQ(mix.volume(1), 1.0f);
    EXPECT_EQ(mix.graph.masterVolume(), 0.0f) << "a master at -70 dB is cut by the gain stage";

    doc.stems[1].solo = false;
    doc.masterGainDB = 6.0;
    apply_stem_mix(mix.graph, mix.ids, doc, mix.ramps, false);
    EXPECT_EQ(mix.volume(0), 1.0f);
    EXPECT_FLOAT_EQ(mix.graph.stem(0).gainDB, 3.0f);
    EXPECT_EQ(mix.graph.masterVolume(), 1.0f);
    EXPECT_FLOAT_EQ(mix.graph.masterGainDB(), 6.0f);
}

TEST(StemParamRamps, ImmediateOrStoppedChangesAreWrittenAtOnce) {
    std::atomic<float> p{0.0f};
    StemParamRamps ramps;
    ramps.set(p, -12.0f, false);
    EXPECT_EQ(p.load(), -12.0f);
    EXPECT_TRUE(ramps.empty());
    // The change is 0.00005, so no ramp starts although one is asked for.
    ramps.set(p, -12.00005f, true);
    EXPECT_EQ(p.load(), -12.00005f) << "a change under 0.0001 is written at once";
    EXPECT_TRUE(ramps.empty());
}

TEST(StemParamRamps,
     ARampReachesItsTargetInFourLinearStepsAndASecondChangeStartsFromTheValueReached) {
    std::atomic<float> gain{0.0f};
    StemParamRamps ramps;
    // From 0 to -8 in four ticks is -2 a tick.
    ramps.set(gain, -8.0f, true);
    EXPECT_EQ(gain.load(), 0.0f) << "nothing moves before the first step";
    const float expected[] = {-2.0f, -4.0f, -6.0f, -8.0f};
    for (int step = 0; step < 4; ++step) {
        EXPECT_FALSE(ramps.empty()) << step;
        ramps.advance(StemParamRamps::tickSeconds);
        EXPECT_NEAR(gain.load(), expected[step], 1e-5) << "step " << step;
    }
    EXPECT_TRUE(ramps.empty()) << "done after the fourth step";

    // The way back from -8 is +2 a tick, so two ticks reach -4.
    ramps.set(gain, 0.0f, true);
    ramps.advance(StemParamRamps::tickSeconds);
    ramps.advance(StemParamRamps::tickSeconds);
    EXPECT_NEAR(gain.load(), -4.0f, 1e-5);
    // The new ramp gets four full ticks of its own for the remaining 2 dB, 0.5 each, so the next
    // tick gives -3.5.
    ramps.set(gain, -2.0f, true);  // mid-ramp: a new ramp from -4
    EXPECT_EQ(ramps.target(gain), -2.0f);
    ramps.advance(StemParamRamps::tickSeconds);
    EXPECT_NEAR(gain.load(), -3.5f, 1e-5);
    ramps.set(gain, 1.0f, false);  // immediate drops the ramp
    EXPECT_EQ(gain.load(), 1.0f);
    EXPECT_TRUE(ramps.empty());
}

TEST(StemParamRamps, TheMixRampsEveryStageAndFinishWritesTheTargets) {
    Mix mix(1);
    StemSessionDocument doc = mix.document();
    doc.stems[0].gainDB = -6.0;
    doc.stems[0].pan = -0.5;
    doc.stems[0].muted = true;
    apply_stem_mix(mix.graph, mix.ids, doc, mix.ramps, true);
    EXPECT_EQ(mix.volume(0), 1.0f) << "the mute ramps too";
    ASSERT_FALSE(mix.ramps.empty());
    // One tick is a quarter of the way: volume from 1 to 0 gives 0.75, pan from 0 to -0.5 gives
    // -0.125.
    mix.ramps.advance(StemParamRamps::tickSeconds);
    EXPECT_NEAR(mix.volume(0), 0.75f, 1e-6);
    EXPECT_NEAR(mix.graph.stem(0).pan.load(), -0.125f, 1e-6);
    EXPECT_FLOAT_EQ(mix.graph.stem(0).gainDB, 0.0f) << "a silenced stem's gain is not written";
    // Writes the targets without waiting for the three ticks that are left.
    mix.ramps.finish();
    EXPECT_TRUE(mix.ramps.empty());
    EXPECT_EQ(mix.volume(0), 0.0f);
    EXPECT_FLOAT_EQ(mix.graph.stem(0).pan, -0.5f);
}

}  // namespace
}  // namespace velkor::stem_sessions::store
