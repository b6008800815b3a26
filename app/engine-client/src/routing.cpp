// How each typed command becomes engine work.
#include <algorithm>

#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::engine_client {

namespace {

// Wraps a local refusal as an InvalidArgument engine error, so send reports it through the same
// userMessage path as an error that came from the engine.
std::unexpected<EngineCallError> refuse(std::string message) {
    return std::unexpected(
        EngineCallError{FfiError{FfiErrorKind::InvalidArgument, {}, std::move(message)}});
}

// Every target other than volume maps to pan, so a further target needs its own case here.
std::string auto_target(StudioAutoTarget t) {
    return t == StudioAutoTarget::volume ? "track.volume" : "track.pan";
}

// A clip id for a new clip: "clip_" and the first 12 characters of a UUID's text.
std::string mint_clip_id(const UuidSource& uuids) {
    return "clip_" + uuids().text().substr(0, 12);
}

}  // namespace

// Turns the result of route into the form shown to the person: a failure is prefixed with the
// command's catalog name, so the message says which command it belongs to.
StudioCommandResult RealStudioEngine::send(const StudioEngineCommand& command) {
    auto r = route(command);
    if (r) return {true, std::nullopt};
    return {false, catalogName(command) + ": " + r.error().userMessage()};
}

// Works on a copy, so the caller's params stay as they were, and params that are not an object
// become an empty one. Only top-level members are looked at; an id nested deeper passes through
// unchanged.
EngineResult<Json> RealStudioEngine::resolvingUIIDs(const Json& params) const {
    Json out = params.is_object() ? params : Json::object();
    for (std::size_t i = 0; i < StudioEngineIDParam::uiMinted.size(); ++i) {
        // The position in uiMinted decides the kind of id: the first trackKeys.size() entries are
        // taken as track keys and the rest as clip keys. A track key placed after that point would
        // be looked up among the clips.
        const bool isTrack = i < StudioEngineIDParam::trackKeys.size();
        const std::string key(StudioEngineIDParam::uiMinted[i]);
        auto it = out.find(key);
        if (it == out.end() || !it->is_string()) continue;
        const std::string text = it->get<std::string>();
        // Text that is already a known engine id stays as it is. This test must come before the
        // UUID parse, because an engine id can itself be a UUID's text, as the TrackAdd branch
        // below registers.
        if (isTrack ? trackUUID_.contains(text) : clipUUID_.contains(text)) continue;
        const auto uuid = Uuid::parse(text);
        // Text that is neither a known id nor a UUID is passed on unchanged, which leaves the
        // verdict to the engine.
        if (!uuid) continue;
        const auto& reverse = isTrack ? uuidTrack_ : uuidClip_;
        if (auto found = reverse.find(*uuid); found != reverse.end()) {
            *it = found->second;
            continue;
        }
        // A well-formed UUID that neither direction of the maps knows is refused here, so the
        // engine never receives an id that only the app could understand.
        return refuse(isTrack ? "that track is no longer in the project"
                              : "that clip is no longer in the project");
    }
    return out;
}

// Picks the branch for the command's type at compile time, turns UUIDs into engine ids, builds the
// params and submits them. Local refusals happen before anything is submitted, so a refused
// command leaves the engine unchanged.
EngineResult<void> RealStudioEngine::route(const StudioEngineCommand& command) {
    const EngineClient& client = *client_;
    // Keeps only success or failure; the content of the engine's reply is dropped.
    auto submit = [&](std::string_view name, const Json& params) -> EngineResult<void> {
        auto r = client.submit(name, params);
        if (!r) return std::unexpected(std::move(r.error()));
        return {};
    };
    // Play, stop and seek call the engine's transport method directly, while the loop and
    // metronome commands go through submit like any other edit.
    auto transport = [&](std::string_view action,
                         std::optional<uint64_t> ticks) -> EngineResult<void> {
        auto r = client.engine.transport(action, ticks);
        if (!r) return std::unexpected(std::move(r.error()));
        return {};  // the reply is read by the next poll
    };
    auto track = [&](const Uuid& id) { return engineTrackID(id); };
    auto clip = [&](const Uuid& id) { return engineClipID(id); };
    const std::string name = catalogName(command);

    return std::visit(
        [&](const auto& c) -> EngineResult<void> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, cmd::TransportSeek>) {
                // The clamp has to come before the cast: a position of -480 becomes 0, whereas
                // casting it straight to an unsigned type would give an enormous tick.
                return transport("seek", static_cast<uint64_t>(std::max<int64_t>(c.ticks, 0)));
            } else if constexpr (std::is_same_v<T, cmd::TransportLoopSet>) {
                return submit(name, {{"startTicks", c.start}, {"endTicks", c.end}});
            } else if constexpr (std::is_same_v<T, cmd::TransportMetronome>) {
                return submit(name, {{"enabled", c.enabled}});
            } else if constexpr (std::is_same_v<T, cmd::ClipMove>) {
                auto cl = clip(c.clipID);
                auto tr = track(c.toTrackID);
                // Both ids are resolved before the test, so a move with either one unknown is
                // refused as a whole.
                if (!cl || !tr) return refuse("unknown clip/track id");
                return submit(name,
                              {{"clipId", *cl}, {"trackId", *tr}, {"startTicks", c.toStartTicks}});
            } else if constexpr (std::is_same_v<T, cmd::ClipTrim>) {
                auto cl = clip(c.clipID);
                // With no engine id the iterator is set to end(), so geo->second is read only
                // after the check below has ruled that out.
                auto geo = cl ? clipGeometry_.find(*cl) : clipGeometry_.end();
                if (!cl || geo == clipGeometry_.end())
                    return refuse("unknown clip id or no geometry");
                const auto [start, length] = geo->second;
                // One edge is sent per trim, and the start is tested first because dragging the
                // left edge changes the length too. With stored start 960 and length 1920, a new
                // start of 1200 and length of 1680 sends edge "start" with delta 240; testing the
                // length first would send it as an end trim of -240.
                if (c.newStartTicks != start)
                    return submit(name, {{"clipId", *cl},
                                         {"edge", "start"},
                                         {"deltaTicks", c.newStartTicks - start}});
                // Reached only when the start is unchanged, so the difference in length equals the
                // movement of the end: from 1920 to 2400 gives delta 480.
                if (c.newLengthTicks != length)
                    return submit(name, {{"clipId", *cl},
                                         {"edge", "end"},
                                         {"deltaTicks", c.newLengthTicks - length}});
                // A trim that changes nothing succeeds without submitting an edit.
                return {};
            } else if constexpr (std::is_same_v<T, cmd::ClipSplit>) {
                auto cl = clip(c.clipID);
                if (!cl) return refuse("unknown clip id");
                // The id of the right-hand command result is not awaited from the engine: the new
                // clip's id is made here and sent along with the edit.
                return submit(name, {{"clipId", *cl},
                                     {"atTicks", c.atTicks},
                                     {"newClipId", mint_clip_id(seams_.uuids)}});
            } else if constexpr (std::is_same_v<T, cmd::ClipDuplicate>) {
                auto cl = clip(c.clipID);
                auto geo = cl ? clipGeometry_.find(*cl) : clipGeometry_.end();
                if (!cl || geo == clipGeometry_.end()) return refuse("unknown clip id");
                // The copy starts where the original ends, start plus length: a clip at 960 with
                // length 1920 is duplicated to 2880. This is why the command needs the stored
                // geometry and not just the id.
                return submit(name, {{"clipId", *cl},
                                     {"newClipId", mint_clip_id(seams_.uuids)},
                                     {"startTicks", geo->second.first + geo->second.second}});
            } else if constexpr (std::is_same_v<T, cmd::ClipRemove>) {
                auto cl = clip(c.clipID);
                if (!cl) return refuse("unknown clip id");
                return submit(name, {{"clipId", *cl}});
            } else if constexpr (std::is_same_v<T, cmd::ClipFadeSet>) {
                auto cl = clip(c.clipID);
                if (!cl) return refuse("unknown clip id");
                // Fade-in and fade-out are two separate submits. If the first fails, its error is
                // returned and the fade-out is not sent. Negative lengths are sent as 0.
                auto first = submit(name, {{"clipId", *cl},
                                           {"edge", "in"},
                                           {"lengthTicks", std::max<int64_t>(c.fadeInTicks, 0)},
                                           {"shape", "equalPower"}});
                if (!first) return first;
                return submit(name, {{"clipId", *cl},
                                     {"edge", "out"},
                                     {"lengthTicks", std::max<int64_t>(c.fadeOutTicks, 0)},
                                     {"shape", "equalPower"}});
            } else if constexpr (std::is_same_v<T, cmd::TrackAdd>) {
                auto added = submit(
                    name,
                    {{"trackId", c.trackID}, {"name", c.name}, {"index", std::max(c.index, 0)}});
                // A caller that named the new track by a UUID's text goes on addressing it by
                // that UUID (a new sampler track is bound right after it is added).
                if (added) {
                    // Registered only after the engine accepted the track. Both maps are checked
                    // before either is written, so an existing pairing is not replaced and the two
                    // stay each other's inverse. An id that is not a UUID's text leaves them
                    // untouched.
                    if (auto u = Uuid::parse(c.trackID);
                        u && !trackUUID_.contains(c.trackID) && !uuidTrack_.contains(*u)) {
                        trackUUID_.emplace(c.trackID, *u);
                        uuidTrack_.emplace(*u, c.trackID);
                    }
                }
                return added;
            } else if constexpr (std::is_same_v<T, cmd::RecordInputListen>) {
                Json p{{"enabled", c.enabled}};
                // Without a device the key is omitted, not sent as null.
                if (c.deviceID) p["deviceId"] = *c.deviceID;
                return submit(name, p);
            } else if constexpr (std::is_same_v<T, cmd::ProjectSetTempo>) {
                return submit(name, {{"bpm", c.bpm}});
            } else if constexpr (std::is_same_v<T, cmd::ProjectSetTimeSig>) {
                return submit(name, {{"numerator", c.numerator}, {"denominator", c.denominator}});
            } else if constexpr (std::is_same_v<T, cmd::ProjectSetKey>) {
                return submit(name, {{"key", c.key}});
            } else if constexpr (std::is_same_v<T, cmd::MixMasterGain>) {
                return submit(name, {{"gainDb", c.gainDB}});
            } else if constexpr (std::is_same_v<T, cmd::MixLimiterSet>) {
                return submit(name, {{"enabled", c.enabled},
                                     {"ceilingDb", c.ceilingDB},
                                     {"releaseMs", c.releaseMs}});
            } else if constexpr (std::is_same_v<T, cmd::Catalog>) {
                // A catalog command carries free-form params, so its ids are resolved by key name
                // instead of by typed field, and it is submitted under its own name.
                auto params = resolvingUIIDs(c.params);
                if (!params) return std::unexpected(std::move(params.error()));
                return submit(c.name, *params);
            } else if constexpr (std::is_same_v<T, cmd::TransportPlay>) {
                // Comes before the play call; seek and stop go to the engine without it.
                ensureLive();
                return transport("play", std::nullopt);
            } else if constexpr (std::is_same_v<T, cmd::TransportStop>) {
                return transport("stop", std::nullopt);
            } else if constexpr (std::is_same_v<T, cmd::TransportLoopClear> ||
                                 std::is_same_v<T, cmd::RecordRotate> ||
                                 std::is_same_v<T, cmd::RecordStop> ||
                                 std::is_same_v<T, cmd::RecordCancel>) {
                return submit(name, Json::object());
            } else {
                // Every remaining case names one track.
                auto tr = track(c.trackID);
                // This one check covers all the branches below, so they can add their fields
                // without looking at the track again.
                if (!tr) return refuse("unknown track id");
                // TrackRemove needs nothing beyond this member, so its branch below is empty. It
                // must still be there, or the type would fall through to the static_assert.
                Json p{{"trackId", *tr}};
                if constexpr (std::is_same_v<T, cmd::TrackMute>) {
                    p["muted"] = c.muted;
                } else if constexpr (std::is_same_v<T, cmd::TrackSolo>) {
                    p["soloed"] = c.soloed;
                } else if constexpr (std::is_same_v<T, cmd::TrackArm>) {
                    p["armed"] = c.armed;
                } else if constexpr (std::is_same_v<T, cmd::TrackSetInputChannel>) {
                    // A negative channel is sent as 0.
                    p["channel"] = std::max(c.channel, 0);
                } else if constexpr (std::is_same_v<T, cmd::TrackRemove>) {
                } else if constexpr (std::is_same_v<T, cmd::DeviceRemove>) {
                    p["deviceId"] = c.deviceID;
                } else if constexpr (std::is_same_v<T, cmd::DeviceAdd>) {
                    p["deviceId"] = c.deviceID;
                    p["kind"] = c.kind;
                } else if constexpr (std::is_same_v<T, cmd::RecordStart>) {
                    if (c.startTicks) p["startTicks"] = std::max<int64_t>(*c.startTicks, 0);
                    // An empty device id is treated like none at all, so the key is left out.
                    if (c.deviceID && !c.deviceID->empty()) p["deviceId"] = *c.deviceID;
                    // A punch-out is sent only together with a start and only if it lies strictly
                    // after it: start 1920 with punch-out 3840 is sent, but start 1920 with
                    // punch-out 1920 goes out without the punch-out and records open-ended.
                    if (c.startTicks && c.punchOutTicks && *c.startTicks < *c.punchOutTicks)
                        p["punchOutTicks"] = *c.punchOutTicks;
                } else if constexpr (std::is_same_v<T, cmd::MixGain>) {
                    p["gainDb"] = c.gainDB;
                } else if constexpr (std::is_same_v<T, cmd::MixPan>) {
                    p["pan"] = c.pan;
                } else if constexpr (std::is_same_v<T, cmd::MixEq>) {
                    p["band"] = c.band;
                    p["freqHz"] = c.freqHz;
                    p["gainDb"] = c.gainDB;
                    p["q"] = c.q;
                } else if constexpr (std::is_same_v<T, cmd::MixSend>) {
                    p["bus"] = c.bus == StudioSendBus::a ? "a" : "b";
                    p["amount"] = c.amount;
                } else if constexpr (std::is_same_v<T, cmd::AutolaneShow>) {
                    p["target"] = auto_target(c.target);
                    p["visible"] = c.visible;
                } else if constexpr (std::is_same_v<T, cmd::AutopointAdd> ||
                                     std::is_same_v<T, cmd::AutopointMove>) {
                    // Adding and moving a point send the same fields; only the catalog name in
                    // name tells the engine which one is meant.
                    p["target"] = auto_target(c.target);
                    p["pointId"] = c.pointID;
                    p["positionTicks"] = c.positionTicks;
                    p["value"] = c.value;
                } else if constexpr (std::is_same_v<T, cmd::AutopointRemove>) {
                    p["target"] = auto_target(c.target);
                    p["pointId"] = c.pointID;
                } else if constexpr (std::is_same_v<T, cmd::AutolaneClear>) {
                    p["target"] = auto_target(c.target);
                } else {
                    // The condition depends on T, so it is evaluated only for a type that reaches
                    // this branch. A new track command without a branch of its own then stops the
                    // build instead of being sent with its fields missing.
                    static_assert(sizeof(T) == 0, "every command is routed");
                }
                return submit(name, p);
            }
        },
        command);
}

}  // namespace velkor::engine_client
