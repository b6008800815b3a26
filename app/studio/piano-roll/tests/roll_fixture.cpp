/*
 * Stands up the engines and the controller harness that the piano roll tests run on. An engine is
 * either the in-memory demo session or a real one on a temporary package, and both are reached
 * through the same `notes` pointer, which the harness hands to the controller. Engine reads and
 * edits block on their futures, while waits on the controller pump the Qt event loop until a
 * condition holds. Time in the harness moves when its virtual clock is advanced, so a poll has to
 * be provoked rather than waited for.
 */
#include "roll_fixture.hpp"

#include <QElapsedTimer>

#include <cstdlib>

#include "velkor/engine_client/mock_note_engine.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::studio::roll_testing {

namespace {

std::filesystem::path roll_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-roll-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl;
}

template <class T>
T roll_result(QFuture<T> f) {
    // Blocks without running the event loop, so a future that needed this thread's events to
    // finish would hang here.
    f.waitForFinished();
    return f.result();
}

}  // namespace

RollEngine::RollEngine(RollEngineKind k) : kind(k) {
    if (kind == RollEngineKind::preview) {
        notes = std::make_shared<AsyncNoteEngine>(StudioMockNoteEngine::demoSession());
        clip = StudioMockNoteEngine::demoClipID();
        return;
    }
    // Set before the engine is created, so they are in place when it starts. They hold for the
    // whole process and stay set afterwards.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "velkor-roll-no-server", 1);
    dir_ = roll_temp_dir();
    auto made = RealStudioEngine::create((dir_ / "Roll.vstudio").string(), false, {});
    if (!made) {
        ADD_FAILURE() << made.error().description();
        return;
    }
    // Direct calls end where `*made` is moved into the async wrapper, so the clip's id has to be
    // looked up before that.
    RealStudioEngine& core = **made;
    EXPECT_TRUE(core.send(cmd::TrackAdd{"t1", "Keys", 0}).ok);
    EXPECT_TRUE(core.send(cmd::Catalog{"clip.placeMidi",
                                       {{"clipId", "c1"},
                                        {"trackId", "t1"},
                                        {"startTicks", 3840},
                                        {"lengthTicks", 15360}}})
                    .ok);
    (void)core.snapshot(std::nullopt);
    clip = core.clipUUID("c1");
    studio = std::make_shared<AsyncStudioEngine>(std::move(*made));
    notes = studio;
}

RollEngine::~RollEngine() {
    // With the real engine both pointers share one object, so both must let go before its
    // directory is deleted.
    notes.reset();
    studio.reset();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

StudioNoteSessionSnapshot RollEngine::read() {
    auto s = roll_result(notes->noteSession(clip, std::nullopt));
    EXPECT_TRUE(s);
    return s ? *s : StudioNoteSessionSnapshot{};
}

void RollEngine::seed(const std::vector<StudioNote>& wanted) {
    std::vector<std::string> ids;
    for (const auto& n : read().clip.notes)
        ids.push_back(n.id);
    // Empty lists are not sent, so seeding with nothing just clears the clip.
    if (!ids.empty()) EXPECT_TRUE(roll_result(notes->send(notecmd::Remove{clip, ids})).ok);
    if (!wanted.empty()) EXPECT_TRUE(roll_result(notes->send(notecmd::Add{clip, wanted})).ok);
}

bool RollEngine::command(const std::string& name, nlohmann::json params) {
    if (!studio) return false;
    return roll_result(studio->send(StudioEngineCommand{cmd::Catalog{name, std::move(params)}})).ok;
}

bool roll_wait(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

StudioNote roll_note(std::string id, int64_t start, int64_t len, int pitch, int vel) {
    return StudioNote{std::move(id), start, len, static_cast<uint8_t>(pitch), vel};
}

RollHarness::RollHarness(RollEngineKind kind) : engine(kind) {
    foundation::install_scheduler(&clock);
    roll = std::make_unique<StudioPianoRollController>(engine.notes);
    roll->onPreview = [this](uint8_t p, int v) { previews.emplace_back(p, v); };
    roll->onSeek = [this](int64_t t) { seeks.push_back(t); };
    roll->setRowHeight(10);
    roll->setPxPerTick(0.125);
}

RollHarness::~RollHarness() {
    // The controller goes while the virtual clock is still installed, and the clock is uninstalled
    // before it is destroyed as a member.
    roll.reset();
    clock.advance(1);
    foundation::install_scheduler(nullptr);
}

void RollHarness::openAndWait() {
    roll->open(engine.clip);
    EXPECT_TRUE(roll_wait([&] { return roll->session().has_value(); }));
    roll->setScrollTicks(roll->clipOriginTicks());
}

void RollHarness::settle() {
    EXPECT_TRUE(roll_wait([&] { return !roll->busy(); }));
}

void RollHarness::pass() {
    settle();
    // The loop sleeps on the virtual clock; one period lets it ask once more,
    // and a fresh read (nothing newer) answers quickly either way.
    const auto before = roll->session() ? roll->session()->revision : 0;
    (void)before;
    clock.advance(kPianoRollPollSeconds);
    for (int i = 0; i < 3; ++i) {
        (void)engine.read();  // the engine's worker has answered the poll by now
        QCoreApplication::processEvents();
    }
    settle();
}

StudioPianoRollLayout RollHarness::layout() const {
    // 1280 fits 128 pitches in rows of 10, and 2000 points at 0.125 per tick span 16000 ticks,
    // more than the real clip's 15360.
    return roll->layout(QSizeF(54 + 2000, 20 + 1280 + 66));
}

QPointF RollHarness::at(int64_t rel, int pitch) const {
    // The 5 is half the row height of 10 set in the constructor; the two change together.
    const auto l = layout();
    return {l.xForTicks(roll->clipOriginTicks() + rel), l.rowTop(pitch) + 5};
}

}  // namespace velkor::studio::roll_testing
