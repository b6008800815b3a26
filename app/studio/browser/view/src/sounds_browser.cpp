/*
 * Shows the sounds of a folder on disk as list rows, with filters, audition, loading into the
 * project and a second panel that downloads packs into that folder. The rows aren't kept here:
 * they are read live from the vault model's visible list, and a change there reaches the view as a
 * model reset. The project's tempo and key flow the other way, from the view model's snapshot into
 * the vault. start() begins the first scan of a vault the browser made itself; a finished download
 * or tempo refresh scans again through callbacks that hold the vault by weak pointer.
 */
#include "velkor/studio/browser/view/sounds_browser.hpp"

#include <filesystem>
#include <set>

#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio::browser {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::unique_ptr<StudioSoundsGetModel> network_get_model() {
    // Two transports: a download never queues behind a catalogue read.
    auto downloads = std::make_shared<StudioSoundsNetworkTransport>();
    auto reads = std::make_shared<StudioSoundsNetworkTransport>();
    const QUrl base = StudioSoundsEndpoint::base();
    return std::make_unique<StudioSoundsGetModel>(
        StudioSoundsDownloader(downloads, StudioSoundsCatalogClient(downloads, base)),
        StudioSoundsCatalogClient(reads, base));
}

}  // namespace

QVariant StudioSoundPacksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& p = packs_[size_t(index.row())];
    switch (role) {
        case SlugRole:
            return q(p.slug);
        case TitleRole:
            return q(p.title);
        case CountRole:
            return qlonglong(p.assetCount);
        case CountTextRole:
            return QString::number(p.assetCount) + QStringLiteral(" sounds");
        default:
            return {};
    }
}

QHash<int, QByteArray> StudioSoundPacksModel::roleNames() const {
    return {{SlugRole, "slug"},
            {TitleRole, "title"},
            {CountRole, "count"},
            {CountTextRole, "countText"}};
}

// Called on each change of the get model, whether or not the packs are what changed. An equal list
// returns early so the view isn't reset for nothing.
void StudioSoundPacksModel::setPacks(std::vector<StudioSoundsCatalogPack> packs) {
    if (packs == packs_) return;
    beginResetModel();
    packs_ = std::move(packs);
    endResetModel();
}

StudioSoundsBrowser::StudioSoundsBrowser(QObject* parent)
    : StudioSoundsBrowser(nullptr, nullptr, nullptr, parent) {}

// Null arguments are replaced by objects made and owned here; models passed in stay the caller's
// and must outlive the browser. injected_ is fixed in the initialiser list, before the parameter
// is reassigned, so it still tells the two cases apart.
StudioSoundsBrowser::StudioSoundsBrowser(StudioSoundsVaultModel* injected,
                                         StudioSoundsGetModel* injectedGet,
                                         std::unique_ptr<StudioSoundAuditionPlayer> player,
                                         QObject* parent)
    : QAbstractListModel(parent), injected_(injected != nullptr) {
    if (!injected) {
        ownVault_ = std::make_unique<StudioSoundsVaultModel>(
            StudioSoundsVaultLocation::resolved(foundation::app_defaults()));
        injected = ownVault_.get();
    }
    if (!injectedGet) {
        ownGet_ = network_get_model();
        injectedGet = ownGet_.get();
    }
    vault_ = injected;
    get_ = injectedGet;
    player_ = player ? std::move(player) : std::make_unique<StudioSoundAuditionPlayer>(true);
    connect(vault_, &StudioSoundsVaultModel::changed, this, &StudioSoundsBrowser::onFolder);
    connect(get_, &StudioSoundsGetModel::changed, this, [this] {
        // Packs go in before the signal, so a handler of getChanged reads the new list.
        packs_.setPacks(get_->packs());
        emit getChanged();
    });
    connect(player_.get(), &StudioSoundAuditionPlayer::changed, this,
            &StudioSoundsBrowser::onPlayer);
    // The key's late answer (or a key saved anywhere) shows or hides the key row.
    connect(&foundation::NotificationCenter::shared(), &foundation::NotificationCenter::posted,
            this, [this](const QString& name) {
                if (name == QLatin1String(foundation::notification::keychainItemChanged))
                    emit getChanged();
            });
    // An injected model may already hold packs, and its signal only tells of later changes.
    packs_.setPacks(get_->packs());
}

// The QObject base ends connections only after the members are destroyed. With this one cut here,
// a snapshot can't call syncProject() in between.
StudioSoundsBrowser::~StudioSoundsBrowser() {
    QObject::disconnect(snapshotConnection_);
}

int StudioSoundsBrowser::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(vault_->visible().size());
}

// Null for a row out of range, which data(), audition() and loadIntoSampler() rely on in place of
// range checks of their own. The pointer comes from the vault's list, so use it before the vault
// changes.
const StudioSoundAsset* StudioSoundsBrowser::at(int row) const {
    const auto& v = vault_->visible();
    return row >= 0 && size_t(row) < v.size() ? v[size_t(row)] : nullptr;
}

QVariant StudioSoundsBrowser::data(const QModelIndex& index, int role) const {
    const StudioSoundAsset* a = index.isValid() ? at(index.row()) : nullptr;
    if (!a) return {};
    switch (role) {
        case IdRole:
            return q(a->id);
        case NameRole:
            return q(a->name);
        case MetaRole:
            return q(a->metaLine());
        case PathRole:
            return q(a->path);
        case AuditioningRole:
            return player_->auditioningID() == a->id;
        case DragTextRole:
            return QStringLiteral("velkor-sound:") + q(a->path);
        case ExistsRole: {
            // Asked of the file system on every read: the file may go after the scan.
            std::error_code ec;
            return std::filesystem::is_regular_file(a->path, ec);
        }
        default:
            return {};
    }
}

QHash<int, QByteArray> StudioSoundsBrowser::roleNames() const {
    return {{IdRole, "soundId"},
            {NameRole, "name"},
            {MetaRole, "metaLine"},
            {PathRole, "path"},
            {AuditioningRole, "auditioning"},
            {DragTextRole, "dragText"},
            {ExistsRole, "exists"}};
}

QObject* StudioSoundsBrowser::viewModelObject() const {
    return vm_.data();
}

void StudioSoundsBrowser::setViewModel(QObject* vm) {
    auto* typed = qobject_cast<studio::StudioViewModel*>(vm);
    if (typed == vm_) return;
    QObject::disconnect(snapshotConnection_);
    vm_ = typed;
    if (vm_)
        snapshotConnection_ = connect(vm_, &studio::StudioViewModel::snapshotChanged, this,
                                      &StudioSoundsBrowser::syncProject);
    if (started_) syncProject();
    emit viewModelChanged();
}

QObject* StudioSoundsBrowser::pickerObject() const {
    return picker_.data();
}

void StudioSoundsBrowser::setPicker(QObject* picker) {
    auto* typed = qobject_cast<studio::StudioSoundPicker*>(picker);
    if (typed == picker_) return;
    picker_ = typed;
    emit pickerChanged();
}

// Runs once; later calls do nothing. Tempo and key go in before the scan, so the vault has them
// when its sounds arrive. An injected vault isn't scanned from here: that is up to whoever passed
// it.
void StudioSoundsBrowser::start() {
    if (started_) return;
    started_ = true;
    syncProject();
    if (!injected_ && vault_->phase() == StudioSoundsVaultModel::Phase::idle) vault_->rescan();
}

void StudioSoundsBrowser::syncProject() {
    // One branch is a temporary, so the whole expression is one too; binding it to the reference
    // keeps it alive to the end of the function.
    const auto& s = vm_ ? vm_->snapshot() : std::optional<engine_client::StudioProjectSnapshot>();
    const double bpm = s ? s->tempoBPM : 120.0;
    std::optional<std::string> key;
    if (s) key = s->key;
    // Only a change is written: the folder model recomputes on every write
    // while its switch is on.
    if (lastBPM_ != bpm) {
        lastBPM_ = bpm;
        vault_->setProjectBPM(bpm);
    }
    if (lastKey_ != key || !started_) {
        lastKey_ = key;
        vault_->setProjectKey(key);
    }
}

QString StudioSoundsBrowser::query() const {
    return q(vault_->filter().query);
}

// The one way a filter reaches the vault in this class. Comparing first means an unchanged filter
// is neither written nor announced.
void StudioSoundsBrowser::writeFilter(StudioSoundFilter f) {
    if (f == vault_->filter()) return;
    vault_->setFilter(f);
    emit filterChanged();
}

// Starts from the filter in force, so kind, inTempo and inKey survive a new text.
void StudioSoundsBrowser::setQuery(const QString& text) {
    auto f = vault_->filter();
    f.query = text.toStdString();
    writeFilter(std::move(f));
}

// Names the kind only; the inTempo and inKey switches are separate and can be on with any of
// these. A kind without a chip of its own shows as all.
QString StudioSoundsBrowser::kindChip() const {
    const auto& k = vault_->filter().kind;
    if (!k) return QStringLiteral("all");
    switch (*k) {
        case StudioSoundKind::oneShot:
            return QStringLiteral("hits");
        case StudioSoundKind::loop:
            return QStringLiteral("loops");
        case StudioSoundKind::stem:
            return QStringLiteral("stems");
        default:
            return QStringLiteral("all");
    }
}

void StudioSoundsBrowser::clickChip(const QString& chip) {
    auto f = vault_->filter();
    // A second click on the active kind clears it: loops then loops again ends with no kind, while
    // loops then hits ends on hits.
    auto flip = [&](StudioSoundKind k) { f.kind = f.kind == k ? std::nullopt : std::optional(k); };
    if (chip == QLatin1String("all"))
        f.kind.reset();
    else if (chip == QLatin1String("hits"))
        flip(StudioSoundKind::oneShot);
    else if (chip == QLatin1String("loops"))
        flip(StudioSoundKind::loop);
    else if (chip == QLatin1String("stems"))
        flip(StudioSoundKind::stem);
    else if (chip == QLatin1String("inTempo"))
        f.inTempo = !f.inTempo;
    else if (chip == QLatin1String("inKey"))
        f.inKey = !f.inKey;
    else
        return;
    writeFilter(std::move(f));
}

QString StudioSoundsBrowser::summary() const {
    return q(vault_->summary());
}

QString StudioSoundsBrowser::emptyMessage() const {
    const auto m = vault_->emptyMessage();
    return m ? q(*m) : QString();
}

// Offers the folder button when the folder is missing or held no sounds. If sounds were found but
// the filter hides them all, the message comes without the button.
bool StudioSoundsBrowser::chooseFolderShown() const {
    if (!vault_->emptyMessage()) return false;
    return vault_->phase() == StudioSoundsVaultModel::Phase::missingRoot ||
           vault_->assets().empty();
}

QString StudioSoundsBrowser::failure() const {
    return player_->failure() ? q(*player_->failure()) : QString();
}

QString StudioSoundsBrowser::auditioningID() const {
    return player_->auditioningID() ? q(*player_->auditioningID()) : QString();
}

// The new list is already in the vault, so nothing is swapped between the two calls; they make the
// view read every row again. getChanged follows because temposEnabled() depends on whether the
// vault has sounds.
void StudioSoundsBrowser::onFolder() {
    beginResetModel();
    endResetModel();
    emit folderChanged();
    emit getChanged();
}

void StudioSoundsBrowser::onPlayer() {
    const auto now = player_->auditioningID();
    if (now != shownAuditioning_) {
        const auto& v = vault_->visible();
        // Both the row that stops and the row that starts need repainting: going from a to b
        // touches a and b, from b to nothing only b. shownAuditioning_ still holds the old id
        // here, so it must be updated after the loop.
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i]->id == now || v[i]->id == shownAuditioning_) {
                const auto ix = index(int(i));
                emit dataChanged(ix, ix, {AuditioningRole});
            }
        shownAuditioning_ = now;
    }
    // Sent even when the id is the same, since failure() can change without it.
    emit playerChanged();
}

void StudioSoundsBrowser::audition(int row) {
    if (const auto* a = at(row)) StudioSoundsBrowserActions::audition(*a, *player_);
}

void StudioSoundsBrowser::loadIntoSampler(int row) {
    const auto* a = at(row);
    if (a && vm_) vm_->addSamplerTrack(a->path);
}

// No answer from the dialog leaves both the stored folder and the vault alone. Otherwise the
// choice is stored, for the constructor to resolve another time, and scanned now.
void StudioSoundsBrowser::chooseFolder() {
    if (!picker_) return;
    const auto chosen =
        picker_->askFolder(QStringLiteral("Choose the folder your downloaded sounds are in."),
                           QStringLiteral("Use This Folder"));
    if (!chosen) return;
    StudioSoundsVaultLocation::set(*chosen, foundation::app_defaults());
    vault_->rescan(*chosen);
}

// Opening the panel asks for the catalogue each time; closing it leaves a running download alone.
void StudioSoundsBrowser::toggleGet() {
    showGet_ = !showGet_;
    if (showGet_) get_->loadCatalogue();
    emit getChanged();
}

QString StudioSoundsBrowser::statusLine() const {
    return q(get_->statusLine());
}

bool StudioSoundsBrowser::working() const {
    return get_->phase().what == StudioSoundsGetModel::Phase::Case::working;
}

bool StudioSoundsBrowser::keyRowShown() const {
    // Never waits on the keyring, and a key it has not answered for yet is
    // not a missing one: the row would invite a key over the stored one.
    auto& item = StudioSoundsAccount::item();
    return !item.knownValue() && !item.isPending();
}

QString StudioSoundsBrowser::keyPlaceholder() const {
    return QStringLiteral("Paste your ") + q(StudioSoundsEndpoint::host()) + QStringLiteral(" key");
}

bool StudioSoundsBrowser::temposEnabled() const {
    return !vault_->assets().empty() && !working();
}

void StudioSoundsBrowser::saveKey(const QString& draft) {
    // A blank draft never deletes a stored key.
    if (draft.trimmed().isEmpty()) return;
    StudioSoundsAccount::item().set(draft.toStdString());
    emit getChanged();
}

// The download may end after the vault is gone, so the callback holds a QPointer and a copy of the
// root, and nothing of this object. The toast is shown either way; only the rescan needs the
// vault.
void StudioSoundsBrowser::getPack(const QString& slug) {
    const std::filesystem::path root = vault_->root();
    QPointer<StudioSoundsVaultModel> vault(vault_);
    get_->download(slug.toStdString(), root, [vault, root](const StudioSoundsPackOutcome& o) {
        foundation::ToastManager::shared().show(
            q(o.summary()),
            o.failed().empty() ? foundation::ToastStyle::Success : foundation::ToastStyle::Warning,
            3);
        // The folder of the download's start, even if another was chosen since.
        if (vault) vault->rescan(root);
    });
}

void StudioSoundsBrowser::stopDownload() {
    get_->cancel();
}

void StudioSoundsBrowser::refreshTempos() {
    if (!temposEnabled()) return;
    // Ids come from all the vault's sounds, not just the rows the filter shows.
    std::set<std::string> present;
    for (const auto& a : vault_->assets())
        present.insert(a.id);
    QPointer<StudioSoundsVaultModel> vault(vault_);
    get_->refreshTempos(vault_->root(), present, [vault](const std::filesystem::path& folder) {
        if (vault) vault->rescan(folder);
    });
}

}  // namespace velkor::studio::browser
