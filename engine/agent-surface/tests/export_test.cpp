/*
 * Checks what bounces and exports write to disk. A case builds a host in memory with synthetic
 * sine clips, calls bounce_master or run_export with a caller and JSON parameters, then compares
 * the report, the files and the session's journal. Several cases render the same project by a
 * second route and require identical bytes. Others hold down the order of work: a refused request
 * must leave neither a file nor a journal entry, while a successful export adds one entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>

#include "deliver_fixture.hpp"
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {
namespace {

using nlohmann::json;
using testing::add_track;
using testing::memory_host;
using testing::place_audio;
using testing::sine;
using testing::TempDir;
namespace fs = std::filesystem;

// Gives null after recording a non-fatal failure, so callers have to assert the pointer before
// they read frames.
std::shared_ptr<const render::AudioBuf> read_wav(const fs::path& p) {
    auto buf = render::load_wav_stereo(p);
    EXPECT_TRUE(buf.has_value()) << (buf ? "" : buf.error());
    return buf ? *buf : nullptr;
}

TEST(Bounce, EmptyProjectIsTheTailOfSilenceAtAnyRate) {
    for (std::uint32_t rate : {48000u, 44100u}) {
        TempDir dir;
        StudioHost host = memory_host(rate);
        // Neither "a" nor "b" exists yet; the bounce has to create both.
        const fs::path out = dir.path / "a" / "b" / "bounce.wav";
        auto report = bounce_master(host, PathCaller::person(), out.string());
        ASSERT_TRUE(report.has_value()) << report.error().text();
        // The tail is a fixed number of frames, not of seconds: 48000 frames last 1.0 s at 48000
        // Hz but about 1.088 s at 44100 Hz, which is why the seconds are derived from the rate
        // below.
        EXPECT_EQ(report->frames, 48000u);
        EXPECT_EQ(report->peak, 0.0f);
        EXPECT_DOUBLE_EQ(report->seconds, 48000.0 / rate);
        const json j = report->to_json();
        EXPECT_EQ(j["sampleRateHz"], rate);
        EXPECT_EQ(j["outputPath"], out.string());
        auto buf = read_wav(out);
        ASSERT_TRUE(buf);
        EXPECT_EQ(buf->frame_count(), 48000u);
        EXPECT_EQ(buf->sample_rate, rate);
    }
}

TEST(Bounce, RendersTheClipAndItsTail) {
    TempDir dir;
    StudioHost host = memory_host();
    add_track(host, "t1");
    place_audio(host, "t1", "c1", sine(24000, 0.5f));
    auto report = bounce_master(host, PathCaller::person(), (dir.path / "m.wav").string());
    ASSERT_TRUE(report.has_value()) << report.error().text();
    // The clip's 24000 frames plus the 48000 of tail make 72000 the least that may come back.
    EXPECT_GE(report->frames, 24000u + 48000u);
    EXPECT_GT(report->peak, 0.1f);
}

// Tracks with effects (one keyed by another track), sends, a bus fed by two
// tracks and a master chain, built as a project so that every part is there.
StudioHost routed_host() {
    namespace tc = timeline_core;
    auto project = default_project("Routed");
    StudioHost probe(tc::Session::with_sink(project, std::make_unique<tc::MemoryJournal>()));
    // Keeps each track's audio with its hash until the final host exists and can take it into its
    // cache.
    std::vector<std::pair<std::string, std::shared_ptr<const render::AudioBuf>>> audio;
    // One effect kind for each track, picked by the track's index.
    const tc::FxKind kinds[] = {tc::FxKind::Compressor, tc::FxKind::Reverb, tc::FxKind::Chorus,
                                tc::FxKind::Delay,      tc::FxKind::Eq,     tc::FxKind::Saturator};
    for (int t = 0; t < 6; ++t) {
        // Level and pitch rise with the index, from 0.2 at 110 Hz to 0.45 at 660 Hz. Each track so
        // has its own audio and hash, and a track that is swapped or dropped changes the mix.
        auto frames = sine(30000, 0.2f + 0.05f * t, 110.0f * (t + 1));
        // The hash has to be taken first: the next statement moves the frames away.
        const std::string hash = media::hash_frames(frames);
        audio.emplace_back(hash, render::AudioBuf::from_samples(std::move(frames), hash));
        tc::Track tr = tc::Track::create("t" + std::to_string(t), "T" + std::to_string(t));
        tc::Clip c = tc::Clip::new_catalog("c" + std::to_string(t), hash, 0,
                                           project.tempo.frame_to_tick(30000, 48000), 0);
        c.start_frame = 0;
        c.len_frames = 30000;
        tr.clips.push_back(c);
        tc::Fx fx;
        fx.id = "f" + std::to_string(t);
        fx.kind = kinds[t];
        // The compressor on t0 is keyed by t3, a track that comes later in the list, so plain
        // track order isn't enough to render this project.
        if (t == 0) fx.sidechain = tc::NodeRef::track("t3");
        tr.fx.push_back(fx);
        // Send levels run from 0 on t0 to 0.5 on t5, which covers a silent send as well as audible
        // ones.
        tr.sends.a = *tc::Num::from_f64(0.1 * t);
        project.tracks.push_back(tr);
    }
    tc::RouteNode bus;
    bus.id = "b";
    project.routing.nodes.push_back(bus);
    for (const char* from : {"t1", "t4"}) {
        tc::RouteEdge e;
        e.id = std::string("e") + from;
        e.from = tc::NodeRef::track(from);
        e.to = tc::NodeRef::bus("b");
        e.level = *tc::Num::from_f64(0.6);
        project.routing.edges.push_back(e);
    }
    tc::Fx mq;
    mq.id = "mq";
    mq.kind = tc::FxKind::Eq;
    project.master.fx.push_back(mq);
    project.master.limiter.enabled = true;
    StudioHost host(tc::Session::with_sink(std::move(project),
                                           std::make_unique<tc::MemoryJournal>()));
    // The clips hold only a hash. Their frames are placed in the cache under that same hash, so
    // the project needs no audio files.
    for (auto& [hash, buf] : audio)
        host.asset_cache[hash] = buf;
    return host;
}

// Binary mode keeps line-end translation out of the comparison. A file that can't be opened reads
// as an empty string, so callers assert the export's result before they compare.
std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A bounce, a master export and the stems render on helper threads; their
// files are the bytes of a render on the calling thread alone.
TEST(Export, HelperThreadsWriteTheSameBytes) {
    TempDir dir;
    // Keyed by thread count. Each list holds the bounce, the master and then the stems in the
    // order reported, so equal indexes mean equal outputs.
    std::map<std::size_t, std::vector<std::string>> files;
    for (std::size_t threads : {1u, 2u, 4u}) {
        // A new host for each thread count, so that nothing kept from an earlier render can affect
        // a later one.
        StudioHost host = routed_host();
        host.offline_render_threads = threads;
        const fs::path out = dir.path / std::to_string(threads);
        auto bounce = bounce_master(host, PathCaller::person(), (out / "bounce.wav").string());
        ASSERT_TRUE(bounce.has_value()) << bounce.error().text();
        // Silent files would match whatever the threads did; this makes sure that there is sound
        // to compare.
        EXPECT_GT(bounce->peak, 0.05f);
        auto master = run_export(host, PathCaller::person(), "export.master",
                                 {{"outputPath", (out / "master.wav").string()}, {"format", "wav"}});
        ASSERT_TRUE(master.has_value()) << master.error().text();
        auto stems = run_export(host, PathCaller::person(), "export.stems",
                                {{"outputDir", (out / "stems").string()}, {"format", "wav"}});
        ASSERT_TRUE(stems.has_value()) << stems.error().text();
        auto& mine = files[threads];
        mine.push_back(file_bytes(out / "bounce.wav"));
        mine.push_back(file_bytes(out / "master.wav"));
        for (const auto& s : (*stems)["stems"])
            mine.push_back(file_bytes(s["outputPath"].get<std::string>()));
        // One bounce, one master and six stems, one for each track of the project.
        ASSERT_EQ(mine.size(), 8u);
    }
    // The run with one thread is the reference. Comparing inside EXPECT_TRUE keeps a failure from
    // printing whole audio files.
    for (std::size_t threads : {2u, 4u})
        for (std::size_t i = 0; i < files[1].size(); ++i)
            EXPECT_TRUE(files[threads][i] == files[1][i]) << threads << " threads, file " << i;
}

// The master and region files written while the render goes, with the
// loudness measured while it goes, are those of the finished render
// normalised and written afterwards: for a routed mix and one that clips,
// with and without a target, over the whole song and over a region of it.
TEST(Export, FilesWrittenDuringTheRenderAreThoseWrittenAfterIt) {
    auto loud_host = [] {
        StudioHost host = memory_host();
        add_track(host, "t1");
        // A sine of 1.7 goes well past full scale, so clamping in the file has to agree between
        // the two routes.
        place_audio(host, "t1", "c1", sine(96000, 1.7f));
        return host;
    };
    // Loud enough only once raised: the second half counts after the gain
    // (above the absolute gate), so a second gain follows.
    auto gated_host = [] {
        StudioHost host = memory_host();
        add_track(host, "t1");
        // The halves peak at about -66 dB and -74 dB, on either side of the -70 LUFS absolute
        // gate. At first only the louder half is measured; after a gain of some 52 dB towards -14
        // LUFS the quiet half counts too, pulls the average down and calls for more gain.
        auto frames = sine(96000, 0.0005f, 1000.0f);
        const auto quiet = sine(96000, 0.0002f, 1000.0f);
        frames.insert(frames.end(), quiet.begin(), quiet.end());
        place_audio(host, "t1", "c1", std::move(frames));
        return host;
    };
    // Spikes over a quiet sine: raised to a target, they go past full scale.
    auto spiky_host = [] {
        StudioHost host = memory_host();
        add_track(host, "t1");
        auto frames = sine(96000, 0.05f);
        // One frame in every 1000 is a spike of 0.9. They add little to the loudness for their
        // height, and any gain above 1 / 0.9, about 1.11, takes them past full scale.
        for (std::size_t i = 0; i < frames.size(); i += 1000)
            frames[i] = {0.9f, -0.9f};
        place_audio(host, "t1", "c1", std::move(frames));
        return host;
    };
    struct Case {
        std::string name;
        // A function rather than a host, so that each case builds a fresh one just before it is
        // used.
        std::function<StudioHost()> host;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> region;  // ticks
        std::string target;
    };
    const std::vector<Case> cases = {
        {"routed master", routed_host, std::nullopt, "none"},
        {"routed master to a target", routed_host, std::nullopt, "streaming"},
        {"clipping master", loud_host, std::nullopt, "none"},
        {"clipping region", loud_host, std::pair{960u, 1920u}, "none"},
        {"routed region to a target", routed_host, std::pair{480u, 1440u}, "club"},
        {"two gains to a target", gated_host, std::nullopt, "streaming"},
        {"clipping to a target", spiky_host, std::nullopt, "club"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        StudioHost host = c.host();
        const fs::path out = dir.path / "out.wav";
        json params = {
            {"outputPath", out.string()}, {"format", "wav"}, {"loudnessTarget", c.target}};
        if (c.region) {
            params["startTicks"] = c.region->first;
            params["endTicks"] = c.region->second;
        }
        auto got = run_export(host, PathCaller::person(),
                              c.region ? "export.region" : "export.master", params);
        ASSERT_TRUE(got.has_value()) << got.error().text();

        // The reference: the whole render, then the loudness, the gain and the file.
        std::vector<render::Frame2> frames;
        // The reference for a region starts at frame 0 and drops the front afterwards, so effects
        // reach the region with the state they have in the song. For 960 to 1920 ticks in the 120
        // BPM host this renders 48000 frames and keeps the last 24000.
        if (c.region) {
            const auto& p = host.session.project();
            const std::uint64_t s = p.tempo.tick_to_frame(c.region->first, p.sample_rate);
            const std::uint64_t e = p.tempo.tick_to_frame(c.region->second, p.sample_rate);
            auto all = render_to(host, e);
            ASSERT_TRUE(all.has_value());
            frames.assign(all->begin() + static_cast<std::ptrdiff_t>(s), all->end());
        } else {
            auto all = render_master(host);
            ASSERT_TRUE(all.has_value());
            // The render is moved out because the normalisation that follows needs frames it can
            // change.
            frames = std::move(*all);
        }
        // Applies the gain to the frames in place, so what is written and measured below is the
        // normalised audio. The result keeps the loudness from before and the total gain.
        const auto ref =
            render::normalize_to_target(frames, 48000, render::loudness_target_from_wire(c.target));
        // This check and the next make sure the case does what its name says; without clipping, or
        // without a second gain, it would pass and show nothing.
        if (c.name == "clipping to a target") EXPECT_TRUE(ref.clipped);
        if (c.name == "two gains to a target") {
            // A single pass would apply exactly the target minus the measured loudness, here -14
            // minus before. A total that is off by more than 0.1 dB shows that a second gain was
            // added.
            const float first = -14.0f - ref.before;
            EXPECT_GT(std::fabs(ref.gain - first), 0.1f) << ref.gain << " " << first;
        }
        const fs::path expected = dir.path / "expected.wav";
        ASSERT_TRUE(render::write_wav_i24(expected, frames, 48000).has_value());
        EXPECT_TRUE(file_bytes(out) == file_bytes(expected));
        const json& l = (*got)["loudness"];
        // The report rounds loudness to one decimal and gain to two, as floats that are then
        // widened. The expected values go through the same steps because a decimal rounded as a
        // float differs from its double.
        EXPECT_EQ(l["integratedLufsBefore"], static_cast<double>(round_f32(ref.before, 1)));
        EXPECT_EQ(l["appliedGainDb"], static_cast<double>(round_f32(ref.gain, 2)));
        // The largest magnitude over both channels, taken after the gain.
        float peak = 0.0f;
        for (const auto& f : frames)
            peak = std::max({peak, std::fabs(f[0]), std::fabs(f[1])});
        EXPECT_EQ((*got)["peak"], static_cast<double>(peak));
        // Samples past full scale, which the file holds clamped.
        if (c.name.starts_with("clipping") && c.target == "none") EXPECT_GT(peak, 1.0f);
        EXPECT_EQ((*got)["frames"], frames.size());
    }
}

// A file the render cannot write fails the export with the writer's text
// and leaves nothing, also when it is written during the render.
TEST(Export, UnwritableFileFailsAfterTheRender) {
    TempDir dir;
    StudioHost host = memory_host();
    add_track(host, "t1");
    place_audio(host, "t1", "c1", sine(48000, 0.3f));
    const fs::path blocker = dir.path / "file";
    // A regular file takes the place of the output's parent directory, so creating that directory
    // has to fail on any platform.
    std::ofstream(blocker) << "x";
    const fs::path out = blocker / "m.wav";
    // Both runs share one host, so the first failure must leave it able to render again.
    for (const char* target : {"none", "streaming"}) {
        auto got = run_export(
            host, PathCaller::person(), "export.master",
            {{"outputPath", out.string()}, {"format", "wav"}, {"loudnessTarget", target}});
        ASSERT_FALSE(got.has_value()) << target;
        EXPECT_TRUE(got.error().message().starts_with("mkdir " + blocker.string()))
            << got.error().message();
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(DeliverableFormat, ParsesByAsciiCase) {
    // An empty format means that a refusal is expected; only then are the kind and the message
    // looked at.
    struct Case {
        std::string text;
        std::optional<DeliverableFormat> format;
        StudioErrorKind kind;
        std::string message;
    };
    // Case is ignored but spaces are not trimmed, so " wav" is refused. Unknown names are echoed
    // in lower case, "MP3" as 'mp3'. FLAC is a known name that isn't offered, so it gets a
    // different error kind from a name nobody knows.
    const std::vector<Case> cases = {
        {"wav", DeliverableFormat::Wav, {}, ""},
        {"WAV", DeliverableFormat::Wav, {}, ""},
        {"Wav", DeliverableFormat::Wav, {}, ""},
        {"aac", DeliverableFormat::Aac, {}, ""},
        {"M4A", DeliverableFormat::Aac, {}, ""},
        {" wav", std::nullopt, StudioErrorKind::InvalidArgument,
         "unknown export format ' wav' (want wav or aac)"},
        {"MP3", std::nullopt, StudioErrorKind::InvalidArgument,
         "unknown export format 'mp3' (want wav or aac)"},
        {"FLAC", std::nullopt, StudioErrorKind::Unsupported,
         "FLAC export lands with the IO codec pass; v1 exports WAV (24-bit) or AAC"},
    };
    for (const auto& c : cases) {
        auto got = parse_deliverable_format(c.text);
        if (c.format) {
            ASSERT_TRUE(got.has_value()) << c.text;
            EXPECT_EQ(*got, *c.format) << c.text;
        } else {
            ASSERT_FALSE(got.has_value()) << c.text;
            EXPECT_EQ(got.error().kind(), c.kind) << c.text;
            EXPECT_EQ(got.error().message(), c.message) << c.text;
        }
    }
}

TEST(ExportMaster, SampleRateRule) {
    struct Case {
        json rate;  // null: absent
        bool ok;
    };
    // The rate passes as an integer or as a float of the same value. Text isn't read as a rate, so
    // "44100" is accepted where the number 44100 is refused.
    const std::vector<Case> cases = {
        {nullptr, true}, {48000, true}, {48000.0, true}, {"44100", true}, {44100, false}};
    for (const auto& c : cases) {
        TempDir dir;
        StudioHost host = memory_host();
        json params = {{"outputPath", (dir.path / "m.wav").string()}, {"format", "wav"}};
        // Null marks a case that leaves the member out; it is not sent as a null value.
        if (!c.rate.is_null()) params["sampleRateHz"] = c.rate;
        const auto seq = host.session.seq();
        auto got = run_export(host, PathCaller::person(), "export.master", params);
        EXPECT_EQ(got.has_value(), c.ok) << c.rate.dump();
        if (!c.ok) {
            EXPECT_EQ(got.error().kind(), StudioErrorKind::Unsupported);
            EXPECT_EQ(got.error().message(),
                      "v1 exports at the project rate (48000 Hz); asked for 44100 Hz");
            // The rate is checked before any output, so the refusal leaves no file, and the
            // sequence number stays where it was.
            EXPECT_FALSE(fs::exists(dir.path / "m.wav"));
            EXPECT_EQ(host.session.seq(), seq);
        } else {
            EXPECT_EQ(host.session.seq(), seq + 1);  // the export's journal record
        }
    }
}

TEST(ExportMaster, LoudnessTargets) {
    struct Case {
        json target;
        std::string wire;
        std::optional<double> lufs_after;
    };
    // Targets are matched without regard to case or outer spaces, so "Streaming " counts as
    // streaming. An unknown word or a number is no error; it falls back to "none".
    const std::vector<Case> cases = {{"Streaming ", "streaming", -14.0},
                                     {"club", "club", -7.0},
                                     {"BROADCAST", "broadcast", -16.0},
                                     {"loud", "none", std::nullopt},
                                     {7, "none", std::nullopt}};
    for (const auto& c : cases) {
        TempDir dir;
        StudioHost host = memory_host();
        add_track(host, "t1");
        // At 0.05 the sine peaks near -26 dB, well below the loudest of the targets and also below
        // the lowest, so reaching any of the three takes a real gain.
        place_audio(host, "t1", "c1", sine(96000, 0.05f));
        auto got = run_export(host, PathCaller::person(), "export.master",
                              {{"outputPath", (dir.path / "m.wav").string()},
                               {"format", "wav"},
                               {"loudnessTarget", c.target}});
        ASSERT_TRUE(got.has_value()) << got.error().text();
        const json& l = (*got)["loudness"];
        // The reply carries the normalised name, not the text that the caller sent.
        EXPECT_EQ(l["target"], c.wire);
        // Journaled as carried out, so the record passes the catalogue.
        const auto& entry = host.session.entries().back();
        EXPECT_EQ(entry.name, "export.master");
        // A person made the call, yet the journal names the engine as the actor of the record.
        EXPECT_EQ(entry.actor.name, "engine");
        EXPECT_EQ((*got)["bitDepth"], 24);
        EXPECT_EQ((*got)["format"], "wav");
        ASSERT_TRUE(l["integratedLufsBefore"].is_number());
        // With a target the result must land within 0.2 of it. Without one nothing is applied, so
        // the gain and the error are exactly 0 and both loudness figures are equal.
        if (c.lufs_after) {
            EXPECT_NEAR(l["integratedLufsAfter"].get<double>(), *c.lufs_after, 0.2);
            EXPECT_LE(l["errorLu"].get<double>(), 0.2);
            EXPECT_NE(l["appliedGainDb"].get<double>(), 0.0);
        } else {
            EXPECT_EQ(l["appliedGainDb"], 0.0);
            EXPECT_EQ(l["errorLu"], 0.0);
            EXPECT_EQ(l["integratedLufsAfter"], l["integratedLufsBefore"]);
        }
    }
}

TEST(ExportMaster, SilentMasterWithTargetGivesNulls) {
    TempDir dir;
    StudioHost host = memory_host();
    auto got = run_export(host, PathCaller::person(), "export.master",
                          {{"outputPath", (dir.path / "m.wav").string()},
                           {"format", "wav"},
                           {"loudnessTarget", "streaming"}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    const json& l = (*got)["loudness"];
    // Silence has no finite level in decibels, since the logarithm of 0 runs to minus infinity,
    // and JSON has no number for that. These members are null, while the gain and the error stay
    // plain zeros.
    EXPECT_TRUE(l["integratedLufsBefore"].is_null());
    EXPECT_TRUE(l["integratedLufsAfter"].is_null());
    EXPECT_TRUE(l["samplePeakDbfs"].is_null());
    EXPECT_EQ(l["appliedGainDb"], 0.0);
    EXPECT_EQ(l["errorLu"], 0.0);
    // Even without clips the master has its tail of 48000 frames.
    EXPECT_EQ((*got)["frames"], 48000);
    EXPECT_TRUE((*got)["manifestPath"].is_null());
}

TEST(ExportMaster, AacAndWavCreateParentsAndManifestBeside) {
    // Both formats go through the same steps; AAC differs in the bytes and in having no bit depth
    // to report.
    for (const char* format : {"wav", "aac"}) {
        TempDir dir;
        StudioHost host = memory_host();
        add_track(host, "t1");
        place_audio(host, "t1", "c1", sine(48000, 0.3f));
        const fs::path out = dir.path / "x" / "y" / (std::string("mix.") + format);
        auto got = run_export(
            host, PathCaller::person(), "export.master",
            {{"outputPath", out.string()}, {"format", format}, {"includeManifest", true}});
        ASSERT_TRUE(got.has_value()) << got.error().text();
        EXPECT_TRUE(fs::is_regular_file(out)) << format;
        // A bare WAV header takes only some dozens of bytes, so this size can't be reached by a
        // file without audio.
        EXPECT_GT(fs::file_size(out), 1000u);
        // The manifest's ending replaces that of the audio file, so mix.wav and mix.aac both lead
        // to mix.manifest.json.
        const fs::path manifest = dir.path / "x" / "y" / "mix.manifest.json";
        EXPECT_EQ((*got)["manifestPath"], manifest.string());
        std::ifstream in(manifest);
        // With exceptions turned off, broken JSON parses to a discarded value, which is no object
        // and fails the check without throwing.
        EXPECT_TRUE(json::parse(in, nullptr, false).is_object());
        EXPECT_EQ(got->contains("bitDepth"), std::string(format) == "wav");
    }
}

TEST(ExportMaster, ManifestOnlyForTheJsonTrue) {
    TempDir dir;
    StudioHost host = memory_host();
    // The name has no ending to replace, so the manifest's suffix is simply added.
    const fs::path out = dir.path / "take";
    auto got =
        run_export(host, PathCaller::person(), "export.master",
                   {{"outputPath", out.string()}, {"format", "wav"}, {"includeManifest", "true"}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_TRUE((*got)["manifestPath"].is_null());
    EXPECT_FALSE(fs::exists(dir.path / "take.manifest.json"));
    got = run_export(host, PathCaller::person(), "export.master",
                     {{"outputPath", out.string()}, {"format", "wav"}, {"includeManifest", true}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_TRUE(fs::exists(dir.path / "take.manifest.json"));
}

TEST(ExportRegion, BoundsAndLength) {
    TempDir dir;
    StudioHost host = memory_host();
    add_track(host, "t1");
    place_audio(host, "t1", "c1", sine(96000, 0.3f));
    const std::string out = (dir.path / "r.wav").string();
    // Equal bounds describe an empty region and are refused. A missing end gets the same message;
    // it is not taken to mean the end of the song.
    for (const json& bad :
         {json{{"startTicks", 960}, {"endTicks", 960}}, json{{"startTicks", 0}}}) {
        json params = bad;
        params["outputPath"] = out;
        params["format"] = "wav";
        auto got = run_export(host, PathCaller::person(), "export.region", params);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().message(), "startTicks must be before endTicks");
        EXPECT_FALSE(fs::exists(out));
    }
    // 960 ticks at 120 BPM and 48000 Hz is 24000 frames.
    auto got = run_export(
        host, PathCaller::person(), "export.region",
        {{"outputPath", out}, {"format", "wav"}, {"startTicks", 960}, {"endTicks", 1920}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    // A region has exactly the length asked for. The 48000 frames of tail that a master gets are
    // not added.
    EXPECT_EQ((*got)["frames"], 24000);
    // The clip covers frames 0 to 96000, so the region from 24000 to 48000 lies fully inside it
    // and has to carry sound.
    EXPECT_GT((*got)["peak"].get<double>(), 0.2);
    auto buf = read_wav(out);
    ASSERT_TRUE(buf);
    EXPECT_EQ(buf->frame_count(), 24000u);
}

TEST(ExportStems, OneFilePerTrackNamesUniqueMuteKeptSoloIgnored) {
    TempDir dir;
    StudioHost host = memory_host();
    // "a.b" and "a_b" clean to the same name; each keeps its own file.
    for (const char* id : {"a.b", "a_b", "m"})
        add_track(host, id);
    place_audio(host, "a.b", "c1", sine(24000, 0.5f));
    place_audio(host, "a_b", "c2", sine(24000, 0.25f, 220.0f));
    place_audio(host, "m", "c3", sine(24000, 0.5f));
    // One track is muted and another soloed, so the two rules can be told apart: the mute silences
    // its own stem, while the solo leaves the other stems alone.
    ASSERT_TRUE(host.submit(app_actor(), "track.mute", {{"trackId", "m"}, {"muted", true}}));
    ASSERT_TRUE(host.submit(app_actor(), "track.solo", {{"trackId", "a_b"}, {"soloed", true}}));
    const fs::path out = dir.path / "deep" / "stems";
    auto got =
        run_export(host, PathCaller::person(), "export.stems",
                   {{"outputDir", out.string()}, {"format", "WAV"}, {"includeManifest", true}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    const json& stems = (*got)["stems"];
    // The muted track still gets a file, one that holds silence.
    ASSERT_EQ(stems.size(), 3u);
    // A set drops duplicates: if two stems shared a path, the later one would overwrite the
    // earlier and only two paths would be counted here.
    std::set<std::string> paths;
    std::vector<float> peaks;
    for (const auto& s : stems) {
        paths.insert(s["outputPath"].get<std::string>());
        auto buf = read_wav(s["outputPath"].get<std::string>());
        ASSERT_TRUE(buf);
        float peak = 0;
        for (auto& f : buf->frames)
            peak = std::max(peak, std::fabs(f[0]));
        peaks.push_back(peak);
    }
    EXPECT_EQ(paths.size(), 3u);
    // The stems come in track order, which the checks on the peaks by index rely on.
    EXPECT_EQ(stems[0]["trackId"], "a.b");
    EXPECT_NEAR(peaks[0], 0.5f, 0.02f);   // not silenced by the other track's solo
    EXPECT_NEAR(peaks[1], 0.25f, 0.02f);  // not replaced by the first stem
    EXPECT_EQ(peaks[2], 0.0f);            // muted
    // Stems have no single output file to name the manifest after, so it gets a fixed name inside
    // the output directory.
    EXPECT_EQ((*got)["manifestPath"], (out / "stems.manifest.json").string());
    EXPECT_TRUE(fs::exists(out / "stems.manifest.json"));
}

// A stem is written while it renders: the only track's stem holds the bytes
// of the whole mix rendered first and written after.
TEST(ExportStems, AStemWrittenDuringItsRenderIsItsTracksMix) {
    TempDir dir;
    StudioHost host = memory_host();
    add_track(host, "t1");
    // At 1.3 the sine passes full scale, so the clamping on both routes is compared too.
    place_audio(host, "t1", "c1", sine(70000, 1.3f, 220.0f));
    auto stems = run_export(host, PathCaller::person(), "export.stems",
                            {{"outputDir", (dir.path / "stems").string()}, {"format", "wav"}});
    ASSERT_TRUE(stems.has_value()) << stems.error().text();
    ASSERT_EQ((*stems)["stems"].size(), 1u);
    auto mix = render_master(host);
    ASSERT_TRUE(mix.has_value());
    ASSERT_TRUE(render::write_wav_i24(dir.path / "expected.wav", *mix, 48000).has_value());
    // This holds because the project has one track and this test adds no effects, buses or master
    // chain; with a second track the stem and the mix would differ.
    EXPECT_TRUE(file_bytes((*stems)["stems"][0]["outputPath"].get<std::string>()) ==
                file_bytes(dir.path / "expected.wav"));
}

TEST(ExportStems, NoTracksStillJournalsAndFormatMustBeWav) {
    TempDir dir;
    StudioHost host = memory_host();
    const auto seq = host.session.seq();
    // Stems take only WAV, although the master export accepts AAC. The message repeats the format
    // as the caller wrote it, "Aac", without changing its case.
    auto bad = run_export(host, PathCaller::person(), "export.stems",
                          {{"outputDir", dir.path.string()}, {"format", "Aac"}});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "stem export is 24-bit WAV in v1 (asked for Aac)");
    auto got = run_export(host, PathCaller::person(), "export.stems",
                          {{"outputDir", dir.path.string()}, {"format", "wav"}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_TRUE((*got)["stems"].empty());
    // A project without tracks exports an empty list and is still journaled. The refused call
    // before it added nothing, hence one step in total and not two.
    EXPECT_EQ(host.session.seq(), seq + 1);
    EXPECT_EQ(host.session.entries().back().name, "export.stems");
}

// Members the host takes but the journal record refuses are refused before
// anything is rendered: no file is left behind and nothing is journaled.
TEST(Export, RecordRefusalsComeBeforeAnyFile) {
    TempDir dir;
    StudioHost host = memory_host();
    add_track(host, "t1");
    place_audio(host, "t1", "c1", sine(4800, 0.5f));
    const std::string out = (dir.path / "out").string();
    struct Case {
        std::string name;
        json params;
    };
    // Each case is a workable request plus one member that its command's record doesn't know. The
    // rate of 48000 is the project's own and export.master takes it, so it is the member that is
    // refused here, not its value.
    const std::vector<Case> cases = {
        {"export.master", {{"outputPath", out + ".wav"}, {"format", "wav"}, {"endTicks", 5}}},
        {"export.region",
         {{"outputPath", out + ".wav"},
          {"format", "wav"},
          {"startTicks", 0},
          {"endTicks", 1920},
          {"sampleRateHz", 48000}}},
        {"export.stems", {{"outputDir", out}, {"format", "wav"}, {"sampleRateHz", 48000}}},
        {"export.manifest", {{"outputPath", out + ".json"}, {"format", "wav"}}},
    };
    for (const auto& c : cases) {
        const auto seq = host.session.seq();
        auto got = run_export(host, PathCaller::person(), c.name, c.params);
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().code(), "schema_violation") << c.name << ": " << got.error().text();
        EXPECT_EQ(host.session.seq(), seq) << c.name;
        // The whole directory is checked, so an output folder for stems that was created too early
        // would fail as well.
        EXPECT_TRUE(fs::is_empty(dir.path)) << c.name;
    }
}

TEST(ExportManifest, WritesFileAndJournals) {
    TempDir dir;
    StudioHost host = memory_host();
    // The parent "m" doesn't exist yet and has to be created by the export.
    const fs::path out = dir.path / "m" / "p.json";
    auto got =
        run_export(host, PathCaller::person(), "export.manifest", {{"outputPath", out.string()}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ((*got)["outputPath"], out.string());
    // Without a path there is nowhere to write, and the refusal names the missing parameter.
    auto missing = run_export(host, PathCaller::person(), "export.manifest", json::object());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "missing string param 'outputPath'");
}

}  // namespace
}  // namespace velkor::agent_surface

namespace velkor::agent_surface {
namespace {

// The router hands exports to the exporter with the caller's origin: a
// person's path is written, an MCP client's path outside the allowed roots
// is refused and nothing is written.
TEST(ExportMaster, ThroughTheRouterWithTheCallersOrigin) {
    TempDir dir;
    StudioHost host = testing::memory_host();
    const json params = {{"outputPath", (dir.path / "m.wav").string()}, {"format", "wav"}};
    auto by_app = host.submit(timeline_core::Actor{timeline_core::ActorKind::User, "app"},
                              "export.master", params);
    ASSERT_TRUE(by_app.has_value()) << by_app.error().text();
    EXPECT_TRUE(std::filesystem::exists(dir.path / "m.wav"));

    // A different file name, so the file from the first export can't be mistaken for output of
    // this one.
    const json elsewhere = {{"outputPath", (dir.path / "agent.wav").string()}, {"format", "wav"}};
    // Read after the first export has been journaled, so the comparison at the end covers only the
    // refused call.
    const auto seq = host.session.seq();
    // Command and directory are the same as before; the actor is what turns the accepted request
    // into a refused one.
    auto by_mcp = host.submit(timeline_core::Actor{timeline_core::ActorKind::Agent, "mcp"},
                              "export.master", elsewhere);
    ASSERT_FALSE(by_mcp.has_value());
    EXPECT_EQ(by_mcp.error().code(), "invalid_argument");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "agent.wav"));
    EXPECT_EQ(host.session.seq(), seq);
}

}  // namespace
}  // namespace velkor::agent_surface
