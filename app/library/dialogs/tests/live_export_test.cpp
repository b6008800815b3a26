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

#include <memory>

#include "export_view_rig.hpp"

namespace velkor::library {
namespace {

void live_export_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

struct ExportControl {
    QString name;
    QAccessible::Role role;
    QRect rect;
};

// What a person presses or reads under `item`, as the accessibility tree
// gives it; a control's own parts belong to it, and what a clipping view
// scrolls away is not on screen.
void export_collect(QQuickItem* item, std::vector<ExportControl>& out, QRect clip = {}) {
    if (!item || !item->isVisible() || item->opacity() == 0) return;
    const QRect own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                          .translated(item->window()->position())
                          .toAlignedRect();
    if (item->clip()) clip = clip.isNull() ? own : clip.intersected(own);
    if (!clip.isNull() && !clip.intersects(own)) return;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
        const QAccessible::Role r = a->role();
        if (r == QAccessible::Button || r == QAccessible::StaticText || r == QAccessible::Slider ||
            r == QAccessible::CheckBox || r == QAccessible::ProgressBar ||
            r == QAccessible::Indicator) {
            const QRect shown = clip.isNull() ? a->rect() : a->rect().intersected(clip);
            if (!a->state().invisible && !shown.isEmpty())
                out.push_back({a->text(QAccessible::Name), r, shown});
            if (r != QAccessible::StaticText) return;
        }
    }
    for (QQuickItem* child : item->childItems())
        export_collect(child, out, clip);
}

std::vector<ExportControl> export_expect_fit(QQuickWindow* w, const char* what) {
    std::vector<ExportControl> controls;
    export_collect(w->contentItem(), controls);
    EXPECT_GT(controls.size(), 10u) << what;
    const QRect window = w->geometry();
    for (const auto& c : controls)
        EXPECT_TRUE(window.contains(c.rect))
            << what << ": " << c.name.toStdString() << " lies outside the window";
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].rect.intersects(controls[j].rect))
                << what << ": " << controls[i].name.toStdString() << " overlaps "
                << controls[j].name.toStdString();
    return controls;
}

void export_shot(QQuickWindow* w, const QString& name) {
    const QImage img = w->grabWindow();
    EXPECT_FALSE(img.isNull());
    const QString dir = QStringLiteral(VELKOR_EXPORT_SHOT_DIR);
    QDir().mkpath(dir);
    const QString file =
        dir + "/" + name + "_" + qEnvironmentVariable("VELKOR_EXPORT_SCREEN", "screen") + ".png";
    EXPECT_TRUE(img.save(file));
    std::printf("%s picture: %s\n", qPrintable(name), qPrintable(file));
}

TEST(LiveExportWindow, TheDialogFitsTheScreenInWavInM4aAndWhileExporting) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
    const QtMessageHandler previous = qInstallMessageHandler(live_export_warning_trap);
    {
        // A long home path, so the middle elision shows.
        QTemporaryDir root;
        const QString home = root.path() +
                             "/a-rather-long-home-folder-name/with/several/levels/"
                             "of/folders/so/the/path/is/elided/in/the/middle";
        QDir().mkpath(home);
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000));
        QTest::qWait(300);

        auto names = [](const std::vector<ExportControl>& cs) {
            QStringList n;
            for (const auto& c : cs)
                n << c.name;
            return n;
        };
        auto wav = names(export_expect_fit(w.get(), "WAV"));
        EXPECT_TRUE(wav.contains("Export")) << wav.join("|").toStdString();
        EXPECT_TRUE(wav.contains("Choose export destination folder"));
        EXPECT_FALSE(wav.contains("Audio quality"));
        export_shot(w.get(), "export_wav");

        presenter.setFormat(ExportFormat::m4a);
        presenter.setBitrateValue(192);
        QTest::qWait(300);
        auto m4a = names(export_expect_fit(w.get(), "M4A"));
        EXPECT_TRUE(m4a.contains("Audio quality")) << m4a.join("|").toStdString();
        EXPECT_TRUE(m4a.contains("Quality: 192 kbps"));
        export_shot(w.get(), "export_m4a");

        presenter.exportTracks();
        QTest::qWait(300);
        auto busy = names(export_expect_fit(w.get(), "exporting"));
        EXPECT_TRUE(busy.contains("Preparing export...")) << busy.join("|").toStdString();
        EXPECT_TRUE(busy.contains("Export"));
        export_shot(w.get(), "export_exporting");
    }
    qInstallMessageHandler(previous);
}

}  // namespace
}  // namespace velkor::library
