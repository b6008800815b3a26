// Effect chains of tracks, routing nodes and the master, and sidechain keys.

#include <gtest/gtest.h>

#include "apply/fx.hpp"
#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Turns commands into JSON text so that a whole undo sequence can be compared in one expectation,
// order included. Keys come out alphabetically, not in the order of the command's fields, and
// expected strings must be written that way.
std::vector<std::string> dumps(const std::vector<Cmd>& cmds) {
    std::vector<std::string> out;
    for (const Cmd& c : cmds)
        out.push_back(c.envelope().dump());
    return out;
}

// A host for an effect command: mostly existing ones, now and then a missing one.
NodeRef random_host(const Project& p, Rng& rng) {
    // Out of ten rolls, 0 gives the master, 1 a host that is or may be missing, 2 and 3 an
    // existing routing node, and the rest a track. With no nodes yet, 2 and 3 fall through to a
    // track; with no tracks left, the master is used, so pick never gets an empty list.
    const auto roll = uniform(rng, 0, 9);
    if (roll == 0) return NodeRef::master();
    if (roll == 1)
        return chance(rng, 0.5) ? nr("track.nope") : NodeRef::bus(pooled_id(rng, "b", 4));
    if (roll < 4 && !p.routing.nodes.empty()) return NodeRef::bus(pick(p.routing.nodes, rng).id);
    if (p.tracks.empty()) return NodeRef::master();
    return NodeRef::track(pick(p.tracks, rng).id);
}

// A node to key from or connect: any existing one, the master, or a missing one.
NodeRef random_node(const Project& p, Rng& rng) {
    // Unlike a host, a bus id here comes from the pool without a look at the project, so it may or
    // may not exist. The master and the gone tracks are drawn on purpose, to exercise refusals.
    const auto roll = uniform(rng, 0, 9);
    if (roll == 0) return NodeRef::master();
    if (roll == 1) return NodeRef::track(pooled_id(rng, "gone", 2));
    if (roll < 5) return NodeRef::bus(pooled_id(rng, "b", 4));
    if (p.tracks.empty()) return NodeRef::master();
    return NodeRef::track(pick(p.tracks, rng).id);
}

// Yields whole numbers 0 to 3 or quarter steps from 0 to 2, so both ways of building a Num are
// used. Quarters are exact in binary: a roll of 5 gives exactly 1.25.
Num random_fx_value(Rng& rng) {
    if (chance(rng, 0.5)) return Num::from_u64(uniform(rng, 0, 3));
    return *Num::from_f64(0.25 * static_cast<double>(uniform(rng, 0, 8)));
}

// Every effect in the project that holds what `has` asks for, with its host.
template <class Has>
std::vector<std::pair<NodeRef, const Fx*>> effects_with(const Project& p, Has has) {
    // The pointers lead into p's own chains, so the list is good only until a chain changes.
    // Callers here copy what they need into a command before anything is applied.
    std::vector<std::pair<NodeRef, const Fx*>> out;
    auto scan = [&](const NodeRef& host, const FxChain& chain) {
        for (const Fx& fx : chain)
            if (has(fx)) out.emplace_back(host, &fx);
    };
    for (const Track& t : p.tracks)
        scan(NodeRef::track(t.id), t.fx);
    for (const RouteNode& n : p.routing.nodes)
        scan(NodeRef::bus(n.id), n.fx);
    scan(NodeRef::master(), p.master.fx);
    return out;
}

// Proposes one effect command for the project as it stands. It does not make sure the command will
// be accepted: missing hosts, unknown keys and bad indexes are part of the mix.
std::optional<Cmd> random_fx_cmd(const Project& p, Rng& rng) {
    const NodeRef host = random_host(p, rng);
    const FxChain* chain = nullptr;
    // For a missing host the lookup fails and chain stays null. The code below must allow for
    // that, and the effect id then comes from the pool.
    if (auto c = fx_chain(p, host)) chain = *c;
    // Mostly an effect that is there, so later commands find earlier ones.
    const Fx* existing =
        chain && !chain->empty() && chance(rng, 0.7) ? &pick(*chain, rng) : nullptr;
    const std::string fx_id = existing ? existing->id : pooled_id(rng, "fx", 4);
    switch (uniform(rng, 0, 9)) {
        case 0:
        case 1: {
            // Kinds are read from the vocabulary, so a newly added kind is drawn without a change
            // here. Parsing one of its own names is expected to succeed, hence the unchecked
            // dereference.
            const auto kinds = vocab_names<FxKind>();
            return FxAdd{host, fx_id, *parse_fx_kind(kinds[uniform(rng, 0, kinds.size() - 1)])};
        }
        case 2:
            return FxRemove{host, fx_id};
        case 3: {
            // The draw includes len itself, one past the last valid index. For a chain of three it
            // gives 0 to 3, and 3 is the index fx.move refuses. A missing host has no length, so 2
            // stands in.
            const std::uint64_t len = chain ? chain->size() : 2;
            return FxMove{host, fx_id, static_cast<std::uint32_t>(uniform(rng, 0, len))};
        }
        case 4:
        case 5: {
            // About one key in ten is Mix with a capital letter, which fx.param.set refuses
            // because keys are compared with case.
            std::string key(chance(rng, 0.9) ? FX_PARAM_KEYS[uniform(rng, 0, 5)] : "Mix");
            return FxParamSet{host, fx_id, key, random_fx_value(rng)};
        }
        case 6: {
            // Mostly a stored value, wherever it is, so clears land.
            const auto stored = effects_with(p, [](const Fx& fx) { return !fx.params.empty(); });
            // A random host, effect and key would seldom meet a stored value, so most clears would
            // be refused. Starting from a value known to exist lets the successful path and its
            // undo run often.
            if (!stored.empty() && chance(rng, 0.6)) {
                const auto& [at, fx] = pick(stored, rng);
                return FxParamClear{at, fx->id, fx->params.begin()->first};
            }
            // The fallback may name a key the effect does not store, which keeps the refusal
            // covered. An existing effect with values mostly gets one of its own keys instead.
            std::string key(FX_PARAM_KEYS[uniform(rng, 0, 5)]);
            if (existing && !existing->params.empty() && chance(rng, 0.7))
                key = existing->params.begin()->first;
            return FxParamClear{host, fx_id, key};
        }
        case 7:
        case 8:
            // The source is drawn without regard to the host, so self-links, the master as a
            // source, missing nodes and cycles all come up.
            return FxSidechainSet{host, fx_id, random_node(p, rng)};
        default: {
            // Chosen the same way as the parameter clears: mostly an effect that has a link now,
            // otherwise a guess that may well be refused.
            const auto linked =
                effects_with(p, [](const Fx& fx) { return fx.sidechain.has_value(); });
            if (!linked.empty() && chance(rng, 0.6)) {
                const auto& [at, fx] = pick(linked, rng);
                return FxSidechainClear{at, fx->id};
            }
            return FxSidechainClear{host, fx_id};
        }
    }
}
// Nothing in these tests reads this object. It exists for its constructor, which is handed the
// generator and the name fx before main starts running tests.
const CmdGenRegistration reg_fx("fx", &random_fx_cmd);

// A failed lookup is reported by what is missing: an absent track is UnknownTrack, an absent node
// is a Routing error, and an absent effect is UnknownDevice with the host in its text. The second
// half fixes the change scope for each kind of host.
TEST(ApplyFx, HostLookupsAndScopes) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, RouteNodeAdd{"b1", NodeKind::Bus, "Verb"}).has_value());
    EXPECT_EQ(check_apply(p, FxAdd{nr("track.nope"), "comp1", FxKind::Compressor}).error(),
              CommandError(K::UnknownTrack, "nope"));
    EXPECT_EQ(check_apply(p, FxAdd{nr("bus.nope"), "comp1", FxKind::Compressor}).error(),
              CommandError(K::Routing, "no such routing node nope"));
    EXPECT_EQ(check_apply(p, FxRemove{nr("track.t1"), "comp1"}).error(),
              CommandError(K::UnknownDevice, "comp1 on track.t1"));
    EXPECT_EQ(check_apply(p, FxRemove{nr("track.t1"), "comp1"}).error().message(),
              "unknown device: comp1 on track.t1");

    const struct {
        const char* target;
        ChangeScope scope;
    } cases[] = {{"track.t1", ChangeScope::track("t1")},
                 {"bus.b1", ChangeScope::routing()},
                 {"master", ChangeScope::master()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const NodeRef t = nr(c.target);
        // The order matters, since all seven run on the same project: the value must be set before
        // it is cleared, the link before it is cleared, and the removal comes last. Moving the
        // only effect to index 0 leaves it in place yet still has to succeed.
        for (const Cmd& cmd : std::vector<Cmd>{
                 FxAdd{t, "comp1", FxKind::Compressor},
                 FxParamSet{t, "comp1", "mix", Num::from_u64(1)}, FxParamClear{t, "comp1", "mix"},
                 FxMove{t, "comp1", 0}, FxSidechainSet{t, "comp1", nr("track.t2")},
                 FxSidechainClear{t, "comp1"}, FxRemove{t, "comp1"}}) {
            auto r = check_apply(p, cmd);
            ASSERT_TRUE(r.has_value()) << cmd.name() << ": " << r.error().message();
            // Exactly one scope is expected. A bus host reports routing as a whole, without naming
            // the node, while a track host names its track.
            EXPECT_EQ(r->changes, std::vector{c.scope}) << cmd.name();
        }
    }
}

// An effect id is unique per chain, not per project: comp1 on t1 blocks a second comp1 there, even
// of another kind, but not one on t2.
TEST(ApplyFx, AddRefusesAnIdInUseOnlyWithinItsChain) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, FxAdd{nr("track.t1"), "comp1", FxKind::Compressor}).has_value());
    EXPECT_EQ(check_apply(p, FxAdd{nr("track.t1"), "comp1", FxKind::Eq}).error(),
              CommandError(K::DuplicateId, "comp1"));
    auto other = check_apply(p, FxAdd{nr("track.t2"), "comp1", FxKind::Eq});
    ASSERT_TRUE(other.has_value());
    // Because ids repeat across hosts, the inverse has to carry the target; without it, undo could
    // not tell the two comp1 effects apart.
    EXPECT_EQ(other->inverse->envelope().dump(),
              R"({"name":"fx.remove","params":{"fxId":"comp1","target":"track.t2"}})");
}

// Fills the first track's chain directly, past the duplicate check of fx.add, so tests can also
// build chains that no command would produce, such as one with a repeated id.
Project with_chain(std::initializer_list<const char*> ids) {
    Project p = base_project();
    for (const char* id : ids)
        p.tracks[0].fx.push_back(Fx{id, FxKind::Eq, {}, std::nullopt, {}});
    return p;
}

TEST(ApplyFx, RemoveRestoresPlaceParametersAndLink) {
    {
        // fx.add appends, so after removing a from a, b, c the undo first gives b, c, a. The
        // fx.move to index 0 then restores the old order.
        Project p = with_chain({"a", "b", "c"});
        auto r = check_apply(p, FxRemove{nr("track.t1"), "a"});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(
            dumps(r->undo_sequence),
            (std::vector<std::string>{
                R"({"name":"fx.add","params":{"fxId":"a","kind":"eq","target":"track.t1"}})",
                R"({"name":"fx.move","params":{"fxId":"a","index":0,"target":"track.t1"}})"}));
    }
    {
        // The last effect needs no move, because appending already puts it back where it was.
        Project p = with_chain({"a", "b", "c"});
        auto r = check_apply(p, FxRemove{nr("track.t1"), "c"});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(names(r->undo_sequence), std::vector<std::string>{"fx.add"});
    }
    {
        // Undo adds the effect, then its values, then its link, since the later commands need the
        // effect to exist. The values come back in key order (attack, ratio, threshold), not in
        // the order written here.
        Project p = with_chain({"a"});
        Fx& fx = p.tracks[0].fx[0];
        fx.params = {{"threshold", *Num::from_f64(-18.5)},
                     {"attack", Num::from_u64(5)},
                     {"ratio", Num::from_u64(4)}};
        fx.sidechain = nr("track.t2");
        auto r = check_apply(p, FxRemove{nr("track.t1"), "a"});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(
            dumps(r->undo_sequence),
            (std::vector<std::string>{
                R"({"name":"fx.add","params":{"fxId":"a","kind":"eq","target":"track.t1"}})",
                R"({"name":"fx.param.set","params":{"fxId":"a","key":"attack","target":"track.t1","value":5}})",
                R"({"name":"fx.param.set","params":{"fxId":"a","key":"ratio","target":"track.t1","value":4}})",
                R"({"name":"fx.param.set","params":{"fxId":"a","key":"threshold","target":"track.t1","value":-18.5}})",
                R"({"name":"fx.sidechain.set","params":{"fxId":"a","source":"track.t2","target":"track.t1"}})"}));
        // inverse is just the first step. Running it alone brings back a bare effect; values and
        // link need the rest of undo_sequence.
        EXPECT_EQ(*r->inverse, r->undo_sequence.front());
    }
}

// Removals whose undo would stop part way are refused, each with the
// command that clears the way; the effect stays.
TEST(ApplyFx, RemoveRefusesWhatItsUndoCouldNotPutBack) {
    struct Case {
        const char* what;
        void (*setup)(Fx&);
        const char* payload;
        // Each row must fill this in, but it runs only where a command can clear the obstacle. For
        // the unknown stored field none can, so that row stops after the refusal.
        Cmd repair;
    } cases[] = {
        {"unknown stored field", [](Fx& f) { f.extra["legacyKey"] = 1; },
         "fx.remove: fx a carries 1 unknown field(s) that no catalog command in this build can "
         "restore, so removing it "
         "would not be undoable",
         FxParamClear{nr("track.t1"), "a", "mix"}},
        {"stored key outside the known keys", [](Fx& f) { f.params["Mix"] = Num::from_u64(1); },
         "fx.remove: fx a on track.t1 stores a value for 'Mix', which fx.param.set would refuse on "
         "undo (not an effect "
         "parameter this build knows), so removing it would not be undoable. Clear that value "
         "first (fx.param.clear).",
         FxParamClear{nr("track.t1"), "a", "Mix"}},
        {"link from a missing track", [](Fx& f) { f.sidechain = nr("track.gone"); },
         "fx.remove: fx a on track.t1 is keyed from track.gone, which fx.sidechain.set would "
         "refuse on undo (routing: "
         "sidechain source track.gone does not exist), so removing it would not be undoable. Clear "
         "that sidechain "
         "first (fx.sidechain.clear).",
         FxSidechainClear{nr("track.t1"), "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = with_chain({"a"});
        // A valid value sits beside the bad entry in each case, so the refusal has to single out
        // the offending one. It also means the removal after the repair still has a value to
        // restore.
        p.tracks[0].fx[0].params["mix"] = Num::from_u64(1);
        c.setup(p.tracks[0].fx[0]);
        auto r = check_apply(p, FxRemove{nr("track.t1"), "a"});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), CommandError(K::InvalidParams, c.payload));
        if (p.tracks[0].fx[0].extra.empty()) {
            // The repair itself is a single command; its undo is refused whole
            // or not at all, so it is allowed.
            ASSERT_TRUE(p.apply_cmd(c.repair).has_value());
            // With the obstacle gone the same removal must pass, which shows that the command
            // named in the refusal text is enough by itself.
            EXPECT_TRUE(check_apply(p, FxRemove{nr("track.t1"), "a"}).has_value());
        }
    }
}

// Two effects of one id in a stored chain: removing the first is the repair;
// its undo is refused whole at fx.add, never part way.
TEST(ApplyFx, RemoveOfARepeatedIdIsTheRepair) {
    Project p = with_chain({"a", "a"});
    p.tracks[0].fx[0].params["legacyKey"] = Num::from_u64(1);
    // Called directly rather than through check_apply, because this undo is expected to be
    // refused.
    auto r = p.apply_cmd(FxRemove{nr("track.t1"), "a"});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(p.tracks[0].fx.size(), 1u);
    // Only the first effect held legacyKey, so an empty map proves that the first was removed and
    // the second stayed. That key would block the removal of an effect whose id is not repeated,
    // but it does not here.
    EXPECT_TRUE(p.tracks[0].fx[0].params.empty());
    // The remaining effect still holds the id a, so the first undo step already fails and no later
    // step gets to write to the wrong effect.
    EXPECT_EQ(p.apply_cmd(r->undo_sequence.front()).error(), CommandError(K::DuplicateId, "a"));
}

// The index is the effect's place in the finished chain. Moving a to 2 in a, b, c gives b, c, a,
// and the inverse carries its old index 0. Valid indexes end at size - 1, so 3 is refused for
// three effects.
TEST(ApplyFx, MoveKeepsRelativeOrder) {
    Project p = with_chain({"a", "b", "c"});
    EXPECT_EQ(check_apply(p, FxMove{nr("track.t1"), "a", 3}).error(),
              CommandError(K::OutOfRange, "fx.move: index 3 is past the end of a 3-effect chain"));
    auto r = check_apply(p, FxMove{nr("track.t1"), "a", 2});
    ASSERT_TRUE(r.has_value());
    std::vector<std::string> order;
    for (const Fx& fx : p.tracks[0].fx)
        order.push_back(fx.id);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(r->inverse->envelope().dump(),
              R"({"name":"fx.move","params":{"fxId":"a","index":0,"target":"track.t1"}})");
    EXPECT_TRUE(check_apply(p, FxMove{nr("track.t1"), "c", 1})
                    .has_value());  // to its own place: still a change
}

// The inverse of a set depends on what was stored. With no earlier value it is a clear; otherwise
// it is a set of the old value. So setting 1 is undone by a clear, setting 0.5 by a set of 1, and
// the clear by a set of 0.5.
TEST(ApplyFx, ParamSetAndClearInverses) {
    Project p = with_chain({"a"});
    // The key is checked before the host is looked up.
    EXPECT_EQ(check_apply(p, FxParamSet{nr("track.nope"), "a", "Mix", Num::from_u64(1)}).error(),
              CommandError(K::UnknownParameter, "Mix: not an effect parameter this build knows"));
    auto first = check_apply(p, FxParamSet{nr("track.t1"), "a", "mix", Num::from_u64(1)});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->inverse->envelope().dump(),
              R"({"name":"fx.param.clear","params":{"fxId":"a","key":"mix","target":"track.t1"}})");
    auto second = check_apply(p, FxParamSet{nr("track.t1"), "a", "mix", *Num::from_f64(0.5)});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(
        second->inverse->envelope().dump(),
        R"({"name":"fx.param.set","params":{"fxId":"a","key":"mix","target":"track.t1","value":1}})");
    auto cleared = check_apply(p, FxParamClear{nr("track.t1"), "a", "mix"});
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(
        cleared->inverse->envelope().dump(),
        R"({"name":"fx.param.set","params":{"fxId":"a","key":"mix","target":"track.t1","value":0.5}})");
    // Once mix has been cleared, a known and an unknown key get the same refusal: a clear asks
    // only whether the value is stored, not whether the key is known. That is what lets it remove
    // a stored key such as Mix, which a set would refuse.
    for (const char* key : {"mix", "notAKey"})
        EXPECT_EQ(
            check_apply(p, FxParamClear{nr("track.t1"), "a", key}).error(),
            CommandError(
                K::UnknownParameter,
                std::string(key) +
                    ": fx a stores no value for this key (it is already at the DSP default)"));
}

TEST(ApplyFx, SidechainRefusals) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, RouteNodeAdd{"b", NodeKind::Bus, "B"}).has_value());
    for (const char* host : {"track.t1", "bus.b", "master"})
        ASSERT_TRUE(check_apply(p, FxAdd{nr(host), "comp", FxKind::Compressor}).has_value());
    // Signal now runs from bus b to t2. The last case in the table needs this edge: keying b from
    // t2 adds the way back and closes the loop.
    ASSERT_TRUE(
        check_apply(p, RouteConnect{"e1", nr("bus.b"), nr("track.t2"), Num::from_u64(1), Tap::Post})
            .has_value());

    // The second row also fixes the order of the checks. The master keyed from itself breaks two
    // rules, and the own-host text must win over the one about the sink.
    const struct {
        const char* host;
        const char* source;
        const char* payload;
    } cases[] = {
        {"track.t1", "master", "master is the sink and can never be a sidechain key source"},
        {"master", "master",
         "sidechain source master is the fx's own host; that is the internal detector (no link), "
         "not a sidechain"},
        {"track.t1", "track.t1",
         "sidechain source track.t1 is the fx's own host; that is the internal detector (no link), "
         "not a sidechain"},
        {"track.t1", "track.gone", "sidechain source track.gone does not exist"},
        {"bus.b", "track.t2",
         "sidechain track.t2 -> bus.b would create a cycle: track.t2 -> bus.b -> track.t2"},
    };
    // A refused command stores no link, so the cases do not affect each other and t1's comp still
    // has no key when the clear below is tried.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " <- " + c.source);
        EXPECT_EQ(check_apply(p, FxSidechainSet{nr(c.host), "comp", nr(c.source)}).error(),
                  CommandError(K::Routing, c.payload));
    }
    EXPECT_EQ(
        check_apply(p, FxSidechainClear{nr("track.t1"), "comp"}).error(),
        CommandError(
            K::Routing,
            "fx comp has no sidechain link to clear (it already uses the internal detector)"));
}

TEST(ApplyFx, ReplacingALinkIsCheckedWithoutTheOldOne) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, FxAdd{nr("track.t2"), "comp", FxKind::Compressor}).has_value());
    // A key counts as a path from source to host, so this adds t1 -> t2 to the graph in which
    // cycles are sought.
    auto first = check_apply(p, FxSidechainSet{nr("track.t2"), "comp", nr("track.t1")});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->inverse->envelope().dump(),
              R"({"name":"fx.sidechain.clear","params":{"fxId":"comp","target":"track.t2"}})");
    // Other effects' links count: t2 -> t1 closes a cycle with comp's t1 -> t2.
    ASSERT_TRUE(check_apply(p, FxAdd{nr("track.t1"), "gate", FxKind::Gate}).has_value());
    EXPECT_EQ(check_apply(p, FxSidechainSet{nr("track.t1"), "gate", nr("track.t2")}).error().kind(),
              K::Routing);
    // The inverse must hold the previous source, t1. A plain clear would undo to no link at all.
    auto replaced = check_apply(p, FxSidechainSet{nr("track.t2"), "comp", nr("track.t3")});
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(
        replaced->inverse->envelope().dump(),
        R"({"name":"fx.sidechain.set","params":{"fxId":"comp","source":"track.t1","target":"track.t2"}})");
    // The very command refused above is accepted now. The old t1 -> t2 is gone, and t3 -> t2 -> t1
    // has no loop.
    EXPECT_TRUE(check_apply(p, FxSidechainSet{nr("track.t1"), "gate", nr("track.t2")}).has_value());

    // A stored cycle that runs through the effect's own old link is no reason
    // to refuse replacing that link: the replacement is what breaks it. (Its
    // undo would bring the cycle back and is refused, whole.)
    Project stored = base_project();
    // Written directly, because the commands would refuse the second half of this loop: the key
    // gives t1 -> t2 and the edge gives t2 -> t1.
    stored.tracks[1].fx.push_back(Fx{"comp", FxKind::Compressor, {}, nr("track.t1"), {}});
    stored.routing.edges.push_back(
        RouteEdge{"e1", nr("track.t2"), nr("track.t1"), Num::from_u64(1), Tap::Pre, {}});
    // Goes through apply_cmd for the same reason as the repeated-id removal: the undo here cannot
    // succeed.
    auto fixed = stored.apply_cmd(FxSidechainSet{nr("track.t2"), "comp", nr("track.t3")});
    ASSERT_TRUE(fixed.has_value());
    EXPECT_FALSE(
        stored.routing.find_cycle(stored.track_id_set(), stored.sidechain_links()).has_value());
    EXPECT_EQ(stored.apply_cmd(*fixed->inverse).error().kind(), K::Routing);
}

// Whatever mix of edges and sidechain keys is asked for, the graph of both
// together never holds a cycle, and the processing order always exists.
TEST(ApplyFx, EdgesAndSidechainsNeverCloseACycle) {
    const std::vector<std::string> refs{"track.t1", "track.t2", "track.t3",
                                        "bus.b1",   "bus.b2",   "master"};
    // Fixed seeds make a failing run repeatable with the same steps.
    for (std::uint64_t seed : {7u, 8u, 9u}) {
        Rng rng(seed);
        Project p = base_project();
        for (const char* b : {"b1", "b2"})
            ASSERT_TRUE(check_apply(p, RouteNodeAdd{b, NodeKind::Bus, b}).has_value());
        // Two effects per host allow two keys into one node at once, so replacing one link must
        // still take account of the other.
        for (const auto& host : refs)
            for (const char* id : {"x", "y"})
                ASSERT_TRUE(check_apply(p, FxAdd{nr(host), id, FxKind::Compressor}).has_value());
        std::size_t refused_cycles = 0;
        // Stops at the first recorded failure, so the output is not buried under later steps that
        // run on a project already known to be wrong.
        for (int step = 0; step < 300 && !HasFailure(); ++step) {
            const NodeRef a = nr(pick(refs, rng));
            const NodeRef b = nr(pick(refs, rng));
            // Both forms ask for the same direction, a -> b: as a key, a is the source and b the
            // host; as an edge, a feeds b.
            Cmd cmd =
                chance(rng, 0.5)
                    ? Cmd(FxSidechainSet{b, chance(rng, 0.5) ? "x" : "y", a})
                    : Cmd(RouteConnect{pooled_id(rng, "e", 12), a, b, Num::from_u64(1), Tap::Pre});
            // Some steps take an edge or a key away instead. Without them the graph would only
            // fill up, and paths that had been refused would never open again.
            if (chance(rng, 0.15)) cmd = RouteDisconnect{pooled_id(rng, "e", 12)};
            if (chance(rng, 0.1)) cmd = FxSidechainClear{b, "x"};
            auto r = check_apply(p, cmd);
            // Counts refusals for cycles alone; a master source or a self-key is turned down for
            // other reasons and says nothing about cycle detection.
            if (!r && r.error().payload().find("would create a cycle") != std::string::npos)
                ++refused_cycles;
            // Checked after refused steps as well as accepted ones. The sidechain links must be
            // passed in, since a loop may be made of an edge one way and a key the other.
            ASSERT_FALSE(p.routing.find_cycle(p.track_id_set(), p.sidechain_links()).has_value())
                << cmd.envelope().dump();
            ASSERT_TRUE(p.routing.schedule(p.track_ids(), p.sidechain_links()).has_value());
        }
        // Guards against an empty pass: if the random steps hardly ever tried to close a loop, the
        // checks above would prove little.
        EXPECT_GT(refused_cycles, 10u);
    }
}

TEST(ApplyFx, HostRestoreCheckListsTheRestoreOrder) {
    // A track host: its own link from a missing node, an edge to it from a
    // missing node, and a link keyed from it on another chain.
    Project p = base_project();
    p.tracks[0].fx.push_back(Fx{"a", FxKind::Gate, {}, nr("bus.gone"), {}});
    RouteEdge dangling{"e1", nr("bus.gone2"), nr("track.t1"), Num::from_u64(1), Tap::Post, {}};
    p.routing.edges.push_back(dangling);
    p.tracks[1].fx.push_back(Fx{"k", FxKind::Compressor, {}, nr("track.t1"), {}});
    p.tracks[1].fx.push_back(Fx{"k", FxKind::Compressor, {}, nr("track.t1"), {}});

    // Runs the check afresh against the present state of p. The test then removes one obstacle at
    // a time, and the next text to appear shows the order of the checks: the host's own keys, then
    // edges, then keys on other chains.
    auto err = [&] {
        return check_host_restore(p, "track.remove", nr("track.t1"), p.tracks[0].fx)
            .error()
            .payload();
    };
    EXPECT_EQ(err(),
              "track.remove: fx a on track.t1 is keyed from bus.gone, which fx.sidechain.set would "
              "refuse on undo "
              "(routing: sidechain source bus.gone does not exist), so removing it would not be "
              "undoable. Clear that "
              "sidechain first (fx.sidechain.clear).");
    p.tracks[0].fx[0].sidechain.reset();
    EXPECT_EQ(err(),
              "track.remove: routing edge e1 could not be reconnected on undo (routing: edge e1: "
              "source bus.gone2 does "
              "not exist), so removing it would not be undoable. Disconnect that edge first "
              "(route.disconnect).");
    p.routing.edges.clear();
    // Both effects on t2 are called k and keyed from t1. fx.sidechain.set goes by id and would
    // reach the first one, so the second one's key could not be restored.
    EXPECT_EQ(err(),
              "track.remove: fx k on track.t2 is keyed from track.t1, but an earlier effect there "
              "has the same id, so "
              "undo would re-key the wrong effect and removing it would not be undoable. Remove "
              "the earlier one first "
              "(fx.remove).");
    // With a single k left, the id leads to the right effect and its key from t1 no longer stands
    // in the way.
    p.tracks[1].fx.erase(p.tracks[1].fx.begin());
    EXPECT_TRUE(check_host_restore(p, "track.remove", nr("track.t1"), p.tracks[0].fx).has_value());
    // Copying an element of the vector into the same vector is allowed for push_back, even when it
    // reallocates. The copy has no key, as that was reset above, so the repeated id is the only
    // obstacle left.
    p.tracks[0].fx.push_back(p.tracks[0].fx[0]);
    EXPECT_EQ(err(),
              "track.remove: fx a appears more than once on track.t1, and fx.add would refuse to "
              "put the second one "
              "back on undo, so removing it would not be undoable. Remove the first one first "
              "(fx.remove).");
}

// Effects are added as master, bus, track, the reverse of the expected result, so the order can
// only come from the walk: tracks, then routing nodes, then the master. Each restore command names
// its own host and effect.
TEST(ApplyFx, ClearLinksToReturnsOneRestorePerLinkInWalkOrder) {
    Project p = base_project();
    p.routing.nodes.push_back(RouteNode{"b", NodeKind::Bus, "B", {}, {}, {}});
    p.master.fx.push_back(Fx{"m", FxKind::Limiter, {}, nr("track.t3"), {}});
    p.routing.nodes[0].fx.push_back(Fx{"n", FxKind::Gate, {}, nr("track.t3"), {}});
    p.tracks[0].fx.push_back(Fx{"t", FxKind::Gate, {}, nr("track.t3"), {}});
    p.tracks[1].fx.push_back(Fx{"u", FxKind::Gate, {}, nr("track.t1"), {}});
    auto cmds = clear_links_to(p, nr("track.t3"));
    EXPECT_EQ(
        dumps(cmds),
        (std::vector<std::string>{
            R"({"name":"fx.sidechain.set","params":{"fxId":"t","source":"track.t3","target":"track.t1"}})",
            R"({"name":"fx.sidechain.set","params":{"fxId":"n","source":"track.t3","target":"bus.b"}})",
            R"({"name":"fx.sidechain.set","params":{"fxId":"m","source":"track.t3","target":"master"}})"}));
    // The call changes p as well as returning commands. Only u is still keyed, and from t1, so
    // links from other sources are left alone.
    ASSERT_EQ(p.sidechain_links().size(), 1u);
    EXPECT_EQ(p.sidechain_links()[0].source, nr("track.t1"));
}

}  // namespace
}  // namespace velkor::timeline_core::testing
