// The recording controller: microphone permission, count-in on the engine's
// metronome, transport start, capture on the first armed track with punch-out
// and loop passes on the view model's timers, and the stop that puts the
// transport and input listening back; arming and input controls; keeping or
// throwing away notes played live.

#include <algorithm>
#include <set>

#include "velkor/studio/view_model/studio_view_model.hpp"
#include "view_model_toast.hpp"

namespace velkor::studio {

namespace cmd = engine_client::cmd;
using engine_client::StudioTrackSnapshot;
using foundation::delay;
using foundation::MainTask;
using foundation::ToastManager;
using foundation::ToastStyle;

namespace {

// Carries a recording from the button press through permission, count-in and transport start to
// the stop that restores what was changed. The steps are coroutines that wait on the engine or on
// timers, and the state may change at each wait. captureLive_, a request number and a
// RecordStartToken therefore tell a resumed step whether it is still wanted. Three more flags
// remember whether the transport and input listening were already running, and endCapture passes
// them on to the coroutine that puts things back. Keeping or discarding notes played live runs
// separately, through the performance worker.
constexpr const char* kMicrophoneOff = "Microphone access is off for Velkor's Music Studio";
constexpr const char* kNothingPlayed = "Nothing has been played yet.";


// Built outside the coroutines (g++ 12 cannot brace-initialise these from
// inside one).
StudioEngineCommand listen_command(bool enabled, std::optional<std::string> device) {
    return cmd::RecordInputListen{enabled, std::move(device)};
}
StudioEngineCommand record_start_command(const Uuid& track, std::optional<std::string> device,
                                         std::optional<int64_t> in, std::optional<int64_t> out) {
    return cmd::RecordStart{track, std::move(device), in, out};
}
StudioEngineCommand seek_command(int64_t ticks) {
    return cmd::TransportSeek{ticks};
}
// Both ways of ending a capture come through here: stop keeps the take, cancel throws it away.
StudioEngineCommand end_capture_command(bool keep) {
    if (keep) return cmd::RecordStop{};
    return cmd::RecordCancel{};
}

std::string notes_word(int count) {
    return std::to_string(count) + (count == 1 ? " note" : " notes");
}

// Taken before a keep, so that added_midi_clip can tell new clips from old ones. No snapshot gives
// an empty set, in which case every MIDI clip found later counts as new.
std::set<Uuid> midi_clip_ids(const std::optional<StudioProjectSnapshot>& s) {
    std::set<Uuid> out;
    if (!s) return out;
    for (const auto& t : s->tracks)
        for (const auto& c : t.clips)
            if (c.isMidi) out.insert(c.id);
    return out;
}

// The MIDI clip a keep added: one absent before it, preferring the one that
// starts where the engine says the notes went.
std::optional<Uuid> added_midi_clip(const std::optional<StudioProjectSnapshot>& after,
                                    const std::set<Uuid>& before, int64_t startTicks) {
    if (!after) return std::nullopt;
    std::optional<Uuid> first;
    for (const auto& t : after->tracks)
        for (const auto& c : t.clips) {
            // Audio clips and clips known before the keep are skipped. Among the rest an exact
            // match on the start returns at once; failing that, the first new clip in track order
            // is used.
            if (!c.isMidi || before.contains(c.id)) continue;
            if (c.startTicks == startTicks) return c.id;
            if (!first) first = c.id;
        }
    return first;
}

// Handed to the worker to run on the engine it holds. An empty result means the engine is not the
// real one, which differs from an outcome with zero notes: the callers word the two cases
// differently.
std::optional<engine_client::StudioKeepOutcome> keep_on(engine_client::StudioEngineCore& core) {
    if (auto* real = dynamic_cast<engine_client::RealStudioEngine*>(&core))
        return real->keepPerformance();
    return std::nullopt;
}

std::optional<int> discard_on(engine_client::StudioEngineCore& core) {
    if (auto* real = dynamic_cast<engine_client::RealStudioEngine*>(&core))
        return real->discardPerformance();
    return std::nullopt;
}

}  // namespace

// A given permission seam is used as it is; otherwise the desktop one is made. The performance
// engine may stay unset, and performanceWorker then looks at the main engine.
void StudioViewModel::initRecordingSeams(const StudioViewModelSeams& seams) {
    microphonePermission_ = seams.microphonePermission
                                ? seams.microphonePermission
                                : std::make_shared<engine_client::DesktopMicrophonePermission>();
    performanceEngine_ = seams.performanceEngine;
}

// The count-in and punch-out coroutines touch this object after their delays, so cancelling them
// keeps a late timer from resuming into it.
void StudioViewModel::releaseRecordingTasks() {
    countInTask_.cancel();
    punchOutTask_.cancel();
    sweepTask_.cancel();
}

// ---- derived read-outs ----

std::optional<StudioTrackSnapshot> StudioViewModel::firstArmedTrack() const {
    // Returns a copy, so a caller can hold on to the track while the snapshot is replaced.
    if (!snapshot_) return std::nullopt;
    for (const auto& t : snapshot_->tracks)
        if (t.armed) return t;
    return std::nullopt;
}

std::vector<StudioTrackSnapshot> StudioViewModel::armedTracks() const {
    std::vector<StudioTrackSnapshot> out;
    if (!snapshot_) return out;
    for (const auto& t : snapshot_->tracks)
        if (t.armed) out.push_back(t);
    return out;
}

// Empty as well when the transport names a track that the snapshot does not list.
std::optional<StudioTrackSnapshot> StudioViewModel::recordingTrack() const {
    if (!snapshot_ || !snapshot_->transport.recordingTrackID) return std::nullopt;
    for (const auto& t : snapshot_->tracks)
        if (t.id == *snapshot_->transport.recordingTrackID) return t;
    return std::nullopt;
}

bool StudioViewModel::canRecord() const {
    // The order matters: an armed track can only be found in a snapshot, so the test on the left
    // guards the dereference on the right.
    return firstArmedTrack().has_value() && !snapshot_->transport.recording;
}

std::optional<StudioRegionSelection> StudioViewModel::punchRegion() const {
    if (!canRecord()) return std::nullopt;
    return selection_.region;
}

int StudioViewModel::inputChannelCount() const {
    // Falls back to four channels until a meter reading lists its channels, so the count returned
    // is at least one.
    if (!snapshot_ || !snapshot_->inputMeter || snapshot_->inputMeter->channels.empty()) return 4;
    return static_cast<int>(snapshot_->inputMeter->channels.size());
}

// ---- the Record button ----

void StudioViewModel::toggleRecord() {
    // The states are tested in order: a pending permission question, then a live capture, then a
    // running count-in, and only then a new start. Each earlier state turns the press into a way
    // to call it off.
    if (recordPermissionPending_) {
        // The answer, when it comes, starts nothing.
        recordPermissionPending_ = false;
        return;
    }
    // captureLive_ is set before the count-in begins, so a press during the clicks comes here too,
    // and endCapture cancels the count.
    if (captureLive_) {
        stopRecording();
        return;
    }
    if (countInRemaining_ >= 1) {
        cancelCountIn(true);
        return;
    }
    const std::optional<StudioTrackSnapshot> track = firstArmedTrack();
    if (!track) return;
    if (snapshot_->transport.recording) {
        beginRecordToggle(*track);
        return;
    }
    // Set before the coroutine starts, because the coroutine tests it when the answer comes, which
    // may be at once.
    recordPermissionPending_ = true;
    runRecordPermission(*track, ++recordPermissionRequest_);
}

// Suppose one press asks as request 1, a second cancels it and a third asks as request 2. When the
// answer to request 1 arrives, a question is pending but the numbers differ, so it starts nothing,
// and request 2 remains outstanding.
MainTask StudioViewModel::runRecordPermission(StudioTrackSnapshot track, uint64_t request) {
    const bool granted = co_await microphonePermission_->requestIfNeeded();
    // Only the answer to the request still outstanding counts: a press that
    // cancelled it, then a new press, asked again.
    const bool current = recordPermissionPending_ && request == recordPermissionRequest_;
    // A refusal is shown even when its request is out of date, since it tells the user about the
    // microphone either way. The pending flag is cleared only for the current request, so a newer
    // one is not cut short.
    if (!granted) {
        if (current) recordPermissionPending_ = false;
        setMicrophoneAccessMessage(std::string(kMicrophoneOff));
        co_return;
    }
    if (!current) co_return;
    recordPermissionPending_ = false;
    setMicrophoneAccessMessage(std::nullopt);
    beginRecordToggle(track);
}

// Freezes device, region, count and tempo at the moment of the press, so changing them during the
// count-in does not alter this start. loopRecord_ is not part of the plan and is read as the
// sequence runs.
void StudioViewModel::beginRecordToggle(const StudioTrackSnapshot& track) {
    RecordStartPlan plan;
    plan.track = track;
    plan.device = selectedInputDevice_;
    plan.region = selection_.region;
    plan.wasPlaying = snapshot_ && snapshot_->transport.isPlaying;
    plan.count = countInBeats_;
    plan.tempo = snapshot_ ? snapshot_->tempoBPM : 120.0;
    // Set before the first wait, so another press is taken as a stop and does not begin a second
    // sequence.
    captureLive_ = true;
    recordStartedTransport_ = !plan.wasPlaying;
    // Exactly one of this flag and the next is true here; without a snapshot, listening counts as
    // closed. The pair lets the end of the capture put listening back as it was.
    recordOpenedListen_ = !snapshot_ || !snapshot_->transport.inputListening;
    recordListenWasAlreadyOpen_ = snapshot_ && snapshot_->transport.inputListening;
    // An older sequence keeps its own token, so marking that one cancelled stops it at its next
    // check without touching the new sequence.
    if (countInToken_) countInToken_->cancelled = true;
    countInTask_ = {};
    auto token = std::make_shared<RecordStartToken>();
    countInToken_ = token;
    countInTask_ = runRecordStart(std::move(plan), token);
}

// Cancelling marks the token but cannot interrupt an engine call, so the token is tested again
// after the waits before anything further is started. The coroutine shares ownership of the token
// and can still read it after the view model has let go.
MainTask StudioViewModel::runRecordStart(RecordStartPlan plan,
                                         std::shared_ptr<RecordStartToken> token) {
    // What this sequence itself turned on, so a refused start can take it back.
    bool startedPlay = false;
    bool openedListen = false;
    if (token->cancelled) co_return;
    // A transport that already plays is joined as it is: no seek, no count-in and no play command.
    // Loop recording skips those three steps too and goes straight to the start of capture.
    if (!plan.wasPlaying) {
        if (plan.region && !loopRecord_)
            (void)co_await engine_->send(seek_command(plan.region->startTicks));
        if (token->cancelled) co_return;
        if (!loopRecord_ && plan.count > 0 && plan.tempo > 0) {
            // Asked again because the snapshot may have changed during the seek. The local copy
            // serves a refused start, which must undo only what this sequence did.
            recordOpenedListen_ = !snapshot_ || !snapshot_->transport.inputListening;
            openedListen = recordOpenedListen_;
            (void)co_await engine_->send(listen_command(true, plan.device));
            setCountInRemaining(plan.count);
            co_await engine_->setMetronome(std::nullopt, std::nullopt, plan.count);
            // The engine clicks on its own while this loop keeps the display in step. At 120 BPM a
            // beat lasts 60 / 120 = 0.5 s, so a count of 4 shows 4, 3, 2, 1 over two seconds.
            for (int beat = plan.count; beat >= 1; --beat) {
                if (token->cancelled) co_return;
                setCountInRemaining(beat);
                // Tells cancelCountIn that the coroutine waits on a timer and may be ended on the
                // spot. It is cleared straight after, since an engine call must be left to finish.
                token->sleeping = true;
                co_await delay(60.0 / plan.tempo, scheduler());
                token->sleeping = false;
            }
            if (token->cancelled) co_return;
            setCountInRemaining(0);
        }
        if (token->cancelled) co_return;
        if (!loopRecord_) {
            (void)co_await engine_->send(cmd::TransportPlay{});
            startedPlay = true;
        }
        if (token->cancelled) co_return;
    }
    if (token->cancelled) co_return;

    std::optional<int64_t> punchIn, punchOut;
    if (plan.region) {
        const int64_t now = playheadTicks(scheduler().uptime());
        // When playback has already passed the region's end, punch points would lie behind the
        // playhead, so capture starts without them. For a region from 3840 to 7680, a playhead at
        // 8000 gives no punch, while one at 4800 gives both points.
        if (!(plan.wasPlaying && now >= plan.region->endTicks)) {
            punchIn = plan.region->startTicks;
            punchOut = plan.region->endTicks;
        }
    }
    const StudioEngineCommand start =
        record_start_command(plan.track.id, plan.device, punchIn, punchOut);
    const StudioCommandResult started = co_await engine_->send(start);
    const bool stillCurrent = countInToken_ == token;
    // The start may have got through although the user called it off. If so, it is cancelled in
    // the engine; if not, captureLive_ is cleared only when no newer sequence has taken over,
    // because that one has set the flag for itself.
    if (token->cancelled) {
        if (started.ok)
            (void)co_await engine_->send(cmd::RecordCancel{});
        else if (!countInToken_ || stillCurrent)
            captureLive_ = false;
        co_return;
    }
    if (!started.ok) {
        // Nothing records: what the sequence started for this capture stops
        // again, and the user is told why.
        captureLive_ = false;
        // Read before the flags are reset below, as the listening command further down still needs
        // it.
        const bool listenWasOpen = recordListenWasAlreadyOpen_;
        recordOpenedListen_ = false;
        recordListenWasAlreadyOpen_ = false;
        countInToken_.reset();
        if (startedPlay) (void)co_await engine_->send(cmd::TransportStop{});
        if (openedListen) (void)co_await engine_->send(listen_command(listenWasOpen, plan.device));
        StudioRefusal::say(kNothingAltered, started.message, start);
        co_return;
    }
    // The start is over, so a later cancelCountIn finds no token and has no sequence left to call
    // off.
    countInToken_.reset();
    if (punchIn && punchOut) {
        // Joining playback inside the region leaves only the rest of it: from 4800 to 7680 is 2880
        // ticks, against 3840 from the punch-in. The extra 0.1 s makes the timer fire after the
        // punch-out point already given to the engine.
        const int64_t from = plan.wasPlaying ? playheadTicks(scheduler().uptime()) : *punchIn;
        schedulePunchOut(std::max<int64_t>(1, *punchOut - from), 0.1);
    }
}

// Replaces any earlier timer, so one punch-out is pending at most. Without a snapshot, a positive
// tempo or at least one tick no timer is set, and the capture runs until something else ends it.
void StudioViewModel::schedulePunchOut(int64_t lengthTicks, double extraSeconds) {
    punchOutTask_.cancel();
    punchOutTask_ = {};
    if (!snapshot_ || !(snapshot_->tempoBPM > 0) || lengthTicks < 1) return;
    // There are 960 ticks to a beat, so 3840 ticks are 4 beats, which at 120 BPM take 2 seconds.
    const double seconds = static_cast<double>(lengthTicks) / 960.0 * 60.0 / snapshot_->tempoBPM;
    punchOutTask_ = runPunchOut(std::max(0.0, seconds + extraSeconds));
}

MainTask StudioViewModel::runPunchOut(double seconds) {
    co_await delay(seconds, scheduler());
    // The capture may have ended while the timer ran; then there is nothing left to punch out.
    if (!captureLive_) co_return;
    if (loopRecord_ && selection_.region) {
        (void)co_await engine_->send(cmd::RecordRotate{});
        // A cancelled pass ends at the resume above.
        if (loopRecord_ && captureLive_) {
            setLoopPass(loopPass_ + 1);
            // The region is read again because it may have moved during the rotate, so the next
            // pass is timed by its present length.
            const StudioRegionSelection r = selection_.region.value_or(StudioRegionSelection{});
            schedulePunchOut(r.endTicks - r.startTicks, 0);
        }
        co_return;
    }
    stopRecording();
}

void StudioViewModel::stopRecording() {
    endCapture(true);
}

void StudioViewModel::cancelRecording() {
    endCapture(false);
}

// Can be called when nothing records: it then only clears the count-in, the timer and the pass
// number. Those go first, so no leftover step acts on a capture that is ending.
void StudioViewModel::endCapture(bool keep) {
    cancelCountIn(true);
    punchOutTask_.cancel();
    punchOutTask_ = {};
    setLoopPass(0);
    if (!captureLive_) return;
    const bool started = recordStartedTransport_;
    // Cleared before the engine is asked, so a second press or a late timer does not end the same
    // capture twice. The restore flags are passed as values because a new capture may overwrite
    // the members meanwhile.
    captureLive_ = false;
    runEndCapture(keep, started, recordOpenedListen_ || recordListenWasAlreadyOpen_,
                  recordListenWasAlreadyOpen_);
}

// The transport is stopped only if this capture started it; playback that was already running goes
// on. A refused ending is reported after transport and listening have been put back, so the
// refusal does not block the clean-up.
MainTask StudioViewModel::runEndCapture(bool keep, bool started, bool restoreListen,
                                        bool listenWasOpen) {
    const StudioEngineCommand ending = end_capture_command(keep);
    const StudioCommandResult r = co_await engine_->send(ending);
    co_await adoptFresh();
    if (started) (void)co_await engine_->send(cmd::TransportStop{});
    if (restoreListen)
        (void)co_await engine_->send(listen_command(listenWasOpen, selectedInputDevice_));
    if (!r.ok) StudioRefusal::say(kNothingAltered, r.message, ending);
    // A capture begun meanwhile keeps its own record of what to restore.
    if (!captureLive_) {
        recordOpenedListen_ = false;
        recordListenWasAlreadyOpen_ = false;
    }
}

void StudioViewModel::cancelCountIn(bool silenceClicks) {
    // Remembered before the reset to zero below, because the clicks need silencing only if beats
    // were still to come.
    const int was = countInRemaining_;
    if (countInToken_) {
        countInToken_->cancelled = true;
        // Asleep between beats it is woken and ended now; awaiting the engine
        // it ends itself, taking back a start that got through.
        if (countInToken_->sleeping) countInTask_.cancel();
    }
    countInToken_.reset();
    countInTask_ = {};
    setCountInRemaining(0);
    if (silenceClicks && was > 0) runSilenceClicks();
}

MainTask StudioViewModel::runSilenceClicks() {
    // Zero goes where the count-in passed its number of beats, while the other two settings are
    // again left unspecified.
    co_await engine_->setMetronome(std::nullopt, std::nullopt, 0);
}

// ---- input controls ----

void StudioViewModel::toggleInputListen() {
    // Turning listening off needs no permission, so it is sent at once. A press during a recording
    // also sends the off command.
    if (snapshot_ && (snapshot_->transport.inputListening || snapshot_->transport.recording)) {
        send(listen_command(false, selectedInputDevice_));
        return;
    }
    runListenPermission();
}

MainTask StudioViewModel::runListenPermission() {
    const bool granted = co_await microphonePermission_->requestIfNeeded();
    if (!granted) {
        setMicrophoneAccessMessage(std::string(kMicrophoneOff));
        co_return;
    }
    setMicrophoneAccessMessage(std::nullopt);
    // The device is read after the answer, so one picked while the question was open is the one
    // used.
    send(listen_command(true, selectedInputDevice_));
}

void StudioViewModel::setTrackArm(const Uuid& trackID, bool armed) {
    send(cmd::TrackArm{trackID, armed});
}

void StudioViewModel::toggleArm(const Uuid& trackID) {
    // A track missing from the snapshot counts as not armed, so toggling it sends an arm command.
    bool armed = false;
    if (snapshot_)
        for (const auto& t : snapshot_->tracks)
            if (t.id == trackID) armed = t.armed;
    setTrackArm(trackID, !armed);
}

void StudioViewModel::setInputChannel(const Uuid& trackID, int channel) {
    // Negative channels become 0; there is no upper limit here.
    send(cmd::TrackSetInputChannel{trackID, std::max(0, channel)});
}

// ---- played notes ----

engine_client::AsyncStudioEngine* StudioViewModel::performanceWorker() const {
    // The seam wins over the main engine. The result is null when the main engine is not an
    // asynchronous one either, and the callers then show their mock message.
    if (performanceEngine_) return performanceEngine_;
    return dynamic_cast<engine_client::AsyncStudioEngine*>(engine_.get());
}

QFuture<void> StudioViewModel::keepPerformance() {
    QPromise<void> p;
    // The future has to be taken before the promise is moved into the coroutine. runKeep finishes
    // the promise on each of its ways out, so a caller waiting on the future is released on
    // failure too.
    QFuture<void> f = p.future();
    p.start();
    runKeep(std::move(p));
    return f;
}

QFuture<void> StudioViewModel::discardPerformance() {
    QPromise<void> p;
    QFuture<void> f = p.future();
    p.start();
    runDiscard(std::move(p));
    return f;
}

// Owns the promise by value, as the caller returns long before the engine answers.
MainTask StudioViewModel::runKeep(QPromise<void> promise) {
    const std::string mock =
        "This build is running on the mock engine, so there is nothing to keep.";
    engine_client::AsyncStudioEngine* worker = performanceWorker();
    // What the project held before the keep, to tell the clip it adds.
    const std::set<Uuid> before = midi_clip_ids(snapshot_);
    std::optional<engine_client::StudioKeepOutcome> outcome;
    if (worker) outcome = co_await worker->run(keep_on);
    if (!outcome) {
        detail::toast(mock, ToastStyle::Warning, 3);
        promise.finish();
        co_return;
    }
    if (outcome->noteCount <= 0) {
        detail::toast(kNothingPlayed, ToastStyle::Warning, 3);
        promise.finish();
        co_return;
    }
    co_await adoptFresh();
    // The clip the keep added, not whichever MIDI clip happens to come first.
    std::optional<Uuid> kept = added_midi_clip(snapshot_, before, outcome->startTicks);
    // If no new clip can be found, the choice falls to the clip the piano roll would edit anyway,
    // so the user still lands on notes.
    if (!kept) kept = editableMidiClipID();
    if (kept) {
        // Copies the present selection and replaces only its clips, so a selected region survives
        // the keep.
        StudioSelection sel = selection_;
        sel.clipIDs = {*kept};
        setSelection(std::move(sel));
        setNewlyCreatedMidiClipID(*kept);
    }
    reveal(outcome->startTicks);
    std::string text =
        "Kept " + notes_word(outcome->noteCount) + " at " + barLabel(outcome->startTicks) + ". ";
    if (outcome->snapped) {
        text += "The transport had run a long way past your music, so this went after the ";
        text += "last thing in the project instead. " + studio_undo_key_text() + " takes it back.";
        detail::toast(text, ToastStyle::Success, 5);
    } else {
        text += studio_undo_key_text() + " takes it back.";
        detail::toast(text, ToastStyle::Success, 3);
    }
    promise.finish();
}

MainTask StudioViewModel::runDiscard(QPromise<void> promise) {
    const std::string mock =
        "This build is running on the mock engine, so there is nothing to throw away.";
    engine_client::AsyncStudioEngine* worker = performanceWorker();
    std::optional<int> count;
    if (worker) count = co_await worker->run(discard_on);
    // No count means no real engine to ask, while a count of zero means the engine had no notes to
    // discard; each gets its own message.
    if (!count) {
        detail::toast(mock, ToastStyle::Warning, 3);
        promise.finish();
        co_return;
    }
    co_await adoptFresh();
    if (*count < 1) {
        detail::toast(kNothingPlayed, ToastStyle::Warning, 3);
    } else {
        detail::toast("Threw away " + notes_word(*count) + ". Nothing in your project " +
                  "changed, so there is nothing to undo — just play again.",
              ToastStyle::Success, 5);
    }
    promise.finish();
}

// ---- published state ----

#define VELKOR_RECORD_SETTER(Type, Name, member, signal) \
    void StudioViewModel::set##Name(Type v) {            \
        if (v == member) return;                         \
        member = std::move(v);                           \
        emit signal();                                   \
    }
// Each setter returns early on an equal value, so no signal goes out without a change: the first
// beat of a count-in repeats the number just set and stays silent. The member is assigned before
// the signal, so listeners read the new value.
VELKOR_RECORD_SETTER(std::optional<std::string>, SelectedInputDevice, selectedInputDevice_,
                     selectedInputDeviceChanged)
VELKOR_RECORD_SETTER(int, CountInBeats, countInBeats_, countInBeatsChanged)
VELKOR_RECORD_SETTER(int, CountInRemaining, countInRemaining_, countInRemainingChanged)
VELKOR_RECORD_SETTER(bool, LoopRecord, loopRecord_, loopRecordChanged)
VELKOR_RECORD_SETTER(int, LoopPass, loopPass_, loopPassChanged)
VELKOR_RECORD_SETTER(std::optional<std::string>, MicrophoneAccessMessage, microphoneAccessMessage_,
                     microphoneAccessMessageChanged)
VELKOR_RECORD_SETTER(std::optional<Uuid>, InstrumentPanelTrackID, instrumentPanelTrackID_,
                     instrumentPanelTrackIDChanged)
VELKOR_RECORD_SETTER(std::optional<Uuid>, NewlyCreatedMidiClipID, newlyCreatedMidiClipID_,
                     newlyCreatedMidiClipIDChanged)
#undef VELKOR_RECORD_SETTER

}  // namespace velkor::studio
