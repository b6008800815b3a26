#pragma once
// The Studio tab until the studio window is built: one view model per
// window over the process's engine, polling once shown, with the saver
// attached, the play/pause hook installed on the coordinator and the menu
// bridge's provider set; a read-out of the adopted project with Play, Stop,
// Undo and Redo.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "velkor/shell/studio_coordinator.hpp"
#include "velkor/studio/studio_view_model.hpp"

namespace velkor::studio_window {

class StudioReadoutPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::shell::StudioCoordinator* coordinator READ coordinator WRITE setCoordinator
                   NOTIFY coordinatorChanged FINAL)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString revision READ revision NOTIFY readoutChanged FINAL)
    Q_PROPERTY(QString tempo READ tempo NOTIFY readoutChanged FINAL)
    Q_PROPERTY(QString metre READ metre NOTIFY readoutChanged FINAL)
    Q_PROPERTY(QString length READ length NOTIFY readoutChanged FINAL)
    Q_PROPERTY(QStringList trackNames READ trackNames NOTIFY readoutChanged FINAL)
    Q_PROPERTY(QString tracksText READ tracksText NOTIFY readoutChanged FINAL)
    Q_PROPERTY(QString transport READ transport NOTIFY readoutChanged FINAL)
    Q_PROPERTY(bool playing READ playing NOTIFY readoutChanged FINAL)
    Q_PROPERTY(QString saveStatus READ saveStatus NOTIFY readoutChanged FINAL)
    Q_PROPERTY(QString fallbackReason READ fallbackReason CONSTANT FINAL)

  public:
    // Over the process's engine and saver.
    explicit StudioReadoutPresenter(QObject* parent = nullptr);
    // Over a given engine and saver (tests).
    StudioReadoutPresenter(std::shared_ptr<engine_client::StudioEngineProtocol> engine,
                           studio::StudioViewModelSeams seams, QString fallbackReason,
                           QObject* parent = nullptr);
    ~StudioReadoutPresenter() override;

    shell::StudioCoordinator* coordinator() const { return coordinator_; }
    void setCoordinator(shell::StudioCoordinator* c);
    bool shown() const { return shown_; }
    void setShown(bool s);

    QString revision() const;
    QString tempo() const;
    QString metre() const;
    QString length() const;
    QStringList trackNames() const;
    QString tracksText() const {
        QStringList n = trackNames();
        return n.isEmpty() ? QString("none") : n.join(", ");
    }
    QString transport() const { return playing() ? "Playing" : "Stopped"; }
    bool playing() const;
    QString saveStatus() const;
    QString fallbackReason() const { return fallbackReason_; }

    Q_INVOKABLE void play() { model_->play(); }
    Q_INVOKABLE void stop() { model_->stop(); }
    Q_INVOKABLE void undo() { model_->undo(); }
    Q_INVOKABLE void redo() { model_->redo(); }

    studio::StudioViewModel& model() { return *model_; }
    // The play/pause hook's answer, as the coordinator calls it.
    bool toggleTransport();

  signals:
    void coordinatorChanged();
    void shownChanged();
    void readoutChanged();

  private:
    void installHooks();

    std::unique_ptr<studio::StudioViewModel> model_;
    studio::StudioProjectSaver* saver_;
    QPointer<shell::StudioCoordinator> coordinator_;
    QString fallbackReason_;
    bool shown_ = false;
};

}  // namespace velkor::studio_window
