/*
 * Records what a QPainter draws instead of rasterising it: a paint engine behind the device turns
 * fills, strokes, images and text into a list of calls that can be counted by kind and colour.
 * QPainter reports pen and brush through `updateState`, and the drawing overrides read the kept
 * pair to decide what a shape adds. The list grows across as many painters as are opened on the
 * device, until `clear` empties it.
 */
#include "velkor/studio/timeline/counting_paint_device.hpp"

#include <QGradient>
#include <QTextItem>

#include <algorithm>

namespace velkor::studio {

namespace {
// A gradient is stood for by its first stop, so a gradient fill can still be counted under one
// colour.
QColor colour_of(const QBrush& b) {
    if (const QGradient* g = b.gradient(); g && !g->stops().isEmpty())
        return g->stops().first().second;
    return b.color();
}
}  // namespace

class StudioCountingPaintDevice::Engine final : public QPaintEngine {
  public:
    // Claiming every feature keeps QPainter from emulating gradients, transforms and the like for
    // an engine that lacks them.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<StudioPaintCall> calls;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Takes over only what the flags mark as changed; the other of the two keeps its last value.
    void updateState(const QPaintEngineState& s) override {
        if (s.state() & DirtyPen) pen_ = s.pen();
        if (s.state() & DirtyBrush) brush_ = s.brush();
    }
    void drawPath(const QPainterPath&) override { shape(true); }
    void drawRects(const QRectF* r, int n) override {
        repeat(n, true);
        (void)r;
    }
    void drawRects(const QRect* r, int n) override {
        repeat(n, true);
        (void)r;
    }
    void drawEllipse(const QRectF&) override { shape(true); }
    void drawEllipse(const QRect&) override { shape(true); }
    // A polyline is open and so never adds a fill, even with a brush set.
    void drawPolygon(const QPointF*, int, PolygonDrawMode mode) override {
        shape(mode != PolylineMode);
    }
    void drawPolygon(const QPoint*, int, PolygonDrawMode mode) override {
        shape(mode != PolylineMode);
    }
    void drawLines(const QLineF*, int n) override { repeat(n, false); }
    void drawLines(const QLine*, int n) override { repeat(n, false); }
    void drawPoints(const QPointF*, int n) override { repeat(n, false); }
    void drawPoints(const QPoint*, int n) override { repeat(n, false); }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {
        calls.push_back({StudioPaintCall::Kind::image, {}, Qt::NoBrush, {}});
    }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        calls.push_back({StudioPaintCall::Kind::image, {}, Qt::NoBrush, {}});
    }
    // One call per text item: a string that QPainter splits into several items adds several.
    void drawTextItem(const QPointF&, const QTextItem& item) override {
        calls.push_back({StudioPaintCall::Kind::text, pen_.color(), Qt::NoBrush, item.text()});
    }

  private:
    // Adds up to two calls, the fill before the stroke. Three rectangles in one batch with both
    // brush and pen add one fill and one stroke; with neither they add nothing.
    void shape(bool fillable) {
        if (fillable && brush_.style() != Qt::NoBrush)
            calls.push_back({StudioPaintCall::Kind::fill, colour_of(brush_), brush_.style(), {}});
        if (pen_.style() != Qt::NoPen)
            calls.push_back(
                {StudioPaintCall::Kind::stroke, colour_of(pen_.brush()), pen_.brush().style(), {}});
    }
    // A batch of rectangles or lines handed over in one call is one call.
    void repeat(int n, bool fillable) {
        if (n > 0) shape(fillable);
    }
    QPen pen_{Qt::NoPen};
    QBrush brush_{Qt::NoBrush};
};

StudioCountingPaintDevice::StudioCountingPaintDevice(int width, int height)
    : width_(width), height_(height), engine_(std::make_unique<Engine>()) {}

StudioCountingPaintDevice::~StudioCountingPaintDevice() = default;

QPaintEngine* StudioCountingPaintDevice::paintEngine() const {
    return engine_.get();
}

const std::vector<StudioPaintCall>& StudioCountingPaintDevice::calls() const {
    return engine_->calls;
}

void StudioCountingPaintDevice::clear() {
    engine_->calls.clear();
}

int StudioCountingPaintDevice::count(StudioPaintCall::Kind kind) const {
    return static_cast<int>(
        std::count_if(engine_->calls.begin(), engine_->calls.end(),
                      [&](const StudioPaintCall& c) { return c.kind == kind; }));
}

int StudioCountingPaintDevice::count(StudioPaintCall::Kind kind, const QColor& color) const {
    return static_cast<int>(
        std::count_if(engine_->calls.begin(), engine_->calls.end(), [&](const StudioPaintCall& c) {
            // Compared as 8-bit RGBA, so alpha counts and the colour model a QColor was made in
            // does not.
            return c.kind == kind && c.color.rgba() == color.rgba();
        }));
}

int StudioCountingPaintDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth:
            return width_;
        case PdmHeight:
            return height_;
        case PdmWidthMM:
            // Millimetres at the 96 dpi reported below, in whole numbers: 960 pixels give 254 mm,
            // 100 pixels give 26.
            return width_ * 254 / 960;
        case PdmHeightMM:
            return height_ * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The ratio of 1 in Qt's fixed-point scale, agreeing with the plain ratio above.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
    }
}

}  // namespace velkor::studio
