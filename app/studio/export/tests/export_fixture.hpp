#pragma once
// The export presenter over the real engine: project "My Song" at 120 BPM with
// two imported sine tracks made by sox, on the virtual scheduler; the
// exported files are checked with ffprobe and ffmpeg's ebur128 filter.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/export/export_dialog.hpp"
#include "velkor/studio/view_model/project_saver.hpp"

namespace velkor::studio::testing {

// A new project's rate.
inline constexpr int kProjectRate = 48000;
inline constexpr int64_t kOneBar = 3840;

// Runs the event loop until `done` holds, bounded generously.
template <class P>
bool turn_until(P done) {
    QElapsedTimer bound;
    bound.start();
    QTimer wake;  // so a wait for events never outlasts the bound
    wake.start(10);
    while (!done() && bound.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

std::string run_text(const std::string& command);

struct AudioFacts {
    std::string codec;
    std::string container;
    int channels = 0;
    int rate = 0;
    int bits = 0;
};
AudioFacts probe(const std::string& file);
// Frames after decoding, at the file's own rate.
int64_t decoded_frames(const std::string& file);
// Integrated loudness as ebur128 measures it.
std::optional<double> integrated_lufs(const std::string& file);
// The number in the card's "Loudness:" row.
std::optional<double> card_loudness(const StudioExportDialog& d);

class ExportFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void makeProject();
    engine_client::StudioCommandResult direct(const engine_client::StudioEngineCommand& c);
    void adopt();
    // Starts the run through its button and waits for its end.
    [[nodiscard]] bool finish();

    QString out() const { return dir.path() + QStringLiteral("/out"); }
    QString music() const { return dir.path() + QStringLiteral("/Music"); }

    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    StudioProjectSaver saver{&scheduler};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<StudioViewModel> vm;
    std::unique_ptr<StudioExportDialog> dialog;
};

}  // namespace velkor::studio::testing
