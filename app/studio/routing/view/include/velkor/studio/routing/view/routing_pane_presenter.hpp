#pragma once
// What the routing pane's QML shows, read from the window's routing
// controller: the host rows, the focused host's header, fader, effect editor
// and sends, and the menus built from the controller's checks when opened.
// Every edit goes to the controller. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QVariantList>

#include <optional>
#include <string>
#include <vector>

#include "velkor/studio/routing/routing_controller.hpp"

namespace velkor::studio {

// Rows keyed by a text; an update changes only the rows whose values moved,
// inserting and removing where the keys keep their order.
class StudioRoutingRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Routing pane presenters make their row models.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    struct Row {
        QString key;
        QVariantList values;  // one per role, in role order
        bool operator==(const Row&) const = default;
    };
    explicit StudioRoutingRowModel(QList<QByteArray> roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    void update(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    // A row's value by role name (tests, presenters).
    QVariant value(int row, const QByteArray& role) const;
    int indexOf(const QString& key) const;

  signals:
    void countChanged();

  private:
    void replace(int row, Row next);
    QList<QByteArray> roles_;
    std::vector<Row> rows_;
};

// The editor of the selected effect in the focused chain.
class StudioFxEditorPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The routing pane presenter makes its effect editor.")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString fxID READ fxID NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY changed)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY changed)
    Q_PROPERTY(QString bypassText READ bypassText NOTIFY changed)
    Q_PROPERTY(QString bypassHelpID READ bypassHelpID NOTIFY changed)
    Q_PROPERTY(QString bypassAccessibleLabel READ bypassAccessibleLabel NOTIFY changed)
    Q_PROPERTY(bool keyShown READ keyShown NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText NOTIFY changed)
    Q_PROPERTY(QString latencyNote READ latencyNote NOTIFY changed)
    Q_PROPERTY(QString automationNote READ automationNote NOTIFY changed)
    Q_PROPERTY(QString automationAccessibleLabel READ automationAccessibleLabel NOTIFY changed)
    Q_PROPERTY(QString deleteAccessibleLabel READ deleteAccessibleLabel NOTIFY changed)
    Q_PROPERTY(velkor::studio::StudioRoutingRowModel* params READ params CONSTANT)

  public:
    explicit StudioFxEditorPresenter(QObject* parent = nullptr);

    // The pane's redraw: the effect found in the focused chain, or none.
    void show(StudioRoutingController* controller, const std::optional<StudioFx>& fx);

    struct View {
        bool shown = false;
        QString fxID, title, kindLabel;
        bool bypassed = false;
        QString bypassText, bypassHelpID, bypassAccessibleLabel;
        bool keyShown = false;
        QString keyText, latencyNote, automationNote, automationAccessibleLabel,
            deleteAccessibleLabel;
        bool operator==(const View&) const = default;
    };
    const View& view() const { return view_; }
    bool shown() const { return view_.shown; }
    QString fxID() const { return view_.fxID; }
    QString title() const { return view_.title; }
    QString kindLabel() const { return view_.kindLabel; }
    bool bypassed() const { return view_.bypassed; }
    QString bypassText() const { return view_.bypassText; }
    QString bypassHelpID() const { return view_.bypassHelpID; }
    QString bypassAccessibleLabel() const { return view_.bypassAccessibleLabel; }
    bool keyShown() const { return view_.keyShown; }
    QString keyText() const { return view_.keyText; }
    QString latencyNote() const { return view_.latencyNote; }
    QString automationNote() const { return view_.automationNote; }
    QString automationAccessibleLabel() const { return view_.automationAccessibleLabel; }
    QString deleteAccessibleLabel() const { return view_.deleteAccessibleLabel; }
    StudioRoutingRowModel* params() const { return params_; }

    // Each acts on the controller's focus at the moment it runs.
    Q_INVOKABLE void toggleBypass();
    // The key-source menu: [{text, enabled, source}], from the checks now.
    Q_INVOKABLE QVariantList keyItems() const;
    Q_INVOKABLE void chooseKey(const QString& source);
    Q_INVOKABLE void clearKey();
    Q_INVOKABLE void deleteFx();
    Q_INVOKABLE void commitParam(const QString& key, double value);
    Q_INVOKABLE void toggleSwitch(const QString& key);
    Q_INVOKABLE void clearParam(const QString& key);
    // A knob's text for a value of one of the effect's parameters.
    Q_INVOKABLE QString formatParam(const QString& key, double value) const;

  signals:
    void changed();

  private:
    double paramValue(const std::string& key) const;
    QPointer<StudioRoutingController> controller_;
    std::optional<StudioFx> fx_;
    View view_;
    StudioRoutingRowModel* params_;
};

class StudioRoutingPanePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::studio::StudioRoutingController* controller READ controller WRITE
                   setController NOTIFY controllerChanged)
    Q_PROPERTY(velkor::studio::StudioRoutingRowModel* hosts READ hosts CONSTANT)
    Q_PROPERTY(velkor::studio::StudioRoutingRowModel* sends READ sends CONSTANT)
    Q_PROPERTY(velkor::studio::StudioFxEditorPresenter* editor READ editor CONSTANT)
    Q_PROPERTY(bool headerWarning READ headerWarning NOTIFY changed)
    Q_PROPERTY(QString refusal READ refusal NOTIFY changed)
    Q_PROPERTY(bool tracksNote READ tracksNote NOTIFY changed)
    Q_PROPERTY(QString focusName READ focusName NOTIFY changed)
    Q_PROPERTY(QString focusSummary READ focusSummary NOTIFY changed)
    Q_PROPERTY(bool focusIsBus READ focusIsBus NOTIFY changed)
    Q_PROPERTY(bool focusIsMaster READ focusIsMaster NOTIFY changed)
    Q_PROPERTY(QString removeAccessibleLabel READ removeAccessibleLabel NOTIFY changed)
    Q_PROPERTY(double faderGain READ faderGain NOTIFY changed)
    Q_PROPERTY(QString faderAccessibleLabel READ faderAccessibleLabel NOTIFY changed)
    Q_PROPERTY(bool selectPrompt READ selectPrompt NOTIFY changed)
    Q_PROPERTY(bool emptyChain READ emptyChain NOTIFY changed)
    Q_PROPERTY(QString emptyPrompt READ emptyPrompt NOTIFY changed)
    Q_PROPERTY(QString catalogText READ catalogText CONSTANT)
    Q_PROPERTY(QString outputsEmptyText READ outputsEmptyText NOTIFY changed)
    Q_PROPERTY(QString connectAccessibleLabel READ connectAccessibleLabel NOTIFY changed)

  public:
    explicit StudioRoutingPanePresenter(QObject* parent = nullptr);

    StudioRoutingController* controller() const { return controller_; }
    void setController(StudioRoutingController* controller);
    StudioRoutingRowModel* hosts() const { return hosts_; }
    StudioRoutingRowModel* sends() const { return sends_; }
    StudioFxEditorPresenter* editor() const { return editor_; }

    struct View {
        bool headerWarning = false;
        QString refusal;
        bool tracksNote = false;
        QString focusName, focusSummary;
        bool focusIsBus = false, focusIsMaster = true;
        QString removeAccessibleLabel;
        double faderGain = 0;
        QString faderAccessibleLabel;
        bool selectPrompt = false, emptyChain = true;
        QString emptyPrompt, outputsEmptyText, connectAccessibleLabel;
        bool operator==(const View&) const = default;
    };
    const View& view() const { return view_; }
    bool headerWarning() const { return view_.headerWarning; }
    QString refusal() const { return view_.refusal; }
    bool tracksNote() const { return view_.tracksNote; }
    QString focusName() const { return view_.focusName; }
    QString focusSummary() const { return view_.focusSummary; }
    bool focusIsBus() const { return view_.focusIsBus; }
    bool focusIsMaster() const { return view_.focusIsMaster; }
    QString removeAccessibleLabel() const { return view_.removeAccessibleLabel; }
    double faderGain() const { return view_.faderGain; }
    QString faderAccessibleLabel() const { return view_.faderAccessibleLabel; }
    bool selectPrompt() const { return view_.selectPrompt; }
    bool emptyChain() const { return view_.emptyChain; }
    QString emptyPrompt() const { return view_.emptyPrompt; }
    QString catalogText() const;
    QString outputsEmptyText() const { return view_.outputsEmptyText; }
    QString connectAccessibleLabel() const { return view_.connectAccessibleLabel; }

    // ---- actions ----
    Q_INVOKABLE void clickHost(const QString& ref);
    // "bus" or "group"; proposes the next name by count of that kind.
    Q_INVOKABLE void addNode(const QString& kind);
    Q_INVOKABLE void removeFocused();
    Q_INVOKABLE void commitFaderGain(double gainDB);
    // The connect menu: {items: [{text, enabled, target}], masterEnabled}.
    Q_INVOKABLE QVariantMap connectMenu() const;
    Q_INVOKABLE void connectTo(const QString& target);
    Q_INVOKABLE void commitSendLevel(const QString& edgeID, double db);
    Q_INVOKABLE void toggleTap(const QString& edgeID);
    Q_INVOKABLE void disconnectEdge(const QString& edgeID);
    // The send level knob's text ("-inf", "-6.0 dB") and the bus fader's ("+1.5 dB").
    Q_INVOKABLE QString levelText(double db) const;
    Q_INVOKABLE QString faderText(double db) const;

    // Reads the controller again (its signals do this).
    void refresh();

  signals:
    void controllerChanged();
    void changed();

  private:
    QPointer<StudioRoutingController> controller_;
    QList<QMetaObject::Connection> links_;
    View view_;
    StudioRoutingRowModel* hosts_;
    StudioRoutingRowModel* sends_;
    StudioFxEditorPresenter* editor_;
};

// The name the add button proposes: "Bus 3" for a graph with two buses.
std::string routing_proposed_node_name(const StudioRoutingState& state, StudioRouteNodeKind kind);
// The token name of a host's swatch.
std::string routing_host_tint(const StudioRoutingController& controller, const StudioNodeRef& ref);
// The inline tap help: short text and long text for a tap.
struct RoutingTapHelp {
    std::string terse, teaching, hint;
};
RoutingTapHelp routing_tap_help(StudioTap tap);
// "Adds 96 frames of latency (about 2.0 ms). …", or none.
std::optional<std::string> fx_latency_note(StudioFxKind kind);

}  // namespace velkor::studio
