// The two controller maps compiled into the program, as their files are seeded.
#include "builtin_maps.hpp"

namespace velkor::midi {

// The header's extern declaration gives this constant external linkage; without that include, a
// const at namespace scope would be private to this file. In the raw string, \" reaches the JSON
// parser as written. Matching ignores ASCII case: a port called "USB MIDI Interface" scores 18,
// the length of the second pattern, against 5 for "kc211". Binding ids must stay unique, builtin
// names must be in kBuiltinNames, and command params must pass the catalog, or validate_map
// refuses the map. The top-level "comment" isn't read by read_map, so write_map doesn't bring it
// back.
const std::string_view kSxKc211Text = R"MAP({
  "comment": "Maps the SX-KC211 keyboard. The unit reaches the computer through a USB-to-DIN MIDI cable that reports itself as a generic \"USB MIDI Interface\", so any cable with that name gets this map. The unit's only MIDI surface is its 61 keys: the lowest octaves drive the transport, undo and track gains, and two keys queue assistant instructions. \"tested\" stays false until the map is confirmed on the hardware.",
  "version": 1,
  "name": "SX-KC211 (Studio)",
  "device": {
    "namePatterns": [
      "kc211",
      "usb midi interface"
    ]
  },
  "author": "Drovane Orbanth",
  "tested": false,
  "sourceUrl": "https://example.org/midi-maps/sx-kc211.json",
  "bindings": [
    {
      "id": "transport-toggle",
      "label": "Play / Stop toggle",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 36
      },
      "target": {
        "kind": "builtin",
        "name": "transport.toggle"
      },
      "enabled": true,
      "comment": "C2 — bottom key"
    },
    {
      "id": "record-toggle",
      "label": "Record toggle",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 37
      },
      "target": {
        "kind": "builtin",
        "name": "record.toggle"
      },
      "enabled": true,
      "comment": "C#2"
    },
    {
      "id": "transport-seek-start",
      "label": "Seek to start",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 38
      },
      "target": {
        "kind": "command",
        "name": "transport.seek",
        "params": {
          "positionTicks": 0
        }
      },
      "enabled": true,
      "comment": "D2 — return to start"
    },
    {
      "id": "metronome-toggle",
      "label": "Metronome toggle",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 39
      },
      "target": {
        "kind": "builtin",
        "name": "metronome.toggle"
      },
      "enabled": true,
      "comment": "D#2"
    },
    {
      "id": "undo",
      "label": "Undo",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 40
      },
      "target": {
        "kind": "builtin",
        "name": "undo"
      },
      "enabled": true,
      "comment": "E2"
    },
    {
      "id": "redo",
      "label": "Redo",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 41
      },
      "target": {
        "kind": "builtin",
        "name": "redo"
      },
      "enabled": true,
      "comment": "F2"
    },
    {
      "id": "transport-loop-clear",
      "label": "Loop clear",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 42
      },
      "target": {
        "kind": "command",
        "name": "transport.loop.clear"
      },
      "enabled": true,
      "comment": "F#2"
    },
    {
      "id": "transport-stop",
      "label": "Hard stop",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 43
      },
      "target": {
        "kind": "command",
        "name": "transport.stop"
      },
      "enabled": true,
      "comment": "G2"
    },
    {
      "id": "t1-gain-nudge-down",
      "label": "Track 1 gain -1 dB",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 48
      },
      "target": {
        "kind": "builtin",
        "name": "mix.gain.nudge",
        "params": {
          "trackId": "$track:0",
          "deltaDb": -1
        }
      },
      "enabled": true,
      "comment": "C3 — track 1 nudge -1 dB"
    },
    {
      "id": "t1-gain-nudge-up",
      "label": "Track 1 gain +1 dB",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 50
      },
      "target": {
        "kind": "builtin",
        "name": "mix.gain.nudge",
        "params": {
          "trackId": "$track:0",
          "deltaDb": 1
        }
      },
      "enabled": true,
      "comment": "D3 — track 1 nudge +1 dB"
    },
    {
      "id": "t2-gain-nudge-down",
      "label": "Track 2 gain -1 dB",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 52
      },
      "target": {
        "kind": "builtin",
        "name": "mix.gain.nudge",
        "params": {
          "trackId": "$track:1",
          "deltaDb": -1
        }
      },
      "enabled": true,
      "comment": "E3 — track 2 nudge -1 dB"
    },
    {
      "id": "t2-gain-nudge-up",
      "label": "Track 2 gain +1 dB",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 53
      },
      "target": {
        "kind": "builtin",
        "name": "mix.gain.nudge",
        "params": {
          "trackId": "$track:1",
          "deltaDb": 1
        }
      },
      "enabled": true,
      "comment": "F3 — track 2 nudge +1 dB"
    },
    {
      "id": "t3-gain-nudge-down",
      "label": "Track 3 gain -1 dB",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 55
      },
      "target": {
        "kind": "builtin",
        "name": "mix.gain.nudge",
        "params": {
          "trackId": "$track:2",
          "deltaDb": -1
        }
      },
      "enabled": true,
      "comment": "G3 — track 3 nudge -1 dB"
    },
    {
      "id": "t3-gain-nudge-up",
      "label": "Track 3 gain +1 dB",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 57
      },
      "target": {
        "kind": "builtin",
        "name": "mix.gain.nudge",
        "params": {
          "trackId": "$track:2",
          "deltaDb": 1
        }
      },
      "enabled": true,
      "comment": "A3 — track 3 nudge +1 dB"
    },
    {
      "id": "vantorel-revise-tighten",
      "label": "Vantorel: tighten timing",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 60
      },
      "target": {
        "kind": "vantorel",
        "instruction": "Revise the selected region. Keep the arrangement, tighten the timing."
      },
      "enabled": true,
      "comment": "C4 — note 60"
    },
    {
      "id": "vantorel-add-layer",
      "label": "Vantorel: add a layer",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 62
      },
      "target": {
        "kind": "vantorel",
        "instruction": "Add a complementary layer that fits the current section."
      },
      "enabled": true,
      "comment": "D4 — note 62"
    }
  ]
}
)MAP";

const std::string_view kGenericControllerText = R"MAP({
  "comment": "Bare-bones map for any generic MIDI controller. namePatterns is empty so this map never auto-loads. Pin it to your port in Settings > MIDI, then relearn the controls that differ from this layout.",
  "version": 1,
  "name": "Generic MIDI Controller",
  "device": {
    "namePatterns": []
  },
  "author": "Drovane Orbanth",
  "tested": false,
  "bindings": [
    {
      "id": "transport-toggle",
      "label": "Play / Stop toggle",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 60
      },
      "target": {
        "kind": "builtin",
        "name": "transport.toggle"
      },
      "enabled": true,
      "comment": "Middle C — pin this map to your port, then relearn the controls that differ"
    },
    {
      "id": "transport-stop",
      "label": "Stop",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 62
      },
      "target": {
        "kind": "command",
        "name": "transport.stop"
      },
      "enabled": true,
      "comment": "D4"
    },
    {
      "id": "transport-play",
      "label": "Play",
      "match": {
        "type": "noteOn",
        "channel": 0,
        "number": 64
      },
      "target": {
        "kind": "command",
        "name": "transport.play"
      },
      "enabled": true,
      "comment": "E4"
    },
    {
      "id": "master-gain",
      "label": "Master volume (CC)",
      "match": {
        "type": "controlChange",
        "channel": 0,
        "number": 7
      },
      "target": {
        "kind": "command",
        "name": "mix.master.gain",
        "params": {
          "gainDb": "$value"
        }
      },
      "valueMap": {
        "inputMin": 0,
        "inputMax": 127,
        "outputMin": -60,
        "outputMax": 12,
        "curve": "linear"
      },
      "enabled": true,
      "comment": "CC 7 — master gain, 0..127 -> -60dB..+12dB"
    },
    {
      "id": "track-1-gain",
      "label": "Track 1 gain (CC)",
      "match": {
        "type": "controlChange",
        "channel": 0,
        "number": 21
      },
      "target": {
        "kind": "command",
        "name": "mix.gain",
        "params": {
          "trackId": "$track:0",
          "gainDb": "$value"
        }
      },
      "valueMap": {
        "inputMin": 0,
        "inputMax": 127,
        "outputMin": -60,
        "outputMax": 12,
        "curve": "linear"
      },
      "enabled": true,
      "comment": "CC 21 — track 1 fader"
    }
  ]
}
)MAP";

}  // namespace velkor::midi
