#pragma once
// The dock's objects as QML sees them: the transcript and the action log as
// list models keyed by entry id (a growing bubble or a finished row is one
// `dataChanged`, an append one insert), the dock controller over the dock
// presenter, and the endpoint form and remote agent section controllers.
// They only translate; every decision is the presenters'.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "velkor/studio/copilot/config_form.hpp"
#include "velkor/studio/copilot/dock_presenter.hpp"

namespace velkor::studio {

// One row of either list: a message or a tool row, with its face.
class VantorelEntryListModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Roles {
        EntryIdRole = Qt::UserRole + 1,
        IsToolRole,
        IsUserRole,
        TextRole,
        ToolRole,
        TintRole,
        TierBadgeRole,
        StatusRole,  // "running", "ok", "failed"
        ArgsLineRole,
        ResultLineRole,
        ResultColorRole,
        ShowsScopeRole,
        UndoRole,  // "none", "offered", "done"
        TimeRole,
    };
    explicit VantorelEntryListModel(bool actionLog, QObject* parent = nullptr)
        : QAbstractListModel(parent), actionLog_(actionLog) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row {
        std::string id;
        QVariantMap values;
        bool operator==(const Row&) const = default;
    };
    // Brings the rows to `count` rows with inserts, removals and in-place
    // changes: `id(i)` names row i, `same(i)` says row i is unchanged since
    // the last sync (so its values are not rebuilt), `make(i)` builds it.
    void sync(size_t count, const std::function<std::string(size_t)>& id,
              const std::function<bool(size_t)>& same, const std::function<Row(size_t)>& make);

  private:
    bool actionLog_;
    std::vector<Row> rows_;
};

class StudioCopilotDockController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioCopilotDockController)
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel NOTIFY changed FINAL)
    Q_PROPERTY(QObject* coordinator READ coordinator WRITE setCoordinator NOTIFY changed FINAL)
    Q_PROPERTY(bool ready READ ready NOTIFY changed FINAL)
    Q_PROPERTY(QObject* transcript READ transcript CONSTANT FINAL)
    Q_PROPERTY(QObject* actionLog READ actionLogModel CONSTANT FINAL)
    Q_PROPERTY(QVariantMap face READ face NOTIFY changed FINAL)
    // The local agent the header shows (the producer while there is none).
    Q_PROPERTY(velkor::chat::ChatAgent activeAgent READ activeAgent NOTIFY changed FINAL)
    // The footer pickers' rows ({kind, title, value}), each signalled only when
    // its rows differ: a menu remakes all its items when its list is set.
    Q_PROPERTY(QVariantList agentItems READ agentItems NOTIFY agentItemsChanged FINAL)
    Q_PROPERTY(QVariantList modelItems READ modelItems NOTIFY modelItemsChanged FINAL)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed FINAL)
    Q_PROPERTY(bool showActions READ showActions WRITE setShowActions NOTIFY changed FINAL)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY changed FINAL)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY changed FINAL)
    Q_PROPERTY(QString shortcutText READ shortcutText CONSTANT FINAL)
  public:
    explicit StudioCopilotDockController(QObject* parent = nullptr);
    ~StudioCopilotDockController() override;

    // Tests and the window: the presenter with a back end of their choice.
    void adopt(std::unique_ptr<StudioCopilotDockPresenter> presenter);
    // The studio window's dock: the given back end, the studio's view model,
    // the agents of a store of its own (only the built-ins exist yet) and
    // the selected tab as the window's coordinator tells it.
    void adoptFor(std::unique_ptr<assistant::StudioCopilotBackend> backend,
                  studio::StudioViewModel* viewModel, std::function<int()> selectedTab);
    StudioCopilotDockPresenter* presenter() const { return presenter_.get(); }

    QObject* viewModel() const { return viewModel_; }
    void setViewModel(QObject* vm);
    QObject* coordinator() const { return coordinator_; }
    void setCoordinator(QObject* c);
    bool ready() const { return presenter_ != nullptr; }
    QObject* transcript() { return &transcript_; }
    QObject* actionLogModel() { return &actionLog_; }
    QVariantMap face() const;
    chat::ChatAgent activeAgent() const;
    QVariantList agentItems() const { return agentPicks_.list; }
    QVariantList modelItems() const { return modelPicks_.list; }
    QString draft() const;
    void setDraft(const QString& d);
    bool showActions() const;
    void setShowActions(bool on);
    bool showSettings() const;
    void setShowSettings(bool on);
    int entryCount() const;
    static QString shortcutText();

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void send();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void usePrompt(const QString& prompt);
    Q_INVOKABLE void undo(const QString& entryId);
    Q_INVOKABLE void reveal(const QString& entryId);
    Q_INVOKABLE bool toggleShortcut();
    // Whether the shortcut acts now (the Studio tab is selected).
    Q_INVOKABLE bool onStudioTab() const;
    Q_INVOKABLE void setCopilotOpen(bool open);
    Q_INVOKABLE void chooseAgent(const QString& selection);
    Q_INVOKABLE void chooseModel(const QString& id);
    Q_INVOKABLE void refreshModels();

  signals:
    void changed();
    void agentItemsChanged();
    void modelItemsChanged();

  private:
    void sync();
    void syncPickers();
    const assistant::StudioCopilotModel::ToolRow* findRow(const QString& id) const;

    QPointer<QObject> viewModel_;
    QPointer<QObject> coordinator_;
    std::unique_ptr<chat::AgentStore> ownStore_;
    std::unique_ptr<StudioCopilotDockPresenter> presenter_;
    // What each shown row was built from, so an unchanged row is not rebuilt.
    struct Source {
        std::variant<assistant::StudioCopilotModel::ChatMessage,
                     assistant::StudioCopilotModel::ToolRow>
            value;
        bool undoable = false, undone = false;
        bool operator==(const Source&) const = default;
    };
    std::vector<Source> transcriptSources_, logSources_;
    VantorelEntryListModel transcript_{false};
    VantorelEntryListModel actionLog_{true};
    struct Picks {
        std::vector<PickerItem> items;
        QVariantList list;
    };
    Picks agentPicks_, modelPicks_;
    foundation::MainTask refreshWithKey();
    foundation::MainTask keyTask_;  // awaiting the key before a refresh
    foundation::MainTask refreshTask_;
};

class VantorelConfigFormController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VantorelConfigFormController)
    Q_PROPERTY(QString endpoint READ endpoint WRITE setEndpoint NOTIFY changed FINAL)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed FINAL)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed FINAL)
    Q_PROPERTY(bool keyPresent READ keyPresent NOTIFY changed FINAL)
    Q_PROPERTY(QString keyPrompt READ keyPrompt NOTIFY changed FINAL)
    Q_PROPERTY(bool savedFlash READ savedFlash NOTIFY changed FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY changed FINAL)
    Q_PROPERTY(bool probing READ probing NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap outcome READ outcome NOTIFY changed FINAL)
  public:
    explicit VantorelConfigFormController(QObject* parent = nullptr);
    VantorelConfigFormPresenter& presenter() { return form_; }
    QString endpoint() const { return QString::fromStdString(form_.endpoint()); }
    void setEndpoint(const QString& t);
    QString model() const { return QString::fromStdString(form_.model()); }
    void setModel(const QString& t);
    QString apiKey() const { return QString::fromStdString(form_.apiKey()); }
    void setApiKey(const QString& t) { form_.setApiKey(t.toStdString()); }
    bool keyPresent() const { return form_.keyPresent(); }
    QString keyPrompt() const { return QString::fromStdString(form_.keyPrompt()); }
    bool savedFlash() const { return form_.savedFlash(); }
    bool saving() const { return form_.saving(); }
    bool probing() const { return form_.probing(); }
    // {} without a result; else {ok, summary} or {ok: false, headline, guidance, detail}.
    QVariantMap outcome() const;
    Q_INVOKABLE void commit() { form_.commit(); }
    Q_INVOKABLE void runProbe() { form_.runProbe(); }
    Q_INVOKABLE void removeKey() { form_.removeKey(); }

  signals:
    void changed();

  private:
    VantorelConfigFormPresenter form_;
};

class TarvixSettingsSectionController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TarvixSettingsSectionController)
    Q_PROPERTY(QString base READ base WRITE setBase NOTIFY changed FINAL)
    Q_PROPERTY(QString basePrompt READ basePrompt CONSTANT FINAL)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed FINAL)
    Q_PROPERTY(bool keyPresent READ keyPresent NOTIFY changed FINAL)
    Q_PROPERTY(QString keyPrompt READ keyPrompt NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap status READ status NOTIFY changed FINAL)
  public:
    explicit TarvixSettingsSectionController(QObject* parent = nullptr);
    TarvixSettingsSectionPresenter& presenter() { return section_; }
    QString base() const { return QString::fromStdString(section_.base()); }
    void setBase(const QString& t) { section_.setBase(t.toStdString()); }
    QString basePrompt() const { return QString::fromStdString(section_.basePrompt()); }
    QString apiKey() const { return QString::fromStdString(section_.apiKey()); }
    void setApiKey(const QString& t) { section_.setApiKey(t.toStdString()); }
    bool keyPresent() const { return section_.keyPresent(); }
    QString keyPrompt() const { return QString::fromStdString(section_.keyPrompt()); }
    // {kind, text, agents: [{name, line}]}
    QVariantMap status() const;
    Q_INVOKABLE void commitBase() { section_.commitBase(); }
    Q_INVOKABLE void saveKey() { section_.saveKey(); }
    Q_INVOKABLE void removeKey() { section_.removeKey(); }
    Q_INVOKABLE void refreshAgents() { section_.refreshAgents(); }

  signals:
    void changed();

  private:
    TarvixSettingsSectionPresenter section_;
};

// The dock's shortcut as this platform writes it (Ctrl+Alt+C, or ⌘⌥C).
class VantorelShortcut : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text CONSTANT FINAL)
  public:
    using QObject::QObject;
    QString text() const { return StudioCopilotDockController::shortcutText(); }
};

}  // namespace velkor::studio
