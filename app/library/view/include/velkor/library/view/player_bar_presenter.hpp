#pragma once
// The persistent player bar's rules, without Quick: what it shows, read
// from the one player and the listening queue on every change they
// publish, and the seek gesture, the one piece of state of its own. Every
// control calls one operation of the player or the queue. Each group of
// faces is signalled only when one of its values really changed.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <vector>

#include "velkor/player/audio_player.hpp"
#include "velkor/player/playback_queue.hpp"

namespace velkor::library::view {

// The application's stores as QML sees them: handed in, never made there.
struct AudioPlayerForeign {
    Q_GADGET
    QML_FOREIGN(velkor::player::AudioPlayer)
    QML_NAMED_ELEMENT(AudioPlayer)
    QML_UNCREATABLE("the application's one player")
};
struct PlaybackQueueForeign {
    Q_GADGET
    QML_FOREIGN(velkor::player::PlaybackQueue)
    QML_NAMED_ELEMENT(PlaybackQueue)
    QML_UNCREATABLE("the application's one listening queue")
};
// This Qt's own modules do not describe the item-model bases to the QML tooling.
struct ItemModelForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};
struct ListModelForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractListModel)
    QML_ANONYMOUS
};

// The first twenty songs up next, keyed by track id, numbered from 1.
class PlayerBarUpNextModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role {
        TrackIDRole = Qt::UserRole + 1,
        NumberRole,
        TitleRole,
        ArtistRole,
        HasArtistRole,
        DurationTextRole
    };
    struct Row {
        QUuid id;
        QString title;
        QString artist;  // empty when the track has none
        QString durationText;
        bool operator==(const Row&) const = default;
    };
    static constexpr int maxRows = 20;

    explicit PlayerBarUpNextModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row>& rows() const { return rows_; }
    // The same ids in the same order change only the rows that differ.
    void setRows(std::vector<Row> rows);

  private:
    std::vector<Row> rows_;
};

class PlayerBarPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        velkor::player::AudioPlayer* player READ player WRITE setPlayer NOTIFY storesChanged FINAL)
    Q_PROPERTY(
        velkor::player::PlaybackQueue* queue READ queue WRITE setQueue NOTIFY storesChanged FINAL)

    // The seek gesture and the popover.
    Q_PROPERTY(bool isSeeking READ isSeeking NOTIFY seekingChanged FINAL)
    Q_PROPERTY(double seekPosition READ seekPosition NOTIFY seekingChanged FINAL)
    Q_PROPERTY(bool showUpNext READ showUpNext WRITE setShowUpNext NOTIFY showUpNextChanged FINAL)

    // Position: the seek controls show only while the duration is above 0.
    Q_PROPERTY(double duration READ duration NOTIFY positionChanged FINAL)
    Q_PROPERTY(bool showsSeek READ showsSeek NOTIFY positionChanged FINAL)
    Q_PROPERTY(double shownPosition READ shownPosition NOTIFY positionChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged FINAL)
    Q_PROPERTY(QString timeText READ timeText NOTIFY positionChanged FINAL)
    // Digits of equal width for the time label: the system's fixed-width font.
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT FINAL)
    // The loaded file (empty when none): the waveforms draw it, else the flat bar and slider.
    Q_PROPERTY(QUrl fileURL READ fileURL NOTIFY fileChanged FINAL)
    Q_PROPERTY(bool hasFileURL READ hasFileURL NOTIFY fileChanged FINAL)

    // What is playing.
    Q_PROPERTY(bool hasNowPlaying READ hasNowPlaying NOTIFY titlesChanged FINAL)
    Q_PROPERTY(QString titleText READ titleText NOTIFY titlesChanged FINAL)
    Q_PROPERTY(QString artistText READ artistText NOTIFY titlesChanged FINAL)
    Q_PROPERTY(QString albumText READ albumText NOTIFY titlesChanged FINAL)
    Q_PROPERTY(bool showsArtist READ showsArtist NOTIFY titlesChanged FINAL)
    Q_PROPERTY(bool showsAlbum READ showsAlbum NOTIFY titlesChanged FINAL)
    // The row under the title as one text: "Artist — Album", "— Album", "Artist" or "".
    Q_PROPERTY(QString detailText READ detailText NOTIFY titlesChanged FINAL)
    // The artwork file while one exists at its path (asked at every change), else empty.
    Q_PROPERTY(QUrl artworkSource READ artworkSource NOTIFY artworkChanged FINAL)

    // Transport.
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY transportChanged FINAL)
    Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY transportChanged FINAL)
    Q_PROPERTY(QString playPauseHelp READ playPauseHelp NOTIFY transportChanged FINAL)
    Q_PROPERTY(bool shuffleOn READ shuffleOn NOTIFY transportChanged FINAL)
    Q_PROPERTY(QString shuffleHelp READ shuffleHelp NOTIFY transportChanged FINAL)
    Q_PROPERTY(QString repeatSymbol READ repeatSymbol NOTIFY transportChanged FINAL)
    Q_PROPERTY(bool repeatActive READ repeatActive NOTIFY transportChanged FINAL)
    Q_PROPERTY(QString repeatHelp READ repeatHelp NOTIFY transportChanged FINAL)
    Q_PROPERTY(bool previousEnabled READ previousEnabled NOTIFY transportChanged FINAL)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY transportChanged FINAL)
    Q_PROPERTY(QString previousHelp READ previousHelp CONSTANT FINAL)
    Q_PROPERTY(QString nextHelp READ nextHelp CONSTANT FINAL)
    Q_PROPERTY(QString stopHelp READ stopHelp CONSTANT FINAL)
    Q_PROPERTY(QString seekHelp READ seekHelp CONSTANT FINAL)

    // Volume.
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString volumeSymbol READ volumeSymbol NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString volumeHelp READ volumeHelp CONSTANT FINAL)

    // Up Next.
    Q_PROPERTY(int upNextCount READ upNextCount NOTIFY upNextChanged FINAL)
    Q_PROPERTY(QString upNextText READ upNextText NOTIFY upNextChanged FINAL)
    Q_PROPERTY(bool showsUpNextButton READ showsUpNextButton NOTIFY upNextChanged FINAL)
    Q_PROPERTY(QString upNextHelp READ upNextHelp CONSTANT FINAL)
    Q_PROPERTY(velkor::library::view::PlayerBarUpNextModel* upNext READ upNextModel CONSTANT FINAL)

  public:
    // The playback menu's Previous Track and Next Track keys.
    static constexpr const char* previousTrackKeys = "Ctrl+Left";
    static constexpr const char* nextTrackKeys = "Ctrl+Right";

    explicit PlayerBarPresenter(QObject* parent = nullptr);
    ~PlayerBarPresenter() override;

    // Seconds as "m:ss" (truncated; minutes past 59 go on: 3725.4 gives
    // "62:05"); a negative, non-finite or too large value gives "0:00".
    static QString formatDuration(double seconds);

    player::AudioPlayer* player() const { return player_; }
    void setPlayer(player::AudioPlayer* player);
    player::PlaybackQueue* queue() const { return queue_; }
    void setQueue(player::PlaybackQueue* queue);

    bool isSeeking() const { return isSeeking_; }
    double seekPosition() const { return seekPosition_; }
    bool showUpNext() const { return showUpNext_; }
    void setShowUpNext(bool show);

    double duration() const { return f_.duration; }
    bool showsSeek() const { return f_.duration > 0; }
    double shownPosition() const { return f_.shownPosition; }
    double progress() const { return f_.progress; }
    const QString& timeText() const { return f_.timeText; }
    static QString fixedFontFamily();
    const QUrl& fileURL() const { return f_.fileURL; }
    bool hasFileURL() const { return !f_.fileURL.isEmpty(); }

    bool hasNowPlaying() const { return f_.hasNowPlaying; }
    const QString& titleText() const { return f_.title; }
    const QString& artistText() const { return f_.artist; }
    const QString& albumText() const { return f_.album; }
    bool showsArtist() const { return !f_.artist.isEmpty(); }
    bool showsAlbum() const { return !f_.album.isEmpty(); }
    QString detailText() const;
    const QUrl& artworkSource() const { return f_.artwork; }

    bool isPlaying() const { return f_.isPlaying; }
    QString playPauseSymbol() const;
    QString playPauseHelp() const;
    bool shuffleOn() const { return f_.shuffleOn; }
    QString shuffleHelp() const;
    QString repeatSymbol() const;
    bool repeatActive() const { return f_.repeat != player::PlaybackQueue::RepeatMode::off; }
    QString repeatHelp() const;
    bool previousEnabled() const { return f_.previousEnabled; }
    bool nextEnabled() const { return f_.nextEnabled; }
    static QString previousHelp();
    static QString nextHelp();
    static QString stopHelp() { return QStringLiteral("Stop playback"); }
    static QString seekHelp() {
        return QStringLiteral("Seek — click or drag to jump to a position");
    }

    double volume() const { return f_.volume; }
    void setVolume(double volume);
    QString volumeText() const;
    QString volumeSymbol() const;
    static QString volumeHelp() { return QStringLiteral("Volume"); }

    int upNextCount() const { return f_.upNextCount; }
    QString upNextText() const { return QString::number(f_.upNextCount); }
    bool showsUpNextButton() const { return f_.upNextCount > 0; }
    static QString upNextHelp() { return QStringLiteral("Up Next"); }
    PlayerBarUpNextModel* upNextModel() { return &upNext_; }

    // A pointer over a seek control (the strip or the row's waveform): `x`
    // in the control's own coordinates over its own width, clamped to it.
    Q_INVOKABLE void seekChanged(double x, double width);
    // The slider (no file URL known) wrote a position.
    Q_INVOKABLE void sliderMoved(double seconds);
    // The pointer or the slider let go: one seek, playing or paused as before.
    Q_INVOKABLE void seekReleased();

    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void cycleRepeat();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleUpNext();

    // Reads both stores again and signals what changed (their signals call it).
    void refresh();

  signals:
    void storesChanged();
    void seekingChanged();
    void showUpNextChanged();
    void positionChanged();
    void fileChanged();
    void titlesChanged();
    void artworkChanged();
    void transportChanged();
    void volumeChanged();
    void upNextChanged();

  private:
    struct Faces {
        double duration = 0;
        double shownPosition = 0;
        double progress = 0;
        QString timeText = QStringLiteral("0:00 / 0:00");
        QUrl fileURL;
        bool hasNowPlaying = false;
        QString title = QStringLiteral("Playing");
        QString artist;
        QString album;
        QUrl artwork;
        bool isPlaying = false;
        bool shuffleOn = false;
        player::PlaybackQueue::RepeatMode repeat = player::PlaybackQueue::RepeatMode::off;
        bool previousEnabled = false;
        bool nextEnabled = false;
        double volume = 0;
        int upNextCount = 0;
    };
    Faces read() const;
    void refreshUpNextRows();
    void setSeeking(bool seeking, double position);
    void connectStores();

    QPointer<player::AudioPlayer> player_;
    QPointer<player::PlaybackQueue> queue_;
    std::vector<QMetaObject::Connection> connections_;
    bool isSeeking_ = false;
    double seekPosition_ = 0;
    bool showUpNext_ = false;
    Faces f_;
    PlayerBarUpNextModel upNext_;
};

}  // namespace velkor::library::view
