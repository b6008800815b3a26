#pragma once
// The one studio engine of the process, chosen once; the hub that holds it
// for screens outside the studio window; the microphone permission.

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client/studio_paths.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/engine_client_qt/studio_note_engine.hpp"

namespace velkor::engine_client {

// Asked before listening to or recording an input.
class StudioMicrophonePermission {
  public:
    virtual ~StudioMicrophonePermission() = default;
    virtual QFuture<bool> requestIfNeeded() = 0;
};

// Linux desktops ask no one: the sound server decides who may capture.
class DesktopMicrophonePermission final : public StudioMicrophonePermission {
  public:
    QFuture<bool> requestIfNeeded() override;
};

class AlwaysAuthorizedMicrophonePermission final : public StudioMicrophonePermission {
  public:
    QFuture<bool> requestIfNeeded() override;
};

// One made choice: the engine, its note engine and, when the real engine
// could not start, why.
struct StudioEngineChoice {
    std::shared_ptr<AsyncStudioEngine> engine;
    bool real = false;
    std::optional<std::string> fallbackReason;  // the engine's own words, for the user
};

using StudioLog = std::function<void(const std::string&)>;

class StudioEngineFactory {
  public:
    StudioEngineFactory() = delete;

    // Made on first use, once per process, never replaced.
    static std::shared_ptr<StudioEngineProtocol> shared();
    static std::shared_ptr<StudioNoteEngineProtocol> sharedNote();
    // The shared engine as its worker, for work on the core (`run`).
    static std::shared_ptr<AsyncStudioEngine> sharedAsync();
    // None while the real engine is in use.
    static std::optional<std::string> fallbackReason();
    // Desktop permission with the real engine, always granted with the preview engine.
    static std::unique_ptr<StudioMicrophonePermission> microphonePermission();
    static std::unique_ptr<StudioMicrophonePermission> microphonePermissionFor(
        const StudioEngineChoice& choice);

    // The choice over given paths; `shared()` makes it over the platform's.
    static StudioEngineChoice makeDefault(const StudioPaths& paths,
                                          RealStudioEngineSeams seams = {},
                                          const StudioLog& log = {});
    // The real adapter itself, else a demo note engine of its own.
    static std::shared_ptr<StudioNoteEngineProtocol> noteEngineFor(const StudioEngineChoice& choice,
                                                                   const StudioLog& log = {});
    static StudioPaths platformPaths();
    // The setting "velkor_publishing_host", else the product's own host.
    static std::string publishingHost();
};

class StudioEngineHub final : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        velkor::engine_client::StudioEngineProtocol* engine READ engine NOTIFY engineChanged FINAL)

  public:
    static StudioEngineHub& shared();
    explicit StudioEngineHub(QObject* parent = nullptr) : QObject(parent) {}

    StudioEngineProtocol* engine() const { return engine_.get(); }
    // Holds at most one engine: once installed it is not replaced (false).
    bool setEngine(std::shared_ptr<StudioEngineProtocol> engine);
    // Main thread: none without an engine, else the engine's full snapshot.
    QFuture<std::optional<StudioProjectSnapshot>> currentSnapshot();

  signals:
    void engineChanged();

  private:
    std::shared_ptr<StudioEngineProtocol> engine_;
};

}  // namespace velkor::engine_client

Q_DECLARE_OPAQUE_POINTER(velkor::engine_client::StudioEngineProtocol*)
