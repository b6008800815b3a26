// MIDI events into the studio host, and the start of the input pump. The
// pump thread holds the host lock around each batch; inside, the registry's
// read lock and then the instruction queue are taken one at a time, and the
// registry lock is let go before any host operation runs.
#include <cstdio>

#include <fmt/format.h>

#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/midi/midi.hpp"

namespace velkor::agent_surface {

using nlohmann::json;
namespace tc = velkor::timeline_core;

namespace {

tc::Actor midi_actor() {
    return tc::Actor{tc::ActorKind::User, "midi"};
}

void say(std::string_view line) {
    std::fputs(fmt::format("{}\n", line).c_str(), stderr);
}

bool is_note(const midi::MidiEvent& e) {
    return e.kind == midi::ControlType::NoteOn || e.kind == midi::ControlType::NoteOff;
}

// A note on an instrument port: held pitches, the instrument track, the
// recording's MIDI take and the preview.
void play_note(StudioHost& host, const midi::MidiEvent& e) {
    const std::uint8_t pitch = e.number;
    const bool on = e.kind == midi::ControlType::NoteOn;
    if (on) {
        host.held_pitches.insert(pitch);
    } else {
        host.held_pitches.erase(pitch);
        host.suppressed_pitches.erase(pitch);
    }
    std::optional<std::string> track = instrument_track(host.session.project());
    if (!track) {
        if (!on) return;
        auto created = host.record->instrument_target_for_note(host);
        if (!created) {
            say(fmt::format("midi: could not create an instrument track to play: {}",
                            created.error().text()));
            return;
        }
        // Empty while the instrument that was made for playing stays undone.
        if (created->empty()) return;
        track = std::move(*created);
    }
    const auto velocity = static_cast<std::uint8_t>(e.value);
    host.record->midi_record_event(host, pitch, on ? velocity : 0, on);
    const json args{{"gate", on ? "on" : "off"},
                    {"pitch", pitch},
                    {"trackId", *track},
                    {"velocity", velocity == 0 ? 100 : velocity}};
    if (auto played = host.record->preview_note(host, args); !played)
        say(fmt::format("midi: note {} -> instrument failed: {}", pitch, played.error().text()));
}

// The pump's road into the host: one batch under one hold of the host lock,
// the host reached through a weak reference so the pump never keeps it alive.
class CellPumpHost final : public midi::PumpHost {
  public:
    CellPumpHost(std::weak_ptr<HostCell> cell, std::shared_ptr<midi::MidiShared> shared)
        : cell_(std::move(cell)), shared_(std::move(shared)) {}

    Batch dispatch(const std::vector<midi::PortEvent>& events) override {
        std::shared_ptr<HostCell> cell = cell_.lock();
        if (!cell) return Batch::Gone;
        Batch outcome = Batch::Ran;
        try {
            cell->with_host([&](StudioHost& host) {
                if (cell->poisoned()) {
                    outcome = Batch::Poisoned;
                    return;
                }
                for (const auto& [port, event] : events)
                    dispatch_event(host, *shared_, port, event);
            });
        } catch (const std::exception& e) {
            // The host lock is poisoned by the unwinding; the pump goes on.
            say(fmt::format("midi: dispatch failed: {}", e.what()));
        }
        // Dropping `cell` here may end the host on this thread; its pump then
        // lets this thread go and it ends at its next pass.
        return outcome;
    }

  private:
    std::weak_ptr<HostCell> cell_;
    std::shared_ptr<midi::MidiShared> shared_;
};

}  // namespace

std::optional<std::string> instrument_track(const tc::Project& project) {
    for (const auto& t : project.tracks)
        if (t.armed && !t.devices.empty()) return t.id;
    for (const auto& t : project.tracks)
        if (!t.devices.empty()) return t.id;
    return std::nullopt;
}

midi::DispatchCtx midi_dispatch_ctx(const StudioHost& host) {
    midi::DispatchCtx ctx;
    for (const auto& t : host.session.project().tracks) {
        ctx.track_ids.push_back(t.id);
        ctx.track_gains.push_back(t.gain.as_f64());
        if (t.armed && !ctx.armed_track) ctx.armed_track = t.id;
    }
    ctx.playing = host.live_running() ? host.live->playing() : host.playing;
    ctx.recording = host.record->recording();
    ctx.metronome = host.metronome;
    return ctx;
}

void dispatch_event(StudioHost& host, midi::MidiShared& shared, std::string_view port,
                    const midi::MidiEvent& event) {
    std::vector<midi::Binding> bindings;
    midi::PortRole role = midi::PortRole::Instrument;
    {
        auto reg = shared.registry.read();
        if (reg.poisoned()) return;
        if (const midi::LoadedMap* m = reg->resolve(port)) bindings = m->map.bindings;
        role = reg->role_of(port);
    }
    if (role == midi::PortRole::Instrument && is_note(event)) {
        play_note(host, event);
        return;
    }
    if (bindings.empty()) return;
    const midi::DispatchCtx ctx = midi_dispatch_ctx(host);
    for (auto& prepared : midi::resolve(event, ctx, bindings)) {
        if (auto* i = std::get_if<midi::PreparedInstruction>(&prepared)) {
            midi::queue_instruction(shared, port, *i);
            continue;
        }
        auto& cmd = std::get<midi::PreparedCommand>(prepared);
        if (cmd.name == "undo") {
            (void)host.undo(midi_actor());
        } else if (cmd.name == "redo") {
            (void)host.redo(midi_actor());
        } else if (auto r = host.submit(midi_actor(), cmd.name, cmd.params); !r) {
            say(fmt::format("midi: command {} failed: {}", cmd.name, r.error().text()));
        }
    }
}

std::expected<void, StudioError> StudioMidiState::start_pump(std::weak_ptr<HostCell> cell) {
    if (pump_) return {};
    auto config = midi::default_pump_config(
        backend_factory(), std::make_shared<CellPumpHost>(std::move(cell), shared_));
    if (diagnostic) config.diagnostic = diagnostic;
    auto pump = midi::MidiPump::spawn(shared_, std::move(config));
    if (!pump) return std::unexpected(StudioError::io(pump.error()));
    pump_ = std::move(*pump);
    return {};
}

std::expected<void, StudioError> start_pump(const std::shared_ptr<HostCell>& cell) {
    return cell->with_host([&](StudioHost& host) -> std::expected<void, StudioError> {
        if (cell->poisoned())
            return std::unexpected(StudioError::invalid_argument("host lock poisoned"));
        return host.midi->start_pump(cell);
    });
}

}  // namespace velkor::agent_surface
