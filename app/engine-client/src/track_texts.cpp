// Plain-language texts about tracks, worded alike in every view.
#include <cctype>

#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {

namespace {

// Upper-cases the first character of each word and lower-cases the rest: "bass GUITAR" becomes
// "Bass Guitar". Only whitespace starts a new word, so "lead-vox" becomes "Lead-vox".
std::string capitalised(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (auto& c : out) {
        // The <cctype> functions are undefined for negative values other than EOF, which a plain
        // char can hold for non-ASCII bytes.
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            start = true;
            continue;
        }
        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = false;
    }
    return out;
}

}  // namespace

std::string StudioDeviceSnapshot::instrumentLabel() const {
    if (kind == "synth") return "Synth";
    if (kind == "sampler") return "Sampler";
    if (kind == "drum") return "Drums";
    if (kind.empty()) return "Instrument";
    return capitalised(kind);
}

// One clip that is not MIDI makes the track audio, even if it also has devices. MIDI clips without
// a device still count as an instrument track, which roleSummary words as "instrument track, no
// instrument".
StudioTrackRole StudioTrackSnapshot::role() const {
    for (const auto& c : clips)
        if (!c.isMidi) return StudioTrackRole::audio;
    if (!devices.empty() || !clips.empty()) return StudioTrackRole::instrument;
    return StudioTrackRole::empty;
}

// Names every device, so a synth and a drum device read "instrument Synth and Drums";
// instrumentChipLabel is the short form.
std::string StudioTrackSnapshot::roleSummary() const {
    switch (role()) {
        case StudioTrackRole::audio:
            if (kind == StudioStemKind::imported) return "audio track";
            return capitalised(raw_value(kind)) + " stem";
        case StudioTrackRole::instrument: {
            if (devices.empty()) return "instrument track, no instrument";
            std::string out = "instrument ";
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (i > 0) out += " and ";
                out += devices[i].instrumentLabel();
            }
            return out;
        }
        case StudioTrackRole::empty:
            break;
    }
    return "empty track, no instrument";
}

// Shows the first device and counts the others: three devices led by a synth give "Synth +2".
std::optional<std::string> StudioTrackSnapshot::instrumentChipLabel() const {
    if (devices.empty()) return std::nullopt;
    std::string out = devices.front().instrumentLabel();
    if (devices.size() > 1) out += " +" + std::to_string(devices.size() - 1);
    return out;
}

namespace StudioTrackColors {

std::string label(StudioTrackColor color) {
    return capitalised(raw_value(color));
}

// Matches without regard to the case of name. Only name is lowered, so the raw values have to be
// lower case themselves. The loop relies on the enumerators running from 0 without gaps and on
// gray being the last; a colour added after it would not be found.
std::optional<StudioTrackColor> named(std::string_view name) {
    for (int i = 0; i <= static_cast<int>(StudioTrackColor::gray); ++i) {
        const auto c = static_cast<StudioTrackColor>(i);
        const std::string_view raw = raw_value(c);
        // Equal lengths are needed before the loop below may index name with positions taken from
        // raw.
        if (raw.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < raw.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(name[k])) == raw[k];
        if (same) return c;
    }
    return std::nullopt;
}

}  // namespace StudioTrackColors

namespace StudioTrackOrigins {

// Joins names for a sentence, cutting off after showing. With showing at 3, {A, B, C} gives "A, B
// and C" and five names give "A, B, C and 2 more".
std::string list(const std::vector<std::string>& names, int showing) {
    const auto n = static_cast<int>(names.size());
    auto joined = [&](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            if (i > 0) out += ", ";
            out += names[static_cast<std::size_t>(i)];
        }
        return out;
    };
    // Keeps the sentence readable when no name is known, and keeps names.back() below from being
    // called on an empty vector.
    if (n == 0) return "a new track";
    if (n > showing)
        return joined(std::max(showing, 0)) + " and " + std::to_string(n - showing) + " more";
    if (n == 1) return names.front();
    return joined(n - 1) + " and " + names.back();
}

std::string announcement(StudioTrackOrigin origin, const std::vector<std::string>& names,
                         std::string_view undoKey) {
    const std::string l = list(names, 3);
    const std::string key(undoKey);
    switch (origin) {
        case StudioTrackOrigin::played:
            return "You played, and there was nothing to play it with \u2014 so " + l +
                   " was made for you, down in the arrangement. Keep playing; " + key +
                   " takes it back.";
        case StudioTrackOrigin::layered:
            return "The layer went onto a track of its own: " + l +
                   ". Keeping it separate is what lets you mute it, move it or delete it without "
                   "disturbing what was already there. " +
                   key + " takes the track back.";
        // Leaves the switch for the text after it, so the function returns a string on every path.
        case StudioTrackOrigin::imported:
            break;
    }
    // Singular or plural follows the full count of names, not the three that the list shows at
    // most.
    return "Importing those stems made " + std::string(names.size() == 1 ? "a track" : "tracks") +
           " to hold them: " + l +
           ". Each file stays on its own row so you can balance them against each other. " + key +
           " takes them back.";
}

}  // namespace StudioTrackOrigins

}  // namespace velkor::engine_client
