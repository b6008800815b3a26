// Track roles, instrument labels, colour names and the made-tracks notices.
#include <gtest/gtest.h>

#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {
namespace {

// Only isMidi is set; the other fields keep their defaults, so the clips in the cases below differ
// by this flag alone.
StudioClipSnapshot clip(bool midi) {
    StudioClipSnapshot c;
    c.isMidi = midi;
    return c;
}
StudioDeviceSnapshot device(std::string kind) {
    StudioDeviceSnapshot d;
    d.kind = std::move(kind);
    return d;
}

// Pins how a role is chosen. One audio clip makes the track audio, even beside a MIDI clip or a
// synth. Without audio, a MIDI clip or a device makes it an instrument track, and with neither it
// is empty. The stem kind shapes the summary of audio tracks: drums reads "Drums stem" but
// imported reads "audio track", while the empty vocals track doesn't mention its kind.
TEST(TrackTexts, RoleAndSummary) {
    struct Case {
        std::vector<StudioClipSnapshot> clips;
        std::vector<StudioDeviceSnapshot> devices;
        StudioStemKind kind;
        StudioTrackRole role;
        std::string summary;
        // The chip follows the devices, not the role: an audio track holding a synth still shows
        // "Synth", and a track without devices has none. It names the first device and counts the
        // rest, so three devices give "Synth +2" where the summary names all three.
        std::optional<std::string> chip;
    } cases[] = {
        {{clip(false), clip(true)},
         {},
         StudioStemKind::drums,
         StudioTrackRole::audio,
         "Drums stem",
         std::nullopt},
        {{},
         {device("synth")},
         StudioStemKind::other,
         StudioTrackRole::instrument,
         "instrument Synth",
         "Synth"},
        {{clip(true)},
         {},
         StudioStemKind::other,
         StudioTrackRole::instrument,
         "instrument track, no instrument",
         std::nullopt},
        {{clip(false)},
         {device("synth")},
         StudioStemKind::imported,
         StudioTrackRole::audio,
         "audio track",
         "Synth"},
        {{},
         {},
         StudioStemKind::vocals,
         StudioTrackRole::empty,
         "empty track, no instrument",
         std::nullopt},
        {{clip(true)},
         {device("synth"), device("sampler"), device("drum")},
         StudioStemKind::other,
         StudioTrackRole::instrument,
         "instrument Synth and Sampler and Drums",
         "Synth +2"},
        {{clip(false)},
         {},
         StudioStemKind::other,
         StudioTrackRole::audio,
         "Other stem",
         std::nullopt},
    };
    for (const auto& c : cases) {
        StudioTrackSnapshot t;
        t.clips = c.clips;
        t.devices = c.devices;
        t.kind = c.kind;
        // The summary is streamed so that a failure tells which case broke.
        EXPECT_EQ(t.role(), c.role) << c.summary;
        EXPECT_EQ(t.roleSummary(), c.summary);
        EXPECT_EQ(t.instrumentChipLabel(), c.chip) << c.summary;
    }
}

TEST(TrackTexts, InstrumentLabels) {
    // The special names match by exact case: "drum" becomes the plural "Drums", but "DRUM" is
    // merely recapitalised to "Drum". Other kinds get each word capitalised and the rest lowered,
    // and an empty kind falls back to "Instrument".
    const std::pair<std::string, std::string> cases[] = {
        {"synth", "Synth"},           {"sampler", "Sampler"}, {"drum", "Drums"},
        {"", "Instrument"},           {"Synth", "Synth"},     {"drums", "Drums"},
        {"wAVE table", "Wave Table"}, {"DRUM", "Drum"}};
    for (const auto& [kind, label] : cases)
        EXPECT_EQ(device(kind).instrumentLabel(), label) << kind;
}

TEST(TrackTexts, Colours) {
    EXPECT_EQ(StudioTrackColors::label(StudioTrackColor::gray), "Gray");
    EXPECT_EQ(StudioTrackColors::label(StudioTrackColor::teal), "Teal");
    EXPECT_EQ(StudioTrackColors::named("BLUE"), StudioTrackColor::blue);
    EXPECT_EQ(StudioTrackColors::named("Blue"), StudioTrackColor::blue);
    // Lookup ignores case but takes no alternative spelling, and an unknown or empty name gives no
    // colour instead of a default one.
    EXPECT_EQ(StudioTrackColors::named("grey"), std::nullopt);
    EXPECT_EQ(StudioTrackColors::named(""), std::nullopt);
    EXPECT_EQ(StudioTrackColors::named("yellow"), StudioTrackColor::yellow);
}

TEST(TrackTexts, Lists) {
    using StudioTrackOrigins::list;
    EXPECT_EQ(list({}, 3), "a new track");
    EXPECT_EQ(list({"Bass"}, 3), "Bass");
    EXPECT_EQ(list({"A", "B"}, 3), "A and B");
    // Exactly at the limit every name is still written out; the remainder is counted only beyond
    // it, as in the next case, where 4 names less 3 shown leave "1 more".
    EXPECT_EQ(list({"A", "B", "C"}, 3), "A, B and C");
    EXPECT_EQ(list({"A", "B", "C", "D"}, 3), "A, B, C and 1 more");
    EXPECT_EQ(list({"Bass", "Drums", "Keys", "Pad", "Lead"}, 3), "Bass, Drums, Keys and 2 more");
}

TEST(TrackTexts, Announcements) {
    using StudioTrackOrigins::announcement;
    EXPECT_EQ(announcement(StudioTrackOrigin::imported, {"Vox"}),
              "Importing those stems made a track to hold them: Vox. Each file stays on its own "
              "row so you can balance them against each other. Ctrl+Z takes them back.");
    // The third argument replaces the default "Ctrl+Z", and two names turn "a track" into
    // "tracks".
    EXPECT_EQ(announcement(StudioTrackOrigin::imported, {"A", "B"}, "\u2318Z"),
              "Importing those stems made tracks to hold them: A and B. Each file stays on its own "
              "row so you can balance them against each other. \u2318Z takes them back.");
    EXPECT_EQ(announcement(StudioTrackOrigin::played, {"Keys"}),
              "You played, and there was nothing to play it with \u2014 so Keys was made for "
              "you, down in the arrangement. Keep playing; Ctrl+Z takes it back.");
    // With no names the sentence still reads whole, using the same "a new track" that list gives
    // for an empty list.
    EXPECT_EQ(announcement(StudioTrackOrigin::layered, {}),
              "The layer went onto a track of its own: a new track. Keeping it separate is what "
              "lets you mute it, move it or delete it without disturbing what was already there. "
              "Ctrl+Z takes the track back.");
}

}  // namespace
}  // namespace velkor::engine_client
