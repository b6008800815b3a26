// A seeded random mix of every registered command generator, checked step by
// step with check_apply, and replayed into a second project to show that
// application is deterministic.

#include <gtest/gtest.h>

#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

TEST(ApplySequence, RandomCommandsUndoAndRefuseCleanly) {
  const auto& gens = cmd_generators();
  ASSERT_FALSE(gens.empty());
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    Project project = base_project();
    std::vector<Cmd> applied_or_not;
    std::size_t accepted = 0, refused = 0;
    for (int step = 0; step < 600 && !::testing::Test::HasFailure(); ++step) {
      const NamedGen& g = pick(gens, rng);
      std::optional<Cmd> cmd = g.gen(project, rng);
      if (!cmd) continue;
      SCOPED_TRACE("step " + std::to_string(step) + " " + g.area + " " + cmd->envelope().dump());
      auto r = check_apply(project, *cmd);
      (r ? accepted : refused) += 1;
      applied_or_not.push_back(std::move(*cmd));
    }
    // Both outcomes must be exercised, or the sequence proves little.
    EXPECT_GT(accepted, 100u);
    EXPECT_GT(refused, 20u);

    Project replay = base_project();
    for (const Cmd& cmd : applied_or_not) (void)replay.apply_cmd(cmd);
    EXPECT_EQ(project_snapshot(replay).dump(), project_snapshot(project).dump());
    EXPECT_TRUE(replay == project);
  }
}

}  // namespace
}  // namespace velkor::timeline_core::testing
