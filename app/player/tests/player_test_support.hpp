#pragma once
// The player on the silent output, in virtual time, with its own toasts and
// data folder: sound files made with sox, frames pulled by hand, the 0.1 s
// ticks run by advancing the clock and turning the event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/ids.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::player::player_testing {

// A tone (two sweeps on two channels) of `seconds`, 16-bit, by sox; false when sox failed.
inline bool sox_tone(const QString& path, int rate, int channels, double seconds) {
    const std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " +
                            std::to_string(channels) + " -b 16 '" + path.toStdString() +
                            "' synth " + std::to_string(seconds) +
                            " sine 300-3000 sine 500-5000 vol 0.5 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

struct ToastLog {
    std::vector<foundation::ToastMessage> shown;
    void watch(foundation::ToastManager& t) {
        QObject::connect(&t, &foundation::ToastManager::currentToastChanged, [this, &t] {
            if (t.currentToast() && (shown.empty() || !(shown.back() == *t.currentToast())))
                shown.push_back(*t.currentToast());
        });
    }
};

struct PlayerRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    ToastLog toastLog;
    AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>(), &clock, &toasts};

    PlayerRig() { toastLog.watch(toasts); }

    foundation::SilentAudioOutput& out() {
        return static_cast<foundation::SilentAudioOutput&>(player.output());
    }
    QString audio(const QString& name) const { return files.audioDirectory() + "/" + name; }
    // A sound file in the data folder's audio folder, by sox.
    QUrl make(const QString& name, double seconds, int rate = 8000, int channels = 1) {
        EXPECT_TRUE(sox_tone(audio(name), rate, channels, seconds)) << name.toStdString();
        return QUrl::fromLocalFile(audio(name));
    }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(audio(name)); }

    // Renders exactly `frames` frames in blocks of at most `block`, waiting
    // (bounded) while the decoding thread fills the ring; the samples stay in
    // `rendered`. Fewer only when the song ends first.
    int64_t pull(int64_t frames, int64_t block = 1024) {
        rendered.clear();
        int64_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (done < frames && out().playing()) {
            const int64_t got = out().render(std::min(block, frames - done));
            rendered.insert(rendered.end(), out().rendered().begin(), out().rendered().end());
            done += got;
            if (got == 0) {
                if (std::chrono::steady_clock::now() > deadline) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return done;
    }
    int64_t pullSeconds(double seconds, int rate) {
        return pull(static_cast<int64_t>(seconds * rate + 0.5));
    }
    // Renders until the output lets go of the song (its end), bounded.
    void pullToEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (out().playing() && std::chrono::steady_clock::now() < deadline)
            if (out().render(4096) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One 0.1 s tick, its posted work and what that posts in turn.
    void tick() {
        clock.advance(AudioPlayer::progressInterval);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<float> rendered;
};

}  // namespace velkor::player::player_testing
