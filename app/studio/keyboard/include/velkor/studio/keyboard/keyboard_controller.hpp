#pragma once
// The playable keyboard's state as the studio window sees it: shown or not,
// the keys held, the note hook, and the rule that shows it on a hardware note.

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "velkor/engine_client/notes.hpp"
#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

class StudioKeyboardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the studio root presenter.")
    Q_PROPERTY(bool isShown READ isShown WRITE setShown NOTIFY isShownChanged FINAL)

  public:
    explicit StudioKeyboardController(QObject* parent = nullptr) : QObject(parent) {}

    bool isShown() const { return isShown_; }
    void setShown(bool v) {
        if (v == isShown_) return;
        isShown_ = v;
        emit isShownChanged();
    }
    // Hiding by hand keeps a hardware note from showing it again this run.
    Q_INVOKABLE void hideByHand() {
        manuallyHiddenThisSession = true;
        setShown(false);
    }

    // Nothing for no event or an event already seen; a new note-on shows the
    // keyboard unless it is shown or was hidden by hand.
    void observeHardwareEvent(const std::optional<engine_client::StudioMidiLastEvent>& event) {
        if (!event) return;
        if (lastHardwareEventSeq && *lastHardwareEventSeq == event->seq) return;
        lastHardwareEventSeq = event->seq;
        if (event->type == "noteOn" && !isShown_ && !manuallyHiddenThisSession) setShown(true);
    }

    std::set<int> held;
    std::function<void(uint8_t pitch, int velocity, engine_client::StudioNoteAuditionGate gate)>
        onNote;
    bool manuallyHiddenThisSession = false;
    std::optional<int> lastHardwareEventSeq;

  signals:
    void isShownChanged();

  private:
    bool isShown_ = false;
};

}  // namespace velkor::studio
