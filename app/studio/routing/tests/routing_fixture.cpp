#include "routing_fixture.hpp"

#include <QElapsedTimer>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "velkor/foundation/continue_on.hpp"

namespace velkor::studio::routing_testing {

RoutingTempDir::RoutingTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-routing-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
}

RoutingTempDir::~RoutingTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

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
    Json e = Json::parse(routing_text_of(env), nullptr, false);
    if (e.is_object()) routing_note("command:" + e.value("name", std::string()));
    return routing_real().command(h, env, st);
}

VelkorByteBuffer routing_snapshot(VelkorEngineHandle h, VelkorByteBuffer since,
                                  VelkorCallStatus* st) {
    routing_note("snapshot");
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
    static EngineLibrary lib([] {
        EngineEntryPoints t = routing_real();
        t.command = routing_command;
        t.snapshot = routing_snapshot;
        return t;
    }());
    return lib;
}

RoutingTestEngine::RoutingTestEngine(std::unique_ptr<StudioEngineCore> core)
    : inner_(std::move(core)) {}

template <class R>
QFuture<R> RoutingTestEngine::count(QFuture<R> f) {
    ++unanswered_;
    // Not `then`: the engine's thread may be finishing `f` right now, and Qt 6.4
    // then runs a continuation twice (see continue_on.hpp).
    if constexpr (std::is_void_v<R>) {
        return foundation::continue_on(&context_, std::move(f), [this] { --unanswered_; });
    } else {
        return foundation::continue_on(&context_, std::move(f), [this](R r) {
            --unanswered_;
            return r;
        });
    }
}

QFuture<std::optional<StudioProjectSnapshot>> RoutingTestEngine::snapshot(
    std::optional<uint64_t> a) {
    ++calls_["snapshot"];
    return count(inner_.snapshot(std::move(a)));
}
QFuture<StudioCommandResult> RoutingTestEngine::send(StudioEngineCommand a) {
    ++calls_["send"];
    sent_.push_back(catalogName(a));
    return count(inner_.send(std::move(a)));
}
QFuture<void> RoutingTestEngine::setMetronome(std::optional<bool> a, std::optional<double> b,
                                              std::optional<int> c) {
    ++calls_["setMetronome"];
    return count(inner_.setMetronome(std::move(a), std::move(b), std::move(c)));
}
QFuture<StudioCommandResult> RoutingTestEngine::importAudio(std::string a, std::optional<Uuid> b,
                                                            int64_t c) {
    ++calls_["importAudio"];
    return count(inner_.importAudio(std::move(a), std::move(b), std::move(c)));
}
QFuture<StudioSampleBindOutcome> RoutingTestEngine::bindSamples(StudioSampleBindRequest a) {
    ++calls_["bindSamples"];
    return count(inner_.bindSamples(std::move(a)));
}
QFuture<bool> RoutingTestEngine::undo() {
    ++calls_["undo"];
    return count(inner_.undo());
}
QFuture<bool> RoutingTestEngine::redo() {
    ++calls_["redo"];
    return count(inner_.redo());
}
QFuture<std::optional<StudioWaveformTile>> RoutingTestEngine::waveformTile(StudioTileKey a) {
    ++calls_["waveformTile"];
    return count(inner_.waveformTile(std::move(a)));
}
QFuture<StudioInstrumentTrackOutcome> RoutingTestEngine::addInstrumentTrack(std::string a,
                                                                            int64_t b) {
    ++calls_["addInstrumentTrack"];
    return count(inner_.addInstrumentTrack(std::move(a), std::move(b)));
}
QFuture<StudioCommandResult> RoutingTestEngine::openInStudio(StudioLandingRequest a) {
    ++calls_["openInStudio"];
    return count(inner_.openInStudio(std::move(a)));
}
QFuture<StudioReviseOutcome> RoutingTestEngine::revise(StudioReviseRequest a) {
    ++calls_["revise"];
    return count(inner_.revise(std::move(a)));
}
QFuture<StudioCommandResult> RoutingTestEngine::commitRevise(std::vector<StudioPromotion> a,
                                                             std::string b) {
    ++calls_["commitRevise"];
    return count(inner_.commitRevise(std::move(a), std::move(b)));
}
QFuture<StudioCommandResult> RoutingTestEngine::finalizeRevise(std::vector<std::string> a) {
    ++calls_["finalizeRevise"];
    return count(inner_.finalizeRevise(std::move(a)));
}
QFuture<StudioCommandResult> RoutingTestEngine::discardRevise(std::vector<std::string> a) {
    ++calls_["discardRevise"];
    return count(inner_.discardRevise(std::move(a)));
}
QFuture<StudioGenOutcome> RoutingTestEngine::extendClip(Uuid a, double b, std::string c, int d) {
    ++calls_["extendClip"];
    return count(inner_.extendClip(std::move(a), std::move(b), std::move(c), std::move(d)));
}
QFuture<StudioCommandResult> RoutingTestEngine::commitExtend(std::string a, Uuid b) {
    ++calls_["commitExtend"];
    return count(inner_.commitExtend(std::move(a), std::move(b)));
}
QFuture<StudioGenOutcome> RoutingTestEngine::addLayer(std::string a, int64_t b, int64_t c,
                                                      std::optional<Uuid> d, StudioStemKind e,
                                                      int f) {
    ++calls_["addLayer"];
    return count(inner_.addLayer(std::move(a), std::move(b), std::move(c), std::move(d),
                                 std::move(e), std::move(f)));
}
QFuture<StudioCommandResult> RoutingTestEngine::commitLayer(std::string a, std::string b,
                                                            int64_t c) {
    ++calls_["commitLayer"];
    return count(inner_.commitLayer(std::move(a), std::move(b), std::move(c)));
}
QFuture<std::vector<StudioTakeBrowserItem>> RoutingTestEngine::takes(StudioTakesQuery a) {
    ++calls_["takes"];
    return count(inner_.takes(std::move(a)));
}
QFuture<StudioCommandResult> RoutingTestEngine::auditionMix(std::string a,
                                                            std::vector<std::string> b) {
    ++calls_["auditionMix"];
    return count(inner_.auditionMix(std::move(a), std::move(b)));
}
QFuture<StudioPurgeResult> RoutingTestEngine::purgeTakes(StudioPurgeScope a) {
    ++calls_["purgeTakes"];
    return count(inner_.purgeTakes(std::move(a)));
}
QFuture<StudioCommandResult> RoutingTestEngine::placeTake(std::string a, Uuid b) {
    ++calls_["placeTake"];
    return count(inner_.placeTake(std::move(a), std::move(b)));
}
QFuture<StudioExportOutcome> RoutingTestEngine::exportAudio(StudioExportRequest a) {
    ++calls_["exportAudio"];
    return count(inner_.exportAudio(std::move(a)));
}
QFuture<StudioExportOutcome> RoutingTestEngine::writeManifest(std::string a) {
    ++calls_["writeManifest"];
    return count(inner_.writeManifest(std::move(a)));
}
QFuture<StudioCommandResult> RoutingTestEngine::publishToVelkor(StudioPublishRequest a) {
    ++calls_["publishToVelkor"];
    return count(inner_.publishToVelkor(std::move(a)));
}
QFuture<std::optional<std::string>> RoutingTestEngine::routingTrackID(Uuid a) {
    ++calls_["routingTrackID"];
    return count(inner_.routingTrackID(std::move(a)));
}
QFuture<std::optional<StudioRoutingState>> RoutingTestEngine::routingState() {
    ++calls_["routingState"];
    return count(inner_.routingState());
}

void RoutingFixture::SetUp() {
    // No audio device unless the live run started a JACK server for us.
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr) {
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-routing-no-server", 1);
    }
    foundation::install_scheduler(&scheduler);
    foundation::install_log_sink([](const std::string&) {});
    clear_routing_crossed();
    fail_snapshot_read(0);
    answer_snapshots_without_project(false);
    RealStudioEngineSeams seams;
    seams.library = &routing_library();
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
    controller.reset();
    settle();
    engine.reset();
    scheduler.runDue();
    foundation::install_log_sink({});
    foundation::install_scheduler(nullptr);
}

void RoutingFixture::settle() {
    if (!engine) return;
    QElapsedTimer bound;
    bound.start();
    // Answers arrive as posted events and a resumed task may ask again: quiet
    // means nothing outstanding after the queue has drained, three times over.
    int quiet = 0;
    while (quiet < 3 && bound.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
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
    QFuture<StudioCommandResult> f = engine->inner().send(c);
    f.waitForFinished();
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
    auto r = direct(cmd::TrackAdd{id, name, tracksAdded++});
    ASSERT_TRUE(r.ok) << r.message.value_or("");
}

Json RoutingFixture::journalPage() {
    auto f = engine->inner().run([](StudioEngineCore& core) {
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
    if (!page.contains("entries") || !page["entries"].is_array()) return out;
    for (const auto& e : page["entries"])
        out.push_back(e.value("name", std::string()));
    return out;
}

std::optional<StudioRoutingState> RoutingFixture::engineGraph() {
    auto f = engine->inner().routingState();
    f.waitForFinished();
    return f.resultCount() ? f.result() : std::nullopt;
}

}  // namespace velkor::studio::routing_testing
