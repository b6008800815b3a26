// The takes browser's narrowing and order, and the texts of a take's kind and
// title. Blanks and lower case follow Unicode, which QtCore knows.
#include <QString>

#include <algorithm>

#include "velkor/studio/view_model/studio_state.hpp"

namespace velkor::studio {

using engine_client::StudioTakeBrowserItem;

namespace {

// A tab or any Unicode space separator; line breaks are not blanks.
bool take_blank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The second loop stops at from, so a string of nothing but blanks gives an empty result.
QString trimmed_blanks(const QString& s) {
    qsizetype from = 0, to = s.size();
    while (from < to && take_blank(s[from]))
        ++from;
    while (to > from && take_blank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

}  // namespace

// The takes filter searches these texts too, so rewording one changes which searches match.
std::string label(StudioTakeKind kind) {
    switch (kind) {
        case StudioTakeKind::revise:
            return "Revise";
        case StudioTakeKind::extend:
            return "Extend";
        case StudioTakeKind::layer:
            return "Layer";
        case StudioTakeKind::retake:
            return "Retake";
        case StudioTakeKind::landing:
            return "Landed song";
        case StudioTakeKind::finalize:
            return "Finalize";
        case StudioTakeKind::cover:
            return "Cover";
        case StudioTakeKind::autocomplete:
            return "Autocomplete";
        case StudioTakeKind::other:
            return "Other";
    }
    return "Other";
}

// Trimming only decides whether the prompt counts as empty; the prompt is returned with its blanks
// as stored.
std::string title(const StudioTakeBrowserItem& item) {
    if (item.lineage.prompt &&
        !trimmed_blanks(QString::fromStdString(*item.lineage.prompt)).isEmpty())
        return *item.lineage.prompt;
    return label(item.kind);
}

// A take must pass each condition that is set; an unset one lets it through. The input is left
// untouched.
std::vector<StudioTakeBrowserItem> StudioTakesFilter::apply(
    const std::vector<StudioTakeBrowserItem>& items) const {
    // A search of blanks alone becomes an empty needle and narrows nothing.
    const QString needle = trimmed_blanks(QString::fromStdString(search)).toLower();
    std::vector<StudioTakeBrowserItem> kept;
    for (const auto& item : items) {
        if (auditionableOnly && !item.auditionable) continue;
        if (kind && *kind != item.kind) continue;
        if (region) {
            const auto& l = item.lineage;
            if (!l.regionStartTicks || !l.regionEndTicks) continue;
            // Spans that merely touch do not overlap: a take from 0 to 3840 is left out for a
            // region from 3840 to 7680.
            if (!(*l.regionStartTicks < region->endTicks && region->startTicks < *l.regionEndTicks))
                continue;
        }
        if (!needle.isEmpty()) {
            // The spaces keep the fields' words apart, and a search may run across them: "pad
            // revise" finds a revise take whose prompt ends in "pad".
            std::string hay = item.lineage.prompt.value_or(std::string());
            hay += ' ';
            hay += label(item.kind);
            hay += ' ';
            hay += item.stemName;
            if (!QString::fromStdString(hay).toLower().contains(needle)) continue;
        }
        kept.push_back(item);
    }
    // Newest first. A take without a sequence number counts as 0, and equal numbers keep their
    // incoming order because the sort is stable.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.createdSeq.value_or(0) > b.createdSeq.value_or(0);
    });
    return kept;
}

}  // namespace velkor::studio
