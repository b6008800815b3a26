// The instrument sheet's presenters: which body and texts a track's first
// instrument gets, the synth editor's faces and its slider states, the drum
// pads' layout, and every edit on the real engine with the texts it reports.

#include <QDir>

#include <filesystem>

#include "instrument_editor_fixture.hpp"
#include "velkor/studio/instruments/instrument_tone.hpp"

namespace velkor::studio::editor_testing {
namespace {

using foundation::ToastStyle;

QVariantMap entry(const QVariantList& list, int i) {
    return list.at(i).toMap();
}

// A snapshot of one track whose first device is `d` (and, when given, a second).
engine_client::StudioProjectSnapshot one_track(const Uuid& id, std::vector<StudioDeviceSnapshot> d,
                                               std::map<std::string, std::string> sources = {}) {
    engine_client::StudioProjectSnapshot s;
    StudioTrackSnapshot t;
    t.id = id;
    // The name is fixed because the table of body cases expects "Lead" as the track name and
    // "Instrument for Lead" as the accessible one.
    t.name = "Lead";
    t.devices = std::move(d);
    s.tracks.push_back(t);
    s.loadedSources = std::move(sources);
    return s;
}

// Parameters and zones stay empty, so a test adds just the ones it is about.
StudioDeviceSnapshot kind_device(const std::string& kind) {
    StudioDeviceSnapshot d;
    d.id = "dev";
    d.kind = kind;
    return d;
}

// The source must be a key of the map given to one_track for the sound to be found. Leaving it out
// of that map is how the tests below make a lost sound.
StudioZoneSnapshot zone_of(const std::string& id, const std::string& source, int root, int lo,
                           int hi) {
    StudioZoneSnapshot z;
    z.id = id;
    z.sourceID = source;
    z.rootPitch = root;
    z.loPitch = lo;
    z.hiPitch = hi;
    return z;
}

using InstrumentSheetTest = InstrumentEditorFixture;

// The sheet is opened once, before its track exists in a snapshot, and each case then swaps the
// snapshot under it. Every text and the height must therefore follow the model without the sheet
// being opened again.
TEST_F(InstrumentSheetTest, BodyLabelAndHeightFollowTheFirstDevice) {
    Uuid id;
    id.bytes[3] = 9;
    struct Case {
        const char* what;
        std::optional<std::vector<StudioDeviceSnapshot>> devices;  // none: no track at all
        const char* body;
        const char* label;
        const char* name;
        double height;
        const char* text;
    };
    // An unknown kind is shown in capitals as its own label, while an empty kind falls back to
    // "INSTRUMENT". A track without devices keeps its name, but a missing track also loses that
    // and reads "Track".
    const std::vector<Case> cases = {
        {"drum", std::vector{kind_device("drum")}, "drum", "DRUMS", "Lead", 520, ""},
        {"synth", std::vector{kind_device("synth")}, "synth", "SYNTH", "Lead", 600, ""},
        {"sampler", std::vector{kind_device("sampler")}, "sampler", "SAMPLER", "Lead", 340, ""},
        {"empty kind", std::vector{kind_device("")}, "other", "INSTRUMENT", "Lead", 340,
         "There is nothing to change on this instrument."},
        {"unknown kind", std::vector{kind_device("granular cloud")}, "other", "GRANULAR CLOUD",
         "Lead", 340, "There is nothing to change on this instrument."},
        {"two devices: the first only", std::vector{kind_device("sampler"), kind_device("synth")},
         "sampler", "SAMPLER", "Lead", 340, ""},
        {"no device", std::vector<StudioDeviceSnapshot>{}, "none", "INSTRUMENT", "Lead", 340,
         "This track has no instrument any more."},
        {"track gone", std::nullopt, "none", "INSTRUMENT", "Track", 340,
         "This track has no instrument any more."},
    };
    open(id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.devices) {
            vm->setSnapshot(one_track(id, *c.devices));
        } else {
            // A snapshot without tracks stands for a deleted track, which differs from a track
            // whose device list is empty.
            vm->setSnapshot(engine_client::StudioProjectSnapshot{});
        }
        EXPECT_EQ(sheet->body(), c.body);
        EXPECT_EQ(sheet->kindLabel(), c.label);
        EXPECT_EQ(sheet->trackName(), c.name);
        EXPECT_EQ(sheet->panelHeight(), c.height);
        EXPECT_EQ(sheet->bodyText(), c.text);
        EXPECT_EQ(sheet->accessibleName(),
                  c.devices ? "Instrument for Lead" : "Instrument for this track");
    }
    // Checked after the last case, where the track is gone: the footer does not depend on there
    // being an instrument.
    EXPECT_EQ(sheet->footer(), "Every change here is one step. Ctrl+Z takes it back.");
}

// The count line appears only from two zones on: it is empty for no zone and for one, and only the
// third snapshot below brings it.
TEST_F(InstrumentSheetTest, SamplerZonesTheirRangesKeysAndCountLine) {
    Uuid id;
    id.bytes[2] = 4;
    open(id);
    auto sampler = kind_device("sampler");
    vm->setSnapshot(one_track(id, {sampler}));
    EXPECT_TRUE(sheet->zones().isEmpty());
    EXPECT_TRUE(sheet->zoneCountLine().isEmpty());

    // The range 0 to 127 is the whole keyboard, which gets a sentence of its own instead of two
    // key names. Root 60 reads "C3", so octave numbers start at -2 on key 0.
    sampler.zones = {zone_of("z1", "src1", 60, 0, 127)};
    vm->setSnapshot(one_track(id, {sampler}, {{"src1", "/s/Pad.wav"}}));
    ASSERT_EQ(sheet->zones().size(), 1);
    EXPECT_TRUE(sheet->zoneCountLine().isEmpty());
    auto z = entry(sheet->zones(), 0);
    EXPECT_EQ(z["soundName"].toString(), "Pad.wav");
    EXPECT_TRUE(z["soundFound"].toBool());
    EXPECT_EQ(z["rangeText"].toString(), "Answers every key on the keyboard.");
    EXPECT_EQ(z["rootName"].toString(), "C3");

    // Key 36 is three octaves above C-2, so C1, and 59 is the B below 60, so B2. Root 200 lies
    // above 127 and has no name. The second zone ends at 126, one key short of the full range, so
    // its ends are spelled out: 126 is 10 * 12 + 6, which is F#8.
    sampler.zones = {zone_of("z1", "src1", 200, 36, 59), zone_of("z2", "gone", 0, 0, 126)};
    vm->setSnapshot(one_track(id, {sampler}, {{"src1", "/s/Pad.wav"}}));
    ASSERT_EQ(sheet->zones().size(), 2);
    EXPECT_EQ(sheet->zoneCountLine(),
              "2 sounds are mapped across the keyboard. The lowest zone covering a key is the "
              "one you hear.");
    z = entry(sheet->zones(), 0);
    EXPECT_EQ(z["rangeText"].toString(), "Answers C1 to B2.");
    EXPECT_EQ(z["rootName"].toString(), "—");
    z = entry(sheet->zones(), 1);
    EXPECT_EQ(z["rangeText"].toString(), "Answers C-2 to F#8.");
    EXPECT_EQ(z["soundName"].toString(), "Sound not found");
    EXPECT_FALSE(z["soundFound"].toBool());
}

// With no stored parameters the editor must still show a full set of values, the ones a new
// instrument sounds with. Once a preset's parameters are stored, its card, the status line and the
// sliders all have to agree with them.
TEST_F(InstrumentSheetTest, SynthFacesWithoutParamsAndForPluck) {
    Uuid id;
    id.bytes[1] = 7;
    open(id);
    auto synth = kind_device("synth");
    vm->setSnapshot(one_track(id, {synth}));
    StudioSynthToneEditor* ed = sheet->synth();
    // A device without parameters matches no preset, so no card is marked although the status line
    // describes a sound.
    for (const auto& p : ed->presets())
        EXPECT_FALSE(p.toMap()["current"].toBool());
    EXPECT_EQ(ed->status(),
              "A soft, round tone — a triangle wave with a gentle fade. It is what a new "
              "instrument starts on. Pick one of the sounds above to change it.");
    // Collecting all selected names, and not just the first, also catches two chips lit at once.
    std::vector<QString> selected;
    for (const auto& w : ed->waveforms())
        if (w.toMap()["selected"].toBool()) selected.push_back(w.toMap()["name"].toString());
    EXPECT_EQ(selected, std::vector<QString>{"Round"});
    EXPECT_EQ(ed->brightness()->shownText(), "12000 Hz");
    std::vector<QString> stages;
    for (auto* s : ed->envelope())
        stages.push_back(s->shownText());
    // The third stage is a level and not a time, so it has no "s" and its field uses the "plain"
    // unit.
    EXPECT_EQ(stages, (std::vector<QString>{"0.005 s", "0.120 s", "0.75", "0.200 s"}));
    EXPECT_EQ(ed->envelope()[0]->field()->unit(), "seconds");
    EXPECT_EQ(ed->envelope()[2]->field()->unit(), "plain");
    EXPECT_EQ(ed->brightness()->field()->unit(), "hertz");

    // The parameters come from the preset table itself, so the match is tested without a second
    // copy of the numbers here.
    for (const auto& p : StudioInstrumentTone::presets())
        if (p.id == "pluck") synth.params = p.params;
    vm->setSnapshot(one_track(id, {synth}));
    EXPECT_EQ(ed->status(), "Playing: Pluck.");
    // Pluck is the third card; the same index 2 is given to applyPreset in a later test.
    const auto card = entry(ed->presets(), 2);
    EXPECT_EQ(card["name"].toString(), "Pluck");
    EXPECT_TRUE(card["current"].toBool());
    EXPECT_EQ(card["accessibleValue"].toString(), "playing");
    // Only the ending is compared, because the start of the text belongs to the preset.
    EXPECT_TRUE(card["teaching"].toString().endsWith(
        " One click changes the whole sound of this instrument, and one Ctrl+Z puts the old one "
        "back."));
    EXPECT_EQ(ed->brightness()->shownText(), "3200 Hz");
}

// Stored numbers may lie between the choices or outside the slider's range. The editor has to show
// something sensible for them without changing what is stored.
TEST_F(InstrumentSheetTest, WaveformChipsAndBrightnessReadTheStoredValue) {
    Uuid id;
    id.bytes[1] = 8;
    open(id);
    StudioSynthToneEditor* ed = sheet->synth();
    struct Case {
        double waveform;
        const char* chip;  // empty: none
    };
    // The stored number is rounded to the nearest choice, with halves going up: 2.4 becomes 2,
    // "Hollow", while 2.5 and 2.6 become 3, "Round". -0.4 rounds to 0 and still selects "Soft",
    // but 7 belongs to no chip and leaves them all unselected.
    for (const Case c : {Case{2.4, "Hollow"}, Case{2.5, "Round"}, Case{2.6, "Round"}, Case{7, ""},
                         Case{0, "Soft"}, Case{-0.4, "Soft"}}) {
        auto synth = kind_device("synth");
        synth.params = {{"waveform", c.waveform}};
        vm->setSnapshot(one_track(id, {synth}));
        QString chosen;
        for (const auto& w : ed->waveforms())
            if (w.toMap()["selected"].toBool()) chosen = w.toMap()["name"].toString();
        EXPECT_EQ(chosen, c.chip) << c.waveform;
    }
    struct Bright {
        double stored;
        double shown;
        const char* text;
    };
    // The range is 200 to 16000, so 50 is shown as 200 and 99999 as 16000. The text drops the
    // fraction and does not round: 3800.7 reads "3800 Hz", not "3801 Hz".
    for (const Bright b : {Bright{50, 200, "200 Hz"}, Bright{3800.7, 3800.7, "3800 Hz"},
                           Bright{99999, 16000, "16000 Hz"}}) {
        auto synth = kind_device("synth");
        synth.params = {{"cutoff", b.stored}};
        vm->setSnapshot(one_track(id, {synth}));
        // value() stays the stored number even when it is out of range; only shown() and the texts
        // made from it are clamped.
        EXPECT_EQ(ed->brightness()->value(), b.stored);
        EXPECT_EQ(ed->brightness()->shown(), b.shown);
        EXPECT_EQ(ed->brightness()->shownText(), b.text);
        EXPECT_EQ(ed->brightness()->field()->draft(), b.text);
    }
}

TEST_F(InstrumentSheetTest, TheDisclosureFlipsItsFaceAndSendsNothing) {
    const Uuid keys = synthTrack("Keys");
    // Set before open(), so the editor starts with its individual controls showing and the first
    // toggle hides them.
    sheet->setInitiallyShowsRawControls(true);
    open(keys);
    StudioSynthToneEditor* ed = sheet->synth();
    EXPECT_TRUE(ed->showsRawControls());
    const int before = paramSets();
    ed->toggleRawControls();
    EXPECT_FALSE(ed->showsRawControls());
    EXPECT_EQ(ed->disclosureSymbol(), "chevron.right");
    EXPECT_EQ(ed->disclosureLabel(), "Show the individual controls");
    ed->toggleRawControls();
    EXPECT_EQ(ed->disclosureSymbol(), "chevron.down");
    EXPECT_EQ(ed->disclosureLabel(), "Hide the individual controls");
    // A command sent by mistake could still be on its way, so the journal is counted only after
    // settling.
    settle();
    EXPECT_EQ(paramSets(), before);
}

// The slider's states: idle, dragging, awaiting the engine, and back.
TEST(StudioParamSliderTest, StatesAsATable) {
    // One action and what must hold after it. For "end" the field v is unused and the 0 is a
    // filler, since endDrag commits the dragged value. The commit count runs on through a case and
    // does not restart at each step.
    struct Step {
        enum Kind { drag, end, engine, type } kind;
        double v;
        double shown;  // afterwards
        int commits;   // so far
        bool pending;  // afterwards
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The echo 500.0000004 is 0.0000004 from the pending 500, inside the slider's tolerance of
    // 0.000001, so it ends the wait. An echo of 150 against a pending 700 is a different value and
    // ends the wait too, but only because no drag is running. In the case with a second drag, 333
    // arrives during it, so the pending 400 stays until the next end replaces it with 600.
    const std::vector<Case> cases = {
        {"a drag commits once at its end and holds until the engine's value",
         {{Step::drag, 300, 300, 0, false},
          {Step::drag, 500, 500, 0, false},
          {Step::end, 0, 500, 1, true},
          {Step::engine, 500.0000004, 500, 1, false}}},
        {"an undo arriving while idle is followed",
         {{Step::engine, 250, 250, 0, false}, {Step::engine, 100, 100, 0, false}}},
        {"an undo arriving while awaiting is followed",
         {{Step::drag, 700, 700, 0, false},
          {Step::end, 0, 700, 1, true},
          {Step::engine, 150, 150, 1, false}}},
        {"a change during a drag is not followed",
         {{Step::drag, 800, 800, 0, false},
          {Step::engine, 120, 800, 0, false},
          {Step::end, 0, 800, 1, true},
          {Step::engine, 800, 800, 1, false}}},
        {"a drag while awaiting keeps the pending value until it ends",
         {{Step::drag, 400, 400, 0, false},
          {Step::end, 0, 400, 1, true},
          {Step::drag, 600, 600, 1, true},
          {Step::engine, 333, 600, 1, true},
          {Step::end, 0, 600, 2, true}}},
        {"a typed value is sent at once",
         {{Step::type, 640, 640, 1, true}, {Step::engine, 640, 640, 1, false}}},
        {"a refused commit keeps showing the committed value",
         {{Step::drag, 900, 900, 0, false}, {Step::end, 0, 900, 1, true}}},
        {"a drag past the range is held at its bound",
         {{Step::drag, 5000, 1000, 0, false}, {Step::end, 0, 1000, 1, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new slider from 0 to 1000 that starts at 200, so no state passes from
        // one case to the next.
        StudioParamSlider s(
            "cutoff", "Brightness", 0, 1000, "instrument.tone.cutoff", "plain",
            [](double v) { return QString::number(v); }, 200);
        std::vector<double> sent;
        // The callback only records. Nothing answers a commit by itself, so a case stays pending
        // until an "engine" step calls setValue, and the refused commit is simply a case without
        // such a step.
        s.onCommit = [&](double v) { sent.push_back(v); };
        for (const auto& st : c.steps) {
            switch (st.kind) {
                case Step::drag:
                    s.dragTo(st.v);
                    break;
                case Step::end:
                    s.endDrag();
                    break;
                case Step::engine:
                    s.setValue(st.v);
                    break;
                case Step::type:
                    // Typing goes through the field's own commit path, which drops a running drag
                    // and commits in the same call.
                    s.field()->submit(QString::number(st.v));
                    break;
            }
            EXPECT_NEAR(s.shown(), st.shown, 1e-6);
            EXPECT_EQ(static_cast<int>(sent.size()), st.commits);
            EXPECT_EQ(s.hasPending(), st.pending);
            // The field is given the very number that shown() returns, so exact equality holds
            // even where the check above needs a tolerance.
            EXPECT_EQ(s.field()->value(), s.shown());
        }
    }
    // An end with no drag sends nothing.
    StudioParamSlider s(
        "attack", "Fade in", 0, 2, "instrument.tone.envelope", "seconds",
        [](double v) { return QString::number(v); }, 0.005);
    int sent = 0;
    s.onCommit = [&](double) { ++sent; };
    s.endDrag();
    EXPECT_EQ(sent, 0);
}

// Pads are listed from the top row down while keys rise from the bottom row up. The base key is
// therefore at index 12, and index 0 is the base plus 12.
TEST_F(InstrumentSheetTest, PadLayoutFromTheZones) {
    Uuid id;
    id.bytes[6] = 1;
    open(id);
    auto drum = kind_device("drum");
    vm->setSnapshot(one_track(id, {drum}));
    StudioDrumPadGrid* g = sheet->pads();
    // Without zones the grid starts at key 36, which is C1.
    EXPECT_EQ(g->baseKey(), 36);
    EXPECT_EQ(g->padKeys(),
              (std::vector<int>{48, 49, 50, 51, 44, 45, 46, 47, 40, 41, 42, 43, 36, 37, 38, 39}));
    EXPECT_TRUE(g->explanation().startsWith("Sixteen pads, one key each, starting at C1. "));
    for (const auto& p : g->pads()) {
        EXPECT_FALSE(p.toMap()["loaded"].toBool());
        EXPECT_EQ(p.toMap()["name"].toString(), "empty");
        EXPECT_EQ(p.toMap()["helpID"].toString(), "instrument.pad.empty");
        EXPECT_EQ(p.toMap()["hint"].toString(), "Pick a sound for this key");
        EXPECT_TRUE(p.toMap()["clearLabel"].toString().isEmpty());
    }

    // The lowest zone sets the base, so the grid moves up to key 40 and indexes 12 and 13 are the
    // two zones. The source "lost" is missing from the map below on purpose.
    drum.zones = {zone_of("a", "kick", 40, 40, 40), zone_of("b", "lost", 41, 41, 41)};
    vm->setSnapshot(one_track(id, {drum}, {{"kick", "/k/kick.wav"}}));
    EXPECT_EQ(g->baseKey(), 40);
    const auto keys = g->padKeys();
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 4), (std::vector<int>{52, 53, 54, 55}));
    EXPECT_EQ(std::vector<int>(keys.begin() + 12, keys.end()), (std::vector<int>{40, 41, 42, 43}));
    auto pad40 = entry(g->pads(), 12);
    EXPECT_TRUE(pad40["loaded"].toBool());
    EXPECT_EQ(pad40["name"].toString(), "kick.wav");
    EXPECT_EQ(pad40["pitchName"].toString(), "E1");
    EXPECT_EQ(pad40["accessibleLabel"].toString(), "Pad E1");
    EXPECT_EQ(pad40["helpID"].toString(), "instrument.pad.loaded");
    EXPECT_EQ(pad40["hint"].toString(), "Pick a different sound for this key");
    EXPECT_EQ(pad40["clearLabel"].toString(), "Clear E1");
    auto pad41 = entry(g->pads(), 13);
    // A pad counts as loaded when a zone sits on its key, even if the sound behind that zone
    // cannot be found.
    EXPECT_TRUE(pad41["loaded"].toBool());
    EXPECT_EQ(pad41["name"].toString(), "sound not found");
    EXPECT_EQ(pad41["accessibleValue"].toString(), "sound not found");

    // A zone over several keys sets the base but fills no pad; a key above
    // the keyboard reads "—".
    drum.zones = {zone_of("w", "kick", 36, 36, 38)};
    vm->setSnapshot(one_track(id, {drum}, {{"kick", "/k/kick.wav"}}));
    EXPECT_EQ(g->baseKey(), 36);
    for (const auto& p : g->pads())
        EXPECT_FALSE(p.toMap()["loaded"].toBool());
    // With the base at 120 the top left pad is 120 + 12 = 132, beyond the last key 127. It keeps
    // its number but has no name.
    drum.zones = {zone_of("hi", "kick", 120, 120, 120)};
    vm->setSnapshot(one_track(id, {drum}, {{"kick", "/k/kick.wav"}}));
    EXPECT_EQ(entry(g->pads(), 0)["pitchName"].toString(), "—");  // 132
    EXPECT_EQ(entry(g->pads(), 0)["key"].toInt(), 132);
    // Two zones on one key: the first of the list is the pad's.
    drum.zones = {zone_of("one", "kick", 36, 36, 36), zone_of("two", "lost", 36, 36, 36)};
    vm->setSnapshot(one_track(id, {drum}, {{"kick", "/k/kick.wav"}}));
    // Both zones cover just key 36, so only their order in the list can decide between them.
    EXPECT_EQ(g->zone(36)->id, "one");
}

// ---- the real engine ----

TEST_F(InstrumentSheetTest, APresetIsOneUndoStepAndADragOneCommand) {
    // The tests from here on use tracks the engine itself has made, so edits make the full trip:
    // sheet, engine, snapshot and back to the sheet.
    const Uuid keys = synthTrack("Keys");
    open(keys);
    ASSERT_EQ(sheet->body(), "synth");
    StudioSynthToneEditor* ed = sheet->synth();
    clearToast();
    ed->applyPreset(2);
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastStyle(), ToastStyle::Success);
    EXPECT_EQ(ed->status(), "Playing: Pluck.");
    EXPECT_EQ(device(keys).params.size(), 8u);
    // One undo has to clear all eight parameters, which shows that the preset went out as a single
    // step.
    vm->undo();
    // The undo is answered later, so each turn of the wait fetches a fresh snapshot before it
    // looks at the device.
    ASSERT_TRUE(editor_turn_until(scheduler, [&] {
        adopt();
        return device(keys).params.empty();
    }));
    EXPECT_TRUE(ed->status().startsWith("A soft, round tone"));

    // Counted after the preset and its undo, so the differences below belong to the slider and the
    // chip alone.
    const int before = paramSets();
    StudioParamSlider* b = ed->brightness();
    for (double v : {1000.0, 2000.0, 2500.0})
        b->dragTo(v);
    // Moving the slider three times has sent nothing yet; only the end of the drag commits, with
    // the last value.
    EXPECT_EQ(paramSets(), before);
    b->endDrag();
    EXPECT_EQ(b->shown(), 2500);
    // The pending value is cleared when the engine's own 2500 comes back in a snapshot, so this
    // waits for the whole round trip.
    ASSERT_TRUE(editor_turn_until(scheduler, [&] { return !b->hasPending(); }));
    settle();
    EXPECT_EQ(paramSets(), before + 1);
    EXPECT_EQ(device(keys).params.at("cutoff"), 2500);
    EXPECT_EQ(b->shownText(), "2500 Hz");

    // A typed value goes at once; a waveform chip sends its number.
    b->field()->submit("4000");
    ed->chooseWaveform(1);
    // The undo left no parameters, so the typed cutoff and the chosen waveform must be the only
    // two. Checking the value 4000 as well keeps the wait from ending on the earlier 2500.
    ASSERT_TRUE(editor_turn_until(scheduler, [&] {
        adopt();
        return device(keys).params.size() == 2 && device(keys).params.at("cutoff") == 4000;
    }));
    EXPECT_EQ(device(keys).params.at("waveform"), 1);
    // One entry for the drag, one for the typed value and one for the chip.
    EXPECT_EQ(paramSets(), before + 3);
}

TEST_F(InstrumentSheetTest, PadsLoadByClickAndDropAndClear) {
    const std::string hat = wav("hat.wav");
    // The single zone on key 36 puts the base there, so pad index 12 is C1 and index 13 is C#1.
    const Uuid rack = sampleTrack("Rack", "drum", {{hat, 36, 36, 36}});
    open(rack);
    ASSERT_EQ(sheet->body(), "drum");
    StudioDrumPadGrid* g = sheet->pads();
    const int c1 = 12;  // bottom left
    const std::string kick = wav("kick.wav");

    // A cancelled question changes nothing and says nothing.
    clearToast();
    // The answer has to be in place before the question is asked, because the picker announces a
    // question just once, as it opens.
    answerNext([](StudioSoundPicker& p) { p.cancel(); });
    g->pickSound(c1);
    settle();
    // Without this the checks for silence would also pass if no question had ever been asked.
    EXPECT_TRUE(asked());
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast());
    EXPECT_EQ(device(rack).zones.size(), 1u);

    answerNext([&](StudioSoundPicker& p) {
        p.accept({QUrl::fromLocalFile(QString::fromStdString(kick))});
    });
    g->pickSound(c1);
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastText(), "C1 now plays kick.wav. Ctrl+Z undoes it.");
    // No adopt() comes before this: when the success toast shows, the pads must already have the
    // new sound.
    EXPECT_EQ(entry(g->pads(), c1)["name"].toString(), "kick.wav");
    EXPECT_EQ(device(rack).zones.size(), 1u);  // in place of hat.wav

    // Three files dropped on the empty C#1: only the first lands.
    const std::string snare = wav("snare.wav");
    clearToast();
    // The first file in the list is snare.wav, and the toast, the zone count and the pad's name
    // all have to show that the other two were ignored.
    g->dropFiles(c1 + 1, {QUrl::fromLocalFile(QString::fromStdString(snare)),
                          QUrl::fromLocalFile(QString::fromStdString(kick)),
                          QUrl::fromLocalFile(QString::fromStdString(hat))});
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastText(), "C#1 now plays snare.wav. Ctrl+Z undoes it.");
    EXPECT_EQ(device(rack).zones.size(), 2u);
    EXPECT_EQ(entry(g->pads(), c1 + 1)["name"].toString(), "snare.wav");

    clearToast();
    g->clearPad(c1);
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastText(), "C1 is empty again. Ctrl+Z puts the sound back.");
    EXPECT_FALSE(g->zone(36));
    // With C1 empty the lowest zone left is the snare on 37, so the grid moves up by one key.
    // Index 13 now means key 38, which is why the next clear meets an empty pad and not the snare.
    EXPECT_EQ(g->baseKey(), 37);
    // An empty pad has nothing to clear.
    clearToast();
    g->clearPad(c1 + 1);
    settle();
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast());
}

// Two kinds of bad input are kept apart. What can be seen to be no local audio file is ignored
// without a word, while a file with an audio name reaches the engine, whose refusal is shown as a
// warning.
TEST_F(InstrumentSheetTest, BadDropsLoadNothingAndBrokenFilesKeepTheOldSound) {
    const std::string hat = wav("hat.wav");
    const Uuid rack = sampleTrack("Rack", "drum", {{hat, 36, 36, 36}});
    open(rack);
    StudioDrumPadGrid* g = sheet->pads();
    // This is a copy, not a reference into the snapshot, so it still holds the old state after
    // adopt() brings a new one.
    const auto before = device(rack);
    const std::string text = file("notes.txt", "just words");
    for (const QUrl& url :
         {QUrl("https://example.com/kick.wav"), QUrl::fromLocalFile(dir.path() + "/kit"),
          QUrl::fromLocalFile(QString::fromStdString(text)),
          QUrl::fromLocalFile(dir.path() + "/missing.wav"), QUrl()}) {
        SCOPED_TRACE(url.toString().toStdString());
        // The folder has to exist so that its drop is turned down for being a folder and not for
        // being missing. Making it again on later turns does no harm.
        QDir(dir.path()).mkpath("kit");
        clearToast();
        g->dropFiles(12, {url});
        settle();
        EXPECT_FALSE(foundation::ToastManager::shared().hasToast());
        // Without a fresh snapshot the comparison could pass on old data while the engine had in
        // fact changed the rack.
        adopt();
        EXPECT_EQ(device(rack), before);
    }
    // Files of an audio name that do not decode: the engine's word, the pad as it was.
    std::string cut = wav("cut.wav", 1.0);
    // 30 bytes are fewer than the 44 of a plain WAV header, so not even the header is whole.
    std::filesystem::resize_file(cut, 30);
    for (const std::string& bad : {file("renamed.wav", "this is no audio at all"), cut}) {
        SCOPED_TRACE(bad);
        clearToast();
        g->dropFiles(12, {QUrl::fromLocalFile(QString::fromStdString(bad))});
        ASSERT_TRUE(waitToast());
        EXPECT_EQ(toastStyle(), ToastStyle::Warning);
        EXPECT_FALSE(toastText().empty());
        // This is the general text for a failure without a reason; finding it would mean the
        // engine's own message was lost.
        EXPECT_EQ(toastText().find("Could not load that sound onto"), std::string::npos)
            << "the engine gave a reason: " << toastText();
        adopt();
        EXPECT_EQ(device(rack), before);
        EXPECT_EQ(entry(g->pads(), 12)["name"].toString(), "hat.wav");
    }
}

// Loading a kit replaces all zones of the rack in one step and starts again at C1, wherever the
// old pads were.
TEST_F(InstrumentSheetTest, ADrumKitFromAFolderReplacesTheRack) {
    const Uuid rack =
        sampleTrack("Rack", "drum", {{wav("old1.wav"), 40, 40, 40}, {wav("old2.wav"), 41, 41, 41}});
    open(rack);
    StudioDrumPadGrid* g = sheet->pads();
    const auto before = device(rack);
    EXPECT_EQ(g->baseKey(), 40);
    // Three of these files should load. The hidden file, the one in the hidden folder and the text
    // file must be left out, while the ordinary subfolder is searched.
    wav("kit/B.wav");
    wav("kit/a.wav");
    wav("kit/sub/C.aif");
    wav("kit/.hidden.wav");
    wav("kit/.secret/x.wav");
    file("kit/readme.txt", "hello");
    const QString kit = dir.path() + "/kit";

    // Cancelled, and a folder without audio: nothing happens, nothing is said.
    QDir(dir.path()).mkpath("texts");
    file("texts/a.txt", "a");
    for (auto answer : std::vector<std::function<void(StudioSoundPicker&)>>{
             [](StudioSoundPicker& p) { p.cancel(); },
             [&](StudioSoundPicker& p) {
                 // This folder is a valid answer to the question, but the search finds no audio in
                 // it and gives an empty list.
                 p.accept({QUrl::fromLocalFile(dir.path() + "/texts")});
             }}) {
        clearToast();
        answerNext(answer);
        g->loadKit();
        settle();
        EXPECT_FALSE(foundation::ToastManager::shared().hasToast());
        adopt();
        EXPECT_EQ(device(rack), before);
    }

    clearToast();
    answerNext([&](StudioSoundPicker& p) { p.accept({QUrl::fromLocalFile(kit)}); });
    g->loadKit();
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastText(),
              "Built a drum rack with 3 pads, starting at C1. Ctrl+Z undoes the whole thing.");
    EXPECT_EQ(toastStyle(), ToastStyle::Success);
    const auto after = device(rack);
    // The same device id shows that the rack was refilled and not swapped for a new device.
    EXPECT_EQ(after.id, before.id);
    ASSERT_EQ(after.zones.size(), 3u);
    std::map<int, std::string> onKey;
    // Keyed by pitch, so the check does not depend on the order in which the engine lists the
    // zones.
    for (const auto& z : after.zones)
        onKey[z.loPitch] = vm->snapshot()->sourceName(z.sourceID).value_or("?");
    // Paths are sorted as plain text, where capitals come before small letters: "B.wav", then
    // "a.wav", then "sub/C.aif", which is placed by its folder's "s" and not by its "C". They fill
    // the keys 36, 37 and 38 in that order.
    EXPECT_EQ(onKey, (std::map<int, std::string>{{36, "B.wav"}, {37, "a.wav"}, {38, "C.aif"}}));
    EXPECT_EQ(g->baseKey(), 36);
    vm->undo();
    // A single undo must bring back both old zones, on keys 40 and 41.
    ASSERT_TRUE(editor_turn_until(scheduler, [&] {
        adopt();
        return device(rack).zones == before.zones;
    }));
}

// One zone goes through a refused file, a cancelled question, a good file and a root change in
// turn, so each step starts from what the one before left behind.
TEST_F(InstrumentSheetTest, SamplerReplaceAndRootKey) {
    const Uuid keys = sampleTrack("Keys", "sampler", {{wav("pad.wav"), 60, 0, 127}});
    open(keys);
    ASSERT_EQ(sheet->body(), "sampler");
    const std::string tone = wav("tone.wav");
    // A file that does not decode: the engine's word, the old sound kept.
    const std::string fake = file("fake.wav", "not a recording");
    clearToast();
    answerNext([&](StudioSoundPicker& p) {
        // The picker judges a file by its ending alone, so this one passes and it is the engine
        // that finds out it holds no audio.
        p.accept({QUrl::fromLocalFile(QString::fromStdString(fake))});
    });
    sheet->replaceZoneSound(0);
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastStyle(), ToastStyle::Warning);
    EXPECT_EQ(toastText().find("Could not swap that sound."), std::string::npos) << toastText();
    adopt();
    // Read after adopt(), so the old name comes from the engine's present state.
    EXPECT_EQ(entry(sheet->zones(), 0)["soundName"].toString(), "pad.wav");
    clearToast();
    answerNext([](StudioSoundPicker& p) { p.cancel(); });
    sheet->replaceZoneSound(0);
    settle();
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast());
    // No clearToast() is needed here, since the check just above found no toast on show.
    answerNext([&](StudioSoundPicker& p) {
        p.accept({QUrl::fromLocalFile(QString::fromStdString(tone))});
    });
    sheet->replaceZoneSound(0);
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastText(), "Now playing tone.wav. Ctrl+Z puts the old sound back.");
    EXPECT_EQ(entry(sheet->zones(), 0)["soundName"].toString(), "tone.wav");

    clearToast();
    // Root 60 goes up one key to 61, from C3 to C#3. Only the root moves; the zone still answers
    // the whole keyboard.
    sheet->stepRootKey(0, +1);
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastText(), "This sound now plays at its original speed on C#3. Ctrl+Z undoes it.");
    EXPECT_EQ(entry(sheet->zones(), 0)["rootName"].toString(), "C#3");
    EXPECT_EQ(entry(sheet->zones(), 0)["rangeText"].toString(),
              "Answers every key on the keyboard.");
}

// The removal goes straight to the engine, as if made elsewhere, so the open sheet learns of it
// only from the adopted snapshot.
TEST_F(InstrumentSheetTest, ATrackDeletedWhileOpenLeavesTheEmptySheet) {
    const Uuid keys = synthTrack("Keys");
    open(keys);
    EXPECT_EQ(sheet->panelHeight(), 600);
    ASSERT_TRUE(direct(engine_client::cmd::Catalog{"track.remove", {{"trackId", keys.text()}}}).ok);
    adopt();
    EXPECT_EQ(sheet->bodyText(), "This track has no instrument any more.");
    EXPECT_EQ(sheet->kindLabel(), "INSTRUMENT");
    EXPECT_EQ(sheet->trackName(), "Track");
    // The height drops from the synth's 600 to the 340 of a sheet with nothing to edit.
    EXPECT_EQ(sheet->panelHeight(), 340);
}

}  // namespace
}  // namespace velkor::studio::editor_testing
