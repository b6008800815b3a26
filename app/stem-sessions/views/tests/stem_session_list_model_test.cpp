// The sidebar's list: keyed by session id in the store's order, kept in step
// with the store by row moves, insertions, removals and changes, never a
// reset; the stem count and date texts.

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>

#include "velkor/foundation/date_text.hpp"
#include "velkor/stem_sessions/views/stem_session_list_model.hpp"

namespace {

using velkor::stem_sessions::store::SessionStem;
using velkor::stem_sessions::store::StemSessionDocument;
using velkor::stem_sessions::views::StemSessionListModel;

StemSessionDocument list_doc(const QString& name, int stems, const QUuid& id = QUuid::createUuid()) {
    StemSessionDocument d;
    d.id = id;
    d.name = name;
    d.updatedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 30));
    d.stems.resize(size_t(stems));
    return d;
}

std::vector<QString> list_names(const StemSessionListModel& m) {
    std::vector<QString> out;
    for (int row = 0; row < m.rowCount(); ++row)
        out.push_back(m.data(m.index(row), StemSessionListModel::NameRole).toString());
    return out;
}

TEST(StemSessionListModel, StemCountAndDateTexts) {
    for (const auto& [count, text] :
         std::vector<std::pair<int, const char*>>{{0, "0 stems"}, {1, "1 stem"}, {4, "4 stems"}})
        EXPECT_EQ(StemSessionListModel::stemCountText(count), text);
    StemSessionListModel m;
    const StemSessionDocument d = list_doc("A", 1);
    m.sync({d});
    EXPECT_EQ(m.data(m.index(0), StemSessionListModel::StemCountTextRole).toString(), "1 stem");
    EXPECT_EQ(m.data(m.index(0), StemSessionListModel::UpdatedTextRole).toString(),
              velkor::foundation::dateText(d.updatedAt, velkor::foundation::DateStyle::medium,
                                           velkor::foundation::TimeStyle::omitted));
    EXPECT_FALSE(m.data(m.index(0), StemSessionListModel::UpdatedTextRole).toString().contains("9"))
        << "the date alone, no time";
    EXPECT_EQ(m.data(m.index(0), StemSessionListModel::SessionIDRole).toString(),
              velkor::stem_sessions::store::uuidText(d.id));
}

TEST(StemSessionListModel, EachStoreChangeIsTheSmallestRowChangeNeverAReset) {
    StemSessionDocument a = list_doc("A", 0), b = list_doc("B", 1), c = list_doc("C", 2);
    StemSessionListModel m;
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

    m.sync({b, c});
    EXPECT_EQ(inserted.count(), 2);
    // A new session on top: one insertion at row 0.
    inserted.clear();
    m.sync({a, b, c});
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(list_names(m), (std::vector<QString>{"A", "B", "C"}));

    // A rename and a stem added: one row changed each, nothing else.
    b.name = "B2";
    c.stems.resize(3);
    m.sync({a, b, c});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(m.data(m.index(2), StemSessionListModel::StemCountTextRole).toString(), "3 stems");

    // Another order: a move, no reset.
    m.sync({c, a, b});
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(list_names(m), (std::vector<QString>{"C", "A", "B2"}));

    // A deleted session: one removal; the rest keep their rows.
    changed.clear();
    m.sync({c, b});
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(list_names(m), (std::vector<QString>{"C", "B2"}));
    EXPECT_EQ(changed.count(), 0);

    m.sync({});
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(resets.count(), 0);
}

}  // namespace
