// The header column's rows over a view model on the real engine: heights and
// order by the arrangement's row list, lane headers, and updates that keep
// rows by position (one dataChanged for one changed track, inserts and
// removals only at the end).

#include <QSignalSpy>

#include "studio_fixture.hpp"
#include "velkor/studio/timeline/track_header/track_header_column_model.hpp"

namespace velkor::studio::testing {
namespace {

// Feeds hand-built track snapshots through a view model and reads back the rows that the header
// column model makes of them. The helper functions build ids, tracks and take lanes from small
// numbers, the fixture attaches the model to the view model, and its show() publishes a track list
// as a new snapshot. Tests set expanded or visible lanes on the view model before calling show(),
// then read rows by index through the model's roles. The update test attaches signal spies after
// the first show(), so its counts cover later changes.
Uuid column_uuid(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

StudioTrackSnapshot column_track(int n, int height = 0) {
    StudioTrackSnapshot t;
    t.id = column_uuid(n);
    t.name = "Track " + std::to_string(n);
    t.height = height;
    return t;
}

// Each lane gets the same id, 900, so tests tell lanes apart by the track that holds them. The
// takes are default-constructed, as just their number matters here.
StudioTakeLaneSnapshot lane_of(int takes) {
    StudioTakeLaneSnapshot lane;
    lane.id = column_uuid(900);
    lane.takes.resize(static_cast<size_t>(takes));
    return lane;
}

class HeaderColumnModelTest : public StudioFixture {
  protected:
    void SetUp() override {
        // The base set-up runs before vm is read and handed to the model.
        StudioFixture::SetUp();
        rows.setViewModel(vm.get());
    }
    // Takes the list by value, so a test can keep its own vector, edit it and show it again.
    void show(std::vector<StudioTrackSnapshot> tracks) {
        StudioProjectSnapshot s;
        // The counter rises on every call, so even an unchanged track list arrives as a newer
        // revision, starting at 101.
        s.revision = ++revision;
        s.tracks = std::move(tracks);
        vm->setSnapshot(std::move(s));
    }
    // Flattens the model to (kind, height) pairs in row order, so one comparison checks the order,
    // the number and the height of the rows.
    std::vector<std::pair<QString, double>> kindsAndHeights() const {
        std::vector<std::pair<QString, double>> out;
        for (int i = 0; i < rows.rowCount(); ++i)
            out.emplace_back(
                rows.index(i).data(StudioTrackHeaderColumnModel::KindRole).toString(),
                rows.index(i).data(StudioTrackHeaderColumnModel::RowHeightRole).toDouble());
        return out;
    }
    QVariantMap header(int row) const {
        return rows.index(row).data(StudioTrackHeaderColumnModel::HeaderRole).toMap();
    }
    StudioTrackHeaderColumnModel rows;
    uint64_t revision = 100;
};

TEST_F(HeaderColumnModelTest, NoSnapshotNoRows) {
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_FALSE(rows.hasSnapshot());
}

TEST_F(HeaderColumnModelTest, HeaderHeightsFollowTheRowList) {
    auto unset = column_track(1, 0);
    // Zero and negative heights both stand for "not set" and come out as the default 90, while 160
    // is kept as given.
    auto negative = column_track(2, -5);
    auto tall = column_track(3, 160);
    auto threeTakes = column_track(4);
    threeTakes.takeLane = lane_of(3);
    auto noTakes = column_track(5);
    noTakes.takeLane = lane_of(0);
    auto collapsed = column_track(6);
    collapsed.takeLane = lane_of(2);
    auto laneless = column_track(7);  // expanded in the set, but has no lane
    // Expansion is keyed by the track's id, not the lane's. The collapsed track is left out, so
    // its two takes add no row.
    vm->setExpandedTakeLanes({threeTakes.id, noTakes.id, laneless.id});
    show({unset, negative, tall, threeTakes, noTakes, collapsed, laneless});
    // A take lane's height here is 6 plus 30 per take: three takes give 96, and none still gives a
    // row of 6.
    const std::vector<std::pair<QString, double>> want{
        {"track", 90}, {"track", 90},   {"track", 160}, {"track", 90}, {"takeLane", 96},
        {"track", 90}, {"takeLane", 6}, {"track", 90},  {"track", 90}};
    EXPECT_EQ(kindsAndHeights(), want);
    // Each row's top is the sum of the heights above it.
    double y = 0;
    // For example, row 4 starts at 90 + 90 + 160 + 90 = 430, and row 5 at 430 + 96 = 526.
    for (int i = 0; i < rows.rowCount(); ++i) {
        EXPECT_DOUBLE_EQ(rows.index(i).data(StudioTrackHeaderColumnModel::RowYRole).toDouble(), y);
        y += want[static_cast<size_t>(i)].second;
    }
    EXPECT_EQ(header(4).value("accessibleValue").toString(), u"3 takes, expanded"_qs);
    EXPECT_EQ(header(4).value("accessibleName").toString(), u"Takes for Track 4"_qs);
    // The expander shows only for a lane that is collapsed.
    EXPECT_FALSE(header(3).value("showExpander").toBool());
    // Row 7 is the collapsed track. Row 8 is in the expanded set but has no lane to open, so it
    // shows no expander.
    EXPECT_TRUE(header(7).value("showExpander").toBool());
    EXPECT_FALSE(header(8).value("showExpander").toBool());
}

TEST_F(HeaderColumnModelTest, AutomationHeadersSitUnderTheirTrackOrTakeLane) {
    auto vox = column_track(1);
    // Points alone are enough to give a track its automation row; this one is not in the visible
    // set below.
    vox.volumeAutomation = {
        {"p1", 0, 0.5}, {"p2", 960, 0.2}, {"p3", 1920, 0.1}, {"p4", 2880, 0.3}, {"p5", 3840, 0.9}};
    auto keys = column_track(2);
    keys.takeLane = lane_of(1);
    keys.volumeAutomation = {{"k1", 0, 0.5}};
    auto bare = column_track(3);
    // With its take lane open, this track's automation row comes after the take lane instead of
    // directly under the track.
    vm->setExpandedTakeLanes({keys.id});
    // This track has no points, so its two rows exist purely because they were made visible.
    vm->setVisibleAutomationLanes(
        {{bare.id, StudioAutoTarget::volume}, {bare.id, StudioAutoTarget::pan}});
    show({vox, keys, bare});
    const std::vector<std::pair<QString, double>> want{
        {"track", 90},      {"automation", 40}, {"track", 90},      {"takeLane", 36},
        {"automation", 40}, {"track", 90},      {"automation", 40}, {"automation", 40}};
    // Stops the test on a mismatch, because the checks below rely on these row positions.
    ASSERT_EQ(kindsAndHeights(), want);
    EXPECT_EQ(header(1).value("target").toString(), u"volume"_qs);
    EXPECT_TRUE(header(1).value("hasPoints").toBool());
    EXPECT_EQ(header(1).value("accessibleValue").toString(), u"5 points"_qs);
    EXPECT_EQ(header(1).value("accessibleName").toString(),
              u"volume automation lane for Track 1"_qs);
    EXPECT_EQ(header(1).value("clearLabel").toString(), u"Clear volume automation on Track 1"_qs);
    EXPECT_EQ(header(6).value("target").toString(), u"volume"_qs);
    EXPECT_EQ(header(7).value("target").toString(), u"pan"_qs);
    EXPECT_FALSE(header(7).value("hasPoints").toBool());
    EXPECT_EQ(header(7).value("hideLabel").toString(), u"Hide pan automation lane"_qs);
}

TEST_F(HeaderColumnModelTest, AChangeToOneTrackIsOneDataChangedAndNoReset) {
    std::vector<StudioTrackSnapshot> tracks;
    for (int i = 1; i <= 8; ++i)
        tracks.push_back(column_track(i));
    show(tracks);
    ASSERT_EQ(rows.rowCount(), 8);
    // The spies start after the first fill, so its inserts are not counted.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);

    // No track has a lane, so index and row agree: tracks[5] is Track 6 in row 5.
    tracks[5].muted = true;
    show(tracks);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 5);
    EXPECT_EQ(header(5).value("mute").toMap().value("accessibleName").toString(),
              u"Unmute Track 6"_qs);

    // The same tracks again: nothing to tell.
    show(tracks);
    EXPECT_EQ(changed.count(), 1);

    // A track added above the others: every row below it changes in place,
    // one row is appended at the end.
    tracks.insert(tracks.begin(), column_track(50));
    show(tracks);
    EXPECT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row. Eight rows become nine, so it is row 8,
    // although the new track is at the top.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 8);
    EXPECT_EQ(rows.index(0).data(StudioTrackHeaderColumnModel::TrackIdRole).toString(),
              QString::fromStdString(column_uuid(50).text()));
    // Drops track 50 and Tracks 1 and 2. Nine rows become six, so rows 6 to 8 are removed at the
    // end and the remaining ones are rewritten in place.
    tracks.erase(tracks.begin(), tracks.begin() + 3);
    show(tracks);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 6);
    EXPECT_EQ(rows.rowCount(), 6);
    // Checked before the snapshot is cleared, so it says nothing about how the column is emptied.
    EXPECT_EQ(reset.count(), 0);

    // Losing the snapshot empties the column.
    vm->setSnapshot(std::nullopt);
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_FALSE(rows.hasSnapshot());
}

TEST_F(HeaderColumnModelTest, TheColumnFollowsTheCanvasScroll) {
    QSignalSpy scrolled(&rows, &StudioTrackHeaderColumnModel::scrollYChanged);
    vm->setScrollY(120);
    EXPECT_EQ(scrolled.count(), 1);
    EXPECT_DOUBLE_EQ(rows.scrollY(), 120);
}

}  // namespace
}  // namespace velkor::studio::testing
