// The piano roll's note engine over the real engine: note sessions read from
// the engine's snapshot, every edit one `note.*` command; instrument tracks,
// note preview and the notes played live.
#include <algorithm>
#include <set>

#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::engine_client {

namespace {

// A loop counts only with both ends present and the start before the end; anything else reads as
// no loop.
std::optional<StudioTickRange> loop_region(const EngineJSON& transport) {
    auto loop = transport.dict("loop");
    if (!loop) return std::nullopt;
    auto s = loop->int64({"startTicks"});
    auto e = loop->int64({"endTicks"});
    if (!s || !e || !(*s < *e)) return std::nullopt;
    return StudioTickRange{*s, *e};
}

// Accepts either spelling of the keys and falls back to 4/4 with the anchor at 0. A negative
// anchor also becomes 0.
StudioBarGrid bar_grid(const EngineJSON& project) {
    EngineJSON ts =
        project.dict("timeSignature").value_or(project.dict("time_sig").value_or(EngineJSON()));
    StudioBarGrid g;
    // Limited to the range of a 32-bit integer so that the cast to int keeps the value.
    g.timeSignature.beatsPerBar = static_cast<int>(
        std::clamp<int64_t>(ts.int64({"numerator"}).value_or(4), INT32_MIN, INT32_MAX));
    g.timeSignature.beatUnit = static_cast<int>(
        std::clamp<int64_t>(ts.int64({"denominator"}).value_or(4), INT32_MIN, INT32_MAX));
    g.phaseAnchorTicks =
        std::max<int64_t>(project.int64({"phaseAnchorTicks", "phase_anchor_ticks"}).value_or(0), 0);
    return g;
}

// A single usable entry in tempoMap is enough to set aside the project's plain tempo. Without one,
// that tempo holds from tick 0, or 120 if it is absent or not positive.
StudioTempoMap tempo_map(const EngineJSON& project) {
    std::vector<StudioTempoChange> changes;
    for (const auto& e : project.array("tempoMap")) {
        auto bpm = e.number({"bpm"});
        // Written as a negated comparison so that a NaN is skipped too; bpm <= 0 would let it
        // through.
        if (!bpm || !(*bpm > 0)) continue;
        changes.push_back({e.int64({"startTicks"}).value_or(0), *bpm});
    }
    if (!changes.empty()) return StudioTempoMap::from(changes);
    double bpm = project.number({"bpm_wire", "bpmWire"}).value_or(120);
    if (!(bpm > 0)) bpm = 120;
    return StudioTempoMap({{0, 0, bpm}});
}

int note_engine_clamp_int(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// A failed snapshot and a project without tracks both give an empty list.
std::vector<std::string> RealStudioEngine::engineTrackIDs() {
    std::vector<std::string> out;
    auto reply = client_->engine.snapshot(std::nullopt);
    if (!reply) return out;
    const EngineJSON project = EngineJSON::parse(*reply).dict("project").value_or(EngineJSON());
    for (const auto& t : project.array("tracks"))
        if (auto id = t.string({"id", "trackId"})) out.push_back(*id);
    return out;
}

// Reads a full engine snapshot on every call and decides afterwards whether it holds news. An
// empty result can mean an unknown clip, a failed read, a clip that isn't MIDI or simply nothing
// new.
std::optional<StudioNoteSessionSnapshot> RealStudioEngine::noteSession(
    const Uuid& clipID, std::optional<uint64_t> ifNewerThan) {
    const auto engineClip = engineClipID(clipID);
    if (!engineClip) return std::nullopt;
    auto reply = client_->engine.snapshot(std::nullopt);
    if (!reply) return std::nullopt;
    const EngineJSON snap = EngineJSON::parse(*reply);
    // The engine's sequence number serves as the session's revision; the caller passes it back as
    // ifNewerThan.
    const uint64_t seq = snap.uint64({"seq"}).value_or(0);
    const EngineJSON transport = snap.dict("transport").value_or(EngineJSON());
    const bool playing = transport.boolean({"playing"}).value_or(false);
    const int64_t position = transport.int64({"positionTicks"}).value_or(0);
    const auto loop = loop_region(transport);

    // Nothing new only when the journal stands exactly at the caller's
    // revision (a lower one means another project was opened) and nothing
    // the session shows of the transport moved.
    if (ifNewerThan && !playing && playing == lastNotePlaying &&
        position == lastNotePositionTicks && loop == lastNoteLoop && seq == *ifNewerThan)
        return std::nullopt;
    // The next poll compares with these. A stopped transport moved from 0 to 1920 thus yields a
    // new session although seq is unchanged, and while it plays each poll goes on to build one.
    lastNotePlaying = playing;
    lastNotePositionTicks = position;
    lastNoteLoop = loop;

    const EngineJSON project = snap.dict("project").value_or(EngineJSON());
    std::optional<StudioMidiClipSnapshot> clip;
    for (const auto& t : project.array("tracks")) {
        auto trackID = t.string({"id", "trackId"});
        if (!trackID) continue;
        for (const auto& c : t.array("clips")) {
            // The ID is optional here, and an absent one never equals the engine's, so clips
            // without an ID are passed over.
            if (c.string({"id", "clipId"}) != *engineClip) continue;
            // The right clip of another kind ends the search at once, as does one that states no
            // kind.
            if (c.string({"kind"}) != "midi") return std::nullopt;
            StudioMidiClipSnapshot m;
            // Engine names are turned into UUIDs here; send goes the other way with engineClipID.
            m.id = uuidForClip(*engineClip);
            m.trackID = uuidForTrack(*trackID);
            m.name = c.string({"name"}).value_or(*engineClip);
            m.startTicks = c.int64({"startTicks", "start_ticks"}).value_or(0);
            m.lengthTicks =
                std::max<int64_t>(c.int64({"lengthTicks", "length_ticks"}).value_or(1), 1);
            std::vector<StudioNote> notes;
            for (const auto& n : c.array("notes")) {
                auto id = n.string({"id", "noteId"});
                // Commands address notes by ID, so a note without one could not be edited and is
                // left out.
                if (!id) continue;
                // Absent values become start 0, length 1, pitch 60 and velocity 100. Limiting
                // pitch and velocity to 0 to 127 comes before the casts, so that 300 becomes 127
                // and doesn't wrap.
                notes.push_back(
                    {*id, n.int64({"startTicks", "start_ticks"}).value_or(0),
                     std::max<int64_t>(n.int64({"lengthTicks", "length_ticks"}).value_or(1), 1),
                     static_cast<uint8_t>(
                         std::clamp<int64_t>(n.int64({"pitch"}).value_or(60), 0, 127)),
                     static_cast<int>(
                         std::clamp<int64_t>(n.int64({"velocity"}).value_or(100), 0, 127))});
            }
            m.notes = sorted_notes(std::move(notes));
            m.kind = StudioStemKind::other;
            clip = std::move(m);
            break;
        }
        // The inner break leaves only the clip loop; this one stops the walk over the tracks.
        if (clip) break;
    }
    if (!clip) return std::nullopt;

    StudioNoteSessionSnapshot s;
    s.revision = seq;
    s.clip = std::move(*clip);
    s.barGrid = bar_grid(project);
    s.tempoMap = tempo_map(project);
    s.transport.isPlaying = playing;
    s.transport.positionTicks = position;
    // Taken after the snapshot was fetched and read, so it is slightly later than the moment the
    // engine reported the position.
    s.transport.capturedAtHostTime = seams_.uptime();
    s.transport.loopRegion = loop;
    s.undoDepth = note_engine_clamp_int(project.int64({"undoDepth"}).value_or(0));
    s.redoDepth = note_engine_clamp_int(project.int64({"redoDepth"}).value_or(0));
    return s;
}

// Turns the command into a JSON payload and submits it under its catalogue name. Nothing is
// changed on this side: the edit shows once noteSession reads the engine again. Empty commands and
// unknown clips are refused before the engine is asked.
StudioCommandResult RealStudioEngine::send(const StudioNoteCommand& command) {
    if (isNoOp(command)) return {false, "No-op command was not journaled."};
    const auto engineClip = engineClipID(clipID(command));
    if (!engineClip) return {false, "Unknown clip."};
    Json p{{"clipId", *engineClip}};
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, notecmd::Add>) {
                Json notes = Json::array();
                for (const auto& n : c.notes)
                    notes.push_back({{"noteId", n.id},
                                     {"startTicks", n.startTicks},
                                     {"lengthTicks", n.lengthTicks},
                                     {"pitch", int{n.pitch}},
                                     {"velocity", n.velocity}});
                p["notes"] = std::move(notes);
            } else if constexpr (std::is_same_v<T, notecmd::SetTiming>) {
                Json notes = Json::array();
                // Timings travel under the same key as added notes, but without pitch and
                // velocity.
                for (const auto& t : c.timings)
                    notes.push_back({{"noteId", t.noteID},
                                     {"startTicks", t.startTicks},
                                     {"lengthTicks", t.lengthTicks}});
                p["notes"] = std::move(notes);
            } else {
                // Each command left at this point carries a list of note IDs. Remove needs nothing
                // more, so it has no branch below.
                p["noteIds"] = c.noteIDs;
                if constexpr (std::is_same_v<T, notecmd::Move>) {
                    p["deltaTicks"] = c.deltaTicks;
                    p["deltaPitch"] = c.deltaPitch;
                } else if constexpr (std::is_same_v<T, notecmd::Resize>) {
                    p["edge"] = c.edge == StudioNoteEdge::leading ? "leading" : "trailing";
                    p["deltaTicks"] = c.deltaTicks;
                } else if constexpr (std::is_same_v<T, notecmd::SetVelocity>) {
                    p["deltaVelocity"] = c.deltaVelocity;
                } else if constexpr (std::is_same_v<T, notecmd::Duplicate>) {
                    p["newNoteIds"] = c.newIDs;
                    p["deltaTicks"] = c.deltaTicks;
                    p["deltaPitch"] = c.deltaPitch;
                } else if constexpr (std::is_same_v<T, notecmd::Quantize>) {
                    p["gridTicks"] = c.gridTicks;
                    p["strengthPercent"] = c.strengthPercent;
                    p["quantizeEnds"] = c.quantizeEnds;
                }
            }
        },
        command);
    // Used both to submit and to label a failure, which then reads like "note.move: " and the
    // engine's message.
    const std::string name = catalogName(command);
    auto r = client_->submit(name, p);
    if (!r) return {false, name + ": " + r.error().userMessage()};
    return {true, std::nullopt};
}

// Works in three submits: the track, its synth device and an empty MIDI clip. A failure returns at
// once with a message and leaves the earlier steps in place; once the track has been read back,
// the outcome carries its ID even if a later step fails.
StudioInstrumentTrackOutcome RealStudioEngine::addInstrumentTrack(const std::string& name,
                                                                  int64_t lengthTicks) {
    StudioInstrumentTrackOutcome out;
    const auto before = engineTrackIDs();
    const std::set<std::string> known(before.begin(), before.end());
    // The count is both the index after the last track and the base for a default name: with three
    // tracks the new one gets index 3 and the name "Instrument 4".
    const auto n = static_cast<int64_t>(known.size());
    // Minted here and not by the engine, so the track can be looked for by its exact ID
    // afterwards.
    const std::string trackID = "t_" + seams_.uuids().text().substr(0, 8);
    const std::string trackName = name.empty() ? "Instrument " + std::to_string(n + 1) : name;
    if (auto r =
            client_->submit("track.add", {{"trackId", trackID}, {"name", trackName}, {"index", n}});
        !r) {
        out.message = "Could not add a track: " + r.error().userMessage();
        return out;
    }
    // The id this call minted, once the engine shows it: a track someone
    // else added meanwhile is not ours to fill.
    const auto after = engineTrackIDs();
    if (std::find(after.begin(), after.end(), trackID) == after.end()) {
        out.message = "Added a track but could not read it back.";
        return out;
    }
    out.trackID = uuidForTrack(trackID);
    const std::string deviceID = "inst_" + seams_.uuids().text().substr(0, 8);
    if (auto r = client_->submit("device.add",
                                 {{"trackId", trackID}, {"deviceId", deviceID}, {"kind", "synth"}});
        !r) {
        out.message = "Added the track but could not finish it: " + r.error().userMessage();
        return out;
    }
    const std::string clip = "cm_" + seams_.uuids().text().substr(0, 8);
    if (auto r =
            client_->submit("clip.placeMidi", {{"clipId", clip},
                                               {"trackId", trackID},
                                               {"startTicks", 0},
                                               {"lengthTicks", std::max<int64_t>(lengthTicks, 1)}});
        !r) {
        out.message = "Added the track but could not finish it: " + r.error().userMessage();
        return out;
    }
    // Set only after all three submits went through, so ok means that track, device and clip were
    // all accepted.
    out.ok = true;
    out.clipID = uuidForClip(clip);
    return out;
}

// Plays nothing itself but asks the engine's preview tool. Velocity is limited to 0 to 127 before
// it is sent.
StudioNotePreviewOutcome RealStudioEngine::previewNote(std::optional<Uuid> trackID, uint8_t pitch,
                                                       int velocity, StudioNoteAuditionGate gate) {
    Json args{{"pitch", int{pitch}},
              {"velocity", std::clamp(velocity, 0, 127)},
              {"gate", std::string(wire_word(gate))}};
    // A track the engine ID lookup doesn't know is left out of the request, the same as no track
    // at all.
    if (trackID)
        if (auto id = engineTrackID(*trackID)) args["trackId"] = *id;
    auto reply = client_->tool("studio_note_preview", args);
    if (!reply) {
        StudioNotePreviewOutcome out;
        // Only errors of the ffi kind carry a message that is passed on; for others the reason
        // stays as the outcome was created.
        if (const auto* f = reply.error().ffi()) out.reason = f->message;
        return out;
    }
    // A reply that doesn't say whether the note was audible counts as not audible.
    return {reply->boolean({"audible"}).value_or(false), reply->string({"reason"})};
}

// A failed call, an absent "kept" and an explicit false all give the same default outcome.
StudioKeepOutcome RealStudioEngine::keepPerformance() {
    auto reply = client_->tool("studio_performance_keep", Json::object());
    if (!reply || reply->boolean({"kept"}) != true) return {};
    StudioKeepOutcome out;
    out.noteCount = note_engine_clamp_int(reply->int64({"noteCount"}).value_or(0));
    out.startTicks = reply->int64({"startTicks"}).value_or(0);
    out.lengthTicks = reply->int64({"lengthTicks"}).value_or(0);
    out.snapped = reply->boolean({"snapped"}).value_or(false);
    // Stays optional, unlike the fields above, so an absent value isn't mistaken for tick 0.
    out.playedAtTicks = reply->int64({"playedAtTicks"});
    return out;
}

// Returns how many notes were dropped. Zero also stands for a failed call or a reply that doesn't
// confirm the discard.
int RealStudioEngine::discardPerformance() {
    auto reply = client_->tool("studio_performance_discard", Json::object());
    if (!reply || reply->boolean({"discarded"}) != true) return 0;
    return note_engine_clamp_int(reply->int64({"noteCount"}).value_or(0));
}

}  // namespace velkor::engine_client
