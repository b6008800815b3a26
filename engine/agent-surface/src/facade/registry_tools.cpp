// The thirty hand-written tools: what an agent is told about each one (name,
// description, kind, tier) and the schema of its arguments.
#include <cstdint>
#include <string>
#include <utility>

#include "registry_internal.hpp"

namespace velkor::agent_surface::registry {
namespace {

using json = nlohmann::json;

// Takes its texts and schema by value and moves them into place, so temporaries from the callers
// are not copied. It does not touch confirmRequired or catalogCommand: a tool that needs
// confirmation must set the flag on the result, and the missing catalogue command is what marks a
// tool as hand-written in the manifest.
ToolDef make(std::string name, ToolKind kind, ToolTier tier, std::string description, json schema) {
    ToolDef def;
    def.name = std::move(name);
    def.description = std::move(description);
    def.kind = kind;
    def.tier = tier;
    def.inputSchema = std::move(schema);
    return def;
}

// Fixes kind and tier together, so a tool added through this helper cannot be listed as a read and
// still ask for a higher tier.
ToolDef read_tool(std::string name, std::string description, json schema) {
    return make(std::move(name), ToolKind::Read, ToolTier::Read, std::move(description),
                std::move(schema));
}
// Gives the Perform tier to the whole generation group, including gen_status and gen_capabilities,
// which only ask for information. A tool that needs another tier has to go through make directly.
ToolDef gen_tool(std::string name, std::string description, json schema) {
    return make(std::move(name), ToolKind::Gen, ToolTier::Perform, std::move(description),
                std::move(schema));
}
// The tier is a parameter here because the group is mixed: studio_audition is listed as Read, and
// the other eight revise tools as Perform.
ToolDef revise_tool(std::string name, ToolTier tier, std::string description, json schema) {
    return make(std::move(name), ToolKind::Revise, tier, std::move(description), std::move(schema));
}
// Session tools share the Perform tier even where nothing is journaled, as with the metronome,
// because they still change or sound something.
ToolDef session_tool(std::string name, std::string description, json schema) {
    return make(std::move(name), ToolKind::Session, ToolTier::Perform, std::move(description),
                std::move(schema));
}

// Property schemas.
json typed(const char* type, const char* description) {
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, so
    // this yields {"type": ..., "description": ...}. The schema helpers below rely on the same
    // rule.
    return {{"type", type}, {"description", description}};
}
// Sets no lower length, so an empty string passes the schema. Use nonempty_str where "" must be
// refused.
json str(const char* description) {
    return typed("string", description);
}
// Refuses "", so a caller that has no value for an optional id must leave the key out instead of
// sending it empty.
json nonempty_str(const char* description) {
    return {{"type", "string"}, {"minLength", 1}, {"description", description}};
}
// The values must arrive as a JSON array. A braced list of plain strings does so, since its
// elements are not pairs: {"htdemucs", "provided"} becomes ["htdemucs", "provided"]. Matching is
// exact, case included, so "Draft" is not "draft".
json str_enum(json values, const char* description) {
    return {{"type", "string"}, {"enum", std::move(values)}, {"description", description}};
}
json integer(const char* description) {
    return typed("integer", description);
}
// The bound is inclusive: int_min(1, ...) accepts 1 and refuses 0.
json int_min(std::int64_t min, const char* description) {
    return {{"type", "integer"}, {"minimum", min}, {"description", description}};
}
// Both ends are inclusive: with 1 and 500, the values 1 and 500 pass while 0 and 501 are refused.
// A description that states the limits in words has to be changed together with these numbers.
json int_range(std::int64_t min, std::int64_t max, const char* description) {
    return {{"type", "integer"}, {"minimum", min}, {"maximum", max}, {"description", description}};
}
json num_min(std::int64_t min, const char* description) {
    return {{"type", "number"}, {"minimum", min}, {"description", description}};
}
// The bound itself is excluded, so 0 is refused and 0.25 passes. It serves tempo and duration,
// where zero would leave nothing to work with.
json num_positive(const char* description) {
    return {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", description}};
}
// The items schema applies to each element. No minItems is written, so an empty list also passes.
json array_of(json items, const char* description) {
    return {{"type", "array"}, {"items", std::move(items)}, {"description", description}};
}
// The length rule is on the elements, not on the list: [""] is refused and [] passes.
json nonempty_strings(const char* description) {
    return array_of({{"type", "string"}, {"minLength", 1}}, description);
}

// Accepts only the empty object, because nothing is listed in properties and extra keys are not
// allowed.
json no_args() {
    return obj_schema(json::object(), {});
}

// The order of the push_back calls is the order agents see. In the texts, neighbouring string
// literals are joined with nothing between them, so each break needs its own space at the end of
// one piece or the start of the next; without it two words run together in what the agent reads.
void read_tools(std::vector<ToolDef>& out) {
    // The empty required list makes a bare call valid, and that is how the whole project is asked
    // for. A sinceSeq of 0 is a legal cursor and not the same as leaving the argument out.
    out.push_back(read_tool(
        "studio_snapshot",
        "Full current project state, or a change delta when sinceSeq is given (diff-cursor).",
        obj_schema({{"sinceSeq",
                     int_min(0,
                             "Diff cursor: pass the `seq` from a previous answer to get only what "
                             "changed since then. The reply is either { unchanged: true }, a { "
                             "scopes: [...] } delta, or { resync: true } when too much has changed "
                             "to describe incrementally. Omit for the whole project.")}},
                   {})));
    // The cursor is exclusive, so paging neither repeats nor skips an entry: after a page that
    // ends with entry X, passing the id of X starts the next page at the entry behind it. The
    // default of 100 stands only in the text, as no schema helper writes a default keyword; a
    // change of default must be made in the words too.
    out.push_back(read_tool(
        "studio_journal", "A page of hash-chained journal (provenance) entries after afterId.",
        obj_schema({{"afterId", str("Page cursor: the `id` of the last entry you already have. "
                                    "Entries AFTER it are returned, exclusive. Omit to start at "
                                    "the beginning of the journal.")},
                    {"limit", int_range(1, 500, "Entries per page, default 100, capped at 500.")}},
                   {})));
    out.push_back(read_tool("studio_engine_stats",
                            "Render engine health: underruns and callback p95 (offline surface "
                            "reports a clean baseline until live playback lands at I1).",
                            no_args()));
    // The dotted names in these texts are catalogue commands. An agent calls them by the name
    // tool_name_for gives, so record.inputListen is the tool studio_record_input_listen.
    out.push_back(read_tool(
        "studio_meters",
        "Current levels: per-track, per-bus/group node, master (with true peak, LUFS, limiter "
        "gain reduction and stereo correlation), and — when an input is open — per-channel input "
        "peak/RMS with a latched clip flag. Use the input channels to tell which mic is on which "
        "input before a take. Says live:false and reports an honest -120 dB silence floor when no "
        "live audio session is running; the input meter is present whenever record.inputListen or "
        "record.start has opened the input, live session or not.",
        no_args()));
    // The key lists are not repeated in the schemas of the tools that take them, so this answer is
    // where an agent learns which parameter keys and effect kinds are accepted. It takes no
    // filter: the vocabularies come as one answer.
    out.push_back(read_tool(
        "studio_capabilities",
        "The closed vocabularies you have to choose from: instrument kinds and their parameter "
        "keys, the named instrument PRESETS a person clicks (id, name, plain-language blurb, and "
        "the exact device.param.set values each one is), effect kinds and their parameter keys, "
        "the node-ref and ParamRef grammars for addressing fx hosts and automation lanes, export "
        "formats and loudness targets, and the stem separators. Call this before naming a "
        "parameter key, an effect kind, or a sound: device.param.set and fx.param.set REFUSE a key "
        "outside these lists.",
        no_args()));
    // The catalogue command export.manifest is on the confirm list, so its tool sits in the Manage
    // tier and asks for confirm. This one is a Read tool without arguments, which lets an agent
    // look at the same content without that step.
    out.push_back(read_tool(
        "studio_manifest",
        "The full provenance / AI-disclosure manifest for the CURRENT project state, without "
        "writing a file: the generated/imported/recorded/authored split by clip count and by "
        "duration, per-clip lineage and IPTC DigitalSourceType, the models used, and the blake3 "
        "hash-chain head. Identical content to what export.manifest would write. Use "
        "export.manifest when you need the artifact on disk; use this to read it.",
        no_args()));
    // Bin width doubles with each zoom step: zoom 0 gives 256 samples a bin, zoom 3 gives 256 << 3
    // = 2048, and zoom 16 gives 16777216. A full request of 2048 bins at zoom 0 therefore spans
    // 524288 samples; for a longer clip the caller raises startBin by the number of bins received
    // until it reaches totalBins.
    out.push_back(read_tool(
        "studio_waveform",
        "Capped peak-tile array for a clip's window at a zoom bucket. Never returns raw audio.",
        obj_schema(
            {{"clipId", nonempty_str("The clip whose audio to summarise. A note-backed (MIDI) clip "
                                     "and a clip whose asset is offline both answer with an empty "
                                     "peak array rather than an error.")},
             {"maxBins", int_range(1, 2048,
                                   "How many bins to return, capped at 2048. The answer carries "
                                   "totalBins so you can tell whether you have the whole clip.")},
             {"startBin", int_min(0, "First bin to return, for paging a long clip. Default 0.")},
             {"zoom", int_range(0, 16,
                                "Zoom bucket. Each bin covers 256 << zoom samples, so 0 is the "
                                "finest detail and 16 the coarsest overview. The answer restates "
                                "the resolved samplesPerBin.")}},
            {"clipId"})));
    // With no required argument, a bare call asks for the takes unfiltered, purged ones included.
    // Going by the texts, auditionableOnly drops offline takes by itself, so setting includePurged
    // beside it does not bring them back. The kind values form a closed list: a new kind of take
    // cannot be filtered on until it is named here.
    out.push_back(read_tool(
        "studio_takes",
        "Generative takes for the Takes browser, each with its kind + joined lineage "
        "(prompt/seed/model/engine/region). Filters: clipId, requestId, kind, auditionableOnly "
        "(drops landing provenance + finalize + offline), includePurged. A landed song's gen.song "
        "take is kind 'landing' (provenance, not an alternative).",
        obj_schema(
            {{"auditionableOnly",
              typed("boolean",
                    "Only live candidate ALTERNATIVES (drops landing provenance, "
                    "finalize intermediates, and offline takes).")},
             {"clipId", nonempty_str("Only takes promoted into this clip.")},
             {"includePurged",
              typed("boolean", "Include offline (purged / missing-asset) takes. Default true.")},
             {"kind", str_enum({"revise", "extend", "layer", "retake", "landing", "finalize",
                                "cover", "autocomplete", "other"},
                               "Only takes of this kind.")},
             {"requestId", nonempty_str("Only takes from this gen request.")}},
            {})));
    // Unlike the takes filter, clipId is required here, because the chain is traced for one clip
    // and there is no project-wide form of the call.
    out.push_back(read_tool(
        "studio_lineage",
        "Per-clip provenance chain: the journal entries that produced this clip's current audio.",
        obj_schema({{"clipId", nonempty_str("The clip to trace. Refuses with code `unknown_clip` "
                                            "if it does not exist.")}},
                   {"clipId"})));
}

// Holds the single tool in this file that asks for confirmation. It is the only hand-written one
// in the Manage tier, the same pairing that tool_defs gives to catalogue commands on the confirm
// list.
void maintenance_tools(std::vector<ToolDef>& out) {
    // Kept in a local instead of being pushed at once, because make has no parameter for the
    // confirmation flag. Both filters are optional, so a call with confirm alone addresses every
    // purgeable candidate, not none.
    ToolDef purge = make(
        "studio_purge_takes", ToolKind::Maintenance, ToolTier::Manage,
        "Reclaim disk by deleting the audio of purgeable CANDIDATE takes (never a placed clip, a "
        "promoted take's un-splice, or a landing anchor). The take records stay queryable as "
        "lineage and read back offline. Requires confirm: true.",
        obj_schema(
            {{"confirm", typed("boolean", "Must be true (destructive: deletes take audio).")},
             {"requestId", nonempty_str("Purge only this request's candidate takes.")},
             {"takeId", nonempty_str("Purge only this take (default: all purgeable candidates).")}},
            {"confirm"}));
    // The confirm list is consulted for catalogue commands only, so a hand-written tool has to
    // raise the flag itself. Without this line the manifest would not show the tool as one that
    // needs confirmation, although its schema requires the argument.
    purge.confirmRequired = true;
    out.push_back(std::move(purge));
}

// The four gen_ tools keep their own prefix. Names made from the catalogue start with "studio_",
// so these cannot collide with one of them; the other hand-written names share that prefix and
// must be chosen with the catalogue in mind.
void gen_and_landing_tools(std::vector<ToolDef>& out) {
    // Shared by the status and cancel tools so that both describe the id alike. The pointer refers
    // to a string literal, which lives as long as the program, and the helper copies the text into
    // the schema.
    const char* job_id =
        "The job id gen_submit returned. Non-empty; minted by the Gen Protocol "
        "service, not by this engine.";
    // The op list is closed, and each value is also explained in the text beside it, so adding an
    // operation means editing both. The request body is checked only for being an object, which
    // lets its fields change without touching this schema; a mistake inside it passes here.
    out.push_back(gen_tool(
        "gen_submit",
        "Submit a generation job to the Gen Protocol service (L4). Returns a jobId; poll "
        "gen_status.",
        obj_schema(
            {{"op", str_enum({"generate", "revise", "extend", "layer", "retake", "separate",
                              "analyze", "autocomplete", "cover"},
                             "Which Gen Protocol operation to run: 'generate' (a new song from a "
                             "caption), 'revise' (repaint a region), 'extend' (continue past the "
                             "end), 'layer' (a new stem that fits context), 'retake' (same prompt, "
                             "fresh seed), 'separate' (split into stems), 'analyze' "
                             "(tempo/key/sections), 'autocomplete' (fill instruments in) or "
                             "'cover' (style transfer).")},
             {"request", typed("object",
                               "The Gen Protocol request body for this op, forwarded verbatim. "
                               "Its shape is the op's own (gen-protocol.v1.yaml); this proxy "
                               "validates nothing beyond it being an object.")}},
            {"op", "request"})));
    // The jobId must be one that gen_submit handed out. The schema can only check that it is not
    // empty, so an unknown id still passes validation.
    out.push_back(gen_tool("gen_status", "Poll a gen job's progress/terminal state by jobId.",
                           obj_schema({{"jobId", nonempty_str(job_id)}}, {"jobId"})));
    out.push_back(gen_tool("gen_cancel", "Cancel an in-flight gen job by jobId.",
                           obj_schema({{"jobId", nonempty_str(job_id)}}, {"jobId"})));
    // Takes no job id because it describes the endpoints, not a job, and can therefore be called
    // before anything is submitted.
    out.push_back(
        gen_tool("gen_capabilities",
                 "Per-endpoint supported gen ops, models, and concurrent slots (ServerPool merge).",
                 no_args()));

    // Written out by hand because it is a nested object with its own required list. If stems is
    // given, all four paths must be there: a set with vocals, drums and bass but no other is
    // refused, and so is a fifth name. Built ahead of the tool to keep the call below readable,
    // then moved into it, so it must not be used again afterwards.
    json stems = {
        {"type", "object"},
        {"description", "Pre-separated stem paths (separator=provided)."},
        {"properties",
         {{"bass", str("Path to the bass stem file. Required when separator is 'provided'.")},
          {"drums", str("Path to the drums stem file. Required when separator is 'provided'.")},
          {"other", str("Path to the 'other' stem file (everything not vocals/drums/bass). "
                        "Required when separator is 'provided'.")},
          {"vocals", str("Path to the vocals stem file. Required when separator is 'provided'.")}}},
        {"required", {"vocals", "drums", "bass", "other"}},
        {"additionalProperties", false}};
    // Only the mix path is required; the rest refines the import or is recorded as lineage. The
    // link between separator and stems is not expressed in the schema: separator "provided"
    // without stems is valid there, and only the descriptions say that the paths are then needed.
    // sectionTimes pairs with sectionTags by position, and the schema does not compare their
    // lengths.
    out.push_back(make(
        "studio_open_in_studio", ToolKind::Landing, ToolTier::Perform,
        "Open a finished song in the Studio: beat-tracked tempo + downbeats, stem separation, "
        "bar-aligned stem tracks with lineage, section map. Builds a new .vstudio and makes it "
        "the active project.",
        obj_schema(
            {{"declaredBpm", num_positive("Tag/declared BPM, used only as a tie-break hint (never "
                                          "the grid; measured BPM wins).")},
             {"genDevice",
              str_enum({"mlx", "mps", "cuda", "cpu", "remote"}, "Generation device (lineage).")},
             {"genModel", str("Generation model, e.g. acestep-v15-turbo (lineage).")},
             {"key", str("Declared key, e.g. 'A minor'. Falls back to the measured key.")},
             {"outputDir",
              str("Directory to create the .vstudio in (default: the engine data dir).")},
             {"projectName", str("Project display name (default: the mix file stem).")},
             {"prompt", str("The generation prompt (recorded on every clip's lineage).")},
             {"pythonSrc",
              str("Directory holding velkor_backend (separator=htdemucs). Optional: discovered "
                  "from the app bundle, VELKORS_PYTHON_SRC, or a dev checkout when omitted. "
                  "Naming a path with no velkor_backend in it is an error, not a fall-back.")},
             {"sectionTags", array_of({{"type", "string"}},
                                      "Ordered section names from the lyrics "
                                      "([verse]/[chorus]/...).")},
             {"sectionTimes", array_of({{"type", "number"}},
                                       "Optional per-tag start times (seconds); each snaps to "
                                       "the nearest downbeat.")},
             {"seed", integer("Generation seed (lineage).")},
             {"separator",
              str_enum({"htdemucs", "provided"},
                       "Stem source; default htdemucs. htdemucs is the shipped separator (demucs "
                       "4-stem, via the bundled Python runtime); provided uses four stem files "
                       "you separated yourself. Both must produce stems that are usable ALONE. "
                       "The interleave test fixture is deliberately NOT offered here: its stems "
                       "sum back to the mix but each one is 75% silence and screeches when "
                       "soloed.")},
             {"separatorModel",
              str("Model name to record when separator=provided (default htdemucs).")},
             {"source",
              str_enum({"generated", "library", "imported"}, "Where the song came from.")},
             {"sourceAudioRef", nonempty_str("Path to the finished-song mix WAV.")},
             {"stems", std::move(stems)}},
            {"sourceAudioRef"})));
}

// The tools come in working order: a generating call yields candidate takes, and a separate commit
// call places the chosen one. Revise pairs with commit, extend with commit_extend and layer with
// commit_layer, and the take ids from the first call are the input of the second.
void revise_tools(std::vector<ToolDef>& out) {
    // Shared by revise, finalize, extend and layer.
    const json engine =
        str_enum({"mock", "live", "gen-node"},
                 "mock (deterministic fixture, default) or live (needs a Gen Node).");
    // Used by the revise and audition tools. A property schema cannot compare two arguments, so
    // the rule is given in words: start 960 with end 960 passes the schema but breaks it. The
    // minimum of 1 used with this text is the smallest end that can follow a start of 0.
    const char* region_end =
        "Region end in project ticks, exclusive. Must be greater than "
        "regionStartTicks.";
    // Shared by extend and its commit so that both state the same floor and default. The floor is
    // also the 5 passed to num_min at both places; changing one without the other would make the
    // text and the check disagree.
    const char* seam_crossfade =
        "Optional seam crossfade length in milliseconds, 5 ms declick "
        "floor. Default 20 ms.";

    // The scope property is written by hand with a description and no type, because it takes
    // either a string or an array of strings; the schema thus accepts other values as well. Its
    // doubled braces matter: with one pair fewer, the value would be an array of two strings
    // instead of an object. clipId and clipIds are both optional, since which one applies depends
    // on scope. The engine schema is copied here, not moved, as three later tools use it again.
    out.push_back(revise_tool(
        "studio_revise", ToolTier::Perform,
        "Revise a bar region: generate N draft variants for each scoped stem, splice each into "
        "the original clip audio with an equal-power crossfade inside the region (raw repaint "
        "never appears outside it, per P0-A), and land them as candidate takes. Returns the "
        "per-variant promotions to commit with studio_commit. Non-blocking.",
        obj_schema(
            {{"clipId", nonempty_str("The clip to revise (all-stems, or a single-stem scope).")},
             {"clipIds", nonempty_strings("One stem clip per scoped stem, in scope order "
                                          "(stem-scope revise).")},
             {"crossfadeMs",
              num_min(5, "Splice crossfade length, default 20 ms, 5 ms declick floor.")},
             {"engine", engine},
             {"instruction",
              str("What should change, e.g. 'strip the drums to half-time, darker pads'.")},
             {"keepLyrics", typed("boolean",
                                  "Resend the lyrics when vocals are in scope (the "
                                  "only honest toggle).")},
             {"regionEndTicks", int_min(1, region_end)},
             {"regionStartTicks",
              int_min(0,
                      "Region start in project ticks, on the bar-snapped beat-tracked grid. "
                      "Read ppq and phaseAnchorTicks from studio_snapshot to convert bars to "
                      "ticks — the grid origin is not always 0.")},
             {"rung", str_enum({"draft", "standard", "full"},
                               "Audition rung; default draft (turbo-8). Commit finalizes at "
                               "full.")},
             {"scope",
              {{"description",
                "'all-stems' (a single full-mix clip), a stem name, or an "
                "array of stem names (multi-select). Unscoped stems are "
                "null-preserved."}}},
             {"seed", int_min(0, "Base seed (advanced).")},
             {"variants", int_range(1, 5,
                                    "Default 3 (seed variance dominates; takes are "
                                    "cheap).")}},
            {"regionStartTicks", "regionEndTicks", "scope"})));

    // The audition pair; its start text differs from the revise one.
    const json audition_start =
        int_min(0,
                "Region start in project ticks, on the bar-snapped beat-tracked grid (read ppq and "
                "tempoMap from studio_snapshot to convert bars to ticks; the grid origin is "
                "phaseAnchorTicks, which is not always 0).");
    // Reuses the end text of the revise tool with the same minimum, so a region accepted there can
    // be passed on to the audition unchanged.
    const json audition_end = int_min(1, region_end);
    // Takes only the region, no clip or take, because choosing what is heard is left to the app.
    // That is also why it carries the Read tier within a group that otherwise performs changes.
    out.push_back(revise_tool(
        "studio_audition", ToolTier::Read,
        "The audition loop for a revise region: the region with 2 bars of pre-roll. Switching "
        "which take is audible (keys 1-9, A for original, per-stem mixing) is a live-transport "
        "concern the app drives.",
        obj_schema({{"regionEndTicks", audition_end}, {"regionStartTicks", audition_start}},
                   {"regionStartTicks", "regionEndTicks"})));

    // Unlike the schemas from obj_schema, this one allows extra keys. An agent can hand back the
    // entries it got from studio_revise as they are, even if they carry more than these two
    // fields; with false here, such an entry would be refused and would have to be trimmed first.
    json promotion = {
        {"type", "object"},
        {"properties",
         {{"clipId", nonempty_str("The clip that take is spliced into — one entry per scoped "
                                  "stem clip.")},
          {"takeId", nonempty_str("The candidate take to promote, as studio_revise reported it "
                                  "in variantTakes.")}}},
        {"required", {"takeId", "clipId"}},
        {"additionalProperties", true}};
    // A variant that covers several stems has one promotion per stem clip, and they belong in a
    // single call: four scoped stems mean four entries and one undo step. Sent as four calls, the
    // same work would take four undos to reverse. The promotion schema is moved in here and is
    // spent afterwards.
    out.push_back(revise_tool(
        "studio_commit", ToolTier::Perform,
        "Commit a chosen variant: promote its take(s) into their clip(s) as ONE undo "
        "transaction, the crossfade already baked into each spliced asset. Pass the variant's "
        "promotions from studio_revise.",
        obj_schema({{"promotions", array_of(std::move(promotion),
                                            "The chosen variant's promotions (from studio_revise "
                                            "variantTakes).")},
                    {"reason", str("Undo label, e.g. 'revise bars 33-48'.")}},
                   {"promotions"})));

    // Takes no region, clip or crossfade arguments, since those are read back from the journal for
    // each draft take. The rung list matches the one in studio_revise, but the stated default
    // differs: draft there, full here.
    out.push_back(revise_tool(
        "studio_finalize", ToolTier::Perform,
        "The draft/commit two-phase: re-render committed draft take(s) at the commit rung "
        "(base-50) and swap each clip's asset draft->full as ONE undo transaction. Reconstructs "
        "region + crossfade from journaled provenance, so it needs only the draft take ids. "
        "Sample-aligned and undoable.",
        obj_schema(
            {{"draftTakeIds", nonempty_strings("The committed draft takes to finalize.")},
             {"engine", engine},
             {"rung", str_enum({"draft", "standard", "full"}, "Target rung, default full.")}},
            {"draftTakeIds"})));

    // Has no required argument, and a call without takeIds is valid. The ids are only echoed, so
    // this is not a way to free disk space; studio_purge_takes does that.
    out.push_back(revise_tool(
        "studio_discard", ToolTier::Perform,
        "Discard an audition without committing: the takes stay as candidates in the Takes "
        "history (purging them is the Takes browser's job).",
        obj_schema({{"takeIds",
                     nonempty_strings("Optional take ids from the audition being abandoned; they "
                                      "are echoed back as kept. Omitted discards nothing and "
                                      "simply reports an empty set — the takes survive either "
                                      "way, because nothing was committed.")}},
                   {})));

    // Names no region, because the new audio starts where the clip ends. The length is given in
    // seconds and may have a fraction, while the revise and layer regions are in whole ticks. Up
    // to 8 variants are allowed here against 5 for a revise, and the stated default is 1, not 3.
    out.push_back(revise_tool(
        "studio_extend", ToolTier::Perform,
        "Extend a clip past its end (01-DESIGN 3.3): generate variant tails as candidate takes. "
        "Commit the chosen tail with studio_commit_extend (crossfaded at the seam, new section).",
        obj_schema(
            {{"addedDurationSeconds", num_positive("Seconds of audio to add.")},
             {"clipId", nonempty_str("The clip to extend past its end; the new audio is "
                                     "butt-joined at its tail.")},
             {"crossfadeMs", num_min(5, seam_crossfade)},
             {"engine", engine},
             {"instruction", str("Optional, e.g. '16-bar outro, decays to vinyl noise'.")},
             {"seed", int_min(0,
                              "Optional base seed; each variant derives its own from it. "
                              "Omitted uses a fixed built-in base, so a repeat call "
                              "reproduces the same tails.")},
             {"variants",
              int_range(1, 8, "How many alternative tails to generate, 1 to 8. Default 1.")}},
            {"clipId", "addedDurationSeconds"})));

    // Needs both ids: the take is the tail to place, and the clip tells where the seam is. The
    // crossfade is given again here, as the tail is joined at this point; the schema does not tie
    // it to the value used when the tail was generated.
    out.push_back(revise_tool(
        "studio_commit_extend", ToolTier::Perform,
        "Place a chosen extend tail as a new clip butt-joined at the seam, crossfade the seam, "
        "and add a section, as ONE undo transaction.",
        obj_schema(
            {{"clipId", nonempty_str("The clip being extended (the seam anchor).")},
             {"crossfadeMs", num_min(5, seam_crossfade)},
             {"sectionName", str("Optional label for the arrangement section the tail becomes. "
                                 "Default 'Extension'.")},
             {"takeId", nonempty_str("The chosen tail take from studio_extend.")}},
            {"takeId", "clipId"})));

    // The instruction is required and must not be empty, whereas revise and extend accept a call
    // without one: a new instrument cannot be derived from the region alone. The region bounds
    // have their own wording, since here they mark the context to fit and not audio to be
    // replaced, but the limits are the same 0 for the start and 1 for the end.
    out.push_back(revise_tool(
        "studio_layer", ToolTier::Perform,
        "Add a Layer (01-DESIGN 3.3b, lego): generate a new instrument that fits a context "
        "region, as candidate takes. Commit with studio_commit_layer to land it on a NEW track.",
        obj_schema(
            {{"contextClipId", nonempty_str("Optional context clip the layer should fit.")},
             {"engine", engine},
             {"instruction", nonempty_str("The instrument, e.g. 'warm analog bass', 'sax lead "
                                          "answering the vocal'.")},
             {"regionEndTicks", int_min(1,
                                        "End of the context region in project ticks, "
                                        "exclusive. Must be greater than regionStartTicks.")},
             {"regionStartTicks",
              int_min(0,
                      "Start of the context region the layer has to fit, in project ticks. "
                      "Read ppq and phaseAnchorTicks from studio_snapshot to convert bars to "
                      "ticks.")},
             {"seed", int_min(0,
                              "Optional base seed; each variant derives its own from it. "
                              "Omitted uses a fixed built-in base, so a repeat call "
                              "reproduces the same layers.")},
             {"stem", str_enum({"vocals", "drums", "bass", "other"},
                               "The stem lane the layer reads as (default other).")},
             {"targetTrackId",
              nonempty_str("Optional id for the NEW track the layer lands on; it is created by "
                           "this call. Omitted mints one ('trk_layer_<ulid>').")},
             {"variants",
              int_range(1, 8, "How many alternative layers to generate, 1 to 8. Default 1.")}},
            {"instruction", "regionStartTicks", "regionEndTicks"})));

    // The colour needs a pattern, which no helper writes, so it is spelled out. The anchors make
    // it cover the whole string: "#1A2b3C" passes, while "#FFF" and "1A2b3C" are refused. The
    // region start is required again because the take id is the only other thing that ties this
    // call to studio_layer; no end is asked for.
    out.push_back(revise_tool(
        "studio_commit_layer", ToolTier::Perform,
        "Create a new track and place a chosen layer take on it at the region, as ONE undo "
        "transaction.",
        obj_schema(
            {{"color",
              {{"type", "string"},
               {"pattern", "^#[0-9A-Fa-f]{6}$"},
               {"description",
                "Optional track colour as '#RRGGBB' hex. Omitted uses "
                "the stem's standard colour."}}},
             {"regionStartTicks",
              int_min(0,
                      "Where the layer clip is placed, in project ticks — normally the same "
                      "region start studio_layer was given.")},
             {"takeId", nonempty_str("The chosen layer take from studio_layer.")},
             {"targetTrackId", nonempty_str("Optional id of the track studio_layer already "
                                            "created. Omitted mints a new one.")},
             {"trackName", str("Optional display name for the new track. Default 'Layer'.")}},
            {"takeId", "regionStartTicks"})));
}

// These tools act on the running session: the undo history, the monitor click, a sounded note and
// the buffer of what was just played. Several leave no journal entry, and their descriptions say
// so, as an agent could otherwise expect studio_undo to take them back.
void session_tools(std::vector<ToolDef>& out) {
    // Takes no step count, so each call goes back by one undo unit. A unit can hold several edits,
    // such as a commit of four promotions.
    out.push_back(session_tool(
        "studio_undo",
        "Undo the most recent undo unit (journaled forward; history never rewrites).", no_args()));
    out.push_back(session_tool("studio_redo", "Redo the most recently undone unit.", no_args()));
    // The three settings are independent and optional, so a call can change the level without
    // touching the switch. The level is written by hand because it needs a fractional number with
    // both bounds: int_range would refuse -3.5, and num_min has no upper limit. The range of -40
    // to 6 includes both ends.
    out.push_back(session_tool(
        "studio_metronome_set",
        "Set the metronome's monitor state: turn the click on or off, set how loud it is, and "
        "start an audible count-in. The click is a synthesised transient on every beat, accented "
        "on the downbeat, locked to the project tempo map and phase anchor. It is MONITOR-ONLY: "
        "you hear it while you play, and it can never appear in an exported mix or in a recorded "
        "take. Nothing here is journaled or undoable.",
        obj_schema(
            {{"countInBeats",
              int_range(0, 16,
                        "Sound this many count-in clicks starting NOW, accented on the "
                        "first, whether or not the transport is rolling. 0 cancels a "
                        "count-in in progress.")},
             {"enabled",
              typed("boolean", "Turn the click on or off. Same state as transport.metronome.")},
             {"levelDb",
              {{"type", "number"},
               {"minimum", -40},
               {"maximum", 6},
               {"description",
                "Click level relative to the default, in dB. 0 is "
                "the default level (-12 dBFS peak)."}}}},
            {})));
    // Only the pitch is required. Pitch and velocity both use the MIDI data range of 0 to 127.
    // With gate "on" the note is held until a second call with "off", so an agent that sends "on"
    // has to follow it up; holdMs matters only for the one-shot form.
    out.push_back(session_tool(
        "studio_note_preview",
        "Sound one note on a track's instrument RIGHT NOW, outside the timeline (a piano-roll "
        "key, an on-screen key, a MIDI key). The note itself is not journaled and not undoable: "
        "this is feedback, not an edit. Omit trackId to play the project's instrument, creating "
        "one if the project has none (that creation IS journaled, as one undo step). Opens the "
        "output device only on a host whose GUI opted into audible output; on a headless host or "
        "under test it returns audible:false with a reason and makes no sound.",
        obj_schema(
            {{"gate", str_enum({"oneShot", "on", "off"},
                               "oneShot (default) releases itself after holdMs; on holds until a "
                               "matching off (a held key).")},
             {"holdMs", int_range(1, 5000, "One-shot length, default 350 ms.")},
             {"pitch", int_range(0, 127, "MIDI note number, 0 to 127; 60 is middle C.")},
             {"trackId", nonempty_str("The instrument track to sound. Omit to use the armed "
                                      "instrument track, else the first, else a newly created "
                                      "one.")},
             {"velocity", int_range(0, 127,
                                    "How hard the key is struck, 0 to 127. Optional, "
                                    "default 100.")}},
            {"pitch"})));
    // Takes no selection: the whole buffer is landed in one step, which a single undo reverses.
    // The count named in the text lets an agent check first whether there is anything to keep.
    out.push_back(session_tool(
        "studio_performance_keep",
        "Keep what was just played. Everything played on an instrument is held in a bounded "
        "rolling buffer whether or not anything was armed or recording; this lands that buffer as "
        "real notes in one undoable step. Read snapshot.performance.keepableNotes to see how much "
        "is there. Refuses while a record.start take is open — stop that take instead.",
        no_args()));
    // The counterpart that cannot be reversed: notes dropped here were never in the project, so
    // the undo history has nothing to bring back. An agent that is unsure should keep first and
    // undo later.
    out.push_back(session_tool(
        "studio_performance_discard",
        "Throw away what was just played, WITHOUT putting any of it in the project. The "
        "counterpart of studio_performance_keep: it empties the rolling retro-capture buffer and "
        "nothing else. It cannot touch a clip, a note or a take, journals nothing, and is "
        "therefore not undoable — there is nothing for an undo to restore. Refuses while a "
        "record.start take is open; use record.cancel for that.",
        no_args()));
}

}  // namespace

// Appends to what the caller already has and clears nothing, so catalogue tools stay in front. The
// order of these calls fixes the order in the manifest: 9 read, 1 maintenance, 5 generation and
// landing, 9 revise and 6 session tools make the thirty. A new tool changes that total, which the
// comments here and in the header state, and beyond 32 the room reserved by tool_defs no longer
// suffices without a reallocation.
void append_hand_written_tools(std::vector<ToolDef>& out) {
    read_tools(out);
    maintenance_tools(out);
    gen_and_landing_tools(out);
    revise_tools(out);
    session_tools(out);
}

}  // namespace velkor::agent_surface::registry
