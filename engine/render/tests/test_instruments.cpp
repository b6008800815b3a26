/*
 * Compares the sound generators, note handling and timing of the instruments with values worked
 * out by hand. Notes enter through note_on, which picks a voice in a pool, and sound comes out one
 * stereo frame per render_frame call, so a test moves time by counting those calls. Most checks
 * then look into the pool's voices, where the queued note, envelope stage and pitch can be read
 * directly. Cutoff, resonance and gain move toward their targets in steps, so tests that compare
 * exact output first call snap_to with the same parameters they render with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "velkor/render/instruments.hpp"

namespace vr = velkor::render;

namespace {

// Both channels hold one constant value, so away from the buffer's ends the output depends on
// gains alone and not on the playback position.
std::shared_ptr<const vr::AudioBuf> tone(std::size_t frames, float value = 0.5f) {
    return vr::AudioBuf::from_samples(std::vector<vr::Frame2>(frames, {value, value}), "t");
}

// Sets just the envelope. The other slots keep whatever InstrumentParams starts with, so a test
// that needs an exact gain or cutoff must set it itself. Times are in seconds: 0.005 is 240 frames
// at 48000.
vr::InstrumentParams params(float attack = 0.005f, float decay = 0.12f, float sustain = 0.75f,
                            float release = 0.2f) {
    vr::InstrumentParams p;
    p[vr::kAttack] = attack;
    p[vr::kDecay] = decay;
    p[vr::kSustain] = sustain;
    p[vr::kRelease] = release;
    return p;
}

}  // namespace

TEST(Oscillator, PolyBlepAndWaveformValues) {
    struct Case {
        const char* what;
        float got, want;
    };
    // Inside one increment of the wrap the correction is quadratic in t, the distance divided by
    // the increment. For phase 0.05 and increment 0.1, t is 0.5 and 2t - t*t - 1 gives -0.25; at
    // 0.95, t is -0.5 and t*t + 2t + 1 gives 0.25. The square at phase 0 is 1 plus a correction of
    // -1, hence 0. With the increment limited to 0.5, phase 0.3 gives t = 0.6 and a correction of
    // -0.16.
    const Case cases[] = {
        {"blep at wrap", vr::poly_blep(0.0f, 0.1f), -1.0f},
        {"blep mid rise", vr::poly_blep(0.05f, 0.1f), -0.25f},
        {"blep before wrap", vr::poly_blep(0.95f, 0.1f), 0.25f},
        {"blep away from edges", vr::poly_blep(0.5f, 0.1f), 0.0f},
        {"sine quarter", vr::oscillator(0, 0.25f, 0.01f), 1.0f},
        {"saw middle", vr::oscillator(1, 0.5f, 0.01f), 0.0f},
        // Just after the wrap the saw is pulled toward the step's middle.
        {"saw after wrap", vr::oscillator(1, 0.001f, 0.01f), 2 * 0.001f - 1 - (0.2f - 0.01f - 1)},
        {"square high", vr::oscillator(2, 0.25f, 0.01f), 1.0f},
        {"square low", vr::oscillator(2, 0.75f, 0.01f), -1.0f},
        {"square at wrap", vr::oscillator(2, 0.0f, 0.01f), 0.0f},
        {"triangle top", vr::oscillator(3, 0.0f, 0.01f), 1.0f},
        {"triangle bottom", vr::oscillator(3, 0.5f, 0.01f), -1.0f},
        // The corrections use the increment limited to 0.5.
        {"blep clamp", vr::oscillator(1, 0.3f, 0.9f), 2 * 0.3f - 1 - (2 * 0.6f - 0.36f - 1)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
}

TEST(Filter, SteadyStateResponseMatchesTheBilinearLowpass) {
    struct Case {
        float cutoff, resonance, freq;
    };
    const Case cases[] = {{1000, 0.0f, 1000},
                          {1000, 1.0f, 1000},
                          {1000, 0.5f, 100},
                          {500, 0.15f, 5000},
                          {8000, 0.8f, 6000}};
    const std::uint32_t sr = 48000;
    for (const auto& c : cases) {
        vr::SvfCoefs k;
        k.update(c.cutoff, c.resonance, sr);
        vr::SvfState s;
        // Amplitude from the RMS of the settled output (a sampled peak would
        // miss the true peak at high frequencies).
        double sq = 0;
        // The first 48000 frames let the start-up ringing die away, which takes longest at full
        // resonance. The second 48000 are exactly one second, so these whole-number frequencies
        // complete whole cycles and the mean square has no leftover part of a cycle.
        for (int n = 0; n < 96000; ++n) {
            const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * c.freq * n / sr));
            const float y = s.process(k, x);
            if (n >= 48000) sq += double(y) * y;
        }
        // A sine of amplitude A has a mean square of A*A/2, so doubling before the root gives A.
        const double peak = std::sqrt(2.0 * sq / 48000.0);
        // Damping falls from 2 at resonance 0 to 0.05 at resonance 1. The floor keeps it above
        // zero, where the filter would ring without end.
        const double kk = std::max(2.0 - 1.95 * c.resonance, 0.05);
        // The bilinear transform bends the frequency axis, so the analogue formula has to be fed
        // the ratio of the two tangents and not freq / cutoff.
        const double w =
            std::tan(std::numbers::pi * c.freq / sr) / std::tan(std::numbers::pi * c.cutoff / sr);
        // At the cutoff w is 1 and this reduces to 1 / kk: 0.5 for the first case and 20 for the
        // second. The check below is relative, so both are held to 1 percent.
        const double want = 1.0 / std::sqrt((1 - w * w) * (1 - w * w) + kk * kk * w * w);
        EXPECT_NEAR(peak / want, 1.0, 0.01) << c.cutoff << " " << c.resonance << " " << c.freq;
    }
}

TEST(Filter, CutoffAndResonanceLimits) {
    // At a rate of 40000 the limit is 18000 Hz, so 30000 and 18000 must give identical
    // coefficients. The tangent grows without bound as the cutoff nears half the sample rate,
    // which is why a limit is needed.
    vr::SvfCoefs a, b;
    a.update(30000, 1.0f, 40000);
    b.update(18000, 1.0f, 40000);  // 0.45 x sr
    EXPECT_EQ(a.a1, b.a1);
    const float g = std::tan(std::numbers::pi_v<float> * 18000.0f / 40000.0f);
    EXPECT_FLOAT_EQ(a.a1, 1.0f / (1.0f + g * (g + 0.05f)));

    // The synth clamps its cutoff to 20000 Hz before the filter sees it.
    vr::Synth synth(48000);
    auto p = params();
    p[vr::kCutoff] = 30000;
    // A cutoff step is 83.25 Hz per frame, so the 8000 Hz from 12000 to 20000 take 97 frames and
    // 240 are plenty. The exact comparison also shows that the last step lands on the target
    // without overshooting.
    for (int i = 0; i < 240; ++i)
        synth.render_frame(p);
    EXPECT_EQ(synth.cutoff(), 20000.0f);
}

TEST(Synth, SmoothsCutoffResonanceAndGainByTheirSteps) {
    vr::Synth synth(48000);
    // These are the values before any frame is rendered. The gain is linear here: -6 dB is
    // 10^(-6/20), about 0.5011872.
    EXPECT_EQ(synth.cutoff(), 12000.0f);
    EXPECT_FLOAT_EQ(synth.resonance(), 0.15f);
    EXPECT_FLOAT_EQ(synth.output_gain(), 0.5011872f);
    auto p = params();
    p[vr::kCutoff] = 20;
    p[vr::kResonance] = 1;
    p[vr::kGain] = 0;
    synth.render_frame(p);
    // One step is 1/240 of the full range. For the cutoff that is (20000 - 20) / 240 = 83.25 Hz,
    // and for resonance and linear gain 1/240.
    EXPECT_FLOAT_EQ(synth.cutoff(), 12000.0f - 83.25f);
    EXPECT_FLOAT_EQ(synth.resonance(), 0.15f + 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(synth.output_gain(), 0.5011872f + 1.0f / 240.0f);
    // The slowest of the three is resonance, which needs 204 frames to go from 0.15 to 1, so 240
    // more frames bring all of them to rest.
    for (int i = 0; i < 240; ++i)
        synth.render_frame(p);
    EXPECT_EQ(synth.cutoff(), 20.0f);
    EXPECT_EQ(synth.resonance(), 1.0f);
    EXPECT_EQ(synth.output_gain(), 1.0f);
}

TEST(Synth, NoteParametersTable) {
    struct Case {
        float waveform;
        std::uint8_t code;
    };
    // The value is rounded to the nearest code, with halves going up here (2.5 becomes 3). Results
    // outside 0 to 3, and NaN, fall back to code 0.
    for (auto c : {Case{3.4f, 3}, Case{7, 0}, Case{2.5f, 3}, Case{-0.4f, 0}, Case{-1, 0},
                   Case{1, 1}, Case{std::nanf(""), 0}})
        EXPECT_EQ(vr::waveform_code(c.waveform), c.code) << c.waveform;

    // An attack of 0 is raised to one frame, 100 seconds of decay are cut to 60, a sustain of 1.5
    // is cut to 1, and 0.0001 s of release is 4.8 frames, which becomes 5.
    auto p = params(0.0f, 100.0f, 1.5f, 0.0001f);
    const auto t = vr::env_times(p, 48000);
    EXPECT_EQ(t.attack, 1u);
    EXPECT_EQ(t.decay, 60u * 48000u);
    EXPECT_EQ(t.release, 5u);
    EXPECT_EQ(t.sustain, 1.0f);

    vr::Synth synth(48000);
    // Both notes must end up at 440 Hz: 69 directly, and 57 through a transpose of 12. Their
    // velocities lie outside 0 to 1 on either side to show that both ends are limited.
    synth.note_on(69, 1, params(), 1.3f);
    synth.note_on(
        57, 2,
        [] {
            auto q = params();
            q[vr::kTranspose] = 12;
            return q;
        }(),
        -0.2f);
    const auto& v = synth.pool().voices();
    EXPECT_FLOAT_EQ(v[0].dsp.increment, 440.0f / 48000.0f);
    EXPECT_FLOAT_EQ(v[1].dsp.increment, 440.0f / 48000.0f);
    EXPECT_EQ(v[0].dsp.velocity, 1.0f);
    EXPECT_EQ(v[1].dsp.velocity, 0.0f);
}

TEST(Envelope, StagesFollowTheirCurves) {
    vr::Envelope e;
    // The order is attack, decay and release in frames, then the sustain level.
    e.start({4, 4, 2, 0.5f});
    std::vector<float> got;
    float l;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(e.next(l));
        got.push_back(l);
    }
    // With t stepping by 1/4, the attack at t = 0.25 is 0.25 * 1.75 = 0.4375. The decay is 0.5 +
    // 0.5 * (1 - t)^2, so its second frame is 0.5 + 0.5 * 0.5625 = 0.78125.
    const std::vector<float> want = {0,    0.4375f,  0.75f,  0.9375f,   // attack t(2-t)
                                     1,    0.78125f, 0.625f, 0.53125f,  // decay
                                     0.5f, 0.5f};                       // sustain
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_FLOAT_EQ(got[i], want[i]) << i;
    // The release starts from the current level and falls as (1 - t)^2 over two frames: 0.5, then
    // 0.5 * 0.25 = 0.125.
    e.release();
    ASSERT_TRUE(e.next(l));
    EXPECT_FLOAT_EQ(l, 0.5f);
    ASSERT_TRUE(e.next(l));
    EXPECT_FLOAT_EQ(l, 0.125f);
    EXPECT_FALSE(e.next(l));  // released: the voice frees itself
    vr::Envelope z;
    z.start({1, 1, 1, 0.0f});
    EXPECT_TRUE(z.next(l));
    EXPECT_TRUE(z.next(l));
    EXPECT_FALSE(z.next(l));  // a sustain of 0 ends the voice
}

TEST(VoicePool, StealOrderReleasingThenQuietestThenOldest) {
    enum Kind { kReleasing, kQuietest, kOldest };
    for (Kind kind : {kReleasing, kQuietest, kOldest}) {
        SCOPED_TRACE(kind);
        vr::Synth synth(48000);
        for (unsigned i = 0; i < 32; ++i) {
            // Attack and decay last 5 frames each, so after the 50 frames below the voices sit at
            // their sustain levels. The release of 10 seconds keeps voice 7 sounding after its
            // note-off; if it ended first there would be a free voice and no steal.
            auto p = params(0.0001f, 0.0001f, 0.75f, 10.0f);
            if (kind == kQuietest && i == 7) p[vr::kSustain] = 0.3f;
            if (kind == kReleasing && i == 7) p[vr::kSustain] = 0.9f;  // loudest, but releasing
            synth.note_on(60, 100 + i, p, 1.0f);
        }
        for (int f = 0; f < 50; ++f)
            synth.render_frame(params());
        // Keys start at 100, so 107 is voice 7.
        if (kind == kReleasing) synth.note_off(107);
        synth.note_on(70, 999, params(), 1.0f);
        const auto& v = synth.pool().voices();
        // In the last case all levels are equal, so age decides and voice 0, the first one
        // started, is taken.
        const std::size_t want = kind == kOldest ? 0 : 7;
        EXPECT_EQ(synth.pool().steals(), 1u);
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(v[i].queued.state == vr::QueueState::Waiting, i == want) << i;
        // The stolen voice fades over 240 frames, then the new note starts.
        for (int f = 0; f < 239; ++f)
            synth.render_frame(params());
        // One frame before the switch the voice still carries its old key, while the new note
        // waits in the queued slot. Moving the switch by a single frame either way fails here or
        // just below.
        EXPECT_EQ(v[want].queued.key, 999u);
        EXPECT_NE(v[want].key, 999u);
        synth.render_frame(params());
        EXPECT_EQ(v[want].key, 999u);
        EXPECT_TRUE(v[want].active);
        EXPECT_EQ(v[want].dsp.env.stage, vr::EnvStage::Attack);
    }
}

TEST(VoicePool, RepeatedKeyRestartsOnItsVoiceAndReleaseWhileWaitingIsSilent) {
    vr::Synth synth(48000);
    synth.note_on(60, 5, params(), 1.0f);
    for (int f = 0; f < 100; ++f)
        synth.render_frame(params());
    // The key is still sounding, so the new note queues on the same voice and voice 1 stays free.
    // Two voices with one key would leave a later note-off ambiguous.
    synth.note_on(60, 5, params(), 1.0f);
    const auto& v = synth.pool().voices();
    EXPECT_EQ(v[0].queued.state, vr::QueueState::Waiting);
    EXPECT_TRUE(v[1].is_free());
    synth.note_off(5);  // reaches the waiting note first
    EXPECT_EQ(v[0].queued.state, vr::QueueState::ReleasedWhileWaiting);
    // The note-off was used up by the waiting note, so the outgoing sound keeps its short fade and
    // does not enter its own release.
    EXPECT_FALSE(v[0].dsp.env.releasing());
    for (int f = 0; f < 240; ++f)
        synth.render_frame(params());
    // The waiting note still takes over the voice after the fade, but directly in its release from
    // level 0, so it stays silent.
    EXPECT_EQ(v[0].dsp.env.stage, vr::EnvStage::Release);
    EXPECT_EQ(v[0].dsp.env.level, 0.0f);
    for (int f = 0; f < 50; ++f) {
        auto out = synth.render_frame(params());
        EXPECT_EQ(out[0], 0.0f);
    }
}

TEST(Sampler, PitchRatioAndZoneChoice) {
    auto map = std::make_shared<vr::SampleMap>();
    map->zones.push_back({tone(1000), 1.0f, 60, 0, 64});
    // The zones overlap from key 60 to 64, and the different gains reveal which one was chosen.
    map->zones.push_back({tone(1000), 0.5f, 48, 60, 127});
    struct Case {
        std::uint8_t pitch;
        float transpose, fine;
        double ratio;
        float zone_gain;
    };
    // The ratio is 2^((pitch + transpose + fine / 100 - root) / 12). For pitch 64 with transpose
    // -12 and root 60 that is 2^(-8/12), and a fine value of 100 counts as one semitone.
    const Case cases[] = {
        {60, 0, 0, 1.0, 1.0f},
        {72, 0, 0, 4.0, 0.5f},                  // 72 is only in zone 2, rooted at 48
        {62, 0, 0, std::exp2(2.0 / 12), 1.0f},  // overlap: the first zone wins
        {64, -12, 0, std::exp2(-8.0 / 12), 1.0f},
        {60, 0, 100, std::exp2(1.0 / 12), 1.0f},
    };
    for (const auto& c : cases) {
        vr::Sampler s(map, 48000);
        auto p = params();
        p[vr::kTranspose] = c.transpose;
        p[vr::kFine] = c.fine;
        s.note_on(c.pitch, 1, p, 1.0f);
        const auto& v = s.pool().voices()[0];
        ASSERT_TRUE(v.active) << int(c.pitch);
        EXPECT_DOUBLE_EQ(v.dsp.ratio, c.ratio) << int(c.pitch);
        EXPECT_EQ(v.dsp.zone_gain, c.zone_gain);
    }
    // With a single zone rooted at 60, pitch 72 plays at double speed and
    // transpose -12 brings it back to 1.0.
    auto one = std::make_shared<vr::SampleMap>();
    one->zones.push_back({tone(1000), 1.0f, 60, 0, 127});
    vr::Sampler s(one, 48000);
    s.note_on(72, 1, params(), 1.0f);
    auto p = params();
    p[vr::kTranspose] = -12;
    // A new key is needed here. Reusing key 1 would queue the note on the first voice and leave
    // voices()[1] unused.
    s.note_on(72, 2, p, 1.0f);
    EXPECT_DOUBLE_EQ(s.pool().voices()[0].dsp.ratio, 2.0);
    EXPECT_DOUBLE_EQ(s.pool().voices()[1].dsp.ratio, 1.0);
}

TEST(Sampler, InterpolatesFadesTailAndCountsMisses) {
    auto map = std::make_shared<vr::SampleMap>();
    std::vector<vr::Frame2> ramp;
    for (int i = 0; i < 1000; ++i)
        ramp.push_back({float(i) / 1000.0f, -float(i) / 1000.0f});
    map->zones.push_back({vr::AudioBuf::from_samples(ramp, "r"), 1.0f, 60, 60, 72});
    vr::Sampler s(map, 48000);
    s.note_on(40, 1, params(), 1.0f);  // no zone
    EXPECT_EQ(s.pool().failed(), 1u);
    auto p = params(0.0f, 0.0f, 1.0f, 0.2f);
    p[vr::kGain] = 0;
    // Jumps the smoothed gain to 0 dB at once. If it were still ramping, the sample values read
    // below would be scaled by an unfinished gain.
    s.snap_to(p);
    s.note_on(67, 2, p, 1.0f);  // ratio 2^(7/12)
    std::vector<float> out;
    for (int f = 0; f < 1000; ++f)
        out.push_back(s.render_frame(p)[0]);
    const double r = std::exp2(7.0 / 12);
    // Mid-sample, Catmull-Rom reproduces a linear ramp exactly.
    EXPECT_NEAR(out[100], 100 * r / 1000.0, 1e-4);
    EXPECT_NEAR(s.render_frame(p)[1], 0.0f, 1e-6f);  // voice ended past the end
    // Near the end the tail fade pulls the level down toward 0.
    const int last = static_cast<int>(std::ceil(1000 / r)) - 1;
    EXPECT_LT(std::fabs(out[last]), 0.05f);
    // all_notes_off on a releasing voice leaves its release running.
    s.note_on(60, 3, params(0.0f, 0.0f, 1.0f, 1.0f), 1.0f);
    for (int f = 0; f < 10; ++f)
        s.render_frame(p);
    s.note_off(3);
    for (int f = 0; f < 10; ++f)
        s.render_frame(p);
    const auto& v = s.pool().voices()[0];
    ASSERT_TRUE(v.dsp.env.releasing());
    // No frame is rendered between the two readings, so a difference could only come from
    // all_notes_off itself.
    const auto counter = v.dsp.env.counter;
    s.all_notes_off();
    EXPECT_EQ(v.dsp.env.counter, counter);
}

TEST(DrumRack, PadsOneShotsAndBalancePan) {
    // With a base of 36 the 16 pads answer to pitches 36 to 51. Pads 1 to 14 stay empty, and
    // hitting an empty pad counts as a failure just like a pitch out of range.
    std::vector<std::optional<vr::DrumPad>> pads(16);
    pads[0] = vr::DrumPad{tone(300, 1.0f), 0.5f, 0.5f};
    pads[15] = vr::DrumPad{tone(300, 1.0f), 1.0f, -1.0f};
    auto kit = std::make_shared<vr::DrumKit>(pads, 36);
    vr::DrumRack rack(kit, 48000);
    vr::InstrumentParams p;
    p[vr::kGain] = 0;
    rack.snap_to(p);
    rack.note_on(35, 1, 1.0f);  // below the base
    rack.note_on(52, 2, 1.0f);  // pad 16
    rack.note_on(37, 3, 1.0f);  // empty pad
    EXPECT_EQ(rack.pool().failed(), 3u);
    rack.note_on(36, 4, 0.8f);
    auto f0 = rack.render_frame(p);
    // Balance turns down only the side the pan moves away from. With pan 0.5 the left is scaled by
    // cos(pi/4), giving about 0.283, while the right keeps the full 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(f0[0], std::cos(0.5f * std::numbers::pi_v<float> / 2) * 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(f0[1], 0.8f * 0.5f);
    rack.note_off(4);  // a hit always plays to its end
    int frames = 1;
    while (rack.pool().active_count() > 0) {
        // The count starts at 1 because f0 was already rendered, so it must end at the buffer's
        // full 300 frames in spite of the note-off.
        rack.render_frame(p);
        ++frames;
    }
    EXPECT_EQ(frames, 300);
    rack.note_on(51, 5, 1.0f);
    auto f1 = rack.render_frame(p);
    EXPECT_NEAR(f1[0], 1.0f, 1e-6f);
    // Fully left, the right side is scaled by cos(pi/2), which in float is tiny but not exactly 0,
    // hence the tolerance.
    EXPECT_NEAR(f1[1], 0.0f, 1e-6f);
}

TEST(BeatClock, GridTable) {
    struct Case {
        std::uint32_t num, den, sr;
        std::uint64_t anchor, frame, beat_len, index, next;
    };
    // A beat is 60 * rate * den / num frames: 60 * 44100 / 90 = 29400. With an anchor of 0 the
    // clock finds the first beat at or after the frame, so 24000 is itself beat 1 while 480001 has
    // just missed beat 20 and gets beat 21 at 504000.
    const Case cases[] = {
        {120, 1, 48000, 0, 0, 24000, 0, 0},         {120, 1, 48000, 0, 24000, 24000, 1, 24000},
        {120, 1, 48000, 0, 30000, 24000, 2, 48000}, {120, 1, 48000, 0, 480001, 24000, 21, 504000},
        {120, 1, 48000, 480, 0, 24000, 0, 12000},   {90, 1, 44100, 0, 29400, 29400, 1, 29400},
        {90, 1, 44100, 0, 29401, 29400, 2, 58800},  {90, 1, 44100, 0, 100, 29400, 1, 29400},
        {0, 0, 48000, 0, 1, 2880000, 1, 2880000},  // counts raised to 1: 1 BPM
    };
    for (const auto& c : cases) {
        vr::BeatClock clock;
        clock.tempo_num = c.num;
        clock.tempo_den = c.den;
        clock.sample_rate = c.sr;
        clock.anchor = c.anchor;
        EXPECT_EQ(clock.beat_length(), c.beat_len) << c.num << "/" << c.sr;
        clock.resync(c.frame);
        EXPECT_TRUE(clock.synced);
        EXPECT_EQ(clock.beat_index, c.index) << c.frame;
        EXPECT_EQ(clock.next_beat_frame, c.next) << c.frame;
    }
    vr::BeatClock far;
    far.anchor = ~std::uint64_t{0};
    far.resync(5);
    EXPECT_EQ(far.next_beat_frame, ~std::uint64_t{0});  // saturated, no wrap
}

TEST(TrackInstrument, RefusesANodeWithItsOwnSchedule) {
    vr::InstrumentNode node("d1", vr::Synth(48000), {{0, 1.0f, 1, 60, true}});
    auto r = vr::TrackInstrument::create(std::move(node), {}, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error(),
        "a track-installed InstrumentNode must have an EMPTY NoteSchedule: the engine drives it "
        "from E1's NoteCursor over RtTrack::notes, and running both cursors would trigger every "
        "note twice");
    // The other bindings stay unbound, so one bound parameter is enough to set any_lane.
    vr::LaneBindings b{};
    b[vr::kCutoff] = {true, 3};
    auto ok = vr::TrackInstrument::create(vr::InstrumentNode("d1", vr::Synth(48000), {}), {}, b);
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE((*ok)->any_lane);
}
