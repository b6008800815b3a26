/*
 * Builds a real engine on a new project in a temporary folder for each test, with the asynchronous
 * engine, the view model and the instrument sheet on top. Helpers send commands straight to the
 * engine, so tests call adopt() to bring the result into the view model. Time runs on a virtual
 * scheduler, which the waiting helpers turn together with the Qt event loop so that answers and
 * toasts can arrive.
 */
#include "instrument_editor_fixture.hpp"

#include <filesystem>
#include <fstream>

namespace velkor::studio::editor_testing {

using namespace velkor::engine_client;

void InstrumentEditorFixture::SetUp() {
    // Set before the engine exists, so that a JACK client neither starts a server nor looks for
    // the usual one.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "velkor-instruments-no-server", 1);
    ASSERT_TRUE(dir.isValid());
    foundation::install_scheduler(&scheduler);
    RealStudioEngineSeams seams;
    seams.log = [](const std::string&) {};
    auto made =
        RealStudioEngine::create((dir.path() + "/Inst.vstudio").toStdString(), false, seams);
    ASSERT_TRUE(made) << made.error().description();
    engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    vm = std::make_unique<StudioViewModel>(engine, vs);
    sheet = std::make_unique<StudioInstrumentSheet>();
    sheet->setModel(vm.get());
    const auto made2 = direct(cmd::Catalog{"project.new", {{"name", "Inst"}}});
    ASSERT_TRUE(made2.ok) << made2.message.value_or("");
    adopt();
}

// The waiting answer is disconnected first so that settling cannot trigger it. The sheet goes
// before the view model it points to, and the scheduler is uninstalled last because it is a member
// that dies with the fixture.
void InstrumentEditorFixture::TearDown() {
    QObject::disconnect(answering);
    settle();
    sheet.reset();
    vm.reset();
    engine.reset();
    foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
    scheduler.runDue();
    foundation::install_scheduler(nullptr);
}

// Blocks the calling thread until the engine is done. A future that ends without a result is
// recorded as a failure and gives a default result.
StudioCommandResult InstrumentEditorFixture::direct(const StudioEngineCommand& c) {
    auto f = engine->send(c);
    f.waitForFinished();
    if (f.resultCount() == 0) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return f.result();
}

void InstrumentEditorFixture::adopt() {
    auto f = vm->adoptFresh();
    ASSERT_TRUE(editor_turn_until(scheduler, [&] { return f.isFinished(); }))
        << "no snapshot adopted";
}

void InstrumentEditorFixture::settle() {
    // Answers come back as posted events; a resumed task may ask again.
    for (int quiet = 0; quiet < 3;) {
        // Three rounds run in all: each waits for an empty engine task, then gives posted events
        // and due timers their turn.
        auto f = engine->run([](StudioEngineCore&) { return 0; });
        editor_turn_until(scheduler, [&] { return f.isFinished(); });
        QCoreApplication::processEvents();
        scheduler.runDue();
        ++quiet;
    }
}

// The Uuid is looked up by name in the adopted snapshot. With equal names the last match wins, so
// each track in a test needs its own name.
Uuid InstrumentEditorFixture::synthTrack(const std::string& name) {
    const std::string tid = "s" + std::to_string(++madeTracks);
    EXPECT_TRUE(direct(cmd::TrackAdd{tid, name, madeTracks - 1}).ok);
    adopt();
    Uuid id;
    for (const auto& t : vm->snapshot()->tracks)
        if (t.name == name) id = t.id;
    EXPECT_TRUE(direct(cmd::DeviceAdd{id, "inst_" + tid, "synth"}).ok);
    adopt();
    return id;
}

Uuid InstrumentEditorFixture::sampleTrack(const std::string& name, const std::string& kind,
                                          const std::vector<ZoneFile>& zones) {
    const std::string tid = "p" + std::to_string(++madeTracks);
    EXPECT_TRUE(direct(cmd::TrackAdd{tid, name, madeTracks - 1}).ok);
    adopt();
    Uuid id;
    for (const auto& t : vm->snapshot()->tracks)
        if (t.name == name) id = t.id;
    StudioSampleBindRequest r;
    r.trackID = id;
    r.kind = kind;
    r.reason = "test sounds";
    for (const auto& z : zones) {
        StudioSampleBinding b;
        b.sourcePath = z.path;
        b.rootPitch = z.root;
        b.loPitch = z.lo;
        b.hiPitch = z.hi;
        r.bindings.push_back(b);
    }
    // No DeviceAdd is sent for these tracks: the device comes from the bind request, which names
    // its kind.
    auto f = engine->bindSamples(r);
    f.waitForFinished();
    EXPECT_TRUE(f.resultCount() && f.result().ok)
        << (f.resultCount() ? f.result().message.value_or("") : "no answer");
    adopt();
    return id;
}

const StudioTrackSnapshot* InstrumentEditorFixture::track(const Uuid& id) const {
    if (!vm->snapshot()) return nullptr;
    for (const auto& t : vm->snapshot()->tracks)
        if (t.id == id) return &t;
    return nullptr;
}

const StudioDeviceSnapshot& InstrumentEditorFixture::device(const Uuid& id) const {
    // The function returns a reference, so the failure path needs an object that outlives the
    // call.
    static const StudioDeviceSnapshot none;
    const auto* t = track(id);
    if (!t || t->devices.empty()) {
        ADD_FAILURE() << "no device";
        return none;
    }
    return t->devices.front();
}

std::string InstrumentEditorFixture::wav(const std::string& name, double seconds) {
    const std::string path = (dir.path() + "/" + QString::fromStdString(name)).toStdString();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // sox takes the format from the name's ending, so wav("kit/sub/C.aif") writes an AIFF file.
    const std::string sox = "sox -n -r 44100 -c 1 -b 16 '" + path + "' synth " +
                            std::to_string(seconds) + " sine 440 2>/dev/null";
    EXPECT_EQ(std::system(sox.c_str()), 0) << "sox could not make " << path;
    return path;
}

std::string InstrumentEditorFixture::file(const std::string& rel, const std::string& bytes) {
    const std::string path = (dir.path() + "/" + QString::fromStdString(rel)).toStdString();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void InstrumentEditorFixture::open(const Uuid& id) {
    sheet->setTrackID(QString::fromStdString(id.text()));
}

void InstrumentEditorFixture::answerNext(std::function<void(StudioSoundPicker&)> answer) {
    QObject::disconnect(answering);
    StudioSoundPicker* picker = answeredPicker ? answeredPicker : sheet->picker();
    answering =
        QObject::connect(picker, &StudioSoundPicker::askingChanged, picker, [this, picker, answer] {
            // The signal also fires when a question closes.
            if (!picker->asking()) return;
            ++questions;
            QObject::disconnect(answering);
            // askingChanged is emitted before ask() enters its loop, and a quit() on a loop that
            // is not running yet is lost. The zero timer delays the answer until the loop turns.
            QTimer::singleShot(0, picker, [picker, answer] { answer(*picker); });
        });
}

void InstrumentEditorFixture::clearToast() {
    foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
    scheduler.runDue();
}

// A toast already on show satisfies this at once, so call clearToast() before the action under
// test.
bool InstrumentEditorFixture::waitToast() {
    return editor_turn_until(scheduler, [] {
        return foundation::ToastManager::shared().hasToast() &&
               !foundation::ToastManager::shared().currentMessage().isEmpty();
    });
}

std::string InstrumentEditorFixture::toastText() const {
    return foundation::ToastManager::shared().currentMessage().toStdString();
}

foundation::ToastStyle InstrumentEditorFixture::toastStyle() const {
    const auto& t = foundation::ToastManager::shared().currentToast();
    return t ? t->style : foundation::ToastStyle::Info;
}

// Reads one page of at most 500 journal entries; tests compare the count before and after an
// action.
int InstrumentEditorFixture::paramSets() {
    auto f = engine->run([](StudioEngineCore& core) {
        auto& real = static_cast<RealStudioEngine&>(core);
        auto r = real.copilotClient().tool("studio_journal", Json{{"limit", 500}});
        return r ? r->raw() : Json();
    });
    f.waitForFinished();
    const Json page = f.resultCount() ? f.result() : Json();
    int n = 0;
    if (page.contains("entries") && page["entries"].is_array())
        for (const auto& e : page["entries"])
            if (e.value("name", std::string()) == "device.param.set") ++n;
    return n;
}

}  // namespace velkor::studio::editor_testing
