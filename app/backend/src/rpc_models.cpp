/*
 * Turns requests into single JSON lines for the back end, and lines read from it into
 * notifications or responses. Outgoing parameters go through to_json and then dump, which refuse
 * what JSON text cannot carry. Incoming lines go through read_object and then notification_of or
 * response_of, which stop at the first member that is missing or of the wrong type.
 * read_incoming_line joins both readings over one parse, for a line whose sort is not yet known.
 * Bad input is reported in returned values, and the wording of the error types shown to callers is
 * made here too.
 */
#include "velkor/backend/rpc_models.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/json_read.hpp"

namespace velkor::backend {

namespace {

using Json = nlohmann::json;

// An absent key, a value that is not a string and an empty string all give nothing, so
// description() prints no label without text after it.
std::optional<std::string> non_empty_string(const JSONValue::Object& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    const auto* s = std::get_if<std::string>(&it->second.value);
    if (!s || s->empty()) return std::nullopt;
    return *s;
}

// Builds the JSON tree of a value, refusing what JSON text cannot hold.
std::expected<Json, RequestEncodingError> to_json(const JSONValue& v) {
    // The library would write NaN or infinity as null without complaint, hence the explicit
    // refusal.
    if (const auto* d = std::get_if<double>(&v.value)) {
        if (!std::isfinite(*d))
            return std::unexpected(
                RequestEncodingError{"The parameters hold a number that is not finite."});
        // Whole numbers go as JSON integers, as the platform's serialiser
        // writes them: the back end takes a duration or a seed as an int.
        if (std::trunc(*d) == *d && std::fabs(*d) < 9007199254740992.0) return Json(int64_t(*d));
        // Fractions stay floating, as do magnitudes from 2^53 up, where a double no longer holds
        // every integer. So 30.0 has left above as 30, while 2.5 leaves here as 2.5.
        return Json(*d);
    }
    if (const auto* s = std::get_if<std::string>(&v.value)) return Json(*s);
    if (const auto* b = std::get_if<bool>(&v.value)) return Json(*b);
    if (std::holds_alternative<JSONValue::Null>(v.value)) return Json(nullptr);
    if (const auto* o = std::get_if<JSONValue::Object>(&v.value)) {
        Json out = Json::object();
        // The first element that fails ends the walk, and its error passes up unchanged through
        // every level of nesting.
        for (const auto& [k, e] : *o) {
            auto j = to_json(e);
            if (!j) return j;
            out[k] = std::move(*j);
        }
        return out;
    }
    // Only an array is expected here. A new alternative in JSONValue needs its own branch above,
    // or std::get throws.
    Json out = Json::array();
    for (const auto& e : std::get<JSONValue::Array>(v.value)) {
        auto j = to_json(e);
        if (!j) return j;
        out.push_back(std::move(*j));
    }
    return out;
}

// dump() throws on text that is not UTF-8; catching it here lets encode_request_line return an
// error instead.
std::expected<std::string, RequestEncodingError> dump(const Json& j) {
    try {
        return j.dump();
    } catch (const Json::exception&) {
        return std::unexpected(
            RequestEncodingError{"The request holds text that is not valid UTF-8."});
    }
}

// Any JSON value; numbers all become doubles.
JSONValue from_json(const Json& j) {
    switch (j.type()) {
        case Json::value_t::boolean:
            return JSONValue(j.get<bool>());
        // Integers beyond 2^53 can lose their last digits on the way: 9007199254740993 becomes
        // 9007199254740992.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return JSONValue(j.get<double>());
        case Json::value_t::string:
            return JSONValue(j.get<std::string>());
        case Json::value_t::object: {
            JSONValue::Object o;
            for (auto it = j.begin(); it != j.end(); ++it)
                o.emplace(it.key(), from_json(it.value()));
            return JSONValue(std::move(o));
        }
        case Json::value_t::array: {
            JSONValue::Array a;
            a.reserve(j.size());
            for (const auto& e : j)
                a.push_back(from_json(e));
            return JSONValue(std::move(a));
        }
        // Takes JSON null, along with the library's kinds that JSON text does not produce.
        default:
            return JSONValue(JSONValue::Null{});
    }
}

std::expected<Json, std::string> read_object(std::string_view line) {
    auto j = foundation::read_json(line);
    if (!j) {
        if (j.error().kind == foundation::JsonReadError::Kind::TooDeep)
            return std::unexpected(std::string("The line is nested too deeply."));
        return std::unexpected("The line is not valid JSON: " + j.error().message);
    }
    // A valid array or bare string stops here, so the functions that look up top-level members can
    // rely on having an object.
    if (!j->is_object()) return std::unexpected(std::string("The line is not a JSON object."));
    return std::move(*j);
}

// Decoding skips unknown members; an optional member given as null is absent.
const Json* member(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return nullptr;
    // Points into `o`, so the pointer must not be used after the parsed tree is gone.
    return &*it;
}

std::string missing(const char* key) {
    return std::string("The member \"") + key + "\" is missing.";
}
std::string wrong_type(const char* key, const char* type) {
    return std::string("The member \"") + key + "\" is not " + type + ".";
}

// A null is reported as missing, not as the wrong type, because member() hides it. An empty string
// is accepted.
std::expected<std::string, std::string> required_string(const Json& o, const char* key) {
    const Json* m = member(o, key);
    if (!m) return std::unexpected(missing(key));
    if (!m->is_string()) return std::unexpected(wrong_type(key, "a string"));
    return m->get<std::string>();
}

// Requires all four members but does not check the range of `percent` or the wording of `stage`;
// an integer such as 40 is read as 40.0.
std::expected<GenerationProgress, std::string> progress_of(const Json& p) {
    if (!p.is_object()) return std::unexpected(wrong_type("params", "an object"));
    GenerationProgress g;
    auto id = required_string(p, "id");
    if (!id) return std::unexpected(id.error());
    auto stage = required_string(p, "stage");
    if (!stage) return std::unexpected(stage.error());
    const Json* percent = member(p, "percent");
    if (!percent) return std::unexpected(missing("percent"));
    if (!percent->is_number()) return std::unexpected(wrong_type("percent", "a number"));
    auto message = required_string(p, "message");
    if (!message) return std::unexpected(message.error());
    // The fields are filled only after every check has passed, so no half-read progress is
    // returned.
    g.id = std::move(*id);
    g.stage = std::move(*stage);
    g.percent = percent->get<double>();
    g.message = std::move(*message);
    return g;
}

// Accepts any method name and leaves the comparison to the caller. Absent or null params give an
// empty optional, but params of the wrong shape fail the whole notification.
std::expected<ProgressNotification, std::string> notification_of(const Json& o) {
    auto rpc = required_string(o, "jsonrpc");
    if (!rpc) return std::unexpected(rpc.error());
    auto method = required_string(o, "method");
    if (!method) return std::unexpected(method.error());
    ProgressNotification n{std::move(*rpc), std::move(*method), std::nullopt};
    if (const Json* p = member(o, "params")) {
        auto g = progress_of(*p);
        if (!g) return std::unexpected(g.error());
        n.params = std::move(*g);
    }
    return n;
}

std::expected<int64_t, std::string> integer_of(const Json& j, const char* key) {
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_unsigned()) {
        const auto u = j.get<uint64_t>();
        if (u <= uint64_t(std::numeric_limits<int64_t>::max())) return int64_t(u);
    } else if (j.is_number_float()) {
        // An integral value written with a fraction or exponent still counts.
        const double d = j.get<double>();
        // The bounds are -2^63, which fits, and 2^63, which does not, hence >= on one side and <
        // on the other. They are tested before the cast, which is undefined out of range. So
        // -3.26e4 gives -32600 and 1.5 is refused.
        if (std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return int64_t(d);
    }
    return std::unexpected(wrong_type(key, "a 64-bit integer"));
}

// Only `jsonrpc` is required. A response may come back with neither result nor error, or with
// both, and the caller has to allow for that.
std::expected<RPCResponse, std::string> response_of(const Json& o) {
    auto rpc = required_string(o, "jsonrpc");
    if (!rpc) return std::unexpected(rpc.error());
    RPCResponse r;
    r.jsonrpc = std::move(*rpc);
    // A null id leaves r.id unset, just as an absent one does; a numeric id is refused.
    if (const Json* id = member(o, "id")) {
        if (!id->is_string()) return std::unexpected(wrong_type("id", "a string"));
        r.id = id->get<std::string>();
    }
    // A result of null cannot be told from no result at all, since member() returns nothing for
    // both.
    if (const Json* res = member(o, "result")) r.result = from_json(*res);
    if (const Json* e = member(o, "error")) {
        if (!e->is_object()) return std::unexpected(wrong_type("error", "an object"));
        // Within an error, code and message are required and data is optional. The payload is
        // attached only once complete.
        RPCErrorPayload p;
        const Json* code = member(*e, "code");
        if (!code) return std::unexpected(missing("code"));
        auto c = integer_of(*code, "code");
        if (!c) return std::unexpected(c.error());
        p.code = *c;
        auto message = required_string(*e, "message");
        if (!message) return std::unexpected(message.error());
        p.message = std::move(*message);
        if (const Json* d = member(*e, "data")) p.data = from_json(*d);
        r.error = std::move(p);
    }
    return r;
}

}  // namespace

std::string RPCClientError::description() const {
    switch (kind) {
        case Kind::serverError: {
            std::string out =
                "Server error (" + std::to_string(payload.code) + "): " + payload.message;
            // Data that is not an object adds nothing. With code -1, message "x" and data
            // {"fix":"y"} the text is "Server error (-1): x" and, on a second line, "Suggested
            // fix: y".
            if (payload.data) {
                if (const auto* o = std::get_if<JSONValue::Object>(&payload.data->value)) {
                    // This array sets the order of the lines, whatever the order in the data. Its
                    // "code" is a text member of the data, separate from the numeric payload.code
                    // above.
                    static constexpr std::pair<const char*, const char*> kLines[] = {
                        {"detail", "Detail: "},
                        {"fix", "Suggested fix: "},
                        {"step", "Step: "},
                        {"code", "Code: "}};
                    for (const auto& [key, label] : kLines)
                        if (auto v = non_empty_string(*o, key))
                            out += "\n" + std::string(label) + *v;
                }
            }
            return out;
        }
        case Kind::pipeWriteFailure:
            return "Failed to write to backend pipe: " + writeError;
        case Kind::processNotRunning:
            return "Python backend is not running.";
        case Kind::timeout:
            return "Backend request timed out.";
        case Kind::invalidResponse:
            return "Invalid response from backend.";
    }
    return {};
}

std::string BackendError::description() const {
    if (const auto* e = rpc()) return e->description();
    if (const auto* e = std::get_if<RequestEncodingError>(&reason)) return e->description;
    // Whatever is neither an RPC error nor an encoding error reads as a cancellation, so a new
    // alternative in `reason` needs its own branch before this.
    return "The call was cancelled.";
}

std::expected<std::string, RequestEncodingError> encode_request_line(const RPCRequest& request) {
    // Written by hand so the members keep their order: jsonrpc, id, method, params.
    auto rpc = dump(Json(request.jsonrpc));
    auto id = dump(Json(request.id));
    auto method = dump(Json(request.method));
    if (!rpc) return std::unexpected(rpc.error());
    if (!id) return std::unexpected(id.error());
    if (!method) return std::unexpected(method.error());
    // Each piece has been through dump(), so it already carries its quotes and escapes and can be
    // joined as it is.
    std::string line = "{\"jsonrpc\":" + *rpc + ",\"id\":" + *id + ",\"method\":" + *method;
    // Without params the member is left out altogether, not written as null.
    if (request.params) {
        auto tree = to_json(*request.params);
        if (!tree) return std::unexpected(tree.error());
        auto params = dump(*tree);
        if (!params) return std::unexpected(params.error());
        line += ",\"params\":" + *params;
    }
    // The newline ends the message. It is the only one in the line, because dump() without an
    // indent adds none and escapes those inside strings.
    line += "}\n";
    return line;
}

// Takes a notification of any method, unlike read_incoming_line, which recognises only "progress".
std::expected<ProgressNotification, std::string> decode_notification(std::string_view line) {
    auto o = read_object(line);
    if (!o) return std::unexpected(o.error());
    return notification_of(*o);
}

std::expected<RPCResponse, std::string> decode_response(std::string_view line) {
    auto o = read_object(line);
    if (!o) return std::unexpected(o.error());
    return response_of(*o);
}

IncomingLine read_incoming_line(std::string_view line) {
    auto o = read_object(line);
    if (!o) return IncomingLine{o.error()};
    // A line is read once; the notification reading comes first.
    if (auto n = notification_of(*o); n && n->method == "progress") return IncomingLine{*n};
    // An ordinary response has no method, fails the notification reading and arrives here. So does
    // a notification with another method, which passes as a response without id, result or error
    // if it has a `jsonrpc` string. When both readings fail, only this one's message is kept.
    auto r = response_of(*o);
    if (!r) return IncomingLine{r.error()};
    return IncomingLine{std::move(*r)};
}

std::string new_request_id() {
    // Created on the first call and shared by later ones; the language makes this initialisation
    // happen once even if threads arrive together.
    static const engine_client::UuidSource source = engine_client::random_uuid_source();
    return source().text();
}

}  // namespace velkor::backend
