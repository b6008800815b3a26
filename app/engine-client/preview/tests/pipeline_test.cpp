// The command road: schema check, transactions, refusals, undo and redo, the
// inverses written down before each command, and the undo property.
#include "undo_property.hpp"
#include "velkor/engine_client/catalog_schema.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::catalog;
using preview_testing::PreviewWorld;

// This only builds the command, and nothing happens until a test sends it. From an accepted begin
// to its commit, accepted commands are gathered, and the commit turns them into a single undo
// step.
cmd::Catalog txn_begin(const std::string& id) {
    return catalog("txn.begin", {{"txnId", id}});
}
// The id must be that of the open transaction. Any other id, or no open transaction at all, gets
// the same refusal.
cmd::Catalog txn_commit(const std::string& id) {
    return catalog("txn.commit", {{"txnId", id}});
}

// Three ways to get the id wrong: the key is missing, the text is empty, or the value is a number.
// Each gets a fresh world, so one case cannot leave a transaction open for the next.
TEST(PreviewPipeline, TxnBeginNeedsATextId) {
    const nlohmann::json bad[] = {nlohmann::json::object(), {{"txnId", ""}}, {{"txnId", 5}}};
    for (const auto& params : bad) {
        PreviewWorld w;
        const auto r = w.send(catalog("txn.begin", params));
        // The expected text comes from the schema itself, so the wording can change there without
        // breaking this test. Only the command name prefix is pinned below.
        const auto want = StudioCatalogSchema::refusal("txn.begin", params);
        ASSERT_TRUE(want) << params.dump();
        EXPECT_EQ(r, (StudioCommandResult{false, *want})) << params.dump();
        // With a start position of 0, rfind can match only at the front, so this is a prefix test.
        EXPECT_EQ(r.message->rfind("txn.begin: ", 0), 0u);
        EXPECT_FALSE(w.engine.openTxn());
        // A new engine stands at revision 1, and a refused begin must leave it there.
        EXPECT_EQ(w.engine.revision(), 1u);
    }
}

// The revision goes 1, 2, 3: one step for the accepted begin, one for the accepted commit, and
// none for the three refusals around them.
TEST(PreviewPipeline, TransactionsDoNotNestAndCommitByTheirId) {
    PreviewWorld w;
    EXPECT_EQ(w.send(txn_commit("a")),
              (StudioCommandResult{false, "txn.commit: no matching open txn"}));
    ASSERT_TRUE(w.send(txn_begin("a")).ok);
    EXPECT_EQ(w.engine.revision(), 2u);
    EXPECT_EQ(w.send(txn_begin("b")),
              (StudioCommandResult{false, "txn.begin: v1 transactions do not nest"}));
    EXPECT_EQ(w.send(txn_commit("b")),
              (StudioCommandResult{false, "txn.commit: no matching open txn"}));
    // The refused begin and commit of "b" must leave "a" open. The assert also guards the
    // dereference on the next line.
    ASSERT_TRUE(w.engine.openTxn());
    EXPECT_EQ(w.engine.openTxn()->id, "a");
    EXPECT_EQ(w.engine.revision(), 2u);
    EXPECT_EQ(w.send(txn_commit("a")), (StudioCommandResult{true, std::nullopt}));
    EXPECT_FALSE(w.engine.openTxn());
    EXPECT_EQ(w.engine.revision(), 3u);
    EXPECT_TRUE(w.engine.undoStack().empty());  // nothing was gathered
}

// The gain goes from -4.5 to -10 to 3, and the mute goes on and off. Undo runs the four inverse
// groups last to first: mute on, gain -10, gain -4.5, then the mute the track started with. Run
// first to last, they would end at -10 with the track muted.
TEST(PreviewPipeline, MuteThenGainIsOneUndoRestoringTheGainFirst) {
    PreviewWorld w;
    const Uuid t = w.trackID(1);
    // Plain auto makes a copy here, so the later commands cannot change what the undo is compared
    // with.
    const auto before = w.engine.tracks();
    ASSERT_TRUE(w.send(txn_begin("edit")).ok);
    ASSERT_TRUE(w.accepted(cmd::TrackMute{t, true}));
    ASSERT_TRUE(w.accepted(cmd::MixGain{t, -10}));
    // A second gain and a second mute: only undoing last to first gives the start back.
    ASSERT_TRUE(w.accepted(cmd::MixGain{t, 3}));
    ASSERT_TRUE(w.accepted(cmd::TrackMute{t, false}));
    ASSERT_TRUE(w.send(txn_commit("edit")).ok);
    ASSERT_EQ(w.engine.undoStack().size(), 1u);
    // This refers into the undo stack, so it has to be read before undo takes the step off.
    const auto& unit = w.engine.undoStack().back();
    // One group per command, in the order sent. The size checks also guard the indexing that
    // follows.
    ASSERT_EQ(unit.forwards.size(), 4u);
    ASSERT_EQ(unit.inverseGroups.size(), 4u);
    using R = StudioMockEngine::RestoreCommand;
    // Each inverse is taken from the state just before its own command. The first gain saves the
    // starting -4.5, and the second saves the -10 the first one wrote, not the value from the
    // start of the transaction.
    EXPECT_EQ(unit.inverseGroups[1],
              (std::vector<StudioMockEngine::MockRestore>{R{cmd::MixGain{t, -4.5}}}));
    EXPECT_EQ(unit.inverseGroups[2],
              (std::vector<StudioMockEngine::MockRestore>{R{cmd::MixGain{t, -10}}}));
    const uint64_t rev = w.engine.revision();
    ASSERT_TRUE(w.engine.undo());
    // Four commands are undone, but the revision moves by one, because the step counts as a single
    // change.
    EXPECT_EQ(w.engine.revision(), rev + 1);
    EXPECT_EQ(w.engine.tracks(), before);
    ASSERT_TRUE(w.engine.redo());
    EXPECT_EQ(w.track(1).volumeDB, 3.0);
    EXPECT_FALSE(w.track(1).muted);
}

// An accepted command makes the commit record a step even when it has nothing to restore, while
// refused commands are not gathered at all. The two blocks show one side each, in separate worlds.
TEST(PreviewPipeline, TransactionOfRefusalsAndOfSeeks) {
    {
        PreviewWorld w;
        ASSERT_TRUE(w.send(txn_begin("x")).ok);
        EXPECT_FALSE(w.send(cmd::MixEq{w.trackID(0), 9, 100, 0, 1}).ok);
        EXPECT_FALSE(w.send(cmd::ProjectSetTempo{5}).ok);
        ASSERT_TRUE(w.send(txn_commit("x")).ok);
        // Begin takes 1 to 2 and commit takes 2 to 3. The two refusals between them add nothing.
        EXPECT_EQ(w.engine.revision(), 3u);
        EXPECT_TRUE(w.engine.undoStack().empty());
        EXPECT_TRUE(w.engine.redoStack().empty());
    }
    {
        PreviewWorld w;
        ASSERT_TRUE(w.send(txn_begin("s")).ok);
        ASSERT_TRUE(w.accepted(cmd::TransportSeek{960}));
        ASSERT_TRUE(w.send(txn_commit("s")).ok);
        ASSERT_EQ(w.engine.undoStack().size(), 1u);
        // One seek gives one group, and that group is empty. This differs from having no groups,
        // since the groups still match the commands one to one.
        EXPECT_EQ(w.engine.undoStack()[0].inverseGroups,
                  (std::vector<std::vector<StudioMockEngine::MockRestore>>{{}}));
        const auto before = preview_testing::undo_state(w.engine);
        const uint64_t rev = w.engine.revision();
        ASSERT_TRUE(w.engine.undo());
        EXPECT_EQ(preview_testing::undo_state(w.engine), before);
        // The playhead stays at 960: undo uses up the step and moves the revision, but does not
        // take a seek back.
        EXPECT_EQ(w.engine.currentSnapshot().transport.positionTicks, 960);
        EXPECT_EQ(w.engine.revision(), rev + 1);
    }
}

TEST(PreviewPipeline, ASeekKeepsTheRedoHistoryAMuteEmptiesIt) {
    PreviewWorld w;
    const Uuid t = w.trackID(0);
    ASSERT_TRUE(w.accepted(cmd::TrackMute{t, true}));
    ASSERT_TRUE(w.engine.undo());
    ASSERT_EQ(w.engine.redoStack().size(), 1u);
    // Redo still holds the undone mute. Moving, starting and stopping the transport are accepted
    // commands, yet none of them may drop it.
    ASSERT_TRUE(w.accepted(cmd::TransportSeek{3840}));
    ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
    ASSERT_TRUE(w.accepted(cmd::TransportStop{}));
    EXPECT_EQ(w.engine.redoStack().size(), 1u);
    // Solo is an edit of the song, so the waiting redo step has to go. Replaying it later would
    // put it on top of a state it was not recorded from.
    ASSERT_TRUE(w.accepted(cmd::TrackSolo{t, true}));
    EXPECT_TRUE(w.engine.redoStack().empty());
    EXPECT_FALSE(w.engine.redo());
}

// A mute and its undo come first so that redo holds one step. A refusal that wrongly emptied the
// redo history would go unnoticed if that history were empty from the start.
TEST(PreviewPipeline, RefusalsChangeNothing) {
    PreviewWorld w;
    ASSERT_TRUE(w.accepted(cmd::TrackMute{w.trackID(0), true}));
    ASSERT_TRUE(w.engine.undo());
    const auto state = preview_testing::undo_state(w.engine);
    const uint64_t rev = w.engine.revision();
    const auto undoDepth = w.engine.undoStack().size();
    const auto redoDepth = w.engine.redoStack().size();
    // Minted ids repeat their count in bytes 1 to 7, where this one has zeros, so it cannot match
    // an id the engine minted.
    const Uuid stranger = preview_testing::counting_uuid(31337);
    // Two kinds of refusal are mixed here. Commands with a sound shape but an impossible target or
    // value answer "rejected" after their name, while an unknown name or a badly typed parameter
    // gets the schema's own text. The commit with no open transaction has a message of its own.
    struct Case {
        StudioEngineCommand command;
        std::string message;
    } cases[] = {
        {cmd::ClipSplit{w.clipID(0, 0), 0}, "clip.split: rejected"},
        {cmd::ClipRemove{stranger}, "clip.remove: rejected"},
        {cmd::TrackMute{stranger, true}, "track.mute: rejected"},
        {cmd::MixGain{stranger, 0}, "mix.gain: rejected"},
        {cmd::DeviceRemove{w.trackID(0), "nope"}, "device.remove: rejected"},
        {cmd::AutopointMove{w.trackID(0), StudioAutoTarget::volume, "nope", 0, 0},
         "autopoint.move: rejected"},
        {cmd::ProjectSetTimeSig{4, 0}, "project.setTimeSig: rejected"},
        {catalog("marker.remove", {{"markerId", "nope"}}), "marker.remove: rejected"},
        {catalog("no.such.command", nlohmann::json::object()),
         *StudioCatalogSchema::refusal("no.such.command", nlohmann::json::object())},
        {catalog("track.rename", {{"trackId", 7}}),
         *StudioCatalogSchema::refusal("track.rename", {{"trackId", 7}})},
        {catalog("txn.commit", {{"txnId", "none"}}), "txn.commit: no matching open txn"},
    };
    // All cases share one world and are compared with the same starting state, so a change left by
    // one case also shows up in those after it.
    for (const auto& c : cases) {
        EXPECT_EQ(w.send(c.command), (StudioCommandResult{false, c.message}))
            << catalogName(c.command);
        EXPECT_EQ(w.engine.revision(), rev);
        EXPECT_EQ(preview_testing::undo_state(w.engine), state);
        EXPECT_EQ(w.engine.undoStack().size(), undoDepth);
        EXPECT_EQ(w.engine.redoStack().size(), redoDepth);
    }
    // Index 8 is the unknown command. A row added before it moves the index, and this line has to
    // follow.
    EXPECT_NE(cases[8].message.find("unknown command no.such.command"), std::string::npos);
}

// The pan is still held by the open transaction when undo runs, so the stack holds only the mute.
// The commit then adds the pan as its own step, which is why the stack has one entry afterwards
// and not two.
TEST(PreviewPipeline, UndoWhileATransactionIsOpen) {
    PreviewWorld w;
    const Uuid t = w.trackID(0);
    ASSERT_TRUE(w.accepted(cmd::TrackMute{t, true}));
    ASSERT_TRUE(w.send(txn_begin("later")).ok);
    ASSERT_TRUE(w.accepted(cmd::MixPan{t, 0.5}));
    ASSERT_TRUE(w.engine.undo());  // the mute, not the open transaction's pan
    EXPECT_FALSE(w.track(0).muted);
    EXPECT_EQ(w.track(0).pan, 0.5);
    ASSERT_TRUE(w.send(txn_commit("later")).ok);
    ASSERT_EQ(w.engine.undoStack().size(), 1u);
    // The undo came after the pan, so it is the commit, not the pan, that has to leave redo empty.
    EXPECT_TRUE(w.engine.redoStack().empty());
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.track(0).pan, 0.0);
}

TEST(PreviewPipeline, EmptyHistoriesAnswerFalse) {
    PreviewWorld w;
    EXPECT_FALSE(w.engine.undo());
    EXPECT_FALSE(w.engine.redo());
    EXPECT_EQ(w.engine.revision(), 1u);
}

TEST(PreviewInverse, ARemovedTrackReturnsToItsPlace) {
    PreviewWorld w;
    const Uuid t = w.trackID(1);
    // The list shrinks on each pass, so the clip to remove is always number 0. A refusal leaves
    // the test through the assert, so the loop cannot run forever.
    while (!w.track(1).clips.empty())
        ASSERT_TRUE(w.accepted(cmd::ClipRemove{w.clipID(1, 0)}));
    ASSERT_TRUE(w.accepted(cmd::DeviceAdd{t, "d1", "synth"}));
    ASSERT_TRUE(w.accepted(cmd::AutopointAdd{t, StudioAutoTarget::pan, "p1", 960, 0.25}));
    // A copy of the whole track, with its device and pan point, kept because the removal below
    // takes the original out of the engine.
    const StudioTrackSnapshot kept = w.track(1);
    ASSERT_TRUE(w.accepted(cmd::TrackRemove{t}));
    EXPECT_EQ(w.engine.tracks().size(), 7u);
    // The order is undo, redo, undo. The second round shows that a redone removal can be undone
    // just as fully as the first one.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(w.engine.undo());
        ASSERT_EQ(w.engine.tracks().size(), 8u);
        EXPECT_EQ(w.track(1), kept);
        if (round == 0) {
            ASSERT_TRUE(w.engine.redo());
            EXPECT_EQ(w.engine.tracks().size(), 7u);
            // After the redo, place 1 holds the track that used to follow, so the removal hit the
            // same track again.
            EXPECT_NE(w.track(1).id, t);
        }
    }
}

TEST(PreviewInverse, ARemovedClipReturnsAsTheThirdClip) {
    PreviewWorld w;
    // A clip from the middle of the list shows that undo puts it back in its place. A clip from
    // the end could not tell inserting from appending.
    const StudioClipSnapshot third = w.track(3).clips[2];
    ASSERT_TRUE(w.accepted(cmd::ClipRemove{third.id}));
    EXPECT_EQ(w.track(3).clips.size(), 15u);
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.track(3).clips.at(2), third);
    EXPECT_EQ(w.track(3).clips.size(), 16u);
}

TEST(PreviewInverse, ARemovedDeviceReturnsToItsPlace) {
    PreviewWorld w;
    const Uuid t = w.trackID(0);
    for (const char* id : {"a", "b", "c"})
        ASSERT_TRUE(w.accepted(cmd::DeviceAdd{t, id, "synth"}));
    // The first of three is removed on purpose. If undo appended the device, the order would be b,
    // c, a and both id checks below would fail.
    ASSERT_TRUE(w.accepted(cmd::DeviceRemove{t, "a"}));
    ASSERT_TRUE(w.engine.undo());
    ASSERT_EQ(w.track(0).devices.size(), 3u);
    EXPECT_EQ(w.track(0).devices[0].id, "a");
    EXPECT_EQ(w.track(0).devices[2].id, "c");
}

// One world runs through all the parts, so order matters: the later counts and indexes rest on the
// mute and the added track before them.
TEST(PreviewInverse, TypedCases) {
    PreviewWorld w;
    const Uuid t = w.trackID(0);
    using R = StudioMockEngine::RestoreCommand;
    using Restores = std::vector<StudioMockEngine::MockRestore>;

    // Muting a muted track still makes a step; its undo changes only the revision.
    ASSERT_TRUE(w.accepted(cmd::TrackMute{t, true}));
    const auto muted = preview_testing::undo_state(w.engine);
    ASSERT_TRUE(w.accepted(cmd::TrackMute{t, true}));
    EXPECT_EQ(w.engine.undoStack().size(), 2u);
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(preview_testing::undo_state(w.engine), muted);

    // A track id that is not a UUID: an undo step that removes nothing.
    ASSERT_TRUE(w.accepted(cmd::TrackAdd{"nope", "N", 0}));
    // The undo succeeds although it has no track to remove, so the step is used up and the track
    // stays.
    ASSERT_TRUE(w.engine.undo());
    // Eight tracks at the start plus the one that stayed. The new track sits at place 0, so the
    // others have moved down by one, while t still names the same track as before.
    EXPECT_EQ(w.engine.tracks().size(), 9u);
    EXPECT_EQ(w.track(0).name, "N");

    // Calling inverse applies nothing; it answers from the current state. There is no band 7 to
    // read a value from, so there is nothing to restore.
    EXPECT_TRUE(w.engine.inverse(cmd::MixEq{t, 7, 100, 0, 1}).empty());
    // Band 2 stands at 2500, so that is what the inverse writes back in place of the proposed 100.
    EXPECT_EQ(w.engine.inverse(cmd::MixEq{t, 2, 100, 0, 1}),
              (Restores{R{cmd::MixEq{t, 2, 2500, 0, 1}}}));
    // The inverse carries the whole earlier limiter setting, not only the values that differ.
    EXPECT_EQ(w.engine.inverse(cmd::MixLimiterSet{true, -3, 10}),
              (Restores{R{cmd::MixLimiterSet{false, -1.0, 50}}}));
    EXPECT_EQ(w.engine.inverse(cmd::ProjectSetTimeSig{7, 8}),
              (Restores{R{cmd::ProjectSetTimeSig{4, 4}}}));
    // The last two commands do have inverses when their ids exist, but these ids match nothing.
    // The first four give none even for a real clip or track.
    for (const StudioEngineCommand& none :
         {StudioEngineCommand{cmd::ClipSplit{w.clipID(1, 0), 5000}},
          StudioEngineCommand{cmd::ClipTrim{w.clipID(1, 0), 0, 960}},
          StudioEngineCommand{cmd::TrackArm{t, true}}, StudioEngineCommand{cmd::TransportPlay{}},
          StudioEngineCommand{cmd::ClipRemove{preview_testing::counting_uuid(5000000)}},
          StudioEngineCommand{cmd::TrackMute{preview_testing::counting_uuid(5000000), true}}})
        EXPECT_TRUE(w.engine.inverse(none).empty()) << catalogName(none);

    // Clearing an empty lane makes no step; a lane of points one step that re-adds them.
    const Uuid vo = w.trackID(8);
    // The added track moved this one from place 7 to 8. The name check stops the test if the index
    // ever points elsewhere.
    ASSERT_EQ(w.track(8).name, "VO (imported)");
    const auto depth = w.engine.undoStack().size();
    ASSERT_TRUE(w.accepted(cmd::AutolaneClear{vo, StudioAutoTarget::pan}));
    EXPECT_EQ(w.engine.undoStack().size(), depth);
    const auto lane = w.track(8).volumeAutomation;
    ASSERT_TRUE(w.accepted(cmd::AutolaneClear{vo, StudioAutoTarget::volume}));
    EXPECT_EQ(w.engine.undoStack().size(), depth + 1);
    // One command, so one group, but with a restore for each of the five points. A single undo
    // therefore brings the whole lane back.
    EXPECT_EQ(w.engine.undoStack().back().inverseGroups[0].size(), 5u);
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.track(8).volumeAutomation, lane);
    // The flag is stored apart from the points, so undo has to set it again as well.
    EXPECT_TRUE(w.track(8).hasVolumeAutomation);
}

// Only the device add below is sent. The rows just ask for inverses, so they do not affect each
// other and may be reordered.
TEST(PreviewInverse, CatalogueRows) {
    PreviewWorld w;
    const Uuid t = w.trackID(0);
    ASSERT_TRUE(w.accepted(cmd::DeviceAdd{t, "dev", "synth"}));
    using R = StudioMockEngine::RestoreCommand;
    using Restores = std::vector<StudioMockEngine::MockRestore>;
    const std::string tt = t.text();
    // Whether a track id must be a real UUID depends on the inverse. Undoing a device add takes a
    // typed command that needs one, so "t1" gives nothing, while undoing a zone add is again a
    // catalogue command and passes "t1" on as text.
    struct Case {
        const char* label;
        cmd::Catalog command;
        Restores want;
    } cases[] = {
        {"import with a clip id",
         catalog("import.audio", {{"clipId", preview_testing::counting_uuid(9).text()}}),
         {R{cmd::ClipRemove{preview_testing::counting_uuid(9)}}}},
        {"import without a clip id", catalog("import.audio", {{"sourcePath", "/a.wav"}}), {}},
        {"device add",
         catalog("device.add", {{"trackId", tt}, {"deviceId", "x"}}),
         {R{cmd::DeviceRemove{t, "x"}}}},
        {"device add on a track id that is no UUID",
         catalog("device.add", {{"trackId", "t1"}, {"deviceId", "x"}}),
         {}},
        {"zone add",
         catalog("device.zone.add", {{"trackId", "t1"}, {"deviceId", "dev"}, {"zoneId", "z"}}),
         {R{catalog("device.zone.remove",
                    {{"trackId", "t1"}, {"deviceId", "dev"}, {"zoneId", "z"}})}}},
        {"a parameter the device never had",
         catalog("device.param.set",
                 {{"trackId", tt}, {"deviceId", "dev"}, {"key", "cutoff"}, {"value", 3}}),
         {R{catalog("device.param.clear",
                    {{"trackId", tt}, {"deviceId", "dev"}, {"key", "cutoff"}})}}},
        {"clearing a parameter the device does not have",
         catalog("device.param.clear", {{"trackId", tt}, {"deviceId", "dev"}, {"key", "cutoff"}}),
         {}},
        {"a parameter of a device that is not there",
         catalog("device.param.set", {{"trackId", tt}, {"deviceId", "gone"}, {"key", "cutoff"}}),
         {}},
        {"a zone that is not there",
         catalog("device.zone.remove", {{"trackId", tt}, {"deviceId", "dev"}, {"zoneId", "z"}}),
         {}},
        {"a routing edit",
         catalog("route.node.add", {{"nodeId", "b1"}}),
         {R{catalog("route.node.remove", {{"nodeId", "b1"}})}}},
        {"a name no inverse covers", catalog("track.mute", {{"trackId", tt}}), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.engine.inverse(c.command), c.want) << c.label;
}

// The sequence is built from the effects passed in, not from the engine: neither the bus nor the
// effects exist in this world.
TEST(PreviewInverse, EffectChainRestoreSequence) {
    PreviewWorld w;
    StudioFx reverb;
    reverb.id = "fx1";
    reverb.kind = StudioFxKind::reverb;
    // The keys are given as mix, decay, but the commands are expected as decay, mix, so the result
    // does not follow the order written here.
    reverb.params = {{"mix", 0.3}, {"decay", 2.5}};
    reverb.sidechain = StudioNodeRefs::master();
    StudioFx eq;
    eq.id = "fx2";
    eq.kind = StudioFxKind::eq;
    const auto seq = w.engine.fxRestoreSequence(StudioNodeRefs::bus("verb"), {reverb, eq});
    using preview_testing::catalog;
    // An effect has to be added before its parameters and key can be set, so each one is finished
    // before the next begins. The reverb needs four commands, and the eq, with no values and no
    // key, only its add.
    const std::vector<StudioEngineCommand> want{
        catalog("fx.add", {{"target", "bus.verb"}, {"fxId", "fx1"}, {"kind", "reverb"}}),
        catalog("fx.param.set",
                {{"target", "bus.verb"}, {"fxId", "fx1"}, {"key", "decay"}, {"value", 2.5}}),
        catalog("fx.param.set",
                {{"target", "bus.verb"}, {"fxId", "fx1"}, {"key", "mix"}, {"value", 0.3}}),
        catalog("fx.sidechain.set",
                {{"target", "bus.verb"}, {"fxId", "fx1"}, {"source", "master"}}),
        catalog("fx.add", {{"target", "bus.verb"}, {"fxId", "fx2"}, {"kind", "eq"}}),
    };
    EXPECT_EQ(seq, want);
    EXPECT_TRUE(w.engine.fxRestoreSequence(StudioNodeRefs::track("t2"), {}).empty());
    EXPECT_EQ(
        std::get<cmd::Catalog>(w.engine.fxRestoreSequence(StudioNodeRefs::track("t2"), {eq})[0])
            .params.at("target"),
        "track.t2");
}

// Each seed gets a fresh world with the same clock and ids, so a failing seed fails the same way
// on every run.
TEST(PreviewUndoProperty, UndoAllGivesTheStartRedoAllTheEnd) {
    const auto makers = preview_testing::typed_undoable_makers();
    int accepted = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        PreviewWorld w;
        accepted += preview_testing::check_undo_redo_round_trip(w, makers, seed, 60);
        if (HasFailure()) break;
    }
    // If nearly every command were refused, undoing all of them would give the start back
    // trivially. More than 800 accepted in total, over 20 per seed, rules that out.
    EXPECT_GT(accepted, 40 * 20);  // the sequences did edit the song
}

TEST(PreviewUndoProperty, CatalogueAndRoutingEditsUndoExactly) {
    const auto catalogue = preview_testing::catalogue_undoable_makers();
    // A copy, because the unmixed list is still needed for the first 20 seeds.
    auto mixed = catalogue;
    // Track removals and additions move the routing ids under the graph too.
    for (auto& m : preview_testing::typed_undoable_makers())
        mixed.push_back(std::move(m));
    int accepted = 0;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        PreviewWorld w;
        accepted += preview_testing::check_undo_redo_round_trip(w, catalogue, seed, 150);
        if (HasFailure()) return;
    }
    // Counted before the typed edits join in, so they cannot hide catalogue commands that are
    // mostly refused.
    EXPECT_GT(accepted, 20 * 40);  // the catalogue edits alone did edit the song
    for (uint64_t seed = 21; seed <= 40; ++seed) {
        PreviewWorld w;
        preview_testing::check_undo_redo_round_trip(w, mixed, seed, 150);
        if (HasFailure()) return;
    }
}

// A round trip compares only the ends, so a wrong step could be covered by an earlier one that
// restores the same value. Looking at each step closes that gap.
TEST(PreviewUndoProperty, EachCatalogueUndoGivesBackTheStateBeforeIt) {
    const auto makers = preview_testing::catalogue_undoable_makers();
    for (uint64_t seed = 41; seed <= 80; ++seed) {
        PreviewWorld w;
        preview_testing::check_each_undo_step(w, makers, seed, 150);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace velkor::engine_client
