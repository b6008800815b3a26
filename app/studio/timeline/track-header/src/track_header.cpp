/*
 * Turns a track snapshot into the texts, glyphs, help and menus of its header, as plain values
 * without Qt. The functions keep no state between calls apart from one constant colour list, so
 * equal input gives equal output and the column model can compare results to find changed rows.
 * The instrument slot is the centre: it picks a chip, an add menu or a stem badge, using the sound
 * summary and stem texts on the way. Menu entries carry an action name and a text argument, which
 * the column model later receives back and runs.
 */
#include "velkor/studio/timeline/track_header/track_header.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "velkor/studio/instruments/instrument_tone.hpp"
#include "velkor/theme/studio_symbol.hpp"
#include "velkor/theme/track_colors.hpp"

namespace velkor::studio::StudioTrackHeader {

namespace {

using engine_client::StudioTrackColor;
using engine_client::StudioTrackOrigin;
using engine_client::StudioTrackRole;

// The device kinds with an instrument panel. The chip and the row menu both ask here, so a
// clickable chip and an Edit entry appear for the same first device.
bool opens_panel(const std::string& kind) {
    return kind == "synth" || kind == "sampler" || kind == "drum";
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string lower_case(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper_case(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One decimal, whatever locale the process runs under.
std::string one_decimal(double v) {
    // Fixed notation of a huge double can need over 300 characters. When the text does not fit in
    // 64, to_chars reports an error and the result is "0.0" rather than a cut number. An ordinary
    // -3.25 or 6 fits easily, and 6 gives "6.0".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string("0.0");
}

// The order here is the order of the colour menu. A colour left out of this list cannot be chosen
// there.
const std::vector<StudioTrackColor>& track_colors() {
    static const std::vector<StudioTrackColor> all{
        StudioTrackColor::blue,   StudioTrackColor::orange, StudioTrackColor::green,
        StudioTrackColor::purple, StudioTrackColor::pink,   StudioTrackColor::yellow,
        StudioTrackColor::teal,   StudioTrackColor::gray};
    return all;
}

// Accepts exactly "#" and six hex digits: "#4C8DFF" gives 0x4C8DFF, while "4C8DFF" and "#FFF" fail
// on the length or the first character.
std::optional<uint32_t> parse_rgb(std::string_view hex) {
    if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
    uint32_t v = 0;
    const auto r = std::from_chars(hex.data() + 1, hex.data() + hex.size(), v, 16);
    // The end pointer check rejects text that is only partly hex. For "#12G456" from_chars stops
    // after "12" without an error, and only the pointer shows it.
    if (r.ec != std::errc{} || r.ptr != hex.data() + hex.size()) return std::nullopt;
    return v;
}

}  // namespace

// Imported tracks, and a value outside the enum, leave the switch and read "Audio". With no
// default case, compilers that check switches can point out a newly added kind.
std::string stemLabel(StudioStemKind kind) {
    switch (kind) {
        case StudioStemKind::vocals:
            return "Vocals";
        case StudioStemKind::drums:
            return "Drums";
        case StudioStemKind::bass:
            return "Bass";
        case StudioStemKind::other:
            return "Other";
        case StudioStemKind::imported:
            break;
    }
    return "Audio";
}

// Names a theme token rather than a colour; the column model looks the token up. The fallback
// matches that of the label, so "Audio" goes with the imported colour.
std::string stemColorToken(StudioStemKind kind) {
    switch (kind) {
        case StudioStemKind::vocals:
            return "stemVocals";
        case StudioStemKind::drums:
            return "stemDrums";
        case StudioStemKind::bass:
            return "stemBass";
        case StudioStemKind::other:
            return "stemOther";
        case StudioStemKind::imported:
            break;
    }
    return "stemImported";
}

// The order of the tests decides the wording. A synth is described by its tone, whatever its
// zones; after that an empty zone list is handled before the front zone is read. A sampler with 5
// zones gives "5 sounds mapped across the keys", and so does any other kind that is neither synth
// nor drum.
std::string soundSummary(const StudioDeviceSnapshot& device, const StudioProjectSnapshot* project) {
    if (device.kind == "synth") {
        const auto tone = StudioInstrumentTone::current(device.params);
        return tone ? tone->name : "its starting sound";
    }
    const size_t n = device.zones.size();
    if (n == 0) return "no sounds loaded yet";
    // One zone gives "1 pad loaded", six give "6 pads loaded".
    if (device.kind == "drum") return std::to_string(n) + (n == 1 ? " pad" : " pads") + " loaded";
    if (n == 1) {
        // Without a project, or when it has no name for the source id, the text stays general
        // instead of showing a raw id.
        if (project)
            if (auto name = project->sourceName(device.zones.front().sourceID)) return *name;
        return "one sound";
    }
    return std::to_string(n) + " sounds mapped across the keys";
}

std::vector<MenuEntry> addInstrumentMenu() {
    return {
        {"Synth — make a sound from nothing", std::string(kAddSynth), ""},
        {"Sampler — play one recording across the keys…", std::string(kAddSampler), ""},
        {"Drum Rack — one sound per pad…", std::string(kAddDrumRack), ""},
    };
}

// The badge for a track that plays a recording. It leaves the menu empty and opensPanel false, so
// it offers nothing to click.
InstrumentSlot stemBadge(const StudioTrackSnapshot& track) {
    const std::string label = stemLabel(track.kind);
    InstrumentSlot s;
    s.kind = SlotKind::stemBadge;
    // Only the visible text is in capitals; the help below keeps "Vocals" or lowers it to fit
    // inside a sentence.
    s.text = upper_case(label);
    s.colorToken = stemColorToken(track.kind);
    s.accessibleName = track.roleSummary();
    if (track.kind == StudioStemKind::imported) {
        s.help.terse = "Audio — a whole recording";
        s.help.teaching =
            "This track plays a recording that arrived whole, rather than one part of a song that "
            "was taken apart. It has no instrument and cannot take one — the keys play "
            "instruments, not recordings. To play something yourself, add a new track and put an "
            "instrument on that.";
    } else {
        s.help.terse = label + " — one stem of a split song";
        s.help.teaching = "This track plays a recording of the " + lower_case(label) + " " +
                          "on its own, separated out of a finished song. It is one of several " +
                          "parts that belong together, so muting it is a statement about the " +
                          "whole song. It has no instrument and cannot take one — the keys play " +
                          "instruments, not recordings.";
    }
    return s;
}

// Picks one of three slots, in this order: a chip when there is a device and a chip label, an add
// menu when there is no device and the role is not audio, and the stem badge for the rest. A track
// with devices but no chip label therefore ends at the badge.
InstrumentSlot instrumentSlot(const StudioTrackSnapshot& track,
                              const StudioProjectSnapshot* project) {
    const auto chip = track.instrumentChipLabel();
    // The test for devices guards front() below, which is undefined on an empty vector.
    if (chip && !track.devices.empty()) {
        const auto& first = track.devices.front();
        const std::string label = first.instrumentLabel();
        const size_t count = track.devices.size();
        InstrumentSlot s;
        s.kind = SlotKind::chip;
        s.text = *chip;
        s.accessibleName = "Instrument " + label;
        // The first device alone decides whether the chip opens a panel and what its help says,
        // even when more devices follow it. The count matters only for a first device without a
        // panel.
        if (opens_panel(first.kind)) {
            const std::string summary = soundSummary(first, project);
            s.opensPanel = true;
            s.help.terse = label + ": " + summary;
            if (first.kind == "synth")
                s.help.teaching =
                    "This track plays a " + label + ", which makes its own " +
                    "sound rather than playing a recording — " + summary + ". " +
                    "Click to change what it sounds like: Electric Piano, Soft Pad, " +
                    "Pluck, Bass, Organ. Right-click the track to remove the "
                    "instrument.";
            else
                s.help.teaching = "This track plays a " + label + " — " + summary + ". " +
                                  "Click to see what it is playing, change it, or load more. " +
                                  "Right-click the track to remove the instrument.";
            s.accessibleValue = summary;
            s.accessibleHint = "Open the instrument panel";
        } else if (count == 1) {
            s.help.terse = "Instrument: " + label;
            s.help.teaching =
                "This track plays a " + label + ". Right-click the track to remove it.";
        } else {
            s.help.terse = std::to_string(count) + " instruments";
            s.help.teaching = "This track carries " + std::to_string(count) +
                              " instruments. Right-click the track to remove one.";
        }
        return s;
    }
    // The row menu tests the same condition before offering its Add entries. Change both together,
    // or the slot and the right-click menu will disagree.
    if (track.devices.empty() && track.role() != StudioTrackRole::audio) {
        InstrumentSlot s;
        s.kind = SlotKind::addMenu;
        s.text = "Instrument";
        // This slot uses a catalogue id and leaves the two help texts empty; the chip and the
        // badge do the opposite.
        s.help.id = "trackHeader.instrument.add";
        s.accessibleName = "Add an instrument to " + track.name;
        s.menu = addInstrumentMenu();
        return s;
    }
    return stemBadge(track);
}

// No stored origin gives no note at all, which differs from the imported origin. Imported, and a
// value outside the enum, share the last return.
std::optional<OriginNote> originNote(const StudioTrackSnapshot& track) {
    if (!track.origin) return std::nullopt;
    switch (*track.origin) {
        case StudioTrackOrigin::played:
            return OriginNote{theme::studio_symbol("pianokeys"), "Made when you played",
                              "trackHeader.origin.played"};
        case StudioTrackOrigin::layered:
            return OriginNote{theme::studio_symbol("square.stack.3d.up"), "Made for a layer",
                              "trackHeader.origin.layered"};
        case StudioTrackOrigin::imported:
            break;
    }
    return OriginNote{theme::studio_symbol("square.and.arrow.down"), "Made when you imported",
                      "trackHeader.origin.imported"};
}

// Joins the track's state into one spoken line, such as "…, made when you played, muted, not
// soloed, volume -3.5 dB, 4 clips". The origin part is left out when there is none; the others are
// always present.
std::string accessibilitySummary(const StudioTrackSnapshot& track) {
    std::vector<std::string> parts{track.roleSummary()};
    if (auto origin = originNote(track)) parts.push_back(lower_case(origin->text));
    parts.push_back(track.muted ? "muted" : "not muted");
    parts.push_back(track.soloed ? "soloed" : "not soloed");
    parts.push_back("volume " + one_decimal(track.volumeDB) + " dB");
    parts.push_back(std::to_string(track.clips.size()) + " clips");
    std::string out;
    // The separator goes in front of each part except the first, so the line neither starts nor
    // ends with a comma.
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? ", " : "") + parts[i];
    return out;
}

// The name and help describe what a press would do, while the lit state shows what is now: a muted
// track is lit and reads "Unmute".
GlyphButton muteButton(const StudioTrackSnapshot& track) {
    return {"M", track.muted, (track.muted ? "Unmute " : "Mute ") + track.name,
            track.muted ? "mixer.unmute" : "mixer.mute"};
}

GlyphButton soloButton(const StudioTrackSnapshot& track) {
    return {"S", track.soloed, (track.soloed ? "Unsolo " : "Solo ") + track.name,
            track.soloed ? "mixer.unsolo" : "mixer.solo"};
}

// Arm differs from mute and solo in that the glyph itself changes, from an open to a filled
// circle, along with the lit state.
GlyphButton armButton(const StudioTrackSnapshot& track) {
    if (track.armed)
        return {theme::studio_symbol("circle.fill"), true, "Disarm " + track.name,
                "trackHeader.disarm"};
    return {theme::studio_symbol("circle"), false, "Arm " + track.name + " for recording",
            "trackHeader.arm"};
}

bool isAutoLaneShown(const StudioTrackSnapshot& track, StudioAutoTarget target,
                     const std::set<StudioAutoLaneKey>& visible) {
    if (visible.contains(StudioAutoLaneKey{track.id, target})) return true;
    // Points keep a lane shown even when its key is not in the set, so removing the key alone does
    // not hide a lane that still has points. Any target other than volume is read as pan.
    return target == StudioAutoTarget::volume ? !track.volumeAutomation.empty()
                                              : !track.panAutomation.empty();
}

std::vector<MenuEntry> automationMenu(const StudioTrackSnapshot& track,
                                      const std::set<StudioAutoLaneKey>& visible) {
    std::vector<MenuEntry> out;
    for (auto target : {StudioAutoTarget::volume, StudioAutoTarget::pan}) {
        const std::string raw(engine_client::raw_value(target));
        // The raw name serves twice: with its first letter raised it is the title, so "pan" would
        // give "Pan automation", and unchanged it is the argument that is parsed back into a
        // target. It must not be empty, because substr(1) would throw.
        MenuEntry e{
            std::string(1, static_cast<char>(std::toupper(raw[0]))) + raw.substr(1) + " automation",
            std::string(kSetLaneVisible), raw};
        e.checkable = true;
        e.checked = isAutoLaneShown(track, target, visible);
        out.push_back(std::move(e));
    }
    return out;
}

GlyphButton automationLabel(const StudioTrackSnapshot& track,
                            const std::set<StudioAutoLaneKey>& visible) {
    // One lit lane is enough to light the label.
    const bool lit = isAutoLaneShown(track, StudioAutoTarget::volume, visible) ||
                     isAutoLaneShown(track, StudioAutoTarget::pan, visible);
    return {"A", lit, "Automation lanes for " + track.name, "trackHeader.automation"};
}

double volumeKnobX(double volumeDB, double width) {
    // Maps -24 dB to 0 and 0 dB to 1. In a width of 49, -12 dB gives 0.5 and an edge at 0.5 × 40 =
    // 20.
    double f = (volumeDB + 24.0) / 24.0;
    if (!(f > 0)) f = 0;  // NaN sits at the quiet end too
    if (f > 1) f = 1;
    // A sliver narrower than 9 would make the travel negative and put the knob left of its start,
    // so the travel stops at zero.
    return f * std::max(0.0, width - 9.0);
}

std::optional<uint32_t> trackColorSwatch(std::string_view stored) {
    // Stored projects hold "#RRGGBB"; a colour name written by hand still reads.
    if (auto name = theme::track_color_name(stored))
        return parse_rgb(*theme::track_color_hex(*name));
    // Tried only after the first lookup fails. Both branches dereference the hex lookup without a
    // test, so each colour name they can yield needs an entry in the theme's table.
    if (auto c = engine_client::StudioTrackColors::named(stored))
        return parse_rgb(*theme::track_color_hex(engine_client::raw_value(*c)));
    return std::nullopt;
}

// The label is for reading only; the raw value is what travels back when the entry is chosen, so
// it must be text that parses into the same colour.
std::vector<MenuEntry> colorMenu() {
    std::vector<MenuEntry> out;
    for (auto c : track_colors())
        out.push_back({engine_client::StudioTrackColors::label(c), std::string(kSetColor),
                       std::string(engine_client::raw_value(c))});
    return out;
}

// The heights are decimal text because a menu argument is a string; the column model parses it
// back with toInt and ignores text that is not a whole number.
std::vector<MenuEntry> heightMenu() {
    return {{"Small", std::string(kSetHeight), "40"},
            {"Default", std::string(kSetHeight), "90"},
            {"Large", std::string(kSetHeight), "160"},
            {"X-Large", std::string(kSetHeight), "240"}};
}

// Lists one Remove entry per device, each with its own device id, so two devices with the same
// label can still be told apart. Edit covers only the first device and needs no argument, since
// the panel is opened by track.
std::vector<MenuEntry> rowMenu(const StudioTrackSnapshot& track,
                               const StudioProjectSnapshot* project) {
    std::vector<MenuEntry> out;
    for (const auto& d : track.devices)
        out.push_back({"Remove Instrument (" + d.instrumentLabel() + ")",
                       std::string(kRemoveInstrument), d.id});
    if (!track.devices.empty() && opens_panel(track.devices.front().kind))
        out.push_back({"Edit " + track.devices.front().instrumentLabel() + "…",
                       std::string(kEditInstrument), ""});
    if (track.devices.empty() && track.role() != StudioTrackRole::audio) {
        out.push_back({"Add Synth", std::string(kAddSynth), ""});
        out.push_back({"Add Sampler (pick a sound)…", std::string(kAddSampler), ""});
        out.push_back({"Add Drum Rack (pick sounds)…", std::string(kAddDrumRack), ""});
    }
    MenuEntry del{"Delete Track", std::string(kDeleteTrack), ""};
    del.destructive = true;
    // The entry stays in the menu but is disabled while the transport records onto this track.
    // With a null project that cannot be known, and Delete stays enabled.
    del.enabled = !(project && project->transport.recordingTrackID == track.id);
    out.push_back(std::move(del));
    return out;
}

}  // namespace velkor::studio::StudioTrackHeader
