// A seeded random mix of every registered command generator, checked step by
// step with check_apply, and replayed into a second project to show that
// application is deterministic.

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

// Every command of the track, device, automation, mixer, take and request,
// routing and effect families, one family per line: the mix must reach each.
constexpr std::string_view kMixedCommands[] = {
    "track.add track.remove track.rename track.reorder track.setColor track.setHeight track.mute "
    "track.solo "
    "track.arm track.setInputChannel",
    "device.add device.remove device.zone.add device.zone.remove device.param.set "
    "device.param.clear",
    "autolane.show autopoint.add autopoint.move autopoint.remove autolane.clear",
    "mix.gain mix.pan mix.eq mix.send mix.master.gain mix.limiter.set",
    "transport.loop.set gen.song gen.revise gen.extend gen.layer gen.retake gen.autocomplete "
    "gen.cover gen.separate "
    "gen.cancel gen.finalize gen.landed take.promote take.discard take.purge take.restore "
    "take.auditionMix "
    "import.audio import.stems export.master export.stems export.region export.manifest "
    "publish.track txn.begin "
    "txn.commit studio.importStemSession",
    "route.node.add route.node.remove route.connect route.disconnect route.edge.set route.node.set",
    "fx.add fx.remove fx.move fx.param.set fx.param.clear fx.sidechain.set fx.sidechain.clear",
};

// Commands that need a clip, which only the clip commands place: they are
// generated but may never be accepted here.
constexpr std::string_view kNeedAClip =
    "gen.revise gen.extend gen.autocomplete gen.cover gen.separate take.promote take.discard";

// What the undo of an accepted track.remove must have put back somewhere in
// the run: settings, strip, devices, zones, effects, lanes, edges and links.
constexpr std::string_view kTrackRestoreSteps =
    "track.add track.mute mix.gain device.add device.param.set device.zone.add fx.add fx.param.set "
    "autopoint.add "
    "route.connect fx.sidechain.set";

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto end = std::min(text.find(' '), text.size());
        if (end > 0) out.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

// The checker's comparison of two snapshots gives the verdict of comparing
// their written texts, case by case where the two could part.
TEST(ApplySequence, SnapshotsCompareAsTheirWrittenTexts) {
    using nlohmann::json;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        json a, b;
        bool same;
    } cases[] = {
        {0.0, -0.0, false},
        {1, 1.0, false},
        {json(std::int64_t{5}), json(std::uint64_t{5}), true},
        {json(std::int64_t{-1}), json(std::numeric_limits<std::uint64_t>::max()), false},
        {nan, nullptr, true},
        {inf, -inf, true},
        {0.1 + 0.2, 0.3, false},
        {1e300, 1e300, true},
        {true, 1, false},
        {"x", "y", false},
        {"\u00e9", "\u00e9", true},
        {json::parse(R"({"a":1,"b":[1,2]})"), json::parse(R"({"b":[1,2],"a":1})"), true},
        {json::parse(R"({"a":1})"), json::parse(R"({"b":1})"), false},
        {json::parse("[1,2]"), json::parse("[1,2,3]"), false},
        {json::parse(R"({"t":[{"g":0.5}]})"), json::parse(R"({"t":[{"g":0.25}]})"), false},
        {json::parse(R"({"t":[{"g":0.5}]})"), json::parse(R"({"t":[{"g":0.5}]})"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.dump() + " against " + c.b.dump());
        ASSERT_EQ(c.a.dump() == c.b.dump(), c.same);  // the table itself
        EXPECT_EQ(same_json_text(c.a, c.b), c.same);
    }
    // Text the writer refuses has no text to be the same as.
    const json bad = std::string("\xff");
    EXPECT_THROW((void)bad.dump(), json::exception);
    EXPECT_FALSE(same_json_text(bad, bad));
}

TEST(ApplySequence, RandomCommandsUndoAndRefuseCleanly) {
    const auto& gens = cmd_generators();
    ASSERT_FALSE(gens.empty());
    std::set<std::string, std::less<>> generated;
    std::set<std::string, std::less<>> accepted_names;
    std::set<std::string, std::less<>> track_restores;
    std::size_t rerouted_removals = 0;
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(seed);
        Project project = base_project();
        std::vector<Cmd> applied_or_not;
        std::size_t accepted = 0, refused = 0;
        for (int step = 0; step < 1500 && !::testing::Test::HasFailure(); ++step) {
            const NamedGen& g = pick(gens, rng);
            std::optional<Cmd> cmd = g.gen(project, rng);
            if (!cmd) continue;
            SCOPED_TRACE("step " + std::to_string(step) + " " + g.area + " " +
                         cmd->envelope().dump());
            generated.emplace(cmd->name());
            auto r = check_apply(project, *cmd);
            (r ? accepted : refused) += 1;
            if (r) accepted_names.emplace(cmd->name());
            if (r && cmd->name() == "track.remove") {
                for (const Cmd& c : r->undo_sequence)
                    track_restores.emplace(c.name());
                if (r->changes.size() == 2) ++rerouted_removals;
            }
            // Edges and sidechain links together never close a cycle.
            ASSERT_FALSE(
                project.routing.find_cycle(project.track_id_set(), project.sidechain_links())
                    .has_value());
            applied_or_not.push_back(std::move(*cmd));
            // Now and then empty the most set-up track of its clips and remove it,
            // so removals that take devices, chains, lanes and links with them (and
            // their undo) keep happening while the clip generators fill tracks.
            if (step % 150 == 149 && !project.tracks.empty()) {
                std::vector<Cmd> clearing;
                const std::string victim = busiest_track(project);
                for (const Clip& c : project.track(victim)->clips)
                    clearing.emplace_back(ClipRemove{c.id});
                clearing.emplace_back(TrackRemove{victim});
                for (Cmd& c : clearing) {
                    SCOPED_TRACE("clearing " + c.envelope().dump());
                    auto r = check_apply(project, c);
                    if (r && c.name() == "track.remove") {
                        for (const Cmd& u : r->undo_sequence)
                            track_restores.emplace(u.name());
                        if (r->changes.size() == 2) ++rerouted_removals;
                    }
                    applied_or_not.push_back(std::move(c));
                }
            }
        }
        // Both outcomes must be exercised, or the sequence proves little.
        EXPECT_GT(accepted, 100u);
        EXPECT_GT(refused, 20u);

        Project replay = base_project();
        for (const Cmd& cmd : applied_or_not)
            (void)replay.apply_cmd(cmd);
        EXPECT_EQ(project_snapshot(replay).dump(), project_snapshot(project).dump());
        EXPECT_TRUE(replay == project);
    }
    for (std::string_view family : kMixedCommands)
        for (std::string_view name : words(family)) {
            EXPECT_TRUE(generated.contains(name)) << name << " is never generated";
            const auto need_a_clip = words(kNeedAClip);
            if (std::find(need_a_clip.begin(), need_a_clip.end(), name) == need_a_clip.end())
                EXPECT_TRUE(accepted_names.contains(name)) << name << " is never accepted";
        }
    for (std::string_view name : words(kTrackRestoreSteps))
        EXPECT_TRUE(track_restores.contains(name)) << "no track.remove was undone through " << name;
    EXPECT_GT(rerouted_removals, 0u);
}

}  // namespace
}  // namespace velkor::timeline_core::testing
