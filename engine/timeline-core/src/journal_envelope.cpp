/*
 * Converts journal entries between Envelope values and single JSON lines, and links them into a
 * hash chain. Each entry's hash covers the previous entry's hash followed by the canonical JSON of
 * the entry without its own hash, so changing an old entry breaks the check from there on. Writing
 * goes through finalize, which fills in the hash, and then to_jsonl; reading goes through
 * from_line, which checks only the shape, and then verify, which recomputes the hash. Canonical
 * bytes must therefore stay the same across changes here, or existing journals stop verifying.
 */
#include <array>
#include <cmath>
#include <utility>

#include "blake3.h"
#include "velkor/timeline_core/canonical_json.hpp"
#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::timeline_core {
namespace {

using json = nlohmann::json;

// Index = ActorKind value. Both conversions below rely on this order, and the words are part of
// the hashed bytes.
constexpr std::array<std::string_view, 5> kActorWire = {"user", "agent", "api", "copilot",
                                                        "system"};

std::unexpected<CommandError> envelope_error(std::string text) {
    return command_failure(CommandErrorKind::Envelope, std::move(text));
}

// The members of a line in canonical order, written straight from the fields
// so that hashing does not copy the parameters into a new tree. Must give the
// same bytes as write_canonical(hashed_payload() / to_line_value()).
std::expected<void, std::string> write_members(const Envelope& e, bool with_hash,
                                               std::string& out) {
    // Keys are written in byte order: actor, hash, id, inverse, name, params, result, ts. A new
    // member has to go in at its sorted place, here and in hashed_payload, or the two spellings
    // give different hashes.
    out += "{\"actor\":{\"kind\":";
    write_canonical_string(actor_kind_wire(e.actor.kind), out);
    out += ",\"name\":";
    write_canonical_string(e.actor.name, out);
    out += '}';
    // Left out when hashing, because a hash cannot cover itself.
    if (with_hash) {
        out += ",\"hash\":";
        write_canonical_string(e.hash, out);
    }
    out += ",\"id\":";
    write_canonical_string(e.id, out);
    out += ",\"inverse\":";
    if (e.inverse) {
        out += "{\"name\":";
        write_canonical_string(e.inverse->name, out);
        out += ",\"params\":";
        // On failure the text written so far stays in out, so a caller must drop or clear it.
        if (auto r = write_canonical(e.inverse->params, out); !r) return r;
        out += '}';
    } else {
        // A missing inverse is spelled out as null rather than left out, so the set of keys does
        // not vary.
        out += "null";
    }
    out += ",\"name\":";
    write_canonical_string(e.name, out);
    out += ",\"params\":";
    if (auto r = write_canonical(e.params, out); !r) return r;
    out += ",\"result\":";
    if (auto r = write_canonical(e.result, out); !r) return r;
    out += ",\"ts\":";
    write_canonical_string(e.ts, out);
    out += '}';
    return {};
}

// The previous hash goes in as the text it was given, not decoded to raw bytes, and with no
// separator before the canonical JSON.
std::string chain_hash(std::string_view previous_hash, std::string_view canonical) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, previous_hash.data(), previous_hash.size());
    blake3_hasher_update(&hasher, canonical.data(), canonical.size());
    std::array<std::uint8_t, BLAKE3_OUT_LEN> digest{};
    blake3_hasher_finalize(&hasher, digest.data(), digest.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(digest.size() * 2, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // High half first: the byte 0x3f becomes '3' then 'f', so the 32-byte digest gives 64
        // lowercase characters.
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return out;
}

std::expected<std::string, CommandError> envelope_hash(const Envelope& e,
                                                       std::string_view previous_hash) {
    std::string canonical;
    canonical.reserve(256);
    if (auto r = write_members(e, false, canonical); !r) {
        return envelope_error("canonicalization failed: " + r.error());
    }
    return chain_hash(previous_hash, canonical);
}

// Floats JSON cannot spell become null (only reachable for values built in memory).
void replace_non_finite(json& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        value = nullptr;
    } else if (value.is_binary()) {
        // Binary values have no JSON spelling either.
        value = nullptr;
    } else if (value.is_structured()) {
        // Iterates by reference over the values of an array or an object alike, so the tree is
        // changed in place at any depth.
        for (auto& item : value)
            replace_non_finite(item);
    }
}

// How a debugger would show an optional text: Some("robot") or None, with the
// text's quotes, backslashes and control characters escaped so that outside
// bytes cannot break the message apart.
std::string debug_optional(const std::string* text) {
    if (text == nullptr) return "None";
    std::string out = "Some(\"";
    for (const char ch : *text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the c < 0x20 test
        // below and be escaped; as unsigned they are copied through.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 0xF];
                    out += '}';
                } else {
                    out += ch;
                }
        }
    }
    out += "\")";
    return out;
}

// The caller must have checked that the value is an object, since get_ref throws on any other
// type. The pointer leads into that object and is null when the key is absent.
const json* journal_envelope_member(const json& object, std::string_view key) {
    const auto& map = object.get_ref<const json::object_t&>();
    const auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string_view actor_kind_wire(ActorKind kind) noexcept {
    const auto i = static_cast<std::size_t>(kind);
    // A value outside the table is written as "user" instead of reading past its end.
    return i < kActorWire.size() ? kActorWire[i] : std::string_view("user");
}

// The match is exact and case-sensitive; an unlisted word gives nullopt, which from_line turns
// into an error.
std::optional<ActorKind> actor_kind_from_wire(std::string_view text) noexcept {
    for (std::size_t i = 0; i < kActorWire.size(); ++i) {
        if (kActorWire[i] == text) return static_cast<ActorKind>(i);
    }
    return std::nullopt;
}

json result_ok() {
    return json::object({{"ok", true}});
}

// Feeding this tree to compute_entry_hash gives the same hash as finalize, as both end in
// chain_hash over the same canonical bytes.
json Envelope::hashed_payload() const {
    json payload = json::object();
    payload["actor"] =
        json::object({{"kind", std::string(actor_kind_wire(actor.kind))}, {"name", actor.name}});
    payload["id"] = id;
    payload["inverse"] = inverse
                             ? json::object({{"name", inverse->name}, {"params", inverse->params}})
                             : json(nullptr);
    payload["name"] = name;
    payload["params"] = params;
    payload["result"] = result;
    payload["ts"] = ts;
    return payload;
}

json Envelope::to_line_value() const {
    json line = hashed_payload();
    line["hash"] = hash;
    return line;
}

std::expected<Envelope, CommandError> Envelope::finalize(std::string_view previous_hash) const& {
    // The copy is a temporary, so this call picks the rvalue overload below and does not recurse.
    return Envelope(*this).finalize(previous_hash);
}

std::expected<Envelope, CommandError> Envelope::finalize(std::string_view previous_hash) && {
    auto h = envelope_hash(*this, previous_hash);
    if (!h) return std::unexpected(std::move(h.error()));
    // Set only once hashing has succeeded. The old value of hash has no influence, as it is not
    // part of the hashed bytes.
    hash = std::move(*h);
    return std::move(*this);
}

// previous_hash must be the hash of the entry directly before this one; with any other value an
// untouched entry fails too.
std::expected<void, CommandError> Envelope::verify(std::string_view previous_hash) const {
    auto computed = envelope_hash(*this, previous_hash);
    if (!computed) return std::unexpected(std::move(computed.error()));
    if (*computed != hash) {
        return envelope_error("hash mismatch on " + id + ": stored " + hash + ", computed " +
                              *computed);
    }
    return {};
}

std::string Envelope::to_jsonl() const {
    std::string out;
    out.reserve(256);
    // The usual path, with no copy of the envelope. Writing fails when a value has no canonical
    // spelling, and only then is the copy below made.
    if (write_members(*this, true, out)) return out;
    Envelope spelled = *this;
    replace_non_finite(spelled.params);
    replace_non_finite(spelled.result);
    if (spelled.inverse) replace_non_finite(spelled.inverse->params);
    // Drops the part line left by the failed attempt. The second pass writes the stored hash as it
    // is, without recomputing it.
    out.clear();
    (void)write_members(spelled, true, out);
    return out;
}

// Checks are made in a fixed order and the first failure is returned. Whether the hash fits the
// content is left to verify.
std::expected<Envelope, CommandError> Envelope::from_line(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return envelope_error("bad journal line: " + parsed.error().message);
    json& doc = *parsed;
    if (!doc.is_object()) return envelope_error("journal line is not an object");

    Envelope e;
    const json* actor = journal_envelope_member(doc, "actor");
    if (actor == nullptr || !actor->is_object())
        return envelope_error("journal line missing actor");
    const json* kind = journal_envelope_member(*actor, "kind");
    const std::string* kind_text =
        (kind != nullptr && kind->is_string()) ? &kind->get_ref<const std::string&>() : nullptr;
    // A missing kind and a kind that is not a string both end as a null kind_text and show as
    // None; an unlisted "robot" shows as Some("robot").
    const auto actor_kind = kind_text ? actor_kind_from_wire(*kind_text) : std::nullopt;
    if (!actor_kind) return envelope_error("unknown actor.kind " + debug_optional(kind_text));
    e.actor.kind = *actor_kind;
    // Optional, unlike the kind: without a string here the name keeps its default.
    if (const json* n = journal_envelope_member(*actor, "name"); n != nullptr && n->is_string()) {
        e.actor.name = n->get_ref<const std::string&>();
    }

    // An absent inverse and an explicit null both mean that the entry has none; any other
    // non-object is an error.
    if (const json* inv = journal_envelope_member(doc, "inverse");
        inv != nullptr && !inv->is_null()) {
        if (!inv->is_object()) return envelope_error("inverse is not object|null");
        InverseRef ref;
        if (const json* n = journal_envelope_member(*inv, "name"); n != nullptr && n->is_string())
            ref.name = n->get_ref<const std::string&>();
        const json* p = journal_envelope_member(*inv, "params");
        ref.params = p != nullptr ? *p : json::object();
        e.inverse = std::move(ref);
    }

    // All three texts are required, and the error names the first one missing in the order id, ts,
    // name.
    for (auto [key, field] :
         {std::pair{"id", &e.id}, std::pair{"ts", &e.ts}, std::pair{"name", &e.name}}) {
        const json* v = journal_envelope_member(doc, key);
        if (v == nullptr || !v->is_string())
            return envelope_error(std::string("journal line missing ") + key);
        *field = v->get_ref<const std::string&>();
    }

    // Mutable access lets the possibly large params and result be moved out of the parsed tree
    // instead of copied.
    auto& map = doc.get_ref<json::object_t&>();
    if (auto it = map.find("params"); it != map.end()) {
        e.params = std::move(it->second);
    } else {
        e.params = json::object();
    }
    if (auto it = map.find("result"); it != map.end()) {
        e.result = std::move(it->second);
    } else {
        // The default becomes part of the hashed content, so a line without a result verifies only
        // if it was hashed with {"ok":true}.
        e.result = result_ok();
    }
    // A line without a hash still parses; the comparison in verify decides whether it is accepted.
    if (const json* h = journal_envelope_member(doc, "hash"); h != nullptr && h->is_string())
        e.hash = h->get_ref<const std::string&>();
    return e;
}

// Hashes the payload exactly as given, so it must not contain the "hash" member; to_line_value
// would give a different result.
std::expected<std::string, CommandError> compute_entry_hash(std::string_view previous_hash,
                                                            const json& payload) {
    std::string canonical;
    if (auto r = write_canonical(payload, canonical); !r)
        return envelope_error("canonicalization failed: " + r.error());
    return chain_hash(previous_hash, canonical);
}

}  // namespace velkor::timeline_core
