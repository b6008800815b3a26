#pragma once
// An OpenAI-compatible endpoint on 127.0.0.1 that speaks real HTTP/1.1 (and,
// with a certificate, TLS): it records each request and answers from a
// script, piece by piece, either in arrival order or by the request's path
// ("/chat/completions", "/models", "api/v1/agents"). Shared by the engine's
// and the interface's tests. Pieces marked held wait until the test releases
// them, so a test controls exactly what the client has seen; nothing sleeps.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::testing {

struct Recorded {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    nlohmann::json json() const { return nlohmann::json::parse(body); }
};

struct Reply {
    std::string head;                    // status line and headers, ending "\r\n\r\n"
    std::vector<std::string> pieces;     // the body, written one piece at a time
    bool held = false;                   // each piece waits for `release()`
    std::size_t close_after = SIZE_MAX;  // close the connection after this many pieces
};

// "HTTP/1.1 200 OK" with an event-stream body, one piece per element.
Reply sse(std::vector<std::string> pieces);
// A 2xx JSON completion.
Reply json_reply(const std::string& body, int status = 200);
// Any status with a body (Content-Length set).
Reply status_reply(int status, const std::string& reason, const std::string& body,
                   const std::string& content_type = "text/plain");

// "data: {…}\n\n" for a delta with text content.
std::string text_chunk(const std::string& text);
// A stream piece that asks for one tool call.
std::string call_chunk(const std::string& id, const std::string& name, const std::string& args,
                       int index = 0);

struct TlsFiles {
    std::string cert;
    std::string key;
};

class EndpointDouble {
  public:
    // Plain HTTP, or TLS with the given certificate and key.
    explicit EndpointDouble(std::optional<TlsFiles> tls = std::nullopt);
    ~EndpointDouble();
    EndpointDouble(const EndpointDouble&) = delete;
    EndpointDouble& operator=(const EndpointDouble&) = delete;

    std::uint16_t port() const { return port_; }
    std::string base_url() const;

    // Replies in order, one per request; when they run out, `fallback` answers.
    void script(std::vector<Reply> replies);
    // Replies in order for requests whose path (query left out) ends with
    // `path`; asked before the unrouted script.
    void script(const std::string& path, std::vector<Reply> replies);
    void set_fallback(Reply reply);
    // Lets `n` more held pieces go out.
    void release(std::size_t n = 1);
    // Blocks until at least `n` requests have been recorded.
    void wait_requests(std::size_t n);
    std::vector<Recorded> requests() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    friend struct Impl;
};

// A port on 127.0.0.1 with nothing listening.
std::uint16_t refused_port();

// A self-signed certificate for 127.0.0.1 made with `openssl req -x509` in `dir`.
TlsFiles make_certificate(const std::string& dir);

}  // namespace velkor::testing

namespace velkor::agent_surface::copilot::testing {
using namespace velkor::testing;
}
