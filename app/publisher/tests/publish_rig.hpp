#pragma once
// What the publish tests share: the real bridge over the scripted back-end
// double (virtual time for its time-outs), a library in a temporary data
// folder holding one track with a one-second tone and its timed lyrics, and a
// store pointed at a closed loopback site, with the statuses, step texts and
// toasts recorded as they happen.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge_store_rig.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher::testing {

namespace foundation = velkor::foundation;
namespace library = velkor::library;
namespace backend = velkor::backend;
namespace bt = velkor::backend::testing;

inline const char* const kConverted =
    R"(on convert_audio_for_publish result {"flac_path":"/conv/a.flac","m4a_path":"/conv/a.m4a","m4a_low_path":"/conv/a-low.m4a","source_size_mb":12.5,"flac_size_mb":8,"m4a_size_mb":3.25,"m4a_low_size_mb":1.5})"
    "\n";
inline const char* const kPrinted =
    R"(on compute_fingerprint result {"fingerprint":"AQADtMmybfGO8NCNEESLnzHyXNOHeHnG","available":true})"
    "\n";
inline const char* const kNoMatches = "on fingerprint_lookup result {\"matches\":[]}\n";
inline const char* const kPublished =
    R"(on publish_track result {"track_id":"t-9","track_slug":"night-drive","url":"https://site/t/night-drive"})"
    "\n";

inline std::string happy(const std::string& rest = kPublished) {
    return std::string(kConverted) + kPrinted + kNoMatches + rest;
}

// Names of the statuses a candidate passed through.
inline std::string statusName(const PublishStatus& s) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PublishStatus::Converting>) return "converting";
            if constexpr (std::is_same_v<T, PublishStatus::Fingerprinting>) return "fingerprinting";
            if constexpr (std::is_same_v<T, PublishStatus::CheckingDuplicates>)
                return "checkingDuplicates";
            if constexpr (std::is_same_v<T, PublishStatus::Uploading>) return "uploading";
            if constexpr (std::is_same_v<T, PublishStatus::Published>) return "published";
            if constexpr (std::is_same_v<T, PublishStatus::DuplicateWarning>)
                return "duplicateWarning";
            if constexpr (std::is_same_v<T, PublishStatus::Failed>) return "failed: " + v.message;
            return "other";
        },
        s.value);
}

// Waits for an operation of the store to end.
inline void await(QFuture<void> f) {
    ASSERT_TRUE(bt::wait_until([&] { return f.isFinished(); }));
}

struct PipelineRig : BridgeStoreRig {
    library::FileStore files{defaults, home.path() + "/Data", [](const std::string&) {}};
    library::LibraryStore lib{files, clock, [](const std::string&) {}};
    library::Track track;
    std::vector<std::string> statuses;
    std::vector<std::string> steps;
    std::vector<std::string> toasts;  // every toast the publisher showed, in order
    QMetaObject::Connection toastWatch;

    explicit PipelineRig(const std::string& scenario)
        : BridgeStoreRig(scenario, {.running = true, .config = std::nullopt, .ownCache = true}) {
        // A one-second tone and its timed lyrics in the library.
        QDir().mkpath(files.audioDirectory());
        QDir().mkpath(files.artworkDirectory());
        const std::string wav = (files.audioDirectory() + "/night.wav").toStdString();
        EXPECT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 '" + wav +
                               "' synth 1 sine 440 vol 0.5 2>/dev/null")
                                  .c_str()),
                  0);
        QFile lrc(files.audioDirectory() + "/night.lrc");
        EXPECT_TRUE(lrc.open(QIODevice::WriteOnly));
        lrc.write("[00:01.00]la la\n");
        lrc.close();
        track.id = QUuid("{0f8fad5b-d9cb-469f-a165-70867728950e}");
        track.title = "Night Drive";
        track.audioFileName = "night.wav";
        track.lrcFileName = "night.lrc";
        track.artist = "Ada";
        QFile json(files.libraryURL());
        EXPECT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QByteArray::fromStdString(library::encodeLibrary({track})));
        json.close();
        lib.load();
        QObject::connect(store.get(), &PublisherStore::candidatesChanged, [this] {
            if (!store->candidates().empty())
                statuses.push_back(statusName(store->candidates().front().status));
        });
        toastWatch = QObject::connect(&foundation::ToastManager::shared(),
                                      &foundation::ToastManager::currentToastChanged, [this] {
                                          const auto m =
                                              foundation::ToastManager::shared().currentMessage();
                                          if (!m.isEmpty()) toasts.push_back(m.toStdString());
                                      });
        QObject::connect(store.get(), &PublisherStore::currentPublishingStepChanged,
                         [this] { steps.push_back(store->currentPublishingStep().value_or("")); });
    }
    ~PipelineRig() {
        QObject::disconnect(toastWatch);
        // The store goes before the library it was handed.
        store.reset();
    }
    PublishCandidate candidate() const {
        PublishCandidate c = PublishCandidate::from(track);
        c.genre = "Synthwave";
        c.bpm = 120.7;
        c.isrc = "";
        c.requestISRC = false;
        return c;
    }
    // Queues `c`, signed in with a token, and starts the run.
    QFuture<void> run(const PublishCandidate& c) {
        store->signInForTesting({"kc-ada", "acc-1"});
        store->setCandidatesForTesting({c});
        statuses.clear();
        steps.clear();
        return store->publishTrackForTesting(0, "kc-ada", vm.get(), &lib);
    }
    // The library holds these tracks, read back from its file.
    void setLibrary(const std::vector<library::Track>& tracks) {
        QFile json(files.libraryURL());
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        json.close();
        lib.load();
        ASSERT_EQ(lib.tracks().size(), tracks.size());
    }
    // Lets the double answer the requests it holds.
    void release() { (void)vm->call("__release", std::nullopt, 30); }
    const PublishStatus& status() const { return store->candidates().front().status; }
    bool logged(const std::string& text) const { return log.count(text) > 0; }
    std::string toast() const {
        return foundation::ToastManager::shared().currentMessage().toStdString();
    }
    std::optional<std::string> libraryIsrc() const {
        for (const auto& t : lib.tracks())
            if (t.id == track.id) return t.isrc;
        return std::nullopt;
    }
};

}  // namespace velkor::publisher::testing
