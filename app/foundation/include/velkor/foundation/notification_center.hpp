#pragma once
// The default notification centre: a name posted by anyone with a table of
// values (the user info: ids as QUuid, files as QUrl, names as QString),
// heard by every listener at once; nothing is queued for a listener that
// comes later. Views act on a name only while they exist.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>

class QQmlEngine;
class QJSEngine;

namespace velkor::foundation {

namespace notification {
inline constexpr const char* importAudioToLibrary = "ImportAudioToLibrary";
inline constexpr const char* focusLibrarySearch = "FocusLibrarySearch";
inline constexpr const char* showNewArtist = "ShowNewArtist";
inline constexpr const char* showNewAlbum = "ShowNewAlbum";
// The Library tab's track commands by name, which its rows hand straight to
// their own tab (not posted).
inline constexpr const char* publishTrack = "PublishTrack";
inline constexpr const char* stageForPublish = "StageForPublish";
inline constexpr const char* unpublishTrack = "UnpublishTrack";
inline constexpr const char* updatePublishedTrack = "UpdatePublishedTrack";
inline constexpr const char* moveTrackToArtist = "MoveTrackToArtist";
inline constexpr const char* moveTrackToAlbum = "MoveTrackToAlbum";
inline constexpr const char* analyzeWithEngineer = "AnalyzeWithEngineer";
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

    Q_INVOKABLE void post(const QString& name) { post(name, {}); }
    Q_INVOKABLE void post(const QString& name, const QVariantMap& userInfo);
    // While `posted` is being delivered on this thread: that post's number
    // (each post has its own, from 1), so that listeners of which only one
    // may act on a post can tell a post they already took. 0 otherwise.
    static std::uint64_t deliveringPost();

  signals:
    void posted(const QString& name, const QVariantMap& userInfo);

  private:
    NotificationCenter() = default;
    std::atomic<std::uint64_t> posts_{0};
};

}  // namespace velkor::foundation
