// The grid's cards, the album view with a row playing its preview and the
// statistics in the Publisher tab's Catalogue section, in a real window
// filling the screen under Xvfb (run_live.sh: 1280 × 800 and 1920 × 1080):
// every control the accessibility tree reports must lie inside the window
// and under no other; the pictures are kept for review.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>

#include "library_window_fit.hpp"
#include "preview_rig.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;

namespace {

void live_views_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

QQuickItem* liveViewsItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = liveViewsItemNamed(child, name)) return hit;
    return nullptr;
}

// 40 tracks over five albums and singles, genres in two cases, tempos, keys,
// durations, play counts and dates over four months; the first with audio.
nlohmann::json liveViewsEntries() {
    static const char* const genres[] = {"Rock", "Ambient", "rock", "Jazz", ""};
    static const char* const keys[] = {"Am", "C", "F#m", "", "Eb"};
    nlohmann::json out = nlohmann::json::array();
    for (int i = 0; i < 40; ++i) {
        nlohmann::json more = {{"artist", i % 3 ? "Ada Vale" : "The Quiet Hours"},
                               {"album", i % 6 == 5 ? "" : "Album " + std::string(1, char('A' + i % 5))},
                               {"genre", genres[i % 5]},
                               {"bpm", i % 4 ? std::to_string(80 + i * 3) : ""},
                               {"musical_key", keys[i % 5]},
                               {"duration", 95 + (i * 37) % 240},
                               {"play_count", (i * 53) % 400}};
        if (i % 7) {
            const QDate day = QDate(2024, 1 + i % 4, 1 + (i * 5) % 27);
            more["published_at"] = day.toString(Qt::ISODate).toStdString() + "T12:00:00Z";
        }
        if (i == 0) more["audio_url"] = "http://127.0.0.1:9/preview/t0.m4a";
        out.push_back(siteEntry("t" + std::to_string(i), "Track " + std::to_string(i), more));
    }
    return out;
}

class LiveCatalogueViews : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_views_warning_trap);
        rig = std::make_unique<PreviewRig>(catalogueAnswer(liveViewsEntries(), 40) + kNoProfiles);
        QQmlComponent c(&engine);
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                visible: true
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                PublisherView {
                    id: tab
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                    Component.onCompleted: tab.presenter.selectedSection = "Catalogue"
                }
            })",
                  QUrl("qrc:/live_catalogue_views.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig->store.get())},
             {"library", QVariant::fromValue<QObject*>(&rig->lib)},
             {"bridge", QVariant::fromValue<QObject*>(rig->vm.get())}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
        if (previous) qInstallMessageHandler(previous);
    }
    CataloguePresenter* section() const {
        QQuickItem* view = liveViewsItemNamed(window->contentItem(), "catalogueView");
        return view ? view->property("presenter").value<CataloguePresenter*>() : nullptr;
    }
    QQuickItem* find(const QString& name) const {
        return liveViewsItemNamed(window->contentItem(), name);
    }
    void shot(const QString& name) {
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_CATALOGUE_SHOT_DIR),
                                        name,
                                        qEnvironmentVariable("VELKOR_CATALOGUE_SCREEN", "screen"));
    }
    std::unique_ptr<PreviewRig> rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(LiveCatalogueViews, CardsAlbumsWithAPlayingRowAndStatisticsFit) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->store->catalogueTracks().size() == 40; }, 30000))
        << rig->store->catalogueTracks().size() << " "
        << rig->store->catalogueState().message << " " << int(rig->store->catalogueState().kind);
    ASSERT_TRUE(section());
    section()->setPlayer(&rig->player);
    section()->setViewMode(CatalogueViewMode::grid);
    // The second card in the grid's order is the selected one.
    const QString second = section()->gridModel()->row(1).trackId;
    section()->selectTrack(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("cardFace_" + second) != nullptr; }, 30000));
    // The pointer off the grid: a card under it grows 3 % over its neighbours'
    // edges at the narrowest columns, where their insets meet.
    QTest::mouseMove(window.get(), QPoint(20, window->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (int i = 0; i < section()->gridModel()->rowCount(); ++i)
            if (QQuickItem* c = find("cardFace_" + section()->gridModel()->row(i).trackId))
                if (c->property("hovered").toBool() || c->scale() != 1.0) return false;
        return true;
    }, 30000));
    QTest::qWait(300);
    library_window_fit::expectFit(window.get(), "the grid's cards", 8);
    shot("catalogue_cards");

    // The first track's preview is already downloaded: the album row plays it.
    {
        QFile f(rig->previewFile("t0"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(previewTone());
    }
    section()->setViewMode(CatalogueViewMode::album);
    // The album blocks fold open and their rows are laid out again while the view fills, so a
    // click can land on a row that is being replaced: it is made again on the button showing
    // then, until the preview plays (the file is on disk, so a click that lands plays at once).
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("albumRowPlay_t0") != nullptr; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (rig->player.isPlaying()) return true;
        QQuickItem* play = find("albumRowPlay_t0");
        if (!play || !play->isVisible() || play->width() <= 0) return false;
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          play->mapToScene(QPointF(play->width() / 2, play->height() / 2))
                              .toPoint());
        return QTest::qWaitFor([&] { return rig->player.isPlaying(); }, 3000);
    }, 60000));
    QTest::qWait(300);
    library_window_fit::expectFit(window.get(), "the album view", 8);
    shot("catalogue_album_playing");

    section()->setViewMode(CatalogueViewMode::stats);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* top = find("statsTopTracks");
        return top && top->isVisible() && top->width() > 500;
    }, 30000));
    QTest::qWait(300);
    library_window_fit::expectFit(window.get(), "the statistics", 4);
    shot("catalogue_stats");
}

}  // namespace
