/*
 * Works out where each clip's material came from and reports it as a short summary, a per-clip map
 * or an export manifest. OriginIndex::build reads the takes and then the session entries,
 * classify_clip looks a clip up in that index, and Composition adds up the resulting classes by
 * clip count and by ticks. build_manifest joins these with project data and the hash chain's tip,
 * and maybe_write_manifest saves the result beside an output file when the request asks for it.
 * The index keeps pointers into the entries, so they must outlive it.
 */
#include "velkor/agent_surface/host/provenance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/media/file_replace.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// A value that is not an object also gives null, so callers can probe data whose shape is unknown.
// The pointer leads into obj and is good only as long as obj is unchanged.
const json* provenance_member(const json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Sticks at the largest value instead of wrapping, so an overflowing sum of ticks cannot come back
// small.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

bool is_record_command(std::string_view name) {
    // The dot is part of the match: record.midi passes, while a bare record does not.
    return name.size() > 6 && name.starts_with("record.");
}

// Folds A to Z only. Other bytes, including those of multi-byte characters, must match exactly,
// and the locale plays no part.
bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A whole JSON number that fits a signed 64-bit integer.
std::optional<std::int64_t> as_i64(const json& v) {
    // The library counts unsigned numbers as integers too, so they are handled first. Otherwise
    // 9223372036854775808, one past the signed maximum, would reach the signed read below and
    // change its value.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// The caller must rule out a whole of zero; both callers do so through a check on their ticks.
double ratio(std::uint64_t part, std::uint64_t whole) {
    return static_cast<double>(part) / static_cast<double>(whole);
}

// Class ticks as a percentage with one decimal: round(ticks * 1000 / total) / 10.
double pct_one_decimal(std::uint64_t ticks, std::uint64_t total) {
    if (total == 0) return 0.0;
    // Each share is rounded by itself, so the shares need not add up to 100: three equal classes
    // give 33.3 each, 99.9 together.
    return std::round(static_cast<double>(ticks) * 1000.0 / static_cast<double>(total)) / 10.0;
}

// The divisor is at least 1, so a project with a sample rate of zero does not divide by zero here.
// At 48000 Hz, 72000 frames give 1.5.
double seconds_at(const tc::Project& p, std::uint64_t ticks) {
    const auto frame = p.tempo.tick_to_frame(ticks, p.sample_rate);
    return round_to(
        static_cast<double>(frame) / static_cast<double>(std::max<std::uint32_t>(p.sample_rate, 1)),
        2);
}

// The lead byte fixes n, the number of continuation bytes, and cp gathers the payload bits so that
// the finished code point can be tested as well as the byte pattern.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte needed sits at i + n, so a sequence cut short by the end of the string is
        // refused before the loop reads past it.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to
            // 0x20AC.
            cp = (cp << 6) | (d & 0x3F);
        }
        // These pass the bit tests but are still not valid: forms longer than needed, such as C0
        // 80 for zero, values above 0x10FFFF, and the surrogate range.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

}  // namespace

std::string_view origin_wire_name(OriginClass c) noexcept {
    switch (c) {
        case OriginClass::Generated:
            return "generated";
        case OriginClass::Imported:
            return "imported";
        case OriginClass::Recorded:
            return "recorded";
        case OriginClass::Authored:
            return "authored";
    }
    // Reached only by a value outside the four enumerators. iptc_term_for falls back to the term
    // it uses for Imported, so the two stay in step.
    return "imported";
}

std::string iptc_term(std::string_view term) {
    std::string out(kIptcDigitalSourceTypeNs);
    out += term;
    return out;
}

// Imported and Recorded share one term, so the term alone cannot tell them apart; the manifest's
// origin field does.
std::string iptc_term_for(OriginClass c) {
    switch (c) {
        case OriginClass::Generated:
            return iptc_term("trainedAlgorithmicMedia");
        case OriginClass::Imported:
        case OriginClass::Recorded:
            return iptc_term("digitalCapture");
        case OriginClass::Authored:
            return iptc_term("digitalCreation");
    }
    return iptc_term("digitalCapture");
}

// Halves go away from zero: round_to(0.125, 2) scales to 12.5, rounds to 13 and returns 0.13.
double round_to(double x, int decimals) noexcept {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

// Takes are read before entries and an asset already present is kept, so a take in the project
// wins over a gen.landed entry for the same hash. Such entries only fill in hashes that no take
// holds. Entries of an unexpected shape are passed over rather than failing the build.
OriginIndex OriginIndex::build(std::span<const tc::TakeRecord> takes,
                               std::span<const tc::Envelope> entries) {
    OriginIndex index;
    for (const auto& take : takes) {
        for (const auto& [key, hash] : take.asset_hashes) {
            (void)key;
            // The content hash is the key, and the label a take files it under is ignored. If two
            // takes share a hash, the first one stays its origin.
            index.assets.try_emplace(hash, AssetOrigin{take.source_command, take.request_id,
                                                       take.take_id, take.engine_identity});
        }
    }
    for (const auto& e : entries) {
        const std::string_view name = e.name;
        const json& p = e.params;
        if (name == "gen.landed") {
            const json* hashes = provenance_member(p, "assetHashes");
            if (hashes == nullptr || !hashes->is_object()) continue;
            for (const auto& [key, value] : hashes->items()) {
                (void)key;
                if (!value.is_string()) continue;
                const auto& hash = value.get_ref<const std::string&>();
                if (index.assets.contains(hash)) continue;
                const auto* sc = str_member(p, "sourceCommand");
                const auto* rid = str_member(p, "requestId");
                const auto* tid = str_member(p, "takeId");
                const json* ident = provenance_member(p, "engineIdentity");
                // A landed entry may lack details: the command then defaults to gen.song, the
                // request id to an empty string, the take id to none and the engine identity to
                // null. The asset is indexed all the same, so its clips are still recognised.
                index.assets.emplace(
                    hash,
                    AssetOrigin{sc ? *sc : std::string("gen.song"), rid ? *rid : std::string(),
                                tid ? std::optional<std::string>(*tid) : std::nullopt,
                                ident ? *ident : json()});
            }
        } else if (name == "clip.place") {
            // The command alone does not show an import; the actor's name does. The set only
            // chooses between import.audio and clip.place in the lineage of a clip already classed
            // as Imported.
            if (e.actor.name == "import") {
                if (const auto* id = str_member(p, "clipId")) index.import_clips.insert(*id);
            }
        } else if (name == "clip.split" || name == "clip.duplicate") {
            const auto* child = str_member(p, "newClipId");
            const auto* parent = str_member(p, "clipId");
            // The link lets classify_clip trace a split or duplicated MIDI clip back to the one
            // its notes were entered in. The first link for a child is kept.
            if (child && parent) index.clip_parents.try_emplace(*child, *parent);
        } else if (name == "clip.placeMidi" || name == "note.add") {
            if (const auto* id = str_member(p, "clipId")) {
                // Flags build up over the whole log, so a clip that was recorded and later edited
                // by another actor ends with both played and written set.
                auto& flags = index.midi_clips[*id];
                if (e.actor.name == "record") {
                    flags.played = true;
                } else {
                    flags.written = true;
                }
            }
        } else if (name.starts_with("gen.")) {
            // gen.landed has its own branch above, so this sees the other gen commands. The first
            // entry for a request id is kept, and classify_clip takes the prompt and the declared
            // source from it.
            if (const auto* rid = str_member(p, "requestId")) index.requests.try_emplace(*rid, &e);
        } else if (is_record_command(name)) {
            // A record command may name a clip under either key, or under both, and each clip it
            // names is marked.
            if (const auto* id = str_member(p, "clipId")) index.record_clips.insert(*id);
            if (const auto* id = str_member(p, "newClipId")) index.record_clips.insert(*id);
        }
    }
    return index;
}

// The tests run in a fixed order and the first that applies decides: a known asset, then a record
// command naming the clip, then MIDI history, and Imported for what remains. A MIDI clip named by
// a record command therefore never reaches the flag walk. There is no failure result; each clip
// gets a class.
ClipClass classify_clip(const tc::Clip& clip, const OriginIndex& index) {
    if (!clip.source_id.empty()) {
        // A hash missing from the index is no error; the clip goes on to the tests below.
        if (auto it = index.assets.find(clip.source_id); it != index.assets.end()) {
            const AssetOrigin& o = it->second;
            const std::string* declared = nullptr;
            const std::string* prompt = nullptr;
            // Without a request entry the clip is still classed from its asset; only the prompt
            // and the declared source are lost.
            if (auto r = index.requests.find(o.request_id); r != index.requests.end()) {
                const json& p = r->second->params;
                declared = str_member(p, "source");
                const json* request = provenance_member(p, "request");
                const json empty;
                // Both arms are const lvalues of one type, so req refers to the entry's own data.
                // If an arm became a temporary, the conditional would make a copy and prompt,
                // which is used after this block, would be left dangling.
                const json& req = request ? *request : empty;
                // The first text found wins, in this order: caption inside the request,
                // instruction beside it, instruction inside it, caption beside it. An entry with
                // both a request caption and an instruction reports the caption.
                prompt = str_member(req, "caption");
                if (!prompt) prompt = str_member(p, "instruction");
                if (!prompt) prompt = str_member(req, "instruction");
                if (!prompt) prompt = str_member(p, "caption");
            }
            ClipClass out;
            json& lin = out.lineage;
            lin["sourceCommand"] = o.source_command;
            lin["requestId"] = o.request_id;
            if (o.take_id) lin["takeId"] = *o.take_id;
            if (prompt) lin["prompt"] = *prompt;
            json engine = json::object();
            if (const auto* model = str_member(o.engine_identity, "model"))
                engine["model"] = *model;
            // Only whole numbers in signed 64-bit range are copied. A seed of 1.5, or one stored
            // as text, leaves the key out instead of reporting an altered value.
            for (const char* key : {"steps", "seed"}) {
                if (const json* v = provenance_member(o.engine_identity, key)) {
                    if (auto n = as_i64(*v)) engine[key] = *n;
                }
            }
            if (const auto* device = str_member(o.engine_identity, "device")) {
                engine["device"] = *device;
            }
            lin["engine"] = std::move(engine);
            // A record command outranks whatever the request declared. A known asset with no
            // declaration of imported counts as Generated, and so does one whose request entry was
            // not found.
            if (is_record_command(o.source_command)) {
                out.origin = OriginClass::Recorded;
            } else if (declared && equals_ascii_ci(*declared, "imported")) {
                out.origin = OriginClass::Imported;
                // The match ignores letter case, but the lineage carries this lowercase form
                // whatever the request held.
                lin["declaredSource"] = "imported";
            } else {
                out.origin = OriginClass::Generated;
            }
            return out;
        }
    }
    if (index.record_clips.contains(clip.id)) {
        return {OriginClass::Recorded,
                json{{"sourceCommand", "record"}, {"note", "captured from an audio input"}}};
    }
    if (clip.kind == tc::ClipKind::Midi) {
        MidiFlags flags;
        const std::string* at = &clip.id;
        // Walks from the clip up through the clips it was split or duplicated from and merges
        // their flags. If B was split from A and A's notes were recorded, B counts as played
        // though no entry gave B notes of its own.
        for (int followed = 0;; ++followed) {
            if (auto f = index.midi_clips.find(*at); f != index.midi_clips.end()) {
                flags.played = flags.played || f->second.played;
                flags.written = flags.written || f->second.written;
            }
            // At most 64 clips are read, the clip itself and 63 ancestors, so the walk ends even
            // if the parent links form a loop.
            if (followed == 63) break;
            auto parent = index.clip_parents.find(*at);
            if (parent == index.clip_parents.end() || parent->second == *at) break;
            // The pointer now leads into the index, which is const here, so it stays good for the
            // rest of the walk.
            at = &parent->second;
        }
        // Authored is also the answer when neither flag is set, as for a MIDI clip with no
        // matching entry in the log.
        if (!flags.played) {
            return {OriginClass::Authored, json{{"sourceCommand", "clip.placeMidi"},
                                                {"note", "notes written in the piano roll"}}};
        }
        // One played ancestor is enough for Recorded, even if notes were also written; the mix
        // shows only in the note text.
        return {
            OriginClass::Recorded,
            json{{"sourceCommand", "record.midi"},
                 {"note", flags.written ? "played on a MIDI input; some notes in this clip were "
                                          "also written in the piano roll"
                                        : "played on a MIDI input"}}};
    }
    return {OriginClass::Imported,
            json{{"sourceCommand",
                  index.import_clips.contains(clip.id) ? "import.audio" : "clip.place"}}};
}

// Count and ticks move apart for a clip of zero length: it raises clip_count and its class count
// but adds nothing to any share. The tick-based results, such as ticks_of and generated_fraction,
// do not see it.
void Composition::add(OriginClass c, std::uint64_t length_ticks) noexcept {
    ++clip_count;
    total_ticks = add_sat(total_ticks, length_ticks);
    switch (c) {
        case OriginClass::Generated:
            ++generated_clips;
            generated_ticks = add_sat(generated_ticks, length_ticks);
            break;
        case OriginClass::Imported:
            ++imported_clips;
            imported_ticks = add_sat(imported_ticks, length_ticks);
            break;
        case OriginClass::Recorded:
            ++recorded_clips;
            recorded_ticks = add_sat(recorded_ticks, length_ticks);
            break;
        case OriginClass::Authored:
            ++authored_clips;
            authored_ticks = add_sat(authored_ticks, length_ticks);
            break;
    }
}

std::uint64_t Composition::ticks_of(OriginClass c) const noexcept {
    switch (c) {
        case OriginClass::Generated:
            return generated_ticks;
        case OriginClass::Imported:
            return imported_ticks;
        case OriginClass::Recorded:
            return recorded_ticks;
        case OriginClass::Authored:
            return authored_ticks;
    }
    return 0;
}

// One tick in three gives 0.3333. A very small share rounds to 0, so this value cannot show that
// nothing was generated; build_manifest tests generated_ticks for that.
double Composition::generated_fraction() const noexcept {
    if (total_ticks == 0) return 0.0;
    return round_to(ratio(generated_ticks, total_ticks), 4);
}

json Composition::to_json() const {
    return json{
        {"clipCount", clip_count},
        {"byClipCount",
         {{"generated", generated_clips},
          {"imported", imported_clips},
          {"recorded", recorded_clips},
          {"authored", authored_clips}}},
        {"byDuration",
         {{"totalTicks", total_ticks},
          {"generatedTicks", generated_ticks},
          {"importedTicks", imported_ticks},
          {"recordedTicks", recorded_ticks},
          {"authoredTicks", authored_ticks},
          {"generatedPct", pct_one_decimal(generated_ticks, total_ticks)},
          {"importedPct", pct_one_decimal(imported_ticks, total_ticks)},
          {"recordedPct", pct_one_decimal(recorded_ticks, total_ticks)},
          {"authoredPct", pct_one_decimal(authored_ticks, total_ticks)}}},
        {"durationBasis",
         "sum of clip audio durations across all tracks (each clip counted once; overlaps not "
         "deduplicated)"},
    };
}

// Classes appear in a fixed order: 750 generated and 250 imported ticks read "75% generated / 25%
// imported".
std::string Composition::summary_line() const {
    if (clip_count == 0) return "empty project";
    std::string out;
    for (auto c : {OriginClass::Generated, OriginClass::Imported, OriginClass::Recorded,
                   OriginClass::Authored}) {
        const auto ticks = ticks_of(c);
        if (ticks == 0) continue;
        if (!out.empty()) out += " / ";
        // {:.0f} rounds an exact half to the even neighbour (0.5 -> 0, 2.5 -> 2).
        out += fmt::format("{:.0f}% {}", pct_one_decimal(ticks, total_ticks), origin_wire_name(c));
    }
    // Reached when clips exist but none has any length, so there are no shares to print.
    if (out.empty()) return fmt::format("{} clips", clip_count);
    return out;
}

// The index is rebuilt from the takes and the whole log on each call, so the cost grows with the
// session. Callers that need several results should not call this once per clip.
Composition composition(const tc::Project& project, std::span<const tc::Envelope> entries) {
    const auto index = OriginIndex::build(project.takes, entries);
    Composition c;
    for (const auto& track : project.tracks) {
        for (const auto& clip : track.clips)
            c.add(classify_clip(clip, index).origin, clip.length_ticks);
    }
    return c;
}

std::unordered_map<std::string, OriginClass> clip_origins(const tc::Project& project,
                                                          std::span<const tc::Envelope> entries) {
    const auto index = OriginIndex::build(project.takes, entries);
    std::unordered_map<std::string, OriginClass> out;
    for (const auto& track : project.tracks) {
        // If two clips had the same id, the later one in track order would decide the entry.
        for (const auto& clip : track.clips)
            out[clip.id] = classify_clip(clip, index).origin;
    }
    return out;
}

// The totals, the model list and the clip list come from a single pass with one index, so they
// agree with each other. tip_hash and entry_count are copied into the result as given and are not
// compared with entries.
json build_manifest(const tc::Project& project, std::span<const tc::Envelope> entries,
                    std::string_view tip_hash, std::uint64_t entry_count) {
    const auto index = OriginIndex::build(project.takes, entries);
    Composition comp;
    // A set lists each model once and in sorted order, however many clips used it.
    std::set<std::string> models;
    json clips = json::array();
    std::uint64_t duration_ticks = 0;
    for (const auto& track : project.tracks) {
        for (const auto& clip : track.clips) {
            auto cls = classify_clip(clip, index);
            comp.add(cls.origin, clip.length_ticks);
            // The project's length is where its last clip ends, gaps included. Clips at 0 and 480,
            // each 960 ticks long, give 1440 here, while Composition sums their lengths to 1920.
            duration_ticks = std::max(duration_ticks, add_sat(clip.start_ticks, clip.length_ticks));
            // Must come before the clip object is built, because cls.lineage is moved into that
            // object and would no longer hold the model name.
            if (cls.origin == OriginClass::Generated) {
                if (const json* engine = provenance_member(cls.lineage, "engine")) {
                    if (const auto* model = str_member(*engine, "model")) models.insert(*model);
                }
            }
            json c = {
                {"clipId", clip.id},
                {"trackId", track.id},
                {"trackName", track.name},
                {"startTicks", clip.start_ticks},
                {"lengthTicks", clip.length_ticks},
                {"durationSeconds", seconds_at(project, clip.length_ticks)},
                {"origin", origin_wire_name(cls.origin)},
                {"digitalSourceType", iptc_term_for(cls.origin)},
                {"lineage", std::move(cls.lineage)},
            };
            // A clip with no source has no assetHash key at all, rather than an empty one.
            if (!clip.source_id.empty()) c["assetHash"] = clip.source_id;
            clips.push_back(std::move(c));
        }
    }

    // aiGenerated rests on the tick total and not on the rounded fraction, so even a share that
    // rounds to zero sets it.
    json disclosure = {
        {"standard", "EU AI Act Article 50(2)"},
        {"vocabulary", "IPTC DigitalSourceType"},
        {"aiGenerated", comp.generated_ticks > 0},
        {"generatedFraction", comp.generated_fraction()},
        {"models", models},
    };
    if (comp.generated_ticks == 0) {
        disclosure["digitalSourceType"] = iptc_term("digitalCapture");
        disclosure["statement"] =
            "This audio contains no AI-generated material recorded in the session provenance.";
    } else {
        // Authored ticks do not count as mixing: generated material with piano roll notes keeps
        // the purely generated term, while any imported or recorded length switches it to the
        // composite one.
        const bool mixed = comp.imported_ticks > 0 || comp.recorded_ticks > 0;
        disclosure["digitalSourceType"] =
            iptc_term(mixed ? "compositeWithTrainedAlgorithmicMedia" : "trainedAlgorithmicMedia");
        // generated_ticks is above zero in this branch, so total_ticks is too and the division is
        // defined. One part in eight gives 12.5 and prints as 13, since llround takes halves away
        // from zero.
        const auto percent = std::llround(ratio(comp.generated_ticks, comp.total_ticks) * 100.0);
        disclosure["statement"] = fmt::format(
            "This audio contains AI-generated material. Approximately {}% of its content duration "
            "was generated by an AI music model; the remainder is imported, recorded, or authored "
            "in the app. Per-clip generation details are listed under \"clips\".",
            percent);
    }

    std::string_view generated_at;
    // Taking the latest entry's time instead of the clock gives the same manifest for the same
    // session. The comparison is by text, so it finds the latest only if the timestamps share one
    // sortable format. With no entries the field is an empty string.
    for (const auto& e : entries) {
        if (std::string_view(e.ts) > generated_at) generated_at = e.ts;
    }

    return json{
        {"manifestVersion", 1},
        {"kind", "velkor.provenance-manifest"},
        {"generatedAt", generated_at},
        {"generator",
         {{"app", "Velkor's Music Studio"}, {"component", "velkor-studio-daw/export"}}},
        {"project",
         {{"projectId", project.project_id},
          {"name", project.name},
          {"sampleRateHz", project.sample_rate},
          {"tempoBpm", project.bpm_wire.as_f64()},
          {"key", project.key},
          {"durationTicks", duration_ticks},
          {"durationSeconds", seconds_at(project, duration_ticks)}}},
        {"hashChain",
         {{"algorithm", "blake3"},
          {"genesisHash", tc::kGenesisHash},
          {"tipHash", tip_hash},
          {"entryCount", entry_count}}},
        {"composition", comp.to_json()},
        {"aiDisclosure", std::move(disclosure)},
        {"clips", std::move(clips)},
    };
}

json provenance_brief_json(const Composition& c) {
    return json{
        {"summary", c.summary_line()},
        {"clipCount", c.clip_count},
        {"generatedClips", c.generated_clips},
        {"importedClips", c.imported_clips},
        {"recordedClips", c.recorded_clips},
        {"authoredClips", c.authored_clips},
        {"generatedFraction", c.generated_fraction()},
    };
}

std::filesystem::path manifest_path_for(const std::filesystem::path& output_path) {
    // Only the last extension is dropped, so song.final.wav leads to song.final.manifest.json.
    // Outputs in one folder that differ only in extension, such as mix.wav and mix.flac, map to
    // the same manifest path.
    std::string stem = output_path.stem().native();
    // A name that is empty or not valid UTF-8 is replaced by a fixed one; the manifest still goes
    // into the output's folder.
    if (stem.empty() || !valid_utf8(stem)) stem = "export";
    return output_path.parent_path() / fmt::format("{}.manifest.json", stem);
}

std::expected<void, std::string> write_manifest_file(const std::filesystem::path& path,
                                                     const json& manifest) {
    const std::string text = pretty_text(manifest);
    // A bare file name has no folder to create. For the others, a folder that already exists is
    // not an error, so ec is set only when creation really failed.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return std::unexpected(
                fmt::format("mkdir {}: {}", path.parent_path().string(), ec.message()));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // The span borrows text, which has to stay alive until the call returns.
    if (auto r = media::replace_file(path, std::span(bytes, text.size())); !r) {
        return std::unexpected(r.error().message());
    }
    return {};
}

json manifest_value(const StudioHost& host) {
    const auto& s = host.session;
    return build_manifest(s.project(), s.entries(), s.tip(), s.seq());
}

json provenance_brief(const StudioHost& host) {
    return provenance_brief_json(composition(host.session.project(), host.session.entries()));
}

// Three results are kept apart: an error, an empty optional when no manifest was asked for, and
// the path of the one written.
std::expected<std::optional<std::string>, StudioError> maybe_write_manifest(
    const StudioHost& host, const json& params, const std::filesystem::path& output_path) {
    const json* flag = provenance_member(params, "includeManifest");
    // Only the JSON boolean true asks for a manifest. A missing flag, false, 1 or the text "true"
    // all mean none, without an error.
    if (flag == nullptr || !flag->is_boolean() || !flag->get<bool>()) return std::nullopt;
    const auto path = manifest_path_for(output_path);
    if (auto written = write_manifest_file(path, manifest_value(host)); !written) {
        return std::unexpected(StudioError::io(written.error()));
    }
    return path.string();
}

}  // namespace velkor::agent_surface
