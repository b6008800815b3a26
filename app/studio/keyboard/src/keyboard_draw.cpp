#include "velkor/studio/keyboard/keyboard_draw.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "velkor/studio/keyboard/keyboard_math.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

std::bitset<128> KeyboardFrame::litOf(const std::set<int>& pitches) {
    std::bitset<128> out;
    for (int p : pitches)
        if (p >= 0 && p < 128) out.set(static_cast<size_t>(p));
    return out;
}

QColor keyboard_idle_white() {
    return QColor::fromRgbF(0.88f, 0.88f, 0.88f);
}
QColor keyboard_idle_black() {
    return QColor::fromRgbF(0.1f, 0.1f, 0.1f);
}
QColor keyboard_label_color() {
    return QColor::fromRgbF(0.14f, 0.14f, 0.14f);
}

namespace {

bool is_lit(const KeyboardFrame& f, int pitch) {
    return pitch >= 0 && pitch < 128 && f.lit.test(static_cast<size_t>(pitch));
}

}  // namespace

void drawKeyboard(QPainter& p, const KeyboardFrame& f) {
    const StudioKeyboardLayout layout{f.basePitch, f.octaves, f.size};
    const QColor purple = theme::studio_token("purple");
    p.save();
    // The white keys and seams are upright rectangles and lines: filled without
    // antialiasing they cost a fraction of the time, and only the rounded
    // black keys need it.
    p.setRenderHint(QPainter::Antialiasing, false);

    const auto whites = layout.whiteKeys();
    // Whole pixels by the aliased fill's own rule (a pixel whose centre lies inside), so the
    // raster engine takes its plain rectangle fill rather than the path filler; the seams are
    // one batch of lines. Same pixels, a fraction of the time.
    const auto pixel = [](double v) { return static_cast<int>(std::ceil(v - 0.5)); };
    QList<QRect> idleWhite, litWhite;
    QList<QLineF> seams;
    for (const auto& k : whites) {
        if (!(k.rect.width() > 0)) continue;  // a keyboard of no width draws nothing
        const QRectF narrowed = k.rect.adjusted(0.5, 0, -0.5, 0);
        const QRect cells(QPoint(pixel(narrowed.left()), pixel(narrowed.top())),
                          QPoint(pixel(narrowed.right()) - 1, pixel(narrowed.bottom()) - 1));
        if (cells.isValid()) (is_lit(f, k.pitch) ? litWhite : idleWhite).push_back(cells);
        const double right = k.rect.x() + k.rect.width();
        seams.push_back(QLineF(right, 0, right, k.rect.y() + k.rect.height()));
    }
    p.setPen(Qt::NoPen);
    if (!idleWhite.isEmpty()) {
        p.setBrush(keyboard_idle_white());
        p.drawRects(idleWhite.constData(), int(idleWhite.size()));
    }
    if (!litWhite.isEmpty()) {
        p.setBrush(purple);
        p.drawRects(litWhite.constData(), int(litWhite.size()));
    }
    p.setBrush(Qt::NoBrush);
    if (!seams.isEmpty()) {
        p.setPen(QPen(theme::studio_token("stroke"), 1));
        p.drawLines(seams.constData(), int(seams.size()));
    }
    p.setPen(Qt::NoPen);

    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath idleBlack, litBlack;
    for (const auto& k : layout.blackKeys())
        if (k.rect.width() > 0)
            (is_lit(f, k.pitch) ? litBlack : idleBlack).addRoundedRect(k.rect, 2, 2);
    p.fillPath(idleBlack, keyboard_idle_black());
    p.fillPath(litBlack, purple);

    const double whiteWidth = layout.whiteKeyWidth();
    if (whiteWidth >= kKeyboardLabelMinWhiteWidth && f.size.width() > 0 && 7 * f.octaves >= 1) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(keyboard_label_color());
        const double h = QFontMetricsF(font).height();
        for (const auto& k : whites) {
            if (k.pitch % 12 != 0) continue;
            const QString text = QStringLiteral("C%1").arg(k.pitch / 12 - 2);
            const double cy = k.rect.y() + k.rect.height() - 12;
            p.drawText(QRectF(k.rect.x(), cy - h / 2, k.rect.width(), h), Qt::AlignCenter, text);
        }
    }
    p.restore();
}

}  // namespace velkor::studio
