// Snapshot records, commands, tile geometry and tempo notices.
#include <gtest/gtest.h>

#include "velkor/engine_client/commands.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::engine_client {
namespace {

// A quarter note is 960 ticks, so a bar is top * 3840 / unit: 6/8 gives 2880 and 3/16 gives 720. A
// unit of 0 or below counts as 1, which avoids dividing by zero: 4/0 gives 4 * 3840 = 15360.
TEST(Records, TicksPerBar) {
    struct Case {
        int top, unit;
        int64_t ticks;
    };
    for (auto c : {Case{4, 4, 3840}, Case{6, 8, 2880}, Case{5, 4, 4800}, Case{3, 16, 720},
                   Case{3, 4, 2880}, Case{7, 16, 1680}, Case{4, 0, 15360}, Case{3, -2, 11520}})
        EXPECT_EQ((StudioTimeSignature{c.top, c.unit}.ticksPerBar()), c.ticks)
            << c.top << "/" << c.unit;
}

TEST(Records, SourceNameAndEquality) {
    StudioProjectSnapshot s;
    // A source with an empty path gives nullopt, the same as an id that is not in the list, so a
    // caller cannot tell the two apart.
    s.loadedSources = {{"a", "/x/y/kick.wav"}, {"e", ""}};
    EXPECT_EQ(s.sourceName("a"), "kick.wav");
    EXPECT_EQ(s.sourceName("e"), std::nullopt);
    EXPECT_EQ(s.sourceName("missing"), std::nullopt);

    StudioProjectSnapshot t = s;
    EXPECT_EQ(s, t);
    // Equality includes the capture time, so two snapshots of an unchanged project taken at
    // different moments are unequal.
    t.transport.capturedAtHostTime = 1.5;
    EXPECT_NE(s, t);
    // Each copy is taken before the next edit, so v and w differ in one clip's gain alone. That
    // shows the comparison reaches through tracks into clips.
    StudioProjectSnapshot u = s;
    u.tracks.push_back({});
    StudioProjectSnapshot v = u;
    v.tracks[0].clips.push_back({});
    StudioProjectSnapshot w = v;
    w.tracks[0].clips[0].gainDB = -3;
    EXPECT_NE(v, w);
    // NaN is unequal to itself, and the clip's equality follows that: a record holding one does
    // not even equal its own copy.
    StudioClipSnapshot nan;
    nan.gainDB = std::nan("");
    EXPECT_NE(nan, nan);
}

TEST(Records, RawValuesAreCaseSensitive) {
    EXPECT_EQ(from_raw<StudioClipOrigin>("generated"), StudioClipOrigin::generated);
    // The wrong case gives nullopt, not a default, so the caller has to decide what an unknown
    // value means.
    EXPECT_EQ(from_raw<StudioClipOrigin>("Generated"), std::nullopt);
    EXPECT_EQ(from_raw<StudioSendBus>("A"), std::nullopt);
    EXPECT_EQ(from_raw<StudioSendBus>("b"), StudioSendBus::b);
    EXPECT_EQ(from_raw<StudioMidiTargetKind>("Builtin"), std::nullopt);
    EXPECT_EQ(raw_value(StudioTrackColor::teal), "teal");
    EXPECT_EQ(raw_value(StudioStemKind::imported), "imported");
}

TEST(Records, MidiAndRequestEquality) {
    StudioMidiSnapshot a;
    a.activeBindings.push_back({});
    StudioMidiSnapshot b = a;
    // Turning the flag off makes the two differ, so a binding is enabled by default, and the
    // comparison looks inside the list.
    b.activeBindings[0].enabled = false;
    EXPECT_NE(a, b);
    EXPECT_EQ(StudioMidiPort{}.role, "instrument");

    StudioLandingRequest l1, l2;
    // A seed of 0 is a real choice and must not compare equal to a request whose seed was left
    // alone.
    l2.seed = 0;
    EXPECT_NE(l1, l2);
}

TEST(Commands, EqualityAndNames) {
    const StudioEngineCommand a = cmd::Catalog{"mix.gain", {{"trackId", "t"}, {"gainDb", -3}}};
    // Holds the same parameters inserted in the opposite order; command equality must depend on
    // the values and not on the order of the keys.
    Json reordered = Json::object();
    reordered["gainDb"] = -3;
    reordered["trackId"] = "t";
    const StudioEngineCommand b = cmd::Catalog{"mix.gain", reordered};
    const StudioEngineCommand c = cmd::Catalog{"mix.gain", {{"trackId", "t"}, {"gainDb", -4}}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(StudioEngineCommand(cmd::TransportPlay{}), StudioEngineCommand(cmd::TransportPlay{}));
    // Neither command is given any data here, so the kind of command alone has to tell them apart.
    EXPECT_NE(StudioEngineCommand(cmd::TransportPlay{}), StudioEngineCommand(cmd::TransportStop{}));
    // A Catalog command answers with the name it carries, a typed command with the fixed name that
    // belongs to its type.
    EXPECT_EQ(catalogName(a), "mix.gain");
    EXPECT_EQ(catalogName(cmd::TrackSetInputChannel{}), "track.setInputChannel");
    EXPECT_EQ(catalogName(cmd::RecordCancel{}), "record.cancel");
}

TEST(TempoMap, FromChanges) {
    // The changes are given out of order and one lies before tick 0; the map comes out sorted and
    // starts at 0. Start times add up segment by segment: 1920 ticks are 2 beats, 2 seconds at 60
    // BPM, and the next 1920 end at 4 seconds.
    auto m = StudioTempoMap::from({{1920, 60}, {-5, 0}, {3840, 120}});
    ASSERT_EQ(m.segments.size(), 3u);
    EXPECT_EQ(m.segments[0], (StudioTempoSegment{0, 0, 60}));
    EXPECT_EQ(m.segments[1], (StudioTempoSegment{1920, 2.0, 60}));
    EXPECT_EQ(m.segments[2], (StudioTempoSegment{3840, 4.0, 120}));
    EXPECT_EQ(StudioTempoMap::from({}), StudioTempoMap());
    // A lone change before the start is moved to tick 0 and keeps its tempo.
    EXPECT_EQ(StudioTempoMap::from({{-100, 90}}).segments,
              (std::vector<StudioTempoSegment>{{0, 0, 90}}));
}

TEST(TileScheme, Buckets) {
    // Scaled by 120, the input 0.025 is 3 points and stays in bucket 0, while 0.01 is 1.2 points
    // and falls to bucket 1. Zero ends at 12 instead of halving without end, and NaN gives 0.
    EXPECT_EQ(StudioTileScheme::bucket(0.025), 0);
    EXPECT_EQ(StudioTileScheme::bucket(0.01), 1);
    EXPECT_EQ(StudioTileScheme::bucket(1.5 / 120.0), 1);  // exactly 1.5 points moves on
    EXPECT_EQ(StudioTileScheme::bucket(0), 12);
    EXPECT_EQ(StudioTileScheme::bucket(std::nan("")), 0);
}

TEST(TileScheme, Ranges) {
    struct Case {
        int bucket;
        int64_t lower, upper;
        StudioTileRange range;
    };
    // A tile spans 30720 ticks, doubled per bucket, and the upper bound is exclusive: 30720 still
    // ends in tile 0, 30721 reaches tile 1. In bucket 3 a tile is 245760 wide, so 245760 to 491521
    // covers tiles 1 and 2. A negative start counts as 0, and an end before the start gives the
    // start's tile alone. The extreme buckets check that the width does not overflow 64 bits.
    for (auto c :
         {Case{0, 0, 30720, {0, 0}}, Case{0, 0, 30721, {0, 1}}, Case{0, -100, 30721, {0, 1}},
          Case{0, 5, 0, {0, 0}}, Case{3, 245760, 491521, {1, 2}}, Case{64, 0, 100, {0, 0}},
          Case{-64, 0, 100, {0, 0}}, Case{60, 0, INT64_MAX, {0, 0}}, Case{0, 40000, 10, {1, 1}}})
        EXPECT_EQ(StudioTileScheme::tileRange(c.bucket, c.lower, c.upper), c.range)
            << c.bucket << " " << c.lower << ".." << c.upper;
}

TEST(TileScheme, EngineZoom) {
    struct Case {
        double x;
        int zoom;
    };
    // The zoom rises by one at each doubling from 512, so 1023 is still 1 and 1024 is 2. It is
    // capped at 16, reached at 256 * 65536 = 16777216, and NaN gives 0.
    for (auto c : {Case{511.9, 0}, Case{512, 1}, Case{1023, 1}, Case{1024, 2}, Case{16777216, 16},
                   Case{100000000, 16}, Case{std::nan(""), 0}})
        EXPECT_EQ(StudioEngineTileFetch::zoom(c.x), c.zoom) << c.x;
}

TEST(TempoTruth, Notices) {
    using V = std::vector<std::string>;
    // The two notices are independent, with tempo first when both apply. A first argument of 0 or
    // below brings up the tempo notice. NaN does not, as a comparison with it is false.
    EXPECT_EQ(StudioTempoTruth::messages(1, {4, 4}), V{});
    EXPECT_EQ(StudioTempoTruth::messages(0, {4, 4}),
              V{"Tempo not detected \u2014 grid at 120 BPM"});
    EXPECT_EQ(StudioTempoTruth::messages(0.8, {3, 4}), V{"Grid is 4/4 (v1); song requested 3/4"});
    EXPECT_EQ(
        StudioTempoTruth::messages(-1, {6, 8}),
        (V{"Tempo not detected \u2014 grid at 120 BPM", "Grid is 4/4 (v1); song requested 6/8"}));
    EXPECT_EQ(StudioTempoTruth::messages(std::nan(""), {4, 4}), V{});
}

TEST(Decoding, NamesAndSeeds) {
    struct Stem {
        const char* name;
        StudioStemKind kind;
    };
    // The match is on parts of the name, so "Sub Bass" is bass. The short "vo 1" is not taken for
    // vocals but for imported, and an empty name gives other.
    for (auto c : {Stem{"Lead Vox", StudioStemKind::vocals},
                   Stem{"Drum Bus", StudioStemKind::drums}, Stem{"Sub Bass", StudioStemKind::bass},
                   Stem{"Imported 2", StudioStemKind::imported}, Stem{"Pad", StudioStemKind::other},
                   Stem{"vo 1", StudioStemKind::imported}, Stem{"", StudioStemKind::other}})
        EXPECT_EQ(stem_kind_for_name(c.name), c.kind) << c.name;
    // Roles are found inside longer names and regardless of case; a name without a known word,
    // such as "Intro", stays neutral.
    EXPECT_EQ(section_role_for_name("Big Drop"), StudioSectionRole::chorus);
    EXPECT_EQ(section_role_for_name("Verse 1"), StudioSectionRole::verse);
    EXPECT_EQ(section_role_for_name("BRIDGE"), StudioSectionRole::bridge);
    EXPECT_EQ(section_role_for_name("Intro"), StudioSectionRole::neutral);
    EXPECT_EQ(waveform_seed(""), 14695981039346656037ull);
    // The low bit is set on the expected value, so it ends in 8d and not 8c. Changing the seed
    // would change whatever is derived from it for the same name.
    EXPECT_EQ(waveform_seed("a"), 0xaf63dc4c8601ec8cull | 1u);
}

TEST(UuidText, ParsesAndPrintsUpperCase) {
    auto u = Uuid::parse("123e4567-e89b-42d3-a456-426614174000");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->text(), "123E4567-E89B-42D3-A456-426614174000");
    // The hyphens are required, and the next case shows that a single character outside the hex
    // digits rejects the whole text.
    EXPECT_FALSE(Uuid::parse("123e4567e89b42d3a456426614174000"));
    EXPECT_FALSE(Uuid::parse("123e4567-e89b-42d3-a456-42661417400g"));
    const Uuid r = random_uuid_source()();
    // Parsing takes either case while printing gives capitals, so a UUID survives the round trip
    // through its text.
    EXPECT_EQ(Uuid::parse(r.text()), r);
}

}  // namespace
}  // namespace velkor::engine_client
