/*
 * Draws an agent's tile, a rounded tint with a symbol on a backdrop, and holds the drawing helpers
 * the badge and buttons share. Rounded shapes are put together from a small picture of four
 * corners plus plain rectangles, which keeps the straight edges free of antialiasing work. A
 * finished picture is cached for the process by its looks and pixel ratio, and pictureNode turns
 * it into a texture node. Each item remembers the key of the picture it shows, so a repaint with
 * unchanged looks reuses its node.
 */
#include "velkor/chat/view/agent_row_tile.hpp"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "velkor/theme/studio_icons.hpp"

namespace velkor::chat::view {

namespace {

constexpr int kTileSide = AgentRowTile::kSide;
// A Rectangle draws its corners on whole pixels: 0.22 of the side, rounded down.
constexpr int kTileRadius = 7;
constexpr int kTileSymbol = 17;  // half the side
constexpr int kTileSymbolAt = 8;  // centred on whole pixels

}  // namespace

// Makes the four corners as one square with nothing between them, for drawCorners to cut into
// quarters. Radius 7 at a ratio of 2 gives 28 by 28 pixels. A null stroke means fill only.
QImage roundedCorners(int r, const QColor& fill, const QColor* stroke, qreal dpr) {
    const int side = int(std::lround(r * 2 * dpr));
    QImage corners(side, side, QImage::Format_ARGB32_Premultiplied);
    corners.setDevicePixelRatio(dpr);
    corners.fill(Qt::transparent);
    QPainter cp(&corners);
    cp.setRenderHint(QPainter::Antialiasing);
    // Source mode makes the inner shape replace the stroke beneath it; blending would let the
    // stroke show through a translucent fill.
    cp.setCompositionMode(QPainter::CompositionMode_Source);
    cp.setPen(Qt::NoPen);
    if (stroke) {
        cp.setBrush(*stroke);
        cp.drawRoundedRect(QRectF(0, 0, r * 2, r * 2), r, r);
        cp.setBrush(fill);
        cp.drawRoundedRect(QRectF(1, 1, r * 2 - 2, r * 2 - 2), r, r);
    } else {
        cp.setBrush(fill);
        cp.drawRoundedRect(QRectF(0, 0, r * 2, r * 2), r, r);
    }
    // The return value is made before local objects are destroyed, so the painter has to let go of
    // the image first.
    cp.end();
    return corners;
}

void drawCorners(QPainter& p, const QRect& rect, int r, const QImage& corners, qreal dpr) {
    const double q = double(std::lround(r * dpr));  // a quarter's side in the picture's pixels
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // Targets are in the painter's units, sources in picture pixels: radius 7 at a ratio of 2 puts
    // 14 by 14 pixels into 7 by 7 units.
    p.drawImage(QRectF(x, y, r, r), corners, QRectF(0, 0, q, q));
    p.drawImage(QRectF(x + w - r, y, r, r), corners, QRectF(q, 0, q, q));
    p.drawImage(QRectF(x, y + h - r, r, r), corners, QRectF(0, q, q, q));
    p.drawImage(QRectF(x + w - r, y + h - r, r, r), corners, QRectF(q, q, q, q));
}

void paintRoundedFill(QPainter& p, const QRect& rect, int r, const QColor& fill, qreal dpr) {
    drawCorners(p, rect, r, roundedCorners(r, fill, nullptr, dpr), dpr);
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    p.fillRect(QRectF(x + r, y, w - 2 * r, h), fill);
    p.fillRect(QRectF(x, y + r, r, h - 2 * r), fill);
    p.fillRect(QRectF(x + w - r, y + r, r, h - 2 * r), fill);
}

// Keeps the old node only if it exists and still shows this very picture; when the scene graph has
// dropped the node, a new one is made even though the key matches. The caller keeps `shown` per
// item, and the item must be in a window, which creates the node and texture.
QSGNode* pictureNode(QQuickItem* item, QSGNode* old, const QImage& picture, qint64& shown) {
    if (old && shown == picture.cacheKey()) return old;
    delete old;
    QQuickWindow* w = item->window();
    QSGImageNode* node = w->createImageNode();
    // The texture goes with its node, so deleting the old node above frees both.
    node->setOwnsTexture(true);
    node->setTexture(w->createTextureFromImage(picture));
    // The picture is drawn at the window's own pixel ratio, so its pixels need no smoothing.
    node->setFiltering(QSGTexture::Nearest);
    const qreal dpr = picture.devicePixelRatio();
    // Sized from the picture's real pixels, which were rounded up: 43 pixels at 1.25 cover 34.4
    // units, so nothing is squeezed.
    node->setRect(QRectF(0, 0, picture.width() / dpr, picture.height() / dpr));
    node->setSourceRect(QRectF(0, 0, picture.width(), picture.height()));
    shown = picture.cacheKey();
    return node;
}

AgentRowTile::AgentRowTile(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setImplicitSize(kTileSide, kTileSide);
    // Not declared opaque though the picture covers its square: the software
    // renderer cuts each opaque item out of the regions it merges, and a
    // list's worth of tiles made those regions the costlier to merge.
}

void AgentRowTile::setAccent(const QColor& c) {
    if (c == accent_) return;
    accent_ = c;
    changed();
}

void AgentRowTile::setSymbol(const QString& s) {
    if (s == symbol_) return;
    symbol_ = s;
    changed();
}

void AgentRowTile::setBackdrop(const QColor& c) {
    if (c == backdrop_) return;
    backdrop_ = c;
    changed();
}

void AgentRowTile::changed() {
    emit looksChanged();
    update();
}

QSGNode* AgentRowTile::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // A window may make its nodes on its render thread: one lock for every window.
    static std::mutex lock;
    static std::map<std::tuple<QRgb, QString, QRgb, qreal>, QImage> drawn;
    const std::lock_guard hold(lock);
    const auto key = std::make_tuple(accent_.rgba(), symbol_, backdrop_.rgba(), dpr);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        if (drawn.size() > 256) drawn.clear();
        const int pixels = int(std::ceil(kTileSide * dpr));
        QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        {
            QPainter ip(&img);
            // Source mode writes the backdrop over the new image's undefined pixels, alpha
            // included. The tint then blends onto it here, so backdrop_ has to match what lies
            // behind the tile for the corners to disappear into it.
            ip.setCompositionMode(QPainter::CompositionMode_Source);
            ip.fillRect(QRectF(0, 0, kTileSide, kTileSide), backdrop_);
            ip.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // The fixed 0.14 replaces the accent's own alpha; the symbol is drawn with the accent
            // as it is.
            paintRoundedFill(ip, QRect(0, 0, kTileSide, kTileSide), kTileRadius,
                             QColor::fromRgbF(accent_.redF(), accent_.greenF(), accent_.blueF(), 0.14f),
                             dpr);
            theme::paintStudioIcon(ip, symbol_, accent_,
                                   QRectF(kTileSymbolAt, kTileSymbolAt, kTileSymbol, kTileSymbol), dpr);
        }
        it = drawn.emplace(key, std::move(img)).first;
    }
    return pictureNode(this, old, it->second, shown_);
}

}  // namespace velkor::chat::view
