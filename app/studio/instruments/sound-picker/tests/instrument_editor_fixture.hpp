#pragma once
// The instrument sheet's presenter over the view model and the real engine on
// a fresh package (audible off), on the virtual scheduler; tracks made by
// engine commands, sounds by sox, file questions answered by the test.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/instruments/sound_picker/instrument_editor.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio::editor_testing {

using engine_client::Json;
using engine_client::StudioDeviceSnapshot;
using engine_client::StudioTrackSnapshot;
using engine_client::StudioZoneSnapshot;
using engine_client::Uuid;

// Runs the event loop and the scheduler's due timers until `done` holds,
// bounded generously.
template <class P>
bool editor_turn_until(foundation::VirtualScheduler& scheduler, P done) {
    QElapsedTimer bound;
    bound.start();
    QTimer wake;
    wake.start(5);
    while (!done() && bound.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        scheduler.runDue();
    }
    return done();
}

class InstrumentEditorFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    engine_client::StudioCommandResult direct(const engine_client::StudioEngineCommand& c);
    void adopt();
    // A track with one device made by the engine: a synth, or a sampler or
    // drum rack holding these zones {file, root, lo, hi}.
    struct ZoneFile {
        std::string path;
        int root;
        int lo;
        int hi;
    };
    Uuid synthTrack(const std::string& name);
    Uuid sampleTrack(const std::string& name, const std::string& kind,
                     const std::vector<ZoneFile>& zones);
    const StudioTrackSnapshot* track(const Uuid& id) const;
    const StudioDeviceSnapshot& device(const Uuid& id) const;
    // A short sine made by sox, or a file of other bytes.
    std::string wav(const std::string& name, double seconds = 0.2);
    std::string file(const std::string& rel, const std::string& bytes);
    // Shows the sheet for this track.
    void open(const Uuid& id);
    // The next question of the sheet's picker is answered by `answer`.
    void answerNext(std::function<void(StudioSoundPicker&)> answer);
    bool asked() const { return questions > 0; }
    // Empties the toast; waits for the next one.
    void clearToast();
    bool waitToast();
    std::string toastText() const;
    foundation::ToastStyle toastStyle() const;
    // "device.param.set" entries in the engine's journal.
    int paramSets();
    // Lets every answer in flight arrive.
    void settle();

    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    StudioProjectSaver saver{&scheduler};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<StudioViewModel> vm;
    std::unique_ptr<StudioInstrumentSheet> sheet;
    // Whose questions answerNext answers: the sheet's unless a view's own.
    StudioSoundPicker* answeredPicker = nullptr;
    int questions = 0;
    int madeTracks = 0;
    QMetaObject::Connection answering;
};

}  // namespace velkor::studio::editor_testing
