/*
 * Keeps the MIDI pane's view of the engine current and turns the pane's actions into engine
 * commands. While active, a polling coroutine reads a snapshot about twice a second, and store()
 * passes changes on to the three list models and to midiChanged. Commands run as separate tasks,
 * and each one sent is followed by a fresh snapshot through the same store(). The pane's rows
 * therefore change when a snapshot says so, not when a button is pressed. Everything works on the
 * one cached snapshot, midi_.
 */
#include "velkor/settings/midi/midi_settings_presenter.hpp"

#include "velkor/settings/midi/midi_params.hpp"

namespace velkor::settings_midi {

using engine_client::StudioEngineHub;
using engine_client::StudioMidiSnapshot;
using engine_client::StudioProjectSnapshot;

MidiSettingsPresenter::MidiSettingsPresenter(QObject* parent)
    : MidiSettingsPresenter(MidiSettingsSeams{}, parent) {}

MidiSettingsPresenter::MidiSettingsPresenter(MidiSettingsSeams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)) {}

// The polling coroutine uses this object's members after each suspension, so it is cancelled
// before they are destroyed.
MidiSettingsPresenter::~MidiSettingsPresenter() {
    polling_.cancel();
}

// A null seam means the shared hub. An injected hub is held by plain pointer, so it has to outlive
// the presenter; the same goes for the scheduler below.
StudioEngineHub& MidiSettingsPresenter::hub() const {
    return seams_.hub ? *seams_.hub : StudioEngineHub::shared();
}

foundation::Scheduler& MidiSettingsPresenter::scheduler() const {
    return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
}

// The equality check matters beyond saving a signal: a second setActive(true) would otherwise
// start another poll() over the running one.
void MidiSettingsPresenter::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active_)
        polling_ = poll();
    else
        polling_.cancel();
    emit activeChanged();
}

// Runs until polling_ is cancelled; the loop has no exit of its own. An engine already in the hub
// is kept, and one is created only when the hub has none.
foundation::MainTask MidiSettingsPresenter::poll() {
    if (!hub().engine())
        hub().setEngine(seams_.makeEngine ? seams_.makeEngine()
                                          : engine_client::StudioEngineFactory::shared());
    for (;;) {
        std::optional<StudioProjectSnapshot> snapshot;
        // The engine is looked up again on each round, so a replaced one is picked up at the next
        // read. Without an engine the snapshot stays empty, and store() then clears the pane.
        if (auto* engine = hub().engine()) snapshot = co_await engine->snapshot(std::nullopt);
        store(snapshot);
        // The pause starts after the snapshot has been stored, so a slow read delays the next one
        // instead of overlapping it.
        co_await foundation::delay(0.5, scheduler());
    }
}

// Takes results from polling, from commands and from refresh(), in whatever order they finish; the
// last one stored wins. An empty snapshot and a snapshot without MIDI data are treated alike.
void MidiSettingsPresenter::store(const std::optional<StudioProjectSnapshot>& snapshot) {
    // Compared in place: the unchanged read, twice a second, copies nothing.
    static const std::optional<StudioMidiSnapshot> none;
    const std::optional<StudioMidiSnapshot>& midi = snapshot ? snapshot->midi : none;
    if (midi == midi_) return;
    // midi_ and all three lists are updated before midiChanged goes out, so a handler that reads
    // both finds them in step. Handlers of the lists' own row signals can run while later lists
    // still hold the old rows.
    midi_ = midi;
    ports_.apply(midi_ ? midi_->ports : std::vector<engine_client::StudioMidiPort>{});
    maps_.apply(midi_ ? midi_->maps : std::vector<engine_client::StudioMidiMap>{});
    bindings_.apply(midi_ ? midi_->activeBindings
                          : std::vector<engine_client::StudioMidiBinding>{});
    emit midiChanged();
}

QString MidiSettingsPresenter::learnCaptured() const {
    if (!midi_ || !midi_->learn.captured) return {};
    return QString::fromStdString(captureDesc(*midi_->learn.captured));
}

// The text moves on only when a stored snapshot brings a new age; no timer counts here.
QString MidiSettingsPresenter::learnElapsed() const {
    if (!midi_ || !midi_->learn.ageSeconds) return {};
    return QString::fromStdString(elapsedText(*midi_->learn.ageSeconds));
}

QString MidiSettingsPresenter::lastEventSeq() const {
    return hasLastEvent() ? "Seq " + QString::number(midi_->lastEvent->seq) : QString();
}

QString MidiSettingsPresenter::lastEventPort() const {
    return hasLastEvent() ? QString::fromStdString(midi_->lastEvent->port) : QString();
}

QString MidiSettingsPresenter::lastEventKind() const {
    if (!hasLastEvent()) return {};
    return QString::fromStdString(midi_->lastEvent->type) + " ch" +
           QString::number(midi_->lastEvent->channel);
}

// Some events carry no number, pitch bend for one, and then the text is empty even though
// hasLastEvent() is true.
QString MidiSettingsPresenter::lastEventNumber() const {
    if (!hasLastEvent() || !midi_->lastEvent->number) return {};
    return "#" + QString::number(*midi_->lastEvent->number);
}

QString MidiSettingsPresenter::lastEventValue() const {
    return hasLastEvent() ? "val " + QString::number(midi_->lastEvent->value) : QString();
}

void MidiSettingsPresenter::setShowLearnSheet(bool show) {
    if (show == showLearnSheet_) return;
    showLearnSheet_ = show;
    emit showLearnSheetChanged();
}

void MidiSettingsPresenter::setSelectedMapKey(const QString& key) {
    if (key == selectedMapKey_) return;
    selectedMapKey_ = key;
    emit selectedMapKeyChanged();
}

// The pointer leads into the list model's rows, so use it before the next store() can change them.
// It is null for an id that is not listed.
const engine_client::StudioMidiBinding* MidiSettingsPresenter::binding(const QString& id) const {
    for (const auto& b : bindings_.bindings())
        if (b.id == id.toStdString()) return &b;
    return nullptr;
}

void MidiSettingsPresenter::sendCatalog(std::string name, nlohmann::json params) {
    send(std::move(name), std::move(params));
}

// Name and parameters are taken by value because the coroutine's frame has to own them across the
// suspensions.
foundation::MainTask MidiSettingsPresenter::send(std::string name, nlohmann::json params) {
    // Not the polling task: hiding the pane lets a command already asked for run.
    auto* engine = hub().engine();
    if (!engine) co_return;
    co_await engine->send(engine_client::cmd::Catalog{std::move(name), std::move(params)});
    // Reading back right after the command shows its effect without waiting for the next poll, and
    // also when the pane is hidden and polling has stopped.
    store(co_await hub().currentSnapshot());
}

foundation::MainTask MidiSettingsPresenter::refresh() {
    store(co_await hub().currentSnapshot());
}

void MidiSettingsPresenter::setPortRole(const QString& port, const QString& role) {
    for (const auto& p : ports_.ports())
        if (p.name == port.toStdString()) {
            // The picker shows the role as last drawn; choosing it again sends nothing.
            if (p.role == role.toStdString()) return;
            // The row itself is not touched here; the new role appears with a later snapshot. A
            // port name that is not listed sends nothing.
            sendCatalog("midi.port.role.set", {{"port", p.name}, {"role", role.toStdString()}});
            return;
        }
}

// The command carries the whole binding, not just the flag: an enabled binding goes out with its
// label, control and target unchanged and "enabled" false.
void MidiSettingsPresenter::toggleBinding(const QString& bindingId) {
    if (const auto* b = binding(bindingId))
        sendCatalog("midi.binding.set", bindingSetParams(*b, !b->enabled));
}

void MidiSettingsPresenter::clearBinding(const QString& bindingId) {
    if (const auto* b = binding(bindingId))
        sendCatalog("midi.binding.clear", clearParams(*b, midi_));
}

void MidiSettingsPresenter::commitInstruction(const QString& bindingId, const QString& text) {
    const auto* b = binding(bindingId);
    if (!b) return;
    // The edit is made on a copy, so the listed row keeps the old instruction until a snapshot
    // brings the new one.
    engine_client::StudioMidiBinding edited = *b;
    edited.target.instruction = text.toStdString();
    sendCatalog("midi.binding.set", bindingSetParams(edited, b->enabled));
}

// The sheet opens at once, without waiting for the engine to confirm that learning has started.
void MidiSettingsPresenter::startLearn() {
    sendCatalog("midi.learn.start", learnStartParams(midi_));
    setShowLearnSheet(true);
}

void MidiSettingsPresenter::stopLearn() {
    sendCatalog("midi.learn.stop", nlohmann::json::object());
}

// Closes the sheet without sending a stop; that is stopLearn()'s job, which in turn leaves the
// sheet open.
void MidiSettingsPresenter::learnDone() {
    refresh();
    setShowLearnSheet(false);
}

void MidiSettingsPresenter::importMap() {
    chooser_.ask(tr("Import MIDI Map"), {QStringLiteral("JSON files (*.json)")},
                 [this](const std::optional<QString>& file) {
                     // No file means that the dialog was dismissed, and nothing is sent.
                     if (file)
                         sendCatalog("midi.map.import", {{"sourcePath", file->toStdString()}});
                 });
}

void MidiSettingsPresenter::exportMap() {
    if (selectedMapKey_.isEmpty()) return;
    // The key is copied before the dialog opens, so selecting another map meanwhile does not
    // change which one is exported.
    const std::string key = selectedMapKey_.toStdString();
    chooser_.askToSave(
        tr("Export MIDI Map"), {QStringLiteral("JSON files (*.json)")}, selectedMapKey_ + ".json",
        [this, key](const std::optional<QString>& file) {
            if (file)
                sendCatalog("midi.map.export", {{"map", key}, {"outputPath", file->toStdString()}});
        });
}

}  // namespace velkor::settings_midi
