// The second phase of the drafts: the audition loop, and the commits that
// make one undo step of a chosen revise variant, layer or extension tail.
// Every check that can be made up front is made before "txn.begin"; a
// command refused inside the transaction aborts it, so nothing half-made is
// left behind.
#include <algorithm>

#include "internal.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/revise/revise.hpp"
#include "velkor/agent_surface/revise/splice.hpp"

namespace velkor::agent_surface::revise {

namespace tc = velkor::timeline_core;
using json = nlohmann::json;
using detail::invalid;

namespace {

// Reported by audition_bounds as a pre-roll of 2 bars, which makes a bar 3840 ticks here. The tick
// count and the "preRollBars" value are written separately, so a change to one needs the same
// change to the other.
constexpr std::uint64_t kPreRollTicks = 7680;

// Returns a pointer into the take's own map, so it is valid only while that take record stays
// unchanged. A take landed by land_take carries exactly one entry, keyed by its stem, so the first
// entry is the one wanted whatever that stem is called. Null means the take has no asset, and both
// commits that call this check for it.
const std::string* first_asset(const tc::TakeRecord& take) {
    return take.asset_hashes.empty() ? nullptr : &take.asset_hashes.begin()->second;
}

}  // namespace

// Starts the loop early so the listener hears the lead-in, and ends it exactly on the region's
// end. A region from 10000 to 12000 loops from 2320 to 12000; one that starts at 5000 loops from
// 0.
json audition_bounds(std::uint64_t start_ticks, std::uint64_t end_ticks) {
    // The comparison comes before the subtraction because the ticks are unsigned: 5000 - 7680
    // would wrap to a huge start instead of going negative.
    return {{"loopStartTicks", start_ticks < kPreRollTicks ? 0 : start_ticks - kPreRollTicks},
            {"loopEndTicks", end_ticks},
            {"regionStartTicks", start_ticks},
            {"regionEndTicks", end_ticks},
            {"preRollBars", 2}};
}

// Works from the arguments alone: no host is passed in, so auditioning submits no command. An
// empty region, with start equal to end, is refused along with a reversed one.
std::expected<json, StudioError> dispatch_audition(const json& args) {
    auto start = arg_u64(args, "regionStartTicks");
    if (!start) return invalid("regionStartTicks is required");
    auto end = arg_u64(args, "regionEndTicks");
    if (!end) return invalid("regionEndTicks is required");
    if (*start >= *end) return invalid("regionStartTicks must be before regionEndTicks");
    return json{{"ok", true}, {"audition", audition_bounds(*start, *end)}};
}

// Reads the project but submits nothing. The reply lists the given ids that name an existing take;
// ids that are unknown or not strings are dropped without an error, and a missing "takeIds" gives
// an empty list with "ok" still true.
std::expected<json, StudioError> dispatch_discard(const StudioHost& host, const json& args) {
    json kept = json::array();
    if (args.is_object())
        if (auto it = args.find("takeIds"); it != args.end() && it->is_array())
            for (const json& id : *it)
                if (id.is_string() && host.session.project().take(id.get<std::string>()))
                    kept.push_back(id);
    return json{{"ok", true},
                {"kept", std::move(kept)},
                {"note", "takes remain as candidates in the Takes history; nothing was committed"}};
}

// Works in two passes: the first checks every promotion against the project and gathers them in a
// list, the second submits that list inside one transaction. An error in the last promotion is
// therefore found before the first has changed anything.
std::expected<json, StudioError> dispatch_commit(StudioHost& host, const tc::Actor& actor,
                                                 const json& args) {
    const auto it = args.is_object() ? args.find("promotions") : args.end();
    if (!args.is_object() || it == args.end() || !it->is_array())
        return invalid("promotions array is required");
    if (it->empty()) return invalid("promotions is empty");

    const tc::Project& project = host.session.project();
    json committed = json::array();
    for (const json& p : *it) {
        auto take_id = arg_str(p, "takeId");
        if (!take_id) return invalid("promotion needs takeId");
        auto clip_id = arg_str(p, "clipId");
        if (!clip_id) return invalid("promotion needs clipId");
        const tc::TakeRecord* take = project.take(*take_id);
        if (take == nullptr) return invalid(fmt::format("unknown take {}", *take_id));
        // A take can be promoted once. Its status is read here, before the transaction opens, so
        // this catches takes promoted by earlier commits.
        if (take->status == tc::TakeStatus::Promoted)
            return invalid(fmt::format("take {} is already promoted", *take_id));
        if (!project.clip_id_exists(*clip_id))
            return invalid(fmt::format("unknown clip {}", *clip_id));
        // This list serves twice: as the work list of the transaction below and as the "committed"
        // part of the reply. It holds just the two checked ids, so extra fields such as the "stem"
        // that dispatch_revise adds to each promotion are left behind.
        committed.push_back({{"takeId", *take_id}, {"clipId", *clip_id}});
    }
    const std::string reason = arg_str(args, "reason").value_or("commit revise");

    const std::string txn_id = new_ulid();
    // The begin goes through submit_step, not submit_in_txn: if it is refused no transaction was
    // opened, so there is nothing to roll back. Every later command must use submit_in_txn.
    if (auto ok =
            detail::submit_step(host, actor, "txn.begin", {{"txnId", txn_id}, {"reason", reason}});
        !ok)
        return std::unexpected(std::move(ok.error()));
    for (const json& c : committed) {
        if (auto ok =
                detail::submit_in_txn(host, actor, "take.promote",
                                      {{"takeId", c["takeId"]}, {"targetClipId", c["clipId"]}});
            !ok)
            return std::unexpected(std::move(ok.error()));
    }
    // A refused commit is rolled back like any other step, so the transaction is not left open for
    // the actor's next command.
    if (auto ok = detail::submit_in_txn(host, actor, "txn.commit", {{"txnId", txn_id}}); !ok)
        return std::unexpected(std::move(ok.error()));
    return json{{"ok", true},
                {"committed", std::move(committed)},
                {"undo", "one step"},
                {"seq", host.session.seq()}};
}

// Places a layer take as a new clip on a track that already exists. The caller gives only the
// region's start, since the clip's length is taken from the audio itself.
std::expected<json, StudioError> dispatch_commit_layer(StudioHost& host, const tc::Actor& actor,
                                                       const json& args) {
    auto take_id = arg_str(args, "takeId");
    if (!take_id) return invalid("takeId is required");
    auto start = arg_u64(args, "regionStartTicks");
    if (!start) return invalid("regionStartTicks is required");
    auto track_id = arg_str(args, "targetTrackId");
    if (!track_id) return invalid("targetTrackId is required (the track studio_layer prepared)");

    const tc::Project& project = host.session.project();
    // The track is not created here. dispatch_layer creates it in its own transaction, and returns
    // its id as "targetTrackId" for use in this call.
    if (project.track(*track_id) == nullptr)
        return invalid(fmt::format("unknown layer track {}; run studio_layer first", *track_id));
    const tc::TakeRecord* take = project.take(*take_id);
    if (take == nullptr) return invalid(fmt::format("unknown take {}", *take_id));
    const std::string* asset = first_asset(*take);
    if (asset == nullptr) return invalid("take has no asset");
    // The samples are loaded just to count their frames. An empty asset is refused as well as an
    // unloaded one, because it has no length to place.
    const auto samples = detail::asset_samples(host, *asset);
    if (!samples || samples->frames.empty())
        return std::unexpected(StudioError::audio("layer asset not loaded"));
    // The floor of 1 keeps a very short asset, whose frames convert to 0 ticks, from becoming a
    // clip of no length.
    const std::uint64_t length_ticks = std::max<std::uint64_t>(
        project.tempo.frame_to_tick(samples->frames.size(), project.sample_rate), 1);

    const std::string clip_id = fmt::format("clip_{}", new_ulid());
    const std::string txn_id = new_ulid();
    if (auto ok = detail::submit_step(host, actor, "txn.begin",
                                      {{"txnId", txn_id}, {"reason", "commit add-a-layer"}});
        !ok)
        return std::unexpected(std::move(ok.error()));
    // The first entry spells out the pair type and the braced entries after it are converted to
    // that type. They are submitted in list order, so "txn.commit" has to stay last.
    for (const auto& [name, params] :
         {std::pair<const char*, json>{"clip.place",
                                       {{"clipId", clip_id},
                                        {"trackId", *track_id},
                                        {"assetHash", *asset},
                                        {"startTicks", *start},
                                        {"lengthTicks", length_ticks}}},
          {"txn.commit", {{"txnId", txn_id}}}}) {
        if (auto ok = detail::submit_in_txn(host, actor, name, params); !ok)
            return std::unexpected(std::move(ok.error()));
    }
    return json{{"ok", true},
                {"op", "commit_layer"},
                {"trackId", *track_id},
                {"newClipId", clip_id},
                {"undo", "one step (a second undo removes the prepared track)"},
                {"seq", host.session.seq()}};
}

// Places an extension take directly after the clip it extends, crossfades the two and marks the
// seam with a section. The position is worked out from the clip as it is now, not from the
// "seamTicks" that dispatch_extend reported.
std::expected<json, StudioError> dispatch_commit_extend(StudioHost& host, const tc::Actor& actor,
                                                        const json& args) {
    auto take_id = arg_str(args, "takeId");
    if (!take_id) return invalid("takeId is required");
    auto clip_a = arg_str(args, "clipId");
    if (!clip_a) return invalid("clipId (the extended clip) is required");
    const double crossfade_ms = arg_number(args, "crossfadeMs").value_or(kDefaultCrossfadeMs);
    const std::string section_name = arg_str(args, "sectionName").value_or("Extension");

    const tc::Project& project = host.session.project();
    const tc::TakeRecord* take = project.take(*take_id);
    if (take == nullptr) return invalid(fmt::format("unknown take {}", *take_id));
    const std::string* asset = first_asset(*take);
    if (asset == nullptr) return invalid("take has no asset");
    const auto samples = detail::asset_samples(host, *asset);
    if (!samples || samples->frames.empty())
        return std::unexpected(StudioError::audio("tail asset not loaded"));
    const auto pos = project.find_clip(*clip_a);
    if (!pos) return invalid(fmt::format("unknown clip {}", *clip_a));
    const tc::Track& track = project.tracks[pos->first];
    const tc::Clip& clip = track.clips[pos->second];
    // The clip's end in ticks: a start of 3840 with a length of 7680 puts the seam at 11520. The
    // sum saturates instead of wrapping back to an early tick.
    const std::uint64_t seam_ticks = detail::sat_add(clip.start_ticks, clip.length_ticks);
    // Copied so that neither the commands nor the reply has to read through the reference into the
    // project once the commands begin to change it.
    const std::string track_id = track.id;

    const std::uint64_t tail_frames = samples->frames.size();
    const std::uint64_t tail_ticks =
        std::max<std::uint64_t>(project.tempo.frame_to_tick(tail_frames, project.sample_rate), 1);
    const std::uint64_t cap = std::min(tail_ticks, tail_frames) / 2;
    // The floor is applied after the cap because the cap can be 0: a tail of one frame gives 1 / 2
    // = 0, and the outer max still leaves a crossfade of 1 frame.
    const std::uint64_t xf_frames =
        std::max<std::uint64_t>(std::min(crossfade_frames_for_ms(crossfade_ms), cap), 1);
    // Converted from the capped frame count, not from the milliseconds asked for, with its own
    // floor because a few frames can convert to 0 ticks.
    const std::uint64_t crossfade_ticks =
        std::max<std::uint64_t>(project.tempo.frame_to_tick(xf_frames, project.sample_rate), 1);

    // The section takes the clip's whole ULID: its first characters are only
    // its time, shared by every clip minted in the same second, and a second
    // extension would then rename the first one's section.
    const std::string ulid = new_ulid();
    const std::string clip_b = fmt::format("clip_{}", ulid);
    const std::string section_id = fmt::format("sec_ext_{}", ulid);
    const std::string txn_id = new_ulid();
    if (auto ok = detail::submit_step(host, actor, "txn.begin",
                                      {{"txnId", txn_id}, {"reason", "commit extend"}});
        !ok)
        return std::unexpected(std::move(ok.error()));
    // The order matters: "clip.crossfade.set" names the clip that "clip.place" has just made, and
    // the commit closes the group. If one step is refused, the steps before it are rolled back
    // too.
    for (const auto& [name, params] :
         {std::pair<const char*, json>{"clip.place",
                                       {{"clipId", clip_b},
                                        {"trackId", track_id},
                                        {"assetHash", *asset},
                                        {"startTicks", seam_ticks},
                                        {"lengthTicks", tail_ticks}}},
          {"clip.crossfade.set",
           {{"clipIdA", *clip_a},
            {"clipIdB", clip_b},
            {"lengthTicks", crossfade_ticks},
            {"shape", "equalPower"}}},
          {"section.set",
           {{"sectionId", section_id}, {"name", section_name}, {"startTicks", seam_ticks}}},
          {"txn.commit", {{"txnId", txn_id}}}}) {
        if (auto ok = detail::submit_in_txn(host, actor, name, params); !ok)
            return std::unexpected(std::move(ok.error()));
    }
    return json{
        {"ok", true},          {"op", "commit_extend"},    {"newClipId", clip_b},
        {"trackId", track_id}, {"seamTicks", seam_ticks},  {"crossfadeTicks", crossfade_ticks},
        {"undo", "one step"},  {"seq", host.session.seq()}};
}

// Matches tool names exactly and hands back the chosen function's result unchanged.
// dispatch_audition and dispatch_discard get no actor, which fits their submitting no commands.
std::expected<json, StudioError> dispatch(std::string_view tool_name, StudioHost& host,
                                          const tc::Actor& actor, const json& args) {
    if (tool_name == "studio_revise") return dispatch_revise(host, actor, args);
    if (tool_name == "studio_extend") return dispatch_extend(host, actor, args);
    if (tool_name == "studio_layer") return dispatch_layer(host, actor, args);
    if (tool_name == "studio_audition") return dispatch_audition(args);
    if (tool_name == "studio_commit") return dispatch_commit(host, actor, args);
    if (tool_name == "studio_commit_layer") return dispatch_commit_layer(host, actor, args);
    if (tool_name == "studio_commit_extend") return dispatch_commit_extend(host, actor, args);
    if (tool_name == "studio_discard") return dispatch_discard(host, args);
    if (tool_name == "studio_finalize") return dispatch_finalize(host, actor, args);
    return invalid(fmt::format("unknown revise tool: {}", tool_name));
}

}  // namespace velkor::agent_surface::revise
