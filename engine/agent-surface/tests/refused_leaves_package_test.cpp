// Every refusal of an import, a stem import and a landing, before the files
// are read or after (at landing, with the project changed meanwhile), leaves
// the package folder and its journal byte for byte as they were: no asset
// file, no tile file, no empty transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "deliver_fixture.hpp"
#include "landing_fixture.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/sample_binding.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/agent_surface/landing/landing.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/media/tiles.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every file under `dir` by its path inside, with the BLAKE3 of its bytes.
std::map<std::string, std::string> folder_state(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), dir);
        if (it->is_directory()) {
            out[rel.string() + "/"] = "";
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        out[rel.string()] = media::hash_bytes(bytes);
    }
    return out;
}

// The state after the change made meanwhile (its journal and checkpoint)
// with the audio and tiles of `start`: what the refused step stored by then
// must be gone again.
std::map<std::string, std::string> media_as_at(std::map<std::string, std::string> now,
                                               const std::map<std::string, std::string>& start) {
    const auto media = [](const std::string& p) {
        return p.starts_with("audio/") || p.starts_with("tiles/");
    };
    std::erase_if(now, [&](const auto& e) { return media(e.first); });
    for (const auto& e : start)
        if (media(e.first)) now.insert(e);
    return now;
}

std::vector<render::Frame2> refusal_tone(std::size_t frames, float hz) {
    std::vector<render::Frame2> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = 0.3f * std::sin(6.2831853f * hz * float(i) / 48000.0f);
        out[i] = {v, -v};
    }
    return out;
}

void write_wav_file(const fs::path& path, std::size_t frames, float hz) {
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(render::write_wav_f32(path, refusal_tone(frames, hz), 48000));
}

// Waits until the three tile files of `hash` are in the package: the jobs of
// an import that landed may run on after it. The limit only ends a stalled
// job.
void wait_for_tiles(const fs::path& pkg, const std::string& hash) {
    for (const std::uint32_t spb : {64u, 256u, 1024u}) {
        const fs::path file = pkg / "tiles" / media::tile_file_name(hash, spb);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!fs::exists(file) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(fs::exists(file)) << file;
    }
}

// A package with a track holding one imported clip (asset and tiles
// written), an empty second track and a clip further on, behind a cell.
struct RefusalStudio {
    testing::TempDir dir;
    fs::path pkg = dir.path / "Refuse.vstudio";
    fs::path files = dir.path / "files";
    std::unique_ptr<HostCell> cell;

    RefusalStudio() {
        auto host = StudioHost::create_at(pkg, "Refuse");
        EXPECT_TRUE(host.has_value());
        cell = std::make_unique<HostCell>(std::move(*host));
        write_wav_file(files / "first.wav", 24000, 330.0f);
        write_wav_file(files / "good.wav", 48000, 440.0f);
        write_wav_file(files / "long.wav", 48000 * 12, 550.0f);
        EXPECT_TRUE(render::write_wav_f32(files / "empty.wav", {}, 48000));
        std::ofstream(files / "garbage.wav") << "this is not audio at all, only words";
        write_wav_file(files / "stems/a_bass.wav", 48000, 110.0f);
        write_wav_file(files / "stems/b_keys.wav", 48000, 660.0f);
        write_wav_file(files / "bad-stems/a_bass.wav", 48000, 110.0f);
        std::ofstream(files / "bad-stems/b_keys.wav") << "not audio either";
        write_wav_file(files / "long-stems/a_bass.wav", 48000 * 12, 110.0f);
        write_wav_file(files / "long-stems/b_keys.wav", 48000, 660.0f);
        fs::create_directories(files / "no-stems");
        std::ofstream(files / "no-stems/readme.txt") << "no audio here";
        set_up();
    }
    void set_up() {
        ok("track.add", {{"trackId", "t1"}, {"name", "One"}});
        ok("track.add", {{"trackId", "t2"}, {"name", "Two"}});
        const json first = ok("import.audio", {{"sourcePath", (files / "first.wav").string()},
                                               {"targetTrackId", "t1"},
                                               {"startTicks", 0},
                                               {"clipId", "c0"}});
        first_hash = first.value("assetHash", "");
        wait_for_tiles(pkg, first_hash);
        // Further on, on both tracks: a long file imported at bar 2 reaches it.
        for (const char* track : {"t1", "t2"})
            ok("clip.place", {{"clipId", std::string("far_") + track},
                              {"trackId", track},
                              {"assetHash", first_hash},
                              {"startTicks", 3840 * 4},
                              {"lengthTicks", 960}});
    }
    json ok(std::string_view name, const json& params) {
        auto r = cell->submit(app_actor(), name, params);
        EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().text());
        return r ? *r : json();
    }
    std::string first_hash;
};

struct RefusalCase {
    const char* name;
    const char* command;
    std::function<json(const RefusalStudio&)> params;
    // Run with the lock free between reading and landing (none: nothing).
    std::function<void(RefusalStudio&)> meanwhile;
};

json import_to(const RefusalStudio& s, const char* file, const char* track,
               std::uint64_t start = 3840) {
    return {
        {"sourcePath", (s.files / file).string()}, {"targetTrackId", track}, {"startTicks", start}};
}

json stems_to(const RefusalStudio& s, const char* dir, const char* track,
              std::uint64_t start = 3840) {
    return {
        {"sourceDir", (s.files / dir).string()}, {"targetTrackId", track}, {"startTicks", start}};
}

void remove_t2(RefusalStudio& s) {
    (void)s.cell->with_host([](StudioHost& h) {
        return h.submit(app_actor(), "clip.remove", {{"clipId", "far_t2"}});
    });
    (void)s.cell->with_host([](StudioHost& h) {
        return h.submit(app_actor(), "track.remove", {{"trackId", "t2"}});
    });
}

void occupy_t2(RefusalStudio& s) {
    (void)s.cell->with_host([&](StudioHost& h) {
        return h.submit(app_actor(), "clip.place",
                        {{"clipId", "meanwhile"},
                         {"trackId", "t2"},
                         {"assetHash", s.first_hash},
                         {"startTicks", 3840},
                         {"lengthTicks", 960}});
    });
}

// Another package with a track "t2" opened in the cell: the import read its
// files for the package it left.
void open_another(RefusalStudio& s) {
    const fs::path other = s.dir.path / "Other.vstudio";
    {
        auto made = StudioHost::create_at(other, "Other");
        ASSERT_TRUE(made.has_value());
        ASSERT_TRUE(made->submit(app_actor(), "track.add", {{"trackId", "t2"}, {"name", "Two"}}));
    }
    auto opened = s.cell->submit(app_actor(), "project.open", {{"path", other.string()}});
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
}

TEST(RefusedSteps, LeaveThePackageAsItWas) {
    const std::vector<RefusalCase> cases = {
        {"import: no source path",
         "import.audio",
         [](const RefusalStudio&) {
             return json{{"targetTrackId", "t2"}};
         },
         {}},
        {"import: unknown track",
         "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "good.wav", "nope"); },
         {}},
        {"import: clip id in use",
         "import.audio",
         [](const RefusalStudio& s) {
             json p = import_to(s, "good.wav", "t2");
             p["clipId"] = "c0";
             return p;
         },
         {}},
        {"import: start inside a clip",
         "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "good.wav", "t1", 0); },
         {}},
        {"import: no such file",
         "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "none.wav", "t2"); },
         {}},
        {"import: not audio",
         "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "garbage.wav", "t2"); },
         {}},
        {"import: no frames",
         "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "empty.wav", "t2"); },
         {}},
        {"import: decoded, reaches the next clip",
         "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "long.wav", "t2"); },
         {}},
        {"import: at landing, the track went meanwhile", "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "good.wav", "t2"); }, remove_t2},
        {"import: at landing, a clip came meanwhile", "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "good.wav", "t2"); }, occupy_t2},
        {"stems: no audio in the folder",
         "import.stems",
         [](const RefusalStudio& s) { return stems_to(s, "no-stems", "t2"); },
         {}},
        {"stems: one stem not audio",
         "import.stems",
         [](const RefusalStudio& s) { return stems_to(s, "bad-stems", "t2"); },
         {}},
        {"stems: unknown track",
         "import.stems",
         [](const RefusalStudio& s) { return stems_to(s, "stems", "nope"); },
         {}},
        {"stems: decoded, the first reaches the next clip",
         "import.stems",
         [](const RefusalStudio& s) { return stems_to(s, "long-stems", "t2"); },
         {}},
        {"stems: at landing, the track went meanwhile", "import.stems",
         [](const RefusalStudio& s) { return stems_to(s, "stems", "t2"); }, remove_t2},
        {"stems: at landing, a clip came meanwhile", "import.stems",
         [](const RefusalStudio& s) { return stems_to(s, "stems", "t2"); }, occupy_t2},
        {"import: at landing, another project is open", "import.audio",
         [](const RefusalStudio& s) { return import_to(s, "good.wav", "t2"); }, open_another},
        {"stems: at landing, another project is open", "import.stems",
         [](const RefusalStudio& s) { return stems_to(s, "stems", "t2"); }, open_another},
    };
    for (const auto& c : cases) {
        RefusalStudio s;
        // What the change made meanwhile wrote belongs to the state before.
        std::map<std::string, std::string> before;
        bool changed = false;
        const auto at_start = folder_state(s.pkg);
        const auto begins = [&] {
            return s.cell->with_host([](StudioHost& h) {
                return std::count_if(h.session.entries().begin(), h.session.entries().end(),
                                     [](const auto& e) { return e.name == "txn.begin"; });
            });
        };
        auto begun = begins();
        s.cell->before_landing = [&] {
            if (c.meanwhile) c.meanwhile(s);
            before = media_as_at(folder_state(s.pkg), at_start);
            begun = begins();  // in the project open now
            changed = true;
        };
        auto r = s.cell->submit(app_actor(), c.command, c.params(s));
        EXPECT_FALSE(r.has_value()) << c.name << ": " << (r ? r->dump() : "");
        if (!changed) before = at_start;
        EXPECT_EQ(folder_state(s.pkg), before) << c.name;
        EXPECT_EQ(begins(), begun) << c.name << ": the refusal opened a transaction";
        s.cell->with_host(
            [&](StudioHost& h) { EXPECT_FALSE(h.session.open_txn().has_value()) << c.name; });
    }
}

// Sounds bound to a sampler through the cell, refused at landing because the
// track went meanwhile: the sounds stored for it go again.
TEST(RefusedSteps, ASampleBindingRefusedAtLandingLeavesThePackageAsItWas) {
    RefusalStudio s;
    const auto at_start = folder_state(s.pkg);
    std::map<std::string, std::string> before;
    s.cell->before_landing = [&] {
        remove_t2(s);
        before = media_as_at(folder_state(s.pkg), at_start);
    };
    auto r = bind_samples_json(*s.cell, PathCaller::person(),
                               {{"trackId", "t2"},
                                {"kind", "sampler"},
                                {"bindings", {{{"sourcePath", (s.files / "good.wav").string()}}}}});
    ASSERT_FALSE(r.has_value());
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(folder_state(s.pkg), before);
}

// The one asset a refused import shares with a clip the project keeps stays,
// with its tiles.
TEST(RefusedSteps, AnAssetTheProjectUsesStays) {
    RefusalStudio s;
    std::map<std::string, std::string> before;
    const auto at_start = folder_state(s.pkg);
    s.cell->before_landing = [&] {
        occupy_t2(s);
        before = media_as_at(folder_state(s.pkg), at_start);
    };
    auto r = s.cell->submit(app_actor(), "import.audio", import_to(s, "first.wav", "t2"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(folder_state(s.pkg), before);
    EXPECT_TRUE(fs::exists(s.pkg / "audio" / (s.first_hash + ".wav")));
}

// A landing refused after it created its package (a provided stem decodes to
// nothing) takes the package and its work folder away; landing again under
// the name then works. A package that was there before is left alone.
TEST(RefusedSteps, ALandingRefusedAfterCreatingItsPackageTakesItBack) {
    testing::LandingDir dir;
    const fs::path data = dir / "data";
    auto shared = StudioHost::open_or_create(data / "Studio.vstudio", std::string("Studio"));
    ASSERT_TRUE(shared) << shared.error().text();
    HostCell cell(std::move(*shared));
    const fs::path mix = testing::make_mix(dir / "mix.wav", 2.0);
    const fs::path stems = dir / "stems";
    fs::create_directories(stems);
    ASSERT_EQ(std::system(("VELKORS_DOUBLE_MODE=copy '" + testing::separator_double() +
                           "' -m velkor_backend.separate_cli --in '" + mix.string() + "' --out '" +
                           stems.string() + "' > /dev/null")
                              .c_str()),
              0);
    ASSERT_TRUE(render::write_wav_f32(stems / "empty.wav", {}, 48000));
    json given;
    for (const auto* stem : {"vocals", "drums", "bass", "other"})
        given[stem] = (stems / (std::string(stem) + ".wav")).string();
    json broken = given;
    broken["bass"] = (stems / "empty.wav").string();
    testing::FakeWorld w;
    const LandingEnv env{w.env()};
    const auto land = [&](const json& s) {
        return dispatch_open_in_studio(cell, app_actor(),
                                       {{"sourceAudioRef", mix.string()},
                                        {"separator", "provided"},
                                        {"stems", s},
                                        {"projectName", "Song"}},
                                       env);
    };

    const auto before = folder_state(data);
    auto refused = land(broken);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message().find("empty.wav"), std::string::npos)
        << refused.error().message();
    EXPECT_EQ(folder_state(data), before);

    auto landed = land(given);
    ASSERT_TRUE(landed.has_value()) << landed.error().text();
    // Landing over it again is refused by the package layer, and the package
    // it found stays as it was (its tiles may still be coming).
    const auto without_tiles = [](std::map<std::string, std::string> state) {
        std::erase_if(state, [](const auto& e) { return e.first.starts_with("tiles"); });
        return state;
    };
    const auto song = without_tiles(folder_state(data / "Song.vstudio"));
    ASSERT_TRUE(song.contains("journal.jsonl"));
    auto again = land(broken);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(without_tiles(folder_state(data / "Song.vstudio")), song);
}

}  // namespace
}  // namespace velkor::agent_surface
