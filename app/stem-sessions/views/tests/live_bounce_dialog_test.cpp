// The bounce's save dialog in a real window under Xvfb: the Stems tab asks
// where to bounce "Mix", the dialog opens in its folder proposing "Mix.wav",
// xdotool replaces the name with one the user types and saves, and the mix
// lands at that name (".wav" added) in that folder, ending in its alert.

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

#include "tab_rig.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"

namespace {

using namespace tab_rig;
using velkor::foundation_testing::spin_until;

// xdotool run while the event loop keeps turning, so the window sees what it does.
bool bounce_xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForStarted(30000)) return false;
    if (!spin_until([&] { return p.state() == QProcess::NotRunning; })) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The shown item of that name anywhere in the window, popups' contents included.
QQuickItem* bounce_find(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* c : from->childItems())
        if (QQuickItem* i = bounce_find(c, name)) return i;
    return nullptr;
}

// The pointer at the item's centre once the layout has settled it there (the same place in three
// readings a frame apart, no polish of the window pending at any), then a click.
bool bounce_click(QQuickItem* item) {
    auto centre = [item] {
        return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    QPoint last = centre();
    int same = 0;
    if (!spin_until([&] {
            QTest::qWait(30);
            const QPoint now = centre();
            const bool placed = velkor::foundation_testing::is_placed(item->window(), item);
            same = placed && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        }))
        return false;
    if (!bounce_xdotool({"mousemove", QString::number(last.x()), QString::number(last.y())}))
        return false;
    if (!spin_until([&] { return QCursor::pos() == last; })) return false;
    return bounce_xdotool({"click", "1"});
}

TEST(LiveBounceDialog, ANameTypedInTheSaveDialogIsWhereTheMixLands) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window";
    TabRig rig;
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.View\n"
              "import Velkor.StemSessions.Views\n"
              "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
              " required property QtObject store\n required property QtObject coordinator\n"
              " required property AudioPlayer player\n"
              " StemSessionsView { objectName: \"tab\"; anchors.fill: parent\n"
              "  stemSessionStore: win.store; coordinator: win.coordinator\n"
              "  player: win.player; libraryStore: null }\n}\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/live_bounce_dialog_test.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        c.createWithInitialProperties({{"store", QVariant::fromValue<QObject*>(&rig.store)},
                                       {"coordinator", QVariant::fromValue<QObject*>(&rig.coordinator)},
                                       {"player", QVariant::fromValue(&rig.player)}})));
    ASSERT_TRUE(window) << c.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                           : window->contentItem();
    auto* tab = qobject_cast<StemSessionsPresenter*>(
        window->findChild<QQuickItem*>("tab")->property("presenter").value<QObject*>());
    ASSERT_TRUE(tab);

    const StemSessionDocument d = rig.session("Mix", 2);
    tab->setSelectedSessionID(d.id);
    ASSERT_TRUE(spin_until([&] { return tab->engine()->loadedStemIDs().size() == 2; }));
    const QString folder = rig.dir.filePath("Bounces");
    ASSERT_TRUE(QDir().mkpath(folder));
    QObject* dialog = window->findChild<QQuickItem*>("bounceChooserDialog")
                          ->property("dialog")
                          .value<QObject*>();
    ASSERT_TRUE(dialog);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder));

    tab->bounceSession(velkor::stem_sessions::views::StemSessionDocumentValue(d));
    ASSERT_TRUE(tab->bounceChooser()->asking());
    QQuickItem* name = nullptr;
    ASSERT_TRUE(spin_until([&] {
        name = bounce_find(root, "fileNameTextField");
        return name && name->property("text").toString() == "Mix.wav";
    })) << "the dialog shows the proposed name";

    ASSERT_TRUE(bounce_click(name));
    ASSERT_TRUE(spin_until([&] { return name->hasActiveFocus(); }));
    ASSERT_TRUE(bounce_xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(bounce_xdotool({"type", "--delay", "30", "Night take"}));
    ASSERT_TRUE(spin_until([&] { return name->property("text").toString() == "Night take"; }))
        << name->property("text").toString().toStdString();
    // The accept button of the dialog, pressed as the user would.
    QStringList buttons;
    QQuickItem* save = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        if (!at->isVisible()) return;
        if (QString(at->metaObject()->className()).contains("Button")) {
            const QString text = at->property("text").toString();
            buttons << text;
            if (text == "Save") save = at;
        }
        for (QQuickItem* child : at->childItems())
            walk(child);
    };
    walk(root);
    ASSERT_TRUE(save) << buttons.join(", ").toStdString();
    ASSERT_TRUE(bounce_click(save));
    ASSERT_TRUE(spin_until([&] { return !tab->bounceChooser()->asking(); }));

    const QString landed = folder + "/Night take.wav";
    // The dialog gives the typed name as a bare path: it still names the file.
    ASSERT_TRUE(spin_until([&] { return tab->completedBounce().active(); }))
        << dialog->property("selectedFile").toUrl().toString().toStdString();
    EXPECT_FALSE(tab->bounceChooser()->asking());
    EXPECT_EQ(tab->completedBounce().url, QUrl::fromLocalFile(landed));
    QFile out(landed);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << landed.toStdString();
    EXPECT_TRUE(out.read(4).startsWith("RIFF"));
    EXPECT_FALSE(QFile::exists(folder + "/Mix.wav")) << "not the proposed name";
    EXPECT_EQ(rig.store.session(d.id)->originOps.back().action, "bounced");
}

}  // namespace
