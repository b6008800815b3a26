#pragma once
// The Publisher tab's own look, one for every screen of the tab: the brand
// purple, the severity colours of the pre-publish findings, the status
// badge's fill and the site's display name that every text naming the site
// ends with.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velkor::publisher::screens {

class PublisherStyle final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor brandPurple READ brandPurple CONSTANT FINAL)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT FINAL)
    Q_PROPERTY(QColor warningColor READ warningColor CONSTANT FINAL)
    Q_PROPERTY(QColor infoColor READ infoColor CONSTANT FINAL)
    // A status badge: its caption in the status colour on a capsule of the same
    // colour at this opacity.
    Q_PROPERTY(double statusBadgeOpacity READ statusBadgeOpacity CONSTANT FINAL)
    Q_PROPERTY(QString siteName READ siteName CONSTANT FINAL)

  public:
    explicit PublisherStyle(QObject* parent = nullptr) : QObject(parent) {}

    static QColor brandPurple() { return QColor::fromRgbF(0.545f, 0.361f, 0.965f, 1.0f); }
    static QColor errorColor() { return QColor(0xFF, 0x3B, 0x30); }
    static QColor warningColor() { return QColor(0xFF, 0x95, 0x00); }
    static QColor infoColor() { return QColor(0x00, 0x7A, 0xFF); }
    static double statusBadgeOpacity() { return 0.15; }
    // The "velkor_publishing_host" setting as the application started with it.
    QString siteName() const;
};

}  // namespace velkor::publisher::screens
