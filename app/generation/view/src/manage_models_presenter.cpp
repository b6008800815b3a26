/*
 * Drives a page that lists generation models and cached stem weights, shows the disk space they
 * take, and downloads or removes them. refresh() either applies the cached scan or starts
 * runScan(), which reads the disk through an executor and then copies the finished snapshot into
 * the presenter's fields. publish() turns those fields and the download manager's state into row
 * faces and one page face, and signals only what differs from the last time. Removals and finished
 * downloads call refresh(true), because the process-wide cache would otherwise still answer with
 * the state before them. The scan worker gets copies and fills its own snapshot, so page fields
 * are written outside it.
 */
#include "velkor/generation/view/manage_models_presenter.hpp"

#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "velkor/backend/download_manager.hpp"

namespace velkor::generation::view {

namespace fs = std::filesystem;
using ai_settings::LLMSettingsView;

// ---------------------------------------------------------------- helpers

QFuture<void> PoolScanExecutor::run(std::function<void()> work) {
    // With no pool set, the work goes to Qt's global thread pool. The returned future is what
    // runScan() awaits.
    return QtConcurrent::run(pool_ ? pool_ : QThreadPool::globalInstance(), std::move(work));
}

// runScan() falls back to this instance when the seams bring no executor. It is built on first use
// and lives until the process ends.
PoolScanExecutor& PoolScanExecutor::shared() {
    static PoolScanExecutor executor;
    return executor;
}

// Uses the C locale and powers of 1000, so the text doesn't follow the user's region: 1500000
// gives "1.5 MB", and 3000000 gives "3.0 MB", which is then cut to "3 MB".
QString modelBytesText(int64_t bytes) {
    QString text = QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    // The file-size style drops a zero decimal: "3 MB", not "3.0 MB".
    static const QRegularExpression zeroDecimal(QStringLiteral("\\.0(?= )"));
    // The lookahead leaves the space before the unit in place. "10.0 MB" loses ".0", while "1.5
    // MB" has no match and stays whole.
    text.remove(zeroDecimal);
    return text;
}

QString aboutEstimate(const QString& estimate) {
    QString text = estimate;
    return text.replace(QLatin1Char('~'), QStringLiteral("about "));
}

// Keeps both ends of a path, where the root and the model folder are. With maxChars 10 and a text
// of 20, keep is 9, head 5 and tail 4, which with the ellipsis makes 10 again. The odd character
// goes to the head. A limit under 3 leaves no room for both ends, so the text comes back uncut.
QString elideMiddle(const QString& text, int maxChars) {
    if (maxChars < 3 || text.size() <= maxChars) return text;
    const int keep = maxChars - 1;
    const int head = (keep + 1) / 2;
    const int tail = keep - head;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

// ---------------------------------------------------------------- rows

int ManageModelsRows::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(faces_.size());
}

QVariant ManageModelsRows::data(const QModelIndex& index, int role) const {
    // An invalid or out-of-range index gives an empty QVariant instead of reading past faces_.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(faces_.size())) return {};
    const Face& f = faces_[size_t(index.row())];
    switch (role) {
        case ModelIdRole: return f.modelId;
        case DisplayNameRole: return f.displayName;
        case DescriptionRole: return f.description;
        case IsDefaultRole: return f.isDefault;
        case InstalledRole: return f.installed;
        case DownloadingRole: return f.downloading;
        case StatusRole: return f.status;
        case SizeEstimateRole: return f.sizeEstimate;
        case OnDiskRole: return f.onDisk;
        case FolderPathRole: return f.folderPath;
        case FolderTextRole: return f.folderText;
        case ActionRole: return f.action;
        case ActionEnabledRole: return f.actionEnabled;
        default: return {};
    }
}

// These names are what the view's delegates bind to, so renaming one breaks the binding without a
// compile error. Note that OnDiskRole goes out as "diskText", unlike the others, which repeat the
// name of their field.
QHash<int, QByteArray> ManageModelsRows::roleNames() const {
    return {{ModelIdRole, "modelId"},       {DisplayNameRole, "displayName"},
            {DescriptionRole, "description"}, {IsDefaultRole, "isDefault"},
            {InstalledRole, "installed"},     {DownloadingRole, "downloading"},
            {StatusRole, "status"},           {SizeEstimateRole, "sizeEstimate"},
            {OnDiskRole, "diskText"},           {FolderPathRole, "folderPath"},
            {FolderTextRole, "folderText"},   {ActionRole, "action"},
            {ActionEnabledRole, "actionEnabled"}};
}

// Chooses between two ways to signal. If the ids are the same and in the same order, just the rows
// that differ are replaced, so the view keeps its delegates and scroll position. If a row was
// added, removed or moved, the whole model is reset.
void ManageModelsRows::update(std::vector<Face> faces) {
    const bool sameRows = faces.size() == faces_.size() &&
                          std::equal(faces.begin(), faces.end(), faces_.begin(),
                                     [](const Face& a, const Face& b) { return a.modelId == b.modelId; });
    if (!sameRows) {
        beginResetModel();
        faces_ = std::move(faces);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i] == faces_[i]) continue;
        faces_[i] = std::move(faces[i]);
        // Counts rows replaced in place; a model reset doesn't add to it.
        ++changedRows_;
        // No role list is passed, which tells the view that any role of this row may have changed.
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

// ---------------------------------------------------------------- scan and cache

// The result of one scan; every scanned id has an entry in both maps.
struct ScanSnapshot {
    std::map<std::string, bool> genInstalled;
    std::map<std::string, int64_t> genSizes;
    bool stemInstalled = false;
    int64_t stemSize = 0;
    int stemFileCount = 0;
};

namespace {

// The last scan that landed as the latest, for the life of the process (GUI thread).
struct ModelScanCache {
    // The path the cached scan was made with. refresh() uses the snapshot only if this equals the
    // current path, so after a path change the disk is read again.
    std::optional<std::string> cachedKey;
    std::optional<ScanSnapshot> cached;
    static ModelScanCache& shared() {
        static ModelScanCache cache;
        return cache;
    }
};

// A coroutine frame holds no value of this file's own types (g++ warns of
// their linkage), so the cache is written here.
void keep_scan(const std::string& path, const ScanSnapshot& snapshot) {
    // Key and snapshot are written together, as refresh() needs both. The path is the one the scan
    // started with, which may differ from the setting by the time the scan ends.
    ModelScanCache::shared().cachedKey = path;
    ModelScanCache::shared().cached = snapshot;
}

// Off the GUI thread: touches no page state.
ScanSnapshot scanInstalledModels(const std::vector<std::string>& modelIDs,
                                 const std::string& aceStepPath,
                                 const models::ModelStoreSeam& seam) {
    ScanSnapshot s;
    for (const std::string& id : modelIDs) {
        if (const auto dir = models::GenerationModelStore::installedModelDir(id, aceStepPath)) {
            s.genInstalled[id] = true;
            s.genSizes[id] = models::GenerationModelStore::directorySize(*dir);
        } else {
            // A missing model gets an explicit false and 0, so the snapshot answers for each id it
            // was asked about.
            s.genInstalled[id] = false;
            s.genSizes[id] = 0;
        }
    }
    // Installed state, total size and count of the stem weights come from this one listing, so
    // they agree with each other. One file is enough to count as installed.
    const auto files = models::GenerationModelStore::stemWeightFiles(seam);
    s.stemInstalled = !files.empty();
    for (const auto& f : files)
        s.stemSize += f.size;
    s.stemFileCount = int(files.size());
    return s;
}

// Borrowed, not owned. The one-argument constructor reads through it later, so the object must
// outlive each presenter built that way; the presenter then works on its own copy.
const ManageModelsPresenter::Seams* g_defaultSeams = nullptr;

// Gives null for an unknown id, which callers must test. The pointer leads into the list from
// ditModels(), so a caller that keeps the model copies it, as requestGenRemove() does.
const LLMSettingsView::DiTModelInfo* model_by_id(const QString& id) {
    for (const auto& m : LLMSettingsView::ditModels())
        if (QString::fromStdString(m.id) == id) return &m;
    return nullptr;
}

QString path_text(const fs::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

// What the page's properties read, compared to signal only a real change.
struct ManageModelsPresenter::Face {
    // face() fills these by position, not by name. Keep both lists in the same order: two swapped
    // bools would still compile. A new page property needs a field here too, or a change in it
    // alone won't emit changed().
    bool loaded, isScanning, stemInstalled, showGen, showStem, hasMessage, isError, rows,
        progress, spinning, anyDownloading, genShown;
    int token, stemCount;
    qint64 stemSize, total;
    QString pending, message, usage, progressText, stemOnDisk, stemPath, genConfirm,
        stemConfirm;
    QObject* settings;
    bool operator==(const Face&) const = default;
};

void ManageModelsPresenter::installDefaultSeams(const Seams* seams) { g_defaultSeams = seams; }

// The cache is shared by the presenters of the process, so this makes the next refresh() of any of
// them read the disk.
void ManageModelsPresenter::forgetCachedScan() {
    ModelScanCache::shared().cachedKey.reset();
    ModelScanCache::shared().cached.reset();
}

// ---------------------------------------------------------------- the presenter

ManageModelsPresenter::ManageModelsPresenter(QObject* parent)
    : ManageModelsPresenter(g_defaultSeams ? *g_defaultSeams : Seams{}, parent) {}

ManageModelsPresenter::ManageModelsPresenter(const Seams& seams, QObject* parent)
    : QObject(parent), seams_(seams), rows_(this) {
    // Replaces whatever manager the given seams held for the store, so that the store and this
    // presenter follow the same downloads.
    seams_.store.downloads = &downloads();
    connect(&downloads(), &backend::DownloadManager::changed, this,
            &ManageModelsPresenter::publish);
    // lastFace_ is still empty here, so this first call fills the rows and sets the value later
    // calls are compared with.
    publish();
}

// Defined here because Face is a complete type only in this source, and destroying lastFace_ needs
// that.
ManageModelsPresenter::~ManageModelsPresenter() = default;

backend::DownloadManager& ManageModelsPresenter::downloads() const {
    return seams_.downloads ? *seams_.downloads : backend::DownloadManager::shared();
}

// An object of another type casts to null and is treated as no settings. A new object or a changed
// path republishes but starts no scan; installed flags and sizes stay those of the last scan until
// refresh() runs.
void ManageModelsPresenter::setSettingsObject(QObject* settings) {
    auto* typed = qobject_cast<ai_settings::LLMProviderSettings*>(settings);
    if (typed == settings_) return;
    disconnect(settingsConnection_);
    settings_ = typed;
    if (typed)
        settingsConnection_ = connect(typed, &ai_settings::LLMProviderSettings::aceStepPathChanged,
                                      this, &ManageModelsPresenter::publish);
    publish();
}

std::string ManageModelsPresenter::aceStepPath() const {
    return settings_ ? settings_->aceStepPath().toStdString() : std::string();
}

QString ManageModelsPresenter::pendingGenRemoveId() const {
    return pendingGenRemove_ ? QString::fromStdString(pendingGenRemove_->id) : QString();
}

// Adds up the last applied scan. During a rescan the old figures remain, but usageText() is blank
// then, because refresh() clears loaded_.
qint64 ManageModelsPresenter::totalManagedBytes() const {
    int64_t total = stemSize_;
    for (const auto& [id, bytes] : genSizes_)
        total += bytes;
    return total;
}

QString ManageModelsPresenter::usageText() const {
    return loaded_ ? "Using " + modelBytesText(totalManagedBytes()) + " on disk" : QString();
}

// Text and spinner come from two separate fields of the download state, so a progress text can be
// shown while nothing is downloading.
bool ManageModelsPresenter::showsProgress() const { return downloads().dit().progress.has_value(); }
bool ManageModelsPresenter::progressSpinning() const {
    return downloads().dit().downloading.has_value();
}
QString ManageModelsPresenter::progressText() const {
    return QString::fromStdString(downloads().dit().progress.value_or(""));
}
bool ManageModelsPresenter::anyDownloading() const { return progressSpinning(); }

QString ManageModelsPresenter::stemOnDisk() const {
    if (!stemInstalled_ || stemSize_ <= 0) return {};
    return "On disk: " + modelBytesText(stemSize_) + " across " + QString::number(stemFileCount_) +
           " file(s)";
}

QString ManageModelsPresenter::stemPath() const {
    return path_text(models::GenerationModelStore::stemWeightDirectory(seams_.store));
}

// The folder is looked up now, while the size is the one from the last scan, or 0 if that scan has
// no entry. With no pending model it returns before the lookup, which matters because face() calls
// it on each publish().
QString ManageModelsPresenter::genConfirmMessage() const {
    if (!pendingGenRemove_) return {};
    const auto& m = *pendingGenRemove_;
    const auto dir = models::GenerationModelStore::installedModelDir(m.id, aceStepPath());
    const auto size = genSizes_.find(m.id);
    return "This deletes the weights for " + QString::fromStdString(m.displayName) + " from:\n\n" +
           (dir ? path_text(*dir) : QStringLiteral("the model directory")) +
           "\n\nThis reclaims about " + modelBytesText(size == genSizes_.end() ? 0 : size->second) +
           ". You can download the model again later.";
}

QString ManageModelsPresenter::stemConfirmMessage() const {
    return "This deletes " + QString::number(stemFileCount_) + " cached demucs weight file(s) (" +
           modelBytesText(stemSize_) + ") from:\n\n" + stemPath() +
           "\n\nThe stem model downloads again automatically the next time you separate stems.";
}

ManageModelsPresenter::Face ManageModelsPresenter::face() const {
    return Face{loaded_,
                isScanning_,
                stemInstalled_,
                showGenRemoveConfirm_,
                showStemRemoveConfirm_,
                hasActionMessage(),
                actionIsError_,
                showsModelRows(),
                showsProgress(),
                progressSpinning(),
                anyDownloading(),
                genConfirmShown(),
                scanToken_,
                stemFileCount_,
                stemSize_,
                totalManagedBytes(),
                pendingGenRemoveId(),
                actionMessageText(),
                usageText(),
                progressText(),
                stemOnDisk(),
                stemPath(),
                genConfirmMessage(),
                stemConfirmMessage(),
                settings_.data()};
}

// Builds the rows afresh from the model list, the last scan and the current download. A model that
// hasn't been scanned yet counts as not installed.
std::vector<ManageModelsRows::Face> ManageModelsPresenter::rowFaces() const {
    const std::string path = aceStepPath();
    const auto& dl = downloads().dit().downloading;
    const bool any = dl.has_value();
    std::vector<ManageModelsRows::Face> out;
    for (const auto& m : LLMSettingsView::ditModels()) {
        ManageModelsRows::Face f;
        f.modelId = QString::fromStdString(m.id);
        f.displayName = QString::fromStdString(m.displayName);
        f.description = QString::fromStdString(m.description);
        f.isDefault = m.isIncludedInMain;
        const auto inst = genInstalled_.find(m.id);
        f.installed = inst != genInstalled_.end() && inst->second;
        f.downloading = any && *dl == m.id;
        // Status and action rank the two flags differently. For a model that is both installed and
        // downloading, status is "installed" while action is "downloading".
        f.status = f.installed ? "installed" : f.downloading ? "downloading" : "idle";
        f.sizeEstimate = aboutEstimate(QString::fromStdString(m.sizeEstimate));
        const auto size = genSizes_.find(m.id);
        // The size line needs at least one byte, so an installed but empty folder shows none
        // instead of a zero.
        if (f.installed && size != genSizes_.end() && size->second >= 1)
            f.onDisk = "On disk: " + modelBytesText(size->second);
        // The folder is looked up again here. If it has gone since the scan, both folder texts
        // stay empty, and revealInFinder() ignores an empty path.
        if (f.installed)
            if (const auto dir = models::GenerationModelStore::installedModelDir(m.id, path)) {
                f.folderPath = path_text(*dir);
                f.folderText = elideMiddle(f.folderPath, kPathCharacters);
            }
        f.action = f.downloading ? "downloading" : f.installed ? "installed" : "download";
        // One running download disables the action of each row, not just its own.
        f.actionEnabled = !any;
        out.push_back(std::move(f));
    }
    return out;
}

// Call this after changing any field the page shows. The rows are updated first, so a slot on
// changed() already sees them. A difference in the rows alone reaches the view through the row
// model and doesn't emit changed().
void ManageModelsPresenter::publish() {
    rows_.update(rowFaces());
    Face now = face();
    if (lastFace_ && *lastFace_ == now) return;
    // Stored before the signal: a slot that calls publish() again then finds equal values and
    // stops.
    lastFace_ = std::make_unique<Face>(std::move(now));
    emit changed();
}

// Only copies fields and marks them loaded; the caller must call publish() to show them.
void ManageModelsPresenter::apply(const ScanSnapshot& s) {
    genInstalled_ = s.genInstalled;
    genSizes_ = s.genSizes;
    stemInstalled_ = s.stemInstalled;
    stemSize_ = s.stemSize;
    stemFileCount_ = s.stemFileCount;
    loaded_ = true;
}

// Without force, a cached scan for the same path is applied at once, and a scan already running is
// left to finish. With force, the cache is dropped and a new scan starts even beside a running
// one.
void ManageModelsPresenter::refresh(bool force) {
    const std::string path = aceStepPath();
    std::vector<std::string> ids;
    for (const auto& m : LLMSettingsView::ditModels())
        ids.push_back(m.id);
    auto& cache = ModelScanCache::shared();
    if (force) {
        forgetCachedScan();
    } else {
        if (cache.cachedKey == path && cache.cached) {
            apply(*cache.cached);
            publish();
            return;
        }
        if (isScanning_) return;
    }
    loaded_ = false;
    isScanning_ = true;
    // Numbers the scans so that the latest one wins. If scan 1 is still running when a forced
    // refresh starts scan 2, scan 1 finds 1 != 2 at its end and drops its result.
    const int token = ++scanToken_;
    publish();
    runScan(std::move(ids), path, token);
}

// ids and path are taken by value so that they live in the coroutine frame; references to the
// caller's locals could dangle once it suspends.
foundation::MainTask ManageModelsPresenter::runScan(std::vector<std::string> ids, std::string path,
                                                    int token) {
    // Shared with the worker, so the memory it writes to stays alive for as long as either side
    // holds it.
    auto snapshot = std::make_shared<ScanSnapshot>();
    ScanExecutor& executor = seams_.executor ? *seams_.executor : PoolScanExecutor::shared();
    // Named locals: g++ 12 mishandles temporaries built inside a co_await operand.
    std::function<void()> work = [ids, path, store = seams_.store, snapshot] {
        *snapshot = scanInstalledModels(ids, path, store);
    };
    QFuture<void> scanned = executor.run(std::move(work));
    co_await scanned;
    // A newer scan started since: it alone lands, and clears the scanning flag.
    if (token != scanToken_) co_return;
    // Reached only by the latest scan, so an outdated result gets into neither the cache nor the
    // page.
    keep_scan(path, *snapshot);
    apply(*snapshot);
    isScanning_ = false;
    publish();
}

void ManageModelsPresenter::requestGenRemove(const QString& modelId) {
    const auto* m = model_by_id(modelId);
    // The rows' Remove is disabled while a generation model downloads.
    if (!m || anyDownloading()) return;
    // A copy, so the confirmation text and the later removal work on the model that was asked
    // about.
    pendingGenRemove_ = *m;
    showGenRemoveConfirm_ = true;
    publish();
}

void ManageModelsPresenter::cancelGenRemove() {
    pendingGenRemove_.reset();
    showGenRemoveConfirm_ = false;
    publish();
}

void ManageModelsPresenter::confirmGenRemove() {
    // Copied first and reset after the removal. performGenRemove() publishes through refresh() in
    // between, and by then the confirmation flag is already down.
    const auto pending = pendingGenRemove_;
    showGenRemoveConfirm_ = false;
    if (pending) performGenRemove(*pending);
    pendingGenRemove_.reset();
    publish();
}

void ManageModelsPresenter::requestStemRemove() {
    showStemRemoveConfirm_ = true;
    publish();
}

void ManageModelsPresenter::cancelStemRemove() {
    showStemRemoveConfirm_ = false;
    publish();
}

void ManageModelsPresenter::confirmStemRemove() {
    showStemRemoveConfirm_ = false;
    performStemRemove();
    publish();
}

// Deletes first, then tells the download manager. If the deletion throws, the manager keeps its
// entry and the exception's text becomes the page message.
void ManageModelsPresenter::performGenRemove(const LLMSettingsView::DiTModelInfo& model) {
    try {
        const int64_t bytes = models::GenerationModelStore::removeGenerationModel(
            model.id, aceStepPath(), seams_.store);
        downloads().removeDownloadedDiTModel(model.id);
        actionIsError_ = false;
        actionMessage_ = "Removed " + QString::fromStdString(model.displayName) + ". Reclaimed " +
                         modelBytesText(bytes) + ".";
    } catch (const std::exception& e) {
        actionIsError_ = true;
        actionMessage_ = QString::fromStdString(e.what());
    }
    // Runs after a failure as well, since the disk may have changed before the exception.
    refresh(true);
}

void ManageModelsPresenter::performStemRemove() {
    try {
        // The reclaimed size is what the store reports for this removal, not the figure from the
        // last scan.
        const int64_t bytes = models::GenerationModelStore::removeStemWeights(seams_.store);
        actionIsError_ = false;
        actionMessage_ =
            "Removed stem model weights. Reclaimed " + modelBytesText(bytes) + ".";
    } catch (const std::exception& e) {
        actionIsError_ = true;
        actionMessage_ = QString::fromStdString(e.what());
    }
    refresh(true);
}

// Goes by the last scan to tell whether the model is installed, and ignores the call if it is, if
// the id is unknown or if a download is running.
void ManageModelsPresenter::download(const QString& modelId) {
    const auto* m = model_by_id(modelId);
    // Only a row that is neither installed nor downloading, while nothing downloads.
    if (!m || anyDownloading()) return;
    const auto inst = genInstalled_.find(m->id);
    if (inst != genInstalled_.end() && inst->second) return;
    actionMessage_.reset();
    // The callback may fire after the page has closed. QPointer turns null when the presenter is
    // destroyed, and the callback then does nothing.
    QPointer<ManageModelsPresenter> self = this;
    models::GenerationModelStore::download(
        *m, aceStepPath(),
        [self] {
            if (self) self->refresh(true);
        },
        seams_.store);
    // Shows at once that the old message has been cleared, without waiting for the download.
    publish();
}

void ManageModelsPresenter::revealInFinder(const QString& path) {
    if (path.isEmpty()) return;
    foundation::FileReveal::reveal(fs::path(path.toStdString()), seams_.reveal);
}

}  // namespace velkor::generation::view
