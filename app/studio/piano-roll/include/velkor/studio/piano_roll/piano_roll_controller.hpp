#pragma once
// The piano roll's controller as the studio window sees it, until the note
// editor itself is built: shown or not, the clip being edited, and the two
// hooks through which the editor reaches the studio.

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "velkor/engine_client/notes.hpp"
#include "velkor/engine_client_qt/studio_note_engine.hpp"

namespace velkor::studio {

class StudioPianoRollController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the studio root presenter.")
    Q_PROPERTY(bool isShown READ isShown WRITE setShown NOTIFY isShownChanged FINAL)

  public:
    explicit StudioPianoRollController(
        std::shared_ptr<engine_client::StudioNoteEngineProtocol> engine, QObject* parent = nullptr)
        : QObject(parent), engine_(std::move(engine)) {}

    bool isShown() const { return isShown_; }
    void setShown(bool v) {
        if (v == isShown_) return;
        isShown_ = v;
        emit isShownChanged();
    }
    const std::optional<engine_client::StudioNoteSessionSnapshot>& session() const {
        return session_;
    }
    const std::set<engine_client::Uuid>& selection() const { return selection_; }

    // Only the clip is recorded; no note is polled yet.
    void open(const engine_client::Uuid& clipID) { openClipID = clipID; }
    void close() { openClipID.reset(); }

    std::optional<engine_client::Uuid> openClipID;
    std::function<void(uint8_t pitch, int velocity)> onPreview;
    std::function<void(int64_t tick)> onSeek;

  signals:
    void isShownChanged();

  private:
    std::shared_ptr<engine_client::StudioNoteEngineProtocol> engine_;
    bool isShown_ = false;
    std::optional<engine_client::StudioNoteSessionSnapshot> session_;
    std::set<engine_client::Uuid> selection_;
};

}  // namespace velkor::studio
