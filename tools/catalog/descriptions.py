"""What each command does and the rules it keeps, as people and agents read it
in the tool list; and why each command that cannot be undone is so."""

DESCRIPTIONS = {
    # --- project, sections, markers --------------------------------------------
    "project.new":
        'Creates a new project package on disk, named after the given name with the extension ".vstudio", '
        'with an empty timeline. The parameter is a name, not a path. The first tempo, time signature and key '
        'are set by following project.setTempo, project.setTimeSig and project.setKey commands, so that they '
        'are journaled like every other edit. Not journaled and not undoable.',
    "project.open":
        'Opens an existing ".vstudio" package at the given path and never creates one: reads the checkpoint '
        'project.json, replays the journal entries newer than the checkpoint and builds the in-memory model. '
        'Not journaled and not undoable.',
    "project.save":
        'Writes project.json as a checkpoint of the current journal tip and marks the earlier journal segments '
        'as eligible for truncation once the write is durable. Not journaled and not undoable.',
    "project.setTempo":
        'Sets the one tempo of the whole project in beats per minute (above 0, at most 999); there is no tempo '
        'map and no tempo automation. The number keeps the shape it was sent in (120 and 120.0 differ). '
        'Undo restores the prior tempo.',
    "project.setTimeSig":
        'Sets the one time signature of the whole project, the bar length that the grid, ruler and metronome '
        'count in (4/4, 6/8): numerator 1 to 32 beats per bar, denominator 1, 2, 4, 8, 16 or 32. There is no '
        'signature map. Undo restores the prior signature.',
    "project.setKey":
        'Sets the key and scale as information only, written as root and mode such as "C major" or "A minor"; '
        'it is never enforced against note content. Undo restores the prior key.',
    "section.set":
        'Creates or updates a named arrangement section: a new sectionId creates it, an existing one updates '
        'its name, start and optional colour ("#RRGGBB"). The declared inverse, section.remove, is the inverse '
        'of a creation; when the section id already exists, the inverse produced is a section.set carrying the '
        'prior name, start and colour.',
    "section.remove":
        'Deletes a section; only the label goes, no audio, clip or track is touched. An unknown section id is '
        'an error, not a no-op. Undo re-creates the section with section.set.',
    "marker.set":
        'Creates or updates a timeline marker at an absolute position with a label and an optional colour '
        '("#RRGGBB"), with the same rule as section.set: the inverse is marker.remove for a creation, and a '
        'marker.set with the prior position, label and colour for an update.',
    "marker.remove":
        'Removes a marker; the counterpart that makes marker.set undoable. An unknown marker id is an error. '
        'Undo re-creates the marker with marker.set.',
    "project.setPhaseAnchor":
        'Sets the project\'s phase anchor of the bar grid: the ticks by which the grid is shifted so that the '
        'first downbeat lands on a bar line (0 is no shift). Warp markers and the lead-in alignment of stems '
        'read it, and quantize grid lines are measured from it. Undo restores the prior anchor.',

    # --- transport and recording -------------------------------------------------
    "transport.play":
        'Starts playback from the current position. Transport commands travel the command path but are never '
        'journaled and cannot be undone.',
    "transport.stop":
        'Stops playback and leaves the playhead exactly where it stopped; moving it is transport.seek. '
        'Not journaled, not undoable.',
    "transport.seek":
        'Moves the playhead to an absolute tick position without starting or stopping playback; a position '
        'past the end of the material is allowed. Not journaled, not undoable.',
    "transport.loop.set":
        'Sets the loop region; its start must lie strictly before its end, so a zero-length loop cannot be '
        'set. Not journaled, not undoable.',
    "transport.loop.clear":
        'Turns looping off; playback runs straight through. Not journaled, not undoable.',
    "transport.metronome":
        'Switches the metronome click on or off; absolute, not a toggle, so sending it twice is harmless. '
        'A plain click, without accent patterns or a choice of sound. Not journaled, not undoable.',
    "record.start":
        'Begins capture from an audio input onto the armed track; deviceId names the input device, unset '
        'opens the system default input. The host reports the capture origin and the rolling state from the '
        'transport clock at the moment the input is ready. While rolling, an omitted start records at the live '
        'playhead, and a given start is ignored unless a punch-out position defines a punch region; when '
        'stopped, a given start is where the take lands after snapping to the anchored bar grid. With '
        'punchOutTicks the landed clip is exactly punchOutTicks minus startTicks long, the capture truncated or '
        'padded with silence to fit; without it capture runs until record.stop. It opens an input-only stream, '
        'never an output stream, and monitoring stays silent. The command itself is not journaled: the take '
        'and clip that record.stop lands are the journaled, undoable unit.',
    "record.rotate":
        'Completes the current loop-record pass without stopping or reopening the input: the capture buffer is '
        'swapped, capture continues into the next pass at once, and the finished pass is prepared in the '
        'background before its recording transaction is committed. Nothing happens when nothing is recording. '
        'Not journaled itself.',
    "record.stop":
        'Stops capture and lands the recording as a candidate take and a placed clip of human origin, in one '
        'transaction: txn.begin, gen.landed with source command "record.commit", clip.place, txn.commit; that '
        'transaction is the journaled, undoable unit, while the command itself is not journaled. Nothing '
        'happens when nothing is recording.',
    "record.cancel":
        'Discards the capture without landing a take or clip. Nothing happens when nothing is recording. '
        'Not journaled, not undoable.',
    "record.inputListen":
        'Opens an input for gain staging and per-channel metering without recording (enabled false closes it); '
        'nothing lands. Arming never opens the microphone, only this command or record.start does. The '
        'snapshot reports whether an input is open. Monitoring (hearing oneself through the speakers) has its '
        'own two-step gate and is not enabled here. Not journaled, not undoable.',

    # --- tracks and instruments --------------------------------------------------
    "track.add":
        'Creates an empty track for clips, an instrument or effects. The caller mints the permanent trackId '
        '(an id in use is refused); the name is for display only and need not be unique. An optional index '
        'places the track in the list (it may equal the track count; larger is refused), else it is appended. '
        'Undo removes the track.',
    "track.remove":
        'Deletes a track together with its devices, effects, sends, automation lanes and the routing edges and '
        'sidechain links that name it. A track that still holds clips is refused (its clips go first, with '
        'clip.remove). Undo restores all of it (a multi-command inverse); the audio assets stay.',
    "track.rename":
        'Changes the display name on the track header; the id is untouched, so every clip, lane and binding '
        'that names the track keeps working.',
    "track.reorder":
        'Moves a track to another slot of the list (newIndex must be below the track count); display order '
        'only, routing and mix are unaffected. Undo moves it back.',
    "track.setColor":
        'Sets the track\'s colour ("#RRGGBB", no alpha) in timeline and mixer; display only.',
    "track.setHeight":
        'Sets how tall the track\'s lane is drawn, 24 to 400 points; display only.',
    "track.mute":
        'Silences a whole track or brings it back; absolute, not a toggle, journaled and undoable, honoured by '
        'playback and by the master bounce.',
    "track.solo":
        'Plays one track or a set of tracks alone by silencing every track not soloed; absolute, not a toggle. '
        'Honoured by playback and the master bounce, and ignored by stem export, which always writes every '
        'track.',
    "track.arm":
        'Arms or disarms a track for recording; the armed track is the capture target of record.start. Arming '
        'does not open the microphone.',
    "track.setInputChannel":
        'Chooses the zero-based hardware input channel an audio track records from; with a multi-input '
        'interface each armed track can take its own channel and one recording lands each channel on its own '
        'track.',
    "device.add":
        'Adds an instrument to a track: kind "synth" (subtractive synth), "sampler" (pitched, zone-mapped) or '
        '"drum" (a kit with one pad per key), under a caller-minted deviceId (a duplicate is refused). Its '
        'parameters are automatable at once through the parameter reference '
        'track.device.{deviceId}.{paramKey}, with no change to the catalogue. Undo removes the device.',
    "device.remove":
        'Removes an instrument with its zones and stored parameters; undo restores all of it (a multi-command '
        'inverse). Refused when the device or one of its zones carries stored fields that no command of this '
        'build can restore.',
    "device.zone.add":
        'Binds an audio source (sourceId, the content-addressed asset id that a clip\'s assetHash also names) to '
        'a sampler zone or a drum pad, covering the keys loPitch to hiPitch (one key on a drum device) with '
        'rootPitch as the note the recording sounds at, and optional gainDb and pan (pan is honoured by a drum '
        'pad only). This is what makes the sampler and drum instrument kinds usable, since instrument '
        'parameters are numbers only and cannot name an asset. A command of its own rather than an optional '
        'source on device.add. Undo removes the zone.',
    "device.zone.remove":
        'Removes one source binding; the inverse carries every field of the zone, gain and pan included, so '
        'remove followed by add is exact. Refused when the zone carries fields that this build cannot restore. '
        'There is no zone edit command: an edit is a removal and an addition.',
    "device.param.set":
        'Sets one instrument parameter (oscillator waveform, filter cutoff, envelope stages), keeping the value '
        'in the numeric shape it was sent in; which keys a kind honours is not checked. Parameters are sparse: '
        'an absent key means the default and no default is ever written, so the inverse of setting an absent '
        'key is device.param.clear and the inverse of changing a stored key is device.param.set with the prior '
        'value, hence the shape multi. A command of its own rather than optional parameters on device.add.',
    "device.param.clear":
        'Drops one stored instrument parameter so that the key reads as the default again; clearing a key with '
        'no stored value is a typed error. Undo sets the prior value again.',

    # --- MIDI control --------------------------------------------------------------
    "midi.device.select":
        'Pins a control map to a MIDI input port, or hands the port back to automatic matching: map is a map '
        'key, "none" for no map or "auto" for pattern auto-detection; unset leaves the current selection. For '
        'a controller matched to the wrong map. Not journaled, not undoable.',
    "midi.port.role.set":
        'Sets what a port\'s keys do: "instrument" (the default) plays the selected instrument track and is '
        'recordable, with the port\'s note-matched control bindings suppressed while its controller and '
        'pitch-bend bindings still fire; "control" drives the port\'s control bindings, every binding fires and '
        'notes never sound. Not journaled, not undoable.',
    "midi.learn.start":
        'Listens for the next control a person touches, optionally only on one port, so that the following '
        'midi.binding.set can bind it without anyone knowing its channel and controller number. Not journaled, '
        'not undoable.',
    "midi.learn.stop":
        'Stops listening; a binding made meanwhile stays. Not journaled, not undoable.',
    "midi.binding.set":
        'Binds a physical knob, pad or key to a studio action and stores it in the user\'s overlay map; usually '
        'sent right after midi.learn.start has captured the control, whose port and control are used when '
        'device and control are unset. The target is a catalogue command (whose params may carry the '
        'placeholders "$value" and "$track:N"), a built-in action, or an instruction for the built-in '
        'assistant; valueMap scales the raw reading (unset: the raw reading normalised to 0..1); enabled false '
        'keeps the binding on file without effect. Not journaled, not undoable.',
    "midi.binding.clear":
        'Drops one binding, named by its exact control coordinates (no wildcards), from a port\'s user overlay '
        'map, so the control does nothing again or falls back to the built-in map. Not journaled, not '
        'undoable.',
    "midi.map.import":
        'Copies a map file written elsewhere into the user maps folder (a copy, not a link), so that ports can '
        'be matched against it; a user map with the same file name is replaced only with overwrite true, else '
        'the import is refused. Not journaled, not undoable.',
    "midi.map.export":
        'Writes a map out unchanged to a path of the caller\'s choosing; it belongs to the confirmation tier '
        '"Manage" because it writes outside the application\'s folders. Not journaled, not undoable.',
    "midi.reload":
        'Re-reads every built-in and user map and matches the connected ports again; the command to send after '
        'editing a map file by hand. Not journaled, not undoable.',

    # --- clips and notes -------------------------------------------------------------
    "clip.place":
        'Puts an audio asset that is already in the package (brought in by import.audio, named by its hash) on '
        'a track as a clip under a caller-minted clipId; it references the asset and does not import. Clips on '
        'one track may not overlap; the length must be above 0, and sourceOffsetTicks plus the length must '
        'stay inside the asset. Undo removes the clip.',
    "clip.placeMidi":
        'Places an empty note-backed clip under a caller-minted clipId; clips on one track may not overlap. A '
        'command of its own rather than an optional parameter of clip.place. Undo removes the clip.',
    "clip.move":
        'Moves a clip to a new start, optionally onto another track; the destination span must be clear. Its '
        'inverse is the move back.',
    "clip.trim":
        'Moves one edge of a clip by a non-zero delta to crop or extend it without moving the audio inside; the '
        'change is a delta and its own inverse. The result must keep a length above 0 and not collide with a '
        'neighbour; the start edge is refused on a note-backed clip.',
    "clip.split":
        'Cuts a clip in two at a point strictly inside it (a split on an edge is refused); the left piece keeps '
        'the id, the right piece takes the given new id, and no audio is re-encoded.',
    "clip.duplicate":
        'Copies a clip to another position on the same track under a caller-minted newClipId; it takes no '
        'destination track (copy then move to reach another track), and the span must be clear. Undo removes '
        'the copy.',
    "clip.remove":
        'Removes a clip from the timeline; its asset is not deleted. Undo places it back.',
    "clip.setGain":
        'Trims one clip\'s level in dB (-60 to 12, 0 is unity) on top of the channel fader, without touching '
        'the fader.',
    "clip.mute":
        'Silences one clip while the rest of its track stays audible; absolute, independent of the track '
        'mute.',
    "clip.fade.set":
        'Shapes the head ("in") or tail ("out") of a clip with a fade curve; a length of 0 removes the fade, '
        'and a fade may not exceed the clip.',
    "clip.crossfade.set":
        'Blends the joint between two adjacent clips on one track, the earlier clip first; a length of 0 '
        'removes the crossfade.',
    "clip.warp.set":
        'Sets how a clip\'s audio is stretched against the timeline: mode "ratio" applies stretchRatio (1.0 '
        'is unwarped, 2.0 plays at half speed; required in this mode), or "conform", which this build resolves '
        'to the ratio the clip already carried rather than matching the project tempo.',
    "clip.phaseAnchor.set":
        'Tells a warped clip where its own bar grid begins, so that a performance with a lead-in locks to the '
        'bars shown rather than to tick 0.',
    "clip.rename":
        'Changes the label drawn on a clip; the id is untouched.',
    "note.add":
        'Adds a batch of notes, each with its own caller-minted noteId, to a note-backed clip as one journal '
        'entry; refused on an audio clip. Its inverse is a removal, not the same command.',
    "note.remove":
        'Removes a batch of notes; the inverse is one note.add carrying the full state of the removed notes.',
    "note.move":
        'Moves a batch in time, pitch or both by a delta (the drag in the piano roll); the inverse is the '
        'negated delta, and the voicing inside the selection is preserved by construction. No clamping: the '
        'whole command is refused if any note would leave its range, because clamping would break the '
        'self-inverse and collapse a chord onto the boundary note by note; clamping a group while keeping its '
        'voicing is the caller\'s task.',
    "note.resize":
        'Resizes a batch from one edge by a delta: "leading" moves the start and shortens by the same amount, '
        '"trailing" changes the length only. Its own inverse (same edge, negated delta); no clamping, a batch '
        'that would leave its range is refused whole.',
    "note.velocity.set":
        'Shifts the velocity of a batch by a signed integer offset; named a setter for symmetry, but the '
        'parameter is a delta, which makes it its own inverse. No clamping: a batch that would leave 0..127 is '
        'refused whole.',
    "note.duplicate":
        'Copies a batch at a time and pitch offset under caller-minted ids, newNoteIds paired by position with '
        'noteIds; the inverse removes the copies. No clamping: a copy that would leave its range refuses the '
        'whole command.',
    "note.timing.set":
        'Sets the absolute start and length of each note of a batch; the one note command that is not a delta, '
        'there so that an inverse can restore per-note positions that no single delta describes; its own '
        'inverse by carrying the prior values. Pitch and velocity are never touched.',
    "note.quantize":
        'Pulls a batch toward a grid (gridTicks, measured from the project phase anchor) with a given strength '
        'in whole percent, optionally pulling note ends too. Nothing in the engine issues it by itself (not on '
        'capture, import or load). Each note moves by its own amount, so the inverse is one note.timing.set '
        'with the exact prior start and length of every note. Refused whole if any note would land before tick '
        '0 or, when the note ends are quantized too, be squeezed below one tick.',

    # --- automation -------------------------------------------------------------------
    "autolane.show":
        'Declared as showing or hiding an automation lane; the engine stores no such state: it checks the '
        'track and the target and returns success without changing anything (lane visibility lives in the '
        'interface\'s own view state), so sending it from an agent moves nothing on screen. Not journaled, not '
        'undoable.',
    "autopoint.add":
        'Adds a point with a caller-minted id on the lane of one parameter reference of a track, at an '
        'absolute position and with a value in the parameter\'s own unit (dB for "track.volume", -1..1 for '
        '"track.pan"). Undo removes the point.',
    "autopoint.move":
        'Moves an existing point to a new time, value or both; its inverse carries the prior position and '
        'value.',
    "autopoint.remove":
        'Deletes one point; the lane and its other points stay (autolane.clear empties a lane). Undo adds the '
        'point back.',
    "autolane.clear":
        'Removes every point of a lane; undo restores the whole prior point set, taken when the command runs.',

    # --- mixer and effects ----------------------------------------------------------------
    "mix.gain":
        'Sets a track\'s channel fader gain in dB, -60 to 12 (not a clip\'s gain, which is clip.setGain).',
    "mix.pan":
        'Places a track in the stereo field from hard left (-1) to hard right (1) (not a drum pad\'s own pan, '
        'which device.zone.add carries).',
    "mix.eq":
        'Moves one of the four fixed channel-EQ bands of a track (band 0 to 3): frequency, cut or boost, '
        'optionally bandwidth q (unset leaves the stored Q alone); bands are addressed by index, never '
        'created.',
    "mix.send":
        'Feeds a track into one of the two fixed effect returns, "a" the reverb and "b" the delay, at a linear '
        'amount 0 to 1, without taking the track away from master.',
    "mix.master.gain":
        'Moves the master fader, the last gain stage before the limiter and the file; the way to trim an '
        'export that is too hot.',
    "mix.limiter.set":
        'Switches and configures the master limiter (ceiling in dBFS, release in milliseconds; an unset value '
        'leaves the stored one unchanged); mute and solo belong to the track commands.',
    "fx.add":
        'Appends an effect to the insert chain of a track, a bus or group node, or master. Effects are a '
        'registry separate from instruments, and the instrument kinds of device.add are not widened to '
        'effects: building an instrument fails on a track with more than one device, so an effect stored among '
        'a track\'s devices would break every instrument track that also carries an effect. Its parameters are '
        'automatable at once through track.fx.{fxId}.{paramKey}, bus.{nodeId}.fx.{fxId}.{paramKey} and '
        'master.fx.{fxId}.{paramKey}. Undo removes the effect.',
    "fx.remove":
        'Removes an effect; undo restores it with its chain position, every stored parameter and its sidechain '
        'link (a multi-command inverse). Stored parameters do not block the removal, since fx.param.set can '
        'restore them; only fields that no command of this build can restore do.',
    "fx.move":
        'Moves one effect to another position in its chain (chain order is processing order); its inverse '
        'carries the prior position (removal and insertion form a rotation that reverses exactly).',
    "fx.param.set":
        'Sets one effect parameter, sparse like instrument parameters: the inverse is an fx.param.set with the '
        'prior value, or an fx.param.clear when the key was absent, so an undo returns the key to absent rather '
        'than to a written default.',
    "fx.param.clear":
        'Drops one stored effect parameter so that the key reads as the default again; clearing a key with no '
        'stored value is a typed error. Undo sets the prior value again.',
    "fx.sidechain.set":
        'Keys an effect\'s detector from another node. A sidechain is an ordering constraint, not an audio '
        'edge: it creates no routing edge and carries no audio, but the source must be rendered before the '
        'effect\'s host, or the detector reads a buffer not yet written, which is exact silence. Refused when '
        'the source does not resolve, is the host itself (that is the internal detector, not a link), is '
        'master, or would close a cycle over edges and sidechain links together. The inverse is a set to the '
        'prior source or a clear.',
    "fx.sidechain.clear":
        'Returns the detector to its internal key; clearing an effect that has no link is a typed error. Undo '
        'sets the link again.',

    # --- generation and takes -------------------------------------------------------------
    "gen.song":
        'Journals a request for asynchronous generation of a new song from text (generation protocol '
        'operation "generate"; request.caption is the prompt) and returns. It calls no generation back end '
        'itself and places nothing, not even at insertAtTicks: a take lands later (gen.landed) and take.promote '
        'commits it. requestId is a caller-minted ULID. Not undoable.',
    "gen.revise":
        'Journals a request for asynchronous generation of a repaint of a region of a clip with an instruction '
        '("revise"; request.instruction, and request.variants 1 to 5 alternative takes) and returns; the region '
        'start must lie before its end, and scope names the stems the repaint touches. It calls no generation '
        'back end itself and places nothing: a take lands later and take.promote commits it. The agent tool '
        'studio_revise runs a whole request, landing and promotion. Not undoable.',
    "gen.extend":
        'Journals a request for asynchronous generation of a continuation of a clip\'s audio by a number of '
        'seconds (not ticks) ("extend") and returns. It calls no generation back end itself and places nothing: '
        'a take lands later and take.promote commits it. The agent tool studio_extend runs a whole request, '
        'landing and promotion. Not undoable.',
    "gen.layer":
        'Journals a request for asynchronous generation of a new stem that fits the existing audio as context '
        '("layer"; instruction says what the stem should be, contextClipId the clip it is fitted against) and '
        'returns. It calls no generation back end itself and places nothing: a take lands later and '
        'take.promote commits it. The agent tool studio_layer runs a whole request, landing and promotion. Not '
        'undoable.',
    "gen.retake":
        'Journals a request for asynchronous generation of a variation of a take with a fresh seed and the same '
        'prompt ("retake") and returns. It calls no generation back end itself and places nothing: a take lands '
        'later and take.promote commits it. Not undoable.',
    "gen.autocomplete":
        'Journals a request for asynchronous generation of missing instruments filled in around a partial mix '
        '("autocomplete") and returns. It calls no generation back end itself and places nothing: a take lands '
        'later and take.promote commits it. Not undoable.',
    "gen.cover":
        'Journals a request for asynchronous generation of a style-transfer cover of a reference clip ("cover"; '
        'the request carries the cover strength) and returns. It calls no generation back end itself and places '
        'nothing: a take lands later and take.promote commits it. Not undoable.',
    "gen.separate":
        'Journals a request for an asynchronous split of a clip into stems and returns; engine "demucs" is the '
        'four-stem separator (the default), "ace-extract" generative extraction, labelled generative rather than '
        'separated in the lineage. It calls no back end itself and places nothing: a take lands later and '
        'take.promote commits it. Separation works through the agent tool studio_open_in_studio. Not undoable.',
    "gen.cancel":
        'Cancels a request in flight, named by its requestId. The contract is per request; the local back '
        'end\'s cancel is one global flag, not per job. Journaled; not undoable.',
    "gen.finalize":
        'Re-renders a committed draft take at full quality and splices it in place (same region, same lineage), '
        'journaled as a swap: this command journals the asynchronous re-render request, under a new requestId, '
        'with the request body of the revise that produced the draft; the swap is applied when its gen.landed '
        'arrives. Not undoable.',
    "gen.landed":
        'Written by the engine (actor kind "system") when an asynchronous request, or a recording, reaches '
        'success; never submitted by a user or an agent. It records a new candidate take and carries the '
        'provenance that the lineage tree and the export manifests read: the asset hashes (key "mix" for a '
        'single-file take, stem names for a per-stem take) and the identity of the generating engine. A take id '
        'already in use is refused. Journaled; not undoable.',
    "take.promote":
        'Commits a take into the timeline by splicing it into the existing clip targetClipId, which then plays '
        'the take\'s audio; this build never creates a clip for it. The undoable step that changes the visible '
        'project. A take that is already promoted is refused, and so is a per-stem take (promote its stems in '
        'a transaction). Undo is take.discard.',
    "take.discard":
        'Takes a promoted take back off the timeline: its clip plays the audio it had before the promotion '
        'again and the take returns to the candidates; this build journals a discard only as such an '
        'un-promote, so a take that is not promoted is refused. Its asset stays under takes/ until purged, so '
        'the discard can be undone (take.promote).',
    "take.purge":
        'Marks a candidate take that was never promoted as offline, so that its unreferenced audio may be '
        'reclaimed by the host; the change keeps the lineage and can be undone (take.restore).',
    "take.restore":
        'Restores the journal state of an offline take after take.purge was undone, making it a candidate '
        'again; reclaiming audio is the host\'s business, and a restored take may need regeneration or recovery '
        'before it can be auditioned.',
    "take.auditionMix":
        'Declared as choosing which stems of a per-stem take are heard while auditioning; not implemented: the '
        'take id is checked, the stem list ignored, and success returned with nothing changed. Not journaled, '
        'not undoable.',

    # --- import, export, publishing ---------------------------------------------------------------
    "import.audio":
        'Imports an external audio file, copies it content-addressed into audio/ and places it as a clip on '
        'the target track at startTicks (default 0); the host mints the clip id when clipId is unset and '
        'returns it. Its declared options to separate the file into stems and to conform it to the project '
        'tempo are accepted and ignored. Undo removes the placed clip; the copied audio stays.',
    "import.stems":
        'Brings a folder of stem files in as one aligned track per stem, each copied content-addressed into '
        'audio/: every audio file directly in sourceDir lands on its own track at a common start, the first on '
        'targetTrackId and the others on tracks created after it; groupName labels the group (unset: '
        '"Imported stems"). The working multi-track import. Undo removes what it placed; the copied audio '
        'stays.',
    "export.master":
        'Bounces the whole master mix to a file through the offline path of the same render graph that plays '
        'in real time: 24-bit WAV at the project rate, or AAC (AAC-LC); FLAC is listed but refused with a '
        'typed error, and sampleRateHz accepts only the project\'s own rate. Optionally with a loudness target '
        '("streaming" -14 LUFS, "club" -7, "broadcast" -16, "none" or absent as bounced) and a provenance '
        'manifest (includeManifest writes "<output>.manifest.json" next to the audio). Journaled for provenance; '
        'never undoable.',
    "export.stems":
        'Bounces one 24-bit WAV per track into a folder (created if missing) at the project rate, without '
        'loudness normalisation; the declared stem filter is ignored (every track is always written) and the '
        'FLAC format is refused with a typed error. includeManifest also writes "stems.manifest.json" next to '
        'the stems. Journaled for provenance; never undoable.',
    "export.region":
        'Bounces a time region of the master mix (start strictly before end) to a file (24-bit WAV or AAC; '
        'FLAC is listed but refused with a typed error), optionally with a loudness target and a provenance '
        'manifest as for export.master. Journaled for provenance; never undoable.',
    "export.manifest":
        'Writes the provenance manifest, a view rebuilt from the journal, to a file of its own. Journaled for '
        'provenance; never undoable.',
    "publish.track":
        'Journals the intent to publish an exported asset with its provenance certificate, under a title and '
        'with free-form metadata recorded unchanged; the engine records it and answers that nothing was '
        'executed, since the publishing pipeline to the maker\'s publishing site belongs to the application, '
        'not to the engine. Not undoable.',

    # --- transactions ----------------------------------------------------------------------------
    "txn.begin":
        'Opens an atomic transaction under a caller-minted txnId (reason labels the unit of work in the undo '
        'history): the journaled commands up to the matching txn.commit are undone and redone as one unit. '
        'Transactions nest: a txn.begin while one is open opens an inner level, and every undoable step of all '
        'levels becomes one undo unit when the outermost commit closes it. Only the outermost begin and commit '
        'are written to the journal, so the journal holds at most one open transaction id at a time. Undo and '
        'redo are refused while a transaction is open. When an open transaction is aborted, everything it '
        'applied is taken back; an aborted nested transaction refuses every command but txn.commit until its '
        'outermost level is committed. A structural bracket: not undoable itself.',
    "txn.commit":
        'Closes the innermost open transaction, which must carry the same txnId: every commit must have a '
        'preceding, matching begin that is not yet closed, and a commit without an open transaction or with '
        'another id is refused. A nested commit closes only its level; the outermost commit is journaled and '
        'turns every undoable step of the whole transaction into one undo unit. In an aborted transaction every '
        'commit is refused, the outermost one closing it. A structural bracket: not undoable itself.',

    # --- stem sessions -------------------------------------------------------------------------
    "studio.importStemSession":
        'Declared as bringing a stem session onto the timeline as tracks and clips; this build adds one empty '
        'placeholder track named after the session id, looks up no session, copies no audio and creates no '
        'clips (a repeat for the same session is refused); import.stems is the working import. Undo removes '
        'the placeholder track.',

    # --- routing ---------------------------------------------------------------------------------
    "route.node.add":
        'Adds a bus or group node to the routing graph under a caller-minted nodeId: a "bus" is an effect '
        'destination fed by sends, a "group" a submix its members route into instead of the master. Track '
        'strips and master are implicit nodes, never added or removed here. Undo removes the node.',
    "route.node.remove":
        'Removes a bus or group node and every edge that touches it; undo restores the node and all removed '
        'edges (a multi-command inverse).',
    "route.connect":
        'Connects two nodes with a caller-minted edgeId, a linear level 0 to 4 (1 is unity) and a tap before '
        '("pre") or after ("post") the source\'s fader; refused when the edge would close a cycle, so that the '
        'audio thread can never meet one. Undo disconnects it.',
    "route.disconnect":
        'Deletes one edge, silencing that path; undo re-creates it with the level and tap it had, which makes '
        'trying a routing change safe.',
    "route.edge.set":
        'Sets an existing edge\'s level and tap; both are required so that the inverse restores the exact '
        'prior edge.',
    "route.node.set":
        'Sets a bus or group node\'s fader gain in dB (-60 to 12): the static half of the fader that the lane '
        'bus.{nodeId}.gain drives (where that lane exists, its value wins for the rendered gain); its inverse '
        'carries the prior gain. Tracks and the master are set by the mixer commands.',
}

NON_UNDOABLE_REASONS = {
    "project.new":
        'A lifecycle action that creates the ".vstudio" package; there is no prior project state to return '
        'to. It travels the command path so that the interface, MCP clients and agents reach it the same way, '
        'but it is no journal entry.',
    "project.open":
        'A session action that loads a package into memory and changes no project content.',
    "project.save":
        'A checkpoint, not a content change; writing the checkpoint and marking the journal for truncation '
        'stands apart from the per-edit journal.',
    "midi.device.select":
        'Which map a port uses is session and device state, not project content; neither journaled nor '
        'replayable, and an undo would have nothing in the project to restore.',
    "midi.port.role.set":
        'What a port\'s note messages do is session and device state, not project content; neither journaled '
        'nor replayable, and an undo would have nothing in the project to restore.',
    "midi.learn.start":
        'Opens a transient learn session that changes no project state; closing is midi.learn.stop, and a '
        'binding made while learning is removed with midi.binding.clear, not by inverting either command.',
    "midi.learn.stop":
        'Closes a transient learn session that changes no project state; a binding made while learning is '
        'removed with midi.binding.clear, not by inverting either command.',
    "midi.binding.set":
        'Writes the user\'s controller overlay map, machine configuration in the application\'s folder outside '
        'the project package; removing a binding is an explicit command (midi.binding.clear), and the undo '
        'stack never reaches outside the project.',
    "midi.binding.clear":
        'Writes the user\'s controller overlay map, machine configuration in the application\'s folder outside '
        'the project package; restoring a binding is an explicit command (midi.binding.set), and the undo '
        'stack never reaches outside the project.',
    "midi.map.import":
        'A file operation outside the project package, in the same class as the exports: not journaled, not '
        'invertible.',
    "midi.map.export":
        'A file operation outside the project package, in the same class as the exports: not journaled, not '
        'invertible.',
    "midi.reload":
        'An idempotent refresh of device state with no prior project state to restore.',
    "autolane.show":
        'A view-state toggle (whether a lane is expanded under its track), not a content change.',
    "gen.song":
        'Journals the asynchronous request only and does not touch the timeline; the resulting take is placed '
        'by a later take.promote, which is the undoable step.',
    "gen.revise":
        'Journals the asynchronous request only and does not touch the timeline; the resulting take is placed '
        'by a later take.promote, which is the undoable step.',
    "gen.extend":
        'Journals the asynchronous request only and does not touch the timeline; the resulting take is placed '
        'by a later take.promote, which is the undoable step.',
    "gen.layer":
        'Journals the asynchronous request only and does not touch the timeline; the resulting take is placed '
        'by a later take.promote, which is the undoable step.',
    "gen.retake":
        'Journals the asynchronous request only and does not touch the timeline; the resulting take is placed '
        'by a later take.promote, which is the undoable step.',
    "gen.autocomplete":
        'Journals the asynchronous request only and does not touch the timeline; the resulting take is placed '
        'by a later take.promote, which is the undoable step.',
    "gen.cover":
        'Journals the asynchronous request only and does not touch the timeline; the resulting take is placed '
        'by a later take.promote, which is the undoable step.',
    "gen.separate":
        'Journals the asynchronous request only and does not touch the timeline; the resulting take is placed '
        'by a later take.promote, which is the undoable step.',
    "gen.cancel":
        'A cancellation cannot itself be inverted.',
    "gen.finalize":
        'Journals the asynchronous re-render request only; the swap is applied when its gen.landed arrives.',
    "gen.landed":
        'The engine\'s own completion record of an asynchronous request, not a command that users invoke.',
    "take.auditionMix":
        'A preview (which stems of a take are heard while auditioning), not a committed change.',
    "export.master":
        'Writes files outside the project package and changes no project content; journaled for provenance '
        '(what was exported, when, from which state) but never undoable.',
    "export.stems":
        'Writes files outside the project package and changes no project content; journaled for provenance '
        '(what was exported, when, from which state) but never undoable.',
    "export.region":
        'Writes files outside the project package and changes no project content; journaled for provenance '
        '(what was exported, when, from which state) but never undoable.',
    "export.manifest":
        'Writes files outside the project package and changes no project content; journaled for provenance '
        '(what was exported, when, from which state) but never undoable.',
    "publish.track":
        'Publishes to an external system, the maker\'s publishing site; not a local project change.',
    "txn.begin":
        'A structural bracket, not a content change; atomicity applies to the journaled commands between the '
        'brackets, and undoing the group walks the bracketed range rather than inverting the bracket.',
    "txn.commit":
        'A structural bracket, not a content change; atomicity applies to the journaled commands between the '
        'brackets, and undoing the group walks the bracketed range rather than inverting the bracket.',
}
