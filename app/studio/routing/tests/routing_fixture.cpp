/*
 * Runs the routing controller against the real engine while recording and steering what passes
 * between them. Two entry points of the engine's function table are replaced by wrappers that note
 * the call, may answer a snapshot themselves, and otherwise forward to the linked engine. The
 * wrappers share their record and switches at file scope, so SetUp resets them before it builds
 * engine and controller. Controller calls are answered through the event loop and need settle(),
 * whereas the direct helpers go to the inner engine and block on its future.
 */
#include "routing_fixture.hpp"

#include <QElapsedTimer>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace velkor::studio::routing_testing {

RoutingTempDir::RoutingTempDir() {
    // mkdtemp writes the final name over the X's in place, so the string has to be writable and
    // holds the real path afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-routing-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
}

RoutingTempDir::~RoutingTempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

// The wrappers are plain functions without a context argument, so their state lives here. The
// mutex and the atomics let a test read or set it while an engine call runs on another thread.
std::mutex g_routing_mutex;
std::vector<std::string> g_routing_crossed;
std::atomic<int> g_snapshot_fail_in{0};
std::atomic<bool> g_snapshot_without_project{false};

const EngineEntryPoints& routing_real() {
    return EngineLibrary::linked().entries();
}

std::string routing_text_of(VelkorByteBuffer b) {
    return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}

void routing_note(std::string what) {
    std::lock_guard lock(g_routing_mutex);
    g_routing_crossed.push_back(std::move(what));
}

VelkorByteBuffer routing_command(VelkorEngineHandle h, VelkorByteBuffer env, VelkorCallStatus* st) {
    // The envelope is copied and parsed before it is forwarded, since the real command takes over
    // the buffer. Parsing does not throw: malformed text gives a discarded value, which is not
    // noted but still passed on.
    Json e = Json::parse(routing_text_of(env), nullptr, false);
    if (e.is_object()) routing_note("command:" + e.value("name", std::string()));
    return routing_real().command(h, env, st);
}

VelkorByteBuffer routing_snapshot(VelkorEngineHandle h, VelkorByteBuffer since,
                                  VelkorCallStatus* st) {
    routing_note("snapshot");
    // Counts down once per snapshot call. After fail_snapshot_read(3) the calls see 3, 2 and 1:
    // the first two store 2 and 1 and go through, the third stores 0 and fails. At 0 the counter
    // has no effect.
    int left = g_snapshot_fail_in.load();
    if (left > 0) {
        g_snapshot_fail_in = left - 1;
        if (left == 1) {
            // The callee owns the handle clone and the argument buffer.
            VelkorCallStatus inner{};
            routing_real().buffer_free(since, &inner);
            routing_real().free(h, &inner);
            st->code = 2;
            return {0, 0, nullptr};
        }
    }
    if (g_snapshot_without_project) {
        VelkorCallStatus inner{};
        routing_real().buffer_free(since, &inner);
        routing_real().free(h, &inner);
        // The reply is turned into a buffer by the engine's own allocator, so the caller can
        // release it like a real one.
        static const std::string kReply = R"({"seq":1,"transport":{}})";
        return routing_real().buffer_from_bytes(
            VelkorByteView{static_cast<int32_t>(kReply.size()),
                           reinterpret_cast<const uint8_t*>(kReply.data())},
            st);
    }
    return routing_real().snapshot(h, since, st);
}

}  // namespace

std::vector<std::string> routing_crossed() {
    std::lock_guard lock(g_routing_mutex);
    return g_routing_crossed;
}

void clear_routing_crossed() {
    std::lock_guard lock(g_routing_mutex);
    g_routing_crossed.clear();
}

void fail_snapshot_read(int n) {
    g_snapshot_fail_in = n;
}

void answer_snapshots_without_project(bool on) {
    g_snapshot_without_project = on;
}

EngineLibrary& routing_library() {
    // Built once from a copy of the real table and shared by every fixture in the process. Entries
    // that are not replaced go straight to the engine.
    static EngineLibrary lib([] {
        EngineEntryPoints t = routing_real();
        t.command = routing_command;
        t.snapshot = routing_snapshot;
        return t;
    }());
    return lib;
}

void RoutingFixture::SetUp() {
    // No audio device unless the live run started a JACK server for us.
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr) {
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-routing-no-server", 1);
    }
    // Installed before the engine and the controller are created, and removed only after both are
    // gone in TearDown.
    foundation::install_scheduler(&scheduler);
    foundation::install_log_sink([](const std::string&) {});
    clear_routing_crossed();
    fail_snapshot_read(0);
    answer_snapshots_without_project(false);
    RealStudioEngineSeams seams;
    seams.library = &routing_library();
    // The engine takes its uptime from the virtual scheduler, so time passes for it as the test
    // advances the clock.
    seams.uptime = [this] { return scheduler.uptime(); };
    seams.log = [](const std::string&) {};
    auto made = RealStudioEngine::create(dir.package(), false, seams);
    ASSERT_TRUE(made) << made.error().description();
    engine = std::make_shared<RoutingTestEngine>(std::move(*made));
    StudioRoutingSeams rs;
    rs.scheduler = &scheduler;
    controller = std::make_unique<StudioRoutingController>(engine, rs);
}

void RoutingFixture::TearDown() {
    // The controller goes first so that it can ask for nothing more. Answers still on their way
    // are then awaited while the engine exists, and tasks already due run before the scheduler is
    // uninstalled.
    controller.reset();
    settle();
    engine.reset();
    scheduler.runDue();
    foundation::install_log_sink({});
    foundation::install_scheduler(nullptr);
}

void RoutingFixture::settle() {
    // TearDown also runs when SetUp stopped early, and then there is no engine to wait for.
    if (!engine) return;
    QElapsedTimer bound;
    bound.start();
    // Answers arrive as posted events and a resumed task may ask again: quiet
    // means nothing outstanding after the queue has drained, three times over.
    int quiet = 0;
    while (quiet < 3 && bound.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        // One outstanding call starts the count again: unanswered counts of 0, 0, 1, 0, 0, 0 give
        // quiet 1, 2, 0, 1, 2, 3.
        quiet = engine->unanswered() == 0 ? quiet + 1 : 0;
    }
    ASSERT_EQ(engine->unanswered(), 0) << "the engine did not answer in time";
}

void RoutingFixture::reloadNow() {
    QFuture<void> f = controller->reload();
    settle();
    ASSERT_TRUE(f.isFinished());
}

void RoutingFixture::tick() {
    scheduler.advance(StudioRoutingController::kPollSeconds);
    settle();
}

StudioCommandResult RoutingFixture::direct(const StudioEngineCommand& c) {
    // Goes to the inner engine, past the counting double, so settle() does not know of this call
    // and it is awaited here.
    QFuture<StudioCommandResult> f = engine->inner().send(c);
    f.waitForFinished();
    // A future may end without a result, and result() would then have nothing to return.
    if (f.isCanceled() || f.resultCount() == 0) {
        ADD_FAILURE() << "no answer to " << catalogName(c);
        return {};
    }
    return f.result();
}

StudioCommandResult RoutingFixture::directRoute(const StudioRoutingCommand& c) {
    const auto w = wire(c);
    auto r = direct(cmd::Catalog{w.name, w.params});
    EXPECT_TRUE(r.ok) << w.name << ": " << r.message.value_or("");
    return r;
}

void RoutingFixture::addTrack(const std::string& id, const std::string& name) {
    // The third value runs 0, 1, 2 … within one test, because each test gets a new fixture.
    auto r = direct(cmd::TrackAdd{id, name, tracksAdded++});
    ASSERT_TRUE(r.ok) << r.message.value_or("");
}

Json RoutingFixture::journalPage() {
    auto f = engine->inner().run([](StudioEngineCore& core) {
        // The cast relies on SetUp, which always wraps a RealStudioEngine. A failed tool call
        // becomes a null Json.
        auto& real = static_cast<RealStudioEngine&>(core);
        auto r = real.copilotClient().tool("studio_journal", Json{{"limit", 500}});
        return r ? r->raw() : Json();
    });
    f.waitForFinished();
    return f.resultCount() ? f.result() : Json();
}

std::vector<std::string> RoutingFixture::journalNames() {
    std::vector<std::string> out;
    const Json page = journalPage();
    // contains() is false on a null Json, so a failed page gives an empty list.
    if (!page.contains("entries") || !page["entries"].is_array()) return out;
    for (const auto& e : page["entries"])
        out.push_back(e.value("name", std::string()));
    return out;
}

std::optional<StudioRoutingState> RoutingFixture::engineGraph() {
    auto f = engine->inner().routingState();
    f.waitForFinished();
    // The result is itself an optional, so none stands for a missing answer as well as for a read
    // that found no graph.
    return f.resultCount() ? f.result() : std::nullopt;
}

}  // namespace velkor::studio::routing_testing
