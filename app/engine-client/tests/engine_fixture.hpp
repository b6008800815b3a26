#pragma once
// The real engine over a fresh package, with the command and transport
// entries wrapped to record what crosses.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::engine_client::testing {

struct Crossed {
    std::string name;  // catalogue name, or "transport:<action>"
    Json params;
};

std::vector<Crossed>& crossed();
EngineLibrary& recording_library();

class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override { engine.reset(); }

    // A poll without revision, so ids and geometry are mapped.
    StudioProjectSnapshot poll();
    // The last journal entry the engine wrote, read back through its tool.
    Json lastJournalEntry();
    size_t journalTotal();
    Json rawSnapshot();

    TempDir dir;
    std::unique_ptr<RealStudioEngine> engine;
    std::vector<std::string> logs;
};

void keep_off_audio_devices();

// A short sine made by sox.
std::string sine_wav(const TempDir& dir, double seconds = 1.0);

}  // namespace velkor::engine_client::testing
