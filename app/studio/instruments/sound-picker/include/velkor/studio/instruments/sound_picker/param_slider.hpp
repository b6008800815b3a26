#pragma once
// The state of one labelled synth slider with its typed value field: what it
// shows while the pointer drags, after a commit until the engine reports the
// committed value back, and otherwise the engine's value. A drag sends one
// commit, at its end; the slider never jumps back to the old value meanwhile.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "velkor/studio/mixer/controls.hpp"

namespace velkor::studio {

class StudioParamSlider : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioParamSliderState)
    QML_UNCREATABLE("made by the synth tone editor")
    Q_PROPERTY(QString label READ label CONSTANT FINAL)
    Q_PROPERTY(QString helpID READ helpID CONSTANT FINAL)
    Q_PROPERTY(double lower READ lower CONSTANT FINAL)
    Q_PROPERTY(double upper READ upper CONSTANT FINAL)
    Q_PROPERTY(double value READ value NOTIFY shownChanged FINAL)
    Q_PROPERTY(double shown READ shown NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool dragging READ dragging NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY shownChanged FINAL)
    Q_PROPERTY(velkor::studio::StudioTypedValueField* field READ field CONSTANT FINAL)

  public:
    // `unit` is a parameter unit's raw value ("hertz", "seconds", "plain").
    StudioParamSlider(QString key, QString label, double lower, double upper, QString helpID,
                      QString unit, StudioValueFormat format, double value,
                      QObject* parent = nullptr);

    QString key() const { return key_; }
    QString label() const { return label_; }
    QString helpID() const { return helpID_; }
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    double value() const { return value_; }
    // The engine reported a value: caught up with a pending commit, or
    // followed when no drag runs; a drag in progress keeps its place.
    void setValue(double v);
    // The drag's value, else the pending one, else the engine's, within the range.
    double shown() const;
    QString shownText() const { return format_(shown()); }
    bool dragging() const { return drag_.has_value(); }
    bool hasPending() const { return pending_.has_value(); }
    std::optional<double> pending() const { return pending_; }
    StudioTypedValueField* field() const { return field_; }

    // A move of the pointer: shown, never sent.
    Q_INVOKABLE void dragTo(double v);
    // The press ended: the drag's value is committed once.
    Q_INVOKABLE void endDrag();

    // Called with each committed value.
    std::function<void(double)> onCommit;

  signals:
    void shownChanged();
    void committed(double value);

  private:
    void commit(double v);
    void syncField();

    QString key_;
    QString label_;
    double lower_;
    double upper_;
    QString helpID_;
    StudioValueFormat format_;
    double value_;
    std::optional<double> drag_;
    std::optional<double> pending_;
    StudioTypedValueField* field_;
};

}  // namespace velkor::studio
