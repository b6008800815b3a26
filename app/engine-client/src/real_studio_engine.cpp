/*
 * Adapts the synchronous engine client to the studio's snapshots, commands and identifiers. A poll
 * with a revision first reads the cheap state through readGate; it then returns nothing, refreshes
 * host state over the cached project, or falls back to wholeSnapshot. Both snapshot paths record
 * what was last reported, and the next poll is compared against that record. Engine string ids
 * become Uuids through paired maps that live as long as the object. Nothing here takes a lock,
 * although most methods change or rely on that shared state.
 */
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client/routing_records.hpp"

#include <cstdio>

namespace velkor::engine_client {

namespace {

// Accepts numbers and booleans; a missing key or any other JSON type gives nullopt, which lets
// callers tell an absent value from zero.
std::optional<int64_t> member_int(const Json& obj, std::string_view key) {
    auto it = obj.find(key);
    if (it == obj.end() || !(it->is_number() || it->is_boolean())) return std::nullopt;
    return json_int64(*it);
}

bool member_flag(const Json& obj, std::string_view key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

RealStudioEngine::RealStudioEngine(std::unique_ptr<EngineClient> client,
                                   RealStudioEngineSeams seams)
    : client_(std::move(client)), seams_(std::move(seams)) {
    // Fills only the seams left empty, so injected sources stay in place and the other methods can
    // call these without checking them.
    if (!seams_.uuids) seams_.uuids = random_uuid_source();
    if (!seams_.uptime) seams_.uptime = system_uptime_clock();
    if (!seams_.log)
        seams_.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

// Only a failed client creation makes this fail. A missing recovery report leaves openRecovery_ as
// it was constructed, and the result of switching on audible output is discarded.
EngineResult<std::unique_ptr<RealStudioEngine>> RealStudioEngine::create(
    std::string_view dataDir, bool audible, RealStudioEngineSeams seams) {
    EngineLibrary& lib = seams.library ? *seams.library : EngineLibrary::linked();
    auto client = EngineClient::create(dataDir, lib);
    if (!client) return std::unexpected(std::move(client.error()));
    std::unique_ptr<RealStudioEngine> engine(
        new RealStudioEngine(std::move(*client), std::move(seams)));
    if (auto report = engine->client_->engine.openRecovery()) {
        engine->openRecovery_ = StudioProjectRecoveryFacts::from(EngineJSON::parse(*report).raw());
    }
    if (audible) (void)engine->client_->engine.setAudibleOutput(true);
    return engine;
}

void RealStudioEngine::ensureLive() {
    if (liveStarted_) return;
    auto reply = client_->engine.startLive();
    if (!reply) {
        seams_.log("RealStudioEngine: startLive failed (" + reply.error().description() + ")");
        return;
    }
    // Set only after a successful start, so a failed attempt is logged and tried again on the next
    // call.
    liveStarted_ = true;
}

bool RealStudioEngine::stopLive() {
    auto r = client_->engine.stopLive();
    return r && *r;
}

EngineResult<std::string> RealStudioEngine::startMCP(uint16_t port, std::string_view pat,
                                                     bool enabled) {
    return client_->engine.mcpStart(port, pat, enabled);
}
void RealStudioEngine::stopMCP() {
    client_->engine.mcpStop();
}
bool RealStudioEngine::isMCPRunning() {
    return client_->engine.mcpRunning();
}

RealStudioEngine::GateReading RealStudioEngine::readGate(const Json& root) const {
    GateReading out;
    if (auto s = root.find("seq"); s != root.end() && (s->is_number() || s->is_boolean())) {
        if (auto u = json_uint64(*s)) out.seq = *u;
    }
    // Only an unsigned number is accepted. Without a key, snapshot cannot prove that the cached
    // project is the current one and fetches it again.
    if (auto k = root.find("projectKey"); k != root.end() && k->is_number_unsigned())
        out.projectKey = k->get<uint64_t>();

    // A missing or malformed transport is read as an empty object, so the flags become false, the
    // position 0 and the loop ends nullopt, with no separate branch. The pointer refers into root
    // and is not kept past this call.
    static const Json kEmpty = Json::object();
    const Json* transport = &kEmpty;
    if (auto t = root.find("transport"); t != root.end() && t->is_object()) transport = &*t;
    TransportGateKey& now = out.transport;
    now.playing = member_flag(*transport, "playing");
    now.position = member_int(*transport, "positionTicks").value_or(0);
    now.metronome = member_flag(*transport, "metronomeEnabled");
    if (auto loop = transport->find("loop"); loop != transport->end() && loop->is_object()) {
        now.loopStart = member_int(*loop, "startTicks");
        now.loopEnd = member_int(*loop, "endTicks");
    }
    now.recording = member_flag(*transport, "recording");
    if (auto r = transport->find("recordingTrackId"); r != transport->end() && r->is_string())
        now.recordingTrackId = r->get<std::string>();
    now.inputOpen = member_flag(*transport, "inputOpen");
    now.inputListening = member_flag(*transport, "inputListening");

    // An absent performance object leaves out.performance unset, which compares as different from
    // a present one holding no notes.
    if (auto p = root.find("performance"); p != root.end() && p->is_object()) {
        PerformanceGateKey k;
        if (auto s = p->find("sounding"); s != p->end() && s->is_array()) {
            for (const auto& e : *s)
                if (e.is_number())
                    if (auto v = json_int64(e)) k.sounding.push_back(*v);
        }
        k.keepableNotes = member_int(*p, "keepableNotes").value_or(0);
        if (auto e = p->find("endTicks"); e != p->end() && e->is_number())
            k.endTicks = json_int64(*e);
        out.performance = std::move(k);
    }
    return out;
}

// The gate decides on the engine's cheap poll read (sequence number,
// transport, performance), so an idle poll never fetches the project; a poll
// that hands out a snapshot decodes the project again only when the engine's
// project key or sequence number moved.
std::optional<StudioProjectSnapshot> RealStudioEngine::snapshot(std::optional<uint64_t> revision) {
    // Without a revision the caller wants the project unconditionally. Passing false and nullptr
    // leaves the poll reference and the decoded cache untouched.
    if (!revision) return wholeSnapshot(false, nullptr);
    auto reply = client_->engine.pollState();
    if (!reply) return std::nullopt;
    const EngineJSON state = EngineJSON::parse(*reply);
    const GateReading now = readGate(state.raw());
    // Nothing new only when the journal stands exactly where the caller
    // is: a lower sequence number means another project was opened.
    const bool live = now.transport.playing || now.transport.inputOpen || lastReportedSounding_;
    // Example: a caller at revision 12 gets nothing while seq is 12, transport and performance
    // match the last report and nothing is live. Seq 13 or seq 9 both go on to a snapshot.
    // Playback, an open input or a meter that last read as sounding keeps polls going even when
    // nothing else changed.
    if (!live && now.transport == lastReported_ && now.seq == *revision &&
        now.performance == lastReportedPerformance_)
        return std::nullopt;
    // The cached project needs both seq and key to match, because two different projects can stand
    // at the same sequence number.
    if (!decoded_ || !now.projectKey || decoded_->seq != now.seq ||
        decoded_->projectKey != *now.projectKey)
        return wholeSnapshot(true, &now);

    // Only the view model's polls (with a revision) move the reference,
    // so a poll from elsewhere cannot swallow a change it saw first.
    lastReported_ = now.transport;
    lastReportedPerformance_ = now.performance;
    auto metersReply = client_->engine.meters();
    std::optional<EngineJSON> meters;
    if (metersReply) meters = EngineJSON::parse(*metersReply);
    // Works on a copy, so the fresh transport and meter values written by decodeHostState never
    // alter the cached project.
    StudioProjectSnapshot out = decoded_->snapshot;
    decodeHostState(out, state, meters ? &*meters : nullptr, decoded_->trackIDs, now.seq);
    noteSounding(out);
    return out;
}

// A gated call becomes the new reference for later polls; an ungated one does not. The read
// argument is the poll taken just before the fetch, and without it the result is not considered
// for the cache.
std::optional<StudioProjectSnapshot> RealStudioEngine::wholeSnapshot(bool gated,
                                                                     const GateReading* read) {
    auto reply = client_->engine.snapshot(std::nullopt);
    if (!reply) return std::nullopt;
    EngineJSON snap;
    std::vector<std::string> trackIDs;
    StudioProjectSnapshot out = decodeProjectText(*reply, snap, trackIDs);
    const GateReading now = readGate(snap.raw());
    if (gated) {
        lastReported_ = now.transport;
        lastReportedPerformance_ = now.performance;
    }
    auto metersReply = client_->engine.meters();
    std::optional<EngineJSON> meters;
    if (metersReply) meters = EngineJSON::parse(*metersReply);
    // If the meters call failed, a null pointer is passed and the snapshot is still returned.
    decodeHostState(out, snap, meters ? &*meters : nullptr, trackIDs, now.seq);
    if (gated) noteSounding(out);

    // Kept only when the project read just before and just after the fetch
    // is one and the same, so the fetch saw exactly that project.
    if (read != nullptr && read->projectKey && read->seq == now.seq) {
        // Example: a poll at seq 12, a fetch at seq 12 and a second poll at seq 12 with the same
        // key get cached. If the second poll fails or shows seq 13, the cache is cleared, and the
        // next gated snapshot fetches the project again.
        auto after = client_->engine.pollState();
        const GateReading again = after ? readGate(EngineJSON::parse(*after).raw()) : GateReading{};
        if (after && again.seq == read->seq && again.projectKey == read->projectKey)
            decoded_ = DecodedProject{read->seq, *read->projectKey, out, std::move(trackIDs)};
        else
            decoded_.reset();
    }
    return out;
}

// Levels keep falling after the transport stops: report until they are silent.
void RealStudioEngine::noteSounding(const StudioProjectSnapshot& built) {
    // A level of exactly -60 counts as silent. The poll that first finds silence is still
    // delivered, since snapshot tests the flag from the poll before it, so the final low levels
    // reach the caller before polls go quiet.
    bool sounding = built.master.meter.peakDB > -60 || built.master.meter.truePeakDB > -60;
    for (const auto& t : built.tracks)
        sounding = sounding || t.meter.peakDB > -60;
    for (const auto& [id, m] : built.nodeMeters)
        sounding = sounding || m.peakDB > -60;
    lastReportedSounding_ = sounding;
}

// An id is minted the first time an engine id is seen and reused afterwards, so a track keeps its
// Uuid across snapshots. Both maps must be written together: engineTrackID reads the reverse one
// to translate back.
Uuid RealStudioEngine::uuidForTrack(const std::string& engineID) {
    if (auto it = trackUUID_.find(engineID); it != trackUUID_.end()) return it->second;
    Uuid u = seams_.uuids();
    trackUUID_.emplace(engineID, u);
    uuidTrack_[u] = engineID;
    return u;
}

Uuid RealStudioEngine::uuidForClip(const std::string& engineID) {
    if (auto it = clipUUID_.find(engineID); it != clipUUID_.end()) return it->second;
    Uuid u = seams_.uuids();
    clipUUID_.emplace(engineID, u);
    uuidClip_[u] = engineID;
    return u;
}

// An id that uuidForTrack never handed out gives nullopt.
std::optional<std::string> RealStudioEngine::engineTrackID(const Uuid& id) const {
    auto it = uuidTrack_.find(id);
    if (it == uuidTrack_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> RealStudioEngine::engineClipID(const Uuid& id) const {
    auto it = uuidClip_.find(id);
    if (it == uuidClip_.end()) return std::nullopt;
    return it->second;
}

void RealStudioEngine::setMetronome(std::optional<bool> enabled, std::optional<double> levelDB,
                                    std::optional<int> countInBeats) {
    Json args = Json::object();
    if (enabled) args["enabled"] = *enabled;
    if (levelDB) args["levelDb"] = *levelDB;
    if (countInBeats) args["countInBeats"] = *countInBeats;
    // With no setting supplied there is nothing to change, so the engine is not called at all.
    if (args.empty()) return;
    (void)client_->tool("studio_metronome_set", args);
}

bool RealStudioEngine::undo() {
    auto r = client_->engine.undo();
    // An engine error and a reply of false both read as false.
    return r && *r;
}

bool RealStudioEngine::redo() {
    auto r = client_->engine.redo();
    return r && *r;
}

std::optional<std::string> RealStudioEngine::routingTrackID(const Uuid& trackID) {
    return engineTrackID(trackID);
}

// The whole snapshot, so nothing is skipped; an engine error reads as none.
std::optional<StudioRoutingState> RealStudioEngine::routingState() {
    auto text = client_->engine.snapshot(std::nullopt);
    if (!text) return std::nullopt;
    return StudioRoutingJSON::parseSnapshotText(*text);
}

}  // namespace velkor::engine_client
