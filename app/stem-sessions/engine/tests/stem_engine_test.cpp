// The engine over sox-made stems, pulled by hand through a silent output on
// the virtual scheduler: loading, the mix through ramps, the transport, the
// meters and the failures of the output.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "stem_test_audio.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/media/reader.hpp"
#include "velkor/render/alloc_guard.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"

namespace velkor::stem_sessions::engine {
namespace {

using stem_testing::impulse_at;
using stem_testing::loudest_frame;
using stem_testing::sox_file;

// The silent output, whose connection can be refused; it keeps the feed it
// was given so a test can pull it from a thread of its own.
class TestOutput final : public foundation::AudioOutput {
  public:
    // While set, connect() fails with this text as its reason; reset it to let connections through
    // again.
    std::optional<std::string> refusal;
    // Held from play() to stop(). A test that needs the feed for longer takes its own shared
    // pointer.
    std::shared_ptr<foundation::AudioFeed> feed;
    // Does the real work of an output: a test pulls the mix by calling its render() and reads the
    // block from rendered().
    foundation::SilentAudioOutput silent;

    std::optional<std::string> connect(const foundation::AudioOutputFormat& format) override {
        // Returns before the silent output is reached, so a refused attempt changes neither its
        // format nor its count of connections.
        if (refusal) return refusal;
        auto why = silent.connect(format);
        // Copies the inner output's count, so connections() on this object agrees with it and a
        // test can show that nothing connected.
        connections_ = silent.connections();
        return why;
    }
    void play(std::shared_ptr<foundation::AudioFeed> f, std::function<void()> ended) override {
        // The copy is taken before f is moved on to the silent output; after the move f would be
        // empty.
        feed = f;
        silent.play(std::move(f), std::move(ended));
    }
    void stop() override {
        feed.reset();
        silent.stop();
    }
    void suspend() override { silent.suspend(); }
    void resume() override { silent.resume(); }
    bool playing() const override { return silent.playing(); }
};

// Sample i of n is i / n, from 0 to just under 1, so a value in the output tells which frame of
// the stem it came from. In a stem of 48,000 frames, 0.5 is frame 24,000.
std::vector<float> rising(std::int64_t frames) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i) / float(frames);
    return v;
}

// Ten periods in each 1,024-frame window of the meter, so a window's RMS is
// the sine's own.
std::vector<float> sine(std::int64_t frames, std::uint32_t rate, float amplitude) {
    std::vector<float> v(static_cast<size_t>(frames));
    // At 48 kHz this is 468.75 Hz, a period of 102.4 frames. Whole periods in a window make its
    // RMS the amplitude over the square root of two, wherever the window begins in the wave.
    const double hz = rate * 10.0 / 1024;
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = amplitude * float(std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate));
    return v;
}

// Sets the id, gain and pan; the other fields keep the store's defaults, so a test that needs solo
// sets it on the result.
store::SessionStem doc_stem(const QUuid& id, double gainDB = 0, double pan = 0) {
    store::SessionStem s;
    s.id = id;
    s.gainDB = gainDB;
    s.pan = pan;
    return s;
}

// An RF64 file whose header states 5,000,000,000 frames at 8 kHz (over a
// day of audio) over a few real ones.
QString write_overlong_stem(const QTemporaryDir& dir) {
    // Appends the value's bytes as they lie in memory, in the little-endian order RIFF wants on a
    // little-endian machine. The cast at each call fixes the width of the field, so dropping one
    // would shift all that follows it.
    auto put = [](QByteArray& b, auto v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
    const std::uint64_t frames = 5'000'000'000ull;
    QByteArray ds64, fmt, body;
    // The ds64 chunk carries the 64-bit sizes of an RF64 file, in a fixed order: the whole file,
    // the data, the sample count and the length of a table, here empty.
    put(ds64, std::uint64_t(0));
    // One channel of 16-bit samples is two bytes a frame, so this states 10,000,000,000 bytes,
    // more than a 32-bit size field can hold.
    put(ds64, frames * 2);  // data bytes
    put(ds64, frames);
    put(ds64, std::uint32_t(0));
    put(fmt, std::uint16_t(1));  // PCM
    put(fmt, std::uint16_t(1));
    // 5,000,000,000 frames at 8,000 a second are 625,000 seconds, a little over seven days.
    put(fmt, std::uint32_t(8000));
    put(fmt, std::uint32_t(16000));
    put(fmt, std::uint16_t(2));
    put(fmt, std::uint16_t(16));
    body += "WAVEds64";
    put(body, std::uint32_t(ds64.size()));
    body += ds64 + "fmt ";
    put(body, std::uint32_t(fmt.size()));
    body += fmt + "data";
    // In RF64 a 32-bit size of all ones sends the reader to the ds64 chunk for the real one. The
    // file's own size below is written the same way.
    put(body, std::uint32_t(0xFFFFFFFF));
    // 1,600 bytes are 800 frames, a tenth of a second: there is real audio to decode, so the
    // stated length is what the engine has to refuse.
    body += QByteArray(1600, '\x10');
    QByteArray file = "RF64";
    put(file, std::uint32_t(0xFFFFFFFF));
    const QString path = dir.filePath("overlong.wav");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed, and so flushed, when f goes out of scope at the return, before the
    // caller can open it.
    f.write(file + body);
    return path;
}

// The engine is declared last and so destroyed first, while the scheduler, the toasts and the
// lines it was given still exist. Keep it after them when adding members.
struct EngineFixture : ::testing::Test {
    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &scheduler};
    std::vector<std::string> lines;
    // Points into the output the engine owns, so it is valid as long as the engine is.
    TestOutput* out = nullptr;
    std::unique_ptr<StemEngine> engine;

    EngineFixture() {
        auto output = std::make_unique<TestOutput>();
        // Taken before the unique pointer moves into the engine; afterwards output is null.
        out = output.get();
        engine = std::make_unique<StemEngine>(std::move(output), &scheduler, &toasts,
                                              [this](const std::string& l) { lines.push_back(l); });
        // No writer set: the bounces go through the engine's own, the one the
        // application's engine writes with.
    }

    // Turns the event loop until the bounce ends, one of its yields a turn;
    // `atYield` runs before each.
    StemEngine::BounceResult finish(QFuture<StemEngine::BounceResult> bounce,
                                    const std::function<void(int)>& atYield = {}) {
        // Bounded by turns of the event loop, so a bounce that keeps yielding without finishing
        // fails the check below.
        for (int turn = 0; !bounce.isFinished() && turn < 1'000'000; ++turn) {
            // Called only while the bounce is unfinished, with turns counted from 0. What a test
            // does here therefore happens between two slices of the render, on the GUI thread.
            if (atYield) atYield(turn);
            // Waits for the next event when none is pending (the file is written meanwhile).
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        EXPECT_TRUE(bounce.isFinished());
        // result() on an unfinished future would block this thread, the one whose event loop the
        // bounce needs, so an error is returned in its place.
        return bounce.isFinished() ? bounce.result()
                                   : std::unexpected(StemEngineError{
                                         StemEngineError::Kind::renderFailed, "unfinished"});
    }

    QUrl file(const QString& name, std::uint32_t rate, std::uint16_t channels,
              const std::vector<float>& mono) {
        return QUrl::fromLocalFile(sox_file(dir, name, rate, channels, mono));
    }

    // The next `frames` frames the stems were mixed for, past the lead-in and
    // any wait for the decoders (bounded, so a busy machine only slows it).
    // Renders whole blocks: what is mixed past `frames` is let go.
    std::vector<float> played(std::int64_t frames) {
        // Interleaved stereo: frame f has its left sample at 2 * f and its right at 2 * f + 1, and
        // the size is twice the number of frames.
        std::vector<float> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::int64_t(got.size() / 2) < frames &&
               std::chrono::steady_clock::now() < deadline) {
            // The growth of this count over one render() tells how many of the block's 512 frames
            // came from the stems; the others are lead-in or a wait for the decoders.
            const std::int64_t before = engine->renderedFrames();
            out->silent.render(512);
            const std::int64_t mixed = engine->renderedFrames() - before;
            const std::vector<float>& block = out->silent.rendered();
            // A read mixes its tail: the lead-in, if any, comes first.
            const auto first = block.end() - mixed * 2;
            // Asked for 10 frames when a block mixed 512, this keeps 10 and drops 502. The engine
            // has still moved on by 512, so a second call does not continue at frame 10; tests
            // that need the position read renderedFrames().
            const std::int64_t keep = std::min<std::int64_t>(mixed, frames - got.size() / 2);
            got.insert(got.end(), first, first + keep * 2);
            // The decoders work in real time, not on the virtual clock, so a block with nothing
            // mixed gives them a millisecond before the next pull.
            if (mixed == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(std::int64_t(got.size() / 2), frames) << "the stems were mixed in time";
        return got;
    }
};

TEST_F(EngineFixture, StemsOfTwoRatesPlayAtTheHigherWithTheirImpulsesOnOneFrame) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // Both impulses lie half a second in: frame 22,050 at 44.1 kHz and frame 24,000 at 48 kHz.
    // After conversion to the higher rate both belong on frame 24,000.
    engine->loadStems({{a, file("a.wav", 44100, 1, impulse_at(44100, 22050))},
                       {b, file("b.flac", 48000, 2, impulse_at(48000, 24000))}});
    EXPECT_EQ(engine->sessionRate(), 48000u);
    EXPECT_TRUE(engine->missingStemIDs().isEmpty());
    EXPECT_DOUBLE_EQ(engine->duration(), 1.0);
    EXPECT_EQ(engine->stemDuration(a), 1.0);
    EXPECT_EQ(engine->stemDuration(QUuid::createUuid()), std::nullopt);
    // One stem on each side, so each impulse is seen apart.
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a, 0, -1), doc_stem(b, 0, 1)};
    engine->applyMix(doc, true);
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    // The output is connected at the session's rate, not at that of the first stem loaded.
    ASSERT_EQ(out->silent.format(), (foundation::AudioOutputFormat{48000, 2}));
    const auto frames = played(48000);
    EXPECT_EQ(loudest_frame(frames, 0), 24000);
    EXPECT_EQ(loudest_frame(frames, 1), 24000);
    // The converted impulse is spread a little by the change of rate, so its height is held to
    // 0.05; the other stem is already at the session rate and is held to 0.0001.
    EXPECT_NEAR(frames[2 * 24000], 0.5f, 0.05f);
    EXPECT_NEAR(frames[2 * 24000 + 1], 0.5f, 1e-4f);
}

TEST_F(EngineFixture, UnreadableStemsAreMissingAndLoggedWhileTheOthersPlay) {
    const QString damaged = dir.filePath("damaged.wav");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the bytes contain zeros: taken as a C string, the text would
        // end inside the RIFF size.
        f.write("RIFF\x10\x00\x00\x00WAVEjunkjunkjunkjunk", 24);
    }
    const QUuid bad = QUuid::createUuid(), gone = QUuid::createUuid(), good = QUuid::createUuid();
    const QUuid overlong = QUuid::createUuid();
    const QUrl goodURL = file("good.wav", 48000, 1, sine(48000, 48000, 0.5f));
    // The order matters: the log lines below are checked by index, one for each stem refused, in
    // the order of this list.
    engine->loadStems({{bad, QUrl::fromLocalFile(damaged)},
                       {gone, QUrl::fromLocalFile(dir.filePath("gone.wav"))},
                       {overlong, QUrl::fromLocalFile(write_overlong_stem(dir))},
                       {good, goodURL}});
    EXPECT_EQ(engine->missingStemIDs(), (QSet<QUuid>{bad, gone, overlong}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("[StemEngine] Could not open stem damaged.wav: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("[StemEngine] Could not open stem gone.wav: ")) << lines[1];
    // The whole line is compared here, where the two before are compared only up to the reason
    // that follows the colon.
    EXPECT_EQ(lines[2],
              "[StemEngine] Could not open stem overlong.wav: the stem is too long to play");
    EXPECT_DOUBLE_EQ(engine->duration(), 1.0) << "the loaded stem's";
    EXPECT_EQ(engine->sessionRate(), 48000u);
    EXPECT_EQ(engine->stemDuration(bad), std::nullopt);
    engine->play();
    const auto frames = played(4800);
    EXPECT_GT(std::fabs(frames[2 * loudest_frame(frames, 0)]), 0.4f) << "the good stem plays";

    // None readable: the default rate, nothing connected, nothing plays.
    engine->unload();
    engine->loadStems({{bad, QUrl::fromLocalFile(damaged)}});
    EXPECT_EQ(engine->sessionRate(), 44100u);
    EXPECT_EQ(engine->duration(), 0.0);
    EXPECT_EQ(engine->missingStemIDs(), (QSet<QUuid>{bad}));
    // Noted just before play(), because the playback above has already connected once and only the
    // difference matters.
    const int connections = out->connections();
    engine->play();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(out->connections(), connections) << "nothing connected";
}

TEST_F(EngineFixture, TheMixRuleReachesTheLoadedStemsOnly) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const auto tone = sine(4800, 48000, 0.5f);
    engine->loadStems({{a, file("a.wav", 48000, 1, tone)},
                       {b, file("b.wav", 48000, 1, tone)},
                       {c, file("c.wav", 48000, 1, tone)}});
    // Stems in the graph are indexed in the order they were loaded, so 0 is a, 1 is b and 2 is c.
    const StemMixGraph& g = *engine->graph();
    // c is loaded but not in the document; a stem of the document is not loaded.
    store::StemSessionDocument doc;
    // With the second stem soloed, the first has to fall silent though it is not muted itself. The
    // third entry has an id that was not loaded, which must neither fail nor touch another stem.
    doc.stems = {doc_stem(a, -6), doc_stem(b, 3, 0.5), doc_stem(QUuid::createUuid())};
    doc.stems[1].solo = true;
    doc.masterGainDB = -70;  // the master is never cut by the mix rule
    engine->applyMix(doc, true);
    EXPECT_EQ(g.stem(0).volume, 0.0f) << "silenced by the other's solo";
    EXPECT_EQ(g.stem(0).gainDB, 0.0f) << "a cut stem keeps its last gain";
    EXPECT_EQ(g.stem(1).volume, 1.0f);
    EXPECT_EQ(g.stem(1).gainDB, 3.0f);
    EXPECT_EQ(g.stem(1).pan, 0.5f);
    EXPECT_EQ(g.stem(2).volume, 1.0f) << "a stem the document lacks keeps its settings";
    EXPECT_EQ(g.stem(2).gainDB, 0.0f);
    EXPECT_EQ(const_cast<StemMixGraph&>(g).masterVolume(), 0.0f) << "-70 dB is cut";
    // Above the range, to show the clamp: 30 dB is written to the graph as 24.
    doc.masterGainDB = 30;
    doc.stems[1].solo = false;
    engine->applyMix(doc, true);
    EXPECT_EQ(const_cast<StemMixGraph&>(g).masterGainDB(), 24.0f);
    EXPECT_EQ(g.stem(0).volume, 1.0f) << "unsoloing all restores it";
    EXPECT_EQ(g.stem(0).gainDB, -6.0f);

    // The previews: one stage, nothing for an id not loaded.
    engine->previewStemGain(c, -60, false);
    EXPECT_EQ(g.stem(2).volume, 0.0f);
    // The graph's pan runs from -1 to 1, so -2 is held at hard left.
    engine->previewStemPan(c, -2);
    EXPECT_EQ(g.stem(2).pan, -1.0f);
    // Previews for unknown ids must be ignored; the two checks that follow make sure no loaded
    // stem took the value instead.
    engine->previewStemGain(QUuid::createUuid(), -60, false);
    engine->previewStemPan(QUuid::createUuid(), 1);
    EXPECT_EQ(g.stem(0).volume, 1.0f);
    EXPECT_EQ(g.stem(1).pan, 0.5f);
    engine->previewMasterGain(-12);
    EXPECT_EQ(const_cast<StemMixGraph&>(g).masterGainDB(), -12.0f);
    EXPECT_FALSE(engine->rampsPending()) << "stopped: written at once";
}

TEST_F(EngineFixture, WhilePlayingAChangeRampsOverFourTickerSteps) {
    const QUuid a = QUuid::createUuid();
    engine->loadStems({{a, file("a.wav", 48000, 1, sine(48000, 48000, 0.5f))}});
    // A reference into the graph, so each step the ticker writes is seen at once. It holds only
    // while these stems stay loaded.
    auto& gain = const_cast<StemMixGraph*>(engine->graph())->stem(0).gainDB;
    engine->play();
    ASSERT_TRUE(engine->isPlaying());

    // From 0 to -12 dB in four steps is 3 dB a step: -3, -6, -9, -12. The test lets two of them
    // run.
    engine->previewStemGain(a, -12, false);
    EXPECT_EQ(gain, 0.0f) << "nothing before the ticker's first step";
    // Runs what is due without moving the clock: the first step falls at once and the others
    // follow 5 ms apart.
    scheduler.runDue();
    EXPECT_FLOAT_EQ(gain, -3.0f);
    scheduler.advance(0.005);
    EXPECT_FLOAT_EQ(gain, -6.0f);
    // A second change mid-ramp starts from the value reached.
    engine->previewStemGain(a, 6, false);
    scheduler.advance(0.005);
    // The new ramp covers the 12 dB from -6 to 6 in four steps of its own: -3, 0, 3 and 6.
    // Starting from the old target of -12 instead would jump, and be heard as a click.
    EXPECT_FLOAT_EQ(gain, -6.0f + 12.0f / 4);
    for (int step = 0; step < 3; ++step)
        scheduler.advance(0.005);
    EXPECT_FLOAT_EQ(gain, 6.0f);
    EXPECT_FALSE(engine->rampsPending());
    EXPECT_FALSE(scheduler.hasTimerWithin(0.01)) << "the ticker ended with its ramps";

    // Under 0.0001 from the current value: written at once.
    engine->previewStemGain(a, 6.00005, false);
    EXPECT_FLOAT_EQ(gain, 6.00005f);
    EXPECT_FALSE(engine->rampsPending());
    // Immediate, while playing: at once too.
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a, -20)};
    // The second argument asks for the values at once; with false, a change made while playing
    // goes through the ramp.
    engine->applyMix(doc, true);
    EXPECT_EQ(gain, -20.0f);
}

TEST_F(EngineFixture, SeekClampsAndEveryStemResumesOnTheFrameAtTheTarget) {
    const QUuid longer = QUuid::createUuid(), shorter = QUuid::createUuid();
    // Both stems rise from 0 to 1 over their own lengths, so a left sample times 144,000 and a
    // right sample times 48,000 each give the frame that was played.
    engine->loadStems({{longer, file("long.wav", 48000, 1, rising(3 * 48000))},
                       {shorter, file("short.wav", 48000, 1, rising(48000))}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(longer, 0, -1), doc_stem(shorter, 0, 1)};
    engine->applyMix(doc, true);
    EXPECT_DOUBLE_EQ(engine->duration(), 3.0);

    // Targets outside the session are held to its ends: -1 becomes 0 and 99 becomes the three
    // seconds of the longest stem.
    engine->seek(-1);
    EXPECT_EQ(engine->currentTime(), 0.0);
    engine->seek(99);
    EXPECT_EQ(engine->currentTime(), 3.0);
    // At the end, play starts over.
    engine->play();
    // Ten frames, so indices 18 and 19 are the left and right samples of the last one, frame 9 of
    // each stem.
    auto frames = played(10);
    EXPECT_NEAR(frames[0], 0.0f, 1e-6f);
    EXPECT_NEAR(frames[1], 0.0f, 1e-6f);
    EXPECT_NEAR(frames[18], 9.0f / 144000, 1e-6f);
    EXPECT_NEAR(frames[19], 9.0f / 48000, 1e-6f);

    // The first target lies inside both stems. The second is past the end of the short one, which
    // has to give silence while the long one plays.
    const std::pair<double, std::int64_t> targets[] = {{0.5, 24000}, {2.0, 96000}};
    for (auto [seconds, frame] : targets) {
        engine->seek(seconds);
        EXPECT_TRUE(engine->isPlaying());
        // Exact, because nothing has been rendered since the seek: the position is the target
        // itself.
        EXPECT_EQ(engine->currentTime(), seconds);
        frames = played(2);
        EXPECT_NEAR(frames[0], float(frame) / 144000, 1e-6f) << seconds;
        // At 0.5 seconds the short stem should read 24,000 / 48,000 = 0.5; at 2.0 seconds frame
        // 96,000 is beyond its 48,000, so 0.
        const float shortAt = frame < 48000 ? float(frame) / 48000 : 0.0f;
        EXPECT_NEAR(frames[1], shortAt, 1e-6f) << "past its end the short stem is silent";
        // The position counts from the target.
        scheduler.advance(StemEngine::transportInterval);
        EXPECT_GT(engine->renderedFrames(), 0);
        // The count of rendered frames starts again at each seek, so the position is the target
        // plus that count over the rate.
        EXPECT_DOUBLE_EQ(engine->currentTime(), seconds + double(engine->renderedFrames()) / 48000);
    }
    // Playback goes on from just past frame 96,000, so the last of these frames is beyond 136,000
    // of 144,000: a value of about 0.94, over the 0.9 asked for.
    frames = played(40000);
    EXPECT_GT(frames[2 * 39999], 0.9f) << "the long stem plays on";
    EXPECT_NEAR(frames[2 * 39999 + 1], 0.0f, 1e-6f);
}

TEST_F(EngineFixture, PauseKeepsThePositionStopRewindsAndTheEndIsTakenOnce) {
    const QUuid a = QUuid::createUuid();
    engine->loadStems({{a, file("a.wav", 48000, 1, rising(48000))}});
    int finished = 0;
    engine->onPlaybackFinished = [&] { ++finished; };
    engine->play();
    played(12000);
    scheduler.advance(StemEngine::transportInterval);
    const std::int64_t at = engine->renderedFrames();
    // Not exactly 12,000, because played() renders whole blocks of 512; the position is compared
    // with the engine's own count.
    EXPECT_GE(at, 12000);
    EXPECT_DOUBLE_EQ(engine->currentTime(), double(at) / 48000);
    // Renders more without a tick, so the position last published is behind the mix when pause()
    // is called.
    played(100);
    engine->pause();
    EXPECT_FALSE(engine->isPlaying());
    const std::int64_t pausedAt = engine->renderedFrames();
    EXPECT_DOUBLE_EQ(engine->currentTime(), double(pausedAt) / 48000)
        << "what was mixed, not the last tick";
    // A paused output that was still pulled would move the stems on and lose the audio between
    // pause and resume.
    EXPECT_EQ(out->silent.render(512), 0) << "paused: the output is not pulled";
    engine->play();
    auto frames = played(1);
    EXPECT_NEAR(frames[0], float(pausedAt) / 48000, 1e-6f) << "on from where it paused";
    // With true the stop also rewinds, where pause() keeps the position.
    engine->stopTransport(true);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->currentTime(), 0.0);

    engine->play();
    played(48000);
    // Frames and ticks alternate until the engine stops by itself. Three rounds are enough, and
    // the bound keeps a missed end from looping for ever.
    for (int i = 0; i < 3 && engine->isPlaying(); ++i) {
        played(2400);  // past the stem's end the count goes on
        scheduler.advance(StemEngine::transportInterval);
    }
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->currentTime(), engine->duration());
    EXPECT_EQ(finished, 1);
    // A further second of virtual time would run any tick left behind, and a second call of the
    // callback would be counted here.
    scheduler.advance(1.0);
    EXPECT_EQ(finished, 1);
    engine->play();
    frames = played(1);
    EXPECT_NEAR(frames[0], 0.0f, 1e-6f) << "from the end, play starts over";
}

TEST_F(EngineFixture, AHalfAmplitudeSineMetersHalfAPeakAndItsRmsWhilePlaying) {
    const QUuid a = QUuid::createUuid();
    // Three seconds of sound, so the stem does not end while its meters are being read.
    engine->loadStems({{a, file("sine.wav", 48000, 2, sine(3 * 48000, 48000, 0.5f))}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a)};
    engine->applyMix(doc, true);
    EXPECT_TRUE(engine->stemLevels().empty());
    engine->play();
    // 4,800 frames fill more than four of the meter's 1,024-frame windows, so a complete window is
    // ready when the tick reads it.
    played(4800);
    scheduler.advance(StemEngine::transportInterval);
    ASSERT_EQ(engine->stemLevels().count(a), 1u);
    EXPECT_NEAR(engine->stemLevels().at(a).peak, 0.5f, 1e-3f);
    // 0.5 over the square root of two is about 0.354. This holds only because each window has
    // whole periods of the sine in it.
    EXPECT_NEAR(engine->stemLevels().at(a).rms, 0.5f / std::sqrt(2.0f), 2e-3f);
    EXPECT_NEAR(engine->masterLevels().peak, 0.5f, 1e-3f);
    EXPECT_EQ(engine->stemLevelsMap().size(), 1);
    // Nothing played since: the peak went back to 0, the RMS stays the last window's.
    scheduler.advance(StemEngine::transportInterval);
    EXPECT_EQ(engine->stemLevels().at(a).peak, 0.0f);
    EXPECT_NEAR(engine->stemLevels().at(a).rms, 0.354f, 2e-3f);
    engine->pause();
    // Pausing clears the meters, so no level stays lit while nothing plays.
    EXPECT_TRUE(engine->stemLevels().empty());
    EXPECT_EQ(engine->masterLevels(), StemLevels{});
}

TEST_F(EngineFixture, AnOutputThatRefusesLeavesTheTransportStoppedWithItsReason) {
    const QUuid a = QUuid::createUuid();
    engine->loadStems({{a, file("a.wav", 48000, 1, rising(2 * 48000))}});
    // Set after the stems are loaded: the output is connected when play starts, so this is where
    // the refusal is met.
    out->refusal = "no audio output device";
    engine->play();
    EXPECT_FALSE(engine->isPlaying());
    // The output's reason is passed on word for word at the end of the message, in the toast as in
    // the log.
    EXPECT_EQ(toasts.currentMessage(),
              "Could not start playback: Audio engine failed to start: no audio output device");
    EXPECT_EQ(toasts.currentStyle(), foundation::ToastStyle::Error);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "[StemEngine] Play failed: Audio engine failed to start: no audio output device");

    out->refusal.reset();
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    // A seek while playing connects the output again, so a device lost in the meantime is noticed
    // here.
    out->refusal = "device gone";
    engine->seek(1.5);
    EXPECT_FALSE(engine->isPlaying());
    // The target is kept though the restart failed, so a later play() goes on from where the user
    // asked to be.
    EXPECT_EQ(engine->currentTime(), 1.5);
    EXPECT_EQ(lines.back(),
              "[StemEngine] Seek restart failed: Audio engine failed to start: device gone");
    out->refusal.reset();
    engine->play();
    // 1.5 seconds at 48 kHz is frame 72,000 of 96,000, so the first sample should be 0.75.
    EXPECT_NEAR(played(1)[0], 72000.0f / 96000, 1e-6f) << "play goes on from the target";
}

// A thread pulls the mix as the sound card's would, all through the GUI's
// loads, mix edits, seeks, pauses and unloads: it never allocates.
TEST_F(EngineFixture, TheOutputsReadAllocatesNothingThroughEveryOperation) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const std::vector<StemEngine::StemFile> stems = {
        {a, file("a.wav", 44100, 2, sine(2 * 44100, 44100, 0.5f))},
        {b, file("b.wav", 48000, 1, rising(48000))}};
    engine->loadStems(stems);
    engine->play();
    ASSERT_TRUE(out->feed);
    // The test's own share of the feed. stop() drops the output's reference, yet the thread below
    // goes on reading through the pauses and unloads, so this copy has to outlive the thread.
    const std::shared_ptr<foundation::AudioFeed> feed = out->feed;
    std::atomic<bool> quit{false};
    std::atomic<std::uint64_t> violations{0};
    std::atomic<std::int64_t> reads{0};
    std::thread puller([&] {
        std::vector<float> block(2 * 4096);
        // The count belongs to the calling thread, so both readings are taken on this thread and
        // only their difference is handed over.
        const std::uint64_t before = render::thread_alloc_violations();
        while (!quit) {
            {
                // Allocations count as violations only inside this scope, which covers the reads
                // and nothing else of the loop.
                render::AudioThreadScope scope;
                // Sizes from 100 to 4,096 frames, so the read is tried both below and above the
                // 512-frame blocks of the other tests. The buffer holds the largest, 4,096 stereo
                // frames.
                for (std::int64_t n : {256, 1024, 4096, 100})
                    feed->read(block.data(), n);
            }
            ++reads;
            std::this_thread::yield();
        }
        violations = render::thread_alloc_violations() - before;
    });
    auto pulled = [&] {
        // The pass under way now may have begun before the operation being tested. Waiting for
        // three to end means at least two ran wholly after it.
        const std::int64_t at = reads;
        while (reads < at + 3)
            std::this_thread::yield();
    };
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a, -6, 0.3), doc_stem(b, 2, -0.4)};
    doc.stems[0].solo = true;
    // After the first round the load starts from the state unload() left; the first replaces a
    // session that is still playing.
    for (int round = 0; round < 3; ++round) {
        engine->loadStems(stems);
        pulled();
        engine->play();
        pulled();
        engine->applyMix(doc, false);
        // 20 ms covers the four ramp steps of 5 ms, so the graph's values are being written while
        // the other thread mixes.
        scheduler.advance(0.02);
        pulled();
        engine->seek(0.7);
        pulled();
        engine->pause();
        pulled();
        engine->play();
        pulled();
        engine->unload();
        pulled();
    }
    // The thread stores its count as its last act, so it is joined before the result is checked.
    quit = true;
    puller.join();
    EXPECT_EQ(violations, 0u);
}

// The frames of a written file, as stereo.
std::vector<float> read_back(const QString& path, std::uint32_t* rate = nullptr) {
    auto reader = media::AudioFileReader::open(path.toStdString());
    EXPECT_TRUE(reader.has_value()) << path.toStdString();
    if (!reader) return {};
    if (rate) *rate = (*reader)->info().sample_rate;
    // The buffer below has room for two channels, so a bounce with another layout is reported here
    // first.
    EXPECT_EQ((*reader)->info().channels, 2);
    std::vector<float> all;
    std::vector<float> block(2 * 4096);
    // Zero frames mark the end of the file. A failed read ends the loop too, so callers compare
    // the number of frames with what they expect.
    while (auto got = (*reader)->read(block.data(), 4096)) {
        if (*got == 0) break;
        all.insert(all.end(), block.begin(), block.begin() + 2 * std::ptrdiff_t(*got));
    }
    return all;
}

// codec_name, sample_fmt, sample_rate, channels, bit_rate as ffprobe sees the stream.
std::map<QString, QString> probe(const QString& path) {
    QProcess p;
    // nw=1 leaves out ffprobe's section headers, so each line of the output is a plain key=value
    // pair.
    p.start("ffprobe", {"-v", "error", "-show_entries",
                        "stream=codec_name,sample_fmt,sample_rate,channels,bit_rate", "-of",
                        "default=nw=1", path});
    EXPECT_TRUE(p.waitForFinished(-1));
    std::map<QString, QString> fields;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const auto eq = line.indexOf('=');
        // Splits at the first equals sign and skips lines without a key, such as the empty one
        // after the last line break.
        if (eq > 0) fields[line.left(eq)] = line.mid(eq + 1);
    }
    return fields;
}

// A file that cannot be opened gives an empty array, which differs from the text the replacement
// test expects.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(EngineFixture, ABounceIsTheMixOfItsStemsAtTheSessionRateAsLongAsTheLongest) {
    const QUuid longer = QUuid::createUuid(), shorter = QUuid::createUuid();
    // The long stem has 120,000 frames, 2.5 seconds. The short one is a constant 0.25 for one
    // second at 44.1 kHz, which becomes about 48,000 frames at the session rate.
    engine->loadStems({{longer, file("long.wav", 48000, 1, rising(120000))},
                       {shorter, file("short.wav", 44100, 1, std::vector<float>(44100, 0.25f))}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(longer, -6, -1), doc_stem(shorter, 0, 1)};
    EXPECT_EQ(engine->totalSessionFrames(), 120000);
    // This name hides the fixture's output pointer; in the bounce tests that declare it, out is
    // the path of the written file.
    const QString out = dir.filePath("mix.wav");
    ASSERT_TRUE(finish(engine->bounce(QUrl::fromLocalFile(out), doc)));
    std::uint32_t rate = 0;
    const auto frames = read_back(out, &rate);
    EXPECT_EQ(rate, 48000u);
    ASSERT_EQ(frames.size(), 2u * 120000);
    // -6 dB as a factor, about 0.501. The long stem is panned hard left, so each left sample
    // should be its ramp times this factor and nothing of the other stem.
    const float g = std::pow(10.0f, -6.0f / 20.0f);
    float worst = 0;
    for (size_t f = 0; f < 120000; ++f)
        worst = std::max(worst, std::fabs(frames[2 * f] - float(f) / 120000.0f * g));
    EXPECT_LT(worst, 1e-6f) << "the left side is the long stem at -6 dB";
    // Frame 24,000 is the middle of the short stem, away from the edges where the rate conversion
    // can still be settling.
    EXPECT_NEAR(frames[2 * 24000 + 1], 0.25f, 1e-3f) << "the short stem, converted";
    float after = 0;
    // The short stem ends at about frame 48,000; 200 frames more let the tail of the rate
    // conversion die away before silence is required.
    for (size_t f = 48200; f < 120000; ++f)
        after = std::max(after, std::fabs(frames[2 * f + 1]));
    EXPECT_LT(after, 1e-6f) << "the shorter ends in silence";
    EXPECT_EQ(lines.back(), "[StemEngine] Bounced 2 stems to mix.wav");
    EXPECT_EQ(engine->bounceProgress(), 1.0);
    EXPECT_FALSE(engine->isBouncing());
    const auto fields = probe(out);
    EXPECT_EQ(fields.at("codec_name"), "pcm_f32le");
    EXPECT_EQ(fields.at("channels"), "2");
    EXPECT_EQ(fields.at("sample_rate"), "48000");
}

TEST_F(EngineFixture, TheExtensionChoosesAacAt256kOrFloatPcm) {
    const QUuid a = QUuid::createUuid();
    // Noise is hard to compress, so the encoder needs the bit rate it was given; a simple tone
    // could come out well under it and fail the check.
    std::vector<float> noise(2 * 48000);
    unsigned x = 7;
    for (float& v : noise) {
        // A fixed start and unsigned arithmetic, which wraps by definition, give the same noise on
        // every run.
        x = x * 1664525u + 1013904223u;
        // The upper 24 bits become a value from 0 to just under 1, which a float holds exactly;
        // shifted and scaled it lies from -0.4 to just under 0.4.
        v = (float(x >> 8) / float(1u << 24) - 0.5f) * 0.8f;
    }
    engine->loadStems({{a, file("noise.wav", 48000, 2, noise)}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a)};
    // The upper-case name shows that the extension is matched without regard to case; the third is
    // not an AAC name and gets float samples.
    for (const QString name : {"x.m4a", "y.M4A", "z.caf"}) {
        const QString out = dir.filePath(name);
        ASSERT_TRUE(finish(engine->bounce(QUrl::fromLocalFile(out), doc))) << name.toStdString();
        const auto fields = probe(out);
        const bool aac = !name.endsWith("caf");
        EXPECT_EQ(fields.at("codec_name"), aac ? "aac" : "pcm_f32le") << name.toStdString();
        EXPECT_EQ(fields.at("channels"), "2");
        EXPECT_EQ(fields.at("sample_rate"), "48000");
        // The encoder's average rate varies with the material, so 10 percent either way is
        // allowed: 230,400 to 281,600 bits a second.
        if (aac)
            EXPECT_NEAR(fields.at("bit_rate").toDouble(), 256000, 256000 * 0.1)
                << name.toStdString();
    }
    // The settings follow from the name and rate alone, so no such file need exist. Float PCM has
    // no bit rate to set and reports 0, and a name without an extension takes the PCM branch.
    EXPECT_EQ(StemEngine::fileSettings(QUrl::fromLocalFile("/a/b.M4a"), 44100),
              (StemBounceFileSettings{true, 44100, 2, 256000}));
    EXPECT_EQ(StemEngine::fileSettings(QUrl::fromLocalFile("/a/b"), 44100),
              (StemBounceFileSettings{false, 44100, 2, 0}));
}

TEST_F(EngineFixture, BounceRefusalsComeInOrderAndLeaveTheRunningBounceAlone) {
    store::StemSessionDocument doc;
    auto refused = engine->bounce(QUrl::fromLocalFile(dir.filePath("none.wav")), doc);
    // A refusal comes back as a finished future, with no turn of the event loop needed.
    ASSERT_TRUE(refused.isFinished());
    EXPECT_EQ(refused.result().error().description(), "No stems are loaded.");
    EXPECT_FALSE(engine->isBouncing());

    const QUuid a = QUuid::createUuid();
    engine->loadStems({{a, file("a.wav", 48000, 1, rising(3 * 48000))}});
    doc.stems = {doc_stem(a)};
    const QString out = dir.filePath("first.wav");
    // Three seconds of audio need several slices, and the event loop is not turned before the
    // second request, so the first bounce is certain to be running when it arrives.
    auto first = engine->bounce(QUrl::fromLocalFile(out), doc);
    ASSERT_TRUE(engine->isBouncing());
    auto second = engine->bounce(QUrl::fromLocalFile(dir.filePath("second.wav")), doc);
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result().error().description(), "A bounce is already in progress.");
    ASSERT_TRUE(finish(first));
    EXPECT_EQ(read_back(out).size(), 2u * 3 * 48000);
    // The refused bounce must not have created its destination either.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("second.wav")));
}

TEST_F(EngineFixture, ABounceWhilePlayingStopsThereAndRefusesTheTransportMeanwhile) {
    const QUuid a = QUuid::createUuid();
    engine->loadStems({{a, file("a.wav", 48000, 1, rising(3 * 48000))}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a)};
    engine->play();
    played(24000);
    // Worked out from the frames really mixed, which can be more than the 24,000 asked for because
    // whole blocks are rendered.
    const double at = double(engine->renderedFrames()) / 48000;
    std::vector<double> progress;
    QObject::connect(engine.get(), &StemEngine::bounceProgressChanged,
                     [&] { progress.push_back(engine->bounceProgress()); });
    // Playback stops inside this call, before any turn of the event loop, so the check that
    // follows needs no waiting.
    auto bounce = engine->bounce(QUrl::fromLocalFile(dir.filePath("b.wav")), doc);
    EXPECT_FALSE(engine->isPlaying());
    std::vector<double> atTurns;
    // Tries the transport at each turn. Both calls have to do nothing: a seek let through would
    // show as 2.5 in the position checked at the end.
    ASSERT_TRUE(finish(bounce, [&](int) {
        atTurns.push_back(engine->bounceProgress());
        engine->play();
        engine->seek(2.5);
        EXPECT_FALSE(engine->isPlaying());
    }));
    // Then the turns while the file is written off the GUI thread.
    atTurns.erase(std::unique(atTurns.begin(), atTurns.end()), atTurns.end());
    // The first value is already 65,536 / 144,000, about 0.455, because the first slice runs
    // before bounce() returns. The second is about 0.910; the last 12,928 frames do not fill a
    // step and show no value of their own.
    EXPECT_EQ(atTurns, (std::vector<double>{65536.0 / 144000, 131072.0 / 144000}))
        << "each turn of the event loop runs one slice";
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_DOUBLE_EQ(engine->currentTime(), at) << "the playhead stays where playback was";
    // 144,000 frames in 4,096-frame calls: a step after every 16 (65,536 frames).
    EXPECT_EQ(progress, (std::vector<double>{65536.0 / 144000, 131072.0 / 144000, 1.0}));
    engine->play();
    EXPECT_NEAR(played(1)[0], float(at * 48000) / 144000, 1e-6f) << "play resumes from there";
}

TEST_F(EngineFixture, AGainPreviewDuringABounceIsRenderedAsATwentyMillisecondRamp) {
    const QUuid a = QUuid::createUuid();
    // A constant 0.5 makes each output sample 0.5 times the gain at that frame, so the ramp can be
    // read straight from the file.
    engine->loadStems({{a, file("dc.wav", 48000, 1, std::vector<float>(2 * 48000, 0.5f))}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a)};
    const QString out = dir.filePath("ramp.wav");
    bool sent = false;
    // The preview is sent once, on the first turn. Sent on each turn, it would repeat the request
    // after the ramp was done.
    ASSERT_TRUE(finish(engine->bounce(QUrl::fromLocalFile(out), doc), [&](int) {
        if (sent) return;
        engine->previewStemGain(a, -59, false);
        sent = true;
    }));
    const auto frames = read_back(out);
    ASSERT_EQ(frames.size(), 2u * 2 * 48000);
    // The first yield comes after 16 calls of 4,096 frames.
    const size_t start = 16 * 4096;
    // The last frame of the first slice, mixed before the preview was sent, still has the full
    // level.
    EXPECT_NEAR(frames[2 * (start - 1)], 0.5f, 1e-6f);
    // The ramp lasts 960 frames, 20 ms at 48 kHz, or seven and a half blocks. Ten blocks reach
    // past its end, so the last two should hold the final gain.
    for (size_t block = 0; block < 10; ++block) {
        // One value a 128-frame block: the ramp's value when the block began.
        const double t = std::min(double(block) * 128 / 960, 1.0);
        // The ramp is linear in decibels. For block 4, t is 512 / 960 = 0.533, the gain about
        // -31.5 dB and the sample about 0.0134.
        const float want = 0.5f * std::pow(10.0f, float(-59.0 * t) / 20.0f);
        // The first and last frames of a block are compared with the same value, which shows the
        // gain is constant within it.
        for (size_t f : {start + block * 128, start + block * 128 + 127})
            EXPECT_NEAR(frames[2 * f], want, want * 1e-4f) << "block " << block;
    }
    EXPECT_NEAR(frames.back(), 0.5f * std::pow(10.0f, -59.0f / 20.0f), 1e-6f);
    EXPECT_FALSE(engine->rampsPending());
}

TEST_F(EngineFixture, AFailedBounceLeavesNoFileAndAnExistingOneUntilItIsReplaced) {
    const QUuid a = QUuid::createUuid();
    engine->loadStems({{a, file("a.wav", 48000, 1, rising(3 * 48000))}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a)};
    // A position other than the start, so a failure that moved the playhead would be seen.
    engine->seek(1.25);
    // A file where the destination's folder would be.
    QFile blocker(dir.filePath("notafolder"));
    // A path that goes through a plain file cannot be created whatever the user's permissions, so
    // this fails for an administrator too.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString nowhere = dir.filePath("notafolder/out.wav");
    std::vector<double> progress;
    QObject::connect(engine.get(), &StemEngine::bounceProgressChanged,
                     [&] { progress.push_back(engine->bounceProgress()); });
    // The mix itself goes well and the failure comes from writing the file, which is why progress
    // has been reported by then.
    auto failed = finish(engine->bounce(QUrl::fromLocalFile(nowhere), doc));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description().starts_with("create "))
        << failed.error().description();
    EXPECT_FALSE(engine->isBouncing());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->currentTime(), 1.25);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    ASSERT_FALSE(progress.empty());
    // 1.0 stands for a file that was written, so a failed bounce must stop short of it.
    EXPECT_LT(engine->bounceProgress(), 1.0);
    EXPECT_EQ(engine->bounceProgress(), progress.back()) << "a failure keeps the last value";

    const QString there = dir.filePath("there.wav");
    QFile old(there);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("what was there before");
    old.close();
    // The new audio has to go elsewhere until it is complete: writing straight into the
    // destination would destroy the old file even if the bounce then failed.
    ASSERT_TRUE(finish(engine->bounce(QUrl::fromLocalFile(there), doc), [&](int turn) {
        // Mid-render: the file that was there is whole.
        if (turn == 0) EXPECT_EQ(file_bytes(there), QByteArray("what was there before"));
    }));
    EXPECT_EQ(read_back(there).size(), 2u * 3 * 48000);
}

TEST_F(EngineFixture, ALoadOrUnloadDuringABounceWaitsForItsEnd) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const QUrl first = file("first.wav", 48000, 1, rising(3 * 48000));
    const QUrl other = file("other.wav", 48000, 1, rising(48000));
    engine->loadStems({{a, first}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a)};
    const QString out = dir.filePath("out.wav");
    // The load is asked for with most of the three seconds still unmixed. Taking effect at once,
    // it would pull the stems from under the render.
    ASSERT_TRUE(finish(engine->bounce(QUrl::fromLocalFile(out), doc), [&](int turn) {
        if (turn == 0) engine->loadStems({{b, other}});
    }));
    EXPECT_EQ(read_back(out).size(), 2u * 3 * 48000) << "the first session's stems";
    // Read with no further turn of the event loop, so the load that waited must be done by the
    // time the bounce's future is seen as finished.
    EXPECT_EQ(engine->loadedStemIDs(), std::vector<QUuid>{b});
    EXPECT_DOUBLE_EQ(engine->duration(), 1.0);

    engine->loadStems({{a, first}});
    // The same for an unload: the bounce has to succeed first, and then the engine is left empty.
    ASSERT_TRUE(finish(engine->bounce(QUrl::fromLocalFile(out), doc), [&](int turn) {
        if (turn == 0) engine->unload();
    }));
    EXPECT_TRUE(engine->loadedStemIDs().empty());
    EXPECT_EQ(engine->duration(), 0.0);
}

TEST_F(EngineFixture, ASessionOfOneFrameBouncesToTheEnd) {
    const QUuid a = QUuid::createUuid();
    // Far below one 4,096-frame call, so the render is a single short call and no progress step at
    // 65,536 frames is ever reached.
    engine->loadStems({{a, file("one.wav", 48000, 1, {0.5f})}});
    store::StemSessionDocument doc;
    doc.stems = {doc_stem(a)};
    EXPECT_EQ(engine->totalSessionFrames(), 1);
    const QString out = dir.filePath("one-out.wav");
    ASSERT_TRUE(finish(engine->bounce(QUrl::fromLocalFile(out), doc)));
    // Comes from the end of the bounce alone, which has to report 1.0 even when there was no step
    // before it.
    EXPECT_EQ(engine->bounceProgress(), 1.0);
    const auto frames = read_back(out);
    // Two samples are one stereo frame: the length is not rounded up to a whole block.
    ASSERT_EQ(frames.size(), 2u);
    // A mono stem in the centre at 0 dB reaches the left side at its full level, with no loss from
    // the pan.
    EXPECT_NEAR(frames[0], 0.5f, 1e-6f);
}

}  // namespace
}  // namespace velkor::stem_sessions::engine
