/*
 * Runs the command palette: it ranks lines for the typed query, tracks the highlighted one, and
 * carries a picked command through an optional argument or confirmation stage until it is
 * performed. A changed query ranks the rows afresh, while a change in the model, the piano roll or
 * the routing controller only updates the reasons beside the rows already listed.
 * StudioPaletteFlow::step makes the decision about a picked command; run turns its answer into
 * stage, complaint and focus signals. The highlight is held both here and in the rows, so the two
 * must change together.
 */
#include "velkor/studio/palette/commands/command_palette_presenter.hpp"

#include <QKeySequence>

#include <algorithm>

#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/routing/routing_controller.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

// Turns the table's key form into the platform's: "Cmd K" loses its four-character prefix and
// becomes "Ctrl+K", which Qt shows with the Command sign on macOS. Text without that prefix comes
// back unchanged.
QString studio_native_keys(const QString& keys) {
    if (keys.startsWith(u"Cmd "))
        return QKeySequence("Ctrl+" + keys.mid(4)).toString(QKeySequence::NativeText);
    return keys;
}

// ---- rows ----

int StudioPaletteRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant StudioPaletteRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto& line = lines_[static_cast<size_t>(index.row())];
    // Availability runs parallel to the lines: entry i belongs to line i, so the row check above
    // covers both vectors.
    const auto& av = availability_[static_cast<size_t>(index.row())];
    switch (role) {
        case idRole:
            return line.id;
        case Qt::DisplayRole:
        case titleRole:
            return line.title;
        case keysRole:
            return line.keys ? studio_native_keys(*line.keys) : QString();
        case reasonRole:
            return av.reason.value_or(QString());
        case blockedRole:
            return !av.ready();
        case highlightedRole:
            return index.row() == highlighted_;
    }
    return {};
}

QHash<int, QByteArray> StudioPaletteRows::roleNames() const {
    return {{idRole, "lineID"},     {titleRole, "title"},     {keysRole, "keys"},
            {reasonRole, "reason"}, {blockedRole, "blocked"}, {highlightedRole, "highlighted"}};
}

// The two vectors must have the same length and order, because data reads both with one row
// number. Views drop what they held between the begin and end calls, so all three members are
// replaced there.
void StudioPaletteRows::reset(std::vector<StudioPaletteEntry> lines,
                              std::vector<StudioPaletteAvailability> availability,
                              int highlighted) {
    beginResetModel();
    lines_ = std::move(lines);
    availability_ = std::move(availability);
    highlighted_ = highlighted;
    endResetModel();
}

void StudioPaletteRows::updateAvailability(const std::vector<StudioPaletteAvailability>& av) {
    // Answers worked out for a list of another length cannot be matched to these rows, so they are
    // ignored.
    if (av.size() != availability_.size()) return;
    for (size_t i = 0; i < av.size(); ++i) {
        if (av[i] == availability_[i]) continue;
        availability_[i] = av[i];
        const auto at = index(static_cast<int>(i));
        // Only the reason and the blocked flag depend on availability, so a view need not redraw
        // titles or lose its place.
        emit dataChanged(at, at, {reasonRole, blockedRole});
    }
}

void StudioPaletteRows::setHighlighted(int row) {
    if (row == highlighted_) return;
    const int old = highlighted_;
    highlighted_ = row;
    // Both the row that loses the highlight and the one that gains it must be repainted; a row
    // outside the list is skipped.
    for (int r : {old, row})
        if (r >= 0 && r < rowCount()) emit dataChanged(index(r), index(r), {highlightedRole});
}

// ---- presenter ----

StudioCommandPalettePresenter::StudioCommandPalettePresenter(QObject* parent) : QObject(parent) {
    // Fills the rows before any object is set; the rules then see a context of null pointers.
    rerank();
}

QObject* StudioCommandPalettePresenter::modelObject() const {
    return model_.data();
}
QObject* StudioCommandPalettePresenter::pianoRollObject() const {
    return pianoRoll_.data();
}
QObject* StudioCommandPalettePresenter::routingObject() const {
    return routing_.data();
}

void StudioCommandPalettePresenter::setModelObject(QObject* m) {
    // An object of another type casts to null and so clears the model, just as passing null does.
    auto* vm = qobject_cast<studio::StudioViewModel*>(m);
    if (vm == model_) return;
    model_ = vm;
    watch(nullptr);
    emit contextChanged();
    refreshAvailability();
}
void StudioCommandPalettePresenter::setPianoRollObject(QObject* p) {
    auto* roll = qobject_cast<studio::StudioPianoRollController*>(p);
    if (roll == pianoRoll_) return;
    pianoRoll_ = roll;
    watch(nullptr);
    emit contextChanged();
    refreshAvailability();
}
void StudioCommandPalettePresenter::setRoutingObject(QObject* r) {
    auto* routing = qobject_cast<studio::StudioRoutingController*>(r);
    if (routing == routing_) return;
    routing_ = routing;
    watch(nullptr);
    emit contextChanged();
    refreshAvailability();
}

// Availability follows what the rules read: the snapshot and selection, the
// piano roll, the Effects panel.
void StudioCommandPalettePresenter::watch(QObject*) {
    // All connections are dropped and made again whichever object changed, so one that stayed is
    // not connected twice.
    for (auto& c : watching_)
        QObject::disconnect(c);
    watching_.clear();
    const auto again = [this] { refreshAvailability(); };
    if (model_) {
        using M = studio::StudioViewModel;
        for (auto sig : {&M::snapshotChanged, &M::selectionChanged, &M::sweepActiveChanged,
                         &M::separatingChanged})
            watching_.push_back(connect(model_.data(), sig, this, again));
    }
    if (pianoRoll_)
        watching_.push_back(
            connect(pianoRoll_.data(), &studio::StudioPianoRollController::changed, this, again));
    if (routing_) {
        using R = studio::StudioRoutingController;
        for (auto sig : {&R::stateChanged, &R::focusChanged, &R::selectedFxIDChanged})
            watching_.push_back(connect(routing_.data(), sig, this, again));
    }
}

StudioPaletteContext StudioCommandPalettePresenter::context() const {
    // The context carries guarded pointers, so each one turns null if its object is destroyed
    // while a command still holds the context.
    return {model_, pianoRoll_, routing_};
}

QString StudioCommandPalettePresenter::stageText() const {
    switch (stage_.kind) {
        case StudioPaletteStage::Kind::browsing:
            return QStringLiteral("browsing");
        case StudioPaletteStage::Kind::argument:
            return QStringLiteral("argument");
        case StudioPaletteStage::Kind::confirming:
            return QStringLiteral("confirming");
    }
    return {};
}

std::vector<StudioPaletteAvailability> StudioCommandPalettePresenter::availabilityOf(
    const std::vector<StudioPaletteEntry>& lines) const {
    std::vector<StudioPaletteAvailability> av;
    av.reserve(lines.size());
    const auto x = context();
    for (const auto& l : lines)
        av.push_back(studio_palette_availability(l, x));
    return av;
}

// The highlight is handed on as it stands, so a caller that wants the first line must reset it
// before calling this.
void StudioCommandPalettePresenter::rerank() {
    auto lines = StudioPaletteCatalog::matches(query_, StudioPaletteCatalog::entries());
    auto av = availabilityOf(lines);
    rows_.reset(std::move(lines), std::move(av), highlighted_);
}

void StudioCommandPalettePresenter::refreshAvailability() {
    // Asks about the lines already shown, in their order, so the sizes agree and the ranking does
    // not move under the user.
    rows_.updateAvailability(availabilityOf(rows_.lines()));
}

void StudioCommandPalettePresenter::setQuery(const QString& q) {
    if (q == query_) return;
    query_ = q;
    // Set before ranking, since the reset hands this row to the view; the old position would point
    // at an unrelated line.
    highlighted_ = 0;
    rerank();
    emit queryChanged();
    emit highlightedChanged();
    setComplaint(std::nullopt);
}

void StudioCommandPalettePresenter::setHighlighted(int h) {
    if (h == highlighted_) return;
    // The number is not clamped here: moveHighlight limits it beforehand, and runHighlighted
    // checks it before use.
    highlighted_ = h;
    rows_.setHighlighted(h);
    emit highlightedChanged();
}

void StudioCommandPalettePresenter::setArgumentText(const QString& t) {
    if (t == argumentText_) return;
    argumentText_ = t;
    emit argumentTextChanged();
}

void StudioCommandPalettePresenter::setStage(StudioPaletteStage s, QString prompt) {
    // The prompt is compared too, because the same stage can come back with different wording.
    if (s == stage_ && prompt == prompt_) return;
    stage_ = std::move(s);
    prompt_ = std::move(prompt);
    emit stageChanged();
}

void StudioCommandPalettePresenter::setComplaint(std::optional<QString> c) {
    if (c == complaint_) return;
    complaint_ = std::move(c);
    emit complaintChanged();
}

void StudioCommandPalettePresenter::closePalette() {
    if (model_) model_->setPaletteShown(false);
}

void StudioCommandPalettePresenter::open() {
    // Members are written directly and every signal is sent below, so bindings are refreshed even
    // where a value did not change.
    query_.clear();
    highlighted_ = 0;
    stage_ = {};
    prompt_.clear();
    argumentText_.clear();
    complaint_.reset();
    rerank();
    emit queryChanged();
    emit highlightedChanged();
    emit stageChanged();
    emit argumentTextChanged();
    emit complaintChanged();
    emit focusSearchRequested();
    // Comes last, so that a menu item's query, stage and focus request override the fresh state
    // set above.
    consumeMenuSeed();
}

void StudioCommandPalettePresenter::consumeMenuSeed() {
    if (!model_ || !model_->paletteSeed()) return;
    const QString seed = QString::fromStdString(*model_->paletteSeed());
    // Taken off the model before it is used, so the next opening does not replay the same menu
    // choice.
    model_->setPaletteSeed(std::nullopt);
    setQuery(seed);
    setHighlighted(0);
    // Without a starting stage the palette stays in browsing, with the seed as its query.
    if (const auto start = StudioPaletteFlow::seeded(seed, context())) {
        // Follows setQuery, which clears the complaint and ranks the rows but leaves the stage and
        // the typed argument alone.
        setArgumentText(start->typed);
        setComplaint(std::nullopt);
        setStage(start->stage, start->prompt);
        if (stage_.kind == StudioPaletteStage::Kind::argument)
            emit focusArgumentRequested();
        else
            emit focusPanelRequested();
    }
}

void StudioCommandPalettePresenter::moveHighlight(int delta) {
    // Outside browsing the list is hidden and Return runs the line the stage
    // is about: the highlight stays on it.
    if (stage_.kind != StudioPaletteStage::Kind::browsing) return;
    const int last = static_cast<int>(rows_.lines().size()) - 1;
    // With three lines, last is 2, so moving down from row 2 gives min(3, 2) and stays put. With
    // no lines, last is -1 and the outer max gives 0, which runHighlighted then refuses.
    setHighlighted(std::max(0, std::min(highlighted_ + delta, last)));
}

void StudioCommandPalettePresenter::runHighlighted() {
    const auto& lines = rows_.lines();
    if (highlighted_ < 0 || highlighted_ >= static_cast<int>(lines.size())) return;
    // A copy: running may rank the rows afresh.
    const StudioPaletteEntry line = lines[static_cast<size_t>(highlighted_)];
    run(line);
}

void StudioCommandPalettePresenter::runRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.lines().size())) return;
    // The highlight moves first, so that a following Return in an argument or confirmation stage
    // runs this same line.
    setHighlighted(row);
    runHighlighted();
}

// Goes back to the list without touching the query or the highlight, so the user finds the same
// lines as before.
void StudioCommandPalettePresenter::cancelStage() {
    setArgumentText({});
    setComplaint(std::nullopt);
    setStage(StudioPaletteStage::browsing(), {});
    emit focusSearchRequested();
}

// Steps back one level at a time: from an argument or confirmation to the list, and from the list
// to a closed palette.
void StudioCommandPalettePresenter::escape() {
    if (stage_.kind == StudioPaletteStage::Kind::browsing) {
        closePalette();
        emit dismissed();
        return;
    }
    cancelStage();
}

void StudioCommandPalettePresenter::run(const StudioPaletteEntry& line) {
    const auto x = context();
    if (line.kind == StudioPaletteEntry::Kind::view) {
        // View lines do not go through the flow's stages: they are either refused with a reason,
        // leaving the palette open, or run at once.
        if (line.viewBlock)
            if (auto reason = line.viewBlock(x)) {
                setComplaint(*reason);
                return;
            }
        closePalette();
        if (model_ && line.view) line.view(*model_);
        return;
    }
    if (!line.command) return;
    const StudioPaletteCommand& c = *line.command;
    // The stage is passed in because the same line is run again to answer it: the first Return may
    // ask, and the next one brings the typed text or the confirmation.
    const auto s = StudioPaletteFlow::step(c, stage_, argumentText_, x);
    using K = StudioPaletteStep::Kind;
    switch (s.kind) {
        case K::blocked:
            // cancelStage would not do here, as it clears the complaint that has to stay visible
            // beside the list.
            setComplaint(s.text);
            setStage(StudioPaletteStage::browsing(), {});
            emit focusSearchRequested();
            break;
        case K::askForArgument:
            setArgumentText(s.startingAnswer);
            setComplaint(std::nullopt);
            // The title and the prompt are joined into one question: title "A" and prompt "B" read
            // "A. B?".
            setStage(StudioPaletteStage::argument(c.name), c.title + ". " + s.text + "?");
            emit focusArgumentRequested();
            break;
        case K::askForConfirmation:
            setComplaint(std::nullopt);
            setStage(StudioPaletteStage::confirming(c.name), s.text);
            emit focusPanelRequested();
            break;
        case K::commit: {
            // Closing may hide the palette's item; this object stays until
            // the run is over.
            QPointer<StudioCommandPalettePresenter> self(this);
            closePalette();
            // Uses the context and value the decision was based on; both are locals, so they
            // outlast this object if closing destroys it.
            if (c.perform) c.perform(x, s.value);
            // Closing or performing may have destroyed the presenter, and everything below touches
            // its members.
            if (!self) return;
            cancelStage();
            setQuery({});
            break;
        }
        case K::rejected:
            // Stage and typed text stay as they are, so the answer can be corrected and tried
            // again.
            setComplaint(s.text);
            break;
    }
}

}  // namespace velkor::studio
