// A writer process killed at many moments while it submits commands (and now
// and then saves) never loses a command it acknowledged, and the package
// always opens again.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "package_fixture.hpp"
#include "velkor/timeline_core/package.hpp"

namespace velkor::timeline_core {
namespace {

using namespace velkor::timeline_core::testing;
using nlohmann::json;

constexpr int kRounds = 60;
constexpr int kSaveEvery = 23;

// The child: open, then submit marker.set m{n}, m{n+1}, ... and report each
// acknowledged index through the pipe, until killed.
[[noreturn]] void writer(const fs::path& dir, int ack_fd) {
    auto opened = Package::open_reporting(dir);
    if (!opened) _exit(3);
    Session& s = opened->first;
    for (std::uint32_t i = static_cast<std::uint32_t>(s.seq());; ++i) {
        const std::string id = "m" + std::to_string(i);
        auto ok = s.submit_json(
            EntryMeta{"e" + std::to_string(i), "2026-12-16T21:00:00Z", {}}, "marker.set",
            json::object({{"markerId", id}, {"positionTicks", i}, {"label", "L"}}));
        if (!ok) _exit(4);
        if (::write(ack_fd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(5);
        if (i % kSaveEvery == 0 && !Package::save(dir, s)) _exit(6);
    }
}

using PackageCrash = PackageDir;

TEST_F(PackageCrash, KilledWriterLosesNoAcknowledgedCommand) {
    {
        auto s = Package::create(dir_, Project::create(48000, TempoMap::single(120, 1).value()));
        ASSERT_TRUE(s.has_value());
    }
    std::mt19937 rng(20261216);
    std::int64_t highest_ack = -1;
    int torn_rounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            writer(dir_, fds[1]);
        }
        ::close(fds[1]);

        // Let a random number of acknowledgements through, then spin a random
        // while so the kill lands anywhere in the next command or save.
        const int wait_acks = static_cast<int>(rng() % 40) + 1;
        std::uint32_t ack = 0;
        for (int n = 0; n < wait_acks; ++n) {
            ASSERT_EQ(::read(fds[0], &ack, sizeof ack), static_cast<ssize_t>(sizeof ack));
            highest_ack = std::max<std::int64_t>(highest_ack, ack);
        }
        const std::uint32_t spin = rng() % 200000;
        for (std::uint32_t k = 0; k < spin; ++k)
            asm volatile("" ::: "memory");
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        // Acknowledgements sent before the kill still count.
        while (::read(fds[0], &ack, sizeof ack) == static_cast<ssize_t>(sizeof ack)) {
            highest_ack = std::max<std::int64_t>(highest_ack, ack);
        }
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status))
            << "writer stopped on its own with " << WEXITSTATUS(status);

        auto opened = Package::open_reporting(dir_);
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        const auto& [session, report] = *opened;
        // A process crash can tear only the last line.
        EXPECT_EQ(report.corruptLinesDropped, 0u);
        EXPECT_FALSE(report.quarantinedJournal.has_value());
        torn_rounds += static_cast<int>(report.tornTailDropped);
        const auto& markers = session.project().markers;
        ASSERT_GE(static_cast<std::int64_t>(markers.size()), highest_ack + 1);
        for (std::size_t i = 0; i < markers.size(); ++i)
            ASSERT_EQ(markers[i].id, "m" + std::to_string(i));
        EXPECT_EQ(session.seq(), markers.size());
    }
    RecordProperty("torn_rounds", torn_rounds);
    RecordProperty("commands", static_cast<int>(highest_ack + 1));
}

}  // namespace
}  // namespace velkor::timeline_core
