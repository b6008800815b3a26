/*
 * Ties the QML piano roll to the note engine: input arrives through property setters, invokable
 * commands and pointer calls, and edits leave as note commands on a queue. While a gesture runs,
 * its state sits in drag_ and the notes it would change are shown provisionally, so session_ can
 * stay as the engine returned it. Fresh snapshots come back into session_, and the changed signal
 * makes bindings read again. The view's size is the caller's: layout joins it to the zoom and
 * scroll kept here, and the pointer calls take a layout as an argument.
 */
#pragma once
// The one object behind the piano roll: the note session of the open MIDI
// clip as the note engine last returned it, the editing state (selection,
// grid, tool, zoom and scroll, the pointer gesture), and the single road by
// which every edit reaches the engine: one note command, sent in order, the
// session re-read as soon as it lands.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "velkor/engine_client/notes.hpp"
#include "velkor/engine_client_qt/studio_note_engine.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/studio/piano_roll/piano_roll_math.hpp"

namespace velkor::studio {

// Passed anew with press, dragged and released, so a key pressed or let go in the middle of a
// gesture can reach the next call. A default-made value means no key is held.
struct StudioNoteModifiers {
    bool shift = false;
    bool command = false;  // turns snapping off
    bool option = false;   // a move becomes a duplicate
};

enum class StudioPianoRollArrow { left, right, up, down };

// Points per tick, a range of 200 to 1. At 3840 ticks to a 4/4 bar, a bar is 12 points wide at the
// minimum and 2400 at the maximum; the starting zoom of 0.1 gives 384.
inline constexpr double kPianoRollMinPxPerTick = 0.003125;
inline constexpr double kPianoRollMaxPxPerTick = 0.625;
// 33 ms, or about 30 rounds a second at most when waited between polls, since the time a round
// takes comes on top.
inline constexpr double kPianoRollPollSeconds = 0.033;

// QML can name this type and bind to it but has to be handed an instance from C++. Nearly all
// properties share one notify signal, so a scroll step also makes bindings on the title or the
// undo depth read again; getters should stay cheap.
class StudioPianoRollController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the studio root presenter.")
    Q_PROPERTY(bool isShown READ isShown WRITE setShown NOTIFY isShownChanged FINAL)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY changed FINAL)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY changed FINAL)
    Q_PROPERTY(QString selectionSummary READ selectionSummary NOTIFY changed FINAL)
    Q_PROPERTY(int undoDepth READ undoDepth NOTIFY changed FINAL)
    Q_PROPERTY(int redoDepth READ redoDepth NOTIFY changed FINAL)
    Q_PROPERTY(int tool READ toolValue WRITE setToolValue NOTIFY changed FINAL)
    Q_PROPERTY(int grid READ gridValue WRITE setGridValue NOTIFY changed FINAL)
    Q_PROPERTY(int drawVelocity READ drawVelocity WRITE setDrawVelocity NOTIFY changed FINAL)
    Q_PROPERTY(int quantizeStrengthPercent READ quantizeStrengthPercent WRITE
                   setQuantizeStrengthPercent NOTIFY changed FINAL)
    Q_PROPERTY(bool quantizeEnds READ quantizeEnds WRITE setQuantizeEnds NOTIFY changed FINAL)
    Q_PROPERTY(double pxPerTick READ pxPerTick WRITE setPxPerTick NOTIFY changed FINAL)
    Q_PROPERTY(double rowHeight READ rowHeight WRITE setRowHeight NOTIFY changed FINAL)
    Q_PROPERTY(qint64 scrollTicks READ scrollTicks WRITE setScrollTicks NOTIFY changed FINAL)
    Q_PROPERTY(double scrollY READ scrollY WRITE setScrollY NOTIFY changed FINAL)
    Q_PROPERTY(bool velocityLaneShown READ velocityLaneShown WRITE setVelocityLaneShown NOTIFY
                   changed FINAL)
    Q_PROPERTY(velkor::studio::StudioNoteDragState drag READ drag NOTIFY changed FINAL)
    Q_PROPERTY(bool canQuantizeSelection READ canQuantizeSelection NOTIFY changed FINAL)
    Q_PROPERTY(bool canQuantizeClip READ canQuantizeClip NOTIFY changed FINAL)
    Q_PROPERTY(QStringList gridLabels READ gridLabels CONSTANT FINAL)
    Q_PROPERTY(QString quantizeInfo READ quantizeInfo NOTIFY changed FINAL)

  public:
    explicit StudioPianoRollController(
        std::shared_ptr<engine_client::StudioNoteEngineProtocol> engine, QObject* parent = nullptr);
    ~StudioPianoRollController() override;

    // ---- lifecycle ----
    void open(const engine_client::Uuid& clipID);
    void close();

    // ---- published state ----
    bool isShown() const { return isShown_; }
    void setShown(bool v);
    const std::optional<StudioNoteSessionSnapshot>& session() const { return session_; }
    const NoteIDSet& selection() const { return selection_; }
    // The ids are a sorted set: duplicates collapse, and the order is that of text, not of time or
    // pitch, so "n10" comes before "n2".
    void setSelection(NoteIDSet s);
    StudioNoteGrid grid() const { return grid_; }
    void setGrid(StudioNoteGrid g);
    StudioPianoRollTool tool() const { return tool_; }
    void setTool(StudioPianoRollTool t);
    int drawVelocity() const { return drawVelocity_; }
    void setDrawVelocity(int v);
    int quantizeStrengthPercent() const { return quantizeStrength_; }
    void setQuantizeStrengthPercent(int v);
    bool quantizeEnds() const { return quantizeEnds_; }
    void setQuantizeEnds(bool v);
    double pxPerTick() const { return pxPerTick_; }
    void setPxPerTick(double v);
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double v);
    qint64 scrollTicks() const { return scrollTicks_; }
    void setScrollTicks(qint64 v);
    double scrollY() const { return scrollY_; }
    void setScrollY(double v);
    bool velocityLaneShown() const { return velocityLaneShown_; }
    void setVelocityLaneShown(bool v);
    // A reference to the live state, which the next pointer event may change; copy it to compare
    // before and after. QML reads the property as a value copy.
    const StudioNoteDragState& drag() const { return drag_; }
    // Back to the idle gesture; nothing is sent.
    void abandonDrag();
    std::optional<engine_client::Uuid> clipID() const { return clipID_; }

    // Hooks for the owner to fill in. Calling an empty std::function throws
    // std::bad_function_call, so test them before each call.
    std::function<void(int64_t tick)> onSeek;
    std::function<void(uint8_t pitch, int velocity)> onPreview;

    // ---- read-only values ----
    StudioBarGrid barGrid() const;
    // Without a session this gives 0, the same as for a clip that starts at tick 0; ask hasSession
    // to tell the two apart.
    int64_t clipOriginTicks() const { return session_ ? session_->clip.startTicks : 0; }
    StudioTempoMap tempoMap() const;
    StudioPianoRollLayout layout(QSizeF size) const;
    int64_t playheadTicks(double now) const;
    // Returns a new vector at each call, so a caller that needs the notes several times in a frame
    // should keep the result.
    std::vector<StudioNote> displayNotes() const;
    bool hasSession() const { return session_.has_value(); }
    QString title() const;
    int noteCount() const;
    int selectionCount() const { return static_cast<int>(selection_.size()); }
    QString selectionSummary() const;
    int undoDepth() const { return session_ ? session_->undoDepth : 0; }
    int redoDepth() const { return session_ ? session_->redoDepth : 0; }
    int toolValue() const { return static_cast<int>(tool_); }
    // The number is the enumerator's position, select 0 and draw 1, so reordering
    // StudioPianoRollTool changes what QML's numbers mean.
    void setToolValue(int v);
    int gridValue() const { return static_cast<int>(grid_); }
    void setGridValue(int v);
    QStringList gridLabels() const;
    QString quantizeInfo() const;

    // ---- the edit road ----
    void dispatch(StudioNoteCommand command, std::optional<NoteIDSet> select = std::nullopt);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // True while a dispatch, undo or redo has not finished.
    bool busy() const { return busy_; }

    // ---- selection commands ----
    Q_INVOKABLE void deleteSelection();
    Q_INVOKABLE void duplicateSelection();
    void nudgeSelection(int64_t gridSteps, int64_t semitones);
    void resizeSelection(int64_t gridSteps);
    void nudgeVelocity(int64_t amount);

    // ---- pointer editing ----
    void press(QPointF at, StudioNoteModifiers modifiers, const StudioPianoRollLayout& layout);
    void dragged(QPointF to, StudioNoteModifiers modifiers, const StudioPianoRollLayout& layout);
    void released(QPointF at, StudioNoteModifiers modifiers, const StudioPianoRollLayout& layout);
    void drawNote(QPointF at, const StudioPianoRollLayout& layout, StudioNoteModifiers modifiers);

    // ---- quantize, zoom, pan, fit and keys ----
    bool canQuantizeSelection() const;
    bool canQuantizeClip() const;
    Q_INVOKABLE void quantizeSelection();
    Q_INVOKABLE void quantizeAllNotesInClip();
    void zoomHorizontal(double factor, double anchorPx, const StudioPianoRollLayout& layout);
    void pan(double dxPx, double dyPx, const StudioPianoRollLayout& layout);
    void fitToContent(const StudioPianoRollLayout& layout);
    void autoFitIfNeeded(const StudioPianoRollLayout& layout);
    // An empty arrow means the key is not an arrow key, and characters has to identify it.
    // wouldHandleKey takes no shift, so whether a key counts as handled must not come to depend on
    // shift, or the two answers would part.
    bool handleKey(const QString& characters, std::optional<StudioPianoRollArrow> arrow, bool shift,
                   bool command);
    // Whether handleKey would report the key handled, without doing anything.
    bool wouldHandleKey(const QString& characters, std::optional<StudioPianoRollArrow> arrow,
                        bool command) const;

  signals:
    void isShownChanged();
    // Carries no detail of what changed. isShown has its own signal, and gridLabels is constant
    // and needs none.
    void changed();

  private:
    void reset(const engine_client::Uuid& id);
    void startPolling();
    void adopt(StudioNoteSessionSnapshot s);
    foundation::MainTask pollLoop();
    foundation::MainTask adoptFreshTask();
    // Runs queued edits one after another: each awaits the one before it.
    void enqueue(std::function<foundation::MainTask()> start);
    void finishOne();
    // Takes the command and selection by value because a queued edit may start after the caller
    // has returned.
    foundation::MainTask sendTask(StudioNoteCommand command, std::optional<NoteIDSet> select);
    foundation::MainTask undoRedoTask(bool isUndo);
    std::vector<StudioNote> selectedNotes() const;
    void quantize(std::vector<std::string> noteIDs);
    double centeredScrollY(int pitch, const StudioPianoRollLayout& layout) const;
    int64_t gridLength() const;
    // Expects ticks counted from the clip's start, while the layout's xForTicks takes absolute
    // ones: in a clip starting at 3840, absolute tick 4100 is 260 here.
    int64_t floorSnap(int64_t clipRelative) const;
    void beginDraw(QPointF at, StudioNoteDragState& state, const StudioPianoRollLayout& layout,
                   const StudioMidiClipSnapshot& clip);
    int64_t drawLength(int64_t start, const StudioMidiClipSnapshot& clip) const;
    void preview(uint8_t pitch, int velocity) const;
    void publish() { emit changed(); }

    // Declared first and so destroyed last: the queue and both task members below are gone before
    // this reference to the engine is dropped.
    std::shared_ptr<engine_client::StudioNoteEngineProtocol> engine_;
    std::optional<StudioNoteSessionSnapshot> session_;
    NoteIDSet selection_;
    StudioNoteGrid grid_ = StudioNoteGrid::sixteenth;
    StudioPianoRollTool tool_ = StudioPianoRollTool::select;
    int drawVelocity_ = 100;
    int quantizeStrength_ = 80;
    bool quantizeEnds_ = false;
    // This and the next three defaults match those of StudioPianoRollLayout; change them together.
    double pxPerTick_ = 0.1;
    double rowHeight_ = 13;
    int64_t scrollTicks_ = 0;
    double scrollY_ = 0;
    bool velocityLaneShown_ = true;
    bool isShown_ = false;
    StudioNoteDragState drag_;
    foundation::MainTask pollTask_;
    uint64_t lastRevision_ = 0;
    // Separate from session_, so an id can be set while no snapshot is held; hasSession looks at
    // session_ alone.
    std::optional<engine_client::Uuid> clipID_;
    bool didAutoFit_ = false;
    std::optional<StudioPianoRollLayout> lastLayout_;
    foundation::MainTask pendingDispatch_;
    bool busy_ = false;
    bool pressSpent_ = false;  // this gesture's press deselected a note
    // Holds functions that make tasks, not tasks, so an edit waiting here has not begun and sees
    // the state of the moment it is started.
    std::deque<std::function<foundation::MainTask()>> queued_;
};

}  // namespace velkor::studio
