/*
 * Turns a host's session, loaded sources and live state into the JSON a client reads, either as a
 * json value or as finished text. snapshot_root first settles whether the caller's sequence number
 * is still current and gives a short answer if so; otherwise host state and the project object
 * follow. The project object is the session's own serialization plus members derived from the
 * entry log, the take records and the asset cache. The text path reuses track texts kept in
 * host.snapshot_tracks and must give the same bytes as the value path, so both draw their
 * additions from add_project_members and TrackAdditions. poll_state sends a key instead of the
 * project, and host.poll_mark decides when that key changes.
 */
#include "velkor/agent_surface/host/snapshot.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

#include "velkor/agent_surface/host/meters.hpp"
#include "velkor/agent_surface/host/provenance.hpp"
#include "velkor/agent_surface/host/readouts.hpp"
#include "velkor/agent_surface/json_text.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// Accepts JSON numbers only: an integer 1 comes back as 1.0, while the string "1", a null or a
// missing key gives nullopt. The object check comes first so that params of another shape count as
// having no such member.
std::optional<double> number_member(const json& obj, std::string_view key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<double> tempo_confidence(const tc::Session& session) {
    const auto& entries = session.entries();
    // Walks the log backwards so the newest landing decides. If that entry has no numeric
    // confidence the search stops there, because an older landing's figure must not stand in for
    // it; the project's extra members are tried next.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->name != "gen.landed") continue;
        if (auto v = number_member(it->params, "tempoConfidence")) return v;
        break;
    }
    const auto& extra = session.project().extra;
    if (auto it = extra.find("tempoConfidence"); it != extra.end() && it->second.is_number()) {
        return it->second.get<double>();
    }
    return std::nullopt;
}

// Replays the log in order, carrying the reason of the current transaction so that a track.add can
// be judged by the transaction around it. A track that fits none of the three cases gets no entry,
// and its JSON then has no origin. The values are views of string literals, so they outlive the
// entries.
std::unordered_map<std::string, std::string_view> track_origins(
    const std::vector<tc::Envelope>& entries) {
    std::unordered_map<std::string, std::string_view> out;
    std::optional<std::string> reason;
    for (const auto& e : entries) {
        if (e.name == "txn.begin") {
            const auto* r = str_member(e.params, "reason");
            // A begin without a reason clears the previous one, so a reason can't leak from an
            // earlier transaction that had no commit entry.
            reason = r ? std::optional<std::string>(*r) : std::nullopt;
        } else if (e.name == "txn.commit") {
            reason.reset();
        } else if (e.name == "track.add") {
            const auto* id = str_member(e.params, "trackId");
            if (id == nullptr) continue;
            // The order of the tests is the precedence: a performance actor wins over the layer
            // reason, and the layer reason wins over an import actor. If one id is added twice,
            // the later matching entry overwrites the earlier.
            if (e.actor.name == "performance") {
                out[*id] = "played";
            } else if (reason && *reason == "add-a-layer track") {
                out[*id] = "layered";
            } else if (e.actor.name == "import") {
                out[*id] = "imported";
            }
        }
    }
    return out;
}

// 64-bit FNV-1a: xor the byte in, then multiply, with unsigned wraparound intended. The loop
// variable is unsigned char so that bytes from 0x80 up are not sign-extended. Changing the order
// or the constants would change every take's seed.
std::uint64_t fnv1a64(std::string_view bytes) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Derives the seed from stored data, so the same take gives the same number in each snapshot.
// Picking the smallest hash makes the result independent of the map's iteration order; a take
// without assets falls back to its id.
std::uint64_t take_seed(const tc::TakeRecord& take) {
    const std::string* first = nullptr;
    for (const auto& [key, hash] : take.asset_hashes) {
        (void)key;
        if (first == nullptr || hash < *first) first = &hash;
    }
    // Setting the lowest bit keeps the seed odd and so never zero: a hash of 10 becomes 11, and 11
    // stays 11.
    return fnv1a64(first ? std::string_view(*first) : std::string_view(take.take_id)) | 1u;
}

// Builds one lane for each clip that has takes. Clips without any are left out, so the result can
// be shorter than track.clips and a reader has to match by clipId, not by position.
json take_lanes(const tc::Track& track, const std::vector<tc::TakeRecord>& takes,
                const std::unordered_map<std::string_view, std::string_view>& request_of_asset) {
    json lanes = json::array();
    // Holds pointers into takes, which stays untouched during the call; the vector is reused
    // across clips to save allocations.
    std::vector<const tc::TakeRecord*> lane;
    for (const auto& clip : track.clips) {
        lane.clear();
        std::optional<std::string_view> request;
        if (auto it = request_of_asset.find(clip.source_id); it != request_of_asset.end()) {
            request = it->second;
        }
        for (const auto& t : takes) {
            // A take belongs to the clip if it was promoted into it, or if it came from the same
            // request as the asset the clip plays. The second test brings in the alternatives that
            // were not promoted; a take meeting both is still listed once.
            if ((t.promoted_into && *t.promoted_into == clip.id) ||
                (request && t.request_id == *request)) {
                lane.push_back(&t);
            }
        }
        if (lane.empty()) continue;
        // Ids are compared as text, so "t10" sorts before "t2". The order matters beyond display,
        // since the last take is the picked one when none is promoted.
        std::stable_sort(lane.begin(), lane.end(),
                         [](const auto* a, const auto* b) { return a->take_id < b->take_id; });
        const bool any_promoted = std::any_of(lane.begin(), lane.end(), [](const auto* t) {
            return t->status == tc::TakeStatus::Promoted;
        });
        json list = json::array();
        for (std::size_t i = 0; i < lane.size(); ++i) {
            const auto& t = *lane[i];
            // With three takes and none promoted, only i = 2 satisfies i + 1 == 3 and is picked.
            // Once at least one take in the lane is promoted, status alone decides, and several
            // promoted takes would all be marked.
            const bool picked =
                any_promoted ? t.status == tc::TakeStatus::Promoted : i + 1 == lane.size();
            list.push_back(json{{"takeId", t.take_id},
                                {"kind", take_kind(t.source_command)},
                                {"seed", take_seed(t)},
                                {"picked", picked}});
        }
        lanes.push_back(json{{"clipId", clip.id},
                             {"regionStartTicks", clip.start_ticks},
                             {"regionLengthTicks", clip.length_ticks},
                             {"takes", std::move(list)}});
    }
    return lanes;
}

}  // namespace

// Maps a take's source command to the short kind written in its lane. The match is exact, and an
// unlisted command yields "other", so a new command needs a row here to get a kind of its own.
std::string_view take_kind(std::string_view source_command) noexcept {
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        {"gen.song", "landing"},      {"gen.revise", "revise"},
        {"gen.extend", "extend"},     {"gen.layer", "layer"},
        {"gen.retake", "retake"},     {"gen.cover", "cover"},
        {"gen.finalize", "finalize"}, {"gen.autocomplete", "autocomplete"},
        {"record.commit", "record"},
    };
    for (const auto& [command, kind] : kKinds) {
        if (command == source_command) return kind;
    }
    return "other";
}

// Gives nullopt when a full answer is needed: either the caller named no sequence number or the
// feed reports something other than Unchanged. The live render error is carried even in the short
// answer, so a client still learns of it while the project stands still.
std::optional<json> unchanged_answer(const tc::Session& session,
                                     const std::optional<std::string>& live_error,
                                     std::optional<std::uint64_t> since_seq) {
    if (!since_seq) return std::nullopt;
    if (session.changes_since(*since_seq).kind != tc::ChangeFeed::Kind::Unchanged) {
        return std::nullopt;
    }
    return json{{"seq", session.seq()},
                {"liveRenderError", live_error ? json(*live_error) : json(nullptr)},
                {"unchanged", true}};
}

namespace {

// The members the snapshot adds to the project object, tracks aside.
void add_project_members(json& out, const tc::Session& session, const AssetCache& asset_cache) {
    const tc::Project& project = session.project();
    std::uint64_t clip_count = 0;
    for (const auto& t : project.tracks)
        clip_count += t.clips.size();
    out["trackCount"] = project.tracks.size();
    out["clipCount"] = clip_count;

    json sources = json::object();
    for (const auto& [hash, buf] : asset_cache) {
        // An entry can exist with a null buffer; it is not reported as loaded, and project_key
        // skips it in the same way.
        if (!buf) continue;
        sources[hash] = json{{"path", buf->source}, {"lenFrames", buf->frame_count()}};
    }
    out["loadedSources"] = std::move(sources);
    out["phaseAnchorTicks"] = project.phase_anchor_ticks;

    json tempo = json::array();
    for (const auto& seg : project.tempo.segments()) {
        // The tempo goes out both as a rounded double for display and as the exact fraction: 241
        // over 2 gives bpm 120.5 with bpmNum 241 and bpmDen 2.
        tempo.push_back(
            json{{"startTicks", seg.start_tick},
                 {"bpm", static_cast<double>(seg.bpm.num()) / static_cast<double>(seg.bpm.den())},
                 {"bpmNum", seg.bpm.num()},
                 {"bpmDen", seg.bpm.den()}});
    }
    out["tempoMap"] = std::move(tempo);
    if (auto conf = tempo_confidence(session)) out["tempoConfidence"] = *conf;
    out["ppq"] = tc::kTicksPerQuarter;
    out["timeSignature"] = json{{"numerator", project.time_sig.numerator},
                                {"denominator", project.time_sig.denominator}};
    // These depths come from the session, not the project, which is why project_key has to compare
    // them separately.
    out["undoDepth"] = session.undo_stack().size();
    out["redoDepth"] = session.redo_stack().size();
}

// What the snapshot adds to each track object: its origin, its clips'
// origins and its take lanes.
struct TrackAdditions {
    const std::unordered_map<std::string, std::string_view> origins;
    const std::unordered_map<std::string, OriginClass> clip_classes;
    // Maps an asset hash to the request that made it. Keys and values are views into
    // project.takes, so this object must not outlive the session's project or be used after the
    // takes change.
    std::unordered_map<std::string_view, std::string_view> request_of_asset;
    const tc::Project& project;

    TrackAdditions(const tc::Session& session)
        : origins(track_origins(session.entries())),
          clip_classes(clip_origins(session.project(), session.entries())),
          project(session.project()) {
        for (const auto& t : project.takes) {
            for (const auto& [key, hash] : t.asset_hashes) {
                (void)key;
                // try_emplace keeps the first entry, so when two takes share an asset hash the
                // earlier take's request is used.
                request_of_asset.try_emplace(hash, t.request_id);
            }
        }
    }

    // {"origin"?, "clipOrigins": [name or null per clip], "takeLanes"}.
    json of(const tc::Track& track) const {
        // The result doubles as a cache key in project_text: whatever is added to a track from
        // outside it must pass through here, or a stale track text would be reused.
        json out = json::object();
        if (auto o = origins.find(track.id); o != origins.end()) out["origin"] = o->second;
        json clips = json::array();
        for (const auto& clip : track.clips) {
            auto c = clip_classes.find(clip.id);
            clips.push_back(c != clip_classes.end() ? json(origin_wire_name(c->second))
                                                    : json(nullptr));
        }
        out["clipOrigins"] = std::move(clips);
        out["takeLanes"] = take_lanes(track, project.takes, request_of_asset);
        return out;
    }

    // Expects an object made by of(), since clipOrigins and takeLanes are read without a check
    // that they exist.
    static void apply(json& tj, const json& added) {
        if (auto o = added.find("origin"); o != added.end()) tj["origin"] = *o;
        if (auto clips_it = tj.find("clips"); clips_it != tj.end() && clips_it->is_array()) {
            json& clips = *clips_it;
            const json& names = added["clipOrigins"];
            // Names and clips are paired by position, as both follow track.clips; the smaller size
            // bounds the loop should the serialized array differ in length.
            const std::size_t m = std::min(names.size(), clips.size());
            for (std::size_t k = 0; k < m; ++k) {
                // A null name means the clip's origin is not known, and the clip is then left
                // without an origin member.
                if (!clips[k].is_object() || names[k].is_null()) continue;
                clips[k]["origin"] = names[k];
            }
        }
        tj["takeLanes"] = added["takeLanes"];
    }
};

}  // namespace

// Builds the whole project as a json value, serializing each track afresh. A throwing
// serialization yields null rather than an exception, and a result that is not an object is
// returned without additions.
json snapshot_project_json(const tc::Session& session, const AssetCache& asset_cache) {
    const tc::Project& project = session.project();
    json out;
    try {
        out = tc::project_snapshot(project);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!out.is_object()) return out;
    add_project_members(out, session, asset_cache);

    auto tracks_it = out.find("tracks");
    if (tracks_it == out.end() || !tracks_it->is_array()) return out;
    json& tracks = *tracks_it;
    const TrackAdditions additions(session);
    // Serialized tracks are matched to project tracks by index, so this relies on project_snapshot
    // keeping their order.
    const std::size_t n = std::min(project.tracks.size(), tracks.size());
    for (std::size_t i = 0; i < n; ++i) {
        json& tj = tracks[i];
        if (!tj.is_object()) continue;
        TrackAdditions::apply(tj, additions.of(project.tracks[i]));
    }
    return out;
}

namespace {

// The text of one value as the snapshot writes it.
void append_text(std::string& out, const json& value) {
    out += reply_text(value);
}

// The project member's text: the same bytes as the whole project object
// written at once, with each track's text kept from the last snapshot while
// the track and what the snapshot adds to it are unchanged.
std::string project_text(const StudioHost& host) {
    const tc::Session& session = host.session;
    const tc::Project& project = session.project();
    json rest;
    try {
        rest = tc::project_snapshot_without_tracks(project);
    } catch (const std::exception&) {
        return "null";
    }
    if (!rest.is_object()) return reply_text(rest);
    add_project_members(rest, session, host.asset_cache);

    // The host is const here, yet its track cache is rewritten, so calls that reach this for one
    // host must not overlap.
    auto& cache = host.snapshot_tracks;
    const TrackAdditions additions(session);
    std::vector<SnapshotTrackText> next;
    next.reserve(project.tracks.size());
    try {
        for (std::size_t i = 0; i < project.tracks.size(); ++i) {
            const tc::Track& track = project.tracks[i];
            json added = additions.of(track);
            // The cache is looked up by position: inserting a track at the front makes the later
            // ones miss once, which costs time but never gives wrong text. The additions are
            // compared too, because a new take or log entry can alter them while the track itself
            // stays equal.
            if (i < cache.size() && cache[i].track == track && cache[i].added == added) {
                next.push_back(std::move(cache[i]));
                continue;
            }
            json tj = track;
            if (tj.is_object()) TrackAdditions::apply(tj, added);
            next.push_back({track, std::move(added), reply_text(tj)});
        }
    } catch (const std::exception&) {
        // Some entries may already have been moved into next, so the old cache can't be kept;
        // clearing it makes the next call write each track anew.
        cache.clear();
        return "null";
    }
    cache = std::move(next);

    std::string out = "{";
    bool first = true;
    // Object members in the writer's order (bytewise by key), the tracks in
    // their place.
    rest["tracks"] = nullptr;
    for (const auto& [key, value] : rest.items()) {
        if (!first) out += ',';
        first = false;
        append_text(out, json(key));
        out += ':';
        if (key != "tracks") {
            append_text(out, value);
            continue;
        }
        out += '[';
        for (std::size_t i = 0; i < cache.size(); ++i) {
            if (i > 0) out += ',';
            out += cache[i].text;
        }
        out += ']';
    }
    out += '}';
    return out;
}

}  // namespace

// Without a capture the same members are present with empty or null values, so a reader needs no
// separate shape for that case.
json performance_json(const std::optional<MidiCapture>& capture) {
    if (!capture) {
        return json{{"keepableNotes", 0},
                    {"sounding", json::array()},
                    {"trackId", nullptr},
                    {"startTicks", nullptr},
                    {"endTicks", nullptr}};
    }
    json sounding = json::array();
    // Notes still held are listed by pitch only. They count neither as keepable nor towards the
    // time range, which come from completed notes.
    for (const auto& [pitch, held] : capture->open) {
        (void)held;
        sounding.push_back(pitch);
    }
    json start = nullptr;
    json end = nullptr;
    // The range stays null until a note is completed. The minimum and maximum are searched for
    // because the notes need not be ordered by start or end: 480 to 960 and 600 to 720 give 480
    // and 960.
    if (!capture->completed.empty()) {
        std::uint64_t lo = capture->completed.front().start_ticks;
        std::uint64_t hi = capture->completed.front().end_ticks;
        for (const auto& n : capture->completed) {
            lo = std::min(lo, n.start_ticks);
            hi = std::max(hi, n.end_ticks);
        }
        // The end is kept at least one tick past the anchor: with the anchor at 960 and the last
        // note ending at 960, endTicks is 961. The test for the maximum stops the addition from
        // wrapping to 0.
        const std::uint64_t after_origin =
            capture->anchor_ticks == UINT64_MAX ? UINT64_MAX : capture->anchor_ticks + 1;
        start = lo;
        end = std::max(hi, after_origin);
    }
    return json{{"keepableNotes", capture->completed.size()},
                {"sounding", std::move(sounding)},
                {"trackId", capture->track_id},
                {"startTicks", std::move(start)},
                {"endTicks", std::move(end)}};
}

namespace {

json live_error_json(const StudioHost& host) {
    return host.live_error ? json(*host.live_error) : json(nullptr);
}

// The root's members that are not the project: what moves while the project
// stands still.
void add_host_state(json& root, const StudioHost& host) {
    root["transport"] = host.transport_json();
    root["stats"] = engine_stats(host);

    json names = json::array();
    json devices = json::array();
    for (const auto& d : host.record->input_devices()) {
        names.push_back(d.name);
        devices.push_back(
            json{{"name", d.name}, {"inputChannels", d.channels}, {"sampleRate", d.sample_rate}});
    }
    root["audioInputs"] = std::move(names);
    root["audioInputDevices"] = std::move(devices);
    root["inputOpen"] = host.record && host.record->input_open();
    // No MIDI object gives an empty object, not null, so the member keeps one type.
    root["midi"] = host.midi ? host.midi->snapshot_json() : json::object();
    root["performance"] = performance_json(host.performance);
}

// Shared by all hosts in the process, so two hosts are not handed the same key. It starts at 1
// because 0 in a mark means that no key has been set yet.
std::atomic<std::uint64_t> next_poll_key{1};

// Whether the project member the snapshot would write now can differ from the
// one it wrote when the mark was last set.
std::uint64_t project_key(StudioHost& host) {
    PollMark& mark = host.poll_mark;
    auto shared = host.session.shared_project();
    const auto& session = host.session;
    bool same = mark.key != 0 && shared == mark.project && session.seq() == mark.seq &&
                session.undo_stack().size() == mark.undo_depth &&
                session.redo_stack().size() == mark.redo_depth;
    std::size_t n = 0;
    for (const auto& [hash, buf] : host.asset_cache) {
        if (!same) break;
        if (!buf) continue;
        // Compares the loaded sources with the mark in iteration order, using just the fields that
        // loadedSources writes. If n has reached the mark's size, a further source counts as a
        // change.
        same = n < mark.sources.size() && std::get<0>(mark.sources[n]) == hash &&
               std::get<1>(mark.sources[n]) == buf->source &&
               std::get<2>(mark.sources[n]) == buf->frame_count();
        ++n;
    }
    // The size check catches removals: with three marked sources and only the first two left, the
    // loop ends with same still true but n = 2.
    if (same && n == mark.sources.size()) return mark.key;
    mark.project = std::move(shared);
    mark.seq = session.seq();
    mark.undo_depth = session.undo_stack().size();
    mark.redo_depth = session.redo_stack().size();
    mark.sources.clear();
    for (const auto& [hash, buf] : host.asset_cache)
        if (buf) mark.sources.emplace_back(hash, buf->source, buf->frame_count());
    mark.key = next_poll_key.fetch_add(1, std::memory_order_relaxed);
    return mark.key;
}

}  // namespace

// Takes a mutable host because project_key may update the mark. The host state is sent on every
// call, with no short answer, so a client can follow it and fetch a snapshot only when projectKey
// moves.
json poll_state(StudioHost& host) {
    json root = {{"seq", host.session.seq()},
                 {"liveRenderError", live_error_json(host)},
                 {"projectKey", project_key(host)}};
    add_host_state(root, host);
    return root;
}

namespace {

// The root without "project": the short answer alone when nothing changed.
json snapshot_root(const StudioHost& host, std::optional<std::uint64_t> since_seq,
                   bool& unchanged) {
    const auto& session = host.session;
    // The flag tells the caller to send this answer as it is; adding a project to it would defeat
    // the short form.
    if (auto short_answer = unchanged_answer(session, host.live_error, since_seq)) {
        unchanged = true;
        return *std::move(short_answer);
    }
    unchanged = false;
    json root = {{"seq", session.seq()}, {"liveRenderError", live_error_json(host)}};
    // A caller that gave a sequence number gets either resync, when the feed can't list the
    // changes, or the changed scopes. A first request gets neither member.
    if (since_seq) {
        const auto feed = session.changes_since(*since_seq);
        if (feed.kind == tc::ChangeFeed::Kind::Resync) {
            root["resync"] = true;
        } else {
            json scopes = json::array();
            for (const auto& s : feed.scopes)
                scopes.push_back(s.to_json());
            root["scopes"] = std::move(scopes);
        }
    }
    add_host_state(root, host);
    return root;
}

}  // namespace

// The json value form, which neither reads nor fills the track text cache; snapshot_text is the
// one that does.
json snapshot(const StudioHost& host, std::optional<std::uint64_t> since_seq) {
    bool unchanged = false;
    json root = snapshot_root(host, since_seq, unchanged);
    if (unchanged) return root;
    root["project"] = snapshot_project_json(host.session, host.asset_cache);
    return root;
}

// The same bytes as the whole object written at once, the project member
// written by project_text.
std::string snapshot_text(const StudioHost& host, std::optional<std::uint64_t> since_seq) {
    bool unchanged = false;
    json root = snapshot_root(host, since_seq, unchanged);
    if (unchanged) return reply_text(root);
    // Reserves the key's sorted place among the root members; the loop then writes the prepared
    // project text there instead of this null.
    root["project"] = nullptr;
    const std::string project = project_text(host);
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : root.items()) {
        if (!first) out += ',';
        first = false;
        append_text(out, json(key));
        out += ':';
        if (key == "project")
            out += project;
        else
            append_text(out, value);
    }
    out += '}';
    return out;
}

std::string poll_state_text(StudioHost& host) {
    return reply_text(poll_state(host));
}

}  // namespace velkor::agent_surface
