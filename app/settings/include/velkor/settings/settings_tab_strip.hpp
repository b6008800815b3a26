#pragma once
// The settings window's tabs and the rules of the strip that shows them: the
// table of nine tabs, where a measured tab lies in the button row, and the
// strip's scroll offset (held within the row by the mixer's strip layout),
// arrow states, nudges and the offset that brings a chosen tab into view.
// QML lays the strip out and reports the sizes; everything decided is here.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "velkor/studio/mixer/mixer_dock.hpp"

namespace velkor::settings {

struct SettingsTabDescriptor {
    int id = 0;  // the pane the tab shows; what the selection holds
    QString title;
    QString systemImage;
    QString helpID;
};

// The nine tabs in strip order, left to right.
std::span<const SettingsTabDescriptor> settings_tabs();

struct SettingsTabStripMath {
    std::vector<int> tabIDs;
    std::map<int, double> widths;
    double spacing = 2;
    double leadingInset = 8;

    // The tab's leading and trailing edge in the row's own coordinates (its
    // margin included); none when it, or any tab before it, is unmeasured.
    std::optional<std::pair<double, double>> range(int id) const;
};

class SettingsTabStripPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The row's width, margins included, and the visible area's width.
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY geometryChanged FINAL)
    Q_PROPERTY(
        double viewportWidth READ viewportWidth WRITE setViewportWidth NOTIFY geometryChanged FINAL)
    // May lie outside the row; the row is drawn at minus `limitedOffset`.
    Q_PROPERTY(double scrollX READ scrollX WRITE setScrollX NOTIFY geometryChanged FINAL)
    Q_PROPERTY(double limitedOffset READ limitedOffset NOTIFY geometryChanged FINAL)
    Q_PROPERTY(bool canScrollLeft READ canScrollLeft NOTIFY geometryChanged FINAL)
    Q_PROPERTY(bool canScrollRight READ canScrollRight NOTIFY geometryChanged FINAL)

  public:
    static constexpr double kPitch = 105;  // one arrow press
    static constexpr double kRevealMargin = 8;

    explicit SettingsTabStripPresenter(QObject* parent = nullptr);

    double contentWidth() const { return contentWidth_; }
    double viewportWidth() const { return viewportWidth_; }
    void setViewportWidth(double width);
    double scrollX() const { return scrollX_; }
    void setScrollX(double x);
    const std::map<int, double>& tabWidths() const { return tabWidths_; }

    studio::StudioMixerStripLayout layout() const {
        return {contentWidth_, viewportWidth_, scrollX_, kPitch};
    }
    SettingsTabStripMath math() const;
    double limitedOffset() const { return layout().clamped(); }
    bool canScrollLeft() const { return layout().canScrollLeft(); }
    bool canScrollRight() const { return layout().canScrollRight(); }

    // A button's width: a later report for the same tab replaces the earlier.
    Q_INVOKABLE void reportTabWidth(int id, double width);
    // The row's width: of several reports the larger is kept.
    Q_INVOKABLE void reportRowWidth(double width);
    // An arrow press (direction -1 or +1): the offset moves at once.
    Q_INVOKABLE void nudge(int direction);
    // The offset that shows the tab `id`; `reveal` stores it.
    Q_INVOKABLE double revealTarget(int id) const;
    Q_INVOKABLE void reveal(int id) { setScrollX(revealTarget(id)); }

  signals:
    void geometryChanged();

  private:
    double contentWidth_ = 0;
    double viewportWidth_ = 0;
    double scrollX_ = 0;
    std::map<int, double> tabWidths_;
};

}  // namespace velkor::settings
