// Finalize: committed revise drafts re-rendered at a higher rung with the
// seed, instruction, region and crossfade they were made with (read back from
// their take records and the journaled revise request), spliced into the
// clip's pre-draft audio and swapped in as one undo step.
#include <vector>

#include "internal.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/revise/revise.hpp"
#include "velkor/agent_surface/revise/splice.hpp"

namespace velkor::agent_surface::revise {

namespace tc = velkor::timeline_core;
using json = nlohmann::json;
using detail::invalid;

namespace {

// One draft's share of the work, filled in by plan_one and read by the later phases. plans[i] and
// finals[i] in dispatch_finalize belong together.
struct Plan {
    std::string draftTakeId;
    std::string clipId;
    std::string stem;
    // The whole pre-draft asset with the new region blended in, not the region alone. Phase 2
    // moves it out, so phase 3 must not read it.
    std::vector<render::Frame2> spliced;
    std::string requestId;
    std::uint64_t seed = 0;
};

// The integer "seed" as its 64 bits (a seed of 2^63 and above is stored negative).
std::uint64_t identity_seed(const json& identity) {
    if (!identity.is_object()) return 0;
    auto it = identity.find("seed");
    if (it == identity.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    // The cast works modulo 2^64, so a stored -1 comes back as 18446744073709551615. Floats,
    // strings and other types fall through to 0.
    if (it->is_number_integer()) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return 0;
}

// Takes the host as const and submits no command, so a refusal here leaves the session as it was.
// The cheap checks on the take come first and the render last.
std::expected<Plan, StudioError> plan_one(const StudioHost& host, const std::string& draft_id,
                                          const RegionGenerator& generator, QualityRung rung) {
    const tc::TakeRecord* take = host.session.project().take(draft_id);
    if (take == nullptr) return invalid(fmt::format("unknown draft take {}", draft_id));
    if (take->status != tc::TakeStatus::Promoted)
        return invalid(
            fmt::format("draft take {} is not committed; finalize follows a commit", draft_id));
    if (!take->promoted_into) return invalid("draft take has no clip");
    // The splice starts from the audio before the draft, so the draft's own rendering does not end
    // up underneath the final one.
    if (!take->prior_asset) return invalid("draft take has no original asset to splice into");
    Plan plan;
    plan.draftTakeId = draft_id;
    plan.clipId = *take->promoted_into;
    // Only one stem is carried on, the first one the container yields. Without hashes the stem is
    // "mix", which base_pitch does not list and so renders at its fallback pitch.
    plan.stem = take->asset_hashes.empty() ? std::string("mix") : take->asset_hashes.begin()->first;
    plan.seed = identity_seed(take->engine_identity);

    // The region, instruction and crossfade come from the journaled request, found through the
    // take's request id; the seed comes from the take itself.
    const auto params = host.gen_request_params(take->request_id);
    if (!params) return invalid("draft take's gen.revise request not found in journal");
    const std::uint64_t start = arg_u64(*params, "regionStartTicks").value_or(0);
    const std::uint64_t end = arg_u64(*params, "regionEndTicks").value_or(0);
    json request = json::object();
    // A missing or non-object "request" leaves the empty object, so both reads below fall back to
    // their defaults.
    if (auto it = params->find("request"); it != params->end() && it->is_object()) request = *it;
    const std::string instruction = arg_str(request, "instruction").value_or("revise region");
    const double crossfade_ms = arg_number(request, "crossfadeMs").value_or(kDefaultCrossfadeMs);

    // The stored ticks are resolved against the clip as it stands now, so an edit made since the
    // draft can make this fail.
    const auto region = resolve_clip_region(host, plan.clipId, start, end);
    if (!region) return invalid("finalize region no longer covers the clip");
    // Checked before generate(), which allocates the full frame count in one go.
    if (region->frames > kMaxAssetFrames)
        return detail::too_long(fmt::format("the region of draft take {}", draft_id));
    const auto prior = detail::asset_samples(host, *take->prior_asset);
    if (!prior)
        return std::unexpected(
            StudioError::audio("original (pre-draft) asset not loaded for finalize"));

    GenSpec spec;
    spec.stem = plan.stem;
    spec.instruction = instruction;
    const std::uint64_t len = prior->frames.size();
    // The context is the part of the region that the original audio covers. With 1000 prior
    // frames, start 900 and 200 region frames, it holds frames 900 to 999. sat_add keeps a huge
    // region from wrapping below the start; a start at or past the end leaves the context empty.
    if (region->startFrame < len) {
        const std::uint64_t to = std::min(detail::sat_add(region->startFrame, region->frames), len);
        spec.context.assign(prior->frames.begin() + static_cast<std::ptrdiff_t>(region->startFrame),
                            prior->frames.begin() + static_cast<std::ptrdiff_t>(to));
    }
    // Still the full region length, even when the context is shorter. splice_region drops whatever
    // runs past the end of the prior audio.
    spec.frames = region->frames;
    spec.seed = plan.seed;
    spec.op = GenOp::Revise;
    spec.rung = rung;
    auto generated = generator.generate(spec);
    if (!generated) return std::unexpected(std::move(generated.error()));
    plan.spliced = splice_region(prior->frames, *generated, region->startFrame,
                                 region_crossfade_frames(crossfade_ms, region->frames));
    // The final take is filed under a request id of its own, not under the draft's.
    plan.requestId = new_ulid();
    return plan;
}

}  // namespace

// Works in three phases so that the clips are left alone until every final take exists:
// take.discard and take.promote are submitted only in the last one.
std::expected<json, StudioError> dispatch_finalize(StudioHost& host, const tc::Actor& actor,
                                                   const json& args) {
    auto generator = select_generator(args);
    if (!generator) return std::unexpected(std::move(generator.error()));
    const auto ids_it = args.is_object() ? args.find("draftTakeIds") : args.end();
    if (!args.is_object() || ids_it == args.end() || !ids_it->is_array())
        return invalid("draftTakeIds array is required");
    std::vector<std::string> ids;
    // Entries that are not strings are dropped without an error: ["a", 3] finalizes just "a",
    // while [3] ends up empty and is refused below.
    for (const json& id : *ids_it)
        if (id.is_string()) ids.push_back(id.get<std::string>());
    if (ids.empty()) return invalid("draftTakeIds is empty");
    const auto rung_text = arg_str(args, "rung");
    // No rung means Full, but an unknown one such as "best" means Standard, because from_wire does
    // not reject text.
    const QualityRung rung = rung_text ? QualityRung::from_wire(*rung_text) : QualityRung::Full;

    // Phase 1: every plan before anything changes.
    std::vector<Plan> plans;
    plans.reserve(ids.size());
    // The rendering happens in this loop, so a bad last id wastes the earlier renders but journals
    // nothing. All spliced buffers are in memory together until phase 2 hands them on.
    for (const std::string& id : ids) {
        auto plan = plan_one(host, id, **generator, rung);
        if (!plan) return std::unexpected(std::move(plan.error()));
        plans.push_back(std::move(*plan));
    }

    // Phase 2: the final takes, landed as candidates.
    std::vector<std::string> finals;
    finals.reserve(plans.size());
    for (Plan& plan : plans) {
        auto hash = ingest_asset(host, std::move(plan.spliced));
        if (!hash) return std::unexpected(std::move(hash.error()));
        // The request is journaled before land_take refers to it by the same requestId.
        if (auto ok = detail::submit_step(
                host, actor, "gen.finalize",
                {{"requestId", plan.requestId},
                 {"draftTakeId", plan.draftTakeId},
                 {"targetQualityRung", rung.wire()},
                 {"request", {{"instruction", "finalize"}, {"rung", rung.wire()}}}});
            !ok)
            return std::unexpected(std::move(ok.error()));
        const std::string final_id = new_ulid();
        if (auto ok = land_take(host, actor, plan.requestId, "gen.finalize", final_id, plan.stem,
                                *hash, **generator, rung, plan.seed);
            !ok)
            return std::unexpected(std::move(ok.error()));
        // Pushed once per plan and in the same order, which is what lets phase 3 pair the two
        // vectors by index.
        finals.push_back(final_id);
    }

    // Phase 3: the swap, one undo step.
    const std::string txn_id = new_ulid();
    // Sent with submit_step because no transaction is open yet. From here on submit_in_txn is
    // needed, so that a refusal aborts the swap instead of leaving some clips changed and the
    // transaction open.
    if (auto ok = detail::submit_step(host, actor, "txn.begin",
                                      {{"txnId", txn_id}, {"reason", "finalize swap"}});
        !ok)
        return std::unexpected(std::move(ok.error()));
    json swaps = json::array();
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (auto ok = detail::submit_in_txn(host, actor, "take.discard",
                                            {{"takeId", plans[i].draftTakeId}});
            !ok)
            return std::unexpected(std::move(ok.error()));
        if (auto ok =
                detail::submit_in_txn(host, actor, "take.promote",
                                      {{"takeId", finals[i]}, {"targetClipId", plans[i].clipId}});
            !ok)
            return std::unexpected(std::move(ok.error()));
        swaps.push_back({{"draftTakeId", plans[i].draftTakeId},
                         {"finalTakeId", finals[i]},
                         {"clipId", plans[i].clipId}});
    }
    if (auto ok = detail::submit_in_txn(host, actor, "txn.commit", {{"txnId", txn_id}}); !ok)
        return std::unexpected(std::move(ok.error()));
    // "rung" reports the rung actually used, so a request for "best" reads "standard" here. "seq"
    // is read after the commit has been accepted.
    return json{{"ok", true},
                {"rung", rung.wire()},
                {"swaps", std::move(swaps)},
                {"undo", "one step (restores the draft commit)"},
                {"seq", host.session.seq()}};
}

}  // namespace velkor::agent_surface::revise
