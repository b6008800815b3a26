/*
 * Runs a scripted HTTP or HTTPS server on the loopback address for tests. The constructor binds a
 * port and starts one thread that runs the io_context; each connection carries one request, which
 * is parsed, recorded, answered with the next suitable Reply and closed. The test thread fills the
 * reply queues and reads the recorded requests under a mutex. Held replies wait for release(),
 * whose counter belongs to the server thread and is reached by posting to it.
 */
#include "velkor/testing/endpoint_double.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

namespace velkor::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using nlohmann::json;

// No Content-Length is sent, so the client learns the end of the stream from the connection
// closing. Each piece is written separately.
Reply sse(std::vector<std::string> pieces) {
    Reply r;
    r.head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
        "Connection: close\r\n\r\n";
    r.pieces = std::move(pieces);
    return r;
}

Reply json_reply(const std::string& body, int status) {
    return status_reply(status, status == 200 ? "OK" : "Whatever", body, "application/json");
}

Reply status_reply(int status, const std::string& reason, const std::string& body,
                   const std::string& content_type) {
    Reply r;
    r.head = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
        status, reason, content_type, body.size());
    // An empty body adds no piece, so a held reply without a body does not use up a release.
    if (!body.empty()) r.pieces.push_back(body);
    return r;
}

// dump() escapes line breaks inside the text, so the event stays on one data line and the blank
// line after it ends the event.
std::string text_chunk(const std::string& text) {
    return "data: " + json{{"choices", {{{"delta", {{"content", text}}}}}}}.dump() + "\n\n";
}

std::string call_chunk(const std::string& id, const std::string& name, const std::string& args,
                       int index) {
    json piece{{"index", index}, {"function", {{"name", name}, {"arguments", args}}}};
    // An empty id leaves the field out, as in the follow-up fragments of a streamed tool call,
    // which are matched by index instead.
    if (!id.empty()) piece["id"] = id;
    return "data: " + json{{"choices", {{{"delta", {{"tool_calls", {piece}}}}}}}}.dump() + "\n\n";
}

struct EndpointDouble::Impl {
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::optional<asio::ssl::context> ssl;
    std::thread thread;

    // Guards script, routed, fallback and recorded, which both threads use. cv signals growth of
    // recorded.
    mutable std::mutex mu;
    std::condition_variable cv;
    std::deque<Reply> script;
    // Pairs of path suffix and queue, searched in the order the suffixes were first added.
    std::vector<std::pair<std::string, std::deque<Reply>>> routed;
    std::optional<Reply> fallback;
    std::vector<Recorded> recorded;

    // Only touched on the server thread.
    std::size_t available = 0;
    // One parked timer per coroutine in wait_release; release() cancels and clears them.
    std::vector<std::shared_ptr<asio::steady_timer>> waiters;

    // Records the request and picks its reply under one lock, so requests are recorded in the same
    // order in which replies are handed out.
    Reply next_reply(Recorded request) {
        std::lock_guard lock(mu);
        // Taken before the request is moved away. The query is left out of the matching but stays
        // in the recorded target.
        std::string path = request.target.substr(0, request.target.find('?'));
        recorded.push_back(std::move(request));
        cv.notify_all();
        // "/completions" matches "/v1/chat/completions". A route whose queue has run dry is passed
        // over, so the request goes on to later matches and then to the general script.
        for (auto& [suffix, queue] : routed) {
            if (queue.empty() || path.size() < suffix.size() ||
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            Reply r = std::move(queue.front());
            queue.pop_front();
            return r;
        }
        if (!script.empty()) {
            Reply r = std::move(script.front());
            script.pop_front();
            return r;
        }
        // Copied rather than moved, so the fallback can answer any number of requests.
        if (fallback) return *fallback;
        return status_reply(500, "Internal Server Error", "script exhausted");
    }

    // Uses timers that never expire as a condition variable for coroutines: cancelling one wakes
    // its waiter, and ec absorbs the cancellation error. The loop tests again because one release
    // wakes everyone; after release(1) with two waiters, the first takes the credit and the second
    // parks anew.
    asio::awaitable<void> wait_release() {
        while (available == 0) {
            auto t =
                std::make_shared<asio::steady_timer>(ioc, asio::steady_timer::time_point::max());
            waiters.push_back(t);
            boost::system::error_code ec;
            co_await t->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        --available;
    }

    template <class Stream>
    asio::awaitable<void> serve(Stream& stream) {
        std::string buf;
        // The read may go past the blank line and pull in part of the body; end marks where the
        // headers stop and the body starts.
        const auto end = co_await asio::async_read_until(stream, asio::dynamic_buffer(buf),
                                                         "\r\n\r\n", asio::use_awaitable);
        Recorded req;
        std::string_view head(buf.data(), end);
        auto line_end = head.find("\r\n");
        std::string_view request_line = head.substr(0, line_end);
        const auto sp1 = request_line.find(' ');
        const auto sp2 = request_line.find(' ', sp1 + 1);
        req.method = std::string(request_line.substr(0, sp1));
        req.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
        std::size_t at = line_end + 2;
        // end - 2 is where the closing empty line begins, so the loop stops after the last real
        // header, and at once when there are none.
        while (at < end - 2) {
            const auto e = head.find("\r\n", at);
            std::string_view h = head.substr(at, e - at);
            at = e + 2;
            const auto colon = h.find(':');
            if (colon == std::string_view::npos) continue;
            std::string name(h.substr(0, colon));
            // Names are stored in lower case, which the content-length lookup below relies on. A
            // repeated header keeps its last value.
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto value = h.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            req.headers[name] = std::string(value);
        }
        std::size_t length = 0;
        if (auto it = req.headers.find("content-length"); it != req.headers.end())
            length = std::stoul(it->second);
        // Reads only what is still missing: with a length of 500 and 120 bytes already in buf, 380
        // more. The read may reallocate buf, so head and the views cut from it must not be used
        // afterwards.
        if (buf.size() - end < length)
            co_await asio::async_read(stream, asio::dynamic_buffer(buf),
                                      asio::transfer_exactly(length - (buf.size() - end)),
                                      asio::use_awaitable);
        req.body = buf.substr(end, length);

        // Called once the body is complete, so a test never sees a half-read request.
        Reply reply = next_reply(std::move(req));
        co_await asio::async_write(stream, asio::buffer(reply.head), asio::use_awaitable);
        // The head has already gone out, even for a held reply; after that each piece costs one
        // release. With five pieces and close_after at 2, two are sent and the connection then
        // closes early.
        for (std::size_t i = 0; i < reply.pieces.size() && i < reply.close_after; ++i) {
            if (reply.held) co_await wait_release();
            co_await asio::async_write(stream, asio::buffer(reply.pieces[i]), asio::use_awaitable);
        }
    }

    // Owns the socket for the life of the connection. Read, write, handshake and Content-Length
    // parsing errors arrive as exceptions and end this connection only.
    asio::awaitable<void> session(tcp::socket socket) {
        try {
            if (ssl) {
                asio::ssl::stream<tcp::socket> stream(std::move(socket), *ssl);
                co_await stream.async_handshake(asio::ssl::stream_base::server,
                                                asio::use_awaitable);
                co_await serve(stream);
                boost::system::error_code ec;
                stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ec);
            } else {
                co_await serve(socket);
                boost::system::error_code ec;
                socket.shutdown(tcp::socket::shutdown_both, ec);
            }
        } catch (const std::exception&) {
            // A client that went away or refused the certificate.
        }
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            // An accept error ends the loop for good; connections already accepted carry on in
            // their own coroutines, which is also why a held reply does not block new clients.
            if (ec) co_return;
            asio::co_spawn(ioc, session(std::move(socket)), asio::detached);
        }
    }
};

// TLS setup, bind, listen and the port lookup all happen before the thread starts, so none of them
// needs a lock and base_url() is usable as soon as the constructor returns.
EndpointDouble::EndpointDouble(std::optional<TlsFiles> tls) : impl_(std::make_unique<Impl>()) {
    if (tls) {
        impl_->ssl.emplace(asio::ssl::context::tls_server);
        impl_->ssl->use_certificate_chain_file(tls->cert);
        impl_->ssl->use_private_key_file(tls->key, asio::ssl::context::pem);
    }
    // Port 0 lets the system pick a free port, so several doubles can run side by side.
    const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(at.protocol());
    impl_->acceptor.bind(at);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    // Only queued here and run by the thread below. It must come first, because run() returns at
    // once when there is no work.
    asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
    impl_->thread = std::thread([this] {
        // Linux allows 15 characters plus the terminator, and this name uses all 15; a longer one
        // would be refused.
        pthread_setname_np(pthread_self(), "endpoint-double");
        impl_->ioc.run();
    });
}

// stop() makes run() return even while replies are still held. The join has to follow before Impl
// goes away, since the thread works on its members.
EndpointDouble::~EndpointDouble() {
    impl_->ioc.stop();
    impl_->thread.join();
}

std::string EndpointDouble::base_url() const {
    return fmt::format("{}://127.0.0.1:{}/v1", impl_->ssl ? "https" : "http", port_);
}

void EndpointDouble::script(std::vector<Reply> replies) {
    std::lock_guard lock(impl_->mu);
    for (auto& r : replies)
        impl_->script.push_back(std::move(r));
}

// The path is matched as a suffix. A second call with the same path appends to its queue instead
// of replacing it.
void EndpointDouble::script(const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(impl_->mu);
    auto it = std::find_if(impl_->routed.begin(), impl_->routed.end(),
                           [&](const auto& r) { return r.first == path; });
    if (it == impl_->routed.end()) it = impl_->routed.insert(impl_->routed.end(), {path, {}});
    for (auto& r : replies)
        it->second.push_back(std::move(r));
}

void EndpointDouble::set_fallback(Reply reply) {
    std::lock_guard lock(impl_->mu);
    impl_->fallback = std::move(reply);
}

void EndpointDouble::release(std::size_t n) {
    // Posting moves the change to the server thread, so available and waiters need no lock.
    // Credits add up: release(3) ahead of a held reply lets its first three pieces through without
    // waiting.
    asio::post(impl_->ioc, [impl = impl_.get(), n] {
        impl->available += n;
        for (auto& w : impl->waiters)
            w->cancel();
        impl->waiters.clear();
    });
}

// Counts all requests since construction, so after two earlier ones wait_requests(1) returns
// immediately. There is no timeout, and the reply may not have been written yet on return.
void EndpointDouble::wait_requests(std::size_t n) {
    std::unique_lock lock(impl_->mu);
    impl_->cv.wait(lock, [&] { return impl_->recorded.size() >= n; });
}

std::vector<Recorded> EndpointDouble::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->recorded;
}

// The system assigns a free port and closing the acceptor gives it up, leaving no listener there
// to accept a connection.
std::uint16_t refused_port() {
    asio::io_context ioc;
    tcp::acceptor a(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = a.local_endpoint().port();
    a.close();
    return port;
}

TlsFiles make_certificate(const std::string& dir) {
    std::filesystem::create_directories(dir);
    TlsFiles files{dir + "/cert.pem", dir + "/key.pem"};
    // The subjectAltName entry is needed by clients that verify an IP address, and -nodes leaves
    // the key without a passphrase so the server can load it unattended.
    const auto cmd = fmt::format(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '{}' -out '{}' "
        ">/dev/null 2>&1",
        files.key, files.cert);
    // The command's output is discarded, so the exit status is the only sign of failure, including
    // a missing openssl.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req -x509 failed");
    return files;
}

}  // namespace velkor::testing
