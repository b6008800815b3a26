// Landing a generated song, region revise with its audition, extend, layer
// and building around a clip.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "velkor/studio/view_model/revise_rules.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "view_model_toast.hpp"

namespace velkor::studio {

namespace cmd = engine_client::cmd;
using engine_client::StudioStemKind;
using foundation::MainTask;

namespace {

// Fallback texts, shown when the engine's answer carries no message of its own.
constexpr const char* kLandingFailed = "Open in Studio failed.";
constexpr const char* kReviseFailed = "Revise failed.";
constexpr const char* kCommitFailed = "Commit failed.";
constexpr const char* kExtendFailed = "Extend failed.";
constexpr const char* kExtendCommitFailed = "Extend commit failed.";
constexpr const char* kLayerFailed = "Add a Layer failed.";
constexpr const char* kLayerCommitFailed = "Layer commit failed.";
// Opens with a full stop because runLayer appends it straight after the new track's name.
std::string layer_on_new_track_text() {
    const std::string key = studio_undo_key_text();
    return ". It has its own row in the arrangement, so you can mute it or delete it without "
           "touching what was already there. " +
           key + " takes the layer off; " + key + " again takes the track back.";
}
std::string layer_on_prepared_track_text() {
    return "Added a layer to the track that was already prepared for it. " +
           studio_undo_key_text() + " takes it off.";
}


StudioEngineCommand loop_set(const StudioHalfOpenTicks& loop) {
    return cmd::TransportLoopSet{loop.lower, loop.upper};
}

// Both ranges are half-open, so touching is not overlapping: a clip covering 0 to 960 does not
// overlap a region that starts at 960.
bool overlaps(const engine_client::StudioClipSnapshot& c, int64_t start, int64_t end) {
    return c.startTicks < end && start < c.startTicks + c.lengthTicks;
}

std::string bars_text(int64_t first, int64_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

// Gives the seed as a number, or nullopt when the text is empty or not a plain unsigned decimal. "
// +42 " gives 42, while "-1", "++1" and "4 2" give nullopt.
std::optional<uint64_t> parse_revise_seed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    // from_chars does not accept a leading plus, so one is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // The cast is needed because isdigit is undefined for negative char values, which non-ASCII
    // text can produce.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Catches what the digit check cannot: a number too large for 64 bits, such as
    // 18446744073709551616, gives nullopt instead of a wrapped value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// ---- landing ----

QFuture<void> StudioViewModel::land(engine_client::StudioLandingRequest request) {
    QPromise<void> p;
    QFuture<void> f = p.future();
    p.start();
    // A second landing while one is running is dropped, and its caller gets an already finished
    // future. The future never carries a failure; that is reported through setLandingError.
    if (landing_) {
        p.finish();
        return f;
    }
    runLand(std::move(p), std::move(request));
    return f;
}

// The selection and the armed revise are cleared before the engine answers, so they stay cleared
// even when opening fails. Each path out finishes the promise, or a caller waiting on the future
// would not be told that landing ended.
MainTask StudioViewModel::runLand(QPromise<void> promise, engine_client::StudioLandingRequest r) {
    setLanding(true);
    setLandingError(std::nullopt);
    setSelection(StudioSelection::empty);
    setReviseArmed(false);
    const StudioCommandResult opened = co_await engine_->openInStudio(std::move(r));
    setLanding(false);
    if (!opened.ok) {
        setLandingError(opened.message.value_or(kLandingFailed));
        promise.finish();
        co_return;
    }
    // Without a snapshot the landing still finishes, but the project shown before and its scroll
    // position are left alone.
    std::optional<StudioProjectSnapshot> got = co_await engine_->snapshot(std::nullopt);
    if (got) {
        storeAdopted(std::move(*got));
        setScrollTicks(0);
    }
    promise.finish();
}

// ---- revise ----

StudioViewModel::ReviseTargets StudioViewModel::reviseTargets(
    const StudioRegionSelection& region) const {
    // Empty clipIDs means there is nothing to revise. That happens with no snapshot, with no clip
    // under the region, or when several clips are under it but none is of a kind in reviseScope.
    ReviseTargets out;
    if (!snapshot_) return out;
    std::vector<Uuid> under;
    std::map<StudioStemKind, Uuid> firstOfKind;
    for (const auto& t : snapshot_->tracks)
        for (const auto& c : t.clips)
            if (overlaps(c, region.startTicks, region.endTicks)) {
                under.push_back(c.id);
                // try_emplace keeps the first clip found for each kind, in track order. A second
                // vocals clip under the same region is therefore not a target.
                firstOfKind.try_emplace(t.kind, c.id);
            }
    // A lone clip is revised whole: reviseScope is not consulted and scope stays empty, with
    // allStems set in its place.
    if (under.size() == 1) {
        out.clipIDs = under;
        out.allStems = true;
        return out;
    }
    // With several clips the targets come out in this fixed order, and clipIDs and scope grow
    // together, so entry i of one belongs to entry i of the other. With vocals and drums under the
    // region and a reviseScope of drums and bass, only the drums clip is taken.
    for (StudioStemKind k : {StudioStemKind::vocals, StudioStemKind::drums, StudioStemKind::bass,
                             StudioStemKind::other}) {
        auto it = firstOfKind.find(k);
        if (!reviseScope.contains(k) || it == firstOfKind.end()) continue;
        out.clipIDs.push_back(it->second);
        out.scope.push_back(k);
    }
    return out;
}

void StudioViewModel::armReviseForSelection() {
    if (!selection_.region) return;
    setReviseArmed(true);
    setInspectorCollapsed(false);
}

void StudioViewModel::generateRevise() {
    // One revise at a time: nothing starts while another is generating or while its takes are
    // still waiting to be committed or discarded.
    if (!selection_.region || revising_ || audition_) return;
    const StudioRegionSelection region = *selection_.region;
    const ReviseTargets targets = reviseTargets(region);
    if (targets.clipIDs.empty()) {
        detail::toast("Select bars over some audio first.", foundation::ToastStyle::Info, 3);
        return;
    }
    setRevising(true);
    setReviseArmed(true);
    // Per-stem picks name variants by index, so picks left from an earlier set of takes would
    // point into the new one.
    setPerStemMix({});
    engine_client::StudioReviseRequest request;
    request.clipIDs = targets.clipIDs;
    request.scope = targets.scope;
    request.allStems = targets.allStems;
    request.regionStartTicks = region.startTicks;
    request.regionEndTicks = region.endTicks;
    request.instruction = reviseInstruction;
    // The engine's revise admits 1 to 5 variants; more would always be refused.
    request.variants = std::clamp(reviseVariantCount, 1, kReviseMaxVariants);
    // scope is empty when allStems is set, so that case has to count as touching the vocals by
    // itself. Keeping lyrics is requested only when vocals are being revised.
    const bool vocalsTouched =
        targets.allStems || std::find(targets.scope.begin(), targets.scope.end(),
                                      StudioStemKind::vocals) != targets.scope.end();
    request.keepLyrics = reviseKeepLyrics && vocalsTouched;
    request.crossfadeMs = reviseCrossfadeMs;
    // Text that does not parse is sent as no seed, without a message to the user.
    request.seed = parse_revise_seed(reviseSeedText);
    runRevise(std::move(request), region);
}

// The region is passed by value because the selection may change while the engine generates; the
// audition must keep the bars that were asked for.
MainTask StudioViewModel::runRevise(engine_client::StudioReviseRequest request,
                                    StudioRegionSelection region) {
    const engine_client::StudioReviseOutcome outcome = co_await engine_->revise(std::move(request));
    setRevising(false);
    // A success without variants counts as a failure, which also guarantees that front() below has
    // an element.
    if (!outcome.ok || outcome.variants.empty()) {
        detail::toast(outcome.message.value_or(kReviseFailed), foundation::ToastStyle::Warning, 3);
        co_return;
    }
    // The fresh snapshot has to be in place first, since the take lanes to expand are read from
    // it.
    co_await adoptFresh();
    std::set<Uuid> lanes;
    if (snapshot_)
        for (const auto& t : snapshot_->tracks)
            if (t.takeLane) lanes.insert(t.id);
    setExpandedTakeLanes(std::move(lanes));
    StudioAuditionState a;
    a.variants = outcome.variants;
    a.draftTakeIDsByVariant = outcome.draftTakeIDsByVariant;
    a.loop.lower = outcome.auditionLoopStart;
    // Keeps the loop at least one tick long: a start and end of 1920 become 1920 to 1921.
    a.loop.upper = std::max(outcome.auditionLoopEnd, outcome.auditionLoopStart + 1);
    a.region = region;
    a.auditioningVariant = outcome.variants.front().index;
    a.finalizing = false;
    // Copied out because the state is moved away on the next line.
    const StudioHalfOpenTicks loop = a.loop;
    setAudition(std::move(a));
    send(loop_set(loop));
}

// Takes the variant's own index, not its position in the list. An unknown index changes nothing; a
// known one also sends the loop again, even if that variant was already chosen.
void StudioViewModel::auditionVariant(int index) {
    if (!audition_) return;
    const auto& vs = audition_->variants;
    if (std::none_of(vs.begin(), vs.end(), [&](const auto& v) { return v.index == index; })) return;
    StudioAuditionState a = *audition_;
    a.auditioningVariant = index;
    const StudioHalfOpenTicks loop = a.loop;
    setAudition(std::move(a));
    send(loop_set(loop));
}

void StudioViewModel::auditionOriginal() {
    if (!audition_) return;
    StudioAuditionState a = *audition_;
    // No variant chosen stands for the original. effectivePromotions then returns nullopt, so
    // commitAudition asks for a take instead of committing.
    a.auditioningVariant = std::nullopt;
    setAudition(std::move(a));
}

void StudioViewModel::auditionKey(int digit) {
    if (!audition_) return;
    // Keys count from 1 and variant indexes from 0, so key 1 asks for index 0. With three
    // variants, key 4 is ignored.
    if (digit < 1 || digit > static_cast<int>(audition_->variants.size())) return;
    auditionVariant(digit - 1);
}

// Works out which take to commit for each stem. The chosen variant decides which stems are
// covered, and perStemMix_ may swap in another variant's take for any of them. With variant 0
// chosen and drums mapped to 2, vocals come from variant 0 and drums from variant 2.
std::optional<std::vector<engine_client::StudioPromotion>> StudioViewModel::effectivePromotions(
    const StudioAuditionState& audition) const {
    if (!audition.auditioningVariant) return std::nullopt;
    auto variant = [&](int index) -> const StudioReviseVariant* {
        for (const auto& v : audition.variants)
            if (v.index == index) return &v;
        return nullptr;
    };
    const StudioReviseVariant* chosen = variant(*audition.auditioningVariant);
    if (!chosen) return std::nullopt;
    std::vector<engine_client::StudioPromotion> out;
    for (const auto& p : chosen->promotions) {
        auto mix = perStemMix_.find(p.stem);
        const int v = mix != perStemMix_.end() ? mix->second : chosen->index;
        // The chosen variant's own take is the fallback when the mixed-in variant does not exist
        // or has no take for this stem.
        const engine_client::StudioPromotion* pick = &p;
        if (const StudioReviseVariant* other = variant(v))
            for (const auto& q : other->promotions)
                if (q.stem == p.stem) {
                    pick = &q;
                    break;
                }
        out.push_back(*pick);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

void StudioViewModel::commitAudition() {
    if (!audition_) return;
    auto promotions = effectivePromotions(*audition_);
    if (!promotions) {
        detail::toast("Pick a take (1-9), or press A for the original.", foundation::ToastStyle::Info, 3);
        return;
    }
    // The bar numbers are worked out now because runCommit clears the audition that holds the
    // region. The region's end is exclusive, so one tick is taken off: a region ending exactly on
    // a bar line is named by the bar before that line. The inner max keeps an empty region from
    // stepping back before its own start.
    const StudioBarGrid grid = barGrid();
    const auto& region = audition_->region;
    const int64_t first = bar_number(grid, region.startTicks);
    const int64_t last =
        std::max(first, bar_number(grid, std::max(region.startTicks, region.endTicks - 1)));
    runCommit(std::move(*promotions), first, last);
}

MainTask StudioViewModel::runCommit(std::vector<engine_client::StudioPromotion> promotions,
                                    int64_t firstBar, int64_t lastBar) {
    const std::string bars = bars_text(firstBar, lastBar);
    // promotions is not moved here, since the take IDs are read from it again after the commit.
    const StudioCommandResult r = co_await engine_->commitRevise(promotions, "revise bars " + bars);
    // On failure the audition stays open, so the user can try again, pick another take or discard.
    if (!r.ok) {
        detail::toast(r.message.value_or(kCommitFailed), foundation::ToastStyle::Warning, 3);
        co_return;
    }
    finishAudition();
    co_await adoptFresh();
    detail::toast("Committed. Revised bars " + bars + ".", foundation::ToastStyle::Success, 3);
    std::vector<std::string> takes;
    for (const auto& p : promotions)
        takes.push_back(p.takeID);
    // Finalizing runs after the commit has already been announced. If it fails, the commit stands,
    // no message is shown and the snapshot is not fetched again.
    setFinalizing(true);
    const StudioCommandResult finalized = co_await engine_->finalizeRevise(std::move(takes));
    setFinalizing(false);
    if (finalized.ok) co_await adoptFresh();
}

// Gathers the takes of every variant, not just the one being auditioned, since none of them is
// kept.
void StudioViewModel::discardAudition() {
    if (!audition_) return;
    std::vector<std::string> takes;
    for (const auto& v : audition_->variants)
        for (const auto& p : v.promotions)
            takes.push_back(p.takeID);
    runDiscard(std::move(takes));
}

MainTask StudioViewModel::runDiscard(std::vector<std::string> takeIDs) {
    (void)co_await engine_->discardRevise(std::move(takeIDs));
    // The audition closes whatever the engine answered, so a failed discard does not leave the
    // user stuck in it.
    finishAudition();
    co_await adoptFresh();
}

// Shared ending for commit and discard: it drops the audition, its per-stem picks, the transport
// loop, the selection and the armed state together.
void StudioViewModel::finishAudition() {
    setAudition(std::nullopt);
    setPerStemMix({});
    send(StudioEngineCommand(cmd::TransportLoopClear{}));
    setSelection(StudioSelection{});
    setReviseArmed(false);
}

// ---- extend, layer, build around ----

void StudioViewModel::extendSelection() {
    if (!snapshot_) return;
    std::optional<Uuid> clip;
    // Selected clips win over a region, and only one clip is extended: the first in the selection,
    // or else the first one overlapping the region in track order.
    if (!selection_.clipIDs.empty()) {
        clip = *selection_.clipIDs.begin();
    } else if (selection_.region) {
        const auto& r = *selection_.region;
        for (const auto& t : snapshot_->tracks) {
            for (const auto& c : t.clips)
                if (overlaps(c, r.startTicks, r.endTicks)) {
                    clip = c.id;
                    break;
                }
            // The inner break leaves only the clip loop; without this one a later track would
            // replace the clip already found.
            if (clip) break;
        }
    }
    if (!clip) {
        detail::toast("Select a clip or a region, then press E to extend.", foundation::ToastStyle::Info,
              3);
        return;
    }
    // Four beats at the project tempo, whatever the metre.
    const double seconds = 60.0 / std::max(snapshot_->tempoBPM, 1.0) * 4.0;
    runExtend(*clip, seconds, reviseInstruction);
}

MainTask StudioViewModel::runExtend(Uuid clip, double seconds, std::string instruction) {
    const engine_client::StudioGenOutcome o =
        co_await engine_->extendClip(clip, seconds, std::move(instruction), 1);
    if (!o.ok || o.takes.empty()) {
        detail::toast(o.message.value_or(kExtendFailed), foundation::ToastStyle::Warning, 3);
        co_return;
    }
    // Extending takes two steps: one take is generated, then committed onto the same clip. The
    // snapshot is refreshed whether or not the commit succeeds.
    const StudioCommandResult r = co_await engine_->commitExtend(o.takes.front().takeID, clip);
    co_await adoptFresh();
    if (r.ok)
        detail::toast("Extended.", foundation::ToastStyle::Success, 3);
    else
        detail::toast(r.message.value_or(kExtendCommitFailed), foundation::ToastStyle::Warning, 3);
}

void StudioViewModel::addLayerForSelection() {
    if (!selection_.region) {
        detail::toast("Select bars, then Shift+R to add a layer.", foundation::ToastStyle::Info, 3);
        return;
    }
    const std::string instruction = reviseInstruction.empty() ? "new layer" : reviseInstruction;
    runLayer(instruction, *selection_.region, std::clamp(reviseVariantCount, 1, kLayerMaxVariants));
}

MainTask StudioViewModel::runLayer(std::string instruction, StudioRegionSelection region,
                                   int variants) {
    // The track IDs must be noted before the first wait, because adoptFresh can bring in the track
    // that the engine prepares. Comparing against them later tells whether the layer got a new
    // track.
    std::set<Uuid> before;
    if (snapshot_)
        for (const auto& t : snapshot_->tracks)
            before.insert(t.id);
    const engine_client::StudioGenOutcome o =
        co_await engine_->addLayer(std::move(instruction), region.startTicks, region.endTicks,
                                   std::nullopt, StudioStemKind::other, variants);
    // The engine prepares the layer's track while generating: shown at once.
    co_await adoptFresh();
    if (!o.ok || o.takes.empty() || !o.targetTrackID) {
        detail::toast(o.message.value_or(kLayerFailed), foundation::ToastStyle::Warning, 3);
        co_return;
    }
    // Several variants may have been requested, but the first take is the one committed, placed at
    // the start of the region.
    const StudioCommandResult r =
        co_await engine_->commitLayer(o.takes.front().takeID, *o.targetTrackID, region.startTicks);
    co_await adoptFresh();
    if (!r.ok) {
        detail::toast(r.message.value_or(kLayerCommitFailed), foundation::ToastStyle::Warning, 3);
        co_return;
    }
    std::optional<std::string> made;
    if (snapshot_)
        for (const auto& t : snapshot_->tracks)
            if (!before.contains(t.id)) {
                made = t.name;
                break;
            }
    if (made)
        detail::toast("Added a layer, on a new track called " + *made + layer_on_new_track_text(),
              foundation::ToastStyle::Success, 5);
    else
        detail::toast(layer_on_prepared_track_text(), foundation::ToastStyle::Success, 5);
}

void StudioViewModel::buildAround(const Uuid& clipID) {
    if (!snapshot_) return;
    for (const auto& t : snapshot_->tracks)
        for (const auto& c : t.clips) {
            // An ID that is not in the snapshot leaves the selection and the armed state as they
            // were.
            if (c.id != clipID) continue;
            StudioSelection s;
            s.clipIDs.insert(c.id);
            // A zero-length clip is selected without a region, and generateRevise does nothing
            // until there is one. Otherwise the ends are put in order and the start is held at 0
            // or later: a clip at 3840 with length -1920 gives 1920 to 3840.
            if (c.lengthTicks != 0) {
                const int64_t a = c.startTicks, b = c.startTicks + c.lengthTicks;
                s.region =
                    StudioRegionSelection{std::max<int64_t>(0, std::min(a, b)), std::max(a, b), {}};
            }
            setSelection(std::move(s));
            setReviseArmed(true);
            return;
        }
}

}  // namespace velkor::studio
