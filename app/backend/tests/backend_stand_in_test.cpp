/*
 * Checks the BackendViewModel of a build without a local back end: start keeps the environment it
 * is given and runs nothing, a stem export fails with the reason, and stop still reports through
 * the status signal.
 */
#include <gtest/gtest.h>

#include "velkor/backend/backend_view_model.hpp"

using velkor::backend::BackendViewModel;
using velkor::backend::StemSeparating;

TEST(BackendStandIn, StartKeepsTheEnvironmentAndLaunchesNothing) {
    BackendViewModel backend;
    // Stopping first raises the flag, so the false expected below shows that start cleared it.
    backend.stop();
    ASSERT_TRUE(backend.intentionalShutdown());
    backend.start({{"OPENAI_BASE_URL", "http://127.0.0.1:1"}});
    ASSERT_TRUE(backend.lastEnvironment().has_value());
    EXPECT_EQ(backend.lastEnvironment()->at("OPENAI_BASE_URL"), "http://127.0.0.1:1");
    EXPECT_FALSE(backend.intentionalShutdown());
    EXPECT_FALSE(backend.isRunning());
    EXPECT_FALSE(backend.hasClient());
    EXPECT_EQ(backend.status().toStdString(), "The local back end is not part of this build.");
}

TEST(BackendStandIn, StemExportIsRefusedWithTheReasonNeverAnEmptySuccess) {
    BackendViewModel backend;
    StemSeparating& separator = backend;
    // No event loop turns here, so result() can return only because the future finishes without
    // one.
    auto result = separator.exportStems("/tmp/song.wav", "/tmp/out").result();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description, "The local back end is not part of this build.");
}

TEST(BackendStandIn, StopSaysTheBackEndStopped) {
    BackendViewModel backend;
    int changes = 0;
    QObject::connect(&backend, &BackendViewModel::statusChanged, [&] { ++changes; });
    backend.stop();
    EXPECT_EQ(backend.status().toStdString(), "Backend stopped");
    EXPECT_EQ(changes, 1);
}
