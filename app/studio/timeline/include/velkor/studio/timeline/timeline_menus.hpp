#pragma once
// The arrangement canvas's two context menus as entry lists built afresh at
// each opening: the clip menu over the selection, the ruler menu over the
// bar of the secondary click. Each entry carries what its choice does,
// which the menu presenter hands to the view model.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/view_model/studio_state.hpp"

namespace velkor::studio {

class StudioViewModel;

struct TimelineMenuAction {
    enum class Kind {
        none,
        renameClip,
        setClipGain,
        setClipMute,
        deleteSelection,
        setSection,
        removeSection,
        setMarker,
        removeMarker,
        setLoop,
        clearLoop
    };
    Kind kind = Kind::none;
    engine_client::Uuid clip;
    double gainDB = 0;
    bool muted = false;
    std::string name;
    std::string id;
    int bar = 0;
    int64_t startTicks = 0;
    int64_t endTicks = 0;
    bool operator==(const TimelineMenuAction&) const = default;
};

struct TimelineMenuEntry {
    enum class Role { action, destructive, divider, submenu };
    std::string title;
    Role role = Role::action;
    std::string terse;
    std::string teaching;
    std::vector<TimelineMenuEntry> submenu;
    TimelineMenuAction action;
    bool operator==(const TimelineMenuEntry&) const = default;
};

std::vector<TimelineMenuEntry> clipContextMenuContent(
    const StudioSelection& selection, const engine_client::StudioProjectSnapshot* snapshot);
// Empty without a snapshot.
std::vector<TimelineMenuEntry> rulerContextMenuContent(
    const engine_client::StudioProjectSnapshot* snapshot, int contextBar);
// Which menu a secondary click opens: the ruler's in the header band, else
// the clip menu while clips are selected, else none.
enum class TimelineMenuKind { none, clip, ruler };
TimelineMenuKind timelineMenuKind(std::optional<double> clickY, bool hasSelectedClips);

// The menus for QML: entries as maps (title, role, terse, teaching,
// submenu) addressed by their index path when chosen.
class StudioTimelineMenuPresenter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioTimelineMenuPresenter)
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged FINAL)
    Q_PROPERTY(QString editingClipID READ editingClipID NOTIFY renameRequested FINAL)

  public:
    explicit StudioTimelineMenuPresenter(QObject* parent = nullptr);
    QObject* model() const { return modelObject_; }
    void setModel(QObject* model);
    QVariantList entries() const { return entriesList_; }
    QString editingClipID() const;
    const std::vector<TimelineMenuEntry>& built() const { return built_; }

    // Builds the menu for a secondary click; false when none opens.
    Q_INVOKABLE bool prepare(double clickY, bool hasClick, int contextBar);
    Q_INVOKABLE void choose(int index, int subIndex = -1);
    // The rename alert's answer for the clip being renamed.
    Q_INVOKABLE void commitRename(const QString& name);
    void perform(const TimelineMenuAction& action);

  signals:
    void modelChanged();
    void entriesChanged();
    // The rename alert opens with an empty field.
    void renameRequested();

  private:
    QPointer<StudioViewModel> model_;
    QObject* modelObject_ = nullptr;
    std::vector<TimelineMenuEntry> built_;
    QVariantList entriesList_;
    std::optional<engine_client::Uuid> editingClipID_;
};

}  // namespace velkor::studio
