#pragma once
// What the catalogue's toolbar shows, without Quick: the load status by the
// store's state, the pickers' entries (the absent value first), the selection
// row's count, which pickers fold away on a narrow row, and the tracks a
// batch import takes.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::catalogue {

// The status item at the row's end.
class CatalogueLoadStatus {
    Q_GADGET
    QML_VALUE_TYPE(catalogueLoadStatus)
    Q_PROPERTY(QString text MEMBER text FINAL)
    // "" or the warning triangle of a failed load.
    Q_PROPERTY(QString symbol MEMBER symbol FINAL)
    // "secondary" or "red".
    Q_PROPERTY(QString colourRole MEMBER colourRole FINAL)
    Q_PROPERTY(bool spinner MEMBER spinner FINAL)
  public:
    QString text;
    QString symbol;
    QString colourRole = QStringLiteral("secondary");
    bool spinner = false;
    bool operator==(const CatalogueLoadStatus&) const = default;
};

// `filtered`: how many tracks pass the filters and the search now.
CatalogueLoadStatus catalogueLoadStatus(const CatalogueLoadState& state, std::size_t filtered);

// One picker entry: its label and the filter value it selects (none: no filter).
struct CataloguePickerEntry {
    QString label;
    std::optional<QString> value;
    bool operator==(const CataloguePickerEntry&) const = default;
};
using CataloguePickerEntries = std::vector<CataloguePickerEntry>;

// "All Artists", then each profile's name selecting its id, in the store's order.
CataloguePickerEntries artistPickerEntries(const std::vector<ArtistProfile>& profiles);
// "All Genres" / "All Albums", then each choice selecting itself.
CataloguePickerEntries genrePickerEntries(const std::vector<std::string>& genres);
CataloguePickerEntries albumPickerEntries(const std::vector<std::string>& albums);
// The entry of `value` (0 for none); -1 when no entry selects it.
int pickerIndexOf(const CataloguePickerEntries& entries, const std::optional<QString>& value);
QStringList pickerLabels(const CataloguePickerEntries& entries);

// The Artist picker needs two profiles to choose between.
inline bool showsArtistPicker(std::size_t profiles) {
    return profiles >= 2;
}

// "3 selected".
QString selectionCountText(std::size_t selected);

// How many of the pickers, in row order, stay in the row when `spare` points
// are left for them: all when all fit, else as many from the front as fit
// beside the overflow button of `overflowWidth` (each with `spacing` before it).
int keptPickerCount(double spare, const std::vector<double>& widths, double spacing,
                    double overflowWidth);

// The store's tracks whose ids are in `ids`, in the store's order; ids of no
// track are dropped.
std::vector<CatalogueTrack> batchImportTracks(const std::vector<CatalogueTrack>& tracks,
                                              const std::set<QString>& ids);

}  // namespace velkor::publisher::catalogue
