// Command routing: which commands the host handles itself, which go to the
// command session, and which run a second handler after the session took them.
#include <fmt/format.h>

#include "host_util.hpp"
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/agent_surface/host/stems.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// Sent whole whichever of the two flags was set, so the wording has to fit both.
constexpr std::string_view kImportIgnoredNote =
    "These parameters are declared in the catalog and are NOT implemented by import.audio: the "
    "file was imported and placed as one ordinary clip. For stem separation use "
    "studio_open_in_studio (beat-tracked tempo, separation, bar-aligned stem tracks with "
    "lineage) or import.stems with stems you separated yourself. To fit imported audio to the "
    "project tempo, place it and then set clip.warp.set with mode 'conform'.";

constexpr std::string_view kGenSongIgnoredNote =
    "insertAtTicks is declared in the catalog and is NOT implemented by gen.song: the request is "
    "recorded, and where the result lands is decided when the take is placed, not here. To "
    "control the position, promote the take onto a clip you placed (take.promote), or place the "
    "landed asset with clip.place at the tick you want.";

constexpr std::string_view kPublishNote =
    "Publishing is handled by the application's own existing path to the publishing site; the "
    "engine surface records intent only.";

// A name on this list makes submit() call transport_after once the session has accepted the
// command. A transport command left off it would still reach the session, but without that second
// step.
bool is_transport(std::string_view name) {
    return name == "transport.play" || name == "transport.stop" || name == "transport.seek" ||
           name == "transport.loop.set" || name == "transport.loop.clear" ||
           name == "transport.metronome";
}

bool is_record(std::string_view name) {
    return name == "record.start" || name == "record.stop" || name == "record.rotate" ||
           name == "record.cancel" || name == "record.inputListen";
}

}  // namespace

// path_origin compares this exact kind and name to exempt the app from the path checks; the same
// holds for copilot_actor.
tc::Actor app_actor() {
    return tc::Actor{tc::ActorKind::User, "app"};
}
tc::Actor copilot_actor() {
    return tc::Actor{tc::ActorKind::Agent, "copilot"};
}

// An absent key, a value of another type and params that are no object all give the same error. An
// empty string is accepted.
std::expected<std::string, StudioError> str_param(const json& params, std::string_view key) {
    if (params.is_object()) {
        auto it = params.find(key);
        if (it != params.end() && it->is_string()) return it->get<std::string>();
    }
    return std::unexpected(
        StudioError::invalid_argument(fmt::format("missing string param '{}'", key)));
}

StudioHost::StudioHost(tc::Session s) : session(std::move(s)) {}

// Reports only flags that are literally true: {"separate": true, "conform": false} gives
// ["separate"], and a string "true" or the number 1 is not reported.
json import_ignored_params(const json& params) {
    json ignored = json::array();
    for (const char* key : {"separate", "conform"}) {
        if (params.is_object()) {
            auto it = params.find(key);
            if (it != params.end() && it->is_boolean() && it->get<bool>()) ignored.push_back(key);
        }
    }
    return ignored;
}

// Adds both keys or neither, so their presence in a report means that something was ignored.
void add_import_ignored_params(const json& params, json& report) {
    json ignored = import_ignored_params(params);
    if (ignored.empty() || !report.is_object()) return;
    report["ignoredParams"] = std::move(ignored);
    report["ignoredParamsNote"] = kImportIgnoredNote;
}

// A position of 0 is not reported, nor is a value json_u64 cannot read. If it reads 1920, the
// result names insertAtTicks and carries the note.
void add_gen_song_ignored_params(const json& params, json& result) {
    if (!params.is_object() || !result.is_object()) return;
    auto it = params.find("insertAtTicks");
    if (it == params.end()) return;
    const auto ticks = json_u64(*it);
    if (!ticks || *ticks == 0) return;
    result["ignoredParams"] = json::array({"insertAtTicks"});
    result["ignoredParamsNote"] = kGenSongIgnoredNote;
}

// The first matching branch answers. Project, import, export and publish commands return before
// bus_submit; transport, record and midi commands pass it and then a second handler; any other
// name goes to the session alone.
std::expected<json, StudioError> StudioHost::submit(tc::Actor actor, std::string_view name,
                                                    const json& params) {
    // Runs before the name is routed, so commands that never reach bus_submit, such as
    // project.open, trigger it as well.
    if (name != "record.rotate") record->reap_record_landings(*this, false);

    if (name == "project.new") return project_new(path_caller(actor), params);
    if (name == "project.open") return project_open(path_caller(actor), params);
    if (name == "project.save") {
        if (auto ok = save(); !ok) return std::unexpected(std::move(ok.error()));
        return json{{"ok", true}, {"seq", session.seq()}};
    }
    if (name == "import.audio") return import_audio(std::move(actor), params);
    if (name == "import.stems") return import_stems_params(*this, path_caller(actor), params);
    if (name == "export.stems" || name == "export.master" || name == "export.region" ||
        name == "export.manifest") {
        return run_export(*this, path_caller(actor), name, params);
    }
    if (name == "publish.track") return publish_track(params);

    // Roads that run a second handler once the session has accepted the command.
    const bool transport = is_transport(name);
    const bool recording = is_record(name);
    const bool midi = name.starts_with("midi.");
    if (transport || recording || midi) {
        // The session and the second handler both work from this one copy.
        const json given = params;
        // Has to be taken before the actor is moved into bus_submit on the next line; a moved-from
        // name could turn the app into an outside caller.
        const PathCaller caller = path_caller(actor);
        auto accepted = bus_submit(std::move(actor), name, given);
        if (!accepted) return std::unexpected(std::move(accepted.error()));
        // The second handler's answer is what the caller gets; the reply bus_submit built is used
        // only to detect a refusal.
        if (transport) return transport_after(name, given);
        if (recording) return record->apply_record(*this, name, given);
        // The local bool hides the member of the same name, hence this->.
        return this->midi->apply(*this, name, given, caller);
    }

    auto result = bus_submit(std::move(actor), name, params);
    if (!result) return result;
    // These steps follow an accepted command only; a refused track.arm leaves the input devices
    // and listening untouched.
    if (name == "track.arm") {
        record->refresh_input_devices();
        record->close_listening_if_capturing();
    } else if (name == "gen.song") {
        add_gen_song_ignored_params(params, *result);
    }
    return result;
}

// A live engine that fails to take the change does not fail the command: the reply still says ok,
// with the reason in liveRenderError, which is null otherwise.
std::expected<json, StudioError> StudioHost::bus_submit(tc::Actor actor, std::string_view name,
                                                        const json& params) {
    const tc::EntryMeta meta = entry_meta(std::move(actor));
    auto submitted = session.submit_json(meta, name, params);
    if (!submitted) return std::unexpected(StudioError(submitted.error()));
    // Must precede the reply, which reads the live_error this call sets.
    push_live_session();
    return json{{"ok", true},
                {"command", name},
                {"seq", submitted->seq},
                {"journaled", submitted->journaled},
                {"mutated", submitted->mutated},
                {"duplicate", submitted->duplicate},
                {"liveRenderError", live_error ? json(*live_error) : json(nullptr)}};
}

// Enters the command under the system actor, not the one who asked, and does not push to the live
// engine as bus_submit does.
std::expected<void, StudioError> StudioHost::journal_record(std::string_view name,
                                                            const json& params) {
    auto submitted = session.submit_json(entry_meta(tc::Actor::system()), name, params);
    if (!submitted) return std::unexpected(StudioError(submitted.error()));
    return {};
}

// The outcome of the abort is not reported, and the push happens either way.
void StudioHost::rollback_txn(tc::Actor actor) {
    UlidMeta meta(std::move(actor));
    (void)session.abort_txn(meta);
    // The live engine still plays what the aborted commands applied.
    push_live_session();
}

// The bool is the session's own answer, passed through. On an error neither the live engine nor
// the auto-created track is looked at.
std::expected<bool, StudioError> StudioHost::undo(tc::Actor actor) {
    UlidMeta meta(std::move(actor));
    auto undone = session.undo(meta);
    if (!undone) return std::unexpected(StudioError(undone.error()));
    push_live_session();
    note_auto_create_undo();
    return *undone;
}

// Checks the auto-created track too, since redoing a deletion can remove a track just as undoing
// its creation does.
std::expected<bool, StudioError> StudioHost::redo(tc::Actor actor) {
    UlidMeta meta(std::move(actor));
    auto redone = session.redo(meta);
    if (!redone) return std::unexpected(StudioError(redone.error()));
    push_live_session();
    note_auto_create_undo();
    return *redone;
}

// Each push overwrites live_error, so it describes the latest push and not earlier ones.
void StudioHost::push_live_session() {
    live_error = live->push(*this);
}

// Acts only when the remembered track is gone from the project. Clearing the id makes later calls
// return at once, so the held pitches are copied once per lost track. It reads the project, so the
// undo or redo has to be applied first.
void StudioHost::note_auto_create_undo() {
    if (!auto_instrument_track) return;
    if (session.project().track(*auto_instrument_track) != nullptr) return;
    auto_instrument_track.reset();
    suppressed_pitches = held_pitches;
}

// Checks here only that both strings are present, sourcePath first, so empty params are told about
// sourcePath; import_audio_command then gets the whole params.
std::expected<json, StudioError> StudioHost::import_audio(tc::Actor actor, const json& params) {
    auto source = str_param(params, "sourcePath");
    if (!source) return std::unexpected(std::move(source.error()));
    auto target = str_param(params, "targetTrackId");
    if (!target) return std::unexpected(std::move(target.error()));
    return import_audio_command(*this, path_caller(actor), params);
}

// Success means that the request was journaled, which the reply states as recorded true and
// executed false. If journaling fails, the caller gets that error instead.
std::expected<json, StudioError> StudioHost::publish_track(const json& params) {
    if (auto ok = journal_record("publish.track", params); !ok)
        return std::unexpected(std::move(ok.error()));
    return json{{"ok", true}, {"recorded", true}, {"executed", false}, {"note", kPublishNote}};
}

}  // namespace velkor::agent_surface
