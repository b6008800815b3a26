#pragma once
// What the view tests share: every QML warning a failure, and an item found
// by its object name below another.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QString>

inline void create_view_warning_trap(QtMsgType type, const QMessageLogContext&,
                                     const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

inline QQuickItem* create_view_item(QQuickItem* from, const QString& name) {
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* i = create_view_item(child, name)) return i;
    }
    return nullptr;
}

// A click at the middle of an item once it shows.
inline void create_view_click(QQuickWindow* w, QQuickItem* i) {
    ASSERT_NE(i, nullptr);
    QTRY_VERIFY(i->isVisible() && i->width() > 0);
    const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, {}, centre.toPoint());
}
