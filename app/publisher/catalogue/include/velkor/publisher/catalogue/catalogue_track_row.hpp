#pragma once
// What the list's rows and the album view's rows share, without Quick: the
// section and the track id they are handed, and following what their faces
// read (the section's derivations, the shared player, the track's state the
// list keeps by id), so a list row and an album row of one track show one
// playing state.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "velkor/player/audio_player.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"
#include "velkor/publisher/catalogue/catalogue_row_state.hpp"

namespace velkor::publisher::catalogue {

class CatalogueTrackRow : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(velkor::publisher::catalogue::CataloguePresenter* catalogue READ catalogue WRITE
                   setCatalogue NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY inputsChanged FINAL)

  public:
    using QObject::QObject;

    CataloguePresenter* catalogue() const { return catalogue_; }
    void setCatalogue(CataloguePresenter* c);
    QString trackId() const { return trackId_; }
    void setTrackId(const QString& id);

    // The section's track of this id, or null.
    const CatalogueTrack* track() const;
    bool isStreaming() const { return state_ && state_->isStreaming(); }
    bool isPlayingThis() const;
    CatalogueRowState* state() const { return state_; }

  signals:
    void inputsChanged();
    // Anything the faces read may differ.
    void changed();

  protected:
    // More sources a row's faces follow, watched beside the shared ones.
    virtual void followMore(std::vector<QMetaObject::Connection>& watches) { (void)watches; }

    QPointer<CataloguePresenter> catalogue_;
    QString trackId_;
    QPointer<CatalogueRowState> state_;
    QPointer<player::AudioPlayer> player_;

  private:
    void follow();

    std::vector<QMetaObject::Connection> watches_;
};

}  // namespace velkor::publisher::catalogue
