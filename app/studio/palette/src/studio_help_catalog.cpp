// The help catalogue's entries: constant tables, built once on first use.
#include <QHash>

#include <iterator>

#include <vector>

#include "velkor/studio/palette/studio_help.hpp"

namespace velkor::studio {

namespace {

// One row of help as plain C strings, which lets the tables be constexpr; append turns the rows
// into StudioHelpEntry values with QStrings when the catalogue is first asked for. All four
// columns have the same type, so two texts put in the wrong order still compile and would show up
// as wrong help.
struct HelpRow {
    // The key that entry() looks up, compared exactly, upper and lower case included. It must
    // differ from the ids in all the other tables too, not just its own, because one index covers
    // them together. Where a control needs another text in another state, each state has an id of
    // its own, as with "mixer.mute" and "mixer.unmute", and the caller picks the one that fits.
    const char* id;
    // What stands on the control: a label such as "Import", a symbol name such as "sidebar.left",
    // or a short description such as "browser edge". It is copied into the entry, but resolve does
    // not read it, so changing it alters no tooltip or hint.
    const char* control;
    // The short text, which resolve gives as the tooltip at the terse verbosity and in no other
    // place. The accessibility hint does not fall back on it.
    const char* terse;
    // The full text. It is the tooltip at the teaching verbosity and the accessibility hint at all
    // three, so it has to make sense both on hover and when a screen reader speaks it.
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

// The mixer dock: its own buttons, every channel strip and the master section.
constexpr HelpRow kMixerRows[] = {
    {"mixer.collapse", "chevron.down", "Fold the mixer away",
     "Shrink the mixer to a thin strip along the bottom so the arrangement gets the room. Every "
     "level, mute and effect keeps working while it is folded; press again to open it."},
    {"mixer.expand", "chevron.up", "Open the mixer",
     "Open the mixer: one channel strip per track, each with its own volume fader, pan, sends "
     "and meter, and the master section on the right that everything flows into."},
    {"mixer.undo", "arrow.uturn.backward", "Undo the last change",
     "Take back the last change to the project, whether it was a fader move, a mute or an edit "
     "on the timeline. Press again to keep stepping back; Redo brings it back."},
    {"mixer.redo", "arrow.uturn.forward", "Redo the change you undid",
     "Put back the change you just undid. Redo only works until you make a new change; after "
     "that the undone steps are gone."},
    {"mixer.scrollLeft", "chevron.left", "Show the strips to the left",
     "Slide the row of channel strips to show the tracks further left. With many tracks not "
     "every strip fits at once; hold the button to keep scrolling."},
    {"mixer.scrollRight", "chevron.right", "Show the strips to the right",
     "Slide the row of channel strips to show the tracks further right. The master section "
     "stays where it is, whichever strips are showing."},
    {"mixer.masterMini", "master mini meter", "Master level at a glance",
     "How loud the whole mix is while the mixer is folded away. When it touches the red the mix "
     "is too loud; open the mixer and pull the master fader down."},
    {"mixer.strip.eq", "EQ", "Shape this track's tone",
     "Open the equaliser of this track: turn frequencies up or down to make it brighter, "
     "darker, or less boomy. Cutting a little around 300 Hz often clears up a muddy mix. Undo "
     "takes every change back."},
    {"mixer.strip.pan", "PAN", "Left or right placement",
     "Where this track sits between your left and right speakers. The middle is centre; turn "
     "it left or right to spread the instruments out so each one has its own place. "
     "Double-click to centre it."},
    {"mixer.strip.sendA", "REV", "Send to the reverb",
     "How much of this track is also sent to the shared reverb, which makes it sound like it is "
     "in a room. A little gives space; a lot pushes the track far back. The dry track stays as "
     "it is."},
    {"mixer.strip.sendB", "DLY", "Send to the delay",
     "How much of this track is also sent to the shared delay, which repeats it as echoes in "
     "time with the song. Keep it low on vocals for a sense of space without a blur."},
    {"mixer.strip.fader", "fader", "Track volume",
     "How loud this track sits in the mix. 0 dB is untouched; double-click to snap back there. "
     "Mixing is mostly this control."},
    {"mixer.strip.meter", "strip meter", "This track's level",
     "How loud this track is right now, after its fader. It should bounce well below the red; "
     "if it reaches the top, the track is too loud and may distort, so pull its fader down."},
    {"mixer.strip.gainReadout", "dB readout", "Fader level in dB",
     "The fader's level in decibels. 0 dB leaves the track as it is, -6 dB is about half as "
     "loud. Click it and type a number to set it exactly."},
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
    {"mixer.master.lufs", "LUFS", "Perceived loudness",
     "How loud the whole mix FEELS, not how tall its peaks are. Streaming services aim for "
     "about -14; a big I number means a loud master."},
    {"mixer.master.correlation", "CORR", "Left and right agreement",
     "How alike your left and right speakers are. +1 means both play the same thing, 0 means "
     "they are very different, and below 0 the mix may sound hollow or vanish on a phone "
     "speaker. Most mixes sit between 0.3 and 1."},
    {"mixer.master.limiter.on", "LIM", "Turn the limiter off",
     "The limiter is on: it stops the mix from ever going past the ceiling, so loud moments are "
     "held down instead of distorting. Turn it off to hear the mix unprotected; Undo turns it "
     "back on."},
    {"mixer.master.limiter.off", "LIM", "Turn the limiter on",
     "The limiter is off, so a loud moment can go past full scale and distort when you export. "
     "Turn it on to hold every peak under the ceiling. Undo turns it back off."},
    {"mixer.master.ceiling", "CEIL", "Limiter ceiling",
     "The loudest the limiter lets the mix reach, in dB below full scale. -1 dB is a safe "
     "setting for streaming; going closer to 0 makes the master louder but leaves no room."},
    {"mixer.master.release", "REL", "Limiter release",
     "How quickly the limiter lets go after it has held a peak down, in milliseconds. Short "
     "times keep the mix loud but can make it pump; 100 ms or more sounds smoother."},
    {"mixer.master.gainReduction", "GR", "How hard the limiter works",
     "How many dB the limiter is taking off the loudest moments right now. A dB or two now and "
     "then is fine; if it is always working hard, turn the tracks down instead."},
    {"mixer.master.fader", "master fader", "Master volume",
     "The level of the whole mix, after every track and bus. 0 dB leaves it as it is; "
     "double-click to go back there. Pull it down when the master meter reaches the red."},
    {"mixer.master.meter", "master meter", "Master output level",
     "How loud the finished mix is right now, after the limiter. Green is fine; when it reaches "
     "the red at the top the mix is too loud and will distort when you export."},
    {"mixer.master.readout", "master dB readout", "Master level in dB",
     "The master fader's level in decibels. Click it and type a number to set it exactly; "
     "anything out of range is pulled back to the nearest allowed value."},
};

// The typed number field and its step arrows, which every numeric control shares.
constexpr HelpRow kTypedValueRows[] = {
    {"control.typedValue", "the number", "Type a value",
     "Click this number and type the one you want, then press Return. Out-of-range numbers are "
     "pulled back to the nearest allowed value and shown that way, and anything that is not a "
     "number puts the old value back. Units come along for the ride: 2.5k means 2500 Hz, 50% "
     "and -6 dB both work."},
    {"control.stepUp", "chevron.up", "One step up",
     "Raise the value by one step. Each press is one change that Undo takes back, so you can "
     "nudge a setting until it sounds right."},
    {"control.stepDown", "chevron.down", "One step down",
     "Lower the value by one step. Each press is one change that Undo takes back, so you can "
     "nudge a setting until it sounds right."},
};

// The routing and effects panel.
constexpr HelpRow kRoutingRows[] = {
    {"routing.addBus", "+ BUS", "Add a bus",
     "Make a bus: a shared channel that several tracks can send a copy of their sound to, so one "
     "reverb or delay serves them all. Undo removes it again."},
    {"routing.addGroup", "+ GROUP", "Add a group",
     "Make a group: a channel that several tracks play through together, so one fader turns all "
     "the drums up or down at once. Undo removes it again."},
    {"routing.host", "host chip", "Where this chain lives",
     "The track, bus or master whose effect chain you are looking at. Pick another one on the "
     "left to edit its effects instead."},
    {"routing.busMeter", "bus meter", "This bus's level",
     "How loud this bus is right now, with everything sent into it. If it reaches the red, "
     "turn the sends into it or its fader down."},
    {"routing.remove", "REMOVE", "Remove this bus or group",
     "Delete this bus or group together with its effects and the sends into it. The tracks "
     "themselves stay. Undo brings it all back."},
    {"routing.busFader", "FADER", "Bus volume",
     "How loud this bus comes out into the mix. 0 dB is untouched; double-click to go back "
     "there. Undo takes every move back."},
    {"routing.connect", "CONNECT TO\u2026", "Send this somewhere else",
     "Send a copy of this channel's sound to a bus or group, alongside its own output. Pick "
     "where it goes from the list, then set how much with the send's level."},
    {"routing.sendLevel", "LEVEL", "How much is sent",
     "How much of this channel's sound goes along this send. 0 dB sends it at full strength; "
     "pull it down to give the bus just a touch. Double-click to go back to 0 dB."},
    {"routing.tap", "PRE / POST", "Where the send is taken from",
     "POST takes the copy AFTER this channel's fader, so pulling the fader down takes the "
     "effect with it. PRE takes it before the fader, so the effect keeps going when you pull "
     "the fader down \u2014 but PRE here is also before the EQ."},
    {"routing.disconnect", "xmark", "Remove this send",
     "Stop sending this channel to that bus or group. The channel's own output is not touched. "
     "Undo puts the send back with its level."},
    {"routing.chainScrollLeft", "\u2039", "Show earlier effects",
     "Slide the effect chain to show the effects nearer its start. Sound runs through them from "
     "left to right."},
    {"routing.chainScrollRight", "\u203a", "Show later effects",
     "Slide the effect chain to show the effects nearer its end, where the sound leaves this "
     "channel."},
    {"routing.fxAdd", "+ Effect", "Add an effect",
     "Insert an effect here. The menu lists every kind this build can run: EQ, Compressor, "
     "Gate, Delay, Reverb, Saturator, Chorus, Utility and Limiter. Sound flows through the "
     "chain left to right, so an EQ before a compressor is a different result from the other "
     "way round. Drag a slot to reorder it."},
    {"routing.fxCatalog", "effect list", "Effects you can add",
     "Every kind of effect this build can run, with a line on what each one does. Pick one to "
     "add it to the end of the chain you are editing."},
    {"routing.fxBypass.active", "power", "Bypass this effect",
     "This effect is working on the sound. Press to let the sound pass by it untouched, so you "
     "can hear the difference it makes; its settings stay as they are."},
    {"routing.fxBypass.bypassed", "power", "Switch this effect back on",
     "This effect is bypassed: the sound passes through it untouched. Press to switch it back "
     "on with the settings it had."},
    {"routing.fxDelete", "DELETE", "Delete this effect",
     "Take this effect out of the chain. The sound then goes straight from the effect before it "
     "to the one after it. Undo puts it back with its settings."},
    {"routing.sidechain", "sidechain", "What this effect listens to",
     "Let this effect react to another channel instead of its own input. A compressor on the "
     "bass that listens to the kick ducks the bass on every kick, so the two stop fighting."},
    {"routing.fxParamClear", "clear", "Stop automating this setting",
     "Remove the automation of this setting, so it stays at one value for the whole song "
     "instead of following a drawn line. Undo brings the line back."},
};

// Effect parameter controls, one id per parameter family.
constexpr HelpRow kFxParamRows[] = {
    {"fx.param.bandFreq", "LO f / LM f / HM f / HI f", "Band frequency",
     "Which part of the sound this band works on, in hertz. Low numbers are bass, high numbers "
     "are treble; 1000 Hz is roughly where a voice sits."},
    {"fx.param.bandGain", "LO g / LM g / HM g / HI g", "Band boost or cut",
     "How much this band turns its part of the sound up or down, in dB. Cutting what you do "
     "not want usually sounds better than boosting what you do; 3 dB is already a clear "
     "change."},
    {"fx.param.bandQ", "LO q / LM q / HM q / HI q", "Band width",
     "How narrow this band is. A high Q, like 8, touches a thin slice, good for removing one "
     "ringing note; a low Q, like 0.7, is a broad, gentle change."},
    {"fx.param.threshold", "THRESH", "Threshold",
     "The level the effect starts working above, in dB. Lower it and more of the sound is "
     "treated; a compressor set at -20 dB only touches the louder parts."},
    {"fx.param.ratio", "RATIO", "Ratio",
     "How hard the compressor pushes loud parts down. At 4:1, a sound 4 dB over the threshold "
     "comes out just 1 dB over. 2:1 is gentle, 10:1 and up is almost a limiter."},
    {"fx.param.knee", "KNEE", "Knee",
     "How gradually the compressor starts working around the threshold. A soft knee of 6 dB "
     "eases in and sounds natural; 0 dB is a hard, obvious switch."},
    {"fx.param.attack", "ATTACK", "Attack",
     "How quickly the effect reacts when the sound gets loud, in milliseconds. A slow attack of "
     "30 ms lets the hit of a drum through before it clamps down; 1 ms catches everything."},
    {"fx.param.release", "RELEASE", "Release",
     "How quickly the effect lets go after the sound gets quieter, in milliseconds. Short "
     "release sounds lively and can pump; 200 ms or more is smoother."},
    {"fx.param.hold", "HOLD", "Hold",
     "How long the gate stays open after the sound drops below the threshold, in "
     "milliseconds. A little hold stops the tail of a drum from being chopped off."},
    {"fx.param.range", "RANGE", "Range",
     "How far the gate turns the sound down while it is closed, in dB. -80 dB is silence; "
     "-12 dB just tucks the background away so it still sounds natural."},
    {"fx.param.makeup", "MAKEUP", "Makeup gain",
     "Turns the sound back up after compression has made it quieter, in dB. Match the level "
     "with the effect on and off so you judge the sound, not the loudness."},
    {"fx.param.mix", "MIX", "Wet and dry mix",
     "How much of the treated sound is blended with the original. 100% is all effect; 30% "
     "keeps the original in front with the effect behind it."},
    {"fx.param.detector", "DETECT", "How the level is measured",
     "Whether the effect listens to sudden peaks or to the average level. Peak catches every "
     "spike; average reacts to how loud it sounds and is gentler on vocals."},
    {"fx.param.time", "TIME", "Delay time",
     "How long until the echo comes back, in thousandths of a second. At 120 BPM one beat is "
     "500 ms, so 375 ms is a dotted eighth \u2014 the classic pulsing delay."},
    {"fx.param.feedback", "FEEDBACK", "Number of echoes",
     "How much of each echo is fed back in to echo again. 20% gives two or three repeats; near "
     "100% the echoes go on and build up, so take care."},
    {"fx.param.tone", "TONE", "Tone",
     "How bright or dark the effect sounds. Turn it down for warm, softer echoes or reverb "
     "that sit behind the music; turn it up for a crisp, present sound."},
    {"fx.param.damping", "DAMP", "Damping",
     "How quickly the high frequencies fade in the reverb. More damping sounds like a room "
     "with curtains and sofas; less sounds like a hall of stone and glass."},
    {"fx.param.size", "SIZE", "Room size",
     "How big the space of the reverb sounds. Small is a booth or a bedroom; large is a hall "
     "or a church, with a tail of several seconds."},
    {"fx.param.drive", "DRIVE", "Drive",
     "How hard the sound is pushed into the saturator. A little adds warmth and thickness; a "
     "lot turns into clear distortion, like an overdriven amplifier."},
    {"fx.param.gain", "GAIN", "Gain",
     "Turns the sound up or down by this many dB. 0 dB leaves it as it is, -6 dB is about half "
     "as loud, +6 dB about twice."},
    {"fx.param.rate", "RATE", "Rate",
     "How fast the effect moves, in hertz: how many times a second the chorus sweeps. 0.5 Hz is "
     "a slow, gentle wave; 5 Hz is a fast wobble."},
    {"fx.param.depth", "DEPTH", "Depth",
     "How far the effect sweeps each time. A little depth thickens the sound; a lot makes it "
     "swirl and bend out of tune."},
    {"fx.param.spread", "SPREAD", "Stereo spread",
     "How wide the effect spreads between the left and right speakers. Wide sounds big on "
     "headphones; narrow keeps it focused in the middle."},
    {"fx.param.pan", "PAN", "Pan",
     "Where the sound sits between the left and right speakers. The middle is centre; L100 is "
     "all the way left and R100 all the way right."},
    {"fx.param.width", "WIDTH", "Stereo width",
     "How wide the sound is. 100% leaves it as it is, 0% folds it to mono in the middle, and "
     "more than 100% pushes the sides out further."},
    {"fx.param.polarity", "\u00d8", "Flip the polarity",
     "Turns the waveform upside down. On its own it sounds the same, but when two microphones "
     "on one drum cancel each other out, flipping one brings the body back."},
    {"fx.param.ceiling", "CEILING", "Ceiling",
     "The loudest the limiter lets the sound reach, in dB below full scale. -1 dB is a safe "
     "setting for streaming; nothing ever goes past it."},
};

// The command palette.
constexpr HelpRow kPaletteRows[] = {
    {"palette.search", "Type a command", "Find any command",
     "Type a few letters of what you want to do \u2014 \"beat\", \"volume\", \"reverb\" \u2014 "
     "and press Return on the line you want. Everything the Studio can do is in this list, "
     "including the things that have no button. A greyed line tells you what to do first."},
    {"palette.argument", "value field", "Answer the command's question",
     "This command needs one thing from you first, like a tempo or a name. Type it and press "
     "Return; numbers are pulled back into range, and Escape goes back to the list."},
    {"palette.confirm", "Return", "Go ahead, or change your mind",
     "Press Return to go ahead and Escape to back out without doing anything. Anything that "
     "deletes asks here first, because you got to this line by typing a few letters and the "
     "line you meant may not be the line that was highlighted."},
};

// The clip inspector: retake, revise and audition.
constexpr HelpRow kInspectorRows[] = {
    {"inspector.retake", "Retake", "Make a new version of this clip",
     "Ask Velkor to make this clip again with the same idea, so you get a fresh take to compare "
     "with the one you have. Your clip is not replaced until you choose a take and keep it."},
    {"inspector.moreLikeThis", "More like this", "Make more takes like this one",
     "Make a few new versions that keep the feel of this clip: the same groove and sound, with "
     "small changes. Listen to each one before you keep any."},
    {"inspector.revise.instruction", "instruction field", "Say what to change",
     "Describe in plain words what should change in the bars you picked, such as \"busier "
     "drums\" or \"end on a high note\". The rest of the clip stays as it is."},
    {"inspector.revise.scope", "bars", "Which bars to revise",
     "The stretch of the clip that will be made again, in bars. Only these bars change; the "
     "music before and after them is kept and the new part is joined to it."},
    {"inspector.revise.variants", "Variants", "How many versions to make",
     "How many different versions of the revised bars to make at once, from 1 to 4. More "
     "versions give you more to choose from but take longer to arrive."},
    {"inspector.revise.keepLyrics", "Keep lyrics", "Keep the words",
     "Keep the sung words of these bars while the music around them changes. Turn it off to "
     "let the new version sing something else."},
    {"inspector.revise.seed", "Seed", "Starting number",
     "The number the new version grows from. The same seed with the same words gives the same "
     "result again; change it to hear a different take of the same idea."},
    {"inspector.revise.crossfade", "Crossfade", "Blend the joins",
     "How long the new bars fade into the music around them, in milliseconds. A short "
     "crossfade of about 50 ms hides the joins without blurring a beat."},
    {"inspector.revise.cancel", "Cancel", "Stop this revision",
     "Stop making the revised bars. Nothing in your clip has changed yet, and nothing is lost."},
    {"inspector.revise.generate", "Generate", "Make the revised bars",
     "Make the new version of the bars you picked, with your instruction. The results arrive "
     "as takes to listen to; your clip only changes when you keep one."},
    {"inspector.audition.take", "Take n", "Listen to this take",
     "Play this version in place of the original so you can compare it in context. The number "
     "keys pick takes and A returns to the original."},
    {"inspector.audition.discard", "Discard", "Throw this take away",
     "Remove this take from the list and go back to hearing the original. The original clip "
     "was never changed."},
    {"inspector.audition.commit", "Keep", "Keep this take",
     "Put this take in place of the original clip on the timeline. The original is kept in "
     "the clip's history, and Undo puts it back."},
};

// The record bar.
constexpr HelpRow kRecordRows[] = {
    {"record.start", "red circle", "Start recording",
     "Capture what you play onto the armed track. If the song is stopped, Record seeks to your "
     "punch region (if any), counts in, and rolls the song before it captures. If the song is "
     "already playing, capture begins right where the playhead is."},
    {"record.stop", "stop.fill", "Stop recording",
     "Stop capturing and keep what you played as a new clip on the armed track. Undo removes "
     "the take if you did not like it."},
    {"record.armed", "armed track", "The track you record onto",
     "The track that a recording lands on. Arm a different track with the round button on its "
     "header to record there instead."},
    {"record.punch", "Punch", "Record only between two points",
     "Record only inside the punch region you marked on the timeline: the song plays up to it, "
     "captures inside it and stops capturing after it, so you can fix one bar without touching "
     "the rest."},
    {"record.device", "input device", "Where the sound comes from",
     "The microphone or audio interface you record from. Pick the one your instrument or "
     "microphone is plugged into; the meter shows whether it hears you."},
    {"record.inputOpen", "Open input", "Start listening to the input",
     "Open the chosen input so the meters show its level before you record. Nothing is "
     "recorded until you press Record."},
    {"record.inputChannel", "channel", "Which input channel",
     "Which socket of your audio interface this track records from. A guitar in input 2 needs "
     "channel 2 here, or you will record silence."},
    {"record.inputListen", "headphones", "Hear yourself as you play",
     "Send what comes in through the input to your speakers or headphones, so you hear "
     "yourself as you play. Use headphones, or the speakers will feed back into the "
     "microphone."},
    {"record.channelMeters", "channel meters", "Level of each input",
     "How loud each input channel is coming in. Aim for the loudest parts to reach about "
     "two-thirds of the way up; touching the red means the recording will distort."},
    {"record.countIn", "Count-in", "Bars of clicks before recording",
     "How many bars of clicks play before the recording starts, so you can find the beat. One "
     "bar is four clicks in 4/4 time; the count-in itself is never recorded."},
    {"record.loop", "Loop record", "Record again on every pass",
     "Record round and round the loop region: every pass becomes a new take on the same bars, "
     "so you can play the part several times and keep the best one."},
    {"record.microphoneSettings", "Open Microphone Settings", "Open microphone settings",
     "Open the desktop's sound settings to allow Velkor's Music Studio to use the microphone."},
    {"record.meter", "input meter", "Input level",
     "How loud the sound coming in is. Keep the loudest moments well under the red; a "
     "recording that is too quiet can be turned up later, one that distorts cannot be fixed."},
    {"record.scope", "waveform", "The sound coming in",
     "A live picture of the sound coming in. A flat line means nothing is arriving: check the "
     "device, the channel and the cable."},
    {"record.timer", "timer", "Time recorded",
     "How long this recording has been running, in minutes and seconds."},
    {"record.clip", "clip", "The take being recorded",
     "The clip this recording is filling in. It grows as you play and becomes an ordinary clip "
     "on the track when you stop."},
    {"record.buildAround", "Build around this", "Ask Vantorel to build on it",
     "Hand what you just recorded to Vantorel, which writes other parts around it, such as "
     "drums or bass, each on its own track. Your take is not changed, and Undo removes what "
     "was added."},
};

// The side browser, then the sounds library inside it.
constexpr HelpRow kBrowserRows[] = {
    {"browser.songs", "Songs", "Your songs",
     "Every song in your library. Drag one onto the timeline to use it in this project, or "
     "double-click it to open it in the Studio."},
    {"browser.takes", "Takes", "Takes of this project",
     "Every take recorded or made in this project, including the ones you did not keep. Drag "
     "one onto a track to use it after all."},
    {"browser.stems", "Stems", "This project's audio tracks",
     "The project's audio tracks in a short list, each with its own solo, mute and level, so "
     "you can balance them without opening the mixer."},
    {"browser.stem.solo", "S", "Solo this stem",
     "Hear this stem on its own while every other track goes quiet. Press again to hear them "
     "all."},
    {"browser.stem.mute", "M", "Mute this stem",
     "Silence this stem so you can hear the mix without it. Its clips and level stay as they "
     "are; press again to bring it back."},
    {"browser.stem.level", "level", "Stem volume",
     "How loud this stem is in the mix, in dB. It is the same level as the track's fader in "
     "the mixer, and Undo takes a change back."},
    {"browser.stem.level.step", "\u2212 / +", "Nudge the level",
     "Turn this stem down or up by 1 dB. Small steps like these are how a mix is balanced."},
    {"browser.search", "Search", "Search your songs",
     "Type part of a song's title, artist or style to narrow the list. Clear the field to see "
     "every song again."},
    {"browser.sounds", "Sounds", "Your sounds library",
     "Loops, one-shot hits and stems in your sounds folder. Click one to hear it, then drag it "
     "onto a track; it snaps to the grid."},
    {"sounds.search", "Search sounds", "Search your sounds",
     "Type part of a sound's name, such as \"kick\" or \"pad\", to narrow the list. It searches "
     "the names of the files and their packs."},
    {"sounds.kind", "All", "Every kind of sound",
     "Show every sound in your folder: hits, loops and stems together."},
    {"sounds.kind.hits", "Hits", "Only one-shot hits",
     "Show only single hits, like one kick or one clap. Load them into a sampler or a drum "
     "rack and play them from the keyboard."},
    {"sounds.kind.loops", "Loops", "Only loops",
     "Show only loops: recordings of a bar or more that repeat. They are stretched to the "
     "song's tempo when you drop them onto a track."},
    {"sounds.kind.stems", "Stems", "Only stems",
     "Show only stems: long recordings of one part of a song, like just the vocals or just "
     "the drums."},
    {"sounds.inTempo", "In tempo", "Only sounds near the song's tempo",
     "Show only loops recorded close to this song's tempo, so they need little or no "
     "stretching. A 120 BPM loop fits a 118 BPM song well."},
    {"sounds.inKey", "In key", "Only sounds in the song's key",
     "Show only sounds in this song's key, or in a key that goes with it, so they will not "
     "clash with the music you have."},
    {"sounds.row", "sound row", "A sound in your folder",
     "One sound with its kind, tempo and key. Click it to hear it, and drag it onto a track to "
     "place it on the grid."},
    {"sounds.row.loadSampler", "Load into Sampler", "Play this sound from the keys",
     "Make a sampler track with this sound on it, so you can play it at any pitch from the "
     "keyboard. Undo removes the track."},
    {"sounds.folder", "folder", "Choose the sounds folder",
     "Pick the folder on your computer where your sounds live. Velkor reads it and lists every "
     "sound in it; nothing is moved or copied."},
    {"sounds.get", "Get more sounds", "Download more sounds",
     "Open the list of free sound packs. Each pack you download lands in your sounds folder, "
     "checked file by file."},
    {"sounds.pack", "pack row", "Download this pack",
     "Download every free sound of this pack into your sounds folder. A file that does not "
     "check out is set aside, never used, and the rest carry on."},
    {"sounds.key", "account key", "Your sounds account key",
     "The key of your sounds account, which lets Velkor download packs for you. It is kept in "
     "the desktop's keyring, never in a plain file."},
    {"sounds.key.save", "Save", "Save the account key",
     "Keep this account key in the desktop's keyring so downloads work from now on. You can "
     "replace it any time."},
    {"sounds.stop", "Stop", "Stop the download",
     "Stop the download that is running. Files that finished stay in your folder, and the next "
     "download picks up where this one stopped."},
    {"sounds.tempos", "Update tempos", "Look up the speed of every sound you have",
     "Asks the sounds website how fast each loop was recorded, so the list can say a real "
     "number instead of \"tempo unknown\". It matches your files by name, works for sounds you "
     "copied in yourself, needs no account, and tells you how many it could not find."},
};

// The settings window's tab strip.
constexpr HelpRow kSettingsRows[] = {
    {"settings.tab.agents", "Agents", "Agents",
     "The helpers that can work on your music alongside you. Choose which ones are allowed to "
     "run and what each of them may change."},
    {"settings.tab.vantorel", "Vantorel", "Vantorel",
     "Vantorel is the engineer you talk to inside the Studio. This is where its voice, "
     "behaviour and permissions live."},
    {"settings.tab.llm", "Language model", "Language model",
     "Which language model Vantorel thinks with, and where it runs: on this computer or on a "
     "service you have an account with."},
    {"settings.tab.models", "Models", "Music models",
     "The music models Velkor makes songs and takes with. See which are installed, how much "
     "room they take, and download or remove them."},
    {"settings.tab.libraryLocation", "Library location", "Where your library lives",
     "The folder where Velkor keeps your songs, takes and projects. Moving it moves everything "
     "in it; nothing is deleted."},
    {"settings.tab.libraryBackup", "Library backup", "Back up your library",
     "Make a copy of your whole library somewhere safe, such as another drive, and restore "
     "from it if you ever need to."},
    {"settings.tab.serverPool", "Server pool", "Computers that do the work",
     "The computers Velkor may send heavy work to, such as making a song. Add your own "
     "machines here so long jobs do not slow this one down."},
    {"settings.tab.midi", "MIDI", "Keyboards and controllers",
     "The MIDI keyboards and controllers Velkor listens to. Plug one in and it shows up here; "
     "choose which ones play the armed track."},
    {"settings.tab.mcp", "MCP", "Connections for other programs",
     "Let other programs on this computer drive the Studio through its control connection. "
     "Only turn it on for programs you trust."},
    {"settings.tab.scrollLeft", "chevron.left", "Show earlier tabs",
     "Slide the row of tabs to show the ones further left, when the window is too narrow to "
     "show them all."},
    {"settings.tab.scrollRight", "chevron.right", "Show later tabs",
     "Slide the row of tabs to show the ones further right, when the window is too narrow to "
     "show them all."},
};

// The instrument editor: sampler, drum pads and synth tone.
constexpr HelpRow kInstrumentRows[] = {
    {"instrument.sampler.replace", "Replace Sample", "Use a different sound",
     "Pick another audio file for this sampler. The notes you wrote stay; they just play the "
     "new sound. Undo brings the old sound back."},
    {"instrument.sampler.rootKey", "Root key", "The note the sound was recorded at",
     "The key at which the sample plays at its own pitch. Set it to the note the recording "
     "actually is, such as C3, so every other key plays in tune."},
    {"instrument.pad.empty", "empty pad", "Load a sound onto this pad",
     "This pad has no sound yet. Drop a one-shot on it or click to pick a file; the pad then "
     "plays it from its key."},
    {"instrument.pad.loaded", "pad", "Play or replace this pad",
     "This pad plays its sound from its own key. Click to hear it, or drop another file on it "
     "to replace the sound; Undo puts the old one back."},
    {"instrument.drum.loadKit", "Load Drum Kit", "Fill the whole rack at once",
     "Pick a folder of drum one-shots and every file becomes a pad, starting at C1 \u2014 kick, "
     "snare, hat, clap, all the way up. The rack holds sixteen sounds; any extras beyond that "
     "are left behind. Ctrl+Z undoes the whole kit."},
    {"instrument.tone.raw", "Raw", "Edit the synth directly",
     "Show every setting of the synth itself instead of the simple tone controls. Nothing "
     "changes in the sound until you move something."},
    {"instrument.tone.waveform", "Waveform", "The shape of the sound",
     "The basic wave the synth starts from. Sine is pure and soft, saw is bright and buzzy, "
     "square is hollow like a clarinet. Undo takes a change back."},
    {"instrument.tone.cutoff", "Cutoff", "Brightness",
     "How much of the bright top end the filter lets through, in hertz. Turn it down for a "
     "dark, muffled sound; turn it up for a sharp, bright one."},
    {"instrument.tone.envelope", "Envelope", "How each note starts and fades",
     "How a note grows when you press a key and fades when you let go. A fast attack plucks; a "
     "slow one swells like strings. A long release lets notes ring on."},
};

// The Stems tab.
constexpr HelpRow kStemsRows[] = {
    {"stems.session.new", "New Session", "Start a new stems session",
     "Start a fresh session for taking a song apart into its parts. Your current session is "
     "kept and you can go back to it."},
    {"stems.session.new.empty", "New Session", "Start your first session",
     "A session holds one song and the parts it was split into. Start one, then pick a song to "
     "split."},
    {"stems.separate", "Split into Stems", "Split a song into its parts",
     "Pick a song from your computer and this pulls it apart into four separate recordings "
     "\u2014 just the singing, just the drums, just the bass, and everything else \u2014 and "
     "puts each one on its own lane here, with its own volume. Your original file is not "
     "touched. It takes a few minutes for a full song, and the very first time it also "
     "downloads what it needs."},
    {"stems.separate.empty", "Split into Stems", "Pick a song to split",
     "Choose any song file and Velkor splits it into vocals, drums, bass and the rest, each on "
     "its own lane. The file you picked is never changed."},
    {"stems.solo", "S", "Solo this stem",
     "Hear this part on its own while the other stems go quiet. It is the quickest way to "
     "learn a bass line or check a vocal."},
    {"stems.solo.off", "S", "Stop soloing this stem",
     "This stem is soloed, so the others are silent. Press to hear every stem again."},
    {"stems.mute", "M", "Mute this stem",
     "Silence this part so you hear the song without it: mute the vocals to get a backing "
     "track to sing over."},
    {"stems.mute.off", "M", "Unmute this stem",
     "This stem is muted. Press to bring it back at the level it had."},
    {"stems.gain", "gain", "Stem volume",
     "How loud this stem plays, in dB. 0 dB is as it was split; turn it down to push the part "
     "back, up to bring it forward."},
    {"stems.gain.reset", "0 dB", "Reset the volume",
     "Put this stem's volume back to 0 dB, the level it had when the song was split."},
    {"stems.pan", "pan", "Left or right placement",
     "Where this stem sits between your left and right speakers. Move the drums a little left "
     "and the guitar a little right to give each its own place."},
    {"stems.pan.center", "C", "Centre the stem",
     "Put this stem back in the middle, equally loud in both speakers."},
    {"stems.meter", "stem meter", "This stem's level",
     "How loud this stem is right now. A stem that never moves is silent in this part of the "
     "song, which is normal for vocals in an intro."},
    {"stems.lane", "stem lane", "The stem's waveform",
     "The picture of this stem's sound across the song. Tall parts are loud, flat parts are "
     "quiet. Click anywhere to play from there."},
    {"stems.ruler", "time ruler", "Jump to a point in the song",
     "The song's time in minutes and seconds. Click it to move the play head there, or drag "
     "along it to scrub through the song."},
    {"stems.row.menu", "ellipsis", "More for this stem",
     "Export this stem as its own file, or send it to the Studio as a track to build on."},
    {"stems.transport.play", "play.fill", "Play",
     "Play every stem together from the play head, with your solo, mute and volume settings."},
    {"stems.transport.pause", "pause.fill", "Pause",
     "Stop playing and leave the play head where it is, so Play carries on from the same "
     "place."},
    {"stems.transport.stop", "stop.fill", "Stop",
     "Stop playing and put the play head back where you last started playing."},
    {"stems.transport.returnToStart", "backward.end.fill", "Return to start",
     "Jump the play head back to the very beginning of the song."},
    {"stems.transport.seek", "position", "Move through the song",
     "Drag to move the play head anywhere in the song; the time shows where you are in minutes "
     "and seconds."},
    {"stems.master.gain", "master gain", "Volume of all stems",
     "How loud all the stems play together, in dB. It does not change the balance between "
     "them, only the overall level."},
    {"stems.master.reset", "0 dB", "Reset the overall volume",
     "Put the overall volume of the stems back to 0 dB."},
    {"stems.master.meter", "master meter", "Level of all stems",
     "How loud all the stems are together. If it reaches the red, turn the overall volume "
     "down so the sound does not distort."},
    {"stems.add", "Add Stem", "Add your own recording",
     "Add an audio file of your own as another lane, such as a vocal you recorded over the "
     "backing track. It plays with the other stems in time."},
    {"stems.add.empty", "Add Stem", "Start from your own files",
     "No song split yet? Add audio files of your own as lanes and mix them here just like "
     "split stems."},
    {"stems.bounce", "Bounce", "Mix the stems into one file",
     "Write your current mix of the stems, with every solo, mute, volume and pan, into one new "
     "audio file. The stems themselves are not changed."},
    {"stems.openAll", "Open All in Studio", "Open every stem in the Studio",
     "Make a Studio project with one track per stem, all lined up in time, so you can add "
     "instruments, effects and new parts around them."},
};

// The number of rows in the sixteen tables, worked out at compile time: in the order of the terms
// 16 + 24 + 13 + 15 + 28 + 3 + 19 + 27 + 3 + 13 + 17 + 25 + 7 + 11 + 9 + 28 = 258. It serves to
// reserve space and nothing else, so a table left out here would cost a reallocation, not an
// entry.
constexpr size_t kHelpEntryCount =
    std::size(kToolbarRows) + std::size(kTransportRows) + std::size(kPianoRollRows) +
    std::size(kTrackHeaderRows) + std::size(kMixerRows) + std::size(kTypedValueRows) +
    std::size(kRoutingRows) + std::size(kFxParamRows) + std::size(kPaletteRows) +
    std::size(kInspectorRows) + std::size(kRecordRows) + std::size(kBrowserRows) +
    std::size(kLayoutRows) + std::size(kSettingsRows) + std::size(kInstrumentRows) +
    std::size(kStemsRows);

// The entries, the place of each group among them, and the index from id to place. The three agree
// because catalogue() fills them in one go and they do not change afterwards. Groups and index
// hold positions in `all`, so inserting, removing or sorting entries later would make both point
// at the wrong rows.
struct Catalogue {
    // One run of entries rather than a vector per group, so that entries() can show the whole
    // catalogue and a group can be a view of part of it, with no text copied. The spans and
    // pointers handed out further down look into this vector's storage, so it must not grow once
    // they are in use.
    std::vector<StudioHelpEntry> all;
    // Where each group starts and how many entries it has, in catalogue order.
    struct Group {
        // A position in `all` and not a pointer, so it stays right when the vector reallocates as
        // it grows, or when the finished catalogue is moved out of the lambda that builds it.
        size_t first = 0;
        // The number of rows in the table; the group ends just before first + count. With both at
        // zero by default, a group that was not filled is an empty span and not a stray one.
        size_t count = 0;
    };
    // One member per table, named by its accessor through a pointer to member. A new table needs a
    // member here, an append in catalogue(), a term in kHelpEntryCount and an accessor. The
    // compiler does not notice a forgotten append: the accessor would then give no entries, and
    // their ids would not be found.
    Group toolbar, transport, pianoRoll, trackHeader, mixer, typedValueEntries, routing, fxParams,
        palette, inspector, record, browser, layout, settings, instrument, stems;
    // Maps an id to its position in `all`, across the borders of the groups:
    // "toolbar.browser.show" is at 0 and "transport.returnToStart" at 16. Reading through a
    // position takes one step more than a pointer would, but a position still fits after the
    // Catalogue has been moved or copied.
    QHash<QString, size_t> byID;
};

// Copies one table to the end of c.all and returns the stretch it fills, with the rows in table
// order. The table comes in as a reference to an array, so N is deduced from it and cannot
// disagree with the loop; a plain pointer would have lost the length. Ids are not compared here,
// since build_index does that once for all the tables together.
template <size_t N>
Catalogue::Group append(Catalogue& c, const HelpRow (&rows)[N]) {
    // Taken before the loop, while size() is still the position of the first row to come. With the
    // 16 toolbar entries in place, the transport table gives {16, 24}; read after the loop,
    // `first` would be 40, where the piano roll's entries begin.
    const Catalogue::Group g{c.all.size(), N};
    for (const HelpRow& r : rows)
        c.all.push_back({QString::fromUtf8(r.id), QString::fromUtf8(r.control),
                         QString::fromUtf8(r.terse), QString::fromUtf8(r.teaching)});
    // The caller has to store this in the member of the same group. Stored in another group's
    // member, it would compile just as well and make two accessors give wrong rows, while lookups
    // by id went on working.
    return g;
}

// Builds the catalogue on the first call and returns the same object on later ones. entry(),
// entries() and the group accessors all come through here, so whichever is called first pays for
// converting the 258 rows, and the others read finished data. The object is const, so readers on
// several threads need no lock.
const Catalogue& catalogue() {
    // The language runs the initialiser of a local static once, even when several threads arrive
    // together; the others wait for it. The code inside must not call entry(), entries(),
    // resolve() or a group accessor, since each would come back to catalogue() before `c` is
    // ready, which is undefined. build_index can be called because it works on the rows it is
    // given and not on the catalogue.
    static const Catalogue c = [] {
        // Filled as an ordinary local and returned when complete, so that the const object behind
        // catalogue() needs no step that changes it.
        Catalogue built;
        // Has to come before the first append to be of use: with room for all the entries made at
        // once, push_back need not move those already in place while the sixteen tables go in.
        built.all.reserve(kHelpEntryCount);
        // The order of these calls is the order of entries(), and a group's `first` is the sum of
        // the counts before it; the toolbar comes first and gets {0, 16}. Moving a call shifts
        // other groups, but needs no change elsewhere in this file, because members and index are
        // worked out from the run as it turns out.
        built.toolbar = append(built, kToolbarRows);
        built.transport = append(built, kTransportRows);
        // Here `first` is 16 + 24 = 40, and the 13 rows fill positions 40 to 52.
        built.pianoRoll = append(built, kPianoRollRows);
        built.trackHeader = append(built, kTrackHeaderRows);
        built.mixer = append(built, kMixerRows);
        built.typedValueEntries = append(built, kTypedValueRows);
        built.routing = append(built, kRoutingRows);
        // These ids have to match what fxParamHelpID makes of a parameter's key: "threshold"
        // becomes "fx.param.threshold", while "band2Gain" becomes "fx.param.bandGain". An effect
        // parameter with a new kind of key needs a row in this table, or resolve finds nothing for
        // it and StudioHelp::tooltip gives an empty string.
        built.fxParams = append(built, kFxParamRows);
        built.palette = append(built, kPaletteRows);
        built.inspector = append(built, kInspectorRows);
        built.record = append(built, kRecordRows);
        built.browser = append(built, kBrowserRows);
        // The table of the pane dividers stands third in this file but goes in thirteenth, so in
        // entries() its rows follow the browser's, from position 203, and not the transport's.
        // Code that depends on the order must go by these calls and not by the order of the
        // tables.
        built.layout = append(built, kLayoutRows);
        built.settings = append(built, kSettingsRows);
        built.instrument = append(built, kInstrumentRows);
        // The last group gets {230, 28} and so ends at 258, which is kHelpEntryCount when each
        // table is counted there once and appended here once. No check compares the two.
        built.stems = append(built, kStemsRows);
        // Stays empty unless build_index meets an id for the second time, so it serves both as the
        // sign of a fault in the test below and as the text of the message.
        QString repeated;
        // Comes after the last append, because the index needs final positions and has to see all
        // the tables. That way it also finds an id that stands in two different tables, say
        // "stems.solo" among both the browser rows and the stems rows, which a check of one table
        // at a time would let through.
        built.byID = StudioHelpCatalog::build_index(built.all, &repeated);
        // A repeated id is a fault of the tables above, never a silent overwrite.
        if (!repeated.isEmpty())
            qFatal("The help catalogue holds the id \"%s\" twice.", qUtf8Printable(repeated));
        // Reached with a complete index, because qFatal ends the program on a repeated id. Such a
        // fault therefore shows at the first help lookup of a run, whichever id was asked for, and
        // not just when somebody hovers the control concerned.
        return built;
    }();
    // The reference holds until static objects are destroyed at the end of the process. The spans
    // and entry pointers made from it have the same limit, so a destructor that runs after that
    // must not follow them.
    return c;
}

// Turns the member that describes a group into a view of its entries; the sixteen accessors are
// this call with sixteen different members. A pointer to member lets an accessor name its group
// without having the catalogue in hand. The result owns nothing and allocates nothing, so it is
// cheap to ask for again rather than keep.
std::span<const StudioHelpEntry> group(Catalogue::Group Catalogue::*which) {
    // Fetched here, so an accessor may well be the first call into the catalogue; there is no
    // set-up call that has to come before it.
    const Catalogue& c = catalogue();
    // The brackets in (c.*which).first are needed because the plain dot binds tighter than .*
    // does. For &Catalogue::pianoRoll this reads 40 and 13, giving a view of the entries 40 to 52.
    // subspan needs first + count to stay within the vector, which holds because append measured
    // both on that same vector.
    return std::span<const StudioHelpEntry>(c.all).subspan((c.*which).first, (c.*which).count);
}

}  // namespace

namespace StudioHelpCatalog {

// Makes the map from id to position that entry() uses, and refuses a list with a repeated id. With
// the ids "a", "b", "a", the first two go in at 0 and 1; at 2 "a" is already there, so *repeated
// becomes "a" and the result is empty. `repeated` may be null. It is left untouched when the ids
// all differ, so a caller that tests it afterwards has to pass in an empty string.
QHash<QString, size_t> build_index(std::span<const StudioHelpEntry> rows, QString* repeated) {
    QHash<QString, size_t> index;
    // QHash counts in the signed qsizetype and a span in size_t, hence the cast. Reserving saves
    // rehashing while the ids go in and has no effect on the result.
    index.reserve(static_cast<qsizetype>(rows.size()));
    // `i` counts from the start of `rows`, so an index fits the list it was made from and no
    // other. catalogue() passes the whole of `all`; an index made from one group's span would
    // count from 0 again and lead entry() to the wrong texts.
    for (size_t i = 0; i < rows.size(); ++i) {
        // Asked before the insert because QHash::insert replaces the value of a key it already
        // holds. Without this test the later row would win without a word, and the earlier one
        // could no longer be found by its id.
        if (index.contains(rows[i].id)) {
            // Reports the first repeat it meets and stops, so a list with two different repeated
            // ids names one of them, and the other comes up on the next run.
            if (repeated) *repeated = rows[i].id;
            // An empty index and not the part built so far, so a caller that passed null finds no
            // id at all instead of most of them. An empty list gives an empty index too;
            // `repeated` is what tells the two cases apart.
            return {};
        }
        // The key is a QString, which shares its characters with the entry's own id, so the index
        // does not hold a second copy of the text.
        index.insert(rows[i].id, i);
    }
    // Here the index holds as many keys as there are rows, since each pass of the loop added a new
    // one.
    return index;
}

// The whole catalogue as one view, 258 entries in the order of the calls in catalogue(). Element i
// is the entry whose id the index maps to i, and each group is an unbroken stretch of this list.
std::span<const StudioHelpEntry> entries() {
    // The vector converts to a span over its storage. That works because catalogue() returns a
    // reference to the static object; a span over a local copy of the Catalogue would be left
    // without its entries as soon as this function returned.
    return catalogue().all;
}

// Entries 0 to 15. A panel's button has two of them, such as "toolbar.keys.show" and
// "toolbar.keys.hide", named after what a press does. StudioHelp::menuTooltip looks up
// "toolbar.help" by its id and takes the teaching text whatever the verbosity, so renaming that
// row would leave the menu's tooltip empty.
std::span<const StudioHelpEntry> toolbar() {
    return group(&Catalogue::toolbar);
}

// Entries 16 to 39. The metronome and loop ids end in the state the control is in, not in what a
// press does: "transport.metronome.off" is for a click that is off, and its terse text is "Turn
// the click on". The toolbar's show and hide ids work the other way round, so check the text
// before choosing an id.
std::span<const StudioHelpEntry> transport() {
    return group(&Catalogue::transport);
}

// Entries 40 to 52, for the toolbar of the pane itself. The rows about showing and hiding the
// piano roll are in toolbar(), and the one about dragging its edge is in layout(), so code that
// walks this group does not meet them.
std::span<const StudioHelpEntry> pianoRoll() {
    return group(&Catalogue::pianoRoll);
}

// Entries 53 to 67. The three "trackHeader.origin." rows explain a track that was made by playing,
// for a layer or by an import. Another such origin would need a row of its own, because resolve
// finds nothing for an id without one.
std::span<const StudioHelpEntry> trackHeader() {
    return group(&Catalogue::trackHeader);
}

// Entries 68 to 95: the dock's buttons, then the channel strips, then the "mixer.master." rows.
// The same strip rows serve all the tracks, which is why their texts say "this track" and name
// none. For the limiter the id gives the present state: "mixer.master.limiter.on" has the terse
// text "Turn the limiter off".
std::span<const StudioHelpEntry> mixer() {
    return group(&Catalogue::mixer);
}

// Entries 96 to 98, with the ids "control.typedValue", "control.stepUp" and "control.stepDown".
// The ids begin with "control." and not with the name of the group, so a group's name cannot be
// relied on to build an id.
std::span<const StudioHelpEntry> typedValueEntries() {
    return group(&Catalogue::typedValueEntries);
}

// Entries 99 to 117, about buses, sends and the effect chain. The settings inside an effect are in
// fxParams(), although "routing.fxParamClear", which removes the automation of such a setting,
// belongs to this group. The two bypass ids go by the state: "routing.fxBypass.active" is for an
// effect that is working.
std::span<const StudioHelpEntry> routing() {
    return group(&Catalogue::routing);
}

// Entries 118 to 144, one for each kind of setting and not for each effect or band: the keys
// "band1Freq" and "band4Freq" both become "fx.param.bandFreq" in fxParamHelpID. A text here is
// therefore shared, and a wording that suits one effect has to hold for the others with a setting
// of that name.
std::span<const StudioHelpEntry> fxParams() {
    return group(&Catalogue::fxParams);
}

// Entries 145 to 147, in the order in which a command may go through them: finding it, answering
// its question, confirming it.
std::span<const StudioHelpEntry> palette() {
    return group(&Catalogue::palette);
}

// Entries 148 to 160: two about new takes of a clip, eight "inspector.revise." rows and three
// "inspector.audition." rows. Limits named in the texts, such as 1 to 4 versions, are plain words
// that no code in this file ties to the control, so a changed limit means editing the text as
// well.
std::span<const StudioHelpEntry> inspector() {
    return group(&Catalogue::inspector);
}

// Entries 161 to 177. "record.start" here and "transport.record" in transport() both describe
// starting a recording, but they are separate entries with separate texts, so a change in how
// recording starts may concern both.
std::span<const StudioHelpEntry> record() {
    return group(&Catalogue::record);
}

// Entries 178 to 202. The group holds two families of ids, nine that begin with "browser." and
// sixteen that begin with "sounds.", so picking entries by the prefix "browser." would miss most
// of it. "browser.stem.solo" and its neighbours are not the rows of the Stems tab, which begin
// with "stems.".
std::span<const StudioHelpEntry> browser() {
    return group(&Catalogue::browser);
}

// Entries 203 to 209, one for each divider, all with ids that begin with "layout.divider.". The
// part after the prefix names the pane that the edge resizes.
std::span<const StudioHelpEntry> layout() {
    return group(&Catalogue::layout);
}

// Entries 210 to 220: nine tabs and the two arrows that slide the row of tabs. The arrows share
// the prefix "settings.tab." with the tabs, so code that takes the entries of this group for a
// list of tabs would count two too many.
std::span<const StudioHelpEntry> settings() {
    return group(&Catalogue::settings);
}

// Entries 221 to 229, about editing an instrument that is already there. Adding one is explained
// elsewhere, by the "toolbar.instrument" rows and by "trackHeader.instrument.add".
std::span<const StudioHelpEntry> instrument() {
    return group(&Catalogue::instrument);
}

// Entries 230 to 257. Three ids come in a second form that ends in ".empty", such as
// "stems.add.empty": the control is the same, but the text is written for somebody who has nothing
// there yet. For solo and mute, ".off" names what a press does, so "stems.mute.off" is for a stem
// that is muted, unlike the transport's metronome ids.
std::span<const StudioHelpEntry> stems() {
    return group(&Catalogue::stems);
}

// Finds an entry by its id. An id that is in no table gives null, which resolve passes on as no
// result and StudioHelp::menuTooltip as an empty string, so a caller has to test before reading.
// The pointer looks into the catalogue and is not the caller's to delete.
const StudioHelpEntry* entry(const QString& id) {
    // Held in one reference so that the iterator, the end it is compared with and the element
    // returned all belong to the same catalogue.
    const Catalogue& c = catalogue();
    // A search that changes nothing: a missing id is not added to the hash, and its data is not
    // detached, so this can run on several threads at once.
    auto it = c.byID.constFind(id);
    // The test has to come before value(), because the end iterator has none. "transport.play" is
    // the fourth transport row, so it gives 16 + 3 = 19 and the address of c.all[19]. operator[]
    // does not check the position, which is in range because the index was made from this very
    // vector.
    return it == c.byID.constEnd() ? nullptr : &c.all[it.value()];
}

// Gives the tooltip, which may be absent, and the accessibility hint for an id at a verbosity. Two
// kinds of nothing have to be kept apart: no result means the id is unknown, while a result
// without a tooltip means tooltips are off and the hint is there to be attached.
// StudioHelp::tooltip gives an empty string for both; StudioHelp::hint gives its text for the
// second alone.
std::optional<StudioHelpResolution> resolve(const QString& id, StudioHelpVerbosity verbosity) {
    const StudioHelpEntry* e = entry(id);
    // Has to come before `e` is followed. An unknown id is reported by the empty result and in no
    // other way, so a mistyped id in QML shows up as a control without help and not as an error.
    if (!e) return std::nullopt;
    // There is no default label, so a compiler that checks switches over enums can warn when a
    // verbosity is added without a case here.
    switch (verbosity) {
        case StudioHelpVerbosity::teaching:
            // The same text twice, because the hint is filled in at each verbosity;
            // StudioHelp::hint then holds it back when there is a tooltip. The result has its own
            // QStrings, which share their characters with the entry, so it does not depend on `e`
            // afterwards.
            return StudioHelpResolution{e->teaching, e->teaching};
        case StudioHelpVerbosity::terse:
            // The hint keeps the full text although the tooltip is short. For "transport.play" the
            // tooltip is "Play", and the hint is the text that begins "Start playing from where
            // the play head is".
            return StudioHelpResolution{e->terse, e->teaching};
        case StudioHelpVerbosity::off:
            // The missing value, and not an empty string, is what marks the tooltip as switched
            // off: StudioHelp::hint tests whether a tooltip is present, not whether it has any
            // text, and hands out the teaching text in this case.
            return StudioHelpResolution{std::nullopt, e->teaching};
    }
    // Reached by a value that is none of the three enumerators, such as an integer cast to the
    // type. It gives no help at all here, as an unknown id does, whereas raw_value turns such a
    // value into "teaching".
    return std::nullopt;
}

}  // namespace StudioHelpCatalog

}  // namespace velkor::studio
