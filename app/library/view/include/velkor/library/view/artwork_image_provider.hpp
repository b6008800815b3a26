#pragma once
// "image://velkor-artwork/<percent-encoded path>": the file's image from the
// process's artwork decode cache, decoded on a miss in the caller's step
// (the rows' small pictures, which are fetched synchronously); none when the
// file is missing or unreadable, so the row shows its placeholder.

#include <QQuickImageProvider>

class QQmlEngine;

namespace velkor::library::view {

class ArtworkCacheImageProvider : public QQuickImageProvider {
  public:
    ArtworkCacheImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    static constexpr const char* name = "velkor-artwork";
    // Adds the provider to the engine once; a null engine is ignored.
    static void install(QQmlEngine* engine);
};

}  // namespace velkor::library::view
