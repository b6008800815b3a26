/*
 * Gives Cmd its copy, move, compare and destroy behaviour and writes it back out as JSON. A Cmd
 * pairs a command index with an untyped record pointer, and the index selects the row of kOps
 * whose functions cast that pointer back to the record's real type. Index and record therefore
 * have to change together. Output runs from envelope() through params_value() and the table row to
 * write_wire_value, whose overloads for basic types close the file.
 */
#include "velkor/timeline_core/cmd.hpp"

namespace velkor::timeline_core {

// Linear scan for an exact, case-sensitive match. The position found is the command index that
// kOps and the parameter readers are addressed by.
std::optional<std::size_t> cmd_index_of(std::string_view wire) noexcept {
    for (std::size_t i = 0; i < cmd_names.size(); ++i) {
        if (cmd_names[i] == wire) return i;
    }
    return std::nullopt;
}

namespace {

// What a Cmd does with its record, per record type.
struct RecordOps {
    void* (*clone)(const void*);
    void (*destroy)(void*) noexcept;
    bool (*equal)(const void*, const void*);
    nlohmann::json (*write)(const void*);
};

template <class R>
constexpr RecordOps ops_for() {
    return RecordOps{
        [](const void* p) -> void* { return new R(*static_cast<const R*>(p)); },
        [](void* p) noexcept { delete static_cast<R*>(p); },
        [](const void* a, const void* b) {
            return *static_cast<const R*>(a) == *static_cast<const R*>(b);
        },
        [](const void* p) { return write_wire_value(*static_cast<const R*>(p)); },
    };
}

// Rows follow the order of the command list, and each row casts without a check, so a row must
// stand at the index of its own record type.
constexpr RecordOps kOps[] = {
#define VELKOR_CMD_OPS(wire, Record, alt) ops_for<Record>(),
    VELKOR_TIMELINE_CMDS(VELKOR_CMD_OPS)
#undef VELKOR_CMD_OPS
};
static_assert(std::size(kOps) == cmd_count);

}  // namespace

// Deep copy through the table; a source without a record is copied as one without a record.
Cmd::Cmd(const Cmd& other)
    : index_(other.index_),
      record_(other.record_ ? kOps[other.index_].clone(other.record_) : nullptr) {}

// The source keeps its index but loses its record, so its destructor frees nothing.
Cmd::Cmd(Cmd&& other) noexcept : index_(other.index_), record_(other.record_) {
    other.record_ = nullptr;
}

Cmd& Cmd::operator=(const Cmd& other) {
    if (this != &other) {
        // The copy is made first: if cloning throws, this object still holds its old record.
        Cmd copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Cmd& Cmd::operator=(Cmd&& other) noexcept {
    if (this != &other) {
        // The old record must go while index_ still names its type; after the next line the wrong
        // delete would run.
        if (record_) kOps[index_].destroy(record_);
        index_ = other.index_;
        record_ = other.record_;
        other.record_ = nullptr;
    }
    return *this;
}

Cmd::~Cmd() {
    if (record_) kOps[index_].destroy(record_);
}

bool operator==(const Cmd& a, const Cmd& b) {
    if (a.index_ != b.index_) return false;
    // Reached with equal indices: two empty commands are equal, an empty and a filled one are not.
    if (!a.record_ || !b.record_) return a.record_ == b.record_;
    return kOps[a.index_].equal(a.record_, b.record_);
}

nlohmann::json Cmd::params_value() const {
    // A moved-from command has no record to write and yields {}.
    if (!record_) return nlohmann::json::object();
    return kOps[index_].write(record_);
}

nlohmann::json Cmd::envelope() const {
    nlohmann::json out = nlohmann::json::object();
    out["name"] = std::string(name());
    out["params"] = params_value();
    return out;
}

namespace detail {
// Kept out of line: inlined into every record writer, nlohmann's insertion
// code makes this file very costly to compile.
[[gnu::noinline]] void put_member(nlohmann::json& object, std::string_view key,
                                  nlohmann::json&& value) {
    // An existing key has its value replaced. get_ref throws if the value is not an object.
    object.get_ref<nlohmann::json::object_t&>().insert_or_assign(std::string(key),
                                                                 std::move(value));
}
[[gnu::noinline]] void push_item(nlohmann::json& array, nlohmann::json&& value) {
    array.get_ref<nlohmann::json::array_t&>().push_back(std::move(value));
}
}  // namespace detail

nlohmann::json write_wire_value(const std::string& v) {
    return v;
}
nlohmann::json write_wire_value(bool v) {
    return v;
}
nlohmann::json write_wire_value(std::uint8_t v) {
    return static_cast<std::uint64_t>(v);
}
nlohmann::json write_wire_value(std::uint32_t v) {
    return static_cast<std::uint64_t>(v);
}
nlohmann::json write_wire_value(std::uint64_t v) {
    return v;
}
nlohmann::json write_wire_value(std::int32_t v) {
    return static_cast<std::int64_t>(v);
}
nlohmann::json write_wire_value(std::int64_t v) {
    return v;
}
nlohmann::json write_wire_value(const Num& v) {
    return v.to_json();
}
nlohmann::json write_wire_value(const JsonValue& v) {
    return v;
}
nlohmann::json write_wire_value(const JsonObject& v) {
    return nlohmann::json(v);
}
nlohmann::json write_wire_value(const TextMap& v) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : v)
        out[key] = value;
    return out;
}
nlohmann::json write_wire_value(const ParamRef& v) {
    return v.text();
}
nlohmann::json write_wire_value(const NodeRef& v) {
    return v.wire_name();
}

}  // namespace velkor::timeline_core
