// The keyboard controller on the virtual scheduler: presses and releases
// through the note callback, typing and octave shifts, hardware events, the
// lit pitches and their expiry, learning and fitting the hardware's range.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <tuple>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/keyboard/keyboard_controller.hpp"

namespace velkor::studio {
namespace {

using engine_client::StudioMidiLastEvent;
using engine_client::StudioNoteAuditionGate;
using Note = std::tuple<int, int, StudioNoteAuditionGate>;
constexpr auto kOn = StudioNoteAuditionGate::on;
constexpr auto kOff = StudioNoteAuditionGate::off;

// A controller on a virtual clock, with each callback recorded as pitch, velocity and gate in the
// order sent. The clock is declared before the controller, which holds its address, so it is built
// first and destroyed last.
struct ControllerRig {
    foundation::VirtualScheduler clock;
    StudioKeyboardController k{nullptr, &clock};
    std::vector<Note> notes;
    ControllerRig() {
        k.onNote = [this](uint8_t p, int v, StudioNoteAuditionGate g) {
            notes.emplace_back(p, v, g);
        };
    }
};

// Number and value are fixed, as the tests that use this vary just the sequence number and the
// type.
StudioMidiLastEvent midi_event(int seq, const char* type) {
    StudioMidiLastEvent e;
    e.seq = seq;
    e.type = type;
    e.number = 60;
    e.value = 100;
    return e;
}

TEST(KeyboardController, PressTwiceSendsOneNoteOn) {
    ControllerRig r;
    r.k.press(60, 90);
    // The second velocity differs on purpose: a held pitch is not struck again, so 40 must not
    // appear anywhere in the notes.
    r.k.press(60, 40);
    EXPECT_EQ(r.notes, (std::vector<Note>{{60, 90, kOn}}));
    EXPECT_EQ(r.k.held, (std::set<int>{60}));
    r.k.releaseAll();
    // A release reports velocity 0, not the velocity of the press.
    EXPECT_EQ(r.notes.back(), (Note{60, 0, kOff}));
    EXPECT_TRUE(r.k.held.empty());
}

TEST(KeyboardController, PitchesOutsideTheRangeSoundNothing) {
    ControllerRig r;
    for (int p : {-1, 128, 300})
        r.k.press(p, 100);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_TRUE(r.k.held.empty());
    // Unlike press, this takes a whole set, so the bad pitches must be filtered one by one and 64
    // must survive among them.
    r.k.observeSounding({-3, 128, 200, 64}, r.clock.uptime());
    EXPECT_EQ(r.k.enginePitches(), (std::set<int>{64}));
}

TEST(KeyboardController, SetOctavesLimitsAndReleases) {
    struct Case {
        int ask, want;
    };
    for (const Case c : {Case{0, 1}, Case{12, 9}, Case{-4, 1}}) {
        ControllerRig r;
        r.k.setOctaves(c.ask);
        EXPECT_EQ(r.k.octaves(), c.want) << c.ask;
    }
    ControllerRig r;
    r.k.press(50, 100);
    QSignalSpy span(&r.k, &StudioKeyboardController::spanChanged);
    // Without the early return for an equal value, this call would silence the held key and
    // announce a span that did not change.
    r.k.setOctaves(3);  // the current value: the key keeps sounding
    EXPECT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(span.count(), 0);
    r.k.setOctaves(9);
    EXPECT_EQ(r.notes.back(), (Note{50, 0, kOff}));
    // Nine octaves cannot start at 48, so the base is lowered to 12, the highest C that leaves
    // room. The top is then 12 + 108 - 1 = 119.
    EXPECT_EQ(r.k.basePitch(), 12);
    EXPECT_EQ(r.k.octaves(), 9);
    // Base and octave count both changed, yet they are announced together in one signal.
    EXPECT_EQ(span.count(), 1);
    EXPECT_EQ(r.k.topPitch(), 119);
}

TEST(KeyboardController, TopPitchAndWindow) {
    ControllerRig r;
    EXPECT_EQ(r.k.topPitch(), 83);
    EXPECT_EQ(r.k.window(), (StudioKeyboardController::PitchRange{48, 83}));
    // Three octaves from 120 would end at 155, so the top is cut to 127.
    r.k.setBasePitch(120);
    EXPECT_EQ(r.k.topPitch(), 127);
    // setBasePitch limits the base to the pitch range but does not snap it to a C or make the span
    // fit. Callers that want that go through clampBase first, as the pane's octave shift does.
    r.k.setBasePitch(500);
    EXPECT_EQ(r.k.basePitch(), 127);
}

// The shift keys move the base by 12 through the same limits as the pane's buttons, and they let
// go of held keys even when the base cannot move.
TEST(KeyboardController, OctaveShiftKeys) {
    ControllerRig r;
    r.k.setBasePitch(84);
    ASSERT_TRUE(r.k.handleTyping('a', true));
    EXPECT_TRUE(r.k.handleTyping('x', true));  // 96 would not fit three octaves
    EXPECT_EQ(r.k.basePitch(), 84);
    EXPECT_EQ(r.notes, (std::vector<Note>{{84, 100, kOn}, {84, 0, kOff}}));
    // The A let go after the shift maps to the same key here, already released.
    EXPECT_TRUE(r.k.handleTyping('a', false));
    EXPECT_EQ(r.notes.size(), 2u);

    // At the bottom the key is still reported as taken, though there is nowhere lower to go.
    r.k.setBasePitch(0);
    EXPECT_TRUE(r.k.handleTyping('z', true));
    EXPECT_EQ(r.k.basePitch(), 0);
    r.k.setBasePitch(48);
    EXPECT_TRUE(r.k.handleTyping('Z', true));
    EXPECT_EQ(r.k.basePitch(), 36);
    EXPECT_TRUE(r.k.handleTyping('X', true));
    EXPECT_EQ(r.k.basePitch(), 48);
    const size_t before = r.notes.size();
    EXPECT_TRUE(r.k.handleTyping('z', false));  // the key-up changes nothing
    EXPECT_EQ(r.k.basePitch(), 48);
    EXPECT_EQ(r.notes.size(), before);
}

// The return value tells whether the character belongs to the keyboard, not whether a note was
// sent. Auto-repeat and a key-up for a key that is not held therefore return true with no note.
TEST(KeyboardController, TypingPlaysAndReleases) {
    ControllerRig r;
    r.k.setTypingVelocity(77);
    EXPECT_TRUE(r.k.handleTyping('a', true));
    EXPECT_TRUE(r.k.handleTyping('a', true));  // auto-repeat: still one note-on
    // Pressed as a small letter and let go as a capital, as happens when Shift goes down in
    // between. Without case folding the note would hang.
    EXPECT_TRUE(r.k.handleTyping('A', false));
    EXPECT_TRUE(r.k.handleTyping('a', false));  // not held: nothing, still taken
    EXPECT_EQ(r.notes, (std::vector<Note>{{48, 77, kOn}, {48, 0, kOff}}));
    EXPECT_FALSE(r.k.handleTyping('q', true));
    EXPECT_FALSE(r.k.handleTyping('q', false));
    EXPECT_FALSE(r.k.handleTyping('1', true));
    // The apostrophe lies 17 semitones above the base, so 111 + 17 = 128 is just past the top and
    // the character is refused. The shift keys do not depend on the base, so z is still taken.
    r.k.setBasePitch(111);
    EXPECT_FALSE(r.k.handleTyping('\'', true));  // 128
    EXPECT_FALSE(r.k.wouldHandleTyping('\''));
    EXPECT_TRUE(r.k.wouldHandleTyping('z'));
    EXPECT_EQ(r.notes.size(), 2u);
    EXPECT_TRUE(r.k.held.empty());
}

// Events are told apart by sequence number. A number already seen is ignored whatever the type, a
// new one is remembered whatever the type, and just a noteOn opens the keyboard.
TEST(KeyboardController, HardwareEventSeqRules) {
    ControllerRig r;
    r.k.observeHardwareEvent(std::nullopt);
    EXPECT_FALSE(r.k.lastHardwareEventSeq);
    r.k.observeHardwareEvent(midi_event(7, "noteOff"));  // remembered, shows nothing
    EXPECT_EQ(r.k.lastHardwareEventSeq, 7);
    EXPECT_FALSE(r.k.isShown());
    // Same number with another type: it would open the keyboard if the event were judged by its
    // content.
    r.k.observeHardwareEvent(midi_event(7, "noteOn"));  // seen before
    EXPECT_FALSE(r.k.isShown());
    r.k.observeHardwareEvent(midi_event(8, "controlChange"));
    EXPECT_FALSE(r.k.isShown());
    r.k.observeHardwareEvent(midi_event(9, "noteOn"));
    EXPECT_TRUE(r.k.isShown());
    // Hiding by hand outranks later hardware notes, yet their numbers are still recorded.
    r.k.hideByHand();
    r.k.observeHardwareEvent(midi_event(10, "noteOn"));
    EXPECT_FALSE(r.k.isShown());
    EXPECT_EQ(r.k.lastHardwareEventSeq, 10);

    // A new controller counts its first event as new, whatever its seq.
    ControllerRig fresh;
    // Sequence 0 is a real number here. The empty optional, not zero, stands for having seen
    // nothing.
    fresh.k.observeHardwareEvent(midi_event(0, "noteOn"));
    EXPECT_TRUE(fresh.k.isShown());
    // Hardware events open the keyboard but are not sent back out through the note callback.
    EXPECT_TRUE(fresh.notes.empty());
}

TEST(KeyboardController, LearnsAndFitsTheHardwareRange) {
    ControllerRig r;
    r.k.observeSounding({36, 40}, r.clock.uptime());
    ASSERT_TRUE(r.k.learnedRange());
    EXPECT_EQ(*r.k.learnedRange(), (StudioKeyboardController::PitchRange{36, 40}));
    EXPECT_EQ(r.k.basePitch(), 36);
    EXPECT_EQ(r.k.octaves(), 1);
    r.k.observeSounding({96}, r.clock.uptime());
    EXPECT_EQ(*r.k.learnedRange(), (StudioKeyboardController::PitchRange{36, 96}));
    EXPECT_EQ(r.k.basePitch(), 36);
    // From 36 five octaves end at 95, one short of 96, so a sixth is needed: span 60, (60 + 12) /
    // 12 = 6.
    EXPECT_EQ(r.k.octaves(), 6);
    EXPECT_EQ(r.k.topPitch(), 107);
    // Inside the window: the span stays, and the range never narrows.
    QSignalSpy span(&r.k, &StudioKeyboardController::spanChanged);
    r.k.observeSounding({60}, r.clock.uptime());
    EXPECT_EQ(span.count(), 0);
    EXPECT_EQ(*r.k.learnedRange(), (StudioKeyboardController::PitchRange{36, 96}));
    EXPECT_TRUE(r.notes.empty());
}

// Learning goes on while fitting is off; the switch decides just whether the span follows the
// learned range.
TEST(KeyboardController, FitOffStillLearns) {
    ControllerRig r;
    r.k.setFitsToHardware(false);
    r.k.observeSounding({20, 100}, r.clock.uptime());
    EXPECT_EQ(*r.k.learnedRange(), (StudioKeyboardController::PitchRange{20, 100}));
    EXPECT_EQ(r.k.basePitch(), 48);
    EXPECT_EQ(r.k.octaves(), 3);
}

TEST(KeyboardController, AHeldKeyPostponesFitting) {
    ControllerRig r;
    r.k.press(50, 100);
    r.k.observeSounding({50, 30}, r.clock.uptime());
    // 50 is held here, so its sound comes from this keyboard and tells nothing about the hardware.
    // That leaves 30 as both ends of the range.
    EXPECT_EQ(*r.k.learnedRange(), (StudioKeyboardController::PitchRange{30, 30}));
    EXPECT_EQ(r.k.basePitch(), 48);  // waits while the key is down
    r.k.releaseAll();
    r.k.observeSounding({30}, r.clock.uptime());  // the next change tries again
    // 30 snaps down to 24, and 30 - 24 = 6 fits in one octave.
    EXPECT_EQ(r.k.basePitch(), 24);
    EXPECT_EQ(r.k.octaves(), 1);
}

TEST(KeyboardController, OnlyHeldPitchesTeachNothing) {
    ControllerRig r;
    r.k.press(60, 100);
    r.k.press(64, 100);
    r.k.observeSounding({60, 64}, r.clock.uptime());
    EXPECT_FALSE(r.k.learnedRange());
}

// A reported pitch stays lit for a short time after its report, so even a very brief note can be
// seen. The virtual clock makes the limit exact enough to probe from both sides.
TEST(KeyboardController, SoundingStaysLitThenExpires) {
    ControllerRig r;
    QSignalSpy lit(&r.k, &StudioKeyboardController::litChanged);
    r.k.observeSounding({60}, r.clock.uptime());
    r.k.observeSounding({}, r.clock.uptime());
    EXPECT_EQ(r.k.enginePitches(), (std::set<int>{60}));
    EXPECT_EQ(lit.count(), 1);  // the empty report changed nothing drawn
    r.clock.advance(0.0915);
    EXPECT_EQ(r.k.enginePitches(), (std::set<int>{60}));
    r.clock.advance(0.001);  // about 0.092 s after the report
    EXPECT_TRUE(r.k.enginePitches().empty());
    EXPECT_EQ(lit.count(), 2);
    // Once nothing is lit no timer may remain, or an idle keyboard would keep waking up.
    EXPECT_EQ(r.clock.pendingTimers(), 0u);
}

TEST(KeyboardController, ANewReportReplacesTheExpiry) {
    ControllerRig r;
    r.k.observeSounding({60}, r.clock.uptime());
    r.clock.advance(0.05);
    r.k.observeSounding({60, 62}, r.clock.uptime());  // 60 reported again: lit longer
    // The second report replaces the waiting timer instead of adding another, which would darken
    // 60 too early.
    EXPECT_EQ(r.clock.pendingTimers(), 1u);
    r.clock.advance(0.06);  // past the first report's expiry
    EXPECT_EQ(r.k.enginePitches(), (std::set<int>{60, 62}));
    r.k.observeSounding({}, r.clock.uptime());
    // 0.15 s after the start, past the second report's expiry at about 0.142 s. The empty report
    // at 0.11 s did not extend the light.
    r.clock.advance(0.04);
    EXPECT_TRUE(r.k.enginePitches().empty());
}

TEST(KeyboardController, ExpiryEndsWithTheController) {
    foundation::VirtualScheduler clock;
    {
        // Destroyed at the end of the inner block with its expiry still waiting, while the clock
        // lives on to run whatever was left behind.
        StudioKeyboardController k(nullptr, &clock);
        k.observeSounding({60}, clock.uptime());
    }
    clock.advance(1);  // the task must not touch the controller that is gone
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(KeyboardController, WithoutACallbackKeysStillLight) {
    foundation::VirtualScheduler clock;
    StudioKeyboardController k(nullptr, &clock);
    QSignalSpy lit(&k, &StudioKeyboardController::litChanged);
    k.press(60, 100);
    EXPECT_EQ(k.held, (std::set<int>{60}));
    EXPECT_EQ(k.lit(), (std::set<int>{60}));
    EXPECT_EQ(lit.count(), 1);
    EXPECT_TRUE(k.handleTyping('s', true));
    // The lit set joins the pressed 60 with the typed s, two semitones above the base of 48.
    EXPECT_EQ(k.lit(), (std::set<int>{50, 60}));
    k.releaseAll();
    EXPECT_TRUE(k.lit().empty());
}

TEST(KeyboardController, NotifiesOnlyOnARealChange) {
    ControllerRig r;
    QSignalSpy shown(&r.k, &StudioKeyboardController::isShownChanged);
    QSignalSpy vel(&r.k, &StudioKeyboardController::typingVelocityChanged);
    QSignalSpy fit(&r.k, &StudioKeyboardController::fitsToHardwareChanged);
    QSignalSpy span(&r.k, &StudioKeyboardController::spanChanged);
    QSignalSpy lit(&r.k, &StudioKeyboardController::litChanged);
    // Each call sets a value the new controller already has. Counts cannot be negative, so a zero
    // sum proves that each signal stayed silent.
    r.k.setShown(false);
    r.k.setTypingVelocity(100);
    r.k.setFitsToHardware(true);
    r.k.setBasePitch(48);
    r.k.releaseAll();
    r.k.observeSounding({}, r.clock.uptime());
    EXPECT_EQ(shown.count() + vel.count() + fit.count() + span.count() + lit.count(), 0);
}

}  // namespace
}  // namespace velkor::studio
