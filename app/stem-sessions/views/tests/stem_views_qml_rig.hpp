/*
 * Builds a window from a test's QML text and gives the test ways to find, click and read the items
 * in it. SetUp comes first, so the QML loads under the installed settings, the teaching verbosity
 * and the warning trap. A test then calls show, and setDocument fills the `doc` that the body can
 * bind to. The finders walk the item tree afresh on each call and hand back borrowed pointers,
 * which the next show makes stale. They use `window` unchecked, so they need a show that created
 * one.
 */
#pragma once
// The stem views offscreen: QML text in a 1280 × 800 window over the real
// store, engine and undo manager, every Qt warning a failure; items found by
// name in the shown tree, the mouse, and the help tips a tree holds.

#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "stem_views_rig.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/stem_sessions/views/stem_session_values.hpp"
#include "velkor/studio/palette/studio_help.hpp"

namespace velkor::stem_sessions::views_testing {

inline constexpr auto& stemSpinUntil = foundation_testing::spin_until;

class StemViewsQml : public ::testing::Test {
  protected:
    void SetUp() override {
        foundation::install_defaults(&defaults);
        studio::StudioHelp::shared().setVerbosity("teaching");
        previous = qInstallMessageHandler(foundation_testing::qml_warning_trap);
    }
    void TearDown() override {
        // The window goes while the trap is still installed, so warnings raised during destruction
        // reach it too. No event loop runs here, so pending deleteLater calls are delivered by
        // hand.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
        foundation::install_defaults(nullptr);
    }
    // `body` inside an ApplicationWindow that holds the rig's engine, store
    // and undo manager and a document `doc` the test sets.
    bool show(const QByteArray& body, QVariantMap properties = {}, int width = 1280,
              int height = 800) {
        // A second show in one test replaces the first window; the old tree is gone before the new
        // one is built.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQmlComponent c(&engine);
        // Nothing writes the file named by the URL: it serves as the base for relative URLs and as
        // the name in error messages. `body` comes after the declarations and sits in the root
        // object, so it can use `win`, `doc` and the three required properties.
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.StemSessions.Views\n"
            "ApplicationWindow {\n id: win; visible: true\n width: " +
                QByteArray::number(width) + "; height: " + QByteArray::number(height) +
                "\n color: \"#0F0F17\"\n"
                " required property StemEngine stemEngine\n"
                " required property StemSessionStore stemStore\n"
                " required property UndoManager undo\n"
                " property stemSessionDocumentValue doc\n" +
                body + "\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/stem_views_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        // Required properties must have values at creation, so they travel with the initial
        // properties instead of being set later. These inserts replace caller entries with the
        // same keys.
        properties.insert("stemEngine", QVariant::fromValue(rig.engine.get()));
        properties.insert("stemStore", QVariant::fromValue(rig.store.get()));
        properties.insert("undo", QVariant::fromValue(&rig.undo));
        // The caller owns a created root object, so it outlives the local component. The cast
        // gives null if creation failed or the root is no window.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(properties)));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return false;
        return QTest::qWaitForWindowExposed(window.get(), 30000);
    }
    void setDocument(const store::StemSessionDocument& d) {
        // The name must match the `doc` declared in show: for an undeclared name setProperty would
        // merely add a dynamic property that no binding reads.
        window->setProperty("doc", QVariant::fromValue(views::StemSessionDocumentValue(d)));
    }
    // The shown items of that name, in tree order.
    std::vector<QQuickItem*> items(const char* name, bool shownOnly = true) {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // isVisible also reflects the ancestors, so a hidden item's whole subtree can be
            // skipped. It says nothing about opacity, clipping or lying outside the window.
            if (shownOnly && !at->isVisible()) return;
            if (at->objectName() == QLatin1String(name)) out.push_back(at);
            for (QQuickItem* c : at->childItems())
                walk(c);
        };
        walk(window->contentItem());
        return out;
    }
    QQuickItem* item(const char* name) {
        // Null when nothing shown has the name; with duplicates, the first in tree order wins.
        auto all = items(name);
        return all.empty() ? nullptr : all.front();
    }
    // Any item, shown or not.
    QQuickItem* anyItem(const char* name) {
        auto all = items(name, false);
        return all.empty() ? nullptr : all.front();
    }
    void click(QQuickItem* target, Qt::KeyboardModifiers modifiers = {}, QPointF at = {-1, -1}) {
        // Takes the result of item() directly: a null target fails the test here, but the
        // assertion leaves only this method and the test body runs on.
        ASSERT_TRUE(target);
        foundation_testing::click_where_shown(window.get(), target,
                                              at.x() < 0 ? std::nullopt : std::optional(at),
                                              Qt::LeftButton, modifiers);
    }
    // Every help tip under `from` (shown or not) with its id and tooltip.
    std::vector<std::pair<QString, QString>> helpTips(QQuickItem* from) {
        std::vector<std::pair<QString, QString>> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // Types defined in QML get a generated suffix on their class name, hence the prefix
            // match.
            if (QString(at->metaObject()->className()).startsWith("StudioHelpTip"))
                out.emplace_back(at->property("helpId").toString(),
                                 at->property("tooltip").toString());
            for (QQuickItem* c : at->childItems())
                walk(c);
        };
        walk(from);
        return out;
    }
    static QVariant attached(QQuickItem* item, const char* name) {
        // A name such as "Accessible.name" needs the item's context, whose imports resolve the
        // attached type; plain property() cannot do that.
        return QQmlProperty(item, QString::fromLatin1(name), qmlContext(item)).read();
    }

    // Members are destroyed in reverse order: window, then QML engine, then the rig whose objects
    // the bindings refer to. `settingsDir` must precede `defaults`, which takes its path.
    StemViewsRig rig;
    QTemporaryDir settingsDir;
    foundation::SettingsDefaults defaults{settingsDir.filePath("views.ini")};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

}  // namespace velkor::stem_sessions::views_testing
