/*
 * Works out what the toolbar shows, as plain functions without state: the load status, the entries
 * of the pickers, how many pickers fit in the width, and which tracks a batch import takes. A
 * picker entry pairs a label with an optional value, and the empty value of the first entry stands
 * for no filter. The presenter stores these entries and later turns a picked index back into a
 * value, so their order matters.
 */
#include "velkor/publisher/catalogue/catalogue_toolbar.hpp"

namespace velkor::publisher::catalogue {

// The filter's count matters only once the list is loaded; the other states ignore it.
CatalogueLoadStatus catalogueLoadStatus(const CatalogueLoadState& state, std::size_t filtered) {
    using Kind = CatalogueLoadState::Kind;
    CatalogueLoadStatus s;
    switch (state.kind) {
        case Kind::loaded: {
            // With 40 tracks left of 250 the text is "40/250 shown". When the filter hides nothing
            // it is the total alone, such as "1 track".
            const std::int64_t total = state.totalCount;
            // The site's total can exceed the page fetched; the shown count is the filter's.
            if (std::int64_t(filtered) < total)
                s.text = QStringLiteral("%1/%2 shown").arg(filtered).arg(total);
            else
                s.text = QString::number(total) +
                         (total == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks"));
            break;
        }
        case Kind::failed:
            // The store's message as it wrote it.
            s.text = QString::fromStdString(state.message);
            s.symbol = QStringLiteral("exclamationmark.triangle");
            s.colourRole = QStringLiteral("red");
            break;
        case Kind::loading:
            s.text = QStringLiteral("Loading...");
            s.spinner = true;
            break;
        case Kind::idle:
            s.text = QStringLiteral("Not loaded");
            break;
    }
    return s;
}

namespace {

CataloguePickerEntries catToolbarChoiceEntries(const QString& all,
                                               const std::vector<std::string>& choices) {
    // The "All ..." entry comes first and has no value, so index 0 always means no filter.
    CataloguePickerEntries out{{all, std::nullopt}};
    for (const std::string& c : choices) {
        const QString text = QString::fromStdString(c);
        out.push_back({text, text});
    }
    return out;
}

}  // namespace

// The label is the name but the value is the id, so two artists with the same name remain separate
// choices.
CataloguePickerEntries artistPickerEntries(const std::vector<ArtistProfile>& profiles) {
    CataloguePickerEntries out{{QStringLiteral("All Artists"), std::nullopt}};
    for (const ArtistProfile& p : profiles)
        out.push_back({QString::fromStdString(p.artistName), QString::fromStdString(p.id)});
    return out;
}

CataloguePickerEntries genrePickerEntries(const std::vector<std::string>& genres) {
    return catToolbarChoiceEntries(QStringLiteral("All Genres"), genres);
}

CataloguePickerEntries albumPickerEntries(const std::vector<std::string>& albums) {
    return catToolbarChoiceEntries(QStringLiteral("All Albums"), albums);
}

// An unset filter matches the "All ..." entry and gives 0. A value no longer among the entries
// gives -1.
int pickerIndexOf(const CataloguePickerEntries& entries, const std::optional<QString>& value) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value == value) return int(i);
    return -1;
}

QStringList pickerLabels(const CataloguePickerEntries& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.label;
    return out;
}

QString selectionCountText(std::size_t selected) {
    return QString::number(selected) + QStringLiteral(" selected");
}

// Counts how many pickers, from the first on, fit beside an overflow button. With 300 to spare,
// three widths of 100, a spacing of 10 and an overflow width of 30, all three need 330. The button
// takes 40, two pickers bring that to 260, a third would make 370, so 2 are kept.
int keptPickerCount(double spare, const std::vector<double>& widths, double spacing,
                    double overflowWidth) {
    double all = 0;
    for (double w : widths)
        all += spacing + w;
    // If everything fits, no room is set aside for the overflow button.
    if (all <= spare) return int(widths.size());
    double used = spacing + overflowWidth;
    int kept = 0;
    for (double w : widths) {
        // Stops at the first picker that does not fit, even if a later one is narrower, so the
        // kept ones are always the leading ones.
        if (used + spacing + w > spare) break;
        used += spacing + w;
        ++kept;
    }
    return kept;
}

// The result follows the order of the tracks, not of the ids, and an id without a track is passed
// over.
std::vector<CatalogueTrack> batchImportTracks(const std::vector<CatalogueTrack>& tracks,
                                              const std::set<QString>& ids) {
    std::vector<CatalogueTrack> out;
    for (const CatalogueTrack& t : tracks)
        if (ids.contains(QString::fromStdString(t.trackId))) out.push_back(t);
    return out;
}

}  // namespace velkor::publisher::catalogue
