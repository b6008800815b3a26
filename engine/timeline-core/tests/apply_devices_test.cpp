// Instruments, sample zones and instrument parameters.

#include <gtest/gtest.h>

#include "apply/devices.hpp"
#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Falls back to t9 when the project has no tracks, since there is nothing to pick from, and
// otherwise names it now and then to reach the unknown-track refusals.
std::string some_track(const Project& p, Rng& rng) {
    if (p.tracks.empty() || chance(rng, 0.08)) return "t9";
    return pick(p.tracks, rng).id;
}

// Three draws in forty give a pitch that zone commands refuse: one float-shaped though whole, one
// just above 127 and one just below 0. The rest fall in 30 to 80, so most zones get past the pitch
// checks.
Num random_pitch(Rng& rng) {
    switch (uniform(rng, 0, 39)) {
        case 0:
            return f64(60.0);
        case 1:
            return u64(128);
        case 2:
            return i64(-1);
        default:
            return u64(uniform(rng, 30, 80));
    }
}

// Yields all three number shapes: fractions in steps of 0.125 up to 12.5, negative integers down
// to -24, and, for half of the draws, unsigned integers up to 20000. Undo has to bring back the
// shape as well as the value, so the mix matters.
Num random_value(Rng& rng) {
    switch (uniform(rng, 0, 3)) {
        case 0:
            return f64(static_cast<double>(uniform(rng, 0, 100)) / 8.0);
        case 1:
            return i64(-static_cast<std::int64_t>(uniform(rng, 1, 24)));
        default:
            return u64(uniform(rng, 0, 20000));
    }
}

std::optional<Cmd> random_devices_cmd(const Project& p, Rng& rng) {
    const std::string track = some_track(p, rng);
    // Mostly a device, zone or key that exists, so removals and clears land.
    const Track* t = p.track(track);
    // Stays null when the track is unknown, has no devices, or the one-in-five draw goes the other
    // way; everything below must allow for that.
    const Device* existing =
        t && !t->devices.empty() && chance(rng, 0.8) ? &pick(t->devices, rng) : nullptr;
    const std::string device = existing ? existing->id : pooled_id(rng, "d", 3);
    // Prefers a zone the chosen device really holds, and falls back to a pooled id that may or may
    // not exist.
    auto some_zone = [&] {
        if (existing && !existing->zones.empty() && chance(rng, 0.9))
            return pick(existing->zones, rng).id;
        return pooled_id(rng, "z", 5);
    };
    // Twelve equal draws set the weights: two add a device, one removes a device, three add a
    // zone, two remove a zone, two set a parameter and two clear one. Additions outnumber device
    // removals, so devices live long enough to gather zones and parameters.
    switch (uniform(rng, 0, 11)) {
        case 0:
        case 1: {
            // Sampler is listed twice, so half of the new devices can take zones of any key range;
            // a drum takes only one-key zones and a synth none.
            const DeviceKind kinds[] = {DeviceKind::Synth, DeviceKind::Sampler, DeviceKind::Sampler,
                                        DeviceKind::Drum};
            return DeviceAdd{track, pooled_id(rng, "d", 3), kinds[uniform(rng, 0, 3)]};
        }
        case 2:
            return DeviceRemove{track, device};
        case 3:
        case 4:
        case 5: {
            const Num lo = random_pitch(rng);
            // Equal ends are favoured because a drum pad accepts nothing else, and because two
            // independent draws would often put hi below lo.
            const Num hi = chance(rng, 0.7) ? lo : random_pitch(rng);
            std::optional<Num> gain, pan;
            if (chance(rng, 0.5)) gain = random_value(rng);
            if (chance(rng, 0.5)) pan = f64(0.25);
            // Members in a braced list are evaluated left to right, so the random draws inside it
            // happen in a fixed order and a seed gives the same command again. Turning this into a
            // call with parentheses would lose that guarantee.
            return DeviceZoneAdd{track,
                                 device,
                                 pooled_id(rng, "z", 5),
                                 chance(rng, 0.05) ? "" : "src1",
                                 random_pitch(rng),
                                 lo,
                                 hi,
                                 gain,
                                 pan};
        }
        case 6:
        case 7: {
            // Mostly a zone that is there, on any track, so removals land.
            std::vector<std::pair<const Track*, const Device*>> zoned;
            // Collects every device that has zones across all tracks. The pointers stay valid
            // because the project is const here and nothing is added to it before they are used.
            for (const Track& tr : p.tracks)
                for (const Device& d : tr.devices)
                    if (!d.zones.empty()) zoned.emplace_back(&tr, &d);
            if (!zoned.empty() && chance(rng, 0.6)) {
                const auto& [tr, d] = pick(zoned, rng);
                return DeviceZoneRemove{tr->id, d->id, pick(d->zones, rng).id};
            }
            return DeviceZoneRemove{track, device, some_zone()};
        }
        case 8:
        case 9: {
            // One draw in ten uses volume, which is not a known parameter key, to reach that
            // refusal.
            const std::string key =
                chance(rng, 0.1) ? "volume" : std::string(DEVICE_PARAM_KEYS[uniform(rng, 0, 9)]);
            return DeviceParamSet{track, device, key, random_value(rng)};
        }
        default: {
            // This default key may not be stored on the device, in which case the clear is
            // refused; the branch below usually swaps in a stored key so that clears also succeed.
            std::string key = chance(rng, 0.5) ? "cutoff" : "attack";
            if (existing && !existing->params.empty() && chance(rng, 0.7)) {
                // The parameters are keyed by name and have no positions to index, so the iterator
                // is stepped forward. The emptiness check above is needed here: with no entries,
                // size() - 1 would wrap to a huge number.
                auto it = existing->params.begin();
                std::advance(
                    it, static_cast<std::ptrdiff_t>(uniform(rng, 0, existing->params.size() - 1)));
                key = it->first;
            }
            return DeviceParamClear{track, device, key};
        }
    }
}
// Registered during static initialization, like the placement generator of the clip tests.
const CmdGenRegistration reg_devices("devices", &random_devices_cmd);

// t1 with a sampler "d1" and a drum "k1".
Project with_devices() {
    // The order of the three additions is relied on: tests reach d1 as devices[0] and k1 as
    // devices[1], and the synth s1 comes last. EXPECT is used because ASSERT returns without a
    // value and cannot appear in a function that returns a Project.
    Project p = base_project();
    EXPECT_TRUE(check_apply(p, DeviceAdd{"t1", "d1", DeviceKind::Sampler}).has_value());
    EXPECT_TRUE(check_apply(p, DeviceAdd{"t1", "k1", DeviceKind::Drum}).has_value());
    EXPECT_TRUE(check_apply(p, DeviceAdd{"t1", "s1", DeviceKind::Synth}).has_value());
    return p;
}

// Builds a zone command for track t1 with gain and pan left absent; tests change single fields
// afterwards. The root defaults to 60 whatever the range, and it may lie outside lo to hi: the
// zone 40 to 50 used below is accepted with it.
DeviceZoneAdd zone(std::string device, std::string id, Num lo, Num hi, Num root = u64(60)) {
    return DeviceZoneAdd{"t1", std::move(device), std::move(id), "src1", root, lo,
                         hi,   std::nullopt,      std::nullopt};
}

TEST(ApplyDevices, Refusals) {
    struct Case {
        const char* what;
        Cmd cmd;
        CommandError error;
    };
    // A float pitch, a negative pitch and an empty source at once. The expected error names only
    // the device kind, which proves that the kind is checked before any of them.
    DeviceZoneAdd synth_bad = zone("s1", "z1", f64(1.5), i64(-3));
    synth_bad.source_id = "";
    DeviceZoneAdd no_source = zone("d1", "z2", u64(60), u64(60));
    no_source.source_id = "";
    // Pitches are checked one at a time, lo, hi, then root, and only then against each other: with
    // lo 64, hi 60 and root 300 the root is reported, not the reversed range. The value
    // 18446744073709551615 does not fit a signed 64-bit integer and gets its own message without
    // the [0, 127] range. For a parameter set, the key is checked before the track.
    const std::vector<Case> cases{
        {"device on unknown track",
         DeviceAdd{"t9", "d1", DeviceKind::Synth},
         {K::UnknownTrack, "t9"}},
        {"device id in use on the track",
         DeviceAdd{"t1", "d1", DeviceKind::Drum},
         {K::DuplicateId, "d1"}},
        {"remove unknown device", DeviceRemove{"t1", "d9"}, {K::UnknownDevice, "d9"}},
        {"zone on unknown device", zone("d9", "z1", u64(60), u64(60)), {K::UnknownDevice, "d9"}},
        {"zone on a synth, everything else bad too",
         synth_bad,
         {K::InvalidParams,
          "device.zone.add: device s1 has kind 'synth', which reads no audio; zones belong to "
          "'sampler' or 'drum'"}},
        {"zone id in use", zone("d1", "z1", u64(60), u64(60)), {K::DuplicateId, "z1"}},
        {"empty source",
         no_source,
         {K::InvalidParams, "device.zone.add: sourceId must not be empty"}},
        {"float pitch",
         zone("d1", "z2", f64(60.0), u64(60)),
         {K::InvalidParams,
          "device.zone.add: loPitch 60.0 is float-shaped; MIDI note numbers are integers on the "
          "wire"}},
        {"pitch 128",
         zone("d1", "z2", u64(128), u64(128)),
         {K::OutOfRange, "device.zone.add: loPitch 128 outside [0, 127]"}},
        {"pitch -1",
         zone("d1", "z2", i64(-1), u64(60)),
         {K::OutOfRange, "device.zone.add: loPitch -1 outside [0, 127]"}},
        {"pitch beyond 64 bits signed",
         zone("d1", "z2", u64(60), u64(18446744073709551615u)),
         {K::OutOfRange, "device.zone.add: hiPitch 18446744073709551615 is out of range"}},
        {"root checked after lo and hi",
         zone("d1", "z2", u64(64), u64(60), u64(300)),
         {K::OutOfRange, "device.zone.add: rootPitch 300 outside [0, 127]"}},
        {"hi below lo",
         zone("d1", "z2", u64(64), u64(60)),
         {K::OutOfRange, "device.zone.add: hiPitch 60 is below loPitch 64"}},
        {"drum pad spans two keys",
         zone("k1", "kick", u64(36), u64(37)),
         {K::InvalidParams,
          "device.zone.add: a drum pad covers exactly one key, but zone kick spans 36..=37"}},
        {"remove unknown zone", DeviceZoneRemove{"t1", "d1", "z9"}, {K::UnknownDevice, "z9"}},
        {"unknown key before unknown track",
         DeviceParamSet{"t9", "d1", "volume", u64(1)},
         {K::UnknownParameter, "volume: not an instrument parameter this build knows"}},
        {"set on unknown device",
         DeviceParamSet{"t1", "d9", "cutoff", u64(1)},
         {K::UnknownDevice, "d9"}},
        {"clear of a key never set",
         DeviceParamClear{"t1", "d1", "cutoff"},
         {K::UnknownParameter,
          "cutoff: device d1 stores no value for this key (it is already at the DSP default)"}},
        {"clear on unknown track", DeviceParamClear{"t9", "d1", "cutoff"}, {K::UnknownTrack, "t9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = with_devices();
        // Gives the duplicate-id case a z1 on d1 to collide with, and doubles as proof that a
        // normal zone is accepted in the same setup.
        ASSERT_TRUE(check_apply(p, zone("d1", "z1", u64(40), u64(50))).has_value());
        auto r = check_apply(p, c.cmd);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(ApplyDevices, IdsAreUniquePerTrackOnly) {
    Project p = base_project();
    EXPECT_TRUE(check_apply(p, DeviceAdd{"t1", "d1", DeviceKind::Synth}).has_value());
    // The same id d1 on another track is accepted. The inverse therefore has to carry the track
    // id, or undo could not tell the two devices apart.
    auto r = check_apply(p, DeviceAdd{"t2", "d1", DeviceKind::Sampler});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->inverse->envelope().dump(),
              R"({"name":"device.remove","params":{"deviceId":"d1","trackId":"t2"}})");
    EXPECT_EQ(r->changes, std::vector{ChangeScope::track("t2")});
    EXPECT_TRUE(check_apply(p, DeviceAdd{"t1", "d2", DeviceKind::Drum}).has_value());
    EXPECT_EQ(p.tracks[0].devices.size(), 2u);
}

TEST(ApplyDevices, ZonesStaySortedByLowKeyThenId) {
    Project p = with_devices();
    // Added out of order, with b before a at the same low key 48, so the id must break the tie.
    // Zones a and b both cover 48 to 53, which also shows that ranges may overlap.
    for (auto [id, lo] : {std::pair{"c", 72u}, {"b", 48u}, {"m", 60u}, {"a", 48u}})
        ASSERT_TRUE(check_apply(p, zone("d1", id, u64(lo), u64(lo + 5))).has_value());
    std::vector<std::string> order;
    for (const auto& z : p.tracks[0].devices[0].zones)
        order.push_back(z.id);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "m", "c"}));
    // A one-key zone on a sampler is fine.
    EXPECT_TRUE(check_apply(p, zone("d1", "one", u64(60), u64(60))).has_value());
}

TEST(ApplyDevices, ZoneDefaultsComeBackExplicitly) {
    Project p = with_devices();
    // Gain and pan are absent in this command; the checks below show that they are stored as
    // integer zeros and not as missing values.
    ASSERT_TRUE(check_apply(p, zone("k1", "kick", u64(36), u64(36), u64(36))).has_value());
    // A reference into the zone list, so it may be read only until the removal below erases the
    // zone.
    const DeviceZone& z = p.tracks[0].devices[1].zones[0];
    EXPECT_TRUE(z.gain.is_integer_zero());
    EXPECT_TRUE(z.pan.is_integer_zero());
    auto r = check_apply(p, DeviceZoneRemove{"t1", "k1", "kick"});
    ASSERT_TRUE(r.has_value());
    // The inverse spells out gainDb and pan as 0 even though the original command left them out.
    // The comparison is on text, so a 0.0 in place of 0 would fail.
    EXPECT_EQ(
        r->inverse->envelope().dump(),
        R"({"name":"device.zone.add","params":{"deviceId":"k1","gainDb":0,"hiPitch":36,"loPitch":36,"pan":0,)"
        R"("rootPitch":36,"sourceId":"src1","trackId":"t1","zoneId":"kick"}})");
    EXPECT_TRUE(p.tracks[0].devices[1].zones.empty());
}

TEST(ApplyDevices, ParamSetInverseClearsOrRestoresTheExactValue) {
    Project p = with_devices();
    // No value is stored yet, so the inverse is a clear and not a set to some default.
    auto first = check_apply(p, DeviceParamSet{"t1", "d1", "cutoff", f64(440.0)});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(
        first->inverse->envelope().dump(),
        R"({"name":"device.param.clear","params":{"deviceId":"d1","key":"cutoff","trackId":"t1"}})");
    auto second = check_apply(p, DeviceParamSet{"t1", "d1", "cutoff", u64(1000)});
    ASSERT_TRUE(second.has_value());
    // The old value returns as 440.0, with its decimal point; the text comparison catches a float
    // that comes back as the integer 440.
    EXPECT_EQ(
        second->inverse->envelope().dump(),
        R"({"name":"device.param.set","params":{"deviceId":"d1","key":"cutoff","trackId":"t1","value":440.0}})");
    auto cleared = check_apply(p, DeviceParamClear{"t1", "d1", "cutoff"});
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(
        cleared->inverse->envelope().dump(),
        R"({"name":"device.param.set","params":{"deviceId":"d1","key":"cutoff","trackId":"t1","value":1000}})");
    // Clearing erases the entry itself, leaving the same empty map as before the first set.
    EXPECT_TRUE(p.tracks[0].devices[0].params.empty());
}

TEST(ApplyDevices, RemoveUndoesWithParamsInKeyOrderThenZonesInListOrder) {
    Project p = with_devices();
    // Parameters and zones are both added in the reverse of the expected order, release before
    // attack and the zone at 48 before the one at 36, so a sequence that merely replayed the
    // additions would fail.
    ASSERT_TRUE(check_apply(p, DeviceParamSet{"t1", "d1", "release", u64(300)}).has_value());
    ASSERT_TRUE(check_apply(p, DeviceParamSet{"t1", "d1", "attack", f64(0.5)}).has_value());
    ASSERT_TRUE(check_apply(p, zone("d1", "z1", u64(48), u64(59))).has_value());
    ASSERT_TRUE(check_apply(p, zone("d1", "z2", u64(36), u64(47))).has_value());
    auto r = check_apply(p, DeviceRemove{"t1", "d1"});
    ASSERT_TRUE(r.has_value());
    std::vector<std::string> steps;
    for (const Cmd& c : r->undo_sequence) {
        const auto params = c.params_value();
        // Labels a step with its parameter key or zone id. device.add has neither, which is why
        // its label ends in a space.
        steps.push_back(std::string(c.name()) + " " +
                        (params.contains("key")      ? params["key"].get<std::string>()
                         : params.contains("zoneId") ? params["zoneId"].get<std::string>()
                                                     : ""));
    }
    // The device must come first, since the later commands refuse an unknown device. Parameters
    // follow in key order, then zones in list order, where z2 (low key 36) precedes z1 (48).
    EXPECT_EQ(steps, (std::vector<std::string>{"device.add ", "device.param.set attack",
                                               "device.param.set release", "device.zone.add z2",
                                               "device.zone.add z1"}));
    // For a device with contents the inverse is only the first step; applied alone it would bring
    // back the device without its parameters and zones. Full undo needs the whole sequence.
    EXPECT_EQ(*r->inverse, r->undo_sequence.front());
    EXPECT_EQ(r->changes, std::vector{ChangeScope::track("t1")});
    // The other devices keep their order.
    ASSERT_EQ(p.tracks[0].devices.size(), 2u);
    EXPECT_EQ(p.tracks[0].devices[0].id, "k1");
    EXPECT_EQ(p.tracks[0].devices[1].id, "s1");
}

// Stored projects can hold what no command can write back; removing such a
// record is refused up front, so that its undo never stops half way.
TEST(ApplyDevices, RemovalsThatCouldNotBeUndoneAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below must not capture. Each one edits the
        // stored device directly, because no command would accept the state it creates.
        void (*stage)(Device& sampler);
        Cmd cmd;
        std::string message;
    };
    // Each case leaves something the add and set commands would refuse: an unknown field, an
    // unknown parameter key, a pitch that is fractional or outside [0, 127], or a zone on a synth.
    // Device removal also checks the zones inside the device, and the message begins with the
    // command that was refused.
    const std::vector<Case> cases{
        {"unknown key on the device", [](Device& d) { d.extra["legacy"] = 1; },
         DeviceRemove{"t1", "d1"},
         "device.remove: device d1 carries 1 unknown field(s) that no catalog command in this "
         "build can restore, so "
         "removing it would not be undoable"},
        {"unknown key on a zone", [](Device& d) { d.zones[0].extra["legacy"] = 1; },
         DeviceRemove{"t1", "d1"},
         "device.remove: zone z1 carries 1 unknown field(s) that no catalog command in this build "
         "can restore, so "
         "removing it would not be undoable"},
        {"unknown key on the zone removed",
         [](Device& d) {
             // Two fields, so that the count in the message is shown to be real and not a fixed 1.
             d.zones[0].extra["a"] = 1;
             d.zones[0].extra["b"] = 2;
         },
         DeviceZoneRemove{"t1", "d1", "z1"},
         "device.zone.remove: zone z1 carries 2 unknown field(s) that no catalog command in this "
         "build can restore, "
         "so removing it would not be undoable"},
        {"parameter key this build does not know",
         [](Device& d) { d.params["volume"] = Num::from_u64(3); }, DeviceRemove{"t1", "d1"},
         "device.remove: device d1 stores a value for 'volume', which device.param.set cannot "
         "restore (not an "
         "instrument parameter this build knows), so removing the device would not be undoable; "
         "clear it first "
         "(device.param.clear)"},
        {"fractional pitch, zone removal",
         [](Device& d) { d.zones[0].lo_pitch = *Num::from_f64(35.9); },
         DeviceZoneRemove{"t1", "d1", "z1"},
         "device.zone.remove: zone z1 could not be re-created by device.zone.add (loPitch 35.9 is "
         "fractional; zones "
         "take whole MIDI note numbers), so removing it would not be undoable; leave it in place, "
         "and add a corrected "
         "zone beside it with device.zone.add if needed"},
        {"fractional pitch, device removal",
         [](Device& d) { d.zones[0].root_pitch = *Num::from_f64(60.5); }, DeviceRemove{"t1", "d1"},
         "device.remove: zone z1 could not be re-created by device.zone.add (rootPitch 60.5 is "
         "fractional; zones take "
         "whole MIDI note numbers), so removing it would not be undoable; leave it in place, and "
         "add a corrected zone "
         "beside it with device.zone.add if needed"},
        {"pitch out of range", [](Device& d) { d.zones[0].hi_pitch = Num::from_u64(200); },
         DeviceZoneRemove{"t1", "d1", "z1"},
         "device.zone.remove: zone z1 could not be re-created by device.zone.add (hiPitch 200 is "
         "outside [0, 127]), so "
         "removing it would not be undoable; leave it in place, and add a corrected zone beside it "
         "with "
         "device.zone.add if needed"},
        {"zone on a device stored as a synth", [](Device& d) { d.kind = DeviceKind::Synth; },
         DeviceZoneRemove{"t1", "d1", "z1"},
         "device.zone.remove: zone z1 could not be re-created by device.zone.add (device d1 is a "
         "synth, which takes no "
         "zones), so removing it would not be undoable; leave it in place, and add a corrected "
         "zone beside it with "
         "device.zone.add if needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = with_devices();
        ASSERT_TRUE(check_apply(p, zone("d1", "z1", u64(40), u64(50))).has_value());
        // Must follow the zone addition, since most stages edit zones[0], and a device already
        // turned into a synth would refuse the zone.
        c.stage(p.tracks[0].devices[0]);
        auto r = check_apply(p, c.cmd);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), CommandError(K::InvalidParams, c.message));
    }
}

// Two zones of one id in a stored device: removing the first is the repair
// (its undo is refused whole at its one command); removing the device, whose
// undo would stop at the second zone, is refused until then.
TEST(ApplyDevices, RepeatedZoneIdIsRepairedByRemovingOne) {
    Project p = with_devices();
    ASSERT_TRUE(check_apply(p, zone("d1", "z1", u64(40), u64(50))).has_value());
    ASSERT_TRUE(check_apply(p, zone("d1", "z2", u64(60), u64(70))).has_value());
    // The id is overwritten in place because device.zone.add refuses a second z1 on the same
    // device.
    p.tracks[0].devices[0].zones[1].id = "z1";
    EXPECT_EQ(
        check_apply(p, DeviceRemove{"t1", "d1"}).error(),
        CommandError(K::InvalidParams,
                     "device.remove: device d1 holds two zones with id z1, which device.zone.add "
                     "cannot both "
                     "restore, so removing it would not be undoable; remove one of them first "
                     "(device.zone.remove)"));
    // Applied directly, without check_apply, because this undo cannot succeed: a z1 is still on
    // the device, so adding the removed one back is a duplicate, as the next check shows.
    auto r = p.apply_cmd(DeviceZoneRemove{"t1", "d1", "z1"});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(p.apply_cmd(*r->inverse).error(), CommandError(K::DuplicateId, "z1"));
    // With one z1 left, the device can be rebuilt by commands again and its removal is accepted.
    EXPECT_TRUE(check_apply(p, DeviceRemove{"t1", "d1"}).has_value());
}

TEST(ApplyDevices, UnknownStoredKeyCanBeClearedThenTheDeviceRemoved) {
    Project p = with_devices();
    // Written past the commands, as device.param.set refuses the key volume.
    p.tracks[0].devices[0].params["volume"] = f64(0.5);
    ASSERT_FALSE(p.apply_cmd(DeviceRemove{"t1", "d1"}).has_value());
    // A clear goes by what the device stores, not by the list of known keys, so it works where a
    // set would not. Its inverse is a set of volume, which is refused, hence apply_cmd here in
    // place of check_apply.
    auto cleared = p.apply_cmd(DeviceParamClear{"t1", "d1", "volume"});
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->inverse->name(), "device.param.set");
    EXPECT_TRUE(check_apply(p, DeviceRemove{"t1", "d1"}).has_value());
}

TEST(ApplyDevices, RestoreSequenceRebuildsTheDeviceOnAnotherProject) {
    Project p = with_devices();
    // The negative integer here and the fractional gain and pan below make the final comparison
    // cover values that are neither zero nor default.
    ASSERT_TRUE(check_apply(p, DeviceParamSet{"t1", "d1", "gain", i64(-6)}).has_value());
    DeviceZoneAdd z = zone("d1", "z1", u64(40), u64(50));
    z.gain_db = f64(-3.5);
    z.pan = f64(0.25);
    ASSERT_TRUE(check_apply(p, z).has_value());
    // A copy, so the comparison at the end does not depend on p.
    const Device device = p.tracks[0].devices[0];
    ASSERT_TRUE(check_device_restorable("track.remove", device).has_value());
    Project other = base_project();
    // The commands run in the order given, on a different project and on t2 instead of t1: the
    // sequence must take its track from the argument and hold everything needed to rebuild the
    // device.
    for (const Cmd& c : device_restore_sequence("t2", device))
        ASSERT_TRUE(other.apply_cmd(c).has_value()) << c.envelope();
    ASSERT_EQ(other.tracks[1].devices.size(), 1u);
    // Compares the whole device, so a parameter, zone or number that was lost or altered on the
    // way fails here.
    EXPECT_EQ(other.tracks[1].devices[0], device);
}

}  // namespace
}  // namespace velkor::timeline_core::testing
