#pragma once
// The transport bar's save state, and the saver's loops that the studio
// window starts: the 20 s autosave and the checkpoint on leaving the tab.

#include <QtQml/qqmlregistration.h>
#include <QLocale>
#include <QObject>
#include <QString>

#include "velkor/foundation/main_task.hpp"
#include "velkor/studio/view_model/project_saver.hpp"

namespace velkor::studio {

struct StudioSaveIndicatorFace {
    QString icon;  // "checkmark", "warning", "dot", "spinner"
    QString label;
    QString help;  // tooltip and spoken label
    bool operator==(const StudioSaveIndicatorFace&) const = default;
};

StudioSaveIndicatorFace save_indicator_face(const StudioProjectSaver::Status& status,
                                            const QLocale& locale = QLocale());

// Every 20 s while revisions are unsaved, `save(force: false)`; started once
// per saver (later calls do nothing); holds the saver weakly.
void start_autosave(StudioProjectSaver& saver, foundation::Scheduler* scheduler = nullptr);
bool autosave_running(const StudioProjectSaver& saver);
// Leaving the Studio tab: a save when revisions are unsaved, else nothing.
void save_on_resign_active(StudioProjectSaver& saver);

class StudioSaveIndicatorModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the root presenter.")
    Q_PROPERTY(QString icon READ icon NOTIFY changed FINAL)
    Q_PROPERTY(QString label READ label NOTIFY changed FINAL)
    Q_PROPERTY(QString help READ help NOTIFY changed FINAL)
  public:
    explicit StudioSaveIndicatorModel(StudioProjectSaver& saver, QObject* parent = nullptr);
    QString icon() const { return face().icon; }
    QString label() const { return face().label; }
    QString help() const { return face().help; }
    StudioSaveIndicatorFace face() const { return save_indicator_face(saver_.status()); }

  signals:
    void changed();

  private:
    StudioProjectSaver& saver_;
};

}  // namespace velkor::studio
