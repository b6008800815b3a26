#pragma once
// The texts the mixer's knobs and readouts show, and the fixed-width font of
// their digits; QML reaches them through the `StudioMixerText` singleton.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

namespace velkor::studio {

// "C" within 0.02 of the centre, else "L50" / "R33" (halves away from zero).
QString studio_pan_label(double x);
// "26%" for 0.255 (halves away from zero).
QString studio_pct_label(double x);
// A level: "--" for none or not above -120; "%.1f" then a blank and the unit when given.
QString studio_level_text(std::optional<double> v, const QString& unit);

class StudioMixerText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fixedFamily READ fixedFamily CONSTANT FINAL)
  public:
    explicit StudioMixerText(QObject* parent = nullptr) : QObject(parent) {}
    // The system's fixed-width family, for digits that do not jump.
    static QString fixedFamily();
    Q_INVOKABLE static QString panLabel(double x) { return studio_pan_label(x); }
    Q_INVOKABLE static QString pctLabel(double x) { return studio_pct_label(x); }
    Q_INVOKABLE static QString oneDecimal(double x) { return QString::asprintf("%.1f", x); }
    Q_INVOKABLE static QString decibels(double x) { return QString::asprintf("%.1f dB", x); }
    // Halves away from zero, as a whole number.
    Q_INVOKABLE static QString whole(double x);
};

}  // namespace velkor::studio
