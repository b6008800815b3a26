#pragma once
// Where each clip's material came from (generated, imported, recorded,
// authored), worked out afresh from the take records and the journal, and the
// outputs built on it: the composition, its summary line, the provenance
// brief, the snapshot's clip origins and the export manifest. Nothing here is
// cached or stored: every call rebuilds the index.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/model.hpp"

namespace velkor::agent_surface {

class StudioHost;

// Declared order is the counting order and the order of the summary line.
enum class OriginClass : std::uint8_t { Generated, Imported, Recorded, Authored };

std::string_view origin_wire_name(OriginClass c) noexcept;
// The namespace URI of the IPTC NewsCodes Digital Source Type vocabulary.
inline constexpr std::string_view kIptcDigitalSourceTypeNs =
    "http://cv.iptc.org/newscodes/digitalsourcetype/";
// The term URI for a clip of the class.
std::string iptc_term_for(OriginClass c);
// The term URI of a named term ("compositeWithTrainedAlgorithmicMedia").
std::string iptc_term(std::string_view term);

struct AssetOrigin {
    std::string source_command;
    std::string request_id;
    std::optional<std::string> take_id;
    nlohmann::json engine_identity;  // null when unknown
};

struct MidiFlags {
    bool played = false;
    bool written = false;
};

// One classification run's view of the takes and the journal. The journal
// entry map points into the entry list it was built from.
struct OriginIndex {
    std::unordered_map<std::string, AssetOrigin> assets;
    std::unordered_map<std::string, const timeline_core::Envelope*> requests;
    std::unordered_set<std::string> import_clips;
    std::unordered_map<std::string, std::string> clip_parents;
    std::unordered_map<std::string, MidiFlags> midi_clips;
    std::unordered_set<std::string> record_clips;

    static OriginIndex build(std::span<const timeline_core::TakeRecord> takes,
                             std::span<const timeline_core::Envelope> entries);
};

struct ClipClass {
    OriginClass origin = OriginClass::Imported;
    nlohmann::json lineage = nlohmann::json::object();
};

ClipClass classify_clip(const timeline_core::Clip& clip, const OriginIndex& index);

struct Composition {
    std::uint64_t clip_count = 0;
    std::uint64_t generated_clips = 0;
    std::uint64_t imported_clips = 0;
    std::uint64_t recorded_clips = 0;
    std::uint64_t authored_clips = 0;
    std::uint64_t total_ticks = 0;
    std::uint64_t generated_ticks = 0;
    std::uint64_t imported_ticks = 0;
    std::uint64_t recorded_ticks = 0;
    std::uint64_t authored_ticks = 0;

    // Counts one clip of the class and its length (tick sums saturate).
    void add(OriginClass c, std::uint64_t length_ticks) noexcept;
    std::uint64_t ticks_of(OriginClass c) const noexcept;

    nlohmann::json to_json() const;
    // "60% generated / 40% imported", "empty project" or "{n} clips".
    std::string summary_line() const;
    // generated_ticks / total_ticks to four decimals; 0 without ticks.
    double generated_fraction() const noexcept;

    friend bool operator==(const Composition&, const Composition&) = default;
};

Composition composition(const timeline_core::Project& project,
                        std::span<const timeline_core::Envelope> entries);

// Clip id -> class over every clip; a repeated id keeps its last class.
std::unordered_map<std::string, OriginClass> clip_origins(
    const timeline_core::Project& project, std::span<const timeline_core::Envelope> entries);

nlohmann::json build_manifest(const timeline_core::Project& project,
                              std::span<const timeline_core::Envelope> entries,
                              std::string_view tip_hash, std::uint64_t entry_count);

// The small summary every export reply carries.
nlohmann::json provenance_brief_json(const Composition& c);

// round(x * 10^decimals) / 10^decimals, halves away from zero.
double round_to(double x, int decimals) noexcept;

// The manifest's file beside an export: "{stem}.manifest.json" in the output's
// folder ("export" when the output has no usable stem).
std::filesystem::path manifest_path_for(const std::filesystem::path& output_path);

// Writes the manifest pretty-printed (two-space indent) to `path`, creating
// missing folders and replacing an earlier file. The error is a display text.
std::expected<void, std::string> write_manifest_file(const std::filesystem::path& path,
                                                     const nlohmann::json& manifest);

// The host's reads: the manifest of its project and journal (the read tool
// "studio_manifest" returns it unchanged) and the brief of every export reply.
nlohmann::json manifest_value(const StudioHost& host);
nlohmann::json provenance_brief(const StudioHost& host);
// With "includeManifest" true in `params`: writes the manifest beside the
// export and returns its path for display; none otherwise. Failures are Io.
std::expected<std::optional<std::string>, StudioError> maybe_write_manifest(
    const StudioHost& host, const nlohmann::json& params, const std::filesystem::path& output_path);

}  // namespace velkor::agent_surface
