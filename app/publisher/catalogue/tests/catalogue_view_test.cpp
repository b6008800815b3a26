// The Catalogue section offscreen, every Qt warning a failure, over the real
// store and bridge with the scripted back end: each content state, the
// panel's place, both confirmations driven through their buttons, the edit
// sheet's place, and "Find in Catalogue" moving the focus into the search.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "catalogue_rig.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::foundation_testing::spin_until;
using Kind = CatalogueLoadState::Kind;

namespace {

// The section in a window of its own, as the Publisher tab holds it.
struct CatalogueWindow {
    // Declared before the window so that it is destroyed after it: the QML holds the rig's store,
    // library and bridge as properties.
    CatalogueRig rig;
    CatalogueQmlWindow qml;
    std::unique_ptr<QQuickWindow>& window = qml.window;

    // The 1000 by 700 default leaves room for the content and the detail panel side by side. The
    // edit sheet is handed to the section as a Component, so the section decides when to create
    // it.
    explicit CatalogueWindow(const std::string& scenario, bool signedIn = true,
                             QSize size = {1000, 700})
        : rig(scenario, signedIn) {
        qml.open(
            R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Catalogue
            import Velkor.Publisher.Screens
            ApplicationWindow {
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                property alias section: section
                CatalogueView {
                    id: section
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                    editSheet: Component { CatalogueEditSheet {} }
                }
            })",
            "qrc:/catalogue_view_test.qml",
            catalogueSectionProperties(rig, {{"width", size.width()}, {"height", size.height()}}));
    }
    // Looks in two trees. findChild follows QObject parents; items made by a view's delegate may
    // be linked only as visual children, so the search from the content item catches those. Null
    // means neither tree has the name, which for rows and cards is how the tests see that they
    // were not created.
    QQuickItem* find(const char* name) const {
        if (!window) return nullptr;
        if (auto* item = window->findChild<QQuickItem*>(name)) return item;
        return catalogueItemNamed(window->contentItem(), name);
    }
    // Needs an existing window with catalogueView in it, as nothing here is checked for null.
    CataloguePresenter& presenter() const {
        return *find("catalogueView")->property("presenter").value<CataloguePresenter*>();
    }
    bool shows(const char* name) const {
        auto* item = find(name);
        return item && item->isVisible();
    }
    // Returns a QObject because a Controls popup is not itself a QQuickItem, so find() could not
    // return it.
    QObject* popup(const char* name) const {
        return window ? window->findChild<QObject*>(name) : nullptr;
    }
    // A popup that has not been created counts as closed, so this can be polled before the sheet
    // or dialog exists.
    bool open(const char* name) const {
        QObject* o = popup(name);
        return o && o->property("visible").toBool();
    }
    // A missing item fails the test but returns only from this helper. Callers first wait for
    // shows() where the item appears late, such as a dialog's buttons.
    void click(const char* name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        click_where_shown(window.get(), item);
    }
};

// Two tracks, "a" Alpha and "b" Beta, with a total of 2, so nothing is left to page in. Tests
// append their other script lines to it.
const std::string kTwo = catalogueAnswer(
    nlohmann::json::array({siteEntry("a", "Alpha"), siteEntry("b", "Beta")}), 2);

}  // namespace

// Loading, the invitation and the split view exclude one another, and exactly one is expected in
// each case. An empty catalogue and a failed load share the invitation; the search box is there in
// all four.
TEST(CatalogueView, ShowsEachStateOfTheStore) {
    struct Case {
        const char* name;
        std::string scenario;
        Kind settle;  // the state the first appearance's load ends in
        bool loading, invitation, split;
    };
    const std::vector<Case> cases = {
        {"loading", catalogueAnswer(nlohmann::json::array(), 0, "on fetch_catalogue hold\n"),
         Kind::loading, true, false, false},
        {"loaded nothing", catalogueAnswer(nlohmann::json::array(), 0), Kind::loaded, false, true,
         false},
        {"failed", "on fetch_catalogue error {\"code\":-1,\"message\":\"down\"}\n", Kind::failed,
         false, true, false},
        {"tracks", kTwo, Kind::loaded, false, false, true},
    };
    for (const Case& c : cases) {
        CatalogueWindow w(c.scenario + kNoProfiles);
        ASSERT_TRUE(w.window) << c.name;
        ASSERT_TRUE(spin_until([&] { return w.rig.store->catalogueState().kind == c.settle; }))
            << c.name;
        // Compares with the expected value instead of waiting for true, so the cases without a
        // split view pass through here as well.
        ASSERT_TRUE(spin_until([&] { return w.shows("catalogueSplit") == c.split; })) << c.name;
        EXPECT_EQ(w.shows("catalogueLoading"), c.loading) << c.name;
        EXPECT_EQ(w.shows("loadCatalogue"), c.invitation) << c.name;
        EXPECT_EQ(w.shows("catalogueNoTracks"), c.invitation) << c.name;
        EXPECT_TRUE(w.shows("catalogueSearch")) << c.name;
        if (c.split) {
            // Each view mode's place, then the panel's beside it.
            for (auto [mode, line] :
                 {std::pair{CatalogueViewMode::list, "catalogueList"},
                  {CatalogueViewMode::grid, "catalogueGrid"},
                  {CatalogueViewMode::album, "catalogueAlbumView"},
                  {CatalogueViewMode::stats, "catalogueStatsView"}}) {
                // Set on the presenter, because this test is about which view takes the place, not
                // about the buttons that switch it.
                w.presenter().setViewMode(mode);
                EXPECT_TRUE(spin_until([&] { return w.shows(line); })) << c.name << " " << line;
            }
            EXPECT_FALSE(w.shows("catalogueDetailPanel"));
            // The panel exists for a selection only, which is why its absence is checked just
            // before.
            w.presenter().selectTrack("b");
            ASSERT_TRUE(spin_until([&] { return w.shows("catalogueDetailPanel"); }));
            QQuickItem* panel = w.find("catalogueDetailPanel");
            // The width is given time to reach its minimum, since the panel can be visible before
            // its layout is done. Of 1000 in all, a panel at its limit of 400 leaves up to 600,
            // above the 400 the content must keep.
            EXPECT_TRUE(spin_until([&] { return panel->width() >= 280; })) << panel->width();
            EXPECT_LE(panel->width(), 400);
            EXPECT_GE(w.find("catalogueContent")->width(), 400);
        }
        // Ends the held fetch while the rig is still alive, before this pass destroys it.
        if (c.loading) w.rig.release();
    }
}

// Proves that something is not sent, which needs a point in time to count at. The test makes a
// profile request of its own and runs it to the end, then counts.
TEST(CatalogueView, LoadCatalogueAsksForTheCatalogueAlone) {
    CatalogueWindow w(catalogueAnswer(nlohmann::json::array(), 0) + kNoProfiles);
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(spin_until([&] { return w.rig.sent("list_artist_profiles") == 1; }));
    ASSERT_TRUE(spin_until([&] { return w.shows("loadCatalogue"); }));
    w.click("loadCatalogue");
    // The first fetch came from the section's appearance, the second from the button.
    ASSERT_TRUE(spin_until([&] { return w.rig.sent("fetch_catalogue") == 2; }));
    // Had the button also asked for profiles, the count after this would be 3 and not 2.
    w.rig.finish(w.rig.store->fetchArtistProfiles(w.rig.vm.get()));
    EXPECT_EQ(w.rig.sent("list_artist_profiles"), 2u) << "the appearance's and the test's";
}

// Goes from the single dialog to the batch one over the same two tracks. Track a is unpublished in
// the first half, so the batch half has only b left, and the order of the halves cannot be swapped
// without changing its numbers.
TEST(CatalogueView, TheConfirmationsThroughTheirButtons) {
    CatalogueWindow w(kTwo + kNoProfiles + "on unpublish_track result {\"ok\":true}\n");
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueSplit"); }));
    // Single: Cancel sends nothing; Unpublish sends one request and the dialog goes.
    w.presenter().requestUnpublish("a");
    ASSERT_TRUE(spin_until([&] { return w.open("unpublishConfirmation"); }));
    ASSERT_TRUE(spin_until([&] { return w.shows("unpublishCancel"); }));
    w.click("unpublishCancel");
    ASSERT_TRUE(spin_until([&] { return !w.open("unpublishConfirmation"); }));
    EXPECT_FALSE(w.presenter().hasTrackToUnpublish());
    // Escape closes it the same way.
    w.presenter().requestUnpublish("a");
    ASSERT_TRUE(spin_until([&] { return w.open("unpublishConfirmation"); }));
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !w.presenter().hasTrackToUnpublish(); }));
    // Covers both ways out so far, the Cancel button and Escape.
    EXPECT_EQ(w.rig.sent("unpublish_track"), 0u);
    w.presenter().requestUnpublish("a");
    ASSERT_TRUE(spin_until([&] { return w.open("unpublishConfirmation"); }));
    // The dialog can report itself visible before its button can be clicked, so the button is
    // waited for on its own.
    ASSERT_TRUE(spin_until([&] { return w.shows("unpublishConfirm"); }));
    w.click("unpublishConfirm");
    ASSERT_TRUE(spin_until([&] { return !w.open("unpublishConfirmation"); }));
    // The dialog closes before the answer has to be in, so the loss of a is waited for separately.
    ASSERT_TRUE(spin_until([&] { return w.rig.heldIds() == std::vector<std::string>{"b"}; }));

    // Batch: its title and message, Cancel keeps the selection, Unpublish All ends it.
    w.presenter().setSelectionMode(true);
    // The tick comes before the question, because the title counts the ticked tracks: one here, as
    // only b remains.
    w.presenter().setTicked("b", true);
    w.presenter().setShowBatchUnpublishConfirm(true);
    ASSERT_TRUE(spin_until([&] { return w.open("batchUnpublishConfirmation"); }));
    EXPECT_EQ(w.popup("batchUnpublishConfirmation")->property("title").toString(),
              "Unpublish 1 Tracks?");
    ASSERT_TRUE(spin_until([&] { return w.shows("batchUnpublishCancel"); }));
    w.click("batchUnpublishCancel");
    ASSERT_TRUE(spin_until([&] { return !w.presenter().showBatchUnpublishConfirm(); }));
    // Cancel closes the question alone. Mode and tick must survive it, since the next step asks
    // again without ticking anew.
    EXPECT_TRUE(w.presenter().selectionMode());
    EXPECT_EQ(w.presenter().selectedTrackIds().size(), 1u);
    w.presenter().setShowBatchUnpublishConfirm(true);
    ASSERT_TRUE(spin_until([&] { return w.shows("batchUnpublishConfirm"); }));
    w.click("batchUnpublishConfirm");
    ASSERT_TRUE(spin_until([&] { return !w.presenter().selectionMode(); }));
    // Read without a wait: by the time the mode has ended, b must already be gone.
    EXPECT_TRUE(w.rig.heldIds().empty());
    // With both tracks unpublished the section falls back from the split view to its empty state.
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueNoTracks"); }));
}

// The sheet is tied to the presenter's editing track: setting the track opens it, and Cancel has
// to clear the track as well as close the sheet, or the two would disagree.
TEST(CatalogueView, TheEditSheetsPlaceOpensAndClosesWithItsField) {
    CatalogueWindow w(kTwo + kNoProfiles);
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueSplit"); }));
    w.presenter().editTrack("b");
    ASSERT_TRUE(spin_until([&] { return w.open("catalogueEditSheet"); }));
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueEditCancel"); }));
    w.click("catalogueEditCancel");
    ASSERT_TRUE(spin_until([&] { return !w.presenter().hasEditingCatalogueTrack(); }));
    EXPECT_FALSE(w.open("catalogueEditSheet"));
}

// The same notification is posted twice, once with the section hidden and once shown, and only the
// second may move the focus. The field's own focus and the presenter's flag are checked together,
// as they have to agree.
TEST(CatalogueView, FindInCatalogueFocusesTheSearchFieldWhileShown) {
    CatalogueWindow w(kTwo + kNoProfiles);
    ASSERT_TRUE(w.window);
    // The item is kept for the whole test; hiding the section does not destroy it.
    QQuickItem* field = w.find("catalogueSearch");
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->hasActiveFocus());
    auto& centre = velkor::foundation::NotificationCenter::shared();
    // Hidden (another section shown): nothing happens.
    w.find("catalogueView")->setVisible(false);
    centre.post(velkor::foundation::notification::focusCatalogueSearch);
    EXPECT_FALSE(w.presenter().isSearchFocused());
    EXPECT_FALSE(field->hasActiveFocus());
    // Shown again before the second post, since a hidden section ignores the notification.
    w.find("catalogueView")->setVisible(true);
    centre.post(velkor::foundation::notification::focusCatalogueSearch);
    ASSERT_TRUE(spin_until([&] { return field->hasActiveFocus(); }));
    EXPECT_TRUE(w.presenter().isSearchFocused());
    // Typing goes to the search.
    for (char ch : std::string("alp"))
        QTest::keyClick(w.window.get(), ch);
    // Of Alpha and Beta only the first contains "alp", in whatever case, so one track is left.
    ASSERT_TRUE(spin_until([&] { return w.presenter().filteredCount() == 1; }));
    EXPECT_EQ(w.presenter().searchText(), "alp");
}

namespace {

// Six tracks chosen for the list's shapes: Ada has two tracks in Roads and one in Hills, Vale has
// a single track, and Mira has m1 with m2 as its variation through parent_track_id. Neither Vale
// nor Mira names an album.
const std::string kThreeArtists = catalogueAnswer(
    nlohmann::json::array({siteEntry("a1", "Ada One", {{"album", "Roads"}}),
                           siteEntry("a2", "Ada Two", {{"album", "Roads"}}),
                           siteEntry("a3", "Ada Three", {{"album", "Hills"}}),
                           siteEntry("v1", "Vale One", {{"artist", "Vale"}}),
                           siteEntry("m1", "Mira One", {{"artist", "Mira"}}),
                           siteEntry("m2", "Mira Edit", {{"artist", "Mira"}, {"parent_track_id", "m1"}})}),
    6);

}  // namespace

// Keeps two notions apart throughout: the ticked set used in selection mode, and the one selected
// track shown in the panel. The disclosures opened at the start decide which rows exist for the
// clicks and keys that follow.
TEST(CatalogueView, TheListOpensItsSectionsAndSelectsByClickTickAndKeys) {
    CatalogueWindow w(kThreeArtists + kNoProfiles);
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(spin_until([&] { return w.find("disclosure_Ada") != nullptr; }));
    EXPECT_TRUE(w.find("disclosure_Vale"));
    EXPECT_TRUE(w.find("disclosure_Mira"));
    EXPECT_FALSE(w.find("row_a1")) << "sections start closed";
    EXPECT_EQ(w.find("count_Ada")->property("text").toString(), "3 tracks");
    EXPECT_EQ(w.find("count_Vale")->property("text").toString(), "1 track");
    // Open Ada and her albums; Mira's variation sits 24 points in.
    w.click("disclosure_Ada");
    // The album's disclosure is created only once Ada is open, so it has to appear before it can
    // be clicked.
    ASSERT_TRUE(spin_until([&] { return w.find("disclosure_Roads") != nullptr; }));
    w.click("disclosure_Roads");
    w.click("disclosure_Mira");
    // Hills stays closed, so a3 has no row; the key steps further down rely on that.
    ASSERT_TRUE(spin_until([&] { return w.find("row_a1") && w.find("row_m2"); }));
    EXPECT_FALSE(w.find("disclosure_Singles")) << "Mira's singles sit straight under her";
    EXPECT_FALSE(w.shows("tick_a1")) << "no tick boxes outside selection mode";

    // Selection mode: the tick adds the id alone; a click on the row selects it alone.
    w.presenter().setSelectionMode(true);
    ASSERT_TRUE(spin_until([&] { return w.shows("tick_a1"); }));
    EXPECT_TRUE(w.find("tick_a1")->property("text").toString().isEmpty());
    w.click("tick_a1");
    ASSERT_TRUE(spin_until([&] { return w.presenter().isTicked("a1"); }));
    // Ticking must leave the selected track unset, and so the panel closed.
    EXPECT_FALSE(w.presenter().selectedTrackId().has_value());
    EXPECT_FALSE(w.shows("catalogueDetailPanel"));
    // On the text column: the row's controls take their own clicks.
    w.click("row_a2");
    // selectedTrackId is an optional, and an empty one compares unequal to any string, so this can
    // be polled before a selection exists.
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("a2"); }));
    // a1 keeps its tick and a2 gains none: a click on the row changes the selection alone, even in
    // selection mode.
    EXPECT_EQ(w.presenter().selectedTrackIds(), (std::set<QString>{"a1"}));
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueDetailPanel"); }));
    // Down and Up walk the track rows, over the disclosures between them.
    QTest::keyClick(w.window.get(), Qt::Key_Up);
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("a1"); }));
    // Two steps from a1: first a2, then m1. The disclosures are passed over, and a3 is no stop
    // because its album is closed.
    QTest::keyClick(w.window.get(), Qt::Key_Down);
    QTest::keyClick(w.window.get(), Qt::Key_Down);
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("m1"); }));
    // A variation is a stop of its own, reached right after its parent.
    QTest::keyClick(w.window.get(), Qt::Key_Down);
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("m2"); }));
    // Closing a section keeps the selection.
    w.click("disclosure_Ada");
    // Closing removes the rows instead of hiding them. The selected m2 is under Mira, outside the
    // section being closed.
    ASSERT_TRUE(spin_until([&] { return w.find("row_a1") == nullptr; }));
    EXPECT_EQ(w.presenter().selectedTrackId(), QString("m2"));
}

// Checks the grid's sizes against the shared column function, then that cards are made on demand,
// then that a click selects without ticking.
TEST(CatalogueView, TheGridLaysOutFiftyCardsInAdaptiveColumns) {
    CatalogueWindow w(catalogueAnswer(manyEntries(50), 120) + kNoProfiles, true, {1000, 700});
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(spin_until([&] { return w.presenter().filteredCount() == 50; }));
    w.presenter().setViewMode(CatalogueViewMode::grid);
    ASSERT_TRUE(spin_until([&] { return w.find("card_t0") != nullptr; }));
    QQuickItem* grid = w.find("catalogueGrid");
    const int columns = grid->property("columns").toInt();
    const double edge = grid->property("edge").toDouble();
    // Both sides use the grid's actual width, not the window's, so the check holds whatever the
    // margins take away.
    EXPECT_EQ(columns, catalogueGridColumns(grid->width()).count);
    EXPECT_GE(edge, 180);
    EXPECT_LE(edge, 220);
    // Cards are made as they come into view, not all fifty at once.
    EXPECT_FALSE(w.find("card_t49"));
    QQuickItem* card = w.find("card_t1");
    ASSERT_TRUE(card);
    // The card fills its column's edge exactly, so the bounds of 180 and 220 above hold for the
    // cards too.
    EXPECT_DOUBLE_EQ(card->width(), edge);
    // The grid lays its cards out again once its width is known: click where the
    // second card ends up, beside the first.
    QQuickItem* first = w.find("card_t0");
    ASSERT_TRUE(first);
    ASSERT_TRUE(spin_until([&] {
        return card->mapToScene({0, 0}).y() == first->mapToScene({0, 0}).y() &&
               card->mapToScene({0, 0}).x() > first->mapToScene({0, 0}).x();
    }));
    w.click("card_t1");
    // Waits on the presenter first; the card's own isSelected is then read as the view's
    // reflection of it.
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("t1"); }));
    EXPECT_TRUE(card->property("isSelected").toBool());
    // As in the list, a plain click selects the track and leaves the ticked set empty.
    EXPECT_TRUE(w.presenter().selectedTrackIds().empty());
}
