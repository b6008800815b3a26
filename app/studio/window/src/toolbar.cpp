/*
 * Builds the button faces of the studio toolbar, decides which groups fold away in a narrow row,
 * and carries out the presses. setRoot() hands the model, piano roll and keyboard to setTargets(),
 * whose connections call refresh() to rebuild the faces and emit changed. The flip methods write
 * only to those targets, so the new look comes back through the same signals. Import and
 * instrument choices that need files go through the picker first.
 */
#include "velkor/studio/window/toolbar.hpp"

#include <QMetaObject>

#include "velkor/studio/window/root_presenter.hpp"
#include "velkor/theme/studio_symbol.hpp"

namespace velkor::studio {

namespace {

// Pads of one drum rack: the prompt names them; the view model keeps the first ones.
constexpr int kToolbarRackPads = 16;

// The label and help key name what a press will do, not the present state. With on true the
// browser button reads "Hide browser" and its help key is "toolbar.browser.hide".
StudioControlFace pane_switch(std::string symbol, bool on, std::string showLabel,
                              std::string hideLabel, const std::string& helpStem) {
    StudioControlFace f;
    f.symbol = std::move(symbol);
    f.active = on;
    f.label = on ? std::move(hideLabel) : std::move(showLabel);
    f.help = helpStem + (on ? ".hide" : ".show");
    return f;
}

StudioControlFace text_switch(std::string title, bool on, std::string showLabel,
                              std::string hideLabel, const std::string& helpStem) {
    // Shares the label and help rule with pane_switch() but passes no symbol, as these buttons
    // show a title instead.
    StudioControlFace f = pane_switch("", on, std::move(showLabel), std::move(hideLabel), helpStem);
    f.title = std::move(title);
    return f;
}

QVariantMap menu_item(const char* title, const char* help) {
    return {{"title", QString::fromUtf8(title)}, {"help", QString::fromLatin1(help)}};
}

}  // namespace

// A missing target counts as switched off, so the faces can be built before a root is set; such a
// button then offers "Show".
StudioToolbarFaces studioToolbarFaces(const StudioToolbarTargets& t) {
    const bool browserOn = t.model && !t.model->browserCollapsed();
    const bool inspectorOn = t.model && !t.model->inspectorCollapsed();
    const bool routingOn = t.model && t.model->routingShown();
    const bool rollOn = t.pianoRoll && t.pianoRoll->isShown();
    const bool keysOn = t.keyboard && t.keyboard->isShown();
    StudioToolbarFaces f;
    f.browser = pane_switch(theme::studio_symbol("sidebar.left"), browserOn, "Show browser",
                            "Hide browser", "toolbar.browser");
    f.pianoRoll = pane_switch(theme::studio_symbol("pianokeys"), rollOn, "Show piano roll",
                              "Hide piano roll", "toolbar.pianoRoll");
    f.routing = text_switch("Effects", routingOn, "Show routing and effects",
                            "Hide routing and effects", "toolbar.routing");
    f.keys = text_switch("Keys", keysOn, "Show the on-screen keyboard",
                         "Hide the on-screen keyboard", "toolbar.keys");
    f.inspector = pane_switch(theme::studio_symbol("sidebar.right"), inspectorOn, "Show inspector",
                              "Hide inspector", "toolbar.inspector");
    f.import.symbol = theme::studio_symbol("square.and.arrow.down");
    f.import.title = "Import";
    f.import.label = "Import";
    f.import.help = "toolbar.import";
    f.instrument.symbol = theme::studio_symbol("pianokeys.inverse");
    f.instrument.title = "Instrument";
    f.instrument.label = "Add instrument track";
    f.instrument.help = "toolbar.instrument";
    return f;
}

// Returns how many groups, counted from the front of groupWidths, must fold for the row to fit.
// With a row of 500, fixed 200, groups 100, 150 and 120 and an overflow button of 40, the sum 570
// is too wide. Adding the button gives 610; folding one leaves 510, folding two leaves 360, so the
// result is 2.
int studio_toolbar_folded_count(double rowWidth, double fixedWidth,
                                const std::vector<double>& groupWidths, double overflowWidth) {
    const int n = static_cast<int>(groupWidths.size());
    double kept = fixedWidth;
    for (double w : groupWidths)
        kept += w;
    // The overflow button takes space only once something folds, so the full row is tested without
    // it.
    if (kept <= rowWidth) return 0;
    kept += overflowWidth;
    for (int folded = 1; folded <= n; ++folded) {
        kept -= groupWidths[static_cast<size_t>(folded - 1)];
        if (kept <= rowWidth) return folded;
    }
    // Even with everything folded the row may be too narrow; the count then stops at the number of
    // groups.
    return n;
}

QStringList StudioToolbarPresenter::foldOrder() {
    QStringList out;
    for (const char* g : kStudioToolbarFoldOrder)
        out << QString::fromLatin1(g);
    return out;
}

QStringList StudioToolbarPresenter::foldedGroups(double rowWidth, double fixedWidth,
                                                 const QVariantMap& groupWidths,
                                                 double overflowWidth) {
    const QStringList order = foldOrder();
    std::vector<double> widths;
    // Widths are lined up with foldOrder(), so the count can be used as a prefix of that list. A
    // group missing from the map counts as 0 wide.
    for (const QString& g : order)
        widths.push_back(groupWidths.value(g).toDouble());
    const int n = studio_toolbar_folded_count(rowWidth, fixedWidth, widths, overflowWidth);
    return order.mid(0, n);
}

StudioToolbarPresenter::StudioToolbarPresenter(QObject* parent) : QObject(parent) {
    // Both default actions look up targets_.model when they run, so they follow later calls to
    // setTargets(). They are fields and can be replaced, but the callers do not test them, so each
    // must hold something callable.
    addSamplerTrack = [this](const std::string& path) {
        if (targets_.model) targets_.model->addSamplerTrack(path);
    };
    addDrumRackTrack = [this](const std::vector<std::string>& paths) {
        if (targets_.model) targets_.model->addDrumRackTrack(paths);
    };
    // Fills faces_ at once, so there is something to show before any root arrives.
    refresh();
}

StudioToolbarPresenter::~StudioToolbarPresenter() {
    for (auto& c : connections_)
        disconnect(c);
}

void StudioToolbarPresenter::setRoot(StudioRootPresenter* r) {
    if (r == root_) return;
    root_ = r;
    setTargets(r ? StudioToolbarTargets{&r->model(), r->pianoRoll(), r->keyboard()}
                 : StudioToolbarTargets{});
    emit rootChanged();
}

void StudioToolbarPresenter::setTargets(StudioToolbarTargets t) {
    // Connections to the former targets must end here, or their changes would still trigger
    // refreshes.
    for (auto& c : connections_)
        disconnect(c);
    connections_.clear();
    targets_ = t;
    auto again = [this] { refresh(); };
    if (t.model) {
        for (auto signal :
             {&StudioViewModel::browserCollapsedChanged,
              &StudioViewModel::inspectorCollapsedChanged, &StudioViewModel::routingShownChanged})
            connections_.push_back(connect(t.model, signal, this, again));
    }
    if (t.pianoRoll)
        connections_.push_back(
            connect(t.pianoRoll, &StudioPianoRollController::isShownChanged, this, again));
    if (t.keyboard)
        connections_.push_back(
            connect(t.keyboard, &StudioKeyboardController::isShownChanged, this, again));
    refresh();
}

void StudioToolbarPresenter::refresh() {
    faces_ = studioToolbarFaces(targets_);
    emit changed();
}

QVariantList StudioToolbarPresenter::importItems() {
    return {menu_item("Audio File\u2026", "toolbar.import")};
}

QVariantList StudioToolbarPresenter::instrumentItems() {
    return {menu_item("Synth", "toolbar.instrument.synth"),
            menu_item("Sampler\u2026", "toolbar.instrument.sampler"),
            menu_item("Drum Rack\u2026", "toolbar.instrument.drumRack")};
}

QString StudioToolbarPresenter::samplerPrompt() {
    return QStringLiteral("Pick a recording to play across the keyboard.");
}

QString StudioToolbarPresenter::drumRackPrompt() {
    return QStringLiteral("Pick up to %1 sounds, one per pad.").arg(kToolbarRackPads);
}

QString StudioToolbarPresenter::noProjectStatus() {
    return QStringLiteral("Create or open a project before importing audio.");
}

void StudioToolbarPresenter::flipBrowser() {
    // Reads the model's current state rather than the cached face, so the flip is right even if
    // the face is behind.
    if (targets_.model) targets_.model->setBrowserCollapsed(!targets_.model->browserCollapsed());
}

void StudioToolbarPresenter::flipInspector() {
    if (targets_.model)
        targets_.model->setInspectorCollapsed(!targets_.model->inspectorCollapsed());
}

void StudioToolbarPresenter::flipRouting() {
    if (targets_.model) targets_.model->setRoutingShown(!targets_.model->routingShown());
}

void StudioToolbarPresenter::flipPianoRoll() {
    if (targets_.pianoRoll) targets_.pianoRoll->setShown(!targets_.pianoRoll->isShown());
}

// Showing the keyboard also asks for key focus. Hiding silences held notes first and then uses
// hideByHand() rather than setShown(false).
void StudioToolbarPresenter::flipKeys() {
    auto* k = targets_.keyboard;
    if (!k) return;
    if (!k->isShown()) {
        k->setShown(true);
        k->requestKeysFocus();
        return;
    }
    // No note may keep sounding once its keys are out of reach.
    k->releaseAll();
    k->hideByHand();
}

void StudioToolbarPresenter::chooseImportItem(int index) {
    // The index is the position in importItems(), which has a single entry.
    if (index != 0) return;
    // pickOne() hands back its answer directly, so the call is queued and starts only after this
    // handler has returned to the event loop. If the presenter is destroyed first, Qt drops the
    // queued call.
    QMetaObject::invokeMethod(
        this, [this] { chooseAudioFile(); }, Qt::QueuedConnection);
}

void StudioToolbarPresenter::chooseInstrumentItem(int index) {
    // The cases follow the order of instrumentItems(); change both together. Synth needs no file
    // and runs at once, the other two are queued as for import.
    switch (index) {
        case 0:
            addSynth();
            break;
        case 1:
            QMetaObject::invokeMethod(
                this, [this] { addSampler(); }, Qt::QueuedConnection);
            break;
        case 2:
            QMetaObject::invokeMethod(
                this, [this] { chooseDrumRackTrackSounds(); }, Qt::QueuedConnection);
            break;
        default:
            break;
    }
}

void StudioToolbarPresenter::chooseAudioFile() {
    auto chosen = picker_->pickOne(QString());
    // The model is checked after the picker returns, since the targets may have changed while it
    // was open.
    if (!chosen || !targets_.model) return;
    auto* model = targets_.model;
    // Without a snapshot there is no project to import into, so the user gets a message in the
    // import status instead.
    if (!model->snapshot()) {
        model->setImportStatus(noProjectStatus().toStdString());
        model->setImportProgress(0);
        return;
    }
    // Always onto a new track, whatever track is selected.
    model->performImport(chosen->string(), std::nullopt, true, std::nullopt);
}

void StudioToolbarPresenter::addSynth() {
    if (targets_.model) targets_.model->addInstrumentTrack(4);
}

void StudioToolbarPresenter::addSampler() {
    if (auto chosen = picker_->pickOne(samplerPrompt())) addSamplerTrack(chosen->string());
}

void StudioToolbarPresenter::chooseDrumRackTrackSounds() {
    const auto chosen = picker_->pickMany(drumRackPrompt());
    // An empty list means nothing was picked, so no empty rack is added.
    if (chosen.empty()) return;
    std::vector<std::string> paths;
    paths.reserve(chosen.size());
    // All picked paths are passed on; the limit of 16 appears here only in the prompt.
    for (const auto& p : chosen)
        paths.push_back(p.string());
    addDrumRackTrack(paths);
}

}  // namespace velkor::studio
