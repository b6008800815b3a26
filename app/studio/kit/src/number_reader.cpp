/*
 * Reads a complete text as one double with strtod_l under a fixed "C" numeric locale. read_number
 * trims spaces and tabs and passes the rest to read_number_exactly, which does the parsing.
 * normalize_typed_text is a separate step for callers that accept capitals and typographic dashes.
 */
#include "velkor/studio/kit/number_reader.hpp"

#include <QString>

#include <locale.h>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

namespace velkor::studio::kit {

namespace {

// Unicode classes a tab as a control character, not a space separator, so it needs its own test.
bool is_space_or_tab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

locale_t c_numeric_locale() {
    // Made once for the process and never freed: readers on any thread share it.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return c;
}

}  // namespace

QStringView trim_spaces_and_tabs(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && is_space_or_tab(text[b]))
        ++b;
    while (e > b && is_space_or_tab(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

QString normalize_typed_text(QStringView text) {
    QString s = text.trimmed().toString().toLower();
    s.replace(QChar(0x2212), u'-');
    s.replace(QChar(0x2013), u'-');
    return s;
}

std::optional<double> read_number(QStringView text) {
    return read_number_exactly(trim_spaces_and_tabs(text));
}

std::optional<double> read_number_exactly(QStringView t) {
    if (t.isEmpty() || t == u"-" || t == u"+" || t == u".") return std::nullopt;
    const std::string bytes = t.toUtf8().toStdString();
    // strtod would skip leading white space of its own (line breaks, say).
    if (std::isspace(static_cast<unsigned char>(bytes.front()))) return std::nullopt;
    const char* begin = bytes.c_str();
    char* end = nullptr;
    const double value = strtod_l(begin, &end, c_numeric_locale());
    // Compares against the byte count, so "12x" and a text with an embedded NUL both fail: strtod
    // stops before the end.
    if (end == begin || end != begin + bytes.size()) return std::nullopt;
    return value;
}

}  // namespace velkor::studio::kit
