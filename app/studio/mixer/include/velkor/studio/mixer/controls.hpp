#pragma once
// The rules of the mixer's shared continuous controls: the typed value box
// with its step arrows, the rotary knob and the vertical gain fader. Each is
// given the model's value and reports one commit per finished gesture; it
// shows its own value while a gesture runs and the committed value until the
// model's value comes back. QML views bind these and paint through draw.hpp.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QJSValue>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velkor::studio {

// What one submission of typed text did.
struct StudioTypedOutcome {
    enum class Kind { committed, clamped, unchanged, invalid };
    Kind kind = Kind::invalid;
    double value = 0;  // unused for invalid
    bool operator==(const StudioTypedOutcome&) const = default;
};

using StudioValueFormat = std::function<QString(double)>;

// One decimal, a full stop whatever the locale: "-6.0 dB".
QString studio_format_db(double v);
// A QML function as a value format; `fallback` while it is not callable.
StudioValueFormat studio_format_from_js(const QJSValue& fn, StudioValueFormat fallback);

class StudioTypedValueField : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioTypedValuePresenter)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged FINAL)
    Q_PROPERTY(double lower READ lower WRITE setLower NOTIFY rangeChanged FINAL)
    Q_PROPERTY(double upper READ upper WRITE setUpper NOTIFY rangeChanged FINAL)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY unitChanged FINAL)
    Q_PROPERTY(
        QJSValue format READ formatFunction WRITE setFormatFunction NOTIFY formatChanged FINAL)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged FINAL)
    Q_PROPERTY(QString helpID READ helpID WRITE setHelpID NOTIFY labelChanged FINAL)
    Q_PROPERTY(double fieldWidth READ fieldWidth WRITE setFieldWidth NOTIFY labelChanged FINAL)
    // The box's face, and its width: `fieldWidth`, or more where the widest
    // text of the range would not fit whole in that face.
    Q_PROPERTY(QFont font READ font CONSTANT FINAL)
    Q_PROPERTY(double textPadding READ textPadding CONSTANT FINAL)
    Q_PROPERTY(double boxWidth READ boxWidth NOTIFY boxWidthChanged FINAL)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged FINAL)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged FINAL)
    Q_PROPERTY(QString increaseLabel READ increaseLabel NOTIFY labelChanged FINAL)
    Q_PROPERTY(QString decreaseLabel READ decreaseLabel NOTIFY labelChanged FINAL)

  public:
    explicit StudioTypedValueField(QObject* parent = nullptr);

    double value() const { return value_; }
    void setValue(double v);
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    void setLower(double v);
    void setUpper(double v);
    void setRange(double lower, double upper);
    QString unit() const { return unit_; }
    void setUnit(const QString& u);
    QString format(double v) const { return format_(v); }
    void setFormat(StudioValueFormat f);
    QJSValue formatFunction() const { return formatJS_; }
    void setFormatFunction(const QJSValue& fn);
    QString label() const { return label_; }
    void setLabel(const QString& l);
    QString helpID() const { return helpID_; }
    void setHelpID(const QString& h);
    double fieldWidth() const { return fieldWidth_; }
    void setFieldWidth(double w);
    // Fixed-width digits, 9 pixels, semibold.
    static QFont font();
    // Left and right, inside the box.
    static constexpr double textPadding() { return 1; }
    double boxWidth() const { return boxWidth_; }
    // The widest of the texts `format` gives over the range (its ends, zero
    // and points between them), in `font`.
    double widestTextWidth() const;
    QString draft() const { return draft_; }
    void setDraft(const QString& d);
    bool focused() const { return focused_; }
    // Gaining focus does nothing; losing it submits the box's text once.
    void setFocused(bool f);
    QString increaseLabel() const { return QStringLiteral("Increase ") + label_; }
    QString decreaseLabel() const { return QStringLiteral("Decrease ") + label_; }

    // Reads, clamps, cuts and commits typed text; the box then shows the
    // accepted value, or the old one for text that is no number.
    StudioTypedOutcome submit(const QString& text);
    Q_INVOKABLE void submitDraft() { submit(draft_); }
    // One arrow step from `value` (not from the box's text); true when it committed.
    Q_INVOKABLE bool step(int direction);

    // Called with each accepted value, before `committed` is emitted.
    std::function<void(double)> onCommit;

  signals:
    void valueChanged();
    void rangeChanged();
    void unitChanged();
    void formatChanged();
    void labelChanged();
    void draftChanged();
    void focusedChanged();
    void boxWidthChanged();
    void committed(double value);

  private:
    void refreshDraft();
    void commit(double x);
    void refitBox();

    double value_ = 0;
    double lower_ = 0;
    double upper_ = 1;
    QString unit_ = QStringLiteral("plain");
    StudioValueFormat format_;
    QJSValue formatJS_;
    QString label_;
    QString helpID_;
    double fieldWidth_ = 34;
    double boxWidth_ = 34;
    QString draft_;
    bool focused_ = false;
};

class StudioKnob : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioKnobPresenter)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged FINAL)
    Q_PROPERTY(double lower READ lower WRITE setLower NOTIFY rangeChanged FINAL)
    Q_PROPERTY(double upper READ upper WRITE setUpper NOTIFY rangeChanged FINAL)
    Q_PROPERTY(double resetValue READ resetValue WRITE setResetValue NOTIFY resetValueChanged FINAL)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged FINAL)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY unitChanged FINAL)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged FINAL)
    Q_PROPERTY(
        QJSValue format READ formatFunction WRITE setFormatFunction NOTIFY shownChanged FINAL)
    Q_PROPERTY(double shown READ shown NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownChanged FINAL)
    Q_PROPERTY(double arcFraction READ arcFraction NOTIFY shownChanged FINAL)
    Q_PROPERTY(double pointerDegrees READ pointerDegrees NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY shownChanged FINAL)
    Q_PROPERTY(velkor::studio::StudioTypedValueField* field READ field CONSTANT FINAL)

  public:
    explicit StudioKnob(QObject* parent = nullptr);

    double value() const { return value_; }
    // A value within 0.01 of the pending one clears it.
    void setValue(double v);
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    void setLower(double v);
    void setUpper(double v);
    void setRange(double lower, double upper);
    double resetValue() const { return resetValue_; }
    void setResetValue(double v);
    QString label() const { return label_; }
    void setLabel(const QString& l);
    QString unit() const { return unit_; }
    void setUnit(const QString& u);
    QColor accent() const { return accent_; }
    void setAccent(const QColor& c);
    void setFormat(StudioValueFormat f);
    QJSValue formatFunction() const { return formatJS_; }
    void setFormatFunction(const QJSValue& fn);

    double shown() const;
    QString shownText() const { return format_(shown()); }
    // Of a full turn, 0 to 0.75, from 135° clockwise.
    double arcFraction() const;
    // Clockwise from the positive x axis, y downward.
    double pointerDegrees() const;
    bool hasPending() const { return pending_.has_value(); }
    std::optional<double> pending() const { return pending_; }
    std::optional<double> dragValue() const { return dragValue_; }
    StudioTypedValueField* field() const { return field_; }

    // A press counts as a change of length 0; `translationY` is from the press.
    Q_INVOKABLE void dragChanged(double translationY);
    Q_INVOKABLE void dragEnded();
    // Forgets an unfinished drag without committing (the second press of a double click).
    Q_INVOKABLE void cancelDrag();
    Q_INVOKABLE void reset();
    Q_INVOKABLE void increment() { adjust(+1); }
    Q_INVOKABLE void decrement() { adjust(-1); }
    // A refused command changed nothing: show the model's value again.
    Q_INVOKABLE void dropPending();

    std::function<void(double)> onCommit;

  signals:
    void valueChanged();
    void rangeChanged();
    void resetValueChanged();
    void labelChanged();
    void unitChanged();
    void accentChanged();
    void shownChanged();
    void committed(double value);

  private:
    void adjust(int direction);
    void commit(double v);
    void syncField();

    double value_ = 0;
    double lower_ = 0;
    double upper_ = 1;
    double resetValue_ = 0;
    QString label_;
    QString unit_ = QStringLiteral("plain");
    QColor accent_;
    StudioValueFormat format_;
    QJSValue formatJS_;
    std::optional<double> dragValue_;
    std::optional<double> pending_;
    double dragAnchor_ = 0;
    StudioTypedValueField* field_;
};

// The fader's taper: linear in dB from -60 (0, bottom) to +12 (1, top).
inline constexpr double kFaderFloorDB = -60;
inline constexpr double kFaderTopDB = 12;
inline constexpr double kFaderThumbHeight = 14;
double studio_fader_position(double db);  // limited to 0…1; below the floor gives 0
double studio_fader_db(double position);  // position × 72 − 60, unlimited
// The thumb's top edge in a track `h` tall.
double studio_fader_thumb_top(double db, double h);
// The 0 dB mark's top edge in a track `h` tall.
double studio_fader_zero_mark_top(double h);

class StudioFaderControl : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioFaderPresenter)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged FINAL)
    Q_PROPERTY(double resetDB READ resetDB WRITE setResetDB NOTIFY resetDBChanged FINAL)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged FINAL)
    Q_PROPERTY(QString helpID READ helpID WRITE setHelpID NOTIFY helpIDChanged FINAL)
    Q_PROPERTY(double shownDB READ shownDB NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY shownChanged FINAL)
    Q_PROPERTY(velkor::studio::StudioTypedValueField* field READ field CONSTANT FINAL)

  public:
    explicit StudioFaderControl(QObject* parent = nullptr);

    double value() const { return value_; }
    // A value within 0.05 dB of the pending one clears it.
    void setValue(double v);
    double resetDB() const { return resetDB_; }
    void setResetDB(double v);
    QColor accent() const { return accent_; }
    void setAccent(const QColor& c);
    QString helpID() const { return field_->helpID(); }
    void setHelpID(const QString& h);

    double shownDB() const;
    QString shownText() const { return studio_format_db(shownDB()); }
    bool hasPending() const { return pending_.has_value(); }
    std::optional<double> pending() const { return pending_; }
    std::optional<double> dragPos() const { return dragPos_; }
    StudioTypedValueField* field() const { return field_; }
    Q_INVOKABLE double thumbTop(double h) const { return studio_fader_thumb_top(shownDB(), h); }

    // The pointer at `y` in a track `h` tall (a press counts).
    Q_INVOKABLE void dragTo(double y, double h);
    Q_INVOKABLE void dragEnded();
    Q_INVOKABLE void cancelDrag();
    Q_INVOKABLE void reset();
    Q_INVOKABLE void increment() { adjust(+1); }
    Q_INVOKABLE void decrement() { adjust(-1); }
    Q_INVOKABLE void dropPending();

    std::function<void(double)> onCommit;

  signals:
    void valueChanged();
    void resetDBChanged();
    void accentChanged();
    void helpIDChanged();
    void shownChanged();
    void committed(double gainDB);

  private:
    void adjust(int direction);
    void commit(double db);
    void syncField();

    double value_ = 0;
    double resetDB_ = 0;
    QColor accent_;
    std::optional<double> dragPos_;
    std::optional<double> pending_;
    StudioTypedValueField* field_;
};

}  // namespace velkor::studio
