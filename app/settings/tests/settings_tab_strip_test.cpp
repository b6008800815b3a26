// The settings window's tab table, where a tab lies in its row, and the
// strip's offsets, arrows and bringing a tab into view; by tables.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <optional>
#include <utility>

#include "velkor/foundation/notification_center.hpp"
#include "velkor/settings/settings_tab_strip.hpp"
#include "velkor/settings/settings_view_presenter.hpp"

using velkor::settings::settings_tabs;
using velkor::settings::SettingsTabsModel;
using velkor::settings::SettingsTabStripMath;
using velkor::settings::SettingsTabStripPresenter;
using velkor::settings::SettingsViewPresenter;

namespace settings_strip_test {

using Range = std::optional<std::pair<double, double>>;

TEST(SettingsTabStripMath, RangeOfATab) {
    struct Case {
        const char* name;
        std::map<int, double> widths;
        int target;
        Range expected;
    };
    const std::map<int, double> all{{0, 100}, {7, 50}, {1, 80}};
    for (const Case& c : {
             Case{"the first tab starts at the inset", all, 0, std::pair{8.0, 108.0}},
             Case{"two points between tabs", all, 7, std::pair{110.0, 160.0}},
             Case{"the third after two gaps", all, 1, std::pair{162.0, 242.0}},
             Case{"an unmeasured tab before the target", {{0, 100}, {1, 80}}, 1, std::nullopt},
             Case{"a measured first tab before an unmeasured one",
                  {{0, 100}, {1, 80}},
                  0,
                  std::pair{8.0, 108.0}},
             Case{"the target unmeasured", {{0, 100}, {1, 80}}, 7, std::nullopt},
             Case{"an empty map", {}, 0, std::nullopt},
             Case{"an id not in the row", all, 42, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        const SettingsTabStripMath math{{0, 7, 1}, c.widths, 2, 8};
        EXPECT_EQ(math.range(c.target), c.expected);
    }
}

// Nine measured tabs of 100 points: a row of 8 + 9 × 100 + 8 × 2 + 8 = 932,
// the tab at strip position p from 8 + 102 p to 108 + 102 p.
struct Strip {
    SettingsTabStripPresenter p;
    explicit Strip(double viewport, double scroll = 0, bool measured = true) {
        if (measured) {
            for (const auto& tab : settings_tabs())
                p.reportTabWidth(tab.id, 100);
            p.reportRowWidth(932);
        }
        p.setViewportWidth(viewport);
        p.setScrollX(scroll);
    }
};

TEST(SettingsTabStrip, OffsetsArrowsAndReveal) {
    struct Case {
        const char* name;
        double viewport;
        double scroll;
        std::function<void(SettingsTabStripPresenter&)> act;
        double scrollX;  // stored afterwards
        double drawn;    // the limited offset the row is drawn at
        bool left;
        bool right;
    };
    auto reveal = [](int id) { return [id](SettingsTabStripPresenter& p) { p.reveal(id); }; };
    auto nudge = [](int d) { return [d](SettingsTabStripPresenter& p) { p.nudge(d); }; };
    auto nothing = [](SettingsTabStripPresenter&) {};
    for (const Case& c : {
             // All nine fit: the row stays at 0, both arrows off, a selection moves nothing.
             Case{"all fit", 1000, 0, nothing, 0, 0, false, false},
             Case{"all fit, the last tab chosen", 1000, 0, reveal(8), 0, 0, false, false},
             Case{"all fit, a stored offset is drawn at 0 and written back", 1000, 40, reveal(5), 0,
                  0, false, false},
             Case{"all fit, an arrow press", 1000, 0, nudge(1), 0, 0, false, false},
             // A visible area under 1 point counts as 1.
             Case{"a viewport of half a point", 0.5, 2000, nothing, 2000, 931, true, false},
             Case{"no viewport yet: reveal stores the limited offset", 0, 2000, reveal(0), 931, 931,
                  true, false},
             // The 0.5-point thresholds (maximum 500).
             Case{"left off at 0.5", 432, 0.5, nothing, 0.5, 0.5, false, true},
             Case{"left on above 0.5", 432, 0.6, nothing, 0.6, 0.6, true, true},
             Case{"right off within 0.5 of the end", 432, 499.5, nothing, 499.5, 499.5, true,
                  false},
             Case{"right on further from the end", 432, 499.4, nothing, 499.4, 499.4, true, true},
             // Nudges of 105 points, stopping exactly at both ends.
             Case{"a nudge right", 432, 100, nudge(1), 205, 205, true, true},
             Case{"a nudge right near the end", 432, 450, nudge(1), 500, 500, true, false},
             Case{"a nudge left near the start", 432, 50, nudge(-1), 0, 0, false, true},
             Case{"a nudge from beyond the end", 432, 900, nudge(-1), 395, 395, true, true},
             // A stored offset beyond a new maximum: drawn at the maximum, and
             // written back by the next selection (position 5 is wholly visible).
             Case{"beyond the maximum", 432, 800, nothing, 800, 500, true, false},
             Case{"beyond the maximum, then a selection", 432, 800, reveal(3), 500, 500, true,
                  false},
             // Bringing a tab into view.
             Case{"the first tab from an offset past 8", 432, 50, reveal(0), 0, 0, false, true},
             Case{"a tab left of the view rests 8 inside", 432, 450, reveal(2), 408, 408, true,
                  true},
             Case{"a tab right of the view ends 8 inside", 432, 0, reveal(4), 296, 296, true, true},
             Case{"the last tab ends at the maximum", 108, 0, reveal(8), 824, 824, true, false},
             Case{"a tab wider than the view aligns its leading edge", 60, 0, reveal(2), 416, 416,
                  true, true},
             Case{"a wholly visible tab changes nothing", 432, 100, reveal(1), 100, 100, true,
                  true},
             Case{"an id with no tab", 432, 100, reveal(42), 100, 100, true, true},
         }) {
        SCOPED_TRACE(c.name);
        Strip s(c.viewport, c.scroll);
        c.act(s.p);
        EXPECT_DOUBLE_EQ(s.p.scrollX(), c.scrollX);
        EXPECT_DOUBLE_EQ(s.p.limitedOffset(), c.drawn);
        EXPECT_EQ(s.p.canScrollLeft(), c.left);
        EXPECT_EQ(s.p.canScrollRight(), c.right);
    }
}

TEST(SettingsTabStrip, MeasurementsAndTheUnmeasuredStrip) {
    // Before any report both arrows are off and a selection only stores the
    // limited offset.
    Strip blank(0, 30, false);
    EXPECT_FALSE(blank.p.canScrollLeft());
    EXPECT_FALSE(blank.p.canScrollRight());
    blank.p.reveal(8);
    EXPECT_EQ(blank.p.scrollX(), 0);

    // Measured rows but one tab unmeasured: its later neighbours cannot be
    // placed and leave the offset where it is drawn.
    SettingsTabStripPresenter p;
    for (const auto& tab : settings_tabs())
        if (tab.id != 5) p.reportTabWidth(tab.id, 100);
    p.reportRowWidth(932);
    p.setViewportWidth(432);
    p.setScrollX(700);
    p.reveal(8);
    EXPECT_EQ(p.scrollX(), 500);
    p.reveal(0);  // before the gap: placed
    EXPECT_EQ(p.scrollX(), 0);

    // A later width for a tab replaces the earlier; of two row widths the
    // larger is kept.
    QSignalSpy moved(&p, &SettingsTabStripPresenter::geometryChanged);
    p.reportTabWidth(0, 100);
    p.reportTabWidth(0, 140);
    EXPECT_EQ(p.tabWidths().at(0), 140);
    EXPECT_EQ(p.math().range(7), (Range{std::pair{150.0, 250.0}}));
    p.reportRowWidth(1000);
    p.reportRowWidth(900);
    EXPECT_EQ(p.contentWidth(), 1000);
    EXPECT_EQ(moved.count(), 1);
}

TEST(SettingsView, TheTabTableAndThePaneOfEachId) {
    struct Tab {
        int id;
        const char* title;
        const char* image;
        const char* help;
    };
    const Tab order[] = {
        {0, "Agents", "person.3", "settings.tab.agents"},
        {7, "Vantorel", "waveform.circle", "settings.tab.vantorel"},
        {1, "LLM & Models", "cpu", "settings.tab.llm"},
        {5, "Models", "square.and.arrow.down.on.square", "settings.tab.models"},
        {2, "Library Location", "folder.badge.gearshape", "settings.tab.libraryLocation"},
        {3, "Library Backup", "externaldrive.badge.timemachine", "settings.tab.libraryBackup"},
        {4, "Server Pool", "server.rack", "settings.tab.serverPool"},
        {6, "MIDI", "pianokeys", "settings.tab.midi"},
        {8, "MCP / API", "point.3.connected.trianglepath.dotted", "settings.tab.mcp"},
    };
    SettingsViewPresenter view;
    SettingsTabsModel* model = view.tabs();
    ASSERT_EQ(model->rowCount(), 9);
    for (int row = 0; row < 9; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex i = model->index(row);
        EXPECT_EQ(i.data(SettingsTabsModel::TabIdRole).toInt(), order[row].id);
        EXPECT_EQ(i.data(SettingsTabsModel::TitleRole).toString(), order[row].title);
        EXPECT_EQ(i.data(SettingsTabsModel::SystemImageRole).toString(), order[row].image);
        EXPECT_EQ(i.data(SettingsTabsModel::HelpIDRole).toString(), order[row].help);
    }

    EXPECT_EQ(view.selectedTab(), 0);
    struct Case {
        int id;
        int pane;
    };
    for (Case c : {Case{7, 7}, Case{1, 1}, Case{5, 5}, Case{2, 2}, Case{3, 3}, Case{4, 4},
                   Case{6, 6}, Case{8, 8}, Case{0, 0}, Case{9, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.id);
        view.setSelectedTab(c.id);
        EXPECT_EQ(view.selectedTab(), c.id);
        EXPECT_EQ(view.shownPane(), c.pane);
    }
}

TEST(SettingsView, TheLibraryLocationRequestWhileTheViewExists) {
    auto& centre = velkor::foundation::NotificationCenter::shared();
    {
        SettingsViewPresenter view;
        view.setSelectedTab(6);
        QSignalSpy changed(&view, &SettingsViewPresenter::selectedTabChanged);
        centre.post("OpenSettings");
        EXPECT_EQ(view.selectedTab(), 6);
        centre.post(velkor::foundation::notification::openSettingsToLibraryLocation);
        EXPECT_EQ(view.selectedTab(), 2);
        centre.post(velkor::foundation::notification::openSettingsToLibraryLocation);
        EXPECT_EQ(changed.count(), 1);
    }
    // A later view starts on Agents: nothing was kept for it.
    SettingsViewPresenter later;
    EXPECT_EQ(later.selectedTab(), 0);
}

}  // namespace settings_strip_test
