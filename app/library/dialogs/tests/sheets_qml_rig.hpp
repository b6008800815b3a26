/*
 * Gives tests a fixture that turns a piece of QML into a real window and lets them act on it like
 * a user. `show` builds the window and must succeed before anything else is called, since the
 * lookups, the clicks and the counters all go through `window` without a null check. Lookups see
 * only visible items, and the QML reports back through the `saves` and `cancels` counters. The
 * message handler is swapped in for the whole test, window teardown included.
 */
#pragma once
// The sheets' offscreen rig: QML text inside a 1280 × 800 window, every Qt
// warning a failure, items found by name in the shown tree, mouse and keys.

#include <gtest/gtest.h>
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Texts in failures as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace sheets_qml_rig {

// The shared trap and wait, under the names these tests use.
inline constexpr auto& warningTrap = velkor::foundation_testing::qml_warning_trap;
inline constexpr auto& spinUntil = velkor::foundation_testing::spin_until;

class SheetsQml : public ::testing::Test {
  protected:
    void SetUp() override { previous = qInstallMessageHandler(warningTrap); }
    void TearDown() override {
        window.reset();
        // Deferred deletions are run while the trap is still installed, so a warning from the
        // dying QML objects is caught too. Restoring the handler first would let it slip by.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }
    bool show(const QByteArray& body, const QVariantMap& properties) {
        // The previous window is gone before the next is built, so a test may call this in a loop
        // and starts each time with zeroed counters.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Foundation\n"
            "import Velkor.Library.Dialogs\n"
            "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
            " property int saves: 0\n property int cancels: 0\n" +
                body + "\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/sheets_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(properties)));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return false;
        return QTest::qWaitForWindowExposed(window.get(), 30000);
    }
    // The shown item of that name (the first in tree order), else null.
    QQuickItem* item(const char* name) {
        auto all = items(name);
        return all.empty() ? nullptr : all.front();
    }
    std::vector<QQuickItem*> items(const char* name) {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // A hidden item hides its whole subtree from the search.
            if (!at->isVisible()) return;
            if (at->objectName() == QLatin1String(name)) out.push_back(at);
            for (QQuickItem* c : at->childItems())
                walk(c);
        };
        // Starts one level up if the content item has a parent, so that siblings of the content
        // item are searched as well.
        walk(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                 : window->contentItem());
        return out;
    }
    void click(QQuickItem* target) {
        velkor::foundation_testing::click_where_shown(window.get(), target);
    }
    void type(const QString& text) {
        // Only Latin-1 characters can be typed; others turn into 0.
        for (QChar ch : text)
            QTest::keyClick(window.get(), ch.toLatin1());
    }
    int saves() const { return window->property("saves").toInt(); }
    int cancels() const { return window->property("cancels").toInt(); }
    // Inside the popup's rectangle (and so inside the window).
    void expectInside(QObject* popup, const char* name) {
        QQuickItem* it = item(name);
        ASSERT_TRUE(it) << name;
        // The popup's x and y are relative to its parent while the item is mapped to the scene, so
        // the comparison needs a parent at the window's origin.
        const QRectF box(popup->property("x").toDouble(), popup->property("y").toDouble(),
                         popup->property("width").toDouble(), popup->property("height").toDouble());
        EXPECT_TRUE(box.contains(it->mapRectToScene(QRectF(0, 0, it->width(), it->height()))))
            << name;
        // The size repeats the one in `show` and must change with it.
        EXPECT_TRUE(QRectF(0, 0, 1280, 800).contains(box)) << name;
    }

    // Declared before `window`, so the engine is destroyed after the objects it created.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

}  // namespace sheets_qml_rig
