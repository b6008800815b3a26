#pragma once
// What the menus, the tray and the windows' buttons do, for QML to call.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "velkor/player/audio_player.hpp"
#include "velkor/handoff/studio_coordinator.hpp"

namespace velkor::shell::app {

class VelkorMusicStudioApp;

// Space: the Stems hook on the Stems tab, the Studio hook on the Studio tab,
// else the library player. True when something took the key.
bool routePlayPause(handoff::StudioCoordinator& coordinator, player::AudioPlayer* player);

// The Help menu's last item: shows the Studio tab, then the palette when the
// studio has installed its provider. True when the palette was opened.
bool searchAllStudioCommands(handoff::StudioCoordinator& coordinator);

class ShellCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool playerHasFile READ playerHasFile NOTIFY playbackChanged FINAL)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY playbackChanged FINAL)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY playbackChanged FINAL)
    Q_PROPERTY(QString libraryPathMissingText READ libraryPathMissingText CONSTANT FINAL)

  public:
    explicit ShellCommands(VelkorMusicStudioApp& app, QObject* parent = nullptr);

    bool playerHasFile() const;
    bool hasNext() const;
    bool hasPrevious() const;
    QString libraryPathMissingText() const;
    // The alert's message for a stored path, or none.
    static QString libraryPathMissingMessage(const std::optional<QString>& path);

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openWindow(const QString& id);
    Q_INVOKABLE void newConversation();
    Q_INVOKABLE void saveProject();
    Q_INVOKABLE void post(const QString& notification);
    Q_INVOKABLE void organizeAllFiles();
    Q_INVOKABLE void showAudioFolder();
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void stopPlayback();
    Q_INVOKABLE void nextTrack();
    Q_INVOKABLE void previousTrack();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void cycleRepeat();
    Q_INVOKABLE void goToSection(int tag);
    Q_INVOKABLE void toggleLibraryPopout();
    Q_INVOKABLE void toggleStudioPopout();
    Q_INVOKABLE void closePopout(const QString& id);
    Q_INVOKABLE void searchAllStudioCommands();
    Q_INVOKABLE void quit();
    // The missing-library alert's buttons and the wizard's completion.
    Q_INVOKABLE void useDefaultLocation();
    Q_INVOKABLE void openLibraryLocationSettings();
    Q_INVOKABLE void completeSetup();
    // A window asks for the first main window's start-up (once per process).
    Q_INVOKABLE void mainWindowShown(QObject* window);
    Q_INVOKABLE QString shortcutText(const QString& portable) const;

  signals:
    void playbackChanged();

  private:
    VelkorMusicStudioApp& app_;
};

}  // namespace velkor::shell::app
