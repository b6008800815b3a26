// Real-time safety of everything the render path runs, and the hand-over of
// running effect state to a rebuilt session's units.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects_test_util.hpp"
#include "velkor/render/alloc_guard.hpp"
#include "velkor/render/meters.hpp"
#include "velkor/render/stats.hpp"

using namespace fxtest;
using vr::FxKindId;

namespace {

// Per kind, values that make the effect do audible work.
void write_settings(vr::EngineParams& p, FxKindId kind, std::size_t slot, int variant) {
    // Folds the variant into 0 to 3, so the settings repeat after four variants while the detector
    // and polarity switches follow odd and even: variant 59 gives v = 3 and detector 1. Band 0 of
    // the Eq runs through gains of 6, 3, 0 and -3.
    const float v = static_cast<float>(variant % 4);
    auto set = [&](std::string_view key, float value) {
        vr::set_fx_param_by_key(p, kind, slot, key, value);
    };
    switch (kind) {
        case FxKindId::Eq:
            set("band0Gain", 6 - 3 * v);
            set("band1Freq", 300 + 100 * v);
            set("band2Q", 0.5f + v);
            set("band3Gain", -4 + v);
            break;
        case FxKindId::Compressor:
            set("threshold", -30 + v);
            set("ratio", 6);
            set("knee", 6);
            set("attack", 1 + v);
            set("detector", variant % 2);
            break;
        case FxKindId::Gate:
            set("threshold", -30 + v);
            set("hold", 5);
            set("range", -40);
            set("detector", variant % 2);
            break;
        case FxKindId::Delay:
            set("time", 20 + 5 * v);
            set("feedback", 0.7f);
            set("tone", 0.3f);
            set("mix", 0.5f);
            break;
        case FxKindId::Reverb:
            set("size", 0.9f);
            set("damping", 0.2f + 0.1f * v);
            set("mix", 0.6f);
            break;
        case FxKindId::Saturator:
            set("drive", 12 + v);
            set("gain", -3);
            break;
        case FxKindId::Chorus:
            set("rate", 1 + v);
            set("depth", 4);
            set("spread", 0.3f);
            break;
        case FxKindId::Utility:
            set("width", 1.5f - 0.25f * v);
            set("pan", -0.3f);
            set("polarity", variant % 2);
            break;
        case FxKindId::Limiter:
            set("ceiling", -3 - v);
            set("release", 20);
            break;
    }
}

// Frames per block. Both the render loop and the hand-over test reload their targets once per this
// many frames.
constexpr std::size_t kFrames = 64;

}  // namespace

TEST(EffectsRealtime, ThousandsOfBlocksThroughEveryEffectAllocateNothing) {
    // Everything is built off the audio thread.
    auto params = vr::EngineParams::create(4);
    // Two units of the same kind at each index: chain runs, spare waits for a hand-over. Both
    // exist before the loop, so nothing has to be constructed on the audio thread.
    std::vector<std::unique_ptr<vr::FxUnit>> chain, spare;
    for (std::size_t k = 0; k < vr::kFxKinds; ++k) {
        // k is effect kind, place in the chain and parameter slot at once, so the cells of unit k
        // start at k * kFxCellsPerSlot.
        chain.push_back(std::make_unique<vr::FxUnit>(static_cast<FxKindId>(k), kSr, kDeclick));
        spare.push_back(std::make_unique<vr::FxUnit>(static_cast<FxKindId>(k), kSr, kDeclick));
        write_settings(*params, static_cast<FxKindId>(k), k, 0);
    }
    vr::EqBank channel_eq(kSr, kDeclick);
    vr::DelayBus delay_return(kSr, params->delay_frames(), kDeclick);
    vr::ReverbBus reverb_return(kSr, kDeclick);
    vr::Limiter master;
    vr::TruePeakDetector out_tp;
    vr::CompDelay comp(300), comp_spare(300);
    vr::MeterBank meters(4);
    vr::EngineStats stats;
    // 6208 frames are 97 whole blocks, so the read position wraps at a block boundary and the 3000
    // blocks pass through the noise almost 31 times.
    const auto input = noise(kFrames * 97, 0.8f);
    double energy = 0.0;
    bool finite = true;

    const auto before = vr::thread_alloc_violations();
    {
        // The scope closes before the final expectations, and the violation count is compared as a
        // difference, so earlier violations on this thread don't matter.
        vr::AudioThreadScope scope;
        std::size_t in_pos = 0;
        for (int block = 0; block < 3000; ++block) {
            // Host-side writes between blocks (lock-free cells, no allocation either).
            if (block % 50 == 0) {
                for (std::size_t k = 0; k < vr::kFxKinds; ++k)
                    write_settings(*params, static_cast<FxKindId>(k), k, block / 50);
                // The bypass of slot 2 lasts 100 blocks at a time, off for 0 to 99 and on for 100
                // to 199, so a running unit sees it change in both directions.
                params->set_fx_bypass(2, (block / 100) % 2 == 1);
                // Evaluated at multiples of 50 only, yet block % 7 still varies: blocks 0, 50 and
                // 100 give 500, 600 and 700 Hz with gains of 0, 6 and 0 dB.
                params->set_track_eq(0, 1, 500.0f + static_cast<float>(block % 7) * 100.0f,
                                     (block / 50) % 2 ? 6.0f : 0.0f, 1.0f);
            }
            for (std::size_t k = 0; k < chain.size(); ++k)
                chain[k]->load_block_targets(*params, k * vr::kFxCellsPerSlot,
                                             params->fx_bypassed(k) ? 1.0f : 0.0f);
            for (std::size_t b = 0; b < vr::kEqBands; ++b) {
                const auto band = params->track_eq(0, b);
                channel_eq.retarget_band(b, kSr, band.freq_hz, band.gain_db, band.q);
            }
            channel_eq.block_maintenance();

            float peak = 0.0f;
            for (std::size_t f = 0; f < kFrames; ++f) {
                Frame2 x = input[in_pos];
                in_pos = (in_pos + 1) % input.size();
                for (std::size_t k = 0; k < chain.size(); ++k) {
                    // Per-frame automation of every per-frame key.
                    const auto table = vr::fx_param_table(chain[k]->kind());
                    for (std::size_t s = 0; s < table.size(); ++s) {
                        if (table[s].coefficient) continue;
                        // t climbs from 0 to just under 1 over 4800 frames, or 75 blocks, then
                        // starts again. The value sweeps the middle half of the range: for 0 to
                        // 100 it rises from 25 to almost 75 and jumps back.
                        const float t =
                            static_cast<float>((block * 64 + static_cast<int>(f)) % 4800) / 4800.0f;
                        chain[k]->set_frame_param(
                            s, table[s].min + (table[s].max - table[s].min) * (0.25f + 0.5f * t));
                    }
                    x = chain[k]->run_frame(x, x);
                }
                x = channel_eq.process_frame(x);
                // Both returns read x before either is mixed in, so neither bus feeds the other.
                const Frame2 wet_r =
                    reverb_return.process_frame(x, params->reverb_damping(), params->reverb_size());
                const Frame2 wet_d = delay_return.process_frame(
                    x, params->delay_frames(), params->delay_feedback(), params->delay_tone());
                x = {x[0] + 0.3f * wet_r[0] + 0.3f * wet_d[0],
                     x[1] + 0.3f * wet_r[1] + 0.3f * wet_d[1]};
                x = comp.process(x);
                x = master.process_frame(x, 0.891f, 0.999f);
                peak = std::max(peak, out_tp.process_frame(x));
                finite = finite && std::isfinite(x[0]) && std::isfinite(x[1]);
                // The left channel is enough to show that sound came through; a silent chain would
                // also stay finite and allocate nothing.
                energy += static_cast<double>(x[0]) * x[0];
            }
            meters.raise_master_peaks(peak, peak);
            // The floor of 1e-6 caps the reported reduction at 120 dB, where a gain of 0 would
            // give infinity. The minimum is reset right after, so the next block reports its own.
            meters.raise_gain_reduction_db(-20.0f * std::log10(std::max(master.min_gain(), 1e-6f)));
            master.reset_min_gain();
            for (auto& u : chain)
                meters.raise_track_peaks(0, u->take_block_meter(), 0.0f);
            stats.record_render(1000 + static_cast<std::uint64_t>(block), kFrames, kSr);

            if (block % 500 == 499) {
                for (auto& u : chain)
                    u->reset();
            }
            if (block % 700 == 350) {  // a rebuilt session takes over the running state
                // The state goes into the spare first and the pointers swap after, so position k
                // carries on with the running state. The unit left behind is the spare for the
                // next hand-over, which goes the other way between the same two objects. This
                // happens at blocks 350, 1050, 1750 and 2450.
                for (std::size_t k = 0; k < chain.size(); ++k) {
                    ASSERT_TRUE(spare[k]->take_state_from(*chain[k]));
                    std::swap(chain[k], spare[k]);  // pointer moves only
                }
                ASSERT_TRUE(comp_spare.take_state_from(comp));
                std::swap(comp, comp_spare);
            }
        }
    }
    EXPECT_EQ(vr::thread_alloc_violations() - before, 0u);
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1.0);
    EXPECT_EQ(stats.snapshot().callbacks, 3000u);
}

// Feeds two equal units the same burst, moves the state of one into a new unit, then compares that
// unit with the one left running, frame by frame and with exact equality.
TEST(EffectsHandOver, TailContinuesAcrossTheHandOver) {
    for (std::size_t k = 0; k < vr::kFxKinds; ++k) {
        const auto kind = static_cast<FxKindId>(k);
        auto params = params_for(kind, {});
        write_settings(*params, kind, 0, 1);
        vr::FxUnit reference(kind, kSr, kDeclick), old_unit(kind, kSr, kDeclick);
        // 4000 frames are 62 and a half blocks, so the hand-over comes in the middle of one. The
        // tail loop counts from 0 again and reloads both units together, which keeps their load
        // points equal.
        const auto burst = noise(4000, 0.8f, 11);
        for (std::size_t n = 0; n < burst.size(); ++n) {
            if (n % kFrames == 0) {
                reference.load_block_targets(*params, 0, 0.0f);
                old_unit.load_block_targets(*params, 0, 0.0f);
            }
            reference.run_frame(burst[n], burst[n]);
            old_unit.run_frame(burst[n], burst[n]);
        }
        // The rebuilt session's unit, built off the audio thread; the hand-over
        // itself runs inside the audio-thread scope.
        vr::FxUnit fresh(kind, kSr, kDeclick);
        const auto before = vr::thread_alloc_violations();
        {
            vr::AudioThreadScope scope;
            ASSERT_TRUE(fresh.take_state_from(old_unit)) << vr::fx_kind_name(kind);
        }
        EXPECT_EQ(vr::thread_alloc_violations() - before, 0u) << vr::fx_kind_name(kind);

        // The new unit sounds exactly like the one that never stopped.
        bool tail_heard = false;
        for (std::size_t n = 0; n < 20000; ++n) {
            if (n % kFrames == 0) {
                reference.load_block_targets(*params, 0, 0.0f);
                fresh.load_block_targets(*params, 0, 0.0f);
            }
            const Frame2 in{0, 0};  // only the carried-over state can sound
            const Frame2 a = reference.run_frame(in, in);
            const Frame2 b = fresh.run_frame(in, in);
            ASSERT_EQ(a, b) << vr::fx_kind_name(kind) << " frame " << n;
            if (a[0] != 0.0f || a[1] != 0.0f) tail_heard = true;
        }
        // The kinds expected to sound on after the input stops. The check is an equality, so the
        // other kinds must return exact zeros throughout, and a new kind has to be sorted into
        // this list or left out on purpose.
        const bool has_tail = kind == FxKindId::Delay || kind == FxKindId::Reverb ||
                              kind == FxKindId::Chorus || kind == FxKindId::Eq ||
                              kind == FxKindId::Limiter;
        EXPECT_EQ(tail_heard, has_tail) << vr::fx_kind_name(kind);
    }
}

TEST(EffectsHandOver, OldUnitKeepsTheFreshStateAndMismatchesAreRefused) {
    auto delay = settled_unit(FxKindId::Delay, {{"time", 10}, {"feedback", 0.8f}, {"mix", 1}});
    run(delay, noise(1000));
    vr::FxUnit fresh(FxKindId::Delay, kSr, kDeclick);
    ASSERT_TRUE(fresh.take_state_from(delay));
    // With a feedback of 0.8 and a mix of 1 the old unit would echo the noise here if it still
    // held it.
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(delay.process_frame({0, 0}, {0, 0}), (Frame2{0, 0}));  // silent lines

    // Each of these differs from fresh in one thing: kind, sample rate or declick length. The
    // fourth refusal below is a unit taking from itself.
    vr::FxUnit reverb(FxKindId::Reverb, kSr, kDeclick);
    vr::FxUnit other_rate(FxKindId::Delay, 44100, kDeclick);
    vr::FxUnit other_declick(FxKindId::Delay, kSr, 120);
    EXPECT_FALSE(reverb.take_state_from(fresh));
    EXPECT_FALSE(other_rate.take_state_from(fresh));
    EXPECT_FALSE(other_declick.take_state_from(fresh));
    EXPECT_FALSE(fresh.take_state_from(fresh));
    // The refused calls left the running state where it was.
    bool rings = false;
    for (int n = 0; n < 2000; ++n)
        rings = rings || fresh.process_frame({0, 0}, {0, 0})[0] != 0.0f;
    EXPECT_TRUE(rings);

    // The lengths must agree: 10 and 20 are refused, while the two delays of 300 in the realtime
    // test hand over.
    vr::CompDelay a(10), b(20);
    EXPECT_FALSE(a.take_state_from(b));
}
