/*
 * Derives the record bar's whole display from the view model and sends presses back to it. Two
 * pure functions build the controls and the levels; refresh() compares them with the stored ones
 * and emits only for what differs. A press does not edit the stored controls: it calls the view
 * model, whose signals lead back to refresh(). The scope runs on its own chain of one-shot timers,
 * which needs both a shown bar and a view that has set scopeRunning.
 */
#include "velkor/studio/record_bar/record_bar.hpp"

#include <algorithm>

#include "velkor/studio/record_bar/sound_settings.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/theme/studio_shimmer.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using engine_client::StudioTrackSnapshot;

namespace {

constexpr const char* kMicHint = "Microphone access is required to record or listen";

// The recording track stands in when no track is armed, so the bar stays up during such a take.
// With neither, studio_record_bar_controls() returns its defaults and the bar is hidden.
std::optional<StudioTrackSnapshot> armed_track_of(const StudioViewModel& m) {
    if (auto t = m.firstArmedTrack()) return t;
    return m.recordingTrack();
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QVariantList entries_of(const std::vector<StudioRecordBarMenuEntry>& es) {
    QVariantList out;
    for (const auto& e : es)
        out.append(QVariantMap{{QStringLiteral("title"), q(e.title)},
                               {QStringLiteral("checked"), e.checked}});
    return out;
}

}  // namespace

bool StudioRecordBarControls::has(const std::string& item) const {
    return std::find(items.begin(), items.end(), item) != items.end();
}

std::string studio_punch_text(const StudioViewModel& model, int64_t startTicks, int64_t endTicks) {
    const StudioBarGrid grid = model.barGrid();
    const int64_t first = bar_number(grid, startTicks);
    // The end tick is exclusive: a region from the start of bar 5 to the start of bar 9 reads
    // "PUNCH bars 5-8". The max keeps an empty region on the bar of its start.
    const int64_t last = bar_number(grid, std::max(startTicks, endTicks - 1));
    if (first < last) return "PUNCH bars " + std::to_string(first) + "-" + std::to_string(last);
    return "PUNCH bar " + std::to_string(first);
}

// The strict comparison keeps the earlier clip on a tie: starts of 0, 960 and 960 pick the second
// clip. A track without clips gives nullopt.
std::optional<engine_client::Uuid> studio_build_around_clip(const StudioTrackSnapshot& track) {
    const engine_client::StudioClipSnapshot* best = nullptr;
    for (const auto& c : track.clips)
        if (!best || c.startTicks > best->startTicks) best = &c;
    if (!best) return std::nullopt;
    return best->id;
}

// Works from the view model alone and keeps no state, so equal inputs compare equal in refresh()
// and cause no signal. The snapshot may be absent, so each read of it is guarded and falls back to
// not recording, input closed and no devices.
StudioRecordBarControls studio_record_bar_controls(const StudioViewModel& m) {
    StudioRecordBarControls c;
    const auto armed = armed_track_of(m);
    if (!armed) return c;
    const auto& snap = m.snapshot();
    c.shown = true;
    c.recording = snap && snap->transport.recording;
    const bool inputOpen = snap && snap->transport.inputOpen;
    const bool listening = snap && snap->transport.inputListening;
    c.countInRemaining = std::max(0, m.countInRemaining());
    const bool countingIn = c.countInRemaining >= 1;
    const bool canRecord = m.canRecord();
    const auto armedTracks = m.armedTracks();
    const auto punch = m.punchRegion();
    const auto& mic = m.microphoneAccessMessage();
    const bool meterHasChannels =
        snap && snap->inputMeter && snap->inputMeter->channels.size() >= 2;

    // The push order is the row order, so an item added here must go in at its place on screen.
    auto& items = c.items;
    if (mic) items.push_back("micNotice");
    items.push_back("record");
    items.push_back("armed");
    if (punch) items.push_back("punch");
    if (inputOpen) items.push_back("micOpen");
    for (const char* always : {"device", "channel", "listen", "divider", "meter"})
        items.push_back(always);
    if (meterHasChannels) items.push_back("channelMeters");
    items.push_back("scope");
    items.push_back("capture");
    if (c.recording) items.push_back("timer");
    // The clip id and the "buildAround" item are set together; pressBuildAround() relies on the id
    // being empty whenever the offer is not on screen.
    if (!c.recording && !countingIn) {
        c.buildAroundClip = studio_build_around_clip(*armed);
        if (c.buildAroundClip) items.push_back("buildAround");
    }

    c.topLineOpacity = c.recording ? 0.9 : 0.35;
    if (mic) {
        c.micMessage = *mic;
        c.micHint = kMicHint;
    }

    c.recordShowsStop = c.recording;
    c.recordDiscOpacity = (canRecord || countingIn) ? 1.0 : 0.4;
    // Wider than the disc's test above: a running take must stay stoppable even when canRecord()
    // is false, and in that case the button is enabled while the disc opacity is 0.4.
    c.recordEnabled = canRecord || c.recording || countingIn;
    c.recordHelp = c.recording ? "record.stop" : "record.start";
    c.recordLabel = c.recording ? "Stop recording" : "Record";

    // Kept as text for the comparison of controls; chooseChannel() parses it back into an id.
    c.armedTrackID = armed->id.text();
    c.stateWord = c.recording ? "RECORDING" : countingIn ? "COUNT-IN" : "ARMED";
    c.trackName = armed->name;
    // Counts the armed tracks beyond the named one: three armed give "+2".
    if (armedTracks.size() >= 2) c.othersText = "+" + std::to_string(armedTracks.size() - 1);
    c.armedLabel = std::string(c.recording ? "Recording" : "Armed") + ": " + armed->name;

    if (punch) {
        c.punchText = studio_punch_text(m, punch->startTicks, punch->endTicks);
        c.punchLabel = "Punch region " + c.punchText;
    }
    if (inputOpen) {
        c.micOpenText = c.recording ? "MIC OPEN" : "MIC LISTEN";
        c.micOpenLabel =
            c.recording ? "Microphone open for recording" : "Microphone open for listening";
    }

    const auto& chosen = m.selectedInputDevice();
    c.deviceTitle = chosen ? *chosen : "System Default";
    c.deviceEnabled = !c.recording;
    // This entry must stay at index 0, because chooseDevice() treats 0 as no explicit choice and
    // the snapshot's devices start at 1. If the chosen device is not in the snapshot, its name
    // still shows as the title but no entry is checked.
    c.deviceEntries.push_back({"System Default", !chosen});
    if (snap) {
        c.deviceSeparator = !snap->inputDevices.empty();
        for (const auto& name : snap->inputDevices)
            c.deviceEntries.push_back({name, chosen && *chosen == name});
    }

    // Channels are counted from 0 inside and from 1 on screen, so inputChannel 0 reads "In 1".
    c.channelTitle = "In " + std::to_string(armed->inputChannel + 1);
    c.channelValue = "Input " + std::to_string(armed->inputChannel + 1);
    c.channelEnabled = !c.recording;
    // At least one entry is listed even when the count is 0. An entry's index is its channel
    // number, which chooseChannel() passes on unchanged.
    const int channels = std::max(1, m.inputChannelCount());
    for (int ch = 0; ch < channels; ++ch)
        c.channelEntries.push_back({"Input " + std::to_string(ch + 1), ch == armed->inputChannel});

    // An open input colours the text even when nobody is listening, as in a recording; only
    // listening itself lights the button.
    c.listenTextRole = (listening || inputOpen) ? "bad" : "dim";
    c.listenLit = listening;
    c.listenEnabled = !c.recording;
    c.listenLabel = listening ? "Stop input listen" : "Listen to input";

    // Exactly one chip is selected when countInBeats() is one of the choices; a value such as 3
    // selects none.
    for (int beats : kStudioCountInChoices)
        c.countInChips.push_back(
            {beats, beats == 0 ? "Off" : std::to_string(beats),
             beats == 0 ? "Count-in off" : "Count-in " + std::to_string(beats) + " beats",
             beats == m.countInBeats()});
    c.countInEnabled = !c.recording && !countingIn;
    c.loopOn = m.loopRecord();
    // loopPass() counts from 0 and the title from 1: pass 2 shows "Loop · 3", while pass 0 shows
    // plain "Loop".
    c.loopTitle =
        (c.loopOn && m.loopPass() > 0) ? "Loop \u00B7 " + std::to_string(m.loopPass() + 1) : "Loop";
    c.loopEnabled = m.selection().region.has_value();
    return c;
}

// Without a snapshot or a meter the result is the resting face: fractions at 0, "no signal", no
// channel bars and a timer of "0:00.0".
StudioRecordBarLevels studio_record_bar_levels(const StudioViewModel& m) {
    StudioRecordBarLevels l;
    const auto& snap = m.snapshot();
    std::optional<engine_client::StudioInputMeter> meter;
    if (snap) meter = snap->inputMeter;
    l.meterActive = meter.has_value();
    l.reading = studio_input_level_reading(meter, l.meterActive);
    l.meterSpoken = studio_input_level_spoken(meter, l.meterActive);
    // The same threshold of two channels decides the "channelMeters" item in
    // studio_record_bar_controls(); change both together, or the item and its heights disagree.
    if (meter && meter->channels.size() >= 2)
        for (const auto& ch : meter->channels)
            l.channelHeights.push_back(studio_channel_bar_height(ch.peakDB));
    l.scopeActive = meter.has_value();
    l.scopeLevel = meter ? StudioMeterScale::fraction(meter->peakDB) : 0.0;
    double seconds = 0;
    // The rate test keeps a zero rate out of the division. 72000 frames at 48000 give 1.5 s, shown
    // as "0:01.5".
    if (meter && meter->sampleRate >= 1)
        seconds = double(meter->capturedFrames) / double(meter->sampleRate);
    l.timerText = StudioMeterScale::clock(seconds);
    return l;
}

// ---- the presenter ----

StudioRecordBarPresenter::StudioRecordBarPresenter(QObject* parent) : QObject(parent) {}

StudioRecordBarPresenter::~StudioRecordBarPresenter() {
    stopScopeTicks();
}

// Accepts the view model itself or an object holding it in `viewModel`; that property is read
// once, in this call. Anything else gives a null view model and a hidden bar. modelChanged() comes
// last, when the faces already match the new model.
void StudioRecordBarPresenter::setModel(QObject* model) {
    if (model == modelObject_) return;
    modelObject_ = model;
    auto* vm = qobject_cast<StudioViewModel*>(model);
    if (!vm && model)
        vm = qobject_cast<StudioViewModel*>(model->property("viewModel").value<QObject*>());
    setViewModel(vm);
    emit modelChanged();
}

void StudioRecordBarPresenter::setViewModel(StudioViewModel* vm) {
    // Dropping the old links first keeps the former view model from driving refresh() after the
    // switch.
    for (auto& c : connections_)
        disconnect(c);
    connections_.clear();
    model_ = vm;
    if (vm) {
        // A value read by the two derivation functions stays stale on screen until one of these
        // signals fires, so a new input needs its signal here. The loop deduces a single member
        // pointer type, so the signals in the list must share one signature.
        for (auto signal :
             {&StudioViewModel::snapshotChanged, &StudioViewModel::selectionChanged,
              &StudioViewModel::countInBeatsChanged, &StudioViewModel::countInRemainingChanged,
              &StudioViewModel::loopRecordChanged, &StudioViewModel::loopPassChanged,
              &StudioViewModel::microphoneAccessMessageChanged,
              &StudioViewModel::selectedInputDeviceChanged})
            connections_.push_back(connect(vm, signal, this, &StudioRecordBarPresenter::refresh));
        // destroyed() is sent from the QObject destructor, when the view model's own part is
        // already gone. Clearing the pointer first makes refresh() fall back to the default faces
        // instead of reading it.
        connections_.push_back(connect(vm, &QObject::destroyed, this, [this] {
            model_ = nullptr;
            refresh();
        }));
    }
    refresh();
}

// Safe to call at any time: with no model both faces stay at their defaults, which hides the bar.
void StudioRecordBarPresenter::refresh() {
    StudioRecordBarControls c;
    StudioRecordBarLevels l;
    if (model_) {
        c = studio_record_bar_controls(*model_);
        l = studio_record_bar_levels(*model_);
    }
    // Gathers changes from two places: levels_, and the hold and lamp kept in levelState_, which
    // levels() also publishes.
    bool levelsMoved = false;
    if (!c.shown) {
        // Gone from the window: the meter and the scope start afresh next time.
        const bool had = levelState_.hold() != 0 || levelState_.latched() ||
                         scope_.samples() != StudioScopeHistory().samples();
        levelState_.reset();
        scope_.reset();
        // Only a reset that cleared something is announced, so repeated refreshes of a hidden bar
        // stay quiet.
        if (had) {
            levelsMoved = true;
            emit scopeChanged();
        }
    } else if (levelState_.observe(l.reading)) {
        levelsMoved = true;
    }
    // Compared before the move below, which empties c, and wasShown is read before controls_ is
    // replaced.
    const bool controlsMoved = !(c == controls_);
    const bool wasShown = controls_.shown;
    if (controlsMoved) controls_ = std::move(c);
    if (!(l == levels_)) {
        levels_ = std::move(l);
        levelsMoved = true;
    }
    // Both faces are stored before either signal goes out, so a slot on changed() that reads the
    // levels gets those of the same refresh.
    if (controlsMoved) {
        ++controlsUpdates_;
        emit changed();
    }
    if (levelsMoved) {
        ++levelsUpdates_;
        emit levelsChanged();
    }
    // Ticks start or stop only when visibility flips. A bar that stays shown keeps its running
    // chain, and a bar that appears waits for scopeRunning if the view has not set it yet.
    if (wasShown != controls_.shown) {
        if (controls_.shown && scopeRunning_)
            scheduleScopeTick();
        else if (!controls_.shown)
            stopScopeTicks();
    }
}

QStringList StudioRecordBarPresenter::items() const {
    QStringList out;
    for (const auto& i : controls_.items)
        out << q(i);
    return out;
}

// The keys are what the QML reads, so renaming one here means renaming it there. Texts of absent
// items are still included with their default values; presence is told by `present` alone.
QVariantMap StudioRecordBarPresenter::faces() const {
    const auto& c = controls_;
    QVariantList chips;
    for (const auto& chip : c.countInChips)
        chips.append(QVariantMap{{QStringLiteral("beats"), chip.beats},
                                 {QStringLiteral("title"), q(chip.title)},
                                 {QStringLiteral("label"), q(chip.label)},
                                 {QStringLiteral("selected"), chip.selected}});
    // Turns the ordered list into a lookup by name, so a view can test one item without searching
    // items().
    QVariantMap present;
    for (const auto& i : c.items)
        present.insert(q(i), true);
    return QVariantMap{
        {QStringLiteral("present"), present},
        {QStringLiteral("recording"), c.recording},
        {QStringLiteral("countInRemaining"), c.countInRemaining},
        {QStringLiteral("topLineOpacity"), c.topLineOpacity},
        {QStringLiteral("micMessage"), q(c.micMessage)},
        {QStringLiteral("micHint"), q(c.micHint)},
        {QStringLiteral("record"), QVariantMap{{QStringLiteral("showsStop"), c.recordShowsStop},
                                               {QStringLiteral("discOpacity"), c.recordDiscOpacity},
                                               {QStringLiteral("enabled"), c.recordEnabled},
                                               {QStringLiteral("help"), q(c.recordHelp)},
                                               {QStringLiteral("label"), q(c.recordLabel)}}},
        {QStringLiteral("armed"), QVariantMap{{QStringLiteral("word"), q(c.stateWord)},
                                              {QStringLiteral("name"), q(c.trackName)},
                                              {QStringLiteral("others"), q(c.othersText)},
                                              {QStringLiteral("label"), q(c.armedLabel)}}},
        {QStringLiteral("punch"), QVariantMap{{QStringLiteral("text"), q(c.punchText)},
                                              {QStringLiteral("label"), q(c.punchLabel)}}},
        {QStringLiteral("micOpen"), QVariantMap{{QStringLiteral("text"), q(c.micOpenText)},
                                                {QStringLiteral("label"), q(c.micOpenLabel)}}},
        {QStringLiteral("device"),
         QVariantMap{{QStringLiteral("title"), q(c.deviceTitle)},
                     {QStringLiteral("enabled"), c.deviceEnabled},
                     {QStringLiteral("separator"), c.deviceSeparator},
                     {QStringLiteral("entries"), entries_of(c.deviceEntries)}}},
        {QStringLiteral("channel"),
         QVariantMap{{QStringLiteral("title"), q(c.channelTitle)},
                     {QStringLiteral("value"), q(c.channelValue)},
                     {QStringLiteral("enabled"), c.channelEnabled},
                     {QStringLiteral("entries"), entries_of(c.channelEntries)}}},
        {QStringLiteral("listen"),
         QVariantMap{{QStringLiteral("textColor"), theme::studio_token(c.listenTextRole)},
                     {QStringLiteral("lit"), c.listenLit},
                     {QStringLiteral("enabled"), c.listenEnabled},
                     {QStringLiteral("label"), q(c.listenLabel)}}},
        {QStringLiteral("countIn"), QVariantMap{{QStringLiteral("chips"), chips},
                                                {QStringLiteral("enabled"), c.countInEnabled}}},
        {QStringLiteral("loop"), QVariantMap{{QStringLiteral("title"), q(c.loopTitle)},
                                             {QStringLiteral("on"), c.loopOn},
                                             {QStringLiteral("enabled"), c.loopEnabled}}},
    };
}

// The hold and the lamp come from levelState_, the rest from levels_. The scope's level is left
// out, because the scope item reads its samples from the presenter directly.
QVariantMap StudioRecordBarPresenter::levels() const {
    const auto& l = levels_;
    QVariantList heights;
    for (double h : l.channelHeights)
        heights.append(h);
    return QVariantMap{
        {QStringLiteral("active"), l.meterActive},
        {QStringLiteral("peakFraction"), l.reading.peakFraction},
        {QStringLiteral("rmsFraction"), l.reading.rmsFraction},
        {QStringLiteral("hold"), levelState_.hold()},
        {QStringLiteral("lampLit"), levelState_.lampLit()},
        {QStringLiteral("spoken"), q(l.meterSpoken)},
        {QStringLiteral("channelHeights"), heights},
        {QStringLiteral("timer"), q(l.timerText)},
    };
}

bool StudioRecordBarPresenter::reduceMotion() const {
    return theme::reduce_motion();
}

void StudioRecordBarPresenter::setScopeRunning(bool v) {
    if (v == scopeRunning_) return;
    scopeRunning_ = v;
    // The other half of the condition is handled in refresh(): whichever of the two becomes true
    // last starts the ticks, and either turning false stops them.
    if (v && controls_.shown)
        scheduleScopeTick();
    else
        stopScopeTicks();
    emit scopeRunningChanged();
}

void StudioRecordBarPresenter::scheduleScopeTick() {
    // A nonzero id means a tick is already pending; a second one would make the trace run at
    // double speed.
    if (scopeTimer_) return;
    scopeScheduler_ = &foundation::app_scheduler();
    // The callback may still fire after this object is gone if the cancel was skipped for a
    // replaced scheduler, so it holds a guarded pointer.
    QPointer<StudioRecordBarPresenter> self(this);
    scopeTimer_ = scopeScheduler_->after(StudioInputScope::kTickSeconds, [self] {
        if (self) self->scopeTick();
    });
}

void StudioRecordBarPresenter::stopScopeTicks() {
    if (!scopeTimer_) return;
    // The timer belongs to the scheduler it was set on.
    if (scopeScheduler_ == &foundation::app_scheduler()) scopeScheduler_->cancel(scopeTimer_);
    // Cleared even when the cancel was skipped, so that a later start is not taken for a tick
    // already pending.
    scopeTimer_ = 0;
    scopeScheduler_ = nullptr;
}

void StudioRecordBarPresenter::scopeTick() {
    // This one-shot timer has fired. Without the reset scheduleScopeTick() would see a pending
    // tick and return, and the trace would stop after one step.
    scopeTimer_ = 0;
    if (!scopeRunning_ || !controls_.shown) return;
    // Samples the level stored by the last refresh(), so the trace moves at the tick rate however
    // often readings arrive. A history that is flat at the new sample emits nothing, yet the ticks
    // go on.
    if (scope_.tick(levels_.scopeLevel, levels_.scopeActive)) emit scopeChanged();
    scheduleScopeTick();
}

// ---- presses ----

void StudioRecordBarPresenter::pressRecord() {
    // The enabled state is checked here as well as in the view, since this can be invoked whatever
    // the button shows.
    if (!model_ || !controls_.shown || !controls_.recordEnabled) return;
    model_->toggleRecord();
}

void StudioRecordBarPresenter::chooseDevice(int entry) {
    if (!model_ || !controls_.deviceEnabled) return;
    if (entry == 0) {
        model_->setSelectedInputDevice(std::nullopt);
        return;
    }
    // Positions refer to the list of the last refresh(). Entry 2 is the snapshot's second device,
    // and its title is the device name handed to the view model.
    if (entry < 0 || entry >= int(controls_.deviceEntries.size())) return;
    model_->setSelectedInputDevice(controls_.deviceEntries[size_t(entry)].title);
}

void StudioRecordBarPresenter::chooseChannel(int channel) {
    // The track id is empty while the bar is hidden, so no channel is set without a track to set
    // it on.
    if (!model_ || !controls_.channelEnabled || controls_.armedTrackID.empty()) return;
    if (channel < 0 || channel >= int(controls_.channelEntries.size())) return;
    if (auto id = engine_client::Uuid::parse(controls_.armedTrackID))
        model_->setInputChannel(*id, channel);
}

void StudioRecordBarPresenter::pressListen() {
    if (!model_ || !controls_.shown || !controls_.listenEnabled) return;
    model_->toggleInputListen();
}

void StudioRecordBarPresenter::chooseCountIn(int beats) {
    if (!model_ || !controls_.countInEnabled) return;
    // Only the offered values pass: 2 is forwarded, 3 is dropped.
    if (std::find(std::begin(kStudioCountInChoices), std::end(kStudioCountInChoices), beats) ==
        std::end(kStudioCountInChoices))
        return;
    model_->setCountInBeats(beats);
}

void StudioRecordBarPresenter::toggleLoop() {
    if (!model_ || !controls_.loopEnabled) return;
    model_->setLoopRecord(!model_->loopRecord());
}

void StudioRecordBarPresenter::pressClipLamp() {
    // The lamp's state is outside the view model, so no signal would lead to refresh(); the change
    // is announced here, and only if the lamp was latched.
    if (levelState_.pressLamp()) {
        ++levelsUpdates_;
        emit levelsChanged();
    }
}

void StudioRecordBarPresenter::pressBuildAround() {
    // The id dates from the last refresh() and is empty during a recording, during a count-in or
    // when the track has no clips.
    if (!model_ || !controls_.buildAroundClip) return;
    model_->buildAround(*controls_.buildAroundClip);
}

void StudioRecordBarPresenter::openMicrophoneSettings() {
    open_sound_settings();
}

}  // namespace velkor::studio
