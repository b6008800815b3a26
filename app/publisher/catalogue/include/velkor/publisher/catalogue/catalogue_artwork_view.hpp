#pragma once
// The one artwork square of the catalogue browser: the track's published
// image, downloaded once into the library's "Artwork" folder and read from
// there through the decoded-image cache, else the placeholder of its id.
// Each time the item becomes visible in a window it loads again: a cached or
// stored image at once, else one GET of the thumbnail (or the full artwork)
// address. Only a 200 whose body decodes is kept, written beside its name and
// renamed over it, so a torn write never becomes the track's picture.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>

#include <optional>

#include "velkor/publisher/catalogue/catalogue_artwork_draw.hpp"

class QNetworkReply;

namespace velkor::publisher::catalogue {

class CatalogueArtworkView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString artworkUrl READ artworkUrl WRITE setArtworkUrl NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString thumbUrl READ thumbUrl WRITE setThumbUrl NOTIFY inputsChanged FINAL)
    // The corners' radius (6 unless a view asks for another).
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool showsImage READ showsImage NOTIFY imageChanged FINAL)

  public:
    explicit CatalogueArtworkView(QQuickItem* parent = nullptr);
    ~CatalogueArtworkView() override;

    QString trackId() const { return trackId_; }
    void setTrackId(const QString& v);
    QString artworkUrl() const { return artworkUrl_; }
    void setArtworkUrl(const QString& v);
    double size() const { return size_; }
    void setSize(double v);
    QString thumbUrl() const { return thumbUrl_; }
    void setThumbUrl(const QString& v);
    double radius() const { return radius_; }
    void setRadius(double v);
    bool showsImage() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }

    // The cache file's path; none for an id that is no plain name.
    std::optional<QString> cachePath() const;
    // Fills the image from the decoded-image cache or the cache file, else
    // starts the download (nothing while one of this view's is out).
    void loadArtwork();
    bool downloading() const { return !reply_.isNull(); }

    // The browser's one network manager: no disk cache, no cookies kept, a
    // transfer ended after 60 s without data. Tests put their own in place
    // (none: the process's).
    static QNetworkAccessManager& network();
    static void setNetworkForTesting(QNetworkAccessManager* manager);
    // Tests: the folder cache files live in (none: the library's "Artwork" folder).
    static void setArtworkFolderForTesting(std::optional<QString> folder);

    void paint(QPainter* painter) override;

  signals:
    void inputsChanged();
    void imageChanged();
    // A download ended, kept or not (tests).
    void downloadEnded();

  protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

  private:
    void setImage(const QImage& image);
    void followScreen();
    void downloaded();
    void redraw();

    QString trackId_;
    QString artworkUrl_;
    double size_ = 0;
    double radius_ = catalogueArtworkRadius;
    QString thumbUrl_;
    QImage image_;
    bool onScreen_ = false;
    QPointer<QNetworkReply> reply_;
    std::optional<QString> replyPath_;  // where the reply's bytes go
    CatalogueArtworkFrame drawn_;       // copied in updatePolish() for paint()
};

}  // namespace velkor::publisher::catalogue
