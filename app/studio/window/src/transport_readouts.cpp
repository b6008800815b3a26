/*
 * Shows a project's tempo, key, time signature and play position as text, and turns typed tempo
 * and key edits back into model calls. Each snapshot enters through adopt, which stores its facts,
 * pushes new text into the two editable fields and restarts the position timer. Edits run the
 * other way: a field hands its draft to a commit callback, which compares it with the newest
 * facts, calls an action if something changed and returns the text to show.
 */
#include "velkor/studio/window/transport_readouts.hpp"

#include <cmath>

#include "velkor/studio/kit/number_reader.hpp"
#include "velkor/studio/timeline/timeline_math.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

QString tempo_text(double bpm) {
    return QString::asprintf("%.1f", bpm);
}

namespace StudioTransportEntry {

// Returns the value to send, if there is one, and the text to show. With a current tempo of 120,
// typing "500" sends 300 and shows "300.0", while "120.04" sends nothing because it also reads
// "120.0". Empty or unreadable text puts the current tempo back.
StudioTempoEntry tempo(const QString& text, double current) {
    const QString typed = studio::kit::normalize_typed_text(text);
    const StudioTempoEntry unchanged{std::nullopt, tempo_text(current)};
    if (typed.isEmpty()) return unchanged;
    const std::optional<double> read = studio::kit::read_number(typed);
    // NaN has to be stopped here: every comparison with it is false, so it would pass through both
    // std::max and std::min below.
    if (!read || !std::isfinite(*read)) return unchanged;
    const double clamped = std::min(std::max(*read, 20.0), 300.0);
    // Keeps six decimals, so 123.4567894 is sent as 123.456789 although the field shows 123.5.
    const double value = std::round(clamped * 1'000'000.0) / 1'000'000.0;
    const QString shown = tempo_text(value);
    // A change that does not show at one decimal is never sent.
    if (shown == tempo_text(current)) return {std::nullopt, shown};
    return {value, shown};
}

// Compares with case, so "am" replaces "Am". Blank text, or text equal to the current key, sends
// nothing and shows the current key again.
StudioKeyEntry key(const QString& text, const QString& current) {
    const QString typed = text.trimmed();
    if (!typed.isEmpty() && typed != current) return {typed, typed};
    return {std::nullopt, current};
}

}  // namespace StudioTransportEntry

// The draft copies text_, not the text parameter, which has been moved from by then. Members
// initialise in declaration order, so text_ must stay declared before draft_.
StudioReadoutFieldPresenter::StudioReadoutFieldPresenter(
    QString text, QString caption, QString helpId, std::function<QString(const QString&)> commit,
    QObject* parent)
    : QObject(parent),
      text_(std::move(text)),
      caption_(std::move(caption)),
      helpId_(std::move(helpId)),
      commit_(std::move(commit)),
      draft_(text_) {}

void StudioReadoutFieldPresenter::setDraft(const QString& d) {
    if (d == draft_) return;
    draft_ = d;
    emit draftChanged();
}

// Losing focus ends the edit. The flag is cleared before the commit, so a setText call made during
// the commit can already replace the draft.
void StudioReadoutFieldPresenter::setFocused(bool f) {
    if (f == focused_) return;
    focused_ = f;
    emit focusedChanged();
    if (!f) commitDraft();
}

// Commits without touching focused_, so a later loss of focus commits once more, starting from the
// text this commit left in the draft.
void StudioReadoutFieldPresenter::accept() {
    commitDraft();
}

void StudioReadoutFieldPresenter::setText(const QString& t) {
    if (t == text_) return;
    text_ = t;
    emit textChanged();
    // What the user is typing stays until the edit ends; a refused edit
    // (the value did not change) keeps showing what was typed.
    if (!focused_) setDraft(text_);
}

void StudioReadoutFieldPresenter::commitDraft() {
    // The callback's answer replaces the draft, which is how a rejected entry turns back into the
    // current value. Without a callback the draft stays as typed.
    if (commit_) setDraft(commit_(draft_));
}

StudioReadoutsPresenter::StudioReadoutsPresenter(StudioReadoutActions actions,
                                                 foundation::Scheduler* scheduler, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), scheduler_(scheduler) {
    tempoField_ = new StudioReadoutFieldPresenter(
        tempo_text(currentTempo()), QStringLiteral("BPM"), QStringLiteral("transport.bpm"),
        [this](const QString& typed) {
            // Against the newest snapshot's tempo, whenever the edit ends.
            const StudioTempoEntry e = StudioTransportEntry::tempo(typed, currentTempo());
            if (e.send && actions_.setTempo) actions_.setTempo(*e.send);
            return e.display;
        },
        this);
    keyField_ = new StudioReadoutFieldPresenter(
        currentKey(), QStringLiteral("KEY"), QStringLiteral("transport.key"),
        [this](const QString& typed) {
            const StudioKeyEntry e = StudioTransportEntry::key(typed, currentKey());
            if (e.send && actions_.setKey) actions_.setKey(e.send->toStdString());
            return e.display;
        },
        this);
    scheduleRefresh();
}

// The actions hold the model by reference, so the model must outlive this presenter.
StudioReadoutsPresenter::StudioReadoutsPresenter(StudioViewModel& model, QObject* parent,
                                                 foundation::Scheduler* scheduler)
    : StudioReadoutsPresenter(StudioReadoutActions{
                                  [&model](double bpm) { model.setTempo(bpm); },
                                  [&model](const std::string& key) { model.setKey(key); },
                                  [&model](int n, int d) { model.setTimeSig(n, d); },
                                  [&model](double now) { return model.playheadTicks(now); },
                              },
                              scheduler, parent) {
    connect(&model, &StudioViewModel::snapshotChanged, this,
            [this, &model] { adopt(model.snapshot()); });
    // The signal reports later changes only, so the snapshot that already exists is read once by
    // hand.
    adopt(model.snapshot());
}

StudioReadoutsPresenter::~StudioReadoutsPresenter() {
    // The pending callback captures this and must not fire after destruction.
    if (refreshTimer_) scheduler().cancel(refreshTimer_);
}

void StudioReadoutsPresenter::adopt(
    const std::optional<engine_client::StudioProjectSnapshot>& snapshot) {
    std::optional<StudioReadoutFacts> facts;
    if (snapshot)
        facts = StudioReadoutFacts{snapshot->tempoBPM, snapshot->timeSignature, snapshot->key,
                                   snapshot->phaseAnchorTicks, snapshot->transport.isPlaying};
    // Compared before the move below empties facts, and facts_ is replaced before the fields are
    // updated because currentKey reads it.
    const bool differs = facts != facts_;
    facts_ = std::move(facts);
    tempoField_->setText(tempo_text(currentTempo()));
    keyField_->setText(currentKey());
    if (differs) emit changed();
    // Every adopted snapshot rebuilds the position and its schedule.
    refreshPosition();
    // When play starts, the pending timer may be the hourly one; without a new schedule the
    // position would stand still until it fired.
    scheduleRefresh();
}

// A project whose key was never set reads like no project: an empty box
// would be read out as nothing at all.
QString StudioReadoutsPresenter::currentKey() const {
    return facts_ && !facts_->key.empty() ? QString::fromStdString(facts_->key)
                                          : QStringLiteral("-");
}

engine_client::StudioTimeSignature StudioReadoutsPresenter::timeSignature() const {
    return facts_ ? facts_->timeSignature : engine_client::StudioTimeSignature{};
}

// Drops the fraction instead of rounding: 128.9 is spoken as 128. Without a project it speaks 0.
QString StudioReadoutsPresenter::tempoSpoken() const {
    const double bpm = facts_ ? facts_->tempoBPM : 0.0;
    return QString::asprintf("%lld beats per minute", static_cast<long long>(std::trunc(bpm)));
}

QString StudioReadoutsPresenter::keySpoken() const {
    return facts_ && !facts_->key.empty() ? QString::fromStdString(facts_->key)
                                          : QStringLiteral("not set");
}

QString StudioReadoutsPresenter::timeSigText() const {
    const auto ts = timeSignature();
    return QString::asprintf("%d/%d", ts.beatsPerBar, ts.beatUnit);
}

QString StudioReadoutsPresenter::timeSigSpoken() const {
    const auto ts = timeSignature();
    return QString::asprintf("%d %d", ts.beatsPerBar, ts.beatUnit);
}

// An entry is checked only if both numbers match, so a signature outside the table leaves every
// entry unchecked. The list keeps the table's order, which chooseTimeSig relies on for its index.
QVariantList StudioReadoutsPresenter::timeSigChoices() const {
    const auto ts = timeSignature();
    QVariantList out;
    for (const auto& [n, d] : kTimeSignatureChoices)
        out.append(QVariantMap{{"text", QString::asprintf("%d/%d", n, d)},
                               {"checked", n == ts.beatsPerBar && d == ts.beatUnit}});
    return out;
}

void StudioReadoutsPresenter::chooseTimeSig(int index) {
    if (index < 0 || index >= static_cast<int>(kTimeSignatureChoices.size())) return;
    const auto [n, d] = kTimeSignatureChoices[static_cast<size_t>(index)];
    if (actions_.setTimeSig) actions_.setTimeSig(n, d);
}

void StudioReadoutsPresenter::refreshPosition() {
    QString text = QStringLiteral("1.1.1");
    if (facts_ && actions_.playheadTicks) {
        const int64_t ticks = actions_.playheadTicks(scheduler().uptime());
        text = QString::fromStdString(StudioTimelineMath::positionString(
            ticks, facts_->timeSignature, facts_->phaseAnchorTicks));
    }
    // The timer lands here twenty times a second during play; listeners hear of it only when the
    // text differs.
    if (text == positionText_) return;
    positionText_ = text;
    emit positionChanged();
}

void StudioReadoutsPresenter::scheduleRefresh() {
    // Keeps a single timer pending, however often snapshots and timer callbacks ask for a new one.
    if (refreshTimer_) scheduler().cancel(refreshTimer_);
    // Twenty times a second while playing; while stopped, once an hour.
    const double every = facts_ && facts_->playing ? 0.05 : 3600.0;
    refreshTimer_ = scheduler().after(every, [this] {
        // This timer has fired, so its handle is cleared first; otherwise scheduleRefresh would
        // cancel a spent one.
        refreshTimer_ = 0;
        refreshPosition();
        scheduleRefresh();
    });
}

}  // namespace velkor::studio
