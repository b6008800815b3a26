/*
 * Turns the studio snapshot and the saver's status into short texts for display, and links play
 * and pause to the coordinator. The constructor attaches the engine to the saver, builds the view
 * model on it and forwards both change signals as readoutChanged. Polling starts when
 * setShown(true) is called, and the transport hook needs both a coordinator and the shown state.
 * Before the first snapshot the text readouts give a dash.
 */
#include "velkor/studio_window/studio_readout_presenter.hpp"

#include <QDateTime>

#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/studio_palette/studio_menu_bridge.hpp"

namespace velkor::studio_window {

using engine_client::StudioEngineFactory;
using studio::StudioProjectSaver;

// Uses the shared engine and default seams, so the other constructor falls back to the shared
// saver.
StudioReadoutPresenter::StudioReadoutPresenter(QObject* parent)
    : StudioReadoutPresenter(
          StudioEngineFactory::shared(), {},
          QString::fromStdString(StudioEngineFactory::fallbackReason().value_or("")), parent) {}

StudioReadoutPresenter::StudioReadoutPresenter(
    std::shared_ptr<engine_client::StudioEngineProtocol> engine, studio::StudioViewModelSeams seams,
    QString fallbackReason, QObject* parent)
    : QObject(parent),
      saver_(seams.saver ? seams.saver : &StudioProjectSaver::shared()),
      fallbackReason_(std::move(fallbackReason)) {
    // Must come before the next statement, which moves engine away and leaves it null.
    saver_->attach(engine);
    model_ = std::make_unique<studio::StudioViewModel>(std::move(engine), seams);
    connect(model_.get(), &studio::StudioViewModel::snapshotChanged, this,
            &StudioReadoutPresenter::readoutChanged);
    connect(saver_, &StudioProjectSaver::statusChanged, this,
            &StudioReadoutPresenter::readoutChanged);
    // The shared menu bridge can hold this provider longer than the model lives; the QPointer then
    // reads as null instead of dangling.
    QPointer<studio::StudioViewModel> weak = model_.get();
    studio_palette::StudioMenuBridge::shared().setProvider(
        [weak] { return studio_palette::StudioPaletteContext{weak}; });
}

StudioReadoutPresenter::~StudioReadoutPresenter() {
    // The coordinator may live on, so the hook into this presenter is taken back.
    if (coordinator_) coordinator_->dawTransportToggle = nullptr;
}

void StudioReadoutPresenter::setCoordinator(shell::StudioCoordinator* c) {
    if (c == coordinator_) return;
    // The former coordinator loses its hook before the pointer is replaced, as nothing here could
    // reach it afterwards.
    if (coordinator_) coordinator_->dawTransportToggle = nullptr;
    coordinator_ = c;
    installHooks();
    emit coordinatorChanged();
}

void StudioReadoutPresenter::setShown(bool s) {
    if (s == shown_) return;
    shown_ = s;
    if (shown_) {
        model_->startPolling();
        installHooks();
    }
    emit shownChanged();
}

void StudioReadoutPresenter::installHooks() {
    // Called from both setCoordinator() and setShown(), so the hook is installed whichever of the
    // two conditions is met last.
    if (!coordinator_ || !shown_) return;
    QPointer<StudioReadoutPresenter> self = this;
    coordinator_->dawTransportToggle = [self] { return self && self->toggleTransport(); };
}

bool StudioReadoutPresenter::toggleTransport() {
    // False tells the caller that nothing was toggled, here because another tab is selected or
    // there is no coordinator.
    if (!coordinator_ || coordinator_->selectedTab() != 5) return false;
    const auto& snap = model_->snapshot();
    // A missing snapshot counts as not playing, so the toggle starts playback.
    if (!snap || !snap->transport.isPlaying)
        model_->play();
    else
        model_->pause(1000);
    return true;
}

QString StudioReadoutPresenter::revision() const {
    const auto& s = model_->snapshot();
    return s ? QString::number(s->revision) : QString("—");
}

QString StudioReadoutPresenter::tempo() const {
    const auto& s = model_->snapshot();
    // Six significant digits without trailing zeros: 120.0 reads "120 BPM" and 92.5 reads "92.5
    // BPM".
    return s ? QString::number(s->tempoBPM, 'g', 6) + " BPM" : QString("—");
}

QString StudioReadoutPresenter::metre() const {
    const auto& s = model_->snapshot();
    if (!s) return "—";
    return QString("%1/%2").arg(s->timeSignature.beatsPerBar).arg(s->timeSignature.beatUnit);
}

QString StudioReadoutPresenter::length() const {
    const auto& s = model_->snapshot();
    return s ? QString("%1 bars").arg(s->lengthBars) : QString("—");
}

QStringList StudioReadoutPresenter::trackNames() const {
    QStringList names;
    if (const auto& s = model_->snapshot())
        for (const auto& t : s->tracks)
            names << QString::fromStdString(t.name);
    return names;
}

bool StudioReadoutPresenter::playing() const {
    const auto& s = model_->snapshot();
    return s && s->transport.isPlaying;
}

QString StudioReadoutPresenter::saveStatus() const {
    const auto& st = saver_->status();
    switch (st.kind) {
        case StudioProjectSaver::StatusKind::saving:
            return "Saving…";
        case StudioProjectSaver::StatusKind::pendingCheckpoint:
            return "Unsaved changes";
        case StudioProjectSaver::StatusKind::failed:
            return "Save failed: " + QString::fromStdString(st.message);
        case StudioProjectSaver::StatusKind::saved:
            // savedAt counts seconds since the epoch. The cast drops any fraction, and the time is
            // shown in the local zone. Without a time the text is just "Saved".
            if (st.savedAt)
                return "Saved at " +
                       QDateTime::fromSecsSinceEpoch(qint64(*st.savedAt)).toString("HH:mm:ss");
            return "Saved";
    }
    return {};
}

}  // namespace velkor::studio_window
