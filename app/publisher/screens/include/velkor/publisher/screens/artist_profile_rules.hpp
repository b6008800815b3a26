#pragma once
// The artist profiles screen's and sheets' rules, without Quick: the avatar's
// letter, the link chips, the sheets' trim and the platform rows' order and
// labels.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <string>

namespace velkor::publisher::screens {

using SocialLinks = std::map<std::string, std::string>;  // platform key to URL

// The name's first grapheme cluster in upper case with the full mapping
// ("ß" gives "SS", an emoji stays whole); "" for an empty name.
QString avatarLetter(const QString& name);

// Spaces and tabs off both ends (the space separators and U+0009), never
// line breaks.
QString sheetTrim(const QString& text);

// The keys in Unicode code point order (so an upper-case key sorts before
// every lower-case one): the edit sheet's rows.
QStringList linkKeys(const SocialLinks& links);

// The first three of `linkKeys`: a row's chips.
QStringList chipKeys(const SocialLinks& links);

// A platform key as a row or chip shows it: each word's first letter upper
// case and the rest lower case, through the library dialogs' capitaliser.
QString platformLabel(const QString& key);

// The sheets' trim for their QML.
class ProfileSheetRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    explicit ProfileSheetRules(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString trim(const QString& text) const { return sheetTrim(text); }
};

}  // namespace velkor::publisher::screens
