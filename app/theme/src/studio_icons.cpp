#include "velkor/theme/studio_icons.hpp"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace velkor::theme {

namespace {

const char* const kIconFolder = ":/velkor/theme/icons/";
const char* const kSetLineWidth = "stroke-width=\"1.6\"";

// Read once from the resources; never written after, so any thread may read it.
const std::map<QString, QByteArray>& icon_table() {
    static const std::map<QString, QByteArray> table = [] {
        std::map<QString, QByteArray> t;
        const QDir dir(QString::fromLatin1(kIconFolder));
        for (const QString& file : dir.entryList({"*.svg"}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly)) t[file.chopped(4)] = f.readAll();
        }
        return t;
    }();
    return table;
}

}  // namespace

QStringList studio_icon_names() {
    QStringList out;
    for (const auto& [name, svg] : icon_table())
        out << name;
    return out;
}

bool has_studio_icon(const QString& name) {
    return icon_table().count(name) > 0;
}

QByteArray studio_icon_svg(const QString& name) {
    auto it = icon_table().find(name);
    return it == icon_table().end() ? QByteArray() : it->second;
}

bool drawStudioIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& bounds,
                    double lineWidth) {
    QByteArray svg = studio_icon_svg(name);
    if (svg.isEmpty()) return false;
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    const double side = std::min(bounds.width(), bounds.height());
    // Every file draws on a 16-unit square with its line width on the root element.
    if (lineWidth > 0 && side > 0)
        svg.replace(kSetLineWidth,
                    "stroke-width=\"" + QByteArray::number(lineWidth * 16 / side, 'f', 3) + "\"");
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return false;
    const QRectF square(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * color.alphaF());
    renderer.render(&p, square);
    p.restore();
    return true;
}

StudioIcon::StudioIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(size_, size_);
    setAntialiasing(true);
}

void StudioIcon::setSymbol(const QString& s) {
    if (s == symbol_) return;
    symbol_ = s;
    if (!s.isEmpty() && !has_studio_icon(s))
        qWarning("StudioIcon: the icon set has no \"%s\"", qPrintable(s));
    emit looksChanged();
    update();
}

void StudioIcon::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit looksChanged();
    update();
}

void StudioIcon::setSize(double s) {
    if (s == size_) return;
    size_ = s;
    setImplicitSize(s, s);
    emit looksChanged();
    update();
}

void StudioIcon::paint(QPainter* p) {
    paintStudioIcon(*p, symbol_, color_, QRectF(0, 0, width(), height()),
                    window() ? window()->effectiveDevicePixelRatio() : 1.0);
}

void paintStudioIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& at, qreal dpr) {
    // Drawn once per symbol, colour and pixel size for the process: a list of
    // rows shows the same few icons many times, and parsing the SVG for each
    // of them was most of a row's first frame.
    const QSize pixels(int(std::ceil(at.width() * dpr)), int(std::ceil(at.height() * dpr)));
    if (pixels.isEmpty()) return;
    // paint() may run on a window's render thread: one lock for every window.
    static std::mutex lock;
    static std::map<std::tuple<QString, QRgb, int, int>, QImage> drawn;
    const std::lock_guard hold(lock);
    const auto key = std::make_tuple(name, color.rgba(), pixels.width(), pixels.height());
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        if (drawn.size() > 1024) drawn.clear();
        QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            drawStudioIcon(ip, name, color, QRectF(QPointF(0, 0), QSizeF(pixels)), 0);
        }
        img.setDevicePixelRatio(dpr);
        it = drawn.emplace(key, std::move(img)).first;
    }
    p.drawImage(at, it->second);
}

}  // namespace velkor::theme
