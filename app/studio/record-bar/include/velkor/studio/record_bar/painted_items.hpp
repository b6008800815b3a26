#pragma once
// The Quick items that paint the input level meter's bar and the input
// scope through draw.hpp. Each copies what it draws in updatePolish(), since
// paint() may run on the render thread.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickPaintedItem>

#include <vector>

#include "velkor/studio/record_bar/draw.hpp"
#include "velkor/studio/record_bar/record_bar.hpp"

namespace velkor::studio {

class StudioInputLevelMeterItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        double peakFraction READ peakFraction WRITE setPeakFraction NOTIFY frameChanged FINAL)
    Q_PROPERTY(double rmsFraction READ rmsFraction WRITE setRmsFraction NOTIFY frameChanged FINAL)
    Q_PROPERTY(double hold READ hold WRITE setHold NOTIFY frameChanged FINAL)
  public:
    explicit StudioInputLevelMeterItem(QQuickItem* parent = nullptr);
    double peakFraction() const { return next_.peakFraction; }
    double rmsFraction() const { return next_.rmsFraction; }
    double hold() const { return next_.hold; }
    void setPeakFraction(double v);
    void setRmsFraction(double v);
    void setHold(double v);
    void paint(QPainter* p) override;

  signals:
    void frameChanged();

  protected:
    void updatePolish() override;

  private:
    void moved();
    StudioInputLevelFrame next_;
    StudioInputLevelFrame drawn_;
};

class StudioInputScopeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The bar's presenter, whose history and activity the scope draws.
    Q_PROPERTY(velkor::studio::StudioRecordBarPresenter* source READ source WRITE setSource NOTIFY
                   sourceChanged FINAL)
  public:
    explicit StudioInputScopeItem(QQuickItem* parent = nullptr);
    StudioRecordBarPresenter* source() const { return source_; }
    void setSource(StudioRecordBarPresenter* s);
    void paint(QPainter* p) override;
    int repaintsAsked() const { return repaintsAsked_; }

  signals:
    void sourceChanged();

  protected:
    void updatePolish() override;

  private:
    void moved();
    QPointer<StudioRecordBarPresenter> source_;
    std::vector<QMetaObject::Connection> links_;
    std::vector<double> history_;
    bool active_ = false;
    int repaintsAsked_ = 0;
};

}  // namespace velkor::studio
