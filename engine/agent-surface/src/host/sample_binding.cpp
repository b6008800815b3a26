// Sample binding: the request, its checks in order, and the transaction.
#include "velkor/agent_surface/host/sample_binding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "trial.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/agent_surface/host/ulid.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

constexpr std::int64_t kRackKeys = 16;

// Returning std::unexpected instead of a full expected lets one helper serve functions with
// different result types.
std::unexpected<StudioError> refuse(std::string message) {
    return std::unexpected(StudioError::invalid_argument(std::move(message)));
}

// The names serve both as the kind sent with device.add and in refusal messages, so changing one
// changes the command as well as the wording.
std::string_view kind_wire(tc::DeviceKind kind) {
    switch (kind) {
        case tc::DeviceKind::Synth:
            return "synth";
        case tc::DeviceKind::Sampler:
            return "sampler";
        case tc::DeviceKind::Drum:
            return "drum";
    }
    return "synth";
}

std::optional<std::int64_t> whole(const json& v) {
    // The library's integer test is also true for unsigned numbers, so they are kept out of this
    // branch and get a range check of their own. A number written as 60.0 is a float and gives no
    // value.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

std::int64_t pitch_or(const json& b, const char* key, std::int64_t fallback) {
    auto it = b.find(key);
    if (it == b.end()) return fallback;
    return whole(*it).value_or(fallback);
}

std::optional<double> number(const json& b, const char* key) {
    auto it = b.find(key);
    if (it == b.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Missing, of another type and empty all read as absent, so an empty deviceId leads to the same
// path as none at all.
std::optional<std::string> nonempty_string(const json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

// The instrument a request changes, once every check has passed.
struct Checked {
    // The id of a device already on the track or, with create set, a new one the project does not
    // know yet.
    std::string device_id;
    tc::DeviceKind kind = tc::DeviceKind::Sampler;
    bool create = false;
    std::vector<std::string> zone_ids;  // one per binding, minted
};

// Stands for a sound's asset in the trial made before any file is read.
constexpr std::string_view kUnreadSource =
    "0000000000000000000000000000000000000000000000000000000000000000";

// Name and parameters in the form that both wire_cmd and submit_json accept, so the trial and the
// real transaction can be built by the same function.
struct WireCmd {
    std::string name;
    json params;
};

// The commands of the binding transaction between its begin and its commit.
std::vector<WireCmd> binding_commands(const BindSamplesRequest& r, const Checked& checked,
                                      const std::vector<std::string>& source_ids) {
    // Order matters: a new device has to exist before a zone can be added to it.
    std::vector<WireCmd> cmds;
    if (checked.create)
        cmds.push_back({"device.add",
                        {{"trackId", r.track_id},
                         {"deviceId", checked.device_id},
                         {"kind", std::string(kind_wire(checked.kind))}}});
    // Removals go before additions, so a sound that replaces a zone does not meet the old one on
    // the same keys.
    for (const auto& zone : r.remove_zone_ids)
        cmds.push_back(
            {"device.zone.remove",
             {{"trackId", r.track_id}, {"deviceId", checked.device_id}, {"zoneId", zone}}});
    for (std::size_t i = 0; i < r.bindings.size(); ++i) {
        const SampleBinding& b = r.bindings[i];
        // Zone ids and source ids are matched to bindings by index, so both lists must hold an
        // entry for each binding.
        json params = {{"trackId", r.track_id},         {"deviceId", checked.device_id},
                       {"zoneId", checked.zone_ids[i]}, {"sourceId", source_ids[i]},
                       {"rootPitch", b.root_pitch},     {"loPitch", b.lo_pitch},
                       {"hiPitch", b.hi_pitch}};
        // Gain and pan are sent only when the request gave them; otherwise the command goes out
        // without those keys.
        if (b.gain_db) params["gainDb"] = *b.gain_db;
        if (b.pan) params["pan"] = *b.pan;
        cmds.push_back({"device.zone.add", std::move(params)});
    }
    return cmds;
}

// The whole transaction tried on a copy of the project, before any sound file
// is read: a binding the session would refuse changes nothing.
std::expected<void, StudioError> try_binding(const tc::Project& project,
                                             const BindSamplesRequest& r, const Checked& checked) {
    // The begin command is built only to learn whether its fields convert; it is not added to the
    // list that the trial runs.
    if (auto begin = wire_cmd("txn.begin", {{"txnId", "bind_trial"}, {"reason", r.reason}}); !begin)
        return std::unexpected(std::move(begin.error()));
    std::vector<tc::Cmd> cmds;
    const std::vector<std::string> unread(r.bindings.size(), std::string(kUnreadSource));
    for (const WireCmd& c : binding_commands(r, checked, unread)) {
        auto cmd = wire_cmd(c.name, c.params);
        if (!cmd) return std::unexpected(std::move(cmd.error()));
        cmds.push_back(std::move(*cmd));
    }
    return trial_run(project, cmds);
}

// Stops at the first failed check and changes nothing in the host. Each call mints new device and
// zone ids, so a result from an earlier call must not be mixed with a later one, and it holds only
// while the project stays as it was.
std::expected<Checked, StudioError> check_request(const StudioHost& host,
                                                  const BindSamplesRequest& r) {
    const tc::Track* track = host.session.project().track(r.track_id);
    if (!track) return refuse(fmt::format("unknown track {}", r.track_id));

    Checked out;
    const tc::Device* device = nullptr;
    // There are three routes. A named device is used as it is, and the request's kind is not read.
    // With no name, a track that already has a device is refused. Only a track without devices
    // gets a new instrument, of the requested kind.
    if (r.device_id) {
        auto it = std::ranges::find_if(track->devices,
                                       [&](const tc::Device& d) { return d.id == *r.device_id; });
        if (it == track->devices.end())
            return refuse(fmt::format("unknown device {} on track {}", *r.device_id, r.track_id));
        if (it->kind == tc::DeviceKind::Synth)
            return refuse(fmt::format(
                "device {} is a Synth, which synthesizes its sound and reads no audio file; a "
                "sound can only be loaded into a Sampler or a Drum Rack",
                *r.device_id));
        device = &*it;
        out.device_id = it->id;
        out.kind = it->kind;
    } else if (!track->devices.empty()) {
        return refuse(fmt::format(
            "track {} already plays a {}; remove it first (right-click the track header) before "
            "loading a different instrument",
            r.track_id, kind_wire(track->devices.front().kind)));
    } else if (r.kind == "synth") {
        // Has its own message because synth is a real kind; the last branch covers unknown or
        // absent ones.
        return refuse("a Synth has no sound to load: it synthesizes. Use device.add for one");
    } else if (r.kind == "sampler" || r.kind == "drum") {
        out.kind = *r.kind == "sampler" ? tc::DeviceKind::Sampler : tc::DeviceKind::Drum;
        out.device_id = fmt::format("inst_{}", new_ulid());
        out.create = true;
    } else {
        return refuse(fmt::format("kind must be \"sampler\" or \"drum\", got {}",
                                  r.kind ? fmt::format("Some(\"{}\")", *r.kind) : "None"));
    }

    if (r.bindings.empty() && r.remove_zone_ids.empty())
        return refuse("no sounds to load and nothing to remove");

    // Holds the key ranges the instrument will have afterwards: the zones that stay, then the new
    // ones. With pads on 36 and 38, removing 38 and binding 40 leaves 36..36 and 40..40, and the
    // checks below judge that result.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    if (device) {
        for (const auto& z : device->zones) {
            if (std::ranges::find(r.remove_zone_ids, z.id) != r.remove_zone_ids.end()) continue;
            // Stored pitches can carry a fraction, so they are floored to a key: 36.7 counts as
            // 36.
            ranges.emplace_back(static_cast<std::int64_t>(std::floor(z.lo_pitch.as_f64())),
                                static_cast<std::int64_t>(std::floor(z.hi_pitch.as_f64())));
        }
    }
    // An instrument about to be created has no zones, so any removal id is refused in that case.
    for (const auto& id : r.remove_zone_ids)
        if (!device || device->zone(id) == nullptr)
            return refuse(fmt::format("device {} has no zone {} to replace", out.device_id, id));

    for (std::size_t i = 0; i < r.bindings.size(); ++i) {
        const SampleBinding& b = r.bindings[i];
        for (auto [name, value] :
             {std::pair{"rootPitch", b.root_pitch}, std::pair{"loPitch", b.lo_pitch},
              std::pair{"hiPitch", b.hi_pitch}})
            if (value < 0 || value > 127)
                return refuse(fmt::format("bindings[{}]: {} {} is not a MIDI note in 0..=127", i,
                                          name, value));
        // Equal ends are allowed and mean a single key. Nothing in these checks requires rootPitch
        // to lie between the two.
        if (b.hi_pitch < b.lo_pitch)
            return refuse(fmt::format("bindings[{}]: hiPitch {} is below loPitch {}", i, b.hi_pitch,
                                      b.lo_pitch));
        if (out.kind == tc::DeviceKind::Drum && b.lo_pitch != b.hi_pitch)
            return refuse(fmt::format(
                "bindings[{}]: a drum pad covers exactly one key, but this one spans {}..={}", i,
                b.lo_pitch, b.hi_pitch));
        ranges.emplace_back(b.lo_pitch, b.hi_pitch);
    }

    // Also guarantees that the drum checks below have at least one key, which front and back need.
    if (ranges.empty())
        return refuse(fmt::format(
            "that would leave {} with no sounds at all, and an instrument with nothing to play "
            "cannot render; remove the instrument instead",
            kind_wire(out.kind)));

    // Ids are minted once, so the trial, the transaction and the reported outcome all name the
    // same zones.
    for (std::size_t i = 0; i < r.bindings.size(); ++i)
        out.zone_ids.push_back(fmt::format("zone_{}", new_ulid()));

    if (out.kind == tc::DeviceKind::Drum) {
        std::vector<std::int64_t> keys;
        // A new pad has equal ends, checked above, so its low key stands for the whole pad.
        for (const auto& range : ranges)
            keys.push_back(range.first);
        std::ranges::sort(keys);
        // After sorting, equal keys are neighbours: 36, 38, 38 is caught at the third. Zones that
        // stay are in the list too, so a new pad cannot land on an old one unless that one is
        // being removed.
        for (std::size_t i = 1; i < keys.size(); ++i)
            if (keys[i] == keys[i - 1])
                return refuse(fmt::format(
                    "two pads would land on the same key ({}); replace the pad instead of "
                    "stacking on it",
                    keys[i]));
        // The limit is on the distance between the outer keys: 36 and 51 are 15 apart and fit, 36
        // and 52 do not.
        if (keys.back() - keys.front() > kRackKeys - 1)
            return refuse(fmt::format(
                "those pads span keys {}..={}, wider than the {}-pad rack; a rack holds {} keys "
                "in a row (a General MIDI kit, 36..=49, fits)",
                keys.front(), keys.back(), kRackKeys, kRackKeys));
    }
    // Runs last because it builds and tries the whole command list. It catches rules the session
    // enforces beyond the checks above, whose messages are more specific.
    if (auto ok = try_binding(host.session.project(), r, out); !ok)
        return std::unexpected(std::move(ok.error()));
    return out;
}

// The step that needs the host is kept apart from prepare_sounds, which works on the plans alone
// and so can run while the host is released. The plans come back one per binding, in binding
// order, even if two bindings name the same path.
std::expected<std::vector<IngestPlan>, StudioError> plan_sounds(const StudioHost& host,
                                                                const PathCaller& caller,
                                                                const BindSamplesRequest& r) {
    std::vector<IngestPlan> plans;
    for (const auto& b : r.bindings) {
        auto plan = plan_ingest(host, caller, b.source_path, false);
        if (!plan) return std::unexpected(std::move(plan.error()));
        plans.push_back(std::move(*plan));
    }
    return plans;
}

// Every sound decoded, in binding order, before any is stored: the first
// failure, decoding or storing, stops it and leaves the package as it was.
std::expected<std::vector<PreparedAsset>, StudioError> prepare_sounds(
    std::vector<IngestPlan> plans) {
    std::vector<PreparedAsset> out;
    // Decoding finishes for all sounds before storing begins, so an unreadable file ends the
    // request with nothing to undo.
    for (auto& plan : plans) {
        auto decoded = decode_asset(std::move(plan));
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        out.push_back(std::move(*decoded));
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (auto ok = store_prepared(out[i]); !ok) {
            // Only the sounds before index i were stored, so only those are discarded. No host is
            // at hand here, hence the null.
            for (std::size_t k = 0; k < i; ++k)
                discard_prepared(nullptr, out[k]);
            return std::unexpected(std::move(ok.error()));
        }
    }
    return out;
}

// Expects a Checked made from the project as it is now. The sounds land before the transaction
// opens, so a failure there returns with no transaction to roll back. Then the commands that
// try_binding tried are sent again, this time with the real hashes.
std::expected<BindSamplesOutcome, StudioError> apply_binding(
    StudioHost& host, const BindSamplesRequest& r, const Checked& checked,
    const std::vector<PreparedAsset>& sounds) {
    std::vector<AssetIngest> ingests;
    for (const auto& sound : sounds) {
        auto landed = land_asset(host, sound);
        if (!landed) return std::unexpected(std::move(landed.error()));
        ingests.push_back(std::move(*landed));
    }

    const std::string txn = fmt::format("bind_{}", new_ulid());
    auto begun = host.session.submit_json(entry_meta(sampler_actor()), "txn.begin",
                                          {{"txnId", txn}, {"reason", r.reason}});
    if (!begun) return std::unexpected(StudioError(begun.error()));

    BindSamplesOutcome out;
    out.track_id = r.track_id;
    out.device_id = checked.device_id;
    out.kind = std::string(kind_wire(checked.kind));
    out.created_device = checked.create;
    out.removed_zone_ids = r.remove_zone_ids;

    auto submit = [&](std::string_view name, const json& params) {
        return host.session.submit_json(entry_meta(sampler_actor()), name, params);
    };
    // Rolls back before pushing, so the live session receives the project without the half-made
    // binding.
    auto fail = [&](const tc::CommandError& e) -> std::expected<BindSamplesOutcome, StudioError> {
        host.rollback_txn(sampler_actor());
        host.push_live_session();
        return std::unexpected(StudioError(e));
    };

    std::vector<std::string> source_ids;
    for (const auto& ingest : ingests)
        source_ids.push_back(ingest.hash);
    // Stays zero when a request only removes zones, and the commit's number then wins the maximum
    // below.
    std::uint64_t last_add_seq = 0;
    for (const WireCmd& c : binding_commands(r, checked, source_ids)) {
        auto done = submit(c.name, c.params);
        if (!done) return fail(done.error());
        if (c.name == "device.zone.add") last_add_seq = done->seq;
    }
    // Minted ids, ingests and bindings share one order, so index i describes the same sound in all
    // three.
    for (std::size_t i = 0; i < r.bindings.size(); ++i) {
        const SampleBinding& b = r.bindings[i];
        out.zones.push_back(BoundZone{checked.zone_ids[i], ingests[i].hash, b.source_path,
                                      b.root_pitch, b.lo_pitch, b.hi_pitch});
    }
    auto committed = submit("txn.commit", {{"txnId", txn}});
    if (!committed) return std::unexpected(StudioError(committed.error()));
    out.seq = std::max(last_add_seq, committed->seq);
    // Pushed once, after the commit, so live output gets the finished change rather than its
    // single steps.
    host.push_live_session();
    return out;
}

}  // namespace

tc::Actor sampler_actor() {
    return tc::Actor{tc::ActorKind::User, "sampler"};
}

json BindSamplesOutcome::to_json() const {
    json zone_list = json::array();
    for (const auto& z : zones)
        zone_list.push_back({{"zoneId", z.zone_id},
                             {"sourceId", z.source_id},
                             {"sourcePath", z.source_path},
                             {"rootPitch", z.root_pitch},
                             {"loPitch", z.lo_pitch},
                             {"hiPitch", z.hi_pitch}});
    // ok can be a constant because a failure travels as a StudioError and never becomes an
    // outcome.
    return json{{"ok", true},
                {"trackId", track_id},
                {"deviceId", device_id},
                {"kind", kind},
                {"createdDevice", created_device},
                {"removedZoneIds", removed_zone_ids},
                {"zones", std::move(zone_list)},
                {"seq", seq}};
}

// Strict about trackId and each binding's sourcePath, lenient about the rest: an optional field of
// the wrong type reads as absent, and removal ids that are not strings are skipped. Whether the
// ids exist and the pitches fit is left to check_request.
std::expected<BindSamplesRequest, StudioError> read_bind_request(const json& args) {
    auto track = str_param(args, "trackId");
    if (!track) return std::unexpected(std::move(track.error()));
    BindSamplesRequest r;
    r.track_id = std::move(*track);
    r.device_id = nonempty_string(args, "deviceId");
    r.kind = nonempty_string(args, "kind");
    if (auto it = args.find("removeZoneIds"); it != args.end() && it->is_array())
        for (const auto& id : *it)
            if (id.is_string()) r.remove_zone_ids.push_back(id.get<std::string>());
    if (auto it = args.find("bindings"); it != args.end() && it->is_array()) {
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& b = (*it)[i];
            // Indexing a const object needs the key to exist, so contains has to be asked first.
            const json* path =
                b.is_object() && b.contains("sourcePath") ? &b["sourcePath"] : nullptr;
            if (!path || !path->is_string())
                return refuse(fmt::format("bindings[{}]: sourcePath is required", i));
            // A binding with only a path covers keys 0 to 127 with its root at 60. That suits a
            // sampler; on a drum rack check_request refuses it, because a pad must start and end
            // on the same key.
            r.bindings.push_back({path->get<std::string>(), pitch_or(b, "rootPitch", 60),
                                  pitch_or(b, "loPitch", 0), pitch_or(b, "hiPitch", 127),
                                  number(b, "gainDb"), number(b, "pan")});
        }
    }
    if (auto it = args.find("reason"); it != args.end() && it->is_string())
        r.reason = it->get<std::string>();
    return r;
}

// Keeps the host in hand from the check to the commit, so a single check_request is enough. The
// steps stop at the first error.
std::expected<BindSamplesOutcome, StudioError> bind_samples(StudioHost& host,
                                                            const PathCaller& caller,
                                                            const BindSamplesRequest& request) {
    auto checked = check_request(host, request);
    if (!checked) return std::unexpected(std::move(checked.error()));
    auto plans = plan_sounds(host, caller, request);
    if (!plans) return std::unexpected(std::move(plans.error()));
    auto sounds = prepare_sounds(std::move(*plans));
    if (!sounds) return std::unexpected(std::move(sounds.error()));
    return apply_binding(host, request, *checked, *sounds);
}

std::expected<json, StudioError> bind_samples_json(StudioHost& host, const PathCaller& caller,
                                                   const json& args) {
    auto request = read_bind_request(args);
    if (!request) return std::unexpected(std::move(request.error()));
    auto outcome = bind_samples(host, caller, *request);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return outcome->to_json();
}

// Takes the host twice, first to check and plan, then to check again and bind, so that other work
// can use it during the slow decoding between. The request is parsed before the first time, so a
// malformed one never takes the host.
std::expected<json, StudioError> bind_samples_json(HostCell& cell, const PathCaller& caller,
                                                   const json& args) {
    auto request = read_bind_request(args);
    if (!request) return std::unexpected(std::move(request.error()));
    auto plans = cell.with_host(
        [&](StudioHost& host) -> std::expected<std::vector<IngestPlan>, StudioError> {
            // Only the verdict is used. The ids minted here are dropped, and the binding uses
            // those of the second check.
            if (auto checked = check_request(host, *request); !checked)
                return std::unexpected(std::move(checked.error()));
            return plan_sounds(host, caller, *request);
        });
    if (!plans) return std::unexpected(std::move(plans.error()));
    // Read, decode, store and tile every sound with the lock released.
    auto sounds = prepare_sounds(std::move(*plans));
    if (!sounds) return std::unexpected(std::move(sounds.error()));
    // An optional hook that runs while the host is released, after the sounds are stored; a change
    // it makes to the project is seen by the second check.
    if (cell.before_landing) cell.before_landing();
    return cell.with_host([&](StudioHost& host) -> std::expected<json, StudioError> {
        // A refusal now takes back what storing the sounds wrote.
        std::vector<bool> cached;
        // Noted before apply_binding runs, because landing may add to the cache. Afterwards it
        // would be impossible to tell which sounds were there before this request.
        for (const auto& sound : *sounds)
            cached.push_back(host.asset_cache.contains(sound.hash));
        // Hides the file's helper of the same name inside this lambda and takes a finished
        // StudioError, not a message. Both failures below must go through it, or the stored sounds
        // would stay behind.
        const auto refuse = [&](StudioError error) -> std::expected<json, StudioError> {
            for (std::size_t i = 0; i < sounds->size(); ++i)
                (void)refuse_prepared(host, (*sounds)[i], cached[i], error);
            return std::unexpected(std::move(error));
        };
        // The project may have moved on meanwhile: check again before binding.
        auto checked = check_request(host, *request);
        if (!checked) return refuse(std::move(checked.error()));
        auto outcome = apply_binding(host, *request, *checked, *sounds);
        if (!outcome) return refuse(std::move(outcome.error()));
        return outcome->to_json();
    });
}

// A hash that is not in the cache gives null. The caller shares ownership, so the samples stay
// alive even if the cache entry is removed while they are in use.
std::shared_ptr<const render::AudioBuf> asset_samples(const StudioHost& host,
                                                      std::string_view hash) {
    auto it = host.asset_cache.find(std::string(hash));
    return it == host.asset_cache.end() ? nullptr : it->second;
}

}  // namespace velkor::agent_surface
