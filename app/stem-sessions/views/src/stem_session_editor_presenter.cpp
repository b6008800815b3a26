/*
 * Turns a stored stem session and a live engine into the text, numbers and list rows that an
 * editor view binds to. A new document or engine is pushed in through a setter, which rebuilds the
 * affected models and then signals. View actions go the other way, to the engine for transport, to
 * the store for saved edits, or out as a signal for the studio. Dragging is held apart from both:
 * a seek lives in seekState_ and a master gain in masterDragDB_ until release commits it. Engine
 * and store may be null, so getters fall back to zero and actions do nothing.
 */
#include "velkor/stem_sessions/views/stem_session_editor_presenter.hpp"

#include <algorithm>
#include <cmath>

#include <QLocale>

#include "velkor/foundation/date_text.hpp"
#include "velkor/stem_sessions/stem_breakout_layout.hpp"
#include "velkor/stem_sessions/views/stem_kind_faces.hpp"
#include "velkor/stem_sessions/views/stem_lane_row_presenter.hpp"

namespace velkor::stem_sessions::views {

QVariant StemLaneListModel::data(const QModelIndex& index, int role) const {
    // The upper bound matters as well as validity: an index kept by a view from before the rows
    // shrank gets an empty QVariant instead of reading past the vector.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const StemLaneEntry& e = rows_[size_t(index.row())];
    switch (role) {
        case StemRole:
            return QVariant::fromValue(SessionStemValue(e.stem));
        case StemIdRole:
            return store::uuidText(e.stem.id);
        case MissingRole:
            return e.missing;
        default:
            return {};
    }
}

QHash<int, QByteArray> StemLaneListModel::roleNames() const {
    return {{StemRole, "stem"}, {StemIdRole, "stemId"}, {MissingRole, "missing"}};
}

QVariant StemHistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const StemHistoryEntry& e = rows_[size_t(index.row())];
    switch (role) {
        case EntryIdRole:
            return store::uuidText(e.id);
        case TimeTextRole:
            return e.timeText;
        case DetailRole:
            return e.detail;
        default:
            return {};
    }
}

QHash<int, QByteArray> StemHistoryListModel::roleNames() const {
    return {{EntryIdRole, "entryId"}, {TimeTextRole, "timeText"}, {DetailRole, "detail"}};
}

StemSessionEditorPresenter::StemSessionEditorPresenter(QObject* parent)
    : QObject(parent), seekState_(new StemSeekState(this)) {
    // A drag changes the shown position without the engine's time changing, so the seek state has
    // to raise positionChanged itself for the text and playhead to follow.
    connect(seekState_, &StemSeekState::changed, this,
            &StemSessionEditorPresenter::positionChanged);
}

// document_ is replaced before the first signal, so a slot that reads back through the getters
// sees the new session. Lanes and history are then rebuilt from it.
void StemSessionEditorPresenter::setDocument(const StemSessionDocumentValue& value) {
    const store::StemSessionDocument& next = value.document;
    // haveDocument_ lets the first document through even when it equals the default-constructed
    // document_.
    if (haveDocument_ && next == document_) return;
    const bool otherSession = !haveDocument_ || next.id != document_.id;
    // The stored names are compared, not the text in the field. A change of gain or stems
    // therefore leaves a half-typed name alone, while a new stored name replaces it.
    const bool renamed = otherSession || next.name != document_.name;
    document_ = next;
    haveDocument_ = true;
    // Another session, or this one renamed: the field shows the stored name.
    if (renamed) setEditedName(document_.name);
    // A drag begun on the previous session must not survive, or masterReleased would write its
    // gain to the new document's id.
    if (otherSession && masterDragDB_) masterDragDB_.reset();
    emit documentChanged();
    emit masterChanged();
    emit transportChanged();
    refreshLanes();
    refreshHistory();
}

// Connections to the old engine are kept in engineLinks_ so that they can be cut one by one before
// the new engine is wired up. Without that, an engine that is still alive would go on driving this
// presenter.
void StemSessionEditorPresenter::setEngine(engine::StemEngine* engine) {
    if (engine == engine_) return;
    for (auto& link : engineLinks_)
        disconnect(link);
    engineLinks_.clear();
    engine_ = engine;
    if (engine_) {
        auto transport = [this] {
            emit transportChanged();
            emit positionChanged();
        };
        engineLinks_.push_back(connect(engine_, &engine::StemEngine::currentTimeChanged, this,
                                       &StemSessionEditorPresenter::positionChanged));
        // Duration sets the scale of the ruler, so this signal rebuilds the ticks as well as
        // refreshing transport and position.
        engineLinks_.push_back(
            connect(engine_, &engine::StemEngine::durationChanged, this, [this, transport] {
                transport();
                refreshRuler();
            }));
        for (auto signal :
             {&engine::StemEngine::isPlayingChanged, &engine::StemEngine::isBouncingChanged,
              &engine::StemEngine::bounceProgressChanged})
            engineLinks_.push_back(connect(engine_, signal, this, transport));
        // Each lane row carries its own missing flag, copied in when the row is built, so the rows
        // have to be rebuilt when the engine's set changes.
        engineLinks_.push_back(
            connect(engine_, &engine::StemEngine::missingStemIDsChanged, this, [this, transport] {
                transport();
                refreshLanes();
            }));
    }
    // Nothing has been signalled by the new engine yet, so everything derived from it is announced
    // here. This also covers a null engine, where the values fall back to zero.
    emit inputsChanged();
    emit transportChanged();
    emit positionChanged();
    refreshLanes();
    refreshRuler();
}

void StemSessionEditorPresenter::setStore(store::StemSessionStore* store) {
    if (store == store_) return;
    store_ = store;
    emit inputsChanged();
}

void StemSessionEditorPresenter::setUndoManager(foundation::UndoManager* undoManager) {
    if (undoManager == undoManager_) return;
    undoManager_ = undoManager;
    emit inputsChanged();
}

void StemSessionEditorPresenter::setRulerWidth(double width) {
    if (width == rulerWidth_) return;
    rulerWidth_ = width;
    refreshRuler();
    emit rulerChanged();
    // rulerPlayheadX scales with the width, so the playhead moves even though the time has not.
    emit positionChanged();
}

void StemSessionEditorPresenter::setEditedName(const QString& name) {
    if (name == editedName_) return;
    editedName_ = name;
    emit editedNameChanged();
}

void StemSessionEditorPresenter::setShowHistory(bool show) {
    if (show == showHistory_) return;
    showHistory_ = show;
    emit showHistoryChanged();
}

QString StemSessionEditorPresenter::sessionId() const {
    return document_.id.isNull() ? QString() : store::uuidText(document_.id);
}

// The first operation decides the wording: an extract is named as such, another action gives its
// creation date, and an empty list gives the plain fallback.
QString StemSessionEditorPresenter::originText(const std::vector<store::StemOriginOp>& ops) {
    if (ops.empty()) return QStringLiteral("Stem session");
    const store::StemOriginOp& first = ops.front();
    if (first.action == QLatin1String("created-from-extract"))
        return QStringLiteral("Created from extracted stems");
    return QStringLiteral("Created ") +
           foundation::dateText(first.timestamp, foundation::DateStyle::abbreviated,
                                foundation::TimeStyle::omitted, QLocale());
}

QString StemSessionEditorPresenter::originSummary() const {
    return originText(document_.originOps);
}

QString StemSessionEditorPresenter::partsSummary() const {
    return stemPartsSummary(document_.stems);
}

QString StemSessionEditorPresenter::durationText() const {
    return engine::StemEngine::formatTimecode(engine_ ? engine_->duration() : 0);
}

// While a drag is under way its position stands in for the engine's time. positionText and
// rulerPlayheadX both read this, so they stay in step with the pointer before the engine has
// moved.
double StemSessionEditorPresenter::playheadTime() const {
    if (seekState_->isSeeking()) return seekState_->seekPosition();
    return engine_ ? engine_->currentTime() : 0;
}

QString StemSessionEditorPresenter::positionText() const {
    return engine::StemEngine::formatTimecode(playheadTime()) + QStringLiteral(" / ") +
           durationText();
}

double StemSessionEditorPresenter::seekTo() const {
    // The floor of 0.001 keeps the slider's range from collapsing to zero width when no engine is
    // set or nothing is loaded.
    return std::max(engine_ ? engine_->duration() : 0, 0.001);
}

double StemSessionEditorPresenter::seekSliderValue(bool seeking, double seekPosition,
                                                   double currentTime, double duration) {
    if (seeking) return seekPosition;
    // The engine's time can be held to the duration for display: with a time of 10.02 and a
    // duration of 10, the slider gets 10. A drag position is passed through as it is.
    return std::min(currentTime, duration);
}

double StemSessionEditorPresenter::seekValue() const {
    return seekSliderValue(seekState_->isSeeking(), seekState_->seekPosition(),
                           engine_ ? engine_->currentTime() : 0, engine_ ? engine_->duration() : 0);
}

// Having stems in the document is not enough, since their files may be missing. At least one must
// be loaded in the engine.
bool StemSessionEditorPresenter::bounceEnabled() const {
    return hasStems() && engine_ && !engine_->loadedStemIDs().empty();
}

QString StemSessionEditorPresenter::bouncePercent(double progress) {
    // Rounding down keeps 100% for a finished bounce: 0.999 gives 99.9 and shows as 99%. The clamp
    // turns 1.2 into 100% and a negative progress into 0%.
    const double whole = std::floor(std::clamp(progress, 0.0, 1.0) * 100);
    return QString::number(int(whole)) + QLatin1Char('%');
}

QString StemSessionEditorPresenter::bouncePercentText() const {
    return bouncePercent(bounceProgress());
}

double StemSessionEditorPresenter::rulerPlayheadX() const {
    return StemBreakoutLayout::playheadX(playheadTime(), engine_ ? engine_->duration() : 0,
                                         rulerWidth_);
}

QString StemSessionEditorPresenter::historyTitle() const {
    // This counts the whole history, so the number can be higher than the rows refreshHistory puts
    // in the model, which stop at its limit.
    return QStringLiteral("Session History (%1)").arg(document_.originOps.size());
}

QString StemSessionEditorPresenter::stemCountText() const {
    const auto n = document_.stems.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" stem") : QStringLiteral(" stems"));
}

void StemSessionEditorPresenter::refreshLanes() {
    std::vector<StemLaneEntry> lanes;
    lanes.reserve(document_.stems.size());
    // Without an engine nothing is known to be missing, so the flags are false until one is set
    // and refreshLanes runs again.
    for (const store::SessionStem& s : document_.stems)
        lanes.push_back({s, engine_ && engine_->missingStemIDs().contains(s.id)});
    lanes_.setLanes(std::move(lanes));
}

void StemSessionEditorPresenter::refreshHistory() {
    std::vector<StemHistoryEntry> entries;
    const auto& ops = document_.originOps;
    const size_t shown = std::min(ops.size(), size_t(StemHistoryListModel::limit));
    entries.reserve(shown);
    for (size_t i = 0; i < shown; ++i) {
        // Walks from the end of the list, so the last operation becomes the first row. With five
        // operations, i = 0 reads index 4 and i = 1 reads index 3. When the limit cuts the list,
        // the earliest operations drop out.
        const store::StemOriginOp& op = ops[ops.size() - 1 - i];
        entries.push_back({op.id,
                           foundation::dateText(op.timestamp, foundation::DateStyle::abbreviated,
                                                foundation::TimeStyle::short_, QLocale()),
                           op.detail});
    }
    history_.setEntries(std::move(entries));
}

void StemSessionEditorPresenter::refreshRuler() {
    const double duration = engine_ ? engine_->duration() : 0;
    // Ticks depend on just the duration and the width, so the pair used for the last layout is
    // remembered and an unchanged pair skips the rebuild and its signal.
    if (duration == rulerDuration_ && rulerWidth_ == rulerLaidWidth_) return;
    rulerDuration_ = duration;
    rulerLaidWidth_ = rulerWidth_;
    QVariantList ticks;
    for (double t : StemBreakoutLayout::rulerTickTimes(duration)) {
        StemRulerTick tick;
        tick.x = StemBreakoutLayout::rulerTickX(t, duration, rulerWidth_);
        tick.label = StemLaneRowPresenter::rulerLabel(t);
        ticks.push_back(QVariant::fromValue(tick));
    }
    rulerTicks_ = std::move(ticks);
    emit rulerChanged();
}

void StemSessionEditorPresenter::returnToStart() {
    if (engine_) engine_->seek(0);
}

void StemSessionEditorPresenter::play() {
    if (engine_) engine_->play();
}

void StemSessionEditorPresenter::pause() {
    if (engine_) engine_->pause();
}

void StemSessionEditorPresenter::stop() {
    if (engine_) engine_->stopTransport(true);
}

// Records the dragged position in the seek state and leaves the engine where it is until endSeek.
// Moves during a bounce are ignored.
void StemSessionEditorPresenter::seekSliderMoved(double seconds) {
    if (isBouncing()) return;
    seekState_->seekTo(seconds);
}

void StemSessionEditorPresenter::seekSliderReleased() {
    endSeek();
}

void StemSessionEditorPresenter::rulerMoved(double x) {
    if (!engine_) return;
    const double duration = engine_->duration();
    // Written as a negated comparison so that a NaN duration is turned away along with zero and
    // negative ones, before seekTime has to scale by it.
    if (!(duration > 0) || engine_->isBouncing()) return;
    seekState_->seekTo(StemBreakoutLayout::seekTime(x, rulerWidth_, duration));
}

void StemSessionEditorPresenter::rulerReleased() {
    endSeek();
}

// Shared end of slider and ruler drags. A release with no seek in progress, such as one after
// moves ignored during a bounce, leaves the engine's position alone.
void StemSessionEditorPresenter::endSeek() {
    if (!seekState_->isSeeking()) return;
    const double to = seekState_->seekPosition();
    if (engine_) engine_->seek(to);
    // Cleared after the engine has been told to seek. In the other order playheadTime would fall
    // back to the engine's old time and the playhead would jump back for a moment.
    seekState_->setSeeking(false);
}

void StemSessionEditorPresenter::masterMoved(double gainDB) {
    masterDragDB_ = gainDB;
    // The engine ramps its master stage; the document is not touched.
    if (engine_) engine_->previewMasterGain(gainDB);
    emit masterChanged();
}

// Commits a drag as a single store write, however many moves it had. A release without a move has
// no held value and writes nothing.
void StemSessionEditorPresenter::masterReleased() {
    if (!masterDragDB_) return;
    const double value = *masterDragDB_;
    // The held value is copied and cleared before the store call, so whatever that write sets off
    // no longer finds a drag in progress.
    masterDragDB_.reset();
    if (store_) store_->setMasterGain(document_.id, value, undoManager_);
    emit masterChanged();
}

void StemSessionEditorPresenter::resetMaster() {
    if (store_) store_->setMasterGain(document_.id, 0, undoManager_);
}

void StemSessionEditorPresenter::submitName() {
    // The field's text is handed over as typed, with no trimming or check for an empty name here.
    if (store_) store_->renameSession(document_.id, editedName_, undoManager_);
}

void StemSessionEditorPresenter::openAllInStudio() {
    emit openInStudioRequested(SessionStemListValue(document_.stems));
}

void StemSessionEditorPresenter::openStemInStudio(const QString& stemId) {
    const QUuid id = QUuid::fromString(stemId);
    for (const store::SessionStem& s : document_.stems)
        if (s.id == id) {
            // Returning straight after the signal gives one request even if ids repeat. It also
            // means the loop does not step on through document_.stems after a slot that may have
            // replaced the document.
            emit openInStudioRequested(SessionStemListValue({s}));
            return;
        }
}

}  // namespace velkor::stem_sessions::views
