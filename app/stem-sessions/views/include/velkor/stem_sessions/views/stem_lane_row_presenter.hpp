/*
 * Condenses one stem, its session and the engine's state into three cached groups that QML
 * bindings read: faces_, position_ and levels_. Each group has a change signal of its own, so a
 * playhead step or a meter reading does not re-evaluate the labels, colours and opacities. The
 * private refresh methods renew the groups, and the getters read back from there. A drag in
 * progress lives outside them, in dragGainDB_ and dragPan_ for this lane and in seekState_ for the
 * playhead that the whole editor shares.
 */
#pragma once
// One stem's lane of the session editor, without Quick: its inputs, the
// values the row shows (each signalled only on a real change) and the
// actions its controls call. Every lasting edit is one store call with the
// window's undo manager; slider drags preview through the engine and write
// once, on release; a drag on the waveform moves the shared seek state and
// seeks the engine once, on release. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

#include "velkor/stem_sessions/views/stem_seek_state.hpp"
#include "velkor/stem_sessions/views/stem_session_values.hpp"

namespace velkor::stem_sessions::views {

// The inputs other than editedName share inputsChanged, so setting one re-evaluates the bindings
// on the others too; what the row shows hangs on the finer signals instead.
class StemLaneRowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(velkor::stem_sessions::views::SessionStemValue stem READ stem WRITE setStem NOTIFY
                   inputsChanged FINAL)
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY inputsChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::views::SessionStemListValue allStems READ allStems WRITE setAllStems
                   NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool anySolo READ anySolo WRITE setAnySolo NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool missing READ missing WRITE setMissing NOTIFY inputsChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::engine::StemEngine* engine READ engine WRITE setEngine NOTIFY
                   inputsChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::store::StemSessionStore* store READ store WRITE setStore
                   NOTIFY inputsChanged FINAL)
    Q_PROPERTY(velkor::foundation::UndoManager* undoManager READ undoManager WRITE setUndoManager
                   NOTIFY inputsChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::views::StemSeekState* seekState READ seekState WRITE setSeekState
                   NOTIFY inputsChanged FINAL)
    // The name field's text.
    Q_PROPERTY(
        QString editedName READ editedName WRITE setEditedName NOTIFY editedNameChanged FINAL)

    // What the row shows.
    Q_PROPERTY(bool effectivelyMuted READ effectivelyMuted NOTIFY facesChanged FINAL)
    Q_PROPERTY(bool soloed READ soloed NOTIFY facesChanged FINAL)
    Q_PROPERTY(bool muted READ muted NOTIFY facesChanged FINAL)
    Q_PROPERTY(bool hasGenerationParams READ hasGenerationParams NOTIFY facesChanged FINAL)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY facesChanged FINAL)
    Q_PROPERTY(QColor laneColor READ laneColor NOTIFY facesChanged FINAL)
    Q_PROPERTY(double shownGainDB READ shownGainDB NOTIFY facesChanged FINAL)
    Q_PROPERTY(double shownPan READ shownPan NOTIFY facesChanged FINAL)
    Q_PROPERTY(QString gainText READ gainText NOTIFY facesChanged FINAL)
    Q_PROPERTY(QString panText READ panText NOTIFY facesChanged FINAL)
    Q_PROPERTY(QString provenanceHint READ provenanceHint NOTIFY facesChanged FINAL)
    Q_PROPERTY(QString soloHelpId READ soloHelpId NOTIFY facesChanged FINAL)
    Q_PROPERTY(QString muteHelpId READ muteHelpId NOTIFY facesChanged FINAL)
    Q_PROPERTY(QString soloAccessibleName READ soloAccessibleName NOTIFY facesChanged FINAL)
    Q_PROPERTY(QString muteAccessibleName READ muteAccessibleName NOTIFY facesChanged FINAL)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY facesChanged FINAL)
    Q_PROPERTY(double colorBarOpacity READ colorBarOpacity NOTIFY facesChanged FINAL)
    Q_PROPERTY(double kindOpacity READ kindOpacity NOTIFY facesChanged FINAL)
    Q_PROPERTY(double readoutOpacity READ readoutOpacity NOTIFY facesChanged FINAL)
    Q_PROPERTY(QUrl audioUrl READ audioUrl NOTIFY facesChanged FINAL)
    // Along the lane.
    Q_PROPERTY(double widthFraction READ widthFraction NOTIFY positionChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged FINAL)
    Q_PROPERTY(bool hasPlayhead READ hasPlayhead NOTIFY positionChanged FINAL)
    Q_PROPERTY(double playheadFraction READ playheadFraction NOTIFY positionChanged FINAL)
    // The engine's reading for this stem, {"peak", "rms"} (zeros when none).
    Q_PROPERTY(QVariantMap levels READ levels NOTIFY levelsChanged FINAL)

  public:
    explicit StemLaneRowPresenter(QObject* parent = nullptr);

    // Wraps a fresh copy of stem_, so nothing done to the result reaches the lane; a changed stem
    // has to come in through setStem.
    SessionStemValue stem() const { return SessionStemValue(stem_); }
    void setStem(const SessionStemValue& stem);
    QString sessionId() const;
    void setSessionId(const QString& id);
    // Takes the id in the type sessionID_ holds, where setSessionId takes the text that the QML
    // property writes. The two names differ only in the case of their last letter.
    void setSessionID(const QUuid& id);
    SessionStemListValue allStems() const { return SessionStemListValue(allStems_); }
    void setAllStems(const SessionStemListValue& stems);
    bool anySolo() const { return anySolo_; }
    void setAnySolo(bool any);
    bool missing() const { return missing_; }
    void setMissing(bool missing);
    engine::StemEngine* engine() const { return engine_; }
    void setEngine(engine::StemEngine* engine);
    store::StemSessionStore* store() const { return store_; }
    void setStore(store::StemSessionStore* store);
    foundation::UndoManager* undoManager() const { return undoManager_; }
    void setUndoManager(foundation::UndoManager* undoManager);
    StemSeekState* seekState() const { return seekState_; }
    void setSeekState(StemSeekState* state);
    QString editedName() const { return editedName_; }
    void setEditedName(const QString& name);

    bool effectivelyMuted() const { return faces_.effectivelyMuted; }
    bool soloed() const { return faces_.soloed; }
    bool muted() const { return faces_.muted; }
    bool hasGenerationParams() const { return faces_.hasGenerationParams; }
    QString kindLabel() const { return faces_.kindLabel; }
    QColor laneColor() const { return faces_.laneColor; }
    double shownGainDB() const { return faces_.shownGainDB; }
    double shownPan() const { return faces_.shownPan; }
    QString gainText() const { return faces_.gainText; }
    QString panText() const { return faces_.panText; }
    QString provenanceHint() const { return faces_.provenanceHint; }
    // These four strings are not stored in Faces, yet their properties notify through
    // facesChanged. Whatever they are built from must therefore be part of Faces, or a change in
    // it would leave the old text on screen.
    QString soloHelpId() const;
    QString muteHelpId() const;
    QString soloAccessibleName() const;
    QString muteAccessibleName() const;
    // The four opacities are derived from effectivelyMuted at each read, so they need no fields in
    // Faces: a lane that goes silent drops its background from 0.08 to 0.04 and its colour bar
    // from 1.0 to 0.35 with the same facesChanged.
    double backgroundOpacity() const { return faces_.effectivelyMuted ? 0.04 : 0.08; }
    double colorBarOpacity() const { return faces_.effectivelyMuted ? 0.35 : 1.0; }
    double kindOpacity() const { return faces_.effectivelyMuted ? 0.5 : 0.95; }
    double readoutOpacity() const { return faces_.effectivelyMuted ? 0.5 : 1.0; }
    QUrl audioUrl() const { return faces_.audioUrl; }
    double widthFraction() const { return position_.widthFraction; }
    double progress() const { return position_.progress; }
    bool hasPlayhead() const { return position_.hasPlayhead; }
    double playheadFraction() const { return position_.playheadFraction; }
    QVariantMap levels() const;
    // Empty means that no drag is running. An optional is needed because 0 dB, like a centred pan,
    // is a value a drag can really have.
    std::optional<double> dragGainDB() const { return dragGainDB_; }
    std::optional<double> dragPan() const { return dragPan_; }

    // Minutes and seconds of the whole seconds ("%d:%02d"); negative, NaN,
    // infinite or beyond whole-int minutes: "0:00".
    Q_INVOKABLE static QString rulerLabel(double seconds);

    Q_INVOKABLE void submitName();
    Q_INVOKABLE void solo(bool additive);
    Q_INVOKABLE void toggleMute();
    // A drag is a run of gainMoved calls closed by one gainReleased. The release carries no value,
    // so it depends on the last one moved, kept in dragGainDB_; the pan pair works alike with
    // dragPan_.
    Q_INVOKABLE void gainMoved(double gainDB);
    Q_INVOKABLE void gainReleased();
    Q_INVOKABLE void panMoved(double pan);
    Q_INVOKABLE void panReleased();
    Q_INVOKABLE void resetGain();
    Q_INVOKABLE void centrePan();
    Q_INVOKABLE void remove();
    // The signal names no stem, so the receiver has to know which row it came from.
    Q_INVOKABLE void openInStudio() { emit openInStudioRequested(); }
    // The lane's width comes with each call because the presenter keeps none; x and width must be
    // in the same unit. The release needs neither, since the position is held in seekState_ by
    // then.
    Q_INVOKABLE void seekMoved(double x, double width);
    Q_INVOKABLE void seekReleased();

  signals:
    void inputsChanged();
    void editedNameChanged();
    void facesChanged();
    void positionChanged();
    void levelsChanged();
    void openInStudioRequested();

  private:
    // A snapshot of what facesChanged announces, compared as a whole: one differing field makes
    // the two unequal. A NaN in shownGainDB or shownPan would never equal itself, so such a
    // snapshot would count as changed at each comparison.
    struct Faces {
        bool effectivelyMuted = false;
        bool soloed = false;
        bool muted = false;
        bool hasGenerationParams = false;
        double shownGainDB = 0;
        double shownPan = 0;
        // Has no getter here; as a member it makes a rename alone count as a change of faces.
        QString displayName;
        QString kindLabel;
        QColor laneColor;
        QString gainText;
        QString panText;
        QString provenanceHint;
        QUrl audioUrl;
        bool operator==(const Faces&) const = default;
    };
    // Kept apart from Faces because it moves with playback. The default widthFraction of 1 lets a
    // lane fill its whole width until a real share is known.
    struct Position {
        double widthFraction = 1;
        double progress = 0;
        // Its own flag, since a playheadFraction of 0 is a real place, the start of the lane, and
        // cannot also stand for no playhead.
        bool hasPlayhead = false;
        double playheadFraction = 0;
        bool operator==(const Position&) const = default;
    };
    void refreshFaces(bool force = false);
    void refreshPosition();
    void refreshLevels();
    double playheadTime() const;

    store::SessionStem stem_;
    // A default-made stem_ looks like any other record, so this flag is what tells it from one
    // that was handed in.
    bool haveStem_ = false;
    QUuid sessionID_;
    std::vector<store::SessionStem> allStems_;
    bool anySolo_ = false;
    bool missing_ = false;
    // Not owned. A QPointer turns null by itself when its object is destroyed, and does so without
    // inputsChanged, so each use has to test it rather than rely on an earlier check.
    QPointer<engine::StemEngine> engine_;
    QPointer<store::StemSessionStore> store_;
    QPointer<foundation::UndoManager> undoManager_;
    QPointer<StemSeekState> seekState_;
    // Handles for cutting the links to an engine that is being replaced; otherwise the old one
    // would go on driving this row. Dropping a handle does not disconnect it, and a fifth link
    // needs a larger array.
    QMetaObject::Connection engineLinks_[4];
    QMetaObject::Connection seekLink_;
    QString editedName_;
    std::optional<double> dragGainDB_;
    std::optional<double> dragPan_;
    Faces faces_;
    Position position_;
    StemLevels levels_;
};

}  // namespace velkor::stem_sessions::views
