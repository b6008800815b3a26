// Typed commands on the in-memory project, the look-ups the other parts share
// and the transport clock. A refusal answers false and changes nothing.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

// Carries out typed commands by visiting the variant with a short-lived Applier, whose matching
// overload checks the request, writes the engine's fields and answers true or false. Clip commands
// find their clip by id across the tracks, while mixer, device and automation commands reach their
// track through track(). The clock stores no running position: it keeps anchorTicks_ as read at
// anchorHostTime_ and derives the rest from elapsed time and tempo, so a change of play state or
// tempo has to fix a new anchor first. Commands named by text are handed on to applyCatalog.
constexpr int64_t kMinClipTicks = 240;

// Callers test this before std::clamp, because NaN compares false with both bounds and would pass
// through a clamp into the project.
bool finite_all(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Stable, so clips with equal starts keep their order; a clip just pushed to the back lands behind
// the others at the same tick.
void sort_clips(std::vector<StudioClipSnapshot>& clips) {
    std::stable_sort(clips.begin(), clips.end(),
                     [](const auto& a, const auto& b) { return a.startTicks < b.startTicks; });
}

void sort_points(std::vector<StudioAutoPoint>& points) {
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
        // Ids are unique within a lane, so breaking ties by id gives one fixed order however the
        // points were added.
        if (a.positionTicks != b.positionTicks) return a.positionTicks < b.positionTicks;
        return a.id < b.id;
    });
}

// The reference points into the track itself, so edits through it change the project. A target
// other than volume selects the pan lane.
std::vector<StudioAutoPoint>& lane_of(StudioTrackSnapshot& t, StudioAutoTarget target) {
    return target == StudioAutoTarget::volume ? t.volumeAutomation : t.panAutomation;
}

// The flags repeat whether a lane has points, so this must run after a lane is edited or the flag
// goes stale.
void refresh_lane_flag(StudioTrackSnapshot& t, StudioAutoTarget target) {
    if (target == StudioAutoTarget::volume)
        t.hasVolumeAutomation = !t.volumeAutomation.empty();
    else
        t.hasPanAutomation = !t.panAutomation.empty();
}

// The iterator is good only until the lane is next grown, erased from or sorted.
std::vector<StudioAutoPoint>::iterator point_in(std::vector<StudioAutoPoint>& lane,
                                                const std::string& id) {
    return std::find_if(lane.begin(), lane.end(), [&](const auto& p) { return p.id == id; });
}

}  // namespace

// Answers the track index and then the clip index. Both go stale as soon as a track or clip is
// inserted, removed or reordered.
std::optional<std::pair<int, int>> StudioMockEngine::findClip(const Uuid& clipID) const {
    for (std::size_t t = 0; t < tracks_.size(); ++t)
        for (std::size_t c = 0; c < tracks_[t].clips.size(); ++c)
            if (tracks_[t].clips[c].id == clipID)
                return std::pair{static_cast<int>(t), static_cast<int>(c)};
    return std::nullopt;
}

std::optional<StudioClipSnapshot> StudioMockEngine::removeClip(const Uuid& clipID) {
    const auto at = findClip(clipID);
    if (!at) return std::nullopt;
    auto& clips = tracks_[at->first].clips;
    // The clip is moved out before the erase, which destroys its slot and shifts later clips down
    // by one.
    StudioClipSnapshot out = std::move(clips[at->second]);
    clips.erase(clips.begin() + at->second);
    return out;
}

std::optional<int> StudioMockEngine::trackIndex(const Uuid& trackID) const {
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].id == trackID) return static_cast<int>(i);
    return std::nullopt;
}

// Reads a one-based position: with three tracks "t3" gives index 2, while "t0", "t4" and a bare
// "t" give none. The id follows the track's place in the list, so it names another track after a
// reorder.
std::optional<int> StudioMockEngine::trackIndex(std::string_view engineID) const {
    if (engineID.size() < 2 || engineID[0] != 't') return std::nullopt;
    const std::string_view digits = engineID.substr(1);
    // from_chars would take a minus sign for a signed type, so "t-1" has to be turned away here.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int64_t n = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // A number too large for int64_t ends here with an error code instead of a wrapped value.
    if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
    if (n < 1 || n > static_cast<int64_t>(tracks_.size())) return std::nullopt;
    return static_cast<int>(n - 1);
}

// Must run after a change to sections_, since a section's length depends on where the next one
// starts and the last one runs to lengthBars_. Starts 0 and 8 in a 16-bar project give lengths 8
// and 8.
void StudioMockEngine::resolveSectionLengths() {
    std::stable_sort(sections_.begin(), sections_.end(),
                     [](const auto& a, const auto& b) { return a.startBar < b.startBar; });
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const int next = i + 1 < sections_.size() ? sections_[i + 1].startBar : lengthBars_;
        // Two sections on the same bar would give the first a length of 0, and a last section
        // starting past the project's end a negative one; both become 1.
        sections_[i].lengthBars = std::max(next - sections_[i].startBar, 1);
    }
}

int64_t StudioMockEngine::projectEndTicks() const {
    // Widened before the multiplication so that the product is formed in 64 bits.
    return static_cast<int64_t>(lengthBars_) * timeSignature_.ticksPerBar();
}

// Not a plain read: reaching the project end stops the transport. While stopped, the answer is the
// anchor. While playing, a beat is 960 ticks, so one second at 120 BPM adds 120 / 60 * 960 = 1920
// ticks.
int64_t StudioMockEngine::currentPositionTicks(double at) {
    if (!isPlaying_) return anchorTicks_;
    // The host clock is monotonic; a reading before the anchor counts as no time.
    const double elapsed = std::max((at - anchorHostTime_) * (tempoBPM_ / 60.0 * 960.0), 0.0);
    const int64_t end = projectEndTicks();
    // A reading past the end (or beyond what ticks can hold) is the end.
    if (std::isfinite(elapsed) && elapsed < static_cast<double>(end - anchorTicks_)) {
        // The elapsed value is finite and below the distance to the end here, so the cast fits; it
        // drops the fraction of a tick.
        const int64_t p = anchorTicks_ + static_cast<int64_t>(elapsed);
        if (p < end) return p;
    }
    // Parks the position at the end and stops. No transport command caused this change, so
    // revision_ is raised here; the next call takes the stopped path and does not raise it again.
    anchorTicks_ = end;
    isPlaying_ = false;
    ++revision_;
    return end;
}

// Nested in the engine so that its overloads can write private state through the reference. It
// holds nothing else and lives for one apply() call.
struct StudioMockEngine::Applier {
    StudioMockEngine& e;

    // The pointer leads into tracks_ and must not be kept across an insert or erase there; null
    // means no track has this id.
    StudioTrackSnapshot* track(const Uuid& id) {
        const auto i = e.trackIndex(id);
        return i ? &e.tracks_[*i] : nullptr;
    }

    bool operator()(const cmd::TransportSeek& c) {
        // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
        // Seeking leaves the play state alone, and the new host time makes playback count on from
        // the new spot.
        e.anchorTicks_ = std::clamp<int64_t>(c.ticks, 0, std::max<int64_t>(e.projectEndTicks(), 0));
        e.anchorHostTime_ = e.now();
        return true;
    }
    bool operator()(const cmd::TransportPlay&) {
        // A second play leaves the running anchor untouched.
        if (e.isPlaying_) return true;
        e.anchorTicks_ = e.currentPositionTicks(e.now());
        // Without a fresh host time, the time spent stopped would count as played.
        e.anchorHostTime_ = e.now();
        e.isPlaying_ = true;
        return true;
    }
    bool operator()(const cmd::TransportStop&) {
        // The position has to be read while isPlaying_ is still true; afterwards the clock would
        // answer the old anchor and the played stretch would be lost.
        e.anchorTicks_ = e.currentPositionTicks(e.now());
        e.isPlaying_ = false;
        return true;
    }
    bool operator()(const cmd::TransportLoopSet& c) {
        // An end below 0 leaves no loop once the start is clamped to 0.
        if (c.start >= c.end || c.end <= 0) return false;
        // A start of -480 with an end of 960 is stored as 0 to 960.
        e.loopRegion_ = TickLoop{std::max<int64_t>(c.start, 0), c.end};
        return true;
    }
    bool operator()(const cmd::TransportLoopClear&) {
        e.loopRegion_.reset();
        return true;
    }
    bool operator()(const cmd::TransportMetronome& c) {
        e.metronomeEnabled_ = c.enabled;
        return true;
    }
    bool operator()(const cmd::ClipMove& c) {
        StudioTrackSnapshot* dest = track(c.toTrackID);
        // Both ends are checked before the clip is taken out, so a refused move cannot lose it.
        if (!dest || !e.findClip(c.clipID)) return false;
        const Uuid destID = dest->id;
        StudioClipSnapshot clip = *e.removeClip(c.clipID);
        // The latest start that keeps the whole clip inside the project: with an end of 15360 and
        // a length of 3840 it is 11520. A clip longer than the project goes to 0.
        const int64_t latest = std::max<int64_t>(e.projectEndTicks() - clip.lengthTicks, 0);
        clip.startTicks = std::min(std::max<int64_t>(c.toStartTicks, 0), latest);
        // Looked up again by the saved id, so no pointer is carried across the removal. Source and
        // destination may be the same track.
        StudioTrackSnapshot* to = track(destID);
        to->clips.push_back(std::move(clip));
        sort_clips(to->clips);
        return true;
    }
    bool operator()(const cmd::ClipTrim& c) {
        // The shortest length is 240 ticks, a quarter of a 960-tick beat.
        if (c.newLengthTicks < kMinClipTicks || c.newStartTicks < 0) return false;
        int64_t end = 0;
        // The sum itself is not used; the call proves that the clip's end fits in 64 bits.
        if (__builtin_add_overflow(c.newStartTicks, c.newLengthTicks, &end)) return false;
        return e.mutateClip(c.clipID, [&](StudioClipSnapshot& clip) {
            // The source offset moves with the left edge, so the remaining material keeps its
            // place in time: from start 960 and offset 0, a new start of 1440 gives offset 480. An
            // offset that would fall below 0 is held at 0. The fields are written only after both
            // sums have succeeded.
            int64_t delta = 0;
            int64_t offset = 0;
            if (__builtin_sub_overflow(c.newStartTicks, clip.startTicks, &delta) ||
                __builtin_add_overflow(clip.sourceOffsetTicks, delta, &offset))
                return false;
            clip.sourceOffsetTicks = std::max<int64_t>(0, offset);
            clip.startTicks = c.newStartTicks;
            clip.lengthTicks = c.newLengthTicks;
            return true;
        });
    }
    bool operator()(const cmd::ClipSplit& c) {
        const auto at = e.findClip(c.clipID);
        if (!at) return false;
        auto& clips = e.tracks_[at->first].clips;
        StudioClipSnapshot& clip = clips[at->second];
        const int64_t s = clip.startTicks;
        const int64_t len = clip.lengthTicks;
        // The cut must lie strictly inside, so neither half is empty. Comparing distances avoids
        // adding start and length.
        if (!(s < c.atTicks && c.atTicks - s < len)) return false;
        StudioClipSnapshot right = clip;
        right.id = e.freshID();
        // A clip from 0 to 3840 cut at 960 leaves 960 ticks on the left and 2880 on the right,
        // whose source offset grows by 960 so the material runs on across the cut.
        right.startTicks = c.atTicks;
        right.lengthTicks = len - (c.atTicks - s);
        right.sourceOffsetTicks = clip.sourceOffsetTicks + (c.atTicks - s);
        // The fades at the cut go, while the left half keeps its fade-in and the right half its
        // fade-out.
        right.fadeInTicks = 0;
        clip.lengthTicks = c.atTicks - s;
        clip.fadeOutTicks = 0;
        // Inserted last, because growing the vector can move its elements and leave the clip
        // reference dangling.
        clips.insert(clips.begin() + at->second + 1, std::move(right));
        return true;
    }
    bool operator()(const cmd::ClipDuplicate& c) {
        const auto at = e.findClip(c.clipID);
        if (!at) return false;
        auto& clips = e.tracks_[at->first].clips;
        StudioClipSnapshot copy = clips[at->second];
        // The copy starts where the source ends: 960 plus 3840 gives 4800. On overflow only this
        // local copy has been written, so the project is untouched.
        if (__builtin_add_overflow(copy.startTicks, copy.lengthTicks, &copy.startTicks))
            return false;
        copy.id = e.freshID();
        clips.insert(clips.begin() + at->second + 1, std::move(copy));
        return true;
    }
    bool operator()(const cmd::ClipRemove& c) { return e.removeClip(c.clipID).has_value(); }
    bool operator()(const cmd::ClipFadeSet& c) {
        return e.mutateClip(c.clipID, [&](StudioClipSnapshot& clip) {
            const int64_t len = std::max<int64_t>(clip.lengthTicks, 0);
            // The fade-in has first claim and the fade-out gets what is left, so they never
            // overlap: in a 1000-tick clip, 700 and 500 become 700 and 300.
            clip.fadeInTicks = std::clamp<int64_t>(c.fadeInTicks, 0, len);
            clip.fadeOutTicks = std::clamp<int64_t>(c.fadeOutTicks, 0, len - clip.fadeInTicks);
            return true;
        });
    }
    bool operator()(const cmd::TrackMute& c) {
        auto* t = track(c.trackID);
        if (!t) return false;
        t->muted = c.muted;
        return true;
    }
    bool operator()(const cmd::TrackSolo& c) {
        auto* t = track(c.trackID);
        if (!t) return false;
        t->soloed = c.soloed;
        return true;
    }
    bool operator()(const cmd::TrackArm& c) {
        auto* t = track(c.trackID);
        if (!t) return false;
        t->armed = c.armed;
        return true;
    }
    bool operator()(const cmd::TrackSetInputChannel& c) {
        auto* t = track(c.trackID);
        if (!t) return false;
        t->inputChannel = std::max(c.channel, 0);
        return true;
    }
    bool operator()(const cmd::TrackAdd& c) {
        const auto parsed = Uuid::parse(c.trackID);
        // An id that does not parse is replaced by a fresh one, whereas a valid id already in use
        // is refused.
        const Uuid id = parsed ? *parsed : e.freshID();
        if (e.trackIndex(id)) return false;
        StudioTrackSnapshot t;
        t.id = id;
        t.name = c.name.empty() ? "Audio 1" : c.name;
        t.kind = StudioStemKind::imported;
        t.eq = StudioEqBand::defaults();
        t.meter = {-120, -120};
        // Out-of-range positions go to the nearest end; an index equal to the track count appends.
        const int at = std::clamp(c.index, 0, static_cast<int>(e.tracks_.size()));
        e.tracks_.insert(e.tracks_.begin() + at, std::move(t));
        return true;
    }
    bool operator()(const cmd::TrackRemove& c) {
        const auto i = e.trackIndex(c.trackID);
        // A track that still holds clips is refused, so its clips must be moved or removed first.
        if (!i || !e.tracks_[*i].clips.empty()) return false;
        e.tracks_.erase(e.tracks_.begin() + *i);
        return true;
    }
    bool operator()(const cmd::DeviceAdd& c) {
        auto* t = track(c.trackID);
        if (!t || c.deviceID.empty()) return false;
        // Device ids need to be unique only within their own track.
        for (const auto& d : t->devices)
            if (d.id == c.deviceID) return false;
        t->devices.push_back(StudioDeviceSnapshot{c.deviceID, c.kind, {}, {}});
        return true;
    }
    bool operator()(const cmd::DeviceRemove& c) {
        auto* t = track(c.trackID);
        if (!t) return false;
        auto it = std::find_if(t->devices.begin(), t->devices.end(),
                               [&](const auto& d) { return d.id == c.deviceID; });
        if (it == t->devices.end()) return false;
        t->devices.erase(it);
        return true;
    }
    bool operator()(const cmd::RecordStart& c) {
        auto* t = track(c.trackID);
        if (!t || !t->armed) return false;
        e.recording_ = true;
        e.recordingTrackID_ = c.trackID;
        const double at = e.now();
        // Asked before isPlaying_ is read, because this call can itself stop a transport that has
        // reached the end.
        const int64_t p = e.currentPositionTicks(at);
        e.recordRolling_ = e.isPlaying_;
        // The live position wins when no start is given, or when the transport is rolling without
        // a punch-out. Otherwise the requested start counts, held at 0 or later.
        if ((e.isPlaying_ && !c.punchOutTicks) || !c.startTicks)
            e.recordStartTicks_ = std::max<int64_t>(0, p);
        else
            e.recordStartTicks_ = std::max<int64_t>(0, *c.startTicks);
        e.recordPunchOutTicks_ = c.punchOutTicks;
        e.recordStartHostTime_ = at;
        return true;
    }
    bool operator()(const cmd::RecordInputListen& c) {
        // Listening cannot be switched on during a recording; the command is still accepted and
        // leaves it off.
        e.inputListening_ = c.enabled && !e.recording_;
        return true;
    }
    // Rotate lands the current pass and goes on capturing, while stop lands it and ends the
    // recording.
    bool operator()(const cmd::RecordRotate&) { return e.landMockRecording(true); }
    bool operator()(const cmd::RecordStop&) { return e.landMockRecording(false); }
    bool operator()(const cmd::RecordCancel&) {
        // Saved before the reset, since the answer tells whether a recording was running.
        const bool was = e.recording_;
        e.recording_ = false;
        e.recordingTrackID_.reset();
        e.recordPunchOutTicks_.reset();
        e.inputListening_ = false;
        return was;
    }
    bool operator()(const cmd::ProjectSetTempo& c) {
        if (!(c.bpm >= 20 && c.bpm <= 300)) return false;  // NaN too
        // The position is fixed under the old tempo first. Ten seconds from tick 0 at 120 BPM are
        // 19200 ticks; switching to 60 without a new anchor would make the same time read as 9600.
        e.anchorTicks_ = e.currentPositionTicks(e.now());
        e.anchorHostTime_ = e.now();
        e.tempoBPM_ = c.bpm;
        return true;
    }
    bool operator()(const cmd::ProjectSetTimeSig& c) {
        if (c.numerator < 1 || c.numerator > 32) return false;
        if (c.denominator != 2 && c.denominator != 4 && c.denominator != 8) return false;
        // The bar count stays as it is, so the project end in ticks moves with the bar size.
        e.timeSignature_ = {c.numerator, c.denominator};
        return true;
    }
    bool operator()(const cmd::ProjectSetKey& c) {
        if (c.key.empty()) return false;
        e.key_ = c.key;
        return true;
    }
    bool operator()(const cmd::MixGain& c) {
        auto* t = track(c.trackID);
        if (!t || !finite_all({c.gainDB})) return false;
        t->volumeDB = std::clamp(c.gainDB, -60.0, 12.0);
        return true;
    }
    bool operator()(const cmd::MixPan& c) {
        auto* t = track(c.trackID);
        if (!t || !finite_all({c.pan})) return false;
        t->pan = std::clamp(c.pan, -1.0, 1.0);
        return true;
    }
    bool operator()(const cmd::MixEq& c) {
        auto* t = track(c.trackID);
        // The band is used as an index into eq, so it is checked against the size first.
        if (!t || c.band < 0 || c.band >= static_cast<int>(t->eq.size())) return false;
        // One value that is not finite refuses the whole band, so a band is never half updated.
        if (!finite_all({c.freqHz, c.gainDB, c.q})) return false;
        t->eq[c.band] = {c.band, std::clamp(c.freqHz, 20.0, 20000.0),
                         std::clamp(c.gainDB, -24.0, 24.0), std::clamp(c.q, 0.05, 10.0)};
        return true;
    }
    bool operator()(const cmd::MixSend& c) {
        auto* t = track(c.trackID);
        if (!t || !finite_all({c.amount})) return false;
        (c.bus == StudioSendBus::a ? t->sendA : t->sendB) = std::clamp(c.amount, 0.0, 1.0);
        return true;
    }
    bool operator()(const cmd::MixMasterGain& c) {
        if (!finite_all({c.gainDB})) return false;
        e.master_.volumeDB = std::clamp(c.gainDB, -60.0, 12.0);
        return true;
    }
    bool operator()(const cmd::MixLimiterSet& c) {
        // Checked ahead of the on/off switch too, so a bad number leaves the limiter wholly as it
        // was.
        if (!finite_all({c.ceilingDB, c.releaseMs})) return false;
        e.master_.limiterEnabled = c.enabled;
        e.master_.limiterCeilingDBTP = std::clamp(c.ceilingDB, -6.0, 0.0);
        e.master_.limiterReleaseMs = std::clamp(c.releaseMs, 1.0, 1000.0);
        return true;
    }
    // Accepted without touching the project.
    bool operator()(const cmd::AutolaneShow&) { return true; }
    bool operator()(const cmd::AutopointAdd& c) {
        auto* t = track(c.trackID);
        if (!t || !finite_all({c.value})) return false;
        auto& lane = lane_of(*t, c.target);
        if (point_in(lane, c.pointID) != lane.end()) return false;
        // Negative positions are held at 0, while the value is stored as sent once it is known to
        // be finite.
        lane.push_back({c.pointID, std::max<int64_t>(c.positionTicks, 0), c.value});
        sort_points(lane);
        refresh_lane_flag(*t, c.target);
        return true;
    }
    bool operator()(const cmd::AutopointMove& c) {
        auto* t = track(c.trackID);
        if (!t || !finite_all({c.value})) return false;
        auto& lane = lane_of(*t, c.target);
        auto it = point_in(lane, c.pointID);
        if (it == lane.end()) return false;
        it->positionTicks = std::max<int64_t>(c.positionTicks, 0);
        it->value = c.value;
        // Sorting may put another point where the iterator stands, so the point is fully written
        // before this.
        sort_points(lane);
        refresh_lane_flag(*t, c.target);
        return true;
    }
    bool operator()(const cmd::AutopointRemove& c) {
        auto* t = track(c.trackID);
        if (!t) return false;
        auto& lane = lane_of(*t, c.target);
        auto it = point_in(lane, c.pointID);
        if (it == lane.end()) return false;
        // Erasing keeps the remaining points in order, so no sort is needed.
        lane.erase(it);
        refresh_lane_flag(*t, c.target);
        return true;
    }
    bool operator()(const cmd::AutolaneClear& c) {
        auto* t = track(c.trackID);
        if (!t) return false;
        // Clearing a lane that is already empty still counts as success.
        lane_of(*t, c.target).clear();
        refresh_lane_flag(*t, c.target);
        return true;
    }
    bool operator()(const cmd::Catalog& c) { return e.applyCatalog(c.name, c.params); }
};

bool StudioMockEngine::apply(const StudioEngineCommand& command) {
    // std::visit needs an overload for each alternative, so a new command type without one does
    // not compile.
    return std::visit(Applier{*this}, command);
}

}  // namespace velkor::engine_client
