#pragma once
// The studio host's MIDI controller state: the map registry, learn, the port
// list, the last event and the assistant queue (shared with the input pump),
// the nine "midi." commands, the dispatch of events into the host, and the
// pump's start.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/midi/backend.hpp"
#include "velkor/midi/event.hpp"
#include "velkor/midi/pump.hpp"
#include "velkor/midi/resolve.hpp"
#include "velkor/midi/shared.hpp"

namespace velkor::agent_surface {

class HostCell;

class StudioMidiState final : public MidiState {
  public:
    // Loads the registry of `data_dir` (none: the built-in maps, in memory).
    explicit StudioMidiState(std::optional<std::filesystem::path> data_dir,
                             std::shared_ptr<const midi::MonoClock> clock = midi::steady_clock());
    ~StudioMidiState() override;

    std::expected<nlohmann::json, StudioError> apply(const StudioHost& host, std::string_view name,
                                                     const nlohmann::json& params,
                                                     const PathCaller& caller) override;
    nlohmann::json snapshot_json() const override;
    std::expected<void, StudioError> start_pump(std::weak_ptr<HostCell> cell) override;

    const std::shared_ptr<midi::MidiShared>& shared() const noexcept { return shared_; }
    bool pump_running() const noexcept { return pump_ != nullptr; }
    // The MIDI input library the pump will use (RtMidi unless replaced before
    // the pump starts), and where its diagnostics go.
    std::function<std::shared_ptr<midi::MidiBackend>()> backend_factory;
    std::function<void(std::string_view)> diagnostic;

  private:
    void rescan();

    std::shared_ptr<midi::MidiShared> shared_;
    std::unique_ptr<midi::MidiPump> pump_;
};

// Takes the host lock ("host lock poisoned" when it is) and starts the
// host's pump unless one runs.
std::expected<void, StudioError> start_pump(const std::shared_ptr<HostCell>& cell);

// One event into the host, with the host lock held: notes on instrument
// ports play, record and buffer; everything else fires its binding.
void dispatch_event(StudioHost& host, midi::MidiShared& shared, std::string_view port,
                    const midi::MidiEvent& event);
midi::DispatchCtx midi_dispatch_ctx(const StudioHost& host);

// The first armed track with an instrument, else the first with one.
std::optional<std::string> instrument_track(const timeline_core::Project& project);

// Binding ids from labels: ASCII letters lower-cased, digits kept, any run of
// other characters one "-", no "-" at either end; "binding" when empty.
std::string binding_id_from_label(std::string_view label);

}  // namespace velkor::agent_surface
