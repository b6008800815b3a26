/*
 * Holds the state behind two views: a folder model that scans and filters the vault, and a get
 * model that loads the catalogue, downloads packs and looks up tempos. Slow work runs on the
 * global thread pool and returns as calls queued to the GUI thread, where the models change their
 * fields and emit changed(). Those calls carry a scan or task number and a QPointer, so results
 * for a deleted model or a replaced job leave no trace in the state. In the get model, starting a
 * task cancels the one before it.
 */
#include "velkor/studio/browser/sounds_models.hpp"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

#include "velkor/foundation/continue_on.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"

namespace velkor::studio::browser {

namespace fs = std::filesystem;

namespace {
// Runs `publish` on the GUI thread later, in posting order.
template <class F>
void on_gui(F&& publish) {
    // The receiver is the application, not a model, so a queued call still runs after its model is
    // deleted. Callers must test their QPointer first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(publish),
                              Qt::QueuedConnection);
}
}  // namespace

// ---- folder model ----

StudioSoundsVaultModel::StudioSoundsVaultModel(fs::path root, QObject* parent)
    : QObject(parent), root_(std::move(root)) {}

// Without a root the current folder is scanned again. The old sounds remain in place until publish
// replaces them.
void StudioSoundsVaultModel::rescan(const std::optional<fs::path>& root) {
    if (root) root_ = *root;
    // With two quick calls numbered 1 and 2, the result of 1 is dropped even if it arrives last,
    // because scan_ is then 2.
    const unsigned scan = ++scan_;
    phase_ = Phase::scanning;
    emit changed();
    QPointer<StudioSoundsVaultModel> self(this);
    // The folder is captured as a copy so that the worker does not read the model; self is
    // dereferenced later, on the GUI thread.
    QThreadPool::globalInstance()->start([self, scan, folder = root_] {
        StudioVaultScanResult result = StudioVaultScanner::scan(folder, kScanLimit);
        on_gui([self, scan, result = std::move(result)]() mutable {
            if (!self || self->scan_ != scan) return;  // gone, or replaced by a newer scan
            self->publish(std::move(result));
        });
    });
}

void StudioSoundsVaultModel::publish(StudioVaultScanResult result) {
    root_ = result.root;
    visible_.clear();  // points into the sounds about to go
    assets_ = std::move(result.assets);
    indexedCount_ = result.indexed;
    truncatedAt_ = result.truncatedAt;
    phase_ = result.rootMissing ? Phase::missingRoot : Phase::ready;
    recompute();
    emit changed();
}

// Has to run after any change to the sounds, filter, or project tempo or key that is in use, and
// before changed() is emitted, or views would read a stale selection.
void StudioSoundsVaultModel::recompute() {
    visible_ = StudioSoundsSearch::select(assets_, filter_, projectBPM_, projectKey_);
    hidden_ = StudioSoundsSearch::hiddenForUnknownTempo(assets_, filter_);
}

void StudioSoundsVaultModel::setFilter(const StudioSoundFilter& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    recompute();
    emit changed();
}

void StudioSoundsVaultModel::setProjectBPM(double bpm) {
    // Stored even while the tempo filter is off, so that switching it on through setFilter selects
    // with the current tempo.
    projectBPM_ = bpm;
    if (!filter_.inTempo) return;
    recompute();
    emit changed();
}

void StudioSoundsVaultModel::setProjectKey(const std::optional<std::string>& key) {
    // As with the tempo, the key is kept for later even if the filter does not use it now.
    projectKey_ = key;
    if (!filter_.inKey) return;
    recompute();
    emit changed();
}

std::string StudioSoundsVaultModel::summary() const {
    return vault_summary(phase_, (long long)assets_.size(), (long long)visible_.size(),
                         truncatedAt_, indexedCount_);
}

std::optional<std::string> StudioSoundsVaultModel::emptyMessage() const {
    return vault_empty_message(phase_, (long long)assets_.size(), (long long)visible_.size(),
                               filter_, projectKey_, hidden_, root_);
}

// ---- get-more model ----

StudioSoundsGetModel::StudioSoundsGetModel(StudioSoundsDownloader downloader,
                                           StudioSoundsCatalogClient client,
                                           TokenProvider tokenProvider, QObject* parent)
    : QObject(parent),
      downloader_(std::make_shared<const StudioSoundsDownloader>(std::move(downloader))),
      client_(std::make_shared<const StudioSoundsCatalogClient>(std::move(client))),
      tokenProvider_(tokenProvider ? std::move(tokenProvider) : TokenProvider([] {
          // Fallback for an empty provider: the token then comes from the account's keychain item,
          // and its result is awaited in download().
          return StudioSoundsAccount::item().valueLater();
      })) {}

// Raises the stop flag without waiting for the worker. The flag is shared, so the worker can still
// read it once the model is gone.
StudioSoundsGetModel::~StudioSoundsGetModel() {
    if (task_) task_->cancel->cancel();
}

// Clearing stopped_ withdraws the right of an earlier stopped task to publish, now that a new one
// has taken over.
StudioSoundsGetModel::Task StudioSoundsGetModel::start() {
    if (task_) task_->cancel->cancel();
    task_ = Task{++nextId_, std::make_shared<StudioSoundsCancel>()};
    stopped_ = 0;
    return *task_;
}

// Two tasks qualify: the current one, or the one last stopped as long as nothing has started
// since. If task 5 is stopped it may still report its end; once task 6 starts, 5 is refused.
bool StudioSoundsGetModel::mayPublish(unsigned id) const {
    return (task_ && task_->id == id) || (!task_ && stopped_ == id);
}

void StudioSoundsGetModel::setPhase(Phase phase) {
    phase_ = std::move(phase);
    emit changed();
}

std::string StudioSoundsGetModel::wording(const StudioSoundsError& error) {
    return error.description();
}

void StudioSoundsGetModel::loadCatalogue() {
    // Packs are loaded once. After a failure packs_ is still empty, so another call tries again.
    if (!packs_.empty() || phase_.what == Phase::Case::working) return;
    setPhase({Phase::Case::loadingCatalogue, {}, {}});
    const Task task = start();
    QPointer<StudioSoundsGetModel> self(this);
    // The worker holds its own shared pointer to the client, which keeps the client alive if the
    // model is deleted meanwhile.
    QThreadPool::globalInstance()->start([self, task, client = client_] {
        auto got = client->allPacks(40, task.cancel.get());
        on_gui([self, id = task.id, got = std::move(got)]() mutable {
            if (!self || !self->mayPublish(id)) return;
            if (!got) {
                self->setPhase({Phase::Case::failed, {}, wording(got.error())});
                return;
            }
            // The C locale has no language-aware ordering, so US English stands in for it.
            const QLocale system = QLocale::system();
            QCollator collator(system.language() == QLocale::C
                                   ? QLocale(QLocale::English, QLocale::UnitedStates)
                                   : system);
            // Numeric mode puts "Drums 2" before "Drums 10".
            collator.setNumericMode(true);
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            // Titles that differ just in case compare equal, and the stable sort leaves those in
            // catalogue order.
            std::stable_sort(got->begin(), got->end(), [&](const auto& a, const auto& b) {
                return collator.compare(QString::fromStdString(a.title),
                                        QString::fromStdString(b.title)) < 0;
            });
            self->packs_ = std::move(*got);
            self->setPhase({Phase::Case::ready, {}, {}});
        });
    });
}

// Does nothing while a job is working, and onFinished is then not called. A slug that is not among
// the loaded packs is shown as its own title.
void StudioSoundsGetModel::download(
    const std::string& slug, const fs::path& vault,
    std::function<void(const StudioSoundsPackOutcome&)> onFinished) {
    if (phase_.what == Phase::Case::working) return;
    std::string title = slug;
    for (const auto& p : packs_)
        if (p.slug == slug) {
            title = p.title;
            break;
        }
    // Set before the token arrives, so a second request is turned away while the keyring is still
    // locked. The status reads 0 of 1 until the first real progress.
    setPhase({Phase::Case::working, {title, 0, 1, 0, std::nullopt}, {}});
    const Task task = start();
    // Awaited, never waited on: a locked keyring holds the download (which
    // shows it is working, and can be stopped), never the window; a worker
    // asking the item would hold its lock while the GUI thread reads it.
    foundation::continue_on(this, tokenProvider_(),
                            [this, task, slug, vault, onFinished = std::move(onFinished)](
                                std::optional<std::string> token) mutable {
                                // mayPublish alone is not enough: it still accepts a task that was
                                // just stopped, so the flag is tested too, or a stop during the
                                // keyring wait would not prevent the download.
                                if (mayPublish(task.id) && task.cancel && !task.cancel->cancelled())
                                    downloadWith(std::move(token), task, slug, vault,
                                                 std::move(onFinished));
                            });
}

void StudioSoundsGetModel::downloadWith(
    std::optional<std::string> token, const Task& task, const std::string& slug,
    const fs::path& vault, std::function<void(const StudioSoundsPackOutcome&)> onFinished) {
    QPointer<StudioSoundsGetModel> self(this);
    QThreadPool::globalInstance()->start([self, task, slug, vault, token = std::move(token),
                                          onFinished = std::move(onFinished),
                                          downloader = downloader_] {
        // Covers a missing token; an empty one goes on and is refused by the downloader.
        if (!token) {
            on_gui([self, id = task.id] {
                if (self && self->mayPublish(id))
                    self->setPhase(
                        {Phase::Case::failed, {}, StudioSoundsError::notSignedIn().description()});
            });
            return;
        }
        // Called on the worker thread, so the progress is copied into a queued call. These are
        // posted before the final result and therefore run before it.
        auto progress = [self, id = task.id](const StudioSoundsProgress& p) {
            on_gui([self, id, p] {
                if (self && self->mayPublish(id)) self->setPhase({Phase::Case::working, p, {}});
            });
        };
        auto got = downloader->download(slug, vault, token, progress, task.cancel);
        on_gui([self, id = task.id, got = std::move(got), onFinished] {
            if (!got) {
                if (self && self->mayPublish(id))
                    self->setPhase({Phase::Case::failed, {}, wording(got.error())});
                return;
            }
            if (self && self->mayPublish(id)) {
                self->note_ = got->summary();
                self->setPhase({Phase::Case::ready, {}, {}});
            }
            // Runs even if the model is gone or has moved on, because the sounds are on disk
            // either way. An outcome with failed sounds also gets here; an error returned above.
            if (onFinished) onFinished(*got);
        });
    });
}

// Does nothing while another job works or when there are no files to look up; onFinished is not
// called then.
void StudioSoundsGetModel::refreshTempos(const fs::path& vault,
                                         const std::set<std::string>& present,
                                         std::function<void(const fs::path&)> onFinished) {
    if (phase_.what == Phase::Case::working || present.empty()) return;
    setPhase({Phase::Case::working, {"tempos", 0, 1, 0, std::nullopt}, {}});
    const Task task = start();
    QPointer<StudioSoundsGetModel> self(this);
    QThreadPool::globalInstance()->start(
        [self, task, vault, present, onFinished = std::move(onFinished), client = client_] {
            const StudioSoundsCancel* cancel = task.cancel.get();
            // The pack reader runs inside refresh on this worker, so capturing cancel by reference
            // is fine: task outlives the call.
            auto got = StudioSoundsIndexExporter::refresh(
                vault, present, [&](const std::string& slug) { return client->pack(slug, cancel); },
                std::chrono::system_clock::now(), cancel);
            on_gui([self, id = task.id, got = std::move(got), vault, onFinished] {
                if (!got) {
                    if (self && self->mayPublish(id))
                        self->setPhase({Phase::Case::failed, {}, wording(got.error())});
                    return;
                }
                if (self && self->mayPublish(id)) {
                    self->note_ = got->report.summary();
                    self->lastReport_ = got->report;
                    self->setPhase({Phase::Case::ready, {}, {}});
                }
                // As in downloadWith, this does not depend on the model still being there, since
                // refresh has finished with the index.
                if (onFinished) onFinished(vault);
            });
        });
}

void StudioSoundsGetModel::cancel() {
    if (task_) {
        // The id must be saved before task_ is reset, since mayPublish needs it to let the stopped
        // task report.
        stopped_ = task_->id;
        task_->cancel->cancel();
        task_.reset();
    }
    // A working job shows as stopped at once, without waiting for its worker. A catalogue load
    // keeps its phase here and leaves it when its own result arrives.
    if (phase_.what == Phase::Case::working) {
        note_ = "Download stopped.";
        setPhase({Phase::Case::ready, {}, {}});
    }
}

std::string StudioSoundsGetModel::statusLine() const {
    switch (phase_.what) {
        case Phase::Case::working:
            // The index counts sounds already dealt with, so "3 of 12" shows while the fourth is
            // being fetched.
            return std::to_string(phase_.progress.assetIndex) + " of " +
                   std::to_string(phase_.progress.assetCount) + " · " + phase_.progress.packTitle;
        case Phase::Case::failed:
            return phase_.message;
        case Phase::Case::idle:
            return {};
        case Phase::Case::loadingCatalogue:
            return "Reading the catalogue…";
        case Phase::Case::ready:
            // The note is the summary of the last finished job or the word that it was stopped;
            // before either there is none.
            return note_.value_or("");
    }
    return {};
}

}  // namespace velkor::studio::browser
