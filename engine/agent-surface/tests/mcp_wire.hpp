#pragma once
// A small blocking HTTP/1.1 client over a loopback socket, enough to speak to
// the MCP server byte for byte (raw request heads, chunked and event-stream
// answers). Every read is bounded so a broken server fails a test instead of
// hanging it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::agent_surface::mcp::wire {

// Longest a single read waits before the test gives up on the server.
inline constexpr int kReadLimitMs = 20000;

struct Reply {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [k, v] : headers) {
            if (k.size() != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < k.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(k[i])) !=
                    std::tolower(static_cast<unsigned char>(name[i])))
                    same = false;
            if (same) return v;
        }
        return std::nullopt;
    }
    // The JSON of every "data:" line of an event-stream body.
    std::vector<nlohmann::json> events() const {
        std::vector<nlohmann::json> out;
        std::size_t pos = 0;
        while ((pos = body.find("data: ", pos)) != std::string::npos) {
            const auto end = body.find('\n', pos);
            out.push_back(nlohmann::json::parse(body.substr(pos + 6, end - pos - 6)));
            pos = end;
        }
        return out;
    }
};

class Conn {
  public:
    explicit Conn(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Conn() {
        if (fd_ >= 0) ::close(fd_);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    bool ok() const { return fd_ >= 0; }

    bool send(std::string_view raw) {
        while (!raw.empty()) {
            const auto n = ::send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            raw.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // More bytes into the buffer; false on close, error or the read limit.
    bool fill() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kReadLimitMs) <= 0) return false;
        char tmp[16384];
        const auto n = ::recv(fd_, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buf_.append(tmp, static_cast<std::size_t>(n));
        return true;
    }

    // True once the server has closed the connection (after any bytes it sends).
    bool closed_by_peer() {
        while (fill()) {
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0) return true;
        char c;
        return ::recv(fd_, &c, 1, MSG_DONTWAIT) == 0;
    }

    // Status line and headers of the next answer.
    std::optional<Reply> read_head() {
        std::size_t end;
        while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return std::nullopt;
        Reply r;
        const std::string head = buf_.substr(0, end);
        buf_.erase(0, end + 4);
        std::size_t line_end = head.find("\r\n");
        const std::string status = head.substr(0, line_end);
        r.status = std::atoi(status.substr(status.find(' ') + 1).c_str());
        while (line_end != std::string::npos) {
            const auto start = line_end + 2;
            line_end = head.find("\r\n", start);
            const std::string line = head.substr(start, line_end - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string v = line.substr(colon + 1);
            while (!v.empty() && v.front() == ' ')
                v.erase(0, 1);
            r.headers.emplace_back(line.substr(0, colon), v);
        }
        return r;
    }

    // One whole answer: by Content-Length, chunked, or until the server closes.
    std::optional<Reply> read_reply() {
        auto r = read_head();
        if (!r) return std::nullopt;
        if (auto len = r->header("Content-Length")) {
            const auto n = static_cast<std::size_t>(std::stoull(*len));
            while (buf_.size() < n)
                if (!fill()) return std::nullopt;
            r->body = buf_.substr(0, n);
            buf_.erase(0, n);
            return r;
        }
        if (auto te = r->header("Transfer-Encoding");
            te && te->find("chunked") != std::string::npos) {
            for (;;) {
                auto chunk = read_chunk();
                if (!chunk) return std::nullopt;
                if (chunk->empty()) return r;
                r->body += *chunk;
            }
        }
        while (fill()) {
        }
        r->body = std::move(buf_);
        buf_.clear();
        return r;
    }

    // The next chunk of a chunked body; empty for the last one.
    std::optional<std::string> read_chunk() {
        std::size_t eol;
        while ((eol = buf_.find("\r\n")) == std::string::npos)
            if (!fill()) return std::nullopt;
        const auto size = std::stoull(buf_.substr(0, eol), nullptr, 16);
        while (buf_.size() < eol + 2 + size + 2)
            if (!fill()) return std::nullopt;
        std::string data = buf_.substr(eol + 2, size);
        buf_.erase(0, eol + 2 + size + 2);
        return data;
    }

  private:
    int fd_ = -1;
    std::string buf_;
};

inline bool can_connect(std::uint16_t port) {
    Conn c(port);
    return c.ok();
}

// A request head (and body) with the usual headers first, then `extra`.
inline std::string request(std::string_view method, std::string_view target,
                           const std::vector<std::pair<std::string, std::string>>& extra,
                           std::string_view body = {}, bool with_host = true) {
    std::string out = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    if (with_host) out += "Host: 127.0.0.1\r\n";
    for (const auto& [k, v] : extra)
        out += k + ": " + v + "\r\n";
    if (!body.empty() || method == "POST")
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

inline std::optional<Reply> roundtrip(std::uint16_t port, const std::string& raw) {
    Conn c(port);
    if (!c.ok() || !c.send(raw)) return std::nullopt;
    return c.read_reply();
}

}  // namespace velkor::agent_surface::mcp::wire
