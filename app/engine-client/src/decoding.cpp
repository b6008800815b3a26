// Engine snapshot and meters replies into one project snapshot. Nothing here
// fails: a missing or ill-typed member takes its default.
#include <algorithm>
#include <cctype>

#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::engine_client {

namespace {

// Folds case one byte at a time so the name matchers below can compare against lower-case
// fragments. The cast to unsigned char is needed because std::tolower is undefined for negative
// values, which a plain char can hold for bytes of 0x80 and up.
std::string decoding_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

// Narrows by saturating, not by wrapping: 3000000000 becomes 2147483647. Wire integers bound for
// int fields pass through here, so an oversized number keeps its sign and stays large.
int clamp_int(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Saturating tick arithmetic: values near the 64-bit limit stay at the limit.
int64_t add_sat(int64_t a, int64_t b) {
    int64_t r;
    // Addition overflows only when both operands have the same sign, so the sign of b alone tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

int64_t mul_sat(int64_t a, int64_t b) {
    int64_t r;
    // The true product is negative exactly when the operand signs differ, and that picks the
    // limit. A zero operand cannot overflow, so it never gets here.
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}

// Lets callers chain reads through an absent object: reads on the empty value find nothing and
// fall to their defaults, so no caller has to test for presence first.
EngineJSON dict_or_empty(const EngineJSON& j, std::string_view key) {
    return j.dict(key).value_or(EngineJSON());
}

// The snake_case object wins over the camelCase one when both are present; members are not merged
// between them. Both numbers are held to at least 1 because decodeProjectWith divides by beatUnit,
// and a zero from the wire would stop the process there.
StudioTimeSignature time_signature(const EngineJSON& project) {
    EngineJSON ts = project.dict("time_sig").value_or(dict_or_empty(project, "timeSig"));
    StudioTimeSignature out;
    out.beatsPerBar = clamp_int(std::max<int64_t>(ts.int64({"numerator"}).value_or(4), 1));
    out.beatUnit = clamp_int(std::max<int64_t>(ts.int64({"denominator"}).value_or(4), 1));
    return out;
}

// Points keep the order of the wire and are not sorted here. A point without an id is dropped,
// while a missing position or value only becomes 0.
std::vector<StudioAutoPoint> auto_points(const EngineJSON& automation, std::string_view lane) {
    std::vector<StudioAutoPoint> out;
    for (const auto& p : automation.array(lane)) {
        auto id = p.string({"id"});
        if (!id) continue;
        out.push_back({*id, p.int64({"position_ticks", "positionTicks"}).value_or(0),
                       p.number({"value"}).value_or(0)});
    }
    return out;
}

// An absent or empty list yields the default bands as a whole; a list with entries is taken at its
// own length and not padded. Each band's number is its place in the list.
std::vector<StudioEqBand> eq_bands(const EngineJSON& track) {
    const auto bands = track.array("eq");
    const auto& defaults = StudioEqBand::defaults();
    if (bands.empty()) return defaults;
    std::vector<StudioEqBand> out;
    out.reserve(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const auto& b = bands[i];
        // Bands past the fourth borrow the fourth default's frequency, so a sixth band (i = 5)
        // without one reads defaults[3]. The argument of value_or is evaluated even when the band
        // has a frequency, so the defaults must hold an entry for each index reached here, up to
        // 3.
        out.push_back(
            {static_cast<int>(i),
             b.number({"freq_hz", "freqHz"}).value_or(defaults[std::min<std::size_t>(i, 3)].freqHz),
             b.number({"gain_db", "gainDb"}).value_or(0), b.number({"q"}).value_or(1)});
    }
    return out;
}

// A device without an id is dropped with all its zones. A zone needs both its own id and a source
// id; the rest of its members have defaults, with the pitch range open from 0 to 127.
std::vector<StudioDeviceSnapshot> devices(const EngineJSON& track) {
    std::vector<StudioDeviceSnapshot> out;
    for (const auto& d : track.array("devices")) {
        auto id = d.string({"id"});
        if (!id) continue;
        StudioDeviceSnapshot dev;
        dev.id = *id;
        dev.kind = d.string({"kind"}).value_or("synth");
        for (const auto& z : d.array("zones")) {
            auto zid = z.string({"id"});
            auto src = z.string({"source_id", "sourceId"});
            if (!zid || !src) continue;
            dev.zones.push_back(
                {*zid, *src, clamp_int(z.int64({"root_pitch", "rootPitch"}).value_or(60)),
                 clamp_int(z.int64({"lo_pitch", "loPitch"}).value_or(0)),
                 clamp_int(z.int64({"hi_pitch", "hiPitch"}).value_or(127)),
                 z.number({"gain", "gainDb"}).value_or(0), z.number({"pan"}).value_or(0)});
        }
        if (auto params = d.dict("params")) {
            // Only numeric parameters are carried over. A string or boolean parameter is left out
            // of the map, not turned into 0.
            for (const auto& [k, v] : params->raw().items())
                if (v.is_number()) dev.params[k] = v.get<double>();
        }
        out.push_back(std::move(dev));
    }
    return out;
}

// Returns nullopt when the reply has no midi object, which a reader can tell apart from a block
// that is present with empty lists.
std::optional<StudioMidiSnapshot> parse_midi_block(const EngineJSON& snap) {
    auto midi = snap.dict("midi");
    if (!midi) return std::nullopt;
    StudioMidiSnapshot out;
    out.enabled = midi->boolean({"enabled"}).value_or(true);
    auto objects = [&](const EngineJSON& j, std::string_view key) {
        // One unfit element is skipped, not the whole list.
        std::vector<EngineJSON> items;
        const Json* m = j.member(key);
        if (m == nullptr || !m->is_array()) return items;
        for (const auto& e : *m)
            if (e.is_object()) items.emplace_back(e);
        return items;
    };
    // Keeps absence visible after clamping to int, so the caller decides: channel and seq take 0,
    // while a binding's or event's number stays unset.
    auto whole_int = [](const EngineJSON& j, std::string_view key) -> std::optional<int> {
        auto v = j.whole({key});
        if (!v) return std::nullopt;
        return clamp_int(*v);
    };
    for (const auto& p : objects(*midi, "ports")) {
        StudioMidiPort port;
        port.name = p.string({"name"}).value_or("");
        port.connected = p.boolean({"connected"}).value_or(false);
        port.map = p.string({"map"});
        port.mapKey = p.string({"mapKey"});
        port.source = p.string({"source"});
        port.tested = p.boolean({"tested"});
        port.unsupportedReason = p.string({"unsupportedReason"});
        port.override_ = p.string({"override"});
        port.role = p.string({"role"}).value_or("instrument");
        out.ports.push_back(std::move(port));
    }
    for (const auto& m : objects(*midi, "maps")) {
        out.maps.push_back({m.string({"key"}).value_or(""), m.string({"name"}).value_or(""),
                            m.string({"source"}).value_or(""),
                            m.boolean({"tested"}).value_or(false),
                            whole_int(m, "bindingCount").value_or(0), m.string({"loadError"})});
    }
    for (const auto& b : objects(*midi, "activeBindings")) {
        StudioMidiBinding binding;
        binding.id = b.string({"id"}).value_or("");
        binding.label = b.string({"label"}).value_or("");
        const EngineJSON match = dict_or_empty(b, "match");
        binding.match = {match.string({"type"}).value_or(""),
                         whole_int(match, "channel").value_or(0), whole_int(match, "number")};
        const EngineJSON target = dict_or_empty(b, "target");
        const auto kind = target.string({"kind"});
        // kind is an optional, and an empty one compares unequal to both strings, so a missing
        // kind ends up as command just as an unrecognised one does.
        binding.target.kind = kind == "builtin"    ? StudioMidiTargetKind::builtin
                              : kind == "vantorel" ? StudioMidiTargetKind::vantorel
                                                   : StudioMidiTargetKind::command;
        binding.target.name = target.string({"name"});
        if (auto params = target.dict("params")) binding.target.params = params->raw();
        binding.target.instruction = target.string({"instruction"});
        binding.targetSummary = b.string({"targetSummary"});
        binding.enabled = b.boolean({"enabled"}).value_or(true);
        binding.port = b.string({"port"}).value_or("");
        binding.suppressedByRole = b.boolean({"suppressedByRole"}).value_or(false);
        out.activeBindings.push_back(std::move(binding));
    }
    // learn is filled even without a learn object: it then reads as inactive, with its optional
    // members unset.
    const EngineJSON learn = dict_or_empty(*midi, "learn");
    out.learn.active = learn.boolean({"active"}).value_or(false);
    out.learn.device = learn.string({"device"});
    out.learn.ageSeconds = learn.number({"ageSeconds"});
    if (auto c = learn.dict("captured")) out.learn.captured = c->raw();
    if (auto c = learn.dict("current")) out.learn.current = c->raw();
    if (auto ev = midi->dict("lastEvent")) {
        out.lastEvent = StudioMidiLastEvent{
            whole_int(*ev, "seq").value_or(0), ev->string({"port"}).value_or(""),
            ev->string({"type"}).value_or(""), whole_int(*ev, "channel").value_or(0),
            whole_int(*ev, "number"),          whole_int(*ev, "value").value_or(0)};
    }
    if (auto v = midi->dict("vantorel")) {
        StudioVantorelState state;
        state.nextSeq = whole_int(*v, "nextSeq").value_or(0);
        for (const auto& item : objects(*v, "pending")) {
            state.pending.push_back(
                {whole_int(item, "seq").value_or(0), item.string({"instruction"}).value_or(""),
                 item.string({"bindingId"}).value_or(""), item.string({"port"}).value_or("")});
        }
        out.vantorel = std::move(state);
    }
    return out;
}

// A missing block gives the idle() snapshot. A block that is present but lacks startTicks or
// endTicks leaves those unset and does not borrow from idle().
StudioPerformanceSnapshot parse_performance_block(const EngineJSON& snap) {
    auto perf = snap.dict("performance");
    if (!perf) return StudioPerformanceSnapshot::idle();
    StudioPerformanceSnapshot out;
    out.keepableNotes = clamp_int(perf->int64({"keepableNotes"}).value_or(0));
    if (const Json* s = perf->member("sounding"); s != nullptr && s->is_array()) {
        for (const auto& e : *s) {
            if (!e.is_number()) continue;
            auto v = json_int64(e);
            // The range test has to come before the narrowing cast: 300 cast to uint8_t would turn
            // into 44 and pass for a real note.
            if (v && *v >= 0 && *v <= 127) out.sounding.push_back(static_cast<uint8_t>(*v));
        }
    }
    out.startTicks = perf->int64({"startTicks"});
    out.endTicks = perf->int64({"endTicks"});
    return out;
}

// Gives nullopt both when no meters reply came and when it has no input object. Once there is one,
// missing levels read as -120 dB, so a gap shows as a very low level and not as full scale at 0.
std::optional<StudioInputMeter> build_input_meter(const EngineJSON* meters) {
    if (meters == nullptr) return std::nullopt;
    auto input = meters->dict("input");
    if (!input) return std::nullopt;
    StudioInputMeter out;
    out.peakDB = input->number({"peakDb"}).value_or(-120);
    out.rmsDB = input->number({"rmsDb"}).value_or(-120);
    out.clipLatched = input->boolean({"clipLatched"}).value_or(false);
    out.capturedFrames = input->int64({"capturedFrames"}).value_or(0);
    out.dropped = clamp_int(input->int64({"dropped"}).value_or(0));
    out.sampleRate = clamp_int(input->int64({"sampleRate"}).value_or(48000));
    for (const auto& c : input->array("channels"))
        out.channels.push_back(
            {c.number({"peakDb"}).value_or(-120), c.number({"rmsDb"}).value_or(-120)});
    return out;
}

}  // namespace

uint64_t waveform_seed(std::string_view text) {
    // This is 64-bit FNV-1a: xor the byte in first, then multiply, with unsigned wrap-around as
    // part of the hash. Changing the order or the constants changes the seed of each source, and
    // so the keys used in seedClips_.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Setting the lowest bit keeps the seed from ever being 0. The price is that two texts whose
    // hashes differ only in that bit get the same seed.
    return h | 1u;
}

// The first match wins, so the order of the tests is the rule: "Bass Drum" is drums, because
// "drum" is tested before "bass". The fragment "vo " needs its trailing space, so "VO 1" counts as
// imported.
StudioStemKind stem_kind_for_name(std::string_view name) {
    const std::string n = decoding_lower(name);
    if (contains(n, "voc") || contains(n, "vox")) return StudioStemKind::vocals;
    if (contains(n, "drum") || contains(n, "perc") || contains(n, "beat"))
        return StudioStemKind::drums;
    if (contains(n, "bass")) return StudioStemKind::bass;
    if (contains(n, "import") || contains(n, "vo ")) return StudioStemKind::imported;
    return StudioStemKind::other;
}

// Matches fragments anywhere in the name, so "Pre-Chorus" is a chorus, and "drop" counts as one
// too. A name with several fragments takes the first in test order: "Verse to Bridge" is a verse.
StudioSectionRole section_role_for_name(std::string_view name) {
    const std::string n = decoding_lower(name);
    if (contains(n, "verse")) return StudioSectionRole::verse;
    if (contains(n, "chorus") || contains(n, "drop")) return StudioSectionRole::chorus;
    if (contains(n, "bridge")) return StudioSectionRole::bridge;
    return StudioSectionRole::neutral;
}

std::optional<StudioTakeLaneSnapshot> RealStudioEngine::parseTakeLane(const EngineJSON& track) {
    const auto lanes = track.array("takeLanes");
    if (lanes.empty()) return std::nullopt;
    // Only the first lane is shown; further lanes in the array are not read. The reference points
    // into the local lanes, so it must not outlive this function.
    const EngineJSON& lane = lanes.front();
    StudioTakeLaneSnapshot out;
    out.regionStartTicks = lane.int64({"regionStartTicks"}).value_or(0);
    out.regionLengthTicks = lane.int64({"regionLengthTicks"}).value_or(1);
    const auto takes = lane.array("takes");
    for (std::size_t i = 0; i < takes.size(); ++i) {
        const auto& t = takes[i];
        StudioTakeSnapshot take;
        // A take's id is found from the engine's takeId through the same lookup as clip ids. The
        // name comes from the position alone, so the first take is "Pass 1" whatever the engine
        // calls it.
        take.id = uuidForClip(t.string({"takeId"}).value_or(""));
        take.name = "Pass " + std::to_string(i + 1);
        // Seeds are unsigned 64-bit: the engine writes them up to 2^64 - 1.
        take.state = StudioTakeRendered{t.uint64({"seed"}).value_or(0)};
        take.picked = t.boolean({"picked"}).value_or(false);
        out.takes.push_back(std::move(take));
    }
    // Unlike the takes, the lane has no engine id to look up, so each decode draws a new one. A
    // track that decodeTrackTexts reuses keeps the lane id from the time it was decoded.
    out.id = seams_.uuids();
    return out;
}

StudioTrackSnapshot RealStudioEngine::decodeTrack(const EngineJSON& t, const std::string& engineID,
                                                  int64_t& lastEnd, int& clipCount,
                                                  int& importedCount, TrackText* record) {
    // Besides the returned track, this updates the caller's lastEnd and counts, clipGeometry_ and
    // decodingSeeds_. When record is given, the same clip effects are noted there so that
    // decodeTrackTexts can replay them for an unchanged track. A new side effect added here must
    // also be recorded and replayed, or it will be lost whenever the track is reused.
    StudioTrackSnapshot track;
    for (const auto& c : t.array("clips")) {
        auto clipID = c.string({"id", "clipId"});
        // Skipped before anything is counted, so a clip without an id affects neither the song
        // length nor the clip summary.
        if (!clipID) continue;
        StudioClipSnapshot clip;
        clip.startTicks = c.int64({"start_ticks", "startTicks"}).value_or(0);
        clip.lengthTicks =
            std::max<int64_t>(c.int64({"length_ticks", "lengthTicks"}).value_or(1), 1);
        clipGeometry_[*clipID] = {clip.startTicks, clip.lengthTicks};
        // Saturates, so a start close to the 64-bit limit gives an end at the limit and not a
        // negative one that std::max would then ignore.
        const int64_t end = add_sat(clip.startTicks, clip.lengthTicks);
        lastEnd = std::max(lastEnd, end);
        ++clipCount;
        if (record) {
            record->geometry.push_back({*clipID, {clip.startTicks, clip.lengthTicks}});
            // The end stays unset until the first clip, so a track without clips has nothing to
            // replay into lastEnd.
            record->end = std::max(record->end.value_or(end), end);
            ++record->clips;
        }
        if (auto o = c.string({"origin"})) clip.engineOrigin = from_raw<StudioClipOrigin>(*o);
        if (clip.engineOrigin == StudioClipOrigin::imported) {
            ++importedCount;
            if (record) ++record->imported;
        }
        // The source id comes first, then the asset hash, then the clip's own id. Clips cut from
        // one source thus draw from one seed, and a clip that names no source is seeded by its own
        // id.
        const std::string seedSource = c.string({"source_id", "assetHash"}).value_or(*clipID);
        clip.waveformSeed = waveform_seed(seedSource);
        clip.sourceOffsetTicks = c.int64({"source_offset_ticks", "sourceOffsetTicks"}).value_or(0);
        // Clips that share a source share a seed: each keeps its own span.
        decodingSeeds_[clip.waveformSeed].push_back(
            {*clipID, clip.sourceOffsetTicks, clip.lengthTicks});
        // The same entry as in decodingSeeds_. That map is emptied for each decode, so a reused
        // track has to put its entries back from this list.
        if (record)
            record->seeds.push_back(
                {clip.waveformSeed, {*clipID, clip.sourceOffsetTicks, clip.lengthTicks}});
        clip.isMidi = c.string({"kind"}) == "midi";
        clip.id = uuidForClip(*clipID);
        clip.name = c.string({"name"}).value_or(*clipID);
        clip.fadeInTicks = dict_or_empty(c, "fade_in").int64({"length_ticks"}).value_or(0);
        clip.fadeOutTicks = dict_or_empty(c, "fade_out").int64({"length_ticks"}).value_or(0);
        clip.gainDB = c.number({"gain_db", "gainDb"}).value_or(0);
        clip.muted = c.boolean({"muted"}).value_or(false);
        clip.generative = clip.engineOrigin == StudioClipOrigin::generated;
        track.clips.push_back(std::move(clip));
    }
    const EngineJSON automation = dict_or_empty(t, "automation");
    track.volumeAutomation = auto_points(automation, "volume");
    track.panAutomation = auto_points(automation, "pan");
    track.hasVolumeAutomation = !track.volumeAutomation.empty();
    track.hasPanAutomation = !track.panAutomation.empty();
    track.id = uuidForTrack(engineID);
    const auto name = t.string({"name"});
    track.name = name.value_or(engineID);
    // The kind is judged from the given name only. A nameless track with the engine id "bass-1" is
    // shown as "bass-1" but its kind is other, because the id is not searched.
    track.kind = stem_kind_for_name(name.value_or(""));
    track.muted = t.boolean({"mute", "muted"}).value_or(false);
    track.soloed = t.boolean({"solo", "soloed"}).value_or(false);
    track.armed = t.boolean({"armed"}).value_or(false);
    track.inputChannel = clamp_int(t.int64({"input_channel", "inputChannel"}).value_or(0));
    track.volumeDB = t.number({"gain", "gainDb"}).value_or(0);
    track.pan = t.number({"pan"}).value_or(0);
    track.takeLane = parseTakeLane(t);
    track.devices = devices(t);
    track.eq = eq_bands(t);
    const EngineJSON sends = dict_or_empty(t, "sends");
    track.sendA = sends.number({"a"}).value_or(0);
    track.sendB = sends.number({"b"}).value_or(0);
    if (auto o = t.string({"origin"})) track.origin = from_raw<StudioTrackOrigin>(*o);
    // The header column's swatch and row height, as the engine stores them.
    track.color = t.string({"color"}).value_or("");
    track.height = clamp_int(t.int64({"height_px", "heightPx"}).value_or(0));
    return track;
}

StudioProjectSnapshot RealStudioEngine::buildSnapshot(const EngineJSON& snap,
                                                      const EngineJSON* meters, uint64_t seq) {
    // decodeProject fills trackIDs in step with out.tracks, and decodeHostState relies on that
    // pairing to hand out the meters, so it has to run second.
    std::vector<std::string> trackIDs;
    StudioProjectSnapshot out = decodeProject(snap, trackIDs);
    decodeHostState(out, snap, meters, trackIDs, seq);
    return out;
}

StudioProjectSnapshot RealStudioEngine::buildSnapshotText(std::string_view text,
                                                          const EngineJSON* meters, uint64_t seq) {
    // snap is filled by decodeProjectText and then read for the host state. When the tracks were
    // decoded from their own text, its "tracks" array is empty, so later steps must take tracks
    // from out and not from snap.
    EngineJSON snap;
    std::vector<std::string> trackIDs;
    StudioProjectSnapshot out = decodeProjectText(text, snap, trackIDs);
    decodeHostState(out, snap, meters, trackIDs, seq);
    return out;
}

StudioProjectSnapshot RealStudioEngine::decodeProject(const EngineJSON& snap,
                                                      std::vector<std::string>& trackIDs) {
    // Without track texts, the tracks come from snap itself, and trackTexts_ is neither read nor
    // changed.
    return decodeProjectWith(snap, trackIDs, nullptr, nullptr);
}

StudioProjectSnapshot RealStudioEngine::decodeProjectWith(
    const EngineJSON& snap, std::vector<std::string>& trackIDs,
    const std::vector<std::string_view>* trackTexts, std::vector<Json>* fresh) {
    // Shared by both ways in. A null trackTexts means the tracks are read from snap; otherwise
    // they come from the texts, and fresh must then be non-null as well, since it is dereferenced.
    StudioProjectSnapshot out;
    const EngineJSON project = dict_or_empty(snap, "project");

    out.timeSignature = time_signature(project);
    // Ticks per bar, with 3840 ticks to a whole note. For 6/8, 3840 / 8 = 480 per beat, times 6
    // gives 2880; for 4/4 it is 960 * 4 = 3840. The division is integral, so a beat unit above
    // 3840 gives 0.
    const int64_t tpb = mul_sat(3840 / out.timeSignature.beatUnit, out.timeSignature.beatsPerBar);
    out.tempoBPM = project.number({"bpm_wire", "bpmWire"}).value_or(120);

    std::vector<StudioTempoChange> changes;
    for (const auto& e : project.array("tempoMap")) {
        auto bpm = e.number({"bpm"});
        // Changes without a positive bpm are dropped. If none is left, the map below is a single
        // change at tick 0 with the project's tempo, or 120 when that is not positive either.
        if (bpm && *bpm > 0) changes.push_back({e.int64({"startTicks"}).value_or(0), *bpm});
    }
    out.tempoMap = !changes.empty()
                       ? StudioTempoMap::from(changes)
                       : StudioTempoMap({{0, 0, out.tempoBPM > 0 ? out.tempoBPM : 120}});

    const double rate = project.number({"sample_rate", "sampleRate"}).value_or(48000);
    // There are 960 ticks to a quarter note, so 48000 Hz at 120 bpm gives 48000 * 60 / (120 * 960)
    // = 25 samples per tick. The fallback for an unusable rate or tempo is that same 25, which
    // also keeps the division away from zero.
    samplesPerTick_ = rate > 0 && out.tempoBPM > 0 ? rate * 60 / (out.tempoBPM * 960) : 25.0;

    int64_t lastEnd = 0;
    int clipCount = 0;
    int importedCount = 0;
    // decodeTrack and decodeTrackTexts append to this map, so it must start empty, or clips of an
    // earlier snapshot would be counted among this one's.
    decodingSeeds_.clear();
    if (trackTexts == nullptr) {
        for (const auto& t : project.array("tracks")) {
            auto id = t.string({"id", "trackId"});
            // A track without an id is left out of both lists. They must grow together, since
            // meters are later matched to tracks by index.
            if (!id) continue;
            out.tracks.push_back(decodeTrack(t, *id, lastEnd, clipCount, importedCount));
            trackIDs.push_back(*id);
        }
    } else {
        decodeTrackTexts(*trackTexts, *fresh, out, trackIDs, lastEnd, clipCount, importedCount);
    }
    // A seed seen now names exactly its clips of this snapshot; one not seen
    // keeps what it had.
    for (auto& [seed, clips] : decodingSeeds_)
        seedClips_[seed] = std::move(clips);
    decodingSeeds_.clear();

    // A bar length of 0 is possible for very large beat units; every division into bars below uses
    // d in place of tpb for that reason.
    const int64_t d = std::max<int64_t>(tpb, 1);
    // Rounds up to whole bars: with 3840 ticks per bar, an end at 3840 gives 7679 / 3840 = 1 bar
    // and an end at 3841 gives 7680 / 3840 = 2. An empty project still has one bar.
    out.lengthBars = clamp_int(std::max<int64_t>(add_sat(lastEnd, tpb - 1) / d, 1));

    // Sections: each runs to the next later start, the last to the song's end.
    {
        const auto sections = project.array("sections");
        std::vector<int64_t> starts;
        // Each section that has a start is collected, even one without an id that is dropped
        // below, so a dropped section still ends the one before it.
        for (const auto& s : sections)
            if (auto st = s.int64({"start_ticks", "startTicks"})) starts.push_back(*st);
        std::sort(starts.begin(), starts.end());
        const int64_t songEnd = mul_sat(tpb, out.lengthBars);
        for (std::size_t p = 0; p < sections.size(); ++p) {
            const auto& s = sections[p];
            auto start = s.int64({"start_ticks", "startTicks"});
            auto id = s.string({"id", "sectionId"});
            if (!start || !id) continue;
            // upper_bound looks for a strictly later start, so sections that begin together share
            // one end. With starts 0, 3840, 3840 and 7680, both middle sections run to 7680;
            // lower_bound would have given them no length.
            auto next = std::upper_bound(starts.begin(), starts.end(), *start);
            const int64_t end = next != starts.end() ? *next : songEnd;
            int64_t gap;
            // Only a far negative start can overflow here, because end is either a later start or
            // a song end that is not negative. The gap is then taken as the largest length.
            if (__builtin_sub_overflow(end, *start, &gap)) gap = INT64_MAX;
            const auto name = s.string({"name"});
            // Start and length are in whole bars, counted from 0 and rounded towards zero, with a
            // length of at least 1; that floor also covers a section that starts after the song's
            // end. The fallback name uses the place in the wire array, so skipped sections leave
            // gaps in the numbering.
            out.sections.push_back({*id, name.value_or("Section " + std::to_string(p + 1)),
                                    clamp_int(*start / d), clamp_int(std::max<int64_t>(gap / d, 1)),
                                    section_role_for_name(name.value_or(""))});
        }
    }

    out.name = project.string({"name"}).value_or("Untitled");
    out.tempoConfidence = project.number({"tempoConfidence"}).value_or(1.0);
    out.key = project.string({"key"}).value_or("");

    // Only the master's settings are filled here. Its levels and loudness come from the meters
    // reply and are added by decodeHostState.
    const EngineJSON master = dict_or_empty(project, "master");
    const EngineJSON limiter = dict_or_empty(master, "limiter");
    out.master.volumeDB = master.number({"gain_db", "gainDb"}).value_or(0);
    out.master.limiterCeilingDBTP = limiter.number({"ceiling_db", "ceilingDb"}).value_or(-1.0);
    out.master.limiterEnabled = limiter.boolean({"enabled"}).value_or(false);
    out.master.limiterReleaseMs = limiter.number({"release_ms", "releaseMs"}).value_or(50);

    if (clipCount == 0) {
        out.provenanceSummary = "empty project";
    } else {
        // Reads "1 clip, 0 imported" or "3 clips, 1 imported". Both counts cover only clips that
        // had an id.
        out.provenanceSummary = std::to_string(clipCount) + " clip" + (clipCount == 1 ? "" : "s") +
                                ", " + std::to_string(importedCount) + " imported";
    }

    for (const auto& m : project.array("markers")) {
        auto id = m.string({"id", "markerId"});
        auto pos = m.int64({"position_ticks", "positionTicks"});
        if (!id || !pos) continue;
        // The position is kept as a bar counted from 0, rounded towards zero: in 4/4, tick 7680
        // becomes bar 2. A marker without a label shows its id.
        out.markers.push_back({*id, m.string({"label"}).value_or(*id), clamp_int(*pos / d)});
    }
    if (auto sources = project.dict("loadedSources")) {
        for (const auto& [k, v] : sources->raw().items()) {
            if (!v.is_object()) continue;
            auto path = v.find("path");
            // A source without a string path is left out of the map, so a key that is present
            // always has a path from the reply.
            if (path != v.end() && path->is_string())
                out.loadedSources[k] = path->get<std::string>();
        }
    }
    out.phaseAnchorTicks = project.int64({"phase_anchor_ticks", "phaseAnchorTicks"}).value_or(0);
    return out;
}

// After the project's members, in the same order as ever, so the ids minted
// here (the recording track's) follow those of the tracks and clips.
void RealStudioEngine::decodeHostState(StudioProjectSnapshot& out, const EngineJSON& snap,
                                       const EngineJSON* meters,
                                       const std::vector<std::string>& trackIDs, uint64_t seq) {
    std::map<std::string, StudioChannelMeter> trackMeters;
    // Without a meters reply this is an empty value, so the master reads further down need no null
    // test of their own.
    const EngineJSON masterMeters = meters ? dict_or_empty(*meters, "master") : EngineJSON();
    if (meters) {
        for (const auto& m : meters->array("tracks")) {
            auto id = m.string({"trackId"});
            if (!id) continue;
            // Assignment, not insertion: if a track id occurs twice in the reply, the later entry
            // wins.
            trackMeters[*id] = {m.number({"peakDb"}).value_or(-120),
                                m.number({"rmsDb"}).value_or(-120)};
        }
    }
    // Pairs tracks with engine ids by index, since the snapshot's own track ids are not the ids
    // the meters use. A track without an entry gets a default meter, so no reading is carried over
    // from before.
    for (std::size_t i = 0; i < out.tracks.size() && i < trackIDs.size(); ++i) {
        auto m = trackMeters.find(trackIDs[i]);
        out.tracks[i].meter = m != trackMeters.end() ? m->second : StudioChannelMeter{};
    }

    const EngineJSON transport = dict_or_empty(snap, "transport");
    out.transport = StudioTransportSnapshot{};
    out.transport.isPlaying = transport.boolean({"playing"}).value_or(false);
    out.transport.positionTicks = transport.int64({"positionTicks"}).value_or(0);
    // Read while decoding, so it marks when this position was taken in, not when the engine
    // measured it.
    out.transport.capturedAtHostTime = seams_.uptime();
    if (auto loop = transport.dict("loop")) {
        const Json* s = loop->member("startTicks");
        const Json* e = loop->member("endTicks");
        // The raw members are tested for being numbers before conversion. A loop that is
        // incomplete, empty or reversed leaves loopRegion unset.
        if (s && e && s->is_number() && e->is_number()) {
            auto a = json_int64(*s);
            auto b = json_int64(*e);
            if (a && b && *a < *b) out.transport.loopRegion = StudioTickRange{*a, *b};
        }
    }
    out.transport.recording = transport.boolean({"recording"}).value_or(false);
    if (auto r = transport.string({"recordingTrackId"}))
        out.transport.recordingTrackID = uuidForTrack(*r);
    out.transport.inputOpen = transport.boolean({"inputOpen"}).value_or(false);
    out.transport.inputListening = transport.boolean({"inputListening"}).value_or(false);
    out.transport.metronomeEnabled = transport.boolean({"metronomeEnabled"}).value_or(false);

    const EngineJSON stats = dict_or_empty(snap, "stats");
    out.stats = StudioEngineStats{};
    out.stats.callbackP95Millis = stats.number({"callbackP95Ms"}).value_or(0);
    out.stats.underruns = clamp_int(stats.int64({"underruns"}).value_or(0));
    out.stats.engineLabel =
        stats.boolean({"live"}).value_or(false) ? "engine (live)" : "engine (offline)";
    out.stats.metronomeClicks = clamp_int(stats.int64({"metronomeClicks"}).value_or(0));
    out.stats.deviceFramesAudible = clamp_int(stats.int64({"deviceFramesAudible"}).value_or(0));

    // These three stay unset when missing, so no reading can be told from a real one. The peak and
    // RMS levels below fall to -120 instead.
    out.master.lufsIntegrated = masterMeters.number({"lufsIntegrated"});
    out.master.lufsShortTerm = masterMeters.number({"lufsShortTerm"});
    out.master.correlation = masterMeters.number({"correlation"});
    out.master.meter = {masterMeters.number({"peakDb"}).value_or(-120),
                        masterMeters.number({"rmsDb"}).value_or(-120),
                        masterMeters.number({"truePeakDb"}).value_or(-120),
                        masterMeters.number({"gainReductionDb"}).value_or(0)};

    out.inputDevices.clear();
    if (const Json* inputs = snap.member("audioInputs"); inputs != nullptr && inputs->is_array()) {
        for (const auto& e : *inputs)
            if (e.is_string()) out.inputDevices.push_back(e.get<std::string>());
    }

    out.inputMeter = build_input_meter(meters);
    out.midi = parse_midi_block(snap);
    // Takes the raw JSON and may be given null, which stands for no meters reply.
    out.nodeMeters = parse_node_meters(meters ? &meters->raw() : nullptr);
    out.performance = parse_performance_block(snap);
    out.revision = seq;
}

}  // namespace velkor::engine_client

namespace velkor::engine_client {

namespace {

// A structural walk over compact JSON text: where each value starts and ends.
// It reads no numbers and unescapes nothing; a key holding an escape, or
// anything unexpected, makes the walk give up, and the caller parses the
// whole text instead.
struct TextWalk {
    // A view of the caller's text, which must outlive the walk and the slices cut from it.
    std::string_view t;
    // The next byte not yet consumed; each step of the walk starts here and leaves it after what
    // it read.
    size_t i = 0;
    // Once false it is not set back. at() then answers false for all characters, which is what
    // ends the loops built on it.
    bool ok = true;

    void space() {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t'))
            ++i;
    }
    // Looks without consuming: it skips white space up to the next byte but leaves that byte for
    // the caller to step over.
    bool at(char c) {
        space();
        return ok && i < t.size() && t[i] == c;
    }
    // A string, its raw contents; an escape inside it clears `plain`.
    std::string_view string(bool& plain) {
        plain = true;
        if (!at('"')) {
            ok = false;
            return {};
        }
        const size_t start = ++i;
        while (i < t.size() && t[i] != '"') {
            // Steps over the backslash here and the escaped byte below, so an escaped quote does
            // not end the string.
            if (t[i] == '\\') {
                plain = false;
                ++i;
            }
            ++i;
        }
        // The test is >= because a backslash as the last byte carries i one past the end of the
        // text.
        if (i >= t.size()) {
            ok = false;
            return {};
        }
        // Returns what lies between the quotes and moves past the closing one. For "ab" at offset
        // 0, start is 1 and i is 3, so the slice has length 2 and i ends at 4.
        return t.substr(start, i++ - start);
    }
    void value() {
        space();
        if (i >= t.size()) {
            ok = false;
            return;
        }
        if (t[i] == '"') {
            bool plain;
            (void)string(plain);
            return;
        }
        // Numbers and literals run up to the next comma or closing bracket, and their content is
        // not checked. White space before that delimiter becomes part of the slice.
        if (t[i] != '{' && t[i] != '[') {
            while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']')
                ++i;
            return;
        }
        // Counts depth without matching the kinds of bracket, so "[}" passes as closed. That is
        // enough here because the slices still go through Json::parse, which rejects it.
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            // Strings are skipped whole, so brackets inside names or labels do not disturb the
            // depth.
            if (c == '"') {
                bool plain;
                (void)string(plain);
                if (!ok) return;
                continue;
            }
            ++i;
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return;
        }
        ok = false;
    }
    // Calls `member(key)` at each member's value of the object here, which
    // must leave `i` after the value.
    template <class F>
    void object(F&& member) {
        if (!at('{')) {
            ok = false;
            return;
        }
        ++i;
        if (at('}')) {
            ++i;
            return;
        }
        while (ok) {
            bool plain;
            const std::string_view key = string(plain);
            if (!ok || !plain || !at(':')) {
                ok = false;
                return;
            }
            ++i;
            member(key);
            if (!ok) return;
            if (at(',')) {
                ++i;
                continue;
            }
            if (at('}')) {
                ++i;
                return;
            }
            ok = false;
        }
    }
};

// Where the project's "tracks" array lies in the reply text and where each of
// its elements does; false when the text is not laid out so.
bool find_track_texts(std::string_view text, size_t& begin, size_t& end,
                      std::vector<std::string_view>& elements) {
    TextWalk w{text};
    // Counted so that a repeated key is refused: a single begin and end cannot describe two
    // arrays.
    int projects = 0, trackArrays = 0;
    w.object([&](std::string_view key) {
        if (key != "project") {
            w.value();
            return;
        }
        ++projects;
        if (!w.at('{')) {
            w.ok = false;
            return;
        }
        w.object([&](std::string_view inner) {
            if (inner != "tracks") {
                w.value();
                return;
            }
            ++trackArrays;
            if (!w.at('[')) {
                w.ok = false;
                return;
            }
            // begin is the offset of the opening bracket, and end is one past the closing one, so
            // text from begin to end is the whole array with its brackets.
            begin = w.i++;
            elements.clear();
            if (w.at(']')) {
                end = ++w.i;
                return;
            }
            while (w.ok) {
                w.space();
                const size_t start = w.i;
                w.value();
                if (!w.ok) return;
                // The slice is compared byte by byte with the one from the previous reply, so a
                // change of spacing inside a track also counts as a change.
                elements.push_back(text.substr(start, w.i - start));
                if (w.at(',')) {
                    ++w.i;
                    continue;
                }
                if (w.at(']')) {
                    end = ++w.i;
                    return;
                }
                w.ok = false;
            }
        });
    });
    w.space();
    // The walk must reach the very end of the text, so trailing bytes after the root object are
    // refused too.
    return w.ok && w.i == text.size() && projects == 1 && trackArrays == 1;
}

}  // namespace

StudioProjectSnapshot RealStudioEngine::decodeProjectText(std::string_view text, EngineJSON& parsed,
                                                          std::vector<std::string>& trackIDs) {
    // Finds the tracks in the raw text, parses only those whose text differs from trackTexts_, and
    // parses the rest of the reply without them. At each point where that fails, the cache is
    // emptied and the whole text is parsed, so the next reply has to parse all its tracks.
    size_t begin = 0, end = 0;
    std::vector<std::string_view> elements;
    if (!find_track_texts(text, begin, end, elements)) {
        trackTexts_.clear();
        parsed = EngineJSON::parse(text);
        return decodeProject(parsed, trackIDs);
    }
    // Only well-formed objects are taken apart; anything else is decoded as
    // the whole text is.
    std::vector<Json> fresh(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        // The slot in fresh stays null for an unchanged track. decodeTrackTexts repeats this same
        // test to decide what to reuse, so trackTexts_ must not change in between and the two
        // conditions must stay alike; otherwise it would decode a null slot.
        if (i < trackTexts_.size() && trackTexts_[i].text == elements[i]) continue;
        // The last argument turns exceptions off; bad text then gives a discarded value, which is
        // tested below.
        fresh[i] = Json::parse(elements[i].begin(), elements[i].end(), nullptr, false);
        if (fresh[i].is_discarded() || !fresh[i].is_object()) {
            trackTexts_.clear();
            parsed = EngineJSON::parse(text);
            return decodeProject(parsed, trackIDs);
        }
    }
    // The reply with its tracks array emptied: {"project":{"tracks":[1,2],"name":"x"}} becomes
    // {"project":{"tracks":[],"name":"x"}}. The member itself stays so that the JSON around it
    // remains valid.
    std::string rest;
    rest.reserve(text.size() - (end - begin) + 2);
    rest.append(text.substr(0, begin));
    rest.append("[]");
    rest.append(text.substr(end));
    Json root = Json::parse(rest.begin(), rest.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        trackTexts_.clear();
        parsed = EngineJSON::parse(text);
        return decodeProject(parsed, trackIDs);
    }
    parsed = EngineJSON(std::move(root));
    // Both vectors are locals passed by pointer, and elements still views the caller's text, so
    // nothing that outlives this call may hold on to them.
    return decodeProjectWith(parsed, trackIDs, &elements, &fresh);
}

// The tracks one by one, as the decoder reads an array of objects: any
// element that is not an object leaves no tracks at all.
void RealStudioEngine::decodeTrackTexts(const std::vector<std::string_view>& texts,
                                        std::vector<Json>& fresh, StudioProjectSnapshot& out,
                                        std::vector<std::string>& trackIDs, int64_t& lastEnd,
                                        int& clipCount, int& importedCount) {
    // Gets one entry per element, even for a track without an id, so index i keeps meaning the
    // same array position in the next reply. Reuse goes by position: a track inserted at the front
    // shifts the others, and they are decoded again unless their neighbour's text happens to be
    // identical.
    std::vector<TrackText> next;
    next.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i < trackTexts_.size() && trackTexts_[i].text == texts[i]) {
            TrackText& kept = trackTexts_[i];
            // Unset for an element that had no id. Such an entry adds nothing to the snapshot, but
            // it is kept so that its text need not be parsed again.
            if (kept.track) {
                // From here to the counts, the effects decodeTrack had on shared state are
                // repeated from the record. Without the seeds, a source used by this track and a
                // changed one would end up listing only the changed track's clips.
                for (const auto& [id, g] : kept.geometry)
                    clipGeometry_[id] = g;
                for (const auto& [seed, clip] : kept.seeds)
                    decodingSeeds_[seed].push_back(clip);
                if (kept.end) lastEnd = std::max(lastEnd, *kept.end);
                clipCount += kept.clips;
                importedCount += kept.imported;
                // A copy, because the kept track serves the next reply too. decodeHostState writes
                // meters into the copy, so the kept one stays free of them.
                out.tracks.push_back(*kept.track);
                trackIDs.push_back(kept.engineID);
            }
            // Moves the entry out of trackTexts_, so kept must not be read after this. Each index
            // is visited once, and the emptied entries are replaced at the end.
            next.push_back(std::move(kept));
            continue;
        }
        TrackText made;
        // An owned copy is needed: the view points into the current reply, while this text is
        // compared with the next one.
        made.text = std::string(texts[i]);
        const EngineJSON track(std::move(fresh[i]));
        if (auto id = track.string({"id", "trackId"})) {
            made.engineID = *id;
            // Passing made as the record applies the clip effects to this snapshot and also stores
            // them for replay.
            made.track = decodeTrack(track, *id, lastEnd, clipCount, importedCount, &made);
            out.tracks.push_back(*made.track);
            trackIDs.push_back(*id);
        }
        next.push_back(std::move(made));
    }
    // Replaced only after the loop, since the old entries are read all the way through it. Entries
    // beyond the new number of tracks go away here.
    trackTexts_ = std::move(next);
}

}  // namespace velkor::engine_client
