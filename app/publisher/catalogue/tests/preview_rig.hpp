#pragma once
// A track's stream preview over a loopback site: the catalogue rig's store,
// bridge and log, the real shared player on the silent output, preview files
// in a folder of the test's own, an m4a tone made by sox and ffmpeg once.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

#include "catalogue_rig.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/publisher/catalogue/catalogue_artwork_view.hpp"
#include "velkor/publisher/catalogue/catalogue_preview.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::publisher::catalogue::testing {

// Two seconds of a tone as AAC in MP4, made once per program.
inline const QByteArray& previewTone() {
    static const QByteArray bytes = [] {
        static QTemporaryDir dir;
        const std::string wav = (dir.path() + "/tone.wav").toStdString();
        const std::string m4a = (dir.path() + "/tone.m4a").toStdString();
        const std::string cmd = "sox -n -r 44100 -c 2 '" + wav + "' synth 2 sine 440 && " +
                                "ffmpeg -loglevel error -y -i '" + wav + "' -c:a aac '" + m4a + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        QFile f(QString::fromStdString(m4a));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return bytes;
}

inline velkor::testing::Reply previewAudio() {
    return velkor::testing::status_reply(200, "OK", previewTone().toStdString(), "audio/mp4");
}

struct PreviewRig : CatalogueRig {
    velkor::testing::EndpointDouble site;
    QNetworkAccessManager network;
    QTemporaryDir folder;
    player::AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>(), &clock, nullptr};

    explicit PreviewRig(const std::string& scenario = kNoProfiles) : CatalogueRig(scenario) {
        CatalogueArtworkView::setNetworkForTesting(&network);
        setCataloguePreviewFolderForTesting(folder.path());
        presenter->setPlayer(&player);
    }
    ~PreviewRig() {
        player.stop();
        setCataloguePreviewFolderForTesting(std::nullopt);
        CatalogueArtworkView::setNetworkForTesting(nullptr);
    }
    std::string url(const std::string& path) const { return site.base_url() + path; }
    QString previewFile(const QString& id) const { return folder.path() + "/catalogue-" + id + ".m4a"; }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
    static bool settle(const foundation::MainTask& t) {
        return foundation_testing::spin_until([&] { return t.done(); });
    }
};

// A published track with an audio address.
inline CatalogueTrack previewTrack(const std::string& id, const std::string& audioUrl) {
    CatalogueTrack t;
    t.trackId = id;
    t.title = "Song " + id;
    t.artist = "Ada";
    t.album = "First Light";
    t.duration = 2.5;
    t.audioUrl = audioUrl;
    return t;
}

}  // namespace velkor::publisher::catalogue::testing
