#pragma once
// Undo and redo as inverses registered while a change runs: an operation
// registers the call that puts things back, and that call, run by undo(),
// registers its own inverse, which becomes the redo. (QUndoStack pushes
// command objects before they run, the other way round.)
//
// A registration made outside undo and redo is a new step and forgets every
// redo; one made while undoing goes to the redo stack, one made while redoing
// to the undo stack, neither forgetting anything. Each registration is one
// step; the action name belongs to the step registered last. GUI thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace velkor::foundation {

class UndoManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed FINAL)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed FINAL)
    Q_PROPERTY(QString undoActionName READ undoActionName NOTIFY changed FINAL)
    Q_PROPERTY(QString redoActionName READ redoActionName NOTIFY changed FINAL)
  public:
    using Handler = std::function<void()>;

    explicit UndoManager(QObject* parent = nullptr) : QObject(parent) {}

    // Handlers hold their targets weakly (QPointer): a step whose target is
    // gone runs and does nothing.
    void registerUndo(Handler handler);
    // Names the step registered last; nothing when none was registered yet.
    void setActionName(const QString& name);

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // Empty when there is no such step or it has no name.
    QString undoActionName() const;
    QString redoActionName() const;
    bool isUndoing() const { return running_ == Running::undo; }
    bool isRedoing() const { return running_ == Running::redo; }

    // Runs the latest step (nothing when there is none or one is running).
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void removeAll();

  signals:
    void changed();

  private:
    struct Step {
        Handler handler;
        QString actionName;
    };
    enum class Running { none, undo, redo };
    void run(std::vector<Step>& from, Running as);

    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    Running running_ = Running::none;
    std::vector<Step>* lastRegistered_ = nullptr;
};

}  // namespace velkor::foundation
