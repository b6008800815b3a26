/*
 * Keeps two row lists in step with the stores they show: the candidates waiting to be published,
 * and the library tracks that can be added to them. Store signals and changed store or library
 * pointers lead to rebuild, which computes a full new row vector and hands it to syncKeyedRows to
 * bring the model over by key. User actions go the other way: they look up a row and call the
 * store or the tab, and do not touch the rows themselves. The import list also puts off its
 * rebuilds while it is inactive.
 */
#include "velkor/publisher/screens/publish_queue_lists.hpp"

#include <algorithm>
#include <utility>

#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/whole_number.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/publisher/screens/candidate_row_frame.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

namespace velkor::publisher::screens {

namespace {

// The key each of the two lists is kept by.
constexpr auto queueRowKey = [](const auto& row) { return row.key; };

// A row's publish: the store's run, awaited by a task that holds nothing of the
// list, so the run goes on when the list goes.
foundation::MainTask publishCandidateTask(QPointer<PublisherStore> store,
                                          PublishCandidate candidate, bool skipDuplicateCheck,
                                          QPointer<backend::BackendViewModel> backend,
                                          QPointer<library::LibraryStore> library) {
    // The parameters are taken by value because a coroutine outlives its caller's locals; a
    // reference to the candidate would dangle after the first suspension. The QPointer turns null
    // if the store was destroyed, and the task then ends without publishing.
    if (!store) co_return;
    if (skipDuplicateCheck)
        co_await store->publishAnywaySkippingDuplicateCheck(candidate, backend, library);
    else
        co_await store->publishSingle(candidate, backend, library);
}

}  // namespace

// The site name is read once here and reused for each frame built later.
PublishCandidateListModel::PublishCandidateListModel(QObject* parent)
    : KeyedListModel(parent), siteName_(foundation::publishingHost()) {}

int PublishCandidateListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent asks for the children of a row, and rows have none.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PublishCandidateListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
        case CandidateIdRole:
            return foundation::idText(r.key);
        case FrameRole:
            return r.frame;
        case ArtworkURLRole:
            return r.artworkURL;
        default:
            return {};
    }
}

QHash<int, QByteArray> PublishCandidateListModel::roleNames() const {
    return {{CandidateIdRole, "candidateId"}, {FrameRole, "frame"}, {ArtworkURLRole, "artworkURL"}};
}

void PublishCandidateListModel::setStore(PublisherStore* store) {
    // Setting the same store again does nothing, which avoids a needless rebuild and a second
    // connection.
    if (store_ == store) return;
    disconnect(watch_);
    store_ = store;
    if (store_)
        watch_ = connect(store_, &PublisherStore::candidatesChanged, this,
                         &PublishCandidateListModel::rebuild);
    // The signal goes out before the rebuild, so a directly connected handler still finds the
    // previous store's rows.
    emit storeChanged();
    rebuild();
}

void PublishCandidateListModel::setLibrary(library::LibraryStore* library) {
    if (library_ == library) return;
    library_ = library;
    emit libraryChanged();
    // The library decides the artwork directory, so the artwork URLs have to be worked out again.
    rebuild();
}

// The backend is used only when publishing and no row depends on it, so no rebuild follows.
void PublishCandidateListModel::setBackend(backend::BackendViewModel* backend) {
    if (backend_ == backend) return;
    backend_ = backend;
    emit backendChanged();
}

void PublishCandidateListModel::setTab(PublisherTabPresenter* tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    emit tabChanged();
}

QObject* PublishCandidateListModel::tabObject() const {
    return tab_;
}

void PublishCandidateListModel::setTabObject(QObject* o) {
    // An object of another type casts to null and so clears the tab.
    setTab(qobject_cast<PublisherTabPresenter*>(o));
}

QUrl PublishCandidateListModel::artworkURLOf(const PublishCandidate& candidate) const {
    const auto& name = candidate.sourceTrack.customArtworkFileName;
    // Without a custom artwork name or a library there is no path to build, and the URL stays
    // empty.
    if (!name || !library_) return {};
    return QUrl::fromLocalFile(library_->fileStore().artworkDirectory() + "/" +
                               QString::fromStdString(*name));
}

// Builds the wanted rows in the store's order first and changes the model only at the end. Without
// a store the new list is empty, which removes the rows present.
void PublishCandidateListModel::rebuild() {
    const int before = count();
    std::vector<Row> next;
    if (store_) {
        const QUrl site = store_->config().siteURL;
        next.reserve(store_->candidates().size());
        for (const PublishCandidate& c : store_->candidates()) {
            // A row whose candidate did not change keeps its frame: one status
            // change during a run draws one row's frame anew.
            const auto same = std::find_if(rows_.begin(), rows_.end(), [&c](const Row& r) {
                return r.key == c.id && r.candidate == c;
            });
            // Artwork is checked apart from the candidate, because its URL also depends on the
            // library, which can change while the candidate stays equal.
            if (same != rows_.end() && same->artworkURL == artworkURLOf(c)) {
                next.push_back(*same);
                continue;
            }
            next.push_back(
                {c.id, c, artworkURLOf(c), frameMap(candidateRowFrame(c, siteName_, site))});
        }
    }
    // The frame needs no comparison of its own: a row with equal candidate and artwork was copied
    // above together with its old frame.
    foundation::syncKeyedRows<Row>(
        *this, rows_, std::move(next), queueRowKey, [](const Row& a, const Row& b) {
            return a.candidate == b.candidate && a.artworkURL == b.artworkURL;
        });
    // Sent after the new rows are in place, and only if their number differs; a status change
    // alone leaves the count silent.
    if (count() != before) emit countChanged();
}

// Returns a copy on purpose: a store call made with it can set off rebuild, which replaces rows_
// while the call is still running.
std::optional<PublishCandidate> PublishCandidateListModel::candidateAt(int row) const {
    if (row < 0 || row >= count()) return std::nullopt;
    return rows_[std::size_t(row)].candidate;
}

void PublishCandidateListModel::edit(int row) {
    const auto c = candidateAt(row);
    auto* tab = qobject_cast<PublisherTabPresenter*>(tab_.data());
    // The cast gives null once the tab is gone or was not set, and the request is then dropped.
    if (c && tab) tab->setEditingCandidate(*c);
}

void PublishCandidateListModel::publish(int row) {
    // The false keeps the duplicate check on; publishAnyway passes true to skip it. A row out of
    // range starts nothing.
    if (const auto c = candidateAt(row))
        publishCandidateTask(store_, *c, false, backend_, library_);
}

void PublishCandidateListModel::publishAnyway(int row) {
    if (const auto c = candidateAt(row)) publishCandidateTask(store_, *c, true, backend_, library_);
}

void PublishCandidateListModel::remove(int row) {
    if (const auto c = candidateAt(row); c && store_) store_->removeCandidate(*c);
}

void PublishCandidateListModel::openPage(int row) {
    // QML may still hold a row number from before a rebuild, so the range is checked before
    // indexing.
    if (row < 0 || row >= count()) return;
    // A frame without this key yields an empty string, and pageURL decides whether there is an
    // address to open.
    const QString address = rows_[std::size_t(row)].frame.value("pageAddress").toString();
    // The open request's answer is not checked: the browser reports its own failures.
    if (const auto url = pageURL(address)) (void)foundation::openUrl(*url);
}

LibraryImportListModel::LibraryImportListModel(QObject* parent) : KeyedListModel(parent) {}

int LibraryImportListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LibraryImportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    const library::Track& t = r.track;
    switch (role) {
        case TrackIdRole:
            return foundation::idText(r.key);
        case TitleRole:
            return QString::fromStdString(t.title);
        case ArtistRole:
            return QString::fromStdString(t.artist.value_or(""));
        case GenreRole:
            return QString::fromStdString(t.genre.value_or(""));
        case BpmTextRole:
            // A track without a tempo gives empty text instead of "0 BPM".
            return t.bpm ? QStringLiteral("%1 BPM").arg(foundation::wholePart(*t.bpm)) : QString();
        case RatingRole:
            // Clamped while still 64 bits wide, so a huge value cannot wrap when narrowed to int:
            // 7 becomes 5 and -1 becomes 0.
            return int(std::clamp<std::int64_t>(t.rating, 0, 5));
        case QueuedRole:
            return r.queued;
        default:
            return {};
    }
}

QHash<int, QByteArray> LibraryImportListModel::roleNames() const {
    return {{TrackIdRole, "trackId"}, {TitleRole, "title"},     {ArtistRole, "artist"},
            {GenreRole, "genre"},     {BpmTextRole, "bpmText"}, {RatingRole, "rating"},
            {QueuedRole, "queued"}};
}

// The store matters here only for the queued flags; the tracks themselves come from the library.
void LibraryImportListModel::setStore(PublisherStore* store) {
    if (store_ == store) return;
    disconnect(storeWatch_);
    store_ = store;
    if (store_)
        storeWatch_ = connect(store_, &PublisherStore::candidatesChanged, this,
                              &LibraryImportListModel::rebuild);
    emit storeChanged();
    rebuild();
}

void LibraryImportListModel::setLibrary(library::LibraryStore* library) {
    if (library_ == library) return;
    disconnect(libraryWatch_);
    library_ = library;
    if (library_)
        libraryWatch_ = connect(library_, &library::LibraryStore::tracksChanged, this,
                                &LibraryImportListModel::rebuild);
    emit libraryChanged();
    rebuild();
}

void LibraryImportListModel::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // Becoming active rebuilds only if a change arrived in the meantime. exchange clears the mark
    // in the same step, and since active_ is tested first, going inactive leaves it as it was.
    if (active_ && std::exchange(stale_, false)) rebuild();
}

// While inactive, any number of changes costs just this flag, and one rebuild on activation
// catches up with them all.
void LibraryImportListModel::rebuild() {
    if (!active_) {
        stale_ = true;
        return;
    }
    const int before = count();
    std::vector<Row> next;
    if (library_) {
        // The queued ids are gathered once, then searched for each track: 1000 tracks and 20
        // candidates mean at most 20000 id comparisons. Without a store the list stays empty and
        // no track shows as queued.
        std::vector<QUuid> queued;
        if (store_)
            for (const PublishCandidate& c : store_->candidates())
                queued.push_back(c.id);
        next.reserve(library_->tracks().size());
        for (const library::Track& t : library_->tracks())
            next.push_back(
                {t.id, t, std::find(queued.begin(), queued.end(), t.id) != queued.end()});
    }
    // A row counts as changed when its track data or its queued flag differs, so adding one
    // candidate alters just that track's row.
    foundation::syncKeyedRows<Row>(
        *this, rows_, std::move(next), queueRowKey,
        [](const Row& a, const Row& b) { return a.queued == b.queued && a.track == b.track; });
    if (count() != before) emit countChanged();
}

void LibraryImportListModel::add(int row) {
    if (row < 0 || row >= count() || !store_) return;
    // The track is copied into a new vector, so it stays valid if the store's signal rebuilds
    // rows_ during the call. The queued flag is not set here; it follows from that rebuild.
    store_->addCandidates({rows_[std::size_t(row)].track});
}

}  // namespace velkor::publisher::screens
