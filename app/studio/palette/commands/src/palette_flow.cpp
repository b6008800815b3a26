/*
 * Decides what happens next when a palette command is chosen: refuse it, ask for confirmation, ask
 * for an answer, reject the answer, or hand back a value to commit. The step function makes that
 * choice from the command, the current stage, the typed text and a context that reads the view
 * model, and it performs nothing itself. Starting answers go out through the formatter and typed
 * ones come back through the command's parser. The remaining helpers read time signatures and
 * effect names, and find the clip or track a command should act on from the current selection.
 */
#include "velkor/studio/palette/commands/palette_commands.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/engine_client/routing_records.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

using engine_client::StudioClipSnapshot;
using engine_client::StudioFxKind;
using engine_client::StudioTimeSignature;
using engine_client::StudioTrackSnapshot;

StudioPaletteArgument StudioPaletteArgument::number(QString prompt, StudioParamUnit unit,
                                                    double lower, double upper) {
    StudioPaletteArgument a;
    a.kind = Kind::number;
    a.prompt = std::move(prompt);
    a.unit = unit;
    a.lower = lower;
    a.upper = upper;
    return a;
}

StudioPaletteArgument StudioPaletteArgument::text(QString prompt, QString placeholder) {
    StudioPaletteArgument a;
    a.kind = Kind::text;
    a.prompt = std::move(prompt);
    a.placeholder = std::move(placeholder);
    return a;
}

namespace {

// Spaces and tabs, not line breaks.
bool is_blank(QChar c) {
    // Tab needs its own test because Unicode files it under control characters, not space
    // separators. No-break spaces do count as blank here.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Returns a view into the caller's characters, so the result must not outlive them. Text made only
// of blanks gives an empty view, because the second loop stops at b.
QStringView trim_blanks(QStringView t) {
    qsizetype b = 0, e = t.size();
    while (b < e && is_blank(t[b]))
        ++b;
    while (e > b && is_blank(t[e - 1]))
        --e;
    return t.sliced(b, e - b);
}

// Whole decimal number with an optional sign and nothing else.
std::optional<long long> whole_number(QStringView t) {
    if (t.isEmpty()) return std::nullopt;
    qsizetype i = (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    // The digit check runs before the conversion so that inner or outer white space is refused
    // here, whatever toLongLong would accept. "+6" passes and gives 6, while "6.0" and a lone "-"
    // do not.
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9') return std::nullopt;
    bool ok = false;
    const long long v = t.toLongLong(&ok);
    // Digits alone can still overflow a long long; that ends as no value, not as a clipped one.
    if (!ok) return std::nullopt;
    return v;
}

// Rounds to six places and turns negative zero into plain zero: -0.0000001 scales to -0.1, rounds
// to -0, and comes back as 0.0.
double six_decimals(double v) {
    const double r = std::round(v * 1e6) / 1e6;
    return r == 0 ? 0.0 : r;
}

}  // namespace

// No value means the answer was not understood. A command without an argument accepts whatever was
// typed and gets a default value, which lets step commit it with empty text.
std::optional<StudioPaletteValue> StudioPaletteCommand::parse(const QString& typed) const {
    if (!argument) return StudioPaletteValue{};
    if (argument->kind == StudioPaletteArgument::Kind::text) {
        QString t = typed.trimmed();
        if (t.isEmpty()) return std::nullopt;
        return StudioPaletteValue::ofText(std::move(t));
    }
    // The unit reads the text with the bounds at hand, but the result is still clamped below, so
    // an answer out of range is pulled to the nearest bound and not rejected. A result that is not
    // finite, even positive infinity, becomes the lower bound.
    const auto read = argument->unit.parse(typed, {argument->lower, argument->upper});
    if (!read) return std::nullopt;
    double v = *read;
    if (!std::isfinite(v))
        v = argument->lower;
    else if (v < argument->lower)
        v = argument->lower;
    else if (v >= argument->upper)
        v = argument->upper;
    return StudioPaletteValue::ofNumber(six_decimals(v));
}

// The stored scale differs from the shown one for some units: hertz switch to kHz from 1000 (1500
// gives "1.5 kHz"), and percent takes a fraction (0.25 gives "25%").
QString StudioPaletteFormat::text(double x, StudioParamUnit unit) {
    // A value that is no number has no form the parser would take back.
    if (!std::isfinite(x)) return {};
    switch (unit.kind()) {
        case StudioParamUnit::decibels:
            return QString::asprintf("%.1f dB", x);
        case StudioParamUnit::hertz:
            return x >= 1000 ? QString::asprintf("%.1f kHz", x / 1000)
                             : QString::asprintf("%.0f Hz", x);
        case StudioParamUnit::milliseconds:
            return QString::asprintf("%.0f ms", x);
        case StudioParamUnit::seconds:
            return QString::asprintf("%.3f s", x);
        case StudioParamUnit::percent:
            return QString::asprintf("%.0f%%", x * 100);
        case StudioParamUnit::ratio:
            return QString::asprintf("%.1f :1", x);
        case StudioParamUnit::pan:
            // Values this close to the middle would print as a side followed by 0, so they read
            // "C". Beyond that the sign picks the side and the size becomes a percentage: -0.3
            // gives "L30".
            if (std::fabs(x) < 0.005) return QStringLiteral("C");
            return (x < 0 ? QStringLiteral("L") : QStringLiteral("R")) +
                   QString::asprintf("%.0f", std::fabs(x) * 100);
        case StudioParamUnit::plain:
            // Whole values lose their decimals (3 gives "3", 2.5 gives "2.50"), and negative zero
            // is replaced so that no "-0" appears.
            if (x == std::trunc(x)) return QString::asprintf("%.0f", x == 0 ? 0.0 : x);
            return QString::asprintf("%.2f", x);
    }
    return {};
}

std::optional<StudioTimeSignature> StudioPaletteParse::timeSignature(QStringView text) {
    // Split at the first "/" only, empty pieces dropped: "4/4/4" leaves "4/4"
    // as the second piece, which is no whole number.
    std::vector<QStringView> pieces;
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) {
        pieces.push_back(text);
    } else {
        pieces.push_back(text.first(slash));
        pieces.push_back(text.sliced(slash + 1));
    }
    // Only truly empty pieces are dropped. A piece of blanks survives to this point, is trimmed to
    // nothing below, and then fails as a number. "/4" is left with one piece and fails the count.
    std::erase_if(pieces, [](QStringView p) { return p.isEmpty(); });
    if (pieces.size() != 2) return std::nullopt;
    const auto num = whole_number(trim_blanks(pieces[0]));
    const auto den = whole_number(trim_blanks(pieces[1]));
    if (!num || !den) return std::nullopt;
    // The upper part may be 1 to 32 and the lower part must be one of the listed powers of two. So
    // " 6 / 8 " gives 6 and 8, while "4/3" and "33/4" give nothing. Both fit an int, which makes
    // the casts below lossless.
    if (*num < 1 || *num > 32) return std::nullopt;
    static constexpr long long units[] = {1, 2, 4, 8, 16, 32};
    if (std::find(std::begin(units), std::end(units), *den) == std::end(units)) return std::nullopt;
    return StudioTimeSignature{static_cast<int>(*num), static_cast<int>(*den)};
}

// Accepts either the raw value or the displayed label. The typed text is lowercased first, so case
// does not matter to the person typing; the first kind that matches wins.
std::optional<StudioFxKind> StudioPaletteParse::fxKind(QStringView text) {
    const QString t = trim_blanks(text).toString().toLower();
    for (StudioFxKind k : engine_client::StudioFxKinds::allCases()) {
        const QString raw = QString::fromStdString(std::string(engine_client::raw_value(k)));
        const QString shown = QString::fromStdString(engine_client::StudioFxKinds::label(k));
        if (t == raw || t == shown.toLower()) return k;
    }
    return std::nullopt;
}

// Several clips may be selected, on several tracks; the one that starts earliest is the target.
// The strict comparison keeps the first one met, in track order, when two start on the same tick.
// The clip is returned as a copy, so it stays as it was when the snapshot is later replaced.
std::optional<StudioClipSnapshot> StudioPaletteContext::targetClip() const {
    if (!model || !model->snapshot()) return std::nullopt;
    const auto& ids = model->selection().clipIDs;
    const StudioClipSnapshot* best = nullptr;
    for (const auto& t : model->snapshot()->tracks)
        for (const auto& c : t.clips)
            if (ids.contains(c.id) && (!best || c.startTicks < best->startTicks)) best = &c;
    if (!best) return std::nullopt;
    return *best;
}

// A selected clip decides first, through the track that holds it. Only without one does the
// selected region count, and only if it covers exactly one track, since two or more would leave
// the target ambiguous.
std::optional<StudioTrackSnapshot> StudioPaletteContext::targetTrack() const {
    if (!model || !model->snapshot()) return std::nullopt;
    const auto& tracks = model->snapshot()->tracks;
    if (const auto clip = targetClip()) {
        for (const auto& t : tracks)
            for (const auto& c : t.clips)
                if (c.id == clip->id) return t;
    }
    const auto& region = model->selection().region;
    if (region && region->trackIDs.size() == 1) {
        const auto& id = *region->trackIDs.begin();
        for (const auto& t : tracks)
            if (t.id == id) return t;
    }
    return std::nullopt;
}

namespace StudioPaletteFlow {

// The order of the checks matters. Loading and blocking come before any question, so nobody is
// asked for an answer that cannot be used, and the typed text is parsed only once the questions
// are behind. The caller moves the stage on and calls again.
StudioPaletteStep step(const StudioPaletteCommand& c, const StudioPaletteStage& stage,
                       const QString& typed, const StudioPaletteContext& x) {
    using K = StudioPaletteStep::Kind;
    if (!x.model || !x.model->snapshot()) return {K::blocked, kStillLoading, {}, {}};
    if (c.block)
        if (auto reason = c.block(x)) return {K::blocked, *reason, {}, {}};
    // The expected stage is built from this command's name, so a confirmation pending for another
    // command does not count for this one.
    if (c.destructive && stage != StudioPaletteStage::confirming(c.name))
        return {K::askForConfirmation, "Press Return again to " + c.title.toLower() + ".", {}, {}};
    if (c.argument && stage != StudioPaletteStage::argument(c.name)) {
        QString start;
        if (c.argument->kind == StudioPaletteArgument::Kind::text)
            start = c.initialString ? c.initialString(x) : c.argument->placeholder;
        else
            start = StudioPaletteFormat::text(c.initialNumber ? c.initialNumber(x) : 0.0,
                                              c.argument->unit);
        return {K::askForArgument, c.argument->prompt, start, {}};
    }
    if (auto value = c.parse(typed)) return {K::commit, {}, {}, *value};
    // The prompt doubles as the noun of the message: "abc" typed for a prompt "Tempo" gives "abc
    // is not a tempo."
    const QString what = c.argument ? c.argument->prompt.toLower() : QStringLiteral("value");
    return {K::rejected,
            (typed.isEmpty() ? QStringLiteral("That") : typed) + " is not a " + what + ".",
            {},
            {}};
}

// Opens the palette on a command chosen elsewhere by taking its first step from the browsing
// stage. Only a question yields a start. An unknown name, a blocked command or one that could
// commit at once gives nothing, and nothing is performed.
std::optional<Start> seeded(QStringView name, const StudioPaletteContext& x) {
    const StudioPaletteCommand* c = StudioPaletteCommands::find(name);
    if (!c) return std::nullopt;
    const auto s = step(*c, StudioPaletteStage::browsing(), {}, x);
    if (s.kind == StudioPaletteStep::Kind::askForArgument)
        return Start{StudioPaletteStage::argument(c->name), c->title + ". " + s.text + "?",
                     s.startingAnswer};
    if (s.kind == StudioPaletteStep::Kind::askForConfirmation)
        return Start{StudioPaletteStage::confirming(c->name), s.text, {}};
    return std::nullopt;
}

}  // namespace StudioPaletteFlow

}  // namespace velkor::studio
