#include <QAtomicInt>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPolygonF>
#include <QRunnable>
#include <QSemaphore>
#include <QStaticText>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "velkor/studio/kit/automation_lane.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using theme::studio_mixed;
using theme::studio_rgb;
using theme::studio_token;

namespace {

// A clip's body, its stem's colour deep in the dark.
QColor clip_body_colour(uint32_t stemHex) { return studio_mixed(stemHex, 0x12121C, 0.16); }

QColor with_alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0) * c.alphaF()));
    return c;
}
// A 1-point line through the painter's fast hairline stroker.
QPen hairline(const QColor& c) {
    QPen pen(c, 1);
    pen.setCosmetic(true);
    return pen;
}
QColor white(double a) {
    return with_alpha(QColor(255, 255, 255), a);
}
QColor black(double a) {
    return with_alpha(QColor(0, 0, 0), a);
}

QFont ui_font(double pixels, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    f.setWeight(weight);
    return f;
}

// The clip names' face: the application's at 9 points, bold.
QFont name_font() {
    return ui_font(9, QFont::Bold);
}

// Text whose leading edge sits at x and whose line is centred on y.
void text_at(QPainter& p, const QString& s, double x, double y, const QFont& font,
             const QColor& c) {
    p.setFont(font);
    p.setPen(c);
    const QFontMetricsF m(font);
    p.drawText(QPointF(x, y + (m.ascent() - m.descent()) / 2), s);
}

void text_centred(QPainter& p, const QString& s, QPointF centre, const QFont& font,
                  const QColor& c) {
    const QFontMetricsF m(font);
    text_at(p, s, centre.x() - m.horizontalAdvance(s) / 2, centre.y(), font, c);
}

QLinearGradient token_gradient(QPointF from, QPointF to) {
    QLinearGradient g(from, to);
    for (const auto& stop : theme::kStudioGradientStops)
        g.setColorAt(stop.location, studio_rgb(stop.rgb));
    return g;
}

// The sliding accent across a shape's bounds.
QLinearGradient shimmer_fill(const QRectF& r, double phase) {
    return token_gradient(QPointF(r.left() - phase * r.width(), r.top()),
                          QPointF(r.right() + (1 - phase) * r.width(), r.bottom()));
}

double still_or(const TimelineFrame& f) {
    return f.reduceMotion ? 0.5 : f.shimmerPhase;
}

int64_t bar_ticks(const TimelineFrame& f) {
    return bar_length(f.timeSignature);
}

// One stroke of a batch of 1-point lines, through the painter's line
// drawer: lines of one style are gathered and handed over at once.
void stroke_lines(QPainter& p, const QList<QLineF>& lines, const QColor& c) {
    if (lines.isEmpty()) return;
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(c, 1);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawLines(lines);
    p.setRenderHint(QPainter::Antialiasing, smooth);
}

}  // namespace

namespace {
// The grid's lines from `top` to `bottom` points down.
void draw_grid(QPainter& p, const TimelineFrame& f, double top, double bottom) {
    const int64_t bar = bar_ticks(f);
    const double barPx = static_cast<double>(bar) * f.pxPerTick;
    if (bar <= 0 || barPx <= 0.5) return;
    const double width = f.size.width();
    const int64_t end = f.scroll + static_cast<int64_t>(width / f.pxPerTick);
    const int64_t stop = std::min(end + bar, f.lengthBars * bar);
    const int64_t stride = grid_stride(barPx);
    const auto grid = make_bar_grid(f.timeSignature, f.phaseAnchorTicks);
    std::set<int64_t> sectionStarts;
    for (const auto& s : f.sections)
        sectionStarts.insert(s.startBar);
    QList<QLineF> bars, sections;
    for (const auto& line : StudioTimelineMath::barLines(grid, f.scroll, stop, stride)) {
        const double x = f.tickX(line.ticks);
        if (x < -1 || x > width + 1) continue;
        (sectionStarts.contains(line.barNumber - 1) ? sections : bars)
            .append(QLineF(x, top, x, bottom));
    }
    stroke_lines(p, bars, white(0.06));
    stroke_lines(p, sections, white(0.12));
    const int64_t beat = 3840 / std::max(f.timeSignature.beatUnit, 1);
    if (static_cast<double>(beat) * f.pxPerTick >= 10 && stride == 1) {
        QList<QLineF> beats;
        for (const auto& line : StudioTimelineMath::barLines(grid, f.scroll - bar, stop, 1)) {
            for (int j = 1; j < f.timeSignature.beatsPerBar; ++j) {
                const double x = f.tickX(line.ticks + j * beat);
                if (x < -1 || x > width + 1) continue;
                beats.append(QLineF(x, top, x, bottom));
            }
        }
        stroke_lines(p, beats, white(0.03));
    }
}
}  // namespace

void drawGrid(QPainter& p, const TimelineFrame& f) { draw_grid(p, f, 0, f.size.height()); }

namespace {
bool tile_in_window(const TimelineTileDraw& tile, const PaintWindow* window) {
    if (!window) return true;
    const QRectF bins = tile.path.boundingRect();
    return window->touches(tile.x + bins.left() * tile.binWidth - 1,
                           tile.x + bins.right() * tile.binWidth + 1);
}
}  // namespace

void drawWaveform(QPainter& p, const TimelineWaveformDraw& w, const QRectF& rect, uint32_t stemHex,
                  bool dim) {
    drawWaveform(p, w, rect, stemHex, dim, nullptr);
}

void drawWaveform(QPainter& p, const TimelineWaveformDraw& w, const QRectF& rect, uint32_t stemHex,
                  bool dim, const PaintWindow* window) {
    const QColor colour = with_alpha(studio_rgb(stemHex), dim ? 0.28 : 0.75);
    for (const auto& tile : w.tiles) {
        if (!tile_in_window(tile, window)) continue;
        p.save();
        // Bins are a few points wide: edges need no smoothing, and smoothing
        // a 256-bin outline per clip is most of a frame's cost.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(tile.x, rect.center().y());
        p.scale(tile.binWidth, rect.height() / 2 - 3);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(tile.path);
        p.restore();
    }
    for (int i = 0; i < w.missing; ++i) {
        p.setPen(hairline(with_alpha(colour, 0.3)));
        p.drawLine(QPointF(rect.left(), rect.center().y()),
                   QPointF(rect.right(), rect.center().y()));
    }
}

void drawMidiNotes(QPainter& p, const TimelineNotesDraw& n, const QRectF& rect, double pxPerTick,
                   uint32_t stemHex, bool dim) {
    const QColor c = studio_rgb(stemHex);
    const QLineF mid(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    switch (n.kind) {
        case TimelineNotesDraw::Kind::unknown:
            p.setPen(hairline(with_alpha(c, dim ? 0.10 : 0.20)));
            p.drawLine(mid);
            return;
        case TimelineNotesDraw::Kind::empty: {
            QPen pen(with_alpha(c, dim ? 0.18 : 0.38), 1);
            pen.setDashPattern({3, 3});
            p.setPen(pen);
            p.drawLine(mid);
            return;
        }
        case TimelineNotesDraw::Kind::notes: {
            if (!n.bars) return;
            // Bars wholly outside the clip (and the painter's clip) fall
            // under its outline's clip: a point of margin either side. From
            // the clip's left edge.
            double from = -1, to = rect.width() + 1;
            if (p.hasClipping()) {
                const QRectF shown = p.clipBoundingRect();
                from = std::max(from, shown.left() - rect.left() - 1);
                to = std::min(to, shown.right() - rect.left() + 1);
            }
            const TimelineNoteLayout at(rect, n.bars->rows, pxPerTick);
            // Axis-aligned note bars fill without smoothing; a shade covers
            // what any of its bars covers: bars that overlap (a zoom far
            // out) fill as one.
            const bool smooth = p.testRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            const QTransform placed = p.worldTransform();
            p.translate(rect.left(), 0);
            for (int j = 0; j < 6; ++j) {
                QPainterPath shade;
                shade.setFillRule(Qt::WindingFill);
                for (const TimelineNoteBar& bar : n.bars->shades[j]) {
                    const double x = at.left(bar);
                    if (x > to) break;
                    if (x + at.width(bar) < from) continue;
                    shade.addRect(at.rect(bar));
                }
                if (shade.isEmpty()) continue;
                p.setBrush(with_alpha(c, (dim ? 0.28 : 1.0) * (0.45 + 0.55 * j / 5.0)));
                p.drawPath(shade);
            }
            p.setWorldTransform(placed);
            p.setRenderHint(QPainter::Antialiasing, smooth);
            return;
        }
    }
}

namespace {

// `std::round` (halves away from zero) without the library call it is
// where no instruction rounds so: exact within ±2^52, as pixel
// coordinates are (the difference from the truncated value is exact).
double round_half_away(double v) {
    if (!(std::abs(v) < 0x1p52)) return std::round(v);
    const double t = static_cast<double>(static_cast<int64_t>(v));
    return std::abs(v - t) >= 0.5 ? t + (v < 0 ? -1.0 : 1.0) : t;
}
// `std::floor` and `std::ceil` likewise, for what is done for every column or row.
double floor_near(double v) {
    if (!(std::abs(v) < 0x1p52)) return std::floor(v);
    const double t = static_cast<double>(static_cast<int64_t>(v));
    return t > v ? t - 1 : t;
}
double ceil_near(double v) {
    if (!(std::abs(v) < 0x1p52)) return std::ceil(v);
    const double t = static_cast<double>(static_cast<int64_t>(v));
    return t < v ? t + 1 : t;
}

// What paints work out once for every thread they run on (the pool's
// threads take paints in turn): kept under a lock, each value shared, so a
// paint goes on using one that the set has since dropped.
template <class Value, int Kind = 0>
class SharedKept {
  public:
    // The thread's own look-up in front of the shared one, without the lock
    // or a count taken on the value: what it holds stays until `trim`, which
    // only a paint's start calls, while no value found is in use.
    // In front of that, the last value found under each of a few hundred
    // slots of keys: a paint asks for the same few dozen again and again,
    // and a slot is a load where the map's look-up walks to a node.
    const Value* near(uint64_t key) const {
        Slot& slot = slotTable()[slotOf(key)];
        if (slot.value && slot.key == key) return slot.value;
        auto& m = nearby();
        const auto it = m.find(key);
        if (it == m.end()) return nullptr;
        slot = {key, it->second.get()};
        return slot.value;
    }
    const Value* hold(uint64_t key, std::shared_ptr<const Value> value) {
        const Value* held = (nearby()[key] = std::move(value)).get();
        slotTable()[slotOf(key)] = {key, held};
        return held;
    }
    static void trim() {
        if (nearby().size() > 4096) {
            nearby().clear();
            slotTable() = {};
        }
    }
    std::shared_ptr<const Value> find(uint64_t key) {
        const std::lock_guard lock(mutex_);
        const auto it = kept_.find(key);
        return it == kept_.end() ? nullptr : it->second;
    }
    std::shared_ptr<const Value> keep(uint64_t key, Value value) {
        auto made = std::make_shared<const Value>(std::move(value));
        const std::lock_guard lock(mutex_);
        if (kept_.size() > 4096) kept_.clear();
        return kept_.insert_or_assign(key, std::move(made)).first->second;
    }

  private:
    static std::unordered_map<uint64_t, std::shared_ptr<const Value>>& nearby() {
        thread_local std::unordered_map<uint64_t, std::shared_ptr<const Value>> m;
        return m;
    }
    struct Slot {
        uint64_t key = 0;
        const Value* value = nullptr;  // none: empty
    };
    static constexpr int kSlotBits = 9;
    static constexpr size_t kSlots = size_t{1} << kSlotBits;
    static size_t slotOf(uint64_t key) {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
    }
    static std::array<Slot, kSlots>& slotTable() {
        thread_local std::array<Slot, kSlots> s;
        return s;
    }
    std::mutex mutex_;
    std::unordered_map<uint64_t, std::shared_ptr<const Value>> kept_;
};

// What one paint of the rows shares between its clips: the clip names, each
// laid out once in the names' face (a project's names repeat: "Verse", take
// names) and placed where its clip starts, the same pixels as drawing the
// text afresh. Made and dropped within the paint, on its thread: a font
// engine is its thread's own. A clip drawn alone (`drawClip`) goes without:
// it is drawn as it always was, the pictures' reference.
// How a paint of the rows fills waveforms and note bars: as whole device
// pixels, a column at a time, straight into the target through the raster
// engine's rectangle fill, each column held to the clip's rounded outline
// where it runs through a corner, instead of filling outlines under a
// clip of the clip's shape. Only where the painter maps points to pixels
// by a scale and a move alone (no turn, no shear), on the raster engine.
class PixelSpans {
  public:
    explicit PixelSpans(const QPainter& p) {
        // No value kept is in use between paints.
        SharedKept<Side, kSides>::trim();
        SharedKept<std::vector<uchar>, kCorners>::trim();
        SharedKept<std::vector<uchar>, kLines>::trim();
        const QPaintEngine* engine = p.paintEngine();
        const QTransform m = p.deviceTransform();
        const QPaintDevice* device = p.device();
        usable_ = engine && engine->type() == QPaintEngine::Raster && device &&
                  device->devType() == QInternal::Image && m.type() <= QTransform::TxScale &&
                  m.m11() > 0 && m.m22() > 0;
        if (!usable_) return;
        auto* image = static_cast<QImage*>(const_cast<QPaintDevice*>(device));
        sx_ = m.m11();
        sy_ = m.m22();
        dx_ = m.dx();
        dy_ = m.dy();
        // What a fill can reach: the image within the painter's clip.
        QRectF reach(0, 0, image->width(), image->height());
        bool plainClip = true;
        if (p.hasClipping()) {
            const QRectF c = m.mapRect(p.clipBoundingRect());
            reach &= c;
            plainClip = p.clipRegion().rectCount() <= 1 && c.left() == std::floor(c.left()) &&
                        c.top() == std::floor(c.top()) && c.right() == std::floor(c.right()) &&
                        c.bottom() == std::floor(c.bottom());
        }
        lo_ = std::floor(reach.left());
        hi_ = std::ceil(reach.right());
        // Premultiplied 32-bit pixels under a plain painter are blended here
        // as the raster engine blends a colour over them; on any other the
        // engine fills the runs.
        const QImage::Format format = image->format();
        const bool premultiplied =
            format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ||
            format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888_Premultiplied;
        if (premultiplied && plainClip && !reach.isEmpty() &&
            p.compositionMode() == QPainter::CompositionMode_SourceOver && p.opacity() == 1) {
            image_ = image;
            rgbaOrder_ = format == QImage::Format_RGBX8888 ||
                         format == QImage::Format_RGBA8888_Premultiplied;
            clip_ = QRect(
                QPoint(static_cast<int>(reach.left()), static_cast<int>(reach.top())),
                QPoint(static_cast<int>(reach.right()) - 1, static_cast<int>(reach.bottom()) - 1));
        }
    }
    bool usable() const { return usable_; }
    // Whether pixels are blended here, straight into the image.
    bool direct() const { return image_ != nullptr; }

    // The clip's rounded outline (corners of 6 points, as `addRoundedRect`
    // rounds them: never more than half the side) as rows of device pixels:
    // the rows whose centres lie within it at the centre of column `c`.
    struct Body {
        QRectF r;
        double rx = 0, ry = 0;
        // The rows of a column between the corners, the same for each such
        // column: found at the first.
        mutable bool straight = false;
        mutable int straightTop = 0, straightBottom = -1;
        // The device columns whose centres lie within the body, and between
        // its corners (`bodyColumns`): found at the first column asked for.
        mutable bool counted = false;
        mutable int inFrom = 0, inTo = -1, midFrom = 0, midTo = -1;
    };
    static Body body(const QRectF& r) {
        return {r, std::min(6.0, r.width() / 2), std::min(6.0, r.height() / 2)};
    }
    [[gnu::always_inline]] bool bodyRows(const Body& b, int c, int& top, int& bottom) const {
        if (!b.counted) bodyColumns(b);
        if (c < b.inFrom || c > b.inTo) return false;
        if (b.straight && c >= b.midFrom && c <= b.midTo) {
            top = b.straightTop;
            bottom = b.straightBottom;
            return top <= bottom;
        }
        return bodyRowsAt(b, centreX(c), top, bottom);
    }
    // A device column's centre in points.
    double centreX(int c) const { return pointX(c + 0.5); }
    // The columns whose centres lie in [from, to] points, as far as the
    // fills reach (a column past either end stands for all beyond): the
    // same columns as comparing each one's centre would find (the centres
    // grow with the column), found from a first guess by those comparisons.
    std::pair<int, int> columnsWithin(double from, double to) const {
        if (!(from <= to)) return {0, -1};
        const int least = static_cast<int>(lo_) - 1, most = static_cast<int>(hi_) + 1;
        auto guess = [&](double v) {
            return static_cast<int>(std::clamp(v, static_cast<double>(least),
                                               static_cast<double>(most)));
        };
        int first = guess(std::ceil(sx_ * from + dx_ - 0.5));
        int last = guess(std::floor(sx_ * to + dx_ - 0.5));
        while (first > least && centreX(first - 1) >= from)
            --first;
        while (first < most && centreX(first) < from)
            ++first;
        while (last < most && centreX(last + 1) <= to)
            ++last;
        while (last > least && centreX(last) > to)
            --last;
        return {first, last};
    }
    void bodyColumns(const Body& b) const {
        std::tie(b.inFrom, b.inTo) = columnsWithin(b.r.left(), b.r.right());
        std::tie(b.midFrom, b.midTo) = columnsWithin(b.r.left() + b.rx, b.r.right() - b.rx);
        b.counted = true;
    }
    // `bodyRows` at `x` points, within the body.
    [[gnu::noinline]] bool bodyRowsAt(const Body& b, double x, int& top, int& bottom) const {
        double inset = 0;
        const double into = x < b.r.left() + b.rx    ? b.r.left() + b.rx - x
                            : x > b.r.right() - b.rx ? x - (b.r.right() - b.rx)
                                                     : 0;
        if (into > 0 && b.rx > 0) {
            const double u = std::min(into / b.rx, 1.0);
            inset = b.ry * (1 - std::sqrt(1 - u * u));
        } else if (b.straight) {
            top = b.straightTop;
            bottom = b.straightBottom;
            return top <= bottom;
        }
        top = rowFrom(sy_ * (b.r.top() + inset) + dy_);
        bottom = rowTo(sy_ * (b.r.bottom() - inset) + dy_);
        if (inset == 0) {
            b.straight = true;
            b.straightTop = top;
            b.straightBottom = bottom;
        }
        return top <= bottom;
    }

    // The device columns whose centres lie in [from, to) points.
    int columnFrom(double from) const {
        return static_cast<int>(std::max(std::ceil(sx_ * from + dx_ - 0.5), lo_));
    }
    int columnTo(double to) const {
        return static_cast<int>(std::min(std::ceil(sx_ * to + dx_ - 0.5), hi_)) - 1;
    }

    // Rows [top, bottom] of column `c`, merged with the run of columns
    // before it when they cover the same rows.
    void add(int c, int top, int bottom) {
        if (count_ > 0) {
            Run& last = runs_[count_ - 1];
            if (last.right == c - 1 && last.top == top && last.bottom == bottom) {
                last.right = c;
                return;
            }
        }
        push({c, c, top, bottom});
    }
    // Columns [left, right] of rows [top, bottom], as they are.
    void addRun(int left, int right, int top, int bottom) {
        push({left, right, top, bottom});
    }
    // Runs of one row in one colour that never overlap, blended as they
    // are found where pixels are blended here (`direct`): the same pixels as
    // added and filled together, without the list between.
    class RowBlend {
      public:
        RowBlend(PixelSpans& spans, const QColor& colour)
            : spans_(spans), c_(spans.image_ ? spans.premultiplied(colour) : 0), over_(c_) {}
        // Columns [left, right] of row `y`.
        void run(int left, int right, int y) {
            const QRect& clip = spans_.clip_;
            if (y < clip.top() || y > clip.bottom()) return;
            left = std::max(left, clip.left());
            right = std::min(right, clip.right());
            auto* row = reinterpret_cast<quint32*>(const_cast<uchar*>(spans_.image_->constBits()) +
                                                   y * spans_.image_->bytesPerLine());
            for (int x = left; x <= right; ++x)
                row[x] = over(row[x]);
        }

      private:
        // As `blend` lays the colour: the last pixel blended kept with what it became.
        quint32 over(quint32 d) {
            if (d != under_) {
                under_ = d;
                over_ = c_ + byte_mul(d, 255 - static_cast<int>(c_ >> 24));
            }
            return over_;
        }
        PixelSpans& spans_;
        quint32 c_, under_ = 0, over_;
    };
    // Fills what was added in `colour` and starts afresh.
    void fill(QPainter& p, const QColor& colour) {
        if (image_)
            blend(colour, runs());
        else
            for (const Run& run : runs())
                p.fillRect(
                    QRectF((run.left - dx_) / sx_, (run.top - dy_) / sy_,
                           (run.right - run.left + 1) / sx_, (run.bottom - run.top + 1) / sy_),
                    colour);
        count_ = 0;
    }

    // Forgets what was added.
    void drop() {
        count_ = 0;
        under_ = false;
    }

    // Device coordinates of a point.
    double deviceX(double x) const { return sx_ * x + dx_; }
    double scaleX() const { return sx_; }
    double offsetX() const { return dx_; }
    double deviceY(double y) const { return sy_ * y + dy_; }
    double pointX(double deviceX) const {
        // Divided by one, the same bits.
        return sx_ == 1 ? deviceX - dx_ : (deviceX - dx_) / sx_;
    }
    // The rows whose centres lie at or below `y`, at or above `y`.
    static int rowFrom(double y) { return static_cast<int>(ceil_near(y - 0.5)); }
    static int rowTo(double y) { return static_cast<int>(floor_near(y - 0.5)); }
    // A device coordinate on the 64ths of a pixel.
    static double onGrid(double v) { return round_half_away(v * 64) / 64; }
    // `rowFrom(onGrid(y))` and `rowTo(onGrid(y))`, counted in whole 64ths.
    static int gridRowFrom(double y) {
        int64_t at = 0;
        return grid64(y, at) ? static_cast<int>((at + 31) >> 6) : rowFrom(onGrid(y));
    }
    static int gridRowTo(double y) {
        int64_t at = 0;
        return grid64(y, at) ? static_cast<int>((at - 32) >> 6) : rowTo(onGrid(y));
    }
    // `y` on the 64ths of a pixel as `onGrid` rounds it, in 64ths; false
    // where it lies too far out for whole rows.
    static bool grid64(double y, int64_t& at) {
        const double v = y * 64;
        if (!(std::abs(v) < 0x1p40)) return false;
        const int64_t t = static_cast<int64_t>(v);
        const double rest = v - static_cast<double>(t);
        at = t + (rest >= 0.5) - (rest <= -0.5);
        return true;
    }
    // The pixel boundary nearest an edge, halves rounding up.
    static int edge(double v) { return static_cast<int>(floor_near(v + 0.5)); }
    // `edge(onGrid(v))`, counted in whole 64ths: the 64ths' count plus half
    // a pixel, floored to whole pixels.
    static int gridEdge(double v) {
        int64_t at = 0;
        return grid64(v, at) ? static_cast<int>((at + 32) >> 6) : edge(onGrid(v));
    }

    // Whether `coverBody` covers this body itself: wide and high enough for
    // its four corners' pixels to lie apart, on an image blended here.
    bool coversBody(const Body& b) const {
        if (!image_) return false;
        const double w = sx_ * b.r.width(), h = sy_ * b.r.height();
        const double rx = sx_ * b.rx, ry = sy_ * b.ry;
        return rx > 0 && ry > 0 && w >= 2 * (std::ceil(rx) + 2) + 2 &&
               h >= 2 * (std::ceil(ry) + 2) + 2;
    }

    // The pixels `fillBody` lays an opaque colour on over whatever lies
    // there (`coversBody`): the rows wholly within the body's top and
    // bottom, between its corners' boxes, within the fills' reach.
    QRect opaqueCore(const Body& b) const {
        if (!coversBody(b)) return {};
        const BodyBox box = bodyBox(b);
        return QRect(QPoint(box.left + box.bw, static_cast<int>(std::ceil(box.Y0))),
                     QPoint(box.right - box.bw, static_cast<int>(std::floor(box.Y1)) - 1)) &
               clip_;
    }

    // The clip's rounded body (`coversBody`) as the raster engine's smoothed
    // fill covers device pixels: each row's run of wholly covered pixels
    // (as far as the row lies within the body's top and bottom) and the
    // part-covered ones at its ends; a corner's pixels as the engine covers
    // them (`corner_mask`), the straight sides' by how far a pixel lies
    // between them. The same coverage as filling or clipping to the
    // outline, without rasterising it for every clip.
    void coverBody(const Body& b) {
        covers_.clear();
        partials_.clear();
        core_ = opaqueCore(b);
        const BodyBox box = bodyBox(b);
        const double X0 = box.X0, X1 = box.X1, Y0 = box.Y0, Y1 = box.Y1, rx = box.rx, ry = box.ry;
        const int bw = box.bw, bh = box.bh, left = box.left, right = box.right, top = box.top,
                  bottom = box.bottom;
        // The corners' boxes of pixels: columns [left, left + bw) and
        // (right - bw, right], rows [top, top + bh) and (bottom - bh, bottom].
        const double fx0 = X0 - left, fx1 = X1 - right, fy0 = Y0 - top, fy1 = Y1 - bottom;
        const std::vector<uchar>* masks[4] = {};
        const int yFrom = std::max(top, clip_.top());
        const int yTo = std::min(static_cast<int>(std::ceil(Y1)) - 1, clip_.bottom());
        const int lastBoxRow = top + bh - 1, firstLowRow = bottom - bh + 1;
        for (int y = yFrom; y <= yTo; ++y) {
            const double vy = std::min(y + 1.0, Y1) - std::max(static_cast<double>(y), Y0);
            if (vy <= 0) continue;
            Cover row{y, 0, -1, to_level(vy), static_cast<int>(partials_.size()), 0};
            const bool high = y <= lastBoxRow, low = y >= firstLowRow;
            if (high || low) {
                const int k = high ? 0 : 2;
                if (!masks[k]) masks[k] = cornerMask(k, fx0, high ? fy0 : fy1, rx, ry, bw, bh);
                if (!masks[k + 1])
                    masks[k + 1] = cornerMask(k + 1, fx1, high ? fy0 : fy1, rx, ry, bw, bh);
                const int my = high ? y - top : y - (bottom - bh + 1);
                const uchar* l = masks[k]->data() + my * bw;
                const uchar* r = masks[k + 1]->data() + my * bw;
                // On a row the body covers wholly from top to bottom, the
                // corners' wholly covered pixels next to the run join it.
                int inL = bw, inR = 0;
                if (row.fullLevel == 255) {
                    while (inL > 0 && l[inL - 1] == 255)
                        --inL;
                    while (inR < bw && r[inR] == 255)
                        ++inR;
                }
                for (int i = 0; i < inL; ++i)
                    if (l[i] > 0) partials_.emplace_back(left + i, l[i]);
                row.full0 = left + inL;
                row.full1 = right - bw + inR;
                for (int i = inR; i < bw; ++i)
                    if (r[i] > 0) partials_.emplace_back(right - bw + 1 + i, r[i]);
            } else {
                // Straight sides: a pixel is covered as far as it lies between them.
                const double hl = left + 1 - X0, hr = X1 - right;
                row.full0 = hl >= 1 ? left : left + 1;
                row.full1 = right - 1;
                if (hl < 1) partial(left, hl * vy);
                if (hr > 0) partial(right, hr * vy);
            }
            row.count = static_cast<int>(partials_.size()) - row.first;
            covers_.push_back(row);
        }
    }

    // A body's outline on the 64ths of a pixel, as the engine places an
    // outline (the same for a clip moved by whole pixels), its corners'
    // radii and boxes of pixels, and the pixels its edges lie in.
    struct BodyBox {
        double X0, X1, Y0, Y1, rx, ry;
        int bw, bh, left, right, top, bottom;
    };
    BodyBox bodyBox(const Body& b) const {
        auto grid = [](double v) { return std::floor(v * 64 + 0.5) / 64; };
        BodyBox box{};
        box.X0 = grid(deviceX(b.r.left()));
        box.X1 = grid(deviceX(b.r.right()));
        box.Y0 = grid(deviceY(b.r.top()));
        box.Y1 = grid(deviceY(b.r.bottom()));
        box.rx = sx_ * b.rx;
        box.ry = sy_ * b.ry;
        box.bw = static_cast<int>(std::ceil(box.rx)) + 2;
        box.bh = static_cast<int>(std::ceil(box.ry)) + 2;
        box.left = static_cast<int>(std::floor(box.X0));
        box.right = static_cast<int>(std::floor(box.X1));
        box.top = static_cast<int>(std::floor(box.Y0));
        box.bottom = static_cast<int>(std::floor(box.Y1));
        return box;
    }

    // The covered body filled in an opaque `colour`, as the smoothed fill
    // lays it over what is there.
    void fillBody(const QColor& colour) {
        const quint32 c = premultiplied(colour);
        struct Laid {
            int level = -1;  // none yet
            quint32 under = 0, over = 0;
        };
        constexpr int kLaid = 8;
        Laid laid[kLaid];
        uchar* bits = const_cast<uchar*>(image_->constBits());
        const qsizetype stride = image_->bytesPerLine();
        for (const Cover& row : covers_) {
            auto* line = reinterpret_cast<quint32*>(bits + row.y * stride);
            const int from = std::max(row.full0, clip_.left()),
                      to = std::min(row.full1, clip_.right());
            if (row.fullLevel == 255 && (c >> 24) == 255) {
                for (int x = from; x <= to; ++x)
                    line[x] = c;
            } else {
                for (int x = from; x <= to; ++x)
                    line[x] = over(c, row.fullLevel, line[x]);
            }
            for (int i = row.first; i < row.first + row.count; ++i) {
                const auto [x, level] = partials_[i];
                if (x < clip_.left() || x > clip_.right()) continue;
                // Down the straight sides a column's edge pixel is covered
                // alike over the same pixel row after row: each of a few
                // columns keeps its last blend with what it was made from.
                Laid& kept = laid[x & (kLaid - 1)];
                const quint32 d = line[x];
                if (kept.level != level || kept.under != d) kept = {level, d, over(c, level, d)};
                line[x] = kept.over;
            }
        }
    }

    // Whether `fillBodyUnder(colour, …)` lays the opaque core's first rows
    // of a column with the body: then the rows of each column may be
    // handed over as they are found (`addUnder`), taken as `fillBodyUnder`
    // takes the runs added: a column's first rows within the core are laid
    // with the body, the rest of them, and every later column's rows there,
    // blended after. Writing `top` over the body's colour is blending it
    // there, so the same pixels as runs merged across columns.
    bool startUnder(const QColor& colour) {
        under_ = false;
        if (!image_ || core_.isEmpty() || (premultiplied(colour) >> 24) != 255) return false;
        waveTop_.assign(core_.width(), 1);
        waveBottom_.assign(core_.width(), 0);
        rest_.clear();
        under_ = true;
        return true;
    }
    [[gnu::always_inline]] void addUnder(int c, int top, int bottom) {
        const QRect& core = core_;
        if (c >= core.left() && c <= core.right()) {
            const int i = c - core.left();
            const int t = std::max(top, core.top()), b = std::min(bottom, core.bottom());
            if (t <= b && waveTop_[i] > waveBottom_[i]) {
                waveTop_[i] = t;
                waveBottom_[i] = b;
                if (top < t || bottom > b) [[unlikely]]
                    restBeside(c, top, bottom, t, b);
                return;
            }
        }
        restRun(c, top, bottom);
    }
    // What of a column `addUnder` leaves to blend after: above and below
    // the core's rows [t, b], or all of it.
    [[gnu::noinline]] void restBeside(int c, int top, int bottom, int t, int b) {
        if (top < t) rest_.push_back({c, c, top, t - 1});
        if (bottom > b) rest_.push_back({c, c, b + 1, bottom});
    }
    [[gnu::noinline]] void restRun(int c, int top, int bottom) {
        rest_.push_back({c, c, top, bottom});
    }

    // The covered body filled in an opaque `colour` (as `fillBody`) with
    // what was added since blended over it in `top` (as `fill`), the same
    // pixels: where a run of the body's opaque core is the first laid on
    // its column there, it is written as `top` over `colour`, known
    // beforehand, rather than blended pixel by pixel; what is left (above
    // and below the core, past its columns, a column again) is blended.
    void fillBodyUnder(const QColor& colour, const QColor& top) {
        const quint32 c = premultiplied(colour);
        const QRect core = core_;
        const bool taken = under_;
        under_ = false;
        if ((c >> 24) != 255 || core.isEmpty() || !image_) {
            fillBody(colour);
            blend(top, runs());
            count_ = 0;
            return;
        }
        const quint32 w = premultiplied(top);
        const quint32 wc = w + byte_mul(c, 255 - static_cast<int>(w >> 24));
        const int n = core.width(), x0 = core.left(), x1 = core.right();
        const int y0 = core.top(), y1 = core.bottom();
        // Each core column's rows of `top` (none: first > last), unless
        // they were taken column by column (`addUnder`).
        if (!taken) {
            waveTop_.assign(n, 1);
            waveBottom_.assign(n, 0);
            rest_.clear();
        }
        auto keepAll = [&](int l, int r, int t, int b) { rest_.push_back({l, r, t, b}); };
        for (const Run& run : runs()) {
            const int l = std::max(run.left, x0), r = std::min(run.right, x1);
            const int t = std::max(run.top, y0), b = std::min(run.bottom, y1);
            bool fresh = l <= r && t <= b;
            for (int x = l; fresh && x <= r; ++x)
                fresh = waveTop_[x - x0] > waveBottom_[x - x0];
            if (!fresh) {
                keepAll(run.left, run.right, run.top, run.bottom);
                continue;
            }
            for (int x = l; x <= r; ++x) {
                waveTop_[x - x0] = t;
                waveBottom_[x - x0] = b;
            }
            if (run.left < l) keepAll(run.left, l - 1, run.top, run.bottom);
            if (run.right > r) keepAll(r + 1, run.right, run.top, run.bottom);
            if (run.top < t) keepAll(l, r, run.top, t - 1);
            if (run.bottom > b) keepAll(l, r, b + 1, run.bottom);
        }
        uchar* bits = const_cast<uchar*>(image_->constBits());
        const qsizetype stride = image_->bytesPerLine();
        const int* tops = waveTop_.data();
        const int* bottoms = waveBottom_.data();
        fillBody(colour);
        for (int i = 0; i < n; ++i) {
            // Read once: the pixels written could be taken to alias them.
            const int from = tops[i], rows = bottoms[i] - from + 1;
            uchar* at = bits + from * stride + (x0 + i) * 4;
            int k = 0;
            // Four rows a step down the column, then what is left.
            for (; k + 4 <= rows; k += 4, at += 4 * stride) {
                *reinterpret_cast<quint32*>(at) = wc;
                *reinterpret_cast<quint32*>(at + stride) = wc;
                *reinterpret_cast<quint32*>(at + 2 * stride) = wc;
                *reinterpret_cast<quint32*>(at + 3 * stride) = wc;
            }
            for (; k < rows; ++k, at += stride)
                *reinterpret_cast<quint32*>(at) = wc;
        }
        blend(top, rest_);
        count_ = 0;
    }

    // A fade over the covered body: black from `alphaFrom` at device column
    // `from` to `alphaTo` at `to` (a linear gradient, padded past its ends),
    // filled over the columns [from, to] as a smoothed rectangle the body's
    // height clipped smoothly to the body: each pixel covered as far as both
    // cover it.
    void fade(double from, double to, double alphaFrom, double alphaTo) {
        // A rectangle's edges go through the engine's scanline rasteriser,
        // on the 65,536ths of a pixel (and the same once moved by whole pixels).
        from = std::floor(from * 65536 + 0.5) / 65536;
        to = std::floor(to * 65536 + 0.5) / 65536;
        if (!(to > from)) return;
        const int a0 = to_level(alphaFrom), a1 = to_level(alphaTo);
        uchar* bits = const_cast<uchar*>(image_->constBits());
        const qsizetype stride = image_->bytesPerLine();
        const int xFrom = std::max(static_cast<int>(std::floor(from)), clip_.left());
        const int xTo = std::min(static_cast<int>(std::ceil(to)) - 1, clip_.right());
        if (xTo < xFrom) return;
        // Each column's gradient level and how far the rectangle covers it.
        auto& alpha = fadeAlpha_;
        auto& across = fadeAcross_;
        alpha.resize(xTo - xFrom + 1);
        across.resize(xTo - xFrom + 1);
        for (int x = xFrom; x <= xTo; ++x) {
            const double t = std::clamp((x + 0.5 - from) / (to - from), 0.0, 1.0);
            // The gradient's table of 1,024 steps, each between its stops in 256ths.
            const int step = static_cast<int>(t * 1023 + 0.5);
            const int dist = static_cast<int>(256.0 * step / 1023);
            alpha[x - xFrom] = static_cast<uchar>((a0 * (256 - dist) + a1 * dist) >> 8);
            const double part = std::min(x + 1.0, to) - std::max(static_cast<double>(x), from);
            across[x - xFrom] = static_cast<uchar>(std::clamp(part, 0.0, 1.0) * 255 + 0.5);
        }
        // Where the body covers a whole row, a column's level is the same on
        // every such row.
        auto& whole = fadeWhole_;
        whole.resize(xTo - xFrom + 1);
        for (int i = 0; i <= xTo - xFrom; ++i)
            whole[i] = static_cast<uchar>(div255(alpha[i] * across[i]));
        auto& wasUnder = fadeUnder_;
        auto& wasOver = fadeOver_;
        wasUnder.resize(xTo - xFrom + 1);
        wasOver.resize(xTo - xFrom + 1);
        for (int i = 0; i <= xTo - xFrom; ++i) {
            // Kept from a pixel of nothing, which darkens to the black alone.
            wasUnder[i] = 0;
            wasOver[i] = whole[i] != 0 ? quint32(whole[i]) << 24 : 0;
        }
        for (const Cover& row : covers_) {
            auto* line = reinterpret_cast<quint32*>(bits + row.y * stride);
            auto darken = [&](int x, int a) {
                if (a != 0) line[x] = (quint32(a) << 24) + byte_mul(line[x], 255 - a);
            };
            // The rectangle spans the body's rows: covered as the body's full run is.
            const int down = row.fullLevel;
            auto put = [&](int x, int clipLevel) {
                if (x < xFrom || x > xTo) return;
                const int cover = div255(div255(across[x - xFrom] * down) * clipLevel);
                darken(x, div255(alpha[x - xFrom] * cover));
            };
            const int from = std::max(row.full0, xFrom), to = std::min(row.full1, xTo);
            if (down == 255) {
                // Down a column the pixels under the fade mostly repeat (the
                // body, a waveform over it): each column's last pixel
                // darkened is kept with what it became.
                for (int x = from; x <= to; ++x) {
                    const int i = x - xFrom;
                    const quint32 d = line[x];
                    if (d != wasUnder[i]) {
                        const int a = whole[i];
                        wasUnder[i] = d;
                        wasOver[i] = a != 0 ? (quint32(a) << 24) + byte_mul(d, 255 - a) : d;
                    }
                    line[x] = wasOver[i];
                }
            } else {
                for (int x = from; x <= to; ++x)
                    put(x, down);
            }
            // A row's part-covered pixels come left to right (`coverBody`):
            // past the fade's last column none is darkened.
            for (int i = row.first; i < row.first + row.count && partials_[i].first <= xTo; ++i)
                put(partials_[i].first, partials_[i].second);
        }
    }

    // A smoothed 1-point hairline from (x1, y) to (x2, y) points over the
    // covered body (`coverBody`), clipped smoothly to it, `times` times in
    // `colour`, as the engine's line under the body's clip: each pixel the
    // line covers blended by that times the body's cover of it. Instead of
    // clipping to the outline for the line alone (a clip whose waveform or
    // notes are not there yet). The line's cover comes from the engine's own
    // stroke of a line over nothing that lies alike within its pixels
    // (`lineLevels`). False where the line runs outside the rows it may.
    bool centreLineFits(double y) const {
        const double Y = deviceY(y);
        return image_ && Y >= 2 && Y <= image_->height() - 3;
    }
    bool centreLine(double x1, double x2, double y, const QColor& colour, int times) {
        if (!centreLineFits(y)) return false;
        // As the engine's line drawer takes the ends: cut a pixel past the
        // image's sides, then on its 64ths of a pixel, truncated.
        const double X1 = std::max(deviceX(x1), -1.0);
        const double X2 = std::min(deviceX(x2), image_->width() + 1.0);
        if (!(X2 > X1) || times <= 0) return true;
        const int a = static_cast<int>(X1 * 64), b = static_cast<int>(X2 * 64);
        const int v = static_cast<int>(deviceY(y) * 64);
        if (b == a) return true;
        // The line's pixels lie as a line's whose ends lie alike within
        // their pixels; past a dozen pixels its middle is all alike.
        const int n = (b >> 6) - (a >> 6);
        const int kept = std::min(n, kLineSpan);
        const std::vector<uchar>* levels = lineLevels(a & 63, b & 63, v & 63, kept);
        const int w = kept + 7;
        const quint32 c = premultiplied(colour);
        uchar* bits = const_cast<uchar*>(image_->constBits());
        const qsizetype stride = image_->bytesPerLine();
        const int x0 = a >> 6;
        int keptCover = -1;  // none yet
        quint32 keptUnder = 0, keptOver = 0;
        for (int j = 0; j < 5; ++j) {
            const int y = (v >> 6) - 2 + j;
            if (y < clip_.top() || y > clip_.bottom()) continue;
            const Cover* row = nullptr;
            for (const Cover& r : covers_)
                if (r.y == y) row = &r;
            if (!row) continue;
            const uchar* from = levels->data() + static_cast<size_t>(j) * w;
            auto* line = reinterpret_cast<quint32*>(bits + y * stride);
            const int first = std::max(x0 - 3, clip_.left());
            const int last = std::min(x0 + n + 3, clip_.right());
            // A row the line's middle does not reach (above or below the
            // line) is walked at its ends alone.
            const bool middle = n - 5 > kLineSpan / 2;
            const bool skipMiddle = middle && from[kLineSpan / 2 + 3] == 0;
            for (int x = first; x <= last; ++x) {
                const int d = x - x0;
                if (skipMiddle && d >= kLineSpan / 2 && d < n - 5) {
                    x = x0 + n - 6;
                    continue;
                }
                const int at = d <= kLineSpan / 2 - 1 ? d + 3
                               : d >= n - 5         ? d - n + kept + 3
                                                    : kLineSpan / 2 + 3;
                const int level = from[at];
                if (level == 0) continue;
                int body = 0;
                if (x >= row->full0 && x <= row->full1) {
                    body = row->fullLevel;
                } else {
                    for (int k = row->first; k < row->first + row->count; ++k)
                        if (partials_[k].first == x) body = partials_[k].second;
                }
                const int cover = div255(level * body);
                if (cover == 0) continue;
                // Along the line's middle the same cover lies over mostly the
                // body's one colour: the last pixel laid is kept with what it became.
                const quint32 under = line[x];
                if (cover != keptCover || under != keptUnder) {
                    keptCover = cover;
                    keptUnder = under;
                    keptOver = under;
                    for (int t = 0; t < times; ++t)
                        keptOver = over(c, cover, keptOver);
                }
                line[x] = keptOver;
            }
        }
        return true;
    }

    // A clip's outline (a smoothed hairline round `o`, corners of
    // `radius`) whose top and bottom lie along rows of pixel centres, on an
    // unscaled image blended here: as `outline_with_rows` paints it, each
    // side's corners and stub ends stroked by the engine once for their
    // place within a pixel (and kept for every paint) and laid over the
    // image, the long top and bottom filled as their rows. False where it
    // does not apply.
    bool outline(const QRectF& o, double radius, const QColor& colour) {
        if (!image_ || rgbaOrder_ || sx_ != 1 || sy_ != 1 || dx_ != std::floor(dx_) ||
            dy_ != std::floor(dy_))
            return false;
        const double x1 = o.left() + dx_, x2 = o.right() + dx_;
        const double y1 = o.top() + dy_, y2 = o.bottom() + dy_;
        if (y2 - y1 < 2 * radius + 1 || std::floor(y1 - 0.5) != y1 - 0.5 ||
            std::floor(y2 - 0.5) != y2 - 0.5)
            return false;
        const double left = std::ceil(x1 + radius) + 1, right = std::floor(x2 - radius) - 1;
        // The two sides' pixels apart, with a column between them.
        if (right - left < 6) return false;
        const int top = static_cast<int>(y1 - 0.5), bottom = static_cast<int>(y2 - 0.5);
        const int h = bottom - top + 3;
        const int l0 = static_cast<int>(std::floor(x1)) - 1;
        const int r0 = static_cast<int>(right) - 2;
        const Side* a =
            side(false, x1 - (l0 + 1), static_cast<int>(left) - l0 + 2, h, radius, colour);
        const Side* b = side(true, x2 - std::floor(x2), static_cast<int>(std::floor(x2)) + 2 - r0,
                             h, radius, colour);
        lay(*a, l0, top - 1);
        lay(*b, r0, top - 1);
        const quint32 c = premultiplied(colour);
        uchar* bits = const_cast<uchar*>(image_->constBits());
        const qsizetype stride = image_->bytesPerLine();
        for (const int y : {top, bottom}) {
            if (y < clip_.top() || y > clip_.bottom()) continue;
            auto* line = reinterpret_cast<quint32*>(bits + y * stride);
            const int from = std::max(static_cast<int>(left), clip_.left());
            const int to = std::min(static_cast<int>(right) - 1, clip_.right());
            // Along the row lies mostly the body's one colour: the last
            // pixel blended is kept with what it became.
            quint32 under = 0, laid = over(c, 255, 0);
            for (int x = from; x <= to; ++x) {
                const quint32 d = line[x];
                if (d != under) {
                    under = d;
                    laid = over(c, 255, d);
                }
                line[x] = laid;
            }
        }
        return true;
    }

  private:
    // Which of the shapes kept for every paint a set holds.
    enum : int { kSides = 1, kCorners = 2, kLines = 3 };
    struct Run {
        int left, right, top, bottom;
    };
    void push(const Run& run) {
        if (count_ == runs_.size()) [[unlikely]]
            grow();
        runs_[count_++] = run;
    }
    [[gnu::noinline]] void grow() { runs_.resize(2 * count_ + 1024); }
    std::span<const Run> runs() const { return {runs_.data(), count_}; }
    // The pixels past which a centre line's middle is all alike.
    static constexpr int kLineSpan = 12;
    // How the engine's smoothed 1-point hairline covers the pixels of a
    // line across, from `fx1` 64ths into a pixel to `fx2` into the pixel `n`
    // on, `fy` 64ths down a pixel: (n + 7) × 5 levels, from three columns
    // before its first pixel and two rows above its own. Each kept for every
    // paint.
    static const std::vector<uchar>* lineLevels(int fx1, int fx2, int fy, int n) {
        static SharedKept<std::vector<uchar>, kLines> kept;
        const uint64_t key = uint64_t(fx1) | uint64_t(fx2) << 6 | uint64_t(fy) << 12 |
                             uint64_t(n) << 18;
        if (const auto* near = kept.near(key)) return near;
        if (auto it = kept.find(key)) return kept.hold(key, std::move(it));
        const int w = n + 7, h = 5;
        QImage box(w, h, QImage::Format_ARGB32_Premultiplied);
        box.fill(Qt::transparent);
        {
            QPainter p(&box);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(hairline(QColor(255, 255, 255)));
            // Whole 64ths: the drawer takes them as they are.
            p.drawLine(QPointF((3 * 64 + fx1) / 64.0, (2 * 64 + fy) / 64.0),
                       QPointF(((3 + n) * 64 + fx2) / 64.0, (2 * 64 + fy) / 64.0));
        }
        std::vector<uchar> levels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const quint32*>(box.constScanLine(y));
            for (int x = 0; x < w; ++x)
                levels[static_cast<size_t>(y) * w + x] = static_cast<uchar>(line[x] >> 24);
        }
        return kept.hold(key, kept.keep(key, std::move(levels)));
    }
    // One side of an outline as the engine strokes it over nothing:
    // premultiplied pixels, w × h, laid over the image by `lay`. Only each
    // row's columns from its first to its last that is not transparent are
    // kept, row after row: the sides of a zoom's clips lie at many places
    // within a pixel, and what a paint reads of them stays small.
    struct Side {
        int w = 0, h = 0;
        struct Row {
            int first = 0, last = -1;  // none: first > last
            int at = 0;                // where column `first` lies in `pixels`
        };
        std::vector<Row> rows;
        std::vector<quint32> pixels;
    };
    // The left side: its column 0 one left of the outline's left edge's
    // pixel, `fx` that edge's place within its pixel plus one, `w` columns
    // to one past the top and bottom stubs' end; the right side: its last
    // column one right of the right edge's pixel, `fx` that edge's place
    // within its pixel. Row 0 is the one above the top line's.
    static const Side* side(bool right, double fx, int w, int h, double radius,
                            const QColor& colour) {
        static SharedKept<Side, kSides> kept;
        // On the 64ths of a pixel: a stroke half a 64th from its place
        // shades its pixels a level or so apart at most.
        const auto q = [](double v) { return static_cast<uint64_t>(std::lround(v * 64)); };
        const uint64_t key = uint64_t(right) | q(fx) << 1 | uint64_t(w & 0xff) << 10 |
                             uint64_t(h & 0xfff) << 18 | q(radius) << 30;
        const uint64_t full = key ^ (uint64_t(colour.rgba()) * 0x9E3779B97F4A7C15ull);
        if (const Side* near = kept.near(full); near && near->w == w && near->h == h) return near;
        if (auto it = kept.find(full); it && it->w == w && it->h == h)
            return kept.hold(full, std::move(it));
        QImage box(w, h, QImage::Format_ARGB32_Premultiplied);
        box.fill(Qt::transparent);
        {
            QPainter p(&box);
            p.setRenderHint(QPainter::Antialiasing, true);
            // The outline's own points, as `outline_with_rows` makes them.
            constexpr double kappa = 0.5522847498;
            const double r = radius, k = 1 - kappa;
            const double y1 = 1.5, y2 = h - 1.5;
            QPainterPath path;
            if (!right) {
                const double x1 = 1 + std::lround(fx * 64) / 64.0, lx = w - 2;
                path.moveTo(x1 + r, y1);
                path.lineTo(lx, y1);
                path.moveTo(lx, y2);
                path.lineTo(x1 + r, y2);
                path.cubicTo(x1 + k * r, y2, x1, y2 - k * r, x1, y2 - r);
                path.lineTo(x1, y1 + r);
                path.cubicTo(x1, y1 + k * r, x1 + k * r, y1, x1 + r, y1);
            } else {
                const double x2 = w - 2 + std::lround(fx * 64) / 64.0, rx = 2;
                path.moveTo(rx, y1);
                path.lineTo(x2 - r, y1);
                path.cubicTo(x2 - k * r, y1, x2, y1 + k * r, x2, y1 + r);
                path.lineTo(x2, y2 - r);
                path.cubicTo(x2, y2 - k * r, x2 - k * r, y2, x2 - r, y2);
                path.lineTo(rx, y2);
            }
            QPen pen(colour, 1);
            pen.setCosmetic(true);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        Side out{w, h, std::vector<Side::Row>(h), {}};
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(box.constScanLine(y));
            int first = 0, last = w - 1;
            while (first < w && !row[first])
                ++first;
            while (last >= first && !row[last])
                --last;
            out.rows[y] = {first, last, static_cast<int>(out.pixels.size())};
            out.pixels.insert(out.pixels.end(), row + first, row + last + 1);
        }
        return kept.hold(full, kept.keep(full, std::move(out)));
    }
    // A side's pixels over the image, its top left at (x, y). Along the
    // straight sides the same pixel of the side lies over the same pixel of
    // the image row after row (the body's edge, the grid under it): each
    // column's last blend is kept with what it was made from.
    void lay(const Side& s, int x, int y) {
        uchar* bits = const_cast<uchar*>(image_->constBits());
        const qsizetype stride = image_->bytesPerLine();
        // No side pixel is 0 where it is laid: a kept 0 matches none.
        laidSide_.assign(s.w, 0);
        laidUnder_.resize(s.w);
        laidOver_.resize(s.w);
        quint32* keptSide = laidSide_.data();
        quint32* keptUnder = laidUnder_.data();
        quint32* keptOver = laidOver_.data();
        for (int j = std::max(0, clip_.top() - y); j < s.h && y + j <= clip_.bottom(); ++j) {
            auto* line = reinterpret_cast<quint32*>(bits + (y + j) * stride);
            const Side::Row& row = s.rows[j];
            const quint32* from = s.pixels.data() + row.at;
            const int to = std::min(row.last, clip_.right() - x);
            for (int i = std::max(row.first, clip_.left() - x); i <= to; ++i) {
                const quint32 t = from[i - row.first];
                if (!t) continue;
                const quint32 d = line[x + i];
                if (t != keptSide[i] || d != keptUnder[i]) {
                    keptSide[i] = t;
                    keptUnder[i] = d;
                    keptOver[i] = t + byte_mul(d, 255 - static_cast<int>(t >> 24));
                }
                line[x + i] = keptOver[i];
            }
        }
    }
    // A row of the covered body: wholly covered [full0, full1] (as far as
    // `fullLevel` says), the part-covered pixels partials_[first, first + count).
    struct Cover {
        int y, full0, full1, fullLevel, first, count;
    };
    // A part of a pixel covered as the engine's rasteriser levels it: in
    // 256ths, a whole pixel 255.
    static int to_level(double coverage) {
        return std::min(static_cast<int>(std::clamp(coverage, 0.0, 1.0) * 256), 255);
    }
    void partial(int x, double coverage) {
        const int level = to_level(coverage);
        if (level > 0) partials_.emplace_back(x, static_cast<uchar>(level));
    }
    static int div255(int v) { return (v + (v >> 8) + 0x80) >> 8; }

    // A corner's box of bw × bh pixels (0 top left, 1 top right, 2 bottom
    // left, 3 bottom right) as the raster engine covers it, filling the
    // rounded outline itself with the corner's edges `fx`, `fy` into their
    // box's first (left, top) or last (right, bottom) pixel: the engine's
    // own flattening of the arc. Each kept for every paint, on the 64ths of
    // a pixel the engine places an outline on.
    static const std::vector<uchar>* cornerMask(int corner, double fx, double fy, double rx,
                                                double ry, int bw, int bh) {
        static SharedKept<std::vector<uchar>, kCorners> kept;
        const auto q = [](double v) { return static_cast<uint64_t>(std::lround(v * 64)); };
        const uint64_t key = uint64_t(corner) | q(fx) << 2 | q(fy) << 9 | q(rx) << 16 | q(ry) << 32;
        if (const auto* near = kept.near(key)) return near;
        if (auto it = kept.find(key)) return kept.hold(key, std::move(it));
        QImage box(bw, bh, QImage::Format_ARGB32_Premultiplied);
        box.fill(Qt::transparent);
        {
            QPainter p(&box);
            p.setRenderHint(QPainter::Antialiasing, true);
            const double x = (corner & 1) ? bw - 1 + std::lround(fx * 64) / 64.0 - 4 * bw
                                          : std::lround(fx * 64) / 64.0;
            const double y = (corner & 2) ? bh - 1 + std::lround(fy * 64) / 64.0 - 4 * bh
                                          : std::lround(fy * 64) / 64.0;
            QPainterPath outline;
            outline.addRoundedRect(QRectF(x, y, 4 * bw, 4 * bh), rx, ry);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255));
            p.drawPath(outline);
        }
        std::vector<uchar> levels(static_cast<size_t>(bw) * bh);
        for (int y = 0; y < bh; ++y) {
            const auto* line = reinterpret_cast<const quint32*>(box.constScanLine(y));
            for (int x = 0; x < bw; ++x)
                levels[static_cast<size_t>(y) * bw + x] = static_cast<uchar>(line[x] >> 24);
        }
        return kept.hold(key, kept.keep(key, std::move(levels)));
    }
    // Each byte of `x` times `a` / 255, as the raster engine rounds it.
    static quint32 byte_mul(quint32 x, int a) {
        quint32 t = (x & 0xff00ff) * a;
        t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return x | t;
    }
    // A premultiplied colour covering a pixel by `level`, over it.
    static quint32 over(quint32 c, int level, quint32 d) {
        // An opaque colour wholly covering hides what is under it.
        if (level == 255 && (c >> 24) == 255) return c;
        const quint32 s = level == 255 ? c : byte_mul(c, level);
        return s + byte_mul(d, 255 - static_cast<int>(s >> 24));
    }

    // The colour as the raster engine lays it over a pixel: premultiplied,
    // in the image's byte order (one pixel filled by the engine tells).
    quint32 premultiplied(const QColor& colour) {
        const QRgb key = colour.rgba();
        for (const auto& [k, v] : colours_)
            if (k == key) return v;
        quint32 v = probed(colour);
        if (rgbaOrder_) {
            // ARGB as a word to R, G, B, A in memory.
            const uchar bytes[4] = {static_cast<uchar>(v >> 16), static_cast<uchar>(v >> 8),
                                    static_cast<uchar>(v), static_cast<uchar>(v >> 24)};
            std::memcpy(&v, bytes, 4);
        }
        colours_.emplace_back(key, v);
        return v;
    }
    // The pixel the engine fills with `colour` over nothing, premultiplied
    // ARGB: kept for the thread from paint to paint under the colour's 16 bits
    // a channel (all the engine takes of it), instead of a painter opened on
    // a pixel for each colour of each paint.
    static quint32 probed(const QColor& colour) {
        thread_local std::unordered_map<quint64, quint32> kept;
        const quint64 key = colour.rgba64();
        if (const auto it = kept.find(key); it != kept.end()) return it->second;
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        probe.fill(Qt::transparent);
        {
            QPainter q(&probe);
            q.fillRect(QRect(0, 0, 1, 1), colour);
        }
        const quint32 v = reinterpret_cast<const quint32*>(probe.constBits())[0];
        if (kept.size() > 4096) kept.clear();
        kept.emplace(key, v);
        return v;
    }
    // Source over, as the engine blends a solid colour: the colour plus
    // each channel of the pixel times the colour's remaining alpha.
    void blend(const QColor& colour, std::span<const Run> runs) {
        const quint32 c = premultiplied(colour);
        // Alpha is the word's top byte in either order.
        const quint32 rest = 255 - (c >> 24);
        // The painter holds the image detached: its own pixels, written in place.
        uchar* bits = const_cast<uchar*>(image_->constBits());
        const qsizetype stride = image_->bytesPerLine();
        quint32 under = 0, over = c;
        auto put = [&](quint32& pixel) {
            // Under a clip's content lies mostly its body's one colour.
            const quint32 d = pixel;
            if (d != under) {
                under = d;
                quint32 rb = (d & 0x00ff00ff) * rest;
                rb = ((rb + ((rb >> 8) & 0x00ff00ff) + 0x00800080) >> 8) & 0x00ff00ff;
                quint32 ag = ((d >> 8) & 0x00ff00ff) * rest;
                ag = (ag + ((ag >> 8) & 0x00ff00ff) + 0x00800080) & 0xff00ff00;
                over = c + (rb | ag);
            }
            pixel = over;
        };
        for (const Run& run : runs) {
            const int left = std::max(run.left, clip_.left());
            const int right = std::min(run.right, clip_.right());
            const int top = std::max(run.top, clip_.top());
            const int bottom = std::min(run.bottom, clip_.bottom());
            if (left == right) {
                // A waveform's column: down it, a pixel a row.
                uchar* at = bits + top * stride + left * 4;
                for (int y = top; y <= bottom; ++y, at += stride)
                    put(*reinterpret_cast<quint32*>(at));
                continue;
            }
            for (int y = top; y <= bottom; ++y) {
                auto* row = reinterpret_cast<quint32*>(bits + y * stride);
                for (int x = left; x <= right; ++x)
                    put(row[x]);
            }
        }
    }

    bool usable_ = false;
    double sx_ = 1, sy_ = 1, dx_ = 0, dy_ = 0;
    double lo_ = 0, hi_ = 0;
    // Runs [0, count_) of runs_: a column's run added in place, without
    // the vector's growth path on every one.
    std::vector<Run> runs_;
    size_t count_ = 0;
    QImage* image_ = nullptr;  // blended here; none: the engine fills the runs
    bool rgbaOrder_ = false;
    QRect clip_;
    std::vector<std::pair<QRgb, quint32>> colours_;
    std::vector<Cover> covers_;
    std::vector<std::pair<int, uchar>> partials_;
    std::vector<uchar> fadeAlpha_, fadeAcross_, fadeWhole_;
    std::vector<quint32> fadeUnder_, fadeOver_;
    std::vector<quint32> laidSide_, laidUnder_, laidOver_;  // `lay`'s, a column each
    // The covered body's opaque core (`opaqueCore`), and what `fillBodyUnder`
    // lays with it: each core column's rows of the colour on top, the runs
    // left to blend after.
    QRect core_;
    bool under_ = false;  // rows taken column by column since `startUnder`
    std::vector<int> waveTop_, waveBottom_;
    std::vector<Run> rest_;
};

bool tile_edges(const QPainterPath& path, std::vector<QPointF>& upper,
                std::vector<QPointF>& lower);
bool mirrored(const std::vector<QPointF>& upper, const std::vector<QPointF>& lower);

// A tile's outline as its two edges (`tile_edges`), and whether the lower
// is the upper turned over.
struct TileEdges {
    QPainterPath path;  // held, so that no other path takes its place while kept
    std::vector<QPointF> upper, lower;
    bool shaped = false, turned = false;
    uint64_t usedIn = 0;  // the thread's paint that last asked
};

class RowPaint {
  public:
    explicit RowPaint(const QPainter& p) : font_(name_font()), spans_(p) {
        const QFontMetricsF m(font_);
        ascent_ = m.ascent();
        descent_ = m.descent();
        ++tiles().paint;
    }
    PixelSpans& spans() { return spans_; }
    // Scratch kept from clip to clip.
    std::vector<int>& tops() { return tops_; }
    std::vector<int>& bottoms() { return bottoms_; }
    std::vector<uint64_t>& mask() { return mask_; }
    std::vector<uint64_t>& inside() { return inside_; }
    const QFont& font() const { return font_; }
    // The names' pen in `ink`, kept while the ink stays (a row's clips
    // share their stem's): a painter given the pen it holds knows it by its
    // shared data, where a pen made afresh from the colour is compared
    // field by field.
    const QPen& namePen(const QColor& ink) {
        if (!namePen_ || namePen_->color() != ink) namePen_.emplace(ink);
        return *namePen_;
    }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    // A name laid out in the names' face, kept for the thread from paint to
    // paint (a zoom lays out the same names every frame) under the face's
    // key: another face lays its names afresh.
    const QStaticText& name(const std::string& text) {
        thread_local std::unordered_map<std::string, QStaticText> kept;
        thread_local QString keptFace;
        if (fontKey_.isEmpty()) fontKey_ = font_.key();
        if (fontKey_ != keptFace) {
            kept.clear();
            keptFace = fontKey_;
        }
        auto it = kept.find(text);
        if (it == kept.end()) {
            if (kept.size() > 4096) kept.clear();
            QStaticText laid(QString::fromStdString(text));
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font_);
            it = kept.emplace(text, std::move(laid)).first;
        }
        return it->second;
    }

    // A tile's edges, kept for the thread from paint to paint under its
    // path's shared data (the tile store's paths stay the same from frame to
    // frame): a zoom walks every visible tile's outline again each frame.
    // What no paint since the one before asked for is dropped.
    // In front of the map, the last edges found under each of a few hundred
    // slots of keys (the map's nodes stay where they are until dropped).
    const TileEdges& edges(const QPainterPath& path) {
        Tiles& t = tiles();
        static_assert(sizeof(QPainterPath) == sizeof(void*));
        const void* key = nullptr;
        std::memcpy(&key, &path, sizeof key);
        auto& slot = t.front[(reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >>
                             (64 - Tiles::kSlotBits)];
        if (slot.second && slot.first == key) {
            slot.second->usedIn = t.paint;
            return *slot.second;
        }
        auto it = t.kept.find(key);
        if (it == t.kept.end()) {
            if (t.kept.size() >= 2 * t.usedBefore + 256) {
                std::erase_if(t.kept, [&](const auto& e) { return e.second.usedIn + 1 < t.paint; });
                t.usedBefore = t.kept.size();
                t.front = {};
            }
            TileEdges e;
            e.path = path;
            e.shaped = tile_edges(path, e.upper, e.lower);
            e.turned = e.shaped && mirrored(e.upper, e.lower);
            it = t.kept.emplace(key, std::move(e)).first;
        }
        it->second.usedIn = t.paint;
        slot = {key, &it->second};
        return it->second;
    }

  private:
    struct Tiles {
        std::unordered_map<const void*, TileEdges> kept;
        static constexpr int kSlotBits = 9;
        static constexpr size_t kSlots = size_t{1} << kSlotBits;
        std::array<std::pair<const void*, TileEdges*>, kSlots> front{};
        uint64_t paint = 0;
        size_t usedBefore = 0;
    };
    static Tiles& tiles() {
        thread_local Tiles t;
        return t;
    }
    QFont font_;
    std::optional<QPen> namePen_;
    QString fontKey_;
    double ascent_ = 0, descent_ = 0;
    PixelSpans spans_;
    std::vector<int> tops_, bottoms_;
    std::vector<uint64_t> mask_, inside_;
};

void draw_clip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d,
               const PaintWindow* window, RowPaint* texts);

// A tile's outline as its two edges, each left to right: the upper edge
// (i, -h) as the outline runs it, the lower (i, +h) from its far end
// back. False when the outline is not that shape.
bool tile_edges(const QPainterPath& path, std::vector<QPointF>& upper,
                std::vector<QPointF>& lower) {
    upper.clear();
    lower.clear();
    const int n = path.elementCount();
    if (n < 4 || !path.elementAt(0).isMoveTo()) return false;
    int i = 0;
    for (; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (i > 0 && (!e.isLineTo() || e.x <= upper.back().x())) break;
        upper.emplace_back(e.x, e.y);
    }
    for (; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!e.isLineTo() || (!lower.empty() && e.x >= lower.back().x())) break;
        lower.emplace_back(e.x, e.y);
    }
    // What follows can only close the outline back to its start.
    for (; i < n; ++i)
        if (path.elementAt(i).x != upper.front().x()) return false;
    std::reverse(lower.begin(), lower.end());
    return upper.size() >= 2 && lower.size() >= 2 && lower.front().x() == upper.front().x() &&
           lower.back().x() == upper.back().x();
}

// The edge's height at `x` within it, by its straight pieces (`n` points);
// `at` is a piece starting at or before `x`, moved on as `x` grows.
[[gnu::always_inline]] inline double edge_at(const QPointF* edge, size_t n, size_t& at, double x) {
    while (at + 2 < n && edge[at + 1].x() <= x)
        ++at;
    const QPointF a = edge[at], b = edge[at + 1];
    // A tile's pieces are mostly a bin wide: divided by one, the same bits.
    const double w = b.x() - a.x();
    const double t = std::clamp(w == 1 ? x - a.x() : (x - a.x()) / w, 0.0, 1.0);
    return a.y() + t * (b.y() - a.y());
}

// The least and the greatest the edge reaches over [from, to], which lie
// at or after the last span asked for; `at` is the piece reached, `x` and
// `y` the last span's end and the height there, which is mostly where the
// next span starts. Inlined into the column walk, which holds them: it is
// asked once or twice for every column of every waveform.
[[gnu::always_inline]] inline void edge_reach(const QPointF* edge, size_t n, size_t& at, double& x,
                                              double& y, double from, double to, double& lo,
                                              double& hi) {
    const double start = from == x ? y : edge_at(edge, n, at, from);
    lo = start;
    hi = start;
    // The points inside the span; the piece `to` lies in is at or past the last of them.
    size_t k = at + 1;
    for (; k < n && edge[k].x() < to; ++k) {
        lo = std::min(lo, edge[k].y());
        hi = std::max(hi, edge[k].y());
    }
    at = std::min(k - 1, n - 2);
    const double end = edge_at(edge, n, at, to);
    x = to;
    y = end;
    lo = std::min(lo, end);
    hi = std::max(hi, end);
}

// Whether the lower edge is the upper one turned over (the tiles' outlines
// are): its reach is then the upper's, negated, to the last bit.
bool mirrored(const std::vector<QPointF>& upper, const std::vector<QPointF>& lower) {
    if (upper.size() != lower.size()) return false;
    for (size_t i = 0; i < upper.size(); ++i)
        if (lower[i].x() != upper[i].x() || lower[i].y() != -upper[i].y()) return false;
    return true;
}

// A waveform as one run of pixels per device column: from the highest its
// outline reaches over the column to the lowest, so that every pixel the
// outline's own fill would show is there and none lies more than the column
// beside the outline. False when a tile's outline is not two edges.
// `under`: the covered body's colour, filled here with the waveform
// (`fillBodyUnder`); when false is answered, nothing is filled.
bool waveform_spans(QPainter& p, RowPaint& rp, const TimelineWaveformDraw& w, const QRectF& rect,
                    uint32_t stemHex, bool dim, const PaintWindow* window,
                    const QColor* under = nullptr) {
    PixelSpans& spans = rp.spans();
    const PixelSpans::Body body = PixelSpans::body(rect);
    const double cy = rect.center().y(), a = rect.height() / 2 - 3;
    const int bodyFrom = spans.columnFrom(rect.left()), bodyTo = spans.columnTo(rect.right());
    const bool columnsUnder = under && spans.startUnder(*under);
    for (const auto& tile : w.tiles) {
        if (!tile_in_window(tile, window)) continue;
        const TileEdges& edges = rp.edges(tile.path);
        if (!edges.shaped) {
            spans.drop();
            return false;
        }
        const auto& upper = edges.upper;
        const auto& lower = edges.lower;
        if (!(tile.binWidth > 0)) continue;
        // Only what lies within the clip shows: a column's reach is taken
        // over its part within the clip.
        const double binsFrom = std::max(upper.front().x(), (rect.left() - tile.x) / tile.binWidth);
        const double binsTo = std::min(upper.back().x(), (rect.right() - tile.x) / tile.binWidth);
        if (binsTo < binsFrom) continue;
        const double x0 = spans.deviceX(tile.x + binsFrom * tile.binWidth);
        const double x1 = spans.deviceX(tile.x + binsTo * tile.binWidth);
        const int from = std::max(bodyFrom, static_cast<int>(std::floor(x0)));
        const int to = std::min(bodyTo, static_cast<int>(std::ceil(x1)) - 1);
        const QPointF* up = upper.data();
        const QPointF* down = lower.data();
        const size_t upN = upper.size(), downN = lower.size();
        const double tileX = tile.x, binWidth = tile.binWidth;
        const double sx = spans.scaleX(), dx = spans.offsetX();
        // Once for each kind of outline (the lower edge the upper turned
        // over: its reach needs no walk of its own) and of scale, what the
        // columns read held here, where the rows they write cannot reach it.
        auto columns = [&]<bool Turned, bool Unscaled>() {
            size_t atU = 0, atL = 0;
            double xU = std::numeric_limits<double>::quiet_NaN(), yU = 0;
            double xL = std::numeric_limits<double>::quiet_NaN(), yL = 0;
            // `PixelSpans::pointX`; divided by one, the same bits.
            auto pointX = [&](int c) {
                const double v = c;
                return Unscaled ? v - dx : (v - dx) / sx;
            };
            // The body's rows between its corners, once found.
            bool straight = false;
            int straightTop = 0, straightBottom = -1, midFrom = 0, midTo = -1;
            // A column's far side is the next one's near side.
            double near = (pointX(from) - tileX) / binWidth;
            for (int c = from; c <= to; ++c) {
                const double far = (pointX(c + 1) - tileX) / binWidth;
                const double b0 = std::max(binsFrom, near);
                const double b1 = std::min(binsTo, far);
                near = far;
                if (b1 < b0) continue;
                int bt = 0, bb = 0;
                if (straight && c >= midFrom && c <= midTo) {
                    bt = straightTop;
                    bb = straightBottom;
                } else {
                    if (!spans.bodyRows(body, c, bt, bb)) continue;
                    if (body.straight) {
                        straight = true;
                        straightTop = body.straightTop;
                        straightBottom = body.straightBottom;
                        midFrom = body.midFrom;
                        midTo = body.midTo;
                    }
                }
                double upLo, upHi, downLo, downHi;
                edge_reach(up, upN, atU, xU, yU, b0, b1, upLo, upHi);
                if (Turned) {
                    downLo = -upHi;
                    downHi = -upLo;
                } else {
                    edge_reach(down, downN, atL, xL, yL, b0, b1, downLo, downHi);
                }
                const double yu = cy + a * (a >= 0 ? upLo : upHi);
                const double yl = cy + a * (a < 0 ? downLo : downHi);
                // On the raster engine's grid of 64ths of a pixel, as its fill
                // rounds the outline's points: a row whose centre the outline
                // misses by less than that is one the engine fills.
                int top = PixelSpans::gridRowFrom(spans.deviceY(std::min(yu, yl)));
                int bottom = PixelSpans::gridRowTo(spans.deviceY(std::max(yu, yl)));
                top = std::max(top, bt);
                bottom = std::min(bottom, bb);
                if (top > bottom) continue;
                if (columnsUnder)
                    spans.addUnder(c, top, bottom);
                else
                    spans.add(c, top, bottom);
            }
        };
        if (edges.turned)
            sx == 1 ? columns.template operator()<true, true>()
                    : columns.template operator()<true, false>();
        else
            sx == 1 ? columns.template operator()<false, true>()
                    : columns.template operator()<false, false>();
    }
    const QColor colour = with_alpha(studio_rgb(stemHex), dim ? 0.28 : 0.75);
    if (under)
        spans.fillBodyUnder(*under, colour);
    else
        spans.fill(p, colour);
    return true;
}

// Note bars as whole device pixels, aliased: the pixels within the bars of
// a shade (and within the clip's outline), each blended once however many
// bars of the shade cover it, as the shade's outline fills.
void note_spans(QPainter& p, RowPaint& rp, const TimelineNotesDraw& n, const QRectF& rect,
                double pxPerTick, uint32_t stemHex, bool dim) {
    if (!n.bars) return;
    PixelSpans& spans = rp.spans();
    const PixelSpans::Body body = PixelSpans::body(rect);
    const QColor c = studio_rgb(stemHex);
    const int from = spans.columnFrom(rect.left()), to = spans.columnTo(rect.right());
    if (to < from) return;
    const int width = to - from + 1;
    // The body's rows in each column, and the pixels a shade covers.
    auto& tops = rp.tops();
    auto& bottoms = rp.bottoms();
    tops.assign(width, 0);
    bottoms.assign(width, -1);
    int rowsFrom = INT_MAX, rowsTo = INT_MIN;
    for (int k = 0; k < width; ++k)
        if (spans.bodyRows(body, from + k, tops[k], bottoms[k])) {
            rowsFrom = std::min(rowsFrom, tops[k]);
            rowsTo = std::max(rowsTo, bottoms[k]);
        }
    if (rowsTo < rowsFrom) return;
    const int height = rowsTo - rowsFrom + 1;
    // Each row of pixels as bits, a column a bit: the body's pixels, and
    // those a shade's bars cover.
    const int words = (width + 63) / 64;
    const size_t cells = static_cast<size_t>(words) * height;
    auto& inside = rp.inside();
    inside.assign(cells, 0);
    // The body is convex: a row's pixels within it are one run of columns,
    // found from either end (past a corner at most).
    auto covers = [&](int k, int y) { return tops[k] <= y && y <= bottoms[k]; };
    for (int y = rowsFrom; y <= rowsTo; ++y) {
        int k0 = 0, k1 = width - 1;
        while (k0 < width && !covers(k0, y))
            ++k0;
        while (k1 > k0 && !covers(k1, y))
            --k1;
        if (k0 > k1) continue;
        uint64_t* row = inside.data() + static_cast<size_t>(y - rowsFrom) * words;
        const int w0 = k0 / 64, w1 = k1 / 64;
        for (int w = w0; w <= w1; ++w) {
            const int lo = w == w0 ? k0 % 64 : 0, hi = w == w1 ? k1 % 64 : 63;
            row[w] = (~uint64_t{0} >> (63 - hi)) & (~uint64_t{0} << lo);
        }
    }
    auto& mask = rp.mask();
    mask.assign(cells, 0);
    // A bar's sides, from the clip's left edge, to pixel edges: counted from
    // the clip's edge's whole pixel and on the 64ths of a pixel the engine
    // places an outline on, so that a clip moved by whole pixels rounds its
    // bars alike, whatever the last bits of the sum.
    const double origin = spans.deviceX(rect.left());
    const int originPixel = static_cast<int>(std::floor(origin));
    const double within = origin - originPixel;
    auto sideEdge = [&](double x) {
        return originPixel + PixelSpans::gridEdge(within + spans.scaleX() * x);
    };
    // Bars wholly outside the columns filled are left out (a point of
    // margin either side); from the clip's left edge.
    const double shownFrom = spans.pointX(from) - rect.left() - 1;
    const double shownTo = spans.pointX(to + 1) - rect.left() + 1;
    const TimelineNoteLayout at(rect, n.bars->rows, pxPerTick);
    for (int j = 0; j < 6; ++j) {
        const auto& shade = n.bars->shades[j];
        if (shade.empty()) continue;
        int markedFrom = INT_MAX, markedTo = INT_MIN;
        for (const TimelineNoteBar& bar : shade) {
            const double x0 = at.left(bar);
            if (x0 > shownTo) break;
            const double x1 = x0 + at.width(bar);
            if (x1 < shownFrom) continue;
            const double y0 = at.y(bar), y1 = y0 + at.barHeight;
            // As the engine rounds an aliased rectangle's edges to pixels.
            const int left = std::max(sideEdge(x0), from) - from;
            const int right = std::min(sideEdge(x1) - 1, to) - from;
            const int top = std::max(PixelSpans::edge(spans.deviceY(y0)), rowsFrom);
            const int bottom = std::min(PixelSpans::edge(spans.deviceY(y1)) - 1, rowsTo);
            if (left > right || top > bottom) continue;
            markedFrom = std::min(markedFrom, top);
            markedTo = std::max(markedTo, bottom);
            const int w0 = left / 64, w1 = right / 64;
            for (int y = top; y <= bottom; ++y) {
                uint64_t* row = mask.data() + static_cast<size_t>(y - rowsFrom) * words;
                for (int w = w0; w <= w1; ++w) {
                    const int lo = w == w0 ? left % 64 : 0, hi = w == w1 ? right % 64 : 63;
                    row[w] |= (~uint64_t{0} >> (63 - hi)) & (~uint64_t{0} << lo);
                }
            }
        }
        const QColor shadeColour = with_alpha(c, (dim ? 0.28 : 1.0) * (0.45 + 0.55 * j / 5.0));
        const bool direct = spans.direct();
        PixelSpans::RowBlend blend(spans, shadeColour);
        auto addRun = [&](int left, int right, int y) {
            if (direct)
                blend.run(left, right, y);
            else
                spans.addRun(left, right, y, y);
        };
        for (int y = markedFrom; y <= markedTo; ++y) {
            uint64_t* row = mask.data() + static_cast<size_t>(y - rowsFrom) * words;
            const uint64_t* in = inside.data() + static_cast<size_t>(y - rowsFrom) * words;
            // Runs of set bits, carried across words.
            int start = -1;
            for (int w = 0; w < words; ++w) {
                const uint64_t bits = row[w] & in[w];
                row[w] = 0;
                int at = 0;
                while (at < 64) {
                    if (start < 0) {
                        const uint64_t rest = bits & (~uint64_t{0} << at);
                        if (!rest) break;
                        at = std::countr_zero(rest);
                        start = w * 64 + at;
                    }
                    const uint64_t gaps = ~bits & (~uint64_t{0} << at);
                    if (!gaps) break;  // the run goes on into the next word
                    const int end = std::countr_zero(gaps);
                    addRun(from + start, from + w * 64 + end - 1, y);
                    start = -1;
                    at = end;
                }
            }
            if (start >= 0) addRun(from + start, from + width - 1, y);
        }
        if (!direct) spans.fill(p, shadeColour);
    }
}

}  // namespace

void drawClip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d) {
    drawClip(p, f, d, nullptr);
}

void drawClip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d,
              const PaintWindow* window) {
    draw_clip(p, f, d, window, nullptr);
}

namespace {

// A clip's outline, a smoothed hairline round `o` with corners of `radius`,
// where its top and bottom lie along rows of pixel centres on a plain
// painter (no scale, full opacity, source over): those two lines cover
// their row of pixels wholly and nothing beside it, so all but their ends
// are filled as the row's pixels, and the painter strokes the rest, the
// corners and sides, as it strokes them within the whole outline: in the
// outline's own order, each piece meeting the filled rows with a flat end
// on a pixel's edge. The same pixels, without the stroker's walk along the
// long sides (`TimelineDraw.ClipOutlinesAreTodaysPixels`). False where it
// does not apply.
bool outline_with_rows(QPainter& p, const QRectF& o, double radius, const QColor& colour) {
    if (p.deviceTransform().type() != QTransform::TxNone ||
        !p.testRenderHint(QPainter::Antialiasing) || p.opacity() != 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const double x1 = o.left(), x2 = o.right(), y1 = o.top(), y2 = o.bottom();
    // Narrower or lower than its corners, the painter rounds it otherwise.
    if (y2 - y1 < 2 * radius + 1 || std::floor(y1 - 0.5) != y1 - 0.5 ||
        std::floor(y2 - 0.5) != y2 - 0.5)
        return false;
    const double left = std::ceil(x1 + radius) + 1, right = std::floor(x2 - radius) - 1;
    if (right - left < 1) return false;
    // The painter's own rounded outline: its control points, from the top
    // left corner's end clockwise.
    constexpr double kappa = 0.5522847498;
    const double rx = radius, ry = radius, k = 1 - kappa;
    QPainterPath ends;
    ends.moveTo(x1 + rx, y1);
    ends.lineTo(left, y1);
    ends.moveTo(right, y1);
    ends.lineTo(x2 - rx, y1);
    ends.cubicTo(x2 - k * rx, y1, x2, y1 + k * ry, x2, y1 + ry);
    ends.lineTo(x2, y2 - ry);
    ends.cubicTo(x2, y2 - k * ry, x2 - k * rx, y2, x2 - rx, y2);
    ends.lineTo(right, y2);
    ends.moveTo(left, y2);
    ends.lineTo(x1 + rx, y2);
    ends.cubicTo(x1 + k * rx, y2, x1, y2 - k * ry, x1, y2 - ry);
    ends.lineTo(x1, y1 + ry);
    ends.cubicTo(x1, y1 + k * ry, x1 + k * rx, y1, x1 + rx, y1);
    QPen pen = hairline(colour);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(ends);
    p.fillRect(QRectF(left, y1 - 0.5, right - left, 1), colour);
    p.fillRect(QRectF(left, y2 - 0.5, right - left, 1), colour);
    return true;
}

void draw_clip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d,
               const PaintWindow* window, RowPaint* texts) {
    const QRectF r = d.frame;
    const auto& c = d.clip;
    const uint32_t hex = d.stemHex;
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    // A paint of the rows blending straight into its image covers the body
    // and its fades itself (`PixelSpans::coverBody`), within a few levels
    // of the engine's smoothed fill and clip, instead of rasterising the
    // outline for the fill and again for the clip under the fades.
    const bool ownBody = texts && smooth && texts->spans().coversBody(PixelSpans::body(r));
    std::optional<QPainterPath> bodyPath;
    auto body = [&]() -> const QPainterPath& {
        if (!bodyPath) {
            bodyPath.emplace();
            bodyPath->addRoundedRect(r, 6, 6);
        }
        return *bodyPath;
    };
    const QColor bodyColour = clip_body_colour(hex);
    // A paint of the rows on the raster engine fills the content as device
    // pixels held to the outline at its corners, and clips to the outline
    // only for the fades (or not at all where it covers the body itself).
    const bool pixelFill =
        texts && smooth && texts->spans().usable() &&
        (c.isMidi ? d.notes.kind == TimelineNotesDraw::Kind::notes
                  : d.waveform.missing == 0);
    bool filled = false;
    // A clip whose tiles or notes are not all there yet shows its centre
    // line: over a body covered here, laid as pixels too (`centreLine`)
    // where the line lies wholly within the image.
    const int centreLines =
        c.isMidi ? (d.notes.kind == TimelineNotesDraw::Kind::unknown ? 1 : 0)
                 : d.waveform.missing;
    const bool pixelCentre = ownBody && !pixelFill && centreLines > 0 &&
                             (c.isMidi || d.waveform.tiles.empty()) &&
                             texts->spans().centreLineFits(r.center().y());
    if (ownBody) {
        texts->spans().coverBody(PixelSpans::body(r));
        // A waveform is laid with the body it lies on.
        if (pixelFill && !c.isMidi)
            filled = waveform_spans(p, *texts, d.waveform, r, hex, d.provisional, window,
                                    &bodyColour);
        if (!filled) texts->spans().fillBody(bodyColour);
        if (pixelCentre) {
            const QColor line =
                c.isMidi ? with_alpha(studio_rgb(hex), d.provisional ? 0.10 : 0.20)
                         : with_alpha(with_alpha(studio_rgb(hex), d.provisional ? 0.28 : 0.75), 0.3);
            filled = texts->spans().centreLine(r.left(), r.right(), r.center().y(), line,
                                               centreLines);
        }
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(bodyColour);
        p.drawPath(body());
    }

    const bool fadeIn = c.fadeInTicks > 0 &&
                        in_window(window, r.left() - 1,
                                  r.left() + static_cast<double>(c.fadeInTicks) * f.pxPerTick + 1);
    const bool fadeOut =
        c.fadeOutTicks > 0 &&
        in_window(window, r.right() - static_cast<double>(c.fadeOutTicks) * f.pxPerTick - 1,
                  r.right() + 1);
    const double fadeInW = std::min(r.width(), static_cast<double>(c.fadeInTicks) * f.pxPerTick);
    const double fadeOutW = std::min(r.width(), static_cast<double>(c.fadeOutTicks) * f.pxPerTick);
    // Note bars and waveform tiles fill unsmoothed, and the painter clips
    // afresh each time smoothing is turned off or on under a clip: in a
    // paint of the rows, smoothing goes off before the outline clips, so it
    // is clipped unsmoothed once, and smoothly only again when fades follow
    // (the same clips, the same pixels). What draws smoothed under the
    // outline (a centre line) keeps the order it had.
    if (pixelFill && !(ownBody && !c.isMidi)) {
        if (c.isMidi) {
            note_spans(p, *texts, d.notes, r, f.pxPerTick, hex, d.provisional);
            filled = true;
        } else {
            filled = waveform_spans(p, *texts, d.waveform, r, hex, d.provisional, window);
        }
    }
    if (filled && ownBody) {
        PixelSpans& spans = texts->spans();
        if (fadeIn) spans.fade(spans.deviceX(r.left()), spans.deviceX(r.left() + fadeInW), 0.55, 0);
        if (fadeOut)
            spans.fade(spans.deviceX(r.right() - fadeOutW), spans.deviceX(r.right()), 0, 0.55);
    } else {
        const bool aliasedFill =
            !filled && texts && smooth &&
            (c.isMidi ? d.notes.kind == TimelineNotesDraw::Kind::notes
                      : d.waveform.missing == 0 &&
                            std::any_of(d.waveform.tiles.begin(), d.waveform.tiles.end(),
                                        [&](const TimelineTileDraw& t) {
                                            return tile_in_window(t, window);
                                        }));
        p.save();
        if (!filled || fadeIn || fadeOut) {
            if (aliasedFill) p.setRenderHint(QPainter::Antialiasing, false);
            p.setClipPath(body(), Qt::IntersectClip);
        }
        if (!filled) {
            if (c.isMidi)
                drawMidiNotes(p, d.notes, r, f.pxPerTick, hex, d.provisional);
            else
                drawWaveform(p, d.waveform, r, hex, d.provisional, window);
        }
        if (aliasedFill && (fadeIn || fadeOut)) p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        if (fadeIn) {
            QLinearGradient g(r.left(), 0, r.left() + fadeInW, 0);
            g.setColorAt(0, black(0.55));
            g.setColorAt(1, black(0));
            p.setBrush(g);
            p.drawRect(QRectF(r.left(), r.top(), fadeInW, r.height()));
        }
        if (fadeOut) {
            QLinearGradient g(r.right() - fadeOutW, 0, r.right(), 0);
            g.setColorAt(0, black(0));
            g.setColorAt(1, black(0.55));
            p.setBrush(g);
            p.drawRect(QRectF(r.right() - fadeOutW, r.top(), fadeOutW, r.height()));
        }
        p.restore();
    }

    const QColor stem = studio_rgb(hex);
    const QColor edge = with_alpha(stem, d.provisional ? 0.80 : 0.45);
    const QRectF outlineRect = r.adjusted(0.5, 0.5, -0.5, -0.5);
    if (!texts || (!(ownBody && p.testRenderHint(QPainter::Antialiasing) &&
                     texts->spans().outline(outlineRect, 6, edge)) &&
                   !outline_with_rows(p, outlineRect, 6, edge))) {
        p.setBrush(Qt::NoBrush);
        p.setPen(hairline(edge));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

    if (d.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.06));
        p.drawPath(body());
        p.setBrush(Qt::NoBrush);
        p.setPen(hairline(white(0.85)));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
        p.setBrush(white(0.90));
        p.setPen(hairline(studio_token("bg")));
        const double inX = r.left() + static_cast<double>(c.fadeInTicks) * f.pxPerTick - 3.5;
        const double outX = r.right() - static_cast<double>(c.fadeOutTicks) * f.pxPerTick - 3.5;
        p.drawEllipse(QRectF(inX, r.top() + 1, 7, 7));
        p.drawEllipse(QRectF(outX, r.top() + 1, 7, 7));
    }
    // The name's reach as `clipPaintSpan` bounds it.
    if (r.width() > 40 &&
        in_window(window, r.left() + 5, r.left() + 9 + 12 * static_cast<double>(c.name.size()))) {
        const QColor ink = studio_mixed(0xFFFFFF, hex, 0.2);
        // Laid out before, placed by its top left as `text_at` places its
        // baseline; a painter that moves or scales text lays it out afresh.
        if (texts && p.deviceTransform().type() == QTransform::TxNone) {
            const double baseline = r.top() + 7 + (texts->ascent() - texts->descent()) / 2;
            // Set only where another face took its place (a badge's label):
            // setting a font resolves it against the device afresh, clip
            // after clip, for the face the painter already holds.
            if (p.font() != texts->font()) p.setFont(texts->font());
            p.setPen(texts->namePen(ink));
            p.drawStaticText(QPointF(r.left() + 7, baseline - texts->ascent()),
                             texts->name(c.name));
        } else {
            text_at(p, QString::fromStdString(c.name), r.left() + 7, r.top() + 7, name_font(), ink);
        }
    }
    if (c.generative && r.width() > 64 && in_window(window, r.right() - 28, r.right() - 4)) {
        const QRectF badge(r.right() - 26, r.top() + 3, 20, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(shimmer_fill(badge, still_or(f)));
        p.drawRoundedRect(badge, 5.5, 5.5);
        text_centred(p, QStringLiteral("AI"), badge.center(), ui_font(7, QFont::Black),
                     QColor(255, 255, 255));
    }
    if (c.muted) {
        p.setPen(Qt::NoPen);
        p.setBrush(with_alpha(studio_token("bg"), 0.5));
        p.drawPath(body());
    }
}

}  // namespace

void drawAutomationRow(QPainter& p, const TimelineFrame& f, const TimelineRowDraw& row) {
    studio::kit::AutomationLaneFrame lane;
    lane.target = row.target;
    lane.points = row.points;
    lane.rowY = row.top;
    lane.height = row.height;
    lane.width = f.size.width();
    lane.scroll = f.scroll;
    lane.pxPerTick = f.pxPerTick;
    lane.dragProvisional = row.dragProvisional;
    p.save();
    studio::kit::drawAutomationLane(p, lane);
    p.restore();
}

void drawTakeLane(QPainter& p, const TimelineFrame& f, const TimelineRowDraw& row) {
    const double width = f.size.width();
    p.fillRect(QRectF(0, row.top, width, row.height), studio_token("panel"));
    if (!row.takesInView) return;
    const QColor stem = studio_rgb(row.stemHex);
    for (const auto& take : row.takes) {
        QPainterPath shape;
        shape.addRoundedRect(take.rect, 5, 5);
        p.setPen(Qt::NoPen);
        if (take.rendering) {
            p.setBrush(shimmer_fill(take.rect, still_or(f)));
            p.drawPath(shape);
            p.setBrush(with_alpha(studio_token("clipBase"), 0.72));
            p.drawPath(shape);
        } else {
            p.setBrush(studio_mixed(row.stemHex, 0x12121C, 0.12));
            p.drawPath(shape);
            p.save();
            p.setClipPath(shape, Qt::IntersectClip);
            drawWaveform(p, take.waveform, take.rect, row.stemHex, true);
            p.restore();
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(take.picked ? QPen(stem, 2) : hairline(with_alpha(stem, 0.45)));
        p.drawRoundedRect(take.rect.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        if (take.rect.width() > 56) {
            const QString label =
                take.rendering ? take.name + QStringLiteral(", rendering") : take.name;
            text_at(p, label, take.rect.left() + 6, take.rect.center().y(), ui_font(9, QFont::Bold),
                    studio_token(take.picked ? "text" : "dim"));
        }
    }
}

std::pair<double, double> clipPaintSpan(const TimelineFrame& f, const TimelineClipDraw& d) {
    const QRectF& r = d.frame;
    // The outline's pen and smoothing reach a point beyond the frame.
    double from = r.left() - 2, to = r.right() + 2;
    if (d.selected) {
        const double inX = r.left() + static_cast<double>(d.clip.fadeInTicks) * f.pxPerTick - 3.5;
        const double outX =
            r.right() - static_cast<double>(d.clip.fadeOutTicks) * f.pxPerTick - 3.5;
        from = std::min({from, inX - 2, outX - 2});
        to = std::max({to, inX + 9, outX + 9});
    }
    // The name is not clipped to the body: no glyph of the 9-point face is
    // 12 points wide, and a character is at least a byte.
    if (r.width() > 40)
        to = std::max(to, r.left() + 7 + 12 * static_cast<double>(d.clip.name.size()) + 2);
    return {from, to};
}

void drawRows(QPainter& p, const TimelineFrame& f) {
    drawRows(p, f, nullptr);
}

namespace {

// Whether a smoothed hairline across the view may be filled as the row of
// pixels it covers (`row_line`): nothing scales or blends the painter
// otherwise.
bool plain_lines(const QPainter& p) {
    return p.deviceTransform().type() == QTransform::TxNone &&
           p.testRenderHint(QPainter::Antialiasing) && p.opacity() == 1 &&
           p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// A line across the view (a track row's bottom, the ruler's and the loop
// strip's), whose pixel row ends at `y`. On whole points,
// on a plain painter, the smoothed hairline along a row of pixel centres
// covers that row wholly from edge to edge and nothing beside it: one fill
// of the row paints the same pixels (`TimelineDraw.RowLinesFillTheHairlinesPixels`
// against the tests' reference, which strokes it), without the stroker's
// walk along it.
void row_line(QPainter& p, double y, double width, const QColor& c, bool plain) {
    if (plain && y == std::floor(y) && width == std::floor(width)) {
        p.fillRect(QRectF(0, y - 1, width, 1), c);
        return;
    }
    p.setPen(hairline(c));
    p.drawLine(QPointF(0, y - 0.5), QPointF(width, y - 0.5));
}

}  // namespace

namespace {

// The rows of the frame, each after `before(row)` (none: as they come).
void draw_rows(QPainter& p, const TimelineFrame& f, const PaintWindow* window,
               const std::function<void(const TimelineRowDraw&)>* before) {
    RowPaint texts(p);
    const double width = f.size.width();
    const bool plain = plain_lines(p);
    for (const auto& row : f.rows) {
        if (before) (*before)(row);
        switch (row.kind) {
            case TimelineRowDraw::Kind::track:
                row_line(p, row.top + row.height, width, studio_token("strokeSoft"), plain);
                for (const auto& clip : row.clips) {
                    if (window) {
                        const auto [from, to] = clipPaintSpan(f, clip);
                        if (!window->touches(from, to) ||
                            !window->reaches(clip.frame.top() - 2, clip.frame.bottom() + 2))
                            continue;
                    }
                    draw_clip(p, f, clip, window, &texts);
                }
                break;
            case TimelineRowDraw::Kind::takeLane:
                drawTakeLane(p, f, row);
                break;
            case TimelineRowDraw::Kind::automation:
                drawAutomationRow(p, f, row);
                break;
        }
    }
}

}  // namespace

void drawRows(QPainter& p, const TimelineFrame& f, const PaintWindow* window) {
    draw_rows(p, f, window, nullptr);
}

void drawRevise(QPainter& p, const TimelineFrame& f) {
    if (!f.revise) return;
    const double width = f.size.width(), H = f.size.height() - kTimelineHeaderBand;
    const double xStart = f.tickX(f.revise->first);
    const double xEnd = f.tickX(f.revise->second);
    if (!(xEnd > 0 && xStart < width)) return;
    const QColor purple = studio_token("purple");
    p.fillRect(QRectF(xStart, kTimelineHeaderBand, xEnd - xStart, H), with_alpha(purple, 0.08));
    const double phase = still_or(f);
    for (double edge : {xStart, xEnd}) {
        const QRectF bar(edge - 1, kTimelineHeaderBand, 2, H);
        p.fillRect(bar, token_gradient(QPointF(edge, kTimelineHeaderBand - phase * H),
                                       QPointF(edge, kTimelineHeaderBand + H + (1 - phase) * H)));
    }
    const QFont font = ui_font(10, QFont::Black);
    const double w = QFontMetricsF(font)
                         .boundingRect(QRectF(0, 0, 400, 40), Qt::AlignLeft, f.reviseLabel)
                         .width();
    const QRectF pill((xStart + xEnd) / 2 - w / 2 - 11, 58, w + 22, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(token_gradient(QPointF(pill.left() - phase * pill.width(), pill.top()),
                              QPointF(pill.right() + (1 - phase) * pill.width(), pill.bottom())));
    p.drawRoundedRect(pill, 10, 10);
    text_centred(p, f.reviseLabel, pill.center(), font, QColor(255, 255, 255));
}

void drawRubberBand(QPainter& p, const TimelineFrame& f) {
    if (!f.rubberBand) return;
    p.setPen(hairline(white(0.25)));
    p.setBrush(white(0.05));
    p.drawRect(*f.rubberBand);
}

void drawRuler(QPainter& p, const TimelineFrame& f) {
    const double width = f.size.width();
    p.fillRect(QRectF(0, 0, width, 22), studio_token("panel"));
    const auto grid = make_bar_grid(f.timeSignature, f.phaseAnchorTicks);
    for (const auto& s : f.sections) {
        const int64_t start = tick_for_bar_index(grid, s.startBar);
        const int64_t end = tick_for_bar_index(grid, s.startBar + s.lengthBars);
        const double x = f.tickX(start);
        const double w = static_cast<double>(end - start) * f.pxPerTick;
        if (!(x + w > 0 && x < width)) continue;
        const char* token = "sectionNeutral";
        switch (s.role) {
            case engine_client::StudioSectionRole::neutral:
                token = "sectionNeutral";
                break;
            case engine_client::StudioSectionRole::verse:
                token = "sectionVerse";
                break;
            case engine_client::StudioSectionRole::chorus:
                token = "sectionChorus";
                break;
            case engine_client::StudioSectionRole::bridge:
                token = "sectionBridge";
                break;
        }
        p.fillRect(QRectF(x, 0, w, 22), studio_token(token));
        p.setPen(hairline(black(0.4)));
        p.drawLine(QPointF(x + w - 0.5, 0), QPointF(x + w - 0.5, 22));
        if (w > 34)
            text_at(p, QString::fromStdString(s.name), x + 8, 11, ui_font(9, QFont::Bold),
                    QColor(255, 255, 255));
    }
    p.fillRect(QRectF(0, 22, width, 16), studio_token("bg"));
    row_line(p, 38, width, studio_token("strokeSoft"), plain_lines(p));
    const int64_t bar = bar_ticks(f);
    const double barPx = static_cast<double>(bar) * f.pxPerTick;
    if (bar <= 0 || barPx <= 0.5) return;
    const int64_t stop =
        std::min(f.scroll + static_cast<int64_t>(width / f.pxPerTick) + bar, f.lengthBars * bar);
    QList<QLineF> ticks;
    QFont numbers = ui_font(9, QFont::Medium);
    // Digits of one width: the application face at the bar numbers' size.
    numbers.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    // Laid as `text_at` lays them, the face, ink and metrics taken once for
    // every number.
    const QFontMetricsF m(numbers);
    const double baseline = 30 + (m.ascent() - m.descent()) / 2;
    bool inked = false;
    for (const auto& line :
         StudioTimelineMath::barLines(grid, f.scroll, stop, ruler_stride(barPx))) {
        const double x = f.tickX(line.ticks);
        ticks.append(QLineF(x, 22, x, 38));
        if (x >= width - 20) continue;
        if (!std::exchange(inked, true)) {
            p.setFont(numbers);
            p.setPen(studio_token("faint"));
        }
        p.drawText(QPointF(x + 4, baseline), QString::number(line.barNumber));
    }
    stroke_lines(p, ticks, white(0.13));
}

void drawLoopStrip(QPainter& p, const TimelineFrame& f) {
    const double width = f.size.width();
    p.fillRect(QRectF(0, 38, width, 14), studio_token("clipBase"));
    row_line(p, 39, width, studio_token("strokeSoft"), plain_lines(p));
    if (!f.loop) return;
    const double x0 = f.tickX(f.loop->lower);
    const double x1 = f.tickX(f.loop->upper);
    if (!(x1 > 0 && x0 < width)) return;
    const QColor purple = studio_token("purple");
    const QRectF bar(x0, 40, std::max(x1 - x0, 2.0), 10);
    p.setPen(hairline(purple));
    p.setBrush(with_alpha(purple, 0.55));
    p.drawRoundedRect(bar, 3, 3);
    for (double hx : {bar.left(), bar.right() - 2})
        if (hx >= -2 && hx <= width) p.fillRect(QRectF(hx, 39, 2, 12), purple);
    p.fillRect(QRectF(bar.left(), kTimelineHeaderBand, bar.width(),
                      std::max(f.size.height() - kTimelineHeaderBand, 0.0)),
               with_alpha(purple, 0.05));
}

QRectF playheadReach(const TimelineFrame& f) {
    const double x = f.tickX(f.playheadTick);
    if (x < -8 || x > f.size.width() + 8) return {};
    // The head's sides and their pen (6.5 points out), smoothed, with room.
    return {x - 8, 0, 16, f.size.height()};
}

void drawPlayhead(QPainter& p, const TimelineFrame& f) {
    const double x = f.tickX(f.playheadTick);
    if (x < -8 || x > f.size.width() + 8) return;
    const double h = f.size.height();
    p.setPen(QPen(white(f.scrubbing ? 0.45 : 0.25), 3));
    p.drawLine(QPointF(x, 0), QPointF(x, h));
    p.setPen(hairline(QColor(255, 255, 255)));
    p.drawLine(QPointF(x, 0), QPointF(x, h));
    const QPolygonF head({QPointF(x - 6, 22), QPointF(x + 6, 22), QPointF(x + 6, 33),
                          QPointF(x, 38), QPointF(x - 6, 33)});
    p.setBrush(f.scrubbing ? studio_token("purple") : QColor(255, 255, 255));
    p.setPen(f.scrubbing ? QPen(QColor(255, 255, 255), 1) : QPen(Qt::NoPen));
    p.drawPolygon(head);
}

void drawTimelineLayer(QPainter& p, const TimelineFrame& f) {
    drawTimelineLayer(p, f, nullptr);
}

namespace {

// A whole paint on a plain image: the band is one colour when the grid goes
// on, and every grid line runs down the whole band (aliased, one pixel wide,
// the same pixel on every row), so its rows come out alike. The grid is
// stroked on the band's first row alone and that row copied down the band:
// the same pixels as each line stroked down it, without the stroker's walk
// down every line or the background's fill under the copies.
QImage* grid_row_target(QPainter& p, const TimelineFrame& f, const PaintWindow* window) {
    if (window || f.loading) return nullptr;
    QImage* target = plainImageTarget(p, f.size);
    if (!target || target->height() <= static_cast<int>(kTimelineHeaderBand) + 1) return nullptr;
    return target;
}

// The pixels of the band the clips' bodies will cover opaquely in a paint
// of the rows (`PixelSpans::opaqueCore`), as runs of columns over the rows
// of a track: what lies under them there is never seen. `p` as the rows
// are painted.
struct CoveredRows {
    int top = 0, bottom = -1;
    std::vector<std::pair<int, int>> columns;  // [from, to], in order, apart
};
std::vector<CoveredRows> covered_by_bodies(const QPainter& p, const TimelineFrame& f) {
    std::vector<CoveredRows> out;
    if (!p.testRenderHint(QPainter::Antialiasing)) return out;
    const PixelSpans spans(p);
    for (const auto& row : f.rows) {
        if (row.kind != TimelineRowDraw::Kind::track) continue;
        for (const auto& c : row.clips) {
            if (clip_body_colour(c.stemHex).alpha() != 255) continue;
            const QRect core = spans.opaqueCore(PixelSpans::body(c.frame));
            if (core.isEmpty()) continue;
            if (out.empty() || out.back().top != core.top() || out.back().bottom != core.bottom())
                out.push_back({core.top(), core.bottom(), {}});
            out.back().columns.emplace_back(core.left(), core.right());
        }
    }
    // Rows shared by two tracks' cores (never, as tracks lie apart) are
    // copied whole.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
    std::vector<CoveredRows> apart;
    for (auto& rows : out) {
        if (!apart.empty() && rows.top <= apart.back().bottom) continue;
        auto& cols = rows.columns;
        std::sort(cols.begin(), cols.end());
        size_t n = 0;
        for (const auto& c : cols) {
            if (n > 0 && c.first <= cols[n - 1].second + 1)
                cols[n - 1].second = std::max(cols[n - 1].second, c.second);
            else
                cols[n++] = c;
        }
        cols.resize(n);
        apart.push_back(std::move(rows));
    }
    return apart;
}

// The grid row (`row`, as the band's first row was before anything was
// painted over it) copied down rows [from, to) of the band but where the
// bodies will cover it.
void copy_grid_row_down(QImage& target, const uchar* row, const std::vector<CoveredRows>& covered,
                        int from, int to) {
    const int head = static_cast<int>(kTimelineHeaderBand);
    const qsizetype stride = target.bytesPerLine();
    // The painter holds the image detached: its own pixels, written in place.
    uchar* bits = const_cast<uchar*>(target.constBits());
    auto next = covered.begin();
    for (int y = std::max(from, head + 1); y < std::min(to, target.height()); ++y) {
        while (next != covered.end() && next->bottom < y)
            ++next;
        if (next == covered.end() || y < next->top) {
            std::memcpy(bits + y * stride, row, static_cast<size_t>(stride));
            continue;
        }
        // Past the image's width nothing is covered.
        int x = 0;
        for (const auto& [c0, c1] : next->columns) {
            if (c0 > x) std::memcpy(bits + y * stride + x * 4, row + x * 4, (c0 - x) * size_t{4});
            x = std::max(x, c1 + 1);
        }
        if (x < target.width())
            std::memcpy(bits + y * stride + x * 4, row + x * 4, (target.width() - x) * size_t{4});
    }
}

// How far below a track row's top its painting may reach, in points: its
// clips and their outlines, and a name taller than a low clip.
double track_row_reach(const TimelineRowDraw& row) {
    double reach = row.top + row.height;
    for (const auto& c : row.clips)
        reach = std::max(reach, c.frame.bottom() + 2);
    return reach + 24;
}

}  // namespace

void drawTimelineLayer(QPainter& p, const TimelineFrame& f, const PaintWindow* window) {
    const QRectF all(QPointF(0, 0), f.size);
    QImage* gridRow = grid_row_target(p, f, window);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(gridRow ? QRectF(0, 0, f.size.width(), kTimelineHeaderBand + 1) : all,
               studio_token("bg"));
    if (f.loading) {
        text_centred(p, QStringLiteral("Loading project"), all.center(), ui_font(12, QFont::Normal),
                     studio_token("dim"));
        return;
    }
    // A partial paint leaves out the band where it wants none of it, and
    // keeps its painter's clip within the band's.
    if (in_rows(window, kTimelineHeaderBand, f.size.height())) {
        p.save();
        p.setClipRect(
            QRectF(0, kTimelineHeaderBand, f.size.width(), f.size.height() - kTimelineHeaderBand),
            window ? Qt::IntersectClip : Qt::ReplaceClip);
        if (gridRow) {
            const std::vector<CoveredRows> covered = covered_by_bodies(p, f);
            p.save();
            p.setClipRect(QRect(0, static_cast<int>(kTimelineHeaderBand), gridRow->width(), 1),
                          Qt::IntersectClip);
            // Upright lines through the row, a few points past it either
            // way: the row's pixels as of lines down the whole view, without
            // the line drawer walking the rows the clip leaves out.
            draw_grid(p, f, kTimelineHeaderBand - 2, kTimelineHeaderBand + 3);
            p.restore();
            // Copied down a track's rows just before they are painted, while
            // its pixels are still at hand: rows are copied before anything
            // paints on them and never after, so the picture is the one of
            // the whole band copied first. Other rows take the rest at once.
            int copied = 0;
            const int height = gridRow->height();
            // The first row is painted on too (a clip reaching above the band).
            const uchar* first = gridRow->constScanLine(static_cast<int>(kTimelineHeaderBand));
            const std::vector<uchar> grid(first, first + gridRow->bytesPerLine());
            const std::function<void(const TimelineRowDraw&)> before =
                [&](const TimelineRowDraw& row) {
                    const int to =
                        row.kind == TimelineRowDraw::Kind::track
                            ? static_cast<int>(
                                  std::min(std::ceil(track_row_reach(row)) + 1, double(height)))
                            : height;
                    if (to <= copied) return;
                    copy_grid_row_down(*gridRow, grid.data(), covered, copied, to);
                    // The next rows as many again are asked for now, to be
                    // at hand by the time they are painted.
                    const qsizetype stride = gridRow->bytesPerLine();
                    const uchar* bits = gridRow->constBits();
                    for (int y = to; y < std::min(height, 2 * to - copied); ++y)
                        for (qsizetype at = 0; at < stride; at += 64)
                            __builtin_prefetch(bits + y * stride + at, 1);
                    copied = to;
                };
            draw_rows(p, f, window, &before);
            copy_grid_row_down(*gridRow, grid.data(), covered, copied, height);
        } else {
            drawGrid(p, f);
            drawRows(p, f, window);
        }
        drawRevise(p, f);
        drawRubberBand(p, f);
        p.restore();
    }
    // The ruler paints above the loop strip only.
    if (in_rows(window, 0, 39)) drawRuler(p, f);
    drawLoopStrip(p, f);
}

void drawTimeline(QPainter& p, const TimelineFrame& f) {
    drawTimelineLayer(p, f);
    if (!f.loading) drawPlayhead(p, f);
}

// Qt's raster painter hands every fill of more than a few dozen spans to the
// global thread pool in slices and waits for them, unless it already runs on
// one of that pool's threads. A frame is hundreds of small fills, and the
// hand-offs cost more than the pixels (most of a frame on a busy machine),
// so the frame paints on a pool thread while the caller waits: the same
// fills, run in place.
namespace {
class PoolPaint final : public QRunnable {
  public:
    explicit PoolPaint(const std::function<void()>& draw) : draw_(draw) { setAutoDelete(false); }
    void run() override {
        started_.storeRelease(1);
        draw_();
        done_.release();
    }
    bool started() const { return started_.loadAcquire() != 0; }
    void wait() { done_.acquire(); }

  private:
    const std::function<void()>& draw_;
    QAtomicInt started_{0};
    QSemaphore done_;
};
}  // namespace

void paintOnPoolThread(const std::function<void()>& draw) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        draw();
        return;
    }
    PoolPaint task(draw);
    if (pool->tryStart(&task)) {
        task.wait();
        return;
    }
    // Every thread is taken. Most often by the thread that painted the last
    // frame, not yet back from its task where the process has one core: the
    // frame goes first in the queue and the caller gives way a few times.
    // Still not taken up, it is taken back and painted here.
    pool->start(&task, INT_MAX);
    for (int turn = 0; turn < 8 && !task.started(); ++turn)
        QThread::yieldCurrentThread();
    if (!task.started() && pool->tryTake(&task)) {
        draw();
        return;
    }
    task.wait();
}

void paintTimeline(QPainter& p, const TimelineFrame& f, TimelineLayerCache* cache) {
    paintOnPoolThread([&] {
        if (cache)
            cache->paint(p, f);
        else
            drawTimeline(p, f);
    });
}

}  // namespace velkor::studio
