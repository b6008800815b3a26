// Audio import onto tracks, stem sessions as tracks, songs split into stem
// tracks, and the announcement of tracks the engine made by itself.
#include <algorithm>

#include "velkor/library/file_store.hpp"
#include "velkor/stem_sessions/stem_separation.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

namespace cmd = engine_client::cmd;
namespace fs = std::filesystem;
using engine_client::StudioTrackOrigin;
using foundation::MainTask;

namespace {

constexpr const char* kNoProject = "Create or open a project before importing audio.";
constexpr const char* kNoTrackMade = "Could not create a track to import onto.";
constexpr const char* kNotReadBack = "Created a track but could not read it back.";
constexpr const char* kNoChooser =
    "The Studio cannot open a file chooser right now. Switch to the Studio tab and try again.";
constexpr const char* kAlreadySplitting =
    "A song is already being split. Separation uses the whole machine, so it runs one at a time "
    "\u2014 this one will finish first.";
constexpr const char* kNoBackEnd =
    "Splitting needs the audio engine, which has not started yet. Give it a moment after launch "
    "and try again \u2014 if it keeps saying this, check Settings \u25B8 Models.";
constexpr const char* kNoProjectToSplitInto =
    "Create or open a project first \u2014 the parts have to land in an arrangement.";
constexpr const char* kSplitting =
    "Splitting the song into vocals, drums, bass and other. This takes a few minutes for a full "
    "song, and the very first time it also downloads the separation model. You can keep using "
    "the rest of the app.";
constexpr const char* kNoParts =
    "The separator finished but produced no parts, so nothing was added to the arrangement.";

// Begin and commit are paired by the transaction id, so both must be given the same text.
StudioEngineCommand txn_begin_cmd(const std::string& id, const std::string& reason) {
    return cmd::Catalog{"txn.begin", {{"txnId", id}, {"reason", reason}}};
}
StudioEngineCommand txn_commit_cmd(const std::string& id) {
    return cmd::Catalog{"txn.commit", {{"txnId", id}}};
}

// Built outside the coroutines: g++ 12 frees aggregate temporaries holding
// strings twice when they are made inside a coroutine body.
StudioEngineCommand track_add_cmd(std::string id, std::string name, size_t index) {
    // The caller mints the id and passes the position as a size, which is narrowed to int for the
    // command.
    return cmd::TrackAdd{std::move(id), std::move(name), static_cast<int>(index)};
}

// Keeps the order of the inputs, which becomes the order in which the stems are imported. Each
// display name ends up as the name of its track.
engine_client::StudioStemImportRequest stem_request(
    const std::string& session, const std::vector<stem_sessions::StemSeparation::Input>& inputs) {
    engine_client::StudioStemImportRequest r;
    r.sessionName = session;
    for (const auto& i : inputs)
        r.stems.push_back({i.displayName, i.url.string()});
    return r;
}

}  // namespace

void StudioViewModel::announceTracksTheAppMadeItself() {
    if (!snapshot_) return;
    // The flag is read before it is set, so the first snapshot only records which tracks exist. A
    // project that opens with two engine-made tracks shows no toast for them; a third that appears
    // later does get one.
    const bool wasAdopted = hasAdoptedASnapshot_;
    hasAdoptedASnapshot_ = true;
    std::map<StudioTrackOrigin, std::vector<std::string>> made;
    for (const auto& t : snapshot_->tracks) {
        if (!t.origin) continue;
        // insert reports true only for an id not yet recorded, so later snapshots holding the same
        // track do not announce it again.
        const bool fresh = announcedAutoCreatedTracks_.insert(t.id).second;
        if (fresh && wasAdopted) made[*t.origin].push_back(t.name);
    }
    // Tracks are grouped by origin, so three layered tracks arriving together share one toast. The
    // list fixes the order in which the groups are announced.
    for (StudioTrackOrigin o :
         {StudioTrackOrigin::played, StudioTrackOrigin::layered, StudioTrackOrigin::imported}) {
        auto it = made.find(o);
        if (it == made.end() || it->second.empty()) continue;
        foundation::ToastManager::shared().show(
            QString::fromStdString(engine_client::StudioTrackOrigins::announcement(o, it->second,
                                                                           studio_undo_key_text())),
            foundation::ToastStyle::Success, 5);
    }
}

// Starts an import without waiting for it. The future is dropped, so the outcome reaches the user
// through the import status and progress.
void StudioViewModel::importAudio(const std::string& path, std::optional<Uuid> ontoTrackID,
                                  bool newTrack, std::optional<std::string> named) {
    if (!snapshot_) {
        setImportStatus(std::string(kNoProject));
        setImportProgress(0);
        return;
    }
    (void)performImport(path, ontoTrackID, newTrack, std::move(named));
}

// The future yields true when the audio landed and false otherwise. runImportStemSession depends
// on that value to count its stems.
QFuture<bool> StudioViewModel::performImport(const std::string& path,
                                             std::optional<Uuid> ontoTrackID, bool newTrack,
                                             std::optional<std::string> named) {
    QPromise<bool> p;
    QFuture<bool> f = p.future();
    p.start();
    runPerformImport(std::move(p), path, ontoTrackID, newTrack, std::move(named));
    return f;
}

MainTask StudioViewModel::runPerformImport(QPromise<bool> promise, std::string path,
                                           std::optional<Uuid> ontoTrackID, bool newTrack,
                                           std::optional<std::string> named) {
    // Every way out of the coroutine has to pass through here exactly once, or whoever awaits the
    // future would never be resumed.
    auto finish = [&](bool ok) {
        promise.addResult(ok);
        promise.finish();
    };
    // Checked here as well as in importAudio because runImportStemSession reaches this code
    // through performImport directly.
    if (!snapshot_) {
        setImportStatus(std::string(kNoProject));
        finish(false);
        co_return;
    }
    const std::string fileName = fs::path(path).filename().string();
    // For "drums/Loop.wav" the status shows "Loop.wav" while the track would be called "Loop". A
    // name supplied by the caller wins even if it is empty; that case is handled when the track is
    // added.
    const std::string trackName = named ? *named : fs::path(path).stem().string();
    setImportProgress(0.05);
    setImportStatus("Analyzing " + fileName + "\u2026");

    std::optional<Uuid> target;
    // The requested track is used only if the snapshot still has it; otherwise the audio goes onto
    // the first track. The target stays empty when a new track was asked for or the project has no
    // tracks, and that leads to the transaction below.
    if (!newTrack) {
        const auto& tracks = snapshot_->tracks;
        if (ontoTrackID && std::any_of(tracks.begin(), tracks.end(),
                                       [&](const auto& t) { return t.id == *ontoTrackID; }))
            target = ontoTrackID;
        else if (!tracks.empty())
            target = tracks.front().id;
    }

    if (target) {
        const StudioCommandResult r = co_await engine_->importAudio(path, target, 0);
        setImportProgress(r.ok ? 1.0 : 0.0);
        setImportStatus(r.ok ? std::optional<std::string>("Imported " + fileName) : r.message);
        finish(r.ok);
        co_return;
    }

    // A fresh track and its audio are one undo step.
    const std::string txnId = "import_" + uuids_().text().substr(0, 12);
    (void)co_await engine_->send(txn_begin_cmd(txnId, "import onto a new track"));
    // From here on there is no early return: each failure falls through to the commit, so the
    // transaction that was begun is also closed.
    bool ok = false;
    {
        // The ids present beforehand are kept so that the added track can be recognised when the
        // project is read back.
        std::set<Uuid> before;
        size_t count = 0;
        if (snapshot_) {
            for (const auto& t : snapshot_->tracks)
                before.insert(t.id);
            count = snapshot_->tracks.size();
        }
        // An empty name falls back to a number one above the current count, so with three tracks
        // it becomes "Audio 4". The count also serves as the index, which puts the new track after
        // the existing ones.
        const std::string name =
            trackName.empty() ? "Audio " + std::to_string(count + 1) : trackName;
        const StudioCommandResult added =
            co_await engine_->send(track_add_cmd(uuids_().text(), name, count));
        std::optional<StudioProjectSnapshot> fresh;
        if (!added.ok) {
            setImportProgress(0);
            setImportStatus(added.message.value_or(kNoTrackMade));
        } else {
            fresh = co_await engine_->snapshot(std::nullopt);
            if (!fresh || fresh->tracks.empty()) {
                setImportProgress(0);
                setImportStatus(std::string(kNotReadBack));
                // Dropping the unusable snapshot makes the next block skip itself, while the
                // commit still runs.
                fresh.reset();
            }
        }
        if (fresh) {
            // The new track is the first one whose id was not there before. If none qualifies, the
            // last track is taken, which is where the add command placed it.
            auto made = std::find_if(fresh->tracks.begin(), fresh->tracks.end(),
                                     [&](const auto& t) { return !before.contains(t.id); });
            // This must be a copy: the iterator points into the fresh snapshot, which is moved
            // away just below.
            const engine_client::StudioTrackSnapshot track =
                made != fresh->tracks.end() ? *made : fresh->tracks.back();
            // Adopted here so the new track can be shown and found at once.
            storeAdopted(std::move(*fresh));
            // The name read back from the engine is preferred, and the requested one is used only
            // when that is empty.
            const std::string label = track.name.empty() ? name : track.name;
            const StudioCommandResult r = co_await engine_->importAudio(path, track.id, 0);
            setImportProgress(r.ok ? 1.0 : 0.0);
            setImportStatus(r.ok ? std::optional<std::string>("Imported " + fileName +
                                                              " onto a new track called " + label +
                                                              ".")
                                 : r.message);
            ok = r.ok;
        }
    }
    (void)co_await engine_->send(txn_commit_cmd(txnId));
    // The result is given out after the commit has been answered, so a stem session does not begin
    // its next import while this one is still closing.
    finish(ok);
}

QFuture<void> StudioViewModel::importStemSession(engine_client::StudioStemImportRequest request) {
    QPromise<void> p;
    QFuture<void> f = p.future();
    p.start();
    runImportStemSession(std::move(p), std::move(request));
    return f;
}

MainTask StudioViewModel::runImportStemSession(QPromise<void> promise,
                                               engine_client::StudioStemImportRequest request) {
    const size_t n = request.stems.size();
    // An empty request finishes at once and leaves the status and progress untouched.
    if (n == 0) {
        promise.finish();
        co_return;
    }
    size_t k = 0;
    for (const auto& stem : request.stems) {
        // Stems are imported strictly one after another, each onto a new track. A failure does not
        // stop the loop: if the second of four fails, the other two are still tried and three are
        // counted.
        const bool landed = co_await performImport(stem.path, std::nullopt, true, stem.name);
        if (landed) ++k;
    }
    // Replaces the progress and status left by the last single import with a result for the whole
    // session. A partial result sets the progress to 0 and reads, for example, "Opened 3 of 4
    // stems".
    setImportProgress(k == n ? 1.0 : 0.0);
    if (k == n)
        setImportStatus("Opened " + request.sessionName + " \u2014 " + std::to_string(n) +
                        (n == 1 ? " stem" : " stems") + " on their own tracks");
    else
        setImportStatus("Opened " + std::to_string(k) + " of " + std::to_string(n) +
                        " stems from " + request.sessionName);
    promise.finish();
}

void StudioViewModel::chooseSongAndSeparate() {
    // The chooser is a callback supplied from outside and may be unset, which is reported as an
    // error. A chooser that returns no path is treated as a cancel and changes nothing.
    if (!songChooser) {
        setSeparationError(std::string(kNoChooser));
        return;
    }
    const std::optional<fs::path> song = songChooser();
    if (!song) return;
    // A supplied dataFolder callback takes precedence over the file store's base directory as the
    // place for the separated files.
    const fs::path root =
        dataFolder ? dataFolder()
                   : fs::path(library::FileStore::shared().baseDirectory().toStdString());
    (void)separateIntoStemTracks(song->string(), song->stem().string(), root);
}

QFuture<void> StudioViewModel::separateIntoStemTracks(const std::string& path,
                                                      const std::string& named,
                                                      const fs::path& outputRoot) {
    QPromise<void> p;
    QFuture<void> f = p.future();
    p.start();
    runSeparate(std::move(p), path, named, outputRoot);
    return f;
}

MainTask StudioViewModel::runSeparate(QPromise<void> promise, std::string path, std::string named,
                                      fs::path outputRoot) {
    // Used before this run has claimed the separating state, so it leaves that flag and the status
    // alone. When a song is already being split, they belong to the other run.
    auto refuse = [&](std::string text) {
        setSeparationError(std::move(text));
        promise.finish();
    };
    // Used once separating is set, and every later exit must go through it: otherwise the flag
    // would stay on and each new request would be refused. Without an error it leaves the error
    // field as it is, already emptied at the start.
    auto end = [&](std::optional<std::string> error) {
        if (error) setSeparationError(std::move(error));
        setSeparating(false);
        setSeparationStatus(std::nullopt);
        promise.finish();
    };
    // There is no co_await between this check and setSeparating(true), so a second request on the
    // same thread cannot get in between the two.
    if (separating_) {
        refuse(kAlreadySplitting);
        co_return;
    }
    if (!stemSeparator) {
        refuse(kNoBackEnd);
        co_return;
    }
    if (!snapshot_) {
        refuse(kNoProjectToSplitInto);
        co_return;
    }
    setSeparating(true);
    setSeparationError(std::nullopt);
    setSeparationStatus(std::string(kSplitting));
    // Part of a fresh id gives each run its own folder, so splitting the same song twice does not
    // mix the outputs.
    const fs::path outDir = outputRoot / ("stems_" + uuids_().text().substr(0, 8));
    const backend::StemExportResult exported =
        co_await stemSeparator->exportStems(path, outDir.string());
    if (!exported) {
        end(stem_sessions::StemSeparationRefusal::message(exported.error().description));
        co_return;
    }
    const auto inputs = stem_sessions::StemSeparation::orderedInputs(*exported);
    if (inputs.empty()) {
        end(std::string(kNoParts));
        co_return;
    }
    // Every stem track lands inside this one transaction: the engine keeps
    // one open, so the per-stem spans open none of their own.
    const std::string txnId = "separate_" + uuids_().text().substr(0, 12);
    (void)co_await engine_->send(txn_begin_cmd(txnId, "split a song into stem tracks"));
    // Awaited so that the commit follows the last stem. The future carries no result, so a stem
    // that fails to land shows in the import status and not as a separation error.
    co_await importStemSession(stem_request(named, inputs));
    (void)co_await engine_->send(txn_commit_cmd(txnId));
    end(std::nullopt);
}

// Each generated setter returns early when the value is unchanged, so its signal fires only on a
// real change; emptying an error that is already empty emits nothing. The member is assigned
// before the signal, so a connected slot reads the new value.
#define VELKOR_SETTER(Type, Name, member, signal) \
    void StudioViewModel::set##Name(Type v) {     \
        if (v == member) return;                  \
        member = std::move(v);                    \
        emit signal();                            \
    }
VELKOR_SETTER(bool, Separating, separating_, separatingChanged)
VELKOR_SETTER(std::optional<std::string>, SeparationError, separationError_, separationErrorChanged)
VELKOR_SETTER(std::optional<std::string>, SeparationStatus, separationStatus_,
              separationStatusChanged)
VELKOR_SETTER(bool, Landing, landing_, landingChanged)
VELKOR_SETTER(std::optional<std::string>, LandingError, landingError_, landingErrorChanged)
VELKOR_SETTER(bool, Revising, revising_, revisingChanged)
VELKOR_SETTER(bool, Finalizing, finalizing_, finalizingChanged)
#undef VELKOR_SETTER

void StudioViewModel::setPerStemMix(std::map<engine_client::StudioStemKind, int> v) {
    // Same guard as the generated setters. It is written by hand because the comma in the map type
    // would be taken as separating two macro arguments.
    if (v == perStemMix_) return;
    perStemMix_ = std::move(v);
    emit perStemMixChanged();
}

}  // namespace velkor::studio
