/*
 * Compares UTF-8 texts by the code points of their NFC forms, so composed and decomposed spellings
 * of one text are equal; ASCII skips the conversion, since NFC leaves it unchanged.
 */
#include "velkor/library/text_order.hpp"

#include <QString>

#include <algorithm>

namespace velkor::library {

bool isPlainAscii(std::string_view s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast.
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
}

std::string plainTextSortKey(std::string_view utf8) {
    if (isPlainAscii(utf8)) return std::string(utf8);
    // UTF-8 bytes order by code point; UTF-16 units would not above U+FFFF.
    const QByteArray nfc = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))
                               .normalized(QString::NormalizationForm_C)
                               .toUtf8();
    return std::string(nfc.constData(), std::size_t(nfc.size()));
}

int comparePlainText(std::string_view a, std::string_view b) {
    if (isPlainAscii(a) && isPlainAscii(b)) return a.compare(b);
    return plainTextSortKey(a).compare(plainTextSortKey(b));
}

}  // namespace velkor::library
