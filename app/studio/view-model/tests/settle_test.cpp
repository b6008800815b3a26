// The fixture's wait for rest: a task that goes on through futures of its own
// after the engine's answer (an adoption it awaits, a promise it finishes) has
// ended when the wait returns, however many such hops it makes.
#include "studio_fixture.hpp"

namespace velkor::studio {
namespace {

using namespace testing;
using foundation::MainTask;

// Finishes `out` once `in` has: one more resume, with no engine call.
MainTask relay(QFuture<void> in, std::shared_ptr<QPromise<void>> out) {
    co_await in;
    out->finish();
}

QFuture<void> relayed(QFuture<void> in) {
    auto out = std::make_shared<QPromise<void>>();
    out->start();
    QFuture<void> f = out->future();
    relay(std::move(in), out);
    return f;
}

MainTask answeredThenRelayed(std::shared_ptr<CountingEngine> engine, int hops,
                             std::shared_ptr<bool> ended) {
    const auto added = co_await engine->send(cmd::TrackAdd{"t" + std::to_string(hops), "Bass", 0});
    if (!added.ok) co_return;
    QPromise<void> first;
    first.start();
    QFuture<void> f = first.future();
    for (int i = 0; i < hops; ++i)
        f = relayed(std::move(f));
    first.finish();
    co_await f;
    *ended = true;
}

class SettleTest : public StudioFixture {};

TEST_F(SettleTest, ReturnsOnlyOnceATaskHasPassedEveryHopAfterTheEnginesAnswer) {
    for (int hops : {0, 1, 4000}) {
        SCOPED_TRACE(hops);
        auto ended = std::make_shared<bool>(false);
        MainTask t = answeredThenRelayed(engine, hops, ended);
        settle();
        EXPECT_TRUE(*ended);
        EXPECT_TRUE(t.done());
        EXPECT_EQ(foundation::resumes_due(), 0);
    }
}

}  // namespace
}  // namespace velkor::studio
