#pragma once
// The track metadata form's rules, without Quick: the advisory marks beside
// title, artist and genre, the tempo warning, the tag count and the energy
// and duration texts. None of them refuses anything or rewrites what was typed.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace velkor::publisher::screens {

// The mark beside a field: none, an orange triangle, or a red cross.
enum class ValidationState { valid, recommended, required };

// Title and artist: required once trimmed of white space and line breaks.
ValidationState titleMark(QStringView title);
ValidationState artistMark(QStringView artist);
// Genre: recommended, on the same test.
ValidationState genreMark(QStringView genre);

// The tempo warning: the whole text one finite number (C locale, nothing
// before or after it) below 20 or above 300. Anything else warns of nothing.
bool bpmWarning(QStringView bpmString);

// Pieces between commas that hold something once spaces and tabs are gone
// from their ends (line breaks stay and count).
int tagCount(QStringView tags);

// The energy as printf's "%.0f%%" gives it: 0.5 → "50%", 0.125 → "12%".
QString energyText(double energy);

// "%d:%02d" of the whole seconds, minutes uncapped (3600 → "60:00"); none
// when the field is hidden: zero or less, not finite, or past int seconds.
std::optional<QString> durationText(double seconds);

// The backstory's readers in menu order, stored and shown.
const QStringList& backstoryVisibilityValues();
QStringList backstoryVisibilityLabels();
// The value's place in the menu, -1 for any other text.
int backstoryVisibilityIndex(const QString& value);

}  // namespace velkor::publisher::screens
