/*
 * Runs landings from a source mix to an open package and checks what each leaves in the JSON
 * report, the host's session, its journal entries and on disk. Most tests build a Landing, which
 * owns a temporary folder, a generated mix and a shared host, and go through land() with a
 * scripted separator whose behaviour is picked by a mode name. Landings in one test share that
 * host, so their order matters: a success changes which package is open, and a refusal must not.
 * Figures are cross-checked with sox, b3sum and a second analysis of the mix, which have to be on
 * the machine.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "landing_fixture.hpp"
#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/landing/landing.hpp"
#include "velkor/agent_surface/record/takes.hpp"
#include "velkor/media/analysis.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {
namespace {

using nlohmann::json;
using testing::FakeWorld;
using testing::LandingDir;
namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;

// Returns only what the command writes to standard output. The exit status is dropped and a failed
// popen gives an empty string, so callers must check the text itself, and a tool that reports on
// stderr needs 2>&1 in the command.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    // A count of zero ends the loop, at end of file and on a read error alike.
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// A shared host over a package in `dir`, as the engine has it.
std::unique_ptr<HostCell> shared_host(const fs::path& dir) {
    auto host = StudioHost::open_or_create(dir / "Studio.vstudio", std::string("Studio"));
    EXPECT_TRUE(host) << host.error().text();
    return std::make_unique<HostCell>(std::move(*host));
}

// Member order matters here. `dir` is built first because the others take their paths from it, and
// it is destroyed last, so the host has let go of its package before the folder is removed.
struct Landing {
    LandingDir dir;
    fs::path src = testing::backend_folder(dir / "backend");
    // The space, the parentheses and the dot exercise the name rules. They also mean that a shell
    // command using this path must put it in single quotes.
    fs::path mix = testing::make_mix(dir / "My Song (v2).wav");
    // The host's own package lies in `data`, which is also where a landing goes when no outputDir
    // is given.
    std::unique_ptr<HostCell> cell = shared_host(dir / "data");

    // The variables go into a map, not into the process environment, so tests cannot affect each
    // other through them. The seams hold copies of the map, so the result stays valid after `w` is
    // gone.
    LandingEnv env(std::string mode = "copy") const {
        FakeWorld w;
        w.vars["VELKORS_PYTHON"] = testing::separator_double();
        w.vars["VELKORS_PYTHON_SRC"] = src.string();
        w.vars["VELKORS_DOUBLE_MODE"] = std::move(mode);
        return LandingEnv{w.env()};
    }
    // `args` is taken by value so that the default mix can be filled in. That happens only when
    // the key is absent: a wrong or missing path given by a test reaches the landing as it is.
    std::expected<json, StudioError> land(json args, std::string mode = "copy",
                                          tc::Actor actor = app_actor()) {
        if (!args.contains("sourceAudioRef")) args["sourceAudioRef"] = mix.string();
        return dispatch_open_in_studio(*cell, actor, args, env(std::move(mode)));
    }
    // Copies the params of the first entry with this name in the package that is open now. Without
    // such an entry the result is a null JSON value, which a test can use to show that a command
    // was not journalled.
    json entry_params(std::string_view name) {
        return cell->with_host([&](StudioHost& h) {
            for (const auto& e : h.session.entries())
                if (e.name == name) return e.params;
            return json();
        });
    }
};

TEST(Landing, NamesColoursAndDevices) {
    // Each character outside letters, digits, '_' and '-' becomes one underscore, with no merging:
    // the space and '(' give two in a row, and so do ')' and '.'.
    EXPECT_EQ(sanitize_pkg_name("My Song (v2).wav"), "My_Song__v2__wav");
    EXPECT_EQ(sanitize_pkg_name(""), "OpenInStudio");
    // Four bytes but two characters, and two underscores: the replacement counts UTF-8 characters,
    // not bytes.
    EXPECT_EQ(sanitize_pkg_name("\xc3\xa9\xc3\xa8"), "__");
    EXPECT_EQ(sanitize_pkg_name("a_b-c.d"), "a_b-c_d");
    EXPECT_EQ(sanitize_pkg_name("untitled"), "untitled");
    EXPECT_EQ(stem_color("vocals"), "#FF5FA2");
    EXPECT_EQ(stem_color("drums"), "#FFB020");
    EXPECT_EQ(stem_color("bass"), "#8B5CF6");
    EXPECT_EQ(stem_color("other"), "#2BD9C7");
    // Stem names match by exact case, so "Vocals" gets the fallback colour.
    EXPECT_EQ(stem_color("Vocals"), "#8A93A6");
    // Device names are not case-folded either. Anything unrecognised, or no device at all, becomes
    // "cpu" without an error.
    EXPECT_EQ(normalize_device(std::string("CUDA")), "cpu");
    EXPECT_EQ(normalize_device(std::string("gpu")), "cpu");
    EXPECT_EQ(normalize_device(std::string("mps")), "mps");
    EXPECT_EQ(normalize_device(std::nullopt), "cpu");
}

TEST(Landing, KeyTable) {
    // Spaces around the key are trimmed, but the inside is strict: a capital note from A to G, at
    // most one accidental, exactly one space, then lower-case "major" or "minor". Anything else
    // gives nullopt, with no attempt at repair.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"A minor", "A minor"},     {"  F# major ", "F# major"}, {"Bb minor", "Bb minor"},
        {"Am", std::nullopt},       {"a minor", std::nullopt},   {"A Minor", std::nullopt},
        {"A  minor", std::nullopt}, {"H minor", std::nullopt},   {"C## major", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [key, want] : cases)
        EXPECT_EQ(normalize_key(key), want) << key;
}

TEST(Landing, EndToEndWithTheCopySeparator) {
    Landing t;
    // The arguments are picked for their edge cases, checked further down: a blank prompt turns
    // into the caption "generated song", the 3 among the tags is dropped, the negative seed keeps
    // its sign, and the absent genModel leaves `model` out of the request but shows as "unknown"
    // in the engine identity.
    auto report = t.land({{"projectName", "My Song (v2).wav"},
                          {"prompt", "   "},
                          {"seed", -7},
                          {"genDevice", "mps"},
                          {"sectionTags", json::array({"Verse", 3, "Chorus"})}});
    ASSERT_TRUE(report) << report.error().text();
    const json& r = *report;
    const fs::path data = t.dir / "data";
    const fs::path package = data / "My_Song__v2__wav.vstudio";
    EXPECT_EQ(r.at("packageDir"), package.string());
    EXPECT_EQ(r.at("projectName"), "My Song (v2).wav");
    EXPECT_EQ(r.at("trackIds"), json({"trk_vocals", "trk_drums", "trk_bass", "trk_other"}));
    // With the four beats to the bar checked below, this is 3840 / 4 = 960 ticks a beat.
    EXPECT_EQ(r.at("barTicks"), 3840);
    // The work folder is a hidden sibling of the package and must be gone once the landing
    // succeeds.
    EXPECT_FALSE(fs::exists(data / ".My_Song__v2__wav.landing-work"));

    // The grid comes from the analysis of the mix.
    auto analysis = media::analyze_file(t.mix, std::nullopt);
    ASSERT_TRUE(analysis);
    const double bpm = *analysis->measured_bpm;
    // This is the same helper over a fresh analysis, so the check covers which values reach the
    // report, not the lead-in formula itself.
    const std::uint64_t lead_in = lead_in_ticks(analysis->downbeats, bpm);
    EXPECT_EQ(r.at("leadInTicks"), lead_in);
    // Exact equality is intended: the report carries the measured tempo unrounded.
    EXPECT_EQ(r.at("measuredBpm").get<double>(), bpm);
    // b3sum prints 64 hex digits and a newline, and substr drops the newline. If the tool is
    // absent the string is empty and the comparison fails.
    EXPECT_EQ(r.at("mixAssetHash"), run("b3sum --no-names '" + t.mix.string() + "'").substr(0, 64));

    // Copy separator: the stems add up to the mix and render as the mix does.
    EXPECT_EQ(r.at("nullTest").at("renderPeakDbfs"), -200.0);
    EXPECT_EQ(r.at("nullTest").at("pureSumPeakDbfs"), -200.0);
    EXPECT_EQ(r.at("nullTest").at("separatorModel"), "htdemucs");
    EXPECT_DOUBLE_EQ(r.at("stemUsability").at("drums").at("zeroRatio").get<double>(), 1.0);
    // Two text tags kept; they may share a bar line on a short song.
    ASSERT_GE(r.at("sections").size(), 1u);
    EXPECT_EQ(r.at("sections")[0].at("name"), "Verse");

    // The shared host has the new package open, saved with every clip at L.
    t.cell->with_host([&](StudioHost& h) {
        // A failed ASSERT inside this lambda returns from the lambda only, so the checks after
        // with_host still run.
        ASSERT_TRUE(h.package_dir);
        EXPECT_EQ(*h.package_dir, package);
        const auto& p = h.session.project();
        EXPECT_EQ(p.tracks.size(), 4u);
        for (const auto& track : p.tracks) {
            ASSERT_EQ(track.clips.size(), 1u) << track.id;
            EXPECT_EQ(track.clips[0].start_ticks, lead_in) << track.id;
            // Track ids are "trk_" plus the stem name, so substr(4) turns "trk_vocals" into
            // "vocals".
            EXPECT_EQ(track.color, stem_color(track.id.substr(4)));
            // The audio behind each clip must already be in the host's cache when the landing
            // returns.
            EXPECT_EQ(h.asset_cache.count(track.clips[0].source_id), 1u);
        }
        EXPECT_EQ(p.tracks[0].name, "Vocals");
        EXPECT_EQ(p.time_sig.numerator, 4u);
        EXPECT_EQ(p.sections.size(), r.at("sections").size());
        // Equal numbers mean that nothing was journalled after the report took its sequence
        // number.
        EXPECT_EQ(r.at("seq"), h.session.seq());
        // The confidence has no field of its own in the project. It sits among the extra values
        // and must agree with the report.
        const auto conf = p.extra.find("tempoConfidence");
        ASSERT_NE(conf, p.extra.end());
        EXPECT_EQ(conf->second.get<double>(), r.at("tempoConfidence").get<double>());
    });

    const json song = t.entry_params("gen.song");
    EXPECT_EQ(song.at("trackId"), "trk_vocals");
    EXPECT_EQ(song.at("insertAtTicks"), lead_in);
    EXPECT_EQ(song.at("request").at("caption"), "generated song");
    EXPECT_EQ(song.at("request").at("bpm").get<double>(), bpm);  // unrounded
    EXPECT_EQ(song.at("request").at("source"), "generated");
    EXPECT_EQ(song.at("request").at("seed"), -7);
    EXPECT_FALSE(song.at("request").contains("model"));
    const json landed = t.entry_params("gen.landed");
    // The shared requestId ties the landed result to the request that asked for it.
    EXPECT_EQ(landed.at("requestId"), song.at("requestId"));
    EXPECT_EQ(landed.at("sourceCommand"), "gen.song");
    EXPECT_EQ(landed.at("engineIdentity"),
              (json{{"device", "mps"}, {"model", "unknown"}, {"seed", -7}}));
    EXPECT_EQ(landed.at("assetHashes").at("mix"), r.at("mixAssetHash"));
    EXPECT_EQ(landed.at("assetHashes").at("bass"), r.at("stemAssetHashes").at("bass"));
    // Only the project's tempo goes through landing_tempo(). The report and the gen.song request
    // keep the raw measurement, so the two may differ.
    EXPECT_EQ(t.entry_params("project.setTempo").at("bpm").get<double>(), landing_tempo(bpm));

    // Twice under one name: the package layer refuses (here its lock: the
    // shared host has it open) and the first stays open.
    auto again = t.land({{"projectName", "My Song (v2).wav"}});
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message().find("is already open"), std::string::npos)
        << again.error().text();
    t.cell->with_host([&](StudioHost& h) { EXPECT_EQ(*h.package_dir, package); });
    // Without a name the file stem names it: another package.
    auto other = t.land(json::object());
    ASSERT_TRUE(other) << other.error().text();
    // The extension is not part of the default name: "My Song (v2)" gives My_Song__v2_, while the
    // explicit name above ended in _wav. This is why the two do not collide.
    EXPECT_EQ(other->at("packageDir"), (data / "My_Song__v2_.vstudio").string());
    EXPECT_EQ(other->at("projectName"), "My Song (v2)");
    // Closed now, the first package's journal refuses a new project over it.
    auto third = t.land({{"projectName", "My Song (v2).wav"}});
    ASSERT_FALSE(third);
    EXPECT_NE(
        third.error().message().find("refusing to create a new project over the existing journal"),
        std::string::npos)
        << third.error().text();
    // The refused third landing must leave the second package open.
    t.cell->with_host(
        [&](StudioHost& h) { EXPECT_EQ(*h.package_dir, data / "My_Song__v2_.vstudio"); });
}

// The landed song is one take in the takes listing: provenance, not an
// alternative, with its lineage and creation read from the landing's own
// journal entries.
TEST(Landing, TheLandedSongListsAsItsProvenanceTake) {
    Landing t;
    auto report = t.land({{"projectName", "Lineage"},
                          {"prompt", "warm pads over a slow beat"},
                          {"seed", 11},
                          {"genModel", "acme-song-1"},
                          {"genDevice", "cuda"}});
    ASSERT_TRUE(report) << report.error().text();
    t.cell->with_host([&](StudioHost& h) {
        const json listed = list_takes(h, json::object());
        // The mix and its four stems are one take, not five.
        ASSERT_EQ(listed["takes"].size(), 1u) << listed.dump();
        const json& take = listed["takes"][0];
        EXPECT_EQ(take["kind"], "landing");
        EXPECT_EQ(take["sourceCommand"], "gen.song");
        EXPECT_EQ(take["provenance"], true);
        EXPECT_EQ(take["auditionable"], false);
        EXPECT_EQ(take["offline"], false);
        EXPECT_EQ(take["status"], "candidate");
        EXPECT_EQ(take["stem"], "bass");  // the first stem name in key order
        EXPECT_EQ(take["assetHashes"]["mix"], report->at("mixAssetHash"));
        // The lineage has to match the arguments given above, the prompt included, since it is not
        // blank this time.
        EXPECT_EQ(take["lineage"], (json{{"sourceCommand", "gen.song"},
                                         {"prompt", "warm pads over a slow beat"},
                                         {"model", "acme-song-1"},
                                         {"device", "cuda"},
                                         {"seed", 11}}));
        const auto& entries = h.session.entries();
        std::optional<std::size_t> at;
        // Stops at the first gen.landed entry. The position is needed as well as the entry,
        // because createdSeq is checked against it.
        for (std::size_t i = 0; i < entries.size() && !at; ++i)
            if (entries[i].name == "gen.landed") at = i;
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(entries[*at].params["takeId"], take["takeId"]);
        // A sequence number is compared with a vector index, which works because journal entries
        // are numbered from zero without gaps.
        EXPECT_EQ(take["createdSeq"], *at);
        EXPECT_EQ(take["createdTs"], entries[*at].ts);
        EXPECT_EQ(take["requestId"], entries[*at].params["requestId"]);
        // The landing's take is never purged.
        auto purged = purge_takes(h, {{"confirm", true}});
        ASSERT_TRUE(purged.has_value()) << purged.error().text();
        // Even with `confirm` set, the purge succeeds and removes nothing, neither the take nor
        // its audio files.
        EXPECT_EQ((*purged)["purgedTakeIds"], json::array());
        EXPECT_EQ((*purged)["assetsDeleted"], 0);
    });
}

TEST(Landing, SplitAndOffsetSeparators) {
    Landing t;
    // The second argument picks the separator's mode. Each landing in this test has its own
    // project name, since a second one under the same name would be refused.
    auto split = t.land({{"projectName", "split"}}, "split");
    ASSERT_TRUE(split) << split.error().text();
    for (const auto* stem : {"vocals", "drums", "bass", "other"})
        EXPECT_GE(split->at("stemUsability").at(stem).at("zeroRatio").get<double>(), 0.75) << stem;
    // Splitting loses nothing: the stems still add up to the mix exactly.
    EXPECT_EQ(split->at("nullTest").at("pureSumPeakDbfs"), -200.0);

    auto offset = t.land({{"projectName", "offset"}}, "offset");
    ASSERT_TRUE(offset) << offset.error().text();
    // -6.02 dBFS is 20 * log10(0.5), so at its peak the sum of the stems is half of full scale
    // away from the mix.
    EXPECT_NEAR(offset->at("nullTest").at("pureSumPeakDbfs").get<double>(), -6.02, 0.01);

    // The same stems, summed against the inverted mix by sox.
    const fs::path out = t.dir / "oracle";
    fs::create_directories(out);
    // Runs the double directly to get a second set of stems outside the landing. The mode is set
    // in front of the command, so it reaches this child only.
    const std::string sep = "VELKORS_DOUBLE_MODE=offset '" + testing::separator_double() +
                            "' -m velkor_backend.separate_cli --in '" + t.mix.string() +
                            "' --out '" + out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(sep.c_str()), 0);
    // The explicit -v on each input matters: without any, sox scales the inputs down when mixing
    // and the peak would no longer be comparable. The -v -1 on the mix inverts it, so the sum is
    // stems minus mix. The stats effect writes to stderr, hence the 2>&1.
    std::string cmd = "sox -m";
    for (const auto* stem : {"vocals", "drums", "bass", "other"})
        cmd += " -v 1 '" + (out / (std::string(stem) + ".wav")).string() + "'";
    cmd += " -v -1 '" + t.mix.string() + "' -n stats 2>&1";
    const std::string stats = run(cmd);
    const auto at = stats.find("Pk lev dB");
    ASSERT_NE(at, std::string::npos) << stats;
    // The label "Pk lev dB" is 9 characters long. From there stod skips the padding and reads the
    // first number, which is the overall column, ahead of the ones for each channel.
    EXPECT_NEAR(std::stod(stats.substr(at + 9)), -6.02, 0.01) << stats;
}

TEST(Landing, RefusalsCreateNothing) {
    Landing t;
    const fs::path data = t.dir / "data";
    struct Case {
        json args;
        std::string message;
    };
    // Messages are compared in full. The 5 counts as a present sourceAudioRef, so the default mix
    // is not filled in and the type is what gets refused. Missing stems are named one at a time,
    // the first that is absent: drums when vocals, bass and other are given.
    const Case cases[] = {
        {{{"sourceAudioRef", 5}}, "sourceAudioRef is required"},
        {{{"separator", "spleeter"}}, "unknown separator 'spleeter' (want htdemucs|provided)"},
        {{{"separator", "interleave-fixture"}}, fixture_refusal("interleave-fixture")},
        {{{"separator", "provided"}}, "separator=provided needs a stems object"},
        {{{"separator", "provided"}, {"stems", "x"}}, "stems.vocals is required"},
        {{{"separator", "provided"}, {"stems", {{"vocals", "v"}, {"bass", "b"}, {"other", "o"}}}},
         "stems.drums is required"},
    };
    for (const auto& c : cases) {
        json args = c.args;
        if (!args.contains("sourceAudioRef")) args["sourceAudioRef"] = t.mix.string();
        auto r = dispatch_open_in_studio(*t.cell, app_actor(), args, t.env());
        ASSERT_FALSE(r) << c.args.dump();
        EXPECT_EQ(r.error().kind(), StudioErrorKind::InvalidArgument);
        EXPECT_EQ(r.error().message(), c.message);
    }

    // An MP3 mix fails before any package or work folder exists.
    const fs::path mp3 = t.dir / "song.mp3";
    // The file is a real one-second MP3, so the refusal comes from its format and not from an
    // empty or missing file.
    ASSERT_EQ(std::system(("ffmpeg -v quiet -f lavfi -i sine=frequency=440:duration=1 '" +
                           mp3.string() + "'")
                              .c_str()),
              0);
    auto r = t.land({{"sourceAudioRef", mp3.string()}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), StudioErrorKind::Audio);
    EXPECT_EQ(r.error().message(), "open " + mp3.string() + ": not a RIFF/WAVE file");
    EXPECT_FALSE(fs::exists(data / "song.vstudio"));
    EXPECT_FALSE(fs::exists(data / ".song.landing-work"));

    // A separator whose stem file is missing: refused before the package is created.
    r = t.land({{"projectName", "gap"}}, "missingfile");
    ASSERT_FALSE(r);
    // Only the start of the message is pinned, which leaves open which stem file was reported.
    EXPECT_TRUE(r.error().message().starts_with("open ")) << r.error().message();
    EXPECT_FALSE(fs::exists(data / "gap.vstudio"));

    auto missing = t.land({{"sourceAudioRef", (t.dir / "none.wav").string()}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "mix not found: " + (t.dir / "none.wav").string());

    // No data folder, no output folder and a source without a parent.
    StudioHost memory(
        tc::Session::with_sink(default_project("M"), std::make_unique<tc::MemoryJournal>()));
    // This goes through the form that takes a StudioHost directly, because a host over a memory
    // journal has no package folder to derive a destination from.
    auto nowhere = dispatch_open_in_studio(memory, app_actor(), {{"sourceAudioRef", "/"}}, t.env());
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().message(), "no outputDir and no engine data dir to land into");
}

TEST(Landing, OutsideCallersFollowTheFileAccessRule) {
    Landing t;
    const tc::Actor mcp{tc::ActorKind::Agent, "mcp"};
    // The mix of this call is outside the allowed folders too, yet the message is about pythonSrc:
    // that argument is refused first.
    auto r = t.land({{"pythonSrc", t.src.string()}}, "copy", mcp);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "pythonSrc cannot be set by this caller; set VELKORS_PYTHON_SRC instead");
    // The mix lies outside the data folder and the package.
    r = t.land(json::object(), "copy", mcp);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("is outside the folders this caller may use"),
              std::string::npos)
        << r.error().message();
    // The same caller may land a mix inside the data folder.
    const fs::path inside = testing::make_mix(t.dir / "data" / "inside.wav", 2.0);
    // Still refused, although the mix is now inside: the rule covers outputDir as well. The call
    // after it drops outputDir and goes through.
    auto ok =
        t.land({{"sourceAudioRef", inside.string()}, {"outputDir", (t.dir / "elsewhere").string()}},
               "copy", mcp);
    ASSERT_FALSE(ok);
    EXPECT_NE(ok.error().message().find("is outside the folders"), std::string::npos);
    auto in_data = t.land({{"sourceAudioRef", inside.string()}}, "copy", mcp);
    ASSERT_TRUE(in_data) << in_data.error().text();
}

TEST(Landing, RelativeOutputDirIsUnderTheDataFolder) {
    Landing t;
    // "landed" does not exist yet, so the landing has to create it, and it is resolved against the
    // data folder, not the folder the test runs in.
    auto r = t.land({{"outputDir", "landed"}, {"projectName", "rel"}});
    ASSERT_TRUE(r) << r.error().text();
    const fs::path package = t.dir / "data" / "landed" / "rel.vstudio";
    EXPECT_EQ(r->at("packageDir"), package.string());
    EXPECT_TRUE(fs::exists(package));
    t.cell->with_host([&](StudioHost& h) { EXPECT_EQ(*h.package_dir, package); });
}

TEST(Landing, ProvidedStems) {
    Landing t;
    const fs::path stems = t.dir / "stems";
    fs::create_directories(stems);
    // The double makes the stems ahead of time, so the landing gets four finished files that match
    // the mix.
    ASSERT_EQ(std::system(("VELKORS_DOUBLE_MODE=copy '" + testing::separator_double() +
                           "' -m velkor_backend.separate_cli --in '" + t.mix.string() +
                           "' --out '" + stems.string() + "' > /dev/null")
                              .c_str()),
              0);
    json s;
    for (const auto* stem : {"vocals", "drums", "bass", "other"})
        s[stem] = (stems / (std::string(stem) + ".wav")).string();
    // "a minor" fails normalize_key() because of the lower-case note. That does not stop the
    // landing: the report's key is null and no project.setKey is journalled.
    auto r = t.land(
        {{"separator", "provided"}, {"stems", s}, {"separatorModel", "mine"}, {"key", "a minor"}});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->at("nullTest").at("separatorModel"), "mine");
    EXPECT_EQ(r->at("key"), nullptr);  // a declared key that does not normalise sets none
    EXPECT_TRUE(t.entry_params("project.setKey").is_null());
    // The given separatorModel appears both in the report and as the request's separator, in place
    // of the word "provided".
    EXPECT_EQ(t.entry_params("gen.song").at("request").at("separator"), "mine");
}

// Through the engine object: the landing waits on a held separator while
// snapshots and commands from other threads go on.
TEST(Landing, EngineMethodDoesNotHoldTheHostLock) {
    // No Landing here: the engine opens its own host and is handed no LandingEnv, so the
    // separator's settings go through the process environment and must be set before the engine
    // starts.
    LandingDir dir;
    const fs::path src = testing::backend_folder(dir / "backend");
    const fs::path mix = testing::make_mix(dir / "mix.wav", 2.0);
    const fs::path fifo = dir / "hold.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("VELKORS_PYTHON", testing::separator_double().c_str(), 1);
    ::setenv("VELKORS_PYTHON_SRC", src.c_str(), 1);
    ::setenv("VELKORS_DOUBLE_MODE", "hold", 1);
    ::setenv("VELKORS_DOUBLE_HOLD", fifo.c_str(), 1);
    auto engine = VelkorEngine::initialize((dir / "data" / "Studio.vstudio").string());
    ASSERT_TRUE(engine) << engine.error().text();
    VelkorEngine& e = **engine;

    // A placeholder error, since the result needs some value before the thread assigns it. It may
    // be read only after the join.
    EngineResult<std::string> landed = std::unexpected(FfiError(StudioError::unsupported("")));
    std::thread lander([&] {
        landed =
            e.open_in_studio(json{{"sourceAudioRef", mix.string()}, {"genDevice", "CUDA"}}.dump());
    });
    // Opens once the double waits on the other end: the landing is inside the separation.
    const int hold = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(hold, 0);
    // Trying instead of waiting turns a held lock into a failed check. A plain with_host could
    // block for good, because this thread is the one that has to release the separator.
    EXPECT_TRUE(e.host_cell()->try_with_host([](StudioHost&) {}));
    EXPECT_TRUE(e.snapshot(std::nullopt));
    auto added = e.command(R"({"name":"track.add","params":{"trackId":"t1","name":"One"}})");
    EXPECT_TRUE(added) << added.error().text();
    ::close(hold);
    // Closing the fifo above lets the double go on. Joining before that would wait for ever.
    lander.join();
    ASSERT_TRUE(landed) << landed.error().text();
    const json report = json::parse(*landed);
    EXPECT_EQ(report.at("projectName"), "mix");
    e.host_cell()->with_host([&](StudioHost& h) {
        // The landing has replaced the Studio package that the engine was started with.
        EXPECT_EQ(*h.package_dir, dir / "data" / "mix.vstudio");
        for (const auto& entry : h.session.entries())
            if (entry.name == "gen.landed") {
                // The "CUDA" given above is not a known spelling, so the journal records "cpu".
                EXPECT_EQ(entry.params.at("engineIdentity").at("device"), "cpu");
                EXPECT_EQ(entry.actor.name, "app");
            }
    });
}

// Debian's interpreter with stub modules stands in for the real back end.
TEST(Landing, RealInterpreterWithStubModules) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    Landing t;
    // Empty files are enough for Python to import these as modules. Only separate_cli, written
    // below, does any work.
    const fs::path src = t.dir / "py";
    testing::touch(src / "velkor_backend/__init__.py");
    testing::touch(src / "velkor_backend/rpc_server.py");
    testing::touch(src / "numpy.py");
    testing::touch(src / "demucs/__init__.py");
    // Vocals is a byte copy of the mix and the other stems are silence with the same parameters,
    // so the sum is exact. The JSON line is printed between two plain lines, so the landing has to
    // pick it out of other output.
    testing::touch(src / "velkor_backend/separate_cli.py", R"PY(
import argparse, json, os, shutil, sys, wave
p = argparse.ArgumentParser()
p.add_argument("--in", dest="mix")
p.add_argument("--out")
a = p.parse_args()
os.makedirs(a.out, exist_ok=True)
print("loading model", flush=True)
with wave.open(a.mix) as w:
    params = w.getparams()
out = {}
for stem in ("vocals", "drums", "bass", "other"):
    path = os.path.join(a.out, stem + ".wav")
    if stem == "vocals":
        shutil.copyfile(a.mix, path)
    else:
        with wave.open(path, "wb") as s:
            s.setparams(params)
            s.writeframes(b"\0" * (params.nframes * params.nchannels * params.sampwidth))
    out[stem] = path
print(json.dumps(out))
print("done")
)PY");
    // Built by hand instead of with t.env(), because both the interpreter and its source folder
    // differ from the double's.
    FakeWorld w;
    w.vars["VELKORS_PYTHON"] = "/usr/bin/python3";
    w.vars["VELKORS_PYTHON_SRC"] = src.string();
    auto r = dispatch_open_in_studio(*t.cell, app_actor(), {{"sourceAudioRef", t.mix.string()}},
                                     LandingEnv{w.env()});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->at("nullTest").at("pureSumPeakDbfs"), -200.0);
    EXPECT_EQ(r->at("nullTest").at("renderPeakDbfs"), -200.0);
}

}  // namespace
}  // namespace velkor::agent_surface
