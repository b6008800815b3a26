// The 54 commands: project, transport, tracks, recording and MIDI first, then
// clips, mixing, automation, notes and effects routing. Every action reaches
// the engine only through the view model, the piano roll or the routing
// controller; an action whose target is gone does nothing.

#include "velkor/studio/palette/commands/palette_commands.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/routing/routing_controller.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/selection_ops.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

namespace {

namespace cmd = engine_client::cmd;
namespace R = StudioPaletteReasons;
using engine_client::StudioAutoTarget;
using engine_client::StudioNodeRefBus;
using engine_client::StudioRouteNodeKind;
using engine_client::StudioSendBus;
using Ctx = StudioPaletteContext;
using Val = StudioPaletteValue;
using Reason = std::optional<QString>;
using Arg = StudioPaletteArgument;
using U = StudioParamUnit;

// The same sentence studio_palette_availability() gives for a project that is not loaded, so
// clip.split answers alike whichever check is asked first.
constexpr const char* kNoSnapshotSplit = StudioPaletteFlow::kStillLoading;

// Nearest whole number, halves away from zero.
int64_t whole(double v) {
    return std::llround(v);
}

// The position is worked out for the moment of the call. While the song plays, a block and the
// action that follows it can therefore see different ticks, so code that needs one consistent
// value should read it once and keep it.
int64_t playhead_now(studio::StudioViewModel& m) {
    return m.playheadTicks(m.uptimeNow());
}

// Without a model the command is dropped silently, which lets actions that work from the context
// skip their own null test.
void send(const Ctx& x, engine_client::StudioEngineCommand c) {
    if (x.model) x.model->send(std::move(c));
}

// This and the other needs_ helpers have the signature of a command's block, so they can be
// assigned directly or called first inside a longer check. No value means go ahead; text is the
// reason shown for refusing.
Reason needs_track(const Ctx& x) {
    if (!x.targetTrack()) return QString(R::needsTrack);
    return std::nullopt;
}
Reason needs_clip(const Ctx& x) {
    if (!x.targetClip()) return QString(R::needsClip);
    return std::nullopt;
}
// No model or no snapshot counts as not recording, so needs_recording() refuses in those cases
// too.
bool recording(const Ctx& x) {
    return x.model && x.model->snapshot() && x.model->snapshot()->transport.recording;
}
Reason needs_recording(const Ctx& x) {
    if (!recording(x)) return QString(R::needsRecording);
    return std::nullopt;
}
Reason needs_notes(const Ctx& x) {
    // The open session is tested before the selection, so a user with no notes open is told that
    // first instead of being asked to select some.
    if (!x.pianoRoll || !x.pianoRoll->hasSession()) return QString(R::needsNoteSession);
    if (x.pianoRoll->selection().empty()) return QString(R::needsSelectedNotes);
    return std::nullopt;
}
Reason needs_effects_panel(const Ctx& x) {
    if (!x.routing) return QString(R::needsEffectsPanel);
    return std::nullopt;
}
Reason needs_selected_effect(const Ctx& x) {
    if (!x.routing) return QString(R::needsEffectsPanel);
    if (!x.routing->selectedFxID()) return QString(R::needsSelectedEffect);
    return std::nullopt;
}
// The piano roll's grid has a step of at least one tick.
bool grid_has_step(const Ctx& x) {
    // A missing piano roll, a grid that yields no tick length and a step below one tick all answer
    // false. Callers that want to tell the first case apart must test for it beforehand.
    if (!x.pianoRoll) return false;
    const auto t =
        studio::note_grid_ticks(x.pianoRoll->grid(), x.pianoRoll->barGrid().timeSignature);
    return t && *t >= 1;
}
// A value here also proves that x.routing is set, which the bus commands rely on when they
// dereference it afterwards. The id is returned as a copy, so it stays usable if the focus changes
// while the command runs.
std::optional<std::string> focused_bus(const Ctx& x) {
    if (!x.routing) return std::nullopt;
    if (const auto* b = std::get_if<StudioNodeRefBus>(&x.routing->focus())) return b->nodeID;
    return std::nullopt;
}
// The selected effect's place in the focused chain, none when it is not there.
std::optional<size_t> selected_fx_index(const Ctx& x) {
    // The result counts from 0, while fx.move shows positions from 1. A selected id can be absent
    // from the focused chain, and then the loop ends without a match.
    if (!x.routing || !x.routing->selectedFxID()) return std::nullopt;
    const auto& chain = x.routing->state().chain(x.routing->focus());
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].id == *x.routing->selectedFxID()) return i;
    return std::nullopt;
}

// Adapts a handler taking model, track and value to the common Perform signature. The track is
// looked up when the command runs, not when the table is built, so a handler sees its current
// state. No model or no target track means nothing happens.
template <class F>
StudioPaletteCommand::Perform on_track(F f) {
    return [f](const Ctx& x, const Val& v) {
        if (!x.model) return;
        if (auto t = x.targetTrack()) f(*x.model, *t, v);
    };
}
// Hands over the context instead of the model because clip handlers also need send() and the
// target track. The model has been tested by then, so a handler may dereference x.model.
template <class F>
StudioPaletteCommand::Perform on_clip(F f) {
    return [f](const Ctx& x, const Val& v) {
        if (!x.model) return;
        if (auto c = x.targetClip()) f(x, *c, v);
    };
}
template <class F>
StudioPaletteCommand::Perform on_model(F f) {
    return [f](const Ctx& x, const Val& v) {
        if (x.model) f(*x.model, v);
    };
}
// Tests only that a piano roll exists. Whether it has a session and selected notes is left to the
// command's block.
template <class F>
StudioPaletteCommand::Perform on_roll(F f) {
    return [f](const Ctx& x, const Val& v) {
        if (x.pianoRoll) f(*x.pianoRoll, v);
    };
}
template <class F>
StudioPaletteCommand::Perform on_routing(F f) {
    return [f](const Ctx& x, const Val& v) {
        if (x.routing) f(*x.routing, v);
    };
}

// Fills in only what every command has. Keys, block, argument, starting value and the destructive
// mark keep their defaults until the caller sets them, which must happen before the command is
// moved into the list.
StudioPaletteCommand entry(QString name, QString title, StudioPaletteCommand::Perform perform) {
    StudioPaletteCommand c;
    c.name = std::move(name);
    c.title = std::move(title);
    c.perform = std::move(perform);
    return c;
}

// Changes the command in place. When it is used on v.back(), call it before the next push_back,
// since growing the vector may move the elements.
StudioPaletteCommand& with_keys(StudioPaletteCommand& c, QString keys) {
    c.keys = std::move(keys);
    return c;
}

std::vector<StudioPaletteCommand> project_and_transport() {
    std::vector<StudioPaletteCommand> v;
    v.push_back(entry("project.save", "Save the project",
                      on_model([](auto& m, const Val&) { (void)m.projectSaver().save(true); })));
    with_keys(v.back(), "Cmd S");

    auto tempo = entry("project.setTempo", "Set the song's speed",
                       on_model([](auto& m, const Val& val) { m.setTempo(val.asNumber()); }));
    // The limits sit in the argument description; the action passes the number on as it receives
    // it.
    tempo.argument = Arg::number("Beats per minute", U::plain, 20, 300);
    // The answer starts at the project's own tempo, so submitting it unchanged keeps the tempo.
    // 120 stands in when no project is loaded.
    tempo.initialNumber = [](const Ctx& x) {
        return x.model && x.model->snapshot() ? x.model->snapshot()->tempoBPM : 120.0;
    };
    v.push_back(std::move(tempo));

    auto sig = entry("project.setTimeSig", "Set how many beats are in a bar",
                     on_model([](auto& m, const Val& val) {
                         // Text that names no time signature changes nothing.
                         if (auto ts = StudioPaletteParse::timeSignature(val.asText()))
                             m.setTimeSig(ts->beatsPerBar, ts->beatUnit);
                     }));
    sig.argument = Arg::text("Time signature", "4/4");
    sig.initialString = [](const Ctx& x) {
        if (!x.model || !x.model->snapshot()) return QStringLiteral("4/4");
        // Written as beats, slash, unit, for example "6/8", the same form the action hands to the
        // parser.
        const auto& ts = x.model->snapshot()->timeSignature;
        return QString::number(ts.beatsPerBar) + "/" + QString::number(ts.beatUnit);
    };
    v.push_back(std::move(sig));

    auto key =
        entry("project.setKey", "Set the song's key",
              on_model([](auto& m, const Val& val) { m.setKey(val.asText().toStdString()); }));
    key.argument = Arg::text("Key", "A minor");
    key.initialString = [](const Ctx& x) {
        // No key yet offers the same as no project: an empty answer would be
        // refused when submitted unchanged.
        if (!x.model || !x.model->snapshot() || x.model->snapshot()->key.empty())
            return QStringLiteral("C major");
        return QString::fromStdString(x.model->snapshot()->key);
    };
    v.push_back(std::move(key));

    // Written against the context rather than through on_model because send() needs it. The play
    // head is read when the command runs, and its tick becomes the anchor.
    v.push_back(entry("project.setPhaseAnchor", "Make bar 1 start at the play head",
                      [](const Ctx& x, const Val&) {
                          if (!x.model) return;
                          cmd::Catalog c{"project.setPhaseAnchor", {}};
                          c.params["anchorTicks"] = playhead_now(*x.model);
                          send(x, std::move(c));
                      }));

    v.push_back(
        entry("transport.play", "Play, or pause where you are", on_model([](auto& m, const Val&) {
                  // One command covers both directions. Without a snapshot the play state is
                  // unknown, so it takes the play branch.
                  if (m.snapshot() && m.snapshot()->transport.isPlaying)
                      m.pause(0);
                  else
                      m.play();
              })));
    with_keys(v.back(), "Space");
    v.push_back(entry("transport.stop", "Stop and go back to the beginning",
                      on_model([](auto& m, const Val&) { m.stop(); })));

    auto seek = entry("transport.seek", "Jump the play head to a bar",
                      on_model([](auto& m, const Val& val) {
                          // Bars are typed from 1 but indexed from 0: 5 gives index 4, and 2.5
                          // rounds to 3 and gives index 2. Everything below 2 lands on index 0, so
                          // zero or a negative number cannot produce a negative index.
                          const int64_t n = whole(val.asNumber());
                          const int64_t index = n < 2 ? 0 : n - 1;
                          m.seek(studio::tick_for_bar_index(m.barGrid(), index));
                      }));
    seek.argument = Arg::number("Bar", U::plain, 1, 10000);
    seek.initialNumber = [](const Ctx& x) {
        if (!x.model) return 1.0;
        return static_cast<double>(studio::bar_number(x.model->barGrid(), playhead_now(*x.model)));
    };
    v.push_back(std::move(seek));

    auto loop = entry("transport.loop.set", "Play the selected bars over and over",
                      on_model([](auto& m, const Val&) {
                          // The region is tested again here, since the selection may have been
                          // cleared after the block was asked. Without one the loop is left as it
                          // was.
                          if (const auto& r = m.selection().region)
                              m.setLoop(r->startTicks, r->endTicks);
                      }));
    loop.block = [](const Ctx& x) -> Reason {
        if (!x.model || !x.model->selection().region)
            return QStringLiteral(
                "Drag across the bar numbers at the top to choose the bars first.");
        return std::nullopt;
    };
    v.push_back(std::move(loop));

    auto unloop = entry("transport.loop.clear", "Stop looping and play straight through",
                        on_model([](auto& m, const Val&) { m.clearLoop(); }));
    unloop.block = [](const Ctx& x) -> Reason {
        // Looks at the loop in effect, not at the selection, so a loop can be cleared after its
        // bars are no longer selected.
        if (!x.model || !x.model->effectiveLoopRegion())
            return QStringLiteral("Nothing is looping right now.");
        return std::nullopt;
    };
    v.push_back(std::move(unloop));

    v.push_back(entry("transport.metronome", "Turn the click on or off",
                      on_model([](auto& m, const Val&) { m.toggleMetronome(); })));
    return v;
}

std::vector<StudioPaletteCommand> tracks_and_recording() {
    std::vector<StudioPaletteCommand> v;
    auto add = entry(
        "track.add", "Add an empty track", on_model([](auto& m, const Val& val) {
            // The new id is "trk_" plus the first 12 characters of a fresh UUID with its hyphens
            // removed: one starting 123e4567-e89b gives "trk_123e4567e89b". The hyphens must go
            // before the cut, or one would end up in the id.
            std::string hex = m.mintUuid().text();
            std::erase(hex, '-');
            // The track count doubles as the index after the last track: with three tracks at 0 to
            // 2, the new one goes to 3. Without a snapshot it is 0.
            const int index = m.snapshot() ? static_cast<int>(m.snapshot()->tracks.size()) : 0;
            m.send(cmd::TrackAdd{"trk_" + hex.substr(0, 12), val.asText().toStdString(), index});
        }));
    add.argument = Arg::text("Track name", "Track");
    v.push_back(std::move(add));

    auto remove = entry("track.remove", "Delete the track and everything on it",
                        on_track([](auto& m, const auto& t, const Val&) { m.deleteTrack(t.id); }));
    // Marks a command that deletes or discards something; every such command in this table sets
    // it.
    remove.destructive = true;
    remove.block = needs_track;
    v.push_back(std::move(remove));

    // Mute, solo and arm are toggles: each reads the flag from the track found at run time and
    // sends its opposite, so running one twice returns to the start.
    auto mute =
        entry("track.mute", "Silence this track, or bring it back",
              on_track([](auto& m, const auto& t, const Val&) { m.setTrackMute(t.id, !t.muted); }));
    mute.block = needs_track;
    v.push_back(std::move(mute));
    auto solo = entry(
        "track.solo", "Hear only this track, or stop",
        on_track([](auto& m, const auto& t, const Val&) { m.setTrackSolo(t.id, !t.soloed); }));
    solo.block = needs_track;
    v.push_back(std::move(solo));
    auto arm =
        entry("track.arm", "Make this the track recording captures onto",
              on_track([](auto& m, const auto& t, const Val&) { m.setTrackArm(t.id, !t.armed); }));
    arm.block = needs_track;
    v.push_back(std::move(arm));

    // People count inputs from 1, the engine from 0.
    auto input =
        entry("track.setInputChannel", "Choose which microphone socket this track records from",
              on_track([](auto& m, const auto& t, const Val& val) {
                  // Input 1 becomes channel 0. The lower bound keeps an entry that rounds to 0 or
                  // less from giving a negative channel.
                  const int64_t ch = std::max<int64_t>(whole(val.asNumber()) - 1, 0);
                  m.setInputChannel(t.id, static_cast<int>(ch));
              }));
    input.block = needs_track;
    input.argument = Arg::number("Input number", U::plain, 1, 64);
    input.initialNumber = [](const Ctx& x) {
        const auto t = x.targetTrack();
        // Adds back the 1 that the action subtracts, so channel 3 is offered as 4 and submitting
        // it unchanged keeps the channel.
        return t ? t->inputChannel + 1.0 : 1.0;
    };
    v.push_back(std::move(input));

    auto device =
        entry("device.add", "Put a playable sound on this track",
              on_track([](auto& m, const auto& t, const Val&) { m.addInstrument(t.id); }));
    // The palette adds an instrument only to a track whose device list is empty; device.remove has
    // the opposite condition.
    device.block = [](const Ctx& x) -> Reason {
        const auto t = x.targetTrack();
        if (!t) return QString(R::needsTrack);
        if (!t->devices.empty())
            return QStringLiteral("This track already has an instrument on it.");
        return std::nullopt;
    };
    v.push_back(std::move(device));

    auto undevice = entry("device.remove", "Take the instrument off this track",
                          on_track([](auto& m, const auto& t, const Val&) {
                              // Takes off the first device. The test is repeated because front()
                              // on an empty vector is undefined, and the instrument may have gone
                              // since the block was asked.
                              if (!t.devices.empty())
                                  m.removeInstrument(t.id, t.devices.front().id);
                          }));
    undevice.destructive = true;
    undevice.block = [](const Ctx& x) -> Reason {
        const auto t = x.targetTrack();
        if (!t) return QString(R::needsTrack);
        if (t->devices.empty()) return QStringLiteral("This track has no instrument on it.");
        return std::nullopt;
    };
    v.push_back(std::move(undevice));

    auto record = entry("record.start", "Start recording",
                        on_model([](auto& m, const Val&) { m.toggleRecord(); }));
    with_keys(record, "Cmd R");
    // The action is a toggle, so refusing while a recording runs is what makes this a pure start
    // command. That check comes before the one for an armed track, which matters only when nothing
    // is being recorded.
    record.block = [](const Ctx& x) -> Reason {
        if (recording(x)) return QStringLiteral("Already recording.");
        if (!x.model || !x.model->firstArmedTrack())
            return QStringLiteral("Arm a track first — the round red button on its header.");
        return std::nullopt;
    };
    v.push_back(std::move(record));

    auto rotate = entry("record.rotate", "Keep what you just played and start a fresh take",
                        [](const Ctx& x, const Val&) { send(x, cmd::RecordRotate{}); });
    rotate.block = needs_recording;
    v.push_back(std::move(rotate));
    auto stop = entry("record.stop", "Stop recording and keep the take",
                      on_model([](auto& m, const Val&) { m.stopRecording(); }));
    stop.block = needs_recording;
    v.push_back(std::move(stop));
    auto cancel = entry("record.cancel", "Stop recording and throw the take away",
                        on_model([](auto& m, const Val&) { m.cancelRecording(); }));
    // Shares its block with record.stop, but this one throws the take away, hence the destructive
    // mark.
    cancel.block = needs_recording;
    cancel.destructive = true;
    v.push_back(std::move(cancel));
    auto listen = entry("record.inputListen", "Listen to the microphone without recording",
                        on_model([](auto& m, const Val&) { m.toggleInputListen(); }));
    // Listening needs neither an armed track nor a target track; a running recording is the only
    // thing that blocks it.
    listen.block = [](const Ctx& x) -> Reason {
        if (recording(x)) return QStringLiteral("Stop recording first.");
        return std::nullopt;
    };
    v.push_back(std::move(listen));

    // Builds an action for catalog commands without parameters. The lambda keeps the bare pointer,
    // and the static table keeps the lambda, so name must be a string literal or something else
    // that lives as long.
    const auto catalog = [](const char* name) {
        return [name](const Ctx& x, const Val&) { send(x, cmd::Catalog{name, {}}); };
    };
    v.push_back(entry("midi.learn.start", "Learn a knob: move one on your controller to bind it",
                      catalog("midi.learn.start")));
    v.push_back(
        entry("midi.learn.stop", "Stop learning controller knobs", catalog("midi.learn.stop")));
    v.push_back(entry("midi.reload", "Look for MIDI keyboards that were plugged in since launch",
                      catalog("midi.reload")));
    return v;
}

std::vector<StudioPaletteCommand> clips_and_mixing() {
    std::vector<StudioPaletteCommand> v;
    auto split = entry("clip.split", "Cut the clip in two at the play head",
                       on_model([](auto& m, const Val&) { m.splitAtPlayhead(); }));
    with_keys(split, "Cmd E");
    split.block = [](const Ctx& x) -> Reason {
        // Tested here as well because the lines below dereference the model and its snapshot, so
        // this block does not depend on another check having run first.
        if (!x.model || !x.model->snapshot()) return QString(kNoSnapshotSplit);
        auto& m = *x.model;
        // Asks for the clips a cut at this position would hit, given the selection; an empty
        // answer means the play head is over nothing to cut. The position may have moved on by the
        // time the action runs.
        if (studio::StudioSelectionOps::splitTargets(playhead_now(m), m.selection(),
                                                     m.snapshot()->tracks)
                .empty())
            return QStringLiteral(
                "Put the play head inside a clip first — the cut happens where the line is.");
        return std::nullopt;
    };
    v.push_back(std::move(split));

    auto dup = entry("clip.duplicate", "Make a copy of the clip right after it",
                     on_model([](auto& m, const Val&) { m.duplicateSelection(); }));
    with_keys(dup, "Cmd D");
    // Though the action works on the whole selection, a target clip is what counts as having
    // something to copy. clip.remove uses the same condition.
    dup.block = needs_clip;
    v.push_back(std::move(dup));

    auto del = entry("clip.remove", "Delete the selected clip",
                     on_model([](auto& m, const Val&) { (void)m.deleteSelection(); }));
    with_keys(del, "Delete");
    del.block = needs_clip;
    del.destructive = true;
    v.push_back(std::move(del));

    auto move = entry("clip.move", "Move the selected clip to the play head",
                      on_clip([](const Ctx& x, const auto& c, const Val&) {
                          // Clip and track are resolved separately, and the command carries both
                          // ids, so a missing track cancels the move.
                          const auto t = x.targetTrack();
                          if (!t) return;
                          send(x, cmd::ClipMove{c.id, t->id, playhead_now(*x.model)});
                      }));
    move.block = [](const Ctx& x) -> Reason {
        const auto c = x.targetClip();
        if (!c) return QString(R::needsClip);
        // Refuses a move that would leave the start where it is.
        if (c->startTicks == playhead_now(*x.model))
            return QStringLiteral("The clip already starts at the play head.");
        return std::nullopt;
    };
    v.push_back(std::move(move));

    auto trim = entry("clip.trim", "Shorten the clip so it ends at the play head",
                      on_clip([](const Ctx& x, const auto& c, const Val&) {
                          const int64_t ph = playhead_now(*x.model);
                          // The start stays and only the length changes: a clip starting at 1920
                          // with the play head at 4800 gets a length of 2880. The length is
                          // positive only when the play head lies past the start, which the block
                          // checks.
                          send(x, cmd::ClipTrim{c.id, c.startTicks, ph - c.startTicks});
                      }));
    trim.block = [](const Ctx& x) -> Reason {
        const auto c = x.targetClip();
        if (!c) return QString(R::needsClip);
        const int64_t ph = playhead_now(*x.model);
        // Both comparisons are strict. At the start the clip would get length 0, and at the end
        // nothing would change. For a start of 1920 and a length of 3840, positions 1921 to 5759
        // pass.
        if (!(c->startTicks < ph && ph < c->startTicks + c->lengthTicks))
            return QStringLiteral(
                "Put the play head inside the clip first — that is where the new end goes.");
        return std::nullopt;
    };
    v.push_back(std::move(trim));

    auto fade = entry("clip.fade.set", "Fade the clip in from silence",
                      on_clip([](const Ctx& x, const auto& c, const Val& val) {
                          // Beats become ticks at 960 to the beat, with any fraction of a tick
                          // dropped: 1.5 beats gives 1440. The command carries both fades, so the
                          // present fade-out is sent along to keep it.
                          const auto in = static_cast<int64_t>(std::trunc(val.asNumber() * 960));
                          send(x, cmd::ClipFadeSet{c.id, in, c.fadeOutTicks});
                      }));
    fade.block = needs_clip;
    fade.argument = Arg::number("Fade length in beats", U::plain, 0, 32);
    fade.initialNumber = [](const Ctx& x) {
        const auto c = x.targetClip();
        // The reverse of the action's conversion, so a fade-in of 1440 ticks is offered as 1.5
        // beats.
        return c ? static_cast<double>(c->fadeInTicks) / 960.0 : 0.0;
    };
    v.push_back(std::move(fade));

    auto gain = entry("mix.gain", "Set this track's volume",
                      on_track([](auto& m, const auto& t, const Val& val) {
                          m.setTrackGain(t.id, val.asNumber());
                      }));
    gain.block = needs_track;
    gain.argument = Arg::number("Volume", U::decibels, -60, 12);
    // Starts from the track's present volume, or from 0 dB when there is no target track.
    gain.initialNumber = [](const Ctx& x) {
        const auto t = x.targetTrack();
        return t ? t->volumeDB : 0.0;
    };
    v.push_back(std::move(gain));

    auto pan = entry("mix.pan", "Move this track left or right in the stereo picture",
                     on_track([](auto& m, const auto& t, const Val& val) {
                         m.setTrackPan(t.id, val.asNumber());
                     }));
    pan.block = needs_track;
    // The ends are -1 and 1 with 0 in the middle, which is also the fallback below.
    pan.argument = Arg::number("Position", U::pan, -1, 1);
    pan.initialNumber = [](const Ctx& x) {
        const auto t = x.targetTrack();
        return t ? t->pan : 0.0;
    };
    v.push_back(std::move(pan));

    auto sendA = entry("mix.send", "Send a copy of this track to effect bus A",
                       on_track([](auto& m, const auto& t, const Val& val) {
                           m.setTrackSend(t.id, StudioSendBus::a, val.asNumber());
                       }));
    sendA.block = needs_track;
    // The value itself is a fraction, so a quarter is passed on as 0.25, not 25. The quantize
    // strength follows the same convention.
    sendA.argument = Arg::number("How much", U::percent, 0, 1);
    sendA.initialNumber = [](const Ctx& x) {
        const auto t = x.targetTrack();
        return t ? t->sendA : 0.0;
    };
    v.push_back(std::move(sendA));

    // Has no block, because the master does not depend on a target track; the general check for a
    // loaded project is enough.
    auto master = entry("mix.master.gain", "Set the volume of the whole song",
                        on_model([](auto& m, const Val& val) { m.setMasterGain(val.asNumber()); }));
    master.argument = Arg::number("Volume", U::decibels, -60, 12);
    master.initialNumber = [](const Ctx& x) {
        return x.model && x.model->snapshot() ? x.model->snapshot()->master.volumeDB : 0.0;
    };
    v.push_back(std::move(master));

    v.push_back(entry("mix.limiter.set", "Turn the safety catch on the final volume on or off",
                      on_model([](auto& m, const Val&) {
                          // Flips the switch and passes the present ceiling and release back, so
                          // toggling does not lose them. Without a snapshot there is nothing to
                          // flip, and the limiter is turned on with a ceiling of -1 dBTP and a
                          // release of 50 ms.
                          if (const auto& s = m.snapshot())
                              m.setLimiter(!s->master.limiterEnabled, s->master.limiterCeilingDBTP,
                                           s->master.limiterReleaseMs);
                          else
                              m.setLimiter(true, -1.0, 50.0);
                      })));

    auto lane = entry("autolane.show", "Show or hide this track's volume curve",
                      on_track([](auto& m, const auto& t, const Val&) {
                          // Visibility is asked at run time and then inverted. This touches only
                          // whether the curve is shown; autolane.clear is the command that
                          // discards its points.
                          const bool shown = m.isAutoLaneShown(t, StudioAutoTarget::volume);
                          m.setAutoLaneVisible(t.id, StudioAutoTarget::volume, !shown);
                      }));
    lane.block = needs_track;
    v.push_back(std::move(lane));

    // The new point pins the volume the track has now.
    auto pin = entry("autopoint.add", "Pin this track's volume where the play head is",
                     on_track([](auto& m, const auto& t, const Val&) {
                         // A play head before the beginning is pulled up to tick 0, so the point
                         // does not get a negative position.
                         const int64_t at = std::max<int64_t>(playhead_now(m), 0);
                         m.send(cmd::AutopointAdd{t.id, StudioAutoTarget::volume,
                                                  m.mintTimelineID("ap"), at, t.volumeDB});
                     }));
    pin.block = needs_track;
    v.push_back(std::move(pin));

    auto clear = entry("autolane.clear", "Throw away this track's whole volume curve",
                       on_track([](auto& m, const auto& t, const Val&) {
                           m.clearAutoLane(t.id, StudioAutoTarget::volume);
                       }));
    clear.block = needs_track;
    clear.destructive = true;
    v.push_back(std::move(clear));
    return v;
}

std::vector<StudioPaletteCommand> notes_and_effects() {
    std::vector<StudioPaletteCommand> v;
    auto quantize = entry("note.quantize", "Pull the selected notes onto the beat",
                          on_roll([](auto& roll, const Val& val) {
                              // The fraction becomes a whole percentage before it is stored: 0.8
                              // gives 80 and 0.625 gives 63. The clamp keeps values outside 0 to 1
                              // within 0 to 100.
                              const int64_t pct =
                                  std::clamp<int64_t>(whole(val.asNumber() * 100), 0, 100);
                              // Must come before quantizeSelection(), which takes no strength of
                              // its own. The setting stays on the piano roll, which is why
                              // initialNumber can offer it next time.
                              roll.setQuantizeStrengthPercent(static_cast<int>(pct));
                              roll.quantizeSelection();
                          }));
    with_keys(quantize, "Cmd U");
    quantize.block = [](const Ctx& x) -> Reason {
        // Note checks go first because grid_has_step() is also false without a piano roll, and the
        // message about the grid would then name the wrong cause.
        if (auto r = needs_notes(x)) return r;
        if (!grid_has_step(x))
            return QStringLiteral(
                "The piano roll's grid is set to Off, so there are no lines to pull the notes to.");
        return std::nullopt;
    };
    quantize.argument = Arg::number("How far, as a percentage", U::percent, 0, 1);
    // The strength last used is offered again.
    quantize.initialNumber = [](const Ctx& x) {
        return x.pianoRoll ? x.pianoRoll->quantizeStrengthPercent() / 100.0 : 0.8;
    };
    v.push_back(std::move(quantize));

    auto remove = entry("note.remove", "Delete the selected notes",
                        on_roll([](auto& roll, const Val&) { roll.deleteSelection(); }));
    remove.block = needs_notes;
    remove.destructive = true;
    v.push_back(std::move(remove));

    auto dup = entry("note.duplicate", "Copy the selected notes one grid step later",
                     on_roll([](auto& roll, const Val&) { roll.duplicateSelection(); }));
    dup.block = needs_notes;
    v.push_back(std::move(dup));

    auto move = entry(
        "note.move", "Nudge the selected notes earlier or later",
        on_roll([](auto& roll, const Val& val) { roll.nudgeSelection(whole(val.asNumber()), 0); }));
    move.block = needs_notes;
    move.argument = Arg::number("Grid steps (negative is earlier)", U::plain, -64, 64);
    move.initialNumber = [](const Ctx&) { return 1.0; };
    v.push_back(std::move(move));

    auto resize = entry(
        "note.resize", "Make the selected notes longer or shorter",
        on_roll([](auto& roll, const Val& val) { roll.resizeSelection(whole(val.asNumber())); }));
    with_keys(resize, "Shift ← / Shift →");
    // Same order as in note.quantize: first that there are selected notes, then that the grid has
    // a step to resize them by.
    resize.block = [](const Ctx& x) -> Reason {
        if (auto r = needs_notes(x)) return r;
        if (!grid_has_step(x))
            return QStringLiteral(
                "The piano roll's grid is set to Off, so there is no step to make a note longer "
                "by.");
        return std::nullopt;
    };
    resize.argument = Arg::number("Grid steps (negative is shorter)", U::plain, -64, 64);
    resize.initialNumber = [](const Ctx&) { return 1.0; };
    v.push_back(std::move(resize));

    auto velocity = entry(
        "note.velocity.set", "Make the selected notes harder or softer",
        on_roll([](auto& roll, const Val& val) { roll.nudgeVelocity(whole(val.asNumber())); }));
    velocity.block = needs_notes;
    // The number is a change, not a new level, so 10 raises the selected notes by 10 and keeps
    // their differences where no limit is hit. A span of 127 either way covers the whole MIDI
    // velocity range.
    velocity.argument = Arg::number("Change (negative is softer)", U::plain, -127, 127);
    velocity.initialNumber = [](const Ctx&) { return 10.0; };
    v.push_back(std::move(velocity));

    auto bus =
        entry("route.node.add", "Make a new effect bus", on_routing([](auto& r, const Val& val) {
                  // The controller names a blank bus and keeps to its limit.
                  (void)r.addBus(StudioRouteNodeKind::bus, val.asText().toStdString());
              }));
    bus.block = needs_effects_panel;
    bus.argument = Arg::text("Bus name", "Reverb bus");
    v.push_back(std::move(bus));

    auto unbus = entry("route.node.remove", "Delete the bus the effects panel is showing",
                       [](const Ctx& x, const Val&) {
                           const auto id = focused_bus(x);
                           // The focus can still name a bus that has left the routing state, so
                           // the node is looked up before the removal is sent. x.routing needs no
                           // test of its own, because focused_bus() gives an id only when it is
                           // set.
                           if (!id || !x.routing->state().node(*id)) return;
                           x.routing->dispatch(engine_client::route_cmd::NodeRemove{*id});
                       });
    unbus.destructive = true;
    unbus.block = [](const Ctx& x) -> Reason {
        // focused_bus() gives nothing both when there is no panel and when something other than a
        // bus is open. Asking about the panel first keeps the two reasons apart.
        if (auto r = needs_effects_panel(x)) return r;
        if (!focused_bus(x))
            return QStringLiteral(
                "Open a bus in the Effects panel first — the master and the tracks cannot be "
                "deleted.");
        return std::nullopt;
    };
    v.push_back(std::move(unbus));

    auto busGain = entry("route.node.set", "Set the volume of the bus the effects panel is showing",
                         [](const Ctx& x, const Val& val) {
                             if (const auto id = focused_bus(x))
                                 x.routing->setNodeGain(*id, val.asNumber());
                         });
    busGain.block = [](const Ctx& x) -> Reason {
        if (auto r = needs_effects_panel(x)) return r;
        if (!focused_bus(x)) return QStringLiteral("Open a bus in the Effects panel first.");
        return std::nullopt;
    };
    busGain.argument = Arg::number("Volume", U::decibels, -60, 12);
    busGain.initialNumber = [](const Ctx& x) {
        const auto id = focused_bus(x);
        if (!id) return 0.0;
        // The lookup gives null for a bus that is focused but absent from the state. The offer is
        // then 0 dB, the same as with no bus open.
        const auto* node = x.routing->state().node(*id);
        return node ? node->gainDB : 0.0;
    };
    v.push_back(std::move(busGain));

    auto fx = entry("fx.add", "Add an effect to whatever the Effects panel is showing",
                    on_routing([](auto& r, const Val& val) {
                        // A name that is no effect adds nothing, quietly.
                        if (auto kind = StudioPaletteParse::fxKind(val.asText()))
                            (void)r.addFx(r.focus(), *kind);
                    }));
    // Needs only the panel: the effect goes to whatever has the focus, which need not be a bus,
    // and no other effect has to be selected.
    fx.block = needs_effects_panel;
    fx.argument = Arg::text("Effect", "reverb");
    v.push_back(std::move(fx));

    auto unfx =
        entry("fx.remove", "Take the selected effect off", on_routing([](auto& r, const Val&) {
                  // Removes by id from the focused chain, so it does not depend on the effect's
                  // position. With nothing selected it does nothing.
                  if (const auto& id = r.selectedFxID()) r.removeFx(r.focus(), *id);
              }));
    unfx.block = needs_selected_effect;
    unfx.destructive = true;
    v.push_back(std::move(unfx));

    // People count chain positions from 1; the controller clamps to the chain.
    auto fxMove = entry("fx.move", "Move the selected effect earlier or later in the chain",
                        on_routing([](auto& r, const Val& val) {
                            const auto& id = r.selectedFxID();
                            if (!id) return;
                            // Position 3 becomes index 2, and an entry that rounds to 0 or less
                            // becomes the first place.
                            const int64_t index = std::max<int64_t>(whole(val.asNumber()) - 1, 0);
                            r.moveFx(r.focus(), *id, static_cast<int>(index));
                        }));
    fxMove.block = needs_selected_effect;
    fxMove.argument = Arg::number("Position in the chain", U::plain, 1, 32);
    fxMove.initialNumber = [](const Ctx& x) {
        const auto i = selected_fx_index(x);
        // Offers the present place, counted from 1, so the first effect shows 1. An effect not
        // found in the focused chain also shows 1.
        return i ? static_cast<double>(*i + 1) : 1.0;
    };
    v.push_back(std::move(fxMove));

    auto unkey = entry(
        "fx.sidechain.clear", "Stop this effect listening to another track",
        [](const Ctx& x, const Val&) {
            // The selected id alone does not tell whether a sidechain is set, so the effect is
            // found in the chain first. The command is sent only when there is one to clear.
            const auto i = selected_fx_index(x);
            if (!i) return;
            const auto& f = x.routing->state().chain(x.routing->focus())[*i];
            if (!f.sidechain) return;
            x.routing->dispatch(engine_client::route_cmd::SidechainClear{x.routing->focus(), f.id});
        });
    unkey.block = [](const Ctx& x) -> Reason {
        // Passing this check means x.routing is set, which the dereference below depends on. The
        // index is then tested before it is used on the chain.
        if (auto r = needs_selected_effect(x)) return r;
        const auto i = selected_fx_index(x);
        if (!i || !x.routing->state().chain(x.routing->focus())[*i].sidechain)
            return QStringLiteral("This effect is not listening to anything.");
        return std::nullopt;
    };
    v.push_back(std::move(unkey));
    return v;
}

// Joins the four groups into one table in the order listed. The palette itself follows the
// engine's catalog order, so moving a command between groups does not move its line there.
std::vector<StudioPaletteCommand> build() {
    std::vector<StudioPaletteCommand> all;
    for (auto part :
         {project_and_transport, tracks_and_recording, clips_and_mixing, notes_and_effects})
        for (auto& c : part())
            all.push_back(std::move(c));
    return all;
}

}  // namespace

const std::vector<StudioPaletteCommand>& StudioPaletteCommands::all() {
    // Built on first use and unchanged afterwards. Palette entries and find() hand out pointers
    // into this vector, so adding or removing elements later would leave them dangling.
    static const std::vector<StudioPaletteCommand> table = build();
    return table;
}

// A linear search for the exact name, case included. The pointer belongs to the table and must not
// be deleted; an unknown name gives null, which callers have to test.
const StudioPaletteCommand* StudioPaletteCommands::find(QStringView name) {
    for (const auto& c : all())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace velkor::studio
