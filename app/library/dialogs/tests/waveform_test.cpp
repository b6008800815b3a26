// The waveform bars of a file (peaks read through the media reader, the
// process's cache keyed by URL alone, the latest request of an object
// winning), their drawing into an image, and the two views offscreen in QML
// with every Qt warning a failure. Files are made by sox and ffmpeg.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pthread.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "velkor/library/dialogs/waveform_draw.hpp"
#include "velkor/library/dialogs/waveform_views.hpp"
#include "velkor/library/waveform_data.hpp"

// Checks the waveform code from the bottom up: extraction against generated audio, then the loader
// against a controlled extractor, then drawing on images, then both views in a QML window.
// Extraction tests share one lazily built set of files, while loader tests use made-up paths whose
// values are computed from the file name. The cache, the extractor and the counters are
// process-wide, so the loader fixture clears the cache around each test and waits for running
// loads before it goes. The view tests build on that fixture and add a message trap. The macro
// links in the static QML plugin, which the QML text imports by module name.
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)

using namespace velkor::library;
using namespace velkor::library::dialogs;

namespace waveform_test {

// Installed by the WaveformViews fixture for the length of each of its tests. Warnings and
// critical messages become non-fatal failures of the running test, so it goes on and can report
// several; debug and info messages are dropped.
void waveform_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;  // the offscreen platform's, not ours
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Turns the event loop until `done`, bounded generously (a busy machine is no failure).
bool spin_until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before events are processed, so one that already holds returns
    // without turning the loop. Each turn handles pending events for up to 20 ms and does not
    // sleep when there are none. A false return means the 120 seconds ran out, which callers turn
    // into a failure.
    while (!done()) {
        if (t.elapsed() > 120000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // is reported here as well as a timeout, a crash or a nonzero exit. The failure is non-fatal,
    // and the code that builds the files carries on after it.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Exact sample values: written raw, made into `name` (its type by extension) by sox.
QString sox_from_samples(const QString& dir, const QString& name, int channels,
                         const std::vector<float>& interleaved, int rate = 8000) {
    const QString raw = dir + "/" + name + ".f32";
    QFile f(raw);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The samples go out as the host's own 32-bit floats, which is how sox is told to read them
    // below. The count is of samples over all channels, not of frames.
    f.write(reinterpret_cast<const char*>(interleaved.data()),
            qint64(interleaved.size() * sizeof(float)));
    // Closed before sox starts, since QFile buffers its writes and sox could otherwise read a
    // short file.
    f.close();
    const QString out = dir + "/" + name;
    // A raw file has no header, so type, rate and channel count must come before its name on the
    // command line. The output is 32-bit float again and -D turns dithering off, so the levels
    // arrive unchanged and the tests can compare them to within 1e-6.
    run_tool("sox", {"-D", "-t", "f32", "-r", QString::number(rate), "-c",
                     QString::number(channels), raw, "-e", "floating-point", "-b", "32", out});
    QFile::remove(raw);
    return out;
}

// Builds runs of samples whose absolute value is constant, so the peak of a bin is the level of
// its run wherever the bin begins. The first number of a pair counts samples: in a stereo file two
// of them make one frame, so a run of 2,000 there lasts 1,000 frames.
std::vector<float> levels(std::initializer_list<std::pair<int, float>> runs) {
    std::vector<float> s;
    for (auto [frames, level] : runs)
        for (int i = 0; i < frames; ++i)
            s.push_back(i % 2 ? -level : level);  // a square wave at that level
    return s;
}

// Every file of the extraction table, made once for the program.
struct WaveformFiles {
    QTemporaryDir dir;
    QString short150, spike1000, silence, rightTone, step, truncated, nonFinite, text, missing;
    QString longWav, longFlac, longMp3, longM4a;

    // Creates the small files in order, and the paths stay valid as long as the temporary
    // directory member lives. The ten-minute files are left to makeLong, so a run that does not
    // use them does not pay for them.
    WaveformFiles() {
        const QString d = dir.path();
        short150 = sox_from_samples(d, "short150.wav", 1, levels({{150, 0.5f}}));
        // 900 frames at 0.25, then a spike of 1.0 in the last 100: 3 frames a bin for 300
        // values leaves those 100 unread.
        spike1000 = sox_from_samples(d, "spike1000.wav", 1, levels({{900, 0.25f}, {100, 1.0f}}));
        silence = d + "/silence.wav";
        // The trailing s in the trim length counts samples rather than seconds, so this is 1,000
        // frames of digital zero.
        run_tool("sox", {"-n", "-r", "8000", "-c", "1", silence, "trim", "0", "1000s"});
        rightTone = d + "/right.wav";
        // The synthesised signal is remixed so that the first output channel is silent (0) and the
        // second carries input channel 1. A reader that looked at the left channel alone would
        // find nothing here.
        run_tool("sox", {"-D", "-n", "-r", "8000", "-c", "2", rightTone, "synth", "1", "sine",
                         "440", "remix", "0", "1"});
        // Two halves: the second at half the first's peak.
        step = sox_from_samples(d, "step.wav", 2, levels({{2000, 0.5f}, {2000, 0.25f}}));
        // 2,000 frames stated, the bytes of only the first 1,000 there.
        truncated = sox_from_samples(d, "truncated.wav", 1, levels({{2000, 0.5f}}));
        {
            QFile f(truncated);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            // Finds the tag of the data chunk. The samples begin 8 bytes later, after the tag and
            // a 4-byte size, and each mono float frame takes 4 bytes, so the resize keeps 1,000
            // frames while the header goes on stating 2,000.
            const qint64 data = f.readAll().indexOf("data");
            EXPECT_GT(data, 0);
            EXPECT_TRUE(f.resize(data + 8 + 1000 * 4));
        }
        // A float WAV written here (sox would clip them): infinities and a NaN in the first
        // half, 0.5 in the second.
        nonFinite = d + "/nonfinite.wav";
        {
            // The first 100 frames keep a finite peak of 0.25 beside the three special values, so
            // bin 0 has something to measure once those are ignored. Counted as a peak, an
            // infinity would become the loudest value and flatten everything else.
            std::vector<float> v(200, 0.25f);
            v[10] = std::numeric_limits<float>::infinity();
            v[20] = -std::numeric_limits<float>::infinity();
            v[30] = std::numeric_limits<float>::quiet_NaN();
            for (int i = 100; i < 200; ++i)
                v[i] = i % 2 ? 0.5f : -0.5f;
            QFile f(nonFinite);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            // These two write integers in host byte order, which matches the little-endian WAV
            // header on a little-endian machine.
            auto u32 = [&](quint32 x) { f.write(reinterpret_cast<const char*>(&x), 4); };
            auto u16 = [&](quint16 x) { f.write(reinterpret_cast<const char*>(&x), 2); };
            f.write("RIFF", 4);
            // The RIFF size counts everything after itself: 4 bytes of WAVE, 24 of the fmt chunk,
            // 8 of the data chunk's header, which makes 36, and then 200 frames of 4 bytes, which
            // makes 800.
            u32(36 + 800);
            f.write("WAVEfmt ", 8);
            u32(16);
            u16(3);  // IEEE float
            u16(1);
            u32(8000);
            u32(8000 * 4);
            u16(4);
            u16(32);
            f.write("data", 4);
            u32(800);
            f.write(reinterpret_cast<const char*>(v.data()), 800);
        }
        // The extension promises a WAV file while the content is plain text, so the reader has to
        // fail on the content.
        text = d + "/notes.wav";
        QFile t(text);
        EXPECT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("These are notes about a song, not a sound file.\n");
        t.close();
        // A path inside the directory at which no file is created.
        missing = d + "/missing.wav";
    }

    // The ten-minute files, made when first asked for: a 440 Hz tone whose level
    // rises in a straight line from silence over the whole length.
    void makeLong() {
        // The path doubles as the "already made" mark. It is set before the tools run, so a failed
        // tool is not tried again by a later call.
        if (!longWav.isEmpty()) return;
        const QString d = dir.path();
        longWav = d + "/long.wav";
        longFlac = d + "/long.flac";
        longMp3 = d + "/long.mp3";
        longM4a = d + "/long.m4a";
        // The fade-in of type t is linear and as long as the tone, which gives the straight rise
        // the bin values are computed from. The other three formats are converted from this file,
        // so it has to be made first.
        run_tool("sox", {"-D", "-n", "-r", "48000", "-c", "2", "-b", "16", longWav, "synth", "600",
                         "sine", "440", "fade", "t", "600"});
        run_tool("sox", {longWav, longFlac});
        run_tool("ffmpeg", {"-v", "error", "-y", "-i", longWav, "-c:a", "libmp3lame", "-b:a",
                            "128k", longMp3});
        run_tool("ffmpeg",
                 {"-v", "error", "-y", "-i", longWav, "-c:a", "aac", "-b:a", "128k", longM4a});
    }
};

// Built on the first call and kept until the program ends, when the temporary directory is
// removed. A tool failure while building is therefore reported in whichever test asks first.
WaveformFiles& files() {
    static WaveformFiles f;
    return f;
}

QUrl url(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// ---------------------------------------------------------------- extraction

TEST(WaveformExtraction, EveryEdgeCaseOfOneTable) {
    WaveformFiles& f = files();
    struct Case {
        const char* what;
        QString path;
        int count;
        std::function<void(const std::vector<float>&)> check;
    };
    // Makes a check that all values are near one number. An ASSERT inside it leaves just that
    // lambda, so the remaining rows of the table still run.
    const auto all = [](float want) {
        return [want](const std::vector<float>& v) {
            for (std::size_t i = 0; i < v.size(); ++i)
                ASSERT_NEAR(v[i], want, 1e-6) << "value " << i;
        };
    };
    // Checks the length first and returns on a mismatch, so the nested check can index up to n
    // without running past the end. An empty function is allowed for rows where the length says it
    // all.
    const auto sized = [](std::size_t n, std::function<void(const std::vector<float>&)> then) {
        return [n, then](const std::vector<float>& v) {
            ASSERT_EQ(v.size(), n);
            if (then) then(v);
        };
    };
    // Each expected value is the square root of the bin's peak over the loudest bin's peak. With
    // 1,000 frames in 10 bins of 100, the spike fills the last bin and gives 1, and the others
    // give sqrt(0.25 / 1) = 0.5. The step file has 2,000 frames in 4 bins of 500, so its quieter
    // half gives sqrt(0.25 / 0.5) = 0.7071. The silent file has a loudest peak of 0 and must still
    // give zeros, not the result of a division by zero.
    const Case cases[] = {
        {"150 frames asked for 200: one value a frame", f.short150, 200, sized(150, all(1.0f))},
        {"1,000 frames asked for 300: 3 frames a bin, the spike after 900 unread", f.spike1000, 300,
         sized(300, all(1.0f))},
        {"the same file asked for 10: the spike is read and the rest is at 0.25", f.spike1000, 10,
         sized(10,
               [](const std::vector<float>& v) {
                   for (int i = 0; i < 9; ++i)
                       EXPECT_NEAR(v[i], 0.5f, 1e-6) << i;  // sqrt(0.25 / 1)
                   EXPECT_FLOAT_EQ(v[9], 1.0f);
               })},
        {"silence: zeros", f.silence, 100, sized(100, all(0.0f))},
        {"a tone in the right channel only reaches the bins", f.rightTone, 50,
         sized(50,
               [](const std::vector<float>& v) {
                   for (std::size_t i = 0; i < v.size(); ++i)
                       EXPECT_GT(v[i], 0.9f) << i;
               })},
        {"a half-peak step reads 0.7071", f.step, 4,
         sized(4,
               [](const std::vector<float>& v) {
                   EXPECT_FLOAT_EQ(v[0], 1.0f);
                   EXPECT_FLOAT_EQ(v[1], 1.0f);
                   EXPECT_NEAR(v[2], 0.7071, 0.0001);
                   EXPECT_NEAR(v[3], 0.7071, 0.0001);
               })},
        {"a truncated file: the part read, then zeros", f.truncated, 20,
         sized(20,
               [](const std::vector<float>& v) {
                   for (int i = 0; i < 20; ++i)
                       EXPECT_FLOAT_EQ(v[i], i < 10 ? 1.0f : 0.0f) << i;
               })},
        {"samples that are not finite numbers count as silence", f.nonFinite, 2,
         sized(2,
               [](const std::vector<float>& v) {
                   EXPECT_NEAR(v[0], 0.7071, 0.0001);
                   EXPECT_FLOAT_EQ(v[1], 1.0f);
               })},
        {"a text file named .wav: empty", f.text, 100, sized(0, {})},
        {"a missing path: empty", f.missing, 100, sized(0, {})},
        {"a count of 0: empty", f.short150, 0, sized(0, {})},
        {"a negative count: empty", f.short150, -5, sized(0, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(WaveformData::extractSamples(url(c.path), c.count));
    }
    EXPECT_TRUE(WaveformData::extractSamples(QUrl("https://example.invalid/a.wav"), 100).empty())
        << "not a file";
}

TEST(WaveformExtractionLong, TenMinutesBinAcrossBufferBordersAlikeInEveryFormat) {
    WaveformFiles& f = files();
    f.makeLong();
    // 28,800,000 frames in 200 bins of 144,000: most bins straddle a 262,144-frame buffer.
    const std::vector<float> wav = WaveformData::extractSamples(url(f.longWav), 200);
    ASSERT_EQ(wav.size(), 200u);
    // The level rises through each bin, so a bin's peak lies at its end, at (i + 1) / 200 of the
    // loudest. Bin 49 should read sqrt(50 / 200) = 0.5. A peak lost or put in the wrong bin at a
    // buffer border would show as a departure from this curve.
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR(wav[i], std::sqrt((i + 1) / 200.0), 0.004) << "the rising level at bin " << i;
    const std::vector<float> flac = WaveformData::extractSamples(url(f.longFlac), 200);
    ASSERT_EQ(flac.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(flac[i], wav[i]) << "lossless: the same value at bin " << i;
    // Lossy coding shifts the peaks a little, so these are held to the WAV's values within 0.03
    // rather than exactly.
    for (const QString& lossy : {f.longMp3, f.longM4a}) {
        SCOPED_TRACE(lossy.toStdString());
        const std::vector<float> v = WaveformData::extractSamples(url(lossy), 200);
        ASSERT_EQ(v.size(), 200u);
        for (int i = 0; i < 200; ++i)
            EXPECT_NEAR(v[i], wav[i], 0.03) << i;
    }
}

// ---------------------------------------------------------------- the loader

// Extractions that each wait until their file is let go; the values tell the
// file (its tag) and the count asked for (their number).
class HeldExtractor {
  public:
    HeldExtractor() {
        // Replaces the process-wide extractor with one that captures this object, so the object
        // must outlive every read that goes through it. The lambda runs on the loader's threads,
        // and the state it shares with the test is guarded by mutex_.
        WaveformData::setExtractorForTesting([this](const QUrl& u, int count) {
            std::unique_lock lock(mutex_);
            started_.push_back(u.fileName());
            // A Linux thread name has at most 15 characters plus the terminating zero, which fits
            // 16 bytes. The name the tests expect is exactly 15 long.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadNames_.insert(QString::fromLatin1(name));
            priorities_.insert(QThread::currentThread()->priority());
            changed_.notify_all();
            // The wait gives up the mutex, so several reads can be blocked at once and the test
            // can still call the other methods. A file that is not held passes straight through.
            changed_.wait(lock, [&] { return !held_.contains(u.fileName()); });
            // Looked up after the wait, so giveEmpty also takes effect on a read that is already
            // being held.
            if (empty_.contains(u.fileName())) return std::vector<float>{};
            return std::vector<float>(std::size_t(count), tag(u.fileName()));
        });
    }
    // Lets waiting reads go before taking the extractor away. It does not wait for them to finish,
    // so a test must have settled its loads by then.
    ~HeldExtractor() {
        releaseAll();
        WaveformData::setExtractorForTesting({});
    }
    // In 0.5...1, so every bar is tall enough to be seen at the middle line.
    static float tag(const QString& name) { return 0.5f + float(qHash(name) % 500) / 1000.0f; }
    static QList<float> values(const QString& name, int count) {
        return QList<float>(count, tag(name));
    }
    void hold(const QString& name) {
        std::lock_guard lock(mutex_);
        held_.insert(name);
    }
    void release(const QString& name) {
        std::lock_guard lock(mutex_);
        held_.erase(name);
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        held_.clear();
        changed_.notify_all();
    }
    void giveEmpty(const QString& name) {
        std::lock_guard lock(mutex_);
        empty_.insert(name);
    }
    // This and the two getters below return copies made under the lock, since loader threads may
    // still be adding entries.
    QStringList started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    std::set<QString> threadNames() {
        std::lock_guard lock(mutex_);
        return threadNames_;
    }
    std::set<QThread::Priority> priorities() {
        std::lock_guard lock(mutex_);
        return priorities_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<QString> held_, empty_;
    QStringList started_;
    std::set<QString> threadNames_;
    std::set<QThread::Priority> priorities_;
};

// Gives loader tests a clean cache and a controlled extractor, and makes sure that no load reaches
// into the next test. A test that overrides SetUp or TearDown has to call these versions as well.
class WaveformLoader : public ::testing::Test {
  protected:
    void SetUp() override { WaveformData::clearCacheForTesting(); }
    void TearDown() override {
        // Must come first: a read still held would keep its object loading, and the waits below
        // would run to their time limit.
        held.releaseAll();
        // No load outlives its test: each one's end is on the event loop.
        for (WaveformData* d : watched)
            if (d) EXPECT_TRUE(spin_until([&] { return !d->isLoading(); }));
        // Covers reads whose object has already been destroyed, which the loop over watched cannot
        // see. The cache is cleared after this, since a read that ends stores its result there.
        EXPECT_TRUE(spin_until([] { return WaveformData::loadsRunning() == 0; }));
        WaveformData::clearCacheForTesting();
    }
    // Nothing has to exist at these paths, because the replaced extractor looks at the file name
    // alone.
    QUrl file(const QString& name) const { return QUrl::fromLocalFile("/songs/" + name); }
    // The object is held through a pointer, so the returned reference stays valid when the vector
    // grows with later calls.
    WaveformData& make() {
        objects.push_back(std::make_unique<WaveformData>());
        watched.push_back(objects.back().get());
        return *objects.back();
    }
    bool settled(WaveformData& d) {
        return spin_until([&] { return !d.isLoading(); });
    }
    // Declared before the objects and therefore destroyed after them.
    HeldExtractor held;
    std::vector<std::unique_ptr<WaveformData>> objects;
    // QPointers, because the view tests add objects that belong to the views and are gone before
    // TearDown comes to wait for them. Those entries read as null and are skipped.
    std::vector<QPointer<WaveformData>> watched;
};

TEST_F(WaveformLoader, ACacheHitSetsSamplesAtOnceWithoutTouchingIsLoading) {
    WaveformData& first = make();
    first.load(file("a.wav"), 100);
    // Checked before the event loop has turned: load itself sets the flag, and the end of the read
    // clears it later through the loop.
    EXPECT_TRUE(first.isLoading());
    ASSERT_TRUE(settled(first));
    EXPECT_EQ(first.samples(), HeldExtractor::values("a.wav", 100));

    // Idle: the hit leaves isLoading false and never signals it.
    WaveformData& idle = make();
    QSignalSpy idleLoading(&idle, &WaveformData::isLoadingChanged);
    idle.load(file("a.wav"), 100);
    EXPECT_EQ(idle.samples(), HeldExtractor::values("a.wav", 100));
    EXPECT_FALSE(idle.isLoading());
    EXPECT_EQ(idleLoading.count(), 0);

    // Loading: the hit is shown and isLoading stays true until the running read ends.
    held.hold("b.wav");
    WaveformData& busy = make();
    busy.load(file("b.wav"), 100);
    ASSERT_TRUE(busy.isLoading());
    QSignalSpy busyLoading(&busy, &WaveformData::isLoadingChanged);
    // The read of b is still blocked here, so the hit has to be served beside it. When b ends, its
    // values must not replace those of a, which was asked for last.
    busy.load(file("a.wav"), 100);
    EXPECT_EQ(busy.samples(), HeldExtractor::values("a.wav", 100));
    EXPECT_TRUE(busy.isLoading());
    EXPECT_EQ(busyLoading.count(), 0);
    held.release("b.wav");
    ASSERT_TRUE(settled(busy));
    EXPECT_EQ(busy.samples(), HeldExtractor::values("a.wav", 100))
        << "the cached file stays; the running read of b is cached only";
    EXPECT_TRUE(WaveformData::isCachedForTesting(file("b.wav")));
}

TEST_F(WaveformLoader, TheFirstCountStoredServesEveryLaterRequest) {
    WaveformData& strip = make();
    strip.load(file("song.wav"), 100);
    ASSERT_TRUE(settled(strip));
    WaveformData& lane = make();
    // The counter covers the whole process and is not reset between tests, so comparisons are made
    // with its value before the call.
    const int before = WaveformData::extractionsStarted();
    lane.load(file("song.wav"), 400);
    // The cache is keyed by URL without the count, so the 100 values stored by the first object
    // come back although 400 were asked for.
    EXPECT_EQ(lane.samples().size(), 100);
    EXPECT_EQ(WaveformData::extractionsStarted(), before);
}

TEST_F(WaveformLoader, AnEmptyResultIsCachedAndASecondObjectGetsItAtOnce) {
    held.giveEmpty("broken.wav");
    WaveformData& a = make();
    a.load(file("broken.wav"), 100);
    ASSERT_TRUE(settled(a));
    EXPECT_TRUE(a.samples().isEmpty());
    EXPECT_TRUE(WaveformData::isCachedForTesting(file("broken.wav")));
    const int before = WaveformData::extractionsStarted();
    WaveformData& b = make();
    b.load(file("broken.wav"), 100);
    // An empty list in the cache counts as a hit and is told apart from no entry. Otherwise each
    // view of a broken file would read it again.
    EXPECT_FALSE(b.isLoading());
    EXPECT_TRUE(b.samples().isEmpty());
    EXPECT_EQ(WaveformData::extractionsStarted(), before);
}

TEST_F(WaveformLoader, TwoObjectsLoadingOneFileAtOnceReadItTwice) {
    // Holding the file keeps the first read from filling the cache before the second object asks.
    // The different counts, 100 and 200, then show whose read each object published.
    held.hold("both.wav");
    WaveformData& a = make();
    WaveformData& b = make();
    const int before = WaveformData::extractionsStarted();
    a.load(file("both.wav"), 100);
    b.load(file("both.wav"), 200);
    EXPECT_EQ(WaveformData::extractionsStarted(), before + 2);
    EXPECT_TRUE(a.isLoading() && b.isLoading());
    held.release("both.wav");
    ASSERT_TRUE(settled(a) && settled(b));
    EXPECT_EQ(a.samples().size(), 100);
    EXPECT_EQ(b.samples().size(), 200) << "each object publishes its own read";
    // Both reads put their thread's name and priority into sets, so equality with a set of one
    // says that the two threads agree.
    EXPECT_EQ(held.threadNames(), std::set<QString>{"velkor-waveform"});
    EXPECT_EQ(held.priorities(), std::set<QThread::Priority>{QThread::LowPriority});
}

TEST_F(WaveformLoader, TheLatestRequestWinsOverARunningRead) {
    struct Case {
        QStringList asked;  // in order; the first is held until all are asked
        QString shown;
        QStringList read;
    };
    const Case cases[] = {
        {{"a.wav", "b.wav"}, "b.wav", {"a.wav", "b.wav"}},
        {{"a.wav", "b.wav", "c.wav"}, "c.wav", {"a.wav", "c.wav"}},  // c replaces b
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.join(", ").toStdString());
        WaveformData::clearCacheForTesting();
        // Takes over from the fixture's extractor for this round, so started() lists this round's
        // reads alone. Its destructor removes the extractor, and the next round installs a new
        // one.
        HeldExtractor gate;
        gate.hold(c.asked.front());
        WaveformData& d = make();
        QList<QList<float>> shown;
        // Records each publication, not just the last state, so a brief showing of the held file's
        // values would be caught.
        QObject::connect(&d, &WaveformData::samplesChanged, [&] { shown << d.samples(); });
        for (const QString& name : c.asked)
            d.load(file(name), 100);
        EXPECT_TRUE(d.isLoading());
        gate.release(c.asked.front());
        ASSERT_TRUE(settled(d));
        EXPECT_EQ(d.samples(), HeldExtractor::values(c.shown, 100));
        EXPECT_EQ(shown, QList<QList<float>>{HeldExtractor::values(c.shown, 100)})
            << "the held file's values were never shown";
        EXPECT_TRUE(WaveformData::isCachedForTesting(file(c.asked.front()))) << "but cached";
        // In the second case b was waiting when c replaced it, so b is neither read nor cached,
        // while a, already running, is both.
        for (const QString& name : c.asked)
            EXPECT_EQ(WaveformData::isCachedForTesting(file(name)), c.read.contains(name))
                << name.toStdString();
        EXPECT_EQ(gate.started(), c.read);
    }
}

TEST_F(WaveformLoader, ARequestForTheRunningFileAgainIsThatRead) {
    held.hold("a.wav");
    WaveformData& d = make();
    d.load(file("a.wav"), 100);
    d.load(file("b.wav"), 100);
    d.load(file("a.wav"), 100);  // back to the running file: b is no longer wanted
    held.release("a.wav");
    ASSERT_TRUE(settled(d));
    EXPECT_EQ(d.samples(), HeldExtractor::values("a.wav", 100));
    // The third request matches the running read, so it starts nothing and drops the waiting b.
    // The list would hold a second entry otherwise.
    EXPECT_EQ(held.started(), QStringList{"a.wav"});
}

TEST_F(WaveformLoader, AWaitingRequestReadMeanwhileIsTakenFromTheCache) {
    held.hold("a.wav");
    held.hold("b.wav");
    WaveformData& d = make();
    WaveformData& other = make();
    d.load(file("a.wav"), 100);
    other.load(file("b.wav"), 100);
    d.load(file("b.wav"), 100);  // waits for a
    // This order is the point of the test: b has to be cached by the other object before a is
    // released. When a ends, the first object then finds b in the cache instead of starting its
    // own read.
    held.release("b.wav");
    ASSERT_TRUE(settled(other));
    held.release("a.wav");
    ASSERT_TRUE(settled(d));
    EXPECT_EQ(d.samples(), HeldExtractor::values("b.wav", 100));
    EXPECT_EQ(held.started().count("b.wav"), 1) << "b read once, by the other object";
}

TEST_F(WaveformLoader, AResultIsCachedWhenItsObjectHasGone) {
    held.hold("gone.wav");
    {
        // The object is destroyed while its read is still held. A destructor that waited for the
        // read would hang here, as the release comes after the block.
        WaveformData d;
        d.load(file("gone.wav"), 100);
    }
    held.release("gone.wav");
    ASSERT_TRUE(spin_until([&] { return WaveformData::isCachedForTesting(file("gone.wav")); }));
}

TEST_F(WaveformLoader, EvictionRemovesAFoldersEntriesByPlainPrefixAndChangesNoObject) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The fourth and later letters of the path matter less than its text: stems_10 shares the
    // letters of stems_1 but not the slash after it, the last path has the folder deeper down, and
    // keep.wav lies under stems_1 only as written, since the ".." is not resolved.
    const QString names[] = {
        root + "/stems_1/vocals.wav",  root + "/stems_1/sub/drums.wav",
        root + "/stems_10/x.wav",      root + "/stems_2/bass.wav",
        root + "/stems_1/../keep.wav", root + "/other/stems_1/deep.wav",
    };
    std::vector<WaveformData*> made;
    for (const QString& n : names) {
        WaveformData& d = make();
        d.load(QUrl::fromLocalFile(n), 10);
        made.push_back(&d);
    }
    for (WaveformData* d : made)
        ASSERT_TRUE(settled(*d));
    // The doubled and the trailing slash are deliberate input: the folder has to be brought to the
    // same form as the stored paths before the prefixes are compared.
    WaveformData::evictCache(QUrl::fromLocalFile(root + "//stems_1/"));
    const bool gone[] = {true, true, true, false, false, false};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(WaveformData::isCachedForTesting(QUrl::fromLocalFile(names[i])), !gone[i])
            << names[i].toStdString();
        EXPECT_EQ(made[i]->samples().size(), 10) << "the object keeps its values";
    }
    // Read again after eviction.
    const int before = WaveformData::extractionsStarted();
    WaveformData& again = make();
    again.load(QUrl::fromLocalFile(names[0]), 10);
    EXPECT_TRUE(again.isLoading());
    EXPECT_EQ(WaveformData::extractionsStarted(), before + 1);
}

TEST_F(WaveformLoader, BadFilesThroughTheRealExtractionEndEmptyAndCached) {
    // Removes the controlled extractor, so these loads read real paths through the media reader on
    // the loader's thread.
    WaveformData::setExtractorForTesting({});
    for (const QString& path : {files().text, files().missing}) {
        SCOPED_TRACE(path.toStdString());
        WaveformData& d = make();
        d.load(url(path), 100);
        ASSERT_TRUE(settled(d));
        EXPECT_TRUE(d.samples().isEmpty());
        EXPECT_TRUE(WaveformData::isCachedForTesting(url(path)));
    }
}

// ---------------------------------------------------------------- drawing

QImage blank(int w, int h) {
    // Filled because a new QImage has undefined contents. With a transparent start, an alpha of 0
    // later means that nothing was painted there.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

TEST(WaveformDraw, BarGeometryOfBothViews) {
    struct Case {
        const char* what;
        bool compact;
        int index, count;
        float value;
        QSizeF size;
        QRectF bar;
    };
    const QSizeF s(200, 40);
    // A slot is the width over the count, here 200 / 100 = 2. The full view's bar takes 0.7 of it
    // and leaves 2 free above and below, so a value of 0.5 is 0.5 * 36 = 18 high and starts at (40
    // - 18) / 2 = 11. The strip's bar takes 0.6 and the whole height. With 400 values the slot is
    // 0.5 and both widths would fall below 1, so they are raised to 1.
    const Case cases[] = {
        // 100 values on 200: slots of 2; the full bars 1.4 wide centred, the strip's 1.2 at the
        // start.
        {"full, loud", false, 7, 100, 1.0f, s, {14 + 1 - 0.7, 2, 1.4, 36}},
        {"full, half", false, 0, 100, 0.5f, s, {1 - 0.7, 11, 1.4, 18}},
        {"full, silence: 2 high", false, 99, 100, 0.0f, s, {198 + 1 - 0.7, 19, 1.4, 2}},
        {"strip, loud", true, 7, 100, 1.0f, s, {14, 0, 1.2, 40}},
        {"strip, half", true, 0, 100, 0.5f, s, {0, 10, 1.2, 20}},
        {"strip, silence: 1 high", true, 99, 100, 0.0f, s, {198, 19.5, 1.2, 1}},
        {"full, squeezed: 1 wide", false, 0, 400, 1.0f, s, {0.25 - 0.5, 2, 1, 36}},
        {"strip, squeezed: 1 wide", true, 0, 400, 1.0f, s, {0, 0, 1, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF r = c.compact ? compactWaveformBar(c.index, c.count, c.value, c.size)
                                   : audioWaveformBar(c.index, c.count, c.value, c.size);
        EXPECT_NEAR(r.left(), c.bar.left(), 1e-9);
        EXPECT_NEAR(r.top(), c.bar.top(), 1e-9);
        EXPECT_NEAR(r.width(), c.bar.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.bar.height(), 1e-9);
    }
}

TEST(WaveformDraw, ThePlayedBarsInTheStrongColourAtEveryProgress) {
    const QColor strong(255, 0, 0);
    struct Case {
        const char* what;
        std::optional<double> progress;
        int played;  // of 100 bars
    };
    // Bar i counts as played when i / 100 is not above the progress. At 0.5 these are bars 0 to
    // 50, which makes 51, and at 0 the first bar is already strong. Progress past 1 stops at the
    // number of bars.
    const Case cases[] = {
        {"absent", std::nullopt, 1}, {"0", 0.0, 1}, {"0.5", 0.5, 51}, {"1", 1.0, 100},
        {"past 1", 1.5, 100},
    };
    for (bool compact : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(compact ? "strip " : "full ") + c.what);
            QImage img = blank(400, 40);
            {
                // The inner block ends the painter before the pixels are read back.
                QPainter p(&img);
                if (compact) {
                    CompactWaveformFrame f{QList<float>(100, 1.0f), 0, strong, QSizeF(400, 40)};
                    if (c.progress) f.progress = *c.progress;
                    drawCompactWaveform(p, f);
                } else {
                    AudioWaveformFrame f;  // progress absent: 0
                    f.samples = QList<float>(100, 1.0f);
                    f.bar = strong;
                    f.size = QSizeF(400, 40);
                    if (c.progress) f.progress = *c.progress;
                    drawAudioWaveform(p, f);
                }
            }
            for (int i = 0; i < 100; ++i) {
                // The middle of bar i: the strip's starts its slot of 4, the full one's is centred.
                const QColor px = img.pixelColor(compact ? 4 * i + 1 : 4 * i + 2, 20);
                if (i < c.played)
                    ASSERT_EQ(px, strong) << "bar " << i << " played";
                else
                    ASSERT_NEAR(px.alphaF(), 0.3, 0.02) << "bar " << i << " dimmed";
            }
            // Between the strip's bars (1.6 of each slot of 4): nothing.
            if (compact) EXPECT_EQ(img.pixelColor(4 * 10 + 3, 20).alpha(), 0);
        }
    }
}

TEST(WaveformDraw, NoValuesDrawNothingButTheBackground) {
    QImage strip = blank(200, 24), full = blank(200, 24);
    {
        QPainter p(&strip);
        // The strip gets a progress of 1 with no values, so the played part must not be painted
        // without bars either. It has no background colour, unlike the full view below.
        drawCompactWaveform(p, {{}, 1.0, Qt::red, QSizeF(200, 24)});
    }
    {
        QPainter p(&full);
        drawAudioWaveform(p, {{}, 0, Qt::red, QColor(0, 255, 0), QSizeF(200, 24)});
    }
    EXPECT_EQ(strip, blank(200, 24));
    EXPECT_EQ(full.pixelColor(100, 12), QColor(0, 255, 0));
}

TEST(WaveformDraw, TheCachedLayersDrawTheSamePixelsAndAreDrawnOncePerLook) {
    QList<float> values;
    for (int i = 0; i < 200; ++i)
        values << float(0.2 + 0.8 * std::fabs(std::sin(i * 0.37)));
    const QList<float> strip = values.mid(0, 100);
    // One object per view, kept across all progress values, so that the counts at the end show how
    // often the bars were really redrawn.
    WaveformLayers compactLayers, audioLayers;
    // Includes values that fall between bars: 0.731 of 100 bars plays bars 0 to 73, which makes
    // 74. The images are compared exactly, so a wrongly placed border between played and dimmed
    // bars would show, down to the smoothed edge pixels.
    for (double progress : {0.0, 0.25, 0.5, 0.731, 0.999, 1.0}) {
        SCOPED_TRACE(progress);
        QImage direct = blank(200, 24), cached = blank(200, 24);
        {
            QPainter p(&direct);
            drawCompactWaveform(p, {strip, progress, Qt::red, QSizeF(200, 24)});
        }
        {
            QPainter p(&cached);
            compactLayers.drawCompact(p, {strip, progress, Qt::red, QSizeF(200, 24)});
        }
        EXPECT_EQ(direct, cached) << "the strip";
        QImage fullDirect = blank(400, 40), fullCached = blank(400, 40);
        const AudioWaveformFrame f{values, progress, QColor(0, 0, 255), QColor(0, 40, 0),
                                   QSizeF(400, 40)};
        {
            QPainter p(&fullDirect);
            drawAudioWaveform(p, f);
        }
        {
            QPainter p(&fullCached);
            audioLayers.drawAudio(p, f);
        }
        EXPECT_EQ(fullDirect, fullCached) << "the full view";
    }
    EXPECT_EQ(compactLayers.layerDraws(), 1) << "progress alone never redraws the bars";
    EXPECT_EQ(audioLayers.layerDraws(), 1);
    QImage img = blank(200, 24);
    QPainter p(&img);
    // The colour differs from the earlier draws, then the size differs from this one, and each
    // change costs one redraw on top of the first.
    compactLayers.drawCompact(p, {strip, 0.5, Qt::green, QSizeF(200, 24)});
    compactLayers.drawCompact(p, {strip, 0.5, Qt::green, QSizeF(100, 24)});
    EXPECT_EQ(compactLayers.layerDraws(), 3) << "a new colour, then a new size";
    EXPECT_EQ(playedWaveformBars(100, 0.5), 51);
    // Below 0 not even bar 0 is played, while at 1.0 the count stops at the 4 bars there are.
    EXPECT_EQ(playedWaveformBars(100, -0.1), 0);
    EXPECT_EQ(playedWaveformBars(4, 1.0), 4);
}

// ---------------------------------------------------------------- the views in QML

class WaveformViews : public WaveformLoader {
  protected:
    void SetUp() override {
        WaveformLoader::SetUp();
        // Installed before a view exists, so warnings from loading the QML are caught too.
        previous = qInstallMessageHandler(waveform_warning_trap);
    }
    void TearDown() override {
        // The window goes first and takes the views and their loads' owners with it, so the base
        // class then waits for the reads alone. The old handler is put back last, which keeps the
        // trap active during the whole teardown.
        view.reset();
        WaveformLoader::TearDown();
        qInstallMessageHandler(previous);
    }
    // Both views of one file in a shown window.
    void show(const QUrl& song) {
        view = std::make_unique<QQuickView>();
        QQmlComponent c(view->engine());
        // The text is compiled from memory, and the URL after it serves as its base address; no
        // such file has to exist. Both views bind to the root's song, so one property change
        // reaches the two of them.
        c.setData(
            "import QtQuick\nimport Velkor.Library.Dialogs\nColumn {\n width: 300\n"
            " required property url song\n"
            " CompactWaveformView { objectName: \"strip\"; width: 300; height: 24;"
            " url: parent.song; playbackProgress: 0.3; accentColor: \"red\" }\n"
            " AudioWaveformView { objectName: \"full\"; width: 300; height: 28;"
            " url: parent.song; barColor: \"blue\"; backgroundColor: \"transparent\" }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/waveform_views_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The song is a required property and has to be given at creation, or creating the root
        // would fail.
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"song", song}}, view->rootContext()));
        ASSERT_TRUE(root);
        // Hands the root to the window, which owns it from here on. The pointers kept in the
        // fixture are therefore valid until view is reset.
        view->setContent(QUrl(), nullptr, root);
        strip = root->findChild<CompactWaveformView*>("strip");
        full = root->findChild<AudioWaveformView*>("full");
        ASSERT_TRUE(strip && full);
        // The accessor returns a const reference while the watch list holds plain pointers, hence
        // the cast. The fixture uses them to ask whether a load is still running.
        watched.push_back(const_cast<WaveformData*>(&strip->waveform()));
        watched.push_back(const_cast<WaveformData*>(&full->waveform()));
        view->resize(300, 60);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 30000));
    }
    // Finds the placeholder by the class behind QML's Rectangle, looking at direct children only.
    // The result is null when there is none, so callers check it before use.
    QQuickItem* placeholder() const {
        for (QQuickItem* c : full->childItems())
            if (c->inherits("QQuickRectangle")) return c;
        return nullptr;
    }
    QtMessageHandler previous = nullptr;
    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;
    CompactWaveformView* strip = nullptr;
    AudioWaveformView* full = nullptr;
};

TEST_F(WaveformViews, AUrlChangeLoadsAgainAndTheEarlierBarsStayUntilTheNewOnes) {
    show(file("first.wav"));
    ASSERT_TRUE(spin_until([&] { return !strip->waveform().samples().isEmpty(); }));
    ASSERT_TRUE(spin_until([&] { return !full->waveform().samples().isEmpty(); }));
    EXPECT_EQ(strip->waveform().samples(), HeldExtractor::values("first.wav", 100));
    EXPECT_EQ(full->waveform().samples().size(), 200) << "each view its own count";
    // The row of bars on screen: the strip's first bar is played (0.3 ≥ 0).
    ASSERT_TRUE(
        spin_until([&] { return view->grabWindow().pixelColor(0, 12) == QColor(Qt::red); }));

    // Held before the change, so the state between the old bars and the new ones lasts long enough
    // to be examined.
    held.hold("second.wav");
    // The bindings pass the new URL on at once, so both views are already loading when the call
    // returns, without a turn of the event loop.
    root->setProperty("song", file("second.wav"));
    EXPECT_TRUE(strip->waveform().isLoading() && full->waveform().isLoading());
    EXPECT_EQ(strip->waveform().samples(), HeldExtractor::values("first.wav", 100))
        << "the earlier bars stay";
    EXPECT_EQ(placeholder() && placeholder()->isVisible(), false) << "no placeholder over bars";
    held.release("second.wav");
    ASSERT_TRUE(spin_until([&] {
        return strip->waveform().samples() == HeldExtractor::values("second.wav", 100) &&
               full->waveform().samples() == HeldExtractor::values("second.wav", 200);
    }));
}

TEST_F(WaveformViews, ThePlaceholderShowsOnlyWhileLoadingWithNoBars) {
    held.hold("slow.wav");
    // The read is held and will end empty, which gives both states in turn: loading without bars,
    // then finished without bars.
    held.giveEmpty("slow.wav");
    show(file("slow.wav"));
    QQuickItem* box = placeholder();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(full->showsPlaceholder());
    EXPECT_EQ(box->property("radius").toDouble(), 4.0);
    EXPECT_EQ(box->size(), full->size());
    EXPECT_NEAR(box->property("color").value<QColor>().alphaF(), 0.1, 0.01);
    held.release("slow.wav");
    ASSERT_TRUE(spin_until([&] { return !full->waveform().isLoading(); }));
    EXPECT_FALSE(box->isVisible()) << "an empty result: nothing at all";
    EXPECT_FALSE(full->showsPlaceholder());
    // Nothing drawn for the empty result, in either view.
    const QImage shot = view->grabWindow();
    // Rows 12 and 38 are the middle lines of the strip, 24 high, and of the full view, 28 high and
    // placed below it.
    for (int x = 0; x < 300; x += 7)
        for (int y : {12, 24 + 14})
            ASSERT_NE(shot.pixelColor(x, y), QColor(Qt::red));
}

TEST_F(WaveformViews, BothViewsAreHiddenFromAccessibility) {
    show(file("quiet.wav"));
    for (QQuickItem* item : {static_cast<QQuickItem*>(strip), static_cast<QQuickItem*>(full)}) {
        // An attached property is looked up by its type name, which needs the item's QML context
        // and its imports to resolve.
        EXPECT_TRUE(QQmlProperty(item, "Accessible.ignored", qmlContext(item)).read().toBool())
            << item->metaObject()->className();
    }
    EXPECT_EQ(QQmlProperty(full, "Accessible.name", qmlContext(full)).read().toString(),
              "Audio waveform");
}

}  // namespace waveform_test
