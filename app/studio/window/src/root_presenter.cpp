/*
 * Joins the studio view model, piano roll, keyboard, routing panel, saver and pane sizes behind
 * one presenter. The constructor builds the controllers and turns their change signals into
 * layoutChanged, hudChanged and snapshotChanged; setShown then drives appear(), which starts
 * polling and autosave, installs the hooks and takes waiting hand-offs. A coordinator may be
 * attached before or after the first showing, so both setCoordinator and appear() install the
 * transport hook. The layout is not cached: it is computed on request from the current visibility,
 * workspace and sizes. Note previews run on the engine and report their outcome from a coroutine.
 */
#include "velkor/studio/window/root_presenter.hpp"

#include <QCoreApplication>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio/copilot/dock_items.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"
#include "velkor/studio/timeline/timeline_math.hpp"
#include "velkor/assistant/copilot_backends.hpp"

namespace velkor::studio {

using engine_client::StudioEngineFactory;
using engine_client::StudioNoteAuditionGate;
using foundation::MainTask;
using foundation::ToastSurface;

namespace {

const QString kCoachMarksSeenKey = QStringLiteral("studio.coachMarksSeen.v2");
const QString kKeyboardShownOnceKey = QStringLiteral("studio.keyboardAutoShown.v1");

// Fills in what the caller left empty. An injected engine keeps the fallback reason and real flag
// that came with it; the shared engine counts as real exactly when the factory gives no fallback
// reason.
StudioRootSeams with_process_defaults(StudioRootSeams s) {
    if (!s.choice.engine) {
        s.choice.engine = StudioEngineFactory::sharedAsync();
        s.choice.fallbackReason = StudioEngineFactory::fallbackReason();
        s.choice.real = !s.choice.fallbackReason.has_value();
        if (!s.noteEngine) s.noteEngine = StudioEngineFactory::sharedNote();
    }
    // Reached with an empty note engine when the engine was injected without one, or when the
    // shared note engine came back empty.
    if (!s.noteEngine) s.noteEngine = StudioEngineFactory::noteEngineFor(s.choice);
    return s;
}

}  // namespace

StudioRootPresenter::StudioRootPresenter(QObject* parent)
    : StudioRootPresenter(StudioRootSeams{}, parent) {}

// seams_ has to be initialised before saver_ and paneSizes_, because both initialisers read it.
StudioRootPresenter::StudioRootPresenter(StudioRootSeams seams, QObject* parent)
    : QObject(parent),
      seams_(with_process_defaults(std::move(seams))),
      saver_(seams_.saver ? seams_.saver : &StudioProjectSaver::shared()),
      paneSizes_(seams_.paneSizes ? seams_.paneSizes : &StudioPaneSizes::shared()) {
    StudioViewModelSeams vm;
    vm.scheduler = seams_.scheduler;
    vm.saver = saver_;
    model_ = std::make_unique<StudioViewModel>(seams_.choice.engine, vm);
    pianoRoll_ = std::make_unique<StudioPianoRollController>(seams_.noteEngine);
    keyboard_ = std::make_unique<StudioKeyboardController>(nullptr, seams_.scheduler);
    StudioRoutingSeams rs;
    rs.scheduler = seams_.scheduler;
    routing_ = std::make_unique<StudioRoutingController>(seams_.choice.engine, rs);
    // The dock and its divider follow "studio.copilotOpen" written anywhere.
    connect(&foundation::DefaultsChanges::shared(), &foundation::DefaultsChanges::changed, this,
            [this](const QString& key) {
                if (key == QLatin1String(kCopilotOpenKey)) emit layoutChanged();
            });
    // The routing panel polls only while it is shown.
    connect(model_.get(), &StudioViewModel::routingShownChanged, this, [this] {
        if (model_->routingShown()) {
            routing_->startPolling();
        } else if (routing_->pollTask) {
            // Cancelled and then reset, so the handle tests false for the check above and for the
            // one in the destructor.
            routing_->pollTask.cancel();
            routing_->pollTask = {};
        }
    });
    saveIndicator_ = std::make_unique<StudioSaveIndicatorModel>(*saver_);

    auto relayout = [this] { emit layoutChanged(); };
    connect(paneSizes_, &StudioPaneSizes::changed, this, relayout);
    connect(model_.get(), &StudioViewModel::browserCollapsedChanged, this, relayout);
    connect(model_.get(), &StudioViewModel::inspectorCollapsedChanged, this, relayout);
    connect(model_.get(), &StudioViewModel::mixerCollapsedChanged, this, relayout);
    connect(model_.get(), &StudioViewModel::routingShownChanged, this, relayout);
    connect(pianoRoll_.get(), &StudioPianoRollController::isShownChanged, this, relayout);
    connect(keyboard_.get(), &StudioKeyboardController::isShownChanged, this, relayout);
    StudioFrameStats& stats = model_->frameStats();
    connect(&stats, &StudioFrameStats::hudVisibleChanged, this, [this] {
        emit hudChanged();
        // The hudTask_ check keeps a single refresh loop. If the HUD is hidden and shown again
        // within 0.25 s, the old loop is still asleep; it wakes, finds the HUD visible and carries
        // on, so no second one is needed.
        if (hudVisible() && !hudTask_) hudTask_ = runHudRefresh();
    });
    connect(&stats, &StudioFrameStats::lastSweepSummaryChanged, this,
            &StudioRootPresenter::hudChanged);
    connect(model_.get(), &StudioViewModel::sweepActiveChanged, this,
            &StudioRootPresenter::hudChanged);

    connect(model_.get(), &StudioViewModel::snapshotChanged, this, [this, had = false]() mutable {
        emit snapshotChanged();
        const auto& snap = model_->snapshot();
        // The first snapshot offers the coach marks while the Studio tab is selected.
        const bool has = snap.has_value();
        // had lives inside the lambda and follows the presence of a snapshot, so the offer is made
        // on a change from none to some and not at every poll. If the snapshot goes and comes
        // back, the offer is made again unless the seen key has been stored by then.
        if (has && !had && !defaults().boolValue(kCoachMarksSeenKey) && coordinator_ &&
            coordinator_->isTabSelected(handoff::AppTab::Studio))
            setShowCoachMarks(true);
        had = has;
    });
    // Connected after the handler above, so for one snapshotChanged the presenter's own signal
    // goes out before the clip and hardware checks run.
    watchSheetsAndClips();
}

StudioRootPresenter::~StudioRootPresenter() {
    // The refresh coroutine reads members on each turn, so it is stopped before they are
    // destroyed.
    hudTask_.cancel();
    if (routing_->pollTask) routing_->pollTask.cancel();
    if (coordinator_) coordinator_->dawTransportToggle = nullptr;
}

void StudioRootPresenter::setCoordinator(handoff::StudioCoordinator* c) {
    if (c == coordinator_) return;
    // The old coordinator's signals are cut first; otherwise its tab changes and hand-offs would
    // still reach this presenter and be answered from the new coordinator.
    for (auto* conn : {&tabConnection_, &landingConnection_, &stemConnection_})
        QObject::disconnect(*conn);
    coordinator_ = c;
    if (c) {
        // Seeded with the present state, so the first tab signal is compared with where the user
        // really was and does not pass for an entry or an exit.
        wasStudioTab_ = c->isTabSelected(handoff::AppTab::Studio);
        tabConnection_ = connect(c, &handoff::StudioCoordinator::selectedTabChanged, this,
                                 &StudioRootPresenter::onSelectedTabChanged);
        // The bridge: hand-offs made while the studio is on screen.
        landingConnection_ =
            connect(c, &handoff::StudioCoordinator::pendingLandingChanged, this, [this] {
                if (shown_) takeHandOffs();
            });
        stemConnection_ =
            connect(c, &handoff::StudioCoordinator::pendingStemImportChanged, this, [this] {
                if (shown_) takeHandOffs();
            });
        if (shown_) installTransportHook();
    }
    emit coordinatorChanged();
}

void StudioRootPresenter::setShown(bool s) {
    if (s == shown_) return;
    // Set before appear() runs, because the hand-off and hardware event handlers test shown_ and
    // may be triggered by what appear() does.
    shown_ = s;
    if (shown_)
        appear();
    else
        disappear();
    emit shownChanged();
}

void StudioRootPresenter::onSelectedTabChanged() {
    const bool studio = coordinator_ && coordinator_->isTabSelected(handoff::AppTab::Studio);
    // Moves between two tabs that are both outside the studio end here, so the save and the toast
    // switch below run on a real exit from the Studio tab.
    if (studio == wasStudioTab_) return;
    wasStudioTab_ = studio;
    if (studio) {
        if (toasts().activeSurface() != ToastSurface::Studio)
            toasts().setActiveSurface(ToastSurface::Studio);
        return;
    }
    // Given back only if the studio still holds it, so a surface that someone else has made active
    // in the meantime is left alone.
    if (toasts().activeSurface() == ToastSurface::Studio)
        toasts().setActiveSurface(ToastSurface::App);
    save_on_resign_active(*saver_);
}

// Runs at every change from hidden to shown, so its steps have to bear repetition: start_autosave
// keeps one loop per saver, the fallback notice is guarded by a flag, the menu freshness object is
// replaced, and the keyboard's first showing is stored in the defaults. Hand-offs come last, when
// the hooks and the song chooser they may need are in place.
void StudioRootPresenter::appear() {
    model_->startPolling();
    saver_->attach(seams_.choice.engine);
    start_autosave(*saver_, seams_.scheduler);
    if (coordinator_ && coordinator_->isTabSelected(handoff::AppTab::Studio) &&
        toasts().activeSurface() != ToastSurface::Studio)
        toasts().setActiveSurface(ToastSurface::Studio);
    if (seams_.choice.real) {
        auto& reporter =
            seams_.recovery ? *seams_.recovery : StudioProjectRecoveryReporter::shared();
        reporter.showIfNeeded(seams_.choice.engine->openRecovery(), toasts());
    }
    if (model_->routingShown()) routing_->startPolling();
    // The selection handlers act on changes only, so a clip that was already editable before this
    // showing has to be opened here.
    if (const auto clip = model_->editableMidiClipID()) pianoRoll_->open(*clip);
    QPointer<StudioViewModel> weakModel = model_.get();
    pianoRoll_->onSeek = [weakModel](int64_t tick) {
        if (weakModel) weakModel->seek(tick);
    };
    installPreviewHook();
    installTransportHook();
    installMenuBridge();
    installSeparation();
    openAudioForStudio();
    announceEngineFallbackIfNeeded();
    // Decided once and then remembered: a first showing with no snapshot or no tracks brings the
    // keyboard up, while one with three tracks hides it. Later showings leave the keyboard as it
    // is.
    if (!defaults().boolValue(kKeyboardShownOnceKey)) {
        defaults().setValue(kKeyboardShownOnceKey, true);
        const auto& snap = model_->snapshot();
        keyboard_->setShown(!snap || snap->tracks.empty());
    }
    const auto& snap = model_->snapshot();
    // Reset first, so a snapshot without a MIDI event does not leave a sequence number from an
    // earlier showing behind.
    keyboard_->lastHardwareEventSeq.reset();
    if (snap && snap->midi && snap->midi->lastEvent)
        keyboard_->lastHardwareEventSeq = snap->midi->lastEvent->seq;
    handleLaunchArguments();
    // Covers a snapshot that arrived before the studio was shown or before a coordinator was
    // attached, when the snapshotChanged handler could not make the offer.
    if (snap && !defaults().boolValue(kCoachMarksSeenKey) && coordinator_ &&
        coordinator_->isTabSelected(handoff::AppTab::Studio))
        setShowCoachMarks(true);
    takeHandOffs();
}

// Hands back the toast surface and nothing more: the autosave loop, model polling and installed
// hooks stay as they are while the studio is hidden.
void StudioRootPresenter::disappear() {
    if (toasts().activeSurface() == ToastSurface::Studio)
        toasts().setActiveSurface(ToastSurface::App);
}

void StudioRootPresenter::installPreviewHook() {
    // With the preview engine no note sounds and nothing is reported.
    if (!seams_.choice.real || !seams_.choice.engine->hasNoteEngine()) return;
    QPointer<StudioPianoRollController> roll = pianoRoll_.get();
    pianoRoll_->onPreview = [this, roll](uint8_t pitch, int velocity) {
        std::optional<engine_client::Uuid> track;
        // The piano roll sounds a note on the track of the open clip; without a session the track
        // stays empty, as it does for every keyboard note.
        if (roll && roll->session()) track = roll->session()->clip.trackID;
        runPreview(track, pitch, velocity, StudioNoteAuditionGate::oneShot);
    };
    keyboard_->setOnNote([this](uint8_t pitch, int velocity, StudioNoteAuditionGate gate) {
        runPreview(std::nullopt, pitch, velocity, gate);
    });
}

MainTask StudioRootPresenter::runPreview(std::optional<engine_client::Uuid> trackID, uint8_t pitch,
                                         int velocity, StudioNoteAuditionGate gate) {
    auto engine = seams_.choice.engine;
    const engine_client::StudioNotePreviewOutcome outcome = co_await engine->run(
        [trackID, pitch, velocity, gate](engine_client::StudioEngineCore& core) {
            auto* real = dynamic_cast<engine_client::RealStudioEngine*>(&core);
            // A core that is not the real engine yields a default outcome, which still goes
            // through the reporter below.
            if (!real) return engine_client::StudioNotePreviewOutcome{};
            // Velocity is forced into the MIDI range: 140 becomes 127 and -5 becomes 0.
            return real->previewNote(trackID, pitch, std::clamp(velocity, 0, 127), gate);
        });
    auto& reporter =
        seams_.silentPreview ? *seams_.silentPreview : StudioSilentPreviewReporter::shared();
    reporter.report(outcome, gate, scheduler().wallSeconds(), toasts());
}

void StudioRootPresenter::installTransportHook() {
    if (!coordinator_) return;
    QPointer<StudioRootPresenter> self = this;
    QPointer<handoff::StudioCoordinator> coord = coordinator_;
    // The result tells the caller whether the studio took the toggle: false when the presenter or
    // coordinator is gone or another tab is selected, true once playback has been switched. Weak
    // pointers let the hook outlive both objects.
    coordinator_->dawTransportToggle = [self, coord] {
        if (!self || !coord) return false;
        if (!coord->isTabSelected(handoff::AppTab::Studio)) return false;
        self->toggleTransport();
        return true;
    };
}

void StudioRootPresenter::toggleTransport() {
    const auto& snap = model_->snapshot();
    // A missing snapshot counts as stopped, so the toggle then asks for play.
    if (snap && snap->transport.isPlaying)
        model_->pause(model_->timelineViewportWidth);
    else
        model_->play();
}

// The bridge is shared by the process and can outlive this window, so its closures hold weak
// pointers and not the presenter itself.
void StudioRootPresenter::installMenuBridge() {
    QPointer<StudioViewModel> m = model_.get();
    QPointer<StudioPianoRollController> roll = pianoRoll();
    QPointer<StudioRoutingController> routing = this->routing();
    auto& bridge = studio::StudioMenuBridge::shared();
    QPointer<handoff::StudioCoordinator> coord = coordinator_;
    bridge.showStudioTab = [coord] {
        if (coord) coord->setSelectedTab(handoff::AppTab::Studio);
    };
    // Beside the provider: the menus follow this window's selection.
    delete findChild<studio::StudioMenuFreshness*>(QString(), Qt::FindDirectChildrenOnly);
    // Parented to the presenter, which is how the search above finds it at the next showing;
    // without that delete, each showing would add one more.
    new studio::StudioMenuFreshness(m, roll, routing, this);
    // The Effects panel's controller counts only while the panel is shown.
    bridge.setProvider([m, roll, routing] {
        return studio::StudioPaletteContext{
            m, roll, m && m->routingShown() ? routing : QPointer<StudioRoutingController>()};
    });
}

void StudioRootPresenter::installSeparation() {
    model_->stemSeparator = coordinator_ ? coordinator_->stemSeparator : nullptr;
    if (seams_.songChooser) {
        model_->songChooser = seams_.songChooser;
        return;
    }
    // Held weakly and tested at each call, so a chooser that has been destroyed reads as no song
    // chosen.
    QPointer<StudioSongChooser> chooser = songChooser_.get();
    model_->songChooser = [chooser]() -> std::optional<std::filesystem::path> {
        if (!chooser) return std::nullopt;
        return chooser->choose();
    };
}

void StudioRootPresenter::openAudioForStudio() {
    if (!seams_.choice.real) return;
    // Logged by the adapter when it fails; tried again at the next appearance.
    (void)seams_.choice.engine->run([](engine_client::StudioEngineCore& core) {
        if (auto* real = dynamic_cast<engine_client::RealStudioEngine*>(&core)) real->ensureLive();
    });
}

void StudioRootPresenter::announceEngineFallbackIfNeeded() {
    // The flag belongs to the presenter, so the notice appears once however often the studio is
    // shown again.
    if (announcedEngineFallback_) return;
    if (!seams_.choice.fallbackReason) return;
    announcedEngineFallback_ = true;
    toasts().show(engine_fallback_notice(*seams_.choice.fallbackReason),
                  foundation::ToastStyle::Warning, 5);
}

// The action is taken by value so that it lives in the coroutine's frame; a reference to the
// caller's temporary would dangle during the delay.
MainTask StudioRootPresenter::after(double seconds, std::function<void()> action) {
    co_await foundation::delay(seconds, scheduler());
    action();
}

// The delays set the order when several arguments are given together: the bar selection is applied
// at 0.7 s, playback is toggled at 1.5 s and the sweep starts at 2.0 s. The HUD and the mixer are
// handled at once.
void StudioRootPresenter::handleLaunchArguments() {
    const QStringList args =
        seams_.arguments
            ? *seams_.arguments
            : (QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList{});
    const StudioLaunchArguments a = parse_launch_arguments(args);
    if (a.hud) setHudVisible(true);
    if (a.perfSweep)
        after(2.0, [this] { model_->runPerfSweep(model_->timelineViewportWidth, 8.0); });
    if (a.openMixer) setMixerCollapsed(false);
    if (a.autoplay) after(1.5, [this] { toggleTransport(); });
    if (a.selectBars) after(0.7, [this, bars = *a.selectBars] { applyBarSelection(bars); });
}

void StudioRootPresenter::applyBarSelection(StudioBarSelection bars) {
    const auto ticks = bar_selection_ticks(model_->barGrid(), bars);
    if (!ticks) return;  // ticks beyond 64 bits: malformed, ignored
    // Works on a copy of the current selection, so whatever it holds besides clips and region is
    // kept. When the bars yield no region, the old one is still cleared and the view still
    // scrolls.
    StudioSelection sel = model_->selection();
    sel.clipIDs.clear();
    sel.region.reset();
    if (ticks->region)
        sel.region = StudioRegionSelection{ticks->region->start, ticks->region->end, {}};
    model_->setSelection(sel);
    model_->setScrollTicks(ticks->scrollTicks);
    model_->armReviseForSelection();
}

void StudioRootPresenter::takeHandOffs() {
    if (!coordinator_) return;
    // Each slot is emptied before its work starts, so a request runs once.
    if (auto landing = coordinator_->pendingLanding()) {
        // If emptying the slot signals a change, this method is entered again through the
        // connection made in setCoordinator. The inner call finds no landing and may take the
        // stems; the outer one then finds that slot empty too.
        coordinator_->setPendingLanding(std::nullopt);
        if (seams_.land)
            seams_.land(*landing);
        else
            (void)model_->land(std::move(*landing));
    }
    // Tested again because the landing work above may have detached the coordinator.
    if (!coordinator_) return;
    if (auto stems = coordinator_->pendingStemImport()) {
        coordinator_->setPendingStemImport(std::nullopt);
        if (seams_.importStemSession)
            seams_.importStemSession(*stems);
        else
            (void)model_->importStemSession(std::move(*stems));
    }
}

// Emits about four times a second while the HUD is visible. Clearing hudTask_ at the end is what
// lets the next showing of the HUD start a new loop.
MainTask StudioRootPresenter::runHudRefresh() {
    while (hudVisible()) {
        emit hudChanged();
        co_await foundation::delay(0.25, scheduler());
    }
    hudTask_ = {};
}

void StudioRootPresenter::setWorkspaceWidth(double w) {
    if (w == workspace_.width) return;
    workspace_.width = w;
    emit layoutChanged();
}

void StudioRootPresenter::setWorkspaceHeight(double h) {
    if (h == workspace_.height) return;
    workspace_.height = h;
    emit layoutChanged();
}

// Read live from each owner, so any new source of visibility must also lead to layoutChanged, or
// the window keeps the old layout. The collapsed flags are inverted here.
StudioPaneVisibility StudioRootPresenter::visibility() const {
    StudioPaneVisibility v;
    v.browser = !model_->browserCollapsed();
    v.inspector = !model_->inspectorCollapsed();
    v.copilot = copilotOpen();
    v.pianoRoll = pianoRoll_->isShown();
    v.routing = model_->routingShown();
    v.mixer = !model_->mixerCollapsed();
    v.keyboard = keyboard_->isShown();
    return v;
}

StudioRootLayout StudioRootPresenter::layout() const {
    return studio_root_layout(visibility(), workspace_, *paneSizes_);
}

QVariantMap StudioRootPresenter::panes() const {
    QVariantMap out;
    // Binding the loop to a member of the returned layout keeps the whole temporary alive until
    // the loop ends.
    for (const StudioPaneSlot& slot : layout().panes)
        out.insert(QString::fromStdString(slot.spec->id),
                   QVariantMap{{"visible", slot.visible},
                               {"available", slot.available},
                               {"size", slot.size},
                               {"horizontal", slot.spec->axis == StudioPaneAxis::horizontal},
                               {"growth", raw_value(slot.spec->growth)},
                               {"label", divider_accessible_label(*slot.spec)},
                               {"valueText", divider_accessible_value(slot.size)},
                               {"help", divider_help(*slot.spec).teaching}});
    return out;
}

QObject* StudioRootPresenter::copilot() const {
    // Built at the first request, so a window that never asks for the dock creates no backend. The
    // tab is read through a callback at call time, which honours a coordinator attached later; -1
    // stands for none.
    if (!copilot_) {
        auto* self = const_cast<StudioRootPresenter*>(this);
        auto controller = std::make_unique<studio::StudioCopilotDockController>();
        controller->adoptFor(
            assistant::StudioCopilotBackendFactory::make(seams_.choice.engine), model_.get(),
            [self] { return self->coordinator_ ? self->coordinator_->selectedTab() : -1; });
        self->copilot_ = std::move(controller);
    }
    return copilot_.get();
}

bool StudioRootPresenter::copilotOpen() const {
    // The default is true, so the dock is open until a choice has been stored.
    return defaults().boolValue(QString::fromLatin1(kCopilotOpenKey), true);
}

void StudioRootPresenter::setCopilotOpen(bool v) {
    // Compared with the effective value: setting true while nothing is stored changes nothing and
    // writes nothing.
    if (v == copilotOpen()) return;
    defaults().setValue(QString::fromLatin1(kCopilotOpenKey), v);
    emit layoutChanged();
}

double StudioRootPresenter::hudRightInset() const {
    if (model_->inspectorCollapsed()) return 16;
    // Keeps the HUD clear of the inspector: a 280 wide inspector gives 296 plus the divider, a
    // collapsed one just the 16 margin.
    return layout().of(StudioPaneSpecs::inspector()).size + kDividerThickness + 16;
}

StudioFrameHUDLines StudioRootPresenter::hud() const {
    const StudioFrameStats& stats = model_->frameStats();
    return hud_lines(stats.summary(600), model_->sweepActive(), stats.lastSweepSummary());
}

void StudioRootPresenter::setShowCoachMarks(bool v) {
    if (v == showCoachMarks_) return;
    showCoachMarks_ = v;
    // Recorded when the marks are closed, not when they open, so quitting with them on screen
    // offers them again. Hiding marks that are not shown returns above and records nothing.
    if (!v) defaults().setValue(kCoachMarksSeenKey, true);
    emit coachMarksChanged();
}

QString StudioRootPresenter::positionText() const {
    const auto& snap = model_->snapshot();
    if (!snap) return QStringLiteral("1.1.1");
    return QString::fromStdString(StudioTimelineMath::positionString(
        snap->transport.positionTicks, snap->timeSignature, snap->phaseAnchorTicks));
}

QString StudioRootPresenter::projectName() const {
    const auto& snap = model_->snapshot();
    return snap ? QString::fromStdString(snap->name) : QString();
}

int StudioRootPresenter::trackCount() const {
    const auto& snap = model_->snapshot();
    // No snapshot and a project without tracks both read as 0.
    return snap ? static_cast<int>(snap->tracks.size()) : 0;
}

}  // namespace velkor::studio
