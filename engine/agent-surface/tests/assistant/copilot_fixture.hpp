#pragma once
// An open project, an endpoint double and the assistant between them.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "assistant/copilot_internal.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::agent_surface::copilot::testing {

namespace fs = std::filesystem;

class TempDir {
  public:
    // The fresh ULID in the folder name keeps tests that run at the same time out of each other's
    // files.
    TempDir() : root_(fs::temp_directory_path() / ("velkor-copilot-" + new_ulid())) {
        fs::create_directories(root_);
    }
    ~TempDir() {
        // The overload taking an error code reports failure there instead of throwing, which in a
        // destructor would end the test program.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& path() const { return root_; }

  private:
    fs::path root_;
};

// Throws when the project can't be opened, so a fixture built on it fails before its test body
// runs.
inline std::shared_ptr<HostCell> open_cell(const fs::path& package) {
    auto host = StudioHost::open_or_create(package, "Song");
    if (!host) throw std::runtime_error(host.error().text());
    return std::make_shared<HostCell>(std::move(*host));
}

inline ToolDispatch registry_dispatch() {
    return [](StudioHost& h, std::string_view name, const nlohmann::json& args,
              timeline_core::Actor actor) -> JsonResult {
        return agent_surface::dispatch_tool(h, std::move(actor), name, args);
    };
}

// Holds every turn thread's body until opened.
class Gate {
  public:
    void wait() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mu_);
        // Nothing sets this back to false: once opened, the gate lets later turns through without
        // waiting.
        open_ = true;
        cv_.notify_all();
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

// The thread itself starts at once, so a send succeeds; only its body waits. The lambdas hold the
// gate by shared pointer, which keeps it alive as long as a thread may wait on it.
inline ThreadStarter gated_starter(std::shared_ptr<Gate> gate) {
    return [gate, real = default_thread_starter()](std::string name, std::function<void()> body) {
        return real(std::move(name), [gate, body = std::move(body)] {
            gate->wait();
            body();
        });
    };
}

class CopilotFixture : public ::testing::Test {
  protected:
    CopilotFixture() : cell_(open_cell(dir_.path() / "song.vstudio")) {}
    ~CopilotFixture() override {
        // Must come before the reset: a turn still held at the gate could not end, and the reset
        // would wait for it without end.
        gate_->open();
        copilot_.reset();
    }

    Copilot& copilot(CopilotSeams seams = {}) {
        // Built on first use, so seams count only in the first call. A test that needs its own
        // must pass them before start() or turn(), which call this with defaults.
        if (!copilot_)
            copilot_ = std::make_unique<Copilot>(cell_, registry_dispatch(), std::move(seams));
        return *copilot_;
    }
    CopilotConfig config(std::optional<std::string> key = std::nullopt) const {
        return CopilotConfig{endpoint_.base_url(), "model-x", std::move(key), std::nullopt};
    }
    std::uint64_t start(std::string_view text = "hi",
                        std::optional<std::string> key = std::nullopt) {
        auto r = copilot().send(config(std::move(key)), text);
        EXPECT_TRUE(r) << r.error();
        // A refused send is recorded as a failure and yields 0, so the test goes on instead of
        // reading a value that isn't there.
        return r.value_or(0);
    }
    // The poll object once the turn has left "running".
    nlohmann::json finish(std::uint64_t id) {
        EXPECT_TRUE(copilot().wait_turn(
            id, [](std::string_view state, std::size_t) { return state != "running"; }));
        return copilot().poll(id).value_or(nlohmann::json());
    }
    // Blocks until the turn holds at least `n` events.
    void wait_events(std::uint64_t id, std::size_t n) {
        copilot().wait_turn(id, [n](std::string_view, std::size_t events) { return events >= n; });
    }
    // Runs one turn to its end.
    nlohmann::json turn(std::string_view text = "hi",
                        std::optional<std::string> key = std::nullopt) {
        return finish(start(text, std::move(key)));
    }

    // Declared before the cell because the cell's package path is built from it. Members are
    // destroyed in reverse order, so the fixture lets go of the cell before the folder is removed.
    TempDir dir_;
    std::shared_ptr<HostCell> cell_;
    EndpointDouble endpoint_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::unique_ptr<Copilot> copilot_;
};

// The events of one type.
inline std::vector<nlohmann::json> events_of(const nlohmann::json& poll, std::string_view type) {
    std::vector<nlohmann::json> out;
    for (const auto& e : poll["events"])
        if (e["type"] == type) out.push_back(e);
    return out;
}

}  // namespace velkor::agent_surface::copilot::testing
