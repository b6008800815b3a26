/*
 * Puts the view model over the real engine and listens in at the engine library's entry points.
 * Wrapper functions note a call's name and parameters in one process-wide list, then pass the call
 * on unchanged to the linked engine. makeEngine takes down the old stack, empties the list, opens
 * a new package and layers the counting engine, the observing engine and the view model over it.
 * Tests add tracks straight to the engine, call adopt so that the view model sees them, clear the
 * list, act, and then read what crossed.
 */
#include "record_fixture.hpp"

#include <QElapsedTimer>

#include <cstdlib>

namespace velkor::studio::testing {

namespace {

// Guards g_heard. The list is process-wide because the wrappers are free functions whose arguments
// carry no fixture.
std::mutex g_heard_mutex;
std::vector<Crossed> g_heard;

// The unwrapped table. Wrappers must forward through this one; going through hearing_library would
// call them again without end.
const EngineEntryPoints& linked_entries() {
    return EngineLibrary::linked().entries();
}

// Copies the bytes and does not free the buffer, since the same buffer is still to be passed on to
// the engine. Null data gives an empty string.
std::string bytes_of(VelkorByteBuffer b) {
    return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}

void hear(std::string name, Json params = Json::object()) {
    std::lock_guard lock(g_heard_mutex);
    g_heard.push_back({std::move(name), std::move(params)});
}

VelkorByteBuffer hearing_command(VelkorEngineHandle h, VelkorByteBuffer env, VelkorCallStatus* st) {
    // Parsing does not throw: text that is no JSON object goes unheard but still reaches the
    // engine. Noting comes before the call, so a command the engine refuses is heard as well.
    Json e = Json::parse(bytes_of(env), nullptr, false);
    if (e.is_object()) hear(e.value("name", ""), e.value("params", Json::object()));
    return linked_entries().command(h, env, st);
}

VelkorByteBuffer hearing_transport(VelkorEngineHandle h, VelkorByteBuffer action,
                                   VelkorByteBuffer pos, VelkorCallStatus* st) {
    Json p = Json::object();
    const std::string bytes = bytes_of(pos);
    // A position is a leading 1 and then eight bytes, highest first. For 3840 the last two bytes
    // are 15 and 0, and 15 << 8 | 0 gives 3840. Any other shape is heard without a position. The
    // unsigned cast keeps bytes above 127 from spreading their sign over the value.
    if (bytes.size() == 9 && bytes[0] == 1) {
        uint64_t v = 0;
        for (int i = 1; i < 9; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[i]);
        p["positionTicks"] = v;
    }
    hear("transport:" + bytes_of(action), p);
    return linked_entries().transport(h, action, pos, st);
}

VelkorByteBuffer hearing_tool(VelkorEngineHandle h, VelkorByteBuffer name, VelkorByteBuffer args,
                              VelkorCallStatus* st) {
    // Arguments that do not parse are heard as an empty object, so the call keeps its place in the
    // order.
    Json a = Json::parse(bytes_of(args), nullptr, false);
    // The takes listing every fresh adoption reads changes nothing: the order heard is that of
    // what the view model asks the engine to do.
    if (bytes_of(name) != "studio_takes")
        hear("tool:" + bytes_of(name), a.is_discarded() ? Json::object() : a);
    return linked_entries().tool(h, name, args, st);
}

VelkorByteBuffer hearing_bind(VelkorEngineHandle h, VelkorByteBuffer args, VelkorCallStatus* st) {
    Json a = Json::parse(bytes_of(args), nullptr, false);
    hear("bind", a.is_discarded() ? Json::object() : a);
    return linked_entries().bind_samples(h, args, st);
}

int8_t hearing_undo(VelkorEngineHandle h, VelkorCallStatus* st) {
    hear("undo");
    return linked_entries().undo(h, st);
}

int8_t hearing_redo(VelkorEngineHandle h, VelkorCallStatus* st) {
    hear("redo");
    return linked_entries().redo(h, st);
}

}  // namespace

// Returns a copy made under the lock, so callers can walk it while further calls are being noted.
std::vector<Crossed> heard() {
    std::lock_guard lock(g_heard_mutex);
    return g_heard;
}

std::vector<std::string> heard_names() {
    std::vector<std::string> out;
    for (const auto& c : heard())
        out.push_back(c.name);
    return out;
}

void clear_heard() {
    std::lock_guard lock(g_heard_mutex);
    g_heard.clear();
}

// Built once, from a copy of the linked table with six entries swapped. The other entries go
// straight to the engine, which is why snapshots are not heard. It is static so that the pointer
// given to each engine stays valid.
EngineLibrary& hearing_library() {
    static EngineLibrary lib([] {
        EngineEntryPoints t = linked_entries();
        t.command = hearing_command;
        t.transport = hearing_transport;
        t.tool = hearing_tool;
        t.bind_samples = hearing_bind;
        t.undo = hearing_undo;
        t.redo = hearing_redo;
        return t;
    }());
    return lib;
}

// ---- the permission ----

QFuture<bool> ScriptedPermission::requestIfNeeded() {
    // Counts requests when they are made, whatever the answer, including ones still waiting.
    ++asked;
    if (mode != Mode::wait) return QtFuture::makeReadyFuture(mode == Mode::grant);
    QPromise<bool> p;
    // The future is taken before the promise moves into the queue. Both share one state, so a
    // later answer still reaches the caller.
    QFuture<bool> f = p.future();
    p.start();
    pending_.push_back(std::move(p));
    return f;
}

// Answers run first in, first out: after a cancelled request and a new one, the first answer goes
// to the cancelled one. With nothing waiting this does nothing.
void ScriptedPermission::answer(bool granted) {
    if (pending_.empty()) return;
    QPromise<bool> p = std::move(pending_.front());
    pending_.pop_front();
    // The result has to go in before finish, as a finished promise takes no more results.
    p.addResult(granted);
    p.finish();
}

// ---- the observing engine ----

QFuture<StudioSampleBindOutcome> ObservingEngine::bindSamples(StudioSampleBindRequest a) {
    // Recorded before the request is moved on; the other order would keep an emptied one.
    binds.push_back(a);
    return StudioEngineDouble::bindSamples(std::move(a));
}
QFuture<StudioInstrumentTrackOutcome> ObservingEngine::addInstrumentTrack(std::string a,
                                                                          int64_t b) {
    instrumentTracks.emplace_back(a, b);
    return StudioEngineDouble::addInstrumentTrack(std::move(a), b);
}

// ---- the fixture ----

void RecordFixture::SetUp() {
    // Set before an engine opens: the JACK client library then neither starts a server nor finds a
    // default one, so a test without sound behaves alike on a machine that runs JACK.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "velkor-studio-no-server", 1);
    foundation::install_scheduler(&scheduler);
    // Tests read these lines back, for instance to check the reason given for a refused recording.
    foundation::install_log_sink([this](const std::string& l) { logs.push_back(l); });
    makeEngine(false);
}

void RecordFixture::makeEngine(bool audible) {
    // Taken down from the top: the view model holds a plain pointer to the inner engine, and the
    // observing engine shares the counting one. The engine may go only after both.
    vm.reset();
    settle();
    observed.reset();
    engine.reset();
    // Cleared after the old stack is gone, so its last calls do not show up as the new engine's.
    clear_heard();
    madeTracks = 0;
    midiClips = 0;
    RealStudioEngineSeams seams;
    seams.library = &hearing_library();
    seams.uptime = [this] { return scheduler.uptime(); };
    seams.log = [](const std::string&) {};
    // A fresh package each time: a table's rows never meet.
    const std::string package =
        (dir.path() / ("Project" + std::to_string(++packages) + ".vstudio")).string();
    auto made = RealStudioEngine::create(package, audible, seams);
    ASSERT_TRUE(made) << made.error().description();
    engine = std::make_shared<CountingEngine>(std::move(*made));
    observed = std::make_shared<ObservingEngine>(engine);
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    vs.microphonePermission = permission;
    // Bypasses the counting and observing layers, so calls made this way appear in neither; the
    // wrapped library entries still hear them.
    vs.performanceEngine = &engine->inner();
    vm = std::make_unique<StudioViewModel>(observed, vs);
}

// Bounded by 60 seconds of real time. The virtual scheduler stands still here, so only work that
// does not wait for it can end.
void RecordFixture::waitFor(const QFuture<void>& f) {
    QElapsedTimer bound;
    bound.start();
    while (!f.isFinished() && bound.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(f.isFinished()) << "the task did not end in time";
    settle();
}

// The returned future is dropped on purpose; settling is what brings the adoption to its end.
void RecordFixture::adopt() {
    (void)vm->adoptFresh();
    settle();
}

// Works on the engine directly, so the view model does not know the track until adopt. The id is
// looked up by name and the first match wins, so names must differ within one engine.
engine_client::Uuid RecordFixture::instrumentTrack(const std::string& name, bool armed) {
    const std::string tid = "r" + std::to_string(++madeTracks);
    // The current track count as index appends the track at the end.
    EXPECT_TRUE(direct(cmd::TrackAdd{tid, name, static_cast<int>(current().tracks.size())}).ok);
    EXPECT_TRUE(
        direct(cmd::Catalog{"device.add",
                            {{"trackId", tid}, {"deviceId", "d_" + tid}, {"kind", "synth"}}})
            .ok);
    if (armed)
        EXPECT_TRUE(direct(cmd::Catalog{"track.arm", {{"trackId", tid}, {"armed", true}}}).ok);
    for (const auto& t : current().tracks)
        if (t.name == name) return t.id;
    // A function that returns a value cannot use the fatal assertions, so the failure is recorded
    // and an empty id returned.
    ADD_FAILURE() << "no track " << name;
    return {};
}

engine_client::Uuid RecordFixture::audioInputTrack(const std::string& name) {
    const std::string tid = "r" + std::to_string(++madeTracks);
    EXPECT_TRUE(direct(cmd::TrackAdd{tid, name, static_cast<int>(current().tracks.size())}).ok);
    EXPECT_TRUE(direct(cmd::Catalog{"track.arm", {{"trackId", tid}, {"armed", true}}}).ok);
    for (const auto& t : current().tracks)
        if (t.name == name) return t.id;
    ADD_FAILURE() << "no track " << name;
    return {};
}

// Needs the sox program. A failed run fails the test, but the path is returned all the same.
std::string RecordFixture::wav(const std::string& name, double seconds) {
    const std::string path = (dir.path() / name).string();
    const std::string sox = "sox -n -r 48000 -c 1 -b 16 '" + path + "' synth " +
                            std::to_string(seconds) + " sine 220 vol 0.5 2>/dev/null";
    EXPECT_EQ(std::system(sox.c_str()), 0) << "sox could not make " << path;
    return path;
}

// Replaces the whole selection, so whatever else was selected is dropped.
void RecordFixture::selectRegion(int64_t start, int64_t end) {
    StudioSelection s;
    s.region = StudioRegionSelection{start, end, {}};
    vm->setSelection(s);
}

std::string RecordFixture::toastText() {
    const auto& t = foundation::ToastManager::shared().currentToast();
    return t ? t->message.toStdString() : std::string();
}

foundation::ToastStyle RecordFixture::toastStyle() {
    const auto& t = foundation::ToastManager::shared().currentToast();
    return t ? t->style : foundation::ToastStyle::Info;
}

// -1 stands for no toast, which keeps it apart from one shown with 0 seconds.
double RecordFixture::toastSeconds() {
    const auto& t = foundation::ToastManager::shared().currentToast();
    return t ? t->seconds : -1;
}

}  // namespace velkor::studio::testing
