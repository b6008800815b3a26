// The application frame: dispatch, the empty effect, the shared checks and
// the change-scope JSON.

#include <limits>

#include <gtest/gtest.h>

#include "apply_check.hpp"
#include "apply_clips_fixture.hpp"
#include "cmd_samples.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Picks the passive commands out of the samples by name and runs each on its own fresh project.
// Passing takes three things: the command is accepted, its effect equals CmdEffect::none(), and
// the project still compares equal to the copy taken before.
TEST(ApplyFrame, PassiveCommandsReturnTheEmptyEffect) {
    for (const Cmd& cmd : sample_commands()) {
        const std::string_view n = cmd.name();
        // The prefixes take in whole command families, so a new sample named record.* or midi.* is
        // held to this rule without an edit here. transport.loop.set is carved out of its family,
        // so this test demands no empty effect of it.
        const bool passive = n.starts_with("record.") || n.starts_with("midi.") ||
                             (n.starts_with("transport.") && n != "transport.loop.set") ||
                             n == "project.new" || n == "project.open" || n == "project.save" ||
                             n == "gen.cancel" || n == "export.master" || n == "export.stems" ||
                             n == "export.manifest" || n == "publish.track" || n == "txn.begin" ||
                             n == "txn.commit";
        if (!passive) continue;
        Project p = base_project();
        const Project before = p;
        auto r = p.apply_cmd(cmd);
        // Has to be an ASSERT: the next line dereferences r, which holds no effect when the
        // command was refused.
        ASSERT_TRUE(r.has_value()) << n;
        EXPECT_EQ(*r, CmdEffect::none()) << n;
        EXPECT_TRUE(p == before) << n;
    }
}

// Every command either applies or is refused with an error: none may crash,
// and a refusal leaves the project as it was.
TEST(ApplyFrame, EveryCommandAppliesOrRefusesCleanly) {
    for (const Cmd& cmd : sample_commands()) {
        Project p = base_project();
        SCOPED_TRACE(std::string(cmd.name()));
        auto r = check_apply(p, cmd);
        // Every command has its branch: none is turned away as not built.
        if (!r) {
            // Only this wording fails the test. A refusal for another reason, such as an id the
            // base project lacks, is an accepted outcome for a sample.
            EXPECT_EQ(r.error().payload().find("cannot apply this command yet"), std::string::npos);
        }
    }
}

// Writes the clip straight into the first track instead of sending a command, so a test can pick
// an arbitrary extent, even length 0.
Project with_clip(std::uint64_t start, std::uint64_t len) {
    Project p = base_project();
    p.tracks[0].clips.push_back(Clip::new_catalog("c1", "s1", start, len, 0));
    p.rematerialize_all();
    return p;
}

// Ranges are half-open: an end tick belongs to the next clip. A clip [0, 3840) leaves 3840 free,
// while a range starting at 3839 shares one tick with it. A zero-length clip at 150 blocks [100,
// 200), which has it strictly inside, but not [150, 300) or [0, 150), which merely touch it.
TEST(ApplyFrame, CheckOverlapHalfOpen) {
    // With start kMax - 616 and length 1000 the end would lie 384 past the largest tick and wrap
    // round to 383. Compared as it stands, such a range would seem clear of the clip, so overflow
    // needs its own refusal.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t clip_start, clip_len, start, len;
        std::optional<K> kind;
        std::string text;
    } cases[] = {
        {0, 3840, 3840, 3840, std::nullopt, ""},
        {0, 3840, 3839, 3841, K::Overlap, "[3839, 7680) overlaps clip c1 [0, 3840)"},
        {150, 0, 100, 100, K::Overlap, "[100, 200) overlaps clip c1 [150, 150)"},
        {150, 0, 150, 150, std::nullopt, ""},
        {150, 0, 0, 150, std::nullopt, ""},
        {0, 3840, kMax - 616, 1000, K::OutOfRange, "clip extent overflows ticks"},
    };
    for (const auto& c : cases) {
        Project p = with_clip(c.clip_start, c.clip_len);
        auto r = check_overlap(p, 0, std::nullopt, c.start, c.len);
        if (!c.kind) {
            EXPECT_TRUE(r.has_value()) << c.start;
        } else {
            ASSERT_FALSE(r.has_value()) << c.start;
            EXPECT_EQ(r.error().kind(), *c.kind);
            EXPECT_EQ(r.error().payload(), c.text);
        }
    }
    // The second track holds no clip, so this refusal shows that the overflow check does not
    // depend on there being a clip to compare with.
    Project empty = base_project();
    auto r = check_overlap(empty, 1, std::nullopt, kMax - 616, 1000);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().payload(), "clip extent overflows ticks");
    // The moved clip itself does not block.
    Project p = with_clip(0, 3840);
    // [100, 3940) does overlap c1's own [0, 3840); it passes only because c1 is named as the clip
    // to ignore.
    EXPECT_TRUE(check_overlap(p, 0, std::string_view("c1"), 100, 3840).has_value());
}

// At the base project's tempo a tick reads 25 frames, so 3840 ticks use exactly the 96000 frames
// of s1 and are accepted. One more tick gives 3841 * 25 = 96025 and is refused.
TEST(ApplyFrame, CheckSourceExtent) {
    Project p = with_clip(0, 3840);
    p.sources.push_back(Source{"s1", "audio/s1", 96000});
    EXPECT_TRUE(check_source_extent(p, "s1", 0, 3840, false).has_value());
    auto r = check_source_extent(p, "s1", 0, 3841, false);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), K::OutOfRange);
    EXPECT_EQ(r.error().payload(), "clip reads past source end (96025 > 96000 frames of s1)");
    // The same source with a far longer extent passes once the last argument is true, so that flag
    // lifts the limit.
    EXPECT_TRUE(check_source_extent(p, "s1", 0, 1'000'000, true).has_value());
    // A source id the project does not list has no known length to compare with, so the extent is
    // accepted rather than refused.
    EXPECT_TRUE(check_source_extent(p, "unregistered", 0, 1'000'000, false).has_value());
}

// Refusals share the kind UnknownParameter, so the payload is what tells the causes apart. It
// starts with the path as written, followed by the rule that was broken, for example band 4 where
// the EQ has indexes 0 to 3.
TEST(ApplyFrame, RequireParamRefOn) {
    struct Case {
        const char* path;
        const char* refusal;  // null: accepted
    } cases[] = {
        {"track.volume", nullptr},
        {"bus.b1.gain", nullptr},
        {"route.edge.e1.level", nullptr},
        {"track.send.c.level",
         "track.send.c.level: v1 has exactly two sends, 'a' and 'b' (E5 generalizes this)"},
        {"track.eq.4.gain", "track.eq.4.gain: v1 channel EQ has 4 bands, index 0-3"},
        {"track.device.d1.cutoff", nullptr},
        {"track.device.d1.wobble",
         "track.device.d1.wobble: not an instrument parameter this build knows"},
        {"master.limiter.ceiling", nullptr},
        {"master.limiter.knee",
         "master.limiter.knee: master limiter parameters are 'ceiling' and 'release'"},
        {"track.fx.f1.threshold", nullptr},
        {"master.fx.f1.wobble", "master.fx.f1.wobble: not an effect parameter this build knows"},
        {"foo.bar", "foo.bar: not a parameter this build knows"},
    };
    for (const auto& c : cases) {
        // The parse result is dereferenced unchecked, so each path in the table must be well
        // formed. Even foo.bar parses; it is the check after parsing that turns it down.
        auto r = require_param_ref_on(*ParamRef::parse(c.path));
        if (!c.refusal) {
            EXPECT_TRUE(r.has_value()) << c.path;
        } else {
            ASSERT_FALSE(r.has_value()) << c.path;
            EXPECT_EQ(r.error().kind(), K::UnknownParameter);
            EXPECT_EQ(r.error().payload(), c.refusal);
        }
    }
}

// Clip lookups get no track: m1 is found by id alone, and its position is the track index followed
// by the index within that track.
TEST(ApplyFrame, LookupsAndUnrestorableExtra) {
    Project p = with_clip(0, 3840);
    p.tracks[1].clips.push_back(Clip::new_midi("m1", 0, 960));
    EXPECT_EQ(require_track_index(p, "t2").value(), 1u);
    // Ids are compared with case, so T2 does not find t2.
    EXPECT_EQ(require_track_index(p, "T2").error().kind(), K::UnknownTrack);
    EXPECT_EQ(require_clip_pos(p, "m1").value(), (ClipPos{1, 0}));
    EXPECT_EQ(
        require_midi_clip(p, "c1", "note.add").error().payload(),
        "note.add: clip c1 is audio-backed; notes live only on clips created by clip.placeMidi");
    EXPECT_EQ(require_audio_clip(p, "m1", "clip.fade.set").error().payload(),
              "clip.fade.set: clip m1 is note-backed; this operation is audio-only");
    EXPECT_EQ(require_audio_clip(p, "zz", "clip.fade.set").error().kind(), K::UnknownClip);
    // The last argument counts unknown fields. Zero lets the removal go on; a single one is enough
    // to refuse it, because undo could not bring that field back.
    EXPECT_TRUE(refuse_unrestorable_extra("x.remove", "clip", "c1", 0).has_value());
    EXPECT_EQ(refuse_unrestorable_extra("clip.remove", "clip", "c1", 1).error().payload(),
              "clip.remove: clip c1 carries 1 unknown field(s) that no catalog command in this "
              "build can restore, so "
              "removing it would not be undoable");
}

// The JSON shape follows what the scope carries: a bare string for none, a one-key object for a
// track id, and a two-element array for automation, which needs both track and parameter.
TEST(ChangeScopeJson, FormsAndRoundTrip) {
    const std::pair<ChangeScope, const char*> cases[] = {
        {ChangeScope::tempo(), R"("Tempo")"},
        {ChangeScope::track("t1"), R"({"Track":"t1"})"},
        {ChangeScope::clips("t1"), R"({"Clips":"t1"})"},
        {ChangeScope::mixer("t1"), R"({"Mixer":"t1"})"},
        {ChangeScope::automation("t1", "track.volume"), R"({"Automation":["t1","track.volume"]})"},
        {ChangeScope::routing(), R"("Routing")"},
    };
    for (const auto& [scope, text] : cases) {
        EXPECT_EQ(scope.to_json().dump(), text);
        // from_json returns an optional, so a failed parse compares unequal to the scope and is
        // caught here too.
        EXPECT_EQ(ChangeScope::from_json(scope.to_json()), scope);
    }
    // Right names in the wrong shape are rejected: Track without its id, Tempo with a value it
    // does not take, and Automation with one element of two.
    EXPECT_FALSE(ChangeScope::from_json(R"("Track")"_json).has_value());
    EXPECT_FALSE(ChangeScope::from_json(R"({"Tempo":"x"})"_json).has_value());
    EXPECT_FALSE(ChangeScope::from_json(R"({"Automation":["t1"]})"_json).has_value());
}

}  // namespace
}  // namespace velkor::timeline_core::testing
