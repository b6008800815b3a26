// The root view's transient surfaces and the handlers that keep the piano
// roll and the keyboard in step with the view model: each handler acts on a
// change of its value only, never on the value found when it was attached.
#include "velkor/studio/window/root_presenter.hpp"

namespace velkor::studio {

namespace {

// Shown on the separation card while the view model gives no status of its own.
constexpr const char* kSplittingExplanation =
    "Splitting the song into vocals, drums, bass and other. This takes a few minutes for a full "
    "song, and the very first time it also downloads the separation model. You can keep using "
    "the rest of the app.";

std::optional<int> last_hardware_seq(const std::optional<engine_client::StudioProjectSnapshot>& s) {
    if (s && s->midi && s->midi->lastEvent) return s->midi->lastEvent->seq;
    return std::nullopt;
}

QString text_of(const std::optional<std::string>& t) {
    return t ? QString::fromStdString(*t) : QString();
}

}  // namespace

void StudioRootPresenter::watchSheetsAndClips() {
    StudioViewModel* m = model_.get();
    lastEditableClip_ = m->editableMidiClipID();
    lastHardwareSeq_ = last_hardware_seq(m->snapshot());

    connect(m, &StudioViewModel::newlyCreatedMidiClipIDChanged, this,
            &StudioRootPresenter::onNewMidiClip);
    connect(m, &StudioViewModel::selectionChanged, this,
            &StudioRootPresenter::onEditableClipMaybeChanged);
    connect(m, &StudioViewModel::snapshotChanged, this, &StudioRootPresenter::onSnapshotForSheets);

    connect(m, &StudioViewModel::landingChanged, this, &StudioRootPresenter::landingChanged);
    connect(m, &StudioViewModel::landingErrorChanged, this, &StudioRootPresenter::landingChanged);
    connect(m, &StudioViewModel::separatingChanged, this, &StudioRootPresenter::separationChanged);
    connect(m, &StudioViewModel::separationStatusChanged, this,
            &StudioRootPresenter::separationChanged);
    connect(m, &StudioViewModel::separationErrorChanged, this,
            &StudioRootPresenter::separationChanged);
    connect(m, &StudioViewModel::exportSheetShownChanged, this,
            &StudioRootPresenter::presentExportSheet);
    connect(m, &StudioViewModel::instrumentPanelTrackIDChanged, this,
            &StudioRootPresenter::instrumentSheetChanged);
}

void StudioRootPresenter::onSnapshotForSheets() {
    onEditableClipMaybeChanged();
    const std::optional<int> seq = last_hardware_seq(model_->snapshot());
    if (seq == lastHardwareSeq_) return;
    lastHardwareSeq_ = seq;
    if (!shown_) return;
    const auto& snap = model_->snapshot();
    std::optional<engine_client::StudioMidiLastEvent> event;
    if (snap && snap->midi) event = snap->midi->lastEvent;
    keyboard_->observeHardwareEvent(event);
}

void StudioRootPresenter::onEditableClipMaybeChanged() {
    const std::optional<engine_client::Uuid> clip = model_->editableMidiClipID();
    if (clip == lastEditableClip_) return;
    lastEditableClip_ = clip;
    if (clip)
        pianoRoll_->open(*clip);
    else
        pianoRoll_->close();
}

void StudioRootPresenter::onNewMidiClip() {
    const std::optional<engine_client::Uuid> clip = model_->newlyCreatedMidiClipID();
    if (!clip) return;  // its own emptying, below
    // Emptied at once, so the same clip never opens the piano roll twice.
    model_->setNewlyCreatedMidiClipID(std::nullopt);
    pianoRoll_->open(*clip);
    if (!pianoRoll_->isShown()) {
        pianoRoll_->setShown(true);
        emit pianoRollSlidIn();
    }
}

void StudioRootPresenter::presentExportSheet() {
    // The dialog's choices start afresh at every presentation; the last one
    // stays until then, so a closing sheet never shows an empty presenter.
    if (model_->exportSheetShown()) {
        std::unique_ptr<StudioExportDialog> old = std::move(exportDialog_);
        exportDialog_ = std::make_unique<StudioExportDialog>(*model_);
        emit exportSheetChanged();
        if (old) old.release()->deleteLater();
        return;
    }
    emit exportSheetChanged();
}

void StudioRootPresenter::setInstrumentSheetShown(bool v) {
    if (!v) model_->setInstrumentPanelTrackID(std::nullopt);
}

QString StudioRootPresenter::instrumentTrackID() const {
    const auto& id = model_->instrumentPanelTrackID();
    return id ? QString::fromStdString(id->text()) : QString();
}

QString StudioRootPresenter::landingError() const {
    return text_of(model_->landingError());
}

QString StudioRootPresenter::separationStatus() const {
    const auto& s = model_->separationStatus();
    return s && !s->empty() ? QString::fromStdString(*s) : QString(kSplittingExplanation);
}

QString StudioRootPresenter::separationError() const {
    return text_of(model_->separationError());
}

}  // namespace velkor::studio
