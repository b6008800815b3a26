#pragma once
// A grid cell's artwork as one texture. The picture is made at the cell's
// pixel size on the artwork decode threads (the file through the shared
// decode cache, filled and cropped, or the generated art, cut to the cell's
// rounded square) and kept in a bounded cache of cell pictures, so a cell
// coming into view costs the GUI thread a lookup and a texture: no decode,
// no paint. What was shown stays until the new picture is there.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "velkor/library/artwork/artwork_draw.hpp"

namespace velkor::library_browser {

// The grid's work for the artwork decode threads. Each job gives back what
// to do with its result on the GUI thread. A row of cells scrolling in asks
// for many jobs at once: one pool start and one posted event per job woke a
// thread each and cost the frame as much as drawing it, so the jobs queue
// here, a few threads drain the queue, and finished results reach the GUI
// thread together. Post from the GUI thread only.
class ArtworkJobs {
  public:
    using Delivery = std::function<void()>;
    using Job = std::function<Delivery()>;
    static ArtworkJobs& shared();
    void post(Job job);

  private:
    void drain();
    void deliver();
    // The application's end, before it stops Qt's own painting threads
    // (which QPainter's larger fills on the decode threads wait for): the
    // queue is dropped and the jobs under way are waited for.
    static void stopAtExit();
    std::mutex lock_;
    std::deque<Job> pending_;
    std::vector<Delivery> finished_;
    int running_ = 0;
    bool deliveryPosted_ = false;
    bool stopRegistered_ = false;
};

namespace AlbumCellPictures {

inline constexpr double cornerRadius = 12;
// The shadow: the square in black at 20 %, this far down.
inline constexpr double shadowOffset = 2;
// Bytes of cell pictures kept (the least recently used go first).
inline constexpr std::int64_t byteLimit = 128LL * 1024 * 1024;

// The square of `points` drawn at `pixels`: `image` scaled to fill with its
// aspect kept and the overflow cut evenly, else the generated art of
// `placeholder` at `points`, inside the square with corners of
// `cornerRadius` points, over its shadow (the image is that much taller);
// elsewhere transparent. Any thread.
QImage make(const std::optional<QImage>& image, const library::artwork::ArtworkType& placeholder,
            double points, int pixels);
// The cache key of a picture: the file's path, else the art's text, and the size.
QString keyOf(const QString& path, const library::artwork::ArtworkType& placeholder, int pixels);
std::optional<QImage> cached(const QString& key);
// Keeps `picture` under `key` unless one is kept there already; gives back
// the one kept.
QImage store(const QString& key, const QImage& picture);
// Bytes of the pictures held now.
std::int64_t byteCount();
void clearForTesting();

}  // namespace AlbumCellPictures

class AlbumCellArtwork : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl imageURL READ imageURL WRITE setImageURL NOTIFY imageURLChanged FINAL)
    Q_PROPERTY(QVariantMap type READ typeMap WRITE setTypeMap NOTIFY typeChanged FINAL)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged FINAL)
    // The picture of the current file and type is shown.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged FINAL)
    // False while its cell is put away for reuse: nothing is shown or asked
    // for, so the cell, given another group, starts blank as a new one would.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
  public:
    explicit AlbumCellArtwork(QQuickItem* parent = nullptr);
    ~AlbumCellArtwork() override;

    QUrl imageURL() const { return imageURL_; }
    void setImageURL(const QUrl& url);
    QVariantMap typeMap() const { return typeMap_; }
    void setTypeMap(const QVariantMap& map);
    double size() const { return size_; }
    void setSize(double size);
    bool ready() const { return ready_; }
    bool active() const { return active_; }
    void setActive(bool active);
    const QImage& picture() const { return picture_; }

  signals:
    void imageURLChanged();
    void typeChanged();
    void sizeChanged();
    void readyChanged();
    void activeChanged();

  protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

  private:
    void request();
    void show(const QImage& picture, bool ready);

    QUrl imageURL_;
    QVariantMap typeMap_;
    library::artwork::ArtworkType type_ = library::artwork::ArtistArtwork{};
    double size_ = 0;
    QString key_;
    QImage picture_;
    bool pictureChanged_ = false;
    bool ready_ = false;
    bool active_ = true;
    // Which request a finished picture belongs to: a later one outdates it.
    std::uint64_t generation_ = 0;
    // The request still wanted, read by the decode threads: a job whose cell
    // has gone or asks for another picture is skipped (a fast scroll leaves
    // hundreds queued).
    std::shared_ptr<std::atomic<std::uint64_t>> wanted_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace velkor::library_browser
