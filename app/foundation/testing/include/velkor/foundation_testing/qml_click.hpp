#pragma once
// A click on a control of an offscreen view where the window shows it.

#include <gtest/gtest.h>

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include "velkor/foundation_testing/qml_test_wait.hpp"

namespace velkor::foundation_testing {

// Clicks the centre of `item` once it is visible and no item of the window waits for its polish.
// A layout places a control that has just appeared, and moves the ones beside it, at its polish,
// which runs with the window's next frame; the event loop can turn many times before that frame,
// so a place read across turns of the loop can still be the one from before the layout ran,
// under another control.
inline void click_where_shown(QQuickWindow* window, QQuickItem* item,
                              Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_TRUE(window);
    ASSERT_TRUE(item);
    ASSERT_TRUE(spin_until([&] {
        return item->isVisible() && item->width() > 0 && !QQuickTest::qIsPolishScheduled(window);
    })) << item->objectName().toStdString() << ": not shown and laid out";
    QTest::mouseClick(window, button, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

}  // namespace velkor::foundation_testing
