// Bounce and export deliverables: offline renders of the whole project and the
// files written from them.
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/live_link.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "host_util.hpp"
#include "trial.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/provenance.hpp"
#include "velkor/render/lanes.hpp"
#include "velkor/render/loudness.hpp"
#include "velkor/render/offline.hpp"
#include "velkor/render/session.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace vr = velkor::render;
using nlohmann::json;

namespace {

// Renders the project offline and turns the frames into files, a journal entry and a JSON reply.
// run_export picks a handler by command name; the handler checks parameters, paths and the journal
// record first, so a refusal there comes before any rendering. Each render compiles a new session
// from the host's project and plays it on a new ManualRenderer. Master and region share
// render_measured and deliver, stems render once per track with the others muted, and the manifest
// command writes no audio. The bounce functions at the end take the shorter way, without a
// loudness target, journal or manifest.
std::size_t track_capacity(const StudioHost& host) {
    return std::max<std::size_t>(host.session.project().tracks.size(), 1);
}

// The inputs every full compile takes besides the project. The warp overlay is
// the live link's to build; until it is, offline renders play clips unwarped.
struct CompileInputs {
    vr::AutomationStore automation;
    vr::WarpOverlay warp;
};

CompileInputs compile_inputs(const StudioHost& host) {
    // Offline renders play warped clips as the live engine does.
    return {vr::AutomationStore::from_project(host.session.project()), warp_overlay(host)};
}

// Compiles the project as it stands now into a session for one render. The session is handed over
// as a unique_ptr and consumed by InstallSession, so a second render needs a second compile. The
// host itself is left unchanged.
std::expected<std::unique_ptr<vr::RtSession>, StudioError> compile_offline(const StudioHost& host) {
    const CompileInputs in = compile_inputs(host);
    vr::AssetCache assets(host.asset_cache.begin(), host.asset_cache.end());
    // The track capacity given here is the same one offline_config gives the renderer, so the
    // session and the slots it is installed into agree. Change them together.
    auto compiled = vr::compile_session_full(host.session.project(), assets, in.warp, in.automation,
                                             track_capacity(host), host.compile_flag);
    if (!compiled) return std::unexpected(StudioError::audio(std::move(compiled.error())));
    return std::move(*compiled);
}

vr::ManualRendererConfig offline_config(const StudioHost& host) {
    vr::ManualRendererConfig config;
    // One slot per project track, but at least one, so an empty project still gets a renderer with
    // a slot.
    config.track_slots = track_capacity(host);
    config.command_capacity = 2048;
    config.drop_capacity = 64;
    config.core = {track_capacity(host), host.session.project().sample_rate, false};
    // The render thread counts as one of offline_render_threads, so one less is asked for as
    // helpers: 4 threads ask for 3. The max comes before the subtraction because the type is
    // unsigned: 0 becomes 1 and asks for 0 helpers, where 0 - 1 would wrap to a huge number.
    config.core.render_helpers =
        vr::RenderPool::helpers_for(std::max<std::size_t>(host.offline_render_threads, 1) - 1);
    config.core.metering = false;  // no one reads an export's meters
    return config;
}

// Fills the whole of `out`, whose size sets how many frames are rendered. The renderer must
// already have its mix parameters written. `rendered` is called with the total of frames done so
// far, not with the size of the last block.
void run_render_into(vr::ManualRenderer& renderer, std::unique_ptr<vr::RtSession> compiled,
                     std::span<vr::Frame2> out,
                     const std::function<void(std::uint64_t)>& rendered = {}) {
    std::vector<vr::ScheduledCommand> schedule;
    // Both commands are due at frame 0, so their order in the list counts: the session is
    // installed first, then playback starts on it.
    schedule.push_back({vr::cmd::InstallSession{std::move(compiled)}, 0});
    schedule.push_back({vr::cmd::Play{}, 0});
    vr::render_offline_into(renderer, schedule, out.data(), out.size(), kOfflineBlockFrames,
                            rendered);
}

// For callers that want only the finished frames: the buffer starts as silence and no progress is
// followed.
std::vector<vr::Frame2> run_render(vr::ManualRenderer& renderer,
                                   std::unique_ptr<vr::RtSession> compiled, std::uint64_t frames) {
    std::vector<vr::Frame2> out(frames, vr::Frame2{0.0f, 0.0f});
    run_render_into(renderer, std::move(compiled), out);
    return out;
}

// The master mix up to `end_frame` with the integrated loudness of its frames
// from `measure_from` on, measured while the render goes, and with `wav`
// those frames written there as a 24-bit WAV while it goes (for a file the
// normalisation leaves as rendered: no target).
struct MeasuredRender {
    // Holds everything from frame 0, not just the measured part, so export_region has to cut off
    // the head itself.
    std::vector<vr::Frame2> frames;
    float lufs = 0.0f;
    // Three states: empty when no WAV was asked for, a value when the file was written, an error
    // text when the writing failed. deliver tells them apart to decide whether it still has to
    // write.
    std::optional<std::expected<void, std::string>> written;
};

std::expected<MeasuredRender, StudioError> render_measured(
    const StudioHost& host, std::uint64_t end_frame, std::uint64_t measure_from,
    const std::optional<fs::path>& wav = std::nullopt) {
    auto compiled = compile_offline(host);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    vr::ManualRenderer renderer(offline_config(host));
    vr::write_mix_params(host.session.project(), *renderer.params());
    MeasuredRender r;
    // The buffer gets its full size before any span is taken. The loudness follower and the WAV
    // writer both look into this storage while the render fills it, so nothing may resize the
    // vector until their results are read.
    r.frames.assign(end_frame, vr::Frame2{0.0f, 0.0f});
    // Clamped so that the unsigned length below cannot wrap: with measure_from 500 and end_frame
    // 300, `from` is 300 and the measured span is empty.
    const std::uint64_t from = std::min(measure_from, end_frame);
    const std::span<const vr::Frame2> measured(r.frames.data() + from, end_frame - from);
    const std::uint32_t rate = host.session.project().sample_rate;
    vr::LoudnessFollower follower(measured, rate);
    std::optional<vr::WavI24Follower> writer;
    if (wav) writer.emplace(*wav, measured, rate);
    // Turns the render's running total into a count within the measured span. With `from` at 1000,
    // a total of 900 is skipped and a total of 1200 tells the followers that their first 200
    // frames are ready to read.
    run_render_into(renderer, std::move(*compiled), r.frames, [&](std::uint64_t done) {
        if (done <= from) return;
        follower.advance(done - from);
        if (writer) writer->advance(done - from);
    });
    // Read only after the render has returned, when every measured frame has been announced to the
    // followers.
    r.lufs = follower.result();
    if (writer) r.written = writer->result();
    return r;
}

// Largest absolute sample over both channels, so {0.5, -0.8} gives 0.8. NaN samples are passed
// over, an infinite one comes through, and an empty span gives 0.
float peak_of(std::span<const vr::Frame2> frames) {
    float peak = 0.0f;
    for (const auto& f : frames)
        for (float s : f)
            if (!std::isnan(s)) peak = std::max(peak, std::fabs(s));
    return peak;
}

BounceReport make_report(std::uint32_t rate, const fs::path& path,
                         std::span<const vr::Frame2> frames) {
    BounceReport r;
    r.output_path = path;
    r.frames = frames.size();
    r.seconds = rate == 0 ? 0.0 : static_cast<double>(frames.size()) / rate;
    r.peak = peak_of(frames);
    r.sample_rate_hz = rate;
    return r;
}

// JSON has no infinity or NaN, so a loudness or peak that is not finite, such as minus infinity,
// is sent as null. Finite values are rounded first.
json finite_or_null(float x, int decimals) {
    if (!std::isfinite(x)) return nullptr;
    return static_cast<double>(round_f32(x, decimals));
}

json loudness_json(const vr::LoudnessReport& l) {
    float error = 0.0f;
    // The distance from the target is worked out only when there is a target and a finite loudness
    // after the gain; otherwise errorLu stays 0. For a target of -14 LUFS and a result of -14.3 it
    // is 0.3.
    if (l.target != vr::LoudnessTarget::None && std::isfinite(l.after))
        error = std::fabs(l.after - vr::loudness_target_lufs(l.target));
    return json{{"target", vr::loudness_target_wire(l.target)},
                {"integratedLufsBefore", finite_or_null(l.before, 1)},
                {"appliedGainDb", static_cast<double>(round_f32(l.gain, 2))},
                {"integratedLufsAfter", finite_or_null(l.after, 1)},
                {"samplePeakDbfs", finite_or_null(l.peak, 1)},
                {"errorLu", static_cast<double>(round_f32(error, 2))}};
}

std::expected<void, StudioError> check_rate(const StudioHost& host, const json& params) {
    const std::uint32_t rate = host.session.project().sample_rate;
    if (auto it = params.find("sampleRateHz"); it != params.end()) {
        // Only a rate that reads as a whole number and differs from the project's is refused. An
        // absent one means the project rate, and one that json_u64 cannot read does not count as a
        // request; journal_params leaves it out of the record.
        if (auto asked = json_u64(*it); asked && *asked != rate)
            return std::unexpected(StudioError::unsupported(fmt::format(
                "v1 exports at the project rate ({} Hz); asked for {} Hz", rate, *asked)));
    }
    return {};
}

vr::LoudnessTarget read_target(const json& params) {
    auto it = params.find("loudnessTarget");
    // A missing or non-string target means no normalisation, which is also what lets a WAV be
    // written during the render.
    if (it == params.end() || !it->is_string()) return vr::LoudnessTarget::None;
    return vr::loudness_target_from_wire(it->get<std::string>());
}

// The parameters as carried out, for the journal: the format and target by
// their wire names and only the members the catalogue declares, so an export
// the host accepted ("WAV", "M4A", "Streaming ", 48000.0) is not refused by the
// record after its file is written.
json journal_params(const json& params, std::optional<DeliverableFormat> format,
                    std::optional<vr::LoudnessTarget> target,
                    std::optional<std::uint64_t> start_ticks) {
    json out = json::object();
    // These are copied as the caller wrote them, so the journal keeps the caller's path and not
    // the checked one.
    for (const char* key : {"outputPath", "outputDir", "endTicks"})
        if (auto it = params.find(key); it != params.end()) out[key] = *it;
    // `format` is empty for callers that have no DeliverableFormat to give, such as the stem
    // export, which has accepted nothing but WAV by then. The member is recorded only if the
    // caller sent it.
    if (auto it = params.find("format"); it != params.end())
        out["format"] = format ? json(deliverable_format_wire(*format)) : json("wav");
    if (auto it = params.find("sampleRateHz"); it != params.end() && json_u64(*it))
        out["sampleRateHz"] = *it;
    if (target && params.contains("loudnessTarget"))
        out["loudnessTarget"] = vr::loudness_target_wire(*target);
    if (auto it = params.find("includeManifest"); it != params.end() && it->is_boolean())
        out["includeManifest"] = *it;
    // Taken from the value in use and not from the parameters, so a region export that left
    // startTicks out is recorded with startTicks 0. The other commands pass nothing and get no
    // such member.
    if (start_ticks) out["startTicks"] = *start_ticks;
    return out;
}

// The journal record of an export tried before anything is rendered or
// written: an export its record would refuse leaves no file behind.
std::expected<void, StudioError> check_record(const StudioHost& host, std::string_view name,
                                              const json& record) {
    // Builds the same command journal_record is given later, and tries it as a run of one against
    // the project. The parameters here and there must come from the same journal_params call, or
    // the trial proves nothing about the real entry.
    auto cmd = wire_cmd(name, record);
    if (!cmd) return std::unexpected(std::move(cmd.error()));
    return trial_run(host.session.project(), std::span(&*cmd, 1));
}

struct Deliverable {
    fs::path given;   // as the caller wrote it, for the reply
    fs::path output;  // where the file goes
    DeliverableFormat format;
};

// Normalise, write, journal, manifest, reply: the shared tail of master and region.
std::expected<json, StudioError> deliver(StudioHost& host, const PathCaller& caller,
                                         std::string_view name, const json& params,
                                         const Deliverable& out, vr::LoudnessTarget target,
                                         std::vector<vr::Frame2> frames, float lufs,
                                         std::optional<std::expected<void, std::string>> written,
                                         std::optional<std::uint64_t> start_ticks) {
    const std::uint32_t rate = host.session.project().sample_rate;
    // A 24-bit WAV brought to a target is written while the loudness after the
    // gain is measured, and again should a second gain follow.
    std::optional<vr::WavI24Follower> writer;
    vr::GainWatch watch;
    // A WAV already written during the render must not be written again, and AAC is encoded from
    // the finished frames, so the callbacks are set for neither. They capture locals by reference
    // and are good only until this function returns.
    if (!written && out.format == DeliverableFormat::Wav) {
        watch.gained = [&](std::span<const vr::Frame2> gained) {
            // emplace drops an earlier writer and starts the file over, so after a second gain the
            // file holds the frames of the last one. All frames are present already, so the writer
            // is advanced by the full count at once.
            writer.emplace(out.output, gained, rate);
            writer->advance(gained.size());
        };
        watch.settled = [&] {
            // If no gain was applied there is no writer, `written` stays empty and the file is
            // written below instead.
            if (writer) written = writer->result();
            writer.reset();
        };
    }
    const vr::LoudnessReport loudness = vr::normalize_measured(frames, rate, target, lufs, watch);
    std::expected<BounceReport, StudioError> report;
    // Three cases: nothing written yet (AAC, or a WAV that got no gain), so write now; written
    // with an error, so report it; written well, so only the report is left to make.
    if (!written)
        report = write_deliverable(rate, out.output, frames, out.format);
    else if (!*written)
        report = std::unexpected(StudioError::audio(std::move(written->error())));
    else
        report = make_report(rate, out.output, frames);  // of the frames as clipped, as written
    // A failed write ends here, before the journal, so no entry is made for a file that could not
    // be written.
    if (!report) return std::unexpected(std::move(report.error()));
    // The reply names the path as the caller gave it, while the file went to the checked path.
    report->output_path = out.given;
    if (auto ok =
            host.journal_record(name, journal_params(params, out.format, target, start_ticks));
        !ok)
        return std::unexpected(std::move(ok.error()));
    // By now the audio file is on disk and the journal has its entry; an error from here on
    // concerns the manifest alone.
    auto manifest = write_manifest_beside(host, caller, params, out.output);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    return export_result(*report, out.format, loudness, *manifest, provenance_brief(host));
}

// A 24-bit WAV without a loudness target holds the frames as rendered, so it
// is written during the render.
std::optional<fs::path> streamed_wav(const Deliverable& out, vr::LoudnessTarget target) {
    if (out.format != DeliverableFormat::Wav || target != vr::LoudnessTarget::None)
        return std::nullopt;
    return out.output;
}

// Reads what master and region have in common. The path is checked last, once format and rate are
// known to be good, and both forms of it are kept: the caller's for the reply, the checked one for
// writing.
std::expected<Deliverable, StudioError> read_deliverable(const StudioHost& host,
                                                         const PathCaller& caller,
                                                         const json& params) {
    auto path = str_param(params, "outputPath");
    if (!path) return std::unexpected(std::move(path.error()));
    auto format_text = str_param(params, "format");
    if (!format_text) return std::unexpected(std::move(format_text.error()));
    auto format = parse_deliverable_format(*format_text);
    if (!format) return std::unexpected(std::move(format.error()));
    if (auto ok = check_rate(host, params); !ok) return std::unexpected(std::move(ok.error()));
    auto checked = checked_write_path(host, caller, fs::path(*path));
    if (!checked) return std::unexpected(std::move(checked.error()));
    return Deliverable{fs::path(*path), *checked, *format};
}

std::expected<json, StudioError> export_master(StudioHost& host, const PathCaller& caller,
                                               const json& params) {
    auto out = read_deliverable(host, caller, params);
    if (!out) return std::unexpected(std::move(out.error()));
    const vr::LoudnessTarget target = read_target(params);
    if (auto ok = check_record(host, "export.master",
                               journal_params(params, out->format, target, std::nullopt));
        !ok)
        return std::unexpected(std::move(ok.error()));
    auto end = content_end_frame(host);
    if (!end) return std::unexpected(std::move(end.error()));
    // The tail after the last content lets reverbs and releases ring out. Measuring starts at 0,
    // so the loudness covers the whole file, tail included.
    auto mix = render_measured(host, *end + kRenderTailFrames, 0, streamed_wav(*out, target));
    if (!mix) return std::unexpected(std::move(mix.error()));
    return deliver(host, caller, "export.master", params, *out, target, std::move(mix->frames),
                   mix->lufs, std::move(mix->written), std::nullopt);
}

// Exports the frames between two ticks. Unlike the master it adds no tail: the file ends exactly
// at endTicks.
std::expected<json, StudioError> export_region(StudioHost& host, const PathCaller& caller,
                                               const json& params) {
    auto out = read_deliverable(host, caller, params);
    if (!out) return std::unexpected(std::move(out.error()));
    const std::uint64_t start = json_u64_member(params, "startTicks").value_or(0);
    const auto end = json_u64_member(params, "endTicks");
    // The start defaults to 0 but the end is required, so a missing endTicks gets the same error
    // as a start at or past the end.
    if (!end || start >= *end)
        return std::unexpected(StudioError::invalid_argument("startTicks must be before endTicks"));
    const vr::LoudnessTarget target = read_target(params);
    if (auto ok =
            check_record(host, "export.region", journal_params(params, out->format, target, start));
        !ok)
        return std::unexpected(std::move(ok.error()));
    const auto& project = host.session.project();
    const std::uint64_t s = project.tempo.tick_to_frame(start, project.sample_rate);
    const std::uint64_t e = project.tempo.tick_to_frame(*end, project.sample_rate);
    // Rendered from the song's start so tails from before the region are heard in it.
    auto mix = render_measured(host, e, s, streamed_wav(*out, target));
    if (!mix) return std::unexpected(std::move(mix.error()));
    const auto& frames = mix->frames;
    std::vector<vr::Frame2> kept;
    // Cuts the lead-in away: with s = 48000 and e = 96000 the render holds 96000 frames and the
    // last 48000 are kept. Those are the frames that were measured and perhaps already written.
    // Two close ticks can fall on the same frame, and then nothing is kept.
    if (s < frames.size())
        kept.assign(frames.begin() + static_cast<std::ptrdiff_t>(s), frames.end());
    return deliver(host, caller, "export.region", params, *out, target, std::move(kept), mix->lufs,
                   std::move(mix->written), start);
}

// One file name per track: the cleaned id, and a numbered suffix when an
// earlier track of this export already took that name, so no stem replaces
// another. Names are compared without case for case-folding file systems.
std::vector<std::string> stem_file_names(const std::vector<std::string>& track_ids) {
    std::set<std::string> taken;
    auto fold = [](std::string s) {
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char holding a non-ASCII byte may have.
        std::ranges::transform(s, s.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::vector<std::string> names;
    for (const auto& id : track_ids) {
        const std::string base = sanitize_name(id);
        std::string name = base;
        // Tries -2, -3 and so on until the folded name is free. Ids "Bass", "bass", "Bass", if
        // cleaning leaves them as they are, give Bass.wav, bass-2.wav and Bass-3.wav. The loop
        // ends because `taken` is finite.
        for (int n = 2; taken.contains(fold(name)); ++n)
            name = fmt::format("{}-{}", base, n);
        taken.insert(fold(name));
        names.push_back(name + ".wav");
    }
    return names;
}

// Writes one WAV per track, each from a render of its own. The checks come first, then the
// directory, then the renders; one journal entry and one manifest cover the whole set.
std::expected<json, StudioError> export_stems(StudioHost& host, const PathCaller& caller,
                                              const json& params) {
    auto dir_text = str_param(params, "outputDir");
    if (!dir_text) return std::unexpected(std::move(dir_text.error()));
    auto format = str_param(params, "format");
    if (!format) return std::unexpected(std::move(format.error()));
    std::string lower = *format;
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != "wav")
        return std::unexpected(StudioError::unsupported(
            fmt::format("stem export is 24-bit WAV in v1 (asked for {})", *format)));
    auto dir = checked_write_dir(host, caller, *dir_text);
    if (!dir) return std::unexpected(std::move(dir.error()));
    if (auto ok = check_record(host, "export.stems",
                               journal_params(params, std::nullopt, std::nullopt, std::nullopt));
        !ok)
        return std::unexpected(std::move(ok.error()));

    const auto& project = host.session.project();
    std::vector<std::string> ids;
    for (const auto& t : project.tracks)
        ids.push_back(t.id);
    const auto names = stem_file_names(ids);
    std::vector<fs::path> paths;
    // Every stem path is checked before the directory is made or a track rendered, so one refused
    // path stops the export with nothing written. `paths`, `names` and `ids` share the project's
    // track order.
    for (const auto& name : names) {
        auto path = checked_write_path(host, caller, *dir / name);
        if (!path) return std::unexpected(std::move(path.error()));
        paths.push_back(*path);
    }

    std::error_code ec;
    // An existing directory is no error. The error_code form is used so that a failure comes back
    // as a StudioError and not as an exception.
    fs::create_directories(*dir, ec);
    if (ec) return std::unexpected(StudioError::io(ec));

    // One end for the whole set, so all stems have the same length and line up when laid side by
    // side.
    auto end = content_end_frame(host);
    if (!end) return std::unexpected(std::move(end.error()));
    json stems = json::array();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A new session and renderer for each track: the install consumes the session, and a new
        // renderer carries no sound over from the previous stem.
        auto compiled = compile_offline(host);
        if (!compiled) return std::unexpected(std::move(compiled.error()));
        vr::ManualRenderer renderer(offline_config(host));
        auto& p = *renderer.params();
        vr::write_mix_params(project, p);
        // Done after write_mix_params, which sets the project's own mix state. A track soloed in
        // the project would otherwise keep the other tracks' stems silent.
        p.clear_track_solos_from(0);
        // Only this track sounds; it keeps its own mute, so a muted track is silent.
        for (std::size_t j = 0; j < ids.size(); ++j)
            if (j != i) p.set_track_mute(j, true);
        // The stem's file is written while it renders.
        std::vector<vr::Frame2> frames(*end + kRenderTailFrames, vr::Frame2{0.0f, 0.0f});
        // Reads from `frames` as the render fills it, so the vector must keep its size and outlive
        // the writer.
        vr::WavI24Follower writer(paths[i], frames, project.sample_rate);
        run_render_into(renderer, std::move(*compiled), frames,
                        [&](std::uint64_t done) { writer.advance(done); });
        // The first failed stem ends the export before the journal entry; stems finished earlier
        // stay on disk.
        if (auto ok = writer.result(); !ok)
            return std::unexpected(StudioError::audio(std::move(ok.error())));
        stems.push_back(json{{"trackId", ids[i]}, {"outputPath", paths[i].string()}});
    }

    if (auto ok = host.journal_record(
            "export.stems", journal_params(params, std::nullopt, std::nullopt, std::nullopt));
        !ok)
        return std::unexpected(std::move(ok.error()));
    // No single audio file stands for the set, so the manifest is placed beside the name "stems"
    // inside the output directory.
    auto manifest = write_manifest_beside(host, caller, params, *dir / "stems");
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    return json{{"ok", true},
                {"format", "wav"},
                {"bitDepth", 24},
                {"stems", std::move(stems)},
                {"manifestPath", *manifest ? json(**manifest) : json(nullptr)},
                {"provenance", provenance_brief(host)}};
}

std::expected<json, StudioError> export_manifest_only(StudioHost& host, const PathCaller& caller,
                                                      const json& params) {
    auto path_text = str_param(params, "outputPath");
    if (!path_text) return std::unexpected(std::move(path_text.error()));
    auto path = checked_write_path(host, caller, fs::path(*path_text));
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto ok = check_record(host, "export.manifest",
                               journal_params(params, std::nullopt, std::nullopt, std::nullopt));
        !ok)
        return std::unexpected(std::move(ok.error()));
    // The manifest is built and written before this command's own journal entry is made; in
    // deliver and export_stems the entry comes first.
    if (auto ok = write_manifest_file(*path, manifest_value(host)); !ok)
        return std::unexpected(StudioError::io(std::move(ok.error())));
    if (auto ok = host.journal_record(
            "export.manifest", journal_params(params, std::nullopt, std::nullopt, std::nullopt));
        !ok)
        return std::unexpected(std::move(ok.error()));
    return json{{"ok", true},
                {"outputPath", fs::path(*path_text).string()},
                {"provenance", provenance_brief(host)}};
}

}  // namespace

// The base of every audio reply; export_result adds format, loudness, manifest and provenance to
// it. output_path is printed as it stands, so callers who want the requested path shown must set
// it before this.
json BounceReport::to_json() const {
    return json{{"ok", true},
                {"outputPath", output_path.string()},
                {"frames", frames},
                {"seconds", seconds},
                {"peak", static_cast<double>(peak)},
                {"sampleRateHz", sample_rate_hz}};
}

std::expected<DeliverableFormat, StudioError> parse_deliverable_format(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
        // Bytes from 0x80 up are kept as they are, so the locale cannot change parts of a UTF-8
        // character. Case is ignored but spaces are not trimmed: "WAV" is accepted and " wav" is
        // not.
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    if (lower == "wav") return DeliverableFormat::Wav;
    if (lower == "aac" || lower == "m4a") return DeliverableFormat::Aac;
    // FLAC gets the error kind "unsupported", as a known format that is not offered; other text is
    // an invalid argument.
    if (lower == "flac")
        return std::unexpected(StudioError::unsupported(
            "FLAC export lands with the IO codec pass; v1 exports WAV (24-bit) or AAC"));
    return std::unexpected(StudioError::invalid_argument(
        fmt::format("unknown export format '{}' (want wav or aac)", lower)));
}

std::string_view deliverable_format_wire(DeliverableFormat format) noexcept {
    // Whatever is not Wav is named "aac", so a new format needs its own case here and in
    // write_deliverable.
    return format == DeliverableFormat::Wav ? "wav" : "aac";
}

// Scales, rounds to a whole number and scales back: -14.26 to one decimal goes through -142.6 and
// -143 to -14.3. Halves go away from zero, so 0.125 to two decimals is 0.13. Zero decimals rounds
// to a whole number.
float round_f32(float x, int decimals) noexcept {
    float scale = 1.0f;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0f;
    return std::round(x * scale) / scale;
}

// Compiles a session just to ask where it ends, then takes the later of that and the project's own
// content end. A project without content counts as 0 there. No tail is included; callers add
// kRenderTailFrames themselves.
std::expected<std::uint64_t, StudioError> content_end_frame(const StudioHost& host) {
    auto compiled = compile_offline(host);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    const std::uint64_t session_end = vr::session_end_frame(**compiled);
    return std::max(session_end, host.session.project().content_end_frame().value_or(0));
}

// Renders from frame 0 up to `end_frame` exactly, with silence in place of missing content and no
// loudness measured.
std::expected<std::vector<vr::Frame2>, StudioError> render_to(const StudioHost& host,
                                                              std::uint64_t end_frame) {
    auto compiled = compile_offline(host);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    vr::ManualRenderer renderer(offline_config(host));
    vr::write_mix_params(host.session.project(), *renderer.params());
    return run_render(renderer, std::move(*compiled), end_frame);
}

std::expected<std::vector<vr::Frame2>, StudioError> render_master(const StudioHost& host) {
    auto end = content_end_frame(host);
    if (!end) return std::unexpected(std::move(end.error()));
    return render_to(host, *end + kRenderTailFrames);
}

std::expected<BounceReport, StudioError> write_bounce(std::uint32_t sample_rate,
                                                      const fs::path& path,
                                                      std::span<const vr::Frame2> frames) {
    // A bare file name such as "mix.wav" has an empty parent, and there is no directory to create
    // for it.
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(StudioError::io(ec));
    }
    // A bounce is written as 32-bit float, while the WAV deliverables are 24-bit integer.
    if (auto ok = vr::write_wav_f32(path, frames, sample_rate); !ok)
        return std::unexpected(StudioError::audio(std::move(ok.error())));
    return make_report(sample_rate, path, frames);
}

// Writes finished frames in one go. It does not create the parent directory, as write_bounce does.
std::expected<BounceReport, StudioError> write_deliverable(std::uint32_t sample_rate,
                                                           const fs::path& path,
                                                           std::span<const vr::Frame2> frames,
                                                           DeliverableFormat format) {
    if (format == DeliverableFormat::Wav) {
        if (auto ok = vr::write_wav_i24(path, frames, sample_rate); !ok)
            return std::unexpected(StudioError::audio(std::move(ok.error())));
    } else if (auto ok = vr::encode_aac_m4a(path, frames, sample_rate); !ok) {
        return std::unexpected(StudioError::audio(std::move(ok.error())));
    }
    return make_report(sample_rate, path, frames);
}

// Renders and writes the master without changing the host, which is const here. The path is
// checked before the render, so a refused path costs no render time.
std::expected<BounceReport, StudioError> bounce_master(const StudioHost& host,
                                                       const PathCaller& caller,
                                                       std::string_view output_path) {
    auto path = checked_write_path(host, caller, fs::path(output_path));
    if (!path) return std::unexpected(std::move(path.error()));
    auto frames = render_master(host);
    if (!frames) return std::unexpected(std::move(frames.error()));
    auto report = write_bounce(host.session.project().sample_rate, *path, *frames);
    // The report comes back with the checked path and is given the caller's own spelling for the
    // reply.
    if (report) report->output_path = fs::path(output_path);
    return report;
}

json export_result(const BounceReport& report, DeliverableFormat format,
                   const vr::LoudnessReport& loudness,
                   const std::optional<std::string>& manifest_path, json provenance) {
    json out = report.to_json();
    out["format"] = deliverable_format_wire(format);
    if (format == DeliverableFormat::Wav) out["bitDepth"] = 24;
    out["loudness"] = loudness_json(loudness);
    // The key is present even without a manifest, as null, while bitDepth appears for WAV alone.
    out["manifestPath"] = manifest_path ? json(*manifest_path) : json(nullptr);
    out["provenance"] = std::move(provenance);
    return out;
}

std::expected<json, StudioError> run_export(StudioHost& host, const PathCaller& caller,
                                            std::string_view name, const json& params) {
    // The conditional yields a new json value, a copy of params or an empty object, and the const
    // reference keeps it alive to the end of the function. Parameters that are not an object thus
    // act as empty, and the handlers can call find and report the missing member by name.
    const json& p = params.is_object() ? params : json::object();
    if (name == "export.master") return export_master(host, caller, p);
    if (name == "export.region") return export_region(host, caller, p);
    if (name == "export.stems") return export_stems(host, caller, p);
    if (name == "export.manifest") return export_manifest_only(host, caller, p);
    return std::unexpected(
        StudioError::invalid_argument(fmt::format("unknown export command: {}", name)));
}

}  // namespace velkor::agent_surface
