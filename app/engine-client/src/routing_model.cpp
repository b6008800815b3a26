// The routing graph's queries, node reference text and the effect tables.
#include <algorithm>
#include <cstdio>

#include "velkor/engine_client/routing_records.hpp"

namespace velkor::engine_client {

// ---- node references ----

namespace StudioNodeRefs {

// Returns a reference into r, so it must not outlive the node reference it came from. The master
// has no id of its own and gets a static empty string, which keeps the returned reference valid.
const std::string& idOf(const StudioNodeRef& r) {
    static const std::string kNone;
    if (const auto* t = std::get_if<StudioNodeRefTrack>(&r)) return t->trackID;
    if (const auto* b = std::get_if<StudioNodeRefBus>(&r)) return b->nodeID;
    return kNone;
}

// The inverse of parse for ids that pass id_ok. The id is not checked here, so "a b" becomes
// "track.a b", which parse would reject.
std::string text(const StudioNodeRef& r) {
    if (const auto* t = std::get_if<StudioNodeRefTrack>(&r)) return "track." + t->trackID;
    if (const auto* b = std::get_if<StudioNodeRefBus>(&r)) return "bus." + b->nodeID;
    return "master";
}

namespace {
// Single ASCII letters, digits, "-" and "_" only; a byte at or above 0x80 is
// part of a character outside ASCII, which rejects the id.
bool id_ok(std::string_view id) {
    // Needed because all_of is true for an empty range; without it "track." would parse as a track
    // with no id.
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}
}  // namespace

std::optional<StudioNodeRef> parse(std::string_view text) {
    // The match is exact and case matters, so "Master" or "master." ends in nullopt.
    if (text == "master") return master();
    if (text.starts_with("track.")) {
        // 6 is the length of "track.", so "track.t1" leaves "t1". A further dot, as in
        // "track.a.b", fails id_ok.
        auto rest = text.substr(6);
        if (!id_ok(rest)) return std::nullopt;
        return track(std::string(rest));
    }
    if (text.starts_with("bus.")) {
        auto rest = text.substr(4);
        if (!id_ok(rest)) return std::nullopt;
        return bus(std::string(rest));
    }
    return std::nullopt;
}

}  // namespace StudioNodeRefs

// Uses the standard hash of the variant, which needs a std::hash for each of its alternatives, so
// a new kind of node must bring one.
std::size_t StudioNodeRefHash::operator()(const StudioNodeRef& r) const {
    return std::hash<StudioNodeRef>{}(r);
}

// ---- the graph ----

const StudioRouteNode* StudioRoutingState::node(std::string_view id) const {
    // A linear search in which the first match wins. The pointer refers into nodes and is invalid
    // once that vector grows or is replaced.
    for (const auto& n : nodes)
        if (n.id == id) return &n;
    return nullptr;
}

// Returns a reference into the state, or a static empty chain when the track or bus is unknown. A
// caller can therefore loop over the result without a check, but cannot tell an unknown host from
// one without effects.
const std::vector<StudioFx>& StudioRoutingState::chain(const StudioNodeRef& ref) const {
    static const std::vector<StudioFx> kEmpty;
    if (const auto* t = std::get_if<StudioNodeRefTrack>(&ref)) {
        auto it = trackFx.find(t->trackID);
        return it == trackFx.end() ? kEmpty : it->second;
    }
    if (const auto* b = std::get_if<StudioNodeRefBus>(&ref)) {
        const StudioRouteNode* n = node(b->nodeID);
        return n ? n->fx : kEmpty;
    }
    // Whatever is neither a track nor a bus is the master.
    return masterFx;
}

// The search stays within one host's chain, so equal effect ids on different hosts do not collide.
// The pointer refers into the state and ends with it.
const StudioFx* StudioRoutingState::fx(const StudioNodeRef& host, std::string_view id) const {
    for (const auto& f : chain(host))
        if (f.id == id) return &f;
    return nullptr;
}

// Adds the three places where effects live: two on the master, one on each of three tracks and
// none on the buses gives 5.
int StudioRoutingState::totalFxCount() const {
    std::size_t n = masterFx.size();
    for (const auto& [id, c] : trackFx)
        n += c.size();
    for (const auto& node : nodes)
        n += node.fx.size();
    return static_cast<int>(n);
}

// Returns copies in the order of edges, so the result stays usable after the state changes.
std::vector<StudioRouteEdge> StudioRoutingState::outgoing(const StudioNodeRef& ref) const {
    std::vector<StudioRouteEdge> out;
    for (const auto& e : edges)
        if (e.from == ref) out.push_back(e);
    return out;
}

std::vector<std::pair<StudioNodeRef, StudioNodeRef>> StudioRoutingState::sidechainLinks() const {
    // In each pair the first is the source that drives the effect and the second is the node
    // hosting it. There is one pair per effect, so two compressors on one track with the same
    // source give the same pair twice. Tracks come first, then buses, then the master.
    std::vector<std::pair<StudioNodeRef, StudioNodeRef>> out;
    // trackFx is ordered by id already, so two equal states list alike.
    for (const auto& [id, c] : trackFx)
        for (const auto& f : c)
            if (f.sidechain) out.emplace_back(*f.sidechain, StudioNodeRefs::track(id));
    for (const auto& n : nodes)
        for (const auto& f : n.fx)
            if (f.sidechain) out.emplace_back(*f.sidechain, StudioNodeRefs::bus(n.id));
    for (const auto& f : masterFx)
        if (f.sidechain) out.emplace_back(*f.sidechain, StudioNodeRefs::master());
    return out;
}

// ---- effect tables ----

std::string StudioFxParamSpec::format(double value) const {
    if (isSwitch) {
        // The detector is the only switch with its own wording; any other is shown as polarity, so
        // a new switch needs a case here. A value of exactly 0.5 counts as on.
        if (key == "detector") return value >= 0.5 ? "RMS" : "PEAK";
        return value >= 0.5 ? "INV" : "NORM";
    }
    // Precision follows the range. A span of at most 4 gets two decimals, so a mix of 0.35 shows
    // "0.35". Otherwise a maximum up to 100 gets one: a threshold from -60 to 0 shows "-12.0 dB",
    // and a band Q of 0.707 shows "0.7". Larger maxima get none, as in "80 Hz".
    const int decimals = maxValue - minValue <= 4 ? 2 : (maxValue <= 100 ? 1 : 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    // Returns early so that a value without a unit has no trailing space.
    if (unit.empty()) return buf;
    return std::string(buf) + " " + unit;
}

namespace {
using S = StudioFxParamSpec;
// The numbers in each row below are default, minimum and maximum, followed by the switch and
// automatable flags. In the first row, 80, 20, 20000 means a default of 80 Hz within 20 to 20000.
S p(const char* key, const char* label, const char* unit, double def, double lo, double hi, bool sw,
    bool autom) {
    return S{key, label, unit, def, lo, hi, sw, autom};
}
}  // namespace

// Each table is built on its first call and then shared, so the returned reference stays valid. No
// band key is automatable, and the text in fxAutomationNote states the count of 12 literally, so
// both must change together.
const std::vector<S>& S::eq() {
    static const std::vector<S> k{p("band0Freq", "LO f", "Hz", 80, 20, 20000, false, false),
                                  p("band0Gain", "LO", "dB", 0, -24, 24, false, false),
                                  p("band0Q", "LO Q", "", 0.707, 0.05, 10, false, false),
                                  p("band1Freq", "LM f", "Hz", 250, 20, 20000, false, false),
                                  p("band1Gain", "LM", "dB", 0, -24, 24, false, false),
                                  p("band1Q", "LM Q", "", 0.707, 0.05, 10, false, false),
                                  p("band2Freq", "HM f", "Hz", 2500, 20, 20000, false, false),
                                  p("band2Gain", "HM", "dB", 0, -24, 24, false, false),
                                  p("band2Q", "HM Q", "", 0.707, 0.05, 10, false, false),
                                  p("band3Freq", "HI f", "Hz", 8000, 20, 20000, false, false),
                                  p("band3Gain", "HI", "dB", 0, -24, 24, false, false),
                                  p("band3Q", "HI Q", "", 0.707, 0.05, 10, false, false)};
    return k;
}
// Attack and release are the two rows not marked automatable, and fxAutomationNote derives its
// text from those flags. The detector is stored as a number from 0 to 1, and its default 0 reads
// "PEAK".
const std::vector<S>& S::compressor() {
    static const std::vector<S> k{p("threshold", "THRESH", "dB", -12, -60, 0, false, true),
                                  p("ratio", "RATIO", ":1", 4, 1, 20, false, true),
                                  p("knee", "KNEE", "dB", 0, 0, 24, false, true),
                                  p("attack", "ATK", "ms", 10, 0, 200, false, false),
                                  p("release", "REL", "ms", 100, 1, 2000, false, false),
                                  p("makeup", "MAKEUP", "dB", 0, -24, 24, false, true),
                                  p("mix", "MIX", "", 1, 0, 1, false, true),
                                  p("detector", "DET", "", 0, 0, 1, true, true)};
    return k;
}
const std::vector<S>& S::gate() {
    static const std::vector<S> k{p("threshold", "THRESH", "dB", -40, -96, 0, false, true),
                                  p("attack", "ATK", "ms", 1, 0, 200, false, false),
                                  p("hold", "HOLD", "ms", 10, 0, 2000, false, true),
                                  p("release", "REL", "ms", 100, 1, 2000, false, false),
                                  p("range", "RANGE", "dB", -96, -96, 0, false, true),
                                  p("detector", "DET", "", 0, 0, 1, true, true)};
    return k;
}
// The feedback range ends below 1, the point at which repeats would no longer die away.
const std::vector<S>& S::delay() {
    static const std::vector<S> k{p("time", "TIME", "ms", 375, 1, 2000, false, true),
                                  p("feedback", "FDBK", "", 0.35, 0, 0.95, false, true),
                                  p("tone", "TONE", "", 0.4, 0, 0.99, false, true),
                                  p("mix", "MIX", "", 0.35, 0, 1, false, true)};
    return k;
}
const std::vector<S>& S::reverb() {
    static const std::vector<S> k{p("damping", "DAMP", "", 0.35, 0, 0.99, false, true),
                                  p("size", "SIZE", "", 0.84, 0, 0.98, false, true),
                                  p("mix", "MIX", "", 0.3, 0, 1, false, true)};
    return k;
}
// Key and label differ in the last row: lookups through spec use "gain", while the person reads
// "OUT".
const std::vector<S>& S::saturator() {
    static const std::vector<S> k{p("drive", "DRIVE", "dB", 0, -24, 36, false, true),
                                  p("mix", "MIX", "", 1, 0, 1, false, true),
                                  p("gain", "OUT", "dB", 0, -24, 24, false, true)};
    return k;
}
const std::vector<S>& S::chorus() {
    static const std::vector<S> k{p("rate", "RATE", "Hz", 0.8, 0.01, 20, false, true),
                                  p("depth", "DEPTH", "ms", 3, 0, 9, false, true),
                                  p("mix", "MIX", "", 0.5, 0, 1, false, true),
                                  p("spread", "SPREAD", "", 0.25, 0, 1, false, true)};
    return k;
}
// Polarity is the switch that format shows as "NORM" or "INV"; its default 0 reads "NORM".
const std::vector<S>& S::utility() {
    static const std::vector<S> k{p("gain", "GAIN", "dB", 0, -96, 24, false, true),
                                  p("pan", "PAN", "", 0, -1, 1, false, true),
                                  p("width", "WIDTH", "", 1, 0, 2, false, true),
                                  p("polarity", "POL", "", 0, 0, 1, true, true)};
    return k;
}
const std::vector<S>& S::limiter() {
    static const std::vector<S> k{p("ceiling", "CEIL", "dB", -1, -24, 0, false, true),
                                  p("release", "REL", "ms", 50, 1, 1000, false, false)};
    return k;
}

namespace StudioFxKinds {

// A hand-kept list that the compiler does not compare with the enum. A new kind missing here would
// not appear in StudioEffectsCatalog::labels, whose order also comes from this list.
const std::vector<StudioFxKind>& allCases() {
    using K = StudioFxKind;
    static const std::vector<K> k{K::eq,        K::compressor, K::gate,    K::delay,  K::reverb,
                                  K::saturator, K::chorus,     K::utility, K::limiter};
    return k;
}

std::string label(StudioFxKind kind) {
    // Without a default case, a compiler that warns about unhandled enum values can point out a
    // new kind. The empty text after the switch serves values outside the enum.
    switch (kind) {
        case StudioFxKind::eq:
            return "EQ";
        case StudioFxKind::compressor:
            return "Compressor";
        case StudioFxKind::gate:
            return "Gate";
        case StudioFxKind::delay:
            return "Delay";
        case StudioFxKind::reverb:
            return "Reverb";
        case StudioFxKind::saturator:
            return "Saturator";
        case StudioFxKind::chorus:
            return "Chorus";
        case StudioFxKind::utility:
            return "Utility";
        case StudioFxKind::limiter:
            return "Limiter";
    }
    return {};
}

bool acceptsSidechain(StudioFxKind kind) {
    return kind == StudioFxKind::compressor || kind == StudioFxKind::gate;
}

int latencyFrames(StudioFxKind kind) {
    return kind == StudioFxKind::limiter ? 96 : 0;
}

// Maps each kind to its shared table. The function returns a reference and so has to return some
// table: a value outside the enum gets the EQ's.
const std::vector<StudioFxParamSpec>& paramSpecs(StudioFxKind kind) {
    switch (kind) {
        case StudioFxKind::eq:
            return S::eq();
        case StudioFxKind::compressor:
            return S::compressor();
        case StudioFxKind::gate:
            return S::gate();
        case StudioFxKind::delay:
            return S::delay();
        case StudioFxKind::reverb:
            return S::reverb();
        case StudioFxKind::saturator:
            return S::saturator();
        case StudioFxKind::chorus:
            return S::chorus();
        case StudioFxKind::utility:
            return S::utility();
        case StudioFxKind::limiter:
            return S::limiter();
    }
    return S::eq();
}

// Returns a copy of the row, or nullopt when this kind has no such key: "ratio" is found for the
// compressor but not for the gate.
std::optional<StudioFxParamSpec> spec(StudioFxKind kind, std::string_view key) {
    for (const auto& s : paramSpecs(kind))
        if (s.key == key) return s;
    return std::nullopt;
}

}  // namespace StudioFxKinds

namespace StudioEffectsCatalog {
const std::vector<std::string>& labels() {
    // Built once from allCases, so the label at an index belongs to the kind at the same index
    // there.
    static const std::vector<std::string> k = [] {
        std::vector<std::string> out;
        for (auto kind : StudioFxKinds::allCases())
            out.push_back(StudioFxKinds::label(kind));
        return out;
    }();
    return k;
}
}  // namespace StudioEffectsCatalog

namespace StudioRoutingCapability {
// EQ and delay have fixed texts; for the other kinds the note is built from the automatable flags
// in their tables, so changing a flag changes the text.
std::optional<std::string> fxAutomationNote(StudioFxKind kind) {
    if (kind == StudioFxKind::eq)
        return "Band knobs are live and undoable, but none of the 12 band keys takes an "
               "automation lane: a band change recomputes RBJ filter coefficients, which the "
               "engine refuses to drive per frame. A band lane is refused loudly, with its points "
               "kept.";
    // Every delay parameter is automatable, so without this branch the general path would return
    // no note and the remark about TIME would be lost.
    if (kind == StudioFxKind::delay)
        return "All four parameters automate per frame. TIME automation moves a crossfaded "
               "delay tap \u2014 repeats fade between positions rather than pitch-sliding the "
               "way tape or an analog BBD would.";
    std::vector<std::string> labels;
    for (const auto& s : StudioFxKinds::paramSpecs(kind))
        if (!s.automatable) labels.push_back(s.label);
    // Reverb, saturator, chorus and utility end here, since all their rows are automatable.
    if (labels.empty()) return std::nullopt;
    std::string joined;
    // Joins with " and " throughout: compressor and gate give "ATK and REL", while three labels
    // would read "A and B and C".
    for (std::size_t i = 0; i < labels.size(); ++i)
        joined += (i ? " and " : "") + labels[i];
    // Chooses singular or plural wording. The limiter has only "REL", so its note says "A lane on
    // it" and "The knob itself stays"; the compressor's says "them" and "The knobs themselves
    // stay".
    const bool one = labels.size() == 1;
    return "Every parameter here automates per frame except " + joined +
           ": envelope times exist only as one-pole coefficients, which the engine refuses to "
           "recompute per frame. A lane on " +
           (one ? "it" : "them") + " is refused loudly, points kept. The knob" + (one ? "" : "s") +
           " " + (one ? "itself stays" : "themselves stay") + " live and undoable.";
}
}  // namespace StudioRoutingCapability

}  // namespace velkor::engine_client
