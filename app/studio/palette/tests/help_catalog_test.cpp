// The help catalogue's rows and the verbosity rule, as tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QKeySequence>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <set>

#include "velkor/studio/palette/studio_help.hpp"

namespace velkor::studio {
namespace {

using V = StudioHelpVerbosity;

// Teaching shows the long text as tooltip, terse shows the short name, and off shows no tooltip
// while still giving a hint. For transport.bpm the three tooltips are therefore the teaching
// sentence, "Tempo" and no value at all.
TEST(StudioHelpCatalogTest, ResolvesEveryVerbosityByTheTable) {
    const StudioHelpEntry* bpm = StudioHelpCatalog::entry("transport.bpm");
    // ASSERT rather than EXPECT, because a null entry would be dereferenced on the next line and
    // again while the table is built.
    ASSERT_NE(bpm, nullptr);
    // Pinning the short name here ties the literal "Tempo" in the table below to the entry's own
    // field, so a failure shows whether the row or the rule changed.
    EXPECT_EQ(bpm->terse, "Tempo");
    struct Row {
        V verbosity;
        // An absent tooltip is a different answer from an empty one: with verbosity off the
        // resolution exists but its tooltip is nullopt. The optional around the whole resolution
        // has another meaning, namely that the id is known.
        std::optional<QString> tooltip;
    } rows[] = {{V::teaching, bpm->teaching}, {V::terse, "Tempo"}, {V::off, std::nullopt}};
    for (const Row& r : rows) {
        auto got = StudioHelpCatalog::resolve("transport.bpm", r.verbosity);
        // The outer optional must hold a value at off as well. Were resolve() to return nothing
        // there, the hint would be lost together with the tooltip.
        ASSERT_TRUE(got) << raw_value(r.verbosity).toStdString();
        EXPECT_EQ(got->tooltip, r.tooltip) << raw_value(r.verbosity).toStdString();
        // The hint is the teaching text at every verbosity.
        EXPECT_EQ(got->accessibilityHint, bpm->teaching);
    }
}

// Lookup is by exact id. The near misses cover an empty id, a bare group prefix, a trailing space,
// a capital letter, and two plausible names under real prefixes that have no row.
TEST(StudioHelpCatalogTest, UnknownIdsResolveToNothing) {
    for (const char* id : {"", "transport", "transport.bpm ", "Transport.bpm", "fx.param.bypass",
                           "layout.divider.timeline"}) {
        // No trimming, case folding or prefix matching happens: "transport.bpm " with its trailing
        // space gives null although "transport.bpm" is a row.
        EXPECT_EQ(StudioHelpCatalog::entry(id), nullptr) << id;
        // An unknown id must give nothing at off too, since a known id does give a resolution
        // there. This keeps "no such control" distinct from "tooltips are off".
        for (V v : {V::teaching, V::terse, V::off})
            EXPECT_FALSE(StudioHelpCatalog::resolve(id, v)) << id;
    }
}

// Every group's ids in catalogue order.
const std::vector<std::pair<const char*, std::vector<QString>>> kGroupIds = {
    {"toolbar",
     {"toolbar.browser.show", "toolbar.browser.hide", "toolbar.import", "toolbar.instrument",
      "toolbar.instrument.synth", "toolbar.instrument.sampler", "toolbar.instrument.drumRack",
      "toolbar.pianoRoll.show", "toolbar.pianoRoll.hide", "toolbar.routing.show",
      "toolbar.routing.hide", "toolbar.keys.show", "toolbar.keys.hide", "toolbar.inspector.show",
      "toolbar.inspector.hide", "toolbar.help"}},
    {"transport",
     {"transport.returnToStart",
      "transport.rewind",
      "transport.fastForward",
      "transport.play",
      "transport.pause",
      "transport.stop",
      "transport.metronome.off",
      "transport.metronome.on",
      "transport.metronome.level",
      "transport.record",
      "transport.record.blocked",
      "transport.position",
      "transport.volume",
      "transport.bpm",
      "transport.key",
      "transport.timeSignature",
      "transport.snap",
      "transport.follow",
      "transport.loop.off",
      "transport.loop.on",
      "transport.meters",
      "transport.engine",
      "transport.export",
      "transport.generate"}},
    {"pianoRoll",
     {"pianoRoll.tool", "pianoRoll.grid", "pianoRoll.zoomOut", "pianoRoll.zoomIn",
      "pianoRoll.shorterRows", "pianoRoll.tallerRows", "pianoRoll.undo", "pianoRoll.redo",
      "pianoRoll.duplicate", "pianoRoll.delete", "pianoRoll.quantize", "pianoRoll.velocityLane",
      "pianoRoll.selectionCount"}},
    {"trackHeader",
     {"trackHeader.row", "trackHeader.origin.played", "trackHeader.origin.layered",
      "trackHeader.origin.imported", "trackHeader.arm", "trackHeader.disarm",
      "trackHeader.automation", "trackHeader.volume", "trackHeader.takes.show",
      "trackHeader.takes.hide", "trackHeader.automation.clear", "trackHeader.automation.hide",
      "trackHeader.instrument.add", "trackHeader.color", "trackHeader.height"}},
    {"mixer",
     {"mixer.collapse",
      "mixer.expand",
      "mixer.undo",
      "mixer.redo",
      "mixer.scrollLeft",
      "mixer.scrollRight",
      "mixer.masterMini",
      "mixer.strip.eq",
      "mixer.strip.pan",
      "mixer.strip.sendA",
      "mixer.strip.sendB",
      "mixer.strip.fader",
      "mixer.strip.meter",
      "mixer.strip.gainReadout",
      "mixer.mute",
      "mixer.unmute",
      "mixer.solo",
      "mixer.unsolo",
      "mixer.master.lufs",
      "mixer.master.correlation",
      "mixer.master.limiter.on",
      "mixer.master.limiter.off",
      "mixer.master.ceiling",
      "mixer.master.release",
      "mixer.master.gainReduction",
      "mixer.master.fader",
      "mixer.master.meter",
      "mixer.master.readout"}},
    {"typedValueEntries", {"control.typedValue", "control.stepUp", "control.stepDown"}},
    {"routing",
     {"routing.addBus", "routing.addGroup", "routing.host", "routing.busMeter", "routing.remove",
      "routing.busFader", "routing.connect", "routing.sendLevel", "routing.tap",
      "routing.disconnect", "routing.chainScrollLeft", "routing.chainScrollRight", "routing.fxAdd",
      "routing.fxCatalog", "routing.fxBypass.active", "routing.fxBypass.bypassed",
      "routing.fxDelete", "routing.sidechain", "routing.fxParamClear"}},
    {"fxParams",
     {"fx.param.bandFreq", "fx.param.bandGain", "fx.param.bandQ",    "fx.param.threshold",
      "fx.param.ratio",    "fx.param.knee",     "fx.param.attack",   "fx.param.release",
      "fx.param.hold",     "fx.param.range",    "fx.param.makeup",   "fx.param.mix",
      "fx.param.detector", "fx.param.time",     "fx.param.feedback", "fx.param.tone",
      "fx.param.damping",  "fx.param.size",     "fx.param.drive",    "fx.param.gain",
      "fx.param.rate",     "fx.param.depth",    "fx.param.spread",   "fx.param.pan",
      "fx.param.width",    "fx.param.polarity", "fx.param.ceiling"}},
    {"palette", {"palette.search", "palette.argument", "palette.confirm"}},
    {"inspector",
     {"inspector.retake", "inspector.moreLikeThis", "inspector.revise.instruction",
      "inspector.revise.scope", "inspector.revise.variants", "inspector.revise.keepLyrics",
      "inspector.revise.seed", "inspector.revise.crossfade", "inspector.revise.cancel",
      "inspector.revise.generate", "inspector.audition.take", "inspector.audition.discard",
      "inspector.audition.commit"}},
    {"record",
     {"record.start", "record.stop", "record.armed", "record.punch", "record.device",
      "record.inputOpen", "record.inputChannel", "record.inputListen", "record.channelMeters",
      "record.countIn", "record.loop", "record.microphoneSettings", "record.meter", "record.scope",
      "record.timer", "record.clip", "record.buildAround"}},
    {"browser",
     {"browser.songs",
      "browser.takes",
      "browser.stems",
      "browser.stem.solo",
      "browser.stem.mute",
      "browser.stem.level",
      "browser.stem.level.step",
      "browser.search",
      "browser.sounds",
      "sounds.search",
      "sounds.kind",
      "sounds.kind.hits",
      "sounds.kind.loops",
      "sounds.kind.stems",
      "sounds.inTempo",
      "sounds.inKey",
      "sounds.row",
      "sounds.row.loadSampler",
      "sounds.folder",
      "sounds.get",
      "sounds.pack",
      "sounds.key",
      "sounds.key.save",
      "sounds.stop",
      "sounds.tempos"}},
    {"layout",
     {"layout.divider.browser", "layout.divider.inspector", "layout.divider.copilot",
      "layout.divider.pianoRoll", "layout.divider.routing", "layout.divider.mixer",
      "layout.divider.keyboard"}},
    {"settings",
     {"settings.tab.agents", "settings.tab.vantorel", "settings.tab.llm", "settings.tab.models",
      "settings.tab.libraryLocation", "settings.tab.libraryBackup", "settings.tab.serverPool",
      "settings.tab.midi", "settings.tab.mcp", "settings.tab.scrollLeft",
      "settings.tab.scrollRight"}},
    {"instrument",
     {"instrument.sampler.replace", "instrument.sampler.rootKey", "instrument.pad.empty",
      "instrument.pad.loaded", "instrument.drum.loadKit", "instrument.tone.raw",
      "instrument.tone.waveform", "instrument.tone.cutoff", "instrument.tone.envelope"}},
    {"stems",
     {"stems.session.new",
      "stems.session.new.empty",
      "stems.separate",
      "stems.separate.empty",
      "stems.solo",
      "stems.solo.off",
      "stems.mute",
      "stems.mute.off",
      "stems.gain",
      "stems.gain.reset",
      "stems.pan",
      "stems.pan.center",
      "stems.meter",
      "stems.lane",
      "stems.ruler",
      "stems.row.menu",
      "stems.transport.play",
      "stems.transport.pause",
      "stems.transport.stop",
      "stems.transport.returnToStart",
      "stems.transport.seek",
      "stems.master.gain",
      "stems.master.reset",
      "stems.master.meter",
      "stems.add",
      "stems.add.empty",
      "stems.bounce",
      "stems.openAll"}},
};

// Compares the catalogue with the id lists from several sides: group by group, by group size, as
// one joined list, for uniqueness and through lookup. Adding or removing a row means updating its
// list in kGroupIds, its number in sizes and both totals of 258; moving a row means editing the
// list alone, unless it is the first or last of the catalogue.
TEST(StudioHelpCatalogTest, GroupsHoldTheirIdsInCatalogueOrder) {
    using Group = std::span<const StudioHelpEntry> (*)();
    // Names are paired with pointers to the group accessors, in the same order as kGroupIds,
    // because the loops below walk both tables by one shared index.
    const std::pair<const char*, Group> accessors[] = {
        {"toolbar", StudioHelpCatalog::toolbar},
        {"transport", StudioHelpCatalog::transport},
        {"pianoRoll", StudioHelpCatalog::pianoRoll},
        {"trackHeader", StudioHelpCatalog::trackHeader},
        {"mixer", StudioHelpCatalog::mixer},
        {"typedValueEntries", StudioHelpCatalog::typedValueEntries},
        {"routing", StudioHelpCatalog::routing},
        {"fxParams", StudioHelpCatalog::fxParams},
        {"palette", StudioHelpCatalog::palette},
        {"inspector", StudioHelpCatalog::inspector},
        {"record", StudioHelpCatalog::record},
        {"browser", StudioHelpCatalog::browser},
        {"layout", StudioHelpCatalog::layout},
        {"settings", StudioHelpCatalog::settings},
        {"instrument", StudioHelpCatalog::instrument},
        {"stems", StudioHelpCatalog::stems}};
    // Copies just the ids out of a group, so that a span of entries can be compared with a plain
    // vector of ids. Order is kept, which makes the comparison sensitive to two rows changing
    // places.
    auto ids = [](std::span<const StudioHelpEntry> g) {
        std::vector<QString> out;
        for (const auto& e : g)
            out.push_back(e.id);
        return out;
    };
    // Has to stop the test on a mismatch: the loop below indexes accessors by the length of
    // kGroupIds and would read past the array if a group were added to one table alone.
    ASSERT_EQ(std::size(accessors), kGroupIds.size());
    // Built from the expected ids and not from the accessors, so the later comparison with
    // entries() is a check against an independent list.
    std::vector<QString> all;
    for (size_t i = 0; i < kGroupIds.size(); ++i) {
        // Guards the pairing by index. If a group were inserted at different places in the two
        // tables, this stops at the first wrong name instead of reporting id mismatches for the
        // groups after it.
        ASSERT_STREQ(accessors[i].first, kGroupIds[i].first);
        EXPECT_EQ(ids(accessors[i].second()), kGroupIds[i].second) << kGroupIds[i].first;
        // Appending in table order means the joined list also fixes the order of the groups inside
        // entries(), not just the order within a group.
        all.insert(all.end(), kGroupIds[i].second.begin(), kGroupIds[i].second.end());
    }
    // Sizes follow the order of accessors and add up to the total below: 16 + 24 + 13 + 15 + 28 +
    // 3 + 19 + 27 + 3 + 13 + 17 + 25 + 7 + 11 + 9 + 28 = 258. They repeat what the id lists imply,
    // so dropping the same row from the catalogue and from its list still fails here.
    const std::vector<size_t> sizes{16, 24, 13, 15, 28, 3, 19, 27, 3, 13, 17, 25, 7, 11, 9, 28};
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(accessors[i].second().size(), sizes[i]) << kGroupIds[i].first;
    // Counts the expected list itself, before it is used to judge the catalogue.
    EXPECT_EQ(all.size(), 258u);
    // The full list must be the groups laid end to end with nothing added between or after them. A
    // row that entries() holds but no group returns would show up here.
    EXPECT_EQ(ids(StudioHelpCatalog::entries()), all);
    // The two ends are spelled out so that a change in which group comes first or last is reported
    // by name rather than inside a difference of two long lists.
    EXPECT_EQ(StudioHelpCatalog::entries().front().id, "toolbar.browser.show");
    EXPECT_EQ(StudioHelpCatalog::entries().back().id, "stems.openAll");
    // A set drops repeats, so a size below 258 means some id occurs twice. The comparison with
    // entries() above carries the result over to the catalogue.
    EXPECT_EQ(std::set<QString>(all.begin(), all.end()).size(), 258u);
    // Checks the lookup as well as the data: each id must be found, and the row found must carry
    // that same id. An index that was off by one would return a row, but the wrong one.
    for (const QString& id : all) {
        const StudioHelpEntry* e = StudioHelpCatalog::entry(id);
        ASSERT_NE(e, nullptr) << id.toStdString();
        EXPECT_EQ(e->id, id);
    }
}

// The rows that set the catalogue's voice, all four fields.
const StudioHelpEntry kQuotedRows[] = {
    {"toolbar.instrument", "Instrument", "Add an instrument track",
     "Make a new track with a playable sound on it, plus an empty clip to write notes in, and open "
     "the piano roll on it. This is how you start a song from nothing."},
    {"toolbar.help", "questionmark.circle", "Tooltip detail",
     "Choose how much every control in the Studio explains itself when you hover it. Leave it on "
     "\"Explain everything\" until the app feels familiar."},
    {"transport.metronome.off", "metronome", "Turn the click on",
     "A metronome is a steady click on every beat that you play along to so your timing stays "
     "even. Turn it on and you will hear a click on each beat, with a louder one on the first beat "
     "of every bar so you know where the bar starts."},
    {"transport.metronome.on", "metronome", "Turn the click off",
     "Stop the click. It is only ever a guide for you while you play \u2014 it is never recorded "
     "onto a track and never appears in a song you export."},
    {"transport.record.blocked", "red dot", "Record (no armed track)",
     "Nothing is set up to record onto yet. Press the round red button on a track's header to arm "
     "it, then this lights up."},
    {"transport.position", "POSITION", "Play head position",
     "Where the play head is, as bar.beat.division. Bar 9, beat 1 reads 9.1.1 \u2014 musicians "
     "count in bars, not minutes. To move it, press Back or Fwd for one bar, or click the bar "
     "numbers at the top of the timeline (drag the white handle to scrub)."},
    {"transport.meters", "master meter", "Master output level",
     "How loud the finished mix is right now. The filled body is the average level and the thin "
     "white line is the loudest recent moment. Green is fine; when the line reaches the red at the "
     "top it is too loud and will distort, so pull the master fader down. This is one bar, not "
     "two, because the engine reports one number for the whole mix rather than a separate left and "
     "right \u2014 an empty bar with no fill means the engine has not reported a level at all "
     "yet."},
    {"pianoRoll.quantize", "align.horizontal.left", "Quantize the timing",
     "Nudge the selected notes onto the grid so they land in time. Amount decides how far: 100% is "
     "dead on the beat and can sound robotic, 50-80% tightens the playing while it still sounds "
     "like a person. It only ever runs when you pick one of the two commands in this menu, and "
     "Undo puts the notes back exactly where you played them."},
    {"trackHeader.origin.played", "Made when you played", "This track made itself when you played",
     "You pressed a key on a project that had nothing to play it with, so this track and its "
     "instrument were made for you rather than leaving the keyboard silent. It is an ordinary "
     "track \u2014 rename it, record onto it, or delete it from the right-click menu. Ctrl+Z right "
     "after it appears takes it back."},
    {"mixer.strip.fader", "fader", "Track volume",
     "How loud this track sits in the mix. 0 dB is untouched; double-click to snap back there. "
     "Mixing is mostly this control."},
    {"mixer.master.lufs", "LUFS", "Perceived loudness",
     "How loud the whole mix FEELS, not how tall its peaks are. Streaming services aim for about "
     "-14; a big I number means a loud master."},
    {"control.typedValue", "the number", "Type a value",
     "Click this number and type the one you want, then press Return. Out-of-range numbers are "
     "pulled back to the nearest allowed value and shown that way, and anything that is not a "
     "number puts the old value back. Units come along for the ride: 2.5k means 2500 Hz, 50% and "
     "-6 dB both work."},
    {"routing.tap", "PRE / POST", "Where the send is taken from",
     "POST takes the copy AFTER this channel's fader, so pulling the fader down takes the effect "
     "with it. PRE takes it before the fader, so the effect keeps going when you pull the fader "
     "down \u2014 but PRE here is also before the EQ."},
    {"routing.fxAdd", "+ Effect", "Add an effect",
     "Insert an effect here. The menu lists every kind this build can run: EQ, Compressor, Gate, "
     "Delay, Reverb, Saturator, Chorus, Utility and Limiter. Sound flows through the chain left to "
     "right, so an EQ before a compressor is a different result from the other way round. Drag a "
     "slot to reorder it."},
    {"fx.param.bandFreq", "LO f / LM f / HM f / HI f", "Band frequency",
     "Which part of the sound this band works on, in hertz. Low numbers are bass, high numbers are "
     "treble; 1000 Hz is roughly where a voice sits."},
    {"fx.param.time", "TIME", "Delay time",
     "How long until the echo comes back, in thousandths of a second. At 120 BPM one beat is 500 "
     "ms, so 375 ms is a dotted eighth \u2014 the classic pulsing delay."},
    {"palette.search", "Type a command", "Find any command",
     "Type a few letters of what you want to do \u2014 \"beat\", \"volume\", \"reverb\" \u2014 and "
     "press Return on the line you want. Everything the Studio can do is in this list, including "
     "the things that have no button. A greyed line tells you what to do first."},
    {"palette.confirm", "Return", "Go ahead, or change your mind",
     "Press Return to go ahead and Escape to back out without doing anything. Anything that "
     "deletes asks here first, because you got to this line by typing a few letters and the line "
     "you meant may not be the line that was highlighted."},
    {"inspector.audition.take", "Take n", "Listen to this take",
     "Play this version in place of the original so you can compare it in context. The number keys "
     "pick takes and A returns to the original."},
    {"record.start", "red circle", "Start recording",
     "Capture what you play onto the armed track. If the song is stopped, Record seeks to your "
     "punch region (if any), counts in, and rolls the song before it captures. If the song is "
     "already playing, capture begins right where the playhead is."},
    {"record.microphoneSettings", "Open Microphone Settings", "Open microphone settings",
     "Open the desktop's sound settings to allow Velkor's Music Studio to use the microphone."},
    {"sounds.tempos", "Update tempos", "Look up the speed of every sound you have",
     "Asks the sounds website how fast each loop was recorded, so the list can say a real number "
     "instead of \"tempo unknown\". It matches your files by name, works for sounds you copied in "
     "yourself, needs no account, and tells you how many it could not find."},
    {"layout.divider.copilot", "Vantorel edge", "Resize Vantorel's console",
     "Drag this edge to give the assistant you chat with more or less room. Widen it while you are "
     "reading a long answer, narrow it while you are arranging. Double-click to put it back."},
    {"settings.tab.vantorel", "Vantorel", "Vantorel",
     "Vantorel is the engineer you talk to inside the Studio. This is where its voice, behaviour "
     "and permissions live."},
    {"instrument.drum.loadKit", "Load Drum Kit", "Fill the whole rack at once",
     "Pick a folder of drum one-shots and every file becomes a pad, starting at C1 \u2014 kick, "
     "snare, hat, clap, all the way up. The rack holds sixteen sounds; any extras beyond that are "
     "left behind. Ctrl+Z undoes the whole kit."},
    {"stems.separate", "Split into Stems", "Split a song into its parts",
     "Pick a song from your computer and this pulls it apart into four separate recordings \u2014 "
     "just the singing, just the drums, just the bass, and everything else \u2014 and puts each "
     "one on its own lane here, with its own volume. Your original file is not touched. It takes a "
     "few minutes for a full song, and the very first time it also downloads what it needs."},
};

// Where this desktop differs from the rows above: its own undo key and its own
// sound settings; the position readout counts divisions from 1, so its example does too.
TEST(StudioHelpCatalogTest, QuotedRowsAreExact) {
    // Rows are fetched by id, so the order of kQuotedRows does not matter and a quoted row can be
    // added anywhere in it.
    for (const StudioHelpEntry& want : kQuotedRows) {
        const StudioHelpEntry* got = StudioHelpCatalog::entry(want.id);
        ASSERT_NE(got, nullptr) << want.id.toStdString();
        // Any difference in wording fails, down to punctuation and dashes. The message adds the
        // actual teaching text, the longest field and so the hardest to compare by eye; a
        // difference in one of the shorter fields has to be looked up from the id.
        EXPECT_EQ(*got, want) << want.id.toStdString()
                              << "\n  got: " << got->teaching.toStdString();
    }
    // Reads two fields directly against literals, so this part does not depend on how entries are
    // compared with ==.
    const StudioHelpEntry* fader = StudioHelpCatalog::entry("mixer.strip.fader");
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->control, "fader");
    EXPECT_EQ(fader->terse, "Track volume");
}

// A text that names a key shows this desktop's name for it; no text names
// another platform's programs.
TEST(StudioHelpCatalogTest, TextsSpeakThisDesktopsWords) {
    // With NativeText, Qt spells the shortcut as the running platform does, for example Ctrl+Z on
    // Linux and Windows. The expected word is therefore computed here and not typed in.
    const QString undo = QKeySequence(Qt::CTRL | Qt::Key_Z).toString(QKeySequence::NativeText);
    for (const char* id : {"instrument.drum.loadKit", "trackHeader.origin.played"})
        EXPECT_TRUE(StudioHelpCatalog::entry(id)->teaching.contains(undo)) << id;
    // Matching is case-sensitive and by whole word, so "Mac" is caught but "Machine" is not. The
    // hyphen in "Command-" is part of the pattern and the closing word boundary needs a letter or
    // digit after it: "Command-Z" matches, while the ordinary word "command" passes.
    const QRegularExpression foreign(
        QStringLiteral("\\b(Cmd|Command-|macOS|Mac|VoiceOver|Finder|Option-|Keychain)\\b"));
    // Scans the three texts of a row through pointers, which avoids copying the strings. The id is
    // left out of the scan and appears just in the failure message, next to the offending text.
    for (const auto& e : StudioHelpCatalog::entries())
        for (const QString* text : {&e.control, &e.terse, &e.teaching})
            EXPECT_FALSE(foreign.match(*text).hasMatch())
                << e.id.toStdString() << ": " << text->toStdString();
}

// A repeated id is named, never a silent overwrite.
TEST(StudioHelpCatalogTest, ARepeatedIdIsNamed) {
    // The first and third rows share the id "a.one" but differ in their other fields, so the id
    // alone decides what counts as a repeat.
    const StudioHelpEntry rows[] = {
        {"a.one", "x", "One", "t"}, {"a.two", "x", "Two", "t"}, {"a.one", "y", "Again", "t"}};
    QString repeated;
    // One repeat empties the whole index; the good row "a.two" is not kept either. The caller
    // learns the reason from the second argument, which receives the repeated id.
    EXPECT_TRUE(StudioHelpCatalog::build_index(rows, &repeated).isEmpty());
    EXPECT_EQ(repeated, "a.one");
    // Cleared by hand so that the "a.one" left from the failing call cannot be mistaken for a
    // result of the next one.
    repeated.clear();
    // The span covers the first two rows, which leaves out the second "a.one" and makes the ids
    // unique.
    const auto index = StudioHelpCatalog::build_index(std::span(rows, 2), &repeated);
    EXPECT_TRUE(repeated.isEmpty());
    // An index value is the row's position in the span, so "a.two" gives 1. Testing the second row
    // matters: value() gives a default of 0 for a missing key, which would look the same as a
    // correct answer for "a.one".
    EXPECT_EQ(index.value("a.two"), 1u);
}

// User-perceived characters: "é" written as e and a combining accent is one.
qsizetype help_graphemes(const QString& text) {
    // The finder starts at position 0, which is not counted. Each later boundary closes one
    // character as the user sees it, so the number of boundaries equals the number of characters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    // toNextBoundary() returns the new position, or -1 when no boundary is left. Text of any
    // length ends the loop that way, and empty text gives -1 at once, so the count stays 0.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

// Checks the counting helper itself, because the length limits in the next test mean little if it
// counts code units.
TEST(StudioHelpCatalogTest, GraphemesAreCountedAsTheUserSeesThem) {
    // Four code units: e, the combining accent, t and the single-unit é. Boundaries fall at 2, 3
    // and 4, which makes 3 characters; a plain size() would say 4.
    EXPECT_EQ(help_graphemes(QString::fromUtf8("e\u0301t\u00e9")), 3);
    // The symbol outside the basic plane takes two code units in a QString, so the text is 7 units
    // long. Its boundaries are at 2, 3, 4, 5, 6 and 7, giving 6.
    EXPECT_EQ(help_graphemes(QString::fromUtf8("\U0001F3B9 keys")), 6);
    EXPECT_EQ(help_graphemes(""), 0);
}

// The lengths every row keeps: a few words for the name, a few sentences to teach.
TEST(StudioHelpCatalogTest, TextsKeepTheirLengths) {
    // EXPECT is used throughout the loop so that one run lists all the rows outside the limits,
    // with the measured length beside the id.
    for (const auto& e : StudioHelpCatalog::entries()) {
        const qsizetype terse = help_graphemes(e.terse);
        const qsizetype teaching = help_graphemes(e.teaching);
        // Both ends are inclusive. "Look up the speed of every sound you have", the short name of
        // sounds.tempos, has 33 letters and 8 spaces and so sits exactly on the limit of 41: one
        // more character would fail.
        EXPECT_TRUE(terse >= 2 && terse <= 41) << e.id.toStdString() << " terse " << terse;
        EXPECT_TRUE(teaching >= 33 && teaching <= 513)
            << e.id.toStdString() << " teaching " << teaching;
        // The control field has no length limit, but it may not be empty.
        EXPECT_FALSE(e.control.isEmpty()) << e.id.toStdString();
    }
}

// Fixes the wording of the short names that appear when verbosity is terse. Changing one of them
// in the catalogue has to be matched here, and also in kQuotedRows for the ids quoted there, such
// as transport.position.
TEST(StudioHelpCatalogTest, ShortTextsOfTheReadoutsAndSettings) {
    const std::pair<const char*, const char*> rows[] = {
        {"transport.position", "Play head position"},
        {"transport.bpm", "Tempo"},
        {"transport.key", "Musical key"},
        {"transport.timeSignature", "Time signature"},
        {"transport.snap", "Snap division"},
        {"transport.follow", "Follow the play head"},
        {"transport.volume", "Master volume"},
        {"transport.metronome.off", "Turn the click on"},
        {"transport.metronome.on", "Turn the click off"},
        {"transport.record.blocked", "Record (no armed track)"},
        {"toolbar.help", "Tooltip detail"},
        {"transport.engine", "Audio engine status"}};
    for (const auto& [id, terse] : rows) {
        const StudioHelpEntry* e = StudioHelpCatalog::entry(id);
        // Ends the test on a missing id. The direct dereferences after the loop rely on that:
        // toolbar.help, transport.metronome.on and transport.position are all in this table.
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->terse, QString::fromUtf8(terse)) << id;
    }
    EXPECT_EQ(StudioHelpCatalog::entry("toolbar.help")->teaching,
              "Choose how much every control in the Studio explains itself when you hover it. "
              "Leave it on \"Explain everything\" until the app feels familiar.");
    EXPECT_EQ(StudioHelpCatalog::entry("transport.metronome.on")->teaching,
              QString::fromUtf8("Stop the click. It is only ever a guide for you while you play "
                                "\u2014 it is never recorded onto a track and never appears in "
                                "a song you export."));
    // The position readout counts from 1, and its help says so.
    EXPECT_TRUE(StudioHelpCatalog::entry("transport.position")->teaching.contains("reads 9.1.1"));
}

// A control with two states has one id for each action. The text says what a click will do and not
// what the state is: mixer.mute reads "Mute this track" and mixer.unmute reads "Unmute this
// track". Whoever shows the help must therefore choose the id from the present state.
TEST(StudioHelpCatalogTest, TrackHeaderEntriesNameWhatTheControlDoesNow) {
    const std::pair<const char*, const char*> rows[] = {
        {"trackHeader.arm", "Arm this track for recording"},
        {"trackHeader.disarm", "Disarm this track"},
        {"trackHeader.takes.show", "Show the takes"},
        {"trackHeader.takes.hide", "Hide the takes"},
        {"trackHeader.origin.played", "This track made itself when you played"},
        {"mixer.mute", "Mute this track"},
        {"mixer.unmute", "Unmute this track"},
        {"mixer.solo", "Solo this track"},
        {"mixer.unsolo", "Stop soloing this track"}};
    for (const auto& [id, terse] : rows) {
        const StudioHelpEntry* e = StudioHelpCatalog::entry(id);
        // As in the previous test, the checks below the loop dereference trackHeader.origin.played
        // without a null test, which works because that id is among the rows and a missing one
        // returns here.
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->terse, QString::fromUtf8(terse)) << id;
    }
    // The undo key is named as this desktop writes it.
    EXPECT_EQ(StudioHelpCatalog::entry("trackHeader.origin.played")->teaching,
              QString::fromUtf8(
                  "You pressed a key on a project that had nothing to play it with, so this "
                  "track and its instrument were made for you rather than leaving the keyboard "
                  "silent. It is an ordinary track \u2014 rename it, record onto it, or delete "
                  "it from the right-click menu. Ctrl+Z right after it appears takes it back."));
    EXPECT_EQ(StudioHelpCatalog::entry("trackHeader.origin.played")->control,
              "Made when you played");
}

// Covers all seven ids of the layout group. Control and short name must match in full, but the
// teaching text is compared by its opening words, so the rest of a sentence can be reworded
// without touching this table.
TEST(StudioHelpCatalogTest, DividerEntries) {
    struct Row {
        // Last segment of the id, joined to "layout.divider." below; "browser" becomes
        // "layout.divider.browser". It need not resemble the visible name of the panel, as the
        // copilot row shows.
        const char* pane;
        const char* control;
        const char* terse;
        // A prefix of the teaching text, long enough to tell most dividers apart and to fix the
        // direction of the drag where the text opens with one, as in "Drag this edge up".
        const char* teachingStart;
    } rows[] = {
        {"browser", "browser edge", "Resize the browser", "Drag this edge to make the song"},
        {"inspector", "inspector edge", "Resize the inspector",
         "Drag this edge to change how much"},
        {"copilot", "Vantorel edge", "Resize Vantorel's console", "Drag this edge to give the"},
        {"pianoRoll", "piano roll edge", "Resize the piano roll",
         "Drag this edge up to make the note"},
        {"routing", "routing edge", "Resize the routing panel",
         "Drag this edge to change how tall the routing"},
        {"mixer", "mixer edge", "Resize the mixer", "Drag this edge to change how tall the mixer"},
        {"keyboard", "keyboard edge", "Resize the on-screen keyboard",
         "Drag this edge up to make the piano"},
    };
    for (const Row& r : rows) {
        const QString id = QStringLiteral("layout.divider.") + r.pane;
        const StudioHelpEntry* e = StudioHelpCatalog::entry(id);
        ASSERT_NE(e, nullptr) << r.pane;
        EXPECT_EQ(e->control, r.control);
        EXPECT_EQ(e->terse, r.terse);
        EXPECT_TRUE(e->teaching.startsWith(r.teachingStart)) << r.pane;
    }
    // Fixes one more phrase from the middle of the mixer text, which the prefix check does not
    // reach. The entry is known to exist, since the mixer row passed the ASSERT in the loop.
    EXPECT_TRUE(StudioHelpCatalog::entry("layout.divider.mixer")
                    ->teaching.contains("a strip that is cut off has buttons you cannot click"));
}

// GoogleTest builds a new fixture object for each TEST_F, so the tests do not see each other's
// stored verbosity and can run in any order.
class HelpVerbosityTest : public ::testing::Test {
  protected:
    // Must be declared before defaults, whose initializer asks it for a path. Destruction runs in
    // reverse, so the settings object is gone before the folder and its contents are removed.
    QTemporaryDir dir;
    // Names a file in a folder that has just been created, so nothing is stored when a test
    // begins. The first check of the next test depends on this.
    foundation::SettingsDefaults defaults{dir.filePath("help.ini")};
};

TEST_F(HelpVerbosityTest, StoredValuesReadByTheTable) {
    // Has to come before the first setValue(), while the key is still missing.
    EXPECT_EQ(stored_help_verbosity(defaults), V::teaching);  // absent
    // Just the exact texts "teaching", "terse" and "off" select a verbosity. Other text falls back
    // to teaching: "Off" fails on its capital, " terse" on its leading space, and the empty string
    // counts as no choice.
    const std::pair<const char*, V> rows[] = {
        {"teaching", V::teaching}, {"terse", V::terse},  {"off", V::off},        {"", V::teaching},
        {"verbose", V::teaching},  {"Off", V::teaching}, {" terse", V::teaching}};
    for (const auto& [stored, want] : rows) {
        // Each round overwrites the value of the one before, so the fallback rows also show that
        // the result comes from the text now stored: after "off", the empty string gives teaching
        // again.
        defaults.setValue(kHelpVerbosityKey, QString::fromUtf8(stored));
        EXPECT_EQ(stored_help_verbosity(defaults), want) << stored;
        // Reading never rewrites the stored text.
        EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), QString::fromUtf8(stored));
    }
    // Title and explanation for the three choices. The line for off promises that screen readers
    // still get a description, which matches the hint that resolve() keeps at off.
    const std::tuple<V, const char*, const char*> titles[] = {
        {V::teaching, "Explain everything", "Hovering a control tells you what it does."},
        {V::terse, "Just the names", "Hovering a control tells you its name only."},
        {V::off, "No tooltips",
         "Nothing appears on hover. A screen reader still describes every control."}};
    for (const auto& [v, title, line] : titles) {
        EXPECT_EQ(display_title(v), title);
        EXPECT_EQ(verbosity_line(v), line);
        // The raw text must convert back to the value it came from. If the two functions disagreed
        // about a spelling, a stored choice would be read back as a different one.
        EXPECT_EQ(help_verbosity_from_raw(raw_value(v)), v);
    }
}

// Walks one object through a sequence of changes. The spy is never cleared, so its counts are
// running totals: 0 after setting teaching again, 1 after off, still 1 after the rejected "loud",
// and 2 after terse. Inserting a change in the middle shifts the later numbers.
TEST_F(HelpVerbosityTest, SettingStoresRawValuesAndNotifiesOnAChange) {
    // Works on the fixture's settings through a pointer, so the test can look at what was stored
    // without going through the object. The local is destroyed before the fixture, which keeps the
    // pointer valid.
    StudioHelp help(&defaults);
    // Has to be connected before the first setVerbosity(), as a spy records just the signals sent
    // after it is created.
    QSignalSpy changed(&help, &StudioHelp::verbosityChanged);
    // With nothing stored the object reports the raw text of the default, not an empty string.
    EXPECT_EQ(help.verbosity(), "teaching");
    help.setVerbosity("teaching");  // already in effect; stored now, nothing shown changes
    EXPECT_EQ(changed.count(), 0);
    help.setVerbosity("off");
    EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), "off");
    EXPECT_EQ(changed.count(), 1);
    // A rejected value leaves both the stored text and the current verbosity as they were. This
    // differs from reading an unknown stored text, which falls back to teaching.
    help.setVerbosity("loud");  // not a verbosity: ignored
    EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), "off");
    EXPECT_EQ(changed.count(), 1);
    // The missing tooltip of the catalogue arrives here as an empty string, so at this level "no
    // tooltip" is a value to compare with "" and not an empty optional.
    EXPECT_EQ(help.tooltip("transport.play", help.verbosity()), "");
    // With tooltips off the hint carries the full teaching text, so the description stays
    // available to assistive tools when nothing appears on hover.
    EXPECT_EQ(help.hint("transport.play", help.verbosity()),
              StudioHelpCatalog::entry("transport.play")->teaching);
    help.setVerbosity("terse");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(help.tooltip("transport.play", help.verbosity()), "Play");
    // hint() is not a plain copy of accessibilityHint: at terse it is empty, while resolution()
    // just below still returns the teaching text for the same id. Code that needs the text at this
    // verbosity has to use the resolution.
    EXPECT_EQ(help.hint("transport.play", help.verbosity()), "");
    // resolution() takes no verbosity and follows the current one, here terse, hence the short
    // tooltip "Play". The parentheses around the expected value are required: without them the
    // preprocessor would split the macro's arguments at the comma inside the braces.
    EXPECT_EQ(help.resolution("transport.play"),
              (StudioHelpResolution{QString("Play"),
                                    StudioHelpCatalog::entry("transport.play")->teaching}));
    // Unknown ids attach nothing at any verbosity.
    EXPECT_EQ(help.tooltip("nope", "teaching"), "");
    // At off a known id does have a hint, as checked above for transport.play, so the empty result
    // here comes from the unknown id and not from the verbosity. The verbosity passed in is used
    // even though the object itself is set to terse.
    EXPECT_EQ(help.hint("nope", "off"), "");
    // The menu's own tooltip does not depend on the verbosity.
    EXPECT_EQ(help.menuTooltip(), StudioHelpCatalog::entry("toolbar.help")->teaching);
}

// A settings file that cannot be read gives the defaults: everything explained.
TEST(HelpVerbositySettingsTest, AnUnreadableFileReadsAsTeaching) {
    // Uses a plain TEST with its own folder instead of the fixture, because the settings objects
    // must be opened on files prepared beforehand.
    QTemporaryDir dir;
    // A folder where the file should be, and a file of bytes that are no settings.
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.ini"));
    QFile junk(dir.filePath("junk.ini"));
    // Without this stop a failed open would leave no junk file, and the check would pass for a
    // missing file instead of an unreadable one.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The explicit length is needed because the first byte is zero. Built from the pointer alone,
    // the array would end there and the file would be empty, a different case from the one meant.
    // If the literal is edited, the length must not exceed it.
    junk.write(QByteArray("\x00\xff\xfe[[[=\n\x01studio.helpVerbosity.v1", 30));
    // Closing writes out buffered bytes. The QFile lives until the end of the test, so without
    // this call the settings object below could open the file before its content had arrived.
    junk.close();
    for (const char* name : {"folder.ini", "junk.ini"}) {
        // Opened anew for each name, after both paths have been prepared, so neither case can be
        // answered from values read for the other.
        foundation::SettingsDefaults defaults{dir.filePath(name)};
        EXPECT_EQ(stored_help_verbosity(defaults), V::teaching) << name;
        // Checks the same fallback through the object the interface talks to. Its title must be
        // the one listed for teaching in the table of titles, so a bad file shows up as the normal
        // default choice and not as a blank title.
        StudioHelp help(&defaults);
        EXPECT_EQ(help.verbosityTitle(), "Explain everything") << name;
    }
}

}  // namespace
}  // namespace velkor::studio
