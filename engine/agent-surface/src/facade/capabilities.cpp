// The closed vocabularies an agent has to choose from, gathered into one
// document from the catalogue, fixed key lists, the instrument preset table
// and the separator table. Computed afresh on every call; reads no project.
#include <string_view>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/landing/separators.hpp"
#include "velkor/timeline_core/catalog.hpp"

namespace velkor::agent_surface {

using json = nlohmann::json;

namespace {

// The named starting points of the built-in synth; the interface holds an
// identical copy.
constexpr std::string_view kInstrumentPresets = R"PRESETS({
  "presetsVersion": "1.0",
  "note": "Single source of truth for the named starting points of the built-in synth; the user interface holds an identical copy. Each params entry is one device.param.set (trackId, deviceId, key, value) on the track's instrument. Keys are the instrument parameter keys; a key absent from a preset reads as the synth's default because instrument parameters are sparse. waveform: 0 sine, 1 saw, 2 square, 3 triangle.",
  "honesty": "None of these is a sampled acoustic instrument. This app ships no instrument samples at all — the sounds vault is drum one-shots and stems — so 'Electric Piano' is a synthesized approximation of an electric piano and is named as one. Nothing here is called 'Piano'.",
  "presets": [
    {
      "id": "electricPiano",
      "name": "Electric Piano",
      "blurb": "Bell-like and percussive. Loudest the instant you press the key, then it fades on its own — like a struck key rather than a held note.",
      "params": { "waveform": 3, "cutoff": 3800, "resonance": 0.1, "attack": 0.002, "decay": 0.85, "sustain": 0.12, "release": 0.35, "gain": -4 }
    },
    {
      "id": "softPad",
      "name": "Soft Pad",
      "blurb": "Slow and warm. It swells in over about half a second and hangs on after you let go, so a held chord becomes a bed for everything else.",
      "params": { "waveform": 1, "cutoff": 1200, "resonance": 0.08, "attack": 0.4, "decay": 0.6, "sustain": 0.75, "release": 1.1, "gain": -10 }
    },
    {
      "id": "pluck",
      "name": "Pluck",
      "blurb": "Short and bright, like a plucked string. Gone in a fifth of a second however long you hold the key, so fast parts stay clear instead of turning to mush.",
      "params": { "waveform": 1, "cutoff": 3200, "resonance": 0.22, "attack": 0.001, "decay": 0.2, "sustain": 0, "release": 0.16, "gain": -6 }
    },
    {
      "id": "bass",
      "name": "Bass",
      "blurb": "Dark and round, made for the bottom two octaves. The bright half of the sound is filtered away so it sits under everything else instead of fighting it.",
      "params": { "waveform": 2, "cutoff": 700, "resonance": 0.18, "attack": 0.004, "decay": 0.3, "sustain": 0.6, "release": 0.12, "gain": -5 }
    },
    {
      "id": "organ",
      "name": "Organ",
      "blurb": "Holds dead steady for as long as you hold the key, and stops almost the moment you let go. No fade in, no fade out — the sound is either on or off.",
      "params": { "waveform": 2, "cutoff": 5200, "resonance": 0.02, "attack": 0.006, "decay": 0.006, "sustain": 1, "release": 0.05, "gain": -9 }
    }
  ]
})PRESETS";

// The export formats the exporters write. The catalogue's enum also lists
// "flac", which every export refuses, so it is not offered here.
constexpr std::string_view kWrittenExportFormats[] = {"wav", "aac"};

// With bare strings in the braces nlohmann builds an array, in the order written. The presets
// above set the first eight of these keys; transpose and fine appear in none of them, so a preset
// leaves both at the synth's default.
json device_param_keys() {
    return {"waveform", "cutoff",  "resonance", "attack",    "decay",
            "sustain",  "release", "gain",      "transpose", "fine"};
}

// One flat list for all effect kinds, with no word on which kind uses which key. The band number
// is part of the name, so the four EQ bands take twelve entries, and a fifth band would need three
// more here.
json fx_param_keys() {
    return {"bypass",    "mix",       "gain",     "threshold", "ratio",     "knee",
            "attack",    "release",   "makeup",   "detector",  "hold",      "range",
            "band0Freq", "band0Gain", "band0Q",   "band1Freq", "band1Gain", "band1Q",
            "band2Freq", "band2Gain", "band2Q",   "band3Freq", "band3Gain", "band3Q",
            "time",      "division",  "feedback", "rate",      "depth",     "spread",
            "size",      "damping",   "width",    "drive",     "tone",      "pan",
            "polarity",  "ceiling"};
}

// track.volume and track.pan are complete as they stand. The other forms carry placeholders, which
// the caller fills with the id of a device, bus node or effect and with a parameter key at the
// end.
json param_ref_families() {
    const auto family = [](const char* form, const char* note) {
        return json{{"form", form}, {"note", note}};
    };
    return json::array({
        family("track.volume", "Reserved v1 spelling; a track's fader. Value in dB."),
        family("track.pan", "Reserved v1 spelling; a track's pan. Value -1..1."),
        family("track.device.<deviceId>.<paramKey>",
               "An instrument parameter. paramKey is one of deviceParamKeys."),
        family("track.fx.<fxId>.<paramKey>",
               "A track insert-effect parameter. paramKey is one of fxParamKeys."),
        family("bus.<nodeId>.fx.<fxId>.<paramKey>", "A bus/group insert-effect parameter."),
        family("master.fx.<fxId>.<paramKey>", "A master insert-effect parameter."),
    });
}

// The catalogue's formats that an exporter actually writes, in catalogue order.
json export_formats() {
    // Starts as an explicit array so that no match prints as [] and not as null. A catalogue enum
    // of wav, flac, aac gives wav, aac; a format that stands only in kWrittenExportFormats does
    // not appear.
    json out = json::array();
    for (const json& f : schema_enum("export.master", "format")) {
        for (const auto written : kWrittenExportFormats) {
            // The type test comes first because get<std::string>() throws on a value that is not a
            // string.
            if (f.is_string() && f.get<std::string>() == written) out.push_back(f);
        }
    }
    return out;
}

}  // namespace

// Walks from the command's spec to its properties, then to the parameter, then to its enum. A gap
// at any of these steps gives an empty array and no error, so a renamed command or parameter shows
// up in capabilities() as an empty list. The result is a copy the caller may change.
json schema_enum(std::string_view command, std::string_view parameter) {
    const auto* spec = timeline_core::Catalog::get().spec(command);
    // A null spec means the catalogue has no such command; that has to be ruled out before
    // params_schema is read.
    if (spec == nullptr || !spec->params_schema.is_object()) return json::array();
    const auto props = spec->params_schema.find("properties");
    if (props == spec->params_schema.end() || !props->is_object()) return json::array();
    const auto prop = props->find(parameter);
    if (prop == props->end() || !prop->is_object()) return json::array();
    const auto values = prop->find("enum");
    if (values == prop->end()) return json::array();
    return *values;
}

json capabilities() {
    // Parsed again on each call. json::parse throws if the literal above is not valid JSON, so a
    // slip in editing it costs the whole document and not just the presets.
    const json table = json::parse(kInstrumentPresets);
    const auto& catalog = timeline_core::Catalog::get();

    json separators = json::array();
    // Separators that cannot be selected are left out, so an agent is not offered them.
    for (const auto& s : separator_table()) {
        if (s.selectable) separators.push_back(s.id);
    }

    // Begins as null and becomes an object at the first keyed write. nlohmann::json keeps its keys
    // sorted, so the order of the assignments below does not show in the output.
    json doc;
    doc["catalogVersion"] = catalog.version();
    doc["commandCount"] = catalog.command_count();
    doc["toolCount"] = registry::cached_tool_defs().size();
    doc["deviceKinds"] = schema_enum("device.add", "kind");
    doc["deviceParamKeys"] = device_param_keys();
    // value() falls back to its second argument when the key is missing: an empty list here, null
    // for the note on the next line.
    doc["instrumentPresets"] = table.value("presets", json::array());
    doc["instrumentPresetsNote"] = table.value("honesty", json());
    // This becomes an object only because each inner brace holds exactly two items and starts with
    // a string. The long texts are adjacent literals joined into one; a stray comma between two
    // pieces would make a third item and turn the whole value into an array.
    doc["deviceParamNotes"] = {
        {"sparse",
         "Instrument parameters are SPARSE: a key you never set reads as the DSP default and is "
         "absent from the project. Use device.param.clear to return a key to absent; setting it "
         "to what you believe the default is instead materializes a value the undo of a later "
         "edit cannot remove."},
        {"waveform", "Rounded index: 0 sine, 1 saw, 2 square, 3 triangle."}};
    doc["fxKinds"] = schema_enum("fx.add", "kind");
    doc["fxParamKeys"] = fx_param_keys();
    doc["fxParamNotes"] = {
        {"eqBands",
         "EQ band keys are FLAT (band0Gain, not band.0.gain): the ParamRef grammar gives an "
         "effect exactly one parameter segment."},
        {"perKind",
         "ONE flat key set is shared across all effect kinds and which keys a given kind honours "
         "is deliberately NOT validated, because apply runs on REPLAY. Setting a key its kind "
         "ignores succeeds and does nothing; automation bound to one is reported by the compile "
         "report's inert lanes rather than refused."},
        {"sparse",
         "Effect parameters are SPARSE, exactly like instrument parameters; fx.param.clear "
         "returns a key to absent."}};
    doc["nodeRefGrammar"] = {
        {"form", "master | track.<trackId> | bus.<nodeId>"},
        {"note",
         "The fx host / routing endpoint vocabulary. Track strips and master are implicit nodes: "
         "they are never added or removed with route.node.add. Master can be an fx host and a "
         "routing destination, but never a sidechain key source."}};
    doc["paramRefFamilies"] = param_ref_families();
    doc["exportFormats"] = export_formats();
    doc["loudnessTargets"] = schema_enum("export.master", "loudnessTarget");
    doc["separators"] = std::move(separators);
    // A fixed id that is not looked up in separator_table(), so a change of the id there has to be
    // repeated here.
    doc["defaultSeparator"] = "htdemucs";
    return doc;
}

}  // namespace velkor::agent_surface
