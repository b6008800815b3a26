// The record commands: start, rotate, stop, cancel and input listening over
// the host's recording state, with the punch rule and the facts the transport,
// snapshot and meters read.
#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "host/host_util.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/record/landing.hpp"
#include "velkor/agent_surface/record/record_state.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

constexpr const char* kSource = "coreaudio-input";

// What punch_rule decided: where the take begins, whether the punch-out holds, and which of the
// two request values had to be dropped.
struct Punch {
    std::uint64_t start = 0;
    bool valid = false;
    bool start_ignored = false;
    bool punch_ignored = false;
};

// Settles start and punch-out against the playhead. Stopped with start 3840 and out 7680, both
// hold. Rolling at 5000 they still hold, since the out point lies ahead, and the take starts at
// 3840. Rolling at 8000 the out point has passed, so both are ignored and the start is 8000.
Punch punch_rule(std::optional<std::uint64_t> start_ticks, std::optional<std::uint64_t> punch_out,
                 std::uint64_t position, bool rolling) {
    const std::uint64_t s = start_ticks.value_or(position);
    const std::uint64_t e = rolling ? position : s;
    Punch p;
    // Without a punch-out this is false, so a rolling start falls back to the playhead while a
    // stopped one keeps the requested start.
    p.valid = punch_out && *punch_out > s && (!rolling || *punch_out > position);
    p.start = p.valid ? s : e;
    p.start_ignored = start_ticks && rolling && !p.valid;
    p.punch_ignored = punch_out && !p.valid;
    return p;
}

json opt_json(const std::optional<std::uint64_t>& v) {
    return v ? json(*v) : json(nullptr);
}

std::pair<std::uint32_t, std::uint32_t> first_tempo(const tc::Project& project) {
    const auto& segments = project.tempo.segments();
    if (segments.empty()) return {120, 1};
    return {segments.front().bpm.num(), segments.front().bpm.den()};
}

std::optional<std::string> device_param(const json& params) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find("deviceId");
    if (it == params.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The interleave width of what a capture thread accumulates: the ring's
// channel count (the stream's may be larger, but its extra channels never
// reach the ring).
std::size_t interleave_width(const LiveInput& input) {
    return std::max<std::size_t>(1, input.ring_channels());
}

// One target's pass in stereo at the project rate.
std::expected<std::vector<render::Frame2>, StudioError> target_frames(
    std::span<const float> samples, std::size_t width, std::uint32_t channel,
    std::uint32_t device_rate, std::uint32_t project_rate) {
    // The target's channel is picked out of the interleaved samples first, so the resampler works
    // on these frames and not on the whole input width.
    auto frames = channel_stereo(samples, width, channel);
    if (device_rate == project_rate) return frames;
    auto resampled = render::resample_stereo_sinc(frames, device_rate, project_rate);
    if (!resampled) return std::unexpected(StudioError::audio(resampled.error()));
    return std::move(*resampled);
}

}  // namespace

json ignored_record_params(bool start_ignored, bool punch_ignored) {
    json out = json::array();
    if (start_ignored) out.push_back("startTicks");
    if (punch_ignored) out.push_back("punchOutTicks");
    return out;
}

json ignored_record_note(bool start_ignored, bool punch_ignored) {
    // Both flags together imply a rolling transport, because punch_rule sets start_ignored only
    // then. This case has to come first, or the single cases below would hide half of the reason.
    if (start_ignored && punch_ignored)
        return "startTicks and punchOutTicks were ignored because the punch region is behind the "
               "rolling playhead";
    if (start_ignored) return "startTicks is ignored while the transport is rolling";
    if (punch_ignored)
        return "punchOutTicks was ignored because the punch region is behind the capture origin";
    return nullptr;
}

// An input that is open but not capturing does not count, while a MIDI take counts for as long as
// it exists.
bool RecordState::recording() const noexcept {
    return (input && input->capturing()) || midi.has_value();
}

// The recording stream comes before the listening one, and nothing is returned when neither is
// open.
std::optional<InputMeterReading> RecordState::input_meter() const {
    if (input) return input->meter();
    if (listen) return listen->meter();
    return std::nullopt;
}

// Refills both lists from one query. unlisted_device and device_channels look only at these
// copies, so the commands call this before them.
void RecordState::refresh_input_devices() {
    devices = devices_.audio_host ? render::list_input_device_info(*devices_.audio_host)
                                  : render::list_input_device_info();
    device_names.clear();
    for (const auto& d : devices)
        device_names.push_back(d.name);
}

void RecordState::close_listening_if_capturing() {
    if (input) listen.reset();
}

LiveInputOptions RecordState::input_options() const {
    LiveInputOptions o;
    o.audio_host = devices_.audio_host;
    o.start_limit = devices_.start_limit;
    return o;
}

// No id means the first listed device. A name that is not listed, or an empty list, gives 2
// channels.
std::uint16_t RecordState::device_channels(const std::optional<std::string>& device_id) const {
    if (device_id) {
        for (const auto& d : devices)
            if (d.name == *device_id) return d.channels;
        return 2;
    }
    return devices.empty() ? std::uint16_t{2} : devices.front().channels;
}

// Returns the error for a named device that was absent at the last refresh. A request without an
// id passes.
std::optional<StudioError> RecordState::unlisted_device(
    const std::optional<std::string>& device_id) const {
    if (!device_id || std::find(device_names.begin(), device_names.end(), *device_id) !=
                          device_names.end())
        return std::nullopt;
    return StudioError::invalid_argument(
        fmt::format("input device not found: {} (it is no longer connected)", *device_id));
}

std::expected<json, StudioError> RecordState::apply_record(StudioHost& host, std::string_view name,
                                                           const json& params) {
    if (name == "record.start") return record_start(host, params);
    if (name == "record.rotate") return record_rotate(host);
    if (name == "record.stop") return record_stop(host);
    if (name == "record.cancel") return record_cancel(host);
    if (name == "record.inputListen") return input_listen(params);
    return std::unexpected(
        StudioError::invalid_argument(fmt::format("not a record command: {}", name)));
}

// Starts a MIDI take when the named track has devices, otherwise an audio take of all armed tracks
// without devices. The take's state is written after the checks and the opening of the device, so
// a refused start leaves it as it was.
std::expected<json, StudioError> RecordState::record_start(StudioHost& host, const json& params) {
    if (recording()) {
        return std::unexpected(
            StudioError::invalid_argument("a recording is already in progress; stop it first"));
    }
    auto track_param = str_param(params, "trackId");
    if (!track_param) return std::unexpected(std::move(track_param.error()));
    const std::string track = *track_param;
    const auto& project = host.session.project();
    const tc::Track* named = project.track(track);
    if (named == nullptr || !named->armed) {
        return std::unexpected(StudioError::invalid_argument(
            "record.start requires an armed track (send track.arm first)"));
    }
    const auto start_param = json_u64_member(params, "startTicks");
    const auto punch_param = json_u64_member(params, "punchOutTicks");
    auto clock = host.transport_clock();
    Punch punch = punch_rule(start_param, punch_param, clock.ticks, clock.rolling);

    if (!named->devices.empty()) {
        // The listening stream and the loosely played notes are dropped: this take needs no audio
        // input, and feed_performance would discard that buffer at the next note.
        listen.reset();
        capture_targets.clear();
        host.performance.reset();
        const auto [num, den] = first_tempo(project);
        // The take is anchored at the settled start, so note_on refuses earlier notes. The 0
        // passed without a punch-out has no effect, because the punch is then invalid.
        midi.emplace(track, punch.start, punch.valid, punch_param.value_or(0), num, den,
                     mono_clock);
        track_id = track;
        // Two positions are kept: capture_origin_ticks is where the playhead stood, start_ticks is
        // where the take belongs. They differ when a requested start lies away from the playhead.
        capture_origin_ticks = clock.ticks;
        rolling = clock.rolling;
        start_ticks = punch.start;
        punch_out_ticks = punch.valid ? punch_param : std::nullopt;
        return json{
            {"ok", true},
            {"recording", true},
            {"kind", "midi"},
            {"trackId", track},
            {"startTicks", punch.start},
            {"punchOutTicks", opt_json(punch_out_ticks)},
            {"captureOriginTicks", clock.ticks},
            {"rolling", clock.rolling},
            {"ignoredParams", ignored_record_params(punch.start_ignored, punch.punch_ignored)},
            {"note", ignored_record_note(punch.start_ignored, punch.punch_ignored)},
            {"inputOpen", false}};
    }

    // All armed tracks without devices record from the one stream, each from its own channel.
    std::vector<CaptureTarget> targets;
    for (const auto& t : project.tracks)
        if (t.armed && t.devices.empty()) targets.push_back({t.id, t.inputChannel});
    if (targets.empty()) {
        return std::unexpected(StudioError::invalid_argument(
            "record.start on an audio track requires at least one armed audio track"));
    }
    auto named_at = std::find_if(targets.begin(), targets.end(),
                                 [&](const CaptureTarget& c) { return c.track_id == track; });
    // The named track goes first, because land_audio_stop fills the top-level take fields from the
    // first pass that lands.
    if (named_at != targets.end()) std::iter_swap(targets.begin(), named_at);

    const auto device_id = device_param(params);
    refresh_input_devices();
    // Refused before the listening stream is taken over, so a bad device name leaves listening
    // running.
    if (auto refused = unlisted_device(device_id)) return std::unexpected(std::move(*refused));
    // An open listening stream becomes the recording stream, which saves opening the device a
    // second time.
    std::unique_ptr<LiveInput> opened = std::move(listen);
    if (!opened) {
        std::uint32_t highest = 0;
        for (const auto& t : targets)
            highest = std::max(highest, t.channel);
        // Channels count from 0, so a target on channel 3 needs 4 even if the device list says 2.
        const std::size_t channels =
            std::max<std::size_t>(device_channels(device_id), std::size_t{highest} + 1);
        auto started = LiveInput::start(device_id, true, channels, input_options());
        if (!started) return std::unexpected(StudioError::audio(started.error()));
        opened = std::move(*started);
    } else {
        // What was heard while listening never reaches the take.
        opened->capturing_flag().store(true);
        (void)opened->send_capture(true);
    }
    const std::uint32_t device_rate = opened->sample_rate();
    const std::size_t channels =
        std::max<std::size_t>(opened->ring_channels(), opened->stream_channels());
    const bool mismatch = device_rate != project.sample_rate;

    // Opening a device takes time and a rolling transport moves on meanwhile, so the clock and the
    // punch are worked out again for the moment the input is ready.
    clock = host.transport_clock();
    punch = punch_rule(start_param, punch_param, clock.ticks, clock.rolling);
    input.reset();
    input = std::move(opened);
    track_id = track;
    capture_targets = targets;
    start_ticks = punch.start;
    capture_origin_ticks = clock.ticks;
    rolling = clock.rolling;
    punch_out_ticks = punch.valid ? punch_param : std::nullopt;

    json target_list = json::array();
    for (const auto& t : targets)
        target_list.push_back({{"trackId", t.track_id}, {"channel", t.channel}});
    return json{{"ok", true},
                {"recording", true},
                {"kind", "audio"},
                {"trackId", track},
                {"deviceName", input->device_name()},
                {"sampleRate", device_rate},
                {"projectSampleRate", project.sample_rate},
                {"rateMismatch", mismatch},
                {"channels", channels},
                {"captureTargets", std::move(target_list)},
                {"startTicks", punch.start},
                {"punchOutTicks", opt_json(punch_out_ticks)},
                {"captureOriginTicks", clock.ticks},
                {"rolling", clock.rolling},
                {"ignoredParams", ignored_record_params(punch.start_ignored, punch.punch_ignored)},
                {"note", ignored_record_note(punch.start_ignored, punch.punch_ignored)},
                {"inputOpen", true}};
}

// Cuts the running audio take into a finished pass and lets the stream go on. MIDI, idle and empty
// states answer without a cut, so a looping caller need not treat them as errors.
std::expected<json, StudioError> RecordState::record_rotate(StudioHost& host) {
    if (midi) {
        return json{{"ok", true},
                    {"recording", true},
                    {"rotated", false},
                    {"kind", "midi"},
                    {"note",
                     "MIDI loop-pass stacking is not implemented; notes keep buffering "
                     "until record.stop"}};
    }
    if (!input) {
        json out{{"ok", true},
                 {"recording", false},
                 {"rotated", false},
                 {"pendingLandings", pending.size()}};
        take_failed_landings(out);
        return out;
    }
    // These samples have left the stream, so until the passes are queued this vector is what holds
    // them.
    const std::vector<float> samples = input->rotate();
    if (samples.empty()) {
        json out{{"ok", true},
                 {"recording", true},
                 {"rotated", false},
                 {"pendingLandings", pending.size()},
                 {"note", "no audio captured"}};
        take_failed_landings(out);
        return out;
    }
    const auto& project = host.session.project();
    const std::uint32_t device_rate = input->sample_rate();
    const bool resampled = device_rate != project.sample_rate;
    const std::uint32_t landed_rate = resampled ? project.sample_rate : device_rate;
    const std::size_t width = interleave_width(*input);
    std::vector<CaptureTarget> targets = capture_targets;
    // Without a target list the take's own track records from channel 0; take_audio_stop does the
    // same.
    if (targets.empty()) targets.push_back({track_id.value_or(""), 0});
    // Every target's pass is queued: each track keeps its own request group.
    for (const auto& target : targets) {
        auto frames =
            target_frames(samples, width, target.channel, device_rate, project.sample_rate);
        if (!frames) return std::unexpected(std::move(frames.error()));
        RecordLandingRequest request{target.track_id,      start_ticks, punch_out_ticks,
                                     std::move(*frames),   landed_rate, kSource,
                                     capture_origin_ticks, rolling};
        if (auto queued = queue_record_landing(host, std::move(request)); !queued)
            return std::unexpected(std::move(queued.error()));
    }
    // The first pass may have begun with the transport rolling, but the next one begins at
    // start_ticks. This comes after the requests are built, since they need the old values.
    rolling = false;
    capture_origin_ticks = start_ticks;
    reap_record_landings(host, false);
    json out{{"ok", true},
             {"recording", true},
             {"rotated", true},
             {"pendingLandings", pending.size()},
             {"deviceSampleRate", device_rate},
             {"landedSampleRate", landed_rate},
             {"projectSampleRate", project.sample_rate},
             {"resampled", resampled}};
    take_failed_landings(out);
    return out;
}

// Throws away the running take and the loosely played notes. Passes already queued by a rotation
// stay in pending, and a listening stream is left open.
json RecordState::record_cancel(StudioHost& host) {
    // Read before the resets, which would make the answer false every time.
    const bool had = input != nullptr || midi.has_value();
    input.reset();
    midi.reset();
    track_id.reset();
    capture_targets.clear();
    punch_out_ticks.reset();
    host.performance.reset();
    return json{
        {"ok", true}, {"recording", false}, {"cancelled", had}, {"inputOpen", input_open()}};
}

// Switches metering on or off without a take. A repeated enable answers from the stream already
// open, and disabling leaves a recording stream alone.
std::expected<json, StudioError> RecordState::input_listen(const json& params) {
    // Non-object params take end() here, and the test below returns before the iterator is read.
    auto it = params.is_object() ? params.find("enabled") : params.end();
    if (!params.is_object() || it == params.end() || !it->is_boolean())
        return std::unexpected(
            StudioError::invalid_argument("record.inputListen requires enabled"));
    if (!it->get<bool>()) {
        listen.reset();
        return json{{"ok", true}, {"inputOpen", input != nullptr}, {"listening", false}};
    }
    // The recording stream already feeds input_meter, so a second stream is not opened.
    if (input) {
        return json{{"ok", true},
                    {"inputOpen", true},
                    {"listening", false},
                    {"note", "capture already open; meters come from the recording stream"}};
    }
    if (listen) return json{{"ok", true}, {"inputOpen", true}, {"listening", true}};
    const auto device_id = device_param(params);
    refresh_input_devices();
    if (auto refused = unlisted_device(device_id)) return std::unexpected(std::move(*refused));
    const std::size_t channels = std::max<std::size_t>(1, device_channels(device_id));
    auto started = LiveInput::start(device_id, false, channels, input_options());
    // A device that will not open is reported as a note with ok true, unlike an unlisted name
    // above, which is an error.
    if (!started) {
        return json{{"ok", true},
                    {"inputOpen", false},
                    {"listening", false},
                    {"note", fmt::format("no input device: {}",
                                         StudioError::audio(started.error()).text())}};
    }
    listen = std::move(*started);
    return json{
        {"ok", true},
        {"inputOpen", true},
        {"listening", true},
        {"deviceName", listen->device_name()},
        {"sampleRate", listen->sample_rate()},
        {"channels", std::max<std::size_t>(listen->ring_channels(), listen->stream_channels())}};
}

// Routes to the kind of take that is running; with none it still reports failed landings from
// earlier passes.
std::expected<json, StudioError> RecordState::record_stop(StudioHost& host) {
    if (midi) return stop_midi(host);
    if (!input) {
        json out{
            {"ok", true}, {"recording", false}, {"landed", false}, {"inputOpen", input_open()}};
        take_failed_landings(out);
        return out;
    }
    return stop_audio(host);
}

// Stopping has three steps: the first moves the take out of the host, the second works on that
// data alone, and the third lands it. Because the second does not touch the host, it can run
// without holding the host's lock.
std::expected<json, StudioError> RecordState::stop_audio(StudioHost& host) {
    AudioStop stop = take_audio_stop(host);
    prepare_audio_stop(stop);
    return land_audio_stop(host, std::move(stop));
}

// Collects what the later steps need and leaves the host with no audio take. The input must be
// set, which record_stop checks. Project facts are copied, because the project may be edited or
// replaced before the landing.
AudioStop RecordState::take_audio_stop(StudioHost& host) {
    AudioStop s;
    std::unique_ptr<LiveInput> taken = std::move(input);
    const std::optional<std::string> taken_track = std::move(track_id);
    // A moved-from optional still holds a value, so it is reset explicitly.
    track_id.reset();
    s.targets = std::move(capture_targets);
    capture_targets.clear();
    s.punch_out_ticks = punch_out_ticks;
    punch_out_ticks.reset();

    // The rate and width are read first, since the stream is finished and closed just below.
    s.device_rate = taken->sample_rate();
    s.width = interleave_width(*taken);
    s.samples = taken->finish();
    taken.reset();
    // Remembered separately, because prepare_audio_stop frees the samples before land_audio_stop
    // asks whether there were any.
    s.captured = !s.samples.empty();
    if (s.targets.empty()) s.targets.push_back({taken_track.value_or(""), 0});

    const auto& project = host.session.project();
    s.project_rate = project.sample_rate;
    s.tempo = project.tempo;
    s.start_ticks = start_ticks;
    s.capture_origin_ticks = capture_origin_ticks;
    s.rolling = rolling;
    // With a transaction open the passes are queued, each prepared on its
    // own landing worker as a rotation's are.
    s.txn_open = host.session.open_txn().has_value();
    s.package_dir = host.package_dir;
    // Shared futures are copied, so prepare_audio_stop can wait for the earlier passes without
    // reading pending.
    for (const auto& p : pending)
        s.earlier.push_back(p.done);
    // Compared again at landing; leave_project raises the counter, which shows that the project
    // was switched in between.
    s.project_generation = project_generation_;
    return s;
}

// Does the slow work: waiting, splitting, resampling and preparing. It takes the tempo, folder and
// rate from the AudioStop, so later edits to the project do not affect it.
void prepare_audio_stop(AudioStop& s) {
    // The earlier passes land before this one; with a transaction open none
    // of them lands now.
    if (!s.txn_open) {
        for (const auto& done : s.earlier)
            if (done.valid()) done.wait();
    }
    if (!s.captured) return;
    const bool resampled = s.device_rate != s.project_rate;
    const std::uint32_t landed_rate = resampled ? s.project_rate : s.device_rate;
    for (const auto& target : s.targets) {
        StopPass pass{target, {}, std::nullopt, std::nullopt};
        auto frames =
            target_frames(s.samples, s.width, target.channel, s.device_rate, s.project_rate);
        if (!frames) {
            // The error stays with its own pass, so one track's failure does not cost the other
            // tracks their audio.
            pass.error = std::move(frames.error());
        } else if (s.txn_open) {
            // The frames stay unprepared here; land_audio_stop queues them if a transaction is
            // still open, or lands them directly if it has closed.
            pass.frames = std::move(*frames);
        } else {
            RecordLandingRequest request{target.track_id,        s.start_ticks, s.punch_out_ticks,
                                         std::move(*frames),     landed_rate,   kSource,
                                         s.capture_origin_ticks, s.rolling};
            pass.prepared = place_and_prepare(s.tempo, s.package_dir, request);
        }
        s.passes.push_back(std::move(pass));
    }
    // Swapping with an empty vector releases the memory, which clear() would normally keep.
    std::vector<float>().swap(s.samples);
}

// Puts the passes into the project, or into the queue when a transaction is open. When landing
// directly, one pass that lands is enough for success; the others are listed in landings with
// their errors.
std::expected<json, StudioError> RecordState::land_audio_stop(StudioHost& host, AudioStop s) {
    // The passes were prepared for one project, folder and sample rate. If any of the three has
    // changed, their placement or rate no longer fits, so nothing is landed.
    if (s.project_generation != project_generation_ || host.package_dir != s.package_dir ||
        host.session.project().sample_rate != s.project_rate) {
        // Left behind: the project it was recorded for is no longer open as
        // it was.
        return std::unexpected(StudioError::audio(
            s.package_dir
                ? fmt::format("the open project changed while the recording was being stored; "
                              "its audio is in {} but was not placed",
                              (*s.package_dir / "audio").string())
                : std::string("the open project changed while the recording was being stored; "
                              "the recording was not placed")));
    }
    // Earlier passes go first, which keeps the takes in the order they were played.
    reap_record_landings(host, true);

    const auto& project = host.session.project();
    if (!s.captured) {
        json out{{"ok", true},
                 {"recording", false},
                 {"landed", false},
                 {"inputOpen", input_open()},
                 {"note", "no audio captured"}};
        take_failed_landings(out);
        return out;
    }
    const bool resampled = s.device_rate != project.sample_rate;
    const std::uint32_t landed_rate = resampled ? project.sample_rate : s.device_rate;
    // A prepared pass is given no frames, as its audio is already in pass.prepared.
    const auto request_for = [&](const StopPass& pass, std::vector<render::Frame2> frames) {
        return RecordLandingRequest{pass.target.track_id,   s.start_ticks, s.punch_out_ticks,
                                    std::move(frames),      landed_rate,   kSource,
                                    s.capture_origin_ticks, s.rolling};
    };

    // With a transaction open, earlier passes wait in the queue; the final
    // passes queue behind them so that every pass lands in order once it
    // closes.
    if (host.session.open_txn().has_value()) {
        // The transaction state was read afresh, because it may have changed since
        // take_audio_stop, so prepared and unprepared passes are both handled below.
        json queued_errors = json::array();
        for (auto& pass : s.passes) {
            const auto fail = [&](const StudioError& e) {
                queued_errors.push_back({{"trackId", pass.target.track_id}, {"error", e.text()}});
            };
            if (pass.error) {
                fail(*pass.error);
            } else if (pass.prepared) {
                // Prepared while the lock was free, and a transaction opened
                // meanwhile: it waits in the queue already done.
                if (!*pass.prepared) {
                    fail(pass.prepared->error());
                    continue;
                }
                PendingRecording p;
                // Both promises are fulfilled at once, so the entry looks like one whose worker
                // has finished. The result is set before done, so whoever wakes on done finds it
                // ready.
                std::promise<std::expected<PreparedRecording, StudioError>> ready;
                std::promise<void> finished;
                p.result = ready.get_future();
                p.done = finished.get_future().share();
                ready.set_value(std::move(*pass.prepared));
                finished.set_value();
                p.track_id = pass.target.track_id;
                p.engine_identity = kSource;
                p.request_id =
                    queued_request_id(host, pass.target.track_id, s.start_ticks, s.punch_out_ticks);
                p.start_ticks = s.start_ticks;
                p.rate = landed_rate;
                p.rolling = s.rolling;
                ++passes_queued_;
                pending.push_back(std::move(p));
            } else if (auto q =
                           queue_record_landing(host, request_for(pass, std::move(pass.frames)));
                       !q) {
                fail(q.error());
            }
        }
        json out{{"ok", true},
                 {"recording", false},
                 {"kind", "audio"},
                 {"landed", false},
                 {"inputOpen", input_open()},
                 {"pendingLandings", pending.size()},
                 {"note", "a transaction is open; the recording lands when it closes"}};
        if (!queued_errors.empty()) out["errors"] = std::move(queued_errors);
        take_failed_landings(out);
        return out;
    }

    json landings = json::array();
    std::optional<RecordingOutcome> first;
    std::optional<StudioError> first_error;
    for (auto& pass : s.passes) {
        // A stored error is passed on as the outcome, so failed and landed passes share the
        // reporting below.
        std::expected<RecordingOutcome, StudioError> outcome =
            pass.error ? std::expected<RecordingOutcome, StudioError>(std::unexpected(*pass.error))
            : pass.prepared
                ? land_capture_prepared(host, request_for(pass, {}), std::move(*pass.prepared))
                // Queued at the stop, and the transaction closed meanwhile.
                : land_capture(host, request_for(pass, std::move(pass.frames)));
        const CaptureTarget& target = pass.target;
        if (!outcome) {
            if (!first_error) first_error = outcome.error();
            landings.push_back({{"trackId", target.track_id},
                                {"channel", target.channel},
                                {"error", outcome.error().text()}});
            continue;
        }
        landings.push_back({{"takeId", outcome->take_id},
                            {"clipId", outcome->clip_id},
                            {"trackId", outcome->track_id},
                            {"startTicks", outcome->start_ticks},
                            {"lengthTicks", outcome->length_ticks},
                            {"seq", outcome->seq},
                            {"assetHash", outcome->asset_hash},
                            {"channel", target.channel},
                            {"deviceSampleRate", s.device_rate},
                            {"landedSampleRate", landed_rate},
                            {"resampled", resampled}});
        if (!first) first = *outcome;
    }
    // No pass landed, so first_error is set: a take with samples has at least one target, and each
    // pass gives either an outcome or an error.
    if (!first) return std::unexpected(std::move(*first_error));
    json out{{"ok", true},
             {"recording", false},
             {"kind", "audio"},
             {"landed", true},
             {"inputOpen", input_open()},
             {"takeId", first->take_id},
             {"clipId", first->clip_id},
             {"trackId", first->track_id},
             {"startTicks", first->start_ticks},
             {"lengthTicks", first->length_ticks},
             {"seq", first->seq},
             {"landings", std::move(landings)},
             {"deviceSampleRate", s.device_rate},
             {"projectSampleRate", project.sample_rate},
             {"resampled", resampled}};
    take_failed_landings(out);
    return out;
}

std::expected<json, StudioError> RecordState::stop_midi(StudioHost& host) {
    // Taken out of the host first, so the MIDI take is over whatever the landing returns.
    MidiCapture capture = std::move(*midi);
    midi.reset();
    const std::string track = track_id.value_or(capture.track_id);
    track_id.reset();
    capture_targets.clear();
    const std::optional<std::uint64_t> punch = punch_out_ticks;
    punch_out_ticks.reset();

    std::uint64_t close_at = 0;
    // A punched take closes held notes at the punch-out. Otherwise they close now, but at least
    // one tick after the anchor and not before the latest finished end, since ticks from a rolling
    // transport can be ahead of the take's own clock.
    if (punch) {
        close_at = *punch;
    } else {
        close_at = std::max(capture.wall_now_ticks(), capture.anchor_ticks == UINT64_MAX
                                                          ? capture.anchor_ticks
                                                          : capture.anchor_ticks + 1);
        for (const auto& n : capture.completed)
            close_at = std::max(close_at, n.end_ticks);
    }
    capture.close_all_at(close_at);
    if (capture.completed.empty()) {
        return json{{"ok", true},
                    {"recording", false},
                    {"kind", "midi"},
                    {"landed", false},
                    {"note", "no MIDI captured"}};
    }
    auto landed = land_midi_capture(host, capture, track, start_ticks, "record");
    if (!landed) return landed;
    (*landed)["recording"] = false;
    return landed;
}

void RecordState::midi_record_event(StudioHost& host, std::uint8_t pitch, std::uint8_t velocity,
                                    bool on) {
    if (!midi) return;
    const auto clock = host.transport_clock();
    // Follows the transport while it rolls live, so notes are stamped at the playhead; otherwise
    // the take's own clock counts on from its anchor.
    const std::uint64_t tick =
        host.live_running() && clock.rolling ? clock.ticks : midi->wall_now_ticks();
    if (on)
        midi->note_on(pitch, velocity, tick);
    else
        midi->note_off(pitch, tick);
}

// Finishes recording for the project being closed. Failures go to stderr, because there is no
// command answer to carry them.
void RecordState::leave_project(StudioHost& host) {
    if (midi || input) {
        // Lands the running take while its project is still open. This has to precede the counter
        // change below, which marks earlier stops as belonging to another project.
        if (auto stopped = record_stop(host); !stopped) {
            std::fprintf(stderr, "record landing failed: %s\n", stopped.error().text().c_str());
        }
    }
    // The outgoing project takes every queued pass; a transaction left open
    // there is closed by nobody, so its passes cannot land.
    reap_record_landings(host, true);
    for (const auto& text : failed_landings)
        std::fprintf(stderr, "record landing failed: %s\n", text.c_str());
    failed_landings.clear();
    if (!pending.empty()) {
        std::fprintf(stderr,
                     "record landing failed: %zu passes could not land before the project "
                     "switch (a transaction was left open)\n",
                     pending.size());
    }
    // Workers are joined before their entries are dropped, so none is still running for a pass
    // that has been removed.
    for (auto& p : pending)
        if (p.worker.joinable()) p.worker.join();
    pending.clear();
    sessions.clear();
    // From here on an AudioStop taken earlier no longer matches, and land_audio_stop refuses to
    // place it.
    ++project_generation_;
    start_ticks = 0;
    capture_origin_ticks = 0;
    rolling = false;
}

}  // namespace velkor::agent_surface
