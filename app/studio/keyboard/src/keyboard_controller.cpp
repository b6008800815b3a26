/*
 * Holds the state of the on-screen keyboard and turns key presses, typing and engine reports into
 * note messages and lit keys. Pressing and releasing change the set of held pitches and pass each
 * change to the onNote callback, while observeSounding feeds a second set, the engine's pitches,
 * which stay lit for a short time after a report. lit() joins the two, and a delayed task wakes to
 * drop pitches whose time is up.
 */
#include "velkor/studio/keyboard/keyboard_controller.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/studio/keyboard/keyboard_math.hpp"

namespace velkor::studio {

using engine_client::StudioNoteAuditionGate;

StudioKeyboardController::StudioKeyboardController(QObject* parent,
                                                   foundation::Scheduler* scheduler)
    : QObject(parent), scheduler_(scheduler ? scheduler : &foundation::app_scheduler()) {}

StudioKeyboardController::~StudioKeyboardController() {
    expiryTask_.cancel();
}

void StudioKeyboardController::setShown(bool v) {
    if (v == isShown_) return;
    isShown_ = v;
    emit isShownChanged();
}

// The flag is set before the signal goes out, so a slot on isShownChanged already sees it. While
// it stands, observeHardwareEvent does not open the keyboard.
void StudioKeyboardController::hideByHand() {
    manuallyHiddenThisSession = true;
    setShown(false);
}

void StudioKeyboardController::setBasePitch(int pitch) {
    setSpan(std::clamp(pitch, 0, kStudioHighestPitch), octaves_);
}

void StudioKeyboardController::setSpan(int base, int octaves) {
    if (base == basePitch_ && octaves == octaves_) return;
    basePitch_ = base;
    octaves_ = octaves;
    emit spanChanged();
}

// Held keys are released under the old span, then base and count change together, so listeners get
// one spanChanged. A request for 12 becomes 9, and does nothing if 9 are already shown.
void StudioKeyboardController::setOctaves(int n) {
    const int wanted = std::clamp(n, 1, 9);
    if (wanted == octaves_) return;  // held keys keep sounding
    releaseAll();
    setSpan(StudioKeyboardSpan::clampBase(basePitch_, wanted), wanted);
}

// Two octaves from 48 end at 48 + 24 - 1 = 71; near the top the result stops at the highest pitch.
int StudioKeyboardController::topPitch() const {
    return std::min(basePitch_ + 12 * std::max(octaves_, 1) - 1, kStudioHighestPitch);
}

StudioKeyboardController::PitchRange StudioKeyboardController::window() const {
    return {basePitch_, std::max(basePitch_, topPitch())};
}

void StudioKeyboardController::setTypingVelocity(int v) {
    if (v == typingVelocity_) return;
    typingVelocity_ = v;
    emit typingVelocityChanged();
}

void StudioKeyboardController::setFitsToHardware(bool v) {
    if (v == fitsToHardware_) return;
    fitsToHardware_ = v;
    emit fitsToHardwareChanged();
}

std::set<int> StudioKeyboardController::lit() const {
    std::set<int> out = enginePitches_;
    out.insert(held.begin(), held.end());
    return out;
}

void StudioKeyboardController::send(int pitch, int velocity, StudioNoteAuditionGate gate) {
    if (onNote) onNote(static_cast<uint8_t>(pitch), velocity, gate);
}

// The range check comes first because send narrows the pitch to eight bits. The pitch is in held
// before the signal and the callback run, so both see the key as down.
void StudioKeyboardController::press(int pitch, int velocity) {
    if (pitch < 0 || pitch > kStudioHighestPitch) return;
    if (!held.insert(pitch).second) return;  // a key that is down sends no second note-on
    emit litChanged();
    send(pitch, velocity, StudioNoteAuditionGate::on);
}

void StudioKeyboardController::releaseAll() {
    if (held.empty()) return;
    // Emptied first, so a callback that reads the keys sees them up.
    const std::set<int> was = std::exchange(held, {});
    emit litChanged();
    for (int pitch : was)
        send(pitch, 0, StudioNoteAuditionGate::off);
}

bool StudioKeyboardController::wouldHandleTyping(QChar c) const {
    return StudioMusicalTyping::isOctaveShift(c) ||
           StudioMusicalTyping::pitch(c, basePitch_).has_value();
}

// Returns whether the character belongs to the keyboard, not whether a note was sent. An octave
// key is claimed on release too but acts only on press: with base 48, x asks for 60 and the other
// shift key for 36, each passed through clampBase. Notes are released before the base moves, since
// their key-up would then map to another pitch.
bool StudioKeyboardController::handleTyping(QChar c, bool isDown) {
    if (StudioMusicalTyping::isOctaveShift(c)) {
        if (!isDown) return true;
        const int shift = c.toLower() == QLatin1Char('x') ? 12 : -12;
        releaseAll();
        setSpan(StudioKeyboardSpan::clampBase(basePitch_ + shift, octaves_), octaves_);
        return true;
    }
    const std::optional<int> pitch = StudioMusicalTyping::pitch(c, basePitch_);
    if (!pitch) return false;
    if (isDown) {
        press(*pitch, typingVelocity_);
        return true;
    }
    // After an octave shift the key maps elsewhere; the shift released everything.
    if (held.erase(*pitch) > 0) {
        emit litChanged();
        send(*pitch, 0, StudioNoteAuditionGate::off);
    }
    return true;
}

// The sequence number is stored before the other checks, so an event seen while the keyboard is
// open can't open it later: event 7, reported again after setShown(false), is skipped.
void StudioKeyboardController::observeHardwareEvent(
    const std::optional<engine_client::StudioMidiLastEvent>& event) {
    if (!event) return;
    if (lastHardwareEventSeq && *lastHardwareEventSeq == event->seq) return;
    lastHardwareEventSeq = event->seq;
    if (event->type != "noteOn") return;
    if (isShown_ || manuallyHiddenThisSession) return;
    setShown(true);
}

double StudioKeyboardController::now() const {
    return scheduler_->uptime();
}

void StudioKeyboardController::observeSounding(const std::set<int>& reported, double now) {
    std::set<int> sounding;
    for (int p : reported)
        if (p >= 0 && p <= kStudioHighestPitch) sounding.insert(p);
    for (int p : sounding)
        litUntil_[p] = now + kLitSeconds;
    // What the engine plays that these keys are not holding: a hardware keyboard's notes.
    std::set<int> outside;
    std::set_difference(sounding.begin(), sounding.end(), held.begin(), held.end(),
                        std::inserter(outside, outside.end()));
    if (!outside.empty()) {
        // The learned range only grows: 50 to 60 plus a new 64 gives 50 to 64.
        PitchRange range{*outside.begin(), *outside.rbegin()};
        if (learnedRange_) {
            range.lo = std::min(range.lo, learnedRange_->lo);
            range.hi = std::max(range.hi, learnedRange_->hi);
        }
        if (range != learnedRange_) {
            learnedRange_ = range;
            emit learnedRangeChanged();
        }
        if (fitsToHardware_ && held.empty()) {
            const PitchRange w = window();
            // Both ends must lie in the window. With 48 to 71 shown, a range of 50 to 74 fails on
            // its upper end and a new span is chosen for it.
            const bool inside =
                range.lo >= w.lo && range.lo <= w.hi && range.hi >= w.lo && range.hi <= w.hi;
            if (!inside) {
                const auto span = StudioKeyboardSpan::window(range.lo, range.hi);
                setSpan(span.base, span.octaves);  // nothing is held: nothing to release
            }
        }
    }
    recomputeLit(sounding, now);
}

// A pitch stays lit while it is reported or until its time has passed, so a very short note can
// still be seen. When runExpiry calls this, the argument is lastSounding_ itself and the first
// assignment changes nothing.
void StudioKeyboardController::recomputeLit(const std::set<int>& sounding, double now) {
    lastSounding_ = sounding;
    std::erase_if(litUntil_, [now](const auto& e) { return e.second <= now; });
    std::set<int> next = sounding;
    for (const auto& [pitch, until] : litUntil_)
        next.insert(pitch);
    if (next != enginePitches_) {
        enginePitches_ = std::move(next);
        emit litChanged();
    }
    scheduleExpiry(now);
}

void StudioKeyboardController::scheduleExpiry(double now) {
    if (expiryTask_) {
        expiryTask_.cancel();
        expiryTask_ = {};
    }
    if (litUntil_.empty()) return;
    // One task serves all pitches by waiting for the earliest end time; recomputeLit then
    // schedules the next. The map is ordered by pitch, not time, hence the scan.
    double earliest = litUntil_.begin()->second;
    for (const auto& [pitch, until] : litUntil_)
        earliest = std::min(earliest, until);
    const double wait = std::max(earliest - now, 0.0);
    // The slack is added so that the wake-up does not come early: recomputeLit erases only end
    // times that are not later than now.
    const auto nanos = static_cast<int64_t>(std::floor(wait * 1e9)) + kExpirySlackNanos;
    expiryTask_ = runExpiry(static_cast<double>(nanos) / 1e9);
}

foundation::MainTask StudioKeyboardController::runExpiry(double seconds) {
    // Held weakly by the task: it ends by itself once the controller is gone.
    co_await foundation::delay(seconds, *scheduler_);
    recomputeLit(lastSounding_, now());
}

void StudioKeyboardController::setOnNote(NoteCallback callback) {
    onNote = std::move(callback);
    emit onNoteChanged();
}

}  // namespace velkor::studio
