/*
 * Feeds the header column in QML with rows built from the view model and sends the user's actions
 * back to it. A change of snapshot, expanded take lanes or visible automation lanes triggers a
 * refresh, which builds a full new row list, compares it with the stored one and reports only the
 * differences. Actions take the other direction: the track id text is looked up in the current
 * snapshot first, and the view model is called only when the track is found. Rows are never edited
 * by an action itself; they change through the next refresh.
 */
#include "velkor/studio/timeline/track_header/track_header_column_model.hpp"

#include <QColor>

#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"
#include "velkor/studio/timeline/timeline_math.hpp"
#include "velkor/studio/timeline/track_header/track_header.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

namespace {

namespace H = StudioTrackHeader;
using engine_client::StudioAutoTarget;
using engine_client::StudioTrackSnapshot;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Turns the entries into maps whose keys QML reads by name. Action and argument pass through
// unchanged, because the trigger method compares and parses them exactly as the presenter wrote
// them.
QVariantList menu_list(const std::vector<H::MenuEntry>& menu) {
    QVariantList out;
    for (const auto& e : menu)
        out.push_back(QVariantMap{{"title", qs(e.title)},
                                  {"action", qs(e.action)},
                                  {"argument", qs(e.argument)},
                                  {"enabled", e.enabled},
                                  {"checkable", e.checkable},
                                  {"checked", e.checked},
                                  {"destructive", e.destructive}});
    return out;
}

// The field helpID becomes the key helpId, the same spelling the slot map uses; a misspelt key
// would read as undefined in QML without an error.
QVariantMap glyph_map(const H::GlyphButton& b) {
    return {{"glyph", qs(b.glyph)},
            {"on", b.on},
            {"accessibleName", qs(b.accessibleName)},
            {"helpId", qs(b.helpID)}};
}

// The same for every track: built once.
const QVariantList& color_menu() {
    static const QVariantList menu = menu_list(H::colorMenu());
    return menu;
}

// Returned by reference and then put into each header. Qt's containers share their data until one
// is changed, so a header does not copy the entries.
const QVariantList& height_menu() {
    static const QVariantList menu = menu_list(H::heightMenu());
    return menu;
}

// QML receives the kind as text, so these strings must stay in step with what the view compares
// against.
QString slot_kind(H::SlotKind k) {
    switch (k) {
        case H::SlotKind::chip:
            return "chip";
        case H::SlotKind::addMenu:
            return "addMenu";
        case H::SlotKind::stemBadge:
            break;
    }
    return "stemBadge";
}

// Collects everything a track row shows into one map. Rows are compared by this map, so a value
// the view needs must be in it, or a change to that value alone would never be reported.
QVariantMap track_header(const StudioTrackSnapshot& t, const StudioViewModel& vm) {
    // Points at the snapshot inside the view model rather than a copy, so it is valid only while
    // that snapshot stays in place; nothing keeps it beyond this call.
    const auto* project = vm.snapshot() ? &*vm.snapshot() : nullptr;
    const auto& lanes = vm.visibleAutomationLanes();
    const QString name = qs(t.name);
    const auto slot = H::instrumentSlot(t, project);
    // A chip or an add menu has no colour token, so its colour becomes transparent instead of a
    // lookup with an empty name.
    const QVariantMap slotMap{
        {"kind", slot_kind(slot.kind)},
        {"text", qs(slot.text)},
        {"opensPanel", slot.opensPanel},
        {"helpId", qs(slot.help.id)},
        {"terse", qs(slot.help.terse)},
        {"teaching", qs(slot.help.teaching)},
        {"accessibleName", qs(slot.accessibleName)},
        {"accessibleValue", qs(slot.accessibleValue)},
        {"accessibleHint", qs(slot.accessibleHint)},
        {"color",
         slot.colorToken.empty() ? QColor(Qt::transparent) : theme::studio_token(slot.colorToken)},
        {"menu", menu_list(slot.menu)}};
    // Empty when the stored colour is not recognised; the map below then uses the "faint" token,
    // so the swatch always has a colour.
    const auto swatch = H::trackColorSwatch(t.color);
    const auto origin = H::originNote(t);
    // The origin keys are present even without an origin, as empty strings next to hasOrigin
    // false, so bindings do not meet an undefined value.
    return {
        {"kind", "track"},
        {"name", name},
        {"stemColor", theme::studio_token(H::stemColorToken(t.kind))},
        {"showExpander", t.takeLane.has_value() && !vm.expandedTakeLanes().contains(t.id)},
        {"expanderLabel", "Show takes for " + name},
        {"slot", slotMap},
        {"mute", glyph_map(H::muteButton(t))},
        {"solo", glyph_map(H::soloButton(t))},
        {"arm", glyph_map(H::armButton(t))},
        {"automation", glyph_map(H::automationLabel(t, lanes))},
        {"automationMenu", menu_list(H::automationMenu(t, lanes))},
        {"volumeDB", t.volumeDB},
        {"swatch", swatch ? theme::studio_rgb(*swatch) : theme::studio_token("faint")},
        {"colorMenu", color_menu()},
        {"colorLabel", "Color for " + name},
        {"heightMenu", height_menu()},
        {"heightLabel", "Height for " + name},
        {"hasOrigin", origin.has_value()},
        {"originSymbol", origin ? qs(origin->symbol) : QString()},
        {"originText", origin ? qs(origin->text) : QString()},
        {"originHelpId", origin ? qs(origin->helpID) : QString()},
        {"accessibleName", "Track " + name},
        {"accessibleValue", qs(H::accessibilitySummary(t))},
        {"rowMenu", menu_list(H::rowMenu(t, project))},
    };
}

// A track without a take lane gives "0 takes, expanded", but its row then has the kind "none".
QVariantMap take_lane_header(const StudioTrackSnapshot& t) {
    const int n = t.takeLane ? static_cast<int>(t.takeLane->takes.size()) : 0;
    return {{"kind", "takeLane"},
            {"name", qs(t.name)},
            {"accessibleName", "Takes for " + qs(t.name)},
            {"accessibleValue", QString::number(n) + " takes, expanded"}};
}

QVariantMap automation_header(const StudioTrackSnapshot& t, StudioAutoTarget target) {
    // Binds a reference to one of the two point lists without copying it. Any target other than
    // volume reads the pan list, as the presenter does.
    const auto& points = target == StudioAutoTarget::volume ? t.volumeAutomation : t.panAutomation;
    const QString lane = qs(std::string(engine_client::raw_value(target)));
    return {{"kind", "automation"},
            {"name", qs(t.name)},
            {"target", lane},
            {"hasPoints", !points.empty()},
            {"clearLabel", "Clear " + lane + " automation on " + qs(t.name)},
            {"hideLabel", "Hide " + lane + " automation lane"},
            {"accessibleName", lane + " automation lane for " + qs(t.name)},
            {"accessibleValue", QString::number(points.size()) + " points"}};
}

// Text that names no target gives an empty result, and the callers then do nothing.
std::optional<StudioAutoTarget> target_named(const QString& raw) {
    return engine_client::from_raw<StudioAutoTarget>(raw.toStdString());
}

}  // namespace

StudioTrackHeaderColumnModel::StudioTrackHeaderColumnModel(QObject* parent)
    : QAbstractListModel(parent) {}

StudioTrackHeaderColumnModel::~StudioTrackHeaderColumnModel() = default;

// Accepts the view model itself or an object with a viewModel property. The property is read once,
// at this call. Null, or an object that has neither, detaches the column and empties it.
void StudioTrackHeaderColumnModel::setSource(QObject* source) {
    if (source_ == source) return;
    source_ = source;
    auto* vm = qobject_cast<StudioViewModel*>(source);
    if (!vm && source)
        vm = qobject_cast<StudioViewModel*>(source->property("viewModel").value<QObject*>());
    // The rows are replaced before sourceChanged goes out, so a listener already sees the new
    // content.
    setViewModel(vm);
    emit sourceChanged();
}

void StudioTrackHeaderColumnModel::setViewModel(StudioViewModel* model) {
    if (model_ == model) return;
    // Without this, the former view model would go on triggering refreshes and scroll signals here
    // after the switch.
    for (auto& c : connections_)
        disconnect(c);
    connections_.clear();
    model_ = model;
    if (model) {
        // These three signals cover the inputs of the row list: the snapshot and the two lane
        // sets. An input added to the row building needs its signal here too.
        for (auto signal :
             {&StudioViewModel::snapshotChanged, &StudioViewModel::expandedTakeLanesChanged,
              &StudioViewModel::visibleAutomationLanesChanged})
            connections_.push_back(connect(model, signal, this, [this] { refresh(); }));
        // Scrolling moves no row within the list, so the signal is passed straight on without
        // rebuilding anything.
        connections_.push_back(connect(model, &StudioViewModel::scrollYChanged, this,
                                       &StudioTrackHeaderColumnModel::scrollYChanged));
    }
    // Run once by hand, since a view model that already holds a snapshot need not signal again.
    // With a null model this removes the rows.
    refresh();
    emit scrollYChanged();
}

// The model pointer is a QPointer and turns null when the view model is destroyed, so this falls
// back to 0.
double StudioTrackHeaderColumnModel::scrollY() const {
    return model_ ? model_->scrollY() : 0.0;
}

bool StudioTrackHeaderColumnModel::hasSnapshot() const {
    return model_ && model_->snapshot().has_value();
}

void StudioTrackHeaderColumnModel::setSoundPicker(StudioSoundPicker* picker) {
    if (soundPicker_ == picker) return;
    soundPicker_ = picker;
    emit soundPickerChanged();
}

// A flat list has no children, so a valid parent must report 0, as Qt expects of list models.
int StudioTrackHeaderColumnModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant StudioTrackHeaderColumnModel::data(const QModelIndex& index, int role) const {
    // Refuses positions outside the stored rows, so an index kept from before a removal gives an
    // empty value.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case KindRole:
            return r.kind;
        case RowYRole:
            return r.y;
        case RowHeightRole:
            return r.height;
        case TrackIdRole:
            return r.trackId;
        case HeaderRole:
            return r.header;
        default:
            return {};
    }
}

QHash<int, QByteArray> StudioTrackHeaderColumnModel::roleNames() const {
    return {{KindRole, "kind"},
            {RowYRole, "rowY"},
            {RowHeightRole, "rowHeight"},
            {TrackIdRole, "trackId"},
            {HeaderRole, "header"}};
}

// Works out the complete list afresh and changes nothing in the object, which lets refresh compare
// old and new. Without a view model or a snapshot the list is empty.
std::vector<StudioTrackHeaderColumnModel::Row> StudioTrackHeaderColumnModel::buildRows() const {
    std::vector<Row> out;
    if (!model_ || !model_->snapshot()) return out;
    const auto& snap = *model_->snapshot();
    const auto layout = StudioRowLayoutBuilder::rows(&snap, model_->expandedTakeLanes(),
                                                     model_->visibleAutomationLanes());
    out.reserve(layout.size());
    for (const auto& row : layout) {
        const auto& id = row_track_id(row.kind);
        const StudioTrackSnapshot* track = nullptr;
        // Looks through all tracks for each row, so the cost grows with rows times tracks: 64
        // plain track rows over 64 tracks make 4096 id comparisons per refresh.
        for (const auto& t : snap.tracks)
            if (t.id == id) track = &t;
        Row r;
        r.y = row.y;
        r.height = row.height;
        // Taken from the layout row and not from the track, so it is filled in even when the track
        // is not found.
        r.trackId = qs(id.text());
        // A row whose track is missing keeps its place and shows nothing.
        if (std::holds_alternative<StudioTrackRowKind>(row.kind)) {
            r.kind = track ? "track" : "none";
            if (track) r.header = track_header(*track, *model_);
        } else if (std::holds_alternative<StudioTakeLaneRowKind>(row.kind)) {
            // The track may exist without a take lane. The kind is then "none" although the header
            // map is filled, so the view has to go by the kind.
            r.kind = track && track->takeLane ? "takeLane" : "none";
            if (track) r.header = take_lane_header(*track);
        } else {
            // The last branch takes for granted that the only remaining kind is automation;
            // std::get would throw for any other, so a new row kind needs its own branch above.
            const auto target = std::get<StudioAutomationRowKind>(row.kind).target;
            r.kind = track ? "automation" : "none";
            if (track) r.header = automation_header(*track, target);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Brings the stored rows in line with a new list by position. Going from 5 rows to 7 compares rows
// 0 to 4 and inserts 5 and 6; going back compares 0 to 4 and removes 5 and 6. A track inserted at
// the top therefore shows up as changed rows plus one insertion at the end.
void StudioTrackHeaderColumnModel::refresh() {
    auto next = buildRows();
    const size_t common = std::min(next.size(), rows_.size());
    for (size_t i = 0; i < common; ++i) {
        if (rows_[i] == next[i]) continue;
        // Stored before the signal is sent, because views answer dataChanged by reading the row
        // again at once.
        rows_[i] = std::move(next[i]);
        const auto at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
    if (next.size() > rows_.size()) {
        // Qt needs the range announced before the rows change, and the last index is inclusive,
        // hence the minus one.
        beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(next.size()) - 1);
        for (size_t i = rows_.size(); i < next.size(); ++i)
            rows_.push_back(std::move(next[i]));
        endInsertRows();
    } else if (next.size() < rows_.size()) {
        // The first index removed equals the new size, so the rows that stay keep their positions.
        beginRemoveRows({}, static_cast<int>(next.size()), static_cast<int>(rows_.size()) - 1);
        rows_.resize(next.size());
        endRemoveRows();
    }
    // Checked after the rows are up to date, so a listener finds both in agreement. It compares
    // with the remembered state to signal only a real switch, not each poll.
    if (hasSnapshot() != hadSnapshot_) {
        hadSnapshot_ = hasSnapshot();
        emit hasSnapshotChanged();
    }
}

double StudioTrackHeaderColumnModel::knobX(double volumeDB, double width) const {
    return H::volumeKnobX(volumeDB, width);
}

namespace {

// The gate before each row action. It gives null for no view model, no snapshot, text that is not
// an id, or a track no longer present, and writes the id only on success. The pointer leads into
// the current snapshot and must not be kept past a change of it; the id is a copy and may be.
const StudioTrackSnapshot* find_track(const StudioViewModel* vm, const QString& trackId, Uuid* id) {
    if (!vm || !vm->snapshot()) return nullptr;
    const auto parsed = Uuid::parse(trackId.toStdString());
    if (!parsed) return nullptr;
    for (const auto& t : vm->snapshot()->tracks)
        if (t.id == *parsed) {
            *id = t.id;
            return &t;
        }
    return nullptr;
}

}  // namespace

// The name is passed on as typed, without trimming and without a test for empty text.
void StudioTrackHeaderColumnModel::rename(const QString& trackId, const QString& name) {
    Uuid id;
    if (find_track(model_, trackId, &id)) model_->renameTrack(id, name.toStdString());
}

void StudioTrackHeaderColumnModel::toggleMute(const QString& trackId) {
    Uuid id;
    // The new state is the opposite of what the current snapshot says, and not of what the header
    // last displayed.
    if (const auto* t = find_track(model_, trackId, &id)) model_->setTrackMute(id, !t->muted);
}

void StudioTrackHeaderColumnModel::toggleSolo(const QString& trackId) {
    Uuid id;
    if (const auto* t = find_track(model_, trackId, &id)) model_->setTrackSolo(id, !t->soloed);
}

void StudioTrackHeaderColumnModel::toggleArm(const QString& trackId) {
    Uuid id;
    // Here the view model does the flipping itself, so only the id is needed from the lookup.
    if (find_track(model_, trackId, &id)) model_->toggleArm(id);
}

void StudioTrackHeaderColumnModel::toggleTakeLane(const QString& trackId) {
    Uuid id;
    if (find_track(model_, trackId, &id)) model_->toggleTakeLane(id);
}

void StudioTrackHeaderColumnModel::openInstrumentPanel(const QString& trackId) {
    Uuid id;
    if (find_track(model_, trackId, &id)) model_->openInstrumentPanel(id);
}

void StudioTrackHeaderColumnModel::clearLane(const QString& trackId, const QString& target) {
    Uuid id;
    // The target is parsed first; an unknown name ends the action before the track is looked up.
    const auto t = target_named(target);
    if (t && find_track(model_, trackId, &id)) model_->clearAutoLane(id, *t);
}

void StudioTrackHeaderColumnModel::hideLane(const QString& trackId, const QString& target) {
    Uuid id;
    const auto t = target_named(target);
    // Only asks for the lane to be hidden and leaves the points to the view model. The row
    // disappears only when the layout no longer lists it.
    if (t && find_track(model_, trackId, &id)) model_->setAutoLaneVisible(id, *t, false);
}

// A callback that is set takes precedence over the sound picker. Having neither counts the same as
// an unanswered question: an empty result.
std::optional<std::string> StudioTrackHeaderColumnModel::askOne(const std::string& prompt) {
    if (pickOne) return pickOne(prompt);
    if (!soundPicker_) return std::nullopt;
    const auto path = soundPicker_->pickOne(qs(prompt));
    return path ? std::optional(path->string()) : std::nullopt;
}

// Uses the same precedence as the single question, with an empty list standing for no answer. The
// picker's paths are turned into plain strings for the view model.
std::vector<std::string> StudioTrackHeaderColumnModel::askMany(const std::string& prompt) {
    if (pickMany) return pickMany(prompt);
    std::vector<std::string> out;
    if (!soundPicker_) return out;
    for (const auto& p : soundPicker_->pickMany(qs(prompt)))
        out.push_back(p.string());
    return out;
}

// Runs the menu entry whose action text matches, and an unknown action does nothing. The track is
// looked up again on each call, since the menu may have been open while the project changed.
void StudioTrackHeaderColumnModel::trigger(const QString& trackId, const QString& action,
                                           const QString& argument, bool checked) {
    Uuid id;
    // This also returns when there is no view model, so the branches that ask no question can use
    // it without another test.
    if (!find_track(model_, trackId, &id)) return;
    const std::string a = action.toStdString();
    // The model outlives a modal question only if it is still here after it.
    QPointer<StudioTrackHeaderColumnModel> self(this);
    if (a == H::kRemoveInstrument) {
        model_->removeInstrument(id, argument.toStdString());
    } else if (a == H::kEditInstrument) {
        model_->openInstrumentPanel(id);
    } else if (a == H::kAddSynth) {
        model_->addInstrument(id);
    } else if (a == H::kAddSampler) {
        const auto path = askOne("Pick a recording to play across the keyboard.");
        // The question may run an event loop in which this object or the view model is destroyed.
        // The self pointer must be tested first, because model_ is a member and may not be read
        // once this object is gone. The id and the path are locals and stay valid.
        if (self && model_ && path) model_->loadSamplerSound(id, *path, H::kSamplerRootPitch);
    } else if (a == H::kAddDrumRack) {
        const auto paths =
            askMany("Pick up to " + std::to_string(H::kDrumRackPads) + " sounds, one per pad.");
        // Uses the same order of tests as for the sampler. An empty answer leaves the track as it
        // is.
        if (self && model_ && !paths.empty()) model_->loadDrumRack(id, paths);
    } else if (a == H::kDeleteTrack) {
        model_->deleteTrack(id);
    } else if (a == H::kSetLaneVisible) {
        // The only action that reads the checked flag, which holds the entry's new state and not
        // the old one.
        if (const auto t = target_named(argument)) model_->setAutoLaneVisible(id, *t, checked);
    } else if (a == H::kSetColor) {
        if (const auto c =
                engine_client::from_raw<engine_client::StudioTrackColor>(argument.toStdString()))
            model_->setTrackColor(id, *c);
    } else if (a == H::kSetHeight) {
        bool ok = false;
        // toInt gives 0 for text it cannot read, so the flag and not the number tells failure:
        // "160" sets 160, "tall" changes nothing.
        const int h = argument.toInt(&ok);
        if (ok) model_->setTrackHeight(id, h);
    }
}

}  // namespace velkor::studio
