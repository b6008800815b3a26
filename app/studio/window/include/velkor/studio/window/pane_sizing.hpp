#pragma once
// The size rules of the studio's seven resizable panes, the process-wide
// store of the sizes the user chose, and the rule of how much room a pane
// may take beside the others and the arrangement timeline.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::studio {

enum class StudioPaneAxis { horizontal, vertical };

// A size during a drag is the size at its start plus raw value × translation.
enum class StudioPaneGrowth { withDrag, againstDrag };
double raw_value(StudioPaneGrowth g);
// Exactly 1 and −1.
std::optional<StudioPaneGrowth> pane_growth_from_raw(double raw);

struct StudioPaneSizeSpec {
    std::string id;
    std::string key;
    StudioPaneAxis axis = StudioPaneAxis::horizontal;
    StudioPaneGrowth growth = StudioPaneGrowth::withDrag;
    double defaultSize = 0;
    double minimum = 0;
    double maximum = 0;
    std::string helpID;

    // Not finite: the default. Else within [minimum, min(maximum, max(available, minimum))].
    double clamp(double size, std::optional<double> available = std::nullopt) const;
    bool operator==(const StudioPaneSizeSpec&) const = default;
};

struct StudioPaneSizeSpecHash {
    size_t operator()(const StudioPaneSizeSpec& s) const;
};

namespace StudioPaneSpecs {
const StudioPaneSizeSpec& browser();
const StudioPaneSizeSpec& inspector();
const StudioPaneSizeSpec& copilot();
const StudioPaneSizeSpec& pianoRoll();
const StudioPaneSizeSpec& routing();
const StudioPaneSizeSpec& mixer();
const StudioPaneSizeSpec& keyboard();
// The seven in the order of the root view's lists: three side, four bottom.
std::span<const StudioPaneSizeSpec* const> all();
const StudioPaneSizeSpec* byID(std::string_view id);
}  // namespace StudioPaneSpecs

// Points kept for the timeline along each axis, and a divider's thickness.
inline constexpr double kTimelineReserveWidth = 320;
inline constexpr double kTimelineReserveHeight = 160;
inline constexpr double kDividerThickness = 6;

struct StudioWorkspaceSize {
    double width = 0;
    double height = 0;
    bool operator==(const StudioWorkspaceSize&) const = default;
};

namespace StudioPaneSizing {
// The room a pane may take: its maximum while the workspace is unmeasured,
// else at least its minimum and at most the dimension less the others and
// the timeline's reserve.
double available(const StudioPaneSizeSpec& spec, StudioWorkspaceSize workspace,
                 double otherVisible);
}  // namespace StudioPaneSizing

// Sizes as chosen: read once from the settings, then from memory; written
// through to the settings. GUI thread only.
class StudioPaneSizes final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root presenter hands out the shared store.")
  public:
    // A store over given defaults (tests); the application uses `shared()`,
    // over the process-wide defaults.
    explicit StudioPaneSizes(foundation::UserDefaults* defaults, QObject* parent = nullptr);
    static StudioPaneSizes& shared();

    // The chosen size, not clamped: cache, else settings (then cached), else default.
    double stored(const StudioPaneSizeSpec& spec);
    double size(const StudioPaneSizeSpec& spec, std::optional<double> available = std::nullopt) {
        return spec.clamp(stored(spec), available);
    }
    // Clamps, and stores, persists and notifies only when the value changes.
    void set(double value, const StudioPaneSizeSpec& spec,
             std::optional<double> available = std::nullopt);
    // Forgets the chosen size (cache and settings), then notifies.
    void reset(const StudioPaneSizeSpec& spec);

    // By pane id for QML; an unknown id is ignored (0 for sizes).
    Q_INVOKABLE double sizeOf(const QString& id, double available);
    Q_INVOKABLE void setSize(const QString& id, double value, double available);
    Q_INVOKABLE void resetSize(const QString& id);

  signals:
    void changed();

  private:
    foundation::UserDefaults& defaults() const {
        return defaults_ ? *defaults_ : foundation::app_defaults();
    }
    foundation::UserDefaults* defaults_;
    std::map<std::string, double> cache_;
};

// The help entry of a divider: the face it names, and its short and teaching texts.
struct StudioDividerHelp {
    QString control;
    QString terse;
    QString teaching;
};
StudioDividerHelp divider_help(const StudioPaneSizeSpec& spec);

// The divider's spoken texts.
QString divider_accessible_label(const StudioPaneSizeSpec& spec);
QString divider_accessible_value(double size);

}  // namespace velkor::studio
