/*
 * Exposes the copilot dock to the user interface as list models, variant maps and invokable
 * methods. The dock controller owns a presenter, and each change signal from it runs a sync that
 * compares fresh sources with the ones kept from the last pass, updates the transcript and action
 * log row by row, renews the pickers and then announces the change. Calls from the interface go
 * the other way, through the controller to the presenter or its copilot model, and most do nothing
 * until a presenter has been adopted. Two smaller controllers wrap the settings form and the
 * Tarvix settings section in the same manner.
 */
#include "velkor/studio/copilot/dock_items.hpp"

#include <QKeySequence>

#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/assistant/copilot_backends.hpp"
#include "velkor/assistant/view/probe_outcome.hpp"

namespace velkor::studio {

using assistant::StudioCopilotModel;

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
// An empty optional becomes an invalid variant, which lets the interface tell a missing line from
// an empty one.
QVariant opt(const std::optional<std::string>& s) {
    return s ? QVariant(q(*s)) : QVariant();
}
QVariantList picker_list(const std::vector<PickerItem>& items) {
    // Indexed by the numeric value of the item kind, so the order here must follow the enum's
    // declaration.
    static const char* kinds[] = {"heading", "divider", "action", "choice", "line"};
    QVariantList out;
    for (const auto& i : items)
        out.push_back(QVariantMap{
            {"kind", kinds[int(i.kind)]}, {"title", q(i.title)}, {"value", q(i.value)}});
    return out;
}
// Builds the values of a tool row under the same names as the roles below, since the model looks
// them up by role name. The id is left out because the row carries it separately.
QVariantMap tool_values(const StudioCopilotModel::ToolRow& row, bool showTime, bool undoable,
                        bool undone) {
    const auto f = tool_row_face(row, showTime, undoable, undone);
    // Both tables are indexed by enum value and must keep the order in which Status and Undo are
    // declared.
    static const char* status[] = {"running", "ok", "failed"};
    static const char* undo[] = {"none", "offered", "done"};
    return {{"isTool", true},
            {"isUser", false},
            {"text", QString()},
            {"tool", q(row.tool)},
            {"tint", q(f.tint)},
            {"tierBadge", q(f.tierBadge)},
            {"status", status[int(f.status)]},
            {"argsLine", opt(f.argsLine)},
            {"resultLine", opt(f.resultLine)},
            {"resultColor", q(f.resultColor)},
            {"showsScope", f.showsScope},
            {"undo", undo[int(f.undo)]},
            {"time", opt(f.time)}};
}
// The position of a name is its role's distance from EntryIdRole: "entryId" is at 0, "isTool" at
// 1, "isUser" at 2. A role added to the enum needs its name at the matching place here, or data()
// will look up the wrong value.
const char* kRoleNames[] = {"entryId",     "isTool",     "isUser", "text",     "tool",
                            "tint",        "tierBadge",  "status", "argsLine", "resultLine",
                            "resultColor", "showsScope", "undo",   "time"};
}  // namespace

// A flat list has children only under the invalid root index.
int VantorelEntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant VantorelEntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const auto& r = rows_[size_t(index.row())];
    if (role == EntryIdRole) return q(r.id);
    // Roles outside the name table, such as Qt's own display role, end in a negative or too large
    // offset and get an invalid variant.
    const int i = role - EntryIdRole;
    if (i < 0 || i >= int(std::size(kRoleNames))) return {};
    // A message has no tool fields: typed defaults keep the delegates quiet.
    const auto it = r.values.find(QString::fromLatin1(kRoleNames[i]));
    if (it != r.values.end()) return *it;
    switch (role) {
        case IsToolRole:
        case IsUserRole:
        case ShowsScopeRole:
            // These roles are bound as booleans, so a message row answers false rather than an
            // undefined value.
            return false;
        case ArgsLineRole:
        case ResultLineRole:
        case TimeRole:
            return {};
        default:
            return QString();
    }
}

QHash<int, QByteArray> VantorelEntryListModel::roleNames() const {
    QHash<int, QByteArray> out;
    for (int i = 0; i < int(std::size(kRoleNames)); ++i)
        out[EntryIdRole + i] = kRoleNames[i];
    return out;
}

// Brings the rows in line with a new list of count entries while signalling as little as possible.
// The callbacks give the id of an entry, tell whether its source is unchanged, and build its row.
// For example, rows a, b, c against new entries a, b, d, e share a prefix of 2: row 2 is removed,
// then rows 2 to 3 are inserted.
void VantorelEntryListModel::sync(size_t count, const std::function<std::string(size_t)>& id,
                                  const std::function<bool(size_t)>& same,
                                  const std::function<Row(size_t)>& make) {
    // Entries only grow at the end or are cleared: keep the common prefix by
    // id, change what differs in place, then remove or insert the tail.
    size_t common = 0;
    // Stops at the first id that differs, so an entry that changes place is removed and inserted
    // again rather than moved.
    while (common < rows_.size() && common < count && rows_[common].id == id(common))
        ++common;
    for (size_t i = 0; i < common; ++i) {
        // The source comparison avoids building a row at all. The check on the built values then
        // catches sources that differ without any visible effect, so that views are not told to
        // redraw.
        if (same(i)) continue;
        Row next = make(i);
        if (next.values == rows_[i].values) continue;
        rows_[i] = std::move(next);
        emit dataChanged(index(int(i)), index(int(i)));
    }
    if (common < rows_.size()) {
        // Qt wants the begin call before the rows change and the end call after it, with the last
        // index inclusive: going from 5 rows to 2 announces 2 to 4.
        beginRemoveRows({}, int(common), int(rows_.size()) - 1);
        rows_.resize(common);
        endRemoveRows();
    }
    if (common < count) {
        beginInsertRows({}, int(common), int(count) - 1);
        for (size_t i = common; i < count; ++i)
            rows_.push_back(make(i));
        endInsertRows();
    }
}

StudioCopilotDockController::StudioCopilotDockController(QObject* parent) : QObject(parent) {}

// The key task uses this object after its wait, so pending work is cancelled before the members
// are destroyed.
StudioCopilotDockController::~StudioCopilotDockController() {
    keyTask_.cancel();
    refreshTask_.cancel();
}

// Replaces any earlier presenter, whose destruction also drops its signal connections. The final
// sync fills the lists at once instead of waiting for the new presenter's first change.
void StudioCopilotDockController::adopt(std::unique_ptr<StudioCopilotDockPresenter> presenter) {
    presenter_ = std::move(presenter);
    connect(presenter_.get(), &StudioCopilotDockPresenter::changed, this,
            &StudioCopilotDockController::sync);
    sync();
}

void StudioCopilotDockController::adoptFor(
    std::unique_ptr<assistant::StudioCopilotBackend> backend,
    studio::StudioViewModel* viewModel, std::function<int()> selectedTab) {
    // Created and loaded on the first call only; later presenters are given the same store.
    if (!ownStore_) {
        // The dock's own copy of the stored agents (the shell's store is not handed down).
        ownStore_ = std::make_unique<chat::AgentStore>(foundation::app_defaults());
        ownStore_->load();
    }
    // Set before adopt, because the sync in there emits changed and listeners should already read
    // the new view model.
    viewModel_ = viewModel;
    adopt(std::make_unique<StudioCopilotDockPresenter>(std::move(backend), viewModel, *ownStore_,
                                                       std::move(selectedTab)));
}

void StudioCopilotDockController::setViewModel(QObject* vm) {
    if (viewModel_ == vm) return;
    viewModel_ = vm;
    emit changed();
}

void StudioCopilotDockController::setCoordinator(QObject* c) {
    if (coordinator_ == c) return;
    coordinator_ = c;
    emit changed();
}

// Searches the action log first, then the tool entries of the transcript. The pointer leads into
// the copilot model's own lists, so it must not be kept across a call that may change them. Null
// means no presenter or no such id.
const StudioCopilotModel::ToolRow* StudioCopilotDockController::findRow(const QString& id) const {
    if (!presenter_) return nullptr;
    const std::string key = id.toStdString();
    for (const auto& r : presenter_->copilot().actionLog())
        if (r.id == key) return &r;
    for (const auto& e : presenter_->copilot().entries())
        if (auto* t = e.tool(); t && t->id == key) return t;
    return nullptr;
}

// Runs on each presenter change and does the full comparison each time. The list models receive
// only the differences, but changed is emitted at the end in any case.
void StudioCopilotDockController::sync() {
    if (!presenter_) return;
    auto& m = presenter_->copilot();
    const auto undoable = m.undoableChipID();
    const auto& undone = m.undoneChipIDs();
    // The undo flags are stored beside the row so that a change in undo state alone makes the
    // source differ and the row is rebuilt. Offering undo on another row touches both the old and
    // the new one.
    auto sourceOf = [&](const StudioCopilotModel::ToolRow& t) {
        return Source{t, undoable == t.id, undone.count(t.id) > 0};
    };

    const auto& entries = m.entries();
    std::vector<Source> sources;
    sources.reserve(entries.size());
    for (const auto& e : entries) {
        if (auto* t = e.tool())
            sources.push_back(sourceOf(*t));
        else
            sources.push_back(Source{*e.message()});
    }
    // The callbacks run during this call and read the new sources as well as the previous ones, so
    // both must stay in place until it returns.
    transcript_.sync(
        sources.size(), [&](size_t i) { return entries[i].id(); },
        [&](size_t i) {
            // The previous sources may be shorter than the list, and an index beyond them counts
            // as changed.
            return i < transcriptSources_.size() && transcriptSources_[i] == sources[i];
        },
        [&](size_t i) -> VantorelEntryListModel::Row {
            const auto& src = sources[i];
            // The transcript shows tool rows without a time; the action log below asks for it.
            if (auto* t = std::get_if<StudioCopilotModel::ToolRow>(&src.value))
                return {t->id, tool_values(*t, false, src.undoable, src.undone)};
            const auto& msg = std::get<StudioCopilotModel::ChatMessage>(src.value);
            return {msg.id,
                    {{"isTool", false},
                     {"isUser", msg.role == StudioCopilotModel::Role::user},
                     {"text", q(msg.text)}}};
        });
    // Only now may the new sources replace the old. Done before the sync, every comparison would
    // be of a list with itself and no change in place would show.
    transcriptSources_ = std::move(sources);

    const auto& log = m.actionLog();
    std::vector<Source> logSources;
    logSources.reserve(log.size());
    for (const auto& t : log)
        logSources.push_back(sourceOf(t));
    actionLog_.sync(
        logSources.size(), [&](size_t i) { return log[i].id; },
        [&](size_t i) { return i < logSources_.size() && logSources_[i] == logSources[i]; },
        [&](size_t i) -> VantorelEntryListModel::Row {
            const auto& src = logSources[i];
            return {log[i].id, tool_values(log[i], true, src.undoable, src.undone)};
        });
    logSources_ = std::move(logSources);
    // Renewed before changed goes out, so that listeners find the picker lists and the rest of the
    // dock in the same state.
    syncPickers();
    emit changed();
}

// Expects an adopted presenter, which sync has checked.
void StudioCopilotDockController::syncPickers() {
    auto& p = *presenter_;
    const auto& tarvix = p.tarvixCatalog().agents();
    // Compares plain items and rebuilds the variant list only when they differ, returning whether
    // it did. This keeps an unrelated change, such as a new transcript entry, from resetting a
    // picker.
    auto renew = [](Picks& held, std::vector<PickerItem> now) {
        if (held.items == now) return false;
        // Has to come before the move on the next line, which takes the items away.
        held.list = picker_list(now);
        held.items = std::move(now);
        return true;
    };
    if (renew(modelPicks_, VantorelDockModelPicker::items(
                               p.modelCatalog(), assistant::VantorelConfig::model())))
        emit modelItemsChanged();
    if (renew(agentPicks_,
              VantorelDockAgentPicker::items(p.agents().agents(), tarvix, p.activeSelection())))
        emit agentItemsChanged();
}

// Without a presenter, the first built-in agent stands in.
chat::ChatAgent StudioCopilotDockController::activeAgent() const {
    return presenter_ ? presenter_->activeAgent() : chat::ChatAgent::builtIns().front();
}

// A snapshot of the dock's plain values, built anew on each read and empty until a presenter is
// adopted. The keys "hint" and "diagnostic" exist only when there is something to show, so the
// interface must test for them.
QVariantMap StudioCopilotDockController::face() const {
    if (!presenter_) return {};
    auto& p = *presenter_;
    auto& m = p.copilot();
    const auto tarvix = p.activeTarvixAgent();
    const std::string selection = p.activeSelection();
    const std::string model = assistant::VantorelConfig::model();
    const auto& locals = p.agents().agents();
    QVariantMap out{
        {"headerName", q(p.headerName())},
        {"role", q(p.activeRole())},
        {"isTarvix", tarvix.has_value()},
        {"configured", p.configured()},
        {"statusDot", q(p.statusDot())},
        {"running", m.running()},
        {"statusText", opt(m.statusText())},
        {"actionsLabel", q(p.actionsLabel())},
        {"showModelPicker", p.showModelPicker()},
        {"modelPill", q(VantorelDockModelPicker::pillText(model))},
        {"agentPill",
         q(VantorelDockAgentPicker::activeName(locals, p.tarvixCatalog().agents(), selection))},
        {"greeting", q(p.greetingText())},
        {"canSend", p.canSend()},
        {"copilotOpen", p.copilotOpen()},
        {"notice", kTarvixNotice},
    };
    QVariantList prompts;
    for (const auto& s : p.examplePrompts())
        prompts.push_back(q(s));
    out["prompts"] = prompts;
    if (auto h = p.setupHint())
        out["hint"] = QVariantMap{{"title", q(h->title)},
                                  {"icon", q(h->icon)},
                                  {"color", q(h->color)},
                                  {"body", q(h->body)},
                                  {"openSettings", h->openSettings}};
    if (const auto& d = m.statusDiagnostic())
        out["diagnostic"] = QVariantMap{
            {"headline", q(d->headline)}, {"guidance", q(d->guidance)}, {"detail", opt(d->detail)}};
    return out;
}

QString StudioCopilotDockController::draft() const {
    return presenter_ ? q(presenter_->copilot().draft()) : QString();
}
// Text equal to the current draft is not passed on, so a field bound in both directions does not
// set it again.
void StudioCopilotDockController::setDraft(const QString& d) {
    if (presenter_ && d != draft()) presenter_->copilot().setDraft(d.toStdString());
}
bool StudioCopilotDockController::showActions() const {
    return presenter_ && presenter_->showActions();
}
void StudioCopilotDockController::setShowActions(bool on) {
    if (presenter_) presenter_->setShowActions(on);
}
bool StudioCopilotDockController::showSettings() const {
    return presenter_ && presenter_->showSettings();
}
void StudioCopilotDockController::setShowSettings(bool on) {
    if (presenter_) presenter_->setShowSettings(on);
}
int StudioCopilotDockController::entryCount() const {
    return presenter_ ? int(presenter_->copilot().entries().size()) : 0;
}
// Gives the shortcut as the platform writes it, for instance Ctrl+Alt+C on Windows. The text is
// for display and registers no key.
QString StudioCopilotDockController::shortcutText() {
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C).toString(QKeySequence::NativeText);
}

void StudioCopilotDockController::appear() {
    if (presenter_) presenter_->appear();
}
void StudioCopilotDockController::disappear() {
    if (presenter_) presenter_->disappear();
}
void StudioCopilotDockController::send() {
    if (presenter_) presenter_->copilot().send();
}
void StudioCopilotDockController::stop() {
    if (presenter_) presenter_->stop();
}
void StudioCopilotDockController::clear() {
    if (presenter_) presenter_->copilot().clear();
}
// Puts the prompt in the draft, replacing what was there, and leaves the sending to the user.
void StudioCopilotDockController::usePrompt(const QString& prompt) {
    if (presenter_) presenter_->copilot().setDraft(prompt.toStdString());
}
void StudioCopilotDockController::undo(const QString& id) {
    if (auto* r = findRow(id)) {
        // Undo may change the list that the found row lives in, so a copy is handed over instead
        // of a reference into it.
        const auto copy = *r;
        presenter_->copilot().undo(copy);
    }
}
// Rows without a region start are ignored, matching the showsScope flag that tool_row_face derives
// from the same field.
void StudioCopilotDockController::reveal(const QString& id) {
    if (auto* r = findRow(id); r && r->regionStart) {
        const auto copy = *r;
        presenter_->copilot().reveal(copy);
    }
}
bool StudioCopilotDockController::onStudioTab() const {
    return presenter_ && presenter_->shortcutApplies();
}
bool StudioCopilotDockController::toggleShortcut() {
    return presenter_ && presenter_->toggleShortcut();
}
void StudioCopilotDockController::setCopilotOpen(bool open) {
    if (presenter_) presenter_->setCopilotOpen(open);
}
// Resolves a picker value back to its agent by building the same selection text for each
// candidate. A value that matches nothing, for example one whose agent has gone since the list was
// built, is ignored.
void StudioCopilotDockController::chooseAgent(const QString& selection) {
    if (!presenter_) return;
    const std::string s = selection.toStdString();
    for (const auto& a : presenter_->tarvixCatalog().agents())
        if (VantorelDockAgentPicker::selectionText(a) == s) return presenter_->selectTarvix(a);
    for (const auto& a : presenter_->agents().agents())
        if (VantorelDockAgentPicker::selectionText(a) == s) return presenter_->selectLocal(a);
}
// Writes the stored setting and nothing else. The presenter listens for changes to this key and
// signals them, which is how the picker moves its check mark. It also works without a presenter.
void StudioCopilotDockController::chooseModel(const QString& id) {
    foundation::app_defaults().setValue(
        QString::fromLatin1(assistant::VantorelConfig::kModelKey), id);
}
void StudioCopilotDockController::refreshModels() {
    if (!presenter_) return;
    // Drops a refresh still waiting for its key, so repeated requests do not pile up behind a
    // locked keyring.
    keyTask_.cancel();
    keyTask_ = refreshWithKey();
}

foundation::MainTask StudioCopilotDockController::refreshWithKey() {
    // A locked keyring holds the refresh, never the window.
    std::optional<std::string> key =
        co_await assistant::VantorelKeychain::item().valueLater();
    // Checked again because the function was suspended while waiting. The endpoint is likewise
    // read after the wait, so the refresh uses the setting as it is now.
    if (!presenter_) co_return;
    refreshTask_ = presenter_->modelCatalog().refresh(assistant::VantorelConfig::endpoint(),
                                                      std::move(key));
}

VantorelConfigFormController::VantorelConfigFormController(QObject* parent) : QObject(parent) {
    connect(&form_, &VantorelConfigFormPresenter::changed, this,
            &VantorelConfigFormController::changed);
    // Another form's writes show here too: the fields are the stored settings.
    connect(&foundation::DefaultsChanges::shared(), &foundation::DefaultsChanges::changed, this,
            [this](const QString& key) {
                if (key == QLatin1String(assistant::VantorelConfig::kEndpointKey) ||
                    key == QLatin1String(assistant::VantorelConfig::kModelKey))
                    emit changed();
            });
}
// Comparing first keeps a field that echoes its own value from writing the setting again.
void VantorelConfigFormController::setEndpoint(const QString& t) {
    if (t != endpoint()) form_.setEndpoint(t.toStdString());
}
void VantorelConfigFormController::setModel(const QString& t) {
    if (t != model()) form_.setModel(t.toStdString());
}
QVariantMap VantorelConfigFormController::outcome() const {
    return assistant::view::probeOutcomeMap(form_.probeOutcome());
}

TarvixSettingsSectionController::TarvixSettingsSectionController(QObject* parent)
    : QObject(parent) {
    connect(&section_, &TarvixSettingsSectionPresenter::changed, this,
            &TarvixSettingsSectionController::changed);
}
// The agents list is filled only for the "agents" kind and is empty otherwise, though its key is
// present in every case.
QVariantMap TarvixSettingsSectionController::status() const {
    // Must follow the order of Status::Kind, whose value is the index.
    static const char* kinds[] = {"saving", "loading", "notConfigured", "error", "agents", "nothing"};
    const auto s = section_.status();
    QVariantList agents;
    if (s.kind == TarvixSettingsSectionPresenter::Status::Kind::agents)
        for (auto& a : const_cast<TarvixSettingsSectionPresenter&>(section_).catalog().agents())
            agents.push_back(
                QVariantMap{{"name", q(a.name)},
                            {"line", opt(TarvixSettingsSectionPresenter::descriptionLine(a))}});
    return {{"kind", kinds[int(s.kind)]}, {"text", q(s.text)}, {"agents", agents}};
}

}  // namespace velkor::studio
