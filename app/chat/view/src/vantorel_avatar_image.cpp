/*
 * Paints a persona's picture into a rectangle, using the persona's own avatar until a caller sets
 * a picture of its own.
 */
#include "velkor/chat/view/vantorel_avatar_image.hpp"

#include <QImage>
#include <QPainter>

#include "velkor/assistant/copilot_backend.hpp"

namespace velkor::chat::view {

VantorelAvatarImage::VantorelAvatarImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void VantorelAvatarImage::setPicture(std::optional<QImage> picture) {
    // Passing nullopt also counts as an override: picture() then returns null and nothing is
    // painted, rather than falling back to the persona's avatar.
    override_ = std::move(picture);
    overridden_ = true;
    update();
}

const QImage* VantorelAvatarImage::picture() const {
    if (overridden_) return override_ ? &*override_ : nullptr;
    const auto& avatar = assistant::VantorelPersona::avatar();
    return avatar ? &*avatar : nullptr;
}

bool VantorelAvatarImage::available() const {
    return picture() != nullptr;
}

void VantorelAvatarImage::paint(QPainter* painter) {
    const QImage* image = picture();
    if (!image || image->isNull()) return;
    // Scaled to fill: the shorter side meets the square, the rest is cut.
    const QSizeF box(width(), height());
    // A 200x100 image in a 50x50 box becomes 100x50, and the target starts at x = -25, so 25 units
    // are lost on each side.
    QSizeF drawn = QSizeF(image->size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    const QRectF target(
        QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, *image);
}

}  // namespace velkor::chat::view
