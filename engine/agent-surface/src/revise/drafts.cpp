// The draft tools: revise variants spliced into a copy of each scoped clip's
// asset, extension tails of a clip, and layers on a prepared track, each
// stored as an asset and landed as a candidate take; and the readers and the
// take landing they share with commit and finalize.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "internal.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/landing/landing.hpp"
#include "velkor/agent_surface/revise/revise.hpp"
#include "velkor/agent_surface/revise/splice.hpp"

namespace velkor::agent_surface::revise {

namespace tc = velkor::timeline_core;
using json = nlohmann::json;
using detail::invalid;

namespace detail {

// The text given becomes the start of the sentence, so callers pass a noun phrase such as
// "region".
std::unexpected<StudioError> too_long(std::string_view what) {
    return invalid(fmt::format("{} is longer than one asset file can hold ({} frames)", what,
                               kMaxAssetFrames));
}

// Hands back the JSON number itself rather than a double, so an integer 20 is still the integer 20
// when it is echoed in the request and the reply. A value of another type counts as absent and
// gives the fallback without an error.
json number_or(const json& args, std::string_view key, json fallback) {
    if (args.is_object())
        if (auto it = args.find(key); it != args.end() && it->is_number()) return *it;
    return fallback;
}

// False for empty text, so a missing word and a run of blanks are treated alike by the instruction
// checks. The cast is needed because std::isspace is undefined for negative values, which a plain
// char can hold for bytes above 127.
bool has_non_space(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) == 0; });
}

// Drops the command's result and keeps only success or the error. Use it for commands outside a
// transaction and for "txn.begin"; on failure it undoes nothing.
std::expected<void, StudioError> submit_step(StudioHost& host, const tc::Actor& actor,
                                             std::string_view name, const json& params) {
    auto r = host.submit(actor, name, params);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

// Like submit_step, but a refusal also rolls the open transaction back before the error is
// returned. Callers must have had "txn.begin" accepted first, and should simply return the error
// without a rollback of their own.
std::expected<void, StudioError> submit_in_txn(StudioHost& host, const tc::Actor& actor,
                                               std::string_view name, const json& params) {
    auto r = host.submit(actor, name, params);
    if (!r) {
        host.rollback_txn(actor);
        return std::unexpected(std::move(r.error()));
    }
    return {};
}

}  // namespace detail

namespace {

using detail::has_non_space;
using detail::number_or;
using detail::sat_add;

// The stem names a caller may use in "scope". "mix" is left out on purpose of the lookup: it is
// the internal stem of a full-mix target, and callers ask for that with "all-stems".
constexpr const char* kStems[] = {"vocals", "drums", "bass", "other"};

bool is_stem(std::string_view s) {
    return std::find(std::begin(kStems), std::end(kStems), s) != std::end(kStems);
}

// Frames [from, to) of the asset, both clamped to its length.
std::vector<render::Frame2> asset_slice(const render::AudioBuf& buf, std::uint64_t from,
                                        std::uint64_t frames) {
    // Both ends are clamped, and the end is summed with saturation, so a <= b holds for any input.
    // With 100 frames, a slice of 20 from 90 gives 10 frames, and a slice from 150 gives none. The
    // result is a copy that does not depend on the buffer's lifetime.
    const std::uint64_t len = buf.frames.size();
    const std::uint64_t a = std::min(from, len);
    const std::uint64_t b = std::min(sat_add(from, frames), len);
    return {buf.frames.begin() + static_cast<std::ptrdiff_t>(a),
            buf.frames.begin() + static_cast<std::ptrdiff_t>(b)};
}

// Brings a count into 1 to most, so an odd request is adjusted and not refused. With a fallback of
// 3 and a limit of 5, 0 gives 1, 9 gives 5 and no value gives 3. The limit must be at least 1, as
// std::clamp requires ordered bounds.
std::uint64_t clamp_variants(std::optional<std::uint64_t> given, std::uint64_t fallback,
                             std::uint64_t most) {
    return std::clamp<std::uint64_t>(given.value_or(fallback), 1, most);
}

// Once parse_scope succeeds, either full_mix is set and stems is empty, or full_mix is false and
// stems holds at least one name with no repeats.
struct Scope {
    bool full_mix = false;
    std::vector<std::string> stems;
};

// Accepts one string or an array of strings. The stems keep the order in which they first appear,
// which matters because dispatch_revise pairs them with the clip ids by position.
std::expected<Scope, StudioError> parse_scope(const json& args) {
    static constexpr const char* kMissing =
        "scope is required: 'all-stems', a stem name, or an array of stem names";
    const auto it = args.find("scope");
    if (it == args.end()) return invalid(kMissing);
    Scope scope;
    if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        if (s == "all-stems") {
            scope.full_mix = true;
        } else if (is_stem(s)) {
            scope.stems.push_back(s);
        } else {
            return invalid(kMissing);
        }
        return scope;
    }
    if (!it->is_array()) return invalid(kMissing);
    for (const json& entry : *it) {
        if (!entry.is_string()) return invalid("scope entries must be strings");
        const auto& s = entry.get_ref<const std::string&>();
        // "all-stems" wins over any stems gathered so far and ends the reading at once, so entries
        // after it are not checked: ["drums", "all-stems", 5] is a full mix, while ["drums", 5,
        // "all-stems"] is refused at the 5.
        if (s == "all-stems") {
            scope.full_mix = true;
            scope.stems.clear();
            return scope;
        }
        if (!is_stem(s)) return invalid(fmt::format("unknown scope stem '{}'", s));
        // A repeated stem is dropped, so ["drums", "drums"] needs one clip id, not two.
        if (std::find(scope.stems.begin(), scope.stems.end(), s) == scope.stems.end())
            scope.stems.push_back(s);
    }
    // Reached with an empty array, since any entry either adds a stem, is already present or
    // returns early.
    if (scope.stems.empty()) return invalid("scope selects no stems");
    return scope;
}

// "clipIds" when it is an array (its strings, possibly none), else "clipId".
std::optional<std::vector<std::string>> clip_ids_of(const json& args) {
    std::vector<std::string> ids;
    // An array settles the matter even when it is empty: "clipId" is then not looked at. Entries
    // that are not strings are skipped, and the caller's count check works on what remains.
    if (auto it = args.find("clipIds"); it != args.end() && it->is_array()) {
        for (const json& e : *it)
            if (e.is_string()) ids.push_back(e.get<std::string>());
        return ids;
    }
    if (auto id = arg_str(args, "clipId")) {
        ids.push_back(std::move(*id));
        return ids;
    }
    // Distinct from an empty list: here neither form was given, and the caller says so in its
    // error.
    return std::nullopt;
}

// A half-open span [start, end) in timeline ticks. read_region returns it only with start below
// end.
struct Region {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

std::expected<Region, StudioError> read_region(const json& args) {
    auto start = arg_u64(args, "regionStartTicks");
    if (!start) return invalid("regionStartTicks is required");
    auto end = arg_u64(args, "regionEndTicks");
    if (!end) return invalid("regionEndTicks is required");
    if (*start >= *end) return invalid("regionStartTicks must be before regionEndTicks");
    return Region{*start, *end};
}

// Called while the reply is being built, after the tool's commands, so the number reflects them.
json seq_of(const StudioHost& host) {
    return host.session.seq();
}

}  // namespace

// Negative numbers, floats such as 5.0 and other types all give nullopt, so callers treat them as
// if the argument were missing: a required one is refused, an optional one gets its default.
std::optional<std::uint64_t> arg_u64(const json& args, std::string_view key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    // The JSON library keeps signed and unsigned integers apart, and a non-negative value may be
    // stored as either, so the signed kind is accepted once it is known not to be negative.
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v >= 0) return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

// An empty string counts as given. Callers for whom blank text is not enough test it with
// has_non_space as well.
std::optional<std::string> arg_str(const json& args, std::string_view key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Takes integers and floats alike, unlike arg_u64, so both 2 and 2.5 work as a duration.
std::optional<double> arg_number(const json& args, std::string_view key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Turns a timeline region into frames of the clip's source asset. A clip at tick 1000 with length
// 4000 and source offset 500, asked for [2000, 6000), overlaps on [2000, 5000); less the clip's
// start and plus the offset, that is source ticks 1500 to 4500, which are then converted to
// frames.
std::optional<ClipRegion> resolve_clip_region(const StudioHost& host, std::string_view clip_id,
                                              std::uint64_t start_ticks, std::uint64_t end_ticks) {
    const tc::Project& project = host.session.project();
    const auto pos = project.find_clip(clip_id);
    if (!pos) return std::nullopt;
    const tc::Track& track = project.tracks[pos->first];
    const tc::Clip& clip = track.clips[pos->second];
    const std::uint64_t cs = clip.start_ticks;
    const std::uint64_t so = clip.source_offset_ticks;
    const std::uint64_t a = std::max(start_ticks, cs);
    const std::uint64_t b = std::min(sat_add(cs, clip.length_ticks), end_ticks);
    // No overlap, including a region that merely touches the clip's edge. This test must come
    // before the subtractions below, which need a and b to be no earlier than the clip's start.
    if (a >= b) return std::nullopt;
    const std::uint64_t first =
        project.tempo.tick_to_frame(sat_add(a - cs, so), project.sample_rate);
    // Both ends are converted and the length is their difference, instead of converting the length
    // itself, so two regions that meet at a tick also meet at the same frame.
    const std::uint64_t last =
        project.tempo.tick_to_frame(sat_add(b - cs, so), project.sample_rate);
    // An overlap of a few ticks can fall within a single frame and so have no audio, which is
    // reported like no overlap. Callers can therefore rely on at least one frame.
    if (first >= last) return std::nullopt;
    return ClipRegion{track.id, clip.source_id, first, last - first};
}

std::expected<void, StudioError> land_take(StudioHost& host, const tc::Actor& actor,
                                           std::string_view request_id,
                                           std::string_view source_command,
                                           std::string_view take_id, std::string_view stem,
                                           std::string_view asset_hash,
                                           const RegionGenerator& generator, QualityRung rung,
                                           std::uint64_t seed) {
    // The asset is filed under its stem as the take's sole entry, which is what lets the commits
    // pick it up without knowing the stem. The engine details record the model, steps, seed and
    // device behind the take. A seed with its top bit set shows as a negative number here.
    const json params = {{"requestId", request_id},
                         {"sourceCommand", source_command},
                         {"takeId", take_id},
                         {"assetHashes", {{std::string(stem), asset_hash}}},
                         {"engineIdentity",
                          {{"model", generator.model_name(rung)},
                           {"steps", rung.steps()},
                           // The same 64 bits, as the catalogue's signed integer.
                           {"seed", static_cast<std::int64_t>(seed)},
                           {"device", generator.device()}}}};
    return detail::submit_step(host, actor, "gen.landed", params);
}

// Generates n drafts of one spec (variant seeds from base_seed), stores each asset and lands it
// as a candidate take; the takes' summaries in order.
std::expected<json, StudioError> generate_draft_takes(StudioHost& host, const tc::Actor& actor,
                                                      std::string_view request_id,
                                                      std::string_view source_command, GenSpec spec,
                                                      std::uint64_t n, std::uint64_t base_seed,
                                                      const RegionGenerator& generator) {
    json takes = json::array();
    for (std::uint64_t k = 0; k < n; ++k) {
        // Each seed follows from the base seed and the index alone, so a repeated call with the
        // same base asks for the same seeds in the same order.
        spec.seed = variant_seed(base_seed, k);
        // Every draft is generated, stored and landed before the next begins, and no transaction
        // surrounds them. If a later draft fails, the call returns its error and does nothing to
        // withdraw the takes already landed.
        auto generated = generator.generate(spec);
        if (!generated) return std::unexpected(std::move(generated.error()));
        auto hash = ingest_asset(host, std::move(*generated));
        if (!hash) return std::unexpected(std::move(hash.error()));
        const std::string take_id = new_ulid();
        // The take is recorded with the draft rung whatever the spec says, so callers must set
        // spec.rung to Draft for the record to match what was generated.
        if (auto ok = land_take(host, actor, request_id, source_command, take_id, spec.stem, *hash,
                                generator, QualityRung::Draft, spec.seed);
            !ok)
            return std::unexpected(std::move(ok.error()));
        takes.push_back({{"takeId", take_id},
                         {"seed", static_cast<std::int64_t>(spec.seed)},
                         {"assetHash", *hash}});
    }
    return takes;
}

// ---------------------------------------------------------------------------

std::expected<json, StudioError> dispatch_revise(StudioHost& host, const tc::Actor& actor,
                                                 const json& args) {
    // Reads and checks the arguments first, then pairs stems with clips as targets, and for each
    // target submits one "gen.revise" request and lands n takes under it. Variant k of the reply
    // gathers the k-th take of every target, so the stems of one variant can be committed
    // together.
    auto generator = select_generator(args);
    if (!generator) return std::unexpected(std::move(generator.error()));
    auto region_ticks = read_region(args);
    if (!region_ticks) return std::unexpected(std::move(region_ticks.error()));
    const auto [start_ticks, end_ticks] = *region_ticks;
    auto scope = parse_scope(args);
    if (!scope) return std::unexpected(std::move(scope.error()));
    const auto given_ids = clip_ids_of(args);
    if (!given_ids) return invalid("clipId or clipIds is required");
    const std::vector<std::string>& clip_ids = *given_ids;

    const tc::Project& project = host.session.project();
    std::vector<Target> targets;
    // A full mix revises a single clip, the first id given; any further ids are not used.
    if (scope->full_mix) {
        if (clip_ids.empty()) return invalid("all-stems revise needs a clipId");
        if (!project.clip_id_exists(clip_ids[0]))
            return invalid(fmt::format("unknown clip: {}", clip_ids[0]));
        targets.push_back({"mix", clip_ids[0], new_ulid()});
    } else {
        // Stems and clips are paired by position: scope ["drums", "bass"] with clipIds [x, y]
        // revises drums in x and bass in y. The counts must match or the pairing would be
        // undefined. Each pair gets its own request id, which its takes are later landed under.
        if (clip_ids.size() != scope->stems.size())
            return invalid(fmt::format("clipIds ({}) must pair one clip per scoped stem ({})",
                                       clip_ids.size(), scope->stems.size()));
        for (std::size_t i = 0; i < clip_ids.size(); ++i) {
            if (!project.clip_id_exists(clip_ids[i]))
                return invalid(fmt::format("unknown clip: {}", clip_ids[i]));
            targets.push_back({scope->stems[i], clip_ids[i], new_ulid()});
        }
    }

    // The request's own bound (gen.revise admits 1 to 5 variants) is the tool's.
    const std::uint64_t n = clamp_variants(arg_u64(args, "variants"), 3, 5);
    const auto given_instruction = arg_str(args, "instruction");
    const std::string instruction = given_instruction && has_non_space(*given_instruction)
                                        ? *given_instruction
                                        : std::string("revise region");
    bool keep_lyrics = true;
    if (auto it = args.find("keepLyrics"); it != args.end() && it->is_boolean())
        keep_lyrics = it->get<bool>();
    // Kept as the caller's JSON number for the request and the reply; it is converted to a double
    // below just to get the frame count.
    const json crossfade_ms = number_or(args, "crossfadeMs", 20);
    // With no seed given, the base comes from the region, so the same region yields the same seeds
    // on a repeat. For ticks 1920 to 3840 it is 1920 ^ 7680 ^ 0x5eed = 18285. The shift keeps
    // start and end from playing the same part, so swapping their values would change the result.
    const std::uint64_t base_seed =
        arg_u64(args, "seed").value_or(start_ticks ^ (end_ticks << 1) ^ 0x5eedu);
    const auto rung_text = arg_str(args, "rung");
    const QualityRung rung = rung_text ? QualityRung::from_wire(*rung_text) : QualityRung::Draft;
    // One id for the whole call, put into each target's request, so that the separate requests of
    // a multi-stem revise can be recognised as belonging together.
    const std::string family = new_ulid();
    const std::uint64_t crossfade = crossfade_frames_for_ms(crossfade_ms.get<double>());

    // Worked out once, ahead of the targets, so variant k uses the same seed for every stem.
    std::vector<std::uint64_t> seeds(n);
    for (std::uint64_t k = 0; k < n; ++k)
        seeds[k] = variant_seed(base_seed, k);

    json scope_out = json::array();
    if (scope->full_mix)
        scope_out.push_back("all-stems");
    else
        for (const auto& s : scope->stems)
            scope_out.push_back(s);

    // One array per variant, filled across the targets. Its entries have the "takeId" and "clipId"
    // that dispatch_commit reads, so a chosen variant's array can be passed on as "promotions".
    std::vector<json> promotions(n, json::array());
    json targets_out = json::array();
    for (const Target& target : targets) {
        auto region = resolve_clip_region(host, target.clipId, start_ticks, end_ticks);
        if (!region)
            return invalid(fmt::format("region [{}, {}) does not cover clip {}", start_ticks,
                                       end_ticks, target.clipId));
        // Tested before the request is submitted and before any audio is generated for this
        // target.
        if (region->frames > kMaxAssetFrames)
            return detail::too_long(
                fmt::format("region [{}, {}) of clip {}", start_ticks, end_ticks, target.clipId));
        // At most half the region, so that the fades at its two ends do not overlap, and at least
        // 1: a region of 1000 frames allows up to 500, and a region of 1 frame gives 1 / 2 = 0,
        // raised to 1.
        const std::uint64_t xf =
            std::max<std::uint64_t>(std::min(crossfade, region->frames / 2), 1);
        const auto source = detail::asset_samples(host, region->assetHash);
        if (!source)
            return std::unexpected(
                StudioError::audio(fmt::format("clip {} asset not loaded", target.clipId)));

        const json request = {{"instruction", instruction}, {"variants", n},
                              {"keepLyrics", keep_lyrics},  {"crossfadeMs", crossfade_ms},
                              {"baseSeed", base_seed},      {"family", family},
                              {"rung", rung.wire()}};
        // The request goes in before its takes, which refer to it by request id. The internal stem
        // "mix" is turned back into "all-stems", the name used in the scope argument.
        if (auto ok = detail::submit_step(
                host, actor, "gen.revise",
                {{"requestId", target.requestId},
                 {"clipId", target.clipId},
                 {"regionStartTicks", start_ticks},
                 {"regionEndTicks", end_ticks},
                 {"scope", target.stem == "mix" ? std::string("all-stems") : target.stem},
                 {"request", request}});
            !ok)
            return std::unexpected(std::move(ok.error()));

        GenSpec spec;
        spec.stem = target.stem;
        spec.instruction = instruction;
        // The generator is given the audio now in the region as context, and is asked for the same
        // number of frames so that the result fits the gap it is spliced into.
        spec.context = asset_slice(*source, region->startFrame, region->frames);
        spec.frames = region->frames;
        spec.op = GenOp::Revise;
        spec.rung = rung;
        for (std::uint64_t k = 0; k < n; ++k) {
            spec.seed = seeds[k];
            auto generated = (*generator)->generate(spec);
            if (!generated) return std::unexpected(std::move(generated.error()));
            // Each variant is spliced into the original source, not into the variant before it, so
            // variants do not build on one another. The stored asset is the clip's full source
            // with the region replaced, which lets promotion swap the take in for the whole clip.
            auto spliced = splice_region(source->frames, *generated, region->startFrame, xf);
            // The generated audio is no longer needed once it has been spliced. Emptying the
            // vector and asking it to shrink lets its memory go before the full-length result is
            // stored.
            generated->clear();
            generated->shrink_to_fit();
            auto hash = ingest_asset(host, std::move(spliced));
            if (!hash) return std::unexpected(std::move(hash.error()));
            const std::string take_id = new_ulid();
            if (auto ok = land_take(host, actor, target.requestId, "gen.revise", take_id,
                                    target.stem, *hash, **generator, rung, seeds[k]);
                !ok)
                return std::unexpected(std::move(ok.error()));
            promotions[k].push_back(
                {{"takeId", take_id}, {"clipId", target.clipId}, {"stem", target.stem}});
        }
        targets_out.push_back({{"stem", target.stem},
                               {"clipId", target.clipId},
                               {"trackId", region->trackId},
                               {"requestId", target.requestId},
                               {"regionStartFrame", region->startFrame},
                               {"regionFrames", region->frames},
                               {"crossfadeFrames", xf}});
    }

    json variant_takes = json::array();
    // Variants are numbered from 0, and their arrays are moved out here, so promotions must not be
    // read after this loop.
    for (std::uint64_t k = 0; k < n; ++k)
        variant_takes.push_back(
            {{"variant", k}, {"seed", seeds[k]}, {"promotions", std::move(promotions[k])}});
    return json{{"ok", true},
                {"op", "revise"},
                {"family", family},
                {"engine", (*generator)->label()},
                {"regionStartTicks", start_ticks},
                {"regionEndTicks", end_ticks},
                {"scope", std::move(scope_out)},
                {"variants", n},
                {"rung", rung.wire()},
                {"crossfadeMs", crossfade_ms},
                {"instruction", instruction},
                {"keepLyrics", keep_lyrics},
                {"targets", std::move(targets_out)},
                {"variantTakes", std::move(variant_takes)},
                {"audition", audition_bounds(start_ticks, end_ticks)},
                {"seq", seq_of(host)}};
}

// ---------------------------------------------------------------------------

std::expected<json, StudioError> dispatch_extend(StudioHost& host, const tc::Actor& actor,
                                                 const json& args) {
    // Generates audio to follow a clip without placing any of it: the takes wait as candidates
    // until dispatch_commit_extend puts one at the seam. The reply's "seamTicks" shows where the
    // clip ends at the time of this call.
    auto generator = select_generator(args);
    if (!generator) return std::unexpected(std::move(generator.error()));
    auto clip_id = arg_str(args, "clipId");
    if (!clip_id) return invalid("clipId is required");
    auto seconds = arg_number(args, "addedDurationSeconds");
    if (!seconds) return invalid("addedDurationSeconds is required");
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative durations.
    if (!(*seconds > 0)) return invalid("addedDurationSeconds must be > 0");
    const std::uint64_t n = clamp_variants(arg_u64(args, "variants"), 1, 8);
    const auto given_instruction = arg_str(args, "instruction");
    const std::string instruction = given_instruction && has_non_space(*given_instruction)
                                        ? *given_instruction
                                        : std::string("extend");
    // The default is a constant, so calls without a seed share the same series of variant seeds.
    const std::uint64_t base_seed = arg_u64(args, "seed").value_or(14974541);
    const json crossfade_ms = number_or(args, "crossfadeMs", 20);

    const tc::Project& project = host.session.project();
    const auto pos = project.find_clip(*clip_id);
    if (!pos) return invalid(fmt::format("unknown clip {}", *clip_id));
    const tc::Track& track = project.tracks[pos->first];
    const tc::Clip& clip = track.clips[pos->second];
    // The track id and asset hash are copied, as the references lead into the project and commands
    // are submitted before the reply is built.
    const std::string track_id = track.id;
    const std::string asset_hash = clip.source_id;
    const std::uint64_t seam_ticks = sat_add(clip.start_ticks, clip.length_ticks);

    // Rounded with halves away from zero; compared before it is converted,
    // so no duration overflows the frame count.
    const double tail = std::round(*seconds * static_cast<double>(project.sample_rate));
    if (tail < 1.0) return invalid("addedDurationSeconds too small to produce audio");
    if (!(tail <= static_cast<double>(kMaxAssetFrames)))
        return detail::too_long("addedDurationSeconds");
    const auto tail_frames = static_cast<std::uint64_t>(tail);

    std::vector<render::Frame2> context;
    // The context is the end of the source asset, up to as many frames as the tail will have: a 3
    // second tail on a 10 second asset gets the last 3 seconds, and on a 2 second asset all of it.
    // If the asset is not loaded the context stays empty and the call goes on.
    if (const auto source = detail::asset_samples(host, asset_hash)) {
        const std::uint64_t len = source->frames.size();
        const std::uint64_t take = std::min(tail_frames, len);
        context = asset_slice(*source, len - take, take);
    }

    const std::string request_id = new_ulid();
    // The duration is passed on as the caller wrote it, not as the rounded frame count. args.at
    // cannot throw here because arg_number has already found the key.
    if (auto ok = detail::submit_step(
            host, actor, "gen.extend",
            {{"requestId", request_id},
             {"clipId", *clip_id},
             {"addedDurationSeconds", args.at("addedDurationSeconds")},
             {"request",
              {{"instruction", instruction}, {"variants", n}, {"crossfadeMs", crossfade_ms}}}});
        !ok)
        return std::unexpected(std::move(ok.error()));

    GenSpec spec;
    // The tail's asset is filed under "mix" in each take. dispatch_commit_extend takes the first
    // asset whatever its key, so it does not depend on this name.
    spec.stem = "mix";
    spec.instruction = instruction;
    spec.context = std::move(context);
    spec.frames = tail_frames;
    spec.op = GenOp::Extend;
    spec.rung = QualityRung::Draft;
    auto takes = generate_draft_takes(host, actor, request_id, "gen.extend", std::move(spec), n,
                                      base_seed, **generator);
    if (!takes) return std::unexpected(std::move(takes.error()));
    return json{{"ok", true},
                {"op", "extend"},
                {"engine", (*generator)->label()},
                {"clipId", *clip_id},
                {"trackId", track_id},
                {"seamTicks", seam_ticks},
                {"addedDurationSeconds", args.at("addedDurationSeconds")},
                {"variants", n},
                {"takes", std::move(*takes)},
                {"seq", seq_of(host)}};
}

// ---------------------------------------------------------------------------

std::expected<json, StudioError> dispatch_layer(StudioHost& host, const tc::Actor& actor,
                                                const json& args) {
    // Makes sure there is a track for the layer, then generates candidate takes for the region.
    // The clip itself is placed later by dispatch_commit_layer, which needs the track id returned
    // here.
    auto generator = select_generator(args);
    if (!generator) return std::unexpected(std::move(generator.error()));
    const auto instruction = arg_str(args, "instruction");
    // There is no default text here, unlike in revise and extend, where a blank instruction is
    // replaced.
    if (!instruction || !has_non_space(*instruction))
        return invalid("instruction is required (e.g. 'warm analog bass')");
    auto region_ticks = read_region(args);
    if (!region_ticks) return std::unexpected(std::move(region_ticks.error()));
    const auto [start_ticks, end_ticks] = *region_ticks;
    const std::uint64_t n = clamp_variants(arg_u64(args, "variants"), 1, 8);
    const std::uint64_t base_seed = arg_u64(args, "seed").value_or(7776);
    const std::string stem = arg_str(args, "stem").value_or("other");

    std::vector<render::Frame2> context;
    // Context is optional. An unknown clip, a clip outside the region or an asset that is not
    // loaded simply leaves it empty, and the layer is generated without it.
    if (const auto context_clip = arg_str(args, "contextClipId")) {
        if (auto region = resolve_clip_region(host, *context_clip, start_ticks, end_ticks))
            if (const auto source = detail::asset_samples(host, region->assetHash))
                context = asset_slice(*source, region->startFrame, region->frames);
    }

    const tc::Project& project = host.session.project();
    // Measured on the timeline, since a new layer has no source clip to measure. Converting both
    // ends keeps its length in step with the frames that lie between them.
    const std::uint64_t frames = project.tempo.tick_to_frame(end_ticks, project.sample_rate) -
                                 project.tempo.tick_to_frame(start_ticks, project.sample_rate);
    // Both limits are tested before the track is prepared, so a region of unusable length does not
    // leave a new track behind.
    if (frames == 0) return invalid("region is too short to produce a layer");
    if (frames > kMaxAssetFrames) return detail::too_long("region");

    // The whole ULID: its time part alone repeats within a millisecond, and a
    // second call would then land its layers on the first call's track.
    const std::string track_id =
        arg_str(args, "targetTrackId").value_or(fmt::format("trk_layer_{}", new_ulid()));
    // An existing track is reused as it is, with no transaction, which allows more layers to be
    // drafted for it. An id that the caller gives but the project does not have is created under
    // that very id.
    const bool prepare = project.track(track_id) == nullptr;
    if (prepare) {
        const std::string txn_id = new_ulid();
        if (auto ok = detail::submit_step(host, actor, "txn.begin",
                                          {{"txnId", txn_id}, {"reason", "add-a-layer track"}});
            !ok)
            return std::unexpected(std::move(ok.error()));
        // The track must exist before its colour is set. This transaction is committed before
        // anything is generated, so the track is an undo step apart from the later placing of a
        // clip, and it remains if the generator fails.
        for (const auto& [name, params] :
             {std::pair<const char*, json>{"track.add", {{"trackId", track_id}, {"name", "Layer"}}},
              {"track.setColor", {{"trackId", track_id}, {"color", stem_color(stem)}}},
              {"txn.commit", {{"txnId", txn_id}}}}) {
            if (auto ok = detail::submit_in_txn(host, actor, name, params); !ok)
                return std::unexpected(std::move(ok.error()));
        }
    }

    const std::string request_id = new_ulid();
    // Submitted after the track is in place, because the request names it as its target.
    if (auto ok = detail::submit_step(
            host, actor, "gen.layer",
            {{"requestId", request_id},
             {"targetTrackId", track_id},
             {"instruction", *instruction},
             {"request", {{"instruction", *instruction}, {"variants", n}, {"stem", stem}}}});
        !ok)
        return std::unexpected(std::move(ok.error()));

    GenSpec spec;
    spec.stem = stem;
    spec.instruction = *instruction;
    spec.context = std::move(context);
    // Every take covers the full region, so dispatch_commit_layer can take the clip's length from
    // the asset.
    spec.frames = frames;
    spec.op = GenOp::Layer;
    spec.rung = QualityRung::Draft;
    auto takes = generate_draft_takes(host, actor, request_id, "gen.layer", std::move(spec), n,
                                      base_seed, **generator);
    if (!takes) return std::unexpected(std::move(takes.error()));
    // "trackPrepared" tells the caller whether this call made the track or found it there.
    return json{{"ok", true},
                {"op", "layer"},
                {"engine", (*generator)->label()},
                {"targetTrackId", track_id},
                {"trackName", "Layer"},
                {"trackPrepared", prepare},
                {"instruction", *instruction},
                {"stem", stem},
                {"regionStartTicks", start_ticks},
                {"regionEndTicks", end_ticks},
                {"variants", n},
                {"takes", std::move(*takes)},
                {"seq", seq_of(host)}};
}

}  // namespace velkor::agent_surface::revise
