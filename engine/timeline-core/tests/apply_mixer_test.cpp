// The channel strip and the master section.

#include <gtest/gtest.h>

#include "apply/mixer.hpp"
#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// The fixed values 12.5 and -61 sit just outside [-60, 12], so some commands are meant to be
// refused. The rest mix number shapes: half steps from -60 up to zero as fractions, a plain 0.0,
// and integers from -60 to 12. The shape matters because an inverse must give back 0.0 as 0.0 and
// not as 0.
Num random_db(Rng& rng) {
    switch (uniform(rng, 0, 9)) {
        case 0:
            return f64(12.5);
        case 1:
            return i64(-61);
        case 2:
            return f64(-0.5 * static_cast<double>(uniform(rng, 0, 120)));
        case 3:
            return f64(0.0);
        default:
            return i64(static_cast<std::int64_t>(uniform(rng, 0, 72)) - 60);
    }
}

// Serves both pan and send amount. It yields the integers -1, 0 and 1, or fractions in quarter
// steps from -1.0 to 1.0; a draw of 5, for example, gives 5 / 4 - 1 = 0.25.
Num random_unit(Rng& rng) {
    if (chance(rng, 0.3)) return i64(static_cast<std::int64_t>(uniform(rng, 0, 2)) - 1);
    return f64(static_cast<double>(uniform(rng, 0, 8)) / 4.0 - 1.0);
}

std::optional<Cmd> random_mixer_cmd(const Project& p, Rng& rng) {
    // The empty check comes first, so pick never runs on a project without tracks. The id t9 is
    // the one the tests below expect to be refused as an unknown track.
    const std::string track = p.tracks.empty() || chance(rng, 0.08) ? "t9" : pick(p.tracks, rng).id;
    switch (uniform(rng, 0, 6)) {
        case 0:
            return MixGain{track, random_db(rng)};
        case 1:
            return MixPan{track, random_unit(rng)};
        case 2: {
            std::optional<Num> q;
            // Leaving q out half the time exercises both forms of the inverse, with and without q.
            // When present it lies between 0.25 and 10.
            if (chance(rng, 0.5)) q = f64(static_cast<double>(uniform(rng, 1, 40)) / 4.0);
            // Bands run from 0 to 3, so a draw of 4 produces the refused band.
            return MixEq{track, static_cast<std::uint32_t>(uniform(rng, 0, 4)),
                         u64(uniform(rng, 20, 20000)), random_db(rng), q};
        }
        case 3:
            return MixSend{track, chance(rng, 0.5) ? SendBus::A : SendBus::B, random_unit(rng)};
        case 4:
            return MixMasterGain{random_db(rng)};
        default: {
            // Ceiling and release are drawn independently, so the limiter command turns up with
            // neither, either one or both. Its inverse has to follow the same choice.
            std::optional<Num> ceiling, release;
            if (chance(rng, 0.5)) ceiling = f64(-0.5 * static_cast<double>(uniform(rng, 0, 12)));
            if (chance(rng, 0.5)) release = u64(uniform(rng, 1, 1000));
            return MixLimiterSet{chance(rng, 0.5), ceiling, release};
        }
    }
}
// Nothing in these tests reads this object. Constructing it at namespace scope is what hands the
// generator over under the name "mixer".
const CmdGenRegistration reg_mixer("mixer", &random_mixer_cmd);

// Both ends of the range are allowed and one quarter or half step beyond is refused, whether the
// number arrives as an integer or a fraction. The master fader has the same limits but puts its
// own command name in the message.
TEST(ApplyMixer, FaderBounds) {
    struct Case {
        Cmd cmd;
        std::optional<CommandError> error;
    };
    const std::vector<Case> cases{
        {MixGain{"t1", i64(-60)}, std::nullopt},
        {MixGain{"t1", u64(12)}, std::nullopt},
        {MixGain{"t1", f64(12.0)}, std::nullopt},
        {MixGain{"t1", f64(12.5)},
         CommandError(K::OutOfRange, "mix.gain: gainDb 12.5 outside [-60, 12]")},
        {MixGain{"t1", f64(-60.25)},
         CommandError(K::OutOfRange, "mix.gain: gainDb -60.25 outside [-60, 12]")},
        // The range is checked before the track.
        {MixGain{"t9", u64(13)},
         CommandError(K::OutOfRange, "mix.gain: gainDb 13 outside [-60, 12]")},
        {MixGain{"t9", u64(0)}, CommandError(K::UnknownTrack, "t9")},
        {MixMasterGain{i64(-60)}, std::nullopt},
        {MixMasterGain{f64(12.5)},
         CommandError(K::OutOfRange, "mix.master.gain: gainDb 12.5 outside [-60, 12]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd.envelope().dump());
        // A new project for each case keeps an accepted gain from becoming the starting state of
        // the next one.
        Project p = base_project();
        auto r = check_apply(p, c.cmd);
        if (c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), *c.error);
        } else {
            EXPECT_TRUE(r.has_value());
        }
    }
}

TEST(ApplyMixer, InverseKeepsTheStoredShape) {
    Project p = base_project();
    // Stored directly, because the new track holds the integer 0 and the test needs a fraction in
    // its place before the command runs.
    p.tracks[0].gain = f64(0.0);
    auto r = check_apply(p, MixGain{"t1", u64(0)});
    ASSERT_TRUE(r.has_value());
    // The comparison is on the dumped text, where 0.0 and 0 differ. An inverse that normalised the
    // number would undo to an equal value but a different document.
    EXPECT_EQ(r->inverse->envelope().dump(),
              R"({"name":"mix.gain","params":{"gainDb":0.0,"trackId":"t1"}})");
    EXPECT_EQ(r->changes, std::vector{ChangeScope::mixer("t1")});
    EXPECT_TRUE(p.tracks[0].gain.is_integer_zero());
    // The same value again is still a change with an inverse.
    auto again = check_apply(p, MixPan{"t1", u64(0)});
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->mutated);
    EXPECT_EQ(again->inverse->envelope().dump(),
              R"({"name":"mix.pan","params":{"pan":0,"trackId":"t1"}})");
}

// The second refusal shows that the track is looked up before the band is checked, the reverse of
// mix.gain, where the range comes first.
TEST(ApplyMixer, EqBandsAndQ) {
    Project p = base_project();
    EXPECT_EQ(check_apply(p, MixEq{"t1", 4, u64(100), u64(0), std::nullopt}).error(),
              CommandError(K::OutOfRange, "eq band 4 not in 0..=3"));
    EXPECT_EQ(check_apply(p, MixEq{"t9", 4, u64(100), u64(0), std::nullopt}).error(),
              CommandError(K::UnknownTrack, "t9"));

    // Without q the stored q stays at 1 and the inverse leaves it out too, since there is nothing
    // to put back.
    auto without_q = check_apply(p, MixEq{"t1", 3, u64(9000), f64(-2.5), std::nullopt});
    ASSERT_TRUE(without_q.has_value());
    EXPECT_EQ(without_q->inverse->envelope().dump(),
              R"({"name":"mix.eq","params":{"band":3,"freqHz":8000,"gainDb":0,"trackId":"t1"}})");
    EXPECT_EQ(p.tracks[0].eq[3].q, u64(1));

    // This runs on the state left by the previous command, so its inverse carries 9000 and -2.5
    // and not the 8000 and 0 of a new track. Keep the two in this order.
    auto with_q = check_apply(p, MixEq{"t1", 3, u64(9000), f64(-2.5), u64(2)});
    ASSERT_TRUE(with_q.has_value());
    EXPECT_EQ(
        with_q->inverse->envelope().dump(),
        R"({"name":"mix.eq","params":{"band":3,"freqHz":9000,"gainDb":-2.5,"q":1,"trackId":"t1"}})");
    EXPECT_EQ(p.tracks[0].eq[3].q, u64(2));
}

TEST(ApplyMixer, SendTouchesOnlyItsBus) {
    Project p = base_project();
    auto r = check_apply(p, MixSend{"t2", SendBus::B, f64(0.5)});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->inverse->envelope().dump(),
              R"({"name":"mix.send","params":{"amount":0,"bus":"b","trackId":"t2"}})");
    EXPECT_EQ(p.tracks[1].sends.b, f64(0.5));
    EXPECT_TRUE(p.tracks[1].sends.a.is_integer_zero());
}

// The enabled flag is part of each inverse, while ceiling and release appear just when the command
// set them. Setting the ceiling to -3 gives an inverse with the old -1 and no releaseMs.
TEST(ApplyMixer, LimiterInverseNamesOnlyWhatWasGiven) {
    struct Case {
        MixLimiterSet cmd;
        const char* inverse;
    };
    const std::vector<Case> cases{
        {{true, std::nullopt, std::nullopt},
         R"({"name":"mix.limiter.set","params":{"enabled":false}})"},
        {{false, i64(-3), std::nullopt},
         R"({"name":"mix.limiter.set","params":{"ceilingDb":-1,"enabled":false}})"},
        {{true, std::nullopt, f64(120.5)},
         R"({"name":"mix.limiter.set","params":{"enabled":false,"releaseMs":50}})"},
    };
    for (const Case& c : cases) {
        Project p = base_project();
        auto r = check_apply(p, c.cmd);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->inverse->envelope().dump(), c.inverse);
        EXPECT_EQ(r->changes, std::vector{ChangeScope::master()});
        EXPECT_EQ(p.master.limiter.enabled, c.cmd.enabled);
        // The fallbacks -1 and 50 are the values base_project starts with, so a field the command
        // left out must still hold them.
        EXPECT_EQ(p.master.limiter.ceiling_db, c.cmd.ceiling_db.value_or(i64(-1)));
        EXPECT_EQ(p.master.limiter.release_ms, c.cmd.release_ms.value_or(u64(50)));
    }
}

TEST(ApplyMixer, MasterGainInverse) {
    Project p = base_project();
    auto r = check_apply(p, MixMasterGain{f64(-6.5)});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->inverse->envelope().dump(), R"({"name":"mix.master.gain","params":{"gainDb":0}})");
    EXPECT_EQ(r->changes, std::vector{ChangeScope::master()});
}

TEST(ApplyMixer, RestoreSequenceEmitsOnlyWhatDiffersFromANewTrack) {
    Project p = base_project();
    // A track as base_project makes it needs no commands at all. This is the baseline for the
    // differences set up below.
    EXPECT_TRUE(mixer_restore_sequence(p.tracks[0]).empty());

    Track& t = p.tracks[0];
    t.gain = f64(0.0);  // a fraction is not the new-track integer 0
    t.pan = f64(0.5);
    t.eq[0].freq_hz = f64(80.0);
    t.eq[2].gain_db = i64(-3);
    t.sends.b = f64(0.25);
    std::vector<std::string> dumped;
    for (const Cmd& c : mixer_restore_sequence(t))
        dumped.push_back(c.envelope().dump());
    // The order is gain, pan, bands by index, then sends. Bands 1 and 3 and send a are unchanged
    // and so absent. A changed band is written in full: band 2 differs in gain alone, yet its 2500
    // Hz and q come along.
    EXPECT_EQ(
        dumped,
        (std::vector<std::string>{
            R"({"name":"mix.gain","params":{"gainDb":0.0,"trackId":"t1"}})",
            R"({"name":"mix.pan","params":{"pan":0.5,"trackId":"t1"}})",
            R"({"name":"mix.eq","params":{"band":0,"freqHz":80.0,"gainDb":0,"q":1,"trackId":"t1"}})",
            R"({"name":"mix.eq","params":{"band":2,"freqHz":2500,"gainDb":-3,"q":1,"trackId":"t1"}})",
            R"({"name":"mix.send","params":{"amount":0.25,"bus":"b","trackId":"t1"}})",
        }));
    // Applied to a new track, the strip comes back equal.
    Project other = base_project();
    for (const Cmd& c : mixer_restore_sequence(t))
        ASSERT_TRUE(other.apply_cmd(c).has_value());
    // Compares the whole track and not just the strip, so a restore command that disturbed
    // anything else would show up here too.
    EXPECT_EQ(other.tracks[0], t);
}

TEST(ApplyMixer, StoredFaderOutsideTheRangeCannotBeRestored) {
    Project p = base_project();
    Track& t = p.tracks[1];
    EXPECT_TRUE(check_mixer_restorable("track.remove", t).has_value());
    // Written straight into the track, since mix.gain would refuse 20. Only a project that already
    // holds such a value can get into this state.
    t.gain = u64(20);
    EXPECT_EQ(check_mixer_restorable("track.remove", t).error(),
              CommandError(K::InvalidParams,
                           "track.remove: track t2 stores gainDb 20, which mix.gain cannot restore "
                           "(it takes [-60, 12]), "
                           "so removing it would not be undoable; set the fader inside that range "
                           "first (mix.gain)"));
    // The lower limit itself is a value mix.gain accepts, so the check must let it through.
    t.gain = i64(-60);
    EXPECT_TRUE(check_mixer_restorable("track.remove", t).has_value());
}

}  // namespace
}  // namespace velkor::timeline_core::testing
