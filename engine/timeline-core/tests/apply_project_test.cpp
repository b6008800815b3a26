// Tempo, time signature, key, phase anchor, sections and markers.

#include <gtest/gtest.h>

#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Draws one command without looking at the project, so a set may create an entry or replace one,
// and a remove may name an id that isn't there. Refusals are therefore part of the normal output.
std::optional<Cmd> random_project_cmd(const Project&, Rng& rng) {
    switch (uniform(rng, 0, 9)) {
        case 0: {
            // Mostly valid tempi, sometimes integral, sometimes fractional, now and then zero or
            // negative.
            const auto v = uniform(rng, 0, 12);
            // Minus one and the default zero are the two tempi that RefusedTempoChangesNothing
            // expects to be refused with InvalidParams.
            if (v == 0) return ProjectSetTempo{Num::from_i64(-1)};
            if (v == 1) return ProjectSetTempo{Num()};
            // Rolls 2 to 5 give half steps up from 60.0: a draw of 1 is 60.5, while a draw of 2 is
            // 61.0, a whole tempo held in floating form.
            if (v < 6)
                return ProjectSetTempo{
                    *Num::from_f64(60.0 + 0.5 * static_cast<double>(uniform(rng, 0, 200)))};
            return ProjectSetTempo{Num::from_u64(uniform(rng, 40, 240))};
        }
        case 1:
            // Shifting 1 left by 1 to 4 places keeps the denominator a power of two: 2, 4, 8 or
            // 16.
            return ProjectSetTimeSig{static_cast<std::uint32_t>(uniform(rng, 1, 12)),
                                     1u << uniform(rng, 1, 4)};
        case 2:
            return ProjectSetPhaseAnchor{uniform(rng, 0, 10000)};
        case 3:
            return ProjectSetKey{chance(rng, 0.5) ? "C major" : "A minor"};
        case 4:
        // Two labels lead to a set and one to a remove, so removes have a better chance of finding
        // a section.
        case 5: {
            std::optional<std::string> color;
            if (chance(rng, 0.5)) color = "#FF8800";
            // Starts fall on a few multiples of 3840, so sections often share one and the id has
            // to break the tie in the sort order.
            return SectionSet{pooled_id(rng, "s"), "Verse", uniform(rng, 0, 4) * 3840, color};
        }
        case 6:
            return SectionRemove{pooled_id(rng, "s")};
        case 7:
        case 8: {
            std::optional<std::string> color;
            if (chance(rng, 0.5)) color = "#00FF00";
            return MarkerSet{pooled_id(rng, "m"), uniform(rng, 0, 4) * 960, "Drop", color};
        }
        default:
            return MarkerRemove{pooled_id(rng, "m")};
    }
}
// Built for its constructor's effect during static initialization; nothing else here refers to the
// object.
const CmdGenRegistration reg_project("project", &random_project_cmd);

TEST(ApplyProject, TempoInverseKeepsTheShapeOfTheOldTempo) {
    Project p = base_project();
    // The base tempo is already the integer 120. Setting it again still succeeds, reports a tempo
    // change and yields an inverse.
    auto same = check_apply(p, ProjectSetTempo{Num::from_u64(120)});
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->inverse->envelope().dump(),
              R"({"name":"project.setTempo","params":{"bpm":120}})");
    EXPECT_EQ(same->changes, std::vector{ChangeScope::tempo()});

    // The new tempo is fractional, but the undo has to bring back the integer 120, not 120.0, so
    // both the number's kind and its text are checked.
    auto frac = check_apply(p, ProjectSetTempo{*Num::from_f64(120.5)});
    ASSERT_TRUE(frac.has_value());
    ASSERT_TRUE(p.apply_cmd(*frac->inverse).has_value());
    EXPECT_TRUE(p.bpm_wire.is_integer());
    EXPECT_EQ(p.bpm_wire.to_string(), "120");
}

TEST(ApplyProject, RefusedTempoChangesNothing) {
    for (Num bad : {Num(), Num::from_i64(-1)}) {
        Project p = base_project();
        p.tracks[0].clips.push_back(Clip::new_catalog("c1", "s1", 3840, 960, 0));
        // The clip was pushed straight into the track, past the commands, so its frame position
        // has to be computed from its ticks here.
        p.rematerialize_all();
        auto r = check_apply(p, ProjectSetTempo{bad});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), K::InvalidParams);
    }
}

TEST(ApplyProject, TempoMovesClipsInFramesNotTicks) {
    Project p = base_project();
    p.tracks[0].clips.push_back(Clip::new_catalog("c1", "s1", 3840, 960, 0));
    p.rematerialize_all();
    EXPECT_EQ(p.tracks[0].clips[0].start_frame, 96000u);
    // Halving the tempo from 120 to 60 doubles the frame of a fixed tick: 96000 * 120 / 60 =
    // 192000. Ticks are the stored position and frames are derived from them.
    ASSERT_TRUE(check_apply(p, ProjectSetTempo{Num::from_u64(60)}).has_value());
    EXPECT_EQ(p.tracks[0].clips[0].start_frame, 192000u);
    EXPECT_EQ(p.tracks[0].clips[0].start_ticks, 3840u);
}

TEST(ApplyProject, FirstKeyInverseRestoresTheEmptyKey) {
    Project p = base_project();
    auto r = check_apply(p, ProjectSetKey{"C major"});
    ASSERT_TRUE(r.has_value());
    // A first key is undone by the same command carrying the old value, unlike a first section,
    // which is undone by a remove.
    EXPECT_EQ(r->inverse->envelope().dump(), R"({"name":"project.setKey","params":{"key":""}})");
}

TEST(ApplyProject, SectionUpsertInverses) {
    Project p = base_project();
    auto first = check_apply(p, SectionSet{"s1", "Intro", 0, std::string("#FF8800")});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->inverse->name(), "section.remove");
    // The id exists now, so this is an update, and its inverse must carry each old field. Passing
    // no color clears the stored one instead of leaving it alone.
    auto second = check_apply(p, SectionSet{"s1", "Verse", 3840, std::nullopt});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(
        second->inverse->envelope().dump(),
        R"({"name":"section.set","params":{"color":"#FF8800","name":"Intro","sectionId":"s1","startTicks":0}})");
    EXPECT_FALSE(p.section("s1")->color.has_value());
    // Undo runs newest first. In the other order the remove would go first and the section.set
    // would then create s1 again, leaving one section behind.
    ASSERT_TRUE(p.apply_cmd(*second->inverse).has_value());
    ASSERT_TRUE(p.apply_cmd(*first->inverse).has_value());
    EXPECT_TRUE(p.sections.empty());
}

TEST(ApplyProject, SectionsSortByStartThenId) {
    Project p = base_project();
    // b goes in before a at the same start, so insertion order would leave b ahead; only a tie
    // break on id gives z, a, b.
    for (auto [id, start] : {std::pair{"b", 3840u}, {"z", 0u}, {"a", 3840u}})
        ASSERT_TRUE(check_apply(p, SectionSet{id, id, start, std::nullopt}).has_value());
    ASSERT_EQ(p.sections.size(), 3u);
    EXPECT_EQ(p.sections[0].id, "z");
    EXPECT_EQ(p.sections[1].id, "a");
    EXPECT_EQ(p.sections[2].id, "b");
}

TEST(ApplyProject, RemovalRefusals) {
    Project p = base_project();
    EXPECT_EQ(check_apply(p, SectionRemove{"nope"}).error(),
              CommandError(K::UnknownSection, "nope"));
    EXPECT_EQ(check_apply(p, MarkerRemove{"nope"}).error(), CommandError(K::UnknownMarker, "nope"));
    // Pushed directly because SectionSet has no way to supply an extra field. That is also why the
    // removal is refused: the section.set that undoes it would lose legacyKey.
    p.sections.push_back(Section{"s1", "Intro", 0, std::nullopt, {{"legacyKey", 1}}});
    p.markers.push_back(Marker{"m1", 0, "x", std::nullopt, {{"legacyKey", 1}}});
    EXPECT_EQ(check_apply(p, SectionRemove{"s1"}).error().payload(),
              "section.remove: section s1 carries 1 unknown field(s) that no catalog command in "
              "this build can "
              "restore, so removing it would not be undoable");
    EXPECT_EQ(check_apply(p, MarkerRemove{"m1"}).error().payload(),
              "marker.remove: marker m1 carries 1 unknown field(s) that no catalog command in this "
              "build can "
              "restore, so removing it would not be undoable");
    // Still updatable, keeping the stored key.
    ASSERT_TRUE(check_apply(p, SectionSet{"s1", "Verse", 0, std::nullopt}).has_value());
    EXPECT_EQ(p.section("s1")->extra.size(), 1u);
}

TEST(ApplyProject, MarkerRemoveUndoRestoresItsPlace) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, MarkerSet{"m1", 960, "A", std::string("#00FF00")}).has_value());
    // m2 starts at 0 and so sorts ahead of m1 at 960, although it was added later. After the undo
    // m1 must be back at index 1 with its color.
    ASSERT_TRUE(check_apply(p, MarkerSet{"m2", 0, "B", std::nullopt}).has_value());
    auto r = check_apply(p, MarkerRemove{"m1"});
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(p.apply_cmd(*r->inverse).has_value());
    ASSERT_EQ(p.markers.size(), 2u);
    EXPECT_EQ(p.markers[1].id, "m1");
    EXPECT_EQ(p.markers[1].color, std::optional<std::string>("#00FF00"));
}

}  // namespace
}  // namespace velkor::timeline_core::testing
