#pragma once
// The play button of one album row, without Quick: the preview shared with
// the list rows (the same file, player and per-track state the list keeps by
// id, so a list row and an album row of one track show one playing state),
// logged under the album row's own tag.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"
#include "velkor/publisher/catalogue/catalogue_row_state.hpp"

namespace velkor::publisher::catalogue {

class CatalogueAlbumRowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::publisher::catalogue::CataloguePresenter* catalogue READ catalogue WRITE
                   setCatalogue NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY inputsChanged FINAL)
    // The button is there only for a track with an audio address.
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed FINAL)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY changed FINAL)
    Q_PROPERTY(bool isPlayingThis READ isPlayingThis NOTIFY changed FINAL)
    // "pause.circle.fill" while this track plays, else "play.circle.fill".
    Q_PROPERTY(QString previewSymbol READ previewSymbol NOTIFY changed FINAL)
    // "Pause" while this track plays, else "Play preview".
    Q_PROPERTY(QString previewHelp READ previewHelp NOTIFY changed FINAL)

  public:
    explicit CatalogueAlbumRowPresenter(QObject* parent = nullptr);

    CataloguePresenter* catalogue() const { return catalogue_; }
    void setCatalogue(CataloguePresenter* c);
    QString trackId() const { return trackId_; }
    void setTrackId(const QString& id);
    bool hasPreview() const;
    bool isStreaming() const { return state_ && state_->isStreaming(); }
    bool isPlayingThis() const;
    QString previewSymbol() const;
    QString previewHelp() const;
    CatalogueRowState* state() const { return state_; }

    // The play button's click (its task; tests wait for it). Nothing while streaming.
    foundation::MainTask togglePlaybackTask();
    Q_INVOKABLE void togglePlayback() { togglePlaybackTask(); }

  signals:
    void inputsChanged();
    void changed();

  private:
    void follow();

    QPointer<CataloguePresenter> catalogue_;
    QString trackId_;
    QPointer<CatalogueRowState> state_;
    QPointer<library::AudioPlayer> player_;
    std::vector<QMetaObject::Connection> watches_;
};

}  // namespace velkor::publisher::catalogue
