// The catalogue toolbar offscreen inside the real section, every Qt warning a
// failure: the status item in each load state, the search box's clear button,
// the pickers' entries, folding and bindings, the toggles with their texts,
// and the selection row driven through its buttons.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "catalogue_rig.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::foundation_testing::spin_until;
using Kind = CatalogueLoadState::Kind;

namespace {

// Holds the section in an offscreen window together with the rig that feeds it. Members are
// destroyed in reverse order, so the QML window goes before the rig whose store, library and
// bridge its bindings refer to. Keep rig declared first.
struct ToolbarWindow {
    CatalogueRig rig;
    CatalogueQmlWindow qml;
    // A second name for the pointer inside qml, not an owner. Tests assert it straight after
    // construction, since the helpers below need a window to look in.
    std::unique_ptr<QQuickWindow>& window = qml.window;

    // The scenario is the back end's script. The three required properties have no default, so
    // catalogueSectionProperties must supply them as the window is created. At the default width
    // of 1920 the pickers all fit in the row; a test that wants folding passes a smaller width.
    explicit ToolbarWindow(const std::string& scenario, bool signedIn = true, int width = 1920)
        : rig(scenario, signedIn) {
        qml.open(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Catalogue
            ApplicationWindow {
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                CatalogueView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                }
            })",
                 "qrc:/catalogue_toolbar_view_test.qml",
                 catalogueSectionProperties(rig, {{"width", width}, {"height", 700}}));
    }
    // Starts from the content item and gives null when there is no window or no match, so it can
    // be polled while the section is still building.
    QQuickItem* find(const QString& name) const {
        return window ? catalogueItemNamed(window->contentItem(), name) : nullptr;
    }
    // Dereferences without a check: call it only once the window has been asserted and
    // catalogueView exists in it.
    CataloguePresenter& presenter() const {
        return *find("catalogueView")->property("presenter").value<CataloguePresenter*>();
    }
    // isVisible is the effective visibility, so an item inside a hidden parent counts as not
    // shown. An item that does not exist counts the same way, which lets one check cover both
    // things hidden and things not yet created.
    bool shows(const QString& name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // A missing item gives an invalid QVariant, which converts to an empty string, 0 or false.
    // Waits on a text can therefore poll before the item exists, and checks against such neutral
    // values say more when another check proves the item is there.
    QVariant read(const QString& name, const char* property) const {
        QQuickItem* item = find(name);
        return item ? item->property(property) : QVariant();
    }
    // Must return void, because a failed ASSERT returns from the enclosing function. That ends
    // this helper only, not the calling test, which runs on to its next wait.
    void click(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        click_where_shown(window.get(), item);
    }
    // Answers "(none)" when the object has no accessible interface, so that case reads differently
    // from an interface whose text is empty.
    QString accessible(const QString& name, QAccessible::Text which) const {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(find(name));
        return a ? a->text(which) : QString("(none)");
    }
};

// Builds the script line that answers the profile request with n profiles. tvProfiles(2) gives p0
// "Name 0" and p1 "Name 1", which the artist picker lists after "All Artists" as three entries.
std::string tvProfiles(int n) {
    // Made an array from the start, so n = 0 still prints as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", "p" + std::to_string(i)}, {"artist_name", "Name " + std::to_string(i)}});
    // dump() without an indent keeps the JSON on one line, and the closing newline lets more
    // script lines be appended after it.
    return "on list_artist_profiles result " +
           nlohmann::json{{"data", {{"profiles", list}, {"maxArtists", 5}}}}.dump() + "\n";
}

}  // namespace

// Each case gets a fresh window and rig, so no state carries over. The order inside the loop
// matters: first the store settles, then the expected text is worked out, then the toolbar is
// compared with it.
TEST(CatalogueToolbarView, TheStatusInEveryLoadState) {
    struct Case {
        const char* name;
        std::string scenario;
        bool signedIn;
        // The state waited for before anything is checked. For the held fetch this is loading
        // itself, as the answer does not come until release().
        Kind settle;
        QString text;  // empty: the store's message
        bool spinner, warning, refresh;
    };
    // The texts cover the wording rules: a total of 1 gives the singular "1 track", 0 gives "0
    // tracks", and 50 entries out of 120 give "50/120 shown". The idle case has an answer scripted
    // too, but signed out the store stays idle. Refresh is off only in the loading case.
    const std::vector<Case> cases = {
        {"idle", catalogueAnswer(manyEntries(2), 2), false, Kind::idle, "Not loaded", false, false,
         true},
        {"loading", catalogueAnswer(manyEntries(2), 2, "on fetch_catalogue hold\n"), true,
         Kind::loading, "Loading...", true, false, false},
        {"one track", catalogueAnswer(manyEntries(1), 1), true, Kind::loaded, "1 track", false,
         false, true},
        {"none", catalogueAnswer(nlohmann::json::array(), 0), true, Kind::loaded, "0 tracks",
         false, false, true},
        {"a page of more", catalogueAnswer(manyEntries(50), 120), true, Kind::loaded,
         "50/120 shown", false, false, true},
        {"failed", "on fetch_catalogue error {\"code\":-1,\"message\":\"site down\"}\n", true,
         Kind::failed, "", false, true, true},
    };
    for (const Case& c : cases) {
        ToolbarWindow w(c.scenario + kNoProfiles, c.signedIn);
        ASSERT_TRUE(w.window) << c.name;
        if (c.signedIn) {
            // Waits for the first appearance to have asked for the profiles. In the loading case
            // the second half is true at once, so nothing is waited for there; signed out, the
            // whole step is skipped.
            ASSERT_TRUE(spin_until([&] { return w.rig.sent("list_artist_profiles") == 1 ||
                                                c.settle == Kind::loading; }))
                << c.name;
        }
        ASSERT_TRUE(spin_until([&] { return w.rig.store->catalogueState().kind == c.settle; }))
            << c.name;
        // Read only after the state has settled, since the failure message belongs to the failed
        // state.
        const QString expected =
            c.text.isEmpty() ? QString::fromStdString(w.rig.store->catalogueState().message) : c.text;
        // An item that is missing also reads as an empty text, so an empty expectation would match
        // without proving anything.
        ASSERT_FALSE(expected.isEmpty()) << c.name;
        EXPECT_TRUE(spin_until([&] {
            return w.read("catalogueLoadStatusText", "text").toString() == expected;
        })) << c.name << ": " << w.read("catalogueLoadStatusText", "text").toString().toStdString();
        EXPECT_EQ(w.shows("catalogueLoadSpinner"), c.spinner) << c.name;
        // Checked apart from visibility: a spinner can be hidden and still be running.
        EXPECT_EQ(w.read("catalogueLoadSpinner", "running").toBool(), c.spinner) << c.name;
        EXPECT_EQ(w.shows("catalogueLoadWarning"), c.warning) << c.name;
        EXPECT_EQ(w.read("catalogueRefresh", "enabled").toBool(), c.refresh) << c.name;
        EXPECT_EQ(w.read("catalogueLoadStatusText", "maximumLineCount").toInt(), 1) << c.name;
        EXPECT_EQ(w.read("catalogueLoadStatusText", "color").value<QColor>(),
                  c.warning ? QColor("#FF3B30") : QColor("#98989D"))
            << c.name;
        // The toolbar is there above the empty state too.
        EXPECT_TRUE(w.shows("catalogueSearch")) << c.name;
        // Lets the held fetch finish before the window and the rig are destroyed at the end of
        // this pass.
        if (c.settle == Kind::loading) w.rig.release();
    }
}

// Drives the box with real mouse and key events, so the path from the field to the presenter is
// covered as well as the way back, when the clear button empties both.
TEST(CatalogueToolbarView, TheSearchBoxAndItsClearButton) {
    ToolbarWindow w(catalogueAnswer(manyEntries(6), 6) + kNoProfiles);
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(spin_until([&] { return w.presenter().filteredCount() == 6; }));
    EXPECT_EQ(w.read("catalogueSearch", "placeholderText").toString(), "Search catalogue...");
    EXPECT_FALSE(w.shows("catalogueClearSearch"));
    w.click("catalogueSearch");
    // Key events sent to the window go to the item with active focus, so typing before this holds
    // would miss the box.
    ASSERT_TRUE(spin_until([&] { return w.find("catalogueSearch")->hasActiveFocus(); }));
    QTest::keyClick(w.window.get(), '3');
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueClearSearch"); }));
    EXPECT_EQ(w.presenter().searchText(), "3");
    EXPECT_EQ(w.accessible("catalogueClearSearch", QAccessible::Name), "Clear search");
    w.click("catalogueClearSearch");
    ASSERT_TRUE(spin_until([&] { return w.presenter().searchText().isEmpty(); }));
    // The presenter's text and the field's are separate checks: clearing the one must also empty
    // the box the user sees.
    EXPECT_EQ(w.read("catalogueSearch", "text").toString(), "");
    EXPECT_TRUE(spin_until([&] { return !w.shows("catalogueClearSearch"); }));
    EXPECT_EQ(w.presenter().filteredCount(), 6);
}

// Runs the same scenario at two widths. At 1920 the five pickers stand in the row; at 1000 the
// date picker has moved into the panel behind the More filters button, with the same entries and
// the same binding.
TEST(CatalogueToolbarView, PickersListTheirEntriesAndFoldWhenNarrow) {
    const std::string scenario = catalogueAnswer(manyEntries(8), 8) + tvProfiles(2);
    {
        ToolbarWindow w(scenario);
        ASSERT_TRUE(w.window);
        // The artist names come from the profiles answer, so the models are read only after it has
        // arrived.
        ASSERT_TRUE(spin_until([&] { return w.presenter().showsArtistPicker(); }));
        const std::vector<std::tuple<const char*, QStringList, const char*>> pickers = {
            {"catalogueArtistPicker", {"All Artists", "Name 0", "Name 1"},
             "Filter catalogue by artist profile"},
            {"catalogueGenrePicker", {"All Genres", "Ambient", "Rock"}, "Filter catalogue by genre"},
            {"catalogueAlbumPicker", {"All Albums", "First", "Second"}, "Filter catalogue by album"},
            {"catalogueSortPicker", {"Date", "Oldest", "Title", "Plays", "Album"},
             "Sort catalogue tracks"},
            {"catalogueDatePicker", {"All Time", "This Month", "This Week", "Today"},
             "Filter by publish date range"},
        };
        for (const auto& [name, entries, help] : pickers) {
            ASSERT_TRUE(spin_until([&] { return w.shows(name); })) << name;
            EXPECT_EQ(w.read(name, "model").toStringList(), entries) << name;
            EXPECT_EQ(w.read(name, "help").toString(), help) << name;
            // Index 0 is the neutral choice, "All ...", in four of the pickers; for the sort
            // picker it is "Date".
            EXPECT_EQ(w.read(name, "currentIndex").toInt(), 0) << name;
        }
        EXPECT_EQ(w.read("catalogueArtistPicker", "width").toDouble(), 160);
        EXPECT_EQ(w.read("catalogueGenrePicker", "width").toDouble(), 140);
        EXPECT_EQ(w.read("catalogueSortPicker", "width").toDouble(), 100);
        EXPECT_FALSE(w.shows("catalogueMoreFilters")) << "everything fits at 1920";
        // The pickers follow the presenter.
        w.presenter().pickGenre(2);
        w.presenter().pickSortOrder(2);
        // Index 2 is "Rock" among the genres and "Title" among the sort orders. Both were set on
        // the presenter, so this shows the binding from presenter to picker, not the picker's own
        // click handling.
        EXPECT_TRUE(spin_until([&] {
            return w.read("catalogueGenrePicker", "currentIndex").toInt() == 2 &&
                   w.read("catalogueSortPicker", "currentIndex").toInt() == 2;
        }));
        // The toggles and the view picker.
        EXPECT_EQ(w.read("catalogueLossless", "help").toString(),
                  "Show only tracks with lossless audio");
        // The other direction from the pickers above: here the button is clicked and the presenter
        // has to follow.
        w.click("catalogueLossless");
        ASSERT_TRUE(spin_until([&] { return w.presenter().losslessOnly(); }));
        EXPECT_EQ(w.read("catalogueView_0", "help").toString(),
                  "Switch between list, grid, album, and stats views");
        // The number in the name is the position of the mode: 1 is the grid and 3 is Stats.
        // Choosing one must also uncheck the one before, which the two checked reads below
        // confirm.
        w.click("catalogueView_1");
        ASSERT_TRUE(spin_until([&] { return w.presenter().viewMode() == CatalogueViewMode::grid; }));
        EXPECT_TRUE(w.read("catalogueView_1", "checked").toBool());
        EXPECT_FALSE(w.read("catalogueView_0", "checked").toBool());
        EXPECT_EQ(w.accessible("catalogueView_3", QAccessible::Name), "Stats");
        EXPECT_EQ(w.read("catalogueRefresh", "help").toString(), "Refresh catalogue from server");
    }
    {
        // Too narrow for all five: the last ones fold into the panel, which holds the same choices.
        ToolbarWindow w(scenario, true, 1000);
        ASSERT_TRUE(w.window);
        ASSERT_TRUE(spin_until([&] { return w.presenter().showsArtistPicker(); }));
        // Folding depends on the laid out width, so the button is waited for before the date
        // picker is expected to be gone.
        ASSERT_TRUE(spin_until([&] { return w.shows("catalogueMoreFilters"); }));
        EXPECT_FALSE(w.shows("catalogueDatePicker"));
        EXPECT_EQ(w.accessible("catalogueMoreFilters", QAccessible::Name), "More filters");
        w.click("catalogueMoreFilters");
        ASSERT_TRUE(spin_until([&] { return w.shows("catalogueFolded_date"); }));
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        EXPECT_EQ(w.read("catalogueFolded_date", "model").toStringList(),
                  (QStringList{"All Time", "This Month", "This Week", "Today"}));
        EXPECT_FALSE(w.shows("catalogueFolded_artist")) << "the artist picker stays in the row";
        EXPECT_TRUE(w.shows("catalogueArtistPicker"));
        w.presenter().pickDateRange(3);
        // Index 3 is "Today". The folded picker follows the presenter just as the one in the row
        // does.
        EXPECT_TRUE(spin_until([&] { return w.read("catalogueFolded_date", "currentIndex").toInt() == 3; }));
        // Every control of the row lies inside the window.
        for (const char* name : {"catalogueRefresh", "catalogueSearch", "catalogueMoreFilters",
                                 "catalogueLossless", "catalogueViewPicker",
                                 "catalogueSelectionMode", "catalogueLoadStatus"}) {
            QQuickItem* item = w.find(name);
            ASSERT_TRUE(item) << name;
            // Mapping to the scene gives coordinates in the window whatever the item's parent.
            // QRectF's right edge is x plus width, so an item 40 wide at x = 960 ends at exactly
            // 1000 and still passes.
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_LE(r.right(), w.window->width()) << name;
            EXPECT_GE(r.left(), 0) << name;
        }
    }
}

// Follows one selection through its whole life: mode on, ticks, Select All, the unpublish
// question, Deselect All, mode off. The steps build on each other; in particular the mode stays on
// from the first click to the last.
TEST(CatalogueToolbarView, SelectionModeThroughItsButtons) {
    ToolbarWindow w(catalogueAnswer(manyEntries(6), 6) + kNoProfiles +
                    "on unpublish_track result {\"ok\":true}\n");
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(spin_until([&] { return w.presenter().filteredCount() == 6; }));
    EXPECT_EQ(w.accessible("catalogueSelectionMode", QAccessible::Name), "Selection mode");
    EXPECT_EQ(w.accessible("catalogueSelectionMode", QAccessible::Description), "Off");
    EXPECT_EQ(w.read("catalogueSelectionMode", "help").toString(),
              "Toggle selection mode for batch operations");
    w.click("catalogueSelectionMode");
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectionMode(); }));
    EXPECT_EQ(w.accessible("catalogueSelectionMode", QAccessible::Description), "On");
    EXPECT_FALSE(w.shows("catalogueSelectionRow")) << "no second row before a tick";

    w.presenter().setTicked("t1", true);
    w.presenter().setTicked("t4", true);
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueSelectionRow"); }));
    EXPECT_EQ(w.read("catalogueSelectionCount", "text").toString(), "2 selected");
    // The first entry is spelled as std::pair to fix the element type; the plain brace lists after
    // it then convert to that type.
    for (auto [name, help] : {std::pair{"catalogueSelectAll", "Select all visible tracks"},
                              {"catalogueDeselectAll", "Deselect all tracks"},
                              {"catalogueImportSelected", "Import selected tracks to library"},
                              {"catalogueUnpublishSelected", "Unpublish selected tracks"}})
        EXPECT_EQ(w.read(name, "help").toString(), help) << name;

    // Select All, with a search passing one of the six.
    w.presenter().setSearchText("Track 2");
    // The set becomes {t2}, so the count drops from 2 to 1: the earlier ticks on t1 and t4 do not
    // survive beside the one track that passes the search.
    w.click("catalogueSelectAll");
    ASSERT_TRUE(spin_until([&] { return w.read("catalogueSelectionCount", "text").toString() == "1 selected"; }));
    EXPECT_EQ(w.presenter().selectedTrackIds(), (std::set<QString>{"t2"}));
    w.presenter().clearSearch();
    // With the search cleared all six tracks are visible again, so the same button now takes t0 to
    // t5.
    w.click("catalogueSelectAll");
    ASSERT_TRUE(spin_until([&] { return w.read("catalogueSelectionCount", "text").toString() == "6 selected"; }));

    // Unpublish Selected only asks.
    w.click("catalogueUnpublishSelected");
    // Found through the object tree as a plain QObject, since only its visible property is needed.
    QObject* confirmation = w.window->findChild<QObject*>("batchUnpublishConfirmation");
    ASSERT_TRUE(confirmation);
    ASSERT_TRUE(spin_until([&] { return confirmation->property("visible").toBool(); }));
    EXPECT_EQ(w.rig.sent("unpublish_track"), 0u);
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !w.presenter().showBatchUnpublishConfirm(); }));
    // The presenter's flag and the dialog are waited for separately, so the next click is not made
    // while the dialog is still up.
    ASSERT_TRUE(spin_until([&] { return !confirmation->property("visible").toBool(); }));

    // Deselect All: the row goes, the mode stays.
    w.click("catalogueDeselectAll");
    ASSERT_TRUE(spin_until([&] { return !w.shows("catalogueSelectionRow"); }));
    EXPECT_TRUE(w.presenter().selectionMode());
    EXPECT_TRUE(w.read("catalogueSelectionMode", "checked").toBool());

    // Off with ticks: they go with the row.
    w.presenter().setTicked("t3", true);
    // The mode is still on here, so a single tick is enough to bring the row back.
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueSelectionRow"); }));
    w.click("catalogueSelectionMode");
    ASSERT_TRUE(spin_until([&] { return !w.presenter().selectionMode(); }));
    EXPECT_TRUE(w.presenter().selectedTrackIds().empty());
    EXPECT_TRUE(spin_until([&] { return !w.shows("catalogueSelectionRow"); }));
    // Repeated at the very end, so it covers the question that was cancelled and everything done
    // after it.
    EXPECT_EQ(w.rig.sent("unpublish_track"), 0u);
}
