#pragma once
// One artwork square in QML: the image of `imageURL` through the process's
// decode cache, else the placeholder of `type`, clipped by its type. A cached
// image shows in the same step; a miss decodes on the artwork pool and the
// result is posted to the GUI thread, what was shown staying until then.
//
// `type` is an object with one of: {artist: name}, {artist: name, album:
// name}, {track: id}.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>

#include "velkor/library/artwork/artwork_draw.hpp"

namespace velkor::library::view {

class ArtworkImageView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap type READ typeMap WRITE setTypeMap NOTIFY typeChanged FINAL)
    Q_PROPERTY(QUrl imageURL READ imageURL WRITE setImageURL NOTIFY imageURLChanged FINAL)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged FINAL)
    // The corners of an album's or a track's square.
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY
                   cornerRadiusChanged FINAL)
    Q_PROPERTY(bool showsImage READ showsImage NOTIFY loadedImageChanged FINAL)
  public:
    explicit ArtworkImageView(QQuickItem* parent = nullptr);

    QVariantMap typeMap() const { return typeMap_; }
    void setTypeMap(const QVariantMap& map);
    const artwork::ArtworkType& artworkType() const { return type_; }
    void setArtworkType(const artwork::ArtworkType& type);
    QUrl imageURL() const { return imageURL_; }
    void setImageURL(const QUrl& url);
    double size() const { return size_; }
    void setSize(double size);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    bool showsImage() const { return !loadedImage_.isNull(); }
    const QImage& loadedImage() const { return loadedImage_; }
    // Background decodes this view has queued (tests).
    int backgroundLoads() const { return backgroundLoads_; }

    void paint(QPainter* painter) override;

  signals:
    void typeChanged();
    void imageURLChanged();
    void sizeChanged();
    void cornerRadiusChanged();
    void loadedImageChanged();

  protected:
    void componentComplete() override;
    void updatePolish() override;

  private:
    void loadImageIfNeeded();
    void setLoadedImage(const QImage& image);
    void redraw();

    QVariantMap typeMap_;
    artwork::ArtworkType type_ = artwork::ArtistArtwork{};
    QUrl imageURL_;
    double size_ = 0;
    double cornerRadius_ = artwork::artworkCornerRadius;
    QImage loadedImage_;
    // Which load a posted result belongs to: a later URL outdates it.
    std::uint64_t loadGeneration_ = 0;
    int backgroundLoads_ = 0;
    // What paint() draws, copied in updatePolish() (paint may run elsewhere).
    artwork::ArtworkType drawnType_ = artwork::ArtistArtwork{};
    QImage drawnImage_;
    double drawnSize_ = 0;
    double drawnCornerRadius_ = artwork::artworkCornerRadius;
};

// The few threads artwork files decode on, away from the GUI thread, shared
// by every view and model that shows artwork. GUI thread only.
QThreadPool& artworkDecodePool();

// Reads the QML form of a type; an object with none of the keys is an
// artist with an empty name.
artwork::ArtworkType artworkTypeFromMap(const QVariantMap& map);

}  // namespace velkor::library::view
