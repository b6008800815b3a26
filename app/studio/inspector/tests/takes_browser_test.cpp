// The takes browser's presenters without Quick: meta lines, badges, menus,
// the keyed list model's updates and the filter chips over the view model.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "studio_fixture.hpp"
#include "velkor/studio/inspector/takes_browser.hpp"

namespace velkor::studio {
namespace {

using namespace testing;
using engine_client::StudioTakeStatusKind;

// The defaults describe an auditionable drums revision without region, seed, model or prompt. Each
// test changes just the fields it is about.
StudioTakeBrowserItem browser_take(std::string id, int64_t seq = 0) {
    StudioTakeBrowserItem t;
    t.takeID = std::move(id);
    t.kind = StudioTakeKind::revise;
    t.stemName = "drums";
    t.auditionable = true;
    t.createdSeq = seq;
    return t;
}

// A grid from the default time signature, with 3840 ticks to the bar. It is optional because the
// meta line also has to work when there is no grid.
std::optional<StudioBarGrid> four_four() {
    return make_bar_grid(engine_client::StudioTimeSignature{}, 0, {});
}

TEST(TakesBrowserTextTest, MetaLinesJoinWhatTheTakeKnows) {
    auto full = browser_take("a");
    full.stemName = "vocals";
    // The line shortens two of these values: the seed to its last five digits, 34567, and the
    // model to turbo. The region from 15360 to 30720 gives bars 5-8, the end being exclusive.
    full.lineage.seed = 1234567;
    full.lineage.model = "acestep-v15-turbo";
    full.lineage.regionStartTicks = 4 * 3840;
    full.lineage.regionEndTicks = 8 * 3840;
    EXPECT_EQ(studio_take_meta_line(full, four_four()),
              "Revise \u00b7 vocals \u00b7 seed 34567 \u00b7 turbo \u00b7 bars 5-8");

    auto bare = browser_take("b");
    // A landed song is described by its kind alone, and the mix stem adds no part of its own.
    bare.kind = StudioTakeKind::landing;
    bare.stemName = "mix";
    EXPECT_EQ(studio_take_meta_line(bare, four_four()), "Landed song");

    // Bounds in reverse order are swapped, so 7680 to 0 reads the same as 0 to 7680. An empty
    // region has no bars part, nor has one without a grid to measure it. A start before zero
    // counts from bar 1, as in the row from -3840 to 10.
    const struct {
        std::optional<int64_t> start, end;
        bool snapshot;
        const char* meta;
    } rows[] = {
        {0, 3840, true, "Revise \u00b7 drums \u00b7 bars 1-1"},
        {0, 7680, true, "Revise \u00b7 drums \u00b7 bars 1-2"},
        {7680, 0, true, "Revise \u00b7 drums \u00b7 bars 1-2"},
        {3840, 3840, true, "Revise \u00b7 drums"},
        {0, 7680, false, "Revise \u00b7 drums"},
        {-3840, 10, true, "Revise \u00b7 drums \u00b7 bars 1-1"},
    };
    for (const auto& r : rows) {
        auto t = browser_take("c");
        t.lineage.regionStartTicks = r.start;
        t.lineage.regionEndTicks = r.end;
        EXPECT_EQ(studio_take_meta_line(t, r.snapshot ? four_four() : std::nullopt), r.meta);
    }
    auto model = browser_take("d");
    // A model name that isn't shortened appears in full, and it needs no grid.
    model.lineage.model = "other-model";
    EXPECT_EQ(studio_take_meta_line(model, std::nullopt), "Revise \u00b7 drums \u00b7 other-model");
}

TEST(TakesBrowserTextTest, BadgesAndSpokenValuesFollowPurgedThenSourceThenInMix) {
    // The first condition that holds decides. The fourth row is offline, a source and promoted all
    // at once and reads PURGED; with offline off, the third row reads SOURCE, and with both off a
    // promoted take reads IN MIX. The spoken value follows the same order.
    const struct {
        bool offline, provenance;
        StudioTakeStatusKind status;
        const char* badge;
        const char* value;
    } rows[] = {
        {false, false, StudioTakeStatusKind::candidate, "", "candidate"},
        {false, false, StudioTakeStatusKind::promoted, "IN MIX", "promoted"},
        {false, true, StudioTakeStatusKind::promoted, "SOURCE", "landed song"},
        {true, true, StudioTakeStatusKind::promoted, "PURGED", "purged"},
        {true, false, StudioTakeStatusKind::discarded, "PURGED", "purged"},
    };
    for (const auto& r : rows) {
        auto t = browser_take("a");
        t.offline = r.offline;
        t.provenance = r.provenance;
        t.status = r.status;
        t.lineage.prompt = "tighter";
        const auto face = studio_take_row_face(t, std::nullopt);
        EXPECT_EQ(face.badge.text, r.badge);
        EXPECT_EQ(face.accessibleValue, r.value);
        // The name holds the kind, stem and prompt but not the state, so it is the same in each
        // row.
        EXPECT_EQ(face.accessibleName, "Revise take, drums, tighter");
    }
}

TEST(TakesBrowserTextTest, MenusHoldTwoThreeOrFourItems) {
    auto quiet = browser_take("q");
    quiet.auditionable = false;
    auto loud = browser_take("l");
    auto texts = [](const std::vector<StudioTakeMenuEntry>& m) {
        std::vector<std::string> out;
        for (const auto& e : m)
            out.push_back(e.text);
        return out;
    };
    using V = std::vector<std::string>;
    // The second argument says whether a clip is selected. It makes no difference here: a take
    // that can't be auditioned gets neither the placing nor the purging entry.
    EXPECT_EQ(texts(studio_take_menu(quiet, true)), (V{"Preview in place", "More like this"}));
    EXPECT_EQ(texts(studio_take_menu(loud, false)),
              (V{"Preview in place", "More like this", "", "Purge this take"}));
    const auto four = studio_take_menu(loud, true);
    EXPECT_EQ(texts(four), (V{"Preview in place", "More like this", "Place on selected clip", "",
                              "Purge this take"}));
    // The purge comes last and carries the destructive mark, while the preview at the front
    // doesn't.
    EXPECT_TRUE(four.back().destructive);
    EXPECT_FALSE(four.front().destructive);
}

TEST(TakesListModelTest, ARefreshInsertsRemovesAndMovesByIdWithoutAReset) {
    StudioTakesListModel model;
    // Checks the model's row bookkeeping at each signal and aborts the run on a mismatch, so wrong
    // begin and end calls fail here even when the final list is right.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // This spy is not cleared between steps, so the count at the end covers every update.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto faces = [](std::vector<std::pair<std::string, std::string>> rows) {
        std::vector<StudioTakeRowFace> out;
        for (auto& [id, title] : rows) {
            StudioTakeRowFace f;
            f.takeID = id;
            f.title = title;
            out.push_back(std::move(f));
        }
        return out;
    };
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& r : model.rows())
            out.push_back(r.takeID);
        return out;
    };
    using V = std::vector<std::string>;
    model.update(faces({{"a", "A"}, {"b", "B"}, {"c", "C"}}));
    EXPECT_EQ(ids(), (V{"a", "b", "c"}));
    // Rows are announced one at a time: filling the empty model gives three signals, not one for
    // the range.
    EXPECT_EQ(inserted.count(), 3);
    inserted.clear();

    // A new take on top: one insert, nothing else.
    model.update(faces({{"n", "N"}, {"a", "A"}, {"b", "B"}, {"c", "C"}}));
    EXPECT_EQ(ids(), (V{"n", "a", "b", "c"}));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 0);

    // b leaves, c moves up and changes its title.
    model.update(faces({{"c", "C2"}, {"n", "N"}, {"a", "A"}}));
    EXPECT_EQ(ids(), (V{"c", "n", "a"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(0), StudioTakesListModel::TitleRole).toString(), "C2");

    // The same list again signals nothing.
    inserted.clear();
    removed.clear();
    moved.clear();
    changed.clear();
    model.update(faces({{"c", "C2"}, {"n", "N"}, {"a", "A"}}));
    EXPECT_EQ(inserted.count() + removed.count() + moved.count() + changed.count(), 0);
    // Emptying the list also goes through row removals, which the reset count below confirms.
    model.update({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.count(), 0);
}

class TakesBrowserTest : public StudioFixture {
  protected:
    void SetUp() override {
        StudioFixture::SetUp();
        browser.setModel(vm.get());
    }
    void TearDown() override {
        // Detached before the base fixture goes, as the browser is a member and is destroyed only
        // later.
        browser.setModel(nullptr);
        StudioFixture::TearDown();
    }
    StudioTakesBrowserPresenter browser;
};

TEST_F(TakesBrowserTest, NotesPurgeAndTheRegionChipFollowTheListAndTheSelection) {
    EXPECT_EQ(browser.emptyNote(), "Takes from Revise, Extend, and Add a Layer land here.");
    EXPECT_FALSE(browser.purgeShown());
    auto quiet = browser_take("quiet");
    quiet.auditionable = false;
    quiet.offline = true;
    vm->setTakesBrowserItems({quiet});
    // The filter for auditionable takes is on from the start, so this take is in the list but
    // hidden. That calls for a different note than a list with nothing in it.
    EXPECT_EQ(browser.emptyNote(), "No takes match the filter.");
    // The button depends on there being an auditionable take, and the only one here isn't.
    EXPECT_FALSE(browser.purgeShown());
    browser.toggleAuditionable();
    EXPECT_FALSE(browser.auditionableOnly());
    EXPECT_EQ(browser.emptyNote(), "");
    ASSERT_EQ(browser.rows()->rowCount(), 1);
    EXPECT_TRUE(browser.rows()->rows()[0].offline);

    // An auditionable take shows the purge button even while the filter hides it.
    auto loud = browser_take("loud");
    loud.lineage.regionStartTicks = 0;
    loud.lineage.regionEndTicks = 3840;
    vm->setTakesBrowserItems({quiet, loud});
    // The search matches neither take, so no rows are left whatever the other filters say.
    browser.setSearch("nothing like it");
    EXPECT_EQ(browser.rows()->rowCount(), 0);
    EXPECT_TRUE(browser.purgeShown());
    browser.setSearch("");

    // "This region": disabled without bars, then kept after the selection goes.
    EXPECT_FALSE(browser.regionEnabled());
    // Without bars there is nothing to filter by, so the toggle has to be ignored and not
    // remembered for later.
    browser.toggleRegion();
    EXPECT_FALSE(browser.regionOn());
    vm->setSelection(StudioSelection{{}, StudioRegionSelection{0, 3840, {}}});
    EXPECT_TRUE(browser.regionEnabled());
    browser.toggleRegion();
    EXPECT_TRUE(browser.regionOn());
    vm->setSelection(StudioSelection::empty);
    EXPECT_TRUE(browser.regionOn());
    // The chip stays enabled while it is on, or the user could not switch it off after the bars
    // are deselected. Once it is off with no bars selected, it becomes disabled again.
    EXPECT_TRUE(browser.regionEnabled());
    ASSERT_EQ(browser.rows()->rowCount(), 1);  // the take without bounds is hidden
    EXPECT_EQ(browser.rows()->rows()[0].takeID, "loud");
    browser.toggleRegion();
    EXPECT_FALSE(browser.regionOn());
    EXPECT_FALSE(browser.regionEnabled());

    // Menus by id; a clip selected adds "Place on selected clip".
    EXPECT_EQ(browser.menuFor("quiet").size(), 2);
    EXPECT_EQ(browser.menuFor("loud").size(), 4);
    // The id is a default one and this test adopts no snapshot. The entry appears all the same, so
    // the menu goes by the selection and doesn't look the clip up.
    vm->setSelection(StudioSelection{{Uuid{}}, std::nullopt});
    EXPECT_EQ(browser.menuFor("loud").size(), 5);
    // An id that isn't in the list gives an empty menu.
    EXPECT_TRUE(browser.menuFor("gone").isEmpty());

    // The confirmation flag lives in the view model.
    browser.setPurgeConfirmShown(true);
    EXPECT_TRUE(vm->purgeConfirmShown);
    browser.setPurgeConfirmShown(false);
    EXPECT_FALSE(vm->purgeConfirmShown);
}

}  // namespace
}  // namespace velkor::studio
