// The socket side of the MCP server: one io_context on two named threads, a
// loopback listener, and one connection object per client that reads a
// request, hands it to the transport and writes the answer (plain, a finished
// event stream, or the session's open event stream with its keep-alive
// comments). The only file that includes the networking library.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "mcp_http.hpp"

namespace velkor::agent_surface::mcp {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {
constexpr auto kSweepEvery = std::chrono::seconds(60);
// How long the rest of a refused request may take to arrive.
constexpr auto kDrainLimit = std::chrono::milliseconds(10000);
constexpr const char* kThreadName = "velkor-mcp";
}  // namespace

class Runtime {
  public:
    // Declared first so that it outlives the io_context: connections freed
    // while the io_context winds down still count themselves out.
    std::atomic<std::size_t> connections{0};
    net::io_context ioc{2};
    std::shared_ptr<Transport> transport;
    tcp::acceptor acceptor{ioc};
    net::steady_timer sweep{ioc};
    std::vector<std::thread> threads;

    void accept();
    void schedule_sweep();
    void stop();
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, Runtime& rt)
        : stream_(std::move(socket)),
          rt_(rt),
          transport_(rt.transport),
          timer_(stream_.get_executor()) {
        rt_.connections.fetch_add(1);
    }
    ~Connection() {
        if (stream_id_) transport_->detach_stream(stream_session_, *stream_id_);
        rt_.connections.fetch_sub(1);
    }

    void start() {
        net::dispatch(stream_.get_executor(),
                      [self = shared_from_this()] { self->read_request(); });
    }

  private:
    const TransportOptions& options() const { return transport_->options(); }

    void read_request() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(options().header_limit));
        parser_->body_limit(options().body_limit);
        // A client that does not finish its request head in time is dropped.
        stream_.expires_after(options().header_timeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->on_header(ec);
                                });
    }

    void on_header(beast::error_code ec) {
        if (ec == http::error::header_limit) return refuse(431, "Request Header Fields Too Large");
        if (ec == http::error::body_limit) return refuse(413, "Payload Too Large");
        if (ec) return close();
        if (parser_->is_done()) return on_request({});
        stream_.expires_after(options().header_timeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code e, std::size_t) { self->on_request(e); });
    }

    void on_request(beast::error_code ec) {
        if (ec == http::error::body_limit) return refuse(413, "Payload Too Large");
        if (ec) return close();
        stream_.expires_never();
        auto& req = parser_->get();
        HttpRequest r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        for (const auto& field : req)
            r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        r.body = std::move(req.body());
        keep_alive_ = req.keep_alive();
        version_ = req.version();

        HttpResponse res;
        try {
            // Tool calls run here, on this worker, under the host lock.
            res = transport_->handle(r);
        } catch (const std::exception& e) {
            spdlog::error("[mcp] request failed: {}", e.what());
            res = HttpResponse{};
            res.status = 500;
            res.body = "Internal Server Error";
            res.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
        }
        switch (res.kind) {
            case HttpResponse::Kind::Plain:
                return write_plain(res, keep_alive_);
            case HttpResponse::Kind::Events:
                return write_events(res);
            case HttpResponse::Kind::OpenStream:
                return open_stream(res);
        }
    }

    template <class Res>
    void set_headers(Res& res, const HttpResponse& r) {
        for (const auto& [k, v] : r.headers)
            res.insert(k, v);
    }

    std::string retry_hint() const { return fmt::format("retry: {}\n\n", options().retry.count()); }

    void write_plain(const HttpResponse& r, bool keep_alive, bool drain = false) {
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(r.status), version_);
        set_headers(*res, r);
        res->body() = r.body;
        res->keep_alive(keep_alive);
        res->prepare_payload();
        http::async_write(
            stream_, *res,
            [self = shared_from_this(), res, keep_alive, drain](beast::error_code ec, std::size_t) {
                if (drain && !ec) return self->drain_then_close();
                if (ec || !keep_alive) return self->close();
                self->read_request();
            });
    }

    // After refusing a request that was not read to its end: closing with
    // unread bytes would reset the connection and could destroy the answer
    // before the client reads it, so the rest is read and dropped first.
    void drain_then_close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(
            std::max<std::chrono::milliseconds>(options().header_timeout, kDrainLimit));
        drain();
    }

    void drain() {
        stream_.async_read_some(net::buffer(probe_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) return self->close();
                                    self->drain();
                                });
    }

    // A finished event stream: chunked, the connection stays for the next request.
    void write_events(const HttpResponse& r) {
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(r.status), version_);
        set_headers(*res, r);
        std::string body = retry_hint();
        for (const auto& e : r.events)
            body += e;
        res->body() = std::move(body);
        res->keep_alive(keep_alive_);
        res->chunked(true);
        const bool keep = keep_alive_;
        http::async_write(
            stream_, *res,
            [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
                if (ec || !keep) return self->close();
                self->read_request();
            });
    }

    void refuse(int status, std::string text) {
        HttpResponse r;
        r.status = status;
        r.body = std::move(text);
        r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
        version_ = 11;
        write_plain(r, false, true);
    }

    // -- the session's own stream ---------------------------------------------

    void open_stream(const HttpResponse& r) {
        stream_session_ = r.session;
        std::weak_ptr<Connection> weak = weak_from_this();
        auto executor = stream_.get_executor();
        stream_id_ = transport_->attach_stream(r.session, [weak, executor] {
            net::post(executor, [weak] {
                if (auto self = weak.lock()) self->end_stream();
            });
        });
        if (!stream_id_) return refuse(404, "Not Found: Session not found");
        auto res = std::make_shared<http::response<http::empty_body>>(
            static_cast<http::status>(r.status), version_);
        set_headers(*res, r);
        res->keep_alive(true);
        res->chunked(true);
        auto sr = std::make_shared<http::response_serializer<http::empty_body>>(*res);
        writing_ = true;
        http::async_write_header(
            stream_, *sr, [self = shared_from_this(), res, sr](beast::error_code ec, std::size_t) {
                self->writing_ = false;
                if (ec) return self->abort_stream();
                if (self->ended_) return self->finish_stream();
                self->watch_peer();
                self->write_chunk(self->retry_hint());
            });
    }

    // One chunk at a time; the next keep-alive is armed once it is out.
    void write_chunk(std::string text) {
        if (ended_) return;
        writing_ = true;
        auto data = std::make_shared<std::string>(std::move(text));
        net::async_write(stream_, http::make_chunk(net::buffer(*data)),
                         [self = shared_from_this(), data](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             if (ec) return self->abort_stream();
                             if (self->ended_) return self->finish_stream();
                             self->arm_keepalive();
                         });
    }

    void arm_keepalive() {
        if (ended_) return;
        timer_.expires_after(options().keepalive);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->ended_) return;
            self->write_chunk(": keepalive\n\n");
        });
    }

    // A client sends nothing on its open stream; anything read, or the
    // connection closing, ends it.
    void watch_peer() {
        stream_.socket().async_read_some(
            net::buffer(probe_),
            [self = shared_from_this()](beast::error_code, std::size_t) { self->abort_stream(); });
    }

    void leave_session() {
        ended_ = true;
        timer_.cancel();
        if (stream_id_) {
            transport_->detach_stream(stream_session_, *stream_id_);
            stream_id_.reset();
        }
    }

    // The session ended: the body is finished properly (so a client sees the
    // stream end rather than a broken connection), then the connection closes.
    void end_stream() {
        if (ended_) return;
        leave_session();
        if (!writing_) finish_stream();
    }

    void finish_stream() {
        net::async_write(
            stream_, http::make_chunk_last(),
            [self = shared_from_this()](beast::error_code, std::size_t) { self->close(); });
    }

    // The client went away or a write failed.
    void abort_stream() {
        if (!ended_) leave_session();
        close();
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
    }

    beast::tcp_stream stream_;
    Runtime& rt_;
    std::shared_ptr<Transport> transport_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keep_alive_ = false;
    unsigned version_ = 11;
    net::steady_timer timer_;
    std::string stream_session_;
    std::optional<std::uint64_t> stream_id_;
    bool ended_ = false;
    bool writing_ = false;
    std::array<char, 4096> probe_{};
};

}  // namespace

void Runtime::accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (ec) {
            if (ec == net::error::operation_aborted) return;
            spdlog::warn("[mcp] accept failed: {}", ec.message());
        } else {
            std::make_shared<Connection>(std::move(socket), *this)->start();
        }
        accept();
    });
}

void Runtime::schedule_sweep() {
    sweep.expires_after(kSweepEvery);
    sweep.async_wait([this](beast::error_code ec) {
        if (ec) return;
        transport->expire_idle();
        schedule_sweep();
    });
}

void Runtime::stop() {
    // The workers finish the handler they are in (a tool call runs to its
    // end and is journaled), then leave; only then is anything closed.
    ioc.stop();
    for (auto& t : threads)
        if (t.joinable()) t.join();
    beast::error_code ec;
    acceptor.close(ec);
    sweep.cancel();
}

std::expected<std::unique_ptr<McpHandle>, StudioError> serve(std::shared_ptr<Transport> transport,
                                                             std::uint16_t port,
                                                             std::string token) {
    auto rt = std::make_unique<Runtime>();
    rt->transport = std::move(transport);
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
    beast::error_code ec;
    auto fail = [&](const beast::error_code& e) {
        return std::unexpected(StudioError::io(
            fmt::format("bind 127.0.0.1:{}: {} (os error {})", port, e.message(), e.value())));
    };
    rt->acceptor.open(endpoint.protocol(), ec);
    if (ec) return fail(ec);
    // Reuse the address so a restart binds at once over old connections in
    // TIME_WAIT; never SO_REUSEPORT, which would let two servers share it.
    rt->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (ec) return fail(ec);
    rt->acceptor.bind(endpoint, ec);
    if (ec) return fail(ec);
    rt->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return fail(ec);
    const std::uint16_t bound = rt->acceptor.local_endpoint().port();

    rt->accept();
    rt->schedule_sweep();
    for (int i = 0; i < 2; ++i) {
        rt->threads.emplace_back([r = rt.get()] {
            pthread_setname_np(pthread_self(), kThreadName);
            try {
                r->ioc.run();
            } catch (const std::exception& e) {
                std::fputs(fmt::format("velkor-studio MCP server exited: {}\n", e.what()).c_str(),
                           stderr);
            }
        });
    }
    return std::make_unique<McpHandle>(std::move(rt), std::move(token), bound);
}

McpHandle::McpHandle(std::unique_ptr<Runtime> runtime, std::string token, std::uint16_t port)
    : runtime_(std::move(runtime)), token_(std::move(token)), port_(port) {}

McpHandle::~McpHandle() {
    if (runtime_) runtime_->stop();
    runtime_.reset();
}

std::size_t McpHandle::session_count() const {
    return runtime_ ? runtime_->transport->session_count() : 0;
}

std::size_t McpHandle::open_connections() const {
    return runtime_ ? runtime_->connections.load() : 0;
}

}  // namespace velkor::agent_surface::mcp
