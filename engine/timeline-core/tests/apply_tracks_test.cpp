// Creating, removing, ordering and setting up tracks.

#include <gtest/gtest.h>

#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

std::string some_track(const Project& p, Rng& rng) {
  if (p.tracks.empty() || chance(rng, 0.1)) return pooled_id(rng, "t", 5);
  return pick(p.tracks, rng).id;
}

// The track that holds the most (devices, effects, lanes, edges at it and
// links keyed from it), so removals take something with them.
std::string busiest_track(const Project& p) {
  std::size_t best = 0;
  std::string id = p.tracks.front().id;
  const auto links = p.sidechain_links();
  for (const Track& t : p.tracks) {
    const NodeRef self = NodeRef::track(t.id);
    std::size_t n = t.devices.size() + t.fx.size() + t.automation.iter_lanes().size();
    for (const RouteEdge& e : p.routing.edges) n += (e.from == self || e.to == self) ? 1 : 0;
    for (const SidechainLink& l : links) n += l.source == self ? 1 : 0;
    if (n > best) best = n, id = t.id;
  }
  return id;
}

std::optional<Cmd> random_track_cmd(const Project& p, Rng& rng) {
  const std::string t = some_track(p, rng);
  switch (uniform(rng, 0, 11)) {
    case 0:
      return TrackRename{t, chance(rng, 0.5) ? "Drums" : "Bass"};
    case 1:
      return TrackReorder{t, static_cast<std::uint32_t>(uniform(rng, 0, p.tracks.size()))};
    case 2:
      return TrackSetColor{t, chance(rng, 0.5) ? "#3AA6FF" : "#FFFFFF"};
    case 3:
      return TrackSetHeight{t, static_cast<std::uint32_t>(uniform(rng, 40, 200))};
    case 4:
      return TrackMute{t, chance(rng, 0.5)};
    case 5:
      return TrackSolo{t, chance(rng, 0.5)};
    case 6:
      return TrackArm{t, chance(rng, 0.5)};
    case 7:
      return TrackSetInputChannel{t, static_cast<std::uint32_t>(uniform(rng, 0, 3))};
    case 8:
    case 9: {
      std::optional<std::uint32_t> index;
      if (chance(rng, 0.6)) index = static_cast<std::uint32_t>(uniform(rng, 0, p.tracks.size() + 1));
      return TrackAdd{pooled_id(rng, "t", 5), "New", index};
    }
    case 10:
      return TrackRemove{!p.tracks.empty() && chance(rng, 0.6) ? busiest_track(p) : t};
    default:
      return StudioImportStemSession{pooled_id(rng, "s", 3)};
  }
}
const CmdGenRegistration reg("tracks", &random_track_cmd);

std::vector<std::string> order(const Project& p) {
  std::vector<std::string> ids;
  for (const auto& t : p.tracks) ids.push_back(t.id);
  return ids;
}

TEST(ApplyTracks, Reorder) {
  using V = std::vector<std::string>;
  struct Case {
    const char* track;
    std::uint32_t to;
    V expected;
  } cases[] = {
      {"t1", 2, V{"t2", "t3", "t1"}},
      {"t3", 0, V{"t3", "t1", "t2"}},
      {"t2", 1, V{"t1", "t2", "t3"}},
  };
  for (const auto& c : cases) {
    Project p = base_project();
    auto r = check_apply(p, TrackReorder{c.track, c.to});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(order(p), c.expected);
    EXPECT_EQ(r->changes, std::vector{ChangeScope::tracks()});
  }
  Project p = base_project();
  EXPECT_EQ(check_apply(p, TrackReorder{"t1", 3}).error(), CommandError(K::OutOfRange, "newIndex 3 out of range 0..3"));
  EXPECT_EQ(check_apply(p, TrackReorder{"zz", 0}).error(), CommandError(K::UnknownTrack, "zz"));
}

TEST(ApplyTracks, SettersAreAbsoluteAndReturnTheOldValue) {
  Project p = base_project();
  ASSERT_TRUE(check_apply(p, TrackMute{"t2", true}));
  auto again = check_apply(p, TrackMute{"t2", true});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->inverse->envelope().dump(), R"({"name":"track.mute","params":{"muted":true,"trackId":"t2"}})");
  EXPECT_EQ(again->changes, std::vector{ChangeScope::track("t2")});

  struct Case {
    Cmd cmd;
    const char* inverse;
  } cases[] = {
      {TrackRename{"t1", "Lead"}, R"({"name":"track.rename","params":{"name":"t1","trackId":"t1"}})"},
      {TrackSetColor{"t1", "#3AA6FF"}, R"({"name":"track.setColor","params":{"color":"#FFFFFF","trackId":"t1"}})"},
      {TrackSetHeight{"t1", 120}, R"({"name":"track.setHeight","params":{"heightPx":90,"trackId":"t1"}})"},
      {TrackSolo{"t1", true}, R"({"name":"track.solo","params":{"soloed":false,"trackId":"t1"}})"},
      {TrackArm{"t1", true}, R"({"name":"track.arm","params":{"armed":false,"trackId":"t1"}})"},
      {TrackSetInputChannel{"t1", 2}, R"({"name":"track.setInputChannel","params":{"channel":0,"trackId":"t1"}})"},
  };
  for (const auto& c : cases) {
    auto r = check_apply(p, c.cmd);
    ASSERT_TRUE(r.has_value()) << c.cmd.name();
    EXPECT_EQ(r->inverse->envelope().dump(), c.inverse);
    EXPECT_EQ(check_apply(p, TrackRename{"nope", "x"}).error(), CommandError(K::UnknownTrack, "nope"));
  }
  EXPECT_EQ(p.track("t1")->inputChannel, 2u);
  EXPECT_TRUE(p.track("t1")->armed);
}

}  // namespace
}  // namespace velkor::timeline_core::testing
