#pragma once
// The assistant persona's picture as a QML item: drawn scaled to fill the
// item when the embedded picture decodes; `available` tells the avatar view
// whether to draw it or the waveform symbol instead.

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>

#include <optional>

class QImage;

namespace velkor::chat::view {

class VantorelAvatarImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT FINAL)
  public:
    explicit VantorelAvatarImage(QQuickItem* parent = nullptr);
    // A picture other than the persona's (tests); none draws nothing.
    void setPicture(std::optional<QImage> picture);
    bool available() const;
    void paint(QPainter* painter) override;

  private:
    const QImage* picture() const;
    std::optional<QImage> override_;
    bool overridden_ = false;
};

}  // namespace velkor::chat::view
