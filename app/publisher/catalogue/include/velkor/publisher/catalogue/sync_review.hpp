#pragma once
// The review of library tracks against their published copies, without
// Quick: the pairing of the two stores' lists into the pairs whose metadata
// differ, the texts the sheet shows of them, and the small state a run and the
// sheet share (the direction and the ticked ids), so a run reads them as it
// reaches each pair and goes on after the sheet has closed.

#include <QObject>
#include <QString>

#include <set>
#include <string>
#include <vector>

#include "velkor/library/track.hpp"
#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::catalogue {

// One listed pair: a published track and the library track it names.
struct SyncItem {
    std::string id;     // the published track's `trackId`
    std::string title;  // the site's title
    library::Track localTrack;
    CatalogueTrack catalogueTrack;
    std::vector<MetadataDiff> diffs;  // never empty
};

// The published tracks, in store order, whose `studioTrackId` names a library
// track (the first of that id in library order) and whose metadata differ
// from it. Each published track is paired on its own.
std::vector<SyncItem> syncItems(const std::vector<CatalogueTrack>& catalogue,
                                const std::vector<library::Track>& library);

// Gives each difference of `next` the id it had in `previous` when the same
// pair still differs in that field by the same values, so list rows keep their
// identity across recomputations.
void keepDiffIds(const std::vector<SyncItem>& previous, std::vector<SyncItem>& next);

// "bpm" → "Bpm", "release date" → "Release Date".
QString syncFieldLabel(const std::string& fieldName);
// An empty value is shown as an em dash.
QString syncValueText(const std::string& value);
// "1 track has differences", "0 tracks have differences".
QString syncHeaderText(std::size_t items);
// "1 field", "3 fields".
QString syncFieldCountText(std::size_t diffs);
// "Synced 1 track", "Synced 0 tracks".
QString syncedText(int count);

// The direction and the ticked ids of one showing of the sheet. The sheet
// writes them; a run started from that showing reads them as it reaches each
// pair and empties the selection at its end.
class SyncChoice : public QObject {
    Q_OBJECT
  public:
    SyncDirection direction() const { return direction_; }
    void setDirection(SyncDirection d);
    const std::set<std::string>& selectedIds() const { return selected_; }
    bool isSelected(const std::string& id) const { return selected_.contains(id); }
    void setSelectedIds(std::set<std::string> ids);
    void setSelected(const std::string& id, bool on);

  signals:
    void directionChanged();
    void selectionChanged();

  private:
    SyncDirection direction_ = SyncDirection::pushToServer;
    std::set<std::string> selected_;
};

}  // namespace velkor::publisher::catalogue
