// Takes listing and purge. The journal is read once per call into indexes,
// so a listing costs one pass over the journal however many takes it holds.
#include "velkor/agent_surface/record/takes.hpp"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/snapshot.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using json = nlohmann::json;

namespace {

// The switch names each status without a default, so a compiler that checks enum switches can
// point out a status added later. A value outside the listed ones falls through to "candidate".
std::string_view status_word(tc::TakeStatus s) {
    switch (s) {
        case tc::TakeStatus::Candidate:
            return "candidate";
        case tc::TakeStatus::Promoted:
            return "promoted";
        case tc::TakeStatus::Discarded:
            return "discarded";
        case tc::TakeStatus::Offline:
            return "offline";
    }
    return "candidate";
}

// The result points into args, so it is valid only while args lives and stays unchanged. Missing
// keys, values that are not strings and arguments that are not an object all give nullptr, which
// the callers treat as no filter.
const std::string* text_arg(const json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

// Only a real JSON boolean counts: the number 1 or the string "true" yields the fallback.
bool bool_arg(const json& args, const char* key, bool fallback) {
    if (!args.is_object()) return fallback;
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Works from the asset cache, not from the stored status. One cached stem is enough to keep a take
// online, and a take that lists no assets never counts as offline.
bool is_offline(const StudioHost& host, const tc::TakeRecord& take) {
    if (take.asset_hashes.empty()) return false;
    for (const auto& [stem, hash] : take.asset_hashes) {
        (void)stem;
        if (host.asset_cache.contains(hash)) return false;
    }
    return true;
}

bool auditionable_kind(std::string_view kind) {
    return kind == "layer" || kind == "revise" || kind == "extend" || kind == "retake" ||
           kind == "record";
}

// Both maps hold pointers into the session's journal entries, so an index must not be kept past a
// change to that journal.
struct JournalIndex {
    // The parameters of the first journaled generation request of each id.
    std::unordered_map<std::string, const json*> request_params;
    // The first "gen.landed" entry of each take: its position and time.
    std::unordered_map<std::string, std::pair<std::size_t, const std::string*>> landed;
};

JournalIndex index_journal(const StudioHost& host) {
    JournalIndex index;
    const auto& entries = host.session.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const tc::Envelope& e = entries[i];
        // The prefix lets in every "gen." entry, landings included, so whichever entry first
        // carries a request id supplies that request's parameters.
        if (!e.name.starts_with("gen.")) continue;
        if (const std::string* req = text_arg(e.params, "requestId"))
            index.request_params.try_emplace(*req, &e.params);
        if (e.name == "gen.landed") {
            // try_emplace keeps the first match: if entries 7 and 12 both land the same take,
            // position 7 and its time stay.
            if (const std::string* take = text_arg(e.params, "takeId"))
                index.landed.try_emplace(*take, i, &e.ts);
        }
    }
    return index;
}

// Builds the lineage from the take record plus the journaled request, if the index has one.
// Whatever cannot be found is left out instead of written as null.
json lineage_of(const tc::TakeRecord& take, const JournalIndex& index) {
    json lineage{{"sourceCommand", take.source_command}};
    if (auto it = index.request_params.find(take.request_id); it != index.request_params.end()) {
        const json& params = *it->second;
        const json* prompt = nullptr;
        // The nested request is tried first, and there "instruction" wins over "caption". With a
        // request of {"caption": "slow"} and a top-level instruction "fast", the prompt is "slow".
        if (auto req = params.find("request"); req != params.end() && req->is_object()) {
            if (auto ins = req->find("instruction"); ins != req->end())
                prompt = &*ins;
            else if (auto cap = req->find("caption"); cap != req->end())
                prompt = &*cap;
        }
        // The top-level instruction is used only when the nested request gave no string.
        if (prompt == nullptr || !prompt->is_string()) {
            auto ins = params.find("instruction");
            prompt = ins != params.end() && ins->is_string() ? &*ins : nullptr;
        }
        if (prompt != nullptr) lineage["prompt"] = *prompt;
        // The region is reported as a pair or not at all. A bound that is not stored as an
        // unsigned integer, such as a negative or fractional one, drops both.
        auto start = params.find("regionStartTicks");
        auto end = params.find("regionEndTicks");
        if (start != params.end() && end != params.end() && start->is_number_unsigned() &&
            end->is_number_unsigned()) {
            lineage["regionStartTicks"] = *start;
            lineage["regionEndTicks"] = *end;
        }
    }
    if (take.engine_identity.is_object()) {
        for (const char* key : {"model", "seed", "steps", "device"}) {
            if (auto it = take.engine_identity.find(key); it != take.engine_identity.end())
                lineage[key] = *it;
        }
    }
    return lineage;
}

// The asset hashes a command can put into a clip: every "assetHash" at any
// depth (a placed clip, a restored track's clips).
void collect_asset_hashes(const json& value, std::set<std::string>& out) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // An "assetHash" that is not a string goes to the recursive call, so hashes nested
            // inside it are still found. Plain scalars end the recursion.
            if (it.key() == "assetHash" && it->is_string())
                out.insert(it->get<std::string>());
            else
                collect_asset_hashes(*it, out);
        }
    } else if (value.is_array()) {
        for (const auto& item : value)
            collect_asset_hashes(item, out);
    }
}

// A promotion in the history swaps the take's audio into its clip.
void collect_promoted_take(const tc::Cmd& cmd, std::set<std::string>& take_ids) {
    if (cmd.name() != "take.promote" && cmd.name() != "take.auditionMix") return;
    // The local copy keeps the parameters alive while the iterator below is in use.
    const json params = cmd.params_value();
    // Only the take id is noted here; purge_takes turns it into asset hashes once both history
    // stacks have been read.
    if (auto it = params.find("takeId"); it != params.end() && it->is_string())
        take_ids.insert(it->get<std::string>());
}

}  // namespace

// Filters combine, so a take must pass each one given. The host is only read, and takes come out
// in project order.
json list_takes(const StudioHost& host, const json& arguments) {
    const std::string* clip_filter = text_arg(arguments, "clipId");
    const std::string* request_filter = text_arg(arguments, "requestId");
    const std::string* kind_filter = text_arg(arguments, "kind");
    const bool auditionable_only = bool_arg(arguments, "auditionableOnly", false);
    const bool include_purged = bool_arg(arguments, "includePurged", true);
    const JournalIndex index = index_journal(host);

    json takes = json::array();
    for (const tc::TakeRecord& take : host.session.project().takes) {
        const std::string_view kind = take_kind(take.source_command);
        // A take that was never promoted has no clip to compare, so a clip filter drops it.
        if (clip_filter && (!take.promoted_into || *take.promoted_into != *clip_filter)) continue;
        if (request_filter && take.request_id != *request_filter) continue;
        if (kind_filter && kind != *kind_filter) continue;
        const bool offline = is_offline(host, take);
        // A take can be auditioned only while it is still a candidate, has audio in the cache and
        // is of a listed kind; "landing" is not among them.
        const bool auditionable =
            take.status == tc::TakeStatus::Candidate && !offline && auditionable_kind(kind);
        if (auditionable_only && !auditionable) continue;
        if (!include_purged && offline) continue;

        json hashes = json::object();
        for (const auto& [stem, hash] : take.asset_hashes)
            hashes[stem] = hash;
        json created_seq = nullptr;
        json created_ts = nullptr;
        // createdSeq is the zero-based position in the journal. Without a landing entry, both
        // created fields stay null.
        if (auto it = index.landed.find(take.take_id); it != index.landed.end()) {
            created_seq = it->second.first;
            created_ts = *it->second.second;
        }
        takes.push_back(json{
            {"takeId", take.take_id},
            {"requestId", take.request_id},
            {"sourceCommand", take.source_command},
            {"kind", kind},
            {"stem",
             take.asset_hashes.empty() ? std::string("mix") : take.asset_hashes.begin()->first},
            {"status", status_word(take.status)},
            {"promotedInto", take.promoted_into ? json(*take.promoted_into) : json(nullptr)},
            {"assetHashes", std::move(hashes)},
            {"engineIdentity", take.engine_identity},
            {"auditionable", auditionable},
            {"provenance", kind == "landing"},
            {"offline", offline},
            {"createdSeq", std::move(created_seq)},
            {"createdTs", std::move(created_ts)},
            {"lineage", lineage_of(take, index)},
        });
    }
    return json{{"takes", std::move(takes)}};
}

// Gathers the hashes that must survive, picks the takes to purge, then deletes only the hashes
// that no survivor needs. The take records themselves are not changed.
std::expected<json, StudioError> purge_takes(StudioHost& host, const json& arguments) {
    // Confirmation is checked before anything is read or deleted, so a refused call has no effect.
    if (auto confirmed = purge_takes_confirmed(arguments); !confirmed)
        return std::unexpected(std::move(confirmed.error()));
    const std::string* take_filter = text_arg(arguments, "takeId");
    const std::string* request_filter = text_arg(arguments, "requestId");
    const tc::Project& project = host.session.project();

    // Audio that a clip on any track uses now is protected, whichever take it came from.
    std::set<std::string> protected_hashes;
    for (const auto& track : project.tracks)
        for (const auto& clip : track.clips)
            if (!clip.source_id.empty()) protected_hashes.insert(clip.source_id);
    for (const auto& take : project.takes) {
        if (take.status != tc::TakeStatus::Promoted) continue;
        // The asset noted as prior to a promotion is kept along with the promoted take's own
        // audio.
        if (take.prior_asset) protected_hashes.insert(*take.prior_asset);
        for (const auto& [stem, hash] : take.asset_hashes) {
            (void)stem;
            protected_hashes.insert(hash);
        }
    }
    // What undo or redo can place back must keep its audio, or the clip it
    // restores would come back silent and offline.
    std::set<std::string> history_takes;
    for (const auto* stack : {&host.session.undo_stack(), &host.session.redo_stack()}) {
        for (const tc::UndoUnit& unit : *stack) {
            const auto note = [&](const tc::Cmd& cmd) {
                collect_asset_hashes(cmd.params_value(), protected_hashes);
                collect_promoted_take(cmd, history_takes);
            };
            // Both the groups and the forward commands of a unit are scanned, since either can
            // name audio that a step through the history needs.
            for (const auto& group : unit.groups)
                for (const auto& cmd : group)
                    note(cmd);
            for (const auto& cmd : unit.forward)
                note(cmd);
        }
    }
    // History names these takes by id only, so their hashes are looked up here, after both stacks
    // are complete.
    for (const auto& take : project.takes) {
        if (!history_takes.contains(take.take_id)) continue;
        for (const auto& [stem, hash] : take.asset_hashes) {
            (void)stem;
            protected_hashes.insert(hash);
        }
    }

    // The pointers refer to elements of project.takes, so that list must not change before the
    // deletion is done.
    std::vector<const tc::TakeRecord*> chosen;
    for (const auto& take : project.takes) {
        // An offline take's audio is already gone: it is not purged again.
        const bool purgeable = take.status == tc::TakeStatus::Candidate &&
                               take_kind(take.source_command) != "landing" &&
                               !is_offline(host, take) &&
                               (!take_filter || take.take_id == *take_filter) &&
                               (!request_filter || take.request_id == *request_filter);
        if (purgeable) {
            chosen.push_back(&take);
        } else {
            // A take that is not chosen protects its audio, which matters when takes share a hash
            // or a filter narrows the purge.
            for (const auto& [stem, hash] : take.asset_hashes) {
                (void)stem;
                protected_hashes.insert(hash);
            }
        }
    }

    // This must follow the full pass above, because a later take can protect a hash of an earlier
    // chosen one. If a chosen take holds x and y and a clip uses x, only y is doomed. Being a set,
    // it also counts a hash shared by two chosen takes once.
    std::set<std::string> doomed;
    json purged = json::array();
    for (const auto* take : chosen) {
        purged.push_back(take->take_id);
        for (const auto& [stem, hash] : take->asset_hashes) {
            (void)stem;
            if (!protected_hashes.contains(hash)) doomed.insert(hash);
        }
    }
    std::uint64_t bytes = 0;
    for (const auto& hash : doomed) {
        // Without a package directory there is no file to remove, and only the cache entry goes.
        if (host.package_dir) {
            const auto file = *host.package_dir / "audio" / (hash + ".wav");
            std::error_code ec;
            // The size has to be read before the file is removed. The error-code overloads do not
            // throw for a missing file, and the check keeps the error return value, a huge number,
            // out of the total.
            const auto size = std::filesystem::file_size(file, ec);
            if (!ec) bytes += size;
            std::filesystem::remove(file, ec);
        }
        // Dropping the cache entry is what makes is_offline report the take as offline later, once
        // none of its hashes is cached.
        host.asset_cache.erase(hash);
    }
    return json{{"ok", true},
                {"purgedTakeIds", std::move(purged)},
                {"assetsDeleted", doomed.size()},
                {"bytesReclaimed", bytes},
                {"note",
                 "take audio reclaimed; the take records stay queryable as lineage and read back "
                 "offline"}};
}

}  // namespace velkor::agent_surface
