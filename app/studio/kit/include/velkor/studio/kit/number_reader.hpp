#pragma once
// The one reader of typed numbers, shared by every studio text box: the
// whole text must be one floating-point number in the C library's syntax for
// the "C" locale, whatever the user's locale.

#include <QStringView>

#include <optional>

namespace velkor::studio::kit {

// Spaces (any Unicode space separator) and tabs around the number are
// ignored; line breaks are not. Empty text and a lone "-", "+" or "." are no
// number; anything left over after the number makes it no number. The words
// inf, infinity and nan, exponents and the hexadecimal form read as numbers:
// callers reject what is not finite.
std::optional<double> read_number(QStringView text);

// The same reader trimming nothing: any white space before or after the
// number makes it no number (texts that other programs wrote, read exactly).
std::optional<double> read_number_exactly(QStringView text);

// Space separators and tabs only, from both ends.
QStringView trim_spaces_and_tabs(QStringView text);

// Unicode white space and line breaks trimmed from both ends, lower-cased,
// every minus sign (U+2212) and en dash (U+2013) turned into "-".
QString normalize_typed_text(QStringView text);

}  // namespace velkor::studio::kit
