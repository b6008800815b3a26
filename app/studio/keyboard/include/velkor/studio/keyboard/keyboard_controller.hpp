#pragma once
// The playable keyboard's state: shown or not, the span of keys, the keys held
// on the pane or the computer keyboard, the pitches the engine reports
// sounding (lit a moment after their last report), the range a hardware
// keyboard has played, and the one note callback every press and release
// goes through. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QChar>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "velkor/engine_client/notes.hpp"
#include "velkor/engine_client/records.hpp"
#include "velkor/foundation/main_task.hpp"

namespace velkor::studio {

class StudioKeyboardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the studio root presenter.")
    Q_PROPERTY(bool isShown READ isShown WRITE setShown NOTIFY isShownChanged FINAL)
    Q_PROPERTY(int basePitch READ basePitch WRITE setBasePitch NOTIFY spanChanged FINAL)
    Q_PROPERTY(int octaves READ octaves WRITE setOctaves NOTIFY spanChanged FINAL)
    Q_PROPERTY(int topPitch READ topPitch NOTIFY spanChanged FINAL)
    Q_PROPERTY(int typingVelocity READ typingVelocity WRITE setTypingVelocity NOTIFY
                   typingVelocityChanged FINAL)
    Q_PROPERTY(bool fitsToHardware READ fitsToHardware WRITE setFitsToHardware NOTIFY
                   fitsToHardwareChanged FINAL)

  public:
    using NoteCallback = std::function<void(uint8_t pitch, int velocity,
                                            engine_client::StudioNoteAuditionGate gate)>;
    struct PitchRange {
        int lo = 0;
        int hi = 0;
        bool operator==(const PitchRange&) const = default;
    };

    static constexpr double kLitSeconds = 0.09;
    static constexpr int64_t kExpirySlackNanos = 2'000'000;

    // The expiry sleeps on `scheduler`, the process-wide one when null.
    explicit StudioKeyboardController(QObject* parent = nullptr,
                                      foundation::Scheduler* scheduler = nullptr);
    ~StudioKeyboardController() override;

    bool isShown() const { return isShown_; }
    void setShown(bool v);
    // Hiding by hand keeps a hardware note from showing it again this run.
    Q_INVOKABLE void hideByHand();

    int basePitch() const { return basePitch_; }
    void setBasePitch(int pitch);
    int octaves() const { return octaves_; }
    // 1 to 9; a real change releases every held key and keeps the span below 128.
    Q_INVOKABLE void setOctaves(int n);
    int topPitch() const;
    // basePitch to the larger of basePitch and topPitch.
    PitchRange window() const;
    int typingVelocity() const { return typingVelocity_; }
    void setTypingVelocity(int v);
    bool fitsToHardware() const { return fitsToHardware_; }
    void setFitsToHardware(bool v);
    const std::set<int>& enginePitches() const { return enginePitches_; }
    const std::optional<PitchRange>& learnedRange() const { return learnedRange_; }
    // What is drawn pressed: the engine's sounding pitches and the held keys.
    std::set<int> lit() const;

    // Holds the key and sends its note-on; a key already down sends nothing.
    void press(int pitch, int velocity);
    Q_INVOKABLE void releaseAll();
    // True when the character belongs to the keyboard.
    bool handleTyping(QChar c, bool isDown);
    // Whether handleTyping would take the character now, without acting.
    bool wouldHandleTyping(QChar c) const;

    // Nothing for no event or one already seen; a new note-on shows the
    // keyboard unless it is shown or was hidden by hand.
    void observeHardwareEvent(const std::optional<engine_client::StudioMidiLastEvent>& event);
    // The engine's sounding pitches at `now` (the scheduler's uptime);
    // pitches outside 0...127 are dropped.
    void observeSounding(const std::set<int>& sounding, double now);
    double now() const;

    // Keys held on the pane or the computer keyboard. Change them through
    // press and releaseAll, which tell the keys to redraw.
    std::set<int> held;
    // What sounds a note; none while nothing plays them (a silent build).
    // Set it through setOnNote, which says so to the pane.
    NoteCallback onNote;
    void setOnNote(NoteCallback callback);
    // The person asked for the keys (the Keys switch): they take the
    // keyboard focus once they are on screen, so the computer keys play.
    void requestKeysFocus() { emit keysFocusRequested(); }
    bool manuallyHiddenThisSession = false;
    std::optional<int> lastHardwareEventSeq;

  signals:
    void isShownChanged();
    void spanChanged();
    void typingVelocityChanged();
    void fitsToHardwareChanged();
    // `held` or `enginePitches` changed, so `lit` may have.
    void litChanged();
    void learnedRangeChanged();
    // `onNote` was set or cleared through setOnNote.
    void onNoteChanged();
    void keysFocusRequested();

  private:
    void recomputeLit(const std::set<int>& sounding, double now);
    void scheduleExpiry(double now);
    foundation::MainTask runExpiry(double seconds);
    void setSpan(int base, int octaves);
    void send(int pitch, int velocity, engine_client::StudioNoteAuditionGate gate);

    foundation::Scheduler* scheduler_;
    bool isShown_ = false;
    int basePitch_ = 48;
    int octaves_ = 3;
    int typingVelocity_ = 100;
    bool fitsToHardware_ = true;
    std::set<int> enginePitches_;
    std::optional<PitchRange> learnedRange_;
    std::map<int, double> litUntil_;
    std::set<int> lastSounding_;
    foundation::MainTask expiryTask_;
};

}  // namespace velkor::studio
