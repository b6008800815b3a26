// The help catalogue's entries: constant tables, built once on first use.
#include <QHash>

#include <cstdlib>
#include <vector>

#include "velkor/studio_palette/studio_help.hpp"

namespace velkor::studio_palette {

namespace {

struct HelpRow {
    const char* id;
    const char* control;
    const char* terse;
    const char* teaching;
};

// The studio's top strip.
constexpr HelpRow kToolbarRows[] = {
    {"toolbar.browser.show", "sidebar.left", "Show the browser",
     "Show the left panel: your songs, sounds, takes and stems, ready to drag onto the timeline."},
    {"toolbar.browser.hide", "sidebar.left", "Hide the browser",
     "Close the left panel and give the timeline the space."},
    {"toolbar.import", "Import", "Import audio",
     "Bring an audio file in from your disk and drop it onto the selected track."},
    {"toolbar.instrument", "Instrument", "Add an instrument track",
     "Make a new track with a playable sound on it, plus an empty clip to write notes in, and "
     "open the piano roll on it. This is how you start a song from nothing."},
    {"toolbar.instrument.synth", "Synth", "Add a Synth",
     "Add a track that makes its sound electronically, ready for notes in the piano roll."},
    {"toolbar.instrument.sampler", "Sampler", "Add a Sampler",
     "Pick one recording and play it across the keyboard at different pitches."},
    {"toolbar.instrument.drumRack", "Drum Rack", "Add a Drum Rack",
     "Pick recordings for separate drum pads, then play each hit from its own key."},
    {"toolbar.pianoRoll.show", "pianokeys", "Show the piano roll",
     "Open the note editor: a grid where each row is a pitch and each bar you draw is a note. "
     "This is where you write a melody by hand."},
    {"toolbar.pianoRoll.hide", "pianokeys", "Hide the piano roll",
     "Close the note editor. Nothing you wrote is lost."},
    {"toolbar.routing.show", "Effects", "Show effects",
     "Open the panel where you add EQ, reverb, delay and six other effects to any track, bus or "
     "the master, and where sound is sent from one place to another. This is the word Effects in "
     "the top strip."},
    {"toolbar.routing.hide", "Effects", "Hide effects",
     "Close the effects panel. Every bus, send and effect keeps working; only the editor goes "
     "away."},
    {"toolbar.keys.show", "Keys", "Show the on-screen keyboard",
     "Show a piano you can play with the mouse or your computer keys, so you can make a sound "
     "without owning any hardware. It also appears on its own when a MIDI keyboard starts "
     "playing."},
    {"toolbar.keys.hide", "Keys", "Hide the on-screen keyboard",
     "Put the on-screen piano away. It stays hidden until you ask for it again."},
    {"toolbar.inspector.show", "sidebar.right", "Show the inspector",
     "Show the right panel, which describes whatever you have selected: the project, a clip's "
     "history, or the bars you are about to revise."},
    {"toolbar.inspector.hide", "sidebar.right", "Hide the inspector",
     "Close the right panel and give the timeline the space."},
    {"toolbar.help", "questionmark.circle", "Tooltip detail",
     "Choose how much every control in the Studio explains itself when you hover it. Leave it on "
     "\"Explain everything\" until the app feels familiar."},
};

// The transport bar.
constexpr HelpRow kTransportRows[] = {
    {"transport.returnToStart", "backward.end.fill", "Return to start",
     "Jump the play head back to the very beginning of the song. Nothing plays until you press "
     "Play."},
    {"transport.rewind", "Back", "Back one bar",
     "Move the play head back one bar. A bar is one group of beats \u2014 four of them in most "
     "songs \u2014 and it is the block the bar numbers along the top of the timeline are "
     "counting. Press Back again to keep stepping. To jump a long way at once, click or drag the "
     "white handle on the bar numbers."},
    {"transport.fastForward", "Fwd", "Forward one bar",
     "Move the play head forward one bar, so you can walk up to the part you want to hear. It "
     "keeps playing if the song is already playing. To jump a long way, click or drag the white "
     "handle on the bar numbers instead."},
    {"transport.play", "play.fill", "Play",
     "Start playing from where the play head is. The play head is the vertical line that moves "
     "across the timeline."},
    {"transport.pause", "pause.fill", "Pause",
     "Stop where you are. Pressing Play again carries on from this exact spot rather than the "
     "start."},
    {"transport.stop", "stop.fill", "Stop",
     "Stop playing and send the play head back to the beginning."},
    {"transport.metronome.off", "metronome", "Turn the click on",
     "A metronome is a steady click on every beat that you play along to so your timing stays "
     "even. Turn it on and you will hear a click on each beat, with a louder one on the first "
     "beat of every bar so you know where the bar starts."},
    {"transport.metronome.on", "metronome", "Turn the click off",
     "Stop the click. It is only ever a guide for you while you play \u2014 it is never recorded "
     "onto a track and never appears in a song you export."},
    {"transport.metronome.level", "chevron.down", "How loud the click is",
     "Set the click quieter or louder so it sits under what you are playing without getting "
     "lost. This changes only what you hear, never the song itself."},
    {"transport.record", "red dot", "Record",
     "Capture what you play onto the track you armed. Arm a track with the round red button on "
     "its header first."},
    {"transport.record.blocked", "red dot", "Record (no armed track)",
     "Nothing is set up to record onto yet. Press the round red button on a track's header to "
     "arm it, then this lights up."},
    // The readout counts every part from 1: bar 9, beat 1 reads 9.1.1.
    {"transport.position", "POSITION", "Play head position",
     "Where the play head is, as bar.beat.division. Bar 9, beat 1 reads 9.1.1 \u2014 musicians "
     "count in bars, not minutes. To move it, press Back or Fwd for one bar, or click the bar "
     "numbers at the top of the timeline (drag the white handle to scrub)."},
    {"transport.volume", "VOLUME", "Master volume",
     "How loud the whole mix comes out, from -60 dB up to +12 dB; 0 dB leaves it as it is. Drag "
     "along the slider and let go to set it, or double-click it to go back to 0 dB. It changes "
     "every track at once, never one on its own."},
    {"transport.bpm", "BPM", "Tempo",
     "How fast the song goes, in beats per minute: 120 is a brisk walk, 70 a slow ballad. Click "
     "the number, type a new one from 20 to 300 and press Return; every clip and the click follow "
     "the new speed."},
    {"transport.key", "KEY", "Musical key",
     "The note the song feels at home on, and whether it sounds bright (major) or dark (minor). "
     "Click it, type a letter from A to G, # or b if you need one, a space and major or minor, as "
     "in A minor, then press Return."},
    {"transport.timeSignature", "TIME", "Time signature",
     "How many beats make one bar, over how long each beat is. 4/4 is four beats to the bar, the "
     "most common; 3/4 is a waltz; 6/8 has six short beats that fall into two groups of three. "
     "Pick one from the menu and the bar numbers follow it."},
    {"transport.snap", "Snap", "Snap division",
     "Where things land when you drag them on the timeline. Bar snaps to the start of each bar, "
     "Beat to each beat, 1/16 to a quarter of a beat, and Off lets you place them anywhere."},
    {"transport.follow", "arrow.right.to.line", "Follow the play head",
     "Keep the play head in view while the song plays: once it reaches the middle of the "
     "timeline, the view scrolls along with it. Scrolling by hand switches this off; press it to "
     "follow again."},
    {"transport.loop.off", "repeat", "Repeat a section",
     "Make a stretch of the song play over and over so you can practise or play along to it. "
     "Press this and it loops the bars you have selected \u2014 or, with nothing selected, the "
     "section the play head is sitting in. You can also draw a loop by dragging in the thin "
     "strip just under the bar numbers."},
    {"transport.loop.on", "repeat", "Stop repeating",
     "A loop is running: the play head jumps back to the start of it every time it reaches the "
     "end. Press this to turn the loop off and let the song play straight through. Nothing you "
     "recorded or edited is affected either way."},
    {"transport.meters", "master meter", "Master output level",
     "How loud the finished mix is right now. The filled body is the average level and the thin "
     "white line is the loudest recent moment. Green is fine; when the line reaches the red at "
     "the top it is too loud and will distort, so pull the master fader down. This is one bar, "
     "not two, because the engine reports one number for the whole mix rather than a separate "
     "left and right \u2014 an empty bar with no fill means the engine has not reported a level "
     "at all yet."},
    {"transport.engine", "engine chip", "Audio engine status",
     "Health of the audio engine: which one is running, how long it takes to fill a buffer, and "
     "how many times it failed to (underruns). Underruns are what clicks and dropouts sound "
     "like. With the metronome switched on this also counts the clicks the engine has actually "
     "sounded \u2014 the click is kept out of the meters on purpose so it can never land in a "
     "recording, so this number is the only way to see it. If it is climbing and you hear "
     "nothing, the sound is being made and something after the engine is swallowing it."},
    {"transport.export", "square.and.arrow.up", "Export",
     "Write the song out as an audio file \u2014 the whole mix, the separate stems, or just the "
     "bars you selected \u2014 with a manifest that discloses what was AI generated."},
    {"transport.generate", "Generate", "Generate",
     "Make new music with a model. In this build generation lives on the Create tab; the Studio "
     "timeline wires into it in a later one."},
};

// The pane dividers.
constexpr HelpRow kLayoutRows[] = {
    {"layout.divider.browser", "browser edge", "Resize the browser",
     "Drag this edge to make the song and file list on the left wider or narrower; the timeline "
     "takes back whatever you give up. Double-click to put it back to its normal width."},
    {"layout.divider.inspector", "inspector edge", "Resize the inspector",
     "Drag this edge to change how much room the panel on the right gets for describing what you "
     "have selected. Double-click to put it back to its normal width."},
    {"layout.divider.copilot", "Vantorel edge", "Resize Vantorel's console",
     "Drag this edge to give the assistant you chat with more or less room. Widen it while you "
     "are reading a long answer, narrow it while you are arranging. Double-click to put it "
     "back."},
    {"layout.divider.pianoRoll", "piano roll edge", "Resize the piano roll",
     "Drag this edge up to make the note editor taller, which shows more pitches at once, or "
     "down to give the arrangement above it more room. Double-click to put it back to its normal "
     "height."},
    {"layout.divider.routing", "routing edge", "Resize the routing panel",
     "Drag this edge to change how tall the routing and effects panel is, so more of the effect "
     "list and its controls fit without scrolling. Double-click to put it back."},
    {"layout.divider.mixer", "mixer edge", "Resize the mixer",
     "Drag this edge to change how tall the mixer is. It will not go shorter than one full "
     "channel strip, because a strip that is cut off has buttons you cannot click. Double-click "
     "to put it back."},
    {"layout.divider.keyboard", "keyboard edge", "Resize the on-screen keyboard",
     "Drag this edge up to make the piano keys taller and easier to hit, or down to win the "
     "space back for the arrangement. Double-click to put it back to its normal height."},
};

// The piano roll pane's toolbar.
constexpr HelpRow kPianoRollRows[] = {
    {"pianoRoll.tool", "arrow / pencil", "Select or Draw",
     "Arrow picks up notes that already exist; pencil draws new ones. Press B to swap between "
     "them without leaving the mouse."},
    {"pianoRoll.grid", "Grid", "Note grid",
     "The smallest note length you can draw or move to. 1/8 gives you eighth notes. Hold Command "
     "while dragging to ignore it for one move; [ and ] step it."},
    {"pianoRoll.zoomOut", "minus.magnifyingglass", "Zoom out",
     "See more bars at once. Nothing about the music changes, only how much of it fits on "
     "screen."},
    {"pianoRoll.zoomIn", "plus.magnifyingglass", "Zoom in",
     "See fewer bars, bigger. Zoom in when notes are too small to grab."},
    {"pianoRoll.shorterRows", "arrow.down.and.up", "Shorter rows",
     "Squeeze the pitch rows so more of the keyboard range fits on screen at once."},
    {"pianoRoll.tallerRows", "arrow.up.and.down", "Taller rows",
     "Make the pitch rows taller so individual notes are easier to hit with the mouse."},
    {"pianoRoll.undo", "arrow.uturn.backward", "Undo the last note edit",
     "Take back the last thing you did to the notes. Safe to lean on: every edit in here is "
     "undoable."},
    {"pianoRoll.redo", "arrow.uturn.forward", "Redo the note edit",
     "Put back the edit you just undid."},
    {"pianoRoll.duplicate", "square.on.square", "Duplicate the selected notes",
     "Copy the selected notes and drop the copy straight after them. This is how a one-bar "
     "pattern becomes a four-bar one."},
    {"pianoRoll.delete", "trash", "Delete the selected notes",
     "Remove the selected notes. Undo brings them back."},
    {"pianoRoll.quantize", "align.horizontal.left", "Quantize the timing",
     "Nudge the selected notes onto the grid so they land in time. Amount decides how far: 100% "
     "is dead on the beat and can sound robotic, 50-80% tightens the playing while it still "
     "sounds like a person. It only ever runs when you pick one of the two commands in this "
     "menu, and Undo puts the notes back exactly where you played them."},
    {"pianoRoll.velocityLane", "Velocity", "Velocity lane",
     "Show a strip under the notes where each note's loudness lives. Drag a bar up and that note "
     "is hit harder."},
    {"pianoRoll.selectionCount", "n of m notes", "Notes in this clip",
     "How many notes this clip holds, and how many of them you have selected right now."},
};

// The track header column: its rows, lanes and the small controls of a row.
constexpr HelpRow kTrackHeaderRows[] = {
    {"trackHeader.row", "track header row", "Track header",
     "This is the track's header: its name, what it plays and its buttons, level with its lane "
     "on the timeline. Double-click the name to rename it, and right-click the header to add or "
     "remove an instrument or to delete the track. Undo takes back a rename or a deletion."},
    // Ctrl+Z is the native text of the undo key here.
    {"trackHeader.origin.played", "Made when you played", "This track made itself when you played",
     "You pressed a key on a project that had nothing to play it with, so this track and its "
     "instrument were made for you rather than leaving the keyboard silent. It is an ordinary "
     "track \u2014 rename it, record onto it, or delete it from the right-click menu. Ctrl+Z right "
     "after it appears takes it back."},
    {"trackHeader.origin.layered", "Made for a layer", "This track was made for a layer",
     "You asked for a new layer over some bars, so this track was made to hold it. It is an "
     "ordinary track \u2014 rename it, record onto it, or delete it from the right-click menu. "
     "Undo right after the layer lands takes the layer back; a second undo removes the track."},
    {"trackHeader.origin.imported", "Made when you imported", "This track was made for an import",
     "You brought an audio file in without choosing a track, so this track was made to hold it. "
     "It is an ordinary track \u2014 rename it, move its clip, or delete it from the right-click "
     "menu. Ctrl+Z right after the import takes back the track and its clip together."},
    {"trackHeader.arm", "circle", "Arm this track for recording",
     "Arming tells the Studio which track to record onto. Press it and the button turns red; then "
     "press Record in the transport bar and what you play lands on this track as a new take. "
     "Arming records nothing by itself."},
    {"trackHeader.disarm", "circle.fill", "Disarm this track",
     "This track is armed, so the next recording lands on it. Press the button to disarm it and "
     "Record leaves this track alone. Nothing already recorded is touched."},
    {"trackHeader.automation", "A", "Show automation lanes",
     "Automation lets a setting move on its own while the song plays: the volume fading out over "
     "the last bars, say, or the sound sweeping from left to right. Pick Volume automation or Pan "
     "automation to show that lane under the track with its points."},
    {"trackHeader.volume", "volume sliver", "Track volume",
     "How loud this track is set in the mixer, at a glance. The dot sits at the left end at -24 "
     "dB or quieter and at the right end at 0 dB or louder, so -12 dB is the middle. It only "
     "shows the level; change it with the track's fader in the mixer."},
    {"trackHeader.takes.show", "chevron.right", "Show the takes",
     "A take is one recorded or generated version of this track's part. Open the take lane to "
     "see every take the track holds, listen to them and pick the one you want. Opening the lane "
     "changes nothing in the song."},
    {"trackHeader.takes.hide", "takes", "Hide the takes",
     "Fold the take lane back into the track. Every take stays where it is and the one that plays "
     "does not change; open the lane again with the arrow on the track's header."},
    {"trackHeader.automation.clear", "xmark", "Clear this automation",
     "Remove every point of this automation lane, so the setting stays where the mixer has it "
     "for the whole song. Undo brings the points back."},
    {"trackHeader.automation.hide", "eye.slash", "Hide this automation lane",
     "Put this lane away under the track. A lane that still has points cannot be hidden, so "
     "nothing moves without you seeing it: clear its points first, or leave it shown."},
    {"trackHeader.instrument.add", "+ Instrument", "Add an instrument",
     "Give this track a sound to play notes with. A Synth makes its own sound, a Sampler plays "
     "one recording across the keys, and a Drum Rack plays a different sound on each of its 16 "
     "pads. Undo takes the instrument back off."},
    {"trackHeader.color", "color swatch", "Track color",
     "Pick one of eight colors for this track, so you can find it again at a glance in a busy "
     "song. Only the look changes, never the sound."},
    {"trackHeader.height", "H", "Track height",
     "Choose how tall this track's row is: Small, Default, Large or X-Large. A taller row shows "
     "more of a waveform or of the notes in a clip; a smaller one fits more tracks on screen. "
     "Only the view changes, never the sound."},
};

// The mixer's mute and solo buttons, which the track header shows as well.
constexpr HelpRow kMixerRows[] = {
    {"mixer.mute", "M", "Mute this track",
     "Silence this track so you can hear the mix without it. Its level, effects and clips stay "
     "as they are; press M again to bring it back."},
    {"mixer.unmute", "M", "Unmute this track",
     "This track is muted and you are not hearing it. Press M to bring it back into the mix at "
     "the level it had."},
    {"mixer.solo", "S", "Solo this track",
     "Hear this track on its own: every track that is not soloed goes quiet while it plays. Solo "
     "two or more tracks to hear just those together. Nothing about the other tracks changes."},
    {"mixer.unsolo", "S", "Stop soloing this track",
     "This track is soloed, so every track that is not soloed is silent. Press S to let the rest "
     "of the mix play again."},
};

struct Catalogue {
    std::vector<StudioHelpEntry> all;
    // Where each group starts and how many entries it has, in catalogue order.
    struct Group {
        size_t first = 0;
        size_t count = 0;
    };
    Group toolbar, transport, pianoRoll, trackHeader, mixer, layout;
    QHash<QString, size_t> byID;
};

template <size_t N>
Catalogue::Group append(Catalogue& c, const HelpRow (&rows)[N]) {
    const Catalogue::Group g{c.all.size(), N};
    for (const HelpRow& r : rows)
        c.all.push_back({QString::fromUtf8(r.id), QString::fromUtf8(r.control),
                         QString::fromUtf8(r.terse), QString::fromUtf8(r.teaching)});
    return g;
}

const Catalogue& catalogue() {
    static const Catalogue c = [] {
        Catalogue built;
        built.toolbar = append(built, kToolbarRows);
        built.transport = append(built, kTransportRows);
        built.pianoRoll = append(built, kPianoRollRows);
        built.trackHeader = append(built, kTrackHeaderRows);
        built.mixer = append(built, kMixerRows);
        built.layout = append(built, kLayoutRows);
        built.byID.reserve(static_cast<qsizetype>(built.all.size()));
        for (size_t i = 0; i < built.all.size(); ++i) {
            // A repeated id is a fault of the tables above, never a silent overwrite.
            if (built.byID.contains(built.all[i].id)) std::abort();
            built.byID.insert(built.all[i].id, i);
        }
        return built;
    }();
    return c;
}

std::span<const StudioHelpEntry> group(Catalogue::Group Catalogue::*which) {
    const Catalogue& c = catalogue();
    return std::span<const StudioHelpEntry>(c.all).subspan((c.*which).first, (c.*which).count);
}

}  // namespace

namespace StudioHelpCatalog {

std::span<const StudioHelpEntry> entries() {
    return catalogue().all;
}

std::span<const StudioHelpEntry> toolbar() {
    return group(&Catalogue::toolbar);
}

std::span<const StudioHelpEntry> transport() {
    return group(&Catalogue::transport);
}

std::span<const StudioHelpEntry> pianoRoll() {
    return group(&Catalogue::pianoRoll);
}

std::span<const StudioHelpEntry> trackHeader() {
    return group(&Catalogue::trackHeader);
}

std::span<const StudioHelpEntry> mixer() {
    return group(&Catalogue::mixer);
}

std::span<const StudioHelpEntry> layout() {
    return group(&Catalogue::layout);
}

const StudioHelpEntry* entry(const QString& id) {
    const Catalogue& c = catalogue();
    auto it = c.byID.constFind(id);
    return it == c.byID.constEnd() ? nullptr : &c.all[it.value()];
}

std::optional<StudioHelpResolution> resolve(const QString& id, StudioHelpVerbosity verbosity) {
    const StudioHelpEntry* e = entry(id);
    if (!e) return std::nullopt;
    switch (verbosity) {
        case StudioHelpVerbosity::teaching:
            return StudioHelpResolution{e->teaching, e->teaching};
        case StudioHelpVerbosity::terse:
            return StudioHelpResolution{e->terse, e->teaching};
        case StudioHelpVerbosity::off:
            return StudioHelpResolution{std::nullopt, e->teaching};
    }
    return std::nullopt;
}

}  // namespace StudioHelpCatalog

}  // namespace velkor::studio_palette
