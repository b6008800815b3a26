/*
 * Turns typing, dragging and stepping into committed values for a text box, a knob and a fader.
 * The knob and the fader each own a typed box, whose onCommit leads back into their own commit(),
 * so every edit takes one path. That path keeps the new value as pending, refreshes the box, then
 * tells the C++ callback and the signal. The owner answers through setValue(), which drops the
 * pending value once the model comes close enough. What is shown is the drag first, then the
 * pending value, then the model's.
 */
#include "velkor/studio/mixer/controls.hpp"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "velkor/studio/mixer/mixer_text.hpp"
#include "velkor/studio/mixer/unit_rules.hpp"

namespace velkor::studio {

namespace {

constexpr double kKnobCatchUp = 0.01;
constexpr double kFaderCatchUp = 0.05;  // dB

// Six significant digits without trailing zeros: 0.5 gives "0.5" and 100 gives "100".
QString plain_number(double v) {
    return QString::asprintf("%g", v);
}

// Upper limit first, then lower, so an inverted range still gives a value.
double limited(double v, double lower, double upper) {
    // std::clamp would be undefined with the limits crossed; here 5 in the range 10 to 0 becomes
    // 0, then 10, so the lower limit wins.
    return std::max(std::min(v, upper), lower);
}

}  // namespace

QString studio_format_db(double v) {
    return QString::asprintf("%.1f dB", v);
}

StudioValueFormat studio_format_from_js(const QJSValue& fn, StudioValueFormat fallback) {
    if (!fn.isCallable()) return fallback;
    // The lambda keeps its own copy of the function value, so the formatter outlives fn. Each
    // formatted number is a call into the QML engine.
    return [fn](double v) { return fn.call({QJSValue(v)}).toString(); };
}

// ---- typed value box ----

StudioTypedValueField::StudioTypedValueField(QObject* parent)
    : QObject(parent), format_(plain_number) {
    refreshDraft();
    refitBox();
}

QFont StudioTypedValueField::font() {
    QFont f(StudioMixerText::fixedFamily());
    // widestTextWidth() measures with this same font, so text shown in another size would no
    // longer match the box width.
    f.setPixelSize(9);
    f.setWeight(QFont::DemiBold);
    return f;
}

double StudioTypedValueField::widestTextWidth() const {
    // The ends give the longest texts of the usual forms ("-60.0 dB", "R100",
    // "100%"); zero and a spread of points between catch a sign or a digit
    // that appears only inside.
    constexpr int kBetween = 8;
    const QFontMetricsF metrics(font());
    double widest = 0;
    auto measure = [&](double v) {
        widest = std::max(widest, metrics.horizontalAdvance(format_(v)));
    };
    measure(lower_);
    measure(upper_);
    // Zero can be missed by the spread: from -60 to 12 the seven inner points run -51, -42 and on
    // to -6 and 3.
    if (lower_ < 0 && upper_ > 0) measure(0);
    for (int i = 1; i < kBetween; ++i)
        measure(lower_ + (upper_ - lower_) * i / kBetween);
    return widest;
}

void StudioTypedValueField::refitBox() {
    // One pixel more for the cursor at the end of the text.
    const double fit = std::ceil(widestTextWidth()) + 1 + 2 * textPadding();
    // fieldWidth_ is a minimum; a longer format widens the box, but a shorter one does not shrink
    // it below that.
    const double w = std::max(fieldWidth_, fit);
    if (w == boxWidth_) return;
    boxWidth_ = w;
    emit boxWidthChanged();
}

void StudioTypedValueField::setValue(double v) {
    if (v == value_) return;
    value_ = v;
    emit valueChanged();
    // While the user types, the text is theirs.
    if (!focused_) refreshDraft();
}

void StudioTypedValueField::setLower(double v) {
    // Both single setters go through setRange(), so setting one limit after the other passes
    // through a range with one old end.
    setRange(v, upper_);
}

void StudioTypedValueField::setUpper(double v) {
    setRange(lower_, v);
}

void StudioTypedValueField::setRange(double lower, double upper) {
    if (lower == lower_ && upper == upper_) return;
    lower_ = lower;
    upper_ = upper;
    emit rangeChanged();
    // The widest text depends on the limits. The value itself is left alone here, even if it now
    // lies outside them.
    refitBox();
}

void StudioTypedValueField::setUnit(const QString& u) {
    if (u == unit_) return;
    // The unit rules parsing and stepping only. The text comes from format_, so neither the draft
    // nor the box width needs refreshing.
    unit_ = u;
    emit unitChanged();
}

void StudioTypedValueField::setFormat(StudioValueFormat f) {
    // An empty function is replaced because format_ is called without a check. Functions cannot be
    // compared, so this setter has no early return.
    format_ = f ? std::move(f) : StudioValueFormat(plain_number);
    emit formatChanged();
    if (!focused_) refreshDraft();
    refitBox();
}

void StudioTypedValueField::setFormatFunction(const QJSValue& fn) {
    formatJS_ = fn;
    setFormat(studio_format_from_js(fn, plain_number));
}

void StudioTypedValueField::setLabel(const QString& l) {
    if (l == label_) return;
    label_ = l;
    emit labelChanged();
}

void StudioTypedValueField::setHelpID(const QString& h) {
    if (h == helpID_) return;
    helpID_ = h;
    emit labelChanged();
}

void StudioTypedValueField::setFieldWidth(double w) {
    if (w == fieldWidth_) return;
    fieldWidth_ = w;
    // The field width has no signal of its own and shares labelChanged with the label and the help
    // id.
    emit labelChanged();
    refitBox();
}

void StudioTypedValueField::setDraft(const QString& d) {
    if (d == draft_) return;
    draft_ = d;
    emit draftChanged();
}

void StudioTypedValueField::setFocused(bool f) {
    if (f == focused_) return;
    focused_ = f;
    emit focusedChanged();
    // Leaving the box submits its text, edited or not. focused_ is already false by then, so a
    // setValue() during the commit may rewrite the draft.
    if (!f) submit(draft_);
}

void StudioTypedValueField::refreshDraft() {
    setDraft(format_(value_));
}

void StudioTypedValueField::commit(double x) {
    // value_ is not written here: the owner has to bring the new value back through setValue().
    // The callback runs before the signal, so signal handlers see what the owner has already
    // updated.
    if (onCommit) onCommit(x);
    emit committed(x);
}

StudioTypedOutcome StudioTypedValueField::submit(const QString& text) {
    const std::optional<double> parsed = unit_parse(unit_, text, lower_, upper_);
    if (!parsed || !std::isfinite(*parsed)) {
        // Unreadable text, infinity and NaN put the current value's text back, and nothing is
        // committed.
        setDraft(format_(value_));
        return {StudioTypedOutcome::Kind::invalid, 0};
    }
    double x = std::min(std::max(lower_, *parsed), upper_);
    // Rounded to six decimals after limiting: 0.1234567 becomes 0.123457.
    x = std::round(x * 1e6) / 1e6;
    // Compared as shown: a change finer than the display is no change.
    if (format_(x) == format_(value_)) {
        // With -6.04 held and shown as "-6.0 dB", a typed -6 formats alike and is not committed.
        // Without this, merely leaving the box would shift the value to its rounded text.
        setDraft(format_(x));
        return {StudioTypedOutcome::Kind::unchanged, x};
    }
    commit(x);
    // Set after the handlers have run, so the box ends on x whatever they wrote to the draft.
    setDraft(format_(x));
    const bool clamped = std::abs(*parsed - x) > 1e-9;
    return {clamped ? StudioTypedOutcome::Kind::clamped : StudioTypedOutcome::Kind::committed, x};
}

bool StudioTypedValueField::step(int direction) {
    const double r = unit_stepped(unit_, value_, direction, lower_, upper_);
    // At a limit the step leads back to the same value, and false tells the caller that nothing
    // was committed.
    if (r == value_) return false;
    commit(r);
    return true;
}

// ---- knob ----

StudioKnob::StudioKnob(QObject* parent)
    : QObject(parent), format_(plain_number), field_(new StudioTypedValueField(this)) {
    field_->setHelpID(QStringLiteral("control.typedValue"));
    field_->setFieldWidth(34);
    // Typed values join the same path as drags and steps. The box is a child of the knob and goes
    // with it, so the captured pointer does not outlast its target.
    field_->onCommit = [this](double x) { commit(x); };
    syncField();
}

void StudioKnob::setValue(double v) {
    if (v == value_) return;
    value_ = v;
    // A model value still far off leaves the pending one standing: with 0.5 pending, an older 0.3
    // arriving does not pull the knob back.
    if (pending_ && std::abs(v - *pending_) < kKnobCatchUp) pending_.reset();
    emit valueChanged();
    emit shownChanged();
    syncField();
}

void StudioKnob::setLower(double v) {
    setRange(v, upper_);
}

void StudioKnob::setUpper(double v) {
    setRange(lower_, v);
}

void StudioKnob::setRange(double lower, double upper) {
    if (lower == lower_ && upper == upper_) return;
    lower_ = lower;
    upper_ = upper;
    emit rangeChanged();
    // The shown value stays as it was, but the arc and the pointer are fractions of the range and
    // move with it.
    emit shownChanged();
    syncField();
}

void StudioKnob::setResetValue(double v) {
    if (v == resetValue_) return;
    resetValue_ = v;
    emit resetValueChanged();
}

void StudioKnob::setLabel(const QString& l) {
    if (l == label_) return;
    label_ = l;
    emit labelChanged();
    syncField();
}

void StudioKnob::setUnit(const QString& u) {
    if (u == unit_) return;
    unit_ = u;
    emit unitChanged();
    syncField();
}

void StudioKnob::setAccent(const QColor& c) {
    if (c == accent_) return;
    accent_ = c;
    emit accentChanged();
}

void StudioKnob::setFormat(StudioValueFormat f) {
    format_ = f ? std::move(f) : StudioValueFormat(plain_number);
    field_->setFormat(format_);
    emit shownChanged();
}

void StudioKnob::setFormatFunction(const QJSValue& fn) {
    formatJS_ = fn;
    setFormat(studio_format_from_js(fn, plain_number));
}

double StudioKnob::shown() const {
    // The hand comes first, then an edit the model has not confirmed, and last the model's value.
    if (dragValue_) return *dragValue_;
    if (pending_) return *pending_;
    return value_;
}

double StudioKnob::arcFraction() const {
    const double t = (shown() - lower_) / (upper_ - lower_);
    // The full arc is three quarters of a turn: 0 in the range -1 to 1 gives 0.5 * 0.75 = 0.375.
    // An empty range with the value on it divides 0 by 0, and that NaN fails the comparison and
    // gives 0.
    return t >= 0 ? std::min(t, 1.0) * 0.75 : 0;
}

double StudioKnob::pointerDegrees() const {
    const double t = (shown() - lower_) / (upper_ - lower_);
    // From 135 degrees, lower left, clockwise through 270 at the top to 405, lower right.
    return t >= 0 ? std::min(t, 1.0) * 270 + 135 : 135;
}

void StudioKnob::dragChanged(double translationY) {
    // The anchor is taken once per drag, because translationY is the whole travel since the start.
    // From 0 in the range -1 to 1, moving up 40 points gives 0 + 2 * 0.25 = 0.5.
    if (!dragValue_) dragAnchor_ = shown();
    // 160 points of travel cover the whole range; sideways movement is ignored.
    const double v = dragAnchor_ + (upper_ - lower_) * (translationY / -160);
    dragValue_ = std::min(std::max(v, lower_), upper_);
    emit shownChanged();
    syncField();
}

void StudioKnob::dragEnded() {
    if (!dragValue_) return;
    const double v = *dragValue_;
    // Cleared before the commit, as shown() would otherwise go on preferring the finished drag
    // over any later value.
    dragValue_.reset();
    commit(v);
}

void StudioKnob::cancelDrag() {
    if (!dragValue_) return;
    dragValue_.reset();
    emit shownChanged();
    syncField();
}

void StudioKnob::reset() {
    commit(resetValue_);
}

void StudioKnob::adjust(int direction) {
    const double step = (upper_ - lower_) / 40;
    // Starts from the shown value, so quick repeats build on the pending edit and not on an older
    // model value. The range -1 to 1 moves by 0.05.
    commit(limited(shown() + direction * step, lower_, upper_));
}

// Stops waiting for the model; the knob falls back to value_, or stays with a drag in progress.
void StudioKnob::dropPending() {
    if (!pending_) return;
    pending_.reset();
    emit shownChanged();
    syncField();
}

void StudioKnob::commit(double v) {
    // Stored before the callback, so an owner that calls setValue() straight from onCommit can
    // clear it.
    pending_ = v;
    // A value the model already holds brings no change back to clear it.
    if (std::abs(v - value_) < kKnobCatchUp) pending_.reset();
    emit shownChanged();
    syncField();
    if (onCommit) onCommit(v);
    emit committed(v);
}

void StudioKnob::syncField() {
    field_->setRange(lower_, upper_);
    field_->setUnit(unit_);
    field_->setLabel(label_);
    // A box being typed in takes the new value but keeps its draft.
    field_->setValue(shown());
}

// ---- fader ----

double studio_fader_position(double db) {
    const double p = (db + 60) / 72;
    // 0 dB lies at 60 / 72, about 0.833; levels outside -60 to 12 stop at the ends, and NaN lands
    // at the bottom.
    return p >= 0 ? std::min(p, 1.0) : 0;
}

double studio_fader_db(double position) {
    // The inverse of studio_fader_position() between the ends: 0.5 gives -24 dB. The position is
    // not limited here.
    return position * 72 - 60;
}

double studio_fader_thumb_top(double db, double h) {
    const double p = (db + 60) / 72;
    const double travel = h - kFaderThumbHeight;
    // Measured down from the track's top: with 144 points of travel, 0 dB puts the thumb's top at
    // 144 / 6 = 24.
    return p >= 0 ? travel * (1 - std::min(p, 1.0)) : travel;
}

double studio_fader_zero_mark_top(double h) {
    // The centre of the thumb when it stands at 0 dB, so this has to follow any change to the
    // scale above.
    return (h - kFaderThumbHeight) * (1 - 60.0 / 72.0) + kFaderThumbHeight / 2;
}

StudioFaderControl::StudioFaderControl(QObject* parent)
    : QObject(parent), field_(new StudioTypedValueField(this)) {
    // The fader's range, unit and format are fixed and set once here, which is why its syncField()
    // passes on the value alone.
    field_->setRange(kFaderFloorDB, kFaderTopDB);
    field_->setUnit(QStringLiteral("decibels"));
    field_->setFormat(studio_format_db);
    field_->setLabel(QStringLiteral("Fader"));
    field_->setFieldWidth(40);
    field_->onCommit = [this](double x) { commit(x); };
    syncField();
}

void StudioFaderControl::setValue(double v) {
    if (v == value_) return;
    value_ = v;
    if (pending_ && std::abs(v - *pending_) < kFaderCatchUp) pending_.reset();
    emit valueChanged();
    emit shownChanged();
    syncField();
}

void StudioFaderControl::setResetDB(double v) {
    if (v == resetDB_) return;
    resetDB_ = v;
    emit resetDBChanged();
}

void StudioFaderControl::setAccent(const QColor& c) {
    if (c == accent_) return;
    accent_ = c;
    emit accentChanged();
}

void StudioFaderControl::setHelpID(const QString& h) {
    if (h == field_->helpID()) return;
    field_->setHelpID(h);
    emit helpIDChanged();
}

double StudioFaderControl::shownDB() const {
    if (dragPos_) return *dragPos_ < 0 ? kFaderFloorDB : studio_fader_db(*dragPos_);
    if (pending_) return *pending_;
    return value_;
}

void StudioFaderControl::dragTo(double y, double h) {
    // The thumb's centre follows the pointer; a short track still divides by 1.
    const double travel = std::max(h - kFaderThumbHeight, 1.0);
    // Position 1 is the top. The pointer's place is taken as it is, with no anchor, so a press
    // moves the thumb there at once; halfway along the travel gives 0.5, or -24 dB.
    dragPos_ = std::clamp(1 - (y - kFaderThumbHeight / 2) / travel, 0.0, 1.0);
    emit shownChanged();
    syncField();
}

void StudioFaderControl::dragEnded() {
    if (!dragPos_) return;
    const double db = studio_fader_db(*dragPos_);
    dragPos_.reset();
    commit(db);
}

void StudioFaderControl::cancelDrag() {
    if (!dragPos_) return;
    dragPos_.reset();
    emit shownChanged();
    syncField();
}

void StudioFaderControl::reset() {
    commit(resetDB_);
}

void StudioFaderControl::adjust(int direction) {
    // One dB per step from the shown level, without snapping: -6.3 goes to -5.3.
    commit(limited(shownDB() + direction, kFaderFloorDB, kFaderTopDB));
}

void StudioFaderControl::dropPending() {
    if (!pending_) return;
    pending_.reset();
    emit shownChanged();
    syncField();
}

void StudioFaderControl::commit(double db) {
    pending_ = db;
    // With -6.03 in the model, committing -6.0 leaves nothing pending and still shows -6.03, yet
    // the callback and the signal carry -6.0.
    if (std::abs(db - value_) < kFaderCatchUp) pending_.reset();
    emit shownChanged();
    syncField();
    if (onCommit) onCommit(db);
    emit committed(db);
}

void StudioFaderControl::syncField() {
    field_->setValue(shownDB());
}

}  // namespace velkor::studio
