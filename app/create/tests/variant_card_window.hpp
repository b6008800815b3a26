#pragma once
// A window of version cards as the tests show them until the workspace's grid
// holds them: one card per version of the list, four to a row, and the
// volume control in the top-right corner (16 from the top, 24 from the right).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUuid>

#include <functional>
#include <memory>

#include "qml_view_support.hpp"
#include "velkor/create/variant_list_model.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/theme/studio_palette.hpp"

namespace velkor::create::card_test {

// Spins the event loop until `done` holds, at most `ms` of wall time.
inline bool card_wait(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// A staging track of the open session for version `variantId`, its audio the
// staging folder's `file`.
inline void card_staging_track(generation::SessionStore& sessions, const char* variantId,
                               const char* title, const char* file, bool keep = false) {
    generation::params::StagingTrack track{};
    track.id = QUuid::createUuid();
    track.variantId = variantId;
    track.title = title;
    track.audioFileName = file;
    track.isMarkedForKeep = keep;
    sessions.addStagingTrack(track);
}

struct CardWindow {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    // Loads the window over the stores (`sessions` and `bridge` may be null);
    // false with a failure when it does not come up.
    bool load(VariantListModel& variants, player::AudioPlayer& player, QObject* sessions,
              QObject* bridge, QSize size, int cardWidth = 320) {
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\nimport Velkor.Library.View\n"
            "import Velkor.Theme\n"
            "ApplicationWindow {\n id: win; visible: true; color: StudioTokens.bg\n"
            " required property VariantListModel variants\n required property AudioPlayer player\n"
            " required property QtObject sessions\n required property QtObject bridge\n"
            " required property int cardWidth\n"
            " Grid { objectName: \"cards\"; x: 16; y: 64; columns: 4; spacing: 16\n"
            "  Repeater { model: win.variants\n"
            "   VariantCard { width: win.cardWidth; variants: win.variants; player: win.player;\n"
            "    sessionStore: win.sessions; backend: win.bridge } } }\n"
            " VolumeControlView { objectName: \"volumeControl\"; player: win.player\n"
            "  anchors.top: parent.top; anchors.topMargin: 16\n"
            "  anchors.right: parent.right; anchors.rightMargin: 24 }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/variant_card_window.qml"));
        if (!c.isReady()) {
            ADD_FAILURE() << c.errorString().toStdString();
            return false;
        }
        // As the application makes its windows: the studio's palette before completion.
        QObject* made = c.beginCreate(engine.rootContext());
        if (made) {
            c.setInitialProperties(made, {{"variants", QVariant::fromValue<QObject*>(&variants)},
                                          {"player", QVariant::fromValue<QObject*>(&player)},
                                          {"sessions", QVariant::fromValue<QObject*>(sessions)},
                                          {"bridge", QVariant::fromValue<QObject*>(bridge)},
                                          {"cardWidth", cardWidth}});
            theme::apply_studio_palette(made);
            c.completeCreate();
            for (QObject* o : made->findChildren<QObject*>())
                if (o->inherits("QQuickPopup")) theme::apply_studio_palette(o);
        }
        window.reset(qobject_cast<QQuickWindow*>(made));
        if (!window) {
            ADD_FAILURE() << "no window";
            return false;
        }
        window->resize(size);
        if (!QTest::qWaitForWindowExposed(window.get())) {
            ADD_FAILURE() << "window not exposed";
            return false;
        }
        return card_wait([&] {
            auto* cards = create_view_item(window->contentItem(), "cards");
            return cards && int(cards->childItems().size()) > variants.rowCount();
        });
    }
    QQuickItem* card(const QString& label) const {
        return create_view_item(window->contentItem(), "variantCard-" + label);
    }
    QQuickItem* item(const QString& name) const {
        return create_view_item(window->contentItem(), name);
    }
    ~CardWindow() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace velkor::create::card_test
