// The waveform bars of a file (peaks read through the media reader, the
// process's cache keyed by URL alone), their drawing into an image, and the
// two views offscreen in QML with every Qt warning a failure.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QPainter>

#include "velkor/library/dialogs/waveform_draw.hpp"
#include "velkor/library/dialogs/waveform_views.hpp"
#include "velkor/library/waveform_data.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)

using namespace velkor::library;

namespace waveform_test {

// A 16-bit PCM WAV of interleaved samples, written here so every peak is known.
bool write_wav(const QString& path, int channels, const std::vector<int16_t>& samples,
               int rate = 8000) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
    return true;
}

void waveform_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Turns the event loop until `done`, bounded generously (a busy machine is no failure).
bool spin_until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class Waveform : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        WaveformData::clearCacheForTesting();
    }
    void TearDown() override { WaveformData::clearCacheForTesting(); }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(tmp.path() + "/" + name); }
    // Three bins of 100 frames, stereo: peaks 0.5 (left), 0.25 (right), silence.
    QUrl threeBins() {
        std::vector<int16_t> s;
        for (int i = 0; i < 100; ++i)
            s.insert(s.end(), {int16_t(i == 40 ? 16384 : 100), 0});
        for (int i = 0; i < 100; ++i)
            s.insert(s.end(), {-50, int16_t(i == 70 ? -8192 : 0)});
        for (int i = 0; i < 100; ++i)
            s.insert(s.end(), {0, 0});
        EXPECT_TRUE(write_wav(tmp.path() + "/bins.wav", 2, s));
        return file("bins.wav");
    }
    QUrl frames(const QString& name, int n, int16_t value = 3000) {
        std::vector<int16_t> s(size_t(n), value);
        EXPECT_TRUE(write_wav(tmp.path() + "/" + name, 1, s));
        return file(name);
    }
    QTemporaryDir tmp;
};

TEST_F(Waveform, PeaksAreNormalisedToTheLoudestSliceOverAllChannelsThenSquareRooted) {
    const std::vector<float> v = WaveformData::extractSamples(threeBins(), 3);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_NEAR(v[1], std::sqrt(0.5f), 1e-3);
    EXPECT_FLOAT_EQ(v[2], 0.0f);
}

TEST_F(Waveform, ShortSilentMissingAndZeroCountFiles) {
    struct Case {
        const char* what;
        QUrl url;
        int count;
        size_t size;
        float first;
    };
    const Case cases[] = {
        {"150 frames for 200 values: one a frame", frames("short.wav", 150), 200, 150, 1.0f},
        {"a silent file: zeros", frames("silent.wav", 800, 0), 100, 100, 0.0f},
        {"a file that is not there", file("gone.wav"), 100, 0, 0},
        {"not a file URL", QUrl("https://example.invalid/a.wav"), 100, 0, 0},
        {"a count of 0", frames("zero.wav", 800), 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<float> v = WaveformData::extractSamples(c.url, c.count);
        EXPECT_EQ(v.size(), c.size) << c.what;
        if (!v.empty()) EXPECT_FLOAT_EQ(v.front(), c.first) << c.what;
    }
    QFile junk(tmp.path() + "/junk.wav");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("RIFF not really a sound file at all");
    junk.close();
    EXPECT_TRUE(WaveformData::extractSamples(file("junk.wav"), 100).empty());
}

TEST_F(Waveform, TheFirstLoadOfAFileDecidesTheCountEveryLaterLoadGets) {
    const QUrl url = frames("song.wav", 4000);
    WaveformData strip;
    const int before = WaveformData::extractionsStarted();
    strip.load(url, 100);
    EXPECT_TRUE(strip.isLoading());
    ASSERT_TRUE(spin_until([&] { return !strip.isLoading(); }));
    EXPECT_EQ(strip.samples().size(), 100);
    WaveformData full;
    full.load(url, 200);
    EXPECT_FALSE(full.isLoading()) << "answered from the cache at once";
    EXPECT_EQ(full.samples().size(), 100);
    EXPECT_EQ(WaveformData::extractionsStarted(), before + 1);
}

TEST_F(Waveform, TwoViewsAskingAtOnceShareOneReadWithTheFirstCount) {
    const QUrl url = frames("both.wav", 4000);
    WaveformData a, b;
    const int before = WaveformData::extractionsStarted();
    a.load(url, 100);
    b.load(url, 200);
    EXPECT_TRUE(b.isLoading());
    ASSERT_TRUE(spin_until([&] { return !a.isLoading() && !b.isLoading(); }));
    EXPECT_EQ(a.samples().size(), 100);
    EXPECT_EQ(b.samples().size(), 100);
    EXPECT_EQ(WaveformData::extractionsStarted(), before + 1);
}

TEST_F(Waveform, ANewFileWhileTheLastIsStillReadShowsTheNewFile) {
    const QUrl first = frames("first.wav", 3000);
    const QUrl second = frames("second.wav", 50);
    WaveformData d;
    d.load(first, 100);
    d.load(second, 100);
    ASSERT_TRUE(spin_until([&] { return !d.isLoading(); }));
    EXPECT_EQ(d.samples().size(), 50) << "the second file's bars, not the first's";
    // The first file's read still went into the cache.
    WaveformData later;
    ASSERT_TRUE(spin_until([&] {
        later.load(first, 200);
        return !later.isLoading();
    }));
    EXPECT_EQ(later.samples().size(), 100);
}

TEST_F(Waveform, AnUnreadableFileIsCachedEmptyAndEndsLoading) {
    WaveformData d;
    d.load(file("nothing.wav"), 100);
    ASSERT_TRUE(spin_until([&] { return !d.isLoading(); }));
    EXPECT_TRUE(d.samples().isEmpty());
    const int before = WaveformData::extractionsStarted();
    d.load(file("nothing.wav"), 100);
    EXPECT_FALSE(d.isLoading());
    EXPECT_EQ(WaveformData::extractionsStarted(), before);
}

// ---------------------------------------------------------------- drawing

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

TEST(WaveformDraw, TheStripsBarsSitAtTheStartOfTheirSlotsAndTheFirstHalfIsPlayed) {
    QImage img = blank(200, 24);
    const QColor accent(255, 0, 0);
    {
        QPainter p(&img);
        drawCompactWaveform(p, {QList<float>(100, 1.0f), 0.5, accent, QSizeF(200, 24)});
    }
    // 100 values on 200 points: slots 2.0 wide, bars 1.2 wide from each slot's start.
    const QRectF bar = compactWaveformBar(7, 100, 1.0f, QSizeF(200, 24));
    EXPECT_DOUBLE_EQ(bar.left(), 14.0);
    EXPECT_DOUBLE_EQ(bar.width(), 1.2);
    EXPECT_DOUBLE_EQ(bar.height(), 24.0);
    const QColor gray = waveformUnplayedGray();
    for (int i = 0; i < 100; ++i) {
        const QColor c = img.pixelColor(2 * i, 12);
        const QColor gap = img.pixelColor(2 * i + 1, 12);
        if (i <= 50) {
            EXPECT_EQ(c, accent) << "bar " << i << " is played (0.5 >= i / 100)";
        } else {
            EXPECT_NEAR(c.alphaF(), gray.alphaF(), 0.02) << "bar " << i;
            EXPECT_NEAR(c.red(), gray.red(), 3) << "bar " << i << " is gray";
            EXPECT_NEAR(c.blue(), gray.blue(), 3) << "bar " << i << " is gray";
        }
        EXPECT_LT(gap.alphaF(), 0.25) << "the gap after bar " << i;
    }
}

TEST(WaveformDraw, TheStripsBarHeightsFollowTheValuesCentredWithAOnePointFloor) {
    struct Case {
        float value;
        double top, height;
    };
    for (const Case& c : {Case{1.0f, 0, 24}, Case{0.5f, 6, 12}, Case{0.0f, 11.5, 1}}) {
        const QRectF r = compactWaveformBar(0, 100, c.value, QSizeF(200, 24));
        EXPECT_DOUBLE_EQ(r.top(), c.top) << c.value;
        EXPECT_DOUBLE_EQ(r.height(), c.height) << c.value;
    }
    // Squeezed: never thinner than a point.
    EXPECT_DOUBLE_EQ(compactWaveformBar(0, 100, 1, QSizeF(50, 24)).width(), 1.0);
    // No values: nothing drawn.
    QImage img = blank(200, 24);
    {
        QPainter p(&img);
        drawCompactWaveform(p, {{}, 1.0, Qt::red, QSizeF(200, 24)});
    }
    EXPECT_EQ(img, blank(200, 24));
}

TEST(WaveformDraw, TheFullWaveformCentresItsBarsAndShowsAPlaceholderOnlyWhileLoading) {
    const QSizeF size(400, 40);
    // 200 values on 400: slots of 2, bars 1.4 wide centred in them.
    const QRectF r = audioWaveformBar(3, 200, 1.0f, size);
    EXPECT_NEAR(r.left(), 6 + 1 - 0.7, 1e-9);
    EXPECT_NEAR(r.width(), 1.4, 1e-9);
    EXPECT_NEAR(r.height(), 36, 1e-9);
    EXPECT_NEAR(r.top(), 2, 1e-9);
    EXPECT_NEAR(audioWaveformBar(3, 200, 0.0f, size).height(), 2, 1e-9) << "a floor of 2";

    QImage loading = blank(400, 40), idle = blank(400, 40), bars = blank(40, 40);
    {
        QPainter p(&loading);
        drawAudioWaveform(p, {{}, true, 0, Qt::red, Qt::transparent, size});
    }
    {
        QPainter p(&idle);
        drawAudioWaveform(p, {{}, false, 0, Qt::red, Qt::transparent, size});
    }
    EXPECT_NEAR(loading.pixelColor(200, 20).alphaF(), 0.1, 0.01);
    EXPECT_EQ(idle, blank(400, 40));
    {
        QPainter p(&bars);
        // Four bars of 10 on 40, progress 0.5: bars 0..2 played (i / 4 <= 0.5).
        drawAudioWaveform(p, {QList<float>(4, 1.0f), false, 0.5, QColor(0, 0, 255),
                              QColor(0, 255, 0), QSizeF(40, 40)});
    }
    for (int i = 0; i < 4; ++i) {
        const QColor c = bars.pixelColor(10 * i + 5, 20);
        if (i <= 2) {
            EXPECT_EQ(c, QColor(0, 0, 255)) << i;
        } else {
            // The bar at 30 % over the background.
            EXPECT_GT(c.green(), 150) << i;
            EXPECT_GT(c.blue(), 50) << i;
        }
    }
    EXPECT_EQ(bars.pixelColor(0, 20), QColor(0, 255, 0)) << "the background between bars";
}

TEST(WaveformDraw, TheCachedLayersDrawTheSamePixelsAndAreDrawnOncePerLook) {
    QList<float> values;
    for (int i = 0; i < 200; ++i)
        values << float(0.2 + 0.8 * std::fabs(std::sin(i * 0.37)));
    const QList<float> strip = values.mid(0, 100);
    WaveformLayers compactLayers, audioLayers;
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
        const AudioWaveformFrame f{values,           false,          progress, QColor(0, 0, 255),
                                   QColor(0, 40, 0), QSizeF(400, 40)};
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
    compactLayers.drawCompact(p, {strip, 0.5, Qt::green, QSizeF(200, 24)});
    compactLayers.drawCompact(p, {strip, 0.5, Qt::green, QSizeF(100, 24)});
    EXPECT_EQ(compactLayers.layerDraws(), 3) << "a new colour, then a new size";
    EXPECT_EQ(playedWaveformBars(100, 0.5), 51);
    EXPECT_EQ(playedWaveformBars(100, -0.1), 0);
    EXPECT_EQ(playedWaveformBars(4, 1.0), 4);
}

// ---------------------------------------------------------------- the views in QML

TEST_F(Waveform, TheViewsLoadTheirFilesWhenShownAndShareTheCache) {
    const QtMessageHandler previous = qInstallMessageHandler(waveform_warning_trap);
    const QUrl url = frames("view.wav", 8000);
    QQuickView view;
    QQmlComponent c(view.engine());
    c.setData(("import QtQuick\nimport Velkor.Library.Dialogs\nColumn {\n width: 300\n"
               " property url song: \"" +
               url.toString() +
               "\"\n"
               " CompactWaveformView { objectName: \"strip\"; width: 300; height: 24;"
               " url: parent.song; playbackProgress: 0.3; accentColor: \"red\" }\n"
               " AudioWaveformView { objectName: \"full\"; width: 300; height: 28;"
               " url: parent.song; barColor: \"blue\"; backgroundColor: \"transparent\" }\n}\n")
                  .toUtf8(),
              QUrl::fromLocalFile(QDir::tempPath() + "/waveform_views_test.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(c.create()));
    ASSERT_TRUE(root);
    auto* strip = root->findChild<CompactWaveformView*>("strip");
    auto* full = root->findChild<AudioWaveformView*>("full");
    ASSERT_TRUE(strip && full);
    EXPECT_TRUE(strip->waveform().samples().isEmpty()) << "nothing before it is on screen";
    view.setContent(QUrl(), nullptr, root.get());
    view.resize(300, 60);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    ASSERT_TRUE(spin_until([&] {
        return !strip->waveform().samples().isEmpty() && !full->waveform().samples().isEmpty();
    }));
    EXPECT_EQ(strip->waveform().samples().size(), 100);
    EXPECT_EQ(full->waveform().samples().size(), 100) << "the strip asked first";
    EXPECT_EQ(full->accessibleLabel(), "Audio waveform");
    // A new file: the old bars stay until the new ones are read.
    const QUrl other = frames("other.wav", 60);
    root->setProperty("song", other);
    EXPECT_EQ(strip->waveform().samples().size(), 100);
    ASSERT_TRUE(spin_until([&] { return strip->waveform().samples().size() == 60; }));
    ASSERT_TRUE(spin_until([&] { return full->waveform().samples().size() == 60; }));
    const QImage shot = view.grabWindow();
    EXPECT_EQ(shot.pixelColor(1, 12), QColor(255, 0, 0)) << "the first bar is played";
    view.hide();
    root.reset();
    qInstallMessageHandler(previous);
}

}  // namespace waveform_test
