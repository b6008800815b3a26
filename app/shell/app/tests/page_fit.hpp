// The fit of a settings page in a real window, as the accessibility tree gives
// it: every control a person presses or reads inside the window, none beside
// the scrolling page, none over another. Shared by the live page tests.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDebug>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <set>
#include <vector>

namespace shell_test {

struct PageControl {
    QString name;
    QAccessible::Role role;
    QRect rect;
    bool scrolls;  // part of the scrolling page
};

inline QString describe(const PageControl& c) {
    QString out;
    QDebug(&out) << c.role << c.name << c.rect;
    return out;
}

// The controls a person presses or reads, as the accessibility tree has them;
// a control's own parts (a button's label) belong to the control.
inline void collect_page_controls(QAccessibleInterface* a, std::vector<PageControl>& out,
                                  QQuickItem* page, int depth = 0) {
    static const std::set<QAccessible::Role> pressed = {
        QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton,
        QAccessible::PageTab,      QAccessible::ComboBox, QAccessible::Slider,
        QAccessible::EditableText, QAccessible::SpinBox};
    if (!a || depth > 60) return;
    for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface* c = a->child(i);
        if (!c || c->state().invisible) continue;
        const auto role = c->role();
        if (pressed.contains(role) || role == QAccessible::StaticText) {
            const QRect r = c->rect();
            auto* item = qobject_cast<QQuickItem*>(c->object());
            const bool scrolls = item && page && page->isAncestorOf(item);
            if (!r.isEmpty()) out.push_back({c->text(QAccessible::Name), role, r, scrolls});
            if (pressed.contains(role)) continue;
        }
        collect_page_controls(c, out, page, depth + 1);
    }
}

inline std::vector<PageControl> page_controls(QQuickWindow* w, QQuickItem* page) {
    std::vector<PageControl> out;
    collect_page_controls(QAccessible::queryAccessibleInterface(w), out, page);
    return out;
}

// The screen's size as a name for pictures, or what `variable` says.
inline QString screen_name(const char* variable) {
    const QByteArray s = qgetenv(variable);
    if (!s.isEmpty()) return QString::fromLatin1(s);
    const QSize g = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1x%2").arg(g.width()).arg(g.height());
}

// The problems of one reading of the window; fewer than `atLeast` controls means
// the tree was not read whole.
inline QStringList page_fit_problems(QQuickWindow* w, QQuickItem* page, size_t atLeast) {
    QStringList problems;
    const std::vector<PageControl> controls = page_controls(w, page);
    if (controls.size() < atLeast) problems << QStringLiteral("only %1 controls").arg(controls.size());
    const QRect window(w->position(), w->size());
    const QRect viewport(page->mapToGlobal(QPointF(0, 0)).toPoint(),
                         QSize(int(page->width()), int(page->height())));
    if (!window.contains(viewport)) problems << "the page reaches out of the window";
    std::vector<PageControl> shown;
    for (const auto& c : controls) {
        if (c.scrolls) {
            // In the scrolling page: it may lie above or below the part shown, never beside it.
            if (c.rect.left() < viewport.left() || c.rect.right() > viewport.right())
                problems << "wider than the page: " + describe(c);
            if (viewport.contains(c.rect)) shown.push_back(c);
        } else {
            if (!window.contains(c.rect)) problems << "outside the window: " + describe(c);
            shown.push_back(c);
        }
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            // A shared edge from rounding a fraction of a pixel is no overlap.
            if (const QRect both = shown[i].rect.intersected(shown[j].rect);
                both.width() > 1 && both.height() > 1)
                problems << describe(shown[i]) + " overlaps " + describe(shown[j]);
    return problems;
}

}  // namespace shell_test
