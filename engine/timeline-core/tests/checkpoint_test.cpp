/*
 * Checks that a project survives the trip to checkpoint text and back, and that odd input is
 * repaired or refused in a fixed way. from_project_json turns a parsed document into a Project,
 * to_project_json combines a Project with a CheckpointJournal into a JSON value, and
 * checkpoint_text renders that value. Golden files pin whole documents, a table checks single
 * members after one read and write, and other tests cover layout, ordering, refusals and the
 * journal block. The journal is handed over separately at each write, so equal text requires
 * passing the same one again.
 */
#include "velkor/timeline_core/checkpoint.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "velkor/timeline_core/json_read.hpp"

namespace velkor::timeline_core {
namespace {

using nlohmann::json;

// The three helpers keep floats, unsigned and signed integers apart, because the file format does:
// a gain of 0.0 is written, an integer 0 is left out. value() throws if from_f64 yields no number.
Num fnum(double v) {
    return Num::from_f64(v).value();
}
Num unum(std::uint64_t v) {
    return Num::from_u64(v);
}
Num inum(std::int64_t v) {
    return Num::from_i64(v);
}

// Uses EXPECT because ASSERT cannot return from a function with a result. On failure the caller
// goes on with a null value instead of dereferencing an empty result.
json parse(std::string_view text) {
    auto v = parse_json(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json();
}

// Binary mode keeps line endings untouched for the byte comparison. A file that cannot be opened
// gives an empty string, which the callers check for.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Only the exact value "1" switches regeneration on; an unset variable or any other text leaves
// the golden files alone.
bool regen() {
    const char* r = std::getenv("VELKOR_REGEN_GOLDEN");
    return r != nullptr && std::string(r) == "1";
}

// Regeneration writes to this same path, so such a run overwrites the golden files in the data
// directory itself.
std::string data_path(const std::string& name) {
    return std::string(VELKOR_TEST_DATA_DIR) + "/" + name;
}

// A project in which every checkpoint member differs from its default.
Project full_checkpoint_project() {
    Project p = Project::create(44100, TempoMap::single(Bpm::from_json_number(fnum(128.5)).value()));
    // Set by hand to the 128.5 that the tempo map was built from, since the file has one bpm
    // member from which both must come back.
    p.bpm_wire = fnum(128.5);
    p.project_id = "01HZZZZZZZZZZZZZZZZZZZZZZZ";
    p.name = "Night drive \u00e9";
    p.key = "F#m";
    p.time_sig = {7, 8};
    p.phase_anchor_ticks = 480;
    // Unknown keys live in extra. Several records below get one too, so that the round trip covers
    // unknown keys at different depths.
    p.extra["futureThing"] = json::parse(R"({"a": [1, 2]})");

    Section s1{"s1", "Intro", 0, "#112233", {}};
    s1.extra["mood"] = "calm";
    // One section has a colour and the other has none, so both the written and the omitted form
    // occur; the markers do the same.
    Section s2{"s2", "Drop", 7680, std::nullopt, {}};
    p.sections = {s1, s2};
    Marker m1{"m1", 960, "cue", std::nullopt, {}};
    m1.extra["pinned"] = true;
    p.markers = {m1, Marker{"m2", 1920, "hit", "#FF0000", {}}};

    Track t1 = Track::create("t1", "Bass");
    t1.color = "#00FF00";
    t1.height_px = 120;
    t1.mute = true;
    t1.solo = true;
    t1.armed = true;
    t1.inputChannel = 3;
    t1.gain = fnum(-3.5);
    // A float zero on purpose, in contrast to the integer zero in the second send.
    t1.pan = fnum(0.0);
    t1.sends = {fnum(0.25), unum(0)};
    t1.eq[2].gain_db = inum(-4);
    t1.automation.volume = {AutoPoint{"v1", 0, fnum(0.5), {}}, AutoPoint{"v2", 960, unum(1), {}}};
    t1.automation.pan = {AutoPoint{"p1", 10, inum(-1), {}}};
    AutoPoint mix{"x1", 100, fnum(0.3), {}};
    mix.extra["curve"] = "hold";
    t1.automation.lanes.emplace(ParamRef::parse("track.fx.f1.mix").value(), AutoLane{mix});
    // A key that does not parse as a parameter path belongs in extra and not in lanes; the reader
    // likewise moves such a key out of "lanes" to the automation object.
    t1.automation.extra["not a path"] = json::array({1});
    Device d{"d1", DeviceKind::Sampler, {{"attack", unum(5)}, {"release", fnum(0.25)}}, {}, {}};
    DeviceZone z1{"z1", std::string(64, 'a'), unum(60), unum(0), unum(59), unum(0), unum(0), {}};
    DeviceZone z2{"z2", std::string(64, 'b'), unum(72), unum(60), unum(127), fnum(-6.0), inum(-1), {}};
    z2.extra["loop"] = true;
    // The zones stand in ascending low pitch, 0 then 60, because the reader sorts them that way
    // and the result is compared with this model.
    d.zones = {z1, z2};
    d.extra["preset"] = "warm";
    t1.devices = {d, Device{"d2", DeviceKind::Synth, {}, {}, {}}};
    // The sidechain refers to t2 by id, so that track can be built further down.
    Fx comp{"f1", FxKind::Compressor, {{"ratio", unum(4)}}, NodeRef::track("t2"), {}};
    comp.extra["bypass"] = false;
    t1.fx = {comp, Fx{"f2", FxKind::Reverb, {}, std::nullopt, {}}};
    t1.extra["lane"] = "x";

    Clip a = Clip::new_catalog("c1", std::string(64, 'c'), 0, 1920, 240);
    a.name = "Bass take";
    a.gain = fnum(-1.5);
    // The same gain is held twice, as the number from the file and as a float. The reader fills
    // both, so both must be set here for the comparison to hold.
    a.gain_db = -1.5f;
    a.muted = true;
    a.fade_in = {120, FadeCurve::Exponential};
    // A fade of length 0 is still a fade: it is written out, unlike one that is absent.
    a.fade_out = {0, FadeCurve::EqualPower};
    a.warp = {WarpMode::Ratio, fnum(0.5)};
    a.phase_anchor_ticks = 30;
    a.offline = true;
    a.extra["colorTag"] = "blue";
    Clip b = Clip::new_catalog("c2", std::string(64, 'd'), 3840, 960, 0);
    // The ratio has to be 1 because a conform warp is written without it; another value would be
    // lost in the file and the project read back would differ.
    b.warp = {WarpMode::Conform, unum(1)};
    t1.clips = {a, b};

    Track t2 = Track::create("t2", "Keys");
    Clip midi = Clip::new_midi("c3", 960, 3840);
    Note n1{"n1", 0, 480, 64, fnum(90.5), {}};
    n1.extra["expr"] = json::object({{"mpe", 1}});
    midi.notes = {n1, Note{"n2", 0, 240, 60, unum(100), {}}, Note{"n3", 480, 480, 67, unum(1), {}}};
    // Puts the notes in the model's order before the comparison. n1 and n2 both start at 0 and
    // differ in pitch, 64 against 60, so the start alone does not order them.
    sort_notes(midi.notes);
    t2.clips = {midi};
    p.tracks = {t1, t2};

    p.master.gain_db = fnum(-0.5);
    // The three values differ from the defaults false, -1 and 50, which would otherwise be left
    // out together with an unchanged master.
    p.master.limiter = {true, fnum(-0.3), unum(80)};
    p.master.fx = {Fx{"mf1", FxKind::Limiter, {{"ceiling", inum(-1)}}, std::nullopt, {}}};
    p.master.extra["meter"] = "lufs";

    p.crossfades = {Crossfade{"c1", "c2", 240, FadeCurve::Logarithmic}};
    TakeRecord take;
    take.take_id = "k1";
    take.request_id = "r1";
    take.source_command = "gen.revise";
    take.asset_hashes = {{"mix", std::string(64, 'e')}};
    take.engine_identity = json::parse(R"({"model": "m", "seed": 7})");
    take.status = TakeStatus::Promoted;
    take.promoted_into = "c1";
    // The second take is entirely default, which covers a record whose optional members are
    // absent.
    p.takes = {take, TakeRecord{}};

    RouteNode bus{
        "fx1", NodeKind::Group, "Drums", fnum(-2.0), {Fx{"bf", FxKind::Delay, {}, std::nullopt, {}}},
        {}};
    bus.extra["collapsed"] = true;
    p.routing.nodes = {bus, RouteNode{"fx2", NodeKind::Bus, "Verb", unum(0), {}, {}}};
    RouteEdge e1{"e1", NodeRef::track("t1"), NodeRef::bus("fx1"), fnum(0.75), Tap::Pre, {}};
    e1.extra["note"] = "x";
    // The edges form a chain from t1 through fx1 to the master. A group node such as fx1 is
    // addressed with NodeRef::bus, just like a plain bus.
    p.routing.edges = {
        e1, RouteEdge{"e2", NodeRef::bus("fx1"), NodeRef::master(), unum(1), Tap::Post, {}}};
    p.routing.extra["layout"] = json::object({{"zoom", 2}});

    // Both calls follow the last change to the project, since they act on what it holds by then. A
    // project that has been read back has its start frames worked out from ticks and its sections
    // and markers sorted, and this one must equal it.
    p.rematerialize_all();
    p.sort_sections_markers();
    return p;
}

// A position after 12 entries, with an id and a hash unlike the default journal, whose tip is the
// genesis hash and whose id is null.
CheckpointJournal full_journal() {
    return CheckpointJournal{12, "01HENTRY000000000000000000", std::string(64, 'f')};
}

// Golden files are compared byte for byte. To regenerate them on purpose
// after an intended change of the format, run the tests with
// VELKOR_REGEN_GOLDEN=1 and review the diff.
void expect_golden(const std::string& name, const std::string& text) {
    const std::string path = data_path(name);
    // The temporary stream is closed at the end of this statement, so the read below sees the
    // complete file. In a regenerating run the comparison is therefore made against the text just
    // written and cannot reveal a change.
    if (regen()) std::ofstream(path, std::ios::binary) << text;
    const std::string golden = read_file(path);
    // ASSERT leaves this helper only; the calling test continues after a missing file.
    ASSERT_FALSE(golden.empty()) << "missing " << path;
    EXPECT_EQ(text, golden) << name;
}

// Without a second argument the text carries the empty journal. A failed rendering is recorded and
// gives an empty string.
std::string text_of(const Project& p, const CheckpointJournal& j = {}) {
    auto t = checkpoint_text(to_project_json(p, j));
    EXPECT_TRUE(t.has_value());
    return t ? *t : std::string();
}

// Works in two directions: model to text against the golden file, then golden file to model and
// back to text.
TEST(Checkpoint, FullProjectMatchesGoldenAndReadsBackEqual) {
    const Project p = full_checkpoint_project();
    const std::string text = text_of(p, full_journal());
    expect_golden("checkpoint_full.json", text);

    // Reads the file from disk and not the string above, so the stored document itself is shown to
    // be readable.
    auto back = from_project_json(parse(read_file(data_path("checkpoint_full.json"))));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, p);
    // The journal is not part of the Project, so it has to be supplied again to get the same
    // bytes.
    EXPECT_EQ(text_of(*back, full_journal()), text);
}

// A hand-written file with unknown keys, mistyped members and records to
// drop: reading repairs it, and the repaired form is stable from then on.
TEST(Checkpoint, RepairedFileMatchesGoldenAndIsStable) {
    // The input file is checked for content first, so a missing file is not mistaken for a
    // document that fails to parse.
    const std::string in = read_file(data_path("checkpoint_repairs_in.json"));
    ASSERT_FALSE(in.empty());
    auto p = from_project_json(parse(in));
    ASSERT_TRUE(p.has_value()) << p.error().message();
    const std::string out = text_of(*p);
    expect_golden("checkpoint_repairs_out.json", out);

    // A second pass over the repaired text must change nothing, which shows that one read and
    // write is enough to settle the document.
    auto again = from_project_json(parse(out));
    ASSERT_TRUE(again.has_value());
    // The model may differ in what the file does not carry (a lane without
    // points, the ratio of a conform warp); the text may not.
    EXPECT_EQ(text_of(*again), out);
}

TEST(Checkpoint, DocumentLayout) {
    // Pins the rendering of a new project: keys in alphabetical order, two spaces of indent and no
    // newline at the end. Empty clips and tracks are still written, whereas sections, markers and
    // other empty parts are left out. With no journal entries tipHash equals genesisHash and tipId
    // is null.
    const std::string text = text_of(Project::create(48000, TempoMap::single(120, 1).value()));
    EXPECT_EQ(text,
              "{\n"
              "  \"clips\": [],\n"
              "  \"formatVersion\": 1,\n"
              "  \"journal\": {\n"
              "    \"entryCount\": 0,\n"
              "    \"genesisHash\": \"" +
                  std::string(kGenesisHash) +
                  "\",\n"
                  "    \"tipHash\": \"" +
                  std::string(kGenesisHash) +
                  "\",\n"
                  "    \"tipId\": null\n"
                  "  },\n"
                  "  \"name\": \"Untitled\",\n"
                  "  \"ppq\": 960,\n"
                  "  \"projectId\": \"00000000000000000000000000\",\n"
                  "  \"sampleRateHz\": 48000,\n"
                  "  \"tempo\": {\n"
                  "    \"bpm\": 120\n"
                  "  },\n"
                  "  \"timeSig\": {\n"
                  "    \"denominator\": 4,\n"
                  "    \"numerator\": 4\n"
                  "  },\n"
                  "  \"tracks\": []\n"
                  "}");
}

TEST(Checkpoint, TextRefusesInvalidUtf8) {
    Project p = Project::create(48000, TempoMap::single(120, 1).value());
    // The byte 0xFF cannot occur in UTF-8. The JSON library throws by default when it renders such
    // a string, so this test needs the failure to arrive as an Io error value.
    p.name = "bad \xff";
    auto t = checkpoint_text(to_project_json(p, {}));
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().kind(), CommandErrorKind::Io);
}

// Each case reads `in`, writes the project back and checks one member of
// the written value (a JSON pointer) against `want` ("<absent>" when the
// member must not be written).
struct RoundCase {
    const char* name;
    const char* in;
    // The pointer may lead to one member or a whole object; naming the object also proves that
    // nothing else was written in it.
    const char* pointer;
    // Compact JSON text with sorted keys, so a string needs its own quotes, as in "a" with the
    // quotes included.
    const char* want;
};

// Number kinds matter: an eq frequency of 80 is the default and is omitted, 80.0 is written. One
// changed band writes out four. A sample rate of 4294967297 is 2^32 + 1, which would wrap to 1 in
// 32 bits; it becomes 48000. In the reserved lane row, volume has a at 9 and the lane has b at 3
// and another a: the existing a wins, b is added, and sorting gives b, a. Pitch 200 is limited to
// 127, and a note that is not an object becomes a default note.
const RoundCase kRoundCases[] = {
    {"format version ignored", R"({"formatVersion": 7})", "/formatVersion", "1"},
    {"ppq rewritten", R"({"ppq": 480})", "/ppq", "960"},
    {"default sample rate", R"({"formatVersion": 7})", "/sampleRateHz", "48000"},
    {"float sample rate", R"({"sampleRateHz": 44100.0})", "/sampleRateHz", "48000"},
    {"zero sample rate", R"({"sampleRateHz": 0})", "/sampleRateHz", "48000"},
    {"huge sample rate", R"({"sampleRateHz": 4294967297})", "/sampleRateHz", "48000"},
    {"absurd sample rate", R"({"sampleRateHz": 4000000})", "/sampleRateHz", "48000"},
    {"kept sample rate", R"({"sampleRateHz": 96000})", "/sampleRateHz", "96000"},
    {"float tempo kept", R"({"tempo": {"bpm": 120.0}})", "/tempo/bpm", "120.0"},
    {"tempo extra dropped", R"({"tempo": {"bpm": 90, "x": 1}})", "/tempo", R"({"bpm":90})"},
    {"root unknown kept", R"({"futureThing": {"a": [1, 2]}})", "/futureThing", R"({"a":[1,2]})"},
    {"time sig extra dropped", R"({"timeSig": {"numerator": 3, "x": 1}})", "/timeSig",
     R"({"denominator":4,"numerator":3})"},
    {"empty key omitted", R"({"key": ""})", "/key", "<absent>"},
    {"section extra kept", R"({"sections": [{"sectionId": "s", "z": [1]}]})", "/sections/0",
     R"({"name":"","sectionId":"s","startTicks":0,"z":[1]})"},
    {"marker extra kept", R"({"markers": [{"markerId": "m", "z": 2, "color": "#000000"}]})",
     "/markers/0", R"({"color":"#000000","label":"","markerId":"m","positionTicks":0,"z":2})"},
    {"track defaults omitted", R"({"tracks": [{"trackId": "t"}]})", "/tracks/0",
     R"({"index":0,"name":"","trackId":"t"})"},
    {"track extra kept, sends extra dropped",
     R"({"tracks": [{"trackId": "t", "q": 1, "sends": {"a": 0, "b": 0.5, "c": 1}}]})", "/tracks/0",
     R"({"index":0,"name":"","q":1,"sends":{"b":0.5},"trackId":"t"})"},
    {"float zero gain kept", R"({"tracks": [{"trackId": "t", "gainDb": 0.0}]})", "/tracks/0/gainDb",
     "0.0"},
    {"integer zero gain omitted", R"({"tracks": [{"trackId": "t", "gainDb": 0}]})",
     "/tracks/0/gainDb", "<absent>"},
    {"mistyped track members default",
     R"({"tracks": [{"trackId": "t", "muted": "yes", "heightPx": -3, "color": 5}]})", "/tracks/0",
     R"({"index":0,"name":"","trackId":"t"})"},
    {"eq first band", R"({"tracks": [{"trackId": "t", "eq": [{"freqHz": 100}]}]})", "/tracks/0/eq",
     R"([{"freqHz":100,"gainDb":0,"q":1},{"freqHz":250,"gainDb":0,"q":1},{"freqHz":2500,"gainDb":0,"q":1},{"freqHz":8000,"gainDb":0,"q":1}])"},
    {"eq float differs", R"({"tracks": [{"trackId": "t", "eq": [{"freqHz": 80.0}]}]})",
     "/tracks/0/eq/0/freqHz", "80.0"},
    {"eq default omitted", R"({"tracks": [{"trackId": "t", "eq": [{"freqHz": 80, "x": 1}]}]})",
     "/tracks/0/eq", "<absent>"},
    {"engineEq read when eq absent", R"({"tracks": [{"trackId": "t", "engineEq": [{"q": 2}]}]})",
     "/tracks/0/eq/0/q", "2"},
    {"engineEq ignored beside eq",
     R"({"tracks": [{"trackId": "t", "eq": [{"q": 3}], "engineEq": [{"q": 2}]}]})",
     "/tracks/0/eq/0/q", "3"},
    {"eq fifth band ignored", R"({"tracks": [{"trackId": "t", "eq": [1, 2, 3, 4, {"q": 9}]}]})",
     "/tracks/0/eq", "<absent>"},
    {"organ device dropped",
     R"({"tracks": [{"trackId": "t", "devices": [{"deviceId": "d1", "kind": "organ"}, 3]}]})",
     "/tracks/0/devices", "<absent>"},
    {"device params numbers only",
     R"({"tracks": [{"trackId": "t", "devices": [{"deviceId": "d1", "kind": "sampler", "params": {"attack": 5, "mode": "x"}}]}]})",
     "/tracks/0/devices/0", R"({"deviceId":"d1","kind":"sampler","params":{"attack":5}})"},
    {"zone defaults",
     R"({"tracks": [{"trackId": "t", "devices": [{"kind": "drum", "zones": [{"sourceId": "s"}, {"sourceId": ""}, {"zoneId": "z"}]}]}]})",
     "/tracks/0/devices/0/zones",
     R"([{"hiPitch":127,"loPitch":0,"rootPitch":60,"sourceId":"s","zoneId":""}])"},
    {"zones sorted by low pitch",
     R"({"tracks": [{"trackId": "t", "devices": [{"kind": "drum", "zones": [{"zoneId": "b", "sourceId": "s", "loPitch": 64}, {"zoneId": "a", "sourceId": "s", "loPitch": 10}]}]}]})",
     "/tracks/0/devices/0/zones/0/zoneId", R"("a")"},
    {"phaser dropped, sidechain refused",
     R"({"tracks": [{"trackId": "t", "fx": [{"kind": "phaser"}, {"fxId": "g", "kind": "gate", "sidechain": "track."}]}]})",
     "/tracks/0/fx", R"([{"fxId":"g","kind":"gate"}])"},
    {"sidechain kept",
     R"({"tracks": [{"trackId": "t", "fx": [{"kind": "gate", "sidechain": "bus.b-1"}]}]})",
     "/tracks/0/fx/0/sidechain", R"("bus.b-1")"},
    {"lane with path stays",
     R"({"tracks": [{"trackId": "t", "automation": {"lanes": {"track.fx.f1.mix": [{"pointId": "p"}]}}}]})",
     "/tracks/0/automation",
     R"({"lanes":{"track.fx.f1.mix":[{"pointId":"p","positionTicks":0,"value":0}]}})"},
    {"lane without path goes to the top",
     R"({"tracks": [{"trackId": "t", "automation": {"lanes": {"not a path": {"raw": 1}}}}]})",
     "/tracks/0/automation", R"({"not a path":{"raw":1}})"},
    {"reserved lane folded into volume",
     R"({"tracks": [{"trackId": "t", "automation": {"volume": [{"pointId": "a", "positionTicks": 9}], "lanes": {"track.volume": [{"pointId": "b", "positionTicks": 3}, {"pointId": "a"}]}}}]})",
     "/tracks/0/automation",
     R"({"volume":[{"pointId":"b","positionTicks":3,"value":0},{"pointId":"a","positionTicks":9,"value":0}]})"},
    {"empty lane not written",
     R"({"tracks": [{"trackId": "t", "automation": {"lanes": {"track.pan.x": []}}}]})",
     "/tracks/0/automation", "<absent>"},
    {"points never dropped", R"({"tracks": [{"trackId": "t", "automation": {"pan": [7, {}]}}]})",
     "/tracks/0/automation/pan",
     R"([{"pointId":"","positionTicks":0,"value":0},{"pointId":"","positionTicks":0,"value":0}])"},
    {"automation extra kept", R"({"tracks": [{"trackId": "t", "automation": {"mode": "latch"}}]})",
     "/tracks/0/automation", R"({"mode":"latch"})"},
    {"clip name omitted when id",
     R"({"tracks": [{"trackId": "t"}], "clips": [{"clipId": "c", "name": "c", "trackId": "t"}]})",
     "/clips/0", R"({"assetHash":"","clipId":"c","lengthTicks":1,"startTicks":0,"trackId":"t"})"},
    {"clip extra kept, fade extra dropped",
     R"({"tracks": [{"trackId": "t"}], "clips": [{"clipId": "c", "trackId": "t", "y": 1, "fadeIn": {"lengthTicks": 480, "z": 1}}]})",
     "/clips/0",
     R"({"assetHash":"","clipId":"c","fadeIn":{"lengthTicks":480,"shape":"equalPower"},"lengthTicks":1,"startTicks":0,"trackId":"t","y":1})"},
    {"fade not an object",
     R"({"tracks": [{"trackId": "t"}], "clips": [{"clipId": "c", "trackId": "t", "fadeOut": 5}]})",
     "/clips/0/fadeOut", R"({"lengthTicks":0,"shape":"equalPower"})"},
    {"warp mode exact",
     R"({"tracks": [{"trackId": "t"}], "clips": [{"clipId": "c", "trackId": "t", "warp": {"mode": "Conform"}}]})",
     "/clips/0/warp", "<absent>"},
    {"warp conform",
     R"({"tracks": [{"trackId": "t"}], "clips": [{"clipId": "c", "trackId": "t", "warp": {"mode": "conform", "stretchRatio": 2}}]})",
     "/clips/0/warp", R"({"mode":"conform"})"},
    {"midi clip",
     R"({"tracks": [{"trackId": "t"}], "clips": [{"clipId": "c", "trackId": "t", "kind": "midi", "assetHash": "h", "notes": [42, {"pitch": 200, "noteId": "n", "v": 1}]}]})",
     "/clips/0",
     R"({"clipId":"c","kind":"midi","lengthTicks":1,"notes":[{"lengthTicks":1,"noteId":"","pitch":60,"startTicks":0,"velocity":100},{"lengthTicks":1,"noteId":"n","pitch":127,"startTicks":0,"v":1,"velocity":100}],"startTicks":0,"trackId":"t"})"},
    {"master limiter members", R"({"masterBus": {"limiter": {"enabled": true}}})", "/masterBus",
     R"({"limiter":{"ceilingDb":-1,"enabled":true,"releaseMs":50}})"},
    {"default master omitted", R"({"masterBus": {"gainDb": 0, "limiter": {}}})", "/masterBus",
     "<absent>"},
    {"float ceiling differs", R"({"masterBus": {"limiter": {"ceilingDb": -1.0}}})",
     "/masterBus/limiter/ceilingDb", "-1.0"},
    {"master extra kept", R"({"masterBus": {"w": 1, "fx": [{"kind": "eq"}, {"kind": "x"}]}})",
     "/masterBus",
     R"({"fx":[{"fxId":"","kind":"eq"}],"limiter":{"ceilingDb":-1,"enabled":false,"releaseMs":50},"w":1})"},
    {"crossfade not object", R"({"engineCrossfades": ["x", {"shape": "linear", "q": 1}]})",
     "/engineCrossfades",
     R"([{"clipIdA":"","clipIdB":"","lengthTicks":0,"shape":"equalPower"},{"clipIdA":"","clipIdB":"","lengthTicks":0,"shape":"linear"}])"},
    {"take not object", R"({"engineTakes": ["x"]})", "/engineTakes/0",
     R"({"assetHashes":{},"engineIdentity":null,"requestId":"","sourceCommand":"","status":"candidate","takeId":""})"},
    {"take status case",
     R"({"engineTakes": [{"status": "Promoted", "assetHashes": {"a": "h", "b": 1}, "promotedInto": 3, "priorAsset": "p", "x": 1}]})",
     "/engineTakes/0",
     R"({"assetHashes":{"a":"h"},"engineIdentity":null,"priorAsset":"p","requestId":"","sourceCommand":"","status":"candidate","takeId":""})"},
    {"routing edges",
     R"({"engineRouting": {"edges": [{"edgeId": "e1", "from": "master", "to": "bus.fx1"}, {"edgeId": "e2", "from": "master", "to": "nowhere"}, {"from": "master", "to": "master"}]}})",
     "/engineRouting",
     R"({"edges":[{"edgeId":"e1","from":"master","level":1,"tap":"post","to":"bus.fx1"}]})"},
    {"routing nodes",
     R"({"engineRouting": {"nodes": [{"nodeId": "b1", "kind": "Group", "k": 1}, {"name": "x"}, 5], "v": 2}})",
     "/engineRouting", R"({"nodes":[{"k":1,"kind":"bus","name":"b1","nodeId":"b1"}],"v":2})"},
    {"empty routing omitted", R"({"engineRouting": {"nodes": [{"name": "x"}]}})", "/engineRouting",
     "<absent>"},
    {"phase anchor", R"({"phaseAnchorTicks": 5})", "/phaseAnchorTicks", "5"},
    {"journal block not kept", R"({"journal": {"entryCount": 9, "x": 1}})", "/journal/entryCount",
     "0"},
};

TEST(Checkpoint, ReadThenWriteCases) {
    for (const auto& c : kRoundCases) {
        // Adds the row's name to a failure message, since the rows share the same assertions.
        SCOPED_TRACE(c.name);
        auto p = from_project_json(parse(c.in));
        // A refused row ends the whole test, so the rows after it do not run.
        ASSERT_TRUE(p.has_value()) << p.error().message();
        const json out = to_project_json(*p, {});
        const json::json_pointer ptr(c.pointer);
        // Absence is checked on its own because reading a missing member through at() would throw.
        // It passes too if a parent object is missing.
        if (std::string(c.want) == "<absent>") {
            EXPECT_FALSE(out.contains(ptr)) << out.dump();
            continue;
        }
        ASSERT_TRUE(out.contains(ptr)) << out.dump();
        // Compares text and not JSON values, because the library treats 120 and 120.0 as equal and
        // the difference must be kept.
        EXPECT_EQ(out.at(ptr).dump(), c.want);
    }
}

// Indexes 2, 0, 1, none and -1 give b, d, e, c, a. A missing or negative index counts as 0, and
// tracks with equal indexes stay in file order; if -1 were kept, e would come first.
TEST(Checkpoint, TrackOrderFollowsIndexStably) {
    auto p = from_project_json(parse(R"({"tracks": [
        {"trackId": "a", "index": 2}, {"trackId": "b", "index": 0}, {"trackId": "c", "index": 1},
        {"trackId": "d"}, {"trackId": "e", "index": -1}]})"));
    ASSERT_TRUE(p.has_value());
    std::vector<std::string> ids = p->track_ids();
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "e", "c", "a"}));
    const json out = to_project_json(*p, {});
    // The written index is the position after sorting, so track a goes from 2 to 4.
    EXPECT_EQ(out["tracks"][4]["index"], 4);
}

// Two tracks share the id t. Clips are attached after the tracks are sorted, so they go to the one
// with index 0, although it comes second in the file.
TEST(Checkpoint, ClipsJoinTheFirstTrackAndAreOrderedByStart) {
    auto p = from_project_json(parse(R"({
        "tempo": {"bpm": 60}, "sampleRateHz": 48000,
        "tracks": [{"trackId": "t", "index": 1, "name": "second"}, {"trackId": "t", "index": 0, "name": "first"}],
        "clips": [{"clipId": "late", "trackId": "t", "startTicks": 1920},
                  {"clipId": "early", "trackId": "t", "startTicks": 960, "gainDb": -2.5}]})"));
    ASSERT_TRUE(p.has_value());
    ASSERT_EQ(p->tracks.size(), 2u);
    EXPECT_EQ(p->tracks[0].name, "first");
    ASSERT_EQ(p->tracks[0].clips.size(), 2u);
    EXPECT_TRUE(p->tracks[1].clips.empty());
    // The clip starting at 960 comes before the one at 1920, the reverse of the file.
    const Clip& early = p->tracks[0].clips[0];
    EXPECT_EQ(early.id, "early");
    // The file gives no name, so the id stands in for it; on writing, a name equal to the id is
    // left out again.
    EXPECT_EQ(early.name, "early");
    EXPECT_EQ(early.start_frame, 48000u);  // one beat at 60 BPM
    EXPECT_FLOAT_EQ(early.gain_db, -2.5f);
}

// Equal positions are ordered by id: b and a both start at 10 and come out as a, b. Section c has
// no start, counts as 0 and goes first.
TEST(Checkpoint, SectionsAndMarkersAreSorted) {
    auto p = from_project_json(parse(R"({
        "sections": [{"sectionId": "b", "startTicks": 10}, {"sectionId": "a", "startTicks": 10}, {"sectionId": "c"}],
        "markers": [{"markerId": "m2", "positionTicks": 5}, {"markerId": "m1", "positionTicks": 5}]})"));
    ASSERT_TRUE(p.has_value());
    ASSERT_EQ(p->sections.size(), 3u);
    EXPECT_EQ(p->sections[0].id, "c");
    EXPECT_EQ(p->sections[1].id, "a");
    EXPECT_EQ(p->markers[0].id, "m1");
}

// Lists what makes reading fail instead of being repaired. A section, marker, track or clip that
// is not an object refuses the document, while a bad device, note or take is dropped or replaced
// by defaults. A clip whose track does not exist is refused, and so is a tempo of 0 or 1000.5,
// under a different error kind.
TEST(Checkpoint, RefusedDocuments) {
    struct Case {
        const char* in;
        CommandErrorKind kind;
        const char* payload;  // empty: only the kind is checked
    };
    const Case cases[] = {
        {"[]", CommandErrorKind::Io, "project.json is not an object"},
        {"3", CommandErrorKind::Io, "project.json is not an object"},
        {R"({"sections": [1]})", CommandErrorKind::Io, "section not object"},
        {R"({"markers": [null]})", CommandErrorKind::Io, "marker not object"},
        {R"({"tracks": ["t"]})", CommandErrorKind::Io, "track not object"},
        {R"({"tracks": [{"trackId": "t"}], "clips": [[]]})", CommandErrorKind::Io,
         "clip not object"},
        {R"({"clips": [{"clipId": "c", "trackId": "t9"}]})", CommandErrorKind::Io,
         "clip references unknown track t9"},
        {R"({"tempo": {"bpm": 0}})", CommandErrorKind::InvalidParams, ""},
        {R"({"tempo": {"bpm": 1000.5}})", CommandErrorKind::InvalidParams, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto p = from_project_json(parse(c.in));
        // Reached only with a refused document, the state that error() below requires.
        ASSERT_FALSE(p.has_value());
        EXPECT_EQ(p.error().kind(), c.kind);
        // Tests for an empty payload, so the tempo rows compare the kind and leave the wording
        // open.
        if (*c.payload != '\0') {
            EXPECT_EQ(p.error().payload(), c.payload);
        }
    }
    // message() puts the kind in front of the payload, separated by ": ".
    auto io = from_project_json(parse("[]"));
    EXPECT_EQ(io.error().message(), "io: project.json is not an object");
}

TEST(Checkpoint, JournalBlockNamesThePosition) {
    // The journal supplies the count, the tip id and the tip hash; genesisHash comes from the
    // constant and does not depend on it.
    const json out = to_project_json(Project::create(48000, TempoMap()), full_journal());
    EXPECT_EQ(out["journal"].dump(), R"({"entryCount":12,"genesisHash":")" +
                                         std::string(kGenesisHash) + R"(","tipHash":")" +
                                         std::string(64, 'f') +
                                         R"(","tipId":"01HENTRY000000000000000000"})");
}

// Puts keys into extra that collide with members the writer produces itself, at project, track and
// automation level. The real member must win, or a kept key could replace an id or a lane in the
// file.
TEST(Checkpoint, OwnMembersWinOverKeptKeys) {
    Project p = Project::create(48000, TempoMap());
    p.extra["name"] = "shadow";
    // A key that collides with nothing, to show that extras are still written beside the refused
    // ones.
    p.extra["zzz"] = 1;
    Track t = Track::create("t", "T");
    t.extra["trackId"] = "shadow";
    t.automation.extra["volume"] = "shadow";
    // The lane gets a point so that there is a real volume array to set against the colliding
    // string.
    t.automation.volume = {AutoPoint{"v", 0, unum(1), {}}};
    p.tracks = {t};
    const json out = to_project_json(p, {});
    EXPECT_EQ(out["name"], "Untitled");
    EXPECT_EQ(out["zzz"], 1);
    EXPECT_EQ(out["tracks"][0]["trackId"], "t");
    EXPECT_TRUE(out["tracks"][0]["automation"]["volume"].is_array());
}

}  // namespace
}  // namespace velkor::timeline_core
