// Revise, extend and layer of clip regions: drafts first, then commit,
// finalize or discard. Each step goes through the engine object's own method,
// so the engine journals the person's edits as the app's, not the assistant's.
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client/takes.hpp"

namespace velkor::engine_client {

namespace {

using Method = EngineResult<std::string> (VelkorEngine::*)(std::string_view) const;

// Fails in two places: when args cannot be written as text, before the engine is touched, and when
// the engine method itself reports an error. Parsing the reply has no error path here, so a reply
// of unexpected shape only shows up later as members the callers find missing.
EngineResult<EngineJSON> call(const VelkorEngine& engine, Method method, const Json& args) {
    auto text = write_json(args);
    if (!text) return std::unexpected(EngineCallError{text.error()});
    auto reply = (engine.*method)(*text);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return EngineJSON::parse(*reply);
}

// The commit-style steps: the reply is not read, only whether it came.
StudioCommandResult revise_step(const VelkorEngine& engine, Method method, const Json& args) {
    // The engine's own error text reaches the person through this helper, whereas revise,
    // extendClip and addLayer replace it with a fixed sentence.
    auto reply = call(engine, method, args);
    if (!reply) return {false, reply.error().userMessage()};
    return {true, std::nullopt};
}

// Sets only the message; the other fields keep the defaults of StudioReviseOutcome.
StudioReviseOutcome revise_refused(std::string message) {
    StudioReviseOutcome out;
    out.message = std::move(message);
    return out;
}

StudioGenOutcome gen_refused(std::string message) {
    StudioGenOutcome out;
    out.message = std::move(message);
    return out;
}

// An absent member and one that is not a number both give nullopt, so each caller picks its own
// fallback with value_or.
std::optional<int64_t> number_member(const EngineJSON& obj, std::string_view key) {
    const Json* m = obj.member(key);
    if (m == nullptr || !m->is_number()) return std::nullopt;
    return json_int64(*m);
}

}  // namespace

StudioReviseOutcome RealStudioEngine::revise(const StudioReviseRequest& request) {
    std::vector<std::string> clips;
    // Clips without an engine id are dropped silently: of three selected clips with one unknown,
    // two are sent. The request is refused only when none is left.
    for (const Uuid& id : request.clipIDs)
        if (auto engineID = engineClipID(id)) clips.push_back(*engineID);
    if (clips.empty()) return revise_refused("No clip under the selection.");

    Json args{{"regionStartTicks", request.regionStartTicks},
              {"regionEndTicks", request.regionEndTicks},
              {"instruction", request.instruction},
              {"variants", request.variants},
              {"keepLyrics", request.keepLyrics},
              {"crossfadeMs", request.crossfadeMs}};
    // The two scopes have different shapes. All stems sends the word "all-stems" and one clip, the
    // first that resolved, under clipId; otherwise the scope is an array of stem names and every
    // resolved clip goes under clipIds.
    if (request.allStems) {
        args["scope"] = "all-stems";
        args["clipId"] = clips.front();
    } else {
        Json scope = Json::array();
        for (StudioStemKind stem : request.scope)
            scope.push_back(std::string(raw_value(stem)));
        args["scope"] = std::move(scope);
        args["clipIds"] = clips;
    }
    // Without a seed in the request the key is left out altogether, not sent as null or zero.
    if (request.seed) args["seed"] = *request.seed;

    auto reply = call(client_->engine, &VelkorEngine::revise, args);
    if (!reply) return revise_refused("The engine could not start the revise.");

    StudioReviseOutcome out;
    out.ok = true;
    for (const EngineJSON& v : reply->array("variantTakes")) {
        StudioReviseVariant variant;
        // A variant that carries no number takes its position in the list: the third one read gets
        // 2, because two are already in out.variants.
        variant.index = static_cast<int>(
            number_member(v, "variant").value_or(static_cast<int64_t>(out.variants.size())));
        // A numeric seed that seed_bits cannot convert becomes 0; a missing or non-numeric one
        // leaves the variant's default seed in place.
        if (const Json* s = v.member("seed"); s != nullptr && s->is_number())
            variant.seed = seed_bits(*s).value_or(0);
        std::vector<std::string> takeIDs;
        for (const EngineJSON& p : object_elements(v, "promotions")) {
            auto takeID = p.string({"takeId"});
            auto clipID = p.string({"clipId"});
            // A promotion needs both ids to be committed later, so one with either missing is
            // skipped. The variant itself is still listed, even if no promotion remains.
            if (!takeID || !clipID) continue;
            StudioPromotion promotion;
            promotion.takeID = *takeID;
            // A clip the adapter has not seen yet gets its UUID now, so the
            // commit finds the same engine clip again.
            promotion.clipID = uuidForClip(*clipID);
            // A stem name that from_raw does not recognise falls back to other, so the promotion
            // is kept and not lost over its label.
            promotion.stem = from_raw<StudioStemKind>(p.string({"stem"}).value_or(""))
                                 .value_or(StudioStemKind::other);
            takeIDs.push_back(*takeID);
            variant.promotions.push_back(std::move(promotion));
        }
        // Keyed by the variant's index, not by its place in out.variants. The take ids stand in
        // the same order as the promotions and are plain engine strings, the form finalizeRevise
        // and discardRevise accept.
        out.draftTakeIDsByVariant[variant.index] = std::move(takeIDs);
        out.variants.push_back(std::move(variant));
    }
    // Without an audition object both loop bounds come from the requested region; with one, each
    // bound still falls back on its own.
    const auto audition = reply->dict("audition").value_or(EngineJSON());
    out.auditionLoopStart =
        number_member(audition, "loopStartTicks").value_or(request.regionStartTicks);
    out.auditionLoopEnd = number_member(audition, "loopEndTicks").value_or(request.regionEndTicks);
    return out;
}

StudioCommandResult RealStudioEngine::commitRevise(const std::vector<StudioPromotion>& promotions,
                                                   const std::string& reason) {
    // Promotions whose clip no longer resolves to an engine id are left out and the rest are
    // committed. Only when nothing remains does the commit fail, without calling the engine.
    Json list = Json::array();
    for (const StudioPromotion& p : promotions)
        if (auto clip = engineClipID(p.clipID))
            list.push_back(Json{{"takeId", p.takeID}, {"clipId", *clip}});
    if (list.empty()) return {false, "Nothing to commit."};
    return revise_step(client_->engine, &VelkorEngine::commit,
                       Json{{"promotions", std::move(list)}, {"reason", reason}});
}

StudioCommandResult RealStudioEngine::finalizeRevise(const std::vector<std::string>& draftTakeIDs) {
    // Having no drafts to finalize counts as success and makes no engine call, unlike
    // commitRevise, where an empty list is a failure.
    if (draftTakeIDs.empty()) return {true, std::nullopt};
    return revise_step(client_->engine, &VelkorEngine::finalize,
                       Json{{"draftTakeIds", draftTakeIDs}, {"rung", "full"}});
}

StudioCommandResult RealStudioEngine::discardRevise(const std::vector<std::string>& takeIDs) {
    // There is no check for an empty list here: the engine is called either way and its answer
    // decides the result.
    return revise_step(client_->engine, &VelkorEngine::discard, Json{{"takeIds", takeIDs}});
}

StudioGenOutcome RealStudioEngine::extendClip(const Uuid& clipID, double addedSeconds,
                                              const std::string& instruction, int variants) {
    auto clip = engineClipID(clipID);
    if (!clip) return gen_refused("Unknown clip.");
    const Json args{{"clipId", *clip},
                    {"addedDurationSeconds", addedSeconds},
                    {"instruction", instruction},
                    {"variants", variants}};
    auto reply = call(client_->engine, &VelkorEngine::extend, args);
    if (!reply) return gen_refused("The engine could not start the extend.");
    // The last field, the target track, stays empty because an extend works on a clip that already
    // has one; addLayer is the call that fills it.
    return {true, std::nullopt, parse_gen_takes(*reply), std::nullopt};
}

StudioCommandResult RealStudioEngine::commitExtend(const std::string& takeID, const Uuid& clipID) {
    auto clip = engineClipID(clipID);
    if (!clip) return {false, "Unknown clip."};
    return revise_step(client_->engine, &VelkorEngine::commitExtend,
                       Json{{"takeId", takeID}, {"clipId", *clip}});
}

StudioGenOutcome RealStudioEngine::addLayer(const std::string& instruction,
                                            int64_t regionStartTicks, int64_t regionEndTicks,
                                            std::optional<Uuid> contextClipID, StudioStemKind stem,
                                            int variants) {
    // The engine layers the four separated stems; an imported one counts as other.
    const StudioStemKind sent = stem == StudioStemKind::imported ? StudioStemKind::other : stem;
    Json args{{"instruction", instruction},
              {"regionStartTicks", regionStartTicks},
              {"regionEndTicks", regionEndTicks},
              {"stem", std::string(raw_value(sent))},
              {"variants", variants}};
    // The context clip is optional twice over: when it is not given or no longer resolves, the
    // layer is still requested, just without contextClipId.
    if (contextClipID)
        if (auto clip = engineClipID(*contextClipID)) args["contextClipId"] = *clip;
    auto reply = call(client_->engine, &VelkorEngine::layer, args);
    if (!reply) return gen_refused("The engine could not start the layer.");
    // The target track id comes from the engine's reply and is the value commitLayer expects back.
    return {true, std::nullopt, parse_gen_takes(*reply), reply->string({"targetTrackId"})};
}

StudioCommandResult RealStudioEngine::commitLayer(const std::string& takeID,
                                                  const std::string& targetTrackID,
                                                  int64_t regionStartTicks) {
    // targetTrackID is already the engine's own id, so it is passed on without the lookup that
    // commitExtend does for its clip UUID.
    return revise_step(client_->engine, &VelkorEngine::commitLayer,
                       Json{{"takeId", takeID},
                            {"targetTrackId", targetTrackID},
                            {"regionStartTicks", regionStartTicks}});
}

}  // namespace velkor::engine_client
