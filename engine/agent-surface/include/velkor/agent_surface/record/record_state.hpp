#pragma once
// The host's recording state: the audio or MIDI recording in progress, input
// listening, the request group of recorded passes and the queue of passes
// being prepared for landing in the background. Used only under the host
// lock; the capture and landing threads touch only what they own.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/readouts.hpp"
#include "velkor/agent_surface/record/live_input.hpp"
#include "velkor/agent_surface/record/midi_capture.hpp"
#include "velkor/render/frame.hpp"
#include "velkor/render/input_ring.hpp"
#include "velkor/timeline_core/tempo.hpp"

namespace velkor::agent_surface {

class StudioHost;

struct CaptureTarget {
    std::string track_id;
    std::uint32_t channel = 0;
    friend bool operator==(const CaptureTarget&, const CaptureTarget&) = default;
};

// Passes of one track that share start and punch land under one request id;
// only the group's first landing places a clip.
struct RecordSession {
    std::optional<std::uint64_t> punch_out_ticks;
    std::string track_id;
    std::string request_id;
    std::optional<std::string> clip_id;
    std::uint64_t start_ticks = 0;
};

// What a landing worker hands back for one pass.
struct PreparedRecording {
    std::optional<double> loudness;
    std::vector<render::Frame2> frames;
    std::string asset_hash;
    bool tiles_ready = false;
};

// One pass in flight on its landing worker.
struct PendingRecording {
    std::future<std::expected<PreparedRecording, StudioError>> result;
    // Ready once `result` is: a stop waits on it with the host lock released.
    std::shared_future<void> done;
    std::thread worker;
    std::string track_id;
    std::string engine_identity;
    std::string request_id;
    std::uint64_t start_ticks = 0;
    std::uint32_t rate = 0;
    bool rolling = false;
};

struct RecordingOutcome {
    std::optional<double> loudness;
    std::string take_id;
    std::string clip_id;  // empty when no clip was placed
    std::string track_id;
    std::string asset_hash;
    std::uint64_t start_ticks = 0;
    std::uint64_t length_ticks = 0;
    std::uint64_t seq = 0;
    bool tiles_ready = false;
};

// One pass to land: stereo frames at the project rate.
struct RecordLandingRequest {
    std::string track_id;
    std::uint64_t start_ticks = 0;
    std::optional<std::uint64_t> punch_out_ticks;
    std::vector<render::Frame2> frames;
    std::uint32_t rate = 0;
    std::string engine_identity;
    std::uint64_t capture_origin_ticks = 0;
    bool rolling = false;
};

// One capture target of an audio stop, after the unlocked half: its frames
// still to be prepared (a transaction was open, so the pass is queued), or
// its prepared media, or why it could not be extracted.
struct StopPass {
    CaptureTarget target;
    std::vector<render::Frame2> frames;
    std::optional<std::expected<PreparedRecording, StudioError>> prepared;
    std::optional<StudioError> error;
};

// An audio record.stop between its two locked halves: what the first took
// out of the recording state and read of the host, and what the unlocked
// half made of it.
struct AudioStop {
    std::vector<float> samples;
    bool captured = false;
    std::size_t width = 1;
    std::uint32_t device_rate = 0;
    std::uint32_t project_rate = 0;
    std::vector<CaptureTarget> targets;
    std::optional<std::uint64_t> punch_out_ticks;
    std::uint64_t start_ticks = 0;
    std::uint64_t capture_origin_ticks = 0;
    bool rolling = false;
    bool txn_open = false;
    std::optional<std::filesystem::path> package_dir;
    timeline_core::TempoMap tempo;
    // The queued passes of earlier rotations, which land first.
    std::vector<std::shared_future<void>> earlier;
    std::uint64_t project_generation = 0;
    std::vector<StopPass> passes;
};

// The unlocked half of an audio stop: waits for the earlier passes, then
// extracts, resamples, places, writes, hashes and tiles every target's
// audio. Touches no host.
void prepare_audio_stop(AudioStop& stop);

// The audio a recording of the host reads: the device layer and how long an
// input may take to start.
struct RecordDevices {
    std::shared_ptr<render::AudioHost> audio_host;  // none: the platform's
    std::chrono::milliseconds start_limit{10000};
};

class RecordState {
  public:
    RecordState() = default;
    explicit RecordState(RecordDevices devices) : devices_(std::move(devices)) {}
    RecordState(const RecordState&) = delete;
    RecordState& operator=(const RecordState&) = delete;
    // Joins every landing worker still running.
    virtual ~RecordState();

    // The five record commands after the session accepted them.
    std::expected<nlohmann::json, StudioError> apply_record(StudioHost& host, std::string_view name,
                                                            const nlohmann::json& params);
    // Commits finished landings in pass order; with `wait`, waits for each.
    void reap_record_landings(StudioHost& host, bool wait);
    void refresh_input_devices();
    // A recording input is open: the separate listening stream goes.
    void close_listening_if_capturing();
    // Before the host's project is replaced: stops the recording as
    // record.stop does and lands every queued pass into the outgoing project.
    void leave_project(StudioHost& host);

    // A note played on an instrument MIDI port, the controller dispatcher's road into
    // recording and played notes (virtual so the dispatcher can be tested alone).
    // Feeds one played note into the recording's MIDI take (none: nothing).
    virtual void midi_record_event(StudioHost& host, std::uint8_t pitch, std::uint8_t velocity,
                                   bool on);
    // The instrument track for a note when the project has none; may create one.
    virtual std::expected<std::string, StudioError> instrument_target_for_note(StudioHost& host);
    // {"gate": "on"|"off", "pitch", "trackId", "velocity"}.
    virtual std::expected<nlohmann::json, StudioError> preview_note(StudioHost& host,
                                                                    const nlohmann::json& args);

    bool recording() const noexcept;
    // An audio recording is in progress (record.stop then takes the three
    // halves below).
    bool audio_recording() const noexcept { return input != nullptr && !midi; }
    // record.stop of an audio recording in three halves, so that only the
    // first and the last need the host lock: take the recording out of the
    // state and finish its input; `prepare_audio_stop`; land what it made.
    AudioStop take_audio_stop(StudioHost& host);
    std::expected<nlohmann::json, StudioError> land_audio_stop(StudioHost& host, AudioStop stop);
    std::optional<std::string> recording_track_id() const { return track_id; }
    bool input_open() const noexcept { return input || listen; }
    bool input_listening() const noexcept { return listen != nullptr; }
    const std::vector<render::InputDeviceInfo>& input_devices() const noexcept { return devices; }
    // The recording input's meter, else the listening one's.
    std::optional<InputMeterReading> input_meter() const;

    // Lands one pass now (record.stop's road).
    std::expected<RecordingOutcome, StudioError> land_capture(StudioHost& host,
                                                              RecordLandingRequest request);
    // Hands one pass to a landing worker (record.rotate's road).
    std::expected<void, StudioError> queue_record_landing(StudioHost& host,
                                                          RecordLandingRequest request);

    const RecordDevices& record_devices() const noexcept { return devices_; }
    // The clock MIDI takes read.
    MonoClock mono_clock = steady_mono_clock();
    // Run by each landing worker, with the pass's number (counted from 0),
    // before its file work; tests hold workers with it.
    std::function<void(std::uint64_t)> before_landing_work;

    std::optional<std::uint64_t> punch_out_ticks;
    std::optional<MidiCapture> midi;
    // The request group of each track's recorded passes.
    std::map<std::string, RecordSession> sessions;
    std::unique_ptr<LiveInput> input;
    std::unique_ptr<LiveInput> listen;
    std::vector<CaptureTarget> capture_targets;
    std::vector<std::string> device_names;
    std::vector<render::InputDeviceInfo> devices;
    std::deque<PendingRecording> pending;
    std::optional<std::string> track_id;
    std::uint64_t start_ticks = 0;
    std::uint64_t capture_origin_ticks = 0;
    bool rolling = false;
    // Landings of queued passes that failed since the last rotate or stop
    // reported them, in pass order.
    std::vector<std::string> failed_landings;

  private:
    std::expected<nlohmann::json, StudioError> record_start(StudioHost& host,
                                                            const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> record_rotate(StudioHost& host);
    std::expected<nlohmann::json, StudioError> record_stop(StudioHost& host);
    nlohmann::json record_cancel(StudioHost& host);
    std::expected<nlohmann::json, StudioError> input_listen(const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> stop_audio(StudioHost& host);
    std::expected<nlohmann::json, StudioError> stop_midi(StudioHost& host);
    std::uint16_t device_channels(const std::optional<std::string>& device_id) const;
    // A device named by the caller that the last refresh did not list: the
    // audio layer would silently open the default input in its place.
    std::optional<StudioError> unlisted_device(const std::optional<std::string>& device_id) const;
    LiveInputOptions input_options() const;
    std::expected<RecordingOutcome, StudioError> land_prepared(
        StudioHost& host, PreparedRecording prepared, const std::string& track_id,
        const std::string& identity, const std::string& request_id, std::uint64_t start_ticks,
        std::uint32_t rate, bool rolling, bool place_clip);
    bool clip_exists(const StudioHost& host, const std::optional<std::string>& clip) const;
    // A pass whose media is prepared: placed as record.stop lands it now.
    // `request` names the pass; its frames are already in `prepared`.
    std::expected<RecordingOutcome, StudioError> land_capture_prepared(
        StudioHost& host, const RecordLandingRequest& request,
        std::expected<PreparedRecording, StudioError> prepared);
    // The request id of a queued pass, opening its track's group when new.
    std::string queued_request_id(StudioHost& host, const std::string& track_id,
                                  std::uint64_t start_ticks,
                                  const std::optional<std::uint64_t>& punch_out_ticks);
    void take_failed_landings(nlohmann::json& result);

    RecordDevices devices_;
    std::uint64_t passes_queued_ = 0;
    // Counts the projects left: a stop prepared for one never lands in the next.
    std::uint64_t project_generation_ = 0;
};

// ["startTicks"?, "punchOutTicks"?] and the matching note (or null).
nlohmann::json ignored_record_params(bool start_ignored, bool punch_ignored);
nlohmann::json ignored_record_note(bool start_ignored, bool punch_ignored);

// Frames of the tick span [from, to) at `rate`: the difference of the two
// positions, so spans after a tempo change use that tempo.
std::uint64_t span_frames(const timeline_core::TempoMap& tempo, std::uint64_t from,
                          std::uint64_t to, std::uint32_t rate);

// Fits captured frames to the punch region: front trimmed or padded by the
// capture origin's distance from the start while rolling, end cut or padded
// to the punch length (at most 30 minutes).
void apply_record_placement(const timeline_core::TempoMap& tempo, std::uint64_t start_ticks,
                            std::uint64_t capture_origin_ticks, bool rolling, bool punch_set,
                            std::uint64_t punch_out_ticks, std::uint32_t sample_rate,
                            std::vector<render::Frame2>& frames);

// The clip length of `frames` frames starting at `start`: the longest tick
// span from the start whose frames fit, at least 1.
std::uint64_t recorded_length_ticks(const timeline_core::TempoMap& tempo, std::uint64_t start,
                                    std::uint64_t frames, std::uint32_t rate);

// Where a take recorded with the transport stopped lands: the nearest bar
// from the phase anchor, never below 0.
std::uint64_t snap_record_start(std::uint64_t start, std::uint64_t anchor, std::uint32_t numerator,
                                std::uint32_t denominator);

// One channel of interleaved samples as stereo frames; a channel the input
// lacks reads as silence.
std::vector<render::Frame2> channel_stereo(std::span<const float> interleaved, std::size_t channels,
                                           std::size_t channel);

// The file work of one landing: the temporary WAV, its hash, the loudness,
// the asset in the package's "audio" folder and its tiles. Touches no host.
std::expected<PreparedRecording, StudioError> prepare_recording_media(
    const std::optional<std::filesystem::path>& package_dir, std::vector<render::Frame2> frames,
    std::uint32_t rate);

// One pass landed at once: fitted to its punch region by `tempo`, then the
// file work of `prepare_recording_media`. Touches no host.
std::expected<PreparedRecording, StudioError> place_and_prepare(
    const timeline_core::TempoMap& tempo, const std::optional<std::filesystem::path>& package_dir,
    RecordLandingRequest& request);

}  // namespace velkor::agent_surface
