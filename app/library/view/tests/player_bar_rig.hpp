#pragma once
// The player bar's stores for tests: the real player on the silent output in
// virtual time and the real listening queue, over sox files in a data folder
// of their own: a 3:42 sweep, a 1 s tone, and queues of library tracks.

#include <QImage>
#include <QRandomGenerator>

#include <string>
#include <vector>

#include "player_test_support.hpp"
#include "velkor/player/playback_queue.hpp"
#include "velkor/library/view/player_bar_presenter.hpp"
#include "velkor/library/waveform_data.hpp"

namespace velkor::library::view::player_bar_testing {

struct BarRig : player::player_testing::PlayerRig {
    QRandomGenerator random{20261218};
    player::PlaybackQueue queue{&files, &random};
    static constexpr double sweepSeconds = 222;  // 3:42

    BarRig() { queue.configure(&player); }

    // The 3:42 sweep, made once per rig.
    QUrl sweep() {
        if (!QFile::exists(audio("sweep.wav"))) make("sweep.wav", sweepSeconds);
        return url("sweep.wav");
    }
    QUrl second() {
        if (!QFile::exists(audio("second.wav"))) make("second.wav", 1.0);
        return url("second.wav");
    }
    // `count` library tracks, the first over the sweep and the rest over the 1 s file.
    std::vector<Track> tracks(int count) {
        sweep();
        second();
        std::vector<Track> out;
        for (int i = 0; i < count; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = "Song " + std::to_string(i + 1);
            t.audioFileName = i == 0 ? "sweep.wav" : "second.wav";
            t.duration = i == 0 ? sweepSeconds : 61;
            if (i % 2 == 0) t.artist = "Artist " + std::to_string(i + 1);
            t.album = "Album";
            out.push_back(t);
        }
        return out;
    }
    // A PNG of `side` pixels in the data folder.
    QUrl artwork(const QString& name, int side = 64) {
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 40));
        const QString path = tmp.path() + "/" + name;
        EXPECT_TRUE(img.save(path));
        return QUrl::fromLocalFile(path);
    }
};

}  // namespace velkor::library::view::player_bar_testing
