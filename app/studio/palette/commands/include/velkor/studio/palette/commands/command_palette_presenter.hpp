#pragma once
// The command palette's state and decisions behind StudioCommandPalette.qml:
// the query and its ranked rows, the highlight, the stage (browsing, an
// answer, a confirmation), the prompt, the answer and the complaint. Every
// line runs through the palette flow; nothing here talks to the engine.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

#include "velkor/studio/palette/commands/palette_catalog.hpp"

namespace velkor::studio {

// The ranked lines, keyed by id: a new query resets them, a change of
// availability or highlight is a change of those rows only.
class StudioPaletteRows final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        idRole = Qt::UserRole + 1,
        titleRole,
        keysRole,
        reasonRole,
        blockedRole,
        highlightedRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(std::vector<StudioPaletteEntry> lines,
               std::vector<StudioPaletteAvailability> availability, int highlighted);
    void updateAvailability(const std::vector<StudioPaletteAvailability>& availability);
    void setHighlighted(int row);
    const std::vector<StudioPaletteEntry>& lines() const { return lines_; }
    const std::vector<StudioPaletteAvailability>& availability() const { return availability_; }

  private:
    std::vector<StudioPaletteEntry> lines_;
    std::vector<StudioPaletteAvailability> availability_;
    int highlighted_ = -1;
};

// "Cmd E" as this platform writes Ctrl+E; other labels as they are.
QString studio_native_keys(const QString& keys);

class StudioCommandPalettePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY contextChanged FINAL)
    Q_PROPERTY(QObject* pianoRoll READ pianoRollObject WRITE setPianoRollObject NOTIFY
                   contextChanged FINAL)
    Q_PROPERTY(
        QObject* routing READ routingObject WRITE setRoutingObject NOTIFY contextChanged FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged FINAL)
    // "browsing", "argument" or "confirming".
    Q_PROPERTY(QString stage READ stageText NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString stageCommand READ stageCommand NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString prompt READ prompt NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString argumentText READ argumentText WRITE setArgumentText NOTIFY
                   argumentTextChanged FINAL)
    Q_PROPERTY(QString complaint READ complaintText NOTIFY complaintChanged FINAL)
    Q_PROPERTY(bool hasComplaint READ hasComplaint NOTIFY complaintChanged FINAL)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT FINAL)

  public:
    explicit StudioCommandPalettePresenter(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* m);
    QObject* pianoRollObject() const;
    void setPianoRollObject(QObject* p);
    QObject* routingObject() const;
    void setRoutingObject(QObject* r);
    StudioPaletteContext context() const;

    const QString& query() const { return query_; }
    void setQuery(const QString& q);
    int highlighted() const { return highlighted_; }
    const StudioPaletteStage& stage() const { return stage_; }
    QString stageText() const;
    QString stageCommand() const { return stage_.name; }
    const QString& prompt() const { return prompt_; }
    const QString& argumentText() const { return argumentText_; }
    void setArgumentText(const QString& t);
    const std::optional<QString>& complaint() const { return complaint_; }
    QString complaintText() const { return complaint_.value_or(QString()); }
    bool hasComplaint() const { return complaint_.has_value(); }
    StudioPaletteRows* rows() { return &rows_; }
    QObject* rowsObject() { return &rows_; }

    // A fresh palette: every field at its start, the search field focused,
    // then the menu's seed taken once.
    Q_INVOKABLE void open();
    Q_INVOKABLE void moveHighlight(int delta);
    Q_INVOKABLE void runHighlighted();
    // A click: the row becomes the highlight, then runs.
    Q_INVOKABLE void runRow(int row);
    Q_INVOKABLE void cancelStage();
    // Escape: closes while browsing, otherwise back to browsing.
    Q_INVOKABLE void escape();
    // Availability again, for the rows whose reason changed.
    Q_INVOKABLE void refreshAvailability();

    void run(const StudioPaletteEntry& line);
    void consumeMenuSeed();

  signals:
    void contextChanged();
    void queryChanged();
    void highlightedChanged();
    void stageChanged();
    void argumentTextChanged();
    void complaintChanged();
    void focusSearchRequested();
    void focusArgumentRequested();
    void focusPanelRequested();
    void dismissed();

  private:
    void rerank();
    void setHighlighted(int h);
    void setStage(StudioPaletteStage s, QString prompt);
    void setComplaint(std::optional<QString> c);
    void closePalette();
    std::vector<StudioPaletteAvailability> availabilityOf(
        const std::vector<StudioPaletteEntry>& lines) const;
    void watch(QObject* source);

    QPointer<studio::StudioViewModel> model_;
    QPointer<studio::StudioPianoRollController> pianoRoll_;
    QPointer<studio::StudioRoutingController> routing_;
    QString query_;
    int highlighted_ = 0;
    StudioPaletteStage stage_;
    QString prompt_;
    QString argumentText_;
    std::optional<QString> complaint_;
    StudioPaletteRows rows_;
    std::vector<QMetaObject::Connection> watching_;
};

}  // namespace velkor::studio
