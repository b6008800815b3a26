#pragma once
// The track menu table for QML: the entries of `catalogueTrackMenu` with the
// publishing site's display name, read once by each menu as it opens.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velkor::publisher::catalogue {

class CatalogueTrackMenuTable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    // The actions as the menu's items name them.
    enum Action { Edit, Open, CopyLink, Share, NoAction, Unpublish };
    Q_ENUM(Action)
    explicit CatalogueTrackMenuTable(QObject* parent = nullptr) : QObject(parent) {}
    // {text, symbol, action, enabled, destructive, isDivider}, in menu order.
    Q_INVOKABLE QVariantList entries() const;
};

}  // namespace velkor::publisher::catalogue
