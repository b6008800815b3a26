// The built-in instruments: a Synth put on or taken off a track, named tones
// and single parameters, the instrument sheet, sounds loaded into a Sampler
// or a Drum Rack, single zones and pads, and new instrument, sampler and drum
// rack tracks; and which MIDI clip the piano roll edits.

#include <QGuiApplication>
#include <QKeySequence>

#include <algorithm>
#include <filesystem>

#include "velkor/studio/view_model/studio_view_model.hpp"
#include "view_model_toast.hpp"

namespace velkor::studio {

namespace cmd = engine_client::cmd;
using engine_client::StudioSampleBinding;
using engine_client::StudioSampleBindOutcome;
using engine_client::StudioSampleBindRequest;
using engine_client::StudioZoneSnapshot;
using foundation::MainTask;
using foundation::ToastManager;
using foundation::ToastStyle;

namespace {

// Turns the user's instrument actions into engine requests. Sample work is packed into a bind
// request, while synth work goes out as plain commands. Most public methods check their input and
// prepare their wording first, call markOverridesAwaitNewerRevision, and then start a coroutine
// that awaits the engine. On success the coroutine awaits adoptFresh before it shows its toast, so
// the message comes after the refresh; a refusal ends in a warning toast. A new track with sounds
// takes several engine calls, so addSampleTrack holds the view model's transaction turn around
// them.
constexpr int kRackPads = 16;
// Pads sit on consecutive keys from here, so a full rack of sixteen covers keys 36 to 51, well
// inside the 0 to 127 range.
constexpr int kFirstPadKey = 36;

std::string undo_key() {
    return studio_undo_key_text();
}


// The clamp comes before the cast because a narrowing cast would wrap: -1 would turn into 255.
// Here -1 is labelled as key 0 and 130 as key 127.
std::string key_label(int key) {
    return StudioPitchName::label(static_cast<uint8_t>(std::clamp(key, 0, 127)));
}

// Unlike key_label, a key out of range is shown as a dash instead of being clamped, so a message
// does not name a pad the user did not touch.
std::string pad_name(int key) {
    if (key < 0 || key > 127) return "—";
    return key_label(key);
}

std::string file_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// An empty message counts as no message, so an engine that refuses without giving words still
// produces a readable toast.
std::string message_or(const std::optional<std::string>& m, const std::string& fallback) {
    return m && !m->empty() ? *m : fallback;
}

// Gain and pan stay unset unless the caller has an existing zone to copy them from. A sampler
// sound spans lo 0 to hi 127; a drum pad has root, lo and hi all on one key.
StudioSampleBinding zone_binding(const std::string& path, int root, int lo, int hi,
                                 std::optional<double> gain = std::nullopt,
                                 std::optional<double> pan = std::nullopt) {
    StudioSampleBinding b;
    b.sourcePath = path;
    b.rootPitch = root;
    b.loPitch = lo;
    b.hiPitch = hi;
    b.gainDB = gain;
    b.pan = pan;
    return b;
}

// Files keep their order: paths[0] lands on key 36 and paths[2] on key 38. Files after the
// sixteenth are left out without a word here, so a caller that wants to report them must compare
// the sizes. An empty list gives no pads.
std::vector<StudioSampleBinding> rack_pads(const std::vector<std::string>& paths) {
    std::vector<StudioSampleBinding> out;
    const size_t n = std::min<size_t>(paths.size(), kRackPads);
    for (size_t i = 0; i < n; ++i) {
        const int key = kFirstPadKey + static_cast<int>(i);
        // With root, lo and hi equal, the pad answers to one key only and plays its file at the
        // original speed.
        out.push_back(zone_binding(paths[i], key, key, key));
    }
    return out;
}

// Callers give either a device or a kind, not both. A device ID addresses an instrument that
// exists; a kind without a device leaves it to the engine to find or make one. Removals and
// bindings travel in one request, which is how a sound is swapped in a single step.
StudioSampleBindRequest bind_request(const Uuid& track, std::optional<std::string> device,
                                     std::optional<std::string> kind,
                                     std::vector<std::string> remove,
                                     std::vector<StudioSampleBinding> bindings,
                                     std::string reason) {
    StudioSampleBindRequest r;
    r.trackID = track;
    r.deviceID = std::move(device);
    r.kind = std::move(kind);
    r.removeZoneIDs = std::move(remove);
    r.bindings = std::move(bindings);
    r.reason = std::move(reason);
    return r;
}

// The same id has to be passed for txn.begin and txn.commit, since it is what ties the two ends of
// a span together. The reason key is left out altogether when there is none, rather than sent
// empty.
StudioEngineCommand txn_span(const char* name, const std::string& id,
                             const std::optional<std::string>& reason = std::nullopt) {
    nlohmann::json p{{"txnId", id}};
    if (reason) p["reason"] = *reason;
    return cmd::Catalog{name, std::move(p)};
}

StudioEngineCommand track_add(const Uuid& id, const std::string& name, int index) {
    return cmd::TrackAdd{id.text(), name, index};
}

StudioEngineCommand param_set(const Uuid& track, const std::string& device, const std::string& key,
                              double value) {
    return cmd::Catalog{
        "device.param.set",
        {{"trackId", track.text()}, {"deviceId", device}, {"key", key}, {"value", value}}};
}

}  // namespace

// Lives outside the anonymous namespace because the code that keeps live notes also puts this text
// in its messages.
std::string studio_undo_key_text() {
    // The platform's key bindings need the GUI application; without one
    // (a command-line tool) the text every platform but the Mac uses.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return "Ctrl+Z";
    // NativeText gives the shortcut the way the platform writes it, such as the command symbol on
    // a Mac.
    return QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText).toStdString();
}

// An unknown track and a track with an empty name get the same fallback. It starts with a capital
// because the messages built from it open with the label.
std::string StudioViewModel::trackLabel(const Uuid& trackID) const {
    if (snapshot_)
        for (const auto& t : snapshot_->tracks)
            if (t.id == trackID && !t.name.empty()) return t.name;
    return "That track";
}

// ---- the sample bind ----

MainTask StudioViewModel::bind(StudioSampleBindRequest request, std::string success,
                               std::optional<std::string> successCreating, std::string failure) {
    // The request is moved into the engine call, so nothing after this line may read it; the
    // toasts rely on texts the caller prepared beforehand.
    const StudioSampleBindOutcome outcome = co_await engine_->bindSamples(std::move(request));
    if (!outcome.ok) {
        // Only reported: the next poll brings whatever the engine holds.
        detail::toast(message_or(outcome.message, failure), ToastStyle::Warning, 5);
        co_return;
    }
    // The new state is adopted before the toast, so that by the time the user reads the message
    // the sound it speaks of has been fetched.
    co_await adoptFresh();
    // The longer text is used only when the engine reports that it made an instrument and the
    // caller supplied such a text. Callers that address an existing device pass nullopt and get
    // the plain one.
    detail::toast(outcome.createdDevice && successCreating ? *successCreating : success, ToastStyle::Success,
         5);
}

// Names no device, only the kind "sampler", so the engine may have to create the instrument.
// Whether it did is known only from the outcome, which is why both success texts are built here
// and handed to bind to choose from.
MainTask StudioViewModel::loadSamplerSound(const Uuid& trackID, const std::string& path,
                                           int rootPitch) {
    const std::string file = file_of(path);
    const std::string root = key_label(rootPitch);
    auto request =
        bind_request(trackID, std::nullopt, "sampler", {}, {zone_binding(path, rootPitch, 0, 127)},
                     "Load " + file + " into a sampler");
    std::string success = "Loaded " + file + " across the keyboard. Play any key to hear it — " +
                          root + " plays it at its original speed. " + undo_key() + " undoes it.";
    std::string creating =
        trackLabel(trackID) + " had nothing to play sounds with, so a Sampler — an instrument " +
        "that plays a recording back at whatever key you press — was made on it, " + "with " +
        file + " loaded across the keyboard. Play any key to hear it; " + root +
        " plays it at its original speed. " + undo_key() +
        " takes the instrument and the sound back together.";
    // Must come before bind, which sends the request; the same order is kept by the other callers
    // of bind.
    markOverridesAwaitNewerRevision();
    return bind(std::move(request), std::move(success), std::move(creating),
                "Could not load that sound.");
}

// The old zone is removed and the new one bound in the same request. Root, key range, gain and pan
// are copied from the old zone, so only the file changes and the user's settings survive the swap.
MainTask StudioViewModel::replaceSamplerSound(const Uuid& trackID, const std::string& deviceID,
                                              const StudioZoneSnapshot& zone,
                                              const std::string& path) {
    auto request = bind_request(
        trackID, deviceID, std::nullopt, {zone.id},
        {zone_binding(path, zone.rootPitch, zone.loPitch, zone.hiPitch, zone.gainDB, zone.pan)},
        "Change the sound");
    markOverridesAwaitNewerRevision();
    return bind(std::move(request),
                "Now playing " + file_of(path) + ". " + undo_key() + " puts the old sound back.",
                std::nullopt, "Could not swap that sound.");
}

// The root key is not edited in place: the zone is removed and its file bound again with the new
// root. Moving the root from 60 to 62, for example, sends one removal and one binding with the
// same range, gain and pan. That is why the file's path is needed.
MainTask StudioViewModel::setZoneRootPitch(const Uuid& trackID, const std::string& deviceID,
                                           const StudioZoneSnapshot& zone, int rootPitch) {
    // A key out of range or equal to the present root ends here with an empty task, so no request
    // is sent and no toast appears.
    if (rootPitch < 0 || rootPitch > 127 || rootPitch == zone.rootPitch) return {};
    std::string file;
    if (snapshot_)
        if (auto it = snapshot_->loadedSources.find(zone.sourceID);
            it != snapshot_->loadedSources.end())
            file = it->second;
    // Without a path there is nothing to bind again, and sending the removal alone would lose the
    // sound. The user is told and the zone stays untouched.
    if (file.empty()) {
        detail::toast("This sound's file is not loaded, so its root key cannot be changed here.",
             ToastStyle::Warning, 5);
        return {};
    }
    auto request = bind_request(
        trackID, deviceID, std::nullopt, {zone.id},
        {zone_binding(file, rootPitch, zone.loPitch, zone.hiPitch, zone.gainDB, zone.pan)},
        "Set the root key");
    markOverridesAwaitNewerRevision();
    return bind(std::move(request),
                "This sound now plays at its original speed on " + key_label(rootPitch) + ". " +
                    undo_key() + " undoes it.",
                std::nullopt, "Could not change the root key.");
}

// Given a device, the rack is refilled and the IDs in zones are removed; given none, the kind
// "drum" is sent instead. As in loadSamplerSound, both success texts are ready before the engine
// answers.
MainTask StudioViewModel::loadDrumRack(const Uuid& trackID, const std::vector<std::string>& paths,
                                       const std::optional<std::string>& deviceID,
                                       const std::vector<StudioZoneSnapshot>& zones) {
    std::vector<StudioSampleBinding> pads = rack_pads(paths);
    // Counts the pads actually made, not the files offered, so the message matches what is bound.
    const size_t n = pads.size();
    const std::string count = std::to_string(n) + " " + (n == 1 ? "pad" : "pads");
    std::string success = "Built a drum rack with " + count + ", starting at " +
                          key_label(kFirstPadKey) + ". " + undo_key() + " undoes the whole thing.";
    std::string creating = trackLabel(trackID) + " had nothing to play sounds with, so a Drum " +
                           "Rack — an " + "instrument that puts one sound on each key — was " +
                           "made on it, with " + count + " starting at " + key_label(kFirstPadKey) +
                           ". " + undo_key() + " takes the instrument and every pad back together.";
    // With 20 files, 16 become pads and the user reads that 4 files did not fit. The sentence is
    // added to both texts because it is not yet known which one will be shown.
    if (paths.size() > n) {
        const size_t dropped = paths.size() - n;
        const std::string tail = " " + std::to_string(dropped) + " file" +
                                 (dropped == 1 ? "" : "s") + " did not fit: a rack holds " +
                                 std::to_string(kRackPads) + ".";
        success += tail;
        creating += tail;
    }
    // Onto a rack that exists, the kit replaces every zone it holds in the
    // same bind, so the engine keeps it to one undo step; without a device
    // the engine makes the rack.
    std::vector<std::string> remove;
    for (const auto& z : zones)
        remove.push_back(z.id);
    auto request = bind_request(trackID, deviceID,
                                deviceID ? std::nullopt : std::optional<std::string>("drum"),
                                std::move(remove), std::move(pads), "Build a drum rack");
    markOverridesAwaitNewerRevision();
    return bind(std::move(request), std::move(success), std::move(creating),
                "Could not build that drum rack.");
}

// If replacing holds a zone ID, that zone goes in the same request that binds the new sound;
// without it, nothing is removed from the key. Gain and pan are left unset here, not copied from
// the zone being replaced.
MainTask StudioViewModel::loadDrumPad(const Uuid& trackID, const std::string& deviceID, int key,
                                      const std::string& path,
                                      const std::optional<std::string>& replacing) {
    const std::string pad = pad_name(key);
    std::vector<std::string> remove;
    if (replacing) remove.push_back(*replacing);
    auto request = bind_request(trackID, deviceID, std::nullopt, std::move(remove),
                                {zone_binding(path, key, key, key)},
                                replacing ? "Change a drum pad's sound" : "Load a drum pad");
    markOverridesAwaitNewerRevision();
    return bind(std::move(request),
                pad + " now plays " + file_of(path) + ". " + undo_key() + " undoes it.",
                std::nullopt, "Could not load that sound onto " + pad + ".");
}

// A bind request with one removal and no bindings, so clearing a pad shares the refresh, toasts
// and error handling of loading one. The pad is named after the zone's lowest key, which for pads
// made here is its only key.
MainTask StudioViewModel::clearDrumPad(const Uuid& trackID, const std::string& deviceID,
                                       const StudioZoneSnapshot& zone) {
    const std::string pad = pad_name(zone.loPitch);
    auto request = bind_request(trackID, deviceID, std::nullopt, {zone.id}, {}, "Clear a drum pad");
    markOverridesAwaitNewerRevision();
    return bind(std::move(request),
                pad + " is empty again. " + undo_key() + " puts the sound back.", std::nullopt,
                "Could not clear " + pad + ".");
}

// ---- new tracks with sounds ----

MainTask StudioViewModel::addSamplerTrack(const std::string& path) {
    // The stem drops folder and extension, so a file kick.wav names the track after "kick". A path
    // without a stem falls back to plain "Sampler".
    const std::string stem = std::filesystem::path(path).stem().string();
    const std::string name = stem.empty() ? "Sampler" : "Sampler · " + stem;
    // The new track's ID is made here and carried in the request. addSampleTrack creates the track
    // under that same ID, so the bind that follows finds it.
    auto request = bind_request(uuids_(), std::nullopt, "sampler", {},
                                {zone_binding(path, 60, 0, 127)}, "Add a sampler track");
    markOverridesAwaitNewerRevision();
    return addSampleTrack(name, std::move(request));
}

MainTask StudioViewModel::addDrumRackTrack(const std::vector<std::string>& paths) {
    auto request =
        bind_request(uuids_(), std::nullopt, "drum", {}, rack_pads(paths), "Add a drum rack track");
    markOverridesAwaitNewerRevision();
    return addSampleTrack("Drum Rack", std::move(request));
}

// Runs in a fixed order: wait for the turn, begin a span, add the track, bind the sounds, commit.
// Every way out after the turn is taken calls endTransactionTurn exactly once; a path that skipped
// it would leave later spans waiting.
MainTask StudioViewModel::addSampleTrack(std::string name, StudioSampleBindRequest request) {
    const std::string fallback = "Could not add that instrument track.";
    // The span stays open across the awaits below: no other span of this
    // view model may interleave with it.
    struct Turn {
        StudioViewModel* vm;
        bool await_ready() {
            // When no span is open the turn is taken at once and the coroutine goes on without
            // suspending.
            if (vm->transactionOpen_) return false;
            vm->transactionOpen_ = true;
            return true;
        }
        // When the turn is taken, the coroutine parks itself by queueing a closure that resumes
        // it. await_resume does not set transactionOpen_, so whoever resumes a waiter has to hand
        // over the turn with the flag still set.
        void await_suspend(std::coroutine_handle<> h) {
            auto s = foundation::detail::state_of(h);
            s->running = false;
            vm->transactionWaiters_.push_back([s] { s->resume(); });
        }
        void await_resume() const noexcept {}
    };
    co_await Turn{this};
    // Read after the turn is obtained, so tracks that arrived during the wait are counted. With 3
    // known tracks the new one gets index 3, at the end; without a snapshot it gets 0.
    const int index = snapshot_ ? static_cast<int>(snapshot_->tracks.size()) : 0;
    const std::string txnId = "ui_" + uuids_().text().substr(0, 12);
    const StudioCommandResult begun = co_await engine_->send(txn_span("txn.begin", txnId, name));
    // The engine opened no span, so there is nothing to commit and only the local turn is given
    // back.
    if (!begun.ok) {
        endTransactionTurn();
        detail::toast(message_or(begun.message, fallback), ToastStyle::Warning, 3);
        co_return;
    }
    // Reads the track ID from request, so it has to come before the bind below, which moves the
    // request away.
    const StudioCommandResult added =
        co_await engine_->send(track_add(request.trackID, name, index));
    // The span is already open in the engine, so it is committed even though the track was
    // refused; otherwise it would stay open.
    if (!added.ok) {
        (void)co_await engine_->send(txn_span("txn.commit", txnId));
        endTransactionTurn();
        detail::toast(message_or(added.message, fallback), ToastStyle::Warning, 3);
        co_return;
    }
    const StudioSampleBindOutcome bound = co_await engine_->bindSamples(std::move(request));
    // Sent whether or not the bind worked, because the span must be closed either way. Both
    // results are judged together afterwards.
    const StudioCommandResult committed = co_await engine_->send(txn_span("txn.commit", txnId));
    if (bound.ok && committed.ok) {
        endTransactionTurn();
        co_await adoptFresh();
        detail::toast(name + " added. " + undo_key() + " removes the track and its sound.",
             ToastStyle::Success, 3);
        co_return;
    }
    // No empty track is left behind; after a failed commit the newest undo
    // step is not this one, so nothing is undone.
    if (!bound.ok && committed.ok) (void)co_await engine_->undo();
    // Given back only after the undo has finished, so no other span of this view model can slip
    // its own step between the commit and the undo.
    endTransactionTurn();
    // The bind's message comes first, then the commit's, then the fixed text. If the bind
    // succeeded and the commit was refused without words, the user sees the fixed text.
    detail::toast(message_or(bound.ok ? std::nullopt : bound.message,
                    message_or(committed.ok ? std::nullopt : committed.message,
                               "Could not load that instrument sound.")),
         ToastStyle::Warning, 3);
}

// ---- synth operations ----

MainTask StudioViewModel::addInstrument(const Uuid& trackID) {
    if (!snapshot_) return {};
    const engine_client::StudioTrackSnapshot* track = nullptr;
    for (const auto& t : snapshot_->tracks)
        if (t.id == trackID) track = &t;
    // Only a track without devices gets a Synth, so pressing again once the first one has appeared
    // in the snapshot does nothing. An unknown track is passed over just as quietly.
    if (!track || !track->devices.empty()) return {};
    // A hyphenated ID of 36 characters becomes 32 hex digits, of which 16 are kept, giving "inst_"
    // and 16 digits.
    std::string hex = uuids_().text();
    hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
    const std::string deviceID = "inst_" + hex.substr(0, 16);
    markOverridesAwaitNewerRevision();
    return runAddInstrument(trackID, deviceID, track->name);
}

// Takes its arguments by value because they must outlive the caller. The name was read through a
// pointer into the snapshot, which may be replaced while this coroutine waits.
MainTask StudioViewModel::runAddInstrument(Uuid trackID, std::string deviceID, std::string name) {
    const StudioEngineCommand add = cmd::DeviceAdd{trackID, deviceID, std::string("synth")};
    const StudioCommandResult r = co_await engine_->send(add);
    if (!r.ok) {
        detail::toast(message_or(r.message, "Could not add an instrument."), ToastStyle::Warning, 5);
        co_return;
    }
    co_await adoptFresh();
    detail::toast("Added a Synth to " + name + ". Play the keys to hear it. " + undo_key() + " undoes it.",
         ToastStyle::Success, 5);
}

MainTask StudioViewModel::removeInstrument(const Uuid& trackID, const std::string& deviceID) {
    // The label is looked up before the command is sent, while the snapshot still holds the
    // device. If it cannot be found, the messages say just "instrument".
    std::string label = "instrument";
    if (snapshot_)
        for (const auto& t : snapshot_->tracks)
            if (t.id == trackID)
                for (const auto& d : t.devices)
                    if (d.id == deviceID) label = d.instrumentLabel();
    markOverridesAwaitNewerRevision();
    return runRemoveInstrument(trackID, deviceID, label);
}

MainTask StudioViewModel::runRemoveInstrument(Uuid trackID, std::string deviceID,
                                              std::string label) {
    const StudioEngineCommand remove = cmd::DeviceRemove{trackID, deviceID};
    const StudioCommandResult r = co_await engine_->send(remove);
    if (!r.ok) {
        detail::toast(message_or(r.message, "Could not remove the instrument."), ToastStyle::Warning, 5);
        co_return;
    }
    co_await adoptFresh();
    detail::toast("Removed the " + label + ". Press + Instrument on the track to put one back, or " +
             undo_key() + ".",
         ToastStyle::Success, 5);
}

// The preset supplies a list of commands for this device, and its name serves both as the reason
// for the transaction and as the wording of the toasts.
MainTask StudioViewModel::applyInstrumentPreset(const Uuid& trackID, const std::string& deviceID,
                                                const StudioInstrumentPreset& preset) {
    markOverridesAwaitNewerRevision();
    return runApplyPreset("Sound: " + preset.name, preset.name, preset.commands(trackID, deviceID));
}

MainTask StudioViewModel::runApplyPreset(std::string reason, std::string presetName,
                                         std::vector<StudioEngineCommand> commands) {
    // The whole list goes through transacted, so a single result stands for all parameters and one
    // message is enough.
    const StudioCommandResult r = co_await transacted(std::move(reason), std::move(commands));
    if (!r.ok) {
        detail::toast("Could not change " + presetName + ": " +
                 message_or(r.message, "the engine refused one of the eight synth parameters") +
                 " Make sure this track still has a " + "Synth instrument, then try again.",
             ToastStyle::Warning, 5);
        co_return;
    }
    co_await adoptFresh();
    detail::toast(presetName + ". Play a key to hear it — " + undo_key() + " puts the old sound back.",
         ToastStyle::Success, 3);
}

MainTask StudioViewModel::setInstrumentParam(const Uuid& trackID, const std::string& deviceID,
                                             const std::string& key, double value) {
    markOverridesAwaitNewerRevision();
    return runSetInstrumentParam(param_set(trackID, deviceID, key, value));
}

// Success stays silent, since the changed control is its own answer; only a refusal is toasted.
MainTask StudioViewModel::runSetInstrumentParam(StudioEngineCommand command) {
    const StudioCommandResult r = co_await engine_->send(std::move(command));
    if (!r.ok) {
        detail::toast(message_or(r.message, "Could not change that."), ToastStyle::Warning, 5);
        co_return;
    }
    co_await adoptFresh();
}

// Judges a track by its first device only. No devices, or a first device of some other kind,
// leaves the panel as it was. If the panel already shows this track, the setter finds nothing
// changed and emits no signal.
void StudioViewModel::openInstrumentPanel(const Uuid& trackID) {
    if (!snapshot_) return;
    for (const auto& t : snapshot_->tracks) {
        if (t.id != trackID) continue;
        if (t.devices.empty()) return;
        const std::string& kind = t.devices.front().kind;
        if (kind == "sampler" || kind == "drum" || kind == "synth")
            setInstrumentPanelTrackID(trackID);
        return;
    }
}

// ---- a new instrument track ----

void StudioViewModel::addInstrumentTrack(int bars) {
    const size_t tracks = snapshot_ ? snapshot_->tracks.size() : 0;
    // Counts tracks of every kind, not just instruments: on a project with three audio tracks the
    // first one made here is "Instrument 4".
    const std::string name = "Instrument " + std::to_string(tracks + 1);
    // Zero or negative bars are raised to one, so the clip gets at least one bar of length.
    const int64_t length = std::max(bars, 1) * oneBar();
    runAddInstrumentTrack(name, length);
}

MainTask StudioViewModel::runAddInstrumentTrack(std::string name, int64_t lengthTicks) {
    const engine_client::StudioInstrumentTrackOutcome outcome =
        co_await engine_->addInstrumentTrack(std::move(name), lengthTicks);
    // Without a clip there is nothing for the piano roll: a failure too.
    if (!outcome.ok || !outcome.clipID) {
        detail::toast(message_or(outcome.message, "Could not add an instrument track."), ToastStyle::Warning,
             3);
        co_return;
    }
    // The fresh snapshot comes first, so the new clip can be looked up when selecting it makes the
    // views react.
    co_await adoptFresh();
    // Starts from an empty selection, so whatever was selected before is dropped and the new clip
    // is the only thing selected.
    StudioSelection only;
    only.clipIDs = {*outcome.clipID};
    setSelection(std::move(only));
    setNewlyCreatedMidiClipID(*outcome.clipID);
    detail::toast("Instrument track added. Draw notes in the piano roll.", ToastStyle::Success, 3);
}

// A selected MIDI clip wins; otherwise the first MIDI clip in track order is used, and nothing if
// there is none. If A and B are MIDI clips and B is selected, A is noted as the fallback but the
// search goes on and returns B.
std::optional<Uuid> StudioViewModel::editableMidiClipID() const {
    if (!snapshot_) return std::nullopt;
    std::optional<Uuid> first;
    for (const auto& t : snapshot_->tracks)
        for (const auto& c : t.clips) {
            if (!c.isMidi) continue;
            if (selection_.clipIDs.contains(c.id)) return c.id;
            if (!first) first = c.id;
        }
    return first;
}

}  // namespace velkor::studio
