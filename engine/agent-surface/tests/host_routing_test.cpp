/*
 * Commands go into a StudioHost through submit, undo and redo, and the tests compare three
 * results: the calls the host made on its seams, the reply or error, and what the session
 * journaled. RoutingRig builds the host around fakes that write into one shared Log, so the order
 * of calls across seams can be compared as a single list. A table of commands covers the routes,
 * and the tests after it look closely at replies, tick to frame conversion, undo and transactions.
 * The last two check parameter reading and the text of errors without a host.
 */
#include <gtest/gtest.h>

#include <set>

#include "host/host_util.hpp"
#include "host_fakes.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/render/scripted_host.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
using nlohmann::json;
using testing::FakeLive;
using testing::FakeMidi;
using testing::Log;

const std::string kRequestId = "01HF7YAT001M6ZZS7F74B06PFR";
// No test here stores an asset under this hash, so the accepted publish.track calls also show that
// the command does not need the asset to be present.
const std::string kHash(64, 'a');

// Meant for objects: nlohmann's it.key() throws on a non-empty array or a scalar. Names alone are
// compared, so the values need checks of their own.
std::set<std::string> key_set_of(const json& o) {
    std::set<std::string> out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key());
    return out;
}

// Sets are compared whole, so a member added to the session reply fails the rows that use this
// until it is listed here.
const std::set<std::string> kSessionKeys = {"command", "duplicate", "journaled", "liveRenderError",
                                            "mutated", "ok",        "seq"};

struct RoutingRig {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Not owned: host.live owns the fake, so this pointer is good only until host.live is replaced
    // or the rig ends.
    FakeLive* live = nullptr;
    // No input devices: the record commands answer from the real state.
    std::shared_ptr<render::ScriptedHost> scripted = std::make_shared<render::ScriptedHost>();
    StudioHost host{
        tc::Session::with_sink(default_project("Routing"), std::make_unique<tc::MemoryJournal>())};

    RoutingRig() {
        // This takes seq 1 and is the one undo unit the rig starts with. Later tests rely on both:
        // the next journaled command gets seq 2, and a second undo finds nothing.
        auto ok = host.submit(app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
        EXPECT_TRUE(ok.has_value());
        auto fake_live = std::make_unique<FakeLive>(log);
        // Taken before the move, which leaves fake_live null; the object itself stays at the same
        // address.
        live = fake_live.get();
        host.live = std::move(fake_live);
        host.record = std::make_unique<RecordState>(RecordDevices{scripted});
        host.midi = std::make_unique<FakeMidi>(log);
        // Whatever the setup logged is dropped, so a test's expected calls start with its own
        // first command.
        log->clear();
    }
};

// One row per road: what the host called, which members the reply has and
// whether the session journaled an entry.
struct Road {
    std::string name;
    json params;
    Log calls;                        // the seams' log, in order
    std::set<std::string> keys;       // reply members; empty for a refusal
    std::optional<std::string> code;  // the refusal's code
    // Added to the seq read before the submit, so a 0 also proves that a transport or record
    // command is not journaled.
    int new_entries;
};

// Each row states where a command stops. A refusal with no calls was decided before the project
// was pushed, as with the position of -1. record.start is refused after its push, because the rig
// has no input device. In the accepted transport rows the push comes before the transport or
// metronome call. The bare name "midi" is an unknown command and does not reach the MIDI seam.
TEST(HostRouting, RoadTable) {
    // An insertAtTicks of 0 keeps the reply to the plain session members. With 960, as in
    // IgnoredParamsNotes, the reply gains ignoredParams and its note.
    const json gen_song = {{"requestId", kRequestId},
                           {"trackId", "t1"},
                           {"insertAtTicks", 0},
                           {"request", {{"caption", "a tune"}}}};
    const std::vector<Road> roads = {
        {"track.add", {{"trackId", "t2"}, {"name", "Two"}}, {"push"}, kSessionKeys, {}, 1},
        {"txn.begin", {{"txnId", "x1"}}, {"push"}, kSessionKeys, {}, 1},
        {"transport.play", json::object(), {"push", "live:0"}, {"ok", "transport"}, {}, 0},
        {"transport.seek",
         {{"positionTicks", 960}},
         {"push", "live:2"},
         {"ok", "transport"},
         {},
         0},
        {"transport.metronome",
         {{"enabled", true}},
         {"push", "metronome"},
         {"ok", "transport"},
         {},
         0},
        {"record.start", {{"trackId", "t1"}}, {"push"}, {}, "invalid_argument", 0},
        {"record.rotate",
         json::object(),
         {"push"},
         {"ok", "pendingLandings", "recording", "rotated"},
         {},
         0},
        {"midi.learn.stop",
         json::object(),
         {"push", "midi:midi.learn.stop"},
         {"midiAction"},
         {},
         0},
        {"midi", json::object(), {}, {}, "unknown_command", 0},
        {"track.arm", {{"trackId", "t1"}, {"armed", true}}, {"push"}, kSessionKeys, {}, 1},
        {"gen.song", gen_song, {"push"}, kSessionKeys, {}, 1},
        {"publish.track",
         {{"assetHash", kHash}, {"title", "Song"}},
         {},
         {"executed", "note", "ok", "recorded"},
         {},
         1},
        {"project.save", json::object(), {}, {}, "not_initialized", 0},
        {"project.new", {{"name", "X"}}, {}, {}, "not_initialized", 0},
        {"project.open", json::object(), {}, {}, "invalid_argument", 0},
        {"import.audio", {{"targetTrackId", "t1"}}, {}, {}, "invalid_argument", 0},
        {"import.audio",
         {{"sourcePath", "/no/such/file.wav"}, {"targetTrackId", "t1"}},
         {},
         {},
         "io_error",
         0},
        {"import.stems", json::object(), {}, {}, "invalid_argument", 0},
        {"export.master", json::object(), {}, {}, "invalid_argument", 0},
        {"export.manifest", json::object(), {}, {}, "invalid_argument", 0},
        {"transport.seek", {{"positionTicks", -1}}, {}, {}, "schema_violation", 0},
        {"track.add", {{"trackId", "t1"}, {"name", "Again"}}, {}, {}, "duplicate_id", 0},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name + " " + road.params.dump());
        // A new rig per row keeps rows independent; otherwise the transaction opened by the
        // txn.begin row would still be open for the rows after it.
        RoutingRig rig;
        const auto before_seq = rig.host.session.seq();
        // A copy, so that the check after a refusal compares with the earlier state and not the
        // project with itself.
        const tc::Project before = rig.host.session.project();
        auto result = rig.host.submit(app_actor(), road.name, road.params);
        EXPECT_EQ(*rig.log, road.calls);
        EXPECT_EQ(rig.host.session.seq(), before_seq + road.new_entries);
        if (road.code) {
            // ASSERT leaves the test at once, which is needed because error() may not be read on a
            // result that holds a value. The remaining rows then do not run.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().code(), *road.code);
            // A refused command changes nothing.
            EXPECT_EQ(rig.host.session.project(), before);
            EXPECT_FALSE(rig.host.playing);
            EXPECT_EQ(rig.host.position_ticks, 0u);
            // Pushes are not kept in sent, so this holds for record.start too, although its log
            // has a "push".
            EXPECT_TRUE(rig.live->sent.empty());
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().text();
            EXPECT_EQ(key_set_of(*result), road.keys);
        }
    }
}

TEST(HostRouting, SessionReplyMembers) {
    RoutingRig rig;
    // The live engine's refusal does not refuse the command: the track is still added and
    // journaled with seq 2, and the text comes back in liveRenderError.
    rig.live->refusal = "[audio_error] too many tracks";
    auto r = rig.host.submit(copilot_actor(), "track.add", {{"trackId", "t2"}, {"name", "Two"}});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (json{{"ok", true},
                        {"command", "track.add"},
                        {"seq", 2},
                        {"journaled", true},
                        {"mutated", true},
                        {"duplicate", false},
                        {"liveRenderError", "[audio_error] too many tracks"}}));
    // A reference into the session's entries, so it is used before the next submit appends
    // another.
    const tc::Envelope& entry = rig.host.session.entries().back();
    EXPECT_EQ(entry.actor, copilot_actor());
    EXPECT_EQ(entry.id.size(), 26u);

    // The next push succeeds, so its reply must show null and not the text left from the command
    // before.
    rig.live->refusal.reset();
    r = rig.host.submit(app_actor(), "track.add", {{"trackId", "t3"}, {"name", "Three"}});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE((*r)["liveRenderError"].is_null());
}

TEST(HostRouting, TransportUpdatesFieldsAndLiveEngine) {
    RoutingRig rig;
    ASSERT_TRUE(rig.host.submit(app_actor(), "transport.loop.set",
                                {{"startTicks", 960}, {"endTicks", 1920}}));
    // The host keeps its own fields in ticks; conversion to frames happens for the message to the
    // live engine.
    EXPECT_EQ(rig.host.loop_region, (std::pair<std::uint64_t, std::uint64_t>{960, 1920}));
    // 120 BPM at 48 kHz: one quarter note is 24000 frames.
    ASSERT_EQ(rig.live->sent.size(), 1u);
    // A quarter note is 960 ticks, so ticks 960 to 1920 become frames 24000 to 48000.
    EXPECT_EQ(rig.live->sent[0], (LiveTransportMsg{LiveTransportMsg::Op::SetLoop, 24000, 48000}));

    auto seek = rig.host.submit(app_actor(), "transport.seek", {{"positionTicks", 480}});
    ASSERT_TRUE(seek.has_value());
    EXPECT_EQ(rig.host.position_ticks, 480u);
    // 480 ticks are half a quarter note, hence 12000 frames. The loop message is still in sent, so
    // the seek is the last element.
    EXPECT_EQ(rig.live->sent.back(), (LiveTransportMsg{LiveTransportMsg::Op::Seek, 12000, 0}));

    rig.host.metronome_level_db = 0.0;
    ASSERT_TRUE(rig.host.submit(app_actor(), "transport.metronome", {{"enabled", true}}));
    EXPECT_TRUE(rig.host.metronome);
    ASSERT_TRUE(rig.live->metronome.has_value());
    EXPECT_EQ(rig.live->metronome->tempo_num, 120u);
    EXPECT_EQ(rig.live->metronome->beats_per_bar, 4u);
    EXPECT_TRUE(rig.live->metronome->enabled);
    // 0.25118864 is 10^(-12/20): a level of 0 dB reaches the live engine as a gain 12 dB below
    // full scale, not as 1.0.
    EXPECT_FLOAT_EQ(rig.live->metronome->level, 0.25118864f);

    ASSERT_TRUE(rig.host.submit(app_actor(), "transport.loop.clear", json::object()));
    EXPECT_FALSE(rig.host.loop_region.has_value());
}

TEST(HostRouting, TransportWithoutLiveEngineKeepsState) {
    // Built without the rig, so no live engine is installed. Play must still be accepted and
    // change the host's state, with "live" false in the reply.
    StudioHost host(
        tc::Session::with_sink(default_project("T"), std::make_unique<tc::MemoryJournal>()));
    auto r = host.submit(app_actor(), "transport.play", json::object());
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(host.playing);
    EXPECT_EQ((*r)["transport"], (json{{"playing", true},
                                       {"positionTicks", 0},
                                       {"loop", nullptr},
                                       {"metronomeEnabled", false},
                                       {"live", false},
                                       {"recording", false},
                                       {"recordingTrackId", nullptr},
                                       {"inputOpen", false},
                                       {"inputListening", false}}));
}

TEST(HostRouting, MidiIsInMemoryAndRecordStopAnswersWithoutARecording) {
    StudioHost host(
        tc::Session::with_sink(default_project("T"), std::make_unique<tc::MemoryJournal>()));
    auto r = host.submit(app_actor(), "midi.learn.stop", json::object());
    ASSERT_TRUE(r.has_value()) << r.error().text();
    // The host's own MIDI state answers here with "learning"; the rig's fake answers the same
    // command with "midiAction".
    EXPECT_EQ((*r)["learning"], false);
    r = host.submit(app_actor(), "record.stop", json::object());
    ASSERT_TRUE(r.has_value());
    // Stopping when nothing records is accepted, not an error; "landed" false tells the caller
    // that no take was placed.
    EXPECT_EQ(*r,
              (json{{"ok", true}, {"recording", false}, {"landed", false}, {"inputOpen", false}}));
}

TEST(HostRouting, IgnoredParamsNotes) {
    json report = {{"ok", true}};
    // A parameter is reported when it is true; "separate" is present but false, so it is left out.
    add_import_ignored_params({{"separate", false}, {"conform", true}}, report);
    EXPECT_EQ(report["ignoredParams"], json::array({"conform"}));
    EXPECT_TRUE(report["ignoredParamsNote"].get<std::string>().starts_with(
        "These parameters are declared in the catalog and are NOT implemented by import.audio"));
    json both = json::object();
    add_import_ignored_params({{"separate", true}, {"conform", true}}, both);
    // The order is fixed by the function, not by the parameters: nlohmann's default object sorts
    // its keys and would give "conform" first.
    EXPECT_EQ(both["ignoredParams"], json::array({"separate", "conform"}));
    json none = json::object();
    add_import_ignored_params({{"separate", false}}, none);
    // With nothing to report, neither the list nor the note is added.
    EXPECT_EQ(none, json::object());

    RoutingRig rig;
    const json song = {{"requestId", kRequestId},
                       {"trackId", "t1"},
                       {"insertAtTicks", 960},
                       {"request", {{"caption", "a tune"}}}};
    auto r = rig.host.submit(app_actor(), "gen.song", song);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ((*r)["ignoredParams"], json::array({"insertAtTicks"}));
    EXPECT_TRUE((*r)["ignoredParamsNote"].get<std::string>().starts_with(
        "insertAtTicks is declared in the catalog and is NOT implemented by gen.song"));
}

TEST(HostRouting, PublishRecordsIntentAsTheEngine) {
    RoutingRig rig;
    auto r = rig.host.submit(app_actor(), "publish.track", {{"assetHash", kHash}, {"title", "S"}});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)["recorded"], true);
    EXPECT_EQ((*r)["executed"], false);
    // The app submitted the command, yet the entry is written under the system actor.
    EXPECT_EQ(rig.host.session.entries().back().actor, tc::Actor::system());
    EXPECT_EQ(rig.host.session.entries().back().name, "publish.track");
    // Engine-made records never touch the live engine.
    EXPECT_EQ(*rig.log, (Log{}));
}

TEST(HostRouting, UndoRedoPushAndRecheckTheAutoCreatedTrack) {
    RoutingRig rig;
    auto undone = rig.host.undo(app_actor());
    ASSERT_TRUE(undone.has_value());
    EXPECT_TRUE(*undone);
    EXPECT_EQ(rig.host.session.project().track("t1"), nullptr);

    // The first undo removed t1, so this now names a track that does not exist, which is the state
    // the recheck has to clear.
    rig.host.auto_instrument_track = "t1";
    rig.host.held_pitches = {60, 64};
    rig.host.suppressed_pitches = {};
    rig.log->clear();
    // An undo with nothing to undo returns false, not an error, and still pushes and rechecks. The
    // stale track is cleared and the held pitches 60 and 64 become suppressed.
    undone = rig.host.undo(app_actor());  // nothing left to undo
    ASSERT_TRUE(undone.has_value());
    EXPECT_FALSE(*undone);
    EXPECT_EQ(*rig.log, (Log{"push"}));
    EXPECT_FALSE(rig.host.auto_instrument_track.has_value());
    EXPECT_EQ(rig.host.suppressed_pitches, (std::set<std::uint8_t>{60, 64}));

    // The empty undo above must not have discarded the redo of t1.
    auto redone = rig.host.redo(app_actor());
    ASSERT_TRUE(redone.has_value());
    EXPECT_TRUE(*redone);
    EXPECT_NE(rig.host.session.project().track("t1"), nullptr);

    ASSERT_TRUE(rig.host.submit(app_actor(), "txn.begin", {{"txnId", "x"}}));
    // Undo is refused while a transaction is open; the caller has to commit or roll back first.
    auto refused = rig.host.undo(app_actor());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), StudioErrorKind::Command);
    ASSERT_TRUE(rig.host.submit(app_actor(), "track.add", {{"trackId", "t9"}, {"name", "T9"}}));
    // Drops the push made by track.add, so the single push expected below is the rollback's own.
    rig.log->clear();
    rig.host.rollback_txn(app_actor());
    EXPECT_FALSE(rig.host.session.open_txn().has_value());
    EXPECT_EQ(rig.host.session.project().track("t9"), nullptr);
    // The live engine is given the project without what the transaction applied.
    EXPECT_EQ(*rig.log, (Log{"push"}));
    rig.host.rollback_txn(app_actor());  // nothing open: the error is dropped
}

TEST(HostRouting, StrParam) {
    EXPECT_EQ(str_param({{"k", "v"}}, "k").value(), "v");
    // A missing key, a value of the wrong type and parameters that are not an object all give the
    // same error, and none of them throws.
    for (const json& p : {json::object(), json{{"k", 1}}, json::array(), json(nullptr)}) {
        auto r = str_param(p, "k");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), "[invalid_argument] missing string param 'k'");
    }
}

TEST(StudioErrorText, CodesAndConversion) {
    const tc::CommandError unknown(tc::CommandErrorKind::UnknownTrack, "t9");
    const StudioError e(unknown);
    EXPECT_EQ(e.kind(), StudioErrorKind::Command);
    // The text is the code in brackets followed by the command error's own message.
    EXPECT_EQ(e.text(), "[unknown_track] " + unknown.message());
    // "autopoint" is one word in the code although the enumerator has AutoPoint, so codes cannot
    // be derived from the enumerator names by a plain rule.
    EXPECT_EQ(StudioError(tc::CommandError(tc::CommandErrorKind::UnknownAutoPoint, "p")).code(),
              "unknown_autopoint");
    EXPECT_EQ(StudioError::confirmation_required("say yes").text(),
              "[confirmation_required] say yes");
    struct Case {
        StudioError error;
        const char* code;
    };
    const Case cases[] = {{StudioError::not_initialized("m"), "not_initialized"},
                          {StudioError::invalid_argument("m"), "invalid_argument"},
                          {StudioError::io("m"), "io_error"},
                          {StudioError::audio("m"), "audio_error"},
                          {StudioError::gen("m"), "gen_error"},
                          {StudioError::rate_limited("m"), "rate_limited"},
                          {StudioError::unsupported("m"), "unsupported"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.error.text(), std::string("[") + c.code + "] m");
    // The expected text is computed from the same error_code, because its wording depends on the
    // platform.
    EXPECT_EQ(StudioError::io(std::make_error_code(std::errc::permission_denied)).message(),
              std::make_error_code(std::errc::permission_denied).message());
}

}  // namespace
}  // namespace velkor::agent_surface
