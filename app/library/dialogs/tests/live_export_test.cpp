// The export dialog in a real window filling the screen under Xvfb
// (run_live.sh: 1280 × 800 and 1920 × 1080), in WAV, in M4A and while
// exporting: every control the accessibility tree reports lies inside the
// window and under no other; the pictures are kept for review.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "export_view_rig.hpp"
#include "library_window_fit.hpp"

namespace velkor::library::dialogs {
namespace {

// Turns a Qt warning, critical or fatal message into a failure of the running test, so a QML
// binding error counts even when the assertions about controls pass. ADD_FAILURE records without
// returning from the test, so the remaining steps still run.
void live_export_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Files the picture under the label in VELKOR_EXPORT_SCREEN, or "screen" when the variable is
// unset, so a run can name the screen size it used.
void export_shot(QQuickWindow* w, const QString& name) {
    library_window_fit::keepPicture(w, QStringLiteral(VELKOR_EXPORT_SHOT_DIR), name,
                                    qEnvironmentVariable("VELKOR_EXPORT_SCREEN", "screen"));
}

TEST(LiveExportWindow, TheDialogFitsTheScreenInWavInM4aAndWhileExporting) {
    // The skip leaves the test before the message handler is installed, so there is nothing to put
    // back.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
    const QtMessageHandler previous = qInstallMessageHandler(live_export_warning_trap);
    {
        // A long home path, so the middle elision shows.
        QTemporaryDir root;
        const QString home = root.path() +
                             "/a-rather-long-home-folder-name/with/several/levels/"
                             "of/folders/so/the/path/is/elided/in/the/middle";
        QDir().mkpath(home);
        // Declared before the engine and the window, and so destroyed after them: the window is
        // given a bare pointer to the presenter.
        ExportViewPresenter presenter(
            {export_view_rig::track("One", 184), export_view_rig::track("Two", 201),
             export_view_rig::track("Three", 95)},
            home);
        QQmlEngine engine;
        QString error;
        auto w = export_view_rig::sheetWindow(engine, &presenter, "", &error);
        ASSERT_TRUE(w) << error.toStdString();
        w->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000));
        QObject* sheet = w->property("sheet").value<QObject*>();
        ASSERT_TRUE(sheet);
        // Controls are measured after the sheet reports itself opened, plus a short pause;
        // rectangles taken during an opening animation would not be the final ones.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000));
        QTest::qWait(300);

        auto names = [](const std::vector<library_window_fit::Control>& cs) {
            QStringList n;
            for (const auto& c : cs)
                n << c.name;
            return n;
        };
        auto wav = names(library_window_fit::expectFit(w.get(), "WAV", 10));
        EXPECT_TRUE(wav.contains("Export")) << wav.join("|").toStdString();
        EXPECT_TRUE(wav.contains("Choose export destination folder"));
        EXPECT_FALSE(wav.contains("Audio quality"));
        export_shot(w.get(), "export_wav");

        // The format and bitrate are set on the presenter, not by clicks, and the pause lets the
        // QML bindings and the layout follow. "Audio quality", absent in WAV, must now be present.
        presenter.setFormat(ExportFormat::m4a);
        presenter.setBitrateValue(192);
        QTest::qWait(300);
        auto m4a = names(library_window_fit::expectFit(w.get(), "M4A", 10));
        EXPECT_TRUE(m4a.contains("Audio quality")) << m4a.join("|").toStdString();
        // The slider tells the bitrate in words; the picker is one named group.
        auto accessibleNamed = [&](const QString& name) -> QAccessibleInterface* {
            // Walks depth first and returns the first item whose accessible name matches, or null.
            // Items without an accessible interface are passed over, but their children are still
            // visited. A std::function is used because the lambda calls itself.
            std::function<QAccessibleInterface*(QQuickItem*)> walk =
                [&](QQuickItem* at) -> QAccessibleInterface* {
                if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(at))
                    if (a->text(QAccessible::Name) == name) return a;
                for (QQuickItem* c : at->childItems())
                    if (QAccessibleInterface* hit = walk(c)) return hit;
                return nullptr;
            };
            return walk(w->contentItem());
        };
        QAccessibleInterface* quality = accessibleNamed("Audio quality");
        ASSERT_TRUE(quality);
        EXPECT_EQ(quality->role(), QAccessible::Slider);
        // The 192 set above is followed to two places: this spoken description and the visible
        // text "Quality: 192 kbps" checked below.
        EXPECT_EQ(quality->text(QAccessible::Description), "192 kilobits per second");
        QAccessibleInterface* picker = accessibleNamed("Export format");
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->role(), QAccessible::Grouping);
        EXPECT_TRUE(m4a.contains("Quality: 192 kbps"));
        export_shot(w.get(), "export_m4a");

        presenter.exportTracks();
        QTest::qWait(300);
        // The names are gathered shortly after the export starts, so it must still be preparing at
        // this moment for the label to be found.
        auto busy = names(library_window_fit::expectFit(w.get(), "exporting", 10));
        EXPECT_TRUE(busy.contains("Preparing export...")) << busy.join("|").toStdString();
        EXPECT_TRUE(busy.contains("Export"));
        export_shot(w.get(), "export_exporting");
    }
    // The inner block has closed by now, so the window, engine and presenter were destroyed with
    // the trap still in place and warnings from their teardown count too.
    qInstallMessageHandler(previous);
}

}  // namespace
}  // namespace velkor::library::dialogs
