// The takes browser: listing generated takes with their lineage, auditioning
// a take's stems, placing a take on a clip, and purging take audio.
#include "velkor/engine_client/takes.hpp"

#include <cmath>

#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::engine_client {

namespace {

// A missing key and a value of another type look the same to the caller: the string "12" gives
// nullopt, not 12.
std::optional<int64_t> number_of(const EngineJSON& obj, std::string_view key) {
    const Json* m = obj.member(key);
    if (m == nullptr || !m->is_number()) return std::nullopt;
    return json_int64(*m);
}

// Prefers the hash stored under the take's own stem. If that entry is missing or not a string, the
// first entry stands in: stem "mix" with only {"drums": "abc"} gives "abc".
std::optional<std::string> hash_for(const EngineJSON& take, const std::string& stem) {
    const Json* hashes = take.member("assetHashes");
    // The empty check also protects begin().value() below, which needs at least one entry.
    if (hashes == nullptr || !hashes->is_object() || hashes->empty()) return std::nullopt;
    if (auto it = hashes->find(stem); it != hashes->end() && it->is_string())
        return it->get<std::string>();
    const Json& first = hashes->begin().value();
    if (first.is_string()) return first.get<std::string>();
    return std::nullopt;
}

StudioTakeLineage lineage_of(const EngineJSON& lineage) {
    StudioTakeLineage out;
    out.prompt = lineage.string({"prompt"});
    out.model = lineage.string({"model"});
    out.device = lineage.string({"device"});
    if (const Json* s = lineage.member("seed"); s != nullptr && s->is_number())
        out.seed = seed_bits(*s);
    if (auto steps = number_of(lineage, "steps")) out.steps = static_cast<int>(*steps);
    auto start = number_of(lineage, "regionStartTicks");
    auto end = number_of(lineage, "regionEndTicks");
    // The region is filled in whole or not at all, so a reader never meets a start without an end.
    if (start && end) {
        out.regionStartTicks = start;
        out.regionEndTicks = end;
    }
    return out;
}

}  // namespace

// Returns the objects in the list under key, skipping other elements. The second pass runs only
// when the first found nothing, so no object is added twice; a missing key or a non-array gives an
// empty list.
std::vector<EngineJSON> object_elements(const EngineJSON& obj, std::string_view key) {
    std::vector<EngineJSON> out = obj.array(key);
    const Json* list = obj.member(key);
    if (!out.empty() || list == nullptr || !list->is_array()) return out;
    // A list with something other than objects in it: the objects still count.
    for (const Json& e : *list)
        if (e.is_object()) out.emplace_back(e);
    return out;
}

StudioTakesQuery StudioTakesQuery::all() {
    StudioTakesQuery q;
    q.includePurged = true;
    return q;
}

// Seeds are carried as 64 raw bits, so a negative one is wrapped rather than rejected: -1 becomes
// 18446744073709551615. Anything that is not a number gives nullopt.
std::optional<uint64_t> seed_bits(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_unsigned:
            return value.get<uint64_t>();
        case Json::value_t::number_integer:
            return static_cast<uint64_t>(value.get<int64_t>());
        case Json::value_t::number_float: {
            // Truncation comes before the sign test, so -0.5 becomes -0.0, which counts as >= 0
            // and takes the unsigned path, while -3.7 goes through int64 and is wrapped like a
            // negative integer.
            const double d = std::trunc(value.get<double>());
            if (d >= 0) return json_uint64(value);
            if (auto i = json_int64(value)) return static_cast<uint64_t>(*i);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// A take without a takeId is dropped, since nothing could refer to it later. A missing or unusable
// seed is reported as 0, which callers cannot tell from a real seed of 0.
std::vector<StudioGenTake> parse_gen_takes(const EngineJSON& reply) {
    std::vector<StudioGenTake> out;
    for (const EngineJSON& t : object_elements(reply, "takes")) {
        auto id = t.string({"takeId"});
        if (!id) continue;
        uint64_t seed = 0;
        if (const Json* s = t.member("seed"); s != nullptr && s->is_number())
            seed = seed_bits(*s).value_or(0);
        out.push_back({*id, seed, t.string({"label"}).value_or("Take")});
    }
    return out;
}

// Always yields an item, whatever the take lacks. Unlike parse_gen_takes it keeps one without a
// takeId, leaving the id empty.
StudioTakeBrowserItem parse_take_item(const EngineJSON& take) {
    StudioTakeBrowserItem item;
    // Must be set before the hash, which is looked up by this name.
    item.stemName = take.string({"stem"}).value_or("mix");
    item.assetHash = hash_for(take, item.stemName);
    item.takeID = take.string({"takeId"}).value_or("");
    item.requestID = take.string({"requestId"}).value_or("");
    // A kind this client does not recognise becomes other, and an unrecognised status below
    // becomes candidate, so a new engine value does not hide the take.
    item.kind = from_raw<StudioTakeKind>(take.string({"kind"}).value_or(""))
                    .value_or(StudioTakeKind::other);
    item.status = from_raw<StudioTakeStatusKind>(take.string({"status"}).value_or(""))
                      .value_or(StudioTakeStatusKind::candidate);
    item.promotedInto = take.string({"promotedInto"});
    item.createdTs = take.string({"createdTs"});
    item.createdSeq = number_of(take, "createdSeq");
    item.auditionable = take.boolean({"auditionable"}).value_or(false);
    item.provenance = take.boolean({"provenance"}).value_or(false);
    item.offline = take.boolean({"offline"}).value_or(false);
    item.lineage = lineage_of(take.dict("lineage").value_or(EngineJSON()));
    return item;
}

// Filters are sent only when the query sets them, so an absent key means "do not narrow by this".
// A failed call returns an empty list, with the error discarded.
std::vector<StudioTakeBrowserItem> RealStudioEngine::takes(const StudioTakesQuery& query) {
    Json args{{"includePurged", query.includePurged}};
    if (query.clipID) args["clipId"] = *query.clipID;
    if (query.requestID) args["requestId"] = *query.requestID;
    if (query.kind) args["kind"] = std::string(raw_value(*query.kind));
    if (query.auditionableOnly) args["auditionableOnly"] = true;
    auto reply = client_->tool("studio_takes", args);
    if (!reply) return {};
    std::vector<StudioTakeBrowserItem> out;
    for (const EngineJSON& t : object_elements(*reply, "takes"))
        out.push_back(parse_take_item(t));
    return out;
}

StudioCommandResult RealStudioEngine::auditionMix(const std::string& takeID,
                                                  const std::vector<std::string>& stems) {
    auto r = client_->submit("take.auditionMix", Json{{"takeId", takeID}, {"stems", stems}});
    if (!r) return {false, r.error().userMessage()};
    return {true, std::nullopt};
}

// Sends confirm with every purge and takes the id from whichever alternative the scope holds. A
// scope holding neither type tested here goes out with confirm alone.
StudioPurgeResult RealStudioEngine::purgeTakes(const StudioPurgeScope& scope) {
    Json args{{"confirm", true}};
    if (auto* t = std::get_if<StudioPurgeTake>(&scope)) args["takeId"] = t->takeID;
    if (auto* r = std::get_if<StudioPurgeRequest>(&scope)) args["requestId"] = r->requestID;
    StudioPurgeResult out;
    auto reply = client_->tool("studio_purge_takes", args);
    if (!reply) {
        out.message = reply.error().userMessage();
        return out;
    }
    // Set only once a reply has arrived; the failure path above returns with a message instead.
    // Figures missing from the reply count as 0 and do not turn success into failure.
    out.ok = true;
    if (const Json* ids = reply->member("purgedTakeIds"); ids != nullptr && ids->is_array())
        out.purgedCount = static_cast<int>(ids->size());
    out.assetsDeleted = static_cast<int>(number_of(*reply, "assetsDeleted").value_or(0));
    out.bytesReclaimed = number_of(*reply, "bytesReclaimed").value_or(0);
    return out;
}

StudioCommandResult RealStudioEngine::placeTake(const std::string& takeID, const Uuid& ontoClipID) {
    // The engine has its own clip ids, so the Uuid is translated first. An id with no match is
    // refused here and nothing is submitted.
    auto clip = engineClipID(ontoClipID);
    if (!clip) return {false, "Unknown clip."};
    auto r = client_->submit("take.promote", Json{{"takeId", takeID}, {"targetClipId", *clip}});
    if (!r) return {false, r.error().userMessage()};
    return {true, std::nullopt};
}

}  // namespace velkor::engine_client
