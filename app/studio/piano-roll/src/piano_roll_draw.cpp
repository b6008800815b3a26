#include "velkor/studio/piano_roll/piano_roll_draw.hpp"

#include <QFont>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

namespace {

using theme::studio_token;

QColor with_alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}
QColor white(double a) {
    return with_alpha(Qt::white, a);
}
QColor black(double a) {
    return with_alpha(Qt::black, a);
}

QColor clip_colour(engine_client::StudioStemKind k) {
    using K = engine_client::StudioStemKind;
    switch (k) {
        case K::vocals:
            return studio_token("stemVocals");
        case K::drums:
            return studio_token("stemDrums");
        case K::bass:
            return studio_token("stemBass");
        case K::other:
            return studio_token("stemOther");
        case K::imported:
            return studio_token("stemImported");
    }
    return studio_token("stemOther");
}

QFont ui_font(double size, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    return f;
}

bool is_black_key(int pitch) {
    switch (pitch % 12) {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

// The turns of a rounded rectangle's points at its four corners: three
// segments per quarter turn, (cos, sin) turned a quarter per corner.
struct Turn {
    double dx, dy;
};
constexpr std::array<std::array<Turn, 4>, 4> kCorners = [] {
    constexpr double kCos[] = {1, 0.8660254037844387, 0.5, 0};
    constexpr double kSin[] = {0, 0.5, 0.8660254037844387, 1};
    std::array<std::array<Turn, 4>, 4> out{};
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 4; ++i) {
            double dx = kCos[i];
            double dy = kSin[i];
            for (int t = 0; t < q; ++t) {
                const double ndx = -dy;
                dy = dx;
                dx = ndx;
            }
            out[q][i] = {dx, dy};
        }
    return out;
}();

// A rounded rectangle as straight segments, three per quarter turn: at these
// few points of radius it looks the same as the curve and costs far less to
// fill and stroke thousands of times a frame.
void add_rounded(QPainterPath& path, const QRectF& r, double radius) {
    const double rad = std::min({radius, r.width() / 2, r.height() / 2});
    if (rad <= 0) {
        path.addRect(r);
        return;
    }
    const double cx[] = {r.right() - rad, r.left() + rad, r.left() + rad, r.right() - rad};
    const double cy[] = {r.bottom() - rad, r.bottom() - rad, r.top() + rad, r.top() + rad};
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 4; ++i) {
            const QPointF pt(cx[q] + kCorners[q][i].dx * rad, cy[q] + kCorners[q][i].dy * rad);
            if (q == 0 && i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
    path.closeSubpath();
}

// The corners of a small round head, an octagon.
constexpr double kDiagonal = 0.7071067811865476;
constexpr double kOctagonX[] = {1, kDiagonal, 0, -kDiagonal, -1, -kDiagonal, 0, kDiagonal};
constexpr double kOctagonY[] = {0, kDiagonal, 1, kDiagonal, 0, -kDiagonal, -1, -kDiagonal};

void add_dot(QPainterPath& path, QPointF c, double radius) {
    path.moveTo(c.x() + radius, c.y());
    for (int i = 1; i < 8; ++i)
        path.lineTo(c.x() + kOctagonX[i] * radius, c.y() + kOctagonY[i] * radius);
    path.closeSubpath();
}

// One closed shape's points as a QPainterPath keeps them through moveTo,
// lineTo and closeSubpath: lineTo leaves out a point equal to the last one
// and closing adds the first point again. `QPainterPath::addPolygon` then
// gives a path the same elements without lineTo's checks and growth at
// every point. `close` is false where those calls would have done anything
// else (a closing point merged into the last), and the shape is then added
// the old way. The callers' points are finite and far inside the range Qt
// accepts.
class ShapePoints {
  public:
    static constexpr int kMost = 17;
    void start(QPointF p) {
        if (poly_.size() != kMost) poly_.resize(kMost);
        at_ = poly_.data();
        at_[0] = p;
        n_ = 1;
    }
    void line(QPointF p) {
        if (p != at_[n_ - 1]) at_[n_++] = p;
    }
    bool close() {
        const QPointF first = at_[0];
        const QPointF last = at_[n_ - 1];
        if (first.x() != last.x() || first.y() != last.y()) {
            if (near(first.x(), last.x()) && near(first.y(), last.y())) return false;
            at_[n_++] = first;
        }
        return true;
    }
    // Valid until the next `start`.
    const QPolygonF& points() {
        poly_.resize(n_);
        return poly_;
    }
    const QPointF* begin() const { return at_; }
    int size() const { return n_; }

  private:
    // Wider than either fuzzy test Qt closes a subpath with.
    static bool near(double a, double b) {
        return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
    }
    QPolygonF poly_;
    QPointF* at_ = nullptr;
    int n_ = 0;
};

// Whether every point of a shape within `r` (grown by `margin`) is one Qt
// takes: finite and well inside its limit.
bool plain_coords(const QRectF& r, double margin) {
    constexpr double kFar = 1e100;
    return std::abs(r.left()) < kFar && std::abs(r.right()) < kFar && std::abs(r.top()) < kFar &&
           std::abs(r.bottom()) < kFar && std::abs(margin) < kFar;
}

// `add_rounded`'s points, in the same order.
bool rounded_points(ShapePoints& out, const QRectF& r, double radius) {
    const double rad = std::min({radius, r.width() / 2, r.height() / 2});
    if (!(rad > 0) || !plain_coords(r, rad)) return false;
    const double cx[] = {r.right() - rad, r.left() + rad, r.left() + rad, r.right() - rad};
    const double cy[] = {r.bottom() - rad, r.bottom() - rad, r.top() + rad, r.top() + rad};
    out.start(QPointF(cx[0] + kCorners[0][0].dx * rad, cy[0] + kCorners[0][0].dy * rad));
    for (int q = 0; q < 4; ++q)
        for (int i = q == 0 ? 1 : 0; i < 4; ++i)
            out.line(QPointF(cx[q] + kCorners[q][i].dx * rad, cy[q] + kCorners[q][i].dy * rad));
    return out.close();
}

// `add_dot`'s points.
bool dot_points(ShapePoints& out, QPointF c, double radius) {
    if (!plain_coords(QRectF(c, c), radius)) return false;
    out.start(QPointF(c.x() + radius, c.y()));
    for (int i = 1; i < 8; ++i)
        out.line(QPointF(c.x() + kOctagonX[i] * radius, c.y() + kOctagonY[i] * radius));
    return out.close();
}

// The order many small shapes are handed to one aliased fill in. Qt's
// aliased scan converter keeps each scan line's crossings in a binary tree
// grown in the order the path gives its edges, and merges them in order
// when it emits the spans: shapes given left to right (as the notes are)
// make that tree a list walked from its start at every crossing. Given in
// bit-reversed order the tree stays shallow; the spans, and so the pixels,
// are the same in any order. A smoothed fill keeps the order it was given.
std::vector<uint32_t> fill_order(size_t n, bool aliased) {
    std::vector<uint32_t> order;
    order.reserve(n);
    if (!aliased || n < 64) {
        for (size_t i = 0; i < n; ++i)
            order.push_back(static_cast<uint32_t>(i));
        return order;
    }
    int bits = 0;
    while ((size_t{1} << bits) < n)
        ++bits;
    for (uint32_t i = 0; i < (uint32_t{1} << bits); ++i) {
        uint32_t r = i;
        r = ((r >> 1) & 0x55555555u) | ((r & 0x55555555u) << 1);
        r = ((r >> 2) & 0x33333333u) | ((r & 0x33333333u) << 2);
        r = ((r >> 4) & 0x0f0f0f0fu) | ((r & 0x0f0f0f0fu) << 4);
        r = ((r >> 8) & 0x00ff00ffu) | ((r & 0x00ff00ffu) << 8);
        r = ((r >> 16) | (r << 16)) >> (32 - bits);
        if (r < n) order.push_back(r);
    }
    return order;
}

bool aliased(const QPainter& p) {
    return !p.testRenderHint(QPainter::Antialiasing);
}

// The marked pixels of one colour over a box of device pixels, a bit each,
// blended into the image once: as one path filled or stroked at once blends
// each of its pixels once. A fill's shapes flip their pixels (the paths'
// odd-even rule: where two overlap, neither shows), a stroke's set them.
class Marks {
  public:
    void reset(const QRect& box) {
        box_ = box;
        words_ = (std::max(box.width(), 0) + 63) / 64;
        bits_.assign(static_cast<size_t>(words_) * static_cast<size_t>(std::max(box.height(), 0)),
                     0);
        lo_ = box.height();
        hi_ = -1;
    }
    // Columns [x0, x1) of device row `y`.
    void span(int y, int x0, int x1, bool flip) {
        if (y < box_.top() || y > box_.bottom()) return;
        x0 = std::max(x0, box_.left()) - box_.left();
        x1 = std::min(x1, box_.right() + 1) - box_.left();
        if (x0 >= x1) return;
        const int row = y - box_.top();
        lo_ = std::min(lo_, row);
        hi_ = std::max(hi_, row);
        uint64_t* w = bits_.data() + static_cast<size_t>(row) * static_cast<size_t>(words_);
        const int a = x0 >> 6, b = (x1 - 1) >> 6;
        const uint64_t first = ~uint64_t{0} << (x0 & 63);
        const uint64_t last = ~uint64_t{0} >> (63 - ((x1 - 1) & 63));
        auto put = [flip](uint64_t& word, uint64_t m) { word = flip ? word ^ m : word | m; };
        if (a == b) {
            put(w[a], first & last);
            return;
        }
        put(w[a], first);
        for (int i = a + 1; i < b; ++i)
            put(w[i], ~uint64_t{0});
        put(w[b], last);
    }
    // Source over, as the raster engine blends a solid colour: the colour
    // plus each channel of the pixel times the colour's remaining alpha.
    void blend(QImage& image, QColor colour) const {
        if (hi_ < lo_) return;
        const quint32 c = qPremultiply(colour.rgba());
        for (int row = lo_; row <= hi_; ++row) {
            quint32* line = pixel_row(image, box_.top() + row) + box_.left();
            const uint64_t* w =
                bits_.data() + static_cast<size_t>(row) * static_cast<size_t>(words_);
            for (int i = 0; i < words_; ++i)
                for (uint64_t word = w[i]; word;) {
                    const int from = std::countr_zero(word);
                    const int n = std::countr_one(word >> from);
                    blend_run(line + i * 64 + from, n, c);
                    word = n + from == 64 ? 0 : word & (~uint64_t{0} << (from + n));
                }
        }
    }

    // The painter holds the image detached: its own pixels, written in place.
    static quint32* pixel_row(QImage& image, int y) {
        return reinterpret_cast<quint32*>(const_cast<uchar*>(image.constScanLine(y)));
    }
    // `n` pixels from `at` under the premultiplied colour `c`.
    static void blend_run(quint32* at, int n, quint32 c) {
        const quint32 rest = 255 - (c >> 24);
        for (quint32* end = at + n; at != end; ++at)
            *at = rest == 0 ? c : c + byte_mul(*at, rest);
    }

  private:
    static quint32 byte_mul(quint32 x, quint32 a) {
        quint32 t = (x & 0xff00ff) * a;
        t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return x | t;
    }
    QRect box_;
    int words_ = 0;
    int lo_ = 0, hi_ = -1;
    std::vector<uint64_t> bits_;
};

// Where a paint lays its lines, note bodies and outlines, stems and heads
// as whole device pixels itself, marked a colour at a time: an aliased
// painter on the raster engine mapping points to pixels by one scale and a
// move alone, onto a premultiplied 32-bit image (or one without alpha),
// within one rectangle of clip, blending source over at full opacity. A
// pixel is a shape's when its centre lies within it (the engine's rounding
// of an aliased rectangle); a line covers at least one device pixel across.
// This is what a zoom paints at every frame, thousands of shapes, for a
// small part of the engine's path filling and stroking; elsewhere the
// engine draws as it always did.
class Pixels {
  public:
    explicit Pixels(QPainter& p) {
        const QPaintEngine* engine = p.paintEngine();
        QPaintDevice* device = p.device();
        const QTransform m = p.deviceTransform();
        if (!engine || engine->type() != QPaintEngine::Raster || !device ||
            device->devType() != QInternal::Image || m.type() > QTransform::TxScale ||
            !(m.m11() > 0) || m.m11() != m.m22() || !aliased(p) ||
            p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1)
            return;
        auto* image = static_cast<QImage*>(device);
        if (image->format() != QImage::Format_ARGB32_Premultiplied &&
            image->format() != QImage::Format_RGB32)
            return;
        s_ = m.m11();
        dx_ = m.dx();
        dy_ = m.dy();
        QRect box(0, 0, image->width(), image->height());
        if (p.hasClipping()) {
            if (p.clipRegion().rectCount() > 1) return;
            const QRectF c = m.mapRect(p.clipBoundingRect());
            if (!plain_coords(c, 0)) return;
            box &= QRect(QPoint(edge(c.left()), edge(c.top())),
                         QPoint(edge(c.right()) - 1, edge(c.bottom()) - 1));
        }
        image_ = image;
        box_ = box;
    }
    bool direct() const { return image_ != nullptr; }
    // `marks` cleared for a colour's shapes over the clip.
    Marks& start(Marks& marks) const {
        marks.reset(box_);
        return marks;
    }
    void blend(const Marks& marks, QColor colour) const { marks.blend(*image_, colour); }

    // A rectangle rounded by `radius` (`add_rounded`'s, never more than
    // half a side), filled.
    void rounded(Marks& m, const QRectF& r, double radius, bool flip) const {
        const Shape s = shape(r, radius, 0);
        for (int y = rowFrom(s.top); y < rowTo(s.bottom); ++y) {
            int x0, x1;
            if (s.span(y, x0, x1)) m.span(y, x0, x1, flip);
        }
    }
    // Its outline stroked by a pen `width` wide. A pen of a device pixel or
    // less is laid as the engine's hairline lays a line, a pixel a step
    // along the way it runs most: where the edge runs more across than
    // down (top and bottom, and the corners' flatter halves), in each
    // column the pixel it passes through at the column's centre; where it
    // runs more down, in each row the pixel it passes through at the row's
    // centre. A wider pen's are the pixels of the shape grown by half the
    // pen but not of the shape shrunk by as much.
    void outline(Marks& m, const QRectF& r, double radius, double width) const {
        if (width * s_ <= 1) {
            const Shape b = shape(r, radius, 0);
            const double steep = b.rad * kDiagonal;
            const int c0 = std::max(cell(b.left), box_.left() - 1);
            const int c1 = std::min(cell(b.right), box_.right() + 1);
            for (int c = c0; c <= c1; ++c) {
                const double at = std::clamp(c + 0.5, b.left, b.right);
                if (b.into(at, b.left, b.right) > steep) continue;
                const double in = b.inset(at, b.left, b.right);
                m.span(cell(b.top + in), c, c + 1, false);
                m.span(cell(b.bottom - in), c, c + 1, false);
            }
            const int r0 = std::max(cell(b.top), box_.top());
            const int r1 = std::min(cell(b.bottom), box_.bottom());
            for (int row = r0; row <= r1; ++row) {
                const double at = std::clamp(row + 0.5, b.top, b.bottom);
                if (b.into(at, b.top, b.bottom) > steep) continue;
                const double in = b.inset(at, b.top, b.bottom);
                m.span(row, cell(b.left + in), cell(b.left + in) + 1, false);
                m.span(row, cell(b.right - in), cell(b.right - in) + 1, false);
            }
            return;
        }
        const double half = width * s_ / 2;
        const Shape out = shape(r, radius, half), in = shape(r, radius, -half);
        for (int y = rowFrom(out.top); y < rowTo(out.bottom); ++y) {
            int x0, x1, i0, i1;
            if (!out.span(y, x0, x1)) continue;
            if (y < edge(in.top) || y >= edge(in.bottom) || !in.span(y, i0, i1) || i0 >= i1) {
                m.span(y, x0, x1, false);
                continue;
            }
            m.span(y, x0, i0, false);
            m.span(y, i1, x1, false);
        }
    }
    // A line along a row or a column from `a` to `b`, square-capped,
    // blended at once over any that came before it.
    // `c` is the colour premultiplied (`qPremultiply`).
    void lay(QPointF a, QPointF b, double width, quint32 c) const {
        if (a == b) return;
        const QRect r = line_pixels(a, b, width) & box_;
        if (r.isEmpty()) return;
        const qsizetype stride = image_->bytesPerLine() / 4;
        quint32* at = Marks::pixel_row(*image_, r.top()) + r.left();
        for (int row = r.top(); row <= r.bottom(); ++row, at += stride)
            Marks::blend_run(at, r.width(), c);
    }
    // `add_dot`'s octagon, filled.
    void dot(Marks& m, QPointF c, double radius, bool flip) const {
        const double cx = x(c.x()), cy = y(c.y()), r = radius * s_;
        const double q = r * kDiagonal;
        for (int row = rowFrom(cy - r); row < rowTo(cy + r); ++row) {
            const double d = std::abs(row + 0.5 - cy);
            const double hw = d <= q ? r - (r - q) * d / q : q * (r - d) / (r - q);
            m.span(row, edge(cx - hw), edge(cx + hw), flip);
        }
    }

  private:
    QRect line_pixels(QPointF a, QPointF b, double width) const {
        const double half = std::max(width * s_, 1.0) / 2;
        const double x0 = x(std::min(a.x(), b.x())) - half, x1 = x(std::max(a.x(), b.x())) + half;
        const double y0 = y(std::min(a.y(), b.y())) - half, y1 = y(std::max(a.y(), b.y())) + half;
        return QRect(QPoint(edge(x0), rowFrom(y0)), QPoint(edge(x1) - 1, rowTo(y1) - 1));
    }
    // The pixels from `edge(a)` up to `edge(b)` are those whose centres
    // lie in (a, b].
    static int edge(double v) {
        return static_cast<int>(std::floor(std::clamp(v, -1e9, 1e9) + 0.5));
    }
    // The rows of the clip from `edge(a)` up to `edge(b)`.
    int rowFrom(double a) const { return std::max(edge(a), box_.top()); }
    int rowTo(double b) const { return std::min(edge(b), box_.bottom() + 1); }
    double x(double v) const { return s_ * v + dx_; }
    double y(double v) const { return s_ * v + dy_; }
    // The pixel holding `v`.
    static int cell(double v) { return static_cast<int>(std::floor(std::clamp(v, -1e9, 1e9))); }
    // A rounded rectangle in device pixels, grown by `by` (shrunk when negative).
    struct Shape {
        double left, top, right, bottom, rad;
        // How far in from the sides its edge lies at `v` along a side from
        // `from` to `to`.
        double inset(double v, double from, double to) const {
            const double in = into(v, from, to);
            return in > 0 ? rad - std::sqrt(std::max(rad * rad - in * in, 0.0)) : 0;
        }
        // How far `v` lies into a corner along that side.
        double into(double v, double from, double to) const {
            return std::max({from + rad - v, v - (to - rad), 0.0});
        }
        bool span(int row, int& x0, int& x1) const {
            const double c = row + 0.5;
            if (std::max(top + rad - c, c - (bottom - rad)) > rad) return false;
            const double inset = this->inset(c, top, bottom);
            x0 = edge(left + inset);
            x1 = edge(right - inset);
            return x0 < x1;
        }
    };
    Shape shape(const QRectF& r, double radius, double by) const {
        double rad = std::min({radius, r.width() / 2, r.height() / 2});
        if (!(rad > 0)) rad = 0;
        return {x(r.left()) - by, y(r.top()) - by, x(r.right()) + by, y(r.bottom()) + by,
                std::max(rad * s_ + by, 0.0)};
    }
    QImage* image_ = nullptr;
    QRect box_;
    double s_ = 1, dx_ = 0, dy_ = 0;
};

// Lines along rows or columns (each a pair of points) of one colour and pen,
// as pixels where the painter takes them, each blended by itself as the
// engine lays each line of a path, else stroked as one path.
void stroke_lines(QPainter& p, const std::vector<std::pair<QPointF, QPointF>>& lines, QColor c,
                  double width) {
    if (lines.empty()) return;
    if (const Pixels px(p); px.direct()) {
        const quint32 premultiplied = qPremultiply(c.rgba());
        for (const auto& [a, b] : lines)
            px.lay(a, b, width, premultiplied);
        return;
    }
    QPainterPath path;
    for (const auto& [a, b] : lines) {
        path.moveTo(a);
        path.lineTo(b);
    }
    p.strokePath(path, QPen(c, width));
}

// The paths and points of one paint, kept by each painting thread from one
// paint to the next: a cleared path keeps its memory (and is then as a new
// one), so that a zoom's paint neither takes fresh pages from the system
// for thousands of shapes nor hands them back.
struct Scratch {
    QPainterPath fills[7];
    QPainterPath outline;
    QPainterPath stems;
    QPainterPath selStems;
    QPainterPath heads;
    QPainterPath selHeads;
    std::vector<QPointF> points;
};
Scratch& scratch() {
    thread_local Scratch s;
    for (auto& path : s.fills)
        path.clear();
    for (auto* path : {&s.outline, &s.stems, &s.selStems, &s.heads, &s.selHeads})
        path->clear();
    s.points.clear();
    return s;
}

// Text whose leading (or trailing) edge's middle sits at `at`.
void draw_anchored(QPainter& p, QPointF at, const QString& text, bool trailing) {
    constexpr double kBox = 400;
    const QFontMetricsF fm(p.font());
    const double h = fm.height();
    const QRectF box = trailing ? QRectF(at.x() - kBox, at.y() - h / 2, kBox, h)
                                : QRectF(at.x(), at.y() - h / 2, kBox, h);
    p.drawText(box, (trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
}

void stroke(QPainter& p, const QPainterPath& path, QColor c, double width) {
    if (path.isEmpty()) return;
    p.strokePath(path, QPen(c, width));
}

void fill(QPainter& p, const QPainterPath& path, QColor c) {
    if (path.isEmpty()) return;
    p.fillPath(path, c);
}

void drawPitchRows(QPainter& p, const StudioPianoRollLayout& l) {
    if (!(l.rowHeight > 0)) return;
    const QRectF area = l.noteAreaRect();
    const auto [lo, hi] = l.visiblePitchRange();
    QPainterPath blacks;
    std::vector<std::pair<QPointF, QPointF>> cs;
    for (int pitch = lo; pitch <= hi; ++pitch) {
        const double top = l.rowTop(pitch);
        if (is_black_key(pitch)) blacks.addRect(area.left(), top, area.width(), l.rowHeight);
        if (pitch % 12 == 0)
            cs.emplace_back(QPointF(area.left(), top + l.rowHeight),
                            QPointF(area.right(), top + l.rowHeight));
    }
    fill(p, blacks, black(0.22));
    stroke_lines(p, cs, white(0.1), 1);
}

void drawClipBounds(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f) {
    const QRectF area = l.noteAreaRect();
    const double sx = l.xForTicks(f.clipStartTicks);
    const double ex = l.xForTicks(saturating_add(f.clipStartTicks, f.clipLengthTicks));
    QPainterPath path;
    if (sx > area.left())
        path.addRect(QRectF(area.left(), area.top(), sx - area.left(), area.height()));
    if (ex < area.right()) path.addRect(QRectF(ex, area.top(), area.right() - ex, area.height()));
    fill(p, path, with_alpha(studio_token("bg"), 0.55));
}

void drawGridLines(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f) {
    if (!(l.pxPerTick > 0)) return;
    const QRectF area = l.noteAreaRect();
    const auto [t0, t1] = l.visibleTickRange();
    const auto& ts = f.barGrid.timeSignature;
    auto lines = [&](const std::vector<int64_t>& ticks) {
        std::vector<std::pair<QPointF, QPointF>> out;
        out.reserve(ticks.size());
        for (int64_t t : ticks) {
            const double x = l.xForTicks(t);
            out.emplace_back(QPointF(x, area.top()), QPointF(x, area.bottom()));
        }
        return out;
    };
    const StudioNoteGrid fine = f.grid == StudioNoteGrid::off ? StudioNoteGrid::sixteenth : f.grid;
    if (const auto step = note_grid_ticks(fine, ts);
        step && l.pxPerTick * static_cast<double>(*step) >= 5)
        stroke_lines(p, lines(grid_lines(f.barGrid, t0, t1, fine)), white(0.05), 1);
    const int unit = std::clamp(ts.beatUnit, 1, 3840);
    if (l.pxPerTick * static_cast<double>(3840 / unit) >= 8)
        stroke_lines(p, lines(grid_lines(f.barGrid, t0, t1, StudioNoteGrid::quarter)), white(0.09),
                     1);
    stroke_lines(p, lines(bar_lines(f.barGrid, t0, t1)), white(0.2), 1);
}

// Which notes in view are selected, looked up once for the notes, the
// keyboard and the velocity lane.
class Chosen {
  public:
    explicit Chosen(const PianoRollFrame& f) {
        if (f.selection.empty()) return;
        of_.reserve(f.visible.size());
        for (const auto& n : f.visible)
            of_.push_back(f.selection.contains(n.id));
    }
    bool of(size_t k) const { return !of_.empty() && of_[k]; }

  private:
    std::vector<bool> of_;
};

// A note's body and its shade (6: selected).
QColor note_shade(QColor clip, int shade) {
    return shade == 6 ? white(0.92) : with_alpha(clip, 0.34 + 0.66 * shade / 5.0);
}
struct NoteBody {
    QRectF rect;
    int fill;
};
void drawNoteShapes(QPainter& p, const std::vector<NoteBody>& bodies, double radius, QColor clip,
                    QColor edgeColour);

void drawNotes(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f,
               const Chosen& chosen, const PaintWindow* window) {
    if (f.visible.empty()) return;
    std::vector<NoteBody> bodies;
    bodies.reserve(f.visible.size());
    QPainterPath handles;
    struct Label {
        const StudioNote* note;
        QRectF rect;
    };
    std::vector<Label> labels;
    const double inset = std::min(l.rowHeight * 0.08, 1.0);
    const double radius = std::min(l.rowHeight / 3, 3.0);
    for (size_t k = 0; k < f.visible.size(); ++k) {
        const StudioNote& n = f.visible[k];
        QRectF r = StudioPianoRollGeometry::noteRect(n, l, f.clipStartTicks);
        // The outline's pen reaches half a point out; a label 48 in, and
        // up or down a point or two past a row as tall as it needs.
        if (!in_window(window, r.left() - 2, std::max(r.right(), r.left() + 48) + 2) ||
            !in_rows(window, r.top() - 4, r.bottom() + 4))
            continue;
        r.adjust(0, inset, 0, -inset);
        const bool isSelected = chosen.of(k);
        bodies.push_back({r, isSelected ? 6 : velocity_shade(n.velocity)});
        if (isSelected) {
            if (r.width() >= 15) {
                handles.addRect(QRectF(r.left(), r.top(), 2, r.height()));
                handles.addRect(QRectF(r.right() - 2, r.top(), 2, r.height()));
            }
        }
        if (l.rowHeight >= 11 && r.width() >= 30 && labels.size() < 96) labels.push_back({&n, r});
    }
    const QColor clip = clip_colour(f.kind);
    const QColor edgeColour = with_alpha(studio_token("bg"), 0.85);
    if (const Pixels px(p); px.direct()) {
        // Each shade's bodies, then the outline of all, as their pixels.
        thread_local std::array<Marks, 8> marks;
        bool used[7] = {};
        for (const auto& b : bodies)
            used[b.fill] = true;
        for (int j = 0; j < 7; ++j)
            if (used[j]) px.start(marks[j]);
        Marks& ring = px.start(marks[7]);
        for (const auto& b : bodies) {
            px.rounded(marks[b.fill], b.rect, radius, true);
            px.outline(ring, b.rect, radius, 1);
        }
        for (int j = 0; j < 7; ++j)
            if (used[j]) px.blend(marks[j], note_shade(clip, j));
        px.blend(ring, edgeColour);
    } else {
        drawNoteShapes(p, bodies, radius, clip, edgeColour);
    }
    fill(p, handles, with_alpha(studio_token("cyan"), 0.9));
    if (labels.empty()) return;
    p.setFont(ui_font(8, QFont::Bold));
    const QColor onSelected = studio_token("bg");
    const QColor onPlain = with_alpha(studio_token("text"), 0.85);
    for (const auto& lab : labels) {
        p.setPen(f.selection.contains(lab.note->id) ? onSelected : onPlain);
        draw_anchored(p, {lab.rect.left() + 4, lab.rect.center().y()},
                      QString::fromStdString(StudioPitchName::label(lab.note->pitch)), false);
    }
}

// The note bodies in their shades and their outline as paths the engine
// fills and strokes.
void drawNoteShapes(QPainter& p, const std::vector<NoteBody>& bodies, double radius, QColor clip,
                    QColor edgeColour) {
    Scratch& kept = scratch();
    QPainterPath* fills = kept.fills;
    QPainterPath& outline = kept.outline;
    ShapePoints shape;
    // A rounded note has at most 17 points: room for all, so that adding
    // one never grows the path by copying it. Each note's points are
    // worked out once, for its outline and its body.
    outline.reserve(static_cast<int>(17 * bodies.size() + 1));
    std::vector<QPointF>& points = kept.points;
    std::vector<std::pair<uint32_t, int>> at;  // each note's first point and count
    at.reserve(bodies.size());
    bool quick = true;
    for (const auto& b : bodies) {
        if (!(quick = rounded_points(shape, b.rect, radius))) break;
        at.emplace_back(static_cast<uint32_t>(points.size()), shape.size());
        points.insert(points.end(), shape.begin(), shape.begin() + shape.size());
        outline.addPolygon(shape.points());
    }
    if (quick) {
        size_t count[7] = {};
        for (const auto& b : bodies)
            ++count[b.fill];
        for (int j = 0; j < 7; ++j)
            if (count[j]) fills[j].reserve(static_cast<int>(17 * count[j] + 1));
        QPolygonF one;
        for (const uint32_t i : fill_order(bodies.size(), aliased(p))) {
            one.resize(at[i].second);
            std::copy_n(points.begin() + at[i].first, at[i].second, one.begin());
            fills[bodies[i].fill].addPolygon(one);
        }
    } else {
        outline.clear();
        for (const auto& b : bodies) {
            add_rounded(fills[b.fill], b.rect, radius);
            add_rounded(outline, b.rect, radius);
        }
    }
    for (int j = 0; j < 7; ++j)
        fill(p, fills[j], note_shade(clip, j));
    stroke(p, outline, edgeColour, 1);
}

void drawMarquee(QPainter& p, const PianoRollFrame& f) {
    if (f.dragKind != StudioNoteDragKind::marquee || !f.dragDidMove) return;
    const QRectF r = QRectF(f.dragStart, f.dragCurrent).normalized();
    QPainterPath path;
    path.addRect(r);
    fill(p, path, white(0.06));
    stroke(p, path, white(0.3), 1);
}

void drawGutter(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f,
                const Chosen& chosen, Qt::ClipOperation op) {
    const QRectF gutter(0, l.rulerHeight, l.gutterWidth, l.noteAreaRect().height());
    p.save();
    p.setClipRect(gutter, op);
    p.fillRect(gutter, studio_token("panel"));
    if (l.rowHeight > 0) {
        std::set<int> lit;
        for (size_t k = 0; k < f.visible.size(); ++k)
            if (chosen.of(k)) lit.insert(f.visible[k].pitch);
        const auto [lo, hi] = l.visiblePitchRange();
        QPainterPath whites;
        QPainterPath blacks;
        QPainterPath highlights;
        std::vector<std::pair<QPointF, QPointF>> octaves;
        for (int pitch = lo; pitch <= hi; ++pitch) {
            const double top = l.rowTop(pitch);
            if (lit.contains(pitch))
                highlights.addRect(0, top, l.gutterWidth, l.rowHeight);
            else if (is_black_key(pitch))
                blacks.addRect(0, top, l.gutterWidth * 0.62, l.rowHeight);
            else
                whites.addRect(0, top, l.gutterWidth, l.rowHeight);
            if (pitch % 12 == 0)
                octaves.emplace_back(QPointF(0, top + l.rowHeight),
                                     QPointF(l.gutterWidth, top + l.rowHeight));
        }
        fill(p, whites, with_alpha(studio_token("faderCap"), 0.82));
        fill(p, blacks, black(0.88));
        fill(p, highlights, with_alpha(studio_token("cyan"), 0.85));
        stroke_lines(p, octaves, black(0.5), 1);
        if (l.rowHeight >= 8) {
            p.setFont(ui_font(8, QFont::Black));
            p.setPen(studio_token("bg"));
            for (int pitch = lo; pitch <= hi; ++pitch)
                if (pitch % 12 == 0)
                    draw_anchored(p, {l.gutterWidth - 5, l.rowTop(pitch) + l.rowHeight / 2},
                                  QString::fromStdString(StudioPitchName::label(pitch)), true);
        }
    }
    p.restore();
    QPainterPath edge;
    edge.moveTo(l.gutterWidth - 0.5, l.rulerHeight);
    edge.lineTo(l.gutterWidth - 0.5, l.size.height());
    stroke(p, edge, studio_token("stroke"), 1);
}

void drawRuler(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f,
               Qt::ClipOperation op) {
    const QRectF ruler(0, 0, l.size.width(), l.rulerHeight);
    p.save();
    p.setClipRect(ruler, op);
    p.fillRect(ruler, studio_token("panel"));
    const double barWidth = l.pxPerTick * static_cast<double>(bar_length(f.barGrid.timeSignature));
    const int64_t step = ruler_label_step(barWidth);
    const auto [t0, t1] = l.visibleTickRange();
    std::vector<std::pair<QPointF, QPointF>> ticks;
    p.setFont(ui_font(9, QFont::Medium));
    p.setPen(studio_token("faint"));
    for (int64_t t : bar_lines(f.barGrid, t0, t1)) {
        const int64_t n = bar_number(f.barGrid, t);
        if (n % step != 0) continue;
        const double x = l.xForTicks(t);
        ticks.emplace_back(QPointF(x, 0), QPointF(x, l.rulerHeight));
        draw_anchored(p, {x + 4, l.rulerHeight / 2}, QString::number(n), false);
    }
    stroke_lines(p, ticks, white(0.14), 1);
    p.restore();
    QPainterPath base;
    base.moveTo(0, l.rulerHeight - 0.5);
    base.lineTo(l.size.width(), l.rulerHeight - 0.5);
    stroke(p, base, studio_token("strokeSoft"), 1);
}

// A velocity head and whether its note is chosen.
struct Head {
    QPointF at;
    bool selected;
};

// The stems from `base` to the heads and the heads as paths the engine
// strokes and fills.
void drawVelocityShapes(QPainter& p, const std::vector<Head>& centres, double base, QColor clip) {
    Scratch& kept = scratch();
    QPainterPath& stems = kept.stems;
    QPainterPath& selStems = kept.selStems;
    for (const Head& h : centres) {
        QPainterPath& s = h.selected ? selStems : stems;
        s.moveTo(h.at.x(), base);
        s.lineTo(h.at);
    }
    // Heads overlap: their fill is the one that gains most from its order.
    QPainterPath& heads = kept.heads;
    QPainterPath& selHeads = kept.selHeads;
    // An octagon has 9 points: room for all, as for the notes.
    const auto picked = std::count_if(centres.begin(), centres.end(),
                                      [](const Head& h) { return h.selected; });
    heads.reserve(static_cast<int>(9 * (centres.size() - static_cast<size_t>(picked)) + 1));
    selHeads.reserve(static_cast<int>(9 * picked + 1));
    ShapePoints points;
    bool quick = true;
    for (const uint32_t i : fill_order(centres.size(), aliased(p))) {
        const Head& h = centres[i];
        if (!(quick = dot_points(points, h.at, h.selected ? 2.5 : 2))) break;
        (h.selected ? selHeads : heads).addPolygon(points.points());
    }
    if (!quick) {
        heads.clear();
        selHeads.clear();
        for (const Head& h : centres)
            add_dot(h.selected ? selHeads : heads, h.at, h.selected ? 2.5 : 2);
    }
    stroke(p, stems, with_alpha(clip, 0.6), 1.5);
    fill(p, heads, clip);
    stroke(p, selStems, white(0.85), 1.5);
    fill(p, selHeads, Qt::white);
}

void drawVelocityLane(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f,
                      const Chosen& chosen, const PaintWindow* window) {
    const QRectF lane = l.velocityLaneRect();
    p.save();
    p.setClipRect(lane, window ? Qt::IntersectClip : Qt::ReplaceClip);
    p.fillRect(lane, with_alpha(studio_token("panel"), 0.9));
    QPainterPath top;
    top.moveTo(lane.left(), lane.top() + 0.5);
    top.lineTo(lane.right(), lane.top() + 0.5);
    stroke(p, top, studio_token("stroke"), 1);
    const double base = lane.bottom() - 2;
    std::vector<Head> centres;
    centres.reserve(f.visible.size());
    for (size_t k = 0; k < f.visible.size(); ++k) {
        const StudioNote& n = f.visible[k];
        const double x =
            std::round(l.xForTicks(saturating_add(f.clipStartTicks, n.startTicks))) + 0.5;
        if (!in_window(window, x - 4, x + 4)) continue;  // a head is 5 across
        const double v = std::clamp(n.velocity, 0, 127);
        const double y = base - (v / 127) * (l.velocityLaneHeight - 4);
        centres.push_back({QPointF(x, y), chosen.of(k)});
    }
    const QColor clip = clip_colour(f.kind);
    if (const Pixels px(p); px.direct()) {
        // Stems under heads, the chosen ones' over the others; each stem
        // blended by itself, as the engine lays a wide pen's lines.
        thread_local std::array<Marks, 2> heads;
        for (auto& m : heads)
            px.start(m);
        for (const Head& h : centres)
            px.dot(heads[h.selected ? 1 : 0], h.at, h.selected ? 2.5 : 2, true);
        for (const bool chosen : {false, true}) {
            const quint32 stem =
                qPremultiply((chosen ? white(0.85) : with_alpha(clip, 0.6)).rgba());
            for (const Head& h : centres)
                if (h.selected == chosen) px.lay(QPointF(h.at.x(), base), h.at, 1.5, stem);
            px.blend(heads[chosen ? 1 : 0], chosen ? QColor(Qt::white) : clip);
        }
    } else {
        drawVelocityShapes(p, centres, base, clip);
    }
    QFont caption = ui_font(8, QFont::Black);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(caption);
    p.setPen(studio_token("faint"));
    draw_anchored(p, {lane.left() + 6, lane.top() + 9}, QStringLiteral("VEL"), false);
    p.restore();
}

void drawPlayhead(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f) {
    const QRectF area = l.noteAreaRect();
    const double x = l.xForTicks(f.playheadTicks);
    if (x < area.left() - 8 || x > area.right() + 8) return;
    p.save();
    p.setClipRect(QRectF(l.gutterWidth, 0, l.size.width() - l.gutterWidth, l.size.height()));
    QPainterPath line;
    line.moveTo(x, 0);
    line.lineTo(x, l.size.height());
    stroke(p, line, white(0.22), 3);
    stroke(p, line, Qt::white, 1);
    QPainterPath head;
    head.moveTo(x - 5, 0);
    head.lineTo(x + 5, 0);
    head.lineTo(x, 7);
    head.closeSubpath();
    fill(p, head, Qt::white);
    p.restore();
}

}  // namespace

int64_t ruler_label_step(double barWidth) {
    if (!(barWidth > 0)) return 16;
    if (barWidth >= 44) return 1;
    int64_t s = 2;
    while (static_cast<double>(s) * barWidth < 44 && s < (int64_t{1} << 40))
        s *= 2;
    return s;
}

void drawPianoRollLayer(QPainter& p, const PianoRollFrame& f) {
    drawPianoRollLayer(p, f, nullptr);
}

void drawPianoRollLayer(QPainter& p, const PianoRollFrame& f, const PaintWindow* window) {
    const StudioPianoRollLayout& l = f.layout;
    // A partial paint keeps its painter's clip within each part's.
    const Qt::ClipOperation op = window ? Qt::IntersectClip : Qt::ReplaceClip;
    const QRectF all(QPointF(0, 0), l.size);
    p.fillRect(all, studio_token("bg"));
    if (!f.hasSession) {
        p.setFont(ui_font(12, QFont::Normal));
        p.setPen(studio_token("dim"));
        p.drawText(all, Qt::AlignCenter, QStringLiteral("No note clip open"));
        return;
    }
    // Each part paints within its own clip (the gutter's edge a point right
    // of it): a partial paint leaves out the parts that cannot reach it.
    const QRectF area = l.noteAreaRect();
    const QRectF lane = l.velocityLaneRect();
    const Chosen chosen(f);
    if (!window || window->wanted.intersects(area.toAlignedRect())) {
        p.save();
        p.setClipRect(area, op);
        drawPitchRows(p, l);
        drawClipBounds(p, l, f);
        drawGridLines(p, l, f);
        drawNotes(p, l, f, chosen, window);
        drawMarquee(p, f);
        p.restore();
    }
    if (in_window(window, 0, l.gutterWidth + 1)) drawGutter(p, l, f, chosen, op);
    if (in_rows(window, 0, l.rulerHeight + 1)) drawRuler(p, l, f, op);
    if (l.velocityLaneHeight > 0 && (!window || window->wanted.intersects(lane.toAlignedRect())))
        drawVelocityLane(p, l, f, chosen, window);
}

void drawPianoRoll(QPainter& p, const PianoRollFrame& f) {
    drawPianoRollLayer(p, f);
    if (f.hasSession) drawPlayhead(p, f.layout, f);
}

bool samePianoRollLayer(const PianoRollFrame& a, const PianoRollFrame& b) {
    // The layout's own == compares its size fuzzily.
    const auto& x = a.layout;
    const auto& y = b.layout;
    if (x.pxPerTick != y.pxPerTick || x.rowHeight != y.rowHeight ||
        x.scrollTicks != y.scrollTicks || x.scrollY != y.scrollY ||
        x.gutterWidth != y.gutterWidth || x.rulerHeight != y.rulerHeight ||
        x.velocityLaneHeight != y.velocityLaneHeight || x.size.width() != y.size.width() ||
        x.size.height() != y.size.height())
        return false;
    // `notes` is not painted; `visible` is.
    return a.hasSession == b.hasSession && a.clipStartTicks == b.clipStartTicks &&
           a.clipLengthTicks == b.clipLengthTicks && a.kind == b.kind && a.visible == b.visible &&
           a.selection == b.selection && a.dragKind == b.dragKind &&
           a.dragDidMove == b.dragDidMove && a.dragStart.x() == b.dragStart.x() &&
           a.dragStart.y() == b.dragStart.y() && a.dragCurrent.x() == b.dragCurrent.x() &&
           a.dragCurrent.y() == b.dragCurrent.y() && a.barGrid == b.barGrid && a.grid == b.grid;
}

namespace {

// The points of margin at either end of the notes painted afresh when the
// picture slides: notes are culled by their ticks but drawn at least 3
// points wide, and a line just outside the view is skipped.
constexpr int kSlideEdge = 6;
// Room for the velocity lane's caption, whose pixels stay where they are.
constexpr int kCaptionWidth = 64;

bool whole(double v) {
    return v == std::floor(v) && v >= 0 && v < 1e6;
}

// The notes given a pitch label, or 96 when the labels run out.
size_t labelled(const PianoRollFrame& f) {
    const StudioPianoRollLayout& l = f.layout;
    if (!(l.rowHeight >= 11)) return 0;
    size_t n = 0;
    for (const auto& note : f.visible)
        if (StudioPianoRollGeometry::noteRect(note, l, f.clipStartTicks).width() >= 30 && ++n >= 96)
            break;
    return n;
}

// Scrolled up or down by whole points (`dy`, the rows moving up when
// positive): the note area slides; the keyboard (whose lit keys follow the
// notes in view), the ruler, both ends of the area and what enters are
// painted; the velocity lane stays while the same notes show.
std::optional<LayerShift> shiftedVertically(const PianoRollFrame& a, const PianoRollFrame& b) {
    const auto& y = b.layout;
    const double by = y.scrollY - a.layout.scrollY;
    const double shift = std::round(by);
    const double W = y.size.width(), H = y.size.height();
    const double areaHeight = H - y.rulerHeight - y.velocityLaneHeight;
    if (shift == 0 || std::abs(by - shift) > 1e-6 || std::abs(shift) > areaHeight / 2 ||
        !whole(a.layout.scrollY) || !whole(y.scrollY))
        return std::nullopt;
    const int dy = static_cast<int>(shift);
    const int w = static_cast<int>(W), h = static_cast<int>(H);
    const int gutter = static_cast<int>(y.gutterWidth), ruler = static_cast<int>(y.rulerHeight);
    const int lane = static_cast<int>(y.velocityLaneHeight);
    const int bottom = h - lane;
    const int top = ruler + kSlideEdge + std::max(0, -dy);
    const int end = bottom - kSlideEdge - std::max(0, dy);
    LayerShift s;
    s.dy = dy;
    s.band = QRect(gutter, ruler, w - gutter, bottom - ruler);
    s.redraw = {QRect(0, 0, w, ruler), QRect(0, ruler, gutter + 2, bottom - ruler),
                QRect(gutter, ruler, w - gutter, top - ruler),
                QRect(gutter, end, w - gutter, bottom - end)};
    if (lane > 0 && a.visible == b.visible) s.stay.push_back(QRect(gutter, bottom, w - gutter, lane));
    return s;
}

}  // namespace

std::optional<LayerShift> shiftedPianoRollLayer(const PianoRollFrame& a, const PianoRollFrame& b) {
    const auto& x = a.layout;
    const auto& y = b.layout;
    if (!a.hasSession || !b.hasSession || x.pxPerTick != y.pxPerTick ||
        x.rowHeight != y.rowHeight || x.gutterWidth != y.gutterWidth ||
        x.rulerHeight != y.rulerHeight || x.velocityLaneHeight != y.velocityLaneHeight ||
        x.size.width() != y.size.width() || x.size.height() != y.size.height() ||
        a.clipStartTicks != b.clipStartTicks || a.clipLengthTicks != b.clipLengthTicks ||
        a.kind != b.kind || a.selection != b.selection || a.dragKind != b.dragKind ||
        a.dragDidMove != b.dragDidMove || a.barGrid != b.barGrid || a.grid != b.grid)
        return std::nullopt;
    // The marquee sits on the screen, not on the notes.
    if (b.dragKind == StudioNoteDragKind::marquee && b.dragDidMove) return std::nullopt;
    const double W = y.size.width(), H = y.size.height();
    if (!whole(W) || !whole(H) || !whole(y.gutterWidth) || !whole(y.rulerHeight) ||
        !whole(y.velocityLaneHeight) || y.gutterWidth + 2 * kSlideEdge + kCaptionWidth >= W ||
        y.rulerHeight + y.velocityLaneHeight >= H)
        return std::nullopt;
    // One way at a time.
    const bool down = x.scrollTicks == y.scrollTicks;
    if (down ? x.scrollY == y.scrollY : x.scrollY != y.scrollY) return std::nullopt;
    const double by = y.pxPerTick * static_cast<double>(y.scrollTicks - x.scrollTicks);
    const double shift = std::round(by);
    if (!down &&
        (shift == 0 || std::abs(by - shift) > 1e-6 || std::abs(shift) > (W - y.gutterWidth) / 2))
        return std::nullopt;
    // What shows follows from the notes alone: the same notes, each frame's
    // own culling, and labels for every note that takes one.
    if (a.notes != b.notes || labelled(a) >= 96 || labelled(b) >= 96 ||
        b.visible != y.culled(b.notes, b.clipStartTicks) ||
        a.visible != x.culled(a.notes, a.clipStartTicks))
        return std::nullopt;
    if (down) return shiftedVertically(a, b);
    const int dx = static_cast<int>(shift);
    const int w = static_cast<int>(W), h = static_cast<int>(H);
    const int gutter = static_cast<int>(y.gutterWidth), ruler = static_cast<int>(y.rulerHeight);
    const int lane = static_cast<int>(y.velocityLaneHeight);
    const int left = kSlideEdge + std::max(0, -dx), right = kSlideEdge + std::max(0, dx);
    LayerShift s;
    s.dx = dx;
    s.band = QRect(gutter, ruler, w - gutter, h - ruler);
    // The ruler and the keyboard (whose lit keys follow the notes in view)
    // with the gutter's edge, both ends of the notes, and the caption.
    s.redraw = {QRect(0, 0, w, ruler), QRect(0, ruler, gutter + 2, h - ruler),
                QRect(gutter, ruler, left, h - ruler), QRect(w - right, ruler, right, h - ruler)};
    if (lane > 0) s.redraw.push_back(QRect(gutter, h - lane, kCaptionWidth + std::abs(dx), lane));
    return s;
}

void PianoRollLayerCache::paint(QPainter& p, const PianoRollFrame& f) {
    QImage* target = plainImageTarget(p, f.layout.size);
    if (!target || !f.hasSession) {
        kept_.reset();
        drawPianoRoll(p, f);
        return;
    }
    kept_.paint(
        p, *target, f, samePianoRollLayer,
        [](QPainter& q, const PianoRollFrame& g) { drawPianoRollLayer(q, g); },
        shiftedPianoRollLayer,
        [](QPainter& q, const PianoRollFrame& g, const PaintWindow& w) {
            drawPianoRollLayer(q, g, &w);
        });
    drawPlayhead(p, f.layout, f);
}

void paintPianoRoll(QPainter& p, const PianoRollFrame& f, PianoRollLayerCache& layers) {
    paintOnPoolThread([&] { layers.paint(p, f); });
}

}  // namespace velkor::studio
