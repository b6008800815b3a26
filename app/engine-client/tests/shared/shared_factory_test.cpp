// The process's one engine: its own program, so nothing else touches the
// shared choice first. Its data folder is a fresh one of its own (every test
// program's) and CTest marks the test host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <latch>
#include <thread>

#include "velkor/engine_client_qt/studio_engine_factory.hpp"

namespace velkor::engine_client {
namespace {

namespace fs = std::filesystem;

TEST(SharedEngine, ConcurrentFirstUseMakesOneEngine) {
    const char* home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(std::getenv("VELKORS_TEST_HOST"), nullptr);
    std::error_code ec;
    fs::remove_all(fs::path(home) / "VelkorMusicStudio", ec);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "velkor-client-no-server", 1);

    constexpr int kThreads = 8;
    std::latch go(kThreads);
    std::vector<std::shared_ptr<StudioEngineProtocol>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            seen[i] = StudioEngineFactory::shared();
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& s : seen)
        EXPECT_EQ(s.get(), seen[0].get());
    EXPECT_FALSE(StudioEngineFactory::fallbackReason());
    EXPECT_TRUE(fs::exists(fs::path(home) / "VelkorMusicStudio" / "Studio.vstudio"));
    auto note = StudioEngineFactory::sharedNote();
    EXPECT_EQ(note.get(),
              static_cast<StudioNoteEngineProtocol*>(StudioEngineFactory::sharedAsync().get()));
    EXPECT_EQ(StudioEngineFactory::sharedNote().get(), note.get());
    EXPECT_TRUE(StudioEngineFactory::shared()->snapshot(std::nullopt).result());

    auto& hub = StudioEngineHub::shared();
    EXPECT_FALSE(hub.currentSnapshot().result());
    EXPECT_TRUE(hub.setEngine(StudioEngineFactory::shared()));
    EXPECT_TRUE(hub.currentSnapshot().result());
}

}  // namespace
}  // namespace velkor::engine_client
