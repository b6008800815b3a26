// The Library tab's import and export in the real main window under Xvfb
// (run_tab_live.sh: 1280 × 800 and 1920 × 1080): two WAV files dragged by
// xdotool from a second window onto the empty library's track area end in
// the notice and two new tracks; then the export dialog for the three ticked
// tracks and its result alert, each inside the window with no control under
// another, run through the back-end double. The pictures are kept.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell_test_support.hpp"
#include "tab_fit.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

using namespace velkor;

namespace {

// xdotool beside the event loop, so the windows see the pointer as it moves.
int transfer_xdotool(const QString& args) {
    QProcess x;
    x.start("sh", {"-c", "xdotool " + args});
    if (!x.waitForStarted(10000)) return -1;
    if (!shell_test::spin_until([&] { return x.state() == QProcess::NotRunning; }, 30000))
        return -1;
    return x.exitStatus() == QProcess::NormalExit ? x.exitCode() : -1;
}

QPoint transfer_centre(QQuickItem* i) {
    return velkor::foundation_testing::on_screen_where_placed(i);
}

// An item below `from` in the visual tree by its name, or null.
QQuickItem* transfer_named(QQuickItem* from, const QString& name) {
    for (QQuickItem* c : from->childItems()) {
        if (c->objectName() == name) return c;
        if (QQuickItem* i = transfer_named(c, name)) return i;
    }
    return nullptr;
}

// The popup's own item: its frame, holding its content.
QQuickItem* transfer_popup_item(QObject* popup) {
    auto* content = qvariant_cast<QQuickItem*>(popup->property("contentItem"));
    return content ? content->parentItem() : nullptr;
}

// A popup inside the window whose controls lie inside it and under no other.
void transfer_popup_fits(QQuickWindow* w, QObject* popup, const char* what, std::size_t atLeast) {
    QQuickItem* frame = transfer_popup_item(popup);
    ASSERT_TRUE(frame) << what;
    const QRect shown = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()))
                            .toAlignedRect();
    EXPECT_TRUE(QRect(QPoint(0, 0), w->size()).contains(shown))
        << what << ": " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
        << shown.height();
    shell_test::check_tab_fit(w, frame, what, atLeast);
}

}  // namespace

TEST(LiveLibraryTransfer, ADropFromAnotherWindowThenTheExportDialogAndItsAlert) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = live.app;
    // The back-end double converts what the export asks for.
    const std::string python = live.tmp.path().toStdString() + "/python3";
    std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
    std::ofstream(python + ".scenario") << "on export_track exported\n"
                                           "on understand_music result {\"key\":\"A minor\"}\n";
    qputenv("VELKOR_PYTHON", QByteArray::fromStdString(python));
    qputenv("VELKOR_PYTHON_PROJECT_DIR", VELKOR_BACKEND_FIXTURES);
    QQuickItem* tab = live.showTab(2, "libraryView");
    ASSERT_TRUE(tab);
    app->backend.stop();
    app->backend.start(app->llmSettings.getEnvironmentVariables());
    ASSERT_TRUE(shell_test::spin_until([&] { return app->backend.isConnected(); }));
    QQuickWindow* w = live.window;
    auto* p = qobject_cast<library_browser::LibraryViewPresenter*>(
        tab->property("p").value<QObject*>());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->trackArea(), library_browser::LibraryViewPresenter::EmptyLibrary);

    // Two WAV files in a folder outside the library, offered by a second window.
    QTemporaryDir outside;
    QStringList uris;
    for (const char* name : {"Harbour Lights", "Slow Tide"}) {
        const QString path = outside.path() + "/" + name + ".wav";
        const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + path.toStdString() +
                                "' synth 2 sine 330 vol 0.3 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        uris << QUrl::fromLocalFile(path).toString();
    }
    QQuickItem* area = w->findChild<QQuickItem*>("trackAreaFrame");
    ASSERT_TRUE(area);
    const QPoint dropAt = transfer_centre(area);
    QQmlComponent c(&live.engine);
    c.setData("import QtQuick\n"
              "Window {\n id: files; width: 240; height: 120; visible: true; title: \"Files\"\n"
              " required property string uris\n"
              " Rectangle { id: chip; objectName: \"dragChip\"; anchors.fill: parent\n"
              "  anchors.margins: 10; color: \"#3A6EA5\"; radius: 6\n"
              "  Text { anchors.centerIn: parent; color: \"white\"; text: \"2 audio files\" }\n"
              "  Drag.dragType: Drag.Automatic; Drag.supportedActions: Qt.CopyAction\n"
              "  Drag.mimeData: ({ \"text/uri-list\": files.uris })\n"
              // The drag runs to its end inside the assignment: no binding.
              "  DragHandler { id: handler; target: null\n"
              "   onActiveChanged: chip.Drag.active = handler.active }\n }\n}\n",
              QUrl());
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    std::unique_ptr<QObject> sourceObject(
        c.createWithInitialProperties({{"uris", uris.join("\r\n") + "\r\n"}}));
    auto* source = qobject_cast<QQuickWindow*>(sourceObject.get());
    ASSERT_TRUE(source);
    // Over the main window's lower left corner, away from the drop point.
    source->setPosition(w->x() + 30, w->y() + w->height() - 170);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(source, 30000));
    QTest::qWait(500);
    QQuickItem* chip = source->findChild<QQuickItem*>("dragChip");
    ASSERT_TRUE(chip);
    const QPoint from = transfer_centre(chip);
    ASSERT_EQ(transfer_xdotool(QString("mousemove %1 %2 mousedown 1 sleep 0.3 mousemove %3 %4 "
                                       "sleep 0.3 mousemove %5 %6 sleep 0.5 mousemove %7 %8 "
                                       "sleep 0.5 mouseup 1")
                                   .arg(from.x()).arg(from.y())
                                   .arg(from.x() + 30).arg(from.y() - 10)
                                   .arg(dropAt.x() - 40).arg(dropAt.y() + 20)
                                   .arg(dropAt.x()).arg(dropAt.y())),
              0);
    auto& toasts = foundation::ToastManager::shared();
    ASSERT_TRUE(shell_test::spin_until([&] {
        return toasts.currentMessage() == "Imported 2 file(s)";
    }, 30000)) << "the drop brought no notice: " << toasts.currentMessage().toStdString();
    ASSERT_TRUE(shell_test::spin_until([&] { return app->library.tracks().size() == 2u; }));
    EXPECT_TRUE(QFile::exists(live.data + "/Audio/Harbour Lights.wav"));
    EXPECT_TRUE(QFile::exists(live.data + "/Audio/Slow Tide.wav"));
    sourceObject.reset();
    // The new tracks as rows of the flat list, described by the back end.
    p->setViewModeValue(library_browser::LibraryViewPresenter::Flat);
    QQuickItem* list = w->findChild<QQuickItem*>("flatList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(shell_test::spin_until([&] { return list->isVisible() && list->property("count").toInt() == 2; }));
    ASSERT_TRUE(shell_test::spin_until([&] {
        return app->library.tracks()[0].key == "A minor" && app->library.tracks()[1].key == "A minor";
    }));
    QTest::qWait(400);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "dropped");

    // A third track, all three ticked, the header's Export.
    const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + (live.data + "/Audio/Third Wave.wav").toStdString() +
                            "' synth 2 sine 440 vol 0.3 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    p->header()->rescanLibrary();
    ASSERT_TRUE(shell_test::spin_until([&] { return app->library.tracks().size() == 3u; }));
    p->header()->beginSelecting();
    for (const auto& t : app->library.tracks())
        p->trackList()->toggleSelection(t.id.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_TRUE(p->header()->canExport());
    p->header()->exportFromHeader();
    QObject* sheet = w->findChild<QObject*>("exportSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(shell_test::spin_until([&] { return sheet->property("opened").toBool(); }));
    QTemporaryDir into;
    p->exportSheets()->exportDialog()->chooseFolder();
    p->exportSheets()->exportDialog()->folderChooser()->accept({QUrl::fromLocalFile(into.path())});
    p->exportSheets()->exportDialog()->setFormatIndex(2);
    QTest::qWait(400);
    transfer_popup_fits(w, sheet, "export dialog", 10);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "export-dialog");

    // Export, pressed by the pointer.
    QQuickItem* exportButton = transfer_named(transfer_popup_item(sheet), "exportButton");
    ASSERT_TRUE(exportButton);
    const QPoint press = transfer_centre(exportButton);
    ASSERT_EQ(transfer_xdotool(QString("mousemove %1 %2 click 1").arg(press.x()).arg(press.y())), 0);
    QObject* alert = w->findChild<QObject*>("exportAlert");
    ASSERT_TRUE(alert);
    ASSERT_TRUE(shell_test::spin_until([&] { return alert->property("opened").toBool(); }, 60000));
    EXPECT_FALSE(sheet->property("visible").toBool());
    EXPECT_EQ(p->exportSheets()->exportAlertMessage(), "Successfully exported 3 track(s) to " + into.path());
    for (const char* t : {"Harbour Lights", "Slow Tide", "Third Wave"})
        EXPECT_TRUE(QFile::exists(into.path() + "/" + t + ".m4a")) << t;
    QTest::qWait(400);
    transfer_popup_fits(w, alert, "export alert", 2);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "export-alert");
    QQuickItem* ok = transfer_named(transfer_popup_item(alert), "exportAlertOK");
    ASSERT_TRUE(ok);
    const QPoint okAt = transfer_centre(ok);
    ASSERT_EQ(transfer_xdotool(QString("mousemove %1 %2 click 1").arg(okAt.x()).arg(okAt.y())), 0);
    ASSERT_TRUE(shell_test::spin_until([&] { return !p->exportSheets()->showExportAlert(); }));
    app->backend.stop();
    qunsetenv("VELKOR_PYTHON");
    qunsetenv("VELKOR_PYTHON_PROJECT_DIR");
}
