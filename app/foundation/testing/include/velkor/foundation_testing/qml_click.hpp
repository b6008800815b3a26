#pragma once
// A control of a view clicked or pointed at where the window shows it, once its layout placed it.

#include <gtest/gtest.h>

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <optional>

#include "velkor/foundation_testing/qml_test_wait.hpp"

namespace velkor::foundation_testing {

// Whether `item` is visible and neither it nor any item it sits in waits for its polish;
// wait_until_placed waits for that, false if it never comes. A layout places a control that
// has just appeared, and moves the ones beside it, at its polish, which runs with the window's
// next frame; the event loop can turn many times before that frame, so a place read across
// turns of the loop can still be the one from before the layout ran, under another control.
// Only the item's own line of layouts decides its place: a clock or meter elsewhere in the
// window that asks for a polish every frame does not keep it from being placed.
inline bool is_placed(QQuickWindow* window, const QQuickItem* item) {
    if (!window || !item || !item->isVisible() || item->width() <= 0) return false;
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (QQuickTest::qIsPolishScheduled(at)) return false;
    return true;
}

inline bool wait_until_placed(QQuickWindow* window, QQuickItem* item) {
    return window && item && spin_until([&] { return is_placed(window, item); });
}

// The centre of `item` in its window.
inline QPoint centre_in_window(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Where the window shows `at` (in `item`'s own coordinates; its centre if not given) once the
// item is placed, for a press, move or drag.
inline QPoint in_window_where_placed(QQuickItem* item, std::optional<QPointF> at = {}) {
    EXPECT_TRUE(item && wait_until_placed(item->window(), item))
        << (item ? item->objectName().toStdString() : "(no item)") << ": not shown and laid out";
    if (!item) return {};
    return item->mapToScene(at.value_or(QPointF(item->width() / 2, item->height() / 2))).toPoint();
}

// The same place on the screen, for a pointer moved from outside the process.
inline QPoint on_screen_where_placed(QQuickItem* item, std::optional<QPointF> at = {}) {
    const QPoint inWindow = in_window_where_placed(item, at);
    return item && item->window() ? item->window()->mapToGlobal(inWindow) : inWindow;
}

// Clicks `at` (in `item`'s own coordinates; its centre if not given) where the window shows
// it, once it is placed.
inline void click_where_shown(QQuickWindow* window, QQuickItem* item, std::optional<QPointF> at,
                              Qt::MouseButton button = Qt::LeftButton,
                              Qt::KeyboardModifiers modifiers = {}) {
    ASSERT_TRUE(wait_until_placed(window, item))
        << (item ? item->objectName().toStdString() : "(no item)") << ": not shown and laid out";
    QTest::mouseClick(
        window, button, modifiers,
        item->mapToScene(at.value_or(QPointF(item->width() / 2, item->height() / 2))).toPoint());
}

inline void click_where_shown(QQuickWindow* window, QQuickItem* item,
                              Qt::MouseButton button = Qt::LeftButton,
                              Qt::KeyboardModifiers modifiers = {}) {
    click_where_shown(window, item, std::nullopt, button, modifiers);
}

}  // namespace velkor::foundation_testing
