/*
 * Turns one stem, its session and the engine's state into what a lane row shows, and the row's
 * gestures into store and engine calls. Inputs feed three cached results, faces, position and
 * levels, whose signals fire on a real change, so frequent engine ticks stay cheap. Edits go to
 * the store with the undo manager, and the row shows them once the changed stem comes back through
 * setStem. Gain and pan drags are previewed on the engine and stored on release; a seek drag moves
 * the shared playhead time and reaches the engine on release.
 */
#include "velkor/stem_sessions/views/stem_lane_row_presenter.hpp"

#include <QDir>

#include <algorithm>
#include <climits>
#include <cmath>

#include "velkor/stem_sessions/store/stem_breakout.hpp"
#include "velkor/stem_sessions/stem_breakout_layout.hpp"
#include "velkor/stem_sessions/views/stem_kind_faces.hpp"

namespace velkor::stem_sessions::views {

StemLaneRowPresenter::StemLaneRowPresenter(QObject* parent) : QObject(parent) {
    // Forced, so the labels, colour and texts are filled in before a stem arrives.
    refreshFaces(true);
}

QString StemLaneRowPresenter::rulerLabel(double seconds) {
    // Truncated toward zero; the minutes must fit a whole int.
    if (!(seconds > 0) || !std::isfinite(seconds) || seconds / 60 >= double(INT_MAX))
        return QStringLiteral("0:00");
    // Minutes are not split into hours: 75.9 gives "1:15" and 3600 gives "60:00".
    const long long s = static_cast<long long>(seconds);
    return QString::asprintf("%d:%02d", int(s / 60), int(s % 60));
}

void StemLaneRowPresenter::setStem(const SessionStemValue& value) {
    // The first stem is taken even if it equals the default one, since haveStem_ must be set
    // before levels, length and audio url are looked up.
    const bool first = !haveStem_;
    const bool renamed = first || value.stem.displayName != stem_.displayName;
    if (!first && value.stem == stem_) return;
    stem_ = value.stem;
    haveStem_ = true;
    emit inputsChanged();
    // The field follows the stored name when the row first shows it and
    // when that name changes (a rename, an undo); nothing else resets it.
    if (renamed) setEditedName(stem_.displayName);
    refreshFaces();
    refreshPosition();
    refreshLevels();
}

QString StemLaneRowPresenter::sessionId() const {
    return sessionID_.isNull() ? QString() : store::uuidText(sessionID_);
}

void StemLaneRowPresenter::setSessionId(const QString& id) {
    // Text that is not a valid id becomes the null id, which sessionId() gives back as an empty
    // text.
    setSessionID(QUuid::fromString(id));
}

void StemLaneRowPresenter::setSessionID(const QUuid& id) {
    if (id == sessionID_) return;
    sessionID_ = id;
    emit inputsChanged();
}

// Read by solo() alone, so no face needs refreshing; a stale list would give a wrong solo plan.
void StemLaneRowPresenter::setAllStems(const SessionStemListValue& stems) {
    if (stems.stems == allStems_) return;
    allStems_ = stems.stems;
    emit inputsChanged();
}

void StemLaneRowPresenter::setAnySolo(bool any) {
    if (any == anySolo_) return;
    anySolo_ = any;
    emit inputsChanged();
    refreshFaces();
}

void StemLaneRowPresenter::setMissing(bool missing) {
    if (missing == missing_) return;
    missing_ = missing;
    emit inputsChanged();
    refreshFaces();
}

void StemLaneRowPresenter::setEngine(engine::StemEngine* engine) {
    if (engine == engine_) return;
    // The old engine's links are cut first, or its ticks would go on refreshing this row.
    for (auto& link : engineLinks_)
        disconnect(link);
    engine_ = engine;
    if (engine_) {
        engineLinks_[0] = connect(engine_, &engine::StemEngine::currentTimeChanged, this,
                                  &StemLaneRowPresenter::refreshPosition);
        engineLinks_[1] = connect(engine_, &engine::StemEngine::durationChanged, this,
                                  &StemLaneRowPresenter::refreshPosition);
        // A load changes the stems' lengths without always moving the duration.
        engineLinks_[2] = connect(engine_, &engine::StemEngine::missingStemIDsChanged, this,
                                  &StemLaneRowPresenter::refreshPosition);
        engineLinks_[3] = connect(engine_, &engine::StemEngine::stemLevelsChanged, this,
                                  &StemLaneRowPresenter::refreshLevels);
    }
    emit inputsChanged();
    refreshPosition();
    refreshLevels();
}

void StemLaneRowPresenter::refreshLevels() {
    StemLevels now;
    if (engine_ && haveStem_) {
        // A stem the engine reports no levels for falls back to the default ones, so the meter
        // does not keep its last reading.
        const auto at = engine_->stemLevels().find(stem_.id);
        if (at != engine_->stemLevels().end()) now = at->second;
    }
    if (now.peak == levels_.peak && now.rms == levels_.rms) return;
    levels_ = now;
    emit levelsChanged();
}

void StemLaneRowPresenter::setStore(store::StemSessionStore* store) {
    if (store == store_) return;
    store_ = store;
    emit inputsChanged();
    // The audio url among the faces comes from the store's file path.
    refreshFaces();
}

void StemLaneRowPresenter::setUndoManager(foundation::UndoManager* undoManager) {
    if (undoManager == undoManager_) return;
    undoManager_ = undoManager;
    emit inputsChanged();
}

void StemLaneRowPresenter::setSeekState(StemSeekState* state) {
    if (state == seekState_) return;
    disconnect(seekLink_);
    seekState_ = state;
    if (seekState_)
        seekLink_ = connect(seekState_, &StemSeekState::changed, this,
                            &StemLaneRowPresenter::refreshPosition);
    emit inputsChanged();
    refreshPosition();
}

void StemLaneRowPresenter::setEditedName(const QString& name) {
    if (name == editedName_) return;
    editedName_ = name;
    emit editedNameChanged();
}

QString StemLaneRowPresenter::soloHelpId() const {
    return faces_.soloed ? QStringLiteral("stems.solo.off") : QStringLiteral("stems.solo");
}

QString StemLaneRowPresenter::muteHelpId() const {
    return faces_.muted ? QStringLiteral("stems.mute.off") : QStringLiteral("stems.mute");
}

QString StemLaneRowPresenter::soloAccessibleName() const {
    return (faces_.soloed ? QStringLiteral("Stop soloing ") : QStringLiteral("Hear only ")) +
           faces_.displayName;
}

QString StemLaneRowPresenter::muteAccessibleName() const {
    return (faces_.muted ? QStringLiteral("Unmute ") : QStringLiteral("Silence ")) +
           faces_.displayName;
}

QVariantMap StemLaneRowPresenter::levels() const {
    return {{QStringLiteral("peak"), double(levels_.peak)},
            {QStringLiteral("rms"), double(levels_.rms)}};
}

// Rebuilds all faces and compares them as a whole, so one signal covers any change. While a drag
// is held, its gain or pan takes the place of the stored value, and a stem update arriving
// meanwhile does not move the shown number.
void StemLaneRowPresenter::refreshFaces(bool force) {
    Faces f;
    f.effectivelyMuted = store::StemMix::isEffectivelyMuted(stem_, anySolo_);
    f.soloed = stem_.solo;
    f.muted = stem_.muted;
    f.hasGenerationParams = stem_.generationParams.has_value();
    f.shownGainDB = dragGainDB_.value_or(stem_.gainDB);
    f.shownPan = dragPan_.value_or(stem_.pan);
    f.displayName = stem_.displayName;
    const auto kind = store::StemKindInference::kind(stem_);
    f.kindLabel = stemKindLabel(kind);
    f.laneColor = stemKindColor(kind);
    f.gainText = store::StemMix::formatDB(f.shownGainDB);
    f.panText = store::StemMix::formatPan(f.shownPan);

    QStringList lines;
    if (const auto& params = stem_.generationParams) {
        // An empty model still names itself; an empty style does not.
        if (params->model)
            lines << QStringLiteral("Model: ") + QString::fromStdString(*params->model);
        if (params->style && !params->style->empty())
            lines << QStringLiteral("Style: ") + QString::fromStdString(*params->style);
    }
    if (stem_.sourceTrackId) lines << QStringLiteral("Derived from a library track");
    // A stem with neither parameters to name nor a source track shows its own name as the hint.
    f.provenanceHint = lines.isEmpty() ? stem_.displayName : lines.join(QLatin1Char('\n'));
    if (store_ && haveStem_) f.audioUrl = QUrl::fromLocalFile(store_->stemFilePath(stem_));
    if (!force && f == faces_) return;
    faces_ = std::move(f);
    emit facesChanged();
}

// During a seek drag the playhead follows the drag, not the engine, which keeps its own time until
// the release.
double StemLaneRowPresenter::playheadTime() const {
    if (seekState_ && seekState_->isSeeking()) return seekState_->seekPosition();
    return engine_ ? engine_->currentTime() : 0;
}

// The lane's width is the stem's share of the whole duration, but progress is measured against the
// stem's own length. With a duration of 200, a stem of 50 and the playhead at 20, the width is
// 0.25, progress 0.4 and the playhead 0.1; at 100 progress stays at 1 while the playhead reaches
// 0.5.
void StemLaneRowPresenter::refreshPosition() {
    Position p;
    const double duration = engine_ ? engine_->duration() : 0;
    const std::optional<double> length =
        engine_ && haveStem_ ? engine_->stemDuration(stem_.id) : std::nullopt;
    const double at = playheadTime();
    if (length && duration > 0 && *length > 0) p.widthFraction = std::min(*length / duration, 1.0);
    if (length && *length > 0) p.progress = std::clamp(at / *length, 0.0, 1.0);
    p.hasPlayhead = duration > 0;
    if (p.hasPlayhead) p.playheadFraction = std::clamp(at / duration, 0.0, 1.0);
    if (p == position_) return;
    position_ = p;
    emit positionChanged();
}

void StemLaneRowPresenter::submitName() {
    // The store trims the text and ignores an empty or unchanged name.
    if (store_) store_->renameStem(stem_.id, sessionID_, editedName_, undoManager_);
}

void StemLaneRowPresenter::solo(bool additive) {
    if (!store_) return;
    const auto plan = store::StemSoloPlan::changes(allStems_, stem_.id, additive);
    // An empty plan means no stem would change, so the store is not called.
    if (plan.empty()) return;
    store_->applySoloPlan(plan, sessionID_,
                          store::StemSoloPlan::actionName(plan, stem_.displayName), undoManager_);
}

void StemLaneRowPresenter::toggleMute() {
    // Flips the stem's own mute flag, not the effective one: a stem silent because another is
    // soloed becomes muted as well.
    if (store_) store_->setStemMuted(stem_.id, sessionID_, !stem_.muted, undoManager_);
}

// Runs for each move of the drag, so it stays out of the store; the effective mute goes along with
// the gain for the engine's preview.
void StemLaneRowPresenter::gainMoved(double gainDB) {
    dragGainDB_ = gainDB;
    if (engine_) engine_->previewStemGain(stem_.id, gainDB, faces_.effectivelyMuted);
    refreshFaces();
}

void StemLaneRowPresenter::gainReleased() {
    // A release without a move stores nothing.
    if (!dragGainDB_) return;
    const double value = *dragGainDB_;
    // Cleared before the store call, so a stem update it triggers already shows the stored gain
    // and not the drag's.
    dragGainDB_.reset();
    if (store_) store_->setStemGain(stem_.id, sessionID_, value, undoManager_);
    refreshFaces();
}

void StemLaneRowPresenter::panMoved(double pan) {
    dragPan_ = pan;
    if (engine_) engine_->previewStemPan(stem_.id, pan);
    refreshFaces();
}

// Same order as gainReleased: take the value, drop the drag, then store.
void StemLaneRowPresenter::panReleased() {
    if (!dragPan_) return;
    const double value = *dragPan_;
    dragPan_.reset();
    if (store_) store_->setStemPan(stem_.id, sessionID_, value, undoManager_);
    refreshFaces();
}

// Stores 0 dB without a preview; the shown gain follows when the new stem arrives.
void StemLaneRowPresenter::resetGain() {
    if (store_) store_->setStemGain(stem_.id, sessionID_, 0, undoManager_);
}

void StemLaneRowPresenter::centrePan() {
    if (store_) store_->setStemPan(stem_.id, sessionID_, 0, undoManager_);
}

void StemLaneRowPresenter::remove() {
    if (store_) store_->removeStems({stem_.id}, sessionID_, undoManager_);
}

void StemLaneRowPresenter::seekMoved(double x, double width) {
    if (!engine_ || !seekState_) return;
    const double duration = engine_->duration();
    // No seeking without a positive duration or while a bounce runs.
    if (!(duration > 0) || engine_->isBouncing()) return;
    seekState_->seekTo(StemBreakoutLayout::seekTime(x, width, duration));
}

void StemLaneRowPresenter::seekReleased() {
    if (!seekState_ || !seekState_->isSeeking()) return;
    const double to = seekState_->seekPosition();
    // The engine moves before the seek ends; the other way round, the playhead would fall back to
    // the engine's old time for a moment.
    if (engine_) engine_->seek(to);
    seekState_->setSeeking(false);
}

}  // namespace velkor::stem_sessions::views
