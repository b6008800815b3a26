// The workspace view offscreen over the real stores, every QML warning a
// failure: the column's stand-ins, the queue panel and versions grid shown
// only while they have something, the availability refresh on appearance,
// the width handed to the presenter, and the "Generation Failed" alert with
// its one OK.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "qml_view_support.hpp"
#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;

namespace {

class CreateViewQml : public ::testing::Test {
  protected:
    void SetUp() override { previous = qInstallMessageHandler(create_view_warning_trap); }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }

    EnhancedStudioPresenter* show(WorkspaceRig& rig) {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\n"
                  "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
                  " required property QtObject backend\n required property QtObject coordinator\n"
                  " required property QtObject sessions\n required property QtObject queue\n"
                  " required property QtObject settings\n required property QtObject availability\n"
                  " EnhancedStudioView { objectName: \"tab\"; anchors.fill: parent\n"
                  "  library: null; player: null; backend: win.backend\n"
                  "  studioCoordinator: win.coordinator; sessionStore: win.sessions\n"
                  "  generationQueue: win.queue; llmSettings: win.settings; serverPool: null\n"
                  "  modelAvailability: win.availability }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/create_view_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        QObject* made = c.createWithInitialProperties(
            {{"backend", QVariant::fromValue<QObject*>(rig.bridge.get())},
             {"coordinator", QVariant::fromValue<QObject*>(&rig.coordinator)},
             {"sessions", QVariant::fromValue<QObject*>(rig.store.get())},
             {"queue", QVariant::fromValue<QObject*>(&rig.queue)},
             {"settings", QVariant::fromValue<QObject*>(&rig.settings)},
             {"availability", QVariant::fromValue<QObject*>(&rig.availability)}});
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem* tab = create_view_item(window->contentItem(), "tab");
        EXPECT_NE(tab, nullptr);
        auto* p = tab ? tab->property("p").value<EnhancedStudioPresenter*>() : nullptr;
        EXPECT_NE(p, nullptr);
        if (p) {
            // The view's presenter takes the rig's clock and doubles.
            WorkspaceSeams seams;
            seams.scheduler = &rig.clock;
            seams.cloudBaseURL = rig.cloudURL();
            seams.useBuildCloudOptions = false;
            seams.cloudOptions.scheduler = &rig.clock;
            p->setSeams(seams);
        }
        return p;
    }

    // The view goes before the rig's stores and clock: its refreshes end first.
    void finish(WorkspaceRig& rig, EnhancedStudioPresenter* p) {
        if (p) EXPECT_TRUE(rig.drive([&] { return !p->refreshing(); }, 20000));
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QQuickItem* item(const char* name) const {
        return create_view_item(window->contentItem(), QString::fromLatin1(name));
    }
    QObject* popup(const char* name) const {
        return window->findChild<QObject*>(QString::fromLatin1(name));
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

}  // namespace

TEST_F(CreateViewQml, ColumnShowsItsStandInsAndFollowsTheQueueAndTheCards) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->availableWidth(), 1280 - 48);
    const std::pair<const char*, const char*> lines[] = {
        {"headerPlaceholder", "The workspace header is not built yet."},
        {"formPlaceholder", "The parameter form is not built yet."},
        {"waveformPlaceholder", "The section waveform is not built yet."},
        {"volumePlaceholder", "The volume control is not built yet."},
    };
    for (const auto& [name, text] : lines) {
        QQuickItem* i = item(name);
        ASSERT_NE(i, nullptr) << name;
        EXPECT_TRUE(i->isVisible()) << name;
        EXPECT_EQ(i->property("text").toString().toStdString(), text);
    }
    EXPECT_FALSE(item("generationQueueView")->isVisible());
    EXPECT_FALSE(item("versionsGridPlaceholder")->isVisible());

    rig.holdQueueProcessing();
    EXPECT_TRUE(item("generationQueueView")->isVisible());
    EXPECT_FALSE(item("versionsGridPlaceholder")->isVisible());
    p->proceedWithGeneration();
    EXPECT_TRUE(item("versionsGridPlaceholder")->isVisible());
    // The queue panel goes when the queue's list empties.
    rig.queue.stopProcessing();
    rig.queue.clearCompleted();
    EXPECT_FALSE(item("generationQueueView")->isVisible());

    window->resize(900, 700);
    QTRY_COMPARE(p->availableWidth(), 852.0);
    finish(rig, p);
}

TEST_F(CreateViewQml, AppearanceRefreshesTheAvailability) {
    WorkspaceRig rig;
    rig.settings.setGenerationMode(GenerationMode::cloudOnly);
    rig.settings.setAceCloudAPIKey("sk-view");
    rig.drive([&] { return false; }, 200);
    const std::size_t before = rig.cloudService.requests().size();
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    // The refresh on appearance ran with the view's first seams; the new ones take
    // the next appearance, as when the tab is brought forward again.
    QQuickItem* tab = item("tab");
    tab->setVisible(false);
    EXPECT_EQ(rig.cloudService.requests().size(), before);
    tab->setVisible(true);
    EXPECT_TRUE(rig.drive([&] { return rig.cloudService.requests().size() > before; }, 10000));
    // A window hidden and shown again is an appearance too.
    const std::size_t second = rig.cloudService.requests().size();
    rig.availability.forgetCloudModels();
    window->hide();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(rig.drive([&] { return rig.cloudService.requests().size() > second; }, 10000));
    finish(rig, p);
}

TEST_F(CreateViewQml, GenerationFailedAlertShowsTheMessageAndOkDismissesIt) {
    WorkspaceRig rig;
    EnhancedStudioPresenter* p = show(rig);
    ASSERT_NE(p, nullptr);
    p->parametersModel()->setStyle("");
    p->generateVariants();
    QObject* alert = popup("generationFailedAlert");
    ASSERT_NE(alert, nullptr);
    QTRY_VERIFY(alert->property("opened").toBool());
    EXPECT_EQ(alert->property("title").toString(), "Generation Failed");
    EXPECT_EQ(alert->property("message").toString(),
              "Please enter a style description before generating.");
    auto* ok = window->findChild<QQuickItem*>("generationFailedAlertOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->property("text").toString(), "OK");
    QTRY_VERIFY(ok->isVisible() && ok->width() > 0);
    const QPointF centre = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    QTRY_VERIFY(!alert->property("visible").toBool());
    EXPECT_FALSE(p->showGenerationError());
    EXPECT_EQ(p->generationErrorMessage(), "Please enter a style description before generating.");
    // A second failure opens it again.
    p->generateVariants();
    QTRY_VERIFY(alert->property("opened").toBool());
    finish(rig, p);
}
