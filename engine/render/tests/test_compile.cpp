/*
 * Checks how a project model becomes a playable session: which projects are refused and with what
 * text, and which values the compiled session holds for those that pass. Compiler tests fill a
 * fresh Proj, then call compile() when acceptance or the refusal text matters, or session() when
 * compiled tracks, clips, notes and slots are to be read. Refusal texts are compared as whole
 * strings, so rewording a message in the compiler breaks a test here. Two further groups leave the
 * compiler aside: one copies graph values into EngineParams, the other sorts project edits into
 * parameter and structural changes. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render_fixture.hpp"

using namespace rt_fixture;

namespace {

// One row of the refusal table. The build step should introduce a single fault, because the whole
// message is compared and a second fault might be reported first. Capacity counts tracks; its
// default of 64 keeps that check out of the way in rows that test something else.
struct Refusal {
    const char* name;
    std::function<void(Proj&)> build;
    std::string message;
    std::size_t capacity = 64;
};

// The converted value is dereferenced without a check, so pass only literals that are known to
// convert.
tc::Num num(double v) {
    return *tc::Num::from_f64(v);
}

// Leaves the edge's level at its default; a test that needs another level sets it on the returned
// value.
tc::RouteEdge edge(std::string id, tc::NodeRef from, tc::NodeRef to) {
    tc::RouteEdge e;
    e.id = std::move(id);
    e.from = std::move(from);
    e.to = std::move(to);
    return e;
}

}  // namespace

TEST(Compile, RefusesWithItsMessages) {
    const std::vector<Refusal> cases = {
        {"capacity",
         [](Proj& f) {
             f.track("a");
             f.track("b");
         },
         "project has 2 tracks, engine capacity is 1", 1},
        {"lane slots",
         [](Proj& f) {
             auto& t = f.track("t");
             // Two slots are taken before any bus lane is counted, as CapacityEdgeAndLaneSlots
             // shows, so 31 bus gain lanes on one track make 2 + 31 = 33, the first count above
             // 32. Thirty buses would still fit.
             for (int i = 0; i < 31; ++i) {
                 tc::RouteNode n;
                 n.id = "b" + std::to_string(i);
                 f.p.routing.nodes.push_back(n);
                 tc::AutoPoint pt;
                 pt.id = "p";
                 pt.value = tc::Num::from_u64(0);
                 t.automation.lane_mut(*tc::ParamRef::parse("bus." + n.id + ".gain")).push_back(pt);
             }
         },
         "project uses more than 32 automation lanes per track (engine capacity); the audio "
         "thread's cursor table "
         "is preallocated"},
        {"unloaded", [](Proj& f) { f.clip(f.track("t"), "c1", "nope", 0, 10); },
         "clip c1 references unloaded source nope"},
        {"zero length",
         [](Proj& f) {
             f.assets["s"] = constant_buf(10, 1, 1);
             // The source itself has 10 usable frames. The empty overlay with ratio 1.5 takes its
             // place, so the length must come from the overlay for this refusal to appear.
             f.warp["c1"] = {vr::AudioBuf::from_samples({}, "w"), 1.5};
             f.clip(f.track("t"), "c1", "s", 0, 10);
         },
         "clip c1 resolves to zero length"},
        {"audio at another rate than the project",
         [](Proj& f) {
             // The buffer is long enough for the clip, which leaves the sample rate as the sole
             // reason to refuse.
             f.assets["s"] = vr::AudioBuf::from_samples(
                 std::vector<vr::Frame2>(10, vr::Frame2{0.f, 0.f}), "s", 44100);
             f.clip(f.track("t"), "c1", "s", 0, 10);
         },
         "clip c1 audio is at 44100 Hz, the project at 48000 Hz"},
        {"overflow",
         [](Proj& f) {
             f.assets["s"] = constant_buf(10, 1, 1);
             // The last argument is the source offset, here 2^64 - 6. Adding the length 10 wraps
             // round to 4, which would pass a plain comparison with the 10 loaded frames, so
             // overflow has to be detected before the extent is compared.
             f.clip(f.track("t"), "c1", "s", 0, 10, ~std::uint64_t{0} - 5);
         },
         "clip c1 extent overflows"},
        {"past audio",
         [](Proj& f) {
             f.assets["s"] = constant_buf(100, 1, 1);
             // The clip is exactly as long as the source, but starts one frame into it: 1 + 100 =
             // 101 frames needed, 100 loaded.
             f.clip(f.track("t"), "c1", "s", 0, 100, 1);
         },
         "clip c1 reads past loaded audio (101 > 100)"},
        {"two devices",
         [](Proj& f) {
             auto& t = f.track("t");
             Proj::device(t, "d1", tc::DeviceKind::Synth);
             Proj::device(t, "d2", tc::DeviceKind::Synth);
         },
         "track t has 2 devices; this build binds ONE instrument per track (the baked note lane is "
         "per track, so a "
         "second instrument would have no notes to play)"},
        {"sampler no zones",
         [](Proj& f) { Proj::device(f.track("t"), "d", tc::DeviceKind::Sampler); },
         "track t: sampler device d has no zones, so it could only render silence — bind a source "
         "with "
         "device.zone.add"},
        {"drum no pads", [](Proj& f) { Proj::device(f.track("t"), "d", tc::DeviceKind::Drum); },
         "track t: drum device d has no pads, so it could only render silence — bind a source with "
         "device.zone.add"},
        {"zone unloaded",
         [](Proj& f) {
             auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Sampler);
             Proj::zone(d, "z", "gone", tc::Num::from_u64(0), tc::Num::from_u64(127));
         },
         "track t: device d zone z references unloaded source gone"},
        {"zone empty",
         [](Proj& f) {
             f.assets["e"] = vr::AudioBuf::from_samples({}, "e");
             auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Sampler);
             Proj::zone(d, "z", "e", tc::Num::from_u64(0), tc::Num::from_u64(127));
         },
         "track t: device d zone z resolves to zero-length audio (e)"},
        {"root not integer",
         [](Proj& f) {
             f.assets["s"] = constant_buf(10, 1, 1);
             auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Sampler);
             // The last argument is the root pitch. 60.5 lies inside 0 to 127, so this row tests
             // the integer rule and not the range.
             Proj::zone(d, "z", "s", tc::Num::from_u64(0), tc::Num::from_u64(127), num(60.5));
         },
         "track t: device d zone z rootPitch 60.5 is not an integer MIDI note in [0, 127]"},
        {"lo above 127",
         [](Proj& f) {
             f.assets["s"] = constant_buf(10, 1, 1);
             auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Sampler);
             // Both bounds are out of range; the expected text names loPitch, which pins the order
             // in which the bounds are checked.
             Proj::zone(d, "z", "s", tc::Num::from_u64(128), tc::Num::from_u64(129));
         },
         "track t: device d zone z loPitch 128 is not an integer MIDI note in [0, 127]"},
        {"hi below lo",
         [](Proj& f) {
             f.assets["s"] = constant_buf(10, 1, 1);
             auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Sampler);
             // Each bound is a valid note by itself, so the refusal can come only from comparing
             // the two.
             Proj::zone(d, "z", "s", tc::Num::from_u64(62), tc::Num::from_u64(60));
         },
         "track t: device d zone z has hiPitch 60 below loPitch 62"},
        {"drum spans keys",
         [](Proj& f) {
             f.assets["s"] = constant_buf(10, 1, 1);
             auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Drum);
             // A range of two keys is ordinary for a sampler zone; it is the Drum kind that makes
             // it an error.
             Proj::zone(d, "z", "s", tc::Num::from_u64(36), tc::Num::from_u64(37));
         },
         "track t: device d is a drum rack, where a pad covers exactly one key, but zone z spans "
         "36..=37"},
        {"drum span",
         [](Proj& f) {
             f.assets["s"] = constant_buf(10, 1, 1);
             auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Drum);
             Proj::zone(d, "a", "s", tc::Num::from_u64(36), tc::Num::from_u64(36));
             // 36 to 52 inclusive is 17 keys, one more than the rack holds. The width is what
             // counts, not the number of pads, of which there are two. InstrumentsAndParameters
             // covers the widest accepted span, 36 to 51.
             Proj::zone(d, "b", "s", tc::Num::from_u64(52), tc::Num::from_u64(52));
         },
         "track t: drum device d spans pitches 36..=52, wider than the 16-pad rack; refusing "
         "rather than dropping "
         "the pads that do not fit"},
        {"two pads",
         [](Proj& f) {
             f.assets["s"] = constant_buf(10, 1, 1);
             auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Drum);
             Proj::zone(d, "a", "s", tc::Num::from_u64(38), tc::Num::from_u64(38));
             Proj::zone(d, "b", "s", tc::Num::from_u64(38), tc::Num::from_u64(38));
         },
         "track t: drum device d binds two pads to pitch 38"},
        {"graph",
         [](Proj& f) {
             auto& t = f.track("t");
             // One effect above the limit of 16. The effects sit in a single track's chain because
             // the limit applies per chain, and the message names the chain as track.t.
             for (int i = 0; i < 17; ++i)
                 t.fx.push_back(Proj::fx("f" + std::to_string(i), tc::FxKind::Utility));
         },
         "project uses 17 effects in the chain on track.t, engine capacity is 16 (the audio "
         "thread's tables are "
         "preallocated, so this is refused control-side and the render never sees it)"},
    };
    for (const auto& c : cases) {
        Proj f;
        c.build(f);
        auto s = f.compile(c.capacity);
        // An ASSERT, because error() may be read only when there is no value. It ends the whole
        // test, so rows after an unexpectedly accepted project do not run, whereas a wrong message
        // lets the loop go on.
        ASSERT_FALSE(s.has_value()) << c.name;
        EXPECT_EQ(s.error(), c.message) << c.name;
    }
}

TEST(Compile, ScheduleRefusalIsTheRoutingErrorText) {
    Proj f;
    f.track("t");
    for (const char* id : {"a", "b"}) {
        tc::RouteNode n;
        n.id = id;
        f.p.routing.nodes.push_back(n);
    }
    // The two buses feed each other, a cycle for which no processing order exists.
    f.p.routing.edges = {edge("e1", tc::NodeRef::bus("a"), tc::NodeRef::bus("b")),
                         edge("e2", tc::NodeRef::bus("b"), tc::NodeRef::bus("a"))};
    // The expected text comes from the routing scheduler itself instead of a literal. The test
    // therefore holds the compiler to passing the message on unchanged, while the scheduler stays
    // free to reword it.
    auto expected = f.p.routing.schedule(f.p.track_ids(), f.p.sidechain_links());
    ASSERT_FALSE(expected.has_value());
    auto s = f.compile();
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error(), expected.error().message());
}

TEST(Compile, CapacityEdgeAndLaneSlots) {
    {
        // The accepting side of the capacity limit: two tracks fit a capacity of two, while the
        // refusal table covers two tracks against one.
        Proj f;
        f.track("a");
        f.track("b");
        EXPECT_TRUE(f.compile(2).has_value());
    }
    Proj f;
    auto& t = f.track("t");
    t.fx.push_back(Proj::fx("f1", tc::FxKind::Delay));
    tc::AutoPoint pt;
    pt.id = "p";
    pt.value = tc::Num::from_u64(0);
    t.automation.volume.push_back(pt);
    // A lane on an effect parameter is accepted but gets no entry in lane_slots, so the count
    // stays at the two slots that are there anyway.
    t.automation.lane_mut(*tc::ParamRef::parse("track.fx.f1.mix")).push_back(pt);
    auto s = f.session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lane_slot_count, 2u);
    EXPECT_FALSE(s->lane_slots.contains("track.fx.f1.mix"));
    // The send lane is the first to need a slot of its own. Slots 0 and 1 are taken, so it gets
    // index 2 and the count rises to 3. The same index must also appear in send_a_slot, while send
    // B, which has no lane, stays empty.
    t.automation.lane_mut(*tc::ParamRef::parse("track.send.a.level")).push_back(pt);
    s = f.session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lane_slots.at("track.send.a.level"), 2u);
    EXPECT_EQ(s->lane_slot_count, 3u);
    EXPECT_EQ(s->send_a_slot, std::optional<std::uint8_t>(2));
    EXPECT_FALSE(s->send_b_slot.has_value());
}

TEST(Compile, FadesAndDeclickRamps) {
    struct Case {
        const char* name;
        std::uint64_t len, fade_in, fade_out;
        bool declick;
        std::uint64_t want_in, want_out;
        std::uint8_t shape_in;
    };
    // A declick ramp is the smaller of 240 frames (5 ms at 48 kHz) and half the clip: 3 / 2 = 1,
    // 100 / 2 = 50, and 240 for long clips. A fade set on the clip is limited to the full clip
    // length instead, so 10000 becomes 4000, and it carries shape 1 where a declick ramp has shape
    // 0. The other end still gets its 240-frame declick, so the two ramps may overlap.
    const std::vector<Case> cases = {
        {"3 frames", 3, 0, 0, true, 1, 1, 0},
        {"100 frames", 100, 0, 0, true, 50, 50, 0},
        {"long", 48000, 0, 0, true, 240, 240, 0},
        {"own fade longer than clip", 4000, 10000, 0, true, 4000, 240, 1},
        {"declick off", 4000, 0, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Proj f;
        f.assets["s"] = constant_buf(50000, 1, 1);
        auto& clip = f.clip(f.track("t"), "c", "s", 10, c.len);
        clip.fade_in_frames = c.fade_in;
        clip.fade_out_frames = c.fade_out;
        // Switching declick off must leave zero-length ramps where the clip has no fades of its
        // own.
        auto s = f.session(c.declick);
        ASSERT_TRUE(s) << c.name;
        const auto& rc = s->tracks[0].clips.at(0);
        EXPECT_EQ(rc.fade_in, c.want_in) << c.name;
        EXPECT_EQ(rc.fade_out, c.want_out) << c.name;
        EXPECT_EQ(rc.fade_in_shape, c.shape_in) << c.name;
    }
}

TEST(Compile, SplitClipPlaysAcrossTheCutWithoutRamps) {
    Proj f;
    f.assets["s"] = constant_buf(10000, 1, 1);
    auto& t = f.track("t");
    // Model order differs from start order: the compiler sorts.
    f.clip(t, "b", "s", 1000, 1000, 1000);
    // Clip a plays source frames 0 to 999 and b goes on with source frame 1000 at timeline frame
    // 1000. Because timeline and source both continue without a gap, the ramps at the cut are
    // dropped; with them the level would dip there. The outer ends keep their 240 frames.
    f.clip(t, "a", "s", 0, 1000, 0);
    auto s = f.session();
    ASSERT_TRUE(s);
    const auto& c = s->tracks[0].clips;
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].start_frame, 0u);
    EXPECT_EQ(c[0].fade_in, 240u);
    EXPECT_EQ(c[0].fade_out, 0u);
    EXPECT_EQ(c[1].fade_in, 0u);
    EXPECT_EQ(c[1].fade_out, 240u);
    // A gain difference breaks the seam.
    f.p.tracks[0].clips[0].gain_db = -1.0f;
    s = f.session();
    EXPECT_EQ(s->tracks[0].clips[0].fade_out, 240u);
    EXPECT_EQ(s->tracks[0].clips[1].fade_in, 240u);
}

TEST(Compile, WarpOverlayNeedsARealRatio) {
    Proj f;
    f.assets["s"] = constant_buf(1000, 1, 1);
    f.clip(f.track("t"), "c", "s", 0, 500, 100);
    // A ratio this close to 1 counts as no warp: the 750-frame overlay is ignored, and the clip
    // keeps its own source, offset 100 and length 500.
    f.warp["c"] = {constant_buf(750, 0.5f, 0.5f), 1.00005};
    auto s = f.session();
    EXPECT_EQ(s->tracks[0].clips[0].source_offset, 100u);
    EXPECT_EQ(s->tracks[0].clips[0].length, 500u);
    // Now the overlay replaces the source. It is read from its first frame, so the clip's offset
    // of 100 must not be applied again, and the length becomes 500 x 1.5 = 750 frames, the
    // overlay's full size.
    f.warp["c"].ratio = 1.5;
    s = f.session();
    EXPECT_EQ(s->tracks[0].clips[0].source_offset, 0u);
    EXPECT_EQ(s->tracks[0].clips[0].length, 750u);
    EXPECT_EQ(s->tracks[0].clips[0].buffer->frame_count(), 750u);
}

TEST(Compile, MutedAndOfflineAudioClipsAreLeftOut) {
    Proj f;
    f.assets["s"] = constant_buf(1000, 1, 1);
    auto& t = f.track("t");
    f.clip(t, "on", "s", 0, 100);
    // Were the muted clip kept, the session would end at frame 300 instead of 100.
    f.clip(t, "muted", "s", 200, 100).muted = true;
    // An offline clip needs no loaded audio.
    f.clip(t, "offline", "gone", 400, 100).offline = true;
    auto s = f.session();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->tracks[0].clips.size(), 1u);
    EXPECT_EQ(s->tracks[0].clips[0].start_frame, 0u);
    EXPECT_EQ(vr::session_end_frame(*s), 100u);
}

TEST(Compile, MidiClipsBakeTheirWindowUnlessMuted) {
    Proj f;
    auto& t = f.track("t");
    Proj::device(t, "d", tc::DeviceKind::Synth);
    auto& c = f.midi(t, "m", 960, 960);
    // The clip's window covers its own ticks 480 to 1440 and is placed at tick 960 of the
    // timeline. One tick is 25 frames here, since a beat of 960 ticks lasts 24000 frames at 120
    // bpm and 48 kHz.
    c.source_offset_ticks = 480;
    Proj::note(c, "before", 60, 0, 240);    // starts before the window
    Proj::note(c, "inside", 62, 480, 240);  // at the window start: clip start
    Proj::note(c, "tail", 64, 1200, 960);   // cut at the window end
    auto s = f.session();
    const auto ev = s->tracks[0].notes.events();
    // Two notes survive, each with an on and an off event. "tail" starts at 960 + (1200 - 480) =
    // tick 1680 and would last until 2640, but the window stops it at tick 1920, frame 48000.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].frame, 24000u);  // tick 960 at 120 bpm
    EXPECT_EQ(ev[0].pitch, 62);
    EXPECT_EQ(vr::session_end_frame(*s), 48000u);  // tick 1920
    f.p.tracks[0].clips[0].muted = true;
    s = f.session();
    EXPECT_TRUE(s->tracks[0].notes.events().empty());
}

TEST(Compile, InstrumentsAndParameters) {
    Proj f;
    f.assets["s"] = constant_buf(10, 1, 1);
    auto& d = Proj::device(f.track("t"), "d", tc::DeviceKind::Drum);
    Proj::zone(d, "a", "s", tc::Num::from_u64(36), tc::Num::from_u64(36));
    // Pads at 36 and 51 span exactly 16 keys, the widest rack that compiles.
    Proj::zone(d, "b", "s", tc::Num::from_u64(51), tc::Num::from_u64(51));
    EXPECT_TRUE(f.compile().has_value());

    Proj g;
    auto& syn = Proj::device(g.track("t"), "d", tc::DeviceKind::Synth);
    syn.params["cutoff"] = tc::Num::from_u64(800);
    // A parameter name the instrument does not know is skipped rather than refused, and a known
    // one that is not set keeps its default, as the gain of -6 shows.
    syn.params["unknown"] = tc::Num::from_u64(5);
    auto s = g.session();
    ASSERT_TRUE(s && s->tracks[0].instrument);
    EXPECT_EQ(s->tracks[0].instrument->params[vr::kCutoff], 800.0f);
    EXPECT_EQ(s->tracks[0].instrument->params[vr::kGain], -6.0f);
    EXPECT_EQ(s->tracks[0].instrument->node.kind(), 0u);
}

TEST(Compile, SessionEndFrame) {
    Proj f;
    f.assets["s"] = constant_buf(2000, 1, 1);
    auto& t = f.track("t");
    f.clip(t, "c", "s", 1000, 500);
    Proj::device(t, "d", tc::DeviceKind::Synth);
    // The clip lasts four beats, 96000 frames, but the session ends with its last content: the
    // note's end at frame 2000, later than the audio clip's end at 1500. An empty session ends at
    // 0.
    auto& m = f.midi(t, "m", 0, 960 * 4);
    Proj::note(m, "n", 60, 0, 80);  // 80 ticks = 2000 frames at 120 bpm
    auto s = f.session();
    EXPECT_EQ(vr::session_end_frame(*s), 2000u);
    EXPECT_EQ(vr::session_end_frame(vr::RtSession{}), 0u);
}

TEST(Compile, SyncGraphParams) {
    Proj f;
    f.track("t");
    tc::RouteNode n;
    n.id = "b";
    // Far below the lowest gain that is stored, so -96 is expected back. The edge level of 7
    // further down is limited to 4 in the same way.
    n.gain_db = tc::Num::from_i64(-200);
    n.fx.push_back(Proj::fx("u", tc::FxKind::Utility));
    n.fx.back().params["bypass"] = tc::Num::from_u64(1);
    f.p.routing.nodes.push_back(n);
    for (int i = 0; i < 3; ++i) {
        tc::RouteEdge e =
            edge("e" + std::to_string(i), tc::NodeRef::track("t"), tc::NodeRef::bus("b"));
        e.level = tc::Num::from_u64(i == 0 ? 7 : 1);
        f.p.routing.edges.push_back(e);
    }
    auto params = vr::EngineParams::create(4);
    // Fills the edge table with leftovers. The project has three edges, so the sync must clear
    // entries 3 to 7; otherwise edges removed from a project would go on sounding.
    for (std::size_t i = 0; i < 8; ++i)
        params->set_edge_level(i, 1.0f);
    // Each effect slot holds 32 parameters, so this is the first parameter of slot 5. The
    // project's one effect uses slot 0, which means the stale 3.0 has to go.
    params->set_fx_param(32 * 5, 3.0f);
    vr::sync_graph_params(f.p, *params);
    EXPECT_EQ(params->edge_level(0), 4.0f);
    EXPECT_EQ(params->edge_level(1), 1.0f);
    for (std::size_t i = 3; i < 8; ++i)
        EXPECT_EQ(params->edge_level(i), 0.0f) << i;
    EXPECT_EQ(params->node_gain_db(0), -96.0f);
    EXPECT_TRUE(params->fx_bypassed(0));
    EXPECT_EQ(params->fx_param(0), vr::fx_param_table(vr::FxKindId::Utility)[0].def);
    EXPECT_EQ(params->fx_param(32 * 5), 0.0f);
}

TEST(LiveLink, TellsParameterChangesFromStructuralOnes) {
    Proj f;
    f.assets["s"] = constant_buf(100, 1, 1);
    auto& t = f.track("t");
    t.fx.push_back(Proj::fx("f", tc::FxKind::Delay));
    f.clip(t, "c", "s", 0, 100);
    // A copy taken before any edit; each case starts from it again, so one row's change cannot
    // leak into the next.
    const tc::Project before = f.p;
    EXPECT_EQ(vr::classify_change(before, f.p), vr::ChangeKind::None);
    struct Case {
        const char* name;
        std::function<void(tc::Project&)> change;
        vr::ChangeKind kind;
    };
    // Parameter changes can be written into EngineParams while the session stays in place. Muting
    // a clip looks like a mixer change but is structural, because the compiler leaves muted clips
    // out of the session; muting a track is a parameter.
    const std::vector<Case> cases = {
        {"fader", [](tc::Project& p) { p.tracks[0].gain = tc::Num::from_i64(-6); },
         vr::ChangeKind::Parameters},
        {"mute", [](tc::Project& p) { p.tracks[0].mute = true; }, vr::ChangeKind::Parameters},
        {"fx param", [](tc::Project& p) { p.tracks[0].fx[0].params["mix"] = tc::Num::from_u64(1); },
         vr::ChangeKind::Parameters},
        {"limiter", [](tc::Project& p) { p.master.limiter.enabled = true; },
         vr::ChangeKind::Parameters},
        {"clip mute", [](tc::Project& p) { p.tracks[0].clips[0].muted = true; },
         vr::ChangeKind::Structure},
        {"track added", [](tc::Project& p) { p.tracks.push_back(tc::Track::create("u", "u")); },
         vr::ChangeKind::Structure},
        {"fx added",
         [](tc::Project& p) { p.tracks[0].fx.push_back(Proj::fx("g", tc::FxKind::Eq)); },
         vr::ChangeKind::Structure},
    };
    for (const auto& c : cases) {
        tc::Project after = before;
        c.change(after);
        EXPECT_EQ(vr::classify_change(before, after), c.kind) << c.name;
    }
}

TEST(Compile, UnreadableLaneIsRefusedWithTheLaneMessage) {
    Proj f;
    auto& t = f.track("t");
    tc::AutoPoint pt;
    pt.id = "p";
    pt.value = tc::Num::from_u64(0);
    t.automation.lane_mut(*tc::ParamRef::parse("master.gain")).push_back(pt);
    // The address parses, yet it is not one that a track's lane can drive. Taking the expected
    // text from the lane check itself ties compile() to that same check and its wording.
    const auto expected = vr::refuse_unreadable_lanes(
        vr::store_lanes(vr::AutomationStore::from_project(f.p)), vr::LaneTargets::of(f.p));
    ASSERT_TRUE(expected.has_value());
    auto s = f.compile();
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error(), *expected);
}

TEST(Compile, SyncGraphParamsWritesOnly256EffectSlots) {
    Proj f;
    // 19 tracks with 16 effects each, the most one chain may hold, make 304 effects for a table of
    // 256. Effect 255 is the last one written; 256, the first effect of track t16, must read as
    // not bypassed although the project bypasses it.
    for (int t = 0; t < 19; ++t) {
        auto& tr = f.track("t" + std::to_string(t));
        for (int i = 0; i < 16; ++i) {
            tr.fx.push_back(Proj::fx("f" + std::to_string(i), tc::FxKind::Utility));
            tr.fx.back().params["bypass"] = tc::Num::from_u64(1);
        }
    }
    auto params = vr::EngineParams::create(19);
    vr::sync_graph_params(f.p, *params);
    EXPECT_TRUE(params->fx_bypassed(0));
    EXPECT_TRUE(params->fx_bypassed(255));
    EXPECT_FALSE(params->fx_bypassed(256));  // beyond the table
}
