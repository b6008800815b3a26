// The controller map reader, writer and checks.
#include "velkor/midi/map.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <fmt/format.h>

#include "velkor/timeline_core/catalog.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::midi {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Keys repeated inside one object are listed under this member. No key read
// from JSON text can hold the byte 0xFF (the parser insists on UTF-8), so it
// never meets a real key.
const std::string kRepeated = "\xFF\xFFrepeated";

// Builds the tree like nlohmann's own DOM builder, except that a repeated
// key keeps its last value and is noted in its object.
class RepeatNotingBuilder {
  public:
    // Takes the parser's events one at a time and writes into the caller's root, which must
    // outlive the builder. Returning false from an event stops the parse.
    explicit RepeatNotingBuilder(json& root) : root_(root) {}

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    // The number's source text is ignored; the parsed double is what is kept.
    bool number_float(json::number_float_t v, const std::string&) { return put(json(v)); }
    bool string(std::string& v) { return put(json(std::move(v))); }
    bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }
    // The size argument is unused, as JSON text doesn't announce how many members follow.
    bool start_object(std::size_t) {
        if (!may_open()) return false;
        // The pointer stays valid while the object is open: its parent takes no further element
        // until end_object pops this one.
        json* at = put_slot(json::object());
        stack_.push_back(at);
        return true;
    }
    bool key(std::string& k) {
        json& obj = *stack_.back();
        // Notes the key before its slot is reused: {"a":1,"a":2} becomes a = 2 with "a" listed
        // under kRepeated. A key given three times is listed twice.
        if (obj.contains(k)) obj[kRepeated].push_back(k);
        // The slot is remembered for the value event that comes next. If that value is a
        // container, put_slot fills the slot and the container goes on the stack.
        key_ = &obj[k];
        *key_ = nullptr;
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (!may_open()) return false;
        json* at = put_slot(json::array());
        stack_.push_back(at);
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    // Keeps the parser's message, which read_map returns as its error.
    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        error_ = e.what();
        return false;
    }
    const std::optional<std::string>& error() const { return error_; }

  private:
    // The engine's nesting limit, refused before the tree grows: a map file
    // is outside text, and its readers walk the tree recursively.
    bool may_open() {
        // Counts the containers now open, so exactly kMaxJsonDepth levels are accepted and one
        // more is refused. The error has to be set here, because the parser doesn't call
        // parse_error when an event returns false.
        if (stack_.size() < timeline_core::kMaxJsonDepth) return true;
        error_ = fmt::format("JSON nesting is deeper than {} levels", timeline_core::kMaxJsonDepth);
        return false;
    }
    bool put(json v) {
        put_slot(std::move(v));
        return true;
    }
    // Places a value where the parse stands (the root, the end of the open array or the slot of
    // the last key) and returns its address, so that containers can be pushed on the stack.
    json* put_slot(json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        *key_ = std::move(v);
        return key_;
    }

    // The stack holds pointers into the root's tree, innermost container last; it owns nothing.
    // key_ is meaningful only between a key event and the value after it.
    json& root_;
    std::vector<json*> stack_;
    json* key_ = nullptr;
    std::optional<std::string> error_;
};

// Removes the repeat notes from a value that is kept as it was written.
void strip_notes(json& v) {
    // Erased before the walk, so the note itself isn't visited; where no key was repeated the
    // erase does nothing. Nested objects carry their own notes, hence the recursion.
    if (v.is_object()) {
        v.erase(kRepeated);
        for (auto& [k, member] : v.items())
            strip_notes(member);
    } else if (v.is_array()) {
        for (auto& e : v)
            strip_notes(e);
    }
}

using Fail = std::unexpected<std::string>;

// One record of the format: an object whose named keys may not repeat.
class Record {
  public:
    // Keeps a reference and a view, so the JSON value and the label must outlive the record. The
    // label appears in the error messages.
    Record(const json& v, std::string_view what) : v_(v), what_(what) {}

    // To be called before the readers, as it settles that the value is an object. Only the named
    // keys are tested: a repeated key the format doesn't know passes, like any other unknown key.
    std::optional<std::string> check(std::initializer_list<std::string_view> keys) const {
        if (!v_.is_object()) return fmt::format("{} must be an object", what_);
        auto it = v_.find(kRepeated);
        if (it == v_.end()) return std::nullopt;
        for (const auto& k : *it)
            for (auto name : keys)
                if (k.get<std::string>() == name)
                    return fmt::format("duplicate key \"{}\" in {}", name, what_);
        return std::nullopt;
    }
    // Null means the key is absent; a key present with a JSON null gives a pointer to that null.
    // The readers below treat the two differently.
    const json* find(std::string_view key) const {
        auto it = v_.find(key);
        return it == v_.end() ? nullptr : &*it;
    }
    // For required keys: absence, null and any other type are errors.
    std::expected<std::string, std::string> text(std::string_view key) const {
        const json* v = find(key);
        if (!v) return Fail(fmt::format("missing key \"{}\" in {}", key, what_));
        if (!v->is_string()) return Fail(fmt::format("\"{}\" in {} must be a string", key, what_));
        return v->get<std::string>();
    }
    std::expected<std::optional<std::string>, std::string> opt_text(std::string_view key) const {
        const json* v = find(key);
        // Null counts as absent, because write_map writes null for an empty optional.
        if (!v || v->is_null()) return std::optional<std::string>();
        if (!v->is_string()) return Fail(fmt::format("\"{}\" in {} must be a string", key, what_));
        return std::optional<std::string>(v->get<std::string>());
    }
    std::expected<bool, std::string> flag(std::string_view key, bool absent) const {
        const json* v = find(key);
        // Only absence gives the default; an explicit null is refused as not a boolean.
        if (!v) return absent;
        if (!v->is_boolean())
            return Fail(fmt::format("\"{}\" in {} must be a boolean", key, what_));
        return v->get<bool>();
    }
    std::expected<std::uint8_t, std::string> byte(std::string_view key) const {
        const json* v = find(key);
        if (!v) return Fail(fmt::format("missing key \"{}\" in {}", key, what_));
        // The parser stores non-negative integers as unsigned, so values from a file come through
        // here. 256 falls through both tests and is refused, and so is 7.0, which is a float.
        if (v->is_number_unsigned() && v->get<std::uint64_t>() <= 255)
            return static_cast<std::uint8_t>(v->get<std::uint64_t>());
        // Covers JSON built in code from signed integers. Here -1 is refused rather than wrapped
        // round to 255.
        if (v->is_number_integer() && v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 255)
            return static_cast<std::uint8_t>(v->get<std::int64_t>());
        return Fail(fmt::format("\"{}\" in {} must be an integer from 0 to 255", key, what_));
    }
    // Integers and floats are both accepted and converted to double; null isn't.
    std::expected<double, std::string> number(std::string_view key, double absent) const {
        const json* v = find(key);
        if (!v) return absent;
        if (!v->is_number()) return Fail(fmt::format("\"{}\" in {} must be a number", key, what_));
        return v->get<double>();
    }

  private:
    const json& v_;
    std::string_view what_;
};

// Checks shape only. A channel of 16 to 255 passes here and is refused by validate_map.
std::expected<ControlMatch, std::string> read_match(const json& v) {
    Record r(v, "match");
    if (auto e = r.check({"type", "channel", "number"})) return Fail(*e);
    auto type_name = r.text("type");
    if (!type_name) return Fail(type_name.error());
    auto type = control_type_from(*type_name);
    if (!type) return Fail(fmt::format("unknown match type \"{}\"", *type_name));
    ControlMatch m{*type, 0, 0};
    auto channel = r.byte("channel");
    if (!channel) return Fail(channel.error());
    m.channel = *channel;
    // Pitch bend has no number: a "number" in the file is ignored and the field stays 0, in step
    // with same_control and match_ordered.
    if (*type != ControlType::PitchBend) {
        auto number = r.byte("number");
        if (!number) return Fail(number.error());
        m.number = *number;
    }
    return m;
}

// `noted` says whether the value came from RepeatNotingBuilder and may hold repeat notes. Values
// handed to read_target come from elsewhere and are kept as they are.
std::expected<Target, std::string> read_target_value(const json& v, bool noted) {
    Record r(v, "target");
    if (auto e = r.check({"kind", "name", "params", "instruction"})) return Fail(*e);
    auto kind = r.text("kind");
    if (!kind) return Fail(kind.error());
    // An instruction target returns before name and params are looked at, so those keys are
    // ignored if present.
    if (*kind == "vantorel") {
        auto instruction = r.text("instruction");
        if (!instruction) return Fail(instruction.error());
        return AssistantTarget{std::move(*instruction)};
    }
    if (*kind != "command" && *kind != "builtin")
        return Fail(fmt::format("unknown target kind \"{}\"", *kind));
    auto name = r.text("name");
    if (!name) return Fail(name.error());
    // Absent params become an empty object; present ones are kept whatever their JSON type, and
    // their meaning is checked later by validate_map.
    json params = json::object();
    if (const json* p = r.find("params")) {
        params = *p;
        // Without this the notes would be sent on as a parameter and reach the writer, where their
        // 0xFF bytes aren't valid UTF-8.
        if (noted) strip_notes(params);
    }
    if (*kind == "command") return CommandTarget{std::move(*name), std::move(params)};
    return BuiltinTarget{std::move(*name), std::move(params)};
}

std::expected<ValueMap, std::string> read_value_map_value(const json& v) {
    Record r(v, "valueMap");
    if (auto e = r.check({"inputMin", "inputMax", "outputMin", "outputMax", "curve"}))
        return Fail(*e);
    ValueMap m;
    // Each field starts at its default, which is also the value used when the key is absent, so a
    // partial map such as {"outputMax": 6} changes one field only.
    for (auto [key, field] : {std::pair{"inputMin", &m.input_min},
                              {"inputMax", &m.input_max},
                              {"outputMin", &m.output_min},
                              {"outputMax", &m.output_max}}) {
        auto n = r.number(key, *field);
        if (!n) return Fail(n.error());
        *field = *n;
    }
    if (const json* c = r.find("curve")) {
        // Unlike the whole valueMap, "curve" may not be null: leave it out to get the default.
        if (!c->is_string()) return Fail("\"curve\" in valueMap must be a string");
        const auto& s = c->get_ref<const std::string&>();
        if (s == "linear")
            m.curve = Curve::Linear;
        else if (s == "exponential")
            m.curve = Curve::Exponential;
        else if (s == "logarithmic")
            m.curve = Curve::Logarithmic;
        else
            return Fail(fmt::format("unknown curve \"{}\"", s));
    }
    return m;
}

// Reads the fields in a fixed order and returns the first error, so a binding with several
// mistakes reports one at a time.
std::expected<Binding, std::string> read_binding(const json& v) {
    Record r(v, "binding");
    if (auto e = r.check({"id", "label", "match", "target", "valueMap", "enabled", "comment"}))
        return Fail(*e);
    Binding b;
    auto id = r.text("id");
    if (!id) return Fail(id.error());
    b.id = std::move(*id);
    auto label = r.text("label");
    if (!label) return Fail(label.error());
    b.label = std::move(*label);
    const json* match = r.find("match");
    if (!match) return Fail("missing key \"match\" in binding");
    auto m = read_match(*match);
    if (!m) return Fail(m.error());
    b.match = *m;
    const json* target = r.find("target");
    if (!target) return Fail("missing key \"target\" in binding");
    // Passes true because this JSON came through the builder and its params may carry repeat
    // notes.
    auto t = read_target_value(*target, true);
    if (!t) return Fail(t.error());
    b.target = std::move(*t);
    // Null means no value map, which is how write_map writes a binding without one.
    if (const json* vm = r.find("valueMap"); vm && !vm->is_null()) {
        auto m2 = read_value_map_value(*vm);
        if (!m2) return Fail(m2.error());
        b.value_map = *m2;
    }
    // A binding that doesn't mention "enabled" is on.
    auto enabled = r.flag("enabled", true);
    if (!enabled) return Fail(enabled.error());
    b.enabled = *enabled;
    auto comment = r.opt_text("comment");
    if (!comment) return Fail(comment.error());
    b.comment = std::move(*comment);
    return b;
}

const char* curve_name(Curve c) {
    switch (c) {
        case Curve::Linear:
            return "linear";
        case Curve::Exponential:
            return "exponential";
        case Curve::Logarithmic:
            return "logarithmic";
    }
    // Only for a value outside the enumerators; the switch has no default, so the compiler can
    // warn when a new curve isn't handled.
    return "linear";
}

// A JSON value as an ordered value with its object keys in byte order.
ordered_json ordered(const json& v) {
    // nlohmann's plain object iterates in sorted key order and ordered_json keeps insertion order,
    // so copying member by member fixes the order. The same params give the same text on every
    // write.
    if (v.is_object()) {
        ordered_json o = ordered_json::object();
        for (const auto& [k, member] : v.items())
            o[k] = ordered(member);
        return o;
    }
    if (v.is_array()) {
        ordered_json a = ordered_json::array();
        for (const auto& e : v)
            a.push_back(ordered(e));
        return a;
    }
    // Scalars cross between the two JSON types through their text form.
    return ordered_json::parse(v.dump());
}

// An empty optional is written as null, not left out, so each key shows up in the file.
ordered_json opt(const std::optional<std::string>& s) {
    return s ? ordered_json(*s) : ordered_json(nullptr);
}

ordered_json match_ordered(const ControlMatch& m) {
    ordered_json o = ordered_json::object();
    o["type"] = control_type_name(m.type);
    o["channel"] = m.channel;
    // Left out for pitch bend, for which read_match doesn't ask for it.
    if (m.type != ControlType::PitchBend) o["number"] = m.number;
    return o;
}

// Writes the shape read_target_value accepts, so a new target kind has to be added in both, and in
// target_json.
ordered_json target_ordered(const Target& t) {
    ordered_json o = ordered_json::object();
    if (const auto* c = std::get_if<CommandTarget>(&t)) {
        o["kind"] = "command";
        o["name"] = c->name;
        o["params"] = ordered(c->params);
    } else if (const auto* b = std::get_if<BuiltinTarget>(&t)) {
        o["kind"] = "builtin";
        o["name"] = b->name;
        o["params"] = ordered(b->params);
    } else {
        o["kind"] = "vantorel";
        // std::get throws if the variant holds a kind not handled above, so a further kind needs
        // its own branch before this one.
        o["instruction"] = std::get<AssistantTarget>(t).instruction;
    }
    return o;
}

// ASCII only and independent of the locale; the bytes of other UTF-8 characters pass unchanged, so
// "É" and "é" stay different.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Says whether two matches mean the same physical control. Numbers are ignored for pitch bend,
// since a channel has just one bend control.
bool same_control(const ControlMatch& a, const ControlMatch& b) noexcept {
    if (a.type != b.type || a.channel != b.channel) return false;
    return a.type == ControlType::PitchBend || a.number == b.number;
}

// These spellings are the file format; control_type_from must accept exactly the same ones.
std::string_view control_type_name(ControlType type) noexcept {
    switch (type) {
        case ControlType::NoteOn:
            return "noteOn";
        case ControlType::NoteOff:
            return "noteOff";
        case ControlType::ControlChange:
            return "controlChange";
        case ControlType::PitchBend:
            return "pitchBend";
    }
    return "noteOn";
}

// Exact and case-sensitive: "noteon" gives nullopt, which read_match reports as an unknown type.
std::optional<ControlType> control_type_from(std::string_view name) noexcept {
    if (name == "noteOn") return ControlType::NoteOn;
    if (name == "noteOff") return ControlType::NoteOff;
    if (name == "controlChange") return ControlType::ControlChange;
    if (name == "pitchBend") return ControlType::PitchBend;
    return std::nullopt;
}

// Scales the raw value to 0..1, bends it by the curve and stretches it to the output range. With
// inputs 0 to 127, 127 gives t = 1. Reversed ranges work on either side, so output_min may be the
// larger one to invert a control.
double apply_value_map(const ValueMap& m, double raw) noexcept {
    double t = (raw - m.input_min) / (m.input_max - m.input_min);
    // Input outside the range sticks to the nearer end: with inputs 0 to 127, a raw 200 gives 1
    // and so output_max.
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    double f = t;
    if (m.curve == Curve::Exponential) f = t * t;
    // All curves agree at 0 and 1 and differ between. At t = 0.5 linear gives 0.5, exponential
    // 0.25 and logarithmic log10(5.5), about 0.74; on an output of -60 to 12 that is -24, -42 and
    // about -6.7.
    if (m.curve == Curve::Logarithmic) f = std::log(1.0 + 9.0 * t) / std::log(10.0);
    return m.output_min + (m.output_max - m.output_min) * f;
}

// Parses the text and checks its shape and types; whether the map makes sense is left to
// validate_map. The first error ends the read, and unknown keys are ignored.
std::expected<MidiMap, std::string> read_map(std::string_view text) {
    json root;
    RepeatNotingBuilder builder(root);
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder);
    // The builder's own text tells a syntax error from too deep a nesting; the fallback serves a
    // stop that left no message.
    if (!ok) return Fail(builder.error().value_or("the map is not JSON text"));

    Record r(root, "map");
    if (auto e = r.check({"version", "name", "device", "author", "tested", "sourceUrl",
                          "unsupportedReason", "bindings"}))
        return Fail(*e);
    MidiMap map;
    auto version = r.byte("version");
    if (!version) return Fail(version.error());
    // Any version from 0 to 255 is read; validate_map is what insists on 1.
    map.version = *version;
    auto name = r.text("name");
    if (!name) return Fail(name.error());
    map.name = std::move(*name);

    const json* device = r.find("device");
    if (!device) return Fail("missing key \"device\" in map");
    Record d(*device, "device");
    if (auto e = d.check({"namePatterns"})) return Fail(*e);
    // The device object is required but its patterns aren't. An absent list is the same as an
    // empty one, which matches no port; a null is refused.
    if (const json* patterns = d.find("namePatterns")) {
        if (!patterns->is_array()) return Fail("\"namePatterns\" in device must be an array");
        for (const auto& p : *patterns) {
            if (!p.is_string()) return Fail("every entry of \"namePatterns\" must be a string");
            map.device.name_patterns.push_back(p.get<std::string>());
        }
    }
    auto author = r.opt_text("author");
    if (!author) return Fail(author.error());
    map.author = std::move(*author);
    // A map that says nothing about testing counts as untested.
    auto tested = r.flag("tested", false);
    if (!tested) return Fail(tested.error());
    map.tested = *tested;
    auto url = r.opt_text("sourceUrl");
    if (!url) return Fail(url.error());
    map.source_url = std::move(*url);
    auto reason = r.opt_text("unsupportedReason");
    if (!reason) return Fail(reason.error());
    map.unsupported_reason = std::move(*reason);

    const json* bindings = r.find("bindings");
    if (!bindings) return Fail("missing key \"bindings\" in map");
    if (!bindings->is_array()) return Fail("\"bindings\" in map must be an array");
    for (const auto& b : *bindings) {
        // One bad binding refuses the whole map, so a caller never gets a map with bindings
        // silently missing.
        auto binding = read_binding(b);
        if (!binding) return Fail(binding.error());
        map.bindings.push_back(std::move(*binding));
    }
    return map;
}

// For a target that arrives as JSON already parsed elsewhere, so there are no repeat notes to
// strip.
std::expected<Target, std::string> read_target(const json& value) {
    return read_target_value(value, false);
}

std::expected<ValueMap, std::string> read_value_map(const json& value) {
    return read_value_map_value(value);
}

// Writes the keys in one fixed order, with two-space indentation. Only fields of MidiMap are
// written, so unknown keys in the file it was read from are lost.
std::expected<std::string, std::string> write_map(const MidiMap& map) {
    ordered_json o = ordered_json::object();
    o["version"] = map.version;
    o["name"] = map.name;
    ordered_json patterns = ordered_json::array();
    for (const auto& p : map.device.name_patterns)
        patterns.push_back(p);
    o["device"] = ordered_json::object();
    o["device"]["namePatterns"] = std::move(patterns);
    o["author"] = opt(map.author);
    o["tested"] = map.tested;
    o["sourceUrl"] = opt(map.source_url);
    o["unsupportedReason"] = opt(map.unsupported_reason);
    ordered_json bindings = ordered_json::array();
    for (const auto& b : map.bindings) {
        ordered_json e = ordered_json::object();
        e["id"] = b.id;
        e["label"] = b.label;
        e["match"] = match_ordered(b.match);
        e["target"] = target_ordered(b.target);
        if (b.value_map) {
            ordered_json vm = ordered_json::object();
            vm["inputMin"] = b.value_map->input_min;
            vm["inputMax"] = b.value_map->input_max;
            vm["outputMin"] = b.value_map->output_min;
            vm["outputMax"] = b.value_map->output_max;
            vm["curve"] = curve_name(b.value_map->curve);
            e["valueMap"] = std::move(vm);
        } else {
            // Written out as null, which read_binding takes as no value map.
            e["valueMap"] = nullptr;
        }
        e["enabled"] = b.enabled;
        e["comment"] = opt(b.comment);
        bindings.push_back(std::move(e));
    }
    o["bindings"] = std::move(bindings);
    // dump throws when a string isn't valid UTF-8; that becomes an error for the caller.
    try {
        return o.dump(2);
    } catch (const ordered_json::exception& e) {
        return Fail(e.what());
    }
}

// The plain JSON form, whose keys come out sorted; match_ordered builds the file's form, where
// "type" comes first.
json control_match_json(const ControlMatch& m) {
    json o{{"channel", m.channel}, {"type", control_type_name(m.type)}};
    if (m.type != ControlType::PitchBend) o["number"] = m.number;
    return o;
}

// Carries the params unchanged, with placeholders such as "$track:0" still in place.
json target_json(const Target& t) {
    if (const auto* c = std::get_if<CommandTarget>(&t))
        return json{{"kind", "command"}, {"name", c->name}, {"params", c->params}};
    if (const auto* b = std::get_if<BuiltinTarget>(&t))
        return json{{"kind", "builtin"}, {"name", b->name}, {"params", b->params}};
    return json{{"instruction", std::get<AssistantTarget>(t).instruction}, {"kind", "vantorel"}};
}

// Returns the first problem found, or nullopt for a valid map. Disabled bindings are checked as
// well, so switching one on later can't bring in an unchecked target.
std::optional<std::string> validate_map(const MidiMap& map) {
    if (map.version != 1) return "version must be 1";
    // The views point at the ids inside `map`, which outlives them. The search is linear, so the
    // cost grows with the square of the number of bindings.
    std::vector<std::string_view> seen;
    for (const auto& b : map.bindings) {
        if (std::find(seen.begin(), seen.end(), b.id) != seen.end())
            return fmt::format("duplicate binding id {}", b.id);
        seen.push_back(b.id);
        // The reader lets a channel go up to 255, but MIDI has sixteen, numbered 0 to 15 here as
        // decode_message gives them.
        if (b.match.channel > 15) return fmt::format("binding {} channel out of range", b.id);
        if (const auto* builtin = std::get_if<BuiltinTarget>(&b.target)) {
            // Only the builtin's name is checked here; its params aren't looked at.
            if (std::find(std::begin(kBuiltinNames), std::end(kBuiltinNames), builtin->name) ==
                std::end(kBuiltinNames))
                return fmt::format("unknown builtin {}", builtin->name);
        } else if (const auto* cmd = std::get_if<CommandTarget>(&b.target)) {
            const std::string_view n = cmd->name;
            // Refused by name before the catalog is asked, so a command the catalog knows, with
            // correct params, still can't be bound. The two prefixes cover whole families, such as
            // any name starting with "gen.".
            if (n.starts_with("gen.") || n.starts_with("txn.") || n == "project.open" ||
                n == "project.new" || n == "studio.importStemSession")
                return fmt::format("lifecycle/protocol target {} is not allowed", n);
            // The catalog expects real types, and the string "$value" would fail where a number is
            // due, so the placeholders are filled in on a copy first.
            auto checked =
                timeline_core::Catalog::get().validate_params(n, probe_params(cmd->params));
            if (!checked)
                return fmt::format("binding {} target: {}", b.id, checked.error().message());
        }
    }
    return std::nullopt;
}

// Replaces placeholders at any depth with sample values of the right type: {"trackId": "$track:0",
// "gainDb": "$value"} becomes {"trackId": "probe-track", "gainDb": 0.0}. The input isn't changed.
json probe_params(const json& params) {
    if (params.is_string()) {
        const auto& s = params.get_ref<const std::string&>();
        // Only the whole string counts: "$value" inside a longer text stays as it is.
        if (s == "$value") return json(0.0);
        if (s.starts_with("$track:")) return json("probe-track");
        return params;
    }
    if (params.is_object()) {
        json o = json::object();
        for (const auto& [k, v] : params.items())
            o[k] = probe_params(v);
        return o;
    }
    if (params.is_array()) {
        json a = json::array();
        for (const auto& e : params)
            a.push_back(probe_params(e));
        return a;
    }
    return params;
}

// Returns the length of the longest pattern found in the port name, ignoring ASCII case, or 0 for
// none, so callers can prefer the closer match. "SX-KC211 USB MIDI Interface" scores 5 for "kc211"
// and 18 for "usb midi interface", so the result is 18.
std::size_t match_specificity(std::string_view port_name,
                              const std::vector<std::string>& patterns) {
    std::string name(port_name);
    std::transform(name.begin(), name.end(), name.begin(), lower);
    std::size_t best = 0;
    for (const auto& p : patterns) {
        // Skips patterns that can't improve the result or can't fit in the name. As best starts at
        // 0, an empty pattern is skipped too; otherwise it would be found in every name.
        if (p.size() <= best || p.size() > name.size()) continue;
        std::string pat(p);
        std::transform(pat.begin(), pat.end(), pat.begin(), lower);
        if (name.find(pat) != std::string::npos) best = pat.size();
    }
    return best;
}

}  // namespace velkor::midi
