/*
 * Rules behind the metadata form, kept free of state: they mark blank fields, flag unusual tempos,
 * count tags and format values for display. TrackMetadataDraft calls them for its derived values
 * and compares the results to decide which signals to send.
 */
#include "velkor/publisher/screens/track_metadata_rules.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "velkor/library/dialogs/credits_model.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/publisher/screens/artist_profile_rules.hpp"

namespace velkor::publisher::screens {

namespace {

bool blankOnceTrimmed(QStringView text) {
    // Unicode white space and line breaks, from both ends.
    return text.trimmed().isEmpty();
}

}  // namespace

ValidationState titleMark(QStringView title) {
    return blankOnceTrimmed(title) ? ValidationState::required : ValidationState::valid;
}

ValidationState artistMark(QStringView artist) {
    return blankOnceTrimmed(artist) ? ValidationState::required : ValidationState::valid;
}

ValidationState genreMark(QStringView genre) {
    return blankOnceTrimmed(genre) ? ValidationState::recommended : ValidationState::valid;
}

bool bpmWarning(QStringView bpmString) {
    // The catalogue's own reader of a typed tempo: strict and finite.
    const std::optional<double> bpm = PublisherStore::readBpm(bpmString.toString().toStdString());
    // 20 and 300 themselves raise no warning, while 19.5 does. When readBpm() gives no number
    // there is no warning either.
    return bpm && (*bpm < 20 || *bpm > 300);
}

int tagCount(QStringView tags) {
    int count = 0;
    // The split drops empty pieces and the trim catches blank ones: "house,,deep," counts 2.
    for (QStringView piece : tags.split(u',', Qt::SkipEmptyParts))
        if (!sheetTrim(piece.toString()).isEmpty()) ++count;
    return count;
}

QString energyText(double energy) {
    // "%.0f" writes no decimal point, so the process's locale cannot show in it.
    const double percent = energy * 100;
    // The first call only measures; the buffer needs one more byte for the terminating zero. An
    // energy of 0.75 gives "75%".
    const int length = std::snprintf(nullptr, 0, "%.0f%%", percent);
    if (length <= 0) return {};
    std::vector<char> out(std::size_t(length) + 1);
    std::snprintf(out.data(), out.size(), "%.0f%%", percent);
    return QString::fromLatin1(out.data(), length);
}

std::optional<QString> durationText(double seconds) {
    // These checks keep the conversion to int in range. Fractions are cut, so 225.9 becomes 225
    // and reads "3:45"; minutes aren't split into hours, so 3725 reads "62:05".
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    const double whole = std::trunc(seconds);
    if (whole > double(std::numeric_limits<int>::max())) return std::nullopt;
    const int s = int(whole);
    return QString::asprintf("%d:%02d", s / 60, s % 60);
}

const QStringList& backstoryVisibilityValues() {
    static const QStringList values{"public", "private", "paid"};
    return values;
}

QStringList backstoryVisibilityLabels() {
    QStringList out;
    for (const QString& v : backstoryVisibilityValues())
        out << library::dialogs::CreditsModel::roleLabel(v);
    return out;
}

int backstoryVisibilityIndex(const QString& value) {
    // A value outside the list gives -1.
    return int(backstoryVisibilityValues().indexOf(value));
}

}  // namespace velkor::publisher::screens
