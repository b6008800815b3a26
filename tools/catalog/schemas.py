"""Parameter schemas of the 119 studio commands, keyed by command name.

Each schema is built in the members' declaration order; helpers keep the
shapes shared by many commands (ids, ticks, levels) in one place.
"""

ID_PATTERN = r"^[A-Za-z0-9_-]+$"
COLOR_PATTERN = r"^#[0-9A-Fa-f]{6}$"
KEY_PATTERN = r"^[A-G](#|b)? (major|minor)$"
HASH_PATTERN = r"^[0-9a-f]{64}$"
PATH_PATTERN = r"^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*$"
NODE_PATTERN = r"^(master|(track|bus)\.[A-Za-z0-9_-]+)$"
ULID_PATTERN = r"^[0-7][0-9A-HJKMNP-TV-Z]{25}$"
COMMAND_NAME_PATTERN = r"^[a-z][a-zA-Z0-9]*(\.[a-z][a-zA-Z0-9]*)+$"

FADE_CURVES = ["linear", "equalPower", "exponential", "logarithmic"]
FX_KINDS = ["eq", "compressor", "gate", "delay", "reverb", "saturator", "chorus", "utility", "limiter"]
STEMS = ["vocals", "drums", "bass", "other"]
LOUDNESS_TARGETS = ["streaming", "club", "broadcast", "none"]


# --- member schema builders -------------------------------------------------

def text():
    return {"type": "string"}


def nonempty():
    return {"type": "string", "minLength": 1}


def ident():
    return {"type": "string", "minLength": 1, "pattern": ID_PATTERN}


def pattern(p):
    return {"type": "string", "pattern": p}


def path_ref():
    return {"type": "string", "minLength": 1, "pattern": PATH_PATTERN}


def one_of(*names, default=None):
    s = {"type": "string", "enum": list(names)}
    if default is not None:
        s["default"] = default
    return s


def boolean(default=None):
    s = {"type": "boolean"}
    if default is not None:
        s["default"] = default
    return s


def integer(minimum=None, maximum=None, exclusive_minimum=None, default=None):
    s = {"type": "integer"}
    if minimum is not None:
        s["minimum"] = minimum
    if maximum is not None:
        s["maximum"] = maximum
    if exclusive_minimum is not None:
        s["exclusiveMinimum"] = exclusive_minimum
    if default is not None:
        s["default"] = default
    return s


def ticks(default=None):
    return integer(minimum=0, default=default)


def number(minimum=None, maximum=None, exclusive_minimum=None, default=None):
    s = {"type": "number"}
    if minimum is not None:
        s["minimum"] = minimum
    if maximum is not None:
        s["maximum"] = maximum
    if exclusive_minimum is not None:
        s["exclusiveMinimum"] = exclusive_minimum
    if default is not None:
        s["default"] = default
    return s


def id_list():
    return {"type": "array", "minItems": 1, "uniqueItems": True, "items": nonempty()}


def free_object():
    return {"type": "object"}


def shape(props, required=(), closed=True):
    """An object schema; `props` is a list of (name, schema)."""
    s = {"type": "object", "properties": dict(props)}
    if required:
        s["required"] = list(required)
    if closed:
        s["additionalProperties"] = False
    return s


# --- nested shapes ------------------------------------------------------------

NOTE_SPEC = shape([
    ("noteId", nonempty()),
    ("startTicks", ticks()),
    ("lengthTicks", integer(exclusive_minimum=0)),
    ("pitch", integer(minimum=0, maximum=127)),
    ("velocity", integer(minimum=0, maximum=127)),
], required=["noteId", "startTicks", "lengthTicks", "pitch", "velocity"])

NOTE_TIMING = shape([
    ("noteId", nonempty()),
    ("startTicks", ticks()),
    ("lengthTicks", integer(exclusive_minimum=0)),
], required=["noteId", "startTicks", "lengthTicks"])

MIDI_CONTROL = shape([
    ("type", one_of("noteOn", "noteOff", "controlChange", "pitchBend")),
    ("channel", integer(minimum=0, maximum=15)),
    ("number", integer(minimum=0, maximum=127)),
], required=["type", "channel"])

MIDI_TARGET = shape([
    ("kind", one_of("command", "builtin", "vantorel")),
    ("name", nonempty()),
    ("params", free_object()),
    ("instruction", nonempty()),
], required=["kind"])

MIDI_VALUE_MAP = shape([
    ("inputMin", integer(minimum=0, maximum=127, default=0)),
    ("inputMax", integer(minimum=0, maximum=127, default=127)),
    ("outputMin", number(default=0)),
    ("outputMax", number(default=1)),
    ("curve", one_of("linear", "exponential", "logarithmic", default="linear")),
])

REVISE_SCOPE = {"oneOf": [
    {"type": "string", "enum": ["all-stems"] + STEMS},
    {"type": "array", "minItems": 1, "uniqueItems": True, "items": {"type": "string", "enum": list(STEMS)}},
]}

ENGINE_IDENTITY = shape([
    ("model", nonempty()),
    ("device", one_of("mlx", "mps", "cuda", "cpu", "remote")),
    ("steps", integer(minimum=1)),
    ("seed", integer()),
], required=["model", "device"])

ASSET_HASHES = {"type": "object", "minProperties": 1, "additionalProperties": pattern(HASH_PATTERN)}


# --- the params schema of every command ----------------------------------------

def params(members, extra=None):
    """members: list of (name, schema, required?) in declaration order."""
    s = {"type": "object", "properties": {n: sch for n, sch, _ in members}}
    req = [n for n, _, r in members if r]
    if req:
        s["required"] = req
    s["additionalProperties"] = False
    if extra:
        s.update(extra)
    return s


R, O = True, False

SCHEMAS = {
    # project, sections and markers
    "project.new": params([("name", nonempty(), R)]),
    "project.open": params([("path", nonempty(), R)]),
    "project.save": params([]),
    "project.setTempo": params([("bpm", number(exclusive_minimum=0, maximum=999), R)]),
    "project.setTimeSig": params([
        ("numerator", integer(minimum=1, maximum=32), R),
        ("denominator", {"type": "integer", "enum": [1, 2, 4, 8, 16, 32]}, R)]),
    "project.setPhaseAnchor": params([("anchorTicks", ticks(), R)]),
    "project.setKey": params([("key", pattern(KEY_PATTERN), R)]),
    "section.set": params([
        ("sectionId", nonempty(), R), ("name", nonempty(), R),
        ("startTicks", ticks(), R), ("color", pattern(COLOR_PATTERN), O)]),
    "section.remove": params([("sectionId", nonempty(), R)]),
    "marker.set": params([
        ("markerId", nonempty(), R), ("positionTicks", ticks(), R),
        ("label", nonempty(), R), ("color", pattern(COLOR_PATTERN), O)]),
    "marker.remove": params([("markerId", nonempty(), R)]),

    # transport and recording
    "transport.play": params([]),
    "transport.stop": params([]),
    "transport.seek": params([("positionTicks", ticks(), R)]),
    "transport.loop.set": params([("startTicks", ticks(), R), ("endTicks", ticks(), R)]),
    "transport.loop.clear": params([]),
    "transport.metronome": params([("enabled", boolean(), R)]),
    "record.start": params([
        ("trackId", nonempty(), R), ("deviceId", text(), O),
        ("startTicks", ticks(), O), ("punchOutTicks", ticks(), O)]),
    "record.rotate": params([]),
    "record.stop": params([]),
    "record.cancel": params([]),
    "record.inputListen": params([("enabled", boolean(), R), ("deviceId", text(), O)]),

    # MIDI control
    "midi.device.select": params([("device", nonempty(), R), ("map", nonempty(), O)]),
    "midi.port.role.set": params([("port", nonempty(), R), ("role", one_of("instrument", "control"), R)]),
    "midi.learn.start": params([("device", nonempty(), O)]),
    "midi.learn.stop": params([]),
    "midi.binding.set": params([
        ("device", nonempty(), O), ("control", MIDI_CONTROL, O), ("target", MIDI_TARGET, R),
        ("valueMap", MIDI_VALUE_MAP, O), ("label", text(), O), ("enabled", boolean(default=True), O)]),
    "midi.binding.clear": params([("device", nonempty(), R), ("control", MIDI_CONTROL, R)]),
    "midi.map.import": params([("sourcePath", nonempty(), R), ("overwrite", boolean(default=False), O)]),
    "midi.map.export": params([("map", nonempty(), R), ("outputPath", nonempty(), R)]),
    "midi.reload": params([]),

    # tracks
    "track.add": params([("trackId", nonempty(), R), ("name", nonempty(), R), ("index", integer(minimum=0), O)]),
    "track.remove": params([("trackId", nonempty(), R)]),
    "track.rename": params([("trackId", nonempty(), R), ("name", nonempty(), R)]),
    "track.reorder": params([("trackId", nonempty(), R), ("newIndex", integer(minimum=0), R)]),
    "track.setColor": params([("trackId", nonempty(), R), ("color", pattern(COLOR_PATTERN), R)]),
    "track.setHeight": params([("trackId", nonempty(), R), ("heightPx", integer(minimum=24, maximum=400), R)]),
    "track.mute": params([("trackId", nonempty(), R), ("muted", boolean(), R)]),
    "track.solo": params([("trackId", nonempty(), R), ("soloed", boolean(), R)]),
    "track.arm": params([("trackId", nonempty(), R), ("armed", boolean(), R)]),
    "track.setInputChannel": params([("trackId", nonempty(), R), ("channel", integer(minimum=0), R)]),

    # instrument devices
    "device.add": params([
        ("trackId", nonempty(), R), ("deviceId", ident(), R),
        ("kind", one_of("synth", "sampler", "drum"), R)]),
    "device.remove": params([("trackId", nonempty(), R), ("deviceId", ident(), R)]),
    "device.zone.add": params([
        ("trackId", nonempty(), R), ("deviceId", ident(), R), ("zoneId", nonempty(), R),
        ("sourceId", nonempty(), R), ("rootPitch", integer(minimum=0, maximum=127), R),
        ("loPitch", integer(minimum=0, maximum=127), R), ("hiPitch", integer(minimum=0, maximum=127), R),
        ("gainDb", number(), O), ("pan", number(minimum=-1, maximum=1), O)]),
    "device.zone.remove": params([("trackId", nonempty(), R), ("deviceId", ident(), R), ("zoneId", nonempty(), R)]),
    "device.param.set": params([
        ("trackId", nonempty(), R), ("deviceId", ident(), R), ("key", ident(), R), ("value", number(), R)]),
    "device.param.clear": params([("trackId", nonempty(), R), ("deviceId", ident(), R), ("key", ident(), R)]),

    # clips and notes
    "clip.place": params([
        ("clipId", nonempty(), R), ("trackId", nonempty(), R), ("assetHash", pattern(HASH_PATTERN), R),
        ("startTicks", ticks(), R), ("lengthTicks", ticks(), R), ("sourceOffsetTicks", ticks(default=0), O)]),
    "clip.placeMidi": params([
        ("clipId", nonempty(), R), ("trackId", nonempty(), R),
        ("startTicks", ticks(), R), ("lengthTicks", integer(exclusive_minimum=0), R)]),
    "note.add": params([
        ("clipId", nonempty(), R), ("notes", {"type": "array", "minItems": 1, "items": NOTE_SPEC}, R)]),
    "note.remove": params([("clipId", nonempty(), R), ("noteIds", id_list(), R)]),
    "note.move": params([
        ("clipId", nonempty(), R), ("noteIds", id_list(), R), ("deltaTicks", integer(), R),
        ("deltaPitch", integer(minimum=-127, maximum=127), R)]),
    "note.resize": params([
        ("clipId", nonempty(), R), ("noteIds", id_list(), R),
        ("edge", one_of("leading", "trailing"), R), ("deltaTicks", integer(), R)]),
    "note.velocity.set": params([
        ("clipId", nonempty(), R), ("noteIds", id_list(), R),
        ("deltaVelocity", integer(minimum=-127, maximum=127), R)]),
    "note.duplicate": params([
        ("clipId", nonempty(), R), ("noteIds", id_list(), R), ("newNoteIds", id_list(), R),
        ("deltaTicks", integer(), R), ("deltaPitch", integer(minimum=-127, maximum=127), R)]),
    "note.timing.set": params([
        ("clipId", nonempty(), R), ("notes", {"type": "array", "minItems": 1, "items": NOTE_TIMING}, R)]),
    "note.quantize": params([
        ("clipId", nonempty(), R), ("noteIds", id_list(), R), ("gridTicks", integer(exclusive_minimum=0), R),
        ("strengthPercent", integer(minimum=0, maximum=100), R), ("quantizeEnds", boolean(), R)]),
    "clip.move": params([("clipId", nonempty(), R), ("trackId", nonempty(), R), ("startTicks", ticks(), R)]),
    "clip.trim": params([
        ("clipId", nonempty(), R), ("edge", one_of("start", "end"), R), ("deltaTicks", integer(), R)]),
    "clip.split": params([("clipId", nonempty(), R), ("atTicks", ticks(), R), ("newClipId", nonempty(), R)]),
    "clip.duplicate": params([("clipId", nonempty(), R), ("newClipId", nonempty(), R), ("startTicks", ticks(), R)]),
    "clip.remove": params([("clipId", nonempty(), R)]),
    "clip.setGain": params([("clipId", nonempty(), R), ("gainDb", number(minimum=-60, maximum=12), R)]),
    "clip.mute": params([("clipId", nonempty(), R), ("muted", boolean(), R), ("offline", boolean(), O)]),
    "clip.fade.set": params([
        ("clipId", nonempty(), R), ("edge", one_of("in", "out"), R),
        ("lengthTicks", ticks(), R), ("shape", one_of(*FADE_CURVES), R)]),
    "clip.crossfade.set": params([
        ("clipIdA", nonempty(), R), ("clipIdB", nonempty(), R), ("lengthTicks", ticks(), R),
        ("shape", one_of(*FADE_CURVES, default="equalPower"), O)]),
    "clip.warp.set": params(
        [("clipId", nonempty(), R), ("mode", one_of("ratio", "conform"), R),
         ("stretchRatio", number(exclusive_minimum=0), O)],
        extra={
            # In ratio mode the ratio itself is required; "mode" is required in the
            # condition too, so a missing mode is reported once, by the outer check.
            "if": {"properties": {"mode": {"const": "ratio"}}, "required": ["mode"]},
            "then": {"required": ["clipId", "mode", "stretchRatio"]},
        }),
    "clip.phaseAnchor.set": params([("clipId", nonempty(), R), ("anchorTicks", ticks(), R)]),
    "clip.rename": params([("clipId", nonempty(), R), ("name", nonempty(), R)]),

    # automation
    "autolane.show": params([("trackId", nonempty(), R), ("target", path_ref(), R), ("visible", boolean(), R)]),
    "autopoint.add": params([
        ("trackId", nonempty(), R), ("target", path_ref(), R), ("pointId", nonempty(), R),
        ("positionTicks", ticks(), R), ("value", number(), R)]),
    "autopoint.move": params([
        ("trackId", nonempty(), R), ("target", path_ref(), R), ("pointId", nonempty(), R),
        ("positionTicks", ticks(), R), ("value", number(), R)]),
    "autopoint.remove": params([("trackId", nonempty(), R), ("target", path_ref(), R), ("pointId", nonempty(), R)]),
    "autolane.clear": params([("trackId", nonempty(), R), ("target", path_ref(), R)]),

    # channel mixer and master
    "mix.gain": params([("trackId", nonempty(), R), ("gainDb", number(minimum=-60, maximum=12), R)]),
    "mix.pan": params([("trackId", nonempty(), R), ("pan", number(minimum=-1, maximum=1), R)]),
    "mix.eq": params([
        ("trackId", nonempty(), R), ("band", integer(minimum=0, maximum=3), R),
        ("freqHz", number(minimum=20, maximum=20000), R), ("gainDb", number(minimum=-24, maximum=24), R),
        ("q", number(exclusive_minimum=0, maximum=10), O)]),
    "mix.send": params([
        ("trackId", nonempty(), R), ("bus", one_of("a", "b"), R), ("amount", number(minimum=0, maximum=1), R)]),
    "mix.master.gain": params([("gainDb", number(minimum=-60, maximum=12), R)]),
    "mix.limiter.set": params([
        ("enabled", boolean(), R), ("ceilingDb", number(minimum=-6, maximum=0, default=-1), O),
        ("releaseMs", number(minimum=1, maximum=1000, default=50), O)]),

    # generation and takes
    "gen.song": params([
        ("requestId", pattern(ULID_PATTERN), R), ("trackId", nonempty(), R), ("insertAtTicks", ticks(), R),
        ("request", shape([("caption", nonempty())], required=["caption"], closed=False), R)]),
    "gen.revise": params([
        ("requestId", pattern(ULID_PATTERN), R), ("clipId", nonempty(), R),
        ("regionStartTicks", ticks(), R), ("regionEndTicks", ticks(), R), ("scope", REVISE_SCOPE, R),
        ("request", shape([("instruction", nonempty()),
                           ("variants", integer(minimum=1, maximum=5, default=1))],
                          required=["instruction"], closed=False), R)]),
    "gen.extend": params([
        ("requestId", pattern(ULID_PATTERN), R), ("clipId", nonempty(), R),
        ("addedDurationSeconds", number(exclusive_minimum=0), R), ("request", free_object(), R)]),
    "gen.layer": params([
        ("requestId", pattern(ULID_PATTERN), R), ("targetTrackId", nonempty(), R),
        ("contextClipId", nonempty(), O), ("instruction", nonempty(), R), ("request", free_object(), R)]),
    "gen.retake": params([
        ("requestId", pattern(ULID_PATTERN), R), ("sourceTakeId", nonempty(), R), ("request", free_object(), R)]),
    "gen.autocomplete": params([
        ("requestId", pattern(ULID_PATTERN), R), ("clipId", nonempty(), R), ("request", free_object(), R)]),
    "gen.cover": params([
        ("requestId", pattern(ULID_PATTERN), R), ("referenceClipId", nonempty(), R), ("request", free_object(), R)]),
    "gen.separate": params([
        ("requestId", pattern(ULID_PATTERN), R), ("clipId", nonempty(), R),
        ("engine", one_of("demucs", "ace-extract"), R)]),
    "gen.cancel": params([("requestId", pattern(ULID_PATTERN), R)]),
    "gen.finalize": params([
        ("requestId", pattern(ULID_PATTERN), R), ("draftTakeId", nonempty(), R),
        ("targetQualityRung", one_of("draft", "standard", "full"), R), ("request", free_object(), R)]),
    "gen.landed": params([
        ("requestId", pattern(ULID_PATTERN), R), ("sourceCommand", pattern(COMMAND_NAME_PATTERN), R),
        ("takeId", nonempty(), R), ("assetHashes", ASSET_HASHES, R), ("engineIdentity", ENGINE_IDENTITY, R),
        ("latencySeconds", number(minimum=0), O)]),
    "take.promote": params([("takeId", nonempty(), R), ("targetClipId", nonempty(), R)]),
    "take.discard": params([("takeId", nonempty(), R)]),
    "take.purge": params([("takeId", nonempty(), R)]),
    "take.restore": params([("takeId", nonempty(), R)]),
    "take.auditionMix": params([
        ("takeId", nonempty(), R),
        ("stems", {"type": "array", "minItems": 1, "items": one_of(*STEMS, "mix")}, R)]),

    # import, export and publishing
    "import.audio": params([
        ("sourcePath", nonempty(), R), ("targetTrackId", nonempty(), R),
        ("separate", boolean(default=False), O), ("conform", boolean(default=False), O),
        ("startTicks", ticks(default=0), O), ("clipId", nonempty(), O)]),
    "import.stems": params([
        ("sourceDir", nonempty(), R), ("targetTrackId", nonempty(), R),
        ("startTicks", ticks(default=0), O), ("groupName", nonempty(), O)]),
    "export.master": params([
        ("outputPath", nonempty(), R), ("format", one_of("wav", "flac", "aac"), R),
        ("sampleRateHz", {"type": "integer", "enum": [44100, 48000]}, O),
        ("loudnessTarget", one_of(*LOUDNESS_TARGETS), O), ("includeManifest", boolean(), O)]),
    "export.stems": params([
        ("outputDir", nonempty(), R), ("format", one_of("wav", "flac"), R),
        ("stems", {"type": "array", "items": one_of(*STEMS)}, O), ("includeManifest", boolean(), O)]),
    "export.region": params([
        ("outputPath", nonempty(), R), ("startTicks", ticks(), R), ("endTicks", ticks(), R),
        ("format", one_of("wav", "flac", "aac"), R),
        ("loudnessTarget", one_of(*LOUDNESS_TARGETS), O), ("includeManifest", boolean(), O)]),
    "export.manifest": params([("outputPath", nonempty(), R)]),
    "publish.track": params([
        ("assetHash", pattern(HASH_PATTERN), R), ("title", nonempty(), R), ("metadata", free_object(), O)]),

    # transactions
    "txn.begin": params([("txnId", nonempty(), R), ("reason", text(), O)]),
    "txn.commit": params([("txnId", nonempty(), R)]),

    # stem sessions
    "studio.importStemSession": params([("stemSessionId", nonempty(), R)]),

    # routing graph
    "route.node.add": params([
        ("nodeId", ident(), R), ("kind", one_of("bus", "group"), R), ("name", nonempty(), R)]),
    "route.node.remove": params([("nodeId", nonempty(), R)]),
    "route.connect": params([
        ("edgeId", ident(), R), ("from", pattern(NODE_PATTERN), R), ("to", pattern(NODE_PATTERN), R),
        ("level", number(minimum=0, maximum=4), R), ("tap", one_of("pre", "post"), R)]),
    "route.disconnect": params([("edgeId", nonempty(), R)]),
    "route.edge.set": params([
        ("edgeId", nonempty(), R), ("level", number(minimum=0, maximum=4), R), ("tap", one_of("pre", "post"), R)]),
    "route.node.set": params([("nodeId", nonempty(), R), ("gainDb", number(minimum=-60, maximum=12), R)]),

    # effect chains and sidechains
    "fx.add": params([("target", pattern(NODE_PATTERN), R), ("fxId", ident(), R), ("kind", one_of(*FX_KINDS), R)]),
    "fx.remove": params([("target", pattern(NODE_PATTERN), R), ("fxId", ident(), R)]),
    "fx.move": params([("target", pattern(NODE_PATTERN), R), ("fxId", ident(), R), ("index", integer(minimum=0), R)]),
    "fx.param.set": params([
        ("target", pattern(NODE_PATTERN), R), ("fxId", ident(), R), ("key", ident(), R), ("value", number(), R)]),
    "fx.param.clear": params([("target", pattern(NODE_PATTERN), R), ("fxId", ident(), R), ("key", ident(), R)]),
    "fx.sidechain.set": params([
        ("target", pattern(NODE_PATTERN), R), ("fxId", ident(), R), ("source", pattern(NODE_PATTERN), R)]),
    "fx.sidechain.clear": params([("target", pattern(NODE_PATTERN), R), ("fxId", ident(), R)]),
}
