/*
 * Builds the list of lines a command palette offers, ranks them against typed text and tells
 * whether a line can run right now. The list joins two sources: engine catalog names that have a
 * wired command, in catalog order, followed by view actions that call the view model directly. A
 * search normalizes the query once, scores the id and title of every line character by character,
 * and sorts by the better score. Availability is a separate question asked with the current
 * context, so a blocked line still turns up in search results. Catalog lines hold raw pointers
 * into the static command table, which must outlive them.
 */
#include "velkor/studio/palette/commands/palette_catalog.hpp"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <map>

#include "velkor/engine_client/catalog_names.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

// Converted once on the first call and kept for the life of the program, so callers may hold the
// reference. The order of this vector decides the order of the catalog lines in entries().
const std::vector<QString>& studioCatalogNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> v;
        v.reserve(engine_client::catalog_command_names.size());
        // The length is passed explicitly because a string_view need not end in a null character.
        for (std::string_view n : engine_client::catalog_command_names)
            v.push_back(QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size())));
        return v;
    }();
    return names;
}

namespace {

using Ctx = StudioPaletteContext;
using Reason = std::optional<QString>;

// Leaving out the block gives an empty function, which studio_palette_availability() reads as no
// objection. The action takes the view model by reference, so whoever runs it must have one.
StudioPaletteEntry view_line(const char* id, QString title, QString terse,
                             std::optional<QString> keys,
                             std::function<void(studio::StudioViewModel&)> action,
                             StudioPaletteCommand::Block block = {}) {
    StudioPaletteEntry e;
    e.id = QString::fromLatin1(id);
    e.title = std::move(title);
    e.terse = std::move(terse);
    e.subtitle = QStringLiteral("this build");
    e.keys = std::move(keys);
    e.kind = StudioPaletteEntry::Kind::view;
    e.view = std::move(action);
    e.viewBlock = std::move(block);
    return e;
}

std::vector<StudioPaletteEntry> view_lines() {
    using M = studio::StudioViewModel;
    std::vector<StudioPaletteEntry> v;
    v.push_back(view_line("studio.zoomToFit", "Fit the whole song on screen", "Fit Song to Window",
                          QStringLiteral("Z"), [](M& m) { m.zoomToFitViewport(); }));
    v.push_back(view_line("studio.toggleBrowser", "Show or hide the left panel", "Left Panel",
                          std::nullopt,
                          [](M& m) { m.setBrowserCollapsed(!m.browserCollapsed()); }));
    v.push_back(view_line("studio.toggleInspector", "Show or hide the right panel", "Right Panel",
                          std::nullopt,
                          [](M& m) { m.setInspectorCollapsed(!m.inspectorCollapsed()); }));
    v.push_back(view_line("studio.toggleMixer", "Show or hide the mixer", "Mixer", std::nullopt,
                          [](M& m) { m.setMixerCollapsed(!m.mixerCollapsed()); }));
    v.push_back(view_line("studio.toggleRouting", "Show or hide the effects panel", "Effects Panel",
                          std::nullopt, [](M& m) { m.setRoutingShown(!m.routingShown()); }));
    v.push_back(view_line(
        "studio.toggleFrameHUD", "Show or hide the frame-rate readout", "Frame Rate", std::nullopt,
        [](M& m) { m.frameStats().setHudVisible(!m.frameStats().hudVisible()); }));
    v.push_back(view_line(
        "studio.runPerfSweep", "Measure how smoothly the timeline draws", "Measure Drawing Speed",
        std::nullopt, [](M& m) { m.runPerfSweep(m.timelineViewportWidth, 8); },
        [](const Ctx& x) -> Reason {
            // Without a model this gives no reason; it only refuses a second sweep while one is
            // active.
            if (x.model && x.model->sweepActive())
                return QStringLiteral("A measurement is already running.");
            return std::nullopt;
        }));
    v.push_back(view_line(
        "studio.revise", "Revise the selected bars with AI", "Revise Selected Bars…",
        QStringLiteral("R"),
        [](M& m) {
            // The block below asks the same question, but the selection can vanish between that
            // check and the run, so the action tests again before arming anything.
            if (!m.selection().region) return;
            m.setReviseArmed(true);
            m.setInspectorCollapsed(false);
        },
        [](const Ctx& x) -> Reason {
            // A missing model is reported like a missing selection, since either way there are no
            // bars to revise.
            if (!x.model || !x.model->selection().region)
                return QStringLiteral(
                    "Drag across the bar numbers at the top to choose the bars first.");
            return std::nullopt;
        }));
    v.push_back(view_line("studio.export", "Export the finished song to a file", "Export Song…",
                          std::nullopt, [](M& m) { m.setExportSheetShown(true); }));
    v.push_back(view_line(
        "studio.separate",
        "Split a song into stems — separate vocals, drums and bass onto their own tracks",
        "Split Song into Stems…", std::nullopt, [](M& m) { m.chooseSongAndSeparate(); },
        [](const Ctx& x) -> Reason {
            // The first obstacle found is the one shown: a split in progress, then no separator,
            // no file chooser, and last no project. This early return also guards the dereference
            // that follows.
            if (!x.model) return std::nullopt;
            const M& m = *x.model;
            if (m.separating())
                return QStringLiteral(
                    "A song is already being split. Separation uses the whole machine, so it runs "
                    "one at a time — this one will finish first.");
            if (!m.stemSeparator)
                return QStringLiteral(
                    "Splitting needs the audio engine, which has not started yet. Give it a moment "
                    "after launch and try again — if it keeps saying this, check Settings ▸ "
                    "Models.");
            if (!m.songChooser)
                return QStringLiteral(
                    "The Studio cannot open a file chooser right now. Switch to the Studio tab and "
                    "try again.");
            if (!m.snapshot())
                return QStringLiteral(
                    "Create or open a project first — the parts have to land in an arrangement.");
            return std::nullopt;
        }));
    return v;
}

// User-perceived characters, canonically composed.
std::vector<QString> characters(const QString& text) {
    // Composing first makes an "e" followed by a combining accent equal to the single letter "é",
    // so both spellings match each other and count as one element.
    const QString t = text.normalized(QString::NormalizationForm_C);
    std::vector<QString> out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t);
    qsizetype from = 0;
    // The finder starts at 0 and returns -1 once past the end, so each pass cuts one grapheme
    // between the previous boundary and the new one. Empty text yields an empty vector.
    while (f.toNextBoundary() != -1) {
        const qsizetype to = f.position();
        if (to > from) out.push_back(t.mid(from, to - from));
        from = to;
    }
    return out;
}

// Lower is better: 0 for a prefix, 2 for a run further in, 4 for letters in order with gaps, none
// otherwise. Against "clip.split", "clip" gives 0, "split" gives 2 and "cst" gives 4. The odd
// numbers stay free for rank(). Only the field is lowercased here, so q must already be lowercase.
std::optional<int> score(const QString& field, const std::vector<QString>& q) {
    const auto f = characters(field.toLower());
    // The size test has to come first: this form of std::equal reads as many elements from f as q
    // has.
    if (q.size() <= f.size() && std::equal(q.begin(), q.end(), f.begin())) return 0;
    if (std::search(f.begin(), f.end(), q.begin(), q.end()) != f.end()) return 2;
    // One greedy pass: at moves on when the next wanted character appears, and reaching the end of
    // q means all were found in order.
    size_t at = 0;
    for (const auto& c : f)
        if (at < q.size() && c == q[at]) ++at;
    if (at == q.size()) return 4;
    return std::nullopt;
}

}  // namespace

// Trims tabs and Unicode space separators, including the no-break space, from both ends and keeps
// inner spaces: "  Split " becomes "split". A query of blanks alone becomes empty, which matches()
// treats as no query.
QString StudioPaletteCatalog::normalizedQuery(QStringView query) {
    qsizetype b = 0, e = query.size();
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (b < e && blank(query[b]))
        ++b;
    while (e > b && blank(query[e - 1]))
        --e;
    return query.sliced(b, e - b).toString().toLower();
}

std::vector<StudioPaletteEntry> StudioPaletteCatalog::entries() {
    // Pointers go straight into the static table. If two commands shared a name, emplace would
    // keep the first, as StudioPaletteCommands::find() does.
    std::map<QString, const StudioPaletteCommand*> byName;
    for (const auto& c : StudioPaletteCommands::all())
        byName.emplace(c.name, &c);
    std::vector<StudioPaletteEntry> out;
    out.reserve(64);
    for (const auto& name : studioCatalogNames()) {
        const auto it = byName.find(name);
        // A line needs both halves: a catalog name without a wired command is skipped, and a
        // command whose name is not in the catalog gets no line.
        if (it == byName.end()) continue;
        StudioPaletteEntry e;
        e.id = name;
        e.title = it->second->title;
        e.terse = it->second->title;
        e.subtitle = QStringLiteral("command catalog v2");
        e.keys = it->second->keys;
        e.kind = StudioPaletteEntry::Kind::catalogWired;
        e.command = it->second;
        out.push_back(std::move(e));
    }
    for (auto& v : view_lines())
        out.push_back(std::move(v));
    return out;
}

// Title hits cost one more than id hits of the same kind, yet a title prefix (1) still beats an id
// match further in (2). For "play", transport.play scores 2 by id and 1 by title, so it ranks 1.
// The query must come from normalizedQuery().
std::optional<int> StudioPaletteCatalog::rank(const QString& query,
                                              const StudioPaletteEntry& line) {
    const auto q = characters(query);
    const auto byID = score(line.id, q);
    auto byTitle = score(line.title, q);
    if (byTitle) *byTitle += 1;
    if (byID && byTitle) return std::min(*byID, *byTitle);
    return byID ? byID : byTitle;
}

std::vector<StudioPaletteEntry> StudioPaletteCatalog::matches(
    QStringView query, const std::vector<StudioPaletteEntry>& lines) {
    const QString q = normalizedQuery(query);
    // An empty query returns the lines in their given order, without ranking.
    if (q.isEmpty()) return lines;
    // Pointers avoid copying entries while sorting; they hold because lines is not changed during
    // the call.
    std::vector<std::pair<int, const StudioPaletteEntry*>> ranked;
    for (const auto& l : lines)
        if (const auto r = rank(q, l)) ranked.emplace_back(*r, &l);
    // Ties by id in code-point order: UTF-16 order differs from it only past
    // the surrogates, and ids are plain ASCII.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second->id < b.second->id;
    });
    std::vector<StudioPaletteEntry> out;
    out.reserve(ranked.size());
    for (const auto& [r, l] : ranked)
        out.push_back(*l);
    return out;
}

// View lines depend on their own block alone, while catalog lines first need a model with a loaded
// snapshot. An empty result carries no reason, meaning the line can run.
StudioPaletteAvailability studio_palette_availability(const StudioPaletteEntry& line,
                                                      const StudioPaletteContext& x) {
    if (line.kind == StudioPaletteEntry::Kind::view) {
        if (!line.viewBlock) return {};
        return {line.viewBlock(x)};
    }
    // Asked before the command's own block, so a block reached from here finds both a model and a
    // snapshot.
    if (!x.model || !x.model->snapshot()) return {QString(StudioPaletteFlow::kStillLoading)};
    if (line.command && line.command->block) return {line.command->block(x)};
    return {};
}

}  // namespace velkor::studio
