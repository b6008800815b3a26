/*
 * Gives QML the menu contents as plain lists and maps. The rows come from the menu plan, and the
 * reasons come from the shared bridge, whose change signal is passed on so that bound views can
 * read them again. An id links the pieces: QML gets the ids of a menu, and the footer text is made
 * from the reasons found under them.
 */
#include "velkor/studio/palette/commands/studio_menus_qml.hpp"

#include <QKeySequence>

#include "velkor/studio/palette/commands/menu_plan.hpp"

namespace velkor::studio {

namespace {

// Menus arrive from QML as strings; one that matches no menu yields no value, which the callers
// turn into an empty list.
std::optional<StudioMenu> menu_of(const QString& raw) {
    for (StudioMenu m : kAllStudioMenus)
        if (studio_menu_raw(m) == raw) return m;
    return std::nullopt;
}

QVariantMap view_map(const StudioMenuViewItem& v) {
    return {{"id", v.id}, {"label", v.title}, {"teaching", v.teaching}};
}

}  // namespace

StudioMenus::StudioMenus(QObject* parent) : QObject(parent) {
    connect(&StudioMenuBridge::shared(), &StudioMenuBridge::reasonsChanged, this,
            &StudioMenus::reasonsChanged);
}

QVariantList StudioMenus::items(const QString& menu) const {
    QVariantList out;
    const auto m = menu_of(menu);
    if (!m) return out;
    for (const auto& it : StudioMenuPlan::items(*m)) {
        const bool ask = it.action == StudioMenuAction::askInPalette;
        QString keys;
        if (it.shortcut)
            keys = QKeySequence("Ctrl+" + it.shortcut->key.toUpper())
                       .toString(QKeySequence::NativeText);
        // Ctrl+E and Ctrl+D are the studio window's own keys; the menu shows
        // them and binds only Ctrl+U.
        const bool binds = it.shortcut && it.name == u"note.quantize";
        out.push_back(QVariantMap{{"id", it.name},
                                  {"label", ask ? it.title + QStringLiteral("…") : it.title},
                                  {"teaching", it.teaching},
                                  {"keys", keys},
                                  {"binds", binds}});
    }
    return out;
}

QVariantList StudioMenus::viewItems(const QString& menu) const {
    QVariantList out;
    if (const auto m = menu_of(menu))
        for (const auto& v : StudioMenuPlan::viewRows(*m))
            out.push_back(view_map(v));
    return out;
}

QVariantList StudioMenus::viewMenuItems() const {
    QVariantList out;
    for (const auto& v : StudioMenuPlan::viewMenuRows())
        out.push_back(view_map(v));
    return out;
}

QStringList StudioMenus::footerLines(const QStringList& ids) const {
    const auto& reasons = StudioMenuBridge::shared().reasons();
    std::vector<std::optional<QString>> rs;
    for (const auto& id : ids) {
        const auto it = reasons.find(id);
        // An id that is not blocked still adds an empty entry, so the layout receives one entry
        // per id, in the given order.
        rs.push_back(it == reasons.end() ? std::nullopt : std::optional(it->second));
    }
    QStringList out;
    for (auto& l : StudioMenuLayout::footerLines(rs))
        out.push_back(std::move(l));
    return out;
}

QStringList StudioMenus::ids(const QString& menu) const {
    QStringList out;
    const auto m = menu_of(menu);
    if (!m) {
        // "view" is looked at only after the lookup fails, because the View menu is built from its
        // own rows and not from commands.
        if (menu == u"view")
            for (const auto& v : StudioMenuPlan::viewMenuRows())
                out.push_back(v.id);
        return out;
    }
    // Commands come first and view rows after them; the footer lines are built from reasons in
    // this same order.
    for (const auto& it : StudioMenuPlan::items(*m))
        out.push_back(it.name);
    for (const auto& v : StudioMenuPlan::viewRows(*m))
        out.push_back(v.id);
    return out;
}

}  // namespace velkor::studio
