// The studio root view offscreen on the preview engine: a package that cannot
// open makes the factory fall back, and the studio opens on the demo song.
// Every QML warning fails.
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QUrl>

#include <fstream>

#include "root_world.hpp"

namespace velkor::studio {
namespace {

// Debug and info messages are dropped; all other kinds are recorded as failures. The failure does
// not stop the test, so one run can report several warnings.
void preview_view_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Searches depth first through the visual children rather than the QObject children, because items
// made by a Repeater or a view hang in the visual tree. Returns null when nothing matches, and a
// null start is accepted.
QQuickItem* preview_item_named(QQuickItem* from, const QString& name, QString text = {}) {
    if (!from) return nullptr;
    // Delegates share one object name, so the text tells them apart; an empty text matches on the
    // name alone.
    if (from->objectName() == name && (text.isEmpty() || from->property("text").toString() == text))
        return from;
    for (auto* child : from->childItems())
        if (auto* found = preview_item_named(child, name, text)) return found;
    return nullptr;
}

using testing::RootWorld;
using testing::turn_until;

// Forces the fallback with a path that no engine can create, then follows it to the screen: the
// log line, the demo song in the model, the notice, the engine chip and the drawn track names.
TEST(PreviewStudioRootView, APackageUnderAFileOpensTheDemoSong) {
    qInstallMessageHandler(preview_view_trap);
    {
        // The inner block ends the world's life while the message handler is still installed, so a
        // warning raised during teardown fails the test as well.
        RootWorld world;
        const QString file = world.dir.filePath("plain");
        // The temporary stream is closed at the end of this statement. A plain file now stands
        // where the package needs a folder.
        std::ofstream(file.toStdString()) << "not a folder";
        // Has to be set before seams() is called, since the engine choice checked below comes out
        // of that call.
        world.projectPath = (file + "/Studio.vstudio").toStdString();
        world.coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
        auto seams = world.seams();
        ASSERT_TRUE(world.logged("StudioEngineFactory: real engine init failed ("));
        ASSERT_FALSE(seams.choice.real);
        // Built from the fallback choice while seams still holds it; the next statement moves
        // seams into the presenter.
        seams.noteEngine = engine_client::StudioEngineFactory::noteEngineFor(
            seams.choice, [&](const std::string& l) { world.logs->push_back(l); });
        auto presenter = std::make_unique<StudioRootPresenter>(std::move(seams));
        auto view = std::make_unique<QQuickView>();
        view->engine()->addImportPath("qrc:/qt-project.org/imports");
        // Both objects are handed over as plain pointers before the source is set, so the root
        // item has them from its creation. The view does not own them.
        view->setInitialProperties({{"coordinator", QVariant::fromValue(&world.coordinator)},
                                    {"presenter", QVariant::fromValue(presenter.get())}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1400, 900);
        view->setSource(
            QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The snapshot arrives after the view has appeared, so both are awaited before the model
        // is read.
        ASSERT_TRUE(turn_until(world.scheduler, [&] {
            return presenter->shown() && presenter->model().snapshot().has_value();
        }));
        const auto& snap = *presenter->model().snapshot();
        EXPECT_EQ(snap.name, "Neon Getaway");
        ASSERT_EQ(snap.tracks.size(), 8u);
        EXPECT_EQ(snap.sections.size(), 10u);
        // The notice that nothing here is the user's.
        ASSERT_TRUE(world.toasts->hasToast());
        EXPECT_TRUE(world.toasts->currentMessage().startsWith(
            "Your project could not be opened, so the Studio is showing a sample project"))
            << world.toasts->currentMessage().toStdString();
        QQuickItem* root = view->rootObject();
        QQuickItem* chip = preview_item_named(root, "engineChipText");
        ASSERT_NE(chip, nullptr);
        // The chip gets its text from engine figures that may arrive later than the first
        // snapshot, hence the wait instead of a single look.
        EXPECT_TRUE(turn_until(world.scheduler, [&] {
            return chip->property("text").toString() == "mock, 0.0 ms p95, 0 underruns";
        })) << chip->property("text").toString().toStdString();
        // The eight tracks are drawn by name.
        for (const auto& t : snap.tracks)
            EXPECT_TRUE(turn_until(world.scheduler, [&] {
                return preview_item_named(root, "trackName", QString::fromStdString(t.name)) !=
                       nullptr;
            })) << t.name;
        // The view goes first because its QML still refers to the presenter.
        view.reset();
        presenter.reset();
    }
    // Hands messages back to Qt's default handler, so tests that run later in this process are not
    // judged by this one.
    qInstallMessageHandler(nullptr);
}

}  // namespace
}  // namespace velkor::studio
