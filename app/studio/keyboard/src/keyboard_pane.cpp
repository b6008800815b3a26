/*
 * Words the keyboard pane's controls from plain values and, through the presenter, joins a view
 * model to a keyboard controller. Model snapshots arrive in onSnapshot, which refreshes the texts
 * when the keepable count moves and, while the pane is active, hands the sounding pitches to the
 * controller. User actions go the other way: to the controller for span, fit and velocity, to the
 * model for keep and discard. lastKeepable_ and lastSounding_ hold what was last reported, so a
 * repeated snapshot causes no repeated work. Model and controller can be set in either order, and
 * the getters have fallbacks for when one is null.
 */
#include "velkor/studio/keyboard/keyboard_pane.hpp"

#include <cmath>

#include "velkor/foundation/main_task.hpp"
#include "velkor/studio/view_model/musical_time.hpp"

namespace velkor::studio {

namespace StudioKeyboardPaneText {

namespace {
QString plural(int n) {
    return n == 1 ? QString() : QStringLiteral("s");
}
QString pitch_name(int pitch) {
    // The cast wraps, so the pitch must already be in range: -1 would be named as 255.
    return QString::fromStdString(StudioPitchName::label(static_cast<uint8_t>(pitch)));
}
}  // namespace

QString keepLabel(int n) {
    if (n <= 0) return QStringLiteral("Keep");
    return QStringLiteral("Keep %1 note%2").arg(n).arg(plural(n));
}

QString keepHelp(int n) {
    if (n <= 0)
        return QStringLiteral(
            "Play something and this will keep it. Nothing needs to be armed first.");
    return QStringLiteral(
               "Put the %1 note%2 you just played into the project. One undo takes it "
               "back.")
        .arg(n)
        .arg(plural(n));
}

QString keepAccessibleLabel(int n) {
    if (n <= 0) return QStringLiteral("Nothing to keep yet");
    return QStringLiteral("Keep the %1 notes you just played").arg(n);
}

QString trashHelp(int n) {
    if (n <= 0)
        return QStringLiteral(
            "Once you have played something, this throws it away instead of keeping it. It only "
            "ever reaches notes you have played and not kept, never anything already in your "
            "song.");
    return QStringLiteral("Throw away the %1 note%2").arg(n).arg(plural(n)) +
           QStringLiteral(" you just played, without ") +
           QStringLiteral(
               "putting any of them in the project. It cannot touch anything already "
               "in your ") +
           QStringLiteral(
               "song — only what you have played and not kept — so nothing you have "
               "made can ") +
           QStringLiteral("be lost. There is nothing to undo afterwards; just play again.");
}

QString trashAccessibleLabel(int n) {
    if (n <= 0) return QStringLiteral("Nothing to throw away yet");
    return QStringLiteral("Throw away the %1 notes you just played").arg(n);
}

QString trashAccessibleHint() {
    return QStringLiteral("Empties what you have played without adding it to the project");
}

QString baseName(int basePitch) {
    return pitch_name(basePitch);
}

QString topName(int topPitch) {
    // The dash is part of this text, so that baseName followed by topName reads as one range.
    return QStringLiteral("\u2013") + pitch_name(topPitch);
}

QString spanText(int octaves) {
    return QStringLiteral("%1 oct").arg(octaves);
}

// Off is checked before the learned range, because a range can be known while fitting is off and
// the text must then still say that the keys are not widened.
QString fitHelp(bool on, const std::optional<StudioKeyboardController::PitchRange>& learned) {
    if (!on)
        return QStringLiteral(
            "Not widening the keys. Turn this on and the keyboard grows to "
            "cover every note your MIDI instrument sends.");
    if (!learned)
        return QStringLiteral(
            "Widen the keys to cover whatever your MIDI instrument plays. MIDI cannot say how "
            "many keys a controller has, so this learns it from the notes that arrive — play the "
            "lowest and highest key once and the range is set.");
    return QStringLiteral("Widened to cover ") + pitch_name(learned->lo) +
           QStringLiteral("\u2013") + pitch_name(learned->hi) +
           QStringLiteral(", which is what your MIDI instrument has played so far.");
}

QString fitAccessibleLabel(bool on) {
    return on ? QStringLiteral("Fitting the keys to your MIDI keyboard")
              : QStringLiteral("Not fitting the keys to your MIDI keyboard");
}

}  // namespace StudioKeyboardPaneText

StudioOnScreenKeyboardPresenter::StudioOnScreenKeyboardPresenter(QObject* parent)
    : QObject(parent) {}

// Moves the presenter to another controller, or to none with null. The old links are cut first;
// otherwise the previous controller would go on triggering textsChanged here. An active pane also
// passes the current sounding list on at once, since the new controller has not been given it and
// onSnapshot would hold back an unchanged list.
void StudioOnScreenKeyboardPresenter::setController(StudioKeyboardController* c) {
    if (c == controller_) return;
    for (const auto& link : controllerLinks_)
        disconnect(link);
    controllerLinks_.clear();
    controller_ = c;
    if (c) {
        // One signal covers all the derived texts and flags, so each controller change simply asks
        // for them to be read again.
        auto again = [this] { emit textsChanged(); };
        controllerLinks_ = {
            connect(c, &StudioKeyboardController::spanChanged, this, again),
            connect(c, &StudioKeyboardController::typingVelocityChanged, this, again),
            connect(c, &StudioKeyboardController::fitsToHardwareChanged, this, again),
            connect(c, &StudioKeyboardController::learnedRangeChanged, this, again),
            // The handler comes after the pane may have drawn: "Silent build" follows it.
            connect(c, &StudioKeyboardController::onNoteChanged, this, again),
        };
    }
    emit controllerChanged();
    emit textsChanged();
    if (active_) passSounding();
}

void StudioOnScreenKeyboardPresenter::setModel(StudioViewModel* m) {
    if (m == model_) return;
    disconnect(modelLink_);
    model_ = m;
    if (m)
        modelLink_ = connect(m, &StudioViewModel::snapshotChanged, this,
                             &StudioOnScreenKeyboardPresenter::onSnapshot);
    // Takes the new model's count as the starting point, so that its first snapshot is compared
    // with this model and not with the previous one.
    lastKeepable_ = keepable();
    emit modelChanged();
    emit textsChanged();
    if (active_) passSounding();
}

// Starts or stops the flow of sounding pitches. The keepable count is tracked in either state.
void StudioOnScreenKeyboardPresenter::setActive(bool v) {
    if (v == active_) return;
    active_ = v;
    emit activeChanged();
    if (active_) {
        passSounding();  // what sounds as the pane appears
    } else {
        // An empty optional means that nothing has been passed on, which differs from an empty
        // list, meaning that silence was passed on.
        lastSounding_.reset();
    }
}

int StudioOnScreenKeyboardPresenter::keepable() const {
    if (!model_ || !model_->snapshot()) return 0;  // no snapshot: nothing keepable
    // A negative count is treated as zero, so the texts and buttons see either nothing or a
    // positive number.
    return std::max(model_->snapshot()->performance.keepableNotes, 0);
}

std::vector<uint8_t> StudioOnScreenKeyboardPresenter::soundingNow() const {
    if (!model_ || !model_->snapshot()) return {};
    return model_->snapshot()->performance.sounding;
}

// Runs for each snapshot, whatever part of it changed, so both halves compare with the last value
// before doing anything. The count comes before the active check because its texts are refreshed
// in a hidden pane too.
void StudioOnScreenKeyboardPresenter::onSnapshot() {
    const int n = keepable();
    if (n != lastKeepable_) {
        lastKeepable_ = n;
        emit textsChanged();
    }
    if (!active_) return;
    // Only a change of the sounding list is passed on.
    if (lastSounding_ && *lastSounding_ == soundingNow()) return;
    passSounding();
}

void StudioOnScreenKeyboardPresenter::passSounding() {
    const std::vector<uint8_t> now = soundingNow();
    // Recorded even without a controller. The list is not lost, because setController passes it
    // again when the pane is active and setActive does so when it becomes active.
    lastSounding_ = now;
    if (!controller_) return;
    // The set drops duplicates and widens the pitches to int. The time is taken from the
    // controller itself, so it is on the same clock as the controller's expiry of lit keys.
    controller_->observeSounding(std::set<int>(now.begin(), now.end()), controller_->now());
}

QString StudioOnScreenKeyboardPresenter::baseName() const {
    // The fallbacks in these getters describe one consistent keyboard: base 48 with 3 octaves ends
    // at 48 + 36 - 1 = 83.
    return StudioKeyboardPaneText::baseName(controller_ ? controller_->basePitch() : 48);
}

QString StudioOnScreenKeyboardPresenter::topName() const {
    return StudioKeyboardPaneText::topName(controller_ ? controller_->topPitch() : 83);
}

bool StudioOnScreenKeyboardPresenter::canShiftDown() const {
    return controller_ && controller_->basePitch() != 0;
}

bool StudioOnScreenKeyboardPresenter::canShiftUp() const {
    // Asking clampBase for 127 yields the highest base that fits the present span, for example 84
    // with three octaves. At that base a further shift would change nothing.
    return controller_ &&
           controller_->basePitch() < StudioKeyboardSpan::clampBase(127, controller_->octaves());
}

QString StudioOnScreenKeyboardPresenter::spanText() const {
    return StudioKeyboardPaneText::spanText(controller_ ? controller_->octaves() : 3);
}

bool StudioOnScreenKeyboardPresenter::canShowFewer() const {
    // Together with canShowMore this keeps the count within 1 to 9, the same limits clampBase
    // uses.
    return controller_ && controller_->octaves() >= 2;
}

bool StudioOnScreenKeyboardPresenter::canShowMore() const {
    return controller_ && controller_->octaves() <= 8;
}

bool StudioOnScreenKeyboardPresenter::fitOn() const {
    return controller_ && controller_->fitsToHardware();
}

QString StudioOnScreenKeyboardPresenter::fitHelp() const {
    return StudioKeyboardPaneText::fitHelp(
        fitOn(), controller_ ? controller_->learnedRange() : std::nullopt);
}

QString StudioOnScreenKeyboardPresenter::fitAccessibleLabel() const {
    return StudioKeyboardPaneText::fitAccessibleLabel(fitOn());
}

int StudioOnScreenKeyboardPresenter::velocity() const {
    return controller_ ? controller_->typingVelocity() : 100;
}

bool StudioOnScreenKeyboardPresenter::silent() const {
    return !controller_ || !controller_->onNote;
}

namespace {

// The view model reports the outcome as a toast; the pane shows none of its own.
foundation::MainTask await_keep(QPointer<StudioViewModel> model, bool keep) {
    if (!model) co_return;
    QFuture<void> done = keep ? model->keepPerformance() : model->discardPerformance();
    co_await done;
}

}  // namespace

void StudioOnScreenKeyboardPresenter::keep() {
    if (canKeep()) await_keep(model_, true);
}

void StudioOnScreenKeyboardPresenter::discard() {
    if (canKeep()) await_keep(model_, false);
}

void StudioOnScreenKeyboardPresenter::shiftOctave(int direction) {
    if (!controller_ || direction == 0) return;
    // Released before the base moves, because a typed letter finds its pitch from the base. A
    // key-up after the shift could otherwise name another pitch and leave the old one sounding.
    controller_->releaseAll();
    // Just the sign of direction counts, so 5 moves one octave like 1. clampBase also snaps to a
    // C: from base 50 upwards, 62 becomes 60.
    const int shift = direction < 0 ? -12 : 12;
    controller_->setBasePitch(
        StudioKeyboardSpan::clampBase(controller_->basePitch() + shift, controller_->octaves()));
}

void StudioOnScreenKeyboardPresenter::showFewer() {
    if (controller_) controller_->setOctaves(controller_->octaves() - 1);
}

void StudioOnScreenKeyboardPresenter::showMore() {
    if (controller_) controller_->setOctaves(controller_->octaves() + 1);
}

void StudioOnScreenKeyboardPresenter::toggleFit() {
    if (controller_) controller_->setFitsToHardware(!controller_->fitsToHardware());
}

void StudioOnScreenKeyboardPresenter::setVelocityFromSlider(double value) {
    // Must come before the clamp: a NaN passes through std::clamp, and converting it to int is
    // undefined. Infinities are ignored too, not clamped.
    if (!controller_ || !std::isfinite(value)) return;
    // 32 to 118 is also the range that a click on a key can give.
    const int v = static_cast<int>(std::round(std::clamp(value, 32.0, 118.0)));
    controller_->setTypingVelocity(v);
}

}  // namespace velkor::studio
