#pragma once
// What the Library tab's tests share: the real library store, player (on the
// silent output, in virtual time), listening queue and coordinator over a
// data folder of their own, the publisher stand-in, and a presenter over
// them; records made by hand, audio files by sox.

#include <gtest/gtest.h>
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "backend_rig.hpp"
#include "library_query_rig.hpp"
#include "player_test_support.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/player/playback_queue.hpp"
#include "velkor/library/track_query.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"

namespace browser_rig {

using namespace velkor;
using library::Track;
using library_browser::LibraryView;
using library_browser::FileProgressPresenter;
using library_browser::LibraryHeaderPresenter;
using library_browser::LibraryViewPresenter;
namespace bt = velkor::backend::testing;

inline Track song(std::string title, std::optional<std::string> artist = std::nullopt,
                  std::optional<std::string> album = std::nullopt) {
    return library_query_rig::rec(std::move(title), std::move(artist), std::move(album));
}

inline std::vector<std::string> titles(const std::vector<Track>& ts) {
    return library_query_rig::titlesOf(ts);
}
inline std::vector<std::string> titles(const std::vector<const Track*>& ts) {
    return library_query_rig::titlesOf(library::LibraryTrackQuery::copiedTracks(ts));
}

// The "[INFO] "/"[ERROR] " lines written while it lives.
class BrowserLog {
  public:
    BrowserLog() {
        foundation::install_log_sink([this](const std::string& l) {
            std::lock_guard lock(m_);
            lines_.push_back(l);
        });
    }
    ~BrowserLog() { foundation::install_log_sink({}); }
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_);
        return lines_;
    }

  private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

// The filtered list's computations (memo misses) since it was made, by the
// query's own diagnostic count.
class Evaluations {
  public:
    int count() const {
        return int(library::LibraryTrackQuery::_filterEvaluations() - start_);
    }

  private:
    std::int64_t start_ = library::LibraryTrackQuery::_filterEvaluations();
};

struct BrowserRig {
    player::player_testing::PlayerRig audio;
    // The store's own "[LibraryStore] " lines.
    std::vector<std::string> storeLog;
    library::LibraryStore store{audio.files, audio.clock,
                                [this](const std::string& l) { storeLog.push_back(l); }};
    QRandomGenerator random{20261218};
    player::PlaybackQueue queue{&audio.files, &random};
    handoff::StudioCoordinator coordinator{QStringList{"velkor-studio"}};
    publisher::PublisherStore publisher;
    LibraryViewPresenter p;

    explicit BrowserRig(backend::BackendViewModel* backend = nullptr) {
        queue.configure(&audio.player);
        p.setStores(&store, &audio.player, &queue, backend, &coordinator, &publisher);
    }

    // Once the store's operations on files have landed, and what followed them.
    void settle() {
        EXPECT_TRUE(foundation_testing::spin_until([&] { return !store.fileWork().running; }));
        QCoreApplication::processEvents();
    }
        // The store holds these records, newest first (equal dates in this order).
    void setTracks(const std::vector<Track>& tracks) {
        library_query_rig::writeRigFile(audio.files.libraryURL(),
                                        library::encodeLibrary(tracks));
        store.load();
        ASSERT_EQ(store.tracks().size(), tracks.size());
    }
    // A 1 s tone at `name` under the audio folder (sub-folders made).
    void makeAudio(const std::string& name) {
        const QString path = audio.audio(QString::fromStdString(name));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(player::player_testing::sox_tone(path, 8000, 1, 1.0)) << name;
    }
    QString idOf(const Track& t) const { return t.id.toString(QUuid::WithoutBraces).toUpper(); }
    std::optional<Track> stored(const QUuid& id) const {
        for (const Track& t : store.tracks())
            if (t.id == id) return t;
        return std::nullopt;
    }
};

// The bridge over the double, running, its time-outs on the rig's clock.
struct BridgeRig {
    bt::DoubleRig fake;
    QTemporaryDir home;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    std::unique_ptr<backend::DownloadManager> downloads;
    std::unique_ptr<backend::BackendViewModel> vm;
    std::unique_ptr<BrowserRig> rig;

    explicit BridgeRig(const std::string& scenario) : fake(scenario) {
        downloads = std::make_unique<backend::DownloadManager>(home.path().toStdString(), &clock);
        backend::BackendHost host = backend::BackendHost::system();
        host.env = [this](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return fake.python();
            if (n == "VELKOR_PYTHON_PROJECT_DIR")
                return std::string(VELKOR_BACKEND_FIXTURES) + "/python";
            return std::nullopt;
        };
        host.home = home.path().toStdString();
        vm = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &clock, &toasts, downloads.get()});
        vm->start({});
        EXPECT_TRUE(bt::wait_until([&] { return vm->hasClient(); }));
        rig = std::make_unique<BrowserRig>(vm.get());
    }
    // The parameters of the n-th request the double read (waiting for it).
    nlohmann::json params(std::size_t n) {
        EXPECT_TRUE(bt::wait_until([&] { return fake.input().size() > n; }));
        const auto lines = fake.input();
        if (lines.size() <= n) return {};
        auto j = nlohmann::json::parse(lines[n]);
        return j.contains("params") ? j["params"] : nlohmann::json();
    }
    // How many requests of `method` the double has read.
    std::size_t requestsOf(const std::string& method) const {
        std::size_t n = 0;
        for (const auto& l : fake.input())
            if (nlohmann::json::parse(l).value("method", "") == method) ++n;
        return n;
    }
    // The method of the n-th request the double read, waiting for it.
    std::string method(std::size_t n) {
        EXPECT_TRUE(bt::wait_until([&] { return fake.input().size() > n; }));
        const auto lines = fake.input();
        if (lines.size() <= n) return {};
        return nlohmann::json::parse(lines[n]).value("method", "");
    }
};

using velkor::foundation_testing::qml_warning_trap;
using velkor::foundation_testing::spin_until;

}  // namespace browser_rig
