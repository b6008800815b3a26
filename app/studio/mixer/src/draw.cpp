/*
 * Paints the knob, fader, meter and mini EQ with the theme's colours. The knob, fader and EQ entry
 * points pack their inputs into a byte key and pass it, with their uncached drawer, to one shared
 * cache. The cache either copies a stored picture into the target image or runs the drawer
 * directly, and both must give the same pixels. A new input to a drawer therefore belongs in its
 * key as well. The meter bar skips the cache and is drawn each time.
 */
#include "velkor/studio/mixer/draw.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <numbers>
#include <string>
#include <unordered_map>

#include "velkor/studio/mixer/controls.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using theme::studio_token;

namespace {

QColor with_alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// The pictures of controls drawn onto a clear image, keyed by everything
// the drawing reads: the painter's state, the control's geometry in device
// pixels and the values it shows. A control drawn over pixels that are all
// clear gives exactly its picture, so a hit copies the picture in; over
// anything else, or under a transform, the control is drawn as ever.
class SpriteCache {
  public:
    static SpriteCache& instance() {
        // Built on first use and shared by every control in the process, hence the mutex around
        // its contents.
        static SpriteCache cache;
        return cache;
    }

    // `reach` has to cover all that `draw` paints, to within the margin added below, as pixels
    // outside it are not copied. The drawer may be given either the caller's painter or one on a
    // sprite.
    template <class Draw>
    void draw(QPainter& p, const QRectF& reach, std::string key, Draw&& draw) {
        QImage* image = p.device() && p.device()->devType() == QInternal::Image
                            ? static_cast<QImage*>(p.device())
                            : nullptr;
        // A copied row fits only an image with the sprite's pixel format and one pixel per unit.
        // The transform, opacity, composition mode and brush origin are not in the key, so
        // anything but their defaults is drawn directly.
        if (!image || image->format() != QImage::Format_ARGB32_Premultiplied ||
            image->devicePixelRatio() != 1 || !p.paintEngine() ||
            p.paintEngine()->type() != QPaintEngine::Raster || !p.transform().isIdentity() ||
            p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
            !p.brushOrigin().isNull()) {
            draw(p);
            return;
        }
        // Rounded outwards, with 3 pixels for pens and soft edges, then cut to the image. A reach
        // from 10.5, 20 wide, covers 10 to 31 and becomes 27 pixels from 7.
        QRect area = reach.toAlignedRect().adjusted(-3, -3, 3, 3) & image->rect();
        QRect clip;
        if (p.hasClipping()) {
            const QRegion region = p.clipRegion();
            if (region.rectCount() != 1) {
                draw(p);
                return;
            }
            clip = region.boundingRect();
            // A clip through the control falls back: the drawing's own clips
            // replace the painter's.
            if (!clip.contains(area)) {
                draw(p);
                return;
            }
        }
        // Copying replaces pixels where drawing would blend with them, so even one pixel that is
        // not clear rules out the sprite.
        if (area.isEmpty() || !clear(*image, area)) {
            draw(p);
            return;
        }
        append(key, static_cast<int>(p.renderHints()));
        append(key, clip.x(), clip.y(), clip.width(), clip.height());
        // The position is part of the key: the same knob elsewhere in the image gets an entry of
        // its own.
        append(key, area.x(), area.y(), area.width(), area.height());

        // Held through the drawing and the copy, so another thread cannot evict the sprite while
        // it is read. The mutex is not recursive, so a drawer must not come back into the cache.
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) {
            // Drawn with the same painter state onto a clear image that
            // shares the device's origin, so every pixel comes out the same.
            QImage sprite(area.right() + 1, area.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and those outside the shape would be copied
            // too.
            sprite.fill(Qt::transparent);
            {
                // The inner block ends this painter before the image is counted and moved.
                QPainter sp(&sprite);
                sp.setRenderHints(p.renderHints());
                if (!clip.isNull()) sp.setClipRect(clip);
                draw(sp);
            }
            bytes_ += sprite.sizeInBytes();
            // The list gets a copy of the key before the index takes the original; trim() needs
            // the list's copy to find the index entry.
            lru_.push_front({key, std::move(sprite)});
            it = index_.emplace(std::move(key), lru_.begin()).first;
            // The new entry is at the front and trim() removes from the back, keeping at least
            // one, so `it` stays valid for the copy below.
            trim();
        } else if (it->second != lru_.begin()) {
            // Splicing moves the node without copying the picture, and the iterator held in the
            // index stays valid.
            lru_.splice(lru_.begin(), lru_, it->second);
        }
        const QImage& sprite = it->second->second;
        // Four bytes per pixel: an area 27 wide copies 108 bytes from each line.
        const size_t row = static_cast<size_t>(area.width()) * 4;
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(image->scanLine(y) + area.left() * 4,
                        sprite.constScanLine(y) + area.left() * 4, row);
    }

    // Appends the raw bytes of each value, so the arguments must be plain data without pointers or
    // padding. 0.0 and -0.0 differ in their bytes and merely make two entries.
    template <class... T>
    static void append(std::string& key, T... values) {
        (key.append(reinterpret_cast<const char*>(&values), sizeof(values)), ...);
    }

  private:
    static bool clear(const QImage& image, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x)
                if (line[x] != 0) return false;
        }
        return true;
    }

    void trim() {
        // A single picture over the byte limit stays until the next one arrives. Pictures above
        // 32768 bytes reach the byte limit before the entry limit: at 40000 bytes, 838 fit.
        while (lru_.size() > kMaxEntries || (bytes_ > kMaxBytes && lru_.size() > 1)) {
            bytes_ -= lru_.back().second.sizeInBytes();
            // The index entry goes first, since the key used to find it lives in the list node
            // removed next.
            index_.erase(lru_.back().first);
            lru_.pop_back();
        }
    }

    static constexpr size_t kMaxEntries = 1024;
    static constexpr qsizetype kMaxBytes = 32 << 20;
    using Entry = std::pair<std::string, QImage>;
    std::mutex mutex_;
    std::list<Entry> lru_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    qsizetype bytes_ = 0;
};

void append_rect(std::string& key, const QRectF& r) {
    SpriteCache::append(key, r.x(), r.y(), r.width(), r.height());
}

}  // namespace

void drawKnobUncached(QPainter& p, const QRectF& dial, double arcFraction, double pointerDegrees,
                      const QColor& accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a point inside the dial, so the outline's 1-point pen ends at the dial's edge.
    const QRectF disc = dial.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(studio_token("stroke"), 1));
    p.setBrush(studio_token("panelHi"));
    p.drawEllipse(disc);
    if (arcFraction > 0) {
        // The arc ends where the pointer points: a fraction of 0.375 spans 135 degrees from 135
        // and stops at 270, the top.
        QPen arc(accent, 2.5);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        p.setBrush(Qt::NoBrush);
        // Qt counts angles counter-clockwise in sixteenths; ours run clockwise.
        p.drawArc(disc, static_cast<int>(std::lround(-135 * 16.0)),
                  static_cast<int>(std::lround(-arcFraction * 360 * 16.0)));
    }
    QPen pointer(studio_token("text"), 1.5);
    pointer.setCapStyle(Qt::FlatCap);
    p.setPen(pointer);
    const double length = dial.width() / 2 - 4;
    // Screen y grows downwards, so increasing angles turn clockwise: 90 degrees points down and
    // 270 up.
    const double a = pointerDegrees * std::numbers::pi / 180;
    const QPointF c = dial.center();
    p.drawLine(c, c + QPointF(std::cos(a) * length, std::sin(a) * length));
    p.restore();
}

void drawFaderUncached(QPainter& p, const QRectF& track, double shownDB, const QColor& accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double h = track.height();
    const double cx = track.center().x();
    p.setPen(Qt::NoPen);
    p.setBrush(studio_token("stroke"));
    p.drawRoundedRect(QRectF(cx - 2, track.top(), 4, h), 2, 2);
    p.setBrush(with_alpha(studio_token("dim"), 0.5));
    // Placed by the same scale as the thumb, so the thumb's centre covers the mark at 0 dB.
    p.drawRect(QRectF(cx - 8, track.top() + studio_fader_zero_mark_top(h), 16, 1));
    const QRectF thumb(cx - 10, track.top() + studio_fader_thumb_top(shownDB, h), 20,
                       kFaderThumbHeight);
    // The shadow: black at 40 % blurred over 2 points, 1 point down.
    for (int i = 2; i >= 1; --i) {
        // The wider, fainter ring comes first, alpha 40 and then 80, and the overlaps darken
        // towards the thumb.
        p.setBrush(QColor(0, 0, 0, 40 * (3 - i)));
        p.drawRoundedRect(thumb.translated(0, 1).adjusted(-i, -i, i, i), 3 + i, 3 + i);
    }
    p.setBrush(QColor(0, 0, 0, 102));
    p.drawRoundedRect(thumb.translated(0, 1), 3, 3);
    p.setBrush(accent);
    p.drawRoundedRect(thumb, 3, 3);
    p.setBrush(with_alpha(studio_token("bg"), 0.4));
    p.drawRect(QRectF(thumb.left(), thumb.center().y() - 0.5, thumb.width(), 1));
    p.restore();
}

void drawMeterBar(QPainter& p, const QRectF& bar, double peakDB, double rmsDB) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The rounded shape is filled under rectangular clips: a rounded clip path
    // costs far more than the bar itself.
    QPainterPath shape;
    shape.addRoundedRect(bar, 3, 3);
    p.setPen(Qt::NoPen);
    p.fillPath(shape, studio_token("bg"));
    const double fill = std::max(0.0, studio_meter_fraction(rmsDB) * bar.height());
    if (fill > 0) {
        const QRectF body(bar.left(), bar.bottom() - fill, bar.width(), fill);
        // Stretched over the fill, not the bar: a short fill shows the whole gradient.
        QLinearGradient g(body.bottomLeft(), body.topLeft());
        g.setColorAt(0, studio_token("good"));
        // The lower 70 % of the fill is one flat colour; the blend to "warn" ends at 88 % and the
        // one to "bad" at the top.
        g.setColorAt(0.7, studio_token("good"));
        g.setColorAt(0.88, studio_token("warn"));
        g.setColorAt(1.0, studio_token("bad"));
        p.setClipRect(body);
        p.fillPath(shape, g);
    }
    if (peakDB > -60) {
        const double level = bar.bottom() - studio_meter_fraction(peakDB) * bar.height();
        // This replaces the fill's clip instead of narrowing it, so the peak line can stand above
        // the RMS fill. restore() brings back the caller's clip.
        p.setClipRect(QRectF(bar.left(), level - 0.75, bar.width(), 1.5));
        p.fillPath(shape, Qt::white);
    }
    p.restore();
}

void drawEqMiniUncached(QPainter& p, const QRectF& area, const StudioEqMini& eq) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(area, 5, 5);
    p.fillPath(shape, studio_token("bg"));
    // The curve and the dots stay 3 points inside the top and bottom edges.
    p.setClipRect(area);
    // From here on coordinates count from the area's corner, which is what the curve and the dots
    // are given.
    p.translate(area.topLeft());
    const double w = area.width();
    const double h = area.height();
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
    const auto bands = eq.effectiveBands();
    p.setPen(QPen(with_alpha(studio_token("cyan"), 0.9), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(eq.curvePath(bands, w, h));
    p.setPen(QPen(QColor(255, 255, 255, 179), 1));
    for (const auto& b : bands) {
        // A gain within 0.1 dB of zero counts as flat: 0.05 gets the cap colour, -0.5 gets cyan.
        p.setBrush(std::abs(b.gainDB) < 0.1 ? studio_token("faderCap") : studio_token("cyan"));
        p.drawEllipse(QPointF(eq.xOf(b.freqHz, w), eq.yOf(b.gainDB, h)), 3.5, 3.5);
    }
    p.restore();
}

void drawKnob(QPainter& p, const QRectF& dial, double arcFraction, double pointerDegrees,
              const QColor& accent) {
    // The letter keeps the controls apart, as the bytes after it could otherwise match another
    // control's key.
    std::string key("k");
    append_rect(key, dial);
    SpriteCache::append(key, arcFraction, pointerDegrees, accent.rgba64());
    // The disc's pen and the arc's round cap reach past the dial.
    SpriteCache::instance().draw(p, dial, std::move(key), [&](QPainter& q) {
        drawKnobUncached(q, dial, arcFraction, pointerDegrees, accent);
    });
}

void drawFader(QPainter& p, const QRectF& track, double shownDB, const QColor& accent) {
    std::string key("f");
    append_rect(key, track);
    SpriteCache::append(key, shownDB, accent.rgba64());
    // The thumb and its shadow are wider than the track.
    const double cx = track.center().x();
    // Fits the shadow exactly: the wider ring reaches 2 points past the 20-point thumb on each
    // side and 3 below it, and there is a point to spare above.
    const QRectF thumb(cx - 12, track.top() + studio_fader_thumb_top(shownDB, track.height()) - 2,
                       24, kFaderThumbHeight + 5);
    SpriteCache::instance().draw(p, track | thumb, std::move(key), [&](QPainter& q) {
        drawFaderUncached(q, track, shownDB, accent);
    });
}

void drawEqMini(QPainter& p, const QRectF& area, const StudioEqMini& eq) {
    std::string key("e");
    append_rect(key, area);
    // The curve and the dots are placed with these settings, so equal bands under another scale
    // need their own picture.
    SpriteCache::append(key, eq.sampleRate, eq.minF, eq.maxF, eq.gainSpan);
    // The same bands that drawEqMiniUncached() paints, so a change in any of their values leads to
    // a new key.
    for (const auto& b : eq.effectiveBands())
        SpriteCache::append(key, b.index, b.freqHz, b.gainDB, b.q);
    SpriteCache::instance().draw(p, area, std::move(key),
                                 [&](QPainter& q) { drawEqMiniUncached(q, area, eq); });
}

}  // namespace velkor::studio
