/*
 * Gives the server tests a real project on disk and a settable clock. TempProject opens the host
 * inside a uniquely named folder, shares it through cell, and removes the folder when it ends.
 */
#pragma once
// A project in a temporary folder behind its host lock, and a clock the test
// moves by hand, for the MCP server's tests.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/mcp.hpp"

namespace velkor::agent_surface::mcp::testing {

class FakeClock final : public MonotonicClock {
  public:
    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(ns_.load()); }
    void advance(std::chrono::nanoseconds d) { ns_ += d.count(); }

  private:
    // Atomic, since server threads may read the time while the test advances it.
    std::atomic<std::int64_t> ns_{1'000'000'000};
};

class TempProject {
  public:
    TempProject() : root_(std::filesystem::temp_directory_path() / ("velkor-mcp-" + new_ulid())) {
        std::filesystem::create_directories(root_ / "data");
        auto host = StudioHost::open_or_create(root_ / "data" / "Song.vstudio", "Song");
        EXPECT_TRUE(host.has_value()) << (host ? "" : host.error().text());
        cell = std::make_shared<HostCell>(std::move(*host));
    }
    ~TempProject() {
        // The host goes before its folder is deleted. This drops one reference only, so a server
        // sharing the cell must be destroyed first; tests declare it after the project.
        cell.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }

    std::uint64_t seq() {
        return cell->with_host([](StudioHost& h) { return h.session.seq(); });
    }
    timeline_core::Actor last_actor() {
        // Needs at least one journal entry, as back() on an empty list is undefined.
        return cell->with_host([](StudioHost& h) { return h.session.entries().back().actor; });
    }

    std::shared_ptr<HostCell> cell;

  private:
    std::filesystem::path root_;
};

}  // namespace velkor::agent_surface::mcp::testing
