#pragma once
// The studio host: the single owner of the open project. Every command, from
// whichever front end, ends in `StudioHost::submit` with the actor that issued
// it; the host handles project lifecycle, transport, exports and publish
// intent itself and sends everything else to the command session, then keeps
// the live audio engine in step.
//
// One caller at a time: the host is owned by one mutex (see host_cell.hpp)
// and every member runs with it held; there is no internal locking.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/record/midi_capture.hpp"
#include "velkor/agent_surface/record/record_state.hpp"
#include "velkor/render/audio_buf.hpp"
#include "velkor/render/warp.hpp"
#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/package.hpp"
#include "velkor/timeline_core/session.hpp"

namespace velkor::render {
struct EngineStats;
class MeterBank;
}  // namespace velkor::render

namespace velkor::agent_surface {

class StudioHost;
class HostCell;

// Decoded audio of the package's assets by content hash.
using AssetCache = std::map<std::string, std::shared_ptr<const render::AudioBuf>>;

// Reads one stored asset file as stereo at `rate` (the project's rate, so the
// audio keeps its speed and pitch whatever rate the file holds); the buffer's
// sample_rate says the rate of its frames. The failure as a text.
using AssetLoader =
    std::function<std::expected<std::shared_ptr<const render::AudioBuf>, std::string>(
        const std::filesystem::path& path, std::uint32_t rate)>;
AssetLoader default_asset_loader();

// Decodes every asset of the package's "audio" folder whose file name is a
// content hash (64 lowercase hexadecimal characters, optionally followed by
// an extension); other names are ignored. An asset that cannot be decoded is
// left out, so the clips that use it are offline. Needs no host.
AssetCache load_assets(const std::filesystem::path& package, const AssetLoader& loader,
                       std::uint32_t rate);

// ---------------------------------------------------------------------------
// Seams to the parts that live elsewhere

// What the transport commands send to a running live engine.
struct LiveTransportMsg {
    enum class Op : std::uint8_t { Play, Stop, Seek, SetLoop, ClearLoop };
    Op op = Op::Play;
    std::uint64_t frame = 0;      // Seek, SetLoop start
    std::uint64_t end_frame = 0;  // SetLoop end

    friend bool operator==(const LiveTransportMsg&, const LiveTransportMsg&) = default;
};

// The live engine's metronome parameters (grid, enabled flag, linear level).
struct MetronomeSettings {
    std::uint32_t tempo_num = 120;
    std::uint32_t tempo_den = 1;
    std::uint64_t phase_anchor_ticks = 0;
    std::uint32_t beats_per_bar = 4;
    bool enabled = false;
    float level = 0.25118864f;

    friend bool operator==(const MetronomeSettings&, const MetronomeSettings&) = default;
};

// The host's one road to the live audio engine. `IdleLiveLink` stands in
// while none runs; the live link proper replaces it when started.
// A preview note for the live engine: a note-on (hold in frames, 0 = until
// its note-off) or the note-off of voice `id` on the track at `track`.
struct LiveNoteMsg {
    bool on = true;
    std::uint8_t pitch = 60;
    float velocity = 1.0f;
    std::uint32_t id = 0;
    std::uint64_t track = 0;
    std::uint64_t hold_frames = 0;

    friend bool operator==(const LiveNoteMsg&, const LiveNoteMsg&) = default;
};

class LiveLink {
  public:
    virtual ~LiveLink() = default;
    // A live engine runs (the host's `live` is "present").
    virtual bool running() const noexcept = 0;
    // Recompiles the host's project and installs it; returns the display text
    // of a refusal, none when the push went through. Never fails the caller.
    virtual std::optional<std::string> push(const StudioHost& host) = 0;
    virtual void transport(const LiveTransportMsg& msg) = 0;
    virtual void set_metronome(const MetronomeSettings& settings) = 0;
    virtual void note(const LiveNoteMsg&) {}
    // The render core's playing flag and frame, read without locking.
    virtual bool playing() const noexcept = 0;
    virtual std::uint64_t position_frame() const noexcept = 0;
    // Shared blocks of the running engine; null while none runs.
    virtual const render::EngineStats* stats() const noexcept { return nullptr; }
    virtual const render::MeterBank* meters() const noexcept { return nullptr; }
};

class IdleLiveLink final : public LiveLink {
  public:
    bool running() const noexcept override { return false; }
    std::optional<std::string> push(const StudioHost&) override { return std::nullopt; }
    void transport(const LiveTransportMsg&) override {}
    void set_metronome(const MetronomeSettings&) override {}
    void note(const LiveNoteMsg&) override {}
    bool playing() const noexcept override { return false; }
    std::uint64_t position_frame() const noexcept override { return 0; }
};

// "stem_{ULID}_{i}" for each i of [first, last), each with its own ULID.
std::vector<std::string> stem_track_ids(std::size_t first, std::size_t last);

// MIDI ports, maps, bindings, learn state and input pump; survives every
// project switch (src/midi).
class MidiState {
  public:
    virtual ~MidiState() = default;
    // A "midi." command after the session accepted it; paths it names are
    // checked for `caller`.
    virtual std::expected<nlohmann::json, StudioError> apply(const StudioHost& host,
                                                             std::string_view name,
                                                             const nlohmann::json& params,
                                                             const PathCaller& caller) = 0;
    // {"activeBindings", "enabled", "lastEvent", "learn", "maps", "ports", "vantorel"}.
    virtual nlohmann::json snapshot_json() const = 0;
    // Starts the input pump unless one runs; called with the host lock held.
    virtual std::expected<void, StudioError> start_pump(std::weak_ptr<HostCell> cell) = 0;
};

// The MIDI state over the maps and settings of `data_dir`; none keeps it in
// memory (built-in maps only, nothing read or written).
std::unique_ptr<MidiState> make_midi_state(std::optional<std::filesystem::path> data_dir);

// ---------------------------------------------------------------------------

// A package opened and its audio decoded, not yet in place: the heavy half of
// an open, which needs no host (see host_cell.hpp).
struct OpenedPackage {
    std::filesystem::path path;
    timeline_core::Session session;
    timeline_core::RecoveryReport report;
    AssetCache assets;
};

// What the interface's last poll read saw of the project's serialised form:
// the session's shared copy (held, so its address names that state alone),
// the journal length, the undo depths and the loaded sources. `key` changes
// exactly when one of them did; it is unique in the process, so a key from a
// host that was replaced (a project opened) never comes back.
struct PollMark {
    std::shared_ptr<const timeline_core::Project> project;
    std::uint64_t seq = 0;
    std::size_t undo_depth = 0;
    std::size_t redo_depth = 0;
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> sources;
    std::uint64_t key = 0;
};

// One track's text as the last snapshot wrote it, with what it was written
// from: the track and the members the snapshot added to it.
struct SnapshotTrackText {
    timeline_core::Track track;
    nlohmann::json added;
    std::string text;
};

inline constexpr std::size_t kOfflineRenderThreads = 8;
inline constexpr std::size_t kLiveRenderThreads = 4;

class StudioHost {
  public:
    // In declaration order as the system lists them.
    timeline_core::Session session;
    std::optional<std::filesystem::path> data_dir;
    std::optional<std::filesystem::path> package_dir;
    AssetCache asset_cache;
    std::unique_ptr<LiveLink> live = std::make_unique<IdleLiveLink>();
    std::optional<std::string> live_error;
    std::unique_ptr<RecordState> record = std::make_unique<RecordState>();
    std::optional<MidiCapture> performance;
    std::optional<std::string> auto_instrument_track;
    std::set<std::uint8_t> suppressed_pitches;
    std::set<std::uint8_t> held_pitches;
    std::unique_ptr<render::WarpCache> warp_cache = std::make_unique<render::WarpCache>();
    timeline_core::RecoveryReport open_report;
    std::unique_ptr<MidiState> midi = make_midi_state(std::nullopt);
    std::optional<std::pair<std::uint64_t, std::uint64_t>> loop_region;
    std::optional<double> metronome_level_db;
    std::uint64_t position_ticks = 0;
    bool playing = false;
    bool metronome = false;
    bool audible = false;
    bool compile_flag = true;
    // The most threads an offline render (export, bounce, stems, a landing's
    // mix) runs on, its own included; fewer on a machine with fewer cores.
    // 1 renders on the calling thread alone.
    std::size_t offline_render_threads = kOfflineRenderThreads;
    // The same for the live engine's callback, read when the live link starts; its helpers take
    // a block only while it is heavier than a quarter of its deadline alone.
    std::size_t live_render_threads = kLiveRenderThreads;
    PollMark poll_mark;
    // Written by the snapshot text under the host lock, which a read holds too.
    mutable std::vector<SnapshotTrackText> snapshot_tracks;

    // A host over a session that lives only in memory (no data dir, no package).
    explicit StudioHost(timeline_core::Session session);
    StudioHost(StudioHost&&) noexcept = default;
    StudioHost& operator=(StudioHost&&) noexcept = default;

    bool live_running() const noexcept { return live && live->running(); }

    // -- routing (host.cpp) ------------------------------------------------
    std::expected<nlohmann::json, StudioError> submit(timeline_core::Actor actor,
                                                      std::string_view name,
                                                      const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> bus_submit(timeline_core::Actor actor,
                                                          std::string_view name,
                                                          const nlohmann::json& params);
    // An engine-made entry (actor system "engine"); no live push.
    std::expected<void, StudioError> journal_record(std::string_view name,
                                                    const nlohmann::json& params);
    // Aborts the open transaction; every error is dropped.
    void rollback_txn(timeline_core::Actor actor);
    std::expected<bool, StudioError> undo(timeline_core::Actor actor);
    std::expected<bool, StudioError> redo(timeline_core::Actor actor);
    // Pushes the project to the live engine, keeping a refusal in `live_error`.
    void push_live_session();

    // The transport object: "inputListening", "inputOpen", "live", "loop",
    // "metronomeEnabled", "playing", "positionTicks", "recording",
    // "recordingTrackId" (host_transport.cpp).
    nlohmann::json transport_json() const;
    // The transport position in ticks and whether it rolls: the live engine's
    // when one runs, else the stored ones. Recording reads the same clock.
    struct TransportClock {
        std::uint64_t ticks = 0;
        bool rolling = false;
    };
    TransportClock transport_clock() const;
    MetronomeSettings metronome_settings() const;

    // -- lifecycle (lifecycle.cpp) ---------------------------------------------
    static std::expected<StudioHost, StudioError> open_or_create(const std::filesystem::path& path,
                                                                 std::optional<std::string> name);
    static std::expected<StudioHost, StudioError> open_package(const std::filesystem::path& path);
    static std::expected<StudioHost, StudioError> create_at(const std::filesystem::path& path,
                                                            std::optional<std::string> name);
    // Opens the package and decodes its audio; touches no host.
    static std::expected<OpenedPackage, StudioError> prepare_open(
        const std::filesystem::path& path, const AssetLoader& loader = default_asset_loader());
    // A host made of an opened package.
    static StudioHost from_opened(OpenedPackage opened);
    // Fills `asset_cache` from the package's "audio" folder (load_assets) and
    // marks offline every audio clip whose asset is not in it.
    void load_audio_dir(const std::filesystem::path& package,
                        const AssetLoader& loader = default_asset_loader());

    // Whether `path` is the package this host has open (opening it again
    // would take its lock a second time).
    bool is_open_package(const std::filesystem::path& path) const;
    // Where "project.open" with this name or path leads.
    std::filesystem::path resolve_open_path(std::string_view name_or_path) const;
    // The same, refused for an outside caller when it leads out of the
    // allowed roots (an agent must not open, and so write a journal into, any
    // package on the disk).
    std::expected<std::filesystem::path, StudioError> checked_open_path(
        const PathCaller& caller, std::string_view name_or_path) const;
    std::expected<void, StudioError> host_project_open(std::string_view name_or_path);
    // Puts `next` in place of this host, keeping only the MIDI state.
    void replace_with(StudioHost next);
    std::expected<void, StudioError> save();
    nlohmann::json open_recovery_json() const;
    // "tempoConfidence" in the project's extra members: saved with the
    // checkpoint, shown in snapshots, not journaled.
    void set_tempo_confidence(double value);

    // -- journal reads (journal_queries.cpp) -----------------------------------
    // {"entries", "nextAfterId", "total"}; `after_id` is the id of the last
    // entry the caller has, and "nextAfterId" is the one to pass next.
    std::expected<nlohmann::json, StudioError> journal_page(std::optional<std::string> after_id,
                                                            std::uint64_t limit) const;
    // {"chain", "clipId"}.
    std::expected<nlohmann::json, StudioError> lineage(std::string_view clip_id) const;
    std::optional<nlohmann::json> gen_request_params(std::string_view request_id) const;

  private:
    std::expected<nlohmann::json, StudioError> project_new(const PathCaller& caller,
                                                           const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> project_open(const PathCaller& caller,
                                                            const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> import_audio(timeline_core::Actor actor,
                                                            const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> publish_track(const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> transport_after(std::string_view name,
                                                               const nlohmann::json& params);
    void note_auto_create_undo();
};

// The text of a required string parameter, else InvalidArgument
// "missing string param '{}'".
std::expected<std::string, StudioError> str_param(const nlohmann::json& params,
                                                  std::string_view key);

// The ids of the fixed actors.
timeline_core::Actor app_actor();      // user "app"
timeline_core::Actor copilot_actor();  // agent "copilot"

// Package names: ASCII letters, digits and "-" kept, every other code point
// one "_"; "untitled" when empty.
std::string sanitize_name(std::string_view text);
// "{name}.vstudio" in `dir`, else "{name} {n}.vstudio" for the first free n
// from 2 to 9999, else the first candidate.
std::filesystem::path unique_package_path(const std::filesystem::path& dir, std::string_view name);
bool has_project_on_disk(const std::filesystem::path& path);
// 120 BPM at 48000 Hz with a fresh ULID as project id and the name as given.
timeline_core::Project default_project(std::optional<std::string> name);

}  // namespace velkor::agent_surface
