/*
 * Both fakes write short text entries to a Log shared through a pointer, so a test that gives the
 * same Log to each can read the order of calls across the live link and MIDI. Neither does any
 * real work: they answer with fixed values or with what the test stored in them. FakeLive also
 * keeps the transport messages and the last metronome settings for closer checks.
 */
#pragma once
// Recording stand-ins for the host's seams: each logs what the host asked of it.
#include <memory>
#include <string>
#include <vector>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface::testing {

using Log = std::vector<std::string>;

class FakeLive final : public LiveLink {
  public:
    explicit FakeLive(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    bool running() const noexcept override { return true; }
    // The call is logged even when refusal is set, and refusal stays in force for later pushes
    // until the test clears it.
    std::optional<std::string> push(const StudioHost&) override {
        log_->push_back("push");
        return refusal;
    }
    void transport(const LiveTransportMsg& msg) override {
        // The op is logged as its enum number, so renumbering the enum changes the logged text.
        log_->push_back("live:" + std::to_string(static_cast<int>(msg.op)));
        sent.push_back(msg);
    }
    void set_metronome(const MetronomeSettings& s) override {
        log_->push_back("metronome");
        metronome = s;
    }
    bool playing() const noexcept override { return false; }
    std::uint64_t position_frame() const noexcept override { return 0; }

    std::optional<std::string> refusal;
    std::vector<LiveTransportMsg> sent;
    std::optional<MetronomeSettings> metronome;

  private:
    std::shared_ptr<Log> log_;
};

class FakeMidi final : public MidiState {
  public:
    explicit FakeMidi(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    std::expected<nlohmann::json, StudioError> apply(const StudioHost&, std::string_view name,
                                                     const nlohmann::json&,
                                                     const PathCaller&) override {
        log_->push_back("midi:" + std::string(name));
        return nlohmann::json{{"midiAction", name}};
    }
    nlohmann::json snapshot_json() const override { return nlohmann::json::object(); }
    std::expected<void, StudioError> start_pump(std::weak_ptr<HostCell>) override { return {}; }

  private:
    std::shared_ptr<Log> log_;
};

}  // namespace velkor::agent_surface::testing
