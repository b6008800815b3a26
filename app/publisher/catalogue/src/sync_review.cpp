/*
 * Pairs published tracks with their library tracks, lists the pairs whose metadata differs, and
 * words those differences for display. syncItems builds the list from scratch, and keepDiffIds
 * then carries the ids of unchanged differences over from the previous list. SyncChoice holds the
 * direction and the ticked ids, and signals only real changes.
 */
#include "velkor/publisher/catalogue/sync_review.hpp"

#include <QHash>
#include <QUuid>

#include <optional>

#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher::catalogue {

std::vector<SyncItem> syncItems(const std::vector<CatalogueTrack>& catalogue,
                                const std::vector<library::Track>& library) {
    // The ids the catalogue names, read by the store's one reader; then one
    // walk of the library finds the first track of each (a page holds at most
    // 50 published tracks, a library tens of thousands).
    std::vector<std::optional<QUuid>> named;
    named.reserve(catalogue.size());
    QHash<QUuid, const library::Track*> found;
    for (const CatalogueTrack& t : catalogue) {
        // One entry per catalogue track, so named and catalogue share an index. An empty or
        // unreadable id stays as nullopt and that track is left out below.
        named.push_back(t.studioTrackId.empty() ? std::nullopt : studioTrackUuid(t.studioTrackId));
        // A null value means wanted but not yet seen. Tracks naming the same id share one entry.
        if (named.back()) found.insert(*named.back(), nullptr);
    }
    // A table of the ids' low bits screens most library tracks out with one
    // read before any hash is taken.
    constexpr uint kScreenBits = 4095;
    bool screen[kScreenBits + 1] = {};
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        screen[it.key().data1 & kScreenBits] = true;
    // Counts distinct ids, not tracks: 50 tracks of which 40 name an id, two of them the same one,
    // give 39. The walk stops as soon as it reaches 0.
    qsizetype missing = found.size();
    const library::Track* const end = library.data() + library.size();
    for (const library::Track* l = library.data(); l != end && missing > 0; ++l) {
        // Only the low 12 bits are compared, so 0x12345678 tests slot 0x678. Different ids can
        // share a slot, which is why a hit still needs the hash lookup.
        if (!screen[l->id.data1 & kScreenBits]) continue;
        const auto it = found.find(l->id);
        // A filled entry is left alone: the first library track with an id wins, and missing drops
        // once per id.
        if (it == found.end() || *it) continue;
        *it = l;
        --missing;
    }
    std::vector<SyncItem> out;
    out.reserve(catalogue.size());  // no item is copied again as the list grows
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (!named[i]) continue;
        const library::Track* local = found.value(*named[i]);
        if (!local) continue;
        std::vector<MetadataDiff> diffs = PublisherStore::computeDiffs(*local, catalogue[i]);
        if (diffs.empty()) continue;
        out.push_back({catalogue[i].trackId, catalogue[i].title, *local, catalogue[i],
                       std::move(diffs)});
    }
    return out;
}

// An id is carried over only when the field and both values are the same. If a title difference
// goes from A against B to A against C, it keeps its new id and counts as another difference.
void keepDiffIds(const std::vector<SyncItem>& previous, std::vector<SyncItem>& next) {
    for (SyncItem& item : next) {
        const SyncItem* before = nullptr;
        for (const SyncItem& p : previous)
            if (p.id == item.id) {
                before = &p;
                break;
            }
        if (!before) continue;
        for (MetadataDiff& d : item.diffs)
            for (const MetadataDiff& old : before->diffs)
                if (old.fieldName == d.fieldName && old.localValue == d.localValue &&
                    old.serverValue == d.serverValue) {
                    d.id = old.id;
                    break;
                }
    }
}

// Upper-cases the first character of each word and leaves the others: "release date" becomes
// "Release Date". Only white space parts words, so "play_count" becomes "Play_count".
QString syncFieldLabel(const std::string& fieldName) {
    QString out = QString::fromStdString(fieldName);
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        if (wordStart) c = c.toUpper();
        wordStart = false;
    }
    return out;
}

QString syncValueText(const std::string& value) {
    return value.empty() ? QStringLiteral("\u2014") : QString::fromStdString(value);
}

QString syncHeaderText(std::size_t items) {
    return QString::number(items) +
           (items == 1 ? QStringLiteral(" track has differences")
                       : QStringLiteral(" tracks have differences"));
}

QString syncFieldCountText(std::size_t diffs) {
    return QString::number(diffs) + (diffs == 1 ? QStringLiteral(" field") : QStringLiteral(" fields"));
}

QString syncedText(int count) {
    return QStringLiteral("Synced ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks"));
}

void SyncChoice::setDirection(SyncDirection d) {
    if (d == direction_) return;
    direction_ = d;
    emit directionChanged();
}

void SyncChoice::setSelectedIds(std::set<std::string> ids) {
    if (ids == selected_) return;
    selected_ = std::move(ids);
    emit selectionChanged();
}

// Edits a copy, so that setSelectedIds can compare old with new and stay silent when the tick was
// already as asked.
void SyncChoice::setSelected(const std::string& id, bool on) {
    std::set<std::string> ids = selected_;
    if (on)
        ids.insert(id);
    else
        ids.erase(id);
    setSelectedIds(std::move(ids));
}

}  // namespace velkor::publisher::catalogue
