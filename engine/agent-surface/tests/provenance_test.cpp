/*
 * Checks how a clip is traced to its origin and how that origin ends up in the export manifest.
 * The earlier tests build take records and journal entries by hand, index them with
 * OriginIndex::build and pass clips to classify_clip: a clip whose hash is in the index takes its
 * origin from that asset, and otherwise its id is looked up among the journal entries. The later
 * tests feed ticks to a Composition or a whole project to build_manifest, then check the wording,
 * the exact bytes and the file on disk.
 */
#include "velkor/agent_surface/host/provenance.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "read_fixtures.hpp"
#include "velkor/agent_surface/json_text.hpp"

namespace {

using namespace velkor::agent_surface;
namespace tc = velkor::timeline_core;
using nlohmann::json;
using test::audio_clip;
using test::entry;
using test::midi_clip;

// Three distinct hashes of 64 characters. kHashC is never listed in a take or a landing, so a clip
// that carries it has no asset origin.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');
const std::string kHashC(64, 'c');

// The hash is filed under "mix". Without an identity argument, engine_identity is a null JSON
// value rather than an empty object.
tc::TakeRecord provenance_take(std::string take_id, std::string request_id, std::string source,
                    std::string hash, json identity = json()) {
    tc::TakeRecord t;
    t.take_id = std::move(take_id);
    t.request_id = std::move(request_id);
    t.source_command = std::move(source);
    t.asset_hashes["mix"] = std::move(hash);
    t.engine_identity = std::move(identity);
    return t;
}

// kHashA is named by both a take and a landing entry, and the take must win: its command, request
// id and engine replace those of the landing. kHashB appears only in the landing, so that entry is
// its source.
TEST(Provenance, TakeRecordBeatsLandingEntry) {
    std::vector<tc::TakeRecord> takes{
        provenance_take("tk1", "req1", "gen.revise", kHashA, json{{"model", "m-take"}, {"steps", 8}})};
    std::vector<tc::Envelope> entries{
        entry("gen.landed", json{{"assetHashes", {{"mix", kHashA}, {"vox", kHashB}}},
                                 {"sourceCommand", "gen.cover"},
                                 {"requestId", "req9"},
                                 {"engineIdentity", {{"model", "m-land"}}}}),
        entry("gen.song", json{{"requestId", "req1"},
                               {"request", {{"caption", "warm pads"}}},
                               {"caption", "not this one"}})};
    const auto index = OriginIndex::build(takes, entries);

    auto a = classify_clip(audio_clip("c1", kHashA), index);
    EXPECT_EQ(a.origin, OriginClass::Generated);
    // The prompt is found through the request id: tk1 carries req1, and so does the gen.song
    // entry. The caption inside "request" is preferred to the one beside it.
    EXPECT_EQ(a.lineage, (json{{"sourceCommand", "gen.revise"},
                               {"requestId", "req1"},
                               {"takeId", "tk1"},
                               {"prompt", "warm pads"},
                               {"engine", {{"model", "m-take"}, {"steps", 8}}}}));

    auto b = classify_clip(audio_clip("c2", kHashB), index);
    EXPECT_EQ(b.lineage["sourceCommand"], "gen.cover");
    EXPECT_EQ(b.lineage["engine"], (json{{"model", "m-land"}}));
}

// A landing that names no command or request falls back to "gen.song" and an empty request id.
// Engine fields of the wrong type are dropped one by one, not as a group: a numeric model,
// fractional steps and a seed of 2^64 - 1, which is beyond a signed 64-bit integer, all go, while
// the device stays.
TEST(Provenance, LandingDefaultsAndEngineFieldTypes) {
    std::vector<tc::Envelope> entries{
        entry("gen.landed", json{{"assetHashes", {{"mix", kHashA}, {"bad", 7}}},
                                 {"engineIdentity",
                                  {{"model", 3},
                                   {"steps", 1.5},
                                   {"seed", 18446744073709551615ull},
                                   {"device", "cpu"}}}})};
    const auto index = OriginIndex::build({}, entries);
    // The "bad" entry holds a number instead of a hash string, so it is skipped without losing the
    // valid one beside it.
    EXPECT_EQ(index.assets.size(), 1u);
    auto a = classify_clip(audio_clip("c1", kHashA), index);
    EXPECT_EQ(a.origin, OriginClass::Generated);
    EXPECT_EQ(
        a.lineage,
        (json{{"sourceCommand", "gen.song"}, {"requestId", ""}, {"engine", {{"device", "cpu"}}}}));
}

// A source declared in the request entry overrides the Generated origin of a gen.song take and is
// reported in lower case. The recorded take shares the request id reqI, yet it stays Recorded and
// gets no declaredSource.
TEST(Provenance, DeclaredSourceAndRecordedTakes) {
    std::vector<tc::TakeRecord> takes{provenance_take("tk1", "reqI", "gen.song", kHashA),
                                      provenance_take("tk2", "reqI", "record.start", kHashB)};
    std::vector<tc::Envelope> entries{
        entry("gen.song", json{{"requestId", "reqI"}, {"source", "Imported"}})};
    const auto index = OriginIndex::build(takes, entries);
    auto a = classify_clip(audio_clip("c1", kHashA), index);
    EXPECT_EQ(a.origin, OriginClass::Imported);
    EXPECT_EQ(a.lineage["declaredSource"], "imported");
    auto b = classify_clip(audio_clip("c2", kHashB), index);
    EXPECT_EQ(b.origin, OriginClass::Recorded);
    EXPECT_FALSE(b.lineage.contains("declaredSource"));
}

// With no asset to go by, the entries that mention the clip id decide, and the actor name matters
// as much as the command: the same clip.place gives "import.audio" for the actor "import" and
// "clip.place" for "app". The entry named plain "record" must not count as a capture, so "nope"
// falls back to the imported default.
TEST(Provenance, ClipRulesWithoutAssetOrigin) {
    std::vector<tc::Envelope> entries{
        entry("clip.place", json{{"clipId", "imp"}}, "import"),
        entry("clip.place", json{{"clipId", "plain"}}, "app"),
        entry("record.stop", json{{"clipId", "rec"}, {"newClipId", "rec2"}}),
        entry("record", json{{"clipId", "nope"}}),
        entry("clip.placeMidi", json{{"clipId", "played"}}, "record"),
        entry("clip.split", json{{"clipId", "played"}, {"newClipId", "half"}}),
        entry("note.add", json{{"clipId", "mixed"}}, "record"),
        entry("note.add", json{{"clipId", "mixed"}}, "app"),
        entry("note.add", json{{"clipId", "hand"}}, "app"),
    };
    const auto index = OriginIndex::build({}, entries);
    struct Case {
        tc::Clip clip;
        OriginClass origin;
        json lineage;
    };
    // "rec2" is known only as the newClipId of record.stop, and "half" only as the result of a
    // split, so it inherits the played origin of its parent. One note from the "record" actor is
    // enough to make "mixed" Recorded; the hand-written note only lengthens its text.
    const std::vector<Case> cases{
        {audio_clip("imp", kHashC), OriginClass::Imported, {{"sourceCommand", "import.audio"}}},
        {audio_clip("plain", kHashC), OriginClass::Imported, {{"sourceCommand", "clip.place"}}},
        {audio_clip("rec2", kHashC),
         OriginClass::Recorded,
         {{"sourceCommand", "record"}, {"note", "captured from an audio input"}}},
        {audio_clip("nope", kHashC), OriginClass::Imported, {{"sourceCommand", "clip.place"}}},
        {midi_clip("half"),
         OriginClass::Recorded,
         {{"sourceCommand", "record.midi"}, {"note", "played on a MIDI input"}}},
        {midi_clip("mixed"),
         OriginClass::Recorded,
         {{"sourceCommand", "record.midi"},
          {"note",
           "played on a MIDI input; some notes in this clip were also written in the piano roll"}}},
        {midi_clip("hand"),
         OriginClass::Authored,
         {{"sourceCommand", "clip.placeMidi"}, {"note", "notes written in the piano roll"}}},
    };
    for (const auto& c : cases) {
        auto got = classify_clip(c.clip, index);
        EXPECT_EQ(got.origin, c.origin) << c.clip.id;
        EXPECT_EQ(got.lineage, c.lineage) << c.clip.id;
    }
}

// p0 is the only clip here that was played in, so a descendant is Recorded only if the walk
// reaches it. From p63 that takes 63 steps and succeeds; from p64 it would take 64, so the walk
// gives up and the clip counts as Authored.
TEST(Provenance, ParentChainStopsOnCyclesAndAtDepth) {
    std::vector<tc::Envelope> entries{entry("clip.placeMidi", json{{"clipId", "p0"}}, "record")};
    // A chain of 64 parents: p64 -> p63 -> ... -> p0; only 63 are followed.
    for (int i = 1; i <= 64; ++i) {
        entries.push_back(entry("clip.duplicate", json{{"clipId", "p" + std::to_string(i - 1)},
                                                       {"newClipId", "p" + std::to_string(i)}}));
    }
    // x and y name each other as parent. The lookup must end instead of circling between them, and
    // it finds no recorded ancestor.
    entries.push_back(entry("clip.split", json{{"clipId", "x"}, {"newClipId", "y"}}));
    entries.push_back(entry("clip.split", json{{"clipId", "y"}, {"newClipId", "x"}}));
    const auto index = OriginIndex::build({}, entries);
    EXPECT_EQ(classify_clip(midi_clip("p63"), index).origin, OriginClass::Recorded);
    EXPECT_EQ(classify_clip(midi_clip("p64"), index).origin, OriginClass::Authored);
    EXPECT_EQ(classify_clip(midi_clip("x"), index).origin, OriginClass::Authored);
}

// Tests add clips by index: tracks[0] is "Lead" and tracks[1] is "Keys", both empty at first.
tc::Project two_track_project() {
    auto p = test::project();
    p.tracks.push_back(tc::Track::create("t1", "Lead"));
    p.tracks.push_back(tc::Track::create("t2", "Keys"));
    return p;
}

TEST(Provenance, SummaryLines) {
    struct Case {
        std::vector<std::pair<OriginClass, std::uint64_t>> clips;
        std::string line;
    };
    // Clips with no length give a count, since there is no total to divide by. Exact halves round
    // to the even number: 25 of 1000 ticks is 2.5% and prints as 2%, while 97.5% prints as 98%, so
    // the pair still adds up to 100.
    const std::vector<Case> cases{
        {{}, "empty project"},
        {{{OriginClass::Generated, 0}, {OriginClass::Imported, 0}}, "2 clips"},
        {{{OriginClass::Generated, 960}, {OriginClass::Imported, 960}},
         "50% generated / 50% imported"},
        {{{OriginClass::Generated, 3}, {OriginClass::Imported, 2}}, "60% generated / 40% imported"},
        {{{OriginClass::Recorded, 5}, {OriginClass::Authored, 995}}, "0% recorded / 100% authored"},
        {{{OriginClass::Recorded, 25}, {OriginClass::Authored, 975}}, "2% recorded / 98% authored"},
    };
    for (const auto& c : cases) {
        Composition comp;
        for (auto [cls, ticks] : c.clips)
            comp.add(cls, ticks);
        EXPECT_EQ(comp.summary_line(), c.line);
    }
}

// Plain unsigned addition would wrap UINT64_MAX - 1 plus 5 round to 3. Both the class sum and the
// total must stop at the maximum instead.
TEST(Provenance, TickSumsSaturate) {
    Composition comp;
    comp.add(OriginClass::Generated, UINT64_MAX - 1);
    comp.add(OriginClass::Generated, 5);
    EXPECT_EQ(comp.generated_ticks, UINT64_MAX);
    EXPECT_EQ(comp.total_ticks, UINT64_MAX);
}

// The three manifests are built from the same project as it grows, so the order of the steps
// matters.
TEST(Provenance, DocumentTermFollowsComposition) {
    auto p = two_track_project();
    std::vector<tc::TakeRecord> takes{
        provenance_take("tk", "r", "gen.song", kHashA, json{{"model", "zeta"}}),
        provenance_take("tk2", "r2", "gen.song", kHashB, json{{"model", "alpha"}})};
    p.takes = takes;
    // Both takes are already in the project, but no clip uses them. The disclosure follows the
    // clips on the tracks, so it must still report no generated material.
    p.tracks[1].clips.push_back(midi_clip("m1", 0, 960));
    {
        const auto m = build_manifest(p, {}, tc::kGenesisHash, 0);
        EXPECT_FALSE(m["aiDisclosure"]["aiGenerated"].get<bool>());
        EXPECT_EQ(m["aiDisclosure"]["digitalSourceType"], iptc_term("digitalCapture"));
        EXPECT_EQ(
            m["aiDisclosure"]["statement"],
            "This audio contains no AI-generated material recorded in the session provenance.");
    }
    p.tracks[0].clips.push_back(audio_clip("g1", kHashA, 0, 960));
    p.tracks[0].clips.push_back(audio_clip("g2", kHashB, 960, 960));
    {
        const auto m = build_manifest(p, {}, tc::kGenesisHash, 0);
        EXPECT_EQ(m["aiDisclosure"]["digitalSourceType"], iptc_term("trainedAlgorithmicMedia"));
        EXPECT_EQ(m["aiDisclosure"]["models"], (json{"alpha", "zeta"}));
        // Two generated clips of 960 ticks beside one MIDI clip of 960 give 1920 / 2880, rounded
        // to four decimals here and to 67% in the statement. Authored MIDI alone does not make the
        // work a composite; the imported clip added below does. The models come out sorted, not in
        // take order.
        EXPECT_EQ(m["aiDisclosure"]["generatedFraction"], 0.6667);
        EXPECT_EQ(m["aiDisclosure"]["statement"],
                  "This audio contains AI-generated material. Approximately 67% of its content "
                  "duration was generated by an AI music model; the remainder is imported, "
                  "recorded, or authored in the app. Per-clip generation details are listed under "
                  "\"clips\".");
    }
    p.tracks[1].clips.push_back(audio_clip("i1", kHashC, 960, 960));
    const auto m = build_manifest(p, {}, tc::kGenesisHash, 0);
    EXPECT_EQ(m["aiDisclosure"]["digitalSourceType"],
              iptc_term("compositeWithTrainedAlgorithmicMedia"));
}

TEST(Provenance, ManifestGoldenIsByteStable) {
    auto p = two_track_project();
    p.project_id = "01HZX0000000000000000000PJ";
    p.name = "Night Drive";
    p.key = "A minor";
    p.takes.push_back(provenance_take("tk1", "req1", "gen.song", kHashA,
                           json{{"model", "vk-song-2"}, {"seed", 42}, {"steps", 30}}));
    p.tracks[0].clips.push_back(audio_clip("c1", kHashA, 0, 3840));
    p.tracks[1].clips.push_back(midi_clip("m1", 1920, 1920));
    std::vector<tc::Envelope> entries{
        entry("gen.song", json{{"requestId", "req1"}, {"caption", "night drive"}}, "copilot",
              "2026-01-02T03:04:06Z"),
        entry("note.add", json{{"clipId", "m1"}}, "app", "2026-01-02T03:04:05Z")};
    // Building twice from the same input catches output that varies within one run; the golden
    // file then catches changes between runs.
    const auto a = pretty_text(build_manifest(p, entries, std::string(64, 'f'), 2));
    const auto b = pretty_text(build_manifest(p, entries, std::string(64, 'f'), 2));
    EXPECT_EQ(a, b);

    const std::filesystem::path golden =
        std::filesystem::path(VELKOR_TEST_DATA_DIR) / "manifest_golden.json";
    // With the variable set, the golden is overwritten before it is read, so that run compares the
    // output with itself. The temporary stream closes at the end of its statement, which flushes
    // the bytes before they are read back. Binary mode keeps line endings untouched.
    if (std::getenv("VELKOR_REGENERATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << a;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden << " (VELKOR_REGENERATE_GOLDEN=1 writes it)";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(a, want.str());
}

// The project lasts until the end of its last clip, gaps included: 96000 + 960 ticks is 101 beats,
// or 50.5 s at 120 BPM. The tip hash and entry count are reported as passed in, even though the
// entry list is empty, and without entries generatedAt is empty.
TEST(Provenance, ManifestProjectAndChainMembers) {
    auto p = two_track_project();
    p.tracks[0].clips.push_back(audio_clip("c1", kHashA, 960, 48000));  // 50 beats at 120 BPM
    p.tracks[0].clips.push_back(audio_clip("c2", "", 96000, 960));
    const auto m = build_manifest(p, {}, "tip", 7);
    EXPECT_EQ(m["generatedAt"], "");
    EXPECT_EQ(m["project"]["durationTicks"], 96960);
    EXPECT_EQ(m["project"]["durationSeconds"], 50.5);
    // The tempo must stay a JSON float even when it is a whole number, or its printed form would
    // change.
    EXPECT_TRUE(m["project"]["tempoBpm"].is_number_float());
    EXPECT_EQ(m["hashChain"], (json{{"algorithm", "blake3"},
                                    {"genesisHash", std::string(64, '0')},
                                    {"tipHash", "tip"},
                                    {"entryCount", 7}}));
    EXPECT_EQ(m["clips"][0]["durationSeconds"], 25.0);
    EXPECT_TRUE(m["clips"][0].contains("assetHash"));
    EXPECT_FALSE(m["clips"][1].contains("assetHash"));
}

TEST(Provenance, ManifestPathBesideOutput) {
    EXPECT_EQ(manifest_path_for("out/mix.wav"), std::filesystem::path("out/mix.manifest.json"));
    EXPECT_EQ(manifest_path_for("out/take"), std::filesystem::path("out/take.manifest.json"));
    EXPECT_EQ(manifest_path_for("mix.wav"), std::filesystem::path("mix.manifest.json"));
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the unreadable stem is replaced with
    // "export" while the folder is kept.
    EXPECT_EQ(manifest_path_for(std::string("out/\xff\xfe.wav")),
              std::filesystem::path("out/export.manifest.json"));
}

TEST(Provenance, ManifestFileIsWrittenAndReplaced) {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Anything left there by an earlier run is removed first.
    const auto dir =
        std::filesystem::temp_directory_path() / ("velkor_manifest_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // Neither "a" nor "b" exists yet, so the first write must create the parent folders as well.
    const auto path = manifest_path_for(dir / "a" / "b" / "take");
    ASSERT_TRUE(write_manifest_file(path, json{{"x", 1}}).has_value());
    ASSERT_TRUE(
        write_manifest_file(path, json{{"x", 2}, {"name", std::string("bad \xc3")}}).has_value());
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    // The second write replaces the file whole, with nothing left of the first. The lone lead byte
    // 0xc3 becomes U+FFFD instead of making the write fail, and keys are sorted with no newline at
    // the end.
    EXPECT_EQ(got.str(), "{\n  \"name\": \"bad \xef\xbf\xbd\",\n  \"x\": 2\n}");
    std::filesystem::remove_all(dir);
}

// One tick of three gives 0.3333 and 33%. Classes without clips are left out of the summary but
// still listed with a count of zero.
TEST(Provenance, BriefCarriesCounts) {
    Composition c;
    c.add(OriginClass::Generated, 1);
    c.add(OriginClass::Authored, 2);
    EXPECT_EQ(provenance_brief_json(c), (json{{"summary", "33% generated / 67% authored"},
                                              {"clipCount", 2},
                                              {"generatedClips", 1},
                                              {"importedClips", 0},
                                              {"recordedClips", 0},
                                              {"authoredClips", 1},
                                              {"generatedFraction", 0.3333}}));
}

}  // namespace
