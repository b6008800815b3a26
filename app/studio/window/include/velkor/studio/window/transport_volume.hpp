#pragma once
// The transport bar's master volume slider: linear in dB from -60 to +12
// over its travel; one value sent per gesture, shown until the snapshot
// catches up with it.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velkor::studio {

class StudioTransportVolumeControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ELEMENT
    QML_UNCREATABLE("made by the transport bar presenter")
    Q_PROPERTY(double valueDB READ valueDB WRITE setValueDB NOTIFY changed FINAL)
    Q_PROPERTY(double shownDB READ shownDB NOTIFY changed FINAL)
    Q_PROPERTY(QString text READ text NOTIFY changed FINAL)
    Q_PROPERTY(double thumbX READ thumbX NOTIFY changed FINAL)
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY changed FINAL)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed FINAL)
    Q_PROPERTY(double trackWidth READ trackWidth CONSTANT FINAL)
    Q_PROPERTY(QString label READ label CONSTANT FINAL)
    Q_PROPERTY(QString help READ help CONSTANT FINAL)

  public:
    static constexpr double kMinDB = -60, kMaxDB = 12, kWidth = 72, kThumb = 10;

    explicit StudioTransportVolumeControl(QObject* parent = nullptr);

    std::function<void(double)> onCommit;

    double valueDB() const { return valueDB_; }
    // A new snapshot value; ends the waiting when within 0.05 dB of it.
    void setValueDB(double v);
    double shownDB() const;
    QString text() const;  // "%.1f dB" of shownDB
    double thumbX() const;
    double fillWidth() const;
    bool waiting() const { return pending_.has_value(); }
    bool dragging() const { return dragPos_.has_value(); }
    std::optional<double> pending() const { return pending_; }
    double trackWidth() const { return kWidth; }
    static QString label() { return QStringLiteral("Master volume"); }
    static QString help() { return QStringLiteral("transport.volume"); }

    // Pointer gestures in the track's own coordinates.
    Q_INVOKABLE void press(double x);
    Q_INVOKABLE void move(double x);
    Q_INVOKABLE void release();
    Q_INVOKABLE void doubleClick();
    // Assistive adjustments: one dB up or down, clamped.
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();

  signals:
    void changed();

  private:
    void commit(double v);

    double valueDB_ = 0;
    std::optional<double> dragPos_;
    std::optional<double> pending_;
};

}  // namespace velkor::studio
