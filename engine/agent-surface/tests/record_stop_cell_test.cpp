// record.stop through the host cell, and through the agent tools that reach
// the host under the cell's lock (the engine object's tool method, the
// assistant, MCP), each preparing the audio with the host lock released:
// what lands (take, clip, asset files, journal, answer) is what the stop
// under the lock lands, and callers are served while the audio is prepared.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "deliver_fixture.hpp"
#include "record_fixture.hpp"
#include "velkor/agent_surface/copilot.hpp"
#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/snapshot.hpp"
#include "velkor/agent_surface/mcp.hpp"
#include "velkor/agent_surface/record/record_state.hpp"
#include "velkor/media/hash.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::scripted_input;
using testing::TempDir;

std::vector<float> stop_cell_tone(std::size_t frames, std::size_t channels, float base) {
    std::vector<float> out;
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            out.push_back(base * float(c + 1) + float(i % 89) * 1e-4f);
    return out;
}

// Ids minted from fresh ULIDs differ from run to run: each distinct one is
// replaced by its order of first appearance, so two runs compare equal
// exactly when they have the same shape.
class IdNames {
  public:
    json normalise(const json& j) {
        if (j.is_string()) return name(j.get<std::string>());
        if (j.is_array()) {
            json out = json::array();
            for (const auto& v : j)
                out.push_back(normalise(v));
            return out;
        }
        if (j.is_object()) {
            json out = json::object();
            for (auto it = j.begin(); it != j.end(); ++it)
                out[it.key()] = normalise(it.value());
            return out;
        }
        return j;
    }

  private:
    static bool ulid_tail(std::string_view s) {
        if (s.size() < 26) return false;
        const std::string_view tail = s.substr(s.size() - 26);
        return std::all_of(tail.begin(), tail.end(),
                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
    }
    json name(const std::string& s) {
        if (!ulid_tail(s)) return s;
        auto [it, fresh] = seen_.emplace(s, seen_.size());
        return "id#" + std::to_string(it->second);
    }
    std::map<std::string, std::size_t> seen_;
};

// The roads a record.stop is sent down, each with the actor that uses it.
enum class StopVia {
    Locked,  // StudioHost::submit with the lock held throughout: the reference
    Cell,    // HostCell::submit
    Engine,  // the engine object's tool method
    Tool,    // the "studio_record_stop" tool inside the cell's lock, as the
             // assistant dispatches it
    Mcp,     // the MCP server's tools/call
};

struct StopRoad {
    const char* name;
    StopVia via;
    timeline_core::Actor actor;
};

std::vector<StopRoad> stop_roads() {
    return {{"cell", StopVia::Cell, app_actor()},
            {"engine tool", StopVia::Engine, copilot_actor()},
            {"assistant tool", StopVia::Tool, copilot::vantorel_actor()},
            {"mcp", StopVia::Mcp, {timeline_core::ActorKind::Agent, "mcp"}}};
}

// A package-backed host recording from `audio`: the engine object's own
// for its road, else a cell of its own.
struct StopHost {
    std::unique_ptr<VelkorEngine> engine;
    std::shared_ptr<HostCell> cell;
};

StopHost open_stop_host(const fs::path& pkg, const std::shared_ptr<render::ScriptedHost>& audio,
                        const StopRoad& road) {
    StopHost out;
    fs::create_directories(pkg.parent_path());
    if (road.via == StopVia::Engine) {
        EngineServices services = default_engine_services();
        services.record_devices = RecordDevices{audio};
        auto engine = VelkorEngine::initialize(pkg.string(), std::move(services));
        EXPECT_TRUE(engine.has_value()) << (engine ? "" : engine.error().text());
        if (!engine) return out;
        out.engine = std::move(*engine);
        out.cell = out.engine->host_cell();
        return out;
    }
    auto made = StudioHost::create_at(pkg, "Rec");
    EXPECT_TRUE(made.has_value());
    if (!made) return out;
    made->record = std::make_unique<RecordState>(RecordDevices{audio});
    out.cell = std::make_shared<HostCell>(std::move(*made));
    return out;
}

std::expected<json, StudioError> stop_through(const StopHost& stop_host, const StopRoad& road) {
    const std::shared_ptr<HostCell>& cell = stop_host.cell;
    switch (road.via) {
        case StopVia::Locked:
            return cell->with_host([&](StudioHost& host) {
                return host.submit(road.actor, "record.stop", json::object());
            });
        case StopVia::Cell:
            return cell->submit(road.actor, "record.stop", json::object());
        case StopVia::Engine: {
            auto text = stop_host.engine->tool("studio_record_stop", "{}");
            if (!text) return std::unexpected(StudioError::audio(text.error().text()));
            return json::parse(*text);
        }
        case StopVia::Tool:
            return cell->with_host([&](StudioHost& host) {
                return dispatch_tool(host, road.actor, "studio_record_stop", json::object());
            });
        case StopVia::Mcp:
            return mcp::McpServer(cell, unsupported_tool_backends())
                .run_tool("studio_record_stop", json::object());
    }
    return std::unexpected(StudioError::invalid_argument("no such road"));
}

// One stop scenario: how the tracks are set up and what is played.
struct StopCase {
    const char* name;
    std::uint32_t device_rate;
    std::vector<std::pair<std::string, std::uint32_t>> tracks;  // id, input channel
    json start_params;
    bool rotate_first;  // a pass queued by record.rotate before the stop
    bool txn_open;      // a transaction open across the stop
    bool play;          // false: nothing captured
};

// Everything a stop leaves behind, with ids named by order.
struct Landed {
    json answer;
    json journal;
    json project;
    std::map<std::string, std::string> audio_files;  // name -> BLAKE3 of the bytes
    bool operator==(const Landed&) const = default;
};

// A package-backed host with scripted input; the stop goes down one road.
class StopRig {
  public:
    explicit StopRig(std::uint32_t device_rate) : audio_(scripted_input(4, device_rate)) {
        ::setenv("TMPDIR", dir_.path.c_str(), 1);
    }
    ~StopRig() { ::unsetenv("TMPDIR"); }

    Landed run(const StopCase& c, const StopRoad& road) {
        // One folder a run, the package named alike: the project takes its
        // name from it.
        const StopHost stop_host =
            open_stop_host(dir_.path / std::to_string(runs_++) / "Rec.vstudio", audio_, road);
        const std::shared_ptr<HostCell>& cell = stop_host.cell;
        const fs::path pkg = cell->with_host([](StudioHost& h) { return *h.package_dir; });
        const auto ok = [&](std::string_view name, const json& params = json::object()) {
            auto r = cell->submit(app_actor(), name, params);
            EXPECT_TRUE(r.has_value())
                << c.name << " " << name << ": " << (r ? "" : r.error().text());
            return r ? *r : json();
        };
        for (const auto& [id, channel] : c.tracks) {
            ok("track.add", {{"trackId", id}, {"name", id}});
            ok("track.arm", {{"trackId", id}, {"armed", true}});
            if (channel != 0) ok("track.setInputChannel", {{"trackId", id}, {"channel", channel}});
        }
        const std::uint64_t before =
            cell->with_host([](StudioHost& h) { return h.session.entries().size(); });
        ok("record.start", c.start_params);
        if (c.play) audio_->run_input(stop_cell_tone(9000, 4, 0.05f).data(), 9000);
        if (c.rotate_first) {
            ok("record.rotate");
            if (c.play) audio_->run_input(stop_cell_tone(5000, 4, 0.07f).data(), 5000);
        }
        if (c.txn_open) ok("txn.begin", {{"txnId", "held"}, {"reason", "test"}});
        Landed out;
        IdNames ids;
        auto stopped = stop_through(stop_host, road);
        EXPECT_TRUE(stopped.has_value())
            << c.name << " " << road.name << ": " << (stopped ? "" : stopped.error().text());
        out.answer = ids.normalise(stopped.value_or(json()));
        if (c.txn_open) ok("txn.commit", {{"txnId", "held"}});
        cell->with_host([&](StudioHost& host) {
            host.record->reap_record_landings(host, true);
            const auto& entries = host.session.entries();
            json journal = json::array();
            for (std::size_t i = before; i < entries.size(); ++i) {
                journal.push_back({{"name", entries[i].name},
                                   {"actor", entries[i].actor.name},
                                   {"params", entries[i].params}});
            }
            out.journal = ids.normalise(journal);
            out.project = ids.normalise(snapshot_project_json(host.session, host.asset_cache));
        });
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(pkg / "audio", ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()};
            out.audio_files[e.path().filename().string()] = media::hash_bytes(bytes);
        }
        return out;
    }

  private:
    TempDir dir_;
    std::shared_ptr<render::ScriptedHost> audio_;
    int runs_ = 0;
};

TEST(RecordStopCell, LandsWhatTheStopUnderTheLockLands) {
    const std::vector<StopCase> cases = {
        {"one target",
         48000,
         {{"a1", 1}},
         {{"trackId", "a1"}, {"startTicks", 1919}},
         false,
         false,
         true},
        {"two targets, named first",
         48000,
         {{"a1", 0}, {"a2", 2}},
         {{"trackId", "a2"}},
         false,
         false,
         true},
        {"resampled from 44100", 44100, {{"a1", 0}}, {{"trackId", "a1"}}, false, false, true},
        {"punch out",
         48000,
         {{"a1", 0}},
         {{"trackId", "a1"}, {"startTicks", 960}, {"punchOutTicks", 2880}},
         false,
         false,
         true},
        {"after a rotation", 48000, {{"a1", 0}}, {{"trackId", "a1"}}, true, false, true},
        {"transaction open", 48000, {{"a1", 0}, {"a2", 1}}, {{"trackId", "a1"}}, true, true, true},
        {"nothing captured", 48000, {{"a1", 0}}, {{"trackId", "a1"}}, false, false, false},
    };
    for (const auto& road : stop_roads()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{}, through {}", c.name, road.name));
            StopRig rig(c.device_rate);
            const Landed locked = rig.run(c, {"the lock", StopVia::Locked, road.actor});
            const Landed landed = rig.run(c, road);
            EXPECT_EQ(landed.answer, locked.answer);
            EXPECT_EQ(landed.journal, locked.journal);
            EXPECT_EQ(landed.project, locked.project);
            EXPECT_EQ(landed.audio_files, locked.audio_files);
            if (c.play) {
                EXPECT_FALSE(landed.audio_files.empty());
                EXPECT_NE(locked.journal.dump().find("gen.landed"), std::string::npos);
            }
        }
    }
}

TEST(RecordStopCell, CallersAreServedWhileTheAudioIsPrepared) {
    for (const auto& road : stop_roads()) {
        SCOPED_TRACE(road.name);
        TempDir dir;
        auto audio = scripted_input(4, 48000);
        const StopHost stop_host = open_stop_host(dir.path / "Rec.vstudio", audio, road);
        ASSERT_TRUE(stop_host.cell);
        const std::shared_ptr<HostCell>& cell = stop_host.cell;
        // The rotated pass's worker waits for the test: the stop's unlocked half
        // waits for that pass, so the stop is held there until it is let go.
        std::mutex mu;
        std::condition_variable cv;
        bool go = false;
        cell->with_host([&](StudioHost& host) {
            host.record->before_landing_work = [&](std::uint64_t) {
                std::unique_lock lock(mu);
                cv.wait(lock, [&] { return go; });
            };
        });
        const auto let_go = [&] {
            {
                std::lock_guard lock(mu);
                go = true;
            }
            cv.notify_all();
        };
        const auto ok = [&](std::string_view name, const json& params = json::object()) {
            auto r = cell->submit(app_actor(), name, params);
            EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().text());
            return r ? *r : json();
        };
        ok("track.add", {{"trackId", "a1"}, {"name", "a1"}});
        ok("track.arm", {{"trackId", "a1"}, {"armed", true}});
        ok("record.start", {{"trackId", "a1"}});
        audio->run_input(stop_cell_tone(4800, 4, 0.1f).data(), 4800);
        ok("record.rotate");
        audio->run_input(stop_cell_tone(2400, 4, 0.2f).data(), 2400);

        std::expected<json, StudioError> stopped = std::unexpected(StudioError::audio("not run"));
        std::thread stopper([&] { stopped = stop_through(stop_host, road); });
        // Wait for the stop to have taken the recording out, then read the host
        // while it is still preparing: a lock held through the preparation
        // would never let this through before the worker is let go. The limit
        // only keeps that fault from hanging the test; a sound stop gets here
        // as soon as its first half ran.
        bool served = false;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!served && std::chrono::steady_clock::now() < give_up) {
            cell->try_with_host([&](StudioHost& host) {
                if (host.record->recording()) return;
                served = true;
                EXPECT_TRUE(host.session.project().takes.empty());
                EXPECT_FALSE(snapshot_text(host, std::nullopt).empty());
            });
            if (!served) std::this_thread::yield();
        }
        let_go();
        stopper.join();
        EXPECT_TRUE(served) << "the host lock was held while the stop prepared its audio";
        ASSERT_TRUE(stopped.has_value()) << stopped.error().text();
        EXPECT_EQ((*stopped)["landed"], true);
        cell->with_host([&](StudioHost& host) {
            // The rotated pass landed before the final one.
            const auto& takes = host.session.project().takes;
            ASSERT_EQ(takes.size(), 2u);
            EXPECT_EQ(host.asset_cache.at(takes[0].asset_hashes.at("mix"))->frames.size(), 4800u);
            EXPECT_EQ(host.asset_cache.at(takes[1].asset_hashes.at("mix"))->frames.size(), 2400u);
            EXPECT_EQ(takes[1].take_id, (*stopped)["takeId"].get<std::string>());
        });
    }
}

// A project switch while the stop prepared its audio: the take is not placed
// in the project opened meanwhile.
TEST(RecordStopCell, AStopPreparedForAProjectLeftMeanwhileDoesNotLandInTheNext) {
    TempDir dir;
    auto audio = scripted_input(4, 48000);
    auto made = StudioHost::create_at(dir.path / "One.vstudio", "One");
    ASSERT_TRUE(made.has_value());
    made->record = std::make_unique<RecordState>(RecordDevices{audio});
    StudioHost host = std::move(*made);
    ASSERT_TRUE(host.submit(app_actor(), "track.add", {{"trackId", "a1"}, {"name", "a1"}}));
    ASSERT_TRUE(host.submit(app_actor(), "track.arm", {{"trackId", "a1"}, {"armed", true}}));
    ASSERT_TRUE(host.submit(app_actor(), "record.start", {{"trackId", "a1"}}));
    audio->run_input(stop_cell_tone(4800, 4, 0.1f).data(), 4800);
    AudioStop stop = host.record->take_audio_stop(host);
    prepare_audio_stop(stop);
    auto next = StudioHost::create_at(dir.path / "Two.vstudio", "Two");
    ASSERT_TRUE(next.has_value());
    host.replace_with(std::move(*next));
    ASSERT_TRUE(host.submit(app_actor(), "track.add", {{"trackId", "a1"}, {"name", "a1"}}));
    const auto seq = host.session.seq();
    auto landed = host.record->land_audio_stop(host, std::move(stop));
    ASSERT_FALSE(landed.has_value());
    EXPECT_NE(landed.error().text().find("changed while the recording was being stored"),
              std::string::npos);
    EXPECT_EQ(host.session.seq(), seq);
    EXPECT_TRUE(host.session.project().takes.empty());
}

}  // namespace
}  // namespace velkor::agent_surface
