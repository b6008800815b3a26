#pragma once
// The C++ half of `StudioHelpTip`: the tip's texts for its help id at the
// verbosity in effect, worked out here when either changes. A studio holds
// thousands of tips, and a verbosity change that re-ran two script bindings in
// each of them missed its frame.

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

  public:
    explicit StudioHelpTipBase(QQuickItem* parent = nullptr);

    const QString& helpId() const { return helpId_; }
    void setHelpId(const QString& id);
    const QString& tooltip() const { return tooltip_; }
    const QString& hint() const { return hint_; }

  signals:
    void helpIdChanged();
    void tooltipChanged();
    void hintChanged();

  private:
    void resolve();

    QString helpId_;
    QString tooltip_;
    QString hint_;
};

}  // namespace velkor::studio
