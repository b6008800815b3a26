#pragma once
// The Library tab's floating volume control: a speaker button that opens a
// slider, both reading and writing the shared player's volume (no copy is
// kept). GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "velkor/player/audio_player.hpp"

namespace velkor::library_browser {

class LibraryVolumeControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::player::AudioPlayer* player READ player WRITE setPlayer NOTIFY
                   playerChanged FINAL)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString volumeIcon READ volumeIcon NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString helpText READ helpText NOTIFY volumeChanged FINAL)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged FINAL)

  public:
    using QObject::QObject;

    player::AudioPlayer* player() const { return player_; }
    void setPlayer(player::AudioPlayer* player);
    double volume() const;
    // Each slider movement, at once.
    void setVolume(double volume);
    QString volumeIcon() const;
    // "Volume: 70%".
    QString helpText() const;
    bool isExpanded() const { return isExpanded_; }
    // The button: the slider shown or hidden; the volume is left as it is.
    Q_INVOKABLE void toggle();

  signals:
    void playerChanged();
    void volumeChanged();
    void isExpandedChanged();

  private:
    QPointer<player::AudioPlayer> player_;
    QMetaObject::Connection connection_;
    bool isExpanded_ = false;
};

}  // namespace velkor::library_browser
