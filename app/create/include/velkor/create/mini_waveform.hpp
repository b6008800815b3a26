#pragma once
// The version card's small decorative waveform: 40 bars of the run's heights
// (`miniWaveformHeights`), drawn by a plain function the painted item calls.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <array>

#include "velkor/create/variant_card_rules.hpp"

class QPainter;

namespace velkor::create {

// The row of bars centred in `size` over its faint rounded background.
void drawMiniWaveform(QPainter& painter, const std::array<double, kMiniWaveformBars>& heights,
                      QSizeF size);

class MiniWaveformItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit MiniWaveformItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

}  // namespace velkor::create
