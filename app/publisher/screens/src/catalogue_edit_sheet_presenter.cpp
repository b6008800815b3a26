/*
 * Holds one catalogue track while it is edited: the track as it came, and a draft of its editable
 * fields. setTrack fills both, editedTrack lays the draft over the original, and save hands the
 * result to the catalogue presenter. Two coroutines ask the back end whether artwork can be
 * generated and to generate it, and they report to the sheet through its two flag setters. The
 * rest are read-only texts and the page link, derived from the held track on each call.
 */
#include "velkor/publisher/screens/catalogue_edit_sheet_presenter.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/url_opener.hpp"

namespace velkor::publisher::screens {

namespace {

QString editText(const std::string& s) {
    return QString::fromStdString(s);
}

std::string editStd(const QString& s) {
    return s.toStdString();
}

// Both tasks hold the sheet weakly: a closed sheet's answer only logs.
foundation::MainTask editSheetHealth(QPointer<backend::BackendViewModel> backend,
                                     QPointer<CatalogueEditSheetPresenter> sheet) {
    // Without a back end there is nothing to wait for, so the sheet is told at once.
    if (!backend) {
        if (sheet) sheet->setLumbrelAvailable(false);
        co_return;
    }
    const auto health = co_await backend->checkLumbrelHealth();
    // The pointer is tested after the wait, because the sheet may have been destroyed meanwhile
    // and the pointer is then null. An error answer counts as not available.
    if (sheet) sheet->setLumbrelAvailable(health && health->available);
}

// The parameters are taken by value, so they live in the coroutine's frame after the caller has
// returned. References could dangle at the first wait.
foundation::MainTask editSheetArtwork(QPointer<backend::BackendViewModel> backend,
                                      backend::ArtworkRequest request,
                                      QPointer<CatalogueEditSheetPresenter> sheet) {
    // Starts out as the "not running" error, so a missing back end takes the same logging path as
    // a failed call.
    std::expected<backend::Artwork, backend::BackendError> answer =
        std::unexpected(backend::BackendError(backend::RPCClientError::notRunning()));
    if (backend) answer = co_await backend->generateTrackArtwork(request);
    if (!answer)
        foundation::AppLog::error("Lumbrel generation failed: " + answer.error().description());
    else if (!answer->imagePath.empty())
        foundation::AppLog::info("Lumbrel generated artwork at: " + answer->imagePath);
    // Reached on success, failure and a missing back end alike, so the sheet does not stay in its
    // generating state.
    if (sheet) sheet->setGeneratingArtwork(false);
}

}  // namespace

// The counterpart of withMetadata. An editable field has to be added to both: left out here it
// loads blank, left out there its edits are dropped.
TrackMetadata metadataOf(const CatalogueTrack& t) {
    TrackMetadata m;
    m.title = editText(t.title);
    m.artist = editText(t.artist);
    m.album = editText(t.album);
    m.genre = editText(t.genre);
    m.subgenre = editText(t.subgenre);
    m.description = editText(t.description);
    m.backstory = editText(t.backstory);
    m.backstoryVisibility = editText(t.backstoryVisibility);
    m.mood = editText(t.mood);
    m.energy = t.energy;
    m.tags = editText(t.tags);
    m.language = editText(t.language);
    m.isExplicit = t.isExplicit;
    m.credits = t.credits;
    m.bpmString = editText(t.bpm);
    m.musicalKey = editText(t.musicalKey);
    m.lyrics = editText(t.lyrics);
    m.duration = t.duration;
    return m;
}

// The track comes in by value and only the draft's fields are overwritten, so its id, slug, play
// count and artwork address come through unchanged.
CatalogueTrack withMetadata(CatalogueTrack t, const TrackMetadata& m) {
    t.title = editStd(m.title);
    t.artist = editStd(m.artist);
    t.album = editStd(m.album);
    t.genre = editStd(m.genre);
    t.subgenre = editStd(m.subgenre);
    t.description = editStd(m.description);
    t.backstory = editStd(m.backstory);
    t.backstoryVisibility = editStd(m.backstoryVisibility);
    t.mood = editStd(m.mood);
    t.energy = m.energy;
    t.tags = editStd(m.tags);
    t.language = editStd(m.language);
    t.isExplicit = m.isExplicit;
    t.credits = m.credits;
    t.bpm = editStd(m.bpmString);
    t.musicalKey = editStd(m.musicalKey);
    t.lyrics = editStd(m.lyrics);
    // The duration is shown, never edited here.
    return t;
}

// Facts that are missing get no row, so the number of rows varies. The play count is there in any
// case, even at 0.
std::vector<PublishingInfoRow> publishingInfoRows(const CatalogueTrack& t, const QLocale& locale) {
    std::vector<PublishingInfoRow> rows;
    if (t.publishedAt)
        rows.push_back({QStringLiteral("Published"),
                        foundation::dateText(*t.publishedAt, foundation::DateStyle::long_,
                                             foundation::TimeStyle::short_, locale)});
    rows.push_back({QStringLiteral("Play Count"), QString::number(t.playCount)});
    // asprintf formats in the C locale, whatever the user's.
    if (t.rating > 0) rows.push_back({QStringLiteral("Rating"), QString::asprintf("%.1f", t.rating)});
    if (!t.trackSlug.empty()) rows.push_back({QStringLiteral("Slug"), editText(t.trackSlug)});
    if (!t.studioTrackId.empty())
        rows.push_back({QStringLiteral("Studio Track ID"), editText(t.studioTrackId)});
    return rows;
}

CatalogueEditSheetPresenter::CatalogueEditSheetPresenter(QObject* parent) : QObject(parent) {}

// An object of another type casts to null and is treated like no catalogue. The track being edited
// is read once, here. One trackChanged goes out either way, since setTrack sends its own, and the
// page link needs it even when the track stays the same.
void CatalogueEditSheetPresenter::setCatalogueObject(QObject* o) {
    auto* c = qobject_cast<catalogue::CataloguePresenter*>(o);
    if (c == catalogue_) return;
    catalogue_ = c;
    if (c && c->editingCatalogueTrack())
        setTrack(*c->editingCatalogueTrack());
    else
        emit trackChanged();
}

void CatalogueEditSheetPresenter::setBackendObject(QObject* o) {
    auto* b = qobject_cast<backend::BackendViewModel*>(o);
    if (b == backend_) return;
    backend_ = b;
    emit backendChanged();
}

// Track and draft are both replaced before the signal, so listeners see a matching pair. Edits not
// yet saved are overwritten.
void CatalogueEditSheetPresenter::setTrack(const CatalogueTrack& track) {
    track_ = track;
    draft_.load(metadataOf(track));
    emit trackChanged();
}

// Merged anew on each call, leaving track_ as it was loaded. Without a track the result is an
// empty one, which is why save() tests track_ first.
CatalogueTrack CatalogueEditSheetPresenter::editedTrack() const {
    return track_ ? withMetadata(*track_, draft_.values()) : CatalogueTrack{};
}

QString CatalogueEditSheetPresenter::trackId() const {
    return track_ ? editText(track_->trackId) : QString();
}

QString CatalogueEditSheetPresenter::artworkUrl() const {
    return track_ ? editText(track_->artworkUrl) : QString();
}

// infoValues() walks the same rows in the same order, so label i belongs to value i. A filter
// added to one must be added to the other.
QStringList CatalogueEditSheetPresenter::infoLabels() const {
    QStringList out;
    if (track_)
        for (const auto& r : publishingInfoRows(*track_))
            out << r.label;
    return out;
}

QStringList CatalogueEditSheetPresenter::infoValues() const {
    QStringList out;
    if (track_)
        for (const auto& r : publishingInfoRows(*track_))
            out << r.value;
    return out;
}

QString CatalogueEditSheetPresenter::openPageText() const {
    return QStringLiteral("Open on ") + foundation::publishingHost();
}

QString CatalogueEditSheetPresenter::pageLink() const {
    if (!track_ || !catalogue_) return {};
    return catalogue_->pageLinkFor(*track_);
}

QString CatalogueEditSheetPresenter::artworkTooltip() const {
    return lumbrelAvailable_ ? QStringLiteral("Generate artwork using Velkor's Lumbrel")
                             : QStringLiteral("Lumbrel not running");
}

// Availability and the generating flag share one signal, so its listeners should read both again.
void CatalogueEditSheetPresenter::setLumbrelAvailable(bool available) {
    if (available == lumbrelAvailable_) return;
    lumbrelAvailable_ = available;
    emit artworkStateChanged();
}

void CatalogueEditSheetPresenter::setGeneratingArtwork(bool generating) {
    if (generating == generating_) return;
    generating_ = generating;
    emit artworkStateChanged();
}

// Starts the question and returns; the answer arrives later through setLumbrelAvailable.
void CatalogueEditSheetPresenter::appeared() {
    editSheetHealth(backend_, QPointer<CatalogueEditSheetPresenter>(this));
}

void CatalogueEditSheetPresenter::generateArtwork() {
    if (!track_ || !canGenerateArtwork()) return;
    // Set before the task starts. If the task ended at once, setting it afterwards would leave the
    // flag on.
    setGeneratingArtwork(true);
    const TrackMetadata& m = draft_.values();
    // The request copies the draft's present texts, saved or not, so typing during the generation
    // does not change it.
    backend::ArtworkRequest request{track_->trackId, editStd(m.title), editStd(m.artist),
                                    std::nullopt, editStd(m.genre), std::nullopt};
    editSheetArtwork(backend_, std::move(request), QPointer<CatalogueEditSheetPresenter>(this));
}

// Passes on the merged track only; the held track and the draft stay as they are.
void CatalogueEditSheetPresenter::save() {
    if (track_ && catalogue_) catalogue_->saveEditedTrack(editedTrack());
}

void CatalogueEditSheetPresenter::openPage() {
    // Only web pages go to the desktop: the site's text could name any handler.
    if (const auto url = catalogue::openablePageLink(pageLink())) foundation::openUrl(*url);
}

void CatalogueEditSheetPresenter::copyLink() {
    if (!track_) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(pageLink());
}

}  // namespace velkor::publisher::screens
