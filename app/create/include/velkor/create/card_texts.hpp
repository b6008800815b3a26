#pragma once
// The version card's and the volume control's plain texts, named to QML as
// one singleton so the views bind to the same functions the tests check.

#include <QObject>
#include <QString>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "velkor/player/audio_player.hpp"

namespace velkor::create {

class VariantCardTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE QString duration(double seconds) const;
    Q_INVOKABLE QString bpm(double bpm) const;
    Q_INVOKABLE QString percent(double fraction) const;
    Q_INVOKABLE QString rating(qint64 rating) const;
    Q_INVOKABLE QString volumeIcon(double volume) const;
    Q_INVOKABLE QString volumeValue(double volume) const;
    Q_INVOKABLE QString volumeTooltip(double volume) const;
};

// The volume control's view of the player: its volume, read and written, and
// what the control shows for it, signalled when the volume moves.
class VolumeControlPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::player::AudioPlayer* player READ player WRITE setPlayer NOTIFY playerChanged
                   FINAL)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString icon READ icon NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString valueText READ valueText NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY volumeChanged FINAL)
  public:
    using QObject::QObject;
    player::AudioPlayer* player() const { return player_; }
    void setPlayer(player::AudioPlayer* player);
    double volume() const;
    void setVolume(double volume);
    QString icon() const;
    QString valueText() const;
    QString tooltip() const;
  signals:
    void playerChanged();
    void volumeChanged();

  private:
    QPointer<player::AudioPlayer> player_;
    QMetaObject::Connection watch_;
};

}  // namespace velkor::create
