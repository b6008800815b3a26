#pragma once
// The version card's and the volume control's plain texts, named to QML as
// one singleton so the views bind to the same functions the tests check.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velkor::create {

class VariantCardTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE QString duration(double seconds) const;
    Q_INVOKABLE QString bpm(double bpm) const;
    Q_INVOKABLE QString percent(double fraction) const;
    Q_INVOKABLE QString rating(qint64 rating) const;
    Q_INVOKABLE QString volumeIcon(double volume) const;
    Q_INVOKABLE QString volumeValue(double volume) const;
    Q_INVOKABLE QString volumeTooltip(double volume) const;
};

}  // namespace velkor::create
