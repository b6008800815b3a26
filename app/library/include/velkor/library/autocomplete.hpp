#pragma once
// What a one-line field with suggestions offers for the text typed so far:
// every suggestion while nothing is typed, else those that contain the text
// ignoring case (marks still count), less those equal to it ignoring case,
// in the caller's order, nothing ranked or merged. Qt has no locale-aware
// substring search: matching folds case by Unicode's rules, not a locale's.

#include <QString>
#include <QStringList>

namespace velkor::library {

// The drop-down shows at most this many of the matches; the rest are not offered.
inline constexpr int autocompleteMaxRows = 8;

QStringList autocompleteMatches(const QStringList& suggestions, const QString& text);

}  // namespace velkor::library
