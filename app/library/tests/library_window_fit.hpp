#pragma once
// What the library's window tests share: every control a person presses or
// reads, as the accessibility tree gives it (clipped by scrolled areas),
// inside the window and under no other; a popup's own item once it opened;
// and the window's picture, kept.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <algorithm>
#include <vector>

namespace library_window_fit {

struct Control {
    QString name;
    QAccessible::Role role;
    QRect rect;
};

// What a person presses or reads under `item`; a control's own parts
// belong to it, and what a clipping view scrolls away is not on screen.
inline void collect(QQuickItem* item, std::vector<Control>& out, QRect clip = {}) {
    if (!item || !item->isVisible() || item->opacity() == 0) return;
    const QRect own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                          .translated(item->window()->position())
                          .toAlignedRect();
    if (item->clip()) clip = clip.isNull() ? own : clip.intersected(own);
    if (!clip.isNull() && !clip.intersects(own)) return;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
        const QAccessible::Role r = a->role();
        // A list row that holds controls of its own (a track row's buttons) is read through
        // them: the row's rectangle holds theirs, so it is counted only when it holds none.
        if (r == QAccessible::ListItem) {
            std::vector<Control> inner;
            const QRect shown = clip.isNull() ? a->rect() : a->rect().intersected(clip);
            for (QQuickItem* child : item->childItems())
                collect(child, inner, clip);
            const bool onlyTexts = std::all_of(inner.begin(), inner.end(), [](const Control& c) {
                return c.role == QAccessible::StaticText;
            });
            if (!inner.empty() && !onlyTexts)
                out.insert(out.end(), inner.begin(), inner.end());
            else if (!a->state().invisible && !shown.isEmpty())
                out.push_back({a->text(QAccessible::Name), r, shown});
            return;
        }
        if (r == QAccessible::Button || r == QAccessible::StaticText ||
            r == QAccessible::EditableText ||
            r == QAccessible::PageTab || r == QAccessible::Slider || r == QAccessible::CheckBox ||
            r == QAccessible::RadioButton ||
            r == QAccessible::ProgressBar || r == QAccessible::Indicator ||
            r == QAccessible::ComboBox) {
            const QRect shown = clip.isNull() ? a->rect() : a->rect().intersected(clip);
            if (!a->state().invisible && !shown.isEmpty())
                out.push_back({a->text(QAccessible::Name), r, shown});
            if (r != QAccessible::StaticText) return;
        }
    }
    for (QQuickItem* child : item->childItems())
        collect(child, out, clip);
}

// More than `atLeast` controls under `root` (the window's content when none),
// each inside the window and none over another.
inline std::vector<Control> expectFit(QQuickWindow* w, const char* what, std::size_t atLeast,
                                      QQuickItem* root = nullptr) {
    std::vector<Control> controls;
    collect(root ? root : w->contentItem(), controls);
    EXPECT_GT(controls.size(), atLeast) << what;
    const QRect window = w->geometry();
    for (const auto& c : controls)
        EXPECT_TRUE(window.contains(c.rect))
            << what << ": " << c.name.toStdString() << " lies outside the window";
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].rect.intersects(controls[j].rect))
                << what << ": " << controls[i].name.toStdString() << " overlaps "
                << controls[j].name.toStdString();
    return controls;
}

// The popup's own item: the parent of its content.
inline QQuickItem* popupBox(QObject* popup) {
    auto* content = qobject_cast<QQuickItem*>(popup->property("contentItem").value<QObject*>());
    return content ? content->parentItem() : nullptr;
}

// The own item of the popup called `name` in `w` once it has opened and its
// enter transition has run; none when it is not there or never opens.
inline QQuickItem* openedPopup(QQuickWindow* w, const char* name) {
    QObject* popup = w->findChild<QObject*>(name);
    if (!popup) return nullptr;
    if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 30000))
        return nullptr;
    QTest::qWait(300);
    return popupBox(popup);
}

// The window's picture as `dir`/`name`_`screen`.png.
inline QString keepPicture(QQuickWindow* w, const QString& dir, const QString& name,
                           const QString& screen) {
    const QImage img = w->grabWindow();
    EXPECT_FALSE(img.isNull());
    QDir().mkpath(dir);
    const QString file = dir + "/" + name + "_" + screen + ".png";
    EXPECT_TRUE(img.save(file));
    std::printf("%s picture: %s\n", qPrintable(name), qPrintable(file));
    return file;
}

}  // namespace library_window_fit
