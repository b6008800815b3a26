// The wizard's view offscreen over the real stores, on every step; any QML
// warning fails the test. Clicks are real mouse events.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QStyleHints>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include "wizard_rig.hpp"

namespace setup_wizard_test {
namespace {

QQuickItem* named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = named(child, name)) return found;
    return nullptr;
}

QStringList textsBelow(QQuickItem* from) {
    QStringList out;
    if (!from) return out;
    if (from->inherits("QQuickText") && from->isVisible()) out << from->property("text").toString();
    for (auto* child : from->childItems())
        out << textsBelow(child);
    return out;
}

struct WizardView : ::testing::Test {
    std::unique_ptr<WizardRig> rig;
    QQuickView view;
    QQuickItem* root = nullptr;
    SetupWizardPresenter* p = nullptr;

    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
    }
    void load(int width = 900, int height = 800) {
        rig = std::make_unique<WizardRig>();
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(width, height);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.SetupWizard
SetupWizardView {
    required property QtObject settingsStore
    required property QtObject bridge
    required property QtObject publisher
    llmSettings: settingsStore
    backend: bridge
    publisherStore: publisher
}
)",
                  QUrl("qrc:/wizard_view_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        QObject* o = c.createWithInitialProperties(
            {{"settingsStore", QVariant::fromValue<QObject*>(rig->settings.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig->bridge.get())},
             {"publisher", QVariant::fromValue<QObject*>(&rig->publisher)}});
        ASSERT_NE(o, nullptr) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(o);
        ASSERT_NE(root, nullptr);
        view.setContent(QUrl(), nullptr, root);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        p = root->property("presenter").value<SetupWizardPresenter*>();
        ASSERT_NE(p, nullptr);
    }
    QQuickItem* item(const char* name) { return named(root, name); }
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        // Past the double-click interval: each press a lone click, as a person's.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
        const QPointF c = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, c.toPoint());
        QCoreApplication::processEvents();
    }
    int accentDots() {
        const QColor accent = root->property("accent").value<QColor>();
        int n = 0;
        for (int i = 0; i < 6; ++i) {
            auto* dot = item(qPrintable(QString("wizardStepDot%1").arg(i)));
            EXPECT_NE(dot, nullptr);
            if (dot && dot->property("color").value<QColor>() == accent) ++n;
        }
        return n;
    }
};

TEST_F(WizardView, EveryStepShowsItsHeaderPageAndFooter) {
    load();
    const QStringList titles = {"Welcome to Velkor's Music Studio!", "Your Account (Optional)",
                                "Install ACE-Step 1.5", "Configure AI Language Model",
                                "Connect the Studio Copilot", "Setup Complete!"};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(p->currentStep(), step);
        EXPECT_EQ(item("wizardStepText")->property("text").toString(),
                  QString("Step %1 of 6").arg(step + 1));
        EXPECT_EQ(accentDots(), step + 1);
        const QStringList page = textsBelow(item("wizardPage"));
        EXPECT_EQ(page, (QStringList{titles[step], "This page is not built yet."}));
        EXPECT_EQ(item("wizardBack")->isVisible(), step > 0);
        EXPECT_EQ(item("wizardNext")->isVisible(), step < 5);
        EXPECT_EQ(item("wizardFinish")->isVisible(), step == 5);
        if (step < 5) {
            EXPECT_EQ(item("wizardNext")->property("text").toString(), p->nextButtonLabel());
            click(item("wizardNext"));
        }
    }
    EXPECT_EQ(item("wizardFinish")->property("text").toString(), "Start Creating Music!");
    // Back one step by the button.
    click(item("wizardBack"));
    EXPECT_EQ(p->currentStep(), 4);
}

TEST_F(WizardView, TheNextButtonFollowsThePresenterAndTheFinalButtonCloses) {
    load();
    click(item("wizardNext"));
    EXPECT_EQ(item("wizardNext")->property("text").toString(), "Skip for Now");
    rig->publisher.signInForTesting({"kc-1", "token"});
    EXPECT_EQ(item("wizardNext")->property("text").toString(), "Next");
    click(item("wizardNext"));
    p->setInstallingACEStep(true);
    EXPECT_EQ(item("wizardNext")->property("text").toString(), "Installing...");
    EXPECT_FALSE(item("wizardNext")->isEnabled());
    EXPECT_TRUE(item("wizardBack")->isEnabled());
    click(item("wizardNext"));
    EXPECT_EQ(p->currentStep(), 2);
    p->setInstallingACEStep(false);
    walk_to(*p, 5);
    QSignalSpy complete(root, SIGNAL(complete()));
    QSignalSpy dismiss(root, SIGNAL(dismiss()));
    click(item("wizardFinish"));
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(dismiss.count(), 1);
}

TEST_F(WizardView, TheContentScrollsInsideASmallSheetAndEveryControlIsNamed) {
    load(800, 420);
    auto* scroll = item("wizardScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->height(), 0);
    // Header and footer stay inside the sheet.
    auto* footer = item("wizardFooter");
    const QRectF f = footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height()));
    EXPECT_LE(f.bottom(), 420.5);
    EXPECT_GE(f.top(), 0);
    walk_to(*p, 3);
    for (const char* name : {"wizardBack", "wizardNext"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item(name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
    }
}

}  // namespace
}  // namespace setup_wizard_test
