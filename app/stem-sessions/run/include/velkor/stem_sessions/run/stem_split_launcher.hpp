#pragma once
// The Stems tab's "Split into Stems": a song file chosen through the file
// chooser goes to the application's one split, and the session it makes is
// the one the tab selects. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>

#include "velkor/foundation/file_chooser.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

namespace velkor::stem_sessions::run {

class StemSeparationRun;

class StemSplitLauncher : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* chooserTitle =
        "Choose a song to split into vocals, drums, bass and everything else";
    static constexpr const char* chooserAcceptLabel = "Split";

    // `outputRoot` is where the separator writes: without one, the data
    // folder's base directory (`FileStore::shared()`); `run` the one split
    // of the application unless a test gives its own.
    StemSplitLauncher(foundation::FileChooser* chooser, handoff::StudioCoordinator* coordinator,
                      store::StemSessionStore* store, std::function<QString()> outputRoot = {},
                      StemSeparationRun* run = nullptr, QObject* parent = nullptr);

    // Without a separator the run's failure says why and nothing is asked;
    // otherwise one song file is asked for, and a cancel does nothing.
    void separateSongFromFile();

  signals:
    // The split made this session: the tab selects it.
    void sessionSelected(const QUuid& id);

  private:
    StemSeparationRun& run() const;

    QPointer<foundation::FileChooser> chooser_;
    QPointer<handoff::StudioCoordinator> coordinator_;
    QPointer<store::StemSessionStore> store_;
    std::function<QString()> outputRoot_;
    StemSeparationRun* run_ = nullptr;
};

}  // namespace velkor::stem_sessions::run
