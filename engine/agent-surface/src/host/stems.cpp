// Stem import: folder scan, order, track creation and the enclosing transaction.
#include "velkor/agent_surface/host/stems.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <memory>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "beside.hpp"
#include "host_util.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/timeline_core/cmd_records.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// Lower case and without the dot, the form is_stem_extension brings a file's extension into before
// looking it up here.
constexpr std::array<std::string_view, 6> kStemExtensions = {"wav",  "aif", "aiff",
                                                             "flac", "mp3", "m4a"};

// Reads the text one sequence at a time: the lead byte fixes how many continuation bytes must
// follow, and each of those has to begin with the bits 10. For the two bytes C3 A9 the lead gives
// n = 1, A9 passes, and i moves on by 2. Empty text passes.
bool stems_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        if (c < 0x80)
            n = 0;
        else if ((c >> 5) == 0x6)
            n = 1;
        else if ((c >> 4) == 0xE)
            n = 2;
        else if ((c >> 3) == 0x1E)
            n = 3;
        else
            return false;
        // A sequence cut short by the end of the text is refused here, before the loop below would
        // index past it.
        if (n > 0 && i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n + 1;
    }
    return true;
}

bool is_stem_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    // Turns away a path without an extension and one that ends in a bare dot, so at least one
    // character is left once the dot is erased.
    if (ext.size() < 2 || !stems_valid_utf8(ext)) return false;
    ext.erase(0, 1);
    // Only ASCII letters are folded: `.WAV` matches `wav`, while bytes from 0x80 up stay as they
    // are, whatever the locale.
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return std::ranges::find(kStemExtensions, ext) != kStemExtensions.end();
}

struct StemParams {
    // The folder as the caller wrote it, kept for messages, the record and the reply; the scan
    // opens the checked path instead.
    std::string dir;
    std::string target;
    std::uint64_t start = 0;
    std::string group = "Imported stems";
    std::string first_clip_id;  // the clip of the first stem, on the target track
};

// The clip id is minted here, ahead of every check, so that the checks before and after decoding
// and the final placement all speak of the same clip.
std::expected<StemParams, StudioError> read_params(const json& params) {
    auto dir = str_param(params, "sourceDir");
    if (!dir) return std::unexpected(std::move(dir.error()));
    auto target = str_param(params, "targetTrackId");
    if (!target) return std::unexpected(std::move(target.error()));
    StemParams p{std::move(*dir), std::move(*target),
                 json_u64_member(params, "startTicks").value_or(0), "Imported stems",
                 fmt::format("clip_{}", new_ulid())};
    // A `groupName` that is not a string is passed over and the default name stays.
    if (auto it = params.find("groupName"); it != params.end() && it->is_string())
        p.group = it->get<std::string>();
    return p;
}

// The two lists run in parallel: index i is the same stem in both. prepare_stems moves the ingests
// out, so place_stems reads only `stems`.
struct StemPlan {
    std::vector<StemFile> stems;
    std::vector<IngestPlan> ingests;
};

// The first stem's clip on the target track, which the project may refuse;
// the others land on tracks the import makes.
std::expected<void, StudioError> check_first_stem(const tc::Project& project, const StemParams& p,
                                                  const std::optional<AssetExtent>& asset) {
    return check_import_placement(project, p.target, p.start, p.first_clip_id, asset);
}

// Under the lock: what the parameters alone can refuse, then the folder
// checked for the caller, scanned, and each stem file checked again (a link in
// the folder may lead elsewhere). The first stem is checked again once
// decoded, before anything is stored.
std::expected<StemPlan, StudioError> plan_stems(StudioHost& host, const PathCaller& caller,
                                                const StemParams& p) {
    if (auto ok = check_first_stem(host.session.project(), p, std::nullopt); !ok)
        return std::unexpected(std::move(ok.error()));
    auto dir = checked_read_path(host, caller, p.dir);
    if (!dir) return std::unexpected(std::move(dir.error()));
    auto stems = scan_stem_dir(*dir, p.dir);
    if (!stems) return std::unexpected(std::move(stems.error()));
    StemPlan plan;
    for (const auto& stem : *stems) {
        auto ingest = plan_ingest(host, caller, stem.path.string(), true);
        if (!ingest) return std::unexpected(std::move(ingest.error()));
        plan.ingests.push_back(std::move(*ingest));
    }
    // Decoding may run with the host lock released, so the callback keeps its own handle on the
    // project and a copy of the parameters instead of a reference to the host. front() is valid
    // because scan_stem_dir reports an empty result as an error.
    plan.ingests.front().accept = [project = host.session.shared_project(),
                                   p](const AssetExtent& asset) {
        return check_first_stem(*project, p, asset);
    };
    plan.stems = std::move(*stems);
    return plan;
}

// Every stem decoded before any is stored: a stem that cannot be read or
// decoded, or stored, leaves the package as it was.
std::expected<std::vector<PreparedAsset>, StudioError> prepare_stems(StemPlan& plan) {
    const std::size_t n = plan.ingests.size();
    // One slot per stem, sized before any thread starts: the threads write to different elements
    // and nothing resizes the vector, so no mutex is needed.
    std::vector<std::optional<std::expected<PreparedAsset, StudioError>>> done(n);
    if (n == 0) return std::vector<PreparedAsset>{};
    // The first stem is checked against the project before the others are read, so it goes
    // alone; the others are independent files and are decoded side by side.
    done[0] = decode_asset(std::move(plan.ingests[0]));
    if (!*done[0]) return std::unexpected(std::move(done[0]->error()));
    // Index 0 is already decoded. fetch_add hands out each later index once, so no stem is decoded
    // twice. A failed decode stays in its slot as an error and the remaining stems are still
    // decoded.
    std::atomic<std::size_t> next{1};
    auto worker = [&] {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1))
            done[i] = decode_asset(std::move(plan.ingests[i]));
        return true;
    };
    {
        // hardware_concurrency() may return 0, which the clamp lifts to 1. Three stems on eight
        // cores give min(2, 4) = 2 workers, that is one helper beside this thread; a single stem
        // gives 0 workers and no helper.
        const std::size_t workers =
            std::min<std::size_t>(n - 1, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        const std::size_t helpers = workers > 0 ? workers - 1 : 0;
        std::vector<std::unique_ptr<Beside<decltype(worker)>>> side;
        for (std::size_t k = 0; k < helpers; ++k)
            side.push_back(std::make_unique<Beside<decltype(worker)>>("velkor-stem", worker));
        // This thread decodes too, which is why there is one helper fewer than workers. With a
        // single stem, `next` is already at n and the call returns at once.
        worker();
        // Every helper is taken before `done` is read below, where no thread may still be writing
        // to it.
        for (auto& b : side)
            b->take();
    }
    std::vector<PreparedAsset> out;
    out.reserve(n);
    // Going through the slots in stem order makes the reported error that of the first failing
    // stem in the sorted list, whichever thread finished first.
    for (auto& d : done) {
        if (!*d) return std::unexpected(std::move(d->error()));
        out.push_back(std::move(**d));
    }
    // Stored one after another on this thread, so when stem i fails, the ones to take back are
    // exactly those before it.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (auto ok = store_prepared(out[i]); !ok) {
            // Nothing of the import reached the host: what the stems stored so
            // far goes again.
            for (std::size_t k = 0; k < i; ++k)
                discard_prepared(nullptr, out[k]);
            return std::unexpected(std::move(ok.error()));
        }
    }
    return out;
}

// Under the lock. The project may have moved on while the files were read:
// everything that can refuse is checked before the transaction opens, and a
// refusal takes back what storing the stems wrote.
std::expected<json, StudioError> place_stems(StudioHost& host, const StemParams& p,
                                             const StemPlan& plan,
                                             std::vector<PreparedAsset>& assets) {
    const std::size_t n = plan.stems.size();
    // Noted before anything lands, since landing could make the import's own assets look as if the
    // host had held them all along. refuse_prepared is told which case applies.
    std::vector<bool> cached;
    for (const auto& asset : assets)
        cached.push_back(host.asset_cache.contains(asset.hash));
    // The way out while no transaction is open. Each asset is refused with the same error, so the
    // error is moved into the result only after the loop.
    const auto refuse = [&](StudioError error) -> std::expected<json, StudioError> {
        for (std::size_t i = 0; i < assets.size(); ++i)
            (void)refuse_prepared(host, assets[i], cached[i], error);
        return std::unexpected(std::move(error));
    };
    // The same check as in plan_stems, now against the current project and with the decoded length
    // of the first stem.
    if (auto ok = check_first_stem(host.session.project(), p,
                                   AssetExtent{assets[0].hash, assets[0].audio->frame_count()});
        !ok)
        return refuse(std::move(ok.error()));
    // The assets were prepared for one package folder and one sample rate; if either differs now,
    // another project was opened or its rate changed, and they no longer fit.
    for (const auto& asset : assets) {
        if (host.package_dir != asset.plan.package_dir ||
            host.session.project().sample_rate != asset.plan.rate)
            return refuse(StudioError::invalid_argument(
                fmt::format("the open project changed while {} was being read; import it again",
                            asset.plan.source_text)));
    }
    const std::string txn = fmt::format("stems_{}", new_ulid());
    auto begun = host.session.submit_json(entry_meta(import_actor()), "txn.begin",
                                          {{"txnId", txn}, {"reason", "import.stems"}});
    // No transaction was opened, so this goes through `refuse`; the failures inside the
    // transaction use `fail`, which aborts first.
    if (!begun) return refuse(StudioError(begun.error()));

    // Slot 0 is the user's existing track and the clip id already checked; the rest are new. All
    // ids exist before the record is submitted because its inverse names one of them.
    std::vector<std::string> track_ids{p.target};
    std::vector<std::string> clip_ids{p.first_clip_id};
    for (std::size_t i = 1; i < n; ++i)
        track_ids.push_back(fmt::format("stem_{}_{}", new_ulid(), i));
    for (std::size_t i = 1; i < n; ++i)
        clip_ids.push_back(fmt::format("clip_{}", new_ulid()));

    // The order matters: the abort ends the transaction first, then the live session is pushed
    // again, and only then are the assets taken back, when the aborted clips no longer need them.
    auto fail = [&](StudioError error) -> std::expected<json, StudioError> {
        UlidMeta meta(import_actor());
        (void)host.session.abort_txn(meta);
        host.push_live_session();
        return refuse(std::move(error));
    };

    tc::ImportStems record;
    record.source_dir = p.dir;
    record.target_track_id = p.target;
    record.start_ticks = p.start;
    record.group_name = p.group;
    // With one stem no track is made: the undo takes back the one clip and
    // leaves the user's target track (and its other clips) alone.
    const tc::Cmd inverse =
        n >= 2 ? tc::Cmd(tc::TrackRemove{track_ids[1]}) : tc::Cmd(tc::ClipRemove{clip_ids[0]});
    if (auto ok = host.session.submit_with_hint(entry_meta(import_actor()), record, inverse, {});
        !ok)
        return fail(StudioError(ok.error()));

    json tracks = json::array();
    json stems = json::array();
    // For each stem the track has to exist and the asset has to land before place_import can put a
    // clip on the one that uses the other.
    for (std::size_t i = 0; i < n; ++i) {
        std::string name;
        if (i == 0) {
            const tc::Track* target = host.session.project().track(p.target);
            name = target ? target->name : std::string();
        } else {
            name = plan.stems[i].name;
            auto added = host.bus_submit(import_actor(), "track.add",
                                         {{"trackId", track_ids[i]}, {"name", name}});
            if (!added) return fail(std::move(added.error()));
        }
        tracks.push_back({{"trackId", track_ids[i]}, {"name", name}, {"created", i != 0}});
        auto ingest = land_asset(host, assets[i]);
        if (!ingest) return fail(std::move(ingest.error()));
        auto placed = place_import(host, assets[i], *ingest, track_ids[i], p.start, clip_ids[i]);
        if (!placed) return fail(std::move(placed.error()));
        stems.push_back(placed->to_json());
    }
    auto committed =
        host.session.submit_json(entry_meta(import_actor()), "txn.commit", {{"txnId", txn}});
    if (!committed) return std::unexpected(StudioError(committed.error()));
    // Pushed once, after the commit, so a successful import reaches the live session as a whole
    // and not stem by stem.
    host.push_live_session();
    return json{{"ok", true},       {"groupName", p.group}, {"count", n},
                {"tracks", tracks}, {"stems", stems},       {"sourceDir", p.dir}};
}

}  // namespace

// Lists the folder itself without descending into subfolders. `shown` is the text used in the
// error message, so the caller sees the path it sent and not the resolved one.
std::expected<std::vector<StemFile>, StudioError> scan_stem_dir(const fs::path& dir,
                                                                std::string_view shown) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return std::unexpected(
            StudioError::io(fmt::format("read stem directory {}: {}", shown, ec.message())));
    std::vector<StemFile> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // A separate error code for the entry: one whose type cannot be read is skipped, and the
        // scan goes on.
        std::error_code sec;
        if (!it->is_regular_file(sec) || sec) continue;  // follows links
        const fs::path& path = it->path();
        if (!is_stem_extension(path)) continue;
        std::string name = path.stem().string();
        // The name ends up in JSON, and nlohmann::json throws when it dumps a string that is not
        // valid UTF-8.
        if (!stems_valid_utf8(name)) name = "Stem";
        out.push_back({path, std::move(name)});
    }
    // Directory order is unspecified, and the first entry is the one that lands on the target
    // track. Paths compare as text, not by number: `10 Bass.wav` comes before `2 Drums.wav`.
    std::ranges::stable_sort(out,
                             [](const StemFile& a, const StemFile& b) { return a.path < b.path; });
    // Later steps rely on a successful scan holding at least one stem: plan_stems takes front()
    // and place_stems reads assets[0].
    if (out.empty())
        return std::unexpected(
            StudioError::invalid_argument("stem directory contains no supported audio files"));
    return out;
}

// For a caller that already has the host in hand: all three stages run in one go, decoding
// included.
std::expected<json, StudioError> import_stems_params(StudioHost& host, const PathCaller& caller,
                                                     const json& params) {
    auto p = read_params(params);
    if (!p) return std::unexpected(std::move(p.error()));
    auto plan = plan_stems(host, caller, *p);
    if (!plan) return std::unexpected(std::move(plan.error()));
    auto assets = prepare_stems(*plan);
    if (!assets) return std::unexpected(std::move(assets.error()));
    return place_stems(host, *p, *plan, *assets);
}

// Takes the host twice, to plan and to place, so that other work can reach it during the slow
// middle stage. That gap is why place_stems repeats its checks.
std::expected<json, StudioError> import_stems_params(HostCell& cell, const PathCaller& caller,
                                                     const json& params) {
    auto p = read_params(params);
    if (!p) return std::unexpected(std::move(p.error()));
    auto plan = cell.with_host([&](StudioHost& host) { return plan_stems(host, caller, *p); });
    if (!plan) return std::unexpected(std::move(plan.error()));
    // Every stem read, decoded, stored and tiled with the lock released.
    auto assets = prepare_stems(*plan);
    if (!assets) return std::unexpected(std::move(assets.error()));
    // An optional hook, run after the stems are stored and before the host is taken again, the
    // point at which the project can still change.
    if (cell.before_landing) cell.before_landing();
    return cell.with_host([&](StudioHost& host) { return place_stems(host, *p, *plan, *assets); });
}

}  // namespace velkor::agent_surface
