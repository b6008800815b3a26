#pragma once
// The piano roll controller over a note engine: the real engine on a fresh
// package (a track and a four-bar MIDI clip starting on bar 2) or the
// preview's in-memory engine, on the virtual scheduler. Waits are bounded
// and driven by the event loop, never by sleeping.

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"

namespace velkor::studio::roll_testing {

using namespace velkor::engine_client;

enum class RollEngineKind { real, preview };

class RollEngine {
  public:
    explicit RollEngine(RollEngineKind kind);
    ~RollEngine();
    std::shared_ptr<StudioNoteEngineProtocol> notes;
    std::shared_ptr<AsyncStudioEngine> studio;  // the real engine only
    Uuid clip;
    RollEngineKind kind;

    // The clip's notes become exactly these (through the engine's own commands).
    void seed(const std::vector<StudioNote>& wanted);
    StudioNoteSessionSnapshot read();
    std::vector<StudioNote> clipNotes() { return read().clip.notes; }
    // A studio command straight to the real engine.
    bool command(const std::string& name, nlohmann::json params);

  private:
    std::filesystem::path dir_;
};

// Pumps the event loop and fires due timers until `done`, for at most 20 s.
bool roll_wait(const std::function<bool()>& done);

StudioNote roll_note(std::string id, int64_t start, int64_t len, int pitch = 60, int vel = 100);

// A controller on the engine, the virtual scheduler installed, previews and
// seeks recorded, 10-point rows and 1/8 point per tick scrolled to the clip.
class RollHarness {
  public:
    explicit RollHarness(RollEngineKind kind);
    ~RollHarness();
    RollEngine engine;
    foundation::VirtualScheduler clock;
    std::unique_ptr<StudioPianoRollController> roll;
    std::vector<std::pair<int, int>> previews;
    std::vector<int64_t> seeks;

    // Opens the clip and waits for the first session.
    void openAndWait();
    // Lets the poll loop run one pass and the edit road drain.
    void pass();
    void settle();
    StudioPianoRollLayout layout() const;
    // The canvas point of a clip-relative tick and a pitch (its row's middle).
    QPointF at(int64_t rel, int pitch) const;
    int64_t revision() { return engine.read().revision; }
};

}  // namespace velkor::studio::roll_testing
