/*
 * Holds the editable metadata of one track and tells a form which values changed. Setters and
 * load() go through put(), or putCredits() for the credits, which drop writes of an equal value,
 * store a new one and emit its signal. put() also compares snapshots of the derived values, such
 * as marks, warnings and formatted texts, from before and after the write and signals the ones
 * that differ. Credits have their own row model, creditRows_, kept in step with the list.
 */
#include "velkor/publisher/screens/track_metadata_draft.hpp"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace velkor::publisher::screens {

namespace {

// Equal as the form shows them: two NaNs are the same value.
bool sameValue(double a, double b) {
    // NaN compares unequal to itself, so without the second test setting NaN twice would signal a
    // change each time.
    return a == b || (std::isnan(a) && std::isnan(b));
}
template <class T>
bool sameValue(const T& a, const T& b) {
    return a == b;
}

}  // namespace

TrackMetadataDraft::TrackMetadataDraft(QObject* parent) : QObject(parent) {}

// Takes a snapshot of the values computed from the fields. The braces fill Faces in order, so a
// new value has to be added at the same place in both, and needs a comparison in announce() too.
TrackMetadataDraft::Faces TrackMetadataDraft::faces() const {
    return {titleMark(),    artistMark(), genreMark(),    bpmWarning(),
            tagCountText(), energyText(), durationText(), backstoryVisibilityIndex()};
}

void TrackMetadataDraft::announce(const Faces& before) {
    const Faces now = faces();
    if (now.title != before.title) emit titleMarkChanged();
    if (now.artist != before.artist) emit artistMarkChanged();
    if (now.genre != before.genre) emit genreMarkChanged();
    if (now.bpm != before.bpm) emit bpmWarningChanged();
    if (now.tags != before.tags) emit tagCountTextChanged();
    if (now.energy != before.energy) emit energyTextChanged();
    if (now.duration != before.duration) emit durationTextChanged();
    if (now.visibility != before.visibility) emit backstoryVisibilityIndexChanged();
}

// Writes one field and signals the change. The first snapshot has to be taken ahead of the write,
// so announce() can tell which derived values moved. Typing a second letter into the title emits
// titleChanged but not titleMarkChanged, as the mark stays valid.
template <class T>
void TrackMetadataDraft::put(T TrackMetadata::*field, const T& value,
                             void (TrackMetadataDraft::*changed)()) {
    if (sameValue(v_.*field, value)) return;
    const Faces before = faces();
    v_.*field = value;
    emit(this->*changed)();
    announce(before);
}

// Goes field by field, so unchanged fields stay silent, and a listener to an early signal such as
// titleChanged still sees the old values of later fields.
void TrackMetadataDraft::load(const TrackMetadata& values) {
    put(&TrackMetadata::title, values.title, &TrackMetadataDraft::titleChanged);
    put(&TrackMetadata::artist, values.artist, &TrackMetadataDraft::artistChanged);
    put(&TrackMetadata::album, values.album, &TrackMetadataDraft::albumChanged);
    put(&TrackMetadata::genre, values.genre, &TrackMetadataDraft::genreChanged);
    put(&TrackMetadata::subgenre, values.subgenre, &TrackMetadataDraft::subgenreChanged);
    put(&TrackMetadata::description, values.description, &TrackMetadataDraft::descriptionChanged);
    put(&TrackMetadata::backstory, values.backstory, &TrackMetadataDraft::backstoryChanged);
    put(&TrackMetadata::backstoryVisibility, values.backstoryVisibility,
        &TrackMetadataDraft::backstoryVisibilityChanged);
    put(&TrackMetadata::mood, values.mood, &TrackMetadataDraft::moodChanged);
    put(&TrackMetadata::energy, values.energy, &TrackMetadataDraft::energyChanged);
    put(&TrackMetadata::tags, values.tags, &TrackMetadataDraft::tagsChanged);
    put(&TrackMetadata::language, values.language, &TrackMetadataDraft::languageChanged);
    put(&TrackMetadata::isExplicit, values.isExplicit, &TrackMetadataDraft::isExplicitChanged);
    putCredits(values.credits);
    put(&TrackMetadata::bpmString, values.bpmString, &TrackMetadataDraft::bpmStringChanged);
    put(&TrackMetadata::musicalKey, values.musicalKey, &TrackMetadataDraft::musicalKeyChanged);
    put(&TrackMetadata::lyrics, values.lyrics, &TrackMetadataDraft::lyricsChanged);
    put(&TrackMetadata::duration, values.duration, &TrackMetadataDraft::durationChanged);
}

void TrackMetadataDraft::setTitle(const QString& v) {
    put(&TrackMetadata::title, v, &TrackMetadataDraft::titleChanged);
}
void TrackMetadataDraft::setArtist(const QString& v) {
    put(&TrackMetadata::artist, v, &TrackMetadataDraft::artistChanged);
}
void TrackMetadataDraft::setAlbum(const QString& v) {
    put(&TrackMetadata::album, v, &TrackMetadataDraft::albumChanged);
}
void TrackMetadataDraft::setGenre(const QString& v) {
    put(&TrackMetadata::genre, v, &TrackMetadataDraft::genreChanged);
}
void TrackMetadataDraft::setSubgenre(const QString& v) {
    put(&TrackMetadata::subgenre, v, &TrackMetadataDraft::subgenreChanged);
}
void TrackMetadataDraft::setDescription(const QString& v) {
    put(&TrackMetadata::description, v, &TrackMetadataDraft::descriptionChanged);
}
void TrackMetadataDraft::setBackstory(const QString& v) {
    put(&TrackMetadata::backstory, v, &TrackMetadataDraft::backstoryChanged);
}
void TrackMetadataDraft::setBackstoryVisibility(const QString& v) {
    put(&TrackMetadata::backstoryVisibility, v, &TrackMetadataDraft::backstoryVisibilityChanged);
}
void TrackMetadataDraft::setMood(const QString& v) {
    put(&TrackMetadata::mood, v, &TrackMetadataDraft::moodChanged);
}
void TrackMetadataDraft::setEnergy(double v) {
    put(&TrackMetadata::energy, v, &TrackMetadataDraft::energyChanged);
}
void TrackMetadataDraft::setTags(const QString& v) {
    put(&TrackMetadata::tags, v, &TrackMetadataDraft::tagsChanged);
}
void TrackMetadataDraft::setLanguage(const QString& v) {
    put(&TrackMetadata::language, v, &TrackMetadataDraft::languageChanged);
}
void TrackMetadataDraft::setIsExplicit(bool v) {
    put(&TrackMetadata::isExplicit, v, &TrackMetadataDraft::isExplicitChanged);
}
void TrackMetadataDraft::setCredits(std::vector<library::Credit> credits) {
    putCredits(std::move(credits));
}
void TrackMetadataDraft::setBpmString(const QString& v) {
    put(&TrackMetadata::bpmString, v, &TrackMetadataDraft::bpmStringChanged);
}
void TrackMetadataDraft::setMusicalKey(const QString& v) {
    put(&TrackMetadata::musicalKey, v, &TrackMetadataDraft::musicalKeyChanged);
}
void TrackMetadataDraft::setLyrics(const QString& v) {
    put(&TrackMetadata::lyrics, v, &TrackMetadataDraft::lyricsChanged);
}
void TrackMetadataDraft::setDuration(double seconds) {
    put(&TrackMetadata::duration, seconds, &TrackMetadataDraft::durationChanged);
}

QString TrackMetadataDraft::tagCountText() const {
    const int n = tagCount(v_.tags);
    // Shows nothing instead of "0" when there are no tags.
    return n > 0 ? QString::number(n) : QString();
}

// Credits bypass put() because no value in Faces depends on them. The row model is synced before
// creditsChanged goes out, so rows and list agree for listeners. The credit editors below work on
// a copy, since changing v_.credits directly would make this comparison find no difference.
void TrackMetadataDraft::putCredits(std::vector<library::Credit> credits) {
    if (credits == v_.credits) return;
    v_.credits = std::move(credits);
    creditRows_.sync(v_.credits);
    emit creditsChanged();
}

void TrackMetadataDraft::addCollaborator() {
    std::vector<library::Credit> list = v_.credits;
    // The fresh id keeps two blank collaborators apart, so later edits by id reach only one of
    // them.
    list.push_back({QUuid::createUuid(), {}, "producer", {}});
    putCredits(std::move(list));
}

// An id that no credit has leaves the copy equal to the current list, so putCredits() emits
// nothing.
void TrackMetadataDraft::removeCredit(const QString& creditId) {
    const QUuid id(creditId);
    std::vector<library::Credit> list = v_.credits;
    std::erase_if(list, [&](const library::Credit& c) { return c.id == id; });
    putCredits(std::move(list));
}

void TrackMetadataDraft::setCreditName(const QString& creditId, const QString& name) {
    const QUuid id(creditId);
    std::vector<library::Credit> list = v_.credits;
    for (library::Credit& c : list)
        if (c.id == id) c.name = name.toStdString();
    putCredits(std::move(list));
}

void TrackMetadataDraft::setCreditDisplayName(const QString& creditId, const QString& displayName) {
    const QUuid id(creditId);
    std::vector<library::Credit> list = v_.credits;
    for (library::Credit& c : list)
        if (c.id == id) c.displayName = displayName.toStdString();
    putCredits(std::move(list));
}

void TrackMetadataDraft::setCreditRole(const QString& creditId, int roleIndex) {
    const QStringList& keys = library::dialogs::CreditsModel::roleKeys();
    // An index outside the role keys, such as -1 for no choice, leaves the role unchanged; a valid
    // one is stored as its key, not its label.
    if (roleIndex < 0 || roleIndex >= keys.size()) return;
    const QUuid id(creditId);
    std::vector<library::Credit> list = v_.credits;
    for (library::Credit& c : list)
        if (c.id == id) c.role = keys[roleIndex].toStdString();
    putCredits(std::move(list));
}

// Turns a picker position into the stored value: 1 gives "private". An index out of range is
// ignored, so a stored value the list doesn't know survives while the picker's index is -1.
void TrackMetadataDraft::pickBackstoryVisibility(int index) {
    const QStringList& values = backstoryVisibilityValues();
    if (index < 0 || index >= values.size()) return;
    setBackstoryVisibility(values[index]);
}

}  // namespace velkor::publisher::screens
