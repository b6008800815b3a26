/*
 * Keeps the table of studio keys and works out which of them are live, given the view model, the
 * selected tab and whatever covers the studio. bound() answers for one key and trigger() runs its
 * action on the view model. watch() connects to the model, the coordinator and the root, and their
 * change signals lead to touch(), which tells listeners to ask bound() again. setRoot() or
 * setTargets() supplies the pointers; with no model, no key is bound.
 */
#include "velkor/studio/window/shortcuts.hpp"

#include <algorithm>

#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/window/root_presenter.hpp"

namespace velkor::studio {

// Built once on first use, so the returned reference stays valid. A row holds sequence, group and
// plain flag: group 1 ignores auditions, group 2 needs none open, group 3 needs one open. Plain
// rows are refused while text has focus.
const std::vector<StudioShortcut>& studioShortcuts() {
    static const std::vector<StudioShortcut> all = [] {
        std::vector<StudioShortcut> v = {
            {"Ctrl+E", 1, false}, {"Ctrl+D", 1, false}, {"Ctrl+K", 1, false}, {"Ctrl+R", 1, false},
            {"Esc", 1, false},    {"R", 2, true},       {"E", 2, true},       {"Shift+R", 2, true},
        };
        for (int n = 1; n <= 9; ++n)
            v.push_back({std::to_string(n), 3, true});
        v.push_back({"A", 3, true});
        v.push_back({"Return", 3, true});
        return v;
    }();
    return all;
}

StudioShortcutsPresenter::StudioShortcutsPresenter(QObject* parent) : QObject(parent) {}

StudioShortcutsPresenter::~StudioShortcutsPresenter() {
    for (auto& c : connections_)
        disconnect(c);
}

QStringList StudioShortcutsPresenter::keysOf(int group) {
    QStringList keys;
    for (const auto& s : studioShortcuts())
        if (s.group == group) keys.push_back(QString::fromStdString(s.sequence));
    return keys;
}

void StudioShortcutsPresenter::setRoot(StudioRootPresenter* r) {
    if (r == root_) return;
    // root_ must be set before setTargets(), because watch() runs inside that call and connects to
    // root_.
    root_ = r;
    setTargets(r ? &r->model() : nullptr, r ? r->coordinator() : nullptr);
    emit rootChanged();
}

void StudioShortcutsPresenter::setTargets(StudioViewModel* model,
                                          handoff::StudioCoordinator* coordinator) {
    model_ = model;
    coordinator_ = coordinator;
    watch();
    touch();
}

void StudioShortcutsPresenter::watch() {
    // Old connections go first; otherwise a replaced model would keep calling touch(), and one
    // that stayed would call it twice per change.
    for (auto& c : connections_)
        disconnect(c);
    connections_.clear();
    auto again = [this] { touch(); };
    if (model_) {
        for (auto signal :
             {&StudioViewModel::auditionChanged, &StudioViewModel::exportSheetShownChanged,
              &StudioViewModel::paletteShownChanged,
              &StudioViewModel::instrumentPanelTrackIDChanged})
            connections_.push_back(connect(model_, signal, this, again));
        // destroyed is emitted by the QObject base destructor, when the view model's own part is
        // already gone, so the handler drops the pointer without calling the model.
        connections_.push_back(connect(model_, &QObject::destroyed, this, [this] {
            model_ = nullptr;
            connections_.clear();
        }));
    }
    if (coordinator_)
        connections_.push_back(
            connect(coordinator_, &handoff::StudioCoordinator::selectedTabChanged, this, again));
    if (root_) {
        // The coordinator can change under the same root. Going through setTargets() moves the tab
        // connection to the new one and keeps the model.
        connections_.push_back(connect(root_, &StudioRootPresenter::coordinatorChanged, this,
                                       [this] { setTargets(model_, root_->coordinator()); }));
        connections_.push_back(
            connect(root_, &StudioRootPresenter::coachMarksChanged, this, again));
        connections_.push_back(
            connect(root_->songChooser(), &StudioSongChooser::askingChanged, this, again));
    }
}

void StudioShortcutsPresenter::setOverlayOpen(bool v) {
    if (v == overlayOpen_) return;
    overlayOpen_ = v;
    touch();
}

void StudioShortcutsPresenter::setTextFocus(bool v) {
    if (v == textFocus_) return;
    textFocus_ = v;
    touch();
}

void StudioShortcutsPresenter::touch() {
    // The counter rises before the signal, so a listener that reads it in its handler sees the new
    // number.
    ++revision_;
    emit changed();
}

bool StudioShortcutsPresenter::auditionOpen() const {
    return model_ && model_->audition().has_value();
}

bool StudioShortcutsPresenter::studioTabSelected() const {
    return coordinator_ && coordinator_->isTabSelected(handoff::AppTab::Studio);
}

// The palette counts as a sheet here, which is why bound() has to settle Ctrl+K before it asks
// keysLive().
bool StudioShortcutsPresenter::sheetOpen() const {
    if (model_ && (model_->exportSheetShown() || model_->paletteShown() ||
                   model_->instrumentPanelTrackID().has_value() || model_->purgeConfirmShown))
        return true;
    return root_ && (root_->showCoachMarks() || root_->songChooser()->asking());
}

bool StudioShortcutsPresenter::keysLive() const {
    return model_ && studioTabSelected() && !sheetOpen() && !overlayOpen_;
}

bool StudioShortcutsPresenter::bound(const QString& sequence) const {
    const std::string seq = sequence.toStdString();
    // The palette has no binding of its own for the key that hides it, so
    // Command+K stays bound while the palette alone is open.
    if (seq == "Ctrl+K" && model_ && model_->paletteShown() && studioTabSelected() &&
        !overlayOpen_) {
        StudioViewModel& m = *model_;
        const bool otherSheet =
            m.exportSheetShown() || m.instrumentPanelTrackID().has_value() || m.purgeConfirmShown ||
            (root_ && (root_->showCoachMarks() || root_->songChooser()->asking()));
        return !otherSheet;
    }
    if (!keysLive()) return false;
    auto it = std::ranges::find(studioShortcuts(), seq, &StudioShortcut::sequence);
    if (it == studioShortcuts().end()) return false;
    // With text focus, "R" stops here because its row is plain, while "Ctrl+E" and "Esc" go on to
    // the group tests.
    if (it->plain && textFocus_) return false;
    if (it->group == 2) return !auditionOpen();
    if (it->group == 3) return auditionOpen();
    return true;
}

void StudioShortcutsPresenter::trigger(const QString& sequence) {
    // The root view outlives a change of tab; keys do nothing elsewhere.
    if (!model_ || !studioTabSelected()) return;
    const std::string seq = sequence.toStdString();
    StudioViewModel& m = *model_;
    const bool audition = m.audition().has_value();
    // Stays true unless a branch finds nothing to do; ran is told only of keys that acted.
    bool acted = true;
    if (seq == "Ctrl+E") {
        m.splitAtPlayhead();
    } else if (seq == "Ctrl+D") {
        m.duplicateSelection();
    } else if (seq == "Ctrl+K") {
        m.setPaletteShown(!m.paletteShown());
    } else if (seq == "Ctrl+R") {
        m.toggleRecord();
    } else if (seq == "Esc") {
        if (audition) {
            m.discardAudition();
        } else {
            m.setSelection(StudioSelection{});
            m.setReviseArmed(false);
        }
    } else if (!audition && seq == "R") {
        // R needs a selected region. Without one nothing is armed and ran is not called.
        acted = m.selection().region.has_value();
        if (acted) m.armReviseForSelection();
    } else if (!audition && seq == "E") {
        acted = !m.reviseArmed();
        if (acted) m.extendSelection();
    } else if (!audition && seq == "Shift+R") {
        m.addLayerForSelection();
    } else if (audition && seq.size() == 1 && seq[0] >= '1' && seq[0] <= '9') {
        // The character turns into its number: "3" gives '3' - '0' = 3. "0" is outside the range
        // and ends in the last branch.
        m.auditionKey(seq[0] - '0');
    } else if (audition && seq == "A") {
        m.auditionOriginal();
    } else if (audition && seq == "Return") {
        m.commitAudition();
    } else {
        acted = false;
    }
    if (acted && ran) ran(seq);
}

}  // namespace velkor::studio
