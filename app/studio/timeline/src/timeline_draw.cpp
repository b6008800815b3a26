#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPolygonF>
#include <QSemaphore>
#include <QStaticText>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

#include "velkor/studio/kit/automation_lane.hpp"
#include "velkor/studio/musical_time.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using theme::studio_mixed;
using theme::studio_rgb;
using theme::studio_token;

namespace {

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

void drawGrid(QPainter& p, const TimelineFrame& f) {
    const int64_t bar = bar_ticks(f);
    const double barPx = static_cast<double>(bar) * f.pxPerTick;
    if (bar <= 0 || barPx <= 0.5) return;
    const double width = f.size.width(), height = f.size.height();
    const int64_t end = f.scroll + static_cast<int64_t>(width / f.pxPerTick);
    const int64_t stop = std::min(end + bar, f.lengthBars * bar);
    const int64_t stride = grid_stride(barPx);
    const auto grid = make_bar_grid(f.timeSignature, f.phaseAnchorTicks);
    std::set<int64_t> sectionStarts;
    for (const auto& s : f.sections)
        sectionStarts.insert(s.startBar);
    QList<QLineF> bars, sections;
    for (const auto& line : StudioTimelineMath::barLines(grid, f.scroll, stop, stride)) {
        const double x = static_cast<double>(line.ticks - f.scroll) * f.pxPerTick;
        if (x < -1 || x > width + 1) continue;
        (sectionStarts.contains(line.barNumber - 1) ? sections : bars)
            .append(QLineF(x, 0, x, height));
    }
    stroke_lines(p, bars, white(0.06));
    stroke_lines(p, sections, white(0.12));
    const int64_t beat = 3840 / std::max(f.timeSignature.beatUnit, 1);
    if (static_cast<double>(beat) * f.pxPerTick >= 10 && stride == 1) {
        QList<QLineF> beats;
        for (const auto& line : StudioTimelineMath::barLines(grid, f.scroll - bar, stop, 1)) {
            for (int j = 1; j < f.timeSignature.beatsPerBar; ++j) {
                const double x =
                    static_cast<double>(line.ticks + j * beat - f.scroll) * f.pxPerTick;
                if (x < -1 || x > width + 1) continue;
                beats.append(QLineF(x, 0, x, height));
            }
        }
        stroke_lines(p, beats, white(0.03));
    }
}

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

void drawMidiNotes(QPainter& p, const TimelineNotesDraw& n, const QRectF& rect, uint32_t stemHex,
                   bool dim) {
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
            // Axis-aligned note bars fill without smoothing.
            const bool smooth = p.testRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            for (int j = 0; j < 6; ++j) {
                if (n.shades[j].isEmpty()) continue;
                p.setBrush(with_alpha(c, (dim ? 0.28 : 1.0) * (0.45 + 0.55 * j / 5.0)));
                p.drawPath(n.shades[j]);
            }
            p.setRenderHint(QPainter::Antialiasing, smooth);
            return;
        }
    }
}

namespace {

// What one paint of the rows shares between its clips: the clip names, each
// laid out once in the names' face (a project's names repeat: "Verse", take
// names) and placed where its clip starts, the same pixels as drawing the
// text afresh. Made and dropped within the paint, on its thread: a font
// engine is its thread's own. A clip drawn alone (`drawClip`) goes without:
// it is drawn as it always was, the pictures' reference.
class RowPaint {
  public:
    RowPaint() : font_(name_font()) {
        const QFontMetricsF m(font_);
        ascent_ = m.ascent();
        descent_ = m.descent();
    }
    const QFont& font() const { return font_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    const QStaticText& name(const std::string& text) {
        auto it = names_.find(text);
        if (it == names_.end()) {
            QStaticText laid(QString::fromStdString(text));
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font_);
            it = names_.emplace(text, std::move(laid)).first;
        }
        return it->second;
    }

  private:
    QFont font_;
    double ascent_ = 0, descent_ = 0;
    std::unordered_map<std::string, QStaticText> names_;
};

void draw_clip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d,
               const PaintWindow* window, RowPaint* texts);
}  // namespace

void drawClip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d) {
    drawClip(p, f, d, nullptr);
}

void drawClip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d,
              const PaintWindow* window) {
    draw_clip(p, f, d, window, nullptr);
}

namespace {

void draw_clip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d,
               const PaintWindow* window, RowPaint* texts) {
    const QRectF r = d.frame;
    const auto& c = d.clip;
    const uint32_t hex = d.stemHex;
    QPainterPath body;
    body.addRoundedRect(r, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(studio_mixed(hex, 0x12121C, 0.16));
    p.drawPath(body);

    const bool fadeIn =
        c.fadeInTicks > 0 &&
        in_window(window, r.left() - 1,
                  r.left() + static_cast<double>(c.fadeInTicks) * f.pxPerTick + 1);
    const bool fadeOut =
        c.fadeOutTicks > 0 &&
        in_window(window, r.right() - static_cast<double>(c.fadeOutTicks) * f.pxPerTick - 1,
                  r.right() + 1);
    // Note bars and waveform tiles fill unsmoothed, and the painter clips
    // afresh each time smoothing is turned off or on under a clip: in a
    // paint of the rows, smoothing goes off before the outline clips, so it
    // is clipped unsmoothed once, and smoothly only again when fades follow
    // (the same clips, the same pixels). What draws smoothed under the
    // outline (a centre line) keeps the order it had.
    const bool aliasedFill =
        texts && p.testRenderHint(QPainter::Antialiasing) &&
        (c.isMidi ? d.notes.kind == TimelineNotesDraw::Kind::notes
                  : d.waveform.missing == 0 &&
                        std::any_of(d.waveform.tiles.begin(), d.waveform.tiles.end(),
                                    [&](const TimelineTileDraw& t) {
                                        return tile_in_window(t, window);
                                    }));
    p.save();
    if (aliasedFill) p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipPath(body, Qt::IntersectClip);
    if (c.isMidi)
        drawMidiNotes(p, d.notes, r, hex, d.provisional);
    else
        drawWaveform(p, d.waveform, r, hex, d.provisional, window);
    if (aliasedFill && (fadeIn || fadeOut)) p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    if (fadeIn) {
        const double w = std::min(r.width(), static_cast<double>(c.fadeInTicks) * f.pxPerTick);
        QLinearGradient g(r.left(), 0, r.left() + w, 0);
        g.setColorAt(0, black(0.55));
        g.setColorAt(1, black(0));
        p.setBrush(g);
        p.drawRect(QRectF(r.left(), r.top(), w, r.height()));
    }
    if (fadeOut) {
        const double w = std::min(r.width(), static_cast<double>(c.fadeOutTicks) * f.pxPerTick);
        QLinearGradient g(r.right() - w, 0, r.right(), 0);
        g.setColorAt(0, black(0));
        g.setColorAt(1, black(0.55));
        p.setBrush(g);
        p.drawRect(QRectF(r.right() - w, r.top(), w, r.height()));
    }
    p.restore();

    const QColor stem = studio_rgb(hex);
    p.setBrush(Qt::NoBrush);
    p.setPen(hairline(with_alpha(stem, d.provisional ? 0.80 : 0.45)));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    if (d.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.06));
        p.drawPath(body);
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
        if (texts && p.worldTransform().type() == QTransform::TxNone) {
            const double baseline = r.top() + 7 + (texts->ascent() - texts->descent()) / 2;
            p.setFont(texts->font());
            p.setPen(ink);
            p.drawStaticText(QPointF(r.left() + 7, baseline - texts->ascent()),
                             texts->name(c.name));
        } else {
            text_at(p, QString::fromStdString(c.name), r.left() + 7, r.top() + 7, name_font(),
                    ink);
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
        p.drawPath(body);
    }
}

}  // namespace

void drawAutomationRow(QPainter& p, const TimelineFrame& f, const TimelineRowDraw& row) {
    studio_kit::AutomationLaneFrame lane;
    lane.target = row.target;
    lane.points = row.points;
    lane.rowY = row.top;
    lane.height = row.height;
    lane.width = f.size.width();
    lane.scroll = f.scroll;
    lane.pxPerTick = f.pxPerTick;
    lane.dragProvisional = row.dragProvisional;
    p.save();
    studio_kit::drawAutomationLane(p, lane);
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
            text_at(p, label, take.rect.left() + 6, take.rect.center().y(),
                    ui_font(9, QFont::Bold),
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

// A track row's bottom line, whose pixel row ends at `y`. On whole points,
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

void drawRows(QPainter& p, const TimelineFrame& f, const PaintWindow* window) {
    RowPaint texts;
    const double width = f.size.width();
    const bool plain = plain_lines(p);
    for (const auto& row : f.rows) {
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

void drawRevise(QPainter& p, const TimelineFrame& f) {
    if (!f.revise) return;
    const double width = f.size.width(), H = f.size.height() - kTimelineHeaderBand;
    const double xStart = f.pxPerTick * static_cast<double>(f.revise->first - f.scroll);
    const double xEnd = f.pxPerTick * static_cast<double>(f.revise->second - f.scroll);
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
        const double x = static_cast<double>(start - f.scroll) * f.pxPerTick;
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
    p.setPen(hairline(studio_token("strokeSoft")));
    p.drawLine(QPointF(0, 37.5), QPointF(width, 37.5));
    const int64_t bar = bar_ticks(f);
    const double barPx = static_cast<double>(bar) * f.pxPerTick;
    if (bar <= 0 || barPx <= 0.5) return;
    const int64_t stop =
        std::min(f.scroll + static_cast<int64_t>(width / f.pxPerTick) + bar, f.lengthBars * bar);
    QList<QLineF> ticks;
    QFont numbers = ui_font(9, QFont::Medium);
    // Digits of one width: the application face at the bar numbers' size.
    numbers.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    for (const auto& line :
         StudioTimelineMath::barLines(grid, f.scroll, stop, ruler_stride(barPx))) {
        const double x = static_cast<double>(line.ticks - f.scroll) * f.pxPerTick;
        ticks.append(QLineF(x, 22, x, 38));
        if (x < width - 20)
            text_at(p, QString::number(line.barNumber), x + 4, 30, numbers, studio_token("faint"));
    }
    stroke_lines(p, ticks, white(0.13));
}

void drawLoopStrip(QPainter& p, const TimelineFrame& f) {
    const double width = f.size.width();
    p.fillRect(QRectF(0, 38, width, 14), studio_token("clipBase"));
    p.setPen(hairline(studio_token("strokeSoft")));
    p.drawLine(QPointF(0, 38.5), QPointF(width, 38.5));
    if (!f.loop) return;
    const double x0 = static_cast<double>(f.loop->lower - f.scroll) * f.pxPerTick;
    const double x1 = static_cast<double>(f.loop->upper - f.scroll) * f.pxPerTick;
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

void drawPlayhead(QPainter& p, const TimelineFrame& f) {
    const double x = f.pxPerTick * static_cast<double>(f.playheadTick - f.scroll);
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

void copy_grid_row_down(QImage& target) {
    const int head = static_cast<int>(kTimelineHeaderBand);
    const qsizetype stride = target.bytesPerLine();
    // The painter holds the image detached: its own pixels, written in place.
    uchar* bits = const_cast<uchar*>(target.constBits());
    const uchar* row = bits + head * stride;
    for (int y = head + 1; y < target.height(); ++y)
        std::memcpy(bits + y * stride, row, static_cast<size_t>(stride));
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
            p.save();
            p.setClipRect(QRect(0, static_cast<int>(kTimelineHeaderBand), gridRow->width(), 1),
                          Qt::IntersectClip);
            drawGrid(p, f);
            p.restore();
            copy_grid_row_down(*gridRow);
        } else {
            drawGrid(p, f);
        }
        drawRows(p, f, window);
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
// fills, run in place. With no thread free it paints here.
void paintOnPoolThread(const std::function<void()>& draw) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        draw();
        return;
    }
    QSemaphore done;
    const bool started = pool->tryStart([&] {
        draw();
        done.release();
    });
    if (started)
        done.acquire();
    else
        draw();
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
