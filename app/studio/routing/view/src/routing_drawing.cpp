/*
 * Turns routing state into numbers, texts and pixels for two painted parts, a level meter and a
 * row of effect slots. The functions keep no state: geometry, scroll limits and labels are worked
 * out from the arguments, and the two draw functions put the result on a painter whose state they
 * save and restore. For the chain, the stored layout is first fitted to the present chain length
 * and width, then joined with the effects, selection and drag into a frame, which drawFxChain
 * paints. The send level helpers convert between linear gain and decibels and share one floor of
 * -60 dB.
 */
#include "routing_drawing.hpp"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using theme::studio_token;

// ---- node meter bar ----

double meter_fraction(double db) {
    // std::clamp hands a NaN straight back, since its comparisons are false, so NaN has to be
    // caught first.
    if (std::isnan(db)) return 0;
    // Maps -60..0 dB linearly onto 0..1: -30 dB gives 0.5, and +3 dB is held at 1.
    return std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
}

NodeMeterGeometry node_meter_geometry(const StudioChannelMeter& meter, double width) {
    NodeMeterGeometry g;
    g.rmsLength = std::max(width * meter_fraction(meter.rmsDB), 0.0);
    g.tick = meter.peakDB > -60.0;  // false for NaN too
    const double peakLength = width * meter_fraction(meter.peakDB);
    // The tick is 1.5 wide and centred on the peak, then kept inside the bar. At width 100 a peak
    // of -30 dB gives 49.25, while 0 dB gives 98.5 instead of 99.25.
    g.tickX = std::min(width - 1.5, std::max(peakLength - 0.75, 0.0));
    return g;
}

std::string node_meter_value_text(const StudioChannelMeter& meter) {
    // A level that is not a number reads as no signal, like the missing tick.
    if (!(meter.peakDB > -60.0)) return "silent";
    char buf[48];
    // Rounds to whole decibels, so -12.4 reads "peak -12 dB".
    std::snprintf(buf, sizeof buf, "peak %.0f dB", meter.peakDB);
    return buf;
}

void drawNodeMeterBar(QPainter& painter, const StudioChannelMeter& meter, double width,
                      double height) {
    if (width <= 0 || height <= 0) return;
    const QRectF bar(0, 0, width, height);
    QPainterPath shape;
    shape.addRoundedRect(bar, 2, 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The fill and the tick are plain rectangles; the clip is what gives them the bar's rounded
    // corners.
    painter.setClipPath(shape);
    painter.fillPath(shape, studio_token("bg"));
    const auto g = node_meter_geometry(meter, width);
    if (g.rmsLength > 0) {
        // Spread over the whole bar and cut to the fill, so a colour always
        // sits at the same level.
        QLinearGradient grad(0, 0, width, 0);
        grad.setColorAt(0.0, studio_token("good"));
        // Stops are positions on the meter_fraction scale: 0.7 is -18 dB, 0.88 is -7.2 dB and 1.0
        // is 0 dB. Green is flat up to the first of these and blends from there.
        grad.setColorAt(0.7, studio_token("good"));
        grad.setColorAt(0.88, studio_token("warn"));
        grad.setColorAt(1.0, studio_token("bad"));
        painter.fillRect(QRectF(0, 0, g.rmsLength, height), grad);
    }
    if (g.tick) painter.fillRect(QRectF(g.tickX, 0, 1.5, height), Qt::white);
    painter.restore();
}

// ---- send level ----

double send_level_shown_db(double level) {
    // Zero, negative and NaN levels have no usable logarithm and show as the floor.
    if (!(level > 0)) return -60;
    // Level 1.0 shows as 0 dB and 0.5 as about -6; 4.0 would be 12.04 and is held at 12.
    return std::clamp(20.0 * std::log10(level), -60.0, 12.0);
}

double send_level_committed(double db) {
    // The floor means off: -60 dB commits a gain of exactly 0, not 0.001. Written as a negated
    // comparison so that NaN also ends up here.
    if (!(db > -60)) return 0;
    return std::min(std::pow(10.0, db / 20.0), 4.0);
}

std::string send_level_text(double db) {
    // Uses the same floor test as send_level_committed, so "-inf" appears just where the committed
    // gain is 0.
    if (!(db > -60)) return "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f dB", db);
    return buf;
}

// ---- effect chain ----

bool fx_bypassed(const StudioFx& fx) {
    auto it = fx.params.find("bypass");
    // Bypass is stored as a number among the parameters; an effect without the entry counts as
    // active.
    return it != fx.params.end() && it->second >= 0.5;
}

std::string fx_short_label(StudioFxKind kind) {
    switch (kind) {
        case StudioFxKind::eq:
            return "EQ";
        case StudioFxKind::compressor:
            return "CMP";
        case StudioFxKind::gate:
            return "GATE";
        case StudioFxKind::delay:
            return "DLY";
        case StudioFxKind::reverb:
            return "REV";
        case StudioFxKind::saturator:
            return "SAT";
        case StudioFxKind::chorus:
            return "CHR";
        case StudioFxKind::utility:
            return "UTIL";
        case StudioFxKind::limiter:
            return "LIM";
    }
    // Reached for a value that matches none of the cases above.
    return "FX";
}

double fx_chain_max_scroll(const StudioFxChainLayout& stored, int count, double viewportWidth) {
    const double pitch = stored.slotWidth + stored.slotSpacing;
    // Total width is count slots plus the add slot, with no spacing after the last. With slots of
    // 60, spacing 10, four effects and a viewport of 200, that is 70 * 5 - 10 - 200 = 140. A row
    // that fits gives 0.
    return std::max(0.0, pitch * (count + 1) - stored.slotSpacing - std::max(viewportWidth, 1.0));
}

StudioFxChainLayout fx_chain_current_layout(const StudioFxChainLayout& stored, int count,
                                            double viewportWidth) {
    StudioFxChainLayout l = stored;
    l.count = count;
    // Limits the copy and leaves the stored scroll alone, so a shorter chain or wider view cannot
    // show space past the end.
    l.scrollX = std::min(stored.scrollX, fx_chain_max_scroll(stored, count, viewportWidth));
    return l;
}

double fx_chain_nudged(const StudioFxChainLayout& current, int direction, double maxScroll) {
    const double pitch = current.slotWidth + current.slotSpacing;
    // Moves by one slot pitch and stops at either end: with pitch 70, a scroll of 100 goes left to
    // 30 and then to 0.
    return std::min(std::max(current.scrollX + pitch * direction, 0.0), maxScroll);
}

FxChainFrame fx_chain_frame(const std::vector<StudioFx>& chain, const StudioFxChainLayout& current,
                            const std::optional<std::string>& selectedFxID,
                            const std::optional<StudioFxChainDrag>& drag) {
    FxChainFrame f;
    f.layout = current;
    // The count is taken from the chain itself, so layout and cells agree whatever count the
    // caller's layout holds.
    f.layout.count = static_cast<int>(chain.size());
    f.cells.reserve(chain.size());
    // An empty selection compares unequal to any id, so no slot is marked selected then.
    for (const auto& fx : chain)
        f.cells.push_back(FxChainSlot{fx.id, fx.kind, fx_bypassed(fx), selectedFxID == fx.id,
                                      drag && drag->fxID == fx.id, fx.sidechain.has_value()});
    if (drag) f.dropIndex = drag->dropIndex;
    return f;
}

namespace {

QFont chain_font(int pixels, QFont::Weight weight) {
    QFont f;
    // Sized in pixels, not points, to stay in proportion to the slot offsets used in drawFxChain.
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

void chain_text_at(QPainter& p, const QString& text, double cx, double cy) {
    // The box is just an anchor centred on the point; text wider than 120 spills over its edges
    // instead of being cut.
    p.drawText(QRectF(cx - 60, cy - 12, 120, 24), Qt::AlignCenter | Qt::TextDontClip, text);
}

}  // namespace

void drawFxChain(QPainter& painter, const FxChainFrame& frame) {
    const auto& l = frame.layout;
    const double pitch = l.slotWidth + l.slotSpacing;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont kindFont = chain_font(10, QFont::Black);
    const QFont idFont = chain_font(8, QFont::DemiBold);
    const QFont keyFont = chain_font(7, QFont::Black);
    const QFont latencyFont = chain_font(7, QFont::Bold);
    for (std::size_t i = 0; i < frame.cells.size(); ++i) {
        const auto& s = frame.cells[i];
        // Slot i starts at i * pitch less the scroll, so slots scrolled past the left edge get
        // negative positions.
        const QRectF r(static_cast<double>(i) * pitch - l.scrollX, 0, l.slotWidth, l.slotHeight);
        QPainterPath shape;
        shape.addRoundedRect(r, 6, 6);
        painter.fillPath(shape, studio_token(s.bypassed ? "panel" : "panelHi"));
        // Outlines stay inside the slot: the row is clipped at the slot's top
        // and bottom edges.
        auto outline = [&](const QColor& c, double w) {
            QPainterPath inner;
            // A pen is centred on its path, so insetting by half its width puts the outer edge of
            // the line on the slot's edge.
            inner.addRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), 6, 6);
            painter.strokePath(inner, QPen(c, w));
        };
        if (s.selected)
            outline(studio_token("cyan"), 1.5);
        else
            outline(studio_token("stroke"), 1);
        // Drawn after the selection outline and at the same width, so purple covers cyan on a slot
        // that is both.
        if (s.dragged) outline(studio_token("purple"), 1.5);
        painter.setFont(kindFont);
        painter.setPen(studio_token(s.bypassed ? "faint" : "text"));
        chain_text_at(painter, QString::fromStdString(fx_short_label(s.kind)), r.center().x(),
                      r.top() + 15);
        painter.setFont(idFont);
        painter.setPen(studio_token("dim"));
        chain_text_at(painter, QString::fromStdString(s.id), r.center().x(), r.top() + 30);
        if (s.bypassed) {
            painter.setPen(QPen(studio_token("faint"), 1));
            painter.drawLine(QPointF(r.left() + 8, r.center().y()),
                             QPointF(r.right() - 8, r.center().y()));
        }
        if (s.keyed) {
            painter.setFont(keyFont);
            painter.setPen(studio_token("warn"));
            chain_text_at(painter, QStringLiteral("KEY"), r.center().x(), r.bottom() - 7);
        }
        if (const int frames = engine_client::StudioFxKinds::latencyFrames(s.kind); frames >= 1) {
            painter.setFont(latencyFont);
            painter.setPen(studio_token("warn"));
            chain_text_at(painter, QString::number(frames) + u'f', r.right() - 12, r.top() + 7);
        }
    }
    if (frame.dropIndex) {
        // The marker sits in the middle of the gap before the target slot. With slots of 60,
        // spacing 10 and no scroll, index 2 gives 135, between slot 1 ending at 130 and slot 2
        // starting at 140.
        const double x = *frame.dropIndex * pitch - l.scrollX - l.slotSpacing / 2;
        painter.setPen(QPen(studio_token("purple"), 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, l.slotHeight));
    }
    // The add slot takes the place right after the last effect, which is position 0 less the
    // scroll in an empty chain.
    const QRectF add(static_cast<double>(frame.cells.size()) * pitch - l.scrollX, 0, l.slotWidth,
                     l.slotHeight);
    QPen dashed(studio_token("stroke"), 1);
    dashed.setDashPattern({3, 3});
    // Qt's default square cap would lengthen both ends of a dash by half the pen width, turning 3
    // on, 3 off into 4 on, 2 off.
    dashed.setCapStyle(Qt::FlatCap);
    dashed.setJoinStyle(Qt::MiterJoin);
    dashed.setMiterLimit(10);
    QPainterPath addShape;
    addShape.addRoundedRect(add.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.strokePath(addShape, dashed);
    painter.restore();
}

}  // namespace velkor::studio
