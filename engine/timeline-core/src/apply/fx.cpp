// Insert effect chains of tracks, routing nodes and the master, and the
// sidechain keys of their effects.

#include "apply/fx.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace velkor::timeline_core {

namespace {

// Lets a branch that returns ApplyResult pass on the error of a check that returns no value. Call
// it only when r holds an error.
std::unexpected<CommandError> fail(std::expected<void, CommandError>& r) {
    return std::unexpected(r.error());
}

// Every chain with its host, in the order links are listed: tracks, routing
// nodes, then the master.
template <class P, class F>
void for_each_chain(P& project, F&& fn) {
    // clear_links_to builds its undo commands in this order and check_host_restore replays the
    // cleared links in it, so both rely on this one walk. P may be const or mutable, and fn
    // receives the chain accordingly.
    for (auto& track : project.tracks)
        fn(NodeRef::track(track.id), track.fx);
    for (auto& node : project.routing.nodes)
        fn(NodeRef::bus(node.id), node.fx);
    fn(NodeRef::master(), project.master.fx);
}

// The link list with the first (source, host) pair dropped.
void drop_first_link(std::vector<SidechainLink>& links, const NodeRef& source,
                     const NodeRef& host) {
    // Only one match may go: two effects on the same host keyed from the same source give two
    // equal pairs, and the other effect's link still counts. A pair that is not listed leaves the
    // list as it is.
    auto it = std::find_if(links.begin(), links.end(), [&](const SidechainLink& l) {
        return l.source == source && l.host == host;
    });
    if (it != links.end()) links.erase(it);
}

// The effect's stored keys that fx.param.set would refuse.
std::expected<void, CommandError> check_param_keys(std::string_view command_name,
                                                   const NodeRef& host, const Fx& fx) {
    // Stored values can carry keys outside the known list. Undo replays each value through
    // fx.param.set, so a single such key would stop it partway.
    for (const auto& [key, value] : fx.params) {
        if (is_fx_param_key(key)) continue;
        return command_failure(CommandErrorKind::InvalidParams,
                               fmt::format("{}: fx {} on {} stores a value for '{}', which "
                                           "fx.param.set would refuse on undo (not an effect "
                                           "parameter this build knows), so removing it would not "
                                           "be undoable. Clear that value first "
                                           "(fx.param.clear).",
                                           command_name, fx.id, host.wire_name(), key));
    }
    return {};
}

// Wraps the routing refusal in the wording of the removing command and keeps the original reason
// in brackets.
std::unexpected<CommandError> link_unrestorable(std::string_view command_name, const Fx& fx,
                                                const NodeRef& host, const NodeRef& source,
                                                const CommandError& why) {
    return command_failure(
        CommandErrorKind::InvalidParams,
        fmt::format("{}: fx {} on {} is keyed from {}, which fx.sidechain.set would refuse on undo "
                    "({}), so removing "
                    "it would not be undoable. Clear that sidechain first (fx.sidechain.clear).",
                    command_name, fx.id, host.wire_name(), source.wire_name(), why.message()));
}

}  // namespace

namespace {
// Shared by the const and mutable look-ups.
template <class P>
auto chain_of(P& project, const NodeRef& host)
    -> std::expected<decltype(&project.master.fx), CommandError> {
    // The return type follows P: a const project yields a pointer to a const chain. The pointer
    // aims into the project, so adding or removing tracks or nodes can leave it dangling.
    switch (host.shape()) {
        case NodeRef::Shape::Master:
            return &project.master.fx;
        case NodeRef::Shape::Track:
            if (auto* track = project.track(host.id())) return &track->fx;
            return command_failure(CommandErrorKind::UnknownTrack, host.id());
        case NodeRef::Shape::Bus:
            // Leaves the switch for the node look-up below, so that every path through the
            // function ends in a return.
            break;
    }
    if (auto* node = project.routing.node(host.id())) return &node->fx;
    return command_failure(CommandErrorKind::Routing,
                           fmt::format("no such routing node {}", host.id()));
}
}  // namespace

std::expected<const FxChain*, CommandError> fx_chain(const Project& project, const NodeRef& host) {
    return chain_of(project, host);
}

std::expected<FxChain*, CommandError> fx_chain_mut(Project& project, const NodeRef& host) {
    return chain_of(project, host);
}

// Resolves the host first, so a missing host is reported as such and not as an unknown effect.
// Once this succeeds, the branches dereference fx_chain_mut for the same host without another
// check.
std::expected<std::size_t, CommandError> require_fx_index(const Project& project,
                                                          const NodeRef& host,
                                                          std::string_view fx_id) {
    auto chain = fx_chain(project, host);
    if (!chain) return std::unexpected(chain.error());
    if (auto index = fx_index(**chain, fx_id)) return *index;
    return command_failure(CommandErrorKind::UnknownDevice,
                           fmt::format("{} on {}", fx_id, host.wire_name()));
}

// A routing node has no scope of its own here, so a change to its effects is reported as a change
// to the whole routing.
ChangeScope fx_scope(const NodeRef& host) {
    switch (host.shape()) {
        case NodeRef::Shape::Master:
            return ChangeScope::master();
        case NodeRef::Shape::Track:
            return ChangeScope::track(host.id());
        case NodeRef::Shape::Bus:
            break;
    }
    return ChangeScope::routing();
}

// Each fx.add comes before the commands that name its effect, and since fx.add appends, the chain
// order returns without any fx.move. A chain of effect a with two values and effect b with a
// sidechain gives five commands: add a, set, set, add b, key b.
std::vector<Cmd> fx_restore_sequence(const NodeRef& host, const FxChain& effects) {
    std::vector<Cmd> out;
    for (const Fx& fx : effects) {
        out.emplace_back(FxAdd{host, fx.id, fx.kind});
        for (const auto& [key, value] : fx.params)
            out.emplace_back(FxParamSet{host, fx.id, key, value});
        if (fx.sidechain) out.emplace_back(FxSidechainSet{host, fx.id, *fx.sidechain});
    }
    return out;
}

// Changes the project: it clears each sidechain keyed from node and returns the commands that set
// them again. Run check_host_restore before it, because that check reads the links while they are
// still in place.
std::vector<Cmd> clear_links_to(Project& project, const NodeRef& node) {
    std::vector<Cmd> out;
    for_each_chain(project, [&](const NodeRef& host, FxChain& chain) {
        for (Fx& fx : chain) {
            if (!fx.sidechain || *fx.sidechain != node) continue;
            fx.sidechain.reset();
            out.emplace_back(FxSidechainSet{host, fx.id, node});
        }
    });
    return out;
}

// Replays the undo on a trial graph without touching the project: the host's own effects, then its
// edges, then the links from elsewhere that were keyed from it. Each accepted step is added to the
// trial, since a later step is judged against everything restored before it. chain must be the
// host's own chain inside project, not a copy, because it is recognised by address.
std::expected<void, CommandError> check_host_restore(const Project& project,
                                                     std::string_view command_name,
                                                     const NodeRef& host, const FxChain& chain) {
    // The graph as the restore meets it: the host back (node ids are all that
    // existence checks read), none of its edges, and no link hosted on it or
    // keyed from it. Orders do not matter to the checks.
    const TrackIdSet track_ids = project.track_id_set();
    Routing trial;
    trial.nodes.reserve(project.routing.nodes.size());
    for (const RouteNode& n : project.routing.nodes)
        trial.nodes.push_back(RouteNode{n.id, n.kind, {}, {}, {}, {}});
    // Edges touching the host are held back and reconnected one at a time below; the others are in
    // the trial graph from the start. The pointers stay valid because project is const here.
    std::vector<const RouteEdge*> touching;
    for (const RouteEdge& e : project.routing.edges) {
        if (e.from == host || e.to == host)
            touching.push_back(&e);
        else
            trial.edges.push_back(e);
    }
    // Keeps the position as well as the chain, since an id alone cannot tell two effects with the
    // same id apart.
    struct Cleared {
        NodeRef host;
        const FxChain* chain;
        std::size_t index;
    };
    std::vector<SidechainLink> links;
    std::vector<Cleared> cleared;
    for_each_chain(project, [&](const NodeRef& other, const FxChain& other_chain) {
        // The host's own links are added by the replay below. Without this skip they would be in
        // the list twice.
        if (&other_chain == &chain) return;
        for (std::size_t i = 0; i < other_chain.size(); ++i) {
            const Fx& fx = other_chain[i];
            if (!fx.sidechain) continue;
            // A link keyed from the host is cleared along with it, so it must not count until its
            // turn in the replay.
            if (*fx.sidechain == host)
                cleared.push_back(Cleared{other, &other_chain, i});
            else
                links.push_back(SidechainLink{*fx.sidechain, other});
        }
    });

    // fx_restore_sequence: fx.add, fx.param.set per key, fx.sidechain.set.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Fx& fx = chain[i];
        // fx_index gives the first match, so a different position means an earlier effect has the
        // same id. With ids x, y, x, the third effect finds index 0 instead of 2 and is refused.
        if (fx_index(chain, fx.id) != i)
            return command_failure(CommandErrorKind::InvalidParams,
                                   fmt::format("{}: fx {} appears more than once on {}, and fx.add "
                                               "would refuse to put the second one back "
                                               "on undo, so removing it would not be undoable. "
                                               "Remove the first one first (fx.remove).",
                                               command_name, fx.id, host.wire_name()));
        if (auto ok = check_param_keys(command_name, host, fx); !ok) return ok;
        if (!fx.sidechain) continue;
        if (auto ok = trial.validate_new_link(*fx.sidechain, host, links, track_ids); !ok)
            return link_unrestorable(command_name, fx, host, *fx.sidechain, ok.error());
        // Recorded so that the next effect, and the edges after it, are checked with this link in
        // place.
        links.push_back(SidechainLink{*fx.sidechain, host});
    }
    // route.connect per edge that touched the host.
    for (const RouteEdge* e : touching) {
        // Checked against the links too, because by this point of the undo the host's own
        // sidechains are back.
        if (auto ok = trial.validate_new_edge_with_links(*e, track_ids, links); !ok)
            return command_failure(
                CommandErrorKind::InvalidParams,
                fmt::format("{}: routing edge {} could not be reconnected on undo ({}), so "
                            "removing it would not be "
                            "undoable. Disconnect that edge first (route.disconnect).",
                            command_name, e->id, ok.error().message()));
        trial.edges.push_back(*e);
    }
    // clear_links_to: fx.sidechain.set per effect keyed from the host.
    for (const Cleared& c : cleared) {
        const Fx& fx = (*c.chain)[c.index];
        // fx.sidechain.set names its effect by id and reaches the first match, so a later effect
        // with the same id could not be addressed.
        if (fx_index(*c.chain, fx.id) != c.index)
            return command_failure(
                CommandErrorKind::InvalidParams,
                fmt::format("{}: fx {} on {} is keyed from {}, but an earlier effect there has the "
                            "same id, so undo "
                            "would re-key the wrong effect and removing it would not be undoable. "
                            "Remove the earlier "
                            "one first (fx.remove).",
                            command_name, fx.id, c.host.wire_name(), host.wire_name()));
        if (auto ok = trial.validate_new_link(host, c.host, links, track_ids); !ok)
            return link_unrestorable(command_name, fx, c.host, host, ok.error());
        links.push_back(SidechainLink{host, c.host});
    }
    return {};
}

// Appends at the end of the chain; another position takes a separate fx.move. The duplicate check
// covers only this chain, so the same id may exist on another host.
ApplyResult apply_one(Project& project, const FxAdd& cmd) {
    auto chain = fx_chain_mut(project, cmd.target);
    if (!chain) return std::unexpected(chain.error());
    if (fx_index(**chain, cmd.fx_id))
        return command_failure(CommandErrorKind::DuplicateId, cmd.fx_id);
    (*chain)->push_back(Fx{cmd.fx_id, cmd.kind, {}, std::nullopt, {}});
    return CmdEffect::single(FxRemove{cmd.target, cmd.fx_id}, fx_scope(cmd.target));
}

// All checks come before the effect is moved out, so a refusal leaves the chain as it was. The
// undo is a sequence because fx.add restores only the id and kind.
ApplyResult apply_one(Project& project, const FxRemove& cmd) {
    auto index = require_fx_index(project, cmd.target, cmd.fx_id);
    if (!index) return std::unexpected(index.error());
    // Cannot fail, as require_fx_index has just resolved the same host.
    FxChain& chain = **fx_chain_mut(project, cmd.target);
    const Fx& fx = chain[*index];
    if (auto ok = refuse_unrestorable_extra("fx.remove", "fx", fx.id, fx.extra.size()); !ok)
        return fail(ok);

    // When a later effect has the same id (a stored chain), fx.add refuses the
    // whole undo at its first step; otherwise every later step must pass too.
    const bool head_restorable =
        std::none_of(chain.begin() + static_cast<std::ptrdiff_t>(*index) + 1, chain.end(),
                     [&](const Fx& other) { return other.id == fx.id; });
    if (head_restorable) {
        if (auto ok = check_param_keys("fx.remove", cmd.target, fx); !ok) return fail(ok);
        if (fx.sidechain) {
            std::vector<SidechainLink> links = project.sidechain_links();
            // The effect will be gone when undo sets its link again, so the link is judged without
            // its own present copy. Left in the list, it would be checked against itself.
            drop_first_link(links, *fx.sidechain, cmd.target);
            if (auto ok = project.routing.validate_new_link(*fx.sidechain, cmd.target, links,
                                                            project.track_id_set());
                !ok)
                return link_unrestorable("fx.remove", fx, cmd.target, *fx.sidechain, ok.error());
        }
    }

    // Moved out before the erase because the undo commands below still need its id, values and
    // sidechain. The reference fx must not be used from here on.
    Fx removed = std::move(chain[*index]);
    // Taken before the erase, which changes the size it compares with.
    const bool was_last = *index + 1 == chain.size();
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(*index));

    std::vector<Cmd> undo;
    undo.emplace_back(FxAdd{cmd.target, removed.id, removed.kind});
    // fx.add puts the effect at the end, so any other position needs a move. Removing b from a, b,
    // c leaves a, c; the undo adds b to give a, c, b and then moves it to index 1. Removing c
    // needs no move.
    if (!was_last)
        undo.emplace_back(FxMove{cmd.target, removed.id, static_cast<std::uint32_t>(*index)});
    for (const auto& [key, value] : removed.params)
        undo.emplace_back(FxParamSet{cmd.target, removed.id, key, value});
    if (removed.sidechain)
        undo.emplace_back(FxSidechainSet{cmd.target, removed.id, *removed.sidechain});
    return CmdEffect::sequence(std::move(undo), {fx_scope(cmd.target)});
}

// The index is the effect's place in the finished chain, counted after it has been taken out.
// Moving a to 2 in a, b, c, d first leaves b, c, d and then gives b, c, a, d. The inverse moves it
// back to its prior index.
ApplyResult apply_one(Project& project, const FxMove& cmd) {
    auto prior = require_fx_index(project, cmd.target, cmd.fx_id);
    if (!prior) return std::unexpected(prior.error());
    FxChain& chain = **fx_chain_mut(project, cmd.target);
    // The chain's size is refused as an index: after the erase one effect is missing, so size
    // minus 1 already means the end.
    if (cmd.index >= chain.size())
        return command_failure(CommandErrorKind::OutOfRange,
                               fmt::format("fx.move: index {} is past the end of a "
                                           "{}-effect chain",
                                           cmd.index, chain.size()));
    Fx moving = std::move(chain[*prior]);
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(*prior));
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(cmd.index), std::move(moving));
    return CmdEffect::single(FxMove{cmd.target, cmd.fx_id, static_cast<std::uint32_t>(*prior)},
                             fx_scope(cmd.target));
}

ApplyResult apply_one(Project& project, const FxParamSet& cmd) {
    // The key is tested before the look-up, so an unknown key is reported even when the host or
    // effect is missing too.
    if (!is_fx_param_key(cmd.key))
        return command_failure(
            CommandErrorKind::UnknownParameter,
            fmt::format("{}: not an effect parameter this build knows", cmd.key));
    auto index = require_fx_index(project, cmd.target, cmd.fx_id);
    if (!index) return std::unexpected(index.error());
    Fx& fx = (**fx_chain_mut(project, cmd.target))[*index];
    std::optional<Cmd> inverse;
    if (auto it = fx.params.find(cmd.key); it != fx.params.end()) {
        // The old value goes into the inverse before the next line overwrites it. A key with no
        // stored value gets a clear as its inverse instead, so undo removes the entry.
        inverse = FxParamSet{cmd.target, cmd.fx_id, cmd.key, it->second};
        it->second = cmd.value;
    } else {
        inverse = FxParamClear{cmd.target, cmd.fx_id, cmd.key};
        fx.params.emplace(cmd.key, cmd.value);
    }
    return CmdEffect::single(std::move(*inverse), fx_scope(cmd.target));
}

// Does not test the key against the known list, so a stored key that fx.param.set refuses can
// still be cleared, as the message in check_param_keys advises.
ApplyResult apply_one(Project& project, const FxParamClear& cmd) {
    auto index = require_fx_index(project, cmd.target, cmd.fx_id);
    if (!index) return std::unexpected(index.error());
    Fx& fx = (**fx_chain_mut(project, cmd.target))[*index];
    auto it = fx.params.find(cmd.key);
    if (it == fx.params.end())
        return command_failure(
            CommandErrorKind::UnknownParameter,
            fmt::format("{}: fx {} stores no value for this key (it is already at the DSP default)",
                        cmd.key, cmd.fx_id));
    // Copies the value before the erase, which invalidates the iterator.
    FxParamSet inverse{cmd.target, cmd.fx_id, cmd.key, it->second};
    fx.params.erase(it);
    return CmdEffect::single(std::move(inverse), fx_scope(cmd.target));
}

ApplyResult apply_one(Project& project, const FxSidechainSet& cmd) {
    auto index = require_fx_index(project, cmd.target, cmd.fx_id);
    if (!index) return std::unexpected(index.error());
    // A copy, not a reference: the inverse needs the old source after the field has been
    // overwritten.
    const std::optional<NodeRef> prior = (**fx_chain(project, cmd.target))[*index].sidechain;
    std::vector<SidechainLink> links = project.sidechain_links();
    // Setting replaces the effect's present link, so that link must not count against the new one.
    if (prior) drop_first_link(links, *prior, cmd.target);
    if (auto ok = project.routing.validate_new_link(cmd.source, cmd.target, links,
                                                    project.track_id_set());
        !ok)
        return fail(ok);
    (**fx_chain_mut(project, cmd.target))[*index].sidechain = cmd.source;
    // Undo returns to the earlier source if there was one, and otherwise to no sidechain at all.
    if (prior)
        return CmdEffect::single(FxSidechainSet{cmd.target, cmd.fx_id, *prior},
                                 fx_scope(cmd.target));
    return CmdEffect::single(FxSidechainClear{cmd.target, cmd.fx_id}, fx_scope(cmd.target));
}

ApplyResult apply_one(Project& project, const FxSidechainClear& cmd) {
    auto index = require_fx_index(project, cmd.target, cmd.fx_id);
    if (!index) return std::unexpected(index.error());
    Fx& fx = (**fx_chain_mut(project, cmd.target))[*index];
    // Clearing nothing is an error instead of a silent success, as there would be no earlier
    // source to build an inverse from.
    if (!fx.sidechain)
        return command_failure(
            CommandErrorKind::Routing,
            fmt::format(
                "fx {} has no sidechain link to clear (it already uses the internal detector)",
                cmd.fx_id));
    // Copies the source into the inverse before the reset discards it.
    FxSidechainSet inverse{cmd.target, cmd.fx_id, *fx.sidechain};
    fx.sidechain.reset();
    return CmdEffect::single(std::move(inverse), fx_scope(cmd.target));
}

}  // namespace velkor::timeline_core
