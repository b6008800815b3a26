#pragma once
// The routing pane's two painted items: a routing node's meter bar, and the
// effect chain row of the focused host with its scrolling, pressing and
// dragging. Both read what they show and draw it in one paint().

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QStringList>

#include "routing_drawing.hpp"
#include "velkor/studio/routing/routing_controller.hpp"

namespace velkor::studio {

class StudioNodeMeterBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double peakDB READ peakDB WRITE setPeakDB NOTIFY meterChanged)
    Q_PROPERTY(double rmsDB READ rmsDB WRITE setRmsDB NOTIFY meterChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY labelChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY meterChanged)

  public:
    explicit StudioNodeMeterBar(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    double peakDB() const { return meter_.peakDB; }
    void setPeakDB(double db);
    double rmsDB() const { return meter_.rmsDB; }
    void setRmsDB(double db);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    QString accessibleName() const { return label_ + QStringLiteral(" level"); }
    QString accessibleValue() const;

  signals:
    void meterChanged();
    void labelChanged();

  private:
    StudioChannelMeter meter_{-120, -120};
    QString label_;
};

// The drawing area between the chevrons. Its width is the viewport width.
class StudioFxChainCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::studio::StudioRoutingController* controller READ controller WRITE
                   setController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ count NOTIFY layoutChanged)
    Q_PROPERTY(double scrollX READ scrollX NOTIFY layoutChanged)
    Q_PROPERTY(double maxScroll READ maxScroll NOTIFY layoutChanged)
    Q_PROPERTY(bool canScrollLeft READ canScrollLeft NOTIFY layoutChanged)
    Q_PROPERTY(bool canScrollRight READ canScrollRight NOTIFY layoutChanged)
    Q_PROPERTY(double slotHeight READ slotHeight CONSTANT)
    Q_PROPERTY(double addSlotX READ addSlotX NOTIFY layoutChanged)
    Q_PROPERTY(double addSlotWidth READ addSlotWidth CONSTANT)
    Q_PROPERTY(bool addMenuActive READ addMenuActive NOTIFY layoutChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY layoutChanged)
    Q_PROPERTY(QString addMenuLabel READ addMenuLabel NOTIFY layoutChanged)
    Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)

  public:
    explicit StudioFxChainCanvas(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    StudioRoutingController* controller() const { return controller_; }
    void setController(StudioRoutingController* controller);

    // The stored layout, and the one every use goes through.
    const StudioFxChainLayout& storedLayout() const { return layout_; }
    StudioFxChainLayout currentLayout() const;
    FxChainFrame frame() const;

    int count() const;
    double scrollX() const { return currentLayout().scrollX; }
    double maxScroll() const;
    bool canScrollLeft() const { return currentLayout().scrollX > 0; }
    bool canScrollRight() const { return currentLayout().scrollX < maxScroll(); }
    double slotHeight() const { return layout_.slotHeight; }
    double addSlotX() const;
    double addSlotWidth() const { return std::max(layout_.slotWidth, 56.0); }
    bool addMenuActive() const;
    QString accessibleLabel() const;
    QString addMenuLabel() const;
    QStringList kindLabels() const;

    // One chevron press: −1 left, +1 right.
    Q_INVOKABLE void nudge(int direction);
    // The gesture: a press is its first change; every move another; the
    // release (or a cancel) ends it.
    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void move(double x);
    Q_INVOKABLE void release();
    // An item of the "+ Effect" menu, by its place in the kinds' order.
    Q_INVOKABLE void addEffect(int kindIndex);

  signals:
    void controllerChanged();
    void layoutChanged();

  private:
    void changeAt(double x);
    void redraw();
    QPointer<StudioRoutingController> controller_;
    QList<QMetaObject::Connection> links_;
    StudioFxChainLayout layout_ = fx_chain_starting_layout();
    double startX_ = 0, startY_ = 0;
    bool gesture_ = false;
};

}  // namespace velkor::studio
