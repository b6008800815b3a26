#pragma once
// The studio menus for QML: the shared bridge's reasons, refresh and run,
// and the plan's items, view items and footer lines as plain lists.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"

namespace velkor::studio {

class StudioMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantMap reasons READ reasons NOTIFY reasonsChanged FINAL)
  public:
    explicit StudioMenus(QObject* parent = nullptr);
    QVariantMap reasons() const { return StudioMenuBridge::shared().reasonsMap(); }
    Q_INVOKABLE QString reason(const QString& id) const {
        return StudioMenuBridge::shared().reason(id);
    }
    Q_INVOKABLE void refresh() { StudioMenuBridge::shared().refresh(); }
    Q_INVOKABLE void run(const QString& id) { StudioMenuBridge::shared().run(id); }

    // {id, label, teaching, keys, binds} per command item of the menu
    // ("song" …): `label` ends in "…" for items that ask first, `keys` is
    // the native text of the menu key, `binds` whether the menu binds it.
    Q_INVOKABLE QVariantList items(const QString& menu) const;
    // {id, label, teaching} of the view items at the menu's foot.
    Q_INVOKABLE QVariantList viewItems(const QString& menu) const;
    // The View menu's studio items.
    Q_INVOKABLE QVariantList viewMenuItems() const;
    // The footer of these ids by the bridge's current reasons.
    Q_INVOKABLE QStringList footerLines(const QStringList& ids) const;
    // Every id of the menu: its command items, then its view items.
    Q_INVOKABLE QStringList ids(const QString& menu) const;

  signals:
    void reasonsChanged();
};

}  // namespace velkor::studio
