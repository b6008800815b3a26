#pragma once
// What the view tests share: every QML warning a failure, and an item found
// by its object name below another.
#include <gtest/gtest.h>

#include <QQuickItem>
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
