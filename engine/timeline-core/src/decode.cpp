/*
 * Turns a command in JSON form into a Cmd or a ReadError. decode_envelope and Cmd::from_wire both
 * reduce their input to a member list for decode_envelope_members, which resolves the name to an
 * index and passes the params to read_params, where the reader for that index is chosen. Trees are
 * taken by value because the readers move their contents out. The first error ends the decoding.
 */
#include "velkor/timeline_core/decode.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "decode_read.hpp"

namespace velkor::timeline_core {

using namespace decode_detail;

namespace {

template <FieldRecord R>
std::expected<R, ReadError> read_nested_value(json& v, ParamsForm form) {
    R record{};
    if (auto st = Reader{form}.read(record, v); !st) return std::unexpected(std::move(st.error()));
    return record;
}

Unexpected name_type_error(const json& v) {
    return type_error(v, "a string");
}

std::expected<std::size_t, ReadError> resolve_name(const json& v) {
    const auto* s = v.get_ptr<const std::string*>();
    if (!s) return name_type_error(v);
    if (auto index = cmd_index_of(*s)) return *index;
    return std::unexpected(unknown_variant(*s, cmd_names));
}

}  // namespace

std::expected<Cmd, ReadError> read_params(std::size_t index, json params, ParamsForm form) {
    // The range tables are indexed without a check of their own, so this test has to come first.
    if (index >= cmd_count) {
        return std::unexpected(
            ReadError{"command index " + std::to_string(index) + " is out of range"});
    }
    // Range ends are exclusive: with ends 30, 60 and 90, index 60 goes to read_cmd_fn_2, which
    // takes table entry 60 - 60 = 0.
    ReadCmdFn fn = index < kCmdRangeEnds[0]   ? read_cmd_fn_0(index)
                   : index < kCmdRangeEnds[1] ? read_cmd_fn_1(index)
                   : index < kCmdRangeEnds[2] ? read_cmd_fn_2(index)
                                              : read_cmd_fn_3(index);
    return fn(params, form);
}

std::expected<NoteSpec, ReadError> read_note_spec(json value, ParamsForm form) {
    return read_nested_value<NoteSpec>(value, form);
}

std::expected<NoteTiming, ReadError> read_note_timing(json value, ParamsForm form) {
    return read_nested_value<NoteTiming>(value, form);
}

// Takes members in the order given. Params that follow the name are decoded at once as Structured;
// params that precede it wait in `held` and are decoded as Buffered, which changes some messages
// and what an enumeration accepts.
std::expected<Cmd, ReadError> decode_envelope_members(std::vector<EnvelopeMember> members) {
    std::optional<std::size_t> index;  // the resolved name
    std::optional<json> held;          // "params" met before "name"
    std::optional<Cmd> cmd;            // the decoded command
    bool params_seen = false;
    for (auto& [key, value] : members) {
        if (key == "name") {
            if (index) return std::unexpected(ReadError{"duplicate field `name`"});
            auto resolved = resolve_name(value);
            if (!resolved) return std::unexpected(std::move(resolved.error()));
            index = *resolved;
            if (held) {
                auto decoded = read_params(*index, std::move(*held), ParamsForm::Buffered);
                held.reset();
                if (!decoded) return decoded;
                cmd = std::move(*decoded);
            }
        } else if (key == "params") {
            // A separate flag covers both params still held and params already decoded.
            if (params_seen) return std::unexpected(ReadError{"duplicate field `params`"});
            params_seen = true;
            if (index) {
                auto decoded = read_params(*index, std::move(value), ParamsForm::Structured);
                if (!decoded) return decoded;
                cmd = std::move(*decoded);
            } else {
                held = std::move(value);
            }
        }
        // Any other member is skipped without being looked at.
    }
    // Params without a name end up here still undecoded. If both members are absent, the name is
    // the one reported.
    if (!index) return std::unexpected(ReadError{"missing field `name`"});
    if (!cmd) return std::unexpected(ReadError{"missing field `params`"});
    return std::move(*cmd);
}

std::expected<Cmd, ReadError> decode_envelope(json envelope) {
    auto* obj = envelope.get_ptr<json::object_t*>();
    if (!obj) return type_error(envelope, "a command envelope with \"name\" and \"params\"");
    std::vector<EnvelopeMember> members;
    members.reserve(obj->size());
    // Extracting nodes lets the keys move as well as the values. The object yields keys in byte
    // order, so "name" precedes "params" and the params are read as Structured.
    while (!obj->empty()) {
        auto node = obj->extract(obj->begin());
        members.emplace_back(std::move(node.key()), std::move(node.mapped()));
    }
    return decode_envelope_members(std::move(members));
}

std::expected<Cmd, ReadError> Cmd::from_wire(std::string_view name, json params) {
    std::vector<EnvelopeMember> members;
    members.reserve(2);
    // The name goes first so that the params are read as Structured.
    members.emplace_back("name", json(name));
    members.emplace_back("params", std::move(params));
    return decode_envelope_members(std::move(members));
}

}  // namespace velkor::timeline_core
