// Which binding an event fires and what it becomes; the last event, the
// assistant queue and the snapshot.
#include "velkor/midi/resolve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velkor::midi {

using nlohmann::json;

namespace {

// "$track:" and an unsigned decimal index (one leading "+" allowed).
std::optional<std::size_t> track_index(std::string_view s) {
    // Only a whole decimal number gives an index. "$track:2" and "$track:+2" both yield 2, while
    // "$track:", "$track:++2" and "$track:2a" yield nothing.
    constexpr std::string_view kPrefix = "$track:";
    if (!s.starts_with(kPrefix)) return std::nullopt;
    std::string_view digits = s.substr(kPrefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::size_t d = static_cast<std::size_t>(c - '0');
        // Tested before the multiplication, because unsigned arithmetic wraps silently. With a
        // 64-bit size_t, 18446744073709551615 still fits: at its last digit n equals the limit
        // 1844674407370955161. A final 6 lowers that limit by one and is refused.
        if (n > (std::numeric_limits<std::size_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

int specificity(const ControlMatch& m) {
    return m.type == ControlType::PitchBend ? 2 : 3;
}

bool matches(const ControlMatch& m, const MidiEvent& e) {
    if (m.type != e.kind || m.channel != e.channel) return false;
    return m.type == ControlType::PitchBend || m.number == e.number;
}

// Toggles are settled here from the state in ctx, so the command that leaves names a definite
// action. No value means that the event does nothing.
std::optional<Prepared> builtin(const BuiltinTarget& b, const DispatchCtx& ctx) {
    if (b.name == "undo" || b.name == "redo") return PreparedCommand{b.name, json::object()};
    if (b.name == "record.toggle") {
        // Recording is tested before the armed track, so a take can be stopped after its track was
        // disarmed.
        if (ctx.recording) return PreparedCommand{"record.stop", json::object()};
        if (ctx.armed_track)
            return PreparedCommand{"record.start", json{{"trackId", *ctx.armed_track}}};
        return std::nullopt;
    }
    if (b.name == "transport.toggle")
        return PreparedCommand{ctx.playing ? "transport.stop" : "transport.play", json::object()};
    if (b.name == "metronome.toggle")
        return PreparedCommand{"transport.metronome", json{{"enabled", !ctx.metronome}}};
    if (b.name == "mix.gain.nudge") {
        if (!b.params.is_object()) return std::nullopt;
        auto tid = b.params.find("trackId");
        if (tid == b.params.end() || !tid->is_string()) return std::nullopt;
        const auto& text = tid->get_ref<const std::string&>();
        std::size_t index = 0;
        // trackId is a position such as "$track:0" or a literal id. Text that track_index cannot
        // read is looked up among the ids and fails if no track has it.
        if (auto i = track_index(text)) {
            index = *i;
        } else {
            auto it = std::find(ctx.track_ids.begin(), ctx.track_ids.end(), text);
            if (it == ctx.track_ids.end()) return std::nullopt;
            index = static_cast<std::size_t>(it - ctx.track_ids.begin());
        }
        if (index >= ctx.track_ids.size()) return std::nullopt;
        double delta = 0.0;
        if (auto d = b.params.find("deltaDb"); d != b.params.end() && d->is_number())
            delta = d->get<double>();
        // A track without a stored gain starts from 0 dB. The command carries the resulting gain,
        // not the step: -6 with a deltaDb of 1.5 asks for -4.5 if the limits allow it.
        const double current = index < ctx.track_gains.size() ? ctx.track_gains[index] : 0.0;
        const double gain = std::clamp(current + delta, kGainFloorDb, kGainCeilingDb);
        return PreparedCommand{"mix.gain",
                               json{{"gainDb", gain}, {"trackId", ctx.track_ids[index]}}};
    }
    return std::nullopt;
}

json binding_entry(const Binding& b, std::string_view port, bool control_role) {
    const bool note = b.match.type == ControlType::NoteOn || b.match.type == ControlType::NoteOff;
    return json{{"enabled", b.enabled},
                {"id", b.id},
                {"label", b.label},
                {"match", control_match_json(b.match)},
                {"port", std::string(port)},
                {"suppressedByRole", note && !control_role},
                {"target", target_json(b.target)},
                {"targetSummary", target_summary(b.target)}};
}

}  // namespace

double binding_value(const Binding& binding, const MidiEvent& event) noexcept {
    const double raw = raw_value(event);
    // Without a value map the raw value is scaled by the MIDI data range and not clamped: 127
    // gives 1.0 and 64 about 0.504.
    if (!binding.value_map) return raw / 127.0;
    return apply_value_map(*binding.value_map, raw);
}

std::vector<Prepared> resolve(const MidiEvent& event, const DispatchCtx& ctx,
                              const std::vector<Binding>& bindings) {
    const Binding* chosen = nullptr;
    for (const auto& b : bindings) {
        if (!matches(b.match, event)) continue;
        // Only a strictly higher specificity replaces the choice, so among equals the earliest
        // binding in the list wins.
        if (!chosen || specificity(b.match) > specificity(chosen->match)) chosen = &b;
    }
    // The enabled flag is read only after the choice. A disabled binding that wins therefore
    // silences the event instead of letting a later match take over.
    if (!chosen || !chosen->enabled) return {};
    if (const auto* a = std::get_if<AssistantTarget>(&chosen->target))
        return {PreparedInstruction{a->instruction, chosen->id}};
    if (const auto* c = std::get_if<CommandTarget>(&chosen->target)) {
        // replace() edits in place, so it gets a copy and the binding keeps its placeholders for
        // the next event. If it fails, the half-filled copy is dropped.
        json params = c->params;
        if (!replace(params, ctx, binding_value(*chosen, event))) return {};
        return {PreparedCommand{c->name, std::move(params)}};
    }
    if (auto p = builtin(std::get<BuiltinTarget>(chosen->target), ctx)) return {std::move(*p)};
    return {};
}

// Walks the template depth first and fills string values that are placeholders as a whole; keys
// and longer texts stay. After a false result, values visited earlier may already be overwritten.
bool replace(json& t, const DispatchCtx& ctx, double value) {
    if (t.is_object()) {
        for (auto& [k, v] : t.items())
            if (!replace(v, ctx, value)) return false;
        return true;
    }
    if (t.is_array()) {
        for (auto& e : t)
            if (!replace(e, ctx, value)) return false;
        return true;
    }
    if (!t.is_string()) return true;
    const auto& s = t.get_ref<const std::string&>();
    if (s == "$value") {
        // JSON has no NaN or infinity, so such a result of a value map is sent as null. The
        // assignment destroys the string s refers to, so s must not be read after it.
        t = std::isfinite(value) ? json(value) : json(nullptr);
        return true;
    }
    if (s.starts_with("$track:")) {
        // Text with this prefix is never passed on unresolved: "$track:x" fails, and so does
        // "$track:2" when there are two tracks.
        auto index = track_index(s);
        if (!index || *index >= ctx.track_ids.size()) return false;
        t = ctx.track_ids[*index];
    }
    return true;
}

// Makes the same exact comparison as replace(), at any depth. Iterating an object yields its
// values, so a key named "$value" does not count.
bool contains_value(const json& t) {
    if (t.is_string()) return t.get_ref<const std::string&>() == "$value";
    if (t.is_object() || t.is_array()) {
        for (const auto& e : t)
            if (contains_value(e)) return true;
    }
    return false;
}

std::string target_summary(const Target& target) {
    if (const auto* c = std::get_if<CommandTarget>(&target)) return "command " + c->name;
    if (const auto* b = std::get_if<BuiltinTarget>(&target)) return "builtin " + b->name;
    return "Vantorel instruction";
}

std::expected<ControlCoords, std::string> resolve_control(const json* control,
                                                          const json* captured) {
    // An explicit JSON null counts as not given and falls back to the captured control, which then
    // has to pass the same checks.
    const json* c = (control && !control->is_null()) ? control : captured;
    if (!c) return std::unexpected("no control given and no captured control");
    ControlCoords out;
    auto type = c->is_object() ? c->find("type") : c->end();
    if (!c->is_object() || type == c->end() || !type->is_string())
        return std::unexpected("control.type is required");
    out.type = type->get<std::string>();
    auto channel = c->find("channel");
    if (channel == c->end() || !channel->is_number_integer() ||
        (channel->is_number_integer() && !channel->is_number_unsigned() &&
         channel->get<std::int64_t>() < 0))
        return std::unexpected("control.channel is required");
    out.channel = static_cast<std::uint8_t>(channel->get<std::uint64_t>() & 0xFF);
    // The number is optional: if it is absent, negative or not an integer, out.number keeps its
    // initial value and no error is returned.
    auto number = c->find("number");
    if (number != c->end() && number->is_number_integer() &&
        (number->is_number_unsigned() || number->get<std::int64_t>() >= 0))
        out.number = static_cast<std::uint8_t>(number->get<std::uint64_t>() & 0xFF);
    return out;
}

void record_last_event(MidiShared& shared, std::string_view port, const MidiEvent& e) {
    // Taken before the lock, so a number is used up even when the lock is poisoned. Two identical
    // events still differ in seq.
    const std::uint64_t seq = shared.next_event_seq.fetch_add(1);
    auto last = shared.last_event.lock();
    if (last.poisoned()) return;
    *last = json{{"channel", e.channel},
                 {"number", e.kind == ControlType::PitchBend ? json(nullptr) : json(e.number)},
                 {"port", std::string(port)},
                 {"seq", seq},
                 {"type", control_type_name(e.kind)},
                 {"value", e.value}};
}

void queue_instruction(MidiShared& shared, std::string_view port,
                       const PreparedInstruction& instruction) {
    const std::uint64_t seq = shared.next_instruction_seq.fetch_add(1);
    auto queue = shared.instruction_queue.lock();
    if (queue.poisoned()) return;
    queue->push_back(json{{"bindingId", instruction.binding_id},
                          {"instruction", instruction.instruction},
                          {"port", std::string(port)},
                          {"seq", seq}});
    // Trimmed after the push, so the oldest entries go first; a reader sees the dropped ones as
    // missing seq numbers.
    while (queue->size() > kInstructionQueueCap)
        queue->pop_front();
}

// The map is reached through a pointer into the registry, so the caller has to keep the registry
// locked for the whole call.
std::vector<json> active_bindings_for(const PortState& port, const MapRegistry* registry) {
    if (!port.connected || !registry) return {};
    const LoadedMap* map = registry->resolve(port.name);
    if (!map) return {};
    const bool control = registry->role_of(port.name) == PortRole::Control;
    std::vector<json> out;
    out.reserve(map->map.bindings.size());
    for (const auto& b : map->map.bindings)
        out.push_back(binding_entry(b, port.name, control));
    return out;
}

json snapshot_json(const MidiShared& shared) {
    const bool enabled = shared.enabled.load();
    // Copied so that the ports lock is released before the registry lock is taken; a poisoned lock
    // leaves the list empty.
    std::vector<PortState> ports;
    {
        auto p = shared.ports.lock();
        if (!p.poisoned()) ports = *p;
    }
    json port_list = json::array();
    json active = json::array();
    json maps = json::array();
    json learn = json::object();
    json last = nullptr;
    json pending = json::array();
    std::uint64_t next_seq = 0;
    {
        // Held to the end of the block, because r and the LoadedMap pointers refer into the
        // registry. The learn, event and queue locks are taken inside it one by one, so code that
        // waits to write the registry while holding one of them could deadlock.
        auto reg = shared.registry.read();
        // With a poisoned registry the ports are still listed, but as instruments without a map or
        // active bindings.
        const MapRegistry* r = reg.poisoned() ? nullptr : &*reg;
        for (const auto& port : ports) {
            json entry{{"connected", port.connected}, {"map", nullptr},
                       {"mapKey", nullptr},           {"name", port.name},
                       {"override", nullptr},         {"role", "instrument"},
                       {"source", nullptr},           {"tested", nullptr},
                       {"unsupportedReason", nullptr}};
            if (r) {
                entry["role"] = port_role_name(r->role_of(port.name));
                if (auto o = r->overrides.find(port.name); o != r->overrides.end())
                    entry["override"] = o->second;
                if (const LoadedMap* m = r->resolve(port.name)) {
                    entry["map"] = m->map.name;
                    entry["mapKey"] = m->key;
                    entry["source"] = m->source;
                    entry["tested"] = m->map.tested;
                } else if (auto why = r->unsupported_reason_for(port.name)) {
                    entry["unsupportedReason"] = *why;
                }
            }
            port_list.push_back(std::move(entry));
        }
        for (const auto& port : ports)
            for (auto& b : active_bindings_for(port, r))
                active.push_back(std::move(b));
        if (r) maps = r->json();
        {
            auto l = shared.learn.lock();
            if (!l.poisoned()) learn = l->json(shared.clock->now());
        }
        {
            auto e = shared.last_event.lock();
            if (!e.poisoned() && *e) last = **e;
        }
        next_seq = shared.next_instruction_seq.load();
        {
            auto q = shared.instruction_queue.lock();
            if (!q.poisoned())
                for (const auto& i : *q)
                    pending.push_back(i);
        }
    }
    return json{{"activeBindings", std::move(active)},
                {"enabled", enabled},
                {"lastEvent", std::move(last)},
                {"learn", std::move(learn)},
                {"maps", std::move(maps)},
                {"ports", std::move(port_list)},
                {"vantorel", {{"nextSeq", next_seq}, {"pending", std::move(pending)}}}};
}

}  // namespace velkor::midi
