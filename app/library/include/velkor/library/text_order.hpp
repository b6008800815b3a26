#pragma once
// The library's plain text order: Unicode code points after canonical
// composition (NFC), so capitals come before small letters, a letter written
// composed or decomposed sorts alike, and characters above U+FFFF come after
// every one below it. Never a locale's collation.

#include <string>
#include <string_view>

namespace velkor::library {

// Every byte below 0x80: such a text is its own NFC form, and its Unicode
// lower case is the ASCII one.
bool isPlainAscii(std::string_view s);

// The UTF-8 text in NFC; its bytes compare in code-point order. Plain ASCII
// is returned as it is without a trip through QString.
std::string plainTextSortKey(std::string_view utf8);

// <0, 0 or >0 as `a` sorts before, with or after `b`.
int comparePlainText(std::string_view a, std::string_view b);

}  // namespace velkor::library
