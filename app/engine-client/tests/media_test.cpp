// Audio import, sample binding, waveform tiles and the landing, against the
// real engine with a few entries watched or answered in its place.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "canned_library.hpp"
#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

namespace fs = std::filesystem;
using testing::canned;
using testing::TempDir;

// Runs audio import, sample binding, waveform tiles and landing on a RealStudioEngine built over
// the canned library, which records calls by name and can return a prepared answer in place of the
// engine's. The fixture opens a package in a temporary folder; tests change it through commands
// and read the result back with poll(). The recorder is shared by the whole program, so make()
// resets it each time. Calling make() again reopens the same package with other paths, keeping the
// project but replacing the engine object.
class MediaTest : public ::testing::Test {
  protected:
    void SetUp() override { make({}); }
    // The old engine is destroyed before the new one is created, so two engines never have the
    // same package open at once.
    void make(StudioPaths paths) {
        testing::keep_off_audio_devices();
        canned().reset();
        engine.reset();
        RealStudioEngineSeams seams;
        seams.library = &testing::canned_library();
        seams.paths = std::move(paths);
        auto made = RealStudioEngine::create(dir.package(), false, seams);
        ASSERT_TRUE(made) << made.error().description();
        engine = std::move(*made);
    }
    // Passing no revision asks for the current state whether or not it has changed. An empty
    // answer makes value() throw, which fails the test.
    StudioProjectSnapshot poll() { return engine->snapshot(std::nullopt).value(); }
    // A track with the sine imported at tick 0; its one clip.
    StudioClipSnapshot importedSine(double seconds = 1.0) {
        EXPECT_TRUE(engine->send(cmd::TrackAdd{"t1", "Audio", 0}).ok);
        // Commands name the track "t1", while importAudio takes the UUID that the snapshot gives
        // that track, so it is read from a poll first.
        const Uuid track = poll().tracks.at(0).id;
        auto r = engine->importAudio(testing::sine_wav(dir, seconds), track, 0);
        EXPECT_TRUE(r.ok) << r.message.value_or("");
        return poll().tracks.at(0).clips.at(0);
    }

    TempDir dir;
    std::unique_ptr<RealStudioEngine> engine;
};

TEST_F(MediaTest, ImportNeedsAKnownTrackAndStartsAtZeroOrLater) {
    EXPECT_EQ(engine->importAudio("/x.wav", std::nullopt, 0).message,
              "No target track is selected.");
    EXPECT_EQ(engine->importAudio("/x.wav", random_uuid_source()(), 0).message,
              "No target track is selected.");
    // Both refusals, for no track and for an unknown one, are made before any command is sent.
    EXPECT_TRUE(canned().callsOf("command:import.audio").empty());

    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t1", "Audio", 0}).ok);
    const Uuid track = poll().tracks.at(0).id;
    auto r = engine->importAudio(testing::sine_wav(dir), track, -500);
    ASSERT_TRUE(r.ok) << r.message.value_or("");
    const auto sent = canned().callsOf("command:import.audio");
    ASSERT_EQ(sent.size(), 1u);
    // The start of -500 was raised to 0 before sending, and the track's UUID was turned back into
    // the engine's own "t1".
    EXPECT_EQ(sent[0].args.at("startTicks"), 0);
    EXPECT_EQ(sent[0].args.at("targetTrackId"), "t1");
    const auto s = poll();
    ASSERT_EQ(s.tracks.at(0).clips.size(), 1u);
    EXPECT_EQ(s.tracks.at(0).clips[0].lengthTicks, 1920);  // one second at 120 BPM

    // The engine's refusal, in its own words.
    auto missing = engine->importAudio((dir.path() / "missing.wav").string(), track, 0);
    EXPECT_FALSE(missing.ok);
    ASSERT_TRUE(missing.message);
    EXPECT_EQ(missing.message->find("FfiError"), std::string::npos);
}

TEST_F(MediaTest, BindSamplesArgumentsAndRealZones) {
    StudioSampleBindRequest req;
    req.trackID = random_uuid_source()();
    EXPECT_EQ(engine->bindSamples(req),
              (StudioSampleBindOutcome{
                  false, "That track is no longer in the project.", {}, {}, false, {}}));
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t1", "Pads", 0}).ok);
    req.trackID = poll().tracks.at(0).id;
    // Empty strings for the device and the kind count as unset: they are left out of the
    // arguments, not sent as "".
    req.deviceID = "";
    req.kind = "";
    req.reason = "load a pad";
    req.bindings = {{testing::sine_wav(dir), 60, 0, 127, std::nullopt, std::nullopt},
                    {testing::sine_wav(dir), 72, 70, 80, -3.0, 0.25}};
    (void)engine->bindSamples(req);  // the engine wants a kind for a new device
    auto sent = canned().callsOf("bindSamples");
    ASSERT_EQ(sent.size(), 1u);
    const Json& a = sent[0].args;
    EXPECT_FALSE(a.contains("deviceId"));
    EXPECT_FALSE(a.contains("kind"));
    EXPECT_FALSE(a.contains("removeZoneIds"));
    EXPECT_EQ(a.at("trackId"), "t1");
    EXPECT_EQ(a.at("reason"), "load a pad");
    // Gain and pan are sent only when set, so the first binding has four members and the second
    // also carries -3.0 and 0.25.
    EXPECT_EQ(a.at("bindings")[0].size(), 4u);
    EXPECT_EQ(a.at("bindings")[1].at("gainDb"), -3.0);
    EXPECT_EQ(a.at("bindings")[1].at("pan"), 0.25);

    req.kind = "sampler";
    auto out = engine->bindSamples(req);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    EXPECT_EQ(canned().callsOf("bindSamples").back().args.at("kind"), "sampler");
    EXPECT_TRUE(out.createdDevice);
    ASSERT_TRUE(out.deviceID);
    EXPECT_EQ(out.kind, "sampler");
    EXPECT_EQ(out.zoneIDs.size(), 2u);
    const auto s = poll();
    ASSERT_EQ(s.tracks.at(0).devices.size(), 1u);
    // The id in the outcome is the one the snapshot shows, so a caller can find the new device
    // with it.
    EXPECT_EQ(s.tracks.at(0).devices[0].id, *out.deviceID);
    EXPECT_EQ(s.tracks.at(0).devices[0].zones.size(), 2u);

    // A reply with a zone lacking its id and no "createdDevice".
    canned().answers["bindSamples"] = {
        R"({"deviceId":"d","zones":[{"zoneId":"z1"},{},{"zoneId":"z2"}]})", {}};
    req.removeZoneIDs = {"zq"};
    // The zone without an id is skipped, leaving two ids from three zones, and a missing
    // "createdDevice" reads as false.
    auto read = engine->bindSamples(req);
    EXPECT_EQ(read.zoneIDs, (std::vector<std::string>{"z1", "z2"}));
    EXPECT_FALSE(read.createdDevice);
    EXPECT_EQ(canned().callsOf("bindSamples").back().args.at("removeZoneIds"), Json{"zq"});

    canned().answers["bindSamples"] = {
        "", FfiError{FfiErrorKind::InvalidArgument, {}, "no sounds to load and nothing to remove"}};
    // The outcome carries the engine's message alone, with no error kind, and its other fields
    // stay empty.
    auto refused = engine->bindSamples(req);
    EXPECT_EQ(refused, (StudioSampleBindOutcome{
                           false, "no sounds to load and nothing to remove", {}, {}, false, {}}));
}

TEST_F(MediaTest, ATrackAddedUnderAUuidIsBoundByThatUuid) {
    // The UUID's text serves as the engine's track id, so the id sent to the engine and the one in
    // the snapshot are the same, unlike a track named "t1".
    const Uuid id = random_uuid_source()();
    ASSERT_TRUE(engine->send(cmd::TrackAdd{id.text(), "Sampler", 0}).ok);
    StudioSampleBindRequest req;
    req.trackID = id;
    req.kind = "sampler";
    req.reason = "Add a sampler track";
    req.bindings = {{testing::sine_wav(dir), 60, 0, 127, std::nullopt, std::nullopt}};
    auto out = engine->bindSamples(req);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    EXPECT_EQ(canned().callsOf("bindSamples").back().args.at("trackId"), id.text());
    // The snapshot names the track by the same UUID.
    const auto s = poll();
    ASSERT_EQ(s.tracks.size(), 1u);
    EXPECT_EQ(s.tracks[0].id, id);
    EXPECT_EQ(s.tracks[0].devices.size(), 1u);
}

TEST_F(MediaTest, TileGeometryAtBucketZero) {
    const auto clip = importedSine();
    auto tile = engine->waveformTile({clip.waveformSeed, 0, 0});
    ASSERT_TRUE(tile);
    const auto calls = canned().callsOf("tiles");
    ASSERT_EQ(calls.size(), 1u);
    // A tile bin is 120 ticks, or 3000 frames at 25 frames a tick, so 256 bins span 768000 frames.
    // The 375 engine bins asked for cover that span at 2048 frames each, finer than one tile bin.
    // The request follows the tile's width, not the clip's 48000 frames.
    EXPECT_EQ(calls[0].args.at("zoom"), 3);
    EXPECT_EQ(calls[0].args.at("startBin"), 0);
    EXPECT_EQ(calls[0].args.at("maxBins"), 375);
    EXPECT_EQ(tile->ticksPerBin, 120);
    ASSERT_EQ(tile->peaks.size(), 256u);

    // Wholly before the source: zeros, no call.
    canned().calls.clear();
    // Tile -1 ends where the source begins, so its silence is known without asking the engine.
    auto before = engine->waveformTile({clip.waveformSeed, 0, -1});
    ASSERT_TRUE(before);
    EXPECT_EQ(before->peaks, std::vector<float>(256, 0.0f));
    EXPECT_TRUE(canned().callsOf("tiles").empty());
    // A seed that matches no clip gives no tile at all, which callers can tell apart from a silent
    // one.
    EXPECT_FALSE(engine->waveformTile({clip.waveformSeed ^ 2, 0, 0}));
}

// A 16-bit sine of amplitude 0.5 reads 0.5 in every bin of the clip and 0
// after it, at several zooms.
TEST_F(MediaTest, SineReadsItsAmplitudeAcrossTheClip) {
    const auto clip = importedSine();
    for (int bucket : {-2, 0, 3}) {
        auto tile = engine->waveformTile({clip.waveformSeed, bucket, 0});
        ASSERT_TRUE(tile);
        // One second is 48000 frames and 1920 ticks, which gives 25 frames a tick.
        const double framesPerBin = 25.0 * static_cast<double>(tile->ticksPerBin);
        // Counts the bins that lie wholly inside the clip. At bucket 0 a bin is 3000 frames, so
        // 48000 / 3000 gives 16, bins 0 to 15.
        const int inside = static_cast<int>(48000 / framesPerBin);
        for (int i = 0; i < 256; ++i) {
            // The bin with index equal to inside is not checked, because the clip may end partway
            // through it and its value then depends on rounding.
            if (i < inside) {
                EXPECT_NEAR(tile->peaks[i], 0.5, 2e-3) << "bucket " << bucket << " bin " << i;
            } else if (i > inside) {
                EXPECT_EQ(tile->peaks[i], 0.0f) << "bucket " << bucket << " bin " << i;
            }
        }
    }
}

// Both pieces of a split play the same source: each draws its own span.
TEST_F(MediaTest, SplitPiecesBothDrawTheirHalf) {
    const auto clip = importedSine();
    // 960 is half of the clip's 1920 ticks, so each piece covers 8 bins of 120 ticks at bucket 0.
    ASSERT_TRUE(engine->send(cmd::ClipSplit{clip.id, 960}).ok);
    const auto s = poll();
    ASSERT_EQ(s.tracks.at(0).clips.size(), 2u);
    const auto& a = s.tracks[0].clips[0];
    const auto& b = s.tracks[0].clips[1];
    // The seed stands for the source and not for the clip, so a tile request cannot name one
    // piece; the pieces differ only in their offset.
    ASSERT_EQ(a.waveformSeed, b.waveformSeed);
    EXPECT_EQ(a.sourceOffsetTicks, 0);
    EXPECT_EQ(b.sourceOffsetTicks, 960);
    canned().calls.clear();
    auto tile = engine->waveformTile({a.waveformSeed, 0, 0});
    ASSERT_TRUE(tile);
    // One tile request becomes one engine call for each piece, and the two results are merged into
    // a single tile.
    EXPECT_EQ(canned().callsOf("tiles").size(), 2u);
    // Bins 0 to 7 come from the first piece and 8 to 15 from the second; if only one were drawn,
    // half of these would read 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(tile->peaks[i], 0.5, 2e-3) << "bin " << i;
    for (int i = 17; i < 256; ++i)
        EXPECT_EQ(tile->peaks[i], 0.0f) << "bin " << i;
}

// A bin the engine could not measure keeps its place as silence.
TEST_F(MediaTest, NullPeaksKeepTheirPlace) {
    const auto clip = importedSine();
    // Bucket -4: 7 ticks, 175 frames per bin, against engine bins of 256.
    canned().answers["tiles"] = {R"({"peaks":[0.5,null,0.7]})", {}};
    // Each tile bin takes the highest peak among the engine bins it overlaps. If the null were
    // dropped, 0.7 would move to frames 256-511: bin 1 would read 0.7 and bin 3 would read 0.
    auto tile = engine->waveformTile({clip.waveformSeed, -4, 0});
    ASSERT_TRUE(tile);
    EXPECT_FLOAT_EQ(tile->peaks[0], 0.5f);
    EXPECT_FLOAT_EQ(tile->peaks[1], 0.5f);  // frames 175-350: bins 0 and the null
    EXPECT_FLOAT_EQ(tile->peaks[3], 0.7f);  // frames 525-700: bin 2 only
    // Frames 700-875 still touch engine bin 2, which ends at frame 768.
    EXPECT_FLOAT_EQ(tile->peaks[4], 0.7f);
    // Frames 875-1050 lie past the three peaks in the reply, and what is not covered reads as 0.
    EXPECT_EQ(tile->peaks[5], 0.0f);

    // A reply that cannot be parsed still gives a tile, all silent, whereas an error from the
    // engine below gives none.
    canned().answers["tiles"] = {"not json", {}};
    tile = engine->waveformTile({clip.waveformSeed, 0, 0});
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->peaks, std::vector<float>(256, 0.0f));
    canned().answers["tiles"] = {"", FfiError{FfiErrorKind::Command, "unknown_clip", "gone"}};
    EXPECT_FALSE(engine->waveformTile({clip.waveformSeed, 0, 0}));
}

TEST_F(MediaTest, LandingArgumentsTable) {
    // Unset options are left out of the arguments. An empty key is left out as well, but an empty
    // genModel or projectName is sent as "", and an empty list of section tags is not sent.
    struct Case {
        StudioLandingRequest request;
        Json present;                     // members that must be sent with these values
        std::vector<std::string> absent;  // members that must not be sent
    } cases[] = {
        {{"/mix.wav",
          "a prompt",
          std::nullopt,
          std::nullopt,
          {},
          std::nullopt,
          std::nullopt,
          std::nullopt},
         {{"sourceAudioRef", "/mix.wav"},
          {"prompt", "a prompt"},
          {"source", "generated"},
          {"separator", "htdemucs"}},
         {"declaredBpm", "key", "sectionTags", "seed", "genModel", "projectName", "pythonSrc"}},
        {{"/m.wav", "", 96.5, "", {"verse", "chorus"}, 7, "", ""},
         {{"declaredBpm", 96.5},
          {"sectionTags", {"verse", "chorus"}},
          {"seed", 7},
          {"genModel", ""},
          {"projectName", ""}},
         {"key"}},
        {{"/m.wav", "", std::nullopt, "A minor", {}, std::nullopt, "m1", "Song"},
         {{"key", "A minor"}, {"genModel", "m1"}, {"projectName", "Song"}},
         {"sectionTags"}},
    };
    StudioPaths paths;
    // An environment that answers nothing keeps "pythonSrc" out of the arguments, even on a
    // machine where the variable is set.
    paths.environment = [](std::string_view) { return std::nullopt; };
    make(paths);
    // With a canned error no separation runs, so the cases look only at what would be sent and at
    // how the refusal is worded.
    canned().answers["openInStudio"] = {"", FfiError{FfiErrorKind::Audio, {}, "no separator"}};
    for (const auto& c : cases) {
        canned().calls.clear();
        auto r = engine->openInStudio(c.request);
        EXPECT_EQ(r, (StudioCommandResult{false, "Open in Studio: no separator"}));
        const auto sent = canned().callsOf("openInStudio");
        ASSERT_EQ(sent.size(), 1u);
        // value() gives null for a member that was not sent, so a missing one shows up as a
        // mismatch under its key instead of an exception.
        for (const auto& [k, v] : c.present.items())
            EXPECT_EQ(sent[0].args.value(k, Json()), v) << k;
        for (const auto& k : c.absent)
            EXPECT_FALSE(sent[0].args.contains(k)) << k;
        // Landing goes through the engine's own entry, never the agent tool.
        EXPECT_TRUE(canned().callsOf("tool:studio_open_in_studio").empty());
    }
}

TEST(ResolvePythonSrc, Table) {
    TempDir dir;
    const fs::path withMarker = dir.path() / "share";
    fs::create_directories(withMarker / "python/velkor_backend");
    std::ofstream(withMarker / "python/velkor_backend/rpc_server.py") << "";
    const fs::path bare = dir.path() / "bare";
    // This folder has python but not the marker file rpc_server.py, so it does not count as a
    // source.
    fs::create_directories(bare / "python");
    // A checkout under the working directory is never taken.
    const fs::path cwd = dir.path() / "cwd";
    fs::create_directories(cwd / "src/python/velkor_backend");
    std::ofstream(cwd / "src/python/velkor_backend/rpc_server.py") << "";
    const fs::path old = fs::current_path();
    fs::current_path(cwd);
    // Resources holding the marker win over the variable. Otherwise a non-empty variable is
    // returned as it stands, although nothing here creates /dev/src, and an empty one counts as
    // unset.
    struct Case {
        std::string resources;
        std::optional<std::string> env;
        std::optional<std::string> expected;
    } cases[] = {
        {withMarker.string(), "/elsewhere", (withMarker / "python").string()},
        {bare.string(), "", ""},
        {bare.string(), "/dev/src", "/dev/src"},
        {"", std::nullopt, std::nullopt},
        {bare.string(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        StudioPaths p;
        p.resources = c.resources;
        p.environment = [&](std::string_view name) -> std::optional<std::string> {
            return name == "VELKORS_PYTHON_SRC" ? c.env : std::nullopt;
        };
        EXPECT_EQ(RealStudioEngine::resolvePythonSrc(p), c.expected) << c.resources;
    }
    // The working directory belongs to the whole process, so it is put back for later tests,
    // before the temporary folder holding cwd is removed.
    fs::current_path(old);
}

// A real landing with the separator double: the maps empty until the new
// project's snapshot, the landing journaled as the person's.
TEST_F(MediaTest, LandingEmptiesTheMapsOnlyOnSuccess) {
    const auto clip = importedSine();
    const Uuid track = poll().tracks.at(0).id;
    canned().answers["openInStudio"] = {"", FfiError{FfiErrorKind::Io, {}, "disk full"}};
    EXPECT_EQ(engine->openInStudio({testing::sine_wav(dir), "p"}).message,
              "Open in Studio: disk full");
    // After a failed landing the old project is still open, so its seeds and track ids must go on
    // resolving.
    EXPECT_TRUE(engine->waveformTile({clip.waveformSeed, 0, 0}));
    EXPECT_TRUE(engine->engineTrackID(track));
    canned().answers.clear();

    const fs::path backend = dir.path() / "backend";
    fs::create_directories(backend / "velkor_backend");
    std::ofstream(backend / "velkor_backend/rpc_server.py") << "";
    // The interpreter is set in the process environment, while the source folder reaches the
    // client through paths.environment below.
    setenv("VELKORS_PYTHON", VELKOR_SEPARATOR_DOUBLE, 1);
    // Clears any mode inherited from the shell, so the double runs in its default way.
    unsetenv("VELKORS_DOUBLE_MODE");
    StudioPaths paths;
    paths.environment = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "VELKORS_PYTHON_SRC") return backend.string();
        return std::nullopt;
    };
    make(paths);  // the same package: its track and clip are there
    // The ids are read again from the engine object that will do the landing.
    const auto before = poll();
    const auto clip2 = before.tracks.at(0).clips.at(0);
    const Uuid track2 = before.tracks.at(0).id;
    const std::string mix = (dir.path() / "mix.wav").string();
    // Uses the sox program to make a three-second stereo mix of two plucked notes, at 220 and 330
    // Hz.
    ASSERT_EQ(std::system(("sox -q -n -r 48000 -c 2 -b 16 '" + mix +
                           "' synth 3 pluck 220 pluck 330 gain -6")
                              .c_str()),
              0);
    auto landed = engine->openInStudio({mix,
                                        "a song",
                                        120.0,
                                        std::nullopt,
                                        {},
                                        std::nullopt,
                                        std::nullopt,
                                        std::string("Landed")});
    ASSERT_TRUE(landed.ok) << landed.message.value_or("");
    EXPECT_EQ(canned().callsOf("openInStudio").at(0).args.at("pythonSrc"), backend.string());
    // These checks must come before the next poll(), because that snapshot fills the maps again.
    // Until then the old seed and track id lead nowhere, and an import to the old track is refused
    // as if none were selected.
    EXPECT_FALSE(engine->waveformTile({clip2.waveformSeed, 0, 0}));
    EXPECT_EQ(engine->importAudio(mix, track2, 0).message, "No target track is selected.");
    EXPECT_FALSE(engine->engineTrackID(track2));

    const auto s = poll();
    EXPECT_EQ(s.name, "Landed");
    ASSERT_FALSE(s.tracks.empty());
    // The snapshot just taken has registered the new project's tracks, so their ids resolve again.
    EXPECT_TRUE(engine->engineTrackID(s.tracks[0].id));
    // The person's landing: the engine journals it under the app, not the assistant.
    auto journal = engine->copilotClient().tool("studio_journal", Json{{"limit", 500}});
    ASSERT_TRUE(journal);
    // Without this flag the loop would pass on a journal that has no "gen.landed" entry at all.
    bool seen = false;
    for (const auto& e : journal->raw().at("entries")) {
        if (e.value("name", "") != "gen.landed") continue;
        seen = true;
        EXPECT_EQ(e.at("actor").at("name"), "app") << e.dump();
        EXPECT_EQ(e.at("actor").at("kind"), "user") << e.dump();
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace velkor::engine_client
