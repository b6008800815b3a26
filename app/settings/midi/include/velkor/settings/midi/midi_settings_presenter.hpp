#pragma once
// The MIDI pane's state: the last snapshot's MIDI part in three keyed lists
// and the learn and monitor texts, polled twice a second while the pane is
// shown; every change a "midi." catalogue command to the engine, after which
// the pane shows what the engine then reports.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/foundation/file_chooser.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/settings/midi/midi_list_models.hpp"

namespace velkor::settings_midi {

struct MidiSettingsSeams {
    engine_client::StudioEngineHub* hub = nullptr;  // StudioEngineHub::shared()
    foundation::Scheduler* scheduler = nullptr;     // app_scheduler()
    // The engine installed in a hub that has none; StudioEngineFactory::shared().
    std::function<std::shared_ptr<engine_client::StudioEngineProtocol>()> makeEngine;
};

class MidiSettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The pane is on screen in an exposed window: polling runs.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(bool hasMidi READ hasMidi NOTIFY midiChanged FINAL)
    Q_PROPERTY(velkor::settings_midi::MidiPortListModel* ports READ ports CONSTANT FINAL)
    Q_PROPERTY(velkor::settings_midi::MidiMapListModel* maps READ maps CONSTANT FINAL)
    Q_PROPERTY(velkor::settings_midi::MidiBindingListModel* bindings READ bindings CONSTANT FINAL)
    Q_PROPERTY(bool learnActive READ learnActive NOTIFY midiChanged FINAL)
    // The captured control's description, empty when nothing is captured.
    Q_PROPERTY(QString learnCaptured READ learnCaptured NOTIFY midiChanged FINAL)
    // "3.2s elapsed", empty without an age.
    Q_PROPERTY(QString learnElapsed READ learnElapsed NOTIFY midiChanged FINAL)
    // The Monitor row: the last event's parts, each empty without one.
    Q_PROPERTY(bool hasLastEvent READ hasLastEvent NOTIFY midiChanged FINAL)
    Q_PROPERTY(QString lastEventSeq READ lastEventSeq NOTIFY midiChanged FINAL)
    Q_PROPERTY(QString lastEventPort READ lastEventPort NOTIFY midiChanged FINAL)
    Q_PROPERTY(QString lastEventKind READ lastEventKind NOTIFY midiChanged FINAL)
    Q_PROPERTY(QString lastEventNumber READ lastEventNumber NOTIFY midiChanged FINAL)
    Q_PROPERTY(QString lastEventValue READ lastEventValue NOTIFY midiChanged FINAL)
    Q_PROPERTY(bool showLearnSheet READ showLearnSheet WRITE setShowLearnSheet NOTIFY
                   showLearnSheetChanged FINAL)
    // Empty: none chosen.
    Q_PROPERTY(QString selectedMapKey READ selectedMapKey WRITE setSelectedMapKey NOTIFY
                   selectedMapKeyChanged FINAL)
    Q_PROPERTY(velkor::foundation::FileChooser* mapChooser READ mapChooser CONSTANT FINAL)

  public:
    explicit MidiSettingsPresenter(QObject* parent = nullptr);
    explicit MidiSettingsPresenter(MidiSettingsSeams seams, QObject* parent = nullptr);
    ~MidiSettingsPresenter() override;

    bool active() const { return active_; }
    void setActive(bool active);
    bool hasMidi() const { return midi_.has_value(); }
    const std::optional<engine_client::StudioMidiSnapshot>& midi() const { return midi_; }
    MidiPortListModel* ports() { return &ports_; }
    MidiMapListModel* maps() { return &maps_; }
    MidiBindingListModel* bindings() { return &bindings_; }
    bool learnActive() const { return midi_ && midi_->learn.active; }
    QString learnCaptured() const;
    QString learnElapsed() const;
    bool hasLastEvent() const { return midi_ && midi_->lastEvent; }
    QString lastEventSeq() const;
    QString lastEventPort() const;
    QString lastEventKind() const;
    QString lastEventNumber() const;
    QString lastEventValue() const;
    bool showLearnSheet() const { return showLearnSheet_; }
    void setShowLearnSheet(bool show);
    QString selectedMapKey() const { return selectedMapKey_; }
    void setSelectedMapKey(const QString& key);
    foundation::FileChooser* mapChooser() { return &chooser_; }

    // Applies one snapshot (none empties the pane).
    void store(const std::optional<engine_client::StudioProjectSnapshot>& snapshot);

    Q_INVOKABLE void setPortRole(const QString& port, const QString& role);
    Q_INVOKABLE void toggleBinding(const QString& bindingId);
    Q_INVOKABLE void clearBinding(const QString& bindingId);
    Q_INVOKABLE void commitInstruction(const QString& bindingId, const QString& text);
    // "Start" also presents the learn sheet; learning goes on until "Stop".
    Q_INVOKABLE void startLearn();
    Q_INVOKABLE void stopLearn();
    // The sheet's "Done": the snapshot read again at once, the sheet closed.
    Q_INVOKABLE void learnDone();
    Q_INVOKABLE void importMap();
    Q_INVOKABLE void exportMap();

    // Sends one catalogue command, then stores the engine's current snapshot;
    // hiding the pane does not stop it.
    void sendCatalog(std::string name, nlohmann::json params);

  signals:
    void activeChanged();
    void midiChanged();
    void showLearnSheetChanged();
    void selectedMapKeyChanged();

  private:
    foundation::MainTask poll();
    foundation::MainTask send(std::string name, nlohmann::json params);
    foundation::MainTask refresh();
    engine_client::StudioEngineHub& hub() const;
    foundation::Scheduler& scheduler() const;
    const engine_client::StudioMidiBinding* binding(const QString& id) const;

    MidiSettingsSeams seams_;
    bool active_ = false;
    foundation::MainTask polling_;
    std::optional<engine_client::StudioMidiSnapshot> midi_;
    MidiPortListModel ports_;
    MidiMapListModel maps_;
    MidiBindingListModel bindings_;
    bool showLearnSheet_ = false;
    QString selectedMapKey_;
    foundation::FileChooser chooser_;
};

}  // namespace velkor::settings_midi
