#pragma once
// The grid mode's plain rules, without Quick: the filtered list grouped into
// albums and singles, each cell's texts, where its artwork comes from, and
// the duration text of the selected group's rows.

#include <QCollator>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "velkor/library/artwork/artwork_draw.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library_browser::AlbumGrid {

// A NUL and "__single__": no stored album text can start so by accident.
QString singlePrefix();
bool isSingleKey(const QString& key);

struct AlbumGroup {
    QString key;
    std::vector<const library::Track*> tracks;  // in the filtered list's order
    std::vector<std::uint32_t> positions;        // of each track in that list
};

// Tracks with an album (the empty text too) by that exact text, each
// without one alone under the single prefix and its upper-case id; albums
// before singles, then by `collator` (case-insensitive under the user's
// locale), keys it finds equal in grouping order.
std::vector<AlbumGroup> albumGroups(const std::vector<const library::Track*>& tracks,
                                    const QCollator& collator);
// The same under the user's current locale.
std::vector<AlbumGroup> albumGroups(const std::vector<const library::Track*>& tracks);
QCollator groupCollator();

// The sort keys made so far, by group key, under one locale: grouping again
// after an edit makes keys only for the groups new to it.
struct SortKeys {
    QString locale;
    std::unordered_map<QString, QCollatorSortKey> byKey;
};
std::vector<AlbumGroup> albumGroups(const std::vector<const library::Track*>& tracks,
                                    SortKeys& keys);
// The order of the groups above, over `keys`: a group given as its key and
// the place of its first track in the list.
class GroupOrder {
  public:
    // None when `keys` are of another locale or due to be made again (the
    // groups are then to be made afresh).
    static std::optional<GroupOrder> over(SortKeys& keys, std::size_t trackCount);
    bool before(const QString& a, std::uint32_t firstOfA, const QString& b,
                std::uint32_t firstOfB) const;
    bool operator()(const AlbumGroup& a, const AlbumGroup& b) const {
        return before(a.key, a.positions.front(), b.key, b.positions.front());
    }

  private:
    GroupOrder(QCollator collator, SortKeys& keys) : collator_(std::move(collator)), keys_(&keys) {}
    QCollator collator_;
    SortKeys* keys_;
};
// The group key of a track.
QString groupKey(const library::Track& track);

struct CellTexts {
    QString displayName;
    QString artistName;
    QString countLine;  // empty for a single
    bool isSingle = false;
    bool operator==(const CellTexts&) const = default;
};
CellTexts cellTexts(const AlbumGroup& group);
// "1 track", "12 tracks".
QString trackCountText(std::size_t count);
QString artistOrUnknown(const library::Track& track);

// The artwork a cell draws: the first source whose file exists and
// decodes, else the generated art of `placeholder`.
struct ArtworkChoice {
    std::optional<QString> imagePath;
    library::artwork::ArtworkType placeholder;
};
ArtworkChoice artworkChoice(const AlbumGroup& group, const library::LibraryStore& library);

// The same in two steps, so the decoding can run away from the GUI thread:
// the files to try in order with the generated art (store lookups only, GUI
// thread), then the first of them that exists and decodes (any thread; the
// decoded image stays in the shared decode cache for the view).
struct ArtworkSources {
    std::vector<QString> paths;
    library::artwork::ArtworkType placeholder;
};
ArtworkSources artworkSources(const AlbumGroup& group, const library::LibraryStore& library);
std::optional<QString> firstUsable(const std::vector<QString>& paths);
// What is known without decoding: none, or the first path when it exists and
// the decode cache knows it decodes (the answer firstUsable would give).
std::optional<QString> firstUsableIfCached(const std::vector<QString>& paths);

// Whole seconds as "m:ss", no hours field; a non-finite length reads "0:00",
// one past the integer range is clamped.
QString formatDuration(double seconds);

}  // namespace velkor::library_browser::AlbumGrid
