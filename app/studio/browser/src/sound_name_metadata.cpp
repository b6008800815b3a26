/*
 * Reads a tempo and a musical key out of a sound's name, with no state kept between calls. bpm()
 * looks first for a number before the word "bpm" and then for one after it, while key() cuts the
 * name at separators and takes the first piece that spells a note with its mode. Both answer
 * nullopt when the name gives nothing usable.
 */
#include "velkor/studio/browser/sound_name_metadata.hpp"

#include <QChar>
#include <QString>

#include <algorithm>

namespace velkor::studio::browser::StudioSoundNameMetadata {

namespace {

// ASCII digits only, 40 to 300; anything else (another script's digits, an
// overflow) is no tempo.
std::optional<double> tempo_of(const std::u32string& run) {
    // Nine digits reach 999999999 at most, which a 32-bit long still holds, so the sum below
    // cannot overflow.
    if (run.empty() || run.size() > 9) return std::nullopt;
    long value = 0;
    for (char32_t c : run) {
        if (c < U'0' || c > U'9') return std::nullopt;
        value = value * 10 + long(c - U'0');
    }
    if (value < 40 || value > 300) return std::nullopt;
    return double(value);
}

bool begins_with_bpm(const std::u32string& s, std::size_t at) {
    // `at` may equal the length, where compare() sees an empty rest and finds no match; beyond it,
    // compare() throws.
    return s.compare(at, 3, U"bpm") == 0;
}

bool spacer(char32_t c) {
    return c == U' ' || c == U'-' || c == U'_';
}

}  // namespace

std::optional<double> bpm(const std::string& name) {
    // Most names are ASCII: widen them without a trip through QString.
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; });
    std::u32string s;
    if (ascii) {
        s.reserve(name.size());
        for (char c : name)
            s.push_back(char32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    } else {
        s = QString::fromStdString(name).toLower().toStdU32String();
    }
    for (std::size_t i = 0; i < s.size();) {
        if (!QChar::isDigit(s[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < s.size() && QChar::isDigit(s[end]))
            ++end;
        std::size_t after = end;
        while (after < s.size() && spacer(s[after]))
            ++after;
        // The whole run is judged: "1128bpm" is 1128 and refused, not cut to 128, and the search
        // goes on to the next run.
        if (begins_with_bpm(s, after))
            if (auto t = tempo_of(s.substr(i, end - i))) return t;
        i = end;
    }
    const std::size_t at = s.find(U"bpm");
    if (at == std::u32string::npos) return std::nullopt;
    std::size_t i = at + 3;
    while (i < s.size() && spacer(s[i]))
        ++i;
    std::size_t end = i;
    // isNumber takes in signs such as "½" that isDigit leaves out, so "bpm 128½" is refused whole
    // instead of read as 128.
    while (end < s.size() && QChar::isNumber(s[end]))
        ++end;
    return tempo_of(s.substr(i, end - i));
}

namespace {
// "F#maj" gives "F# maj" and "Bbm" gives "Bb min"; a bare "C" gives nothing, since a mode is
// required.
std::optional<std::string> key_of_piece(const QString& piece) {
    if (piece.isEmpty()) return std::nullopt;
    const QChar first = piece[0].toUpper();
    if (first < QLatin1Char('A') || first > QLatin1Char('G')) return std::nullopt;
    QString note(first);
    qsizetype i = 1;
    if (i < piece.size() && piece[i] == QLatin1Char('#')) {
        note += QLatin1Char('#');
        ++i;
    } else if (i < piece.size() && piece[i] == QLatin1Char('b') && i + 1 < piece.size()) {
        note += QLatin1Char('b');
        ++i;
    }
    const QString rest = piece.mid(i).toLower();
    if (rest == u"m" || rest == u"min" || rest == u"minor")
        return (note + QStringLiteral(" min")).toStdString();
    if (rest == u"maj" || rest == u"major") return (note + QStringLiteral(" maj")).toStdString();
    return std::nullopt;
}
}  // namespace

std::optional<std::string> key(const std::string& name) {
    const QString text = QString::fromStdString(name);
    QString piece;
    auto flush = [&]() -> std::optional<std::string> {
        auto k = key_of_piece(piece);
        piece.clear();
        return k;
    };
    for (QChar c : text) {
        if (c == u' ' || c == u'_' || c == u'-' || c == u'.') {
            if (auto k = flush()) return k;
        } else {
            piece += c;
        }
    }
    // The last piece has no separator after it, so it is tried here.
    return flush();
}

}  // namespace velkor::studio::browser::StudioSoundNameMetadata
