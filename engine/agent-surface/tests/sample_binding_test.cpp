/*
 * Exercises bind_samples_json, which loads sound files into a sampler or drum rack on a track,
 * against a host held in memory. Each test builds its own rig, which writes two short WAV files
 * and prepares four tracks: one empty, one with a synth, one with a sampler and one with a drum
 * rack. Successful calls are checked through the returned JSON, the session's journal and the
 * project. Refused calls are checked by what they leave alone, chiefly the journal's sequence
 * number and the asset cache.
 */
#include <gtest/gtest.h>

#include "deliver_fixture.hpp"
#include "velkor/agent_surface/host/sample_binding.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::add_track;
using testing::memory_host;
using testing::sine;
using testing::TempDir;

// Members are destroyed in reverse order, so dir, declared first, outlives the host that loaded
// files from it.
struct BindingRig {
    TempDir dir;
    StudioHost host = memory_host();
    std::string kick, snare;
    std::string sampler_id, sampler_zone, drum_id, drum_zone;

    // Uses EXPECT rather than ASSERT because a fatal assertion returns from the function, which a
    // constructor doesn't allow. A failed setup step is therefore reported and the test body still
    // runs.
    BindingRig() {
        kick = (dir.path / "kick.wav").string();
        snare = (dir.path / "snare.wav").string();
        EXPECT_TRUE(render::write_wav_f32(kick, sine(480, 0.5f), 48000).has_value());
        EXPECT_TRUE(render::write_wav_f32(snare, sine(960, 0.4f, 880.0f), 48000).has_value());
        for (const char* id : {"empty", "syn", "smp", "drm"})
            add_track(host, id);
        // The synth goes in through a direct command, since binding sounds creates only samplers
        // and drum racks.
        EXPECT_TRUE(host.submit(app_actor(), "device.add",
                                {{"trackId", "syn"}, {"deviceId", "syn1"}, {"kind", "synth"}}));
        // Only the kick is loaded during setup. The snare stays unread, so a test that binds it
        // can tell from the asset cache whether a refused call got as far as reading the file.
        auto s =
            bind({{"trackId", "smp"}, {"kind", "sampler"}, {"bindings", {{{"sourcePath", kick}}}}});
        // One pad on key 36. The span and collision tests below count from this key.
        auto d = bind({{"trackId", "drm"},
                       {"kind", "drum"},
                       {"bindings", {{{"sourcePath", kick}, {"loPitch", 36}, {"hiPitch", 36}}}}});
        EXPECT_TRUE(s && d);
        // Reading an expected that holds an error would be undefined, so the ids are filled in
        // only when both calls succeeded.
        if (s && d) {
            sampler_id = (*s)["deviceId"];
            sampler_zone = (*s)["zones"][0]["zoneId"];
            drum_id = (*d)["deviceId"];
            drum_zone = (*d)["zones"][0]["zoneId"];
        }
    }
    std::expected<json, StudioError> bind(const json& args) {
        return bind_samples_json(host, PathCaller::person(), args);
    }
    // Low and high key are equal because a drum pad must cover exactly one key.
    json pad(int key) const { return {{"sourcePath", snare}, {"loPitch", key}, {"hiPitch", key}}; }
};

TEST(SampleBinding, NewSamplerWithOneSound) {
    BindingRig r;
    // Setup has journaled entries of its own, so the checks below look only at those from this
    // index on.
    const auto before = r.host.session.entries().size();
    auto got = r.bind({{"trackId", "empty"},
                       {"kind", "sampler"},
                       {"reason", "load"},
                       {"bindings", {{{"sourcePath", r.kick}, {"rootPitch", 60.5}}}}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ((*got)["createdDevice"], true);
    EXPECT_EQ((*got)["kind"], "sampler");
    ASSERT_EQ((*got)["zones"].size(), 1u);
    const json& z = (*got)["zones"][0];
    // A fractional root pitch is accepted: 60.5 comes back as 60. With no key limits given, the
    // zone spans the whole MIDI range.
    EXPECT_EQ(z["rootPitch"], 60);
    EXPECT_EQ(z["loPitch"], 0);
    EXPECT_EQ(z["hiPitch"], 127);
    EXPECT_TRUE(std::string(z["zoneId"]).starts_with("zone_"));
    EXPECT_TRUE(std::string((*got)["deviceId"]).starts_with("inst_"));
    std::vector<std::string> names;
    const auto& entries = r.host.session.entries();
    for (std::size_t i = before; i < entries.size(); ++i) {
        names.push_back(entries[i].name);
        EXPECT_EQ(entries[i].actor.name, "sampler");
    }
    // Creating the device and adding its zone share one transaction, so a reader of the journal
    // sees them begin and commit as a unit.
    EXPECT_EQ(names, (std::vector<std::string>{"txn.begin", "device.add", "device.zone.add",
                                               "txn.commit"}));
    // Offset 2 is device.zone.add, after txn.begin and device.add. Gain and pan that the caller
    // didn't give are left out of the command rather than written with default values.
    const json& add = entries[before + 2].params;
    EXPECT_FALSE(add.contains("gainDb"));
    EXPECT_FALSE(add.contains("pan"));
    // The reported number is the session's position after the commit, not that of the zone
    // command.
    EXPECT_EQ((*got)["seq"], r.host.session.seq());
    EXPECT_TRUE(asset_samples(r.host, std::string(z["sourceId"])));
    EXPECT_FALSE(asset_samples(r.host, std::string(64, '0')));
}

// Row order follows the order of the checks, and several rows would break more than one rule. The
// first has neither trackId nor bindings, for example, and must be refused for trackId.
TEST(SampleBinding, RefusalsInOrderChangeNothing) {
    BindingRig r;
    // A valid binding list, used where the fault under test lies in another argument.
    const json one = json::array({{{"sourcePath", r.snare}}});
    struct Case {
        json args;
        std::string message;
    };
    // Binding indexes in messages count from 0, so bindings[1] is the second sound. A
    // removeZoneIds that is a string and not an array counts as nothing to remove. In the last row
    // the pads already on key 36 and newly on 52 would span 17 keys, one more than the rack holds.
    const std::vector<Case> cases = {
        {{{"kind", "sampler"}}, "missing string param 'trackId'"},
        {{{"trackId", "empty"}, {"bindings", {{{"sourcePath", r.kick}}, {{"rootPitch", 60}}}}},
         "bindings[1]: sourcePath is required"},
        {{{"trackId", "nope"}, {"bindings", one}}, "unknown track nope"},
        {{{"trackId", "smp"}, {"deviceId", "d9"}, {"bindings", one}},
         "unknown device d9 on track smp"},
        {{{"trackId", "syn"}, {"deviceId", "syn1"}, {"bindings", one}},
         "device syn1 is a Synth, which synthesizes its sound and reads no audio file; a sound can "
         "only be loaded into a Sampler or a Drum Rack"},
        {{{"trackId", "smp"}, {"kind", "sampler"}, {"bindings", one}},
         "track smp already plays a sampler; remove it first (right-click the track header) before "
         "loading a different instrument"},
        {{{"trackId", "empty"}, {"kind", "synth"}, {"bindings", one}},
         "a Synth has no sound to load: it synthesizes. Use device.add for one"},
        {{{"trackId", "empty"}, {"deviceId", ""}, {"bindings", one}},
         "kind must be \"sampler\" or \"drum\", got None"},
        {{{"trackId", "empty"}, {"kind", "piano"}, {"bindings", one}},
         "kind must be \"sampler\" or \"drum\", got Some(\"piano\")"},
        {{{"trackId", "smp"}, {"deviceId", r.sampler_id}, {"removeZoneIds", "x"}},
         "no sounds to load and nothing to remove"},
        {{{"trackId", "smp"},
          {"deviceId", r.sampler_id},
          {"removeZoneIds", {"z9"}},
          {"bindings", one}},
         "device " + r.sampler_id + " has no zone z9 to replace"},
        {{{"trackId", "smp"},
          {"deviceId", r.sampler_id},
          {"bindings", {{{"sourcePath", r.snare}, {"rootPitch", -1}}}}},
         "bindings[0]: rootPitch -1 is not a MIDI note in 0..=127"},
        {{{"trackId", "smp"},
          {"deviceId", r.sampler_id},
          {"bindings", {{{"sourcePath", r.snare}, {"loPitch", 20}, {"hiPitch", 10}}}}},
         "bindings[0]: hiPitch 10 is below loPitch 20"},
        {{{"trackId", "drm"},
          {"deviceId", r.drum_id},
          {"bindings", {{{"sourcePath", r.snare}, {"loPitch", 37}, {"hiPitch", 38}}}}},
         "bindings[0]: a drum pad covers exactly one key, but this one spans 37..=38"},
        {{{"trackId", "smp"}, {"deviceId", r.sampler_id}, {"removeZoneIds", {r.sampler_zone}}},
         "that would leave sampler with no sounds at all, and an instrument with nothing to play "
         "cannot render; remove the instrument instead"},
        {{{"trackId", "drm"}, {"deviceId", r.drum_id}, {"bindings", {r.pad(36)}}},
         "two pads would land on the same key (36); replace the pad instead of stacking on it"},
        {{{"trackId", "drm"}, {"deviceId", r.drum_id}, {"bindings", {r.pad(52)}}},
         "those pads span keys 36..=52, wider than the 16-pad rack; a rack holds 16 keys in a row "
         "(a General MIDI kit, 36..=49, fits)"},
    };
    // All rows share one rig. That works because every refusal must leave it unchanged, and the
    // counts are read again before each call so that a failure is reported against its own row.
    for (const auto& c : cases) {
        const auto seq = r.host.session.seq();
        const auto cached = r.host.asset_cache.size();
        auto got = r.bind(c.args);
        ASSERT_FALSE(got.has_value()) << c.message;
        EXPECT_EQ(got.error().kind(), StudioErrorKind::InvalidArgument) << c.message;
        EXPECT_EQ(got.error().message(), c.message);
        EXPECT_EQ(r.host.session.seq(), seq) << c.message;
        EXPECT_EQ(r.host.asset_cache.size(), cached) << c.message;  // checked before any ingest
    }
}

TEST(SampleBinding, DrumKeySpanAndPadReplace) {
    BindingRig r;
    // The widest span allowed: keys 36 to 51 are exactly 16 in a row, where 52 is refused above.
    auto wide = r.bind({{"trackId", "drm"}, {"deviceId", r.drum_id}, {"bindings", {r.pad(51)}}});
    ASSERT_TRUE(wide.has_value()) << wide.error().text();  // 36..=51 spans 15
    // Removes the pad on key 36 and binds another to the same key in one call. The collision check
    // must treat the removed pad as already gone, because the same binding without the removal is
    // refused.
    auto replaced = r.bind({{"trackId", "drm"},
                            {"deviceId", r.drum_id},
                            {"removeZoneIds", {r.drum_zone}},
                            {"bindings", {r.pad(36)}}});
    ASSERT_TRUE(replaced.has_value()) << replaced.error().text();
    EXPECT_EQ((*replaced)["removedZoneIds"], json::array({r.drum_zone}));
    EXPECT_EQ((*replaced)["createdDevice"], false);
    const auto& track = *r.host.session.project().track("drm");
    ASSERT_EQ(track.devices.size(), 1u);
    // The pad on 51 and the new one on 36. The old zone's id no longer resolves, so the
    // replacement has an id of its own.
    EXPECT_EQ(track.devices[0].zones.size(), 2u);
    EXPECT_EQ(track.devices[0].zone(r.drum_zone), nullptr);
}

TEST(SampleBinding, RefusedCommandRollsBackAndMissingFileStopsBeforeJournal) {
    BindingRig r;
    // Plain auto takes a copy, so the comparison at the end is with the zones as they were and not
    // with live state.
    const auto zones = r.host.session.project().track("smp")->devices[0].zones;
    const auto seq = r.host.session.seq();
    // The unreadable file comes last, after two good ones, so the call can't journal the first
    // sounds before it finds the bad one.
    auto missing = r.bind({{"trackId", "smp"},
                           {"deviceId", r.sampler_id},
                           {"bindings",
                            {{{"sourcePath", r.snare}},
                             {{"sourcePath", r.kick}},
                             {{"sourcePath", (r.dir.path / "gone.wav").string()}}}}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), StudioErrorKind::Io);
    EXPECT_EQ(r.host.session.seq(), seq);

    // Counted afresh because the failed call above may already have loaded its two good files.
    const auto loaded = r.host.asset_cache.size();
    // Asks for a removal together with a pan of 5 that is refused. The error kind is Command and
    // not InvalidArgument, and the zone that was to be removed must still be there.
    auto bad_pan = r.bind({{"trackId", "smp"},
                           {"deviceId", r.sampler_id},
                           {"removeZoneIds", {r.sampler_zone}},
                           {"bindings", {{{"sourcePath", r.snare}, {"pan", 5}}}}});
    ASSERT_FALSE(bad_pan.has_value());
    EXPECT_EQ(bad_pan.error().kind(), StudioErrorKind::Command);
    EXPECT_EQ(r.host.session.project().track("smp")->devices[0].zones, zones);
    // A transaction left open would be a change in itself, even with the zones intact.
    EXPECT_FALSE(r.host.session.open_txn().has_value());
    // Refused before the sound is read: nothing loaded, nothing journaled.
    EXPECT_EQ(r.host.asset_cache.size(), loaded);
    EXPECT_EQ(r.host.session.seq(), seq);
}

}  // namespace
}  // namespace velkor::agent_surface
