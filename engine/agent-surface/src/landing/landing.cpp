// Landing a finished song as a new project: the arguments, the separator
// choice, the private build and the open in the shared host.
#include "velkor/agent_surface/landing/landing.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "landing_import.hpp"
#include "text_util.hpp"
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/landing/bar_align.hpp"
#include "velkor/media/analysis.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Turns a finished song into a new project package and opens it in the shared host. Both dispatch
// overloads run read_args and hand the result to land, which separates and builds under the
// landing mutex, opens the package through a callback and then deletes the work folder.
// build_landing does its work in a private StudioHost, so the shared host is needed only to read
// the arguments and to open the result. A build that fails after creating the package removes it
// again, unless the folder was there before.
std::unexpected<StudioError> landing_invalid(std::string message) {
    return std::unexpected(StudioError::invalid_argument(std::move(message)));
}

// Landings share their work folders by name; one runs at a time.
std::mutex& landing_mutex() {
    // A function-local static is initialised once even when threads race to it, so the whole
    // process shares this mutex.
    static std::mutex mu;
    return mu;
}

// Clock is a steady clock, so changes to the system time do not distort the timings in the report.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool landing_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = text::utf8_sequence_length(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// A missing argument and one of the wrong type look the same to the caller. A required one is then
// reported as required, and an optional one is ignored.
std::optional<std::string> text_arg(const json& args, std::string_view key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<double> number_arg(const json& args, std::string_view key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::int64_t> seed_arg(const json& args) {
    const auto it = args.find("seed");
    if (it == args.end()) return std::nullopt;
    // Must be tested first, because is_number_integer is also true for unsigned values. A value of
    // 2^63 or more is dropped here, where a plain conversion would make it negative.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

// The file stem when it is valid, non-empty UTF-8.
std::optional<std::string> file_stem(const fs::path& path) {
    std::string stem = path.stem().string();
    if (stem.empty() || !landing_valid_utf8(stem)) return std::nullopt;
    return stem;
}

// Everything the landing takes from its arguments and the shared host, read
// under the host's lock.
struct LandingArgs {
    // The members are values, not references into the arguments or the host, because land uses
    // them after the host's lock may have been released.
    LandingRequest request;
    // True when the caller brings finished stems; only then are stems and separator_model filled
    // in.
    bool provided = false;
    std::optional<std::string> python_src;
    StemSet stems;
    std::string separator_model;
    fs::path package;
    // Sits beside the package under a name derived from the same project name, so two landings
    // with one name and folder share it.
    fs::path work;
};

// Checks the arguments and settles each path before any audio is touched. Paths from the caller go
// through the host's access checks under the caller's own rights. The first problem found is the
// one returned.
std::expected<LandingArgs, StudioError> read_args(const StudioHost& host, const tc::Actor& actor,
                                                  const json& given) {
    static const json kEmpty = json::object();
    // Arguments that are not an object are read as an empty one, so they end in the message about
    // sourceAudioRef. kEmpty is static because args refers to it.
    const json& args = given.is_object() ? given : kEmpty;
    const auto source_text = text_arg(args, "sourceAudioRef");
    if (!source_text) return landing_invalid("sourceAudioRef is required");
    const PathCaller caller = path_caller(actor);

    LandingArgs out;
    out.python_src = text_arg(args, "pythonSrc");
    // It lands on the PYTHONPATH of the interpreter the engine runs.
    if (out.python_src && caller.origin == PathOrigin::Outside)
        return landing_invalid(
            "pythonSrc cannot be set by this caller; set VELKORS_PYTHON_SRC instead");

    LandingRequest& r = out.request;
    r.prompt = text_arg(args, "prompt").value_or("");
    r.declared_bpm = number_arg(args, "declaredBpm");
    r.key = text_arg(args, "key");
    if (const auto it = args.find("sectionTags"); it != args.end() && it->is_array()) {
        // Entries that are not strings are skipped, and the others keep their order.
        for (const auto& v : *it)
            if (v.is_string()) r.section_tags.push_back(v.get<std::string>());
    }
    if (const auto it = args.find("sectionTimes"); it != args.end() && it->is_array()) {
        for (const auto& v : *it)
            if (v.is_number()) r.section_times.push_back(v.get<double>());
    }
    r.seed = seed_arg(args);
    r.gen_model = text_arg(args, "genModel");
    r.gen_device = text_arg(args, "genDevice");
    r.source_kind = text_arg(args, "source");
    r.project_name = text_arg(args, "projectName");

    const std::string separator = text_arg(args, "separator").value_or("htdemucs");
    // The fixture separator gets its own refusal, ahead of the general message for unknown names.
    if (separator == "interleave-fixture") return landing_invalid(fixture_refusal(separator));
    if (separator == "provided") {
        out.provided = true;
        const auto stems = args.find("stems");
        if (stems == args.end()) return landing_invalid("separator=provided needs a stems object");
        for (const auto name : kStemNames) {
            // When stems is not an object, the next test stops at is_object and never dereferences
            // the iterator. The message then names the first stem in kStemNames.
            const auto it = stems->is_object() ? stems->find(name) : stems->end();
            if (!stems->is_object() || it == stems->end() || !it->is_string())
                return landing_invalid(fmt::format("stems.{} is required", name));
            // Each stem passes the same read check as the source file.
            auto checked = checked_read_path(host, caller, it->get<std::string>());
            if (!checked) return std::unexpected(std::move(checked.error()));
            *out.stems.path(name) = std::move(*checked);
        }
        out.separator_model = text_arg(args, "separatorModel").value_or("htdemucs");
    } else if (separator != "htdemucs") {
        return landing_invalid(
            fmt::format("unknown separator '{}' (want {})", separator, selectable_separators()));
    }

    auto source = checked_read_path(host, caller, *source_text);
    if (!source) return std::unexpected(std::move(source.error()));
    r.source = std::move(*source);

    // The folder is resolved once here, so the package is created and later
    // opened at the same place.
    fs::path folder;
    // The folder is chosen in this order: outputDir, the engine's data directory, then the folder
    // the source text points into.
    if (const auto dir = text_arg(args, "outputDir")) {
        auto checked = checked_write_dir(host, caller, *dir);
        if (!checked) return std::unexpected(std::move(checked.error()));
        folder = *checked;
        // A relative folder is placed under the data directory when there is one: "songs" with
        // /data gives /data/songs. Otherwise fs::absolute below resolves it against the working
        // directory.
        if (folder.is_relative() && host.data_dir) folder = *host.data_dir / folder;
    } else if (host.data_dir) {
        folder = *host.data_dir;
    } else {
        const fs::path src(*source_text);
        if (src.empty() || src == src.root_path())
            return landing_invalid("no outputDir and no engine data dir to land into");
        // A bare file name such as song.wav has no parent, so the current directory stands in for
        // it.
        folder = src.parent_path().empty() ? fs::path(".") : src.parent_path();
    }
    std::error_code ec;
    // lexically_normal removes "." and ".." from the text alone and does not follow symbolic
    // links.
    folder = fs::absolute(folder, ec).lexically_normal();
    if (ec) return std::unexpected(StudioError::io(ec));

    // projectName wins over the source's file stem. If neither gives a name, the empty string goes
    // in and sanitize_pkg_name decides.
    const std::string name = sanitize_pkg_name(
        r.project_name ? *r.project_name
                       : file_stem(fs::path(*source_text)).value_or(std::string()));
    // If sanitizing leaves "song" unchanged, the package is song.vstudio and the work folder
    // .song.landing-work, side by side.
    out.package = folder / fmt::format("{}.vstudio", name);
    out.work = folder / fmt::format(".{}.landing-work", name);
    return out;
}

// With provided stems no interpreter is looked for, so such a landing does not depend on one being
// installed.
std::expected<std::unique_ptr<Separator>, StudioError> make_separator(const LandingArgs& a,
                                                                      const LandingEnv& env) {
    if (a.provided) return std::make_unique<PreSeparated>(a.stems, a.separator_model);
    auto found = HtdemucsSeparator::discover(a.python_src, env.separator);
    if (!found) return std::unexpected(std::move(found.error()));
    return std::make_unique<HtdemucsSeparator>(std::move(*found));
}

// The private half (separation, build, checks) and the open, with `open`
// reaching the shared host.
template <class Open>
std::expected<json, StudioError> land(const LandingArgs& a, const tc::Actor& actor,
                                      const LandingEnv& env, Open&& open) {
    // Lives outside the locked block because the report is needed after the mutex is released.
    std::optional<LandingReport> report;
    {
        // Held through separation and build, then released before the package is opened, so a slow
        // open does not hold up the next landing.
        std::lock_guard lock(landing_mutex());
        auto separator = make_separator(a, env);
        if (!separator) return std::unexpected(std::move(separator.error()));
        auto built = build_landing(a.package, a.request, **separator, a.work, actor);
        if (!built) {
            // The separator's output and the reference render go with it.
            std::error_code ec;
            fs::remove_all(a.work, ec);
            return std::unexpected(std::move(built.error()));
        }
        report = std::move(*built);
    }
    // Runs only after build_landing has returned, so the private host is destroyed before another
    // host opens the same package.
    if (auto ok = open(a.package); !ok) return std::unexpected(std::move(ok.error()));
    {
        // Taken again so that the removal cannot run while another landing is working in a folder
        // of the same name.
        std::lock_guard lock(landing_mutex());
        std::error_code ec;
        fs::remove_all(a.work, ec);
    }
    return report->to_json();
}

// Drops the success value of host.submit, so build_landing only has to test for an error.
std::expected<void, StudioError> submit(StudioHost& host, const tc::Actor& actor,
                                        std::string_view name, const json& params) {
    auto r = host.submit(actor, name, params);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

}  // namespace

std::string sanitize_pkg_name(std::string_view name) {
    std::string out = sanitize_name(name);
    // When sanitize_name answers "untitled" for some other input, the package is called
    // OpenInStudio. A project really named "untitled" keeps its name.
    if (out == "untitled" && name != "untitled") return "OpenInStudio";
    return out;
}

std::string stem_color(std::string_view stem) {
    if (stem == "vocals") return "#FF5FA2";
    if (stem == "drums") return "#FFB020";
    if (stem == "bass") return "#8B5CF6";
    if (stem == "other") return "#2BD9C7";
    return "#8A93A6";
}

// The match is exact and case-sensitive: "cuda" is kept, while "CUDA", an unknown name and no
// device at all become "cpu".
std::string normalize_device(const std::optional<std::string>& device) {
    if (device) {
        for (const char* known : {"mlx", "mps", "cuda", "remote"})
            if (*device == known) return known;
    }
    return "cpu";
}

// Accepts a tonic from A to G with an optional # or b, one space, and major or minor: " F# minor "
// gives "F# minor". "f minor", "Am" and "C  major" with two spaces give nothing, and build_landing
// then leaves the key unset without failing.
std::optional<std::string> normalize_key(std::string_view key) {
    const std::string_view t = text::trim(key);
    const auto space = t.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view tonic = t.substr(0, space), mode = t.substr(space + 1);
    if (mode != "major" && mode != "minor") return std::nullopt;
    if (tonic.empty() || tonic.size() > 2 || tonic[0] < 'A' || tonic[0] > 'G') return std::nullopt;
    if (tonic.size() == 2 && tonic[1] != '#' && tonic[1] != 'b') return std::nullopt;
    return fmt::format("{} {}", tonic, mode);
}

// Runs in a fixed order: probe, analyse and separate first, then create and fill the package, save
// it, and measure it. What can be refused early is refused before the package exists; later
// failures are undone by take_back. The report is returned only when every step has succeeded.
std::expected<LandingReport, StudioError> build_landing(const fs::path& package_path,
                                                        const LandingRequest& request,
                                                        Separator& separator,
                                                        const fs::path& work_folder,
                                                        const tc::Actor& actor) {
    const auto total_start = Clock::now();
    const fs::path& source = request.source;
    std::error_code ec;
    if (!fs::exists(source, ec))
        return std::unexpected(
            StudioError::audio(fmt::format("mix not found: {}", source.string())));
    // This is the name as given, not the sanitized one, so it can differ from the name of the
    // package folder.
    const std::string display = request.project_name
                                    ? *request.project_name
                                    : file_stem(source).value_or(std::string("Open in Studio"));
    // The checks read the mix as WAV; refuse another format before anything is created.
    if (auto ok = probe_wav_header(source); !ok)
        return std::unexpected(StudioError::audio(std::move(ok.error())));

    LandingReport report;
    const auto analyze_start = Clock::now();
    auto analysis = media::analyze_file(source, request.declared_bpm);
    if (!analysis)
        return std::unexpected(StudioError::audio(
            fmt::format("analyze {}: {}", source.string(), analysis.error().message())));
    report.timing.analyze_seconds = seconds_since(analyze_start);
    // Without a measured tempo the landing goes on at 120. A duration of 0.0 stands for unknown
    // and is left out of the song request below.
    const double bpm = analysis->measured_bpm.value_or(120.0);
    const double duration = analysis->duration_seconds.value_or(0.0);
    const std::vector<double>& downbeats = analysis->downbeats;
    const double confidence = analysis->tempo.confidence;

    const auto separate_start = Clock::now();
    auto stems = separator.separate(source, work_folder);
    if (!stems) return std::unexpected(std::move(stems.error()));
    report.timing.separate_seconds = seconds_since(separate_start);
    // The stems get the same probe as the mix, still ahead of creating the package, so a bad stem
    // leaves no folder to take back.
    for (const auto name : kStemNames) {
        if (auto ok = probe_wav_header(*stems->path(name)); !ok)
            return std::unexpected(StudioError::audio(std::move(ok.error())));
    }

    const auto build_start = Clock::now();
    // A landing refused after it created the package takes the package away
    // again (after its host let go of it), so the folder is as a refusal
    // before reading leaves it and landing again under the name works. A
    // folder that was there before is never removed.
    struct TakeBack {
        fs::path path;
        // Set only if nothing existed at the path before create_at. This is what protects a folder
        // that was already there.
        bool armed = false;
        // Collects the jobs that place_landing_file starts, so that a failed landing can stop them
        // before it deletes the folder.
        std::vector<StartedTile> tiles;
        ~TakeBack() {
            if (!armed) return;
            // A tile job still running would write its file into the folder
            // again.
            for (auto& t : tiles) {
                t.job.cancel();
                (void)t.job.wait();
            }
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } take_back{package_path, !fs::exists(package_path, ec), {}};
    // Declared after take_back and therefore destroyed before it: the host lets go of the package
    // first, and only then is the folder removed. Swapping the two declarations would delete files
    // under a live host.
    auto created = StudioHost::create_at(package_path, display);
    if (!created) return std::unexpected(std::move(created.error()));
    StudioHost& host = *created;
    host.set_tempo_confidence(confidence);
    // The reference render applies landing_tempo to the same bpm. If the two tempos differed, the
    // same lead-in ticks would last different times and the null test would compare shifted audio.
    if (auto ok = submit(host, actor, "project.setTempo", {{"bpm", landing_tempo(bpm)}}); !ok)
        return std::unexpected(std::move(ok.error()));
    if (auto ok = submit(host, actor, "project.setTimeSig", {{"numerator", 4}, {"denominator", 4}});
        !ok)
        return std::unexpected(std::move(ok.error()));
    // A requested key replaces the analysed one even when it cannot be read; in that case the
    // project gets no key.
    const std::optional<std::string> key =
        request.key ? normalize_key(*request.key) : normalize_key(analysis->key);
    if (key) {
        if (auto ok = submit(host, actor, "project.setKey", {{"key", *key}}); !ok)
            return std::unexpected(std::move(ok.error()));
    }

    // One lead-in serves the stems, the song request, the section ticks and the reference render.
    // Changing it for one of them alone would pull them out of line.
    const std::uint64_t lead_in = lead_in_ticks(downbeats, bpm);
    for (const auto stem : kStemNames) {
        const std::string track_id = fmt::format("trk_{}", stem);
        std::string track_name(stem);
        // Plain ASCII upper-casing, which needs a name that starts with a lower-case letter. The
        // stem vocals becomes track trk_vocals, named Vocals, with clip clip_vocals.
        track_name[0] = static_cast<char>(track_name[0] - 'a' + 'A');
        if (auto ok =
                submit(host, actor, "track.add", {{"trackId", track_id}, {"name", track_name}});
            !ok)
            return std::unexpected(std::move(ok.error()));
        if (auto ok = submit(host, actor, "track.setColor",
                             {{"trackId", track_id}, {"color", stem_color(stem)}});
            !ok)
            return std::unexpected(std::move(ok.error()));
        // Tile jobs are added to take_back's list as they start, so even a failure on a later stem
        // finds them.
        auto placed = place_landing_file(host, *stems->path(stem), track_id, lead_in,
                                         fmt::format("clip_{}", stem), take_back.tiles);
        if (!placed) return std::unexpected(std::move(placed.error()));
        report.stem_asset_hashes[std::string(stem)] = placed->asset_hash;
        report.track_ids.push_back(track_id);
    }

    // The analysis hashed the mix's bytes already.
    report.mix_asset_hash = analysis->content_hash;
    // Ties gen.song and gen.landed together: both carry this id, and the request is submitted
    // first.
    const std::string request_id = new_ulid();
    const std::string take_id = new_ulid();

    json song_request = json::object();
    song_request["caption"] =
        text::blank(request.prompt) ? std::string("generated song") : request.prompt;
    // The tempo as analysed, without the rounding that the project's own tempo gets.
    song_request["bpm"] = bpm;
    song_request["source"] = request.source_kind.value_or("generated");
    song_request["generated"] = true;
    song_request["separator"] = separator.model_name();
    // Optional facts are left out when unknown and never written as null.
    if (key) song_request["key"] = *key;
    if (duration > 0.0) song_request["durationSeconds"] = duration;
    if (request.seed) song_request["seed"] = *request.seed;
    if (request.gen_model) song_request["model"] = *request.gen_model;
    if (auto ok = submit(host, actor, "gen.song",
                         {{"requestId", request_id},
                          {"trackId", report.track_ids.front()},
                          {"insertAtTicks", lead_in},
                          {"request", std::move(song_request)}});
        !ok)
        return std::unexpected(std::move(ok.error()));

    // The mix and the stems share one map, with "mix" beside the stem names.
    json hashes = {{"mix", report.mix_asset_hash}};
    for (const auto& [stem, hash] : report.stem_asset_hashes)
        hashes[stem] = hash;
    json identity = {{"model", request.gen_model.value_or("unknown")},
                     {"device", normalize_device(request.gen_device)}};
    if (request.seed) identity["seed"] = *request.seed;
    if (auto ok = submit(host, actor, "gen.landed",
                         {{"requestId", request_id},
                          {"sourceCommand", "gen.song"},
                          {"takeId", take_id},
                          {"assetHashes", std::move(hashes)},
                          {"engineIdentity", std::move(identity)}});
        !ok)
        return std::unexpected(std::move(ok.error()));

    std::vector<std::uint64_t> downbeat_ticks, tag_ticks;
    // Downbeats and section times are converted with the same tempo and lead-in, so
    // derive_sections receives both on one tick scale.
    for (const double t : downbeats)
        downbeat_ticks.push_back(seconds_to_ticks(t, bpm, lead_in));
    for (const double t : request.section_times)
        tag_ticks.push_back(seconds_to_ticks(t, bpm, lead_in));
    report.sections = derive_sections(request.section_tags, tag_ticks, downbeat_ticks,
                                      bar_count(duration, bpm, lead_in));
    // A section with a blank name is stored under its id, while the report keeps the name as
    // derived.
    for (const auto& s : report.sections) {
        if (auto ok = submit(host, actor, "section.set",
                             {{"sectionId", s.section_id},
                              {"name", text::blank(s.name) ? s.section_id : s.name},
                              {"startTicks", s.start_ticks}});
            !ok)
            return std::unexpected(std::move(ok.error()));
    }
    // The shared host later opens the package from its path, so the state has to be on disk by
    // then. A failure in the checks below still takes the saved package away.
    if (auto ok = host.save(); !ok) return std::unexpected(std::move(ok.error()));
    report.timing.build_seconds = seconds_since(build_start);

    auto master = render_master(host);
    if (!master) return std::unexpected(std::move(master.error()));
    auto reference = render_mix_reference(source, lead_in, work_folder, bpm);
    if (!reference) return std::unexpected(std::move(reference.error()));
    // The null test: the project's master against the mix played through a project of its own. A
    // low residual means the stems on their tracks add up to the mix.
    const Residual null_test = residual_dbfs(*master, *reference);
    // Gives up both renders before pure_sum_residual loads the mix and the stems. Four minutes at
    // 48 kHz with two 4-byte floats per frame are about 92 MB a buffer.
    master->clear();
    master->shrink_to_fit();
    reference->clear();
    reference->shrink_to_fit();
    // Works on the separator's files directly, so they must still be in the work folder; land
    // removes that only later.
    auto pure = pure_sum_residual(*stems, source);
    if (!pure) return std::unexpected(std::move(pure.error()));
    report.timing.total_seconds = seconds_since(total_start);

    report.package_dir = package_path;
    report.project_name = display;
    // Holds the fallback of 120 when the analysis measured no tempo.
    report.measured_bpm = bpm;
    report.declared_bpm = request.declared_bpm;
    report.declared_vs_measured_pct = analysis->declared_vs_measured_pct;
    report.tempo_confidence = confidence;
    report.key = key;
    report.duration_seconds = duration;
    report.lead_in_ticks = lead_in;
    // Read after the last submit, so the sequence number covers the sections too.
    report.seq = host.session.seq();
    report.render_peak_dbfs = null_test.peak_dbfs;
    report.render_rms_dbfs = null_test.rms_dbfs;
    report.pure_sum_peak_dbfs = pure->peak_dbfs;
    report.separator_model = separator.model_name();
    report.stem_usability = std::move(pure->usability);
    // The last step before success: any return above this line deletes a newly created package.
    // Once disarmed, the destructor touches neither the folder nor the tile jobs.
    take_back.armed = false;
    return report;
}

// Reads the arguments inside with_host and then builds without it, so other users of the cell are
// not held up by separation and rendering. A poisoned cell is refused before that long work
// starts.
std::expected<json, StudioError> dispatch_open_in_studio(HostCell& cell, const tc::Actor& actor,
                                                         const json& args, const LandingEnv& env) {
    if (cell.poisoned()) return std::unexpected(StudioError::unsupported("engine lock poisoned"));
    auto read = cell.with_host([&](StudioHost& host) { return read_args(host, actor, args); });
    if (!read) return std::unexpected(std::move(read.error()));
    return land(
        *read, actor, env, [&](const fs::path& package) -> std::expected<void, StudioError> {
            // Decodes the package's audio with the lock released.
            auto opened = cell.submit(app_actor(), "project.open", {{"path", package.string()}});
            if (!opened) return std::unexpected(std::move(opened.error()));
            return {};
        });
}

// For a caller that already has the host itself: the same steps without the cell, with the package
// opened directly on that host.
std::expected<json, StudioError> dispatch_open_in_studio(StudioHost& host, const tc::Actor& actor,
                                                         const json& args, const LandingEnv& env) {
    auto read = read_args(host, actor, args);
    if (!read) return std::unexpected(std::move(read.error()));
    return land(*read, actor, env,
                [&](const fs::path& package) { return host.host_project_open(package.string()); });
}

}  // namespace velkor::agent_surface
