// The MCP request handling (JSON-RPC inside a session) and the HTTP routing
// in front of it. Nothing here touches a socket; mcp_http.cpp carries the
// bytes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "mcp_http.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/agent_surface/mcp.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::agent_surface::mcp {

using json = nlohmann::json;

namespace {

// Answers MCP clients in two layers. The Transport half takes a parsed HTTP request through
// origin, token, path and host checks, finds or creates the session, and passes each JSON-RPC
// message to the McpServer half, which answers it itself or runs a tool against the shared host.
// Replies come back as values: a plain body, a finished list of events, or an order to open a
// stream that the socket side then attaches and later detaches. The session map is the state
// shared between worker threads, and its mutex is held for lookups and updates but not while a
// message is handled. At the end, the start code wires clock, backends and token together and
// hands the transport to the listener.
class SteadyClock final : public MonotonicClock {
  public:
    // Steady time does not jump when the wall clock is set, so write intervals and session idle
    // times measured from it stay correct. The value means something only as a difference between
    // two readings.
    std::chrono::nanoseconds now() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

// The identity passed to the dispatcher for each tool run through this server, so that its edits
// can be told apart from those of other actors.
timeline_core::Actor mcp_actor() {
    return timeline_core::Actor{timeline_core::ActorKind::Agent, "mcp"};
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string mcp_server_lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns a view into the caller's text, so that text must outlive the result. Input made only of
// whitespace gives an empty view.
std::string_view mcp_server_trim(std::string_view s) {
    auto ws = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && ws(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ws(s.back()))
        s.remove_suffix(1);
    return s;
}

json rpc_result(const json& id, json result) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// The data member is left out entirely when none is given, rather than sent as null. Callers pass
// a null id when the request's own id could not be read or is not valid.
json rpc_error(const json& id, int code, std::string message,
               std::optional<json> data = std::nullopt) {
    json error{{"code", code}, {"message", std::move(message)}};
    if (data) error["data"] = std::move(*data);
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}};
}

// These five are the codes JSON-RPC 2.0 reserves, so clients act on the numbers and they must not
// be changed.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;

// Exact, case-sensitive search through the registry. The caller gets its own ToolDef, which stays
// valid for the whole call.
std::optional<ToolDef> find_tool(std::string_view name) {
    for (auto& def : registry::tool_defs())
        if (def.name == name) return std::move(def);
    return std::nullopt;
}

}  // namespace

// One instance serves the whole process; initialisation of the local static is thread-safe, so the
// first call may come from either worker.
std::shared_ptr<MonotonicClock> steady_clock() {
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

// Both the initialize answer and the check of the protocol header read this list, so a version
// added here is accepted in both places at once. The header refusal prints it in this order.
const std::vector<std::string_view>& supported_versions() {
    static const std::vector<std::string_view> versions = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                           "2025-11-25"};
    return versions;
}

// A listed version is echoed back; anything else, including an empty string, gets the default. The
// returned view points at the server's own constants and not at the argument, so it may outlive
// the request text. Pass null for fell_back when the outcome is of no interest.
std::string_view negotiate_version(std::string_view requested, bool* fell_back) {
    const auto& listed = supported_versions();
    const auto it = std::ranges::find(listed, requested);
    if (fell_back != nullptr) *fell_back = it == listed.end();
    return it == listed.end() ? kDefaultProtocolVersion : *it;
}

// Sent to the client inside each successful initialize answer. The tool names in it are plain text
// that nothing here checks against the registry, so renaming a tool means editing this string too.
const std::string& instructions() {
    static const std::string text =
        "Velkor's Music Studio: a digital audio workstation driven entirely through a journalled "
        "command bus, so a human gesture and a tool call are the same act \u2014 one call is one "
        "undo step, every mutation is recorded with its actor, and everything you do here is "
        "invertible and shows up in the app's own history and provenance manifest.\n\n"
        "START HERE. Open or create a project first (studio_project_open / studio_project_new); "
        "the other tools act on whatever project is currently open. Then call studio_capabilities "
        "once: it lists the CLOSED vocabularies \u2014 instrument and effect kinds, the parameter "
        "keys device.param.set and fx.param.set will accept (they refuse anything else), the named "
        "instrument presets a person picks from, and the grammars for addressing an effect host or "
        "an automation lane. Guessing a parameter key is the most common way a call fails here, "
        "and that tool is the answer.\n\n"
        "YOU MINT THE IDS. Track, clip, note, device, fx, routing-node, edge and automation-point "
        "ids are supplied by YOU and must be unique; the engine never invents one, because a "
        "minted id would make replay diverge from the live model. Reuse an id and the call is "
        "refused as a duplicate.\n\n"
        "READ AFTER YOU WRITE. studio_snapshot is the whole project \u2014 tracks, clips, notes, "
        "instruments and their parameters, effect chains, the routing graph, automation lanes, "
        "transport position, undo depth \u2014 and takes an optional sinceSeq to get only what "
        "changed. studio_meters is the levels, studio_waveform the peaks of a clip's audio, "
        "studio_journal and studio_lineage the provenance, studio_manifest the disclosure "
        "summary. A write tool that answers ok has been applied, journalled and made undoable; if "
        "it also reports liveRenderError, the edit landed but live playback did not take it.\n\n"
        "TOOLS THAT DELETE OR WRITE OUTSIDE THE PROJECT require confirm: true. Nothing opens an "
        "audio input or a speaker unless you ask for it: arming a track does not open the mic "
        "(record.inputListen or record.start does), and the metronome is monitor-only and can "
        "never appear in an export.";
    return text;
}

// Takes the version already negotiated, not the one requested. The empty tools object announces
// that tools exist without claiming any optional tool feature.
json server_info(std::string_view protocol_version) {
    return json{{"protocolVersion", protocol_version},
                {"capabilities", {{"tools", json::object()}}},
                {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}},
                {"instructions", instructions()}};
}

json tool_spec(const ToolDef& def) {
    // Clients reject a whole list whose schemas are not objects of type
    // "object", so anything else is listed as the empty object schema.
    json schema = def.inputSchema;
    // A schema such as null or {} is replaced whole, while one that has fields but no type keeps
    // them and only gains the type on the next line: {"properties": {}} becomes {"properties": {},
    // "type": "object"}.
    if (!schema.is_object() || schema.empty()) schema = json{{"type", "object"}};
    if (!schema.contains("type")) schema["type"] = "object";
    json annotations = json::object();
    // Annotations are hints for the client. A plain write tool gets neither hint and is listed
    // with an empty annotations object; the limit on writes is applied separately in run_tool.
    switch (effect_class(def)) {
        case EffectClass::ReadOnly:
            annotations["readOnlyHint"] = true;
            break;
        case EffectClass::Destructive:
            annotations["destructiveHint"] = true;
            break;
        case EffectClass::Write:
            break;
    }
    return json{{"name", def.name},
                {"description", def.description},
                {"inputSchema", std::move(schema)},
                {"annotations", std::move(annotations)}};
}

// -- McpServer ----------------------------------------------------------------

McpServer::McpServer(std::shared_ptr<HostCell> host, const ToolBackends& backends,
                     std::shared_ptr<MonotonicClock> clock)
    : host_(std::move(host)),
      backends_(&backends),
      clock_(clock ? std::move(clock) : steady_clock()),
      write_(std::make_shared<WriteClock>()) {}

// Built afresh from the registry on each tools/list request, in registry order.
std::vector<json> McpServer::tool_specs() const {
    std::vector<json> out;
    for (const auto& def : registry::tool_defs())
        out.push_back(tool_spec(def));
    return out;
}

// Order matters here: the name is resolved first, then a write tool must pass the rate limit, and
// only then is the host entered. An unknown name or a refused write therefore never waits for the
// host.
std::expected<json, StudioError> McpServer::run_tool(std::string_view name,
                                                     const json& arguments) const {
    auto def = find_tool(name);
    if (!def)
        return std::unexpected(
            StudioError::invalid_argument(fmt::format("unknown tool: {}", name)));
    if (is_write_tool(*def)) {
        // The guard covers both the reading and the stamping of the last write time; otherwise two
        // workers could both see an old stamp and both pass. It is released before the host is
        // entered, so a long tool call does not hold up the limiter.
        PoisonMutex::Guard guard(write_->mu);
        if (guard.poisoned())
            return std::unexpected(StudioError::invalid_argument("rate limiter poisoned"));
        const auto now = clock_->now();
        // The first write always passes because no stamp exists yet. A refused call leaves the
        // stamp alone: if the interval were 100 ms, with calls at 0, 60 and 110 ms, the second is
        // refused and the third passes, since it is measured from 0.
        if (write_->last && now - *write_->last < kWriteInterval) {
            return std::unexpected(StudioError::rate_limited(fmt::format(
                "write tools are rate limited to one per {}ms", kWriteInterval.count())));
        }
        // Stamped before the tool runs, so a write that later fails still uses up its interval.
        write_->last = now;
    }
    return host_->with_host([&](StudioHost& host) -> std::expected<json, StudioError> {
        // Asked inside the callback, once the host is held, so that poisoning by a call this one
        // had to wait for is noticed before the tool runs.
        if (host_->poisoned())
            return std::unexpected(StudioError::invalid_argument("host lock poisoned"));
        return dispatch_def(host, mcp_actor(), *def, arguments, *backends_);
    });
}

// Separates two kinds of failure. A malformed call or an unknown tool is a JSON-RPC error, whereas
// a tool that ran and failed, or was rate limited, is a normal result with isError set, whose text
// the model can read.
json McpServer::call_tool(const json& id, const json& params) const {
    if (!params.is_object()) return rpc_error(id, kInvalidParams, "tools/call needs params");
    if (params.contains("task"))
        return rpc_error(id, kInternalError, "Task processing not implemented");
    const auto name_it = params.find("name");
    if (name_it == params.end() || !name_it->is_string())
        return rpc_error(id, kInvalidParams, "tools/call needs a tool name");
    const std::string name = name_it->get<std::string>();
    const auto args_it = params.find("arguments");
    // Static so that the reference on the next line has something lasting to bind to without
    // copying the caller's arguments. Missing and null arguments both become {}; any other value
    // is passed on as it came.
    static const json kNoArguments = json::object();
    const json& arguments = args_it == params.end() || args_it->is_null() ? kNoArguments : *args_it;
    // run_tool would refuse the name as well, but its error would end up as an isError result.
    // Looking it up here gives the client a protocol error with machine-readable data instead.
    if (!find_tool(name)) {
        return rpc_error(id, kInvalidParams, fmt::format("unknown tool: {}", name),
                         json{{"code", "unknown_tool"}, {"tool", name}});
    }
    auto answer = run_tool(name, arguments);
    json result;
    if (answer) {
        // The text is made before the answer is moved into structuredContent below; the other way
        // round it would be built from a moved-from value. The explicit json::array keeps the
        // content a list holding one object.
        result = json{{"content", json::array({{{"type", "text"}, {"text", reply_text(*answer)}}})},
                      {"isError", false}};
        // Clients require an object here; any other result rides in the text.
        if (answer->is_object()) result["structuredContent"] = std::move(*answer);
    } else {
        result =
            json{{"content", json::array({{{"type", "text"}, {"text", answer.error().text()}}})},
                 {"isError", true}};
    }
    return rpc_result(id, std::move(result));
}

// An empty return means that nothing is to be sent back for this message. When peer is given, a
// valid initialize fills it with what the client said about itself; other methods leave it
// untouched.
std::optional<json> McpServer::handle(const json& message, json* peer) const {
    if (!message.is_object()) return rpc_error(nullptr, kInvalidRequest, "Invalid Request");
    const auto method_it = message.find("method");
    const auto id_it = message.find("id");
    if (method_it == message.end()) return std::nullopt;  // a response from the client
    // Tested before the version and method checks, so even a malformed message gets no reply if it
    // has no id, as there is nothing a reply could refer to.
    if (id_it == message.end()) return std::nullopt;      // a notification
    const json& id = *id_it;
    // Null, boolean, fractional and structured ids are refused. The reply carries a null id
    // because the one received cannot be echoed.
    if (!(id.is_string() || id.is_number_integer() || id.is_number_unsigned()))
        return rpc_error(nullptr, kInvalidRequest,
                         "Invalid Request: id must be a string or integer");
    const auto version = message.find("jsonrpc");
    // The comparison is by JSON type as well, so the number 2.0 does not pass for the string
    // "2.0". The string test on the method is also what permits the get_ref below, which throws on
    // any other type.
    if (version == message.end() || *version != "2.0" || !method_it->is_string())
        return rpc_error(id, kInvalidRequest, "Invalid Request");
    const std::string& method = method_it->get_ref<const std::string&>();
    static const json kNoParams = json::object();
    const auto params_it = message.find("params");
    const json& params = params_it == message.end() ? kNoParams : *params_it;

    if (method == "initialize") {
        // Stays empty when the client names no version or gives one that is not a string.
        // Negotiation then treats it as unsupported, which logs the warning and answers with the
        // default.
        std::string requested;
        if (params.is_object())
            if (const auto* v = str_member(params, "protocolVersion")) requested = *v;
        bool fell_back = false;
        const auto answered = negotiate_version(requested, &fell_back);
        if (fell_back) {
            spdlog::warn(
                "[mcp] client requested unsupported protocol version; falling back to server "
                "default (requested={}, default={})",
                requested, kDefaultProtocolVersion);
        }
        // The transport keeps this in the new session. Members the client left out are stored as
        // empty objects.
        if (peer != nullptr && params.is_object()) {
            *peer = json{{"clientInfo", params.value("clientInfo", json::object())},
                         {"capabilities", params.value("capabilities", json::object())}};
        }
        return rpc_result(id, server_info(answered));
    }
    if (method == "ping") return rpc_result(id, json::object());
    if (method == "tools/list") return rpc_result(id, json{{"tools", tool_specs()}});
    if (method == "tools/call") return call_tool(id, params);
    // This method and the prompt and resource lists below have nothing to offer, but answer with
    // empty collections so that a client which probes them does not get an error.
    if (method == "completion/complete")
        return rpc_result(id, json{{"completion", {{"values", json::array()}}}});
    if (method == "prompts/list") return rpc_result(id, json{{"prompts", json::array()}});
    if (method == "resources/list") return rpc_result(id, json{{"resources", json::array()}});
    if (method == "resources/templates/list")
        return rpc_result(id, json{{"resourceTemplates", json::array()}});
    return rpc_error(id, kMethodNotFound, fmt::format("Method not found: {}", method));
}

// -- token and snippet ----------------------------------------------------------

std::optional<std::string_view> authorize(std::string_view path,
                                          const std::optional<std::string>& authorization,
                                          std::string_view token) {
    // The health probe is the one path that needs no token. The match is exact, so "/health/"
    // still needs one.
    if (path == "/health") return std::nullopt;
    if (!authorization) return "missing bearer token";
    const std::string& value = *authorization;
    // Only tab and printable ASCII pass. A header holding "é", sent as the bytes 0xC3 0xA9, is
    // reported as invalid rather than as a wrong token.
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 32 || c > 126)) return "invalid authorization header";
    }
    // Every byte is looked at whatever the first difference, so the time
    // taken tells nothing about the token.
    const std::string expected = fmt::format("Bearer {}", token);
    // A difference in length counts from the start, because the loop below reads zeros past the
    // end of the shorter string and should not be the only thing to tell the two apart.
    unsigned diff = value.size() == expected.size() ? 0u : 1u;
    const std::size_t n = std::max(value.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = i < value.size() ? static_cast<unsigned char>(value[i]) : 0u;
        const auto b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0u;
        // Differences are gathered and never cleared: 'a' against 'b' is 0x61 ^ 0x62 = 0x03, and
        // those bits stay set whatever follows. Only a full match, including the case of "Bearer",
        // leaves zero.
        diff |= a ^ b;
    }
    if (diff != 0) return "bearer token rejected";
    return std::nullopt;
}

std::string connection_snippet(std::uint16_t port, std::string_view token) {
    // The first four characters: a UTF-8 lead byte starts each one.
    std::size_t end = 0;
    int chars = 0;
    while (end < token.size()) {
        const auto c = static_cast<unsigned char>(token[end]);
        // Continuation bytes have the form 10xxxxxx and are passed over without being counted, so
        // the cut never falls inside a character. For "añb€z" the loop stops at z with end = 1 + 2
        // + 1 + 3 = 7 bytes.
        if ((c & 0xC0) != 0x80) {
            if (chars == 4) break;
            ++chars;
        }
        ++end;
    }
    // The four bullets stand for the rest of the token and do not reflect its length, so the user
    // has to put the real token in before running the command.
    return fmt::format(
        "claude mcp add velkor-studio --transport http --url http://127.0.0.1:{}/mcp --header "
        "\"Authorization: Bearer {}\u2022\u2022\u2022\u2022\"",
        port, token.substr(0, end));
}

// -- HTTP routing ---------------------------------------------------------------

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    // Header names are case-insensitive, so both sides are lowered. If a header is repeated the
    // first one wins; accepts and check_origin walk the list themselves because they need to see
    // each occurrence.
    const std::string want = mcp_server_lower(name);
    for (const auto& [k, v] : headers)
        if (mcp_server_lower(k) == want) return v;
    return std::nullopt;
}

namespace {

HttpResponse plain(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    return r;
}

// Used for JSON-RPC errors that concern the whole body, before any message in it has been handled.
HttpResponse json_reply(int status, const json& body) {
    HttpResponse r;
    r.status = status;
    r.body = reply_text(body);
    r.headers = {{"Content-Type", "application/json"}};
    return r;
}

// HTTP requires a 405 to name the methods the resource does support, hence the Allow header.
HttpResponse method_not_allowed(std::string allow) {
    auto r = plain(405, "Method Not Allowed");
    r.headers.emplace_back("Allow", std::move(allow));
    return r;
}

// Media types listed in a header value, lower case, without parameters.
std::vector<std::string> media_types(std::string_view value) {
    std::vector<std::string> out;
    while (!value.empty()) {
        // Without a comma this is npos, which makes substr take the whole rest and ends the loop
        // after this item. "Application/JSON; q=1, ,text/html" gives "application/json" and
        // "text/html"; the blank item is dropped.
        const auto comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        item = mcp_server_trim(item.substr(0, item.find(';')));
        if (!item.empty()) out.push_back(mcp_server_lower(item));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return out;
}

bool accepts(const HttpRequest& req, std::string_view type) {
    for (const auto& [k, v] : req.headers) {
        if (mcp_server_lower(k) != "accept") continue;
        const auto types = media_types(v);
        if (std::ranges::find(types, type) != types.end()) return true;
    }
    return false;
}

// None when the Host header names this machine, else the refusal.
std::optional<HttpResponse> check_host(const HttpRequest& req) {
    // Text that cannot be read as a host and port gets 400; a well-formed name that is not this
    // machine gets 403 at the end. The port is checked for form only and is not compared with the
    // one being served.
    const auto host = req.header("host");
    if (!host) return plain(400, "Bad Request: missing Host header");
    if (utf8_error_offset(*host)) return plain(400, "Bad Request: Invalid Host header encoding");
    const auto invalid = plain(400, "Bad Request: Invalid Host header");
    std::string_view h = mcp_server_trim(*host);
    std::string_view name, port;
    // Brackets are taken first because an IPv6 address contains colons itself: "[::1]:8080" gives
    // the name "::1" and the port "8080", and "[::1]" alone leaves the port empty.
    if (h.starts_with('[')) {
        const auto close = h.find(']');
        if (close == std::string_view::npos) return invalid;
        name = h.substr(1, close - 1);
        std::string_view rest = h.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) return invalid;
            port = rest.substr(1);
            if (port.empty()) return invalid;
        }
    } else if (std::ranges::count(h, ':') == 1) {
        const auto colon = h.find(':');
        name = h.substr(0, colon);
        port = h.substr(colon + 1);
        // An empty port is allowed only when there was no colon, so "localhost" passes and
        // "localhost:" does not. It must be caught here, since the checks below accept an empty
        // port.
        if (port.empty()) return invalid;
    } else if (std::ranges::count(h, ':') == 0) {
        name = h;
    } else {
        // Several colons: only an IPv6 literal written without brackets.
        if (!std::ranges::all_of(h, [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return invalid;
        name = h;
    }
    if (name.empty() || port.size() > 5) return invalid;
    if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return invalid;
    // None of these characters belongs in a host name; they would mean that a path, user info or
    // query had slipped into the value.
    if (std::ranges::any_of(name, [](char c) {
            return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@' ||
                   c == '?' || c == '#';
        }))
        return invalid;
    const std::string n = mcp_server_lower(name);
    if (n != "localhost" && n != "127.0.0.1" && n != "::1")
        return plain(403, "Forbidden: Host header is not allowed");
    return std::nullopt;
}

// A browser names the page that sent the request in Origin; only pages
// served from this machine may reach the server, which stops a foreign site
// from driving it through a rebound DNS name. Clients that are not browsers
// send no Origin and are not affected.
bool loopback_origin(std::string_view origin) {
    // Must stay a named variable, because rest and port are views into it.
    const std::string o = mcp_server_lower(origin);
    std::string_view rest = o;
    if (!rest.starts_with("http://")) return false;
    rest.remove_prefix(7);
    std::string_view port;
    for (const std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
        if (!rest.starts_with(host)) continue;
        port = rest.substr(host.size());
        if (port.empty()) return true;
        if (!port.starts_with(':')) return false;
        port.remove_prefix(1);
        return !port.empty() && port.size() <= 5 &&
               std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

// Each Origin header has to pass, so a good one cannot cover for a bad one. An empty value counts
// as a foreign origin, unlike a header that is absent.
std::optional<HttpResponse> check_origin(const HttpRequest& req) {
    for (const auto& [k, v] : req.headers) {
        if (mcp_server_lower(k) != "origin") continue;
        if (!loopback_origin(mcp_server_trim(v)))
            return plain(403, "Forbidden: Origin is not allowed");
    }
    return std::nullopt;
}

// The header is optional, but once sent it must name a listed version exactly. The refusal spells
// out the whole list so that the client can pick another.
std::optional<HttpResponse> check_protocol_header(const HttpRequest& req) {
    const auto v = req.header("mcp-protocol-version");
    if (!v) return std::nullopt;
    const auto& listed = supported_versions();
    if (std::ranges::find(listed, *v) != listed.end()) return std::nullopt;
    std::string all;
    for (const auto l : listed)
        all += all.empty() ? std::string(l) : fmt::format(", {}", l);
    return plain(400, fmt::format("Bad Request: Unsupported protocol version: {} (supported "
                                  "versions: {})",
                                  *v, all));
}

// Requires an id, so an initialize sent as a notification does not count and creates no session.
bool is_request(const json& m, std::string_view method) {
    if (!m.is_object() || !m.contains("id")) return false;
    const auto it = m.find("method");
    return it != m.end() && it->is_string() && *it == method;
}

}  // namespace

// The clock times session idleness. A null clock means the process-wide steady one; a caller
// supplying its own should give the same one to the server, as start does.
Transport::Transport(McpServer server, std::string token, TransportOptions options,
                     std::shared_ptr<MonotonicClock> clock)
    : server_(std::move(server)),
      token_(std::move(token)),
      options_(options),
      clock_(clock ? std::move(clock) : steady_clock()) {}

// The order of checks decides what a caller learns. Origin comes first and so covers even /health;
// the token comes before the path, so an unknown path without a token answers 401 and not 404; the
// Host check applies to /mcp alone.
HttpResponse Transport::handle(const HttpRequest& req) {
    const std::string_view target = req.target;
    // The query is cut off before routing, so "/mcp?x=1" is served as "/mcp". Without a question
    // mark find gives npos and the whole target is kept.
    const std::string_view path = target.substr(0, target.find('?'));
    if (auto refused = check_origin(req)) return std::move(*refused);
    if (auto refusal = authorize(path, req.header("authorization"), token_))
        return plain(401, std::string(*refusal));
    if (path == "/health") {
        if (req.method != "GET" && req.method != "HEAD") return method_not_allowed("GET");
        return plain(200, "ok");
    }
    if (path != "/mcp") return plain(404, "Not Found");
    if (auto refused = check_host(req)) return std::move(*refused);
    // Runs before the session is looked up, so a session past its idle limit is already gone and
    // its late request gets 404 instead of reviving it.
    expire_idle();
    if (req.method == "POST") return mcp_post(req);
    if (req.method == "GET") return mcp_get(req);
    if (req.method == "DELETE") return mcp_delete(req);
    return method_not_allowed("GET, POST, DELETE");
}

HttpResponse Transport::mcp_post(const HttpRequest& req) {
    const auto type = req.header("content-type");
    const auto types = type ? media_types(*type) : std::vector<std::string>{};
    // Only the first media type counts, and its parameters have been stripped, so
    // "application/json; charset=utf-8" is fine.
    if (types.empty() || types.front() != "application/json")
        return plain(415, "Unsupported Media Type: Content-Type must be application/json");
    if (!accepts(req, "application/json") || !accepts(req, "text/event-stream"))
        return plain(406,
                     "Not Acceptable: Client must accept both application/json and "
                     "text/event-stream");
    if (auto refused = check_protocol_header(req)) return std::move(*refused);

    // The engine's one reader: nesting past its limit is refused while the
    // text is read, before any value is built or copied, so a deep body
    // cannot exhaust this thread's stack.
    auto body = timeline_core::parse_json(req.body);
    if (!body) return json_reply(400, rpc_error(nullptr, kParseError, "Parse error"));
    std::vector<json> messages;
    // A batch and a single message become the same list, so the rest of the method has one path.
    // Elements are moved out of the parsed body, which is not used again.
    if (body->is_array()) {
        messages.reserve(body->size());
        for (auto& m : *body)
            messages.push_back(std::move(m));
    } else {
        messages.push_back(std::move(*body));
    }
    // The empty test is needed on its own because all_of is true for an empty list. One element
    // that is not an object refuses the whole batch before anything runs.
    if (messages.empty() ||
        !std::ranges::all_of(messages, [](const json& m) { return m.is_object(); }))
        return json_reply(400, rpc_error(nullptr, kInvalidRequest, "Invalid Request"));

    const bool has_initialize =
        std::ranges::any_of(messages, [](const json& m) { return is_request(m, "initialize"); });
    const auto sid = req.header("mcp-session-id");
    if (sid) {
        // Held only to find and refresh the session. The messages are handled after it is
        // released, so a slow tool call does not block requests for other sessions.
        std::lock_guard lock(mu_);
        const auto it = sessions_.find(*sid);
        if (it == sessions_.end()) return plain(404, "Not Found: Session not found");
        if (has_initialize) return plain(400, "Bad Request: Session already initialized");
        it->second.last_seen = clock_->now();
    } else if (has_initialize) {
        // A tool call in the same batch would run before the client has the session id, so
        // initialize may not share its body with other messages.
        if (messages.size() != 1) return plain(400, "Bad Request: initialize must be sent alone");
    } else if (!std::ranges::all_of(messages,
                                    [](const json& m) { return is_request(m, "ping"); })) {
        // Without a session only pings are served. A batch of one ping and one tools/list is
        // refused as a whole.
        return plain(400, "Bad Request: Session ID is required");
    }

    HttpResponse r;
    json peer;
    // Messages run one after another in batch order, and answers keep that order. Notifications
    // and client responses add no event; the blank line at the end of the text is what closes each
    // event.
    for (const auto& m : messages) {
        if (auto answer = server_.handle(m, &peer))
            r.events.push_back(fmt::format("event: message\ndata: {}\n\n", reply_text(*answer)));
    }
    if (has_initialize) {
        // Created after the message has been handled, because handling is what fills peer. The
        // client learns the id from the response header and must send it with later requests.
        const std::string id = new_session_id();
        {
            std::lock_guard lock(mu_);
            sessions_[id] = Session{clock_->now(), std::move(peer), {}};
        }
        r.headers.emplace_back("Mcp-Session-Id", id);
    }
    // Nothing in the body called for an answer, so the client gets a bare 202 instead of an event
    // stream with no events.
    if (r.events.empty()) {
        r.status = 202;
        return r;
    }
    r.kind = HttpResponse::Kind::Events;
    r.headers.emplace_back("Content-Type", "text/event-stream");
    r.headers.emplace_back("Cache-Control", "no-cache");
    return r;
}

// Only validates and describes the stream. The connection registers itself through attach_stream
// afterwards, and if the session is deleted between the two steps that call finds nothing and the
// client gets a 404.
HttpResponse Transport::mcp_get(const HttpRequest& req) {
    if (!accepts(req, "text/event-stream"))
        return plain(406, "Not Acceptable: Client must accept text/event-stream");
    if (auto refused = check_protocol_header(req)) return std::move(*refused);
    const auto sid = req.header("mcp-session-id");
    if (!sid) return plain(400, "Bad Request: Session ID is required");
    {
        std::lock_guard lock(mu_);
        const auto it = sessions_.find(*sid);
        if (it == sessions_.end()) return plain(404, "Not Found: Session not found");
        it->second.last_seen = clock_->now();
    }
    HttpResponse r;
    r.kind = HttpResponse::Kind::OpenStream;
    r.session = *sid;
    r.headers = {{"Content-Type", "text/event-stream"},
                 {"Cache-Control", "no-cache"},
                 {"Mcp-Session-Id", *sid}};
    return r;
}

HttpResponse Transport::mcp_delete(const HttpRequest& req) {
    const auto sid = req.header("mcp-session-id");
    if (!sid) return plain(400, "Bad Request: Session ID is required");
    // The callbacks are moved out and called after the lock is released, because ending a stream
    // leads back to detach_stream, which takes the same mutex. By then the session is erased, so
    // no new stream can attach to it.
    std::map<std::uint64_t, std::function<void()>> streams;
    {
        std::lock_guard lock(mu_);
        const auto it = sessions_.find(*sid);
        if (it == sessions_.end()) return plain(404, "Not Found: Session not found");
        streams = std::move(it->second.streams);
        sessions_.erase(it);
    }
    for (auto& [id, end] : streams)
        if (end) end();
    HttpResponse r;
    r.status = 200;
    return r;
}

// The callback is kept until the stream detaches or the session is deleted, and deletion is what
// calls it. Ids come from one counter for all sessions, and a session may hold several streams. An
// empty result means the session no longer exists.
std::optional<std::uint64_t> Transport::attach_stream(const std::string& session,
                                                      std::function<void()> end) {
    std::lock_guard lock(mu_);
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return std::nullopt;
    const auto id = next_stream_++;
    it->second.streams.emplace(id, std::move(end));
    return id;
}

// Does nothing if the session has gone, which is normal after a delete. Otherwise it also restarts
// the idle time, since an open stream may have kept a session alive long past its last request.
void Transport::detach_stream(const std::string& session, std::uint64_t stream) {
    std::lock_guard lock(mu_);
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    it->second.streams.erase(stream);
    it->second.last_seen = clock_->now();
}

// Called on requests to /mcp and by the listener's periodic sweep. A session with an open stream
// is never dropped however old its last request, so no end callback is lost here. One that reaches
// the limit exactly is dropped.
void Transport::expire_idle() {
    std::lock_guard lock(mu_);
    const auto now = clock_->now();
    std::erase_if(sessions_, [&](const auto& entry) {
        const Session& s = entry.second;
        return s.streams.empty() && now - s.last_seen >= options_.session_idle;
    });
}

// Counts the sessions still held, including idle ones that no sweep has removed yet.
std::size_t Transport::session_count() const {
    std::lock_guard lock(mu_);
    return sessions_.size();
}

std::string Transport::new_session_id() const {
    // 128 bits from the system's entropy source, as 32 hex digits.
    std::random_device rd;
    std::string id;
    // Each of the four values is padded to eight digits, so 0xab becomes "000000ab"; without the
    // padding the length of the id would vary.
    for (int i = 0; i < 4; ++i)
        id += fmt::format("{:08x}", static_cast<std::uint32_t>(rd()));
    return id;
}

// -- start ------------------------------------------------------------------------

std::expected<std::unique_ptr<McpHandle>, StudioError> start(std::shared_ptr<HostCell> host,
                                                             std::uint16_t port, bool enabled,
                                                             std::string pat,
                                                             StartOptions options) {
    // The pump is started before the checks below, so it runs even when the MCP server is disabled
    // or has no token. Its failure is only printed and does not stop the server from starting.
    if (options.start_pump) {
        if (auto pump = options.start_pump(host); !pump)
            std::fputs(fmt::format("MIDI pump unavailable: {}\n", pump.error().text()).c_str(),
                       stderr);
    }
    if (!enabled) {
        return std::unexpected(StudioError::unsupported(
            "MCP server is disabled in Settings (enable it to start; boot fails closed)"));
    }
    // Trimming serves this test alone, so that a token of blanks counts as empty. The token itself
    // is used exactly as given.
    if (mcp_server_trim(pat).empty())
        return std::unexpected(
            StudioError::invalid_argument("MCP PAT is empty; store one in the keyring first"));
    // One clock goes to both the server and the transport, so a clock supplied in the options
    // governs write limits and session expiry together.
    auto clock = options.clock ? options.clock : steady_clock();
    const ToolBackends& backends =
        options.backends != nullptr ? *options.backends : unsupported_tool_backends();
    // The token is copied here and moved only in the next statement, because the handle keeps its
    // own copy for the connection snippet. The backends are held by address and must outlive the
    // transport.
    auto transport = std::make_shared<Transport>(McpServer(std::move(host), backends, clock), pat,
                                                 options.transport, clock);
    return serve(std::move(transport), port, std::move(pat));
}

// Packs start into a function for callers that know only the general handle type. The backends are
// captured by reference, so they must outlive both the returned function and any server it starts.
EngineStart engine_start_service(
    std::function<std::expected<void, StudioError>(const std::shared_ptr<HostCell>&)> pump,
    const ToolBackends& backends) {
    return [pump = std::move(pump), &backends](
               const std::shared_ptr<HostCell>& host, std::uint16_t port, bool enabled,
               std::string token) -> std::expected<std::unique_ptr<McpServerHandle>, StudioError> {
        StartOptions options;
        // Copied, not moved, so the same function can start the server again later.
        options.start_pump = pump;
        options.backends = &backends;
        auto handle = start(host, port, enabled, std::move(token), std::move(options));
        if (!handle) return std::unexpected(std::move(handle.error()));
        return std::unique_ptr<McpServerHandle>(std::move(*handle));
    };
}

std::string McpHandle::connection_snippet() const {
    // The mcp:: prefix is needed because this member hides the free function of the same name.
    // port_ is the port actually bound, so the snippet is right even when port 0 let the system
    // choose one.
    return mcp::connection_snippet(port_, token_);
}

}  // namespace velkor::agent_surface::mcp
