#pragma once
// Command branches: Effect chains and sidechains.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.
//
// Also the chain look-ups and restore builders that the removal of a whole
// host (a track, a routing node) shares:
//
//   check_host_restore(project, "track.remove", NodeRef::track(id), track.fx)  // before any change
//   ... remove the host and the edges touching it ...
//   undo += fx_restore_sequence(NodeRef::track(id), removed_track.fx);
//   undo += one route.connect per removed edge;
//   undo += clear_links_to(project, NodeRef::track(id));  // after the host is gone

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const FxAdd& cmd);
ApplyResult apply_one(Project& project, const FxRemove& cmd);
ApplyResult apply_one(Project& project, const FxMove& cmd);
ApplyResult apply_one(Project& project, const FxParamSet& cmd);
ApplyResult apply_one(Project& project, const FxParamClear& cmd);
ApplyResult apply_one(Project& project, const FxSidechainSet& cmd);
ApplyResult apply_one(Project& project, const FxSidechainClear& cmd);

// The chain of a host: the master's, the first track's with that id
// (UnknownTrack) or the first routing node's (Routing "no such routing node").
std::expected<FxChain*, CommandError> fx_chain_mut(Project& project, const NodeRef& host);
std::expected<const FxChain*, CommandError> fx_chain(const Project& project, const NodeRef& host);

// Position of the first effect with that id in the host's chain, or
// UnknownDevice "<fxId> on <host>".
std::expected<std::size_t, CommandError> require_fx_index(const Project& project,
                                                          const NodeRef& host,
                                                          std::string_view fx_id);

// The change scope of an effect command on that host: Master, Track(id) or Routing.
ChangeScope fx_scope(const NodeRef& host);

// Commands that rebuild `effects` at the end of the host's chain, in order:
// per effect fx.add, one fx.param.set per stored key (key order), then
// fx.sidechain.set when it is keyed.
std::vector<Cmd> fx_restore_sequence(const NodeRef& host, const FxChain& effects);

// Clears every link keyed from `node` on the chains of the tracks, routing
// nodes and master (in that order, effects in chain order) and returns one
// fx.sidechain.set per cleared link, which puts it back.
std::vector<Cmd> clear_links_to(Project& project, const NodeRef& node);

// Before a host (track or routing node) is removed with its chain `chain`,
// the edges touching it and the links keyed from it: whether the commands
// that put them back - fx_restore_sequence, route.connect per edge, then
// the commands of clear_links_to - would each be accepted in that order once
// the host itself is back. A stored chain or graph that they would refuse
// (a parameter key outside FX_PARAM_KEYS, a repeated effect id, a link or
// edge the graph checks refuse) refuses the removal with InvalidParams and
// the command that repairs it, so an undo never stops half way.
// `chain` must be the host's own chain inside `project`.
std::expected<void, CommandError> check_host_restore(const Project& project,
                                                     std::string_view command_name,
                                                     const NodeRef& host, const FxChain& chain);

}  // namespace velkor::timeline_core
