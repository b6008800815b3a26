#pragma once
// The real store over a temporary folder, the real engine on the silent
// output and the virtual scheduler, an undo manager, and sox-made stems; a
// session made in the store and loaded into the engine as the Stems tab
// would (a stem whose copy is deleted first loads as missing).

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "stem_test_audio.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/undo_manager.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"
#include "velkor/stem_sessions/store/stem_mix_apply.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace velkor::stem_sessions::views_testing {

struct StemViewsRig {
    QTemporaryDir dir;
    QTemporaryDir sources;
    foundation::VirtualScheduler scheduler;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &scheduler};
    std::unique_ptr<store::StemSessionStore> store;
    std::unique_ptr<engine::StemEngine> engine;
    foundation::UndoManager undo;
    std::vector<std::string> lines;

    StemViewsRig() {
        store = std::make_unique<store::StemSessionStore>(
            dir.filePath("StemSessions"), dir.filePath("stem_sessions.json"),
            [this](const std::string& l) { lines.push_back(l); },
            [] { return QDateTime(QDate(2026, 3, 14), QTime(15, 7, 0), Qt::UTC); });
        engine = std::make_unique<engine::StemEngine>(
            std::make_unique<foundation::SilentAudioOutput>(), &scheduler, &toasts,
            [this](const std::string& l) { lines.push_back(l); });
    }

    // A tone of `seconds` at 8 kHz under a slow swell, mono, named `name` + ".wav".
    QUrl tone(const QString& name, double seconds) {
        const auto frames = std::int64_t(seconds * 8000);
        std::vector<float> v(static_cast<size_t>(frames));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = 0.6f * float(std::sin(double(i) * 0.05)) *
                   float(0.15 + 0.85 * std::pow(std::sin(double(i) / 8000 * 1.3), 2));
        return QUrl::fromLocalFile(stem_testing::sox_file(sources, name + ".wav", 8000, 1, v));
    }

    // A session of the named stems, each `seconds` long (a negative length: the stem's
    // copy is removed before the engine loads, so it is missing there).
    store::StemSessionDocument session(const std::vector<std::pair<QString, double>>& stems,
                                const QString& name = "Session") {
        std::vector<store::StemSessionStem> inputs;
        for (const auto& [stemName, seconds] : stems)
            inputs.emplace_back(stemName,
                                tone(stemName.simplified().replace(' ', '_'), std::abs(seconds)));
        auto made = store->createSession(name, inputs, std::nullopt, std::nullopt,
                                         "created-from-extract", "made by the test");
        EXPECT_TRUE(made.has_value());
        if (!made) return {};
        for (size_t i = 0; i < stems.size(); ++i)
            if (stems[i].second < 0) QFile::remove(store->stemFilePath(made->stems[i]));
        load(made->id);
        return *store->session(made->id);
    }

    void load(const QUuid& id) {
        const auto doc = store->session(id);
        ASSERT_TRUE(doc);
        std::vector<engine::StemEngine::StemFile> files;
        for (const store::SessionStem& s : doc->stems)
            files.push_back({s.id, QUrl::fromLocalFile(store->stemFilePath(s))});
        engine->loadStems(files);
        engine->applyMix(*doc, true);
    }

    store::StemSessionDocument current(const QUuid& id) const { return *store->session(id); }
};

}  // namespace velkor::stem_sessions::views_testing
