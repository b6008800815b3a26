/*
 * Works out everything one queue row shows for a publish candidate, as plain values with no state
 * kept between calls. The candidate's status is sorted into a group, which decides the buttons and
 * preflight indicators, and into a face, which gives icon, colours and label. candidateRowFrame
 * puts these together with the track's texts, and frameMap turns the result into a map of named
 * values. pageURL stands apart and turns an address text into a checked URL.
 */
#include "velkor/publisher/screens/candidate_row_frame.hpp"

#include <QVariantList>

#include <cmath>

#include "velkor/foundation/whole_number.hpp"

namespace velkor::publisher::screens {

namespace {

QString rowText(const std::string& s) {
    return QString::fromStdString(s);
}

// Both members point at string literals, which live as long as the program, so the struct can be
// copied and returned freely.
struct SeverityFace {
    const char* icon;
    const char* color;
};

SeverityFace severityFace(PreflightSeverity s) {
    switch (s) {
    case PreflightSeverity::error: return {"xmark.circle.fill", "systemRed"};
    case PreflightSeverity::warning: return {"exclamationmark.triangle.fill", "systemOrange"};
    // Info leaves the switch for the return below, which also answers for a value outside the
    // enum.
    case PreflightSeverity::info: break;
    }
    return {"info.circle.fill", "systemBlue"};
}

// The icon, its colour and label, and the badge colour of one status.
struct StatusFace {
    // When true, statusFace leaves icon and iconColor empty: the spinner takes the icon's place.
    bool spinner = false;
    const char* icon = "";
    const char* iconColor = "";
    const char* label = "";
    const char* badgeColor = "";
};

// The final test on scheduledAt is an ordinary if inside the compile-time chain, so a status type
// not named before it must have that member or the code does not compile. With scheduledAt set the
// face is the orange "Scheduled", without it the green "Published".
StatusFace statusFace(const PublishStatus& status) {
    using S = PublishStatus;
    return std::visit(
        [](const auto& v) -> StatusFace {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, S::Converting> || std::is_same_v<T, S::Fingerprinting> ||
                          std::is_same_v<T, S::CheckingDuplicates>)
                return {true, "", "", "Processing", "systemBlue"};
            else if constexpr (std::is_same_v<T, S::Uploading>)
                return {true, "", "", "Uploading", "systemBlue"};
            else if constexpr (std::is_same_v<T, S::DuplicateWarning>)
                return {false, "exclamationmark.triangle.fill", "systemOrange", "Duplicate warning",
                        "systemOrange"};
            else if constexpr (std::is_same_v<T, S::Unpublished>)
                return {false, "circle", "secondaryText", "Unpublished", "secondaryText"};
            else if constexpr (std::is_same_v<T, S::ReadyToPublish>)
                return {false, "checkmark.circle", "systemBlue", "Ready to publish", "systemBlue"};
            else if constexpr (std::is_same_v<T, S::Failed>)
                return {false, "exclamationmark.circle.fill", "systemRed", "Failed", "systemRed"};
            else if (v.scheduledAt)
                return {false, "clock.badge.checkmark", "systemOrange",
                        "Scheduled, not yet on the site", "systemOrange"};
            else
                return {false, "checkmark.circle.fill", "systemGreen", "Published", "systemGreen"};
        },
        status.value);
}

// These names go into the map under "action", so whatever reads the map has to compare against the
// same spellings.
const char* actionName(RowAction a) {
    switch (a) {
    case RowAction::publishAnyway: return "publishAnyway";
    case RowAction::edit: return "edit";
    case RowAction::publish: return "publish";
    case RowAction::open: return "open";
    case RowAction::remove: break;
    }
    return "remove";
}

}  // namespace

// Unpublished, ReadyToPublish and Failed all reach the last branch, so a failed candidate can be
// edited and published again. A scheduled one counts as published. A new status type would also
// land in publishable without a compile error, so it has to be placed here by hand.
StatusGroup statusGroup(const PublishStatus& status) {
    using S = PublishStatus;
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, S::Converting> || std::is_same_v<T, S::Fingerprinting> ||
                          std::is_same_v<T, S::CheckingDuplicates> ||
                          std::is_same_v<T, S::Uploading>)
                return StatusGroup::working;
            else if constexpr (std::is_same_v<T, S::DuplicateWarning>)
                return StatusGroup::duplicate;
            else if constexpr (std::is_same_v<T, S::Published>)
                return StatusGroup::published;
            else
                return StatusGroup::publishable;
        },
        status.value);
}

std::int64_t wholePercent(double fraction) {
    // The product of a finite fraction may overflow to infinity: clamped, not 0.
    const double percent = fraction * 100;
    // For 1e307 the product passes the largest double, about 1.8e308, and becomes infinite, so
    // 1e300 stands in with the fraction's sign. A fraction that is itself infinite or not a number
    // skips this branch.
    if (std::isinf(percent) && std::isfinite(fraction))
        return foundation::wholePart(fraction > 0 ? 1e300 : -1e300);
    return foundation::wholePart(percent);
}

// Fields not assigned on the way keep the defaults of CandidateRowFrame, such as the key text of a
// track without a key.
CandidateRowFrame candidateRowFrame(const PublishCandidate& candidate, const QString& siteName,
                                    const QUrl& site, const QLocale& locale) {
    CandidateRowFrame f;
    const PublishStatus& status = candidate.status;
    // Settled first, since the indicators and the buttons below both depend on it.
    f.group = statusGroup(status);
    const StatusFace face = statusFace(status);
    f.spinner = face.spinner;
    f.icon = QString::fromLatin1(face.icon);
    f.iconColor = QString::fromLatin1(face.iconColor);
    f.iconAccessibleName = QString::fromLatin1(face.label);
    f.badgeColor = QString::fromLatin1(face.badgeColor);
    // The percentages through the row's own truncation, so that no value converts undefined.
    if (const auto* c = std::get_if<PublishStatus::Converting>(&status.value))
        f.badgeText = QStringLiteral("Converting %1%").arg(wholePercent(c->progress));
    else if (const auto* u = std::get_if<PublishStatus::Uploading>(&status.value))
        f.badgeText = QStringLiteral("Uploading %1%").arg(wholePercent(u->progress));
    else
        f.badgeText = status.statusText(locale);

    f.title = rowText(candidate.title);
    f.artist = rowText(candidate.artist);
    f.showsGenre = !candidate.genre.empty();
    f.genre = rowText(candidate.genre);
    // The tempo is shown without decimals, and without a tempo the text is not set.
    if (candidate.bpm)
        f.bpmText = QStringLiteral("%1 BPM").arg(foundation::wholePart(*candidate.bpm));
    if (candidate.musicalKey) f.keyText = rowText(*candidate.musicalKey);

    // The preflight check runs only for rows that can still be published. Rows being worked on or
    // already published skip it and show no indicators.
    if (f.group == StatusGroup::publishable || f.group == StatusGroup::duplicate) {
        for (const PreflightIssue& issue : candidate.preflightCheck().issues) {
            const SeverityFace s = severityFace(issue.severity);
            f.indicators.push_back(
                {QString::fromLatin1(s.icon), QString::fromLatin1(s.color), rowText(issue.field)});
        }
    }

    // Each match is written twice: in three parts for the list, and as one line for the help text.
    // Title A by B with a similarity of 0.5 gives the help line: 50% similar to "A" by B. Without
    // an artist the "by" part is left out.
    if (const auto* d = std::get_if<PublishStatus::DuplicateWarning>(&status.value)) {
        f.showsDuplicates = true;
        QStringList help;
        for (const DuplicateMatch& m : d->matches) {
            const QString title = rowText(m.title);
            const QString artist = rowText(m.artist);
            const std::int64_t percent = wholePercent(m.similarity);
            f.duplicateLines.push_back({"\"" + title + "\"",
                                        artist.isEmpty() ? QString() : "by " + artist,
                                        QStringLiteral("%1% similar").arg(percent)});
            // The title is joined on after arg has run, so a "%1" in it is not taken for a
            // placeholder.
            QString line = QStringLiteral("%1% similar to \"").arg(percent) + title + "\"";
            if (!artist.isEmpty()) line += " by " + artist;
            help << line;
        }
        // join puts breaks only between lines, so there is none at the end. With no matches the
        // text is empty, though showsDuplicates stays true.
        f.duplicateHelpText = help.join('\n');
    }
    // Has to follow the duplicates block, whose help text is the fallback. For a status that is
    // neither failed nor a duplicate, that text is empty and so is the tooltip.
    if (const auto* failed = std::get_if<PublishStatus::Failed>(&status.value))
        f.badgeTooltip = rowText(failed->message);
    else
        f.badgeTooltip = f.duplicateHelpText;

    // Needed before the switch: a published row gets its open button only if there is an address.
    f.pageAddress = status.trackURL(site);
    // The group's own buttons go in first, so the remove button added afterwards is the last. A
    // working row gets no buttons at all.
    switch (f.group) {
    case StatusGroup::working:
        break;
    case StatusGroup::duplicate:
        f.buttons.push_back({RowAction::publishAnyway, "arrow.up.circle", "Publish Anyway",
                             "Publish Anyway", "Skip duplicate check and publish"});
        break;
    case StatusGroup::publishable:
        // The empty third value is the button's visible text. With only an icon to show, the
        // accessible name carries the track title, which tells one row's button from another's.
        f.buttons.push_back({RowAction::edit, "pencil", {}, "Edit " + f.title + " metadata",
                             "Edit metadata"});
        f.buttons.push_back({RowAction::publish, "arrow.up.circle", {}, "Publish " + f.title,
                             "Publish this track"});
        break;
    case StatusGroup::published:
        if (f.pageAddress)
            f.buttons.push_back({RowAction::open, "safari", {},
                                 "Open " + f.title + " on " + siteName, "Open on " + siteName});
        break;
    }
    if (f.group != StatusGroup::working)
        f.buttons.push_back({RowAction::remove, "xmark", {}, "Remove " + f.title + " from queue",
                             "Remove from queue"});
    return f;
}

// The keys are plain text, so the compiler does not notice when one is renamed here but not where
// the map is read. Of the group only "working" is passed on, and a missing page address becomes an
// empty string.
QVariantMap frameMap(const CandidateRowFrame& f) {
    QVariantList indicators;
    for (const RowIndicator& i : f.indicators)
        indicators << QVariantMap{{"icon", i.icon}, {"color", i.color}, {"field", i.field}};
    QVariantList lines;
    for (const DuplicateLine& l : f.duplicateLines)
        lines << QVariantMap{
            {"title", l.title}, {"artistText", l.artistText}, {"similarity", l.similarity}};
    QVariantList buttons;
    for (const RowButton& b : f.buttons)
        buttons << QVariantMap{{"action", QString::fromLatin1(actionName(b.action))},
                               {"icon", b.icon},
                               {"text", b.text},
                               {"accessibleName", b.accessibleName},
                               {"tooltip", b.tooltip}};
    return {{"working", f.group == StatusGroup::working},
            {"spinner", f.spinner},
            {"icon", f.icon},
            {"iconColor", f.iconColor},
            {"iconAccessibleName", f.iconAccessibleName},
            {"badgeColor", f.badgeColor},
            {"badgeText", f.badgeText},
            {"badgeTooltip", f.badgeTooltip},
            {"title", f.title},
            {"artist", f.artist},
            {"showsGenre", f.showsGenre},
            {"genre", f.genre},
            {"bpmText", f.bpmText},
            {"keyText", f.keyText},
            {"indicators", indicators},
            {"showsDuplicates", f.showsDuplicates},
            {"duplicateLines", lines},
            {"duplicateHelpText", f.duplicateHelpText},
            {"buttons", buttons},
            {"pageAddress", f.pageAddress.value_or(QString())}};
}

// Strict mode refuses a malformed address instead of repairing it. Scheme and host are both
// required: a bare path such as tracks/1 has no scheme, and a mailto address has no host, so both
// give nothing.
std::optional<QUrl> pageURL(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace velkor::publisher::screens
