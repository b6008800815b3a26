// The one HTTP exchange against a loopback site double: TLS trusts the
// injected authority only, no redirect is followed, the body stops at the
// cap, and a silent answer ends at the time-out on the scheduler.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <functional>
#include <string>

#include "velkor/foundation/http_exchange.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::foundation {
namespace {

using velkor::testing::EndpointDouble;
using velkor::testing::Reply;
using velkor::testing::status_reply;

// Bounded wait for something another thread or the network brings.
bool pump_until(const std::function<bool()>& done) {
    // Real time, unlike the scheduler's clock in these tests: 30 seconds bound a wait that would
    // otherwise hang the run.
    QDeadlineTimer deadline(30000);
    // The condition is tested before the deadline, so something already true succeeds without any
    // events being processed.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The seam points at the manager and the clock, so both are declared before it and destroyed after
// it. The trusted list starts empty.
struct Exchange {
    VirtualScheduler clock;
    QNetworkAccessManager manager;
    HttpSeam seam{&manager, &clock, {}};

    // The virtual clock is not advanced here, so the inactivity time-out can't fire, however slow
    // the machine is. The default cap is 1048576 bytes.
    HttpResult get(const std::string& url, double inactivity = 5.0, int64_t cap = 1 << 20) {
        QFuture<HttpResult> f =
            http_exchange(seam, http_request(QUrl(QString::fromStdString(url)), seam), "GET",
                          QByteArray(), inactivity, cap);
        EXPECT_TRUE(pump_until([&] { return f.isFinished(); }));
        // result() on an unfinished future would block, so after a failed wait an empty result is
        // returned and the test goes on to report.
        return f.isFinished() ? f.result() : HttpResult{};
    }
};

TEST(HttpExchange, TrustsTheInjectedAuthorityAndNoOther) {
    QTemporaryDir dir;
    const auto tls = velkor::testing::make_certificate(dir.path().toStdString());
    EndpointDouble site(tls);
    site.set_fallback(status_reply(200, "OK", "hello", "text/plain"));
    const std::string url = "https://127.0.0.1:" + std::to_string(site.port()) + "/a";

    // Nothing is added to its trusted list, so the double's certificate, made for this test, has
    // no known issuer and the handshake must fail.
    Exchange stranger;
    const HttpResult refused = stranger.get(url);
    EXPECT_FALSE(refused.status);
    EXPECT_TRUE(refused.transportError);
    EXPECT_TRUE(site.requests().empty());  // the handshake failed before any request

    Exchange trusting;
    trusting.seam.trusted = QSslCertificate::fromPath(QString::fromStdString(tls.cert));
    const HttpResult r = trusting.get(url);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.contentType, "text/plain");
    EXPECT_FALSE(r.transportError);
    EXPECT_FALSE(r.overCap);
}

TEST(HttpExchange, ARedirectIsAnsweredNotFollowed) {
    EndpointDouble site;
    const std::string base = "http://127.0.0.1:" + std::to_string(site.port());
    Reply moved = status_reply(302, "Found", "");
    // Two characters before the end is just ahead of the final CRLF, the blank line that closes
    // the head, so the new header joins the others.
    moved.head.insert(moved.head.size() - 2, "Location: " + base + "/elsewhere\r\n");
    site.script({moved});
    // A client that followed the redirect would get this 200 and leave a second request at the
    // site; both are checked.
    site.set_fallback(status_reply(200, "OK", "followed"));

    Exchange e;
    const HttpResult r = e.get(base + "/start");
    EXPECT_EQ(r.status, 302);
    EXPECT_FALSE(r.transportError);
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.requests()[0].target, "/start");
}

TEST(HttpExchange, TheBodyStopsAtTheCap) {
    // A body exactly as long as the cap is not over it: 10 bytes with a cap of 10 pass, while 11
    // bytes keep the first 10 and set the flag. An empty body fits even a cap of 0.
    struct Case {
        std::string body;
        int64_t cap;
        std::string kept;
        bool overCap;
    } cases[] = {
        {"0123456789", 10, "0123456789", false},
        {"0123456789a", 10, "0123456789", true},
        {std::string(300000, 'x') + "y", 300000, std::string(300000, 'x'), true},
        {"", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        EndpointDouble site;
        site.set_fallback(status_reply(200, "OK", c.body));
        Exchange e;
        const HttpResult r =
            e.get("http://127.0.0.1:" + std::to_string(site.port()) + "/big", 5.0, c.cap);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body.toStdString(), c.kept);
        EXPECT_EQ(r.overCap, c.overCap);
        // Reaching the cap is reported by its own flag. The status stays 200 and no transport
        // error is set.
        EXPECT_FALSE(r.transportError);
    }
}

TEST(HttpExchange, ASilentAnswerEndsAtTheTimeOut) {
    EndpointDouble site;
    // The reply is held back until release(), so the site takes the request and then stays silent.
    Reply held = status_reply(200, "OK", "late");
    held.pieces = {"late"};
    held.held = true;
    site.script({held});

    Exchange e;
    QFuture<HttpResult> f = http_exchange(
        e.seam,
        http_request(QUrl(QString::fromStdString("http://127.0.0.1:" +
                                                 std::to_string(site.port()) + "/slow")),
                     e.seam),
        "GET", QByteArray(), 5.0, 1 << 20);
    // The request leaves from this thread's event loop.
    ASSERT_TRUE(pump_until([&] { return site.requests().size() == 1; }));
    // 4.9 seconds is just short of the 5.0 allowed, and the events are processed so that an early
    // end would show. Another 0.2 makes 5.1, past the limit without relying on an exact
    // comparison.
    e.clock.advance(4.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.isFinished());
    e.clock.advance(0.2);
    ASSERT_TRUE(pump_until([&] { return f.isFinished(); }));
    const HttpResult r = f.result();
    EXPECT_FALSE(r.status);
    EXPECT_EQ(r.transportError, "The request timed out (no answer arrived in time).");
    // Released only after the result is checked, so it was the time-out, not a late answer, that
    // ended the exchange.
    site.release(1);
}

}  // namespace
}  // namespace velkor::foundation
