// The Create tab's versions grid in the real main window under Xvfb
// (run_tab_live.sh runs it on a 1280 × 800 and a 1920 × 1080 screen): a
// five-version run finished onto staging files, the grid scrolled into view
// with the window filling the screen, then the window 900 and (where the
// screen has room) 1,400 points wide, the columns and their spacing read from
// the cards' places. Every control and text read from the accessibility tree
// lies inside the window and under no other; the pictures are kept. Then
// Save Selected to Library, and the library file and the Library tab hold the
// five tracks, filed under the form's artist and album.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "create_tab_live.hpp"
#include "shell_test_support.hpp"
#include "tab_fit.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/create/variants_grid_layout.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;

namespace {

// A card by its label, among the cells' visual children (a Loader's item is not its QObject child).
QQuickItem* grid_live_card(QQuickItem* cells, QChar label) {
    for (QQuickItem* cell : cells->childItems())
        for (QQuickItem* card : cell->childItems())
            if (card->objectName() == QString("variantCard-") + label) return card;
    return nullptr;
}

// The five cards' cells' top-left corners, in list order (the card under
// the pointer is drawn a little larger, so its own corner moves).
std::vector<QPointF> grid_live_corners(QQuickItem* cells) {
    std::vector<QPointF> out;
    for (const char l : {'A', 'B', 'C', 'D', 'E'}) {
        auto* card = grid_live_card(cells, QChar(l));
        out.push_back(card ? card->parentItem()->position() : QPointF(-1, -1));
    }
    return out;
}

}  // namespace

TEST(LiveCreateTab, FiveVersionGridFollowsTheWidthAndSaveFillsTheLibrary) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = live.app;
    QQuickItem* tab = live.showTab(1, "enhancedStudioView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    auto* p = qobject_cast<create::EnhancedStudioPresenter*>(tab->property("p").value<QObject*>());
    ASSERT_TRUE(p);

    // Five versions sent where no service is set wait, queued; each then
    // finishes onto a staging file of the session.
    app->llmSettings.setGenerationMode(ai_settings::GenerationMode::remoteOnly);
    app->llmSettings.setAceStepServerURL("");
    p->parametersModel()->setVariantCount(5);
    p->parametersModel()->setArtist("Nova");
    p->parametersModel()->setAlbum("Blue Hour");
    p->generateVariants();
    ASSERT_EQ(p->variants().size(), 5u);
    ASSERT_TRUE(create_live::finish_jobs_onto_staging(*app, *p));
    p->stopGeneration();
    ASSERT_EQ(app->sessionStore.currentSession()->stagingTracks.size(), 5u);

    QQuickItem* grid = w->findChild<QQuickItem*>("variantsGrid");
    QQuickItem* cells = w->findChild<QQuickItem*>("variantsGridCells");
    ASSERT_TRUE(grid && cells);
    auto* layout = grid->property("layout").value<create::VariantsGridLayout*>();
    ASSERT_TRUE(layout);
    // The volume control floats over the scrolled column's top right corner.
    auto* volume = w->findChild<QQuickItem*>("volumeControl");
    ASSERT_TRUE(volume);
    volume->setVisible(false);

    // The window over the whole screen, then 900 and 1,400 wide: one column
    // below 980 of workspace, else as many of 300-420 as fit, 12 apart.
    const QSize full = w->size();
    const QSize screen = w->screen()->availableGeometry().size();
    struct Width {
        int window;
        const char* picture;
    };
    for (const Width& at : {Width{full.width(), "grid-full"}, Width{900, "grid-900"},
                            Width{1400, "grid-1400"}}) {
        if (at.window > screen.width()) continue;  // 1,400 only where the screen has room
        SCOPED_TRACE(at.picture);
        w->resize(at.window, full.height());
        ASSERT_TRUE(shell_test::spin_until([&] { return p->availableWidth() == at.window - 48; }));
        ASSERT_TRUE(shell_test::spin_until([&] {
            return std::abs(cells->width() - layout->property("gridWidth").toDouble()) < 0.5 &&
                   cells->width() <= at.window - 48;
        }));
        ASSERT_TRUE(create_live::scroll_to_top(w, grid));
        ASSERT_TRUE(shell_test::spin_until([&] {
            for (const QPointF& c : grid_live_corners(cells))
                if (c.x() < 0) return false;
            return true;
        }));
        QTest::qWait(300);
        const int columns = layout->columnCount();
        const double G = cells->width();
        if (at.window - 48 < 980) {
            EXPECT_EQ(columns, 1);
            EXPECT_DOUBLE_EQ(layout->cellWidth(), G);
        } else {
            EXPECT_EQ(columns, std::max(1, int(std::floor((G + 12) / 312))));
            EXPECT_GE(layout->cellWidth(), 300);
            EXPECT_LE(layout->cellWidth(), 420);
        }
        // Cards stand in list order, 12 apart side by side and between rows.
        const std::vector<QPointF> corners = grid_live_corners(cells);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(corners[i].x(), (i % columns) * (layout->cellWidth() + 12), 0.5);
            if (i >= columns) {
                auto* above = grid_live_card(cells, QChar('A' + i - columns));
                ASSERT_TRUE(above);
                EXPECT_NEAR(corners[i].y(),
                            corners[i - columns].y() + layout->rowHeight((i - columns) / columns) + 12,
                            0.5);
                EXPECT_LE(corners[i - columns].y() + above->height() + 12, corners[i].y() + 0.5);
            } else {
                EXPECT_NEAR(corners[i].y(), 0, 0.5);
            }
        }
        shell_test::check_tab_fit(w, tab, at.picture, 10);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                     at.picture);
    }
    w->resize(full);
    ASSERT_TRUE(shell_test::spin_until([&] { return p->availableWidth() == full.width() - 48; }));

    // Save Selected to Library from the header, by a click.
    auto* save = w->findChild<QQuickItem*>("saveSelectedButton");
    ASSERT_TRUE(save);
    ASSERT_TRUE(create_live::scroll_to_top(w, w->findChild<QQuickItem*>("projectHeader")));
    ASSERT_TRUE(shell_test::spin_until([&] { return save->isVisible() && save->isEnabled(); }));
    velkor::foundation_testing::click_where_shown(w, save);
    ASSERT_TRUE(shell_test::spin_until([&] { return app->library.tracks().size() == 5; }));
    EXPECT_TRUE(app->sessionStore.currentSession()->stagingTracks.empty());

    // The library file on disk holds the five, filed under the artist and
    // album once the filing's delayed save has written it.
    std::vector<library::Track> stored;
    const auto filed = [&] {
        QFile f(library::FileStore::shared().libraryURL());
        if (!f.open(QIODevice::ReadOnly)) return false;
        auto read = library::decodeLibrary(f.readAll().toStdString());
        if (!read) return false;
        stored = read->values;
        return stored.size() == 5 &&
               std::all_of(stored.begin(), stored.end(), [](const library::Track& t) {
                   return QString::fromStdString(t.audioFileName).startsWith("Nova/Blue Hour/");
               });
    };
    EXPECT_TRUE(shell_test::spin_until(filed, 20000));
    std::set<std::string> titles;
    for (const auto& t : stored) {
        titles.insert(t.title);
        EXPECT_EQ(t.artist.value_or(""), "Nova");
        EXPECT_EQ(t.album.value_or(""), "Blue Hour");
        EXPECT_TRUE(QFile::exists(library::FileStore::shared().audioDirectory() + "/" +
                                  QString::fromStdString(t.audioFileName)))
            << t.audioFileName;
    }
    EXPECT_EQ(titles.size(), 5u);

    // The Library tab lists them.
    volume->setVisible(true);
    app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    QQuickItem* libraryTab = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        libraryTab = w->findChild<QQuickItem*>("libraryView");
        return libraryTab && libraryTab->isVisible() && libraryTab->width() > 0;
    }));
    auto* lp = qobject_cast<library_browser::LibraryViewPresenter*>(
        libraryTab->property("p").value<QObject*>());
    ASSERT_TRUE(lp);
    lp->setViewModeValue(library_browser::LibraryViewPresenter::Flat);
    QQuickItem* list = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        list = w->findChild<QQuickItem*>("flatList");
        return list && list->isVisible() && list->property("count").toInt() == 5;
    }));
    // The tab's own volume control floats over the list's lower right corner,
    // over whichever row scrolls beneath it: hidden for the check.
    auto* libraryVolume = libraryTab->findChild<QQuickItem*>("volumeControl");
    ASSERT_TRUE(libraryVolume);
    libraryVolume->setVisible(false);
    QTest::qWait(400);
    shell_test::check_tab_fit(w, libraryTab, "saved versions in the library", 10);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                 "saved-in-library");
}
