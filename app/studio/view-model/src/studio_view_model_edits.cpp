// Arrangement and mixer edits: tracks, clips, the mixer, sections, markers,
// automation lanes and take lanes.
#include <algorithm>

#include "velkor/studio/view_model/selection_ops.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/theme/track_colors.hpp"

namespace velkor::studio {

namespace cmd = engine_client::cmd;
using foundation::MainTask;

namespace {

// Wraps an engine command that is addressed by a name and a JSON object of parameters. The key
// spellings in each caller must match what the engine reads, and the compiler checks none of them.
StudioEngineCommand catalog(std::string name, nlohmann::json params) {
    return cmd::Catalog{std::move(name), std::move(params)};
}

void warn(const std::string& text, double seconds) {
    foundation::ToastManager::shared().show(QString::fromStdString(text),
                                            foundation::ToastStyle::Warning, seconds);
}

void succeed(const std::string& text, double seconds) {
    foundation::ToastManager::shared().show(QString::fromStdString(text),
                                            foundation::ToastStyle::Success, seconds);
}

// Commands of the deletion tasks, built outside their coroutine bodies
// (g++ 12 mishandles aggregate temporaries made inside them).
StudioEngineCommand clip_remove(const Uuid& clip) {
    return cmd::ClipRemove{clip};
}
StudioEngineCommand track_remove(const Uuid& track) {
    return cmd::TrackRemove{track};
}

// The plural is fixed because runDeleteSelection comes here only for two or more clips: an empty
// selection is turned away earlier and a single clip is sent without a transaction. Three clips
// give "delete 3 clips".
std::string delete_clips_reason(size_t count) {
    return "delete " + std::to_string(count) + " clips";
}

}  // namespace

void StudioViewModel::setTrackSolo(const Uuid& track, bool soloed) {
    send(cmd::TrackSolo{track, soloed});
}

void StudioViewModel::setTrackMute(const Uuid& track, bool muted) {
    send(cmd::TrackMute{track, muted});
}

void StudioViewModel::setTrackGain(const Uuid& track, double gainDB) {
    // Out-of-range gains are pulled to the nearest limit rather than refused, so 20 dB is sent as
    // 12 and -90 as -60.
    send(cmd::MixGain{track, std::clamp(gainDB, -60.0, 12.0)});
}

void StudioViewModel::setTrackPan(const Uuid& track, double pan) {
    // Pan runs from -1 to 1 with 0 in the middle; 1.4 is sent as 1.
    send(cmd::MixPan{track, std::clamp(pan, -1.0, 1.0)});
}

void StudioViewModel::setTrackSend(const Uuid& track, engine_client::StudioSendBus bus,
                                   double amount) {
    send(cmd::MixSend{track, bus, std::clamp(amount, 0.0, 1.0)});
}

void StudioViewModel::setLimiter(bool enabled, double ceilingDB, double releaseMs) {
    // The ceiling cannot rise above 0 dB, and the release stays between 1 and 1000 ms. Both values
    // are sent even when the limiter is being switched off.
    send(cmd::MixLimiterSet{enabled, std::clamp(ceilingDB, -6.0, 0.0),
                            std::clamp(releaseMs, 1.0, 1000.0)});
}

void StudioViewModel::setMasterGain(double gainDB) {
    send(cmd::MixMasterGain{std::clamp(gainDB, -60.0, 12.0)});
}

void StudioViewModel::renameTrack(const Uuid& track, const std::string& name) {
    // An empty name ends the call silently: nothing is sent and the old name stays.
    if (name.empty()) return;
    send(catalog("track.rename", {{"trackId", track.text()}, {"name", name}}),
         "Could not rename that track. It still has its old name.");
}

void StudioViewModel::setTrackColor(const Uuid& track, engine_client::StudioTrackColor color) {
    // The engine stores "#RRGGBB"; the colour's name would be refused.
    const auto hex = theme::track_color_hex(engine_client::raw_value(color));
    // A colour the theme has no hex value for ends here, with nothing sent and no message.
    if (!hex) return;
    send(catalog("track.setColor", {{"trackId", track.text()}, {"color", std::string(*hex)}}),
         "Could not recolour that track. It kept its old colour.");
}

void StudioViewModel::setTrackHeight(const Uuid& track, int height) {
    // Heights are whole pixels held to 40 through 400, so a drag down to 25 sends 40.
    send(catalog("track.setHeight",
                 {{"trackId", track.text()}, {"heightPx", std::clamp(height, 40, 400)}}),
         "Could not resize that track. It kept its old height.");
}

void StudioViewModel::renameClip(const Uuid& clip, const std::string& name) {
    if (name.empty()) return;
    send(catalog("clip.rename", {{"clipId", clip.text()}, {"name", name}}),
         "Could not rename that clip. It still has its old name.");
}

void StudioViewModel::setClipGain(const Uuid& clip, double gainDB) {
    send(catalog("clip.setGain",
                 {{"clipId", clip.text()}, {"gainDb", std::clamp(gainDB, -60.0, 12.0)}}),
         "Could not change that clip's level. It stayed as it was.");
}

void StudioViewModel::setClipMute(const Uuid& clip, bool muted) {
    send(catalog("clip.mute", {{"clipId", clip.text()}, {"muted", muted}}),
         muted ? "Could not mute that clip." : "Could not unmute that clip.");
}

// Adds a section or updates the one already starting at that bar. Reusing the existing id is what
// turns the command into an update; a fresh id for the same bar would ask for a second section
// there.
void StudioViewModel::setSection(const std::string& name, int startBar) {
    if (name.empty()) return;
    std::optional<std::string> id;
    // With no snapshot there is nothing to look up, so a new id is minted and the command still
    // goes out.
    if (snapshot_)
        for (const auto& s : snapshot_->sections)
            if (s.startBar == startBar) {
                id = s.id;
                break;
            }
    if (!id) id = mintTimelineID("sec");
    // Bars count from zero here: bar 0 is tick 0 and bar 4 is four times oneBar(). A negative bar
    // is placed at 0.
    const int64_t at = std::max(0, startBar) * oneBar();
    send(catalog("section.set", {{"sectionId", *id}, {"name", name}, {"startTicks", at}}),
         "Could not add that section. Nothing was altered.");
}

void StudioViewModel::removeSection(const std::string& sectionID) {
    if (sectionID.empty()) return;
    send(catalog("section.remove", {{"sectionId", sectionID}}),
         "Could not remove that section. It may already be gone.");
}

// Works like setSection: a name given to a bar that already has a marker relabels that marker
// under its own id, and any other bar gets a newly minted one.
void StudioViewModel::setMarker(const std::string& name, int bar) {
    if (name.empty()) return;
    std::optional<std::string> id;
    if (snapshot_)
        for (const auto& m : snapshot_->markers)
            if (m.bar == bar) {
                id = m.id;
                break;
            }
    if (!id) id = mintTimelineID("mk");
    const int64_t at = std::max(0, bar) * oneBar();
    send(catalog("marker.set", {{"markerId", *id}, {"positionTicks", at}, {"label", name}}),
         "Could not add that marker. Nothing was altered.");
}

void StudioViewModel::removeMarker(const std::string& markerID) {
    if (markerID.empty()) return;
    send(catalog("marker.remove", {{"markerId", markerID}}),
         "Could not remove that marker. It may already be gone.");
}

void StudioViewModel::setAutoLaneVisible(const Uuid& track, StudioAutoTarget target, bool visible) {
    // Shown at once; a refusal leaves the lane open rather than flickering it.
    auto lanes = visibleAutomationLanes_;
    // The set is keyed by track and target together, so a track's volume and pan lanes open and
    // close separately. Showing an open lane or hiding a closed one leaves the set as it was.
    if (visible)
        lanes.insert({track, target});
    else
        lanes.erase({track, target});
    setVisibleAutomationLanes(std::move(lanes));
    send(cmd::AutolaneShow{track, target, visible});
}

void StudioViewModel::clearAutoLane(const Uuid& track, StudioAutoTarget target) {
    send(cmd::AutolaneClear{track, target});
}

void StudioViewModel::removeAutoPoint(const Uuid& track, StudioAutoTarget target,
                                      const std::string& pointID) {
    send(cmd::AutopointRemove{track, target, pointID});
}

// A lane counts as shown when it was opened by hand or when it already holds points. So after
// setAutoLaneVisible(..., false) a volume lane with points is still reported as shown, while an
// empty one is not. Every target other than volume is answered from the pan points.
bool StudioViewModel::isAutoLaneShown(const engine_client::StudioTrackSnapshot& track,
                                      StudioAutoTarget target) const {
    if (visibleAutomationLanes_.contains({track.id, target})) return true;
    return target == StudioAutoTarget::volume ? !track.volumeAutomation.empty()
                                              : !track.panAutomation.empty();
}

void StudioViewModel::toggleTakeLane(const Uuid& track) {
    auto lanes = expandedTakeLanes_;
    // erase returns how many entries it removed, so 0 means the lane was closed and must be
    // opened. The change is made on a copy so that the setter receives the complete new set.
    if (!lanes.erase(track)) lanes.insert(track);
    setExpandedTakeLanes(std::move(lanes));
}

void StudioViewModel::splitAtPlayhead() {
    if (!snapshot_) return;
    // The playhead is read once, before the loop, so every clip is cut at the same tick even while
    // the transport is moving.
    const int64_t at = playheadTicks(scheduler().uptime());
    for (const Uuid& clip : StudioSelectionOps::splitTargets(at, selection_, snapshot_->tracks))
        send(cmd::ClipSplit{clip, at});
}

void StudioViewModel::duplicateSelection() {
    for (const Uuid& clip : selection_.clipIDs)
        send(cmd::ClipDuplicate{clip});
}

// Returns nothing when no clip is selected, so a caller can tell "nothing to do" from a deletion
// under way. The future carries no result: it finishes after a refusal too, which is reported by a
// toast.
std::optional<QFuture<void>> StudioViewModel::deleteSelection() {
    std::vector<Uuid> clips(selection_.clipIDs.begin(), selection_.clipIDs.end());
    if (clips.empty()) return std::nullopt;
    markOverridesAwaitNewerRevision();
    QPromise<void> p;
    // The future has to be taken before the promise is moved into the coroutine, since the
    // moved-from promise can no longer provide it.
    QFuture<void> f = p.future();
    p.start();
    runDeleteSelection(std::move(p), std::move(clips));
    return f;
}

// Both parameters are taken by value because the coroutine goes on after its caller has returned;
// references could dangle once it resumes.
MainTask StudioViewModel::runDeleteSelection(QPromise<void> promise, std::vector<Uuid> clips) {
    StudioCommandResult r;
    // One clip needs no transaction. Several go through transacted as one batch, so a single
    // result decides whether the selection is updated.
    if (clips.size() == 1) {
        r = co_await engine_->send(clip_remove(clips.front()));
    } else {
        std::vector<StudioEngineCommand> commands;
        for (const Uuid& c : clips)
            commands.push_back(clip_remove(c));
        r = co_await transacted(delete_clips_reason(clips.size()), std::move(commands));
    }
    if (r.ok) {
        // The selection is read again after the wait, and only the deleted ids are taken out, so
        // clips selected in the meantime stay selected.
        StudioSelection s = selection_;
        for (const Uuid& c : clips)
            s.clipIDs.erase(c);
        setSelection(std::move(s));
        co_await adoptFresh();
    } else {
        warn(r.message.value_or("Could not delete the clip."), 5);
    }
    promise.finish();
}

// Returns nothing when there is no snapshot, when the track is not in it, or when the track is
// being recorded onto. Only the last case tells the user why.
std::optional<QFuture<void>> StudioViewModel::deleteTrack(const Uuid& track) {
    if (!snapshot_) return std::nullopt;
    const auto it = std::find_if(snapshot_->tracks.begin(), snapshot_->tracks.end(),
                                 [&](const auto& t) { return t.id == track; });
    if (it == snapshot_->tracks.end()) return std::nullopt;
    if (snapshot_->transport.recordingTrackID == track) {
        warn("Stop recording before deleting the track it is capturing onto.", 3);
        return std::nullopt;
    }
    markOverridesAwaitNewerRevision();
    QPromise<void> p;
    QFuture<void> f = p.future();
    p.start();
    // The track is copied into the coroutine, which needs its name and clip list after the engine
    // has removed it and the snapshot may have been replaced.
    runDeleteTrack(std::move(p), *it);
    return f;
}

MainTask StudioViewModel::runDeleteTrack(QPromise<void> promise,
                                         engine_client::StudioTrackSnapshot track) {
    StudioCommandResult r;
    if (track.clips.empty()) {
        r = co_await engine_->send(track_remove(track.id));
    } else {
        std::vector<StudioEngineCommand> commands;
        // Clips go before their track, all in one batch: a track with two clips sends three
        // commands. The reason text includes the track's name.
        for (const auto& c : track.clips)
            commands.push_back(clip_remove(c.id));
        commands.push_back(track_remove(track.id));
        r = co_await transacted("delete track " + track.name, std::move(commands));
    }
    if (r.ok) {
        // The view's own state still refers to the deleted track, so its clips leave the selection
        // and its take and automation lanes are closed. On a refusal none of this runs.
        StudioSelection s = selection_;
        for (const auto& c : track.clips)
            s.clipIDs.erase(c.id);
        setSelection(std::move(s));
        auto lanes = expandedTakeLanes_;
        lanes.erase(track.id);
        setExpandedTakeLanes(std::move(lanes));
        auto autos = visibleAutomationLanes_;
        // A track can have one entry per automation target, so entries are matched on the track
        // alone rather than erased by a full key.
        std::erase_if(autos, [&](const auto& k) { return k.trackID == track.id; });
        setVisibleAutomationLanes(std::move(autos));
        co_await adoptFresh();
        succeed("Deleted " + track.name + ". " + studio_undo_key_text() + " brings it back.", 5);
    } else {
        warn(r.message.value_or("Could not delete the track."), 5);
    }
    promise.finish();
}

}  // namespace velkor::studio
