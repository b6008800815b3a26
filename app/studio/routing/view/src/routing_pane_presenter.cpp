/*
 * Turns the controller's state into what the routing pane shows, and the pane's actions into
 * controller calls. A controller signal leads to refresh(), which rebuilds the view, the host and
 * send rows and the selected effect from scratch; the row models and the equality checks then cut
 * this down to real changes before anything is announced. The effect editor is fed from the same
 * refresh and acts on the last effect it was given. Hosts travel to the interface and back as
 * text, which the actions parse again.
 */
#include "routing_pane_presenter.hpp"

#include <QSet>
#include <algorithm>
#include <cstdio>

#include "routing_drawing.hpp"
#include "routing_help.hpp"
#include "velkor/studio/kit/param_unit.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

namespace refs = engine_client::StudioNodeRefs;
namespace kinds = engine_client::StudioFxKinds;
using theme::studio_token;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The knob's unit for an effect parameter's unit text ("decibels", "plain", …).
std::string fx_knob_unit(const std::string& specUnit) {
    return std::string(
        studio::kit::StudioParamUnit::forSpecUnit(QString::fromStdString(specUnit)).rawValue());
}

}  // namespace

// ---- rows ----

StudioRoutingRowModel::StudioRoutingRowModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

int StudioRoutingRowModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : count();
}

QVariant StudioRoutingRowModel::data(const QModelIndex& index, int role) const {
    // Roles are numbered from Qt::UserRole in the order given to the constructor, so UserRole + 2
    // is the third value of a row.
    const int col = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= count() || col < 0 || col >= roles_.size()) return {};
    // value() yields an empty QVariant if the row has fewer values than there are roles.
    return rows_[index.row()].values.value(col);
}

QHash<int, QByteArray> StudioRoutingRowModel::roleNames() const {
    QHash<int, QByteArray> names;
    // The numbering must match the one data() decodes.
    for (int i = 0; i < roles_.size(); ++i)
        names.insert(Qt::UserRole + i, roles_[i]);
    return names;
}

QVariant StudioRoutingRowModel::value(int row, const QByteArray& role) const {
    const auto col = roles_.indexOf(role);
    // An unknown role or a row out of range gives an empty QVariant, as data() does.
    if (row < 0 || row >= count() || col < 0) return {};
    return rows_[row].values.value(col);
}

int StudioRoutingRowModel::indexOf(const QString& key) const {
    for (int i = 0; i < count(); ++i)
        if (rows_[i].key == key) return i;
    return -1;
}

// Overwrites a row in place; the caller ensures that the row exists and has the same key. Views
// hear just about the roles that differ.
void StudioRoutingRowModel::replace(int row, Row next) {
    auto& cur = rows_[row];
    if (cur.values == next.values) return;
    QList<int> changed;
    for (int i = 0; i < roles_.size(); ++i)
        if (cur.values.value(i) != next.values.value(i)) changed << Qt::UserRole + i;
    // The comparison above must come first, as this discards the old values.
    cur = std::move(next);
    emit dataChanged(index(row), index(row), changed);
}

// Changes the list into next with as few model signals as its order allows, so views can keep the
// items of rows that stay. From a, b, c to a, c, d it removes b, compares a and c in place and
// inserts d at 2.
void StudioRoutingRowModel::update(std::vector<Row> next) {
    // Taken before any removal, for the comparison at the end.
    const int before = count();
    QSet<QString> nextKeys;
    for (const auto& r : next)
        nextKeys.insert(r.key);
    // Runs backwards so that erasing a row does not shift the ones still to be checked.
    for (int i = count() - 1; i >= 0; --i) {
        if (nextKeys.contains(rows_[i].key)) continue;
        beginRemoveRows({}, i, i);
        rows_.erase(rows_.begin() + i);
        endRemoveRows();
    }
    // The rows that stay must keep their order for a row-by-row update.
    QSet<QString> kept;
    for (const auto& r : rows_)
        kept.insert(r.key);
    // The keys present both before and after, in their new order.
    std::vector<QString> order;
    for (const auto& r : next)
        if (kept.contains(r.key)) order.push_back(r.key);
    // A key that occurs twice in next can make the lengths differ; that also counts as a different
    // order and leads to the reset.
    bool sameOrder = order.size() == rows_.size();
    for (std::size_t i = 0; sameOrder && i < order.size(); ++i)
        sameOrder = order[i] == rows_[i].key;
    // A reordering, such as a, b to b, a, is handled as a reset instead of row moves.
    if (!sameOrder) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
    } else {
        // Before step j, rows 0 to j - 1 already equal next. As the surviving rows are in order, a
        // mismatch at j means that next[j] is new; inserting it pushes the rest down to be matched
        // later.
        for (int j = 0; j < static_cast<int>(next.size()); ++j) {
            // Past the end of the current rows there is nothing to compare with, and the new row
            // is appended.
            if (j < count() && rows_[j].key == next[j].key) {
                replace(j, std::move(next[j]));
                continue;
            }
            beginInsertRows({}, j, j);
            rows_.insert(rows_.begin() + j, std::move(next[j]));
            endInsertRows();
        }
    }
    // One row removed and one added leaves the count as it was, and no signal is sent.
    if (count() != before) emit countChanged();
}

// ---- texts and rules ----

std::string routing_proposed_node_name(const StudioRoutingState& state, StudioRouteNodeKind kind) {
    // Counts nodes of the same kind alone: with two buses and one group the next bus is "Bus 3"
    // and the next group "Group 2".
    const auto n = std::count_if(state.nodes.begin(), state.nodes.end(),
                                 [&](const auto& node) { return node.kind == kind; });
    return std::string(kind == StudioRouteNodeKind::bus ? "Bus " : "Group ") +
           std::to_string(n + 1);
}

// Returns the name of a theme token, not a colour; refresh() looks the colour up.
std::string routing_host_tint(const StudioRoutingController& controller, const StudioNodeRef& ref) {
    if (refs::isMaster(ref)) return "purple";
    if (std::holds_alternative<engine_client::StudioNodeRefBus>(ref)) return "cyan";
    const auto& id = refs::idOf(ref);
    for (const auto& t : controller.tracks()) {
        // Tracks are matched by engine id, and one that is not in the controller's list falls
        // through to "stemOther".
        if (t.engineID != id) continue;
        switch (t.kind) {
            case engine_client::StudioStemKind::vocals:
                return "stemVocals";
            case engine_client::StudioStemKind::drums:
                return "stemDrums";
            case engine_client::StudioStemKind::bass:
                return "stemBass";
            case engine_client::StudioStemKind::other:
                return "stemOther";
            case engine_client::StudioStemKind::imported:
                return "stemImported";
        }
    }
    return "stemOther";
}

RoutingTapHelp routing_tap_help(StudioTap tap) {
    RoutingTapHelp h;
    h.hint = tap == StudioTap::pre
                 ? "Pre-fader, so pulling the fader down leaves the send up \u2014 but PRE-EQ: "
                   "this send does not carry the channel EQ. Mute and solo still silence it."
                 : "Post-fader, post-pan, post-EQ. Muting or soloing the source silences this "
                   "send.";
    const auto entry = routing_help_entry("routing.tap");
    h.terse = entry ? entry->terse : "Tap point";
    // The catalog text is general, so the hint for the present tap is added as a last paragraph.
    // It is shown even if the catalog has no entry.
    h.teaching = (entry ? entry->teaching : std::string()) + "\n\nRight now: " + h.hint;
    return h;
}

std::optional<std::string> fx_latency_note(StudioFxKind kind) {
    const int frames = kinds::latencyFrames(kind);
    if (frames < 1) return std::nullopt;
    char ms[32];
    // Dividing by 48 frames per millisecond assumes a rate of 48 kHz: 240 frames read as 5.0 ms.
    std::snprintf(ms, sizeof ms, "%.1f", frames / 48.0);
    return "Adds " + std::to_string(frames) + " frames of latency (about " + ms +
           " ms). Parallel paths are delay-compensated by the engine.";
}

// ---- effect editor ----

StudioFxEditorPresenter::StudioFxEditorPresenter(QObject* parent)
    : QObject(parent),
      params_(new StudioRoutingRowModel(
          {"key", "label", "isSwitch", "value", "valueText", "stored", "accent", "helpID",
           "minValue", "maxValue", "defaultValue", "unit", "clearLabel"},
          this)) {}

// Looks in three places: the value stored on the effect, the default from the parameter's spec,
// and 0 for a key the effect's kind does not have.
double StudioFxEditorPresenter::paramValue(const std::string& key) const {
    if (!fx_) return 0;
    if (auto it = fx_->params.find(key); it != fx_->params.end()) return it->second;
    const auto spec = kinds::spec(fx_->kind, key);
    return spec ? spec->defaultValue : 0;
}

void StudioFxEditorPresenter::show(StudioRoutingController* controller,
                                   const std::optional<StudioFx>& fx) {
    controller_ = controller;
    // Without an effect or a controller the view keeps its defaults and the rows stay empty, which
    // clears what was shown before.
    View v;
    std::vector<StudioRoutingRowModel::Row> rows;
    // The last effect shown stays the target of the editor's actions, which
    // find it (or not) in the focused chain when they run.
    if (fx) fx_ = fx;
    if (fx && controller) {
        const std::string label = kinds::label(fx->kind);
        v.shown = true;
        v.fxID = qs(fx->id);
        v.kindLabel = qs(label);
        v.title = qs(label).toUpper();
        v.bypassed = fx_bypassed(*fx);
        v.bypassText = v.bypassed ? "BYPASSED" : "ACTIVE";
        v.bypassHelpID = v.bypassed ? "routing.fxBypass.bypassed" : "routing.fxBypass.active";
        v.bypassAccessibleLabel = qs("Bypass " + label);
        v.keyShown = kinds::acceptsSidechain(fx->kind);
        v.keyText = fx->sidechain ? qs("KEY: " + controller->displayName(*fx->sidechain))
                                  : QStringLiteral("KEY: INTERNAL");
        v.latencyNote = qs(fx_latency_note(fx->kind).value_or(""));
        v.automationNote =
            qs(engine_client::StudioRoutingCapability::fxAutomationNote(fx->kind).value_or(""));
        v.automationAccessibleLabel = qs("Automation on " + label + " parameters");
        v.deleteAccessibleLabel = qs("Delete " + label);
        for (const auto& spec : kinds::paramSpecs(fx->kind)) {
            // Records whether a value is stored, not whether it differs: a parameter stored at its
            // default still gets the "cyan" accent.
            const bool set = fx->params.contains(spec.key);
            const double value = paramValue(spec.key);
            // The values must follow the order of the role names in the constructor, since the
            // model finds them by position.
            rows.push_back(
                {qs(spec.key),
                 {qs(spec.key), qs(spec.label), spec.isSwitch, value, qs(spec.format(value)), set,
                  studio_token(set ? "cyan" : "faderCap"), qs(routing_fx_param_help_id(spec.key)),
                  spec.minValue, spec.maxValue, spec.defaultValue, qs(fx_knob_unit(spec.unit)),
                  qs("Clear " + spec.label + ", returning it to the default")}});
        }
    }
    // Done before the early return below, because a parameter can change while the rest of the
    // view stays equal. The rows send their own signals.
    params_->update(std::move(rows));
    if (v == view_) return;
    view_ = std::move(v);
    emit changed();
}

void StudioFxEditorPresenter::toggleBypass() {
    if (!controller_ || !fx_) return;
    // The new state is the opposite of the copy held in fx_, which the next show() with an effect
    // replaces.
    controller_->setFxBypass(controller_->focus(), fx_->id, !fx_bypassed(*fx_));
}

// Built afresh on each call, so the answers fit the focus at that moment.
QVariantList StudioFxEditorPresenter::keyItems() const {
    QVariantList items;
    if (!controller_) return items;
    const auto focus = controller_->focus();
    for (const auto& h : controller_->hosts()) {
        const auto reason = controller_->sidechainRefusal(h, focus);
        const std::string name = controller_->displayName(h);
        // A refused host stays in the menu, disabled and with the reason after its name.
        items.push_back(QVariantMap{{"text", qs(reason ? name + " \u2014 " + *reason : name)},
                                    {"enabled", !reason.has_value()},
                                    {"source", qs(refs::text(h))}});
    }
    return items;
}

void StudioFxEditorPresenter::chooseKey(const QString& source) {
    if (!controller_ || !fx_) return;
    // The text is the "source" of a keyItems() entry; anything that does not parse is ignored.
    const auto ref = refs::parse(source.toStdString());
    if (!ref) return;
    controller_->setSidechain(controller_->focus(), fx_->id, *ref);
}

void StudioFxEditorPresenter::clearKey() {
    if (!controller_ || !fx_) return;
    controller_->clearSidechain(controller_->focus(), fx_->id);
}

void StudioFxEditorPresenter::deleteFx() {
    if (!controller_ || !fx_) return;
    controller_->removeFx(controller_->focus(), fx_->id);
}

void StudioFxEditorPresenter::commitParam(const QString& key, double value) {
    if (!controller_ || !fx_) return;
    controller_->setFxParam(controller_->focus(), fx_->id, key.toStdString(), value);
}

void StudioFxEditorPresenter::toggleSwitch(const QString& key) {
    if (!controller_ || !fx_) return;
    // Flips the effective value, default included: a switch with nothing stored and a default of 1
    // is written as 0.
    const double v = paramValue(key.toStdString());
    controller_->setFxParam(controller_->focus(), fx_->id, key.toStdString(), v >= 0.5 ? 0 : 1);
}

// Formats the value passed in, not the stored one, with the formatter the rows use. An unknown key
// gives an empty text.
QString StudioFxEditorPresenter::formatParam(const QString& key, double value) const {
    if (!fx_) return {};
    const auto spec = kinds::spec(fx_->kind, key.toStdString());
    return spec ? qs(spec->format(value)) : QString();
}

void StudioFxEditorPresenter::clearParam(const QString& key) {
    if (!controller_ || !fx_) return;
    controller_->clearFxParam(controller_->focus(), fx_->id, key.toStdString());
}

// ---- pane ----

StudioRoutingPanePresenter::StudioRoutingPanePresenter(QObject* parent)
    : QObject(parent),
      hosts_(new StudioRoutingRowModel({"ref", "name", "tint", "focused", "meterShown", "peakDB",
                                        "rmsDB", "fxCount", "accessibleLabel"},
                                       this)),
      sends_(
          new StudioRoutingRowModel({"edgeID", "target", "levelDB", "levelText", "pre", "tapText",
                                     "tapTerse", "tapTeaching", "tapHint", "disconnectLabel"},
                                    this)),
      editor_(new StudioFxEditorPresenter(this)) {}

void StudioRoutingPanePresenter::setController(StudioRoutingController* controller) {
    if (controller == controller_) return;
    // Without this, signals from the previous controller would go on calling refresh().
    for (const auto& link : links_)
        QObject::disconnect(link);
    links_.clear();
    controller_ = controller;
    if (controller) {
        using C = StudioRoutingController;
        // What refresh() reads can change through these signals. The chain drag is not among them,
        // as nothing here depends on it.
        for (auto signal : {&C::stateChanged, &C::tracksChanged, &C::tracksAddressableChanged,
                            &C::routingReadableChanged, &C::nodeMetersChanged, &C::focusChanged,
                            &C::selectedFxIDChanged, &C::lastRefusalChanged})
            links_ << QObject::connect(controller, signal, this,
                                       &StudioRoutingPanePresenter::refresh);
    }
    // Runs before controllerChanged, so a listener finds the view and rows already filled from the
    // new controller.
    refresh();
    emit controllerChanged();
}

QString StudioRoutingPanePresenter::catalogText() const {
    QStringList labels;
    for (const auto& l : engine_client::StudioEffectsCatalog::labels())
        labels << qs(l);
    return labels.join(QStringLiteral(" \u00b7 "));
}

// Rebuilds everything the pane shows. With no controller the view stays at its defaults and the
// lists stay empty, so the old contents are cleared by the same path.
void StudioRoutingPanePresenter::refresh() {
    View v;
    std::vector<StudioRoutingRowModel::Row> hostRows, sendRows;
    std::optional<StudioFx> selected;
    if (auto* c = controller_.data()) {
        const auto& state = c->state();
        const auto& focus = c->focus();
        for (const auto& h : c->hosts()) {
            const std::string name = c->displayName(h);
            const int fxCount = static_cast<int>(state.chain(h).size());
            auto meter = c->nodeMeters().find(h);
            // A host without a meter entry gets -120 dB for both levels. That is under the meter's
            // -60 dB floor, so a bar fed with it is empty and reads "silent".
            const bool metered = meter != c->nodeMeters().end();
            // Same order as the role names given to hosts_ in the constructor.
            hostRows.push_back(
                {qs(refs::text(h)),
                 {qs(refs::text(h)), qs(name), studio_token(routing_host_tint(*c, h)), h == focus,
                  metered, metered ? meter->second.peakDB : -120.0,
                  metered ? meter->second.rmsDB : -120.0, fxCount,
                  qs(name + " chain, " + std::to_string(fxCount) + " effects")}});
        }
        v.headerWarning = !c->routingReadable();
        v.refusal = qs(c->lastRefusal().value_or(""));
        // The note concerns existing tracks that cannot be addressed; with no tracks there is
        // nothing to remark on.
        v.tracksNote = !c->tracksAddressable() && !c->tracks().empty();
        const std::string focusName = c->displayName(focus);
        v.focusName = qs(focusName);
        v.focusSummary = qs(c->routingSummary(focus));
        v.focusIsMaster = refs::isMaster(focus);
        v.focusIsBus = std::holds_alternative<engine_client::StudioNodeRefBus>(focus);
        v.removeAccessibleLabel = qs("Remove " + focusName);
        // The fader texts are filled in for bus references alone; for other hosts they keep their
        // defaults.
        if (v.focusIsBus) {
            const auto* node = state.node(refs::idOf(focus));
            // A focused bus with no node in the state shows a gain of 0 dB.
            v.faderGain = node ? node->gainDB : 0;
            char gain[32];
            // The sign is written for positive values and zero too: 3 gives "+3.0" and 0 gives
            // "+0.0".
            std::snprintf(gain, sizeof gain, "%+.1f", v.faderGain);
            v.faderAccessibleLabel = qs(focusName + " fader, " + gain + " decibels");
        }
        const auto& chain = state.chain(focus);
        if (const auto& id = c->selectedFxID()) {
            // The selected id counts only if it is in the focused chain; otherwise the editor is
            // given no effect.
            auto it = std::find_if(chain.begin(), chain.end(),
                                   [&](const StudioFx& f) { return f.id == *id; });
            if (it != chain.end()) selected = *it;
        }
        v.emptyChain = chain.empty();
        // The two prompts exclude each other: emptyChain needs an empty chain, this one a chain
        // with effects and none selected.
        v.selectPrompt = !selected && !chain.empty();
        v.emptyPrompt = qs("No effects on " + focusName + " yet. Pick one:");
        v.connectAccessibleLabel = qs("Connect " + focusName + " to");
        const auto out = state.outgoing(focus);
        // Having no outgoing connection means different things: master ends the chain, while other
        // hosts then feed master by default.
        if (out.empty())
            v.outputsEmptyText = v.focusIsMaster
                                     ? "Master is the end of the chain."
                                     : "No explicit connections, so this feeds master directly "
                                       "at unity.";
        for (const auto& e : out) {
            // The edge stores linear gain; a level of 0.5 becomes about -6.02 here and "-6.0 dB"
            // in the text.
            const double db = send_level_shown_db(e.level);
            const auto help = routing_tap_help(e.tap);
            const std::string target = c->displayName(e.to);
            const bool pre = e.tap == StudioTap::pre;
            // Same order as the role names given to sends_ in the constructor.
            sendRows.push_back({qs(e.id),
                                {qs(e.id), qs(target), db, qs(send_level_text(db)), pre,
                                 pre ? "PRE" : "POST", qs(help.terse), qs(help.teaching),
                                 qs(help.hint), qs("Disconnect from " + target)}});
        }
    }
    // The lists and the editor are updated before the comparison below, since they can change
    // while the view is equal. It also means that a listener to changed() finds them up to date.
    hosts_->update(std::move(hostRows));
    sends_->update(std::move(sendRows));
    editor_->show(controller_.data(), selected);
    if (v == view_) return;
    view_ = std::move(v);
    emit changed();
}

// Clicking a host moves the focus and selects the first effect of its chain, or clears the
// selection if the chain is empty, so no selection from the former host is left over.
void StudioRoutingPanePresenter::clickHost(const QString& ref) {
    auto* c = controller_.data();
    const auto host = refs::parse(ref.toStdString());
    if (!c || !host) return;
    c->setFocus(*host);
    const auto& chain = c->state().chain(*host);
    c->setSelectedFxID(chain.empty() ? std::nullopt : std::optional<std::string>(chain.front().id));
}

void StudioRoutingPanePresenter::addNode(const QString& kind) {
    auto* c = controller_.data();
    if (!c) return;
    // Any text other than "group" gives a bus.
    const auto k = kind == u"group" ? StudioRouteNodeKind::group : StudioRouteNodeKind::bus;
    (void)c->addBus(k, routing_proposed_node_name(c->state(), k));
}

void StudioRoutingPanePresenter::removeFocused() {
    auto* c = controller_.data();
    // Master and tracks are not bus references, so the call does nothing while one of them has the
    // focus.
    if (!c || !std::holds_alternative<engine_client::StudioNodeRefBus>(c->focus())) return;
    c->removeNode(refs::idOf(c->focus()));
}

void StudioRoutingPanePresenter::commitFaderGain(double gainDB) {
    auto* c = controller_.data();
    // The same restriction as for removal: just a bus reference has a node whose gain is set here.
    if (!c || !std::holds_alternative<engine_client::StudioNodeRefBus>(c->focus())) return;
    c->setNodeGain(refs::idOf(c->focus()), gainDB);
}

// Collects the menu when asked, with refused targets kept but disabled and the reason after the
// name. Without a controller the list is empty and master is disabled.
QVariantMap StudioRoutingPanePresenter::connectMenu() const {
    QVariantList items;
    bool masterEnabled = false;
    if (auto* c = controller_.data()) {
        const auto focus = c->focus();
        for (const auto& h : c->hosts()) {
            // The focused host is left out, so it is not offered as its own target.
            if (h == focus) continue;
            const auto reason = c->connectionRefusal(focus, h);
            const std::string name = c->displayName(h);
            items.push_back(QVariantMap{{"text", qs(reason ? name + " \u2014 " + *reason : name)},
                                        {"enabled", !reason.has_value()},
                                        {"target", qs(refs::text(h))}});
        }
        // Master's state is reported apart from the list, as a flag of its own.
        masterEnabled = !c->connectionRefusal(focus, refs::master()).has_value();
    }
    return {{"items", items}, {"masterEnabled", masterEnabled}};
}

void StudioRoutingPanePresenter::connectTo(const QString& target) {
    auto* c = controller_.data();
    // Takes the "target" text of a connectMenu() entry; text that does not parse is ignored.
    const auto to = refs::parse(target.toStdString());
    if (!c || !to) return;
    c->connect(c->focus(), *to);
}

void StudioRoutingPanePresenter::commitSendLevel(const QString& edgeID, double db) {
    if (auto* c = controller_.data())
        c->setEdgeLevel(edgeID.toStdString(), send_level_committed(db));
}

void StudioRoutingPanePresenter::toggleTap(const QString& edgeID) {
    auto* c = controller_.data();
    if (!c) return;
    for (const auto& e : c->state().edges)
        if (e.id == edgeID.toStdString())
            c->setEdgeTap(e.id, e.tap == StudioTap::pre ? StudioTap::post : StudioTap::pre);
}

QString StudioRoutingPanePresenter::levelText(double db) const {
    // Shares the formatter with the send rows, so a level passed in reads the same as a stored
    // one.
    return qs(send_level_text(db));
}

QString StudioRoutingPanePresenter::faderText(double db) const {
    char buf[32];
    // Unlike a send, a fader shows its sign and has no "-inf" floor: 0 reads "+0.0 dB" and -60
    // reads "-60.0 dB".
    std::snprintf(buf, sizeof buf, "%+.1f dB", db);
    return QString::fromLatin1(buf);
}

void StudioRoutingPanePresenter::disconnectEdge(const QString& edgeID) {
    if (auto* c = controller_.data()) c->disconnect(edgeID.toStdString());
}

}  // namespace velkor::studio
