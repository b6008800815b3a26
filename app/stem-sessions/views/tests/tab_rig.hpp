/*
 * Wires a StemSessionsPresenter to a store, coordinator and player, and makes sessions for it to
 * show. The constructor builds the tab's engine, passes ownership to the tab and keeps a borrowed
 * pointer for tests. Engine and player share one scheduler and one toast manager. `session` writes
 * straight to the store, not through the tab, and draws its source files from `audio`.
 */
#pragma once
// The Stems tab over the real pieces: a store in a temporary folder, the
// tab's engine and the library player on silent outputs with a virtual
// clock, the real coordinator, and stems sox makes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "stem_test_audio.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"
#include "velkor/stem_sessions/views/stem_sessions_presenter.hpp"

namespace tab_rig {

using namespace velkor;
using stem_sessions::store::SessionStem;
using stem_sessions::engine::StemEngine;
using stem_sessions::store::StemSessionDocument;
using stem_sessions::views::StemSessionsPresenter;
using stem_sessions::store::StemSessionStore;

struct TabRig {
    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &scheduler};
    // Declared before the store, whose callback appends here. The callbacks capture `this` and the
    // tab is given member addresses, so a rig must stay where it was built.
    std::vector<std::string> lines;
    StemSessionStore store{dir.filePath("StemSessions"), dir.filePath("stem_sessions.json"),
                           [this](const std::string& l) { lines.push_back(l); }};
    handoff::StudioCoordinator coordinator{QStringList{"velkor-studio"}};
    player::AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>(), &scheduler,
                                &toasts};
    StemEngine* engine = nullptr;
    // Last, so it is destroyed first, while the store, coordinator and player it was given still
    // exist.
    std::unique_ptr<StemSessionsPresenter> tab;

    TabRig() {
        auto e = std::make_unique<StemEngine>(std::make_unique<foundation::SilentAudioOutput>(),
                                              &scheduler, &toasts,
                                              [this](const std::string& l) { lines.push_back(l); });
        // Taken before the move below, which leaves `e` null.
        engine = e.get();
        tab = std::make_unique<StemSessionsPresenter>(std::move(e), &toasts,
                                                      [this] { return dir.filePath("data"); });
        tab->setStore(&store);
        tab->setCoordinator(&coordinator);
        tab->setPlayer(&player);
    }

    // A short stereo tone of its own, made once per name.
    QString audio(const QString& name) {
        const QString path = dir.filePath(name);
        // The name alone decides the file: sessions of three and then two stems both use part1.wav
        // and part2.wav.
        if (QFile::exists(path)) return path;
        return velkor::stem_sessions::stem_testing::sox_file(
            dir, name, 44100, 2, std::vector<float>(4410, 0.25f));
    }
    // A session of `count` stems, newest in the store's list.
    StemSessionDocument session(const QString& name, int count) {
        // An empty session goes through the overload without stems, which returns the document
        // itself, not an optional.
        if (count == 0) return store.createSession(name);
        std::vector<stem_sessions::store::StemSessionStem> stems;
        for (int i = 0; i < count; ++i)
            stems.emplace_back(QString("Part %1").arg(i + 1),
                               QUrl::fromLocalFile(audio(QString("part%1.wav").arg(i + 1))));
        auto made = store.createSession(name, stems, std::nullopt, std::nullopt,
                                        QStringLiteral("created-from-files"), name);
        // A failed creation is recorded and an empty document returned, so the test carries on;
        // its id will not be that of a stored session.
        EXPECT_TRUE(made.has_value());
        return made.value_or(StemSessionDocument{});
    }
    std::vector<QUuid> stemIDs(const QUuid& session) const {
        std::vector<QUuid> out;
        // Reads the store's present order, not that of a document held by the test. The id must
        // exist, because the result is dereferenced unchecked.
        for (const SessionStem& s : store.session(session)->stems)
            out.push_back(s.id);
        return out;
    }
};

}  // namespace tab_rig
