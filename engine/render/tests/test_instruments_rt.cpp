// Real-time behaviour of the instruments: nothing allocates or frees while
// rendering, and a rebuilt instance takes over the sound of the old one.
#include <gtest/gtest.h>

#include <vector>

#include "velkor/render/alloc_guard.hpp"
#include "velkor/render/instruments.hpp"

namespace vr = velkor::render;

namespace {

// The samples are a pure function of the seed, so two buffers built from the same seed are equal
// and separately built kits sound alike. The top 24 bits fit a float exactly and give values from
// -0.5 up to but not including 0.5.
std::shared_ptr<const vr::AudioBuf> noise_buffer(std::size_t frames, std::uint32_t seed) {
    std::vector<vr::Frame2> f(frames);
    for (auto& x : f) {
        seed = seed * 1664525u + 1013904223u;
        const float v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        x = {v, -v};
    }
    return vr::AudioBuf::from_samples(std::move(f), "noise");
}

// A dense lane of overlapping notes over the instrument's range, so all 32
// voices stay busy and stealing runs constantly.
vr::NoteLane busy_lane(std::uint8_t lo, std::uint8_t span, std::uint64_t frames,
                       std::uint64_t step) {
    vr::NoteKeys keys;
    std::vector<vr::BakeNote> notes;
    std::vector<std::string> ids;
    // All ids are made before the notes are, so the vector has stopped growing and no string moves
    // once ids[i] is used.
    for (std::uint64_t t = 0, i = 0; t < frames; t += step, ++i)
        ids.push_back("n" + std::to_string(i));
    std::uint64_t i = 0;
    // Steps of 7 share no factor with the spans used here (48, 40 and 16), so the pitches run
    // through the whole range before one repeats. Notes last 20000 frames and start every 750 for
    // the synth, so about 27 are held at once and the release tails push the demand past 32.
    for (std::uint64_t t = 0; t < frames; t += step, ++i)
        notes.push_back({ids[i], static_cast<std::uint8_t>(lo + (i * 7) % span), t, 20000, 100});
    std::vector<vr::NoteEvent> ev;
    // The tick-to-frame function returns its input, so note starts and lengths can be read as
    // frames.
    vr::bake_clip_notes(
        notes, 0, 0, frames, [](std::uint64_t t) { return t; }, keys, ev);
    return vr::NoteLane(std::move(ev));
}

// The kind numbers match the positions in the instrument variant, so std::get<0> in the tests is
// the synth and std::get<2> the drum rack. The schedule is left empty because
// TrackInstrument::create refuses a node that has one.
vr::InstrumentNode make_node(std::size_t kind, std::uint64_t identity,
                             std::shared_ptr<const vr::SampleMap> map = nullptr,
                             std::shared_ptr<const vr::DrumKit> kit = nullptr) {
    switch (kind) {
        case 0:
            return vr::InstrumentNode("dev", vr::Synth(48000), {}, identity);
        case 1:
            return vr::InstrumentNode("dev", vr::Sampler(std::move(map), 48000), {}, identity);
        default:
            return vr::InstrumentNode("dev", vr::DrumRack(std::move(kit), 48000), {}, identity);
    }
}

// The single zone covers every key from 0 to 127, so no note can miss.
std::shared_ptr<const vr::SampleMap> sample_map() {
    auto m = std::make_shared<vr::SampleMap>();
    m->zones.push_back({noise_buffer(30000, 1), 0.8f, 60, 0, 127});
    return m;
}

// Pad i is 4000 + 500 * i frames long, so a hit's length tells which pad it came from. Pans run
// from -1 to 0.875.
std::shared_ptr<const vr::DrumKit> drum_kit() {
    std::vector<std::optional<vr::DrumPad>> pads(16);
    for (int i = 0; i < 16; ++i)
        pads[i] = vr::DrumPad{noise_buffer(4000 + 500 * i, i + 7), 0.7f, (i - 8) / 8.0f};
    return std::make_shared<vr::DrumKit>(std::move(pads), 36);
}

}  // namespace

TEST(InstrumentsRealTime, ThousandsOfBlocksAllocateNothing) {
    constexpr std::uint64_t kFrames = 256 * 2000;
    vr::InstrumentParams p;
    // Half a second of release adds 24000 frames to a synth note's 20000. At one note per 750
    // frames nearly 59 voices would be wanted, which forces steals.
    p[vr::kRelease] = 0.5f;
    struct Setup {
        std::size_t kind;
        std::uint8_t lo, span;
        std::uint64_t step;
    };
    // The drum range is exactly the kit's 16 pads from 36. Its shortest pad lasts 4000 frames, so
    // a hit every 100 frames is enough to overrun 32 voices.
    for (Setup s : {Setup{0, 36, 48, 750}, Setup{1, 40, 40, 750}, Setup{2, 36, 16, 100}}) {
        SCOPED_TRACE(s.kind);
        // The lane, buffers and instrument are built here because building them allocates, which
        // must be over before the audio thread scope opens.
        auto lane = busy_lane(s.lo, s.span, kFrames, s.step);
        auto ti =
            vr::TrackInstrument::create(make_node(s.kind, 1, sample_map(), drum_kit()), p, {});
        ASSERT_TRUE(ti.has_value());
        auto& track = **ti;
        vr::NoteOut out;
        double energy = 0;
        std::size_t peak_voices = 0;
        // The counter keeps running across tests on this thread, so only the difference is
        // meaningful.
        const auto before = vr::thread_alloc_violations();
        {
            vr::AudioThreadScope scope;
            for (std::uint64_t block = 0; block < kFrames / 256; ++block) {
                for (std::uint64_t f = block * 256; f < (block + 1) * 256; ++f) {
                    // The events of a frame are dispatched before it is rendered, so a note sounds
                    // from its own frame on.
                    track.cursor.advance(lane, f, out);
                    for (const auto& e : out.view())
                        track.node.dispatch(e, track.params);
                    // A live preview on top of the lane.
                    if (f % 9000 == 0)
                        track.node.note_on(64, vr::preview_note_key(64), track.params, 0.9f);
                    // The release must use the same preview key as the start 4000 frames earlier.
                    // Pitch 64 lies above the drum kit's last pad, so for the rack this also runs
                    // the failed-hit path under the guard.
                    if (f % 9000 == 4000) track.node.note_off(vr::preview_note_key(64));
                    const auto fr = track.node.render_frame(track.params);
                    energy += double(fr[0]) * fr[0];
                }
                // std::get<0> throws for the other kinds, so the peak is taken for the synth
                // alone.
                if (s.kind == 0)
                    peak_voices = std::max(
                        peak_voices, std::get<0>(track.node.instrument()).pool().active_count());
                // Halfway through, everything is released at once. The lane goes on, so the pool
                // has to fill up and steal again afterwards.
                if (block == 1000) track.node.all_notes_off();
            }
        }
        EXPECT_EQ(vr::thread_alloc_violations() - before, 0u);
        // Without sound and steals the zero count above would prove little, since the costly paths
        // might never have run.
        EXPECT_GT(energy, 1.0);
        EXPECT_GT(track.node.steals(), 0u);
        if (s.kind == 0) {
            EXPECT_EQ(peak_voices, 32u);
        }
    }
}

TEST(InstrumentHandOver, HeldNoteContinuesAsIfNothingWasRebuilt) {
    // One note held across the rebuild; its note-off comes from the new lane.
    vr::NoteLane lane({{0, 0.8f, 11, 57, true}, {30000, 0, 11, 57, false}});
    vr::InstrumentParams p;
    // A saw shows a lost or shifted phase as a plain difference, because its value changes along
    // the whole cycle.
    p[vr::kWaveform] = 1;
    p[vr::kGain] = -3;
    for (std::size_t kind : {0u, 1u}) {
        SCOPED_TRACE(kind);
        const auto id = vr::instrument_identity("t1", "dev", kind);
        auto map = sample_map();
        // Reference: one instance plays everything.
        auto ref = *vr::TrackInstrument::create(make_node(kind, id, map), p, {});
        // All three instances start with their smoothed values already at the targets, so no gain
        // ramp can make the runs differ.
        ref->node.snap_to(p);
        std::vector<vr::Frame2> want;
        vr::NoteOut out;
        for (std::uint64_t f = 0; f < 40000; ++f) {
            ref->cursor.advance(lane, f, out);
            for (const auto& e : out.view())
                ref->node.dispatch(e, p);
            want.push_back(ref->node.render_frame(p));
        }
        // Old instance plays the first 12345 frames, then a new one (built off the
        // audio thread with its own copy of the lane and map) takes over.
        auto old_ti = *vr::TrackInstrument::create(make_node(kind, id, map), p, {});
        old_ti->node.snap_to(p);
        std::vector<vr::Frame2> got;
        // The cut falls inside the held note, which runs from frame 0 to 30000.
        for (std::uint64_t f = 0; f < 12345; ++f) {
            old_ti->cursor.advance(lane, f, out);
            for (const auto& e : out.view())
                old_ti->node.dispatch(e, p);
            got.push_back(old_ti->node.render_frame(p));
        }
        // The new sampler gets another SampleMap object, so the hand-over cannot rely on both
        // instances pointing at the same map.
        auto rebuilt_map = std::make_shared<vr::SampleMap>(*map);
        map.reset();
        // The note-on at frame 0 lies before the new instance's first frame, so the sound must
        // come from the inherited voice. The shared key 11 is what lets this lane's note-off find
        // that voice.
        vr::NoteLane new_lane({{0, 0.8f, 11, 57, true}, {30000, 0, 11, 57, false}});
        auto new_ti = *vr::TrackInstrument::create(make_node(kind, id, rebuilt_map), p, {});
        new_ti->node.snap_to(p);
        const auto before = vr::thread_alloc_violations();
        {
            vr::AudioThreadScope scope;
            // The hand-over runs on the audio thread, so it may neither allocate nor free. That is
            // why it is the only call inside the scope.
            ASSERT_TRUE(new_ti->take_over(*old_ti));
        }
        EXPECT_EQ(vr::thread_alloc_violations() - before, 0u);
        // The old session is retired and freed elsewhere; the voice's audio must
        // outlive it.
        old_ti.reset();
        for (std::uint64_t f = 12345; f < 40000; ++f) {
            new_ti->cursor.advance(new_lane, f, out);
            for (const auto& e : out.view())
                new_ti->node.dispatch(e, p);
            got.push_back(new_ti->node.render_frame(p));
        }
        ASSERT_EQ(got.size(), want.size());
        std::size_t mismatches = 0;
        // Samples are compared for exact equality, since a continued voice must compute the same
        // numbers. Counting the differences gives one failure message and not one for each frame.
        for (std::size_t i = 0; i < got.size(); ++i)
            mismatches += got[i] != want[i];
        EXPECT_EQ(mismatches, 0u);
        EXPECT_NE(want[20000][0], 0.0f);  // the note really was sounding
        EXPECT_EQ(want[39999][0], 0.0f);  // and was released by the new lane
    }
}

TEST(InstrumentHandOver, RefusedForAnotherIdentityKindOrAUsedInstance) {
    const auto id = vr::instrument_identity("t1", "dev", 0);
    EXPECT_NE(id, vr::instrument_identity("t1", "dev2", 0));
    EXPECT_NE(id, vr::instrument_identity("t1", "dev", 1));
    // Both pairs join to the same text, so the boundary between track and device has to be part of
    // the identity.
    EXPECT_NE(vr::instrument_identity("ab", "c", 0), vr::instrument_identity("a", "bc", 0));
    vr::InstrumentParams p;
    auto old_node = make_node(0, id);
    // One sounding voice in the old node makes it visible whether a call moved anything.
    old_node.note_on(60, 1, p, 1.0f);

    auto other = make_node(0, vr::instrument_identity("t2", "dev", 0));
    EXPECT_FALSE(other.take_over(old_node));
    // The identity matches here, so the instrument kind has to be checked separately.
    auto sampler = make_node(1, id, sample_map());
    EXPECT_FALSE(sampler.take_over(old_node));
    // Identity 0 means the node has none. Two such nodes are equal by number yet unrelated, so
    // they must not match.
    auto anonymous = make_node(0, 0);
    auto anonymous_old = make_node(0, 0);
    EXPECT_FALSE(anonymous.take_over(anonymous_old));
    // This node already has a sounding note of its own, which an inherited pool would replace.
    auto used = make_node(0, id);
    used.note_on(62, 2, p, 1.0f);
    EXPECT_FALSE(used.take_over(old_node));
    // Refusals leave the old voices where they were.
    EXPECT_EQ(std::get<0>(old_node.instrument()).pool().active_count(), 1u);

    auto fresh = make_node(0, id);
    EXPECT_TRUE(fresh.take_over(old_node));
    EXPECT_EQ(std::get<0>(fresh.instrument()).pool().active_count(), 1u);
    EXPECT_EQ(std::get<0>(old_node.instrument()).pool().active_count(), 0u);
    auto again = make_node(0, id);
    EXPECT_TRUE(again.take_over(fresh));
    // Its voices have moved on to again, so fresh holds no notes at this point. The refusal
    // therefore depends on remembering that it once took over.
    EXPECT_FALSE(fresh.take_over(again));  // one hand-over per instance
}

TEST(InstrumentHandOver, DrumHitsInheritedTwiceKeepTheirAudioAlive) {
    const auto id = vr::instrument_identity("t", "d", 2);
    vr::InstrumentParams p;
    // Each node gets a newly built kit, so resetting the old node really puts its audio at risk.
    auto a = std::make_unique<vr::InstrumentNode>(make_node(2, id, nullptr, drum_kit()));
    a->snap_to(p);
    // Pitch 40 with a base of 36 is pad 4.
    a->note_on(40, 1, p, 1.0f);
    for (int f = 0; f < 100; ++f)
        a->render_frame(p);
    auto b = std::make_unique<vr::InstrumentNode>(make_node(2, id, nullptr, drum_kit()));
    b->snap_to(p);
    ASSERT_TRUE(b->take_over(*a));
    a.reset();  // the first kit may now only live on through b
    for (int f = 0; f < 100; ++f)
        b->render_frame(p);
    auto c = std::make_unique<vr::InstrumentNode>(make_node(2, id, nullptr, drum_kit()));
    c->snap_to(p);
    // The voice passed on here plays audio from the first kit, not from b's own, so b must hand
    // over that ownership along with the voice.
    ASSERT_TRUE(c->take_over(*b));
    b.reset();
    int frames = 0;
    double e = 0;
    while (std::get<2>(c->instrument()).pool().active_count() > 0) {
        // Adding absolute values keeps positive and negative samples from cancelling out.
        e += std::fabs(c->render_frame(p)[0]);
        ++frames;
    }
    // 100 frames were played by a and 100 by b, so c must finish the remaining 5800. A hit
    // restarted on either hand-over would run longer.
    EXPECT_EQ(frames, 6000 - 200);  // pad 4 is 6000 frames long
    EXPECT_GT(e, 0.0);
}
