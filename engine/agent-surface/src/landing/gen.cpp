// The generation node proxy: URL parsing, the request bytes, one TCP
// exchange with a read time-out, and the reply's body as JSON.
#include "velkor/agent_surface/landing/gen.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "text_util.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::agent_surface::gen {

using nlohmann::json;

namespace {

// Forwards one tool call to a generation node as a JSON-RPC request over plain HTTP and returns
// the node's JSON. dispatch drives the rest in order: map the tool name, read and parse the URL,
// connect, send, read until the peer closes, unpack the body and parse it. The request asks for
// the connection to be closed, and the read loop depends on that to find the end of the reply. No
// connection or other state survives a call. A missing URL is answered with ordinary JSON, while a
// failed exchange becomes a gen error.
constexpr std::string_view kScheme = "http://";

std::unexpected<StudioError> gen_error(std::string message) {
    return std::unexpected(StudioError::gen(std::move(message)));
}

std::string errno_text(int e) {
    return std::error_code(e, std::generic_category()).message();
}

bool gen_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = text::utf8_sequence_length(s, i);
        // A length of 0 marks a malformed sequence, and stopping there also keeps the loop from
        // standing still.
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Reads a decimal port with an optional plus sign: "+8080" gives 8080, while an empty text, "80a"
// and "70000" give nothing.
std::optional<std::uint16_t> parse_port(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    // Five digits cap the value at 99999, so v cannot overflow before the range test below.
    if (s.empty() || s.size() > 5) return std::nullopt;
    unsigned v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// Owns the descriptor for the length of dispatch and closes it on each way out. A negative fd
// means that nothing was opened.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// Tries the resolved addresses in order and keeps the first that accepts. sock is written only on
// success; otherwise the text describes the last attempt that failed.
std::expected<void, std::string> connect_to(Socket& sock, const Endpoint& ep) {
    std::string host = ep.host;
    // A URL puts an IPv6 address in brackets but getaddrinfo wants it bare, so "[::1]" becomes
    // "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    // Lets the resolver return both IPv4 and IPv6 addresses.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(ep.port);
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0)
        return std::unexpected(std::string(::gai_strerror(rc)));
    std::string last = "no address";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last = errno_text(errno);
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            // From here sock owns the descriptor, so it must not be closed in this function.
            sock.fd = fd;
            ::freeaddrinfo(found);
            return {};
        }
        // Read before close, which may overwrite errno.
        last = errno_text(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return std::unexpected(last);
}

// Only the line is lowered, so name has to be given in lower case.
bool gen_iequals_prefix(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    return true;
}

bool is_chunked(std::string_view headers) {
    for (const auto line : text::lines(headers)) {
        if (!gen_iequals_prefix(line, "transfer-encoding:")) continue;
        // 18 is the length of "transfer-encoding:", which the prefix test has just matched, so the
        // substr stays in range.
        std::string value(line.substr(18));
        for (auto& c : value)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (value.find("chunked") != std::string::npos) return true;
    }
    return false;
}

// Joins the chunks of an HTTP chunked body: "4\r\nabcd\r\n0\r\n\r\n" gives "abcd". The zero-size
// chunk is the only successful end, so a reply cut off before it yields nothing and no partial
// text.
std::optional<std::string> dechunk(std::string_view s) {
    std::string out;
    while (true) {
        const auto eol = s.find("\r\n");
        if (eol == std::string_view::npos) return std::nullopt;
        std::string_view size_text = s.substr(0, eol);
        // A chunk extension may follow the size after a semicolon; it is dropped.
        if (const auto semi = size_text.find(';'); semi != std::string_view::npos)
            size_text = size_text.substr(0, semi);
        size_text = text::trim(size_text);
        // Fifteen hex digits are 60 bits, so the size cannot overflow a 64-bit size_t.
        if (size_text.empty() || size_text.size() > 15) return std::nullopt;
        std::size_t size = 0;
        for (const char c : size_text) {
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (std::tolower(static_cast<unsigned char>(c)) >= 'a' &&
                             std::tolower(static_cast<unsigned char>(c)) <= 'f')
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
            if (d < 0) return std::nullopt;
            // "1A" becomes 1 * 16 + 10 = 26.
            size = size * 16 + static_cast<std::size_t>(d);
        }
        s.remove_prefix(eol + 2);
        if (size == 0) return out;  // trailers, if any, are not needed
        if (s.size() < size) return std::nullopt;
        out.append(s.substr(0, size));
        s.remove_prefix(size);
        // The line break after the data is not part of the announced size, so it is checked and
        // skipped separately.
        if (!s.starts_with("\r\n")) return std::nullopt;
        s.remove_prefix(2);
    }
}

}  // namespace

std::optional<std::string_view> method_for(std::string_view tool_name) noexcept {
    if (tool_name == "gen_capabilities") return "gen.capabilities";
    if (tool_name == "gen_submit") return "gen.submit";
    if (tool_name == "gen_status") return "gen.status";
    if (tool_name == "gen_cancel") return "gen.cancel";
    return std::nullopt;
}

std::string redact_url(std::string_view value) {
    const auto scheme = value.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto slash = value.find('/', start);
    const std::string_view authority = value.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // The last @ is used, so one inside a password is hidden along with the rest.
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(value);
    return fmt::format("{}***{}", value.substr(0, start), value.substr(start + at));
}

std::expected<Endpoint, StudioError> parse_url(std::string_view value) {
    if (!value.starts_with(kScheme))
        return gen_error(fmt::format("gen url must be http://: {}", redact_url(value)));
    const std::string_view rest = value.substr(kScheme.size());
    Endpoint ep;
    std::string_view authority = rest;
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        ep.path = std::string(rest.substr(slash));
        authority = rest.substr(0, slash);
    }
    // Credentials are not sent and never shown.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // Splitting at the last colon turns "[::1]:8080" into host "[::1]" and port 8080; connect_to
    // strips the brackets later.
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        const auto port = parse_port(authority.substr(colon + 1));
        if (!port) return gen_error(fmt::format("bad port in {}", redact_url(value)));
        ep.host = std::string(authority.substr(0, colon));
        ep.port = *port;
    } else {
        ep.host = std::string(authority);
    }
    return ep;
}

std::string request_body(std::string_view id, std::string_view method, const json& params) {
    // An object's members are written in ascending key order.
    return reply_text(json{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// Content-Length counts the body's bytes, not its characters. Without "Connection: close" a node
// could hold the connection open, and dispatch would wait for its read time-out although the reply
// was complete.
std::string request_bytes(const Endpoint& endpoint, std::string_view body) {
    return fmt::format(
        "POST {} HTTP/1.1\r\nHost: {}\r\nContent-Type: application/json\r\nContent-Length: "
        "{}\r\nConnection: close\r\n\r\n{}",
        endpoint.path, endpoint.host, body.size(), body);
}

// Cuts the headers off at the first blank line. Input without one is taken as body in full, and
// only a malformed chunked body gives no value.
std::optional<std::string> reply_body(std::string_view raw) {
    const auto blank = raw.find("\r\n\r\n");
    if (blank == std::string_view::npos) return std::string(raw);
    const std::string_view body = raw.substr(blank + 4);
    if (is_chunked(raw.substr(0, blank))) return dechunk(body);
    return std::string(body);
}

Options default_options() {
    Options o;
    // The variable is read on each call, so a change to the environment counts without rebuilding
    // the options.
    o.url = []() -> std::optional<std::string> {
        const char* v = std::getenv("VELKORS_GEN_RPC_URL");
        if (v == nullptr) return std::nullopt;
        return std::string(v);
    };
    o.new_id = [] { return new_ulid(); };
    return o;
}

json not_configured() {
    return json{{"ok", false},
                {"configured", false},
                {"note",
                 "gen backend not configured (set VELKORS_GEN_RPC_URL); the engine surface "
                 "proxies generation to L4's Gen Protocol, it does not generate"}};
}

std::expected<json, StudioError> dispatch(std::string_view tool_name, const json& arguments,
                                          const Options& options) {
    const auto method = method_for(tool_name);
    if (!method) return gen_error(fmt::format("unknown gen tool: {}", tool_name));
    const std::optional<std::string> url = options.url ? options.url() : std::nullopt;
    // An unset, blank or non-UTF-8 URL counts as not configured. The order matters: the first test
    // guards the dereferences after it.
    if (!url || !gen_valid_utf8(*url) || text::blank(*url)) return not_configured();
    auto endpoint = parse_url(*url);
    if (!endpoint) return std::unexpected(std::move(endpoint.error()));

    const std::string body =
        request_body(options.new_id ? options.new_id() : new_ulid(), *method, arguments);
    const std::string request = request_bytes(*endpoint, body);
    // Made from the parsed host and port, so a connect error does not repeat the user part of the
    // URL.
    const std::string target = fmt::format("{}:{}", endpoint->host, endpoint->port);

    Socket sock;
    if (auto ok = connect_to(sock, *endpoint); !ok)
        return gen_error(fmt::format("connect {}: {}", target, ok.error()));
    const auto ms = options.read_timeout.count();
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 us. The limit
    // applies to each recv, so a node that keeps sending may take longer in total.
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    (void)::setsockopt(sock.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    for (std::size_t sent = 0; sent < request.size();) {
        // send may accept only part of the request, so the loop continues from the offset reached.
        // MSG_NOSIGNAL turns a closed peer into an error return where SIGPIPE could end the
        // process.
        const ssize_t n =
            ::send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return gen_error(fmt::format("send: {}", errno_text(errno)));
        }
        sent += static_cast<std::size_t>(n);
    }

    std::string raw;
    char buf[16384];
    while (true) {
        const ssize_t n = ::recv(sock.fd, buf, sizeof buf, 0);
        if (n > 0) {
            raw.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        // Zero means the peer has closed its side, which marks the end of the reply.
        if (n == 0) break;
        if (errno == EINTR) continue;
        // An expired SO_RCVTIMEO shows up as one of these two codes.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return gen_error(fmt::format("read: no reply within {} ms", ms));
        return gen_error(fmt::format("read: {}", errno_text(errno)));
    }

    const auto body_bytes = reply_body(raw);
    if (!body_bytes) return gen_error("bad gen response: malformed chunked body");
    const std::string decoded = text::lossy_utf8(*body_bytes);
    // The engine's one reader: a node's reply nested past its limit is
    // refused while it is read, like any other malformed reply.
    auto parsed = timeline_core::parse_json(text::trim(decoded));
    if (!parsed) return gen_error(fmt::format("bad gen response: {}", parsed.error().message));
    return std::move(*parsed);
}

}  // namespace velkor::agent_surface::gen
