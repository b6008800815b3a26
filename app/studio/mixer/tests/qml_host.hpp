#pragma once
// Loads mixer QML into an offscreen window; every Qt warning fails the test.

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace velkor::studio::testing {

class MixerQmlHost {
  public:
    MixerQmlHost();
    ~MixerQmlHost();
    QQuickItem* load(const QByteArray& qml, const QVariantMap& initial = {});
    static void settle();
    QQuickItem* find(const QString& name) const;
    QQuickItem* root() const { return root_; }
    // The centre of an item in window coordinates.
    QPoint centreOf(QQuickItem* item) const;
    QPoint pointIn(QQuickItem* item, QPointF local) const;
    QQuickView view;

  private:
    QtMessageHandler previous_ = nullptr;
    QQuickItem* root_ = nullptr;
};

// The dock alone, 1000 × 400, over the view model set as `vm`.
extern const QByteArray kMixerDockQml;

// By object name through the visual tree.
QQuickItem* mixer_item_named(QQuickItem* from, const QString& name);

}  // namespace velkor::studio::testing
