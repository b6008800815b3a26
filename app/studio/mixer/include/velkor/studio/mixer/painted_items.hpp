/*
 * Gives QML the surfaces on which the mixer's controls are drawn, as QQuickPaintedItem subclasses
 * whose paint() turns held state into pixels. The knob and fader items keep only a guarded pointer
 * to a presenter, which holds the value, the drag and the pending edit. The meter and the icon
 * keep plain values, while the EQ item owns its StudioEqMini, drag state included. With a threaded
 * render loop Qt Quick calls paint() on the render thread while the GUI thread waits, so painting
 * belongs to reading state, not to changing it.
 */
#pragma once
// The Quick items that paint the mixer's controls through draw.hpp.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>

#include "velkor/studio/mixer/controls.hpp"
#include "velkor/studio/mixer/eq_mini.hpp"

namespace velkor::studio {

class StudioKnobDial : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::studio::StudioKnob* knob READ knob WRITE setKnob NOTIFY knobChanged FINAL)
  public:
    explicit StudioKnobDial(QQuickItem* parent = nullptr);
    StudioKnob* knob() const { return knob_; }
    void setKnob(StudioKnob* k);
    void paint(QPainter* p) override;
  signals:
    void knobChanged();

  private:
    // Not owned: the pointer turns null by itself when the knob is destroyed elsewhere, so knob()
    // can return null at any time.
    QPointer<StudioKnob> knob_;
};

class StudioFaderTrack : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::studio::StudioFaderControl* fader READ fader WRITE setFader NOTIFY
                   faderChanged FINAL)
  public:
    explicit StudioFaderTrack(QQuickItem* parent = nullptr);
    StudioFaderControl* fader() const { return fader_; }
    void setFader(StudioFaderControl* f);
    void paint(QPainter* p) override;
  signals:
    void faderChanged();

  private:
    // Guarded in the same way as the knob dial's pointer; the fader may be gone before this item
    // is.
    QPointer<StudioFaderControl> fader_;
};

class StudioMeterBarCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double peakDB READ peakDB WRITE setPeakDB NOTIFY levelsChanged FINAL)
    Q_PROPERTY(double rmsDB READ rmsDB WRITE setRmsDB NOTIFY levelsChanged FINAL)
  public:
    explicit StudioMeterBarCanvas(QQuickItem* parent = nullptr);
    double peakDB() const { return peakDB_; }
    double rmsDB() const { return rmsDB_; }
    void setPeakDB(double v);
    void setRmsDB(double v);
    void paint(QPainter* p) override;
    // The meter's spoken value for a peak level.
    Q_INVOKABLE QString valueText(double peakDB) const { return studio_meter_value_text(peakDB); }
  signals:
    // Shared by both levels, so a binding to one is also evaluated again when the other moves.
    void levelsChanged();

  private:
    // At -120 a new meter lies below the -60 dB limit of drawMeterBar's peak line and shows none.
    double peakDB_ = -120;
    double rmsDB_ = -120;
};

// The mini EQ's picture and drag; `bands` are [{index, freqHz, gainDB, q}].
class StudioEqMiniCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList bands READ bandList WRITE setBandList NOTIFY bandsChanged FINAL)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY bandsChanged FINAL)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged FINAL)
  public:
    explicit StudioEqMiniCanvas(QQuickItem* parent = nullptr);
    QVariantList bandList() const;
    void setBandList(const QVariantList& bands);
    void setBands(std::vector<StudioEqBand> bands);
    const StudioEqMini& eq() const { return eq_; }
    QString accessibleValue() const { return eq_.accessibilityValue(); }
    // Derived from the drag inside eq_ instead of a flag of its own, so the two cannot disagree;
    // QML learns of a change only through draggingChanged.
    bool dragging() const { return eq_.drag().has_value(); }
    void paint(QPainter* p) override;

    Q_INVOKABLE void dragChanged(double startX, double startY, double x, double y);
    Q_INVOKABLE void dragEnded();
    // The gesture was taken away: forget the drag, commit nothing.
    Q_INVOKABLE void cancelDrag();

  signals:
    void bandsChanged();
    void draggingChanged();
    // The arguments stand in the order StudioMixerDock::commitEq takes them after its track: band,
    // frequency, gain and q.
    void committed(int index, double freqHz, double gainDB, double q);

  private:
    StudioEqMini eq_;
};

// One of the theme's icons ("chevron.up", "arrow.uturn.backward", …) on a
// square of `size` points, stroked in `color` `weight` points wide, centred in
// the item.
class StudioMixerSymbol : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY looksChanged FINAL)
    Q_PROPERTY(double weight READ weight WRITE setWeight NOTIFY looksChanged FINAL)
  public:
    explicit StudioMixerSymbol(QQuickItem* parent = nullptr);
    QString name() const { return name_; }
    void setName(const QString& n);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double size() const { return size_; }
    void setSize(double s);
    double weight() const { return weight_; }
    void setWeight(double w);
    void paint(QPainter* p) override;
  signals:
    // One signal for name, colour, size and weight, since each of them alters the same picture.
    void looksChanged();

  private:
    QString name_;
    QColor color_;
    double size_ = 9;
    double weight_ = 1.5;
};

}  // namespace velkor::studio
