// The Publisher tab's Catalogue section in a real window filling the screen
// under Xvfb (run_live.sh: 1280 × 800 and 1920 × 1080), signed in, with a
// page of 50 tracks from the scripted back end and one track selected, then
// the list in selection mode and the grid; the toolbar with every picker,
// its second row and the detail panel: every
// control the accessibility tree reports must lie inside the window and under
// no other; the pictures are kept for review.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>

#include "catalogue_rig.hpp"
#include "library_window_fit.hpp"
#include "preview_rig.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;

namespace {

// Debug and info messages pass, as does the one about size hints; any other message fails the
// running test. ADD_FAILURE doesn't stop the test, so several warnings in one run are all
// reported.
void live_catalogue_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Searches depth first, starting with the item itself, and returns the first match, or null for a
// null start. It follows visual children and not QObject ownership, which is how the tests also
// reach items inside an open popup.
QQuickItem* liveItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = liveItemNamed(child, name)) return hit;
    return nullptr;
}

class LiveCatalogueSection : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips before anything is installed or created. GoogleTest still calls TearDown after a
        // skip, so that has to cope with a null window, rig and handler.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        // Installed before the rig is built, so warnings raised during its construction count too.
        previous = qInstallMessageHandler(live_catalogue_warning_trap);
        rig = std::make_unique<CatalogueRig>(catalogueAnswer(manyEntries(50), 120) + kNoProfiles);
    }
    // `player`: the shared player the rows preview through (none: no previews).
    void open(QObject* player = nullptr) {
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
                required property QtObject sharedPlayer
                PublisherView {
                    id: tab
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                    player: sharedPlayer
                    Component.onCompleted: tab.presenter.selectedSection = "Catalogue"
                }
            })",
                  QUrl("qrc:/live_catalogue_section.qml"));
        // All four properties are `required`, so each must be given here or creation fails. A null
        // player is still passed, as a null object. The cast yields null if creation failed or the
        // root is no window.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig->store.get())},
             {"library", QVariant::fromValue<QObject*>(&rig->lib)},
             {"bridge", QVariant::fromValue<QObject*>(rig->vm.get())},
             {"sharedPlayer", QVariant::fromValue<QObject*>(player)}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        // Takes the size of whatever screen the test runs on, so the same test covers each of the
        // resolutions. Nothing is measured before the window is exposed.
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    }
    // Null until the Catalogue view has been created, which is why each test asserts it before
    // use.
    CataloguePresenter* section() const {
        QQuickItem* view = liveItemNamed(window->contentItem(), "catalogueView");
        return view ? view->property("presenter").value<CataloguePresenter*>() : nullptr;
    }
    // The window goes first, then its posted deletions, then the rig its items were bound to. The
    // message handler is restored last, so a warning during any of these steps still fails the
    // test.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
        if (previous) qInstallMessageHandler(previous);
    }
    void click(const QString& name) {
        QQuickItem* item = liveItemNamed(window->contentItem(), name);
        ASSERT_TRUE(item) << name.toStdString();
        click_where_shown(window.get(), item);
    }
    // Opening a row can insert new rows below it, some of them closed themselves, so the scan
    // starts over from the top after each toggle. For example, opening a section may reveal an
    // album, which the next pass opens. It ends after a pass that finds nothing closed; rows with
    // an empty `disclosure` cannot be opened and are passed over.
    void openEverySection() {
        CatalogueListModel& list = *section()->listModel();
        for (bool opened = true; opened;) {
            opened = false;
            for (int i = 0; i < list.rowCount(); ++i)
                if (!list.row(std::size_t(i)).disclosure.empty() && !list.row(std::size_t(i)).expanded) {
                    list.toggle(i);
                    opened = true;
                    break;
                }
        }
    }
    // The environment variable labels the pictures with the screen they were taken on; without it
    // the label is "screen".
    void shot(const QString& name) {
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_CATALOGUE_SHOT_DIR),
                                        name,
                                        qEnvironmentVariable("VELKOR_CATALOGUE_SCREEN", "screen"));
    }
    // Compares the accessible names exactly and in no particular order. Each missing name is
    // reported by itself, so one run shows them all.
    static void expectNamed(const std::vector<library_window_fit::Control>& controls,
                            const QStringList& names) {
        for (const QString& n : names)
            EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                                    [&](const auto& c) { return c.name == n; }))
                << "no control named " << n.toStdString();
    }

    // The order matters on destruction: the window goes before the engine that created it, and
    // both go before the rig with the objects they use.
    std::unique_ptr<CatalogueRig> rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(LiveCatalogueSection, FiftyTracksWithASelectionFit) {
    open();
    // The section's own first appearance loads the page and then the profiles.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->store->catalogueTracks().size() == 50; }, 30000));
    // The profiles arrive in a later answer than the tracks and can still change the toolbar, so
    // measuring waits for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->store->profilesLoaded(); }, 30000));
    ASSERT_TRUE(section());
    section()->selectTrack("t7");
    ASSERT_TRUE(QTest::qWaitFor([&] { return section()->showsDetailPanel(); }, 30000));
    // Gives layout and animations time to settle before positions are measured. The same pause
    // comes before each of the later measurements.
    QTest::qWait(300);
    const auto controls = library_window_fit::expectFit(window.get(), "the catalogue section", 4);
    // The number in the second name is the 50 tracks loaded, not the 120 passed to the rig along
    // with them.
    expectNamed(controls, {"Search catalogue", "Catalogue, 50"});
    shot("catalogue_section_selected");

    // The list in selection mode: every section and album open, two tracks ticked.
    openEverySection();
    section()->setSelectionMode(true);
    section()->setTicked("t3", true);
    section()->setTicked("t9", true);
    QTest::qWait(300);
    const auto listed = library_window_fit::expectFit(window.get(), "the list in selection mode", 8);
    expectNamed(listed, {"Select Track 0", "Track 0"});
    shot("catalogue_list_selection_mode");

    // Selection mode is left first, so the grid is measured without the tick boxes and their
    // toolbar row.
    section()->setSelectionMode(false);
    section()->setViewMode(CatalogueViewMode::grid);
    QTest::qWait(300);
    const auto cards = library_window_fit::expectFit(window.get(), "the grid", 8);
    expectNamed(cards, {"Track 1", "Track 0"});
    shot("catalogue_grid");
}

// The list with a row playing its preview (the file already there) and the
// certificate popover open on another row.
TEST_F(LiveCatalogueSection, APlayingRowAndTheCertificateFit) {
    nlohmann::json entries = manyEntries(12);
    // An audio address gives each row its preview button, and the date, duration, tempo and key
    // fill its remaining columns, so the rows are measured with all of these in place.
    for (auto& e : entries) {
        e["audio_url"] = "https://127.0.0.1:9/audio/" + e["track_id"].get<std::string>() + ".m4a";
        e["published_at"] = "2024-03-05T12:00:00Z";
        e["duration"] = 187.4;
        e["bpm"] = "120";
        e["musical_key"] = "A minor";
    }
    rig.reset();  // one rig at a time: each installs the process's defaults and keyring
    // Besides the list and the profiles, this scripts the answer for the certificate of t1, the
    // row whose menu is opened below. Its hash is 64 characters long, so the popover is measured
    // with a long text in it.
    rig = std::make_unique<CatalogueRig>(
        catalogueAnswer(entries, 12) + kNoProfiles +
        R"(on fetch_provenance result {"trackId":"t1","title":"Track 1","artist":"Artist 1",)"
        R"("publishedAt":"2024-03-05T12:00:00Z","provenanceHash":")" + std::string(64, 'a') +
        R"(","verificationUrl":"https://verify.example/c/t1"})" "\n");
    QTemporaryDir folder;
    // Replaces the preview folder until it is cleared at the end of the test. The temporary
    // directory is deleted when the test returns, so the setting must not outlast it.
    setCataloguePreviewFolderForTesting(folder.path());
    {
        // The name carries the track's id, which is how the row for t0 finds its preview without a
        // download. Leaving the scope closes the file before it is played.
        QFile f(folder.path() + "/catalogue-t0.m4a");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(previewTone());
    }
    // Plays without a sound device. The player keeps a pointer to the rig's clock, so it must go
    // before the rig does; as a local it is gone by the time TearDown runs.
    velkor::player::AudioPlayer player{std::make_unique<velkor::foundation::SilentAudioOutput>(),
                                        &rig->clock, nullptr};
    open(&player);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->store->catalogueTracks().size() == 12; }, 30000));
    ASSERT_TRUE(section());
    openEverySection();
    // The row for t0 exists only once the section and album around it are open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return liveItemNamed(window->contentItem(), "preview_t0"); }, 30000));
    click("preview_t0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return isPlayingCataloguePreview(&player, "t0"); }, 30000));
    QTest::qWait(300);
    const auto controls = library_window_fit::expectFit(window.get(), "the list with a playing row", 8);
    // The playing row's button is now named for pausing, while the others still offer to play.
    expectNamed(controls, {"Pause Track 0", "Play Track 1", "Actions for Track 1"});
    shot("catalogue_list_playing");

    click("actions_t1");
    // The menu needs a moment to open before its entry can be found and clicked.
    QTest::qWait(300);
    click("provenanceItem");
    // The body shows only after the scripted answer has come back, so this waits for the request
    // as well as for the popover.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* body = liveItemNamed(window->contentItem(), "certificateBody");
        return body && body->isVisible();
    }, 30000));
    QTest::qWait(300);
    // Near the window's foot the popover stays inside the window.
    QQuickItem* popover = liveItemNamed(window->contentItem(), "provenancePopover");
    ASSERT_TRUE(popover);
    // The popover's own rectangle is mapped to scene coordinates, where the window starts at 0, 0.
    // `contains` then demands that the whole of it lies inside, not just a part.
    const QRectF inScene = popover->mapRectToScene(QRectF(0, 0, popover->width(), popover->height()));
    EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(inScene))
        << inScene.x() << "," << inScene.y() << " " << inScene.width() << "x" << inScene.height();
    shot("catalogue_provenance_popover");
    player.stop();
    // The window is destroyed here and not left to TearDown, because its items hold a pointer to
    // `player`, which goes out of scope when this test returns.
    window.reset();
    setCataloguePreviewFolderForTesting(std::nullopt);
}

TEST_F(LiveCatalogueSection, TheToolbarWithEveryPickerItsSecondRowAndThePanelFit) {
    // Two profiles, so that the Artist picker shows beside Genre, Album, Sort and Date.
    rig = std::make_unique<CatalogueRig>(
        catalogueAnswer(manyEntries(50), 120) +
        R"(on list_artist_profiles result {"data":{"profiles":[{"id":"p1","artist_name":"Nova"},)"
        R"({"id":"p2","artist_name":"Orbit"}],"maxArtists":5}})"
        "\n");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->store->catalogueTracks().size() == 50; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->store->profilesLoaded(); }, 30000));
    ASSERT_TRUE(section());
    // Checked up front: without this picker the toolbar would be less crowded and the measurement
    // would prove less.
    ASSERT_TRUE(section()->showsArtistPicker());
    section()->selectTrack("t7");
    // Selection mode brings up the toolbar's second row and the selected track opens the panel, so
    // both compete for the width at once.
    section()->setSelectionMode(true);
    section()->setTicked("t3", true);
    section()->setTicked("t9", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section()->showsDetailPanel(); }, 30000));
    QTest::qWait(300);
    const auto controls =
        library_window_fit::expectFit(window.get(), "the toolbar's two rows beside the panel", 12);
    // These come from the toolbar, its second row and the detail panel. As names are compared
    // exactly, "Unpublish Selected" in the row doesn't stand in for "Unpublish" in the panel.
    expectNamed(controls, {"Refresh", "Search catalogue", "Lossless only", "List", "Grid",
                           "Album", "Stats", "Selection mode", "Select All", "Deselect All",
                           "Import Selected", "Unpublish Selected", "Edit Metadata", "Copy Link",
                           "Unpublish"});
    // Each picker is in the row, or folded into the panel behind "More filters".
    QStringList inRow, folded;
    for (const char* name : {"Artist", "Genre", "Album", "Sort", "Date"}) {
        // The role is needed as well as the name: "Album" is also the name of a view mode button,
        // which would otherwise pass for the picker.
        const bool shown = std::any_of(controls.begin(), controls.end(), [&](const auto& c) {
            return c.name == name && c.role == QAccessible::ComboBox;
        });
        (shown ? inRow : folded) << name;
    }
    shot("catalogue_toolbar_selection_panel");
    // On a screen wide enough for all five pickers there is no overflow panel to check.
    if (folded.isEmpty()) return;
    QQuickItem* more = liveItemNamed(window->contentItem(), "catalogueMoreFilters");
    ASSERT_TRUE(more && more->isVisible()) << "folded pickers need the overflow button";
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      more->mapToScene({more->width() / 2, more->height() / 2}).toPoint());
    QQuickItem* box = library_window_fit::openedPopup(window.get(), "catalogueOverflow");
    ASSERT_TRUE(box);
    // Only the contents of the opened panel are measured here. If Sort and Date were folded, say,
    // both must turn up in it, so no picker can be lost between the row and the panel.
    const auto inPanel =
        library_window_fit::expectFit(window.get(), "the folded pickers", folded.size() - 1, box);
    expectNamed(inPanel, folded);
    shot("catalogue_toolbar_folded_pickers");
}

}  // namespace
