/*
 * Exercises the project model as plain data: defaults, frame positions derived from ticks, sort
 * orders, lookups and JSON output. The timing tests set tick fields and then call rematerialize or
 * rematerialize_all, which refreshes the frame fields from a tempo map and a sample rate; until
 * that call the frames do not follow the ticks. full_project() builds one large project shared by
 * two snapshot tests. One compares its whole JSON text with a stored file, and the other spells
 * out when keys are omitted, null or written empty.
 */
#include "velkor/timeline_core/model.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace velkor::timeline_core {
namespace {

using nlohmann::json;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// f, u and i choose the number's shape as well as its value, and both equality and the written
// JSON depend on the shape. from_f64 refuses infinities, so value() here relies on a finite
// argument.
Num f(double v) {
    return Num::from_f64(v).value();
}
Num u(std::uint64_t v) {
    return Num::from_u64(v);
}
Num i(std::int64_t v) {
    return Num::from_i64(v);
}

Project new_project() {
    return Project::create(48000, TempoMap::single(120, 1).value());
}

TEST(Project, NewProjectDefaults) {
    const json s = project_snapshot(new_project());
    EXPECT_EQ(s["name"], "Untitled");
    EXPECT_EQ(s["project_id"], "00000000000000000000000000");
    // Comparing dumped text is stricter than comparing json values: 0 and 0.0 are equal as json
    // but print differently, so these lines also pin the shape of the defaults.
    EXPECT_EQ(s["time_sig"].dump(), R"({"denominator":4,"numerator":4})");
    EXPECT_EQ(
        s["master"].dump(),
        R"({"extra":{},"gain_db":0,"limiter":{"ceiling_db":-1,"enabled":false,"release_ms":50}})");
    EXPECT_EQ(s["bpm_wire"].dump(), "120");
    EXPECT_EQ(s["key"], "");
    EXPECT_FALSE(s.contains("routing"));  // an empty graph is left out
    EXPECT_EQ(s["extra"].dump(), "{}");

    // bpm_wire is the integer quotient of the first segment.
    EXPECT_EQ(Project::create(44100, TempoMap::single(241, 2).value()).bpm_wire, u(120));
    // The case above divides 241 by 2 and drops the half. A default-built TempoMap gives 120 too.
    EXPECT_EQ(Project::create(44100, TempoMap()).bpm_wire, u(120));
    EXPECT_EQ(Project::create(44100, TempoMap::single(90, 1).value()).bpm_wire, u(90));
}

TEST(Track, NewTrackDefaults) {
    const json t = Track::create("t1", "Drums");
    EXPECT_EQ(t["eq"].dump(),
              R"([{"freq_hz":80,"gain_db":0,"q":1},{"freq_hz":250,"gain_db":0,"q":1},)"
              R"({"freq_hz":2500,"gain_db":0,"q":1},{"freq_hz":8000,"gain_db":0,"q":1}])");
    EXPECT_EQ(t["color"], "#FFFFFF");
    EXPECT_EQ(t["height_px"], 90);
    EXPECT_EQ(t["sends"].dump(), R"({"a":0,"b":0})");
    EXPECT_FALSE(t.contains("devices"));
    EXPECT_FALSE(t.contains("fx"));
    EXPECT_EQ(t["automation"].dump(), "{}");
    EXPECT_EQ(t["inputChannel"], 0);

    EqBand a{u(80), u(0), u(1)}, b{f(80.0), u(0), u(1)};
    // Band equality follows Num equality, where the integer 80 and the float 80.0 differ. Changing
    // just the shape of a frequency therefore counts as a change.
    EXPECT_NE(a, b);
}

TEST(Clip, Rematerialize) {
    const TempoMap tempo = TempoMap::single(120, 1).value();
    // At 120 beats per minute and 48000 frames per second, 960 ticks last half a second, or 24000
    // frames, which is 25 frames per tick. A clip of zero ticks still gets one frame. Near kMax
    // the multiplication by 25 cannot fit in 64 bits, so start and end both stop at kMax, and the
    // length falls back to the minimum of 1.
    struct Case {
        const char* name;
        std::uint64_t start, length;
        std::uint64_t start_frame, len_frames;
    } cases[] = {
        {"plain", 960, 960, 24000, 24000},
        {"zero length", 960, 0, 24000, 1},
        {"one frame", 0, 1, 0, 25},
        {"at the largest tick", kMax, 960, kMax, 1},
        {"end saturates", kMax - 10, 960, kMax, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = Clip::new_catalog("c", "h", c.start, c.length, 480);
        clip.rematerialize(tempo, 48000);
        EXPECT_EQ(clip.start_frame, c.start_frame);
        EXPECT_EQ(clip.len_frames, c.len_frames);
        // The source offset uses the same scale, 480 * 25 = 12000, and does not depend on where
        // the clip starts.
        EXPECT_EQ(clip.offset_frames, 12000u);
    }

    Clip clip = Clip::new_midi("m", 0, 960);
    clip.fade_in = {480, FadeCurve::Exponential};
    clip.fade_out = {960, FadeCurve::Linear};
    clip.rematerialize(tempo, 48000);
    // fade_shape is derived from the fades during rematerialize. A Linear fade_out gives Linear
    // here, although fade_in is Exponential.
    EXPECT_EQ(clip.fade_shape, FadeShape::Linear);
    EXPECT_EQ(clip.fade_in_frames, 12000u);
    EXPECT_EQ(clip.fade_out_frames, 24000u);
    // Now neither curve is Linear, and the shape becomes EqualPower. Setting the curve is not
    // enough on its own; the second rematerialize brings fade_shape up to date.
    clip.fade_out.curve = FadeCurve::Logarithmic;
    clip.rematerialize(tempo, 48000);
    EXPECT_EQ(clip.fade_shape, FadeShape::EqualPower);
}

TEST(Project, StoredSampleRateZeroRematerializesWithoutFailing) {
    // A rate of 0 is accepted at creation. Ticks then map to frame 0 and the clip keeps its
    // one-frame minimum. The reverse conversion has no rate to divide by and must answer 0.
    Project p = Project::create(0, TempoMap::single(120, 1).value());
    p.tracks = {Track::create("t1", "a")};
    p.tracks[0].clips = {Clip::new_catalog("c1", "", 960, 960, 0)};
    p.rematerialize_all();
    EXPECT_EQ(p.tracks[0].clips[0].start_frame, 0u);
    EXPECT_EQ(p.tracks[0].clips[0].len_frames, 1u);
    EXPECT_EQ(p.tempo.frame_to_tick(48000, p.sample_rate), 0u);
}

TEST(Clip, Constructors) {
    Clip a = Clip::new_catalog("c1", "abc", 10, 20, 30);
    EXPECT_EQ(a.name, "c1");
    EXPECT_EQ(a.kind, ClipKind::Audio);
    EXPECT_EQ(a.gain, u(0));
    EXPECT_EQ(a.warp.stretch_ratio, u(1));
    // The constructor gets no tempo or sample rate, so the 20 ticks cannot be turned into frames
    // yet and the length stays at 1 until rematerialize.
    EXPECT_EQ(a.len_frames, 1u);
    EXPECT_EQ(a.fade_shape, FadeShape::EqualPower);
    Clip m = Clip::new_midi("m1", 10, 20);
    EXPECT_EQ(m.kind, ClipKind::Midi);
    EXPECT_EQ(m.source_id, "");
    EXPECT_EQ(m.source_offset_ticks, 0u);
    const json ja = a, jm = m;
    // The audio kind is implied by leaving the key out, while midi is written. An audio clip
    // without notes omits that key as well.
    EXPECT_FALSE(ja.contains("kind"));
    EXPECT_FALSE(ja.contains("notes"));
    EXPECT_EQ(jm["kind"], "midi");
}

TEST(Orderings, ClipsNotesZonesSectionsMarkers) {
    // Two clips whose starts round to the same frame sort by id.
    Project p = Project::create(1, TempoMap::single(120, 1).value());
    Track t = Track::create("t", "t");
    // At one frame per second and 120 beats per minute a frame spans 1920 ticks, so starts 1 and 2
    // share a frame and 1920 * 5 lies well after them. b starts one tick earlier and is listed
    // first, so a can lead only if the order compares frames and then ids, not ticks.
    t.clips = {Clip::new_catalog("b", "", 1, 10, 0), Clip::new_catalog("a", "", 2, 10, 0),
               Clip::new_catalog("c", "", 1920 * 5, 10, 0)};
    p.tracks.push_back(t);
    p.rematerialize_all();
    ASSERT_EQ(p.tracks[0].clips[0].start_frame, p.tracks[0].clips[1].start_frame);
    EXPECT_EQ(p.tracks[0].clips[0].id, "a");
    EXPECT_EQ(p.tracks[0].clips[1].id, "b");
    EXPECT_EQ(p.tracks[0].clips[2].id, "c");

    // The order is the second field, then the fourth, then the id. n2 leads with 60, n1 and n3 tie
    // on 64 and go by id, and n0 comes last because its 5 outweighs its low 10.
    std::vector<Note> notes = {{"n3", 0, 10, 64, u(100), {}},
                               {"n2", 0, 10, 60, u(100), {}},
                               {"n1", 0, 10, 64, u(100), {}},
                               {"n0", 5, 10, 10, u(100), {}}};
    sort_notes(notes);
    EXPECT_EQ(notes[0].id, "n2");
    EXPECT_EQ(notes[1].id, "n1");
    EXPECT_EQ(notes[2].id, "n3");
    EXPECT_EQ(notes[3].id, "n0");

    Device d;
    // The fourth field mixes integers, a float, a negative number and the largest unsigned one,
    // and the sort must rank them across shapes. 35.9 has to stay below 36. Cast to a signed
    // 64-bit integer kMax would become -1 and land right after neg instead of last.
    d.zones = {{"z36", "h", u(60), u(36), u(40), u(0), u(0), {}},
               {"z359", "h", u(60), f(35.9), u(40), u(0), u(0), {}},
               {"y35", "h", u(60), u(35), u(40), u(0), u(0), {}},
               {"neg", "h", u(60), i(-3), u(40), u(0), u(0), {}},
               {"huge", "h", u(60), u(kMax), u(40), u(0), u(0), {}}};
    d.sort_zones();
    std::vector<std::string> zone_ids;
    for (const auto& z : d.zones)
        zone_ids.push_back(z.id);
    EXPECT_EQ(zone_ids, (std::vector<std::string>{"neg", "y35", "z359", "z36", "huge"}));
    // The index refers to the sorted order: z36 was listed first and now stands at position 3.
    EXPECT_EQ(d.zone_index("z36"), 3u);

    // s1 and s2 share position 100, and the two markers share 5, so the id decides between them.
    p.sections = {{"s2", "B", 100, std::nullopt, {}},
                  {"s1", "A", 100, std::nullopt, {}},
                  {"s0", "I", 0, {}, {}}};
    p.markers = {{"m2", 5, "", std::nullopt, {}}, {"m1", 5, "", std::nullopt, {}}};
    p.sort_sections_markers();
    EXPECT_EQ(p.sections[0].id, "s0");
    EXPECT_EQ(p.sections[1].id, "s1");
    EXPECT_EQ(p.markers[0].id, "m1");
}

TEST(Project, Lookups) {
    Project p = new_project();
    p.tracks = {Track::create("t1", "a"), Track::create("t2", "b")};
    p.tracks[1].clips = {Clip::new_catalog("c1", "", 0, 1, 0),
                         Clip::new_catalog("c2", "", 10, 1, 0)};
    p.crossfades = {{"c1", "c2", 10, FadeCurve::Linear}};
    p.takes = {TakeRecord{"k1", "r", "gen.song", {}, json(), TakeStatus::Candidate, {}, {}}};
    // The lookup returns the address of the element inside p.tracks and not a copy, so the pointer
    // is good only until the vector reallocates or is reassigned.
    EXPECT_EQ(p.track("t2"), &p.tracks[1]);
    EXPECT_EQ(p.track("T2"), nullptr);
    // The pair holds the track index first and the clip index within that track second.
    EXPECT_EQ(p.find_clip("c2"), (std::pair<std::size_t, std::size_t>{1, 1}));
    EXPECT_TRUE(p.clip_id_exists("c1"));
    EXPECT_FALSE(p.clip_id_exists("c3"));
    EXPECT_NE(p.crossfade("c1", "c2"), nullptr);
    // The two clip ids form an ordered pair, so asking for them the other way round finds nothing.
    EXPECT_EQ(p.crossfade("c2", "c1"), nullptr);
    // take_mut gives access to the stored record, which is why the change shows up in the take()
    // call below.
    p.take_mut("k1")->status = TakeStatus::Promoted;
    EXPECT_EQ(p.take("k1")->status, TakeStatus::Promoted);
    EXPECT_EQ(p.take("k2"), nullptr);
}

TEST(Project, ContentEndFrame) {
    Project p = new_project();
    EXPECT_EQ(p.content_end_frame(), std::nullopt);
    p.tracks = {Track::create("t1", "a"), Track::create("t2", "b")};
    EXPECT_EQ(p.content_end_frame(), std::nullopt);  // tracks without clips: none, not 0
    p.tracks[0].clips = {Clip::new_catalog("c1", "", 0, 960, 0)};
    p.tracks[1].clips = {Clip::new_catalog("c2", "", 480, 960, 0)};
    p.rematerialize_all();
    // c2 ends last, at 480 + 960 = 1440 ticks, and 1440 * 25 = 36000 frames.
    EXPECT_EQ(p.content_end_frame(), 36000u);
    // The frames are set by hand, with no rematerialize afterwards that would overwrite them. kMax
    // - 1 + 5 would wrap round to 3, so the sum has to stop at kMax.
    p.tracks[1].clips[0].start_frame = kMax - 1;
    p.tracks[1].clips[0].len_frames = 5;
    EXPECT_EQ(p.content_end_frame(), kMax);
}

TEST(Project, SidechainLinksInOrder) {
    Project p = new_project();
    p.tracks = {Track::create("t1", "a")};
    // f0 has no sidechain and adds no link. t9 is not a track of this project, yet its link is
    // still listed.
    p.tracks[0].fx = {Fx{"f0", FxKind::Eq, {}, std::nullopt, {}},
                      Fx{"f1", FxKind::Compressor, {}, NodeRef::track("t9"), {}}};
    RouteNode g;
    g.id = "g1";
    g.kind = NodeKind::Group;
    g.fx = {Fx{"gf", FxKind::Gate, {}, NodeRef::track("t1"), {}}};
    p.routing.nodes = {g};
    p.master.fx = {Fx{"mf", FxKind::Limiter, {}, NodeRef::bus("g1"), {}}};
    // A link runs from the sidechain source to the owner of the effect. Tracks come first, then
    // routing nodes, then the master, and the checks below depend on that order.
    auto links = p.sidechain_links();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], (SidechainLink{NodeRef::track("t9"), NodeRef::track("t1")}));
    EXPECT_EQ(links[1],
              (SidechainLink{NodeRef::track("t1"), NodeRef::bus("g1")}));  // bus form for a group
    EXPECT_EQ(links[2], (SidechainLink{NodeRef::bus("g1"), NodeRef::master()}));
}

TEST(Vocab, ReadersAndNames) {
    EXPECT_EQ(read_vocab<FxKind>(json("reverb")).value(), FxKind::Reverb);
    // Names are matched with case, and the message lists the accepted spellings in a fixed order,
    // so adding or reordering a kind changes this text.
    EXPECT_EQ(
        read_vocab<FxKind>(json("Reverb")).error().text,
        "unknown variant `Reverb`, expected one of `eq`, `compressor`, `gate`, `delay`, `reverb`, "
        "`saturator`, `chorus`, `utility`, `limiter`");
    EXPECT_EQ(read_vocab<WarpMode>(json("stretch")).error().text,
              "unknown variant `stretch`, expected `ratio` or `conform`");
    EXPECT_EQ(read_vocab<FadeCurve>(json(1)).error().text,
              "invalid type: integer `1`, expected string or map");
    EXPECT_EQ(read_vocab<DeviceKind>(json("drum")).value(), DeviceKind::Drum);
    EXPECT_EQ(read_vocab<FadeCurve>(json("equal_power")).error().text,
              "unknown variant `equal_power`, expected one of `linear`, `equalPower`, "
              "`exponential`, `logarithmic`");
    EXPECT_EQ(parse_fx_kind("utility"), FxKind::Utility);
    // Trailing blanks are not trimmed; the name has to match exactly.
    EXPECT_EQ(parse_fx_kind("eq "), std::nullopt);
    // The two vocabularies spell this name differently, and the FadeCurve reader above refuses
    // equal_power. Their names cannot be swapped.
    EXPECT_EQ(vocab_name(FadeShape::EqualPower), "equal_power");
    EXPECT_EQ(vocab_name(FadeCurve::EqualPower), "equalPower");
    EXPECT_EQ(vocab_name(TakeStatus::Offline), "offline");
    EXPECT_EQ(vocab_name(ClipKind::Midi), "midi");
}

// One of every record, so the golden snapshot covers every member and every
// rule for left-out keys, nulls and `extra`.
Project full_project() {
    Project p = Project::create(48000, TempoMap::single(241, 2).value());
    // create() has already set this to 120, the integer quotient of 241 / 2. The override puts a
    // float into the snapshot that differs from the derived value.
    p.bpm_wire = f(120.5);
    p.project_id = "01HZX3Q4R5S6T7V8W9X0Y1Z2A3";
    p.name = "Night Drive";
    p.key = "A minor";
    p.time_sig = {6, 8};
    p.phase_anchor_ticks = 240;
    p.extra["fromLaterBuild"] = json{{"x", 1}};
    p.sources = {{"aa11", "audio/aa11.wav", 480000}};

    Track t1 = Track::create("t1", "Keys");
    t1.color = "#3366CC";
    t1.mute = true;
    t1.armed = true;
    t1.inputChannel = 2;
    t1.gain = f(-3.5);
    t1.pan = i(-1);
    t1.sends = {f(0.25), u(0)};
    t1.eq[2].gain_db = f(2.0);
    t1.extra["legacy"] = "keep";

    Clip audio = Clip::new_catalog("c1", "aa11", 960, 1920, 480);
    audio.gain = f(-1.5);
    audio.gain_db = -1.5f;
    audio.fade_in = {120, FadeCurve::Exponential};
    audio.fade_out = {240, FadeCurve::Linear};
    audio.warp = {WarpMode::Conform, f(1.25)};
    audio.offline = true;
    audio.extra["clipExtra"] = true;
    Clip midi = Clip::new_midi("c2", 3840, 960);
    midi.muted = true;
    // gain_db is a float, unlike the Num in gain. Widened to double, 0.1f would print as
    // 0.10000000149011612, whereas SnapshotPresenceRules expects 0.1.
    midi.gain_db = 0.1f;
    midi.notes = {{"n1", 0, 240, 60, u(100), {}},
                  {"n2", 240, 240, 64, f(87.5), {{"accent", true}}}};
    t1.clips = {audio, midi};

    Device dev{"d1", DeviceKind::Sampler, {{"attack", f(0.01)}, {"voices", u(8)}}, {}, {}};
    dev.zones = {{"z1", "aa11", u(60), u(48), u(72), f(-2.0), i(-1), {{"loop", "on"}}}};
    dev.extra["devExtra"] = 3;
    t1.devices = {dev};
    // f1 fills its optional parts and f2 leaves them empty, so one track shows both the written
    // and the omitted form. The presence checks pick f2 by its index 1.
    t1.fx = {Fx{"f1",
                FxKind::Compressor,
                {{"ratio", u(4)}},
                NodeRef::track("t2"),
                {{"fxExtra", nullptr}}},
             Fx{"f2", FxKind::Reverb, {}, std::nullopt, {}}};

    t1.automation.volume = {{"v1", 0, i(-6), {}}};
    t1.automation.pan = {{"p1", 960, f(0.5), {{"pointExtra", 1}}}};
    // The path names the ratio parameter of f1, the compressor added above. value() relies on the
    // text being a valid reference.
    t1.automation.lanes[ParamRef::parse("track.fx.f1.ratio").value()] = {{"l1", 480, u(2), {}}};
    t1.automation.extra["autoExtra"] = "x";

    Track t2 = Track::create("t2", "Bass");
    p.tracks = {t1, t2};
    // p.tracks holds copies of t1 and t2, so frames must be derived on p, and a later edit to t1
    // would not reach the snapshot.
    p.rematerialize_all();

    p.sections = {{"s1", "Intro", 0, "#FF0000", {}},
                  {"s2", "Verse", 3840, std::nullopt, {{"sectionExtra", 1}}}};
    p.markers = {{"m1", 1920, "drop", std::nullopt, {}}, {"m2", 7680, "end", "#00FF00", {}}};
    p.master.gain_db = f(-0.5);
    p.master.limiter = {true, f(-0.3), u(100)};
    p.master.fx = {Fx{"mf1", FxKind::Limiter, {{"ceiling", f(-1.0)}}, NodeRef::bus("b1"), {}}};
    p.master.extra["masterExtra"] = 2;
    p.crossfades = {{"c1", "c2", 120, FadeCurve::EqualPower}};
    p.takes = {TakeRecord{"k1",
                          "req-7",
                          "gen.revise",
                          {{"mix", std::string(64, 'a')}, {"vocals", std::string(64, 'b')}},
                          json{{"model", "m-1"}, {"device", "gpu"}},
                          TakeStatus::Promoted,
                          "c1",
                          std::nullopt}};

    // b1 leaves kind and gain_db untouched while g1 sets both. The presence test needs b1 first,
    // since it looks for the missing gain_db in node 0.
    RouteNode b1;
    b1.id = "b1";
    b1.name = "Reverb bus";
    b1.fx = {Fx{"bf1", FxKind::Delay, {{"time", u(250)}}, std::nullopt, {}}};
    RouteNode g1;
    g1.id = "g1";
    g1.kind = NodeKind::Group;
    g1.name = "Group";
    g1.gain_db = i(-6);
    g1.extra["nodeExtra"] = true;
    p.routing.nodes = {b1, g1};
    RouteEdge e1;
    e1.id = "e1";
    e1.from = NodeRef::track("t1");
    e1.to = NodeRef::bus("b1");
    e1.level = f(0.5);
    e1.tap = Tap::Pre;
    // e2 keeps the default level and tap, in contrast to e1, which sets both.
    RouteEdge e2;
    e2.id = "e2";
    e2.from = NodeRef::track("t2");
    e2.to = NodeRef::bus("g1");
    e2.extra["edgeExtra"] = 1;
    p.routing.edges = {e1, e2};
    p.routing.extra["routingExtra"] = "r";
    return p;
}

// A file that cannot be opened yields an empty string, which the golden test reports as missing.
// Binary mode keeps line endings as stored, as a byte comparison needs.
std::string read_model_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The snapshot is compared byte for byte with tests/data/project_snapshot.json.
// To regenerate it on purpose after an intended change of the JSON form, run
// the test with VELKOR_REGEN_GOLDEN=1 and review the diff.
TEST(Project, SnapshotMatchesGoldenFile) {
    const std::string path = std::string(VELKOR_TEST_DATA_DIR) + "/project_snapshot.json";
    const std::string text = project_snapshot(full_project()).dump(2) + "\n";
    if (const char* regen = std::getenv("VELKOR_REGEN_GOLDEN");
        regen && std::string(regen) == "1") {
        // The temporary stream is closed at the end of this statement, so the new text is on disk
        // before the read below. In such a run the comparison checks the file against what was
        // just written.
        std::ofstream(path, std::ios::binary) << text;
    }
    const std::string golden = read_model_file(path);
    ASSERT_FALSE(golden.empty()) << "missing " << path;
    EXPECT_EQ(text, golden);
}

TEST(Project, SnapshotPresenceRules) {
    const json s = project_snapshot(full_project());
    const json& t1 = s["tracks"][0];
    const json& t2 = s["tracks"][1];
    // Absent optional texts are null, never dropped.
    EXPECT_TRUE(s["sections"][1]["color"].is_null());
    EXPECT_TRUE(s["markers"][0]["color"].is_null());
    EXPECT_TRUE(s["takes"][0]["prior_asset"].is_null());
    EXPECT_EQ(s["takes"][0]["promoted_into"], "c1");
    // Left out when empty.
    EXPECT_FALSE(t2.contains("devices"));
    EXPECT_FALSE(t2.contains("fx"));
    EXPECT_FALSE(t1["fx"][1].contains("params"));
    EXPECT_FALSE(t1["fx"][1].contains("sidechain"));
    EXPECT_FALSE(t1["fx"][1].contains("extra"));
    EXPECT_FALSE(t1["clips"][1]["notes"][0].contains("extra"));
    EXPECT_FALSE(t1["clips"][0].contains("kind"));
    EXPECT_FALSE(s["routing"]["nodes"][0].contains("gain_db"));
    // Always written.
    EXPECT_EQ(t2["extra"].dump(), "{}");
    EXPECT_EQ(t2["clips"].dump(), "[]");
    EXPECT_EQ(s["sections"][0]["extra"].dump(), "{}");
    EXPECT_EQ(t1["automation"]["volume"][0]["extra"].dump(), "{}");
    // Shapes survive.
    EXPECT_EQ(t1["clips"][1]["gain_db"].dump(), "0.1");
    EXPECT_EQ(t1["pan"].dump(), "-1");
    EXPECT_EQ(s["bpm_wire"].dump(), "120.5");
    // The tempo map keeps the exact fraction 241/2, so it does not depend on the bpm_wire value
    // set by hand.
    EXPECT_EQ(s["tempo"].dump(), R"({"segments":[{"bpm":{"den":2,"num":241},"start_tick":0}]})");
    EXPECT_EQ(t1["fx"][0]["sidechain"], "track.t2");
}

}  // namespace
}  // namespace velkor::timeline_core
