"""The read operations the studio host answers beside the commands."""



def obj(props, required=(), closed=True):
    s = {"type": "object", "properties": dict(props)}
    if required:
        s["required"] = list(required)
    if closed:
        s["additionalProperties"] = False
    return s


READ_SURFACE = [
    {
        "name": "project.snapshot",
        "description": "The full current project: the live in-memory model, not a journal replay. Never changes state.",
        "responseSchema": {"type": "object"},
    },
    {
        "name": "track.meters",
        "description": "Live peak and RMS meter values for the mixer and timeline, per track. Never changes state.",
        "params": {"trackId": "string, optional; omitted means all tracks"},
        "responseSchema": obj([
            ("tracks", {"type": "array", "items": obj([
                ("trackId", {"type": "string"}),
                ("peakDb", {"type": "number"}),
                ("rmsDb", {"type": "number"}),
            ], required=["trackId", "peakDb", "rmsDb"], closed=False)}),
        ], required=["tracks"]),
    },
    {
        "name": "transport.state",
        "description": "Whether the transport is playing, the playhead position in ticks, the loop region and the metronome switch. Never changes state.",
        "responseSchema": obj([
            ("playing", {"type": "boolean"}),
            ("positionTicks", {"type": "integer", "minimum": 0}),
            ("loop", {"type": ["null", "object"]}),
            ("metronomeEnabled", {"type": "boolean"}),
        ], required=["playing", "positionTicks"]),
    },
    {
        "name": "takes.list",
        "description": "The candidate takes for the audition interface, optionally only those of one clip or one request. Never changes state.",
        "params": {"clipId": "string, optional", "requestId": "string, optional"},
        "responseSchema": obj([
            ("takes", {"type": "array", "items": obj([
                ("takeId", {"type": "string"}),
                ("requestId", {"type": "string"}),
                ("createdAt", {"type": "string"}),
                ("promoted", {"type": "boolean"}),
            ], required=["takeId", "requestId", "createdAt"], closed=False)}),
        ], required=["takes"]),
    },
    {
        "name": "lineage.get",
        "description": "The chain of gen.landed, take.promote and import.audio entries that produced a clip's current audio. Never changes state.",
        "params": {"clipId": "string, required"},
        "responseSchema": obj([
            ("clipId", {"type": "string"}),
            ("chain", {"type": "array", "items": {"type": "object"}}),
        ], required=["clipId", "chain"]),
    },
    {
        "name": "journal.page",
        "description": "A page of journal entries after a given entry, for provenance display and debugging; never used to change state.",
        "params": {"afterId": "ULID string, optional", "limit": "integer, optional, default 100"},
        "responseSchema": obj([
            ("entries", {"type": "array", "items": {"type": "object"}}),
            ("nextAfterId", {"type": ["null", "string"]}),
        ], required=["entries"]),
    },
    {
        "name": "waveform.tiles",
        "description": "Peak tiles of a clip for drawing at one zoom bucket; tiles are rendered asynchronously and the interface thread never touches raw audio. Never changes state.",
        "params": {"clipId": "string, required", "zoom": "integer, required"},
        "responseSchema": obj([
            ("clipId", {"type": "string"}),
            ("zoom", {"type": "integer"}),
            ("peaks", {"type": "array", "items": {"type": "number"}}),
        ], required=["clipId", "zoom", "peaks"]),
    },
    {
        "name": "engine.stats",
        "description": "Audio callback underruns and the 95th-percentile callback time in milliseconds. Never changes state.",
        "responseSchema": obj([
            ("underruns", {"type": "integer", "minimum": 0}),
            ("callbackP95Ms", {"type": "number", "minimum": 0}),
        ], required=["underruns", "callbackP95Ms"]),
    },
]
