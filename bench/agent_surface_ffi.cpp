// The cost of the exported call interface itself: the clone-call-free cycle
// of a cheap method, and a command and an unchanged snapshot through it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "velkor/agent_surface/facade/ffi.hpp"
#include "velkor/agent_surface/host/ulid.hpp"

namespace {

namespace fs = std::filesystem;
namespace as = velkor::agent_surface;

// Gives each call a fresh status with code 0 and an empty error buffer, so a nonzero code
// afterwards was set by that call.
VelkorCallStatus zero() {
    return VelkorCallStatus{0, {0, 0, nullptr}};
}

// The view covers the bytes of s without copying them, so s has to stay alive until the call
// returns. The int32_t length limits s to 2^31 - 1 bytes.
VelkorByteBuffer bytes(std::string_view s) {
    auto st = zero();
    return velkor_engine_buffer_from_bytes(
        VelkorByteView{static_cast<int32_t>(s.size()), reinterpret_cast<const uint8_t*>(s.data())},
        &st);
}

void drop(VelkorByteBuffer b) {
    auto st = zero();
    velkor_engine_buffer_free(b, &st);
}

struct Engine {
    fs::path dir = fs::temp_directory_path() / ("velkor-bench-ffi-" + as::new_ulid());
    VelkorEngineHandle h = nullptr;
    Engine() {
        auto st = zero();
        h = velkor_engine_fn_constructor_velkorengine_initialize(
            bytes((dir / "p.vstudio").string()), &st);
    }
    // The handle is freed before its directory is removed. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~Engine() {
        auto st = zero();
        velkor_engine_fn_free_velkorengine(h, &st);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Methods are handed a clone, which the callers here never free themselves, while h stays with
    // Engine for its destructor.
    VelkorEngineHandle clone() {
        auto st = zero();
        return velkor_engine_fn_clone_velkorengine(h, &st);
    }
};

void BM_SeqCall(benchmark::State& state) {
    Engine e;
    for (auto _ : state) {
        auto st = zero();
        benchmark::DoNotOptimize(velkor_engine_fn_method_velkorengine_seq(e.clone(), &st));
    }
}
BENCHMARK(BM_SeqCall);

void BM_CommandCall(benchmark::State& state) {
    Engine e;
    std::uint64_t i = 0;
    for (auto _ : state) {
        auto st = zero();
        // Positions cycle through 64 multiples of 960, from 0 to 60480, and the 65th call seeks to
        // 0 again. Building this string is part of the measured time.
        auto env = "{\"name\":\"transport.seek\",\"params\":{\"positionTicks\":" +
                   std::to_string(960 * (i++ % 64)) + "}}";
        drop(velkor_engine_fn_method_velkorengine_command(e.clone(), bytes(env), &st));
        // The returned buffer has been dropped already; on failure the status carries a second
        // buffer, which is released before the loop ends.
        if (st.code != 0) {
            drop(st.error);
            state.SkipWithError("command refused");
            break;
        }
    }
}
BENCHMARK(BM_CommandCall);

void BM_UnchangedSnapshotCall(benchmark::State& state) {
    Engine e;
    const uint8_t since[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        auto st = zero();
        // The argument buffer is built anew for each call, so its cost counts in the iteration
        // along with the clone.
        auto arg = velkor_engine_buffer_from_bytes(VelkorByteView{9, since}, &st);
        drop(velkor_engine_fn_method_velkorengine_snapshot(e.clone(), arg, &st));
    }
}
BENCHMARK(BM_UnchangedSnapshotCall);

}  // namespace

BENCHMARK_MAIN();
