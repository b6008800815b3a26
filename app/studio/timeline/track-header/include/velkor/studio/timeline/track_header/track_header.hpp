#pragma once
// What each control of a track header shows and offers, computed from the
// track's snapshot alone (plus the project snapshot for source names and the
// user's shown automation lanes). No Qt: the header column model turns these
// into QML roles, and the view only lays them out.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio::StudioTrackHeader {

using engine_client::StudioAutoLaneKey;
using engine_client::StudioAutoTarget;
using engine_client::StudioDeviceSnapshot;
using engine_client::StudioProjectSnapshot;
using engine_client::StudioStemKind;
using engine_client::StudioTrackSnapshot;

// The count of pads of a drum rack, which the drum picker's prompt names.
inline constexpr int kDrumRackPads = 16;
inline constexpr int kSamplerRootPitch = 60;

// Help a control carries: a catalogue id, or two texts given in place.
struct Help {
    std::string id;
    std::string terse;
    std::string teaching;
    bool operator==(const Help&) const = default;
};

// One entry of a header menu. `action` names what choosing it does (the
// column model runs it); `argument` is the device id, colour name or height.
struct MenuEntry {
    std::string title;
    std::string action;
    std::string argument;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool destructive = false;
    bool operator==(const MenuEntry&) const = default;
};

// Menu actions.
inline constexpr std::string_view kRemoveInstrument = "removeInstrument";
inline constexpr std::string_view kEditInstrument = "editInstrument";
inline constexpr std::string_view kAddSynth = "addSynth";
inline constexpr std::string_view kAddSampler = "addSampler";
inline constexpr std::string_view kAddDrumRack = "addDrumRack";
inline constexpr std::string_view kDeleteTrack = "deleteTrack";
inline constexpr std::string_view kSetLaneVisible = "setLaneVisible";
inline constexpr std::string_view kSetColor = "setColor";
inline constexpr std::string_view kSetHeight = "setHeight";

enum class SlotKind { chip, addMenu, stemBadge };

// The instrument chip, the add-instrument menu or the stem badge.
struct InstrumentSlot {
    SlotKind kind = SlotKind::stemBadge;
    std::string text;         // chip label, "Instrument", or the badge label in upper case
    bool opensPanel = false;  // the chip of a synth, sampler or drum rack
    Help help;
    std::string accessibleName;
    std::string accessibleValue;
    std::string accessibleHint;
    std::string colorToken;  // the badge's stem colour
    std::vector<MenuEntry> menu;
    bool operator==(const InstrumentSlot&) const = default;
};

// A square glyph button: the one-letter toggle, the arm button, the "A" label.
struct GlyphButton {
    std::string glyph;  // a letter or a symbol name
    bool on = false;
    std::string accessibleName;
    std::string helpID;
    bool operator==(const GlyphButton&) const = default;
};

struct OriginNote {
    std::string symbol;
    std::string text;
    std::string helpID;
    bool operator==(const OriginNote&) const = default;
};

// The stem label ("Vocals" … "Audio") and its colour token.
std::string stemLabel(StudioStemKind kind);
std::string stemColorToken(StudioStemKind kind);

// What a device plays; `project` names a one-zone sampler's file.
std::string soundSummary(const StudioDeviceSnapshot& device, const StudioProjectSnapshot* project);
InstrumentSlot instrumentSlot(const StudioTrackSnapshot& track,
                              const StudioProjectSnapshot* project);
InstrumentSlot stemBadge(const StudioTrackSnapshot& track);
std::vector<MenuEntry> addInstrumentMenu();
std::string accessibilitySummary(const StudioTrackSnapshot& track);
std::optional<OriginNote> originNote(const StudioTrackSnapshot& track);

GlyphButton muteButton(const StudioTrackSnapshot& track);
GlyphButton soloButton(const StudioTrackSnapshot& track);
GlyphButton armButton(const StudioTrackSnapshot& track);

// True when the user chose to show the lane or it has points.
bool isAutoLaneShown(const StudioTrackSnapshot& track, StudioAutoTarget target,
                     const std::set<StudioAutoLaneKey>& visible);
std::vector<MenuEntry> automationMenu(const StudioTrackSnapshot& track,
                                      const std::set<StudioAutoLaneKey>& visible);
GlyphButton automationLabel(const StudioTrackSnapshot& track,
                            const std::set<StudioAutoLaneKey>& visible);

// The volume knob's leading edge in a sliver of width `width`: −24 dB and
// below at 0, 0 dB and above at width − 9, linear in between.
double volumeKnobX(double volumeDB, double width);

// The swatch of a stored colour: the table's colour whose "#RRGGBB" value or
// name (letter case ignored) it is; none for any other text.
std::optional<uint32_t> trackColorSwatch(std::string_view stored);
std::vector<MenuEntry> colorMenu();
std::vector<MenuEntry> heightMenu();

// The right-click menu of the row; `project` tells whether the transport
// records onto this track.
std::vector<MenuEntry> rowMenu(const StudioTrackSnapshot& track,
                               const StudioProjectSnapshot* project);

}  // namespace velkor::studio::StudioTrackHeader
