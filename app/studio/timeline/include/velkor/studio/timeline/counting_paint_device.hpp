#pragma once
// A paint device that draws nothing and keeps a list of the drawing calls a
// painter made on it: each fill and stroke with its colour, each text run.
// Tests of the canvases count with it how their drawing is batched.

#include <QBrush>
#include <QColor>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <QString>

#include <memory>
#include <vector>

namespace velkor::studio {

struct StudioPaintCall {
    enum class Kind { fill, stroke, text, image };
    Kind kind = Kind::fill;
    QColor color;  // the brush's or pen's colour; a gradient's first stop
    Qt::BrushStyle brushStyle = Qt::SolidPattern;
    QString text;
};

class StudioCountingPaintDevice final : public QPaintDevice {
  public:
    StudioCountingPaintDevice(int width, int height);
    ~StudioCountingPaintDevice() override;

    QPaintEngine* paintEngine() const override;
    const std::vector<StudioPaintCall>& calls() const;
    void clear();
    int count(StudioPaintCall::Kind kind) const;
    // Calls of a kind whose colour has these channels (alpha compared too).
    int count(StudioPaintCall::Kind kind, const QColor& color) const;

  protected:
    int metric(PaintDeviceMetric metric) const override;

  private:
    class Engine;
    int width_;
    int height_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace velkor::studio
