// The takes browser's side of the view model: previewing, re-rolling,
// placing and purging takes, and the per-stem choice of revise variants.
#include <QString>

#include <algorithm>

#include "velkor/studio/view_model/revise_rules.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "view_model_toast.hpp"

namespace velkor::studio {

using engine_client::StudioStemKind;
using foundation::MainTask;

namespace {

// Both texts are fallbacks: the engine's own message is shown when it sends one.
constexpr const char* kPlaceFailed = "Could not place the take.";
constexpr const char* kPurgeFailed = "Purge failed.";


// Holds the engine, not the view model: the choice is heard even if the
// studio closes meanwhile.
MainTask audition_mix(std::shared_ptr<StudioEngineProtocol> engine, std::string takeID,
                      std::vector<std::string> stems) {
    (void)co_await engine->auditionMix(std::move(takeID), std::move(stems));
}

}  // namespace

// One take and no bytes give "Purged 1 take."; three takes and 5242880 bytes give "Purged 3 takes
// (5.0 MB).", since a megabyte is 1048576 bytes here. A size below one byte is left out.
std::string purge_summary(int count, int64_t bytes) {
    std::string text = "Purged " + std::to_string(count) + " take" + (count == 1 ? "" : "s");
    // QString's formatting keeps the full stop whatever the user's locale.
    if (bytes >= 1)
        text += QString::asprintf(" (%.1f MB)", static_cast<double>(bytes) / 1048576.0).toStdString();
    return text + ".";
}

// Replaces the whole selection, so clips selected before are dropped. The view scrolls to one bar
// ahead of the region, but not below tick 0: with bars of 3840 ticks, a start of 7680 scrolls to
// 3840 and a start of 1920 to 0. The end is taken as given, so callers check first that it lies
// after the start.
void StudioViewModel::showTakeRegion(int64_t start, int64_t end) {
    StudioRegionSelection region;
    region.startTicks = std::max<int64_t>(0, start);
    region.endTicks = end;
    StudioSelection s;
    s.region = std::move(region);
    setSelection(std::move(s));
    setScrollTicks(std::max<int64_t>(0, start - oneBar()));
}

// Selecting the region is the whole effect unless the current audition holds a variant that
// promoted this very take; that variant is then auditioned too.
void StudioViewModel::previewTake(const StudioTakeBrowserItem& item) {
    const auto& l = item.lineage;
    // The start must lie strictly before the end: a region from 3840 to 3840 is refused like a
    // missing one.
    if (!l.regionStartTicks || !l.regionEndTicks || *l.regionStartTicks >= *l.regionEndTicks) {
        detail::toast("This take has no region to preview.", foundation::ToastStyle::Info, 3);
        return;
    }
    showTakeRegion(*l.regionStartTicks, *l.regionEndTicks);
    if (!audition_) return;
    for (const auto& v : audition_->variants)
        for (const auto& p : v.promotions)
            if (p.takeID == item.takeID) {
                auditionVariant(v.index);
                return;
            }
}

// Only fills in the revise form; nothing is sent to the engine. What the lineage lacks keeps its
// present value, so an earlier instruction, seed or selection can remain.
void StudioViewModel::rerollFromTake(const StudioTakeBrowserItem& item) {
    const auto& l = item.lineage;
    if (l.prompt) reviseInstruction = *l.prompt;
    if (l.seed) reviseSeedText = std::to_string(*l.seed);
    if (l.regionStartTicks && l.regionEndTicks && *l.regionStartTicks < *l.regionEndTicks)
        showTakeRegion(*l.regionStartTicks, *l.regionEndTicks);
    setReviseArmed(true);
    setInspectorCollapsed(false);
    detail::toast("Prefilled Revise from this take. Edit and Generate.", foundation::ToastStyle::Info, 3);
}

void StudioViewModel::placeTakeOnClip(const std::string& takeID, const Uuid& clipID) {
    runPlaceTake(takeID, clipID);
}

// The arguments are taken by value because the coroutine outlives the call that started it, and
// references could dangle across the first await.
MainTask StudioViewModel::runPlaceTake(std::string takeID, Uuid clipID) {
    const StudioCommandResult r = co_await engine_->placeTake(std::move(takeID), clipID);
    // Adopted after a refusal too, and before the toast, so the message appears over an up-to-date
    // timeline.
    co_await adoptFresh();
    if (r.ok)
        detail::toast("Placed the take on the timeline.", foundation::ToastStyle::Success, 3);
    else
        detail::toast(r.message.value_or(kPlaceFailed), foundation::ToastStyle::Warning, 3);
}

void StudioViewModel::dropTake(const std::string& takeID, const Uuid& trackID, int64_t atTicks) {
    if (!snapshot_) return;
    const auto& tracks = snapshot_->tracks;
    const auto track =
        std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == trackID; });
    if (track != tracks.end()) {
        const int64_t bar = oneBar();
        // Takes the first clip in track order whose span holds the tick, end excluded. A clip at 0
        // of 3840 ticks holds 0 to 3839, and with 3840 of slack up to 7679.
        auto within = [&](int64_t slack) -> std::optional<Uuid> {
            for (const auto& c : track->clips)
                if (c.startTicks <= atTicks && atTicks < c.startTicks + c.lengthTicks + slack)
                    return c.id;
            return std::nullopt;
        };
        // A drop up to one bar after a clip's end still lands on it.
        std::optional<Uuid> clip = within(0);
        // The exact pass must come first. With clips at 0 and 3840, each a bar long, a drop at
        // 4000 belongs to the second, yet the slack of the first would claim it.
        if (!clip) clip = within(bar);
        if (clip) {
            placeTakeOnClip(takeID, *clip);
            return;
        }
    }
    detail::toast("Drop a take onto a clip to use it there.", foundation::ToastStyle::Info, 3);
}

void StudioViewModel::purgeTakes(engine_client::StudioPurgeScope scope) {
    runPurge(std::move(scope));
}

MainTask StudioViewModel::runPurge(engine_client::StudioPurgeScope scope) {
    const engine_client::StudioPurgeResult r = co_await engine_->purgeTakes(std::move(scope));
    co_await adoptFresh();
    // A purge that succeeds but finds nothing gets its own text below, not "Purged 0 takes."
    if (!r.ok)
        detail::toast(r.message.value_or(kPurgeFailed), foundation::ToastStyle::Warning, 3);
    else if (r.purgedCount > 0)
        detail::toast(purge_summary(r.purgedCount, r.bytesReclaimed), foundation::ToastStyle::Success, 3);
    else
        detail::toast("No purgeable takes.", foundation::ToastStyle::Success, 3);
}

// Only the first variant is consulted. The order comes from the list below, not from the
// promotions, and a stem is listed once however many promotions name it.
std::vector<StudioStemKind> StudioViewModel::auditionStems() const {
    std::vector<StudioStemKind> out;
    if (!audition_ || audition_->variants.empty()) return out;
    const auto& promotions = audition_->variants.front().promotions;
    for (StudioStemKind k : {StudioStemKind::vocals, StudioStemKind::drums, StudioStemKind::bass,
                             StudioStemKind::other})
        if (std::any_of(promotions.begin(), promotions.end(),
                        [&](const auto& p) { return p.stem == k; }))
            out.push_back(k);
    return out;
}

// A stem's own choice wins over the variant being auditioned as a whole.
std::optional<int> StudioViewModel::stemMixVariant(StudioStemKind stem) const {
    if (auto it = perStemMix_.find(stem); it != perStemMix_.end()) return it->second;
    if (!audition_) return std::nullopt;
    return audition_->auditioningVariant;
}

void StudioViewModel::auditionStemVariant(StudioStemKind stem, int variant) {
    if (!audition_) return;
    const auto& vs = audition_->variants;
    const auto chosen =
        std::find_if(vs.begin(), vs.end(), [&](const auto& v) { return v.index == variant; });
    if (chosen == vs.end()) return;
    // Copied because chosen points into audition_, which setAudition below may replace before the
    // promotions are read.
    const StudioReviseVariant picked = *chosen;
    auto mix = perStemMix_;
    mix[stem] = variant;
    setPerStemMix(std::move(mix));
    // Only the first choice sets the overall variant. Choosing 2 for drums makes stemMixVariant
    // answer 2 for vocals as well; choosing 1 for bass later leaves vocals at 2.
    if (!audition_->auditioningVariant) {
        StudioAuditionState a = *audition_;
        a.auditioningVariant = variant;
        setAudition(std::move(a));
    }
    // If the variant has no take for this stem, the choice stays recorded but nothing is played.
    for (const auto& p : picked.promotions)
        if (p.stem == stem) {
            audition_mix(engine_, p.takeID, {std::string(engine_client::raw_value(stem))});
            return;
        }
}

}  // namespace velkor::studio
