// Catalogue commands on the in-memory project: import, instrument devices
// and their zones, MIDI learn and bindings, markers, sections, track and clip
// properties. Every rule is checked before anything is written, so a refusal
// leaves the project as it was. Names not known here go to the routing step.
// Also the recording landing and the clearing of revise lanes.
#include <algorithm>
#include <cctype>
#include <limits>

#include "params.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

namespace P = preview_params;

// Applies commands that arrive as a name with JSON parameters, and turns a mock recording into
// clips and takes. applyCatalog compares the name with one branch after another; a matching branch
// reads its parameters, checks them, writes and returns, and an unmatched name falls through to
// applyRouting. Section edits end in resolveSectionLengths, because lengths depend on neighbouring
// sections. landMockRecording works from the state RecordStart left behind and uses compSession_
// and compLaneID_ to tell whether a pass belongs in the take lane of the one before.
std::string lowered_text(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string uppered_text(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The last path component without its extension.
std::string clip_name_from_path(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    // "a/Kick.wav" gives "Kick" and "a.b.wav" gives "a.b". A dot in first place is kept, so ".wav"
    // stays whole. A path ending in a slash leaves nothing and becomes "Imported".
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base.empty() ? "Imported" : base;
}

// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(const std::string& s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < count; ++n) {
        ++i;
        // UTF-8 continuation bytes have the top bits 10, which the 0xC0 mask isolates. Skipping
        // them keeps the cut from falling inside a character, so a two-byte letter counts once.
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return s.substr(0, i);
}

// The default type differs by caller. A missing channel becomes 0, and a missing number leaves the
// field as StudioMidiControl sets it up; this matters because bindings are found by comparing
// whole controls.
StudioMidiControl control_from(const nlohmann::json& m, const char* defaultType) {
    StudioMidiControl c;
    const std::string* type = P::text(m, "type");
    c.type = type ? *type : defaultType;
    c.channel = P::clamp_int(P::whole(m, "channel").value_or(0));
    if (auto n = P::whole(m, "number")) c.number = P::clamp_int(*n);
    return c;
}

// A tick position as a bar; none when the bar would not fit the stored int.
std::optional<int> bar_of(int64_t ticks, int64_t ticksPerBar) {
    // Bars count from 0 and the rest within the bar is dropped: at 3840 ticks per bar, tick 9600
    // is bar 2. The lower limit of 1 prevents a division by zero.
    const int64_t bar = ticks / std::max<int64_t>(1, ticksPerBar);
    if (bar > std::numeric_limits<int>::max() || bar < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(bar);
}

}  // namespace

// The first match wins, so a name with both "verse" and "chorus" is a verse. Case does not matter,
// and "drop" counts as a chorus.
StudioSectionRole StudioMockEngine::sectionRole(const std::string& name) {
    const std::string n = lowered_text(name);
    if (n.find("verse") != std::string::npos) return StudioSectionRole::verse;
    if (n.find("chorus") != std::string::npos) return StudioSectionRole::chorus;
    if (n.find("drop") != std::string::npos) return StudioSectionRole::chorus;
    if (n.find("bridge") != std::string::npos) return StudioSectionRole::bridge;
    return StudioSectionRole::neutral;
}

std::string StudioMockEngine::targetSummary(const StudioMidiTarget& target) {
    switch (target.kind) {
        case StudioMidiTargetKind::command:
            return target.name.value_or("command");
        case StudioMidiTargetKind::builtin:
            return target.name.value_or("builtin");
        case StudioMidiTargetKind::vantorel:
            // Cut by characters rather than bytes, so a long instruction in any script stays valid
            // UTF-8 text if it was valid before.
            return "Vantorel: " + first_characters(target.instruction.value_or(""), 40);
    }
    // Reached only if the kind holds a value outside the cases above.
    return {};
}

bool StudioMockEngine::applyCatalog(const std::string& name, const nlohmann::json& params) {
    const int64_t tpb = timeSignature_.ticksPerBar();

    // The track and its device named by "trackId" and "deviceId".
    auto device_at = [&](bool mustExist) -> std::optional<std::pair<int, int>> {
        // Missing or mistyped ids and an unknown track give none, whatever mustExist says.
        const auto trackID = P::uuid(params, "trackId");
        const std::string* deviceID = P::text(params, "deviceId");
        if (!trackID || !deviceID) return std::nullopt;
        const auto t = trackIndex(*trackID);
        if (!t) return std::nullopt;
        const auto& devices = tracks_[*t].devices;
        for (std::size_t d = 0; d < devices.size(); ++d)
            if (devices[d].id == *deviceID) return std::pair{*t, static_cast<int>(d)};
        if (mustExist) return std::nullopt;
        // An index of -1 means that the track exists but the device does not, which is what
        // device.add needs to see.
        return std::pair{*t, -1};
    };

    if (name == "project.save") return true;

    if (name == "import.audio") {
        const std::string* path = P::text(params, "sourcePath");
        const auto trackID = P::uuid(params, "targetTrackId");
        const auto clipID = P::uuid(params, "clipId");
        if (!path || path->empty() || !trackID || !clipID) return false;
        const auto t = trackIndex(*trackID);
        if (!t) return false;
        StudioClipSnapshot clip;
        clip.id = *clipID;
        clip.name = clip_name_from_path(*path);
        clip.startTicks = std::max<int64_t>(P::integer(params, "startTicks").value_or(0), 0);
        clip.lengthTicks = tpb >= 1 ? 4 * tpb : 3840;
        // The seed takes in the number of clips on the track, so successive imports there get
        // different seeds.
        clip.waveformSeed = 0x1A110000ull + tracks_[*t].clips.size();
        int newBars = lengthBars_;
        if (tpb >= 1) {
            // An end past what a bar count can hold is refused rather than wrapped.
            const int64_t room = std::numeric_limits<int64_t>::max() - clip.lengthTicks - tpb;
            if (clip.startTicks > room) return false;
            // Rounds up to whole bars: at 3840 ticks per bar, a start of 1000 and a length of
            // 15360 end at 16360, which needs 5 bars. The room check above keeps this sum from
            // overflowing.
            const int64_t bars = (clip.startTicks + clip.lengthTicks + tpb - 1) / tpb;
            if (bars > std::numeric_limits<int>::max()) return false;
            // An import can lengthen the project but never shorten it.
            newBars = std::max<int64_t>(lengthBars_, bars);
        }
        // The first write comes after the last refusal, so a failed import leaves both the clips
        // and the bar count alone.
        tracks_[*t].clips.push_back(std::move(clip));
        lengthBars_ = newBars;
        return true;
    }

    if (name == "device.add") {
        const auto at = device_at(false);
        // An index of 0 or more means that the id is already taken on this track.
        if (!at || at->second >= 0) return false;
        // Can be read without a null check, since device_at gives a value only when "deviceId" is
        // text.
        const std::string& id = *P::text(params, "deviceId");
        if (id.empty()) return false;
        const std::string* kind = P::text(params, "kind");
        StudioDeviceSnapshot d;
        d.id = id;
        d.kind = kind ? *kind : "synth";
        tracks_[at->first].devices.push_back(std::move(d));
        return true;
    }

    if (name == "device.zone.add") {
        const auto at = device_at(true);
        if (!at) return false;
        StudioDeviceSnapshot& d = tracks_[at->first].devices[at->second];
        const std::string* zoneID = P::text(params, "zoneId");
        const std::string* sourceID = P::text(params, "sourceId");
        if (!zoneID || zoneID->empty() || !sourceID || sourceID->empty()) return false;
        // Devices of kind "synth" take no zones.
        if (d.kind == "synth") return false;
        for (const auto& z : d.zones)
            if (z.id == *zoneID) return false;
        const int64_t lo = P::integer(params, "loPitch").value_or(0);
        const int64_t hi = P::integer(params, "hiPitch").value_or(127);
        // Checked in 64 bits before the casts below, so a huge number cannot wrap into the range 0
        // to 127.
        if (lo < 0 || lo > 127 || hi < 0 || hi > 127 || hi < lo) return false;
        // A drum zone covers exactly one pitch. With both bounds missing the defaults are 0 and
        // 127, so a drum zone has to name its pitch.
        if (d.kind == "drum" && lo != hi) return false;
        // Only an identical range is refused: beside 36 to 48, another 36 to 48 fails but 40 to 52
        // is accepted.
        for (const auto& z : d.zones)
            if (z.loPitch == lo && z.hiPitch == hi) return false;
        StudioZoneSnapshot z;
        z.id = *zoneID;
        z.sourceID = *sourceID;
        z.rootPitch = P::clamp_int(P::integer(params, "rootPitch").value_or(60));
        z.loPitch = static_cast<int>(lo);
        z.hiPitch = static_cast<int>(hi);
        z.gainDB = P::number(params, "gainDb").value_or(0);
        z.pan = P::number(params, "pan").value_or(0);
        d.zones.push_back(std::move(z));
        // Ordered by low pitch and then by id; ids are unique within the device, so the order does
        // not depend on when zones were added.
        std::stable_sort(d.zones.begin(), d.zones.end(), [](const auto& a, const auto& b) {
            if (a.loPitch != b.loPitch) return a.loPitch < b.loPitch;
            return a.id < b.id;
        });
        return true;
    }

    if (name == "device.zone.remove") {
        const auto at = device_at(true);
        const std::string* zoneID = P::text(params, "zoneId");
        if (!at || !zoneID) return false;
        auto& zones = tracks_[at->first].devices[at->second].zones;
        auto it = std::find_if(zones.begin(), zones.end(),
                               [&](const auto& z) { return z.id == *zoneID; });
        if (it == zones.end()) return false;
        zones.erase(it);
        return true;
    }

    if (name == "device.param.set") {
        const auto at = device_at(true);
        const std::string* key = P::text(params, "key");
        const auto value = P::number(params, "value");
        // Only keys listed by deviceParamKeys() can be set; setting one again overwrites its
        // value.
        if (!at || !key || !deviceParamKeys().contains(*key) || !value) return false;
        tracks_[at->first].devices[at->second].params[*key] = *value;
        return true;
    }

    if (name == "device.param.clear") {
        const auto at = device_at(true);
        const std::string* key = P::text(params, "key");
        if (!at || !key) return false;
        // Clearing a key that has no value is refused, because erase then removes nothing.
        return tracks_[at->first].devices[at->second].params.erase(*key) > 0;
    }

    if (name == "midi.learn.start") {
        const std::string* device = P::text(params, "device");
        // Starting over drops what an earlier learn had captured, and the host time below marks
        // when this one began.
        mockMidiLearn_ = StudioMidiLearnState{};
        mockMidiLearn_.active = true;
        if (device) mockMidiLearn_.device = *device;
        mockMidiLearn_.ageSeconds = 0.0;
        mockLearnStartHostTime_ = now();
        mockLearnCaptured_ = false;
        return true;
    }

    if (name == "midi.learn.stop") {
        mockMidiLearn_ = StudioMidiLearnState{};
        return true;
    }

    if (name == "midi.binding.set") {
        const nlohmann::json* control = P::map(params, "control");
        const nlohmann::json* target = P::map(params, "target");
        static const nlohmann::json kEmpty = nlohmann::json::object();
        StudioMidiBinding b;
        // A missing control or target is read as an empty object, so defaults fill it in: a
        // "noteOn" control on channel 0 and a target of kind command. An unknown kind also becomes
        // command.
        b.match = control_from(control ? *control : kEmpty, "noteOn");
        const nlohmann::json& t = target ? *target : kEmpty;
        const std::string* kind = P::text(t, "kind");
        b.target.kind =
            kind ? from_raw<StudioMidiTargetKind>(*kind).value_or(StudioMidiTargetKind::command)
                 : StudioMidiTargetKind::command;
        if (const std::string* n = P::text(t, "name")) b.target.name = *n;
        if (const nlohmann::json* p = P::map(t, "params")) b.target.params = *p;
        if (const std::string* i = P::text(t, "instruction")) b.target.instruction = *i;
        const std::string* label = P::text(params, "label");
        b.label = label ? *label : "";
        b.enabled = P::boolean(params, "enabled").value_or(true);
        // Built after the target is complete, since it draws on the name or the instruction.
        b.targetSummary = targetSummary(b.target);
        for (auto& existing : mockMidiBindings_)
            if (existing.match == b.match) {
                // One control has one binding, so setting it again replaces the old entry in
                // place. The old id is copied across before the move overwrites it.
                b.id = existing.id;
                existing = std::move(b);
                return true;
            }
        // A new binding uses its label as id when it has one, otherwise a fresh id.
        b.id = label ? *label : freshID().text();
        mockMidiBindings_.push_back(std::move(b));
        return true;
    }

    if (name == "midi.binding.clear") {
        const nlohmann::json* control = P::map(params, "control");
        if (!control) return false;
        const StudioMidiControl match = control_from(*control, "");
        // Removes by control rather than by id, and succeeds even when nothing matches.
        std::erase_if(mockMidiBindings_, [&](const auto& b) { return b.match == match; });
        return true;
    }

    // Accepted without changing anything.
    if (name == "midi.device.select" || name == "midi.map.import" || name == "midi.map.export" ||
        name == "midi.reload")
        return true;

    if (name == "marker.set") {
        const std::string* id = P::text(params, "markerId");
        const std::string* label = P::text(params, "label");
        const auto ticks = P::integer(params, "positionTicks");
        if (!id || !label || !ticks) return false;
        const auto bar = bar_of(*ticks, tpb);
        if (!bar) return false;
        // A known id is updated in place and an unknown one is added. Only the bar is kept, so a
        // position inside a bar falls back to that bar's start.
        for (auto& m : markers_)
            if (m.id == *id) {
                m.name = *label;
                m.bar = *bar;
                return true;
            }
        markers_.push_back({*id, *label, *bar});
        return true;
    }

    if (name == "marker.remove") {
        const std::string* id = P::text(params, "markerId");
        if (!id) return false;
        return std::erase_if(markers_, [&](const auto& m) { return m.id == *id; }) > 0;
    }

    if (name == "section.set") {
        const std::string* id = P::text(params, "sectionId");
        const std::string* sname = P::text(params, "name");
        const auto ticks = P::integer(params, "startTicks");
        if (!id || !sname || !ticks) return false;
        const auto bar = bar_of(*ticks, tpb);
        if (!bar) return false;
        auto it = std::find_if(sections_.begin(), sections_.end(),
                               [&](const auto& s) { return s.id == *id; });
        if (it == sections_.end()) {
            // The length of 1 is provisional and is replaced by resolveSectionLengths below. The
            // role is taken from the name as sent.
            sections_.push_back({*id, uppered_text(*sname), *bar, 1, sectionRole(*sname)});
        } else {
            it->name = uppered_text(*sname);
            it->startBar = *bar;
            it->role = sectionRole(*sname);
        }
        // Sorts the list, so the iterator above must not be used after this call.
        resolveSectionLengths();
        return true;
    }

    if (name == "section.remove") {
        const std::string* id = P::text(params, "sectionId");
        if (!id) return false;
        if (std::erase_if(sections_, [&](const auto& s) { return s.id == *id; }) == 0) return false;
        // The section before the gap grows to fill it: with starts 0, 4 and 8, removing the one at
        // 4 changes the first length from 4 to 8.
        resolveSectionLengths();
        return true;
    }

    if (name == "track.rename") {
        const auto trackID = P::uuid(params, "trackId");
        const std::string* n = P::text(params, "name");
        if (!trackID || !n || n->empty()) return false;
        const auto t = trackIndex(*trackID);
        if (!t) return false;
        tracks_[*t].name = *n;
        return true;
    }

    if (name == "track.reorder") {
        const auto trackID = P::uuid(params, "trackId");
        const auto to = P::integer(params, "newIndex");
        // newIndex is the place in the finished list, so it must be below the track count; that
        // also keeps the insert in range once the list is one shorter.
        if (!trackID || !to || *to < 0 || *to >= static_cast<int64_t>(tracks_.size())) return false;
        const auto t = trackIndex(*trackID);
        if (!t) return false;
        StudioTrackSnapshot moved = std::move(tracks_[*t]);
        tracks_.erase(tracks_.begin() + *t);
        // With A, B and C, moving A to index 2 gives B, C, A.
        tracks_.insert(tracks_.begin() + *to, std::move(moved));
        return true;
    }

    if (name == "track.setColor") {
        const auto trackID = P::uuid(params, "trackId");
        const std::string* color = P::text(params, "color");
        if (!trackID || !color) return false;
        if (!trackIndex(*trackID)) return false;
        // Colours are kept by track id outside the snapshot, so a reorder does not disturb them.
        trackColors_[*trackID] = *color;
        return true;
    }

    if (name == "track.setHeight") {
        const auto trackID = P::uuid(params, "trackId");
        const auto height = P::number(params, "heightPx");
        if (!trackID || !height) return false;
        const auto whole = P::truncated(*height);
        if (!whole) return false;
        trackHeights_[*trackID] =
            static_cast<int>(std::max<int64_t>(std::min<int64_t>(*whole, 400), 24));
        return true;
    }

    if (name == "clip.rename") {
        const auto clipID = P::uuid(params, "clipId");
        const std::string* n = P::text(params, "name");
        if (!clipID || !n || n->empty()) return false;
        return mutateClip(*clipID, [&](StudioClipSnapshot& c) {
            c.name = *n;
            return true;
        });
    }

    if (name == "clip.setGain") {
        const auto clipID = P::uuid(params, "clipId");
        const auto gain = P::number(params, "gainDb");
        if (!clipID || !gain) return false;
        return mutateClip(*clipID, [&](StudioClipSnapshot& c) {
            // The same range of -60 to 12 dB that MixGain uses for tracks.
            c.gainDB = std::max(std::min(*gain, 12.0), -60.0);
            return true;
        });
    }

    if (name == "clip.mute") {
        const auto clipID = P::uuid(params, "clipId");
        const auto muted = P::flag(params, "muted");
        // Needs an explicit value; a missing "muted" is refused rather than taken as a toggle.
        if (!clipID || !muted) return false;
        return mutateClip(*clipID, [&](StudioClipSnapshot& c) {
            c.muted = *muted;
            return true;
        });
    }

    // Reached only when no name above matched, so the routing step decides whether the command is
    // known.
    return applyRouting(name, params);
}

bool StudioMockEngine::landMockRecording(bool continueCapture) {
    // With no recording running, or with its track gone from the project, there is nowhere to
    // land: the recording ends and the answer is false.
    const auto t = recording_ && recordingTrackID_ ? trackIndex(*recordingTrackID_) : std::nullopt;
    if (!t) {
        recording_ = false;
        recordingTrackID_.reset();
        return false;
    }
    const double at = now();
    const int64_t bar = std::max<int64_t>(timeSignature_.ticksPerBar(), 1);
    // A pass counts as at least 0.75 seconds, which is 1440 ticks at 120 BPM.
    const double elapsed = tempoBPM_ * std::max(at - recordStartHostTime_, 0.75) / 60.0 * 960.0;
    int64_t start = recordStartTicks_;
    // If the transport was not rolling, the start goes to the nearest bar: at 3840 ticks per bar,
    // 1900 becomes 0 and 2000 becomes 3840. A rolling start is kept exactly.
    if (!recordRolling_) start = (start + bar / 2) / bar * bar;
    int64_t length = 0;
    if (recordPunchOutTicks_ && *recordPunchOutTicks_ > start) {
        // A punch-out after the start sets the length exactly, even below one bar. It is compared
        // with the rounded start.
        length = *recordPunchOutTicks_ - start;
    } else {
        // A pass longer than ticks can hold is held at the longest one.
        const int64_t ticks =
            preview_params::truncated(elapsed).value_or(std::numeric_limits<int64_t>::max() / 4);
        // Without a usable punch-out, a pass is never shorter than one bar.
        length = std::max(ticks, bar);
    }
    // Passes with the same track, start and punch-out belong to one session and gather in one take
    // lane.
    const CompKey key{*recordingTrackID_, start, recordPunchOutTicks_};
    StudioTrackSnapshot& track = tracks_[*t];

    // The key alone is not enough: the track must still hold the very lane that the session made,
    // or a new clip and lane are started.
    if (compSession_ && *compSession_ == key && compLaneID_ && track.takeLane &&
        track.takeLane->id == *compLaneID_) {
        auto& takes = track.takeLane->takes;
        // Only the newest pass is picked, so the earlier ones are cleared first. This path adds no
        // clip and leaves the project length alone.
        for (auto& take : takes)
            take.picked = false;
        StudioTakeSnapshot pass;
        pass.id = freshID();
        // Named before the push, so with two takes present the new one is "Pass 3".
        pass.name = "Pass " + std::to_string(takes.size() + 1);
        pass.state = StudioTakeRendered{0xC0FFEE00ull + takes.size()};
        pass.picked = true;
        takes.push_back(std::move(pass));
    } else {
        StudioClipSnapshot clip;
        clip.id = freshID();
        clip.name = "Recording";
        clip.startTicks = start;
        clip.lengthTicks = length;
        clip.waveformSeed = 0xC0FFEE00ull + track.clips.size();
        track.clips.push_back(std::move(clip));
        // The lane covers the same ticks as the new clip and takes the place of a lane the track
        // already had.
        StudioTakeLaneSnapshot lane;
        lane.id = freshID();
        lane.regionStartTicks = start;
        lane.regionLengthTicks = length;
        StudioTakeSnapshot pass;
        pass.id = freshID();
        pass.name = "Pass 1";
        pass.state = StudioTakeRendered{0xC0FFEE00ull};
        pass.picked = true;
        lane.takes.push_back(std::move(pass));
        // The id has to be saved before the lane is moved into the track; it and the key let the
        // next pass find its way back.
        compLaneID_ = lane.id;
        compSession_ = key;
        track.takeLane = std::move(lane);
        // The end is held one bar below the largest tick, so rounding up to whole bars on the next
        // step cannot overflow.
        const int64_t end = start > std::numeric_limits<int64_t>::max() - length - bar
                                ? std::numeric_limits<int64_t>::max() - bar
                                : start + length;
        const int64_t bars = (end + bar - 1) / bar;
        // Recording only ever lengthens the project, and a bar count too large for an int is
        // clamped, where an import would be refused.
        lengthBars_ = P::clamp_int(std::max<int64_t>(lengthBars_, bars));
    }

    if (continueCapture) {
        // Only the timer restarts. The start and punch-out stay, so with the meter unchanged the
        // next pass gets the same key and joins this lane.
        recordStartHostTime_ = at;
    } else {
        // compSession_ and compLaneID_ are left set, so a later recording from the same start and
        // punch-out on this track can still add to the lane.
        recording_ = false;
        recordingTrackID_.reset();
        recordPunchOutTicks_.reset();
    }
    return true;
}

void StudioMockEngine::clearRemainingReviseLanes() {
    for (auto& t : tracks_)
        if (reviseTrackIDs_.contains(t.id)) t.takeLane.reset();
    // Emptied after the loop, which reads it; ids whose track no longer exists are dropped here as
    // well.
    reviseTrackIDs_.clear();
}

}  // namespace velkor::engine_client
