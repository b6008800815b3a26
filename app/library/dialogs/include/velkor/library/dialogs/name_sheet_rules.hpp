#pragma once
// When the confirm button of a name sheet may be pressed. Names are taken as
// typed: a name of blanks is a name, and a rename compares case-sensitively.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace velkor::library::dialogs {

// "Create" of a new artist or album, and of the move sheets' new-name lines.
inline bool nameSheetCanCreate(const QString& name) {
    return !name.isEmpty();
}

// "Rename" of an artist or album.
inline bool nameSheetCanRename(const QString& edited, const QString& original) {
    return !edited.isEmpty() && edited != original;
}

// The two rules for the sheets' QML.
class NameSheetRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    explicit NameSheetRules(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE bool canCreate(const QString& name) const { return nameSheetCanCreate(name); }
    Q_INVOKABLE bool canRename(const QString& edited, const QString& original) const {
        return nameSheetCanRename(edited, original);
    }
};

}  // namespace velkor::library::dialogs
