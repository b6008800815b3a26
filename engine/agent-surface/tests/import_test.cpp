#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>

#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "deliver_fixture.hpp"
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/media/decode.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/media/loudness.hpp"
#include "velkor/media/tempo.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::add_track;
using testing::memory_host;
using testing::sine;
using testing::TempDir;

fs::path write_tone(const fs::path& path, std::size_t frames, std::uint32_t rate = 48000) {
    auto ok = render::write_wav_f32(path, sine(frames, 0.3f, 440.0f, rate), rate);
    EXPECT_TRUE(ok.has_value());
    return path;
}

StudioHost package_host(const fs::path& dir) {
    auto host = StudioHost::create_at(dir / "Song.vstudio", "Song");
    EXPECT_TRUE(host.has_value()) << host.error().text();
    return std::move(*host);
}

std::vector<std::string> names_since(const StudioHost& host, std::size_t from) {
    std::vector<std::string> out;
    const auto& e = host.session.entries();
    for (std::size_t i = from; i < e.size(); ++i)
        out.push_back(e[i].name);
    return out;
}

TEST(ImportAudio, FourCommandsOneUndoSharedAsset) {
    TempDir dir;
    StudioHost host = package_host(dir.path);
    add_track(host, "t1");
    const fs::path file = write_tone(dir.path / "tone.wav", 48000);
    const std::size_t before = host.session.entries().size();
    const std::size_t undo_units = host.session.undo_stack().size();

    auto first = import_audio_command(host, PathCaller::person(),
                                      {{"sourcePath", file.string()}, {"targetTrackId", "t1"}});
    ASSERT_TRUE(first.has_value()) << first.error().text();
    EXPECT_EQ(names_since(host, before),
              (std::vector<std::string>{"txn.begin", "import.audio", "clip.place", "txn.commit"}));
    for (std::size_t i = before; i < host.session.entries().size(); ++i)
        EXPECT_EQ(host.session.entries()[i].actor.name, "import");
    EXPECT_EQ((*first)["seq"], host.session.seq());
    // The hash is over the file's bytes, not the decoded audio.
    EXPECT_EQ((*first)["assetHash"], *media::hash_file(file));
    EXPECT_EQ((*first)["lengthTicks"], 1920);  // one second at 120 BPM
    EXPECT_TRUE((*first)["measuredBpm"].is_number());
    EXPECT_TRUE(std::string((*first)["clipId"]).starts_with("clip_"));

    auto second = import_audio_command(
        host, PathCaller::person(),
        {{"sourcePath", file.string()}, {"targetTrackId", "t1"}, {"startTicks", 7000}});
    ASSERT_TRUE(second.has_value()) << second.error().text();
    EXPECT_EQ((*second)["startTicks"], 7680);
    EXPECT_EQ((*second)["assetHash"], (*first)["assetHash"]);
    std::size_t assets = 0;
    for (const auto& e : fs::directory_iterator(*host.package_dir / "audio")) {
        (void)e;
        ++assets;
    }
    EXPECT_EQ(assets, 1u);
    EXPECT_EQ(host.session.project().track("t1")->clips.size(), 2u);

    // The second import is one undo unit of its own.
    EXPECT_EQ(host.session.undo_stack().size(), undo_units + 2);
}

TEST(ImportAudio, Mp3DecodedFromTheBytesHashed) {
    TempDir dir;
    StudioHost host = memory_host();
    add_track(host, "t1");
    const fs::path wav = write_tone(dir.path / "tone.wav", 44100, 44100);
    const fs::path mp3 = dir.path / "tone.mp3";
    const std::string cmd =
        "ffmpeg -loglevel error -y -i '" + wav.string() + "' '" + mp3.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto got = import_audio_command(host, PathCaller::person(),
                                    {{"sourcePath", mp3.string()}, {"targetTrackId", "t1"}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    const std::string hash = (*got)["assetHash"];
    EXPECT_EQ(hash, *media::hash_file(mp3));
    const auto& buf = host.asset_cache.at(hash);
    EXPECT_EQ(buf->sample_rate, 48000u);
    EXPECT_EQ(buf->source_sample_rate, 44100u);
    EXPECT_NEAR(static_cast<double>(buf->frame_count()), 48000.0, 2400.0);  // about one second
}

// Six seconds of a tone with a click every half second, long enough that the steps which follow
// the decode take it in several pieces.
fs::path write_clicks(const fs::path& path, std::uint32_t rate) {
    auto frames = sine(6 * rate, 0.2f, 330.0f, rate);
    for (std::size_t at = 0; at + 200 < frames.size(); at += rate / 2)
        for (std::size_t i = 0; i < 200; ++i)
            frames[at + i] = {0.8f, -0.7f};
    EXPECT_TRUE(render::write_wav_f32(path, frames, rate).has_value());
    return path;
}

std::vector<std::uint8_t> import_file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The asset file, its hash and the analysis written while the file decodes are what the steps
// make one after another from the decoded frames: the whole writer's bytes, the loudness and the
// tempo of the frames at 48 kHz, to the bit; the audio folder holds the asset alone.
TEST(ImportAudio, AssetAndAnalysisAreWhatTheWholeStepsMake) {
    struct Case {
        const char* name;
        std::uint32_t file_rate, project_rate;
        const char* codec;  // null: the WAV as written
    };
    const Case cases[] = {{"same rate wav", 48000, 48000, nullptr},
                          {"converted mp3", 44100, 48000, "mp3"},
                          {"flac", 48000, 48000, "flac"},
                          {"project at 44.1 kHz", 48000, 44100, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path file = write_clicks(dir.path / "clicks.wav", c.file_rate);
        if (c.codec) {
            const fs::path coded = dir.path / (std::string("clicks.") + c.codec);
            const std::string cmd =
                "ffmpeg -loglevel error -y -i '" + file.string() + "' '" + coded.string() + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            file = coded;
        }
        StudioHost host = memory_host(c.project_rate);
        host.package_dir = dir.path / "Song.vstudio";
        add_track(host, "t1");
        auto got = import_audio_command(host, PathCaller::person(),
                                        {{"sourcePath", file.string()}, {"targetTrackId", "t1"}});
        ASSERT_TRUE(got.has_value()) << got.error().text();
        const std::string hash = (*got)["assetHash"];
        EXPECT_EQ(hash, *media::hash_file(file));

        auto decoded = media::decode_to_stereo(file, c.project_rate);
        auto at48 = media::decode_to_stereo(file, 48000);
        ASSERT_TRUE(decoded.has_value() && at48.has_value());
        ASSERT_TRUE(render::write_wav_f32(dir.path / "whole.wav", decoded->frames, c.project_rate));
        const fs::path audio = dir.path / "Song.vstudio" / "audio";
        EXPECT_EQ(import_file_bytes(audio / (hash + ".wav")),
                  import_file_bytes(dir.path / "whole.wav"));
        std::vector<std::string> in_audio;
        for (const auto& e : fs::directory_iterator(audio))
            in_audio.push_back(e.path().filename());
        EXPECT_EQ(in_audio, std::vector<std::string>{hash + ".wav"});

        const auto lufs = media::measure_integrated_loudness(at48->frames, 48000);
        ASSERT_TRUE(lufs.has_value());
        ASSERT_TRUE((*got)["loudnessLufs"].is_number());
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*got)["loudnessLufs"].get<double>()),
                  std::bit_cast<std::uint64_t>(*lufs));
        const double bpm = media::estimate_tempo(at48->frames, 48000, std::nullopt).bpm;
        ASSERT_TRUE((*got)["measuredBpm"].is_number());
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*got)["measuredBpm"].get<double>()),
                  std::bit_cast<std::uint64_t>(bpm));
    }
}

// A file made from the six seconds of clicks by ffmpeg with `args` (empty: the WAV itself).
fs::path coded_clicks(const fs::path& dir, std::uint32_t rate, const std::string& name,
                      const std::string& args) {
    const fs::path wav = write_clicks(dir / ("clicks-" + std::to_string(rate) + ".wav"), rate);
    if (args.empty()) return wav;
    const fs::path out = dir / name;
    const std::string cmd = "ffmpeg -loglevel error -y -i '" + wav.string() + "' " + args + " '" +
                            out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
}

// The journal entries from `from` on, without what every run mints afresh (entry ids, times,
// entry hashes, the transaction's id).
json journal_since(const StudioHost& host, std::size_t from) {
    json out = json::array();
    const auto& e = host.session.entries();
    for (std::size_t i = from; i < e.size(); ++i) {
        json entry = json::parse(e[i].to_jsonl());
        auto strip = [](auto& self, json& j) -> void {
            if (j.is_object()) {
                for (const char* key : {"id", "ts", "hash", "txnId"})
                    j.erase(key);
                for (auto& [k, v] : j.items())
                    self(self, v);
            } else if (j.is_array()) {
                for (auto& v : j)
                    self(self, v);
            }
        };
        strip(strip, entry);
        out.push_back(std::move(entry));
    }
    return out;
}

std::map<std::string, std::vector<std::uint8_t>> files_under(const fs::path& dir) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = import_file_bytes(e);
    return out;
}

// What one import of `file` leaves: its reply, the package's audio and tile files and the journal.
struct ImportLanded {
    json reply;
    std::map<std::string, std::vector<std::uint8_t>> audio, tiles;
    json journal;
    std::size_t cached = 0;
};

ImportLanded import_with(const fs::path& file, const fs::path& package, std::uint32_t project_rate,
                   std::size_t threads) {
    StudioHost host = memory_host(project_rate);
    host.package_dir = package;
    host.offline_render_threads = threads;
    add_track(host, "t1");
    const std::size_t from = host.session.entries().size();
    auto got = import_audio_command(
        host, PathCaller::person(),
        {{"sourcePath", file.string()}, {"targetTrackId", "t1"}, {"clipId", "c1"}});
    ImportLanded out;
    out.reply = got ? *got : json{{"error", got.error().text()}};
    out.audio = files_under(package / "audio");
    out.tiles = files_under(package / "tiles");
    out.journal = journal_since(host, from);
    out.cached = host.asset_cache.size();
    return out;
}

// The import whose steps follow the decode on threads of their own writes what the steps one
// after another on the calling thread write: the reply (hash, tempo, loudness, length), the asset,
// its tiles and the journal, byte for byte, for formats and rates that take every path (at the
// analysis rate, converted, mono, and a project at another rate that decodes twice).
TEST(ImportAudio, StepsOnThreadsWriteWhatTheStepsOneAfterAnotherWrite) {
    struct Case {
        const char* name;
        std::uint32_t file_rate, project_rate;
        const char* file;
        const char* args;
    };
    const Case cases[] = {
        {"wav at the project rate", 48000, 48000, "", ""},
        {"mp3 converted", 44100, 48000, "clicks.mp3", "-b:a 192k"},
        {"flac", 48000, 48000, "clicks.flac", ""},
        {"mono vorbis at 22.05 kHz", 44100, 48000, "clicks.ogg", "-ac 1 -ar 22050 -c:a libvorbis"},
        {"aac at 32 kHz", 44100, 48000, "clicks.m4a", "-ar 32000 -c:a aac"},
        {"project at 44.1 kHz", 48000, 44100, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = coded_clicks(dir.path, c.file_rate, c.file, c.args);
        const ImportLanded alone = import_with(file, dir.path / "alone.vstudio", c.project_rate, 1);
        const ImportLanded beside = import_with(file, dir.path / "beside.vstudio", c.project_rate, 8);
        ASSERT_TRUE(alone.reply.contains("assetHash")) << alone.reply.dump();
        EXPECT_TRUE(alone.reply["tilesReady"].get<bool>());
        EXPECT_TRUE(alone.reply["measuredBpm"].is_number());
        EXPECT_TRUE(alone.reply["loudnessLufs"].is_number());
        EXPECT_EQ(beside.reply, alone.reply);
        EXPECT_EQ(alone.audio.size(), 1u);
        EXPECT_TRUE(beside.audio == alone.audio);
        EXPECT_EQ(alone.tiles.size(), std::size(kTileResolutions));
        EXPECT_TRUE(beside.tiles == alone.tiles);
        EXPECT_EQ(beside.journal, alone.journal);
        EXPECT_EQ(alone.journal.size(), 4u);
    }
}

// What one fixed file imports to, recorded once: the asset's bytes, each tile's bytes, the journal
// entries (the source's folder aside) and the tempo and loudness to the bit, on the calling thread alone and with the steps on
// threads (one stripe of the tempo's envelope on two, two on four and on eight). The six seconds of clicks
// span several blocks of the envelope's windows and several of the followers' pieces, so a change
// on the way (converter, envelope, meter, tiles, writer) that moves a single bit shows here. The
// values are those of an x86-64 processor with AVX2 and FMA, whose kernels the converter, the
// transform and the logarithm then run; one with AVX-512 as well gives the same bytes.
TEST(ImportAudio, AFixedFileImportsToTheBytesItAlwaysHas) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "the recorded bytes are those of AVX2 and FMA kernels";
    struct Case {
        const char* name;
        std::uint32_t file_rate;
        const char* asset;  // BLAKE3 of the asset's file
        const char* tiles;  // BLAKE3 of the tile files' bytes, one after another by name
        const char* journal;  // BLAKE3 of the journal entries' text, less what each run mints
        std::uint64_t bpm_bits, lufs_bits;
    };
    const Case cases[] = {
        {"converted from 44.1 kHz", 44100,
         "a5f2c7f47205cee986a330c11bce79b29b6a6bbbda8906be72473143546d42d8",
         "a30a2dce7274c64143aa9515ab042843c47ce1f8d7e6611fd66a6065eddc1a45",
         "fc5e165dc5588694ff57de4c3afbc1fc3d03dcf82f8cd35c4a8bca198f737c06", 4638144636358065980u,
         13847578660785775449u},
        {"at the analysis rate", 48000,
         "5353a0f3127d0277fa0563191c5fb298ff94928923108b3b1044e0a02003ae55",
         "a9ee4f46e02fe17c52491a35b71d3bf82b2012fbdb47ab92cc4629f087c8d92d",
         "e6a307ace724d49cee9707de2a7f2fcc871788ed18a5b1737b2685f121593465", 4638144628636635173u,
         13847585671396148239u},
    };
    auto hex = [](std::span<const std::uint8_t> bytes) { return media::hash_bytes(bytes); };
    for (const Case& c : cases) {
        for (const std::size_t threads : {1u, 2u, 4u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            TempDir dir;
            const fs::path file = write_clicks(dir.path / "clicks.wav", c.file_rate);
            const ImportLanded got = import_with(file, dir.path / "Song.vstudio", 48000, threads);
            ASSERT_TRUE(got.reply.contains("assetHash")) << got.reply.dump();
            ASSERT_EQ(got.audio.size(), 1u);
            EXPECT_EQ(hex(got.audio.begin()->second), c.asset);
            std::vector<std::uint8_t> tiles;
            for (const auto& [name, bytes] : got.tiles)
                tiles.insert(tiles.end(), bytes.begin(), bytes.end());
            EXPECT_EQ(got.tiles.size(), std::size(kTileResolutions));
            EXPECT_EQ(hex(tiles), c.tiles);
            // The source's path is the one part of the entries that moves from run to run.
            std::string journal = got.journal.dump();
            for (std::size_t at; (at = journal.find(dir.path.string())) != std::string::npos;)
                journal.replace(at, dir.path.string().size(), "<dir>");
            EXPECT_EQ(hex(std::span(reinterpret_cast<const std::uint8_t*>(journal.data()),
                                    journal.size())),
                      c.journal);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.reply["measuredBpm"].get<double>()),
                      c.bpm_bits);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.reply["loudnessLufs"].get<double>()),
                      c.lufs_bits);
        }
    }
}

// An ADTS stream whose frame half-way names a sampling rate that does not exist: the decoder
// fails there, after the steps following it have taken the first half. Either way the import
// fails with the decoder's text and leaves no asset, tile, cache entry or journal entry.
TEST(ImportAudio, DecodeErrorMidFileLeavesNothing) {
    TempDir dir;
    const fs::path good = coded_clicks(dir.path, 44100, "clicks.aac", "-c:a aac -f adts");
    auto bytes = import_file_bytes(good);
    std::vector<std::size_t> frames;
    for (std::size_t at = 0; at + 7 <= bytes.size() && bytes[at] == 0xFF;) {
        frames.push_back(at);
        at += ((bytes[at + 3] & 3u) << 11) | (bytes[at + 4] << 3) | (bytes[at + 5] >> 5);
    }
    ASSERT_GT(frames.size(), 100u);
    const std::size_t mid = frames[frames.size() / 2];
    bytes[mid + 2] = static_cast<std::uint8_t>((bytes[mid + 2] & 0xC3) | (15 << 2));
    const fs::path bad = dir.path / "bad.aac";
    std::ofstream(bad, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const ImportLanded alone = import_with(bad, dir.path / "alone.vstudio", 48000, 1);
    const ImportLanded beside = import_with(bad, dir.path / "beside.vstudio", 48000, 8);
    const std::string error = alone.reply.value("error", "");
    EXPECT_TRUE(error.find("decode " + bad.string() + ": ") != std::string::npos) << error;
    EXPECT_EQ(beside.reply, alone.reply);
    for (const ImportLanded* l : {&alone, &beside}) {
        EXPECT_TRUE(l->audio.empty());
        EXPECT_TRUE(l->tiles.empty());
        EXPECT_EQ(l->journal, json::array());
        EXPECT_EQ(l->cached, 0u);
    }
}

// An asset that cannot be stored (a file holds its folder's name): the import fails, and the tile
// jobs, which start while the asset is stored, leave no file, on threads or on the caller's.
TEST(ImportAudio, AssetThatCannotBeStoredLeavesNoTile) {
    TempDir dir;
    const fs::path file = write_clicks(dir.path / "clicks.wav", 48000);
    for (const std::size_t threads : {std::size_t{1}, std::size_t{8}}) {
        SCOPED_TRACE(threads);
        const fs::path package = dir.path / ("p" + std::to_string(threads) + ".vstudio");
        fs::create_directories(package);
        std::ofstream(package / "audio") << "in the way";
        StudioHost host = memory_host(48000);
        host.package_dir = package;
        host.offline_render_threads = threads;
        add_track(host, "t1");
        const std::size_t entries = host.session.entries().size();
        auto got = import_audio_command(
            host, PathCaller::person(),
            {{"sourcePath", file.string()}, {"targetTrackId", "t1"}, {"clipId", "c1"}});
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(files_under(package / "tiles").empty());
        EXPECT_EQ(host.session.entries().size(), entries);
        EXPECT_TRUE(host.asset_cache.empty());
        // The same file imports whole once the folder can be made.
        fs::remove(package / "audio");
        auto again = import_audio_command(
            host, PathCaller::person(),
            {{"sourcePath", file.string()}, {"targetTrackId", "t1"}, {"clipId", "c1"}});
        ASSERT_TRUE(again.has_value()) << again.error().text();
        EXPECT_TRUE((*again)["tilesReady"].get<bool>());
        EXPECT_EQ(files_under(package / "tiles").size(), std::size(kTileResolutions));
    }
}

TEST(ImportAudio, ProjectAtAnotherRateStillAnalysesAt48k) {
    TempDir dir;
    StudioHost host = memory_host(44100);
    add_track(host, "t1");
    const fs::path wav = write_tone(dir.path / "tone.wav", 48000);
    auto got = import_audio_command(host, PathCaller::person(),
                                    {{"sourcePath", wav.string()}, {"targetTrackId", "t1"}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_TRUE((*got)["measuredBpm"].is_number());
    EXPECT_TRUE((*got)["loudnessLufs"].is_number());
    const auto& buf = host.asset_cache.at((*got)["assetHash"]);
    EXPECT_EQ(buf->sample_rate, 44100u);
    EXPECT_NEAR(static_cast<double>(buf->frame_count()), 44100.0, 64.0);
}

TEST(ImportAudio, SnapsToTheNearestBar) {
    struct Case {
        std::uint64_t start;
        std::uint32_t num, den;
        std::uint64_t want;
    };
    for (const Case c : {Case{1919, 4, 4, 0}, Case{1920, 4, 4, 3840}, Case{5000, 4, 4, 3840},
                         Case{5760, 4, 4, 7680}, Case{1439, 6, 8, 0}, Case{1440, 6, 8, 2880}})
        EXPECT_EQ(snap_to_bar(c.start, c.num, c.den), c.want)
            << c.start << " " << c.num << "/" << c.den;
}

TEST(ImportAudio, CommandReadsItsParameters) {
    TempDir dir;
    StudioHost host = memory_host();
    add_track(host, "t1");
    const fs::path file = write_tone(dir.path / "one.wav", 1);
    auto got = import_audio_command(host, PathCaller::person(),
                                    {{"sourcePath", file.string()},
                                     {"targetTrackId", "t1"},
                                     {"clipId", 7},
                                     {"startTicks", -5},
                                     {"separate", false},
                                     {"conform", true}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_TRUE(std::string((*got)["clipId"]).starts_with("clip_"));
    EXPECT_EQ((*got)["startTicks"], 0);
    EXPECT_EQ((*got)["lengthTicks"], 1);  // a single frame
    EXPECT_EQ((*got)["ignoredParams"], json::array({"conform"}));
    EXPECT_FALSE((*got)["tilesReady"]);  // in memory: no package, no tiles
    auto missing =
        import_audio_command(host, PathCaller::person(), {{"sourcePath", file.string()}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "missing string param 'targetTrackId'");
}

TEST(ImportAudio, FailuresLeaveNothingHalfLanded) {
    TempDir dir;
    StudioHost host = package_host(dir.path);
    add_track(host, "t1");
    const fs::path good = write_tone(dir.path / "tone.wav", 48000);
    const fs::path bad = dir.path / "bad.wav";
    std::ofstream(bad) << "this is not audio";
    ASSERT_TRUE(import_audio_command(
                    host, PathCaller::person(),
                    {{"sourcePath", good.string()}, {"targetTrackId", "t1"}, {"clipId", "taken"}})
                    .has_value());
    struct Case {
        std::string name;
        json params;
        StudioErrorKind kind;
        std::string code_or_text;  // the code of a Command error, else a prefix of the message
    };
    const std::vector<Case> cases = {
        {"unknown track",
         {{"sourcePath", good.string()}, {"targetTrackId", "nope"}},
         StudioErrorKind::Command,
         "unknown_track"},
        {"clip id in use",
         {{"sourcePath", good.string()},
          {"targetTrackId", "t1"},
          {"clipId", "taken"},
          {"startTicks", 38400}},
         StudioErrorKind::Command,
         ""},
        {"overlap",
         {{"sourcePath", good.string()}, {"targetTrackId", "t1"}},
         StudioErrorKind::Command,
         ""},
        // Where the placement itself is free, so the file is what fails.
        {"undecodable",
         {{"sourcePath", bad.string()}, {"targetTrackId", "t1"}, {"startTicks", 38400}},
         StudioErrorKind::Audio,
         ""},
        {"missing file",
         {{"sourcePath", (dir.path / "gone.wav").string()},
          {"targetTrackId", "t1"},
          {"startTicks", 38400}},
         StudioErrorKind::Io,
         "read "},
    };
    for (const auto& c : cases) {
        const auto clips = host.session.project().track("t1")->clips;
        const auto tracks = host.session.project().tracks.size();
        auto got = import_audio_command(host, PathCaller::person(), c.params);
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().kind(), c.kind) << c.name << ": " << got.error().text();
        if (c.kind == StudioErrorKind::Command && !c.code_or_text.empty())
            EXPECT_EQ(got.error().code(), c.code_or_text) << c.name;
        if (c.kind == StudioErrorKind::Io)
            EXPECT_TRUE(got.error().message().starts_with(c.code_or_text)) << c.name;
        EXPECT_EQ(host.session.project().track("t1")->clips, clips) << c.name;
        EXPECT_EQ(host.session.project().tracks.size(), tracks) << c.name;
        EXPECT_FALSE(host.session.open_txn().has_value()) << c.name;
    }
    // The asset of a refused placement stays.
    EXPECT_TRUE(fs::exists(*host.package_dir / "audio" / (*media::hash_file(good) + ".wav")));
}

// What a refused import must leave as it was: every file of the package but
// the tiles (those of earlier imports may still be in the making), the loaded
// sources, the journal and the tracks.
struct Footprint {
    std::map<std::string, std::uintmax_t> files;
    std::vector<std::string> loaded;
    std::size_t entries = 0;
    std::vector<timeline_core::Track> tracks;
    bool operator==(const Footprint&) const = default;
};

Footprint footprint(const StudioHost& host) {
    Footprint f;
    for (const auto& e : fs::recursive_directory_iterator(*host.package_dir)) {
        const auto rel = fs::relative(e.path(), *host.package_dir);
        if (e.is_regular_file() && *rel.begin() != "tiles") f.files[rel.string()] = e.file_size();
    }
    for (const auto& [hash, buf] : host.asset_cache)
        f.loaded.push_back(hash);
    f.entries = host.session.entries().size();
    f.tracks = host.session.project().tracks;
    return f;
}

bool package_names(const StudioHost& host, std::string_view hash) {
    for (const auto& e : fs::recursive_directory_iterator(*host.package_dir))
        if (e.path().filename().string().find(hash) != std::string::npos) return true;
    return false;
}

// A refusal, whether the parameters alone decide it or the decoded length
// does, comes before the asset is stored, tiled, loaded or journaled; under
// the caller's lock and through the cell alike.
TEST(ImportAudio, RefusalsLeaveNoAssetTileSourceOrEntry) {
    for (const bool through_cell : {false, true}) {
        SCOPED_TRACE(through_cell ? "through the cell" : "under the caller's lock");
        TempDir dir;
        StudioHost host = package_host(dir.path);
        add_track(host, "t1");
        const fs::path placed = write_tone(dir.path / "placed.wav", 48000);
        for (const auto& [id, start] : {std::pair{"taken", 0}, std::pair{"later", 7680}})
            ASSERT_TRUE(import_audio_command(host, PathCaller::person(),
                                             {{"sourcePath", placed.string()},
                                              {"targetTrackId", "t1"},
                                              {"clipId", id},
                                              {"startTicks", start}})
                            .has_value());
        // Three seconds: from bar 2 it runs into the clip at bar 3.
        const fs::path fresh = write_tone(dir.path / "fresh.wav", 3 * 48000);
        const std::string hash = *media::hash_file(fresh);
        const std::string src = fresh.string();
        struct Case {
            std::string name;
            json params;
            std::string code;
        };
        const std::vector<Case> cases = {
            {"unknown track", {{"sourcePath", src}, {"targetTrackId", "nope"}}, "unknown_track"},
            {"clip id in use",
             {{"sourcePath", src},
              {"targetTrackId", "t1"},
              {"clipId", "taken"},
              {"startTicks", 38400}},
             "duplicate_id"},
            {"empty clip id",
             {{"sourcePath", src}, {"targetTrackId", "t1"}, {"clipId", ""}, {"startTicks", 38400}},
             "schema_violation"},
            {"start inside a clip",
             {{"sourcePath", src}, {"targetTrackId", "t1"}, {"startTicks", 100}},
             "overlap"},
            {"length reaching the next clip",
             {{"sourcePath", src}, {"targetTrackId", "t1"}, {"startTicks", 3840}},
             "overlap"},
        };
        HostCell cell(std::move(host));
        for (const auto& c : cases) {
            const Footprint before = cell.with_host([](StudioHost& h) { return footprint(h); });
            auto got = through_cell
                           ? import_audio_command(cell, PathCaller::person(), c.params)
                           : cell.with_host([&](StudioHost& h) {
                                 return import_audio_command(h, PathCaller::person(), c.params);
                             });
            ASSERT_FALSE(got.has_value()) << c.name;
            EXPECT_EQ(got.error().kind(), StudioErrorKind::Command) << c.name;
            EXPECT_EQ(got.error().code(), c.code) << c.name << ": " << got.error().text();
            cell.with_host([&](StudioHost& h) {
                EXPECT_EQ(footprint(h), before) << c.name;
                EXPECT_FALSE(package_names(h, hash)) << c.name;
                EXPECT_FALSE(h.session.open_txn().has_value()) << c.name;
            });
        }
        // The same file where it fits is accepted.
        auto fits = import_audio_command(
            cell, PathCaller::person(),
            {{"sourcePath", src}, {"targetTrackId", "t1"}, {"startTicks", 15360}});
        ASSERT_TRUE(fits.has_value()) << fits.error().text();
        cell.with_host([&](StudioHost& h) { EXPECT_TRUE(package_names(h, hash)); });
    }
}

TEST(ImportAudio, OutsideCallerPathsAreChecked) {
    TempDir dir;
    StudioHost host = package_host(dir.path / "data");
    add_track(host, "t1");
    fs::create_directories(dir.path / "elsewhere");
    const fs::path file = write_tone(dir.path / "elsewhere" / "tone.wav", 4800);
    auto got = import_audio_command(host, PathCaller::outside(),
                                    {{"sourcePath", file.string()}, {"targetTrackId", "t1"}});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), StudioErrorKind::InvalidArgument);
    EXPECT_TRUE(host.session.project().track("t1")->clips.empty());
    got = import_audio_command(host, PathCaller::outside({dir.path / "elsewhere"}),
                               {{"sourcePath", file.string()}, {"targetTrackId", "t1"}});
    EXPECT_TRUE(got.has_value()) << got.error().text();
}

// The file is read once and the host lock is free while it is read: a pipe
// can be read only once, and its writer gets in only when the import's read
// has begun.
TEST(ImportAudio, ReadsOnceWithTheLockReleased) {
    TempDir dir;
    const fs::path file = write_tone(dir.path / "tone.wav", 24000);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const fs::path fifo = dir.path / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    StudioHost host = memory_host();
    add_track(host, "t1");
    HostCell cell(std::move(host));
    std::expected<json, StudioError> result = std::unexpected(StudioError::io("not run"));
    std::thread importer([&] {
        result = import_audio_command(cell, PathCaller::person(),
                                      {{"sourcePath", fifo.string()}, {"targetTrackId", "t1"}});
    });
    {
        std::ofstream writer(fifo, std::ios::binary);  // opens once the import reads
        EXPECT_TRUE(cell.try_with_host([](StudioHost&) {}));
        writer << bytes;
    }
    importer.join();
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ((*result)["assetHash"], *media::hash_file(file));
    cell.with_host(
        [](StudioHost& h) { EXPECT_EQ(h.session.project().track("t1")->clips.size(), 1u); });
}

TEST(IngestAsset, FramesInMemory) {
    StudioHost host = memory_host();
    auto empty = ingest_asset(host, {});
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().message(), "cannot ingest a zero-length asset");
    auto frames = sine(100, 0.5f);
    auto hash = ingest_asset(host, frames);
    ASSERT_TRUE(hash.has_value());
    EXPECT_EQ(*hash, media::hash_frames(frames));
    EXPECT_EQ(host.asset_cache.at(*hash)->frame_count(), 100u);
    EXPECT_EQ(host.asset_cache.at(*hash)->sample_rate, 48000u);
}

// Audio made in memory is at the project's rate, and so labelled: its clip
// compiles at once.
TEST(IngestAsset, FramesInMemoryCarryTheProjectRate) {
    TempDir dir;
    StudioHost host = memory_host(44100);
    host.package_dir = dir.path;
    add_track(host, "t1");
    auto hash = ingest_asset(host, sine(4410, 0.5f, 440.0f, 44100));
    ASSERT_TRUE(hash.has_value());
    EXPECT_EQ(host.asset_cache.at(*hash)->sample_rate, 44100u);
    auto stored = render::load_wav_stereo(dir.path / "audio" / (*hash + ".wav"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)->sample_rate, 44100u);
    ASSERT_TRUE(host.submit(app_actor(), "clip.place",
                            {{"clipId", "c1"},
                             {"trackId", "t1"},
                             {"assetHash", *hash},
                             {"startTicks", 0},
                             {"lengthTicks", 192}}));
    auto end = content_end_frame(host);
    ASSERT_TRUE(end.has_value()) << end.error().text();
}

}  // namespace
}  // namespace velkor::agent_surface
