#pragma once
// The C++ half of `StudioHelpTip`: the tip's texts for its help id at the
// verbosity in effect, the control's accessibility description at "off", and
// when the tooltip is wanted and due, all worked out here when one of them
// changes. A studio holds thousands of tips, and a verbosity change that ran
// script in each of them missed its frame.

#include <QBasicTimer>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velkor::studio {

class StudioHelpTipBase : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString helpId READ helpId WRITE setHelpId NOTIFY helpIdChanged FINAL)
    // The hover tooltip at the current verbosity; empty when none is shown.
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY tooltipChanged FINAL)
    // The teaching text attached apart from a tooltip (verbosity "off" only).
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged FINAL)
    // False hides the tooltip for now (during a drag, say).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    // False leaves the control's Accessible.description alone (read `hint`).
    Q_PROPERTY(bool describesParent READ describesParent WRITE setDescribesParent NOTIFY
                   describesParentChanged FINAL)
    // Whether the pointer is over the control; the QML binds it to its hover handler.
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged FINAL)
    // Active, hovered and with a tooltip to show.
    Q_PROPERTY(bool wanted READ wanted NOTIFY wantedChanged FINAL)
    // Wanted for the whole tooltip delay, and still wanted: the tooltip shows.
    Q_PROPERTY(bool tooltipDue READ tooltipDue NOTIFY tooltipDueChanged FINAL)

  public:
    // How long the pointer rests before the tooltip shows.
    static constexpr int kTooltipDelayMs = 800;

    explicit StudioHelpTipBase(QQuickItem* parent = nullptr);

    const QString& helpId() const { return helpId_; }
    void setHelpId(const QString& id);
    const QString& tooltip() const { return tooltip_; }
    const QString& hint() const { return hint_; }
    bool active() const { return active_; }
    void setActive(bool active);
    bool describesParent() const { return describesParent_; }
    void setDescribesParent(bool describes);
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);
    bool wanted() const { return wanted_; }
    bool tooltipDue() const { return tooltipDue_; }

  signals:
    void helpIdChanged();
    void tooltipChanged();
    void hintChanged();
    void activeChanged();
    void describesParentChanged();
    void hoveredChanged();
    void wantedChanged();
    void tooltipDueChanged();

  protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void resolve();
    // Gives the hint to the control as its description; only a hint this tip
    // gave is ever taken back (to empty).
    void describe();
    void writeDescription(QQuickItem* control, const QString& text);
    void updateWanted();
    void setTooltipDue(bool due);

    QString helpId_;
    QString tooltip_;
    QString hint_;
    bool active_ = true;
    bool describesParent_ = true;
    bool hovered_ = false;
    bool wanted_ = false;
    bool tooltipDue_ = false;
    bool wroteDescription_ = false;
    QBasicTimer delay_;
    // The control's `Accessible.description`, found once per control.
    QPointer<QQuickItem> described_;
    QQmlProperty description_;
};

}  // namespace velkor::studio
