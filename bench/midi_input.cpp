// The MIDI input hot paths: the work of the library's callback per message
// (decode, repeat filter, send), and the registry's choice of map for a port
// with 50 user maps loaded, which runs for every control change.
#include <benchmark/benchmark.h>

#include <string>

#include "velkor/midi/pump.hpp"
#include "velkor/midi/registry.hpp"

namespace vm = velkor::midi;

static void BM_CallbackPerMessage(benchmark::State& state) {
    vm::RepeatFilter filter;
    vm::EventChannel events;
    vm::ManualClock clock;
    const std::string port = "USB MIDI Interface";
    std::uint8_t value = 0;
    for (auto _ : state) {
        const std::uint8_t bytes[3] = {0xB0, 0x07, static_cast<std::uint8_t>(value++ & 0x7F)};
        vm::on_midi_message(bytes, port, filter, events, clock);
        clock.advance(std::chrono::milliseconds(1));
        benchmark::DoNotOptimize(events.try_recv());
    }
}
BENCHMARK(BM_CallbackPerMessage);

static void BM_ResolveWith50Maps(benchmark::State& state) {
    vm::MapRegistry reg = vm::MapRegistry::bundled();
    for (int i = 0; i < 50; ++i) {
        vm::MidiMap m;
        m.name = "Controller " + std::to_string(i);
        m.device.name_patterns = {"controller model " + std::to_string(i), "generic pad"};
        const std::string key = "user-" + std::to_string(i);
        reg.maps[key] = vm::LoadedMap{key, m, "user", std::nullopt};
    }
    reg.port_roles["Controller Model 49 Port 1"] = vm::PortRole::Control;
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.resolve("Controller Model 49 Port 1"));
}
BENCHMARK(BM_ResolveWith50Maps);

BENCHMARK_MAIN();
