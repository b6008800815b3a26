/*
 * Tests the proxy that turns gen tool calls into JSON-RPC requests over HTTP, using a small server
 * on a thread of the test process. A test hands dispatch a URL, an id source and a timeout through
 * Options, then compares the returned JSON or error text, and in places the raw bytes the server
 * recorded. The server thread and the test share the list of requests under a mutex. URL parsing
 * and reply framing are also checked directly, without a socket. The last test goes through a
 * whole engine, which finds the node's URL in an environment variable.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/landing/gen.hpp"

namespace velkor::agent_surface::gen {
namespace {

using nlohmann::json;

// A generation node on 127.0.0.1 that records each raw request and answers
// every connection the same way.
class FakeNode {
  public:
    // Close and Stall both read the request and send nothing: Close hangs up at once, while Stall
    // keeps the connection open. The other values send a fixed answer.
    enum class Reply { Ok, Error500, Chunked, NotJson, Deep, Close, Stall };

    explicit FakeNode(Reply reply) : reply_(reply) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so nodes do not collide. getsockname reads the
        // choice back below, in network byte order.
        addr.sin_port = 0;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Listening starts before the constructor returns, so a client may connect at once and
        // wait in the backlog until the thread accepts it.
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started in the body rather than the initialiser list, because mu_ and requests_ are
        // declared after thread_ and must exist before serve() uses them.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeNode() {
        ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
        // Joined before the close, so the descriptor number cannot be reused while the thread may
        // still call accept on it. In a stalled reply the thread ends only after the client closes
        // its side.
        thread_.join();
        ::close(fd_);
    }

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path = "/rpc") const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    // Runs on the node's thread while the caller waits for the reply.
    std::function<void()> on_request;

    // Returns a copy made under the lock, so the caller can index it while the node's thread goes
    // on appending.
    std::vector<std::string> requests() {
        std::lock_guard lock(mu_);
        return requests_;
    }

  private:
    void serve() {
        while (true) {
            // Connections are served one after another. The destructor's shutdown makes accept
            // fail, which ends the loop.
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            handle(c);
            ::close(c);
        }
    }

    void handle(int c) {
        std::string raw;
        char buf[4096];
        // npos means the end of the headers has not been seen yet. After that it holds the full
        // request size, since one recv may deliver only part of a request.
        std::size_t need = std::string::npos;
        while (need == std::string::npos || raw.size() < need) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            raw.append(buf, static_cast<std::size_t>(n));
            const auto end = raw.find("\r\n\r\n");
            if (need == std::string::npos && end != std::string::npos) {
                const auto at = raw.find("Content-Length: ");
                // The 4 skips the blank line's "\r\n\r\n" and the 16 skips "Content-Length: ",
                // which the client must send in exactly this spelling. With the blank line at
                // offset 100 and a length of 20, the request is complete at 124 bytes.
                need = end + 4 + std::stoul(raw.substr(at + 16));
            }
        }
        {
            // Recorded before the answer is sent, so a test that has its reply will find the
            // request in the list. The lock is released before on_request runs, so the callback
            // may call requests().
            std::lock_guard lock(mu_);
            requests_.push_back(raw);
        }
        if (on_request) on_request();
        std::string out;
        switch (reply_) {
            case Reply::Ok:
                // There is no Content-Length, so the close after handle() marks the end of the
                // body. The spaces and newline around the JSON must not upset the parser.
                out =
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
                    "  {\"id\":\"x\",\"jsonrpc\":\"2.0\",\"result\":{\"jobId\":\"j1\"}}\n";
                break;
            case Reply::Error500:
                out =
                    "HTTP/1.1 500 Internal Server Error\r\n\r\n"
                    "{\"error\":{\"code\":-32000,\"message\":\"busy\"},\"jsonrpc\":\"2.0\"}";
                break;
            case Reply::Chunked:
                // The chunks of 7, 6 and 4 bytes join to {"ok":true,"n":1}. The cuts fall inside
                // the word true and inside a key, and the second size line carries an extension
                // that must be ignored.
                out =
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "7\r\n{\"ok\":t\r\n6;ext=1\r\nrue,\"n\r\n4\r\n\":1}\r\n0\r\n\r\n";
                break;
            case Reply::NotJson:
                out = "HTTP/1.1 502 Bad Gateway\r\n\r\n<html>bad gateway</html>";
                break;
            case Reply::Deep:
                // The brackets balance, so this is well-formed JSON and only its depth can be the
                // reason to reject it.
                out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" +
                      std::string(100'000, '[') + std::string(100'000, ']');
                break;
            case Reply::Close:
                return;
            case Reply::Stall:
                // Holds the connection until the client gives up and closes it.
                while (::recv(c, buf, sizeof buf, 0) > 0) {
                }
                return;
        }
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    }

    Reply reply_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::vector<std::string> requests_;
};

// An empty url stands for an unset one. The fixed id makes the request bytes predictable.
Options options_for(std::optional<std::string> url, std::string id = "01TESTID") {
    Options o;
    o.url = [url] { return url; };
    o.new_id = [id] { return id; };
    o.read_timeout = std::chrono::milliseconds(30000);
    return o;
}

void expect_gen_error(const std::expected<json, StudioError>& r, const std::string& message) {
    // A failed ASSERT leaves only this helper, not the test that called it. The dump is evaluated
    // only on failure, when r does hold a value.
    ASSERT_FALSE(r.has_value()) << r->dump();
    EXPECT_EQ(r.error().kind(), StudioErrorKind::Gen);
    EXPECT_EQ(r.error().message(), message);
}

TEST(GenProxy, UrlTable) {
    struct Case {
        const char* url;
        std::string host;
        std::uint16_t port;
        std::string path;
    };
    // A missing port becomes 80 and a missing path becomes "/". The query stays in the path, a
    // trailing space there is kept, and user info is dropped from the host.
    const Case ok[] = {
        {"http://127.0.0.1:9000", "127.0.0.1", 9000, "/"},
        {"http://127.0.0.1:9000/rpc?x=1", "127.0.0.1", 9000, "/rpc?x=1"},
        {"http://node.local/rpc", "node.local", 80, "/rpc"},
        {"http://127.0.0.1:+8080/", "127.0.0.1", 8080, "/"},
        {"http://h:1/rpc ", "h", 1, "/rpc "},
        {"http://user:pass@h:7/x", "h", 7, "/x"},
    };
    for (const auto& c : ok) {
        auto ep = parse_url(c.url);
        ASSERT_TRUE(ep) << c.url << ": " << ep.error().message();
        EXPECT_EQ(*ep, (Endpoint{c.host, c.port, c.path})) << c.url;
    }
    // The scheme must be lower case. 65536 is one more than 16 bits can hold, and in the "h:80 "
    // case the trailing space counts as part of the port, because no slash ends it.
    const std::pair<const char*, const char*> bad[] = {
        {"https://127.0.0.1:9000/", "gen url must be http://: https://127.0.0.1:9000/"},
        {"HTTP://h/", "gen url must be http://: HTTP://h/"},
        {"http://127.0.0.1:/rpc", "bad port in http://127.0.0.1:/rpc"},
        {"http://127.0.0.1:65536/", "bad port in http://127.0.0.1:65536/"},
        {"http://127.0.0.1:-1/", "bad port in http://127.0.0.1:-1/"},
        {"http://h:80 ", "bad port in http://h:80 "},
        // Credentials never reach an error text.
        {"https://user:secret@h/", "gen url must be http://: https://***@h/"},
        {"http://user:secret@h:x/", "bad port in http://***@h:x/"},
    };
    for (const auto& [url, message] : bad) {
        auto ep = parse_url(url);
        ASSERT_FALSE(ep) << url;
        EXPECT_EQ(ep.error().kind(), StudioErrorKind::Gen);
        EXPECT_EQ(ep.error().message(), message);
    }
}

TEST(GenProxy, NotConfiguredIsASuccessWithoutAConnection) {
    // Unset, blank and undecodable URLs are treated alike: the call succeeds, and the JSON itself
    // says ok is false.
    for (const std::optional<std::string>& url :
         {std::optional<std::string>(), std::optional<std::string>("   "),
          std::optional<std::string>("\xff\xfe")}) {
        auto r = dispatch("gen_capabilities", json::object(), options_for(url));
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(*r, not_configured());
        EXPECT_EQ(r->at("configured"), false);
        EXPECT_EQ(r->at("ok"), false);
    }
    // The error names the tool rather than a failed connection to port 1, so an unknown name is
    // caught before any connect.
    expect_gen_error(dispatch("gen_foo", json::object(), options_for("http://127.0.0.1:1/")),
                     "unknown gen tool: gen_foo");
}

TEST(GenProxy, RequestIsByteExact) {
    FakeNode node(FakeNode::Reply::Ok);
    auto r = dispatch("gen_status", {{"jobId", "abc"}}, options_for(node.url()));
    ASSERT_TRUE(r) << r.error().text();
    // The caller gets the whole JSON-RPC envelope, not just its result member.
    EXPECT_EQ(*r, json::parse(R"({"id":"x","jsonrpc":"2.0","result":{"jobId":"j1"}})"));
    const std::string body =
        R"({"id":"01TESTID","jsonrpc":"2.0","method":"gen.status","params":{"jobId":"abc"}})";
    ASSERT_EQ(node.requests().size(), 1u);
    // Comparing the full text pins the order and spelling of the headers as well as the body.
    EXPECT_EQ(node.requests()[0],
              "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
              "Content-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);

    // This URL ends after the port, so the request line has to fall back to "/".
    auto caps = dispatch("gen_capabilities", json::object(), options_for(node.url("")));
    ASSERT_TRUE(caps) << caps.error().text();
    const std::string second = node.requests().at(1);
    EXPECT_TRUE(second.starts_with("POST / HTTP/1.1\r\n")) << second;
    EXPECT_TRUE(second.ends_with(R"("method":"gen.capabilities","params":{}})")) << second;
}

TEST(GenProxy, EachCallCarriesANewId) {
    FakeNode node(FakeNode::Reply::Ok);
    // The default id source is kept and only the URL is replaced, since options_for would give
    // both calls the same id.
    Options o = default_options();
    o.url = [&] { return std::optional<std::string>(node.url()); };
    ASSERT_TRUE(dispatch("gen_submit", {{"op", "generate"}, {"request", {{"b", 1}, {"a", 2}}}}, o));
    ASSERT_TRUE(dispatch("gen_cancel", {{"jobId", "j"}}, o));
    const auto reqs = node.requests();
    ASSERT_EQ(reqs.size(), 2u);
    auto body = [](const std::string& raw) {
        return json::parse(raw.substr(raw.find("\r\n\r\n") + 4));
    };
    EXPECT_NE(body(reqs[0]).at("id"), body(reqs[1]).at("id"));
    // A ULID is 26 characters long in text form.
    EXPECT_EQ(body(reqs[0]).at("id").get<std::string>().size(), 26u);
    // Keys in ascending order at every level, params forwarded as given.
    EXPECT_NE(reqs[0].find(R"("params":{"op":"generate","request":{"a":2,"b":1}})"),
              std::string::npos)
        << reqs[0];
}

TEST(GenProxy, NodeAnswers) {
    {
        // The HTTP status does not decide the outcome: a 500 with a JSON body is a success whose
        // content carries the node's error.
        FakeNode node(FakeNode::Reply::Error500);
        auto r = dispatch("gen_status", {{"jobId", "abc"}}, options_for(node.url()));
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->at("error").at("message"), "busy");
    }
    {
        FakeNode node(FakeNode::Reply::Chunked);
        auto r = dispatch("gen_status", {{"jobId", "abc"}}, options_for(node.url()));
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(*r, (json{{"ok", true}, {"n", 1}}));
    }
    {
        // This one fails because the body is not JSON, not because of the 502.
        FakeNode node(FakeNode::Reply::NotJson);
        auto r = dispatch("gen_status", {{"jobId", "abc"}}, options_for(node.url()));
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().message().starts_with("bad gen response: ")) << r.error().message();
    }
    {
        FakeNode node(FakeNode::Reply::Deep);
        auto r = dispatch("gen_status", {{"jobId", "abc"}}, options_for(node.url()));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "bad gen response: JSON nesting is deeper than 128 levels");
    }
    {
        // A connection closed without a byte is reported as a bad response, with the same prefix
        // as unparsable text.
        FakeNode node(FakeNode::Reply::Close);
        auto r = dispatch("gen_status", {{"jobId", "abc"}}, options_for(node.url()));
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().message().starts_with("bad gen response: ")) << r.error().message();
    }
}

TEST(GenProxy, StallTimesOutAndRefusalFailsToConnect) {
    {
        FakeNode node(FakeNode::Reply::Stall);
        Options o = options_for(node.url());
        // The limit appears in the expected message. Once dispatch gives up and closes its socket,
        // the node's recv returns and the node can be destroyed.
        o.read_timeout = std::chrono::milliseconds(100);
        expect_gen_error(dispatch("gen_status", {{"jobId", "abc"}}, o),
                         "read: no reply within 100 ms");
    }
    // A port that was bound once and has no listener now.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const auto port = ntohs(addr.sin_port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    // The socket stays bound, without listen, until dispatch returns: the kernel refuses the
    // connection, and the port is not handed to another process in the meantime.
    auto r = dispatch("gen_status", {{"jobId", "abc"}}, options_for(url));
    ::close(fd);
    expect_gen_error(r, "connect 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

TEST(GenProxy, ReplyBodyFraming) {
    // Text without an HTTP status line is taken as the body itself.
    EXPECT_EQ(reply_body("{\"a\":1}"), "{\"a\":1}");
    // Only the first blank line separates headers from body; later ones belong to the body.
    EXPECT_EQ(reply_body("HTTP/1.1 200 OK\r\nX: y\r\n\r\nbody\r\n\r\nmore"), "body\r\n\r\nmore");
    // Both the header name and the word "chunked" match in any letter case.
    EXPECT_EQ(
        reply_body("HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"),
        "abc");
    // "zz" is not a hexadecimal size, so there is no body at all rather than a partial one.
    EXPECT_EQ(reply_body("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc"),
              std::nullopt);
}

// The engine's tool road reaches the node with the host lock free.
TEST(GenProxy, EngineToolRunsWithoutTheHostLock) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velkor-gen-" + new_ulid());
    auto engine = VelkorEngine::initialize((dir / "a.vstudio").string());
    ASSERT_TRUE(engine) << engine.error().text();
    FakeNode node(FakeNode::Reply::Ok);
    bool lock_free = false;
    // Assigned before any request goes out, because the node's thread reads on_request without a
    // lock. It runs while tool() waits for its reply, so if that call held the host lock, the try
    // would return false instead of blocking.
    node.on_request = [&] {
        lock_free = (*engine)->host_cell()->try_with_host([](StudioHost&) {});
    };
    ::setenv("VELKORS_GEN_RPC_URL", node.url().c_str(), 1);
    auto r = (*engine)->tool("gen_status", R"({"jobId":"abc"})");
    ::unsetenv("VELKORS_GEN_RPC_URL");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(json::parse(*r).at("result").at("jobId"), "j1");
    EXPECT_TRUE(lock_free);
    // The same engine now reports that nothing is configured, so the variable is read at each call
    // and not once at start.
    auto unset = (*engine)->tool("gen_capabilities", "{}");
    ASSERT_TRUE(unset);
    EXPECT_EQ(json::parse(*unset), not_configured());
    // The schema check still runs first.
    auto bad = (*engine)->tool("gen_status", R"({"jobId":""})");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), StudioErrorKind::InvalidArgument);
    // The engine is destroyed before its directory is removed. The error_code overload keeps a
    // failed cleanup from throwing.
    engine->reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velkor::agent_surface::gen
