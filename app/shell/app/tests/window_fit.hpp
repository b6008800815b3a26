#pragma once
// What the live window checks share, Qt only: every button and text shown
// under an item, read from the accessibility tree (clipped by scrolled
// areas), inside the window and under no other; and the window's picture, kept.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <cstdio>
#include <vector>

namespace shell_test {

struct TabControl {
    QString name;
    QRect rect;
};

// Buttons and texts shown under `item`, clipped by the scrolled areas.
inline void collect_tab_controls(QQuickItem* item, std::vector<TabControl>& out, QRect clip = {}) {
    if (!item || !item->isVisible() || item->opacity() == 0) return;
    const QRect own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                          .translated(item->window()->position())
                          .toAlignedRect();
    // Tested before narrowing: a clipping item wholly outside the clip would
    // otherwise narrow it to an empty rectangle, which reads as no clip at all.
    if (!clip.isNull() && !clip.intersects(own)) return;
    if (item->clip()) clip = clip.isNull() ? own : clip.intersected(own);
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
        const QAccessible::Role r = a->role();
        if (r == QAccessible::Button || r == QAccessible::StaticText) {
            const QRect shown = clip.isNull() ? a->rect() : a->rect().intersected(clip);
            if (!a->state().invisible && !shown.isEmpty() && !a->text(QAccessible::Name).isEmpty())
                out.push_back({a->text(QAccessible::Name), shown});
            if (r == QAccessible::Button) return;
        }
    }
    for (QQuickItem* child : item->childItems())
        collect_tab_controls(child, out, clip);
}

inline void check_tab_fit(QQuickWindow* w, QQuickItem* tab, const char* what, std::size_t atLeast) {
    std::vector<TabControl> controls;
    collect_tab_controls(tab, controls);
    EXPECT_GE(controls.size(), atLeast) << what;
    const QRect window = w->geometry();
    for (const auto& c : controls)
        EXPECT_TRUE(window.contains(c.rect))
            << what << ": " << c.name.toStdString() << " at " << c.rect.x() << "," << c.rect.y()
            << " " << c.rect.width() << "x" << c.rect.height();
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].rect.intersects(controls[j].rect))
                << what << ": " << controls[i].name.toStdString() << " overlaps "
                << controls[j].name.toStdString();
}

// "<dir>/<tab>-<what>-<W>x<H>.png" at the screen's size.
inline QString save_tab_picture(QQuickWindow* w, const QString& dir, const char* tab,
                                const char* what) {
    const QSize screen = w->screen()->size();
    QDir().mkpath(dir);
    const QString png = QStringLiteral("%1/%2-%3-%4x%5.png")
                            .arg(dir, QString::fromLatin1(tab), QString::fromLatin1(what))
                            .arg(screen.width())
                            .arg(screen.height());
    EXPECT_TRUE(w->grabWindow().save(png));
    std::printf("%s tab picture: %s\n", tab, png.toUtf8().constData());
    return png;
}

}  // namespace shell_test
