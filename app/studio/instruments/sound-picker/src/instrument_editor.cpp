/*
 * Turns the first instrument of one track into texts, lists and sliders for QML, and turns clicks,
 * drags and drops back into calls on the view model. Data runs one way: a snapshot change calls
 * the sheet's refresh, which hands the device to the synth editor or the pad grid through show,
 * and the signals make the view read again. Edits go to the model and leave the local device copy
 * alone, so the screen follows with a later snapshot. Picking a sound turns a nested event loop,
 * so state read before a question may be stale or gone after it.
 */
#include "velkor/studio/instruments/sound_picker/instrument_editor.hpp"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "velkor/studio/instruments/instrument_tone.hpp"
#include "velkor/studio/kit/param_unit.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString undo_text() {
    return qs(studio_undo_key_text());
}

// "3800 Hz": the fraction dropped, not rounded.
QString editor_hertz(double v) {
    return QString::number(static_cast<qint64>(std::trunc(v))) + QStringLiteral(" Hz");
}

// Without a unit the text has two decimals; with one it has three and the unit, so 0.25 with the
// unit "s" reads "0.250 s". The unit string is captured by value because the slider keeps the
// formatter long after this call.
StudioValueFormat stage_format(const std::string& unit) {
    if (unit.empty()) return [](double v) { return QString::asprintf("%.2f", v); };
    const QString u = qs(unit);
    return [u](double v) { return QString::asprintf("%.3f ", v) + u; };
}

// Null both without a model and before a snapshot is there, so callers need one test. The pointer
// leads into the model's own data and is meant for immediate use, not for storing.
const StudioProjectSnapshot* snapshot_of(const StudioViewModel* m) {
    return m && m->snapshot() ? &*m->snapshot() : nullptr;
}

std::optional<std::string> sound_name(const StudioViewModel* m, const std::string& sourceID) {
    const auto* s = snapshot_of(m);
    if (!s) return std::nullopt;
    return s->sourceName(sourceID);
}

}  // namespace

// The range test has to come before the narrowing cast: 256 would wrap to 0 as a uint8_t and get
// the name of a real key.
QString studio_key_name(int key) {
    if (key < 0 || key > 127) return QStringLiteral("—");
    return qs(StudioPitchName::label(static_cast<uint8_t>(key)));
}

// ---- synth tone editor ----

StudioSynthToneEditor::StudioSynthToneEditor(QObject* parent) : QObject(parent) {
    // The defaults give the sliders a value before the first show. The lookups use at, which
    // throws for a missing key, so the table must hold "cutoff" and the id of each envelope stage.
    const auto& d = StudioInstrumentTone::dspDefaults();
    brightness_ =
        new StudioParamSlider(QStringLiteral("cutoff"), QStringLiteral("Brightness"), 200, 16000,
                              QStringLiteral("instrument.tone.cutoff"), QStringLiteral("hertz"),
                              editor_hertz, d.at("cutoff"), this);
    // The callback captures the editor, not a track or device. send reads those when the commit
    // happens, so show can move the editor to another synth without rewiring the sliders.
    brightness_->onCommit = [this](double v) { send("cutoff", v); };
    for (const auto& stage : StudioInstrumentTone::envelope()) {
        const QString unit =
            qs(std::string(studio::kit::StudioParamUnit::forSpecUnit(qs(stage.unit)).rawValue()));
        auto* s =
            new StudioParamSlider(qs(stage.id), qs(stage.label), stage.range.lower,
                                  stage.range.upper, QStringLiteral("instrument.tone.envelope"),
                                  unit, stage_format(stage.unit), d.at(stage.id), this);
        // A copy for the lambda to own, since the callback runs long after this pass of the loop
        // has ended.
        const std::string key = stage.id;
        s->onCommit = [this, key](double v) { send(key, v); };
        envelope_.push_back(s);
    }
}

void StudioSynthToneEditor::show(StudioViewModel* model, const engine_client::Uuid& trackID,
                                 const engine_client::StudioDeviceSnapshot& device) {
    model_ = model;
    trackID_ = trackID;
    // Must be stored before the sliders are fed, because current reads device_; otherwise they
    // would take the previous synth's values. The signal comes last so that bindings find
    // everything updated.
    device_ = device;
    brightness_->setValue(current("cutoff"));
    for (auto* s : envelope_)
        s->setValue(current(s->key().toStdString()));
    emit changed();
}

// The list carries pointers to the same slider objects for the editor's whole life. That is why
// the property can be constant while the values inside it move.
QVariantList StudioSynthToneEditor::envelopeSliders() const {
    QVariantList out;
    for (auto* s : envelope_)
        out.push_back(QVariant::fromValue(s));
    return out;
}

QString StudioSynthToneEditor::intro() {
    return QStringLiteral(
        "A Synth makes its own sound rather than playing a recording, so this is where you "
        "choose what that sound is. Every one of these is a starting point — pick one, play a "
        "key, and change it below if you want to.");
}

QString StudioSynthToneEditor::disclaimer() {
    return QStringLiteral(
        "None of these is a recording of a real instrument — this app has no instrument "
        "recordings. They are sounds built from scratch that imitate one.");
}

// Unlike the constructor's lookups this one never throws for an unknown key: a key in neither the
// device's params nor the defaults gives 0.
double StudioSynthToneEditor::current(const std::string& key) const {
    if (auto it = device_.params.find(key); it != device_.params.end()) return it->second;
    const auto& d = StudioInstrumentTone::dspDefaults();
    if (auto it = d.find(key); it != d.end()) return it->second;
    return 0;
}

QVariantList StudioSynthToneEditor::presets() const {
    // The current card is worked out from the device's params on each call, not remembered from
    // applyPreset. When no preset matches, no card is marked.
    const auto playing = StudioInstrumentTone::current(device_.params);
    QVariantList out;
    for (const auto& p : StudioInstrumentTone::presets()) {
        const bool current = playing && playing->id == p.id;
        out.push_back(QVariantMap{
            {"id", qs(p.id)},
            {"name", qs(p.name)},
            {"blurb", qs(p.blurb)},
            {"current", current},
            {"accessibleValue", current ? QStringLiteral("playing") : QString()},
            {"teaching", qs(p.blurb) +
                             QStringLiteral(" One click changes the whole sound of this "
                                            "instrument, and one ") +
                             undo_text() + QStringLiteral(" puts the old one back.")},
        });
    }
    return out;
}

QString StudioSynthToneEditor::status() const {
    if (const auto p = StudioInstrumentTone::current(device_.params))
        return QStringLiteral("Playing: ") + qs(p->name) + u'.';
    return QStringLiteral(
        "A soft, round tone — a triangle wave with a gentle fade. It is what a new instrument "
        "starts on. Pick one of the sounds above to change it.");
}

QVariantList StudioSynthToneEditor::waveforms() const {
    // Halves away from zero: 2.5 is the fourth wave, not the third.
    const double shape = std::round(current("waveform"));
    QVariantList out;
    for (const auto& w : StudioInstrumentTone::waveforms()) {
        // The exact comparison relies on the rounding above: a stored 2.5 becomes 3 and selects
        // the entry whose value is 3. A number that no entry has leaves all chips unselected.
        const bool selected = shape == w.value;
        out.push_back(QVariantMap{
            {"value", w.value},
            {"name", qs(w.name)},
            {"blurb", qs(w.blurb)},
            {"selected", selected},
            {"accessibleValue", selected ? QStringLiteral("in use") : QString()},
        });
    }
    return out;
}

void StudioSynthToneEditor::setShowsRawControls(bool v) {
    // Setting the same value again stays silent. refresh and the sheet's setter can therefore call
    // this freely without making the view read again for nothing.
    if (v == showsRawControls_) return;
    showsRawControls_ = v;
    emit rawControlsChanged();
}

QString StudioSynthToneEditor::disclosureSymbol() const {
    return showsRawControls_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QString StudioSynthToneEditor::disclosureLabel() const {
    return showsRawControls_ ? QStringLiteral("Hide the individual controls")
                             : QStringLiteral("Show the individual controls");
}

void StudioSynthToneEditor::applyPreset(int index) {
    const auto& all = StudioInstrumentTone::presets();
    // The index is a card's place in presets(), which walks this same table. It comes from the
    // view, so it is checked before the cast to an unsigned index.
    if (!model_ || index < 0 || index >= static_cast<int>(all.size())) return;
    model_->applyInstrumentPreset(trackID_, device_.id, all[static_cast<size_t>(index)]);
}

void StudioSynthToneEditor::chooseWaveform(double value) {
    send("waveform", value);
}

void StudioSynthToneEditor::send(const std::string& key, double value) {
    // The model is null before the first show and again once the view model is destroyed; the edit
    // is then dropped. device_ is not changed here, so a chosen waveform shows as selected only
    // when show brings a snapshot that holds it.
    if (!model_) return;
    model_->setInstrumentParam(trackID_, device_.id, key, value);
}

// ---- drum pad grid ----

StudioDrumPadGrid::StudioDrumPadGrid(StudioSoundPicker* picker, QObject* parent)
    : QObject(parent), picker_(picker) {}

void StudioDrumPadGrid::show(StudioViewModel* model, const engine_client::Uuid& trackID,
                             const engine_client::StudioDeviceSnapshot& device) {
    model_ = model;
    trackID_ = trackID;
    device_ = device;
    emit changed();
}

// Zones of any width count, not just single-key pads. The base moves with the zones: with zones on
// 36 and 40 it is 36, with only the one on 40 it is 40, and the same pad index then stands for
// another key.
int StudioDrumPadGrid::baseKey() const {
    if (device_.zones.empty()) return 36;
    int lowest = device_.zones.front().loPitch;
    for (const auto& z : device_.zones)
        lowest = std::min(lowest, z.loPitch);
    return lowest;
}

std::vector<int> StudioDrumPadGrid::padKeys() const {
    // As on a hardware pad controller: the lowest key at the bottom left.
    const std::vector<int> keys = StudioDrumRack::keys(baseKey());
    std::vector<int> out;
    // With the keys 36 to 51 the order is 48 to 51, 44 to 47, 40 to 43, then 36 to 39. The
    // indexing is unchecked, so the key list must have at least sixteen entries.
    for (size_t row : {12u, 8u, 4u, 0u})
        for (size_t i = 0; i < 4; ++i)
            out.push_back(keys[row + i]);
    return out;
}

// A wider zone is not a pad: one over 36 to 40 sets the base key to 36, yet the pad for 36 reads
// as empty. The zone is returned as a copy, so it outlives a change of device_.
std::optional<engine_client::StudioZoneSnapshot> StudioDrumPadGrid::zone(int key) const {
    for (const auto& z : device_.zones)
        if (z.loPitch == key && z.hiPitch == key) return z;
    return std::nullopt;
}

QString StudioDrumPadGrid::explanation() const {
    return QStringLiteral("Sixteen pads, one key each, starting at ") + studio_key_name(baseKey()) +
           QStringLiteral(
               ". Press that key on a keyboard — or draw the note in the piano roll — and the "
               "pad's sound plays once, from the top.");
}

QString StudioDrumPadGrid::dropHint() {
    return QStringLiteral("Drop an audio file straight onto a pad, or click one to pick a file.");
}

QVariantList StudioDrumPadGrid::pads() const {
    QVariantList out;
    for (int key : padKeys()) {
        const auto z = zone(key);
        const QString pitch = studio_key_name(key);
        QString name = QStringLiteral("empty");
        // A pad has three states. Without a zone it is "empty"; with a zone whose source has no
        // name in the snapshot it says so but still counts as loaded, so it can be replaced or
        // cleared.
        if (z) {
            const auto file = sound_name(model_, z->sourceID);
            name = file ? qs(*file) : QStringLiteral("sound not found");
        }
        out.push_back(QVariantMap{
            {"key", key},
            {"pitchName", pitch},
            {"loaded", z.has_value()},
            {"name", name},
            {"helpID",
             z ? QStringLiteral("instrument.pad.loaded") : QStringLiteral("instrument.pad.empty")},
            {"accessibleLabel", QStringLiteral("Pad ") + pitch},
            {"accessibleValue", name},
            {"hint", z ? QStringLiteral("Pick a different sound for this key")
                       : QStringLiteral("Pick a sound for this key")},
            {"clearLabel", z ? QStringLiteral("Clear ") + pitch : QString()},
        });
    }
    return out;
}

// Translates a pad index from the view with the same order pads() lists. An index outside the grid
// gives nothing, and the callers then do nothing.
std::optional<int> StudioDrumPadGrid::keyAt(int index) const {
    const auto keys = padKeys();
    if (index < 0 || index >= static_cast<int>(keys.size())) return std::nullopt;
    return keys[static_cast<size_t>(index)];
}

void StudioDrumPadGrid::pickSound(int index) {
    // The index becomes a key before the question is asked. The pad order follows the lowest zone,
    // so a snapshot that arrives while the panel is open could make the same index mean another
    // key.
    const auto key = keyAt(index);
    if (!key || !model_ || !picker_) return;
    // pickOne turns the event loop, and this grid may be destroyed inside it. The guard has to be
    // tested before any member is touched afterwards, model_ included.
    QPointer<StudioDrumPadGrid> self = this;
    const auto path =
        picker_->pickOne(QStringLiteral("Pick the sound for ") + studio_key_name(*key) + u'.');
    // The sheet may have closed, or the rack changed, while the panel was open.
    if (!self || !path || !model_) return;
    // Looked up after the question so that the id passed on belongs to a zone the rack holds now.
    // An empty pad passes no id.
    const auto z = zone(*key);
    model_->loadDrumPad(trackID_, device_.id, *key, path->string(),
                        z ? std::optional(z->id) : std::nullopt);
}

void StudioDrumPadGrid::dropFiles(int index, const QList<QUrl>& urls) {
    const auto key = keyAt(index);
    if (!key || !model_ || urls.isEmpty()) return;
    // Only the first item; a web address, a folder or a file of no audio
    // type is passed over without a word.
    const QUrl& first = urls.front();
    if (!first.isLocalFile()) return;
    const QString path = first.toLocalFile();
    // isFile is false for a folder and for a path that does not exist. It comes before the name
    // test because a folder can also be called something like "Hits.wav".
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    if (!StudioSoundPicker::isAudioFile(path.toStdString())) return;
    const auto z = zone(*key);
    model_->loadDrumPad(trackID_, device_.id, *key, path.toStdString(),
                        z ? std::optional(z->id) : std::nullopt);
}

void StudioDrumPadGrid::clearPad(int index) {
    const auto key = keyAt(index);
    if (!key || !model_) return;
    // An empty pad is left alone. So is a key covered only by a wider zone, because zone matches
    // single-key zones only.
    if (const auto z = zone(*key)) model_->clearDrumPad(trackID_, device_.id, *z);
}

void StudioDrumPadGrid::loadKit() {
    if (!model_ || !picker_) return;
    QPointer<StudioDrumPadGrid> self = this;
    // The question turns the event loop, hence the guard above. Cancelling and choosing a folder
    // without audio files both come back as an empty list, and in both cases the present rack
    // stays as it is.
    const auto files = picker_->pickFolder(QStringLiteral("Pick a folder of drum one-shots."));
    if (!self || files.empty() || !model_) return;
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& f : files)
        paths.push_back(f.string());
    // The zones the rack holds now, after the panel: every one makes way.
    model_->loadDrumRack(trackID_, paths, device_.id, device_.zones);
}

// ---- the sheet ----

StudioInstrumentSheet::StudioInstrumentSheet(QObject* parent)
    : QObject(parent),
      picker_(new StudioSoundPicker(this)),
      synth_(new StudioSynthToneEditor(this)),
      pads_(new StudioDrumPadGrid(picker_, this)) {}

QObject* StudioInstrumentSheet::modelObject() const {
    return model_.data();
}

void StudioInstrumentSheet::setModelObject(QObject* m) {
    // The cast gives null for an object of another type, so assigning one clears the model in the
    // same way as assigning null.
    setModel(qobject_cast<StudioViewModel*>(m));
}

void StudioInstrumentSheet::setModel(StudioViewModel* m) {
    if (m == model_) return;
    // The old model's connection goes first; otherwise its snapshots would still refresh a sheet
    // that reads from the new one. Disconnecting the empty handle of a fresh sheet does no harm.
    QObject::disconnect(snapshotWatch_);
    model_ = m;
    if (m)
        snapshotWatch_ =
            connect(m, &StudioViewModel::snapshotChanged, this, &StudioInstrumentSheet::refresh);
    emit modelChanged();
    refresh();
}

void StudioInstrumentSheet::setTrackID(const QString& id) {
    if (id == trackIDText_) return;
    trackIDText_ = id;
    // The text is kept as given and the parsed id beside it. When there is no parsed id, track
    // returns null and the body becomes "none".
    trackID_ = engine_client::Uuid::parse(id.toStdString());
    emit trackIDChanged();
    refresh();
}

void StudioInstrumentSheet::setInitiallyShowsRawControls(bool v) {
    if (v == initiallyRaw_) return;
    initiallyRaw_ = v;
    // An input of the sheet's creation: the synth's controls start this way.
    synth_->setShowsRawControls(v);
    emit changed();
}

const engine_client::StudioTrackSnapshot* StudioInstrumentSheet::track() const {
    const auto* s = snapshot_of(model_);
    // The track is searched for on each call, so a deleted track is noticed at once. The result
    // points into the snapshot: copy what is needed before anything that turns the event loop, as
    // replaceZoneSound does.
    if (!s || !trackID_) return nullptr;
    for (const auto& t : s->tracks)
        if (t.id == *trackID_) return &t;
    return nullptr;
}

const engine_client::StudioDeviceSnapshot* StudioInstrumentSheet::device() const {
    const auto* t = track();
    // Only the first device is looked at. A track whose first device is of a kind without an
    // editor shows as "other", whatever follows it.
    if (!t || t->devices.empty()) return nullptr;
    return &t->devices.front();
}

QString StudioInstrumentSheet::body() const {
    const auto* d = device();
    if (!d) return QStringLiteral("none");
    if (d->kind == "sampler") return QStringLiteral("sampler");
    if (d->kind == "drum") return QStringLiteral("drum");
    if (d->kind == "synth") return QStringLiteral("synth");
    return QStringLiteral("other");
}

QString StudioInstrumentSheet::kindLabel() const {
    const auto* d = device();
    return (d ? qs(d->instrumentLabel()) : QStringLiteral("Instrument")).toUpper();
}

QString StudioInstrumentSheet::trackName() const {
    const auto* t = track();
    return t ? qs(t->name) : QStringLiteral("Track");
}

QString StudioInstrumentSheet::accessibleName() const {
    const auto* t = track();
    return QStringLiteral("Instrument for ") + (t ? qs(t->name) : QStringLiteral("this track"));
}

double StudioInstrumentSheet::panelHeight() const {
    const QString b = body();
    if (b == QStringLiteral("drum")) return 520;
    if (b == QStringLiteral("synth")) return 600;
    // Shared by the sampler, an instrument with nothing to change and no instrument at all.
    return 340;
}

QString StudioInstrumentSheet::bodyText() const {
    const QString b = body();
    if (b == QStringLiteral("other"))
        return QStringLiteral("There is nothing to change on this instrument.");
    if (b == QStringLiteral("none"))
        return QStringLiteral("This track has no instrument any more.");
    return {};
}

QString StudioInstrumentSheet::footer() {
    return QStringLiteral("Every change here is one step. ") + undo_text() +
           QStringLiteral(" takes it back.");
}

QString StudioInstrumentSheet::samplerIntro() {
    return QStringLiteral(
        "This instrument plays a recording. Which key you press decides how fast it plays back, "
        "which is what makes it a pitched instrument rather than a sound effect.");
}

QVariantList StudioInstrumentSheet::zones() const {
    QVariantList out;
    const auto* d = device();
    // Drum racks have zones too, but those belong to the pad grid, so the card list stays empty
    // for them.
    if (!d || d->kind != "sampler") return out;
    for (const auto& z : d->zones) {
        const auto file = sound_name(model_, z.sourceID);
        // Only the exact span 0 to 127 counts as the whole keyboard; 1 to 127 is spelled out with
        // its two key names.
        const QString range = z.loPitch == 0 && z.hiPitch == 127
                                  ? QStringLiteral("Answers every key on the keyboard.")
                                  : QStringLiteral("Answers ") + studio_key_name(z.loPitch) +
                                        QStringLiteral(" to ") + studio_key_name(z.hiPitch) + u'.';
        out.push_back(QVariantMap{
            {"id", qs(z.id)},
            {"soundName", file ? qs(*file) : QStringLiteral("Sound not found")},
            {"soundFound", file.has_value()},
            {"rangeText", range},
            {"rootName", studio_key_name(z.rootPitch)},
            {"rootPitch", z.rootPitch},
        });
    }
    return out;
}

QString StudioInstrumentSheet::zoneCountLine() const {
    const auto* d = device();
    // The line explains what happens when several zones meet, so it stays empty for a single zone
    // or none.
    if (!d || d->kind != "sampler" || d->zones.size() < 2) return {};
    return QString::number(d->zones.size()) +
           QStringLiteral(
               " sounds are mapped across the keyboard. The lowest zone covering a key "
               "is the one you hear.");
}

void StudioInstrumentSheet::replaceZoneSound(int index) {
    const auto* d = device();
    if (!d || index < 0 || index >= static_cast<int>(d->zones.size())) return;
    // The dereference holds because device() finds nothing without a track id. Track, device id
    // and zone are copied since d points into a snapshot that may be replaced while the question
    // is open; the answer then still goes to the zone that was clicked, even if the sheet has
    // moved to another track.
    const engine_client::Uuid track = *trackID_;
    const std::string deviceID = d->id;
    const engine_client::StudioZoneSnapshot zone = d->zones[static_cast<size_t>(index)];
    QPointer<StudioInstrumentSheet> self = this;
    const auto path =
        picker_->pickOne(QStringLiteral("Pick the recording this instrument should play."));
    if (!self || !path || !model_) return;
    model_->replaceSamplerSound(track, deviceID, zone, path->string());
}

void StudioInstrumentSheet::stepRootKey(int index, int direction) {
    const auto* d = device();
    if (!model_ || !d || index < 0 || index >= static_cast<int>(d->zones.size())) return;
    const auto& zone = d->zones[static_cast<size_t>(index)];
    // The stepper runs over 0...127: nothing past its ends, and a root off
    // the keyboard steps back onto it.
    const int step = direction > 0 ? 1 : -1;
    if ((step > 0 && zone.rootPitch >= 127) || (step < 0 && zone.rootPitch <= 0)) return;
    // The clamp matters for a root that starts off the keyboard: -5 stepped up gives -4 and lands
    // on 0, and 130 stepped down gives 129 and lands on 127.
    const int to = std::clamp(zone.rootPitch + step, 0, 127);
    model_->setZoneRootPitch(*trackID_, d->id, zone, to);
}

void StudioInstrumentSheet::refresh() {
    const auto* d = device();
    const std::string kind = d ? d->kind : std::string();
    const bool synthNow = d && kind == "synth";
    // Taken from the previous refresh, so it must be read before the two shown fields are
    // overwritten below. Comparing the two keeps later snapshots of a synth from undoing the
    // user's own toggle; going straight from one synth to another also leaves the disclosure as it
    // is.
    const bool synthBefore = shownDevice_ && shownKind_ == "synth";
    // Each time the sheet comes to show a synth, its controls start as asked.
    if (synthNow && !synthBefore) synth_->setShowsRawControls(initiallyRaw_);
    shownDevice_ = d != nullptr;
    shownKind_ = kind;
    // Only the editor for the present kind is fed; the other keeps the last device it was shown.
    if (d && trackID_) {
        if (kind == "synth") synth_->show(model_, *trackID_, *d);
        if (kind == "drum") pads_->show(model_, *trackID_, *d);
    }
    // Sent last, so the view reads the sheet's properties after the matching editor has its new
    // device.
    emit changed();
}

}  // namespace velkor::studio
