// The toast manager on the virtual scheduler, and its overlay offscreen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "qml_warnings.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace velkor::foundation {
namespace {

// The counter sits behind a shared_ptr so that copies of the returned function continue one
// sequence: 1, 2, 3 in the last byte. It is eight bits wide, so ids repeat after 256 calls.
UuidSource counting_ids() {
    auto n = std::make_shared<uint8_t>(0);
    return [n] {
        Uuid u;
        u.bytes[15] = ++*n;
        return u;
    };
}

TEST(ToastManager, ANewerToastReplacesTheCurrentAndKeepsItsOwnTime) {
    VirtualScheduler s;
    ToastManager m(counting_ids(), &s);
    m.show("first", ToastStyle::Info, 3);
    // Copied out, because the next show() replaces the current toast.
    const QString firstID = m.currentToast()->id;
    s.advance(1.0);
    m.show("second", ToastStyle::Warning, 3);
    ASSERT_TRUE(m.hasToast());
    EXPECT_EQ(m.currentToast()->message, "second");
    EXPECT_NE(m.currentToast()->id, firstID);
    EXPECT_EQ(m.currentToast()->style, ToastStyle::Warning);
    // The first toast's timer (due 3 s after it) must not clear the second.
    s.advance(2.5);
    // The clock stands at 3.5 s: the first toast's time ran out at 3.0 s, the second's runs out at
    // 1.0 + 3 = 4.0 s.
    ASSERT_TRUE(m.hasToast());
    EXPECT_EQ(m.currentToast()->message, "second");
    s.advance(0.5);  // 3 s after the second call
    EXPECT_FALSE(m.hasToast());
    EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(ToastManager, ZeroOrNegativeSecondsClearAtTheNextTurn) {
    for (double seconds : {0.0, -2.0}) {
        VirtualScheduler s;
        ToastManager m(counting_ids(), &s);
        int changes = 0;
        QObject::connect(&m, &ToastManager::currentToastChanged, [&] { ++changes; });
        m.show("gone soon", ToastStyle::Success, seconds);
        // Even a negative time does not clear inside show(); the toast stays until the scheduler
        // runs what is due.
        EXPECT_TRUE(m.hasToast()) << seconds;
        s.runDue();
        EXPECT_FALSE(m.hasToast()) << seconds;
        // One change for showing and one for clearing.
        EXPECT_EQ(changes, 2) << seconds;
    }
}

// Matching is exact, case included, and an unknown name gives nullopt rather than a default
// surface.
TEST(ToastManager, SurfacesReadFromTheirRawNames) {
    EXPECT_EQ(toast_surface_from_raw("app"), ToastSurface::App);
    EXPECT_EQ(toast_surface_from_raw("studio"), ToastSurface::Studio);
    EXPECT_EQ(toast_surface_from_raw("Studio"), std::nullopt);
    EXPECT_EQ(toast_surface_from_raw(""), std::nullopt);
    EXPECT_EQ(raw_value(ToastSurface::Studio), "studio");
}

// Two overlays over a control that counts clicks, as the main window and the
// studio lay them out.
class ToastOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before the shared manager is used, so that toast times follow the virtual
        // clock that the tests advance.
        install_scheduler(&scheduler);
        testing::warnings().clear();
        // The manager is shared by all tests in the process, so a surface chosen by an earlier
        // test would otherwise carry over.
        ToastManager::shared().setActiveSurface(ToastSurface::App);
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(600, 400);
        QQmlComponent c(view->engine());
        c.setData(R"(
import QtQuick
import Velkor.Foundation
Item {
    property int clicks: 0
    MouseArea { anchors.fill: parent; onClicked: parent.clicks += 1 }
    ToastOverlay { objectName: "appOverlay"; anchors.fill: parent; surface: Toasts.App }
    ToastOverlay { objectName: "studioOverlay"; anchors.fill: parent; surface: Toasts.Studio }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/overlay_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(c.create());
        ASSERT_TRUE(root);
        // The view takes over the root item here and deletes it with itself. No component is
        // passed, since c is local to this function.
        view->setContent(QUrl(), nullptr, root);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override {
        // Leave the shared manager idle for the next test.
        ToastManager::shared().show("", ToastStyle::Info, 0);
        // Runs the zero-second clear while this scheduler is still installed; otherwise the toast
        // would linger in the shared manager.
        scheduler.runDue();
        view.reset();
        // The scheduler is a member and dies with the fixture, so the global pointer to it must be
        // dropped first.
        install_scheduler(nullptr);
    }
    // Both overlays name their inner item "toast", so the search starts at the overlay and not at
    // the root. Gives null if either is not found.
    QQuickItem* toastOf(const char* overlay) {
        auto* o = root->findChild<QQuickItem*>(overlay);
        return o ? o->findChild<QQuickItem*>("toast") : nullptr;
    }
    // Lets the 0.3 s slide finish in real time (animations run on their own clock).
    void settleAnimations() { QTest::qWait(450); }

    VirtualScheduler scheduler;
    std::unique_ptr<QQuickView> view;
    // Borrowed from the view, so it dangles once the view is reset.
    QQuickItem* root = nullptr;
};

TEST_F(ToastOverlayTest, TheStudioSurfaceShowsOnlyInTheStudioOverlay) {
    ToastManager::shared().setActiveSurface(ToastSurface::Studio);
    ToastManager::shared().show("Saved to the library", ToastStyle::Success, 3);
    settleAnimations();
    QQuickItem* studio = toastOf("studioOverlay");
    QQuickItem* app = toastOf("appOverlay");
    ASSERT_TRUE(root->findChild<QQuickItem*>("studioOverlay")->property("shown").toBool());
    // Both toast items exist whichever surface is active, so the checks below look at visibility
    // rather than at presence.
    ASSERT_TRUE(studio && app);
    EXPECT_TRUE(studio->isVisible());
    EXPECT_DOUBLE_EQ(studio->opacity(), 1.0);
    EXPECT_FALSE(app->isVisible());

    // Moving the surface moves the toast to the other overlay.
    ToastManager::shared().setActiveSurface(ToastSurface::App);
    settleAnimations();
    EXPECT_TRUE(app->isVisible());
    EXPECT_FALSE(studio->isVisible());

    // Settling waits in real time and leaves the virtual clock alone, so exactly 3 s after show()
    // the toast is due, although it changed overlay in between.
    scheduler.advance(3.0);
    settleAnimations();
    EXPECT_FALSE(app->isVisible());
    EXPECT_TRUE(testing::warnings().isEmpty());
}

TEST_F(ToastOverlayTest, AClickOnTheToastReachesTheControlBeneath) {
    ToastManager::shared().show("Could not rename that clip.", ToastStyle::Warning, 5);
    settleAnimations();
    QQuickItem* toast = toastOf("appOverlay");
    // The toast must be visible here, or the click would reach the control without having passed
    // through anything.
    ASSERT_TRUE(toast && toast->isVisible());
    // Item coordinates become scene coordinates, which are what a click sent to the window
    // expects.
    const QPointF centre = toast->mapToScene(QPointF(toast->width() / 2, toast->height() / 2));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_EQ(root->property("clicks").toInt(), 1);
}

TEST_F(ToastOverlayTest, AScreenReaderReadsTheToastAsOneStaticText) {
    ToastManager::shared().show("Deleted Bass. Undo brings it back.", ToastStyle::Success, 5);
    settleAnimations();
    QQuickItem* toast = toastOf("appOverlay");
    ASSERT_TRUE(toast);
    // Qt keeps ownership of the interface, so it is not deleted here.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(toast);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), "Deleted Bass. Undo brings it back.");
    // No children, so the message is not offered a second time through an inner text item.
    EXPECT_EQ(a->childCount(), 0);
}

}  // namespace
}  // namespace velkor::foundation
