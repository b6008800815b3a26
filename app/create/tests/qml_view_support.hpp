#pragma once
// What the view tests share: every QML warning a failure, and an item found
// by its object name below another.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QString>

#include <memory>

#include "velkor/foundation_testing/qml_click.hpp"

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
    velkor::foundation_testing::click_where_shown(w, i);
}

// A view test's window, with every QML warning a failure while it lives; the
// window goes before the warnings are let through again.
class CreateQmlWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { previous = qInstallMessageHandler(create_view_warning_trap); }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }

    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};
