#pragma once
// An item that tells once whether it has met a scrolling viewport: `reached`
// turns true the first time the item's top lies above the viewport's bottom
// and its bottom (at least a point below its top) below the viewport's top,
// and stays true. It looks when it is completed, when it moves in its parent,
// when the viewport scrolls, is resized or its content grows or shrinks, and
// when `mover` (the list's delegate it sits in, which the list places) moves.
// Without a viewport when completed it is reached at once. Kept in C++: a long message holds
// dozens, and slots that waited through QML connections cost more to make
// than the text on screen cost to lay out.

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velkor::chat::view {

class ViewportSlot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The scrolling list (a Flickable): its contentY, height and contentHeight are watched.
    Q_PROPERTY(QQuickItem* viewport READ viewport WRITE setViewport NOTIFY viewportChanged FINAL)
    Q_PROPERTY(QQuickItem* mover READ mover WRITE setMover NOTIFY moverChanged FINAL)
    Q_PROPERTY(bool reached READ reached NOTIFY reachedChanged FINAL)

  public:
    explicit ViewportSlot(QQuickItem* parent = nullptr);

    QQuickItem* viewport() const { return viewport_; }
    void setViewport(QQuickItem* viewport);
    QQuickItem* mover() const { return mover_; }
    void setMover(QQuickItem* mover);
    bool reached() const { return reached_; }

  signals:
    void viewportChanged();
    void moverChanged();
    void reachedChanged();

  protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private slots:
    void look();

  private:
    void watch();
    void unwatch();

    QPointer<QQuickItem> viewport_;
    QPointer<QQuickItem> mover_;
    bool reached_ = false;
    std::vector<QMetaObject::Connection> watching_;
};

}  // namespace velkor::chat::view
