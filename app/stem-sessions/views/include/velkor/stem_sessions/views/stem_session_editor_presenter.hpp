/*
 * Joins a copy of the session document with the live state of the engine and offers the result to
 * QML. Document values are mostly computed from document_ at each read, and transport values are
 * asked of engine_ at each read, so a binding is only as fresh as the signal its property names.
 * The lanes, the history and the ruler ticks are kept instead, and have refresh methods of their
 * own. A master drag overlays the document through masterDragDB_, and a seek drag overlays the
 * engine's time through seekState_, which the lanes can share.
 */
#pragma once
// The editor of one stem session, without Quick: the header's name and
// summary, the transport, the master gain, the time ruler, the lanes and the
// history. It owns no audio and no files: it reads the document it is given,
// observes the engine, sends each lasting edit to the store as one undo step
// and hands adding stems, bouncing and opening in the Studio back to its
// owner. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

#include "velkor/stem_sessions/views/keyed_rows.hpp"
#include "velkor/stem_sessions/views/stem_seek_state.hpp"
#include "velkor/stem_sessions/views/stem_session_values.hpp"

namespace velkor::stem_sessions::views {

// One tick of the time ruler: its leading edge and its label.
class StemRulerTick {
    // Being a gadget lets a tick travel inside the QVariantList of rulerTicks while QML can still
    // read x and label from it.
    Q_GADGET
    QML_VALUE_TYPE(stemRulerTick)
    Q_PROPERTY(double x MEMBER x FINAL)
    Q_PROPERTY(QString label MEMBER label FINAL)
  public:
    double x = 0;
    QString label;
    bool operator==(const StemRulerTick&) const = default;
};

struct StemLaneEntry {
    store::SessionStem stem;
    bool missing = false;
    // The key says which lane an entry is, and operator== whether its content is the same: a stem
    // whose gain went from 0 to -3 dB keeps its key but compares unequal. A change of missing
    // alone also makes it unequal.
    QUuid key() const { return stem.id; }
    bool operator==(const StemLaneEntry&) const = default;
};

// One lane a stem, in the document's order, keyed by stem id.
class StemLaneListModel : public KeyedRowsModel<StemLaneEntry> {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    // Starting above Qt::UserRole keeps these clear of the roles Qt defines itself. A role added
    // here also needs its name in roleNames(), or QML cannot bind to it.
    enum Role { StemRole = Qt::UserRole + 1, StemIdRole, MissingRole };
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setLanes(std::vector<StemLaneEntry> lanes) { replaceRows(std::move(lanes)); }
};

struct StemHistoryEntry {
    QUuid id;
    // Held as finished text, so two moments that format alike compare equal here.
    QString timeText;
    QString detail;
    QUuid key() const { return id; }
    bool operator==(const StemHistoryEntry&) const = default;
};

// The newest entries of the session's history first, at most `limit`.
class StemHistoryListModel : public KeyedRowsModel<StemHistoryEntry> {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    static constexpr int limit = 50;
    enum Role { EntryIdRole = Qt::UserRole + 1, TimeTextRole, DetailRole };
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Passes the entries on as they come, without sorting them or cutting them at limit. The
    // caller has to put the newest first and stop at 50: a history of 60 would otherwise be handed
    // on as 60 rows.
    void setEntries(std::vector<StemHistoryEntry> entries) { replaceRows(std::move(entries)); }
};

class StemSessionEditorPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(velkor::stem_sessions::views::StemSessionDocumentValue document READ document WRITE
                   setDocument NOTIFY documentChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::engine::StemEngine* engine READ engine WRITE setEngine NOTIFY
                   inputsChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::store::StemSessionStore* store READ store WRITE setStore
                   NOTIFY inputsChanged FINAL)
    // May be null: passed on as null.
    Q_PROPERTY(velkor::foundation::UndoManager* undoManager READ undoManager WRITE setUndoManager
                   NOTIFY inputsChanged FINAL)
    // The ruler's slot width, from the layout.
    Q_PROPERTY(double rulerWidth READ rulerWidth WRITE setRulerWidth NOTIFY rulerChanged FINAL)

    // View state.
    Q_PROPERTY(
        QString editedName READ editedName WRITE setEditedName NOTIFY editedNameChanged FINAL)
    Q_PROPERTY(
        bool showHistory READ showHistory WRITE setShowHistory NOTIFY showHistoryChanged FINAL)
    Q_PROPERTY(bool masterDragging READ masterDragging NOTIFY masterChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::views::StemSeekState* seekState READ seekState CONSTANT FINAL)

    // The document as the lanes need it.
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY documentChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::views::SessionStemListValue allStems READ allStems NOTIFY
                   documentChanged FINAL)
    Q_PROPERTY(bool anySolo READ anySolo NOTIFY documentChanged FINAL)
    Q_PROPERTY(bool hasStems READ hasStems NOTIFY documentChanged FINAL)
    Q_PROPERTY(QAbstractListModel* lanes READ lanes CONSTANT FINAL)
    Q_PROPERTY(QAbstractListModel* history READ history CONSTANT FINAL)

    // Header.
    Q_PROPERTY(QString originSummary READ originSummary NOTIFY documentChanged FINAL)
    Q_PROPERTY(QString partsSummary READ partsSummary NOTIFY documentChanged FINAL)
    Q_PROPERTY(QString durationText READ durationText NOTIFY transportChanged FINAL)
    // Transport.
    Q_PROPERTY(double playheadTime READ playheadTime NOTIFY positionChanged FINAL)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged FINAL)
    Q_PROPERTY(double seekTo READ seekTo NOTIFY transportChanged FINAL)
    Q_PROPERTY(double seekValue READ seekValue NOTIFY positionChanged FINAL)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY transportChanged FINAL)
    Q_PROPERTY(bool isBouncing READ isBouncing NOTIFY transportChanged FINAL)
    Q_PROPERTY(bool transportEnabled READ transportEnabled NOTIFY transportChanged FINAL)
    Q_PROPERTY(bool bounceEnabled READ bounceEnabled NOTIFY transportChanged FINAL)
    Q_PROPERTY(double bounceProgress READ bounceProgress NOTIFY transportChanged FINAL)
    Q_PROPERTY(QString bouncePercentText READ bouncePercentText NOTIFY transportChanged FINAL)
    // Master.
    Q_PROPERTY(double shownMasterGainDB READ shownMasterGainDB NOTIFY masterChanged FINAL)
    Q_PROPERTY(QString masterGainText READ masterGainText NOTIFY masterChanged FINAL)
    // Ruler.
    Q_PROPERTY(QVariantList rulerTicks READ rulerTicks NOTIFY rulerChanged FINAL)
    Q_PROPERTY(bool rulerHasPlayhead READ rulerHasPlayhead NOTIFY transportChanged FINAL)
    Q_PROPERTY(double rulerPlayheadX READ rulerPlayheadX NOTIFY positionChanged FINAL)
    // History and footer.
    Q_PROPERTY(QString historyTitle READ historyTitle NOTIFY documentChanged FINAL)
    Q_PROPERTY(QString stemCountText READ stemCountText NOTIFY documentChanged FINAL)

  public:
    explicit StemSessionEditorPresenter(QObject* parent = nullptr);

    StemSessionDocumentValue document() const { return StemSessionDocumentValue(document_); }
    void setDocument(const StemSessionDocumentValue& document);
    engine::StemEngine* engine() const { return engine_; }
    void setEngine(engine::StemEngine* engine);
    store::StemSessionStore* store() const { return store_; }
    void setStore(store::StemSessionStore* store);
    foundation::UndoManager* undoManager() const { return undoManager_; }
    void setUndoManager(foundation::UndoManager* undoManager);
    double rulerWidth() const { return rulerWidth_; }
    void setRulerWidth(double width);

    QString editedName() const { return editedName_; }
    void setEditedName(const QString& name);
    bool showHistory() const { return showHistory_; }
    void setShowHistory(bool show);
    bool masterDragging() const { return masterDragDB_.has_value(); }
    std::optional<double> masterDragDB() const { return masterDragDB_; }
    StemSeekState* seekState() const { return seekState_; }

    QString sessionId() const;
    // Copies the whole stem list at each read, so a handler that needs it more than once does
    // better to keep the result.
    SessionStemListValue allStems() const { return SessionStemListValue(document_.stems); }
    bool anySolo() const { return store::StemMix::hasSolo(document_.stems); }
    bool hasStems() const { return !document_.stems.empty(); }
    // The model is a member, so its address holds for the presenter's life and the property can be
    // CONSTANT; changes reach the view through the model's own row signals. The pointer must not
    // be used after the presenter is gone.
    QAbstractListModel* lanes() { return &lanes_; }
    QAbstractListModel* history() { return &history_; }
    const StemLaneListModel& laneModel() const { return lanes_; }
    const StemHistoryListModel& historyModel() const { return history_; }

    QString originSummary() const;
    QString partsSummary() const;
    QString durationText() const;
    // Depends on the seek drag as well as on the engine, so positionChanged has to follow a change
    // in seekState_ too, or the playhead would stand still under the pointer.
    double playheadTime() const;
    QString positionText() const;
    double seekTo() const;
    double seekValue() const;
    // With no engine, or one already destroyed, the transport reads as stopped, not bouncing and
    // at progress 0, so the views need no null test of their own.
    bool isPlaying() const { return engine_ && engine_->isPlaying(); }
    bool isBouncing() const { return engine_ && engine_->isBouncing(); }
    // Mixes both sources but notifies through transportChanged only. When a document's first stem
    // arrives, hasStems() turns true with no engine event, so a new document has to raise
    // transportChanged as well or the controls stay disabled.
    bool transportEnabled() const { return hasStems() && !isBouncing(); }
    bool bounceEnabled() const;
    double bounceProgress() const { return engine_ ? engine_->bounceProgress() : 0; }
    QString bouncePercentText() const;
    // The drag wins while it has a value, even at 0 dB. With -3 in the document and a drag at -6
    // this gives -6; once the drag is cleared it gives the document's gain again, so clearing
    // before the document holds -6 would show -3 for a moment. A new document needs masterChanged
    // too, since the property listens to nothing else.
    double shownMasterGainDB() const { return masterDragDB_.value_or(document_.masterGainDB); }
    // Formats the shown gain rather than the stored one, so the text keeps pace with the slider
    // during a drag.
    QString masterGainText() const { return store::StemMix::formatDB(shownMasterGainDB()); }
    QVariantList rulerTicks() const { return rulerTicks_; }
    // A place along the ruler is a share of the duration, which has no meaning at 0. The
    // comparison is false for NaN too, so the playhead is hidden then as well.
    bool rulerHasPlayhead() const { return engine_ && engine_->duration() > 0; }
    double rulerPlayheadX() const;
    QString historyTitle() const;
    QString stemCountText() const;

    // The seek slider's value: the drag's position while seeking, else the
    // engine's time held to the duration.
    static double seekSliderValue(bool seeking, double seekPosition, double currentTime,
                                  double duration);
    // The whole part of progress × 100 and "%".
    static QString bouncePercent(double progress);
    // Of the first history entry: "Stem session", "Created from extracted
    // stems" or "Created " and its date (the default locale, local time).
    static QString originText(const std::vector<store::StemOriginOp>& ops);

    Q_INVOKABLE void returnToStart();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop();
    // The slider speaks in seconds and the ruler in x along its own width, but both end up in the
    // one seekState_. Neither release takes a position, so each relies on the last move.
    Q_INVOKABLE void seekSliderMoved(double seconds);
    Q_INVOKABLE void seekSliderReleased();
    // Needs no width beside x, unlike a lane's seekMoved, because setRulerWidth has supplied it; a
    // stale rulerWidth_ would put the seek at the wrong time.
    Q_INVOKABLE void rulerMoved(double x);
    Q_INVOKABLE void rulerReleased();
    // Fills masterDragDB_, which is what masterDragging and the shown gain look at; masterReleased
    // ends the drag and takes no value of its own.
    Q_INVOKABLE void masterMoved(double gainDB);
    Q_INVOKABLE void masterReleased();
    Q_INVOKABLE void resetMaster();
    Q_INVOKABLE void submitName();
    Q_INVOKABLE void addStems() { emit addStemsRequested(); }
    Q_INVOKABLE void bounce() { emit bounceRequested(); }
    Q_INVOKABLE void openAllInStudio();
    Q_INVOKABLE void openStemInStudio(const QString& stemId);

  signals:
    void documentChanged();
    void inputsChanged();
    void editedNameChanged();
    void showHistoryChanged();
    void masterChanged();
    void transportChanged();
    void positionChanged();
    void rulerChanged();
    void addStemsRequested();
    void bounceRequested();
    // Serves one stem and the whole session alike, so it carries a list. The stems travel as
    // copies, which the receiver may keep after the document changes.
    void openInStudioRequested(const velkor::stem_sessions::views::SessionStemListValue& stems);

  private:
    void refreshLanes();
    void refreshHistory();
    void refreshRuler();
    void endSeek();

    store::StemSessionDocument document_;
    // Tells the empty document_ of a new presenter from one that was handed in.
    bool haveDocument_ = false;
    QPointer<engine::StemEngine> engine_;
    QPointer<store::StemSessionStore> store_;
    QPointer<foundation::UndoManager> undoManager_;
    // Kept so that links to a former engine can be cut when another is set. A vector, so the
    // number of links is free to grow.
    std::vector<QMetaObject::Connection> engineLinks_;
    // Starts at 1 rather than 0 so that dividing by it is defined before the layout has reported a
    // width.
    double rulerWidth_ = 1;
    QString editedName_;
    bool showHistory_ = false;
    std::optional<double> masterDragDB_;
    // A plain pointer with no initial value here, so the constructor has to set it before anything
    // reads it. The property is CONSTANT: bindings would not notice a different object later.
    StemSeekState* seekState_;
    StemLaneListModel lanes_;
    StemHistoryListModel history_;
    QVariantList rulerTicks_;
    // The duration and width that the present ticks were laid out for. No real duration or width
    // is -1, so the first comparison cannot match and the ticks get built.
    double rulerDuration_ = -1;
    double rulerLaidWidth_ = -1;
};

}  // namespace velkor::stem_sessions::views
