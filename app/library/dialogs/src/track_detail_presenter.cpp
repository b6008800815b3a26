/*
 * Keeps a working copy of one track for its detail sheet and turns the sheet's edits, prompts and
 * file choices into signals and store calls. present() loads the copy; the field setters change it
 * and emit editedTrackChanged, which followEdits() uses to bring the credits, text bindings and
 * album suggestions back in line. Field edits stay in the copy until save() emits it, while
 * choosing or removing artwork writes to the library at once. Backend work runs in coroutines that
 * may finish after the sheet has moved on, so their answers are matched against presentation_
 * before they touch it.
 */
#include "velkor/library/dialogs/track_detail_presenter.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeDatabase>

#include <cmath>
#include <functional>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/file_reveal.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/dialogs/track_row_faces.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::library::dialogs {

namespace {

// The push outlives the sheet: it holds the stores weakly, never the sheet.
foundation::MainTask pushEdits(QPointer<publisher::PublisherStore> publisher,
                               QPointer<backend::BackendViewModel> backend, Track track,
                               publisher::CatalogueTrack counterpart) {
    // The store may have gone before the push starts. The track and its counterpart are held by
    // value, so they last as long as the coroutine does.
    if (!publisher) co_return;
    auto pushing = publisher->pushLocalMetadataToServer(track, counterpart, backend.data());
    co_await pushing;
}

}  // namespace

// Ties the text bindings and the edited track together in both directions. An edit sets the
// bindings through followEdits(), and a binding's change comes back through setArtistText() or
// setAlbumText(). The circle ends there, because those setters return without a signal when the
// value is already stored.
TrackDetailPresenter::TrackDetailPresenter(QObject* parent) : QObject(parent) {
    connect(this, &TrackDetailPresenter::editedTrackChanged, this,
            &TrackDetailPresenter::followEdits);
    connect(&artistBinding_, &foundation::TextBinding::textChanged, this,
            [this] { setArtistText(artistBinding_.text()); });
    connect(&albumBinding_, &foundation::TextBinding::textChanged, this,
            [this] { setAlbumText(albumBinding_.text()); });
}

// Can be called again with other stores: the watch on the former library is dropped first, so its
// changes no longer reach this sheet. The suggestions are then read from the new library, or put
// off if the sheet is inactive.
void TrackDetailPresenter::setStores(LibraryStore* library, backend::BackendViewModel* backend,
                                     publisher::PublisherStore* publisher) {
    library_ = library;
    backend_ = backend;
    publisher_ = publisher;
    disconnect(libraryWatch_);
    if (library_)
        libraryWatch_ = connect(library_, &LibraryStore::tracksChanged, this,
                                &TrackDetailPresenter::tracksDidChange);
    // Cleared before the call, since tracksDidChange() sets it again when the sheet is inactive.
    stale_ = false;
    tracksDidChange();
}

void TrackDetailPresenter::tracksDidChange() {
    // Forgetting the artist makes the next readAlbumSuggestions() ask the library again, even for
    // the same artist, whose albums may now differ. This has to happen for an inactive sheet too.
    albumsFor_.reset();
    // An inactive sheet just notes that it is behind; several changes in a row then cost one read,
    // when setActive(true) finds the flag.
    if (!active_) {
        stale_ = true;
        return;
    }
    readArtistSuggestions();
    readAlbumSuggestions();
}

void TrackDetailPresenter::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    // The flag is taken and cleared in one step, so switching on and off again without a library
    // change reads nothing.
    if (active_ && std::exchange(stale_, false)) tracksDidChange();
}

// Runs on each editedTrackChanged, whichever setter caused it. Absent credits are shown as an
// empty list, and the album suggestions follow the artist.
void TrackDetailPresenter::followEdits() {
    credits_.sync(edited_.credits.value_or(std::vector<Credit>{}));
    artistBinding_.setText(artistText());
    albumBinding_.setText(albumText());
    readAlbumSuggestions();
}

void TrackDetailPresenter::readArtistSuggestions() {
    QStringList out;
    if (library_)
        for (const std::string& a : library_->getAllArtists())
            if (a != "Working Files") out << QString::fromStdString(a);
    // An unchanged list sends no signal, so library changes that leave the artists alone do not
    // disturb whatever shows the suggestions.
    if (out == artistSuggestions_) return;
    artistSuggestions_ = out;
    emit artistSuggestionsChanged();
}

void TrackDetailPresenter::readAlbumSuggestions() {
    // Edits to other fields arrive here too: changing the title while the artist stays "A" returns
    // at once, without asking the library.
    if (albumsFor_ && *albumsFor_ == edited_.artist) return;
    albumsFor_ = edited_.artist;
    QStringList out;
    if (library_)
        for (const std::string& a : library_->getAllAlbums(edited_.artist))
            if (a != "Unsorted") out << QString::fromStdString(a);
    if (out == albumSuggestions_) return;
    albumSuggestions_ = out;
    emit albumSuggestionsChanged();
}

void TrackDetailPresenter::setCreditsExpanded(bool expanded) {
    if (expanded == creditsExpanded_) return;
    creditsExpanded_ = expanded;
    emit creditsExpandedChanged();
}

// Starts the sheet over for a track. Unlike setEditedTrack(), it emits even when the track equals
// the one already held, because the artwork seed, alerts and Lumbrel state start over as well.
void TrackDetailPresenter::present(const Track& track) {
    // Raised first: answers still under way carry the former number and are dropped when they
    // arrive.
    ++presentation_;
    edited_ = track;
    seed_ = foundation::idText(track.id);
    exportError_.reset();
    setAlerts(false, false, false);
    // Also ends the generating state of the former presentation, whose own answer will no longer
    // be allowed to do so.
    setLumbrel(false, false);
    setCreditsExpanded(false);
    emit albumArtSeedChanged();
    emit editedTrackChanged();
    // Comes last because it captures the new presentation number, and because its answer must not
    // be overwritten by the reset above.
    probeLumbrel();
}

// Replaces the copy within the same presentation, so a probe or a generation under way can still
// deliver its answer.
void TrackDetailPresenter::setEditedTrack(const Track& track) {
    if (track == edited_) return;
    edited_ = track;
    emit editedTrackChanged();
}

QStringList TrackDetailPresenter::imageNameFilters() {
    const QMimeDatabase db;
    QStringList out;
    for (const char* type : {"image/jpeg", "image/png", "image/heic"}) {
        const QMimeType mime = db.mimeTypeForName(QString::fromLatin1(type));
        // A type the MIME database does not know adds no filter, so the list may hold fewer than
        // three entries.
        if (mime.isValid()) out << mime.filterString();
    }
    return out;
}

// Gives a path only when the cache can supply a picture for it. A stored name whose file is
// missing or unreadable therefore counts as no artwork, and the caller gets an empty string.
QString TrackDetailPresenter::artworkPath() const {
    if (!edited_.customArtworkFileName) return {};
    const FileStore& files = library_ ? library_->fileStore() : FileStore::shared();
    const QString path =
        files.artworkDirectory() + "/" + QString::fromStdString(*edited_.customArtworkFileName);
    return artwork::ArtworkDecodeCache::image(path) ? path : QString();
}

// Names the sheet's blocks from top to bottom, with a divider between neighbours and none at
// either end. Without generation settings there are 8 blocks and 7 dividers, 15 entries; with
// them, 17.
QStringList TrackDetailPresenter::blocks() const {
    QStringList names{"artwork", "Track Information", "Music Details", "Credits",
                      "Description", "Lyrics"};
    if (edited_.generationParams) names << "Generation Settings";
    names << "File Information" << "actions";
    QStringList out;
    for (const QString& n : names) {
        if (!out.isEmpty()) out << "divider";
        out << n;
    }
    return out;
}

QString TrackDetailPresenter::syncPromptTitle() const {
    return QStringLiteral("Update on %1?").arg(foundation::publishingHost());
}

QString TrackDetailPresenter::syncPromptMessage() const {
    return QStringLiteral("This track is published. Would you like to push your changes to %1?")
        .arg(foundation::publishingHost());
}

QString TrackDetailPresenter::deleteMessage() {
    return QStringLiteral(
        "This action cannot be undone. The audio file will be permanently deleted.");
}

// Sets the three alert flags together, with one signal if something changed. Callers that mean to
// change one flag pass the current values of the other two.
void TrackDetailPresenter::setAlerts(bool del, bool sync, bool exportError) {
    if (del == showDelete_ && sync == showSync_ && exportError == showExportError_) return;
    showDelete_ = del;
    showSync_ = sync;
    showExportError_ = exportError;
    emit alertsChanged();
}

void TrackDetailPresenter::setLumbrel(bool available, bool generating) {
    if (available == lumbrelAvailable_ && generating == generating_) return;
    lumbrelAvailable_ = available;
    generating_ = generating;
    emit lumbrelChanged();
}

// Hands out the edited copy first, then decides whether the sheet may go. A published track keeps
// it open with the sync prompt, and notNow() or updateServer() closes it later; other tracks close
// straight away.
void TrackDetailPresenter::save() {
    emit saved(edited_);
    const bool published =
        publisher_ && publisher_->publishedStudioTrackIds().contains(
                          publisher::studioTrackIdText(edited_.id));
    if (published)
        setAlerts(showDelete_, true, showExportError_);
    else
        emit closeRequested();
}

void TrackDetailPresenter::notNow() {
    setAlerts(showDelete_, false, showExportError_);
    emit closeRequested();
}

// Starts the push and closes without waiting for it; pushEdits() has its own copy of the track. If
// the publisher knows no counterpart, the sheet closes and nothing is sent.
void TrackDetailPresenter::updateServer() {
    setAlerts(showDelete_, false, showExportError_);
    if (publisher_)
        if (auto counterpart = publisher_->catalogueTrackForLibraryTrack(edited_.id))
            pushEdits(publisher_, backend_, edited_, *counterpart);
    emit closeRequested();
}

void TrackDetailPresenter::cancel() { emit closeRequested(); }

void TrackDetailPresenter::requestDelete() { setAlerts(true, showSync_, showExportError_); }

void TrackDetailPresenter::cancelDelete() { setAlerts(false, showSync_, showExportError_); }

// The delete request goes out before the close request, so its receiver is reached while the sheet
// has not yet been told to go.
void TrackDetailPresenter::confirmDelete() {
    setAlerts(false, showSync_, showExportError_);
    emit deleteRequested();
    emit closeRequested();
}

void TrackDetailPresenter::dismissExportError() { setAlerts(showDelete_, showSync_, false); }

void TrackDetailPresenter::sendToStudio() {
    emit sendToStudioRequested();
    emit closeRequested();
}

void TrackDetailPresenter::exportAudio() {
    emit exportRequested();
    emit closeRequested();
}

void TrackDetailPresenter::revealAudioFile() const {
    const FileStore& files = library_ ? library_->fileStore() : FileStore::shared();
    foundation::FileReveal::reveal(
        (files.audioDirectory() + "/" + QString::fromStdString(edited_.audioFileName)).toStdString());
}

void TrackDetailPresenter::askForArtwork() {
    // A question still open when the sheet goes is answered with nothing,
    // which touches no member.
    artworkChooser_.ask(QStringLiteral("Choose custom artwork for this track"), imageNameFilters(),
                        [this](const std::optional<QString>& file) {
                            if (file) chooseArtwork(QUrl::fromLocalFile(*file));
                        });
}

// Stores the picture through the library, then looks the track up again to learn the file name the
// library gave it. That one field is copied over; taking the whole track would discard edits not
// yet saved.
void TrackDetailPresenter::chooseArtwork(const std::optional<QUrl>& file) {
    if (!file || !library_) return;
    library_->setTrackArtwork(edited_.id, *file);
    for (const Track& t : library_->tracks())
        if (t.id == edited_.id) {
            if (t.customArtworkFileName != edited_.customArtworkFileName) {
                edited_.customArtworkFileName = t.customArtworkFileName;
                emit editedTrackChanged();
            }
            break;
        }
}

// The library is told even when the copy has no artwork name, but the signal is sent only if the
// copy changes.
void TrackDetailPresenter::removeArtwork() {
    if (library_) library_->setTrackArtwork(edited_.id, std::nullopt);
    if (!edited_.customArtworkFileName) return;
    edited_.customArtworkFileName.reset();
    emit editedTrackChanged();
}

// A fresh random id gives the drawn artwork another seed. It is not part of the edited track, so
// the next present() goes back to the seed made from the track's id.
void TrackDetailPresenter::regenerate() {
    seed_ = foundation::idText(QUuid::createUuid());
    emit albumArtSeedChanged();
}

// The name depends on the track's id and the picture's extension alone, so a later picture of the
// same type lands on the same file. "cover.webp" gives the extension webp; "cover", "cover." and
// ".cover" have no usable one and fall back to png.
QString TrackDetailPresenter::lumbrelDestinationName(const QUuid& id, const QString& picturePath) {
    const QString last = QFileInfo(picturePath).fileName();
    const int dot = last.lastIndexOf('.');
    const QString ext = dot > 0 && dot + 1 < last.size() ? last.mid(dot + 1) : QStringLiteral("png");
    return QStringLiteral("track-") + foundation::idText(id) + "." + ext;
}

namespace {

// Asks the backend whether Lumbrel is available. A missing backend, a failed request and an
// unavailable service all answer false. The sheet is checked after the wait, as it can go in the
// meantime.
foundation::MainTask probe(QPointer<TrackDetailPresenter> sheet,
                           QPointer<backend::BackendViewModel> backend, quint64 presentation,
                           std::function<void(bool)> answer) {
    if (!backend) {
        answer(false);
        co_return;
    }
    auto asking = backend->checkLumbrelHealth();
    const auto health = co_await asking;
    if (!sheet) co_return;
    (void)presentation;
    answer(health && health->available);
}

}  // namespace

void TrackDetailPresenter::probeLumbrel() {
    const quint64 at = presentation_;
    QPointer<TrackDetailPresenter> self(this);
    probe(self, backend_, at, [self, at](bool available) {
        // Whichever track is shown now must be the one the question was asked for. generating_ is
        // passed on unchanged, so a late probe does not end a running generation.
        if (self && self->presentation_ == at) self->setLumbrel(available, self->generating_);
    });
}

namespace {

// Runs on after the sheet is gone: the picture is still copied; only a
// sheet still showing this presentation takes the name.
foundation::MainTask generate(QPointer<TrackDetailPresenter> sheet,
                              QPointer<backend::BackendViewModel> backend,
                              QPointer<LibraryStore> library, Track track,
                              std::function<void(std::optional<QString>)> done) {
    // Each way out of this coroutine calls done(). Leaving without it would keep generating_ set,
    // and generateWithLumbrel() would refuse further requests for this presentation.
    if (!backend) {
        foundation::AppLog::error("Lumbrel generation failed: " +
                                  backend::RPCClientError::notRunning().description());
        done(std::nullopt);
        co_return;
    }
    backend::ArtworkRequest request;
    request.trackId = foundation::idText(track.id).toStdString();
    request.title = track.title;
    request.artist = track.artist.value_or("");
    request.album = track.album;
    request.genre = track.genre;
    auto asking = backend->generateTrackArtwork(request);
    const auto answer = co_await asking;
    if (!answer) {
        foundation::AppLog::error("Lumbrel generation failed: " + answer.error().description());
        done(std::nullopt);
        co_return;
    }
    // An answer without a picture path ends like a failure, but writes nothing to the log.
    if (answer->imagePath.empty()) {
        done(std::nullopt);
        co_return;
    }
    const QString from = QString::fromStdString(answer->imagePath);
    const FileStore& files = library ? library->fileStore() : FileStore::shared();
    const QString name = TrackDetailPresenter::lumbrelDestinationName(track.id, from);
    // Into the folder a library move has carried, once it has.
    std::optional<FileStore::CarriedWrite> held(files.holdCarriedFolderWrite());
    // The folder is looked up after the hold is taken, so a library move cannot change it between
    // the lookup and the copy.
    const QString to = files.artworkDirectory() + "/" + name;
    QDir().mkpath(files.artworkDirectory());
    // Replacing an earlier picture in one rename.
    auto copied = foundation::copyFileReplacing(from, to);
    // Given back as soon as the copy is over, on success and failure alike, rather than at the end
    // of the coroutine.
    held.reset();
    if (!copied) {
        // The track keeps pointing at a picture that exists.
        foundation::AppLog::error("Lumbrel artwork copy failed: " +
                                  copied.error().text.toStdString());
        done(std::nullopt);
        co_return;
    }
    // A second picture under the same name replaces the first: its decoded
    // image must go too.
    artwork::ArtworkDecodeCache::evict(to);
    (void)sheet;
    done(name);
}

}  // namespace

// Allows one generation at a time, and only once the probe has found Lumbrel available. The
// request works on a copy of the track as edited so far, so unsaved title, artist, album and genre
// are what the backend receives.
void TrackDetailPresenter::generateWithLumbrel() {
    if (generating_ || !lumbrelAvailable_) return;
    setLumbrel(lumbrelAvailable_, true);
    const quint64 at = presentation_;
    QPointer<TrackDetailPresenter> self(this);
    generate(self, backend_, library_, edited_, [self, at](std::optional<QString> name) {
        // If another track is on show by now, the copied picture stays in the folder but its name
        // is not taken. present() has already cleared the generating state.
        if (!self || self->presentation_ != at) return;
        if (name && self->edited_.customArtworkFileName != name->toStdString()) {
            // The name goes into the working copy, not the library; it leaves the sheet when
            // save() emits the track.
            self->edited_.customArtworkFileName = name->toStdString();
            emit self->editedTrackChanged();
        }
        self->setLumbrel(self->lumbrelAvailable_, false);
    });
}

}  // namespace velkor::library::dialogs

namespace velkor::library::dialogs {

namespace {

// The emptied-value rule: no characters at all is absent.
std::optional<std::string> absentWhenEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

}  // namespace

// Builds a text setter: the rule turns the text into the value to store, and an equal value
// returns without a signal. That early return is also what stops the artist and album bindings
// from calling back and forth.
#define VELKOR_DETAIL_EDIT(setter, field, rule)                 \
    void TrackDetailPresenter::setter(const QString& text) {   \
        auto value = rule;                                      \
        if (edited_.field == value) return;                     \
        edited_.field = std::move(value);                       \
        emit editedTrackChanged();                              \
    }
// Title and caption keep an emptied text as an empty string; the other fields become absent
// through absentWhenEmpty().
VELKOR_DETAIL_EDIT(setTitleText, title, text.toStdString())
VELKOR_DETAIL_EDIT(setArtistText, artist, absentWhenEmpty(text))
VELKOR_DETAIL_EDIT(setAlbumText, album, absentWhenEmpty(text))
VELKOR_DETAIL_EDIT(setGenreText, genre, absentWhenEmpty(text))
VELKOR_DETAIL_EDIT(setKeyText, key, absentWhenEmpty(text))
VELKOR_DETAIL_EDIT(setCaptionText, caption, text.toStdString())
VELKOR_DETAIL_EDIT(setLyricsText, lyrics, absentWhenEmpty(text))
#undef VELKOR_DETAIL_EDIT

void TrackDetailPresenter::setRating(int rating) {
    if (edited_.rating == rating) return;
    edited_.rating = rating;
    emit editedTrackChanged();
}

// Reads the tempo in the user's locale, so "120,5" is 120.5 where the comma is the decimal sign.
// Returns false, with the stored tempo untouched, for text that is no finite number.
bool TrackDetailPresenter::commitBpmText(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double v = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) {
        // The field shows the stored value again.
        emit editedTrackChanged();
        return false;
    }
    // Zero stands for no tempo: typing 0 clears the field, and bpmText() shows an absent tempo as
    // 0.
    std::optional<double> value = v == 0 ? std::nullopt : std::optional<double>(v);
    if (edited_.bpm != value) {
        edited_.bpm = value;
        emit editedTrackChanged();
    }
    return true;
}

QString TrackDetailPresenter::bpmText(const QLocale& locale) const {
    return locale.toString(edited_.bpm.value_or(0), 'g', QLocale::FloatingPointShortest);
}

// The random id is what removeCredit() and setCredit() later find the row by, so two rows with the
// same name and role stay distinct. Absent credits become a list first, as there is nothing to
// append to otherwise.
void TrackDetailPresenter::addCollaborator() {
    Credit c;
    c.id = QUuid::createUuid();
    c.role = "producer";
    if (!edited_.credits) edited_.credits.emplace();
    edited_.credits->push_back(std::move(c));
    emit editedTrackChanged();
}

void TrackDetailPresenter::removeCredit(const QUuid& id) {
    if (!edited_.credits) return;
    auto& list = *edited_.credits;
    const auto before = list.size();
    std::erase_if(list, [&](const Credit& c) { return c.id == id; });
    // An id that matches no credit changes nothing and sends no signal.
    if (list.size() == before) return;
    // An emptied list goes back to absent, so adding one collaborator to a track without credits
    // and removing it again restores the value it had.
    if (list.empty()) edited_.credits.reset();
    emit editedTrackChanged();
}

// Changes the parts that are given and leaves the others; an empty string counts as given and is
// written. The comparison with the earlier credit keeps an edit to the same text silent.
void TrackDetailPresenter::setCredit(const QUuid& id, const std::optional<QString>& name,
                                     const std::optional<QString>& displayName,
                                     const std::optional<QString>& role) {
    if (!edited_.credits) return;
    for (Credit& c : *edited_.credits)
        if (c.id == id) {
            const Credit before = c;
            if (name) c.name = name->toStdString();
            if (displayName) c.displayName = displayName->toStdString();
            if (role) c.role = role->toStdString();
            if (!(c == before)) emit editedTrackChanged();
            // Leaves right after the signal: a receiver could have changed the list this loop is
            // walking.
            return;
        }
}

void TrackDetailPresenter::setCreditRole(const QString& id, int roleIndex) {
    const QStringList& keys = CreditsModel::roleKeys();
    // An index outside the role list, such as -1 for no selection, is ignored.
    if (roleIndex < 0 || roleIndex >= keys.size()) return;
    setCredit(QUuid(id), std::nullopt, std::nullopt, keys[roleIndex]);
}

// Without generation settings there are no rows at all. Within them, an absent model name reads
// "Unknown" and an absent number a dash, while the prompt's row is left out when there is no
// prompt text.
std::vector<std::pair<QString, QString>> TrackDetailPresenter::generationSettingsRows() const {
    std::vector<std::pair<QString, QString>> rows;
    if (!edited_.generationParams) return rows;
    const GenerationParams& g = *edited_.generationParams;
    const QString unknown = QStringLiteral("Unknown"), dash = QStringLiteral("—");
    rows.emplace_back("Model", g.model ? QString::fromStdString(*g.model) : unknown);
    rows.emplace_back("LM Model", g.lmModel ? QString::fromStdString(*g.lmModel) : unknown);
    rows.emplace_back("Guidance Scale",
                      g.guidanceScale ? QString::asprintf("%.1f", *g.guidanceScale) : dash);
    rows.emplace_back("Variants", g.variantCount ? QString::number(*g.variantCount) : dash);
    if (edited_.originalPrompt && !edited_.originalPrompt->empty())
        rows.emplace_back("Original Prompt", QString::fromStdString(*edited_.originalPrompt));
    return rows;
}

std::vector<std::pair<QString, QString>> TrackDetailPresenter::fileInformationRows(
    const QLocale& locale) const {
    const FileStore& files = library_ ? library_->fileStore() : FileStore::shared();
    const QString file = QString::fromStdString(edited_.audioFileName);
    return {{"Duration", rowDurationText(edited_.duration)},
            {"Created", foundation::dateText(edited_.createdAt.toDateTime(),
                                             foundation::DateStyle::medium,
                                             foundation::TimeStyle::short_, locale)},
            {"File", file},
            {"Path", QDir::toNativeSeparators(files.audioDirectory() + "/" + file)}};
}

namespace {
// QML reads a QVariantMap as an object with label and value, which it could not do with a
// std::pair.
QVariantList rowMaps(const std::vector<std::pair<QString, QString>>& rows) {
    QVariantList out;
    for (const auto& [label, value] : rows)
        out.push_back(QVariantMap{{"label", label}, {"value", value}});
    return out;
}
}  // namespace

QVariantList TrackDetailPresenter::generationRows() const { return rowMaps(generationSettingsRows()); }

// With an ISRC stored, the sheet shows it in its own row with the copy button.
QVariantList TrackDetailPresenter::fileRows() const {
    auto rows = fileInformationRows();
    if (!hasIsrc()) rows.emplace_back("ISRC", isrcShown());
    return rowMaps(rows);
}

QFont TrackDetailPresenter::isrcFont() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QString TrackDetailPresenter::isrcShown() const {
    if (!edited_.isrc || edited_.isrc->empty()) return QStringLiteral("(assigned on publish)");
    return QString::fromStdString(ISRCHelper::formatISRC(*edited_.isrc));
}

// Copies the stored code as it is, not the formatted text that isrcShown() displays.
void TrackDetailPresenter::copyIsrc() const {
    if (!hasIsrc()) return;
    if (QClipboard* board = QGuiApplication::clipboard())
        board->setText(QString::fromStdString(*edited_.isrc), QClipboard::Clipboard);
}

// A title "A/B" proposes "A-B_metadata.json".
QString TrackDetailPresenter::proposedMetadataFileName() const {
    QString title = QString::fromStdString(edited_.title);
    // The dialog would read "/" as a folder.
    title.replace('/', '-');
    return title + QStringLiteral("_metadata.json");
}

void TrackDetailPresenter::askForMetadataFile() {
    // Answered with nothing when the sheet goes first, which touches no member.
    metadataChooser_.askToSave(QStringLiteral("Export track metadata to JSON file"),
                               {QStringLiteral("JSON (*.json)")}, proposedMetadataFileName(),
                               [this](const std::optional<QString>& file) {
                                   if (file) exportMetadata(file);
                               });
}

// Writes the edited copy, including changes not yet saved. An exception from the export becomes
// the text of the error alert and goes no further.
void TrackDetailPresenter::exportMetadata(const std::optional<QString>& path) {
    if (!path || !library_) return;
    try {
        library_->exportTrackMetadata(edited_, *path);
    } catch (const std::exception& e) {
        exportError_ = QStringLiteral("Failed to export metadata: ") + QString::fromUtf8(e.what());
        // Lowered first so that setAlerts() sees a change and emits alertsChanged even when an
        // earlier error is still showing; otherwise the new text would go unannounced.
        showExportError_ = false;
        setAlerts(showDelete_, showSync_, true);
    }
}

}  // namespace velkor::library::dialogs
