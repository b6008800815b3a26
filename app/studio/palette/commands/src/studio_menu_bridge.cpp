/*
 * Connects the studio's menus to the palette commands through one shared bridge. A provider
 * supplies the current studio context; from it the bridge works out why each item cannot run and
 * announces the map of reasons only when it changes. Running an item asks for a new context and
 * goes through the same step logic as the palette, then performs the command, opens the palette
 * for a question, or refreshes the reasons. A separate freshness object watches the view model,
 * piano roll and routing and calls for a refresh when something the reasons depend on changes.
 */
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"

#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/routing/routing_controller.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/palette/commands/menu_plan.hpp"

namespace velkor::studio {

QString sectionTitle(StudioSection s) {
    switch (s) {
        case StudioSection::chat:
            return "Chat";
        case StudioSection::create:
            return "Create";
        case StudioSection::library:
            return "Library";
        case StudioSection::publisher:
            return "Publisher";
        case StudioSection::stems:
            return "Stems";
        case StudioSection::studio:
            return "Studio";
    }
    return {};
}

// The tag is the section's enum value, but the key comes from its place in the display order: the
// third section shown gets "3". A tag outside that order has no shortcut.
std::optional<QString> sectionShortcutKey(int tag) {
    for (size_t i = 0; i < kSectionDisplayOrder.size(); ++i)
        if (static_cast<int>(kSectionDisplayOrder[i]) == tag) return QString::number(i + 1);
    return std::nullopt;
}

StudioMenuBridge& StudioMenuBridge::shared() {
    // Created on first use and deliberately left undeleted, so objects torn down late at exit can
    // still reach it.
    static StudioMenuBridge* bridge = new StudioMenuBridge();
    return *bridge;
}

// Passing an empty function detaches the studio. The refresh at once replaces reasons that
// belonged to the previous provider.
void StudioMenuBridge::setProvider(std::function<StudioPaletteContext()> provider) {
    provider_ = std::move(provider);
    refresh();
}

studio::StudioViewModel* StudioMenuBridge::model() const {
    if (!provider_) return nullptr;
    return provider_().model.data();
}

QVariantMap StudioMenuBridge::reasonsMap() const {
    QVariantMap m;
    for (const auto& [id, r] : reasons_)
        m.insert(id, r);
    return m;
}

// An empty string means that nothing is known to block the item, since only blocked ids have an
// entry.
QString StudioMenuBridge::reason(const QString& id) const {
    const auto it = reasons_.find(id);
    return it == reasons_.end() ? QString() : it->second;
}

// Builds a whole new map before touching the old one, with one context for all items, so the
// reasons describe the same moment. While the project loads, commands share the loading reason,
// but view rows are still judged by their own block.
void StudioMenuBridge::refresh() {
    std::map<QString, QString> next;
    const auto views = StudioMenuPlan::viewRows();
    const StudioPaletteContext x = provider_ ? provider_() : StudioPaletteContext{};
    if (provider_ && x.model) {
        const bool loaded = x.model->snapshot().has_value();
        for (const auto& item : StudioMenuPlan::items()) {
            const auto* c = StudioMenuPlan::command(item.name);
            if (!loaded)
                next.emplace(item.name, StudioPaletteFlow::kStillLoading);
            else if (c && c->block)
                if (auto r = c->block(x)) next.emplace(item.name, *r);
        }
        for (const auto& v : views)
            if (v.viewBlock)
                if (auto r = v.viewBlock(x)) next.emplace(v.id, *r);
    } else {
        // No studio yet, or the one that installed the provider is gone.
        for (const auto& item : StudioMenuPlan::items())
            next.emplace(item.name, noStudio);
        for (const auto& v : views)
            next.emplace(v.id, noStudio);
    }
    // Listeners hear only about real changes. The new map is stored before the signal, so a slot
    // that reads the reasons sees the new ones.
    if (next == reasons_) return;
    reasons_ = std::move(next);
    emit reasonsChanged();
}

void StudioMenuBridge::openPalette(studio::StudioViewModel& model, const QString& name) {
    // Chosen on another tab, the palette would open inside the hidden studio
    // and pop up on a later visit: bring the Studio tab forward first.
    QPointer<studio::StudioViewModel> m = &model;
    if (showStudioTab) showStudioTab();
    // The callback above is outside code and may destroy the model; the guarded pointer turns null
    // in that case.
    if (!m) return;
    // The seed is set first so that it is in place for whatever reacts to the palette being shown.
    m->setPaletteSeed(name.toStdString());
    m->setPaletteShown(true);
}

// The stored reasons may be out of date, so this never consults them: the block is evaluated again
// on a new context.
void StudioMenuBridge::run(const QString& id) {
    if (!provider_) return;
    const StudioPaletteContext x = provider_();
    if (!x.model) return;
    const auto* item = StudioMenuPlan::item(id);
    const auto* command = StudioMenuPlan::command(id);
    if (item && command) {
        if (item->action == StudioMenuAction::askInPalette) {
            openPalette(*x.model, id);
            return;
        }
        // Starting from browsing with no text, a command that needs an answer or a confirmation
        // always comes back as a question, and so moves to the palette.
        const auto s = StudioPaletteFlow::step(*command, StudioPaletteStage::browsing(), {}, x);
        using K = StudioPaletteStep::Kind;
        switch (s.kind) {
            case K::commit:
                if (command->perform) command->perform(x, s.value);
                break;
            case K::askForArgument:
            case K::askForConfirmation:
                openPalette(*x.model, id);
                break;
            case K::blocked:
            case K::rejected:
                // The menu offered something that is blocked by now; refreshing makes the reason
                // visible.
                refresh();
                break;
        }
        return;
    }
    if (const auto row = StudioMenuPlan::viewRow(id)) {
        if (row->viewBlock && row->viewBlock(x)) return;
        if (row->kind == StudioPaletteEntry::Kind::view && row->view) row->view(*x.model);
    }
}

StudioMenuFreshness::StudioMenuFreshness(studio::StudioViewModel* model,
                                         studio::StudioPianoRollController* pianoRoll,
                                         studio::StudioRoutingController* routing, QObject* parent)
    : QObject(parent), model_(model) {
    auto& bridge = StudioMenuBridge::shared();
    const auto again = [&bridge] { bridge.refresh(); };
    recording_ = recording();
    if (model) {
        connect(model, &studio::StudioViewModel::selectionChanged, this, again);
        connect(model, &studio::StudioViewModel::snapshotChanged, this, [this, again] {
            const bool now = recording();
            // Snapshots change for many causes, but only a flip of the recording state leads to a
            // refresh from here. Moving the play head alone does not.
            if (now == recording_) return;
            recording_ = now;
            again();
        });
    }
    if (pianoRoll) {
        // The roll announces every change as one; only its note selection counts.
        auto selected = std::make_shared<std::decay_t<decltype(pianoRoll->selection())>>(
            pianoRoll->selection());
        QPointer<studio::StudioPianoRollController> roll = pianoRoll;
        connect(pianoRoll, &studio::StudioPianoRollController::changed, this,
                [roll, selected, again] {
                    if (!roll || roll->selection() == *selected) return;
                    *selected = roll->selection();
                    again();
                });
    }
    if (routing)
        connect(routing, &studio::StudioRoutingController::selectedFxIDChanged, this, again);
}

// A missing model or snapshot counts as not recording, so the first snapshot causes a refresh only
// if it arrives already recording.
bool StudioMenuFreshness::recording() const {
    return model_ && model_->snapshot() && model_->snapshot()->transport.recording;
}

}  // namespace velkor::studio
