/*
 * Derives the look of the transport bar from the view model and turns presses into calls on it.
 * studioTransportFaces() reads the snapshot and model state into one set of faces, and refresh()
 * stores that set, updates the volume control and emits changed. setModel() connects the model's
 * signals to refresh(), so a press changes the model first and the bar follows from the signal.
 * The two namespaces of spoken values also supply text for the meter and engine faces. Without a
 * model the bar shows default faces and the presses that need one do nothing.
 */
#include "velkor/studio/window/transport_bar.hpp"

#include "velkor/studio/timeline/timeline_math.hpp"

#include <QString>

#include <algorithm>
#include <map>

#include "velkor/studio/window/root_presenter.hpp"
#include "velkor/theme/studio_symbol.hpp"

namespace velkor::studio {

namespace {

// The format must hold exactly one conversion for a double, such as "%.1f"; nothing checks it
// against the argument at run time.
std::string transport_printf(const char* format, double v) {
    return QString::asprintf(format, v).toStdString();
}

StudioControlFace icon_face(std::string symbol, std::string label, std::string help,
                            bool active = false) {
    StudioControlFace f;
    f.symbol = std::move(symbol);
    f.label = std::move(label);
    f.help = std::move(help);
    f.active = active;
    return f;
}

StudioControlFace titled_face(std::string title, std::string label, std::string help) {
    StudioControlFace f;
    f.title = std::move(title);
    f.label = std::move(label);
    f.help = std::move(help);
    return f;
}

}  // namespace

// Readers of the map see only the keys listed here, so a new field of the face needs its own
// entry.
QVariantMap StudioControlFace::toMap() const {
    return {{"symbol", QString::fromStdString(symbol)},
            {"title", QString::fromStdString(title)},
            {"label", QString::fromStdString(label)},
            {"value", QString::fromStdString(value)},
            {"help", QString::fromStdString(help)},
            {"active", active},
            {"enabled", enabled},
            {"dimmed", dimmed}};
}

namespace StudioEngineChip {

std::optional<std::string> clickSegment(const std::optional<StudioProjectSnapshot>& s) {
    if (!s) return std::nullopt;
    // Clicks are reported while the metronome is on, even at zero, and after it is switched off if
    // some were counted. Off with 0 gives nothing, on with 0 gives "0 clicks", off with 12 gives
    // "12 clicks".
    if (!s->transport.metronomeEnabled && s->stats.metronomeClicks <= 0) return std::nullopt;
    return std::to_string(s->stats.metronomeClicks) + " clicks";
}

std::string text(const std::optional<StudioProjectSnapshot>& s) {
    if (!s) return "starting";
    std::string t = s->stats.engineLabel + ", " +
                    transport_printf("%.1f", s->stats.callbackP95Millis) + " ms p95, " +
                    std::to_string(s->stats.underruns) + " underruns";
    if (auto clicks = clickSegment(s)) t += ", " + *clicks;
    return t;
}

std::string spokenValue(const std::optional<StudioProjectSnapshot>& s) {
    if (!s) return "starting";
    std::string t = s->stats.engineLabel + ", " + std::to_string(s->stats.underruns) + " underruns";
    if (auto clicks = clickSegment(s)) t += ", " + *clicks;
    return t;
}

}  // namespace StudioEngineChip

namespace StudioMasterMeter {

std::string spokenValue(const std::optional<StudioProjectSnapshot>& s) {
    if (!s) return "no reading yet";
    const double peak = s->master.meter.peakDB;
    // The test comes before rounding. A peak of -60 is "silent", -59.6 still reads "peak -60
    // decibels", and -12.4 reads "peak -12 decibels".
    if (peak <= -60) return "silent";
    return transport_printf("peak %.0f decibels", peak);
}

}  // namespace StudioMasterMeter

namespace StudioSnapControl {

std::string label(StudioSnapMode m) {
    switch (m) {
        case StudioSnapMode::off:
            return "Off";
        case StudioSnapMode::bar:
            return "Bar";
        case StudioSnapMode::beat:
            return "Beat";
        case StudioSnapMode::division:
            return "1/16";
    }
    // Reached only for a value outside the named modes; Bar is also what snapIndex() assumes
    // without a model.
    return "Bar";
}

std::optional<int64_t> gridTicks(StudioSnapMode m, const engine_client::StudioTimeSignature& ts) {
    return snap_grid_ticks(m, ts);
}

}  // namespace StudioSnapControl

// Each reading from the snapshot is guarded by s, so before the first snapshot the bar shows a
// stopped, unlooped transport with the click off.
StudioTransportFaces studioTransportFaces(const StudioViewModel& model) {
    const auto& s = model.snapshot();
    const bool playing = s && s->transport.isPlaying;
    const bool looping = s && s->transport.loopRegion.has_value();
    const bool recording = s && s->transport.recording;
    const bool clickOn = s && s->transport.metronomeEnabled;
    const bool mayRecord = model.canRecord();
    const int countIn = model.countInRemaining();

    StudioTransportFaces f;
    f.returnToStart = icon_face(theme::studio_symbol("backward.end.fill"), "Return to start",
                                "transport.returnToStart");
    f.rewind = titled_face("Back", "Rewind one bar", "transport.rewind");
    f.playPause =
        playing ? icon_face(theme::studio_symbol("pause.fill"), "Pause", "transport.pause", true)
                : icon_face(theme::studio_symbol("play.fill"), "Play", "transport.play");
    f.forward = titled_face("Fwd", "Forward one bar", "transport.fastForward");
    f.stop = icon_face(theme::studio_symbol("stop.fill"), "Stop", "transport.stop");

    f.record.label = recording ? "Stop recording" : "Record";
    // A running recording counts as allowed even when canRecord() is false, so the button can
    // still stop it.
    f.record.help = mayRecord || recording ? "transport.record" : "transport.record.blocked";
    f.record.active = recording;
    // Recording wins over a count-in, and a count-in over the idle look. With 3 left to count the
    // button shows the title "3"; at 0 it returns to the circle, dimmed if recording is not
    // possible.
    if (recording) {
        f.record.symbol = "square";
    } else if (countIn >= 1) {
        f.record.symbol = "countIn";
        f.record.title = std::to_string(countIn);
    } else {
        f.record.symbol = "circle";
        f.record.dimmed = !mayRecord;
    }
    // The button also stays enabled during a count-in, whatever canRecord() says; pressRecord()
    // relies on this flag.
    f.record.enabled = mayRecord || recording || countIn >= 1;
    f.countInRemaining = countIn;

    f.metronome = clickOn ? icon_face(theme::studio_symbol("metronome"), "Metronome on",
                                      "transport.metronome.on", true)
                          : icon_face(theme::studio_symbol("metronome"), "Metronome off",
                                      "transport.metronome.off");
    f.clickLevel =
        icon_face(theme::studio_symbol("chevron.down"), "Click level", "transport.metronome.level");

    f.loop =
        looping ? icon_face(theme::studio_symbol("repeat"), "Clear loop", "transport.loop.on", true)
                : icon_face(theme::studio_symbol("repeat"), "Loop", "transport.loop.off");
    // The loop text needs a time signature, so a default one stands in until a snapshot exists.
    f.loop.value =
        model.loopDescription(s ? s->timeSignature : engine_client::StudioTimeSignature{})
            .value_or("no loop set");

    f.meter.label = "Master output level";
    f.meter.help = "transport.meters";
    f.meter.value = StudioMasterMeter::spokenValue(s);
    // Tells a real reading apart from the default levels, which stay in place when there is no
    // snapshot.
    f.hasMeterReading = s.has_value();
    if (s) {
        f.peakDB = s->master.meter.peakDB;
        f.rmsDB = s->master.meter.rmsDB;
        f.masterVolumeDB = s->master.volumeDB;
    }

    f.engine.label = "Engine status";
    f.engine.help = "transport.engine";
    f.engine.title = "engine";
    f.engine.value = StudioEngineChip::spokenValue(s);
    f.chipText = StudioEngineChip::text(s);

    f.exportButton =
        icon_face(theme::studio_symbol("square.and.arrow.up"), "Export", "transport.export");
    f.generate = titled_face("Generate", "Generate", "transport.generate");

    f.snap.label = "Snap";
    f.snap.title = "Snap";
    f.snap.help = "transport.snap";
    f.snap.value = StudioSnapControl::label(model.snapMode());
    f.follow = icon_face(theme::studio_symbol("arrow.right.to.line"), "Follow playhead",
                         "transport.follow", model.followPlayhead());
    return f;
}

StudioTransportBarPresenter::StudioTransportBarPresenter(QObject* parent)
    : QObject(parent), volume_(std::make_unique<StudioTransportVolumeControl>()) {
    // The handler looks up model_ when a volume is committed, so it keeps working after setModel()
    // swaps the model and does nothing without one.
    volume_->onCommit = [this](double v) {
        if (model_) model_->setMasterGain(v);
    };
}

StudioTransportBarPresenter::StudioTransportBarPresenter(StudioViewModel* model, QObject* parent)
    : StudioTransportBarPresenter(parent) {
    // The delegated constructor has already made volume_, which setModel() needs because it ends
    // in refresh().
    setModel(model);
}

StudioTransportBarPresenter::~StudioTransportBarPresenter() {
    for (auto& c : connections_)
        disconnect(c);
}

void StudioTransportBarPresenter::setRoot(StudioRootPresenter* r) {
    if (r == root_) return;
    root_ = r;
    setModel(r ? &r->model() : nullptr);
    emit rootChanged();
}

void StudioTransportBarPresenter::setModel(StudioViewModel* model) {
    for (auto& c : connections_)
        disconnect(c);
    connections_.clear();
    model_ = model;
    // The readouts are built on a reference to the model, so they are replaced with it and never
    // outlast the pointer held here.
    readouts_ = model_ ? std::make_unique<StudioReadoutsPresenter>(*model_) : nullptr;
    emit readoutsChanged();
    if (model_) {
        for (auto signal :
             {&StudioViewModel::snapshotChanged, &StudioViewModel::countInRemainingChanged,
              &StudioViewModel::metronomeLevelDBChanged, &StudioViewModel::snapModeChanged,
              &StudioViewModel::followPlayheadChanged, &StudioViewModel::loopDraftChanged})
            connections_.push_back(connect(model_, signal, this, [this] { refresh(); }));
        // Destroyed before us only when the root goes first; forget it then.
        connections_.push_back(connect(model_, &QObject::destroyed, this, [this] {
            model_ = nullptr;
            // The readouts refer to the destroyed model and have to go with it.
            readouts_.reset();
            connections_.clear();
        }));
    }
    refresh();
}

void StudioTransportBarPresenter::refresh() {
    // Faces are rebuilt whole rather than patched, so one handler serves all the connected
    // signals.
    faces_ = model_ ? studioTransportFaces(*model_) : StudioTransportFaces{};
    volume_->setValueDB(faces_.masterVolumeDB);
    emit changed();
}

QVariantList StudioTransportBarPresenter::clickLevels() const {
    QVariantList items;
    const double current = model_ ? model_->metronomeLevelDB() : 0.0;
    for (const auto& level : kStudioClickLevels)
        items.push_back(QVariantMap{{"name", QString::fromLatin1(level.name)},
                                    {"checked", level.levelDB == current}});
    return items;
}

QStringList StudioTransportBarPresenter::snapLabels() const {
    QStringList labels;
    for (auto m : StudioSnapControl::kModes)
        labels.push_back(QString::fromStdString(StudioSnapControl::label(m)));
    return labels;
}

int StudioTransportBarPresenter::snapIndex() const {
    const auto mode = model_ ? model_->snapMode() : StudioSnapMode::bar;
    // The index is the position in kModes, the same order as snapLabels(), so labels and index
    // must keep using one list.
    auto it = std::ranges::find(StudioSnapControl::kModes, mode);
    return static_cast<int>(it - StudioSnapControl::kModes.begin());
}

void StudioTransportBarPresenter::setSnapIndex(int i) {
    // Values outside the list are ignored, including the -1 that a selector may report when
    // nothing is chosen.
    if (!model_ || i < 0 || i >= int(StudioSnapControl::kModes.size())) return;
    model_->setSnapMode(StudioSnapControl::kModes[size_t(i)]);
}

bool StudioTransportBarPresenter::followPlayhead() const {
    // Without a model, following counts as on.
    return model_ ? model_->followPlayhead() : true;
}

void StudioTransportBarPresenter::setFollowPlayhead(bool v) {
    if (model_) model_->setFollowPlayhead(v);
}

void StudioTransportBarPresenter::setGeneratePopover(bool v) {
    // Setting the same value emits nothing, which keeps a two-way binding from looping.
    if (v == generatePopover_) return;
    generatePopover_ = v;
    emit generatePopoverChanged();
}

QString StudioTransportBarPresenter::generateExplanation() {
    return QStringLiteral(
        "Generation wires into the Studio timeline in a later build. Use the Create tab to "
        "generate songs.");
}

QString StudioTransportBarPresenter::generateHint() {
    return QStringLiteral("Generation lands in a later lane of this build");
}

void StudioTransportBarPresenter::pressReturnToStart() {
    if (model_) model_->returnToStart();
}

void StudioTransportBarPresenter::pressRewind() {
    if (model_) model_->nudgePlayhead(-1);
}

void StudioTransportBarPresenter::pressPlayPause() {
    if (!model_) return;
    // Asks the live snapshot, not the cached face. With no snapshot yet the press means play.
    if (model_->snapshot() && model_->snapshot()->transport.isPlaying)
        model_->pause(model_->timelineViewportWidth);
    else
        model_->play();
}

void StudioTransportBarPresenter::pressForward() {
    if (model_) model_->nudgePlayhead(1);
}

void StudioTransportBarPresenter::pressStop() {
    if (model_) model_->stop();
}

void StudioTransportBarPresenter::pressRecord() {
    // Uses the flag from the last refresh(), so the press agrees with what the button shows. The
    // same call serves for starting and stopping.
    if (model_ && faces_.record.enabled) model_->toggleRecord();
}

void StudioTransportBarPresenter::pressMetronome() {
    if (model_) model_->toggleMetronome();
}

void StudioTransportBarPresenter::chooseClickLevel(int index) {
    // The index is a position in the list from clickLevels(), which is built from this table;
    // anything outside it is ignored.
    if (!model_ || index < 0 || index >= int(kStudioClickLevels.size())) return;
    model_->setMetronomeLevelDB(kStudioClickLevels[size_t(index)].levelDB);
}

void StudioTransportBarPresenter::pressLoop() {
    if (model_) model_->toggleLoop();
}

void StudioTransportBarPresenter::pressExport() {
    // Only raises the model's flag. StudioShortcutsPresenter treats the shown sheet as covering
    // the studio and unbinds its keys.
    if (model_) model_->setExportSheetShown(true);
}

void StudioTransportBarPresenter::pressGenerate() {
    // Opens the popover and starts no generation, so it needs no model.
    setGeneratePopover(true);
}

}  // namespace velkor::studio
