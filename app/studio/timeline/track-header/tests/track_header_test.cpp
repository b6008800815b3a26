// The header controls' texts, faces and menus for the tracks a project can
// hold: instrument tracks of every device kind, stems, imported audio, empty
// tracks, armed, muted and automated ones.

#include <gtest/gtest.h>

#include "velkor/studio/instruments/instrument_tone.hpp"
#include "velkor/studio/timeline/track_header/track_header.hpp"

namespace velkor::studio {
namespace {

namespace H = StudioTrackHeader;
using engine_client::StudioClipSnapshot;
using engine_client::StudioDeviceSnapshot;
using engine_client::StudioProjectSnapshot;
using engine_client::StudioStemKind;
using engine_client::StudioTrackSnapshot;
using engine_client::StudioZoneSnapshot;

// Calls the header's free functions on small track values and compares the labels, colours, menus
// and knob positions they return. The builders below make tracks, devices and clips, which each
// test adjusts before passing them in; no view model or widget takes part. Where a function also
// takes a project, passing null exercises the answer given without one, while a filled project
// supplies loaded sound files or the recording state. Tracks built here all share one id, so a
// test that has to tell two apart must replace it. Many checks are tables, with a case name or
// input printed on failure to show which row broke.
StudioTrackSnapshot named_track(const std::string& name) {
    StudioTrackSnapshot t;
    t.id = *engine_client::Uuid::parse("11111111-2222-4333-8444-555555555555");
    t.name = name;
    return t;
}

// The id is built from the kind, so two devices of one kind share an id. Zones are numbered from
// 0: two zones give z0 and z1, reading src0 and src1.
StudioDeviceSnapshot device(const std::string& kind, int zones = 0,
                            std::map<std::string, double> params = {}) {
    StudioDeviceSnapshot d;
    d.id = "inst_" + kind;
    d.kind = kind;
    for (int i = 0; i < zones; ++i)
        d.zones.push_back({"z" + std::to_string(i), "src" + std::to_string(i)});
    d.params = std::move(params);
    return d;
}

StudioClipSnapshot clip(bool midi) {
    StudioClipSnapshot c;
    c.isMidi = midi;
    return c;
}

// Relies on the preset order, where index 1 is Soft Pad. Reordering the presets would break the
// tests that expect that name.
std::map<std::string, double> soft_pad() {
    return StudioInstrumentTone::presets()[1].params;
}

// One row of the slot table: the track to show, then the expected parts of the slot. The first
// field is just the label printed on failure.
struct SlotCase {
    const char* what;
    StudioTrackSnapshot track;
    H::SlotKind kind;
    std::string text;
    bool opensPanel;
    std::string terse;
    std::string accessibleValue;
};

TEST(TrackHeaderTest, InstrumentSlotTable) {
    auto synthAndSampler = named_track("Keys");
    // The slot names the first device and counts the rest, so two devices read "Synth +1".
    // Swapping them would change the chip's text.
    synthAndSampler.devices = {device("synth", 0, soft_pad()), device("sampler", 1)};
    auto drumOne = named_track("Beat");
    drumOne.devices = {device("drum", 1)};
    auto drumNone = named_track("Beat");
    drumNone.devices = {device("drum")};
    auto customSynth = named_track("Lead");
    // A lone cutoff of 50 matches no preset, so the text falls back to the starting sound, as it
    // does for a synth with no parameters.
    customSynth.devices = {device("synth", 0, {{"cutoff", 50}})};
    auto oneOther = named_track("Fx");
    // A kind with no panel of its own: its name is shown with a capital letter, and the chip does
    // not open anything.
    oneOther.devices = {device("granulator")};
    auto threeOther = named_track("Fx");
    threeOther.devices = {device("granulator"), device("granulator"), device("granulator")};
    auto vocals = named_track("Vox");
    vocals.kind = StudioStemKind::vocals;
    vocals.clips = {clip(false)};
    auto imported = named_track("Song");
    imported.kind = StudioStemKind::imported;
    imported.clips = {clip(false)};
    auto midiOnly = named_track("Idea");
    // MIDI clips do not make a track count as audio, so it is still offered an instrument, like an
    // empty track.
    midiOnly.clips = {clip(true)};
    auto empty = named_track("New");
    auto audioWithDevice = named_track("Vox");
    audioWithDevice.kind = StudioStemKind::vocals;
    audioWithDevice.clips = {clip(false)};
    // The device wins over the stem kind and the audio clip: this track gets a chip, not the
    // VOCALS badge.
    audioWithDevice.devices = {device("synth")};

    const std::vector<SlotCase> cases{
        {"synth then sampler", synthAndSampler, H::SlotKind::chip, "Synth +1", true,
         "Synth: Soft Pad", "Soft Pad"},
        {"drum rack, one pad", drumOne, H::SlotKind::chip, "Drums", true, "Drums: 1 pad loaded",
         "1 pad loaded"},
        {"drum rack, no pads", drumNone, H::SlotKind::chip, "Drums", true,
         "Drums: no sounds loaded yet", "no sounds loaded yet"},
        {"synth of no tone", customSynth, H::SlotKind::chip, "Synth", true,
         "Synth: its starting sound", "its starting sound"},
        {"one unknown kind", oneOther, H::SlotKind::chip, "Granulator", false,
         "Instrument: Granulator", ""},
        {"three unknown kinds", threeOther, H::SlotKind::chip, "Granulator +2", false,
         "3 instruments", ""},
        {"vocals stem", vocals, H::SlotKind::stemBadge, "VOCALS", false,
         "Vocals — one stem of a split song", ""},
        {"imported audio", imported, H::SlotKind::stemBadge, "AUDIO", false,
         "Audio — a whole recording", ""},
        {"midi clips only", midiOnly, H::SlotKind::addMenu, "Instrument", false, "", ""},
        {"empty track", empty, H::SlotKind::addMenu, "Instrument", false, "", ""},
        {"audio track with a device", audioWithDevice, H::SlotKind::chip, "Synth", true,
         "Synth: its starting sound", "its starting sound"},
    };
    for (const auto& c : cases) {
        // With a null project there are no source names to look up; the sampler in the first case
        // is not described anyway, as it comes second.
        const auto s = H::instrumentSlot(c.track, nullptr);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.text, c.text) << c.what;
        EXPECT_EQ(s.opensPanel, c.opensPanel) << c.what;
        EXPECT_EQ(s.help.terse, c.terse) << c.what;
        EXPECT_EQ(s.accessibleValue, c.accessibleValue) << c.what;
    }
}

TEST(TrackHeaderTest, ChipHelpSpeaksOfTheFirstDeviceOnly) {
    auto t = named_track("Keys");
    t.devices = {device("synth", 0, soft_pad()), device("sampler", 1)};
    const auto s = H::instrumentSlot(t, nullptr);
    // The preset names appear in list order, so adding, renaming or moving a preset changes this
    // text.
    EXPECT_EQ(s.help.teaching,
              "This track plays a Synth, which makes its own sound rather than playing a "
              "recording — Soft Pad. Click to change what it sounds like: Electric Piano, Soft "
              "Pad, Pluck, Bass, Organ. Right-click the track to remove the instrument.");
    EXPECT_EQ(s.accessibleName, "Instrument Synth");
    EXPECT_EQ(s.accessibleHint, "Open the instrument panel");
    // The second device must not leak into the help, although the chip counts it as "+1".
    EXPECT_EQ(s.help.teaching.find("Sampler"), std::string::npos);

    auto three = named_track("Fx");
    three.devices = {device("granulator"), device("granulator"), device("granulator")};
    // Several devices without a panel get a count instead of a name, and a hint that leads to the
    // row menu for removal.
    EXPECT_EQ(H::instrumentSlot(three, nullptr).help.teaching,
              "This track carries 3 instruments. Right-click the track to remove one.");
}

TEST(TrackHeaderTest, StemBadgeColoursAndTexts) {
    auto vox = named_track("Vox");
    vox.kind = StudioStemKind::vocals;
    vox.clips = {clip(false)};
    const auto b = H::instrumentSlot(vox, nullptr);
    EXPECT_EQ(b.colorToken, "stemVocals");
    EXPECT_EQ(b.accessibleName, "Vocals stem");
    // rfind with position 0 can match just at the start, so this tests the opening words and
    // leaves the rest of the text free to change.
    EXPECT_EQ(b.help.teaching.rfind("This track plays a recording of the vocals on its own", 0),
              0u);
    auto song = named_track("Song");
    song.kind = StudioStemKind::imported;
    song.clips = {clip(false)};
    EXPECT_EQ(H::instrumentSlot(song, nullptr).colorToken, "stemImported");
    // An imported recording is a whole song, not a part of one, so its spoken name leaves out
    // "stem".
    EXPECT_EQ(H::instrumentSlot(song, nullptr).accessibleName, "audio track");
}

TEST(TrackHeaderTest, SoundSummaryOfSamplers) {
    StudioProjectSnapshot project;
    // Only src0 is known to the project. A sampler with one zone reads src0, so its summary is the
    // file name without the folder: snare.wav.
    project.loadedSources["src0"] = "/sounds/kit/snare.wav";
    const std::vector<std::pair<StudioDeviceSnapshot, std::string>> cases{
        {device("sampler", 1), "snare.wav"},
        {[] {
             auto d = device("sampler", 1);
             d.zones[0].sourceID = "gone";
             return d;
         }(),
         "one sound"},
        {device("sampler", 3), "3 sounds mapped across the keys"},
        {device("sampler", 0), "no sounds loaded yet"},
        {device("drum", 12), "12 pads loaded"},
        // A synth's zones are never looked at.
        {device("synth", 2, soft_pad()), "Soft Pad"},
    };
    for (const auto& [d, want] : cases)
        EXPECT_EQ(H::soundSummary(d, &project), want) << want;
    // Without a project the source cannot be looked up, so the result is the same as for an
    // unknown one.
    EXPECT_EQ(H::soundSummary(device("sampler", 1), nullptr), "one sound");
}

// Checks the whole sentence at once, which fixes the order: track type, origin, mute, solo,
// volume, clips.
TEST(TrackHeaderTest, AccessibilitySummary) {
    auto t = named_track("Vox");
    t.kind = StudioStemKind::vocals;
    t.origin = engine_client::StudioTrackOrigin::imported;
    t.soloed = true;
    t.volumeDB = -3.5;
    t.clips = {clip(false), clip(false)};
    EXPECT_EQ(H::accessibilitySummary(t),
              "Vocals stem, made when you imported, not muted, soloed, volume -3.5 dB, 2 clips");
    auto plain = named_track("Idea");
    plain.clips = {clip(true)};
    plain.muted = true;
    // No origin is set, so its phrase is left out entirely. The untouched volume is still written
    // with one decimal, as 0.0 dB.
    EXPECT_EQ(H::accessibilitySummary(plain),
              "instrument track, no instrument, muted, not soloed, volume 0.0 dB, 1 clips");
    // The note is optional: an empty result means there is nothing to show, and it is dereferenced
    // just after an origin has been set.
    EXPECT_FALSE(H::originNote(plain));
    plain.origin = engine_client::StudioTrackOrigin::played;
    EXPECT_EQ(*H::originNote(plain),
              (H::OriginNote{"pianokeys", "Made when you played", "trackHeader.origin.played"}));
}

TEST(TrackHeaderTest, GlyphButtonFacesAndLabels) {
    auto t = named_track("Bass");
    // A button's state changes its glyph or lit flag, its label and its help key together. The
    // label names what a click will do, so an armed track reads "Disarm".
    EXPECT_EQ(H::armButton(t),
              (H::GlyphButton{"circle", false, "Arm Bass for recording", "trackHeader.arm"}));
    t.armed = true;
    EXPECT_EQ(H::armButton(t),
              (H::GlyphButton{"circle.fill", true, "Disarm Bass", "trackHeader.disarm"}));
    t.muted = true;
    EXPECT_EQ(H::muteButton(t), (H::GlyphButton{"M", true, "Unmute Bass", "mixer.unmute"}));
    // The track is muted and armed by now, and solo must still read as off.
    EXPECT_EQ(H::soloButton(t), (H::GlyphButton{"S", false, "Solo Bass", "mixer.solo"}));
}

TEST(TrackHeaderTest, VolumeKnobPositions) {
    // The knob takes the other 9 points of the width.
    const double w = 49;  // 40 points of travel
    // The range runs from -24 to 0 dB and is linear: -12 dB gives (-12 + 24) / 24 * 40 = 20.
    // Values outside it stop at the ends. NaN needs its own case, since it fails every comparison
    // and a plain clamp would let it through; it lands at 0.
    const std::vector<std::pair<double, double>> cases{{-30, 0}, {-24, 0}, {-12, 20},
                                                       {0, 40},  {6, 40},  {std::nan(""), 0}};
    for (const auto& [db, x] : cases)
        EXPECT_DOUBLE_EQ(H::volumeKnobX(db, w), x) << db;
    // 4 - 9 would give a negative travel, so the position has to stay at 0.
    EXPECT_DOUBLE_EQ(H::volumeKnobX(0, 4), 0);  // narrower than the knob
}

TEST(TrackHeaderTest, ColourSwatchReadsValuesAndNames) {
    // Names and hex values match in either letter case. A well-formed hex value outside the
    // palette gives no colour, and neither does "grey", since the palette spells it "Gray".
    const std::vector<std::pair<std::string, std::optional<uint32_t>>> cases{
        {"BLUE", 0x4C8DFF},        {"blue", 0x4C8DFF},        {"#4c8dff", 0x4C8DFF},
        {"#40C8E0", 0x40C8E0},     {"magenta", std::nullopt}, {"", std::nullopt},
        {"#123456", std::nullopt}, {"grey", std::nullopt},
    };
    for (const auto& [stored, want] : cases)
        EXPECT_EQ(H::trackColorSwatch(stored), want) << stored;
}

// Reduces a menu to its titles in order, so one comparison covers which entries exist and how they
// are arranged.
std::vector<std::string> titles(const std::vector<H::MenuEntry>& menu) {
    std::vector<std::string> out;
    for (const auto& e : menu)
        out.push_back(e.title);
    return out;
}

TEST(TrackHeaderTest, ColourAndHeightMenus) {
    EXPECT_EQ(titles(H::colorMenu()), (std::vector<std::string>{"Blue", "Orange", "Green", "Purple",
                                                                "Pink", "Yellow", "Teal", "Gray"}));
    const auto heights = H::heightMenu();
    EXPECT_EQ(titles(heights), (std::vector<std::string>{"Small", "Default", "Large", "X-Large"}));
    // Arguments travel as text, so the heights are compared as strings.
    EXPECT_EQ(heights.front().argument, "40");
    EXPECT_EQ(heights.back().argument, "240");
}

TEST(TrackHeaderTest, AutomationToggleWithPointsStaysOn) {
    auto t = named_track("Vox");
    t.volumeAutomation = {{"p1", 0, 0.5}};
    // An empty set means the user has not made any lane visible, so whatever is on below comes
    // from the points.
    const std::set<engine_client::StudioAutoLaneKey> none;
    const auto menu = H::automationMenu(t, none);
    // Stops here unless there are two entries, because the next lines index both.
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].title, "Volume automation");
    EXPECT_TRUE(menu[0].checkable && menu[0].checked);
    EXPECT_EQ(menu[1].title, "Pan automation");
    EXPECT_FALSE(menu[1].checked);
    EXPECT_TRUE(H::automationLabel(t, none).on);
    EXPECT_EQ(H::automationLabel(t, none).accessibleName, "Automation lanes for Vox");

    auto bare = named_track("Keys");
    EXPECT_FALSE(H::automationLabel(bare, none).on);
    // A lane is identified by track id and target together, so showing pan turns on the pan entry
    // and the overall label without any points.
    const std::set<engine_client::StudioAutoLaneKey> pan{
        {bare.id, engine_client::StudioAutoTarget::pan}};
    EXPECT_TRUE(H::automationLabel(bare, pan).on);
    EXPECT_TRUE(H::automationMenu(bare, pan)[1].checked);
}

TEST(TrackHeaderTest, RowMenuTable) {
    auto synth = named_track("Keys");
    synth.devices = {device("synth")};
    auto drumThenSampler = named_track("Beat");
    // Each device gets its own Remove entry, but Edit is offered for the first device alone.
    drumThenSampler.devices = {device("drum"), device("sampler")};
    auto midiOnly = named_track("Idea");
    midiOnly.clips = {clip(true)};
    auto empty = named_track("New");
    auto audio = named_track("Song");
    // An audio clip rules out the Add entries, which leaves Delete Track as the whole menu.
    audio.clips = {clip(false)};
    auto other = named_track("Fx");
    // An unknown kind can be removed but has no Edit entry, in line with its chip not opening a
    // panel.
    other.devices = {device("granulator")};
    const std::vector<std::pair<StudioTrackSnapshot, std::vector<std::string>>> cases{
        {synth, {"Remove Instrument (Synth)", "Edit Synth…", "Delete Track"}},
        {drumThenSampler,
         {"Remove Instrument (Drums)", "Remove Instrument (Sampler)", "Edit Drums…",
          "Delete Track"}},
        {midiOnly,
         {"Add Synth", "Add Sampler (pick a sound)…", "Add Drum Rack (pick sounds)…",
          "Delete Track"}},
        {empty,
         {"Add Synth", "Add Sampler (pick a sound)…", "Add Drum Rack (pick sounds)…",
          "Delete Track"}},
        {audio, {"Delete Track"}},
        {other, {"Remove Instrument (Granulator)", "Delete Track"}},
    };
    for (const auto& [t, want] : cases)
        EXPECT_EQ(titles(H::rowMenu(t, nullptr)), want) << t.name;
    const auto m = H::rowMenu(drumThenSampler, nullptr);
    // The argument carries the device's id, which tells the Remove entries apart when a track has
    // several devices.
    EXPECT_EQ(m[1].argument, "inst_sampler");
    EXPECT_TRUE(m.back().destructive);
}

TEST(TrackHeaderTest, DeleteTrackDisabledOnlyForTheTrackBeingRecordedOnto) {
    auto recorded = named_track("Vox");
    auto other = named_track("Bass");
    // Without its own id this track would match the one being recorded, since the helper gives
    // both the same id.
    other.id = *engine_client::Uuid::parse("99999999-2222-4333-8444-555555555555");
    StudioProjectSnapshot project;
    project.transport.recording = true;
    project.transport.recordingTrackID = recorded.id;
    EXPECT_FALSE(H::rowMenu(recorded, &project).back().enabled);
    EXPECT_TRUE(H::rowMenu(other, &project).back().enabled);
    // A null project carries no recording state, so the entry stays enabled even for this track.
    EXPECT_TRUE(H::rowMenu(recorded, nullptr).back().enabled);
}

}  // namespace
}  // namespace velkor::studio
