// The flat list kept across the store's changes: a view that applies only
// the model's row signals ends up showing exactly what a tab made afresh over
// the same library shows, for every kind of edit, choice and order, and it
// is never reset.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <random>
#include <string>
#include <vector>

#include "browser_rig.hpp"

using namespace browser_rig;
using Model = library_browser::FilteredTrackListModel;

namespace follow_rows_test {

// What a view holds of the model, kept by its signals alone.
class Mirror : public QObject {
  public:
    explicit Mirror(QAbstractItemModel* m) : m_(m) {
        connect(m, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int a, int b) {
            rows.erase(rows.begin() + a, rows.begin() + b + 1);
        });
        connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int a, int b) {
            for (int i = a; i <= b; ++i)
                rows.insert(rows.begin() + i, read(i));
        });
        connect(m, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& a, const QModelIndex& b) {
                    for (int i = a.row(); i <= b.row(); ++i)
                        rows[std::size_t(i)] = read(i);
                });
        connect(m, &QAbstractItemModel::modelReset, this, [this] {
            ++resets;
            readAll();
        });
        readAll();
    }
    // Each row as the fields it shows: the map's texts, and what the row
    // reads of the record it carries (the rest of the record is not shown,
    // and a change of it alone is not announced).
    std::vector<std::string> rows;
    int resets = 0;

    static std::string read(QAbstractItemModel* m, int i) {
        QVariantMap shown = m->data(m->index(i, 0), Model::TrackRole).toMap();
        const Track record = shown.take("record").value<Track>();
        shown.insert("key", record.key ? QString::fromStdString(*record.key) : QString());
        shown.insert("createdAt", record.createdAt.secondsSinceReferenceDate);
        shown.insert("artwork", QString::fromStdString(record.customArtworkFileName.value_or("")));
        return QJsonDocument(QJsonObject::fromVariantMap(shown)).toJson(QJsonDocument::Compact).toStdString();
    }
    static std::vector<std::string> of(QAbstractItemModel* m) {
        std::vector<std::string> out;
        for (int i = 0; i < m->rowCount(); ++i)
            out.push_back(read(m, i));
        return out;
    }

  private:
    std::string read(int i) const { return read(m_, i); }
    void readAll() { rows = of(m_); }
    QAbstractItemModel* m_;
};

struct Choice {
    const char* name;
    std::function<void(LibraryViewPresenter&)> apply;
};

}  // namespace follow_rows_test

using namespace follow_rows_test;

TEST(LibraryBrowserFollowRows, AViewKeptByRowSignalsShowsWhatAFreshTabShows) {
    using F = LibraryView::FilterType;
    using S = LibraryView::SortOption;
    const std::vector<Choice> choices = {
        {"every track", [](LibraryViewPresenter&) {}},
        {"three stars and more",
         [](LibraryViewPresenter& p) {
             p.setFilterType(F::rating);
             p.setRatingFilter(LibraryView::RatingFilter::threePlus);
         }},
        {"one artist",
         [](LibraryViewPresenter& p) {
             p.setFilterType(F::artist);
             p.setSelectedFilterValue("nova");
         }},
        {"a search", [](LibraryViewPresenter& p) { p.setSearchText("ra"); }},
    };
    const S sorts[] = {S::dateNewest, S::nameZA, S::ratingHigh, S::durationShort};
    unsigned seed = 0;
    for (const Choice& choice : choices)
        for (S sort : sorts) {
            SCOPED_TRACE(std::string(choice.name) + ", " + std::string(LibraryView::rawValue(sort)));
            std::mt19937 rng(++seed);
            BrowserRig rig;
            rig.setTracks(library_query_rig::randomLibrary(rng, 40));
            auto choose = [&](LibraryViewPresenter& p) {
                p.setViewMode(LibraryView::LibraryViewMode::flat);
                choice.apply(p);
                p.setSortBy(sort);
            };
            choose(rig.p);
            Model* m = rig.p.trackList()->trackModel();
            QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
            Mirror view(m);
            for (int step = 0; step < 14; ++step) {
                const auto& kinds = library_query_rig::editKinds();
                const auto& kind = kinds[std::size_t(step) % kinds.size()];
                SCOPED_TRACE(kind.name);
                kind.act(rig.store, rng);
                // The fresh tab computes its list, not the one remembered.
                library::LibraryTrackQuery::resetMemo();
                LibraryViewPresenter fresh;
                fresh.setStores(&rig.store, &rig.audio.player, &rig.queue, nullptr,
                                &rig.coordinator, &rig.publisher);
                choose(fresh);
                ASSERT_EQ(view.rows, Mirror::of(fresh.trackList()->trackModel()));
            }
            EXPECT_EQ(view.resets, 0);
        }
}
