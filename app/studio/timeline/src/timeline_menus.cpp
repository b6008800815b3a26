/*
 * Builds the context menus of the timeline as plain lists of entries and turns a chosen entry into
 * a call on the view model. The two content functions only read a selection or snapshot, and the
 * action inside an entry already holds its clip, bar, gain or tick values. prepare() picks a menu,
 * keeps the list in built_ and publishes a variant copy of it; choose() then finds the entry by
 * its position in built_, so an index is valid only until the next prepare(). Renaming takes two
 * steps: choosing it records the clip and emits a signal, and commitRename() later sends the name.
 */
#include "velkor/studio/timeline/timeline_menus.hpp"

#include <QVariantMap>

#include <cstdio>

#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

using Entry = TimelineMenuEntry;
using Action = TimelineMenuAction;
using engine_client::StudioProjectSnapshot;
using engine_client::Uuid;

namespace {

// A divider takes up a position in the list like other entries, so the index given to choose()
// counts it.
Entry menu_divider() {
    Entry e;
    e.role = Entry::Role::divider;
    return e;
}

// The role keeps its default here; a caller that wants a submenu or a destructive entry sets it on
// the result.
Entry menu_button(std::string title, std::string terse, std::string teaching, Action a) {
    Entry e;
    e.title = std::move(title);
    e.terse = std::move(terse);
    e.teaching = std::move(teaching);
    e.action = std::move(a);
    return e;
}

// The first clip with that id, in track then clip order, says whether it is muted.
bool clip_muted(const StudioProjectSnapshot* s, const Uuid& id) {
    // With no snapshot, or an id that is not in it, the clip counts as audible and the menu offers
    // "Mute".
    if (!s) return false;
    for (const auto& t : s->tracks)
        for (const auto& c : t.clips)
            if (c.id == id) return c.muted;
    return false;
}

}  // namespace

// Rename, gain and mute need exactly one selected clip, while the delete entry closes the list for
// one clip or many. The snapshot serves just to read the mute state, so a null one still gives a
// full menu. prepare() asks for this menu only when the selection holds a clip.
std::vector<Entry> clipContextMenuContent(const StudioSelection& selection,
                                          const StudioProjectSnapshot* snapshot) {
    std::vector<Entry> out;
    const auto n = static_cast<long long>(selection.clipIDs.size());
    if (n == 1) {
        const Uuid c = *selection.clipIDs.begin();
        Action rename{.kind = Action::Kind::renameClip, .clip = c};
        out.push_back(menu_button("Rename Clip", "Rename Clip",
                                  "Change the name of this clip to describe what it contains.",
                                  rename));
        // The parent entry gets an empty action because its work is done by the submenu entries,
        // which choose() reaches through subIndex.
        Entry gain = menu_button(
            "Clip Gain", "Clip gain",
            "Adjust the playback level of this clip without changing its track fader.", {});
        gain.role = Entry::Role::submenu;
        // Label and value are paired by hand: "-6 dB" sends gainDB -6. A changed step needs both
        // halves edited.
        const std::pair<const char*, double> steps[] = {
            {"-12 dB", -12}, {"-6 dB", -6}, {"-3 dB", -3}, {"0 dB", 0}, {"+3 dB", 3}, {"+6 dB", 6}};
        for (const auto& [title, db] : steps)
            gain.submenu.push_back(menu_button(
                title, "", "", Action{.kind = Action::Kind::setClipGain, .clip = c, .gainDB = db}));
        out.push_back(std::move(gain));
        // The state is read once, when the menu is built, and the action stores its opposite: a
        // muted clip shows "Unmute" and sends muted = false.
        const bool muted = clip_muted(snapshot, c);
        const std::string title = muted ? "Unmute" : "Mute";
        out.push_back(
            menu_button(title, title + " clip",
                        "Silence or restore playback of this clip without changing its track mute.",
                        Action{.kind = Action::Kind::setClipMute, .clip = c, .muted = !muted}));
        out.push_back(menu_divider());
    }
    // 64 bytes are ample: the fixed text takes 13 characters, a long long at most 20, and one more
    // ends the string.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Delete %lld Clips", n);
    // Unlike the entries above, this action carries no clip id. perform() calls deleteSelection()
    // without arguments, so the model's selection at the moment of choosing counts, not the one
    // this menu was built from.
    Entry del = menu_button(n == 1 ? "Delete Clip" : buffer, "", "",
                            Action{.kind = Action::Kind::deleteSelection});
    del.role = Entry::Role::destructive;
    out.push_back(std::move(del));
    return out;
}

// The bar b uses the same numbering as the startBar of sections and the bar of markers. Without a
// snapshot the list stays empty, which makes prepare() return false.
std::vector<Entry> rulerContextMenuContent(const StudioProjectSnapshot* snapshot, int b) {
    std::vector<Entry> out;
    if (!snapshot) return out;
    const engine_client::StudioSectionSnapshot* section = nullptr;
    // A section covers its bars half-open: one that starts at bar 4 with 8 bars holds bars 4 to
    // 11, and bar 12 belongs to the next. Where sections overlap, the first in the list wins.
    for (const auto& s : snapshot->sections)
        if (s.startBar <= b && b < s.startBar + s.lengthBars) {
            section = &s;
            break;
        }
    // A marker must sit on exactly this bar, and the first one found is the one offered for
    // removal.
    const engine_client::StudioMarker* marker = nullptr;
    for (const auto& m : snapshot->markers)
        if (m.bar == b) {
            marker = &m;
            break;
        }
    out.push_back(menu_button(
        "Add Section Here", "Add section",
        "Mark a section of the arrangement starting at this bar for navigation, colouring and "
        "editing.",
        Action{.kind = Action::Kind::setSection, .name = "SECTION", .bar = b}));
    if (section)
        out.push_back(
            menu_button("Remove Section", "Remove section",
                        "Remove this section marker. The arrangement itself stays unchanged.",
                        Action{.kind = Action::Kind::removeSection, .id = section->id}));
    out.push_back(menu_divider());
    // The name comes from the number of markers present: with three in the snapshot the new one is
    // called "M4".
    out.push_back(menu_button("Add Marker Here", "Add marker",
                              "Place a reference marker at this bar for navigation.",
                              Action{.kind = Action::Kind::setMarker,
                                     .name = "M" + std::to_string(snapshot->markers.size() + 1),
                                     .bar = b}));
    if (marker)
        out.push_back(menu_button("Remove Marker", "Remove marker", "Remove this reference marker.",
                                  Action{.kind = Action::Kind::removeMarker, .id = marker->id}));
    out.push_back(menu_divider());
    if (section) {
        // A negative phase anchor is treated as 0 before the grid is built. The loop ends at the
        // first tick of the bar after the section, so a section at bar 4 with 8 bars loops from
        // the start of bar 4 to the start of bar 12.
        const auto grid = make_bar_grid(snapshot->timeSignature,
                                        std::max<int64_t>(0, snapshot->phaseAnchorTicks));
        out.push_back(menu_button(
            "Loop " + section->name, "Loop this section",
            "Repeat this section over and over while the song plays, so you can play along to "
            "it. When the play head reaches the end of the section it jumps straight back to the "
            "start, with no gap and no drift.",
            Action{.kind = Action::Kind::setLoop,
                   .startTicks = tick_for_bar_index(grid, section->startBar),
                   .endTicks = tick_for_bar_index(grid, section->startBar + section->lengthBars)}));
    }
    // This depends on the transport alone, so the loop can be cleared from a click on whichever
    // bar.
    if (snapshot->transport.loopRegion)
        out.push_back(menu_button("Clear Loop", "Stop repeating",
                                  "Turn the loop off. The song plays straight through again from "
                                  "wherever the play head is. Nothing you recorded or edited "
                                  "changes.",
                                  Action{.kind = Action::Kind::clearLoop}));
    return out;
}

// The height is tested first, so a click above 52 opens the ruler menu even while clips are
// selected; at exactly 52 the selection decides. Without a click position the selection decides as
// well.
TimelineMenuKind timelineMenuKind(std::optional<double> clickY, bool hasSelectedClips) {
    if (clickY && *clickY < 52) return TimelineMenuKind::ruler;
    return hasSelectedClips ? TimelineMenuKind::clip : TimelineMenuKind::none;
}

namespace {

QVariantList menu_variants(const std::vector<Entry>& entries) {
    // The enum value is the index into this table, so the strings must stand in the order of
    // Entry::Role, and a new role needs a string here.
    static const char* roles[] = {"action", "destructive", "divider", "submenu"};
    QVariantList out;
    for (const auto& e : entries) {
        QVariantMap m;
        m["title"] = QString::fromStdString(e.title);
        m["role"] = QString::fromLatin1(roles[static_cast<int>(e.role)]);
        m["terse"] = QString::fromStdString(e.terse);
        m["teaching"] = QString::fromStdString(e.teaching);
        // Submenus are converted by the same function, and the recursion stops at an entry whose
        // submenu is empty. The action is not exported, which is why a choice comes back as a
        // position.
        m["submenu"] = menu_variants(e.submenu);
        out.push_back(m);
    }
    return out;
}

}  // namespace

StudioTimelineMenuPresenter::StudioTimelineMenuPresenter(QObject* parent) : QObject(parent) {}

void StudioTimelineMenuPresenter::setModel(QObject* model) {
    if (model == modelObject_) return;
    modelObject_ = model;
    // An object of another type gives a null model_; prepare() then yields an empty menu.
    model_ = qobject_cast<StudioViewModel*>(model);
    emit modelChanged();
}

QString StudioTimelineMenuPresenter::editingClipID() const {
    return editingClipID_ ? QString::fromStdString(editingClipID_->text()) : QString();
}

bool StudioTimelineMenuPresenter::prepare(double clickY, bool hasClick, int contextBar) {
    // Clearing first means that a call without a model, or one that finds no menu to show, leaves
    // no older entries for choose() to act on.
    built_.clear();
    if (model_) {
        const auto* s = model_->snapshot() ? &*model_->snapshot() : nullptr;
        switch (timelineMenuKind(hasClick ? std::optional(clickY) : std::nullopt,
                                 !model_->selection().clipIDs.empty())) {
            case TimelineMenuKind::none:
                break;
            case TimelineMenuKind::clip:
                built_ = clipContextMenuContent(model_->selection(), s);
                break;
            case TimelineMenuKind::ruler:
                built_ = rulerContextMenuContent(s, contextBar);
                break;
        }
    }
    // The variant list is replaced and announced even when it is empty, so it stays in step with
    // built_. The return value says whether there is something to show.
    entriesList_ = menu_variants(built_);
    emit entriesChanged();
    return !built_.empty();
}

// A negative subIndex means the top-level entry itself. An index outside the list does nothing,
// and a subIndex past the end of the submenu does not fall back to the action of the parent.
void StudioTimelineMenuPresenter::choose(int index, int subIndex) {
    if (index < 0 || index >= static_cast<int>(built_.size())) return;
    const Entry& e = built_[index];
    if (subIndex >= 0) {
        if (subIndex < static_cast<int>(e.submenu.size())) perform(e.submenu[subIndex].action);
        return;
    }
    perform(e.action);
}

void StudioTimelineMenuPresenter::perform(const TimelineMenuAction& a) {
    // Rename comes before the model check because it calls nothing on the model. The id is stored
    // before the signal, so a handler that asks for editingClipID() gets the new clip.
    if (a.kind == Action::Kind::renameClip) {
        editingClipID_ = a.clip;
        emit renameRequested();
        return;
    }
    if (!model_) return;
    switch (a.kind) {
        case Action::Kind::none:
        // Rename has already returned above; it is listed to keep the switch complete.
        case Action::Kind::renameClip:
            break;
        case Action::Kind::setClipGain:
            model_->setClipGain(a.clip, a.gainDB);
            break;
        case Action::Kind::setClipMute:
            model_->setClipMute(a.clip, a.muted);
            break;
        case Action::Kind::deleteSelection:
            model_->deleteSelection();
            break;
        case Action::Kind::setSection:
            model_->setSection(a.name, a.bar);
            break;
        case Action::Kind::removeSection:
            model_->removeSection(a.id);
            break;
        case Action::Kind::setMarker:
            model_->setMarker(a.name, a.bar);
            break;
        case Action::Kind::removeMarker:
            model_->removeMarker(a.id);
            break;
        case Action::Kind::setLoop:
            model_->setLoop(a.startTicks, a.endTicks);
            break;
        case Action::Kind::clearLoop:
            model_->clearLoop();
            break;
    }
}

void StudioTimelineMenuPresenter::commitRename(const QString& name) {
    // A name without a preceding rename choice, or without a model, is dropped. Otherwise the text
    // is passed on as typed, and this function leaves editingClipID_ set.
    if (!editingClipID_ || !model_) return;
    model_->renameClip(*editingClipID_, name.toStdString());
}

}  // namespace velkor::studio
