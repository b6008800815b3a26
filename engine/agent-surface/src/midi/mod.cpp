// The MIDI state and the nine "midi." commands. None is journaled: they change
// machine configuration (files in the data directory) and in-memory MIDI
// state, never the project. Each holds at most one MIDI lock at a time.
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/agent_surface/midi/midi.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
using midi::MapRegistry;
using midi::MidiShared;
using nlohmann::json;

namespace {

using Result = std::expected<json, StudioError>;

std::unexpected<StudioError> mod_invalid(std::string message) {
    return std::unexpected(StudioError::invalid_argument(std::move(message)));
}
// Used when a registry or learn lock reports itself poisoned. It goes out as an invalid-argument
// error, so a caller can tell it from bad parameters by the text alone.
std::unexpected<StudioError> poisoned() {
    return mod_invalid("midi state lock poisoned");
}

// Lenient reader for optional parameters: a non-object, a missing key and a value of the wrong
// type all give nullopt. A "map" of 5 in midi.device.select therefore counts as absent and becomes
// "auto", with no error.
std::optional<std::string> opt_str(const json& params, std::string_view key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
// Accepts a real JSON boolean and nothing else; the string "true" or the number 1 gives nullopt,
// and the caller's default applies.
std::optional<bool> opt_bool(const json& params, std::string_view key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}
// The pointer refers into params, so it is good only while params lives unchanged. A key that is
// present with JSON null still gives a non-null pointer, which is why the valueMap caller also
// tests is_null.
const json* mod_member(const json& params, std::string_view key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

// Reads the whole file in binary mode, so the bytes arrive unchanged and an imported map can be
// stored exactly as it was. An empty file is not an error here; it gives an empty string.
std::expected<std::string, StudioError> mod_read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(StudioError::io(std::error_code(errno, std::generic_category())));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(StudioError::io("cannot read " + path.string()));
    return text;
}

std::expected<void, StudioError> write_bytes(const fs::path& path, std::string_view bytes) {
    // Opening with trunc empties an existing file at once, before anything new is written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return std::unexpected(StudioError::io(std::error_code(errno, std::generic_category())));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a write that fails only at the flush is still
    // reported.
    out.close();
    if (!out) return std::unexpected(StudioError::io("cannot write " + path.string()));
    return {};
}

// Turns control coordinates into the match a binding is compared by. Pitch bend has no controller
// number, so 0 is stored and any number the caller gave is dropped; two pitch bend matches on one
// channel then hold equal fields. The other types must bring a number.
std::expected<midi::ControlMatch, StudioError> build_control_match(const midi::ControlCoords& c) {
    const auto type = midi::control_type_from(c.type);
    if (!type) return mod_invalid(fmt::format("unknown control type '{}'", c.type));
    if (*type == midi::ControlType::PitchBend) return midi::ControlMatch{*type, c.channel, 0};
    if (!c.number) return mod_invalid(fmt::format("control.number required for {}", c.type));
    return midi::ControlMatch{*type, c.channel, *c.number};
}

// With type "cc", channel 1 and number 7 this gives "cc ch1 #7", which binding_id_from_label then
// turns into "cc-ch1-7".
std::string default_label(const midi::ControlCoords& c) {
    if (c.number) return fmt::format("{} ch{} #{}", c.type, c.channel, *c.number);
    return fmt::format("{} ch{}", c.type, c.channel);
}

// Names a control by type, channel and number, for telling apart bindings whose labels give the
// same id. Pitch bend leaves the number out, since build_control_match always sets it to 0.
std::string clash_suffix(const midi::ControlMatch& m) {
    switch (m.type) {
        case midi::ControlType::NoteOn:
            return fmt::format("noteon-{}-{}", m.channel, m.number);
        case midi::ControlType::NoteOff:
            return fmt::format("noteoff-{}-{}", m.channel, m.number);
        case midi::ControlType::ControlChange:
            return fmt::format("cc-{}-{}", m.channel, m.number);
        case midi::ControlType::PitchBend:
            return fmt::format("pb-{}", m.channel);
    }
    return {};
}

// Puts a binding into the map in place of whatever was bound to the same control, and always at
// the back, where midi.binding.set looks for it. Bindings on the same control go first, so setting
// a control again keeps its plain id. If a binding on another control already has the id, the
// suffix is added: a second "gain" on control change 7 of channel 1 becomes "gain-cc-1-7".
void upsert_binding(midi::MidiMap& map, midi::Binding binding) {
    std::erase_if(map.bindings, [&](const midi::Binding& b) {
        return midi::same_control(b.match, binding.match);
    });
    for (const auto& b : map.bindings) {
        if (b.id == binding.id) {
            binding.id = fmt::format("{}-{}", b.id, clash_suffix(binding.match));
            break;
        }
    }
    map.bindings.push_back(std::move(binding));
}

// The start for a port that no map resolves to. The port's own name is the one name pattern, and
// the bindings are left for the caller to add.
midi::MidiMap new_map_for(const std::string& device) {
    midi::MidiMap map;
    map.name = device;
    map.device.name_patterns = {device};
    map.author = "User";
    return map;
}

// Replaces the whole registry with one loaded from the same data directory. Pointers into the old
// maps do not survive this, so callers copy what they need before their lock ends.
std::expected<void, StudioError> reload_registry(MidiShared& shared) {
    auto reg = shared.registry.write();
    if (reg.poisoned()) return poisoned();
    *reg = MapRegistry::load(reg->data_dir);
    return {};
}

// Stores an edited map under key. With a data directory the file is written and the registry is
// then loaded again from disk. Without one the map is placed straight into memory, because a
// reload has no file to bring it back from.
std::expected<void, StudioError> persist_map(MidiShared& shared, const std::string& key,
                                             const midi::MidiMap& map) {
    // Carries the outcome out of the block, so the read lock is released before reload_registry
    // asks for the write lock. Asking while still holding the read lock would leave this thread
    // waiting for itself.
    bool on_disk = false;
    {
        auto reg = shared.registry.read();
        if (reg.poisoned()) return poisoned();
        if (reg->data_dir) {
            auto written = reg->write_map_file(key, map);
            if (!written) return std::unexpected(StudioError::io(written.error()));
            on_disk = true;
        }
    }
    if (on_disk) return reload_registry(shared);
    auto reg = shared.registry.write();
    if (reg.poisoned()) return poisoned();
    // The source "user" matters later: midi.binding.set then edits this map under its own key
    // instead of copying it, and midi.binding.clear accepts it.
    reg->maps.insert_or_assign(key, midi::LoadedMap{key, map, "user", std::nullopt});
    return {};
}

}  // namespace

// Lowercases ASCII letters, keeps digits and folds each run of other bytes into one dash, with
// none at either end. "Gain ch1 #7" becomes "gain-ch1-7": the space gives a dash and the "#" after
// it adds no second one. Bytes outside ASCII count as separators too. A label with no letter or
// digit gives "binding".
std::string binding_id_from_label(std::string_view label) {
    std::string id;
    for (const char ch : label) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            id.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            id.push_back(ch);
        else if (!id.empty() && id.back() != '-')
            id.push_back('-');
    }
    while (!id.empty() && id.back() == '-')
        id.pop_back();
    return id.empty() ? std::string("binding") : id;
}

std::unique_ptr<MidiState> make_midi_state(std::optional<fs::path> data_dir) {
    return std::make_unique<StudioMidiState>(std::move(data_dir));
}

// The backend factory is only stored here and is called in start_pump, so it can be replaced until
// then and no MIDI backend is created by construction. The shared state is held by shared_ptr
// because the pump and its host adapter keep it as well.
StudioMidiState::StudioMidiState(std::optional<fs::path> data_dir,
                                 std::shared_ptr<const midi::MonoClock> clock)
    : backend_factory([] { return std::make_shared<midi::RtMidiBackend>(); }),
      shared_(std::make_shared<MidiShared>(MapRegistry::load(data_dir), std::move(clock))) {}

StudioMidiState::~StudioMidiState() = default;

json StudioMidiState::snapshot_json() const {
    return midi::snapshot_json(*shared_);
}

void StudioMidiState::rescan() {
    // Does nothing until start_pump has stored a pump, so the commands below can call it without
    // checking.
    if (pump_) pump_->rescan();
}

// Compares the name with each command in turn and returns from the branch that matches. Parameters
// are checked before the registry is changed, and locks sit in inner blocks so that they are
// released before rescan or before another lock is taken. The host is used only for the path
// checks of import and export.
Result StudioMidiState::apply(const StudioHost& host, std::string_view name, const json& params,
                              const PathCaller& caller) {
    MidiShared& shared = *shared_;

    if (name == "midi.device.select") {
        auto device = str_param(params, "device");
        if (!device) return std::unexpected(std::move(device.error()));
        const std::string selector = opt_str(params, "map").value_or("auto");
        {
            auto reg = shared.registry.write();
            if (reg.poisoned()) return poisoned();
            std::string value = selector;
            // "auto" and "none" are stored as they are. Any other selector must find a map, and
            // that map's key is stored, since midi.binding.set compares the override with a key.
            // The reply still carries the selector the caller sent.
            if (selector != "auto" && selector != "none") {
                const midi::LoadedMap* found = reg->find(selector);
                if (!found) return mod_invalid(fmt::format("unknown map '{}'", selector));
                value = found->key;
            }
            reg->set_override(*device, value);
            if (auto e = reg->save_overrides()) return std::unexpected(StudioError::io(*e));
        }
        rescan();
        return json{{"device", *device}, {"map", selector}, {"ok", true}};
    }

    if (name == "midi.port.role.set") {
        auto port = str_param(params, "port");
        if (!port) return std::unexpected(std::move(port.error()));
        auto role = str_param(params, "role");
        if (!role) return std::unexpected(std::move(role.error()));
        if (*role != "control" && *role != "instrument")
            return mod_invalid(fmt::format("role must be instrument|control, got {}", *role));
        auto reg = shared.registry.write();
        if (reg.poisoned()) return poisoned();
        // No rescan follows: dispatch_event looks up the port's role for every event, so the next
        // one already sees the change.
        reg->port_roles.insert_or_assign(
            *port, *role == "control" ? midi::PortRole::Control : midi::PortRole::Instrument);
        if (auto e = reg->save_overrides()) return std::unexpected(StudioError::io(*e));
        return json{{"ok", true}, {"port", *port}, {"role", *role}};
    }

    if (name == "midi.learn.start") {
        const auto device = opt_str(params, "device");
        {
            auto learn = shared.learn.lock();
            if (learn.poisoned()) return poisoned();
            learn->active = true;
            learn->device = device;
            // Clears the capture of an earlier session, so a later midi.binding.set cannot bind a
            // control that was moved before this start.
            learn->captured.reset();
            learn->started = shared.clock->now();
        }
        rescan();
        return json{
            {"device", device ? json(*device) : json(nullptr)}, {"learning", true}, {"ok", true}};
    }

    if (name == "midi.learn.stop") {
        {
            auto learn = shared.learn.lock();
            if (learn.poisoned()) return poisoned();
            // The captured control is deliberately left in place by this branch, as
            // midi.binding.set may still read it after learning has stopped.
            learn->active = false;
            learn->device.reset();
            learn->started.reset();
        }
        rescan();
        return json{{"learning", false}, {"ok", true}};
    }

    if (name == "midi.binding.set") {
        const json* target_v = mod_member(params, "target");
        if (!target_v) return mod_invalid("midi.binding.set requires target");
        auto target = midi::read_target(*target_v);
        if (!target) return mod_invalid(fmt::format("invalid target: {}", target.error()));
        std::optional<json> captured;
        {
            // Copies the capture so the lock is held briefly. A poisoned learn lock counts as no
            // capture, and a call that names its control and device can still go on.
            auto learn = shared.learn.lock();
            if (!learn.poisoned()) captured = learn->captured;
        }
        auto coords =
            midi::resolve_control(mod_member(params, "control"), captured ? &*captured : nullptr);
        if (!coords) return mod_invalid(coords.error());
        // An explicit device wins over the one recorded with the capture. With neither, there is
        // no port to choose a map for.
        std::optional<std::string> port = opt_str(params, "device");
        if (!port && captured) port = opt_str(*captured, "device");
        if (!port) return mod_invalid("no device given and no captured control");
        auto match = build_control_match(*coords);
        if (!match) return std::unexpected(std::move(match.error()));
        std::optional<midi::ValueMap> value_map;
        if (const json* vm = mod_member(params, "valueMap"); vm && !vm->is_null()) {
            auto read = midi::read_value_map(*vm);
            if (!read) return mod_invalid(fmt::format("invalid valueMap: {}", read.error()));
            value_map = *read;
        }
        const std::string label = opt_str(params, "label").value_or(default_label(*coords));
        midi::Binding binding{binding_id_from_label(label),
                              label,
                              *match,
                              std::move(*target),
                              value_map,
                              opt_bool(params, "enabled").value_or(true),
                              std::nullopt};

        std::string key;
        midi::MidiMap map;
        // The device's choice that names the built-in map being copied: it has to
        // name the copy afterwards, or the copy would never be the one that plays.
        std::optional<std::string> chosen_builtin;
        {
            auto reg = shared.registry.read();
            if (reg.poisoned()) return poisoned();
            if (const midi::LoadedMap* m = reg->resolve(*port)) {
                map = m->map;
                // A map that is not the user's own is copied, not edited: a key "x" gives the copy
                // the key "x-user". A user map keeps its key and is replaced by the edited
                // version.
                key = m->source == "user" ? m->key : m->key + "-user";
                // True only when the port has an explicit override naming this very map. A port
                // without one, or set to "auto", needs no change of override afterwards.
                if (auto o = reg->overrides.find(*port);
                    m->source != "user" && o != reg->overrides.end() && o->second == m->key)
                    chosen_builtin = m->key;
            } else {
                key = midi::sanitize(*port);
                map = new_map_for(*port);
            }
        }
        upsert_binding(map, std::move(binding));
        // Read back after the insert, because upsert_binding may have added a suffix to the id.
        const std::string final_id = map.bindings.back().id;
        // All edits so far were made on a local copy, so a map that fails here reaches neither the
        // disk nor the registry.
        if (auto bad = midi::validate_map(map)) return mod_invalid(*bad);
        if (auto ok = persist_map(shared, key, map); !ok) return std::unexpected(ok.error());
        if (chosen_builtin) {
            auto reg = shared.registry.write();
            if (reg.poisoned()) return poisoned();
            // The lock was free while the map was saved, so the override is looked up again and
            // moved to the copy only if it still names the built-in map. A choice made in the
            // meantime is kept.
            if (auto o = reg->overrides.find(*port);
                o != reg->overrides.end() && o->second == *chosen_builtin) {
                reg->set_override(*port, key);
                if (auto e = reg->save_overrides()) return std::unexpected(StudioError::io(*e));
            }
        }
        rescan();
        return json{{"binding", final_id}, {"device", *port}, {"map", key}, {"ok", true}};
    }

    if (name == "midi.binding.clear") {
        auto device = str_param(params, "device");
        if (!device) return std::unexpected(std::move(device.error()));
        // Passes no capture, unlike midi.binding.set, so what was learned last cannot decide which
        // binding is removed.
        auto coords = midi::resolve_control(mod_member(params, "control"), nullptr);
        if (!coords) return mod_invalid(coords.error());
        auto match = build_control_match(*coords);
        if (!match) return std::unexpected(std::move(match.error()));
        std::string key;
        midi::MidiMap map;
        {
            auto reg = shared.registry.read();
            if (reg.poisoned()) return poisoned();
            const midi::LoadedMap* m = reg->resolve(*device);
            // Clearing works on user maps alone. A port that still resolves to a built-in map is
            // refused, and no copy is made for it.
            if (!m || m->source != "user")
                return mod_invalid(fmt::format("no user overlay map to clear for '{}'", *device));
            key = m->key;
            map = m->map;
        }
        const auto removed = std::erase_if(map.bindings, [&](const midi::Binding& b) {
            return midi::same_control(b.match, *match);
        });
        // Stops before persist_map, so a request that matches nothing causes no write and no
        // reload.
        if (removed == 0) return mod_invalid("no matching binding to clear");
        if (auto ok = persist_map(shared, key, map); !ok) return std::unexpected(ok.error());
        rescan();
        return json{{"cleared", true}, {"device", *device}, {"ok", true}};
    }

    if (name == "midi.map.import") {
        auto source = str_param(params, "sourcePath");
        if (!source) return std::unexpected(std::move(source.error()));
        const bool overwrite = opt_bool(params, "overwrite").value_or(false);
        std::optional<fs::path> data_dir;
        {
            auto reg = shared.registry.read();
            if (reg.poisoned()) return poisoned();
            data_dir = reg->data_dir;
        }
        if (!data_dir)
            return mod_invalid(
                "midi.map.import needs a data dir; unavailable on an in-memory host");
        const fs::path folder = *data_dir / midi::kMapsFolder;
        auto path = checked_read_path(host, caller, *source);
        if (!path) return std::unexpected(std::move(path.error()));
        auto text = mod_read_bytes(*path);
        if (!text) return std::unexpected(std::move(text.error()));
        auto map = midi::read_map(*text);
        if (!map)
            return mod_invalid(fmt::format("source is not a valid midi map: {}", map.error()));
        // Parsing and validation both come before the folder or file is touched, so a rejected
        // source leaves the maps folder as it was.
        if (auto bad = midi::validate_map(*map)) return mod_invalid(*bad);
        // The file name comes from the source path as the caller gave it, without folder or
        // extension: "a/pads.json" has the stem "pads". An empty stem, or one that is not valid
        // UTF-8, becomes "imported".
        std::string stem = fs::path(*source).stem().string();
        if (stem.empty() || utf8_error_offset(stem)) stem = "imported";
        const std::string file_key = midi::sanitize(stem);
        const fs::path dest = folder / fmt::format("{}.json", file_key);
        std::error_code ec;
        // Taken before the file is replaced, since the reply reports it as replacedFile.
        const bool existed = fs::exists(dest, ec);
        if (existed && !overwrite)
            return mod_invalid(fmt::format(
                "a map named {}.json already exists; pass overwrite:true to replace it", file_key));
        fs::create_directories(folder, ec);
        if (ec) return std::unexpected(StudioError::io(ec));
        // Stores the source text itself rather than the parsed map written out again, so its
        // layout is kept.
        if (auto e = midi::replace_file(dest, *text)) return std::unexpected(StudioError::io(*e));
        if (auto ok = reload_registry(shared); !ok) return std::unexpected(ok.error());
        rescan();
        return json{{"bindings", map->bindings.size()},
                    {"file", fmt::format("{}.json", file_key)},
                    {"name", map->name},
                    {"ok", true},
                    {"replacedFile", existed},
                    {"shadowsBundled", MapRegistry::is_bundled_key(file_key)}};
    }

    if (name == "midi.map.export") {
        auto selector = str_param(params, "map");
        if (!selector) return std::unexpected(std::move(selector.error()));
        auto output = str_param(params, "outputPath");
        if (!output) return std::unexpected(std::move(output.error()));
        std::string content;
        std::string map_name;
        std::size_t bindings = 0;
        {
            // The map pointer refers into the registry, so the name, the count and the text are
            // all copied before this lock ends.
            auto reg = shared.registry.read();
            if (reg.poisoned()) return poisoned();
            const midi::LoadedMap* m = reg->find(*selector);
            if (!m) return mod_invalid(fmt::format("unknown map '{}'", *selector));
            map_name = m->map.name;
            bindings = m->map.bindings.size();
            std::optional<std::string> file_text;
            if (reg->data_dir) {
                auto t = mod_read_bytes(*reg->data_dir / midi::kMapsFolder / (m->key + ".json"));
                if (t) file_text = std::move(*t);
            }
            // The file in the maps folder comes first, so an export gives its exact text. Next
            // comes the built-in text for the key, and a map found in neither place, such as one
            // kept only in memory, is written out from its parsed form.
            if (file_text)
                content = std::move(*file_text);
            else if (auto builtin = midi::builtin_text(m->key))
                content = std::string(*builtin);
            else
                content = midi::write_map(m->map).value_or(std::string());
        }
        auto path = checked_write_path(host, caller, fs::path(*output));
        if (!path) return std::unexpected(std::move(path.error()));
        if (auto ok = write_bytes(*path, content); !ok) return std::unexpected(ok.error());
        return json{{"bindings", bindings},
                    {"map", *selector},
                    {"name", map_name},
                    {"ok", true},
                    {"outputPath", *output}};
    }

    if (name == "midi.reload") {
        if (auto ok = reload_registry(shared); !ok) return std::unexpected(ok.error());
        rescan();
        // A fresh read lock, taken after reload_registry has released its write lock. The count
        // covers every map in the registry, not just the user's.
        auto reg = shared.registry.read();
        if (reg.poisoned()) return poisoned();
        return json{{"maps", reg->maps.size()}, {"ok", true}};
    }

    return std::unexpected(StudioError::unsupported(fmt::format("unknown midi command {}", name)));
}

}  // namespace velkor::agent_surface
