/*
 * Runs a view model on the real engine in a temporary package, with a test scheduler for its
 * clock. Calls from the view model pass a counting wrapper and then a table of recording
 * functions, which log name and arguments before handing over to the engine's own entry. A test
 * usually clears that log, acts, settles until answers and resumed tasks are through, and then
 * reads it. The log, the scheduler and the log sink are process-wide, so SetUp() and TearDown()
 * must put them in place and take them out around each test.
 */
#include "studio_fixture.hpp"

#include <QElapsedTimer>

#include "velkor/foundation/main_task.hpp"

#include <cstdlib>


namespace velkor::studio::testing {

TempDir::TempDir() {
    // mkdtemp() writes the final name over the X characters, so it needs a string of its own to
    // change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-studio-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The form with an error code does not throw on a failed removal, which matters in a
    // destructor. A directory that can't be removed is left behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

// The entry points are plain functions with no place for a fixture pointer, so the log is global.
// The lock lets one thread note a call while another reads.
std::mutex g_crossed_mutex;
std::vector<Crossed> g_crossed;

// The recorders forward to this table and not to the recording one, which would send them back
// into themselves.
const EngineEntryPoints& real() {
    return EngineLibrary::linked().entries();
}

// Copies by length, so zero bytes inside are kept, and a null buffer becomes an empty string.
std::string text_of(VelkorByteBuffer b) {
    return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}

void note(std::string name, Json params = Json::object()) {
    std::lock_guard lock(g_crossed_mutex);
    g_crossed.push_back({std::move(name), std::move(params)});
}

VelkorByteBuffer recording_command(VelkorEngineHandle h, VelkorByteBuffer env,
                                   VelkorCallStatus* st) {
    // Parsing without exceptions: a malformed envelope is not noted but still goes to the engine
    // unchanged. The note comes before the call, so a command the engine refuses is in the log as
    // well.
    Json e = Json::parse(text_of(env), nullptr, false);
    if (e.is_object()) note(e.value("name", ""), e.value("params", Json::object()));
    return real().command(h, env, st);
}

VelkorByteBuffer recording_transport(VelkorEngineHandle h, VelkorByteBuffer action,
                                     VelkorByteBuffer pos, VelkorCallStatus* st) {
    Json p = Json::object();
    const std::string bytes = text_of(pos);
    // A position is a byte of 1 followed by eight bytes, highest first. Ending in 0F 00 with zeros
    // before it, it reads 15 * 256 = 3840 ticks. Any other shape is noted without a position.
    if (bytes.size() == 9 && bytes[0] == 1) {
        uint64_t v = 0;
        // The cast matters: where char is signed, a byte such as 0x80 would turn negative and set
        // all the higher bits.
        for (int i = 1; i < 9; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[i]);
        p["positionTicks"] = v;
    }
    note("transport:" + text_of(action), p);
    return real().transport(h, action, pos, st);
}

// The engine's own generative and take methods, noted by name with their
// arguments.
template <auto Method, const char* Name>
VelkorByteBuffer recording_method(VelkorEngineHandle h, VelkorByteBuffer args,
                                  VelkorCallStatus* st) {
    Json a = Json::parse(text_of(args), nullptr, false);
    // Arguments that don't parse are noted as null, so the call still counts under its name.
    note(Name, a.is_discarded() ? Json() : a);
    return (real().*Method)(h, args, st);
}
// Named arrays, because a string literal can't be a template argument for a const char pointer.
constexpr char kRevise[] = "revise", kCommit[] = "commit", kFinalize[] = "finalize",
               kDiscard[] = "discard", kExtend[] = "extend", kCommitExtend[] = "commit_extend",
               kLayer[] = "layer", kCommitLayer[] = "commit_layer", kOpen[] = "open_in_studio";

int8_t recording_undo(VelkorEngineHandle h, VelkorCallStatus* st) {
    note("undo");
    return real().undo(h, st);
}

int8_t recording_redo(VelkorEngineHandle h, VelkorCallStatus* st) {
    note("redo");
    return real().redo(h, st);
}

}  // namespace

// Returns a copy, so callers can walk it without holding the lock.
std::vector<Crossed> crossed() {
    std::lock_guard lock(g_crossed_mutex);
    return g_crossed;
}

void clear_crossed() {
    std::lock_guard lock(g_crossed_mutex);
    g_crossed.clear();
}

std::vector<std::string> crossed_names() {
    std::vector<std::string> out;
    for (const auto& c : crossed())
        out.push_back(c.name);
    return out;
}

// Built once from a copy of the real table and kept until the process ends, since engines are
// given its address. Entries not replaced here go straight to the engine and leave nothing in the
// log.
EngineLibrary& recording_library() {
    static EngineLibrary lib([] {
        EngineEntryPoints t = real();
        t.command = recording_command;
        t.transport = recording_transport;
        t.undo = recording_undo;
        t.redo = recording_redo;
        t.revise = recording_method<&EngineEntryPoints::revise, kRevise>;
        t.commit = recording_method<&EngineEntryPoints::commit, kCommit>;
        t.finalize = recording_method<&EngineEntryPoints::finalize, kFinalize>;
        t.discard = recording_method<&EngineEntryPoints::discard, kDiscard>;
        t.extend = recording_method<&EngineEntryPoints::extend, kExtend>;
        t.commit_extend = recording_method<&EngineEntryPoints::commit_extend, kCommitExtend>;
        t.layer = recording_method<&EngineEntryPoints::layer, kLayer>;
        t.commit_layer = recording_method<&EngineEntryPoints::commit_layer, kCommitLayer>;
        t.open_in_studio = recording_method<&EngineEntryPoints::open_in_studio, kOpen>;
        return t;
    }());
    return lib;
}

CountingEngine::CountingEngine(std::unique_ptr<StudioEngineCore> core)
    : CountingEngine(std::make_shared<AsyncStudioEngine>(std::move(core))) {}

// The base is built before inner_, so it takes a copy of the pointer and only then is the pointer
// moved. Both end up on the same engine.
CountingEngine::CountingEngine(std::shared_ptr<AsyncStudioEngine> inner)
    : StudioEngineDouble(inner, Answers::counted), inner_(std::move(inner)) {}

QFuture<StudioCommandResult> CountingEngine::send(StudioEngineCommand a) {
    // Named before the command is moved away on the next line.
    sent_.push_back(catalogName(a));
    return StudioEngineDouble::send(std::move(a));
}
QFuture<bool> CountingEngine::undo() {
    sent_.push_back("undo");
    return StudioEngineDouble::undo();
}
QFuture<bool> CountingEngine::redo() {
    sent_.push_back("redo");
    return StudioEngineDouble::redo();
}

void StudioFixture::SetUp() {
    // No audio device in these tests, and never a JACK server started for them.
    setenv("JACK_NO_START_SERVER", "1", 1);
    // The live run names the dummy server it started; set before the engine
    // exists, since its threads read the environment.
    const char* live = std::getenv("VELKOR_LIVE_JACK_SERVER");
    setenv("JACK_DEFAULT_SERVER", live != nullptr ? live : "velkor-studio-no-server", 1);
    foundation::install_scheduler(&scheduler);
    foundation::install_log_sink([this](const std::string& l) { logs.push_back(l); });
    clear_crossed();
    RealStudioEngineSeams seams;
    seams.library = &recording_library();
    seams.uptime = [this] { return scheduler.uptime(); };
    seams.log = [](const std::string&) {};
    auto made = RealStudioEngine::create(dir.package(), false, seams);
    // If this fails, SetUp() returns with no engine and no view model. TearDown() still runs,
    // which is why settle() accepts a null engine.
    ASSERT_TRUE(made) << made.error().description();
    engine = std::make_shared<CountingEngine>(std::move(*made));
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    vm = std::make_unique<StudioViewModel>(engine, vs);
}

void StudioFixture::TearDown() {
    // The view model goes first while the engine is alive, so that its last calls can be answered
    // before the engine is released.
    vm.reset();
    settle();
    engine.reset();
    // The toast manager is shared by the tests of a process, so an empty toast replaces what this
    // one left. It comes before the scheduler is taken out.
    foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
    scheduler.runDue();
    // The sink captures this fixture and the scheduler is its member, so neither may stay
    // installed after it is gone.
    foundation::install_log_sink({});
    foundation::install_scheduler(nullptr);
}

void StudioFixture::settle() {
    if (!engine) return;
    QElapsedTimer bound;
    bound.start();
    // Answers reach the GUI thread as posted events; a resumed task may ask
    // again, so quiet means no call outstanding and no task with its awaited
    // future finished but not yet resumed (a hop between two calls, however
    // many futures it passes through), after the queue has drained.
    int quiet = 0;
    // Wants three calm passes in a row; one busy pass starts the count again. The limit of 60
    // seconds keeps a lost answer from hanging the run.
    while (quiet < 3 && bound.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        const bool still = engine->unanswered() == 0 && foundation::resumes_due() == 0;
        quiet = still ? quiet + 1 : 0;
    }
    ASSERT_EQ(engine->unanswered(), 0) << "the engine did not answer in time";
}

// Settling here means the first snapshot has been adopted before the test goes on.
void StudioFixture::startPolling() {
    vm->startPolling();
    settle();
}

void StudioFixture::poll(int times) {
    for (int i = 0; i < times; ++i) {
        // Each step moves the test clock by 33 ms and waits for the answers, so one poll is
        // finished before the next begins.
        scheduler.advance(0.033);
        settle();
    }
}

// Goes to the inner engine, past the counting wrapper and the view model, which learns of the
// change only by polling. It blocks until answered. The result is read only if there is one, since
// a cancelled future has none.
StudioCommandResult StudioFixture::direct(const StudioEngineCommand& c) {
    QFuture<StudioCommandResult> f = engine->inner().send(c);
    f.waitForFinished();
    if (f.isCanceled() || f.resultCount() == 0) {
        ADD_FAILURE() << "no answer to " << catalogName(c);
        return {};
    }
    return f.result();
}

StudioProjectSnapshot StudioFixture::current() {
    auto f = engine->inner().snapshot(std::nullopt);
    f.waitForFinished();
    if (f.resultCount() == 0) {
        ADD_FAILURE() << "no snapshot";
        return {};
    }
    // A snapshot that failed comes back as an empty one, so a test sees no tracks.
    return f.result().value_or(StudioProjectSnapshot{});
}

std::pair<Uuid, Uuid> StudioFixture::midiTrack(const std::string& name, int64_t start,
                                               int64_t length) {
    // The counter is shared with audioTrack(), so text ids never repeat within a fixture. The
    // first call makes t1 at position 0, the next t2 at position 1.
    const int n = ++midiClips;
    const std::string tid = "t" + std::to_string(n), cid = "m" + std::to_string(n);
    EXPECT_TRUE(direct(cmd::TrackAdd{tid, name, n - 1}).ok);
    const auto placed = direct(cmd::Catalog{
        "clip.placeMidi",
        {{"clipId", cid}, {"trackId", tid}, {"startTicks", start}, {"lengthTicks", length}}});
    EXPECT_TRUE(placed.ok) << placed.message.value_or("");
    const auto s = current();
    // The ids returned are those of the engine's snapshot. The first track with this name that has
    // a clip wins, so names should differ within a test.
    for (const auto& t : s.tracks)
        if (t.name == name && !t.clips.empty()) return {t.id, t.clips.back().id};
    ADD_FAILURE() << "no clip on " << name;
    return {};
}

std::pair<Uuid, Uuid> StudioFixture::audioTrack(const std::string& name, double seconds) {
    const int n = ++midiClips;
    const std::string tid = "t" + std::to_string(n), cid = "a" + std::to_string(n);
    const std::string wav = (dir.path() / (tid + ".wav")).string();
    // Makes a 48 kHz, 16 bit mono sine of the given length with the sox tool, which must be
    // installed. The file is named after the track id, so one clip's source does not overwrite
    // another's.
    const std::string sox = "sox -n -r 48000 -c 1 -b 16 '" + wav + "' synth " +
                            std::to_string(seconds) + " sine 440 vol 0.5 2>/dev/null";
    EXPECT_EQ(std::system(sox.c_str()), 0) << "sox could not make " << wav;
    EXPECT_TRUE(direct(cmd::TrackAdd{tid, name, n - 1}).ok);
    const auto imported = direct(cmd::Catalog{
        "import.audio",
        {{"sourcePath", wav}, {"targetTrackId", tid}, {"startTicks", 0}, {"clipId", cid}}});
    EXPECT_TRUE(imported.ok) << imported.message.value_or("");
    for (const auto& t : current().tracks)
        if (t.name == name && !t.clips.empty()) return {t.id, t.clips.back().id};
    ADD_FAILURE() << "no clip on " << name;
    return {};
}

// Only closes the engine, so that a test can open the package again itself. Afterwards settle()
// returns at once, and direct() and current() must not be called, since they use the engine
// unchecked.
void StudioFixture::reopenEngine() {
    vm.reset();
    settle();
    engine.reset();
}

}  // namespace velkor::studio::testing
