// Reads of the open project's journal: pages for provenance views, the chain
// of entries that concern one clip, and the parameters of a generation request.
#include <fmt/format.h>

#include <algorithm>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// Upper bound for one journal page. A larger limit is lowered to this value without an error.
constexpr std::uint64_t kMaxPage = 500;

json page_entry(const tc::Envelope& e) {
    return json{{"id", e.id},
                {"ts", e.ts},
                {"actor", {{"kind", tc::actor_kind_wire(e.actor.kind)}, {"name", e.actor.name}}},
                {"name", e.name},
                {"params", e.params},
                {"hash", e.hash}};
}

json chain_entry(const tc::Envelope& e) {
    return json{{"id", e.id},
                {"ts", e.ts},
                {"actor", tc::actor_kind_wire(e.actor.kind)},
                {"name", e.name},
                {"params", e.params}};
}

// The pointer refers into params, so it is valid only while that object lives unchanged. Params
// that are not an object, a missing key and a value of another type all give null, which is why
// callers can take the string by reference after a null check alone.
const json* string_param(const json& params, const char* key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::expected<json, StudioError> StudioHost::journal_page(std::optional<std::string> after_id,
                                                          std::uint64_t limit) const {
    const auto& entries = session.entries();
    std::size_t start = 0;
    if (after_id && !entries.empty()) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const tc::Envelope& e) { return e.id == *after_id; });
        // Starting over at page one would hand the client entries it already
        // has; an empty journal has nothing to repeat.
        if (it == entries.end()) {
            return std::unexpected(StudioError::invalid_argument(
                fmt::format("unknown afterId: {} (no journal entry has this id)", *after_id)));
        }
        // The entry found is never the end iterator, so start is at most entries.size() and the
        // subtraction below cannot wrap around.
        start = static_cast<std::size_t>(it - entries.begin()) + 1;
    }
    // A limit of 0 becomes 1, so a page moves forward whenever entries remain; 10000 becomes 500.
    const std::uint64_t size = std::clamp<std::uint64_t>(limit, 1, kMaxPage);
    // With 1200 entries, a cursor at index 999 and a limit of 500, start is 1000, the remainder of
    // 200 wins, end is 1200 and the next cursor is null.
    const std::size_t end =
        start + static_cast<std::size_t>(std::min<std::uint64_t>(size, entries.size() - start));
    json page = json::array();
    for (std::size_t i = start; i < end; ++i)
        page.push_back(page_entry(entries[i]));
    // The cursor is the last entry handed out: passing it back as afterId
    // continues right after it.
    json next = end < entries.size() && end > start ? json(entries[end - 1].id) : json(nullptr);
    // The total counts the whole journal, not this page or what is left after it.
    return json{
        {"entries", std::move(page)}, {"nextAfterId", std::move(next)}, {"total", entries.size()}};
}

// Works in two passes: the project's takes give the take and request ids tied to the clip, then
// the journal is scanned in order for entries naming the clip or one of those ids. The clip must
// be in the current project; an id found only in the journal gives UnknownClip.
std::expected<json, StudioError> StudioHost::lineage(std::string_view clip_id) const {
    const tc::Project& project = session.project();
    const auto pos = project.find_clip(clip_id);
    if (!pos)
        return std::unexpected(
            StudioError(tc::CommandError(tc::CommandErrorKind::UnknownClip, std::string(clip_id))));
    const tc::Clip& clip = project.tracks[pos->first].clips[pos->second];

    std::set<std::string, std::less<>> take_ids;
    std::set<std::string, std::less<>> request_ids;
    for (const tc::TakeRecord& take : project.takes) {
        bool related = take.promoted_into && *take.promoted_into == clip_id;
        if (!related) {
            // A take also counts when one of its assets is the audio the clip plays, even if it
            // was promoted into another clip or none.
            related = std::any_of(take.asset_hashes.begin(), take.asset_hashes.end(),
                                  [&](const auto& kv) { return kv.second == clip.source_id; });
        }
        if (!related) continue;
        take_ids.insert(take.take_id);
        // Through the shared request id, entries about the request itself join the chain too.
        request_ids.insert(take.request_id);
    }

    // Only top-level string params under these keys are compared. A command that names a clip
    // under a new key needs that key here, or its entries are missing from the chain unless a take
    // or request id matches.
    static constexpr const char* kClipKeys[] = {"clipId",         "targetClipId", "newClipId",
                                                "clipIdA",        "clipIdB",      "contextClipId",
                                                "referenceClipId"};
    json chain = json::array();
    for (const tc::Envelope& e : session.entries()) {
        bool hit = false;
        for (const char* key : kClipKeys) {
            const json* v = string_param(e.params, key);
            if (v != nullptr && v->get_ref<const std::string&>() == clip_id) {
                hit = true;
                break;
            }
        }
        if (!hit) {
            const json* take = string_param(e.params, "takeId");
            hit = take != nullptr && take_ids.contains(take->get_ref<const std::string&>());
        }
        if (!hit) {
            const json* req = string_param(e.params, "requestId");
            hit = req != nullptr && request_ids.contains(req->get_ref<const std::string&>());
        }
        if (hit) chain.push_back(chain_entry(e));
    }
    return json{{"clipId", clip_id}, {"chain", std::move(chain)}};
}

// Returns a copy of the params of the earliest matching entry in journal order, or nullopt when
// none matches.
std::optional<json> StudioHost::gen_request_params(std::string_view request_id) const {
    for (const tc::Envelope& e : session.entries()) {
        // Other entries may carry the same requestId, so the name prefix decides which ones can
        // answer.
        if (!e.name.starts_with("gen.")) continue;
        const json* req = string_param(e.params, "requestId");
        if (req != nullptr && req->get_ref<const std::string&>() == request_id) return e.params;
    }
    return std::nullopt;
}

}  // namespace velkor::agent_surface
