#pragma once
// The default notification centre: a name posted by anyone, heard by every
// listener. Views act on a name only while they are on screen.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace velkor::foundation {

namespace notification {
inline constexpr const char* importAudioToLibrary = "ImportAudioToLibrary";
inline constexpr const char* focusLibrarySearch = "FocusLibrarySearch";
inline constexpr const char* showNewArtist = "ShowNewArtist";
inline constexpr const char* showNewAlbum = "ShowNewAlbum";
inline constexpr const char* publishSelected = "PublishSelected";
inline constexpr const char* refreshPublisherSection = "RefreshPublisherSection";
inline constexpr const char* focusCatalogueSearch = "FocusCatalogueSearch";
inline constexpr const char* openSettings = "OpenSettings";
inline constexpr const char* openSettingsToLibraryLocation = "OpenSettingsToLibraryLocation";
// A keychain item was written or deleted (posted from the writer's thread).
inline constexpr const char* keychainItemChanged = "StudioKeychainItemChanged";
}  // namespace notification

class NotificationCenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    static NotificationCenter& shared();
    static NotificationCenter* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void post(const QString& name) { emit posted(name); }

  signals:
    void posted(const QString& name);

  private:
    NotificationCenter() = default;
};

}  // namespace velkor::foundation
